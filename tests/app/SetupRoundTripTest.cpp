// Every setup dialog edits a copy: left without a save ("Änderungen verwerfen",
// "Abbrechen"), nothing of its edits stays, neither in memory nor in the data
// module's tables, the configuration database or the settings files; saved,
// everything is on the disk at once, so that a program killed right after the
// save finds it at the next start. And "Einstellungen speichern" writes the
// changed tables with the settings.
#include "ShellDialogsTestSupport.h"
#include "tests/support/FindChild.h"

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/MDLSetupMainJTL.h"
#include "app/MDLSetupProxy.h"
#include "app/MenuDispatcher.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/ModalResult.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/Prompt.h"
#include "settings/GloDATEV.h"
#include "settings/GloHttp.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "taxrules/CachedTable.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedger.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Clicks through QTest, so the button's clicked signal runs as it would for a user, and not just
// the slot.
void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// The column of a field in a grid's model, -1 when it shows none.
int ModelColumn(QAbstractItemModel* model, const QString& title)
{
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == title)
            return c;
    return -1;
}

// A program on a settings folder and a configuration database of the test's
// own: started, killed (nothing written at the end) and started again.
class TProgram
{
public:
    // The steps run in a fixed order. The database must be open before Raw, because WithRaw needs
    // m_path from OpenDatabase. The seed rows and XML tables must exist before StartModule, so
    // that LoadTables reads them.
    TProgram()
    {
        SetLogFolder(m_log.path());
        Sandbox = std::make_unique<TShellSandbox>();
        // The SQL user is cleared here and again after every load in Restart, so each start of the
        // module sees it empty.
        GlobalLocal->JTL->SQLServer.User.clear();
        // Both change flags are raised before the two saves, as the test body does before its own
        // SaveConfig.
        GlobalLocal->ConfigChanged = GlobalLocal->FilesConfigChanged = true;
        EXPECT_TRUE(GlobalLocal->SaveConfig());
        EXPECT_TRUE(GlobalLocal->SaveFilesConfig());
        OpenDatabase();
        // Each of these tables gets a single row. The dialog runs assert that count, and the Check
        // lambdas take 14, EXCLUDE 0 and "03/2024" as the unedited values. Dm is still null here,
        // so WithRaw closes m_db before it connects.
        Raw("insert into PAYMENTTARGET (CLIENT, PID, PNAME, TYP, PAYMENTTARGET) values (1, 7, 'Rechnung', 0, 14)");
        Raw("insert into PLATFORMEXCLUDE (CLIENT, NPLATFORM, CNAME, EXCLUDE) values (1, 2, 'eBay', 0)");
        Raw("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('USD', 0.91, 24290, '03/2024')");
        // One payment method and one payment filter row, as an earlier session stored them.
        TMemTable payments("TAJTLPayments");
        // The payments layout comes from the test support. The filter layout is built by hand
        // below, and it needs CreateTable and Open before Append.
        OpenPaymentsTable(payments);
        payments.Append();
        payments.SetValue("Debitor", 60004);
        payments.SetValue("Payment", "Rechnung");
        payments.SetValue("ID", 5);
        payments.Post();
        TMemTable filter("TAJTLFilter");
        filter.AddField("Filter", TFieldType::Boolean);
        filter.AddField("Payment", TFieldType::String, 32);
        filter.AddField("ID", TFieldType::Integer);
        filter.CreateTable();
        filter.Open();
        filter.Append();
        filter.SetValue("Filter", true);
        filter.SetValue("Payment", "Rechnung");
        filter.SetValue("ID", 5);
        filter.Post();
        // Both tables are tagged 1 and written under "Client01" in the main file. The last test
        // treats Tag 1 as still to be written and 0 as written.
        for (TMemTable* t : {&payments, &filter}) {
            t->SetTag(1);
            EXPECT_TRUE(SaveTableToXml(Sandbox->MainFile(), *t, "Client01"));
        }
        // Started last, so the module loads the seeded XML rows and database rows.
        StartModule();
    }
    // The module goes first, then the global pointer, so DMMain never points at a destroyed
    // module. The sandbox, which holds the settings object after a restart, is released after
    // both.
    ~TProgram()
    {
        Dm.reset();
        DMMain = nullptr;
        Sandbox.reset();
        SetLogFolder(QString());
    }

