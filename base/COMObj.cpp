/*
 * Supplies ASCII-only text filters and the SQL date format. Each filter first trims characters of
 * code 32 and below from both ends, then tests or keeps the characters one by one.
 */
#include "base/COMObj.h"

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// Shared loop of KeepDigits and KeepAlphanumerics. With stop set, the first rejected character
// ends the result, so " 12a34" gives "12"; without it, the result is "1234".
template <typename Pred>
QString KeepChars(const QString& text, bool stop, Pred keep)
{
    QString result;
    for (const QChar c : TrimBlanksAndControls(text)) {
        if (keep(c))
            result += c;
        else if (stop)
            break;
    }
    return result;
}

} // namespace

QString TrimBlanksAndControls(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Comparing the code unit with 32 treats tab, CR, LF and blank alike, while a non-breaking
    // space (U+00A0) is kept.
    while (begin < end && text.at(begin).unicode() <= 32)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

QString TCOMObj::DateToSQL(const QDate& date)
{
    return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
}

bool IsDigitsOnly(const QString& text)
{
    const QString trimmed = TrimBlanksAndControls(text);
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

QString KeepDigits(const QString& text, bool stopAtNonDigit)
{
    return KeepChars(text, stopAtNonDigit, IsAsciiDigit);
}

QString KeepAlphanumerics(const QString& text, bool stopAtOther)
{
    return KeepChars(text, stopAtOther, [](QChar c) { return IsAsciiDigit(c) || IsAsciiLetter(c); });
}
