#include "taxora/TaxoraExport.h"

#include "taxora/AmazonVCS.h"
#include "taxora/TaxoraFileExport.h"
#include "taxrules/TaxFunctions.h"
#include "erp/OrderTables.h"
#include "erp/StoreReading.h"
#include "base/AppEnv.h"
#include "erp/StoredDocumentReader.h"
#include "base/AppEnv.h"
#include "base/CodePage.h"
#include "base/FileSetWriter.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "base/Progress.h"

#include <QSet>
#include <cmath>

namespace {

// A field may hold no character that ends the field or the line.
bool BreaksField(QChar c)
{
    switch (c.unicode()) {
    case '"':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case 0x0085:  // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
        return true;
    default:
        return false;
    }
}

// The field without the characters that would end the field or the line.
QString CleanField(const QString& value)
{
    for (QChar c : value) {
        if (BreaksField(c)) {
            QString kept;
            kept.reserve(value.size());
            for (QChar k : value)
                if (!BreaksField(k))
                    kept += k;
            return kept;
        }
    }
    return value;
}

bool IsPlainAscii(const QString& value)
{
    for (QChar c : value)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Fields in double quotes, separated by ",", in Windows-1252. Fields with
// letters beyond ASCII go through the code-page helper together, joined by
// line feeds (which no cleaned field holds and the helper keeps as they are).
QByteArray QuotedFields(const QString* values, int count)
{
    QByteArray encoded[24];
    Q_ASSERT(count <= 24);
    QString joined;
    int wide[24];
    int wideCount = 0;
    for (int i = 0; i < count; ++i) {
        const QString field = CleanField(values[i]);
        if (IsPlainAscii(field)) {
            encoded[i] = ToWindows1252(field);
        } else {
            if (wideCount > 0)
                joined += QLatin1Char('\n');
            joined += field;
            wide[wideCount++] = i;
        }
    }
    if (wideCount > 0) {
        const QList<QByteArray> parts = ToWindows1252(joined).split('\n');
        for (int k = 0; k < wideCount; ++k)
            encoded[wide[k]] = parts.value(k);
    }
    QByteArray line;
    line.reserve(256);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ',';
        line += '"';
        line += encoded[i];
        line += '"';
    }
    return line;
}

// Appends a field that holds only digits, comma and minus.
void AppendNumberField(QByteArray& line, const QString& value)
{
    line += ",\"";
    line += value.toLatin1();
    line += '"';
}

QString DateText(const QDate& date)
{
    if (!date.isValid())
        return QString();
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (y < 0 || y > 9999)
        return QString::asprintf("%2.2d.%2.2d.%4.4d", d, m, y);
    const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// "1234567" masked as "12" + "12345" + the rest from the eighth character on.
QString MaskVatId(const QString& vatId)
{
    if (vatId.size() <= 8)
        return vatId;
    QString masked = vatId;
    masked.replace(2, 5, QStringLiteral("12345"));
    return masked;
}

}  // namespace

// ---- groups ------------------------------------------------------------------------

TTaxoraGroups::TTaxoraGroups(int precision)
    : m_lines(qBound(0, precision, 18), true)
{
}

void TTaxoraGroups::AddLine(qint32 rateTenths, TEUClass euClass, double amount)
{
    static const QString one = QStringLiteral("1");
    static const QString zero = QStringLiteral("0");
    // An amount within a millionth of a whole number of units is that number,
    // whatever the binary fraction of the product says.
    double whole = 0;
    const qint64 scaled = NearWhole(amount * double(PowerOfTen(m_lines.Decimals)), &whole)
                              ? qint64(whole)
                              : FloatToFixed(amount, m_lines.Decimals);
    m_lines.AddLineScaled({.Amount = scaled, .TaxRateId = rateTenths, .Account = one, .ContraAccount = one,
                           .Kost1 = zero, .Kost2 = zero, .Vat = 0, .EUClass = euClass});
}

TTaxoraGroup TTaxoraGroups::Group(int n) const
{
    const TBGLine& line = m_lines.StoredLine(n + 1);
    return TTaxoraGroup{line.TaxRateId, line.EUClass, line.Amount};
}

qint64 TTaxoraGroups::GrossHundredths(int n) const
{
    TBGLine line;
    m_lines.GetLine(n + 1, line);
    return line.Amount;
}

// ---- the export ------------------------------------------------------------------

TTaxoraExport::TTaxoraExport(const QString& folder, const QString& baseName)
    : m_folder(IncludeTrailingPathDelimiter(folder))
    , m_baseName(baseName)
{
}

QString TTaxoraExport::FileName(qint32 counter) const
{
    return m_folder + m_baseName + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".csv");
}

