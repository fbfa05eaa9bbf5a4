/*
 * Drives the ledger and account setup dialogs through their widgets against a configuration
 * database created fresh for each test and a demo ERP database built once per process. Each test
 * finds widgets by object name with Child, acts on them with QTest clicks and keys or direct
 * setters, and then checks the result in three ways: through the SQL helpers Value and Count on
 * the shared connection, through the global settings objects, or through the stored settings file.
 * Prompts are answered from a script queued on Prompt before the click that raises them, and modal
 * dialogs are answered by a handler registered with OnNextModal before the click that opens them.
 * Rows inserted with Raw must be in place before a frame or dialog opens its tables. Frames built
 * by hand are released with Release before they are destroyed.
 */
#include "ShellDialogsTestSupport.h"
#include "export/ExcelSaveDialogAnswer.h"
#include "export/XlsxTestReader.h"
#include "base/UrlOpener.h"

#include "app/FRDATEVAddSachkontenSimple.h"
#include "app/FRDATEVLedger.h"
#include "app/FRDATEVVK.h"
#include "app/FRDATEVWSZusatzkosten.h"
#include "app/MDLJTLFibu.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "settings/Personenkonto.h"
#include "taxrules/ConfigDBERPOptions.h"
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MenuDispatcher.h"
#include "erp/reader/COMJTL.h"
#include "export/AddTax.h"
#include "settings/DATEVEXTF.h"
#include "settings/Flags.h"
#include "settings/DATEVVorlauf.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/Log.h"
#include "base/DayNumbers.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerLookups.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "settings/ui/ProgramReadSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A stand-in ERP database shared by the tests of this file.
QString StandInFile()
{
    // The lambda runs only on the first call, so every test in the process shares one demo file. A
    // failed build is recorded with ADD_FAILURE, but the file name is still returned, so later
    // steps fail on their own rather than here.
    static const TDemoDatabase* demo = [] {
        TDemoERPOptions options;
        options.Size = 40;
        // The database is a function-local static, so it outlives the lambda and the pointer kept
        // in demo stays valid for the rest of the process.
        static const TDemoDatabase built(options);
        if (!built.Ok())
            ADD_FAILURE() << built.Error().toStdString();
        return &built;
    }();
    return demo->File();
}

// Settings, the stand-in ERP, a configuration database made by the module's
// steps, and the home country DE.
class LedgerSetup : public ::testing::Test
{
protected:
    // Every test starts with logs in its own temporary folder, the ERP connection pointed at the
    // demo file over ODBC and a new configuration database in a temporary data folder. If
    // InitModules fails, the test stops before anything uses Module.
    void SetUp() override
    {
        SetLogFolder(m_log.path());
        ProcessWawiInfo().VersionKey = QStringLiteral("01-0006-0032-0000");
        TMSSQLParam& sql = GlobalLocal->JTL->SQLServer;
        sql.ServerType = TServerType::ODBC;
        // The connection string is the fixed prefix followed by the demo file's path, so every
        // test reads the same ERP rows.
        sql.Database = QStringLiteral("eazy;Database=") + StandInFile();
        // The data folder is passed with a trailing '/' and the file name separately. Db owns the
        // database, and Module points into it, so both are usable only while Db is alive.
        Db = std::make_unique<TConfigDatabase>(m_data.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                            QStringLiteral("Corrant"));
        Db->SetImportSettings(QString(), 1);
        ASSERT_TRUE(Db->InitModules());
        Module = Db->TaxLedgerModule.get();
        // DE is added as the only own country before the EU list is checked. As a result, the
        // filters, routes and rules built later treat DE as home, for example in the remark
        // "Eigene Land -> EU".
        Countries.TAOwnCountries()->Append();
        Countries.TAOwnCountries()->FieldByName("ISO").SetValue("DE");
        Countries.TAOwnCountries()->Post();
        Countries.CheckEUCountries();
        Countries.OwnISO = "DE";
    }
    // Db is reset here rather than left to the destructor. Members are destroyed in reverse order
    // of declaration, so m_data, and with it the database file, would otherwise be removed before
    // Db closes that file.
    void TearDown() override
    {
        Db.reset();
        SetLogFolder(QString());
    }

    // Runs one statement directly on the shared connection and commits it. A failing statement or
    // commit stops the test and prints the SQL. Each test calls Raw before it builds a frame or
    // dialog, so the rows are there when the tables are opened.
    void Raw(const QString& sql)
    {
        Db->Close();
        QSqlDatabase db = Db->SharedDatabase();
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
        ASSERT_TRUE(Db->Commit());
    }
    // Returns the first column of the first row, or an invalid QVariant when the query fails or
    // finds no row. toInt then gives 0 and toString an empty string, so a broken query reads like
    // an empty result.
    QVariant Value(const QString& sql)
    {
        QSqlQuery q(Db->SharedDatabase());
        if (!q.exec(sql) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // Counts the sales rules of client 1, optionally narrowed by an extra condition. For example,
    // Count("AUTOMATIC = 1") runs "select count(*) from TAXLEDGER where CLIENT = 1 and AUTOMATIC =
    // 1".
    int Count(const QString& where = QString())
    {
        return Value("select count(*) from TAXLEDGER where CLIENT = 1" + (where.isEmpty() ? QString() : " and " + where))
            .toInt();
    }
    // The frame on the sales rules, as the sales dialog prepares it.
    std::unique_ptr<TFRDATEVLedger> SalesFrame()
    {
        // The rule tables must be open before the frame is built on the module. A failure is
        // recorded, but the frame is still built and returned.
        EXPECT_TRUE(Module->OpenTables(true));
        auto frame = std::make_unique<TFRDATEVLedger>(Module, &Countries);
        // InitSales sets up the frame for sales rules before LoadFromSettings reads the stored
        // settings into it; the frame is shown only after both steps. Each caller calls Release on
        // the frame before the unique_ptr deletes it.
        frame->InitSales();
        frame->LoadFromSettings();
        frame->show();
        return frame;
    }
    // Collects the display text of one column for every row, in the model's current order.
    // Filtering and moving therefore show up as a changed list.
    static QStringList Column(QTableView* grid, int column)
    {
        QStringList list;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            list << grid->model()->index(r, column).data().toString();
        return list;
    }
    // The data module's table of payment methods and their debtor accounts.
    static std::unique_ptr<TMemTable> PaymentsTable()
    {
        // The table is created and opened empty. Tests either fill it themselves or let the dialog
        // load defaults into it. Currency takes up to four characters, which is enough for the
        // "NEU" and "CHF" values written below.
        auto payments = std::make_unique<TMemTable>("TAJTLPayments");
        payments->AddField("Debitor", TFieldType::Integer);
        payments->AddField("Payment", TFieldType::String, 100);
        payments->AddField("ID", TFieldType::Integer);
        payments->AddField("Currency", TFieldType::String, 4);
        payments->CreateTable();
        payments->Open();
        return payments;
    }
    // The titles of the columns a grid shows, in their order on screen.
    static QStringList ShownTitles(QTableView* grid)
    {
        QStringList titles;
        QHeaderView* header = grid->horizontalHeader();
        // Walks the header's visual positions and maps each one to its logical column, so a moved
        // column is listed where the user sees it. Hidden columns are skipped.
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!grid->isColumnHidden(c))
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        }
        return titles;
    }
    // The column of a grid whose title is shown as given, -1 when none.
    static int TitledColumn(QTableView* grid, const QString& title)
    {
        // Searches logical columns, skips hidden ones and returns the first title that matches.
        // The result can be passed straight to the model's index().
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c) && grid->model()->headerData(c, Qt::Horizontal).toString() == title)
                return c;
        return -1;
    }
    // Searches every check box below the group, not only its direct children, and returns nullptr
    // when no caption matches. Tests assert the result is non-null before they click it.
    static QCheckBox* Item(QGroupBox* group, const QString& caption)
    {
        for (QCheckBox* c : group->findChildren<QCheckBox*>())
            if (c->text() == caption)
                return c;
        return nullptr;
    }

    // Sandbox is read through Stored to check what a dialog wrote to the settings file. Prompt
    // answers message prompts from a script, in order, and records the caption and text of each
    // call.
    TShellSandbox Sandbox;
    TScopedScriptedPrompt Prompt;
    std::unique_ptr<TConfigDatabase> Db;
    TConfigDBTaxLedger* Module = nullptr;
    // Filled in SetUp and passed by pointer to every frame and dialog that needs the own-country
    // and EU lists.
    TEUCountrys Countries;
    // The additional-cost article table shared by the revenue dialog and the additional-cost
    // frame. Tests inspect TAAddTax on it directly.
    TAddTax AddTax;

private:
    QTemporaryDir m_data;
    QTemporaryDir m_log;
};

// Three automatic sales rules for client 1, all from DE: to DE at 19 with remark A, to AT at 20
// with remark B, and to FR at 20 with remark C. The one-letter remarks let tests follow the rows
// through column 17 of the grid.
const char* kThreeRules =
    "insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, REMARK, AUTOMATIC, ISEU, DOCTYPE) "
    "values (1, 19, 'DE', 'DE', 'DE', 2, '8400', 'A', 1, 0, 0), (1, 20, 'DE', 'AT', 'AT', 2, '8401', 'B', 1, 0, 0), "
    "(1, 20, 'DE', 'FR', 'FR', 2, '8402', 'C', 1, 0, 0)";

