#include "export/DATEVCommonCSVExport.h"

#include "erp/store/OrderHeadData.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoreReading.h"
#include "erp/store/StoredDocumentReader.h"
#include "settings/CountryLookups.h"
#include "settings/ExportBatch.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "taxrules/BGKonten.h"

#include <QFileInfo>
#include <QSqlError>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

bool StartsWithAny(const QString& text, std::initializer_list<const char*> prefixes)
{
    for (const char* p : prefixes)
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

QString OneCharTranslated(const QString& code)
{
    return code.size() == 1 ? VehicleCodeToISOIfShort(code, false) : code;
}

}  // namespace

TDATEVCommonCSVExport::TDATEVCommonCSVExport(const TExportBatch& batch, const TDATEVWriterSettings& settings,
                                             const QStringList* pdfFiles)
    : TDATEVExport(batch, pdfFiles)
    , Settings(settings)
{
    FormatKind = Settings.Extf.Version;
    if (FormatKind == 2 && LastMonthIndex <= MonthIndex(QDate(2021, 6, 30)))
        FormatKind = 1;
}

TDATEVCommonCSVExport::~TDATEVCommonCSVExport() = default;

bool TDATEVCommonCSVExport::AcceptDocument(const QString&, const QString&, const QDate&, bool, QString&)
{
    return true;
}

void TDATEVCommonCSVExport::StoreDocumentErrors(TOrderTables& store)
{
    // Documents refused or written with a fault carry the error in the document list.
    // A mark the store refuses is an error of the run: the list would not show it.
    const auto notMarked = [this](const QString& oid, const QString& reason) {
        Issues.Add(TIssueLevel::Error, oid,
                   QStringLiteral("Der Fehler konnte nicht in der Belegliste vermerkt werden (%1)").arg(reason));
    };
    for (const QString& oid : std::as_const(m_documentErrorOrder)) {
        try {
            if (!store.MarkIssueLevel(oid, TIssueLevel::Error, m_documentErrors.value(oid).join(QLatin1Char('\r'))))
                notMarked(oid, QStringLiteral("Beleg nicht gefunden"));
        } catch (const EOrderTablesError& e) {
            WriteLog(QStringLiteral("DATEV-Export: ") + e.Message());
            notMarked(oid, e.Reason());
        }
    }
    m_documentErrors.clear();
    m_documentErrorOrder.clear();
}

QString TDATEVCommonCSVExport::BookingFault(const TBookingValues&)
{
    return QString();
}

void TDATEVCommonCSVExport::MarkDocumentError(const QString& key, const QString& text)
{
    auto it = m_documentErrors.find(key);
    if (it == m_documentErrors.end()) {
        m_documentErrorOrder << key;
        it = m_documentErrors.insert(key, QStringList());
    }
    if (!it->contains(text))
        *it << text;
}

QString TDATEVCommonCSVExport::CountryOrVATID(const QString& vatId, const QString& country, bool erpEdition)
{
    if (!erpEdition)
        return QString();
    return !vatId.isEmpty() ? vatId : OneCharTranslated(country);
}

void TDATEVCommonCSVExport::EUFieldsForLedger(TEUClass euClass, bool thirdCountry, int rate, const QString& ledger,
                                              const QString& vatId, const QString& country,
                                              const QString& taxTarget, const TDATEVWriterSettings& settings,
                                              QString& euText, QString& thirdCountryText)
{
    thirdCountryText.clear();
    euText.clear();
    const bool erp = settings.Edition.ERPEdition;
    if (thirdCountry) {
        if (settings.ThirdCountryISOCost1)
            thirdCountryText = country;
        return;
    }
    if (IsEU(euClass)) {
        if (rate == 0 && !vatId.isEmpty())
            euText = CountryOrVATID(vatId, country, erp);
        else if (taxTarget == QLatin1String("EU"))
            euText = country;
        else
            euText = OneCharTranslated(taxTarget);
        return;
    }
    if (StartsWithAny(ledger, {"8315", "4315"})) {
        euText = CountryOrVATID(vatId, country, erp);
    } else if (StartsWithAny(ledger, {"832", "432"})) {
        euText = !vatId.isEmpty() ? vatId : OneCharTranslated(taxTarget);
    } else if (StartsWithAny(ledger, {"840", "440", "830", "430"})) {
        euText.clear();
    } else if (StartsWithAny(ledger, {"812", "412", "831", "431"})) {
        euText = CountryOrVATID(vatId, country, erp);
    } else if (!vatId.isEmpty() && !taxTarget.isEmpty() && QStringLiteral("EU").contains(taxTarget)) {
        euText = vatId;
        euText.remove(QLatin1Char(' '));
    } else {
        euText = OneCharTranslated(country);
    }
}

