/*
 * Formats numbers, dates and times as German text and reads them back, and rounds doubles and
 * fixed-point integers. A double is first turned into decimal digit text with 15 significant
 * digits (DecimalOf). RoundDecimal then rounds that text half away from zero or half to even, and
 * BuildText writes it with a chosen decimal point and optional thousands separator. Fixed-point
 * amounts are 64-bit integers counting units of 10^-precision; Rescale moves them between
 * precisions by integer arithmetic. Both readers of German text go through ParseGermanNumber into
 * the same decimal text, so they accept the same syntax.
 */
#include "base/Formats.h"

#include "base/AppEnv.h"

#include <QRegularExpression>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// A decimal number as text: value = (-1 if Negative) * Digits * 10^-Scale.
struct TDecimalText
{
    bool Negative = false;
    // ASCII digits without a point, possibly with leading zeros; e.g. 2.675 from DecimalOf is
    // "267500000000000" with Scale 14.
    QByteArray Digits;
    int Scale = 0;
};

// Bounds the decimals asked for, which keeps the zero padding in RoundDecimal small.
constexpr int MaxDecimals = 40;

int ClampDecimals(int decimals)
{
    return qBound(0, decimals, MaxDecimals);
}

// Why the roundings of doubles work on decimal text: a double cannot hold most
// decimal fractions, 2.675 is really 2.674999999999999822..., and the amounts
// handed to us were computed from decimal input. Taking the value's text with 15
// significant digits (the precision a double guarantees for decimal text) gives
// back the decimal number the value stands for, including results of a few
// multiplications such as 28.499999999999996 for 0.285 * 100. The rounding rule is then applied to that
// text exactly. An epsilon would need a size that suits both 0.005 and 1e9; the
// text needs none.
bool DecimalOf(double value, TDecimalText& out)
{
    if (!std::isfinite(value))
        return false;
    char buffer[64];
    // Precision 14 in scientific form means 14 digits after the point, so 15 significant digits in
    // all.
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14);
    if (res.ec != std::errc())
        return false;
    const QByteArray text(buffer, int(res.ptr - buffer));  // e.g. "-2.67500000000000e+00"
    int pos = 0;
    out.Negative = text.startsWith('-');
    if (out.Negative)
        ++pos;
    const int e = text.indexOf('e');
    if (e < 0)
        return false;
    out.Digits.clear();
    for (int i = pos; i < e; ++i)
        if (text[i] != '.')
            out.Digits.append(text[i]);
    const int exponent = text.mid(e + 1).toInt();
    // Scale is the count of digits after the decimal point: 0.005 gives "5.00000000000000e-03", so
    // Scale = 15 - 1 + 3 = 17.
    out.Scale = int(out.Digits.size()) - 1 - exponent;
    // A large value has fewer digits than places before the point: 1.5e20 gives Scale 15 - 1 - 20
    // = -6, so six zeros are appended and Scale becomes 0.
    if (out.Scale < 0) {
        out.Digits.append(QByteArray(-out.Scale, '0'));
        out.Scale = 0;
    }
    return true;
}

bool IsZero(const QByteArray& digits)
{
    for (char c : digits)
        if (c != '0')
            return false;
    return true;
}

// Rounds the text to `decimals` decimals by the chosen rule.
TDecimalText RoundDecimal(TDecimalText d, int decimals, bool halfToEven)
{
    // Already at or below the wanted decimals: only zeros are added, no rounding happens.
    if (d.Scale <= decimals) {
        d.Digits.append(QByteArray(decimals - d.Scale, '0'));
        d.Scale = decimals;
        return d;
    }
    const int dropCount = d.Scale - decimals;
    QByteArray kept;
    QByteArray dropped;
    if (d.Digits.size() > dropCount) {
        kept = d.Digits.left(d.Digits.size() - dropCount);
        dropped = d.Digits.right(dropCount);
    } else {
        kept = "0";
        dropped = QByteArray(dropCount - d.Digits.size(), '0') + d.Digits;
    }
    bool up;
    // Only the first dropped digit decides, except at exactly 5. Half-to-even rounds up then when
    // any later dropped digit is nonzero or the last kept digit is odd. E.g. 2.675 to 2 decimals
    // keeps "267" with "500000000000" dropped; 7 is odd, so it becomes 268.
    if (dropped[0] > '5')
        up = true;
    else if (dropped[0] < '5')
        up = false;
    else if (!halfToEven)
        up = true;
    else
        up = !IsZero(dropped.mid(1)) || ((kept.back() - '0') % 2 == 1);
    if (up) {
        // Carries through trailing nines; "999" becomes "1000" by prepending 1 once every digit
        // turned to 0.
        int i = int(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i < 0)
            kept.prepend('1');
        else
            kept[i] = char(kept[i] + 1);
    }
    d.Digits = kept;
    d.Scale = decimals;
    return d;
}

