#pragma once
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// What an export wrote of the documents of the read: the documents with errors
// among them and the documents of the read it left out, each by its document
// number in the order of the read. The exports end their message with Lines(),
// so that no closing line speaks of success over a file that lacks documents
// without naming them.
struct TExportCoverage
{
    int Written = 0;
    QStringList ErrorDocuments;
    QStringList MissingDocuments;
    // Why the documents of the read could not be compared with the export
    // (empty when they were): nobody can then say that none is missing.
    QString Unread;

    bool Complete() const { return MissingDocuments.isEmpty() && Unread.isEmpty(); }
    // "2 Belege mit Fehlern exportiert: RE-1, RE-2" and "1 Beleg der Auslesung
    // wurde nicht exportiert: GU-7", or why the comparison could not be made;
    // empty when there is none of these.
    QStringList Lines() const;
};

// Compares the documents an export wrote (their keys, OID) with the documents
// of the read in the document store. A document with errors has the level 2.
TExportCoverage ExportCoverage(const QSqlDatabase& store, const QSet<QString>& writtenKeys);
// The same with the written documents told by a function (true: written).
TExportCoverage ExportCoverage(const QSqlDatabase& store, const std::function<bool(const QString& key)>& written);

// The first few numbers, then "…" for the rest.
QString ShortDocumentList(const QStringList& numbers);
