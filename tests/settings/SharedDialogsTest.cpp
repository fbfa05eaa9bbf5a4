/*
 * Tests the shared dialogs and helpers of the user interface, driving real Qt widgets. These are
 * dialog placement by tenths of the main window, off-screen correction, saving and restoring
 * window positions, the progress output and progress window, the hint and check-path dialogs, and
 * grid export to CSV and workbook files. Modal dialogs block in exec, so OnModalDialog arms a
 * polling timer before the blocking call, and the timer acts on the dialog once the event loop
 * shows it. Prompts and URL openings are replaced by scoped recorders whose calls the tests then
 * check.
 */
#include "settings/DATEVFunctions.h"
#include "settings/Flags.h"
#include "base/Log.h"
#include "base/Progress.h"
#include "base/UrlOpener.h"
#include "base/XMLConfig.h"
#include "base/ui/MDLCheckPath.h"
#include "settings/ui/ExcelGridOutput.h"
#include "base/ui/GridExport.h"
#include "base/ui/Prompt.h"
#include "export/XlsxTestReader.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/ProgressOutput.h"
#include "base/ui/SharedDialogs.h"
#include "base/ui/MDLHinweis.h"
#include "base/ui/MDLProgress.h"
#include "SettingsTestSupport.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/FindChild.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Runs the action on the modal dialog as soon as the event loop shows one.
void OnModalDialog(std::function<void(QWidget*)> action)
{
    // A 10 ms polling timer is used because the dialog exists only once exec has started its own
    // loop; the timer stops and schedules its own deletion before running the action, so the
    // action runs once.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

QString ReadLog(const QString& folder)
{
    QFile f(folder + "/log.txt");
    // A missing log reads as an empty string, so contains() checks simply fail.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}

TEST(DialogPlacement, RuleOfTenths)
{
    struct Case {
        QRect main;
        QRect placed;
    };
    // Tenths come from integer division: for 1005 x 709 they are 100 and 70, giving a start one
    // tenth in at (200, 120) and eight tenths of size, 800 x 560. A 9 x 9 window gives tenths of 0
    // and an empty size. A negative start such as -500 + 100 = -400 is expected as 0.
    const Case cases[] = {
        {{100, 50, 1005, 709}, {200, 120, 800, 560}},
        {{0, 0, 1920, 1080}, {192, 108, 1536, 864}},
        {{10, 10, 9, 9}, {10, 10, 0, 0}},
        {{-500, -300, 1000, 700}, {0, 0, 800, 560}},
        {{-50, 20, 300, 200}, {0, 40, 240, 160}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TOwnPosition::PlacementRect(c.main.x(), c.main.y(), c.main.width(), c.main.height()), c.placed)
            << c.main.x() << "," << c.main.y();
}

TEST(DialogPlacement, PlacesTheDialogThenCentresItOnTheScreen)
{
    QMainWindow main;
    main.move(100, 50);
    main.resize(1005, 709);
    const TOwnPosition position(&main);
    // TOwnPosition takes the main window's geometry as it stands when it is constructed.
    EXPECT_EQ(QRect(position.Left, position.Top, position.Width, position.Height), QRect(100, 50, 1005, 709));

    QDialog dialog(&main);
    position.PlaceDialog(&dialog);
    EXPECT_EQ(dialog.pos(), QPoint(200, 120));
    EXPECT_EQ(dialog.size(), QSize(800, 560));

    // Shown, it keeps its size and is centred on the screen (a main window whose
    // dialog fits the test's screen of 800 x 600 also with a window frame).
    main.resize(700, 500);
    const TOwnPosition smaller(&main);
    smaller.PlaceDialog(&dialog);
    // 700 x 500 has tenths of 70 and 50, so the dialog gets 560 x 400.
    EXPECT_EQ(dialog.size(), QSize(560, 400));
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.size(), QSize(560, 400));
    // Up to 4 pixels of Manhattan distance are allowed, for the rounding of frame and screen
    // sizes.
    const QPoint offCentre = dialog.frameGeometry().center() - dialog.screen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 4) << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y()
                                              << " screen " << dialog.screen()->availableGeometry().width();
    dialog.hide();
    // Placing again does not pile up centring helpers.
    position.PlaceDialog(&dialog);
    smaller.PlaceDialog(&dialog);
    // The dialog has no other children here, so a count of 1 means that each PlaceDialog call
    // reuses a single helper.
    EXPECT_EQ(dialog.children().count(), 1);
}

class WindowPositionTest : public ::testing::Test
{
protected:
    // The log goes to the fixture's temporary folder and is reset to an empty folder afterwards,
    // so other tests do not write there.
    void SetUp() override { SetLogFolder(dir.path()); }
    void TearDown() override { SetLogFolder(QString()); }
    QString Log() const { return ReadLog(dir.path()); }
    QString ConfigFile() const { return dir.filePath("form_config.xml"); }
    QTemporaryDir dir;
};

TEST_F(WindowPositionTest, OffScreenEdgesAreLoggedAndReset)
{
    struct Case {
        int left, top;
        int newLeft, newTop;
    };
    // On a 1920 x 1080 screen, left edges up to 1728 and top edges up to 1080 stay, while 1729 and
    // 1081 go to 1. Negative edges down to -100 stay, and -101 or below go to 1. Only edges that
    // are reset are logged.
    const Case cases[] = {
        {3000, 10, 1, 10}, {1728, 1080, 1728, 1080}, {1729, 1081, 1, 1},
        {-100, -100, -100, -100}, {-101, -150, 1, 1},
    };
    for (const Case& c : cases) {
        int left = c.left, top = c.top;
        CorrectOffScreenPosition(left, top, 1920, 1080);
        EXPECT_EQ(left, c.newLeft) << c.left;
        EXPECT_EQ(top, c.newTop) << c.top;
    }
    EXPECT_TRUE(Log().contains("Fenster ausserhalb des Bildschirms: Breite:1920 / Fenster links:3000"));
    EXPECT_TRUE(Log().contains("Fenster ausserhalb des Bildschirms: Höhe:1080 / Fenster oben:-150"));
    EXPECT_FALSE(Log().contains("Fenster links:1728"));
    // The trailing \r pins the end of the value, so only a logged -100 itself would match.
    EXPECT_FALSE(Log().contains("Fenster oben:-100\r"));
}

TEST_F(WindowPositionTest, SaveAndRestoreTheMainWindow)
{
    QMainWindow form;
    form.move(30, 40);
    form.resize(500, 300);
    {
        TXMLConfig config;
        ASSERT_TRUE(config.Open(ConfigFile()));
        // Saving writes nine keys, normal and restored geometry and the window state; a state of 0
        // means a normal window.
        ASSERT_TRUE(SaveWindowPosition(&form, config));
    }
    TXMLConfig stored;
    ASSERT_TRUE(stored.Open(ConfigFile()));
    for (const char* key : {"NormalLeft", "NormalTop", "NormalWidth", "NormalHeight", "RestoredLeft",
                            "RestoredTop", "RestoredWidth", "RestoredHeight", "WindowState"})
        EXPECT_TRUE(stored.HasValue(key)) << key;
    EXPECT_EQ(stored.GetValue("NormalWidth", 0), 500);
    EXPECT_EQ(stored.GetValue("WindowState", -1), 0);

    QMainWindow restored;
    restored.resize(200, 100);
    // The 200 x 100 size set before is overwritten by the stored position and size.
    RestoreWindowPosition(&restored, stored);
    EXPECT_FALSE(restored.isMaximized());
    EXPECT_EQ(restored.pos(), QPoint(30, 40));
    EXPECT_EQ(restored.size(), QSize(500, 300));
}

TEST_F(WindowPositionTest, RestoreHandlesStatesAndMissingValues)
{
    QMainWindow form;
    form.resize(640, 480);
    // No file: centred and maximised.
    TXMLConfig none;
    // Opening a file that does not exist succeeds with an empty configuration, and restoring from
    // it maximises the window.
    ASSERT_TRUE(none.Open(dir.filePath("fehlt.xml")));
    RestoreWindowPosition(&form, none);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);

    TXMLConfig config;
    ASSERT_TRUE(config.Open(ConfigFile()));
    config.SetValue("WindowState", 2);
    // Flush writes to disk, and a separate TXMLConfig reopens the file so that restore reads what
    // was stored, not the writer's memory.
    ASSERT_TRUE(config.Flush());
    TXMLConfig maximised;
    ASSERT_TRUE(maximised.Open(ConfigFile()));
    QMainWindow second;
    RestoreWindowPosition(&second, maximised);
    EXPECT_TRUE(second.windowState() & Qt::WindowMaximized);

    // Normal state with an off-screen left edge and defaults for the rest.
    config.SetValue("WindowState", 0);
    config.SetValue("NormalLeft", 30000);
    ASSERT_TRUE(config.Flush());
    TXMLConfig normal;
    ASSERT_TRUE(normal.Open(ConfigFile()));
    QMainWindow third;
    third.resize(640, 480);
    RestoreWindowPosition(&third, normal);
    EXPECT_FALSE(third.windowState() & Qt::WindowMaximized);
    // NormalLeft 30000 is off-screen and is reset to 1 and logged; with no stored size the window
    // keeps its 640 x 480.
    EXPECT_EQ(third.pos(), QPoint(1, 10));
    EXPECT_EQ(third.size(), QSize(640, 480));
    EXPECT_TRUE(Log().contains("Fenster links:30000"));
}

