#pragma once
#include "erp/store/IssueLevel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// What an export run found worth telling the user: the writers collect the
// issues while they run and never show a message themselves; the window shows
// the collected list once, grouped, when the run is over. An issue has the level
// of a document's issues; Information (None) is a notice that leaves the files
// complete and right.

struct TExportIssue {
    TIssueLevel Level = TIssueLevel::Error;
    // The document the issue belongs to, as the user knows it (its number);
    // empty when it concerns the run as a whole (a file, the folder, the read).
    QString Document;
    // What is wrong, without the document: the same text for every document
    // with the same fault, so that they can be named together.
    QString Text;

    bool operator==(const TExportIssue& other) const = default;
};

class TExportIssues
{
public:
    // An issue already in the list is not added a second time.
    void Add(TIssueLevel level, const QString& document, const QString& text);
    void Add(const TExportIssue& issue) { Add(issue.Level, issue.Document, issue.Text); }
    void Append(const TExportIssues& other);
    void Clear();

    // In the order they were added.
    const QVector<TExportIssue>& List() const { return m_issues; }
    bool IsEmpty() const { return m_issues.isEmpty(); }
    int Count() const { return int(m_issues.size()); }
    bool HasErrors() const { return HasLevel(TIssueLevel::Error); }
    bool HasLevel(TIssueLevel level) const;
    // The highest level of the list (Information when it is empty).
    TIssueLevel HighestLevel() const;
    // The documents with an issue of at least that level, each once, in order.
    QStringList Documents(TIssueLevel atLeast = TIssueLevel::Information) const;

    // One line per text and level, the most severe first, naming its documents:
    // "unrealistischer Wechselkurs, nicht exportiert: RE-1, RE-2, RE-3".
    // A line names at most `listed` documents and then says how many more there are
    // (0: all of them). Issues without a document stand alone.
    QStringList GroupedLines(int listed = 10) const;
    // The grouped lines joined by the line break.
    QString GroupedText(int listed = 10, QChar lineBreak = QLatin1Char('\n')) const;

private:
    QVector<TExportIssue> m_issues;
    QHash<QString, int> m_seen;
};
