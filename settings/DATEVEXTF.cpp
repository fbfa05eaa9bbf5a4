#include "settings/DATEVEXTF.h"

#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

void TDATEVEXTF::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base + QStringLiteral("/EXTF/"));
    OriginMark = r.Text(QStringLiteral("OriginMark"), QStringLiteral("VS"));
    ExportUser = r.Text(QStringLiteral("ExportUser"), QStringLiteral("BELLWYN2FIBU"));
    StartmonthOfYear = r.Int16(QStringLiteral("StartmonthOfYear"), 1);
    DictationCode = r.Text(QStringLiteral("DictationCode"), QStringLiteral("VS"));
    AddISO = r.Bool(QStringLiteral("ADDISON/AddISO"), false);
    OSSOption = r.Bool(QStringLiteral("ADDISON/OSSOption"), false);
    LexwareWKZ = r.Bool(QStringLiteral("LexwareWKZ"), false);
    LexwareStammdatenAdrTyp = r.Bool(QStringLiteral("LexwareStammdatenAdrTyp"), false);
    LexwareStammdatenAddNames = r.Bool(QStringLiteral("LexwareStammdatenAddNames"), false);
    BookOnlyEUR = r.Bool(QStringLiteral("BookOnlyEUR"), false);
    BelegfeldLimit12 = r.Bool(QStringLiteral("BelegfeldLimit12"), true);
    ThresholdAutomaticLedger = r.Bool(QStringLiteral("ThresholdAutomaticLedger"), true);
    DunningIndicator = r.Text(QStringLiteral("Debtor/DunningIndicator"), QStringLiteral("0"));
    WriteAddDueDate = r.Bool(QStringLiteral("WriteAddDueDate"), false);
    WriteBillingReference = r.Bool(QStringLiteral("WriteBillingReference"), false);
    VATIDAlwaysWriteEU = r.Bool(QStringLiteral("VATIDAlwaysWriteEU"), false);
    const QString version = r.Text(QStringLiteral("Version"), QStringLiteral("510"));
    if (version == QLatin1String("700"))
        Version = 1;
    else if (version == QLatin1String("700_12"))
        Version = 2;
    else
        Version = 0;
}

void TDATEVEXTF::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base + QStringLiteral("/EXTF/"));
    w.Text(QStringLiteral("OriginMark"), OriginMark);
    w.Text(QStringLiteral("ExportUser"), ExportUser);
    w.Int(QStringLiteral("StartmonthOfYear"), StartmonthOfYear);
    w.Text(QStringLiteral("DictationCode"), DictationCode);
    w.Bool(QStringLiteral("ADDISON/AddISO"), AddISO);
    w.Bool(QStringLiteral("ADDISON/OSSOption"), OSSOption);
    w.Bool(QStringLiteral("LexwareWKZ"), LexwareWKZ);
    w.Bool(QStringLiteral("LexwareStammdatenAdrTyp"), LexwareStammdatenAdrTyp);
    w.Bool(QStringLiteral("LexwareStammdatenAddNames"), LexwareStammdatenAddNames);
    w.Bool(QStringLiteral("BookOnlyEUR"), BookOnlyEUR);
    w.Bool(QStringLiteral("ThresholdAutomaticLedger"), ThresholdAutomaticLedger);
    w.Bool(QStringLiteral("BelegfeldLimit12"), BelegfeldLimit12);
    w.Text(QStringLiteral("Debtor/DunningIndicator"), DunningIndicator);
    w.Bool(QStringLiteral("WriteAddDueDate"), WriteAddDueDate);
    w.Bool(QStringLiteral("WriteBillingReference"), WriteBillingReference);
    w.Bool(QStringLiteral("VATIDAlwaysWriteEU"), VATIDAlwaysWriteEU);
    w.Text(QStringLiteral("Version"),
           Version == 1 ? QStringLiteral("700") : Version == 2 ? QStringLiteral("700_12") : QStringLiteral("510"));
}