TEST(ProgressOutput, StepMovesBarCounterAndTexts)
{
    QLabel title, info;
    QProgressBar bar;
    TProgressOutput out(&title, &info, &bar, nullptr);
    out.SetMax(10);
    EXPECT_EQ(out.Maximum(), 10);
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.value(), 0);

    // With false the counter is set to the given number (5); with true it is raised by one instead
    // (5 to 6 below).
    out.Step(5, "Rechnungen", "Beleg 5", false);
    EXPECT_EQ(out.Counter(), 5);
    out.Flush(); // the bar and the texts are shown at the window's pace
    EXPECT_EQ(bar.value(), 5);
    EXPECT_EQ(title.text(), "Rechnungen");
    EXPECT_EQ(info.text(), "Beleg 5");

    out.Step(0, "", "", true);
    out.Flush();
    EXPECT_EQ(out.Counter(), 6);
    EXPECT_EQ(bar.value(), 6);
    EXPECT_EQ(title.text(), "Rechnungen"); // empty texts keep what is shown

    out.Step(0, "", "", false); // resets the counter without moving the bar
    out.Flush();
    EXPECT_EQ(out.Counter(), 0);
    EXPECT_EQ(bar.value(), 6);

    out.StepIt();
    out.StepIt(); // counts from a position still waiting to be shown
    out.Flush();
    EXPECT_EQ(bar.value(), 8);

    out.Step(9, "", "", false);
    out.SetMax(10); // a new stage starts at 0, not at a position still waiting
    EXPECT_EQ(bar.value(), 0);

    out.SetMax(3, TProgressOutput::StyleMarquee);
    EXPECT_EQ(out.BarStyle(), TProgressOutput::StyleMarquee);
    EXPECT_EQ(bar.maximum(), 0); // running bar
    out.SetMax(3, TProgressOutput::StyleNormal);
    EXPECT_EQ(bar.maximum(), 3);
    EXPECT_EQ(bar.value(), 0);
}

