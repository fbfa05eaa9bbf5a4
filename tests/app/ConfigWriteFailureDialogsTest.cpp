/*
 * Tests the set-up dialogs and the sales ledger frame against a configuration database made to
 * refuse writes, in one of two ways. Either the stored JTL version is raised so the reopened
 * database is read-only, or a trigger aborts every UPDATE on one table. Each test makes an edit
 * and saves, or filters. ExpectReported then checks for exactly one error message and one log line
 * that carry the reason, and the test checks that the dialog stays open with the edits while the
 * file and the global settings keep their old values. The fixture seeds a payment target and DE as
 * the only own country.
 */
#include "ShellDialogsTestSupport.h"
#include "tests/support/ConfigDBFixture.h"
#include "tests/support/FindChild.h"

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/FRDATEVLedger.h"
#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupMainJTL.h"
#include "app/MenuDispatcher.h"
#include "settings/GloJTL.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "settings/GloDATEV.h"
#include "settings/Personenkonto.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/ConfigDatabase.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <gtest/gtest.h>

// The set-up dialogs when the configuration database refuses their changes:
// the user reads the database's reason, the log has it, the dialog stays open
// with the edits, and nothing of them reaches the file or the settings.

namespace {

class ConfigWriteFailureDialogs : public TConfigDBFixture
{
protected:
    void SetUp() override
    {
        TConfigDBFixture::SetUp();
        // Payment target 7 for client 1 with a term of 14 days. The personal accounts test edits
        // it to 30 and checks that the stored 14 stays.
        Raw("insert into PAYMENTTARGET (CLIENT, PID, PNAME, TYP, PAYMENTTARGET) values (1, 7, 'Rechnung', 0, 14)");
        // DE is added as the own country before CheckEUCountries runs, and OwnISO is set to DE.
        // The dialogs that get &Countries work with this home country.
        Countries.TAOwnCountries()->Append();
        Countries.TAOwnCountries()->FieldByName("ISO").SetValue("DE");
        Countries.TAOwnCountries()->Post();
        Countries.CheckEUCountries();
        Countries.OwnISO = "DE";
    }
    // How the file comes to refuse the write.
    enum class TCause { NewerProgram, Trigger };
    void Refuse(TCause cause, const QString& table)
    {
        // The trigger blocks only UPDATEs on the named table, and its RAISE text is the reason
        // Reason returns for this cause. Rows must therefore already exist for a save to be
        // refused.
        if (cause == TCause::Trigger) {
            Raw(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); "
                               "END")
                    .arg(table));
            return;
        }
        // Raising the JTL module's version and reopening must leave the database read-only, which
        // is asserted. The prompt is then cleared so that any message from the reopen does not
        // count in ExpectReported.
        Raw(QStringLiteral("update VERSION set VERSION = VERSION + 1 where MODUL = 'JTL'"));
        Open();
        ASSERT_TRUE(Db->ReadOnly());
        Prompt->Clear();
    }
    static QString Reason(TCause cause)
    {
        return cause == TCause::Trigger ? QStringLiteral("Wert gesperrt")
                                        : QStringLiteral("attempt to write a readonly database");
    }
    // The message the user reads, the line in the log; both start with the
    // database's own text (the driver's follows in the user's language).
    void ExpectReported(const QString& reason)
    {
        // Exactly one message is expected: a refusal must be told once, not once per table or row.
        ASSERT_EQ(Prompt->Calls().size(), 1);
        EXPECT_EQ(Prompt->Calls().at(0).Caption, "Konfig DB");
        EXPECT_EQ(Prompt->Calls().at(0).Type, TMsgDlgType::Error);
        const QString text = Prompt->Calls().at(0).Text;
        // Only the start is compared. After the reason and " (" follows the driver's own text in
        // the user's language, which varies.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("Die Änderungen konnten nicht in der Konfigurations-Datenbank\n%1\n"
                                                      "gespeichert werden:\n%2 (")
                                        .arg(Path, reason)))
            << text.toStdString();
        QFile log(m_log.filePath("log.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll())
                        .contains(QStringLiteral("Konfig Datenbank: Fehler beim Speichern in %1: %2").arg(Path, reason)));
    }

    TShellSandbox Sandbox;
    TEUCountrys Countries;
};

}  // namespace

