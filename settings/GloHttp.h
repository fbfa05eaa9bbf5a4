#pragma once
#include "settings/GloProxy.h"

class TXMLConfig;

// Proxy and basic-authentication settings of the HTTP client (section "Http").
// Keys below the section: "Proxy/Host", "Proxy/Port", "Proxy/User",
// "Proxy/Password", "htaccess/User", "htaccess/Password"; both passwords are
// stored scrambled in hexadecimal form.
class TGloHttp : public TGloProxy
{
public:
    QString HtaccessUser;
    QString HtaccessPassword;

    // The values of a default-constructed object (no proxy, no login).
    void Clear();
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
};

// The proxy a user of the accounting vendor's network goes through.
QString DefaultDATEVProxyHost();
constexpr int DefaultDATEVProxyPort = 8880;

// One "host:port" out of a proxy list: a single entry is taken as it is,
// otherwise the entry of the protocol "http" (else "https") without its
// "protocol=" prefix; empty when there is none. A single entry with a
// protocol prefix follows the same rule.
QString ParseProxyServerList(const QString& value);

// The system proxy of this platform (http_proxy, https_proxy) in the same
// list form: "host:port" for one, "http=host:port;https=host:port" for both;
// empty when none is set.
QString SystemProxyValue();