TEST_F(LedgerSetup, FiltersTickAndUntickCountries)
{
    Raw(kThreeRules);
    auto frame = SalesFrame();
    // Column 17 shows the remark, and all three rules start visible. VatRates holds each distinct
    // rate times ten, so 19 and 20 become 190 and 200.
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(frame->VatRates, (QVector<int>{190, 200}));
    ASSERT_NE(Item(Child<QGroupBox>(frame, "CGISOTax"), "AT"), nullptr);
    // The rate filter captions use a decimal comma: the stored 19 is shown as "19,0%".
    EXPECT_NE(Item(Child<QGroupBox>(frame, "CGTaxValue"), QString::fromUtf8("19,0%")), nullptr);
    EXPECT_EQ(Child<QTableView>(frame, "DBGLedgerMapping")->model()->headerData(9, Qt::Horizontal).toString(), QString::fromUtf8("Steuerschlüssel"));

    // The filter boxes start ticked. Clicking AT unticks it and hides rule B; clicking 19,0% then
    // hides rule A and leaves only C.
    Item(Child<QGroupBox>(frame, "CGISOTax"), "AT")->click();
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), (QStringList{"A", "C"}));
    Item(Child<QGroupBox>(frame, "CGTaxValue"), QString::fromUtf8("19,0%"))->click();
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), QStringList{"C"});
    // Nothing ticked shows every country again.
    QTest::mouseClick(Child<QToolButton>(frame, "SBCountrydeselect"), Qt::LeftButton);
    // After the country boxes are cleared, ticking 19,0% again leaves both rates ticked, so all
    // three rules show.
    Item(Child<QGroupBox>(frame, "CGTaxValue"), QString::fromUtf8("19,0%"))->click();
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), (QStringList{"A", "B", "C"}));
    frame->Release();
}

TEST_F(LedgerSetup, MappingGoesToExcelWithTheRatesAsNumbers)
{
    Raw(kThreeRules);
    auto frame = SalesFrame();
    // The recording opener is in place for the whole export, so any request to open the saved file
    // goes to it.
    TScopedRecordingUrlOpener opener;
    QTemporaryDir out;
    const QString file = out.filePath("Steuerzuordnung.xlsx");
    // The answer is registered before the click because the save dialog is modal and opens during
    // the click.
    AnswerExcelSaveDialog(file);
    QTest::mouseClick(Child<QToolButton>(frame, "SBVKOrdersToExcel"), Qt::LeftButton);
    // The grid is usable again once the export returns.
    EXPECT_TRUE(Child<QTableView>(frame, "DBGLedgerMapping")->isEnabled());

    const TXlsxTestReader x(file);
    ASSERT_TRUE(x.IsValid());
    EXPECT_EQ(x.SheetName(), "Tabelle1");
    // Row 1 holds the grid's visible titles in on-screen order. Rows 2 to 4 hold rules A, B and C,
    // so A2 is 19, A4 is 20 and there is no A5.
    EXPECT_EQ(x.RowTexts(1), ShownTitles(Child<QTableView>(frame, "DBGLedgerMapping")));
    // The rate is a number in the list's format; the ledger and the remark are texts.
    EXPECT_EQ(x.Cell("A2").Kind, "n");
    EXPECT_DOUBLE_EQ(x.Cell("A2").Value.toDouble(), 19);
    EXPECT_EQ(x.ColumnFormat(0), "#,##0.00");
    EXPECT_DOUBLE_EQ(x.Cell("A4").Value.toDouble(), 20);
    // The remark column is found by its title, and Letters turns its zero-based index into the
    // cell's column letters. Row 3 holds rule B.
    const int remark = int(x.RowTexts(1).indexOf("Bemerkung"));
    ASSERT_GE(remark, 0);
    EXPECT_EQ(x.Cell(TXlsxTestReader::Letters(remark) + "3").Value, "B");
    EXPECT_FALSE(x.Cells().contains("A5"));
    frame->Release();
}

TEST_F(LedgerSetup, MoveDuplicateAndAddRules)
{
    Raw(kThreeRules);
    auto frame = SalesFrame();
    Child<QTableView>(frame, "DBGLedgerMapping")->selectRow(0);
    // With A selected, moving down swaps it with B. The selection stays on A, so the following
    // move up restores the first order.
    QTest::mouseClick(Child<QToolButton>(frame, "SBAddLedgerDown"), Qt::LeftButton);
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), (QStringList{"B", "A", "C"}));
    QTest::mouseClick(Child<QToolButton>(frame, "SBAddLedgerUp"), Qt::LeftButton);
    EXPECT_EQ(Column(Child<QTableView>(frame, "DBGLedgerMapping"), 17), (QStringList{"A", "B", "C"}));
    Child<QTableView>(frame, "DBGLedgerMapping")->selectRow(1);
    // Copying rule B adds a rule whose remark is "Kopie B".
    QTest::mouseClick(Child<QToolButton>(frame, "SBCopyLine"), Qt::LeftButton);

    // A new rule through the navigator and the detail panel.
    Child<QToolBar>(frame, "DBNLedgerMapping")->findChild<QAction*>("DBNLedgerMappingInsert")->trigger();
    Child<QComboBox>(frame, "DBCBSourceISO")->setCurrentText("DE");
    // Only source and target are chosen; the stored TAXISO ends up as PL, the target.
    Child<QComboBox>(frame, "DBCBTargetISO")->setCurrentText("PL");
    Child<QLineEdit>(frame, "DBELedger")->setText("8403");
    // setText leaves the cursor at the end, so the typed 9 is appended and the ledger becomes
    // "84039".
    QTest::keyClicks(Child<QLineEdit>(frame, "DBELedger"), "9");
    Child<QToolBar>(frame, "DBNLedgerMapping")->findChild<QAction*>("DBNLedgerMappingPost")->trigger();
    // ApplyTables writes the cached rows so SQL can see them. Five rules result: the three
    // inserted, the copy and the new one. By ID, the new rule is the newest and the copy the
    // second newest.
    ASSERT_TRUE(Module->ApplyTables());
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(Value("select REMARK from TAXLEDGER order by ID desc limit 1 offset 1").toString(), "Kopie B");
    EXPECT_EQ(Value("select TAXISO from TAXLEDGER order by ID desc limit 1").toString(), "PL");
    EXPECT_EQ(Value("select LEDGER from TAXLEDGER order by ID desc limit 1").toString(), "84039");
    frame->Release();
}

TEST_F(LedgerSetup, PurchaseModeOffersNoCopyFromAnotherClientAndListsNewCountries)
{
    ASSERT_TRUE(Module->OpenTables(true));
    TFRDATEVLedger frame(Module, &Countries);
    // SeveralClients is on, yet purchase mode still hides both the copy button and the EU
    // assistant button.
    frame.SeveralClients = true;
    frame.InitPurchase();
    frame.FillFilterLists(true);
    frame.show();
    EXPECT_FALSE(Child<QToolButton>(frame, "SBCopyLedger")->isVisible());
    EXPECT_FALSE(Child<QToolButton>(frame, "SBCreateEUVat")->isVisible());
    EXPECT_EQ(Child<QGroupBox>(frame, "CGISOTax")->minimumHeight(), 28);
    TCachedTable& t = *Module->QUTaxLedgerPur;
    ASSERT_TRUE(t.Append());
    // The target is given in lower case. The country filter picks it up as "NL", already ticked,
    // while the frame stays open.
    SetRuleValues(t, {{"SOURCEISO", "DE"}, {"TARGETISO", "nl"}, {"LEDGER", 3400}});
    ASSERT_TRUE(t.Post());
    ASSERT_NE(Item(Child<QGroupBox>(frame, "CGISOTax"), "NL"), nullptr);
    EXPECT_TRUE(Item(Child<QGroupBox>(frame, "CGISOTax"), "NL")->isChecked());
    frame.Release();
}

// Fills the assistant's questions and confirms.
void AnswerAssistant(bool allRates = false, const QString& ledger4 = QString())
{
    // The handler answers the next modal assistant dialog, so it must be registered before the
    // click that opens it. The tax key field is filled with three spaces; the stored ISSUE then
    // comes out empty, as the first assistant test checks.
    OnNextModal<TMDLFibuAskEUVat>([allRates, ledger4](TMDLFibuAskEUVat* dialog) {
        if (allRates)
            Child<QRadioButton>(dialog, "RBAllVat")->setChecked(true);
        if (!ledger4.isEmpty())
            Child<QLineEdit>(dialog, "EEU1_EU1_Ledger")->setText(ledger4);
        Child<QLineEdit>(dialog, "EEU1_EU2_STKey")->setText("   ");
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    });
}

