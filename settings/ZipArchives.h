#pragma once
#include "base/ZipFileList.h"

// The program's ZIP archives: the files of an export under the months they
// cover, the backups under the moment they were made. The edition with its own
// document filing (StoTax; the caller says whether it runs) files the document
// PDFs under "Belege" inside them.

// Packs the files an export wrote for the months fromMonth..toMonth (month indexes)
// into folder + prefix + "_2021-01[_2021-03].zip"; when that name is taken, " V1",
// " V2", ... are tried, so an existing archive is never overwritten. Files that no
// longer exist are left out, a warning for each in the result. Mode 2 deletes the packed files, but only
// once the archive was written successfully; other modes keep them.
// An archive is built aside and put in place whole, or not at all; access says
// who may read it (a backup of the settings: the owner alone).
RZipResult ZipExportFiles(const QVector<TZipEntry>& files, const QString& folder, const QString& prefix,
                          int fromMonth, int toMonth, int mode, bool stoTax, TFileAccess access = TFileAccess::Keep);

// Packs the files into folder + prefix + "_YYYY-MM-DD_hh-mm-ss.zip" (the current
// local time); a second archive in the same second gets " V1", " V2", ... The files
// are kept.
RZipResult ZipFilesWithTimestamp(const QVector<TZipEntry>& files, const QString& folder, const QString& prefix,
                                 bool stoTax, TFileAccess access = TFileAccess::Keep);
