#pragma once
#include <QString>

#include <QVector>

#include "base/FileSetWriter.h"
#include "base/UserMessage.h"

// One file to pack: its name on disk and whether it is a document PDF (which
// some editions file below their own prefix inside the archive).
struct TZipEntry {
    QString FileName;
    bool DocumentPDF = false;
};

// Result of packing files into a ZIP archive.
struct RZipResult {
    // True only when the archive was written completely and closed.
    bool Written = false;
    // Full name of the archive (also set when writing it failed).
    QString FileName;
    // The warnings for the user, one for each file that no longer existed, in
    // the order of the files; the caller shows them.
    TUserMessages Messages;
    // Why the archive could not be written: "Die Datei <name> konnte nicht
    // geschrieben werden: <cause>"; empty when it was written or had nothing to hold.
    QString Error;
};

// Packs the files into archiveBase + ".zip"; when that name is taken, " V1",
// " V2", ... are tried, so an existing archive is never overwritten. Files that no
// longer exist are left out, a warning for each in the result. A document PDF is
// filed inside the archive as documentPrefix + its name (empty: under its own
// name). With deletePacked the packed files are deleted, but only once the
// archive was written successfully.
// An archive is built aside and put in place whole, or not at all; access says
// who may read it (a backup of the settings: the owner alone).
RZipResult ZipFiles(const QVector<TZipEntry>& files, const QString& archiveBase, const QString& documentPrefix,
                    bool deletePacked, TFileAccess access = TFileAccess::Keep);
