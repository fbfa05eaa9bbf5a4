// The switch between clients with the several-clients switch of the installation
// on: each client has its own settings, memory tables and ERP database.
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StandIn.h"

#include "erp/store/OrderTables.h"
#include "settings/GlobalModul.h"
#include "settings/InstallDefaults.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDatabase.h"
#include "tools/DemoERPSchema.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "taxrules/VatCheck.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>
#include <QTableView>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Builds an SQL script for one ERP database: a version row, one active company in DE with the
// given name, a history row for it, and one finished invoice (nIstEntwurf 0) dated 5 March 2024 on
// that history row. version and company fill %1 and %2; the statements are separated by
// semicolons.
QString ERPRows(const char* version, const char* company)
{
    return QStringLiteral("insert into tversion (cVersion) values ('%1');\n"
                          "insert into tFirma (kFirma, cName, cAktiv, cLandISO) values (1, '%2', 'Y', 'DE');\n"
                          "insert into tFirmaHistory (kFirmaHistory, kFirma) values (1, 1);\n"
                          "insert into \"Rechnung.tRechnung\" (kRechnung, kFirmaHistory, dErstellt, nIstEntwurf) "
                          "values (1, 1, '2024-03-05 10:00:00.000', 0)")
        .arg(QLatin1String(version), QString::fromUtf8(company));
}

