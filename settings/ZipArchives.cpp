/*
 * Builds the base name of an export archive or a backup archive and hands the packing to ZipFiles.
 */
#include "settings/ZipArchives.h"

#include "base/AppEnv.h"
#include "settings/AbrechZeitraum.h"

RZipResult ZipExportFiles(const QVector<TZipEntry>& files, const QString& folder, const QString& prefix,
                          int fromMonth, int toMonth, int mode, bool stoTax, TFileAccess access)
{
    QString base = folder + prefix + QLatin1Char('_') + MonthIndexToText(fromMonth, true);
    // The end month is added only when it differs, so a one-month export carries a single month in
    // its name.
    if (toMonth != fromMonth)
        base += QLatin1Char('_') + MonthIndexToText(toMonth, true);
    // Mode 2 is the only value that asks ZipFiles to delete the packed files. The documents'
    // subfolder is used only for StoTax.
    return ZipFiles(files, base, stoTax ? QStringLiteral("Belege_") : QString(), mode == 2, access);
}

RZipResult ZipFilesWithTimestamp(const QVector<TZipEntry>& files, const QString& folder, const QString& prefix,
                                 bool stoTax, TFileAccess access)
{
    const QDateTime now = TAppEnv::Now();
    // The timestamp has a resolution of one second, and this path never asks for the files to be
    // deleted.
    const QString base = folder + prefix + QLatin1Char('_') + now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    return ZipFiles(files, base, stoTax ? QStringLiteral("Belege/") : QString(), false, access);
}
