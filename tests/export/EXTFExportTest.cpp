// The DATEV EXTF writer: helpers of the exporter classes, field texts, header
// record, column lines, file names, the booking record and the booking loop over
// a document store filled row by row.
#include "tests/support/StandIn.h"
#include "tests/export/EXTFTestSupport.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/KillAtStep.h"
#include "tests/support/StoreDocuments.h"
#include "base/FileSetJournal.h"

#include "erp/store/OrderTables.h"
#include "export/EXTFExport.h"
#include "settings/ExportBatch.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "settings/DATEVEXTF.h"
#include "settings/DATEVVorlauf.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

using namespace ExtfTest;

namespace {

using H = THeadField;
using A = TAddressField;
using P = TPositionField;

// Fixture shared by the tests below. Each test starts with empty order tables, a fixed clock and a
// temporary output folder. Documents go into m_store through AddDocument, and Exporter builds one
// exporter per period. Global settings must be changed before Exporter is called, because
// CurrentWriterSettings() is read when the exporter is constructed.
class EXTF : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The clock is pinned to one instant, so FormatTimestamp, the file name stems and header
        // field 5 can be spelled out literally in the tests, with or without milliseconds.
        TAppEnv::SetNow(QDateTime(QDate(2024, 4, 2), QTime(10, 20, 30, 456)));
        m_local->EditionSwitches.SetTaxoraEdition();
        // Every file a run writes lands in the temporary folder. WrittenFiles lists that folder,
        // and tests that loop over cases empty it between runs.
        m_local->DATEV->Paths.Postversand = m_out.path();
        // Tests that need a template account instead, as in
        // NoMasterDataForATemplateAccountAndZipOfTheFiles, overwrite this default.
        m_local->DATEV->Debtor->customer_account_default = QStringLiteral("65000");
        // Tests that loop over cases call this again, so each case starts from empty tables rather
        // than adding to the previous case's documents.
        m_store.PrepareTables(true);
    }
    // Undoes the pinned clock, so the fixed instant does not leak into other test suites.
    void TearDown() override { TAppEnv::Reset(); }

    // Writes the period into the one batch member and only then constructs the exporter. Because
    // the exporter is built here, settings it derives at construction follow the period, for
    // example FormatKind in FormatTwelveFallsBackForABatchBeforeJuly2021.
    std::unique_ptr<TEXTFExport> Exporter(int lowMonth, int highMonth)
    {
        m_batch.Period->LowMonth = lowMonth;
        m_batch.Period->HighMonth = highMonth;
        // The writer settings are taken from the global settings at this call, so changes made to
        // m_local afterwards do not reach this exporter's settings argument.
        return std::make_unique<TEXTFExport>(m_batch, CurrentWriterSettings());
    }

    // One document of the store with single positions of gross amount and rate;
    // extra fields of its head and of each of its positions.
    static TTestDocument Document(const QString& oid, const QDate& date, const QList<QPair<double, double>>& positions,
                                  const THeadValues& extra = {}, const TPositionValues& positionExtra = {})
    {
        // The key decides the type: a key starting with 'R' gives "O" and any other gives "V".
        // This matches how TrackHighestDocumentKey sorts keys in the test further down. The debtor
        // account is 10000, and document field 1 and the invoice number both equal the key, which
        // LinesOf uses to find a document's lines.
        TTestDocument doc;
        doc.Head = {{H::OID, oid},         {H::Type, oid.startsWith('R') ? "O" : "V"},
                    {H::Date, date},       {H::MonthIndex, MonthIndex(date)},
                    {H::DebtorAccount, 10000}, {H::BookingTaxTarget, "DE"},
                    {H::Country, "DE"},    {H::Currency, "EUR"},
                    {H::InvoiceNo, oid},   {H::SalesOrderNo, "A" + oid},
                    {H::DocumentField1, oid}, {H::CustomerNo, "K1"},
                    {H::Company, "Muster"}, {H::AccountTransfer, true}};
        // The extra entries are appended after the defaults. Tests rely on them replacing a
        // default field of the same name, for example a ten-digit debtor account that must make
        // the document fail.
        doc.Head += extra;
        // Each pair is (gross price, VAT rate) with quantity 1. Only a rate of exactly 19 books to
        // ledger 8400; 7, 0 and every other rate book to 8300. positionExtra is appended to every
        // position alike.
        for (const auto& p : positions)
            doc.Positions.append(TPositionValues{{P::OID, oid},
                                                 {P::GrossPrice, p.first},
                                                 {P::Quantity, 1.0},
                                                 {P::VatRate, p.second},
                                                 {P::Ledger, p.second == 19 ? "8400" : "8300"},
                                                 {P::CostCentre1, "0"},
                                                 {P::CostCentre2, "0"}}
                                 + positionExtra);
        return doc;
    }
    void AddDocument(const QString& oid, const QDate& date, const QList<QPair<double, double>>& positions,
                     const THeadValues& extra = {}, const TPositionValues& positionExtra = {})
    {
        // Writes straight into the fixture's store. A run started afterwards reads the document
        // with the rest.
        WriteTestDocument(m_store, Document(oid, date, positions, extra, positionExtra));
    }

    QStringList WrittenFiles() const
    {
        // QDir::Files without QDir::Hidden leaves dot-files out. This list therefore shows only
        // visible files, sorted by name; tests that must see hidden temporaries list the folder
        // themselves.
        QStringList names = QDir(m_out.path()).entryList(QDir::Files, QDir::Name);
        return names;
    }

    // Removed together with its contents when the fixture is destroyed, so no run's files outlive
    // the test.
    QTemporaryDir m_out;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    TScopedScriptedPrompt m_prompt;
    TOrderTables m_store;
    // The batch name "Belege" reappears in the file names ("EXTF_Buchungsstapel_Belege_...") and
    // in header field 16 ("Belege 2024/03").
    TExportBatch m_batch{57, QByteArray("Belege"), QStringLiteral("Belege")};
    // Handed to every run as its progress object. TFaultAtDocument further down replaces it where
    // a run must be disturbed mid-read.
    TNullProgress m_progress;
};

}  // namespace

// ---- helpers of the exporter classes ----------------------------------------------------

TEST_F(EXTF, TextAndCountryHelpers)
{
    // Surrounding blanks and the tab are trimmed first, then the text is cut to three characters.
    // "ab cd" becomes "ab ", and the blank left at the end by the cut is not trimmed again.
    EXPECT_EQ(TCommonFileFuncs::CutToLength(QStringLiteral("  ab cd \t"), 3), QStringLiteral("ab "));
    // A text shorter than the limit is only trimmed.
    EXPECT_EQ(TCommonFileFuncs::CutToLength(QStringLiteral(" abc "), 10), QStringLiteral("abc"));
    // "EL" counts as an EU code and "GR" does not, so Greece is recognised only by the code the
    // tax files use. The check is case-sensitive, so lower-case "de" fails.
    EXPECT_TRUE(TCommonFibuFuncs::IsEUCountry(QStringLiteral("EL")));
    EXPECT_TRUE(TCommonFibuFuncs::IsEUCountry(QStringLiteral("GB")));
    EXPECT_FALSE(TCommonFibuFuncs::IsEUCountry(QStringLiteral("GR")));
    EXPECT_FALSE(TCommonFibuFuncs::IsEUCountry(QStringLiteral("de")));
    // With the flag set the period comes out as year-dash-month; without it, as month/year.
    EXPECT_EQ(TCommonFibuFuncs::PeriodText(MonthIndex(QDate(2024, 3, 1)), true), QStringLiteral("2024-03"));
    EXPECT_EQ(TCommonFibuFuncs::PeriodText(MonthIndex(QDate(2024, 3, 1)), false), QStringLiteral("03/2024"));
    // GR turns into EL only when the second argument is true. ML turns into NL only when the third
    // argument is also true.
    EXPECT_EQ(TCommonFibuFuncs::TaxFileCountryCode(QStringLiteral("GR"), true, false), QStringLiteral("EL"));
    EXPECT_EQ(TCommonFibuFuncs::TaxFileCountryCode(QStringLiteral("GR"), false, false), QStringLiteral("GR"));
    EXPECT_EQ(TCommonFibuFuncs::TaxFileCountryCode(QStringLiteral("ML"), true, false), QStringLiteral("ML"));
    EXPECT_EQ(TCommonFibuFuncs::TaxFileCountryCode(QStringLiteral("ML"), true, true), QStringLiteral("NL"));

    // Worked rows for SplitVATID: blanks and hyphens are dropped and letters upper-cased. A bare
    // number gains the prefix of the given country ("A" gives AT, "GR" gives EL). numberOnly
    // strips the prefix. Countries outside the EU ("USA", "US") add none, and the single letter
    // "a-" with country "D" comes out as "A" alone.
    struct Split { const char* vatId; const char* country; bool numberOnly; const char* result; };
    const Split splits[] = {
        {"DE 123-456-789", "", false, "DE123456789"}, {"DE 123-456-789", "", true, "123456789"},
        {"123456789", "A", false, "AT123456789"},     {"123456789", "GR", false, "EL123456789"},
        {"123456789", "USA", false, "123456789"},     {"123456789", "US", false, "123456789"},
        {"a-", "D", false, "A"},                       {"u 12", "", false, "U12"},
    };
    for (const Split& s : splits)
        EXPECT_EQ(TCommonFibuFuncs::SplitVATID(s.vatId, false, s.country, s.numberOnly, false), QString(s.result)) << s.vatId;

    // Rows for the prefix helper called below. With EUCountryCodes on, "GR" becomes "EL", "CH" is
    // cleared and "FR" stays; with it off, a bare "FR" is cleared. Texts longer than a country
    // code ("GR123", "ATU123") are left as they are.
    struct Fix { const char* in; bool codes; const char* out; };
    const Fix fixes[] = {{"GR", true, "EL"}, {"CH", true, ""},  {"FR", true, "FR"},
                         {"FR", false, ""},  {"GR123", true, "GR123"}, {"ATU123", false, "ATU123"}};
    for (const Fix& f : fixes) {
        // A fresh settings object per row, so EUCountryCodes is the only value that differs
        // between rows.
        TDATEVWriterSettings settings;
        settings.EUCountryCodes = f.codes;
        QString text = f.in;
        FixVATIDCountryPrefix(text, settings);
        EXPECT_EQ(text, QString(f.out)) << f.in;
    }
}

TEST_F(EXTF, HighestDocumentKeysFollowWhatTheDocumentIs)
{
    // Expected results from a start of invoice 100 and credit 200. The letter picks the counter: R
    // and S raise the invoice counter and G the credit counter, whatever the type. A key without a
    // letter goes by its type, so "777" with "V" raises credit. Counters only ever rise: R50 and
    // G150 change nothing.
    struct Case { const char* key; const char* type; qint64 invoice; qint64 credit; };
    // Start: invoice 100, credit 200.
    const Case cases[] = {
        {"R12345", "O", 12345, 200}, {"R50", "O", 100, 200},     {"G300", "V", 100, 300},
        // A cancellation invoice raises the invoice key although its type is "V".
        {"S400", "V", 400, 200},      {"G150", "V", 100, 200},
        {"R9000000000", "O", 9000000000LL, 200}, // beyond 32 bits
        {"77", "V", 100, 200},        {"777", "V", 100, 777},    {"", "O", 100, 200},
    };
    for (const Case& c : cases) {
        // Both counters are reset for each row, so every row is judged from the same start and not
        // from the previous row's result.
        qint64 invoice = 100, credit = 200;
        TCommonDATEVExport::TrackHighestDocumentKey(c.key, c.type, invoice, credit);
        EXPECT_EQ(invoice, c.invoice) << c.key;
        EXPECT_EQ(credit, c.credit) << c.key;
    }
}

