/*
 * Tests how TEUCountrys turns a document's ship-to, ship-from, VAT id, postal code and date into a
 * tax target text such as "DE", "EU", "PL", "PL-EU" or "Drittl.". It also tests how the class
 * keeps its tables of own, foreign and EU countries. The CountryTables fixture fills the default
 * countries, adds Poland and Czechia as foreign countries, and wraps GetTaxTarget so each case
 * only states its inputs. Further tests cover membership on a date, foreign-country lookup,
 * default thresholds, filling and repairing the EU list, and the picker list. They also load and
 * save the tables through the replaceable Storage factory, writing files under the sandbox's
 * Docs() folder.
 */
#include "TaxRulesTestSupport.h"
#include "tests/support/ReadSettings.h"

#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/MemTableXML.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture shared by the TEST_F cases: a settings sandbox, a settings reader and a country table
// set that every test starts from fresh.
class CountryTables : public ::testing::Test
{
protected:
    // Runs before each TEST_F, so changes a test makes to Countries or Settings never reach the
    // next test.
    void SetUp() override
    {
        // The cases below treat DE as the home country that this fills in, for example "domestic"
        // DE to DE gives "DE".
        FillDefaultCountries(Countries);
        // Poland: sales into it are taxed there. Czechia: a warehouse whose
        // sales into the home country count as domestic.
        AddForeignCountry(Countries, QStringLiteral("PL"), true, false);
        // The two flags are the ones FindForeignCountry reports back, as ForeignCountryLookup
        // shows for CZ (false, true).
        AddForeignCountry(Countries, QStringLiteral("CZ"), false, true);
    }

    // Computes the ship-from's EU flag itself, so a case only needs codes, postal code and date.
    // withForeign=false hides the foreign-country rows from the lookup.
    QString Target(bool hasVatId, const QString& to, const QString& from, const QString& postal = QString(),
                   const QDateTime& date = At(2023, 5, 10), bool withForeign = true)
    {
        // An empty ship-from or the home code counts as inside the EU without a lookup. Any other
        // code is checked on the document date, so an unknown "XX" gives false.
        const bool fromInEU = from.isEmpty() || from == Countries.OwnISO
                              || Countries.IsEUCountryOnDate(from, date, false);
        QString target;
        // The false before Settings makes To and From read as ISO codes; ShipToAsVehicleCode
        // passes true instead.
        Countries.GetTaxTarget(target, hasVatId, withForeign, to, from, fromInEU, postal, date, false, Settings);
        return target;
    }

    // Members are built in declaration order, so the sandbox exists before Settings and Countries
    // are constructed and is destroyed after them.
    TSettingsSandbox Sandbox;
    TReadSettings Settings;
    TEUCountrys Countries;
};

} // namespace

