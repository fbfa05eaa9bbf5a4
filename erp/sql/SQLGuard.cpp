#include "erp/sql/SQLGuard.h"

#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

namespace {

enum class TokKind { Word, Number, String, Name, Symbol };

struct Token {
    TokKind Kind;
    QString Text;
    // Words in upper case. Words are ASCII only: the servers read a word as it
    // is written, so nothing is folded (no compatibility form, no look-alikes).
    QString Upper;
};

QSet<QString> WordSet(const char* words)
{
    QSet<QString> set;
    for (const QString& w : QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        set.insert(w);
    return set;
}

// The keywords a query is written with.
const QSet<QString>& QueryWords()
{
    static const QSet<QString> words = WordSet(
        "SELECT DISTINCT ALL TOP PERCENT TIES AS FROM WHERE AND OR NOT IN EXISTS BETWEEN LIKE ESCAPE IS NULL "
        "JOIN INNER LEFT RIGHT FULL OUTER CROSS APPLY ON GROUP BY HAVING ORDER ASC DESC UNION EXCEPT INTERSECT "
        "CASE WHEN THEN ELSE END OVER PARTITION ROWS ROW RANGE UNBOUNDED PRECEDING FOLLOWING CURRENT "
        "FOR XML JSON PATH AUTO RAW ROOT ELEMENTS XSINIL ABSENT TYPE EXPLICIT INCLUDE_NULL_VALUES "
        "WITHOUT_ARRAY_WRAPPER BINARY BASE64 COLLATE ANY SOME WITH RECURSIVE OFFSET FETCH NEXT FIRST LAST ONLY "
        "LIMIT NULLS PIVOT UNPIVOT WITHIN CURRENT_TIMESTAMP CURRENT_DATE CURRENT_TIME CURRENT_USER SESSION_USER "
        "SYSTEM_USER USER");
    return words;
}

// The query words SQL Server reserves: never a name, so never a part of a dotted one.
const QSet<QString>& ReservedQueryWords()
{
    static const QSet<QString> words = WordSet(
        "SELECT DISTINCT ALL TOP PERCENT AS FROM WHERE AND OR NOT IN EXISTS BETWEEN LIKE ESCAPE IS NULL JOIN INNER "
        "LEFT RIGHT FULL OUTER CROSS ON GROUP BY HAVING ORDER ASC DESC UNION EXCEPT INTERSECT CASE WHEN THEN ELSE "
        "END OVER FOR COLLATE ANY SOME WITH PIVOT UNPIVOT WITHIN CURRENT_TIMESTAMP CURRENT_DATE CURRENT_TIME "
        "CURRENT_USER SESSION_USER SYSTEM_USER USER");
    return words;
}

// Functions and types that may stand before "(": they compute a value from
// their arguments and nothing else. Both dialects' names.
const QSet<QString>& Functions()
{
    static const QSet<QString> words = WordSet(
        // aggregates and window functions
        "COUNT COUNT_BIG SUM AVG MIN MAX STDEV STDEVP VAR VARP STRING_AGG GROUPING GROUPING_ID GROUP_CONCAT TOTAL "
        "ROW_NUMBER RANK DENSE_RANK NTILE PERCENT_RANK CUME_DIST LAG LEAD FIRST_VALUE LAST_VALUE "
        // conversion and values
        "CAST CONVERT TRY_CAST TRY_CONVERT PARSE TRY_PARSE FORMAT ISNULL IFNULL COALESCE NULLIF IIF CHOOSE "
        "ISNUMERIC ISDATE TYPEOF NEWID RAND "
        // texts
        "LEN LENGTH DATALENGTH LEFT RIGHT SUBSTRING SUBSTR UPPER LOWER LTRIM RTRIM TRIM REPLACE REPLICATE "
        "REVERSE CHARINDEX PATINDEX INSTR CONCAT CONCAT_WS STUFF SPACE STR ASCII CHAR NCHAR UNICODE QUOTENAME "
        "SOUNDEX DIFFERENCE TRANSLATE PRINTF STRING_ESCAPE "
        // dates
        "GETDATE GETUTCDATE SYSDATETIME SYSUTCDATETIME SYSDATETIMEOFFSET DATEADD DATEDIFF DATEDIFF_BIG DATEPART "
        "DATENAME DAY MONTH YEAR EOMONTH DATEFROMPARTS DATETIMEFROMPARTS DATETIME2FROMPARTS TIMEFROMPARTS "
        "SWITCHOFFSET TODATETIMEOFFSET DATE TIME DATETIME JULIANDAY STRFTIME UNIXEPOCH "
        // numbers
        "ABS ROUND FLOOR CEILING CEIL POWER SQRT SQUARE SIGN EXP LOG LOG10 PI "
        // the database's own description
        "OBJECT_ID OBJECT_NAME SCHEMA_NAME SCHEMA_ID DB_NAME DB_ID COL_NAME TYPE_NAME SUSER_SNAME USER_NAME "
        "SQLITE_VERSION "
        // FOR XML PATH('x'), ROOT('x'), RAW('x')
        "PATH ROOT RAW "
        // types with a length or precision
        "DECIMAL NUMERIC VARCHAR NVARCHAR NCHAR VARBINARY BINARY DATETIME2 DATETIMEOFFSET FLOAT");
    return words;
}

// The table functions that may stand where a table does: the stand-in's
// description of its own tables (its dialect reads the server's catalogue
// views through them). Nothing else: SQL Server takes any name before "(" in
// that place as a table function of the database.
const QSet<QString>& TableFunctions()
{
    static const QSet<QString> words = WordSet("PRAGMA_TABLE_INFO PRAGMA_TABLE_XINFO PRAGMA_INDEX_LIST PRAGMA_INDEX_INFO");
    return words;
}

// The server's values that read like variables.
const QSet<QString>& SystemValues()
{
    static const QSet<QString> words = WordSet(
        "@@VERSION @@SERVERNAME @@SERVICENAME @@SPID @@LANGUAGE @@LANGID @@DATEFIRST @@DBTS @@MAX_PRECISION "
        "@@MAX_CONNECTIONS @@OPTIONS @@LOCK_TIMEOUT @@TEXTSIZE @@TRANCOUNT @@ROWCOUNT @@ERROR @@NESTLEVEL "
        "@@MICROSOFTVERSION");
    return words;
}

// Words either server reserves for something else than reading, or that start
// or steer something else: refused wherever they stand as words.
const QSet<QString>& RefusedWords()
{
    static const QSet<QString> words = WordSet(
        // SQL Server's reserved words that a query does not need
        "ADD ALTER AUTHORIZATION BACKUP BEGIN BREAK BROWSE BULK CASCADE CHECK CHECKPOINT CLOSE CLUSTERED "
        "COLUMN COMMIT COMPUTE CONSTRAINT CONTAINS CONTAINSTABLE CONTINUE CREATE CURSOR DATABASE DBCC "
        "DEALLOCATE DECLARE DEFAULT DELETE DENY DISK DISTRIBUTED DOUBLE DROP DUMP ERRLVL EXEC EXECUTE EXIT "
        "EXTERNAL FILE FILLFACTOR FOREIGN FREETEXT FREETEXTTABLE FUNCTION GOTO GRANT HOLDLOCK IDENTITY "
        "IDENTITY_INSERT IDENTITYCOL IF INDEX INSERT INTO KEY KILL LINENO LOAD MERGE NATIONAL NOCHECK "
        "NONCLUSTERED OF OFF OFFSETS OPEN OPENDATASOURCE OPENQUERY OPENROWSET OPENXML OPTION PLAN PRECISION "
        "PRIMARY PRINT PROC PROCEDURE PUBLIC RAISERROR READ READTEXT RECONFIGURE REFERENCES REPLICATION "
        "RESTORE RESTRICT RETURN REVERT REVOKE ROLLBACK ROWCOUNT ROWGUIDCOL RULE SAVE SCHEMA SECURITYAUDIT "
        "SEMANTICKEYPHRASETABLE SEMANTICSIMILARITYDETAILSTABLE SEMANTICSIMILARITYTABLE SET SETUSER SHUTDOWN "
        "STATISTICS TABLE TABLESAMPLE TEXTSIZE TO TRAN TRANSACTION TRIGGER TRUNCATE TSEQUAL UNIQUE UPDATE "
        "UPDATETEXT USE VALUES VARYING VIEW WAITFOR WHILE WRITETEXT "
        // statements and clauses SQL Server does not reserve the word for
        "THROW TRY CATCH RECEIVE SEND MOVE GET CONVERSATION DIALOG ENABLE DISABLE SIGNATURE SYMMETRIC "
        "ASYMMETRIC CERTIFICATE CREDENTIAL LOGIN SEQUENCE MAXRECURSION OUTPUT DELAY GO CALL SETERROR NOWAIT "
        // table hints
        "NOLOCK TABLOCK TABLOCKX XLOCK ROWLOCK PAGLOCK UPDLOCK READPAST READUNCOMMITTED READCOMMITTED "
        "READCOMMITTEDLOCK REPEATABLEREAD SERIALIZABLE SNAPSHOT FORCESEEK FORCESCAN NOEXPAND SPATIAL_WINDOW_MAX_CELLS "
        // SQLite
        "ATTACH DETACH PRAGMA VACUUM REINDEX ANALYZE EXPLAIN SAVEPOINT RELEASE RETURNING CONFLICT ABORT FAIL "
        "IGNORE INDEXED TEMP TEMPORARY VIRTUAL UPSERT DO NOTHING RAISE LOAD_EXTENSION FTS3_TOKENIZER");
    return words;
}

// Catalogue views and tables that describe the server rather than the ERP's
// database: its logins and their password hashes, linked servers, the files of
// every database, the disks, the services and the registry, other sessions.
// Refused wherever they stand as a name, with any schema or none (the old
// "sys…" views are found without one).
const QSet<QString>& ServerCatalogues()
{
    static const QSet<QString> words = WordSet(
        "SQL_LOGINS SERVER_PRINCIPALS SERVER_PERMISSIONS SERVER_ROLE_MEMBERS SERVER_PRINCIPAL_CREDENTIALS "
        "LINKED_LOGINS REMOTE_LOGINS SYSLOGINS SYSXLOGINS SYSREMOTELOGINS SYSOLEDBUSERS SYSSERVERS "
        "SYSLINKEDSERVERS SYSALTFILES SYSDEVICES SYSPROCESSES SYSPERFINFO MASTER_FILES BACKUP_DEVICES "
        "DM_SERVER_REGISTRY DM_SERVER_SERVICES DM_SERVER_MEMORY_DUMPS DM_SERVER_AUDIT_STATUS "
        "DM_OS_ENUMERATE_FIXED_DRIVES DM_OS_HOSTS DM_OS_LOADED_MODULES DM_OS_SYS_INFO DM_OS_WINDOWS_INFO "
        "DM_OS_HOST_INFO DM_EXEC_SESSIONS DM_EXEC_CONNECTIONS DM_EXEC_REQUESTS DM_EXEC_CACHED_PLANS "
        "DM_EXEC_QUERY_STATS");
    return words;
}

// The same, with names too plain to refuse unless the schema "sys" stands before them.
const QSet<QString>& ServerCataloguesOfSys()
{
    static const QSet<QString> words = WordSet("SERVERS CREDENTIALS LOGIN_TOKEN SERVER_EVENT_SESSIONS "
                                               "SERVER_AUDITS SERVER_FILE_AUDITS SERVER_TRIGGERS CONFIGURATIONS");
    return words;
}

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

bool IsAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool IsWordStart(QChar c)
{
    return IsAsciiLetter(c) || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

// A sign the servers may take as part of a word, in any script: where a word ends
// is found with these, and a word holding any that is not ASCII is refused whole.
bool IsAnyWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('_') || c == QLatin1Char('@')
        || c == QLatin1Char('#') || c == QLatin1Char('$');
}

bool IsWordChar(QChar c)
{
    return c.unicode() < 0x80 && IsAnyWordChar(c);
}

// Where a "--" comment ends: any line break either server might take as one.
bool IsLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsHexDigit(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The end of a quoted part opened at 'from' and closed by 'close' (doubled inside
// it stands for itself); -1 when it is not closed.
qsizetype QuotedEnd(const QString& s, qsizetype from, QChar close)
{
    const qsizetype n = s.size();
    for (qsizetype i = from + 1; i < n; ++i) {
        if (s.at(i) != close)
            continue;
        if (i + 1 < n && s.at(i + 1) == close) {
            ++i;
            continue;
        }
        return i + 1;
    }
    return -1;
}

// The operators of both dialects, longest first.
const char* const kOperators[] = {"<>", "!=", "<=", ">=", "!<", "!>", "||", "(", ")", ",", ".", "*", "+", "-",
                                  "/", "%", "=", "<", ">", "|", "&", "^", "~"};

// The end of the "--" comment at i: its line feed or the end of the text; -1 when a
// sign in it reads as a line break to one server and not to the other. Both servers
// end the comment at a line feed only; any other sign that reads as a line break
// (a bare carriage return, U+2028, …) might end it for one of them only.
qsizetype LineCommentEnd(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    while (i < n && s.at(i) != QLatin1Char('\n')) {
        const bool crlf = s.at(i) == QLatin1Char('\r') && i + 1 < n && s.at(i + 1) == QLatin1Char('\n');
        if (IsLineBreak(s.at(i)) && !crlf)
            return -1;
        ++i;
    }
    return i;
}

// The end of the number at i: hexadecimal (0x..), or decimal with its fraction and exponent.
qsizetype NumberEnd(const QString& s, qsizetype i)
{
    const qsizetype n = s.size();
    const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
    if (s.at(i) == QLatin1Char('0') && (next == QLatin1Char('x') || next == QLatin1Char('X'))) {
        i += 2;
        while (i < n && IsHexDigit(s.at(i)))
            ++i;
        return i;
    }
    while (i < n && IsDigit(s.at(i)))
        ++i;
    if (i < n && s.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && IsDigit(s.at(i)))
            ++i;
    }
    if (i < n && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < n && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
            ++j;
        if (j < n && IsDigit(s.at(j))) {
            i = j;
            while (i < n && IsDigit(s.at(i)))
                ++i;
        }
    }
    return i;
}

// The operator at i (the longest that fits); empty when none does.
QLatin1String OperatorAt(const QString& s, qsizetype i)
{
    for (const char* op : kOperators) {
        const QLatin1String o(op);
        if (QStringView(s).mid(i).startsWith(o))
            return o;
    }
    return QLatin1String();
}

// The tokens that count (no blanks and no comments). False with the cause when
// the text holds a part that is unclosed, ambiguous or no token of a query.
bool Tokenize(const QString& s, std::vector<Token>* out, QString* cause)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        const qsizetype start = i;
        if (IsBlank(c)) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            i = LineCommentEnd(s, i);
            if (i < 0) {
                *cause = QStringLiteral("--");
                return false;
            }
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // SQL Server nests these comments and SQLite does not: a comment
            // holding another "/*" would end at different places.
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0 || QStringView(s).mid(i + 2, end - i - 2).contains(QLatin1String("/*"))) {
                *cause = QStringLiteral("/*");
                return false;
            }
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const qsizetype end = QuotedEnd(s, i, c);
            if (end < 0) {
                *cause = QString(c);
                return false;
            }
            i = end;
            out->push_back({c == QLatin1Char('\'') ? TokKind::String : TokKind::Name, s.mid(start, i - start), {}});
        } else if (c == QLatin1Char('[')) {
            // "]]" stands for "]" on SQL Server only.
            const qsizetype end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0 || (end + 1 < n && s.at(end + 1) == QLatin1Char(']'))) {
                *cause = QStringLiteral("[");
                return false;
            }
            i = end + 1;
            out->push_back({TokKind::Name, s.mid(start, i - start), {}});
        } else if (IsDigit(c) || (c == QLatin1Char('.') && IsDigit(next))) {
            i = NumberEnd(s, i);
            // A word glued to a number ("1DROP", "0x1AS") is split differently by
            // the servers' readers.
            if (i < n && (IsAnyWordChar(s.at(i)) || s.at(i) == QLatin1Char('.'))) {
                while (i < n && IsAnyWordChar(s.at(i)))
                    ++i;
                *cause = s.mid(start, i - start);
                return false;
            }
            out->push_back({TokKind::Number, s.mid(start, i - start), {}});
        } else if (IsWordStart(c) || (c.unicode() >= 0x80 && IsAnyWordChar(c))) {
            // Outside strings, comments and quoted names only ASCII counts: the
            // servers do not fold look-alikes ("ＳＥＬＥＣＴ", "ſelect") into the
            // keywords a guard would read them as, they take them as names.
            bool ascii = true;
            while (i < n && IsAnyWordChar(s.at(i))) {
                ascii = ascii && s.at(i).unicode() < 0x80;
                ++i;
            }
            const QString word = s.mid(start, i - start);
            if (!ascii || !IsWordStart(c)) {
                *cause = word;
                return false;
            }
            if (i < n && s.at(i) == QLatin1Char('\'') && word.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
                // N'..': a string of the server's wide characters
                continue;
            }
            out->push_back({TokKind::Word, word, word.toUpper()});
        } else {
            const QLatin1String o = OperatorAt(s, i);
            if (o.isEmpty()) {
                *cause = QString(c);
                return false;
            }
            out->push_back({TokKind::Symbol, QString(o), {}});
            i += o.size();
        }
    }
    return true;
}

