#include "erp/SQLGuard.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace {

enum class TokKind { Word, Number, String, Name, Symbol };

struct Token {
    TokKind Kind;
    QString Text;
    // Words in compatibility form and upper case ("ＤＲＯＰ" and "drop" are "DROP"),
    // so a look-alike spelling cannot slip past the lists.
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
        "SQLITE_VERSION PRAGMA_TABLE_INFO PRAGMA_TABLE_XINFO PRAGMA_INDEX_LIST PRAGMA_INDEX_INFO "
        // FOR XML PATH('x'), ROOT('x'), RAW('x')
        "PATH ROOT RAW "
        // types with a length or precision
        "DECIMAL NUMERIC VARCHAR NVARCHAR NCHAR VARBINARY BINARY DATETIME2 DATETIMEOFFSET FLOAT");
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

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\v' || u == u'\f';
}

bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || c == QLatin1Char('$');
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
            // Both servers end the comment at a line feed only. Any other sign
            // that reads as a line break (a bare carriage return, U+2028, …)
            // might end it for one of them and not for the other: refused.
            while (i < n && s.at(i) != QLatin1Char('\n')) {
                const bool crlf = s.at(i) == QLatin1Char('\r') && i + 1 < n && s.at(i + 1) == QLatin1Char('\n');
                if (IsLineBreak(s.at(i)) && !crlf) {
                    *cause = QStringLiteral("--");
                    return false;
                }
                ++i;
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
            if (c == QLatin1Char('0') && (next == QLatin1Char('x') || next == QLatin1Char('X'))) {
                i += 2;
                while (i < n && IsHexDigit(s.at(i)))
                    ++i;
            } else {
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
            }
            // A word glued to a number ("1DROP", "0x1AS") is split differently by
            // the servers' readers.
            if (i < n && (IsWordChar(s.at(i)) || s.at(i) == QLatin1Char('.'))) {
                while (i < n && IsWordChar(s.at(i)))
                    ++i;
                *cause = s.mid(start, i - start);
                return false;
            }
            out->push_back({TokKind::Number, s.mid(start, i - start), {}});
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s.at(i)))
                ++i;
            const QString word = s.mid(start, i - start);
            if (i < n && s.at(i) == QLatin1Char('\'') && word.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) {
                // N'..': a string of the server's wide characters
                continue;
            }
            out->push_back({TokKind::Word, word, word.normalized(QString::NormalizationForm_KC).toUpper()});
        } else {
            bool known = false;
            for (const char* op : kOperators) {
                const QLatin1String o(op);
                if (QStringView(s).mid(i).startsWith(o)) {
                    out->push_back({TokKind::Symbol, QString(o), {}});
                    i += o.size();
                    known = true;
                    break;
                }
            }
            if (!known) {
                *cause = QString(c);
                return false;
            }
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

}

TSQLGuardVerdict TSQLGuard::Check(const QString& sql)
{
    // ODBC drivers rewrite escapes ({fn ..}, {call ..}, {x ..}) before they send
    // the text, some of them even inside comments and strings.
    for (const QChar brace : {QLatin1Char('{'), QLatin1Char('}')})
        if (sql.contains(brace))
            return Refused(QString(brace));
    // The long form of the same escapes hides in a comment: --(*vendor(...),product(...) ... *)--
    if (sql.contains(QLatin1String("--(*")))
        return Refused(QStringLiteral("--(*"));

    std::vector<Token> t;
    QString cause;
    if (!Tokenize(sql, &t, &cause))
        return Refused(cause);
    if (t.empty())
        return Refused(QString());
    const bool withClause = IsWord(t.front(), "WITH");
    if (!withClause && !IsWord(t.front(), "SELECT"))
        return Refused(t.front().Text);

    int depth = 0;
    int openCase = 0;
    bool mainSelect = !withClause; // the SELECT the statement is about has been seen
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        const Token* before = i > 0 ? &t[i - 1] : nullptr;
        const Token* after = i + 1 < t.size() ? &t[i + 1] : nullptr;
        const bool call = after && IsSymbol(*after, "(");
        if (tok.Kind == TokKind::Symbol) {
            if (IsSymbol(tok, "(")) {
                ++depth;
            } else if (IsSymbol(tok, ")")) {
                if (--depth < 0)
                    return Refused(tok.Text);
            }
            continue;
        }
        // A name before "(" is the column list of a common table expression.
        const bool cteName = !mainSelect && depth == 0 && before
            && (IsWord(*before, "WITH") || IsWord(*before, "RECURSIVE") || IsSymbol(*before, ","));
        if (tok.Kind == TokKind::Name) {
            if (call && !cteName)
                return Refused(QualifiedName(t, i));
            continue;
        }
        if (tok.Kind != TokKind::Word)
            continue;

        const QString& w = tok.Upper;
        if (RefusedWords().contains(w))
            return Refused(tok.Text);
        if (w.startsWith(QLatin1String("@@"))) {
            if (!SystemValues().contains(w))
                return Refused(tok.Text);
            continue;
        }
        if (w.startsWith(QLatin1Char('@')))
            return Refused(tok.Text); // variables and parameters
        const bool qualified = before && IsSymbol(*before, ".");
        if (call) {
            if (qualified)
                return Refused(QualifiedName(t, i)); // a function of a schema: sys.fn_..., dbo.f(...)
            if (!QueryWords().contains(w) && !Functions().contains(w) && !cteName)
                return Refused(HintOr(t, i, tok.Text)); // also the old hint form "tkunde (XLOCK)"
        }
        if (qualified)
            continue; // a column or table of that name
        if (w == QLatin1String("WITH")) {
            // Only the list of common table expressions and TOP n WITH TIES.
            if (i != 0 && !(after && IsWord(*after, "TIES")))
                return Refused(HintOr(t, i, tok.Text)); // WITH (TABLOCKX, HOLDLOCK)
        } else if (w == QLatin1String("CASE")) {
            ++openCase;
        } else if (w == QLatin1String("END")) {
            // Only a CASE ends here; any other END belongs to a further statement.
            if (openCase == 0)
                return Refused(tok.Text);
            --openCase;
        } else if (w == QLatin1String("FOR")) {
            if (!(after && (IsWord(*after, "XML") || IsWord(*after, "JSON"))))
                return Refused(tok.Text);
        } else if (w == QLatin1String("FETCH")) {
            // ORDER BY .. OFFSET n ROWS FETCH NEXT m ROWS ONLY
            if (!(before && (IsWord(*before, "ROWS") || IsWord(*before, "ROW"))))
                return Refused(tok.Text);
        } else if (w == QLatin1String("NEXT")) {
            // not NEXT VALUE FOR, which takes a number from a sequence for good
            if (!(before && IsWord(*before, "FETCH")))
                return Refused(tok.Text);
        } else if (w == QLatin1String("SELECT") && depth == 0 && i > 0) {
            // Outside parentheses a SELECT continues the statement only after a set
            // operator, or as the query that follows the WITH list.
            const bool setOperator = IsWord(*before, "UNION") || IsWord(*before, "ALL") || IsWord(*before, "EXCEPT")
                || IsWord(*before, "INTERSECT");
            if (setOperator && mainSelect) {
                // continues the query
            } else if (!mainSelect && IsSymbol(*before, ")")) {
                mainSelect = true;
            } else {
                return Refused(tok.Text);
            }
        }
    }
    if (!mainSelect)
        return Refused(t.back().Text);
    if (depth != 0)
        return Refused(QStringLiteral("("));
    if (openCase != 0)
        return Refused(QStringLiteral("CASE"));
    return {true, QString()};
}
