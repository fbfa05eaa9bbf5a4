/*
 * Translates one T-SQL statement into SQLite SQL. Tokenize splits the text into a flat vector of
 * tokens whose texts, joined in order, give back the input exactly, so untouched parts survive
 * verbatim. ToSQLite runs a fixed sequence of rewrite passes that edit that vector in place. Some
 * passes insert whole Raw tokens holding many words, so the vector is joined and tokenized again
 * at two points; later passes can then see inside that text. Each pass leaves any shape it does
 * not fully recognise unchanged.
 */
#include "erp/sql/SQLDialect.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>

#include <optional>
#include <vector>

namespace {

// Tokenize never produces Raw; only the rewrite passes create it, for replacement text that later
// passes must treat as one opaque unit until the next retokenization.
enum class TokKind { Space, Word, Number, String, QuotedIdent, Comment, Punct, Raw };

// Text keeps every source character, including quotes, brackets and comment markers, which is what
// lets Join rebuild the statement unchanged.
struct Token {
    TokKind Kind;
    QString Text;
};

using Tokens = std::vector<Token>;

// Allowing '@' and '#' as a first character makes names such as @@version, @variable or #temp
// single Word tokens, so the keyword and variable tests below see them whole.
bool IsWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#');
}

// Digits and '$' may continue a word but not start it; a leading digit goes to the Number branch
// instead.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
        || c == QLatin1Char('$');
}

// Each branch consumes at least one character, so the loop always ends, and every character lands
// in exactly one token.
Tokens Tokenize(const QString& s)
{
    Tokens out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && s.at(i).isSpace())
                ++i;
            out.push_back({TokKind::Space, s.mid(start, i - start)});
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            // A line comment stops before the newline, so the newline becomes the start of the
            // following Space token.
            while (i < n && s.at(i) != QLatin1Char('\n'))
                ++i;
            out.push_back({TokKind::Comment, s.mid(start, i - start)});
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            // An unterminated block comment swallows the rest of the input as one Comment token.
            i = end < 0 ? n : end + 2;
            out.push_back({TokKind::Comment, s.mid(start, i - start)});
        } else if (c == QLatin1Char('\'')) {
            ++i;
            while (i < n) {
                if (s.at(i) == QLatin1Char('\'')) {
                    // A doubled quote is an escaped quote inside the literal, so 'it''s' stays one
                    // String token; an unterminated literal runs to the end of the input.
                    if (i + 1 < n && s.at(i + 1) == QLatin1Char('\'')) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            out.push_back({TokKind::String, s.mid(start, i - start)});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            // Double-quoted and bracketed identifiers are both QuotedIdent; the token ends at the
            // first closing character, or at the end of input if none follows.
            const QChar close = c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']');
            ++i;
            while (i < n && s.at(i) != close)
                ++i;
            if (i < n)
                ++i;
            out.push_back({TokKind::QuotedIdent, s.mid(start, i - start)});
        } else if (c.isDigit()) {
            // Dots are taken along with digits, so 1.5 is one Number; a sign is never part of it
            // and arrives as a separate Punct.
            while (i < n && (s.at(i).isDigit() || s.at(i) == QLatin1Char('.')))
                ++i;
            out.push_back({TokKind::Number, s.mid(start, i - start)});
        } else if (IsWordStart(c)) {
            while (i < n && IsWordChar(s.at(i)))
                ++i;
            out.push_back({TokKind::Word, s.mid(start, i - start)});
        } else {
            // Only these pairs form one Punct; anything else, such as "=<", becomes two
            // single-character Punct tokens.
            static const QStringList twoChar = {QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                                QStringLiteral("!="), QStringLiteral("||")};
            const QString two = s.mid(i, 2);
            if (twoChar.contains(two)) {
                i += 2;
                out.push_back({TokKind::Punct, two});
            } else {
                ++i;
                out.push_back({TokKind::Punct, QString(c)});
            }
        }
    }
    return out;
}

QString Join(const Tokens& t, size_t from = 0, size_t to = SIZE_MAX)
{
    QString r;
    // The upper bound is clamped to the vector size, so the default SIZE_MAX means "to the end".
    to = std::min(to, t.size());
    for (size_t i = from; i < to; ++i)
        r += t[i].Text;
    return r;
}

bool IsWord(const Token& t, const char* word)
{
    // Case-insensitive, and only for Word tokens, so a quoted identifier or string spelling a
    // keyword never matches.
    return t.Kind == TokKind::Word && t.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

bool IsPunct(const Token& t, const char* p)
{
    return t.Kind == TokKind::Punct && t.Text == QLatin1String(p);
}

bool IsBlank(const Token& t)
{
    // Comments count as blanks, so the neighbour searches below look straight through them.
    return t.Kind == TokKind::Space || t.Kind == TokKind::Comment;
}

// Declared ahead because TranslateOuterApply needs it before its definition in the schema-name
// section.
bool EndsTableReference(const Token& t);

// Index of the next token that is not blank, starting at i; t.size() when none.
size_t NextSig(const Tokens& t, size_t i)
{
    while (i < t.size() && IsBlank(t[i]))
        ++i;
    return i;
}

// Index of the previous token that is not blank before i; SIZE_MAX when none.
size_t PrevSig(const Tokens& t, size_t i)
{
    while (i > 0) {
        --i;
        if (!IsBlank(t[i]))
            return i;
    }
    return SIZE_MAX;
}

// Index of the ')' matching the '(' at open; t.size() when unbalanced.
size_t MatchParen(const Tokens& t, size_t open)
{
    // Must start on the '(' itself so depth becomes 1 at once; parentheses inside strings or
    // comments are separate token kinds and are not counted.
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (IsPunct(t[i], "("))
            ++depth;
        else if (IsPunct(t[i], ")")) {
            if (--depth == 0)
                return i;
        }
    }
    return t.size();
}