// A read steps and names every document; the window shows the latest position and
// text at its own pace: a bar moved paints itself at once, so moving it for every
// document would paint for every document.
TEST(ProgressOutput, BarAndTextsFollowAtTheWindowsPaceAndTheLastOnesAreShown)
{
    QLabel title, info;
    QProgressBar bar;
    TProgressOutput out(&title, &info, &bar, nullptr);
    out.SetMax(5000);
    int moves = 0;
    // Counts each repaint-causing move of the bar.
    QObject::connect(&bar, &QProgressBar::valueChanged, [&] { ++moves; });
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i <= 5000; ++i)
        out.Step(0, QString(), QStringLiteral("Beleg %1").arg(i), true);
    // Moves are bounded by the pacer interval: if the loop took 90 ms and the interval were 30 ms,
    // at most 4 moves would be allowed, not 5000.
    EXPECT_LE(moves, clock.elapsed() / TEventPacer::DefaultIntervalMs + 1);
    // Flush shows the last pending position and text, so nothing stepped is lost.
    out.Flush();
    EXPECT_EQ(bar.value(), 5000);
    EXPECT_EQ(info.text(), "Beleg 5000");

    // A filter (the window's translation) is applied to what is shown.
    out.SetTextFilter([](const QString& text) { return text + " *"; });
    out.SetInfo("Fertig");
    out.Flush();
    EXPECT_EQ(info.text(), "Fertig *");
}