// Integer part (without leading zeros, at least "0") and fraction of a decimal text.
void SplitDecimal(const TDecimalText& d, QByteArray& integerPart, QByteArray& fraction)
{
    QByteArray digits = d.Digits;
    // Pads so at least one integer digit exists: Digits "5" with Scale 2 becomes "005", giving
    // integer "0" and fraction "05".
    if (digits.size() < d.Scale + 1)
        digits.prepend(QByteArray(d.Scale + 1 - digits.size(), '0'));
    integerPart = digits.left(digits.size() - d.Scale);
    fraction = digits.right(d.Scale);
    int lead = 0;
    // Strips leading zeros but always keeps the last integer digit.
    while (lead < integerPart.size() - 1 && integerPart[lead] == '0')
        ++lead;
    integerPart = integerPart.mid(lead);
}

QString BuildText(const TDecimalText& d, QChar decimalPoint, QChar thousandsSeparator)
{
    QByteArray integerPart;
    QByteArray fraction;
    SplitDecimal(d, integerPart, fraction);
    QString result;
    // A value that rounded to all zeros gets no minus sign, so -0.001 at 2 decimals prints "0.00".
    if (d.Negative && !IsZero(d.Digits))
        result += QLatin1Char('-');
    const int n = int(integerPart.size());
    for (int i = 0; i < n; ++i) {
        // A separator goes before each group of three counted from the right: "1234567" gets one
        // before i=1 and i=4, giving 1.234.567.
        if (!thousandsSeparator.isNull() && i > 0 && (n - i) % 3 == 0)
            result += thousandsSeparator;
        result += QLatin1Char(integerPart[i]);
    }
    if (!fraction.isEmpty()) {
        result += decimalPoint;
        result += QLatin1String(fraction);
    }
    return result;
}

QString NonFiniteText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

double RoundDouble(double value, int decimals, bool halfToEven)
{
    TDecimalText d;
    // Infinities and NaN come back unchanged.
    if (!DecimalOf(value, d))
        return value;
    d = RoundDecimal(d, ClampDecimals(decimals), halfToEven);
    // The rounded text is read back with '.' as its point, so the result is the double nearest to
    // the rounded decimal.
    return BuildText(d, QLatin1Char('.'), QChar()).toDouble();
}

// Digits of a fixed-point text as a 64-bit integer; false when out of range.
bool DigitsToInt64(const TDecimalText& d, qint64& value)
{
    bool ok = false;
    QByteArray digits = d.Digits;
    if (d.Negative)
        digits.prepend('-');
    // toLongLong fails when the digits exceed the 64-bit range, which makes the caller saturate or
    // report failure.
    value = digits.toLongLong(&ok);
    return ok;
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool AllAsciiDigits(QStringView s)
{
    for (QChar c : s)
        if (!IsAsciiDigit(c))
            return false;
    return true;
}

// German number text -> decimal text; see StrToFloatDE for what is accepted.
bool ParseGermanNumber(const QString& text, TDecimalText& out)
{
    const QString s = text.trimmed();
    QStringView rest(s);
    out = TDecimalText();
    if (!rest.isEmpty() && (rest[0] == QLatin1Char('-') || rest[0] == QLatin1Char('+'))) {
        out.Negative = rest[0] == QLatin1Char('-');
        rest = rest.mid(1);
    }
    // Only the first comma splits; a second comma lands in the fraction and fails the digit check
    // there.
    const qsizetype comma = rest.indexOf(QLatin1Char(','));
    const QStringView integerPart = comma < 0 ? rest : rest.left(comma);
    const QStringView fraction = comma < 0 ? QStringView() : rest.mid(comma + 1);

    QString integerDigits;
    // With dots, the first group must have 1 to 3 digits and each later group exactly 3:
    // "1.234.567" passes, "12.34" and ".5" fail.
    if (integerPart.contains(QLatin1Char('.'))) {
        const auto groups = integerPart.split(QLatin1Char('.'));
        for (int i = 0; i < groups.size(); ++i) {
            const QStringView g = groups[i];
            const bool sizeOk = i == 0 ? (g.size() >= 1 && g.size() <= 3) : g.size() == 3;
            if (!sizeOk || !AllAsciiDigits(g))
                return false;
            integerDigits += g;
        }
    } else {
        if (!AllAsciiDigits(integerPart))
            return false;
        integerDigits = integerPart.toString();
    }
    if (!AllAsciiDigits(fraction))
        return false;
    // Rejects text with no digits at all ("", ",", "-"), while ",5" and "5," are accepted.
    if (integerDigits.isEmpty() && fraction.isEmpty())
        return false;
    out.Digits = (integerDigits + fraction.toString()).toLatin1();
    if (out.Digits.isEmpty())
        out.Digits = "0";
    out.Scale = int(fraction.size());
    return true;
}

}  // namespace

