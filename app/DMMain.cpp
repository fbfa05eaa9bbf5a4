#include "app/DMMain.h"

#include "settings/ui/ProgramReadSettings.h"
#include "app/MDLDBSettings.h"
#include "app/OrderListModel.h"
#include "erp/issues/ExportCoverage.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocument.h"
#include "erp/reader/COMJTLSales.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "erp/sql/SQLCont.h"
#include "erp/reader/COMJTL.h"
#include "settings/GloDATEV.h"
#include "base/ModalResult.h"
#include "settings/QuantitativeThresholdValues.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/VatCheck.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "base/SortAndText.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ui/GridExport.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"
#include "settings/KnowledgeBase.h"
#include "base/CommonFunc.h"
#include "base/UrlOpener.h"
#include "base/WaitCursor.h"
#include "base/MemTableXML.h"
#include "base/ui/MDLHinweis.h"
#include "export/EXTFExport.h"
#include "export/AddTax.h"
#include "settings/ExportBatch.h"
#include "service/ChangeLog.h"
#include "service/ui/ServiceDialogs.h"
#include "taxrules/ui/MDLCurrency.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "settings/AbrechZeitraum.h"

#include <QLabel>
#include <QPushButton>

#include "taxrules/ConfigDatabase.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <limits>

TDMMain* DMMain = nullptr;

namespace {
const QString kReadCaption = QStringLiteral("Beleg-Import");
// The group of the main settings file that holds the client list.
const char* const kClientListGroup = "Mandanten";

TSalesReaderFactory& ReaderFactory()
{
    static TSalesReaderFactory factory;
    return factory;
}

// The ERP's sales reader behind the data module's read.
class TERPSalesReader : public ISalesDocumentReader
{
public:
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest& request, const TSalesReadContext& context) override
    {
        // Its own connections; the shared one of the read is released by its destructor.
        TCOMJTLSales reader(context.Settings, &ProcessWawiInfo());
        reader.Tell = &AskByPrompt;
        reader.SetContext(context);
        return reader.ReadSalesDocuments(request);
    }
};

bool NoSave()
{
    return GlobalLocal && GlobalLocal->Flags->NoSave;
}

QString MainConfigFile()
{
    return GlobalLocal ? GlobalLocal->ConfigFileName(QString()) : QString();
}

QString ClientGroup()
{
    return GlobalLocal ? GlobalLocal->Client : QStringLiteral("Client01");
}

// How the country tables are kept: the current client's group, the switch
// "-NOSAVE", the edition; a load that completes the EU list saves the settings.
TCountryTableStorage CountryTableStorage()
{
    TCountryTableStorage storage;
    if (!GlobalLocal)
        return storage;
    storage.Client = GlobalLocal->Client;
    storage.NoSave = GlobalLocal->Flags->NoSave;
    storage.BMD = GlobalLocal->EditionSwitches.BMD;
    storage.SaveConfig = [] {
        if (!GlobalLocal)
            return;
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->SaveConfig();
    };
    return storage;
}

// The ERP's monthly exchange factors for the VAT analysis. Each lookup opens a
// connection of its own, so that the read's shared connection stays open.
TCurrencyFactorLookup CurrencyFactorLookup()
{
    if (!GlobalLocal)
        return {};
    const TMSSQLParam params = GlobalLocal->JTL->SQLServer;
    const QString versionKey = ProcessWawiInfo().VersionKey;
    return [params, versionKey](const QString& currency, const QDateTime& date) {
        return TCOMJTL::CurFactor(params, versionKey, currency, date.date(), &AskByPrompt);
    };
}

void LogTableError(const QString& what, const QString& error)
{
    if (!error.isEmpty())
        WriteLog(what + QStringLiteral(": ") + error);
}

// A table that could not be written stays in memory; the user learns which one,
// where and why (the error names the file and the reason).
void ReportTableWriteError(const QString& table, const QString& error)
{
    LogTableError(table, error);
    ShowMessageBox(QStringLiteral("Konfiguration"),
                   QStringLiteral("Die Tabelle %1 konnte nicht gespeichert werden und bleibt im Speicher.\n%2")
                       .arg(table, error),
                   TMsgDlgType::Error);
}
}

// Steps of the data module that need none of its private state.
static void SortTable(TMemTable& table, const QString& fieldList, bool descending);
static void ShowLSPOSNotice();
static void ShowNoDatabaseHint();
static bool CheckModul(const QString& tableName, bool& answered);
static void SwitchOffPaymentLedgerPriority();
static void MarkChanged(TMemTable& table);
static bool WriteTable(TMemTable& t);
static QStringList WriteClientTables(const TDMMain& dm);
static void PrepareOrderTables(TOrderTables& store);
static TSalesReadResult ReadIntoStore(TDMMain& dm, TOrderTables& store, const TSalesReadRequest& request,
                                      QString* vatHtml, bool* renewed);
static int StoredDocuments(const TOrderTables& store);
static bool PrepareReadRequest(const QDate& fromDate, const QDate& toDate, TReadKinds kinds,
                               const QString& customerFilter, TSalesReadRequest& request);
static bool TakeReadOutcome(const TSalesReadResult& counts, const TOrderTables& store, TWaitCursor& wait,
                            TSalesReadResult& result, qint32& documentCount, bool& incomplete,
                            QString& incompleteNote);

TDMMain::TDMMain(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("DMMain"));
    CreateTables();
    m_addTax = std::make_unique<TAddTax>();
    m_addTax->Settings = AddTaxSettings();
    m_rateQuestion = std::make_unique<TCurrencyDialogQuestion>([] { return ProcessWawiInfo().DefaultCurrency; });
    m_euCountries = std::make_unique<TEUCountrys>();
    m_euCountries->Storage = [] { return CountryTableStorage(); };
    m_orderTables = std::make_unique<TOrderTables>();
    m_orderTables->Tell = &AskByPrompt;
    PrepareOrderTables(*m_orderTables);
    m_quarterOrderTables = std::make_unique<TOrderTables>();
    m_quarterOrderTables->Tell = &AskByPrompt;
    m_orderList = std::make_unique<TOrderListModel>(*m_orderTables);
    // The client's tables go into the main settings file with every save of the
    // settings, so that "gespeichert" holds for them too.
    if (GlobalLocal)
        GlobalLocal->SettingsTables = [this] {
            return QList<TMemTable*>{m_addTax->TAAddTax, m_euCountries->TAOwnCountries(), m_euCountries->TAEUCountries(),
                                     m_euCountries->TAForeignCountries(), m_euCountries->TAIDCountries(), m_addEKTax,
                                     m_pkTranslate, m_payments, m_paymentFilter};
        };
    m_orderList->Reload();
    m_orderTables->AddOrderListListener([this] { m_orderList->Reload(); });
}

void TDMMain::SetConfigDatabase(std::unique_ptr<TConfigDatabase> config)
{
    m_configDatabase = std::move(config);
}

TSalesReadContext TDMMain::ReadContext()
{
    TSalesReadContext s;
    s.Settings = ProgramReadSettings();
    s.LookupPKTranslate = [this](const QString& customerNo, const QString& email, qint64& account) {
        return LookupPKTranslate(customerNo, email, account);
    };
    s.LookupPaymentDebtor = [this](const QString& paymentId, const QString& currency) -> qint64 {
        return LookupPaymentDebtor(paymentId, currency);
    };
    s.Store = m_orderTables.get();
    s.PaymentFilter = m_paymentFilter;
    s.EUCountries = m_euCountries.get();
    s.ConfigDatabase = m_configDatabase.get();
    return s;
}

static void SwitchOffPaymentLedgerPriority()
{
    GlobalLocal->JTL->PaymentToLedgerPrio = false;
    GlobalLocal->ConfigChanged = true;
}

bool TDMMain::SelectByLastKey()
{
    // The ERP settings keep "OS/DocSelectType" "id" as 0.
    return GlobalLocal && GlobalLocal->JTL->DocSelectType == 0;
}

