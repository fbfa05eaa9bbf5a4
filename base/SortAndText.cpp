/*
 * Sorts and reorders the rows of a memory table in place, and offers small text helpers for sort
 * keys, tokens and number text. Both sort directions go through SortRange. It reads the chosen
 * field values once, sorts row numbers with a typed comparison and hands the new order to
 * ReorderRows. SwapRecords passes a hand-built order to the same call. Both need an open table and
 * call CheckBrowseMode before reading rows.
 */
#include "base/SortAndText.h"

#include "base/Formats.h"
#include "base/MemTable.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Typed comparison of two stored values of one field; an empty value comes first.
int CompareValues(const TFieldDef& def, const QVariant& a, const QVariant& b)
{
    // When only one value is empty, an invalid a gives 0 - 1 = -1, so empty values sort first. Two
    // empty values compare equal.
    if (!a.isValid() || !b.isValid())
        return int(a.isValid()) - int(b.isValid());
    auto cmp = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (def.DataType) {
    case TFieldType::String: {
        // The comparison is case-sensitive by UTF-16 code unit, so "Z" comes before "a".
        const int c = a.toString().compare(b.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TFieldType::SmallInt:
    case TFieldType::Integer:
    case TFieldType::LargeInt:
    // Amount is compared through toLongLong, like the integer types.
    case TFieldType::Amount: return cmp(a.toLongLong(), b.toLongLong());
    case TFieldType::Float: return cmp(a.toDouble(), b.toDouble());
    case TFieldType::Boolean: return cmp(int(a.toBool()), int(b.toBool()));
    case TFieldType::Date: return cmp(a.toDate(), b.toDate());
    case TFieldType::DateTime: return cmp(a.toDateTime(), b.toDateTime());
    }
    // A type not listed counts as equal and keeps the rows' current order.
    return 0;
}

void SortRange(TMemTable& dataset, const QString& fieldList, int lo, int hi, bool descending)
{
    if (!dataset.Active())
        return;
    dataset.CheckBrowseMode();
    // The range is clamped to the table: lo -5 and hi 99 on a 10-row table sort rows 0..9. A range
    // of fewer than two rows returns.
    lo = qMax(lo, 0);
    hi = qMin(hi, dataset.RecordCount() - 1);
    if (lo >= hi)
        return;

    std::vector<int> fields;
    // Names are split at ';' and trimmed, and unknown names are skipped, so "Name; Nope;Date"
    // sorts by Name, then Date.
    for (const QString& name : fieldList.split(';', Qt::SkipEmptyParts)) {
        const int f = dataset.FindField(name.trimmed());
        if (f >= 0)
            fields.push_back(f);
    }
    if (fields.empty())
        return;

    // The keys are read once; the sort itself only moves row numbers.
    const int n = hi - lo + 1;
    std::vector<QVariantList> keys(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        const TMemRecord rec = dataset.RecordAt(lo + k);
        for (int f : fields)
            keys[size_t(k)].append(rec.Value(f));
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), lo);
    // stable_sort keeps rows with equal keys in their current order. Descending only flips the
    // result of the comparison, so ties keep their order in both directions.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        const QVariantList& kx = keys[size_t(x - lo)];
        const QVariantList& ky = keys[size_t(y - lo)];
        // Fields decide in list order, and the first one that differs settles the pair.
        for (size_t i = 0; i < fields.size(); ++i) {
            const int c = CompareValues(dataset.FieldDef(fields[i]), kx[qsizetype(i)], ky[qsizetype(i)]);
            if (c != 0)
                return descending ? c > 0 : c < 0;
        }
        return false;
    });

    dataset.DisableControls();
    // order holds old row numbers for positions lo..hi, so order[0] is the row that lands at lo.
    dataset.ReorderRows(lo, order);
    dataset.EnableControls();
}

// FormatFloat-like "0000..." text: the integer part padded to width digits,
// decimal comma, "-" in front of a negative value that does not round to zero.
QString PaddedNumber(double value, int width, int decimals)
{
    QString text = FormatFloatDE(std::fabs(value), decimals, false);
    const int comma = int(text.indexOf(QLatin1Char(',')));
    // Without a comma, every character is an integer digit. For 7.5 with 2 decimals and width 10,
    // "7,50" has 1 integer digit and gets nine zeros: "0000000007,50".
    const int intDigits = comma < 0 ? int(text.size()) : comma;
    if (intDigits < width)
        text.prepend(QString(width - intDigits, QLatin1Char('0')));
    const bool negative = value < 0 && FormatFloatDE(value, decimals, false).startsWith(QLatin1Char('-'));
    return negative ? QLatin1Char('-') + text : text;
}

QString SplitSeparator(const QString& separator)
{
    return separator.isEmpty() ? QStringLiteral(",") : separator;
}

} // namespace

void SortDatasetAscending(TMemTable& dataset, const QString& fieldList, int lo, int hi)
{
    SortRange(dataset, fieldList, lo, hi, false);
}

void SortDatasetDescending(TMemTable& dataset, const QString& fieldList, int lo, int hi)
{
    SortRange(dataset, fieldList, lo, hi, true);
}

void SwapRecords(TMemTable& dataset, int a, int b)
{
    if (!dataset.Active() || a == b)
        return;
    dataset.CheckBrowseMode();
    const int n = dataset.RecordCount();
    if (a < 0 || b < 0 || a >= n || b >= n)
        return;
    // Positions lo and hi trade rows and every row between them stays in place, so swapping 2 and
    // 5 gives the order 5,3,4,2.
    const int lo = qMin(a, b), hi = qMax(a, b);
    std::vector<int> order(static_cast<size_t>(hi - lo + 1));
    std::iota(order.begin(), order.end(), lo);
    order.front() = hi;
    order.back() = lo;
    dataset.ReorderRows(lo, order);
}

QString SortKeyText(TMemTable& dataset, const QString& fieldName)
{
    const TField field = dataset.FieldByName(fieldName);
    if (!field.IsValid())
        return QString();
    switch (field.DataType()) {
    // Zero padding makes the text order of non-negative numbers follow their size, e.g. SmallInt
    // 42 becomes "00042".
    case TFieldType::SmallInt: return PaddedNumber(double(field.AsInteger()), 5, 0);
    case TFieldType::Integer: return PaddedNumber(double(field.AsInteger()), 10, 0);
    case TFieldType::Float:
    // Float and Amount pad the integer part to ten digits with two decimals, so 3.14159 becomes
    // "0000000003,14".
    case TFieldType::Amount: return PaddedNumber(field.AsFloat(), 10, 2);
    default: return field.AsString();
    }
}

int TokenCount(const QString& text, const QString& separator)
{
    if (text.isEmpty())
        return 0;
    // Empty parts count, so "a,,b" gives 3 and "a," gives 2. An empty separator means ','.
    return int(text.split(SplitSeparator(separator), Qt::KeepEmptyParts, Qt::CaseSensitive).size());
}

QString GetToken(const QString& text, const QString& separator, int n)
{
    if (text.isEmpty() || n < 1)
        return QString();
    const QStringList parts = text.split(SplitSeparator(separator), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // n is 1-based. An n beyond the token count gives an empty string.
    return n <= parts.size() ? parts.at(n - 1) : QString();
}

QString FormatFloatDot(double value, int decimals)
{
    // Negative decimals are treated as 0.
    return FloatToPlainText(value, qMax(decimals, 0));
}
