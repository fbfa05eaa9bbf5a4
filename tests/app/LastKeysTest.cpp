// The last keys of the selection by last key, from the running window over a
// small stand-in ERP: the key question and the keys an export stores follow the
// selection the read ran with, and an export that leaves documents out stores
// keys that stop before the first of them and says what the next export writes
// again.
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StandInData.h"

#include "app/FRDateSelect.h"
#include "app/GridColumns.h"
#include "settings/GloDATEV.h"
#include "base/ui/Prompt.h"

#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList Texts(const TScriptedPrompt& prompt)
{
    QStringList texts;
    for (const TScriptedPrompt::Call& c : prompt.Calls())
        texts << c.Caption + QStringLiteral(": ") + c.Text;
    return texts;
}

const QString kKeyQuestion = QStringLiteral("Belege nach letzter ID: Sollen die neuen letzten IDs gespeichert werden?");

class LastKeysTest : public TMainWindowFixture
{
protected:
    // Each case builds its ERP first, then opens the window over it.
    void SetUp() override {}

    // Invoices by number and day; a number in faulty goes to a customer whose
    // debtor number has ten digits, which no DATEV account has.
    void BuildERP(const QList<QPair<QString, QDate>>& invoices, const QString& faulty = QString())
    {
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(m_erp.filePath(QStringLiteral("erp.sqlite")), &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        const TStandInAddress address =
            StandInAddress(QString(), QStringLiteral("Anna"), QStringLiteral("Meier"), QStringLiteral("Hauptstr. 1"),
                           QStringLiteral("04109"), QStringLiteral("Leipzig"), QStringLiteral("Deutschland"),
                           QStringLiteral("DE"));
        const int customer = writer->AddCustomer(StandInCustomer(QStringLiteral("10023"), address));
        TStandInCustomer wrong = StandInCustomer(QStringLiteral("10024"), address);
        wrong.DebtorNo = 1234567890;
        const int wrongCustomer = writer->AddCustomer(wrong);
        for (const auto& [number, day] : invoices) {
            TStandInInvoice inv;
            inv.Customer = number == faulty ? wrongCustomer : customer;
            inv.InvoiceNo = number;
            inv.Created = QDateTime(day, QTime(9, 0));
            inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 11.9, 19.0);
            const int key = writer->AddInvoice(inv).Invoice;
            ASSERT_GT(key, 0) << writer->LastError().toStdString();
            m_keys.insert(number, key);
        }
        ASSERT_TRUE(writer->Commit());
    }
    void Open(int selectType)
    {
        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->DocSelectType = selectType;
        GlobalLocal->JTL->LastInvoiceID = 0;
        GlobalLocal->JTL->LastVoucherID = 0;
        GlobalLocal->DATEV->Paths.Postversand = m_extf.path();
        ConnectERP(StandInParam(m_erp.filePath(QStringLiteral("erp.sqlite"))));
        OpenDataModule();
        OpenWindow();
        ShowWindow();
    }
    void Period(const QDate& from, const QDate& to)
    {
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(from);
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(to);
    }
    QToolButton* Button(const char* name) { return Child<QToolButton>(window, name); }
    QStringList ShownNumbers()
    {
        QStringList numbers;
        auto* model = qobject_cast<TGridColumnsModel*>(Child<QTableView>(window, "DBGBeleg")->model());
        for (int row = 0; model && row < model->rowCount(); ++row)
            numbers << model->FieldValue(row, QStringLiteral("OrderNo")).toString();
        numbers.sort();
        return numbers;
    }
    void Read()
    {
        m_prompt->Clear();
        QTest::mouseClick(Button("TBReadOrders"), Qt::LeftButton);
    }
    // "DATEV Format" with the answers given; what the user was told and asked.
    QStringList ExportDATEV(const QStringList& answers)
    {
        m_prompt->Clear();
        m_prompt->Script(answers);
        EXPECT_TRUE(Button("TBVKDATEVV3")->isEnabled());
        QTest::mouseClick(Button("TBVKDATEVV3"), Qt::LeftButton);
        return Texts(*m_prompt);
    }
    // The closing message of the last export.
    QString Closing()
    {
        for (qsizetype i = m_prompt->Calls().size() - 1; i >= 0; --i)
            if (m_prompt->Calls()[i].Caption == QStringLiteral("DATEV-Export"))
                return m_prompt->Calls()[i].Text;
        return QString();
    }

    QTemporaryDir m_erp;
    QTemporaryDir m_extf;
    QHash<QString, int> m_keys;
    TScopedScriptedPrompt m_prompt;
};

} // namespace