    // The end of the process, with the data module's writes at the end or
    // without (killed); then a new start reads the files and the database.
    void Restart(bool killed)
    {
        // When killed is true, DataModuleDestroy is skipped, so only what was written before this
        // point is on the disk for the next start.
        if (!killed)
            Dm->DataModuleDestroy();
        Dm.reset();
        DMMain = nullptr;
        // A new settings object replaces the old one and the global pointer is rebound to it.
        // Anything held only in memory is lost, and the new object reads the settings files again.
        Sandbox->Settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
        GlobalLocal = Sandbox->Settings.get();
        GlobalLocal->SetApplicationName();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->Tell = &AskByPrompt;
        GlobalLocal->LoadConfig(QStringLiteral("FibuExport"));
        GlobalLocal->LoadFilesConfig(QStringLiteral("FibuExport"));
        GlobalLocal->JTL->SQLServer.User.clear();
        // The database file in m_data outlives the restart, so the new module opens the same file.
        OpenDatabase();
        StartModule();
    }

    void Raw(const QString& sql)
    {
        // Each statement must succeed; a failure prints the SQL text.
        WithRaw([&](QSqlQuery& q) { EXPECT_TRUE(q.exec(sql)) << sql.toStdString(); });
    }
    QVariant Stored(const QString& sql)
    {
        // Returns column 0 of the first row, or an invalid QVariant when there is no row. Qt then
        // gives 0 from toInt and "" from toString, so a missing row fails the checks on "8400" or
        // 14.
        QVariant v;
        WithRaw([&](QSqlQuery& q) {
            EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            if (q.next())
                v = q.value(0);
        });
        return v;
    }
    // The rows of a table in the main settings file (not the module's memory).
    std::unique_ptr<TMemTable> StoredTable(TMemTable& like)
    {
        // Copies the field definitions of the module's table, so the file is read into the same
        // columns. The result is a separate table, independent of the module's memory.
        auto t = std::make_unique<TMemTable>(like.Name());
        for (int f = 0; f < like.FieldCount(); ++f)
            t->AddField(like.FieldDef(f));
        t->CreateTable();
        t->Open();
        EXPECT_GE(LoadTableFromXml(Sandbox->MainFile(), *t, "Client01"), 0);
        return t;
    }

    // Valid only after StartModule, because Dm owns the database from then on.
    TConfigDatabase& Config() const { return *Dm->ConfigDatabase(); }