TEST_F(LedgerSetup, OSSAssistantCreatesTheRulesOnceAndClosesWhatItReplaces)
{
    // Four open rules: DE to AT without and with a VAT id (remarks egal and ja), DE to third
    // countries, and domestic. Of these, only the egal rule is closed by the assistant.
    Raw("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, REMARK) values "
        "(1, 20, 'DE', 'AT', 'AT', 2, '8401', 'egal'), (1, 20, 'DE', 'AT', 'AT', 1, '8402', 'ja'), "
        "(1, 0, 'DE', 'Drittl.', 'DE', 2, '8120', 'dritt'), (1, 19, 'DE', 'DE', 'DE', 2, '8400', 'inland')");
    auto frame = SalesFrame();
    // The grid shows only DE: the replaced AT rule is closed all the same.
    Item(Child<QGroupBox>(frame, "CGISOTax"), "AT")->click();
    // One OK is queued for the prompt shown while the assistant runs.
    Prompt->Script({Btn::OK});
    AnswerAssistant();
    QTest::mouseClick(Child<QToolButton>(frame, "SBCreateEUVat"), Qt::LeftButton);

    // 83 rules have a start of validity. Of these, 33 belong to each EU route, as the next comment
    // explains.
    EXPECT_EQ(Count("VALIDFROM is not null"), 83);
    // Home to every other EU country and every other EU country from the EU: a row for
    // each standard rate in force since the start, 27 countries with 33 rates (Finland,
    // Estonia, Luxembourg, Slovakia and Romania changed theirs).
    EXPECT_EQ(Count("REMARK like 'Eigene Land -> EU (%'"), 33);
    EXPECT_EQ(Count("REMARK like 'EU1 -> EU2 (%'"), 33);
    EXPECT_EQ(Count("REMARK like 'Eigene Land -> EU (EE)%'"), 3);
    // Only the replaced rule gets an end of validity, and it gets it even though AT is filtered
    // out of the grid.
    EXPECT_EQ(StoredDateToDate(Value("select VALIDTO from TAXLEDGER where REMARK = 'egal'")), QDate(2021, 6, 30));
    for (const char* open : {"ja", "dritt", "inland"})
        EXPECT_TRUE(Value(QStringLiteral("select VALIDTO from TAXLEDGER where REMARK = '%1'").arg(open)).isNull()) << open;
    // The same-country rules of these five countries get consecutive ledgers, 8321 to 8325, in
    // this order.
    QStringList same;
    for (const char* c : {"PL", "CZ", "ES", "FR", "IT"})
        same << Value(QStringLiteral("select LEDGER from TAXLEDGER where SOURCEISO = '%1' and TARGETISO = '%1'").arg(c))
                    .toString();
    EXPECT_EQ(same, (QStringList{"8321", "8322", "8323", "8324", "8325"}));
    EXPECT_EQ(Value("select count(*) from TAXLEDGER where REMARK = 'PL -> EU B2B' and USTID = 1").toInt(), 1);
    // The tax key answered with three spaces is stored as an empty ISSUE.
    EXPECT_EQ(Value("select ISSUE from TAXLEDGER where REMARK = 'EU1 -> EU2 (AT) Std. Steuer'").toString(), "");
    EXPECT_EQ(GlobalLocal->DATEV->EXTF->Version, 2);
    // The run leaves exactly one backup archive in the backup folder.
    const QStringList backups =
        QDir(GlobalLocal->DefaultConfigFolder() + "Backup").entryList({"Config_*_vor_OSS*.zip"}, QDir::Files);
    EXPECT_EQ(backups.size(), 1);

    // A second run with the same start adds nothing and takes the new ledgers.
    AnswerAssistant(false, "x9000y");
    QTest::mouseClick(Child<QToolButton>(frame, "SBCreateEUVat"), Qt::LeftButton);
    EXPECT_EQ(Count("VALIDFROM is not null"), 83);
    EXPECT_EQ(Value("select LEDGER from TAXLEDGER where SOURCEISO = 'IT' and TARGETISO = 'IT'").toString(), "9004");
    frame->Release();
}

TEST_F(LedgerSetup, OSSAssistantWithAllRates)
{
    auto frame = SalesFrame();
    // No rules are inserted beforehand. With every rate chosen, BE gets three rules on each route,
    // DE to BE and EU to BE, while DK gets one.
    AnswerAssistant(true);
    QTest::mouseClick(Child<QToolButton>(frame, "SBCreateEUVat"), Qt::LeftButton);
    EXPECT_EQ(Count("SOURCEISO = 'DE' and TARGETISO = 'BE'"), 3);
    EXPECT_EQ(Count("SOURCEISO = 'DE' and TARGETISO = 'DK'"), 1);
    EXPECT_EQ(Count("SOURCEISO = 'EU' and TARGETISO = 'BE'"), 3);
    frame->Release();
}

// The remark of every rule names its route, the country and whether the rate is
// the standard or a reduced one (Belgium: 21 %, 12 % and 6 %; Italy: 22 %, 10 %, 5 % and 4 %).
TEST_F(LedgerSetup, OSSAssistantRemarksNameRouteCountryAndRateKind)
{
    auto frame = SalesFrame();
    AnswerAssistant(true);
    QTest::mouseClick(Child<QToolButton>(frame, "SBCreateEUVat"), Qt::LeftButton);
    // Each remark is matched exactly by Count. For example, "EU1 -> EU1 (IT) erm. Steuer" must
    // match three rules, one for each reduced rate.
    const struct {
        const char* Remark;
        int Rules;
    } cases[] = {
        {"Eigene Land -> EU (BE) Std. Steuer", 1}, {"Eigene Land -> EU (BE) erm. Steuer", 2},
        {"EU1 -> EU2 (BE) Std. Steuer", 1},        {"EU1 -> EU2 (BE) erm. Steuer", 2},
        {"EU1 -> EU1 (IT) Std. Steuer", 1},        {"EU1 -> EU1 (IT) erm. Steuer", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Count(QStringLiteral("REMARK = '%1'").arg(QLatin1String(c.Remark))), c.Rules) << c.Remark;
    frame->Release();
}

TEST_F(LedgerSetup, MappingEditorColumnsByTargetSystem)
{
    // Each case sets the two edition switches and picks the sales or purchase side. It then gives
    // the expected title of the key column and which optional columns and edits must show.
    struct Case {
        const char* Name;
        bool Sage, BMD, Purchase;
        QString KeyTitle;
        bool Currency, Automatic, EUAccount, Branch;
    } const cases[] = {
        {"DATEV sales", false, false, false, QString::fromUtf8("Steuerschlüssel"), false, false, true, false},
        {"Sage sales", true, false, false, "Mwst-Code", true, true, false, false},
        {"BMD sales", false, true, false, "Steuercode", false, false, true, true},
        {"DATEV purchase", false, false, true, QString::fromUtf8("Steuerschlüssel"), false, false, true, false},
        {"Sage purchase", true, false, true, "Mwst-Code", true, true, false, false},
    };
    ASSERT_TRUE(Module->OpenTables(true));
    for (const Case& c : cases) {
        // The switches are set before the frame is built, and each case gets a new frame that lays
        // itself out from them.
        GlobalLocal->EditionSwitches.Sage = c.Sage;
        GlobalLocal->EditionSwitches.BMD = c.BMD;
        TFRDATEVLedger frame(Module, &Countries);
        if (c.Purchase)
            frame.InitPurchase();
        else
            frame.InitSales();
        frame.show();
        QTableView* grid = Child<QTableView>(frame, "DBGLedgerMapping");
        const QStringList titles = ShownTitles(grid);
        EXPECT_TRUE(titles.contains(c.KeyTitle)) << c.Name;
        // The key's label in the detail panel carries the same title as the key column.
        EXPECT_EQ(Child<QLabel>(frame, "LIssue")->text(), c.KeyTitle) << c.Name;
        EXPECT_EQ(titles.contains(QString::fromUtf8("Währung")), c.Currency) << c.Name;
        EXPECT_EQ(titles.contains("Automatic"), c.Automatic) << c.Name;
        EXPECT_EQ(titles.contains("EU\nKonto"), c.EUAccount) << c.Name;
        EXPECT_EQ(titles.contains("Filiale"), c.Branch) << c.Name;
        // The second issue edit shows only together with the branch column. The transfer-tax box
        // shows only together with the EU account column.
        EXPECT_EQ(Child<QLineEdit>(frame, "DBEIssue2")->isVisible(), c.Branch) << c.Name;
        EXPECT_EQ(Child<QCheckBox>(frame, "DBCBTransferTax")->isVisible(), c.EUAccount) << c.Name;
        frame.Release();
    }
}

// ---- Revenue ledgers --------------------------------------------------------

TEST_F(LedgerSetup, RevenuePresetsSetTheRatesFirst)
{
    // All sales rates are cleared so the first preset starts from empty fields.
    for (RSachKonto& r : GlobalLocal->DATEV->Sales.Rates)
        r = RSachKonto();
    TFRDATEVVK frame(&Countries);
    frame.Init();
    frame.LoadFromSettings();
    frame.show();
    QTest::mouseClick(Child<QPushButton>(frame, "BBSetSKR03"), Qt::LeftButton);
    auto ledgers = [&frame] {
        return QStringList{Child<QLineEdit>(frame, "EVD0")->text(), Child<QLineEdit>(frame, "EVD1a")->text(), Child<QLineEdit>(frame, "EVEU1a")->text(), Child<QLineEdit>(frame, "EVD2a")->text(),
                           Child<QLineEdit>(frame, "EVEU2a")->text(), Child<QLineEdit>(frame, "EVD3")->text(),  Child<QLineEdit>(frame, "EVEU3")->text()};
    };
    EXPECT_EQ(ledgers(), (QStringList{"8100", "8300", "8310", "8400", "8315", "8400", "8315"}));
    EXPECT_EQ(Child<QDoubleSpinBox>(frame, "EVUSt3")->value(), 16.0);
    // Clicking the same preset a second time leaves the ledgers unchanged.
    QTest::mouseClick(Child<QPushButton>(frame, "BBSetSKR03"), Qt::LeftButton);
    EXPECT_EQ(ledgers(), (QStringList{"8100", "8300", "8310", "8400", "8315", "8400", "8315"}));

    // A third rate of 10.6 is set and the forerun version attribute is set to 2 before the second
    // preset. That preset then fills six-digit ledgers.
    Child<QDoubleSpinBox>(frame, "EVUSt3")->setValue(10.6);
    GlobalLocal->DATEV->Forerun->VersionAttribute = 2;
    QTest::mouseClick(Child<QPushButton>(frame, "BBSetSKR04"), Qt::LeftButton);
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD0")->text(), "410000");
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD1a")->text(), "430000");
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD2a")->text(), "440000");
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD3")->text(), "434000");
    EXPECT_EQ(Child<QLineEdit>(frame, "EVEUStFrei")->text(), "412500");

    Child<QDoubleSpinBox>(frame, "EVUSt3")->setValue(7.26);
    // Rates are stored in tenths and rounded: 7.26 becomes 72.6, which is stored as 73.
    frame.SaveToSettings();
    EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[3].Vat, 73);
    EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[0].Ledger, "410000");
}