// ---- the documents of the period ------------------------------------------------------

// The documents of the batch's period with their positions, read in one pass:
// month by month, within a month in the order of the document list. A
// statement per month would walk the document table once for every month.
class TDATEVCommonCSVExport::TPeriodDocuments
{
public:
    TPeriodDocuments(const TOrderTables& store, int firstMonth, int lastMonth)
        : m_reader(store.Database(), Selection(), store.SortFields())
    {
        if (!m_reader.HasMonths())
            return;
        m_usable = true;
        // The documents are read while the lines before them are written.
        m_reader.SetReadAhead(true);
        m_read = m_reader.StartPeriod(firstMonth, lastMonth);
        Next();
    }

    // The store has the columns the walk needs (the key and the billing month).
    bool Usable() const { return m_usable; }
    // The walk started; Error() says why not.
    bool Read() const { return m_read; }
    // Why the documents could not be read (to their end); empty while they could.
    QString Error() const { return m_reader.Error(); }

    // Moves on to the first document of the month or a later one: past the rest of
    // an earlier month (a month left early, or not written at all).
    void SeekMonth(int monthIndex)
    {
        while (m_valid && m_document.Head.MonthIndex < monthIndex)
            Next();
    }
    bool InMonth(int monthIndex) const { return m_valid && m_document.Head.MonthIndex == monthIndex; }
    // The current document with its positions.
    const TStoredDocument& Document() const { return m_document; }
    void Next() { m_valid = m_read && m_reader.Next(m_document); }
    // Lets go of the store, so that the run can mark its documents.
    void Close()
    {
        m_reader.Close();
        m_valid = false;
    }

private:
    static TStoredSelection Selection()
    {
        using H = THeadField;
        using P = TPositionField;
        return {{H::DebtorAccount, H::OrderNo, H::Date, H::Type, H::ShipDate, H::VatId, H::Country,
                 H::BookingTaxTarget, H::SalesOrderNo, H::OID, H::VatSource, H::InvoiceNo, H::InternetOrderNo,
                 H::VoucherId, H::CustomerNo, H::Company, H::PaymentName, H::Platform, H::CurrencyRate, H::Currency,
                 H::IssueLevel, H::SourceVatId, H::VatTarget, H::DocumentFileName, H::AccountingDocId,
                 H::DocumentField1, H::DocumentField2, H::DueDate, H::Deposit, H::MonthIndex},
                {},
                {P::TaxKey, P::VatRate, P::Ledger, P::SecondIssue, P::Quantity, P::GrossPrice, P::ArticleNo,
                 P::ContraAccount, P::DocumentField1, P::CostCentre1, P::CostCentre2, P::IsEU, P::IsIntraEUDelivery,
                 P::PurchasePrice, P::Name}};
    }

    TStoredDocumentReader m_reader;
    TStoredDocument m_document;
    bool m_usable = false;
    bool m_read = false;
    bool m_valid = false;
};

// What every document of the run needs from the settings.
struct TDATEVCommonCSVExport::RRunSettings {
    const TDATEVWriterSettings& Writer;
    bool PurchaseText = false;      // the booking text is the purchase price and article
    bool Inventory = false;         // inventory booking: the contra account of the position
    QString AccrualExpense;
    QString AccrualLedger;
    int BookingsPerFile = 0;
};

TDATEVCommonCSVExport::RRunSettings TDATEVCommonCSVExport::RunSettings() const
{
    RRunSettings s{Settings};
    s.PurchaseText = Settings.BelegTextPurchasePrice;
    s.Inventory = Settings.Edition.InventoryBooking;
    s.AccrualExpense = QString::number(Settings.AccrualsExpense);
    s.AccrualLedger = QString::number(Settings.AccrualsLedger);
    s.BookingsPerFile = Settings.Test ? BookingsPerTestFile : BookingsPerFile;
    return s;
}