// By last key the keys the run hands back stop before the first document of each
// kind that the files lack, so that the next read by key takes it again; what was
// written at or above that stop is named, as the next export writes it again. A
// document with nothing to book holds no key.
TEST_F(EXTF, LastKeysStopBeforeTheFirstDocumentLeftOut)
{
    const QDate march(2024, 3, 5);
    const QDate april(2024, 4, 5);
    const QList<QPair<double, double>> line = {{119.0, 19}};
    const THeadValues faulty = {{H::DebtorAccount, 1234567890LL}}; // ten digits: no DATEV account
    // Faulty swaps in the ten-digit debtor account, so the document is refused. NothingToBook
    // gives the document no positions, so it has no line at all.
    struct Doc {
        QString Oid;
        QDate Date;
        bool Faulty;
        bool NothingToBook;
    };
    // byKey chooses SelectByLastKey. invoice and credit are the counters the run hands back.
    // leftOut and past are the expected LeftOutDocuments and WrittenPastKeyStop.
    struct Case {
        const char* what;
        QList<Doc> docs;
        bool byKey;
        qint64 invoice;
        qint64 credit;
        QStringList leftOut;
        QStringList past;
    };
    // First row traced: R1 and R2 are written and R3 is refused, so the invoice counter stops at
    // 2. R4 was written above that stop and is named in past. Both credit notes were written, so
    // credit reaches 11. In the third row, R5 in April lies above refused R3 although the run
    // meets it first, which is why it is named.
    const Case cases[] = {
        {"one invoice refused",
         {{"R1", march, false, false}, {"R2", march, false, false}, {"R3", march, true, false},
          {"R4", march, false, false}, {"G10", march, false, false}, {"G11", march, false, false}},
         true, 2, 11, {"R3"}, {"R4"}},
        {"nothing to book holds no key",
         {{"R1", march, false, false}, {"R2", march, false, true}, {"R3", march, false, false}},
         true, 3, 0, {}, {}},
        {"a later month with a lower key: the stop is by key, not by the walk",
         {{"R5", april, false, false}, {"R3", march, true, false}, {"R2", march, false, false}},
         true, 2, 0, {"R3"}, {"R5"}},
        {"a refused cancellation stops the invoice key at its invoice",
         {{"R7", march, false, false}, {"S7", march, true, false}, {"G2", march, false, false}},
         true, 0, 2, {"S7"}, {"R7"}},
        {"a refused credit note leaves the invoice key alone",
         {{"R1", march, false, false}, {"G4", march, true, false}, {"G5", march, false, false}},
         true, 1, 0, {"G4"}, {"G5"}},
        {"by period no key moves", {{"R1", march, false, false}, {"R3", march, true, false}}, false, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's files are removed, so they neither take this case's names nor appear
        // in the folder.
        for (const QString& f : WrittenFiles())
            QFile::remove(QDir(m_out.path()).filePath(f));
        // Fresh tables per case, so documents of one case never reach the next.
        m_store.PrepareTables(true);
        for (const Doc& d : c.docs)
            AddDocument(d.Oid, d.Date, d.NothingToBook ? QList<QPair<double, double>>() : line,
                        d.Faulty ? faulty : THeadValues());
        m_store.Refresh();
        // The period runs from March to April, so the April document of the third case is read.
        auto x = Exporter(MonthIndex(march), MonthIndex(april));
        // Both counters start at 0. The expected values are therefore exactly what the run sets: a
        // 0 credit means no credit note raised it.
        qint64 invoice = 0, credit = 0;
        const TEXTFExportResult r =
            x->ExportBatch(m_store, invoice, credit, {.SelectByLastKey = c.byKey, .Progress = &m_progress});
        // Refused documents do not stop the file: the remaining documents are still written.
        EXPECT_FALSE(r.Files.isEmpty());
        EXPECT_EQ(invoice, c.invoice);
        EXPECT_EQ(credit, c.credit);
        EXPECT_EQ(r.LeftOutDocuments, c.leftOut);
        EXPECT_EQ(r.WrittenPastKeyStop, c.past);
        EXPECT_TRUE(r.LastKeysError.isEmpty());
    }
}

TEST_F(EXTF, StandardRatesAndBookingText)
{
    // Rates are in tenths of a percent, so 190 is 19 % and 70 is 7 %. Both are standard German
    // rates, while 0 and 200 are not.
    EXPECT_FALSE(TCommonDATEVExport::IsStandardVatRate(QStringLiteral("DE"), 0, QDate(2024, 1, 1)));
    EXPECT_TRUE(TCommonDATEVExport::IsStandardVatRate(QStringLiteral("DE"), 190, QDate(2024, 1, 1)));
    EXPECT_TRUE(TCommonDATEVExport::IsStandardVatRate(QStringLiteral("DE"), 70, QDate(2024, 1, 1)));
    EXPECT_FALSE(TCommonDATEVExport::IsStandardVatRate(QStringLiteral("DE"), 200, QDate(2024, 1, 1)));

    m_local->DATEV->BelegText = 1; // invoice number
    // With the invoice number chosen as the text, the booking text is the invoice number followed
    // by the company. Passing true as the twelfth argument (next call) leaves only the number.
    EXPECT_EQ(TCommonDATEVExport::BuildBookingText("O", "A1", "R1", "", "K1", "Muster GmbH", "PayPal", "", "", "", 0, false,
                                                   CurrentWriterSettings()),
              QStringLiteral("R1 Muster GmbH"));
    EXPECT_EQ(TCommonDATEVExport::BuildBookingText("O", "A1", "R1", "", "K1", "Muster GmbH", "PayPal", "", "", "", 0, true,
                                                   CurrentWriterSettings()),
              QStringLiteral("R1"));
    // With BelegTextPaymentInfo and Blind both set, the company is replaced by "Kunde", the
    // customer number and the payment method in parentheses.
    m_local->DATEV->BelegTextPaymentInfo = true;
    m_local->Flags->Blind = true;
    EXPECT_EQ(TCommonDATEVExport::BuildBookingText("O", "A1", "R1", "", "K1", "Muster GmbH", "PayPal", "", "", "", 0, true,
                                                   CurrentWriterSettings()),
              QStringLiteral("R1 Kunde K1(PayPal)"));
    // All three modes render the instant pinned in SetUp. Mode 1 adds milliseconds (17 digits),
    // mode 2 puts an underscore between date and time, and mode 0 gives 14 plain digits; mode 0 is
    // the form found in the file names.
    EXPECT_EQ(TCommonDATEVExport::FormatTimestamp(1), QStringLiteral("20240402102030456"));
    EXPECT_EQ(TCommonDATEVExport::FormatTimestamp(2), QStringLiteral("20240402_102030"));
    EXPECT_EQ(TCommonDATEVExport::FormatTimestamp(0), QStringLiteral("20240402102030"));
}

// ---- field texts, header, column lines, names ----------------------------------------------

TEST_F(EXTF, FieldTexts)
{
    // Comma as decimal separator, no thousands grouping, and always the requested number of
    // decimals. 1234567.891 at two decimals rounds to 89 cents.
    EXPECT_EQ(TEXTFExport::AmountText(-1234.5, 2), QStringLiteral("-1234,50"));
    EXPECT_EQ(TEXTFExport::AmountText(0.5, 6), QStringLiteral("0,500000"));
    EXPECT_EQ(TEXTFExport::AmountText(1234567.891, 2), QStringLiteral("1234567,89"));
    // CR and LF each become one blank, giving two blanks between the lines, and the field is
    // wrapped in double quotes.
    EXPECT_EQ(TEXTFExport::QuotedFieldText(QStringLiteral("Zeile 1\r\nZeile 2"), 0), QByteArray("\"Zeile 1  Zeile 2\""));
    // A double quote inside is doubled: the field cannot end early.
    EXPECT_EQ(TEXTFExport::QuotedFieldText(QStringLiteral("Der \"Laden\"; GmbH"), 0),
              QByteArray("\"Der \"\"Laden\"\"; GmbH\""));
    // Each of these non-ASCII characters becomes a single byte in the output, not a multi-byte
    // sequence.
    EXPECT_EQ(TEXTFExport::QuotedFieldText(QStringLiteral("Müßig"), 0), QByteArray("\"M\xFC\xDFig\""));
    // Trimmed first, then cut to four characters: "abc def" becomes "abc " and keeps the inner
    // blank at the end.
    EXPECT_EQ(TEXTFExport::QuotedFieldText(QStringLiteral("   abc def  "), 4), QByteArray("\"abc \""));
    // A control character at the edge is trimmed away, whereas one inside the text, as in the CR
    // LF case above, becomes a blank.
    EXPECT_EQ(TEXTFExport::QuotedFieldText(QStringLiteral("\tTab"), 0), QByteArray("\"Tab\""));
    // Blank, dot and underscore each become a hyphen, so "RE 2024.001_a" gives "RE-2024-001-a".
    EXPECT_EQ(TEXTFExport::NormaliseDocumentField(QStringLiteral("RE 2024.001_a")), QStringLiteral("RE-2024-001-a"));
    // Umlauts and ß are spelled out, the comma becomes a slash, and semicolon and colon become
    // hyphens.
    EXPECT_EQ(TEXTFExport::NormaliseDocumentField(QStringLiteral("Größe,1;2:3")), QStringLiteral("Groesse/1-2-3"));
    // Quote, caret and newline are dropped without a replacement.
    EXPECT_EQ(TEXTFExport::CleanAddressText(QStringLiteral("A\"b^c\nd")), QStringLiteral("Abcd"));

    // Characters outside Latin-1 take the whole text through the code-page
    // conversion; quotes, control characters and the cut must come out the same.
    struct Case {
        QString Text;
        int Maximum;
        bool Quoted;
        QByteArray Bytes;
    };
    // Row by row: letters with no single byte lose their accent (Ł to L, ź to z) while ó keeps one
    // byte, and inner quotes are doubled. The euro sign is one byte and \x01 becomes a blank,
    // hence two blanks. The 12-character cut counts characters after conversion. U+0085 becomes
    // "?". No-break spaces are trimmed at both ends. e plus a combining accent merges into one
    // byte equal to é. Unquoted text keeps its quotes undoubled.
    const Case cases[] = {
        {QStringLiteral("Łódź \"Süd\""), 0, true, "\"L\xF3" "dz \"\"S\xFC" "d\"\"\""},
        {QStringLiteral("5 € \x01x"), 0, true, "\"5 \x80  x\""},
        {QStringLiteral("Ärger über Łódź"), 12, true, "\"\xC4rger \xFC" "ber L\""},
        {QStringLiteral("a\u0085b"), 0, false, "a?b"},
        {QStringLiteral("\u00A0 Straße\u00A0"), 0, false, "Stra\xDF" "e"},
        {QStringLiteral("e\u0301t\u00E9"), 0, false, "\xE9t\xE9"},
        {QStringLiteral("\"Zitat\" – kurz"), 0, false, "\"Zitat\" \x96 kurz"},
    };
    for (const Case& c : cases) {
        // Quoted rows go through QuotedFieldText, the rest through the unquoted FieldText.
        const QByteArray bytes = c.Quoted ? TEXTFExport::QuotedFieldText(c.Text, c.Maximum)
                                          : TEXTFExport::FieldText(c.Text, c.Maximum);
        EXPECT_EQ(bytes, c.Bytes) << qPrintable(c.Text);
    }
}

// A document number goes out as NormaliseDocumentField spells it, written as
// any quoted field; "Belegfeld 1" takes it when the normalised text fits.
TEST_F(EXTF, DocumentFieldsAsNormalised)
{
    // FitsField1 says whether BookingFault should leave "Belegfeld 1" out of its fault text. It is
    // independent of the cut that Maximum applies.
    struct Case {
        QString Text;
        int Maximum;
        bool FitsField1;
    };
    // The rows with 36 and 37 nines place the accepted length at 36 characters. '#', a quote, Ł
    // and a raw \x01 are refused. The empty text and every text made of characters that
    // normalising maps are accepted.
    const Case cases[] = {
        {QStringLiteral("RE-2024-001"), 12, true},
        {QStringLiteral(" RE 2024.001_a "), 12, true},       // blanks become "-", none is trimmed
        {QStringLiteral("A,B;C:D$%&*+/"), 0, true},
        {QStringLiteral("R2#1"), 36, false},
        {QStringLiteral("Zitat \"1\""), 4, false},           // a quote is doubled, the cut counts it once
        {QString(36, QLatin1Char('9')), 36, true},
        {QString(37, QLatin1Char('9')), 36, false},
        {QStringLiteral("Größe,1"), 5, true},                 // umlauts spelled out before the cut
        {QStringLiteral("\tRE1\n"), 0, true},                 // control characters: trimmed after normalising
        {QStringLiteral("Łódź 1"), 0, false},
        {QStringLiteral("RE\x01" "1"), 0, false},
        {QString(), 12, true},
    };
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    // The exporter is asked about year 2024, month 3, the same month as the line's document date
    // below.
    x->Year = 2024;
    x->Month = 3;
    for (const Case& c : cases) {
        QByteArray bytes;
        // The record writer must produce exactly the quoted, normalised text at the same cut. The
        // comparison builds that expectation from the two helpers tested above.
        TEXTFRecordWriter(bytes).DocumentField(c.Text, c.Maximum);
        EXPECT_EQ(bytes, TEXTFExport::QuotedFieldText(TEXTFExport::NormaliseDocumentField(c.Text), c.Maximum))
            << qPrintable(c.Text);

        // A minimal line with account, ledger, tax key and date, so the document field is the part
        // of the line that varies between rows.
        TBookingValues v;
        v.Account = QStringLiteral("10000");
        v.Ledger = QStringLiteral("8400");
        v.TaxKey = QStringLiteral("-1");
        v.DocumentDate = QDate(2024, 3, 5);
        v.DocField1 = c.Text;
        // Only whether "Belegfeld 1" appears in the fault text is checked; other faults of this
        // line would not change the outcome.
        EXPECT_EQ(x->BookingFault(v).contains(QStringLiteral("Belegfeld 1")), !c.FitsField1) << qPrintable(c.Text);
    }
}

TEST(EXTFRecordWriter, HundredthsAndTenthsWithTwoDecimals)
{
    // number is in units of 10^-decimals, and the output always has two decimals: 190 tenths gives
    // "19,00" and -5 tenths gives "-0,50". The minimum of qint64, whose negation does not fit the
    // type, still comes out as its full digits with a minus sign.
    struct Case { qint64 number; int decimals; const char* text; };
    const Case cases[] = {
        {11900, 2, "119,00"}, {-11900, 2, "-119,00"}, {5, 2, "0,05"}, {-5, 2, "-0,05"}, {0, 2, "0,00"},
        {std::numeric_limits<qint64>::min(), 2, "-92233720368547758,08"},
        {190, 1, "19,00"}, {55, 1, "5,50"}, {-5, 1, "-0,50"}, {0, 1, "0,00"}, {1000, 1, "100,00"},
    };
    for (const Case& c : cases) {
        QByteArray bytes;
        // The writer appends to the array passed in, so bytes holds only this row's field.
        TEXTFRecordWriter(bytes).TwoDecimals(c.number, c.decimals);
        EXPECT_EQ(bytes, QByteArray(c.text)) << c.number << " in units of 10^-" << c.decimals;
    }
}

// A booking file goes out in pieces while its lines are written; its bytes are
// those of the file written whole at its end, over every split of a month.
TEST_F(EXTF, AFileWrittenInPiecesEqualsItWrittenWhole)
{
    // With the Test flag a month splits after fewer lines (see
    // TestSwitchSplitsAfterTheDocumentThatPassesTheLimit). Each month's 90 documents with two
    // lines each, 180 lines, therefore span two files.
    m_local->Flags->Test = true;
    // The 180 inserts are committed together instead of one commit each.
    m_store.Database().transaction();
    // Odd i goes to March and even i to February, 90 each. The document field carries a blank, a
    // dot and an umlaut, and the company carries quotes, so normalising and quoting are part of
    // the bytes compared.
    for (int i = 1; i <= 180; ++i)
        AddDocument(QStringLiteral("R%1").arg(i), QDate(2024, 2 + i % 2, 1 + i % 28), {{10.0 + i, 19}, {5.0, 7}},
                    {{H::DocumentField1, QStringLiteral("RE %1.ä").arg(i)}, {H::Company, QStringLiteral("Müller \"%1\"").arg(i)}});
    m_store.Database().commit();
    QList<QByteArray> whole;
    // Piece 0 is the reference run, kept in whole. Runs with LinesPerWrite 1 and 3000 must match
    // it byte for byte, file by file, in the same order.
    for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(3000)}) {
        // Clearing the folder lets every run take the same free names and leaves only that run's
        // files to read.
        for (const QString& f : WrittenFiles())
            QFile::remove(QDir(m_out.path()).filePath(f));
        auto x = Exporter(MonthIndex(QDate(2024, 2, 1)), MonthIndex(QDate(2024, 3, 1)));
        x->LinesPerWrite = piece;
        qint64 inv = 0, credit = 0;
        const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
        ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
        QList<QByteArray> files;
        for (const QString& name : r.Files)
            files << ReadAll(name);
        if (piece == 0) {
            ASSERT_GE(files.size(), 4) << "two months of two files each and the master data";
            whole = files;
        } else {
            EXPECT_EQ(files, whole) << "pieces of " << piece << " bytes";
        }
    }
}

