/*
 * Keeps the HTTP proxy and htaccess login settings and turns proxy texts into one "host:port".
 * Load and Save share one key list whose defaults come from a default-constructed TGloHttp.
 * SystemProxyValue builds, from the environment, the list form that ParseProxyServerList reads
 * back.
 */
#include "settings/GloHttp.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

#include <QStringList>
#include <QUrl>

namespace {

// "host:port" of a proxy variable ("http://user:pw@host:3128/", "host:3128").
QString HostPort(const QString& variable)
{
    const QString text = variable.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url(text.contains(QStringLiteral("://")) ? text : QStringLiteral("http://") + text);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    return url.port() >= 0 ? url.host() + ':' + QString::number(url.port()) : url.host();
}

QString EnvironmentProxy(const char* lower, const char* upper)
{
    // The lower-case variable wins; the upper-case one is used only when the lower is unset or
    // blank.
    QString value = qEnvironmentVariable(lower);
    if (value.trimmed().isEmpty())
        value = qEnvironmentVariable(upper);
    return HostPort(value);
}

}  // namespace

void TGloHttp::Clear()
{
    *this = TGloHttp();
}

namespace {
template <class TKeys, class THttp>
void HttpKeys(TKeys& k, THttp& h, const TGloHttp& d)
{
    k.Text(QStringLiteral("Proxy/Host"), h.Host, d.Host);
    k.Int(QStringLiteral("Proxy/Port"), h.Port, d.Port);
    k.Text(QStringLiteral("Proxy/User"), h.User, d.User);
    k.Scrambled(QStringLiteral("Proxy/Password"), h.Password);
    k.Text(QStringLiteral("htaccess/User"), h.HtaccessUser, d.HtaccessUser);
    k.Scrambled(QStringLiteral("htaccess/Password"), h.HtaccessPassword);
}
}

void TGloHttp::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base);
    HttpKeys(k, *this, TGloHttp());
}

void TGloHttp::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    HttpKeys(k, *this, TGloHttp());
}

QString DefaultDATEVProxyHost()
{
    return QStringLiteral("proxy.datevnet.de");
}

QString ParseProxyServerList(const QString& value)
{
    // Semicolons and line breaks both separate entries and empty entries are dropped:
    // "http=a:1;https=b:2" gives two lines, and the http pass below returns "a:1".
    const QStringList lines = QString(value).replace(';', '\n').split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return QString();
    // A lone entry without '=' is returned untrimmed.
    if (lines.size() == 1 && !lines.first().contains('='))
        return lines.first();
    // Entries "protocol=host:port": the protocol name must match exactly.
    for (const QString& protocol : {QStringLiteral("http"), QStringLiteral("https")}) {
        for (const QString& line : lines) {
            const int eq = line.indexOf('=');
            // eq > 0 skips entries that begin with '='; the name before '=' is trimmed and
            // compared without letter case.
            if (eq > 0 && line.left(eq).trimmed().compare(protocol, Qt::CaseInsensitive) == 0)
                return line.mid(eq + 1).trimmed();
        }
    }
    return QString();
}

QString SystemProxyValue()
{
    const QString http = EnvironmentProxy("http_proxy", "HTTP_PROXY");
    const QString https = EnvironmentProxy("https_proxy", "HTTPS_PROXY");
    // Both set gives "http=a:1;https=b:2", which ParseProxyServerList resolves to "a:1".
    if (!http.isEmpty() && !https.isEmpty())
        return QStringLiteral("http=%1;https=%2").arg(http, https);
    return http.isEmpty() ? https : http;
}