// The values of a document's head that every one of its booking lines carries.
struct TDATEVCommonCSVExport::RDocumentHead {
    QString Oid;
    QString Number;                 // the document's number as the user knows it (its key without one)
    QString Account;
    QDate DocumentDate;
    QString Type;
    bool CreditNote = false;
    QDate ShipDate;
    QString VATID;
    QString Country;
    QString TaxTarget;              // without its "-EU"
    bool ThirdCountry = false;
    QString ShipFrom;
    QString OrderNo;
    QString DocumentText;
    QString Currency;
    double Rate = 0;                // the ERP's rate, with RatesFromERP
    bool BaseFromERP = false;       // the base amount in euros comes from the ERP's rate
    bool Deposit = false;
    QDate DueDate;
    QString DocField1;
    QString DocField2;
    QString ShipFromVATID;
    QString DestinationCountry;
    QString DocumentId;
};

QStringList TDATEVCommonCSVExport::ExportMonths(TOrderTables& store, qint64& highestInvoice,
                                                qint64& highestCreditNote, const TDATEVExportOptions& options)
{
    BeginExport();
    m_readFailed = false;
    m_nothingToBook.clear();
    LeftOutDocuments.clear();
    WrittenPastKeyStop.clear();
    LastKeysError.clear();
    TDATEVExportOptions opts = options;
    if (opts.DocumentCount < 0)
        opts.DocumentCount = store.RowCount(QLatin1String(StoredTable(THeadField::OID)));
    if (FirstMonthIndex == 0)
        return QStringList();

    if (opts.Progress)
        opts.Progress->SetMax((LastMonthIndex - FirstMonthIndex + 1) * qMax(opts.DocumentCount, 0));
    EnsureMonthIndex(store.Database());
    TPeriodDocuments documents(store, FirstMonthIndex, LastMonthIndex);
    const RRunSettings settings = RunSettings();
    BeforeMonths();
    for (int index = FirstMonthIndex; index <= LastMonthIndex; ++index) {
        QString error, fileName;
        if (!BuildFileName(0, MonthIndexYear(index), MonthIndexMonth(index), 1, error, fileName)) {
            AddError(error);
            continue;
        }
        if (opts.Progress) {
            opts.Progress->SetCaption(QStringLiteral("Datei erstellen"));
            opts.Progress->SetText(QStringLiteral("Monat ") + PeriodText(index, false) + QStringLiteral(" -> ")
                                   + QFileInfo(fileName).fileName());
        }
        WriteMonth(documents, settings, fileName, index, highestInvoice, highestCreditNote, opts);
    }

    // Documents that could not be read (to their end) are not in the files: the
    // run fails rather than deliver the months without them.
    if (!documents.Error().isEmpty()) {
        m_readFailed = true;
        AddError(documents.Error());
    }
    documents.Close();

    if (opts.SelectByLastKey)
        SettleLastKeys(store, highestInvoice, highestCreditNote);

    // Documents refused for a fault: the log names every one of them, a line for each fault.
    for (const QString& fault : std::as_const(m_refusedOrder))
        WriteLog(QStringLiteral("DATEV-Export: ") + fault + QStringLiteral(" (nicht exportiert): ")
                 + m_refused[fault].join(QStringLiteral(", ")));

    StoreDocumentErrors(store);

    QStringList names;
    for (const TFibuFile& f : Files.Files())
        names << f.FileName;
    return names;
}

