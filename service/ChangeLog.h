#pragma once
#include "base/Progress.h"
#include "service/ConfigBackup.h"
#include "service/UserMessages.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class IProgress;
class TCOMMySQL;
class TConfigDatabase;
class TGloProxy;
class TMemTable;
class TChangeLog;
struct TUpdateAnswer;

// The windows the change log opens; the owner of the change log gives it the
// user interface's. Without them there is no update notice, the virus-scanner
// hint comes as a message of the change log's Messages, and the program ends
// through the event loop.
struct TChangeLogDialogs {
    // The notice about a newer version; returns whether the user still wants
    // such notices.
    std::function<bool(TChangeLog& changeLog, const QString& message)> ShowUpdateNotice;
    // The hint about virus scanners before an update.
    std::function<void()> ShowVirusScannerHint;
    // Ends the program after an installer was started or an unattended check.
    std::function<void()> Terminate;
};

// What the change log needs of the installation; the shell fills it from its
// settings (TChangeLog::Installation).
struct TChangeLogInstallation {
    // The configuration the backups pack; its FileVersion is the running version.
    TConfigFiles Files;
    // The configuration folder (the program's folder preferred); "update" lies in it.
    QString ConfigFolder;
    // The folder the installer installs into.
    QString ProgramFolder;
    // Settings kept beside the program (a local settings or configuration file).
    bool LocalSettings = false;
    // "-UPDATE": an unattended update check.
    bool UnattendedUpdate = false;
    // The identifier under which the maker's service knows this installation.
    QString InstallationId;
    // The proxy of the service clients (not owned; may be null).
    const TGloProxy* Proxy = nullptr;
};

// The hint about virus scanners before an update, and the help page behind it.
QString UpdateVirusScannerHintText();
QString UpdateHelpAddress(const QString& anchor = QString());

// The state of the update check, kept in "ChangeLog.xml" below "<root>/Globals/".
// The member initialisers are what a missing key gives.
struct TChangeLogState {
    // Invalid: never.
    QDateTime LastActualization;
    QDateTime LastUpdateSearch;
    bool AutoSearch = true;
    bool FTPDownload = false;
    QString LastVersion;
    QString UpdateTyp = QStringLiteral("unkown");
};

// What the program knows about its own versions: the product number under
// which the maker's service knows it, the cached versions with the HTML of
// their changes, and the state of the update check, all kept in
// "ChangeLog.xml" in the configuration folder. Also installs updates and backs
// up the configuration.
class TChangeLog : public TChangeLogState
{
public:
    // folder: the configuration folder.
    TChangeLog(int productId, const QString& folder);
    ~TChangeLog();

    // The cached versions ordered by VID (the service's id negated, newest first).
    std::unique_ptr<TMemTable> VersionTable;
    QString Folder;
    QString RootName = QStringLiteral("Unkown");
    int ProductId = 0;
    // 0 a newer version can be installed, 1 none, 2 another answer, 3 the check
    // failed, 4 no check yet.
    int UpdateState = 4;
    // The configuration database the backups copy (not owned; may be null).
    TConfigDatabase* ConfigDatabase = nullptr;
    // The window that shows the messages and asks the questions of the update,
    // the backups and the service client (NewServiceClient hands it on); left
    // empty, messages are only logged and every question is answered "Nein".
    TUserMessenger Messages;
    // The update notice, the virus-scanner hint and the program's end.
    TChangeLogDialogs Dialogs;
    // The progress window of a download and of a long wait for the service (the
    // service clients made by NewServiceClient get it); empty: silent.
    TNewProgress NewProgress;
    // The installation, asked each time it is needed; empty: none is known (no
    // backups, the build's version, the program's own folder).
    std::function<TChangeLogInstallation()> Installation;

    QString FileName() const;
    // Once at start-up: reads the state and the versions; true when the file
    // records a newer version than the running one.
    bool LoadState();
    void ReadState();
    bool WriteState();
    // The state, with withTable also the versions when they changed.
    bool Save(bool withTable);

    std::unique_ptr<TCOMMySQL> NewServiceClient() const;

    // The update question at start-up (with "-UPDATE" an unattended update).
    void CheckForUpdate();
    // Asks for a newer version, downloads, checks and starts its installer.
    void InstallUpdate(bool saveSettingsFirst, bool silent);
    QString DownloadUpdate(IProgress* progress, TCOMMySQL& client, const QString& path, const QString& file,
                           const QString& localFile);
    // See BackupConfiguration in ConfigBackup.h; the change log's database, shown
    // through Messages when showMessage is set.
    QString BackupConfiguration(bool showMessage, bool saveSettingsFirst, const QString& suffix = QString());
    // See UploadConfigurationArchive in ConfigBackup.h; the change log's database.
    QString UploadConfigurationArchive(const QString& folder);

    // Reads the versions and changes since the date from the service. Only when
    // both questions were answered are the cached versions replaced and the
    // date of the refresh stored; otherwise the cache stays as it was.
    bool RefreshVersions(const QDate& since);

    // "update" in the configuration folder.
    QString UpdateFolder() const;
    // The installer's local name: the first ".v" of the file name removed, ".exe" added.
    QString LocalInstallerName(const QString& file) const;
    QString InstallerParameters(bool silent) const;
    // The running version without its dots (1.00.01 gives "10001").
    QString RunningVersionDigits() const;
    QString RunningVersion() const;

    // Set once an installer was started or an unattended check ended.
    bool TerminateRequested() const { return m_terminate; }

private:
    // "-UPDATE": the update check runs unattended.
    bool UnattendedUpdate() const;
    // The installation's identifier; empty without an installation.
    QString InstallationId() const;
    // The configuration's files; none without an installation.
    std::optional<TConfigFiles> ConfigFiles() const;
    // The update folder made (the owner's alone) and emptied of old installer copies.
    void PrepareUpdateFolder();
    // Asks the service for a newer version; true when there is one to download
    // (path and file named) and the user wants it installed.
    bool AcceptOffer(TCOMMySQL& client, const QString& digits, bool silent, bool unattended, TUpdateAnswer& answer,
                     QString& path, QString& file);
    // A private copy of the downloaded installer whose checksum fits (or that
    // the user accepts without one); empty when it is not to be installed.
    QString CheckedInstaller(const QString& localFile, const QString& sha256, bool unattended);
    // Backs up the configuration and starts the installer; the program ends when it runs.
    void StartInstaller(const QString& installer, const QString& version, const QString& digits,
                        bool saveSettingsFirst, bool silent);
    void RequestTerminate();
    bool m_terminate = false;
};
