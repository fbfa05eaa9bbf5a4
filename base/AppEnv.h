#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

// Where the program gets "now", the user's Documents folder and its own folder.
// Everything that depends on them asks here, so tests can pin them down.
class TAppEnv
{
public:
    static QDateTime Now();
    static QDate Today();
    // Fix the clock; an invalid value lets it run again.
    static void SetNow(const QDateTime& moment);

    // Both folders are returned with a trailing "/".
    static QString DocumentsFolder();
    static void SetDocumentsFolder(const QString& folder);
    static QString ProgramFolder();
    static void SetProgramFolder(const QString& folder);
    // File name of the program without folder.
    static QString ProgramFileName();

    // The command-line parameters without the program name.
    static QStringList Arguments();
    static void SetArguments(const QStringList& args);
    static void ResetArguments();

    // Back to the real clock and folders.
    static void Reset();
};

// Appends "/" when the folder does not end in a path delimiter (and is not empty).
QString IncludeTrailingPathDelimiter(const QString& folder);
QString ExcludeTrailingPathDelimiter(const QString& folder);