// Fixture with the several-clients switch of the installation on: two ERP databases, two clients
// saved in the main settings file, each with its own SQL server and customer-number table, a
// client list, and the data module and window opened with Client01 current. TearDown closes the
// window and turns the installation defaults back off.
class ClientSwitchTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh settings sandbox, reset in TearDown only after the window is
        // closed.
        sandbox = std::make_unique<TSettingsSandbox>();
        for (const auto& [db, version, company] : {std::tuple{&erp1, "1.6.32.0", "Eins GmbH"},
                                            std::tuple{&erp2, "1.6.40.0", "Zwei AG"}}) {
            QString error;
            ASSERT_TRUE(CreateStandInSchema(db->File(), &error)) << error.toStdString();
            db->Exec(ERPRows(version, company));
        }
        // The process-wide ERP info is reset, so the versions the tests see come from probing in
        // this test.
        ProcessWawiInfo() = TJTLWawiInfo();
        // The installation switches the client page on.
        sandbox->WriteText(sandbox->Program() + "bellwyn-defaults.ini", "[Edition]\nSeveralClients=1\n");
        ReloadInstallDefaults(sandbox->Program());
        // SetUp stops here unless the defaults file just written turned the client page on.
        ASSERT_TRUE(InstallDefaults().SeveralClients);

        // Two clients as an earlier run left them: settings, a customer-number
        // table each, and the client list.
        const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
        // The customer-number tables and the client list are stored in this same main settings
        // file, each under its own name.
        file = GlobalLocal->ConfigFileName(QString());
        // One table serves both clients; its fields are the ones Customers() and the tests read.
        TMemTable pk("TAPKTranslate");
        pk.AddField("XTCKd", TFieldType::String, 50);
        pk.AddField("DatevKonto", TFieldType::Integer);
        pk.AddField("Mail", TFieldType::String, 300);
        for (const auto& [key, param, customer] :
             {std::tuple{"Client01", erp1.Param(), "K-EINS"}, std::tuple{"Client02", erp2.Param(), "K-ZWEI"}}) {
            // For each client: select it, load its section, point its SQL server at its own
            // database and mark the settings changed so SaveConfig writes them.
            GlobalLocal->Client = key;
            GlobalLocal->LoadConfig(section);
            GlobalLocal->JTL->SQLServer = param;
            GlobalLocal->ConfigChanged = true;
            ASSERT_TRUE(GlobalLocal->SaveConfig());
            // ClearDataset drops the row left by the previous client before its own single row
            // (K-EINS or K-ZWEI, account 10001) is added.
            ClearDataset(&pk);
            pk.Open();
            pk.Append();
            pk.SetValue("XTCKd", customer);
            pk.SetValue("DatevKonto", 10001);
            pk.Post();
            pk.SetTag(1);
            // Saved under the client key, so each client loads only its own row.
            ASSERT_TRUE(SaveTableToXml(file, pk, key));
        }
        // In the client list, WebShopNo holds the client key, URL becomes ClientIdentity,
        // SubShopID becomes the company filter (only the first client has one), Mandant is the
        // name shown in the grid and No the client number.
        TMemTable clients("TAJTLMandanten");
        clients.AddField("URL", TFieldType::String, 200);
        clients.AddField("WebShopNo", TFieldType::String, 10);
        clients.AddField("SubShopID", TFieldType::String, 20);
        clients.AddField("Mandant", TFieldType::String, 100);
        clients.AddField("No", TFieldType::Integer);
        clients.Open();
        for (const auto& [url, key, company, name, no] :
             {std::tuple{"eins.de", "Client01", "1", "Eins GmbH", 1}, std::tuple{"zwei.de", "Client02", "", "Zwei AG", 2}}) {
            clients.Append();
            clients.SetValue("URL", url);
            clients.SetValue("WebShopNo", key);
            clients.SetValue("SubShopID", company);
            clients.SetValue("Mandant", name);
            clients.SetValue("No", no);
            clients.Post();
        }
        clients.SetTag(1);
        ASSERT_TRUE(SaveTableToXml(file, clients, "Mandanten"));
        // The loop left the second client's SQL server in memory; SetDefaults clears it, so what
        // the tests see afterwards comes from loading the saved settings.
        GlobalLocal->Client = "Client01";
        GlobalLocal->JTL->SetDefaults();

        OpenDataModule();
        // The data module must be created before the window is opened on it.
        ASSERT_TRUE(dm->DataModuleCreate());
        OpenWindow();
    }
    void TearDown() override
    {
        CloseWindow();
        // Reloading from a path with "none" appended, where no defaults file was written, turns
        // the several-clients switch off for later tests.
        ReloadInstallDefaults(sandbox->Program() + "none");
        sandbox.reset();
    }

    // XTCKd of every row of the loaded TAPKTranslate, in record order; it tells which client's
    // table is in memory.
    QStringList Customers() const
    {
        QStringList list;
        for (int i = 0; i < dm->TAPKTranslate()->RecordCount(); ++i)
            list << dm->TAPKTranslate()->RecordAt(i).AsString("XTCKd");
        return list;
    }
    // Triggers a navigator action by object name; a failed ASSERT_NE returns only from this
    // helper, so the test goes on after the failure.
    void Click(const char* action)
    {
        QAction* a = Child<QToolBar>(window, "DBNavigator5")->findChild<QAction*>(action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
    }

    TStandIn erp1;
    TStandIn erp2;
    // Path of the main settings file; TBlockedSettings makes it read-only in the tests below.
    QString file;
};

}

