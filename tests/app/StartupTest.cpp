// The program's start-up as the user meets it, against the demo ERP database
// reached through ODBC, in a configuration folder of its own.
#include "ShellDialogsTestSupport.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/FRMainMenu.h"
#include "app/MenuDispatcher.h"
#include "app/MDLSetupMainJTL.h"
#include "app/GridColumns.h"
#include "app/MDLDBSettings.h"
#include "app/SessionEnd.h"
#include "app/Startup.h"
#include "app/DMMain.h"
#include "erp/sql/SQLCont.h"
#include "erp/reader/COMJTL.h"
#include "erp/ui/FRJTLDBSetup.h"
#include "base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/InstallDefaults.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "taxrules/EUCountrys.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/ODBCSystemFiles.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/StandIn.h"
#include "service/ChangeLog.h"
#include "service/COMMySQL.h"
#include "service/ProgramStarter.h"
#include "service/TestHttpsServer.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

#include <csignal>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Answers the connection dialog each time it appears, with the steps in order.
class TConnectionDialogDriver
{
public:
    using TStep = std::function<void(TMDLDBSettings&)>;
    // The timer starts at once, so the driver must exist before the code that opens the dialog
    // modally. Its polls every 20 ms then run inside that dialog's event loop and answer it there.
    explicit TConnectionDialogDriver(QList<TStep> steps)
        : m_steps(std::move(steps))
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // Counts distinct dialog instances that appeared, not polls. Titles holds their window titles
    // in the order they appeared.
    int Shown() const { return m_shown; }
    QStringList Titles() const { return m_titles; }

private:
    // Each poll looks for a visible connection dialog other than the one last handled, so an open
    // dialog is not answered twice. m_current is a QPointer and becomes null once that dialog is
    // deleted, so a new dialog created at the same address is still handled.
    void Poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TMDLDBSettings*>(w);
            if (!dialog || !dialog->isVisible() || dialog == m_current)
                continue;
            m_current = dialog;
            ++m_shown;
            m_titles << dialog->windowTitle();
            // Steps are used in order, one per appearance. Once they run out, each further
            // appearance is ended through SpeedButton2Click, so an unexpected dialog fails the
            // test's checks instead of blocking it.
            if (!m_steps.isEmpty())
                m_steps.takeFirst()(*dialog);
            else
                dialog->SpeedButton2Click(); // never leave a test waiting
            // At most one dialog is handled per poll. Another one waits for the next tick.
            return;
        }
    }
    QTimer m_timer;
    QList<TStep> m_steps;
    QPointer<TMDLDBSettings> m_current;
    int m_shown = 0;
    QStringList m_titles;
};

// The demo ERP database is built once for the whole suite and shared by every test. Each test gets
// its own Documents and program folders through the fixture's temporary directories.
class StartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        TDemoERPOptions options;
        options.Size = 60;
        options.Year = 2024;
        s_db = std::make_unique<TDemoDatabase>(options);
    }
    static void TearDownTestSuite()
    {
        s_db.reset();
    }
    // Every test starts with fresh folders, a fixed clock and no start switches. The process-wide
    // ERP facts are emptied, so a probe made in one test cannot satisfy the checks of the next.
    void SetUp() override
    {
        ASSERT_TRUE(s_db->Ok()) << s_db->Error().toStdString();
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        TAppEnv::SetNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        TAppEnv::SetArguments({});
        ProcessWawiInfo() = TJTLWawiInfo();
    }
    // The start-up object is destroyed first, while the connections and settings it uses still
    // exist. Only then are the shared connections, the global settings pointer and the environment
    // cleared.
    void TearDown() override
    {
        m_startup.reset();
        ProcessWawiInfo() = TJTLWawiInfo();
        FreeSharedConnections();
        GlobalLocal = nullptr;
        TAppEnv::Reset();
    }

    // An ODBC connection to the suite's demo file with a user and a password.
    static TMSSQLParam Good()
    {
        TMSSQLParam p;
        p.ServerType = TServerType::ODBC;
        p.Database = QStringLiteral("eazy;Database=") + s_db->File();
        p.User = QStringLiteral("sa");
        p.Password = QStringLiteral("Geheim42");
        return p;
    }
    // Keeps everything of Good but names a data source that is not set up. Whether the connection
    // answers therefore depends on the source alone.
    static TMSSQLParam Wrong()
    {
        TMSSQLParam p = Good();
        p.Database = QStringLiteral("bellwyn_no_such_dsn");
        return p;
    }

    // The main settings file as an earlier run left it.
    void WriteSettings(const TMSSQLParam& connection)
    {
        // Loads the section that the edition names, the same one the start reads, then replaces
        // the stored connection. GlobalLocal points at this object only while it is saved and is
        // cleared before the test starts the program.
        TGlobalLocal settings(QStringLiteral("Corrant"));
        settings.SetApplicationName();
        GlobalLocal = &settings;
        settings.EditionSwitches.SetTaxoraEdition();
        settings.LoadConfig(SettingsSectionName(settings.EditionSwitches));
        settings.JTL->SQLServer = connection;
        settings.ConfigChanged = true;
        EXPECT_TRUE(settings.SaveConfig());
        GlobalLocal = nullptr;
    }

    // The start-up object stays in the fixture, so a test can inspect its window, data module and
    // exit code afterwards, and TearDown destroys it.
    bool Start()
    {
        m_startup = std::make_unique<TStartup>();
        return m_startup->Start();
    }

    QTemporaryDir m_docs;
    QTemporaryDir m_program;
    std::unique_ptr<TStartup> m_startup;
    static std::unique_ptr<TDemoDatabase> s_db;
};

