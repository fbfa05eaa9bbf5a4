/*
 * Collects the issues of an export run without duplicates and turns them into grouped lines for
 * display. Add builds a key from level, document and text; m_seen holds the keys already taken and
 * m_issues the issues in adding order, so List, Documents and GroupedLines all follow that order.
 * Append and the TExportIssue overload pass through the same duplicate check, and Clear empties
 * both containers together. The queries scan m_issues on each call. GroupedLines merges issues of
 * equal level and text into one line naming their documents, and GroupedText joins those lines.
 */
#include "erp/issues/ExportIssues.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>

namespace {

// Looks the text up under the ExportIssues context with the installed translators; without a
// matching translation the German source text comes back.
QString tr(const char* text)
{
    return QCoreApplication::translate("ExportIssues", text);
}

// The parts are joined with the \x1f control character between them, so document "A" with text "B
// C" and document "A B" with text "C" give different keys. GroupedLines passes an empty document
// so that its key depends only on level and text.
QString IssueKey(TIssueLevel level, const QString& document, const QString& text)
{
    return QString::number(int(level)) + QLatin1Char('\x1f') + document + QLatin1Char('\x1f') + text;
}

// Lists every document when listed is 0 or negative, or when there are no more than listed.
// Otherwise it lists the first listed and counts the rest. Example: five documents with listed 3
// give "RE-1, RE-2, RE-3 und 2 weitere", and four give "... und 1 weiterer".
QString DocumentList(const QStringList& documents, int listed)
{
    if (listed <= 0 || documents.size() <= listed)
        return documents.join(QStringLiteral(", "));
    const int more = int(documents.size()) - listed;
    return documents.mid(0, listed).join(QStringLiteral(", "))
           + (more == 1 ? tr(" und 1 weiterer") : tr(" und %1 weitere").arg(more));
}

}  // namespace

// A duplicate needs the same level, document and text. The same text at another level, or for
// another document, is kept as an issue of its own.
void TExportIssues::Add(TIssueLevel level, const QString& document, const QString& text)
{
    const QString key = IssueKey(level, document, text);
    if (m_seen.contains(key))
        return;
    // m_seen maps the key to the issue's position in m_issues. The two must change together, which
    // Clear keeps.
    m_seen.insert(key, int(m_issues.size()));
    m_issues.append(TExportIssue{level, document, text});
}

// Goes through Add, so issues of other that are already here are dropped and the rest follow the
// existing ones in other's order.
void TExportIssues::Append(const TExportIssues& other)
{
    for (const TExportIssue& issue : other.m_issues)
        Add(issue);
}

void TExportIssues::Clear()
{
    m_issues.clear();
    m_seen.clear();
}

bool TExportIssues::HasLevel(TIssueLevel level) const
{
    for (const TExportIssue& issue : m_issues)
        if (issue.Level == level)
            return true;
    return false;
}

// Starts at Information, so an empty list gives Information. Levels are ranked by their integer
// value.
TIssueLevel TExportIssues::HighestLevel() const
{
    TIssueLevel highest = TIssueLevel::Information;
    for (const TExportIssue& issue : m_issues)
        if (int(issue.Level) > int(highest))
            highest = issue.Level;
    return highest;
}

// Skips issues without a document and names a document once even when it has several issues, at
// the place of its first one.
QStringList TExportIssues::Documents(TIssueLevel atLeast) const
{
    QStringList documents;
    for (const TExportIssue& issue : m_issues)
        if (int(issue.Level) >= int(atLeast) && !issue.Document.isEmpty() && !documents.contains(issue.Document))
            documents << issue.Document;
    return documents;
}

QStringList TExportIssues::GroupedLines(int listed) const
{
    // Groups in the order of their first issue, within each level.
    struct RGroup {
        TIssueLevel Level;
        QString Text;
        QStringList Documents;
    };
    QVector<RGroup> groups;
    QHash<QString, int> index;
    for (const TExportIssue& issue : m_issues) {
        // The key leaves the document out, so every issue with the same level and text lands in
        // one group. index remembers the group's position in groups.
        const QString key = IssueKey(issue.Level, QString(), issue.Text);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            it = index.insert(key, int(groups.size()));
            groups.append(RGroup{issue.Level, issue.Text, {}});
        }
        // An issue without a document only makes its group exist; a group that gathers no document
        // prints its text alone. Add already refused repeats of level, document and text, so a
        // group never names a document twice.
        if (!issue.Document.isEmpty())
            groups[it.value()].Documents << issue.Document;
    }
    // The most severe level first; every level the list holds has its lines.
    QVector<int> levels;
    for (const RGroup& group : std::as_const(groups))
        if (!levels.contains(int(group.Level)))
            levels << int(group.Level);
    // Levels are sorted by descending integer value; within a level, lines keep the order of their
    // group's first issue.
    std::sort(levels.begin(), levels.end(), std::greater<int>());
    QStringList lines;
    for (const int level : std::as_const(levels)) {
        for (const RGroup& group : std::as_const(groups)) {
            if (int(group.Level) != level)
                continue;
            if (group.Documents.isEmpty())
                lines << group.Text;
            else
                lines << group.Text + QStringLiteral(": ") + DocumentList(group.Documents, listed);
        }
    }
    return lines;
}

// Takes the same listed value as GroupedLines and puts lineBreak between lines, with none after
// the last.
QString TExportIssues::GroupedText(int listed, QChar lineBreak) const
{
    return GroupedLines(listed).join(lineBreak);
}
