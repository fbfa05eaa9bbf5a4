// The OSS engine over a quarter read from a stand-in ERP through the data module:
// routing, groups and sums to the cent, the temporary database and the archive.
#include "tests/oss/OSSTestSupport.h"

#include "oss/OSSDatabase.h"
#include "base/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlQueryModel>

using namespace OSSTest;

namespace {

const QString kDE = QStringLiteral("DE287654321");
const QString kPL = QStringLiteral("PL5261234567");

QString Key(const QString& from, const QString& to, const QString& cur, const QString& rate, const QString& vatId,
            const QString& suffix = QString())
{
    return from + '_' + to + cur + rate + '_' + vatId + suffix;
}

// Rows of the temporary database or the archive: one text line per row.
QStringList DetailRows(QSqlDatabase db, const QString& columns, const QString& order = QStringLiteral("ID"))
{
    QStringList rows;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ") + columns + QStringLiteral(" from ORDERDETAIL order by ") + order))
        return {QStringLiteral("<error>")};
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < q.record().count(); ++i)
            values << q.value(i).toString();
        rows << values.join('|');
    }
    return rows;
}

class OSSEngine : public TOSSQuarterFixture
{
};

} // namespace

TEST_F(OSSEngine, FirstQuarterIsGroupedAndSummedToTheCent)
{
    TOSS_JTL& oss = Engine();
    TNullProgress progress;
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, &progress));
    EXPECT_EQ(oss.Year, 2024);
    EXPECT_EQ(oss.Quarter, 1);
    EXPECT_EQ(progress.Max(), 12);
    EXPECT_EQ(progress.Position(), 12);

    // OSS sales: FR (two rates, a CHF sale at 0.95 and a credit note of this
    // quarter), IT, AT, LU at 17 % in 2024, and the PL warehouse's sale into Germany.
    EXPECT_EQ(Keys(*oss.TAOSS),
              (QStringList{Key("DE", "AT", "EUR", "0100", kDE), Key("DE", "AT", "EUR", "0200", kDE),
                           Key("DE", "FR", "EUR", "0055", kDE), Key("DE", "FR", "EUR", "0200", kDE),
                           Key("DE", "IT", "EUR", "0220", kDE), Key("DE", "LU", "EUR", "0170", kDE),
                           Key("PL", "DE", "EUR", "0190", kPL)}));
    struct Case {
        QString Key, Type;
        qint64 Gross, Net, Tax, TaxC;
    };
    const Case cases[] = {
        // 60.00 + 120.00 − 120.00 EUR and 100 CHF ÷ 0.95 = 105.263158 EUR; the
        // tax of the row's gross (27.54), not of the documents added up (27.55)
        {Key("DE", "FR", "EUR", "0200", kDE), "STANDARD", 16526, 13772, 2754, 2754},
        {Key("DE", "FR", "EUR", "0055", kDE), "REDUCED", 1266, 1200, 66, 66},
        {Key("DE", "IT", "EUR", "0220", kDE), "STANDARD", 12200, 10000, 2200, 2200},
        {Key("DE", "AT", "EUR", "0200", kDE), "STANDARD", 12000, 10000, 2000, 2000},
        {Key("DE", "AT", "EUR", "0100", kDE), "REDUCED", 11000, 10000, 1000, 1000},
        {Key("DE", "LU", "EUR", "0170", kDE), "STANDARD", 11700, 10000, 1700, 1700},
        {Key("PL", "DE", "EUR", "0190", kPL), "STANDARD", 11900, 10000, 1900, 1900},
    };
    for (const Case& c : cases) {
        const TSumRow r = SumRow(*oss.TAOSS, c.Key);
        SCOPED_TRACE(c.Key.toStdString());
        ASSERT_TRUE(r.Found);
        EXPECT_EQ(r.VatType, c.Type);
        EXPECT_EQ(r.Gross, c.Gross);
        EXPECT_EQ(r.Net, c.Net);
        EXPECT_EQ(r.ValueTax, c.Tax);
        EXPECT_EQ(r.ValueTaxC, c.TaxC);
        EXPECT_EQ(r.Cur, "EUR");
    }
    // The own VAT id in the ship-from country is filled for every row, those shipped from DE too.
    EXPECT_EQ(SumRow(*oss.TAOSS, Key("PL", "DE", "EUR", "0190", kPL)).VatId, kPL);
    EXPECT_EQ(SumRow(*oss.TAOSS, Key("DE", "IT", "EUR", "0220", kDE)).VatId, kDE);
    EXPECT_EQ(SumRow(*oss.TAOSS, Key("PL", "DE", "EUR", "0190", kPL)).ISOSource, "PL");

    // Home sales, the one to a company with a VAT id included, are local.
    EXPECT_EQ(Keys(*oss.TANoOSS),
              (QStringList{Key("DE", "DE", "EUR", "0070", kDE), Key("DE", "DE", "EUR", "0190", kDE)}));
    const TSumRow home = SumRow(*oss.TANoOSS, Key("DE", "DE", "EUR", "0190", kDE));
    EXPECT_EQ(home.Gross, 35700);
    EXPECT_EQ(home.ValueTax, 5700);
    EXPECT_EQ(oss.BillLists.BillRows(TOSSBillList::Local).size(), 3);
    // The credit note of this quarter's invoice is no correction.
    EXPECT_TRUE(oss.BillLists.BillRows(TOSSBillList::Corrections).isEmpty());
    EXPECT_EQ(oss.TAOSSVoucher->RecordCount(), 0);

    // The temporary database holds one row per OSS document group in the
    // document's currency; the CHF rate with six decimals.
    const QStringList rows = DetailRows(oss.Archive.TempConnection(),
                                        QStringLiteral("DOCNO, ISOSOURCE, ISOTARGET, CUR, VALUE, TAXVALUE, TAX, TAXTYPE, "
                                                       "DOCDATE, EXCHRATE, CORRECTION"),
                                        QStringLiteral("DOCNO, TAX"));
    // The credit note carries the number of its invoice.
    EXPECT_EQ(rows, (QStringList{"RE-1003|DE|FR|EUR|12|0.66|5.5|REDUCED|2024-02-20|1|0",
                                 "RE-1003|DE|FR|EUR|50|10|20|STANDARD|2024-02-20|1|0",
                                 "RE-1004|DE|FR|EUR|100|20|20|STANDARD|2024-02-20|1|0",
                                 "RE-1004|DE|FR|EUR|-100|-20|20|STANDARD|2024-03-10|1|0",
                                 "RE-1005|DE|IT|EUR|100|22|22|STANDARD|2024-02-21|1|0",
                                 "RE-1006|DE|AT|EUR|100|10|10|REDUCED|2024-03-01|1|0",
                                 "RE-1006|DE|AT|EUR|100|20|20|STANDARD|2024-03-01|1|0",
                                 "RE-1007|PL|DE|EUR|100|19|19|STANDARD|2024-03-04|1|0",
                                 "RE-1010|DE|FR|CHF|83.33|16.67|20|STANDARD|2024-03-07|0.95|0",
                                 "RE-1011|DE|LU|EUR|100|17|17|STANDARD|2024-03-08|1|0"}));
    EXPECT_TRUE(m_hints.contains("Land:FR Beleg:RE-1010 in der Währung CHF Kurs:0,950000")) << m_hints.join('\n').toStdString();
}

