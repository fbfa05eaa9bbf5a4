#include "settings/DATEVEXTF.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

namespace {
qint32 VersionFromText(const QString& text)
{
    if (text == QLatin1String("700"))
        return 1;
    if (text == QLatin1String("700_12"))
        return 2;
    return 0;
}

QString VersionText(qint32 version)
{
    return version == 1 ? QStringLiteral("700") : version == 2 ? QStringLiteral("700_12") : QStringLiteral("510");
}

template <class TKeys, class TEXTF>
void EXTFKeys(TKeys& k, TEXTF& x)
{
    k.Text(QStringLiteral("OriginMark"), x.OriginMark, QStringLiteral("VS"));
    k.Text(QStringLiteral("ExportUser"), x.ExportUser, QStringLiteral("BELLWYN2FIBU"));
    k.Int(QStringLiteral("StartmonthOfYear"), x.StartmonthOfYear, 1);
    k.Text(QStringLiteral("DictationCode"), x.DictationCode, QStringLiteral("VS"));
    k.Bool(QStringLiteral("ADDISON/AddISO"), x.AddISO, false);
    k.Bool(QStringLiteral("ADDISON/OSSOption"), x.OSSOption, false);
    k.Bool(QStringLiteral("LexwareWKZ"), x.LexwareWKZ, false);
    k.Bool(QStringLiteral("LexwareStammdatenAdrTyp"), x.LexwareStammdatenAdrTyp, false);
    k.Bool(QStringLiteral("LexwareStammdatenAddNames"), x.LexwareStammdatenAddNames, false);
    k.Bool(QStringLiteral("BookOnlyEUR"), x.BookOnlyEUR, false);
    k.Bool(QStringLiteral("ThresholdAutomaticLedger"), x.ThresholdAutomaticLedger, true);
    k.Bool(QStringLiteral("BelegfeldLimit12"), x.BelegfeldLimit12, true);
    k.Text(QStringLiteral("Debtor/DunningIndicator"), x.DunningIndicator, QStringLiteral("0"));
    k.Bool(QStringLiteral("WriteAddDueDate"), x.WriteAddDueDate, false);
    k.Bool(QStringLiteral("WriteBillingReference"), x.WriteBillingReference, false);
    k.Bool(QStringLiteral("VATIDAlwaysWriteEU"), x.VATIDAlwaysWriteEU, false);
    k.Coded(QStringLiteral("Version"), x.Version, QStringLiteral("510"), VersionFromText, VersionText);
}
}

void TDATEVEXTF::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base + QStringLiteral("/EXTF/"));
    EXTFKeys(k, *this);
}

void TDATEVEXTF::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base + QStringLiteral("/EXTF/"));
    EXTFKeys(k, *this);
}
