// Input that is no value: the ledger, proxy and personal-account fields read
// German numbers like their neighbours and refuse the rest, naming the field,
// before anything is saved. And values an earlier version stored are read as
// the dialogs read them.
#include "ShellDialogsTestSupport.h"
#include "tests/support/ConfigDBFixture.h"
#include "tests/support/FindChild.h"

#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/MDLSetupProxy.h"
#include "export/ui/MDLSetupFibuDocumentfields.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/XMLConfig.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/Prompt.h"
#include "export/AddTax.h"
#include "settings/GloDATEV.h"
#include "settings/GloHttp.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "taxrules/CachedTable.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedger.h"

#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// A real left click on the named button, so the dialog's own click handler and checks run.
void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// Selects all and deletes before typing, so the new text replaces the old one entirely. Each
// character arrives as a key event and passes through any key filter the field has; on a spin box
// the keys go to its inner edit.
void Retype(QWidget* edit, const QString& text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Adds a fresh sandbox to each config-database test and saves both configs, so the main and files
// settings files exist on disk before each test starts.
class SetupInput : public TConfigDBFixture
{
protected:
    void SetUp() override
    {
        TConfigDBFixture::SetUp();
        Sandbox = std::make_unique<TShellSandbox>();
        // Both configs are marked changed so that the two saves really write their files. The
        // refusal tests later rename the main file, which needs it to exist.
        GlobalLocal->ConfigChanged = GlobalLocal->FilesConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        ASSERT_TRUE(GlobalLocal->SaveFilesConfig());
        // Drops any prompts from the setup saves, so the test sees only its own.
        Prompt->Clear();
    }
    void TearDown() override
    {
        // Torn down in reverse order of SetUp: the sandbox goes before the base fixture.
        Sandbox.reset();
        TConfigDBFixture::TearDown();
    }
    // The one error the last action showed.
    QString Refusal()
    {
        QStringList errors;
        for (const auto& call : Prompt->Calls())
            if (call.Type == TMsgDlgType::Error)
                errors << call.Text;
        EXPECT_EQ(errors.size(), 1) << errors.join(" | ").toStdString();
        return errors.value(0);
    }

    std::unique_ptr<TShellSandbox> Sandbox;
    TEUCountrys Countries;
    TAddTax AddTax;
};

// "Sachkonten" in the simple mode: the standard rates and accounts.
TEST_F(SetupInput, LedgerFieldsReadGermanNumbersAndRefuseTheRest)
{
    // Rate fields read German numbers: "19,5" is accepted and kept as 195, ten times the rate.
    // "1.5" is refused, and so is "70.000", which as a rate exceeds 100. Account fields accept
    // "70.000" as 70000 but refuse "70.00". The EU tax-free account may not be empty, while the
    // third-country one may.
    struct TCase {
        const char* Field;
        const char* Typed;
        const char* Refusal; // nullptr: saved
    } cases[] = {
        {"EVUSt2b", "70.000",
         "\"70.000\" ist kein Steuersatz (volle USt. Spalte B, USt.). Bitte einen Satz von 0 bis 100 Prozent eingeben, "
         "z. B. 19 oder 7,5."},
        {"EVUSt2b", "1.5",
         "\"1.5\" ist kein Steuersatz (volle USt. Spalte B, USt.). Bitte einen Satz von 0 bis 100 Prozent eingeben, "
         "z. B. 19 oder 7,5."},
        {"EVUSt2b", "19,5", nullptr},
        {"EVD2b", "70.000", nullptr},
        {"EVD2b", "70.00",
         "\"70.00\" ist keine Kontonummer (volle USt. Spalte B, Inland steuerpflichtig). Bitte eine ganze Zahl ohne "
         "Nachkommastellen eingeben, z. B. 8400 oder 70.000."},
        {"EVEUStFrei", "", "Das Sachkonto \"EU steuerfrei\" darf nicht leer sein."},
        {"EVEDrittFrei", "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Typed);
        // A copy of the sales settings before each case, to show that a refused case changes
        // nothing.
        const RKontenrahmen before = GlobalLocal->DATEV->Sales;
        TMDLSetupFibuGLAccounts dialog(Db->TaxLedgerModule.get(), &Countries, &AddTax);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        // The rate and account fields in the cases belong to the simple mode, whose frame must be
        // visible.
        ASSERT_TRUE(Child<QWidget>(&dialog, "FRDATEVVK1")->isVisible()) << "the simple mode";
        Retype(Child<QWidget>(&dialog, c.Field), QString::fromUtf8(c.Typed));
        Prompt->Clear();
        // Answers the error box a refusal shows.
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        if (c.Refusal) {
            EXPECT_EQ(Refusal(), QString::fromUtf8(c.Refusal));
            EXPECT_TRUE(dialog.isVisible());
            // The refused field gets the focus, so the user sees which one was refused.
            EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(&dialog, c.Field)) << "the field is shown";
            // Aborting after a refusal must leave rate 5, its ledger and the first tax-free
            // account as before.
            Click(&dialog, "BBAbort");
            EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[5].Vat, before.Rates[5].Vat);
            EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[5].Ledger, before.Rates[5].Ledger);
            EXPECT_EQ(GlobalLocal->DATEV->Sales.TaxFree[0], before.TaxFree[0]);
        } else {
            EXPECT_EQ(dialog.result(), int(mrOk));
        }
    }
    // The final state comes from the accepted cases: 195 from "19,5" and 70000 from "70.000",
    // stored without the dot.
    EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[5].Vat, 195);
    EXPECT_EQ(GlobalLocal->DATEV->Sales.Rates[5].Ledger, "70000");
    EXPECT_EQ(Sandbox->Stored("Client01/DATEV/Ledger/Deu/USt5"), "70000");
    EXPECT_TRUE(GlobalLocal->DATEV->Sales.ThirdCountryFree.isEmpty());
}

