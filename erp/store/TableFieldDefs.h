#pragma once
#include <QString>
#include <QVector>
#include <QtGlobal>

// The layout of a store table: its columns and indexes, as the readers hand it
// to the store and a row of values is made for it.

// Field types of a column definition. The statement builder writes a clause
// for the text, small/normal/64-bit integer, Boolean, floating-point, date,
// date-time and auto-increment types; any other type gives no column.
enum class TDBFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftLargeint,
};

// One column of a table layout: name, type, length of a text column (0 otherwise).
struct RTableFieldDef
{
    QString Name;
    TDBFieldType FieldType = TDBFieldType::ftUnknown;
    quint16 Size = 0;
};

// One index of a table layout: index name and column name.
struct RTableIndexDef
{
    QString IndexName;
    QString FieldName;
};

using TTableFieldDefs = QVector<RTableFieldDef>;
using TTableIndexDefs = QVector<RTableIndexDef>;
