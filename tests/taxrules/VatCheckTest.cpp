/*
 * Tests TVatCheck, which takes documents one at a time through AddDocument, records the ones that
 * matter in Entries (summing some into one entry), and renders them as an HTML report through
 * BuildReport. Tests build a check for home country DE through the fixture, pass amounts in the
 * store's four-decimal form and dates from At, then compare Entries or the plain-text lines of the
 * report. The fixture fills the default country tables and points the log folder at its sandbox
 * for the lifetime of one test; an optional lookup supplies the exchange factors used to judge
 * sales to GB against the 135 GBP limit.
 */
#include "TaxRulesTestSupport.h"

#include "settings/GloLanguage.h"
#include "base/Log.h"
#include "taxrules/VatCheck.h"

#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// Amounts of the document store at precision 4.
qint64 Store(double amount)
{
    // Rounds half away from zero, so Store(150.01) gives 1500100 and Store(-30) gives -300000,
    // even when the product lands just below or above the whole number.
    return qint64(amount * 10000.0 + (amount < 0 ? -0.5 : 0.5));
}

QStringList Lines(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    // QTextDocument turns the HTML into the text a reader sees, with entities decoded;
    // non-breaking spaces become ordinary blanks so the expected strings can use plain spaces.
    QStringList lines = doc.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')).split(QLatin1Char('\n'));
    // Trailing blank lines are dropped so lines.last() is the last visible line; a report without
    // text gives an empty list.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

class VatAnalysis : public ::testing::Test
{
protected:
    VatAnalysis()
    {
        // Every test starts from the German default country tables, and the check's log is written
        // into the sandbox's documents folder, where the conversion test reads log.txt.
        FillDefaultCountries(Countries);
        SetLogFolder(Sandbox.Docs());
    }
    // Clears the log folder again so nothing logs into this fixture's sandbox after the test.
    ~VatAnalysis() override { SetLogFolder(QString()); }

    TVatCheck Check(TCurrencyFactorLookup rates = {})
    {
        // Home country DE over the fixture's tables; an empty lookup counts as a missing rate, as
        // NoRateLookupCountsAsMissingRate shows.
        return TVatCheck(QStringLiteral("DE"), 100, &Countries, std::move(rates));
    }

    TSettingsSandbox Sandbox; // today is 03.11.2023
    TEUCountrys Countries;
};

} // namespace

TEST_F(VatAnalysis, SwissHomeCountryRecordsNothing)
{
    // With CH as home country not even a CH to DE sale is recorded, BuildReport returns false, and
    // the html has no visible text.
    TVatCheck check(QStringLiteral("CH"), 100, &Countries);
    check.AddDocument("1", "CH", "DE", "", "CHF", Store(120), At(2023, 10, 1), "");
    EXPECT_TRUE(check.Entries.empty());
    QString html;
    EXPECT_FALSE(check.BuildReport(html));
    EXPECT_TRUE(Lines(html).isEmpty());
}

TEST_F(VatAnalysis, DistanceSalesAreSummedIntoOneOSSEntry)
{
    TVatCheck check = Check();
    check.AddDocument("RE-1", "DE", "FR", "", "EUR", Store(100), At(2023, 10, 1), "Shop");
    check.AddDocument("RE-2", "DE", "FR", "", "EUR", Store(100), At(2023, 10, 2), "Shop");
    // The credit note's negative amount enters the same FR entry, which counts it as a third
    // document.
    check.AddDocument("GU-1", "DE", "FR", "", "EUR", Store(-30), At(2023, 10, 3), "Shop");
    ASSERT_EQ(check.Entries.size(), 1u);
    // Entry amounts keep two decimals: the stored 1000000 + 1000000 - 300000 = 1700000 becomes
    // 17000, that is 170.00.
    EXPECT_EQ(check.Entries[0].Amount, 17000);
    EXPECT_EQ(check.Entries[0].Count, 3);
    EXPECT_FALSE(check.Entries[0].ThirdCountry);
    QString html;
    EXPECT_TRUE(check.BuildReport(html));
    const QStringList lines = Lines(html);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("- 3 OSS meldepflichtige Belege (bei EU Umsätzen > 10000 €)"));
    EXPECT_EQ(lines[1], QStringLiteral("-  siehe->OSS-Transaktionen"));
    // The OSS section carries this background colour and the escaped OSS link; with no missing VAT
    // ID the report adds no ACHTUNG line.
    EXPECT_TRUE(html.contains(QStringLiteral("background-color:#C0DCC0")));
    EXPECT_TRUE(html.contains(TVatCheck::LinkOSSCases().toHtmlEscaped()));
    EXPECT_FALSE(html.contains(QStringLiteral("ACHTUNG")));
}