// Tokens after the replaced range shift by with.size() minus (to - from); callers reposition their
// loop index accordingly.
void Replace(Tokens& t, size_t from, size_t to, const Tokens& with)
{
    t.erase(t.begin() + from, t.begin() + to);
    t.insert(t.begin() + from, with.begin(), with.end());
}

// Drops leading and trailing Space and Comment tokens; an all-blank input gives an empty vector.
Tokens Trimmed(const Tokens& t)
{
    size_t b = 0;
    size_t e = t.size();
    while (b < e && IsBlank(t[b]))
        ++b;
    while (e > b && IsBlank(t[e - 1]))
        --e;
    return Tokens(t.begin() + b, t.begin() + e);
}

// ---------------------------------------------------------------------------
// OUTER APPLY on one table

// Parses "TOP n" or "TOP (n)" at i; returns the count and moves i behind it.
std::optional<QString> ParseTop(const Tokens& t, size_t& i)
{
    // On failure i is left untouched. Only a literal number counts, so TOP @n or TOP (expr) yields
    // nullopt.
    size_t j = NextSig(t, i);
    if (j >= t.size() || !IsWord(t[j], "TOP"))
        return std::nullopt;
    j = NextSig(t, j + 1);
    if (j < t.size() && t[j].Kind == TokKind::Number) {
        i = j + 1;
        return t[j].Text;
    }
    if (j < t.size() && IsPunct(t[j], "(")) {
        const size_t k = NextSig(t, j + 1);
        // If k already ran off the end, NextSig returns t.size() again, and the bounds test below
        // rejects the match.
        const size_t close = NextSig(t, k + 1);
        if (k < t.size() && t[k].Kind == TokKind::Number && close < t.size() && IsPunct(t[close], ")")) {
            i = close + 1;
            return t[k].Text;
        }
    }
    return std::nullopt;
}

// Rewrites OUTER APPLY (SELECT [TOP n] ... FROM table [hint] [WHERE cond]) alias as a LEFT JOIN on
// the table's rowid. For example, OUTER APPLY (SELECT TOP 1 x FROM T WHERE T.k = a.k) b becomes
// LEFT JOIN T AS b ON b.rowid = (SELECT rowid FROM T WHERE T.k = a.k LIMIT 1). The inner select
// list is dropped, so the alias then refers to the joined table's own columns.
void TranslateOuterApply(Tokens& t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (!IsWord(t[i], "OUTER"))
            continue;
        const size_t apply = NextSig(t, i + 1);
        if (apply >= t.size() || !IsWord(t[apply], "APPLY"))
            continue;
        const size_t open = NextSig(t, apply + 1);
        if (open >= t.size() || !IsPunct(t[open], "("))
            continue;
        const size_t close = MatchParen(t, open);
        if (close >= t.size())
            continue;
        size_t aliasPos = NextSig(t, close + 1);
        if (aliasPos < t.size() && IsWord(t[aliasPos], "AS"))
            aliasPos = NextSig(t, aliasPos + 1);
        // The alias must be a plain word that is not a keyword such as WHERE or JOIN; an apply
        // without an alias is left alone.
        if (aliasPos >= t.size() || t[aliasPos].Kind != TokKind::Word || EndsTableReference(t[aliasPos]))
            continue;
        const QString alias = t[aliasPos].Text;

        // Inside: SELECT [TOP n] columns FROM table-expression WHERE condition
        size_t p = NextSig(t, open + 1);
        if (p >= close || !IsWord(t[p], "SELECT"))
            continue;
        // Stepping past SELECT is enough, because ParseTop skips blanks itself.
        ++p;
        const QString top = ParseTop(t, p).value_or(QString());
        size_t from = SIZE_MAX;
        size_t where = SIZE_MAX;
        int depth = 0;
        // Depth tracking ignores FROM and WHERE inside nested parentheses, such as a subquery in
        // the select list; only the first top-level FROM and the WHERE after it count.
        for (size_t k = p; k < close; ++k) {
            if (IsPunct(t[k], "("))
                ++depth;
            else if (IsPunct(t[k], ")"))
                --depth;
            else if (depth == 0 && from == SIZE_MAX && IsWord(t[k], "FROM"))
                from = k;
            else if (depth == 0 && from != SIZE_MAX && IsWord(t[k], "WHERE")) {
                where = k;
                break;
            }
        }
        if (from == SIZE_MAX)
            continue;
        // The table expression runs from after FROM up to WHERE, or up to the closing ')' when
        // there is no WHERE.
        const size_t tableEnd = where == SIZE_MAX ? close : where;
        const Tokens tableExpr = Trimmed(Tokens(t.begin() + from + 1, t.begin() + tableEnd));
        // The table name: one word, optionally schema-qualified.
        if (tableExpr.empty() || (tableExpr[0].Kind != TokKind::Word && tableExpr[0].Kind != TokKind::QuotedIdent))
            continue;
        QString tableName = tableExpr[0].Text;
        size_t q = 1;
        // A schema-qualified name keeps its dot here; the retokenization in ToSQLite lets
        // TranslateSchemaNames rewrite it afterwards. A quoted third part is not taken as a table
        // name.
        if (tableExpr.size() > 2 && IsPunct(tableExpr[1], ".") && tableExpr[2].Kind == TokKind::Word) {
            tableName += QLatin1Char('.') + tableExpr[2].Text;
            q = 3;
        }
        // Only a hint may follow, no second table.
        bool single = true;
        // A hint such as WITH (NOLOCK) may follow the name; a comma or JOIN means a second table,
        // which this rewrite cannot express.
        for (size_t k = q; k < tableExpr.size(); ++k)
            if (IsPunct(tableExpr[k], ",") || IsWord(tableExpr[k], "JOIN"))
                single = false;
        if (!single)
            continue;
        // The condition is copied as text, so its references to outer aliases still work inside
        // the correlated subquery of the ON clause.
        const QString condition = where == SIZE_MAX ? QString() : Join(Trimmed(Tokens(t.begin() + where + 1, t.begin() + close)));

        QString sql = QStringLiteral("LEFT JOIN ") + tableName + QStringLiteral(" AS ") + alias + QStringLiteral(" ON ")
            + alias + QStringLiteral(".rowid ");
        // With no TOP, or TOP 1, a single rowid is compared with '='. With TOP 3 the ON clause
        // becomes rowid IN (... LIMIT 3), so each outer row may join up to three rows.
        sql += (top.isEmpty() || top == QLatin1String("1")) ? QStringLiteral("= ") : QStringLiteral("IN ");
        // Join(tableExpr) copies any hint into the subquery as well; RemoveNoLock runs later and
        // strips it there too.
        sql += QStringLiteral("(SELECT rowid FROM ") + Join(tableExpr);
        if (!condition.isEmpty())
            sql += QStringLiteral(" WHERE ") + condition;
        sql += QStringLiteral(" LIMIT ") + (top.isEmpty() ? QStringLiteral("1") : top) + QLatin1Char(')');
        // The range from OUTER through the alias is replaced by real tokens; the loop then scans
        // those, which contain no OUTER unless the copied condition does.
        Replace(t, i, aliasPos + 1, Tokenize(sql));
    }
}

