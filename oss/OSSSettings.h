#pragma once
#include "base/Formats.h"

#include <QString>

// What the OSS engine takes from the program's settings. The caller fills it
// (the program from its settings, see OSSSettingsOf) and hands it to the
// engine; the engine reads no settings of its own. The defaults are those of
// a new installation.
struct TOSSSettings
{
    // The configuration folder with a trailing "/": the temporary databases and
    // the archive "OSS.db" go into its folder "Archiv". Empty: the current folder.
    QString ConfigFolder;
    // The export folder of the accounting settings: the return and the Austrian file go there.
    QString ExportFolder;
    // The client the archive entries belong to and the corrections are looked up for.
    qint32 ClientNo = 1;
    // The user the archive notes with a run and the PDF names as its creator (upper case there).
    QString UserName;
    // Decimal places of the position sums.
    int Precision = DefaultPrecision;
    // "ML" is filed as "NL".
    bool ConvertMLtoNL = true;
    // The report goes to the preview even where it would be printed ("-DEBUG").
    bool PreviewReport = false;
    // A file goes with the run's archive entry; off with "-DEBUGFULL", where files
    // are written without archiving the run.
    bool ArchiveRuns = true;
};
