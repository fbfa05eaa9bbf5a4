// bellwyn-screenshot: starts the real program, optionally reads a month of the
// ERP database and opens a menu entry's dialog, and saves what the user sees
// as PNG files. Used to look at the windows under Xvfb or the offscreen platform.
//
//   bellwyn-screenshot --out main.png [--size 1366x768] [--month 2026-03]
//                      [--menu 88 --page 4 --dialog-out dialog.png [--click BUTTON]] [-- program switches]
#include "app/BellwynApplication.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/Startup.h"
#include "settings/Prompt.h"
#include "settings/ui/QtPrompt.h"
#include "settings/ui/SharedDialogs.h"

#include <QAbstractButton>
#include <QCommandLineParser>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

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
    parser.addOption({QStringLiteral("menu"), QStringLiteral("menu entry to open"), QStringLiteral("id")});
    parser.addOption({QStringLiteral("page"), QStringLiteral("page of the dialog's menu"), QStringLiteral("n")});
    parser.addOption({QStringLiteral("dialog-out"), QStringLiteral("PNG of the dialog"), QStringLiteral("file")});
    parser.addOption({QStringLiteral("click"), QStringLiteral("button of the dialog to press first; the dialog it opens is saved"),
                      QStringLiteral("name")});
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
        window->FRDSSaleDocs->DEEFrom->setDate(first);
        window->FRDSSaleDocs->DEETo->setDate(first.addMonths(1).addDays(-1));
        window->TBReadOrders->click();
        QApplication::processEvents();
    }
    if (parser.isSet(QStringLiteral("out")))
        Save(window, parser.value(QStringLiteral("out")));

    if (parser.isSet(QStringLiteral("menu"))) {
        const int page = parser.value(QStringLiteral("page")).toInt();
        const QString dialogOut = parser.value(QStringLiteral("dialog-out"));
        const QString click = parser.value(QStringLiteral("click"));
        QTimer::singleShot(300, [page, dialogOut, click] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The page list of the setup dialogs (ECImageMenu, ECGLLedgerImageMenu, ...).
            for (auto* menu : dialog->findChildren<QListWidget*>())
                if (menu->objectName().endsWith(QLatin1String("ImageMenu")) && page > 0) {
                    menu->setCurrentRow(page);
                    break;
                }
            QApplication::processEvents();
            auto* button = click.isEmpty() ? nullptr : dialog->findChild<QAbstractButton*>(click);
            if (!button) {
                Save(dialog, dialogOut);
                dialog->reject();
                return;
            }
            // A button that opens a further dialog: that dialog is saved.
            QTimer::singleShot(300, [dialog, dialogOut] {
                auto* inner = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (inner && inner != dialog) {
                    Save(inner, dialogOut);
                    inner->reject();
                } else {
                    Save(dialog, dialogOut);
                }
                QTimer::singleShot(0, dialog, &QDialog::reject);
            });
            button->click();
        });
        window->MenuClick(parser.value(QStringLiteral("menu")).toInt(), QString());
    }
    startup.Finish();
    return 0;
}