// ---------------------------------------------------------------------------
// (NOLOCK)

void RemoveNoLock(Tokens& t)
{
    // Removes "(NOLOCK)" together with a preceding WITH, leaving exactly one blank between the
    // neighbours. For example, "t WITH (NOLOCK) WHERE" has blanks on both sides, so one extra
    // blank goes and the result is "t WHERE"; "t(NOLOCK)WHERE" has none, so one space is inserted.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!IsPunct(t[i], "("))
            continue;
        const size_t w = NextSig(t, i + 1);
        if (w >= t.size() || !IsWord(t[w], "NOLOCK"))
            continue;
        const size_t close = NextSig(t, w + 1);
        if (close >= t.size() || !IsPunct(t[close], ")"))
            continue;
        size_t begin = i;
        // PrevSig looks past comments, so a comment between WITH and '(' is removed together with
        // them.
        const size_t before = PrevSig(t, i);
        if (before != SIZE_MAX && IsWord(t[before], "WITH"))
            begin = before;
        size_t end = close + 1;
        const bool blankBefore = begin > 0 && t[begin - 1].Kind == TokKind::Space;
        const bool blankAfter = end < t.size() && t[end].Kind == TokKind::Space;
        if (blankBefore && blankAfter)
            --begin; // one blank stays
        Tokens with;
        // No space is inserted at either end of the statement, where nothing needs separating.
        if (!blankBefore && !blankAfter && begin > 0 && end < t.size())
            with.push_back({TokKind::Space, QStringLiteral(" ")});
        Replace(t, begin, end, with);
        // The replacement is at most one Space token, so after ++i the scan resumes just after it.
        i = begin;
    }
}

// ---------------------------------------------------------------------------
// INFORMATION_SCHEMA.TABLES

const QString& InformationSchemaTables()
{
    // A parenthesised subquery over sqlite_master listing tables and views, without SQLite's
    // internal sqlite_ tables; ESCAPE '!' makes the underscore literal instead of a LIKE wildcard.
    // A stored name with a dot is split at its first dot: "Verkauf.Auftrag" gives schema Verkauf
    // and name Auftrag, and an undotted name gets schema 'dbo'. COLLATE NOCASE makes later
    // comparisons on these columns ignore letter case.
    static const QString sql = QStringLiteral(
        "(SELECT 'main' AS TABLE_CATALOG,"
        " CASE WHEN instr(name, '.') > 0 THEN substr(name, 1, instr(name, '.') - 1) ELSE 'dbo' END COLLATE NOCASE AS TABLE_SCHEMA,"
        " CASE WHEN instr(name, '.') > 0 THEN substr(name, instr(name, '.') + 1) ELSE name END COLLATE NOCASE AS TABLE_NAME,"
        " CASE type WHEN 'view' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE"
        " FROM main.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite!_%' ESCAPE '!')");
    return sql;
}

// Replaces the three tokens with one Raw subquery, so FROM INFORMATION_SCHEMA.TABLES becomes FROM
// (SELECT ...). As one Raw token, its text is not touched by the schema-name and function passes
// that run before the next retokenization.
void TranslateInformationSchema(Tokens& t)
{
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (!IsWord(t[i], "INFORMATION_SCHEMA") || !IsPunct(t[i + 1], ".") || !IsWord(t[i + 2], "TABLES"))
            continue;
        size_t begin = i;
        // A one-word database prefix is swallowed too; the subquery always reads main.
        if (i >= 2 && IsPunct(t[i - 1], ".") && t[i - 2].Kind == TokKind::Word)
            begin = i - 2; // <database>.INFORMATION_SCHEMA.TABLES
        Replace(t, begin, i + 3, {{TokKind::Raw, InformationSchemaTables()}});
        // i lands on the Raw token, and ++i moves past it.
        i = begin;
    }
}

// ---------------------------------------------------------------------------
// The server's catalogue views sys.tables, sys.indexes, sys.index_columns,
// sys.columns, sys.partitions, sys.allocation_units and sys.schemas, as far as
// the index check and the table-storage overview of the debug window read them:
// tables by their bare name (the stand-in keeps schema tables under their dotted
// name) with the schema's name as its id, and object ids above 255 as the
// server gives its users' objects; the indexes SQLite lists for a table (those
// of a primary key or a UNIQUE constraint marked as such) and, as index 0, the
// table itself (the server's heap); their key columns; the columns of each
// table; one partition per index holding the table's row count; its pages
// measured by the database's own page statistics in the server's 8 KB pages.
// Names compare without letter case, as on the server.

