#pragma once
#include "erp/store/IssueLevel.h"

#include <QDate>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

// Reading the document store in one pass: the exports walk TORDER with a
// forward-only query and its detail tables with cursors that run beside it, so
// that neither the documents nor their positions are held in memory all at once.

// The upper-cased column names of a store table (empty when it does not exist).
QSet<QString> StoreColumns(const QSqlDatabase& db, const QString& table);

// Select items "alias."COLUMN"" for the wanted columns; a column the table lacks reads as NULL.
QString StoreSelectItems(const QString& alias, const QStringList& wanted, const QSet<QString>& columns);

// Gives TORDER an index by billing month (ABRZEITR) unless it has one, so that a
// reader that walks the store month by month does not scan every document for
// each month. A store without the column stays as it is.
void EnsureMonthIndex(const QSqlDatabase& db);

// A date column as the store keeps it ("yyyy-MM-ddTHH:mm:ss.zzz", or a QDate/QDateTime);
// a null date for NULL and for text that is no date.
QDate StoredDate(const QVariant& value);

// A Boolean column: NULL, "", "0" and "false" are false.
bool StoredBool(const QVariant& value);

// A whole number that a double in the store stands for when it lies within a
// millionth of it (the binary fraction of 19.0 * 10 is no concern then).
bool NearWhole(double value, double* whole);

// A VAT rate in percent as tenths of a percent (19 -> 190, 5.5 -> 55).
qint32 RateTenths(double percent);

// One value of a store row as SQLite gives it: its kind (SQLITE_INTEGER,
// SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL) and the value of that
// kind; Text points at the bytes of a text or blob, which the caller keeps.
struct TStoreValue
{
    int Type = 5;  // SQLITE_NULL
    qint64 Integer = 0;
    double Real = 0;
    const char* Text = nullptr;
    int Size = 0;
};

// A value as the store's query gives it (see TDetailCursor::Value).
QVariant StoreValueVariant(const TStoreValue& value);
// The conversions of TDetailCursor::Read, for a value taken from a row before.
bool ReadStoreValue(const TStoreValue& stored, QString& value);
bool ReadStoreValue(const TStoreValue& stored, qint64& value);
bool ReadStoreValue(const TStoreValue& stored, TIssueLevel& value);
bool ReadStoreValue(const TStoreValue& stored, double& value);
bool ReadStoreValue(const TStoreValue& stored, bool& value);
bool ReadStoreValue(const TStoreValue& stored, QDate& value);

// A forward-only query over the detail rows of every document, in the order of
// the documents. Column 0 of the query is the document's row key.
//
// It steps the store's SQLite statement itself and converts only the columns
// that are asked for: an export reads every document of the store, and turning
// each row into a row of variants first would cost more than the writing.
class TDetailCursor
{
public:
    explicit TDetailCursor(const QSqlDatabase& db);
    // On a connection of SQLite's own (which the caller keeps open).
    explicit TDetailCursor(sqlite3* db);
    ~TDetailCursor();
    TDetailCursor(const TDetailCursor&) = delete;
    TDetailCursor& operator=(const TDetailCursor&) = delete;

    bool Exec(const QString& sql);
    // A statement with bound values: Prepare, Bind, then Run.
    bool Prepare(const QString& sql);
    void Bind(const char* name, qint64 value);
    bool Run();
    // Whether the next row belongs to the document with this key.
    bool AtDocument(qint64 key) const { return m_valid && Key() == key; }
    // A column as the store's query gives it: a whole number as qlonglong, a
    // real as double, a text as QString, NULL as a null variant.
    QVariant Value(int i) const;
    // The same as Value(i).toString(), isNull() and toLongLong(), without the
    // variant where the column's type allows.
    QString Text(int i) const;
    bool IsNull(int i) const;
    qint64 Integer(int i) const;
    // The same conversions into a field, looking at the column once: false for
    // NULL, and the field then holds its empty value.
    bool Read(int i, QString& value) const;
    bool Read(int i, qint64& value) const;
    bool Read(int i, double& value) const;
    bool Read(int i, bool& value) const;
    bool Read(int i, QDate& value) const;
    bool Read(int i, TIssueLevel& value) const;
    // A column's value as it stands; its text lives until the cursor moves.
    TStoreValue Captured(int i) const;
    // Moves to the next row; a failed step ends the rows and sets Error().
    void Next();
    bool Valid() const { return m_valid; }
    QString Error() const { return m_error; }

private:
    qint64 Key() const;
    bool Fail();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_valid = false;
    QString m_error;
};
