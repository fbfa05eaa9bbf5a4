#pragma once
#include "base/AskPath.h"
#include "base/ModalResult.h"

#include <QString>
#include <functional>

#include "base/UserMessage.h"

// The work folders and the export folders: making sure they exist, asking the user
// for a missing configured folder, and clearing an export folder before an export.

// Checks the temporary, the XML and the export folder (and with withFourth a fourth
// one plus the folder "temp" of the application folder) with CheckFolder and writes
// each back, asking for a missing folder through askPath. True when a folder was
// created or changed.
bool EnsureWorkFolders(QString& tempFolder, QString& xmlFolder, QString& exportFolder,
                       bool withFourth, QString& fourthFolder, const TAskPathHandler& askPath = {});

// The folder to use for a configured folder. Nothing happens when it is empty or
// exists. A missing folder inside the application folder (Documents folder +
// application name): the application folder is created when missing; the folder
// itself is created only when it has no purpose (with a purpose it stays missing),
// unless the application folder could not be created, in which case the user is
// asked as below. A missing folder elsewhere is created when it has no purpose or
// when the user confirms it (askPath; without it nobody confirms), who may also
// choose another path.
// *changed is set (never cleared) when a folder was created or the path changed.
// A folder that cannot be created is told through tell (otherwise logged).
QString CheckFolder(const QString& folder, const QString& purpose, bool* changed = nullptr,
                    const TAskUser& tell = {}, const TAskPathHandler& askPath = {});

// True when folder is the parent folder itself or lies below it (whole path
// components compared: "/a/Bellwyn2" is not inside "/a/Bellwyn").
bool IsInsideFolder(const QString& folder, const QString& parent);

// What an export of the document store writes.
enum class TExportKind {
    DATEVXML = 0,   // the DATEV XML files: no writer in this build, only the last-key step runs
    DATEVEXTF = 3,  // the DATEV EXTF files (booking batches and master data)
};

// Before an export: the XML-interface sales folder ("*.xml") and the EXTF export
// folder ("EXTF*.*") must be free of old files. When the folder holds
// some, the user is asked whether to delete them: "Ja" deletes them (".zip" files
// stay) and gives true; "Nein" tells that the export was cancelled and gives false.
// Other kinds, and an empty folder setting, give true. The question and the notice
// go through ask; without it the answer is "Nein" (nothing is deleted).
// filesOf, when given, says whose files they are ("des Mandanten \"Eins GmbH\""):
// the question names them after "Dateien".
bool PrepareExportFolder(TExportKind kind, const QString& folder, const TAskUser& ask = {},
                         const QString& filesOf = {});

// Deletes every file of the folder that matches the mask ("*.*" when empty; letter
// case ignored) and whose name does not begin with "."; with keepZip ".zip" files
// stay. With log every deletion is written to the log.
void DeleteFilesInFolder(const QString& folder, const QString& mask, bool log, bool keepZip);

// True when a file matches "folder/mask" (a path without "*" is a folder, mask
// "*.*") whose name does not begin with "." and whose extension is not ".zip".
bool FolderHasFiles(const QString& pathWithMask);