const QString& CatalogueView(const QString& name)
{
    // Object ids are rowid + 1000, so rowid 5 gives 1005; every other view here uses the same
    // formula, which keeps them joinable on object_id. schema_id carries the schema's name, split
    // from the stored name as in the INFORMATION_SCHEMA view.
    static const QString tables = QStringLiteral(
        "(SELECT m.rowid + 1000 AS object_id,"
        " CASE WHEN instr(m.name, '.') > 0 THEN substr(m.name, instr(m.name, '.') + 1) ELSE m.name END"
        " COLLATE NOCASE AS name,"
        " CASE WHEN instr(m.name, '.') > 0 THEN substr(m.name, 1, instr(m.name, '.') - 1) ELSE 'dbo' END"
        " COLLATE NOCASE AS schema_name,"
        " CASE WHEN instr(m.name, '.') > 0 THEN substr(m.name, 1, instr(m.name, '.') - 1) ELSE 'dbo' END"
        " COLLATE NOCASE AS schema_id, 0 AS is_ms_shipped"
        " FROM main.sqlite_master AS m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!')");
    static const QString indexes = QStringLiteral(
        "(SELECT m.rowid + 1000 AS object_id, il.seq + 1 AS index_id, il.name COLLATE NOCASE AS name, 2 AS type,"
        " CASE il.origin WHEN 'pk' THEN 1 ELSE 0 END AS is_primary_key,"
        " CASE il.origin WHEN 'u' THEN 1 ELSE 0 END AS is_unique_constraint,"
        " 0 AS is_disabled, 0 AS is_hypothetical, il.name AS btree"
        " FROM main.sqlite_master AS m, pragma_index_list(m.name) AS il WHERE m.type = 'table'"
        " UNION ALL SELECT m.rowid + 1000, 0, NULL, 0, 0, 0, 0, 0, m.name"
        " FROM main.sqlite_master AS m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite!_%' ESCAPE '!')");
    // Index ids use the same seq + 1 as the indexes view; column ids and key ordinals are shifted
    // to start at 1.
    static const QString indexColumns = QStringLiteral(
        "(SELECT m.rowid + 1000 AS object_id, il.seq + 1 AS index_id, ii.cid + 1 AS column_id,"
        " ii.seqno + 1 AS key_ordinal"
        " FROM main.sqlite_master AS m, pragma_index_list(m.name) AS il, pragma_index_info(il.name) AS ii"
        " WHERE m.type = 'table')");
    // Column ids are cid + 1, so the first column of a table is 1, matching
    // index_columns.column_id.
    static const QString columns = QStringLiteral(
        "(SELECT m.rowid + 1000 AS object_id, ti.cid + 1 AS column_id, ti.name COLLATE NOCASE AS name"
        " FROM main.sqlite_master AS m, pragma_table_info(m.name) AS ti WHERE m.type = 'table')");
    // partition_id is object_id * 1000 + index_id, so index 2 of object 1005 gives 1005002. The
    // row count sums ncell over the dbstat leaf pages of the table's own btree, so every index of
    // a table reports the table's row count; with no dbstat rows it is 0.
    static const QString partitions = QStringLiteral(
        "(SELECT i.object_id AS object_id, i.index_id AS index_id, i.object_id * 1000 + i.index_id AS partition_id,"
        " IFNULL(r.rows, 0) AS rows FROM %1 AS i"
        " JOIN main.sqlite_master AS m ON m.rowid + 1000 = i.object_id"
        " LEFT JOIN (SELECT name, sum(ncell) AS rows FROM dbstat WHERE pagetype = 'leaf' GROUP BY name) AS r"
        " ON r.name = m.name)")
                                          .arg(indexes);
    // container_id uses the partition_id formula, so allocation_units joins partitions on
    // container_id = partition_id. Byte sums are divided by 8192.0: three 4096-byte pages give
    // 1.5. The LEFT JOIN with IFNULL gives 0 pages when dbstat has no rows for that btree.
    static const QString allocationUnits = QStringLiteral(
        "(SELECT i.object_id * 1000 + i.index_id AS container_id, 1 AS type,"
        " IFNULL(sum(d.pgsize), 0) / 8192.0 AS total_pages,"
        " IFNULL(sum(d.pgsize - d.unused), 0) / 8192.0 AS used_pages,"
        " IFNULL(sum(d.pgsize - d.unused), 0) / 8192.0 AS data_pages"
        " FROM %1 AS i LEFT JOIN dbstat AS d ON d.name = i.btree GROUP BY i.object_id, i.index_id)")
                                               .arg(indexes);
    // Built from the tables view, so only schemas that contain at least one table appear.
    static const QString schemas =
        QStringLiteral("(SELECT DISTINCT schema_id AS schema_id, schema_name AS name FROM %1)").arg(tables);
    // An empty string stands for an unknown view; the caller tests isEmpty.
    static const QString none;
    // Looked up case-insensitively, so sys.Tables and sys.TABLES both match.
    static const std::pair<const char*, const QString*> views[] = {
        {"tables", &tables},         {"indexes", &indexes},
        {"index_columns", &indexColumns}, {"columns", &columns},
        {"partitions", &partitions}, {"allocation_units", &allocationUnits},
        {"schemas", &schemas}};
    for (const auto& v : views)
        if (name.compare(QLatin1String(v.first), Qt::CaseInsensitive) == 0)
            return *v.second;
    return none;
}

// Replaces sys.<view> by the matching Raw subquery; an unknown view name leaves the tokens as they
// are.
void TranslateCatalogueViews(Tokens& t)
{
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (!IsWord(t[i], "sys") || !IsPunct(t[i + 1], ".") || t[i + 2].Kind != TokKind::Word)
            continue;
        // A preceding dot means "sys" is the last part of a qualified name, not the catalogue
        // prefix.
        if (i > 0 && IsPunct(t[i - 1], "."))
            continue; // a column sys of some table
        const QString& view = CatalogueView(t[i + 2].Text);
        if (view.isEmpty())
            continue;
        Replace(t, i, i + 3, {{TokKind::Raw, view}});
    }
}

// ---------------------------------------------------------------------------
// Schema names

