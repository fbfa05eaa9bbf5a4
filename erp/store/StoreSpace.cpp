/*
 * Decides, before the documents are read, whether the drive holding the document store has room
 * for them. Check asks a replaceable source for the free space, counts the documents through the
 * caller's callback and compares the result with a fixed size per document. The source is shared
 * across the process behind a mutex and falls back to QStorageInfo when none is set. When the need
 * exceeds the room, the verdict carries a German message with both sizes.
 */
#include "erp/store/StoreSpace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <mutex>

namespace {

std::mutex g_sourceLock;
TStoreSpace::TFreeSpaceSource g_source;

qint64 FileSystemFreeBytes(const QString& folder)
{
    const QStorageInfo storage(folder);
    // An unreadable or unmounted volume gives -1, which Check takes as unknown space.
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

// "850 MB", "1,4 GB" (binary units, as the file managers show them); the free
// space rounded down, the need rounded up, so that neither looks larger than it is.
QString SizeText(qint64 bytes, bool roundUp)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto whole = [roundUp](qint64 value, qint64 unit) {
        return roundUp ? (value + unit - 1) / unit : value / unit;
    };
    constexpr qint64 mega = 1024 * 1024;
    if (bytes < 1024 * mega)
        return german.toString(whole(bytes, mega)) + QStringLiteral(" MB");
    // For 1610612736 bytes, the tenth of a GiB (107374182 bytes) fits 15 times rounded down and 16
    // times rounded up, which shows as "1,5 GB" or "1,6 GB".
    return german.toString(double(whole(bytes, 1024 * mega / 10)) / 10.0, 'f', 1) + QStringLiteral(" GB");
}

}  // namespace

void TStoreSpace::SetFreeSpaceSource(TFreeSpaceSource source)
{
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

qint64 TStoreSpace::FreeBytes(const QString& folder)
{
    TFreeSpaceSource source;
    {
        std::lock_guard lock(g_sourceLock);
        // The source is copied under the lock and called outside it, so a slow source does not
        // block SetFreeSpaceSource and a replacement cannot destroy the function while it runs.
        source = g_source;
    }
    return source ? source(folder) : FileSystemFreeBytes(folder);
}

qint64 TStoreSpace::NeededBytes(qint64 documents)
{
    // A negative count is treated as zero documents.
    return qMax<qint64>(0, documents) * kBytesPerDocument;
}

TStoreSpaceVerdict TStoreSpace::Check(const QString& storeFile, const std::function<qint64()>& countDocuments)
{
    TStoreSpaceVerdict verdict;
    const QFileInfo file(storeFile);
    verdict.Folder = QDir::toNativeSeparators(file.absolutePath());
    const qint64 free = FreeBytes(file.absolutePath());
    // When the free space or the document count is unknown, the check ends early and the verdict's
    // other fields keep their defaults.
    if (free < 0)
        return verdict;
    // The store's own file is room as well: the read writes over it.
    verdict.FreeBytes = free + (file.exists() ? file.size() : 0);
    verdict.Documents = countDocuments ? countDocuments() : -1;
    if (verdict.Documents < 0)
        return verdict;
    verdict.NeededBytes = NeededBytes(verdict.Documents);
    if (verdict.NeededBytes <= verdict.FreeBytes)
        return verdict;
    const QLocale german(QLocale::German, QLocale::Germany);
    verdict.Enough = false;
    verdict.Message =
        QStringLiteral("Die Belege können nicht eingelesen werden: Für die Belegdatenbank ist nicht genug Platz. "
                       "Auf dem Laufwerk von %1 sind nur %2 frei; für %3 %4 werden etwa %5 benötigt.\n"
                       "Bitte schaffen Sie dort Platz und lesen Sie die Belege danach erneut ein.")
            .arg(verdict.Folder, SizeText(verdict.FreeBytes, false), german.toString(verdict.Documents),
                 verdict.Documents == 1 ? QStringLiteral("Beleg") : QStringLiteral("Belege"),
                 SizeText(verdict.NeededBytes, true));
    return verdict;
}