TEST_F(VatAnalysis, DomesticSalesAreNotRecorded)
{
    TVatCheck check = Check();
    check.AddDocument("RE-1", "DE", "DE", "", "EUR", Store(100), At(2023, 10, 1), "");
    // An empty ship-from country is taken as the home country, so this is a domestic sale as well.
    check.AddDocument("RE-2", "", "DE", "", "EUR", Store(100), At(2023, 10, 1), "");
    EXPECT_TRUE(check.Entries.empty());
}

TEST_F(VatAnalysis, SaleFromAThirdCountryWithoutVatIdEndsWithTheWarning)
{
    TVatCheck check = Check();
    check.AddDocument("RE-1", "CH", "DE", "", "EUR", Store(120), At(2023, 10, 1), "Shop");
    ASSERT_EQ(check.Entries.size(), 1u);
    // A sale of 120 without a customer VAT ID goes to the third-country category up to 150; the
    // report opens with the ship-from country and ends with the missing-ID warning.
    EXPECT_EQ(check.Entries[0].Category, vcThirdCountryToEUUpTo150);
    QString html;
    EXPECT_TRUE(check.BuildReport(html));
    const QStringList lines = Lines(html);
    EXPECT_EQ(lines.first(), QStringLiteral("- Sie liefern aus folgenden Ländern: CH siehe->Lieferung aus der EU"));
    EXPECT_TRUE(lines.contains(QStringLiteral("- Belege CH->Deutschland (KEINE Umsatzsteuer ID) 120,00 siehe->fehlende Registrierung")))
        << lines.join('|').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("ACHTUNG: Es fehlen Umsatzsteuer-IDs für meldepflichtige Länder"));
    EXPECT_TRUE(html.contains(TVatCheck::LinkMissingRegistration().toHtmlEscaped()));
    EXPECT_TRUE(html.contains(TVatCheck::LinkFulfilmentAbroad().toHtmlEscaped()));
}

TEST_F(VatAnalysis, WithTheEnglishInterfaceTheSummaryReadsEnglish)
{
    // Loading the English language file switches the report's texts, country names included, while
    // amounts keep the decimal comma, as in 120,00.
    TGloLanguage english(QStringLiteral("Corrant.en"), true);
    ASSERT_TRUE(english.Loaded);
    TVatCheck check = Check();
    check.AddDocument("RE-1", "CH", "DE", "", "EUR", Store(120), At(2023, 10, 1), "Shop");
    QString html;
    EXPECT_TRUE(check.BuildReport(html));
    const QStringList lines = Lines(html);
    EXPECT_EQ(lines.first(), QStringLiteral("- You ship from the following countries: CH see->Delivery from the EU"));
    EXPECT_TRUE(lines.contains(QStringLiteral("- Documents CH->Germany (NO VAT ID) 120,00 see->missing registration")))
        << lines.join('|').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("ATTENTION: VAT IDs are missing for countries where you must report"));
}

TEST_F(VatAnalysis, CategoriesOfThirdCountrySalesIntoTheEU)
{
    TVatCheck check = Check();
    // 150.00 is the last amount of the lower category; 150.01 moves above it.
    check.AddDocument("1", "CH", "FR", "", "EUR", Store(150), At(2023, 10, 1), "");
    check.AddDocument("2", "CH", "FR", "", "EUR", Store(150.01), At(2023, 10, 1), "");
    ASSERT_EQ(check.Entries.size(), 2u);
    EXPECT_EQ(check.Entries[0].Category, vcThirdCountryToEUUpTo150);
    EXPECT_EQ(check.Entries[1].Category, vcThirdCountryToEUAbove150);
}