    std::unique_ptr<TShellSandbox> Sandbox;
    std::unique_ptr<TDMMain> Dm;

private:
    void OpenDatabase()
    {
        // The trailing '/' joins the temporary folder to the file name. m_data lives as long as
        // the TProgram, so every restart reopens the same file.
        m_db = std::make_unique<TConfigDatabase>(m_data.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                                 QStringLiteral("Corrant"), &AskByPrompt);
        m_db->SetImportSettings(QString(), 1);
        m_db->InitModules();
        // The path is kept here because m_db is moved into the module, and WithRaw still has to
        // reach the file.
        m_path = m_db->Path;
    }
    void StartModule()
    {
        Dm = std::make_unique<TDMMain>();
        DMMain = Dm.get();
        // Ownership passes to the module, which leaves m_db null. From then on WithRaw closes the
        // module's database instead.
        Dm->SetConfigDatabase(std::move(m_db));
        Dm->LoadTables();
    }
    template <typename F>
    void WithRaw(F&& use)
    {
        // Whichever object holds the file is closed first, so the raw connection is the only one
        // open on it.
        if (Dm && Dm->ConfigDatabase())
            Dm->ConfigDatabase()->Close();
        else if (m_db)
            m_db->Close();
        {
            // The inner scope destroys the query and the handle before removeDatabase. Qt warns
            // when a connection is removed while still in use. Removing the fixed name also lets
            // the next call add it again.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("roundtrip_raw"));
            db.setDatabaseName(m_path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            use(q);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("roundtrip_raw"));
    }

    QTemporaryDir m_data;
    QTemporaryDir m_log;
    std::unique_ptr<TConfigDatabase> m_db;
    QString m_path;
};

// One setup dialog: Run opens it on the program, makes an edit of every kind
// it offers (settings, tables, database) and leaves it by saving or not;
// Check says whether the program as it starts now holds those edits.
struct TDialogCase {
    // The name shown in test names; see the name generator below.
    const char* Name;
    // save picks the save button or the abort button.
    std::function<void(TProgram&, bool save)> Run;
    // edited says whether the Run with save=true has happened. It decides which expected values
    // the check uses.
    std::function<void(TProgram&, bool edited)> Check;
};

// Most dialogs cancel with "BBAbort"; the JTL dialog passes "BitBtn1". The ASSERT returns at once
// if the dialog stays open, and the result must be mrOk after a save and mrCancel otherwise.
void Leave(QDialog& dialog, bool save, const char* abort = "BBAbort")
{
    Click(&dialog, save ? "BBSave" : abort);
    ASSERT_FALSE(dialog.isVisible()) << "the dialog closes";
    EXPECT_EQ(dialog.result(), save ? int(mrOk) : int(mrCancel));
}

// Types the text into the field of the grid's current row.
void Type(QWidget* dialog, const char* edit, const QString& text)
{
    // Clears the field with select-all and Delete, then types key by key, so the editor goes
    // through its keystroke path rather than setText.
    QLineEdit* e = Child<QLineEdit>(dialog, edit);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

std::vector<TDialogCase> DialogCases()
{
    return {
        {"Personenkonten",
         [](TProgram& p, bool save) {
             TMDLSetupFibuPersonalAccounts dialog(p.Dm->TAJTLPayments(), p.Config().JTLModule.get());
             dialog.Init(TOwnPosition(0, 0, 1000, 800));
             dialog.show();
             // The toggle flips Debtor bankdata, which Check expects to equal edited.
             Child<QCheckBox>(&dialog, "CBPKBankDaten")->toggle();
             // A payment method for another currency with a debtor of its own.
             Child<QTableView>(&dialog, "DBGJTLPayments")->selectRow(0);
             Click(&dialog, "BBNewPayment");
             Child<QTableView>(&dialog, "DBGJTLPayments")->selectRow(1);
             Type(&dialog, "DBEDebitor", "69999");
             Child<QTableView>(&dialog, "DBGPaymentTarget")->selectRow(0);
             Type(&dialog, "DBETermsofPayment", "30");
             Leave(dialog, save);
         },
         [](TProgram& p, bool edited) {
             EXPECT_EQ(GlobalLocal->DATEV->Debtor->bankdata, edited);
             // The file must hold 1 row if unsaved and 2 if saved, and the module's memory must
             // hold the same count.
             const auto rows = p.StoredTable(*p.Dm->TAJTLPayments());
             ASSERT_EQ(rows->RecordCount(), edited ? 2 : 1);
             EXPECT_EQ(rows->RecordAt(0).AsInteger("Debitor"), 60004);
             if (edited)
                 EXPECT_EQ(rows->RecordAt(1).AsInteger("Debitor"), 69999);
             EXPECT_EQ(p.Dm->TAJTLPayments()->RecordCount(), rows->RecordCount());
             EXPECT_EQ(p.Stored("select PAYMENTTARGET from PAYMENTTARGET").toInt(), edited ? 30 : 14);
         }},
        {"JTL Einstellungen",
         [](TProgram& p, bool save) {
             // The main window is built on the module only so that its dispatcher can supply the
             // JTL setup services.
             TFOMain window(p.Dm.get());
             TMDLSetupMainJTL dialog(nullptr, window.Dispatcher->JTLSetupServices());
             dialog.Init(TOwnPosition(0, 0, 1000, 800));
             dialog.show();
             Child<QCheckBox>(&dialog, "CBErrorUStNull")->toggle();
             QAbstractItemModel* platforms = Child<QTableView>(&dialog, "DBGPlattformFilter")->model();
             ASSERT_TRUE(platforms);
             ASSERT_EQ(platforms->rowCount(), 1);
             // Ticks the platform's first check column, so EXCLUDE goes from 0 to 1. The filter
             // row is unticked below, so Filter goes from true to false.
             ASSERT_TRUE(platforms->setData(platforms->index(0, FirstCheckColumn(*platforms)), Qt::Checked,
                                            Qt::CheckStateRole));
             QAbstractItemModel* filter = Child<QTableView>(&dialog, "DBGrid13")->model();
             ASSERT_TRUE(filter);
             ASSERT_EQ(filter->rowCount(), 1);
             ASSERT_TRUE(filter->setData(filter->index(0, FirstCheckColumn(*filter)), Qt::Unchecked,
                                         Qt::CheckStateRole));
             Leave(dialog, save, "BitBtn1");
         },
         [](TProgram& p, bool edited) {
             EXPECT_EQ(GlobalLocal->JTL->ErrorUStNull, edited);
             // A platform ticked in the database leaves its documents out of every read.
             EXPECT_EQ(p.Stored("select EXCLUDE from PLATFORMEXCLUDE").toInt(), edited ? 1 : 0);
             const auto rows = p.StoredTable(*p.Dm->TAJTLFilter());
             ASSERT_EQ(rows->RecordCount(), 1);
             EXPECT_EQ(rows->RecordAt(0).AsBoolean("Filter"), !edited);
         }},
        {"Sachkonten",
         [](TProgram& p, bool save) {
             // The seeded rule has ledger 8400 and is edited to 8410. SaveTables puts it in the
             // database while the dialog is open, so leaving without saving must take it back out
             // of the database.
             TMDLSetupFibuGLAccounts dialog(p.Config().TaxLedgerModule.get(), p.Dm->EUCountries(), p.Dm->AddTax());
             dialog.Init(TOwnPosition(0, 0, 1200, 900));
             dialog.show();
             Child<QCheckBox>(&dialog, "CBLedgerPrio")->toggle();
             TCachedTable& rules = *p.Config().TaxLedgerModule->TaxLedger->QUTaxLedger;
             ASSERT_EQ(rules.RecordCount(), 1);
             rules.First();
             ASSERT_TRUE(rules.Edit());
             rules.FieldByName("LEDGER").SetValue("8410");
             ASSERT_TRUE(rules.Post());
             // A filter action applies the rules to the database while the dialog is open.
             ASSERT_TRUE(p.Config().TaxLedgerModule->SaveTables());
             Leave(dialog, save);
         },
         [](TProgram& p, bool edited) {
             EXPECT_EQ(GlobalLocal->JTL->LedgerCheckPrio, edited);
             EXPECT_EQ(p.Stored("select LEDGER from TAXLEDGER").toString(), edited ? "8410" : "8400");
         }},
        {"Sachkonten EK",
         [](TProgram& p, bool save) {
             TMDLSetupFibuGLAccountsPurchase dialog(p.Config().TaxLedgerModule.get(), p.Dm->EUCountries(),
                                                    p.Dm->TAAddEKTax());
             dialog.Init(TOwnPosition(0, 0, 1200, 900));
             dialog.show();
             // Both options are on: the boxes show it, and an untick is what is stored.
             EXPECT_EQ(Child<QCheckBox>(&dialog, "CBKontenKumul")->isChecked(), GlobalLocal->DATEV->LedgerAccumulate);
             EXPECT_EQ(Child<QCheckBox>(&dialog, "CBDrittlandKost1")->isChecked(),
                       GlobalLocal->DATEV->Sales.ThirdCountryISOCost1);
             // Both options start true, as the test body sets them, so here edited means false.
             Child<QCheckBox>(&dialog, "CBKontenKumul")->setChecked(false);
             Child<QCheckBox>(&dialog, "CBDrittlandKost1")->setChecked(false);
             TCachedTable& rules = *p.Config().TaxLedgerModule->QUTaxLedgerPur;
             ASSERT_EQ(rules.RecordCount(), 1);
             ASSERT_TRUE(rules.Edit());
             // The purchase rule goes from 3400 to 3410 and is written with SaveTables before the
             // dialog closes.
             rules.FieldByName("LEDGER").SetValue("3410");
             ASSERT_TRUE(rules.Post());
             ASSERT_TRUE(p.Config().TaxLedgerModule->SaveTables());
             Leave(dialog, save);
         },
         [](TProgram& p, bool edited) {
             EXPECT_EQ(GlobalLocal->DATEV->LedgerAccumulate, !edited);
             EXPECT_EQ(GlobalLocal->DATEV->Sales.ThirdCountryISOCost1, !edited);
             EXPECT_EQ(p.Stored("select LEDGER from TAXLEDGERPURCHASE").toString(), edited ? "3410" : "3400");
         }},
        {"EU-Länder / Fremdwährungen",
         [](TProgram& p, bool save) {
             TMDLSetupFibuEUCommon dialog(p.Config().TaxLedgerModule.get(), p.Dm->EUCountries());
             dialog.Init(TOwnPosition(0, 0, 1200, 900));
             dialog.show();
             Child<QCheckBox>(&dialog, "CBDATEVFremdwaehrung")->toggle();
             QAbstractItemModel* rates = Child<QTableView>(&dialog, "DBGCurrency")->model();
             ASSERT_EQ(rates->rowCount(), 1);
             // Column 2 of the currency grid is the date range, edited from "03/2024" to "04/2024"
             // and applied to the database before leaving.
             ASSERT_TRUE(rates->setData(rates->index(0, 2), "04/2024"));
             ASSERT_TRUE(p.Config().TaxLedgerModule->ApplyTables());
             Leave(dialog, save);
         },
         [](TProgram& p, bool edited) {
             EXPECT_EQ(GlobalLocal->DATEV->CalcForeignCurrency, edited);
             EXPECT_EQ(p.Stored("select DATERANGE from TAXCURRENCY").toString(), edited ? "04/2024" : "03/2024");
         }},
        {"Proxy",
         [](TProgram&, bool save) {
             // Works on settings only, with no program state; unedited means an empty host and
             // port 0.
             TMDLSetupProxy dialog;
             dialog.Init(TOwnPosition(0, 0, 800, 600));
             dialog.show();
             Child<QLineEdit>(&dialog, "EProxyServer")->setText("proxy.firma.de");
             Child<QSpinBox>(&dialog, "SPEProxyPort")->setValue(8080);
             Leave(dialog, save);
         },
         [](TProgram&, bool edited) {
             EXPECT_EQ(GlobalLocal->Http->Host, edited ? "proxy.firma.de" : "");
             EXPECT_EQ(GlobalLocal->Http->Port, edited ? 8080 : 0);
         }},
        {"Personenkonten EK",
         [](TProgram&, bool save) {
             TMDLSetupFibuPAPurchase dialog;
             dialog.Init(TOwnPosition(0, 0, 800, 600));
             dialog.show();
             // Entered with dots, checked without: "20.000" must store 20000 and "79.001" must
             // store "79001". The unedited values are 0 and "79000".
             Child<QLineEdit>(&dialog, "EKontoKreditorPlus")->setText("20.000");
             Child<QLineEdit>(&dialog, "EKontoKreditorDefault")->setText("79.001");
             Leave(dialog, save);
         },
         [](TProgram&, bool edited) {
             EXPECT_EQ(GlobalLocal->DATEV->Creditor->customer_account_plus, edited ? 20000 : 0);
             EXPECT_EQ(GlobalLocal->DATEV->Creditor->customer_account_default, edited ? "79001" : "79000");
         }},
        {"Zahlungen",
         [](TProgram&, bool save) {
             TMDLJTLPaymentSetup dialog;
             dialog.Init(TOwnPosition(0, 0, 800, 600));
             dialog.show();
             // "1.360" must store 1360; the unedited value is 1200.
             Child<QLineEdit>(&dialog, "ESachKontoZahlung")->setText("1.360");
             Leave(dialog, save);
         },
         [](TProgram&, bool edited) {
             EXPECT_EQ(GlobalLocal->JTL->PaymentLedger, edited ? 1360 : 1200);
         }},
    };
}

class SetupRoundTrip : public ::testing::TestWithParam<TDialogCase>
{
protected:
    // Lives as long as each test, so every prompt in it is scripted and recorded.
    TScopedScriptedPrompt Prompt;
};

TEST_P(SetupRoundTrip, DiscardKeepsNothingAndSaveIsOnTheDiskAtOnce)
{
    // The unsaved pass runs before the saved one on the same files and database. The saved pass
    // therefore starts from whatever the discard left, which must equal the seed.
    const TDialogCase& c = GetParam();
    TProgram program;
    // Both purchase options are on, and the purchase rules are in use.
    GlobalLocal->DATEV->LedgerAccumulate = true;
    GlobalLocal->DATEV->Sales.ThirdCountryISOCost1 = true;
    GlobalLocal->ConfigChanged = true;
    ASSERT_TRUE(GlobalLocal->SaveConfig());
    // One sales rule and one purchase rule are seeded; the ledger dialog cases assert exactly one
    // row each.
    program.Raw("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, REMARK, AUTOMATIC, "
                "ISEU, DOCTYPE) values (1, 19, 'DE', 'DE', 'DE', 2, '8400', 'A', 1, 0, 0)");
    program.Raw("insert into TAXLEDGERPURCHASE (CLIENT, VAT, TAXISO, SOURCEISO, TARGETISO, LEDGER) "
                "values (1, 19, 'DE', 'DE', 'DE', '3400')");
    // A killed restart makes the module load the seeded rules without writing anything at its end.
    program.Restart(true);
    {
        // What the dialog dropped is not written at the end either.
        SCOPED_TRACE("left without saving");
        c.Run(program, false);
        // This restart is not killed, so the writes at the end do run. That shows a discarded edit
        // does not come back through them.
        program.Restart(false);
        c.Check(program, false);
    }
    {
        SCOPED_TRACE("saved, then killed");
        Prompt->Clear();
        c.Run(program, true);
        // A save must not raise any error prompt.
        for (const auto& call : Prompt->Calls())
            EXPECT_NE(call.Type, TMsgDlgType::Error) << call.Text.toStdString();
        // Killed at once: the check can pass only if the save itself wrote everything.
        program.Restart(true);
        c.Check(program, true);
    }
}

// gtest names must be alphanumeric, so every character outside A–Z and a–z is dropped. For
// example, "EU-Länder / Fremdwährungen" becomes "EULnderFremdwhrungen".
INSTANTIATE_TEST_SUITE_P(EverySetupDialog, SetupRoundTrip, ::testing::ValuesIn(DialogCases()),
                         [](const ::testing::TestParamInfo<TDialogCase>& info) {
                             QString name = QString::fromUtf8(info.param.Name);
                             name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]")), QString());
                             return name.toStdString();
                         });

class SettingsWithTables : public ::testing::Test
{
protected:
    // Declared before Program, so the prompt is set up before the program starts and torn down
    // after it.
    TScopedScriptedPrompt Prompt;
    TProgram Program;
};

// "Einstellungen speichern" says "gespeichert" only with the changed tables in
// the file; a file that refuses the write keeps the tables marked and says so.
TEST_F(SettingsWithTables, SaveSettingsWritesTheChangedTables)
{
    TMemTable& payments = *Program.Dm->TAJTLPayments();
    // Seven rows are added to the one seeded row, so 8 rows are expected in the end.
    for (int n = 0; n < 7; ++n) {
        payments.Append();
        payments.SetValue("Debitor", 61000 + n);
        payments.SetValue("ID", 10 + n);
        payments.SetValue("Payment", QStringLiteral("Zahlart %1").arg(n));
        payments.Post();
    }
    ASSERT_EQ(payments.Tag(), 1);
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    {
        // A folder stands where the file is written.
        const QString file = Program.Sandbox->MainFile();
        // A directory now stands at the main file's path, so writing the file must fail.
        ASSERT_TRUE(QFile::rename(file, file + ".aside"));
        ASSERT_TRUE(QDir().mkpath(file));
        // Two OK answers are scripted for the prompts the failed save may raise.
        Prompt->Script({Btn::OK, Btn::OK});
        EXPECT_FALSE(dispatcher.SaveSettings());
        for (const auto& call : Prompt->Calls())
            EXPECT_NE(call.Text, "Die Einstellungen wurden gespeichert.");
        // The tag must stay 1, so a later save still writes the table.
        EXPECT_EQ(payments.Tag(), 1) << "still to be written";
        ASSERT_TRUE(QDir(file).removeRecursively());
        ASSERT_TRUE(QFile::rename(file + ".aside", file));
    }
    Prompt->Clear();
    Prompt->Script({Btn::OK});
    // With the file back in place, the save must raise exactly one prompt, the success message,
    // and clear the tag to 0.
    EXPECT_TRUE(dispatcher.SaveSettings());
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Text, "Die Einstellungen wurden gespeichert.");
    EXPECT_EQ(payments.Tag(), 0);
    // Killed right after the save: all 8 rows must be in the file and loaded by the new module.
    Program.Restart(true);
    EXPECT_EQ(Program.StoredTable(*Program.Dm->TAJTLPayments())->RecordCount(), 8);
    EXPECT_EQ(Program.Dm->TAJTLPayments()->RecordCount(), 8);
}

}  // namespace
