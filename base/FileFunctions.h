#pragma once
#include <QString>
#include <QtGlobal>
#include <stdexcept>

#include "base/UserMessage.h"

// The thin layer through which the program tests, creates and deletes files
// and folders. Names are Unicode text throughout.

// True when a file (not a folder) of that name exists.
bool OwnFileExists(const QString& fileName);
// True when the folder exists.
bool OwnDirectoryExists(const QString& folder);
// Creates the folder with every missing parent; true when it exists afterwards.
// On failure the text "Das Verzeichnis <folder> kann nicht erstellt werden." goes
// to the user through tell (caption "Installation") when one is given, otherwise
// to the log.
bool OwnForceDirectories(const QString& folder, const TAskUser& tell);
// Creates the folder with every missing parent; true when it is a folder
// afterwards. Otherwise *reason (when given) is the system's reason alone,
// naming the part of the path that is a file when one stands in the way, for
// callers that word the message themselves. Shows and logs nothing.
bool MakeFolderPath(const QString& folder, QString* reason = nullptr);
// MakeFolderPath with the whole text: *error (when given) reads "Das Verzeichnis
// <folder> kann nicht erstellt werden: <reason>" with the full path.
// Shows and logs nothing: the writer that needs the folder reports the text.
bool MakeFolder(const QString& folder, QString* error = nullptr);
// MakeFolder for the folder a file is to be written to.
bool MakeFolderOfFile(const QString& fileName, QString* error = nullptr);
// The extension of the file name including its point; empty when the name
// (after its last path delimiter) has no point.
QString OwnExtractFileExt(const QString& fileName);
// Creates one folder whose parent exists; false when it cannot be created or
// already exists.
bool OwnCreateDir(const QString& folder);
// Deletes the file; true on success.
bool OwnDeleteFile(const QString& fileName);

// A file that cannot be opened for reading.
class EFileError : public std::runtime_error
{
public:
    EFileError(const QString& fileName, const QString& reason);
    const QString& FileName() const { return m_fileName; }

private:
    QString m_fileName;
};

// Size in bytes of the file, read by opening it for reading.
// Throws EFileError when the file cannot be opened (missing, no access, a folder).
qint64 StreamFileSize(const QString& fileName);

// Size in bytes of the first directory entry matching fileName ("*" and "?"
// allowed in the name part; entries tried in name order). 0 when nothing
// matches or the entry is a folder. Never throws.
qint64 FindFileSize(const QString& fileName);
