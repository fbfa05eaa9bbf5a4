#include "settings/GloHttp.h"

#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

void TGloHttp::Clear()
{
    Host.clear();
    Port = 0;
    User.clear();
    Password.clear();
    HtaccessUser.clear();
    HtaccessPassword.clear();
}

void TGloHttp::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base);
    Host = r.Text(QStringLiteral("Proxy/Host"));
    Port = r.Int(QStringLiteral("Proxy/Port"), 0);
    User = r.Text(QStringLiteral("Proxy/User"));
    Password = r.Scrambled(QStringLiteral("Proxy/Password"), QString(), QString());
    HtaccessUser = r.Text(QStringLiteral("htaccess/User"));
    HtaccessPassword = r.Scrambled(QStringLiteral("htaccess/Password"), QString(), QString());
}

void TGloHttp::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);
    w.Text(QStringLiteral("Proxy/Host"), Host);
    w.Int(QStringLiteral("Proxy/Port"), Port);
    w.Text(QStringLiteral("Proxy/User"), User);
    w.Scrambled(QStringLiteral("Proxy/Password"), Password);
    w.Text(QStringLiteral("htaccess/User"), HtaccessUser);
    w.Scrambled(QStringLiteral("htaccess/Password"), HtaccessPassword);
}
