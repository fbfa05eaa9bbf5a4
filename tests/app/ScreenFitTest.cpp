// On a screen of 1366 x 768 pixels the main window and every dialog fit the
// screen's available area, and their buttons can be reached. The check runs in
// a process of its own whose offscreen screen has that size (the platform's
// screen from a configuration file); the test program's own screen is smaller.
#include "ShellDialogsTestSupport.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FRMainMenu.h"
#include "app/MDLDBSettings.h"
#include "app/MDLGetLastDocIDs.h"
#include "app/MDLJTLFibu.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/OSSDataModuleLink.h"
#include "erp/store/OrderTables.h"
#include "erp/ui/MDLSQLshow.h"
#include "erp/ui/MDLSetBillDate.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/MDLOSSImportReport.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "service/ChangeLog.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "settings/Flags.h"
#include "base/MemTable.h"
#include "base/ui/MDLCheckPath.h"
#include "base/ui/MDLHinweis.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/SharedDialogs.h"
#include "taxora/ui/MDLTaxora.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ui/MDLCurrency.h"
#include "taxrules/ui/MDLEUZipCheck.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

// Compared exactly with the primary screen's geometry, so only the child process started by
// RunOnSmallScreen does the real checks.
const QSize kSmallScreen(1366, 768);

bool OnSmallScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // False when there is no primary screen, which also sends the test to a child process.
    return screen && screen->geometry().size() == kSmallScreen;
}

// Runs the one test again in a process whose offscreen screen is 1366 x 768.
void RunOnSmallScreen()
{
    // The current test's suite and name, so the child runs this one test alone through
    // --gtest_filter.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // One screen at the origin with dpr 1 and 96 dpi, so the logical pixels the widgets use are
    // exactly 1366 x 768.
    config.write(QStringLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": %1, "height": %2,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(kSmallScreen.width())
                     .arg(kSmallScreen.height())
                     .toUtf8());
    config.close();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform plugin reads its screens from the file named after configfile=; the
    // rest of the environment is passed on unchanged.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config.fileName());
    child.setProcessEnvironment(env);
    // Merged channels put the child's stdout and stderr into one text, which the checks below
    // print when they fail.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                          QLatin1String(test->name()))});
    // Four minutes at most; a child that has not finished by then fails the test before its output
    // is read.
    ASSERT_TRUE(child.waitForFinished(240000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exit code 0 would also come from a filter that matched no test (gtest then reports 0 tests
    // passed), so the pass line shows that the one test really ran.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// A button the user reaches by scrolling a list or a table does not count.
bool InScrolledArea(const QWidget* widget, const QWidget* window)
{
    // Walks up from the widget to the window, excluding the window itself: a button under the
    // viewport of a scroll area (a cell of a table, say) can be scrolled into view, so its
    // position is not checked.
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w)
            return true;
    return false;
}

// The window with its frame lies inside the area, and so does every button the
// window shows. A desktop's window manager frames a window with a title bar the
// offscreen screen does not draw: the window leaves room for it.
void ExpectReachable(QWidget* window, const QString& name)
{
    // The available area leaves out panels a desktop reserves; the offscreen screen reserves none,
    // so it must equal the whole 1366 x 768.
    const QRect area = window->screen()->availableGeometry();
    EXPECT_EQ(area.size(), kSmallScreen);
    EXPECT_TRUE(area.contains(window->frameGeometry()))
        << name.toStdString() << ": frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
        << window->frameGeometry().width() << "x" << window->frameGeometry().height();
    // Borders of 4 pixels and a title bar of 34: expandedTo leaves the area unchanged only if the
    // grown size fits inside it, so on 1366 x 768 the window may be at most 1358 x 730.
    const QMargins titleBarAndBorders(4, 34, 4, 4);
    EXPECT_TRUE(area.size().expandedTo(window->size().grownBy(titleBarAndBorders)) == area.size())
        << name.toStdString() << ": " << window->width() << "x" << window->height() << " and a window manager's frame";
    int buttons = 0;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // Skips buttons that are hidden, that belong to another top-level window such as a nested
        // dialog, that lie in a scrolled area, or that have no size.
        if (!b->isVisibleTo(window) || b->window() != window || InScrolledArea(b, window) || b->size().isEmpty())
            continue;
        ++buttons;
        // The button's rectangle in screen coordinates must lie both on the screen and inside the
        // window's own geometry, not only somewhere on the screen.
        const QRect shown(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(area.contains(shown) && window->geometry().contains(shown))
            << name.toStdString() << ": " << b->objectName().toStdString() << " \"" << b->text().toStdString()
            << "\" at " << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
    }
    // A window with no counted button would pass every check above without testing anything, so it
    // fails here.
    EXPECT_GT(buttons, 0) << name.toStdString();
}

// The program of the edition with accounting, with the windows fitted as the
// program fits them.
class SmallScreen : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        // In the parent process nothing is built; the test body only starts the child.
        if (!OnSmallScreen())
            return;
        InstallSharedDialogs();
        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->Flags->Accounting = true;
        OpenDataModule();
        // The configuration database and the own country, as the start-up prepares them.
        auto config = std::make_unique<TConfigDatabase>(configDir.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                                        QStringLiteral("Corrant"));
        // The import settings are set before InitModules, and InitModules must succeed before the
        // database is handed to the data module.
        config->SetImportSettings(QString(), 1);
        ASSERT_TRUE(config->InitModules());
        dm->SetConfigDatabase(std::move(config));
        // The own country DE is appended and posted before CheckEUCountries runs.
        TEUCountrys& countries = *dm->EUCountries();
        countries.TAOwnCountries()->Append();
        countries.TAOwnCountries()->FieldByName("ISO").SetValue("DE");
        countries.TAOwnCountries()->Post();
        countries.CheckEUCountries();
        countries.OwnISO = "DE";
        // The change log is kept for the update request dialog built in
        // EveryDialogFitsAndShowsItsButtons.
        changeLog = std::make_unique<TChangeLog>(1, QDir::tempPath());
        OpenWindow();
        ShowWindow();
    }
    void TearDown() override
    {
        // Mirrors SetUp: in the parent process there is nothing to tear down.
        if (!OnSmallScreen())
            return;
        changeLog.reset();
        TMainWindowFixture::TearDown();
    }

    TConfigDBTaxLedger* LedgerModule() const { return dm->ConfigDatabase()->TaxLedgerModule.get(); }
    template <typename T>
    T* Placed(T* dialog)
    {
        // Init places the dialog relative to the main window before it is shown; the same pointer
        // is returned so it can be passed straight on.
        dialog->Init(TOwnPosition(window.get()));
        return dialog;
    }

    TScopedScriptedPrompt prompt;
    QTemporaryDir configDir;
    // Empty tables, kept alive for the dialogs that take them by reference or pointer.
    TMemTable corrections;
    TMemTable payments;
    std::unique_ptr<TChangeLog> changeLog;
};

// The setup menu's entries, sub-menus included.
QList<QAction*> SetupEntries(QMenu* menu)
{
    // Flattens the menu: an entry that opens a sub-menu is replaced by that sub-menu's entries, at
    // any depth.
    QList<QAction*> entries;
    for (QAction* a : menu->actions())
        entries << (a->menu() ? SetupEntries(a->menu()) : QList<QAction*>{a});
    return entries;
}

} // namespace