qint64 PowerOfTen(int exponent)
{
    qint64 result = 1;
    // Exponents are clamped to 0..18; 10^18 is the largest power of ten a qint64 holds.
    for (int i = 0; i < qBound(0, exponent, 18); ++i)
        result *= 10;
    return result;
}

double RoundHalfAwayFromZero(double value, int decimals)
{
    return RoundDouble(value, decimals, false);
}

double RoundHalfToEven(double value, int decimals)
{
    return RoundDouble(value, decimals, true);
}

QString FloatToPlainText(double value, int decimals)
{
    TDecimalText d;
    if (!DecimalOf(value, d))
        return NonFiniteText(value);
    return BuildText(RoundDecimal(d, ClampDecimals(decimals), false), QLatin1Char('.'), QChar());
}

QString FormatFloatDE(double value, int decimals, bool thousands)
{
    TDecimalText d;
    if (!DecimalOf(value, d))
        return NonFiniteText(value);
    return BuildText(RoundDecimal(d, ClampDecimals(decimals), false), QLatin1Char(','),
                     thousands ? QLatin1Char('.') : QChar());
}

namespace {
qint64 Rescale(qint64 amount, int fromPrecision, int toPrecision, bool halfToEven)
{
    if (toPrecision >= fromPrecision) {
        qint64 result = 0;
        // On overflow the result saturates to the type's minimum or maximum by the amount's sign;
        // zero stays zero.
        if (toPrecision - fromPrecision > 18
            || __builtin_mul_overflow(amount, PowerOfTen(toPrecision - fromPrecision), &result))
            return amount == 0 ? 0
                : amount < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        return result;
    }
    if (fromPrecision - toPrecision > 18)
        return 0;  // |amount| < 9.3e18 is less than half of 10^19
    const qint64 divisor = PowerOfTen(fromPrecision - toPrecision);
    qint64 quotient = amount / divisor;  // truncates toward zero
    qint64 remainder = amount % divisor; // has the sign of amount
    if (remainder < 0)
        remainder = -remainder;
    bool up;
    // Compares the remainder with its distance to the next multiple, so an exact tie is detected.
    // E.g. 125 from precision 2 to 1 gives quotient 12 and remainder 5: half-to-even keeps 12
    // (even), half-away gives 13; -125 gives -13 half-away.
    if (remainder > divisor - remainder)
        up = true;
    else if (remainder < divisor - remainder)
        up = false;
    else
        up = halfToEven ? (quotient % 2 != 0) : true;
    if (up)
        quotient += amount < 0 ? -1 : 1;
    return quotient;
}
}  // namespace

qint64 RoundHalfAwayFromZero(qint64 amount, int fromPrecision, int toPrecision)
{
    return Rescale(amount, fromPrecision, toPrecision, false);
}

qint64 RoundHalfToEven(qint64 amount, int fromPrecision, int toPrecision)
{
    return Rescale(amount, fromPrecision, toPrecision, true);
}