TEST_F(ClientSwitchTest, MovingToAnotherClientReloadsItsSettingsTablesAndERPAndBackAgain)
{
    // The start page is the client list; the first client is current.
    EXPECT_EQ(Child<QTabWidget>(window, "PageControl")->currentWidget(), Child<QWidget>(window, "TSMandanten"));
    QTableView* grid = Child<QTableView>(window, "DBGMandanten");
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Exactly one column may be visible; shown ends as its index, or stays -1 if none is.
    int shown = -1;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c)) {
            EXPECT_EQ(shown, -1) << "one column shown: the client's name";
            shown = c;
        }
    ASSERT_GE(shown, 0);
    EXPECT_EQ(grid->model()->headerData(shown, Qt::Horizontal).toString(), "Mandant");
    EXPECT_EQ(grid->model()->index(1, shown).data().toString(), "Zwei AG");
    EXPECT_EQ(GlobalLocal->Client, "Client01");
    EXPECT_EQ(GlobalLocal->ClientIdentity, "eins.de");
    EXPECT_EQ(TDMMain::WawiInfo().VersionKey, "01-0006-0032-0000");
    EXPECT_EQ(Customers(), QStringList{"K-EINS"});

    // Work in the first client: an edited table and a read document.
    TMemTable& pk = *dm->TAPKTranslate();
    // Unsaved work in the first client: a new table row and a document in the store.
    pk.Append();
    pk.SetValue("XTCKd", "K-EINS-2");
    pk.SetValue("DatevKonto", 10002);
    pk.Post();
    WriteTestDocument(*dm->OrderTables(), TTestDocument{{{THeadField::OID, "1"}, {THeadField::OrderNo, "RE-1"}}});
    ASSERT_EQ(dm->OrderTables()->RowCount("TORDER"), 1);

    // No message may appear during the switches: every recorded call fails the test below.
    TScopedScriptedPrompt prompt;
    // Moving to the second row loads the second client's number, identity, SQL settings, ERP
    // version, company and table, empties the document store and moves the grid to row 1.
    Click("DBNavigator5Next");
    EXPECT_EQ(GlobalLocal->Client, "Client02");
    EXPECT_EQ(GlobalLocal->ClientNo, 2);
    EXPECT_EQ(dm->ConfigDatabase()->Client, 2);
    EXPECT_EQ(GlobalLocal->ClientIdentity, "zwei.de");
    EXPECT_EQ(GlobalLocal->JTL->SQLServer.Database, erp2.Param().Database) << "the second client's ERP settings";
    EXPECT_EQ(TDMMain::WawiInfo().VersionKey, "01-0006-0040-0000") << "the second client's ERP, probed";
    EXPECT_EQ(window->CompanyInfo().value(0), "Zwei AG");
    EXPECT_EQ(Customers(), QStringList{"K-ZWEI"});
    EXPECT_EQ(dm->OrderTables()->RowCount("TORDER"), 0) << "the document store is emptied";
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // Back to the first client: its state as it was written when it was left.
    Click("DBNavigator5First");
    EXPECT_EQ(GlobalLocal->Client, "Client01");
    EXPECT_EQ(GlobalLocal->JTL->SQLServer.Database, erp1.Param().Database);
    EXPECT_EQ(TDMMain::WawiInfo().VersionKey, "01-0006-0032-0000");
    EXPECT_EQ(TDMMain::WawiInfo().CompanyFilter, "1");
    // K-EINS-2 is back, so the table was written to the settings file when the first client was
    // left.
    EXPECT_EQ(Customers(), (QStringList{"K-EINS", "K-EINS-2"}));
    for (const auto& c : prompt->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();

    // Choosing the row in the grid switches as well; a new client row is refused.
    grid->selectRow(1);
    EXPECT_EQ(GlobalLocal->Client, "Client02");
    // Appending to the client list is refused: the table stays in Browse with its two rows.
    dm->TAJTLMandanten()->Append();
    EXPECT_EQ(dm->TAJTLMandanten()->State(), TDataSetState::Browse);
    EXPECT_EQ(dm->TAJTLMandanten()->RecordCount(), 2);
}