TEST_F(EXTF, HeaderRecordAndColumnLines)
{
    // The fiscal year starts in April, so March belongs to the year that began in the previous
    // April (header field 12 below).
    m_local->DATEV->EXTF->StartmonthOfYear = 4;
    m_local->DATEV->Forerun->VersionAttribute = 1;
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    // These two dates are normally set as lines are written, as
    // BookingRecordQuotingAndDocumentLink shows. No line is written here, so they are set by hand
    // and must reappear as header fields 14 and 15.
    x->FirstBookingDate = QDate(2024, 3, 5);
    x->LastBookingDate = QDate(2024, 3, 28);
    // Kind 0 is the booking batch and kind 1, further down, the master data. The last argument is
    // false in both calls.
    const QByteArray header = x->WriteHeaderRecord(0, 2024, 3, false);
    const QList<QByteArray> f = Fields(header);
    // The header has 31 fields, and per the next check the last of them is an empty quoted field.
    ASSERT_EQ(f.size(), 31);
    EXPECT_TRUE(header.endsWith("\"\"")) << header.constData();
    EXPECT_EQ(f[0], "EXTF");
    EXPECT_EQ(f[1], "510");
    EXPECT_EQ(f[2], "21");
    EXPECT_EQ(f[3], "Buchungsstapel");
    EXPECT_EQ(f[4], "7");
    EXPECT_EQ(f[5], "20240402102030456");
    EXPECT_EQ(f[8], "BELLWYN2FIBU");
    EXPECT_EQ(f[10], "29098");
    // March comes before the April start month, so the fiscal year began in April of 2023.
    EXPECT_EQ(f[12], "20230401"); // March lies before the fiscal year's start month April
    EXPECT_EQ(f[13], "5");
    EXPECT_EQ(f[14], "20240305");
    EXPECT_EQ(f[15], "20240328");
    EXPECT_EQ(f[16], "Belege 2024/03");
    EXPECT_EQ(f[21], "EUR");

    // The master-data header for February spans the whole month, 1 to 29, since 2024 is a leap
    // year, instead of the booking dates set above. Its currency field stays empty.
    const QList<QByteArray> master = Fields(x->WriteHeaderRecord(1, 2024, 2, false));
    ASSERT_EQ(master.size(), 31);
    EXPECT_EQ(master[2], "16");
    EXPECT_EQ(master[3], "Debitoren/Kreditoren");
    EXPECT_EQ(master[4], "5");
    EXPECT_EQ(master[14], "20240201");
    EXPECT_EQ(master[15], "20240229");
    EXPECT_EQ(master[16], "Deb-Kred-Stammdaten");
    EXPECT_EQ(master[21], "");

    // Kinds 0, 1 and 2 have 116, 120 and 124 column names. Columns 103, 105 and 116 are spelled
    // differently between the kinds, and kind 2 shares kind 0's spelling.
    struct Format { int kind; int names; const char* f103; const char* f105; const char* f116; };
    const Format formats[] = {{0, 116, "Leerfeld", "Mandatsreferenz", "Datum Zuord.Steuerperiode"},
                              {1, 120, "Buchungs GUID", "SEPA-Mandatsreferenz", "Datum Zuord. Steuerperiode"},
                              {2, 124, "Leerfeld", "Mandatsreferenz", "Datum Zuord.Steuerperiode"}};
    for (const Format& fm : formats) {
        const QByteArray line = TEXTFExport::ColumnHeaderLine(fm.kind);
        // Every name, the last one included, is followed by ";" before the CR LF.
        ASSERT_TRUE(line.endsWith(";\r\n"));
        // Dropping CR LF and splitting on ";" leaves one empty field after the last name, hence
        // names + 1.
        const QList<QByteArray> names = Fields(line.chopped(2));
        EXPECT_EQ(names.size(), fm.names + 1) << fm.kind; // the last name has its ";" too
        // Fields is zero-based, so index 102 is column 103.
        EXPECT_EQ(names[102], fm.f103);
        EXPECT_EQ(names[104], fm.f105);
        EXPECT_EQ(names[115], fm.f116);
    }
    EXPECT_TRUE(TEXTFExport::ColumnHeaderLine(1).endsWith("Land;\r\n"));
    // The master-data column line has 253 names, giving 254 fields with the empty tail.
    EXPECT_EQ(Fields(TEXTFExport::DebKredColumnHeaderLine().chopped(2)).size(), 254);
}

