/*
 * Tests for TTaxLedgerMapping's rule lookup and for RLedgerMapping's table conversion and date
 * windows. The LedgerLookup fixture fills the default EU countries, builds a TEUCheck on them and
 * gives the mapping a pointer to the same list. Tests add rules with AddRow in priority order,
 * then call FindLedger or FindTaxCountry with a T_TaxData case. They compare what is written back:
 * the ledger, the issue keys and the EU class. The LedgerRows tests read rules from an in-memory
 * SQLite table and check the ValidOn bounds without the fixture.
 */
#include "TaxRulesTestSupport.h"
#include "tests/support/ReadSettings.h"

#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "base/DayNumbers.h"
#include "base/Log.h"
#include "taxrules/EUCheck.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Builds a rule whose tax country equals its target. Vat is given in tenths of a percent here; the
// table test turns VAT 16 into 160. vatIdMode defaults to accepting a case with or without a VAT
// id.
RLedgerMapping Rule(int vat, const QString& source, const QString& target, const QString& ledger,
                    int vatIdMode = VatIdEither)
{
    RLedgerMapping r;
    r.Vat = qint16(vat);
    r.SourceISO = source;
    r.TargetISO = target;
    // TaxISO copies the target; the tax country tests set it apart to show that FindTaxCountry
    // does not take it.
    r.TaxISO = target;
    r.Ledger = ledger;
    r.VatIdMode = vatIdMode;
    return r;
}

// Builds the lookup input; DocType, Currency and the group keys keep their defaults unless a test
// sets them afterwards.
T_TaxData Case(int vat, const QString& from, const QString& to, const QString& target, bool hasVatId,
               const QDateTime& date)
{
    T_TaxData c;
    c.Vat = vat;
    c.ShipFrom = from;
    c.ShipTo = to;
    c.TaxTarget = target;
    c.HasVatId = hasVatId;
    c.Date = date;
    return c;
}

class LedgerLookup : public ::testing::Test
{
protected:
    // A value no rule holds: FindLedger leaves the class alone when no rule fits.
    static constexpr TEUClass kUnwritten = static_cast<TEUClass>(-7);

    LedgerLookup() : Mapping(&Countries)
    {
        FillDefaultCountries(Countries);
        // The check is built only after the country list is filled, and every lookup reads it
        // through *Check.
        Check = std::make_unique<TEUCheck>(Countries);
    }

    // Presets the class to kUnwritten so a caller can tell a rule's class from no write at all.
    // issue2 is discarded, and relation defaults to comparing the platform key.
    QString Ledger(T_TaxData c, int relation = lorPlatform, TEUClass* euClass = nullptr, QString* issue = nullptr)
    {
        QString ledger, is, is2;
        TEUClass cls = kUnwritten;
        Mapping.FindLedger(ledger, c, *Check, is, is2, cls, relation);
        if (euClass)
            *euClass = cls;
        if (issue)
            *issue = is;
        return ledger;
    }

    TSettingsSandbox Sandbox;
    TEUCountrys Countries;
    std::unique_ptr<TEUCheck> Check;
    TTaxLedgerMapping Mapping;
};

} // namespace

TEST_F(LedgerLookup, NoRulesLeaveEverythingEmpty)
{
    // The outputs start non-empty to show that FindLedger clears the ledger and both issues when
    // no rule fits, while the class keeps its old value.
    QString ledger = "x", issue = "x", issue2 = "x";
    TEUClass euClass = kUnwritten;
    T_TaxData c = Case(190, "DE", "DE", "DE", false, At(2023, 1, 1));
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, lorPlatform);
    EXPECT_TRUE(ledger.isEmpty());
    EXPECT_TRUE(issue.isEmpty());
    EXPECT_TRUE(issue2.isEmpty());
    EXPECT_EQ(euClass, kUnwritten);
}