namespace {

// Answers every question with the given button and every message with its
// first; keeps the questions.
class TAnsweringPrompt : public IPrompt
{
public:
    explicit TAnsweringPrompt(const QString& answer)
        : m_answer(answer)
    {
    }
    QString Ask(const QString& caption, const QString& text, TMsgDlgType, const QStringList& buttons) override
    {
        if (buttons.contains(Btn::No)) {
            Questions << caption + ": " + text;
            return m_answer;
        }
        return buttons.value(0);
    }
    // Read through the raw pointer each test keeps before handing the prompt to SetPrompt.
    QStringList Questions;

private:
    QString m_answer;
};

// The main settings file refuses to be replaced while the object lives (it is
// bound onto itself read-only: it reads as before, a new version cannot take
// its place).
class TBlockedSettings
{
public:
    // Binds the file onto itself, then remounts that binding read-only. QProcess::execute returns
    // the exit code, and a negative value when the program cannot run, so m_bound holds only after
    // a successful bind and m_blocked only after both calls succeed.
    explicit TBlockedSettings(const QString& file)
        : m_file(file)
    {
        m_bound = QProcess::execute("mount", {"--bind", m_file, m_file}) == 0;
        if (m_bound)
            m_blocked = QProcess::execute("mount", {"-o", "remount,ro,bind", m_file}) == 0;
    }
    // Unmounts whenever the bind worked, even if the read-only remount failed, so the file takes
    // writes again afterwards.
    ~TBlockedSettings()
    {
        if (m_bound)
            QProcess::execute("umount", {m_file});
    }
    bool Blocked() const { return m_blocked; }

private:
    QString m_file;
    bool m_bound = false;
    bool m_blocked = false;
};

}

// A table the user was told stays in memory is not lost by a client switch:
// the switch asks, does not happen on "Nein" (nor without a window), and once
// the file takes writes again the table is written before the switch.
TEST_F(ClientSwitchTest, AnUnwrittenTableIsKeptUntilItIsWrittenOrGivenUp)
{
    TMemTable& pk = *dm->TAPKTranslate();
    pk.Append();
    pk.SetValue("XTCKd", "K-EINS-2");
    pk.SetValue("DatevKonto", 10002);
    pk.Post();
    QTableView* grid = Child<QTableView>(window, "DBGMandanten");

    // Two rounds: the first asks through a window and gets "Nein", the second has no window to ask
    // through.
    for (const bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "answered Nein" : "no window");
        auto owned = std::make_unique<TAnsweringPrompt>(Btn::No);
        TAnsweringPrompt* prompt = owned.get();
        // SetPrompt returns the prompt it replaces; it is put back at the end of the round.
        std::unique_ptr<IPrompt> previous = SetPrompt(std::move(owned));
        {
            // The binding lasts to the end of this block, after the view has been put back.
            TBlockedSettings blocked(file);
            // Binding a file needs root; without it the test stops here.
            ASSERT_TRUE(blocked.Blocked()) << "the test needs root to bind the file read-only";
            // With no view the data module has nobody to ask.
            if (!withWindow)
                dm->SetView(nullptr);
            // Two attempts, through the navigator and through the grid; processEvents lets pending
            // events from the selection run before the checks.
            Click("DBNavigator5Next");
            grid->selectRow(1);
            QCoreApplication::processEvents();
            // The view is put back before the file is unblocked, so later switches have a window
            // again.
            dm->SetView(window.get());
        }
        EXPECT_EQ(GlobalLocal->Client, "Client01") << "the switch did not happen";
        // The client list stays on its first record, like the grid.
        EXPECT_EQ(dm->TAJTLMandanten()->RecNo(), 1);
        EXPECT_EQ(grid->currentIndex().row(), 0) << "the grid stays on the current client";
        EXPECT_EQ(Customers(), (QStringList{"K-EINS", "K-EINS-2"})) << "the rows are kept";
        if (withWindow) {
            // With a window each attempt asks once, so two questions.
            ASSERT_EQ(prompt->Questions.size(), 2) << "one question for each attempt";
            EXPECT_TRUE(prompt->Questions.at(0).startsWith("Mandant wechseln: Nicht gespeichert werden konnten:\n"));
            EXPECT_TRUE(prompt->Questions.at(0).contains("TAPKTranslate"));
            EXPECT_TRUE(prompt->Questions.at(0).contains(
                "Beim Wechsel des Mandanten gehen diese Daten verloren.\nSoll trotzdem gewechselt werden?"));
        } else {
            // Without a view nothing is asked and the switch is refused.
            EXPECT_TRUE(prompt->Questions.isEmpty()) << "nobody to ask: the answer is no";
        }
        SetPrompt(std::move(previous));
    }

    // The cause gone, the switch writes the table first; coming back shows it.
    TScopedScriptedPrompt quiet;
    // With the file writable again the switch writes the table first, and coming back shows both
    // rows; no message may appear.
    Click("DBNavigator5Next");
    EXPECT_EQ(GlobalLocal->Client, "Client02");
    EXPECT_EQ(Customers(), QStringList{"K-ZWEI"});
    Click("DBNavigator5First");
    EXPECT_EQ(GlobalLocal->Client, "Client01");
    EXPECT_EQ(Customers(), (QStringList{"K-EINS", "K-EINS-2"}));
    for (const auto& c : quiet->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();
}

