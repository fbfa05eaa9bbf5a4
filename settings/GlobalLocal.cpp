/*
 * Loads the current client's main settings file and its file-path file, and saves both through one
 * file set. Loading records a damaged file (m_mainDefect, m_filesDefect), and saving refuses to
 * overwrite such a file. m_pairFailed carries a joint failure from SaveConfig to the following
 * SaveFilesConfig, which then reports the same error instead of writing. A damaged or unreadable
 * file sets TerminateRequested. Every notice reaches the user through AskUser with Tell.
 */
#include "settings/GlobalLocal.h"

#include "base/AppEnv.h"
#include "settings/ConstTables.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/FileFunctions.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/XMLConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>

TGlobalLocal* GlobalLocal = nullptr;

TGlobalLocal::TGlobalLocal(const QString& appId)
    : TGlobalModul(appId)
{
    JTL = std::make_unique<TGloJTL>();
    // AppName may still be empty here; SetApplicationName sets the log folder again once the name
    // is known.
    SetLogFolder(LogFolder());
    SetXmlTablesDebug(Flags->Debug);
}

TGlobalLocal::~TGlobalLocal() = default;

void TGlobalLocal::SetApplicationName()
{
    AppName = QStringLiteral("Bellwyn");
    SetLogFolder(LogFolder());
    // The installation's defaults (bellwyn-defaults.ini beside the program).
    ReloadInstallDefaults();
}

int TGlobalLocal::GetPrecision() const
{
    // The decimals of the fixed-point amounts are a JTL setting.
    return JTL->Precision;
}

QString TGlobalLocal::DefaultConfigFolder() const
{
    // Only LocalIni counts here, whereas LogFolder also takes LocalConfig.
    if (Flags->LocalIni)
        return IncludeTrailingPathDelimiter(ProgramFolder);
    return IncludeTrailingPathDelimiter(DocumentsFolder() + AppName);
}

QString TGlobalLocal::ConfigFolder(bool preferProgramFolder) const
{
    // The program folder is used only when the caller prefers it and LocalIni is set.
    if (preferProgramFolder && Flags->LocalIni)
        return IncludeTrailingPathDelimiter(ProgramFolder);
    return DefaultConfigFolder();
}

void TGlobalLocal::SetMainDefaults(const QString& section)
{
    XMLPath = DocumentsFolder() + AppName + QStringLiteral("/XML/");
    // Example: section "Export" gives DocumentsFolder() + "Bellwyn/Export/" when AppName is
    // "Bellwyn".
    DATEV->RDATEVPath.Postversand = DocumentsFolder() + AppName + '/' + section + '/';
    JTL->SetDefaults();
    SetModuleDefaults();
}

