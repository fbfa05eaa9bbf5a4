/*
 * Writes one Taxora CSV file at a time. Open gets the file from a file set writer (the caller's,
 * or one made for this file alone) and writes the quoted title line. Later lines collect in
 * m_pending, which goes to the file whenever it reaches kFlushBytes. Callers either pass whole
 * lines to WriteLine, or build them in Buffer() and report them through LinesAdded. Close flushes
 * the rest and commits an own set; every failure stores its message through Fail.
 */
#include "taxora/TaxoraFileExport.h"

#include "base/CodePage.h"
#include "base/FileSetWriter.h"

#include <QIODevice>

namespace {
// The lines go to the file in pieces of about this size.
constexpr qsizetype kFlushBytes = 256 * 1024;
}  // namespace

TTaxoraFileExport::TTaxoraFileExport(const QString& separator)
    : m_separator(separator)
{
}

TTaxoraFileExport::~TTaxoraFileExport()
{
    // A writer destroyed without Close takes the same path as a failed write.
    Abort();
}

const QStringList& TTaxoraFileExport::Titles()
{
    static const QStringList titles = {
        QStringLiteral("Vorname, Name des Kunden"),
        QStringLiteral("Anschrift des Kunden Straße + HNr."),
        QStringLiteral("Anschrift des Kunden PLZ"),
        QStringLiteral("Anschrift des Kunden Stadt"),
        QStringLiteral("Anschrift des Kunden Land"),
        QStringLiteral("ggf. UStIdNr. des Kunden"),
        QStringLiteral("Dokumentennummer"),
        QStringLiteral("Dokumentendatum"),
        QStringLiteral("Versandland"),
        QStringLiteral("Versandzielland"),
        QStringLiteral("Steuerland"),
        QStringLiteral("Steuersatz"),
        QStringLiteral("Bruttowert"),
        QStringLiteral("Nettowert"),
        QStringLiteral("Umsatzsteuer"),
        QStringLiteral("Währung"),
        QStringLiteral("Bestellnummer"),
        QStringLiteral("Channel"),
        QStringLiteral("VAT Option"),
        QStringLiteral("Type"),
    };
    return titles;
}

QByteArray TTaxoraFileExport::HeaderLine() const
{
    QString line;
    for (const QString& title : Titles()) {
        if (!line.isEmpty())
            line += m_separator;
        line += QLatin1Char('"') + title + QLatin1Char('"');
    }
    return ToWindows1252(line);
}

bool TTaxoraFileExport::Open(const QString& fileName)
{
    // A file still open from an earlier Open is dropped first, and leftover pending bytes with it.
    Abort();
    m_error.clear();
    m_fileName = fileName;
    BytesWritten = 0;
    // The extra 4096 bytes leave room for the line that carries the buffer past the flush limit,
    // so that line does not force a reallocation.
    m_pending.reserve(kFlushBytes + 4096);
    TFileSetWriter* set = m_set;
    // Without a caller's set, this file gets a set of its own, which Close commits.
    if (!set) {
        m_ownSet = std::make_unique<TFileSetWriter>();
        set = m_ownSet.get();
    }
    m_file = set->Open(fileName);
    if (!m_file)
        return Fail(set->ErrorCause());
    return WriteHeaderLine();
}

bool TTaxoraFileExport::WriteHeaderLine()
{
    return WriteLine(HeaderLine());
}

bool TTaxoraFileExport::WriteLine(const QByteArray& text)
{
    if (!m_file)
        return Fail(QStringLiteral("Die Datei ist nicht geöffnet"));
    BytesWritten += text.size();
    m_pending += text;
    m_pending += "\r\n";
    // Flushes only once the buffer has reached kFlushBytes; a failed Flush makes the call return
    // false.
    return m_pending.size() < kFlushBytes || Flush();
}

bool TTaxoraFileExport::LinesAdded(qint64 bytes, int lineCount)
{
    if (!m_file) {
        m_pending.resize(0);
        return Fail(QStringLiteral("Die Datei ist nicht geöffnet"));
    }
    // The built bytes include CR LF for each line, so 2 per line are taken off: 3 lines of 100
    // text bytes arrive as 306 and add 300.
    BytesWritten += bytes - 2 * qint64(lineCount);
    return m_pending.size() < kFlushBytes || Flush();
}

bool TTaxoraFileExport::Flush()
{
    if (m_pending.isEmpty())
        return true;
    // A short write counts as a failure; the message is taken before Abort clears m_file.
    if (m_file->write(m_pending.constData(), m_pending.size()) != m_pending.size()) {
        const QString error = TFileSetWriter::FileErrorCause(m_file->errorString(), m_fileName);
        Abort();
        return Fail(error);
    }
    m_pending.resize(0);  // keeps its capacity for the next piece
    return true;
}

bool TTaxoraFileExport::Close()
{
    // A second Close, or one after a failure, only reports whether an error was recorded.
    if (!m_file)
        return m_error.isEmpty();
    if (!Flush())
        return false;
    m_file = nullptr;
    // With a caller's set, Commit is left to whoever owns the set.
    if (!m_ownSet)
        return true;
    const bool ok = m_ownSet->Commit();
    const QString error = m_ownSet->ErrorCause();
    m_ownSet.reset();
    return ok ? true : Fail(error);
}

void TTaxoraFileExport::Abort()
{
    // Only a caller's set is discarded here; an own set is just released.
    if (m_file && m_set)
        m_set->Discard();
    m_file = nullptr;
    m_pending.resize(0);
    m_ownSet.reset();
}

bool TTaxoraFileExport::IsOpen() const
{
    return m_file != nullptr;
}

bool TTaxoraFileExport::Fail(const QString& error)
{
    // An empty cause still gives a message, so ErrorString is not empty after a failure.
    m_error = error.isEmpty() ? QStringLiteral("Unbekannter Fehler") : error;
    return false;
}