TEST_F(LedgerSetup, RevenueLedgerKeysLetEditingKeysThrough)
{
    TFRDATEVVK frame(&Countries);
    frame.show();
    // The letter is refused: "84a0" ends as "840" with a single prompt captioned
    // "Tastatureingabe".
    QTest::keyClicks(Child<QLineEdit>(frame, "EVD0"), "84a0");
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD0")->text(), "840");
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls().first().Caption, "Tastatureingabe");
    // Backspace removes the last 0, leaving "84". Left moves the cursor before the 4, and Delete
    // removes it, leaving "8". These editing keys raise no further prompt.
    QTest::keyClick(Child<QLineEdit>(frame, "EVD0"), Qt::Key_Backspace);
    QTest::keyClick(Child<QLineEdit>(frame, "EVD0"), Qt::Key_Left);
    QTest::keyClick(Child<QLineEdit>(frame, "EVD0"), Qt::Key_Delete);
    EXPECT_EQ(Child<QLineEdit>(frame, "EVD0")->text(), "8");
    EXPECT_EQ(Prompt->Calls().size(), 1);
}

// ---- General-ledger accounts dialog -----------------------------------------

TEST_F(LedgerSetup, GLDialogLayoutFollowsTheClientsRules)
{
    {
        TMDLSetupFibuGLAccounts dialog(Module, &Countries, &AddTax);
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        // RGVKLedgerItem1 manages the ledgers in this dialog and RGVKLedgerItem0 takes them from
        // the ERP, as the case names in a later test state. Each choice shows its own frames and
        // buttons.
        QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem1"), Qt::LeftButton);
        EXPECT_TRUE(Child<TFRDATEVVK>(dialog, "FRDATEVVK1")->isVisible());
        EXPECT_TRUE(Child<TFRDATEVWSZusatzkosten>(dialog, "FRDatevWSZusatzkosten1")->isVisible());
        EXPECT_TRUE(Child<QToolButton>(dialog, "SBNewLedgerMapping")->isVisible());
        EXPECT_FALSE(Child<TFRDATEVLedger>(dialog, "FRDATEVLedger1")->isVisible());
        EXPECT_FALSE(Child<QPushButton>(dialog, "BBJTLLedger")->isVisible());
        QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem0"), Qt::LeftButton);
        EXPECT_FALSE(Child<TFRDATEVVK>(dialog, "FRDATEVVK1")->isVisible());
        EXPECT_TRUE(Child<QPushButton>(dialog, "BBJTLLedger")->isVisible());
        EXPECT_TRUE(Child<QCheckBox>(dialog, "CBLedgerPrio")->isVisible());

        // The switch to the rules: asked, backed up, default rules stored.
        QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem1"), Qt::LeftButton);
        // Yes confirms the switch to rules, and OK acknowledges the message that follows.
        Prompt->Script({Btn::Yes, Btn::OK});
        QTest::mouseClick(Child<QToolButton>(dialog, "SBNewLedgerMapping"), Qt::LeftButton);
        EXPECT_TRUE(Child<TFRDATEVLedger>(dialog, "FRDATEVLedger1")->isVisible());
        EXPECT_FALSE(Child<QToolButton>(dialog, "SBNewLedgerMapping")->isVisible());
        // The dialog is closed with Abort, yet the checks below find 14 automatic rules and a
        // backup. The switch stores the default rules and writes the backup itself, without
        // waiting for Save.
        QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton);
    }
    EXPECT_EQ(Count("AUTOMATIC = 1"), 14);
    EXPECT_FALSE(QDir(GlobalLocal->DefaultConfigFolder() + "Backup").entryList({"Config_*.zip"}, QDir::Files).isEmpty());

    TMDLSetupFibuGLAccounts dialog(Module, &Countries, &AddTax);
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    dialog.show();
    // A new dialog opens in rule mode: the ERP choice hides both frames, and the own-ledger choice
    // now shows the rule frame instead of the revenue frame.
    QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem0"), Qt::LeftButton);
    EXPECT_FALSE(Child<TFRDATEVVK>(dialog, "FRDATEVVK1")->isVisible());
    EXPECT_FALSE(Child<TFRDATEVLedger>(dialog, "FRDATEVLedger1")->isVisible());
    QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem1"), Qt::LeftButton);
    EXPECT_TRUE(Child<TFRDATEVLedger>(dialog, "FRDATEVLedger1")->isVisible());
    // 19.0 is stored in tenths as 190.
    Child<QDoubleSpinBox>(dialog, "EVDepositsUSt0")->setValue(19.0);
    Child<QLineEdit>(dialog, "EVDeposits0")->setText("1718");
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
    // Choosing to manage the ledgers here leaves OrderLedger at 0 in memory.
    EXPECT_EQ(GlobalLocal->JTL->OrderLedger, 0);
    EXPECT_EQ(GlobalLocal->DATEV->Deposits.Rows[0].Vat, 190);
    // The file keeps the choice inverted: 1 for ledgers managed here.
    EXPECT_EQ(Sandbox.Stored("Client01/JTL/OrderLedger"), "1");
}

TEST_F(LedgerSetup, ERPLedgerOverviewMarksMissingLedgersRed)
{
    TMDLJTLFibu dialog;
    TCOMJTL reader(ProgramReadSettings());
    TERPGrid grid;
    // The reader fills the overview from the demo ERP database and returns the offset that Fill
    // needs.
    const int offset = reader.JTLFibuOverview(grid);
    dialog.VersionKey = "01-0000-0001-0000";
    dialog.Fill(grid, offset);
    ASSERT_GT(Child<QTableWidget>(dialog, "SGJTLFibu")->columnCount(), 9);
    TERPGrid blank;
    // Two rows of 14 columns: a header row of "T" and an empty data row, with -1 as the width of
    // every column.
    blank.Rows = {QStringList(14, "T"), QStringList(14, QString())};
    blank.ColWidths = QVector<int>(14, -1);
    dialog.Fill(blank, 0);
    // The empty cell in column 9 of the data row is red, while column 8 is not coloured and the
    // header row never is.
    EXPECT_EQ(dialog.CellColour(1, 9), QColor(Qt::red));
    EXPECT_FALSE(dialog.CellColour(1, 8).isValid());
    EXPECT_FALSE(dialog.CellColour(0, 9).isValid());
    // Names and accounts are shaded in the colours of the legend, by group.
    EXPECT_EQ(dialog.ColumnColour(8), dialog.ColumnColour(9));
    EXPECT_NE(dialog.ColumnColour(9), dialog.ColumnColour(11));
    EXPECT_NE(dialog.ColumnColour(11), dialog.ColumnColour(13));
    EXPECT_FALSE(dialog.ColumnColour(7).isValid());
    // The version key is read when colours are asked for, so changing it after Fill turns cell 7
    // of the data row red and shades column 6.
    dialog.VersionKey = "00-0009-9000-0000";
    EXPECT_EQ(dialog.CellColour(1, 7), QColor(Qt::red));
    EXPECT_TRUE(dialog.ColumnColour(6).isValid());
}

