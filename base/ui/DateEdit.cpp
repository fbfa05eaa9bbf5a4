#include "base/ui/DateEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolTip>

namespace {
// Day, month, year: the digits each section takes.
constexpr int kLength[3] = {2, 2, 4};

bool IsPlainKey(const QKeyEvent* event)
{
    return !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}
}

TDateEdit::TDateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    lineEdit()->installEventFilter(this);
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (m_ownChange)
            return;
        // A date set from outside (the calendar, a button, the program) ends any typing.
        m_section = -1;
        ClearMark();
    });
}

QValidator::State TDateEdit::validate(QString& input, int& pos) const
{
    // While the user types, the text is the user's: Qt's own check would move
    // a day past the month's end back into the month ("31.11." becomes "30.11.").
    if (m_section >= 0)
        return QValidator::Intermediate;
    return QDateEdit::validate(input, pos);
}

void TDateEdit::fixup(QString& input) const
{
    if (m_section < 0)
        QDateEdit::fixup(input);
}

bool TDateEdit::Typing() const
{
    return m_section >= 0 && lineEdit()->text() == m_shown;
}

bool TDateEdit::WideSelection() const
{
    for (const QChar c : lineEdit()->selectedText())
        if (!c.isLetterOrNumber())
            return true;
    return false;
}

int TDateEdit::SectionAtCursor() const
{
    // The section is counted by the separators before the cursor (or the start
    // of the selection), so that any display format in the order day, month,
    // year works ("30.11.2026", "30. November 2026").
    const QLineEdit* edit = lineEdit();
    const QString text = edit->text();
    const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    int section = 0;
    bool inSeparator = false;
    for (int i = 0; i < pos && i < text.size(); ++i) {
        const bool separator = !text.at(i).isLetterOrNumber();
        if (separator && !inSeparator && i > 0)
            ++section;
        inSeparator = separator;
    }
    return qMin(section, 2);
}

void TDateEdit::Begin(int section, bool clearSection)
{
    m_before = date();
    const bool special = !specialValueText().isEmpty() && m_before == minimumDate();
    m_parts[0] = special ? QString() : QStringLiteral("%1").arg(m_before.day(), 2, 10, QLatin1Char('0'));
    m_parts[1] = special ? QString() : QStringLiteral("%1").arg(m_before.month(), 2, 10, QLatin1Char('0'));
    m_parts[2] = special ? QString() : QStringLiteral("%1").arg(m_before.year(), 4, 10, QLatin1Char('0'));
    for (bool& fresh : m_fresh)
        fresh = true;
    m_section = section;
    if (clearSection) {
        m_parts[section].clear();
        m_fresh[section] = false;
    }
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool plain = IsPlainKey(event);
    const bool digit = plain && text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
    const bool separator = plain && (text == QLatin1String(".") || text == QLatin1String(","));
    if (digit || separator) {
        // A selection over more than one section (or all) is typed over from the day on.
        if (!Typing())
            Begin(WideSelection() ? 0 : SectionAtCursor(), false);
        if (digit)
            TypeDigit(text.at(0));
        else
            Separator();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) && plain) {
        if (Typing()) {
            Backspace();
        } else if (WideSelection()) {
            // The selected text goes: every section starts empty.
            Begin(0, true);
            for (int i = 0; i < 3; ++i) {
                m_parts[i].clear();
                m_fresh[i] = false;
            }
        } else {
            Begin(SectionAtCursor(), true);
        }
        Update();
        event->accept();
        return;
    }
    if (!Typing()) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Starting over: the typing so far is dropped.
        Cancel();
        QDateEdit::keyPressEvent(event);
        return;
    }
    // Enter, Tab, arrows and every other key take (or refuse) what was typed first.
    Finish();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter reports the date again; that is no new date and keeps a refusal's mark.
        m_ownChange = true;
        QDateEdit::keyPressEvent(event);
        m_ownChange = false;
        return;
    }
    QDateEdit::keyPressEvent(event);
}

void TDateEdit::focusOutEvent(QFocusEvent* event)
{
    if (Typing())
        Finish();
    QDateEdit::focusOutEvent(event);
}

bool TDateEdit::eventFilter(QObject* watched, QEvent* event)
{
    // A click into the field ends the typing before the cursor moves.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && Typing())
        Finish();
    return QDateEdit::eventFilter(watched, event);
}

void TDateEdit::TypeDigit(QChar digit)
{
    const int s = m_section;
    if (m_fresh[s]) {
        m_parts[s] = digit;
        m_fresh[s] = false;
    } else if (m_parts[s].size() < kLength[s]) {
        m_parts[s] += digit;
    }
    if (m_parts[s].size() >= kLength[s]) {
        if (s < 2) {
            m_section = s + 1;
        } else {
            // The year is complete: the typed date is taken or refused.
            Update();
            Finish();
            return;
        }
    }
    Update();
}

