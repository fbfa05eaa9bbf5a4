// Rate types, group keys and the sums of single documents, the routing rules
// and the archive's failure paths, on an engine whose ERP side answers from a table.
#include "tests/support/StandIn.h"
#include "tests/support/StoreDocuments.h"
#include "tests/settings/SettingsTestSupport.h"

#include "app/OSSDataModuleLink.h"
#include "erp/store/OrderTables.h"
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"
#include "service/ui/UserMessagePrompt.h"
#include "base/ui/Prompt.h"
#include "base/CommonFunc.h"
#include "taxrules/EUCheck.h"
#include "taxrules/EUCountrys.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// A TOSS whose ERP-facing overrides answer from fixed values, so each test feeds documents
// straight into AddDocument or RouteDocument. It counts currency lookups and collects every
// message text in Hints, which the tests compare line by line.
class TTableOSS : public TOSS
{
public:
    // GlobalLocal's OSS settings are used when it is set, else default settings. The tests show
    // what the flags do: with isoSource the group key starts with the source country
    // ("DE_FREUR0200_DE111"), and with withStKey it ends with the tax key.
    TTableOSS(bool withStKey = false, bool isoSource = true, bool showErrors = false)
        : TOSS(GlobalLocal ? OSSSettingsOf(*GlobalLocal) : TOSSSettings(), withStKey, isoSource, showErrors)
    {
        // Local messages get an "L:" prefix, so a hint such as "L:Land:DE Beleg:AU-RE-8 keine
        // UstID aber Steuer 0%" can be told apart from the same text sent as a plain hint.
        OnMessage = [this](const QString& text, bool local) { Hints << (local ? "L:" : "") + text; };
        // Messages go through the prompt, and the fixture's scripted prompt records them; the
        // tests check those calls, for example that routing stays silent or that a positive credit
        // note warns.
        Messages = PromptUserMessages();
    }
    // Only DE and PL have own VAT ids; any other country gets an empty id. companyId is ignored.
    // These ids end the group keys, as in "..._DE111" or "..._PL222".
    QString GetOwnVatId(const QString& iso, const QString& companyId) override
    {
        return iso == "DE" ? "DE111" : iso == "PL" ? "PL222" : QString();
    }
    // No document comes from an ERP: the count is zero and reading does nothing but succeed,
    // because the tests hand over every document themselves.
    qint32 GetDocumentCount() override { return 0; }
    bool ReadDocuments(const QDate&, const QDate&) override { return true; }
    // Each call is counted. The factor comes from Factors, and a currency that is not there yields
    // 0, because QHash::value returns its default. monthIndex is not used.
    double GetCurrencyFactor(const QString& currency, int monthIndex) override
    {
        ++RateLookups;
        return Factors.value(currency);
    }
    // Euros per unit of the currency, keyed by its code, for example "GBP" = 1.25.
    QHash<QString, double> Factors;
    int RateLookups = 0;
    QStringList Hints;
};

// A document dated 12 Feb 2024 with ERP key "4711" and company 1. Its second number is "AU-" plus
// the number, and that is the number the hints quote, e.g. "Beleg:AU-RE-CHF". The default is EUR
// at rate 1.
TOSSDocument Doc(const QString& from, const QString& to, const QString& no, const QVector<TOSSPosition>& positions,
                 const QString& currency = "EUR", double rate = 1)
{
    TOSSDocument d;
    d.ShipFrom = from;
    d.ShipTo = to;
    d.Currency = currency;
    d.Rate = rate;
    d.DocNo = no;
    d.SecondNo = "AU-" + no;
    d.Date = QDate(2024, 2, 12);
    d.ErpKey = "4711";
    d.CompanyId = 1;
    d.Positions = positions;
    return d;
}

// The values follow the member order of TOSSPosition: rate in percent, quantity, gross unit price,
// tax key.
TOSSPosition Pos(double rate, double quantity, double gross, const QString& key = QString())
{
    return {rate, quantity, gross, key};
}

// The gross of the row with that group key, in cents. It is -1 when no row has the key, so a
// missing group does not pass as a zero sum.
qint64 Gross(TMemTable& t, const QString& key)
{
    if (!t.Locate("ISOTAX", {key}))
        return -1;
    return Cents(t, "GROSS");
}

// Each test gets its own settings sandbox, a captured log and a scripted prompt, whose calls the
// tests inspect.
class OSSGroups : public ::testing::Test
{
protected:
    TSettingsSandbox m_sandbox;
    TScopedLog m_log;
    TScopedScriptedPrompt m_prompt;
};

} // namespace

