#include "export/DATEVCommonCSVExport.h"

#include "erp/OrderHeadData.h"
#include "erp/OrderTables.h"
#include "erp/StoreReading.h"
#include "settings/FibuPaymentData.h"
#include "settings/AbrechZeitraum.h"
#include "settings/base/AppEnv.h"
#include "settings/DATEVEXTF.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloInventoryBooking.h"
#include "settings/GlobalLocal.h"
#include "settings/base/Log.h"
#include "settings/base/Progress.h"
#include "taxrules/BGKonten.h"

#include <QFileInfo>
#include <QSqlError>

#include <cmath>
#include <vector>

namespace {

// The columns of TORDER the loop reads, in this order.
const QStringList kOrderColumns = {
    QStringLiteral("DatevKonto"), QStringLiteral("OrderNo"),   QStringLiteral("Datum"),
    QStringLiteral("Type"),       QStringLiteral("ShipDate"),  QStringLiteral("UStID"),
    QStringLiteral("Land"),       QStringLiteral("IUstLief"),  QStringLiteral("AuftragNo"),
    QStringLiteral("OID"),        QStringLiteral("UStSource"), QStringLiteral("RechNo"),
    QStringLiteral("cInetOrder"), QStringLiteral("VoucherID"), QStringLiteral("KDNr"),
    QStringLiteral("Firma"),      QStringLiteral("Payment"),   QStringLiteral("Platform"),
    QStringLiteral("Kurs"),       QStringLiteral("Waehrung"),  QStringLiteral("FehlerTyp"),
    QStringLiteral("SVATIDSource"), QStringLiteral("UStTarget"), QStringLiteral("DocFileN"),
    QStringLiteral("FibuDocID"),  QStringLiteral("Belegf1"),   QStringLiteral("Belegf2"),
    QStringLiteral("DueDate"),    QStringLiteral("deposit"),
};
// Column 0 is the row key; the billing month follows the listed columns.
enum OrderColumn {
    oDatevKonto = 1, oOrderNo, oDatum, oType, oShipDate, oUStID, oLand, oIUstLief, oAuftragNo, oOID, oUStSource,
    oRechNo, oInetOrder, oVoucherID, oKdNr, oFirma, oPayment, oPlatform, oKurs, oWaehrung, oFehlerTyp,
    oSVATIDSource, oUStTarget, oDocFileN, oFibuDocID, oBelegf1, oBelegf2, oDueDate, oDeposit, oMonth
};

const QStringList kProductColumns = {
    QStringLiteral("Steuersatz"), QStringLiteral("Steuer"), QStringLiteral("Sachkonto"), QStringLiteral("Issue2"),
    QStringLiteral("Menge"),      QStringLiteral("PriceBrt"), QStringLiteral("ArtNo"),   QStringLiteral("Gkonto"),
    QStringLiteral("BelegF1"),    QStringLiteral("Kost1"),  QStringLiteral("Kost2"),     QStringLiteral("isEU"),
    QStringLiteral("isIGL"),      QStringLiteral("Purchase"), QStringLiteral("Name"),
};
enum ProductColumn {
    pSteuersatz = 1, pSteuer, pSachkonto, pIssue2, pMenge, pPriceBrt, pArtNo, pGkonto, pBelegF1, pKost1, pKost2,
    pIsEU, pIsIGL, pPurchase, pName
};

// An integer column as text ("" for NULL), without a decimal part.
QString IntegerText(const QVariant& value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? QString::number(n) : value.toString();
}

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

// The document-list order of TORDER: the store's sort columns, then the row key.
QString OrderBy(const TOrderTables& store, const QSet<QString>& columns)
{
    QString orderBy;
    for (const QString& field : store.SortFields().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (columns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    return orderBy + QStringLiteral("o.rowid");
}

}  // namespace

TDATEVCommonCSVExport::TDATEVCommonCSVExport(const TFibuPaymentData& batch, const QStringList* pdfFiles)
    : TDATEVExport(batch, pdfFiles)
{
    FormatKind = GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->EXTF ? GlobalLocal->DATEV->EXTF->Version : 0;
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
    for (const QString& oid : std::as_const(m_documentErrorOrder)) {
        QSqlQuery q(store.Database());
        q.prepare(QStringLiteral("UPDATE \"TORDER\" SET \"FEHLERTYP\" = 2, \"FEHLERTEXT\" = "
                                 "TRIM(COALESCE(\"FEHLERTEXT\", '') || char(13) || :text, char(13)) WHERE \"OID\" = :oid"));
        q.bindValue(QStringLiteral(":text"), m_documentErrors.value(oid).join(QLatin1Char('\r')));
        q.bindValue(QStringLiteral(":oid"), oid);
        q.exec();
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

QString TDATEVCommonCSVExport::CountryOrVATID(const QString& vatId, const QString& country)
{
    if (!GlobalLocal || !GlobalLocal->EditionSwitches.ERPEdition)
        return QString();
    return !vatId.isEmpty() ? vatId : OneCharTranslated(country);
}

void TDATEVCommonCSVExport::EUFieldsForLedger(TEUClass euClass, bool thirdCountry, int rate, const QString& ledger,
                                              const QString& vatId, const QString& country,
                                              const QString& taxTarget, QString& euText, QString& thirdCountryText)
{
    thirdCountryText.clear();
    euText.clear();
    if (thirdCountry) {
        if (GlobalLocal && GlobalLocal->DATEV && GlobalLocal->DATEV->Sales.ThirdCountryISOCost1)
            thirdCountryText = country;
        return;
    }
    if (IsEU(euClass)) {
        if (rate == 0 && !vatId.isEmpty())
            euText = CountryOrVATID(vatId, country);
        else if (taxTarget == QLatin1String("EU"))
            euText = country;
        else
            euText = OneCharTranslated(taxTarget);
        return;
    }
    if (StartsWithAny(ledger, {"8315", "4315"})) {
        euText = CountryOrVATID(vatId, country);
    } else if (StartsWithAny(ledger, {"832", "432"})) {
        euText = !vatId.isEmpty() ? vatId : OneCharTranslated(taxTarget);
    } else if (StartsWithAny(ledger, {"840", "440", "830", "430"})) {
        euText.clear();
    } else if (StartsWithAny(ledger, {"812", "412", "831", "431"})) {
        euText = CountryOrVATID(vatId, country);
    } else if (!vatId.isEmpty() && !taxTarget.isEmpty() && QStringLiteral("EU").contains(taxTarget)) {
        euText = vatId;
        euText.remove(QLatin1Char(' '));
    } else {
        euText = OneCharTranslated(country);
    }
}

// ---- the documents of the period ------------------------------------------------------

// The documents of the batch's period and their positions, each read in one
// pass: month by month, within a month in the order of the document list. A
// statement per month would walk the document table once for every month.
class TDATEVCommonCSVExport::TPeriodDocuments
{
public:
    TPeriodDocuments(const TOrderTables& store, int firstMonth, int lastMonth)
        : Orders(store.Database()), Products(store.Database())
    {
        const QSqlDatabase db = store.Database();
        const QSet<QString> orderColumns = StoreColumns(db, QStringLiteral("TORDER"));
        const QSet<QString> productColumns = StoreColumns(db, QStringLiteral("TPRODUCT"));
        m_usable = orderColumns.contains(QStringLiteral("OID")) && orderColumns.contains(QStringLiteral("ABRZEITR"));
        if (!m_usable)
            return;
        const QString orderBy = QStringLiteral("o.\"ABRZEITR\",") + OrderBy(store, orderColumns);
        const QString period = QStringLiteral("o.\"ABRZEITR\" BETWEEN :first AND :last");
        Orders.Prepare(QStringLiteral("SELECT o.rowid,%1,o.\"ABRZEITR\" FROM \"TORDER\" o WHERE %2 ORDER BY %3")
                           .arg(StoreSelectItems(QStringLiteral("o"), kOrderColumns, orderColumns), period, orderBy));
        Orders.Bind(":first", firstMonth);
        Orders.Bind(":last", lastMonth);
        HasProducts = productColumns.contains(QStringLiteral("OID"));
        if (HasProducts) {
            Products.Prepare(QStringLiteral("SELECT o.rowid,%1 FROM \"TORDER\" o JOIN \"TPRODUCT\" p ON p.\"OID\" = o.\"OID\" "
                                            "WHERE %2 ORDER BY %3,p.rowid")
                                 .arg(StoreSelectItems(QStringLiteral("p"), kProductColumns, productColumns), period,
                                      orderBy));
            Products.Bind(":first", firstMonth);
            Products.Bind(":last", lastMonth);
        }
        m_read = Orders.Run() && (!HasProducts || Products.Run());
    }

    // The store has the columns the walk needs (the key and the billing month).
    bool Usable() const { return m_usable; }
    // Both statements ran; Error() says why not.
    bool Read() const { return m_read; }
    QString Error() const { return Orders.Error() + Products.Error(); }

    // Moves on to the first document of the month or a later one: past the rest of
    // an earlier month (a month left early, or not written at all) and past
    // documents whose month is no whole number.
    void SeekMonth(int monthIndex)
    {
        while (Orders.Valid()) {
            const double month = Orders.Value(oMonth).toDouble();
            if (month >= monthIndex && month == std::floor(month))
                return;
            SkipDocument();
        }
    }
    bool InMonth(int monthIndex) const { return Orders.Valid() && Orders.Value(oMonth).toDouble() == monthIndex; }
    // The store's key of the current document (its row).
    qint64 Key() const { return Orders.Value(0).toLongLong(); }
    // Passes over the positions of the current document that were not read.
    void SkipPositions()
    {
        const qint64 key = Key();
        while (Products.AtDocument(key))
            Products.Next();
    }
    // Passes over the current document with its positions.
    void SkipDocument()
    {
        SkipPositions();
        Orders.Next();
    }

    TDetailCursor Orders;
    TDetailCursor Products;
    bool HasProducts = false;

private:
    bool m_usable = false;
    bool m_read = false;
};

// What every document of the run needs from the settings.
struct TDATEVCommonCSVExport::RRunSettings {
    TEditionSwitches Edition;
    bool PurchaseText = false;      // the booking text is the purchase price and article
    bool Inventory = false;         // inventory booking: the contra account of the position
    QString AccrualExpense;
    QString AccrualLedger;
    int BookingsPerFile = 0;
};

TDATEVCommonCSVExport::RRunSettings TDATEVCommonCSVExport::RunSettings()
{
    RRunSettings s;
    const TGloDATEV* datev = GlobalLocal ? GlobalLocal->DATEV.get() : nullptr;
    s.Edition = GlobalLocal ? GlobalLocal->EditionSwitches : TEditionSwitches();
    s.PurchaseText = datev && datev->BelegTextPurchasePrice;
    s.Inventory = s.Edition.InventoryBooking;
    if (datev && datev->InventoryBooking) {
        s.AccrualExpense = QString::number(datev->InventoryBooking->AccrualsExpense);
        s.AccrualLedger = QString::number(datev->InventoryBooking->AccrualsLedger);
    }
    const bool test = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Test;
    s.BookingsPerFile = test ? BookingsPerTestFile : BookingsPerFile;
    return s;
}

// The values of a document's head that every one of its booking lines carries.
struct TDATEVCommonCSVExport::RDocumentHead {
    qint64 Key = 0;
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

namespace {

// One position as the document's booking lines need it.
struct RPosition {
    bool Deposit = false;
    QString Ledger, Contra, Kost1, Kost2, DocField, Text, Issue2;
    int TaxKey = -1;
    int Rate = 0;
    double Amount = 0;
    TEUClass EUClass = TEUClass::None;
};

}  // namespace

QStringList TDATEVCommonCSVExport::ExportMonths(TOrderTables& store, qint64& highestInvoice,
                                                qint64& highestCreditNote, const TDATEVExportOptions& options)
{
    BeginExport();
    TDATEVExportOptions opts = options;
    if (opts.DocumentCount < 0)
        opts.DocumentCount = store.RowCount(QStringLiteral("TORDER"));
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

TDATEVCommonCSVExport::RDocumentHead TDATEVCommonCSVExport::ReadDocumentHead(const TDetailCursor& orders,
                                                                             const RRunSettings& settings,
                                                                             const TDATEVExportOptions& options)
{
    RDocumentHead h;
    h.Key = orders.Value(0).toLongLong();
    h.Oid = orders.Text(oOID);
    const QString number = orders.Text(oOrderNo).trimmed();
    h.Number = number.isEmpty() ? h.Oid : number;
    h.Rate = options.RatesFromERP ? orders.Value(oKurs).toDouble() : 0.0;
    h.Currency = orders.Text(oWaehrung);
    h.Account = IntegerText(orders.Value(oDatevKonto));
    h.DocumentDate = StoredDate(orders.Value(oDatum));
    h.Type = orders.Text(oType);
    h.CreditNote = IsCreditNote(h.Type);
    h.ShipDate = StoredDate(orders.Value(oShipDate));
    h.VATID = orders.Text(oUStID);
    h.Country = orders.Text(oLand);
    h.TaxTarget = orders.Text(oIUstLief);
    h.ThirdCountry = h.TaxTarget == QLatin1String("Drittl.");
    const int eu = h.TaxTarget.indexOf(QLatin1String("-EU"));
    if (eu >= 0)
        h.TaxTarget.remove(eu, 3);
    h.ShipFrom = orders.Text(oUStSource);

    QString invoiceNo, externalNo;
    GetDocumentNumbers(orders.Text(oAuftragNo), orders.Text(oRechNo), orders.Text(oOrderNo), orders.Text(oInetOrder),
                       0, h.OrderNo, invoiceNo, externalNo);
    h.DocumentText = BuildBookingText(h.Type, h.OrderNo, invoiceNo, orders.Text(oVoucherID), orders.Text(oKdNr),
                                      orders.Text(oFirma), orders.Text(oPayment), externalNo, h.ShipFrom,
                                      orders.Text(oPlatform), 0, options.SuppressCompany);
    h.BaseFromERP =
        options.RatesFromERP && h.Currency != QLatin1String("EUR") && h.Rate != 0.0 && h.Rate != 1.0;
    h.Deposit = StoredBool(orders.Value(oDeposit));
    h.DueDate = StoredDate(orders.Value(oDueDate));
    h.DocField1 = orders.Text(oBelegf1);
    h.DocField2 = orders.Text(oBelegf2);
    h.ShipFromVATID = orders.Text(oSVATIDSource);
    h.DestinationCountry = orders.Text(oUStTarget);
    h.DocumentId = settings.Edition.BMD             ? orders.Text(oDocFileN)
                   : settings.Edition.DocumentLinks ? orders.Text(oFibuDocID)
                                                    : QString();
    return h;
}

void TDATEVCommonCSVExport::ReadPositions(TPeriodDocuments& documents, const RDocumentHead& head,
                                          const RRunSettings& settings, TBGKonten& lines)
{
    // A down-payment document with its deposit rows books on them alone: the
    // debtor against the deposit account. Its positions are what the deposit
    // rows repeat, so booking them as revenue as well would book it twice.
    TDetailCursor& products = documents.Products;
    std::vector<RPosition> positions;
    bool hasDepositRows = false;
    while (products.AtDocument(head.Key)) {
        RPosition& p = positions.emplace_back();
        const QVariant taxKeyValue = products.Value(pSteuersatz);
        p.TaxKey = taxKeyValue.isNull() ? -1 : taxKeyValue.toInt();
        p.Rate = RateTenths(products.Value(pSteuer).toDouble());
        const QString artNo = products.Text(pArtNo);
        p.Deposit = head.Deposit && artNo.trimmed() == QLatin1String("Anzahlung");
        hasDepositRows = hasDepositRows || p.Deposit;
        const bool inventoryLine =
            settings.Inventory && (artNo == QLatin1String("inventory") || artNo == QLatin1String("accruals"));
        p.EUClass = EUClassFromFlags(StoredBool(products.Value(pIsEU)), StoredBool(products.Value(pIsIGL)));
        p.Text = settings.PurchaseText
                     ? QString::asprintf("%.2f ", products.Value(pPurchase).toDouble()) + artNo + QLatin1Char(' ')
                           + products.Text(pName)
                     : QString();
        p.Ledger = products.Text(pSachkonto);
        p.Contra = inventoryLine || p.Deposit ? products.Text(pGkonto) : QString();
        p.Kost1 = products.Text(pKost1);
        p.Kost2 = products.Text(pKost2);
        p.DocField = inventoryLine ? products.Text(pBelegF1) : QString();
        p.Issue2 = products.Text(pIssue2);
        p.Amount = products.Value(pPriceBrt).toDouble() * products.Value(pMenge).toDouble();
        products.Next();
    }
    for (const RPosition& p : positions) {
        if (hasDepositRows && !p.Deposit)
            continue;
        lines.AddLine({.LineText = p.Text, .TaxRateId = p.TaxKey, .Account = p.Ledger, .ContraAccount = p.Contra,
                       .Kost1 = p.Kost1, .Kost2 = p.Kost2, .DocField = p.DocField, .Vat = p.Rate,
                       .Issue2 = p.Issue2, .EUClass = p.EUClass},
                      p.Amount);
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
        if (count == 1 && settings.Edition.BMD) {
            v.EUText = head.VATID;
        } else if (!accrual) {
            QString third;
            EUFieldsForLedger(line.EUClass, head.ThirdCountry, line.Vat, line.Account, head.VATID, head.Country,
                              head.TaxTarget, v.EUText, third);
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
    Issues.Add(TExportIssueLevel::Error, head.Number, fault + QStringLiteral(" (nicht exportiert)"));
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
    for (TBookingValues& booking : bookings) {
        WriteBooking(booking);
        WrittenDocuments.insert(head.Oid);
    }
    return int(bookings.size());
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
        Issues.Add(TExportIssueLevel::Information, QString(),
                   QStringLiteral("Bitte beachten Sie,\rdass EXTF Format 7.00 für OSS\rnur von Ihrem Steuerberater "
                                  "eingespielt werden kann,\rwenn er die DATEV ReWe Version 10.1 installiert hat."));
    if (options.Progress)
        options.Progress->SetMax(options.DocumentCount);
    if (!documents.Usable())
        return endMonth(fileName, true);
    if (!documents.Read()) {
        AddError(QStringLiteral("Die Belege konnten nicht gelesen werden: ") + documents.Error());
        return endMonth(fileName, false);
    }

    TBGKonten lines(qBound(0, options.Decimals, 18), options.Cumulate);
    std::vector<TBookingValues> bookings;
    int documentNumber = 0;
    for (documents.SeekMonth(monthIndex); documents.InMonth(monthIndex); documents.Orders.Next()) {
        const TDetailCursor& orders = documents.Orders;
        lines.Clear();
        if (options.Progress)
            options.Progress->SetPosition(++documentNumber);
        if (options.SkipIssueLevel20 && orders.Value(oFehlerTyp).toInt() == int(TIssueLevel::Further)) {
            documents.SkipPositions();
            continue;
        }
        const RDocumentHead head = ReadDocumentHead(orders, settings, options);
        if (options.SelectByLastKey)
            TrackHighestDocumentKey(head.Oid, head.Type, highestInvoice, highestCreditNote);
        QString documentFault;
        if (!AcceptDocument(head.Oid, head.Currency, head.DocumentDate, head.BaseFromERP, documentFault)) {
            if (documentFault.isEmpty())
                SkippedDocuments << head.Oid;
            else
                RefuseDocument(head, documentFault);
            documents.SkipPositions();
            continue;
        }
        ReadPositions(documents, head, settings, lines);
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