TEST_F(SetupInput, PurchaseAccountsFollowTheSameRules)
{
    TMemTable costs("TAAddEKTax");
    TMDLSetupFibuGLAccountsPurchase dialog(Db->TaxLedgerModule.get(), &Countries, &costs);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    // An empty tax-free purchase account is refused as in the sales dialog.
    Retype(Child<QWidget>(&dialog, "EVEUStFreiEK"), "");
    Prompt->Script({Btn::OK});
    Click(&dialog, "BBSave");
    EXPECT_EQ(Refusal(), "Das Sachkonto \"keine USt., EU steuerfrei\" darf nicht leer sein.");
    EXPECT_TRUE(dialog.isVisible());
    // "3.125" is read as the account 3125, as the sales accounts are read.
    Retype(Child<QWidget>(&dialog, "EVEUStFreiEK"), "3.125");
    Retype(Child<QWidget>(&dialog, "EVUStEK2b"), "19");
    // The refusal is cleared so the second save starts with no recorded prompts.
    Prompt->Clear();
    Click(&dialog, "BBSave");
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(GlobalLocal->DATEV->Purchase.TaxFree[0], "3125");
}

// A rule that names no country, or that ends before it begins, is not saved.
TEST_F(SetupInput, RulesNameACountryAndBeginBeforeTheyEnd)
{
    // One rule row with ledger 8400 and country DE; each case edits it and must be refused.
    Raw("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, REMARK, AUTOMATIC, ISEU, "
        "DOCTYPE) values (1, 19, 'DE', 'DE', 'DE', 2, '8400', 'A', 1, 0, 0)");
    struct TCase {
        const char* What;
        std::function<void(TCachedTable&)> Edit;
        const char* Refusal;
    } cases[] = {
        {"no country",
         [](TCachedTable& t) {
             // Clearing all three country fields leaves the rule without any country.
             for (const char* f : {"TAXISO", "SOURCEISO", "TARGETISO"})
                 t.FieldByName(f).Clear();
         },
         "Die Regel in Zeile 1 (Sachkonto 8400) nennt kein Land. Bitte \"Steuerpflichtig in\", \"geliefert aus\" oder "
         "\"geliefert nach\" angeben."},
        {"ends before it begins",
         [](TCachedTable& t) {
             t.FieldByName("VALIDFROM").SetValue(QDate(2024, 7, 1));
             t.FieldByName("VALIDTO").SetValue(QDate(2024, 6, 30));
         },
         "Die Regel in Zeile 1 (Sachkonto 8400) gilt ab dem 01.07.2024, aber nur bis zum 30.06.2024. Bitte \"gültig "
         "ab\" und \"gültig bis\" prüfen."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMDLSetupFibuGLAccounts dialog(Db->TaxLedgerModule.get(), &Countries, &AddTax);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        // The dialog validates this cached table, so editing it directly sets up the invalid rule
        // without going through the grid.
        TCachedTable& rules = *Db->TaxLedgerModule->TaxLedger->QUTaxLedger;
        ASSERT_EQ(rules.RecordCount(), 1);
        ASSERT_TRUE(rules.Edit());
        c.Edit(rules);
        ASSERT_TRUE(rules.Post());
        Prompt->Clear();
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        // The message names the rule's row and its ledger, 8400.
        EXPECT_EQ(Refusal(), QString::fromUtf8(c.Refusal));
        EXPECT_TRUE(dialog.isVisible());
        Click(&dialog, "BBAbort");
        // After Abort the row in the database still has DE and no start date, so the invalid edit
        // was never written and the next case starts from the same row.
        EXPECT_EQ(Stored("select TAXISO || '|' || ifnull(VALIDFROM, '') from TAXLEDGER").toString(), "DE|");
    }
}

TEST_F(SetupInput, ProxyPortIsAWholeNumberUpToTheHighestPort)
{
    struct TCase {
        const char* Typed;
        int Stored; // -1: refused
    } cases[] = {{"8080", 8080}, {"8.080", 8080}, {"70.000", -1}, {"1.2", -1}, {"10001", -1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Reset for every case, so a refused case can be shown to leave 3128.
        GlobalLocal->Http->Port = 3128;
        TMDLSetupProxy dialog;
        dialog.Init(TOwnPosition(0, 0, 800, 600));
        dialog.show();
        Child<QLineEdit>(&dialog, "EProxyServer")->setText("proxy.firma.de");
        // Typed into the spin box through key events, so its own text handling runs.
        Retype(Child<QSpinBox>(&dialog, "SPEProxyPort"), QString::fromUtf8(c.Typed));
        Prompt->Clear();
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        if (c.Stored < 0) {
            EXPECT_EQ(Refusal(), QStringLiteral("\"%1\" ist kein Port (Port). Bitte eine ganze Zahl von 0 bis 10000 "
                                                "eingeben.")
                                     .arg(QString::fromUtf8(c.Typed)));
            EXPECT_TRUE(dialog.isVisible());
            // Closes the dialog without saving after a refusal.
            dialog.reject();
            EXPECT_EQ(GlobalLocal->Http->Port, 3128);
        } else {
            EXPECT_EQ(dialog.result(), int(mrOk));
            EXPECT_EQ(GlobalLocal->Http->Port, c.Stored);
        }
    }
}

TEST_F(SetupInput, KeyFilterSaysWhatIsAllowed)
{
    TMDLSetupFibuGLAccounts dialog(Db->TaxLedgerModule.get(), &Countries, &AddTax);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    QLineEdit* account = Child<QLineEdit>(&dialog, "EVD2b");
    account->setFocus();
    Prompt->Clear();
    Prompt->Script({Btn::OK});
    // A disallowed key is refused at once with a "Tastatureingabe" message, before any save.
    QTest::keyClick(account, Qt::Key_X);
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls()[0].Caption, "Tastatureingabe");
    EXPECT_EQ(Prompt->Calls()[0].Text, "Es sind nur Zahlen und der \".\" erlaubt.");
    dialog.reject();
}

// Personenkonten: the payment terms go to the database only with the
// settings; a refused save keeps the grid, and "Abbrechen" puts the term back.
TEST_F(SetupInput, PaymentTermsOfARefusedSaveGoBack)
{
    // The stored payment term is 14; the test edits it to 30 and expects 14 to remain.
    Raw("insert into PAYMENTTARGET (CLIENT, PID, PNAME, TYP, PAYMENTTARGET) values (1, 7, 'Rechnung', 0, 14)");
    TMemTable payments("TAJTLPayments");
    OpenPaymentsTable(payments);
    const QString file = Sandbox->MainFile();
    // Renaming the main settings file and putting a directory in its place makes the settings save
    // fail; that failure is what refuses the save here. The last two lines restore the file.
    ASSERT_TRUE(QFile::rename(file, file + ".aside"));
    ASSERT_TRUE(QDir().mkpath(file));
    {
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QTableView>(&dialog, "DBGPaymentTarget")->selectRow(0);
        Retype(Child<QLineEdit>(&dialog, "DBETermsofPayment"), "30");
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        // After the refused save the grid still shows the row with the edited term.
        EXPECT_EQ(Child<QTableView>(&dialog, "DBGPaymentTarget")->model()->rowCount(), 1) << "the grid keeps the terms";
        Child<QTableView>(&dialog, "DBGPaymentTarget")->selectRow(0);
        EXPECT_EQ(Child<QLineEdit>(&dialog, "DBETermsofPayment")->text(), "30");
        Click(&dialog, "BBAbort");
    }
    // The database keeps 14: the term was not written when the settings save failed, and Abort did
    // not write it either.
    EXPECT_EQ(Stored("select PAYMENTTARGET from PAYMENTTARGET").toInt(), 14);
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + ".aside", file));
}

