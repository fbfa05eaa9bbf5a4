// "Änderungen verwerfen" after a save that was refused: the edits of the dialog
// are gone, and the next opening shows (and writes) only what is stored.
#include "ShellDialogsTestSupport.h"
#include "tests/support/ConfigDBFixture.h"
#include "tests/support/FindChild.h"

#include "app/MDLSetupFibuEUCommon.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/MDLSetupMainJTL.h"
#include "app/MDLSetupProxy.h"
#include "settings/GloHttp.h"
#include "settings/GloJTL.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/EUCountrys.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

// Presses the named child button with a left mouse click through QTest, so the dialog handles it
// like a real click.
void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}

class SetupCancel : public TConfigDBFixture
{
protected:
    // Each test starts with one payment term in PAYMENTTARGET: client 1, PID 7, 'Rechnung', value
    // 14.
    void SetUp() override
    {
        TConfigDBFixture::SetUp();
        Raw("insert into PAYMENTTARGET (CLIENT, PID, PNAME, TYP, PAYMENTTARGET) values (1, 7, 'Rechnung', 0, 14)");
    }
    // Adds a trigger named refuse that aborts every UPDATE of the table with 'Wert gesperrt', so
    // the dialog's save fails. The tests drop it by that name before reopening the dialog.
    void Refuse(const char* table)
    {
        Raw(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); END")
                .arg(QLatin1String(table)));
    }

    TShellSandbox Sandbox;
    TEUCountrys Countries;
};

} // namespace

// The rate row's third column is set to "04/2024" and the refused save keeps the dialog open;
// Abort then closes it with mrCancel. A new dialog must show the stored "03/2024" and, once
// rejected, leave it stored.
TEST_F(SetupCancel, RefusedRatesAreDroppedAndNotWrittenByTheNextOpening)
{
    Refuse("TAXCURRENCY");
    {
        TMDLSetupFibuEUCommon dialog(Db->TaxLedgerModule.get(), &Countries);
        dialog.Init(TOwnPosition(0, 0, 1200, 900));
        dialog.show();
        QAbstractItemModel* rates = Child<QTableView>(dialog, "DBGCurrency")->model();
        ASSERT_EQ(rates->rowCount(), 1);
        rates->setData(rates->index(0, 2), "04/2024");
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BBAbort");
        EXPECT_EQ(dialog.result(), int(mrCancel));
    }
    Raw("DROP TRIGGER refuse");
    TMDLSetupFibuEUCommon again(Db->TaxLedgerModule.get(), &Countries);
    again.Init(TOwnPosition(0, 0, 1200, 900));
    again.show();
    QAbstractItemModel* rates = Child<QTableView>(again, "DBGCurrency")->model();
    ASSERT_EQ(rates->rowCount(), 1);
    EXPECT_EQ(rates->index(0, 2).data().toString(), "03/2024");
    again.reject();
    EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "03/2024");
}

TEST_F(SetupCancel, RefusedPaymentTermsAreDroppedAndNotWrittenByTheNextOpening)
{
    Refuse("PAYMENTTARGET");
    // Both dialogs work on this one memory table, so the second opening also shows whether the
    // dropped edit stayed in it.
    TMemTable payments("TAJTLPayments");
    OpenPaymentsTable(payments);
    {
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QTableView>(dialog, "DBGPaymentTarget")->selectRow(0);
        QLineEdit* term = Child<QLineEdit>(dialog, "DBETermsofPayment");
        term->setFocus();
        term->selectAll();
        // Typing "30" over the selected text replaces the stored 14; after the abort, the next
        // opening must show 14 again and leave it stored.
        QTest::keyClicks(term, "30");
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BBAbort");
    }
    Raw("DROP TRIGGER refuse");
    TMDLSetupFibuPersonalAccounts again(&payments, Db->JTLModule.get());
    again.Init(TOwnPosition(0, 0, 1000, 800));
    again.show();
    Child<QTableView>(again, "DBGPaymentTarget")->selectRow(0);
    EXPECT_EQ(Child<QLineEdit>(again, "DBETermsofPayment")->text(), "14");
    again.reject();
    EXPECT_EQ(Stored("select PAYMENTTARGET from PAYMENTTARGET").toInt(), 14);
}

// The settings file refuses the write (a folder stands in its place): what the
// dialogs copied into the settings is put back when they are left unsaved.
TEST_F(SetupCancel, SettingsOfARefusedSaveArePutBack)
{
    // A folder made at the main file's path makes writing the settings file fail.
    ASSERT_TRUE(QDir().mkpath(Sandbox.MainFile()));
    const QString host = GlobalLocal->Http->Host;
    {
        TMDLSetupProxy dialog;
        dialog.Load();
        dialog.show();
        Child<QLineEdit>(&dialog, "EProxyServer")->setText("proxy.firma.de");
        Child<QSpinBox>(&dialog, "SPEProxyPort")->setValue(8080);
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BBAbort");
    }
    EXPECT_EQ(GlobalLocal->Http->Host, host);

    // ErrorUStNull is toggled and a bill prefix is typed. After the refused save, leaving through
    // BitBtn1 must put both back and leave ConfigChanged false.
    const bool ustNull = GlobalLocal->JTL->ErrorUStNull;
    {
        TMDLSetupMainJTL dialog;
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QCheckBox>(&dialog, "CBErrorUStNull")->setChecked(!ustNull);
        Child<QLineEdit>(&dialog, "EBillPrefix")->setText("RE-");
        Click(&dialog, "BBSave");
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BitBtn1");
    }
    EXPECT_EQ(GlobalLocal->JTL->ErrorUStNull, ustNull);
    EXPECT_TRUE(GlobalLocal->JTL->Numbers.Prefix.BillPrefix.isEmpty());
    EXPECT_FALSE(GlobalLocal->ConfigChanged);
}