bool IsWord(const Token& t, const char* word)
{
    return t.Kind == TokKind::Word && t.Upper == QLatin1String(word);
}

bool IsSymbol(const Token& t, const char* symbol)
{
    return t.Kind == TokKind::Symbol && t.Text == QLatin1String(symbol);
}

// The dotted name that ends at token `last` ("sys.fn_x", "[dbo].[f]").
QString QualifiedName(const std::vector<Token>& t, size_t last)
{
    size_t first = last;
    while (first >= 2 && IsSymbol(t[first - 1], ".") && (t[first - 2].Kind == TokKind::Word || t[first - 2].Kind == TokKind::Name))
        first -= 2;
    QString name;
    for (size_t k = first; k <= last; ++k)
        name += t[k].Text;
    return name;
}

// Before "(" that opens table hints: the first hint when it is a refused word, else `cause`.
QString HintOr(const std::vector<Token>& t, size_t i, const QString& cause)
{
    if (i + 2 < t.size() && IsSymbol(t[i + 1], "(") && t[i + 2].Kind == TokKind::Word
        && RefusedWords().contains(t[i + 2].Upper))
        return t[i + 2].Text;
    return cause;
}

TSQLGuardVerdict Refused(const QString& cause)
{
    return {false, cause};
}

QString CodeOf(QChar c)
{
    return QStringLiteral("U+%1").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

// The first sign that a driver ends the text at, so that the server would run
// only what stands before it: U+0000, and a surrogate that is not one of a pair
// (no character at all). Its code ("U+0000"); empty when there is none.
QString CutSign(const QString& s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.unicode() == 0)
            return CodeOf(c);
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return CodeOf(c);
    }
    return QString();
}