TEST_F(LedgerLookup, RulesByCase)
{
    // Rules in priority order (the lowest ID first).
    RLedgerMapping domestic = Rule(190, "DE", "DE", "8400");
    // The intra-EU rule targets EU and needs a VAT id; its issue with surrounding spaces is
    // expected back trimmed as 9.
    RLedgerMapping igl = Rule(0, "DE", "EU", "8125", VatIdRequired);
    igl.EUClass = TEUClass::IntraEUDelivery;
    igl.Issue = " 9 ";
    // Source EU fits any ship-from that the EU check counts as a member on the case date; the GB
    // rows below test it around the exit day.
    RLedgerMapping oss = Rule(200, "EU", "FR", "8320", VatIdForbidden);
    oss.EUClass = TEUClass::EU;
    RLedgerMapping export_ = Rule(0, "DE", "Drittl.", "8120");
    RLedgerMapping fromGB = Rule(200, "GB", "FR", "8331", VatIdForbidden);
    RLedgerMapping vatCut = Rule(160, "DE", "DE", "8401");
    // Both bounds are inclusive, so the rule fits from the first day to the end of the last day.
    vatCut.ValidFrom = DateToDays(QDate(2020, 7, 1));
    vatCut.ValidTo = DateToDays(QDate(2020, 12, 31));
    RLedgerMapping credit = Rule(70, "DE", "DE", "8310");
    // Only DocType 2 cases fit this rule; anyDoc leaves the type open, so an invoice falls through
    // to it.
    credit.DocType = 2;
    RLedgerMapping anyDoc = Rule(70, "DE", "DE", "8300");
    RLedgerMapping usd = Rule(190, "AT", "AT", "8410");
    // Only USD cases fit the Austrian rule.
    usd.Currency = "USD";
    // Source ZZ matches no case source, so this rule is reached only by the pass that ignores the
    // source.
    RLedgerMapping fallback = Rule(190, "ZZ", "AT", "8499");
    // AddRow order sets the priority. fromGB comes before export_ here, unlike in the
    // declarations.
    for (const RLedgerMapping& r : {domestic, igl, oss, fromGB, export_, vatCut, credit, anyDoc, usd, fallback})
        Mapping.AddRow(r);

    struct Row {
        const char* Name;
        int Vat;
        const char* From;
        const char* To;
        const char* Target;
        bool HasVatId;
        QDateTime Date;
        int DocType;
        const char* Currency;
        const char* Ledger;
        TEUClass EUClass;
    };
    using enum TEUClass;
    // Each row traces one choice. A combined target such as PL-EU collapses to the part after the
    // dash. GB counts as an EU source on 2020-12-30 but not on 2020-12-31, so that day falls to
    // the GB rule with no class. Document type 0 fits the first rule of any type, which is the
    // credit note rule.
    const Row rows[] = {
        {"domestic", 190, "DE", "DE", "DE", false, At(2023, 1, 1), 1, "EUR", "8400", None},
        {"domestic, empty ship-from", 190, "", "DE", "DE", false, At(2023, 1, 1), 1, "EUR", "8400", None},
        {"intra-EU delivery through the collapsed target", 0, "DE", "FR", "EU", true, At(2023, 1, 1), 1, "EUR", "8125", IntraEUDelivery},
        {"combined target collapses to EU", 0, "DE", "AT", "PL-EU", true, At(2023, 1, 1), 1, "EUR", "8125", IntraEUDelivery},
        {"intra-EU without VAT id finds nothing", 0, "DE", "FR", "EU", false, At(2023, 1, 1), 1, "EUR", "", kUnwritten},
        {"OSS sale, source EU", 200, "AT", "FR", "EU", false, At(2023, 1, 1), 1, "EUR", "8320", EU},
        {"OSS rule forbids a VAT id", 200, "AT", "FR", "AT-EU", true, At(2023, 1, 1), 1, "EUR", "", kUnwritten},
        {"export", 0, "DE", "US", "Drittl.", false, At(2023, 1, 1), 1, "EUR", "8120", None},
        {"export from a combined target", 0, "DE", "US", "PL-Drittl.", false, At(2023, 1, 1), 1, "EUR", "8120", None},
        {"source EU: GB before its exit", 200, "GB", "FR", "EU", false, At(2020, 12, 30, 20), 1, "EUR", "8320", EU},
        {"source EU: GB on its exit day", 200, "GB", "FR", "EU", false, At(2020, 12, 31), 1, "EUR", "8331", None},
        {"rule window, last day in the evening", 160, "DE", "DE", "DE", false, At(2020, 12, 31, 18), 1, "EUR", "8401", None},
        {"rule window, first day", 160, "DE", "DE", "DE", false, At(2020, 7, 1), 1, "EUR", "8401", None},
        {"rule window, day after", 160, "DE", "DE", "DE", false, At(2021, 1, 1), 1, "EUR", "", kUnwritten},
        {"rule window, day before", 160, "DE", "DE", "DE", false, At(2020, 6, 30, 23, 59), 1, "EUR", "", kUnwritten},
        {"credit note rule", 70, "DE", "DE", "DE", false, At(2023, 1, 1), 2, "EUR", "8310", None},
        {"invoice skips the credit note rule", 70, "DE", "DE", "DE", false, At(2023, 1, 1), 1, "EUR", "8300", None},
        {"no document type fits every rule", 70, "DE", "DE", "DE", false, At(2023, 1, 1), 0, "EUR", "8310", None},
        {"currency rule", 190, "AT", "AT", "AT", false, At(2023, 1, 1), 1, "USD", "8410", None},
        {"currency rule, other currency: third pass", 190, "AT", "AT", "AT", false, At(2023, 1, 1), 1, "EUR", "8499", None},
        {"third pass ignores the source", 190, "IT", "AT", "AT", false, At(2023, 1, 1), 1, "EUR", "8499", None},
    };
    for (const Row& r : rows) {
        // An empty From gives an empty ship-from, which FindLedger replaces before matching, so
        // the domestic rule still fits.
        T_TaxData c = Case(r.Vat, QLatin1String(r.From), QLatin1String(r.To), QLatin1String(r.Target), r.HasVatId, r.Date);
        c.DocType = r.DocType;
        c.Currency = QLatin1String(r.Currency);
        // This None is overwritten: Ledger presets its own kUnwritten and copies it back, so rows
        // where no rule fits expect kUnwritten.
        TEUClass euClass = TEUClass::None;
        QString issue;
        EXPECT_EQ(Ledger(c, lorPlatform, &euClass, &issue), QLatin1String(r.Ledger)) << r.Name;
        EXPECT_EQ(euClass, r.EUClass) << r.Name;
        // Only the intra-EU rule carries an issue, so the trimmed value is checked just for rows
        // that end at 8125.
        if (QLatin1String(r.Ledger) == QLatin1String("8125")) {
            EXPECT_EQ(issue, QStringLiteral("9")) << r.Name;
        }
    }
}