// "Ja": the user gives the table up; nothing of it reaches the next client.
TEST_F(ClientSwitchTest, AnUnwrittenTableGivenUpStaysWithNoClient)
{
    TMemTable& pk = *dm->TAPKTranslate();
    pk.Append();
    pk.SetValue("XTCKd", "K-EINS-2");
    pk.SetValue("DatevKonto", 10002);
    pk.Post();
    {
        // "Ja" answers the question; one attempt gives one question.
        auto owned = std::make_unique<TAnsweringPrompt>(Btn::Yes);
        TAnsweringPrompt* prompt = owned.get();
        std::unique_ptr<IPrompt> previous = SetPrompt(std::move(owned));
        {
            TBlockedSettings blocked(file);
            ASSERT_TRUE(blocked.Blocked()) << "the test needs root to bind the file read-only";
            Click("DBNavigator5Next");
        }
        EXPECT_EQ(prompt->Questions.size(), 1);
        SetPrompt(std::move(previous));
    }
    // The switch happened despite the unwritten table.
    EXPECT_EQ(GlobalLocal->Client, "Client02");
    EXPECT_EQ(Customers(), QStringList{"K-ZWEI"});
    TScopedScriptedPrompt quiet;
    // Back in the first client only K-EINS remains: the given-up row was dropped, not written;
    // going forward again shows it did not reach the second client either.
    Click("DBNavigator5First");
    EXPECT_EQ(Customers(), QStringList{"K-EINS"});
    Click("DBNavigator5Next");
    EXPECT_EQ(Customers(), QStringList{"K-ZWEI"});
}

namespace {

// A read of one document shipped from Austria (the VAT summary reports it), with
// the counts of a busy client.
class TOneDocumentReader : public ISalesDocumentReader
{
public:
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest& request, const TSalesReadContext& context) override
    {
        TOrderTables& store = *context.Store;
        store.PrepareTables(true);
        const QDate date(2024, 3, 5);
        WriteTestDocument(store, TTestDocument{{{THeadField::OID, "R1"},
                                                {THeadField::OrderNo, "RE-1"},
                                                {THeadField::InvoiceNo, "RE-1"},
                                                {THeadField::Type, "O"},
                                                {THeadField::IssueLevel, 0},
                                                {THeadField::Amount, 119.0},
                                                {THeadField::Company, "Kunde"},
                                                {THeadField::Date, QDateTime(date, QTime())},
                                                {THeadField::MonthIndex, MonthIndex(date)},
                                                {THeadField::DebtorAccount, 10000},
                                                {THeadField::BookingTaxTarget, "DE"},
                                                {THeadField::Country, "DE"},
                                                {THeadField::VatSource, "DE"},
                                                {THeadField::Currency, "EUR"},
                                                {THeadField::CustomerNo, "K1"},
                                                {THeadField::AccountTransfer, true}}});
        AppendStoreRecord(store, StorePosition({{TPositionField::OID, "R1"},
                                                {TPositionField::GrossPrice, 119.0},
                                                {TPositionField::Quantity, 1.0},
                                                {TPositionField::VatRate, 19.0},
                                                {TPositionField::Ledger, "8400"},
                                                {TPositionField::ArticleNo, "A-1"}}));
        store.Refresh();
        // This entry is what makes the VAT summary panel visible after the read.
        context.VatCheck->AddDocument("RE-1", "AT", "DE", QString(), "EUR", 100000, QDateTime(date, QTime()), "Amazon");
        TSalesReadResult counts;
        counts.Success = true;
        // The selection mode is taken from the request unchanged.
        counts.SelectionMode = request.SelectionMode;
        counts.Invoices = 5118;
        counts.CreditNotes = 542;
        counts.Total = 4059732500;
        counts.AddMonth(MonthIndex(date));
        return counts;
    }
};

}

