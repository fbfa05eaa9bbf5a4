#pragma once
#include <QString>

// The one place where the reader's T-SQL becomes the dialect of the connected server.
// The statement builders always write T-SQL; the query container hands the text
// to ToSQLite just before it runs, and only when the ODBC driver reports SQLite
// (the ERP stand-in). On SQL Server nothing is translated.
//
// Translated on SQLite:
//  - table hints "(NOLOCK)" (also "WITH (NOLOCK)") are removed, one blank stays;
//  - "TOP n" after SELECT [DISTINCT] becomes "LIMIT n" at the end of the same SELECT;
//  - "OUTER APPLY (SELECT [TOP n] ... FROM t WHERE ...) a" on one table becomes
//    "LEFT JOIN t AS a ON a.rowid = (SELECT rowid FROM t WHERE ... LIMIT n)";
//  - ISNULL(a, b) -> IFNULL(a, b); "name = expr" items of a select list -> "expr AS name";
//  - CONVERT(<text type>, x[, style]) -> CAST(x AS TEXT) or strftime(...) for the date styles,
//    FORMAT(x, 'G', 'de-de') -> replace(CAST(x AS TEXT), '.', ',');
//  - @@version -> sqlite_version(); EXEC sp_databases -> the database list;
//  - INFORMATION_SCHEMA.TABLES (any letter case, also <db>.INFORMATION_SCHEMA.TABLES)
//    -> a subquery over sqlite_master that splits dotted names into schema and table;
//  - the catalogue views sys.tables, sys.indexes, sys.index_columns, sys.columns of
//    the index check -> subqueries over sqlite_master and SQLite's index and column
//    lists;
//  - CREATE INDEX and UPDATE on schema tables need only the schema-name rule;
//  - schema tables Verkauf.x, Rechnung.x, DEPRECATED.x, Amazon.x -> "Verkauf.x"
//    (the stand-in stores them under their dotted name), dbo.x -> x; a schema table
//    in FROM/JOIN without alias gets its bare name as alias, so columns qualified
//    by the bare table name still resolve;
//  - date literals the program writes ('YYYYMMDD', 'YYYYMMDD HH:MM:SS.mmm',
//    'YYYY-MM-DD') -> the stored form 'YYYY-MM-DD HH:MM:SS.SSS'. Only literals
//    compared with a date column (the ERP names them d + capital: dErstellt,
//    kb.dDatum) are touched, so a customer number that looks like a date stays.
class TSQLDialect
{
public:
    static QString ToSQLite(const QString& tsql);
};