TEST_F(EXTF, FileNamesOfAMonthAndItsSplits)
{
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    QString error, name;
    // Arguments are kind, year, month, split number, error and name. Split 1 gives no split part
    // and split 2 adds "_D2". The stem joins the kind, the batch name, the month and the mode-0
    // timestamp.
    ASSERT_TRUE(x->BuildFileName(0, 2024, 3, 1, error, name));
    const QString stem = QDir(m_out.path()).filePath(QStringLiteral("EXTF_Buchungsstapel_Belege_202403_20240402102030"));
    // "_1" is the first free counter in the empty folder.
    EXPECT_EQ(name, stem + QStringLiteral("_1.csv"));
    ASSERT_TRUE(x->BuildFileName(0, 2024, 3, 2, error, name));
    EXPECT_EQ(name, stem + QStringLiteral("_D2_1.csv"));
    // Taken names are passed over; after 20 the month cannot be named.
    for (int i = 1; i <= 20; ++i) {
        // Opening for writing creates an empty file, so the names _1 to _20 of split 1 are all
        // taken.
        QFile f(stem + QStringLiteral("_%1.csv").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // All twenty counters are taken: the call fails, clears name and sets the error text below.
    EXPECT_FALSE(x->BuildFileName(0, 2024, 3, 1, error, name));
    EXPECT_EQ(name, QString());
    EXPECT_EQ(error, QStringLiteral("Der Stapel konnte nicht erstellt werden. Es sind schon mehr als 20 Dateien vorhanden."));
    // The master-data name uses "Stamm" and is not affected by the twenty taken booking names.
    ASSERT_TRUE(x->BuildFileName(1, 2024, 3, 0, error, name));
    EXPECT_EQ(name, QDir(m_out.path()).filePath(QStringLiteral("EXTF_Stamm_Belege_202403_20240402102030_1.csv")));
}

// ---- the booking record --------------------------------------------------------------------

namespace {

// A domestic line of 119.00 EUR at 19 % on 15.03.2024.
TBookingValues DomesticLine()
{
    TBookingValues v;
    v.Account = QStringLiteral("10000");
    v.Ledger = QStringLiteral("8400");
    v.Kost1 = QStringLiteral("0");
    v.Kost2 = QStringLiteral("0");
    v.TaxKey = QStringLiteral("-1");
    v.TaxTarget = QStringLiteral("DE");
    v.OrderNo = QStringLiteral("A-77");
    // Cents: 11900 is 119.00, which column 1 shows as "119,00".
    v.AmountCents = 11900;
    // Tenths of a percent, so 190 is 19 %.
    v.Rate = 190;
    v.Currency = QStringLiteral("EUR");
    // Column 10 takes day and month of this date as "1503".
    v.DocumentDate = QDate(2024, 3, 15);
    v.DocField1 = QStringLiteral("RE-1");
    v.BookingText = QStringLiteral("RE-1 Muster");
    return v;
}

}  // namespace

TEST_F(EXTF, BookingRecordFields)
{
    // set changes the settings and the line before the exporter is built. expected pairs a
    // one-based column number with the text of that field.
    struct Case {
        const char* name;
        int format;                                           // 0, 1, 2
        std::function<void(TGloDATEV&, TBookingValues&)> set; // settings and line
        QList<QPair<int, QString>> expected;                  // column -> field text
    };
    const QDate aug2020(2020, 8, 15);
    // In the domestic case column 2 is "S" for the positive amount. The credit-note rows show a
    // negative amount keeping its accounts with "H", while BookPositive swaps account and ledger
    // and stays on "S". Column 115 is filled only in the 2020-era rate rows: 19 % in 2020 gets one
    // date, 16 % in 2021 another, 5 % before mid-2020 a third, and 16 % in 2020 stays empty.
    const Case cases[] = {
        {"domestic", 0, [](TGloDATEV&, TBookingValues&) {},
         {{1, "119,00"}, {2, "S"}, {3, ""}, {7, "10000"}, {8, "8400"}, {9, ""}, {10, "1503"}, {11, "RE-1"},
          {13, "0,00"}, {14, "RE-1 Muster"}, {37, ""}, {40, ""}, {41, ""}, {92, "2024"}, {95, ""}, {114, "0"},
          {115, ""}}},
        {"credit note", 0, [](TGloDATEV&, TBookingValues& v) { v.AmountCents = -11900; },
         {{1, "119,00"}, {2, "H"}, {7, "10000"}, {8, "8400"}}},
        {"credit note booked positive", 0,
         [](TGloDATEV&, TBookingValues& v) { v.AmountCents = -11900; v.BookPositive = true; },
         {{1, "119,00"}, {2, "S"}, {7, "8400"}, {8, "10000"}}},
        {"19 % in the second half of 2020", 0, [&](TGloDATEV&, TBookingValues& v) { v.DocumentDate = aug2020; },
         {{115, "30062020"}}},
        {"16 % in the second half of 2020", 0,
         [&](TGloDATEV&, TBookingValues& v) { v.DocumentDate = aug2020; v.Rate = 160; },
         {{115, ""}}},
        {"16 % with performance dates", 0,
         [&](TGloDATEV& d, TBookingValues& v) {
             // With performance dates exported, column 115 of the 16 % row takes the line's
             // performance date instead of staying empty.
             d.ExportPerformanceDate = true;
             v.DocumentDate = aug2020;
             v.Rate = 160;
             v.PerformanceDate = QDate(2020, 8, 20);
         },
         {{115, "20082020"}}},
        {"16 % in 2021", 0, [](TGloDATEV&, TBookingValues& v) { v.DocumentDate = QDate(2021, 1, 10); v.Rate = 160; },
         {{115, "31122020"}}},
        {"5 % before July 2020", 0, [](TGloDATEV&, TBookingValues& v) { v.DocumentDate = QDate(2020, 5, 10); v.Rate = 50; },
         {{115, "01072020"}}},
        {"without dates", 0,
         [&](TGloDATEV& d, TBookingValues& v) { d.SepBookingStacks = WithoutDate; v.DocumentDate = aug2020; },
         {{115, ""}}},
        {"US dollars with the monthly factor", 0,
         [](TGloDATEV&, TBookingValues& v) { v.Currency = QStringLiteral("USD"); v.AmountCents = 10000; },
         {{1, "100,00"}, {3, "USD"}, {4, "1,111111"}, {5, "90,00"}, {6, "EUR"}}},
        {"US dollars booked only in euros", 0,
         [](TGloDATEV& d, TBookingValues& v) {
             // In euros only, the 100.00 USD credit note is converted with the factor 0.9 into
             // 90,00 "H", and all four currency columns stay empty.
             d.EXTF->BookOnlyEUR = true;
             v.Currency = QStringLiteral("USD");
             v.AmountCents = -10000;
         },
         {{1, "90,00"}, {2, "H"}, {3, ""}, {4, ""}, {5, ""}, {6, ""}}},
        {"rate of the ERP", 0,
         [](TGloDATEV&, TBookingValues& v) {
             // A rate and base amount given on the line are written as they are: the rate with six
             // decimals in column 4, and the base amount in column 5 without its sign, since the
             // sign is already carried by "H".
             v.Currency = QStringLiteral("CHF");
             v.ExchangeRate = 0.95;
             v.BaseCurrency = QStringLiteral("EUR");
             v.BaseAmount = -125.26;
             v.AmountCents = -11900;
         },
         {{1, "119,00"}, {2, "H"}, {3, "CHF"}, {4, "0,950000"}, {5, "125,26"}, {6, "EUR"}}},
        {"Lexware currency", 0, [](TGloDATEV& d, TBookingValues&) { d.EXTF->LexwareWKZ = true; }, {{3, "EUR"}}},
        {"tax key 241, format 12", 2,
         [](TGloDATEV&, TBookingValues& v) {
             // In format 12, key 241 puts the destination country and the rate, 200 tenths as
             // "20,00", into columns 40 and 41, and the ship-from VAT id into column 123. Column
             // 124 stays empty, unlike with key 242 below, which also fills it with the rate.
             v.TaxKey = QStringLiteral("241");
             v.DestinationCountry = QStringLiteral("FR");
             v.ShipFromVATID = QStringLiteral("DE287654321");
             v.Rate = 200;
         },
         {{9, "241"}, {40, "FR"}, {41, "20,00"}, {119, ""}, {120, ""}, {123, "DE287654321"}, {124, ""}}},
        {"tax key 242, format 12", 2,
         [](TGloDATEV&, TBookingValues& v) {
             v.TaxKey = QStringLiteral("242");
             v.DestinationCountry = QStringLiteral("AT");
             v.ShipFromVATID = QStringLiteral("PL123");
             v.Rate = 200;
         },
         {{40, "AT"}, {41, "20,00"}, {123, "PL123"}, {124, "20,00"}}},
        {"tax key 285, format 9", 1,
         [](TGloDATEV&, TBookingValues& v) {
             // In format 9, key 285 moves rate and country to columns 119 and 120 instead, with GR
             // written as EL.
             v.TaxKey = QStringLiteral("285");
             v.DestinationCountry = QStringLiteral("GR");
             v.Rate = 240;
         },
         {{40, ""}, {41, ""}, {119, "24,00"}, {120, "EL"}}},
        {"EU text of an intra-EU delivery", 1,
         [](TGloDATEV&, TBookingValues& v) {
             // At rate 0 the EU text fills column 40 and the rate column 41 stays empty.
             v.EUText = QStringLiteral("NL123456789B01");
             v.Rate = 0;
             v.EUOriginCountry = QStringLiteral("DE");
         },
         {{40, "NL123456789B01"}, {41, ""}}},
        {"EU country at a foreign rate", 0,
         [](TGloDATEV& d, TBookingValues& v) {
             // With the automatic threshold ledger off, an EU country at a foreign rate and no tax
             // key gets key "10" in column 9.
             d.EXTF->ThresholdAutomaticLedger = false;
             v.EUText = QStringLiteral("AT");
             v.TaxKey = QString();
             v.Rate = 200;
         },
         {{9, "10"}, {40, "AT"}, {41, "20,00"}}},
        {"EU text with the ISO column", 0,
         [](TGloDATEV& d, TBookingValues& v) {
             // AddISO puts the literal "Land" in column 48 and the destination country in column
             // 49.
             d.EXTF->AddISO = true;
             v.DestinationCountry = QStringLiteral("FR");
         },
         {{48, "Land"}, {49, "FR"}}},
        {"document fields normalised and cut", 1,
         [](TGloDATEV&, TBookingValues& v) {
             // Document field 1 is normalised, and field 2 is cut to 12 characters,
             // "Zahlungsziel".
             v.DocField1 = QStringLiteral("RE 2024.001_a");
             v.DocField2 = QStringLiteral("Zahlungsziel 30 Tage");
         },
         {{11, "RE-2024-001-a"}, {12, "Zahlungsziel"}}},
        {"format 7 cuts document field 1 at 12", 0,
         [](TGloDATEV&, TBookingValues& v) { v.DocField1 = QStringLiteral("RE-2024-0000012345"); },
         {{11, "RE-2024-0000"}}},
        {"no limit of 12", 0,
         [](TGloDATEV& d, TBookingValues& v) {
             // Without the 12-character limit, neither document field 1 nor cost centre 1 in
             // column 37 is cut.
             d.EXTF->BelegfeldLimit12 = false;
             v.DocField1 = QStringLiteral("RE-2024-0000012345");
             v.Kost1 = QStringLiteral("Kostenstelle-123456");
         },
         {{11, "RE-2024-0000012345"}, {37, "Kostenstelle-123456"}}},
        {"booking text", 0,
         [](TGloDATEV&, TBookingValues& v) { v.BookingText = QStringLiteral("RE-1 \"Laden\"\r\nGmbH"); },
         {{14, "RE-1 Laden GmbH"}}},
        {"order number and due date", 0,
         [](TGloDATEV& d, TBookingValues& v) {
             // Both switches are needed for the due date (ddMMyyyy) in column 93 and the order
             // number in column 95.
             d.ExportOrderNo = true;
             d.EXTF->WriteAddDueDate = true;
             v.DueDate = QDate(2024, 4, 14);
         },
         {{93, "14042024"}, {95, "A-77"}}},
        {"assessment year before the fiscal year's start", 0,
         [](TGloDATEV& d, TBookingValues&) { d.EXTF->StartmonthOfYear = 7; }, {{92, "2023"}}},
    };
    for (const Case& c : cases) {
        // A fresh global settings scope per case, so one case's switches never reach the next. It
        // stands in for m_local while the case runs.
        TScopedGlobalLocal local;
        local->EditionSwitches.SetTaxoraEdition();
        TBookingValues v = DomesticLine();
        c.set(*local->DATEV, v);
        auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
        // Set after construction, it takes the place of the kind the exporter chose, so each case
        // writes the format it names.
        x->FormatKind = c.format;
        // USD gets the factor 0.9 and every other currency 0.0. The "rate of the ERP" case shows
        // that a rate given on the line is written instead of a factor.
        x->CurrencyFactor = [](const QString& currency, const QDate&) { return currency == "USD" ? 0.9 : 0.0; };
        // The line is appended to Buffer without a file, so Postversand need not be set in this
        // scope.
        ASSERT_TRUE(x->WriteBookingLine(v));
        ASSERT_TRUE(x->Buffer.endsWith("\r\n")) << c.name;
        const QByteArray line = x->Buffer.chopped(2);
        const int fields = int(Fields(line).size());
        // 116, 120 or 124 columns plus the empty field after the last ";".
        EXPECT_EQ(fields, c.format == 0 ? 117 : c.format == 1 ? 121 : 125) << c.name; // each field ends with ";"
        for (const auto& [column, text] : c.expected)
            EXPECT_EQ(Field(line, column), text) << c.name << ", column " << column;
    }
}

TEST_F(EXTF, BookingRecordQuotingAndDocumentLink)
{
    // Only with document links switched on does column 20 carry the link text.
    m_local->EditionSwitches.DocumentLinks = true;
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    TBookingValues v = DomesticLine();
    v.DocumentId = QStringLiteral("4711");
    x->WriteBookingLine(v);
    // Text columns are quoted and an empty text becomes "". Amounts, accounts and the date are
    // bare, and an empty numeric column is nothing between two semicolons. Counting fields puts
    // the link in column 20, with the document id's quotes doubled.
    EXPECT_TRUE(x->Buffer.startsWith("119,00;\"S\";\"\";;;\"\";10000;8400;\"\";1503;\"RE-1\";\"\";0,00;\"RE-1 Muster\";;\"\";;;;"
                                     "\"BEDI \"\"4711\"\"\";"))
        << x->Buffer.constData();
    // Writing a line also counts it for the file and sets the first booking date from the line's
    // document date.
    EXPECT_EQ(x->LinesInFile, 1);
    EXPECT_EQ(x->FirstBookingDate, QDate(2024, 3, 15));
}

// ---- the booking loop ------------------------------------------------------------------------

TEST_F(EXTF, AQuarterWithDocumentsOnlyInFebruaryWritesOneFile)
{
    // R1 has two rates, so two lines: 119,00 at 19 % and 10,70 at 7 %.
    AddDocument(QStringLiteral("R1"), QDate(2024, 2, 5), {{119.0, 19}, {10.7, 7}});
    AddDocument(QStringLiteral("R2"), QDate(2024, 2, 20), {{59.5, 19}});
    auto x = Exporter(MonthIndex(QDate(2024, 1, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r =
        x->ExportBatch(m_store, inv, credit, {.DocumentCount = 2, .Zip = true, .Progress = &m_progress});
    ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
    // January and March have no documents and get no booking file. The master-data name carries
    // the period's last month, 202403.
    ASSERT_EQ(r.Files.size(), 2); // the February bookings and the master data
    EXPECT_TRUE(r.Files[0].contains(QStringLiteral("EXTF_Buchungsstapel_Belege_202402_"))) << r.Files[0].toStdString();
    EXPECT_TRUE(r.Files[1].contains(QStringLiteral("EXTF_Stamm_DebKred_202403_"))) << r.Files[1].toStdString();
    const QByteArray bytes = ReadAll(r.Files[0]);
    EXPECT_EQ(StructureFaults(bytes), QString());
    const QList<QByteArray> lines = Lines(bytes);
    // Header, column line and three booking lines (R1's two, then R2's).
    ASSERT_EQ(lines.size(), 5);
    // Header fields 15 and 16 are the first and last booking dates of the February documents.
    EXPECT_EQ(Field(lines[0], 15), QStringLiteral("20240205"));
    EXPECT_EQ(Field(lines[0], 16), QStringLiteral("20240220"));
    EXPECT_EQ(Field(lines[2], 1), QStringLiteral("119,00"));
    EXPECT_EQ(Field(lines[3], 1), QStringLiteral("10,70"));
    EXPECT_EQ(Field(lines[4], 1), QStringLiteral("59,50"));
    // The exporter keeps its own file list with a kind per file, in the same order as r.Files.
    EXPECT_EQ(x->Files[0].Kind, FibuFileKind::SalesBookings);
    EXPECT_EQ(x->Files[1].Kind, FibuFileKind::MasterData);
}

TEST_F(EXTF, TestSwitchSplitsAfterTheDocumentThatPassesTheLimit)
{
    m_local->Flags->Test = true;
    m_store.Database().transaction();
    // 200 March documents with one line each. With the Test flag the month splits after the
    // document that passes the limit.
    for (int i = 1; i <= 200; ++i)
        AddDocument(QStringLiteral("R%1").arg(i), QDate(2024, 3, 1 + i % 28), {{10.0 + i, 19}});
    m_store.Database().commit();
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit,
                                               {.SelectByLastKey = true, .DocumentCount = 200, .Progress = &m_progress});
    ASSERT_TRUE(r.Success);
    ASSERT_EQ(r.Files.size(), 3);
    // Two lines of header plus 151 bookings in the first file and the remaining 49 in the second,
    // which is named with "_D2_1".
    EXPECT_EQ(Lines(ReadAll(r.Files[0])).size(), 2 + 151);
    EXPECT_EQ(Lines(ReadAll(r.Files[1])).size(), 2 + 49);
    EXPECT_TRUE(r.Files[1].endsWith(QStringLiteral("_D2_1.csv"))) << r.Files[1].toStdString();
    // Selecting by last key, the invoice counter ends at R200's number, and credit stays 0 since
    // no G key was read.
    EXPECT_EQ(inv, 200);
    EXPECT_EQ(credit, 0);
}

TEST_F(EXTF, LinesOfADocument)
{
    // Equal keys are summed with ledger_accumulate; zero amounts give no line.
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{50.0, 19}, {69.0, 19}, {0.0, 7}});
    // +20 and -20 at the same rate sum to zero, so R2 gives no line when cumulated. R1's 50 and 69
    // sum to one line of 119,00, and its 0.00 position gives none.
    AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{20.0, 19}, {-20.0, 19}});
    // Third country with the country in cost centre 1; an intra-EU tax target loses "-EU".
    m_local->DATEV->Sales.ThirdCountryISOCost1 = true;
    // Third country at rate 0: the country goes into cost centre 1 (column 37) and column 40 stays
    // empty.
    AddDocument(QStringLiteral("R3"), QDate(2024, 3, 7), {{100.0, 0}},
                {{H::BookingTaxTarget, "Drittl."}, {H::Country, "CH"}});
    // Intra-EU delivery to France: the VAT id reaches column 40.
    AddDocument(QStringLiteral("R4"), QDate(2024, 3, 8), {{100.0, 0}},
                {{H::BookingTaxTarget, "FR-EU"}, {H::Country, "FR"}, {H::VatId, "FR12345678901"}, {H::VatSource, "DE"}},
                {{P::IsEU, true}, {P::IsIntraEUDelivery, true}, {P::Ledger, "8125"}});
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    ASSERT_TRUE(r.Success);
    QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
    // R1 one line, R2 none, R3 one and R4 one.
    ASSERT_EQ(lines.size(), 2 + 3);
    EXPECT_EQ(Field(lines[2], 1), QStringLiteral("119,00"));
    EXPECT_EQ(Field(lines[3], 37), QStringLiteral("CH"));
    EXPECT_EQ(Field(lines[3], 40), QStringLiteral(""));
    EXPECT_EQ(Field(lines[4], 40), QStringLiteral("FR12345678901"));

    // Without cumulation the two positions of R1 stay apart.
    for (const QString& f : WrittenFiles())
        QFile::remove(QDir(m_out.path()).filePath(f));
    // A second exporter after the folder is emptied, so r.Files[0] is this run's booking file.
    auto y = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    r = y->ExportBatch(m_store, inv, credit, {.Cumulate = false, .Progress = &m_progress});
    lines = Lines(ReadAll(r.Files[0]));
    // Six lines uncumulated: R1's 50 and 69 (its zero line still absent), R2's +20 and -20 now
    // apart, and one each for R3 and R4.
    ASSERT_EQ(lines.size(), 2 + 6);
    EXPECT_EQ(Field(lines[2], 1), QStringLiteral("50,00"));
    EXPECT_EQ(Field(lines[3], 1), QStringLiteral("69,00"));
}