// Rates are given in tenths of a percent (200 = 20 %, 55 = 5.5 %). Country codes in lower case are
// accepted ("fr"). Outside the EU the type is the country and the four-digit rate ("CH_0077"), and
// a rate of 0 is always ERROR.
TEST(OSSRateTypes, ClassifiedByTheCountrysRatesOnTheSalesDay)
{
    struct Case {
        const char* Country;
        int Rate;
        QDate Day;
        const char* Type;
    };
    const Case cases[] = {
        {"FR", 200, {2024, 5, 1}, "STANDARD"},  {"fr", 55, {2024, 5, 1}, "REDUCED"},
        {"FR", 21, {2024, 5, 1}, "REDUCED"},    {"FR", 190, {2024, 5, 1}, "ERROR"},
        {"XI", 200, {2024, 5, 1}, "STANDARD"},  {"DE", 160, {2020, 8, 1}, "STANDARD"},
        {"DE", 50, {2020, 8, 1}, "REDUCED"},    {"DE", 70, {2024, 5, 1}, "REDUCED"},
        {"LU", 170, {2023, 5, 1}, "ERROR"},     {"LU", 160, {2023, 5, 1}, "STANDARD"},
        {"LU", 170, {2024, 5, 1}, "STANDARD"},  {"LU", 140, {2024, 5, 1}, "REDUCED"},
        {"IE", 48, {2024, 5, 1}, "REDUCED"},    {"CH", 77, {2024, 5, 1}, "CH_0077"},
        {"NO", 250, {2024, 5, 1}, "NO_0250"},   {"AT", 0, {2024, 5, 1}, "ERROR"},
        {"CH", 0, {2024, 5, 1}, "ERROR"},
        // A rate is right from the day it came into force and wrong once it was replaced.
        {"FI", 240, {2024, 8, 31}, "STANDARD"}, {"FI", 255, {2024, 8, 31}, "ERROR"},
        {"FI", 255, {2024, 9, 1}, "STANDARD"},  {"FI", 240, {2024, 9, 1}, "ERROR"},
        {"EE", 220, {2025, 6, 30}, "STANDARD"}, {"EE", 240, {2025, 7, 1}, "STANDARD"},
        {"EE", 220, {2025, 7, 1}, "ERROR"},     {"CZ", 150, {2023, 12, 31}, "REDUCED"},
        {"CZ", 150, {2024, 1, 1}, "ERROR"},     {"CZ", 120, {2024, 1, 1}, "REDUCED"},
        {"RO", 190, {2025, 7, 31}, "STANDARD"}, {"RO", 210, {2025, 8, 1}, "STANDARD"},
        {"RO", 90, {2025, 8, 1}, "ERROR"},      {"RO", 110, {2025, 8, 1}, "REDUCED"},
        {"SK", 230, {2025, 1, 1}, "STANDARD"},  {"SK", 200, {2025, 1, 1}, "ERROR"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyVatRate(c.Country, c.Rate, c.Day), c.Type)
            << c.Country << " " << c.Rate << " " << c.Day.toString(Qt::ISODate).toStdString();
}

// A key is built from the source prefix (with isoSource), then target, currency, four-digit rate
// and own VAT id. A non-zero quarter adds year and quarter, and withStKey adds the tax key.
// Example: PL→FR at 55 with quarter 3 of 2022 gives "PL_FREUR0055_PL222_20223".
TEST_F(OSSGroups, GroupKeysFollowTheOptions)
{
    TTableOSS plain(false, false);
    EXPECT_EQ(plain.BuildGroupKey("FR", "DE", 200, "EUR", "3", 1, 0, 0), "FREUR0200_DE111");
    TTableOSS source(false, true);
    EXPECT_EQ(source.BuildGroupKey("FR", "DE", 200, "EUR", "3", 1, 0, 0), "DE_FREUR0200_DE111");
    EXPECT_EQ(source.BuildGroupKey("FR", "PL", 55, "EUR", "", 1, 3, 2022), "PL_FREUR0055_PL222_20223");
    TTableOSS withKey(true, true);
    EXPECT_EQ(withKey.BuildGroupKey("FR", "DE", 200, "EUR", "3", 1, 3, 2022), "DE_FREUR0200_DE111_20223_3");

    // Quarter and year are packed into one number so that one comparison checks both: 30 Sep 2022
    // gives 3 × 10000 + 2022 = 32022.
    int q = 0, y = 0;
    QuarterOfDate(QDate(2022, 9, 30), q, y);
    EXPECT_EQ(q * 10000 + y, 32022);
    QuarterOfDate(QDate(2023, 10, 1), q, y);
    EXPECT_EQ(q * 10000 + y, 42023);
}

TEST_F(OSSGroups, PositionsAreGroupedByRateAndTaxKey)
{
    // With withStKey and no quarter, each key ends in "_" plus the tax key, and an empty key
    // leaves a bare trailing "_".
    TTableOSS oss(true, true);
    // Resets the temporary database, which holds the ORDERDETAIL rows queried below.
    oss.ResetTempDatabase();
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS,
                    Doc("DE", "FR", "RE-1", {Pos(20, 1, 60), Pos(20, 2, 30, "5"), Pos(5.5, 1, 10.55, "3"),
                                             Pos(20, 1, 40), Pos(10, 1, 20), Pos(10, -1, 20)}));
    // Two tax keys at 20 %, one group at 5.5 %; the 10 % positions cancel out.
    EXPECT_EQ(oss.TAOSS->RecordCount(), 3);
    // The two 20 % positions without a key add up: 60 + 40 = 100.00, i.e. 10000 cents. The keyed
    // one is quantity × price: 2 × 30 = 6000.
    EXPECT_EQ(Gross(*oss.TAOSS, "DE_FREUR0200_DE111_"), 10000);
    EXPECT_EQ(Gross(*oss.TAOSS, "DE_FREUR0200_DE111_5"), 6000);
    EXPECT_EQ(Gross(*oss.TAOSS, "DE_FREUR0055_DE111_3"), 1055);
    ASSERT_TRUE(oss.TAOSS->Locate("ISOTAX", {"DE_FREUR0200_DE111_5"}));
    EXPECT_EQ(oss.TAOSS->Value("STKEY").toString(), "5");
    // One ORDERDETAIL row per group of the document: three, as many as the rows in TAOSS, even
    // though the document has six positions.
    QSqlQuery q(oss.Archive.TempConnection());
    ASSERT_TRUE(q.exec("select count(*) from ORDERDETAIL"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 3);
}

TEST_F(OSSGroups, DocumentsOfOneGroupAddUpAndTheComputedTaxFollowsTheGross)
{
    TTableOSS oss;
    oss.ResetTempDatabase();
    // 3 × 10.01 at 19 %: per document 1.60 tax (10.01 × 19 / 119 = 1.598..).
    for (int i = 0; i < 3; ++i)
        oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("PL", "DE", QString("RE-%1").arg(i), {Pos(19, 1, 10.01)}));
    ASSERT_EQ(oss.TAOSS->RecordCount(), 1);
    oss.TAOSS->First();
    // Three documents of 10.01 make one row of 3003 cents. The row's tax is worked out from that
    // sum, not added up per document.
    EXPECT_EQ(Cents(*oss.TAOSS, "GROSS"), 3003);
    // 30.03 × 19 / 119 = 4.7947: one cent less than the documents' taxes added
    // up (4.80). The row declares the tax of its gross, and its net and tax
    // columns show what the return files: 25.24 and 4.79, together the gross.
    EXPECT_EQ(Cents(*oss.TAOSS, "VALUETAXC"), 479);
    EXPECT_EQ(Cents(*oss.TAOSS, "VALUETAX"), 479);
    EXPECT_EQ(Cents(*oss.TAOSS, "NET"), 2524);
    // GROSS holds whole cents, because FiledAmounts reads 3003 from it. The rate is passed in
    // tenths (190). Net is the gross less the tax: 3003 − 479 = 2524.
    const TOSSFiledAmounts filed = FiledAmounts(oss.TAOSS->Value("GROSS").toLongLong(), 190);
    EXPECT_EQ(filed.GrossCents, 3003);
    EXPECT_EQ(filed.TaxCents, 479);
    EXPECT_EQ(filed.NetCents, 2524);
}

