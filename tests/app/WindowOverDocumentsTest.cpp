// The main window over a read of the demo ERP: what the user sees while the
// exports run and the dialogs are open.
#include "ShellDialogsTestSupport.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FRDateSelect.h"
#include "app/FRMainMenu.h"
#include "app/GridColumns.h"
#include "export/ExcelSaveDialogAnswer.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/Progress.h"
#include "base/UrlOpener.h"
#include "base/ui/MDLProgress.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QProgressBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Answers every message with its first button, and notes what the window
// showed at the moment the message came up.
class TWatchingPrompt : public IPrompt
{
public:
    QString Ask(const QString& caption, const QString& text, TMsgDlgType, const QStringList& buttons) override
    {
        Texts << caption + QStringLiteral(": ") + text;
        if (Watch)
            Seen << Watch();
        return buttons.value(0);
    }
    std::function<QString()> Watch;
    QStringList Texts;
    QStringList Seen;
};

// The visible progress windows, each with its bar ("value/maximum").
QStringList ProgressWindows(bool visibleOnly)
{
    QStringList windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* progress = qobject_cast<TMDLProgress*>(w); progress && (!visibleOnly || progress->isVisible())) {
            auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("Progress_Bar"));
            windows << QStringLiteral("%1/%2").arg(bar ? bar->value() : -1).arg(bar ? bar->maximum() : -1);
        }
    return windows;
}

// The Taxora edition selecting by period over the demo database of 2023; March read.
class WindowOverDocuments : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TDemoERPOptions options;
        options.Seed = 5;
        options.Size = 120;
        options.Year = 2023;
        demo = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(demo->Ok()) << demo->Error().toStdString();

        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->DocSelectType = 1; // by period
        GlobalLocal->DATEV->Paths.Postversand = extf.path();
        ConnectERP(demo->Param());
        OpenDataModule();
        OpenWindow();
        ShowWindow();
        previous = SetPrompt(std::unique_ptr<IPrompt>(prompt = new TWatchingPrompt));
    }
    void TearDown() override
    {
        SetPrompt(std::move(previous));
        SetProgressFactory(nullptr);
        TMainWindowFixture::TearDown();
    }

    void ReadMarch()
    {
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 3, 1));
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 3, 31));
        QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
        ASSERT_GT(dm->DocumentCount(), 0) << prompt->Texts.join('\n').toStdString();
        prompt->Texts.clear();
    }
    // The configuration database the start-up opens (the platform list lives there).
    void OpenConfigDatabase()
    {
        auto config = std::make_unique<TConfigDatabase>(configDir.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                                        QStringLiteral("Corrant"));
        config->SetImportSettings(QString(), 1);
        ASSERT_TRUE(config->InitModules());
        dm->SetConfigDatabase(std::move(config));
    }
    QTableView* Grid() const { return Child<QTableView>(window, "DBGBeleg"); }
    QString GridRows() const { return QString::number(Grid()->model() ? Grid()->model()->rowCount() : -1); }

    std::unique_ptr<TDemoDatabase> demo;
    QTemporaryDir extf;
    QTemporaryDir configDir;
    TWatchingPrompt* prompt = nullptr;
    std::unique_ptr<IPrompt> previous;
};

} // namespace

TEST_F(WindowOverDocuments, TheDocumentGridKeepsItsDocumentsBehindTheExports)
{
    ReadMarch();
    const QString rows = GridRows();
    ASSERT_NE(rows, "0");

    // "Taxora Export": the dialog opens over the documents.
    QString behindTaxora;
    OnNextModal<QDialog>([&](QDialog* d) {
        behindTaxora = GridRows();
        d->reject();
    });
    QTest::mouseClick(Child<QToolButton>(window, "TBVKTaxora"), Qt::LeftButton);
    EXPECT_EQ(behindTaxora, rows);
    EXPECT_EQ(GridRows(), rows);

    // "DATEV Format": the closing message comes up over the documents.
    prompt->Watch = [this] { return GridRows(); };
    QTest::mouseClick(Child<QToolButton>(window, "TBVKDATEVV3"), Qt::LeftButton);
    ASSERT_FALSE(prompt->Seen.isEmpty()) << "the run's message";
    EXPECT_TRUE(prompt->Texts.last().startsWith("DATEV-Export: ")) << prompt->Texts.join('\n').toStdString();
    EXPECT_EQ(prompt->Seen.last(), rows);
    EXPECT_EQ(GridRows(), rows);
}

TEST_F(WindowOverDocuments, TheExcelProgressIsCompleteAndGoneBeforeTheSuccessMessage)
{
    ReadMarch();
    const QString rows = GridRows();
    InstallProgressWindow();
    TScopedRecordingUrlOpener opener;
    QTemporaryDir out;
    QStringList atSaveDialog;
    OnExcelSaveDialog([&](QFileDialog* dialog) {
        atSaveDialog = ProgressWindows(false);
        AnswerFileDialog(dialog, out.filePath("Belege.xlsx"));
    });
    prompt->Watch = [] { return ProgressWindows(true).join(' '); };
    QTest::mouseClick(Child<QToolButton>(window, "SBVKOrdersToExcel"), Qt::LeftButton);

    ASSERT_EQ(prompt->Texts.size(), 1) << prompt->Texts.join('\n').toStdString();
    EXPECT_TRUE(prompt->Texts[0].contains("Die Daten wurden")) << prompt->Texts[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(out.filePath("Belege.xlsx")));
    // The bar ran to its end over every document, and the window left before the file dialog.
    EXPECT_EQ(atSaveDialog, QStringList({rows + "/" + rows}));
    ASSERT_EQ(prompt->Seen.size(), 1);
    EXPECT_EQ(prompt->Seen[0], "") << "no progress window stands behind the message";
    EXPECT_TRUE(ProgressWindows(false).isEmpty()) << "and it is gone afterwards";
}

TEST_F(WindowOverDocuments, TheJTLFilterListsAreReadWhenTheirPageIsShown)
{
    OpenConfigDatabase();
    QAction* settings = Child<TFRMainMenu>(window, "FRMainMenu1")->MenuEntry(88);
    ASSERT_TRUE(settings);
    int platforms = -1;
    int payments = -1;
    OnNextModal<QDialog>([&](QDialog* d) {
        auto* pages = d->findChild<QListWidget*>("ECImageMenu");
        QListWidgetItem* filter = pages ? pages->findItems("JTL Filter", Qt::MatchExactly).value(0) : nullptr;
        if (filter) {
            QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(filter).center());
            auto* platformGrid = d->findChild<QTableView*>("DBGPlattformFilter");
            auto* paymentGrid = d->findChild<QTableView*>("DBGrid13");
            platforms = platformGrid && platformGrid->model() ? platformGrid->model()->rowCount() : -2;
            payments = paymentGrid && paymentGrid->model() ? paymentGrid->model()->rowCount() : -2;
        }
        d->reject();
    });
    settings->trigger();
    // No click on a reload button: the demo's platforms and payment methods are there
    // (the payment list also holds its row for documents without one).
    EXPECT_GT(platforms, 0);
    EXPECT_GT(payments, 1);
    EXPECT_TRUE(prompt->Texts.isEmpty()) << prompt->Texts.join('\n').toStdString();
}
