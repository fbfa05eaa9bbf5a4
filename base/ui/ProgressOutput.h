#pragma once
#include <QElapsedTimer>
#include <QString>
#include <functional>

class QLabel;
class QProgressBar;
class QWidget;

// Lets pending events run during a long loop on the GUI thread, at most once per
// interval: often enough that a window repaints and "Abbrechen" answers, rarely
// enough that painting does not slow the work down.
class TEventPacer
{
public:
    static constexpr int DefaultIntervalMs = 100;
    explicit TEventPacer(int intervalMs = DefaultIntervalMs) : m_intervalMs(intervalMs) {}

    // True on the first call and then once the interval has passed since the last time it said so.
    bool Due();
    // Runs pending events when due; returns whether it did.
    bool LetEventsRun();
    // Runs pending events now and starts a new interval.
    void LetEventsRunNow();

private:
    QElapsedTimer m_since;
    int m_intervalMs;
};

// Drives a title label, an info label and a progress bar of a progress window. The
// bar, the texts and the window's events are brought up to date at most every
// TEventPacer interval (a bar moved paints itself at once), so a read that steps
// for every document spends its time reading, not painting.
class TProgressOutput
{
public:
    TProgressOutput(QLabel* title, QLabel* info, QProgressBar* bar, QWidget* owner);

    // Bar styles.
    static constexpr int StyleNormal = 0;
    static constexpr int StyleMarquee = 1;

    // Stores the maximum, sets the bar to 0..maximum at position 0 and switches the
    // style only when it differs.
    void SetMax(int maximum, int barStyle = StyleNormal);
    // With increment the counter goes up by one and becomes the bar's position;
    // otherwise a position above 0 that differs from the bar's moves the bar, and
    // the counter becomes position in any case. A non-empty title or info is shown
    // when it differs from the current text. What moved is shown at the pace.
    void Step(int position, const QString& title, const QString& info, bool increment);
    // The bar one further.
    void StepIt();

    void SetTitle(const QString& title);
    void SetInfo(const QString& info);
    // Shows the position and texts still waiting and lets events run now.
    void Flush();
    // Shows the position and texts still waiting and lets events run when the interval has passed.
    void LetEventsRun();
    // Applied to a text when it is shown (the window's translation), not for every text set.
    void SetTextFilter(std::function<QString(const QString&)> filter) { m_filter = std::move(filter); }
    // Called before pending events run (see IProgress::SetBeforeEvents).
    void SetBeforeEvents(std::function<void()> hook) { m_beforeEvents = std::move(hook); }

    int Counter() const { return m_counter; }
    int Maximum() const { return m_maximum; }
    int BarStyle() const { return m_style; }
    QWidget* Owner() const { return m_owner; }

private:
    void ShowPending();
    int BarValue() const;
    QString Shown(const QString& text) const { return m_filter ? m_filter(text) : text; }

    QLabel* m_title;
    QLabel* m_info;
    QProgressBar* m_bar;
    QWidget* m_owner;
    int m_counter = 0;
    int m_pendingValue = -1; // the bar's next position; -1: none waiting
    int m_maximum = 0;
    int m_style = StyleNormal;
    QString m_pendingTitle;
    QString m_pendingInfo;
    TEventPacer m_pacer;
    std::function<QString(const QString&)> m_filter;
    std::function<void()> m_beforeEvents;
};
