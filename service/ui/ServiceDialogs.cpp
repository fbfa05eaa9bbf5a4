/*
 * Connects the change log to the program's windows and settings. InstallServiceDialogs raises a
 * file-local flag. GiveServiceDialogs fills the change log's messenger, progress factory and
 * dialog callbacks only if that flag was raised before the call. GiveInstallation stores a
 * callback that rebuilds the installation from the global settings on each call.
 */
#include "service/ui/ServiceDialogs.h"

#include "base/Progress.h"
#include "service/ChangeLog.h"
#include "service/ConfigBackup.h"
#include "service/ui/MDLAutoUpdateRequest.h"
#include "service/ui/UserMessagePrompt.h"
#include "base/ui/MDLHinweis.h"
#include "settings/Flags.h"
#include "settings/GloHttp.h"
#include "settings/GlobalLocal.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {
bool g_serviceDialogs = false;
}

void InstallServiceDialogs()
{
    g_serviceDialogs = true;
}

void GiveServiceDialogs(TChangeLog& changeLog)
{
    if (!g_serviceDialogs)
        return;
    changeLog.Messages = PromptUserMessages();
    changeLog.NewProgress = &CreateProgress;
    TChangeLogDialogs& d = changeLog.Dialogs;
    // The notice starts from the change log's AutoSearch and returns the checkbox state after the
    // modal run. A null active window leaves the dialog top-level.
    d.ShowUpdateNotice = [](TChangeLog& changeLog, const QString& message) {
        TMDLAutoUpdateRequest notice(changeLog, QApplication::activeWindow());
        notice.SetNotice(message, changeLog.AutoSearch);
        notice.exec();
        return notice.AutoSearch();
    };
    d.ShowVirusScannerHint = [] {
        TMDLHinweis hint(QApplication::activeWindow());
        hint.resize(hint.width(), 310);
        hint.SetHint(QObject::tr("Software Update"), UpdateVirusScannerHintText(),
                     UpdateHelpAddress(QStringLiteral("#probleme_beim_update")));
        hint.SetButtonWidth(252);
        hint.exec();
    };
}

TChangeLogInstallation InstallationFromSettings()
{
    TGlobalLocal& settings = *GlobalLocal;
    TChangeLogInstallation i;
    i.Files.DefaultFolder = settings.DefaultConfigFolder();
    i.Files.SettingsFile = settings.ConfigFileName(QString());
    i.Files.FileVersion = settings.FileVersion;
    i.Files.StoTax = settings.EditionSwitches.StoTax;
    // The save callback may run later, so it checks GlobalLocal at the time of the call rather
    // than keeping the reference taken above.
    i.Files.SaveSettings = [] {
        if (GlobalLocal)
            GlobalLocal->SaveConfig();
    };
    i.ConfigFolder = settings.ConfigFolder(true);
    i.ProgramFolder = settings.ProgramFolder;
    i.LocalSettings = settings.Flags->LocalIni || settings.Flags->LocalConfig;
    i.UnattendedUpdate = settings.Flags->Update;
    i.InstallationId = InstallationId();
    // Proxy is a plain pointer into the settings' HTTP object, so it is usable only while that
    // object lives.
    i.Proxy = settings.Http.get();
    return i;
}

void GiveInstallation(TChangeLog& changeLog)
{
    changeLog.Installation = [] { return InstallationFromSettings(); };
}

QString BackupSettingsConfiguration(TDBConfig* database, const TUserMessenger* messages, bool saveSettingsFirst,
                                    const QString& suffix)
{
    if (!GlobalLocal)
        return QString();
    // files is a local copy, and BackupConfiguration gets its address only for the duration of
    // this call.
    const TConfigFiles files = InstallationFromSettings().Files;
    return BackupConfiguration(&files, database, messages, saveSettingsFirst, suffix);
}