// A name as the server looks it up: quotes removed, upper case, and folded to
// its compatibility form ("[ｓｑｌ_ｌｏｇｉｎｓ]" is "SQL_LOGINS": a width-insensitive
// collation finds the view under it).
QString FoldedName(const Token& t)
{
    QString name = t.Text;
    if (t.Kind == TokKind::Name && name.size() >= 2) {
        const QChar close = name.back();
        name = name.mid(1, name.size() - 2);
        if (close != QLatin1Char(']'))
            name.replace(QString(2, close), QString(close));
    }
    return name.normalized(QString::NormalizationForm_KC).toUpper();
}

// A dotted name ("a.b.c", "[a]..[c]") that starts at token `first`: its parts
// (folded; a part left out between two dots is empty) and the token of its last part.
struct TDottedName
{
    QStringList Parts;
    size_t Last = 0;
};

TDottedName DottedNameAt(const std::vector<Token>& t, size_t first)
{
    TDottedName name;
    size_t j = first;
    while (true) {
        name.Parts << FoldedName(t[j]);
        name.Last = j;
        size_t k = j + 1;
        int dots = 0;
        while (k < t.size() && IsSymbol(t[k], ".")) {
            ++dots;
            ++k;
        }
        if (dots == 0 || k >= t.size() || (t[k].Kind != TokKind::Word && t[k].Kind != TokKind::Name))
            break;
        for (int d = 1; d < dots; ++d)
            name.Parts << QString();
        j = k;
    }
    return name;
}

