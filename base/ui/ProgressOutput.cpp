/*
 * Throttles progress display. Step, StepIt, SetTitle and SetInfo only store a pending bar value
 * and texts. LetEventsRun shows them and runs queued events once the TEventPacer interval has
 * passed; Flush and SetMax do so at once.
 */
#include "base/ui/ProgressOutput.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

TProgressOutput::TProgressOutput(QLabel* title, QLabel* info, QProgressBar* bar, QWidget* owner)
    : m_title(title)
    , m_info(info)
    , m_bar(bar)
    , m_owner(owner)
{
    // Maximum() reflects the bar's range even before SetMax is called.
    if (m_bar)
        m_maximum = m_bar->maximum();
}

bool TEventPacer::Due()
{
    // A timer never started is due at once. Example with 100 ms: calls at 0, 40 and 120 ms give
    // true, false, true, since each true restarts the timer.
    if (m_since.isValid() && m_since.elapsed() < m_intervalMs)
        return false;
    m_since.start();
    return true;
}

bool TEventPacer::LetEventsRun()
{
    if (!Due())
        return false;
    QCoreApplication::processEvents();
    return true;
}

void TEventPacer::LetEventsRunNow()
{
    // Restarting the timer makes the next paced call wait a full interval.
    m_since.start();
    QCoreApplication::processEvents();
}

int TProgressOutput::BarValue() const
{
    // A waiting value is newer than the bar's, so StepIt counts from it and not from the stale
    // bar.
    if (m_pendingValue >= 0)
        return m_pendingValue;
    return m_bar ? m_bar->value() : 0;
}

void TProgressOutput::ShowPending()
{
    if (m_bar && m_pendingValue >= 0)
        m_bar->setValue(m_pendingValue);
    // Pending state is cleared after it is applied. A text is set only when it differs, to avoid
    // repaints.
    m_pendingValue = -1;
    if (m_title && !m_pendingTitle.isEmpty()) {
        const QString title = Shown(m_pendingTitle);
        if (m_title->text() != title)
            m_title->setText(title);
    }
    if (m_info && !m_pendingInfo.isEmpty()) {
        const QString info = Shown(m_pendingInfo);
        if (m_info->text() != info)
            m_info->setText(info);
    }
    m_pendingTitle.clear();
    m_pendingInfo.clear();
}

void TProgressOutput::LetEventsRun()
{
    if (!m_pacer.Due())
        return;
    ShowPending();
    if (m_beforeEvents)
        m_beforeEvents();
    // Calls processEvents directly, because Due above has already restarted the interval.
    QCoreApplication::processEvents();
}

void TProgressOutput::Flush()
{
    ShowPending();
    if (m_beforeEvents)
        m_beforeEvents();
    m_pacer.LetEventsRunNow();
}

void TProgressOutput::SetMax(int maximum, int barStyle)
{
    m_maximum = maximum;
    if (m_bar) {
        if (barStyle != m_style)
            m_style = barStyle;
        if (m_style == StyleMarquee)
            m_bar->setRange(0, 0); // a running bar
        else
            m_bar->setRange(0, maximum);
        // Drops any waiting position so that it cannot overwrite the new stage's 0. repaint paints
        // the bar at once.
        m_pendingValue = -1;
        m_bar->setValue(0);
        m_bar->repaint();
    }
    // A new stage is shown at once.
    Flush();
}

void TProgressOutput::Step(int position, const QString& title, const QString& info, bool increment)
{
    if (increment) {
        ++m_counter;
        if (m_bar)
            m_pendingValue = m_counter;
    } else {
        // A position of 0 or below never moves the bar here, but it still becomes the counter.
        if (m_bar && position > 0 && position != BarValue())
            m_pendingValue = position;
        m_counter = position;
    }
    SetTitle(title);
    SetInfo(info);
    LetEventsRun();
}

void TProgressOutput::StepIt()
{
    if (m_bar)
        m_pendingValue = BarValue() + 1;
    LetEventsRun();
}

void TProgressOutput::SetTitle(const QString& title)
{
    if (!title.isEmpty())
        m_pendingTitle = title;
}

void TProgressOutput::SetInfo(const QString& info)
{
    if (!info.isEmpty())
        m_pendingInfo = info;
}
