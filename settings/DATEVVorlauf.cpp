#include "settings/DATEVVorlauf.h"

#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

void TDATEVVorlauf::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base + QStringLiteral("/forerun/"));
    consultant_no = r.Int(QStringLiteral("consultant_no"), cDefaultConsultantNo);
    consultant_name = r.Text(QStringLiteral("consultant_name"));
    client_no = r.Int(QStringLiteral("client_no"), 1);
    volume_no = r.Text(QStringLiteral("volume_no"));
    accounting_no = r.Text(QStringLiteral("accounting_no"), QStringLiteral("001"));
    DFV = r.Text(QStringLiteral("DFV"));
    Password = r.Scrambled(QStringLiteral("Password"), QString(), QString());
    VersionAttribute = r.Int(QStringLiteral("VersionAttribute"), 0);
    if (DFV == QLatin1String("EDATEVDFV"))
        DFV = QStringLiteral("9");
}

void TDATEVVorlauf::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base + QStringLiteral("/forerun/"));
    w.Int(QStringLiteral("consultant_no"), consultant_no);
    w.Text(QStringLiteral("consultant_name"), consultant_name);
    w.Int(QStringLiteral("client_no"), client_no);
    w.Text(QStringLiteral("volume_no"), volume_no);
    w.Text(QStringLiteral("accounting_no"), accounting_no);
    w.Text(QStringLiteral("DFV"), DFV);
    w.Scrambled(QStringLiteral("Password"), Password);
    w.Int(QStringLiteral("VersionAttribute"), VersionAttribute);
}