TEST_F(ConfigWriteFailureDialogs, EUSettingsStayOpenWithTheEditedRate)
{
    // Both causes run on one fixture in turn. The read-only pass undoes the version change and
    // reopens at its end, and the trigger pass drops the trigger, so neither pass leaves a refusal
    // behind for later code.
    for (TCause cause : {TCause::NewerProgram, TCause::Trigger}) {
        SCOPED_TRACE(cause == TCause::Trigger ? "trigger" : "newer program");
        Refuse(cause, "TAXCURRENCY");
        TMDLSetupFibuEUCommon dialog(Db->TaxLedgerModule.get(), &Countries);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        QAbstractItemModel* rates = Child<QTableView>(dialog, "DBGCurrency")->model();
        ASSERT_EQ(rates->rowCount(), 1);
        // Column 2 of the single rate row goes from the stored "03/2024" to "04/2024". This is the
        // edit that must survive the refused save.
        rates->setData(rates->index(0, 2), "04/2024");
        Child<QCheckBox>(dialog, "CBDATEVFremdwaehrung")->setChecked(true);
        Prompt->Clear();
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);

        ExpectReported(Reason(cause));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(rates->index(0, 2).data().toString(), "04/2024");
        EXPECT_TRUE(Child<QCheckBox>(dialog, "CBDATEVFremdwaehrung")->isChecked());
        // Ticking the checkbox does not change the global DATEV setting; only a successful save
        // does.
        EXPECT_FALSE(GlobalLocal->DATEV->CalcForeignCurrency) << "the settings stay as they were";
        EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "03/2024");
        if (cause == TCause::Trigger) {
            // The cause removed, the same click stores the kept edits and closes.
            Raw("DROP TRIGGER refuse");
            Prompt->Clear();
            QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
            EXPECT_TRUE(Prompt->Calls().isEmpty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.result(), int(mrOk));
            EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "04/2024");
            EXPECT_TRUE(GlobalLocal->DATEV->CalcForeignCurrency);
        } else {
            // The dialog is left unsaved, and the version is put back so the next pass opens a
            // writable database.
            dialog.reject();
            Raw("update VERSION set VERSION = VERSION - 1 where MODUL = 'JTL'");
            Open();
        }
    }
}

TEST_F(ConfigWriteFailureDialogs, PersonalAccountsStayOpenWithTheEditedTerm)
{
    for (TCause cause : {TCause::NewerProgram, TCause::Trigger}) {
        SCOPED_TRACE(cause == TCause::Trigger ? "trigger" : "newer program");
        Refuse(cause, "PAYMENTTARGET");
        TMemTable payments("TAJTLPayments");
        OpenPaymentsTable(payments);
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        ASSERT_EQ(Child<QTableView>(dialog, "DBGPaymentTarget")->model()->rowCount(), 1);
        Child<QTableView>(dialog, "DBGPaymentTarget")->selectRow(0);
        // Focus and select-all make the typed "30" replace the whole field and not append to the
        // stored 14.
        Child<QLineEdit>(dialog, "DBETermsofPayment")->setFocus();
        Child<QLineEdit>(dialog, "DBETermsofPayment")->selectAll();
        QTest::keyClicks(Child<QLineEdit>(dialog, "DBETermsofPayment"), "30");
        Child<QLineEdit>(dialog, "EKontoDebitorDefault")->setText("70000");
        Prompt->Clear();
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);

        ExpectReported(Reason(cause));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Child<QLineEdit>(dialog, "DBETermsofPayment")->text(), "30");
        EXPECT_EQ(Child<QLineEdit>(dialog, "EKontoDebitorDefault")->text(), "70000");
        // The edited debtor account does not reach the global settings while the save is refused.
        EXPECT_NE(GlobalLocal->DATEV->Debtor->customer_account_default, "70000");
        EXPECT_EQ(Stored("select PAYMENTTARGET from PAYMENTTARGET").toInt(), 14);
        dialog.reject();
        if (cause == TCause::NewerProgram) {
            Raw("update VERSION set VERSION = VERSION - 1 where MODUL = 'JTL'");
            Open();
        }
    }
}

TEST_F(ConfigWriteFailureDialogs, PurchaseLedgersStayOpenWithTheEditedRule)
{
    // The row is inserted before the trigger exists; the trigger then refuses only its update.
    Raw("insert into TAXLEDGERPURCHASE (CLIENT, VAT, TAXISO, LEDGER) values (1, 19, 'DE', '3400')");
    Raw("CREATE TRIGGER refuse BEFORE UPDATE ON TAXLEDGERPURCHASE BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); END");
    TMDLSetupFibuGLAccountsPurchase dialog(Db->TaxLedgerModule.get(), &Countries, nullptr);
    dialog.Init(TOwnPosition(0, 0, 1200, 900));
    dialog.show();
    // The edit goes straight into the module's cached table. Post keeps it there as a pending
    // change, and BBSave tries to write it.
    TCachedTable& rules = *Db->TaxLedgerModule->QUTaxLedgerPur;
    ASSERT_EQ(rules.RecordCount(), 1);
    ASSERT_TRUE(rules.Edit());
    rules.FieldByName("LEDGER").SetValue("3401");
    ASSERT_TRUE(rules.Post());
    Prompt->Clear();
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    ExpectReported(QStringLiteral("Wert gesperrt"));
    EXPECT_TRUE(dialog.isVisible());
    // After the refusal the cache still holds 3401, while the file keeps 3400.
    EXPECT_EQ(rules.FieldByName("LEDGER").AsString(), "3401");
    EXPECT_EQ(Stored("select LEDGER from TAXLEDGERPURCHASE").toString(), "3400");
    dialog.reject();
}