qint64 FloatToFixed(double value, int precision)
{
    if (std::isnan(value))
        return 0;
    precision = qBound(0, precision, 18);
    // Most amounts are a whole number of the precision's units already (119.0, 10.7):
    // when that number has at most 15 digits and gives back the very double, the
    // 15-digit text below would round to it as well, so the text is not needed.
    const double scale = double(PowerOfTen(precision));
    // Fast path: e.g. 119.0 at precision 2 is exactly 11900, which divides back to the same double
    // and is returned without building text.
    const double whole = std::nearbyint(value * scale);
    if (std::fabs(whole) < 1e15 && whole / scale == value)
        return qint64(whole);
    TDecimalText d;
    qint64 result = 0;
    if (DecimalOf(value, d) && DigitsToInt64(RoundDecimal(d, precision, false), result))
        return result;
    // Reached for infinities and for values whose rounded digits do not fit a qint64; the result
    // saturates by sign.
    return value < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

double FixedToFloat(qint64 amount, int precision)
{
    // Both operands are exact for amounts below 2^53, and the division is correctly
    // rounded, so 123456 at precision 4 gives the double nearest to 12.3456.
    return double(amount) / double(PowerOfTen(precision));
}

QString FormatFixedDE(qint64 amount, int precision, int decimals, bool thousands)
{
    precision = qBound(0, precision, 18);
    decimals = ClampDecimals(decimals);
    TDecimalText d;
    qint64 value = amount;
    int scale = precision;
    // Rounding in integers first keeps every digit of amounts larger than a double could carry.
    if (decimals < precision) {
        value = RoundHalfAwayFromZero(amount, precision, decimals);
        scale = decimals;
    }
    d.Negative = value < 0;
    // Negating in unsigned arithmetic also works for the minimum qint64, whose magnitude has no
    // signed counterpart.
    const quint64 magnitude = d.Negative ? quint64(0) - quint64(value) : quint64(value);
    d.Digits = QByteArray::number(magnitude);
    d.Scale = scale;
    d = RoundDecimal(d, decimals, false);  // only pads with zeros here
    return BuildText(d, QLatin1Char(','), thousands ? QLatin1Char('.') : QChar());
}

double StrToFloatDE(const QString& text, bool* ok)
{
    TDecimalText d;
    bool valid = ParseGermanNumber(text, d);
    double result = 0;
    if (valid)
        result = BuildText(d, QLatin1Char('.'), QChar()).toDouble(&valid);
    if (!valid)
        result = 0;
    if (ok)
        *ok = valid;
    return result;
}

qint64 StrToFixedDE(const QString& text, int precision, bool* ok)
{
    TDecimalText d;
    qint64 result = 0;
    // Extra decimals are rounded half away from zero: "12,345" at precision 2 is 12345 at scale 3,
    // rounded to 1235.
    bool valid = ParseGermanNumber(text, d)
        && DigitsToInt64(RoundDecimal(d, qBound(0, precision, 18), false), result);
    if (!valid)
        result = 0;
    if (ok)
        *ok = valid;
    return result;
}

QString FormatDateDE(const QDate& date)
{
    if (!date.isValid())
        return QString();
    // Gives day and month zero-padded to two digits and the year to four, as DD.MM.YYYY.
    return QString::asprintf("%2.2d.%2.2d.%4.4d", date.day(), date.month(), date.year());
}

QString FormatDateDE(const QDateTime& dateTime)
{
    return FormatDateDE(dateTime.date());
}

QString FormatTimeDE(const QTime& time)
{
    if (!time.isValid())
        return QString();
    return QString::asprintf("%2.2d:%2.2d:%2.2d", time.hour(), time.minute(), time.second());
}

QString FormatTimeDE(const QDateTime& dateTime)
{
    return FormatTimeDE(dateTime.time());
}

QString FormatDateTimeDE(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return QString();
    return FormatDateDE(dateTime.date()) + QLatin1Char(' ') + FormatTimeDE(dateTime.time());
}

QDate ParseDateDE(const QString& text, bool* ok)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{1,2})\\.([0-9]{1,2})\\.([0-9]{4}|[0-9]{2})$"));
    QDate result;
    const auto match = pattern.match(text.trimmed());
    if (match.hasMatch()) {
        int year = match.captured(3).toInt();
        // A two-digit year takes the current century and is then shifted by 100 into the window
        // from fifty years before the current year to 49 years after it.
        if (match.capturedLength(3) == 2) {
            const int current = TAppEnv::Today().year();
            const int earliest = current - 50;
            year += current - current % 100;
            if (year < earliest)
                year += 100;
            else if (year > earliest + 99)
                year -= 100;
        }
        // QDate is invalid for an impossible day or month, which makes ok false.
        result = QDate(year, match.captured(2).toInt(), match.captured(1).toInt());
    }
    if (ok)
        *ok = result.isValid();
    return result;
}

std::optional<qint64> ReadGermanWholeNumber(const QString& text, qint64 max)
{
    const QString t = text.trimmed();
    // Empty or blank text reads as zero rather than as a failure.
    if (t.isEmpty())
        return 0;
    // Accepts plain digits or dot-grouped thousands, optionally followed by a comma and only
    // zeros: "1.000,00" reads 1000, while "1,5" and any sign are rejected.
    static const QRegularExpression whole(QStringLiteral("^(\\d+|\\d{1,3}(?:\\.\\d{3})+)(?:,0*)?$"));
    const QRegularExpressionMatch m = whole.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = m.captured(1).remove(QLatin1Char('.')).toLongLong(&ok);
    // Fails on 64-bit overflow in toLongLong as well as on values above max.
    if (!ok || value > max)
        return std::nullopt;
    return value;
}
