// The setup dialogs when a settings file refuses the save: the dialog stays
// open and is not closed as saved; "Abbrechen" puts back memory and files as
// they were, and no later save writes the abandoned value. And the personal
// accounts' default account, read like its neighbours.
#include "ShellDialogsTestSupport.h"
#include "tests/support/ConfigDBFixture.h"
#include "tests/support/FindChild.h"

#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuGLAccounts.h"
#include "app/MDLSetupFibuGLAccountsPurchase.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/MDLSetupMainJTL.h"
#include "app/MenuDispatcher.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/Personenkonto.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/EUCountrys.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(Child<QAbstractButton>(parent, name), Qt::LeftButton);
}

// A folder stands in the place of a settings file: the file cannot be written.
// The file that was there is put back when the obstacle goes.
class TBlockedFile
{
public:
    explicit TBlockedFile(const QString& file)
        : m_file(file)
    {
        if (QFile::exists(m_file)) {
            EXPECT_TRUE(QFile::rename(m_file, m_file + ".aside"));
        }
        EXPECT_TRUE(QDir().mkpath(m_file));
    }
    ~TBlockedFile()
    {
        QDir(m_file).removeRecursively();
        if (QFile::exists(m_file + ".aside"))
            QFile::rename(m_file + ".aside", m_file);
    }

private:
    QString m_file;
};

class SetupSave : public TConfigDBFixture
{
protected:
    void SetUp() override
    {
        TConfigDBFixture::SetUp();
        StartSandbox({});
    }
    void TearDown() override
    {
        Sandbox.reset();
        TConfigDBFixture::TearDown();
    }
    // Settings as a start leaves them, both files written.
    void StartSandbox(const QStringList& args)
    {
        Sandbox.reset();
        Sandbox = std::make_unique<TShellSandbox>(args);
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->FilesConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        ASSERT_TRUE(GlobalLocal->SaveFilesConfig());
        Prompt->Clear();
    }
    bool ErrorShown()
    {
        for (const auto& call : Prompt->Calls())
            if (call.Type == TMsgDlgType::Error)
                return true;
        return false;
    }

    std::unique_ptr<TShellSandbox> Sandbox;
};

} // namespace

TEST_F(SetupSave, PaymentLedgerRefusedIsNeitherSavedNorKept)
{
    // Opens the dialog, types the ledger 1360 and clicks "Speichern".
    const auto typeAndSave = [](TMDLJTLPaymentSetup& dialog) {
        dialog.Init(TOwnPosition(0, 0, 800, 600));
        dialog.show();
        Child<QLineEdit>(&dialog, "ESachKontoZahlung")->setText("1360");
        Click(&dialog, "BBSave");
    };
    for (const bool mainRefuses : {true, false}) {
        SCOPED_TRACE(mainRefuses ? "Bellwyn.xml refuses" : "BellwynFiles.xml refuses");
        {
            TBlockedFile blocked(mainRefuses ? Sandbox->MainFile() : Sandbox->FilesFile());
            TMDLJTLPaymentSetup dialog;
            typeAndSave(dialog);
            EXPECT_TRUE(ErrorShown());
            EXPECT_TRUE(dialog.isVisible()) << "a refused save does not close the dialog";
            EXPECT_NE(dialog.result(), int(mrOk));
            EXPECT_EQ(Child<QLineEdit>(&dialog, "ESachKontoZahlung")->text(), "1360") << "the edit stays";
            Click(&dialog, "BBAbort");
            EXPECT_EQ(dialog.result(), int(mrCancel));
            EXPECT_EQ(GlobalLocal->JTL->PaymentLedger, 1200) << "memory as it was";
            EXPECT_FALSE(GlobalLocal->ConfigChanged);
        }
        EXPECT_EQ(Sandbox->Stored("Client01/JTL/Payment/Ledger"), "1200") << "the file as it was";
        // The next save, of anything, writes the value from before.
        GlobalLocal->ConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        EXPECT_EQ(Sandbox->Stored("Client01/JTL/Payment/Ledger"), "1200");
        Prompt->Clear();
    }
    // Without an obstacle the same steps save and close as saved.
    TMDLJTLPaymentSetup dialog;
    typeAndSave(dialog);
    EXPECT_EQ(dialog.result(), int(mrOk));
    EXPECT_EQ(Sandbox->Stored("Client01/JTL/Payment/Ledger"), "1360");
}