TEST_F(EXTF, TheRunTakesCumulateAndRatesFromERPAsGiven)
{
    // The DATEV settings say the opposite of the options: the options count.
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{50.0, 19}, {69.0, 19}});
    // 125.00 USD with a head rate of 1.25.
    AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{125.0, 19}}, {{H::Currency, "USD"}, {H::CurrencyRate, 1.25}});
    struct Case {
        bool settingCumulate, settingRates;
        bool cumulate, ratesFromERP;
        QStringList r1Amounts;
        const char* rate;
        const char* base;
    };
    // Row 1 takes the head rate: "1,250000" and base 125 / 1.25 = 100,00, with R1 uncumulated. Row
    // 2 takes the factor 0.9: rate 1 / 0.9 = "1,111111", base 125 × 0.9 = 112,50, with R1 summed
    // to 119,00.
    const Case cases[] = {
        {true, false, false, true, {"50,00", "69,00"}, "1,250000", "100,00"},
        {false, true, true, false, {"119,00"}, "1,111111", "112,50"},
    };
    for (const Case& c : cases) {
        for (const QString& f : WrittenFiles())
            QFile::remove(QDir(m_out.path()).filePath(f));
        // The settings are set to the opposite of the run options, so the test shows that the
        // options win.
        m_local->DATEV->LedgerAccumulate = c.settingCumulate;
        m_local->DATEV->ExchangeRateFromSystem = c.settingRates;
        auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
        x->CurrencyFactor = [](const QString&, const QDate&) { return 0.9; };
        qint64 inv = 0, credit = 0;
        const TEXTFExportResult r = x->ExportBatch(
            m_store, inv, credit, {.Cumulate = c.cumulate, .RatesFromERP = c.ratesFromERP, .Progress = &m_progress});
        ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
        const QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
        const qsizetype r1Lines = c.r1Amounts.size();
        // R1's lines followed by R2's single USD line.
        ASSERT_EQ(lines.size(), 2 + r1Lines + 1) << "cumulate " << c.cumulate;
        for (qsizetype i = 0; i < r1Lines; ++i)
            EXPECT_EQ(Field(lines[2 + i], 1), c.r1Amounts[i]) << "cumulate " << c.cumulate;
        const QByteArray& usd = lines[2 + r1Lines];
        EXPECT_EQ(Field(usd, 3), QStringLiteral("USD"));
        EXPECT_EQ(Field(usd, 4), QString(c.rate)) << "rates from the ERP " << c.ratesFromERP;
        EXPECT_EQ(Field(usd, 5), QString(c.base)) << "rates from the ERP " << c.ratesFromERP;
    }
}

TEST_F(EXTF, EUTextRules)
{
    // Inputs of EUFieldsForLedger and the expected EU text (eu) and third-country text
    // (thirdText). thirdText is empty in every row.
    struct Case { TEUClass euClass; bool third; int rate; const char* ledger; const char* vatId; const char* country;
                  const char* target; bool erp; const char* eu; const char* thirdText; };
    // Domestic gives nothing. Ledger 8125 at rate 0 gives the VAT id, or the bare country code
    // when there is no id, but only with the ERP edition. Target "EU" gives the id without its
    // blank. Country "A" becomes AT. Target "F" yields the country FR. A third country gives
    // nothing.
    const Case cases[] = {
        {TEUClass::None, false, 190, "8400", "", "DE", "DE", true, "", ""},
        {TEUClass::None, false, 0, "8125", "ATU1", "AT", "AT", true, "ATU1", ""},
        {TEUClass::None, false, 0, "8125", "", "AT", "AT", true, "AT", ""},
        {TEUClass::None, false, 0, "8125", "", "AT", "AT", false, "", ""},
        {TEUClass::None, false, 190, "8000", "AT U123", "AT", "EU", true, "ATU123", ""},
        {TEUClass::None, false, 190, "8000", "", "A", "DE", true, "AT", ""},
        {TEUClass::None, false, 200, "8320", "", "FR", "F", true, "FR", ""},
        {TEUClass::EU, false, 200, "8320", "", "FR", "EU", true, "FR", ""},
        {TEUClass::IntraEUDelivery, false, 0, "8125", "NL1", "NL", "NL", true, "NL1", ""},
        {TEUClass::None, true, 0, "8120", "", "CH", "Drittl.", true, "", ""},
    };
    for (const Case& c : cases) {
        TDATEVWriterSettings settings;
        // Only ERPEdition changes between rows. It decides whether a bare country code is written
        // when there is no VAT id.
        settings.Edition.ERPEdition = c.erp;
        QString eu, third;
        TDATEVCommonCSVExport::EUFieldsForLedger(c.euClass, c.third, c.rate, c.ledger, c.vatId, c.country, c.target,
                                                 settings, eu, third);
        EXPECT_EQ(eu, QString(c.eu)) << c.ledger << " " << c.vatId << " " << c.target;
        EXPECT_EQ(third, QString(c.thirdText));
    }
}

TEST_F(EXTF, FormatTwelveFallsBackForABatchBeforeJuly2021)
{
    // Version 2 asks for kind 2 (format 12). A period ending before July 2021 gets kind 1, and one
    // reaching July gets kind 2.
    m_local->DATEV->EXTF->Version = 2;
    EXPECT_EQ(Exporter(MonthIndex(QDate(2021, 4, 1)), MonthIndex(QDate(2021, 6, 1)))->FormatKind, 1);
    EXPECT_EQ(Exporter(MonthIndex(QDate(2021, 4, 1)), MonthIndex(QDate(2021, 7, 1)))->FormatKind, 2);
}

TEST_F(EXTF, AnUnrealisticRateKeepsTheDocumentOutAndMarksIt)
{
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}});
    // R2 is in XAU.
    AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{100.0, 19}}, {{H::Currency, "XAU"}});
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    // Every currency gets this factor, but R1 is in euros, so only R2 is judged by it.
    x->CurrencyFactor = [](const QString&, const QDate&) { return 2000000.0; };
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    // One refused document makes the run fail, although R1 is still written.
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.SkippedDocuments, QStringList{QStringLiteral("R2")});
    // The issue is carried in the result and not shown through the prompt.
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "the caller shows the run's issues";
    // One error-level issue naming R2. Errors holds the same text with ": R2" appended.
    EXPECT_EQ(r.Issues.List(), (QVector<TExportIssue>{{TIssueLevel::Error, QStringLiteral("R2"),
                                                       QString::fromUtf8("unrealistischer Wechselkurs für XAU (nicht exportiert)")}}));
    EXPECT_EQ(r.Errors, QStringList{QString::fromUtf8("unrealistischer Wechselkurs für XAU (nicht exportiert): R2")});
    const QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
    // Header, column line and R1's line only.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(Field(lines[2], 1), QStringLiteral("119,00"));
    for (const TStoreRow& row : m_store.Rows(QStringLiteral("TORDER")))
        EXPECT_EQ(row.Values.value("FehlerTyp").toInt(), row.Values.value("OID").toString() == "R2" ? 2 : 0);
}