// A settings file the parser refuses: where it found the damage is part of the
// message, so that the user or the support can mend or replace the file.
void TGlobalLocal::ReportDefectFile(const QString& fileName, const QString& reason)
{
    // The parser's reason gets a line of its own in the dialog and is added in parentheses to the
    // log.
    const QString where = reason.isEmpty() ? QString() : reason + QLatin1Char('\n');
    WriteLog(QStringLiteral("Schwerer Fehler in der Datei:") + fileName
             + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
    AskUser(Tell, {QStringLiteral("Installation"),
                   QStringLiteral("Ihre Konfigurationsdatei\n%1\nist defekt!\n%2Bitte spielen Sie eine Datensicherung ein.")
                       .arg(fileName, where),
                   TMsgDlgType::Error});
    // This only marks the request; the caller decides when to stop.
    TerminateRequested = true;
}

void TGlobalLocal::ReportUnreadableFile(const QString& fileName)
{
    WriteLog(QStringLiteral("Schwerer Fehler in der Datei:") + fileName);
    AskUser(Tell, {QStringLiteral("JTL-WaWi"),
                   QStringLiteral("Achtung:\nFolgende Datei ist defekt und kann nicht gelesen werden!\n") + fileName,
                   TMsgDlgType::Error});
    TerminateRequested = true;
}

void TGlobalLocal::ReportWriteError(const QString& logPrefix, const QString& fileName, const QString& error)
{
    WriteLog(logPrefix + fileName + (error.isEmpty() ? QString() : QStringLiteral(" (") + error + ')'));
    AskUser(Tell, {QStringLiteral("Einstellungen"),
                   QStringLiteral("Die Einstellungen konnten nicht gespeichert werden:\n%1\n%2").arg(fileName, error),
                   TMsgDlgType::Error});
}

bool TGlobalLocal::LoadConfig(const QString& section)
{
    const QString name = ConfigFileName(QString());
    m_mainDefect = false;
    // A missing main file is not an error: the defaults apply, it is logged, and the load
    // succeeds.
    if (!QFileInfo::exists(name)) {
        SetMainDefaults(section);
        WriteLog(QStringLiteral("Die Konfig Datei <") + name + QStringLiteral("> ist nicht vorhanden!"));
        return true;
    }
    TXMLConfig config;
    QString error;
    if (!config.Open(name, &error)) {
        // Nothing of a damaged file is applied: the defaults stay in force.
        m_mainDefect = true;
        SetMainDefaults(section);
        // A readable file that fails to parse gets the report with the parser's reason; an
        // unreadable one gets the short message. Both return false.
        if (QFileInfo(name).isReadable()) {
            ReportDefectFile(name, error);
        } else {
            ReportUnreadableFile(name);
        }
        return false;
    }

    const QString jtl = SectionPath(Client, QStringLiteral("JTL"));
    Flags->Load(config, SectionPath(Client, QStringLiteral("STAMMDATEN")));
    // Some keys of the JTL section are read here, outside TGloJTL::Load: the DATEV path, the two
    // field names and PlivetVuneExport.
    DATEV->RDATEVPath.Postversand = config.GetValue(jtl + QStringLiteral("DATEV-Path/Value"),
                                                    DocumentsFolder() + AppName + '/' + section + '/');
    JTL->Order.OrderParamFieldname = config.GetValue(jtl + QStringLiteral("OrderParamFieldname/Value"), QString());
    JTL->Order.ProductParamFieldname = config.GetValue(jtl + QStringLiteral("ProductParamFieldname/Value"), QString());
    JTL->Load(config, jtl);
    // In the BMD edition the stored order ledger is overridden with 0.
    if (EditionSwitches.BMD)
        JTL->OrderLedger = 0;
    // Modules receive the DATEV path just read, so they load after it.
    LoadModules(config, Client, DATEV->RDATEVPath.Postversand);
    // Values kept as they stand although they are wrong: the user is told which.
    for (const TUserMessage& notice : std::as_const(DATEV->LoadNotices)) {
        WriteLog(notice.Text);
        AskUser(Tell, notice);
    }
    // Set to true after every successful load, whatever the file holds.
    DATEV->ConvertMLtoNL = true;
    PlivetVuneExport = config.GetValue(jtl + QStringLiteral("PlivetVuneExport/Value"), false);
    return true;
}

bool TGlobalLocal::LoadFilesConfig(const QString& section)
{
    QString name = ConfigFileName(QStringLiteral("Files"));
    // Without a file-path file the paths are read from the main file; if neither exists the
    // current values stay and the result is true.
    if (!QFileInfo::exists(name))
        name = ConfigFileName(QString());
    m_filesDefect = false;
    if (!QFileInfo::exists(name))
        return true;
    TXMLConfig config;
    if (!config.Open(name)) {
        m_filesDefect = true;
        ReportUnreadableFile(name);
        return false;
    }
    XMLPath = config.GetValue(SectionPath(Client, QStringLiteral("JTL")) + QStringLiteral("XML-Path/Value"),
                              DocumentsFolder() + AppName + QStringLiteral("/temp/"));
    // Reads the DATEV path that LoadConfig set, so this runs after LoadConfig; the fallback is the
    // same folder SetMainDefaults uses.
    const QString exportFolder = !DATEV->RDATEVPath.Postversand.isEmpty()
        ? DATEV->RDATEVPath.Postversand
        : DocumentsFolder() + AppName + '/' + section + '/';
    LoadModulesFiles(config, Client, DocumentsFolder() + AppName, exportFolder, XMLPath);
    return true;
}

bool TGlobalLocal::SaveConfig(QString* fileName, QString* error)
{
    if (fileName)
        fileName->clear();
    if (error)
        error->clear();
    m_pairFailed = false;
    // With NoSave set, or nothing changed, nothing is written and the result is true. Changed file
    // paths alone do not trigger this save; SaveFilesConfig handles them.
    if (Flags->NoSave || (!ConfigChanged && !SettingsTablesChanged()))
        return true;
    // Changed file paths go with the settings: both files are replaced, or neither.
    const bool saved = SaveSettingsFiles(true, FilesConfigChanged && !m_filesDefect, error);
    if (saved && fileName)
        *fileName = ConfigFileName(QString());
    return saved;
}

bool TGlobalLocal::SaveFilesConfig(QString* error)
{
    if (error)
        error->clear();
    if (m_pairFailed) {
        // Written together with the settings just now, and refused with them (the user was told).
        m_pairFailed = false;
        if (error)
            *error = m_lastSaveError;
        return false;
    }
    if (!FilesConfigChanged)
        return true;
    return SaveSettingsFiles(false, true, error);
}

bool TGlobalLocal::SaveSettingsFiles(bool main, bool files, QString* error)
{
    // Reported when a file was marked damaged at load time.
    static const QString kDamaged = QStringLiteral("Die Datei ist beschädigt und wird nicht überschrieben.");
    const QString mainName = ConfigFileName(QString());
    const QString filesName = ConfigFileName(QStringLiteral("Files"));
    auto refuse = [&](const QString& logPrefix, const QString& name, const QString& cause) {
        ReportWriteError(logPrefix, name, cause);
        m_lastSaveError = QStringLiteral("%1: %2").arg(name, cause);
        // A failure counts as joint only when both files were being written together.
        m_pairFailed = main && files;
        if (error)
            *error = m_lastSaveError;
        return false;
    };
    if (main && m_mainDefect) {
        // Never replace a damaged file with defaults: the user may still restore it.
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei:"), mainName, kDamaged);
        m_lastSaveError = QStringLiteral("%1: %2").arg(mainName, kDamaged);
        // The file-path save counts as failed too only if it was part of this call.
        m_pairFailed = files;
        if (error)
            *error = m_lastSaveError;
        return false;
    }
    if (files && m_filesDefect) {
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei (files):"), filesName, kDamaged);
        m_lastSaveError = QStringLiteral("%1: %2").arg(filesName, kDamaged);
        m_pairFailed = main;
        if (error)
            *error = m_lastSaveError;
        return false;
    }

    // The settings hold scrambled passwords and tokens: both files are the owner's alone.
    TXMLConfig mainConfig;
    TXMLConfig filesConfig;
    mainConfig.SetAccess(TFileAccess::OwnerOnly);
    filesConfig.SetAccess(TFileAccess::OwnerOnly);
    QString cause;
    // The tables put into the main file: written with it, or still marked changed.
    QList<TMemTable*> tablesPut;
    if (main) {
        if (!QFileInfo::exists(mainName))
            WriteLog(QStringLiteral("Die Konfig Datei <") + mainName + QStringLiteral("> wird neu erstellt!"));
        // Open reads the existing file into memory; nothing reaches the disk before the commit
        // below.
        if (!mainConfig.Open(mainName, &cause))
            return refuse(QStringLiteral("Fehler in der XML-Datei:"), mainName, cause);
        Flags->Save(mainConfig, SectionPath(Client, QStringLiteral("STAMMDATEN")));
        JTL->Save(mainConfig, SectionPath(Client, QStringLiteral("JTL")));
        SaveModules(mainConfig, Client);
        if (SettingsTables)
            for (TMemTable* table : SettingsTables())
                if (table && PutTableIntoConfig(mainConfig, *table, Client))
                    tablesPut << table;
        // A file that does not exist yet is marked modified, so it is created even if no value
        // changed.
        if (!mainConfig.Exists())
            mainConfig.MarkModified();
    }
    if (files) {
        // The file-path file's folder is created first; on failure the user is told through Tell,
        // and only the error text is stored here.
        if (!OwnForceDirectories(QFileInfo(filesName).absolutePath(), Tell)) {
            m_lastSaveError = QStringLiteral("Das Verzeichnis <%1> kann nicht erstellt werden.")
                                  .arg(QFileInfo(filesName).absolutePath());
            m_pairFailed = main;
            if (error)
                *error = m_lastSaveError;
            return false;
        }
        if (!filesConfig.Open(filesName, &cause))
            return refuse(QStringLiteral("Fehler in der XML-Datei (files):"), filesName, cause);
        filesConfig.SetValue(SectionPath(Client, QStringLiteral("JTL")) + QStringLiteral("XML-Path/Value"), XMLPath);
        SaveModulesFiles(filesConfig, Client);
        if (!filesConfig.Exists())
            filesConfig.MarkModified();
    }

    TFileSetWriter set;
    // Only modified configurations join the set, so an unchanged file is not rewritten.
    const bool writeMain = main && mainConfig.Modified();
    const bool writeFiles = files && filesConfig.Modified();
    if (writeMain && !mainConfig.AddToSet(set, &cause))
        return refuse(QStringLiteral("Fehler in der XML-Datei:"), mainName, cause);
    if (writeFiles && !filesConfig.AddToSet(set, &cause))
        return refuse(QStringLiteral("Fehler in der XML-Datei (files):"), filesName, cause);
    if (!set.Commit()) {
        // The failing file's absolute path decides which file the message names.
        const bool mainFailed = set.ErrorFileName() == QFileInfo(mainName).absoluteFilePath();
        return refuse(mainFailed ? QStringLiteral("Fehler in der XML-Datei:")
                                 : QStringLiteral("Fehler in der XML-Datei (files):"),
                      mainFailed ? mainName : filesName, set.ErrorCause());
    }
    if (writeMain)
        mainConfig.MarkWritten();
    for (TMemTable* table : std::as_const(tablesPut))
        table->SetTag(0);
    if (writeFiles)
        filesConfig.MarkWritten();
    // The change flags are cleared only after a successful commit; after a failure they stay set,
    // and the next save tries again.
    if (main)
        ConfigChanged = false;
    if (files)
        FilesConfigChanged = false;
    return true;
}

bool TGlobalLocal::SettingsTablesChanged() const
{
    if (!SettingsTables)
        return false;
    for (TMemTable* table : SettingsTables())
        if (table && table->Active() && table->Tag() == 1)
            return true;
    return false;
}

TBookingTextSources CurrentBookingTextSources()
{
    TBookingTextSources sources;
    // Without the global object, a default-constructed set is returned.
    if (!GlobalLocal)
        return sources;
    sources.VoucherBelegText = GlobalLocal->JTL->BelegText;
    sources.EKBelegText = GlobalLocal->DATEV->EKBelegText;
    sources.BelegText = GlobalLocal->DATEV->BelegText;
    return sources;
}

QString InstallationId()
{
    // An id from the installation defaults takes precedence.
    const QString stored = InstallDefaults().InstallationId;
    if (!stored.isEmpty())
        return stored;
    QByteArray machine = QSysInfo::machineUniqueId();
    // machineUniqueId may be empty, and then the host name stands in.
    if (machine.isEmpty())
        machine = QSysInfo::machineHostName().toUtf8();
    const QString configFolder = GlobalLocal ? GlobalLocal->DefaultConfigFolder()
                                             : TAppEnv::DocumentsFolder() + QStringLiteral("Bellwyn/");
    // A fixed namespace of ours: the same machine and folder always give the same id.
    static const QUuid ns(QStringLiteral("{6f1c2a3e-8b0d-4c5e-9a7f-2d4b6e8c0a13}"));
    // A name-based UUID (version 5) of the machine and the config folder joined by "|". The same
    // inputs give the same id, and a different config folder gives a different id.
    return QUuid::createUuidV5(ns, machine + '|' + configFolder.toUtf8()).toString(QUuid::WithoutBraces);
}
