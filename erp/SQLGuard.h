#pragma once
#include <QString>

// Decides whether a statement typed by a person may run as a read-only query
// against the ERP database (SQL Server, or the SQLite stand-in).
//
// The text is split into the tokens both dialects share: words, numbers,
// strings ('..' with '' inside), quoted names ("..", [..], `..`), comments
// (-- to the end of the line, /* .. */) and single symbols. A statement passes
// only when
//  - it is one statement: no ";" and, outside parentheses, no SELECT that does
//    not continue the statement (SQL Server runs "SELECT 1 SELECT 2" as two);
//  - it starts with SELECT, or with WITH and goes on to a SELECT;
//  - none of its words is a verb that writes, runs code, changes the session or
//    reaches outside the database (INTO, EXEC, COMMIT, OPENROWSET, load_extension ...).
//    Words inside strings, comments and quoted names do not count, and a name that
//    merely contains such a verb (dLastUpdate, tDeletedItems) is a different word;
//  - nothing in it could be read differently by the two dialects or the ODBC
//    layer: an unclosed string, name or comment, a comment opened inside a
//    comment, "]]" inside a bracketed name, a number glued to a word ("1DROP"),
//    an ODBC call escape.
class TSQLGuard
{
public:
    static bool IsReadOnlyStatement(const QString& sql);
};
