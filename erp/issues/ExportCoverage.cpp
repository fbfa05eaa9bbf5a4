/*
 * Compares the documents of the read in the store with the keys an export wrote, and turns the
 * result into message lines. The reader fetches only the head fields OID, OrderNo and IssueLevel.
 * Each document counts as written or missing through the callback, and written ones at the error
 * level are also listed. Any read failure replaces the whole result with one that holds only
 * Unread and is logged.
 */
#include "erp/issues/ExportCoverage.h"

#include "erp/store/OrderHeadData.h"
#include "erp/store/StoredDocumentReader.h"
#include "base/Log.h"

#include <QCoreApplication>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("ExportCoverage", text);
}

// At most 5 numbers are listed: 7 numbers give the first five, then ", …".
constexpr int kListed = 5;
}  // namespace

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
    // The count picks the singular or plural text; with no documents there is no line.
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
    if (!Unread.isEmpty())
        lines << tr("Die Belege der Auslesung konnten nicht mit dem Export verglichen werden: %1").arg(Unread);
    return lines;
}

TExportCoverage ExportCoverage(const QSqlDatabase& store, const QSet<QString>& writtenKeys)
{
    // The callback counts only keys that are also in the store; when the comparison failed,
    // Written is taken from the size of the set instead.
    TExportCoverage coverage = ExportCoverage(store, [&writtenKeys](const QString& key) { return writtenKeys.contains(key); });
    if (!coverage.Unread.isEmpty())
        coverage.Written = int(writtenKeys.size());
    return coverage;
}

TExportCoverage ExportCoverage(const QSqlDatabase& store, const std::function<bool(const QString& key)>& written)
{
    TExportCoverage coverage;
    TStoredDocumentReader reader(store, {{THeadField::OID, THeadField::OrderNo, THeadField::IssueLevel}, {}, {}});
    // The whole result is replaced, so partial counts never look like a partly complete
    // comparison.
    const auto unread = [&](const QString& error) {
        WriteLog(QStringLiteral("Export: die Belege der Auslesung konnten nicht verglichen werden: ") + error);
        coverage = TExportCoverage();
        coverage.Unread = error;
        return coverage;
    };
    if (!reader.HasDocuments())
        return unread(QStringLiteral("Der Belegspeicher hat keine Belegtabelle."));
    if (!reader.Start())
        return unread(reader.Error());
    TStoredDocument doc;
    while (reader.Next(doc)) {
        const QString& key = doc.Head.OID;
        // A document without a number is named by its key.
        QString number = doc.Head.OrderNo.trimmed();
        if (number.isEmpty())
            number = key;
        if (written(key)) {
            ++coverage.Written;
            if (doc.Head.IssueLevel == TIssueLevel::Error)
                coverage.ErrorDocuments << number;
        } else {
            coverage.MissingDocuments << number;
        }
    }
    // Next returns false both at the end and on an error; only Error tells them apart.
    if (!reader.Error().isEmpty())
        return unread(reader.Error());
    return coverage;
}
