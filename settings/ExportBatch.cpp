/*
 * Builds a batch descriptor that owns a fresh, empty accounting period until it is destroyed.
 */
#include "settings/ExportBatch.h"

TExportBatch::TExportBatch(qint32 sourceKind, const QByteArray& name, const QString& nameW)
    : SourceKind(sourceKind)
    , Name(name)
    , NameW(nameW)
    , Period(std::make_unique<TAbrechZeitraum>())
{
}

TExportBatch::~TExportBatch() = default;
