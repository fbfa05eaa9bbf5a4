// The debug SQL window and the invoice-date tool on the stand-in.
#include "tests/support/FindChild.h"
#include "tests/support/StandIn.h"

#include "erp/reader/COMJTL.h"
#include "erp/ui/FRJTLDBSetup.h"
#include "erp/ui/MDLSQLshow.h"
#include "erp/ui/MDLSetBillDate.h"
#include "base/ExcelOutput.h"
#include "export/XlsxTestReader.h"
#include "base/ui/ExcelGridExport.h"
#include "base/AppEnv.h"
#include "settings/GloJTL.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "tools/DemoERPSchema.h"

#include "settings/Flags.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const char* kRows = R"(
insert into tversion (cVersion) values ('1.6.32.0');
insert into tZahlungsart (kZahlungsart, cName) values (1, 'Rechnung');
insert into tZahlungsart (kZahlungsart, cName) values (2, 'PayPal');
insert into tZahlung (kZahlung, kZahlungsart, cName, fBetrag, dDatum) values (1, 1, 'Rechnung', 1234.5, '2024-03-05 10:00:00.000');
insert into tZahlung (kZahlung, kZahlungsart, cName, fBetrag, dDatum) values (2, 2, 'PayPal', -5.25, '2024-03-06 10:00:00.000');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (1, 'AU-1', 'A-100');
insert into "Verkauf.tAuftrag" (kAuftrag, cAuftragsNr, cExterneAuftragsnummer) values (2, 'AU-2', 'A-200');
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (11, '2014-06-01 09:00:00.000', 'RE-11', 0);
insert into "Rechnung.tRechnung" (kRechnung, dErstellt, cRechnungsNr, nStorno) values (12, '2014-06-01 09:00:00.000', 'RE-12', 0);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (1, 11, 1, 1);
insert into "Rechnung.tRechnungPosition" (kRechnungPosition, kRechnung, kAuftrag, nSort) values (2, 12, 2, 1);
)";

// Each Latin-1 byte becomes two upper-case hex digits, e.g. "A-" gives "412D".
QString Hex(const QString& text)
{
    return QString::fromLatin1(text.toLatin1().toHex().toUpper());
}

class ERPToolsWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(CreateStandInSchema(m_db.File(), &error)) << error.toStdString();
        m_db.Exec(QString::fromUtf8(kRows));
        m_local->JTL->SQLServer = m_db.Param();
        ProcessWawiInfo().VersionKey = QStringLiteral("01-0006-0032-0000");
        // The program folder is a fresh temporary directory, where WriteOrders puts
        // orders_data.xml.
        TAppEnv::SetProgramFolder(m_program.path());
        // OrdersFileState is process-wide state, reset here so a version read by an earlier test
        // does not carry over.
        OrdersFileState() = TOrdersFileState();
    }
    void TearDown() override
    {
        FreeSharedConnections();
        // The process-wide info and the program folder are put back so later tests see their
        // defaults.
        ProcessWawiInfo() = TJTLWawiInfo();
        TAppEnv::Reset();
    }

    // The header becomes the attributes of the ORDERS start tag, and the orders are joined with
    // line breaks. The ASSERT inside this void helper only returns from the helper, not from the
    // test.
    void WriteOrders(const QString& header, const QStringList& orders)
    {
        QFile f(m_program.filePath("orders_data.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("<?xml version=\"1.0\"?>\n<ORDERS " + header + ">\n" + orders.join("\n") + "\n</ORDERS>\n").toUtf8());
    }
    // The id and date go into the element exactly as given, so both hex-coded and plain values can
    // be written.
    static QString Order(const QString& id, const QString& date)
    {
        return "<ORDERS_DATA><orders_id>" + id + "</orders_id><date_purchased>" + date
            + "</date_purchased></ORDERS_DATA>";
    }
    // Reads dErstellt of one invoice through a connection of its own. Returns an empty string when
    // the query fails or finds no row.
    QString Created(int invoice)
    {
        QString value;
        QSqlDatabase db = OpenStandInConnection(m_db.File(), nullptr);
        {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("select dErstellt from \"Rechnung.tRechnung\" where kRechnung = %1").arg(invoice))
                && q.next())
                value = q.value(0).toString();
        }
        CloseStandInConnection(db);
        return value;
    }

    TStandIn m_db;
    TScopedLog m_log;
    TScopedGlobalLocal m_local;
    QTemporaryDir m_program;
};

}

