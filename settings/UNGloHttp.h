#pragma once
#include <QString>

class TXMLConfig;

// Proxy settings of the HTTP client (section "Http").
class TGloHttp
{
public:
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
};