// The mark in the document list is part of what the run tells: a store that
// refuses it makes the run fail and names the document.
TEST_F(EXTF, AMarkTheStoreRefusesIsAnErrorOfTheRun)
{
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}});
    AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{100.0, 19}}, {{H::Currency, "XAU"}});
    QSqlQuery refuse(m_store.Database());
    // Every update of TORDER is aborted with "gesperrt", so marking R2 fails.
    ASSERT_TRUE(refuse.exec("CREATE TRIGGER refuse BEFORE UPDATE ON TORDER BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    x->CurrencyFactor = [](const QString&, const QDate&) { return 2000000.0; };
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "the caller shows the run's issues";
    // The rate issue comes first, and the failed marking follows at index 1.
    ASSERT_EQ(r.Issues.Count(), 2);
    const TExportIssue notMarked = r.Issues.List().at(1);
    EXPECT_EQ(notMarked.Level, TIssueLevel::Error);
    EXPECT_EQ(notMarked.Document, QStringLiteral("R2"));
    EXPECT_TRUE(notMarked.Text.startsWith("Der Fehler konnte nicht in der Belegliste vermerkt werden (")) << notMarked.Text.toStdString();
    EXPECT_TRUE(notMarked.Text.contains("gesperrt")) << notMarked.Text.toStdString();
    EXPECT_EQ(r.Errors.size(), 2);
    // The written files stay; the document keeps what it had.
    ASSERT_FALSE(r.Files.isEmpty());
    EXPECT_EQ(Lines(ReadAll(r.Files[0])).size(), 3);
    for (const TStoreRow& row : m_store.Rows(QStringLiteral("TORDER")))
        EXPECT_EQ(row.Values.value("FehlerTyp").toInt(), 0);
}

TEST_F(EXTF, ASplitWithoutAFreeNameEndsTheMonth)
{
    m_local->Flags->Test = true;
    // 160 March lines, more than the first file takes under the Test flag, so a second split file
    // is needed.
    for (int i = 1; i <= 160; ++i)
        AddDocument(QStringLiteral("R%1").arg(i), QDate(2024, 3, 10), {{1.0, 19}});
    const QString stem = QDir(m_out.path()).filePath(QStringLiteral("EXTF_Buchungsstapel_Belege_202403_20240402102030_D2"));
    // All twenty names of split 2 are taken, so BuildFileName fails for it, as in
    // FileNamesOfAMonthAndItsSplits.
    for (int i = 1; i <= 20; ++i) {
        QFile f(stem + QStringLiteral("_%1.csv").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "the caller shows the run's issues";
    // The naming error is reported once, as the run's only error.
    EXPECT_EQ(r.Errors,
              QStringList{QStringLiteral("Der Stapel konnte nicht erstellt werden. Es sind schon mehr als 20 Dateien vorhanden.")});
    // The first file (151 bookings) was saved; nothing was written under an empty name.
    ASSERT_EQ(r.Files.size(), 2);
    EXPECT_EQ(Lines(ReadAll(r.Files[0])).size(), 2 + 151);
    for (const QString& f : WrittenFiles())
        EXPECT_FALSE(f.isEmpty() || f == QStringLiteral(".csv"));
}

// The months of a run are read in one pass: a month left early (its split found
// no free name) hands none of its remaining documents to the next month.
TEST_F(EXTF, AMonthLeftEarlyKeepsItsDocumentsOutOfTheNextMonth)
{
    m_local->Flags->Test = true;
    for (int i = 1; i <= 160; ++i)
        AddDocument(QStringLiteral("R%1").arg(i), QDate(2024, 3, 10), {{1.0, 19}});
    // April: R901 books one line and R902 two.
    AddDocument(QStringLiteral("R901"), QDate(2024, 4, 2), {{2.0, 19}});
    AddDocument(QStringLiteral("R902"), QDate(2024, 4, 3), {{3.0, 19}, {4.0, 7}});
    const QString stem = QDir(m_out.path()).filePath(QStringLiteral("EXTF_Buchungsstapel_Belege_202403_20240402102030_D2"));
    for (int i = 1; i <= 20; ++i) {
        QFile f(stem + QStringLiteral("_%1.csv").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The period covers March and April.
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 4, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    EXPECT_FALSE(r.Success);
    ASSERT_EQ(r.Files.size(), 3) << "March's first file, April's, the master data";
    EXPECT_TRUE(r.Files[1].contains(QStringLiteral("_202404_"))) << r.Files[1].toStdString();
    const QList<QByteArray> april = Lines(ReadAll(r.Files[1]));
    // All three April lines, and nothing from March's remaining nine documents.
    ASSERT_EQ(april.size(), 2 + 3);
    // Column 11 is document field 1, which Document sets to the key.
    EXPECT_EQ(Field(april[2], 11), QStringLiteral("R901"));
    EXPECT_EQ(Field(april[3], 11), QStringLiteral("R902"));
    EXPECT_EQ(Field(april[4], 11), QStringLiteral("R902"));
    // The 151 March documents of the first file and the two April ones. March's other nine are
    // counted nowhere.
    EXPECT_EQ(x->WrittenDocuments.size(), 151 + 2);
}

TEST_F(EXTF, AFailedSaveIsReportedAndLeavesNoFile)
{
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}});
    // The export folder cannot be made: a file stands below its place.
    const QString blocker = QDir(m_out.path()).filePath(QStringLiteral("belegt"));
    {
        // A plain file named "belegt", under which no folder can be made.
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The export folder would have to lie below that file.
    m_local->DATEV->Paths.Postversand = blocker + QStringLiteral("/export");
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    EXPECT_FALSE(r.Success);
    EXPECT_TRUE(r.Files.isEmpty());
    // Neither the result nor the exporter's own list holds a file.
    EXPECT_EQ(x->Files.Count(), 0);
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "the caller shows the run's issues";
    ASSERT_GE(r.Errors.size(), 1);
    EXPECT_TRUE(r.Errors[0].contains(QStringLiteral("konnte nicht gespeichert werden")));
    // The folder with its full path, and the reason.
    EXPECT_TRUE(r.Errors[0].contains(QStringLiteral("Das Verzeichnis <") + blocker
                                     + QStringLiteral("/export> kann nicht erstellt werden: <") + blocker
                                     + QStringLiteral("> ist eine Datei (")))
        << r.Errors[0].toStdString();
    // The folder holds only the blocking file.
    EXPECT_EQ(WrittenFiles(), QStringList{QStringLiteral("belegt")});
}

// A disk that fills up at the second file of a run: no file of the run appears
// (not the first month's either), the cause is named, and the run failed; so
// also where a file goes out in pieces and the disk is full at one of them.
TEST_F(EXTF, AFullDiskAtTheSecondFileLeavesNoFileOfTheRun)
{
    m_store.Database().transaction();
    // 200 documents in February (R1…R200) and 200 in March (R1001…R1200), one line each.
    for (int i = 1; i <= 200; ++i) {
        AddDocument(QStringLiteral("R%1").arg(i), QDate(2024, 2, 1 + i % 28), {{10.0 + i, 19}});
        AddDocument(QStringLiteral("R%1").arg(1000 + i), QDate(2024, 3, 1 + i % 28), {{10.0 + i, 19}});
    }
    m_store.Database().commit();
    // A small file system mounted below the output folder, so the run's disk fills up.
    TSmallFileSystem small(QDir(m_out.path()).filePath(QStringLiteral("klein")), 96);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    m_local->DATEV->Paths.Postversand = small.Folder();
    // -1 keeps the exporter's own LinesPerWrite, while 0 and 4096 set it. The disk must fill up
    // the same way in every mode.
    for (const qsizetype piece : {qsizetype(-1), qsizetype(0), qsizetype(4096)}) {
        SCOPED_TRACE(piece < 0 ? std::string("as set up") : "pieces of " + std::to_string(piece) + " bytes");
        // The log's length before the run, so only this run's log text is searched below.
        const qsizetype logBefore = m_log.Text().size();
        auto x = Exporter(MonthIndex(QDate(2024, 2, 1)), MonthIndex(QDate(2024, 3, 1)));
        if (piece >= 0)
            x->LinesPerWrite = piece;
        qint64 inv = 0, credit = 0;
        const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
        EXPECT_FALSE(r.Success);
        EXPECT_TRUE(r.Files.isEmpty());
        // Hidden files are listed too, so a leftover temporary file would fail the check.
        EXPECT_EQ(QDir(small.Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "the caller shows the run's issues";
        ASSERT_EQ(r.Errors.size(), 1) << "one error for the run";
        EXPECT_TRUE(r.Errors[0].contains(QString::fromUtf8("Der Datenträger ist voll."))) << r.Errors[0].toStdString();
        // The error names the March file, the second file of the run.
        EXPECT_TRUE(r.Errors[0].contains(QStringLiteral("_202403_"))) << r.Errors[0].toStdString();
        const QString log = m_log.Text().mid(logBefore);
        EXPECT_TRUE(log.contains(QString::fromUtf8("Der Datenträger ist voll."))) << log.toStdString();
    }
}

// A store that fails while the run reads it: the documents after the fault are
// in no file, so the run fails and delivers none, and says why.
namespace {

// Damages the back part of the store's file once the run reaches a document,
// as a failing disk would: the documents there can no longer be read.
class TFaultAtDocument : public TNullProgress
{
public:
    // storeFile is the store's database file, and document is the count at which it is damaged.
    TFaultAtDocument(const QString& storeFile, int document) : m_file(storeFile), m_document(document) {}
    void SetPosition(int position) override
    {
        // The base class's behaviour is kept, and the call is counted alongside Step.
        TNullProgress::SetPosition(position);
        Count();
    }
    void Step() override
    {
        TNullProgress::Step();
        Count();
    }

private:
    // SetPosition and Step share one counter. Only the call that reaches m_document damages the
    // file, and every later call passes by.
    void Count()
    {
        if (++m_seen != m_document)
            return;
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Integer half, so for 1001 bytes the write starts at 500 and covers 501 bytes. The file
        // keeps its length and only its back half is overwritten.
        const qint64 half = file.size() / 2;
        ASSERT_TRUE(file.seek(half));
        file.write(QByteArray(int(file.size() - half), '\xff'));
    }

    QString m_file;
    int m_document = 0;
    int m_seen = 0;
};

}  // namespace

TEST_F(EXTF, AStoreThatFailsWhileReadFailsTheRunAndLeavesNoFile)
{
    const struct {
        const char* what;
        bool masterDataOnly;
    } cases[] = {
        {"bookings: the back half of the documents cannot be read", false},
        {"master data: the back half of the customers cannot be read", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A store of its own per case, since the case damages its file.
        TOrderTables store;
        store.PrepareTables(true);
        store.Database().transaction();
        // 1500 documents, each with its own debtor account and a customer address row, so both the
        // booking pass and the master-data pass have rows in the back half of the file.
        for (int i = 1; i <= 1500; ++i) {
            const QString oid = QStringLiteral("R%1").arg(i);
            WriteTestDocument(store, TTestDocument{
                                         {{H::OID, oid}, {H::Type, "O"}, {H::Date, QDate(2024, 3, 5)},
                                          {H::MonthIndex, MonthIndex(QDate(2024, 3, 1))}, {H::DebtorAccount, 10000 + i},
                                          {H::BookingTaxTarget, "DE"}, {H::Country, "DE"}, {H::Currency, "EUR"},
                                          {H::InvoiceNo, oid}, {H::DocumentField1, oid}, {H::AccountTransfer, true}},
                                         {{{A::OID, oid}, {A::Kind, "Kunde"}, {A::CustomerNo, oid},
                                           {A::Company, QStringLiteral("Kundin %1").arg(i)}, {A::City, "Köln"}}},
                                         {{{P::OID, oid}, {P::GrossPrice, 11.9}, {P::Quantity, 1.0}, {P::VatRate, 19.0},
                                           {P::Ledger, "8400"}}}});
        }
        store.Database().commit();
        // The folder is removed with hidden files and recreated, so any leftover shows up below.
        QDir(m_out.path()).removeRecursively();
        QDir().mkpath(m_out.path());
        auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
        qint64 inv = 0, credit = 0;
        // The file is damaged at the second progress call, after the run has started reading.
        TFaultAtDocument progress(store.Database().databaseName(), 2);
        const TEXTFExportResult r =
            x->ExportBatch(store, inv, credit, {.MasterDataOnly = c.masterDataOnly, .Progress = &progress});
        EXPECT_FALSE(r.Success) << r.Errors.join(QLatin1Char('|')).toStdString();
        // Not even the files of the part read before the fault are kept.
        EXPECT_TRUE(r.Files.isEmpty()) << r.Files.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(WrittenFiles(), QStringList());
        ASSERT_GE(r.Errors.size(), 1);
        // The first error says the rows could not be read.
        EXPECT_TRUE(r.Errors[0].contains(QStringLiteral("konnten nicht gelesen werden"))) << r.Errors[0].toStdString();
    }
}

// ---- master data ------------------------------------------------------------------------------

TEST_F(EXTF, MasterDataRows)
{
    // A customer row with key, kind, customer number K1 and country DE. values are appended to it.
    const auto address = [&](const QString& oid, const TAddressValues& values) {
        return TAddressValues{{A::OID, oid}, {A::Kind, "Kunde"}, {A::CustomerNo, "K1"}, {A::Country, "DE"}} + values;
    };
    // Payment terms "14" and a discount of 2.0 reach fields 109 and 111.
    TTestDocument r1 = Document(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}},
                                {{H::PaymentTerms, "14"}, {H::Discount, 2.0}});
    // Three addresses: a person with equal first and last name at a post-office box, a Dutch
    // company, and an address of kind "Rechnung" that is not a customer row.
    r1.Addresses = {address("R1", {{A::Salutation, "Herr"}, {A::LastName, "Weiß"}, {A::FirstName, "Weiß"},
                                   {A::Street, "Postfach 1234"}, {A::PostCode, "80331"}, {A::City, "München"},
                                   {A::VatId, "DE 123 456 789"}}),
                    address("R1", {{A::Company, "Berg B.V."}, {A::LastName, "Berg"}, {A::FirstName, "Pieter"},
                                   {A::Street, "Keizersgracht 12"}, {A::Country, "NL"}}),
                    address("R1", {{A::Kind, "Rechnung"}, {A::Company, "not a customer row"}})};
    WriteTestDocument(m_store, r1);
    // R2 has AccountTransfer off, so its customer gets no master-data row.
    TTestDocument r2 = Document(QStringLiteral("R2"), QDate(2024, 3, 6), {{10.0, 19}}, {{H::AccountTransfer, false}});
    r2.Addresses = {address("R2", {{A::LastName, "Ohne Übertrag"}})};
    WriteTestDocument(m_store, r2);

    // With due set, field 110 stays empty even though there are payment terms.
    m_local->DATEV->Debtor->due = true;
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.MasterDataOnly = true, .Progress = &m_progress});
    ASSERT_TRUE(r.Success);
    ASSERT_EQ(r.Files.size(), 1);
    const QByteArray bytes = ReadAll(r.Files[0]);
    EXPECT_EQ(StructureFaults(bytes), QString());
    const QList<QByteArray> lines = Lines(bytes);
    // Header, column line and R1's two customer rows; neither the third address nor R2 appears.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(Fields(lines[2]).size(), 254);
    EXPECT_EQ(Field(lines[2], 1), QStringLiteral("10000"));
    EXPECT_EQ(Field(lines[2], 4), QString::fromLatin1("Wei\xDF"));
    // The first name, equal to the last name, does not reach field 5.
    EXPECT_EQ(Field(lines[2], 5), QString());
    EXPECT_EQ(Field(lines[2], 7), QStringLiteral("1"));
    EXPECT_EQ(Field(lines[2], 9), QStringLiteral("DE"));
    // The VAT id is split into its country, DE, and the number with blanks dropped.
    EXPECT_EQ(Field(lines[2], 10), QStringLiteral("123456789"));
    // "Herr" is written as "Herrn", and the company row gets "Firma".
    EXPECT_EQ(Field(lines[2], 11), QStringLiteral("Herrn"));
    // "Postfach 1234" becomes kind PF with an empty street and 1234 in field 17. The Dutch street
    // row is kind STR with the street in field 16.
    EXPECT_EQ(Field(lines[2], 15), QStringLiteral("PF"));
    EXPECT_EQ(Field(lines[2], 16), QString());
    EXPECT_EQ(Field(lines[2], 17), QStringLiteral("1234"));
    EXPECT_EQ(Field(lines[2], 99), QStringLiteral("K1"));
    EXPECT_EQ(Field(lines[2], 109), QStringLiteral("14"));
    EXPECT_EQ(Field(lines[2], 110), QString()); // due on, no payment days
    EXPECT_EQ(Field(lines[2], 111), QStringLiteral("2,00"));
    EXPECT_EQ(Field(lines[3], 2), QStringLiteral("Berg B.V."));
    EXPECT_EQ(Field(lines[3], 7), QStringLiteral("2"));
    EXPECT_EQ(Field(lines[3], 11), QStringLiteral("Firma"));
    EXPECT_EQ(Field(lines[3], 15), QStringLiteral("STR"));
    EXPECT_EQ(Field(lines[3], 16), QStringLiteral("Keizersgracht 12"));
    EXPECT_EQ(Field(lines[3], 20), QStringLiteral("NL"));
    // Last name, then first name.
    EXPECT_EQ(Field(lines[3], 102), QStringLiteral("Berg Pieter"));
}

TEST_F(EXTF, NoMasterDataForATemplateAccountAndZipOfTheFiles)
{
    AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}});
    // A template account: the run writes no master-data file.
    m_local->DATEV->Debtor->customer_account_default = QStringLiteral("%NAME%");
    // Zipping with this setting leaves only the zip in the folder, named by the batch kind and the
    // period. r.Files still lists the one booking file.
    m_local->DATEV->ZipPostversand = 2;
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Zip = true, .Progress = &m_progress});
    ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
    EXPECT_EQ(r.Files.size(), 1);
    EXPECT_EQ(QFileInfo(r.ZipFile).fileName(), QStringLiteral("EXTF_VK-Belege_2024-03.zip"));
    EXPECT_EQ(WrittenFiles(), QStringList{QStringLiteral("EXTF_VK-Belege_2024-03.zip")});
}