// "Abbrechen" answers while an action only steps, since events still run now and then.
TEST(ProgressWindow, CancelAnswersWhileTheActionOnlySteps)
{
    TQtProgress progress("Belege auslesen");
    progress.SetCancellable(true);
    progress.SetMax(1000000);
    auto* cancel = Child<QPushButton>(progress.Window(), "BBCancel");
    // Queued, so the click waits in the event queue and is delivered only when Step or SetText
    // lets events run.
    QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
    QElapsedTimer guard;
    guard.start();
    int steps = 0;
    // The 30 s guard ends the loop if the click is never delivered, so a failure does not hang the
    // run.
    while (!progress.Cancelled() && guard.elapsed() < 30000) {
        progress.SetText(QStringLiteral("Beleg %1").arg(++steps));
        progress.Step();
    }
    EXPECT_TRUE(progress.Cancelled());
}

// An action that works beside the window (the read's store writer) is brought to
// rest before any event runs, also the events that the window's pace lets through.
TEST(ProgressWindow, EventsRunOnlyAfterTheActionsWorkIsAtRest)
{
    TQtProgress progress("Belege auslesen");
    progress.SetMax(1000000);
    bool atRest = true;
    int rests = 0;
    // The hook runs before the window lets events through, and marks the action's work as at rest.
    progress.SetBeforeEvents([&] {
        atRest = true;
        ++rests;
    });
    int delivered = 0;
    int deliveredBusy = 0;
    // Each delivery posts the next event, so one is always pending whenever the window lets events
    // run.
    std::function<void()> post = [&] {
        QTimer::singleShot(0, progress.Window(), [&] {
            ++delivered;
            if (!atRest)
                ++deliveredBusy;
            post();
        });
    };
    post();
    QElapsedTimer guard;
    guard.start();
    for (int i = 1; delivered < 5 && guard.elapsed() < 30000; ++i) {
        atRest = false; // work handed to the other side
        progress.SetText(QStringLiteral("Beleg %1").arg(i));
        progress.Step();
    }
    EXPECT_GE(delivered, 5);
    // No posted event may arrive while atRest is false, that is, before the hook has run.
    EXPECT_EQ(deliveredBusy, 0);
    EXPECT_GE(rests, delivered);

    // Once the action took its hook back, the window asks for nothing.
    progress.SetBeforeEvents(nullptr);
    const int before = rests;
    progress.SetCaption(QStringLiteral("Fertig"));
    // With the hook removed, a caption change does not call it.
    EXPECT_EQ(rests, before);
}

