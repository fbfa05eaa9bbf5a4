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
    TGloHttp() { Clear(); }

    QString HtaccessUser;
    QString HtaccessPassword;

    void Clear();
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
};