// ---- Personal accounts, creditor and payment dialogs ------------------------

TEST_F(LedgerSetup, PersonalAccountsPanelsDuplicateAndReload)
{
    auto table = PaymentsTable();
    TMemTable& payments = *table;
    // The dialog works on the table owned by this test. Because table is declared before dialog,
    // the dialog is destroyed first.
    TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    dialog.show();
    // Item0 shows both debtor panels, and Item1 hides only the "plus" panel.
    Child<QRadioButton>(dialog, "RGDATEVPKTypItem0")->click();
    EXPECT_TRUE(Child<QWidget>(dialog, "PDebitorPlus")->isVisible());
    EXPECT_TRUE(Child<QWidget>(dialog, "PDebitorDefault")->isVisible());
    Child<QRadioButton>(dialog, "RGDATEVPKTypItem1")->click();
    EXPECT_FALSE(Child<QWidget>(dialog, "PDebitorPlus")->isVisible());
    EXPECT_TRUE(Child<QWidget>(dialog, "PDebitorDefault")->isVisible());
    // Unticking direct debit hides the box for the days until payment is due.
    Child<QCheckBox>(dialog, "CBPKLastschrift")->setChecked(false);
    EXPECT_FALSE(Child<QSpinBox>(dialog, "SEFaelligTage")->isVisible());

    // Loading the default payments a second time adds no records.
    QTest::mouseClick(Child<QToolButton>(dialog, "SBDefaultJTLPayment"), Qt::LeftButton);
    const int loaded = payments.RecordCount();
    ASSERT_GT(loaded, 0);
    QTest::mouseClick(Child<QToolButton>(dialog, "SBDefaultJTLPayment"), Qt::LeftButton);
    EXPECT_EQ(payments.RecordCount(), loaded);
    Child<QTableView>(dialog, "DBGJTLPayments")->selectRow(0);
    // A new payment copies the payment method of the selected first row into a record appended at
    // the end, with currency "NEU".
    QTest::mouseClick(Child<QPushButton>(dialog, "BBNewPayment"), Qt::LeftButton);
    ASSERT_EQ(payments.RecordCount(), loaded + 1);
    EXPECT_EQ(payments.RecordAt(loaded).AsString("Currency"), "NEU");
    EXPECT_EQ(payments.RecordAt(loaded).AsString("Payment"), payments.RecordAt(0).AsString("Payment"));

    // The payment terms are loaded into their own grid, and the save below stores them for client
    // 1.
    QTest::mouseClick(Child<QToolButton>(dialog, "SBJTLPaymentTarget"), Qt::LeftButton);
    EXPECT_GT(Child<QTableView>(dialog, "DBGPaymentTarget")->model()->rowCount(), 0);
    Child<QLineEdit>(dialog, "EKontoDebitorDefault")->setText("70000");
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), int(mrOk));
    // The Item1 choice is stored as type 1.
    EXPECT_EQ(GlobalLocal->DATEV->Debtor->sub_ledger_account_type, 1);
    EXPECT_EQ(GlobalLocal->DATEV->Debtor->customer_account_default, "70000");
    EXPECT_GT(Value("select count(*) from PAYMENTTARGET where CLIENT = 1").toInt(), 0);
}

TEST_F(LedgerSetup, PersonalAccountsEditsFollowTheCurrentRow)
{
    auto table = PaymentsTable();
    TMemTable& payments = *table;
    // Both payments are appended before the dialog is built, so its grid opens on them.
    for (const auto& [debtor, payment] : {std::pair{65000, "PayPal"}, std::pair{65001, "Rechnung"}}) {
        payments.Append();
        payments.FieldByName("Debitor").SetValue(debtor);
        payments.FieldByName("Payment").SetValue(payment);
        payments.Post();
    }
    {
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        EXPECT_EQ(ShownTitles(Child<QTableView>(dialog, "DBGJTLPayments")),
                  QStringList({"Debitor", "ID", "Zahlungsart", QString::fromUtf8("Währung")}));
        // Selecting a row moves every bound edit to that row's values.
        Child<QTableView>(dialog, "DBGJTLPayments")->selectRow(1);
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBEPayment")->text(), "Rechnung");
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBEDebitor")->text(), "65001");
        // The currency is written in capitals.
        Child<QLineEdit>(dialog, "DBECurrency")->setFocus();
        QTest::keyClicks(Child<QLineEdit>(dialog, "DBECurrency"), "chf");
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBECurrency")->text(), "CHF");
        EXPECT_EQ(payments.RecordAt(1).AsString("Currency"), "CHF");
        EXPECT_TRUE(payments.RecordAt(0).AsString("Currency").isEmpty());

        // Payment terms: the edits write the current term, days take digits only.
        QTest::mouseClick(Child<QToolButton>(dialog, "SBJTLPaymentTarget"), Qt::LeftButton);
        ASSERT_GT(Child<QTableView>(dialog, "DBGPaymentTarget")->model()->rowCount(), 0);
        EXPECT_EQ(ShownTitles(Child<QTableView>(dialog, "DBGPaymentTarget")),
                  QStringList({"ID", "Zahlungsart", "Typ", "Zahlungsziel in Tagen", "Skonto"}));
        Child<QTableView>(dialog, "DBGPaymentTarget")->selectRow(0);
        // The first term is 14 days. The cursor is put at the end, and the prompt log is cleared
        // so only prompts raised from here on are counted.
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBETermsofPayment")->text(), "14");
        Child<QLineEdit>(dialog, "DBETermsofPayment")->setFocus();
        Child<QLineEdit>(dialog, "DBETermsofPayment")->end(false);
        Prompt->Clear();
        // Backspace leaves "1" and the typed 0 makes "10". The x is refused with one prompt.
        QTest::keyClick(Child<QLineEdit>(dialog, "DBETermsofPayment"), Qt::Key_Backspace);
        QTest::keyClicks(Child<QLineEdit>(dialog, "DBETermsofPayment"), "0x");
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBETermsofPayment")->text(), "10");
        ASSERT_EQ(Prompt->Calls().size(), 1);
        EXPECT_EQ(Prompt->Calls().at(0).Text, "Es sind nur Zahlen erlaubt.");
        Child<QComboBox>(dialog, "DBLCBTyp")->setCurrentIndex(1);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // test emits it to make the dialog write the type.
        emit Child<QComboBox>(dialog, "DBLCBTyp")->activated(1);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    }
    // These checks run after the dialog's scope has ended and read what its save stored.
    EXPECT_EQ(Value("select PAYMENTTARGET from PAYMENTTARGET order by ID limit 1").toInt(), 10);
    EXPECT_EQ(Value("select TYP from PAYMENTTARGET order by ID limit 1").toInt(), 1);
}

TEST_F(LedgerSetup, CreditorAndPaymentLedgerDialogs)
{
    {
        TMDLSetupFibuPAPurchase dialog;
        dialog.Init(TOwnPosition(0, 0, 800, 600));
        dialog.show();
        // Item0 shows the "plus" panel and hides both the default panel and the due-date panel.
        Child<QRadioButton>(dialog, "RGDATEVPKEKTypItem0")->click();
        EXPECT_TRUE(Child<QWidget>(dialog, "PKreditorPlus")->isVisible());
        EXPECT_FALSE(Child<QWidget>(dialog, "PKreditorDefault")->isVisible());
        EXPECT_FALSE(Child<QWidget>(dialog, "PDueDate")->isVisible());
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
        // The default creditor account is stored even though nothing was typed into it.
        EXPECT_EQ(GlobalLocal->DATEV->Creditor->customer_account_default, "79000");
    }
    TMDLJTLPaymentSetup payment;
    payment.Init(TOwnPosition(0, 0, 800, 600));
    payment.show();
    EXPECT_EQ(Child<QLineEdit>(payment, "ESachKontoZahlung")->text(), "1200");
    // The edit starts at 1200, and the entered 1360 is stored as a number.
    Child<QLineEdit>(payment, "ESachKontoZahlung")->setText("1360");
    QTest::mouseClick(Child<QPushButton>(payment, "BBSave"), Qt::LeftButton);
    EXPECT_EQ(GlobalLocal->JTL->PaymentLedger, 1360);
}

// ---- Purchase ledgers -------------------------------------------------------

