#pragma once
#include <QDate>
#include <QDateEdit>
#include <QPalette>
#include <QString>

// The date field of every window. A date is typed as the user reads it, day,
// month and year: digits fill the day, then the month, then the year (two, two
// and four digits; a point or a comma moves on early), and a section the user
// types into starts empty. So "31.12.2026" typed over 30.11.2026 is 31.12.2026,
// whatever the lengths of the months on the way; one click into the day and
// "15" is the 15th. Each date the typed text forms is taken at once, so what the
// field shows is what the next action uses. A text that forms no date (31.11., a
// month 13, a year cut short) is refused: the field turns red and says so, and
// when the user leaves the field or presses Enter, it goes back to its date
// before the typing and stays marked until a date is taken again.
class TDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit TDateEdit(QWidget* parent = nullptr);

    // The text of the last refused input; empty once a date is taken again.
    QString RefusedText() const { return m_refused; }

signals:
    // A typed text that is no date was refused (the text as it was shown).
    void Refused(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Typing() const;
    void Begin(int section, bool clearSection);
    int SectionAtCursor() const;
    // The selection reaches over more than one section.
    bool WideSelection() const;
    void TypeDigit(QChar digit);
    void Separator();
    void Backspace();
    // Shows the typed text and takes the date it forms.
    void Update();
    void Show();
    bool TypedDate(QDate& date) const;
    bool InProgress() const;
    // Ends the typing: takes the typed date, or refuses the text and goes back
    // to the date before the typing.
    void Finish();
    // Ends the typing without a word and goes back to the date before it.
    void Cancel();
    void SetOwnDate(const QDate& date);
    void Redisplay();
    void MarkRefused(const QString& text);
    void ClearMark();

    QString m_parts[3];
    bool m_fresh[3] = {true, true, true};
    int m_section = -1;
    QString m_shown;
    QDate m_before;
    bool m_ownChange = false;

    QString m_refused;
    bool m_marked = false;
    QPalette m_palette;
    QString m_toolTip;
};
