/*
 * Loads and saves the export-file options of one client through a single key list, so both
 * directions use the same key names and defaults. EXTFKeys is instantiated once with a loading key
 * set and once with a saving one. Each call either fills a member from its key, taking the default
 * object's value when the key is absent, or writes the member. The format version is stored as
 * text and mapped to its number when read.
 */
#include "settings/DATEVEXTF.h"

#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

namespace {
// Any other text, "510" included, reads as version 0.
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
    // Every number other than 1 and 2 is written as "510", so a round trip through VersionFromText
    // gives 0.
    return version == 1 ? QStringLiteral("700") : version == 2 ? QStringLiteral("700_12") : QStringLiteral("510");
}

template <class TKeys, class TEXTF>
void EXTFKeys(TKeys& k, TEXTF& x, const TDATEVEXTF& d)
{
    k.Text(QStringLiteral("OriginMark"), x.OriginMark, d.OriginMark);
    k.Text(QStringLiteral("ExportUser"), x.ExportUser, d.ExportUser);
    k.Int(QStringLiteral("StartmonthOfYear"), x.StartmonthOfYear, d.StartmonthOfYear);
    k.Text(QStringLiteral("DictationCode"), x.DictationCode, d.DictationCode);
    k.Bool(QStringLiteral("ADDISON/AddISO"), x.AddISO, d.AddISO);
    k.Bool(QStringLiteral("ADDISON/OSSOption"), x.OSSOption, d.OSSOption);
    k.Bool(QStringLiteral("LexwareWKZ"), x.LexwareWKZ, d.LexwareWKZ);
    k.Bool(QStringLiteral("LexwareStammdatenAdrTyp"), x.LexwareStammdatenAdrTyp, d.LexwareStammdatenAdrTyp);
    k.Bool(QStringLiteral("LexwareStammdatenAddNames"), x.LexwareStammdatenAddNames, d.LexwareStammdatenAddNames);
    k.Bool(QStringLiteral("BookOnlyEUR"), x.BookOnlyEUR, d.BookOnlyEUR);
    k.Bool(QStringLiteral("ThresholdAutomaticLedger"), x.ThresholdAutomaticLedger, d.ThresholdAutomaticLedger);
    k.Bool(QStringLiteral("BelegfeldLimit12"), x.BelegfeldLimit12, d.BelegfeldLimit12);
    k.Text(QStringLiteral("Debtor/DunningIndicator"), x.DunningIndicator, d.DunningIndicator);
    k.Bool(QStringLiteral("WriteAddDueDate"), x.WriteAddDueDate, d.WriteAddDueDate);
    k.Bool(QStringLiteral("WriteBillingReference"), x.WriteBillingReference, d.WriteBillingReference);
    k.Bool(QStringLiteral("VATIDAlwaysWriteEU"), x.VATIDAlwaysWriteEU, d.VATIDAlwaysWriteEU);
    k.Coded(QStringLiteral("Version"), x.Version, VersionText(d.Version), VersionFromText, VersionText);
}
}

void TDATEVEXTF::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base + QStringLiteral("/EXTF/"));
    // A freshly built object supplies each key's default, so a missing key gives back the member
    // initialiser.
    EXTFKeys(k, *this, TDATEVEXTF());
}

void TDATEVEXTF::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base + QStringLiteral("/EXTF/"));
    EXTFKeys(k, *this, TDATEVEXTF());
}