// EU settings: a refused save leaves the dialog open; "Abbrechen" then puts
// back the switch in memory and the rate's period in the database.
TEST_F(SetupInput, EUSettingsOfARefusedSaveGoBack)
{
    const QString file = Sandbox->MainFile();
    ASSERT_TRUE(QFile::rename(file, file + ".aside"));
    // The directory blocks the settings save, as in the payment-term test.
    ASSERT_TRUE(QDir().mkpath(file));
    {
        TMDLSetupFibuEUCommon dialog(Db->TaxLedgerModule.get(), &Countries);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        Child<QCheckBox>(&dialog, "CBDATEVFremdwaehrung")->setChecked(true);
        QAbstractItemModel* rates = Child<QTableView>(&dialog, "DBGCurrency")->model();
        // Changes the rate period in column 2 of the first row; the database held a different
        // value before.
        ASSERT_TRUE(rates->setData(rates->index(0, 2), "04/2024"));
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        EXPECT_NE(dialog.result(), int(mrOk));
        Click(&dialog, "BBAbort");
    }
    // After Abort both the switch in memory and the period in the database are as they were before
    // the dialog.
    EXPECT_FALSE(GlobalLocal->DATEV->CalcForeignCurrency);
    EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "03/2024");
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + ".aside", file));
}

