#pragma once
#include <QString>
#include <functional>

class TDBConfig;
struct TUserMessenger;

// Where the program keeps its configuration, as the backups need it; the shell
// fills it from its settings.
struct TConfigFiles {
    // The default configuration folder, with a trailing delimiter.
    QString DefaultFolder;
    // The main settings file.
    QString SettingsFile;
    // The program's version as the archives name it.
    QString FileVersion;
    // The edition with its own document filing (see ZipArchives.h).
    bool StoTax = false;
    // Writes the main settings file; empty: nothing to write.
    std::function<void()> SaveSettings;
};

// Backs up the configuration into a zip archive in the folder "Backup" of the
// default configuration folder: the main settings file (when it exists) and a
// consistent copy of the configuration database, each under its bare file name.
// The archive is named "Config_" + the program's version + suffix + "_" + the
// time stamp + ".zip"; an archive of that name that exists already is kept and
// the new one gets " V1", " V2", ... so no earlier backup is ever replaced.
//
// database: the program's configuration database (the pending changes of its
// open tables are written and committed first; the tables stay open), or null
// to back up only the settings file.
// The folder "Backup" is made when it is missing; one that cannot be made is
// logged with its full path and the system's reason.
// messages: tells the user where the archive lies (and shows a folder that
// cannot be created and an archive that could not be written); null: the
// backup is only logged.
// saveSettingsFirst: writes the main settings file before it is packed.
//
// config: the configuration's files; null: no backup.
// Returns the archive's full name; empty when no archive was written (the
// reason has been shown or logged).
QString BackupConfiguration(const TConfigFiles* config, TDBConfig* database, const TUserMessenger* messages,
                            bool saveSettingsFirst, const QString& suffix = QString());

// The settings file's text as it may leave the machine: every value whose key
// names a password, token or secret (and everything below such a key) is
// blanked. Empty when the text is no readable XML.
QByteArray SettingsWithoutSecrets(const QByteArray& settings);

// An archive of the configuration for the maker's support, written into folder
// (a scratch folder of the caller): the settings file without its secrets
// (SettingsWithoutSecrets) and a consistent copy of the configuration
// database, named like a backup. The user's own files stay as they are.
// Empty when no archive was written (always without config).
QString UploadConfigurationArchive(const TConfigFiles* config, TDBConfig* database, const QString& folder);
