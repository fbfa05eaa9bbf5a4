/*
 * Tests the period frame TFRDateSelect and the date fields built on TDateEdit. The arrow buttons
 * move the period by whole months or years, depending on the mode given to Init, and Init sets the
 * period and the caption. Setting a from date after the to date pushes the to date to the end of
 * the from date's month, and the double-click strips set the to date from the from date. Typed
 * dates are either taken whole or refused, with a tooltip and a coloured field. Tests that depend
 * on today pin TAppEnv's clock with SetNow and call Reset at their end.
 */
#include "app/FRDateSelect.h"
#include "app/MDLGetLastDocIDs.h"
#include "app/MDLSetupMainJTL.h"
#include "base/AppEnv.h"
#include "base/ui/DateEdit.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "tests/support/FindChild.h"

#include <QApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// One arrow case: the mode passed to Init, the starting period, which button is clicked and the
// period expected after one click.
struct TArrowCase {
    const char* Name;
    int Mode;
    QDate From, To;
    bool Up;
    QDate ExpFrom, ExpTo;
};
}

TEST(PeriodFrame, ArrowsMoveWholeMonthsOrYears)
{
    // With the clock pinned to 18 March 2024, the mode 0 case, whose to date is today, gives the
    // same result on every run.
    TAppEnv::SetNow(QDateTime(QDate(2024, 3, 18), QTime(10, 0)));
    const TArrowCase cases[] = {
        {"back into a leap February", 1, {2024, 3, 15}, {2024, 3, 20}, false, {2024, 2, 1}, {2024, 2, 29}},
        {"back into a common February", 1, {2023, 3, 15}, {2023, 3, 20}, false, {2023, 2, 1}, {2023, 2, 28}},
        {"back from January", 1, {2024, 1, 10}, {2024, 1, 31}, false, {2023, 12, 1}, {2023, 12, 31}},
        {"forward from December", 1, {2023, 12, 5}, {2023, 12, 31}, true, {2024, 1, 1}, {2024, 1, 31}},
        {"mode 0 first click gives a whole month", 0, {2024, 3, 1}, {2024, 3, 18}, true, {2024, 4, 1}, {2024, 4, 30}},
        {"year mode back", 2, {2024, 1, 1}, {2024, 12, 31}, false, {2023, 1, 1}, {2023, 12, 31}},
        {"year mode forward", 2, {2024, 6, 1}, {2024, 12, 31}, true, {2025, 1, 1}, {2025, 12, 31}},
    };
    for (const TArrowCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a fresh frame, so nothing from an earlier click carries over.
        TFRDateSelect frame;
        frame.Init(QString(), c.From.year(), c.From.month(), c.Mode);
        // The to date goes in before the from date, so the from date never finds an earlier to
        // date to push to its month's end.
        frame.SetToDate(c.To);
        frame.SetFromDate(c.From);
        // Both modes use the same two buttons, and the mode sets the step. For example, mode 0
        // with 1 to 18 March goes forward to the whole of April, 1 to 30, not to a shifted part of
        // a month.
        QTest::mouseClick(c.Up ? Child<QToolButton>(frame, "SBOneMonthUp") : Child<QToolButton>(frame, "SBOneMonthDown"), Qt::LeftButton);
        EXPECT_EQ(frame.FromDate(), c.ExpFrom);
        EXPECT_EQ(frame.ToDate(), c.ExpTo);
    }
    // Resetting the clock keeps the pinned date from reaching later tests.
    TAppEnv::Reset();
}

TEST(PeriodFrame, InitByModeAndCaption)
{
    TAppEnv::SetNow(QDateTime(QDate(2024, 3, 18), QTime(10, 0)));
    TFRDateSelect frame;
    // Before any Init, the frame shows its default caption.
    EXPECT_EQ(frame.Caption(), "VK-Beleg auslesen");
    // Mode 1 for February 2024 covers the whole month, which ends on the 29th because 2024 is a
    // leap year.
    frame.Init(QString(), 2024, 2, 1);
    EXPECT_EQ(frame.FromDate(), QDate(2024, 2, 1));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthDown")->toolTip(), "einen Monat zurück");

    // Mode 0 ends the period at today, which here is the pinned 18 March.
    frame.Init(QStringLiteral("OSS Quartal"), 2024, 3, 0);
    EXPECT_EQ(frame.Caption(), "OSS Quartal");
    EXPECT_EQ(frame.ToDate(), QDate(2024, 3, 18));

    // An empty caption keeps the previous caption instead of restoring the default. Mode 2 covers
    // the whole year and switches the arrow tooltips to year wording.
    frame.Init(QString(), 2022, 1, 2);
    EXPECT_EQ(frame.Caption(), "OSS Quartal");
    EXPECT_EQ(frame.FromDate(), QDate(2022, 1, 1));
    EXPECT_EQ(frame.ToDate(), QDate(2022, 12, 31));
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthUp")->toolTip(), "ein Jahr vor");
    EXPECT_EQ(Child<QToolButton>(frame, "SBOneMonthDown")->toolTip(), "ein Jahr zurück");
    TAppEnv::Reset();
}