TEST_F(OSSGroups, ForeignCurrencyRatesAreLookedUpAndAMissingRateStopsTheSums)
{
    TTableOSS oss;
    oss.ResetTempDatabase();
    // Stored as euros per pound. The hint shows the inverse, 0,800000, the rate that overrides the
    // ERP's 1.
    oss.Factors["GBP"] = 1.0 / 0.8; // euros per pound
    // A CHF sale with rate 0 and no monthly rate: not summed as euros.
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "FR", "RE-CHF", {Pos(20, 1, 100)}, "CHF", 0));
    // A GBP sale with the ERP's "no rate" 1: the monthly rate replaces it.
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "IE", "RE-GBP", {Pos(23, 1, 80)}, "GBP", 1));
    // A local CHF sale stays in CHF.
    oss.AddDocument(TOSSMode::Local, oss.TANoOSS, Doc("DE", "DE", "RE-L", {Pos(19, 1, 119)}, "CHF", 0));

    // Two of the three documents needed the monthly table; the hints show which rate each OSS sale
    // ended up with.
    EXPECT_EQ(oss.RateLookups, 2);
    EXPECT_EQ(oss.Hints, (QStringList{"Land:FR Beleg:AU-RE-CHF in der Währung CHF Kurs gesetzt auf:0,000000",
                                      "Land:IE Beleg:AU-RE-GBP in der Währung GBP übersteuert Kurs:0,800000"}));
    EXPECT_EQ(oss.TAOSS->RecordCount(), 1);
    // The GBP sale lands under EUR in its key: 80 £ × 1.25 = 100.00 € = 10000 cents at 23 %. The
    // CHF sale with no rate is kept out of TAOSS and listed in MissingRates.
    EXPECT_EQ(Gross(*oss.TAOSS, "DE_IEEUR0230_DE111"), 10000);
    ASSERT_EQ(oss.MissingRates().size(), 1);
    EXPECT_EQ(oss.MissingRates()[0].DocNo, "RE-CHF");
    // A local sale keeps its own currency in key and CUR, and its gross stays 119.00 CHF.
    ASSERT_TRUE(oss.TANoOSS->Locate("ISOTAX", {"DE_DECHF0190_DE111"}));
    EXPECT_EQ(oss.TANoOSS->Value("CUR").toString(), "CHF");
    EXPECT_EQ(Cents(*oss.TANoOSS, "GROSS"), 11900);
}