// ---- bookings a tax adviser's import takes ----------------------------------------------------

namespace {

// The lines of a booking file whose document field 1 is the document's key.
QList<QByteArray> LinesOf(const QList<QByteArray>& lines, const QString& key)
{
    QList<QByteArray> found;
    // Starts at 2 to pass the header and column lines. Column 11 is document field 1, which
    // Document sets to the key.
    for (int i = 2; i < lines.size(); ++i)
        if (Field(lines[i], 11) == key)
            found << lines[i];
    return found;
}

int ErrorLevel(TOrderTables& store, const QString& key)
{
    for (const TStoreRow& row : store.Rows(QStringLiteral("TORDER")))
        if (row.Values.value("OID").toString() == key)
            return row.Values.value("FehlerTyp").toInt();
    // -1 when no TORDER row has the key.
    return -1;
}

}  // namespace

TEST_F(EXTF, ADepositInvoiceIsBookedOnceOnItsDepositRow)
{
    struct Case {
        const char* key;
        bool depositAttribute;
        // The deposit row books 357,00 on 3272 against debtor 10000.
        bool depositRow;         // the read's deposit booking row: 357,00 on 3272 against the debtor
        const char* positionName;
        const char* ledger;      // the one line the document books
    };
    // R1, with the attribute and the deposit row, books only that row on 3272. R2, named as a
    // deposit but without the attribute, books its position on 8400. R4 has the attribute but no
    // row and books its position.
    const Case cases[] = {
        {"R1", true, true, "Teeservice", "3272"},
        {"R2", false, false, "Anzahlung 30 % zu Auftrag 4711", "8400"},
        {"R3", false, false, "Teeservice", "8400"},
        // Abroad the read gives a deposit invoice no deposit row: its positions are its bookings.
        {"R4", true, false, "Teeservice", "8400"},
    };
    int day = 1;
    for (const Case& c : cases) {
        // ++day gives each document its own day in March.
        TTestDocument doc = Document(c.key, QDate(2024, 3, ++day), {{357.0, 19}}, {{H::Deposit, c.depositAttribute}},
                                     {{P::Name, c.positionName}, {P::ArticleNo, "TS-10"}});
        if (c.depositRow)
            doc.Positions.append({{P::OID, c.key}, {P::ArticleNo, "Anzahlung"}, {P::Name, "Anzahlungsbuchung"},
                                  {P::Quantity, 1.0}, {P::GrossPrice, 357.0}, {P::VatRate, 19.0}, {P::Ledger, "3272"},
                                  {P::ContraAccount, "10000"}});
        WriteTestDocument(m_store, doc);
    }
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
    const QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
    for (const Case& c : cases) {
        const QList<QByteArray> own = LinesOf(lines, c.key);
        // Exactly one line per document, always 357,00 "S" from debtor 10000; only the ledger
        // differs.
        ASSERT_EQ(own.size(), 1) << c.key;
        EXPECT_EQ(Field(own[0], 1), QStringLiteral("357,00")) << c.key;
        EXPECT_EQ(Field(own[0], 2), QStringLiteral("S")) << c.key;
        EXPECT_EQ(Field(own[0], 7), QStringLiteral("10000")) << c.key;
        EXPECT_EQ(Field(own[0], 8), QString(c.ledger)) << c.key;
    }
}

TEST_F(EXTF, ADocumentWithAValueOutsideItsFieldIsRefusedAndNamed)
{
    struct Case {
        const char* name;
        // These fields are appended after the ordinary document's, so they replace its defaults.
        THeadValues order;                      // over the ordinary document's fields
        TPositionValues position;               // over its position's fields
        std::function<void(TGloDATEV&)> set;
        const char* fault;                      // in the run's errors; nullptr: written
        QList<QPair<int, QString>> written;     // column -> field text of its line
    };
    const auto none = [](TGloDATEV&) {};
    const auto euroOnly = [](TGloDATEV& d) { d.EXTF->BookOnlyEUR = true; };
    // PLN has factor 0, so euros-only refuses it, while in its own currency it is written with
    // empty rate columns. USD in euros gives 430 × 0.9 = 387,00. IDR's factor 0.00005 makes the
    // rate 1 / 0.00005 = 20000, five digits before the comma. The December 2023 date and the other
    // rows each break one field.
    const Case cases[] = {
        {"zloty without a rate, in euros only", {{H::Currency, "PLN"}}, {}, euroOnly, "kein Wechselkurs für PLN", {}},
        {"zloty without a rate, in its own currency", {{H::Currency, "PLN"}}, {}, none, nullptr,
         {{1, "430,00"}, {3, "PLN"}, {4, ""}, {5, ""}}},
        {"US dollars with a rate, in euros only", {{H::Currency, "USD"}}, {}, euroOnly, nullptr,
         {{1, "387,00"}, {3, ""}}},
        {"currency of two letters", {{H::Currency, "EU"}}, {}, none, "Währung \"EU\"", {}},
        {"rate of five digits before the comma", {{H::Currency, "IDR"}}, {}, none, "Kurs", {}},
        {"position without a revenue account", {}, {{P::Ledger, ""}}, none, "ohne Erlöskonto", {}},
        {"account of ten digits", {{H::DebtorAccount, 1234567890LL}}, {}, none, "Kontonummer", {}},
        {"tax key of five digits", {}, {{P::TaxKey, 12345}}, none, "BU-Schlüssel", {}},
        {"date in the fiscal year before", {{H::Date, QDate(2023, 12, 28)}}, {}, none, "Belegdatum", {}},
        {"document field 1 with a sign DATEV does not take", {{H::DocumentField1, "R2#1"}}, {}, none, "Belegfeld 1", {}},
    };
    for (const Case& c : cases) {
        // A new scope replaces m_local's settings, so SetUp's folder and default account are set
        // again here.
        TScopedGlobalLocal local;
        local->EditionSwitches.SetTaxoraEdition();
        local->DATEV->Paths.Postversand = m_out.path();
        local->DATEV->Debtor->customer_account_default = QStringLiteral("65000");
        c.set(*local->DATEV);
        // Fresh tables per case, so R1 and R2 are the only documents.
        m_store.PrepareTables(true);
        AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}});
        // The month index stays March even where the date override moves to December, so R2 is
        // always in the March batch that is read.
        AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{430.0, 19}},
                    c.order + THeadValues{{H::MonthIndex, MonthIndex(QDate(2024, 3, 1))}}, c.position);

        auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
        // USD 0.9, IDR 0.00005 and every other currency 0.0.
        x->CurrencyFactor = [](const QString& currency, const QDate&) {
            return currency == "USD" ? 0.9 : currency == "IDR" ? 0.00005 : 0.0;
        };
        qint64 inv = 0, credit = 0;
        const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
        // R1 is written in every case, so the file exists even when R2 is refused.
        ASSERT_FALSE(r.Files.isEmpty()) << c.name;
        const QByteArray bytes = ReadAll(r.Files[0]);
        EXPECT_EQ(StructureFaults(bytes), QString()) << c.name;
        const QList<QByteArray> lines = Lines(bytes);
        EXPECT_EQ(LinesOf(lines, QStringLiteral("R1")).size(), 1) << c.name;
        const QList<QByteArray> refused = LinesOf(lines, QStringLiteral("R2"));
        if (c.fault) {
            EXPECT_FALSE(r.Success) << c.name;
            EXPECT_TRUE(refused.isEmpty()) << c.name << ": " << (refused.isEmpty() ? "" : refused[0].left(120).constData());
            EXPECT_EQ(r.SkippedDocuments, QStringList{QStringLiteral("R2")}) << c.name;
            const QString errors = r.Errors.join('\n');
            EXPECT_TRUE(errors.contains(QString::fromUtf8(c.fault)) && errors.contains(QStringLiteral(": R2")))
                << c.name << ": " << errors.toStdString();
            // The refused document is marked with error type 2.
            EXPECT_EQ(ErrorLevel(m_store, QStringLiteral("R2")), 2) << c.name;
        } else {
            EXPECT_TRUE(r.Success) << c.name << ": " << r.Errors.join('\n').toStdString();
            ASSERT_EQ(refused.size(), 1) << c.name;
            for (const auto& [column, text] : c.written)
                EXPECT_EQ(Field(refused[0], column), text) << c.name << ", column " << column;
        }
        // R1 is never marked.
        EXPECT_EQ(ErrorLevel(m_store, QStringLiteral("R1")), 0) << c.name;
    }
}