TEST_F(LedgerLookup, EmptyShipFromBecomesTheHomeCountry)
{
    Mapping.AddRow(Rule(190, "DE", "DE", "8400"));
    // FindLedger takes the case by reference and writes DE into its empty ship-from, which the
    // check below reads.
    T_TaxData c = Case(190, "", "DE", "DE", false, At(2023, 1, 1));
    QString ledger, issue, issue2;
    TEUClass euClass = TEUClass::None;
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, lorPlatform);
    EXPECT_EQ(c.ShipFrom, QStringLiteral("DE"));
}

TEST_F(LedgerLookup, TheFirstFittingRuleWins)
{
    // Two rules have equal keys, and the one added first is taken.
    Mapping.AddRow(Rule(190, "DE", "DE", "8400"));
    Mapping.AddRow(Rule(190, "DE", "DE", "8401"));
    EXPECT_EQ(Ledger(Case(190, "DE", "DE", "DE", false, At(2023, 1, 1))), QStringLiteral("8400"));
}

TEST_F(LedgerLookup, VatIdConditionOfARule)
{
    // The rule that needs a VAT id is skipped for a case without one, and the next rule, which
    // accepts either state, is taken.
    Mapping.AddRow(Rule(0, "DE", "FR", "A", VatIdRequired));
    Mapping.AddRow(Rule(0, "DE", "FR", "B", VatIdEither));
    EXPECT_EQ(Ledger(Case(0, "DE", "FR", "EU", true, At(2023, 1, 1))), QStringLiteral("A"));
    EXPECT_EQ(Ledger(Case(0, "DE", "FR", "EU", false, At(2023, 1, 1))), QStringLiteral("B"));
}

