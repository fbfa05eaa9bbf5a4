#pragma once
#include "settings/AbrechZeitraum.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Describes one export batch: its source kind, its name and its accounting period.
// The DATEV writers take one when they start; the data module makes the batch
// "Belege" (sales documents) for each EXTF export, with the months of the last read.
class TExportBatch
{
public:
    TExportBatch(qint32 sourceKind, const QByteArray& name, const QString& nameW);
    ~TExportBatch();
    TExportBatch(const TExportBatch&) = delete;
    TExportBatch& operator=(const TExportBatch&) = delete;

    qint32 SourceKind = 0;
    QByteArray Name;
    QString NameW;
    // Put after NameW in the EXTF batch name.
    QString Text;
    // Owned for the batch's whole life.
    std::unique_ptr<TAbrechZeitraum> Period;
    qint32 Counter = 0;
};

// The source kind of the sales batch "Belege".
constexpr qint32 ExportBatchSourceKind = 57;