TEST_F(CountryTables, TaxTargetOfADocument)
{
    // One row per document: the VAT id flag, ship-to and ship-from codes, ship-to postal code,
    // date and expected target; Name only labels a failure.
    struct Case {
        const char* Name;
        bool HasVatId;
        const char* To;
        const char* From;
        const char* Postal;
        QDateTime Date;
        const char* Expected;
    };
    // One date for the plain cases, so only the two GB rows test the exit from the EU.
    const QDateTime d = At(2023, 5, 10);
    // Postal codes pick out the Canary Islands, Livigno, San Marino, Guernsey and Jersey as third
    // countries despite an EU ship-to. A foreign warehouse gives the combined "ship-from-EU" or
    // "ship-from-Drittl." form, except that a threshold country PL as ship-to gives just "PL".
    // From CZ into DE, the domestic rule gives "DE" unless a VAT id makes it "CZ-EU".
    const Case cases[] = {
        {"Spain to Spain with VAT id", true, "ES", "ES", "28001", d, "ES-EU"},
        {"Italy to Italy with VAT id", true, "IT", "IT", "00100", d, "IT-EU"},
        {"Canary Islands", false, "ES", "ES", "35001", d, "Drittl."},
        {"Canary Islands with letters", false, "ES", "DE", "E-35107", d, "Drittl."},
        {"Spain mainland", false, "ES", "DE", "28001", d, "EU"},
        {"Livigno", false, "IT", "DE", "23030", d, "Drittl."},
        {"San Marino", false, "IT", "DE", "47893", d, "Drittl."},
        {"Guernsey", false, "GB", "DE", "GY1 1AA", d, "Drittl."},
        {"Jersey", false, "GB", "DE", "JE2 3AB", d, "Drittl."},
        {"Heligoland without the setting", false, "DE", "DE", "27498", d, "DE"},
        {"domestic", false, "DE", "DE", "10115", d, "DE"},
        {"domestic, ship-from empty", false, "DE", "", "10115", d, "DE"},
        {"intra-EU with VAT id from home", true, "FR", "DE", "75001", d, "EU"},
        {"intra-EU with VAT id, ship-from empty", true, "FR", "", "75001", d, "EU"},
        {"intra-EU with VAT id from a third EU country", true, "FR", "IT", "75001", d, "IT-EU"},
        {"distance sale", false, "FR", "DE", "75001", d, "EU"},
        {"distance sale into a threshold country", false, "PL", "DE", "00-001", d, "PL"},
        {"export", false, "US", "DE", "10001", d, "Drittl."},
        {"Switzerland", false, "CH", "DE", "8000", d, "Drittl."},
        {"foreign warehouse into home, domestic rule", false, "DE", "CZ", "10115", d, "DE"},
        {"foreign warehouse into home with VAT id", true, "DE", "CZ", "10115", d, "CZ-EU"},
        {"foreign warehouse into home, OSS", false, "DE", "PL", "10115", d, "PL-EU"},
        {"foreign warehouse into its own country", false, "PL", "PL", "00-001", d, "PL"},
        {"foreign warehouse into another EU country", false, "AT", "PL", "1010", d, "PL-EU"},
        {"foreign warehouse into a threshold country", false, "PL", "CZ", "00-001", d, "PL"},
        {"foreign warehouse into a third country", false, "US", "PL", "10001", d, "PL-Drittl."},
        {"unknown ship-from country", false, "FR", "XX", "75001", d, "EU"},
        {"GB with VAT id on its last EU day", true, "GB", "DE", "SW1", At(2020, 12, 31, 23, 59), "EU"},
        {"GB with VAT id after the exit", true, "GB", "DE", "SW1", At(2021, 1, 1), "Drittl."},
    };
    // Runs every row even after a mismatch; the streamed Name tells which row failed.
    for (const Case& c : cases) {
        EXPECT_EQ(Target(c.HasVatId, QString::fromUtf8(c.To), QString::fromUtf8(c.From), QString::fromUtf8(c.Postal),
                         c.Date),
                  QString::fromUtf8(c.Expected))
            << c.Name;
    }
}

TEST_F(CountryTables, WithoutTheDashFormCombinedTargetsCollapse)
{
    // With this ledger setting the dash forms from a foreign warehouse fall back to the plain "EU"
    // or "Drittl.".
    Settings->JTL.OrderLedger = 1; // the ERP setting "OrderLedger" stored as 0
    // Same inputs as the "OSS" row of TaxTargetOfADocument, which gave "PL-EU" without the
    // setting.
    EXPECT_EQ(Target(false, "DE", "PL"), QStringLiteral("EU"));
    EXPECT_EQ(Target(false, "AT", "PL"), QStringLiteral("EU"));
    EXPECT_EQ(Target(false, "US", "PL"), QStringLiteral("Drittl."));
    // The special rules keep their combined targets.
    EXPECT_EQ(Target(true, "ES", "ES"), QStringLiteral("ES-EU"));
}