// The general-ledger dialogs ("Sachkonten", "Sachkonten EK") apply their rules
// and then write the settings: a refused settings file keeps the dialog open,
// and "Änderungen verwerfen" puts back memory and file as they were.
TEST_F(SetupSave, GeneralLedgerDialogsRefusedAreNeitherSavedNorKept)
{
    TEUCountrys countries;
    struct Case {
        const char* Name;
        std::function<std::unique_ptr<QDialog>()> Open;
        const char* Edit;
        std::function<QString()> Held;
        const char* Key;
    };
    const Case cases[] = {
        {"Sachkonten",
         [&] {
             auto dialog = std::make_unique<TMDLSetupFibuGLAccounts>(Db->TaxLedgerModule.get(), &countries, nullptr);
             dialog->Init(TOwnPosition(0, 0, 1000, 800));
             return std::unique_ptr<QDialog>(std::move(dialog));
         },
         "EVDeposits0", [] { return GlobalLocal->DATEV->Deposits.Rows[0].Ledger; },
         "Client01/DATEV/LedgerDeposits/Ledger0"},
        {"Sachkonten EK",
         [&] {
             auto dialog =
                 std::make_unique<TMDLSetupFibuGLAccountsPurchase>(Db->TaxLedgerModule.get(), &countries, nullptr);
             dialog->Init(TOwnPosition(0, 0, 1000, 800));
             return std::unique_ptr<QDialog>(std::move(dialog));
         },
         "EVDEK0", [] { return GlobalLocal->DATEV->Purchase.Rates[0].Ledger; }, "Client01/DATEV/LedgerEK/Deu/USt0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString held = c.Held();
        const QString stored = Sandbox->Stored(c.Key);
        ASSERT_EQ(stored, held);
        {
            TBlockedFile blocked(Sandbox->MainFile());
            std::unique_ptr<QDialog> dialog = c.Open();
            dialog->show();
            Child<QLineEdit>(dialog.get(), c.Edit)->setText("1718");
            Click(dialog.get(), "BBSave");
            EXPECT_TRUE(ErrorShown());
            EXPECT_TRUE(dialog->isVisible()) << "a refused save does not close the dialog";
            EXPECT_NE(dialog->result(), int(mrOk));
            EXPECT_EQ(Child<QLineEdit>(dialog.get(), c.Edit)->text(), "1718") << "the edit stays";
            Click(dialog.get(), "BBAbort");
            EXPECT_EQ(dialog->result(), int(mrCancel));
            EXPECT_EQ(c.Held(), held) << "memory as it was";
        }
        EXPECT_EQ(Sandbox->Stored(c.Key), stored) << "the file as it was";
        Prompt->Clear();

        // Without an obstacle the same steps save and close as saved.
        std::unique_ptr<QDialog> dialog = c.Open();
        dialog->show();
        Child<QLineEdit>(dialog.get(), c.Edit)->setText("1718");
        Click(dialog.get(), "BBSave");
        EXPECT_FALSE(ErrorShown());
        EXPECT_EQ(dialog->result(), int(mrOk));
        EXPECT_EQ(c.Held(), "1718");
        EXPECT_EQ(Sandbox->Stored(c.Key), "1718");
    }
}

// With "-LOCALCONFIG" both files lie in the program folder; the file-path file
// refuses, the main file was written by the refused save: "Abbrechen" writes it
// back, so that the next start does not take the abandoned prefix.
TEST_F(SetupSave, ERPSettingsAbandonedPrefixLeavesNoTraceInBellwynXml)
{
    StartSandbox({"-LOCALCONFIG"});
    ASSERT_TRUE(Sandbox->MainFile().startsWith(Sandbox->Program())) << Sandbox->MainFile().toStdString();
    {
        TBlockedFile blocked(Sandbox->FilesFile());
        TMDLSetupMainJTL dialog;
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QLineEdit>(&dialog, "EBillPrefix")->setText("RE-");
        Click(&dialog, "BBSave");
        EXPECT_TRUE(ErrorShown());
        ASSERT_TRUE(dialog.isVisible()) << "the save is refused";
        Click(&dialog, "BitBtn1");
        EXPECT_NE(dialog.result(), int(mrOk));
    }
    EXPECT_TRUE(GlobalLocal->JTL->Numbers.Prefix.BillPrefix.isEmpty());
    EXPECT_NE(Sandbox->Stored("Client01/JTL/BillPrefix"), "RE-");
    // The next start reads no prefix.
    TGlobalLocal next(QStringLiteral("Corrant"));
    next.SetApplicationName();
    next.EditionSwitches.SetTaxoraEdition();
    next.LoadConfig(QStringLiteral("FibuExport"));
    EXPECT_TRUE(next.JTL->Numbers.Prefix.BillPrefix.isEmpty());
}

// "JTL Einstellungen": a platform exclusion the database refused is not
// written by "Abbrechen" once the cause is gone.
TEST_F(SetupSave, ERPSettingsRefusedPlatformIsDroppedOnAbbrechen)
{
    Raw("insert into PLATFORMEXCLUDE (CLIENT, NPLATFORM, CNAME, EXCLUDE) values (1, 2, 'eBay', 0)");
    Raw("CREATE TRIGGER refuse BEFORE UPDATE ON PLATFORMEXCLUDE BEGIN SELECT RAISE(ABORT, 'Wert gesperrt'); END");
    GlobalLocal->JTL->SQLServer.User.clear();
    auto dm = std::make_unique<TDMMain>();
    DMMain = dm.get();
    dm->SetConfigDatabase(std::move(Db));
    {
        TFOMain window(dm.get());
        TMDLSetupMainJTL dialog(nullptr, window.Dispatcher->JTLSetupServices());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        QAbstractItemModel* platforms = Child<QTableView>(&dialog, "DBGPlattformFilter")->model();
        ASSERT_TRUE(platforms);
        ASSERT_EQ(platforms->rowCount(), 1);
        const int excluded = FirstCheckColumn(*platforms);
        ASSERT_GE(excluded, 0);
        ASSERT_TRUE(platforms->setData(platforms->index(0, excluded), Qt::Checked, Qt::CheckStateRole));
        Prompt->Clear();
        Click(&dialog, "BBSave");
        EXPECT_TRUE(ErrorShown());
        ASSERT_TRUE(dialog.isVisible());
        Raw("DROP TRIGGER refuse");
        Prompt->Clear();
        Click(&dialog, "BitBtn1");
        EXPECT_TRUE(Prompt->Calls().isEmpty());
    }
    EXPECT_EQ(Stored("select EXCLUDE from PLATFORMEXCLUDE").toInt(), 0);
    DMMain = nullptr;
}

// "Default Konto benutzen": the default debtor account reads German whole
// numbers like its neighbours; a template stays a template; other text is
// refused with a message and the dialog stays open.
TEST_F(SetupSave, DefaultDebtorAccountIsReadAsAWholeNumber)
{
    struct TCase {
        const char* Typed;
        const char* Stored; // nullptr: refused
    } cases[] = {
        {"70.000", "70000"},   {"70000", "70000"},       {" 1.200.000 ", "1200000"}, {"100%MAIL%", "100%MAIL%"},
        {"%name%", "%name%"},  {"70.000,5", nullptr},    {"70.00", nullptr},         {"Konto 70000", nullptr},
        {"-70000", nullptr},   {"%MAIL%%NAME%", nullptr},
    };
    TMemTable payments("TAJTLPayments");
    OpenPaymentsTable(payments);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        GlobalLocal->DATEV->Debtor->customer_account_default = QStringLiteral("65000");
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        QTest::mouseClick(Child<QAbstractButton>(&dialog, "RGDATEVPKTypItem1"), Qt::LeftButton);
        QLineEdit* account = Child<QLineEdit>(&dialog, "EKontoDebitorDefault");
        account->setFocus();
        account->selectAll();
        QTest::keyClick(account, Qt::Key_Delete);
        QTest::keyClicks(account, QString::fromUtf8(c.Typed));
        ASSERT_EQ(account->text(), QString::fromUtf8(c.Typed));
        Prompt->Clear();
        Click(&dialog, "BBSave");
        if (c.Stored) {
            EXPECT_TRUE(Prompt->Calls().isEmpty());
            EXPECT_EQ(dialog.result(), int(mrOk));
            EXPECT_EQ(GlobalLocal->DATEV->Debtor->customer_account_default, QString::fromUtf8(c.Stored));
            EXPECT_EQ(Sandbox->Stored("Client01/DATEV/customer_account_default"), QString::fromUtf8(c.Stored));
        } else {
            ASSERT_EQ(Prompt->Calls().size(), 1);
            EXPECT_EQ(Prompt->Calls().at(0).Type, TMsgDlgType::Error);
            EXPECT_TRUE(Prompt->Calls().at(0).Text.startsWith(
                QStringLiteral("\"%1\" ist keine Kontonummer (DATEV Konto Nr).").arg(QString::fromUtf8(c.Typed).trimmed())))
                << Prompt->Calls().at(0).Text.toStdString();
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(GlobalLocal->DATEV->Debtor->customer_account_default, "65000");
            dialog.reject();
        }
    }
}

