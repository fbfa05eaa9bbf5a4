#pragma once
#include "settings/GloBaseClass.h"

class TXMLConfig;

// The section "ReportTool": parameters of stock and fee reports. The fee rates
// are kept as whole hundredths; the movement report's file name lies in the
// file-path settings file at "Amazon/MovementFilename", below the root. The
// member initialisers are the defaults (a missing key gives them).
class TGloReports : public TGloBaseClass
{
public:
    explicit TGloReports(const QString& section = QStringLiteral("ReportTool"));

    qint32 PercentA = 100;
    qint32 PercentB = 100;
    qint32 PercentC = 100;
    qint32 Perc_3Month = 0;
    qint32 Perc_6Month = 0;
    qint32 Perc_12Month = 0;
    qint32 Perc_18Month = 0;
    qint32 Perc_24Month = 0;
    qint32 Perc_G24Month = 0;
    double AmaFeesProz = 0;
    double PayPalFeesFix = 0;
    double PayPalFeesProz = 0;
    QString MovementFilename;
    bool OkmianyAsGerman = false;

    // Base is "<Client>/ReportTool/".
    void Load(const TXMLConfig& config, const QString& base);
    void Save(TXMLConfig& config, const QString& base) const;
    void LoadFolders(const TXMLConfig& config, const QString& base);
    void SaveFolders(TXMLConfig& config, const QString& base) const;
    // The values of a default-constructed object.
    void SetDefaults();
};
