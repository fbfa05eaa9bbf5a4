#pragma once
#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "erp/reader/SalesReadContext.h"
#include "erp/reader/SalesReadRequest.h"
#include "settings/DATEVFunctions.h"
#include <functional>
#include <memory>

class ICurrencyRateQuestion;
class IProgress;
class TChangeLog;
class TAddTax;
struct TAddTaxSettings;
class TEUCountrys;
class TConfigDatabase;
class TMemTable;
class TOrderListModel;
class TOrderTables;
class TVatCheck;
class TWaitCursor;
struct TJTLWawiInfo;

// What the data module asks of the main window while it reads and re-checks.
class IDMMainView
{
public:
    virtual ~IDMMainView() = default;
    // Detach (false) or attach (true) the document grids.
    virtual void LinkGrids(bool on) = 0;
    // Shows or hides the VAT summary panel and loads its HTML.
    virtual void ShowVatHints(bool show, const QString& html) = 0;
    virtual void ShowCompanyInfo() = 0;
    // Shows the version caption (the settings object's) after a connection re-check.
    virtual void ShowVersionCaption(const QString& caption) { Q_UNUSED(caption); }
    // The store was emptied for another client: no read is shown, and nothing
    // can be exported until the next read.
    virtual void ShowNoRead() {}
};

// The sales reader the data module drives. It empties and fills the context's
// document store, adds the documents' amounts to the total, counts, feeds the VAT
// analysis with every document, and reports and logs its own errors.
class ISalesDocumentReader
{
public:
    virtual ~ISalesDocumentReader() = default;
    virtual TSalesReadResult ReadSalesDocuments(const TSalesReadRequest& request,
                                                const TSalesReadContext& context) = 0;
};
using TSalesReaderFactory = std::function<std::unique_ptr<ISalesDocumentReader>()>;

// The data module: start-up, the objects and memory tables of the current client,
// the document store, the lookups the ERP reader calls and the document read.
class TDMMain : public QObject
{
    Q_OBJECT
public:
    explicit TDMMain(QObject* parent = nullptr);
    ~TDMMain() override;

    // The purchase-tax articles of the current client.
    TAddTax* AddTax() const { return m_addTax.get(); }
    // Memory tables of the current client: customer-number translation, the client
    // list, payment methods with their debtor accounts, the payment filter of the
    // read and the purchase-tax articles.
    TMemTable* TAPKTranslate() const { return m_pkTranslate; }
    TMemTable* TAJTLMandanten() const { return m_clients; }
    TMemTable* TAJTLPayments() const { return m_payments; }
    TMemTable* TAJTLFilter() const { return m_paymentFilter; }
    TMemTable* TAAddEKTax() const { return m_addEKTax; }

    // Invoices plus credit notes of the last read that found documents.
    qint32 DocumentCount() const { return m_documentCount; }
    void SetDocumentCount(qint32 count) { m_documentCount = count; }
    // Whether the ERP has the POS cash book (found at start-up and by every re-check).
    bool HasPOSCashBook() const { return m_hasPOSCashBook; }
    // The document store the reads fill and the exports write from.
    TOrderTables* OrderTables() const { return m_orderTables.get(); }
    // The OSS return's store: the quarter it reads goes here, so that the main
    // window keeps its read and every action of it writes what it shows.
    TOrderTables* QuarterOrderTables() const { return m_quarterOrderTables.get(); }
    // The store's document list (filter and sort as set in the store) for the
    // document grid; it takes the list again whenever the store's list changes.
    TOrderListModel* OrderList() const { return m_orderList.get(); }
    // The local configuration database "MarrowbyConfig.db" (created by DataModuleCreate).
    TConfigDatabase* ConfigDatabase() const { return m_configDatabase.get(); }
    // Takes a configuration database opened elsewhere in place of its own.
    void SetConfigDatabase(std::unique_ptr<TConfigDatabase> config);
    // The question for a missing exchange rate: the exchange-rate dialog with the
    // ERP's default currency. Setting another returns the one it replaces.
    ICurrencyRateQuestion* RateQuestion() const { return m_rateQuestion.get(); }
    std::unique_ptr<ICurrencyRateQuestion> SetRateQuestion(std::unique_ptr<ICurrencyRateQuestion> question);
    // Change-log state and update check (created at the end of the start-up).
    TChangeLog* ChangeLog() const { return m_changeLog.get(); }
    // The client's own, EU, VAT-id and foreign country tables.
    TEUCountrys* EUCountries() const { return m_euCountries.get(); }
    // The ERP facts of the run (the process's one record; cleared at start-up,
    // filled by the probe of every re-check).
    static TJTLWawiInfo& WawiInfo();