TEST_F(ERPToolsWindows, DebugWindowRunsASelectOverSeveralLinesAndShowsItsRows)
{
    TScopedScriptedPrompt prompt;
    TScopedSQLRecorder recorder;
    TMDLSQLshow window;
    EXPECT_EQ(window.windowTitle(), "Debug SQL");
    // The widgets are found by object name. The ASSERT stops the test if any of them is missing.
    auto* memo = window.findChild<QPlainTextEdit*>("MSQL");
    auto* run = window.findChild<QPushButton*>("BitBtn2");
    auto* grid = window.findChild<QTableView*>("DBGMSSQL");
    ASSERT_TRUE(memo && run && grid);
    memo->setPlainText("select z.kZahlung, z.cName, z.fBetrag\nfrom tZahlung as z\norder by z.kZahlung");
    QTest::mouseClick(run, Qt::LeftButton);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    // Exactly one statement is recorded, labelled MSQuery, with its text unchanged including its
    // line breaks.
    ASSERT_EQ(recorder.Records().size(), 1);
    EXPECT_EQ(recorder.Records()[0].Label, "MSQuery");
    EXPECT_EQ(recorder.Records()[0].Text, "select z.kZahlung, z.cName, z.fBetrag\nfrom tZahlung as z\norder by z.kZahlung");
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(model->rowCount(), 2);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), "fBetrag");
    EXPECT_EQ(model->index(1, 1).data().toString(), "PayPal");
    // EditRole gives the stored number 1234.5 rather than its display text.
    EXPECT_EQ(model->index(0, 2).data(Qt::EditRole).toDouble(), 1234.5);

    // The result goes to a workbook with its amounts as numbers.
    TExcelExportStandards p;
    p.Model = model;
    p.Columns = ExcelColumnsOfGrid(grid);
    // The format is given as "#.##0,00" and is expected in the workbook as "#,##0.00", as the
    // check on C3 shows.
    p.NumberFormat = "#.##0,00";
    p.TitleRow = 1;
    // Headers land in row 1 and data starts in row 2, so C3 is the second payment: fBetrag -5.25.
    p.FirstDataRow = 2;
    QTemporaryDir out;
    ASSERT_TRUE(TExcelOutput::WriteWorkbook(p, out.filePath("sql.xlsx")));
    const TXlsxTestReader x(out.filePath("sql.xlsx"));
    EXPECT_EQ(x.RowTexts(1), (QStringList{"kZahlung", "cName", "fBetrag"}));
    EXPECT_EQ(x.Cell("C3").Kind, "n");
    EXPECT_EQ(x.Cell("C3").Value.toDouble(), -5.25);
    EXPECT_EQ(x.Cell("C3").Format, "#,##0.00");

    // A statement that fails leaves the grid empty and says why.
    memo->setPlainText("select nichtda from tZahlung");
    EXPECT_FALSE(window.BitBtn2Click());
    EXPECT_EQ(model->rowCount(), 0);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("MSQuery - ")) << prompt->Calls()[0].Text.toStdString();
}

