/*
 * Tests TFRMainMenu, the main window's toolbar frame. Init turns a menu list from TMenuDispatcher
 * into toolbar buttons, keeps some identifiers off the toolbar, and fills the "SetupMenu"
 * drop-down on button 77 from a second list. The submenus under entries 89 and 90 and the report
 * menu depend on the TMenuSwitches passed in. Clicks on buttons and entries reach OnMenuClick as
 * an identifier and a caption. MarkCurrentPage disables the current page's button, SetUpdateState
 * picks button 78's image, and DisableEntriesWithoutAction disables entries the predicate rejects.
 */
#include "ShellDialogsTestSupport.h"

#include "app/FRMainMenu.h"
#include "app/MenuDispatcher.h"
#include "tests/support/FindChild.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Joins each action's "Tag" property and text, as in "88 caption", so one list comparison checks
// identifiers, texts and order together.
QStringList Captions(const QList<QAction*>& actions)
{
    QStringList l;
    for (QAction* a : actions)
        l << QStringLiteral("%1 %2").arg(a->property("Tag").toInt()).arg(a->text());
    return l;
}

// Looks only at the menu's direct actions, not at their submenus, and returns nullptr when no Tag
// matches.
QAction* Action(QMenu* menu, int id)
{
    for (QAction* a : menu->actions())
        if (a->property("Tag").toInt() == id)
            return a;
    return nullptr;
}
}

TEST(MainMenuFrame, BuildsThisEditionsToolbarAndSetupDropDown)
{
    TFRMainMenu frame;
    frame.Init(TMenuDispatcher::BuildMenuList({}), TMenuDispatcher::BuildSetupMenuList(),
               {"JTL-Firmen-Info", "", "", "", "Version"}, {}, false);
    QStringList buttons;
    for (QToolButton* b : frame.Buttons())
        buttons << QStringLiteral("%1 %2 %3").arg(b->property("Tag").toInt()).arg(b->text()).arg(b->property("ImageIndex").toInt());
    // From the default list only 1, 77 and 78 become buttons. Each string holds the tag, the
    // caption and the image index.
    EXPECT_EQ(buttons, QStringList({"1 Verkauf 1", "77 Setup 20", "78 Updates 21"}));
    ASSERT_TRUE(frame.Button(77)->menu());
    EXPECT_EQ(Captions(Child<QMenu>(frame, "SetupMenu")->actions()),
              QStringList({"88 JTL-Einstellungen", "108 Taxora", "158 Proxy für den UpdateService"}));
    EXPECT_EQ(Action(Child<QMenu>(frame, "SetupMenu"), 158)->property("ImageIndex").toInt(), 3);
    EXPECT_EQ(Action(Child<QMenu>(frame, "SetupMenu"), 88)->property("ImageIndex").toInt(), 0);
    for (QToolButton* b : frame.Buttons())
        EXPECT_TRUE(b->isEnabled()) << "no page is marked before the first click";
    // The panel is at least wide enough for three 70-pixel buttons plus 32 pixels.
    EXPECT_GE(Child<QWidget>(frame, "ToolBarPanel")->width(), 3 * 70 + 32);
    EXPECT_EQ(Child<QLabel>(frame, "TxVersionTyp")->text(), "Version");

    // The switches of the main window's list.
    TMenuListSwitches all;
    all.SeveralClients = true;
    all.Stock = true;
    QStringList ids;
    for (const RMenuButton& b : TMenuDispatcher::BuildMenuList(all))
        ids << QString::number(b.ID);
    // With SeveralClients and Stock set, the list holds identifiers 0, 1, 72, 77 and 78.
    EXPECT_EQ(ids, QStringList({"0", "1", "72", "77", "78"}));
    all.SalesPageOff = true;
    // SalesPageOff removes one entry, leaving four.
    EXPECT_EQ(TMenuDispatcher::BuildMenuList(all).size(), 4);
}

TEST(MainMenuFrame, DropDownIdentifiersGiveNoButtonAndAnEmptySetupListAnEmptyMenu)
{
    TFRMainMenu frame;
    // Identifiers 62, 100 and 161 get no button, and the order of the remaining buttons follows
    // the list.
    frame.Init({{1, "Verkauf"}, {62, "Belege"}, {100, "Sachkonten"}, {77, "Setup"}, {161, "zu groß"}, {78, "Updates"}}, {},
               {}, {}, false);
    QStringList ids;
    for (QToolButton* b : frame.Buttons())
        ids << QString::number(b->property("Tag").toInt());
    EXPECT_EQ(ids, QStringList({"1", "77", "78"}));
    ASSERT_TRUE(Child<QMenu>(frame, "SetupMenu"));
    // An empty setup list still creates "SetupMenu", just with no actions.
    EXPECT_TRUE(Child<QMenu>(frame, "SetupMenu")->actions().isEmpty());
}