    // The main window while it exists (null otherwise).
    IDMMainView* View() const { return m_view; }
    void SetView(IDMMainView* view) { m_view = view; }

    // The start-up before any window exists (the settings object exists already).
    // False when the program must end; ExitCode() then says with which code.
    bool DataModuleCreate();
    int ExitCode() const { return m_exitCode; }
    // The main window's set-up: re-checks the ERP connection (reloads the tables).
    // With SetProbeAfterShown(true) the ERP probe is left pending for RunPendingProbe().
    void PrepareDocumentTables();
    // The program's start: the ERP probe of the first re-check runs once the main
    // window is shown (it counts every invoice of the ERP, which takes a while
    // with a long history); the window fills in its facts when they come.
    void SetProbeAfterShown(bool later) { m_probeAfterShown = later; }
    bool ProbePending() const { return m_probePending; }
    // Runs a pending ERP probe and shows its facts in the view; nothing when none is pending.
    void RunPendingProbe();
    // The end of the process: writes the memory tables.
    void DataModuleDestroy();

    // The start-up connection test: CheckModul for "POS_KassenBuch"; true when the
    // ERP database answered.
    bool CheckPOSModule();
    // Re-check of the ERP connection: reloads the client's tables, tests the
    // connection (asking for it while it fails), runs the ERP probe.
    void RefreshERPConnection();
    // Set when the user left the connection dialog: the program ends.
    bool TerminateRequested() const { return m_terminate; }
    void RequestTerminate();
    // True when the ERP settings select documents by last key ("OS/DocSelectType" "id").
    static bool SelectByLastKey();

    // The client list (with several clients): the rows stored in the main settings
    // file, or the one client of the settings object; the first row is current.
    void LoadClients();
    // The client switch: leaving a client saves its tables and settings files;
    // the new row's client gets its settings, tables and ERP connection. When
    // something could not be written, the user is asked whether to give it up;
    // on "Nein" (and without a window) the switch does not happen: false, and
    // the client keeps its tables as they are.
    bool ClientBeforeScroll();
    void ClientAfterScroll();

    // Memory tables of the current client in the main settings file.
    void LoadTables();
    void SaveTables(bool onlyMemTables);

    // Lookups the ERP reader calls for every document.
    bool LookupPKTranslate(const QString& customerNo, const QString& mail, qint64& account);
    qint32 LookupPaymentDebtor(const QString& paymentId, const QString& currency);