// "JTL Einstellungen" writes the excluded platforms through the main window's
// services: a refusal keeps the dialog open and the settings as they were.
TEST_F(ConfigWriteFailureDialogs, ERPSettingsStayOpenWhenThePlatformsAreRefused)
{
    Raw("insert into PLATFORMEXCLUDE (CLIENT, NPLATFORM, CNAME, EXCLUDE) values (1, 2, 'eBay', 0)");
    Raw("CREATE TRIGGER refuse BEFORE UPDATE ON PLATFORMEXCLUDE BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); END");
    GlobalLocal->JTL->SQLServer.User.clear();
    // The global DMMain points at this data module for the test's length and is cleared at its
    // end, before dm is destroyed.
    auto dm = std::make_unique<TDMMain>();
    DMMain = dm.get();
    // The database moves into the data module, so the fixture's Db is no longer used here, and the
    // dialog writes through the main window's services.
    dm->SetConfigDatabase(std::move(Db));
    TFOMain window(dm.get());
    TMDLSetupMainJTL dialog(nullptr, window.Dispatcher->JTLSetupServices());
    dialog.Init(TOwnPosition(0, 0, 1000, 800));
    dialog.show();
    QAbstractItemModel* platforms = Child<QTableView>(dialog, "DBGPlattformFilter")->model();
    ASSERT_TRUE(platforms);
    ASSERT_EQ(platforms->rowCount(), 1);
    // The first checkable column of the platform grid is the exclusion flag that gets ticked.
    const int excluded = FirstCheckColumn(*platforms);
    ASSERT_GE(excluded, 0);
    ASSERT_TRUE(platforms->setData(platforms->index(0, excluded), Qt::Checked, Qt::CheckStateRole));
    // Flipping the checkbox alone leaves the setting as it was; that unchanged value is taken as
    // the one the refused save must keep.
    Child<QCheckBox>(dialog, "CBErrorUStNull")->setChecked(!GlobalLocal->JTL->ErrorUStNull);
    const bool before = GlobalLocal->JTL->ErrorUStNull;
    Prompt->Clear();
    QTest::mouseClick(dialog.findChild<QPushButton*>("BBSave"), Qt::LeftButton);

    ExpectReported(QStringLiteral("Wert gesperrt"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(GlobalLocal->JTL->ErrorUStNull, before) << "the settings stay as they were";
    EXPECT_EQ(platforms->index(0, excluded).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // Leaving without saving after the refusal drops the refused rows: nothing
    // is written, and nothing is told again.
    Prompt->Clear();
    dialog.reject();
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    // The data module's connection is closed before the stored value is read back.
    dm->ConfigDatabase()->Close();
    EXPECT_EQ(Stored("select EXCLUDE from PLATFORMEXCLUDE").toInt(), 0);
    // Cleared before dm goes out of scope, so the global does not point at a freed module.
    DMMain = nullptr;
}

// Filtering the rules writes the pending edits first; a refusal is shown, the
// edit stays pending.
TEST_F(ConfigWriteFailureDialogs, LedgerFilterShowsARefusedEdit)
{
    // Two rules: A for DE to DE and B for DE to AT. Rule A is edited, and ticking the AT box
    // filters the rules.
    Raw("insert into TAXLEDGER (CLIENT, VAT, SOURCEISO, TARGETISO, TAXISO, USTID, LEDGER, REMARK, AUTOMATIC, ISEU, "
        "DOCTYPE) values (1, 19, 'DE', 'DE', 'DE', 2, '8400', 'A', 1, 0, 0), "
        "(1, 20, 'DE', 'AT', 'AT', 2, '8401', 'B', 1, 0, 0)");
    Raw("CREATE TRIGGER refuse BEFORE UPDATE ON TAXLEDGER BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); END");
    TConfigDBTaxLedger* module = Db->TaxLedgerModule.get();
    ASSERT_TRUE(module->OpenTables(true));
    TFRDATEVLedger frame(module, &Countries);
    frame.InitSales();
    frame.show();
    TCachedTable& rules = *module->TaxLedger->QUTaxLedger;
    ASSERT_TRUE(rules.Locate("REMARK", "A"));
    ASSERT_TRUE(rules.Edit());
    rules.FieldByName("LEDGER").SetValue("8410");
    ASSERT_TRUE(rules.Post());
    QCheckBox* at = nullptr;
    // The AT checkbox is found by its text among the checkboxes of the CGISOTax group.
    for (QCheckBox* c : Child<QGroupBox>(frame, "CGISOTax")->findChildren<QCheckBox*>())
        if (c->text() == "AT")
            at = c;
    ASSERT_TRUE(at);
    Prompt->Clear();
    // Changing the filter writes the pending edit first; here the trigger refuses that write.
    at->click();
    ExpectReported(QStringLiteral("Wert gesperrt"));
    EXPECT_TRUE(rules.HasPendingChanges());
    // With the trigger gone, Release writes the edit still pending, so 8410 reaches the file.
    Raw("DROP TRIGGER refuse");
    frame.Release();
    EXPECT_EQ(Stored("select LEDGER from TAXLEDGER where REMARK = 'A'").toString(), "8410");
}