bool IsSchemaWord(const Token& t)
{
    // The fixed set of schema words TranslateSchemaNames rewrites; dbo is handled differently from
    // the rest.
    return IsWord(t, "Verkauf") || IsWord(t, "Rechnung") || IsWord(t, "DEPRECATED") || IsWord(t, "Amazon")
        || IsWord(t, "dbo");
}

// Tokens that may directly follow a table name that has no alias. The schema pass uses it to see
// whether an alias is missing, and OUTER APPLY uses it to reject a keyword in the alias position.
bool EndsTableReference(const Token& t)
{
    static const char* const keywords[] = {"WHERE", "JOIN", "LEFT", "RIGHT", "INNER", "OUTER", "CROSS", "FULL",
                                           "ON", "ORDER", "GROUP", "HAVING", "UNION", "LIMIT", "SET"};
    if (t.Kind == TokKind::Punct)
        return t.Text == QLatin1String(")") || t.Text == QLatin1String(",") || t.Text == QLatin1String(";");
    for (const char* k : keywords)
        if (IsWord(t, k))
            return true;
    return false;
}

// dbo.X becomes X. Any other listed schema S.X becomes the quoted identifier "S.X", matching
// tables stored under dotted names. For example, FROM Verkauf.Auftrag WHERE becomes FROM
// "Verkauf.Auftrag" AS Auftrag WHERE, so column references such as Auftrag.x still resolve.
void TranslateSchemaNames(Tokens& t)
{
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (!IsSchemaWord(t[i]) || !IsPunct(t[i + 1], ".")
            || (t[i + 2].Kind != TokKind::Word && t[i + 2].Kind != TokKind::QuotedIdent))
            continue;
        size_t begin = i;
        if (i > 0 && IsPunct(t[i - 1], ".")) {
            // <database>.<schema>.<table>: the database name goes; anything longer is left alone.
            if (i < 2 || t[i - 2].Kind != TokKind::Word || (i >= 3 && IsPunct(t[i - 3], ".")))
                continue;
            begin = i - 2;
        }
        QString table = t[i + 2].Text;
        if (t[i + 2].Kind == TokKind::QuotedIdent)
            table = table.mid(1, table.size() - 2);
        const bool dbo = IsWord(t[i], "dbo");
        const Token name = dbo ? Token{TokKind::Word, table}
                               : Token{TokKind::QuotedIdent, QLatin1Char('"') + t[i].Text + QLatin1Char('.') + table + QLatin1Char('"')};
        Tokens with{name};
        if (!dbo) {
            // In FROM or JOIN without alias: the bare table name becomes the alias.
            const size_t prev = PrevSig(t, begin);
            const bool fromOrJoin = prev != SIZE_MAX && (IsWord(t[prev], "FROM") || IsWord(t[prev], "JOIN"));
            bool deleteFrom = false;
            if (fromOrJoin && IsWord(t[prev], "FROM")) {
                const size_t pp = PrevSig(t, prev);
                // DELETE FROM S.X gets the quoted name but no alias.
                deleteFrom = pp != SIZE_MAX && IsWord(t[pp], "DELETE");
            }
            const size_t next = NextSig(t, i + 3);
            // The alias is added only when the name is last or followed by a reference-ending
            // token; an existing alias word after the name blocks it.
            if (fromOrJoin && !deleteFrom && (next >= t.size() || EndsTableReference(t[next]))) {
                with.push_back({TokKind::Raw, QStringLiteral(" AS ")});
                with.push_back({TokKind::Word, table});
            }
        }
        Replace(t, begin, i + 3, with);
        // i lands on the first inserted token, and ++i skips it; an added alias word is not a
        // schema word, so it is never matched again.
        i = begin;
    }
}

// ---------------------------------------------------------------------------
// Functions

// Splits the tokens between '(' at open and ')' at close at the commas of depth 1.
std::vector<Tokens> SplitArgs(const Tokens& t, size_t open, size_t close)
{
    // Starts with one empty argument, so "f()" yields a single empty argument and a count of 1.
    // Depth is relative to open, so only top-level commas split; blanks stay in the arguments, and
    // callers trim them.
    std::vector<Tokens> args(1);
    int depth = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (IsPunct(t[i], "("))
            ++depth;
        else if (IsPunct(t[i], ")"))
            --depth;
        if (depth == 0 && IsPunct(t[i], ",")) {
            args.emplace_back();
            continue;
        }
        args.back().push_back(t[i]);
    }
    return args;
}

QString Unquote(const QString& literal)
{
    // Only a text that starts and ends with a quote is unwrapped, with doubled quotes undone:
    // 'it''s' gives it's. Anything else is returned as it is.
    if (literal.size() >= 2 && literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\'')))
        return literal.mid(1, literal.size() - 2).replace(QLatin1String("''"), QLatin1String("'"));
    return literal;
}

void TranslateFunctions(Tokens& t);

// Translates a copy of the argument first, so CONVERT, FORMAT, ISNULL or getdate nested inside it
// are already rewritten before it is pasted as text.
QString TranslatedArg(const Tokens& arg)
{
    Tokens copy = Trimmed(arg);
    TranslateFunctions(copy);
    return Join(copy);
}

QString SqliteTypeOf(const QString& tsqlType)
{
    // simplified() and toUpper() make "nvarchar (50)" read as "NVARCHAR (50)", so the prefix tests
    // below match regardless of case or a length suffix.
    const QString type = tsqlType.simplified().toUpper();
    static const QStringList text = {QStringLiteral("NVARCHAR"), QStringLiteral("VARCHAR"), QStringLiteral("NCHAR"),
                                     QStringLiteral("CHAR"), QStringLiteral("NTEXT"), QStringLiteral("TEXT")};
    static const QStringList integer = {QStringLiteral("INT"), QStringLiteral("BIGINT"), QStringLiteral("SMALLINT"),
                                        QStringLiteral("TINYINT"), QStringLiteral("BIT")};
    for (const QString& prefix : text)
        if (type.startsWith(prefix))
            return QStringLiteral("TEXT");
    // Integer names must match exactly; anything longer falls through to the later checks.
    for (const QString& name : integer)
        if (type == name)
            return QStringLiteral("INTEGER");
    // DATETIME and DATETIME2 also start with DATE, so every date type gives the empty result and
    // the caller leaves the value uncast.
    if (type.startsWith(QLatin1String("DATE")) || type.startsWith(QLatin1String("SMALLDATETIME")))
        return QString(); // a date stays the text it is stored as
    // Every other type, such as DECIMAL(18,2) or FLOAT, becomes REAL.
    return QStringLiteral("REAL");
}