TEST_F(CountryTables, WithoutForeignCountriesOnlyOwnCountriesCount)
{
    // With withForeign false, PL is no longer a threshold country, so the distance sale that gave
    // "PL" now gives "EU".
    EXPECT_EQ(Target(false, "PL", "DE", QString(), At(2023, 5, 10), false), QStringLiteral("EU"));
    EXPECT_EQ(Target(false, "US", "DE", QString(), At(2023, 5, 10), false), QStringLiteral("Drittl."));
}

TEST_F(CountryTables, ShipToAsVehicleCode)
{
    // One target string is reused; each call overwrites it rather than appending.
    QString target;
    // The flag before Settings is true here, so "D" is read as a vehicle code and resolves to the
    // home country.
    Countries.GetTaxTarget(target, false, true, QStringLiteral("D"), QStringLiteral("DE"), true, QString(),
                           At(2023, 5, 10), true, Settings);
    EXPECT_EQ(target, QStringLiteral("DE"));
    Countries.GetTaxTarget(target, false, true, QStringLiteral("PL"), QStringLiteral("DE"), true, QString(),
                           At(2023, 5, 10), true, Settings);
    EXPECT_EQ(target, QStringLiteral("PL"));
    // The Canary Islands postal rule still applies when Spain is given by its vehicle code "E".
    Countries.GetTaxTarget(target, false, true, QStringLiteral("E"), QStringLiteral("DE"), true,
                           QStringLiteral("35001"), At(2023, 5, 10), true, Settings);
    EXPECT_EQ(target, QStringLiteral("Drittl."));
}

TEST(CountryTablesHome, SwissHomeCountryToLiechtenstein)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    // The second argument makes CH the home country instead of the default.
    FillDefaultCountries(c, QStringLiteral("CH"));
    QString target;
    // fromInEU is false for the Swiss ship-from, and the Liechtenstein ship-to still yields the
    // home target "CH".
    c.GetTaxTarget(target, false, true, QStringLiteral("LI"), QStringLiteral("CH"), false, QStringLiteral("9490"),
                   At(2023, 5, 10), false, TReadSettings());
    EXPECT_EQ(target, QStringLiteral("CH"));
}

TEST(CountryTablesHome, SeveralOwnCountriesAlwaysGiveTheDashForm)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    FillDefaultCountries(c);
    // A second own country; with it the plain "EU" of a home ship-from becomes "DE-EU".
    AddOwnCountry(c, QStringLiteral("AT"));
    const TReadSettings settings;
    QString target;
    // Own rows in ISO order: AT comes first and is the ship-from for an empty one.
    c.GetTaxTarget(target, true, true, QStringLiteral("FR"), QStringLiteral("DE"), true, QString(), At(2023, 5, 10),
                   false, settings);
    EXPECT_EQ(target, QStringLiteral("DE-EU"));
    c.GetTaxTarget(target, true, true, QStringLiteral("FR"), QString(), true, QString(), At(2023, 5, 10), false,
                   settings);
    EXPECT_EQ(target, QStringLiteral("AT-EU"));
}

TEST(CountryTablesHome, OwnCountryWithReportingCode)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    // The third argument is a reporting code, which FindOwnCountry then returns instead of the ISO
    // code.
    AddOwnCountry(c, QStringLiteral("DE"), QStringLiteral("XD"));
    c.CheckEUCountries();
    EXPECT_EQ(c.FindOwnCountry(QStringLiteral("DE")), QStringLiteral("XD"));
    // A code with no own-country row gives an empty string.
    EXPECT_EQ(c.FindOwnCountry(QStringLiteral("AT")), QString());
    QStringList list;
    // Here the picker list holds only "EU", without the own country's code.
    c.FillCountryList(list, false);
    EXPECT_EQ(list, QStringList({QStringLiteral("EU")}));
}