TEST(PeriodFrame, FromDateChangeAndStrips)
{
    TFRDateSelect frame;
    frame.Init(QString(), 2024, 6, 1);
    frame.SetToDate(QDate(2024, 6, 5));
    // A from date of 10 June after a to date of 5 June moves the to date to 30 June, the end of
    // the from date's month.
    frame.SetFromDate(QDate(2024, 6, 10));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 30)) << "a to date before the new from date moves to the month's end";

    frame.SetToDate(QDate(2024, 7, 20));
    // A to date that already lies after the from date stays, even in a later month.
    frame.SetFromDate(QDate(2024, 6, 10));
    EXPECT_EQ(frame.ToDate(), QDate(2024, 7, 20)) << "a later to date stays";

    // PSameDay sets the to date equal to the from date. PSameMonth sets it to the end of the from
    // date's month (30 June), not the to date's month.
    QTest::mouseDClick(Child<TDoubleClickStrip>(frame, "PSameDay"), Qt::LeftButton);
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 10));
    QTest::mouseDClick(Child<TDoubleClickStrip>(frame, "PSameMonth"), Qt::LeftButton);
    EXPECT_EQ(frame.ToDate(), QDate(2024, 6, 30));
}

namespace {
// How the user gets into the field before typing.
enum class TEntry { SelectAll, ClickDay, ClickMonth, ClickYear };

// Clicks into the field's text at the n-th character, as a user does.
QLineEdit* TextOf(QDateEdit* edit)
{
    // The QLineEdit inside a QDateEdit holds the text, font and palette that the helpers and
    // checks below read.
    return edit->findChild<QLineEdit*>();
}

void ClickAt(QDateEdit* edit, int character)
{
    QLineEdit* line = TextOf(edit);
    const QFontMetrics metrics(line->font());
    const QString text = line->text();
    // Works out the x position as the contents' left edge, plus the text margin, plus 2 pixels,
    // plus the width of the text before the character, plus half the character's width, so the
    // click lands mid-glyph. For "30.11.2026", character 1 is the day's second digit, 4 the
    // month's second digit and 8 a year digit.
    const int x = line->contentsRect().left() + line->textMargins().left() + 2
                  + metrics.horizontalAdvance(text.left(character)) + metrics.horizontalAdvance(text.mid(character, 1)) / 2;
    QTest::mouseClick(line, Qt::LeftButton, Qt::NoModifier, QPoint(x, line->height() / 2));
}

void Enter(QDateEdit* edit, TEntry entry)
{
    // The field takes focus first so the key clicks and Ctrl+A reach it.
    edit->setFocus();
    switch (entry) {
    case TEntry::SelectAll:
        // Ctrl+A selects the whole text, so the keys typed next replace the date.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        break;
    case TEntry::ClickDay:
        ClickAt(edit, 1);
        break;
    case TEntry::ClickMonth:
        ClickAt(edit, 4);
        break;
    case TEntry::ClickYear:
        ClickAt(edit, 8);
        break;
    }
}

// One typing case: the start date, how the field is entered, the keys typed, whether Enter follows
// and the expected date.
struct TTypingCase {
    const char* Name;
    QDate Start;
    TEntry Entry;
    const char* Keys;
    bool PressEnter;
    QDate Expected; // invalid: refused, the start date stays
};
}

