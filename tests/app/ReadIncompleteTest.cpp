// From the running main window: a read that loses its ERP connection part of
// the way, and one the user stops with "Abbrechen". The user is told once, the
// window marks what it shows as incomplete, and every export asks before it
// writes from it ("Nein" writes nothing).
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/StandInData.h"

#include "app/FRDateSelect.h"
#include "erp/store/OrderTables.h"
#include "settings/GloDATEV.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/ui/MDLProgress.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The read's progress in the test: after the second document the ERP
// connection breaks (every statement and row from then on fails as a lost link).
class TBreakingProgress : public TNullProgress
{
public:
    void Step() override
    {
        TNullProgress::Step();
        if (++m_documents == 2)
            TSQLCont::InjectFailure(QStringLiteral("[unixODBC]Communication link failure, 08S01"));
    }

private:
    int m_documents = 0;
};

std::unique_ptr<IProgress> BreakingProgress(const QString&)
{
    return std::make_unique<TBreakingProgress>();
}

class ReadIncompleteTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        const QString file = m_erp.filePath(QStringLiteral("eazybusiness.sqlite"));
        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        const int customer = writer->AddCustomer(LeipzigCustomer());
        for (int i = 1; i <= 5; ++i) {
            TStandInInvoice inv;
            inv.Customer = customer;
            inv.InvoiceNo = QStringLiteral("RE-%1").arg(i);
            inv.Created = QDateTime(QDate(2024, 5, i), QTime(9, 0));
            inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 11.9 * i, 19.0);
            writer->AddInvoice(inv);
        }
        ASSERT_TRUE(writer->Commit());
        writer.reset();

        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->DocSelectType = 1; // by period
        GlobalLocal->DATEV->Paths.Postversand = m_extf.path();
        ConnectERP(StandInParam(file));
        OpenDataModule();
        OpenWindow();
        ShowWindow();
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2024, 5, 1));
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2024, 5, 31));
    }
    void TearDown() override
    {
        TSQLCont::InjectFailure(QString());
        SetProgressFactory(nullptr);
        TMainWindowFixture::TearDown();
    }

    QToolButton* Button(const char* name) { return window->findChild<QToolButton*>(QLatin1String(name)); }

    // Each export of the window asks first; "Nein" leaves the export folder as it was.
    void EveryExportAsksFirst(const QString& question)
    {
        int taxoraRuns = 0;
        QObject::connect(window.get(), &TFOMain::TaxoraExportRequested, window.get(), [&] { ++taxoraRuns; });
        for (const char* name : {"TBVKTaxora", "TBVKDATEVV3", "SBVKOrdersToExcel"}) {
            SCOPED_TRACE(name);
            QToolButton* button = Button(name);
            ASSERT_TRUE(button && button->isEnabled());
            m_prompt->Clear();
            m_prompt->Script({Btn::No});
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_EQ(m_prompt->Calls().size(), 1);
            EXPECT_EQ(m_prompt->Calls()[0].Caption, QStringLiteral("Export"));
            EXPECT_EQ(m_prompt->Calls()[0].Text, question);
        }
        EXPECT_EQ(taxoraRuns, 0);
        EXPECT_TRUE(QDir(m_extf.path()).entryList(QDir::Files).isEmpty());
    }

    QTemporaryDir m_erp;
    QTemporaryDir m_extf;
    TScopedScriptedPrompt m_prompt;
};

} // namespace

TEST_F(ReadIncompleteTest, LostConnectionIsToldOnceAndEveryExportAsksFirst)
{
    SetProgressFactory(&BreakingProgress);
    QTest::mouseClick(Button("TBReadOrders"), Qt::LeftButton);
    TSQLCont::InjectFailure(QString());

    // One message: what was lost, then that the documents shown are incomplete.
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    const TScriptedPrompt::Call& told = m_prompt->Calls()[0];
    EXPECT_EQ(told.Caption, QStringLiteral("Beleg-Import"));
    EXPECT_EQ(told.Type, TMsgDlgType::Warning);
    EXPECT_TRUE(told.Text.startsWith(QStringLiteral("Die Verbindung zur ERP-Datenbank ist abgebrochen.\nDatenbank: ")))
        << told.Text.toStdString();
    EXPECT_TRUE(told.Text.endsWith(QStringLiteral("\n\n") + IncompleteReadText())) << told.Text.toStdString();

    EXPECT_TRUE(dm->LastReadIncomplete());
    EXPECT_EQ(dm->OrderTables()->RowCount(QStringLiteral("TORDER")), 2);
    EXPECT_EQ(Child<QLabel>(window, "LBillCount")->text(), QStringLiteral("Anzahl Rechnungen/Gutschriften (unvollständig)"));
    EveryExportAsksFirst(IncompleteReadText() + QStringLiteral("\nWollen Sie trotzdem exportieren?"));

    // The next read that runs to its end is complete again and asks nothing.
    SetProgressFactory(nullptr);
    m_prompt->Clear();
    QTest::mouseClick(Button("TBReadOrders"), Qt::LeftButton);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    EXPECT_FALSE(dm->LastReadIncomplete());
    EXPECT_EQ(dm->OrderTables()->RowCount(QStringLiteral("TORDER")), 5);
    EXPECT_EQ(Child<QLabel>(window, "LBillCount")->text(), QStringLiteral("Anzahl Rechnungen/Gutschriften"));
}

// "Abbrechen" in the real progress window, or Escape there, stops the read after
// the document it is at; the window stays until the read has stopped, says the
// read was stopped, and the exports ask first.
TEST_F(ReadIncompleteTest, AbbrechenInTheProgressWindowEndsTheReadAsIncomplete)
{
    InstallProgressWindow();
    const QString stopped = QStringLiteral("Das Einlesen wurde abgebrochen.\nDie angezeigten Belege sind unvollständig.");
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Abbrechen");
        m_prompt->Clear();
        bool stopAsked = false;
        std::function<void()> stopRead = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<TMDLProgress*>(w);
                if (progress && Child<QPushButton>(progress, "BBCancel")->isVisible()) {
                    EXPECT_EQ(Child<QPushButton>(progress, "BBCancel")->text(), QStringLiteral("Abbrechen"));
                    if (escape)
                        QTest::keyClick(progress, Qt::Key_Escape);
                    else
                        QTest::mouseClick(Child<QPushButton>(progress, "BBCancel"), Qt::LeftButton);
                    EXPECT_TRUE(progress->isVisible()) << "shown while the read goes on";
                    EXPECT_TRUE(progress->CancelRequested());
                    stopAsked = true;
                    return;
                }
            }
            QTimer::singleShot(0, stopRead);
        };
        QTimer::singleShot(0, stopRead);
        QTest::mouseClick(Button("TBReadOrders"), Qt::LeftButton);
        ASSERT_TRUE(stopAsked);

        ASSERT_EQ(m_prompt->Calls().size(), 1);
        EXPECT_EQ(m_prompt->Calls()[0].Text, stopped);
        EXPECT_TRUE(dm->LastReadIncomplete());
        const int read = dm->OrderTables()->RowCount(QStringLiteral("TORDER"));
        EXPECT_GE(read, 1);
        EXPECT_LT(read, 5);
        EXPECT_EQ(Child<QLabel>(window, "LBillCount")->text(),
                  QStringLiteral("Anzahl Rechnungen/Gutschriften (unvollständig)"));
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<TMDLProgress*>(w)) << "closed when the read has stopped";
    }
    SetProgressFactory(nullptr);
    EveryExportAsksFirst(stopped + QStringLiteral("\nWollen Sie trotzdem exportieren?"));
}