TEST_F(OSSEngine, CreditNoteOfAnEarlierQuarterCorrectsItAndASecondReadStartsEmpty)
{
    TOSS_JTL& oss = Engine();
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    ASSERT_EQ(oss.TAOSS->RecordCount(), 7);
    ASSERT_TRUE(oss.ReadQuarter(2024, 2, nullptr));

    // Only the Q2 sale is left of the sums; the credit note of 5 April for the
    // invoice of 20 February corrects the first quarter.
    EXPECT_EQ(Keys(*oss.TAOSS), QStringList{Key("DE", "FR", "EUR", "0200", kDE)});
    EXPECT_EQ(SumRow(*oss.TAOSS, Key("DE", "FR", "EUR", "0200", kDE)).Gross, 24000);
    EXPECT_EQ(oss.TANoOSS->RecordCount(), 0);
    EXPECT_TRUE(oss.BillLists.BillRows(TOSSBillList::Local).isEmpty());
    const QString key = Key("DE", "FR", "EUR", "0200", kDE, "_20241");
    EXPECT_EQ(Keys(*oss.TAOSSVoucher), QStringList{key});
    const TSumRow v = SumRow(*oss.TAOSSVoucher, key);
    EXPECT_EQ(v.Gross, -6000);
    EXPECT_EQ(v.ValueTax, -1000);
    EXPECT_EQ(v.Net, -5000);
    EXPECT_EQ(v.Q, 1);
    EXPECT_EQ(v.Year, 2024);
    const QVector<TOSSBillRow> vouchers = oss.BillLists.BillRows(TOSSBillList::Corrections);
    ASSERT_EQ(vouchers.size(), 1);
    const TOSSBillRow& bill = vouchers[0];
    EXPECT_EQ(bill.Date, QDate(2024, 2, 20));
    EXPECT_EQ(bill.GroupKey, key);
    EXPECT_EQ(bill.ValueCents, -6000);
    EXPECT_EQ(bill.Currency, "EUR");
    EXPECT_EQ(DetailRows(oss.Archive.TempConnection(), "DOCNO, DOCDATE, CORRECTION", "ID"),
              (QStringList{"RE-1012|2024-05-06|0", "RE-1003|2024-02-20|1"}));
}