TDATEVCommonCSVExport::RDocumentHead TDATEVCommonCSVExport::ReadDocumentHead(const TStoredHead& stored,
                                                                             const RRunSettings& settings,
                                                                             const TDATEVExportOptions& options)
{
    RDocumentHead h;
    h.Oid = stored.OID;
    const QString number = stored.OrderNo.trimmed();
    h.Number = number.isEmpty() ? h.Oid : number;
    h.Rate = options.RatesFromERP ? stored.CurrencyRate : 0.0;
    h.Currency = stored.Currency;
    h.Account = stored.IsNull(THeadField::DebtorAccount) ? QString() : QString::number(stored.DebtorAccount);
    h.DocumentDate = stored.Date;
    h.Type = stored.Type;
    h.CreditNote = IsCreditNote(h.Type);
    h.ShipDate = stored.ShipDate;
    h.VATID = stored.VatId;
    h.Country = stored.Country;
    h.TaxTarget = stored.BookingTaxTarget;
    h.ThirdCountry = h.TaxTarget == QLatin1String("Drittl.");
    const int eu = h.TaxTarget.indexOf(QLatin1String("-EU"));
    if (eu >= 0)
        h.TaxTarget.remove(eu, 3);
    h.ShipFrom = stored.VatSource;

    QString invoiceNo, externalNo;
    GetDocumentNumbers(stored.SalesOrderNo, stored.InvoiceNo, stored.OrderNo, stored.InternetOrderNo, 0, h.OrderNo,
                       invoiceNo, externalNo);
    h.DocumentText = BuildBookingText(h.Type, h.OrderNo, invoiceNo, stored.VoucherId, stored.CustomerNo,
                                      stored.Company, stored.PaymentName, externalNo, h.ShipFrom, stored.Platform, 0,
                                      options.SuppressCompany, settings.Writer);
    h.BaseFromERP =
        options.RatesFromERP && h.Currency != QLatin1String("EUR") && h.Rate != 0.0 && h.Rate != 1.0;
    h.Deposit = stored.Deposit;
    h.DueDate = stored.DueDate;
    h.DocField1 = stored.DocumentField1;
    h.DocField2 = stored.DocumentField2;
    h.ShipFromVATID = stored.SourceVatId;
    h.DestinationCountry = stored.VatTarget;
    h.DocumentId = settings.Writer.Edition.BMD             ? stored.DocumentFileName
                   : settings.Writer.Edition.DocumentLinks ? stored.AccountingDocId
                                                           : QString();
    return h;
}

void TDATEVCommonCSVExport::ReadPositions(const TStoredDocument& document, const RDocumentHead& head,
                                          const RRunSettings& settings, TBGKonten& lines)
{
    // A down-payment document with its deposit rows books on them alone: the
    // debtor against the deposit account. Its positions are what the deposit
    // rows repeat, so booking them as revenue as well would book it twice.
    const auto isDepositRow = [&head](const TStoredPosition& p) { return head.Deposit && p.IsDepositBooking(); };
    const bool hasDepositRows = std::any_of(document.Positions.cbegin(), document.Positions.cend(), isDepositRow);
    for (const TStoredPosition& stored : document.Positions) {
        const QString& artNo = stored.ArticleNo;
        const bool deposit = isDepositRow(stored);
        if (hasDepositRows && !deposit)
            continue;
        const bool inventoryLine =
            settings.Inventory && (artNo == QLatin1String("inventory") || artNo == QLatin1String("accruals"));
        const QString text = settings.PurchaseText ? QString::asprintf("%.2f ", stored.PurchasePrice) + artNo
                                                         + QLatin1Char(' ') + stored.Name
                                                   : QString();
        lines.AddLine({.LineText = text,
                       .TaxRateId = stored.IsNull(TPositionField::TaxKey) ? -1 : int(stored.TaxKey),
                       .Account = stored.Ledger,
                       .ContraAccount = inventoryLine || deposit ? stored.ContraAccount : QString(),
                       .Kost1 = stored.CostCentre1,
                       .Kost2 = stored.CostCentre2,
                       .DocField = inventoryLine ? stored.DocumentField1 : QString(),
                       .Vat = RateTenths(stored.VatRate),
                       .Issue2 = stored.SecondIssue,
                       .EUClass = EUClassFromFlags(stored.IsEU, stored.IsIntraEUDelivery)},
                      stored.GrossPrice * stored.Quantity);
    }
}

