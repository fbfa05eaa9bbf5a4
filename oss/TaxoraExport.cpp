/*
 * Writes the store's documents as comma-separated CSV files in Windows-1252, with one row per tax
 * rate and EU class of each document, giving gross, net and VAT. ExportDocumentsToCsv reads
 * orders, positions and addresses in one shared sort order and walks the three side by side.
 * DocumentRows sums each document's positions into TTaxoraGroups and turns each nonzero group into
 * a row. A file is split after a document once it passes SplitBytes. Every file goes through one
 * TFileSetWriter and is committed together with the others at the end.
 */
#include "oss/TaxoraExport.h"

#include "oss/AmazonVCS.h"
#include "oss/TaxoraFileExport.h"
#include "erp/OrderTables.h"
#include "erp/StoreReading.h"
#include "settings/AppEnv.h"
#include "settings/Flags.h"
#include "settings/CodePage.h"
#include "settings/FileSetWriter.h"
#include "settings/Formats.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Progress.h"

#include <QSet>
#include <cmath>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The article number of deposit rows, compared after trimming; such rows are left out of the
// groups.
const QString kDeposit = QStringLiteral("Anzahlung");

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
    // The first scan only looks for a breaking character; a string without one is returned
    // unchanged, and only a string that holds one is rebuilt.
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
    // One slot per field, up to 24; DocumentRows calls this with 11 and with 5 fields.
    QByteArray encoded[24];
    Q_ASSERT(count <= 24);
    QString joined;
    int wide[24];
    int wideCount = 0;
    for (int i = 0; i < count; ++i) {
        const QString field = CleanField(values[i]);
        // Example: of four fields, the second and fourth go beyond ASCII. They are joined as
        // "second\nfourth", converted in one call and split at the line feed, and wide sends the
        // parts to slots 1 and 3.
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
        // parts.value gives an empty array for a missing part, so a field then stays empty instead
        // of reading past the list.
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
    // The comma before the field is written here, so the first number directly follows the head,
    // which ends without one.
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
    // Years outside 0 to 9999 go through asprintf, which pads to at least four digits and keeps a
    // minus sign.
    if (y < 0 || y > 9999)
        return QString::asprintf("%2.2d.%2.2d.%4.4d", d, m, y);
    // Day and month take two digits and the year four; day 5 and month 3 become "05" and "03", and
    // a three-digit year gets a leading zero.
    const char16_t text[10] = {char16_t(u'0' + d / 10), char16_t(u'0' + d % 10), u'.',
                               char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u'.',
                               char16_t(u'0' + y / 1000), char16_t(u'0' + y / 100 % 10),
                               char16_t(u'0' + y / 10 % 10), char16_t(u'0' + y % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

// "1234567" masked as "12" + "12345" + the rest from the eighth character on.
QString MaskVatId(const QString& vatId)
{
    // Numbers of up to eight characters stay as they are. From nine characters on, characters 3 to
    // 7 become "12345", so "AB987654321" becomes "AB123454321".
    if (vatId.size() <= 8)
        return vatId;
    QString masked = vatId;
    masked.replace(2, 5, QStringLiteral("12345"));
    return masked;
}

}  // namespace

void TTaxoraDocument::Clear()
{
    *this = TTaxoraDocument();
}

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
    // Example at two decimals: 0.1 × 3 gives 0.30000000000000004, which times 100 lies just above
    // 30 and is stored as 30. Amounts not that near a whole number go through FloatToFixed.
    const qint64 scaled = NearWhole(amount * double(PowerOfTen(m_lines.Decimals)), &whole)
                              ? qint64(whole)
                              : FloatToFixed(amount, m_lines.Decimals);
    // Only amount, rate and EU class vary between lines; accounts and cost fields are fixed.
    m_lines.AddLineScaled({.Amount = scaled, .TaxRateId = rateTenths, .Account = one, .ContraAccount = one,
                           .Kost1 = zero, .Kost2 = zero, .Vat = 0, .EUClass = euClass});
}

TTaxoraGroup TTaxoraGroups::Group(int n) const
{
    // The stored lines are numbered from 1, the groups from 0.
    const TBGLine& line = m_lines.StoredLine(n + 1);
    return TTaxoraGroup{line.TaxRateId, line.EUClass, line.Amount};
}

qint64 TTaxoraGroups::GrossHundredths(int n) const
{
    TBGLine line;
    m_lines.GetLine(n + 1, line);
    return line.Amount;
}

// The VAT held in a gross amount is rate × gross / (1000 + rate), with the rate in tenths of a
// percent, rounded to nearest with halves going to the even quotient. Example: 19.0 % (190) on 100
// gives 19000 / 1190 = 15 remainder 1150; twice the remainder, 2300, exceeds 1190, so the result
// is 16.
qint64 TaxoraVatHundredths(qint32 rateTenths, qint64 grossHundredths)
{
    // In 128 bits, the product of any qint32 rate and qint64 amount fits without overflow.
    const __int128 numerator = __int128(rateTenths) * grossHundredths;
    const __int128 denominator = __int128(rateTenths) + 1000;
    // The denominator is zero only for a rate of −1000; the result is then 0 instead of a division
    // by zero.
    if (denominator == 0)
        return 0;
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    if (remainder != 0) {
        const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
        const __int128 divisor = denominator < 0 ? -denominator : denominator;
        // Division truncates toward zero, so rounding moves the quotient one step in the sign of
        // the exact result.
        const int sign = ((numerator < 0) != (denominator < 0)) ? -1 : 1;
        if (twice > divisor || (twice == divisor && (quotient % 2) != 0))
            quotient += sign;
    }
    return qint64(quotient);
}

// ---- the export ------------------------------------------------------------------

TTaxoraExport::TTaxoraExport(const QString& folder, const QString& baseName)
    : m_folder(IncludeTrailingPathDelimiter(folder))
    , m_baseName(baseName)
{
    // Blind mode is read once, at construction; later changes to the global flag do not reach this
    // export.
    Blind = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Blind;
}

QString TTaxoraExport::FileName(qint32 counter) const
{
    // Example: folder "out/", base "OSS" and counter 2 give "out/OSS_2.csv".
    return m_folder + m_baseName + QLatin1Char('_') + QString::number(counter) + QStringLiteral(".csv");
}

QVector<QByteArray> TTaxoraExport::DocumentRows(const TTaxoraDocument& doc, TTaxoraGroups& groups) const
{
    QString deliveryCountry, billingPostcode, billingCountry, billingStreet, billingCity;
    // When a document has several addresses of one type, the last one wins; other types are
    // ignored.
    for (const TTaxoraAddress& a : doc.Addresses) {
        if (a.Typ == QLatin1String("Lieferung")) {
            deliveryCountry = a.Land;
        } else if (a.Typ == QLatin1String("Rechnung")) {
            billingPostcode = a.PLZ;
            billingCountry = a.Land;
            billingStreet = a.Strasse;
            billingCity = a.Ort;
        }
    }
    // Without a delivery address, the billing country stands for the delivery country.
    if (deliveryCountry.isEmpty())
        deliveryCountry = billingCountry;

    // The groups object is shared across documents and cleared here, so no sums carry over.
    groups.Clear();
    for (const TTaxoraPosition& p : doc.Positions) {
        // Deposit rows repeat amounts the positions of the document already carry.
        if (p.ArtNo.trimmed() == kDeposit)
            continue;
        groups.AddLine(RateTenths(p.Steuer), EUClassFromFlags(p.IsEU, p.IsIGL), p.PriceBrt * p.Menge);
    }

    QString vatId = doc.UStID;
    QString documentNo = doc.OrderNo;
    // In blind mode, VCS document numbers are shortened and the VAT id is masked before they reach
    // the file.
    if (Blind) {
        const TAmazonVCS vcs(documentNo);
        if (vcs.Kind != TAmazonVCS::KindNoVcs)
            vcs.ShortenVcsNumber(documentNo);
        vatId = MaskVatId(vatId);
    }
    // Type "O" is written as an invoice; every other type, an empty one included, is written as a
    // credit.
    const QString typeText = doc.Type == QLatin1String("O") ? QStringLiteral("Invoice") : QStringLiteral("Credit");
    const QString date = DateText(doc.Datum);

    // Fields 1 to 11 and 16 to 20 are the same in every row of the document.
    QByteArray head;
    QByteArray tail;
    QVector<QByteArray> rows;
    for (int i = 0; i < groups.Count(); ++i) {
        const qint64 gross = groups.GrossHundredths(i);
        // A group summing to zero writes no row; a document whose groups all sum to zero writes
        // nothing and is not counted as written.
        if (gross == 0)
            continue;
        const qint32 rate = groups.Group(i).RateTenths;
        const qint64 vat = TaxoraVatHundredths(rate, gross);
        const qint64 net = gross - vat;

        // Head and tail are encoded once per document, at its first nonzero group.
        if (head.isEmpty()) {
            const QString headFields[] = {doc.Firma,    billingStreet, billingPostcode, billingCity,
                                          billingCountry, vatId,       documentNo,      date,
                                          doc.UStSource, deliveryCountry, QString()};
            head = QuotedFields(headFields, 11);
            const QString tailFields[] = {doc.Waehrung, doc.CInetOrder, doc.Platform, QString(), typeText};
            tail = QuotedFields(tailFields, 5);
        }
        QByteArray line;
        line.reserve(head.size() + tail.size() + 48);
        line += head;
        // The rate in tenths is formatted with one decimal and the amounts with two; these hold
        // only digits, separator and minus, so Latin-1 is enough for them.
        AppendNumberField(line, FormatFixedDE(rate, 1, 1, false));
        AppendNumberField(line, FormatFixedDE(gross, 2, 2, false));
        AppendNumberField(line, FormatFixedDE(net, 2, 2, false));
        AppendNumberField(line, FormatFixedDE(vat, 2, 2, false));
        // This comma separates the fourth number from the first tail field, since QuotedFields
        // writes none before its first field.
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

TTaxoraExportResult TTaxoraExport::ExportDocumentsToCsv(const QSqlDatabase& db, const QString& sortFields,
                                                       qint16 precision, IProgress* progress, QStringList* history)
{
    TTaxoraExportResult result;
    // The files of the run appear together when every one was written; a failure leaves the folder as it was.
    TFileSetWriter files;
    TTaxoraFileExport writer(QStringLiteral(","));
    writer.SetFileSet(&files);
    QStringList written;

    // Every failure path aborts the open file, discards the set, clears Files and logs the error,
    // so a failed run reports no files.
    auto fail = [&](const QString& error) {
        writer.Abort();
        files.Discard();
        result.Files.clear();
        result.Success = false;
        result.Error = error;
        WriteLog(QStringLiteral("Taxora Export: ") + error);
        return result;
    };
    auto fileError = [&](const QString& fileName) {
        return fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                        .arg(fileName, writer.ErrorString()));
    };

    // The first file is opened before anything is read, so an unwritable folder fails before any
    // query runs.
    if (!writer.Open(FileName(FileCounter)))
        return fileError(FileName(FileCounter));

    // The column sets decide which fields the queries select and whether positions and addresses
    // are read at all.
    const QSet<QString> orderColumns = StoreColumns(db, QStringLiteral("TORDER"));
    const QSet<QString> productColumns = StoreColumns(db, QStringLiteral("TPRODUCT"));
    const QSet<QString> addressColumns = StoreColumns(db, QStringLiteral("TADRESS"));

    // The documents in the order of the document list; ties keep the key order.
    QString orderBy;
    // Example: "Datum;Foo;OrderNo" with no column FOO gives o."DATUM",o."ORDERNO",o.rowid; unknown
    // names are dropped instead of failing the run.
    for (const QString& field : sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (orderColumns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    orderBy += QStringLiteral("o.rowid");

    // If TORDER has no OID column, nothing is read and the run ends with one empty file and
    // success, provided the commit succeeds.
    const bool hasOrders = orderColumns.contains(QStringLiteral("OID"));
    qint32 total = 0;
    QSqlQuery orders(db);
    orders.setForwardOnly(true);
    TDetailCursor products(db);
    TDetailCursor addresses(db);
    if (hasOrders) {
        QSqlQuery count(db);
        // The count only sets the progress maximum; if the count fails, the maximum stays 0.
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM \"TORDER\"")) && count.next())
            total = count.value(0).toInt();
        const QString orderSql =
            QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o ORDER BY %2")
                .arg(StoreSelectItems(QStringLiteral("o"),
                                 {QStringLiteral("Firma"), QStringLiteral("UStID"), QStringLiteral("UStSource"),
                                  QStringLiteral("Platform"), QStringLiteral("OrderNo"), QStringLiteral("cInetOrder"),
                                  QStringLiteral("Type"), QStringLiteral("Datum"), QStringLiteral("Waehrung"),
                                  QStringLiteral("OID")},
                                 orderColumns),
                     orderBy);
        if (!orders.exec(orderSql))
            return fail(QStringLiteral("Die Belege konnten nicht gelesen werden: ") + orders.lastError().text());
        // Positions and addresses go through the same join and ORDER BY as the orders, then by
        // their own rowid. Each cursor therefore runs in step with the order query, keeps a
        // document's rows together and is keyed by the order rowid in column 0.
        if (productColumns.contains(QStringLiteral("OID"))) {
            const QString sql =
                QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o JOIN \"TPRODUCT\" p ON p.\"OID\" = o.\"OID\" "
                               "ORDER BY %2,p.rowid")
                    .arg(StoreSelectItems(QStringLiteral("p"),
                                     {QStringLiteral("PriceBrt"), QStringLiteral("Menge"), QStringLiteral("Steuer"),
                                      QStringLiteral("isEU"), QStringLiteral("isIGL"), QStringLiteral("ArtNo")},
                                     productColumns),
                         orderBy);
            if (!products.Exec(sql))
                return fail(QStringLiteral("Die Belegpositionen konnten nicht gelesen werden: ") + products.Error());
        }
        if (addressColumns.contains(QStringLiteral("OID"))) {
            const QString sql =
                QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o JOIN \"TADRESS\" a ON a.\"OID\" = o.\"OID\" "
                               "ORDER BY %2,a.rowid")
                    .arg(StoreSelectItems(QStringLiteral("a"),
                                     {QStringLiteral("Typ"), QStringLiteral("Strasse"), QStringLiteral("PLZ"),
                                      QStringLiteral("Ort"), QStringLiteral("Land")},
                                     addressColumns),
                         orderBy);
            if (!addresses.Exec(sql))
                return fail(QStringLiteral("Die Belegadressen konnten nicht gelesen werden: ") + addresses.Error());
        }
    }

    if (progress)
        progress->SetMax(total);

    TTaxoraGroups groups(precision);
    TTaxoraDocument doc;
    qint32 documentCount = 0;
    QSet<QString> writtenKeys;
    // Column 0 is the rowid, and 1 to 10 follow the list passed to StoreSelectItems, as the reads
    // below assume, with OID at 10.
    while (hasOrders && orders.next()) {
        const qint64 key = orders.value(0).toLongLong();
        doc.Firma = orders.value(1).toString();
        doc.UStID = orders.value(2).toString();
        doc.UStSource = orders.value(3).toString();
        doc.Platform = orders.value(4).toString();
        doc.OrderNo = orders.value(5).toString();
        doc.CInetOrder = orders.value(6).toString();
        doc.Type = orders.value(7).toString();
        doc.Datum = StoredDate(orders.value(8));
        doc.Waehrung = orders.value(9).toString();

        doc.Positions.clear();
        // Takes position rows while the cursor stands on this document's rowid, leaving it on the
        // rows of the next document.
        while (products.AtDocument(key)) {
            TTaxoraPosition p;
            p.PriceBrt = products.Value(1).toDouble();
            p.Menge = products.Value(2).toDouble();
            p.Steuer = products.Value(3).toDouble();
            p.IsEU = StoredBool(products.Value(4));
            p.IsIGL = StoredBool(products.Value(5));
            p.ArtNo = products.Value(6).toString();
            doc.Positions.append(p);
            products.Next();
        }
        doc.Addresses.clear();
        while (addresses.AtDocument(key)) {
            doc.Addresses.append(TTaxoraAddress{addresses.Value(1).toString(), addresses.Value(2).toString(),
                                                addresses.Value(3).toString(), addresses.Value(4).toString(),
                                                addresses.Value(5).toString()});
            addresses.Next();
        }

        const QVector<QByteArray> rows = DocumentRows(doc, groups);
        for (const QByteArray& row : rows)
            if (!writer.WriteLine(row))
                return fileError(writer.FileName());
        // Documents are counted by OID once they have written a row, so an OID that appears twice
        // counts once.
        if (!rows.isEmpty())
            writtenKeys.insert(orders.value(10).toString());

        // Split after the document, so that its rows stay in one file.
        if (writer.BytesWritten > SplitBytes) {
            // A file can thus exceed SplitBytes by the rows of one document; the next file takes
            // the next counter.
            const QString closed = writer.FileName();
            if (!writer.Close())
                return fileError(closed);
            written << closed;
            ++FileCounter;
            if (!writer.Open(FileName(FileCounter)))
                return fileError(FileName(FileCounter));
        }

        // documentCount counts every document read, for the progress; result.DocumentCount counts
        // only those that wrote a row.
        ++documentCount;
        result.DocumentCount = int(writtenKeys.size());
        if (progress) {
            progress->SetPosition(documentCount);
            progress->SetText(QStringLiteral("Daten -> CSV ") + DateText(doc.Datum));
        }
    }
    // next() also returns false on a read error, and checking the error here keeps a cut-off read
    // from passing as complete.
    if (hasOrders && orders.lastError().isValid())
        return fail(QStringLiteral("Die Belege konnten nicht gelesen werden: ") + orders.lastError().text());

    // The last file is closed and listed even when it holds no row.
    const QString last = writer.FileName();
    if (!writer.Close())
        return fileError(last);
    written << last;
    // The files reach the folder only through this commit; until then a failure can still discard
    // all of them.
    if (!files.Commit())
        return fail(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2")
                        .arg(files.ErrorFileName(), files.ErrorCause()));
    result.Files = written;
    // Coverage is computed from the OIDs of the documents that wrote rows.
    result.Coverage = ExportCoverage(db, writtenKeys);
    // If FileCounter is still 0 after the run, no split happened and exactly one file was written;
    // otherwise the message counts FileCounter + 1 files.
    if (history) {
        history->append(written);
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
