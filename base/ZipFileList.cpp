#include "base/ZipFileList.h"

#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVector>
#include <zip.h>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("UNZIPFILELIST", text);
}

// Base + ".zip", or the first of Base + " V1.zip", " V2.zip", ... that is free.
QString FreeArchiveName(const QString& base)
{
    QString name = base + QStringLiteral(".zip");
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = base + QStringLiteral(" V%1.zip").arg(n);
    return name;
}

TUserMessage MissingFileWarning(const QString& path)
{
    const QFileInfo fi(path);
    const QString folder = IncludeTrailingPathDelimiter(fi.path());
    return {Tr("ZIP Datei erstellen"),
            Tr("Die Datei\n%1\n%2\nexistiert nicht mehr\nund kann deshalb nicht mehr der ZIP Datei hinzugefügt werden!")
                .arg(folder, fi.fileName()),
            TMsgDlgType::Warning};
}

QString ZipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// Writes the archive; archiveNameOf gives an entry's name inside the archive.
// The archive is built in a folder of its own and then put in place as a whole
// (TFileSetWriter), so a full disk never leaves a partial archive under its name.
// Returns true when the archive is in place; packed receives the disk names of
// the files it holds, error the file and the cause of a failure.
template <typename NameOf>
bool WriteArchive(const QString& zipName, const QVector<TZipEntry>& files, NameOf archiveNameOf, QStringList& packed,
                  TUserMessages& warnings, TFileAccess access, QString& error)
{
    packed.clear();
    auto failed = [&](const QString& cause) {
        error = QStringLiteral("Die Datei <%1> konnte nicht geschrieben werden: %2")
                    .arg(QDir::toNativeSeparators(zipName), cause);
        WriteLog(QStringLiteral("ZIP ") + error);
        packed.clear();
        return false;
    };
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return failed(QStringLiteral("Im temporären Ordner kann nicht geschrieben werden."));
    const QString built = scratch.filePath(QStringLiteral("archive.zip"));
    int errorCode = 0;
    zip_t* archive = zip_open(QFile::encodeName(built).constData(), ZIP_CREATE | ZIP_EXCL, &errorCode);
    if (!archive) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, errorCode);
        const QString cause = ZipErrorText(&zipError);
        zip_error_fini(&zipError);
        return failed(cause);
    }

    for (const TZipEntry& entry : files) {
        if (!QFileInfo(entry.FileName).isFile()) {
            warnings << MissingFileWarning(entry.FileName);
            continue;
        }
        const QByteArray inside = archiveNameOf(entry).toUtf8();
        zip_source_t* source = zip_source_file(archive, QFile::encodeName(entry.FileName).constData(), 0, -1);
        if (!source || zip_file_add(archive, inside.constData(), source, ZIP_FL_ENC_UTF_8) < 0) {
            WriteLog(QStringLiteral("ZIP Datei <%1>: die Datei <%2> kann nicht hinzugefügt werden: %3")
                         .arg(zipName, entry.FileName, ZipErrorText(zip_get_error(archive))));
            if (source)
                zip_source_free(source);
            continue;
        }
        packed << entry.FileName;
    }

    if (packed.isEmpty()) {
        // Nothing to pack: no archive is written.
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) != 0) {
        const QString cause = ZipErrorText(zip_get_error(archive));
        zip_discard(archive);
        return failed(cause);
    }
    QString cause;
    if (!CommitFileCopy(built, zipName, nullptr, access, &cause))
        return failed(cause);
    return true;
}

}

RZipResult ZipFiles(const QVector<TZipEntry>& files, const QString& archiveBase, const QString& documentPrefix,
                    bool deletePacked, TFileAccess access)
{
    RZipResult result;
    result.FileName = FreeArchiveName(archiveBase);
    QStringList packed;
    result.Written = WriteArchive(result.FileName, files, [&documentPrefix](const TZipEntry& entry) {
        const QString name = QFileInfo(entry.FileName).fileName();
        return entry.DocumentPDF ? documentPrefix + name : name;
    }, packed, result.Messages, access, result.Error);

    // The files go only once they are safe in the archive.
    if (deletePacked && result.Written) {
        for (const QString& name : packed)
            OwnDeleteFile(name);
    }
    return result;
}