// "Belegfelder": a refused save and "Abbrechen" leave the settings as they were.
TEST_F(SetupInput, DocumentFieldsOfARefusedSaveGoBack)
{
    const bool before = GlobalLocal->DATEV->BelegTextPaymentInfo;
    const QString file = Sandbox->MainFile();
    ASSERT_TRUE(QFile::rename(file, file + ".aside"));
    ASSERT_TRUE(QDir().mkpath(file));
    {
        TMDLSetupFibuDocumentfields dialog;
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        // Flips the flag so that any change would show in the comparison after Abort.
        Child<QCheckBox>(&dialog, "CBPaymentInfo")->setChecked(!before);
        Prompt->Script({Btn::OK});
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BBAbort");
    }
    EXPECT_EQ(GlobalLocal->DATEV->BelegTextPaymentInfo, before);
    // ConfigChanged is false again, so the discarded edit is not saved later.
    EXPECT_FALSE(GlobalLocal->ConfigChanged);
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + ".aside", file));
}

// The default debtor account as an earlier version stored it: read as the
// dialog reads it; empty and "0" are the collective account in the session as
// after a restart; a value that is no account is named at the start.
TEST_F(SetupInput, StoredDefaultDebtorIsReadAsTheDialogReadsIt)
{
    // Each case stores a raw value and the value loading must produce. "70.000" gives 70000, empty
    // and "0" give 65000, and "%MAIL%" is kept as is. "70,5" is also kept, but a warning names it
    // and the file.
    struct TCase {
        const char* Stored;
        const char* Loaded;
        bool Notice;
    } cases[] = {{"70.000", "70000", false}, {"70000", "70000", false}, {"", "65000", false},
                 {"0", "65000", false},      {"%MAIL%", "%MAIL%", false}, {"70,5", "70,5", true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        {
            // Scoped so the config object is gone before LoadConfig reads the file.
            TXMLConfig config;
            ASSERT_TRUE(config.Open(Sandbox->MainFile()));
            config.SetValue("Client01/DATEV/customer_account_default/Value", QString::fromUtf8(c.Stored));
            ASSERT_TRUE(config.WriteFile());
        }
        Prompt->Clear();
        Prompt->Script({Btn::OK});
        // Reloads the stored settings, which also produces the warning for "70,5".
        ASSERT_TRUE(GlobalLocal->LoadConfig(QStringLiteral("FibuExport")));
        EXPECT_EQ(GlobalLocal->DATEV->Debtor->customer_account_default, QString::fromUtf8(c.Loaded));
        if (c.Notice) {
            ASSERT_EQ(Prompt->Calls().size(), 1);
            EXPECT_EQ(Prompt->Calls()[0].Type, TMsgDlgType::Warning);
            // The warning begins with the stored value and the settings file path on their own
            // lines; the rest of its text is not checked.
            EXPECT_TRUE(Prompt->Calls()[0].Text.startsWith(
                QStringLiteral("Das Default-Debitorenkonto \"%1\" in der Datei\n%2\n").arg(c.Stored, Sandbox->MainFile())))
                << Prompt->Calls()[0].Text.toStdString();
        } else {
            EXPECT_TRUE(Prompt->Calls().isEmpty());
        }
    }
    // Typed into the dialog, empty and "0" give what the next start reads.
    TMemTable payments("TAJTLPayments");
    OpenPaymentsTable(payments);
    // Empty and "0" typed into the dialog must give the same value in this session as a later
    // reload reads.
    for (const char* typed : {"", "0"}) {
        SCOPED_TRACE(typed);
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QLineEdit>(&dialog, "EKontoDebitorDefault")->setText(QString::fromUtf8(typed));
        Prompt->Clear();
        Click(&dialog, "BBSave");
        ASSERT_EQ(dialog.result(), int(mrOk));
        // Captured before the reload overwrites the in-memory value, so both can be compared.
        const QString session = GlobalLocal->DATEV->Debtor->customer_account_default;
        ASSERT_TRUE(GlobalLocal->LoadConfig(QStringLiteral("FibuExport")));
        EXPECT_EQ(session, GlobalLocal->DATEV->Debtor->customer_account_default);
        EXPECT_EQ(session, "65000");
    }
}

}  // namespace