TEST(MainMenuFrame, ClicksReportIdentifierAndCaptionAndThePageMarksItsButton)
{
    TFRMainMenu frame;
    frame.Init(TMenuDispatcher::BuildMenuList({}), TMenuDispatcher::BuildSetupMenuList(), {}, {}, false);
    QStringList clicks;
    // Each click is recorded as "identifier caption", in the order the clicks happen.
    frame.OnMenuClick = [&clicks](qint32 id, const QString& caption) { clicks << QStringLiteral("%1 %2").arg(id).arg(caption); };
    frame.show();

    frame.MarkCurrentPage(1);
    // Marking page 1 disables its button.
    EXPECT_FALSE(frame.Button(1)->isEnabled());
    // A click marks nothing by itself: "Setup" opens no page, so it stays usable
    // (with its drop-down) and the page's button stays marked.
    QTest::mouseClick(frame.Button(77), Qt::LeftButton, {}, QPoint(5, 5));
    // Clicking button 77 reports the click but marks nothing: button 77 stays enabled and button 1
    // stays disabled.
    EXPECT_TRUE(frame.Button(77)->isEnabled());
    EXPECT_FALSE(frame.Button(1)->isEnabled());
    Action(Child<QMenu>(frame, "SetupMenu"), 158)->trigger();
    EXPECT_FALSE(frame.Button(1)->isEnabled()) << "a drop-down entry leaves the page's mark";
    // Marking another page re-enables the previously marked button.
    frame.MarkCurrentPage(78);
    EXPECT_TRUE(frame.Button(1)->isEnabled());
    EXPECT_FALSE(frame.Button(78)->isEnabled());
    // No button has identifier -1, so every button ends up enabled.
    frame.MarkCurrentPage(-1);
    for (QToolButton* b : frame.Buttons())
        EXPECT_TRUE(b->isEnabled()) << "a page without button marks none";
    QTest::mouseClick(frame.Button(1), Qt::LeftButton, {}, QPoint(5, 5));
    // The drop-down entry reports its own identifier and caption, just as a toolbar button does.
    EXPECT_EQ(clicks, QStringList({"77 Setup", "158 Proxy für den UpdateService", "1 Verkauf"}));
}

TEST(MainMenuFrame, SettingsButtonsUpdateStateAndCompanyLines)
{
    TFRMainMenu frame;
    frame.Init(TMenuDispatcher::BuildMenuList({}), {}, {"JTL-Firmen-Info", "A", "B", "C", ""}, {}, true);
    // With the last Init argument true, the save button shows image 4 instead of 0.
    EXPECT_EQ(Child<QToolButton>(frame, "ToolButSmallOkay")->property("ImageIndex").toInt(), 4) << "-NOSAVE";
    EXPECT_EQ(Child<QToolButton>(frame, "ToolButSmallOkay")->toolTip(), "Einstellungen speichern");
    EXPECT_EQ(Child<QToolButton>(frame, "ToolButSmallBasket")->toolTip(), "Einstellungen wiederherstellen");
    EXPECT_EQ(Child<QToolButton>(frame, "ToolButSmallExit")->toolTip(), "Programm schließen");
    EXPECT_EQ(Child<QToolButton>(frame, "ToolButSmallInfo")->toolTip(), "Programm-Infos anzeigen");
    TFRMainMenu saving;
    saving.Init({}, {}, {}, {}, false);
    EXPECT_EQ(Child<QToolButton>(saving, "ToolButSmallOkay")->property("ImageIndex").toInt(), 0);
    // Without a button 78, SetUpdateState has nothing to change.
    saving.SetUpdateState(0); // no button 78: nothing happens

    const struct {
        int state, image;
    } states[] = {{0, 23}, {2, 22}, {3, 24}, {4, 24}, {1, 21}, {-1, 21}};
    for (const auto& s : states) {
        frame.SetUpdateState(s.state);
        EXPECT_EQ(frame.Button(78)->property("ImageIndex").toInt(), s.image) << s.state;
    }

    // EscapeAmpersands trims the text and doubles a single ampersand, but leaves one that is
    // already doubled.
    EXPECT_EQ(EscapeAmpersands(" Müller & Söhne "), "Müller && Söhne");
    EXPECT_EQ(EscapeAmpersands("Müller && Söhne"), "Müller && Söhne");
    frame.SetCompanyInfo("Müller & Söhne", "Müller && Söhne", "Straße 1");
    // The labels show a single ampersand whether it was given single or doubled.
    EXPECT_EQ(Child<QLabel>(frame, "LCompany1")->text(), "Müller & Söhne");
    EXPECT_EQ(Child<QLabel>(frame, "LCompany2")->text(), "Müller & Söhne");
    EXPECT_EQ(Child<QLabel>(frame, "LCompany3")->text(), "Straße 1");
    frame.SetVersionCaption("JTL-Wawi 1.6.46");
    EXPECT_EQ(Child<QLabel>(frame, "TxVersionTyp")->text(), "JTL-Wawi 1.6.46");
}

