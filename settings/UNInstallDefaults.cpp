/*
 * Reads the installation defaults from an INI file into one process-wide object, taken from a
 * given folder or from the program folder. The object is loaded on first use and again on each
 * explicit reload. A missing or unreadable file leaves every value at its default and Found false,
 * and the log records why. The returned reference always points to the same shared object.
 */
#include "settings/UNInstallDefaults.h"

#include "settings/UNAppEnv.h"
#include "settings/UNLog.h"

#include <QFileInfo>
#include <QSettings>

namespace {
TInstallDefaults g_defaults;
bool g_loaded = false;
}

const TInstallDefaults& ReloadInstallDefaults(const QString& folder)
{
    // Resetting first means a reload never keeps values from an earlier file. g_loaded is set
    // before any early return, so a missing file is not tried again on each InstallDefaults call.
    g_defaults = TInstallDefaults();
    g_loaded = true;
    const QString dir = IncludeTrailingPathDelimiter(folder.isEmpty() ? TAppEnv::ProgramFolder() : folder);
    g_defaults.FileName = dir + QLatin1String(cInstallDefaultsFileName);
    if (!QFileInfo(g_defaults.FileName).isFile()) {
        WriteLog(QStringLiteral("Die Datei <%1> mit den Installationsvorgaben fehlt.").arg(g_defaults.FileName));
        return g_defaults;
    }
    QSettings ini(g_defaults.FileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        WriteLog(QStringLiteral("Die Datei <%1> mit den Installationsvorgaben kann nicht gelesen werden.")
                     .arg(g_defaults.FileName));
        return g_defaults;
    }
    // Found means only that the file was read. Either value may still be empty, which is logged
    // but not treated as a failure.
    g_defaults.Found = true;
    g_defaults.ERPPassword = ini.value(QStringLiteral("ERP/DefaultPassword")).toString();
    // The key text is trimmed but the password is taken exactly as stored, so spaces around the
    // password stay part of it.
    g_defaults.ServiceKeyHex = ini.value(QStringLiteral("Service/AESKey")).toString().trimmed();
    if (g_defaults.ERPPassword.isEmpty())
        WriteLog(QStringLiteral("Installationsvorgaben <%1>: kein ERP/DefaultPassword.").arg(g_defaults.FileName));
    if (g_defaults.ServiceKeyHex.isEmpty())
        WriteLog(QStringLiteral("Installationsvorgaben <%1>: kein Service/AESKey.").arg(g_defaults.FileName));
    return g_defaults;
}

const TInstallDefaults& InstallDefaults()
{
    // The first call without an earlier reload reads from the program folder.
    if (!g_loaded)
        ReloadInstallDefaults();
    return g_defaults;
}