std::unique_ptr<TDemoDatabase> StartupTest::s_db;
}

// With stored settings that connect, the start neither shows the connection dialog nor prompts.
// Every prompt that appears is reported as a failure with its caption and text.
TEST_F(StartupTest, WithAnAnsweringERPTheMainWindowComesUpWithTheProbedFacts)
{
    WriteSettings(Good());
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({});
    ASSERT_TRUE(Start());
    EXPECT_EQ(driver.Shown(), 0) << "the connection dialog is never shown";
    for (const auto& c : prompt->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();

    TFOMain* window = m_startup->MainWindow();
    ASSERT_NE(window, nullptr);
    // The title and the current tab show that the start page was dispatched. The date frame covers
    // the whole month of the fixed clock, from its first to its last day.
    EXPECT_EQ(window->windowTitle(), "JTL - Fibu - Schnittstelle [Verkauf] (x64)") << "the start page, dispatched";
    EXPECT_EQ(Child<QTabWidget>(window, "PageControl")->currentWidget(), Child<QWidget>(window, "TSJTLVKBelege"));
    EXPECT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->FromDate(), QDate(2024, 3, 1));
    EXPECT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->ToDate(), QDate(2024, 3, 31));
    // Before any documents are read, the export button is disabled and the invoice count reads
    // "-".
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "-");

    // The probe of the main window's re-check.
    const TJTLWawiInfo& facts = TDMMain::WawiInfo();
    // These are the values the demo database was built with; the probe read them during the start.
    // The first entry of the window's company info is the same name.
    EXPECT_EQ(facts.VersionKey, "01-0006-0032-0000");
    EXPECT_EQ(facts.CompanyName, "Lindenhof Handelsgesellschaft mbH");
    EXPECT_EQ(window->CompanyInfo().value(0), facts.CompanyName);
    // The connection test filled in the server version rather than the placeholder "unbekannt".
    EXPECT_NE(GlobalLocal->JTL->SQLServer.ServerVersion, "unbekannt");
    EXPECT_FALSE(GlobalLocal->JTL->SQLServer.ServerVersion.isEmpty());
    EXPECT_TRUE(GlobalLocal->VersionCaption.startsWith("Version: "));
    EXPECT_EQ(window->ShownVersionCaption(), GlobalLocal->VersionCaption);
    // The start-up test found the cash book table.
    EXPECT_TRUE(m_startup->DataModule()->HasPOSCashBook());
    // The client's country tables were loaded: the home country is there.
    EXPECT_EQ(m_startup->DataModule()->EUCountries()->OwnISO, "DE");
}

// The program's own start: the main window comes up before the ERP probe (which
// counts every invoice the ERP holds) and shows the company once the probe,
// started by the window's first painting, is done.
TEST_F(StartupTest, TheProgramsStartShowsTheWindowFirstAndTheProbedCompanyOnceItComes)
{
    // SetProbeAfterShown(true) moves the probe out of Start. Start therefore returns with the
    // probe pending and no facts read, while the connection test has already run.
    WriteSettings(Good());
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({});
    m_startup = std::make_unique<TStartup>();
    m_startup->SetProbeAfterShown(true);
    ASSERT_TRUE(m_startup->Start());
    TFOMain* window = m_startup->MainWindow();
    ASSERT_NE(window, nullptr);
    TDMMain* dm = m_startup->DataModule();
    const TJTLWawiInfo& facts = TDMMain::WawiInfo();
    EXPECT_TRUE(dm->ProbePending());
    EXPECT_TRUE(facts.VersionKey.isEmpty()) << "no probe before the window";
    EXPECT_TRUE(window->CompanyInfo().value(0).isEmpty());
    EXPECT_NE(GlobalLocal->JTL->SQLServer.ServerVersion, "unbekannt") << "the connection is tested before the window";

    // Showing only queues a paint, so the probe is still pending. It runs once the window is
    // exposed, and the test waits up to 10 seconds for it to finish.
    window->show();
    EXPECT_TRUE(dm->ProbePending()) << "showing alone does not probe: the window paints first";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([dm] { return !dm->ProbePending(); }, 10000));
    EXPECT_EQ(facts.VersionKey, "01-0006-0032-0000");
    EXPECT_EQ(facts.CompanyName, "Lindenhof Handelsgesellschaft mbH");
    EXPECT_EQ(window->CompanyInfo().value(0), facts.CompanyName) << "the window shows what the probe found";
    EXPECT_TRUE(dm->HasPOSCashBook());
    EXPECT_EQ(driver.Shown(), 0);
    for (const auto& c : prompt->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();

    // Later paintings probe no more.
    ProcessWawiInfo().CompanyName = QStringLiteral("unchanged");
    window->repaint();
    QTest::qWait(50);
    EXPECT_EQ(facts.CompanyName, "unchanged");
}