TEST_F(ERPToolsWindows, DebugWindowRefusesEverythingButOneReadingStatement)
{
    // A case that runs must give no prompt and at least one row. A refused case must give one
    // prompt with caption "SQL Query" and leave the grid empty.
    const struct {
        const char* Statement;
        bool Runs;
    } cases[] = {
        {"select * from tZahlungsart", true},
        {"  WITH z AS (select * from tZahlungsart)\nselect count(*) from z", true},
        {"(select 1)", false},
        {"delete from tZahlungsart", false},
        {"select kZahlungsart\nfrom tZahlungsart\nwhere 1 = 0 or exists (select 1) -- drop", true},
        {"select kZahlungsart as dLastUpdate, cName as cSettings from tZahlungsart", true},
        {"select 'delete' as x from tZahlungsart", true},
        {"select 1 as x delete from tZahlungsart", false},
        {"SELECT load_extension('/nonexistent/x')", false},
        {"select 1; delete from tZahlungsart", false},
        {"select 1;", false},
        {"insert into tZahlungsart (cName) select 'x'", false},
        {"pragma table_info(tZahlungsart)", false},
        {"create table x (a int)", false},
        {"", false},
    };
    TScopedScriptedPrompt prompt;
    TMDLSQLshow window;
    for (const auto& c : cases) {
        prompt->Clear();
        Child<QPlainTextEdit>(window, "MSQL")->setPlainText(QString::fromUtf8(c.Statement));
        // The return value is ignored here; the outcome is judged by the prompt and the grid.
        window.BitBtn2Click();
        if (c.Runs) {
            EXPECT_TRUE(prompt->Calls().isEmpty()) << c.Statement;
            // Every accepted case returns rows on kRows. For example, tZahlungsart has two rows,
            // and "1 = 0 or exists (select 1)" is true for each of them.
            EXPECT_GT(Child<QTableView>(window, "DBGMSSQL")->model()->rowCount(), 0) << c.Statement;
        } else {
            ASSERT_EQ(prompt->Calls().size(), 1) << c.Statement;
            EXPECT_EQ(prompt->Calls()[0].Caption, "SQL Query");
            // The refusal names the word that caused it.
            EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Nur \"Select\" Statements sind erlaubt.\nNicht erlaubt: ")
                        || std::string(c.Statement).empty())
                << prompt->Calls()[0].Text.toStdString();
            EXPECT_EQ(Child<QTableView>(window, "DBGMSSQL")->model()->rowCount(), 0) << c.Statement;
        }
    }
    // The prepared statements fill the memo without running.
    TScopedSQLRecorder recorder;
    QTest::mouseClick(Child<QPushButton>(window, "SBPaymentOverview"), Qt::LeftButton);
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "MSQL")->toPlainText().startsWith("select zart.cName, count(*) as anzahl  from tZahlungsart"));
    QTest::mouseClick(Child<QPushButton>(window, "SBTableStorage"), Qt::LeftButton);
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "MSQL")->toPlainText().endsWith("ORDER BY TotalSpaceKB desc"));
    QTest::mouseClick(Child<QPushButton>(window, "SBAmaSettlement"), Qt::LeftButton);
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "MSQL")->toPlainText().contains("from pf_amazon_settlement as amas"));
    EXPECT_TRUE(recorder.Records().isEmpty());
}