QString TextOf(const std::vector<Token>& t, size_t first, size_t last)
{
    QString text;
    for (size_t k = first; k <= last; ++k)
        text += t[k].Text;
    return text;
}

// Whether the dotted name may stand: it names something of the ERP's database
// `database` (its exact name, any letter case; empty: not known), not a table of
// another database or server, a temporary table (tempdb) or a view of the server.
bool NameInERPDatabase(const TDottedName& name, const QString& database)
{
    const qsizetype n = name.Parts.size();
    // server.database.schema.table and longer: a linked server, or a column of
    // another database's table
    if (n >= 4)
        return false;
    if (n == 3 && (database.isEmpty() || name.Parts.front().compare(database, Qt::CaseInsensitive) != 0))
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        const QString& part = name.Parts.at(k);
        if (part.startsWith(QLatin1Char('#')) || ServerCatalogues().contains(part))
            return false;
        if (k > 0 && name.Parts.at(k - 1) == QLatin1String("SYS") && ServerCataloguesOfSys().contains(part))
            return false;
    }
    return true;
}

// The first token of a value that ends at token `last`: a number or a
// parenthesised expression; -1 when it is neither.
long ValueStartBefore(const std::vector<Token>& t, long last)
{
    if (last < 0)
        return -1;
    if (t[last].Kind == TokKind::Number)
        return last;
    if (!IsSymbol(t[last], ")"))
        return -1;
    int depth = 0;
    for (long k = last; k >= 0; --k) {
        if (IsSymbol(t[k], ")"))
            ++depth;
        else if (IsSymbol(t[k], "(") && --depth == 0)
            return k;
    }
    return -1;
}

