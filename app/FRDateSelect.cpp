/*
 * A from/to date picker with two date edits, two coloured strips that snap the to date on a double
 * click, and arrows that move the whole range back or forward by a month or, in year mode, by a
 * year. Every range change goes through SetRange, and DEEFromChange keeps the to date from falling
 * before the from date. The constructor shows the current month; Init then sets the caption, start
 * month and mode.
 */
#include "app/FRDateSelect.h"

#include "base/ui/FormTranslator.h"

#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"

#include "base/ui/DateEdit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

namespace {
// The same year and month as the date passed in, with the day set to the month's length; the day
// passed in does not matter.
QDate LastDayOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), DaysInMonth(date.year(), date.month()));
}

QDateEdit* MakeDateEdit(const QString& name, QWidget* parent)
{
    // Calendar popup, day.month.year display, and no date before 1 January 1900.
    auto* edit = new TDateEdit(parent);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setMinimumDate(QDate(1900, 1, 1));
    return edit;
}
}

TDoubleClickStrip::TDoubleClickStrip(const QColor& colour, QWidget* parent)
    : QFrame(parent)
{
    // Without autofill the palette's window colour would not be painted, and the strip would not
    // show its colour.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour);
    setPalette(pal);
    setFixedWidth(10);
    setFrameShape(QFrame::NoFrame);
}

void TDoubleClickStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClicked();
    // Accepted, so the double click does not go on to the parent.
    event->accept();
}

TFRDateSelect::TFRDateSelect(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRDateSelect"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_divider = new QGroupBox(tr("VK-Beleg auslesen"), this);
    m_divider->setObjectName(QStringLiteral("DBDateselect"));
    outer->addWidget(m_divider);
    auto* panel = new QWidget(m_divider);
    panel->setObjectName(QStringLiteral("PDateSelect"));
    auto* box = new QVBoxLayout(m_divider);
    box->setContentsMargins(4, 4, 4, 4);
    box->addWidget(panel);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* lFrom = new QLabel(tr("von"), panel);
    auto* lTo = new QLabel(tr("bis"), panel);
    DEEFrom = MakeDateEdit(QStringLiteral("DEEFrom"), panel);
    DEETo = MakeDateEdit(QStringLiteral("DEETo"), panel);

    PSameDay = new TDoubleClickStrip(QColor(0x80, 0xC0, 0xFF), panel);
    PSameDay->setObjectName(QStringLiteral("PSameDay"));
    PSameDay->setToolTip(tr("Doppelklick: bis = von"));
    PSameMonth = new TDoubleClickStrip(QColor(0x80, 0xE0, 0x80), panel);
    PSameMonth->setObjectName(QStringLiteral("PSameMonth"));
    PSameMonth->setToolTip(tr("Doppelklick: bis = Monatsende"));

    SBOneMonthDown = new QToolButton(panel);
    SBOneMonthDown->setObjectName(QStringLiteral("SBOneMonthDown"));
    SBOneMonthDown->setArrowType(Qt::LeftArrow);
    SBOneMonthDown->setToolTip(tr("einen Monat zurück"));
    SBOneMonthUp = new QToolButton(panel);
    SBOneMonthUp->setObjectName(QStringLiteral("SBOneMonthUp"));
    SBOneMonthUp->setArrowType(Qt::RightArrow);
    SBOneMonthUp->setToolTip(tr("einen Monat vor"));

    // Two rows: the dates with their strips, the arrows beside them.
    grid->setVerticalSpacing(2);
    grid->addWidget(lFrom, 0, 0);
    grid->addWidget(DEEFrom, 0, 1);
    // The strips and arrows span both rows; the arrows expand vertically to the height of the two
    // date edits.
    grid->addWidget(PSameDay, 0, 2, 2, 1);
    grid->addWidget(PSameMonth, 0, 3, 2, 1);
    grid->addWidget(lTo, 1, 0);
    grid->addWidget(DEETo, 1, 1);
    grid->addWidget(SBOneMonthDown, 0, 4, 2, 1);
    grid->addWidget(SBOneMonthUp, 0, 5, 2, 1);
    SBOneMonthDown->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    SBOneMonthUp->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    connect(PSameDay, &TDoubleClickStrip::doubleClicked, this, &TFRDateSelect::PSameDayDblClick);
    connect(PSameMonth, &TDoubleClickStrip::doubleClicked, this, &TFRDateSelect::PSameMonthClick);
    connect(DEEFrom, &QDateEdit::dateChanged, this, &TFRDateSelect::DEEFromChange);
    connect(SBOneMonthDown, &QToolButton::clicked, this, &TFRDateSelect::SBOneMonthDownClick);
    connect(SBOneMonthUp, &QToolButton::clicked, this, &TFRDateSelect::SBOneMonthUpClick);

    const QDate today = TAppEnv::Today();
    // E.g. today 17.05.2024 gives 01.05.2024 to 31.05.2024.
    SetRange(QDate(today.year(), today.month(), 1), LastDayOfMonth(today));
}