// The bill lists are kept in the temporary database, not in memory: a quarter's
// many rows come back complete and in the order of the read, whole or of one
// group, and through the grids' model page by page; the next read starts empty.
TEST_F(OSSGroups, BillListsComeBackCompleteAndInTheOrderOfTheRead)
{
    TTableOSS oss;
    oss.ResetTempDatabase();
    ASSERT_TRUE(oss.Archive.HasTempDatabase());
    QVector<TOSSBillRow> local, corrections;
    // 1200 rows run over several pages of the model, so both paging and the read order get tested.
    const int count = 1200; // several pages of the grids' model
    for (int i = 0; i < count; ++i) {
        // Numbers are padded to five digits ("RE-00042"), so they sort in the order they were
        // read.
        const QString no = QString("RE-%1").arg(i, 5, 10, QLatin1Char('0'));
        // Every third sale is at 7 %, every fifth is in CHF, and the cents 1000 + i make every row
        // distinct. Dates cycle through the first 90 days of Q1.
        const double rate = i % 3 == 0 ? 7 : 19;
        const QString cur = i % 5 == 0 ? "CHF" : "EUR";
        const qint64 cents = 1000 + i;
        TOSSDocument sale = Doc("DE", "DE", no, {Pos(rate, 1, double(cents) / 100.0)}, cur, 1);
        sale.Date = QDate(2024, 1, 1).addDays(i % 90);
        oss.AddDocument(TOSSMode::Local, oss.TANoOSS, sale);
        // The expected local row uses the sale's own currency and the four-digit rate, and is
        // listed under its first number.
        local.append({no, sale.Date, QString("DE_DE%1%2_DE111").arg(cur, rate == 7 ? "0070" : "0190"), rate, cents, cur});
        // Every fourth sale gets a credit note dated Feb 2023. It goes to TAOSSVoucher, its key
        // ends in "_20231" (year 2023, quarter 1), and it is listed under its second number
        // "AU-GU-…".
        if (i % 4 == 0) {
            // A credit note of an earlier quarter is listed under its order number.
            TOSSDocument credit = Doc("DE", "FR", "GU-" + no, {Pos(20, 1, -double(cents) / 100.0)});
            credit.Date = QDate(2023, 2, 1);
            oss.AddDocument(TOSSMode::OSS, oss.TAOSSVoucher, credit);
            corrections.append({"AU-GU-" + no, credit.Date, "DE_FREUR0200_DE111_20231", 20, -cents, "EUR"});
        }
        // A sale across a border of this quarter is in neither list.
        if (i % 7 == 0)
            oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "FR", "X-" + no, {Pos(20, 1, 12)}));
    }
    // Whole vectors are compared, so both completeness and the order of the read are checked.
    EXPECT_EQ(oss.BillLists.BillRows(TOSSBillList::Local), local);
    EXPECT_EQ(oss.BillLists.BillRows(TOSSBillList::Corrections), corrections);
    const QString reduced = "DE_DEEUR0070_DE111";
    QVector<TOSSBillRow> ofGroup;
    for (const TOSSBillRow& row : local)
        if (row.GroupKey == reduced)
            ofGroup << row;
    // The 7 % EUR group has the multiples of 3 that are not multiples of 15: 400 − 80 = 320 rows,
    // more than one page.
    ASSERT_GT(ofGroup.size(), 256);
    EXPECT_EQ(oss.BillLists.BillRows(TOSSBillList::Local, reduced), ofGroup);

    // The grid's model of the list with the filter of a group: its first page,
    // then every row on demand, with the values the grid shows.
    QSqlQueryModel* model = oss.BillLists.BillModel(TOSSBillList::Local);
    oss.BillLists.BillFilterKey = reduced;
    oss.BillLists.ApplyBillFilter();
    // Before fetching, the model reports fewer rows than the group has, which shows it loads rows
    // on demand.
    EXPECT_LT(model->rowCount(), ofGroup.size());
    // Fetches page after page until the model holds every row, then returns the total.
    ASSERT_EQ(FetchAllModelRows(*model), ofGroup.size());
    for (int r = 0; r < ofGroup.size(); ++r) {
        const QSqlRecord rec = model->record(r);
        SCOPED_TRACE(ofGroup[r].BillNo.toStdString());
        EXPECT_EQ(rec.value("BILLNO").toString(), ofGroup[r].BillNo);
        EXPECT_EQ(QDate::fromString(rec.value("DATE").toString(), Qt::ISODate), ofGroup[r].Date);
        EXPECT_EQ(rec.value("TAX").toDouble(), 7.0);
        EXPECT_EQ(rec.value("VALUE").toDouble(), double(ofGroup[r].ValueCents) / 100.0);
        EXPECT_EQ(rec.value("ISOTAX").toString(), reduced);
    }
    // With the filter cleared, the same model shows all 1200 local rows again.
    oss.BillLists.BillFilterKey.clear();
    oss.BillLists.ApplyBillFilter();
    EXPECT_EQ(FetchAllModelRows(*model), local.size());
    EXPECT_EQ(FetchAllModelRows(*oss.BillLists.BillModel(TOSSBillList::Corrections)), corrections.size());

    // The next read starts with empty lists, shown by the same model.
    oss.ResetTempDatabase();
    EXPECT_TRUE(oss.BillLists.BillRows(TOSSBillList::Local).isEmpty());
    EXPECT_TRUE(oss.BillLists.BillRows(TOSSBillList::Corrections).isEmpty());
    EXPECT_EQ(oss.BillLists.BillModel(TOSSBillList::Local), model);
    EXPECT_EQ(FetchAllModelRows(*model), 0);
}