TEST_F(ERPToolsWindows, TheTableStorageAndPaymentOverviewStatementsRunOnTheStandIn)
{
    // Two payments of the last year and one older than a year.
    const QDateTime now = QDateTime::currentDateTime();
    const auto day = [&](int daysBack) {
        return now.addDays(-daysBack).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    };
    m_db.Exec(QStringLiteral("insert into tZahlung (kZahlung, kZahlungsart, cName, fBetrag, dDatum) values "
                             "(3, 2, 'PayPal', 10, '%1'), (4, 2, 'PayPal', 12, '%2'), (5, 1, 'Rechnung', 8, '%3');")
                  .arg(day(3), day(300), day(400)));
    TScopedScriptedPrompt prompt;
    TMDLSQLshow window;
    QTest::mouseClick(Child<QPushButton>(window, "SBPaymentOverview"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(window, "BitBtn2"), Qt::LeftButton);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    QAbstractItemModel* grid = Child<QTableView>(window, "DBGMSSQL")->model();
    // One row is expected: PayPal with a count of 2, from payments 3 and 4 inserted above.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->index(0, 0).data().toString(), "PayPal");
    EXPECT_EQ(grid->index(0, 1).data().toInt(), 2);

    QTest::mouseClick(Child<QPushButton>(window, "SBTableStorage"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(window, "BitBtn2"), Qt::LeftButton);
    EXPECT_TRUE(prompt->Calls().isEmpty());
    // Rows are keyed as schema.table, built from columns 1 and 0. Columns 2 to 5 are kept in
    // order.
    QMap<QString, QStringList> rows; // "schema.table" -> rows, total KB, used KB, unused KB
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList values;
        for (int c = 2; c < 6; ++c)
            values << grid->index(r, c).data().toString();
        rows[grid->index(r, 1).data().toString() + '.' + grid->index(r, 0).data().toString()] = values;
    }
    ASSERT_TRUE(rows.contains("dbo.tZahlung")) << rows.keys().join(' ').toStdString();
    ASSERT_TRUE(rows.contains("Rechnung.tRechnung"));
    // tZahlung has 5 rows: two from kRows plus three inserted above. Verkauf.tAuftrag has the 2
    // from kRows.
    EXPECT_EQ(rows["dbo.tZahlung"].value(0).toInt(), 5);
    EXPECT_EQ(rows["Verkauf.tAuftrag"].value(0).toInt(), 2);
    // Every table takes at least one page of 4 KB; used and unused add up to the total.
    const QStringList payments = rows["dbo.tZahlung"];
    EXPECT_GE(payments.value(1).toDouble(), 4.0);
    EXPECT_NEAR(payments.value(2).toDouble() + payments.value(3).toDouble(), payments.value(1).toDouble(), 0.001);
}

TEST_F(ERPToolsWindows, ConnectionFrameOffersTheDebugWindowOnlyWithDebugFull)
{
    // The button is shown only when DebugFull is set and InitFrame gets true. InitFrame(false)
    // hides it even with the flag set.
    TFRJTLDBSetup frame;
    frame.InitFrame(true);
    EXPECT_TRUE(Child<QPushButton>(frame, "SBSQLQuery")->isHidden());
    m_local->Flags->DebugFull = true;
    frame.InitFrame(true);
    EXPECT_FALSE(Child<QPushButton>(frame, "SBSQLQuery")->isHidden());
    frame.InitFrame(false);
    EXPECT_TRUE(Child<QPushButton>(frame, "SBSQLQuery")->isHidden());
}

TEST_F(ERPToolsWindows, InvoiceDatesFromAHexCodedOrdersFile)
{
    // crypt="2" marks the values as hex pairs. " A-999 " keeps its spaces before coding, so the
    // trim must happen after decoding.
    WriteOrders("version=\"2.00\" crypt=\"2\" shopversion=\"4.1\"",
                {Order(Hex("A-100"), Hex("2014-04-15 10:20:30")), Order(Hex("A-200"), Hex("2014-05-31 23:59:59")),
                 Order(Hex("A-300"), Hex("2014-06-02 08:00:00")), Order(Hex(" A-999 "), Hex("2014-04-01 00:00:00"))});
    TScopedScriptedPrompt prompt;
    TMDLSetBillDate dialog;
    EXPECT_EQ(dialog.windowTitle(), "Setzen des Rechnungsdatums");
    // The expected path joins the folder and the file name with no separator, so ProgramFolder
    // must end in one.
    EXPECT_EQ(Child<QLineEdit>(dialog, "FNEPaypal")->text(), TAppEnv::ProgramFolder() + "orders_data.xml");
    QTest::mouseClick(dialog.findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(prompt->Calls().isEmpty()) << "coded values: no warning";
    EXPECT_EQ(OrdersFileState().Version, "2.00");
    EXPECT_EQ(OrdersFileState().ShopVersion, "4.1");

    TMemTable& rows = *dialog.TAOrderdate;
    ASSERT_EQ(rows.RecordCount(), 3) << "the order of 2 June 2014 is not listed";
    EXPECT_EQ(rows.RecordAt(0).AsString("No"), "A-100");
    // Only the date is kept: 10:20:30 on 15 April gives 2014-04-15.
    EXPECT_EQ(rows.RecordAt(0).AsDate("Date"), QDate(2014, 4, 15));
    EXPECT_EQ(rows.RecordAt(1).AsDate("Date"), QDate(2014, 5, 31));
    EXPECT_EQ(rows.RecordAt(2).AsString("No"), "A-999") << "trimmed";
    EXPECT_EQ(Child<QTableView>(dialog, "DBGrid1")->model()->rowCount(), 3);

    // Each listed order's date is written into its invoice at midnight. For example, A-100 is
    // order 1, which leads through position 1 to invoice 11, so 2014-04-15 00:00:00.000.
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBSetBillDate"), Qt::LeftButton);
    EXPECT_TRUE(rows.RecordAt(0).AsBoolean("updated"));
    EXPECT_TRUE(rows.RecordAt(1).AsBoolean("updated"));
    EXPECT_FALSE(rows.RecordAt(2).AsBoolean("updated")) << "no such order";
    EXPECT_EQ(Created(11), "2014-04-15 00:00:00.000");
    EXPECT_EQ(Created(12), "2014-05-31 00:00:00.000");
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(ERPToolsWindows, PlainFilesWarnOnceAndUnknownVersionsAreRefused)
{
    TScopedScriptedPrompt prompt;
    TMDLSetBillDate dialog;
    const QString file = TAppEnv::ProgramFolder() + "orders_data.xml";

    // Version 2.01 without crypt means plain values. This gives one warning, and the date of zeros
    // is logged and skipped.
    WriteOrders("version=\"2.01\"", {Order("A-100", "2014-04-15 10:20:30"), Order("A-200", "0000-00-00 00:00:00")});
    dialog.LoadOrders(file, true);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Verschlüsselung");
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("ACHTUNG: Die Daten wurden unverschlüsselt übertragen."));
    EXPECT_EQ(dialog.TAOrderdate->RecordCount(), 1) << "a date of zeros is skipped";
    EXPECT_TRUE(m_log.Text().contains("Unverschlüsselte Übertragung."));
    EXPECT_TRUE(m_log.Text().contains("Falsches Datum: 0000-00-00 00:00:00"));

    prompt->Clear();
    // A second load on the same dialog gives no warning and rebuilds the list, which still holds 1
    // record.
    dialog.LoadOrders(file, true);
    EXPECT_TRUE(prompt->Calls().isEmpty()) << "the warning shows once per run";
    EXPECT_EQ(dialog.TAOrderdate->RecordCount(), 1) << "a new read starts from an empty list";

    // A file with no version attribute is reported as version 1.00 and called outdated. Version
    // 3.00, above the expected 2.01, is reported as a program too old for the file. Both are shown
    // under the caption "Installation" and leave the list empty.
    const struct {
        const char* Header;
        const char* Text;
    } refused[] = {
        {"crypt=\"2\"", "Die in ihrem Shop installierte test Datei ist veraltet.\nBitte ersetzen Sie diese mit der "
                        "Version 2.01\n\nGefunden wurde die Version: 1.00"},
        {"version=\"3.00\" crypt=\"2\"", "Ihre Programmversion ist zu alt für die aktuell in ihrem Shop installierte "
                                         "test Datei.\n\nErwartete Version:2.01\nGefundene Version:3.00"},
    };
    for (const auto& r : refused) {
        prompt->Clear();
        WriteOrders(r.Header, {Order(Hex("A-100"), Hex("2014-04-15 10:20:30"))});
        dialog.LoadOrders(file, true);
        ASSERT_EQ(prompt->Calls().size(), 1) << r.Header;
        EXPECT_EQ(prompt->Calls()[0].Caption, "Installation");
        EXPECT_EQ(prompt->Calls()[0].Text, QString::fromUtf8(r.Text));
        EXPECT_EQ(dialog.TAOrderdate->RecordCount(), 0) << r.Header;
    }
    EXPECT_TRUE(m_log.Text().contains("Unterschiedliche Versionen der Datei test. Erwartet:2.01 gefunden:3.00"));

    // A root other than ORDERS leaves the list empty.
    prompt->Clear();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<SHOP version=\"2.00\"><ORDERS_DATA/></SHOP>");
    f.close();
    dialog.LoadOrders(file, true);
    EXPECT_EQ(dialog.TAOrderdate->RecordCount(), 0);
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST(OrdersFileValues, HexPairsAndSharpS)
{
    TScopedScriptedPrompt prompt;
    // Coding 2 reads hex pairs, and coding 0 takes the text as it is, trimmed. In both, ß becomes
    // ss.
    const struct {
        const char* Raw;
        int Coding;
        const char* Text;
    } cases[] = {
        {"412D313030", 2, "A-100"},
        {"4DFC6C6C6572", 2, "Müller"},     // Windows ANSI
        {"4772DF65", 2, "Grsse"},           // ß becomes ss
        {"  Straße 1 ", 0, "Strasse 1"},
        {"41ZZ42", 2, "AB"},                // a pair that is no number is reported and left out
    };
    for (const auto& c : cases) {
        QString text;
        TMDLSetBillDate::DecodeValue(text, QString::fromUtf8(c.Raw), c.Coding);
        EXPECT_EQ(text, QString::fromUtf8(c.Text)) << c.Raw;
    }
    // Only the ZZ pair raises a prompt, so all five cases together give exactly one.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith("Set Bill Date:"));
    // ParseDateTime drops the time of day: 10:20:30 becomes midnight.
    EXPECT_EQ(TMDLSetBillDate::ParseDateTime("2014-04-15 10:20:30"), QDateTime(QDate(2014, 4, 15), QTime(0, 0)));
}