TEST_F(CountryTables, MembershipOnADateCountsTheExitDay)
{
    // The exit day counts in full here: 23:59 on GB's last day is still a member, unlike TEUCheck,
    // where the exit date ends the window.
    EXPECT_TRUE(Countries.IsEUCountryOnDate(QStringLiteral("GB"), At(2020, 12, 31, 23, 59), false));
    EXPECT_FALSE(Countries.IsEUCountryOnDate(QStringLiteral("GB"), At(2021, 1, 1), false));
    EXPECT_TRUE(Countries.IsEUCountryOnDate(QStringLiteral("FR"), At(2040, 1, 1), false));
    // The lookup is case-sensitive: "fr" is not found although "FR" is.
    EXPECT_FALSE(Countries.IsEUCountryOnDate(QStringLiteral("fr"), At(2023, 1, 1), false));
    EXPECT_FALSE(Countries.IsEUCountryOnDate(QStringLiteral("US"), At(2023, 1, 1), false));
    // Vehicle codes: the Netherlands carry "ML".
    EXPECT_TRUE(Countries.IsEUCountryOnDate(QStringLiteral("ML"), At(2023, 1, 1), true));
    // With the flag set the code is matched as a vehicle code, which is why "NL" then fails.
    EXPECT_TRUE(Countries.IsEUCountryOnDate(QStringLiteral("A"), At(2023, 1, 1), true));
    EXPECT_FALSE(Countries.IsEUCountryOnDate(QStringLiteral("NL"), At(2023, 1, 1), true));
}

TEST_F(CountryTables, ForeignCountryLookup)
{
    bool s = false;
    bool so = true;
    // Returns the matching code and writes both flags from its row; CZ was added with (false,
    // true).
    EXPECT_EQ(Countries.FindForeignCountry(QStringLiteral("CZ"), s, so), QStringLiteral("CZ"));
    EXPECT_FALSE(s);
    EXPECT_TRUE(so);
    // A miss returns an empty string and still clears both flags, so so drops from true to false.
    EXPECT_EQ(Countries.FindForeignCountry(QStringLiteral("AT"), s, so), QString());
    EXPECT_FALSE(s);
    EXPECT_FALSE(so);
}

TEST(CountryTablesRows, RowsOfOneCodeAnswerInCodeOrder)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    FillDefaultCountries(c);
    // Two rows of one code, the one written in lower case first in the table:
    // the code as written in capitals comes first in code order and answers.
    AddForeignCountry(c, QStringLiteral("cz"), true, false);
    AddForeignCountry(c, QStringLiteral("CZ"), false, true);
    bool s = true;
    bool so = false;
    EXPECT_EQ(c.FindForeignCountry(QStringLiteral("CZ"), s, so), QStringLiteral("CZ"));
    EXPECT_FALSE(s);
    EXPECT_TRUE(so);

    // A second row of a country that left: a row that has not left makes it a member.
    TMemTable& eu = *c.TAEUCountries();
    // A GB row with no exit date; membership holds if any row of the code fits the date.
    eu.Append();
    eu.SetValue(QStringLiteral("ISO"), QStringLiteral("GB"));
    eu.SetValue(QStringLiteral("Postal"), QStringLiteral("GB"));
    eu.Post();
    EXPECT_TRUE(c.IsEUCountryOnDate(QStringLiteral("GB"), At(2023, 1, 1), false));
}

TEST_F(CountryTables, NewForeignCountryGetsItsDefaults)
{
    TMemTable& t = *Countries.TAForeignCountries();
    t.Append();
    // Only the code is set; posting fills the other fields with defaults.
    t.SetValue(QStringLiteral("ISO"), QStringLiteral("hu"));
    t.Post();
    bool s = false;
    bool so = true;
    // The lower-case code written into the row is still found under "HU", with the defaults true
    // and false for the two flags.
    EXPECT_EQ(Countries.FindForeignCountry(QStringLiteral("HU"), s, so), QStringLiteral("HU"));
    EXPECT_TRUE(s);
    EXPECT_FALSE(so);
    EXPECT_TRUE(t.Value(QStringLiteral("KPMG")).toBool());
    // Tag reads 1 once the defaults have been filled in on posting.
    EXPECT_EQ(t.Tag(), 1);
}

