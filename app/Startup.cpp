#include "app/Startup.h"

#include "app/FOMain.h"
#include "app/DMMain.h"
#include "base/FileSetWriter.h"
#include "base/Log.h"
#include "base/MemTableXML.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/InstanceLock.h"
#include "base/PrivateFolder.h"
#include "base/AppEnv.h"
#include "base/ui/Prompt.h"

#include "base/FileSetJournal.h"
#include "erp/store/OrderTables.h"
#include "erp/sql/SQLCont.h"
#include "oss/OSS.h"
#include "settings/GloDATEV.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
// The program's files that hold secrets (the scrambled ERP password, tokens,
// connection strings, accepted host keys) belong to the owner alone. Every write
// makes them so; a file an older version left readable by others is tightened
// here, before anything reads it, and not only on its next write.
void TightenSecretFiles()
{
    const QString folder = GlobalLocal->DefaultConfigFolder();
    QStringList files{GlobalLocal->ConfigFileName(QString()), GlobalLocal->ConfigFileName(QStringLiteral("Files")),
                      IncludeTrailingPathDelimiter(GlobalLocal->ConfigFolder(true)) + QStringLiteral("known_hosts")};
    const QDir backups(folder + QStringLiteral("Backup"));
    for (const QString& name : backups.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files << backups.filePath(name);
    MakeFilesPrivate(files);
}

// What the start repaired, told once.
void TellRepairs(const QStringList& texts)
{
    if (texts.isEmpty())
        return;
    MessageDlg(QStringLiteral("Programmstart"),
               QStringLiteral("Beim letzten Programmende wurde das Schreiben von Dateien unterbrochen:\n\n")
                   + texts.join(QStringLiteral("\n\n")),
               TMsgDlgType::Warning, {Btn::OK});
}

// The folders the program writes its tables and exports to.
QStringList ExportFolders()
{
    QStringList folders{GlobalLocal->XMLPath};
    if (GlobalLocal->DATEV) {
        folders << GlobalLocal->DATEV->RDATEVPath.Postversand
                << GlobalLocal->DATEV->GetExportFolder(GlobalLocal->EditionSwitches.XmlInterface(), 0);
    }
    return folders;
}

// The document stores of programs that were killed.
void RemoveLeftStores()
{
    const int removed = TOrderTables::RemoveStoresOfEndedPrograms();
    if (removed > 0)
        WriteLog(QStringLiteral("%1 Zwischenspeicher beendeter Programme im temporären Ordner entfernt").arg(removed));
}
}

TStartup::TStartup() = default;

TStartup::~TStartup()
{
    Finish();
}

bool TStartup::Start()
{
    m_exitCode = 0;
    m_settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
    GlobalLocal = m_settings.get();
    GlobalLocal->Tell = &AskByPrompt;
    GlobalLocal->SetApplicationName();
    // "-DEBUG" logs the ERP connections, "-DEBUGFULL" every statement as well.
    TSQLCont::SetLogging(GlobalLocal->Flags->Debug, GlobalLocal->Flags->DebugFull);
    // The edition is a setting of the installation, read with its defaults.
    GlobalLocal->Flags->Accounting = InstallDefaults().Accounting;
    // A second program on the same settings folder would run the configuration
    // database's upgrade twice and overwrite the first one's settings.
    // The settings folder holds the ledger set-up and the log: made for the owner
    // alone (a folder beside the program, "-LOCALINI", is the installation's).
    if (!GlobalLocal->Flags->LocalIni)
        MakePrivateFolder(GlobalLocal->DefaultConfigFolder());
    // Every folder with settings of this program is locked: "-LOCALINI" keeps
    // the main settings beside the program but shares the file paths.
    const QStringList settingsFolders = {GlobalLocal->DefaultConfigFolder(),
                                         QFileInfo(GlobalLocal->ConfigFileName(QString())).absolutePath(),
                                         QFileInfo(GlobalLocal->ConfigFileName(QStringLiteral("Files"))).absolutePath()};
    m_instance = std::make_unique<TInstanceLock>(settingsFolders);
    if (!m_instance->Acquire()) {
        MessageDlg(QStringLiteral("Programmstart"), m_instance->Message(), TMsgDlgType::Warning, {Btn::OK});
        m_exitCode = 1;
        Finish();
        return false;
    }
    // Files whose writing a kill interrupted are completed or taken back
    // before anything reads them: the settings first, the exports once the
    // settings name their folders.
    TOSSArchive::RegisterArchiveCheck();
    TFileSetJournal::SetRegistry(GlobalLocal->DefaultConfigFolder());
    TellRepairs(TFileSetJournal::Recover(settingsFolders));
    RemoveLeftStores();

    TightenSecretFiles();

    m_dm = std::make_unique<TDMMain>();
    DMMain = m_dm.get();
    if (!m_dm->DataModuleCreate()) {
        m_exitCode = m_dm->ExitCode();
        Finish();
        return false;
    }
    TellRepairs(TFileSetJournal::Recover(ExportFolders()));
    m_dm->SetProbeAfterShown(m_probeAfterShown);
    m_window = std::make_unique<TFOMain>(m_dm.get());
    // The main window's connection re-check was left without a connection.
    if (m_dm->TerminateRequested()) {
        QCoreApplication::processEvents();
        Finish();
        return false;
    }
    return true;
}

void TStartup::Finish()
{
    // The memory tables are written only by a program that came up: a start-up
    // that ended early has loaded nothing that could be written.
    const bool cameUp = m_window != nullptr && m_dm && !m_dm->TerminateRequested();
    {
        // What the window and the data module keep in the settings file goes
        // there in one write.
        TXmlTableBatch batch;
        m_window.reset();
        if (m_dm && cameUp)
            m_dm->DataModuleDestroy();
        QStringList errors;
        if (!batch.Commit(&errors)) {
            TUserMessages messages;
            for (const QString& e : errors)
                messages.append({QStringLiteral("Einstellungen"), e, TMsgDlgType::Error});
            TellUser(&AskByPrompt, messages);
        }
    }
    m_dm.reset();
    if (GlobalLocal == m_settings.get())
        GlobalLocal = nullptr;
    m_settings.reset();
    m_instance.reset();
}
