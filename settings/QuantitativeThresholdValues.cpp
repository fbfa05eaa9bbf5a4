/*
 * Loads and saves per-country VAT rates and revenue accounts as numbered entries below a client's
 * DATEV path. It also marks which entries occur in a list or table of country codes. EntryKeys is
 * called with the load keys in Load and with the save keys in Save, so both directions use the
 * same key names for rates and accounts. An entry counts as free while its ISO code is empty.
 */
#include "settings/QuantitativeThresholdValues.h"

#include "settings/KeyValues.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/XMLConfig.h"

namespace {
// The keys of a country's entry besides its ISO code.
template <class TKeys, class TThresholds>
void EntryKeys(TKeys& k, TThresholds& t, int n)
{
    for (int i = 0; i < 4; ++i) {
        k.Int(QStringLiteral("Vat%1").arg(i), t.Vat[n][i], 0);
        k.Text(QStringLiteral("Ledger%1").arg(i), t.Ledger[n][i]);
        k.Text(QStringLiteral("LedgerEU%1").arg(i), t.LedgerEU[n][i]);
    }
    k.Text(QStringLiteral("LedgerEUB2B"), t.LedgerEUB2B[n]);
    k.Text(QStringLiteral("Ledgerthirdcountry"), t.Ledgerthirdcountry[n]);
}
}

QString TQuantitativeThresholdValues::EntryPath(const QString& base, int entry)
{
    // Example: base "Client01/DATEV/" and entry 7 give
    // "Client01/DATEV/QuantitativeThresholdValues/USTID007/".
    return base + QStringLiteral("QuantitativeThresholdValues/") + QString::asprintf("USTID%03d", entry) + '/';
}

void TQuantitativeThresholdValues::Load(const TXMLConfig& config, const QString& base)
{
    for (QString& iso : ISO)
        iso.clear();
    for (int n = 0; n < cCount; ++n) {
        const TKeyLoad k(config, EntryPath(base, n));
        ISO[n] = k.Reader().Text(QStringLiteral("ISO"));
        // The other keys are read only for an entry with a code. A free entry's rates and accounts
        // keep the values the object already held.
        if (!ISO[n].isEmpty())
            EntryKeys(k, *this, n);
    }
}

void TQuantitativeThresholdValues::Save(TXMLConfig& config, const QString& base) const
{
    for (int n = 0; n < cCount; ++n) {
        TKeySave k(config, EntryPath(base, n));
        TKeyWriter& w = k.Writer();
        if (ISO[n].isEmpty()) {
            // An entry that was given up is written free, so it does not come back
            // with the next load.
            if (config.HasValue(w.Path(QStringLiteral("ISO"))))
                w.Text(QStringLiteral("ISO"), QString());
            continue;
        }
        w.Text(QStringLiteral("ISO"), ISO[n]);
        EntryKeys(k, *this, n);
    }
}

void TQuantitativeThresholdValues::MarkCountriesInData(const QStringList& countryCodes)
{
    // The marks are rebuilt on each call, so a country that is no longer in the list loses its
    // mark.
    InUse.fill(false);
    for (const QString& code : countryCodes) {
        // Only the incoming code is upper-cased. A stored code in lower case therefore never
        // matches.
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
    // A missing field clears all marks before the failure is reported, so no marks from an earlier
    // call remain.
    if (countries.FindField(QStringLiteral("ISO")) < 0) {
        InUse.fill(false);
        WriteLog(QStringLiteral("Die Ländertabelle hat kein Feld ISO."));
        return false;
    }
    QStringList codes;
    countries.DisableControls();
    // The codes are collected first and matched after the walk, so the matching does not depend on
    // the table's state.
    for (countries.First(); !countries.Eof(); countries.Next())
        codes << countries.Value(QStringLiteral("ISO")).toString();
    countries.EnableControls();
    MarkCountriesInData(codes);
    return true;
}