// Rewrites @@version, ISNULL, getdate(), CONVERT and FORMAT. Apart from @@version, a word counts
// as a call only when the next non-blank token is '('.
void TranslateFunctions(Tokens& t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].Kind != TokKind::Word)
            continue;
        if (IsWord(t[i], "@@version")) {
            t[i] = {TokKind::Raw, QStringLiteral("sqlite_version()")};
            continue;
        }
        const size_t open = NextSig(t, i + 1);
        if (open >= t.size() || !IsPunct(t[open], "("))
            continue;
        if (IsWord(t[i], "ISNULL")) {
            // Only the name changes; the arguments stay in place and the loop goes on to scan
            // them, so calls nested inside are still translated.
            t[i].Text = QStringLiteral("IFNULL");
            continue;
        }
        // getdate() - 1 becomes strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', '-1 days'). A
        // decimal such as 0.5 is not folded in; the arithmetic is then left after the strftime
        // call.
        if (IsWord(t[i], "getdate")) {
            // The server's local time in the stored form; a whole number of days
            // added or taken away moves it as the server's datetime arithmetic does.
            const size_t close = NextSig(t, open + 1);
            if (close >= t.size() || !IsPunct(t[close], ")"))
                continue;
            QString days;
            size_t end = close + 1;
            const size_t sign = NextSig(t, close + 1);
            if (sign < t.size() && (IsPunct(t[sign], "-") || IsPunct(t[sign], "+"))) {
                const size_t number = NextSig(t, sign + 1);
                if (number < t.size() && t[number].Kind == TokKind::Number
                    && !t[number].Text.contains(QLatin1Char('.'))) {
                    days = QStringLiteral(", '") + t[sign].Text + t[number].Text + QStringLiteral(" days'");
                    end = number + 1;
                }
            }
            // This layout matches the one StoredDateForm produces, so text comparisons between the
            // two order correctly.
            Replace(t, i, end,
                    {{TokKind::Raw, QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'") + days
                                        + QLatin1Char(')')}});
            continue;
        }
        const bool convert = IsWord(t[i], "CONVERT");
        const bool format = IsWord(t[i], "FORMAT");
        if (!convert && !format)
            continue;
        const size_t close = MatchParen(t, open);
        if (close >= t.size())
            continue;
        const std::vector<Tokens> args = SplitArgs(t, open, close);
        QString sql;
        // CONVERT(type, value[, style]) applies a style pattern only when the target is text:
        // CONVERT(varchar(10), d, 104) becomes strftime('%d.%m.%Y', d). Without a known style or
        // text type it becomes CAST(value AS type), and a date type passes the value through
        // unchanged.
        if (convert && (args.size() == 2 || args.size() == 3)) {
            const QString type = SqliteTypeOf(Join(args[0]));
            const QString value = TranslatedArg(args[1]);
            // The style is compared as joined text, so only a bare number such as 120 can match an
            // entry.
            const QString style = args.size() == 3 ? Join(Trimmed(args[2])) : QString();
            static const QList<std::pair<QString, QString>> styles = {
                {QStringLiteral("120"), QStringLiteral("%Y-%m-%d %H:%M:%S")},
                {QStringLiteral("121"), QStringLiteral("%Y-%m-%d %H:%M:%f")},
                {QStringLiteral("23"), QStringLiteral("%Y-%m-%d")},
                {QStringLiteral("112"), QStringLiteral("%Y%m%d")},
                {QStringLiteral("104"), QStringLiteral("%d.%m.%Y")}};
            QString pattern;
            for (const auto& s : styles)
                if (s.first == style)
                    pattern = s.second;
            if (type == QLatin1String("TEXT") && !pattern.isEmpty())
                sql = QStringLiteral("strftime('") + pattern + QStringLiteral("', ") + value + QLatin1Char(')');
            else if (type.isEmpty())
                sql = value;
            else
                sql = QStringLiteral("CAST(") + value + QStringLiteral(" AS ") + type + QLatin1Char(')');
        } else if (format && args.size() >= 2) {
            const QString value = TranslatedArg(args[0]);
            const QString culture = args.size() >= 3 ? Unquote(Join(Trimmed(args[2]))) : QString();
            sql = QStringLiteral("CAST(") + value + QStringLiteral(" AS TEXT)");
            if (culture.startsWith(QLatin1String("de"), Qt::CaseInsensitive))
                sql = QStringLiteral("replace(") + sql + QStringLiteral(", '.', ',')");
        } else {
            // Any other argument count leaves the call untouched.
            continue;
        }
        // The whole call becomes one Raw token, which the loop passes over; its nested calls were
        // already rewritten by TranslatedArg.
        Replace(t, i, close + 1, {{TokKind::Raw, sql}});
    }
}

// ---------------------------------------------------------------------------
// Date literals

bool IsDateColumn(const Tokens& t, size_t i)
{
    // A date column is recognised only by its name: a lowercase 'd' followed by an uppercase
    // letter, as in dDatum. "date" or a lone "d" does not count.
    if (i >= t.size() || t[i].Kind != TokKind::Word)
        return false;
    const QString& name = t[i].Text;
    return name.size() >= 2 && name.at(0) == QLatin1Char('d') && name.at(1).isUpper();
}