// A local installation must not run from the Windows program folder: its
// settings could not be written there.
static void WarnOfLocalIniInProgramFolder()
{
    if (GlobalLocal->Flags->LocalIni && GlobalLocal->ProgramFolder.startsWith(QStringLiteral("c:\\Programme")))
        MessageDlg(QStringLiteral("Installation"),
                   QStringLiteral("Achtung:\n\"LocalINI Installationen dürfen nicht\nim \"Windows Programm "
                                  "Verzeichnis\"\nausgeführt werden.\nDies kann zu Problemen beim Speichern der "
                                  "Konfiguration führen.\n\nBitte verlegen Sie das Verzeichnis der Schnittstelle."),
                   TMsgDlgType::Warning, {Btn::OK});
}

// The client of the current row of the client list becomes the client of the
// settings object; false when the list has no current row. company receives the
// row's company filter.
static bool TakeListedClient(const TMemRecord& row, QString& company)
{
    if (!row.IsValid())
        return false;
    GlobalLocal->Client = row.AsString(QStringLiteral("WebShopNo"));
    GlobalLocal->ClientIdentity = row.AsString(QStringLiteral("URL"));
    const qint32 number = row.AsInteger(QStringLiteral("No"));
    GlobalLocal->ClientNo = number > 0 ? number : 1;
    company = row.AsString(QStringLiteral("SubShopID"));
    TDMMain::WawiInfo().CompanyFilter = company;
    return true;
}

bool TDMMain::DataModuleCreate()
{
    const bool trace = GlobalLocal && GlobalLocal->Flags->Trace;
    auto traceStep = [trace](const QString& text) {
        if (trace)
            ShowMessage(text);
    };
    m_exitCode = 0;
    m_terminate = false;
    m_loadingClients = false;
    // The ERP facts start empty (version key and text, company filter included).
    WawiInfo() = TJTLWawiInfo();
    m_hasPOSCashBook = false;
    traceStep(QStringLiteral("Start DMMain"));
    m_configDatabase = std::make_unique<TConfigDatabase>(GlobalLocal->DefaultConfigFolder(),
                                                         QStringLiteral("MarrowbyConfig.db"), QStringLiteral("Corrant"),
                                                         &AskByPrompt);
    m_configDatabase->SetImportSettings([] { return MainConfigFile(); },
                                        [] { return GlobalLocal ? int(GlobalLocal->ClientCount) : 0; });
    m_addTax->ConfigDatabase = m_configDatabase.get();
    traceStep(QStringLiteral("DMMain Classes Created"));

    WarnOfLocalIniInProgramFolder();

    if (!GlobalLocal->CheckRequiredLibraries(1, &AskByPrompt)) {
        m_exitCode = 1;
        return false;
    }

    GlobalLocal->EditionSwitches.SeveralClients = InstallDefaults().SeveralClients;
    GlobalLocal->EditionSwitches.SetTaxoraEdition();
    GlobalLocal->ClientIdentity = QStringLiteral("BELLWYN");
    GlobalLocal->ClientCount = 1;

    traceStep(QStringLiteral("DMMain MM prepared"));
    const bool newDatabase = m_configDatabase->InitModules();
    if (m_configDatabase->Failed()) {
        m_exitCode = 1;
        return false;
    }

    // The current client: with several clients the current row of the client list.
    bool fromList = false;
    QString company;
    if (GlobalLocal->EditionSwitches.SeveralClients) {
        LoadClients();
        fromList = TakeListedClient(m_clients->CurrentRecord(), company);
    }
    const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
    GlobalLocal->LoadConfig(section);
    GlobalLocal->LoadFilesConfig(section);
    if (GlobalLocal->TerminateRequested) {
        m_exitCode = 1;
        return false;
    }
    if (fromList)
        GlobalLocal->JTL->SubShopID = company;
    m_configDatabase->SetClient(fromList ? GlobalLocal->ClientNo : 1);

    if (newDatabase && GlobalLocal->JTL->IgnoreLSPOSOrder)
        ShowLSPOSNotice();

    // While the ERP database does not answer, ask for its connection; leaving the
    // dialog any other way than with a working connection ends the program.
    while (!CheckPOSModule()) {
        TMDLDBSettings dialog;
        if (dialog.exec() != mrOk) {
            RequestTerminate();
            // The pending end runs here, before any message loop exists.
            QCoreApplication::processEvents();
            return false;
        }
    }

    traceStep(QStringLiteral("DMMain checkmodul"));
    m_changeLog = std::make_unique<TChangeLog>(31, GlobalLocal->ConfigFolder(true));
    m_changeLog->ConfigDatabase = m_configDatabase.get();
    GiveInstallation(*m_changeLog);
    GiveServiceDialogs(*m_changeLog);
    traceStep(QStringLiteral("DMMain changelog"));
    m_changeLog->LoadState();
    if (!GlobalLocal->Flags->NoUpdateCheck)
        m_changeLog->CheckForUpdate();
    // "-UPDATE" (or an installer that was started) ends the program here.
    if (m_changeLog->TerminateRequested()) {
        m_terminate = true;
        return false;
    }
    traceStep(QStringLiteral("DMMain finished"));
    return true;
}

void TDMMain::LoadClients()
{
    m_loadingClients = true;
    TMemTable& clients = *m_clients;
    clients.EmptyTable();
    clients.Open();
    QString error;
    TUserMessages notices;
    if (LoadTableFromXml(MainConfigFile(), clients, QString::fromLatin1(kClientListGroup), &error, &notices) < 0)
        LogTableError(clients.Name(), error);
    TellUser(&AskByPrompt, notices);
    if (clients.RecordCount() == 0 && !InstallDefaults().Clients.isEmpty()) {
        // No list stored: the clients the installation starts with.
        int number = 0;
        for (const TInstallClient& client : InstallDefaults().Clients) {
            ++number;
            clients.Append();
            clients.SetValue(QStringLiteral("URL"), QString());
            clients.SetValue(QStringLiteral("WebShopNo"), TGlobalCommon::ClientKey(number));
            clients.SetValue(QStringLiteral("SubShopID"), client.CompanyFilter);
            clients.SetValue(QStringLiteral("Mandant"), client.Name);
            clients.SetValue(QStringLiteral("No"), number);
            clients.Post();
        }
        clients.SetTag(1);
    } else if (clients.RecordCount() == 0) {
        // No list stored: the one client of the settings object.
        clients.Append();
        clients.SetValue(QStringLiteral("URL"), GlobalLocal ? GlobalLocal->ClientIdentity : QString());
        clients.SetValue(QStringLiteral("WebShopNo"), TGlobalCommon::ClientKey(1));
        clients.SetValue(QStringLiteral("Mandant"), QStringLiteral("Mandant 1"));
        clients.SetValue(QStringLiteral("No"), 1);
        clients.Post();
        clients.SetTag(0);
    }
    clients.First();
    if (GlobalLocal)
        GlobalLocal->ClientCount = clients.RecordCount();
    m_loadingClients = false;
}

bool TDMMain::ClientBeforeScroll()
{
    if (m_loadingClients || !GlobalLocal)
        return true;
    // Everything of the client that is left is written first: its tables and
    // both settings files. The tables keep their rows until the switch is sure.
    QStringList unwritten = WriteClientTables(*this);
    // A client without payment rows books no payment by ledger: that belongs in
    // its settings file, which is written next and not again before the switch.
    if (!NoSave() && !unwritten.contains(m_payments->Name()) && m_payments->RecordCount() == 0)
        SwitchOffPaymentLedgerPriority();
    GlobalLocal->ConfigChanged = true;
    if (!GlobalLocal->SaveConfig())
        unwritten << GlobalLocal->ConfigFileName(QString());
    GlobalLocal->FilesConfigChanged = true;
    if (!GlobalLocal->SaveFilesConfig())
        unwritten << GlobalLocal->ConfigFileName(QStringLiteral("Files"));
    if (!unwritten.isEmpty()) {
        // What was not written would be lost with the switch: only the user may
        // give it up. Without a window nobody is asked, and the client stays.
        const bool discard =
            m_view && AskYesNo(QStringLiteral("Mandant wechseln"),
                               QStringLiteral("Nicht gespeichert werden konnten:\n%1\n\nBeim Wechsel des Mandanten "
                                              "gehen diese Daten verloren.\nSoll trotzdem gewechselt werden?")
                                   .arg(unwritten.join(QLatin1Char('\n'))),
                               TMsgDlgType::Warning);
        if (!discard) {
            WriteLog(QStringLiteral("Mandantenwechsel abgebrochen, nicht gespeichert: ") + unwritten.join(QStringLiteral(", ")));
            return false;
        }
        WriteLog(QStringLiteral("Mandantenwechsel, verworfen: ") + unwritten.join(QStringLiteral(", ")));
        // Given up by the user: nothing of it may reach the next client's settings.
        for (TMemTable* t : {m_addTax->TAAddTax, m_addEKTax, m_pkTranslate, m_payments, m_paymentFilter}) {
            ClearDataset(t);
            t->SetTag(0);
        }
        for (TMemTable* t : {m_euCountries->TAOwnCountries(), m_euCountries->TAEUCountries(),
                             m_euCountries->TAForeignCountries(), m_euCountries->TAIDCountries()}) {
            t->EmptyTable();
            t->SetTag(0);
        }
        return true;
    }
    // Everything is written: the tables are emptied as at every save.
    SaveTables(false);
    return true;
}