TEST(ProgressWindow, ControlsAndStart)
{
    TMDLProgress window;
    // The window title is "-" until Start sets one.
    EXPECT_EQ(window.windowTitle(), "-");
    for (const char* name : {"PMain", "Image1", "STVorgang", "STProgressInfo", "Progress_Bar"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    ASSERT_NE(window.ProgressOutput, nullptr);
    EXPECT_EQ(Child<QProgressBar>(window, "Progress_Bar")->maximum(), 100);
    EXPECT_TRUE(Child<QProgressBar>(window, "Progress_Bar")->isTextVisible());

    window.Start("Belege auslesen", 50);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Belege auslesen");
    EXPECT_EQ(Child<QProgressBar>(window, "Progress_Bar")->maximum(), 50);
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    // An empty caption keeps the previous title, and true as the third argument gives a running
    // bar (maximum 0).
    window.Start("", 20, true);
    EXPECT_EQ(window.windowTitle(), "Belege auslesen");
    EXPECT_EQ(Child<QProgressBar>(window, "Progress_Bar")->maximum(), 0);
}

TEST(ProgressWindow, NoSecondReadWhileItRuns)
{
    // Lets CreateProgress hand out a TQtProgress window, as the click handler below checks.
    InstallSharedDialogs();
    QMainWindow main;
    auto* read = new QPushButton("Belege auslesen", &main);
    read->setObjectName("TBReadOrders");
    main.setCentralWidget(read);
    auto* exportAction = new QAction("Taxora Export", &main);
    exportAction->setShortcut(QKeySequence("Ctrl+E"));
    main.addAction(exportAction);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Clicks and keys go through the window system, as the user's would.
    QWindow* mainWindow = main.windowHandle();
    ASSERT_NE(mainWindow, nullptr);
    const auto clickRead = [&] {
        QTest::mouseClick(mainWindow, Qt::LeftButton, {}, read->mapTo(&main, read->rect().center()));
    };
    const auto pressExport = [&] { QTest::keyClick(mainWindow, Qt::Key_E, Qt::ControlModifier); };

    int reads = 0, exports = 0;
    bool blockedWhileRunning = false;
    QObject::connect(exportAction, &QAction::triggered, [&] { ++exports; });
    QObject::connect(read, &QPushButton::clicked, [&] {
        ++reads;
        auto progress = CreateProgress("Belege auslesen");
        auto* window = dynamic_cast<TQtProgress*>(progress.get());
        ASSERT_NE(window, nullptr);
        // The progress window must already be the active modal widget when the read starts.
        blockedWhileRunning = QApplication::activeModalWidget() == window->Window();
        progress->SetMax(3);
        for (int i = 0; i < 3; ++i) {
            progress->Step();
            // During the first read's second step, the second click and the shortcut go through
            // the window system and must be blocked by the modal window.
            if (reads == 1 && i == 1) {
                // The user clicks again and presses the export shortcut meanwhile.
                clickRead();
                pressExport();
            }
        }
        EXPECT_EQ(window->Window()->ProgressOutput->Counter(), 3);
    });

    clickRead();
    EXPECT_TRUE(blockedWhileRunning);
    // The second click started no second read, and the shortcut triggered nothing.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(exports, 0);

    // Once the window is gone the main window works again.
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    pressExport();
    EXPECT_EQ(exports, 1);
    SetProgressFactory(nullptr);
}

TEST(HintDialog, ShowsTextsAndOpensHelpWithoutClosing)
{
    // Records the URLs the help button opens instead of opening them.
    TScopedRecordingUrlOpener opener;
    TMDLHinweis hint;
    EXPECT_EQ(hint.windowTitle(), "Hinweis");
    auto* ok = hint.findChild<QPushButton*>("BBOK");
    auto* help = hint.findChild<QPushButton*>("BBHelp");
    ASSERT_TRUE(ok && help);
    EXPECT_EQ(ok->text(), "&Ok");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(help->text(), "weitere Hilfe");
    ASSERT_NE(hint.findChild<QLabel*>("LHeadline"), nullptr);
    EXPECT_TRUE(Child<QLabel>(hint, "LHeadline")->font().bold());
    EXPECT_TRUE(hint.findChild<QLabel*>("LText")->wordWrap());
    EXPECT_NE(hint.findChild<QLabel*>("Image1"), nullptr);

    Child<QLabel>(hint, "LHeadline")->setText("Proxy");
    hint.HelpAddress = "https://help.example.com/knowledge/bellwyn/proxy";
    // The help click must leave the dialog open; only OK closes it as accepted.
    OnModalDialog([&](QWidget*) {
        QTest::mouseClick(help, Qt::LeftButton);
        EXPECT_TRUE(hint.isVisible());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(hint.exec(), QDialog::Accepted);
    EXPECT_EQ(opener->Opened, QStringList{"https://help.example.com/knowledge/bellwyn/proxy"});
}

TEST(CheckPathDialog, SaveTakesTheEditedPathAbortKeepsIt)
{
    TMDLCheckPath dialog;
    EXPECT_EQ(dialog.windowTitle(), "Folgender Pfad existiert nicht, bitte überprüfen Sie diesen");
    dialog.Init("/daten/export", "Fibu-Export-Pfad");
    EXPECT_EQ(dialog.findChild<QLabel*>("LTitle")->text(), "Sie können hier den Pfad (Fibu-Export-Pfad) anpassen");
    auto* edit = dialog.findChild<QLineEdit*>("DirEdit");
    auto* save = dialog.findChild<QPushButton*>("BBSave");
    auto* abort = dialog.findChild<QPushButton*>("BBAbort");
    ASSERT_TRUE(edit && save && abort);
    EXPECT_EQ(edit->text(), "/daten/export");
    EXPECT_EQ(save->text(), "Pfad anlegen oder speichern");
    EXPECT_EQ(abort->text(), "Änderungen verwerfen");

    // Abort ends with mrNo and leaves Path as passed to Init.
    OnModalDialog([&](QWidget*) { QTest::mouseClick(abort, Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), mrNo);
    EXPECT_EQ(dialog.Path, "/daten/export");

    // Save ends with mrYes and takes the edited text into Path.
    OnModalDialog([&](QWidget*) {
        edit->clear();
        QTest::keyClicks(edit, "/daten/neu");
        QTest::mouseClick(save, Qt::LeftButton);
    });
    EXPECT_EQ(dialog.exec(), mrYes);
    EXPECT_EQ(dialog.Path, "/daten/neu");
}

TEST(CheckPathDialog, TheFolderCheckAsksThroughIt)
{
    TSettingsSandbox sandbox;
    InstallSharedDialogs();
    const QString missing = sandbox.Docs() + "anderswo/export";
    const QString chosen = sandbox.Docs() + "gewaehlt";
    OnModalDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<TMDLCheckPath*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Child<QLineEdit>(dialog, "DirEdit")->text(), missing);
        Child<QLineEdit>(dialog, "DirEdit")->setText(chosen);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    });
    bool changed = false;
    // CheckFolder asks through ShowCheckPathDialog about a missing folder, returns the chosen
    // path, sets changed and creates that folder.
    EXPECT_EQ(CheckFolder(missing, "Fibu-Export-Pfad", &changed, {}, &ShowCheckPathDialog), chosen);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(QDir(chosen).exists());
}

TEST(GridExport, SaveDialogWritesTheColumnsAsShown)
{
    QTemporaryDir dir;
    QStandardItemModel model(2, 3);
    // The sort column's title carries the grid's sort marker, which is no part of the title.
    model.setHorizontalHeaderLabels({QString("Nr \u25B2"), "intern", "Betrag"});
    // The format "0.00" in DisplayFormatRole gives two decimals, written with a comma.
    model.setHeaderData(2, Qt::Horizontal, "0.00", DisplayFormatRole);
    for (int r = 0; r < 2; ++r) {
        model.setData(model.index(r, 0), QString("R-%1").arg(r + 1));
        model.setData(model.index(r, 1), "x");
        model.setData(model.index(r, 2), 10.5 * (r + 1));
    }
    QTableView view;
    view.setModel(&model);
    view.setColumnHidden(1, true);
    view.horizontalHeader()->moveSection(2, 0); // Betrag shown first

    const QString target = dir.filePath("liste.csv");
    bool dialogChecked = false;
    // Any modal that is not the file dialog is rejected, so the test cannot hang on it.
    OnModalDialog([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) {
            static_cast<QDialog*>(modal)->reject();
            return;
        }
        dialogChecked = dialog->windowTitle() == "als CSV-Datei sichern" && dialog->defaultSuffix() == "csv"
            && dialog->nameFilters() == QStringList{"CSV-Dateien (*.csv)"};
        AnswerFileDialog(dialog, target);
    });
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    // The prompt is scripted to answer with the open-folder button, which makes the export open
    // the target folder.
    prompt->Script({OpenFolderCaption()});
    ASSERT_TRUE(SaveGridAsCsv(&view, "Belege.csv", false, ";", 0));
    EXPECT_TRUE(dialogChecked) << "title, suffix and filter of the save dialog";
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The hidden column is left out and the moved Betrag column comes first; 10.5 and 21.0 become
    // "10,50" and "21,00", each field quoted, lines ending in \r\n.
    EXPECT_EQ(f.readAll(), QByteArray("\"Betrag\";\"Nr\"\r\n\"10,50\";\"R-1\"\r\n\"21,00\";\"R-2\"\r\n"));
    // The file is not written without a word: the message names it and its folder and shows the folder.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "als CSV-Datei sichern");
    // The message separates its lines with \r and shows the folder in native separators.
    EXPECT_EQ(prompt->Calls()[0].Text,
              "Die CSV-Datei wurde gespeichert:\rliste.csv\rOrdner: " + QDir::toNativeSeparators(dir.path()));
    EXPECT_EQ(prompt->Calls()[0].Buttons, (QStringList{"OK", OpenFolderCaption()}));
    EXPECT_EQ(opener->Opened, QStringList{QUrl::fromLocalFile(dir.path()).toString()});

    prompt->Clear();
    OnModalDialog([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    // A cancelled save dialog gives false and no message.
    EXPECT_FALSE(SaveGridAsCsv(&view, "Belege.csv", false, ";", 0));
    EXPECT_TRUE(prompt->Calls().isEmpty()) << "nothing written, nothing said";
}

// A grid over a model that hands out its rows in blocks (Qt's SQL model over
// SQLite gives 256 at first): the CSV file and the workbook hold every row.
TEST(GridExport, EveryRowOfAModelThatHandsOutItsRowsInBlocks)
{
    QTemporaryDir dir;
    const int rows = 600;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid_blocks"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE t (nr TEXT)"));
        // A recursive query inserts N-1 to N-600 in order.
        ASSERT_TRUE(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO t SELECT 'N-' || i FROM n")
                               .arg(rows)));
        QSqlQueryModel model;
        QTableView view;
        view.setModel(&model);
        auto select = [&] {
            model.setQuery(QStringLiteral("SELECT nr FROM t ORDER BY rowid"), db);
            // The model fetches lazily, so only a first block is counted before the export.
            ASSERT_LT(model.rowCount(), rows) << "the model hands out a first block only";
        };

        select();
        const QString csv = dir.filePath("liste.csv");
        ASSERT_TRUE(ExportGridToCsv(&view, csv, false, ";", 0));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        // Splitting on '\n' gives one header, 600 rows and the empty piece after the final \r\n,
        // 602 parts in all.
        ASSERT_EQ(lines.size(), 1 + rows + 1) << "title, every row, the end of the last line";
        // Index 600 is the last data row; the \r left by the split shows the line ended with \r\n.
        EXPECT_EQ(lines[rows], "\"N-600\"\r");

        // Running the query again resets the model to its first block before the workbook export.
        select();
        const QString xlsx = dir.filePath("liste.xlsx");
        // Whatever save dialog appears gets the workbook path, if it has the file name field, and
        // is accepted.
        OnModalDialog([&](QWidget* modal) {
            if (auto* edit = modal->findChild<QLineEdit*>("fileNameEdit"))
                edit->setText(xlsx);
            static_cast<QDialog*>(modal)->accept();
        });
        TScopedScriptedPrompt prompt;
        TScopedRecordingUrlOpener opener;
        ASSERT_TRUE(ExportGridToExcel(&view, false, false, QString(), QString(), QString(), nullptr, 1, 2, false));
        const TXlsxTestReader book(xlsx);
        // Row 1 holds the titles, so the last of 600 rows is in A601 and A602 is empty.
        EXPECT_EQ(book.Cell(QStringLiteral("A%1").arg(1 + rows)).Value, "N-600");
        EXPECT_TRUE(book.Cell(QStringLiteral("A%1").arg(2 + rows)).Value.isEmpty());
    }
    // The connection is removed only after the scope has destroyed the database handle, the query,
    // the model and the view that use it.
    QSqlDatabase::removeDatabase(QStringLiteral("grid_blocks"));
}

