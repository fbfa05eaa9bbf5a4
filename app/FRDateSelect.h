#pragma once
#include <QDate>
#include <QFrame>
#include <QWidget>

class QDateEdit;
class QLabel;
class QToolButton;
class QGroupBox;

// A coloured strip that reports double clicks.
class TDoubleClickStrip : public QFrame
{
    Q_OBJECT
public:
    explicit TDoubleClickStrip(const QColor& colour, QWidget* parent = nullptr);
signals:
    void doubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The period selector: a from date and a to date, two strips that copy or widen
// the from date and two arrow buttons that move the range by whole months (or years).
class TFRDateSelect : public QWidget
{
    Q_OBJECT
public:
    // Mode 0: to date = today; 1: whole month; 2: whole year.
    enum { ModeToday = 0, ModeMonth = 1, ModeYear = 2 };

    explicit TFRDateSelect(QWidget* parent = nullptr);

    // Stores the mode; a non-empty caption replaces the divider's caption; sets the
    // range to the given month (or year) by the mode.
    void Init(const QString& caption, int year, int month, int mode);

    QDate FromDate() const;
    QDate ToDate() const;
    void SetFromDate(const QDate& date);
    void SetToDate(const QDate& date);
    int Mode() const { return m_mode; }
    QString Caption() const;
    // The arrow buttons without their hints.
    void ClearStepHints();

public slots:
    void PSameDayDblClick();
    void PSameMonthClick();
    void DEEFromChange();
    void SBOneMonthDownClick();
    void SBOneMonthUpClick();

private:
    void SetRange(const QDate& from, const QDate& to);
    QGroupBox* m_divider = nullptr;
    int m_mode = ModeMonth;

    QDateEdit* DEEFrom = nullptr;
    QDateEdit* DEETo = nullptr;
    QToolButton* SBOneMonthDown = nullptr;
    QToolButton* SBOneMonthUp = nullptr;
    TDoubleClickStrip* PSameDay = nullptr;
    TDoubleClickStrip* PSameMonth = nullptr;
};