// The last token of a value that starts at token `first`, as above.
long ValueEndAfter(const std::vector<Token>& t, size_t first)
{
    if (first >= t.size())
        return -1;
    if (t[first].Kind == TokKind::Number)
        return long(first);
    if (!IsSymbol(t[first], "("))
        return -1;
    int depth = 0;
    for (size_t k = first; k < t.size(); ++k) {
        if (IsSymbol(t[k], "("))
            ++depth;
        else if (IsSymbol(t[k], ")") && --depth == 0)
            return long(k);
    }
    return -1;
}

bool IsRowWord(const Token& t)
{
    return IsWord(t, "ROWS") || IsWord(t, "ROW");
}

// FETCH at token i belongs to "OFFSET n ROWS FETCH NEXT|FIRST m ROWS ONLY" (n
// and m numbers or parenthesised): nothing else may follow a statement's rows
// with FETCH (a cursor's FETCH would be a second statement).
bool FetchOfOffset(const std::vector<Token>& t, size_t i)
{
    const long rows = long(i) - 1;
    if (rows < 1 || !IsRowWord(t[rows]))
        return false;
    const long value = ValueStartBefore(t, rows - 1);
    if (value < 1 || !IsWord(t[value - 1], "OFFSET"))
        return false;
    if (i + 1 >= t.size() || !(IsWord(t[i + 1], "NEXT") || IsWord(t[i + 1], "FIRST")))
        return false;
    const long end = ValueEndAfter(t, i + 2);
    return end >= 0 && size_t(end) + 2 < t.size() && IsRowWord(t[end + 1]) && IsWord(t[end + 2], "ONLY");
}