TEST_F(OSSEngine, ArchivingCopiesTheRunOnceAndTheRepeatQuestionListsEarlierRuns)
{
    {
        TOSS_JTL& oss = Engine();
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        const QString temp = oss.Archive.TempFilePath();
        ASSERT_TRUE(QFileInfo::exists(temp));
        EXPECT_FALSE(QFileInfo::exists(ArchivePath()));
        ASSERT_TRUE(oss.Archive.ArchiveExport());
        EXPECT_FALSE(QFileInfo::exists(temp));
        EXPECT_TRUE(oss.Archive.TempFileName.isEmpty());
        // A second archiving of the same read does nothing.
        EXPECT_FALSE(oss.Archive.ArchiveExport());
        // The tables keep their rows for files and reports, the bill lists and
        // the documents of the sums theirs for the grids and the hints of the files.
        EXPECT_EQ(oss.TAOSS->RecordCount(), 7);
        EXPECT_EQ(oss.BillLists.BillRows(TOSSBillList::Local).size(), 3);
        EXPECT_EQ(oss.BillLists.BillModel(TOSSBillList::Local)->rowCount(), 3);
        const QStringList reported = oss.BillLists.ReportedDocuments();
        ASSERT_FALSE(reported.isEmpty());
        EXPECT_TRUE(oss.BillLists.IsReported(reported.first()));
    }
    EXPECT_TRUE(m_log.Text().contains("OSS Datenbank neu angelegt!"));
    {
        TOSSDatabase archive(ArchivePath(), "check");
        ASSERT_TRUE(archive.Open());
        QSqlQuery q(archive.Db());
        ASSERT_TRUE(q.exec("select MODUL, VERSION from VERSION"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toString(), "OSS");
        EXPECT_EQ(q.value(1).toInt(), 3);
        EXPECT_FALSE(q.next());
        ASSERT_TRUE(q.exec("select CLIENT, USER, YEAR, QUARTER, length(GUID) from OSSEXPORT"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1);
        EXPECT_EQ(q.value(1).toString(), "BUCHHALTUNG");
        EXPECT_EQ(q.value(2).toInt(), 2024);
        EXPECT_EQ(q.value(3).toInt(), 1);
        EXPECT_EQ(q.value(4).toInt(), 36);
        EXPECT_EQ(DetailRows(archive.Db(), "EXPORT, CLIENT, DOCNO, VALUE, TAXVALUE, EXCHRATE, CORRECTION",
                             "DOCNO, TAX")
                      .filter("RE-1010"),
                  QStringList{"1|1|RE-1010|83.33|16.67|0.95|0"});
        EXPECT_EQ(DetailRows(archive.Db(), "ID").size(), 10);
    }

    // The next read of the quarter asks; "Nein" reads nothing and leaves the archive alone.
    m_prompt->Clear();
    m_prompt->Script({Btn::No});
    TOSS_JTL& again = Engine();
    EXPECT_FALSE(again.ReadQuarter(2024, 1, nullptr));
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Das Quartal wurde schon exportiert!\nBenutzer:BUCHHALTUNG am:"));
    EXPECT_TRUE(m_prompt->Calls()[0].Text.endsWith("\n\nSoll der Export noch einmal erstellt werden?"));
    EXPECT_EQ(again.TAOSS->RecordCount(), 0);

    // "Ja" reads it; after a second archiving both runs are listed, oldest first.
    m_prompt->Clear();
    m_prompt->Script({Btn::Yes});
    ASSERT_TRUE(again.ReadQuarter(2024, 1, nullptr));
    ASSERT_TRUE(again.Archive.ArchiveExport());
    const QString text = again.Archive.CheckAlreadyExported(1, 2024);
    EXPECT_EQ(text.count("Benutzer:BUCHHALTUNG am:"), 2);
    // Another client and another quarter have no earlier runs.
    EXPECT_EQ(again.Archive.CheckAlreadyExported(2, 2024), QString());
    again.Settings.ClientNo = 2;
    EXPECT_EQ(again.Archive.CheckAlreadyExported(1, 2024), QString());
}

TEST_F(OSSEngine, TheQuestionOfAnExportedQuarterIsTheCallersAndWithoutOneTheReadStops)
{
    ASSERT_TRUE(Engine().ReadQuarter(2024, 1, nullptr));
    ASSERT_TRUE(m_engine->Archive.ArchiveExport());
    struct Case {
        const char* Name;
        bool Installed;
        bool Answer;
        bool Read;
    };
    const Case cases[] = {
        {"without a window: Nein", false, false, false},
        {"declined", true, false, false},
        {"confirmed", true, true, true},
    };
    for (const Case& c : cases) {
        m_prompt->Clear();
        TOSS_JTL& oss = Engine();
        oss.Messages = TUserMessenger();
        QStringList asked;
        if (c.Installed)
            oss.Messages.Window = [&](const TUserMessage& m) {
                if (m.Buttons.size() < 2)
                    return Btn::OK;
                asked << m.Caption + "|" + m.Text;
                return c.Answer ? Btn::Yes : Btn::No;
            };
        EXPECT_EQ(oss.ReadQuarter(2024, 1, nullptr), c.Read) << c.Name;
        EXPECT_EQ(oss.TAOSS->RecordCount() > 0, c.Read) << c.Name;
        ASSERT_EQ(asked.size(), c.Installed ? 1 : 0) << c.Name;
        if (c.Installed) {
            EXPECT_TRUE(asked[0].startsWith("OSS|Das Quartal wurde schon exportiert!\nBenutzer:BUCHHALTUNG am:"))
                << c.Name;
        }
        for (const TScriptedPrompt::Call& call : m_prompt->Calls())
            EXPECT_FALSE(call.Text.contains("schon exportiert")) << c.Name << ": the engine opens no box itself";
    }
}

TEST_F(OSSEngine, ClosingWithoutArchivingLeavesNothingBehind)
{
    QString temp;
    {
        TOSS_JTL& oss = Engine();
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        temp = oss.Archive.TempFilePath();
        ASSERT_TRUE(QFileInfo::exists(temp));
        m_engine.reset();
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(QFileInfo::exists(ArchivePath()));
}

TEST_F(OSSEngine, OwnVatIdsAreAskedOncePerCountryAndCompany)
{
    TOSS_JTL& oss = Engine();
    EXPECT_EQ(oss.GetOwnVatId("PL", "1"), kPL);
    EXPECT_EQ(oss.GetOwnVatId("PL", "1"), kPL);
    EXPECT_EQ(oss.VatIdQueries(), 1);
    // Another company: asked again (the ERP falls back to any company's number).
    EXPECT_EQ(oss.GetOwnVatId("PL", "2"), kPL);
    EXPECT_EQ(oss.VatIdQueries(), 2);
    // No number: the empty answer is kept too.
    EXPECT_EQ(oss.GetOwnVatId("ES", "1"), QString());
    EXPECT_EQ(oss.GetOwnVatId("ES", "1"), QString());
    EXPECT_EQ(oss.VatIdQueries(), 3);
}

TEST_F(OSSEngine, AReadThatFailsIsNoBaseForAReturn)
{
    // The store still holds an earlier read of the quarter.
    ASSERT_TRUE(Engine().ReadQuarter(2024, 1, nullptr));
    ASSERT_GT(m_engine->TAOSS->RecordCount(), 0);
    TOSSDataModule failing = OSSDataModuleOf(*m_dm);
    failing.ReadDocuments = [](const QDate&, const QDate&) { return false; };
    TOSS_JTL oss(failing, false, true, false);
    EXPECT_FALSE(oss.ReadQuarter(2024, 1, nullptr));
    EXPECT_EQ(oss.TAOSS->RecordCount(), 0);
    EXPECT_EQ(oss.TANoOSS->RecordCount(), 0);
}

TEST_F(OSSEngine, TheQuarterIsReadByItsDatesWhateverTheSalesPageSelects)
{
    GlobalLocal->JTL->DocSelectType = 0; // by last key on the sales page
    GlobalLocal->JTL->LastInvoiceID = 0;
    TOSS_JTL& oss = Engine();
    ASSERT_TRUE(oss.ReadQuarter(2024, 2, nullptr));
    EXPECT_EQ(Keys(*oss.TAOSS), QStringList{Key("DE", "FR", "EUR", "0200", kDE)});
    EXPECT_EQ(GlobalLocal->JTL->DocSelectType, 0);
}

TEST_F(OSSEngine, AQuarterWithoutDocumentsReadsAndArchivesNothing)
{
    TOSS_JTL& oss = Engine();
    ASSERT_TRUE(oss.ReadQuarter(2024, 3, nullptr));
    EXPECT_EQ(oss.TAOSS->RecordCount(), 0);
    QStringList texts;
    for (const auto& c : m_prompt->Calls())
        texts << c.Text;
    EXPECT_TRUE(texts.contains("Es gibt zur Zeit keinen neuen Belege.")) << texts.join('\n').toStdString();
    const QString temp = oss.Archive.TempFilePath();
    m_prompt->Clear();
    EXPECT_FALSE(oss.Archive.ArchiveExport());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Es wurden keine Einträge erzeugt");
    EXPECT_FALSE(QFileInfo::exists(temp));
    TOSSDatabase archive(ArchivePath(), "check");
    ASSERT_TRUE(archive.Open());
    QSqlQuery q(archive.Db());
    ASSERT_TRUE(q.exec("select count(*) from OSSEXPORT"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}
