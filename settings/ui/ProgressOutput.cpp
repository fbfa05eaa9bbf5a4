/*
 * Updates a progress window's labels and bar, and lets queued events run after SetMax, Step and
 * StepIt, so the window repaints inside long loops on the GUI thread.
 */
#include "settings/ui/ProgressOutput.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

TProgressOutput::TProgressOutput(QLabel* title, QLabel* info, QProgressBar* bar, QWidget* owner)
    : m_title(title)
    , m_info(info)
    , m_bar(bar)
    , m_owner(owner)
{
    // Until SetMax is called, Maximum reports the bar's own maximum.
    if (m_bar)
        m_maximum = m_bar->maximum();
}

void TProgressOutput::LetEventsRun()
{
    QCoreApplication::processEvents();
}

void TProgressOutput::SetMax(int maximum, int barStyle)
{
    m_maximum = maximum;
    if (m_bar) {
        if (barStyle != m_style)
            m_style = barStyle;
        // A range of 0..0 makes the bar show busy motion instead of a fraction.
        if (m_style == StyleMarquee)
            m_bar->setRange(0, 0); // a running bar
        else
            m_bar->setRange(0, maximum);
        m_bar->setValue(0);
        m_bar->repaint();
    }
    LetEventsRun();
}

void TProgressOutput::Step(int position, const QString& title, const QString& info, bool increment)
{
    if (increment) {
        ++m_counter;
        if (m_bar)
            m_bar->setValue(m_counter);
    } else {
        // A position of 0 or less never moves the bar but still resets the counter: with counter
        // 5, Step(0, …, false) and then an increment set the bar to 1.
        if (m_bar && position > 0 && position != m_bar->value())
            m_bar->setValue(position);
        m_counter = position;
    }
    SetTitle(title);
    SetInfo(info);
    LetEventsRun();
}

void TProgressOutput::StepIt()
{
    // Counts from the bar's value, not the counter, so the two can drift apart.
    if (m_bar)
        m_bar->setValue(m_bar->value() + 1);
    LetEventsRun();
}

void TProgressOutput::SetTitle(const QString& title)
{
    // An empty text keeps the old label.
    if (m_title && !title.isEmpty() && m_title->text() != title)
        m_title->setText(title);
}

void TProgressOutput::SetInfo(const QString& info)
{
    if (m_info && !info.isEmpty() && m_info->text() != info)
        m_info->setText(info);
}
