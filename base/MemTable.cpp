/*
 * Holds an in-memory table of QVariant rows with field definitions, a cursor and an edit buffer,
 * and offers a Qt table model over it. Writes go through TField or TMemTable::SetValue:
 * MemField::ConvertValue turns the value into the field's storage form (int or qint64, double, a
 * scaled integer for amounts, bool, QDate, QDateTime, QString) and puts it in m_buffer after Edit
 * or Append; Post then copies the buffer into m_rows. Reads go through TMemRecord, which points at
 * a stored row or at the buffer; calculated fields are computed on each read, and the As* readers
 * convert to other types. While filtered, cursor positions index m_view, the list of accepted
 * storage indexes. The Changed signal can be held back by DisableControls, and TMemTableModel
 * resets on it except during its own setData.
 */
#include "base/Variants.h"
#include "base/MemTable.h"

#include <QCoreApplication>

#include "base/CommonFunc.h"
#include "base/Formats.h"

#include <QtNumeric>
#include <cmath>
#include <limits>

namespace {

// The Size of an amount field counts its decimals, bounded to 0..18 so that 10^decimals fits a
// qint64. With Size 2, a stored 1234 means 12,34; Size -1 gives 0 and Size 25 gives 18.
int AmountDecimals(const TFieldDef& def)
{
    return qBound(0, def.Size, 18);
}

bool IsIntegerType(TFieldType t)
{
    return t == TFieldType::SmallInt || t == TFieldType::Integer || t == TFieldType::LargeInt;
}

// Only SmallInt and Integer are checked. LargeInt and every other type pass, because the value is
// already a qint64.
bool InRange(TFieldType t, qint64 v)
{
    switch (t) {
    case TFieldType::SmallInt: return v >= -32768 && v <= 32767;
    case TFieldType::Integer: return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    default: return true;
    }
}

// Shortest text of a double with up to 15 significant digits, decimal comma,
// exponent as "E5" / "E-5".
QString FloatToText(double v)
{
    // 'g' with 15 digits picks fixed or exponent form and drops trailing zeros. Qt's "1.5e+20"
    // becomes "1,5E20" and "1e-05" becomes "1E-5".
    QString s = QString::number(v, 'g', 15);
    const int e = s.indexOf('e');
    if (e >= 0) {
        QString mantissa = s.left(e);
        QString exponent = s.mid(e + 1);
        bool negative = exponent.startsWith('-');
        if (exponent.startsWith('+') || negative)
            exponent.remove(0, 1);
        // Leading zeros of the exponent are stripped, but at least one digit is always kept.
        while (exponent.size() > 1 && exponent.startsWith('0'))
            exponent.remove(0, 1);
        s = mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
    }
    // Only the mantissa can hold a '.', so the decimal comma never lands in the exponent.
    s.replace('.', ',');
    return s;
}

// German number text; very large or small values also in the exponent form
// that FloatToText gives them ("1,5E20").
bool TextToFloat(const QString& input, double& out)
{
    const QString text = input.trimmed();
    bool ok = false;
    double v = StrToFloatDE(text, &ok);
    // Fallback for the exponent form FloatToText writes: commas become dots and Qt reads the text
    // in C format, so "1,5E20" is read as "1.5E20". A text holding a '.' gets no fallback.
    if (!ok && text.contains(QLatin1Char('E'), Qt::CaseInsensitive) && !text.contains(QLatin1Char('.')))
        v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // NaN and infinity are rejected, so no text can put them into a Float field.
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Example with 3 decimals: raw -12340 gives absValue 12340 and p 1000, so the integer part is 12
// and the fraction "340" is trimmed to "34", giving "-12,34". Raw 5000 gives "5". The magnitude is
// taken in unsigned arithmetic, so the lowest qint64 does not overflow.
QString AmountToText(qint64 raw, int decimals)
{
    const bool negative = raw < 0;
    const quint64 absValue = negative ? quint64(0) - quint64(raw) : quint64(raw);
    const quint64 p = quint64(PowerOfTen(decimals));
    QString text = QString::number(absValue / p);
    if (decimals > 0) {
        // Padding keeps the place of the digits: raw 5 with 3 decimals gives fraction "005" and
        // the text "0,005".
        QString frac = QString::number(absValue % p).rightJustified(decimals, '0');
        while (frac.endsWith('0'))
            frac.chop(1);
        if (!frac.isEmpty())
            text += QLatin1Char(',') + frac;
    }
    return negative ? QLatin1Char('-') + text : text;
}

// Exact reading of a decimal text into a scaled integer; surplus decimals are
// rounded half away from zero.
bool TextToAmount(const QString& input, int decimals, qint64& out)
{
    bool ok = false;
    const qint64 v = StrToFixedDE(input, decimals, &ok);
    if (ok)
        out = v;
    return ok;
}

// Accepts TRUE, T and 1 or FALSE, F and 0 after trimming, in any case. Any other text returns
// false and leaves out unchanged.
bool TextToBool(const QString& input, bool& out)
{
    const QString t = input.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("T") || t == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (t == QLatin1String("FALSE") || t == QLatin1String("F") || t == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

QDate TextToDate(const QString& text)
{
    return ParseDateDE(text);
}

QDateTime TextToDateTime(const QString& input)
{
    // simplified() collapses runs of inner blanks to one space, so a date and a time split by
    // several spaces still match the single-space formats below.
    const QString text = input.trimmed().simplified();
    // Formats are tried in order: with seconds, then hours and minutes only, then with
    // milliseconds. A text matching none of them is read as a date alone, at midnight.
    for (const char* f : {"d.M.yyyy H:m:s", "d.M.yyyy H:m", "d.M.yyyy H:m:s.z"}) {
        const QDateTime dt = QDateTime::fromString(text, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    const QDate d = TextToDate(text);
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}



// Readers of a stored value in another type (null gives 0, false or an invalid date).
qint64 ToInt64(const TFieldDef& def, const QVariant& v)
{
    // A null value reads as 0 whatever the field type.
    if (!v.isValid())
        return 0;
    switch (def.DataType) {
    case TFieldType::Float: return qRound64(v.toDouble());
    // The scaled integer is rescaled by RoundHalfAwayFromZero from the field's decimals to 0
    // decimals.
    case TFieldType::Amount: return RoundHalfAwayFromZero(v.toLongLong(), AmountDecimals(def), 0);
    case TFieldType::Boolean: return v.toBool() ? 1 : 0;
    case TFieldType::Date:
    case TFieldType::DateTime: return 0;
    case TFieldType::String: {
        const QString t = v.toString().trimmed();
        bool ok = false;
        // Integer text is tried first, which keeps it exact beyond the 53-bit precision of a
        // double. Only after that is float text read and rounded.
        const qint64 i = t.toLongLong(&ok);
        if (ok)
            return i;
        double d = 0;
        return TextToFloat(t, d) ? qRound64(d) : 0;
    }
    default: return v.toLongLong();
    }
}

double ToDouble(const TFieldDef& def, const QVariant& v)
{
    if (!v.isValid())
        return 0;
    switch (def.DataType) {
    // An amount becomes a double through FixedToFloat with the field's own decimals, so a raw 1234
    // with 2 decimals gives 12.34.
    case TFieldType::Amount: return FixedToFloat(v.toLongLong(), AmountDecimals(def));
    case TFieldType::Boolean: return v.toBool() ? 1 : 0;
    case TFieldType::Date:
    case TFieldType::DateTime: return 0;
    case TFieldType::String: {
        double d = 0;
        return TextToFloat(v.toString(), d) ? d : 0;
    }
    default: return v.toDouble();
    }
}

bool ToBool(const TFieldDef& def, const QVariant& v)
{
    if (!v.isValid())
        return false;
    switch (def.DataType) {
    case TFieldType::Boolean: return v.toBool();
    case TFieldType::String: {
        bool b = false;
        // Text must read as a true word of TextToBool. Text that is not a boolean counts as false.
        return TextToBool(v.toString(), b) && b;
    }
    case TFieldType::Float: return v.toDouble() != 0;
    case TFieldType::Date:
    case TFieldType::DateTime: return false;
    // Integer and amount fields compare their raw integer with 0, so an amount of raw 1 with 2
    // decimals (0,01) is true.
    default: return v.toLongLong() != 0;
    }
}

QDate ToDate(const TFieldDef& def, const QVariant& v)
{
    if (!v.isValid())
        return QDate();
    switch (def.DataType) {
    case TFieldType::Date: return v.toDate();
    case TFieldType::DateTime: return v.toDateTime().date();
    // Text is read with TextToDateTime, so text that carries a time yields its day.
    case TFieldType::String: return TextToDateTime(v.toString()).date();
    default: return QDate();
    }
}

QDateTime ToDateTime(const TFieldDef& def, const QVariant& v)
{
    if (!v.isValid())
        return QDateTime();
    switch (def.DataType) {
    case TFieldType::Date: return QDateTime(v.toDate(), QTime(0, 0));
    case TFieldType::DateTime: return v.toDateTime();
    case TFieldType::String: return TextToDateTime(v.toString());
    default: return QDateTime();
    }
}

bool SameValue(const TFieldDef& def, const QVariant& a, const QVariant& b, bool caseInsensitive)
{
    // Two nulls are equal, and a null never equals a value.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    if (def.DataType == TFieldType::String)
        return a.toString().compare(b.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    // Non-string fields use QVariant equality. Locate converts its wanted values to the field's
    // storage form first, so both sides have the same form.
    return a == b;
}

} // namespace

// ---------------------------------------------------------------------------
// Text rules and conversions

QString MemField::ValueToText(const TFieldDef& def, const QVariant& value)
{
    // A null value gives an empty string for every type.
    if (!value.isValid())
        return QString();
    switch (def.DataType) {
    case TFieldType::String: return value.toString();
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: return QString::number(value.toLongLong());
    case TFieldType::Float: return FloatToText(value.toDouble());
    case TFieldType::Amount: return AmountToText(value.toLongLong(), AmountDecimals(def));
    // These words are ones TextToBool reads back.
    case TFieldType::Boolean: return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::Date: return FormatDateDE(value.toDate());
    case TFieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        // A time stamp at exactly midnight is shown as its date only. TextToDateTime then reads it
        // back to the same midnight value through its date fallback.
        if (dt.time() == QTime(0, 0))
            return FormatDateDE(dt.date());
        return FormatDateTimeDE(dt);
    }
    }
    // Reached only for a type value outside the enum's named cases.
    return QString();
}

bool MemField::TextToValue(const TFieldDef& def, const QString& text, QVariant& out)
{
    // String fields are neither trimmed nor parsed. Only fully empty text becomes null, so a text
    // of blanks is stored as it is.
    if (def.DataType == TFieldType::String) {
        if (text.isEmpty()) {
            out = QVariant();
            return true;
        }
        // A positive Size cuts the text: with Size 3, "abcdef" is stored as "abc". Size 0 or less
        // keeps any length.
        out = def.Size > 0 ? text.left(def.Size) : text;
        return true;
    }
    const QString t = text.trimmed();
    // For every other type, text that is blank after trimming becomes null and is accepted.
    if (t.isEmpty()) {
        out = QVariant();
        return true;
    }
    switch (def.DataType) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        // Text that is not an integer or does not fit the type is rejected, and out stays
        // unchanged. For example, "40000" is rejected for SmallInt.
        if (!ok || !InRange(def.DataType, v))
            return false;
        // SmallInt and Integer are stored as int and LargeInt as qint64. ConvertToInteger keeps
        // the same rule.
        out = def.DataType == TFieldType::LargeInt ? QVariant(v) : QVariant(int(v));
        return true;
    }
    case TFieldType::Float: {
        double d = 0;
        if (!TextToFloat(t, d))
            return false;
        out = d;
        return true;
    }
    case TFieldType::Amount: {
        qint64 raw = 0;
        if (!TextToAmount(t, AmountDecimals(def), raw))
            return false;
        out = raw;
        return true;
    }
    case TFieldType::Boolean: {
        bool b = false;
        if (!TextToBool(t, b))
            return false;
        out = b;
        return true;
    }
    case TFieldType::Date: {
        const QDate d = TextToDate(t);
        if (!d.isValid())
            return false;
        out = d;
        return true;
    }
    case TFieldType::DateTime: {
        const QDateTime dt = TextToDateTime(t);
        if (!dt.isValid())
            return false;
        out = dt;
        return true;
    }
    // String was handled above. The case is listed so the switch names every type.
    case TFieldType::String: break;
    }
    return false;
}

namespace {
// A value of another type as the text a string field takes (false when it has none).
bool ConvertToString(const TFieldDef& def, const QVariant& in, QVariant& out)
{
    QString s;
    // Dates use the German date text. Text then goes through TextToValue, so the field's Size cut
    // and the empty-to-null rule apply too.
    if (in.typeId() == QMetaType::QDate)
        s = FormatDateDE(in.toDate());
    else if (in.typeId() == QMetaType::QDateTime)
    {
        // A temporary DateTime definition lets ValueToText decide between the date-only and the
        // date-and-time text.
        TFieldDef dateTime;
        dateTime.DataType = TFieldType::DateTime;
        s = MemField::ValueToText(dateTime, in);
    }
    else if (in.typeId() == QMetaType::Bool)
        s = in.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    else if (IsFloatVariant(in))
        s = FloatToText(in.toDouble());
    else if (in.canConvert<QString>())
        s = in.toString();
    else
        return false;
    return MemField::TextToValue(def, s, out);
}

// A number or a switch for an integer field: floats are rounded, the value must fit the field.
bool ConvertToInteger(const TFieldDef& def, const QVariant& in, QVariant& out)
{
    qint64 v = 0;
    if (IsFloatVariant(in)) {
        // NaN and infinity are rejected before rounding. 2.5 rounds to 3 and -2.5 to -3.
        if (!std::isfinite(in.toDouble()))
            return false;
        v = qRound64(in.toDouble());
    } else if (in.typeId() == QMetaType::Bool) {
        v = in.toBool() ? 1 : 0;
    } else if (IsIntegralVariant(in)) {
        v = in.toLongLong();
    } else {
        return false;
    }
    // The range is checked after rounding: 32767.6 rounds to 32768 and is rejected for SmallInt.
    if (!InRange(def.DataType, v))
        return false;
    out = def.DataType == TFieldType::LargeInt ? QVariant(v) : QVariant(int(v));
    return true;
}

// A number for an amount field, held as an integer of its decimals (false when it overflows).
bool ConvertToAmount(const TFieldDef& def, const QVariant& in, QVariant& out)
{
    const int decimals = AmountDecimals(def);
    if (IsFloatVariant(in)) {
        const double d = in.toDouble();
        // The product must stay below about 9.2e18, under the qint64 limit. With 2 decimals, any
        // |d| above 9.2e16 is rejected before FloatToFixed runs.
        if (!std::isfinite(d) || std::fabs(d) * double(PowerOfTen(decimals)) > 9.2e18)
            return false;
        out = FloatToFixed(d, decimals);
        return true;
    }
    if (IsIntegralVariant(in)) {
        const qint64 v = in.toLongLong();
        qint64 scaled = 0;
        // An integer is multiplied by 10^decimals with an overflow check: 7 with 2 decimals is
        // stored as 700.
        if (qMulOverflow(v, PowerOfTen(decimals), &scaled))
            return false;
        out = scaled;
        return true;
    }
    return false;
}

// A date or a time stamp for a date field (its day) or a time stamp field (a day at
// midnight); an invalid one becomes null.
bool ConvertToDateOrTime(const TFieldDef& def, const QVariant& in, QVariant& out)
{
    if (def.DataType == TFieldType::Date) {
        if (in.typeId() == QMetaType::QDate) {
            out = in.toDate().isValid() ? in : QVariant();
            return true;
        }
        if (in.typeId() == QMetaType::QDateTime) {
            const QDate d = in.toDateTime().date();
            out = d.isValid() ? QVariant(d) : QVariant();
            return true;
        }
        return false;
    }
    if (in.typeId() == QMetaType::QDateTime) {
        out = in.toDateTime().isValid() ? in : QVariant();
        return true;
    }
    if (in.typeId() == QMetaType::QDate) {
        const QDate d = in.toDate();
        out = d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
        return true;
    }
    return false;
}
} // namespace

// The one conversion every write path shares (SetValue, Locate). A null input becomes null for any
// field type. Bool input is accepted by integer and boolean fields but rejected by Float and
// Amount.
bool MemField::ConvertValue(const TFieldDef& def, const QVariant& in, QVariant& out)
{
    if (!in.isValid()) {
        out = QVariant();
        return true;
    }
    // QString input is always parsed as German text whatever the field type, so "12,5" written to
    // a Float field gives 12.5.
    if (in.typeId() == QMetaType::QString)
        return TextToValue(def, in.toString(), out);
    switch (def.DataType) {
    case TFieldType::String:
        return ConvertToString(def, in, out);
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
        return ConvertToInteger(def, in, out);
    case TFieldType::Float: {
        if (!IsFloatVariant(in) && !IsIntegralVariant(in))
            return false;
        const double d = in.toDouble();
        if (!std::isfinite(d))
            return false;
        out = d;
        return true;
    }
    case TFieldType::Amount:
        return ConvertToAmount(def, in, out);
    case TFieldType::Boolean:
        if (in.typeId() == QMetaType::Bool) {
            out = in.toBool();
            return true;
        }
        // A nonzero integer means true, so 2 is stored as true.
        if (IsIntegralVariant(in)) {
            out = in.toLongLong() != 0;
            return true;
        }
        return false;
    case TFieldType::Date:
    case TFieldType::DateTime:
        return ConvertToDateOrTime(def, in, out);
    }
    return false;
}

// ---------------------------------------------------------------------------
// TMemRecord

QVariant TMemRecord::Value(int field) const
{
    // The index is checked against both the field count and the row length. A record with no table
    // or row returns null.
    if (!IsValid() || field < 0 || field >= m_table->FieldCount() || field >= m_values->size())
        return QVariant();
    const TFieldDef& def = m_table->FieldDef(field);
    // A calculated field (one that is not a data field but has Calc) is computed from this record
    // on each read, and its stored slot is ignored.
    if (!def.IsDataField() && def.Calc)
        return def.Calc(*this);
    return m_values->at(field);
}

QVariant TMemRecord::Value(const QString& fieldName) const
{
    // The name is looked up with FindField, ignoring case. An unknown name gives -1 and therefore
    // null.
    return IsValid() ? Value(m_table->FindField(fieldName)) : QVariant();
}

// Shared body of the named readers. An invalid record or an unknown name returns a default value
// ({}: empty text, 0, false, an invalid date). Otherwise the value is read through Value, so
// calculated fields work, and then converted using the field's definition.
#define MEMRECORD_READ(expr)                                                                        \
    if (!IsValid())                                                                                 \
        return {};                                                                                  \
    const int i = m_table->FindField(fieldName);                                                    \
    if (i < 0)                                                                                      \
        return {};                                                                                  \
    const TFieldDef& def = m_table->FieldDef(i);                                                    \
    const QVariant v = Value(i);                                                                    \
    return expr;

QString TMemRecord::AsString(const QString& fieldName) const { MEMRECORD_READ(MemField::ValueToText(def, v)) }
qint64 TMemRecord::AsLargeInt(const QString& fieldName) const { MEMRECORD_READ(ToInt64(def, v)) }
double TMemRecord::AsFloat(const QString& fieldName) const { MEMRECORD_READ(ToDouble(def, v)) }
bool TMemRecord::AsBoolean(const QString& fieldName) const { MEMRECORD_READ(ToBool(def, v)) }
QDate TMemRecord::AsDate(const QString& fieldName) const { MEMRECORD_READ(ToDate(def, v)) }
QDateTime TMemRecord::AsDateTime(const QString& fieldName) const { MEMRECORD_READ(ToDateTime(def, v)) }

#undef MEMRECORD_READ

// ---------------------------------------------------------------------------
// TField

bool TField::IsValid() const
{
    // A field handle is a table pointer plus an index. It stops being valid when the index falls
    // outside the table's fields.
    return m_table && m_index >= 0 && m_index < m_table->FieldCount();
}

const TFieldDef& TField::Def() const
{
    // The static empty definition lets Def return a reference even for an invalid handle. Readers
    // then see null values converted under default settings.
    static const TFieldDef none;
    return IsValid() ? m_table->FieldDef(m_index) : none;
}

QVariant TField::Value() const
{
    // Reads the table's current record, which during Edit or Insert is the unposted buffer.
    return IsValid() ? m_table->Value(m_index) : QVariant();
}

QString TField::AsString() const { return MemField::ValueToText(Def(), Value()); }
qint64 TField::AsLargeInt() const { return ToInt64(Def(), Value()); }
double TField::AsFloat() const { return ToDouble(Def(), Value()); }
bool TField::AsBoolean() const { return ToBool(Def(), Value()); }
QDate TField::AsDate() const { return ToDate(Def(), Value()); }
QDateTime TField::AsDateTime() const { return ToDateTime(Def(), Value()); }

qint64 TField::AsAmount() const
{
    // Amount fields use their own decimals. Every other type is scaled to DefaultPrecision
    // decimals.
    return AsAmount(Def().DataType == TFieldType::Amount ? AmountDecimals(Def()) : DefaultPrecision);
}

qint64 TField::AsAmount(int decimals) const
{
    const QVariant v = Value();
    if (!v.isValid())
        return 0;
    // Amounts and integers are rescaled as integers, integers from 0 decimals. Float, string and
    // other types go through AsFloat and FloatToFixed, so text such as "1,25" also yields an
    // amount.
    if (Def().DataType == TFieldType::Amount)
        return RoundHalfAwayFromZero(v.toLongLong(), AmountDecimals(Def()), decimals);
    if (IsIntegerType(Def().DataType))
        return RoundHalfAwayFromZero(v.toLongLong(), 0, decimals);
    return FloatToFixed(AsFloat(), decimals);
}

bool TField::SetValue(const QVariant& value)
{
    // The table converts the value, and in Browse state it also starts Edit on the current record.
    return IsValid() && m_table->SetValue(m_index, value);
}

bool TField::SetAsString(const QString& text)
{
    return SetValue(QVariant(text));
}

bool TField::SetAsAmount(qint64 scaled)
{
    if (!IsValid())
        return false;
    // A non-amount field gets the scaled integer as a number with DefaultPrecision decimals,
    // converted like any other write.
    if (Def().DataType != TFieldType::Amount)
        return SetValue(FixedToFloat(scaled, DefaultPrecision));
    // Stored as it is: the caller gives the scaled integer.
    if (!m_table->SetValue(m_index, QVariant()))
        return false;
    m_table->m_buffer[m_index] = scaled;
    return true;
}

// ---------------------------------------------------------------------------
// TMemTable

TMemTable::TMemTable(const QString& name, QObject* parent) : QObject(parent)
{
    // The table's name is kept as the QObject name.
    setObjectName(name);
}

TMemTable::~TMemTable() = default;

TFieldDef& TMemTable::AddField(const QString& name, TFieldType type, int size, TFieldKind kind)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Kind = kind;
    return AddField(def);
}

// Each stored row gets a null slot for the new field, and so does the buffer during Edit or
// Insert, so every row stays as long as the field list. The returned reference is the table's own
// copy of the definition.
TFieldDef& TMemTable::AddField(const TFieldDef& def)
{
    m_fields.push_back(def);
    for (QList<QVariant>& row : m_rows)
        row.append(QVariant());
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        m_buffer.append(QVariant());
    NotifyChanged();
    return m_fields.back();
}

int TMemTable::FindField(const QString& name) const
{
    // Names are matched ignoring case. With duplicate names the first field wins; no match returns
    // -1.
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QList<QVariant> TMemTable::EmptyRow() const
{
    QList<QVariant> row;
    // Makes one null value per field.
    row.resize(qsizetype(m_fields.size()));
    return row;
}

bool TMemTable::Accepts(const QList<QVariant>& row) const
{
    // With no filter set every row is accepted. The filter sees the row through a temporary
    // record, so calculated fields can take part.
    return !m_filter || m_filter(TMemRecord(this, &row));
}

void TMemTable::RebuildView()
{
    // m_view is kept only while filtered. It lists the storage indexes of accepted rows in storage
    // order; unfiltered, positions equal storage indexes and the view stays empty.
    m_view.clear();
    if (!m_filtered)
        return;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (Accepts(m_rows[i]))
            m_view.push_back(int(i));
}

int TMemTable::StorageIndex(int position) const
{
    // No bounds check is made here, so callers check the position against RecordCount first.
    return m_filtered ? m_view[size_t(position)] : position;
}

int TMemTable::RecordCount() const
{
    // An inactive table reports 0 records, even when rows are stored.
    if (!Active())
        return 0;
    return m_filtered ? int(m_view.size()) : int(m_rows.size());
}

void TMemTable::ClampCursor()
{
    // Keeps m_pos inside 0..n-1. An empty table gets position 0 with both bof and eof set;
    // otherwise the flags are left as they are.
    const int n = RecordCount();
    if (n == 0) {
        m_pos = 0;
        m_eof = m_bof = true;
        return;
    }
    if (m_pos >= n)
        m_pos = n - 1;
    if (m_pos < 0)
        m_pos = 0;
}

void TMemTable::NotifyChanged()
{
    // While DisableControls calls outnumber EnableControls calls, Changed is not emitted.
    if (m_disableCount == 0)
        emit Changed();
}

void TMemTable::DisableControls()
{
    ++m_disableCount;
}

void TMemTable::EnableControls()
{
    // Only the call that brings the count back to 0 emits Changed, once, whether or not anything
    // changed meanwhile. An extra call with the count at 0 does nothing.
    if (m_disableCount > 0 && --m_disableCount == 0)
        emit Changed();
}

void TMemTable::Open()
{
    if (Active())
        return;
    // The view is rebuilt and the cursor set to the first record. bof is set, and eof only when no
    // record is visible.
    m_state = TDataSetState::Browse;
    RebuildView();
    m_pos = 0;
    m_bof = true;
    m_eof = RecordCount() == 0;
    NotifyChanged();
}

void TMemTable::Close()
{
    if (!Active())
        return;
    // A pending edit is discarded, not posted. The rows stay stored, so a later Open shows them
    // again.
    Cancel();
    m_state = TDataSetState::Inactive;
    m_pos = 0;
    m_eof = m_bof = true;
    NotifyChanged();
}

void TMemTable::EmptyTable()
{
    // Works whether or not the table is open. A pending edit is discarded before every row is
    // dropped.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        Cancel();
    m_rows.clear();
    m_view.clear();
    ClampCursor();
    NotifyChanged();
}

void TMemTable::CreateTable()
{
    // Open does nothing on an open table, so its state is kept and only the rows are cleared.
    EmptyTable();
    Open();
}

void TMemTable::CheckBrowseMode()
{
    // Moving, searching or changing the filter posts a pending edit rather than discarding it.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        Post();
}

void TMemTable::First()
{
    if (!Active())
        return;
    // The pending edit is posted before OnBeforeScroll is asked, and the cursor and flags change
    // only when the scroll is allowed.
    CheckBrowseMode();
    bool scrolls = false;
    if (!BeginScroll(0, scrolls))
        return;
    m_pos = 0;
    m_bof = true;
    m_eof = RecordCount() == 0;
    EndScroll(scrolls);
}

void TMemTable::Last()
{
    if (!Active())
        return;
    CheckBrowseMode();
    const int n = RecordCount();
    bool scrolls = false;
    if (!BeginScroll(n > 0 ? n - 1 : 0, scrolls))
        return;
    m_pos = n > 0 ? n - 1 : 0;
    m_eof = true;
    m_bof = n == 0;
    EndScroll(scrolls);
}

bool TMemTable::BeginScroll(int target, bool& scrolls)
{
    scrolls = false;
    // When the cursor does not move, the table is empty or no handler is set, the scroll is
    // allowed without calling any handler, and scrolls stays false so OnAfterScroll is not called
    // either. A set OnAfterScroll alone still makes scrolls true.
    if (target == m_pos || RecordCount() == 0 || (!OnBeforeScroll && !OnAfterScroll))
        return true;
    // OnBeforeScroll returning false vetoes the move, and callers then leave the cursor as it was.
    if (OnBeforeScroll && !OnBeforeScroll(*this))
        return false;
    scrolls = true;
    return true;
}

void TMemTable::EndScroll(bool scrolled)
{
    if (scrolled && OnAfterScroll)
        OnAfterScroll(*this);
}

void TMemTable::Next()
{
    MoveBy(1);
}

void TMemTable::Prior()
{
    MoveBy(-1);
}

int TMemTable::MoveBy(int distance)
{
    if (!Active())
        return 0;
    CheckBrowseMode();
    const int n = RecordCount();
    if (n == 0) {
        m_eof = m_bof = true;
        return 0;
    }
    // The target is clamped to the records. With 5 records and the cursor at 3, MoveBy(3) gives
    // target 4 and moves 1 < 3, so eof is set. Next from the last record moves 0, which sets eof
    // and fires no handler.
    const int target = qBound(0, m_pos + distance, n - 1);
    const int moved = target - m_pos;
    bool scrolls = false;
    if (!BeginScroll(target, scrolls))
        return 0;
    m_pos = target;
    m_eof = distance > 0 && moved < distance;
    m_bof = distance < 0 && moved > distance;
    EndScroll(scrolls);
    // Returns the number of records actually moved. A vetoed move returns 0.
    return moved;
}

int TMemTable::RecNo() const
{
    // One-based. Inserting gives 0 because the new row has no position until Post.
    if (!Active() || RecordCount() == 0 || m_state == TDataSetState::Insert)
        return 0;
    return m_pos + 1;
}

void TMemTable::SetRecNo(int recNo)
{
    if (!Active())
        return;
    CheckBrowseMode();
    const int n = RecordCount();
    if (n == 0)
        return;
    // Out-of-range numbers are clamped: 0 goes to the first record, and 99 of 5 goes to the fifth.
    // Both flags are cleared, even at the ends.
    const int target = qBound(0, recNo - 1, n - 1);
    bool scrolls = false;
    if (!BeginScroll(target, scrolls))
        return;
    m_pos = target;
    m_eof = m_bof = false;
    EndScroll(scrolls);
}

void TMemTable::Append()
{
    if (!Active())
        return;
    CheckBrowseMode();
    // A pending edit is posted first, and OnBeforeInsert can then veto. The new row lives only in
    // the buffer until Post, and m_pos keeps its old value.
    if (OnBeforeInsert && !OnBeforeInsert(*this))
        return;
    m_buffer = EmptyRow();
    m_state = TDataSetState::Insert;
    // In Insert state OnNewRecord can fill default values through SetValue without starting Edit.
    if (OnNewRecord)
        OnNewRecord(*this);
}

void TMemTable::Edit()
{
    // Ignored in any state but Browse. On an empty table Edit turns into Append.
    if (m_state != TDataSetState::Browse)
        return;
    if (RecordCount() == 0) {
        Append();
        return;
    }
    // The current row is copied into the buffer, so changes stay apart from the stored row until
    // Post or Cancel.
    m_buffer = m_rows[size_t(StorageIndex(m_pos))];
    m_state = TDataSetState::Edit;
}

void TMemTable::Post()
{
    if (m_state == TDataSetState::Insert) {
        // A new row is always added at the end of storage. While filtered, the cursor goes to the
        // last view entry: the new row when the filter accepts it, otherwise the last visible row,
        // and -1 on an empty view, which ClampCursor then sets to 0.
        m_rows.push_back(m_buffer);
        const int storage = int(m_rows.size()) - 1;
        if (m_filtered) {
            if (Accepts(m_buffer))
                m_view.push_back(storage);
            m_pos = int(m_view.size()) - 1;
        } else {
            m_pos = storage;
        }
    } else if (m_state == TDataSetState::Edit) {
        m_rows[size_t(StorageIndex(m_pos))] = m_buffer;
        // A changed row the filter no longer accepts drops out of the rebuilt view. The cursor
        // index is kept, so it lands on the following row, or on the last row after ClampCursor.
        if (m_filtered && !Accepts(m_buffer)) {
            RebuildView();
        }
    } else {
        return;
    }
    m_buffer.clear();
    m_state = TDataSetState::Browse;
    ClampCursor();
    // After a post both flags are false unless no record is visible. OnAfterPost runs before
    // Changed is emitted.
    m_eof = m_bof = RecordCount() == 0;
    if (OnAfterPost)
        OnAfterPost(*this);
    NotifyChanged();
}

void TMemTable::Cancel()
{
    // A row being inserted was never stored, so dropping the buffer removes it completely.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert) {
        m_buffer.clear();
        m_state = TDataSetState::Browse;
    }
}

void TMemTable::Delete()
{
    // During Insert, Delete only drops the new row. During Edit, the pending changes are discarded
    // and then the stored row is deleted.
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (!Active() || RecordCount() == 0)
        return;
    m_rows.erase(m_rows.begin() + StorageIndex(m_pos));
    RebuildView();
    // The cursor keeps its index, which now points at the following row, or at the new last row
    // when the last one was deleted.
    ClampCursor();
    m_bof = false;
    m_eof = RecordCount() == 0;
    if (OnAfterDelete)
        OnAfterDelete(*this);
    NotifyChanged();
}

bool TMemTable::Locate(const QString& fieldNames, const QVariantList& values, bool caseInsensitive)
{
    if (!Active())
        return false;
    CheckBrowseMode();
    // Names are separated by ';', with empty parts skipped and blanks trimmed, and there must be
    // exactly one value per name. An unknown name or a value that does not convert returns false
    // before any search.
    const QStringList names = fieldNames.split(';', Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size())
        return false;
    std::vector<int> fields;
    QVariantList wanted;
    for (int k = 0; k < names.size(); ++k) {
        const int f = FindField(names[k].trimmed());
        if (f < 0)
            return false;
        QVariant v;
        // Each wanted value is converted to its field's storage form, so the text "12,5" finds a
        // Float 12.5.
        if (!MemField::ConvertValue(m_fields[size_t(f)], values[k], v))
            return false;
        fields.push_back(f);
        wanted.append(v);
    }
    const int n = RecordCount();
    // Records are scanned in view order and the first match becomes current. No scroll handlers
    // are called, and without a match the cursor stays where it was.
    for (int pos = 0; pos < n; ++pos) {
        const TMemRecord rec = RecordAt(pos);
        bool match = true;
        for (size_t k = 0; k < fields.size() && match; ++k)
            match = SameValue(m_fields[size_t(fields[k])], rec.Value(fields[k]), wanted[qsizetype(k)], caseInsensitive);
        if (match) {
            m_pos = pos;
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

void TMemTable::SetOnFilterRecord(TFilter filter)
{
    CheckBrowseMode();
    m_filter = std::move(filter);
    // While unfiltered, the new filter is only stored and is applied by a later SetFiltered(true).
    if (m_filtered) {
        RebuildView();
        First();
        NotifyChanged();
    }
}

void TMemTable::SetFiltered(bool filtered)
{
    CheckBrowseMode();
    if (m_filtered == filtered)
        return;
    m_filtered = filtered;
    // Turning the filter off leaves the rebuilt view empty, so positions map straight to storage
    // again.
    RebuildView();
    First();
    NotifyChanged();
}

TMemRecord TMemTable::CurrentRecord() const
{
    // During Edit or Insert the current record is the buffer, so reads see unposted values.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return TMemRecord(this, &m_buffer);
    if (!Active() || RecordCount() == 0)
        return TMemRecord();
    return TMemRecord(this, &m_rows[size_t(StorageIndex(m_pos))]);
}

TMemRecord TMemTable::RecordAt(int position) const
{
    if (position < 0 || position >= RecordCount())
        return TMemRecord();
    return TMemRecord(this, &m_rows[size_t(StorageIndex(position))]);
}

QVariant TMemTable::Value(int field) const
{
    return CurrentRecord().Value(field);
}

bool TMemTable::SetValue(int field, const QVariant& value)
{
    if (field < 0 || field >= FieldCount() || !Active())
        return false;
    const TFieldDef& def = m_fields[size_t(field)];
    // Calculated fields reject writes.
    if (!def.IsDataField() && def.Calc)
        return false;
    QVariant converted;
    // The value is converted before Edit starts, so a failed conversion leaves the table in Browse
    // state.
    if (!MemField::ConvertValue(def, value, converted))
        return false;
    if (m_state == TDataSetState::Browse) {
        // A write in Browse state on an empty table fails; it does not append a row. Otherwise it
        // puts the current record into Edit.
        if (RecordCount() == 0)
            return false;
        Edit();
    }
    // Only the buffer changes, and a Post is still needed to store the value.
    m_buffer[field] = converted;
    return true;
}

void TMemTable::ReorderRows(int lo, const std::vector<int>& order)
{
    if (!Active())
        return;
    CheckBrowseMode();
    const int n = int(order.size());
    // order[k] gives the current position of the row that moves to position lo+k, and it must be a
    // permutation of lo..lo+n-1. For example, lo 2 with order {3, 2} swaps the rows at positions 2
    // and 3. Positions are view positions while filtered, and invalid input changes nothing.
    if (lo < 0 || n == 0 || lo + n > RecordCount())
        return;
    std::vector<bool> seen(size_t(n), false);
    for (int old : order) {
        if (old < lo || old >= lo + n || seen[size_t(old - lo)])
            return;
        seen[size_t(old - lo)] = true;
    }
    // All rows are copied out before any is written back, so every read sees the old contents.
    std::vector<QList<QVariant>> moved;
    moved.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
        moved.push_back(m_rows[size_t(StorageIndex(order[size_t(k)]))]);
    for (int k = 0; k < n; ++k)
        m_rows[size_t(StorageIndex(lo + k))] = std::move(moved[size_t(k)]);
    // OnAfterPost runs once for each position whose row changed, with the cursor temporarily
    // there. The cursor index is restored afterwards, so it may now show a different row.
    if (OnAfterPost) {
        const int keep = m_pos;
        for (int k = 0; k < n; ++k) {
            if (order[size_t(k)] == lo + k)
                continue;
            m_pos = lo + k;
            OnAfterPost(*this);
        }
        m_pos = keep;
        ClampCursor();
    }
    NotifyChanged();
}

// ---------------------------------------------------------------------------
// TMemTableModel

TMemTableModel::TMemTableModel(TMemTable* table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    RebuildColumns();
    if (table) {
        connect(table, &TMemTable::Changed, this, &TMemTableModel::TableChanged);
        // When the table is destroyed the columns are cleared, so the model shows no columns.
        connect(table, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_columns.clear();
            endResetModel();
        });
    }
}

void TMemTableModel::RebuildColumns()
{
    m_columns.clear();
    if (!m_table)
        return;
    // Only visible fields become columns. m_columns maps a column number to a field index.
    for (int i = 0; i < m_table->FieldCount(); ++i)
        if (m_table->FieldDef(i).Visible)
            m_columns.push_back(i);
}

void TMemTableModel::TableChanged()
{
    // Skipped while setData is editing, because setData signals its own change once it has
    // finished.
    if (m_ownEdit)
        return;
    beginResetModel();
    RebuildColumns();
    endResetModel();
}

int TMemTableModel::FieldOfColumn(int column) const
{
    if (column < 0 || column >= int(m_columns.size()))
        return -1;
    return m_columns[size_t(column)];
}

int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return m_table->RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table)
        return 0;
    return int(m_columns.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    if (!m_table || !index.isValid())
        return QVariant();
    const int field = FieldOfColumn(index.column());
    // Model rows are cursor positions, which means view positions while filtered.
    const TMemRecord rec = m_table->RecordAt(index.row());
    if (field < 0 || !rec.IsValid())
        return QVariant();
    const TFieldDef& def = m_table->FieldDef(field);
    const QVariant value = rec.Value(field);
    switch (role) {
    case Qt::DisplayRole:
        // Booleans have no display text and are shown by CheckStateRole.
        if (def.DataType == TFieldType::Boolean)
            return QVariant();
        return MemField::ValueToText(def, value);
    case Qt::EditRole:
        switch (def.DataType) {
        case TFieldType::Float:
        // Float and Amount values are edited as German text with a decimal comma. setData sends
        // that text back through TextToValue.
        case TFieldType::Amount: return MemField::ValueToText(def, value);
        case TFieldType::Boolean: return ToBool(def, value);
        // A null string is edited as empty text. Writing empty text back stores null again.
        case TFieldType::String: return value.isValid() ? value : QVariant(QString());
        default: return value;
        }
    case Qt::CheckStateRole:
        if (def.DataType == TFieldType::Boolean)
            return ToBool(def, value) ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case FieldValueRole:
        // Numbers as numbers, for the exports (the edit value of an amount is its text).
        if (!value.isValid())
            return QVariant();
        if (def.DataType == TFieldType::Float || def.DataType == TFieldType::Amount)
            return ToDouble(def, value);
        return value;
    case Qt::TextAlignmentRole:
        if (IsIntegerType(def.DataType) || def.DataType == TFieldType::Float || def.DataType == TFieldType::Amount)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return QVariant();
    default:
        return QVariant();
    }
}

bool TMemTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Writes are refused unless flags allows editing or checking, so read-only and calculated
    // columns cannot be changed.
    if (!m_table || !index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const int field = FieldOfColumn(index.column());
    if (field < 0 || index.row() >= m_table->RecordCount())
        return false;
    const TFieldDef& def = m_table->FieldDef(field);
    QVariant newValue = value;
    if (role == Qt::CheckStateRole) {
        if (def.DataType != TFieldType::Boolean)
            return false;
        // The check state becomes a bool, true only for Qt::Checked.
        newValue = value.toInt() == Qt::Checked;
    } else if (role != Qt::EditRole && role != Qt::DisplayRole) {
        return false;
    }

    m_table->CheckBrowseMode(); // a pending edit elsewhere resets the model as usual
    const int rowsBefore = m_table->RecordCount();
    // m_ownEdit stops TableChanged from resetting the model during the cursor move, Edit and Post
    // that follow.
    m_ownEdit = true;
    // The cursor is moved to the edited row, firing the scroll handlers, and the row is edited
    // through the table's usual Edit, SetValue and Post or Cancel steps.
    m_table->SetRecNo(index.row() + 1);
    m_table->Edit();
    const bool ok = m_table->SetValue(field, newValue);
    if (ok)
        m_table->Post();
    else
        m_table->Cancel();
    m_ownEdit = false;
    if (!ok)
        return false;
    if (m_table->RecordCount() != rowsBefore) {
        // The filter no longer takes the row.
        beginResetModel();
        RebuildColumns();
        endResetModel();
    } else {
        // The whole row is reported, so calculated columns that read the edited field are
        // repainted too.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    }
    return true;
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const
{
    if (!m_table || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int field = FieldOfColumn(index.column());
    if (field < 0)
        return f;
    const TFieldDef& def = m_table->FieldDef(field);
    // Read-only and calculated fields are only selectable and enabled. Booleans are checkable
    // rather than text-editable.
    const bool editable = !def.ReadOnly && !(def.Calc && !def.IsDataField());
    if (!editable)
        return f;
    if (def.DataType == TFieldType::Boolean)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

namespace {
// The kind of a field as the grid exports name it (FieldKindRole).
QString FieldKindName(TFieldType type)
{
    // Both date types share "date", and every integer size shares "integer".
    switch (type) {
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt: return QStringLiteral("integer");
    case TFieldType::Float: return QStringLiteral("float");
    case TFieldType::Amount: return QStringLiteral("currency");
    case TFieldType::Boolean: return QStringLiteral("boolean");
    case TFieldType::Date:
    case TFieldType::DateTime: return QStringLiteral("date");
    case TFieldType::String: return QStringLiteral("text");
    }
    return QStringLiteral("text");
}
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // FieldKindRole on horizontal headers gives the column's kind name for the exports.
    if (role == FieldKindRole && orientation == Qt::Horizontal) {
        const int field = FieldOfColumn(section);
        return field >= 0 && m_table ? QVariant(FieldKindName(m_table->FieldDef(field).DataType)) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    const int field = FieldOfColumn(section);
    if (field < 0 || !m_table)
        return QVariant();
    const QString caption = m_table->FieldDef(field).Caption();
    if (CaptionContext.isEmpty())
        return caption;
    // When CaptionContext is set, the caption text is the source key of a Qt translation in that
    // context.
    return QCoreApplication::translate(CaptionContext.constData(), caption.toUtf8().constData());
}
