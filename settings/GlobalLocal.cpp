#include "settings/GlobalLocal.h"

#include "settings/base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/InstallDefaults.h"
#include "settings/base/Log.h"
#include "settings/base/FileFunctions.h"
#include "settings/base/MemTableXML.h"
#include "settings/base/XMLConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TGlobalLocal* GlobalLocal = nullptr;

TGlobalLocal::TGlobalLocal(const QString& appId)
    : TGlobalModul(appId)
{
    JTL = std::make_unique<TGloJTL>();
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
    return JTL->Precision;
}

QString TGlobalLocal::DefaultConfigFolder() const
{
    if (Flags->LocalIni)
        return IncludeTrailingPathDelimiter(ProgramFolder);
    return IncludeTrailingPathDelimiter(DocumentsFolder() + AppName);
}

QString TGlobalLocal::ConfigFolder(bool preferProgramFolder) const
{
    if (preferProgramFolder && Flags->LocalIni)
        return IncludeTrailingPathDelimiter(ProgramFolder);
    return DefaultConfigFolder();
}

void TGlobalLocal::SetMainDefaults(const QString& section)
{
    XMLPath = DocumentsFolder() + AppName + QStringLiteral("/XML/");
    DATEV->RDATEVPath.Postversand = DocumentsFolder() + AppName + '/' + section + '/';
    JTL->SetDefaults();
    SetModuleDefaults();
}

// A settings file the parser refuses: where it found the damage is part of the
// message, so that the user or the support can mend or replace the file.
void TGlobalLocal::ReportDefectFile(const QString& fileName, const QString& reason)
{
    const QString where = reason.isEmpty() ? QString() : reason + QLatin1Char('\n');
    WriteLog(QStringLiteral("Schwerer Fehler in der Datei:") + fileName
             + (reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + QLatin1Char(')')));
    AskUser(Tell, {QStringLiteral("Installation"),
                   QStringLiteral("Ihre Konfigurationsdatei\n%1\nist defekt!\n%2Bitte spielen Sie eine Datensicherung ein.")
                       .arg(fileName, where),
                   TMsgDlgType::Error});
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
        if (QFileInfo(name).isReadable()) {
            ReportDefectFile(name, error);
        } else {
            ReportUnreadableFile(name);
        }
        return false;
    }

    const QString jtl = SectionPath(Client, QStringLiteral("JTL"));
    Flags->Load(config, SectionPath(Client, QStringLiteral("STAMMDATEN")));
    DATEV->RDATEVPath.Postversand = config.GetValue(jtl + QStringLiteral("DATEV-Path/Value"),
                                                    DocumentsFolder() + AppName + '/' + section + '/');
    JTL->Order.OrderParamFieldname = config.GetValue(jtl + QStringLiteral("OrderParamFieldname/Value"), QString());
    JTL->Order.ProductParamFieldname = config.GetValue(jtl + QStringLiteral("ProductParamFieldname/Value"), QString());
    JTL->Load(config, jtl);
    if (EditionSwitches.BMD)
        JTL->OrderLedger = 0;
    LoadModules(config, Client, DATEV->RDATEVPath.Postversand);
    DATEV->ConvertMLtoNL = true;
    PlivetVuneExport = config.GetValue(jtl + QStringLiteral("PlivetVuneExport/Value"), false);
    return true;
}

bool TGlobalLocal::LoadFilesConfig(const QString& section)
{
    QString name = ConfigFileName(QStringLiteral("Files"));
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
    const QString exportFolder = !DATEV->RDATEVPath.Postversand.isEmpty()
        ? DATEV->RDATEVPath.Postversand
        : DocumentsFolder() + AppName + '/' + section + '/';
    LoadModulesFiles(config, Client, DocumentsFolder() + AppName, exportFolder, XMLPath);
    return true;
}

bool TGlobalLocal::SaveConfig(QString* fileName)
{
    if (fileName)
        fileName->clear();
    if (Flags->NoSave || !ConfigChanged)
        return true;
    const QString name = ConfigFileName(QString());
    if (m_mainDefect) {
        // Never replace a damaged file with defaults: the user may still restore it.
        WriteLog(QStringLiteral("Fehler in der XML-Datei:") + name);
        return false;
    }
    const bool created = !QFileInfo::exists(name);
    if (created)
        WriteLog(QStringLiteral("Die Konfig Datei <") + name + QStringLiteral("> wird neu erstellt!"));
    TXMLConfig config;
    QString error;
    if (!config.Open(name, &error)) {
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei:"), name, error);
        return false;
    }
    Flags->Save(config, SectionPath(Client, QStringLiteral("STAMMDATEN")));
    JTL->Save(config, SectionPath(Client, QStringLiteral("JTL")));
    SaveModules(config, Client);
    if (!config.Exists())
        config.MarkModified();
    if (!config.Flush(&error)) {
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei:"), name, error);
        return false;
    }
    // The file holds scrambled passwords and tokens: only its owner may read it.
    if (created)
        QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ConfigChanged = false;
    if (fileName)
        *fileName = name;
    return true;
}

bool TGlobalLocal::SaveFilesConfig()
{
    if (!FilesConfigChanged)
        return true;
    const QString name = ConfigFileName(QStringLiteral("Files"));
    if (m_filesDefect) {
        WriteLog(QStringLiteral("Fehler in der XML-Datei (files):") + name);
        return false;
    }
    const QString folder = QFileInfo(name).absolutePath();
    if (!OwnForceDirectories(folder, Tell))
        return false;
    TXMLConfig config;
    QString error;
    if (!config.Open(name, &error)) {
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei (files):"), name, error);
        return false;
    }
    config.SetValue(SectionPath(Client, QStringLiteral("JTL")) + QStringLiteral("XML-Path/Value"), XMLPath);
    SaveModulesFiles(config, Client);
    if (!config.Exists())
        config.MarkModified();
    if (!config.Flush(&error)) {
        ReportWriteError(QStringLiteral("Fehler in der XML-Datei (files):"), name, error);
        return false;
    }
    FilesConfigChanged = false;
    return true;
}
