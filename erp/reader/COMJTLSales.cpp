#include "erp/reader/COMJTLSales.h"
#include "erp/reader/COMJTLSalesCommon.h"

#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "erp/store/StoreSpace.h"
#include "erp/store/StoreWriter.h"
#include "settings/AbrechZeitraum.h"
#include "settings/GloJTL.h"
#include "base/COMObj.h"
#include "base/Formats.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "taxrules/BGKonten.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"
#include "taxrules/VatCheck.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>

namespace {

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
    explicit TStoreTransaction(TOrderTables* store)
        : m_store(store)
    {
        if (store) {
            m_db = store->Database();
            store->SetFilling(true);
            m_open = m_db.transaction();
        }
    }
    ~TStoreTransaction()
    {
        // Ending early: a commit that fails here is not raised (a failure is on its way already).
        if (m_open)
            m_db.commit();
        if (m_store)
            m_store->SetFilling(false);
    }
    // The rows are in the store only when the commit worked (a full disk refuses
    // it): a refused commit raises EOrderTablesError.
    void Commit()
    {
        if (!m_open)
            return;
        m_open = false;
        if (!m_db.commit()) {
            const QString error = m_db.lastError().text();
            m_db.rollback();
            throw EOrderTablesError(error, QStringLiteral("COMMIT"));
        }
        // The fill ends here, not only when this object goes: a store that
        // cannot take its indexes again (a full disk) fails the read as a
        // refused write does, instead of a read reported done.
        if (m_store) {
            m_store->SetFilling(false);
            m_store->RaiseFillFailure();
        }
    }

private:
    TOrderTables* m_store = nullptr;
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

TCOMJTLSales::TCOMJTLSales(const TSalesReadSettings& settings, TJTLWawiInfo* info)
    : TSalesReadState(settings, info)
    , m_statements(std::make_unique<TSalesStatements>(*this))
    , m_checks(std::make_unique<TSalesChecks>(m_doc, Settings()))
    , m_positions(std::make_unique<TPositionClassifier>(*this))
    , m_assembler(std::make_unique<TSalesDocumentAssembler>(*this))
{
    m_statementsUnit = m_statements.get();
    m_checksUnit = m_checks.get();
    m_positionsUnit = m_positions.get();
    m_precision = ValidPrecision(Settings());
    m_factor = PowerOfTen(m_precision);
}

TCOMJTLSales::~TCOMJTLSales() = default;

void TCOMJTLSales::SetReadAhead(bool on)
{
    m_statements->ReadAhead = on;
}

int TCOMJTLSales::BatchesReadAhead() const
{
    return m_positions->BatchesReadAhead();
}

int TCOMJTLSales::AddressBatchesReadAhead() const
{
    return m_assembler->BatchesReadAhead();
}

int TCOMJTLSales::ValidPrecision(const TSalesReadSettings& settings)
{
    const int precision = settings.JTL.Precision;
    if (precision >= 2 && precision <= 6)
        return precision;
    WriteLog(QStringLiteral("Ungültige Nachkommastellen (Precision %1): es wird %2 verwendet")
                 .arg(precision)
                 .arg(DefaultPrecision));
    return DefaultPrecision;
}

qint32 TCOMJTLSales::DigitsToInt(const QString& text)
{
    const QString digits = KeepDigits(text.trimmed(), false);
    if (digits.isEmpty())
        return 0;
    bool ok = false;
    const qint32 value = digits.toInt(&ok);
    return ok ? value : 0;
}

void TCOMJTLSales::ProgressMax(int n)
{
    IProgress* progress = Context().Progress;
    if (!progress)
        return;
    if (n == -1)
        progress->Step();
    else {
        progress->SetMax(n);
        progress->SetPosition(0);
    }
}

void TCOMJTLSales::ProgressCaption(const QString& text)
{
    IProgress* progress = Context().Progress;
    if (!progress)
        return;
    progress->SetCaption(text);
    progress->SetText(QStringLiteral("-"));
}

void TCOMJTLSales::ProgressText(const QString& text)
{
    if (IProgress* progress = Context().Progress)
        progress->SetText(text);
}

void TCOMJTLSales::LoadTaxLedgerTable(TSQLCont& cont)
{
    TATaxLedger.clear();
    Statements().TaxLedgerStatement(cont);
    if (!cont.Open())
        return;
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

TSalesReadResult TCOMJTLSales::ReadSalesDocuments(const TSalesReadRequest& request)
{
    StartRead(request);
    // Until the store's tables are prepared a stop leaves the store as it was.
    m_result.StoreUntouched = true;
    TOrderTables* store = Store();
    if (!store) {
        m_result.Messages << QStringLiteral("Belege einlesen: kein Belegspeicher vorhanden");
        WriteLog(m_result.Messages.constLast());
        return m_result;
    }

    // Without the client's rules and excluded platforms the read would store wrong documents.
    QString excluded;
    if (!LoadLedgerRules() || !ReadExcludedPlatforms(excluded)) {
        m_result.Messages << QStringLiteral("Die Konfigurationsdatenbank konnte nicht gelesen werden. "
                                            "Die Belege wurden nicht eingelesen.");
        WriteLog(QStringLiteral("Belege einlesen: ") + m_result.Messages.constLast());
        m_result.Notices.append({QStringLiteral("Beleg-Import"), m_result.Messages.constLast(), TMsgDlgType::Error});
        TaxLedgerMapping.reset();
        return m_result;
    }

    QString paymentFilter;
    Statements().BuildPaymentFilter(paymentFilter);
    const TEUCheck euCheck(*Countries());

    // The auxiliary query serves the lookups of every document; its connection
    // is the read's look-up connection: every look-up and batch runs there and
    // reads its result to the end or closes it before the next one runs.
    TSQLCont aux(ConnectionParams(), QStringLiteral("QueryBelegMitte1"), true);
    aux.SetMessageWindow(Tell);
    if (!PrepareStore(*store, aux, paymentFilter))
        return m_result;

    // The document statement streams its rows while the documents are worked
    // through: it has a connection of its own.
    TSQLCont doc(ConnectionParams(), QStringLiteral("ProcessBelegKopf"), false);
    doc.SetMessageWindow(Tell);
    m_documentCont = &doc;
    m_auxCont = &aux;
    Statements().Selection.ExcludedPlatforms = excluded;

    bool ok = true;
    auto cleanUp = [&]() {
        doc.Disconnect();
        aux.Disconnect();
        ForgetBatches(true);
        m_aheadCont = nullptr;
        TATaxLedger.clear();
        TaxLedgerMapping.reset();
        DefaultLedgerMapping.reset();
        m_documentCont = nullptr;
        m_auxCont = nullptr;
        m_gate = nullptr;
        // Last: a store that fails here must not leave the reader pointing at
        // the containers and the gate of this read.
        store->LinkDataSources();
    };
    // A statement that fails stops the read with one text for the user, not a message per document.
    TSQLFailureGate gate;
    m_gate = &gate;
    try {
        ok = ReadKinds(request, paymentFilter, euCheck, *store);
    } catch (...) {
        // The failure on its way is the one the caller learns, not a later one of the clean-up.
        try {
            cleanUp();
        } catch (const EOrderTablesError& e) {
            WriteLog(QStringLiteral("Belege einlesen: ") + e.Message());
        }
        throw;
    }
    cleanUp();
    EndRead(ok, gate);
    return m_result;
}

bool TCOMJTLSales::PrepareStore(TOrderTables& store, TSQLCont& aux, const QString& paymentFilter)
{
    LoadTaxLedgerTable(aux);

    // A read whose documents the store's folder cannot hold is refused before the store is touched.
    const TStoreSpaceVerdict space =
        TStoreSpace::Check(store.FileName(), [&] { return CountDocuments(paymentFilter, aux); });
    if (!space.Enough) {
        m_result.StopReason = space.Message;
        m_result.Messages << space.Message;
        WriteLog(QStringLiteral("Belege einlesen: ") + QString(space.Message).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        TaxLedgerMapping.reset();
        return false;
    }

    m_result.StoreUntouched = false;
    QString storeError;
    store.PrepareTables(OrderFieldHighIndex, OrderFieldDefs(), OrderIndexDefs(), ProductFieldHighIndex,
                        ProductFieldDefs(), true, &storeError);
    if (!storeError.isEmpty())
        m_result.Notices.append({QString(), storeError, TMsgDlgType::Error});
    store.DisableControls();
    return true;
}

bool TCOMJTLSales::ReadKinds(const TSalesReadRequest& request, const QString& paymentFilter, const TEUCheck& euCheck,
                             TOrderTables& store)
{
    double elapsed = 0.0;
    bool ok = true;
    TStoreTransaction transaction(&store);
    // The store is written on a thread of its own while the ERP is read. The
    // window's events may look at the store: they wait for the writer first.
    TStoreWriter writer(&store);
    IProgress* progress = Context().Progress;
    struct TWriterScope {
        TCOMJTLSales* Reader;
        IProgress* Progress;
        ~TWriterScope()
        {
            Reader->m_storeWriter = nullptr;
            if (Progress)
                Progress->SetBeforeEvents(nullptr);
        }
    } writerScope{this, progress};
    m_storeWriter = &writer;
    if (progress)
        progress->SetBeforeEvents([&writer] { writer.Wait(); });
    // The look-up connection reads the whole period in one transaction.
    TSQLReadTransaction erpTransaction(*m_auxCont);
    // Whatever way the kinds end, no result is left open on the look-up
    // connection when its transaction ends.
    struct TCloseLookups {
        TCOMJTLSales* Reader;
        ~TCloseLookups() { Reader->CloseLookups(); }
    } closeLookups{this};
    const bool invoices = request.Kinds != TReadKinds::CreditNotes;
    const bool creditNotes = request.Kinds != TReadKinds::Invoices;
    // A kind that fails does not keep the kinds after it from being read; the
    // read as a whole failed. A lost connection and the user's stop end it.
    auto goOn = [&]() { return !m_result.Cancelled && !m_gate->ConnectionLost(); };
    if (invoices)
        ok = ReadKind(TQueryKind::Invoices, rsjtlgetbillcount, rsjtlreadbills, paymentFilter, euCheck, elapsed)
             && ok;
    if (creditNotes && goOn())
        ok = ReadKind(TQueryKind::CreditNotes, rsjtlcountvouchers, rsjtlreadvouchers, paymentFilter, euCheck,
                      elapsed)
             && ok;
    // Cancellation invoices are documents of their own from this version on.
    if (creditNotes && goOn() && VersionAtLeast(kERPVersionCancellationDocuments))
        ok = ReadKind(TQueryKind::Cancellations, rsjtlcountstorno, rsjtlreadstorno, paymentFilter, euCheck,
                      elapsed)
             && ok;
    // Every document read is in the store before the read ends; a failed write fails the read.
    writer.Drain();
    transaction.Commit();
    return ok;
}

void TCOMJTLSales::EndRead(bool ok, const TSQLFailureGate& gate)
{
    if (gate.Failed() && !m_result.Cancelled)
        m_result.StopReason = gate.Text();
    ok = ok && !gate.Failed() && !m_result.Cancelled;
    m_result.Success = ok;
    if (!m_result.StopReason.isEmpty())
        WriteLog(QStringLiteral("Belege einlesen: ") + QString(m_result.StopReason).replace(QLatin1Char('\n'), QStringLiteral(" / ")));
    if (!ok) {
        m_result.Messages << QStringLiteral("Belege einlesen: abgebrochen, die Belege wurden nicht vollständig gelesen");
        WriteLog(m_result.Messages.constLast());
    }
}

void TCOMJTLSales::StartRead(const TSalesReadRequest& request)
{
    m_result = TSalesReadResult();
    m_precision = ValidPrecision(Settings());
    m_factor = PowerOfTen(m_precision);
    Assembler().ClearCaches();
    Positions().ClearCache();
    m_kindCounts.clear();
    Positions().ResetBatchesReadAhead();
    m_partsReadAhead = 0;
    TSalesReadRequest& selection = Statements().Selection;
    selection = request;
    // The excluded platforms come from the configuration database, never from the caller.
    selection.ExcludedPlatforms.clear();
    m_result.FromDate = request.FromDate;
    m_result.ToDate = request.ToDate;
}

bool TCOMJTLSales::LoadLedgerRules()
{
    TaxLedgerMapping.reset();
    DefaultLedgerMapping.reset();
    TConfigDatabase* config = Context().ConfigDatabase;
    // Without a configuration database (a fresh installation) there are no rules.
    if (!config || !QFileInfo::exists(config->Path))
        return true;
    const TEditionSwitches& edition = Settings().Edition;
    TConfigDBTaxLedgerServices ledgerServices(config);
    bool ok = true;
    const bool hasRows = edition.VATService && ledgerServices.HasLedgerRows(true, &ok);
    if (ok && (hasRows || edition.Sage || edition.BMD)) {
        TaxLedgerMapping = std::make_unique<TTaxLedgerMapping>(Countries());
        ok = TaxLedgerMapping->LoadRows(*config);
    }
    return ok && ledgerServices.LoadSimpleLedgerRows();
}

bool TCOMJTLSales::ReadExcludedPlatforms(QString& excluded)
{
    excluded.clear();
    TConfigDatabase* config = Context().ConfigDatabase;
    if (WawiInfo().VersionKey > kERPVersionBeforePlatforms && config && config->JTLModule
        && !config->JTLModule->GetExcludedPlatforms(excluded))
        return false;
    excluded = TSalesStatements::ValidatedKeyList(excluded);
    return true;
}

qint64 TCOMJTLSales::CountDocuments(const QString& paymentFilter, TSQLCont& lookups)
{
    // A count that fails stops nothing here: the read meets the failure and tells it.
    TSQLFailureGate quiet;
    TSQLCont count(ConnectionParams(), QStringLiteral("ProcessBelegKopf"), true);
    count.ShareConnection(lookups);
    const TSalesReadRequest& selection = Statements().Selection;
    const bool creditNotes = selection.Kinds != TReadKinds::Invoices;
    QVector<TQueryKind> kinds;
    if (selection.Kinds != TReadKinds::CreditNotes)
        kinds << TQueryKind::Invoices;
    if (creditNotes)
        kinds << TQueryKind::CreditNotes;
    if (creditNotes && VersionAtLeast(kERPVersionCancellationDocuments))
        kinds << TQueryKind::Cancellations;
    qint64 documents = 0;
    QHash<int, qint64> counted;
    for (const TQueryKind kind : kinds) {
        Statements().BuildDocumentQuery(count, kind, paymentFilter, true);
        if (!count.Open() || quiet.Failed())
            return -1;
        const qint64 n = CappedCount(count.FieldAsLargeInt(QStringLiteral("anzahl")));
        counted.insert(int(kind), n);
        documents += n;
        count.Close();
    }
    count.Disconnect();
    // Counted once: the kinds' reads take these instead of counting again.
    m_kindCounts = counted;
    return documents;
}

qint64 TCOMJTLSales::CappedCount(qint64 count) const
{
    const TGloJTL& jtl = Settings().JTL;
    if (jtl.DocSelectType == 0 && m_statements->Selection.SelectionMode == TSelectionMode::ByLastKey && jtl.MaxDocCount > 0)
        return qMin<qint64>(count, jtl.MaxDocCount);
    return count;
}

bool TCOMJTLSales::ReadKind(TQueryKind queryKind, const QString& countCaption, const QString& readCaption,
                            const QString& paymentFilter, const TEUCheck& euCheck, double& elapsed)
{
    TSQLCont& doc = *m_documentCont;
    m_columnCache.clear();
    // The batches' readers keep their connections for the next kind.
    ForgetBatches(false);
    // A kind whose own statements fail stops; one that failed before does not stop this one.
    const int failuresBefore = ReadFailures();
    // The count sets the progress bar's end (taken before the store was touched, or now).
    ProgressCaption(countCaption);
    qint64 count = m_kindCounts.value(int(queryKind), -1);
    if (count < 0) {
        Statements().BuildDocumentQuery(doc, queryKind, paymentFilter, true);
        if (!doc.Open())
            return false;
        count = CappedCount(doc.FieldAsLargeInt(QStringLiteral("anzahl")));
        doc.Close();
    }
    ProgressMax(int(count));

    Statements().BuildDocumentQuery(doc, queryKind, paymentFilter, false, count);
    ProgressCaption(readCaption);
    if (!doc.Open())
        return false;
    TVatCheck* vatCheck = Context().VatCheck;
    while (!doc.Eof()) {
        const qint64 amount = Assembler().GetShadowOrder(doc, *m_auxCont, elapsed, euCheck);
        if (Assembler().LastPosted()) {
            m_result.Total += amount;
            const TPostedHead& order = Assembler().LastHead();
            if (vatCheck)
                vatCheck->AddDocument(order.OrderNo, order.VatSource, order.VatTarget, order.SourceVatId,
                                      order.Currency, amount,
                                      order.Date.isValid() ? QDateTime(order.Date, QTime(0, 0)) : QDateTime(),
                                      order.Platform);
            ProgressText(order.OrderNo);
        }
        ProgressMax(-1);
        if (StopRequested(failuresBefore)) {
            doc.Close();
            return false;
        }
        doc.Next();
    }
    m_partsReadAhead += doc.PartsReadAhead();
    doc.Close();
    // The list of documents itself may have broken off.
    return ReadFailures() == failuresBefore;
}

bool TCOMJTLSales::StopRequested(int failuresBefore)
{
    if (m_result.Cancelled || ReadFailures() > failuresBefore)
        return true;
    IProgress* progress = Context().Progress;
    if (progress && progress->Cancelled()) {
        m_result.Cancelled = true;
        m_result.StopReason = QStringLiteral("Das Einlesen wurde abgebrochen.");
        return true;
    }
    return false;
}

void TCOMJTLSales::ForgetBatches(bool readers)
{
    Positions().ForgetBatch(readers);
    Assembler().ForgetBatch(readers);
}

void TCOMJTLSales::CloseLookups()
{
    if (m_auxCont)
        m_auxCont->Close();
    Positions().CloseBatch();
    Assembler().CloseBatch();
}