TEST_F(SmallScreen, MainWindowAndTheOSSDialogFitAndShowTheirButtons)
{
    if (!OnSmallScreen())
        return RunOnSmallScreen();
    ExpectReachable(window.get(), QStringLiteral("main window"));

    // The OSS return, as "OSS-Exporte" opens it.
    QAction* oss = Child<TFRMainMenu>(window, "FRMainMenu1")->MenuEntry(107);
    ASSERT_TRUE(oss);
    bool shown = false;
    // The handler runs when the next modal dialog opens; it rejects the dialog so that trigger
    // returns and the test goes on.
    OnNextModal<QDialog>([&](QDialog* d) {
        shown = true;
        EXPECT_STREQ(d->metaObject()->className(), "TMDLCreateOSS");
        ExpectReachable(d, QStringLiteral("OSS"));
        EXPECT_TRUE(d->findChild<QToolButton*>("ToolButton1")->isVisible()) << "\"Schließen\"";
        d->reject();
    });
    oss->trigger();
    // Still false if the menu entry opened no modal dialog.
    EXPECT_TRUE(shown);
}

TEST_F(SmallScreen, EveryDialogFitsAndShowsItsButtons)
{
    if (!OnSmallScreen())
        return RunOnSmallScreen();
    // The dialogs of the setup menu and the program information, opened by the user.
    std::vector<std::pair<QString, std::function<void()>>> clicks;
    // Disabled entries are left out, since triggering them opens no dialog and shown would stay
    // false.
    for (QAction* entry : SetupEntries(Child<QMenu>(window, "SetupMenu")))
        if (entry->isEnabled())
            clicks.emplace_back(entry->text(), [entry] { entry->trigger(); });
    clicks.emplace_back(QStringLiteral("about"),
                        [this] { QTest::mouseClick(Child<QToolButton>(window, "ToolButSmallInfo"), Qt::LeftButton); });
    for (const auto& [name, click] : clicks) {
        bool shown = false;
        // The name is copied into the capture because a structured binding cannot be captured
        // directly before C++20.
        OnNextModal<QDialog>([&, name = name](QDialog* d) {
            shown = true;
            ExpectReachable(d, name);
            d->reject();
        });
        click();
        // Processes the events left by the closed dialog before the next entry is clicked.
        QApplication::processEvents();
        EXPECT_TRUE(shown) << name.toStdString();
    }

    // The other dialogs, built as their windows build them.
    const std::vector<std::pair<const char*, std::function<QDialog*()>>> dialogs{
        {"dbsettings", [] { return new TMDLDBSettings; }},
        {"lastids", [] { return new TMDLGetLastDocIDs; }},
        {"jtlfibu", [] { return new TMDLJTLFibu; }},
        {"papurchase", [] { return new TMDLSetupFibuPAPurchase; }},
        {"sql", [] { return new TMDLSQLshow; }},
        {"billdate", [] { return new TMDLSetBillDate; }},
        {"ossevaluation", [] { return new TMDLOSSEvaluation; }},
        {"ossimport", [] { return new TMDLOSSImportReport; }},
        {"ossdocuments", [] { return new TMDLShowOSSDocs; }},
        {"taxoraexport", [this] { return new TMDLTaxora(*dm->OrderTables()); }},
        {"currency", [] { return new TMDLCurrency; }},
        {"askeuvat", [] { return new TMDLFibuAskEUVat; }},
        {"copyledger", [] { return new TMDLFibuCopyLedger; }},
        {"checkpath", [] { return new TMDLCheckPath; }},
        {"hint", [] { return new TMDLHinweis; }},
        {"osscorrections", [this] { return new TMDLOSSCorrections(corrections); }},
        {"updaterequest", [this] { return new TMDLAutoUpdateRequest(*changeLog); }},
        {"eupostcodes", [] { return new TMDLEUZipCheck(nullptr); }},
        {"glaccounts", [this] { return Placed(new TMDLSetupFibuGLAccounts(LedgerModule(), dm->EUCountries(), dm->AddTax())); }},
        {"glaccountspurchase",
         [this] { return Placed(new TMDLSetupFibuGLAccountsPurchase(LedgerModule(), dm->EUCountries(), dm->TAAddEKTax())); }},
        {"eucountries", [this] { return Placed(new TMDLSetupFibuEUCommon(LedgerModule(), dm->EUCountries())); }},
        {"personalaccounts",
         [this] {
             return Placed(new TMDLSetupFibuPersonalAccounts(&payments, dm->ConfigDatabase()->JTLModule.get()));
         }},
        {"payments", [this] { return Placed(new TMDLJTLPaymentSetup); }},
        {"documentfields", [this] { return Placed(new TMDLSetupFibuDocumentfields); }},
    };
    for (const auto& [name, make] : dialogs) {
        // Each dialog is owned here, shown without a modal loop and destroyed at the end of its
        // iteration.
        std::unique_ptr<QDialog> d(make());
        d->show();
        // Waits until the dialog is exposed, so its position and frame are final before they are
        // measured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get())) << name;
        ExpectReachable(d.get(), QLatin1String(name));
    }
}

