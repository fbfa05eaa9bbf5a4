/*
 * Holds tax helpers: the VAT rate of an EU country on a date, the plausibility check of one
 * position's VAT case, and the VAT contained in a gross amount. GetEUVatRate pairs a fixed list of
 * countries with the dated EU rate table and takes the dated rates wherever that table knows the
 * country.
 */
#include "taxrules/TaxFunctions.h"

#include "base/COMObj.h"

#include "settings/SalesReadSettings.h"
#include "settings/GloJTL.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUVatRateTable.h"
#include "taxrules/TaxLedgerMapping.h"

namespace {

// Only the codes of VatRates give a rate. XI, which the dated table knows but this list lacks,
// gives 0, while GB, which the dated table lacks, keeps the row given here.
struct TVatRow {
    const char* ISO;
    int Standard;
    int Reduced;
};

// The countries GetEUVatRate knows, with the reduced rate it gives while that
// rate is in force; the dated rates come from the EU rate table.
const TVatRow VatRates[] = {
    {"AT", 200, 100}, {"BE", 210, 120}, {"BG", 200, 90},  {"CY", 190, 90},  {"CZ", 210, 150},
    {"DE", 190, 70},  {"DK", 250, 250}, {"EE", 200, 90},  {"ES", 210, 100}, {"FI", 240, 140},
    {"FR", 200, 100}, {"GB", 200, 50},  {"GR", 240, 130}, {"HR", 250, 130}, {"HU", 270, 180},
    {"IE", 230, 135}, {"IT", 220, 100}, {"LT", 210, 90},  {"LU", 170, 80},  {"LV", 210, 120},
    {"MT", 180, 70},  {"NL", 210, 90},  {"PL", 230, 80},  {"PT", 230, 130}, {"RO", 190, 90},
    {"SE", 250, 120}, {"SI", 220, 95},  {"SK", 200, 100},
};

} // namespace

int GetEUVatRate(const QString& iso, int kind, const QDateTime& date)
{
    // Kind 21 has a value only for DE; every other code gives 0.
    if (kind == EUVatSpecial)
        return iso == QLatin1String("DE") ? 107 : 0;
    for (const TVatRow& row : VatRates) {
        if (iso != QLatin1String(row.ISO))
            continue;
        // The rates in force on the day (Germany's lowered rates of the second
        // half of 2020 among them); a country the dated table lacks keeps its row.
        const REUVat* inForce = FindEUVatRate(iso, date.isValid() ? date.date() : QDate());
        if (!inForce)
            return kind == EUVatReduced ? row.Reduced : row.Standard;
        if (kind != EUVatReduced)
            return inForce->Standard;
        // The reduced rate of the row while it is in force, else the first
        // reduced rate of the day.
        for (const qint32 rate : {inForce->Standard, inForce->Reduced1, inForce->Reduced2, inForce->Reduced3})
            if (rate == row.Reduced)
                return row.Reduced;
        return inForce->Reduced1 > 0 ? inForce->Reduced1 : inForce->Standard;
    }
    return 0;
}

void ClassifyTaxCase(TTaxCaseNote& note, T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdDropped, int rate,
                     const TSalesReadSettings& settings)
{
    ClassifyTaxCase(note, taxCase, euCheck, vatIdDropped, rate, settings.JTL.Order.IgnoreVATIDIfVATNot0);
}

void ClassifyTaxCase(TTaxCaseNote& note, T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdDropped, int rate,
                     bool ignoreVatIdIfVatNot0)
{
    note = TTaxCaseNote::None;
    // The test matches the plain "EU" target and also combined targets such as a country code
    // followed by "-EU".
    if (taxCase.TaxTarget.contains(QLatin1String("EU"))) {
        if (taxCase.HasVatId && rate > 0) {
            note = TTaxCaseNote::EUWithVatIdAndVat;
            if (ignoreVatIdIfVatNot0) {
                vatIdDropped = true;
                taxCase.HasVatId = false;
                // Once the VAT id is dropped, the note stays EUWithVatIdAndVat, because the next
                // check needs a rate of 0.
                if (taxCase.ShipFrom == taxCase.ShipTo) {
                    const int at = taxCase.TaxTarget.indexOf(QLatin1String("-EU"));
                    if (at >= 0)
                        taxCase.TaxTarget.remove(at, 3);
                }
            }
        }
        if (!taxCase.HasVatId && rate == 0 && euCheck.IsEUMember(taxCase.ShipFrom, taxCase.Date))
            note = TTaxCaseNote::EUWithoutVatIdAndNoVat;
        return;
    }
    // The comparison is exact, so combined targets ending in "-Drittl." are never noted.
    if (taxCase.TaxTarget == QLatin1String("Drittl.") && rate > 0)
        note = TTaxCaseNote::ThirdCountryWithVat;
}

qint64 VatOfGrossHundredths(qint32 rateTenths, qint64 grossHundredths)
{
    // The 128-bit product of a 32-bit rate and a 64-bit amount cannot overflow. Example: rate 190
    // with gross 100 gives 19000 ÷ 1190 = 15 with remainder 1150. Twice the remainder (2300) is
    // more than 1190, so the result rounds to 16.
    const __int128 numerator = __int128(rateTenths) * grossHundredths;
    const __int128 denominator = __int128(rateTenths) + 1000;
    if (denominator == 0)
        return 0;
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    if (remainder != 0) {
        const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
        const __int128 divisor = denominator < 0 ? -denominator : denominator;
        // Integer division truncates toward zero, so for a negative amount the sign steps the
        // result away from zero. A rate of -1000 makes the denominator zero, and the result is
        // then 0.
        const int sign = ((numerator < 0) != (denominator < 0)) ? -1 : 1;
        if (twice > divisor || (twice == divisor && (quotient % 2) != 0))
            quotient += sign;
    }
    return qint64(quotient);
}