void TDateEdit::Separator()
{
    const int s = m_section;
    if (s < 2 && !m_fresh[s] && !m_parts[s].isEmpty())
        m_section = s + 1;
    Update();
}

void TDateEdit::Backspace()
{
    int s = m_section;
    if (m_fresh[s] && s > 0 && !m_fresh[s - 1]) {
        // Right after a section filled up: its last digit goes.
        m_section = --s;
    } else if (m_fresh[s]) {
        m_parts[s].clear();
        m_fresh[s] = false;
        return;
    }
    m_parts[s].chop(1);
}

bool TDateEdit::TypedDate(QDate& date) const
{
    if (m_parts[0].isEmpty() && m_parts[1].isEmpty() && m_parts[2].isEmpty() && !specialValueText().isEmpty()) {
        date = minimumDate();
        return true;
    }
    if (m_parts[0].isEmpty() || m_parts[1].isEmpty() || m_parts[2].size() != 4)
        return false;
    date = QDate(m_parts[2].toInt(), m_parts[1].toInt(), m_parts[0].toInt());
    return date.isValid() && date >= minimumDate() && date <= maximumDate();
}

bool TDateEdit::InProgress() const
{
    // The section being typed is not full yet: its next digit may still make a date.
    const int s = m_section;
    return !m_fresh[s] && m_parts[s].size() < kLength[s];
}

void TDateEdit::Show()
{
    m_shown = m_parts[0] + QLatin1Char('.') + m_parts[1] + QLatin1Char('.') + m_parts[2];
    int start = 0;
    for (int i = 0; i < m_section; ++i)
        start += m_parts[i].size() + 1;
    const QSignalBlocker block(lineEdit());
    lineEdit()->setText(m_shown);
    // A section the next digit replaces is shown selected.
    if (m_fresh[m_section] && !m_parts[m_section].isEmpty())
        lineEdit()->setSelection(start, m_parts[m_section].size());
    else
        lineEdit()->setCursorPosition(start + m_parts[m_section].size());
}

void TDateEdit::Update()
{
    QDate typed;
    if (TypedDate(typed)) {
        if (typed != date())
            SetOwnDate(typed);
        ClearMark();
    } else {
        // No date: until one is typed, the field holds its date from before.
        if (date() != m_before)
            SetOwnDate(m_before);
        if (!InProgress() && !m_parts[0].isEmpty() && !m_parts[1].isEmpty() && m_parts[2].size() == 4)
            MarkRefused(m_parts[0] + QLatin1Char('.') + m_parts[1] + QLatin1Char('.') + m_parts[2]);
    }
    Show();
}

void TDateEdit::Finish()
{
    if (m_section < 0)
        return;
    QDate typed;
    const bool taken = TypedDate(typed);
    const QString text = m_shown;
    m_section = -1;
    if (taken) {
        if (typed != date())
            SetOwnDate(typed);
        ClearMark();
    } else {
        SetOwnDate(m_before);
        MarkRefused(text);
        emit Refused(text);
    }
    Redisplay();
}

void TDateEdit::Cancel()
{
    m_section = -1;
    if (date() != m_before)
        SetOwnDate(m_before);
    ClearMark();
    Redisplay();
}

void TDateEdit::SetOwnDate(const QDate& value)
{
    m_ownChange = true;
    setDate(value);
    m_ownChange = false;
}

void TDateEdit::Redisplay()
{
    const bool special = !specialValueText().isEmpty() && date() == minimumDate();
    const QSignalBlocker block(lineEdit());
    lineEdit()->setText(special ? specialValueText() : textFromDateTime(dateTime()));
    m_shown.clear();
}

void TDateEdit::MarkRefused(const QString& text)
{
    m_refused = text;
    if (!m_marked) {
        m_palette = lineEdit()->palette();
        m_toolTip = toolTip();
        m_marked = true;
    }
    QPalette red = m_palette;
    red.setColor(QPalette::Base, QColor(0xFF, 0xC8, 0xC8));
    lineEdit()->setPalette(red);
    const QString before = (!specialValueText().isEmpty() && m_before == minimumDate())
                               ? QStringLiteral("leer")
                               : m_before.toString(QStringLiteral("dd.MM.yyyy"));
    const QString hint = QStringLiteral("Das Datum \"%1\" gibt es nicht (TT.MM.JJJJ). Das Feld behält %2.").arg(text, before);
    setToolTip(hint);
    if (isVisible())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), hint, this);
}

void TDateEdit::ClearMark()
{
    if (!m_marked)
        return;
    m_marked = false;
    m_refused.clear();
    lineEdit()->setPalette(m_palette);
    setToolTip(m_toolTip);
    QToolTip::hideText();
}
