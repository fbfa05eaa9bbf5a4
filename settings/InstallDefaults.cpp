/*
 * Reads the installation's INI file of defaults into one process-wide object and hands out
 * references to it. InstallDefaults reads it on first use. ReloadInstallDefaults reads it again
 * and empties the set of keys already reported, so each missing key is logged at most once per
 * reading. Every returned reference points at the same object, so a reload changes what earlier
 * callers see. ServiceKey builds on it: it decodes the hexadecimal key and reports the key when it
 * cannot be used.
 */
#include "settings/InstallDefaults.h"

#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/Scrambler.h"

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
    // The reset comes first so that a value the new file lacks does not keep the value of an
    // earlier reading. g_loaded is set even when the file is missing, so InstallDefaults does not
    // try again on each call.
    g_defaults = TInstallDefaults();
    g_loaded = true;
    g_reported.clear();
    const QString dir = IncludeTrailingPathDelimiter(folder.isEmpty() ? TAppEnv::ProgramFolder() : folder);
    g_defaults.FileName = dir + QLatin1String(cInstallDefaultsFileName);
    // A missing or unreadable file returns with Found false and every value at its default,
    // including UploadPort 22.
    if (!QFileInfo(g_defaults.FileName).isFile())
        return g_defaults;
    QSettings ini(g_defaults.FileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return g_defaults;
    g_defaults.Found = true;
    // The ERP password is taken as stored; the text helper below trims the keys read through it.
    g_defaults.ERPPassword = ini.value(QStringLiteral("ERP/DefaultPassword")).toString();
    g_defaults.ServiceKeyHex = ini.value(QStringLiteral("Service/AESKey")).toString().trimmed();
    auto text = [&ini](const char* key) { return ini.value(QLatin1String(key)).toString().trimmed(); };
    g_defaults.SeveralClients = ini.value(QStringLiteral("Edition/SeveralClients"), false).toBool();
    g_defaults.Accounting = ini.value(QStringLiteral("Edition/Accounting"), false).toBool();
    // Entries whose name is empty after trimming are dropped: a size of 3 with one nameless entry
    // gives two clients.
    const int clients = ini.beginReadArray(QStringLiteral("Clients"));
    for (int i = 0; i < clients; ++i) {
        ini.setArrayIndex(i);
        TInstallClient client;
        client.Name = ini.value(QStringLiteral("Name")).toString().trimmed();
        client.CompanyFilter = ini.value(QStringLiteral("Company")).toString().trimmed();
        if (!client.Name.isEmpty())
            g_defaults.Clients.append(client);
    }
    ini.endArray();
    g_defaults.ClientsUseCompanyFilter = ini.value(QStringLiteral("Clients/UseCompanyFilter"), false).toBool();
    g_defaults.ServiceURL = text("Service/URL");
    g_defaults.ServiceUser = text("Service/User");
    g_defaults.ServicePassword = text("Service/Password");
    g_defaults.UploadHost = text("Upload/Host");
    bool portOk = false;
    const int port = text("Upload/Port").toInt(&portOk);
    // Any port text that is not a number, or is outside 1 to 65535, gives 22: "2222" gives 2222,
    // while "0" and "abc" give 22.
    g_defaults.UploadPort = portOk && port > 0 && port < 65536 ? port : 22;
    g_defaults.UploadUser = text("Upload/User");
    g_defaults.UploadPassword = text("Upload/Password");
    g_defaults.UploadHostKeySHA256 = text("Upload/HostKeySHA256");
    g_defaults.CustomerNo = text("Installation/CustomerNo");
    g_defaults.Company = text("Installation/Company");
    g_defaults.Contact = text("Installation/Contact");
    g_defaults.InstallationId = text("Installation/InstallationId");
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
    // The file is loaded before the set is checked. A first load clears g_reported, so if the key
    // were inserted before the load, that entry would be lost.
    const TInstallDefaults& d = InstallDefaults();
    if (g_reported.contains(key))
        return;
    g_reported.insert(key);
    // The set holds keys, so with no file found each different missing key writes its own "file
    // missing" line.
    if (!d.Found)
        WriteLog(QStringLiteral("Die Datei <%1> mit den Installationsvorgaben fehlt oder ist nicht lesbar.").arg(d.FileName));
    else
        WriteLog(QStringLiteral("Installationsvorgaben <%1>: kein %2.").arg(d.FileName, key));
}

QByteArray ServiceKey()
{
    bool ok = false;
    // Only a text that decodes to exactly 32 bytes (64 hex digits) is returned. A decoding failure
    // or any other length gives an empty array and a single log line for "Service/AESKey".
    const QByteArray key = HexToBytes(InstallDefaults().ServiceKeyHex, &ok);
    if (ok && key.size() == 32)
        return key;
    ReportMissingInstallDefault(QStringLiteral("Service/AESKey"));
    return QByteArray();
}