TStoredSelection TTaxoraExport::ReadFields()
{
    return {{THeadField::OID, THeadField::Company, THeadField::VatId, THeadField::VatSource, THeadField::Platform,
             THeadField::OrderNo, THeadField::InternetOrderNo, THeadField::Type, THeadField::Date,
             THeadField::Currency},
            {TAddressField::Kind, TAddressField::Street, TAddressField::PostCode, TAddressField::City,
             TAddressField::Country},
            {TPositionField::GrossPrice, TPositionField::Quantity, TPositionField::VatRate, TPositionField::IsEU,
             TPositionField::IsIntraEUDelivery, TPositionField::ArticleNo}};
}

QVector<QByteArray> TTaxoraExport::DocumentRows(const TStoredDocument& doc, TTaxoraGroups& groups) const
{
    // The last address of each kind counts.
    QString deliveryCountry, billingPostcode, billingCountry, billingStreet, billingCity;
    for (const TStoredAddress& a : doc.Addresses) {
        if (a.Kind == QLatin1String("Lieferung")) {
            deliveryCountry = a.Country;
        } else if (a.Kind == QLatin1String("Rechnung")) {
            billingPostcode = a.PostCode;
            billingCountry = a.Country;
            billingStreet = a.Street;
            billingCity = a.City;
        }
    }
    if (deliveryCountry.isEmpty())
        deliveryCountry = billingCountry;

    groups.Clear();
    for (const TStoredPosition& p : doc.Positions) {
        // Deposit rows repeat amounts the positions of the document already carry.
        if (p.IsDepositBooking())
            continue;
        groups.AddLine(RateTenths(p.VatRate), EUClassFromFlags(p.IsEU, p.IsIntraEUDelivery), p.GrossPrice * p.Quantity);
    }

    const TStoredHead& head = doc.Head;
    QString vatId = head.VatId;
    QString documentNo = head.OrderNo;
    if (Blind) {
        const TAmazonVCS vcs(documentNo);
        if (vcs.Kind != TAmazonVCS::KindNoVcs)
            vcs.ShortenVcsNumber(documentNo);
        vatId = MaskVatId(vatId);
    }
    const QString typeText = head.Type == QLatin1String("O") ? QStringLiteral("Invoice") : QStringLiteral("Credit");
    const QString date = DateText(head.Date);

    // Fields 1 to 11 and 16 to 20 are the same in every row of the document.
    QByteArray leading;
    QByteArray tail;
    QVector<QByteArray> rows;
    for (int i = 0; i < groups.Count(); ++i) {
        const qint64 gross = groups.GrossHundredths(i);
        if (gross == 0)
            continue;
        const qint32 rate = groups.Group(i).RateTenths;
        const qint64 vat = VatOfGrossHundredths(rate, gross);
        const qint64 net = gross - vat;

        if (leading.isEmpty()) {
            const QString headFields[] = {head.Company,   billingStreet, billingPostcode, billingCity,
                                          billingCountry, vatId,         documentNo,      date,
                                          head.VatSource, deliveryCountry, QString()};
            leading = QuotedFields(headFields, 11);
            const QString tailFields[] = {head.Currency, head.InternetOrderNo, head.Platform, QString(), typeText};
            tail = QuotedFields(tailFields, 5);
        }
        QByteArray line;
        line.reserve(leading.size() + tail.size() + 48);
        line += leading;
        AppendNumberField(line, FormatFixedDE(rate, 1, 1, false));
        AppendNumberField(line, FormatFixedDE(gross, 2, 2, false));
        AppendNumberField(line, FormatFixedDE(net, 2, 2, false));
        AppendNumberField(line, FormatFixedDE(vat, 2, 2, false));
        line += ',';
        line += tail;
        rows.append(line);
    }
    return rows;
}

