/*
 * Checks a German whole-number reader against a table of inputs, then drives three setup dialogs
 * by typing into a field and clicking save. Accepted text must land in the global setting without
 * any prompt. Refused text must raise exactly one error prompt, keep the dialog open and leave the
 * setting unchanged. Each field is a pair of callbacks: one builds a fresh dialog and saves, the
 * other reads the setting back, so one loop covers all three. The fixture's sandbox and scripted
 * prompt are shared by the whole loop.
 */
#include "ShellDialogsTestSupport.h"

#include "app/MDLJTLPaymentSetup.h"
#include "app/MDLSetupFibuPersonalAccounts.h"
#include "app/NumericKeyFilter.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "settings/Personenkonto.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "tests/support/FindChild.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The qint32 maximum, held as qint64 so the table can also hold numbers past it; it is passed to
// the reader as the inclusive upper bound.
constexpr qint64 kMax = std::numeric_limits<qint32>::max();

TEST(GermanWholeNumber, ThousandsPointsCountAndEverythingElseIsRefused)
{
    // An empty value means the text must be refused.
    struct Case { const char* text; std::optional<qint64> value; };
    const Case cases[] = {
        {"10000", 10000},
        {"10.000", 10000},
        {"1.200", 1200},
        {"1.200.000", 1200000},
        {" 1.200 ", 1200},
        {"1.200,00", 1200},
        {"1200,", 1200},
        {"0", 0},
        {"", 0},
        {"10,5", std::nullopt},
        {"1.20", std::nullopt},
        {"1.2000", std::nullopt},
        {".200", std::nullopt},
        {"1..200", std::nullopt},
        {"10.000.", std::nullopt},
        {"12S", std::nullopt},
        {"-5", std::nullopt},
        {"1e3", std::nullopt},
        {"2.147.483.647", kMax},
        {"2.147.483.648", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        // Adds the input text to any failure, so the failing row can be told apart.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadGermanWholeNumber(QString::fromUtf8(c.text), kMax), c.value);
    }
}

// The whole-number fields of the personal-accounts and payment dialogs: a German
// thousands point is read as one, text that is no whole number is refused with a
// message and leaves the dialog open and the setting as it was.
class WholeNumberFields : public ::testing::Test
{
protected:
    struct Field {
        const char* what;
        // Opens the dialog, types the text into the field and clicks "save"; the dialog's result.
        std::function<int(const QString&)> save;
        // Reads the value the field writes, straight from the global settings.
        std::function<qint64()> stored;
    };

    template <class Dialog>
    static int TypeAndSave(Dialog& dialog, const char* edit, const QString& text)
    {
        dialog.Init(TOwnPosition(0, 0, 1000, 800));
        dialog.show();
        Child<QLineEdit>(dialog, edit)->setText(text);
        // A save that leaves the dialog open keeps this -1, which tells it apart from mrOk.
        dialog.setResult(-1);
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
        return dialog.result();
    }

    static std::vector<Field> Fields()
    {
        return {
            {"debtor offset",
             [](const QString& text) {
                 // Declared before the dialog, which takes its address, so the table is destroyed
                 // after the dialog.
                 TMemTable payments("TAJTLPayments");
                 OpenPaymentsTable(payments);
                 TMDLSetupFibuPersonalAccounts dialog(&payments, nullptr);
                 return TypeAndSave(dialog, "EKontoDebitorPlus", text);
             },
             [] { return GlobalLocal->DATEV->Debtor->customer_account_plus; }},
            {"creditor offset",
             [](const QString& text) {
                 TMDLSetupFibuPAPurchase dialog;
                 return TypeAndSave(dialog, "EKontoKreditorPlus", text);
             },
             [] { return GlobalLocal->DATEV->Creditor->customer_account_plus; }},
            {"payment ledger",
             [](const QString& text) {
                 TMDLJTLPaymentSetup dialog;
                 return TypeAndSave(dialog, "ESachKontoZahlung", text);
             },
             [] { return qint64(GlobalLocal->JTL->PaymentLedger); }},
        };
    }

    TShellSandbox Sandbox;
    // Declared after Sandbox, so it is built after it and destroyed before it.
    TScopedScriptedPrompt Prompt;
};

TEST_F(WholeNumberFields, ThousandsPointIsReadAndOtherTextRefused)
{
    for (const Field& f : Fields()) {
        SCOPED_TRACE(f.what);
        // Clearing here makes the emptiness check see only prompts from this save.
        Prompt->Clear();
        EXPECT_EQ(f.save(QStringLiteral("10.000")), int(mrOk));
        EXPECT_EQ(f.stored(), 10000);
        EXPECT_TRUE(Prompt->Calls().isEmpty());

        // Leaves 1200 as the baseline that the refused inputs below must not change.
        EXPECT_EQ(f.save(QStringLiteral("1.200")), int(mrOk));
        EXPECT_EQ(f.stored(), 1200);

        for (const char* refused : {"10,5", "1.20"}) {
            SCOPED_TRACE(refused);
            Prompt->Clear();
            // Queues one OK answer for the expected error prompt.
            Prompt->Script({Btn::OK});
            EXPECT_EQ(f.save(QString::fromUtf8(refused)), -1) << "the dialog stays open";
            EXPECT_EQ(f.stored(), 1200) << "the setting stays";
            // ASSERT stops the test before Calls()[0] is read when no prompt was recorded.
            ASSERT_EQ(Prompt->Calls().size(), 1);
            EXPECT_EQ(Prompt->Calls()[0].Type, TMsgDlgType::Error);
            // The message must begin with the refused text in quotes, followed by the fixed
            // wording.
            EXPECT_TRUE(Prompt->Calls()[0].Text.startsWith(QStringLiteral("\"%1\" ist keine ganze Zahl").arg(refused)))
                << Prompt->Calls()[0].Text.toStdString();
        }
    }
}

}  // namespace
