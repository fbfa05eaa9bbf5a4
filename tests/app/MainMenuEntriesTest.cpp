// The main window's menu in the edition with accounting, as a user clicks it:
// entries of other editions are disabled and say so, the toolbar button marks
// the page shown, and the program information has a title.
#include "ShellDialogsTestSupport.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FRMainMenu.h"
#include "app/MenuDispatcher.h"
#include "settings/Flags.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class AccountingMenuWindow : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->Flags->Accounting = true;
        OpenDataModule();
        OpenWindow();
        ShowWindow();
        frame = Child<TFRMainMenu>(window, "FRMainMenu1");
    }

    // A click on the entry in its open drop-down, where the user's mouse would go.
    void ClickEntry(QAction* entry)
    {
        QMenu* menu = nullptr;
        for (QObject* o : entry->associatedObjects())
            if (auto* m = qobject_cast<QMenu*>(o))
                menu = m;
        ASSERT_TRUE(menu) << entry->text().toStdString();
        menu->popup(window->mapToGlobal(QPoint(20, 20)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        const QRect where = menu->actionGeometry(entry);
        ASSERT_TRUE(where.isValid()) << entry->text().toStdString();
        QTest::mouseMove(menu, where.center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, where.center());
        QApplication::processEvents();
        menu->hide();
    }

    TFRMainMenu* frame = nullptr;
};

} // namespace

TEST_F(AccountingMenuWindow, EntriesThatWouldOpenNothingAreDisabledAndSayWhy)
{
    const QString title = window->windowTitle();
    ASSERT_EQ(title, "JTL - Fibu - Schnittstelle [Verkauf] (x64)");
    const struct {
        int Id;
        const char* Caption;
    } cases[] = {{93, "DATEV"},           {103, "Belegfelder EK"}, {106, "Kostenstellen"}, {156, "Bestandsbuchungen"},
                 {105, "EU-Export"},      {66, "Schwellenwerte"},  {68, "Verbringungen"}};
    for (const auto& c : cases) {
        QAction* entry = frame->MenuEntry(c.Id);
        ASSERT_TRUE(entry) << c.Caption;
        EXPECT_EQ(entry->text(), QString::fromUtf8(c.Caption));
        EXPECT_FALSE(entry->isEnabled()) << c.Caption;
        EXPECT_EQ(entry->toolTip(), "In dieser Edition nicht enthalten") << c.Caption;
        ClickEntry(entry);
        EXPECT_EQ(window->windowTitle(), title) << c.Caption << ": the click changes nothing";
    }
    // The entries with a dialog behind them stay as they were.
    for (int id : {98, 99, 100, 101, 102, 104, 107, 108, 153, 69}) {
        QAction* entry = frame->MenuEntry(id);
        ASSERT_TRUE(entry) << id;
        EXPECT_TRUE(entry->isEnabled()) << id;
        EXPECT_EQ(entry->toolTip(), entry->text()) << id;
    }
}

TEST_F(AccountingMenuWindow, TheDisabledToolbarButtonIsThePageShown)
{
    auto* pages = Child<QTabWidget>(window, "PageControl");
    ASSERT_TRUE(frame->Button(61) && frame->Button(77));
    EXPECT_FALSE(frame->Button(1)->isEnabled()) << "the start page is marked";
    // "Auswertungen" and "Setup" open no page: they stay usable, drop-down and all.
    for (int id : {61, 77, 61}) {
        QTest::mouseClick(frame->Button(id), Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(pages->currentWidget()->objectName(), "TSJTLVKBelege") << id;
        EXPECT_TRUE(frame->Button(id)->isEnabled()) << id;
        EXPECT_FALSE(frame->Button(1)->isEnabled()) << id;
    }
    QTest::mouseClick(frame->Button(78), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pages->currentWidget()->objectName(), "TSChangelog");
    EXPECT_FALSE(frame->Button(78)->isEnabled());
    EXPECT_TRUE(frame->Button(1)->isEnabled());
    QTest::mouseClick(frame->Button(1), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(pages->currentWidget()->objectName(), "TSJTLVKBelege");
    EXPECT_FALSE(frame->Button(1)->isEnabled());
    EXPECT_TRUE(frame->Button(78)->isEnabled());
}

TEST_F(AccountingMenuWindow, ProgramInformationHasItsTitle)
{
    TScopedScriptedPrompt prompt;
    QString title;
    OnNextModal<QDialog>([&title](QDialog* d) {
        title = d->windowTitle();
        d->reject();
    });
    QTest::mouseClick(Child<QToolButton>(window, "ToolButSmallInfo"), Qt::LeftButton);
    EXPECT_EQ(title, "JTL Taxora Schnittstelle");
}

namespace {

// The captions of the menu entries shown disabled, in menu order.
QStringList DisabledEntries(const QMenu* menu)
{
    QStringList captions;
    for (QAction* a : menu->actions()) {
        if (a->menu())
            captions << DisabledEntries(a->menu());
        else if (!a->isEnabled())
            captions << a->text();
    }
    return captions;
}

class EditionMenuWindow : public TMainWindowFixture
{
protected:
    void SetUp() override {}

    // The disabled entries of "Auswertungen" and "Setup" of an edition; every one says why.
    std::pair<QStringList, QStringList> Disabled(bool accounting, bool beta)
    {
        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->Flags->Accounting = accounting;
        GlobalLocal->Flags->Beta = beta;
        OpenDataModule();
        OpenWindow();
        auto* frame = Child<TFRMainMenu>(window, "FRMainMenu1");
        // An edition without "Auswertungen" has no report menu.
        const QMenu* reportMenu = frame->findChild<QMenu*>(QStringLiteral("ReportMenu"));
        const QStringList reports = reportMenu ? DisabledEntries(reportMenu) : QStringList();
        const QStringList setup = DisabledEntries(Child<QMenu>(frame, "SetupMenu"));
        for (const QMenu* menu : {reportMenu, static_cast<const QMenu*>(Child<QMenu>(frame, "SetupMenu"))})
            for (QAction* a : menu ? menu->findChildren<QAction*>() : QList<QAction*>())
                if (!a->isEnabled() && !a->menu())
                    EXPECT_EQ(a->toolTip(), "In dieser Edition nicht enthalten") << a->text().toStdString();
        CloseWindow();
        sandbox.reset();
        return {reports, setup};
    }
};

} // namespace

// The lists the README gives under "DATEV values without a dialog", edition by edition.
TEST_F(EditionMenuWindow, TheDisabledEntriesOfEachEditionAreTheReadmesLists)
{
    const auto listed = [](const QStringList& captions) { return captions.join(" | ").toStdString(); };
    const QStringList reports{"Belege", "Erlöse", "Abgrenzung Jahresende", "Lagerbestand",
                              "Stichtagsbezogene Bestandsliste", "Schwellenwerte", "Verbringungen"};
    const QStringList setup{"DATEV", "Belegfelder EK", "Kostenstellen", "Bestandsbuchungen", "EU-Export"};
    // The shipped edition shows neither "Auswertungen" nor the ledger setup: nothing to disable.
    const auto shipped = Disabled(false, false);
    EXPECT_EQ(listed(shipped.first), "");
    EXPECT_EQ(listed(shipped.second), "");
    const auto accounting = Disabled(true, false);
    EXPECT_EQ(listed(accounting.first), listed(reports));
    EXPECT_EQ(listed(accounting.second), listed(setup));
    const auto beta = Disabled(false, true);
    EXPECT_EQ(listed(beta.first), listed(QStringList(reports) << "Report fehlender VCS Rechnungen"));
    EXPECT_EQ(listed(beta.second), listed(setup));
}