TEST_F(LedgerLookup, RuleWithoutLedgerGivesItsKeysAndTheNextPassGoesOn)
{
    // A rule with an empty ledger still hands over its issue keys and class, and the search goes
    // on without a ledger.
    RLedgerMapping keysOnly = Rule(190, "DE", "AT", "");
    keysOnly.Issue = "41";
    keysOnly.Issue2 = "X";
    keysOnly.EUClass = TEUClass::EU;
    Mapping.AddRow(keysOnly);
    QString ledger, issue, issue2;
    TEUClass euClass = TEUClass::None;
    T_TaxData c = Case(190, "DE", "AT", "EU", false, At(2023, 1, 1));
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, lorPlatform);
    EXPECT_TRUE(ledger.isEmpty());
    EXPECT_EQ(issue, QStringLiteral("41"));
    EXPECT_EQ(issue2, QStringLiteral("X"));
    EXPECT_EQ(euClass, TEUClass::EU);

    // A later pass that fits overwrites all four values.
    RLedgerMapping eu = Rule(190, "DE", "EU", "8320");
    Mapping.AddRow(eu);
    // The new rule's target EU matches the case's tax target. Its ledger comes back, and its empty
    // issue and None class replace the values of the keys-only rule.
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, lorPlatform);
    EXPECT_EQ(ledger, QStringLiteral("8320"));
    EXPECT_TRUE(issue.isEmpty());
    EXPECT_EQ(euClass, TEUClass::None);
}

TEST_F(LedgerLookup, GroupKeyBySetting)
{
    // Each of the first four rules restricts exactly one key; ANY restricts none.
    RLedgerMapping platform = Rule(190, "DE", "DE", "P");
    platform.PlatformId = 5;
    RLedgerMapping custGroup = Rule(190, "DE", "DE", "C");
    custGroup.CustomerGroupId = 7;
    RLedgerMapping goods = Rule(190, "DE", "DE", "G");
    goods.GoodsGroupId = 9;
    RLedgerMapping company = Rule(190, "DE", "DE", "F");
    company.Company = "Firma B";
    RLedgerMapping any = Rule(190, "DE", "DE", "ANY");
    for (const RLedgerMapping& r : {platform, custGroup, goods, company, any})
        Mapping.AddRow(r);

    T_TaxData c = Case(190, "DE", "DE", "DE", false, At(2023, 1, 1));
    c.PlatformId = 5;
    c.CustomerGroupId = 7;
    c.GoodsGroupId = 9;
    c.Company = "Firma B";
    // Each setting compares only its own key; the rules with a different key
    // restricted hold "any" for the compared key and so fit too: the first row wins.
    EXPECT_EQ(Ledger(c, lorPlatform), QStringLiteral("P"));
    // With another platform id the platform rule drops out, and the customer group rule, next in
    // order, is taken.
    c.PlatformId = 6;
    EXPECT_EQ(Ledger(c, lorPlatform), QStringLiteral("C"));
    // lorStorage gives the same result here, so the differing platform id still rules out the
    // first row.
    EXPECT_EQ(Ledger(c, lorStorage), QStringLiteral("C"));
    c.CustomerGroupId = 8;
    // Only the customer group is compared now. The platform rule fits again because its customer
    // group is open, so P is first even though 8 differs from 7.
    EXPECT_EQ(Ledger(c, lorCustomerGroup), QStringLiteral("P"));
    // Only rules whose restricted key differs drop out.
    Mapping.Clear();
    for (const RLedgerMapping& r : {company, any})
        Mapping.AddRow(r);
    EXPECT_EQ(Ledger(c, lorCompany), QStringLiteral("F"));
    c.Company = "Firma C";
    // Firma C differs from the company rule, so the open rule ANY is taken.
    EXPECT_EQ(Ledger(c, lorCompany), QStringLiteral("ANY"));
    Mapping.Clear();
    Mapping.AddRow(goods);
    EXPECT_EQ(Ledger(c, lorGoodsGroup), QStringLiteral("G"));
    c.GoodsGroupId = 10;
    // The first two passes miss; the third has no group test.
    EXPECT_EQ(Ledger(c, lorGoodsGroup), QStringLiteral("G"));
    // Ship-to AT matches no pass because the only rule targets DE, so the ledger stays empty.
    c.ShipTo = "AT";
    EXPECT_EQ(Ledger(c, lorGoodsGroup), QString());
}