TTaxoraExportResult TTaxoraExport::ExportDocumentsToCsv(const TOrderTables& store, qint16 precision,
                                                       IProgress* progress, QStringList* history)
{
    return ExportDocumentsToCsv(store.Database(), store.SortFields(), precision, progress, history);
}

struct TTaxoraExport::TRun
{
    TTaxoraExportResult Result;
    // The files of the run appear together when every one was written; a failure leaves the folder as it was.
    TFileSetWriter Files;
    TTaxoraFileExport Writer{QStringLiteral(",")};
    QStringList Written;
    // The documents that have rows in the files.
    QSet<QString> WrittenKeys;

    TRun() { Writer.SetFileSet(&Files); }

    TTaxoraExportResult Fail(const QString& error)
    {
        Writer.Abort();
        Files.Discard();
        Result.Files.clear();
        Result.Success = false;
        Result.Error = error;
        WriteLog(QStringLiteral("Taxora Export: ") + error);
        return Result;
    }
    bool FileError(const QString& fileName)
    {
        Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(fileName, Writer.ErrorString()));
        return false;
    }
};

bool TTaxoraExport::OpenFile(TRun& run)
{
    return run.Writer.Open(FileName(FileCounter)) || run.FileError(FileName(FileCounter));
}

bool TTaxoraExport::WriteDocument(TRun& run, const TStoredDocument& document, const QVector<QByteArray>& rows)
{
    for (const QByteArray& row : rows)
        if (!run.Writer.WriteLine(row))
            return run.FileError(run.Writer.FileName());
    if (!rows.isEmpty())
        run.WrittenKeys.insert(document.Head.OID);
    run.Result.DocumentCount = int(run.WrittenKeys.size());
    return true;
}

bool TTaxoraExport::SplitAfterDocument(TRun& run)
{
    // Split after the document, so that its rows stay in one file.
    if (run.Writer.BytesWritten <= SplitBytes)
        return true;
    const QString closed = run.Writer.FileName();
    if (!run.Writer.Close())
        return run.FileError(closed);
    run.Written << closed;
    ++FileCounter;
    return OpenFile(run);
}

TTaxoraExportResult TTaxoraExport::Finish(TRun& run, const QSqlDatabase& db, QStringList* history)
{
    const QString last = run.Writer.FileName();
    if (!run.Writer.Close()) {
        run.FileError(last);
        return run.Result;
    }
    run.Written << last;
    if (!run.Files.Commit())
        return run.Fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                            .arg(run.Files.ErrorFileName(), run.Files.ErrorCause()));
    TTaxoraExportResult& result = run.Result;
    result.Files = run.Written;
    result.Coverage = ExportCoverage(db, run.WrittenKeys);
    if (history) {
        history->append(run.Written);
        // Success is claimed only over a file that holds every document of the read.
        if (FileCounter == 0 && result.Coverage.Complete())
            history->append(QStringLiteral("Die Exportdatei wurde erfolgreich erzeugt"));
        else if (FileCounter == 0)
            history->append(QStringLiteral("Die Exportdatei wurde erzeugt"));
        else
            history->append(QStringLiteral("Es wurden %1 Dateien erzeugt").arg(FileCounter + 1));
    }
    result.Success = true;
    return result;
}

TTaxoraExportResult TTaxoraExport::ExportDocumentsToCsv(const QSqlDatabase& db, const QString& sortFields,
                                                       qint16 precision, IProgress* progress, QStringList* history)
{
    TRun run;
    if (!OpenFile(run))
        return run.Result;
    // The documents in the order of the document list.
    TStoredDocumentReader reader(db, ReadFields(), sortFields);
    if (!reader.Start())
        return run.Fail(reader.Error());
    if (progress)
        progress->SetMax(reader.DocumentCount());

    TTaxoraGroups groups(precision);
    TStoredDocument doc;
    qint32 documentCount = 0;
    while (reader.Next(doc)) {
        if (!WriteDocument(run, doc, DocumentRows(doc, groups)) || !SplitAfterDocument(run))
            return run.Result;
        ++documentCount;
        if (progress) {
            progress->SetPosition(documentCount);
            progress->SetText(QStringLiteral("Daten -> CSV ") + DateText(doc.Head.Date));
        }
    }
    if (!reader.Error().isEmpty())
        return run.Fail(reader.Error());
    return Finish(run, db, history);
}