TEST_F(OSSGroups, RoutingRules)
{
    // Loaded from the configuration; the cases below assume DE as the own country.
    TEUCountrys countries;
    countries.LoadTables(GlobalLocal->ConfigFileName(QString()));
    ASSERT_EQ(countries.OwnISO, "DE");
    const TEUCheck eu(countries);
    // The quarter being filed starts on 1 Apr 2024. A credit note counts as an earlier quarter's
    // when its invoice date (Bill2) falls before that.
    const QDate q2(2024, 4, 1);
    struct Case {
        const char* Name;
        const char* From;
        const char* To;
        const char* Type;
        QDate Bill2;
        qint64 Cents;
        bool VatId;
        const char* Table; // "", "OSS", "Voucher", "Local"
    };
    // A sale to another EU country with a VAT id, a sale to a third country, and credit notes that
    // are older than July 2021, have no invoice date or go to CH are routed to no table.
    const Case cases[] = {
        {"local with VAT id", "DE", "DE", "O", QDate(), 11900, true, "Local"},
        {"B2B to FR", "DE", "FR", "O", QDate(), 11900, true, ""},
        {"third country", "DE", "CH", "O", QDate(), 11900, false, ""},
        {"warehouse PL to DE", "PL", "DE", "O", QDate(), 11900, false, "OSS"},
        {"PL to FR", "PL", "FR", "O", QDate(), 11900, false, "OSS"},
        {"credit of this quarter", "DE", "FR", "V", QDate(2024, 4, 2), -11900, false, "OSS"},
        {"credit of Q1", "DE", "FR", "V", QDate(2024, 2, 20), -11900, false, "Voucher"},
        {"credit before July 2021", "DE", "FR", "V", QDate(2021, 6, 30), -11900, false, ""},
        {"credit without invoice date", "DE", "FR", "V", QDate(), -11900, false, ""},
        {"credit of Q1 to CH", "DE", "CH", "V", QDate(2024, 2, 20), -11900, false, ""},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, so exactly one table can hold the routed document.
        TTableOSS oss;
        TOSSDocument d = Doc(c.From, c.To, "X", {Pos(19, 1, c.Cents / 100.0)});
        d.Date = QDate(2024, 4, 5);
        oss.RouteDocument(d, c.Type, c.Bill2, c.Cents, c.VatId, q2, eu, "DE", "AU-X");
        // The tables are checked in the order OSS, Voucher, Local; "" means none holds a record.
        const QString table = oss.TAOSS->RecordCount()          ? "OSS"
                              : oss.TAOSSVoucher->RecordCount() ? "Voucher"
                              : oss.TANoOSS->RecordCount()      ? "Local"
                                                                : "";
        EXPECT_EQ(table, c.Table) << c.Name;
    }
    // No case may prompt, because only a positive credit note warns.
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(OSSGroups, APositiveCreditNoteOfAnEarlierQuarterWarnsOnceAndIsSummed)
{
    TEUCountrys countries;
    countries.LoadTables(GlobalLocal->ConfigFileName(QString()));
    const TEUCheck eu(countries);
    TTableOSS oss;
    TOSSDocument d = Doc("DE", "AT", "GU-9", {Pos(20, 1, 12)});
    d.Date = QDate(2024, 4, 5);
    // The invoice is dated in Q1 of the Q2 filing, so the credit note is an earlier quarter's, and
    // its amount of +1200 cents is positive.
    oss.RouteDocument(d, "V", QDate(2024, 1, 10), 1200, false, QDate(2024, 4, 1), eu, "DE", "AU-9");
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Achtung:\nDie Gutschrift AU-9 hat einen Betrag > 0.\nDies kann nicht korrekt "
                                         "in der OSS Meldung verarbeitet werden.");
    EXPECT_TRUE(m_log.Text().contains("OSS: Gutschrift AU-9 hat den Wert > 0 (12,00)"));
    // The warning does not stop the note from being summed: +12.00 under the invoice's quarter,
    // suffix "_20241".
    EXPECT_EQ(Gross(*oss.TAOSSVoucher, "DE_ATEUR0200_DE111_20241"), 1200);
}