// Writes every table of the client without emptying one; the names of those
// that could not be written.
static QStringList WriteClientTables(const TDMMain& dm)
{
    QStringList unwritten;
    if (NoSave())
        return unwritten;
    const QString file = MainConfigFile();
    const QString group = ClientGroup();
    TEUCountrys* euCountries = dm.EUCountries();
    for (TMemTable* t : {dm.AddTax()->TAAddTax, euCountries->TAOwnCountries(), euCountries->TAEUCountries(),
                         euCountries->TAForeignCountries(), euCountries->TAIDCountries()}) {
        QString error;
        if (!SaveTableToXml(file, *t, group, false, true, false, QString(), &error)) {
            ReportTableWriteError(t->Name(), error);
            unwritten << t->Name();
        }
    }
    SortTable(*dm.TAPKTranslate(), QStringLiteral("XTCKd"), false);
    for (TMemTable* t : {dm.TAAddEKTax(), dm.TAPKTranslate(), dm.TAJTLPayments(), dm.TAJTLFilter()})
        if (!WriteTable(*t))
            unwritten << t->Name();
    return unwritten;
}

// Writes a memory table of the client into the main settings file; false
// (the user was told) when it could not be written.
static bool WriteTable(TMemTable& t)
{
    // True when the table is written; an edit made while it was written marks it
    // again and is written with it.
    const QString file = MainConfigFile();
    const QString group = ClientGroup();
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString error;
        if (!SaveTableToXml(file, t, group, false, true, false, QString(), &error)) {
            ReportTableWriteError(t.Name(), error);
            return false;
        }
        if (t.Tag() != 1)
            return true;
    }
    ReportTableWriteError(t.Name(), QStringLiteral("Die Tabelle wurde während des Speicherns geändert: %1").arg(file));
    return false;
}

void TDMMain::ClientAfterScroll()
{
    if (m_loadingClients || !GlobalLocal)
        return;
    TWaitCursor wait;
    const TMemRecord row = m_clients->CurrentRecord();
    if (!row.IsValid())
        return;
    const QString key = row.AsString(QStringLiteral("WebShopNo"));
    const QString identity = row.AsString(QStringLiteral("URL"));
    const QString company = row.AsString(QStringLiteral("SubShopID"));
    const qint32 number = row.AsInteger(QStringLiteral("No"));
    GlobalLocal->Client = key;
    const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
    GlobalLocal->LoadConfig(section);
    GlobalLocal->LoadFilesConfig(section);
    GlobalLocal->ClientIdentity = identity;
    GlobalLocal->JTL->SubShopID = company;
    WawiInfo().CompanyFilter = company;
    GlobalLocal->ClientNo = number;
    if (m_configDatabase)
        m_configDatabase->SetClient(GlobalLocal->ClientNo);
    // Reloads the memory tables of the new client as well.
    RefreshERPConnection();
    PrepareOrderTables(*m_orderTables);
    // Nothing of the other client's read stays: no counts, no period, no keys to store.
    m_lastRead = TSalesReadResult();
    m_haveRead = false;
    m_documentCount = 0;
    m_touchedStore = false;
    m_incomplete = false;
    m_incompleteNote.clear();
    m_readerSucceeded = false;
    if (m_view) {
        m_view->ShowNoRead();
        m_view->ShowCompanyInfo();
    }
}

QString TDMMain::CurrentClientName() const
{
    const TMemRecord row = m_clients->CurrentRecord();
    return row.IsValid() ? row.AsString(QStringLiteral("Mandant")) : QString();
}