// After a switch the window shows the new client with no read: no counts, no
// VAT summary, no export until a read; the files of the first client's export
// in the folder both clients share are named as its files; the first client's
// payment-ledger switch-off, decided as it was left, is in its settings.
TEST_F(ClientSwitchTest, TheNewClientStartsWithoutTheOldClientsReadAndFiles)
{
    QTemporaryDir shared;
    // The read button now builds its reader through this factory, so each read in the test writes
    // RE-1.
    TDMMain::SetSalesReaderFactory([] { return std::unique_ptr<ISalesDocumentReader>(new TOneDocumentReader); });
    auto* read = Child<QToolButton>(window, "TBReadOrders");
    auto* taxora = Child<QToolButton>(window, "TBVKTaxora");
    auto* datev = Child<QToolButton>(window, "TBVKDATEVV3");
    auto label = [this](const char* name) { return Child<QLabel>(window, name)->text(); };
    auto* vat = Child<QWidget>(window, "PVatHints");

    // The first client reads and exports to the shared folder; it has no payment rows.
    GlobalLocal->DATEV->Paths.Postversand = shared.path();
    GlobalLocal->JTL->DocSelectType = 1;
    GlobalLocal->JTL->PaymentToLedgerPrio = true;
    ASSERT_EQ(dm->TAJTLPayments()->RecordCount(), 0);
    TScopedScriptedPrompt prompt;
    read->click();
    ASSERT_EQ(label("LRechCount"), "5118 / 542");
    ASSERT_EQ(label("LGesamtsumme"), "405.973,25");
    ASSERT_FALSE(vat->isHidden());
    ASSERT_TRUE(taxora->isEnabled() && datev->isEnabled());
    // OK answers the closing message of the export.
    prompt->Script({Btn::OK});
    datev->click();
    ASSERT_FALSE(QDir(shared.path()).entryList(QDir::Files).isEmpty());

    Click("DBNavigator5Next");
    ASSERT_EQ(GlobalLocal->Client, "Client02");
    EXPECT_EQ(dm->OrderTables()->RowCount("TORDER"), 0);
    // After the switch the counts show "-", the sum and dates are empty, the VAT panel and infos
    // are gone and both exports are disabled until a new read.
    for (const char* name : {"LRechCount", "LErrorCount", "LWarnCount"})
        EXPECT_EQ(label(name), "-") << name;
    for (const char* name : {"LGesamtsumme", "LDatumVon", "LDatumBis"})
        EXPECT_EQ(label(name), "") << name;
    EXPECT_TRUE(vat->isHidden());
    EXPECT_TRUE(Child<QTextBrowser>(window, "IHPInfos")->toPlainText().isEmpty());
    EXPECT_FALSE(taxora->isEnabled());
    EXPECT_FALSE(datev->isEnabled());
    EXPECT_EQ(dm->DocumentCount(), 0);
    EXPECT_FALSE(dm->LastRead().FromDate.isValid());

    // The second client exports to the same folder: the question says whose files are there.
    GlobalLocal->DATEV->Paths.Postversand = shared.path();
    read->click();
    ASSERT_TRUE(datev->isEnabled());
    prompt->Clear();
    // "Nein" answers the question about the other client's files, OK the closing message after it.
    prompt->Script({Btn::No, Btn::OK});
    datev->click();
    ASSERT_FALSE(prompt->Calls().isEmpty());
    // The question names the folder, the company of the files' client and the company of the
    // current client.
    EXPECT_EQ(prompt->Calls().first().Text,
              "Im Verzeichnis\n" + shared.path()
                  + "\nbefinden sich noch Dateien des Mandanten \"Eins GmbH\" (nicht des aktuellen Mandanten "
                    "\"Zwei AG\").\n\nSollen diese gelöscht werden?");
    EXPECT_FALSE(QDir(shared.path()).entryList(QDir::Files).isEmpty()) << "nothing deleted on \"Nein\"";

    // The first client's settings file holds the switch-off.
    Click("DBNavigator5First");
    ASSERT_EQ(GlobalLocal->Client, "Client01");
    EXPECT_FALSE(GlobalLocal->JTL->PaymentToLedgerPrio);
}