void TDATEVCommonCSVExport::BuildBookingLines(const RDocumentHead& head, const TBGKonten& lines,
                                              const RRunSettings& settings, const TDATEVExportOptions& options,
                                              std::vector<TBookingValues>& bookings)
{
    bookings.clear();
    const int count = lines.Count;
    TBGLine line;
    for (int n = 1; n <= count; ++n) {
        lines.GetLine(n, line);
        if (line.Amount == 0)
            continue;
        TBookingValues& v = bookings.emplace_back();
        v.Account = head.Account;
        v.Ledger = line.Account;
        v.Kost1 = line.Kost1;
        v.Kost2 = line.Kost2;
        v.TaxKey = QString::number(line.TaxRateId);
        v.TaxKey2 = line.Issue2;
        v.CreditNote = head.CreditNote;
        v.TaxTarget = head.TaxTarget;
        v.OrderNo = head.OrderNo;
        v.AmountCents = line.Amount;
        v.Rate = line.Vat;
        v.Currency = head.Currency;
        v.DocumentDate = head.DocumentDate;
        v.PerformanceDate = head.ShipDate;
        v.DueDate = head.DueDate;
        v.BookingText = settings.PurchaseText ? line.LineText
                                              : (line.BookText + QLatin1Char(' ') + head.DocumentText).trimmed();
        if (head.BaseFromERP) {
            v.ExchangeRate = head.Rate;
            v.BaseCurrency = QStringLiteral("EUR");
            v.BaseAmount = double(line.Amount) / 100.0 / head.Rate;
        }
        if (!line.ContraAccount.isEmpty())
            v.Account = line.ContraAccount;

        // The accrual lines of an inventory booking carry no EU columns.
        const bool accrual = count > 1 && settings.Inventory
                             && (line.Account == settings.AccrualExpense || line.Account == settings.AccrualLedger);
        if (count == 1 && settings.Writer.Edition.BMD) {
            v.EUText = head.VATID;
        } else if (!accrual) {
            QString third;
            EUFieldsForLedger(line.EUClass, head.ThirdCountry, line.Vat, line.Account, head.VATID, head.Country,
                              head.TaxTarget, settings.Writer, v.EUText, third);
            if (!third.isEmpty())
                v.Kost1 = third;
            if (!v.EUText.isEmpty())
                v.EUOriginCountry = head.ShipFrom;
        }
        v.DocField1 = !line.DocField.isEmpty() ? line.DocField : head.DocField1;
        v.DocField2 = head.DocField2;
        v.ShipFromVATID = head.ShipFromVATID;
        v.DestinationCountry = head.DestinationCountry;
        v.DocumentId = head.DocumentId;
        v.DocumentKind = 0;
        v.BookPositive = options.BookPositive;
        v.DocumentKey = head.Oid;
    }
}

void TDATEVCommonCSVExport::RefuseDocument(const RDocumentHead& head, const QString& fault)
{
    // Out of the files whole, marked in the document list, and named by its number.
    SkippedDocuments << head.Oid;
    MarkDocumentError(head.Oid, QStringLiteral("DATEV-Export: ") + fault + QStringLiteral(", nicht exportiert"));
    if (!m_refused.contains(fault))
        m_refusedOrder << fault;
    m_refused[fault] << head.Number;
    Issues.Add(TIssueLevel::Error, head.Number, fault + QStringLiteral(" (nicht exportiert)"));
}

int TDATEVCommonCSVExport::WriteDocument(const RDocumentHead& head, std::vector<TBookingValues>& bookings)
{
    // A document goes to the file whole or not at all.
    for (const TBookingValues& booking : bookings) {
        const QString fault = BookingFault(booking);
        if (!fault.isEmpty()) {
            RefuseDocument(head, fault);
            return 0;
        }
    }
    for (TBookingValues& booking : bookings)
        WriteBooking(booking);
    if (!bookings.empty())
        WrittenDocuments.insert(head.Oid);
    else
        m_nothingToBook.insert(head.Oid);
    return int(bookings.size());
}

void TDATEVCommonCSVExport::SettleLastKeys(TOrderTables& store, qint64& highestInvoice, qint64& highestCreditNote)
{
    // Every document of the store, not only those the months reached: a document
    // the run never came to is missing from the files as much as a refused one.
    struct RKeyed {
        qint64 Key = 0;
        bool CreditNote = false;
        bool Passed = false;   // in the files, or nothing to book
        bool Written = false;
        QString Number;
    };
    QList<RKeyed> documents;
    TStoredDocumentReader reader(store.Database(), {{THeadField::OID, THeadField::OrderNo, THeadField::Type}, {}, {}},
                                 store.SortFields());
    TStoredDocument doc;
    if (reader.HasDocuments() && reader.Start())
        while (reader.Next(doc)) {
            RKeyed d;
            d.Key = DocumentKeyNumber(doc.Head.OID, doc.Head.Type, d.CreditNote);
            d.Written = WrittenDocuments.contains(doc.Head.OID);
            d.Passed = d.Written || m_nothingToBook.contains(doc.Head.OID);
            d.Number = doc.Head.OrderNo.trimmed();
            if (d.Number.isEmpty())
                d.Number = doc.Head.OID;
            documents.append(d);
        }
    reader.Close();
    if (!reader.Error().isEmpty()) {
        // Nobody can say which documents the files lack: the keys stay where they are.
        LastKeysError = reader.Error();
        WriteLog(QStringLiteral("DATEV-Export: die letzten IDs konnten nicht bestimmt werden: ") + LastKeysError);
        return;
    }
    // The lowest key of a document left out, by kind (invoices and cancellations, credit notes).
    qint64 stop[2] = {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max()};
    for (const RKeyed& d : std::as_const(documents))
        if (!d.Passed) {
            LeftOutDocuments << d.Number;
            stop[d.CreditNote] = std::min(stop[d.CreditNote], d.Key);
        }
    qint64* highest[2] = {&highestInvoice, &highestCreditNote};
    for (const RKeyed& d : std::as_const(documents)) {
        if (!d.Passed)
            continue;
        if (d.Key < stop[d.CreditNote])
            *highest[d.CreditNote] = std::max(*highest[d.CreditNote], d.Key);
        else if (d.Written)
            WrittenPastKeyStop << d.Number;
    }
    if (!LeftOutDocuments.isEmpty())
        WriteLog(QStringLiteral("DATEV-Export nach letzter ID: nicht exportiert: ") + LeftOutDocuments.join(QStringLiteral(", "))
                 + QStringLiteral("; die letzten IDs enden davor; erneut zu exportieren: ")
                 + WrittenPastKeyStop.join(QStringLiteral(", ")));
}