// A program already running on the settings folder (another process holding the
// lock): a second start says so, names the folder and ends before anything is
// opened. When that program is gone without releasing the lock (killed), the
// next start comes up.
TEST_F(StartupTest, ASecondStartOnTheSameSettingsFolderEnds)
{
    // A helper process takes the lock on the settings folder and prints "locked" as its first
    // line. The test waits up to 30 seconds for that line before starting the program itself.
    WriteSettings(Good());
    const QString folder = m_docs.path() + QStringLiteral("/Bellwyn");
    QProcess first;
    first.start(QStringLiteral(BELLWYN_FAULTPROBE), {QStringLiteral("lock"), folder});
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_EQ(QString::fromUtf8(first.readLine()).trimmed(), QStringLiteral("locked"));
    {
        TScopedScriptedPrompt prompt;
        TConnectionDialogDriver driver({});
        // The second start fails with exit code 1 and shows one message naming the folder in
        // native separators. It never shows the connection dialog and creates no configuration
        // database.
        EXPECT_FALSE(Start());
        EXPECT_EQ(m_startup->ExitCode(), 1);
        EXPECT_EQ(m_startup->MainWindow(), nullptr);
        EXPECT_EQ(driver.Shown(), 0);
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Caption, QStringLiteral("Programmstart"));
        EXPECT_EQ(prompt->Calls()[0].Text,
                  QString::fromUtf8("Das Programm läuft bereits mit dem Einstellungsordner\n%1\n\nBitte verwenden Sie "
                                    "das geöffnete Programm. Dieser Start wird beendet.")
                      .arg(QDir::toNativeSeparators(folder)));
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Taxora_Config_DB/MarrowbyConfig.db")))
            << "nothing of the configuration database was touched";
    }
    // The holder is killed without releasing the lock. The next start must still come up with no
    // prompts, so the lock ends with the process that held it.
    m_startup.reset();
    first.kill();
    first.waitForFinished();
    {
        TScopedScriptedPrompt prompt;
        TConnectionDialogDriver driver({});
        EXPECT_TRUE(Start());
        for (const auto& c : prompt->Calls())
            ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();
        // While it runs, the probe finds the folder taken.
        QProcess second;
        // A probe started while this start runs reports "busy" and exits, so the running start
        // holds the lock on the folder.
        second.start(QStringLiteral(BELLWYN_FAULTPROBE), {QStringLiteral("lock"), folder});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()).trimmed(), QStringLiteral("busy"));
    }
}

// Both ways of leaving the connection dialog end the start with exit code 0, no prompt and no main
// window. Each case writes the wrong connection again, so the dialog appears exactly once per
// case.
TEST_F(StartupTest, LeavingTheConnectionDialogEndsWithoutAMainWindow)
{
    struct TCase {
        const char* Name;
        TConnectionDialogDriver::TStep Leave;
    } cases[] = {
        {"Programm beenden",
         [](TMDLDBSettings& d) {
             EXPECT_EQ(Child<QPushButton>(d, "SpeedButton2")->text(), "Programm beenden");
             QTest::mouseClick(Child<QPushButton>(d, "SpeedButton2"), Qt::LeftButton);
         }},
        {"close box", [](TMDLDBSettings& d) { d.close(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteSettings(Wrong());
        TScopedScriptedPrompt prompt;
        // The driver's only step leaves the dialog the first time it appears.
        TConnectionDialogDriver driver({c.Leave});
        EXPECT_FALSE(Start());
        EXPECT_EQ(driver.Shown(), 1);
        EXPECT_EQ(driver.Titles(), QStringList{"JTL Datenbank Parameter"});
        EXPECT_EQ(m_startup->MainWindow(), nullptr);
        EXPECT_EQ(m_startup->ExitCode(), 0);
        EXPECT_TRUE(prompt->Calls().isEmpty()) << "the program ends with no error message";
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<TFOMain*>(w)) << "no main window was built";
        // The start-up object is destroyed inside the loop, so the next case starts from nothing.
        m_startup.reset();
    }
}

TEST_F(StartupTest, SavingAWorkingConnectionGoesOnToTheMainWindow)
{
    // The stored source does not answer, so the dialog appears. Its step records what the dialog
    // shows, saves once unchanged, then enters the good source and saves again.
    WriteSettings(Wrong());
    TScopedScriptedPrompt prompt;
    QStringList shownValues;
    TConnectionDialogDriver driver({[&](TMDLDBSettings& d) {
        TFRJTLDBSetup* frame = Child<TFRJTLDBSetup>(d, "FRJTLDBSetup1");
        // The dialog opens with the stored source and user, and only the ODBC group of the frame
        // is visible.
        shownValues << Child<QComboBox>(frame, "CB_ODBC_DSN")->currentText() << Child<QLineEdit>(frame, "EFBODBCUser")->text();
        EXPECT_TRUE(Child<QGroupBox>(frame, "PFRJTLDBSetupODBCParam")->isVisible());
        EXPECT_FALSE(Child<QGroupBox>(frame, "PFRJTLDBSetupMSSQLParam")->isVisible());
        // Still the wrong source: the dialog stays open with its message.
        QTest::mouseClick(Child<QPushButton>(d, "SBSaveConfig"), Qt::LeftButton);
        // A save that cannot connect keeps the dialog open and prompts under the caption
        // "Konfiguration".
        EXPECT_TRUE(d.isVisible());
        ASSERT_FALSE(prompt->Calls().isEmpty());
        EXPECT_EQ(prompt->Calls().last().Caption, "Konfiguration");
        EXPECT_EQ(prompt->Calls().last().Text, "Es konnte keine Verbindung zur Datenbank hergestellt werden.\n"
                                               "Bitte überprüfen Sie die Zugangsdaten.");
        // setEditText puts the good source into the editable combo box. The second save then
        // connects, closes the dialog, and Start goes on to the main window.
        Child<QComboBox>(frame, "CB_ODBC_DSN")->setEditText(Good().Database);
        QTest::mouseClick(Child<QPushButton>(d, "SBSaveConfig"), Qt::LeftButton);
    }});
    ASSERT_TRUE(Start());
    EXPECT_EQ(driver.Shown(), 1);
    EXPECT_EQ(shownValues, (QStringList{"bellwyn_no_such_dsn", "sa"}));
    ASSERT_NE(m_startup->MainWindow(), nullptr);
    EXPECT_EQ(GlobalLocal->JTL->SQLServer.Database, Good().Database);
    EXPECT_EQ(TDMMain::WawiInfo().CompanyName, "Lindenhof Handelsgesellschaft mbH");

    // The new connection was written: the next start begins with it.
    m_startup.reset();
    // A further start that shows no dialog proves the new connection was written to the settings.
    TConnectionDialogDriver second({});
    ASSERT_TRUE(Start());
    EXPECT_EQ(second.Shown(), 0);
}

TEST_F(StartupTest, ReCheckAsksForTheConnectionAndSkipsWithoutUser)
{
    WriteSettings(Good());
    // This driver is held in a unique_ptr so it can be destroyed after the first part. Destroying
    // it stops its timer before the next driver exists; otherwise it would also end the second
    // dialog through SpeedButton2Click.
    auto none = std::make_unique<TConnectionDialogDriver>(QList<TConnectionDialogDriver::TStep>{});
    ASSERT_TRUE(Start());
    TDMMain* dm = m_startup->DataModule();

    // Without a user: no test, no dialog, no probe; the tables are still reloaded.
    TDMMain::WawiInfo() = TJTLWawiInfo();
    GlobalLocal->JTL->SQLServer.User.clear();
    // Emptying the own-country table shows that the re-check still reloads the tables: OwnISO
    // reads "DE" again.
    dm->EUCountries()->TAOwnCountries()->EmptyTable();
    dm->RefreshERPConnection();
    EXPECT_EQ(none->Shown(), 0);
    none.reset();
    EXPECT_TRUE(TDMMain::WawiInfo().CompanyName.isEmpty());
    EXPECT_EQ(dm->EUCountries()->OwnISO, "DE");
    EXPECT_FALSE(dm->TerminateRequested());

    // A source that does not answer: the dialog; leaving it ends the program.
    GlobalLocal->JTL->SQLServer = Wrong();
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({[](TMDLDBSettings& d) { d.SpeedButton2Click(); }});
    dm->RefreshERPConnection();
    EXPECT_EQ(driver.Shown(), 1);
    EXPECT_TRUE(dm->TerminateRequested());
    EXPECT_TRUE(TDMMain::WawiInfo().CompanyName.isEmpty()) << "no probe after the user ended the program";
}

namespace {
// Invoices and credit notes (cancellations included) of a period, straight from the file.
QPair<int, int> DocumentsInFile(const QString& file, const QDate& from, const QDate& to)
{
    // Counts straight from the SQLite file, over a named connection of its own. The upper bound is
    // the day after the last date, so documents created on the last day count at any time of day:
    // a period ending on the 29th compares with "< the 1st of the next month". A query that fails
    // or returns no row counts as -1.
    int invoices = 0, credits = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("startup_check"));
        db.setDatabaseName(file);
        EXPECT_TRUE(db.open());
        const QString a = from.toString("yyyy-MM-dd"), b = to.addDays(1).toString("yyyy-MM-dd");
        auto count = [&](const QString& sql) {
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql.arg(a, b))) << sql.toStdString();
            return q.next() ? q.value(0).toInt() : -1;
        };
        // Invoices exclude drafts (nIstEntwurf = 0).
        invoices = count("select count(*) from \"Rechnung.tRechnung\" where dErstellt >= '%1' and dErstellt < '%2' "
                         "and nIstEntwurf = 0");
        // Credits are credit notes that have a number, plus cancellations in the period that have
        // no kStornoGutschrift.
        credits = count("select count(*) from tGutschrift where dErstellt >= '%1' and dErstellt < '%2' "
                        "and cGutschriftNr <> ''")
                  + count("select count(*) from \"Rechnung.tRechnungStorno\" where dStorniert >= '%1' and "
                          "dStorniert < '%2' and kStornoGutschrift is null");
        // The database is closed, and its copy goes out of scope, before removeDatabase runs after
        // the block.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("startup_check"));
    return {invoices, credits};
}
}

