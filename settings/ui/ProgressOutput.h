#pragma once
#include <QString>

class QLabel;
class QProgressBar;
class QWidget;

// Drives a title label, an info label and a progress bar of a progress window and
// lets pending events run after every change, so the window repaints during long
// loops on the GUI thread.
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
    // when it differs from the current text.
    void Step(int position, const QString& title, const QString& info, bool increment);
    // The bar one further.
    void StepIt();

    void SetTitle(const QString& title);
    void SetInfo(const QString& info);

    int Counter() const { return m_counter; }
    int Maximum() const { return m_maximum; }
    int BarStyle() const { return m_style; }
    QWidget* Owner() const { return m_owner; }

private:
    static void LetEventsRun();

    QLabel* m_title;
    QLabel* m_info;
    QProgressBar* m_bar;
    QWidget* m_owner;
    int m_counter = 0;
    int m_maximum = 0;
    int m_style = StyleNormal;
};
