#pragma once
#include "base/UserMessage.h"
#include "settings/GlobalModul.h"

#include <QList>

#include <functional>
#include <memory>

class TGloJTL;
class TMemTable;
struct TBookingTextSources;

// The one settings object of the process.
class TGlobalLocal : public TGlobalModul
{
public:
    explicit TGlobalLocal(const QString& appId);
    ~TGlobalLocal() override;

    bool ConfigChanged = false;
    bool FilesConfigChanged = false;
    std::unique_ptr<TGloJTL> JTL;
    QString XMLPath;
    QString VersionCaption;
    QString Client = QStringLiteral("Client01");
    qint32 ClientNo = 1;
    QString ClientIdentity;
    bool PlivetVuneExport = false;

    // Set when a settings file could not be read: the program must end, and
    // the damaged file is never overwritten by a save.
    bool TerminateRequested = false;
    // The window that shows the settings' messages (damaged or unwritable
    // files); the program sets its prompt. Without one they go to the log only.
    TAskUser Tell;
    // The memory tables kept in the main settings file (the data module's, of
    // the current client). A save of the main file writes every one changed
    // since it was last written, in the same write as the settings: once the
    // program says saved, they are on the disk too.
    std::function<QList<TMemTable*>()> SettingsTables;

    void SetApplicationName();
    int GetPrecision() const;

    QString DefaultConfigFolder() const;
    QString ConfigFolder(bool preferProgramFolder) const;

    // Read the main and the file-path settings file; false when a file was damaged
    // (the user was told, the defaults stay in force).
    bool LoadConfig(const QString& section);
    bool LoadFilesConfig(const QString& section);
    // Write the files when their change flag is set (the main file also when a
    // table of SettingsTables changed). False when writing failed:
    // the user was told, the change flag stays set, the file is as it was, and
    // error (when given) receives the file and the cause. SaveConfig writes the
    // file paths too when they changed, both files or neither; a SaveFilesConfig
    // right after such a refused pair is refused as well without a second message.
    bool SaveConfig(QString* fileName = nullptr, QString* error = nullptr);
    bool SaveFilesConfig(QString* error = nullptr);

private:
    void SetMainDefaults(const QString& section);
    void ReportDefectFile(const QString& fileName, const QString& reason);
    void ReportUnreadableFile(const QString& fileName);
    void ReportWriteError(const QString& logPrefix, const QString& fileName, const QString& error);
    bool SaveSettingsFiles(bool main, bool files, QString* error);
    bool SettingsTablesChanged() const;
    bool m_mainDefect = false;
    // The last save wrote both files and was refused; the text of its failure.
    bool m_pairFailed = false;
    QString m_lastSaveError;
    bool m_filesDefect = false;
};

// The settings object of the process; created by the data module at start-up.
extern TGlobalLocal* GlobalLocal;

// The booking-text sources as the settings object holds them for the current client.
TBookingTextSources CurrentBookingTextSources();

// The identifier of this installation: [Installation] InstallationId, or, when
// that is empty, a GUID text derived from the machine and the configuration
// folder, so that it stays the same from run to run without being stored.
QString InstallationId();
