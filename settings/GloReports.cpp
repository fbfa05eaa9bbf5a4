/*
 * Reads and writes the "ReportTool" keys through one template, ReportKeys, which is called with
 * either a key loader or a key saver, so each key name and its default appear once. The defaults
 * come from a fresh TGloReports of the same section. Fee rates go through the Hundredths pair,
 * which stores them as integers. The movement report's file name is read and written on its own by
 * LoadFolders and SaveFolders, through the prefix rather than the client base.
 */
#include "settings/GloReports.h"

#include "settings/GloEUExport.h"
#include "settings/KeyValues.h"
#include "base/XMLConfig.h"

#include <cmath>
#include <limits>

namespace {
// A value as whole hundredths, rounded half to even.
double ScaledHundredths(double value)
{
    // In the default rounding mode, 0.125 gives 12.5, which rounds to 12, and 0.135 gives about
    // 13.5, which rounds to the nearest integer.
    return std::nearbyint(value * 100.0);
}

// Percentages with two decimals, kept in hundredths.
void Hundredths(const TKeyLoad& k, const QString& key, double& field, double defaultValue)
{
    // Example: a stored 275 reads as 2.75; a missing key yields the default's hundredths, which
    // are divided back.
    field = k.Reader().Int(key, qint32(ScaledHundredths(defaultValue))) / 100.0;
}

// A value that does not fit is written as the key's default.
void Hundredths(TKeySave& k, const QString& key, double value, double defaultValue)
{
    TKeyWriter& w = k.Writer();
    const qint32 defaultHundredths = qint32(ScaledHundredths(defaultValue));
    const double scaled = ScaledHundredths(value);
    // NaN and infinities count as not fitting, so they are tested before the range. Example: 3e7
    // scales to 3e9, which is above 2147483647, so the default is logged and written.
    if (!std::isfinite(scaled) || scaled < double(std::numeric_limits<qint32>::min())
        || scaled > double(std::numeric_limits<qint32>::max())) {
        LogBadSettingsValue(w.Path(key), QString::number(value), QString::number(defaultHundredths));
        w.Int(key, defaultHundredths);
        return;
    }
    // In range the scaled value is a whole number, so the conversion is exact.
    w.Int(key, qint64(scaled));
}

template <class TKeys, class TReports>
void ReportKeys(TKeys& k, TReports& r, const TGloReports& d)
{
    k.Int(QStringLiteral("PercentA"), r.PercentA, d.PercentA);
    k.Int(QStringLiteral("PercentB"), r.PercentB, d.PercentB);
    k.Int(QStringLiteral("PercentC"), r.PercentC, d.PercentC);
    k.Int(QStringLiteral("Devaluation2/Perc_3Month"), r.Perc_3Month, d.Perc_3Month);
    k.Int(QStringLiteral("Devaluation2/Perc_6Month"), r.Perc_6Month, d.Perc_6Month);
    k.Int(QStringLiteral("Devaluation2/Perc_12Month"), r.Perc_12Month, d.Perc_12Month);
    k.Int(QStringLiteral("Devaluation2/Perc_18Month"), r.Perc_18Month, d.Perc_18Month);
    k.Int(QStringLiteral("Devaluation2/Perc_24Month"), r.Perc_24Month, d.Perc_24Month);
    k.Int(QStringLiteral("Devaluation2/Perc_G24Month"), r.Perc_G24Month, d.Perc_G24Month);
    Hundredths(k, QStringLiteral("AmaFeesProz"), r.AmaFeesProz, d.AmaFeesProz);
    Hundredths(k, QStringLiteral("PayPalFeesFix"), r.PayPalFeesFix, d.PayPalFeesFix);
    Hundredths(k, QStringLiteral("PayPalFeesProz"), r.PayPalFeesProz, d.PayPalFeesProz);
    k.Bool(QStringLiteral("Amazon/OkmianyAsGerman"), r.OkmianyAsGerman, d.OkmianyAsGerman);
}
}

TGloReports::TGloReports(const QString& section)
    : TGloBaseClass(section)
{
}

void TGloReports::SetDefaults()
{
    // The section and its prefix stay.
    TGloReports defaults(Section);
    defaults.Prefix = Prefix;
    *this = defaults;
}

void TGloReports::Load(const TXMLConfig& config, const QString& base)
{
    const TKeyLoad k(config, base);
    // The defaults come from a separate object, so a missing key gives the initialiser's value,
    // not the value held before loading.
    ReportKeys(k, *this, TGloReports(Section));
}

void TGloReports::Save(TXMLConfig& config, const QString& base) const
{
    TKeySave k(config, base);
    ReportKeys(k, *this, TGloReports(Section));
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