namespace {

// An installation whose defaults name its clients (as the demo's do), started
// with no client list in the main settings file.
class InstallClientsTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        sandbox = std::make_unique<TSettingsSandbox>();
        QString error;
        ASSERT_TRUE(CreateStandInSchema(erp.File(), &error)) << error.toStdString();
        erp.Exec(ERPRows("1.6.32.0", "Eins GmbH"));
        ProcessWawiInfo() = TJTLWawiInfo();
        sandbox->WriteText(sandbox->Program() + "bellwyn-defaults.ini",
                           "[Edition]\nSeveralClients=1\n\n[Clients]\nUseCompanyFilter=1\nsize=2\n"
                           "1\\Name=Eins GmbH\n1\\Company=1\n2\\Name=Zwei AG\n2\\Company=2\n");
        ReloadInstallDefaults(sandbox->Program());
        // The first client's settings as an earlier run left them, without a client list.
        const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
        GlobalLocal->Client = "Client01";
        GlobalLocal->LoadConfig(section);
        GlobalLocal->JTL->SQLServer = erp.Param();
        GlobalLocal->ConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        // As in the other fixture, the in-memory SQL server is cleared, so the data module loads
        // it from the settings file.
        GlobalLocal->JTL->SetDefaults();
        OpenDataModule();
        ASSERT_TRUE(dm->DataModuleCreate());
    }
    void TearDown() override
    {
        CloseWindow();
        ReloadInstallDefaults(sandbox->Program() + "none");
        sandbox.reset();
    }

    TStandIn erp;
};

}

TEST_F(InstallClientsTest, ANewInstallationStartsWithTheClientsOfItsDefaults)
{
    TMemTable& clients = *dm->TAJTLMandanten();
    ASSERT_EQ(clients.RecordCount(), 2);
    QStringList rows;
    // Each row as "No key name filter": the client list is built from the two entries of the
    // defaults, with keys Client01 and Client02 and the company as SubShopID.
    for (int i = 0; i < clients.RecordCount(); ++i) {
        const TMemRecord r = clients.RecordAt(i);
        rows << QStringLiteral("%1 %2 %3 %4")
                    .arg(r.AsInteger("No"))
                    .arg(r.AsString("WebShopNo"), r.AsString("Mandant"), r.AsString("SubShopID"));
    }
    EXPECT_EQ(rows, (QStringList{"1 Client01 Eins GmbH 1", "2 Client02 Zwei AG 2"}));
    // The first client is current and reads by its company filter.
    EXPECT_EQ(GlobalLocal->Client, "Client01");
    EXPECT_EQ(GlobalLocal->ClientNo, 1);
    // The first client reads by the company of its defaults entry, both as company filter and as
    // SubShopID.
    EXPECT_EQ(TDMMain::WawiInfo().CompanyFilter, "1");
    EXPECT_EQ(GlobalLocal->JTL->SubShopID, "1");
}
