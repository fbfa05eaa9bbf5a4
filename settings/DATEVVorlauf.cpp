#include "settings/DATEVVorlauf.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

namespace {
template <class TKeys, class TForerun>
void ForerunKeys(TKeys& k, TForerun& f)
{
    k.Int(QStringLiteral("consultant_no"), f.consultant_no, TDATEVVorlauf::cDefaultConsultantNo);
    k.Text(QStringLiteral("consultant_name"), f.consultant_name);
    k.Int(QStringLiteral("client_no"), f.client_no, 1);
    k.Text(QStringLiteral("volume_no"), f.volume_no);
    k.Text(QStringLiteral("accounting_no"), f.accounting_no, QStringLiteral("001"));
    k.Text(QStringLiteral("DFV"), f.DFV);
    k.Scrambled(QStringLiteral("Password"), f.Password);
    k.Int(QStringLiteral("VersionAttribute"), f.VersionAttribute, 0);
}
}

void TDATEVVorlauf::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base + QStringLiteral("/forerun/"));
    ForerunKeys(k, *this);
    if (DFV == QLatin1String("EDATEVDFV"))
        DFV = QStringLiteral("9");
}

void TDATEVVorlauf::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base + QStringLiteral("/forerun/"));
    ForerunKeys(k, *this);
}
