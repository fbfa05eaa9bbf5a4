#include "settings/GloReports.h"

#include "settings/GloEUExport.h"
#include "settings/KeyValues.h"
#include "settings/XMLConfig.h"

#include <cmath>
#include <limits>

namespace {
double ReadHundredths(const TKeyReader& r, const QString& key, qint32 defaultHundredths)
{
    return r.Int(key, defaultHundredths) / 100.0;
}

// Hundredths, rounded half to even; a value that does not fit is written as
// the key's default.
void WriteHundredths(TKeyWriter& w, const QString& key, double value, qint32 defaultHundredths)
{
    const double scaled = std::nearbyint(value * 100.0);
    if (!std::isfinite(scaled) || scaled < double(std::numeric_limits<qint32>::min())
        || scaled > double(std::numeric_limits<qint32>::max())) {
        LogBadSettingsValue(w.Path(key), QString::number(value), QString::number(defaultHundredths));
        w.Int(key, defaultHundredths);
        return;
    }
    w.Int(key, qint64(scaled));
}
}

TGloReports::TGloReports(const QString& section)
    : TGloBaseClass(section)
{
    SetDefaults();
}

void TGloReports::SetDefaults()
{
    PercentA = 100;
    PercentB = 100;
    PercentC = 100;
}

void TGloReports::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyReader r(config, base);
    PercentA = r.Int(QStringLiteral("PercentA"), 100);
    PercentB = r.Int(QStringLiteral("PercentB"), 100);
    PercentC = r.Int(QStringLiteral("PercentC"), 100);
    Perc_3Month = r.Int(QStringLiteral("Devaluation2/Perc_3Month"), 100);
    Perc_6Month = r.Int(QStringLiteral("Devaluation2/Perc_6Month"), 100);
    Perc_12Month = r.Int(QStringLiteral("Devaluation2/Perc_12Month"), 100);
    Perc_18Month = r.Int(QStringLiteral("Devaluation2/Perc_18Month"), 100);
    Perc_24Month = r.Int(QStringLiteral("Devaluation2/Perc_24Month"), 100);
    Perc_G24Month = r.Int(QStringLiteral("Devaluation2/Perc_G24Month"), 100);
    AmaFeesProz = ReadHundredths(r, QStringLiteral("AmaFeesProz"), 1500);
    PayPalFeesFix = ReadHundredths(r, QStringLiteral("PayPalFeesFix"), 35);
    PayPalFeesProz = ReadHundredths(r, QStringLiteral("PayPalFeesProz"), 250);
    OkmianyAsGerman = r.Bool(QStringLiteral("Amazon/OkmianyAsGerman"), false);
}

void TGloReports::Save(TXMLConfig& config, const QString& base) const
{
    TKeyWriter w(config, base);
    w.Int(QStringLiteral("PercentA"), PercentA);
    w.Int(QStringLiteral("PercentB"), PercentB);
    w.Int(QStringLiteral("PercentC"), PercentC);
    w.Int(QStringLiteral("Devaluation2/Perc_3Month"), Perc_3Month);
    w.Int(QStringLiteral("Devaluation2/Perc_6Month"), Perc_6Month);
    w.Int(QStringLiteral("Devaluation2/Perc_12Month"), Perc_12Month);
    w.Int(QStringLiteral("Devaluation2/Perc_18Month"), Perc_18Month);
    w.Int(QStringLiteral("Devaluation2/Perc_24Month"), Perc_24Month);
    w.Int(QStringLiteral("Devaluation2/Perc_G24Month"), Perc_G24Month);
    WriteHundredths(w, QStringLiteral("AmaFeesProz"), AmaFeesProz, 1500);
    WriteHundredths(w, QStringLiteral("PayPalFeesFix"), PayPalFeesFix, 35);
    WriteHundredths(w, QStringLiteral("PayPalFeesProz"), PayPalFeesProz, 250);
    w.Bool(QStringLiteral("Amazon/OkmianyAsGerman"), OkmianyAsGerman);
}

void TGloReports::LoadFolders(const TXMLConfig& config, const QString&)
{
    // Below the root of the file, not below the client: the prefix stays empty.
    MovementFilename = TKeyReader(config, Prefix).Text(QStringLiteral("Amazon/MovementFilename"),
                                                       RootFolder() + QStringLiteral("report.txt"));
}

void TGloReports::SaveFolders(TXMLConfig& config, const QString&) const
{
    TKeyWriter(config, Prefix).Text(QStringLiteral("Amazon/MovementFilename"), MovementFilename);
}
