// Upgrades of databases at older module versions, the imports of older
// settings, and steps that fail.
#include "ConfigDBTestSupport.h"

namespace {
// Returns the module's step with the given number, passing over steps marked EveryRun, so a test
// can change that step before InitModules. When no step matches, it records a test failure and
// returns a static empty step, so the caller's edit lands nowhere instead of crashing.
TSchemaStep& StepOf(TCommonConfigDB& module, int number)
{
    for (TSchemaStep& s : module.Steps())
        if (s.Number == number && !s.EveryRun)
            return s;
    // Static, so the returned reference stays valid after the function returns; edits made to it
    // reach no module.
    static TSchemaStep none;
    ADD_FAILURE() << "no step " << number;
    return none;
}
}  // namespace

// A TAXLEDGER at version 1, with gaps in its keys at 5, 9 and 12, goes through every step up to
// 36. The keys become 1, 2 and 3 in their old order, country texts and USTID texts are translated,
// and the new columns get their defaults.
TEST_F(ConfigDBTest, TaxLedgerRulesOfTheFirstLayoutSurviveEveryRebuild)
{
    BuildAtVersions(1, 4, 8);
    {
        TRawDb raw(DbPath());
        // Keys with gaps: the rebuilds renumber from 1 and keep the order.
        raw.Exec("INSERT INTO TAXLEDGER (ID, CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, AUTOMATIC, "
                 "REMARK) VALUES (5, 1, 19, 'DE', 'Dritt', 'DE', 'ja', 8400, '3', 1, 'erste')");
        raw.Exec("INSERT INTO TAXLEDGER (ID, CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, AUTOMATIC, REMARK) "
                 "VALUES (9, 1, 7, 'DE', 'IX', 'IX', 'nein', 8300, 0, 'zweite')");
        // The third rule leaves out TAXISO and AUTOMATIC, so TAXISO is still NULL after the
        // rebuilds.
        raw.Exec("INSERT INTO TAXLEDGER (ID, CLIENT, VAT, SOURCEISO, TARGETISO, USTID, LEDGER, REMARK) "
                 "VALUES (12, 2, 0, 'DE', 'EU', 'egal', 8125, 'dritte')");
    }
    auto db = MakeDb();
    EXPECT_FALSE(db->InitModules());
    EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join("|").toStdString();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
    // typeof(LEDGER) shows that the ledger, written as the number 8400, comes back stored as text.
    const auto rows = raw.Rows("SELECT ID, CLIENT, VAT, TARGETISO, TAXISO, USTID, LEDGER, REMARK, IGOODSGROUP, ICUSTGROUP, "
                               "ISEU, PLATFORMID, DOCTYPE, SCOMPANY, SSTORAGE, typeof(LEDGER) FROM TAXLEDGER ORDER BY ID");
    ASSERT_EQ(rows.size(), 3);
    // Traced values: 'Dritt' becomes 'Drittl.', 'IX' becomes 'XI' in both country columns, and
    // USTID 'ja', 'nein' and 'egal' become 1, 0 and 2. The added number columns read 0 and the
    // added text columns read empty.
    const QVariantList expected[] = {
        {1, 1, 19.0, "Drittl.", "DE", 1, "8400", "erste", 0, 0, 0, 0, 0, "", "", "text"},
        {2, 1, 7.0, "XI", "XI", 0, "8300", "zweite", 0, 0, 0, 0, 0, "", "", "text"},
        {3, 2, 0.0, "EU", QVariant(), 2, "8125", "dritte", 0, 0, 0, 0, 0, "", "", "text"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(rows[r][c].toString(), expected[r][c].toString()) << "row " << r << " column " << c;
    EXPECT_TRUE(raw.Indexes("TAXLEDGER").isEmpty());
    EXPECT_FALSE(raw.Tables().contains("TAXLEDGEROLD"));
}

// Each case builds TAXLEDGER at one version, inserts one row and upgrades to 36, which pins each
// rename to the range of steps that performs it.
TEST_F(ConfigDBTest, RenamesHappenAtTheirSteps)
{
    struct Case {
        int Version;
        const char* Insert;
        const char* Check;
        const char* Expected;
    };
    // From 23, 'Dritt' becomes 'Drittl.'. From 29, 'IX' becomes 'XI' but 'Dritt' stays, because
    // that rename lies at or before 29. From 31, a VATIDS row without a client gets client 1. From
    // 32, a simple-ledger row gets SOURCEISO '-'.
    const Case cases[] = {
        {23, "INSERT INTO TAXLEDGER (CLIENT, TARGETISO, TAXISO) VALUES (1, 'Dritt', 'DE')",
         "SELECT TARGETISO || '/' || TAXISO FROM TAXLEDGER", "Drittl./DE"},
        {29, "INSERT INTO TAXLEDGER (CLIENT, TARGETISO, TAXISO) VALUES (1, 'IX', 'IX')",
         "SELECT TARGETISO || '/' || TAXISO FROM TAXLEDGER", "XI/XI"},
        {29, "INSERT INTO TAXLEDGER (CLIENT, TARGETISO, TAXISO) VALUES (1, 'Dritt', 'IX')",
         "SELECT TARGETISO || '/' || TAXISO FROM TAXLEDGER", "Dritt/XI"},
        {31, "INSERT INTO VATIDS (ISO, VATID) VALUES ('DE', 'DE123')", "SELECT CLIENT FROM VATIDS", "1"},
        {32, "INSERT INTO TAXLEDGERSIMPLE (CLIENT, COUNTRY) VALUES (1, 'AT')", "SELECT SOURCEISO FROM TAXLEDGERSIMPLE", "-"},
    };
    for (const Case& c : cases) {
        // The file is removed first so that BuildAtVersions starts anew for each case.
        QFile::remove(DbPath());
        BuildAtVersions(c.Version, 4, 8);
        {
            TRawDb raw(DbPath());
            raw.Exec(c.Insert);
        }
        auto db = MakeDb();
        db->InitModules();
        TRawDb raw(DbPath());
        EXPECT_EQ(raw.Version("TAXLEDGER"), 36) << c.Version;
        EXPECT_EQ(raw.Value(c.Check).toString(), QString(c.Expected)) << c.Version << " " << c.Insert;
    }
}

// The file is at version 6 but already has TAXCURRENCY with a CHF rate. Step 7 then only records
// its number, which the log states, and takes no rate from the settings, so only CHF is found
// afterwards.
TEST_F(ConfigDBTest, VersionSixWithExchangeRatesOnlyRecordsStepSeven)
{
    BuildAtVersions(6, 4, 8);
    {
        TRawDb raw(DbPath());
        raw.Exec("CREATE TABLE \"TAXCURRENCY\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CUR\" varchar(5), "
                 "\"FACTOR\" REAL, \"MONTHYEAR\" integer, \"DATERANGE\" varchar(10))");
        raw.Exec("INSERT INTO TAXCURRENCY (CUR, FACTOR, MONTHYEAR) VALUES ('CHF', 1.05, 24290)");
        raw.Exec("INSERT INTO TAXLEDGER (CLIENT, VAT, TARGETISO) VALUES (1, 19, 'AT')");
    }
    // If step 7 imported, this settings row would add USD; the result of CHF alone shows that it
    // did not.
    WriteSettingsRows("global/TACurrency", {{{"Waehrung", "USD"}, {"Kurs", "1,2345"}, {"Zeit", "24290"}}});
    auto db = MakeDb();
    db->InitModules();
    EXPECT_TRUE(Log().contains("Version TaxLedger wurde auf 7 gesetzt"));
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
    EXPECT_EQ(raw.Value("SELECT group_concat(CUR) FROM TAXCURRENCY").toString(), "CHF");
    // Rows written after step 6 keep their empty customer group; step 8 sets ISEU.
    EXPECT_EQ(raw.Value("SELECT TARGETISO || ISEU || ifnull(ICUSTGROUP, '-') FROM TAXLEDGER").toString(), "AT0-");
}

// When the rate table is missing, even at version 36, the rates from the settings are imported.
// The comma rate "1,2345" comes back as 1.2345, and 0,8567891 keeps all seven digits.
TEST_F(ConfigDBTest, ExchangeRatesOfOlderSettingsKeepTheirPrecision)
{
    WriteSettingsRows("global/TACurrency",
                      {{{"Waehrung", "USD"}, {"Kurs", "1,2345"}, {"Zeit", "24290"}, {"Zeitraum", "2024-02"}},
                       {{"Waehrung", "GBP"}, {"Kurs", "0,8567891"}, {"Zeit", "24291"}, {"Zeitraum", "Q'1"}},
                       {{"Waehrung", "CHF"}, {"Kurs", "1,1"}}});
    // A file at the newest version whose rate table is missing gets it at the next start.
    BuildAtVersions(36, 4, 8);
    {
        TRawDb raw(DbPath());
        raw.Exec("DROP TABLE TAXCURRENCY");
    }
    // Two starts: the second must not import again, so the table keeps two rows, not four.
    for (int start = 0; start < 2; ++start) {
        auto db = MakeDb();
        db->InitModules();
    }
    TRawDb raw(DbPath());
    const auto rows = raw.Rows("SELECT CUR, FACTOR, MONTHYEAR, DATERANGE FROM TAXCURRENCY ORDER BY ID");
    // Two rows: the CHF entry, which has no Zeit, is not imported.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].toString(), "USD");
    EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 1.2345);
    EXPECT_EQ(rows[0][2].toInt(), 24290);
    EXPECT_EQ(rows[0][3].toString(), "2024-02");
    EXPECT_DOUBLE_EQ(rows[1][1].toDouble(), 0.8567891);
    // The quote in "Q'1" is stored exactly as it stands.
    EXPECT_EQ(rows[1][3].toString(), "Q'1");
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
}

// Purchase rules at version 13 are rebuilt: VAT ends as real, USTID 'ja', 'nein' and 'egal' become
// 1, 0 and 2, DOCTYPE defaults to 0, and an index on CLIENT is added.
TEST_F(ConfigDBTest, PurchaseRulesOfTheFirstLayoutAreCarriedOver)
{
    BuildAtVersions(13, 4, 8);
    {
        TRawDb raw(DbPath());
        raw.Exec("INSERT INTO TAXLEDGERPURCHASE (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, "
                 "AUTOMATIC, REMARK, ISEU, IGOODSGROUP) VALUES (1, 19, 'AT', 'DE', 'DE', 'ja', 3425, '94', 0, 'EU', 1, 0)");
        raw.Exec("INSERT INTO TAXLEDGERPURCHASE (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER) "
                 "VALUES (1, 7, 'DE', 'DE', 'DE', 'nein', 3300)");
        raw.Exec("INSERT INTO TAXLEDGERPURCHASE (CLIENT, VAT, USTID) VALUES (2, 0, 'egal')");
    }
    auto db = MakeDb();
    db->InitModules();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
    const auto rows = raw.Rows("SELECT ID, CLIENT, VAT, typeof(VAT), USTID, LEDGER, ISSUE, REMARK, ISEU, DOCTYPE "
                               "FROM TAXLEDGERPURCHASE ORDER BY ID");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QVariantList({1, 1, 19.0, "real", 1, 3425, "94", "EU", 1, 0}));
    EXPECT_EQ(rows[1][2].toDouble(), 7.0);
    EXPECT_EQ(rows[1][4].toInt(), 0);
    EXPECT_EQ(rows[2][4].toInt(), 2);
    EXPECT_EQ(raw.Indexes("TAXLEDGERPURCHASE"), QStringList({"TAXLEDGERPURCHASE_CLIENT"}));
    EXPECT_FALSE(raw.Tables().contains("TAXLEDGERPURCHASEOLD"));
}