// Read May by period, then the setting turns to "by last key": the export of
// the May read asks no key question and stores no key, so that a read by key
// still reaches April. The other way round, a read by key stores its keys even
// when the setting has turned to the period since.
TEST_F(LastKeysTest, TheKeyQuestionFollowsTheSelectionTheReadRanWith)
{
    BuildERP({{"RE-A1", QDate(2024, 4, 3)}, {"RE-A2", QDate(2024, 4, 10)}, {"RE-A3", QDate(2024, 4, 20)},
              {"RE-M1", QDate(2024, 5, 2)}, {"RE-M2", QDate(2024, 5, 6)}, {"RE-M3", QDate(2024, 5, 9)},
              {"RE-M4", QDate(2024, 5, 14)}, {"RE-M5", QDate(2024, 5, 28)}});
    if (HasFatalFailure())
        return;
    Open(1); // by period
    Period(QDate(2024, 5, 1), QDate(2024, 5, 31));
    Read();
    ASSERT_EQ(ShownNumbers(), (QStringList{"RE-M1", "RE-M2", "RE-M3", "RE-M4", "RE-M5"}))
        << Texts(*m_prompt).join('\n').toStdString();

    GlobalLocal->JTL->DocSelectType = 0; // "Letzte ID" chosen after the read
    const QStringList said = ExportDATEV({Btn::OK, Btn::Yes});
    EXPECT_FALSE(said.contains(kKeyQuestion)) << said.join('\n').toStdString();
    EXPECT_FALSE(Closing().contains(QStringLiteral("letzten IDs"))) << Closing().toStdString();
    EXPECT_FALSE(QDir(m_extf.path()).entryList(QDir::Files).isEmpty());
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, 0);
    EXPECT_EQ(GlobalLocal->JTL->LastVoucherID, 0);

    // The read by key still reaches April.
    Read();
    ASSERT_EQ(ShownNumbers().size(), 8) << Texts(*m_prompt).join('\n').toStdString();

    // A read by key, then the setting turns to the period: the export of that read asks and stores.
    GlobalLocal->JTL->DocSelectType = 1;
    // "Ja" to deleting the first export's files, the closing message, "Ja" to the keys.
    const QStringList again = ExportDATEV({Btn::Yes, Btn::OK, Btn::Yes});
    EXPECT_TRUE(again.contains(kKeyQuestion)) << again.join('\n').toStdString();
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, m_keys.value("RE-M5"));
}

// By last key, one document of nine cannot go into the files: the keys stop
// before it, the closing message names it and the documents written above it,
// which the next export writes again; the next read by key begins with it.
TEST_F(LastKeysTest, AnExportThatLeavesADocumentOutStopsTheKeysBeforeIt)
{
    QList<QPair<QString, QDate>> invoices;
    for (int i = 1; i <= 9; ++i)
        invoices.append({QStringLiteral("RE-%1").arg(i), QDate(2024, 5, i)});
    BuildERP(invoices, QStringLiteral("RE-5"));
    if (HasFatalFailure())
        return;
    Open(0); // by last key
    Read();
    ASSERT_EQ(ShownNumbers().size(), 9) << Texts(*m_prompt).join('\n').toStdString();

    const QStringList said = ExportDATEV({Btn::OK, Btn::Yes});
    const QString closing = Closing();
    EXPECT_TRUE(closing.startsWith(QStringLiteral("Der DATEV-Export ist nicht vollständig:\r"))) << closing.toStdString();
    EXPECT_TRUE(closing.endsWith(
        QStringLiteral("\r\rDie letzten IDs können nur bis vor den ersten nicht exportierten Beleg gespeichert "
                       "werden. Nicht exportiert: RE-5\r"
                       "Der nächste Export nach letzter ID liest die nicht exportierten Belege erneut ein.\r"
                       "Der nächste Export nach letzter ID schreibt dabei 4 bereits exportierte Belege noch einmal: "
                       "RE-6, RE-7, RE-8, RE-9")))
        << closing.toStdString();
    ASSERT_TRUE(said.contains(kKeyQuestion)) << said.join('\n').toStdString();
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, m_keys.value("RE-4"));
    EXPECT_EQ(GlobalLocal->JTL->LastVoucherID, 0);

    // The next read by key takes the document left out and those after it.
    Read();
    EXPECT_EQ(ShownNumbers(), (QStringList{"RE-5", "RE-6", "RE-7", "RE-8", "RE-9"}))
        << Texts(*m_prompt).join('\n').toStdString();
}