TEST_F(StartupTest, ReadingAMonthFillsTheGridsCountsAndEnablesTheExport)
{
    WriteSettings(Good());
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({});
    ASSERT_TRUE(Start());
    TFOMain* window = m_startup->MainWindow();
    TDMMain* dm = m_startup->DataModule();
    window->show();
    // The export stays disabled until the first read.
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled()) << "disabled before the first read";

    // The arrow back from March: February 2024, a leap year.
    QTest::mouseClick(Child<QToolButton>(window, "SBOneMonthDown"), Qt::LeftButton);
    // The arrow sets the whole month before the start month. Its last day is the 29th because the
    // fixed year is a leap year.
    ASSERT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->FromDate(), QDate(2024, 2, 1));
    ASSERT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->ToDate(), QDate(2024, 2, 29));
    // The expected counts come from the file, independent of the program's reader. ASSERT_GT makes
    // sure the month is not empty, so the comparisons below test something.
    const QPair<int, int> expected = DocumentsInFile(s_db->File(), QDate(2024, 2, 1), QDate(2024, 2, 29));
    ASSERT_GT(expected.first, 0);

    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    for (const auto& c : prompt->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();
    // The label reads "invoices / credits": 40 invoices and 6 credits give "40 / 6". The data
    // module and the grid both hold the sum, 46 rows.
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), QStringLiteral("%1 / %2").arg(expected.first).arg(expected.second));
    EXPECT_EQ(dm->DocumentCount(), expected.first + expected.second);
    EXPECT_EQ(window->OrderModel()->rowCount(), expected.first + expected.second);
    // Both date labels show the period as month and year.
    EXPECT_EQ(Child<QLabel>(window, "LDatumVon")->text(), "02/2024");
    EXPECT_EQ(Child<QLabel>(window, "LDatumBis")->text(), "02/2024");
    EXPECT_FALSE(Child<QLabel>(window, "LGesamtsumme")->text().isEmpty());
    // The total is formatted with a decimal comma.
    EXPECT_TRUE(Child<QLabel>(window, "LGesamtsumme")->text().contains(','));
    EXPECT_NE(Child<QLabel>(window, "LErrorCount")->text(), "-");
    EXPECT_NE(Child<QLabel>(window, "LWarnCount")->text(), "-");
    EXPECT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(window, "TBReadOrders")->isEnabled());

    // The current document's positions and its three addresses.
    Child<QTableView>(window, "DBGBeleg")->selectRow(0);
    EXPECT_GT(window->ProductModel()->rowCount(), 0);
    // Selecting the first document fills its positions and exactly three address rows.
    EXPECT_EQ(window->AddressModel()->rowCount(), 3);

    // Dates in the wrong order read nothing and keep what is shown.
    prompt->Clear();
    // A From date after the To date: reading is refused with one message that names both dates.
    // The grid and the export button keep the earlier read.
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2024, 2, 20));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2024, 2, 10));
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text,
              "Ihre Datumsangaben sind nicht korrekt!\nDas Enddatum 10.02.2024 liegt vor dem Anfangsdatum 20.02.2024.");
    EXPECT_EQ(window->OrderModel()->rowCount(), expected.first + expected.second);
    EXPECT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
}