TEST_F(VatAnalysis, SalesFromGreatBritainIntoTheEU)
{
    TVatCheck check = Check();
    // With a customer VAT ID the GB to FR sale asks for IOSS or registration in FR and names the
    // ID; without one only registration in FR is asked, with empty parentheses.
    check.AddDocument("1", "GB", "FR", "FR123", "EUR", Store(100), At(2023, 10, 1), "");
    check.AddDocument("2", "GB", "FR", "", "EUR", Store(200), At(2023, 10, 1), "");
    QString html;
    check.BuildReport(html);
    const QStringList lines = Lines(html);
    EXPECT_TRUE(lines.contains(
        QStringLiteral("IOSS Registrierung notwendig oder Registrierung im Zielland 100,00 (FR123) GB->FR siehe->fehlende Registrierung")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Registrierung im Zielland notwendig 200,00 () GB->FR")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("background-color:#A6A6FF")));
    EXPECT_EQ(lines.last(), QStringLiteral("ACHTUNG: Es fehlen Umsatzsteuer-IDs für meldepflichtige Länder"));
}

TEST_F(VatAnalysis, GreatBritainSalesByLimitAndMarketplace)
{
    TVatCheck check = Check();
    // 135.00 GBP is still within the limit and 135.01 is above it; Amazon.de and eBay UK count as
    // marketplaces, the own shop does not.
    check.AddDocument("1", "DE", "GB", "GB999", "GBP", Store(135.00), At(2023, 10, 1), "Amazon.de");
    check.AddDocument("2", "DE", "GB", "GB999", "GBP", Store(135.01), At(2023, 10, 1), "Amazon.de");
    check.AddDocument("3", "DE", "GB", "", "GBP", Store(50.00), At(2023, 10, 1), "Eigener Shop");
    check.AddDocument("4", "", "GB", "", "GBP", Store(20.00), At(2023, 10, 1), "eBay UK");
    ASSERT_EQ(check.Entries.size(), 4u);
    EXPECT_EQ(check.Entries[0].Category, vcGBUpTo135);
    EXPECT_TRUE(check.Entries[0].Marketplace);
    EXPECT_TRUE(check.Entries[0].ThirdCountry);
    EXPECT_EQ(check.Entries[1].Category, vcGBAbove135);
    EXPECT_FALSE(check.Entries[2].Marketplace);
    // A document without ship-from country leaves from the home country.
    EXPECT_EQ(check.Entries[3].From, QStringLiteral("DE"));
    EXPECT_EQ(check.Entries[3].Category, vcGBUpTo135);

    QString html;
    check.BuildReport(html);
    const QStringList lines = Lines(html);
    // The platform line sums documents 1 and 4, 135.00 + 20.00 = 155,00, and lists the ship-from
    // country of each.
    EXPECT_TRUE(lines.contains(QStringLiteral("- Verkauf nach GB über eine Plattform (Amazon, EBay < 135 GBP) 155,00 () DE,DE -> GB")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("- in der Großbritannien meldepflichtige Belege (>135 GBP) 135,01 (GB999) DE->GB")));
    EXPECT_TRUE(lines.contains(QStringLiteral("- in der Großbritannien meldepflichtige Belege (<135 GBP), 50,00 () DE->GB")));
    EXPECT_TRUE(lines.contains(QStringLiteral("-  siehe->weitere Informationen zum Handel mit GB")));
    EXPECT_TRUE(html.contains(QStringLiteral("background-color:#C0DCC0")));
}

TEST_F(VatAnalysis, GreatBritainSalesInEuroAreConvertedWithTheERPRate)
{
    QStringList asked;
    TVatCheck check = Check([&asked](const QString& currency, const QDateTime& date) {
        // Records what the check asks for: one call per EUR sale to GB, with the target currency
        // GBP and the document's month.
        asked << currency + " " + date.date().toString("yyyy-MM");
        return 0.85;
    });
    check.AddDocument("RE-7", "DE", "GB", "", "EUR", Store(150.00), At(2023, 10, 5), "Amazon.de"); // 127,50 GBP
    check.AddDocument("RE-8", "DE", "GB", "", "EUR", Store(170.00), At(2023, 10, 5), "Amazon.de"); // 144,50 GBP
    EXPECT_EQ(asked, QStringList({"GBP 2023-10", "GBP 2023-10"}));
    ASSERT_EQ(check.Entries.size(), 2u);
    // The category is judged on the converted amount, so 150.00 EUR at 0.85 stays within 135 GBP
    // while 170.00 EUR passes it.
    EXPECT_EQ(check.Entries[0].Category, vcGBUpTo135);
    EXPECT_EQ(check.Entries[0].Amount, 15000); // the entry keeps the document's amount
    EXPECT_EQ(check.Entries[1].Category, vcGBAbove135);
    // Each conversion is logged with the document number, route, converted amount and factor.
    EXPECT_TRUE(Sandbox.ReadText(Sandbox.Docs() + "log.txt").contains(QStringLiteral("RE-7 Lieferung von DE nach GB 127,50 EUR Kurs:0,850000")));
}

TEST_F(VatAnalysis, MonthWithoutExchangeRateIsReportedNotFiledAsSmallSale)
{
    // A factor of 0 counts as no rate for that month, so the 500.00 sale is not filed under 135
    // GBP; instead an ACHTUNG line names month 09/2023 and the number of such sales.
    TVatCheck check = Check([](const QString&, const QDateTime&) { return 0.0; });
    check.AddDocument("RE-9", "DE", "GB", "", "EUR", Store(500.00), At(2023, 9, 12), "Amazon.de");
    ASSERT_EQ(check.Entries.size(), 1u);
    EXPECT_NE(check.Entries[0].Category, vcGBUpTo135);
    QString html;
    check.BuildReport(html);
    const QStringList lines = Lines(html);
    EXPECT_FALSE(html.contains(QStringLiteral("Plattform (Amazon, EBay < 135 GBP)")));
    EXPECT_TRUE(lines.contains(QStringLiteral(
        "ACHTUNG: Für 09/2023 fehlt der Wechselkurs GBP, 1 Verkäufe nach GB konnten nicht nach der 135-GBP-Grenze eingeordnet werden")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("background-color:#A6A6FF")));
}

TEST_F(VatAnalysis, NoRateLookupCountsAsMissingRate)
{
    TVatCheck check = Check();
    // Even 10.00, far below any limit, is not classified without a rate.
    check.AddDocument("RE-9", "DE", "GB", "", "EUR", Store(10.00), At(2023, 9, 12), "Amazon.de");
    QString html;
    check.BuildReport(html);
    EXPECT_TRUE(html.contains(QStringLiteral("fehlt der Wechselkurs GBP")));
}

TEST_F(VatAnalysis, SwitzerlandAndOtherThirdCountries)
{
    TVatCheck check = Check();
    check.AddDocument("1", "DE", "CH", "", "CHF", Store(50), At(2023, 10, 1), "");
    check.AddDocument("2", "PL", "CH", "", "CHF", Store(25), At(2023, 10, 1), "");
    check.AddDocument("3", "DE", "US", "", "USD", Store(10), At(2023, 10, 1), "");
    QString html;
    check.BuildReport(html);
    const QStringList lines = Lines(html);
    // Both CH deliveries share one line, 50 + 25 = 75,00, listing DE,PL; the US sale follows as a
    // third-country line after an empty line.
    EXPECT_TRUE(lines.contains(QStringLiteral("- Lieferung in die Schweiz 75,00 DE,PL -> CH"))) << lines.join('|').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("- Belege Deutschland->Vereinigte Staaten (Drittland) 10,00"));
    EXPECT_EQ(lines[lines.size() - 2], QString());
}

TEST_F(VatAnalysis, TextsFromTheERPAreEscaped)
{
    TVatCheck check = Check();
    // Markup in the VAT ID and in the ship-from code must arrive escaped, so the visible text
    // shows the characters literally.
    check.AddDocument("1", "CH", "DE", "<b>DE123</b>&", "EUR", Store(120), At(2023, 10, 1), "");
    check.AddDocument("2", "<i>", "US", "", "EUR", Store(1), At(2023, 10, 1), "");
    QString html;
    check.BuildReport(html);
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;DE123&lt;/b&gt;&amp;")));
    const QStringList lines = Lines(html);
    EXPECT_TRUE(lines.contains(QStringLiteral("- Belege CH->Deutschland (<b>DE123</b>&) 120,00"))) << lines.join('|').toStdString();
}

TEST_F(VatAnalysis, ASecondBuildReportsLess)
{
    TVatCheck check = Check();
    check.AddDocument("1", "DE", "US", "", "USD", Store(10), At(2023, 10, 1), "");
    QString html;
    EXPECT_TRUE(check.BuildReport(html));
    // The second call on the same check returns false, so each test reads the report of its first
    // call.
    EXPECT_FALSE(check.BuildReport(html));
}
