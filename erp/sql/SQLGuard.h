#pragma once
#include <QString>

// Whether a statement may run, and when not, the word or sign that stopped it.
struct TSQLGuardVerdict
{
    bool Allowed = false;
    QString Cause;
};

// Decides whether a statement typed by a person may run as a read-only query
// against the ERP database (SQL Server, or the SQLite stand-in). It is an
// allow-list: what it does not know is refused.
//
// The text is split into the tokens both dialects share: words, numbers,
// strings ('..' with '' inside, also N'..'), quoted names ("..", [..], `..`),
// comments (-- to the end of the line, /* .. */) and signs. A statement passes
// only when
//  - it is one statement: no ";" and, outside parentheses, no SELECT that does
//    not continue the statement (SQL Server runs "SELECT 1 SELECT 2" as two);
//  - it starts with SELECT, or with WITH and goes on to a SELECT;
//  - each word is a keyword of a query (SELECT, FROM, JOIN, CASE, FOR XML, ...),
//    a name, or, before "(", a listed function or type. Words that either server
//    reserves for anything else (writes, EXEC, transactions, control of flow,
//    PRINT, RAISERROR, THROW, OPTION, table hints, NEXT VALUE FOR, keys and
//    signatures, ...) are refused wherever they stand as words; inside strings,
//    comments and quoted names they do not count, and a name that merely
//    contains one (dLastUpdate, tIfCode) is a different word;
//  - a function is called by its bare name: a schema's function (sys.fn_...,
//    dbo.x(...)) is refused, as is every function that is not listed (the
//    server's file system, fts3_tokenizer, load_extension, ...);
//  - WITH stands only at the start (or in TOP n WITH TIES): no table hints;
//  - its signs are operators, parentheses, "," and ".";
//  - every table it names lies in the ERP's database: no four-part name (linked
//    servers), no three-part name of another database, no temporary table
//    ("#x", "##x": tempdb), and no catalogue view of the server itself (logins
//    and their password hashes, the files of every database, drives, services,
//    registry, other sessions: sys.sql_logins, sys.master_files, ...);
//  - a function stands in an expression only: where a table stands ("FROM
//    ROOT(1)"), SQL Server takes a name before "(" as a table function (there
//    only the stand-in's pragma_table_info and its kin pass, which its dialect
//    reads the catalogue views through); FETCH
//    only as in OFFSET n ROWS FETCH NEXT m ROWS ONLY;
//  - nothing in it could be read differently by the two dialects or the ODBC
//    layer: no U+0000 and no lone surrogate (drivers end the text there), words
//    in ASCII only (the servers read "ＳＥＬＥＣＴ" or "ſelect" as names, not as the
//    keywords they look like), no "{" or "}" anywhere (drivers rewrite ODBC escapes even inside
//    comments), no unclosed string, name or comment, no comment opened inside a
//    comment, no "]]" inside a bracketed name, no number glued to a word
//    ("1DROP"), no blank other than space, tab and line breaks.
class TSQLGuard
{
public:
    // `database`: the name of the ERP's database, the only one a three-part
    // name may name (empty: not known, no three-part name passes).
    static TSQLGuardVerdict Check(const QString& sql, const QString& database = QString());
    static bool IsReadOnlyStatement(const QString& sql) { return Check(sql).Allowed; }
};
