#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "base/UserMessage.h"

// Start-up check of the shared libraries the program loads at run time.
//
// The table holds, in this order:
//   0 "libssl.so.3"        OpenSSL (TLS of the HTTP client)       probe failure: warning only
//   1 "libcrypto.so.3"     OpenSSL (TLS, AES of service answers)  probe failure: warning only
//   2 "libsqlite3.so.0"    SQLite (configuration DB, OSS, store)  probe failure: update message, stop
//   3 "libodbc.so.2"       unixODBC driver manager (ERP access)
// Mode 1 checks all entries, any other mode only the first three.
// The ODBC drivers are not among them: which one the ERP connection needs
// depends on its settings, and a missing one is named by the connection dialog
// (IsUsableOdbcDriver) instead of stopping the start.

enum TLibraryStatus {
    lsMissing = 0,    // not found
    lsWrongBuild = 1, // found, but not a 64-bit shared object this process can load
    lsOk = 2,
    lsUnusable = 3,   // found and 64-bit (or not an image at all), but it cannot be loaded or used
};

struct TRequiredLibrary
{
    // File name as the messages show it.
    QString Name;
    // Whether the file must be a 64-bit shared object (GetDLLType = 3).
    bool BitnessTested = true;
    // Folders searched in order for Name. Empty: the file the dynamic loader
    // loads for Name (falling back to the loader's usual folders, so that a
    // copy it skips, e.g. a 32-bit one, is still found and reported).
    QStringList Folders;
    // Run-time test of the file found (loads it, asks for its version or runs
    // a query). Empty: none. What a failing probe means depends on the entry
    // (table above); for entries 3 and up the library counts as unusable.
    std::function<bool(const QString& file)> Probe;

    // Result of the check.
    int Status = lsOk;
    QString FoundFile;
};

// True when the file is an ODBC driver or driver manager this process can load.
bool IsUsableOdbcDriver(const QString& file);

// The table of this platform, with its run-time probes.
QVector<TRequiredLibrary> DefaultRequiredLibraries();

// Replaces the table the start-up check uses (for tests of the start-up);
// an empty function restores the platform's table.
void SetRequiredLibrariesSource(std::function<QVector<TRequiredLibrary>()> source);

// Runs the check over the platform's table. Returns true when start-up may go
// on; false means the program must end at once with a non-zero exit code (the
// user is told why through tell or, for "-BATCH", in the log).
bool CheckRequiredLibraries(int mode, bool batch, const TAskUser& tell = {});
// The same over a table of the caller's; the statuses are left in the table.
bool CheckRequiredLibraries(QVector<TRequiredLibrary>& libraries, int mode, bool batch, const TAskUser& tell = {});

// 3 for a 64-bit image (PE32+ or ELF64), 2 for a 32-bit image (PE32 or ELF32),
// 0 otherwise (not an image, or the file cannot be opened; with logFailure the
// latter is written to the log).
int GetDLLType(const QString& fileName, bool logFailure = false);

// True when the file is a 64-bit shared library: GetDLLType = 3 and, for ELF,
// a shared object (not an executable or relocatable file).
bool IsSharedLibrary64(const QString& fileName);

// True when the file does not exist; otherwise with mode 0 true when its
// modification time is on or after the date (midnight), with mode 1 true when
// it is on or before the date (midnight). Any other mode: false.
bool IsFileDateOutside(const QString& fileName, const QDate& date, int mode);

// Where the dynamic loader finds a library, empty when it cannot load it.
QString LoadedLibraryFile(const QString& soname);
// The folders in which this platform's ODBC drivers are installed.
QStringList OdbcDriverFolders();