TEST_F(LedgerLookup, GroupKeyCriterionComesFromTheAccountingSettings)
{
    RLedgerMapping company = Rule(190, "DE", "DE", "F");
    company.Company = "Firma B";
    RLedgerMapping platform = Rule(190, "DE", "DE", "P");
    platform.PlatformId = 5;
    Mapping.AddRow(company);
    Mapping.AddRow(platform);
    T_TaxData c = Case(190, "DE", "DE", "DE", false, At(2023, 1, 1));
    c.Company = "Firma C";
    c.PlatformId = 5;
    QString ledger, issue, issue2;
    TEUClass euClass = TEUClass::None;
    // This FindLedger overload reads the comparison criterion from the DATEV sales section of the
    // settings instead of taking it as an argument.
    TReadSettings settings;
    settings.DATEV().Sales.LedgerOrderRelation = lorCompany;
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, settings);
    EXPECT_EQ(ledger, QStringLiteral("P")); // company B does not fit, the platform rule has company "any"
    settings.DATEV().Sales.LedgerOrderRelation = lorPlatform;
    Mapping.FindLedger(ledger, c, *Check, issue, issue2, euClass, settings);
    EXPECT_EQ(ledger, QStringLiteral("F")); // the company is not compared
}

TEST_F(LedgerLookup, TaxCountryIsTheSpecialTerritoryOrTheDefault)
{
    // The rule's tax country is AT, yet every expectation shows that FindTaxCountry takes its
    // result from the EU check, not from the rule.
    RLedgerMapping r = Rule(190, "DE", "AT", "8400");
    r.TaxISO = "AT";
    Mapping.AddRow(r);
    struct Row {
        const char* From;
        const char* To;
        bool HasVatId;
        const char* Postal;
        const char* Expected;
    };
    const Row rows[] = {
        {"DE", "AT", false, "1010", "EU"},          // a rule's tax country is never taken
        {"ES", "ES", true, "28001", "ES-EU"},
        {"DE", "ES", false, "35001", "Drittl."},
        {"", "DE", false, "10115", "DE"},          // empty ship-from is the home country
    };
    TReadSettings settings;
    // Both DebugFull states must give the same country for every row.
    for (bool debugFull : {false, true}) {
        settings->DebugFull = debugFull;
        for (const Row& row : rows) {
            QString country;
            Mapping.FindTaxCountry(country, *Check, QLatin1String(row.From), QLatin1String(row.To), "EUR",
                                   At(2023, 1, 1), row.HasVatId, QLatin1String(row.Postal), "EU", settings);
            EXPECT_EQ(country, QLatin1String(row.Expected)) << row.From << "->" << row.To << " debugfull " << debugFull;
        }
    }
}

TEST_F(LedgerLookup, DebugFullOnlyLogsTheRuleItWouldHaveTaken)
{
    // Logs go into the sandbox documents folder so the log file can be read back below.
    SetLogFolder(Sandbox.Docs());
    RLedgerMapping r = Rule(190, "DE", "AT", "8400");
    r.TaxISO = "AT";
    r.Remark = "Lager AT";
    Mapping.AddRow(r);
    TReadSettings settings;
    settings->DebugFull = true;
    QString country;
    Mapping.FindTaxCountry(country, *Check, "DE", "AT", "EUR", At(2023, 1, 1), false, "1010", "EU", settings);
    // Debug logging does not change the result: the country is still EU.
    EXPECT_EQ(country, QStringLiteral("EU"));
    // The log holds the remark of the rule that fits the route, even though that rule's tax
    // country was not used.
    EXPECT_TRUE(Sandbox.ReadText(Sandbox.Docs() + "log.txt").contains(QStringLiteral("Lager AT")));
    // Resetting the log folder keeps later tests from writing into this sandbox.
    SetLogFolder(QString());
}