// A date typed into a period field is the date the period takes, from any
// starting value and month length; a date that does not exist is refused
// visibly and the field keeps its date.
TEST(PeriodFrame, TypedDatesAreTakenWholeOrRefused)
{
    const TTypingCase cases[] = {
        {"30.11. to 31.12.", {2026, 11, 30}, TEntry::SelectAll, "31.12.2026", false, {2026, 12, 31}},
        {"28.02. to 31.01.", {2025, 2, 28}, TEntry::SelectAll, "31.01.2025", false, {2025, 1, 31}},
        {"31.01. to 29.02. of a leap year", {2024, 1, 31}, TEntry::SelectAll, "29.02.2024", false, {2024, 2, 29}},
        {"29.02. typed in a common year, the leap year last", {2023, 1, 31}, TEntry::SelectAll, "29.02.2024", false,
         {2024, 2, 29}},
        {"31.12. to 01.02.", {2026, 12, 31}, TEntry::SelectAll, "01.02.2027", false, {2027, 2, 1}},
        {"digits only", {2026, 11, 30}, TEntry::SelectAll, "31122026", false, {2026, 12, 31}},
        {"short day and month", {2026, 11, 30}, TEntry::SelectAll, "5.3.2026", false, {2026, 3, 5}},
        {"comma as separator", {2026, 11, 30}, TEntry::SelectAll, "1,10,2026", false, {2026, 10, 1}},
        {"one click, the day", {2026, 11, 30}, TEntry::ClickDay, "15", true, {2026, 11, 15}},
        {"one click, the month", {2026, 11, 30}, TEntry::ClickMonth, "12", true, {2026, 12, 30}},
        {"one click, the year", {2026, 11, 30}, TEntry::ClickYear, "2027", false, {2027, 11, 30}},
        {"31.11. does not exist", {2026, 11, 30}, TEntry::SelectAll, "31.11.2026", false, {}},
        {"29.02. of a common year", {2025, 2, 28}, TEntry::SelectAll, "29.02.2025", false, {}},
        {"month 13", {2026, 11, 30}, TEntry::SelectAll, "01.13.2026", false, {}},
        {"day 0", {2026, 11, 30}, TEntry::SelectAll, "00.12.2026", false, {}},
        {"a year cut short", {2026, 11, 30}, TEntry::SelectAll, "31.12.20", true, {}},
        {"one click, day 31 in November", {2026, 11, 30}, TEntry::ClickDay, "31", true, {}},
    };
    for (const TTypingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFRDateSelect frame;
        // The frame is shown so its fields can take focus and mouse clicks.
        frame.show();
        // A from date of 2020-01-01 lies before every start and typed date, so the from date never
        // moves the to date.
        frame.SetFromDate(QDate(2020, 1, 1));
        frame.SetToDate(c.Start);
        auto* edit = Child<QDateEdit>(frame, "DEETo");
        Enter(edit, c.Entry);
        QTest::keyClicks(edit, QString::fromLatin1(c.Keys));
        // Enter is pressed only where the keys alone leave the entry open: a single part typed
        // after a click, or a year cut short, such as "31.12.20".
        if (c.PressEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        // An invalid Expected means the field must still hold Start.
        const QDate expected = c.Expected.isValid() ? c.Expected : c.Start;
        EXPECT_EQ(frame.ToDate(), expected);
        EXPECT_EQ(edit->text(), expected.toString("dd.MM.yyyy")) << "the field shows the date the period uses";
        auto* typed = qobject_cast<TDateEdit*>(edit);
        // The cast must succeed, since RefusedText exists only on TDateEdit. A failure ends the
        // whole test, not just this case.
        ASSERT_TRUE(typed);
        if (c.Expected.isValid()) {
            EXPECT_TRUE(typed->RefusedText().isEmpty());
            EXPECT_TRUE(edit->toolTip().isEmpty());
        } else {
            EXPECT_FALSE(typed->RefusedText().isEmpty());
            // The check uses startsWith, so the tooltip may add text after the message that names
            // the refused text and the kept start date.
            EXPECT_TRUE(edit->toolTip().startsWith(QStringLiteral("Das Datum \"%1\" gibt es nicht (TT.MM.JJJJ). Das Feld "
                                                                  "behält %2.")
                                                       .arg(typed->RefusedText(), c.Start.toString("dd.MM.yyyy"))))
                << edit->toolTip().toStdString();
            // The refused field is marked by a Base colour on its line edit that differs from the
            // frame's.
            EXPECT_NE(TextOf(edit)->palette().color(QPalette::Base), frame.palette().color(QPalette::Base))
                << "the field is marked";
            // The next date taken clears the mark.
            Enter(edit, TEntry::SelectAll);
            QTest::keyClicks(edit, "01.01.2026");
            EXPECT_EQ(frame.ToDate(), QDate(2026, 1, 1));
            EXPECT_TRUE(typed->RefusedText().isEmpty());
            EXPECT_TRUE(edit->toolTip().isEmpty());
        }
    }
}

// While the user types, the field shows and holds the date typed so far; the
// from date moves the to date as a set date does.
TEST(PeriodFrame, TypingShowsWhatThePeriodUses)
{
    TFRDateSelect frame;
    frame.show();
    // ModeMonth for November 2026 starts the period at 1 to 30 November.
    frame.Init(QString(), 2026, 11, TFRDateSelect::ModeMonth);
    auto* from = Child<QDateEdit>(frame, "DEEFrom");
    Enter(from, TEntry::SelectAll);
    // Typing "15" over the selection is taken at once, with the rest filled from the previous
    // date: 15.11.2026.
    QTest::keyClicks(from, "15");
    EXPECT_EQ(from->text(), "15.11.2026");
    EXPECT_EQ(frame.FromDate(), QDate(2026, 11, 15));
    // The from date moves to 15 December, so the to date of 30 November, now earlier, moves to 31
    // December.
    QTest::keyClicks(from, ".12.2026");
    EXPECT_EQ(frame.FromDate(), QDate(2026, 12, 15));
    EXPECT_EQ(frame.ToDate(), QDate(2026, 12, 31)) << "a to date before the from date moves to its month's end";
    // Escape drops the typing and gives back the date from before it.
    Enter(from, TEntry::SelectAll);
    QTest::keyClicks(from, "03.0");
    // Escape after the partial "03.0" brings back 15.12.2026, both in the period and in the text.
    QTest::keyClick(from, Qt::Key_Escape);
    EXPECT_EQ(frame.FromDate(), QDate(2026, 12, 15));
    EXPECT_EQ(from->text(), "15.12.2026");
    // Leaving the field takes what was typed.
    Enter(from, TEntry::ClickDay);
    // A click on the day followed by "2" gives day 2.
    QTest::keyClicks(from, "2");
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    // Sending FocusOut directly makes the field take its text without a second widget to receive
    // focus.
    QApplication::sendEvent(from, &leave);
    EXPECT_EQ(frame.FromDate(), QDate(2026, 12, 2));
    EXPECT_EQ(from->text(), "02.12.2026");
}

// Every date field of the windows types the same way, whatever its display.
TEST(DateFields, EveryDateFieldTakesATypedDate)
{
    // The three windows are built without being shown, and findChildren collects every QDateEdit
    // inside each one.
    TMDLGetLastDocIDs lastIDs;
    TMDLSetupMainJTL erp;
    TMDLFibuAskEUVat euVat;
    for (QWidget* window : std::initializer_list<QWidget*>{&lastIDs, &erp, &euVat}) {
        const QList<QDateEdit*> fields = window->findChildren<QDateEdit*>();
        // Each window must have at least one date field, so the inner loop always checks
        // something.
        ASSERT_FALSE(fields.isEmpty()) << window->objectName().toStdString();
        for (QDateEdit* field : fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_TRUE(qobject_cast<TDateEdit*>(field));
            // Starting at 30 November means the typed 31 December lands in a longer month than the
            // start date's.
            field->setDate(QDate(2026, 11, 30));
            Enter(field, TEntry::SelectAll);
            QTest::keyClicks(field, "31.12.2026");
            EXPECT_EQ(field->date(), QDate(2026, 12, 31));
        }
    }
    // A field with a month name shows it again once the date is typed.
    QDateEdit* picker = Child<QDateEdit>(lastIDs, "DateTimePicker");
    // The picker's text must match its own display format again once the typed date has been
    // taken.
    EXPECT_EQ(picker->text(), picker->locale().toString(QDate(2026, 12, 31), picker->displayFormat()));

    // A field that may stay empty (the minimum date shown blank) is typed into
    // from empty, and emptied by taking every digit away.
    TDateEdit blank;
    // The special value text " " shows the minimum date 1900-01-01 as an empty field.
    blank.setSpecialValueText(" ");
    blank.setMinimumDate(QDate(1900, 1, 1));
    blank.setDate(QDate(1900, 1, 1));
    blank.show();
    Enter(&blank, TEntry::SelectAll);
    QTest::keyClicks(&blank, "01.07.2021");
    EXPECT_EQ(blank.date(), QDate(2021, 7, 1));
    Enter(&blank, TEntry::SelectAll);
    // Twelve backspaces are more than the ten characters of a dd.MM.yyyy date, so they remove all
    // the text. Enter then returns the field to the minimum date, shown blank.
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(&blank, Qt::Key_Backspace);
    QTest::keyClick(&blank, Qt::Key_Return);
    EXPECT_EQ(blank.date(), QDate(1900, 1, 1));
    EXPECT_EQ(blank.text(), " ");
}