TEST_F(CountryTables, CountryListForThePickers)
{
    QStringList list;
    // Order is own countries, foreign countries by code, then "EU", and "Drittl." only when the
    // flag is true.
    Countries.FillCountryList(list, true);
    EXPECT_EQ(list, QStringList({"DE", "CZ", "PL", "EU", "Drittl."}));
    // The list is replaced, not appended to, so the second call gives four entries.
    Countries.FillCountryList(list, false);
    EXPECT_EQ(list, QStringList({"DE", "CZ", "PL", "EU"}));
}

TEST(CountryDefaults, Thresholds)
{
    struct Case {
        const char* ISO;
        int Threshold;
        const char* Note;
    };
    const Case cases[] = {
        {"AT", 35000, ""},   {"FR", 35000, "bis 2015: 100.000 EUR"}, {"DE", 100000, ""},
        {"NL", 100000, ""},  {"BG", 35791, "70.000 BGN"},            {"CZ", 42048, "1.140.000 CZK"},
        {"GB", 97292, "70.000 GBP"}, {"XI", 0, ""},                  {"US", 0, ""},
    };
    for (const Case& c : cases) {
        // Starts as "x" so the empty notes below prove that DefaultThreshold overwrites the note
        // every time.
        QString note = QStringLiteral("x");
        // Codes without a default, such as XI and US, give 0 and an empty note.
        EXPECT_EQ(TEUCountrys::DefaultThreshold(QLatin1String(c.ISO), note), c.Threshold) << c.ISO;
        EXPECT_EQ(note, QString::fromUtf8(c.Note)) << c.ISO;
    }
}

TEST(CountryDefaults, EmptyEUTableGetsTheDefaultList)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    // True because the empty table was filled with the default list.
    EXPECT_TRUE(c.CheckEUCountries());
    const TMemTable& eu = *c.TAEUCountries();
    EXPECT_EQ(eu.RecordCount(), 28); // Austria, no Germany, with Northern Ireland
    EXPECT_FALSE(c.IsEUCountryOnDate(QStringLiteral("DE"), At(2023, 1, 1), false));
    EXPECT_TRUE(c.IsEUCountryOnDate(QStringLiteral("AT"), At(2023, 1, 1), false));
    EXPECT_TRUE(c.IsEUCountryOnDate(QStringLiteral("XI"), At(2023, 1, 1), true)); // postal code = ISO
    for (int i = 0; i < eu.RecordCount(); ++i) {
        const TMemRecord row = eu.RecordAt(i);
        if (row.AsString("ISO") == QLatin1String("GB")) {
            EXPECT_EQ(row.AsDate("exitDate"), QDate(2020, 12, 31));
            EXPECT_EQ(row.AsInteger("threshold"), 97292);
        } else if (row.AsString("ISO") == QLatin1String("DK")) {
            EXPECT_EQ(row.AsString("thresholdCur"), QStringLiteral("280.000 DKK"));
            EXPECT_EQ(row.AsString("Postal"), QStringLiteral("DK"));
            EXPECT_EQ(row.AsString("Country"), QStringLiteral("Dänemark"));
        }
    }
    // A second check finds a complete list and returns false.
    EXPECT_FALSE(c.CheckEUCountries());
}

TEST(CountryDefaults, BMDEditionListsGermanyInsteadOfAustria)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    // With true the default list holds Germany and leaves out Austria.
    c.CheckEUCountries(true);
    EXPECT_TRUE(c.IsEUCountryOnDate(QStringLiteral("DE"), At(2023, 1, 1), false));
    EXPECT_FALSE(c.IsEUCountryOnDate(QStringLiteral("AT"), At(2023, 1, 1), false));
}

