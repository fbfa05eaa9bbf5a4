/*
 * Reads the ERP's invoices, credit notes and cancellation invoices into the order store, one kind
 * after another. ReadSalesDocuments resets counters, caches and the selection, loads the ERP's tax
 * rates and the client's ledger rules, empties the store and then calls ReadKind for each
 * requested kind inside one store transaction. ReadKind runs a count query to size the progress
 * display, then walks the document query and hands each row to GetShadowOrder, adding posted
 * amounts to the total and feeding the VAT check. The document and auxiliary queries are locals of
 * ReadSalesDocuments reached through m_documentCont and m_auxCont, so ReadKind may only run during
 * that call.
 */
#include "erp/COMJTLSales.h"

#include "erp/OrderTables.h"
#include "erp/ShellServices.h"
#include "export/FibuPaymentData.h"
#include "settings/GloJTL.h"
#include "settings/COMObj.h"
#include "settings/Formats.h"
#include "settings/GlobalLocal.h"
#include "settings/Log.h"
#include "settings/Progress.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"
#include "taxrules/VatCheck.h"
#include "taxrules/ConfigDBJTL.h"
#include "taxrules/JTLDBConfig.h"

#include <QSqlDatabase>

namespace {

// Progress captions for the count pass and the read pass of each document kind; ReadSalesDocuments
// passes one pair per kind to ReadKind.
const QString rsjtlgetbillcount = QStringLiteral("Anzahl Rechnungen ermitteln");
const QString rsjtlreadbills = QStringLiteral("Rechnungen einlesen");
const QString rsjtlcountvouchers = QStringLiteral("Anzahl Gutschriften ermitteln");
const QString rsjtlreadvouchers = QStringLiteral("Gutschriften einlesen");
const QString rsjtlcountstorno = QStringLiteral("Anzahl Stornorechnung ermitteln");
const QString rsjtlreadstorno = QStringLiteral("Stornorechnung einlesen");

// Keeps the store's rows of one read in one transaction; what was written is
// committed also when the read ends early.
class TStoreTransaction
{
public:
    // A null store opens no transaction, so Commit and the destructor then do nothing.
    explicit TStoreTransaction(TOrderTables* store)
    {
        if (store) {
            m_db = store->Database();
            m_open = m_db.transaction();
        }
    }
    // Also runs while an exception unwinds, before the caller's catch block is entered.
    ~TStoreTransaction() { Commit(); }
    void Commit()
    {
        if (m_open)
            m_db.commit();
        // Cleared unconditionally, so an explicit Commit followed by the destructor commits only
        // once.
        m_open = false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

// Function-local static, built on the first call and shared by every caller afterwards.
TSalesReadServices& SalesReadServices()
{
    static TSalesReadServices services;
    return services;
}

TCOMJTLSales::TCOMJTLSales(TJTLWawiInfo* info)
    : TCOMJTL(info)
{
    // ReadSalesDocuments recomputes both at the start of each read, so a settings change made
    // after construction still applies.
    m_precision = ValidPrecision();
    m_factor = PowerOfTen(m_precision);
}

TCOMJTLSales::~TCOMJTLSales() = default;

// An explicitly set m_store takes precedence over the shell's shared order tables; the result may
// still be null, which ReadSalesDocuments checks.
TOrderTables* TCOMJTLSales::Store() const
{
    return m_store ? m_store : ShellServices().OrderTables;
}

// Accepts only 2 to 6 decimal places. Missing settings give DefaultPrecision without a log entry,
// while an out-of-range value such as 8 is logged and also replaced by DefaultPrecision.
int TCOMJTLSales::ValidPrecision()
{
    if (!GlobalLocal || !GlobalLocal->JTL)
        return DefaultPrecision;
    const int precision = GlobalLocal->JTL->Precision;
    if (precision >= 2 && precision <= 6)
        return precision;
    WriteLog(QStringLiteral("Ungültige Nachkommastellen (Precision %1): es wird %2 verwendet")
                 .arg(precision)
                 .arg(DefaultPrecision));
    return DefaultPrecision;
}

// The trimmed text is reduced with KeepDigits. An empty result yields 0, and so does one that
// toInt rejects, for example a digit run beyond the qint32 range, so a bad ledger text never fails
// the read.
qint32 TCOMJTLSales::DigitsToInt(const QString& text)
{
    const QString digits = KeepDigits(text.trimmed(), false);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qint32 value = digits.toInt(&ok);
    return ok ? value : 0;
}

// n == -1 is a sentinel meaning advance by one step. Any other value starts a new pass with n as
// the maximum and the position back at 0. Without a progress object every call is ignored.
void TCOMJTLSales::ProgressMax(int n)
{
    if (!m_progress)
        return;
    if (n == -1)
        m_progress->Step();
    else {
        m_progress->SetMax(n);
        m_progress->SetPosition(0);
    }
}

// Each new caption also resets the detail text to a dash, so the last document number of the
// previous pass is not left showing.
void TCOMJTLSales::ProgressCaption(const QString& text)
{
    if (!m_progress)
        return;
    m_progress->SetCaption(text);
    m_progress->SetText(QStringLiteral("-"));
}

void TCOMJTLSales::ProgressText(const QString& text)
{
    if (m_progress)
        m_progress->SetText(text);
}

// Rebuilds TATaxLedger from the ERP's tax rates, joining each rate to its tax key three times: the
// normal key, the IGL key and the UStIGL key. If the query cannot be opened, the table stays
// empty.
void TCOMJTLSales::LoadTaxLedgerTable(TSQLCont& cont)
{
    TATaxLedger.clear();
    // From version 00-0009-9960 on, the rate table's key column is kStSchl; older versions use
    // kSteuerschluessel.
    const QString keyColumn = VersionAtLeast(QStringLiteral("00-0009-9960")) ? QStringLiteral("kStSchl")
                                                                             : QStringLiteral("kSteuerschluessel");
    cont.ClearSQL();
    cont.AddSQL(QStringLiteral("select ss.kSteuersatz, ss.kSteuerzone, ss.kSteuerklasse, ss.fSteuersatz, ss.nPrio"));
    cont.AddSQL(QStringLiteral(", st.cSteuerkonto as Ledger, st.nSchluesselnummer as stkey, st.nAutomatik as nauto"));
    cont.AddSQL(QStringLiteral(
        ", stIGL.cSteuerkonto as LedgerIGL, stIGL.nSchluesselnummer as stkeyIGL, stIGL.nAutomatik as nautoIGL"));
    cont.AddSQL(QStringLiteral(", stUStIGL.cSteuerkonto as LedgerUStIGL, stUStIGL.nSchluesselnummer as stkeyUStIGL, "
                               "stUStIGL.nAutomatik as nautoUStIGL"));
    cont.AddSQL(QStringLiteral(" from ") + ERPTableAlias(63, QStringLiteral("ss")));
    // Left joins keep rates that have no matching key; such rows then carry null ledger and key
    // columns.
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(61, QStringLiteral("st"))
                + QStringLiteral(" on (st.kSteuerschluessel = ss.") + keyColumn + QStringLiteral(")"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(61, QStringLiteral("stIGL"))
                + QStringLiteral(" on (stIGL.kSteuerschluessel = ss.kStSchlIGL)"));
    cont.AddSQL(QStringLiteral("left join ") + ERPTableAlias(61, QStringLiteral("stUStIGL"))
                + QStringLiteral(" on (stUStIGL.kSteuerschluessel = ss.kStSchlUStIGL)"));
    cont.AddSQL(QStringLiteral("order by ss.kSteuerzone, ss.kSteuerklasse"));
    if (!cont.Open())
        return;
    // When the key's automatic flag is 1, the key number is taken as 0. Otherwise the stored
    // number is used, so flag 0 with number 9 gives 9.
    auto key = [&](const char* flag, const char* number) {
        return cont.FieldAsInteger(QLatin1String(flag)) == 1 ? 0 : cont.FieldAsInteger(QLatin1String(number));
    };
    while (!cont.Eof()) {
        RTATaxLedger row;
        row.kSteuersatz = cont.FieldAsInteger(QStringLiteral("kSteuersatz"));
        row.kSteuerzone = cont.FieldAsInteger(QStringLiteral("kSteuerzone"));
        row.kSteuerklasse = cont.FieldAsInteger(QStringLiteral("kSteuerklasse"));
        row.fSteuersatz = cont.FieldAsFloat(QStringLiteral("fSteuersatz"));
        row.nPrio = cont.FieldAsInteger(QStringLiteral("nPrio"));
        row.Ledger = DigitsToInt(cont.FieldAsString(QStringLiteral("Ledger")));
        row.STKey = key("nauto", "stkey");
        row.LedgerIGL = DigitsToInt(cont.FieldAsString(QStringLiteral("LedgerIGL")));
        row.STKeyIGL = key("nautoIGL", "stkeyIGL");
        row.LedgerUStIGL = DigitsToInt(cont.FieldAsString(QStringLiteral("LedgerUStIGL")));
        row.STKeyUStIGL = key("nautoUStIGL", "stkeyUStIGL");
        TATaxLedger.push_back(row);
        cont.Next();
    }
    cont.Close();
}

// documentKind 0 reads all kinds and 1 only invoices. 2 reads credit notes and, from version
// 01-0006-0026-0000, also cancellation invoices. Any other value reads nothing and returns true.
bool TCOMJTLSales::ReadSalesDocuments(int selectionMode, const QDateTime& startDate, const QDateTime& endDate,
                                      qint64 lastInvoiceId, qint64 lastVoucherId, qint64& total,
                                      TVatCheck* vatCheck, IProgress* progress, bool attach, int documentKind,
                                      const QString& customerNo)
{
    // 1. Counters, period, total.
    CreditNoteCount = 0;
    InvoiceCount = 0;
    ErrorCount = 0;
    WarningCount = 0;
    m_failedPositionReads = 0;
    m_precision = ValidPrecision();
    m_factor = PowerOfTen(m_precision);
    // Per-run caches are cleared so that nothing from a previous read carries over.
    m_vatIdCache.clear();
    m_zoneCache.clear();
    m_articleCache.clear();
    m_progress = progress;
    Selection = TSalesSelection();
    Selection.SelectionMode = selectionMode;
    Selection.StartDate = startDate.date();
    Selection.EndDate = endDate.date();
    Selection.LastInvoiceID = lastInvoiceId;
    Selection.LastVoucherID = lastVoucherId;
    Selection.CustomerNo = customerNo;
    const TSalesReadServices& services = SalesReadServices();
    if (services.SalesPaymentData && services.SalesPaymentData->Period)
        services.SalesPaymentData->Period->ResetMonths();
    // total is zeroed before the store check, so a caller also sees 0 when no store exists.
    total = 0;

    TOrderTables* store = Store();
    if (!store) {
        WriteLog(QStringLiteral("Belege einlesen: kein Belegspeicher vorhanden"));
        return false;
    }

    // 2. Payment filter, 3. EU membership.
    QString paymentFilter;
    BuildPaymentFilter(paymentFilter);
    // Owned here and passed by reference into every ReadKind call; it is freed when the function
    // returns or throws.
    auto euCheck = std::make_unique<TEUCheck>(*Countries());

    // 4. The client's ledger rules.
    TaxLedgerMapping.reset();
    // Any mapping from an earlier run was just dropped. A new one is built only for the VAT
    // service edition with ledger rows, or for the Sage or BMD editions; otherwise it stays null
    // for this read.
    if (services.ConfigDatabase && GlobalLocal) {
        const TEditionSwitches& edition = GlobalLocal->EditionSwitches;
        TConfigDBTaxLedgerServices ledgerServices(services.ConfigDatabase);
        if ((edition.VATService && ledgerServices.HasLedgerRows(true)) || edition.Sage || edition.BMD) {
            TaxLedgerMapping = std::make_unique<TTaxLedgerMapping>(Countries());
            TaxLedgerMapping->LoadRows(*services.ConfigDatabase);
        }
        // Simple ledger rows are loaded whenever a config database and settings exist, whatever
        // the edition test above decided.
        ledgerServices.LoadSimpleLedgerRows();
    }

    // 5. The auxiliary query and the ERP's tax rates.
    TSQLCont aux(ConnectionParams(), QStringLiteral("QueryBelegMitte1"), true);
    // Loaded once before any kind is read; cleanUp clears the table again at the end.
    LoadTaxLedgerTable(aux);

    // 6. The store, emptied.
    store->PrepareTables(OrderFieldHighIndex, OrderFieldDefs(), OrderIndexDefs(), ProductFieldHighIndex,
                         ProductFieldDefs(), true);
    // Matched by LinkDataSources in cleanUp, which runs on both the normal path and the exception
    // path.
    store->DisableControls();

    // 7. The document query.
    TSQLCont doc(ConnectionParams(), QStringLiteral("ProcessBelegKopf"), true);
    // Both pointers refer to locals of this function; cleanUp nulls them on every exit, so they
    // never outlive the call.
    m_documentCont = &doc;
    m_auxCont = &aux;

    // 8. Excluded platforms.
    QString excluded;
    // Version keys are compared as text. Excluded platforms are only fetched after
    // 00-0009-9780-0000 and when the config database has a JTL module; otherwise excluded stays
    // empty before validation.
    if (WawiInfo().VersionKey > QStringLiteral("00-0009-9780-0000") && services.ConfigDatabase
        && services.ConfigDatabase->JTLModule)
        services.ConfigDatabase->JTLModule->GetExcludedPlatforms(excluded);
    Selection.ExcludedPlatforms = ValidatedKeyList(excluded);

    double elapsed = 0.0;
    bool ok = true;
    // Shared by the normal path and the exception path. It also releases the position query and
    // the per-run ledger data.
    auto cleanUp = [&]() {
        doc.Disconnect();
        store->LinkDataSources();
        aux.Disconnect();
        m_positionCont.reset();
        TATaxLedger.clear();
        TaxLedgerMapping.reset();
        m_progress = nullptr;
        m_documentCont = nullptr;
        m_auxCont = nullptr;
    };
    try {
        // Scoped inside the try, so on an exception its destructor commits the rows written so far
        // before the catch block cleans up and rethrows.
        TStoreTransaction transaction(store);
        // 9. The kinds.
        if (documentKind == 0 || documentKind == 1)
            ok = ReadKind(0, rsjtlgetbillcount, rsjtlreadbills, 0, paymentFilter, Selection.ExcludedPlatforms, total,
                          vatCheck, attach, *euCheck, elapsed);
        // Each later kind runs only if the previous one succeeded, so the first query that fails
        // to open stops the read. Query kinds 0, 1 and 3 map to processing kinds 0, 1 and 1.
        if (ok && (documentKind == 0 || documentKind == 2))
            ok = ReadKind(1, rsjtlcountvouchers, rsjtlreadvouchers, 1, paymentFilter, Selection.ExcludedPlatforms, total,
                          vatCheck, attach, *euCheck, elapsed);
        if (ok && (documentKind == 0 || documentKind == 2) && VersionAtLeast(QStringLiteral("01-0006-0026-0000")))
            ok = ReadKind(3, rsjtlcountstorno, rsjtlreadstorno, 1, paymentFilter, Selection.ExcludedPlatforms, total,
                          vatCheck, attach, *euCheck, elapsed);
        // The explicit commit makes the writes final before cleanUp relinks the data sources; the
        // destructor's commit then does nothing.
        transaction.Commit();
    } catch (...) {
        cleanUp();
        throw;
    }
    // 10. Clean-up.
    cleanUp();
    if (!ok)
        WriteLog(QStringLiteral("Belege einlesen: abgebrochen, die Belege wurden nicht vollständig gelesen"));
    return ok;
}

// Reads one document kind in two passes over the same query object: a count query that only sizes
// the progress display, then the document query whose rows are processed one by one. Returns false
// only when one of the two queries cannot be opened.
bool TCOMJTLSales::ReadKind(int queryKind, const QString& countCaption, const QString& readCaption,
                            int processingKind, const QString& paymentFilter, const QString& excludedPlatforms,
                            qint64& total, TVatCheck* vatCheck, bool attach, const TEUCheck& euCheck,
                            double& elapsed)
{
    TSQLCont& doc = *m_documentCont;
    // Cleared for every kind, so no cached column from the previous kind's query is reused.
    m_columnCache.clear();
    // a. Count.
    BuildDocumentQuery(doc, queryKind, paymentFilter, true);
    ProgressCaption(countCaption);
    if (!doc.Open())
        return false;
    qint64 count = doc.FieldAsLargeInt(QStringLiteral("anzahl"));
    const TGloJTL* jtl = GlobalLocal ? GlobalLocal->JTL.get() : nullptr;
    // With DocSelectType 0 and a positive MaxDocCount below the count, the progress maximum is
    // capped: 500 documents with MaxDocCount 200 give a maximum of 200.
    if (jtl && jtl->DocSelectType == 0 && jtl->MaxDocCount > 0 && jtl->MaxDocCount < count)
        count = jtl->MaxDocCount;
    ProgressMax(int(count));
    doc.Close();

    // b. The documents.
    BuildDocumentQuery(doc, queryKind, paymentFilter, false);
    ProgressCaption(readCaption);
    if (!doc.Open())
        return false;
    // c. Every row.
    while (!doc.Eof()) {
        // The amount counts only when m_lastPosted is set after this call; m_lastOrder then
        // supplies the values handed to the VAT check.
        const qint64 amount =
            GetShadowOrder(doc, *m_auxCont, processingKind, excludedPlatforms, elapsed, euCheck, false, attach);
        if (m_lastPosted) {
            total += amount;
            const QVariantMap& order = m_lastOrder;
            if (vatCheck)
                vatCheck->AddDocument(order.value(QStringLiteral("OrderNo")).toString(),
                                      order.value(QStringLiteral("UStSource")).toString(),
                                      order.value(QStringLiteral("UStTarget")).toString(),
                                      order.value(QStringLiteral("SVATIDSource")).toString(),
                                      order.value(QStringLiteral("Waehrung")).toString(), amount,
                                      order.value(QStringLiteral("Datum")).toDateTime(),
                                      order.value(QStringLiteral("Platform")).toString());
            ProgressText(order.value(QStringLiteral("OrderNo")).toString());
        }
        // Progress advances for every row, posted or not, so it matches the count pass.
        ProgressMax(-1);
        doc.Next();
    }
    // d.
    doc.Close();
    return true;
}