// ModeToday ends the range today, ModeYear on 31 December of year, and any other mode at the end
// of the start month. The range always begins on the 1st of month, so ModeYear with month 4 covers
// April to December. An empty caption keeps the current title.
void TFRDateSelect::Init(const QString& caption, int year, int month, int mode)
{
    m_mode = mode;
    if (!caption.isEmpty())
        m_divider->setTitle(caption);
    const QDate from(year, month, 1);
    QDate to;
    switch (mode) {
    case ModeToday:
        to = TAppEnv::Today();
        break;
    case ModeYear:
        to = QDate(year, 12, 31);
        break;
    default:
        to = LastDayOfMonth(from);
        break;
    }
    SetRange(from, to);
    // Only year mode rewords the arrow hints, so a later Init with a month mode leaves the year
    // hints in place.
    if (mode == ModeYear) {
        SBOneMonthUp->setToolTip(TFormTranslator::Translate(this, QStringLiteral("ein Jahr vor")));
        SBOneMonthDown->setToolTip(TFormTranslator::Translate(this, QStringLiteral("ein Jahr zurück")));
    }
}

QDate TFRDateSelect::FromDate() const
{
    return DEEFrom->date();
}

QDate TFRDateSelect::ToDate() const
{
    return DEETo->date();
}

void TFRDateSelect::SetFromDate(const QDate& date)
{
    DEEFrom->setDate(date);
}

void TFRDateSelect::SetToDate(const QDate& date)
{
    DEETo->setDate(date);
}

QString TFRDateSelect::Caption() const
{
    return m_divider->title();
}

void TFRDateSelect::SetRange(const QDate& from, const QDate& to)
{
    // The to date first, so that the from date's change rule sees the new range.
    DEETo->setDate(to);
    DEEFrom->setDate(from);
    // Set once more after the from date: if the requested to date lies before the from date,
    // DEEFromChange has moved it to the month end. E.g. SetRange(10.05., 03.05.) leaves 31.05.
    // until this line restores 03.05.
    DEETo->setDate(to);
}

void TFRDateSelect::PSameDayDblClick()
{
    DEETo->setDate(DEEFrom->date());
}

void TFRDateSelect::PSameMonthClick()
{
    DEETo->setDate(LastDayOfMonth(DEEFrom->date()));
}

void TFRDateSelect::DEEFromChange()
{
    const QDate from = DEEFrom->date();
    // Only a to date before the from date is moved, and then to the end of the from date's month,
    // e.g. from 15.06. with to 10.06. gives to 30.06.; a later to date is kept.
    if (DEETo->date() < from)
        DEETo->setDate(LastDayOfMonth(from));
}

void TFRDateSelect::SBOneMonthDownClick()
{
    const QDate from = DEEFrom->date();
    // Year mode steps to the whole previous calendar year, whatever the from date's month. Every
    // other mode, ModeToday too, steps to the whole previous month, e.g. from 10.01.2024 gives
    // 01.12.2023 to 31.12.2023.
    if (m_mode == ModeYear) {
        SetRange(QDate(from.year() - 1, 1, 1), QDate(from.year() - 1, 12, 31));
        return;
    }
    const QDate first = QDate(from.year(), from.month(), 1).addMonths(-1);
    SetRange(first, LastDayOfMonth(first));
}

void TFRDateSelect::SBOneMonthUpClick()
{
    const QDate from = DEEFrom->date();
    if (m_mode == ModeYear) {
        SetRange(QDate(from.year() + 1, 1, 1), QDate(from.year() + 1, 12, 31));
        return;
    }
    // addMonths carries into the next year, e.g. from 20.12.2023 gives 01.01.2024 to 31.01.2024.
    const QDate first = QDate(from.year(), from.month(), 1).addMonths(1);
    SetRange(first, LastDayOfMonth(first));
}

void TFRDateSelect::ClearStepHints()
{
    // Empties the hints of both arrows, the year-mode wording included.
    SBOneMonthDown->setToolTip(QString());
    SBOneMonthUp->setToolTip(QString());
}