TEST_F(OSSGroups, ErrorRatesAndZeroRatesAreHinted)
{
    // showErrors is set, so rates that classify as ERROR give hints.
    TTableOSS oss(false, true, true);
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "FR", "RE-7", {Pos(19, 1, 119)}));
    oss.AddDocument(TOSSMode::Local, oss.TANoOSS, Doc("DE", "DE", "RE-8", {Pos(0, 1, 50)}));
    // 19 % is no French rate. The local 0 % sale without a VAT id gives the local hint first and
    // then the error hint.
    EXPECT_EQ(oss.Hints, (QStringList{"Beleg:AU-RE-7 Land:FR fehlerhafte Steuer: 19,0",
                                      "L:Land:DE Beleg:AU-RE-8 keine UstID aber Steuer 0%",
                                      "Beleg:AU-RE-8 Land:DE fehlerhafte Steuer: 0,0"}));
}

// A credit note carries its invoice's number as its first number; its hint names
// the credit note, so that an invoice and its credit note of the same quarter do
// not read as one line standing twice.
TEST_F(OSSGroups, AnInvoiceAndItsCreditNoteAreHintedEachByItsOwnNumber)
{
    TTableOSS oss;
    oss.ResetTempDatabase();
    // Both documents share the first number; only the second numbers differ, and the hints quote
    // those.
    TOSSDocument invoice = Doc("DE", "SE", "RE2026-00156", {Pos(25, 1, 125)}, "SEK", 11.5);
    invoice.SecondNo = "RE2026-00156";
    TOSSDocument credit = Doc("DE", "SE", "RE2026-00156", {Pos(25, -1, 125)}, "SEK", 11.5);
    credit.SecondNo = "GU2026-00018";
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, invoice);
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, credit);
    EXPECT_EQ(oss.Hints, (QStringList{"Land:SE Beleg:RE2026-00156 in der Währung SEK Kurs:11,500000",
                                      "Land:SE Beleg:GU2026-00018 in der Währung SEK Kurs:11,500000"}));
}