TEST_F(EXTF, OnlyEUVATIdsReachTheEUColumnsOfBothFiles)
{
    // entered is the address's id, and completed is the head's. booking is the expected column 40,
    // country and number are the master-data fields 9 and 10, and level is the expected error
    // type.
    struct Case {
        const char* key;
        const char* entered;     // the address's VAT id as the customer gave it
        const char* completed;   // the document's, as the read completed it
        const char* booking;     // "EU-Land u. UStID"
        const char* country;     // master data "EU-Land"
        const char* number;      // master data "EU-UStID"
        int level;
    };
    // IT and XI ids, and EL as given, reach both files, the number without its prefix. "B1234567"
    // and the GB id reach neither and set error type 2, yet the run still succeeds and writes
    // their booking lines.
    const Case cases[] = {
        {"R1", "53358914458", "IT53358914458", "IT53358914458", "IT", "53358914458", 0},
        {"R2", "B1234567", "B1234567", "", "", "", 2},
        {"R3", "XI 123 4567 89", "XI123456789", "XI123456789", "XI", "123456789", 0},
        {"R4", "EL123456789", "EL123456789", "EL123456789", "EL", "123456789", 0},
        {"R5", "GB123456789", "GB123456789", "", "", "", 2},
    };
    int day = 1;
    for (const Case& c : cases) {
        // Rate 0 intra-EU delivery to France on ledger 8125. The head's VAT id is the completed
        // one.
        TTestDocument doc = Document(c.key, QDate(2024, 3, ++day), {{100.0, 0}},
                                     {{H::BookingTaxTarget, "EU"}, {H::Country, "FR"}, {H::VatId, c.completed},
                                      {H::VatSource, "DE"}},
                                     {{P::IsEU, true}, {P::IsIntraEUDelivery, true}, {P::Ledger, "8125"}});
        // Each address has its own customer number, so each document yields a master-data row of
        // its own.
        doc.Addresses.append({{A::OID, c.key}, {A::Kind, "Kunde"}, {A::CustomerNo, c.key},
                              {A::Company, "Firma " + QString(c.key)}, {A::Country, "FR"}, {A::VatId, c.entered}});
        WriteTestDocument(m_store, doc);
    }
    auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
    qint64 inv = 0, credit = 0;
    const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
    ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
    ASSERT_EQ(r.Files.size(), 2);
    const QByteArray bookings = ReadAll(r.Files[0]);
    const QByteArray masterData = ReadAll(r.Files[1]);
    EXPECT_EQ(StructureFaults(bookings), QString());
    EXPECT_EQ(StructureFaults(masterData), QString());
    const QList<QByteArray> lines = Lines(bookings);
    const QList<QByteArray> rows = Lines(masterData);
    // One master-data row per case, in the order of the cases, which the index 2 + i relies on.
    ASSERT_EQ(rows.size(), 2 + int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        const QList<QByteArray> own = LinesOf(lines, c.key);
        ASSERT_EQ(own.size(), 1) << c.key;
        EXPECT_EQ(Field(own[0], 40), QString(c.booking)) << c.key;
        EXPECT_EQ(Field(rows[2 + i], 9), QString(c.country)) << c.key;
        EXPECT_EQ(Field(rows[2 + i], 10), QString(c.number)) << c.key;
        EXPECT_EQ(ErrorLevel(m_store, c.key), c.level) << c.key;
    }
}

// Format 7 cuts "Belegfeld 1" to 12 characters: the numbers of two documents that
// differ only after the twelfth become one. The files keep the cut; the run names
// the documents and the settings that keep them apart. Formats 9 and 12 keep 36.
TEST_F(EXTF, DocumentsWhoseCutDocumentFieldIsEqualAreNamedWithTheSettingsThatAvoidIt)
{
    struct Case {
        const char* name;
        // With the limit, only kind 0 cuts document field 1 to 12 characters.
        int version;           // 0 format 7, 1 format 9, 2 format 12
        bool limit12;
        const char* written;   // field 11 of the first document's lines
        QStringList collided;  // the documents named, in the order of the batch
        const char* advice;    // in the lines; nullptr: no lines
    };
    // Only format 7 with the limit collides: R1, R3 and R4 all become "NL-RE2026-00". R2 is
    // exactly 12 characters and stays as it is. R5 is cut to a text no other document has and is
    // not named.
    const Case cases[] = {
        {"format 7 with the limit", 0, true, "NL-RE2026-00",
         {QStringLiteral("NL-RE2026-00051"), QStringLiteral("NL-RE2026-00052"), QStringLiteral("NL-RE2026-00")},
         "Format 9 oder 12"},
        {"format 9 with the limit", 1, true, "NL-RE2026-00051", {}, nullptr},
        {"format 12 with the limit", 2, true, "NL-RE2026-00051", {}, nullptr},
        {"format 7 without the limit", 0, false, "NL-RE2026-00051", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_local->DATEV->EXTF->Version = c.version;
        m_local->DATEV->EXTF->BelegfeldLimit12 = c.limit12;
        for (const QString& f : WrittenFiles())
            QFile::remove(QDir(m_out.path()).filePath(f));
        // Fresh tables per case, so the same five documents are read each time.
        m_store.PrepareTables(true);
        // Two lines of the first document; a number of twelve characters that the cut
        // leaves alone; one that is the cut text itself; one that is cut to a text of its own.
        AddDocument(QStringLiteral("R1"), QDate(2024, 3, 5), {{119.0, 19}, {10.7, 7}},
                    {{H::DocumentField1, "NL-RE2026-00051"}});
        AddDocument(QStringLiteral("R2"), QDate(2024, 3, 6), {{59.5, 19}}, {{H::DocumentField1, "RE2026-00051"}});
        AddDocument(QStringLiteral("R3"), QDate(2024, 3, 7), {{59.5, 19}}, {{H::DocumentField1, "NL-RE2026-00052"}});
        AddDocument(QStringLiteral("R4"), QDate(2024, 3, 8), {{59.5, 19}}, {{H::DocumentField1, "NL-RE2026-00"}});
        AddDocument(QStringLiteral("R5"), QDate(2024, 3, 9), {{59.5, 19}}, {{H::DocumentField1, "LO-RE2026-00007"}});
        auto x = Exporter(MonthIndex(QDate(2024, 3, 1)), MonthIndex(QDate(2024, 3, 1)));
        qint64 inv = 0, credit = 0;
        const TEXTFExportResult r = x->ExportBatch(m_store, inv, credit, {.Progress = &m_progress});
        ASSERT_TRUE(r.Success) << r.Errors.join('\n').toStdString();
        const QList<QByteArray> lines = Lines(ReadAll(r.Files[0]));
        // R1's two lines and one each for the other four.
        ASSERT_EQ(lines.size(), 2 + 6);
        EXPECT_EQ(Field(lines[2], 11), QString::fromLatin1(c.written));
        EXPECT_EQ(Field(lines[3], 11), QString::fromLatin1(c.written));
        // The folder is given with native separators.
        EXPECT_EQ(r.Folder(), QDir::toNativeSeparators(m_out.path()));
        if (c.collided.isEmpty()) {
            EXPECT_TRUE(r.DocumentField1Collisions.isEmpty());
            EXPECT_TRUE(r.DocumentField1Lines().isEmpty());
            continue;
        }
        EXPECT_EQ(r.DocumentField1Limit, 12);
        ASSERT_EQ(r.DocumentField1Collisions.size(), 1);
        EXPECT_EQ(r.DocumentField1Collisions[0].Written, QStringLiteral("NL-RE2026-00"));
        EXPECT_EQ(r.DocumentField1Collisions[0].Documents, c.collided);
        const QString text = r.DocumentField1Lines().join('\n');
        // The text counts the three documents, lists their full numbers with the cut result, names
        // the settings that avoid the cut, and leaves out R5.
        EXPECT_TRUE(text.contains(QStringLiteral("bei 3 Belegen"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("NL-RE2026-00051, NL-RE2026-00052, NL-RE2026-00 → \"NL-RE2026-00\"")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\"Belegfelder\""))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.advice))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("LO-RE2026"))) << text.toStdString();
    }
}

// The batch killed at each step of the file writer in turn (its months and the
// master data are renamed one by one; a batch never replaces an earlier one,
// it takes the next free names beside it): at the next start the folder holds
// the earlier files as they were, and of the new batch all files or none,
// never a part and never a hidden temporary file.
TEST_F(EXTF, AKillWhileTheBatchIsPutInPlaceLeavesTheOldOrTheNewBatch)
{
    using TSnapshot = QMap<QString, QByteArray>;
    // Hidden files are included, so a leftover temporary file counts as part of the folder.
    auto snapshot = [](const QString& folder) {
        TSnapshot files;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            files.insert(name, ReadAll(folder + QLatin1Char('/') + name));
        return files;
    };
    // later adds R3 in January and R4 in March, so the second batch spans three months plus master
    // data.
    auto fill = [](TOrderTables& store, bool later) {
        store.PrepareTables(true);
        WriteTestDocument(store, Document(QStringLiteral("R1"), QDate(2024, 2, 5), {{119.0, 19}}));
        WriteTestDocument(store, Document(QStringLiteral("R2"), QDate(2024, 3, 7), {{59.5, 19}}));
        if (later) {
            WriteTestDocument(store, Document(QStringLiteral("R3"), QDate(2024, 1, 9), {{23.8, 19}}));
            WriteTestDocument(store, Document(QStringLiteral("R4"), QDate(2024, 3, 20), {{10.7, 7}}));
        }
    };
    // Each run sets the export folder and reads a store of its own.
    auto run = [this, &fill](const QString& folder, bool later) {
        m_local->DATEV->Paths.Postversand = folder;
        TOrderTables store;
        fill(store, later);
        auto x = Exporter(MonthIndex(QDate(2024, 1, 1)), MonthIndex(QDate(2024, 3, 1)));
        qint64 inv = 0, credit = 0;
        return x->ExportBatch(store, inv, credit, {.Progress = &m_progress}).Success;
    };
    const QString folder = m_out.filePath(QStringLiteral("export"));
    const QString elsewhere = m_out.filePath(QStringLiteral("complete"));
    // The earlier batch, whose files must survive every kill unchanged.
    ASSERT_TRUE(run(folder, false));
    const TSnapshot before = snapshot(folder);
    // The same new batch written into another folder. Its four contents are what must appear
    // whole, or not at all, beside the earlier files; names differ there, since taken names are
    // passed over.
    ASSERT_TRUE(run(elsewhere, true));
    const TSnapshot after = snapshot(elsewhere);
    ASSERT_EQ(after.size(), 4) << "three months and the master data";
    ASSERT_NE(before, after);

    int finished = 0;
    QStringList steps;
    // Kills at steps 1, 2, … until a run gets through unkilled, at most 39 steps.
    for (int step = 1; step < 40 && finished == 0; ++step) {
        SCOPED_TRACE(step);
        // The folder is reset to the earlier batch before every step.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            QFile f(folder + QLatin1Char('/') + it.key());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
        // The child exits with 0 on success and 5 on failure. std::_Exit ends it without running
        // destructors or atexit handlers.
        const TKillRun killed = RunKilledAtStep(step, [&] { std::_Exit(run(folder, true) ? 0 : 5); });
        ASSERT_NE(killed.Result, TKillRun::Failed);
        if (killed.Result == TKillRun::Finished)
            finished = step;
        else
            steps << killed.Step;
        // Recovery runs as at the next start, before the folder is compared.
        const QStringList repaired = TFileSetJournal::Recover({folder});
        TSnapshot now = snapshot(folder);
        // Only at the step named "written" are dot-files left out of the comparison.
        if (killed.Step == QLatin1String("written"))
            for (const QString& name : now.keys())
                if (name.startsWith(QLatin1Char('.')))
                    now.remove(name);
        // The earlier batch as it was, and the new one's contents all there or none.
        QList<QByteArray> added;
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (before.contains(it.key()))
                EXPECT_EQ(it.value(), before.value(it.key())) << it.key().toStdString();
            else
                added << it.value();
        }
        for (const QString& name : before.keys())
            EXPECT_TRUE(now.contains(name)) << name.toStdString();
        QList<QByteArray> expected = after.values();
        std::sort(added.begin(), added.end());
        std::sort(expected.begin(), expected.end());
        // The new files are compared as sorted contents: all four of them, or none.
        EXPECT_TRUE(added.isEmpty() || added == expected)
            << killed.Step.toStdString() << ": " << QStringList(now.keys()).join(',').toStdString();
        // Recovery must repair exactly one file set after every killed step except "written" and
        // "finished", and none after a finished run.
        EXPECT_EQ(repaired.size(), killed.Step == QLatin1String("written") || killed.Step == QLatin1String("finished")
                                           || killed.Result == TKillRun::Finished
                                       ? 0
                                       : 1)
            << killed.Step.toStdString();
    }
    // At least four steps are killed before a run finishes, and at least three of them at
    // "renamed", as the files are renamed one by one.
    EXPECT_GT(finished, 4);
    EXPECT_GE(steps.count(QStringLiteral("renamed")), 3) << steps.join(',').toStdString();
}