// "zur neuen Kontenzuordnung wechseln" puts the ledger mapping in place of the
// simple one: the window grows to hold it and stays on the screen.
TEST_F(SmallScreen, TheGeneralLedgerSetupStaysOnTheScreenAfterTheSwitchToTheLedgerMapping)
{
    if (!OnSmallScreen())
        return RunOnSmallScreen();
    // Set before the dialog is built; the ASSERT below requires the switch button to be visible
    // when the dialog opens.
    GlobalLocal->JTL->OrderLedger = 0;
    std::unique_ptr<QDialog> d(
        Placed(new TMDLSetupFibuGLAccounts(LedgerModule(), dm->EUCountries(), dm->AddTax())));
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    auto* button = d->findChild<QToolButton*>(QStringLiteral("SBNewLedgerMapping"));
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    // The width before the switch, so the check after it can tell whether the window grew or
    // shrank.
    const int widthBefore = d->width();
    // "Dieser Schritt ist unumkehrbar!" - yes; then the backup's message.
    prompt->Script({Btn::Yes, Btn::OK});
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    // A hidden button shows that the switch took place.
    ASSERT_FALSE(button->isVisible()) << "switched";
    // The window may grow to hold the ledger mapping, but it must not shrink.
    EXPECT_GE(d->width(), widthBefore);
    ExpectReachable(d.get(), QStringLiteral("glaccounts after the switch"));
}