TEST_F(OSSGroups, AFailedArchiveCopyLeavesTheArchiveAsItWas)
{
    TTableOSS oss;
    // Year and quarter of the run that is archived.
    oss.Year = 2024;
    oss.Quarter = 1;
    oss.ResetTempDatabase();
    // 250 documents with one group each give 250 ORDERDETAIL rows when archived.
    for (int i = 0; i < 250; ++i)
        oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "FR", QString("RE-%1").arg(i), {Pos(20, 1, 12)}));
    // An archive of version 2 that refuses the 200th row of a run.
    {
        // The version 2 layout has no CORRECTION column; "ALT" is an older row that has to survive
        // the failed copy.
        TOSSDatabase archive(oss.Archive.ArchiveFile(), "prepare");
        ASSERT_TRUE(archive.Open());
        QSqlQuery q(archive.Db());
        for (const char* sql :
             {"CREATE TABLE \"VERSION\"(\"MODUL\" varchar(255),\"VERSION\" integer)",
              "INSERT INTO VERSION values ('OSS', 2)",
              "CREATE TABLE \"ORDERDETAIL\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
              "\"EXPORT\" integer, \"DOCNO\" varchar(100), \"ISOTARGET\" varchar(5), \"ISOSOURCE\" varchar(5), \"CUR\" "
              "varchar(5), \"WAWIKEY\" varchar(100), \"VALUE\" real, \"TAXVALUE\" real, \"TAX\" real, \"TAXTYPE\" "
              "varchar(20), \"DOCDATE\" DATETIME, \"EXCHRATE\" real)",
              "CREATE TABLE \"OSSEXPORT\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"CLIENT\" integer, "
              "\"GUID\" varchar(100), \"USER\" varchar(100), \"EXPORTDATE\" DATETIME, \"YEAR\" integer, \"QUARTER\" "
              "TINYINT)",
              "INSERT INTO ORDERDETAIL (CLIENT, EXPORT, DOCNO) values (1, 7, 'ALT')",
              "CREATE TRIGGER refuse BEFORE INSERT ON ORDERDETAIL WHEN NEW.DOCNO = 'RE-199' "
              "BEGIN SELECT RAISE(ABORT, 'voll'); END"})
            ASSERT_TRUE(q.exec(sql)) << sql;
    }
    // Read before the failure, to check that the temporary database is kept for another attempt.
    const QString temp = oss.Archive.TempFilePath();
    EXPECT_FALSE(oss.Archive.ArchiveExport());
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    EXPECT_TRUE(m_prompt->Calls().last().Text.startsWith("Die OSS-Daten konnten nicht archiviert werden:"));
    EXPECT_TRUE(QFileInfo::exists(temp));
    {
        TOSSDatabase archive(oss.Archive.ArchiveFile(), "check");
        ASSERT_TRUE(archive.Open());
        QSqlQuery q(archive.Db());
        ASSERT_TRUE(q.exec("select (select count(*) from OSSEXPORT), (select count(*) from ORDERDETAIL), "
                           "(select CORRECTION from ORDERDETAIL where DOCNO = 'ALT'), "
                           "(select VERSION from VERSION)"));
        ASSERT_TRUE(q.next());
        // No export row and only "ALT" remain, so the rows inserted before RE-199 were rolled back
        // along with the export entry.
        EXPECT_EQ(q.value(0).toInt(), 0);
        EXPECT_EQ(q.value(1).toInt(), 1);
        // The upgrade to version 3 ran before the copy and stays.
        EXPECT_EQ(q.value(2).toInt(), 0);
        EXPECT_EQ(q.value(3).toInt(), 3);
        ASSERT_TRUE(q.exec("DROP TRIGGER refuse"));
    }
    // Once the archive accepts the rows, the same run is archived whole.
    EXPECT_TRUE(oss.Archive.ArchiveExport());
    TOSSDatabase archive(oss.Archive.ArchiveFile(), "check");
    ASSERT_TRUE(archive.Open());
    QSqlQuery q(archive.Db());
    ASSERT_TRUE(q.exec("select count(*), min(EXPORT) from ORDERDETAIL where DOCNO <> 'ALT'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 250);
    // min(EXPORT) is 1: the failed attempt left no export id taken, and the run's rows all point
    // at the first export.
    EXPECT_EQ(q.value(1).toInt(), 1);
}

TEST_F(OSSGroups, TheAustrianModeWritesDeclarationsAndChangesNoTable)
{
    TTableOSS oss;
    QString text;
    QTextStream out(&text);
    // Three positions: 20 % at 120.50, 10 % at 2 × 11 = 22,00, and 19 %, which is no Austrian rate
    // and yields no declaration.
    TOSSDocument d = Doc("PL", "AT", "AU-1", {Pos(20, 1, 120.5), Pos(10, 2, 11), Pos(19, 1, 1)});
    // The blanks around the own VAT id are trimmed in <uidFixedEst>.
    d.OwnVatId = " PL222 ";
    oss.AddDocument(TOSSMode::Austrian, nullptr, d, &out);
    out.flush();
    // Values use a decimal comma, lines end in CRLF and declarations are indented by two blanks.
    EXPECT_EQ(text, "  <Erklaerung>\r\n    <goods>true</goods>\r\n    <uidFixedEst>PL222</uidFixedEst>\r\n"
                    "    <mscon>AT</mscon>\r\n    <taxable>120,50</taxable>\r\n    <vatrate>20,0</vatrate>\r\n"
                    "  </Erklaerung>\r\n"
                    "  <Erklaerung>\r\n    <goods>true</goods>\r\n    <uidFixedEst>PL222</uidFixedEst>\r\n"
                    "    <mscon>AT</mscon>\r\n    <taxable>22,00</taxable>\r\n    <vatrate>10,0</vatrate>\r\n"
                    "  </Erklaerung>\r\n");
    // The Austrian mode only writes to the stream; TAOSS stays empty.
    EXPECT_EQ(oss.TAOSS->RecordCount(), 0);
}

// The engine takes each document of the store with its own positions, in key
// order, from the columns the read writes.
TEST(OSSStoredDocuments, EachDocumentComesWithItsPositionsAndValues)
{
    TOrderTables store;
    // The heads are written in the order R1, G2, R3, while the positions come first for G2; they
    // are matched to their head by OID.
    store.PrepareTables(true);
    const auto order = [&](const THeadValues& values) { WriteTestDocument(store, TTestDocument{values}); };
    const auto position = [&](const TPositionValues& values) { AppendStoreRecord(store, StorePosition(values)); };
    // Country "XX" shows up nowhere: source and target come from the two VAT fields, and the time
    // of day is dropped from the date.
    order({{THeadField::OID, "R1"},
           {THeadField::Type, "O"},
           {THeadField::InvoiceNo, "RE-1"},
           {THeadField::OrderNo, "AU-1"},
           {THeadField::Date, QDateTime(QDate(2024, 5, 3), QTime(10, 11))},
           {THeadField::VatSource, "DE"},
           {THeadField::VatTarget, "FR"},
           {THeadField::Country, "XX"},
           {THeadField::Currency, "PLN"},
           {THeadField::CurrencyRate, 4.25},
           {THeadField::Amount, 119.5},
           {THeadField::CompanyKey, "3"},
           {THeadField::HasVatId, false}});
    order({{THeadField::OID, "G2"},
           {THeadField::Type, "V"},
           {THeadField::InvoiceNo, "GU-2"},
           {THeadField::Date, QDate(2024, 6, 1)},
           {THeadField::OriginalInvoiceDate, QDate(2024, 1, 31)},
           {THeadField::VatSource, "PL"},
           {THeadField::VatTarget, "AT"},
           {THeadField::Amount, -20.0},
           {THeadField::HasVatId, true}});
    // A head with no values gives empty strings, rate 0, company 0 and amount 0.
    order({{THeadField::OID, "R3"}, {THeadField::Type, "O"}});
    position({{TPositionField::OID, "G2"},
              {TPositionField::VatRate, 20.0},
              {TPositionField::Quantity, 1.0},
              {TPositionField::GrossPrice, -20.0}});
    // A tax key of 0 is read as "0", while G2's position without one keeps an empty key "[]".
    position({{TPositionField::OID, "R1"},
              {TPositionField::VatRate, 20.0},
              {TPositionField::Quantity, 2.0},
              {TPositionField::GrossPrice, 50.0},
              {TPositionField::TaxKey, 0}});
    position({{TPositionField::OID, "R1"},
              {TPositionField::VatRate, 5.5},
              {TPositionField::Quantity, 1.0},
              {TPositionField::GrossPrice, 19.005},
              {TPositionField::TaxKey, 7}});

    TTableOSS oss;
    oss.Store = &store;
    QStringList seen;
    QString error;
    // Called once per document with its type, original invoice date, amount in cents (119.5 →
    // 11950) and VAT id flag. It returns true when every document was read, and fills error when
    // not.
    const bool allRead = oss.ForEachStoredDocument([&](const TOSSDocument& d, const QString& type, const QDate& bill2Date,
                                  qint64 amountCents, bool hasVatId) {
        QString line = QStringLiteral("%1 %2 %3/%4 %5 %6->%7 %8 %9 F%10 | %11 %12 %13 %14 |")
                           .arg(d.ErpKey, type, d.DocNo, d.SecondNo, d.Date.toString(Qt::ISODate), d.ShipFrom,
                                d.ShipTo, d.Currency)
                           .arg(d.Rate)
                           .arg(d.CompanyId)
                           .arg(bill2Date.toString(Qt::ISODate))
                           .arg(amountCents)
                           .arg(hasVatId ? "VAT id" : "-")
                           .arg(d.OwnVatId);
        for (const TOSSPosition& p : d.Positions)
            line += QStringLiteral(" %1% x%2 @%3 [%4]").arg(p.Steuer).arg(p.Menge).arg(p.PriceBrt).arg(p.Steuersatz);
        seen << line;
    }, &error);
    EXPECT_TRUE(allRead) << error.toStdString();
    EXPECT_EQ(seen, (QStringList{
                        "R1 O RE-1/AU-1 2024-05-03 DE->FR PLN 4.25 F3 |  11950 -  | 20% x2 @50 [0] 5.5% x1 @19.005 [7]",
                        "G2 V GU-2/ 2024-06-01 PL->AT  0 F0 | 2024-01-31 -2000 VAT id  | 20% x1 @-20 []",
                        "R3 O /  ->  0 F0 |  0 -  |",
                    }));
}

// The grid's "UstID" column names the own VAT id each row is filed under, for
// the sales shipped from Germany as for those shipped from another country.
TEST_F(OSSGroups, EveryRowNamesItsOwnVatIdShippedFromGermanyToo)
{
    TTableOSS oss;
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("DE", "FR", "RE-1", {Pos(20, 1, 120)}));
    oss.AddDocument(TOSSMode::OSS, oss.TAOSS, Doc("PL", "NL", "RE-2", {Pos(21, 1, 121)}));
    // Fills VATID with the own VAT id of each row's source country, for DE as for PL.
    oss.FillSourceVatIds();
    QStringList rows;
    for (int i = 0; i < oss.TAOSS->RecordCount(); ++i) {
        const TMemRecord r = oss.TAOSS->RecordAt(i);
        rows << r.AsString("ISOSOURCE") + "->" + r.AsString("ISO") + " " + r.AsString("VATID");
    }
    // Sorted, so the comparison does not depend on the order of the rows.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"DE->FR DE111", "PL->NL PL222"}));
}