TEST_F(StartupTest, MenuFrameShowsTheCompanyAndOpensTheERPSettingsWithTheConnectionFrame)
{
    WriteSettings(Good());
    TConnectionDialogDriver none({});
    ASSERT_TRUE(Start());
    TFOMain* window = m_startup->MainWindow();
    TFRMainMenu* menu = Child<TFRMainMenu>(window, "FRMainMenu1");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Child<QLabel>(menu, "LCompany1")->text(), "Lindenhof Handelsgesellschaft mbH");
    EXPECT_EQ(Child<QLabel>(menu, "TxVersionTyp")->text(), GlobalLocal->VersionCaption);

    // "Setup" only changes the title.
    QWidget* page = Child<QTabWidget>(window, "PageControl")->currentWidget();
    // "Setup" changes only the window title; the current page stays the same.
    menu->OnMenuClick(MenuIDs::Setup, "Setup");
    EXPECT_EQ(window->windowTitle(), "JTL - Fibu - Schnittstelle [Setup] (x64)");
    EXPECT_EQ(Child<QTabWidget>(window, "PageControl")->currentWidget(), page);

    // "JTL-Einstellungen": the connection frame shows the stored connection.
    QString shownSource;
    bool framePresent = false;
    // OnMenuClick opens the settings dialog modally, so this timer reads the frame from inside
    // that dialog's loop. Rejecting the dialog lets OnMenuClick return.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<TMDLSetupMainJTL*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (auto* frame = qobject_cast<TFRJTLDBSetup*>(Child<QWidget>(dialog, "FRJTLDBSetup1"))) {
                framePresent = true;
                shownSource = Child<QComboBox>(frame, "CB_ODBC_DSN")->currentText();
            }
            // The dialog is rejected even when the frame is missing, so the menu call always
            // returns and the checks below report the missing frame.
            dialog->reject();
        }
    });
    poll.start();
    menu->OnMenuClick(MenuIDs::JTLSettings, "JTL-Einstellungen");
    poll.stop();
    EXPECT_TRUE(framePresent);
    EXPECT_EQ(shownSource, Good().Database);
    // Opening the settings never brought up the connection dialog.
    EXPECT_EQ(none.Shown(), 0);
}

namespace {
// The identifiers and captions of a menu's entries, with those of its sub-menus
// after their entry ("89 Finanzbuchhaltung > 93 DATEV").
QStringList MenuEntries(const QMenu* menu, const QString& prefix = QString())
{
    // Each action adds "<Tag> <text>". Entries of a sub-menu follow their parent, prefixed with
    // the parent's entry and " > ": an action tagged 89 with a sub-action tagged 93 gives "89 A"
    // and then "89 A > 93 B". A null menu returns an empty list, which ends the recursion for
    // actions without a sub-menu.
    QStringList entries;
    if (!menu)
        return entries;
    for (QAction* a : menu->actions()) {
        const QString entry = prefix + QStringLiteral("%1 %2").arg(a->property("Tag").toInt()).arg(a->text());
        entries << entry;
        entries << MenuEntries(a->menu(), entry + QStringLiteral(" > "));
    }
    return entries;
}

// Reads the defaults of the program folder of the tests again when a test ends.
struct TRestoreInstallDefaults {
    // Reads the defaults from the test program's folder again. The test starts the program with
    // other defaults copied into the sandbox program folder.
    ~TRestoreInstallDefaults() { ReloadInstallDefaults(QCoreApplication::applicationDirPath()); }
};
}

