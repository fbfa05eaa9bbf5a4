#include "app/Startup.h"

#include "app/FOMain.h"
#include "app/DMMain.h"
#include "base/FileSetWriter.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/InstanceLock.h"
#include "base/PrivateFolder.h"
#include "base/AppEnv.h"
#include "base/ui/Prompt.h"

#include <QCoreApplication>
#include <QDir>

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
    // The edition is a setting of the installation, read with its defaults.
    GlobalLocal->Flags->Accounting = InstallDefaults().Accounting;
    // A second program on the same settings folder would run the configuration
    // database's upgrade twice and overwrite the first one's settings.
    // The settings folder holds the ledger set-up and the log: made for the owner
    // alone (a folder beside the program, "-LOCALINI", is the installation's).
    if (!GlobalLocal->Flags->LocalIni)
        MakePrivateFolder(GlobalLocal->DefaultConfigFolder());
    m_instance = std::make_unique<TInstanceLock>(GlobalLocal->DefaultConfigFolder());
    if (!m_instance->Acquire()) {
        MessageDlg(QStringLiteral("Programmstart"), m_instance->Message(), TMsgDlgType::Warning, {Btn::OK});
        m_exitCode = 1;
        Finish();
        return false;
    }

    TightenSecretFiles();

    m_dm = std::make_unique<TDMMain>();
    DMMain = m_dm.get();
    if (!m_dm->DataModuleCreate()) {
        m_exitCode = m_dm->ExitCode();
        Finish();
        return false;
    }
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
    m_window.reset();
    if (m_dm) {
        if (cameUp)
            m_dm->DataModuleDestroy();
        m_dm.reset();
    }
    if (GlobalLocal == m_settings.get())
        GlobalLocal = nullptr;
    m_settings.reset();
    m_instance.reset();
}