bool IsComparison(const Token& t)
{
    static const QStringList ops = {QStringLiteral("="), QStringLiteral("<"), QStringLiteral(">"),
                                    QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>"),
                                    QStringLiteral("!=")};
    return t.Kind == TokKind::Punct && ops.contains(t.Text);
}

// The stored form of a date literal the program writes, or an empty text.
QString StoredDateForm(const QString& literal)
{
    // Accepts a date with or without dashes, optionally followed by a space, hours:minutes:seconds
    // and up to three fraction digits.
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4})-?(\\d{2})-?(\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    const QRegularExpressionMatch m = re.match(literal);
    if (!m.hasMatch())
        return QString();
    // Either both dashes or none.
    const bool dashes = literal.size() > 4 && literal.at(4) == QLatin1Char('-');
    // Rejects mixed forms where only one of the two dash positions holds a dash.
    if (dashes != (literal.size() > 7 && literal.at(7) == QLatin1Char('-')))
        return QString();
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // An impossible date, such as month 13 or a 31st day in a 30-day month, gives an empty result,
    // and the literal stays as written.
    if (!date.isValid())
        return QString();
    QTime time(0, 0);
    if (!m.captured(4).isEmpty()) {
        // A fraction of one or two digits is tenths or hundredths, as SQL Server reads it.
        const QString fraction = m.captured(7).leftJustified(3, QLatin1Char('0'));
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), fraction.toInt());
        if (!time.isValid())
            return QString();
    }
    // The result is always the 23-character form with milliseconds; a date on its own gets
    // 00:00:00.000.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss.zzz"));
}

// A string literal is rewritten into the stored form only in a date context. It may follow a
// comparison whose left side is a date column, be a bound of a BETWEEN on a date column, or come
// before a comparison with a date column on its right. For a qualified left side such as
// kb.dDatum, PrevSig already lands on dDatum.
void TranslateDateLiterals(Tokens& t)
{
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].Kind != TokKind::String)
            continue;
        bool dateContext = false;
        const size_t prev = PrevSig(t, i);
        if (prev != SIZE_MAX && IsComparison(t[prev]))
            dateContext = IsDateColumn(t, PrevSig(t, prev));
        if (!dateContext && prev != SIZE_MAX && (IsWord(t[prev], "BETWEEN") || IsWord(t[prev], "AND"))) {
            // dX BETWEEN 'a' AND 'b'
            size_t between = prev;
            // For the second bound, the scan steps back over AND and the first literal to BETWEEN.
            // That first literal may already be rewritten, but it is still a String token.
            if (IsWord(t[prev], "AND")) {
                const size_t lit = PrevSig(t, prev);
                between = lit != SIZE_MAX && t[lit].Kind == TokKind::String ? PrevSig(t, lit) : SIZE_MAX;
            }
            dateContext = between != SIZE_MAX && IsWord(t[between], "BETWEEN") && IsDateColumn(t, PrevSig(t, between));
        }
        if (!dateContext) {
            const size_t op = NextSig(t, i + 1);
            if (op < t.size() && IsComparison(t[op])) {
                // The last part of a qualified name (kb.dDatum).
                size_t column = NextSig(t, op + 1);
                // With the literal on the left, a qualified name on the right is walked to its
                // last part, so 'x' = kb.dDatum tests dDatum.
                while (column + 2 < t.size() && t[column].Kind == TokKind::Word && IsPunct(t[column + 1], ".")
                       && t[column + 2].Kind == TokKind::Word)
                    column += 2;
                dateContext = IsDateColumn(t, column);
            }
        }
        if (!dateContext)
            continue;
        // A literal in a date context that does not parse as a date stays unchanged.
        const QString stored = StoredDateForm(Unquote(t[i].Text));
        if (!stored.isEmpty())
            t[i].Text = QLatin1Char('\'') + stored + QLatin1Char('\'');
    }
}

// ---------------------------------------------------------------------------
// "name = expression" items of a select list

bool IsReserved(const Token& t)
{
    static const char* const words[] = {"CASE", "NOT", "NULL", "EXISTS", "SELECT", "DISTINCT", "ALL", "TOP",
                                        "FROM", "WHEN", "THEN", "ELSE", "END", "AND", "OR", "AS"};
    for (const char* w : words)
        if (IsWord(t, w))
            return true;
    return false;
}

