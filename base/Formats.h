#pragma once
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QtGlobal>

// German number and date texts, built without the C locale or QLocale: decimal
// comma, thousands point, "dd.MM.yyyy", "HH:mm:ss". Fixed file formats that need
// other separators build their texts themselves from the plain helpers here.
//
// Amounts are fixed-point integers: the amount times 10^precision (precision 4 by
// default, so 12,3456 EUR is 123456). The roundings are named after their rule:
//   RoundHalfAwayFromZero: 0,5 -> 1, -0,5 -> -1, 2,5 -> 3 (commercial rounding)
//   RoundHalfToEven:       0,5 -> 0, 1,5 -> 2, 2,5 -> 2, -2,5 -> -2 (banker's rounding)

constexpr int DefaultPrecision = 4;

// 10^exponent for 0 <= exponent <= 18.
qint64 PowerOfTen(int exponent);

// ---- doubles ---------------------------------------------------------------

// Rounds a double to a number of decimals. Both work on the value's decimal text
// with 15 significant digits, so 2.675 (stored as 2.67499999999999982236431605997495353221893310546875)
// is rounded as the 2.675 the user typed: RoundHalfAwayFromZero(2.675, 2) == 2.68.
double RoundHalfAwayFromZero(double value, int decimals);
double RoundHalfToEven(double value, int decimals);

// The value with exactly `decimals` decimals (half away from zero), "." as decimal
// point, no thousands separator, "-" only when the rounded value is not zero.
QString FloatToPlainText(double value, int decimals);

// German text: "1.234.567,89" (thousands = true) or "1234567,89" (false).
// Rounds half away from zero on the decimal text (see above).
QString FormatFloatDE(double value, int decimals, bool thousands = true);

// ---- fixed-point integers ---------------------------------------------------

// Changes the scale of a fixed-point amount from fromPrecision to toPrecision
// decimals. Dropping decimals rounds by the rule in the name; adding decimals is
// exact, and an amount that no longer fits is clamped to the 64-bit range.
qint64 RoundHalfAwayFromZero(qint64 amount, int fromPrecision, int toPrecision);
qint64 RoundHalfToEven(qint64 amount, int fromPrecision, int toPrecision);

// Double <-> fixed point. FloatToFixed rounds half away from zero on the decimal
// text (2.675 at precision 2 is 268); values beyond the 64-bit range are clamped.
qint64 FloatToFixed(double value, int precision = DefaultPrecision);
double FixedToFloat(qint64 amount, int precision = DefaultPrecision);

// German text of a fixed-point amount with `decimals` decimals (half away from
// zero when decimals < precision): FormatFixedDE(12345678, 4, 2) == "1.234,57".
QString FormatFixedDE(qint64 amount, int precision = DefaultPrecision, int decimals = 2,
                      bool thousands = true);

// ---- parsing German number text ---------------------------------------------

// Reads "1.234,56", "-1234,5", ",5", "1.234" (= 1234). Blanks around the text are
// ignored. Thousands points must stand between groups of three digits in front of
// the comma; anything else ("1.5", "1,2,3", "12a") is not a number: *ok = false
// and the result is 0.
double StrToFloatDE(const QString& text, bool* ok = nullptr);
// The same text read straight into a fixed-point amount (half away from zero
// beyond `precision` decimals), without a detour through a double.
qint64 StrToFixedDE(const QString& text, int precision = DefaultPrecision, bool* ok = nullptr);

// A whole number as it is written in German: digits, optionally grouped by
// thousands points ("10.000", "1.200.000"), optionally with a decimal comma
// followed only by zeros ("1.200,00"). Spaces around it do not count; an empty
// text is 0. Anything else ("10,5", "1.20", "12S", a sign, a number above max)
// gives no value.
std::optional<qint64> ReadGermanWholeNumber(const QString& text, qint64 max);

// ---- dates and times ----------------------------------------------------------

// "dd.MM.yyyy"; an invalid date gives "".
QString FormatDateDE(const QDate& date);
QString FormatDateDE(const QDateTime& dateTime);
// "HH:mm:ss"; an invalid time gives "".
QString FormatTimeDE(const QTime& time);
QString FormatTimeDE(const QDateTime& dateTime);
// "dd.MM.yyyy HH:mm:ss".
QString FormatDateTimeDE(const QDateTime& dateTime);

// Reads "d.M.yyyy" (also "dd.MM.yyyy") and "d.M.yy". A two-digit year lies in the
// hundred years from 50 years before the current year (TAppEnv::Today()).
// Anything else, or a day the month does not have, gives an invalid date and *ok = false.
QDate ParseDateDE(const QString& text, bool* ok = nullptr);