TEST(GridExport, TheExcelSettingDecidesWhetherExcelIsAskedForFirst)
{
    const QString question =
        "Excel ist NICHT auf Ihrem Rechner installiert.\nMöchten Sie die Daten trotzdem in eine Datei ausgeben?";
    // "ExcelOutPut": 1 Excel, 0 a workbook file.
    for (const auto& [setting, asked] : {std::pair{1, true}, std::pair{0, false}}) {
        TSettingsSandbox sandbox;
        // With 1 the export first asks whether to write a file even though the spreadsheet
        // application is missing; with 0 it goes straight to the file.
        sandbox.Settings->Flags->ExcelOutput = setting;
        QStandardItemModel model(1, 1);
        model.setItem(0, 0, new QStandardItem(QStringLiteral("R-1")));
        QTableView view;
        view.setModel(&model);
        TScopedScriptedPrompt prompt;
        if (asked)
            prompt->Script({"Ja"});
        bool saveDialog = false;
        OnModalDialog([&saveDialog](QWidget* modal) {
            // The save dialog is recognised by its object name and rejected, so the export returns
            // false.
            saveDialog = modal->objectName() == QLatin1String("ExcelSaveDialog");
            static_cast<QDialog*>(modal)->reject();
        });
        EXPECT_FALSE(ExportGridToExcel(&view, false, false, QString(), QString(), QString(), nullptr, 1, 2, false));
        EXPECT_TRUE(saveDialog) << setting;
        const bool questionPut = !prompt->Calls().isEmpty() && prompt->Calls()[0].Text == question;
        EXPECT_EQ(questionPut, asked) << setting;
    }
}