// Upgrading from 26 imports the simple-ledger settings rows of both clients. Texts with quotes,
// one of them shaped like SQL, are stored as written, and VATIDS survives.
TEST_F(ConfigDBTest, SimpleLedgerOfAllClientsIsImportedWithQuotesIntact)
{
    WriteSettingsRows("Client01/TAAddLedgerSimple",
                      {{{"USt", "19"}, {"country", "DE"}, {"USTID", "egal"}, {"ArtNo", "A-1"}, {"Ledger", "8400"},
                        {"Issue", "3"}, {"Remark", "Kunde's Ware"}, {"Automatic", "False"}},
                       {{"USt", "7"}, {"country", "AT"}, {"Automatic", "True"}}});
    WriteSettingsRows("Client02/TAAddLedgerSimple", {{{"USt", "0"}, {"ArtNo", "x'); DROP TABLE VATIDS; --"}}});
    BuildAtVersions(26, 4, 8);
    // The 2 lets the rows of Client02 be read; with 0, the next test gets a prompt instead.
    auto db = MakeDb(2);
    db->InitModules();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
    EXPECT_TRUE(raw.Tables().contains("VATIDS"));
    const auto rows = raw.Rows("SELECT CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, ISSUE, REMARK, AUTOMATIC, SOURCEISO "
                               "FROM TAXLEDGERSIMPLE ORDER BY ID");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], QVariantList({1, 19.0, "DE", "egal", "A-1", "8400", "3", "Kunde's Ware", 0, "-"}));
    // Keys missing from the settings become empty text, 'True' becomes 1, and every imported row
    // gets SOURCEISO '-'.
    EXPECT_EQ(rows[1], QVariantList({1, 7.0, "AT", "", "", "", "", "", 1, "-"}));
    EXPECT_EQ(rows[2][0].toInt(), 2);
    EXPECT_EQ(rows[2][4].toString(), "x'); DROP TABLE VATIDS; --");
}

