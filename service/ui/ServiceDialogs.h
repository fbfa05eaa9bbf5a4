#pragma once
#include <QString>

class TChangeLog;
class TDBConfig;
struct TChangeLogInstallation;
struct TUserMessenger;

// The program (main) chooses its windows for the change log once at start-up;
// without that a change log keeps its own (none: its messages are logged).
void InstallServiceDialogs();
// Gives the change log the program's windows when they were chosen: the update
// notice, the hint about virus scanners and the message boxes of its (and its
// service client's) messages and questions. The data module calls it for the
// change log it makes.
void GiveServiceDialogs(TChangeLog& changeLog);

// The installation as the program's settings describe it: its configuration
// files, folders, version, "-UPDATE" and proxy. The settings must be loaded.
TChangeLogInstallation InstallationFromSettings();
// Lets the change log ask the program's settings for its installation
// (InstallationFromSettings, read afresh each time). The data module calls it
// for the change log it makes.
void GiveInstallation(TChangeLog& changeLog);
// BackupConfiguration (ConfigBackup.h) of the configuration the program's
// settings name; no backup while they are not loaded.
QString BackupSettingsConfiguration(TDBConfig* database, const TUserMessenger* messages, bool saveSettingsFirst,
                                    const QString& suffix = QString());
