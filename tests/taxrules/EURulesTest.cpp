/*
 * Tests the EU rules built on the country tables. TEUCheck decides membership from date windows,
 * and GetEUVatRate looks up rates by country, kind and date. CheckVatCutServiceDate moves a
 * service month to fit the 2020 German rate change. IsCanaryIslandsZip reads Spanish postal codes.
 * ClassifyTaxCase picks a plausibility note for a VAT case and may drop the VAT id. Each
 * table-driven test streams its case into the failure message.
 */
#include "TaxRulesTestSupport.h"
#include "tests/support/ReadSettings.h"

#include "erp/reader/SalesChecks.h"
#include "settings/AbrechZeitraum.h"
#include "settings/GloJTL.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxFunctions.h"
#include "taxrules/TaxLedgerMapping.h"
#include "taxrules/VATCut.h"

#include <gtest/gtest.h>

TEST(EUCheck, MembershipWindows)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    FillDefaultCountries(countries);
    // Built from the tables: every EU row and the own country get a membership window, and
    // GBExitDate is read from the GB row.
    TEUCheck check(countries);
    EXPECT_EQ(check.GBExitDate, At(2020, 12, 31));

    struct Case {
        const char* ISO;
        QDateTime Date;
        bool Member;
    };
    // Windows include their start and end just before the end: the GB exit date at midnight is
    // already outside. Other rows run from 1950-01-01 to just before 2300-01-01.
    const Case cases[] = {
        {"GB", At(2020, 12, 30, 23, 59), true},
        {"GB", At(2020, 12, 31), false},     // the exit date is the window's end
        {"GB", At(2020, 12, 31, 12), false},
        {"FR", At(2299, 12, 31), true},
        {"FR", At(2300, 1, 1), false},
        {"FR", At(1949, 12, 31), false},
        {"DE", At(1950, 1, 1), true},        // the home country, not in the EU list
        {"DE", At(2299, 12, 31, 23, 59), true},
        {"US", At(2023, 1, 1), false},
        {"fr", At(2023, 1, 1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check.IsEUMember(QLatin1String(c.ISO), c.Date), c.Member) << c.ISO << " " << c.Date.toString().toStdString();
}

TEST(EUCheck, CountryListedTwiceIsAMemberWhenEitherWindowFits)
{
    // Built with no tables; AddEntry gives a code a window from start to end.
    TEUCheck check;
    check.AddEntry("XX", At(1950, 1, 1), At(2000, 1, 1));
    check.AddEntry("XX", At(2010, 1, 1), At(2300, 1, 1));
    EXPECT_TRUE(check.IsEUMember("XX", At(1999, 6, 1)));
    // 2005 falls between the two windows of XX, so it is not a member.
    EXPECT_FALSE(check.IsEUMember("XX", At(2005, 6, 1)));
    EXPECT_TRUE(check.IsEUMember("XX", At(2015, 6, 1)));
}

TEST(EUCheck, GBWithoutExitDateStaysAMember)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    AddOwnCountry(countries, "DE");
    TMemTable& eu = *countries.TAEUCountries();
    eu.Append();
    eu.SetValue("ISO", QStringLiteral("GB"));
    eu.Post();
    TEUCheck check(countries);
    // Without an exit date the GB window runs to the open end of 2300-01-01.
    EXPECT_EQ(check.GBExitDate, At(2300, 1, 1));
    EXPECT_TRUE(check.IsEUMember("GB", At(2023, 1, 1)));
}