// The creditor and personal-accounts dialogs follow the same rule when the
// main settings file refuses the write.
TEST_F(SetupSave, AccountDialogsRefusedAreNeitherSavedNorKept)
{
    TMemTable payments("TAJTLPayments");
    OpenPaymentsTable(payments);
    TBlockedFile blocked(Sandbox->MainFile());
    {
        TMDLSetupFibuPAPurchase dialog;
        dialog.Init(TOwnPosition(0, 0, 800, 600));
        dialog.show();
        QTest::mouseClick(Child<QAbstractButton>(&dialog, "RGDATEVPKEKTypItem1"), Qt::LeftButton);
        Child<QLineEdit>(&dialog, "EKontoKreditorDefault")->setText("70001");
        Click(&dialog, "BBSave");
        EXPECT_TRUE(ErrorShown());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), int(mrOk));
        Click(&dialog, "BBAbort");
        EXPECT_EQ(GlobalLocal->DATEV->Creditor->customer_account_default, "79000");
        EXPECT_EQ(GlobalLocal->DATEV->Creditor->sub_ledger_account_type, 0);
    }
    Prompt->Clear();
    {
        TMDLSetupFibuPersonalAccounts dialog(&payments, Db->JTLModule.get());
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QLineEdit>(&dialog, "EKontoDebitorDefault")->setText("70.000");
        Click(&dialog, "BBSave");
        EXPECT_TRUE(ErrorShown());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_NE(dialog.result(), int(mrOk));
        Click(&dialog, "BBAbort");
        EXPECT_EQ(GlobalLocal->DATEV->Debtor->customer_account_default, "65000");
    }
    EXPECT_FALSE(GlobalLocal->ConfigChanged);
}