TEST(MainMenuFrame, AccountingAndPaymentSubMenusOfOtherEditions)
{
    TMenuSwitches s;
    TFRMainMenu frame;
    // With default switches, the setup list keeps entry 89 and drops entry 90.
    frame.Init({{77, "Setup"}, {61, "Reports"}}, {{89, "FiBu"}, {90, "Zahlungen"}}, {}, s, false);
    EXPECT_EQ(Captions(Child<QMenu>(frame, "SetupMenu")->actions()), QStringList({"89 FiBu"})) << "no payment provider: no entry 90";
    // Entry 89 carries its own submenu with its own entries.
    QMenu* fibu = Action(Child<QMenu>(frame, "SetupMenu"), 89)->menu();
    ASSERT_TRUE(fibu);
    EXPECT_EQ(Captions(fibu->actions()), QStringList({"93 DATEV", "98 Personenkonten VK", "100 Sachkonten",
                                                      "102 Belegfelder", "106 Kostenstellen", "105 EU-Export",
                                                      "108 Taxora"}));
    EXPECT_EQ(Captions(Child<QMenu>(frame, "ReportMenu")->actions()),
              QStringList({"62 Belege", "63 Erlöse", "64 Abgrenzung Jahresende", "65 Lagerbestand",
                           "67 Stichtagsbezogene Bestandsliste", "66 Schwellenwerte", "68 Verbringungen"}));
    // Under default switches, report 62 is disabled while 66 is enabled.
    EXPECT_FALSE(Action(Child<QMenu>(frame, "ReportMenu"), 62)->isEnabled());
    EXPECT_TRUE(Action(Child<QMenu>(frame, "ReportMenu"), 66)->isEnabled());

    // Turning on these three switches changes the entries of the 89 submenu and gives entry 90 a
    // submenu holding 153.
    s.Sage = true;
    s.Payments = true;
    s.Beta = true;
    TFRMainMenu sage;
    sage.Init({{77, "Setup"}}, {{89, "FiBu"}, {90, "Zahlungen"}}, {}, s, false);
    EXPECT_EQ(Captions(Action(Child<QMenu>(sage, "SetupMenu"), 89)->menu()->actions()),
              QStringList({"94 Sage", "100 Sachkonten", "106 Kostenstellen", "105 EU-Export", "107 OSS-Exporte", "108 Taxora"}));
    EXPECT_EQ(Captions(Action(Child<QMenu>(sage, "SetupMenu"), 90)->menu()->actions()), QStringList({"153 Zahlungen"}));
}

TEST(MainMenuFrame, EntriesWithoutActionAreDisabledWithTheReason)
{
    TMenuSwitches s;
    s.Payments = true;
    TFRMainMenu frame;
    frame.Init({{77, "Setup"}, {61, "Auswertungen"}}, {{108, "Taxora"}, {89, "FiBu"}, {90, "Zahlungsanbieter"}}, {}, s,
               false);
    // The predicate names the identifiers that have an action. Entries 89 and 90, which hold
    // submenus, stay enabled even though the predicate rejects them.
    frame.DisableEntriesWithoutAction([](qint32 id) { return id == 98 || id == 108 || id == 153 || id == 66; });
    const struct {
        int Id;
        bool Enabled;
    } cases[] = {{108, true}, {98, true}, {153, true}, {66, true}, {89, true}, {90, true}, {93, false},
                 {106, false}, {105, false}, {62, false}, {68, false}};
    for (const auto& c : cases) {
        // MenuEntry also finds entries nested in submenus, such as 93 under 89, and in the report
        // menu, such as 62.
        QAction* entry = frame.MenuEntry(c.Id);
        ASSERT_TRUE(entry) << c.Id;
        EXPECT_EQ(entry->isEnabled(), c.Enabled) << c.Id;
        if (c.Enabled)
            EXPECT_EQ(entry->toolTip(), entry->text()) << c.Id << ": no hint of its own";
        else
            EXPECT_EQ(entry->toolTip(), "In dieser Edition nicht enthalten") << c.Id;
    }
    // The menus show the hints.
    EXPECT_TRUE(Child<QMenu>(frame, "ReportMenu")->toolTipsVisible());
    EXPECT_TRUE(Child<QMenu>(frame, "FibuSetupMenu")->toolTipsVisible());
}