TEST_F(LedgerSetup, PurchaseLedgersPresetsSortingAndSwitch)
{
    // 106 tenths is 10.6 %, which the rate combo offers as the whole percent "10".
    GlobalLocal->DATEV->Purchase.Rates[3].Vat = 106;
    TMDLSetupFibuGLAccountsPurchase dialog(Module, &Countries, nullptr);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    EXPECT_TRUE(Child<TFRDATEVEK>(dialog, "FRDatevEK1")->isVisible());
    EXPECT_FALSE(Child<TFRDATEVLedger>(dialog, "FRDatevLedger1")->isVisible());
    EXPECT_NE(Child<QComboBox>(dialog, "DBCBSachUSt")->findText("10"), -1);
    TFRDATEVEK& ek = *Child<TFRDATEVEK>(dialog, "FRDatevEK1");
    // The first rate is 0 and the second 20. The preset fills 7 into the zero one, keeps 20, and
    // leaves EVUStEK0 at 0.
    Child<QDoubleSpinBox>(ek, "EVUStEK1a")->setValue(0.0);
    Child<QDoubleSpinBox>(ek, "EVUStEK2a")->setValue(20.0);
    QTest::mouseClick(Child<QPushButton>(ek, "BBSetSKR4"), Qt::LeftButton);
    EXPECT_EQ(Child<QDoubleSpinBox>(ek, "EVUStEK0")->value(), 0.0);
    EXPECT_EQ(Child<QDoubleSpinBox>(ek, "EVUStEK1a")->value(), 7.0);
    EXPECT_EQ(Child<QDoubleSpinBox>(ek, "EVUStEK2a")->value(), 20.0);
    EXPECT_EQ(Child<QLineEdit>(ek, "EVEUStFreiEK")->text(), "5550");
    EXPECT_EQ(Child<QLineEdit>(ek, "EVEDrittFreiEK")->text(), "5551");

    // The additional purchase rules: sorting by article hides the move buttons.
    TFRFibuAdditionalLedger& add = *Child<TFRFibuAdditionalLedger>(dialog, "FRFibuAdditionalLedger1");
    // Menu row 1 shows the page of additional rules, and row 0 returns to the main page.
    Child<QListWidget>(dialog, "ECGLLedgerImageMenu")->setCurrentRow(1);
    EXPECT_TRUE(Child<QToolButton>(add, "SBAddLedgerUp")->isVisible());
    // A title click on the article column hides the move buttons. A title click on column 10 shows
    // them again.
    add.DBGAddLedgerTitleClick(add.Column("ARTNO"));
    EXPECT_FALSE(Child<QToolButton>(add, "SBAddLedgerUp")->isVisible());
    add.DBGAddLedgerTitleClick(10);
    EXPECT_TRUE(Child<QToolButton>(add, "SBAddLedgerUp")->isVisible());
    Child<QListWidget>(dialog, "ECGLLedgerImageMenu")->setCurrentRow(0);

    // The Beta flag is switched on before the switch to rules, in the same way as in the purchase
    // cost-kind test.
    GlobalLocal->Flags->Beta = true;
    Prompt->Script({Btn::Yes, Btn::OK});
    QTest::mouseClick(Child<QToolButton>(dialog, "SBNewLedgerMapping"), Qt::LeftButton);
    EXPECT_TRUE(Child<TFRDATEVLedger>(dialog, "FRDatevLedger1")->isVisible());
    EXPECT_FALSE(Child<TFRDATEVEK>(dialog, "FRDatevEK1")->isVisible());
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    // The switch stores 13 purchase rules for client 1.
    EXPECT_EQ(Value("select count(*) from TAXLEDGERPURCHASE where CLIENT = 1").toInt(), 13);
    // Opened in the simple mode: the standard accounts are stored.
    EXPECT_EQ(GlobalLocal->DATEV->Purchase.Rates[2].Vat, 200);

    // A new dialog opens straight in rule mode and hides the conversion panel.
    TMDLSetupFibuGLAccountsPurchase again(Module, &Countries, nullptr);
    again.Init(TOwnPosition(0, 0, 1200, 900));
    again.show();
    EXPECT_TRUE(Child<TFRDATEVLedger>(again, "FRDatevLedger1")->isVisible());
    EXPECT_FALSE(Child<QWidget>(again, "PConvertLedger")->isVisible());
}

// ---- EU settings ------------------------------------------------------------

TEST_F(LedgerSetup, EUSettingsCurrencyGridKeepsItsRows)
{
    Raw("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('USD', 0.91, 24290, '03/2024')");
    ProcessWawiInfo().DefaultCurrency = "EUR";
    TMDLSetupFibuEUCommon dialog(Module, &Countries);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    TFRDATEVEU& frame = *Child<TFRDATEVEU>(dialog, "FRDATEVEU1");
    // The factor column is titled from the default currency: "EUR" gives "= x EUR".
    EXPECT_EQ(Child<QTableView>(frame, "DBGCurrency")->model()->headerData(1, Qt::Horizontal).toString(), "= x EUR");
    EXPECT_EQ(Child<QCheckBox>(frame, "CBDATEVFremdwaehrung")->text(), QString::fromUtf8("Fremdwährung in EUR umrechnen"));
    // The currency navigator has no insert or delete action, so the grid keeps its one row.
    EXPECT_EQ(Child<QToolBar>(frame, "DBNCurrency")->findChild<QAction*>("DBNCurrencyInsert"), nullptr);
    EXPECT_EQ(Child<QToolBar>(frame, "DBNCurrency")->findChild<QAction*>("DBNCurrencyDelete"), nullptr);
    EXPECT_EQ(Child<QTableView>(frame, "DBGCurrency")->model()->rowCount(), 1);
    // The period is edited through the model. The save stores it and adds no row.
    Child<QTableView>(frame, "DBGCurrency")->model()->setData(Child<QTableView>(frame, "DBGCurrency")->model()->index(0, 2), "04/2024");
    Child<QCheckBox>(frame, "CBDATEVFremdwaehrung")->setChecked(true);
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    EXPECT_TRUE(GlobalLocal->DATEV->CalcForeignCurrency);
    EXPECT_EQ(Value("select DATERANGE from TAXCURRENCY").toString(), "04/2024");
    EXPECT_EQ(Value("select count(*) from TAXCURRENCY").toInt(), 1);
}

// Both ledger frames carry "Konten mit gleichem Sachkonto und Steuerschlüssel
// kumulieren": each shows the setting, and the one on show stores it.
TEST_F(LedgerSetup, GLDialogAccumulateFollowsTheFrameShown)
{
    struct Case {
        const char* Name;
        bool Rules;        // switched to the ledger-mapping rules first
        const char* Mode;  // "aus JTL übernehmen" or "selbst verwalten"
        const char* Shown; // the frame whose box is clicked, none when both are hidden
    };
    const Case cases[] = {
        {"revenue ledgers", false, "RGVKLedgerItem1", "FRDATEVVK1"},
        {"ledgers from the ERP", false, "RGVKLedgerItem0", nullptr},
        {"ledger-mapping rules", true, "RGVKLedgerItem1", "FRDATEVLedger1"},
    };
    for (const Case& c : cases) {
        // Every case starts with accumulation on and a new dialog. The configuration database is
        // shared across cases, so switching to rules in one case changes what the next dialog
        // opens with.
        SCOPED_TRACE(c.Name);
        GlobalLocal->DATEV->LedgerAccumulate = true;
        TMDLSetupFibuGLAccounts dialog(Module, &Countries, &AddTax);
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem1"), Qt::LeftButton);
        // The switch is made only while its button is visible, which is true only until the rules
        // exist.
        if (c.Rules && Child<QToolButton>(dialog, "SBNewLedgerMapping")->isVisible()) {
            Prompt->Script({Btn::Yes, Btn::OK});
            QTest::mouseClick(Child<QToolButton>(dialog, "SBNewLedgerMapping"), Qt::LeftButton);
        }
        QTest::mouseClick(Child<QRadioButton>(dialog, c.Mode), Qt::LeftButton);
        for (const char* frame : {"FRDATEVVK1", "FRDATEVLedger1"})
            EXPECT_TRUE(Child<QCheckBox>(*Child<QWidget>(dialog, frame), "CBKontenKumul")->isChecked()) << frame;
        if (c.Shown) {
            QCheckBox* box = Child<QCheckBox>(*Child<QWidget>(dialog, c.Shown), "CBKontenKumul");
            ASSERT_TRUE(box->isVisible());
            // The visible box is clicked, which unticks it, and the save stores false. When both
            // frames are hidden, nothing is clicked and the setting stays true.
            QTest::mouseClick(box, Qt::LeftButton);
        } else {
            EXPECT_FALSE(Child<QWidget>(dialog, "FRDATEVVK1")->isVisible());
            EXPECT_FALSE(Child<QWidget>(dialog, "FRDATEVLedger1")->isVisible());
        }
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), int(mrOk));
        EXPECT_EQ(GlobalLocal->DATEV->LedgerAccumulate, c.Shown == nullptr);
    }
}

// ---- Additional-cost articles and additional rules --------------------------