QString TDMMain::ExportFolderOwner(const QString& folder) const
{
    return m_exportFolderOwners.value(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

void TDMMain::PrepareDocumentTables()
{
    m_probeLater = m_probeAfterShown;
    RefreshERPConnection();
    m_probeLater = false;
}

void TDMMain::RunPendingProbe()
{
    if (!m_probePending)
        return;
    m_probePending = false;
    TCOMJTL reader(ProgramReadSettings(), &WawiInfo());
    reader.Tell = &AskByPrompt;
    reader.ReadWawiInfo(WawiInfo());
    m_hasPOSCashBook = WawiInfo().HasPOSCashBook;
    if (m_view)
        m_view->ShowCompanyInfo();
}

TJTLWawiInfo& TDMMain::WawiInfo()
{
    return ProcessWawiInfo();
}

void TDMMain::RequestTerminate()
{
    m_terminate = true;
    // Ends the message loop once the current event has run to its end. Before the
    // loop runs nothing is ended here: the start-up sees the request and builds no
    // main window.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

// Whether a table of that name exists in the ERP database; answered becomes
// false when the ERP database did not answer the query.
static bool CheckModul(const QString& tableName, bool& answered)
{
    answered = true;
    bool exists = false;
    // Table names are the program's own; anything but a plain name is no table.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!plainName.match(tableName).hasMatch())
        return false;
    TSQLCont cont(GlobalLocal ? GlobalLocal->JTL->SQLServer : TMSSQLParam(), QStringLiteral("CheckModul"), false);
    cont.SetMessageWindow(&AskByPrompt);
    try {
        cont.AddSQL(QStringLiteral("SELECT count(*) as anzahl FROM Information_Schema.Tables"));
        cont.AddSQL(QStringLiteral("where (Table_Name = '") + tableName + QStringLiteral("')"));
        cont.OpenWithoutMessage();
        exists = !cont.Eof() && cont.FieldAsInteger(QStringLiteral("anzahl")) == 1;
        cont.Close();
    } catch (const ESQLContError& e) {
        // No connection, wrong credentials, missing driver: the database did not answer.
        answered = false;
        WriteLog(QStringLiteral("CheckModul: ") + TSQLCont::MaskPassword(e.Text()));
    }
    cont.Disconnect();
    return exists;
}

bool TDMMain::CheckPOSModule()
{
    bool answered = true;
    m_hasPOSCashBook = CheckModul(QStringLiteral("POS_KassenBuch"), answered);
    WawiInfo().HasPOSCashBook = m_hasPOSCashBook;
    return answered;
}

void TDMMain::RefreshERPConnection()
{
    LoadTables();
    if (!GlobalLocal)
        return;
    TMSSQLParam& sql = GlobalLocal->JTL->SQLServer;
    // An empty password is a valid set-up (trusted or integrated logins); without a
    // server, database or user there is nothing to test.
    if (!sql.Server.isEmpty() && !sql.Database.isEmpty() && !sql.User.isEmpty()) {
        TCOMJTL reader(ProgramReadSettings(), &WawiInfo());
        reader.Tell = &AskByPrompt;
        QString serverText;
        reader.CheckConnection(serverText);
        sql.ServerVersion = serverText;
        bool goOn = true;
        if (reader.ConnectionError) {
            TMDLDBSettings dialog(m_view ? dynamic_cast<QWidget*>(m_view) : nullptr);
            if (dialog.exec() != mrOk) {
                RequestTerminate();
                goOn = false;
            }
        }
        // The user chose to end the program: no further test and no probe messages.
        if (goOn) {
            reader.ConnectionError = false;
            reader.CheckConnection(serverText);
            GlobalLocal->JTL->SQLServer.ServerVersion = serverText;
            if (m_probeLater) {
                m_probePending = true;
            } else {
                m_probePending = false;
                reader.ReadWawiInfo(WawiInfo());
                m_hasPOSCashBook = WawiInfo().HasPOSCashBook;
            }
        }
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        if (m_view)
            m_view->ShowVersionCaption(GlobalLocal->VersionCaption);
    }
    if (GlobalLocal->DATEV && GlobalLocal->DATEV->Thresholds)
        GlobalLocal->DATEV->Thresholds->MarkCountriesInData(*m_euCountries->TAForeignCountries());
}

void TDMMain::DataModuleDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    SaveTables(true);
}

std::unique_ptr<ICurrencyRateQuestion> TDMMain::SetRateQuestion(std::unique_ptr<ICurrencyRateQuestion> question)
{
    std::swap(m_rateQuestion, question);
    return question;
}

TDMMain::~TDMMain()
{
    if (GlobalLocal)
        GlobalLocal->SettingsTables = nullptr;
    if (DMMain == this)
        DMMain = nullptr;
}

static void MarkChanged(TMemTable& table)
{
    if (table.Tag() != -1)
        table.SetTag(1);
}

void TDMMain::CreateTables()
{
    auto make = [this](const QString& name) {
        auto* t = new TMemTable(name, this);
        return t;
    };
    m_pkTranslate = make(QStringLiteral("TAPKTranslate"));
    m_pkTranslate->AddField(QStringLiteral("XTCKd"), TFieldType::String, 50);
    m_pkTranslate->AddField(QStringLiteral("DatevKonto"), TFieldType::Integer);
    m_pkTranslate->AddField(QStringLiteral("Mail"), TFieldType::String, 300);

    m_clients = make(QStringLiteral("TAJTLMandanten"));
    // Moving to another row switches the client; rows come only from the stored list.
    m_clients->OnBeforeInsert = [this](TMemTable&) { return m_loadingClients; };
    m_clients->OnBeforeScroll = [this](TMemTable&) { return ClientBeforeScroll(); };
    m_clients->OnAfterScroll = [this](TMemTable&) { ClientAfterScroll(); };
    m_clients->AddField(QStringLiteral("URL"), TFieldType::String, 200);
    m_clients->AddField(QStringLiteral("WebShopNo"), TFieldType::String, 10);
    m_clients->AddField(QStringLiteral("SubShopID"), TFieldType::String, 20).DisplayLabel = QStringLiteral("Firma");
    m_clients->AddField(QStringLiteral("Mandant"), TFieldType::String, 100);
    m_clients->AddField(QStringLiteral("No"), TFieldType::Integer);

    m_payments = make(QStringLiteral("TAJTLPayments"));
    m_payments->AddField(QStringLiteral("Debitor"), TFieldType::Integer);
    m_payments->AddField(QStringLiteral("Payment"), TFieldType::String, 100);
    m_payments->AddField(QStringLiteral("ID"), TFieldType::Integer);
    m_payments->AddField(QStringLiteral("Currency"), TFieldType::String, 4);

    m_paymentFilter = make(QStringLiteral("TAJTLFilter"));
    m_paymentFilter->AddField(QStringLiteral("Filter"), TFieldType::Boolean);
    m_paymentFilter->AddField(QStringLiteral("Payment"), TFieldType::String, 32);
    m_paymentFilter->AddField(QStringLiteral("ID"), TFieldType::Integer);

    m_addEKTax = make(QStringLiteral("TAAddEKTax"));
    m_addEKTax->AddField(QStringLiteral("ID"), TFieldType::Integer);
    m_addEKTax->AddField(QStringLiteral("article"), TFieldType::String, 100);
    m_addEKTax->AddField(QStringLiteral("tax"), TFieldType::Float);
    m_addEKTax->AddField(QStringLiteral("bruttonetto"), TFieldType::Boolean);
    m_addEKTax->AddField(QStringLiteral("automatic"), TFieldType::Boolean);
    m_addEKTax->AddField(QStringLiteral("ledger"), TFieldType::Integer);
    m_addEKTax->AddField(QStringLiteral("minus"), TFieldType::Boolean);

    // Every posted or deleted row marks its table changed, edits of existing
    // rows included, so that the next save writes them.
    for (TMemTable* t : {m_pkTranslate, m_payments, m_paymentFilter, m_addEKTax}) {
        t->OnAfterPost = [this](TMemTable& table) { MarkChanged(table); };
        t->OnAfterDelete = [this](TMemTable& table) { MarkChanged(table); };
    }
    // A new purchase cost kind is not taken automatically until the user says so.
    m_addEKTax->OnAfterPost = [this](TMemTable& table) {
        if (table.Tag() != -1 && table.FieldByName(QStringLiteral("automatic")).IsNull()) {
            table.Edit();
            table.SetValue(QStringLiteral("automatic"), false);
            table.Post();
            return;
        }
        MarkChanged(table);
    };
    for (TMemTable* t : {m_pkTranslate, m_clients, m_payments, m_paymentFilter, m_addEKTax})
        t->Open();
}

TAddTaxSettings AddTaxSettings()
{
    TAddTaxSettings settings;
    if (GlobalLocal) {
        settings.SourceKind = GlobalLocal->EditionSwitches.SourceKind;
        settings.Client = GlobalLocal->Client;
        settings.VATService = GlobalLocal->EditionSwitches.VATService;
        settings.NoSave = GlobalLocal->Flags->NoSave;
    }
    return settings;
}

void TDMMain::LoadTables()
{
    const QString file = MainConfigFile();
    const QString group = ClientGroup();
    // The purchase-tax articles first; rows still held follow the rule below.
    TMemTable* articles = m_addTax->TAAddTax;
    const bool held = articles->Active() && articles->RecordCount() > 0;
    if (!(held && articles->Tag() == 1 && NoSave())) {
        m_addTax->Settings = AddTaxSettings();
        if (held)
            m_addTax->Save(file, false);
        TUserMessages notices;
        m_addTax->Load(file, true, &notices);
        TellUser(&AskByPrompt, notices);
    }
    if (GlobalLocal)
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
    for (TMemTable* t : {m_addEKTax, m_pkTranslate, m_payments, m_paymentFilter}) {
        // A re-check reloads tables that still hold their rows: write what was
        // changed first and start from an empty table, so that the table ends
        // with one copy of its rows. Without saving, changed rows stay as they are.
        if (t->Active() && t->RecordCount() > 0) {
            if (t->Tag() == 1) {
                if (NoSave())
                    continue;
                QString error;
                if (!SaveTableToXml(file, *t, group, false, true, false, QString(), &error)) {
                    LogTableError(t->Name(), error);
                    continue;
                }
            }
            ClearDataset(t);
        }
        QString error;
        TUserMessages notices;
        if (LoadTableFromXml(file, *t, group, &error, &notices) < 0)
            LogTableError(t->Name(), error);
        TellUser(&AskByPrompt, notices);
    }

    // The country tables: the same rule. Their own load starts from empty tables.
    bool countriesHeld = false;
    for (TMemTable* t : {m_euCountries->TAOwnCountries(), m_euCountries->TAEUCountries(),
                         m_euCountries->TAForeignCountries(), m_euCountries->TAIDCountries()})
        countriesHeld = countriesHeld || (t->Active() && t->RecordCount() > 0);
    if (countriesHeld) {
        // Without saving the rows stay as they are; a failed write keeps them too.
        if (NoSave())
            return;
        TUserMessages errors;
        const bool saved = m_euCountries->SaveTables(file, &errors);
        TellUser(&AskByPrompt, errors);
        if (!saved)
            return;
    }
    TUserMessages notices;
    m_euCountries->LoadTables(file, &notices);
    TellUser(&AskByPrompt, notices);
}

// Empties the document store (the position table is made again when it is
// missing; the user is told when that fails).
static void PrepareOrderTables(TOrderTables& store)
{
    QString error;
    store.PrepareTables(true, &error);
    if (!error.isEmpty())
        ShowMessageBox(QString(), error, TMsgDlgType::Error);
}

void TDMMain::SaveTables(bool onlyMemTables)
{
    const QString file = MainConfigFile();
    if (!onlyMemTables) {
        m_addTax->Settings = AddTaxSettings();
        m_addTax->Save(file, false);
        TUserMessages errors;
        m_euCountries->SaveTables(file, &errors);
        TellUser(&AskByPrompt, errors);
    }
    const bool noSave = NoSave();
    auto write = [this](TMemTable& t) { return WriteTable(t); };
    // Without "-NOSAVE" a table is emptied only once it is written.
    auto writeAndClear = [&](TMemTable& t) {
        if (noSave || write(t))
            ClearDataset(&t);
    };

    writeAndClear(*m_addEKTax);

    SortTable(*m_pkTranslate, QStringLiteral("XTCKd"), false);
    writeAndClear(*m_pkTranslate);

    if (noSave || write(*m_payments)) {
        if (!noSave && m_payments->RecordCount() == 0 && GlobalLocal)
            SwitchOffPaymentLedgerPriority();
        ClearDataset(m_payments);
    }

    writeAndClear(*m_paymentFilter);
}

static void SortTable(TMemTable& table, const QString& fieldList, bool descending)
{
    if (!table.Active())
        return;
    table.DisableControls();
    const int last = table.RecordCount() - 1;
    if (last > 0) {
        if (descending)
            SortDatasetDescending(table, fieldList, 0, last);
        else
            SortDatasetAscending(table, fieldList, 0, last);
    }
    table.EnableControls();
}

bool TDMMain::LookupPKTranslate(const QString& customerNo, const QString& mail, qint64& account)
{
    TMemTable& t = *m_pkTranslate;
    if (!t.Active() || t.RecordCount() == 0)
        return false;
    t.DisableControls();
    bool found = false;
    for (t.First(); !t.Eof(); t.Next()) {
        const TMemRecord r = t.CurrentRecord();
        if ((!mail.isEmpty() && r.AsString(QStringLiteral("Mail")) == mail)
            || (!customerNo.isEmpty() && r.AsString(QStringLiteral("XTCKd")) == customerNo)) {
            account = r.AsLargeInt(QStringLiteral("DatevKonto"));
            found = true;
            break;
        }
    }
    t.EnableControls();
    return found;
}

qint32 TDMMain::LookupPaymentDebtor(const QString& paymentId, const QString& currency)
{
    QString digits;
    for (const QChar c : paymentId)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    bool ok = false;
    const qint64 id = digits.toLongLong(&ok);
    const qint64 key = ok ? id : 0;

    TMemTable& t = *m_payments;
    if (!t.Active())
        return 0;
    t.DisableControls();
    qint32 result = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        const TMemRecord r = t.CurrentRecord();
        if (r.IsNull(QStringLiteral("ID")) || r.AsLargeInt(QStringLiteral("ID")) != key)
            continue;
        const QString rowCurrency = r.AsString(QStringLiteral("Currency"));
        if (rowCurrency.isEmpty() || currency.isEmpty() || rowCurrency == currency) {
            result = r.AsInteger(QStringLiteral("Debitor"));
            break;
        }
    }
    t.EnableControls();
    return result;
}

void TDMMain::SetSalesReaderFactory(TSalesReaderFactory factory)
{
    ReaderFactory() = std::move(factory);
}


// Reads into a store (the reader empties it first). A write the store refuses
// ends the read as failed, with the store's file and the reason in StopReason,
// and leaves the store empty in a new file (*renewed then true). vatHtml, when
// given, receives the VAT summary (empty when there is nothing to report).
static TSalesReadResult ReadIntoStore(TDMMain& dm, TOrderTables& store, const TSalesReadRequest& request,
                                      QString* vatHtml, bool* renewed)
{
    // The VAT analysis: home country and the scale that turns store amounts into cents.
    const int precision = GlobalLocal->GetPrecision();
    qint64 scale = 1;
    for (int i = 2; i < precision; ++i)
        scale *= 10;
    TVatCheck vatCheck(dm.EUCountries()->OwnISO, scale, dm.EUCountries(), CurrencyFactorLookup());
    TSalesReadResult counts;
    bool refused = false;
    try {
        {
            std::unique_ptr<IProgress> progress = CreateProgress(QStringLiteral("JTL-Belege einlesen"));
            progress->SetText(QStringLiteral("JTL-Belege einlesen"));
            progress->SetMax(0);
            // "Abbrechen" ends the read after the document it is at; what was read is kept as incomplete.
            progress->SetCancellable(true);
            std::unique_ptr<ISalesDocumentReader> reader =
                ReaderFactory() ? ReaderFactory()() : std::make_unique<TERPSalesReader>();
            TSalesReadContext context = dm.ReadContext();
            context.Store = &store;
            context.VatCheck = &vatCheck;
            context.Progress = progress.get();
            if (reader)
                counts = reader->ReadSalesDocuments(request, context);
        }
        store.Refresh();
    } catch (const EOrderTablesError& e) {
        // A write the store refused (its temporary folder is full): what it holds
        // is no read, and its file may be broken. The store starts over, empty.
        refused = true;
        WriteLog(QStringLiteral("Belege einlesen: die Belegdatenbank hat einen Beleg nicht angenommen: ") + e.Message());
        counts = TSalesReadResult();
        counts.StopReason = QStringLiteral("Die Belege konnten nicht in die Belegdatenbank geschrieben werden:\n%1\n%2")
                                .arg(store.FileName(), e.Reason());
        counts.Messages << counts.StopReason;
        try {
            store.Renew();
            QString error;
            store.PrepareTables(true, &error);
            if (!error.isEmpty())
                WriteLog(QStringLiteral("Belegdatenbank: ") + error);
        } catch (const EOrderTablesError& again) {
            WriteLog(QStringLiteral("Belegdatenbank: ") + again.Message());
        }
    }
    // The reader emptied the store: its period and months are those of the store now.
    counts.SelectionMode = request.SelectionMode;
    counts.FromDate = request.FromDate;
    counts.ToDate = request.ToDate;
    if (renewed)
        *renewed = refused;
    // The VAT summary of what the store holds: nothing after a refused write.
    if (vatHtml) {
        QString html;
        vatHtml->clear();
        if (!refused && vatCheck.BuildReport(html))
            *vatHtml = html;
    }
    return counts;
}

// The documents the store holds (0 when it cannot say).
static int StoredDocuments(const TOrderTables& store)
{
    try {
        return store.RowCount(QLatin1String(StoredTable(THeadField::OID)));
    } catch (const EOrderTablesError& e) {
        WriteLog(QStringLiteral("Belegdatenbank: ") + e.Message());
        return 0;
    }
}

bool TDMMain::ReadDocuments(const QDate& fromDate, const QDate& toDate, TReadKinds kinds,
                            const QString& customerFilter, TSalesReadResult& result)
{
    result = TSalesReadResult();
    m_touchedStore = false;
    m_readerSucceeded = false;
    TSalesReadRequest request;
    if (!PrepareReadRequest(fromDate, toDate, kinds, customerFilter, request))
        return false;
    const bool byLastKey = request.SelectionMode == TSelectionMode::ByLastKey;

    // However the read ends, the window can read and export again afterwards.
    struct TReadingScope {
        TDMMain* DM;
        ~TReadingScope()
        {
            DM->m_reading = false;
            if (DM->m_view)
                DM->m_view->LinkGrids(true);
        }
    };
    m_reading = true;
    TReadingScope reading{this};
    TWaitCursor wait;
    if (byLastKey)
        MessageDlg(kReadCaption,
                   QStringLiteral("Die Belege werden über die letzte ID ermittelt.\nDas Datum wird nicht "
                                  "berücksichtigt."),
                   TMsgDlgType::Information, {Btn::OK});
    if (m_view)
        m_view->LinkGrids(false);
    m_touchedStore = true;
    QString vatHtml;
    bool renewed = false;
    const TSalesReadResult counts = ReadIntoStore(*this, *m_orderTables, request, &vatHtml, &renewed);
    // A new store file may still lack its tables: the list shows what it holds.
    if (renewed)
        m_orderList->Reload();
    if (counts.StoreUntouched && !counts.Success) {
        // Refused before the store was touched: the window keeps the read it has.
        m_touchedStore = false;
        TellUser(&AskByPrompt, counts.Notices);
        if (!counts.StopReason.isEmpty()) {
            wait.Restore();
            MessageDlg(kReadCaption, counts.StopReason + QStringLiteral("\nEs wurden keine Belege eingelesen."),
                       TMsgDlgType::Warning, {Btn::OK});
        }
        return false;
    }
    m_lastRead = counts;
    m_haveRead = true;
    // What the read met on its way, told once it is done.
    TellUser(&AskByPrompt, counts.Notices);
    m_readerSucceeded = counts.Success;
    const bool ok = TakeReadOutcome(counts, *m_orderTables, wait, result, m_documentCount, m_incomplete,
                                    m_incompleteNote);
    if (m_view)
        m_view->ShowVatHints(!vatHtml.isEmpty(), vatHtml);
    return ok;
}

// The request of the window's read from its dates and the ERP settings; false (the
// user was told why) when there is nothing to read.
static bool PrepareReadRequest(const QDate& fromDate, const QDate& toDate, TReadKinds kinds,
                               const QString& customerFilter, TSalesReadRequest& request)
{
    if (fromDate > toDate) {
        // The message says what is wrong: the end lies before the start.
        MessageDlg(kReadCaption,
                   QStringLiteral("Ihre Datumsangaben sind nicht korrekt!\nDas Enddatum %1 liegt vor dem Anfangsdatum %2.")
                       .arg(toDate.toString(QStringLiteral("dd.MM.yyyy")), fromDate.toString(QStringLiteral("dd.MM.yyyy"))),
                   TMsgDlgType::Warning, {Btn::OK});
        return false;
    }

    if (!GlobalLocal || GlobalLocal->JTL->SQLServer.Database.isEmpty()) {
        ShowNoDatabaseHint();
        return false;
    }
    const bool byLastKey = TDMMain::SelectByLastKey();
    const qint64 lastInvoice = GlobalLocal->JTL->LastInvoiceID;
    const qint64 lastVoucher = GlobalLocal->JTL->LastVoucherID;
    if (byLastKey && (lastInvoice < 0 || lastVoucher < 0)) {
        MessageDlg(kReadCaption,
                   QStringLiteral("Die gespeicherten letzten IDs (%1 / %2) liegen außerhalb des gültigen Bereichs.\n"
                                  "Bitte korrigieren Sie sie unter Setup / JTL-Einstellungen.")
                       .arg(lastInvoice)
                       .arg(lastVoucher),
                   TMsgDlgType::Error, {Btn::OK});
        return false;
    }
    request = TSalesReadRequest();
    request.FromDate = fromDate;
    request.ToDate = toDate;
    request.Kinds = kinds;
    request.CustomerNo = customerFilter;
    request.SelectionMode = byLastKey ? TSelectionMode::ByLastKey : TSelectionMode::ByPeriod;
    request.LastInvoiceID = lastInvoice;
    request.LastVoucherID = lastVoucher;
    return true;
}

// What the read brought: the store's state for the window and the export (whether
// it is incomplete and why, the documents counted), told to the user (the wait
// cursor given back first); true when the store holds documents, whose counts then
// go to result.
static bool TakeReadOutcome(const TSalesReadResult& counts, const TOrderTables& store, TWaitCursor& wait,
                            TSalesReadResult& result, qint32& documentCount, bool& incomplete,
                            QString& incompleteNote)
{
    bool ok = false;
    incomplete = false;
    incompleteNote.clear();
    const bool haveDocuments = StoredDocuments(store) > 0;
    if (counts.Success || haveDocuments) {
        wait.Restore();
        if (haveDocuments) {
            result = counts;
            documentCount = counts.Invoices + counts.CreditNotes;
            ok = true;
            // What was read is shown, and the user knows it is not everything.
            incomplete = !counts.Success;
            if (incomplete) {
                incompleteNote = counts.Cancelled ? QStringLiteral("Das Einlesen wurde abgebrochen.\nDie angezeigten "
                                                                   "Belege sind unvollständig.")
                                                  : IncompleteReadText();
                MessageDlg(kReadCaption,
                           counts.StopReason.isEmpty() || counts.Cancelled
                               ? incompleteNote
                               : counts.StopReason + QStringLiteral("\n\n") + incompleteNote,
                           TMsgDlgType::Warning, {Btn::OK});
            }
        } else {
            MessageDlg(kReadCaption, QStringLiteral("Es gibt zur Zeit keinen neuen Belege."),
                       TMsgDlgType::Information, {Btn::OK});
        }
    } else if (!counts.StopReason.isEmpty()) {
        // Stopped before the first document: nothing to show, but the user learns why.
        wait.Restore();
        MessageDlg(kReadCaption, counts.StopReason + QStringLiteral("\nEs wurden keine Belege eingelesen."),
                   TMsgDlgType::Warning, {Btn::OK});
    }
    return ok;
}

bool TDMMain::ReadQuarterDocuments(const QDate& firstDay, const QDate& lastDay)
{
    m_quarterDocumentCount = 0;
    if (firstDay > lastDay || !m_quarterOrderTables)
        return false;
    if (!GlobalLocal || GlobalLocal->JTL->SQLServer.Database.isEmpty()) {
        ShowNoDatabaseHint();
        return false;
    }
    struct TReadingScope {
        TDMMain* DM;
        ~TReadingScope() { DM->m_reading = false; }
    };
    m_reading = true;
    TReadingScope reading{this};
    TWaitCursor wait;
    // By the quarter's dates whatever the sales page selects: by last key the
    // read would take documents of other quarters.
    TSalesReadRequest request;
    request.FromDate = firstDay;
    request.ToDate = lastDay;
    request.Kinds = TReadKinds::All;
    request.SelectionMode = TSelectionMode::ByPeriod;
    const TSalesReadResult counts = ReadIntoStore(*this, *m_quarterOrderTables, request, nullptr, nullptr);
    TellUser(&AskByPrompt, counts.Notices);
    const bool haveDocuments = StoredDocuments(*m_quarterOrderTables) > 0;
    wait.Restore();
    if (counts.Success) {
        m_quarterDocumentCount = counts.Invoices + counts.CreditNotes;
        // An empty quarter is read as well: it has nothing to file.
        if (!haveDocuments)
            MessageDlg(kReadCaption, QStringLiteral("Es gibt zur Zeit keinen neuen Belege."),
                       TMsgDlgType::Information, {Btn::OK});
        return true;
    }
    // Part of a quarter is no base for a return.
    const QString note = counts.Cancelled ? QStringLiteral("Das Einlesen wurde abgebrochen.")
                                          : QStringLiteral("Beim Einlesen ist ein Fehler aufgetreten.");
    MessageDlg(kReadCaption,
               (counts.StopReason.isEmpty() || counts.Cancelled ? note : counts.StopReason)
                   + QStringLiteral("\nDie Belege des Quartals wurden nicht verarbeitet."),
               TMsgDlgType::Warning, {Btn::OK});
    return false;
}

QString IncompleteReadText()
{
    return QStringLiteral("Beim Einlesen ist ein Fehler aufgetreten.\nDie angezeigten Belege sind unvollständig.");
}

bool TDMMain::ConfirmExportOfIncompleteRead() const
{
    if (!m_incomplete)
        return true;
    return MessageDlg(QStringLiteral("Export"), m_incompleteNote + QStringLiteral("\nWollen Sie trotzdem exportieren?"),
                      TMsgDlgType::Warning, {Btn::Yes, Btn::No})
           == Btn::Yes;
}

static void ShowLSPOSNotice()
{
    TMDLHinweis dlg;
    dlg.setObjectName(QStringLiteral("MDLHinweisLSPOS"));
    dlg.SetHint(QStringLiteral("LS-POS Belege ignorieren"),
                QStringLiteral("Die Option \"LS-POS Aufträge nicht übernehmen\"\nwurde entfernt. Bitte "
                               "selektieren Sie Ihre JTL-Plattformen,\ndie Sie nicht exportieren wollen "
                               "unter:\nSetup / JTL-Einstellungen / LS-POS Aufträge ausschließen"));
    dlg.exec();
}

static void ShowNoDatabaseHint()
{
    TMDLHinweis dlg;
    dlg.setObjectName(QStringLiteral("MDLHinweisNoDatabase"));
    dlg.SetHint(QStringLiteral("Konfiguration"),
                QStringLiteral("Um die Belege aus JTL auslesen zu können müssen Sie\nunter "
                               "\"Setup/Allgemeine-Einstellungen/Datenbank\"\nIhre Zugangsdaten zur MS-SQL "
                               "Datenbank eintragen.\n\nSiehe \"weitere Hilfe\""),
                ServiceBaseAddress() + QStringLiteral("/doku.php?id=jtl:jtl_setup_menu"));
    dlg.exec();
}

// The DATEV export's closing message; with files written it offers to show
// their folder, as the action "Windows Explorer öffnen" does.
static void ShowExportMessage(const QString& text, TMsgDlgType type, const QString& folder)
{
    TellWrittenFiles(&AskByPrompt, {QStringLiteral("DATEV-Export"), text, type}, folder, &ShowOpenFallbackDialog);
}

// The documents of the files whose cut "Belegfeld 1" equals another's, and how to
// keep them apart, for the closing message (empty when there are none); the log
// names them as well. A run that left documents out writes its other files all
// the same, so the note goes with every closing message.
static QString DocumentField1Note(const TEXTFExportResult& result)
{
    const QStringList cut = result.DocumentField1Lines();
    if (cut.isEmpty())
        return QString();
    // The heading, the collisions by name; the remedy stays in the message.
    WriteLog(QStringLiteral("DATEV-Export: ") + cut.first() + QLatin1Char(' ')
             + cut.mid(1, cut.size() - 2).join(QStringLiteral(" / ")));
    return QStringLiteral("\r\r") + cut.join(QLatin1Char('\r'));
}

// The closing message's lines on the last keys after an export by last key that
// wrote files: where the keys stop when documents were left out, and which of the
// documents written now the next export by key writes once more. After an
// incomplete read the keys stay, and everything written now comes again.
static QStringList LastKeyLines(bool incompleteRead, const QStringList& leftOut, const QStringList& writtenPastStop,
                                const QString& keysError, int written)
{
    QStringList lines;
    const auto again = [](int count, const QString& list) {
        return count == 1
                   ? QStringLiteral("Der nächste Export nach letzter ID schreibt dabei 1 bereits exportierten Beleg "
                                    "noch einmal: %1")
                         .arg(list)
                   : QStringLiteral("Der nächste Export nach letzter ID schreibt dabei %1 bereits exportierte Belege "
                                    "noch einmal: %2")
                         .arg(count)
                         .arg(list);
    };
    if (incompleteRead) {
        // The keys stay (said below): everything written now comes again.
        if (written > 0)
            lines << (written == 1 ? QStringLiteral("Der nächste Export nach letzter ID schreibt den hier "
                                                    "exportierten Beleg noch einmal.")
                                   : QStringLiteral("Der nächste Export nach letzter ID schreibt die %1 hier "
                                                    "exportierten Belege noch einmal.")
                                         .arg(written));
        return lines;
    }
    if (!keysError.isEmpty()) {
        lines << QStringLiteral("Die letzten IDs konnten nicht bestimmt werden und werden nicht gespeichert: %1")
                     .arg(keysError);
        if (written > 0)
            lines << QStringLiteral("Der nächste Export nach letzter ID schreibt die %1 hier exportierten Belege "
                                    "noch einmal.")
                         .arg(written);
        return lines;
    }
    if (leftOut.isEmpty())
        return lines;
    lines << QStringLiteral("Die letzten IDs können nur bis vor den ersten nicht exportierten Beleg gespeichert "
                            "werden. Nicht exportiert: %1")
                 .arg(ShortDocumentList(leftOut));
    if (writtenPastStop.isEmpty())
        lines << QStringLiteral("Der nächste Export nach letzter ID liest die nicht exportierten Belege erneut ein.");
    else
        lines << QStringLiteral("Der nächste Export nach letzter ID liest die nicht exportierten Belege erneut ein.")
              << again(int(writtenPastStop.size()), ShortDocumentList(writtenPastStop));
    return lines;
}

// Whether the documents of the store were selected by last key: the export's key
// question and the keys it stores follow the read, whatever the setting says now.
// Before a read (nothing to store) the setting answers.
static bool ReadByLastKey(bool haveRead, const TSalesReadResult& lastRead)
{
    if (haveRead)
        return lastRead.SelectionMode == TSelectionMode::ByLastKey;
    return TDMMain::SelectByLastKey();
}

// The options of a DATEV batch from the settings as they stand.
static TDATEVExportOptions DATEVExportOptions(int documentCount, bool masterDataOnly, bool byLastKey)
{
    TDATEVExportOptions options;
    options.MasterDataOnly = masterDataOnly;
    options.Cumulate = GlobalLocal->DATEV->LedgerAccumulate;
    options.Decimals = qint16(GlobalLocal->GetPrecision());
    options.SelectByLastKey = byLastKey;
    options.SuppressCompany = GlobalLocal->JTL->UseBelegText;
    options.SkipFurtherLevel = false;
    options.DocumentCount = documentCount;
    options.RatesFromERP = GlobalLocal->DATEV->ExchangeRateFromSystem;
    options.BookPositive = GlobalLocal->JTL->BookPositive;
    options.PaymentDaysSwitch = 0;
    options.Zip = true;
    return options;
}

// Writes the DATEV batch of the months of the documents the last read stored; the
// highest keys exported go to highestInvoice and highestCreditNote.
static TEXTFExportResult WriteDATEVBatch(const TSalesReadResult& lastRead, const TEUCountrys* euCountries,
                                         TConfigDatabase* config, ICurrencyRateQuestion* question,
                                         TOrderTables& store, const TDATEVExportOptions& options,
                                         qint64& highestInvoice, qint64& highestCreditNote)
{
    TExportBatch batch(ExportBatchSourceKind, QByteArray("Belege"), QStringLiteral("Belege"));
    *batch.Period = lastRead.Months();
    TEXTFExport writer(batch, TDATEVWriterSettings::From(*GlobalLocal->DATEV, *GlobalLocal->JTL,
                                                         GlobalLocal->EditionSwitches, *GlobalLocal->Flags,
                                                         ProcessWawiInfo().CompanyVATID));
    if (euCountries && !euCountries->OwnISO.isEmpty())
        writer.HomeCountry = euCountries->OwnISO;
    writer.CurrencyFactor = [config, question](const QString& currency, const QDate& date) {
        TConfigDBTaxLedgerServices services(config);
        services.RateQuestion = question;
        services.CalcForeignCurrency = GlobalLocal->DATEV->CalcForeignCurrency;
        int direction = GlobalLocal->DATEV->CurrencyDialogChoice;
        const double factor = services.GetCurrencyFactor(currency, MonthIndex(date), direction, true,
                                                         QStringLiteral("EUR"), false);
        GlobalLocal->DATEV->CurrencyDialogChoice = direction;
        return factor;
    };
    // The batch's progress window; the writer itself makes none.
    const std::unique_ptr<IProgress> progress = CreateProgress(QStringLiteral("Beleg-Import"));
    progress->SetCaption(QStringLiteral("Beleg-Import"));
    TDATEVExportOptions withProgress = options;
    withProgress.Progress = progress.get();
    return writer.ExportBatch(store, highestInvoice, highestCreditNote, withProgress);
}

// The names of the files a DATEV batch wrote, its ZIP file last.
static QStringList WrittenFileNames(const TEXTFExportResult& result)
{
    QStringList names;
    for (const QString& file : result.Files)
        names << QFileInfo(file).fileName();
    if (!result.ZipFile.isEmpty())
        names << QStringLiteral("ZIP: ") + QFileInfo(result.ZipFile).fileName();
    return names;
}

// The closing message of a DATEV batch that wrote every file it claims: the files,
// what the run found (one line per fault naming its documents), the documents with
// errors in the files and those of the read left out, the cut "Belegfeld 1" and the
// last keys. An information when there is nothing to warn of.
static void TellDATEVExportDone(const TEXTFExportResult& result, const TOrderTables& store, bool masterDataOnly,
                                const QStringList& keyLines, const QString& keysKept)
{
    const QStringList names = WrittenFileNames(result);
    const QStringList issues = result.Issues.GroupedLines();
    QString text = names.isEmpty()
                       ? QStringLiteral("Es wurden keine Buchungen exportiert.")
                       : QStringLiteral("Der DATEV-Export wurde erstellt:\r") + names.join(QLatin1Char('\r'))
                             + QStringLiteral("\rOrdner: ") + result.Folder();
    if (!issues.isEmpty())
        text += QStringLiteral("\r\r") + issues.join(QLatin1Char('\r'));
    const QStringList coverage =
        masterDataOnly ? QStringList() : ExportCoverage(store.Database(), result.WrittenDocuments).Lines();
    if (!coverage.isEmpty()) {
        text += QStringLiteral("\r\r") + coverage.join(QLatin1Char('\r'));
        WriteLog(QStringLiteral("DATEV-Export: ") + coverage.join(QStringLiteral(" / ")));
    }
    const QString cut = DocumentField1Note(result);
    text += cut;
    if (!keyLines.isEmpty())
        text += QStringLiteral("\r\r") + keyLines.join(QLatin1Char('\r'));
    if (!keysKept.isEmpty())
        text += QStringLiteral("\r\r") + keysKept;
    const bool plain = coverage.isEmpty() && cut.isEmpty() && keysKept.isEmpty() && keyLines.isEmpty()
                       && result.Issues.HighestLevel() == TIssueLevel::Information;
    ShowExportMessage(text, plain ? TMsgDlgType::Information : TMsgDlgType::Warning, result.Folder());
}

// The closing message of a DATEV batch that is not complete: its faults, the files
// it wrote all the same with the documents in them that carry an error, the cut
// "Belegfeld 1" and the last keys.
static void TellDATEVExportIncomplete(const TEXTFExportResult& result, const TOrderTables& store,
                                      bool masterDataOnly, const QStringList& keyLines, const QString& keysKept)
{
    const QStringList names = WrittenFileNames(result);
    const QStringList issues = result.Issues.GroupedLines();
    QString text = QStringLiteral("Der DATEV-Export ist nicht vollständig:\r") + issues.join(QLatin1Char('\r'));
    if (!names.isEmpty())
        text += QStringLiteral("\r\rGeschrieben wurden:\r") + names.join(QLatin1Char('\r'))
                + QStringLiteral("\rOrdner: ") + result.Folder();
    if (!masterDataOnly && !result.Files.isEmpty()) {
        TExportCoverage coverage = ExportCoverage(store.Database(), result.WrittenDocuments);
        coverage.MissingDocuments.clear();
        const QStringList lines = coverage.Lines();
        if (!lines.isEmpty())
            text += QStringLiteral("\r\r") + lines.join(QLatin1Char('\r'));
    }
    text += DocumentField1Note(result);
    if (!keyLines.isEmpty())
        text += QStringLiteral("\r\r") + keyLines.join(QLatin1Char('\r'));
    if (!keysKept.isEmpty() && !result.Files.isEmpty())
        text += QStringLiteral("\r\r") + keysKept;
    WriteLog(QStringLiteral("DATEV-Export unvollständig: ") + result.Errors.join(QStringLiteral(" / ")));
    ShowExportMessage(text, TMsgDlgType::Warning, result.Folder());
}

// Stores the highest keys exported where they pass the stored ones, and saves the
// settings when one moved.
static void StoreLastKeys(qint64 highestInvoice, qint64 highestCreditNote)
{
    bool stored = false;
    if (GlobalLocal->JTL->LastInvoiceID < highestInvoice) {
        GlobalLocal->JTL->LastInvoiceID = highestInvoice;
        WriteLog(QStringLiteral("Set InvoiceID:") + QString::number(highestInvoice));
        stored = true;
    }
    if (GlobalLocal->JTL->LastVoucherID < highestCreditNote) {
        GlobalLocal->JTL->LastVoucherID = highestCreditNote;
        WriteLog(QStringLiteral("Set CreditID:") + QString::number(highestCreditNote));
        stored = true;
    }
    if (stored) {
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->SaveConfig();
    }
}

bool TDMMain::ExportDocuments(int documentCount, TExportKind exportKind, bool masterDataOnly)
{
    // The grids stay: the writers read the store through readers of their own.
    TWaitCursor wait;
    qint64 highestInvoice = 0;
    qint64 highestCreditNote = 0;
    // The selection of the read the store holds, not the setting as it stands now:
    // a read by period gives no key to store.
    const bool byLastKey = ReadByLastKey(m_haveRead, m_lastRead);
    bool ok = true;
    // Files of the run are in the folder (its bookings have reached the user).
    bool filesWritten = false;
    QString keysError;
    m_lastExportFiles.clear();
    // After a read that did not reach its end the highest keys exported are no
    // mark: documents below them were never read, and the next read would pass them.
    const QString keysKept = byLastKey && m_incomplete
                                 ? QStringLiteral("Die letzten IDs wurden nicht gespeichert, da die Belege nicht "
                                                  "vollständig eingelesen wurden.")
                                 : QString();

    if (exportKind == TExportKind::DATEVEXTF && GlobalLocal) {
        const TEXTFExportResult result =
            WriteDATEVBatch(m_lastRead, m_euCountries.get(), m_configDatabase.get(), m_rateQuestion.get(),
                            *m_orderTables, DATEVExportOptions(documentCount, masterDataOnly, byLastKey),
                            highestInvoice, highestCreditNote);
        m_lastExportFiles = result.Files;
        ok = result.Success;
        filesWritten = !result.Files.isEmpty();
        if (filesWritten && GlobalLocal->EditionSwitches.SeveralClients)
            m_exportFolderOwners.insert(QDir::cleanPath(QFileInfo(result.Files.first()).absolutePath()),
                                        CurrentClientName());
        keysError = result.LastKeysError;
        wait.Restore();
        // By last key: what the keys will say, and what the next export writes again.
        const QStringList keyLines = byLastKey && filesWritten && !masterDataOnly
                                         ? LastKeyLines(m_incomplete, result.LeftOutDocuments,
                                                        result.WrittenPastKeyStop, keysError,
                                                        int(result.WrittenDocuments.size()))
                                         : QStringList();
        if (result.Success)
            TellDATEVExportDone(result, *m_orderTables, masterDataOnly, keyLines, keysKept);
        else
            TellDATEVExportIncomplete(result, *m_orderTables, masterDataOnly, keyLines, keysKept);
    }

    // The last keys move on only over files that were written, and only up to the
    // first document they lack (the writer stops the keys there): a run that wrote
    // nothing offers the same documents again.
    const bool keysMayMove = ok || filesWritten;
    if (!keysMayMove && byLastKey)
        WriteLog(QStringLiteral("Letzte IDs bleiben unverändert: der Export ist fehlgeschlagen."));
    if (keysMayMove && !keysKept.isEmpty()) {
        WriteLog(QStringLiteral("Letzte IDs bleiben unverändert: die Belege wurden nicht vollständig eingelesen."));
        // The DATEV export has said it in its closing message.
        if (exportKind != TExportKind::DATEVEXTF || !GlobalLocal)
            MessageDlg(QStringLiteral("Belege nach letzter ID"), keysKept, TMsgDlgType::Warning, {Btn::OK});
    }
    if (keysMayMove && byLastKey && keysKept.isEmpty() && keysError.isEmpty() && GlobalLocal
        && AskYesNo(QStringLiteral("Belege nach letzter ID"), QStringLiteral("Sollen die neuen letzten IDs gespeichert werden?")))
        StoreLastKeys(highestInvoice, highestCreditNote);

    m_orderTables->LinkDataSources();
    if (m_view)
        m_view->LinkGrids(true);
    return ok;
}
