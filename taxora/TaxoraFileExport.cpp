#include "taxora/TaxoraFileExport.h"

#include "base/CodePage.h"
#include "base/FileSetWriter.h"

#include <QIODevice>

TTaxoraFileExport::TTaxoraFileExport(const QString& separator)
    : m_separator(separator)
{
}

TTaxoraFileExport::~TTaxoraFileExport()
{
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
    Abort();
    m_error.clear();
    m_fileName = fileName;
    BytesWritten = 0;
    TFileSetWriter* set = m_set;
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
    if (m_file->write(text) != text.size() || m_file->write("\r\n", 2) != 2) {
        const QString error = TFileSetWriter::FileErrorCause(m_file->errorString(), m_fileName);
        Abort();
        return Fail(error);
    }
    return true;
}

bool TTaxoraFileExport::Close()
{
    if (!m_file)
        return m_error.isEmpty();
    m_file = nullptr;
    if (!m_ownSet)
        return true;
    const bool ok = m_ownSet->Commit();
    const QString error = m_ownSet->ErrorCause();
    m_ownSet.reset();
    return ok ? true : Fail(error);
}

void TTaxoraFileExport::Abort()
{
    if (m_file && m_set)
        m_set->Discard();
    m_file = nullptr;
    m_ownSet.reset();
}

bool TTaxoraFileExport::IsOpen() const
{
    return m_file != nullptr;
}

bool TTaxoraFileExport::Fail(const QString& error)
{
    m_error = error.isEmpty() ? QStringLiteral("Unbekannter Fehler") : error;
    return false;
}
