#pragma once
#include "settings/GloXML.h"

class TXMLConfig;

// Options of the EXTF booking files, kept below "<Client>/DATEV/EXTF/". The
// member initialisers are the defaults (a missing key gives them).
class TDATEVEXTF : public TGloXML
{
public:
    QString DunningIndicator = QStringLiteral("0");
    QString OriginMark = QStringLiteral("VS");
    QString ExportUser = QStringLiteral("BELLWYN2FIBU");
    qint16 StartmonthOfYear = 1;
    QString DictationCode = QStringLiteral("VS");
    bool BookOnlyEUR = false;
    bool BelegfeldLimit12 = true;
    bool ThresholdAutomaticLedger = true;
    bool AddISO = false;
    bool OSSOption = false;
    // Format version of the booking files: 0 "510" (format 7), 1 "700" (format 9),
    // 2 "700_12" (format 12).
    qint32 Version = 0;
    bool WriteAddDueDate = false;
    bool WriteBillingReference = false;
    bool LexwareWKZ = false;
    bool LexwareStammdatenAdrTyp = false;
    bool LexwareStammdatenAddNames = false;
    bool VATIDAlwaysWriteEU = false;

    // Base is "<Client>/DATEV".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;

    bool operator==(const TDATEVEXTF&) const = default;
};