TEST(CountryDefaults, ExistingEUTableIsRepaired)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    TMemTable& eu = *c.TAEUCountries();
    // Appends a row with only code and threshold, like an EU list from before the repair.
    auto add = [&eu](const QString& iso, int threshold) {
        eu.Append();
        eu.SetValue("ISO", iso);
        eu.SetValue("threshold", threshold);
        eu.Post();
    };
    add("FR", 100000);
    add("GB", 70000);
    add("AT", 35000);
    // True because rows were changed or added; AT is left as written.
    EXPECT_TRUE(c.CheckEUCountries());
    // Three rows plus the added Northern Ireland row XI.
    EXPECT_EQ(eu.RecordCount(), 4);
    for (int i = 0; i < eu.RecordCount(); ++i) {
        const TMemRecord row = eu.RecordAt(i);
        const QString iso = row.AsString("ISO");
        if (iso == QLatin1String("FR")) {
            EXPECT_EQ(row.AsInteger("threshold"), 35000);
            EXPECT_EQ(row.AsString("thresholdCur"), QStringLiteral("bis 2015: 100.000 EUR"));
        } else if (iso == QLatin1String("GB")) {
            EXPECT_EQ(row.AsDate("exitDate"), QDate(2020, 12, 31));
            // Unlike the filled default list, which gives GB 97292, the repaired GB row gets 0
            // with the note "ab 2021: 0 GBP".
            EXPECT_EQ(row.AsInteger("threshold"), 0);
            EXPECT_EQ(row.AsString("thresholdCur"), QStringLiteral("ab 2021: 0 GBP"));
        } else if (iso == QLatin1String("XI")) {
            EXPECT_EQ(row.AsString("Country"), QStringLiteral("Nordirland"));
            EXPECT_EQ(row.AsString("Postal"), QStringLiteral("XI"));
            EXPECT_EQ(row.AsInteger("threshold"), 0);
        }
    }
    // After the repair nothing is left to change, so the check returns false.
    EXPECT_FALSE(c.CheckEUCountries());
}

TEST(CountryDefaults, EURowWithoutThresholdGetsTheDefault)
{
    TSettingsSandbox sandbox;
    TEUCountrys c;
    TMemTable& eu = *c.TAEUCountries();
    eu.Append();
    eu.SetValue("ISO", QStringLiteral("PL"));
    eu.Post();
    // Posting a row without a threshold fills in the default threshold and note for its code.
    EXPECT_EQ(eu.Value("threshold").toInt(), 37571);
    EXPECT_EQ(eu.Value("thresholdCur").toString(), QStringLiteral("160.000 PLN"));
    EXPECT_EQ(eu.Tag(), 1);
}