// With a client count of 0, the import shows the internal-error prompt and imports nothing, yet
// the tax ledger still reaches 36.
TEST_F(ConfigDBTest, SimpleLedgerImportWithoutClientsSaysSoAndGoesOn)
{
    WriteSettingsRows("Client01/TAAddLedgerSimple", {{{"USt", "19"}, {"country", "DE"}}});
    BuildAtVersions(26, 4, 8);
    auto db = MakeDb(0);
    db->InitModules();
    EXPECT_EQ(PromptTexts(), QStringList("Interner Fehler: Anzahl der Mandanten 0!"));
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM TAXLEDGERSIMPLE").toInt(), 0);
}

// Upgrading JTL from 1 imports each client's payment methods. ID is trimmed to a number,
// PaymentTargetCheck 'True' or 'False' gives TYP 1 or 0, the days go to PAYMENTTARGET, and
// DISCOUNT 0 with empty terms is set.
TEST_F(ConfigDBTest, PaymentTermsOfOlderSettingsAreImportedPerClient)
{
    {
        TXMLConfig cfg;
        ASSERT_TRUE(cfg.Open(SettingsFile()));
        // Client 1: three payment methods with days; the rows are any children of the table.
        cfg.SetValue("Client01/TAJTLPaymentTarget/row1/Payment", QString("Rechnung"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row1/ID", QString(" 4 "));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row1/PaymentTargetCheck", QString("True"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row1/PaymentTargetDays", QString("14"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row2/Payment", QString("Kauf auf O'Rechnung"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row2/ID", QString("7"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row2/PaymentTargetCheck", QString("False"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row2/PaymentTargetDays", QString("30"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row3/Payment", QString("Lastschrift"));
        cfg.SetValue("Client01/TAJTLPaymentTarget/row3/ID", QString("9"));
        // A row without an ID is not imported, so seven written rows give five table rows.
        cfg.SetValue("Client01/TAJTLPaymentTarget/row4/Payment", QString("ohne Schlüssel"));
        // Client 3: the first row has no days, so no row carries days.
        cfg.SetValue("Client03/TAJTLPaymentTarget/row1/Payment", QString("Vorkasse"));
        cfg.SetValue("Client03/TAJTLPaymentTarget/row1/ID", QString("2"));
        cfg.SetValue("Client03/TAJTLPaymentTarget/row2/Payment", QString("PayPal"));
        cfg.SetValue("Client03/TAJTLPaymentTarget/row2/ID", QString("3"));
        cfg.SetValue("Client03/TAJTLPaymentTarget/row2/PaymentTargetDays", QString("10"));
        ASSERT_TRUE(cfg.Flush());
    }
    BuildAtVersions(36, 1, 8);
    auto db = MakeDb();
    db->InitModules();
    EXPECT_TRUE(PromptTexts().isEmpty()) << PromptTexts().join("|").toStdString();
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("JTL"), 4);
    const auto rows = raw.Rows("SELECT CLIENT, PID, PNAME, TYP, PAYMENTTARGET, DISCOUNT, TERMSOFPAYMENT FROM "
                               "PAYMENTTARGET ORDER BY ID");
    // Five rows: three of client 1, then two of client 3, in the order they were written.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0], QVariantList({1, 4, "Rechnung", 1, 14, 0.0, ""}));
    EXPECT_EQ(rows[1], QVariantList({1, 7, "Kauf auf O'Rechnung", 0, 30, 0.0, ""}));
    EXPECT_EQ(rows[2][1].toInt(), 9);
    EXPECT_TRUE(rows[2][4].isNull());
    EXPECT_EQ(rows[3][0].toInt(), 3);
    EXPECT_TRUE(rows[3][4].isNull());
    EXPECT_TRUE(rows[4][4].isNull());
}

// Each case starts JTL and POS at older versions and checks that both reach 4 and 8. Starting JTL
// at 2 gives DISCOUNT 0.0 with empty terms, while starting at 3 leaves DISCOUNT NULL.
TEST_F(ConfigDBTest, ErpOptionsAndPointOfSaleUpgradeFromOlderVersions)
{
    struct Case {
        int Jtl;
        int Pos;
    };
    for (const Case c : {Case{2, 3}, Case{3, 5}, Case{0, 7}}) {
        QFile::remove(DbPath());
        BuildAtVersions(36, c.Jtl, c.Pos);
        {
            TRawDb raw(DbPath());
            if (c.Jtl >= 2)
                raw.Exec("INSERT INTO PAYMENTTARGET (CLIENT, PID, PNAME, TYP) VALUES (1, 5, 'Bar', 1)");
            raw.Exec("INSERT INTO POSPAYMENTLEDGER (CLIENT, PID, PNAME, LEDGER) VALUES (1, 3, 'Bar', 1200)");
            raw.Exec("INSERT INTO POSPAYMENTLEDGER (CLIENT, PID, PNAME, LEDGER) VALUES (1, 1, 'Karte', 1360)");
            // Deleting the first row leaves a gap in the ids; ordered by id, PID 1 and then PID 2
            // must come back.
            raw.Exec("DELETE FROM POSPAYMENTLEDGER WHERE PID = 3");
            raw.Exec("INSERT INTO POSPAYMENTLEDGER (CLIENT, PID, PNAME, LEDGER) VALUES (1, 2, 'Bar', 1200)");
        }
        auto db = MakeDb();
        db->InitModules();
        TRawDb raw(DbPath());
        EXPECT_EQ(raw.Version("JTL"), 4) << c.Jtl;
        EXPECT_EQ(raw.Version("POS"), 8) << c.Pos;
        if (c.Jtl >= 2) {
            EXPECT_EQ(raw.Value("SELECT ifnull(DISCOUNT, '-') || '/' || TERMSOFPAYMENT FROM PAYMENTTARGET").toString(),
                      c.Jtl == 2 ? "0.0/" : "-/");
        }
        const auto rows = raw.Rows("SELECT PID, LEDGER, typeof(LEDGER), EXPORT FROM POSPAYMENTLEDGER ORDER BY id");
        ASSERT_EQ(rows.size(), 2);
        // Below POS version 6, the upgrade stores LEDGER as text and sets EXPORT to 1 on every
        // row; from 6 on, only the first row is checked.
        if (c.Pos < 6) {
            EXPECT_EQ(rows[0], QVariantList({1, "1360", "text", 1})) << c.Pos;
            EXPECT_EQ(rows[1], QVariantList({2, "1200", "text", 1}));
        } else {
            EXPECT_EQ(rows[0][1].toString(), "1360");
            EXPECT_EQ(rows[0][3].toInt(), 1);
        }
    }
}

// Three kinds of failure are tested: a bad statement in an add-column step, one in a rebuild step,
// and an error after an import's own work. Each must leave the version, the tables and the rows as
// they were, must let JTL and POS still upgrade, and must go through on the next start.
TEST_F(ConfigDBTest, FailingStepLeavesVersionAndTablesAndCanBeRetried)
{
    struct Case {
        const char* Name;
        int Built;  // tax-ledger version before the start
        int Step;   // the step made to fail
        bool AfterAction;  // fail after the step's own work (imports) rather than in a statement
        const char* Check;  // what must stay as it was
    };
    const Case cases[] = {
        {"added column", 14, 15, false, "SELECT count(*) FROM pragma_table_info('TAXLEDGER') WHERE name = 'ISSUE2'"},
        {"rebuild", 28, 29, false, "SELECT count(*) FROM sqlite_master WHERE name = 'TAXLEDGEROLD'"},
        {"import", 26, 27, true, "SELECT count(*) FROM TAXLEDGERSIMPLE"},
    };
    WriteSettingsRows("Client01/TAAddLedgerSimple", {{{"USt", "19"}, {"country", "DE"}}, {{"USt", "7"}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(DbPath());
        BuildAtVersions(c.Built, 1, 1);
        {
            TRawDb raw(DbPath());
            raw.Exec("INSERT INTO TAXLEDGER (CLIENT, VAT, TARGETISO) VALUES (1, 19, 'FR')");
        }
        // The prompts of the previous case are cleared, so the comparison below sees only this
        // start.
        m_prompt->Clear();
        {
            auto db = MakeDb();
            TSchemaStep& step = StepOf(*db->TaxLedgerModule, c.Step);
            if (c.AfterAction) {
                // The step's own action runs first, so the import has already written its rows
                // before "provoked" is returned. The Check count of 0 then shows that those rows
                // were undone along with the step.
                auto action = step.Action;
                step.Action = [action](QString& error) {
                    if (action && !action(error))
                        return false;
                    error = "provoked";
                    return false;
                };
            } else {
                // The appended statement fails after the step's real statements have run; ISSUE2
                // or TAXLEDGEROLD staying absent shows that they were rolled back.
                step.Statements << "THIS IS NOT SQL";
            }
            EXPECT_FALSE(db->InitModules());
        }
        EXPECT_EQ(PromptTexts(),
                  QStringList(QString("Config-DB: Fehler beim Erstellen des Moduls: \"Steuer\"!(Update Schritt %1)")
                                  .arg(c.Step)));
        {
            TRawDb raw(DbPath());
            EXPECT_EQ(raw.Version("TAXLEDGER"), c.Built);
            EXPECT_EQ(raw.Value(c.Check).toInt(), 0);
            EXPECT_EQ(raw.Value("SELECT TARGETISO FROM TAXLEDGER").toString(), "FR");
            // The other modules went on.
            EXPECT_EQ(raw.Version("JTL"), 4);
            EXPECT_EQ(raw.Version("POS"), 8);
        }
        EXPECT_TRUE(Log().contains(QString("\"Steuer\"!(Update Schritt %1)").arg(c.Step)));

        // The next start, with the step as it should be, goes through once.
        m_prompt->Clear();
        {
            // The edits went to the previous instance's steps, so this start runs the steps
            // unchanged and reaches 36.
            auto db = MakeDb();
            db->InitModules();
        }
        EXPECT_TRUE(PromptTexts().isEmpty());
        TRawDb raw(DbPath());
        EXPECT_EQ(raw.Version("TAXLEDGER"), 36);
        EXPECT_EQ(raw.Value("SELECT count(*) FROM pragma_table_info('TAXLEDGER') WHERE name = 'ISSUE2'").toInt(), 1);
        EXPECT_EQ(raw.Value("SELECT TARGETISO FROM TAXLEDGER").toString(), "FR");
        // Only the import case has rows to expect: the two settings rows, imported once.
        if (c.Step == 27) {
            EXPECT_EQ(raw.Value("SELECT count(*) FROM TAXLEDGERSIMPLE").toInt(), 2);
        }
    }
}

// A statement that adds DISCOUNT is put before JTL step 3's own statements, making the step fail.
// The prompt names the module "JTL-Setup" with the step number, JTL stays at 2, and DISCOUNT is
// rolled back.
TEST_F(ConfigDBTest, FailingErpOptionsStepIsReportedWithItsModuleText)
{
    BuildAtVersions(36, 2, 8);
    {
        auto db = MakeDb();
        StepOf(*db->JTLModule, 3).Statements.prepend("ALTER TABLE \"PAYMENTTARGET\" ADD \"DISCOUNT\" REAL");
        db->InitModules();
    }
    EXPECT_EQ(PromptTexts(), QStringList("Config-DB: Fehler beim Erstellen des Moduls: \"JTL-Setup\"!(Update Schritt 3)"));
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Version("JTL"), 2);
    EXPECT_EQ(raw.Value("SELECT count(*) FROM pragma_table_info('PAYMENTTARGET') WHERE name = 'DISCOUNT'").toInt(), 0);
}