// The edition is a setting of the installation: the defaults file beside the
// program turns on the accounting functions, the start switch "-BETA" still
// does, and the shipped defaults leave them off.
TEST_F(StartupTest, TheInstallationDefaultsChooseTheEditionWithAccounting)
{
    // Declared first, so it is destroyed last, after every case's start has been torn down.
    TRestoreInstallDefaults restore;
    const QString tests = QCoreApplication::applicationDirPath();
    struct {
        const char* Name;
        QString Defaults; // copied into the program folder
        QStringList Arguments;
        bool Accounting;
        bool Beta;
    } cases[] = {
        {"the shipped defaults", tests + "/bellwyn-defaults.ini", {}, false, false},
        {"the demo's defaults (make run)", tests + "/../demo/bellwyn-defaults.ini", {}, true, false},
        {"the shipped defaults with -BETA", tests + "/bellwyn-defaults.ini", {"-BETA"}, true, true},
    };
    WriteSettings(Good());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case removes the previous defaults file and copies its own into the sandbox program
        // folder before starting.
        const QString defaults = m_program.filePath("bellwyn-defaults.ini");
        QFile::remove(defaults);
        ASSERT_TRUE(QFile::copy(c.Defaults, defaults)) << c.Defaults.toStdString();
        TAppEnv::SetArguments(c.Arguments);
        TConnectionDialogDriver none({});
        ASSERT_TRUE(Start());
        // The flag is set only for accounting without "-BETA". The demo case gives true && !false
        // = true; the "-BETA" case shows the accounting menus with the flag left false (true &&
        // !true).
        EXPECT_EQ(GlobalLocal->Flags->Accounting, c.Accounting && !c.Beta);

        TFRMainMenu* menu = Child<TFRMainMenu>(m_startup->MainWindow(), "FRMainMenu1");
        QStringList buttons;
        for (QToolButton* b : menu->Buttons())
            buttons << b->text();
        const QStringList setup = MenuEntries(Child<QMenu>(menu, "SetupMenu"));
        if (!c.Accounting) {
            // Without accounting there are three buttons, and the setup menu has no accounting
            // sub-menu.
            EXPECT_EQ(buttons, QStringList({"Verkauf", "Setup", "Updates"}));
            EXPECT_EQ(setup, QStringList({"88 JTL-Einstellungen", "108 Taxora", "158 Proxy für den UpdateService"}));
        } else {
            // The demo starts with a client per company of its ERP: the client page comes first.
            const bool demo = c.Defaults.contains("/demo/");
            // With the demo defaults a client page button comes before the others.
            EXPECT_EQ(buttons, (demo ? QStringList{"Mandanten"} : QStringList())
                                   + QStringList({"Verkauf", "Auswertungen", "Setup", "Updates"}));
            for (const char* entry : {"89 Finanzbuchhaltung > 98 Personenkonten VK",
                                      "89 Finanzbuchhaltung > 99 Personenkonten EK",
                                      "89 Finanzbuchhaltung > 100 Sachkonten", "89 Finanzbuchhaltung > 101 Sachkonten EK",
                                      "89 Finanzbuchhaltung > 102 Belegfelder",
                                      "89 Finanzbuchhaltung > 107 OSS-Exporte"})
                EXPECT_TRUE(setup.contains(QString::fromUtf8(entry))) << entry << "\n"
                                                                      << setup.join('\n').toStdString();
            const QStringList reports = MenuEntries(Child<QMenu>(menu, "ReportMenu"));
            // The OSS report is listed whenever accounting is on.
            EXPECT_TRUE(reports.contains("69 Erstellte OSS Auswertungen")) << reports.join('\n').toStdString();
            // The VCS report stays with "-BETA".
            EXPECT_EQ(reports.contains("70 Report fehlender VCS Rechnungen"), c.Beta);
        }
        // Each case is torn down as TearDown would do it, so the next start begins clean.
        m_startup.reset();
        FreeSharedConnections();
        GlobalLocal = nullptr;
        ProcessWawiInfo() = TJTLWawiInfo();
    }
}

namespace {
// The maker's update service, played by a server in the test.
class TUpdateService
{
public:
    // Points the program's service endpoint at an HTTPS server inside the test, trusting the
    // server's CA file. Every request gets the same update document, with the given text as its
    // INFO. The destructor restores the endpoint, and Starter records program starts instead of
    // running them.
    explicit TUpdateService(const QString& info)
    {
        TServiceEndpoint e;
        e.BaseURL = Server.BaseURL();
        e.ExtraCAFile = TTestHttpsServer::CAFile();
        SetServiceEndpoint(e);
        const QByteArray body = ("<UPDATE><INFO>" + info + "</INFO><VERSION>9.00.00</VERSION></UPDATE>").toUtf8();
        Server.Handler = [body](const THttpRequest&) { return THttpResponse{200, body, {}, false, -1}; };
    }
    ~TUpdateService() { ResetServiceEndpoint(); }
    TTestHttpsServer Server;
    TScopedRecordingProgramStarter Starter;
};
}

TEST_F(StartupTest, UpdateQuestionAtStartUpShowsItsStateOnTheUpdatesButton)
{
    WriteSettings(Good());
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({});
    TUpdateService service("OK");
    ASSERT_TRUE(Start());
    // The start asks exactly once, and the request carries the action header "update".
    ASSERT_EQ(service.Server.Requests.size(), 1);
    EXPECT_EQ(service.Server.Requests[0].Header("Zelkaction"), "update");
    TDMMain* dm = m_startup->DataModule();
    ASSERT_TRUE(dm->ChangeLog());
    // The "OK" answer leaves UpdateState 0 and stores it in the change log's file. The Updates
    // button, with identifier 78, shows image index 23.
    EXPECT_EQ(dm->ChangeLog()->UpdateState, 0);
    EXPECT_TRUE(QFile::exists(dm->ChangeLog()->FileName())) << "the check stores its state";
    EXPECT_EQ(Child<TFRMainMenu>(m_startup->MainWindow(), "FRMainMenu1")->Button(78)->property("ImageIndex").toInt(), 23);
    // No program was started for this answer.
    EXPECT_TRUE(service.Starter->Calls.isEmpty());
}

