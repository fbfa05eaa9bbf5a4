#include "settings/QuantitativeThresholdValues.h"

#include "settings/KeyValues.h"
#include "settings/Log.h"
#include "settings/MemTable.h"
#include "settings/XMLConfig.h"

QString TQuantitativeThresholdValues::EntryPath(const QString& base, int entry)
{
    return base + QStringLiteral("QuantitativeThresholdValues/") + QString::asprintf("USTID%03d", entry) + '/';
}

void TQuantitativeThresholdValues::Load(const TXMLConfig& config, const QString& base)
{
    for (QString& iso : ISO)
        iso.clear();
    for (int n = 0; n < cCount; ++n) {
        const TKeyReader r(config, EntryPath(base, n));
        ISO[n] = r.Text(QStringLiteral("ISO"));
        if (ISO[n].isEmpty())
            continue;
        for (int k = 0; k < 4; ++k)
            Vat[n][k] = r.Int(QStringLiteral("Vat%1").arg(k), 0);
        for (int k = 0; k < 4; ++k)
            Ledger[n][k] = r.Text(QStringLiteral("Ledger%1").arg(k));
        for (int k = 0; k < 4; ++k)
            LedgerEU[n][k] = r.Text(QStringLiteral("LedgerEU%1").arg(k));
        LedgerEUB2B[n] = r.Text(QStringLiteral("LedgerEUB2B"));
        Ledgerthirdcountry[n] = r.Text(QStringLiteral("Ledgerthirdcountry"));
    }
}

void TQuantitativeThresholdValues::Save(TXMLConfig& config, const QString& base) const
{
    for (int n = 0; n < cCount; ++n) {
        TKeyWriter w(config, EntryPath(base, n));
        if (ISO[n].isEmpty()) {
            // An entry that was given up is written free, so it does not come back
            // with the next load.
            if (config.HasValue(w.Path(QStringLiteral("ISO"))))
                w.Text(QStringLiteral("ISO"), QString());
            continue;
        }
        w.Text(QStringLiteral("ISO"), ISO[n]);
        for (int k = 0; k < 4; ++k) {
            w.Int(QStringLiteral("Vat%1").arg(k), Vat[n][k]);
            w.Text(QStringLiteral("Ledger%1").arg(k), Ledger[n][k]);
            w.Text(QStringLiteral("LedgerEU%1").arg(k), LedgerEU[n][k]);
        }
        w.Text(QStringLiteral("LedgerEUB2B"), LedgerEUB2B[n]);
        w.Text(QStringLiteral("Ledgerthirdcountry"), Ledgerthirdcountry[n]);
    }
}

void TQuantitativeThresholdValues::MarkCountriesInData(const QStringList& countryCodes)
{
    InUse.fill(false);
    for (const QString& code : countryCodes) {
        const QString upper = code.toUpper();
        if (upper.isEmpty())
            continue;
        for (int n = 0; n < cCount; ++n) {
            if (ISO[n] == upper) {
                InUse[n] = true;
                break;
            }
        }
    }
}

bool TQuantitativeThresholdValues::MarkCountriesInData(TMemTable& countries)
{
    if (countries.FindField(QStringLiteral("ISO")) < 0) {
        InUse.fill(false);
        WriteLog(QStringLiteral("Die Ländertabelle hat kein Feld ISO."));
        return false;
    }
    QStringList codes;
    countries.DisableControls();
    for (countries.First(); !countries.Eof(); countries.Next())
        codes << countries.Value(QStringLiteral("ISO")).toString();
    countries.EnableControls();
    MarkCountriesInData(codes);
    return true;
}
