#include "settings/GloReports.h"

#include "settings/GloEUExport.h"
#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

#include <cmath>
#include <limits>

namespace {
// Percentages with two decimals, kept in hundredths.
void Hundredths(const TKeyLoad& k, const QString& key, double& field, qint32 defaultHundredths)
{
    field = k.Reader().Int(key, defaultHundredths) / 100.0;
}

// Rounded half to even; a value that does not fit is written as the key's default.
void Hundredths(TKeySave& k, const QString& key, double value, qint32 defaultHundredths)
{
    TKeyWriter& w = k.Writer();
    const double scaled = std::nearbyint(value * 100.0);
    if (!std::isfinite(scaled) || scaled < double(std::numeric_limits<qint32>::min())
        || scaled > double(std::numeric_limits<qint32>::max())) {
        LogBadSettingsValue(w.Path(key), QString::number(value), QString::number(defaultHundredths));
        w.Int(key, defaultHundredths);
        return;
    }
    w.Int(key, qint64(scaled));
}

template <class TKeys, class TReports>
void ReportKeys(TKeys& k, TReports& r)
{
    k.Int(QStringLiteral("PercentA"), r.PercentA, 100);
    k.Int(QStringLiteral("PercentB"), r.PercentB, 100);
    k.Int(QStringLiteral("PercentC"), r.PercentC, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_3Month"), r.Perc_3Month, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_6Month"), r.Perc_6Month, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_12Month"), r.Perc_12Month, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_18Month"), r.Perc_18Month, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_24Month"), r.Perc_24Month, 100);
    k.Int(QStringLiteral("Devaluation2/Perc_G24Month"), r.Perc_G24Month, 100);
    Hundredths(k, QStringLiteral("AmaFeesProz"), r.AmaFeesProz, 1500);
    Hundredths(k, QStringLiteral("PayPalFeesFix"), r.PayPalFeesFix, 35);
    Hundredths(k, QStringLiteral("PayPalFeesProz"), r.PayPalFeesProz, 250);
    k.Bool(QStringLiteral("Amazon/OkmianyAsGerman"), r.OkmianyAsGerman, false);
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
    const TKeyLoad k(config, base);
    ReportKeys(k, *this);
}

void TGloReports::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    ReportKeys(k, *this);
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
