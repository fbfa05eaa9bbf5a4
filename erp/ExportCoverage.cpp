/*
 * Compares the documents of one read, kept in the TORDER table, with the keys an export wrote, and
 * turns the result into short message lines. ExportCoverage counts the written documents and
 * collects those with FehlerTyp 2 and those never written. Lines then reports both lists, showing
 * at most five numbers each.
 */
#include "erp/ExportCoverage.h"

#include "settings/base/Log.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>

namespace {
// Translations are looked up under the ExportCoverage context.
QString tr(const char* text)
{
    return QCoreApplication::translate("ExportCoverage", text);
}

// Number of document numbers shown before a list is cut off.
constexpr int kListed = 5;
}  // namespace

// Seven numbers give the first five followed by ", …". Five or fewer are joined in full, and an
// empty list gives an empty string.
QString ShortDocumentList(const QStringList& numbers)
{
    QString text = numbers.mid(0, kListed).join(QStringLiteral(", "));
    if (numbers.size() > kListed)
        text += QStringLiteral(", …");
    return text;
}

QStringList TExportCoverage::Lines() const
{
    QStringList lines;
    const int errors = int(ErrorDocuments.size());
    // A count of zero adds no line, so a clean export yields an empty list; exactly one document
    // uses the singular text.
    if (errors == 1)
        lines << tr("1 Beleg mit Fehlern exportiert: %1").arg(ShortDocumentList(ErrorDocuments));
    else if (errors > 1)
        lines << tr("%1 Belege mit Fehlern exportiert: %2").arg(errors).arg(ShortDocumentList(ErrorDocuments));
    const int missing = int(MissingDocuments.size());
    if (missing == 1)
        lines << tr("1 Beleg der Auslesung wurde nicht exportiert: %1").arg(ShortDocumentList(MissingDocuments));
    else if (missing > 1)
        lines << tr("%1 Belege der Auslesung wurden nicht exportiert: %2")
                     .arg(missing)
                     .arg(ShortDocumentList(MissingDocuments));
    return lines;
}

TExportCoverage ExportCoverage(const QSqlDatabase& store, const QSet<QString>& writtenKeys)
{
    TExportCoverage coverage;
    QSqlQuery q(store);
    q.setForwardOnly(true);
    // Ordering by rowid keeps the store's insertion order in both lists.
    if (!q.exec(QStringLiteral("SELECT \"OID\", \"OrderNo\", \"FehlerTyp\" FROM \"TORDER\" ORDER BY rowid"))) {
        WriteLog(QStringLiteral("Export: die Belege der Auslesung konnten nicht verglichen werden: ")
                 + q.lastError().text());
        // On a failed query, every written key is counted as written and both lists stay empty.
        coverage.Written = int(writtenKeys.size());
        return coverage;
    }
    while (q.next()) {
        const QString key = q.value(0).toString();
        QString number = q.value(1).toString().trimmed();
        // A blank document number falls back to the OID, so the entry can still be identified.
        if (number.isEmpty())
            number = key;
        // Written keys that never appear in TORDER are not counted at all.
        if (writtenKeys.contains(key)) {
            ++coverage.Written;
            if (q.value(2).toInt() == 2)
                coverage.ErrorDocuments << number;
        } else {
            coverage.MissingDocuments << number;
        }
    }
    return coverage;
}
