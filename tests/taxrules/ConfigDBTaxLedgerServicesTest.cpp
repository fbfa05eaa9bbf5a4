/*
 * Tests the database-backed tax ledger services against a fresh configuration database for each
 * test. Rows are seeded through a separate raw connection, and then the services or the ledger
 * mapping read them for the current client. The currency-rate tests plug in a scripted question
 * that hands out queued answers and logs each question. That lets a test check when the user would
 * be asked, what ends up in TAXCURRENCY, and that a stored rate prevents a second question. The
 * base fixture's prompt recorder captures warnings, and some checks confirm the shared connection
 * is left closed.
 */
#include "ConfigDBTestSupport.h"
#include "TaxRulesTestSupport.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "base/DayNumbers.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/EUCheck.h"
#include "taxrules/TaxLedgerMapping.h"

namespace {

// Answers the rate question from a script and records the questions.
class TScriptedRateQuestion : public ICurrencyRateQuestion
{
public:
    // One queued reply. Confirmed false acts as a cancel, and then Rate and Direction are ignored.
    struct Answer {
        bool Confirmed;
        double Rate;
        int Direction;
    };
    // Consumes Answers front first and returns false, like a cancel, once none are left. Only a
    // confirmed answer writes rate and direction, so a cancel leaves the caller's values as they
    // were; the zero-rate test relies on this.
    bool Ask(int monthIndex, const QString& currency, const QString& baseCurrency, int& direction,
             double& rate) override
    {
        // The entry is logged before the answer is applied, so it holds the direction the caller
        // passed in. For example, a caller starting with 0 produces 'USD EUR <month> 0'.
        Asked << QStringLiteral("%1 %2 %3 %4").arg(currency, baseCurrency).arg(monthIndex).arg(direction);
        if (Answers.isEmpty())
            return false;
        const Answer a = Answers.takeFirst();
        if (a.Confirmed) {
            rate = a.Rate;
            direction = a.Direction;
        }
        return a.Confirmed;
    }
    // Replies queued by the test, taken one per question.
    QList<Answer> Answers;
    // Every question asked, in order. Tests compare its size to prove that a stored rate was not
    // asked for again.
    QStringList Asked;
};

// Gives each test an initialised database and a pointer to the fixture's own scripted question,
// which the tests hand to the services and fill with answers.
class TaxLedgerServices : public ConfigDBTest
{
protected:
    void SetUp() override
    {
        ConfigDBTest::SetUp();
        Db = MakeDb();
        ASSERT_TRUE(Db->InitModules());
        // Question points at the member, so answers queued through it are the ones the services
        // receive once RateQuestion is set.
        Question = &m_question;
    }
    void TearDown() override
    {
        // The database is released before the base teardown clears the log folder and the fixed
        // clock, so its closing still runs under the test's environment.
        Db.reset();
        ConfigDBTest::TearDown();
    }

    TSettingsSandbox Sandbox;
    std::unique_ptr<TConfigDatabase> Db;
    TScriptedRateQuestion* Question = nullptr;

private:
    TScriptedRateQuestion m_question;
};

} // namespace

TEST_F(TaxLedgerServices, LedgerRowsCountOnlyForTheCurrentClient)
{
    // The inserts below show that the flag picks the table: true counts TAXLEDGER rows and false
    // counts TAXLEDGERPURCHASE rows, in both cases only those of the current client.
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    EXPECT_FALSE(services.HasLedgerRows(true));
    EXPECT_FALSE(services.HasLedgerRows(false));
    {
        // Scoped, so the raw connection is closed and removed before the services read the file.
        TRawDb raw(DbPath());
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, LEDGER) values (2, 19, 'DE', 'DE', 8400)");
        raw.Exec("insert into TAXLEDGERPURCHASE (CLIENT, VAT, SOURCEISO, TARGETISO, LEDGER) values (1, 19, 'DE', 'DE', 3400)");
    }
    // Client 1 is current and the only sales row belongs to client 2, so only the purchase row
    // counts. Switching to client 2 flips both answers.
    EXPECT_FALSE(services.HasLedgerRows(true));
    EXPECT_TRUE(services.HasLedgerRows(false));
    Db->SetClient(2);
    EXPECT_TRUE(services.HasLedgerRows(true));
    EXPECT_FALSE(services.HasLedgerRows(false));
}