TEST_F(StartupTest, UnattendedUpdateCheckEndsTheProgramWithoutAWindow)
{
    WriteSettings(Good());
    // "-UPDATE" makes the start an unattended update check.
    TAppEnv::SetArguments({"-UPDATE"});
    TScopedScriptedPrompt prompt;
    TConnectionDialogDriver driver({});
    TUpdateService service("NO UPDATE");
    // The check ends the start with exit code 0 and no window, after one request, no prompt and no
    // program started.
    EXPECT_FALSE(Start());
    EXPECT_EQ(m_startup->MainWindow(), nullptr);
    EXPECT_EQ(m_startup->ExitCode(), 0);
    EXPECT_EQ(service.Server.Requests.size(), 1);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    EXPECT_TRUE(service.Starter->Calls.isEmpty());
}

// The start switches "-DEBUG" and "-DEBUGFULL" reach the log of the ERP's
// containers: the connections they open, and every statement with "-DEBUGFULL".
TEST_F(StartupTest, TheDebugSwitchesReachTheLogOfTheERPStatements)
{
    struct Case {
        const char* Switch;
        bool ConnectLine, StatementLine;
    };
    const Case cases[] = {{"", false, false}, {"-DEBUG", true, false}, {"-DEBUGFULL", true, true}};
    WriteSettings(Good());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Switch);
        // An empty switch gives an empty argument list rather than a list holding an empty string.
        TAppEnv::SetArguments(*c.Switch ? QStringList{QLatin1String(c.Switch)} : QStringList());
        TScopedScriptedPrompt prompt;
        TConnectionDialogDriver driver({});
        // The result is not checked; only the logging the switches set up matters.
        Start();
        // The log is captured after the start, so only the container below is examined.
        TScopedLog log;
        {
            // A container named "Switches" makes its lines easy to find: its connect line is
            // logged with "-DEBUG", and its statement line too with "-DEBUGFULL".
            TSQLCont cont(Good(), QStringLiteral("Switches"), false);
            cont.AddSQL(QStringLiteral("select 1 as eins"));
            EXPECT_TRUE(cont.Open());
        }
        EXPECT_EQ(log.Text().contains(QStringLiteral("DBConnect: Switches")), c.ConnectLine) << log.Text().toStdString();
        EXPECT_EQ(log.Text().contains(QStringLiteral("Switches: select 1 as eins")), c.StatementLine);
        m_startup.reset();
        GlobalLocal = nullptr;
    }
    // The logging flags outlast the start-up object, so they are switched off for later tests.
    TSQLCont::SetLogging(false, false);
}