// Words after which, at their own depth, no table source follows until the next FROM.
bool EndsFromClause(const Token& t)
{
    static const QSet<QString> words = WordSet("SELECT WHERE GROUP HAVING ORDER UNION EXCEPT INTERSECT FOR LIMIT "
                                               "OFFSET WINDOW");
    return t.Kind == TokKind::Word && words.contains(t.Upper);
}

// A cause to refuse the query, or none.
using TRefusal = std::optional<QString>;

// What refuses the text before it is read as tokens: a sign the drivers end the
// text at (what ran would be a part of what was checked), and the ODBC escapes
// ({fn ..}, {call ..}, {x ..}) that drivers rewrite before they send the text,
// some of them even inside comments and strings.
TRefusal RefusedText(const QString& sql)
{
    const QString cut = CutSign(sql);
    if (!cut.isEmpty())
        return cut;
    for (const QChar brace : {QLatin1Char('{'), QLatin1Char('}')})
        if (sql.contains(brace))
            return QString(brace);
    // The long form of the same escapes hides in a comment: --(*vendor(...),product(...) ... *)--
    if (sql.contains(QLatin1String("--(*")))
        return QStringLiteral("--(*");
    return std::nullopt;
}

// A word before "(" (t[i]): a function of a schema, a table function where a table
// stands, or a function of an expression.
TRefusal RefusedCall(const std::vector<Token>& t, size_t i, bool qualified, bool tableSource, bool cteName)
{
    const Token& tok = t[i];
    const QString& w = tok.Upper;
    if (qualified)
        return QualifiedName(t, i); // a function of a schema: sys.fn_..., dbo.f(...)
    // Where a table stands, SQL Server takes any name before "(" as a
    // table function of the database ("FROM ROOT(1)"): the listed
    // functions are functions only in an expression.
    if (tableSource) {
        if (!TableFunctions().contains(w))
            return HintOr(t, i, tok.Text); // also the old hint form "FROM tkunde (XLOCK)"
    } else if (!QueryWords().contains(w) && !Functions().contains(w) && !cteName)
        return HintOr(t, i, tok.Text); // also the old hint form "tkunde (XLOCK)"
    return std::nullopt;
}