TEST_F(TaxLedgerServices, SalesRulesLoadInIdOrderForTheCurrentClient)
{
    {
        TRawDb raw(DbPath());
        // VAT 16 is read back as 160. VALIDFROM, given as a number, and VALIDTO, given as text,
        // both load as the day numbers checked below. ISSUE ' 9 ' loses its blanks.
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISSUE, ISEU, VALIDFROM, VALIDTO)"
                 " values (1, 16, 'DE', 'DE', 'DE', 2, 8401, ' 9 ', 0, 2459031.5, '2020-12-31')");
        // Belongs to client 2, so the mapping skips it and keeps two rows in insertion order.
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER) values (2, 19, 'DE', 'DE', 'DE', 2, 9999)");
        // TARGETISO EU with ISEU 1 loads as an intra-EU delivery.
        raw.Exec("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, ISEU)"
                 " values (1, 0, 'DE', 'EU', 'DE', 1, 8125, 1)");
    }
    TTaxLedgerMapping mapping;
    ASSERT_TRUE(mapping.LoadRows(*Db));
    ASSERT_EQ(mapping.Count, 2);
    EXPECT_EQ(mapping.Rows[0].Ledger, QStringLiteral("8401"));
    EXPECT_EQ(mapping.Rows[0].Vat, 160);
    EXPECT_EQ(mapping.Rows[0].ValidFrom, DateToDays(QDate(2020, 7, 1)));
    EXPECT_EQ(mapping.Rows[0].ValidTo, DateToDays(QDate(2020, 12, 31)));
    EXPECT_EQ(mapping.Rows[1].Ledger, QStringLiteral("8125"));
    EXPECT_EQ(mapping.Rows[1].EUClass, TEUClass::IntraEUDelivery);

    // The loaded rules answer the lookup: the VAT-cut rule on its last evening.
    TEUCountrys countries;
    FillDefaultCountries(countries);
    TEUCheck check(countries);
    T_TaxData c;
    c.Vat = 160;
    c.ShipFrom = "DE";
    c.ShipTo = "DE";
    c.TaxTarget = "DE";
    // An evening time on the VALIDTO day still matches, so the rule covers the whole last day. On
    // the next day no rule matches and the ledger comes back empty.
    c.Date = At(2020, 12, 31, 18);
    QString ledger, issue, issue2;
    TEUClass euClass = TEUClass::None;
    mapping.FindLedger(ledger, c, check, issue, issue2, euClass, lorPlatform);
    EXPECT_EQ(ledger, QStringLiteral("8401"));
    EXPECT_EQ(issue, QStringLiteral("9"));
    c.Date = At(2021, 1, 1);
    mapping.FindLedger(ledger, c, check, issue, issue2, euClass, lorPlatform);
    EXPECT_TRUE(ledger.isEmpty());

    // 7 is a marker. The call succeeds with the last argument false and must leave both count and
    // rows untouched.
    int count = 7;
    ARLedgerMapping rows;
    EXPECT_TRUE(LoadTaxLedgerRows(*Db, count, rows, false));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(rows.empty());
    // The shared connection was not used.
    EXPECT_EQ(Db->Connection(), nullptr);
}

TEST_F(TaxLedgerServices, SimpleAssignmentRows)
{
    {
        TRawDb raw(DbPath());
        // SOURCEISO '-' loads as an empty text, and AUTOMATIC 1 loads as true.
        raw.Exec("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, ISSUE, AUTOMATIC, SOURCEISO)"
                 " values (1, 19, 'DE', 'egal', 'A-1', '8400', '3', 1, '-')");
        // A NULL VAT loads as 0, and 'Egal' as SOURCEISO loads as an empty text, just like '-'.
        raw.Exec("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, SOURCEISO)"
                 " values (1, NULL, 'AT', 'ja', 'A-2', '8401', 'Egal')");
        // ' at ' is trimmed and upper-cased to AT.
        raw.Exec("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, SOURCEISO)"
                 " values (1, 7, 'AT', 'nein', 'A-3', '8402', ' at ')");
        raw.Exec("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, SOURCEISO)"
                 " values (3, 7, 'AT', 'nein', 'X', '1', 'PL')");
    }
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    ASSERT_TRUE(services.LoadSimpleLedgerRows());
    // The client 3 row is left out, and the other three come back in insertion order.
    ASSERT_EQ(services.SimpleCount, 3);
    EXPECT_EQ(services.SimpleRows[0].ArtNo, QStringLiteral("A-1"));
    EXPECT_EQ(services.SimpleRows[0].Vat, 19.0);
    EXPECT_TRUE(services.SimpleRows[0].Automatic);
    EXPECT_EQ(services.SimpleRows[0].UstId, QStringLiteral("egal"));
    EXPECT_EQ(services.SimpleRows[0].SourceISO, QString());
    EXPECT_EQ(services.SimpleRows[1].Vat, 0.0);
    EXPECT_EQ(services.SimpleRows[1].SourceISO, QString());
    EXPECT_EQ(services.SimpleRows[2].SourceISO, QStringLiteral("AT"));
    EXPECT_EQ(services.SimpleRows[2].Ledger, QStringLiteral("8402"));
}