TEST_F(LedgerSetup, GLDialogAdditionalCostArticles)
{
    {
        TMDLSetupFibuGLAccounts dialog(Module, &Countries, &AddTax);
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        QTest::mouseClick(Child<QRadioButton>(dialog, "RGVKLedgerItem1"), Qt::LeftButton);
        TFRDATEVWSZusatzkosten& costs = *Child<TFRDATEVWSZusatzkosten>(dialog, "FRDatevWSZusatzkosten1");
        ASSERT_TRUE(costs.isVisible());
        // The ERP edition: articles by their number, no web-shop columns.
        EXPECT_EQ(ShownTitles(Child<QTableView>(costs, "DBGZusatzkosten")),
                  QStringList({"JTL Artikelnummer", "Konto", "automatik-Konto"}));
        EXPECT_FALSE(Child<QGroupBox>(costs, "RGAddArtShop")->isVisible());
        EXPECT_FALSE(Child<QCheckBox>(costs, "CBSplitShipping")->isVisible());

        // The default articles, once each however often they are loaded.
        QTest::mouseClick(Child<QToolButton>(costs, "SBDefaultAdditionalKonto"), Qt::LeftButton);
        // The first load adds the default articles, including the shipping article. A second load
        // adds none, and the grid shows exactly the loaded rows.
        const int loaded = AddTax.TAAddTax->RecordCount();
        EXPECT_GT(loaded, 0);
        EXPECT_TRUE(AddTax.ContainsArticle("jtl_shipping"));
        QTest::mouseClick(Child<QToolButton>(costs, "SBDefaultAdditionalKonto"), Qt::LeftButton);
        EXPECT_EQ(AddTax.TAAddTax->RecordCount(), loaded);
        EXPECT_EQ(Child<QTableView>(costs, "DBGZusatzkosten")->model()->rowCount(), loaded);

        // An account typed into the grid lands in the article table.
        const int account = TitledColumn(Child<QTableView>(costs, "DBGZusatzkosten"), "Konto");
        ASSERT_GE(account, 0);
        Child<QTableView>(costs, "DBGZusatzkosten")->model()->setData(Child<QTableView>(costs, "DBGZusatzkosten")->model()->index(0, account), 4750);
        EXPECT_EQ(AddTax.TAAddTax->RecordAt(0).AsInteger("ledger"), 4750);

        // With articles the switch to the rules only tells what to do first.
        Prompt->Clear();
        Prompt->Script({Btn::OK});
        QTest::mouseClick(Child<QToolButton>(dialog, "SBNewLedgerMapping"), Qt::LeftButton);
        ASSERT_EQ(Prompt->Calls().size(), 1);
        EXPECT_TRUE(Prompt->Calls().at(0).Text.contains("Zusätzliche Kontenzuordnung"));
        EXPECT_FALSE(Child<TFRDATEVLedger>(dialog, "FRDATEVLedger1")->isVisible());
        QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton);
    }
    // No sales rules were written, because the switch was refused.
    EXPECT_EQ(Count(), 0);
}

TEST_F(LedgerSetup, AdditionalCostColumnsByEdition)
{
    // The switches are saved here and restored after the loop, since each case overwrites
    // SourceKind and SourceVariant.
    const TEditionSwitches saved = GlobalLocal->EditionSwitches;
    struct Case {
        qint32 Kind, Variant;
        QStringList Titles;
        bool Shop;
    } const cases[] = {
        {0, 0, {"JTL Artikelnummer", "Konto", "automatik-Konto"}, false},
        {1, 0, {"Bezeichnung", "USt.", "Konto", "automatik-Konto"}, false},
        {3, 2, {"Bezeichnung", "USt.", "brutto", "minus", "Konto", "automatik-Konto"}, true},
        {3, 0, {"Bezeichnung", "Konto", "automatik-Konto"}, false},
    };
    for (const Case& c : cases) {
        GlobalLocal->EditionSwitches.SourceKind = c.Kind;
        GlobalLocal->EditionSwitches.SourceVariant = c.Variant;
        TFRDATEVWSZusatzkosten frame(&AddTax);
        frame.InitFrame();
        frame.show();
        // The expected columns depend only on the kind and variant pair of the case. Only the case
        // that shows the shop choice also shows the split-shipping box.
        EXPECT_EQ(ShownTitles(Child<QTableView>(frame, "DBGZusatzkosten")), c.Titles) << c.Kind << "/" << c.Variant;
        EXPECT_EQ(Child<QGroupBox>(frame, "RGAddArtShop")->isVisible(), c.Shop);
        EXPECT_EQ(Child<QCheckBox>(frame, "CBSplitShipping")->isVisible(), c.Shop);
        if (c.Shop) {
            // xt4 has no tax, gross and minus columns.
            QTest::mouseClick(Child<QRadioButton>(frame, "RGAddArtShopItem1"), Qt::LeftButton);
            EXPECT_FALSE(frame.FieldVisible("bruttonetto"));
            QTest::mouseClick(Child<QRadioButton>(frame, "RGAddArtShopItem0"), Qt::LeftButton);
            EXPECT_TRUE(frame.FieldVisible("bruttonetto"));
        }
    }
    GlobalLocal->EditionSwitches = saved;
}

TEST_F(LedgerSetup, PurchaseAdditionalCostKindsReloadAppends)
{
    // A purchase cost-kind table with one own row, ID 999999 and ledger 3800, owned by the test
    // and passed to the dialog.
    TMemTable kinds(QStringLiteral("TAAddEKTax"));
    kinds.AddField("ID", TFieldType::Integer);
    kinds.AddField("article", TFieldType::String, 100);
    kinds.AddField("tax", TFieldType::Float);
    kinds.AddField("bruttonetto", TFieldType::Boolean);
    kinds.AddField("automatic", TFieldType::Boolean);
    kinds.AddField("ledger", TFieldType::Integer);
    kinds.AddField("minus", TFieldType::Boolean);
    kinds.CreateTable();
    kinds.Open();
    kinds.Append();
    kinds.FieldByName("ID").SetValue(999999);
    kinds.FieldByName("article").SetValue("Eigene Kosten");
    kinds.FieldByName("ledger").SetValue(3800);
    kinds.Post();

    TMDLSetupFibuGLAccountsPurchase dialog(Module, &Countries, &kinds);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    QWidget* fees = Child<QWidget>(dialog, "PDatevEKLedgerAddFees");
    ASSERT_TRUE(fees->isVisible());
    EXPECT_EQ(ShownTitles(Child<QTableView>(dialog, "DBGAddEKTax")),
              QStringList({"ID", "Bezeichnung", "brutto", "minus", "Konto", "automatik-Konto"}));
    // The additional-ledger frame has a button of the same name; this is the panel's.
    QTest::mouseClick(Child<QToolButton>(fees, "SBDefaultAdditionalEKKonto"), Qt::LeftButton);
    // The first load adds default kinds, and a second load adds none. The own row keeps its
    // ledger.
    const int afterFirst = kinds.RecordCount();
    EXPECT_GT(afterFirst, 1);
    QTest::mouseClick(Child<QToolButton>(fees, "SBDefaultAdditionalEKKonto"), Qt::LeftButton);
    EXPECT_EQ(kinds.RecordCount(), afterFirst);
    ASSERT_TRUE(kinds.Locate("ID", {999999}));
    EXPECT_EQ(kinds.FieldByName("ledger").AsInteger(), 3800);
    // With kinds in the simple table the switch is refused.
    GlobalLocal->Flags->Beta = true;
    Prompt->Clear();
    Prompt->Script({Btn::OK});
    QTest::mouseClick(Child<QToolButton>(dialog, "SBNewLedgerMapping"), Qt::LeftButton);
    EXPECT_EQ(Prompt->Calls().size(), 1);
    // No purchase rules were written. The Beta flag is switched off again at the end.
    EXPECT_EQ(Value("select count(*) from TAXLEDGERPURCHASE").toInt(), 0);
    GlobalLocal->Flags->Beta = false;
}