// The connection dialog names an ODBC driver the stored connection cannot find,
// and writes it to the log; a connection whose driver is there shows nothing.
TEST(ConnectionDialogDriver, AMissingDriverIsNamedInTheDialogAndTheLog)
{
    QTemporaryDir odbc;
    auto write = [&odbc](const QString& name, const QByteArray& text) {
        QFile f(odbc.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The SQLite driver is set up, FreeTDS is not, and one source names a driver file that is gone.
    const QByteArray sources = "[eazy]\nDriver=SQLite3\nDatabase=/tmp/x.sqlite\n[old]\nDriver=Gone\n";
    write("odbc.ini", sources);
    TScopedODBCSystemFiles system("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                  "[Gone]\nDriver=/nonexistent/libgoneodbc.so\n",
                                  sources);
    ASSERT_TRUE(system.Written());
    // The previous ODBCINI is kept and restored at the end. The ini cache is forgotten after each
    // change, so the dialog reads the current files.
    const QByteArray oldIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", odbc.filePath("odbc.ini").toLocal8Bit());
    ForgetODBCIniCache();
    const struct {
        qint32 Type;
        const char* Database;
        const char* Expected;
    } cases[] = {
        {0, "eazy", ""},
        {8, "eazybusiness", "Der ODBC-Treiber <FreeTDS> ist nicht installiert."},
        {0, "nirgends", "Die ODBC-Datenquelle <nirgends> ist nicht eingerichtet."},
        {0, "old", "Der ODBC-Treiber <Gone> (/nonexistent/libgoneodbc.so) fehlt oder kann nicht geladen werden."},
    };
    // The cases are a source whose driver is set up (nothing shown), a server type whose driver is
    // not installed, a source that is not set up, and a source whose driver file is missing.
    for (const auto& c : cases) {
        // Each case gets a fresh sandbox and log folder, so the log read afterwards holds only
        // that dialog's lines.
        TShellSandbox box;
        QTemporaryDir logs;
        SetLogFolder(logs.path());
        GlobalLocal->JTL->SQLServer.ServerType = TServerType(c.Type);
        GlobalLocal->JTL->SQLServer.Database = c.Database;
        TMDLDBSettings dialog;
        EXPECT_EQ(Child<QLabel>(dialog, "LDriverProblem")->text(), c.Expected) << c.Database;
        // The label is hidden exactly when no problem is expected.
        EXPECT_EQ(Child<QLabel>(dialog, "LDriverProblem")->isHidden(), QString(c.Expected).isEmpty()) << c.Database;
        QFile log(logs.filePath("log.txt"));
        const QString logged = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        // contains("") is always true. For the case with no problem, the next check requires that
        // nothing was logged at all.
        EXPECT_EQ(logged.contains(c.Expected), true) << logged.toStdString();
        if (QString(c.Expected).isEmpty()) {
            EXPECT_TRUE(logged.isEmpty());
        }
        SetLogFolder(QString());
    }
    qputenv("ODBCINI", oldIni);
    ForgetODBCIniCache();
}

// "-LOCALINI" keeps the main settings beside the program but shares the file
// paths in the Documents folder with a normal start: beside a running program
// on that folder it ends as a second start does, before anything is written.
TEST_F(StartupTest, ALocalIniStartBesideAProgramOnTheSharedFilePathsEnds)
{
    // The helper process holds the lock on the shared settings folder in Documents.
    const QString folder = m_docs.path() + QStringLiteral("/Bellwyn");
    QProcess first;
    first.start(QStringLiteral(BELLWYN_FAULTPROBE), {QStringLiteral("lock"), folder});
    ASSERT_TRUE(first.waitForReadyRead(30000));
    ASSERT_EQ(QString::fromUtf8(first.readLine()).trimmed(), QStringLiteral("locked"));
    TAppEnv::SetArguments({QStringLiteral("-LOCALINI")});
    {
        TScopedScriptedPrompt prompt;
        EXPECT_FALSE(Start());
        EXPECT_EQ(m_startup->ExitCode(), 1);
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Text,
                  QString::fromUtf8("Das Programm läuft bereits mit dem Einstellungsordner\n%1\n\nBitte verwenden Sie "
                                    "das geöffnete Programm. Dieser Start wird beendet.")
                      .arg(QDir::toNativeSeparators(folder)));
        // Nothing was created beside the program, although "-LOCALINI" keeps the main settings
        // there.
        EXPECT_FALSE(QFileInfo::exists(m_program.filePath("Taxora_Config_DB/MarrowbyConfig.db")));
    }
    m_startup.reset();
    first.kill();
    first.waitForFinished();
}

// The lock goes with the process: a program killed on a settings folder that
// is read-only by now (a lock file that cannot be replaced) does not keep the
// next start out, and a running one still does.
TEST_F(StartupTest, ALockLeftByAKilledProgramInAReadOnlyFolderDoesNotBlock)
{
    // A small file system is mounted so the folder can be made read-only later. The test is
    // skipped, with the reason, when it cannot be mounted.
    TSmallFileSystem small(m_docs.filePath(QStringLiteral("ro")), 256);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString folder = small.Folder();
    // Returns the probe's first output line, or "<keine Antwort>" when nothing arrives within 30
    // seconds.
    auto probe = [&folder](QProcess& p) {
        p.start(QStringLiteral(BELLWYN_FAULTPROBE), {QStringLiteral("lock"), folder});
        return p.waitForReadyRead(30000) ? QString::fromUtf8(p.readLine()).trimmed() : QStringLiteral("<keine Antwort>");
    };
    {
        QProcess killed;
        // A killed holder leaves its lock file behind in the folder.
        ASSERT_EQ(probe(killed), QStringLiteral("locked"));
        killed.kill();
        killed.waitForFinished();
    }
    // With the folder read-only, the lock file cannot be replaced. The next probe still gets
    // "locked", so the killed process's lock is gone, and a further probe while that one runs gets
    // "busy".
    ASSERT_TRUE(small.SetReadOnly(true));
    QProcess next;
    EXPECT_EQ(probe(next), QStringLiteral("locked"));
    QProcess second;
    EXPECT_EQ(probe(second), QStringLiteral("busy"));
    second.waitForFinished();
    next.kill();
    next.waitForFinished();
    // The folder is made writable again so the temporary directories can be removed.
    small.SetReadOnly(false);
}

// SIGTERM (a logout, a shutdown) ends the program as its close does: the
// changed table is saved, the settings file is written once, and the
// program's document store is gone.
TEST_F(StartupTest, SigtermEndsTheProgramAsItsCloseDoes)
{
    WriteSettings(Good());
    const QString mainFile = m_docs.path() + QStringLiteral("/Bellwyn/Bellwyn.xml");
    TScopedScriptedPrompt prompt;
    ASSERT_TRUE(Start());
    // Only stores named with this process's id are collected, before the end, so exactly these
    // must be gone afterwards.
    const QStringList ownStores = QDir(QDir::tempPath()).entryList(
        {QStringLiteral("bellwyn-store-%1-*.db").arg(QCoreApplication::applicationPid())}, QDir::Files);
    // A row is appended to the payments table. Its text must be found in the main settings file
    // afterwards, showing that the changed table was saved.
    TMemTable& payments = *m_startup->DataModule()->TAJTLPayments();
    payments.Append();
    payments.SetValue(QStringLiteral("ID"), 9);
    payments.SetValue(QStringLiteral("Payment"), QStringLiteral("Rechnung Signal"));
    payments.SetValue(QStringLiteral("Debitor"), 60009);
    payments.Post();

    // Every file put in place in the settings folder while the program ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(QFileInfo(mainFile).absolutePath()).constData(), IN_MOVED_TO),
              0);
    // The session-end handler closes the main window and finishes the start, as the program's own
    // close does. raise(SIGTERM) then triggers it.
    TSessionEnd end([this] {
        if (TFOMain* window = m_startup->MainWindow())
            window->close();
        m_startup->Finish();
    });
    ::raise(SIGTERM);
    // Waits up to 10 seconds for the handler to have run.
    ASSERT_TRUE(QTest::qWaitFor([&end] { return end.Ended(); }, 10000));
    EXPECT_EQ(m_startup->MainWindow(), nullptr);

    QStringList renamed;
    alignas(inotify_event) char buffer[8192];
    // Each event is its header followed by e->len name bytes, so p advances by both. Events
    // without a name are skipped.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            if (e->len > 0)
                renamed << QString::fromUtf8(e->name);
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    // One move of the main settings file into place means it was written exactly once.
    EXPECT_EQ(renamed.count(QStringLiteral("Bellwyn.xml")), 1) << renamed.join(',').toStdString();
    QFile f(mainFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("Rechnung Signal"));
    for (const QString& store : ownStores)
        EXPECT_FALSE(QFileInfo::exists(QDir(QDir::tempPath()).filePath(store))) << store.toStdString();
    for (const auto& c : prompt->Calls())
        ADD_FAILURE() << c.Caption.toStdString() << ": " << c.Text.toStdString();
}