TEST_F(TaxLedgerServices, StoredRateIsReturnedWithoutQuestion)
{
    // The same month index is written into MONTHYEAR and passed to every lookup.
    const int month = MonthIndex(QDate(2021, 3, 1));
    {
        TRawDb raw(DbPath());
        raw.Exec(QStringLiteral("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('USD', 0.83456, %1, '03/2021')").arg(month));
        // A stored factor of 0 still counts as present. It is returned as 0 and, like USD, causes
        // no question.
        raw.Exec(QStringLiteral("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('CHF', 0, %1, '03/2021')").arg(month));
    }
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    int direction = 0;
    // Without CalcForeignCurrency and without force: nothing is looked up.
    EXPECT_EQ(services.GetCurrencyFactor("USD", month, direction, false, "EUR", false), 0.0);
    // The last argument forces the lookup even while CalcForeignCurrency is off.
    EXPECT_DOUBLE_EQ(services.GetCurrencyFactor("USD", month, direction, false, "EUR", true), 0.83456);
    services.CalcForeignCurrency = true;
    EXPECT_DOUBLE_EQ(services.GetCurrencyFactor("USD", month, direction, false, "EUR", false), 0.83456);
    EXPECT_EQ(services.GetCurrencyFactor("CHF", month, direction, false, "EUR", false), 0.0);
    // Neither the scripted question nor the prompt was used for any of the four calls.
    EXPECT_TRUE(Question->Asked.isEmpty());
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(TaxLedgerServices, MissingRateIsAskedForAndStored)
{
    const int month = MonthIndex(QDate(2021, 3, 1));
    // One confirmed answer: rate 0.90909 and direction 1.
    Question->Answers << TScriptedRateQuestion::Answer{true, 0.90909, 1};
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    services.CalcForeignCurrency = true;
    int direction = 0;
    EXPECT_DOUBLE_EQ(services.GetCurrencyFactor("USD", month, direction, true, "EUR", false), 0.90909);
    EXPECT_EQ(direction, 1);
    // The question sees the currency, the base currency, the month and the caller's incoming
    // direction of 0.
    EXPECT_EQ(Question->Asked, QStringList({QStringLiteral("USD EUR %1 0").arg(month)}));
    EXPECT_EQ(Db->Connection(), nullptr); // the shared connection was closed after storing
    {
        TRawDb raw(DbPath());
        // Exactly one row was written, with the month index as MONTHYEAR and '03/2021' as
        // DATERANGE for March 2021.
        const auto rows = raw.Rows("select CUR, FACTOR, MONTHYEAR, DATERANGE from TAXCURRENCY");
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toString(), QStringLiteral("USD"));
        EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), 0.90909);
        EXPECT_EQ(rows[0][2].toInt(), month);
        EXPECT_EQ(rows[0][3].toString(), QStringLiteral("03/2021"));
    }
    // The next call finds it.
    EXPECT_DOUBLE_EQ(services.GetCurrencyFactor("USD", month, direction, true, "EUR", false), 0.90909);
    // Still one question, because the second call was answered from the stored row.
    EXPECT_EQ(Question->Asked.size(), 1);
}

TEST_F(TaxLedgerServices, ZeroRateOrCancelStoresNothing)
{
    const int month = MonthIndex(QDate(2021, 4, 1));
    // The first answer confirms a zero rate and the second cancels.
    Question->Answers << TScriptedRateQuestion::Answer{true, 0.0, 1} << TScriptedRateQuestion::Answer{false, 1.5, 1};
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    services.CalcForeignCurrency = true;
    int direction = 0;
    // A confirmed zero is not stored. The call returns 0 and shows one warning with a single OK
    // button.
    EXPECT_EQ(services.GetCurrencyFactor("SEK", month, direction, false, "EUR", false), 0.0);
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, QStringLiteral("Einstellungen"));
    EXPECT_EQ(m_prompt->Calls()[0].Text, QStringLiteral("Ein Kurs mit dem Wert 0 kann nicht abgespeichert werden!"));
    EXPECT_EQ(m_prompt->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(m_prompt->Calls()[0].Buttons, QStringList({Btn::OK}));

    // The first answer wrote direction 1 back. Resetting it lets the next check prove that a
    // cancel leaves the value alone.
    direction = 0;
    EXPECT_EQ(services.GetCurrencyFactor("SEK", month, direction, false, "EUR", false), 0.0);
    EXPECT_EQ(direction, 0); // cancelled: unchanged
    TRawDb raw(DbPath());
    // Neither answer produced a stored row.
    EXPECT_EQ(raw.Value("select count(*) from TAXCURRENCY").toInt(), 0);
}

TEST_F(TaxLedgerServices, CurrencyTextIsBoundNotPasted)
{
    Question->Answers << TScriptedRateQuestion::Answer{true, 2.0, 0};
    TConfigDBTaxLedgerServices services(Db.get());
    services.RateQuestion = Question;
    services.CalcForeignCurrency = true;
    int direction = 0;
    // Quotes plus an always-true condition in the currency text. Reading it back unchanged from
    // CUR shows the value went in as a bound parameter, not as part of the SQL text.
    const QString odd = QStringLiteral("X') or ('1'='1");
    EXPECT_DOUBLE_EQ(services.GetCurrencyFactor(odd, 1, direction, false, "EUR", false), 2.0);
    TRawDb raw(DbPath());
    EXPECT_EQ(raw.Value("select CUR from TAXCURRENCY").toString(), odd);
}