    // Reads the documents of a period into the document store. The counts are
    // meaningful only when the result is true.
    bool ReadDocuments(const QDate& fromDate, const QDate& toDate, TReadKinds kinds, const QString& customerFilter,
                       TSalesReadResult& result);
    // The OSS return's read: the documents of a quarter, of every kind, by its
    // dates whatever the ERP settings select, into QuarterOrderTables(). True when
    // the quarter was read to its end (an empty quarter included); after a failed
    // read the user has been told why. The window's read and its counts stay.
    bool ReadQuarterDocuments(const QDate& firstDay, const QDate& lastDay);
    // Invoices plus credit notes of the last quarter read (0 after a failed one).
    qint32 QuarterDocumentCount() const { return m_quarterDocumentCount; }
    // Writes what the document store holds through an export writer (the DATEV EXTF
    // files; the XML kind has no writer in this build and writes nothing) and, when
    // documents are selected by last key, offers to store the highest exported keys.
    // True when the writer wrote every file it claims and left no document out.
    bool ExportDocuments(int documentCount, TExportKind exportKind, bool masterDataOnly);
    // The files of the last export (empty before one).
    const QStringList& LastExportFiles() const { return m_lastExportFiles; }
    // With several clients: the name of the client whose DATEV export of this
    // session wrote the files in the folder (empty when none did).
    QString ExportFolderOwner(const QString& folder) const;
    // The name of the current client in the client list (empty without one).
    QString CurrentClientName() const;
    // True while a read runs.
    bool Reading() const { return m_reading; }
    // False when the last read stopped before the store was touched (wrong dates,
    // no database, no reader): the store still holds the read before it.
    bool LastReadTouchedStore() const { return m_touchedStore; }
    // True when the last read failed part of the way: the store holds what was read.
    bool LastReadIncomplete() const { return m_incomplete; }
    // Why the last read is incomplete, for the user ("" after a complete read).
    QString IncompleteReadNote() const { return m_incompleteNote; }
    // Every export from the store asks this first: after an incomplete read the
    // user decides whether to write from it; true when the export may go on.
    bool ConfirmExportOfIncompleteRead() const;
    // True when the sales reader of the last read finished without error (an
    // empty period included).
    bool LastReaderSucceeded() const { return m_readerSucceeded; }
    // The last read that reached the reader: the period it was asked for and the
    // months of the documents it stored. The window, the DATEV export and the
    // Taxora export take the period from here. Empty before the first read.
    const TSalesReadResult& LastRead() const { return m_lastRead; }
    // For a store filled another way: the read its documents stand for.
    void SetLastRead(const TSalesReadResult& read)
    {
        m_lastRead = read;
        m_haveRead = true;
    }

    // Replaces the ERP's sales reader that ReadDocuments uses (an empty factory restores it).
    static void SetSalesReaderFactory(TSalesReaderFactory factory);
    // The store, lookups and tables of the data module that an ERP reader works with.
    TSalesReadContext ReadContext();

private:
    void CreateTables();

    std::unique_ptr<TAddTax> m_addTax;
    std::unique_ptr<ICurrencyRateQuestion> m_rateQuestion;
    TMemTable* m_pkTranslate = nullptr;
    TMemTable* m_clients = nullptr;
    TMemTable* m_payments = nullptr;
    TMemTable* m_paymentFilter = nullptr;
    TMemTable* m_addEKTax = nullptr;
    // True while the client list is being loaded (rows may be inserted only then).
    bool m_loadingClients = false;
    qint32 m_documentCount = 0;
    bool m_hasPOSCashBook = false;
    std::unique_ptr<TOrderTables> m_orderTables;
    // Declared after the store: it goes first.
    std::unique_ptr<TOrderListModel> m_orderList;
    std::unique_ptr<TOrderTables> m_quarterOrderTables;
    qint32 m_quarterDocumentCount = 0;
    std::unique_ptr<TConfigDatabase> m_configDatabase;
    std::unique_ptr<TChangeLog> m_changeLog;
    std::unique_ptr<TEUCountrys> m_euCountries;
    IDMMainView* m_view = nullptr;
    QStringList m_lastExportFiles;
    // Export folder (cleaned path) -> the name of the client whose export wrote its files.
    QHash<QString, QString> m_exportFolderOwners;

    bool m_reading = false;
    bool m_terminate = false;
    bool m_destroyed = false;
    bool m_probeAfterShown = false;
    bool m_probeLater = false;
    bool m_probePending = false;
    bool m_touchedStore = false;
    bool m_incomplete = false;
    QString m_incompleteNote;
    bool m_readerSucceeded = false;
    TSalesReadResult m_lastRead;
    // A read (or SetLastRead) gave the store its documents since the start or the last client switch.
    bool m_haveRead = false;
    int m_exitCode = 0;
};

// What the purchase-tax articles take from the settings as they stand now.
TAddTaxSettings AddTaxSettings();
// The note of a read that failed part of the way.
QString IncompleteReadText();

// The data module of the process (null before start-up and in tests that do not create one).
extern TDMMain* DMMain;
