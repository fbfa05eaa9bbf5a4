#include "erp/SQLGuard.h"

#include <QSet>

#include <optional>
#include <vector>

namespace {

enum class TokKind { Word, Number, Quoted, Symbol };

struct Token {
    TokKind Kind;
    QString Text;
    // Words in compatibility form and upper case ("ＤＲＯＰ" and "drop" are "DROP"),
    // so a look-alike spelling cannot slip past the word list.
    QString Upper = Text.normalized(QString::NormalizationForm_KC).toUpper();
};

// Words that make a statement do more than read, wherever they stand: writes and
// schema changes, running procedures or other code, transactions and session
// settings, and reaching out to files, other servers or native libraries.
const QSet<QString>& RefusedWords()
{
    static const QSet<QString> words = {
        // SQL Server
        QStringLiteral("INTO"), QStringLiteral("EXEC"), QStringLiteral("EXECUTE"), QStringLiteral("INSERT"),
        QStringLiteral("UPDATE"), QStringLiteral("DELETE"), QStringLiteral("MERGE"), QStringLiteral("TRUNCATE"),
        QStringLiteral("ALTER"), QStringLiteral("CREATE"), QStringLiteral("DROP"), QStringLiteral("GRANT"),
        QStringLiteral("REVOKE"), QStringLiteral("DENY"), QStringLiteral("BACKUP"), QStringLiteral("RESTORE"),
        QStringLiteral("DBCC"), QStringLiteral("SHUTDOWN"), QStringLiteral("KILL"), QStringLiteral("USE"),
        QStringLiteral("SET"), QStringLiteral("DECLARE"), QStringLiteral("BEGIN"), QStringLiteral("COMMIT"),
        QStringLiteral("ROLLBACK"), QStringLiteral("SAVE"), QStringLiteral("WAITFOR"), QStringLiteral("BULK"),
        QStringLiteral("OPENROWSET"), QStringLiteral("OPENQUERY"), QStringLiteral("OPENDATASOURCE"),
        // further statements of SQL Server that change data or server state
        QStringLiteral("WRITETEXT"), QStringLiteral("UPDATETEXT"), QStringLiteral("RECONFIGURE"),
        QStringLiteral("CHECKPOINT"), QStringLiteral("RECEIVE"), QStringLiteral("SEND"), QStringLiteral("MOVE"),
        QStringLiteral("ENABLE"), QStringLiteral("DISABLE"), QStringLiteral("SETUSER"), QStringLiteral("REVERT"),
        // the ODBC call escape {call proc}
        QStringLiteral("CALL"),
        // SQLite
        QStringLiteral("ATTACH"), QStringLiteral("DETACH"), QStringLiteral("PRAGMA"), QStringLiteral("LOAD_EXTENSION"),
    };
    return words;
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

// The tokens that count (no blanks and no comments); nothing when the text holds
// an unclosed or ambiguous part.
std::optional<std::vector<Token>> Tokenize(const QString& s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        const QChar next = i + 1 < n ? s.at(i + 1) : QChar();
        const qsizetype start = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
            while (i < n && !IsLineBreak(s.at(i)))
                ++i;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            // SQL Server nests these comments and SQLite does not: a comment
            // holding another "/*" would end at different places.
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype nested = s.indexOf(QLatin1String("/*"), i + 2);
            if (end < 0 || (nested >= 0 && nested < end))
                return std::nullopt;
            i = end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            const qsizetype end = QuotedEnd(s, i, c);
            if (end < 0)
                return std::nullopt;
            i = end;
            out.push_back({TokKind::Quoted, s.mid(start, i - start)});
        } else if (c == QLatin1Char('[')) {
            // "]]" stands for "]" on SQL Server only.
            const qsizetype end = s.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0 || (end + 1 < n && s.at(end + 1) == QLatin1Char(']')))
                return std::nullopt;
            i = end + 1;
            out.push_back({TokKind::Quoted, s.mid(start, i - start)});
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
            if (i < n && (IsWordChar(s.at(i)) || s.at(i) == QLatin1Char('.')))
                return std::nullopt;
            out.push_back({TokKind::Number, s.mid(start, i - start)});
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s.at(i)))
                ++i;
            out.push_back({TokKind::Word, s.mid(start, i - start)});
        } else {
            ++i;
            out.push_back({TokKind::Symbol, QString(c)});
        }
    }
    return out;
}

bool IsWord(const Token& t, const char* word)
{
    return t.Kind == TokKind::Word && t.Upper == QLatin1String(word);
}

bool IsSymbol(const Token& t, char symbol)
{
    return t.Kind == TokKind::Symbol && t.Text == QLatin1Char(symbol);
}

}

bool TSQLGuard::IsReadOnlyStatement(const QString& sql)
{
    const std::optional<std::vector<Token>> parsed = Tokenize(sql);
    if (!parsed || parsed->empty())
        return false;
    const std::vector<Token>& t = *parsed;
    const bool withClause = IsWord(t.front(), "WITH");
    if (!withClause && !IsWord(t.front(), "SELECT"))
        return false;

    int depth = 0;
    int openCase = 0;
    bool mainSelect = !withClause; // the SELECT the statement is about has been seen
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& tok = t[i];
        if (IsSymbol(tok, ';'))
            return false;
        if (IsSymbol(tok, '(')) {
            ++depth;
        } else if (IsSymbol(tok, ')')) {
            if (--depth < 0)
                return false;
        }
        if (tok.Kind != TokKind::Word)
            continue;
        if (RefusedWords().contains(tok.Upper))
            return false;
        if (IsWord(tok, "CASE")) {
            ++openCase;
        } else if (IsWord(tok, "END")) {
            // Only a CASE ends here; any other END belongs to a further statement.
            if (openCase == 0)
                return false;
            --openCase;
        } else if (IsWord(tok, "SELECT") && depth == 0 && i > 0) {
            // Outside parentheses a SELECT continues the statement only after a set
            // operator, or as the query that follows the WITH list.
            const Token& before = t[i - 1];
            const bool setOperator = IsWord(before, "UNION") || IsWord(before, "ALL") || IsWord(before, "EXCEPT")
                || IsWord(before, "INTERSECT");
            if (setOperator && mainSelect) {
                // continues the query
            } else if (!mainSelect && IsSymbol(before, ')')) {
                mainSelect = true;
            } else {
                return false;
            }
        }
    }
    return mainSelect && depth == 0 && openCase == 0;
}
