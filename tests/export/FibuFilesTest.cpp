/*
 * Tests the export helpers against tables of expected values. Kinds map to codes and codes to
 * names, with unknown values falling back. Added files build a display name from their kind name
 * and period. Month indexes print as period texts in either order. Country codes are looked up,
 * and an export batch comes with its own period.
 */
#include "export/FibuFiles.h"
#include "settings/CountryLookups.h"
#include "settings/ExportBatch.h"

#include <gtest/gtest.h>

TEST(FibuFiles, KindCodesAndNames)
{
    struct Case {
        int kind;
        int code;
        const char* name;
    };
    // Each case checks a kind against its code and that code against its name. Kinds not in the
    // table (3, 41, -5) all give code 1000, which is named "unbekannt" just like code 0.
    const Case cases[] = {
        {0, 0, "unbekannt"},      {1, 20, "Adyen"},          {2, 10, "Amazon"},
        {5, 21, "BillSafe"},      {15, 11, "EBay Payment"},  {38, 12, "PayPal"},
        {20, 28, "Ingenico"},     {21, 29, "iPayment"},      {39, 39, "Kasse"},
        {42, 41, "Rakuten"},      {44, 42, "ReWe"},          {45, 100, "Sage"},
        {54, 49, "eigene Zahlungen"}, {58, 200, "Verkaufsbuchungen"},
        {59, 201, "Einkaufsbuchungen"}, {60, 210, "Stammdaten"}, {61, 300, "PDFs"},
        {3, 1000, "unbekannt"},   {41, 1000, "unbekannt"},   {-5, 1000, "unbekannt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TFibuFiles::KindCode(c.kind), c.code) << c.kind;
        // The name is looked up from the case's code, not from the kind, so a failure message
        // prints the code.
        EXPECT_EQ(TFibuFiles::KindName(c.code), QString(c.name)) << c.code;
    }
}

TEST(FibuFiles, DisplayNameCarriesThePeriod)
{
    TFibuFiles files;
    // A period date adds "_MM_YYYY" to the kind name, so 31 March 2024 gives
    // "Verkaufsbuchungen_03_2024". A file without a date, like the next one, gets the bare kind
    // name.
    files.AddFile("/x/EXTF_Buchungsstapel.csv", 58, QDate(2024, 3, 31));
    files.AddFile("/x/EXTF_Stammdaten.csv", 60);
    files.AddFile("/x/Bellwyn.xml", 0);
    files.AddFile("/x/R-1.pdf", 61, QDate(2021, 12, 1));
    ASSERT_EQ(files.Count(), 4);
    EXPECT_EQ(files[0].DisplayName, "Verkaufsbuchungen_03_2024");
    EXPECT_EQ(files[0].FileName, "/x/EXTF_Buchungsstapel.csv");
    EXPECT_EQ(files[0].Kind, 58);
    EXPECT_EQ(files[0].PeriodDate, QDate(2024, 3, 31));
    // AddFile leaves Text empty; only the name, kind and date are set.
    EXPECT_TRUE(files[0].Text.isEmpty());
    EXPECT_EQ(files[1].DisplayName, "Stammdaten");
    EXPECT_TRUE(files[1].PeriodDate.isNull());
    EXPECT_EQ(files[2].DisplayName, "unbekannt");
    EXPECT_EQ(files[3].DisplayName, "PDFs_12_2021");
    files.Clear();
    EXPECT_EQ(files.Count(), 0);
}

TEST(FibuFiles, PeriodText)
{
    // A month index is year * 12 plus the month counted from 0. Here 2021 * 12 + 2 is March 2021,
    // which prints "2021_03" year first and "03_2021" month first.
    const int march2021 = 2021 * 12 + 2;
    EXPECT_EQ(TFibuFiles::PeriodText(march2021, true), "2021_03");
    EXPECT_EQ(TFibuFiles::PeriodText(march2021, false), "03_2021");
    // Month 11 is December, so this case checks the last month of the year.
    EXPECT_EQ(TFibuFiles::PeriodText(2020 * 12 + 11, true), "2020_12");
}

TEST(CountryLookups, VehicleCodeToISOIfShort)
{
    struct Case {
        const char* code;
        bool force;
        const char* expected;
    };
    // The cases cover several rules. Spaces are trimmed (" USA "). Lowercase stays unchanged
    // ("d"). Two-letter codes are remapped only when force is set ("ET" becomes "EG" only with
    // force). Unknown, four-letter and empty codes come back as given.
    const Case cases[] = {
        {"D", false, "DE"},   {"A", false, "AT"},  {"USA", false, "US"}, {" USA ", false, "US"},
        {"DE", false, "DE"},  {"d", false, "d"},   {"ET", false, "ET"},  {"ET", true, "EG"},
        {"ML", true, "NL"},   {"ML", false, "ML"}, {"XYZ", false, "XYZ"}, {"", false, ""},
        {"ABCD", true, "ABCD"}, {"ABCD", false, "ABCD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VehicleCodeToISOIfShort(c.code, c.force), QString(c.expected))
            << c.code << " force " << c.force;
}

TEST(CountryLookups, ISOToCountryName)
{
    // The lookup trims spaces (" DE ") but is case sensitive ("de" stays). Unknown and empty codes
    // come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"AT", "Österreich"}, {"CY", "Zypern"}, {"XX", "XX"}, {" DE ", "Deutschland"},
        {"de", "de"},         {"AF", "Afghanistan"}, {"GB", "Gross-Britannien"}, {"", ""},
    };
    for (const auto& [iso, name] : cases)
        EXPECT_EQ(ISOToCountryName(iso), QString::fromUtf8(name)) << iso;
}

TEST(ExportBatch, OwnsItsPeriod)
{
    // The batch keeps the byte name and the wide name as separate fields. It starts with empty
    // text, counter 0 and a period that already exists.
    TExportBatch sales(ExportBatchSourceKind, "Belege", QStringLiteral("Belege"));
    EXPECT_EQ(sales.SourceKind, 57);
    EXPECT_EQ(sales.Name, QByteArray("Belege"));
    EXPECT_EQ(sales.NameW, "Belege");
    EXPECT_TRUE(sales.Text.isEmpty());
    EXPECT_EQ(sales.Counter, 0);
    ASSERT_NE(sales.Period, nullptr);
    // After a reset and a single AddMonth, LowMonth is that month's index.
    sales.Period->ResetMonths();
    sales.Period->AddMonth(2021 * 12 + 2);
    EXPECT_EQ(sales.Period->LowMonth, 2021 * 12 + 2);
}