// The walk over the tokens of a query that starts with SELECT or WITH: the depth
// of parentheses, the open CASEs, and whether the SELECT the statement is about
// has been seen.
class TQueryWalk
{
public:
    TQueryWalk(const std::vector<Token>& tokens, const QString& database, bool withClause)
        : t(tokens), m_database(database), m_mainSelect(!withClause)
    {
    }

    // The cause when the token at i refuses the query.
    TRefusal Step(size_t i)
    {
        const Token& tok = t[i];
        const Token* before = i > 0 ? &t[i - 1] : nullptr;
        const Token* after = i + 1 < t.size() ? &t[i + 1] : nullptr;
        const bool call = after && IsSymbol(*after, "(");
        // Where a table (or a table function) is named: after FROM, JOIN, APPLY,
        // a "," of a FROM clause, or a "(" that stands in such a place itself.
        const bool tableSource = before
            && (IsWord(*before, "FROM") || IsWord(*before, "JOIN") || IsWord(*before, "APPLY")
                || ((IsSymbol(*before, ",") || IsSymbol(*before, "(")) && m_fromClause.back()));
        if (tok.Kind == TokKind::Symbol)
            return SymbolStep(tok, before, tableSource);
        const bool keyword = tok.Kind == TokKind::Word && ReservedQueryWords().contains(tok.Upper);
        if ((tok.Kind == TokKind::Word || tok.Kind == TokKind::Name) && !keyword && !(before && IsSymbol(*before, "."))) {
            const TDottedName name = DottedNameAt(t, i);
            if (!NameInERPDatabase(name, m_database))
                return TextOf(t, i, name.Last);
        }
        // A name before "(" is the column list of a common table expression.
        const bool cteName = !m_mainSelect && m_depth == 0 && before
            && (IsWord(*before, "WITH") || IsWord(*before, "RECURSIVE") || IsSymbol(*before, ","));
        if (tok.Kind == TokKind::Name) {
            if (call && !cteName)
                return QualifiedName(t, i);
            return std::nullopt;
        }
        if (tok.Kind != TokKind::Word)
            return std::nullopt;
        return WordStep(i, before, after, call, tableSource, cteName);
    }

    // The cause when the query ends with something left open.
    TRefusal Finish() const
    {
        if (!m_mainSelect)
            return t.back().Text;
        if (m_depth != 0)
            return QStringLiteral("(");
        if (m_openCase != 0)
            return QStringLiteral("CASE");
        return std::nullopt;
    }

private:
    TRefusal SymbolStep(const Token& tok, const Token* before, bool tableSource)
    {
        if (IsSymbol(tok, "(")) {
            ++m_depth;
            m_fromClause.push_back(tableSource);
        } else if (IsSymbol(tok, ")")) {
            if (--m_depth < 0)
                return tok.Text;
            m_fromClause.pop_back();
        } else if (IsSymbol(tok, ".")) {
            // Only between the parts of a name ("a.b", "a..b", "t.*"): a name
            // that starts with "." or a method of a value (".value(...)") is not read here.
            const bool afterName = before
                && ((before->Kind == TokKind::Word && !ReservedQueryWords().contains(before->Upper))
                    || before->Kind == TokKind::Name || IsSymbol(*before, "."));
            if (!afterName)
                return tok.Text;
        }
        return std::nullopt;
    }

