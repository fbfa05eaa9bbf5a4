#include "settings/InstallDefaults.h"

#include "settings/AppEnv.h"
#include "settings/Log.h"

#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace {
TInstallDefaults g_defaults;
bool g_loaded = false;
QSet<QString> g_reported;
}

const TInstallDefaults& ReloadInstallDefaults(const QString& folder)
{
    g_defaults = TInstallDefaults();
    g_loaded = true;
    g_reported.clear();
    const QString dir = IncludeTrailingPathDelimiter(folder.isEmpty() ? TAppEnv::ProgramFolder() : folder);
    g_defaults.FileName = dir + QLatin1String(cInstallDefaultsFileName);
    if (!QFileInfo(g_defaults.FileName).isFile())
        return g_defaults;
    QSettings ini(g_defaults.FileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return g_defaults;
    g_defaults.Found = true;
    g_defaults.ERPPassword = ini.value(QStringLiteral("ERP/DefaultPassword")).toString();
    g_defaults.ServiceKeyHex = ini.value(QStringLiteral("Service/AESKey")).toString().trimmed();
    return g_defaults;
}

const TInstallDefaults& InstallDefaults()
{
    if (!g_loaded)
        ReloadInstallDefaults();
    return g_defaults;
}

void ReportMissingInstallDefault(const QString& key)
{
    const TInstallDefaults& d = InstallDefaults();
    if (g_reported.contains(key))
        return;
    g_reported.insert(key);
    if (!d.Found)
        WriteLog(QStringLiteral("Die Datei <%1> mit den Installationsvorgaben fehlt oder ist nicht lesbar.").arg(d.FileName));
    else
        WriteLog(QStringLiteral("Installationsvorgaben <%1>: kein %2.").arg(d.FileName, key));
}