TEST(LedgerRows, ConversionFromTheTable)
{
    // A named connection keeps this database apart from the default connection; it is removed at
    // the end.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "ledgerrows");
    db.setDatabaseName(":memory:");
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table TAXLEDGER (ID integer primary key autoincrement, CLIENT integer, VAT float,"
                           " SOURCEISO varchar(5), TARGETISO varchar(10), TAXISO varchar(5), USTID integer,"
                           " LEDGER varchar(20), ISSUE varchar(10), ISSUE2 varchar(10), AUTOMATIC integer,"
                           " IGOODSGROUP integer, SGOODSGROUP varchar(50), ICUSTGROUP integer, PLATFORMID integer,"
                           " PLATFORM varchar(50), REMARK varchar(100), ISEU integer, CUR varchar(3), DOCTYPE integer,"
                           " VALIDFROM float, VALIDTO float, SCOMPANY varchar(50), SSTORAGE varchar(30))"));
        // VALIDFROM is stored as a number and VALIDTO as date text. FromRecord must turn both into
        // the DateToDays values expected below, and VAT 16 into 160.
        ASSERT_TRUE(q.exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, ISEU,"
                           " VALIDFROM, VALIDTO, CUR, DOCTYPE, SCOMPANY, ICUSTGROUP)"
                           " values (1, 16, 'DE', 'DE', 'DE', 2, '8401', '', 0, 2459031.5, '2020-12-31', 'EUR', 1, 'B', 3)"));
        // USTID 1 and ISEU 1 with VAT 0 are expected as VatIdRequired and IntraEUDelivery.
        ASSERT_TRUE(q.exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, USTID, LEDGER, ISEU)"
                           " values (1, 0, 'DE', 'EU', 1, '8125', 1)"));
        // USTID 0 is expected as VatIdForbidden. ISEU 1 with a VAT above zero is expected as EU
        // rather than IntraEUDelivery, and VAT 7.25 becomes 72.
        ASSERT_TRUE(q.exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, USTID, LEDGER, ISEU)"
                           " values (1, 7.25, 'DE', 'EU', 0, '8126', 1)"));
        ASSERT_TRUE(q.exec("select * from TAXLEDGER order by ID"));
        std::vector<RLedgerMapping> rows;
        while (q.next())
            rows.push_back(RLedgerMapping::FromRecord(q.record()));
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Vat, 160);
        EXPECT_EQ(rows[0].VatIdMode, VatIdEither);
        EXPECT_EQ(rows[0].EUClass, TEUClass::None);
        EXPECT_EQ(rows[0].ValidFrom, DateToDays(QDate(2020, 7, 1)));
        EXPECT_EQ(rows[0].ValidTo, DateToDays(QDate(2020, 12, 31)));
        EXPECT_EQ(rows[0].Currency, QStringLiteral("EUR"));
        EXPECT_EQ(rows[0].DocType, 1);
        EXPECT_EQ(rows[0].Company, QStringLiteral("B"));
        EXPECT_EQ(rows[0].CustomerGroupId, 3);
        // ValidTo covers the whole last day, so 18:00 on 2020-12-31 is valid and the next day is
        // not.
        EXPECT_TRUE(rows[0].ValidOn(At(2020, 12, 31, 18)));
        EXPECT_FALSE(rows[0].ValidOn(At(2021, 1, 1)));
        EXPECT_EQ(rows[1].VatIdMode, VatIdRequired);
        EXPECT_EQ(rows[1].EUClass, TEUClass::IntraEUDelivery);
        // Missing VALIDFROM and VALIDTO columns are expected as 0.
        EXPECT_EQ(rows[1].ValidFrom, 0);
        EXPECT_EQ(rows[1].ValidTo, 0);
        EXPECT_EQ(rows[2].VatIdMode, VatIdForbidden);
        EXPECT_EQ(rows[2].EUClass, TEUClass::EU);
        EXPECT_EQ(rows[2].Vat, 72); // 72.5 to the even neighbour
    }
    db.close();
    // The handle is reset before removeDatabase because Qt warns when a connection is removed
    // while a handle to it is still alive.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("ledgerrows");
}

TEST(LedgerRows, ValidityWindows)
{
    // A default row has both bounds at 0, meaning open, so even a date in 1990 fits.
    RLedgerMapping r;
    const int from = DateToDays(QDate(2020, 7, 1));
    const int to = DateToDays(QDate(2020, 12, 31));
    EXPECT_TRUE(r.ValidOn(At(1990, 1, 1)));
    r.ValidTo = to;
    EXPECT_TRUE(r.ValidOn(At(2020, 12, 31, 23, 59)));
    EXPECT_FALSE(r.ValidOn(At(2021, 1, 1)));
    // Setting ValidTo back to 0 reopens the upper bound, so only ValidFrom limits the row.
    r.ValidTo = 0;
    r.ValidFrom = from;
    EXPECT_FALSE(r.ValidOn(At(2020, 6, 30, 23, 59)));
    EXPECT_TRUE(r.ValidOn(At(2030, 1, 1)));
}
