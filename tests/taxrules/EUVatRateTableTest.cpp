// The EU countries' VAT rates by day: the rows in force around each change,
// the newest rows, the rates a period spans and the rates the tax functions
// and the default OSS rules take from them.
#include "TaxRulesTestSupport.h"
#include "tests/support/ReadSettings.h"

#include "settings/GloDATEV.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUVatRateTable.h"
#include "taxrules/TaxFunctions.h"
#include "taxrules/TaxLedgerMapping.h"

#include <gtest/gtest.h>

namespace {

struct TRates
{
    int Standard, Reduced1, Reduced2, Reduced3;
    bool operator==(const TRates& o) const
    {
        return Standard == o.Standard && Reduced1 == o.Reduced1 && Reduced2 == o.Reduced2 && Reduced3 == o.Reduced3;
    }
};

std::ostream& operator<<(std::ostream& out, const TRates& r)
{
    return out << r.Standard << "/" << r.Reduced1 << "/" << r.Reduced2 << "/" << r.Reduced3;
}

TRates RatesOf(const REUVat* row)
{
    return row ? TRates{row->Standard, row->Reduced1, row->Reduced2, row->Reduced3} : TRates{-1, -1, -1, -1};
}

} // namespace

TEST(EUVatRateTable, RatesInForceOnTheLastDayBeforeAndTheFirstDayOfEachChange)
{
    struct Case {
        const char* ISO;
        QDate Day;
        TRates Rates;
    };
    const Case cases[] = {
        {"DE", {2020, 6, 30}, {190, 70, 0, 0}},    {"DE", {2020, 7, 1}, {160, 50, 0, 0}},
        {"DE", {2020, 12, 31}, {160, 50, 0, 0}},   {"DE", {2021, 1, 1}, {190, 70, 0, 0}},
        {"IE", {2020, 8, 31}, {230, 135, 90, 48}}, {"IE", {2020, 9, 1}, {210, 135, 90, 48}},
        {"IE", {2021, 2, 28}, {210, 135, 90, 48}}, {"IE", {2021, 3, 1}, {230, 135, 90, 48}},
        {"EE", {2022, 7, 31}, {200, 90, 0, 0}},    {"EE", {2022, 8, 1}, {200, 90, 50, 0}},
        {"EE", {2023, 12, 31}, {200, 90, 50, 0}},  {"EE", {2024, 1, 1}, {220, 90, 50, 0}},
        {"EE", {2025, 1, 1}, {220, 130, 90, 0}},   {"EE", {2025, 6, 30}, {220, 130, 90, 0}},
        {"EE", {2025, 7, 1}, {240, 130, 90, 0}},   {"EE", {2026, 12, 1}, {240, 130, 90, 0}},
        {"LU", {2022, 12, 31}, {170, 80, 30, 140}}, {"LU", {2023, 1, 1}, {160, 70, 30, 130}},
        {"LU", {2023, 12, 31}, {160, 70, 30, 130}}, {"LU", {2024, 1, 1}, {170, 80, 30, 140}},
        {"SK", {2022, 12, 31}, {200, 100, 0, 0}},  {"SK", {2023, 1, 1}, {200, 100, 50, 0}},
        {"SK", {2024, 12, 31}, {200, 100, 50, 0}}, {"SK", {2025, 1, 1}, {230, 190, 50, 0}},
        {"CZ", {2023, 12, 31}, {210, 150, 100, 0}}, {"CZ", {2024, 1, 1}, {210, 120, 0, 0}},
        {"FI", {2024, 8, 31}, {240, 140, 100, 0}}, {"FI", {2024, 9, 1}, {255, 140, 100, 0}},
        {"FI", {2025, 12, 31}, {255, 140, 100, 0}}, {"FI", {2026, 1, 1}, {255, 135, 100, 0}},
        {"RO", {2025, 7, 31}, {190, 90, 50, 0}},   {"RO", {2025, 8, 1}, {210, 110, 0, 0}},
        // Countries without a change keep their rates on any day.
        {"FR", {2019, 1, 1}, {200, 100, 55, 21}},  {"FR", {2026, 6, 1}, {200, 100, 55, 21}},
        {"XI", {2026, 6, 1}, {200, 50, 0, 0}},     {"AT", {2026, 6, 1}, {200, 130, 100, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RatesOf(FindEUVatRate(QLatin1String(c.ISO), c.Day)), c.Rates)
            << c.ISO << " " << c.Day.toString(Qt::ISODate).toStdString();
}

TEST(EUVatRateTable, TheTableListsEachCountryOnceWithItsNewestRates)
{
    const REUVat* table = EUVatRateTable();
    const char* const order[EUVatRateCount] = {"BE", "BG", "DK", "DE", "EE", "FI", "FR", "GR", "IE", "IT",
                                               "HR", "LV", "LT", "LU", "MT", "NL", "AT", "PL", "PT", "RO",
                                               "SE", "SK", "SI", "ES", "CZ", "HU", "XI", "CY"};
    for (int i = 0; i < EUVatRateCount; ++i) {
        EXPECT_STREQ(table[i].ISO, order[i]);
        const QString iso = QLatin1String(order[i]);
        EXPECT_EQ(FindEUVatRate(iso), &table[i]) << order[i];
        EXPECT_EQ(RatesOf(FindEUVatRate(iso, QDate())), RatesOf(&table[i])) << order[i];
        EXPECT_EQ(RatesOf(FindEUVatRate(iso, QDate(2099, 1, 1))), RatesOf(&table[i])) << order[i];
    }
    EXPECT_EQ(RatesOf(FindEUVatRate("FI")), (TRates{255, 135, 100, 0}));
    EXPECT_EQ(FindEUVatRate("GB"), nullptr);
    EXPECT_EQ(FindEUVatRate("GB", QDate(2020, 1, 1)), nullptr);
    EXPECT_EQ(FindEUVatRate("fr"), nullptr); // codes are upper case
}

TEST(EUVatRateTable, RatesSinceADayIncludeThoseReplacedLater)
{
    struct Case {
        const char* ISO;
        QDate From;
        QList<qint32> Rates;
    };
    const Case cases[] = {
        {"CZ", {2021, 7, 1}, {100, 120, 150, 210}},
        {"CZ", {2024, 1, 1}, {120, 210}},
        {"CZ", {2024, 6, 1}, {120, 210}},
        {"EE", {2021, 7, 1}, {50, 90, 130, 200, 220, 240}},
        {"EE", {2025, 1, 1}, {90, 130, 220, 240}},
        {"FI", {2024, 9, 1}, {100, 135, 140, 255}},
        {"DK", {2021, 7, 1}, {250}},
        {"DE", QDate(), {50, 70, 160, 190}},
        {"GB", {2021, 7, 1}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EUVatRatesSince(QLatin1String(c.ISO), c.From), c.Rates) << c.ISO;
    EXPECT_EQ(EUVatRateChanges("RO"), QList<QDate>{QDate(2025, 8, 1)});
    EXPECT_TRUE(EUVatRateChanges("FR").isEmpty());
}

TEST(EUVatRateTable, TheTaxFunctionsFollowTheChanges)
{
    struct Case {
        const char* ISO;
        int Kind;
        QDateTime Date;
        int Rate;
    };
    const Case cases[] = {
        {"FI", EUVatStandard, At(2024, 8, 31, 23, 59), 240}, {"FI", EUVatStandard, At(2024, 9, 1), 255},
        {"FI", EUVatReduced, At(2025, 12, 31, 23), 140},     {"FI", EUVatReduced, At(2026, 1, 1), 135},
        {"CZ", EUVatReduced, At(2023, 12, 31, 23), 150},     {"CZ", EUVatReduced, At(2024, 1, 1), 120},
        {"EE", EUVatStandard, At(2023, 12, 31), 200},        {"EE", EUVatStandard, At(2024, 1, 1), 220},
        {"EE", EUVatStandard, At(2025, 7, 1), 240},          {"EE", EUVatReduced, At(2025, 7, 1), 90},
        {"SK", EUVatStandard, At(2025, 1, 1), 230},          {"RO", EUVatStandard, At(2025, 8, 1), 210},
        {"RO", EUVatReduced, At(2025, 7, 31, 23), 90},       {"RO", EUVatReduced, At(2025, 8, 1), 110},
        {"LU", EUVatStandard, At(2023, 6, 1), 160},          {"LU", EUVatStandard, At(2024, 6, 1), 170},
        {"IE", EUVatStandard, At(2020, 10, 1), 210},         {"DK", EUVatReduced, At(2025, 1, 1), 250},
        {"GB", EUVatStandard, At(2025, 1, 1), 200},          {"FI", EUVatSpecial, At(2025, 1, 1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEUVatRate(QLatin1String(c.ISO), c.Kind, c.Date), c.Rate)
            << c.ISO << " " << c.Kind << " " << c.Date.toString(Qt::ISODate).toStdString();
}

TEST(EUVatRateTable, TheDefaultOSSRulesKnowEveryRateSinceTheStartOfOSS)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    FillDefaultCountries(countries);
    const TEUCheck check(countries);
    TTaxLedgerMapping mapping(&countries);
    TReadSettings settings;
    mapping.BuildOSSCases(settings.DATEV());

    struct Case {
        int Vat;
        const char* To;
        QDateTime Date;
        bool Found;
    };
    const Case cases[] = {
        {255, "FI", At(2024, 10, 1), true}, {240, "FI", At(2023, 10, 1), true}, {135, "FI", At(2026, 2, 1), true},
        {150, "CZ", At(2023, 5, 1), true},  {120, "CZ", At(2024, 5, 1), true},  {240, "EE", At(2025, 8, 1), true},
        {220, "EE", At(2024, 5, 1), true},  {210, "RO", At(2025, 9, 1), true},  {110, "RO", At(2025, 9, 1), true},
        {230, "SK", At(2025, 2, 1), true},  {190, "SK", At(2025, 2, 1), true},
        {190, "FR", At(2024, 5, 1), false}, // a rate France never had
        {255, "FI", At(2021, 6, 30), false}, // before OSS
    };
    for (const Case& c : cases) {
        T_TaxData t;
        t.Vat = c.Vat;
        t.ShipFrom = QStringLiteral("DE");
        t.ShipTo = QLatin1String(c.To);
        t.TaxTarget = QStringLiteral("EU");
        t.Date = c.Date;
        QString ledger, issue, issue2;
        TEUClass euClass = TEUClass::None;
        mapping.FindLedger(ledger, t, check, issue, issue2, euClass, settings);
        EXPECT_EQ(!ledger.isEmpty(), c.Found) << c.To << " " << c.Vat;
        if (c.Found)
            EXPECT_EQ(issue, QStringLiteral("240")) << c.To << " " << c.Vat;
    }
}
