// bellwyn-screenshot: starts the real program, optionally reads a month of the
// ERP database and opens a menu entry's dialog, and saves what the user sees
// as PNG files. Used to look at the windows under Xvfb or the offscreen platform.
//
//   bellwyn-screenshot --out main.png [--size 1366x768] [--month 2026-03 [--progress-out progress.png]]
//                      [--menu 88 --page 4 --dialog-out dialog.png [--click TBReadOrders,PCNoOSS=1]]
//                      [-- program switches]
#include "app/BellwynApplication.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/Startup.h"
#include "base/ui/Prompt.h"
#include "base/ui/QtPrompt.h"
#include "base/ui/SharedDialogs.h"

#include <QAbstractButton>
#include <QCommandLineParser>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <functional>
#include <memory>

namespace {
void Save(QWidget* w, const QString& file)
{
    if (!w->grab().save(file))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    else
        std::printf("%s\n", qPrintable(file));
}
}

int main(int argc, char** argv)
{
    // The program's own switches follow "--"; the tool's options come first.
    QStringList toolArgs;
    std::vector<char*> programArgs{argv[0]};
    bool program = false;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && !program && QString::fromLocal8Bit(argv[i]) == QLatin1String("--")) {
            program = true;
            continue;
        }
        if (program)
            programArgs.push_back(argv[i]);
        else
            toolArgs << QString::fromLocal8Bit(argv[i]);
    }
    int programArgc = int(programArgs.size());
    programArgs.push_back(nullptr);

    TBellwynApplication app(programArgc, programArgs.data());
    QApplication::setOrganizationName(QStringLiteral("Taxora"));
    QApplication::setApplicationName(QStringLiteral("Bellwyn"));
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("PNG of the main window"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("window size"), QStringLiteral("WxH"), QStringLiteral("1366x768")});
    parser.addOption({QStringLiteral("month"), QStringLiteral("month to read"), QStringLiteral("yyyy-MM")});
    parser.addOption({QStringLiteral("progress-out"),
                      QStringLiteral("PNG of the progress window as it stood last during the month's read"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("menu"), QStringLiteral("menu entry to open"), QStringLiteral("id")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("page of the dialog's menu"), QStringLiteral("n")});
    parser.addOption({QStringLiteral("dialog-out"), QStringLiteral("PNG of the dialog"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("click"),
                      QStringLiteral("steps in the dialog before the picture, separated by commas: a button's object "
                                     "name clicks it (a dialog it opens becomes the one pictured), NAME=N shows page N "
                                     "of a page control or of a page list, double-clicks row N of a grid, NAME=TEXT sets a text field"),
                      QStringLiteral("steps")});
    parser.process(toolArgs);

    SetPrompt(std::make_unique<TQtPrompt>());
    InstallSharedDialogs();
    // Messages on the way are printed, saved beside the main window's file and answered
    // with their default button, so that the tool never waits for a user.
    int messages = 0;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&messages, &parser] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        std::fprintf(stderr, "message: %s | %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
        Save(box, parser.value(QStringLiteral("out")) + QStringLiteral(".message%1.png").arg(++messages));
        if (QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->escapeButton())
            b->click();
        else
            box->reject();
    });
    watchdog.start(500);
    TStartup startup;
    if (!startup.Start())
        return startup.ExitCode();
    TFOMain* window = startup.MainWindow();
    const QStringList size = parser.value(QStringLiteral("size")).split(QLatin1Char('x'));
    window->resize(size.value(0).toInt(), size.value(1).toInt());
    window->move(0, 0);
    window->show();
    QApplication::processEvents();

    if (parser.isSet(QStringLiteral("month"))) {
        const QDate first = QDate::fromString(parser.value(QStringLiteral("month")) + QStringLiteral("-01"),
                                              QStringLiteral("yyyy-MM-dd"));
        // The period and the read button as a user would use them.
        auto* period = window->findChild<TFRDateSelect*>(QStringLiteral("FRDSSaleDocs"));
        period->SetFromDate(first);
        period->SetToDate(first.addMonths(1).addDays(-1));
        // The progress window is pictured whenever the read lets events run, so the
        // file holds the window as the user saw it last before it closed.
        QTimer progressShot;
        const QString progressOut = parser.value(QStringLiteral("progress-out"));
        QObject::connect(&progressShot, &QTimer::timeout, [&progressOut] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("MDLProgress") && w->isVisible() && !w->grab().save(progressOut))
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(progressOut));
        });
        if (!progressOut.isEmpty())
            progressShot.start(20);
        window->findChild<QToolButton*>(QStringLiteral("TBReadOrders"))->click();
        progressShot.stop();
        QApplication::processEvents();
        if (!progressOut.isEmpty())
            std::printf("%s\n", qPrintable(progressOut));
    }
    if (parser.isSet(QStringLiteral("out")))
        Save(window, parser.value(QStringLiteral("out")));

    if (parser.isSet(QStringLiteral("menu"))) {
        const int page = parser.value(QStringLiteral("page")).toInt();
        const QString dialogOut = parser.value(QStringLiteral("dialog-out"));
        const QStringList steps = parser.value(QStringLiteral("click")).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Each step runs from the event loop of the dialog shown at that moment, so
        // that a button opening another dialog does not hold up the steps after it.
        auto runStep = std::make_shared<std::function<void(int)>>();
        auto done = std::make_shared<bool>(false);
        // A menu entry that shows a page of the main window instead of a dialog: the
        // steps run in the main window and the picture is the main window's.
        *runStep = [page, dialogOut, steps, runStep, window, done](int step) {
            QWidget* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                dialog = window;
            // A step that is still at work (the wait cursor is up) is waited for.
            if (QApplication::overrideCursor()) {
                QTimer::singleShot(300, [runStep, step] { (*runStep)(step); });
                return;
            }
            if (step == 0)
                if (auto* menu = dialog->findChild<QListWidget*>(QStringLiteral("ECImageMenu")); menu && page > 0)
                    menu->setCurrentRow(page);
            if (step < steps.size()) {
                const QString name = steps[step].section(QLatin1Char('='), 0, 0);
                const QString value = steps[step].section(QLatin1Char('='), 1);
                QTimer::singleShot(400, [runStep, step] { (*runStep)(step + 1); });
                if (auto* tabs = dialog->findChild<QTabWidget*>(name)) {
                    tabs->setTabVisible(value.toInt(), true);
                    tabs->setCurrentIndex(value.toInt());
                } else if (auto* grid = dialog->findChild<QTableView*>(name)) {
                    const QModelIndex row = grid->model()->index(value.toInt(), 0);
                    grid->setCurrentIndex(row);
                    emit grid->doubleClicked(row);
                }
                else if (auto* list = dialog->findChild<QListWidget*>(name))
                    list->setCurrentRow(value.toInt());
                else if (auto* edit = dialog->findChild<QLineEdit*>(name))
                    edit->setText(value);
                else if (auto* button = dialog->findChild<QAbstractButton*>(name))
                    button->click();
                else
                    std::fprintf(stderr, "no control %s\n", qPrintable(name));
                return;
            }
            QApplication::processEvents();
            Save(dialog, dialogOut);
            *done = true;
            // Close every dialog that the steps opened, the innermost first.
            while (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                open->reject();
                QApplication::processEvents();
            }
        };
        QTimer::singleShot(300, [runStep] { (*runStep)(0); });
        window->MenuClick(parser.value(QStringLiteral("menu")).toInt(), QString());
        // A page of the main window returns at once: wait for the steps and the picture.
        QElapsedTimer waited;
        waited.start();
        while (!*done && waited.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    startup.Finish();
    return 0;
}