TEST(CountryStorage, FirstLoadFillsDefaultsAndSavesThem)
{
    TSettingsSandbox sandbox;
    const QString file = sandbox.Docs() + "Bellwyn.xml";
    int saves = 0;
    // A factory called for each use of the storage; every copy shares the saves counter through
    // the reference capture.
    const auto storage = [&saves] {
        TCountryTableStorage s;
        s.SaveConfig = [&saves] { ++saves; };
        return s;
    };
    TEUCountrys c;
    c.Storage = storage;
    // The file does not exist yet, so loading fills the defaults: home DE and the 28-row EU list.
    EXPECT_TRUE(c.LoadTables(file));
    EXPECT_EQ(c.OwnISO, QStringLiteral("DE"));
    EXPECT_EQ(c.TAEUCountries()->RecordCount(), 28);
    // The settings were saved at once because the EU list was filled.
    EXPECT_EQ(saves, 1);

    AddForeignCountry(c, QStringLiteral("PL"), true, false);
    // Saving writes the file and then empties the in-memory tables.
    EXPECT_TRUE(c.SaveTables(file));
    EXPECT_EQ(c.TAEUCountries()->RecordCount(), 0);
    EXPECT_EQ(c.TAForeignCountries()->RecordCount(), 0);
    EXPECT_TRUE(sandbox.ReadText(file).contains(QStringLiteral("TAForeignCountries")));

    TEUCountrys again;
    again.Storage = storage;
    EXPECT_TRUE(again.LoadTables(file));
    // The second load finds 28 rows on disk, so CheckEUCountries changes nothing and SaveConfig is
    // not called.
    EXPECT_EQ(saves, 1) << "a complete list is not saved again";
    EXPECT_EQ(again.TAEUCountries()->RecordCount(), 28);
    EXPECT_EQ(again.TAOwnCountries()->RecordCount(), 1);
    // Tag 0 on loaded rows, against 1 for rows given defaults on posting.
    EXPECT_EQ(again.TAEUCountries()->Tag(), 0);
    bool s = false;
    bool so = false;
    EXPECT_EQ(again.FindForeignCountry(QStringLiteral("PL"), s, so), QStringLiteral("PL"));
    EXPECT_TRUE(s);
    // The GB exit date survives the file: midnight of the exit day is still a member.
    EXPECT_TRUE(again.IsEUCountryOnDate(QStringLiteral("GB"), At(2020, 12, 31), false));
    EXPECT_FALSE(again.IsEUCountryOnDate(QStringLiteral("GB"), At(2021, 1, 1), false));
}

TEST(CountryStorage, NoSaveWritesNothingButEmptiesTheTables)
{
    TSettingsSandbox sandbox;
    const QString file = sandbox.Docs() + "Bellwyn.xml";
    TEUCountrys c;
    c.Storage = [] {
        TCountryTableStorage s;
        s.NoSave = true;
        return s;
    };
    // NoSave makes SaveTables report success without writing, yet still clear the tables.
    c.LoadTables(file);
    EXPECT_TRUE(c.SaveTables(file));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(c.TAOwnCountries()->RecordCount(), 0);
}

TEST(CountryStorage, TablesOfAnotherClientStaySeparate)
{
    TSettingsSandbox sandbox;
    const QString file = sandbox.Docs() + "Bellwyn.xml";
    {
        TEUCountrys c;
        c.LoadTables(file);
        AddForeignCountry(c, QStringLiteral("PL"), true, false);
        // Saved under the storage with no Client set.
        c.SaveTables(file);
    }
    TEUCountrys other;
    other.Storage = [] {
        TCountryTableStorage s;
        // A different Client reads its own section of the same file, so the PL row is not seen;
        // the home country still defaults to DE.
        s.Client = QStringLiteral("Client02");
        return s;
    };
    other.LoadTables(file);
    EXPECT_EQ(other.TAForeignCountries()->RecordCount(), 0);
    EXPECT_EQ(other.OwnISO, QStringLiteral("DE"));
}

TEST_F(CountryTables, HeligolandIsAThirdCountryOnlyWithTheSettingAndAnEUShipFrom)
{
    // Turns on the Heligoland setting that the table case above ran without.
    Settings.DATEV().HelgolandAsThirdCountry = true;
    EXPECT_EQ(Target(false, "DE", "DE", "27498"), QStringLiteral("Drittl."));
    EXPECT_EQ(Target(false, "DE", "FR", "27498"), QStringLiteral("Drittl."));
    // Only postal code 27498 counts; 27499 stays domestic.
    EXPECT_EQ(Target(false, "DE", "DE", "27499"), QStringLiteral("DE"));
    QString target;
    // A ship-from outside the EU: the domestic rule does not apply either.
    Countries.GetTaxTarget(target, false, true, "DE", "CH", false, "27498", At(2023, 5, 10), false, Settings);
    EXPECT_EQ(target, QStringLiteral("DE"));
    Settings.DATEV().HelgolandAsThirdCountry = false;
    EXPECT_EQ(Target(false, "DE", "DE", "27498"), QStringLiteral("DE"));
}
