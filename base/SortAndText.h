#pragma once
#include <QString>

class TMemTable;

// Sorting of memory tables and small text functions.

// Sort the rows lo..hi (positions from 0 over the rows the filter lets through)
// by the fields of fieldList ("A;B"): the first field decides, the next ones
// break ties. Values compare by their type (numbers and amounts by value, dates
// by date, Booleans false first, texts byte-wise and case-sensitive); an empty
// value comes first. Rows that compare equal keep their order. Every moved row
// counts as posted, so the post hook marks the table changed.
void SortDatasetAscending(TMemTable& dataset, const QString& fieldList, int lo, int hi);
void SortDatasetDescending(TMemTable& dataset, const QString& fieldList, int lo, int hi);

// Exchanges the values of the rows at positions a and b (both posted).
void SwapRecords(TMemTable& dataset, int a, int b);

// Text key of one field of the current row: small integers "00000", integers
// "0000000000", floats and amounts "0000000000.00" with a decimal comma, any
// other type the field's text.
QString SortKeyText(TMemTable& dataset, const QString& fieldName);

// Number of parts of a separated text: 0 for empty text, otherwise the number of
// separators + 1. An empty separator means ",".
int TokenCount(const QString& text, const QString& separator);
// The n-th part (from 1); empty for empty text or n out of range.
QString GetToken(const QString& text, const QString& separator, int n);

// The value with exactly that many decimals (half away from zero), "." as
// decimal separator, no thousands separator, whatever the locale.
QString FormatFloatDot(double value, int decimals);
