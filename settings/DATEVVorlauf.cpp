/*
 * Loads and saves the forerun settings below "<base>/forerun/" through one shared key list, with
 * the password stored scrambled and given no default. After loading, one stored DFV text is mapped
 * to the current default.
 */
#include "settings/DATEVVorlauf.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

namespace {
template <class TKeys, class TForerun>
void ForerunKeys(TKeys& k, TForerun& f, const TDATEVVorlauf& d)
{
    k.Int(QStringLiteral("consultant_no"), f.consultant_no, d.consultant_no);
    k.Text(QStringLiteral("consultant_name"), f.consultant_name, d.consultant_name);
    k.Int(QStringLiteral("client_no"), f.client_no, d.client_no);
    k.Text(QStringLiteral("volume_no"), f.volume_no, d.volume_no);
    k.Text(QStringLiteral("accounting_no"), f.accounting_no, d.accounting_no);
    k.Text(QStringLiteral("DFV"), f.DFV, d.DFV);
    k.Scrambled(QStringLiteral("Password"), f.Password);
    k.Int(QStringLiteral("VersionAttribute"), f.VersionAttribute, d.VersionAttribute);
}
}

void TDATEVVorlauf::Load(const TXMLConfig& config, const QString& base)
{
    // Kept as a named object because Load needs its DFV default again after reading the keys.
    const TDATEVVorlauf d;
    const TKeyLoad k(config, base + QStringLiteral("/forerun/"));
    ForerunKeys(k, *this, d);
    // The name an older version stored for the default.
    if (DFV == QLatin1String("EDATEVDFV"))
        DFV = d.DFV;
}

void TDATEVVorlauf::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base + QStringLiteral("/forerun/"));
    ForerunKeys(k, *this, TDATEVVorlauf());
}