    TRefusal WordStep(size_t i, const Token* before, const Token* after, bool call, bool tableSource, bool cteName)
    {
        const Token& tok = t[i];
        const QString& w = tok.Upper;
        if (RefusedWords().contains(w))
            return tok.Text;
        if (w.startsWith(QLatin1String("@@"))) {
            if (!SystemValues().contains(w))
                return tok.Text;
            return std::nullopt;
        }
        if (w.startsWith(QLatin1Char('@')))
            return tok.Text; // variables and parameters
        const bool qualified = before && IsSymbol(*before, ".");
        if (call) {
            if (TRefusal refusal = RefusedCall(t, i, qualified, tableSource, cteName))
                return refusal;
        }
        if (qualified)
            return std::nullopt; // a column or table of that name
        if (w == QLatin1String("FROM")) {
            m_fromClause.back() = true;
        } else if (EndsFromClause(tok)) {
            m_fromClause.back() = false;
        }
        return ClauseWordStep(i, before, after);
    }

    // The words that are allowed only in certain places.
    TRefusal ClauseWordStep(size_t i, const Token* before, const Token* after)
    {
        const Token& tok = t[i];
        const QString& w = tok.Upper;
        if (w == QLatin1String("WITH")) {
            // Only the list of common table expressions and TOP n WITH TIES.
            if (i != 0 && !(after && IsWord(*after, "TIES")))
                return HintOr(t, i, tok.Text); // WITH (TABLOCKX, HOLDLOCK)
        } else if (w == QLatin1String("CASE")) {
            ++m_openCase;
        } else if (w == QLatin1String("END")) {
            // Only a CASE ends here; any other END belongs to a further statement.
            if (m_openCase == 0)
                return tok.Text;
            --m_openCase;
        } else if (w == QLatin1String("FOR")) {
            if (!(after && (IsWord(*after, "XML") || IsWord(*after, "JSON"))))
                return tok.Text;
        } else if (w == QLatin1String("FETCH")) {
            // ORDER BY .. OFFSET n ROWS FETCH NEXT m ROWS ONLY, nothing else
            if (!FetchOfOffset(t, i))
                return tok.Text;
        } else if (w == QLatin1String("NEXT")) {
            // not NEXT VALUE FOR, which takes a number from a sequence for good
            if (!(before && IsWord(*before, "FETCH")))
                return tok.Text;
        } else if (w == QLatin1String("SELECT") && m_depth == 0 && i > 0) {
            // Outside parentheses a SELECT continues the statement only after a set
            // operator, or as the query that follows the WITH list.
            const bool setOperator = IsWord(*before, "UNION") || IsWord(*before, "ALL") || IsWord(*before, "EXCEPT")
                || IsWord(*before, "INTERSECT");
            if (setOperator && m_mainSelect) {
                // continues the query
            } else if (!m_mainSelect && IsSymbol(*before, ")")) {
                m_mainSelect = true;
            } else {
                return tok.Text;
            }
        }
        return std::nullopt;
    }

    const std::vector<Token>& t;
    const QString& m_database;
    int m_depth = 0;
    int m_openCase = 0;
    bool m_mainSelect; // the SELECT the statement is about has been seen
    // By depth of parentheses: whether a "," there separates table sources (a
    // FROM clause runs, or the parenthesis itself stands where a table does).
    std::vector<bool> m_fromClause{false};
};

}

TSQLGuardVerdict TSQLGuard::Check(const QString& sql, const QString& database)
{
    if (const TRefusal refusal = RefusedText(sql))
        return Refused(*refusal);
    std::vector<Token> t;
    QString cause;
    if (!Tokenize(sql, &t, &cause))
        return Refused(cause);
    if (t.empty())
        return Refused(QString());
    const bool withClause = IsWord(t.front(), "WITH");
    if (!withClause && !IsWord(t.front(), "SELECT"))
        return Refused(t.front().Text);

    TQueryWalk walk(t, database, withClause);
    for (size_t i = 0; i < t.size(); ++i)
        if (const TRefusal refusal = walk.Step(i))
            return Refused(*refusal);
    if (const TRefusal refusal = walk.Finish())
        return Refused(*refusal);
    return {true, QString()};
}