bool TDATEVCommonCSVExport::WriteMonth(TPeriodDocuments& documents, const RRunSettings& settings,
                                       const QString& firstFileName, int monthIndex, qint64& highestInvoice,
                                       qint64& highestCreditNote, const TDATEVExportOptions& options)
{
    QString fileName = firstFileName;
    StartFile(fileName, monthIndex, 0);
    int fileNumber = 1;
    int bookingsInFile = 0;
    const int fileKind = FibuFileKind::SalesBookings;
    QStringList writtenNames;
    // The month's last file is saved on every way out.
    const auto endMonth = [&](const QString& lastName, bool written) {
        FinishFile(0, lastName, writtenNames, fileKind, true);
        AfterMonth();
        return written;
    };

    if (FormatKind == 2 && TAppEnv::Today() < QDate(2021, 8, 1))
        Issues.Add(TIssueLevel::Information, QString(),
                   QStringLiteral("Bitte beachten Sie,\rdass EXTF Format 7.00 für OSS\rnur von Ihrem Steuerberater "
                                  "eingespielt werden kann,\rwenn er die DATEV ReWe Version 10.1 installiert hat."));
    if (options.Progress)
        options.Progress->SetMax(options.DocumentCount);
    // A store that cannot be read is reported once, by the run.
    if (!documents.Usable())
        return endMonth(fileName, true);
    if (!documents.Read())
        return endMonth(fileName, false);

    TBGKonten lines(qBound(0, options.Decimals, 18), options.Cumulate);
    std::vector<TBookingValues> bookings;
    int documentNumber = 0;
    for (documents.SeekMonth(monthIndex); documents.InMonth(monthIndex); documents.Next()) {
        const TStoredDocument& document = documents.Document();
        lines.Clear();
        if (options.Progress)
            options.Progress->SetPosition(++documentNumber);
        if (options.SkipFurtherLevel && document.Head.IssueLevel == TIssueLevel::Further)
            continue;
        const RDocumentHead head = ReadDocumentHead(document.Head, settings, options);
        QString documentFault;
        if (!AcceptDocument(head.Oid, head.Currency, head.DocumentDate, head.BaseFromERP, documentFault)) {
            if (documentFault.isEmpty())
                SkippedDocuments << head.Oid;
            else
                RefuseDocument(head, documentFault);
            continue;
        }
        ReadPositions(document, head, settings, lines);
        BuildBookingLines(head, lines, settings, options, bookings);
        bookingsInFile += WriteDocument(head, bookings);

        // A file full: the next one of the month, after the document that passed the limit.
        if (bookingsInFile > settings.BookingsPerFile) {
            bookingsInFile = 0;
            ++fileNumber;
            if (!FinishFile(0, fileName, writtenNames, fileKind, false)) {
                AfterMonth();
                return false;
            }
            QString error;
            if (!BuildFileName(0, MonthIndexYear(monthIndex), MonthIndexMonth(monthIndex), fileNumber, error,
                               fileName)) {
                // Nothing of the rest of the month is written under an empty name.
                AddError(error);
                return endMonth(QString(), false);
            }
            StartFile(fileName, monthIndex, 0);
        }
    }
    return endMonth(fileName, true);
}