TEST_F(LedgerSetup, AdditionalRuleEditsFollowTheCurrentRule)
{
    // Two purchase rules: AID 7 is automatic with remark erste, AID 8 is not automatic with remark
    // zweite.
    Raw("insert into TAXADDLEDGERPURCHASE (CLIENT, AID, VAT, ARTNO, TAXISO, USTID, LEDGER, ISSUE1, AUTOMATIC, REMARK) "
        "values (1, 7, 19, 'Fracht', 'DE', 0, 3800, '', 1, 'erste'), (1, 8, 7, 'Porto', 'DE', 0, 4910, '', 0, 'zweite')");
    GlobalLocal->DATEV->Sales.Rates[5].Vat = 106;
    GlobalLocal->JTL->OrderLedger = 1;
    {
        TMDLSetupFibuGLAccountsPurchase dialog(Module, &Countries, nullptr);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        Child<QListWidget>(dialog, "ECGLLedgerImageMenu")->setCurrentRow(1);
        TFRFibuAdditionalLedger& add = *Child<TFRFibuAdditionalLedger>(dialog, "FRFibuAdditionalLedger1");
        // A stored rate of 10.6 % is offered as whole percent.
        EXPECT_NE(Child<QComboBox>(add, "DBCBVAT")->findText("10"), -1);
        EXPECT_EQ(Child<QCheckBox>(add, "DBCBAutomatic")->isVisible(), true);
        EXPECT_EQ(add.LabelOf(Child<QLineEdit>(add, "DBEIssue"))->text(), QString::fromUtf8("Steuerschlüssel"));
        Child<QTableView>(add, "DBGAddLedger")->selectRow(0);
        EXPECT_EQ(Child<QLineEdit>(add, "DBELedger")->text(), "3800");
        EXPECT_TRUE(Child<QCheckBox>(add, "DBCBAutomatic")->isChecked());
        Child<QTableView>(add, "DBGAddLedger")->selectRow(1);
        EXPECT_EQ(Child<QLineEdit>(add, "DBELedger")->text(), "4910");
        EXPECT_EQ(Child<QLineEdit>(add, "DBERemark")->text(), "zweite");
        EXPECT_FALSE(Child<QCheckBox>(add, "DBCBAutomatic")->isChecked());
        // The ledger is cleared and then typed as 4911. The click ticks the automatic box for rule
        // 8 only; rule 7 keeps 3800.
        Child<QLineEdit>(add, "DBELedger")->clear();
        QTest::keyClicks(Child<QLineEdit>(add, "DBELedger"), "4911");
        QTest::mouseClick(Child<QCheckBox>(add, "DBCBAutomatic"), Qt::LeftButton);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    }
    EXPECT_EQ(Value("select LEDGER from TAXADDLEDGERPURCHASE where AID = 8").toInt(), 4911);
    EXPECT_EQ(Value("select AUTOMATIC from TAXADDLEDGERPURCHASE where AID = 8").toBool(), true);
    EXPECT_EQ(Value("select LEDGER from TAXADDLEDGERPURCHASE where AID = 7").toInt(), 3800);

    // Sage: currency column, VAT code instead of tax key, no automatic accounts.
    GlobalLocal->EditionSwitches.Sage = true;
    TMDLSetupFibuGLAccountsPurchase sage(Module, &Countries, nullptr);
    sage.Init(TOwnPosition(0, 0, 1200, 900));
    sage.show();
    Child<QListWidget>(sage, "ECGLLedgerImageMenu")->setCurrentRow(1);
    TFRFibuAdditionalLedger& add = *Child<TFRFibuAdditionalLedger>(sage, "FRFibuAdditionalLedger1");
    const QStringList titles = ShownTitles(Child<QTableView>(add, "DBGAddLedger"));
    EXPECT_TRUE(titles.contains(QString::fromUtf8("Währung")));
    EXPECT_TRUE(titles.contains("Mwst-Code"));
    EXPECT_FALSE(titles.contains("Automatik"));
    EXPECT_FALSE(Child<QCheckBox>(add, "DBCBAutomatic")->isVisible());
    EXPECT_EQ(add.LabelOf(Child<QLineEdit>(add, "DBEIssue"))->text(), "Mwst-Code");
    GlobalLocal->EditionSwitches.Sage = false;
}

TEST_F(LedgerSetup, SalesAdditionalRulesEditAndSourceCountry)
{
    // One simple sales rule for the shipping article with source '-', read back after the dialog
    // edits it.
    Raw("insert into TAXLEDGERSIMPLE (CLIENT, VAT, COUNTRY, USTID, ARTNO, LEDGER, ISSUE, REMARK, AUTOMATIC, SOURCEISO) "
        "values (1, 19, 'DE', 'egal', 'jtl_shipping', '8400', '', 'Versand', 1, '-')");
    // With this edition switch on, the rule grid gets a "geliefert aus" column and a source edit.
    GlobalLocal->EditionSwitches.VATService = true;
    TMDLSetupFibuGLAccounts dialog(Module, &Countries, &AddTax);
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    dialog.show();
    Child<QListWidget>(dialog, "ECGLLedgerImageMenu")->setCurrentRow(1);
    TFRDATEVAddSachkontenSimple& rules = *Child<TFRDATEVAddSachkontenSimple>(dialog, "FRDATEVAddSachkontenSimple1");
    EXPECT_TRUE(ShownTitles(Child<QTableView>(rules, "DBGAddLedger")).contains("geliefert aus"));
    EXPECT_TRUE(Child<QLineEdit>(rules, "DBESourceISO")->isVisible());
    EXPECT_EQ(Child<QComboBox>(rules, "DBCBArtNo")->itemText(0), "jtl_shipping");
    // The article combo offers ten articles, with the shipping article first.
    EXPECT_EQ(Child<QComboBox>(rules, "DBCBArtNo")->count(), 10);
    Child<QTableView>(rules, "DBGAddLedger")->selectRow(0);
    EXPECT_EQ(Child<QLineEdit>(rules, "DBELedger")->text(), "8400");
    EXPECT_EQ(Child<QComboBox>(rules, "DBCBUstID")->currentText(), "egal");
    Child<QLineEdit>(rules, "DBESourceISO")->clear();
    QTest::keyClicks(Child<QLineEdit>(rules, "DBESourceISO"), "AT");
    Child<QComboBox>(rules, "DBCBUstID")->setCurrentText("ja");
    // The save stores the typed source AT and the chosen "ja" for the VAT id.
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    EXPECT_EQ(Value("select SOURCEISO from TAXLEDGERSIMPLE").toString(), "AT");
    EXPECT_EQ(Value("select USTID from TAXLEDGERSIMPLE").toString(), "ja");
}

TEST_F(LedgerSetup, EUSettingsColumnsAndNumberFormats)
{
    Raw("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('USD', 0.91, 24290, '03/2024')");
    GlobalLocal->EditionSwitches.VATService = true;
    TMDLSetupFibuEUCommon dialog(Module, &Countries);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    TFRDATEVEU& frame = *Child<TFRDATEVEU>(dialog, "FRDATEVEU1");
    // The ERP edition replaces country codes instead of showing postal codes.
    EXPECT_EQ(ShownTitles(Child<QTableView>(frame, "DBGOwnCountries")), QStringList({"ISO", "Country", "ISO (ersetzen)"}));
    EXPECT_EQ(ShownTitles(Child<QTableView>(frame, "DBGForeignCountries")),
              QStringList({"ISO", "Country", "ins EU Land", "ins eigene Land", "KPMG\nDutyPay"}));
    EXPECT_TRUE(Child<QWidget>(frame, "PForeignCountries")->isVisible());
    EXPECT_TRUE(Child<QCheckBox>(frame, "CBOrderCurValue")->isVisible());
    EXPECT_EQ(ShownTitles(Child<QTableView>(frame, "DBGEUCountries")),
              QStringList({"ISO", "Land", "postalisch", "Schwellenwert", "in der EU bis",
                           QString::fromUtf8("Schwellenwert in Landeswährung")}));
    const int threshold = TitledColumn(Child<QTableView>(frame, "DBGEUCountries"), "Schwellenwert");
    ASSERT_GT(Child<QTableView>(frame, "DBGEUCountries")->model()->rowCount(), 0);
    const QString shown = Child<QTableView>(frame, "DBGEUCountries")->model()->index(0, threshold).data().toString();
    // The threshold is shown with two decimals, a decimal comma and a euro sign.
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8(",00 €"))) << shown.toStdString();
    const int factor = TitledColumn(Child<QTableView>(frame, "DBGCurrency"), "= x EUR");
    // The factor 0.91 is shown with six decimals and a decimal comma, as "0,910000".
    EXPECT_EQ(Child<QTableView>(frame, "DBGCurrency")->model()->index(0, factor).data().toString(), "0,910000");
    QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton);

    // Without the Taxora edition the countries with an own VAT id are not kept.
    GlobalLocal->EditionSwitches.VATService = false;
    TMDLSetupFibuEUCommon plain(Module, &Countries);
    plain.Init(TOwnPosition(0, 0, 1200, 900));
    plain.show();
    EXPECT_FALSE(Child<QWidget>(plain, "PForeignCountries")->isVisible());
    // SalesPageOff hides the EU-country and own-VAT-id groups but keeps the currencies. It is
    // turned off again at the end.
    GlobalLocal->EditionSwitches.SalesPageOff = true;
    TMDLSetupFibuEUCommon noSales(Module, &Countries);
    noSales.Init(TOwnPosition(0, 0, 1200, 900));
    noSales.show();
    EXPECT_FALSE(Child<QWidget>(noSales, "GBEUCountries")->isVisible());
    EXPECT_FALSE(Child<QWidget>(noSales, "GBOwnVatIDs")->isVisible());
    EXPECT_TRUE(Child<QWidget>(noSales, "GBWaehrungen")->isVisible());
    GlobalLocal->EditionSwitches.SalesPageOff = false;
}

// A plain test without the fixture. The menu list has three entries without Beta and five with it;
// the two extra entries come last, with IDs 89 and 90. A dispatcher built with a null parent has a
// dialog registered for each of the six setup IDs.
TEST(LedgerSetupMenu, AccountingEntriesWithBeta)
{
    const auto plain = TMenuDispatcher::BuildSetupMenuList(false);
    EXPECT_EQ(plain.size(), 3);
    const auto beta = TMenuDispatcher::BuildSetupMenuList(true);
    ASSERT_EQ(beta.size(), 5);
    EXPECT_EQ(beta.at(3).ID, 89);
    EXPECT_EQ(beta.at(4).ID, 90);
    TMenuDispatcher dispatcher(nullptr);
    for (MenuID id : {MenuIDs::GLAccounts, MenuIDs::GLAccountsPurchase, MenuIDs::PersonalAccounts,
                      MenuIDs::PersonalAccountsPurchase, MenuIDs::EUCountries, MenuIDs::Payments})
        EXPECT_TRUE(dispatcher.Dialogs.count(id)) << id;
}

} // namespace