TEST(EUVatRates, RatesByCountryKindAndDate)
{
    struct Case {
        const char* ISO;
        int Kind;
        QDateTime Date;
        int Rate;
    };
    // Germany's standard rate drops from 190 to 160 for the second half of 2020 and is back to 190
    // from 2021. An unknown kind such as 7 gets the standard rate. XI and codes without rates give
    // 0.
    const Case cases[] = {
        {"DE", EUVatStandard, At(2020, 6, 30, 23), 190},
        {"DE", EUVatStandard, At(2020, 7, 1), 160},
        {"DE", EUVatStandard, At(2020, 12, 31, 23), 160},
        {"DE", EUVatStandard, At(2021, 1, 1), 190},
        {"DE", EUVatReduced, At(2020, 6, 30), 70},
        {"DE", EUVatReduced, At(2020, 8, 1), 50},
        {"DE", EUVatSpecial, At(2020, 8, 1), 107},
        {"DE", 7, At(2023, 1, 1), 190},
        {"AT", EUVatStandard, At(2023, 1, 1), 200},
        {"AT", EUVatReduced, At(2023, 1, 1), 100},
        {"AT", EUVatSpecial, At(2023, 1, 1), 0},
        {"IE", EUVatReduced, At(2023, 1, 1), 135},
        {"SI", EUVatReduced, At(2023, 1, 1), 95},
        {"HU", EUVatStandard, At(2023, 1, 1), 270},
        {"LU", EUVatStandard, At(2020, 8, 1), 170},
        {"XI", EUVatStandard, At(2023, 1, 1), 0},
        {"XI", EUVatReduced, At(2023, 1, 1), 0},
        {"US", EUVatStandard, At(2023, 1, 1), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetEUVatRate(QLatin1String(c.ISO), c.Kind, c.Date), c.Rate) << c.ISO << " " << c.Kind;
}

TEST(VatCut, ServiceMonthAgainstTheRatesOfTheSecondHalfOf2020)
{
    // Month indexes around the second half of 2020; december + 1 is January 2021.
    const int june = MonthIndex(QDate(2020, 6, 1));
    const int july = MonthIndex(QDate(2020, 7, 1));
    const int december = MonthIndex(QDate(2020, 12, 1));
    struct Case {
        const char* Target;
        const char* VatCountry;
        int RateKind;
        int Month;
        bool Moved;
        int NewMonth;
        const char* Note;
    };
    // Reduced kind 2 outside July–December 2020 moves into that range: June becomes July, January
    // 2021 becomes December. High kind 1 inside it moves back to June. Only German VAT with target
    // "DE", "EU" or "DE-EU" is moved.
    const Case cases[] = {
        {"DE", "DE", 2, june, true, july, "Niedrige USt. Leistungsdatum 07/2020"},
        {"DE", "DE", 2, december + 1, true, december, "Niedrige USt. Leistungsdatum 12/2020"},
        {"DE", "DE", 1, july, true, june, "Hohe USt. Leistungsdatum 06/2020"},
        {"DE", "DE", 1, december, true, june, "Hohe USt. Leistungsdatum 06/2020"},
        {"EU", "DE", 2, june, true, july, "Niedrige USt. Leistungsdatum 07/2020"},
        {"DE-EU", "DE", 2, june, true, july, "Niedrige USt. Leistungsdatum 07/2020"},
        {"DE", "DE", 2, july, false, july, ""},
        {"DE", "DE", 1, june, false, june, ""},
        {"DE", "LU", 2, june, false, june, ""},
        {"AT-EU", "DE", 2, june, false, june, ""},
        {"Drittl.", "DE", 2, june, false, june, ""},
    };
    for (const Case& c : cases) {
        int rateKind = c.RateKind;
        int month = c.Month;
        // Starts as "alt" so the empty notes show the note is cleared when nothing moves.
        QString note = QStringLiteral("alt");
        EXPECT_EQ(CheckVatCutServiceDate(QLatin1String(c.Target), QLatin1String(c.VatCountry), rateKind, note, month),
                  c.Moved)
            << c.Target << " " << c.Month;
        EXPECT_EQ(month, c.NewMonth) << c.Target << " " << c.Month;
        EXPECT_EQ(note, QString::fromUtf8(c.Note)) << c.Target << " " << c.Month;
        // Only the month and note may change; the rate kind passed by reference stays as given.
        EXPECT_EQ(rateKind, c.RateKind);
    }
}

TEST(CanaryIslands, PostalCodes)
{
    struct Case {
        const char* Zip;
        bool Canary;
    };
    // Letters, dashes and spaces in a code are skipped, so "E-35107" and "35 107" count. Empty and
    // digit-free codes are false. The 23-digit code is false rather than overflowing.
    const Case cases[] = {
        {"35001", true},  {"35000", true},   {"35020", true},  {"35021", false},  {"E-35107", true},
        {"35 107", true}, {"38001", true},   {"38913", true},  {"38914", false},  {"28001", false},
        {"", false},      {"ABC", false},    {"35080", true},  {"35081", false},  {"99999999999999999999999", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCanaryIslandsZip(QLatin1String(c.Zip)), c.Canary) << c.Zip;
}

namespace {

// Inputs and expected results for one ClassifyTaxCase call: the note text, whether the VAT id was
// dropped, and the VAT id flag and target afterwards.
struct ClassifyCase {
    const char* Name;
    const char* Target;
    bool HasVatId;
    const char* From;
    const char* To;
    int Rate;
    bool IgnoreSetting;
    const char* Text;
    bool Dropped;
    bool VatIdAfter;
    const char* TargetAfter;
};

} // namespace

TEST(ClassifyTaxCase, PlausibilityOfTheVatCase)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    FillDefaultCountries(countries);
    TEUCheck check(countries);
    // A taxed sale with a VAT id gets the "IGL" note. With the setting the VAT id is dropped, and
    // "ES-EU" within Spain becomes "ES" while "IT-EU" across a border keeps its target. A taxed
    // export to a third country gets its own note, but a warehouse export "PL-Drittl." does not.
    const ClassifyCase cases[] = {
        {"taxed intra-EU with VAT id", "EU", true, "DE", "FR", 190, false, "IGL mit UstID und USt > 0", false, true, "EU"},
        {"taxed inside Spain, VAT id dropped", "ES-EU", true, "ES", "ES", 210, true, "IGL mit UstID und USt > 0", true,
         false, "ES"},
        {"taxed cross-border, VAT id dropped", "IT-EU", true, "IT", "FR", 220, true, "IGL mit UstID und USt > 0", true,
         false, "IT-EU"},
        {"tax-free intra-EU without VAT id", "EU", false, "DE", "FR", 0, false, "IGL ohne UstID und USt = 0", false,
         false, "EU"},
        {"tax-free from a non-member", "EU", false, "US", "FR", 0, false, "", false, false, "EU"},
        {"intra-EU delivery as it should be", "EU", true, "DE", "FR", 0, false, "", false, true, "EU"},
        {"distance sale taxed", "EU", false, "DE", "FR", 200, false, "", false, false, "EU"},
        {"export taxed", "Drittl.", false, "DE", "US", 190, false, "Drittland und USt > 0", false, false, "Drittl."},
        {"export tax-free", "Drittl.", false, "DE", "US", 0, false, "", false, false, "Drittl."},
        {"warehouse export taxed", "PL-Drittl.", false, "PL", "US", 230, false, "", false, false, "PL-Drittl."},
        {"domestic", "DE", true, "DE", "DE", 190, true, "", false, true, "DE"},
    };
    for (const ClassifyCase& c : cases) {
        T_TaxData taxCase;
        taxCase.TaxTarget = QLatin1String(c.Target);
        taxCase.HasVatId = c.HasVatId;
        taxCase.ShipFrom = QLatin1String(c.From);
        taxCase.ShipTo = QLatin1String(c.To);
        taxCase.Date = At(2023, 3, 1);
        bool dropped = false;
        // Starts at a note that no case expects, so the empty results prove the note is
        // overwritten.
        TTaxCaseNote note = TTaxCaseNote::ThirdCountryWithVat;
        // Here the drop decision comes in as a bool; the next test passes the settings instead.
        ClassifyTaxCase(note, taxCase, check, dropped, c.Rate, c.IgnoreSetting);
        EXPECT_EQ(TSalesChecks::TaxCaseNoteText(note), QString::fromUtf8(c.Text)) << c.Name;
        EXPECT_EQ(dropped, c.Dropped) << c.Name;
        EXPECT_EQ(taxCase.HasVatId, c.VatIdAfter) << c.Name;
        EXPECT_EQ(taxCase.TaxTarget, QLatin1String(c.TargetAfter)) << c.Name;
    }
}

TEST(ClassifyTaxCase, DropsTheVatIdOnlyWithTheERPSetting)
{
    TSettingsSandbox sandbox;
    TEUCountrys countries;
    FillDefaultCountries(countries);
    TEUCheck check(countries);
    TReadSettings settings;
    for (bool setting : {false, true}) {
        // The same taxed Spanish case is run with the ERP setting off and on.
        settings->JTL.Order.IgnoreVATIDIfVATNot0 = setting;
        T_TaxData taxCase;
        taxCase.TaxTarget = QStringLiteral("ES-EU");
        taxCase.HasVatId = true;
        taxCase.ShipFrom = QStringLiteral("ES");
        taxCase.ShipTo = QStringLiteral("ES");
        taxCase.Date = At(2023, 3, 1);
        bool dropped = false;
        TTaxCaseNote note = TTaxCaseNote::None;
        ClassifyTaxCase(note, taxCase, check, dropped, 210, settings);
        // The note is the same either way; only the drop and the target depend on the setting.
        EXPECT_EQ(TSalesChecks::TaxCaseNoteText(note), QStringLiteral("IGL mit UstID und USt > 0"));
        EXPECT_EQ(dropped, setting);
        EXPECT_EQ(taxCase.HasVatId, !setting);
        EXPECT_EQ(taxCase.TaxTarget, setting ? QStringLiteral("ES") : QStringLiteral("ES-EU"));
    }
}