// Turns the T-SQL select-list form "alias = expression" into "expression AS alias": SELECT n =
// COUNT(*), x FROM t becomes SELECT COUNT(*) AS n, x FROM t. One frame per parenthesis level
// records whether that level is inside a select list and at the start of an item.
void TranslateAliasAssignments(Tokens& t)
{
    struct Frame {
        bool InSelectList = false;
        bool AtItemStart = false;
    };
    std::vector<Frame> stack(1);
    for (size_t i = 0; i < t.size(); ++i) {
        Frame& f = stack.back();
        const Token& tok = t[i];
        if (IsBlank(tok))
            continue;
        // A new frame per '(' keeps a subquery's SELECT from changing the state of the outer list;
        // the word after ')' is never taken as an item start.
        if (IsPunct(tok, "(")) {
            f.AtItemStart = false;
            stack.emplace_back();
            continue;
        }
        if (IsPunct(tok, ")")) {
            // The base frame is never popped, so a stray ')' cannot empty the stack.
            if (stack.size() > 1)
                stack.pop_back();
            stack.back().AtItemStart = false;
            continue;
        }
        if (IsWord(tok, "SELECT")) {
            f.InSelectList = true;
            f.AtItemStart = true;
            continue;
        }
        // Outside a select list, "a = b" is a comparison and is left alone.
        if (!f.InSelectList)
            continue;
        if (IsWord(tok, "FROM")) {
            f.InSelectList = false;
            continue;
        }
        if (IsPunct(tok, ",")) {
            f.AtItemStart = true;
            continue;
        }
        if (f.AtItemStart && (IsWord(tok, "DISTINCT") || IsWord(tok, "ALL")))
            continue;
        // TOP is still present because TranslateTop runs later. Jumping i to the last token of the
        // clause keeps AtItemStart true, so the first item after TOP n can still be an alias
        // assignment.
        if (f.AtItemStart && IsWord(tok, "TOP")) {
            size_t j = i;
            if (ParseTop(t, j)) {
                i = j - 1;
                continue;
            }
        }
        // A word starting with '@' is excluded, so SELECT @v = expr, a variable assignment, is not
        // rewritten.
        if (f.AtItemStart && tok.Kind == TokKind::Word && !IsReserved(tok) && !tok.Text.startsWith(QLatin1Char('@'))) {
            const size_t eq = NextSig(t, i + 1);
            if (eq < t.size() && IsPunct(t[eq], "=")) {
                // The expression runs to the next ',' or FROM of this list, or to its ')'.
                size_t end = eq + 1;
                int depth = 0;
                for (; end < t.size(); ++end) {
                    if (IsPunct(t[end], "("))
                        ++depth;
                    else if (IsPunct(t[end], ")")) {
                        // A ')' at depth 0 closes the enclosing list, as in a subquery, and ends
                        // the expression.
                        if (depth == 0)
                            break;
                        --depth;
                    } else if (depth == 0 && (IsPunct(t[end], ",") || IsWord(t[end], "FROM")))
                        break;
                }
                size_t exprEnd = end;
                // Trailing blanks are kept out of the expression so they stay after the new "AS
                // alias"; blanks between the alias and '=' are dropped.
                while (exprEnd > eq + 1 && IsBlank(t[exprEnd - 1]))
                    --exprEnd;
                const Tokens expr = Trimmed(Tokens(t.begin() + eq + 1, t.begin() + exprEnd));
                Tokens with = expr;
                with.push_back({TokKind::Raw, QStringLiteral(" AS ")});
                with.push_back(tok);
                Replace(t, i, exprEnd, with);
                // i lands on the alias token just inserted, so the expression's own tokens are not
                // scanned again at this level.
                i += with.size() - 1;
            }
        }
        f.AtItemStart = false;
    }
}

// ---------------------------------------------------------------------------
// TOP n -> LIMIT n

void TranslateTop(Tokens& t)
{
    // Each parenthesis level keeps the TOP count of its SELECT in pending. When that level's ')'
    // arrives, " LIMIT n" is inserted before it, so (SELECT TOP 1 x FROM y) becomes (SELECT x FROM
    // y LIMIT 1). Parentheses of function calls push and pop empty entries and add nothing.
    std::vector<QString> pending(1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (IsPunct(t[i], "(")) {
            pending.emplace_back();
            continue;
        }
        if (IsPunct(t[i], ")")) {
            if (pending.size() > 1) {
                const QString limit = pending.back();
                pending.pop_back();
                if (!limit.isEmpty()) {
                    // Insertion at i shifts the ')' to i + 1, and ++i moves onto it.
                    t.insert(t.begin() + i, {TokKind::Raw, QStringLiteral(" LIMIT ") + limit});
                    ++i;
                }
            }
            continue;
        }
        if (!IsWord(t[i], "SELECT"))
            continue;
        size_t j = NextSig(t, i + 1);
        // SELECT DISTINCT TOP n is handled as well; DISTINCT stays in place.
        if (j < t.size() && (IsWord(t[j], "DISTINCT") || IsWord(t[j], "ALL")))
            j = NextSig(t, j + 1);
        if (j >= t.size() || !IsWord(t[j], "TOP"))
            continue;
        size_t after = j;
        const std::optional<QString> n = ParseTop(t, after);
        if (!n)
            continue;
        // Remove "TOP n" with the blank that follows it (or the one before it at the end).
        size_t begin = j;
        size_t end = after;
        if (end < t.size() && t[end].Kind == TokKind::Space)
            ++end;
        else if (begin > 0 && t[begin - 1].Kind == TokKind::Space)
            --begin;
        t.erase(t.begin() + begin, t.begin() + end);
        pending.back() = *n;
    }
    // Only a TOP on a SELECT outside any parentheses fills the base entry.
    if (!pending.front().isEmpty()) {
        // At the end of the statement, before trailing blanks and a semicolon.
        size_t pos = t.size();
        // "SELECT TOP 5 a FROM t;" becomes "SELECT a FROM t LIMIT 5;", with the limit placed
        // before the semicolon and any trailing blanks.
        while (pos > 0 && (IsBlank(t[pos - 1]) || IsPunct(t[pos - 1], ";")))
            --pos;
        t.insert(t.begin() + pos, {TokKind::Raw, QStringLiteral(" LIMIT ") + pending.front()});
    }
}

} // namespace

// The order of passes matters. OUTER APPLY runs first because its output copies table hints and
// schema-qualified names that RemoveNoLock and TranslateSchemaNames then handle. The
// retokenization after TranslateFunctions splits the Raw view, function and alias texts into real
// tokens, so the date-literal, alias and TOP passes also look inside them.
QString TSQLDialect::ToSQLite(const QString& tsql)
{
    // Matches a whole statement of EXEC or EXECUTE sp_databases, with an optional dbo. prefix and
    // semicolon, in any letter case; it is answered by a fixed query and skips all passes.
    static const QRegularExpression spDatabases(QStringLiteral("^\\s*EXEC(UTE)?\\s+(dbo\\.)?sp_databases\\s*;?\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (spDatabases.match(tsql).hasMatch())
        return QStringLiteral("select name as DATABASE_NAME from pragma_database_list");

    Tokens t = Tokenize(tsql);
    TranslateOuterApply(t);
    // The OUTER APPLY replacement is raw text: split it again for the passes below.
    t = Tokenize(Join(t));
    RemoveNoLock(t);
    TranslateInformationSchema(t);
    TranslateCatalogueViews(t);
    TranslateSchemaNames(t);
    TranslateFunctions(t);
    t = Tokenize(Join(t));
    TranslateDateLiterals(t);
    TranslateAliasAssignments(t);
    TranslateTop(t);
    return Join(t);
}
