/*
 * Reads one quarter of stored sales documents and sorts each into OSS sums, corrections for
 * earlier quarters or domestic sums. ReadQuarter drives the run: it resets the tables and the
 * temporary archive database, then reads each document through ForEachStoredDocument.
 * RouteDocument picks a table, AddDocument splits the document into per-rate groups, and
 * AddDocumentGroup classifies, keys and adds each group to a sum row. Amounts travel as integer
 * cents, while the tables hold a finer fixed point. Missing rates, faulty-rate documents and the
 * companies seen are kept in members that EmptyTables clears.
 */
#include "oss/OSS.h"

#include "erp/store/OrderTables.h"
#include "taxrules/TaxFunctions.h"
#include "erp/store/StoredDocumentReader.h"
#include "settings/AbrechZeitraum.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "base/SortAndText.h"
#include "taxrules/BGKonten.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/EUVatRateTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTemporaryFile>
#include <QTextStream>
#include <cmath>

namespace {

const QString kCaption = QStringLiteral("OSS");

// Credit notes for invoices before this day are outside the OSS scheme.
const QDate kOSSStart(2021, 7, 1);

// Zero-pads to four digits; e.g. a 7.7% rate, 77 tenths, gives "0077" in group keys and
// unclassified rate types.
QString Pad4(qint32 value)
{
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

} // namespace

// E.g. Shown "FR", Tax 20 and GrossCents 12345 give "FR 20,00 % Brutto 123,45 EUR"; a tax key and
// a correction quarter go before the gross part when set.
QString TOSSUnfiledGroup::Text() const
{
    QString text = Shown + QLatin1Char(' ') + OSSFormatComma(Tax, 2) + QStringLiteral(" %");
    if (!StKey.isEmpty())
        text += QStringLiteral(" Steuerschlüssel ") + StKey;
    if (Quarter > 0)
        text += QStringLiteral(" (Gutschriften zu Q%1/%2)").arg(Quarter).arg(Year);
    return text + QStringLiteral(" Brutto ") + OSSFormatComma(double(GrossCents) / 100.0, 2) + QStringLiteral(" EUR");
}

QString OSSFormatComma(double value, int decimals)
{
    // Only the decimal separator changes: every dot in the dot-formatted text becomes a comma.
    QString text = FormatFloatDot(value, decimals);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

namespace {
TMemTable* CreateSumTable(const QString& name)
{
    // All three sum tables share these fields. ISOTAX holds the group key that AddToSumRow locates
    // rows by, and the amount fields are fixed point. The caller owns the table.
    auto* t = new TMemTable(name);
    t->AddField(QStringLiteral("ISOTAX"), TFieldType::String, 50);
    t->AddField(QStringLiteral("ISOOUT"), TFieldType::String, 20);
    t->AddField(QStringLiteral("ISO"), TFieldType::String, 2);
    t->AddField(QStringLiteral("ISOSOURCE"), TFieldType::String, 2);
    t->AddField(QStringLiteral("VATTYP"), TFieldType::String, 100);
    t->AddField(QStringLiteral("STKEY"), TFieldType::String, 5);
    t->AddField(QStringLiteral("TAX"), TFieldType::Float);
    t->AddField(QStringLiteral("NET"), TFieldType::Amount, OSSAmountDecimals);
    t->AddField(QStringLiteral("GROSS"), TFieldType::Amount, OSSAmountDecimals);
    t->AddField(QStringLiteral("VALUETAX"), TFieldType::Amount, OSSAmountDecimals);
    t->AddField(QStringLiteral("VALUETAXC"), TFieldType::Amount, OSSAmountDecimals);
    t->AddField(QStringLiteral("CUR"), TFieldType::String, 3);
    t->AddField(QStringLiteral("VATID"), TFieldType::String, 20);
    t->AddField(QStringLiteral("FIRMA"), TFieldType::Integer);
    t->AddField(QStringLiteral("Q"), TFieldType::Integer);
    t->AddField(QStringLiteral("YEAR"), TFieldType::Integer);
    t->CreateTable();
    return t;
}
} // namespace

TOSS::TOSS(const TOSSSettings& settings, bool withStKey, bool isoSource, bool showErrors)
    : Settings(settings), WithStKey(withStKey), ISOSource(isoSource), ShowErrors(showErrors)
{
    TOSSArchive::RegisterArchiveCheck();
    TAOSS = CreateSumTable(QStringLiteral("TAOSS"));
    TAOSSVoucher = CreateSumTable(QStringLiteral("TAOSSVoucher"));
    // TANoOSS gets no filter below, so any ERROR rows in it stay visible.
    TANoOSS = CreateSumTable(QStringLiteral("TANoOSS"));
    // The report leaves rows of the type "ERROR" out while this filter is on.
    for (TMemTable* t : {TAOSS, TAOSSVoucher})
        t->SetOnFilterRecord([](const TMemRecord& r) { return r.AsString(QStringLiteral("VATTYP")) != QLatin1String("ERROR"); });
}

TOSS::~TOSS()
{
    delete TAOSS;
    delete TAOSSVoucher;
    delete TANoOSS;
    delete TACorrections;
}

namespace {
QString OwnNumber(const TOSSDocument& doc)
{
    // A credit note carries its invoice's number as its first number: its hints
    // name the credit note, or an invoice and its credit note read alike.
    return doc.SecondNo.isEmpty() ? doc.DocNo : doc.SecondNo;
}
} // namespace

void TOSS::Hint(const QString& text, bool local)
{
    // Without an OnMessage handler, hints are dropped; local marks hints about domestic sums.
    if (OnMessage)
        OnMessage(text, local);
}

void TOSS::ResetTempDatabase()
{
    Archive.ResetTempDatabase();
    EmptyTables();
}

void TOSS::EmptyTables()
{
    // Each table is emptied and reopened, so a run appends to open, empty tables; the per-run
    // lists and the confirmation flag are cleared along with them.
    for (TMemTable* t : {TAOSS, TAOSSVoucher, TANoOSS}) {
        t->EmptyTable();
        t->Open();
    }
    m_missingRates.clear();
    m_errorDocuments.clear();
    m_unfiledConfirmed = false;
    m_runCompanies.clear();
    BillLists.EmptyLists();
    BillLists.RefreshBillModels();
}

// ---------------------------------------------------------------------------
// The read of a quarter

QDate QuarterFirstDay(int year, int quarter)
{
    // The quarter is clamped to 1 through 4, so quarter 3 starts in month 7 and quarter 0 is read
    // as 1.
    return QDate(year, 3 * (qBound(1, quarter, 4) - 1) + 1, 1);
}

QDate QuarterLastDay(int year, int quarter)
{
    // E.g. Q1: 1 January plus three months is 1 April, and one day less gives 31 March, so leap
    // years need no special case.
    return QuarterFirstDay(year, quarter).addMonths(3).addDays(-1);
}

void QuarterOfDate(const QDate& date, int& quarter, int& year)
{
    year = date.year();
    const int month = date.month();
    // E.g. month 8 gives quarter 3.
    quarter = month <= 3 ? 1 : month <= 6 ? 2 : month <= 9 ? 3 : 4;
}

bool TOSS::ReadQuarter(int year, int quarter, IProgress* progress)
{
    // The tax-key option only triggers a notice; the run goes on.
    if (WithStKey)
        Messages.Show(kCaption,
                      QStringLiteral("Die Option \"Mit Steuerschlüsseln\" dient nur der Kotrolle der DATEV "
                                     "Steuerschlüssel\nund nicht der Erzeugung des OSS-Reports!"),
                      TMsgDlgType::Information);
    // The reset comes before the archive check, so a run that stops there leaves empty tables.
    ResetTempDatabase();
    Archive.TempFailure.clear();
    Year = year;
    Quarter = qBound(1, quarter, 4);
    const QDate first = QuarterFirstDay(Year, Quarter);
    const QDate last = QuarterLastDay(Year, Quarter);
    // Without its temporary database the run could not be archived, and no
    // return is filed without its archive entry (the user has been told why).
    if (!Archive.HasTempDatabase()) {
        WriteLog(QStringLiteral("OSS: Q%1/%2 nicht verarbeitet: keine temporäre Datenbank").arg(Quarter).arg(Year));
        return false;
    }

    bool readOk = false;
    // A non-empty text means the quarter was exported before; the user decides whether to build it
    // again, and declining leaves readOk false.
    const QString earlier = Archive.CheckAlreadyExported(Quarter, Year);
    const bool go = earlier.isEmpty()
                    || Messages.Ask(kCaption, earlier + QStringLiteral("\n\nSoll der Export noch einmal erstellt werden?"));
    if (go)
        readOk = ReadDocuments(first, last);

    // The per-document pass runs only after ReadDocuments succeeded and only with a document store
    // set.
    if (readOk && Store) {
        if (progress) {
            progress->SetMax(GetDocumentCount());
            progress->SetPosition(0);
        }
        const TEUCheck euCheck(*Countries);
        const QString home = Countries ? Countries->OwnISO : QStringLiteral("DE");
        // Controls are disabled during the bulk appends and enabled again right after the commit,
        // before any of the checks below.
        for (TMemTable* t : {TAOSS, TAOSSVoucher, TANoOSS})
            t->DisableControls();
        QString unreadable;
        const bool allRead = ForEachStoredDocument(
            [&](const TOSSDocument& doc, const QString& type, const QDate& bill2Date, qint64 amountCents,
                bool hasVatId) {
                if (progress)
                    progress->Step();
                RouteDocument(doc, type, bill2Date, amountCents, hasVatId, first, euCheck, home, doc.SecondNo);
            },
            &unreadable);
        // The temporary rows and bill lists are committed before the checks; a failed check then
        // drops the whole temporary database and empties the tables.
        Archive.CommitTemp();
        BillLists.CommitLists();
        for (TMemTable* t : {TAOSS, TAOSSVoucher, TANoOSS})
            t->EnableControls();
        if (!allRead) {
            // Sums over part of the documents would be filed as the quarter's.
            Messages.Show(kCaption,
                          QStringLiteral("Die gelesenen Belege konnten nicht vollständig gelesen werden:\n%1\n"
                                         "Die Belege wurden nicht verarbeitet, es wird nichts archiviert.")
                              .arg(unreadable),
                          TMsgDlgType::Error);
            Archive.DropTempDatabase();
            EmptyTables();
            readOk = false;
        } else if (!Archive.TempFailure.isEmpty()) {
            // The archive would miss the refused rows: the run ends here, with
            // no sums to file and nothing to archive.
            Messages.Show(kCaption,
                          QStringLiteral("Die temporäre OSS-Datenbank hat einen Eintrag nicht angenommen:\n%1\n"
                                         "Die Belege wurden nicht verarbeitet, es wird nichts archiviert.")
                              .arg(Archive.TempFailure),
                          TMsgDlgType::Error);
            Archive.DropTempDatabase();
            EmptyTables();
            readOk = false;
        } else if (!m_missingRates.isEmpty()) {
            CheckMissingRates(kCaption);
        }
        BillLists.RefreshBillModels();
    }
    // Source VAT ids are filled in every case, even after a declined or failed read, on whatever
    // the tables hold.
    FillSourceVatIds();
    // A return is filed per own VAT id: a read of several is told at once
    // (the files refuse it as well).
    if (readOk && MixesTaxablePersons()) {
        const QString text = MixedTaxablePersonsText();
        WriteLog(QStringLiteral("OSS: ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        Messages.Show(kCaption, text, TMsgDlgType::Warning);
    }
    return readOk;
}

bool TOSS::ForEachStoredDocument(
    const std::function<void(const TOSSDocument&, const QString&, const QDate&, qint64, bool)>& visit,
    QString* error) const
{
    // The lambda logs the reason, hands it to the caller when asked, and returns false, so each
    // failure is a single return.
    const auto failed = [error](const QString& reason) {
        WriteLog(QStringLiteral("OSS: Belege nicht lesbar: ") + reason);
        if (error)
            *error = reason;
        return false;
    };
    // One pass over the documents in the store's key order, each with its positions.
    const TStoredSelection fields{{THeadField::OID, THeadField::Type, THeadField::InvoiceNo, THeadField::OrderNo,
                                   THeadField::Date, THeadField::OriginalInvoiceDate, THeadField::VatSource,
                                   THeadField::VatTarget, THeadField::HasVatId, THeadField::Currency,
                                   THeadField::CurrencyRate, THeadField::Amount, THeadField::CompanyKey},
                                  {},
                                  {TPositionField::VatRate, TPositionField::Quantity, TPositionField::GrossPrice,
                                   TPositionField::TaxKey}};
    TStoredDocumentReader reader(Store->Database(), fields);
    if (!reader.Start())
        return failed(reader.Error());
    TStoredDocument stored;
    while (reader.Next(stored)) {
        const TStoredHead& head = stored.Head;
        TOSSDocument doc;
        doc.ErpKey = head.OID;
        doc.DocNo = head.InvoiceNo;
        doc.SecondNo = head.OrderNo;
        doc.Date = head.Date;
        doc.ShipFrom = head.VatSource;
        doc.ShipTo = head.VatTarget;
        doc.Currency = head.Currency;
        doc.Rate = head.CurrencyRate;
        // A company key that is not a number gives company 0.
        doc.CompanyId = head.CompanyKey.toInt();
        doc.Positions.reserve(stored.Positions.size());
        for (const TStoredPosition& position : stored.Positions) {
            TOSSPosition& p = doc.Positions.emplace_back();
            p.Steuer = position.VatRate;
            p.Menge = position.Quantity;
            p.PriceBrt = position.GrossPrice;
            // A null tax key becomes an empty string rather than "0".
            p.Steuersatz = position.IsNull(TPositionField::TaxKey) ? QString() : QString::number(position.TaxKey);
        }
        // E.g. 19.99 becomes 1999 cents; llround rounds halves away from zero.
        const qint64 amountCents = qint64(std::llround(head.Amount * 100.0));
        // The original invoice date is what visit receives as bill2Date.
        visit(doc, head.Type, head.OriginalInvoiceDate, amountCents, head.HasVatId);
    }
    // Next returns false both at the end and on an error, so the error text is checked after the
    // loop.
    if (!reader.Error().isEmpty())
        return failed(reader.Error());
    return true;
}

void TOSS::RouteDocument(const TOSSDocument& doc, const QString& type, const QDate& bill2Date, qint64 amountCents,
                         bool hasVatId, const QDate& quarterStart, const TEUCheck& euCheck, const QString& home,
                         const QString& orderNo)
{
    const auto eu = [&](const QString& iso, const QDate& day) {
        // Membership is checked on the given day at midnight, so a country's EU status follows the
        // date used.
        return euCheck.IsEUMember(iso, QDateTime(day, QTime(0, 0)));
    };
    // The cases in the order they are tried; the first that fits decides.
    // A sale inside one country.
    if (doc.ShipTo == doc.ShipFrom) {
        // Domestic sales drop the ERP key in their copy and are summed in TANoOSS in local mode.
        TOSSDocument local = doc;
        local.ErpKey.clear();
        AddDocument(TOSSMode::Local, TANoOSS, local);
        return;
    }
    // A customer with a VAT id: no OSS sale.
    if (hasVatId)
        return;
    // A credit note for an invoice of an earlier quarter.
    const bool creditNote = type != QLatin1String("O");
    // Any type other than "O" is a credit note. A credit note whose invoice date is missing or
    // before the quarter is a correction; one for an invoice of this quarter falls through to the
    // case below.
    if (creditNote && (!bill2Date.isValid() || bill2Date < quarterStart)) {
        // A missing invoice date or an invoice before kOSSStart drops the credit note without a
        // message.
        if (!bill2Date.isValid() || bill2Date < kOSSStart)
            return;
        // A positive credit-note amount only warns and logs; the document is still routed.
        if (amountCents > 0) {
            Messages.Show(kCaption,
                          QStringLiteral("Achtung:\nDie Gutschrift %1 hat einen Betrag > 0.\nDies kann nicht korrekt "
                                         "in der OSS Meldung verarbeitet werden.")
                              .arg(orderNo),
                          TMsgDlgType::Warning);
            WriteLog(QStringLiteral("OSS: Gutschrift ") + orderNo + QStringLiteral(" hat den Wert > 0 (")
                     + OSSFormatComma(double(amountCents) / 100.0, 2) + QStringLiteral(")"));
        }
        // Destination membership is checked on the credit note's date, origin membership on the
        // invoice's date.
        if ((doc.ShipTo == home && eu(doc.ShipFrom, bill2Date)) || (eu(doc.ShipTo, doc.Date) && eu(doc.ShipFrom, bill2Date))) {
            TOSSDocument correction = doc;
            // Dating the correction on its invoice lets AddDocumentGroup derive the corrected
            // quarter: a credit note for an invoice of the previous November is filed under Q4 of
            // that year.
            correction.Date = bill2Date;
            AddDocument(TOSSMode::OSS, TAOSSVoucher, correction);
            BillLists.NoteReported(doc);
        }
        return;
    }
    // Invoices and credit notes of this quarter's invoices.
    if ((doc.ShipTo == home && eu(doc.ShipFrom, doc.Date)) || (eu(doc.ShipTo, doc.Date) && eu(doc.ShipFrom, doc.Date))) {
        // Documents that meet neither condition, such as sales from outside the EU, reach no
        // table.
        AddDocument(TOSSMode::OSS, TAOSS, doc);
        BillLists.NoteReported(doc);
    }
}

void TOSS::FillSourceVatIds()
{
    TAOSS->DisableControls();
    // Records are addressed 1-based; each row is edited in place, and First resets the cursor
    // before controls return.
    const int count = TAOSS->RecordCount();
    for (int i = 0; i < count; ++i) {
        TAOSS->SetRecNo(i + 1);
        // Sales shipped from Germany name the German VAT id they are filed under as well.
        const QString source = TAOSS->Value(QStringLiteral("ISOSOURCE")).toString();
        // ISOSOURCE is set only with the source ISO option, so without that option no row gets a
        // VAT id.
        if (source.isEmpty())
            continue;
        // The company's own number there; another company's is no number to file under.
        const QString id = CompanyVatId(source, TAOSS->Value(QStringLiteral("FIRMA")).toInt());
        TAOSS->Edit();
        TAOSS->SetValue(QStringLiteral("VATID"), id);
        TAOSS->Post();
    }
    TAOSS->First();
    TAOSS->EnableControls();
}

// ---------------------------------------------------------------------------
// Groups and sums

qint64 ScaledFromCents(qint64 cents, double divisor)
{
    // cents × 10^(decimals − 2) ÷ divisor, half away from zero.
    return qint64(std::llround(double(cents) * 10000.0 / divisor));
}

TOSSFiledAmounts FiledAmounts(qint64 grossScaled, qint32 rateTenths)
{
    // Gross and tax are each rounded to cents from the fine gross, and net is their difference, so
    // net plus tax always equals the filed gross.
    TOSSFiledAmounts a;
    a.GrossCents = RoundHalfAwayFromZero(grossScaled, OSSAmountDecimals, 2);
    a.TaxCents = RoundHalfAwayFromZero(VatOfGrossHundredths(rateTenths, grossScaled), OSSAmountDecimals, 2);
    a.NetCents = a.GrossCents - a.TaxCents;
    return a;
}

qint64 Cents(const TMemRecord& record, const QString& field)
{
    // Both overloads round a stored fixed-point amount to cents: one reads a record, the other the
    // table's current row.
    return RoundHalfAwayFromZero(record.Value(field).toLongLong(), OSSAmountDecimals, 2);
}

qint64 Cents(TMemTable& table, const QString& field)
{
    return RoundHalfAwayFromZero(table.Value(field).toLongLong(), OSSAmountDecimals, 2);
}

void TOSS::AddDocument(TOSSMode mode, TMemTable* target, TOSSDocument doc, QTextStream* textFile)
{
    // The exchange rate of a foreign-currency sale across a border.
    if (doc.Currency != QLatin1String("EUR") && doc.ShipTo != doc.ShipFrom) {
        // Rates of 0 and 1 are replaced by the inverse of the month's currency factor, e.g. a
        // factor of 0.5 gives 2, and a factor of 0 leaves 0. doc is a copy, so the new rate serves
        // this call only.
        QString text;
        if (doc.Rate == 0 || doc.Rate == 1) {
            const bool overridden = doc.Rate == 1;
            const double factor = GetCurrencyFactor(doc.Currency, MonthIndex(doc.Date));
            doc.Rate = factor != 0 ? 1.0 / factor : 0.0;
            text = overridden ? QStringLiteral("Land:%1 Beleg:%2 in der Währung %3 übersteuert Kurs:%4")
                              : QStringLiteral("Land:%1 Beleg:%2 in der Währung %3 Kurs gesetzt auf:%4");
        } else {
            text = QStringLiteral("Land:%1 Beleg:%2 in der Währung %3 Kurs:%4");
        }
        Hint(text.arg(doc.ShipTo, OwnNumber(doc), doc.Currency, OSSFormatComma(doc.Rate, 6)), target == TANoOSS);
        // Without a rate the amounts would be summed as if they were euros.
        if (mode == TOSSMode::OSS && std::round(doc.Rate * 1000.0) == 0) {
            // E.g. a rate of 0.0004 rounds to 0 thousandths; in OSS mode the document is then left
            // out of the sums and listed as missing.
            m_missingRates.append({doc.DocNo, doc.Currency, doc.Date});
            return;
        }
    }

    // The positions summed per rate (and tax key).
    TBGKonten lines(Settings.Precision, true);
    for (const TOSSPosition& p : doc.Positions) {
        // Rates become tenths of a percent, e.g. 19.0 gives 190 and 7.7 gives 77. The rate text is
        // the line's account and the tax key its booking text, so lines sharing both are summed
        // together.
        const qint32 rate = qint32(std::llround(p.Steuer * 10.0));
        const QString taxKey = WithStKey ? p.Steuersatz : QString();
        lines.AddLine({.TaxRateId = 0, .Account = QString::number(rate), .ContraAccount = QStringLiteral("1"),
                       .Kost1 = QString(), .Kost2 = QString(), .BookText = taxKey, .Vat = rate},
                      p.Menge * p.PriceBrt);
    }
    // Every group with an amount.
    for (int n = 1; n <= lines.Count; ++n) {
        TBGLine line;
        lines.GetLine(n, line);
        // Groups whose amounts cancel out to zero add nothing.
        if (line.Amount == 0)
            continue;
        AddDocumentGroup(mode, target, doc, line.BookText, line.Amount, line.Vat, textFile);
    }
}

QString ClassifyVatRate(const QString& country, qint32 rateTenths, const QDate& date)
{
    const QString iso = country.toUpper();
    // A zero rate is always ERROR; the German 160 and 50 tenths are matched before the table
    // lookup.
    if (rateTenths == 0)
        return QStringLiteral("ERROR");
    if (iso == QLatin1String("DE") && rateTenths == 160)
        return QStringLiteral("STANDARD");
    if (iso == QLatin1String("DE") && rateTenths == 50)
        return QStringLiteral("REDUCED");
    // The country's rates in force on the sale's day.
    if (const REUVat* row = FindEUVatRate(iso, date)) {
        if (rateTenths == row->Standard)
            return QStringLiteral("STANDARD");
        if (rateTenths == row->Reduced1 || rateTenths == row->Reduced2 || rateTenths == row->Reduced3)
            return QStringLiteral("REDUCED");
        // A country in the table whose rates do not match gives ERROR; a country not in the table
        // gives its ISO code and padded rate, e.g. "NO_0250".
        return QStringLiteral("ERROR");
    }
    return iso + QLatin1Char('_') + Pad4(rateTenths);
}

QString TOSS::BuildGroupKey(const QString& shipTo, const QString& shipFrom, qint32 rateTenths, const QString& currency,
                            const QString& taxKey, qint32 companyId, int corrQuarter, int corrYear)
{
    // E.g. FR, EUR, 200 tenths and own id X give "FREUR0200_X". A correction for quarter 4 of 2023
    // appends "_20234", the tax-key option appends the key, and the source option prefixes the
    // origin, e.g. "DE_". Each distinct key is its own sum row.
    const QString ownVatId = GetOwnVatId(shipFrom, QString::number(companyId));
    QString key = shipTo + currency + Pad4(rateTenths) + QLatin1Char('_') + ownVatId;
    if (corrQuarter > 0)
        key += QLatin1Char('_') + QString::number(corrYear) + QString::number(corrQuarter);
    if (WithStKey)
        key += QLatin1Char('_') + taxKey;
    if (ISOSource)
        key = shipFrom + QLatin1Char('_') + key;
    return key;
}

void TOSS::AddDocumentGroup(TOSSMode mode, TMemTable* target, const TOSSDocument& doc, const QString& taxKey,
                            qint64 amountCents, qint32 rateTenths, QTextStream* textFile)
{
    TGroupEntry entry;
    entry.RateType = ClassifyVatRate(doc.ShipTo, rateTenths, doc.Date);
    entry.RateTenths = rateTenths;
    entry.AmountCents = amountCents;
    // Austrian mode only writes declaration entries: it touches no table, archive or bill list,
    // and it drops groups classed ERROR.
    if (mode == TOSSMode::Austrian) {
        if (textFile && entry.RateType != QLatin1String("ERROR"))
            WriteAustrianDeclaration(*textFile, doc, entry);
        return;
    }

    // The group's tax is computed from its gross amount in the document's currency.
    entry.TaxCents = VatOfGrossHundredths(rateTenths, amountCents);
    entry.Correction = target == TAOSSVoucher;
    // For corrections the quarter comes from doc.Date, which RouteDocument has set to the original
    // invoice's date.
    if (entry.Correction)
        QuarterOfDate(doc.Date, entry.CorrQuarter, entry.CorrYear);
    // Only OSS mode archives rows and records the company; the archived row keeps the document's
    // own currency and amounts, since entry.Currency is set only afterwards.
    if (mode == TOSSMode::OSS && Archive.HasTempDatabase())
        StoreTempRow(doc, entry);
    if (mode == TOSSMode::OSS)
        m_runCompanies.insert(doc.CompanyId);

    const bool local = target == TANoOSS;
    // Domestic rows keep their own currency at rate 1; OSS rows are keyed as EUR and converted
    // with the document's rate.
    entry.Currency = local ? doc.Currency : QStringLiteral("EUR");
    entry.Rate = local ? 1.0 : doc.Rate;
    entry.TaxKey = taxKey;
    entry.Key = BuildGroupKey(doc.ShipTo, doc.ShipFrom, rateTenths, entry.Currency, taxKey, doc.CompanyId,
                              entry.CorrQuarter, entry.CorrYear);

    // A zero rate for GB gives no hint, but it is still classed ERROR.
    if (rateTenths == 0 && doc.ShipTo != QLatin1String("GB"))
        Hint(QStringLiteral("Land:%1 Beleg:%2 keine UstID aber Steuer 0%").arg(doc.ShipTo, OwnNumber(doc)), local);
    AddBillRow(doc, entry);
    // The row's stored type, not the group's, decides the error note, so a group added to an
    // existing row takes that row's type.
    const QString rowType = AddToSumRow(*target, doc, entry);
    if (rowType == QLatin1String("ERROR"))
        NoteFaultyRate(doc, entry);
}

void TOSS::WriteAustrianDeclaration(QTextStream& out, const TOSSDocument& doc, const TGroupEntry& entry)
{
    // Lines end in CR LF, and amounts and rates use a decimal comma, e.g. 200 tenths as "20,0".
    out << "  <Erklaerung>\r\n";
    out << "    <goods>true</goods>\r\n";
    const QString ownId = doc.OwnVatId.trimmed();
    // The uidFixedEst element is left out when the document's own VAT id is blank.
    if (!ownId.isEmpty())
        out << "    <uidFixedEst>" << ownId << "</uidFixedEst>\r\n";
    out << "    <mscon>" << doc.ShipTo << "</mscon>\r\n";
    out << "    <taxable>" << OSSFormatComma(double(entry.AmountCents) / 100.0, 2) << "</taxable>\r\n";
    out << "    <vatrate>" << OSSFormatComma(entry.RateTenths / 10.0, 1) << "</vatrate>\r\n";
    out << "  </Erklaerung>\r\n";
}

void TOSS::StoreTempRow(const TOSSDocument& doc, const TGroupEntry& entry)
{
    QSqlQuery& q = Archive.TempInsert();
    q.bindValue(QStringLiteral(":DOCNO"), doc.DocNo);
    q.bindValue(QStringLiteral(":ISOSOURCE"), doc.ShipFrom);
    q.bindValue(QStringLiteral(":ISOTARGET"), doc.ShipTo);
    q.bindValue(QStringLiteral(":CUR"), doc.Currency);
    q.bindValue(QStringLiteral(":WAWIKEY"), doc.ErpKey);
    // VALUE is the net part, amount less tax, in currency units; a refused insert goes to the bill
    // lists with the query's error text.
    q.bindValue(QStringLiteral(":VALUE"), double(entry.AmountCents - entry.TaxCents) / 100.0);
    q.bindValue(QStringLiteral(":TAXVALUE"), double(entry.TaxCents) / 100.0);
    q.bindValue(QStringLiteral(":TAX"), entry.RateTenths / 10.0);
    q.bindValue(QStringLiteral(":TAXTYPE"), entry.RateType);
    q.bindValue(QStringLiteral(":DOCDATE"), doc.Date.toString(QStringLiteral("yyyy-MM-dd")));
    q.bindValue(QStringLiteral(":EXCHRATE"), RoundHalfAwayFromZero(doc.Rate, 6));
    q.bindValue(QStringLiteral(":CORRECTION"), entry.Correction ? 1 : 0);
    if (!q.exec())
        BillLists.RowRefused(doc, QStringLiteral(" konnte nicht gespeichert werden: "), q.lastError().text());
}

void TOSS::AddBillRow(const TOSSDocument& doc, const TGroupEntry& entry)
{
    // Sales inside one country go into the local list, credit notes of earlier quarters into theirs.
    TOSSBillList list = TOSSBillList::Local;
    QString billNo = doc.DocNo;
    // Domestic rows go to the local list, and corrections go to theirs under the second number
    // when there is one; ordinary OSS rows get no bill row here.
    if (doc.ShipFrom == doc.ShipTo) {
        list = TOSSBillList::Local;
    } else if (entry.Correction) {
        list = TOSSBillList::Corrections;
        if (!doc.SecondNo.isEmpty())
            billNo = doc.SecondNo;
    } else {
        return;
    }
    BillLists.AddBillRow(list, billNo, doc, entry.Key, entry.RateTenths, entry.AmountCents);
}

QString TOSS::AddToSumRow(TMemTable& target, const TOSSDocument& doc, const TGroupEntry& entry)
{
    // The amounts in euros (a rate of 0 or 1 leaves them as they are).
    const double rounded = std::round(entry.Rate * 1000.0) / 1000.0;
    // The rate rounded to thousandths decides: e.g. 0.9996 rounds to 1.000 and leaves the amounts
    // as they are, while a rate of 1.1 turns 1100 cents into 10000000 units.
    const double divisor = (rounded == 0 || rounded == 1) ? 1.0 : entry.Rate;
    const qint64 gross = ScaledFromCents(entry.AmountCents, divisor);
    // Rows are found by group key: a match only adds to GROSS, while a new row takes its
    // descriptive fields, and Q and YEAR for corrections, from this document.
    if (target.Locate(QStringLiteral("ISOTAX"), {entry.Key})) {
        target.Edit();
        target.FieldByName(QStringLiteral("GROSS")).SetAsAmount(target.Value(QStringLiteral("GROSS")).toLongLong() + gross);
    } else {
        target.Append();
        target.SetValue(QStringLiteral("FIRMA"), doc.CompanyId);
        target.SetValue(QStringLiteral("ISOTAX"), entry.Key);
        target.SetValue(QStringLiteral("ISO"), doc.ShipTo);
        target.SetValue(QStringLiteral("VATTYP"), entry.RateType);
        target.SetValue(QStringLiteral("TAX"), entry.RateTenths / 10.0);
        if (WithStKey)
            target.SetValue(QStringLiteral("STKEY"), entry.TaxKey);
        if (ISOSource) {
            target.SetValue(QStringLiteral("ISOSOURCE"), doc.ShipFrom);
            target.SetValue(QStringLiteral("ISOOUT"), doc.ShipFrom + QStringLiteral("->") + doc.ShipTo);
        }
        target.FieldByName(QStringLiteral("GROSS")).SetAsAmount(gross);
        target.SetValue(QStringLiteral("CUR"), entry.Currency);
        if (entry.CorrQuarter != 0) {
            target.SetValue(QStringLiteral("Q"), entry.CorrQuarter);
            target.SetValue(QStringLiteral("YEAR"), entry.CorrYear);
        }
    }
    // The tax of the row's gross sum, computed once from the sum. The row's net
    // and tax are the ones it declares, by the one rule of FiledAmounts: the
    // grids, the report and the return show the same cents (the documents' own
    // taxes, each rounded, could add up to a cent more or less).
    const qint32 rowRate = qint32(std::llround(target.Value(QStringLiteral("TAX")).toDouble() * 10.0));
    // The rate comes back from the row's TAX field, e.g. 20.0 gives 200 tenths. VALUETAXC keeps
    // the unrounded tax at full scale, while NET and VALUETAX hold the filed cents scaled back up.
    const qint64 rowGross = target.Value(QStringLiteral("GROSS")).toLongLong();
    target.FieldByName(QStringLiteral("VALUETAXC")).SetAsAmount(VatOfGrossHundredths(rowRate, rowGross));
    const TOSSFiledAmounts filed = FiledAmounts(rowGross, rowRate);
    const qint64 centUnit = 10000; // one cent in the tables' fixed point
    target.FieldByName(QStringLiteral("NET")).SetAsAmount(filed.NetCents * centUnit);
    target.FieldByName(QStringLiteral("VALUETAX")).SetAsAmount(filed.TaxCents * centUnit);
    // The type is read before Post so that it describes the row just written.
    const QString rowType = target.Value(QStringLiteral("VATTYP")).toString();
    target.Post();
    return rowType;
}

void TOSS::NoteFaultyRate(const TOSSDocument& doc, const TGroupEntry& entry)
{
    // Each document is listed once per group key, however many positions it contributes.
    QStringList& docs = m_errorDocuments[entry.Key];
    const QString number = OwnNumber(doc);
    if (!docs.contains(number))
        docs << number;
    if (ShowErrors)
        Hint(QStringLiteral("Beleg:%1 Land:%2 fehlerhafte Steuer: %3")
                 .arg(number, doc.ShipTo, OSSFormatComma(entry.RateTenths / 10.0, 1)),
             false);
}

bool TOSS::CheckMissingRates(const QString& caption)
{
    // Returns true when no rate is missing. Otherwise it lists each document as number, currency
    // and date, logs and shows the list, and returns false.
    if (m_missingRates.isEmpty())
        return true;
    QStringList lines;
    for (const TOSSMissingRate& m : m_missingRates)
        lines << m.DocNo + QStringLiteral(" (") + m.Currency + QStringLiteral(", ")
                     + m.Date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(')');
    const QString text = QStringLiteral("Für diese Belege in fremder Währung gibt es keinen Kurs:\n") + lines.join('\n')
                         + QStringLiteral("\n\nBitte hinterlegen Sie die Kurse und verarbeiten Sie die Belege erneut. "
                                          "Es wird keine OSS-Datei erzeugt.");
    WriteLog(QStringLiteral("OSS: kein Kurs für ") + lines.join(QStringLiteral(", ")));
    Messages.Show(caption, text, TMsgDlgType::Warning);
    return false;
}
