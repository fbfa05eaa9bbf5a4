// What the main window holds around its reads, from the running window over a
// small stand-in ERP: a read whose document store refuses a write (its temporary
// folder is full), a read by last key that fails part of the way, and the OSS
// dialog's read of another quarter, after which the window still shows, and
// exports, its own read.
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/StandInData.h"

#include "app/FRDateSelect.h"
#include "app/GridColumns.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoreSpace.h"
#include "oss/ui/MDLCreateOSS.h"
#include "settings/GloDATEV.h"
#include "settings/GloEUExport.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "taxora/ui/MDLTaxora.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Five invoices of May 2024 (RE-1 … RE-5), a credit note of 20 May for RE-1,
// an invoice of 15 July 2024 to a Swiss company (RE-CH-1), three invoices of
// August 2024 (RE-Q3-1 … RE-Q3-3) and forty of June 2024 (RE-6-1 … RE-6-40).
void BuildERP(const QString& file)
{
    QString error;
    std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(file, &error);
    ASSERT_TRUE(writer) << error.toStdString();
    writer->AddCompany(LindenhofCompany());
    const int customer = writer->AddCustomer(StandInCustomer(
        QStringLiteral("10023"),
        StandInAddress(QString(), QStringLiteral("Anna"), QStringLiteral("Meier"), QStringLiteral("Hauptstr. 1"),
                       QStringLiteral("04109"), QStringLiteral("Leipzig"), QStringLiteral("Deutschland"),
                       QStringLiteral("DE"))));
    auto invoice = [&](const QString& number, const QDate& day, double gross) {
        TStandInInvoice inv;
        inv.Customer = customer;
        inv.InvoiceNo = number;
        inv.Created = QDateTime(day, QTime(9, 0));
        inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, gross, 19.0);
        return writer->AddInvoice(inv).Invoice;
    };
    int first = 0;
    for (int i = 1; i <= 5; ++i) {
        const int key = invoice(QStringLiteral("RE-%1").arg(i), QDate(2024, 5, i), 11.9 * i);
        if (i == 1)
            first = key;
    }
    TStandInCreditNote note;
    note.Invoice = first;
    note.CreditNoteNo = QStringLiteral("GU-1");
    note.Created = QDateTime(QDate(2024, 5, 20), QTime(9, 0));
    TStandInCreditPosition back;
    back.InvoicePosition = 0;
    note.Positions << back;
    ASSERT_GT(writer->AddCreditNote(note), 0) << writer->LastError().toStdString();
    for (int i = 1; i <= 3; ++i)
        invoice(QStringLiteral("RE-Q3-%1").arg(i), QDate(2024, 8, i), 23.8 * i);
    // Forty more of June, so that a read of them needs room in the store's file.
    for (int i = 1; i <= 40; ++i)
        invoice(QStringLiteral("RE-6-%1").arg(i), QDate(2024, 6, 1 + i % 28), 1.19 * i);
    // A Swiss company whose VAT id is no EU one: the DATEV export marks the document.
    const int swiss = writer->AddCustomer(StandInCustomer(
        QStringLiteral("10024"),
        StandInAddress(QStringLiteral("Sonnenhof AG"), QStringLiteral("Urs"), QStringLiteral("Keller"),
                       QStringLiteral("Bahnhofstrasse 3"), QStringLiteral("8001"), QStringLiteral("Zürich"),
                       QStringLiteral("Schweiz"), QStringLiteral("CH"), QStringLiteral("CHE-123.456.789 MWST"))));
    TStandInInvoice inv;
    inv.Customer = swiss;
    inv.InvoiceNo = QStringLiteral("RE-CH-1");
    inv.Created = QDateTime(QDate(2024, 7, 15), QTime(9, 0));
    inv.CustomerVatId = QStringLiteral("CHE-123.456.789 MWST");
    inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 100.0, 0.0);
    ASSERT_GT(writer->AddInvoice(inv).Invoice, 0) << writer->LastError().toStdString();
    ASSERT_TRUE(writer->Commit());
}

class ReadStateTest : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        BuildERP(m_erp.filePath(QStringLiteral("eazybusiness.sqlite")));
        if (HasFatalFailure())
            return;
        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->DocSelectType = 1; // by period
        GlobalLocal->DATEV->Paths.Postversand = m_extf.path();
        GlobalLocal->EUExport->Taxora.Directory = m_taxora.path() + QLatin1Char('/');
        ConnectERP(StandInParam(m_erp.filePath(QStringLiteral("eazybusiness.sqlite"))));
    }
    void Open()
    {
        OpenDataModule();
        OpenWindow();
        ShowWindow();
        Period(QDate(2024, 5, 1), QDate(2024, 5, 31));
    }
    void TearDown() override
    {
        TSQLCont::InjectFailure(QString());
        SetProgressFactory(nullptr);
        TMainWindowFixture::TearDown();
    }

    void Period(const QDate& from, const QDate& to)
    {
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(from);
        Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(to);
    }
    QToolButton* Button(const char* name) { return Child<QToolButton>(window, name); }
    QString Label(const char* name) { return Child<QLabel>(window, name)->text(); }
    QTableView* Documents() { return Child<QTableView>(window, "DBGBeleg"); }
    // The document numbers the grid shows.
    QStringList ShownNumbers()
    {
        QStringList numbers;
        auto* model = qobject_cast<TGridColumnsModel*>(Documents()->model());
        for (int row = 0; model && row < model->rowCount(); ++row)
            numbers << model->FieldValue(row, QStringLiteral("OrderNo")).toString();
        numbers.sort();
        return numbers;
    }
    void Read()
    {
        QTest::mouseClick(Button("TBReadOrders"), Qt::LeftButton);
    }

    // "OSS-Exporte": the OSS dialog reads a quarter of 2024 and is closed with
    // "Schließen". Returns whether its return could be created from the read.
    bool ReadQuarterInTheOSSDialog(int quarter)
    {
        bool created = false;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TMDLCreateOSS*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            seen = true;
            Child<QSpinBox>(dialog, "SEYear")->setValue(2024);
            Child<QRadioButton>(dialog, QStringLiteral("RBQ%1").arg(quarter).toLatin1().constData())->setChecked(true);
            QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
            created = Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled();
            QTest::mouseClick(Child<QToolButton>(dialog, "ToolButton1"), Qt::LeftButton);
        });
        window->TBOSSExportClick();
        EXPECT_TRUE(seen);
        return created;
    }

    // "Taxora Export" writes its file; the proposed name and the dialog's lines.
    struct TTaxoraRun {
        QString Name;
        QStringList Lines;
    };
    TTaxoraRun RunTaxoraExport()
    {
        TTaxoraRun run;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TMDLTaxora*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            run.Name = Child<QLineEdit>(dialog, "EFilename")->text();
            QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
            run.Lines = Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText().split('\n', Qt::SkipEmptyParts);
            QTest::mouseClick(Child<QToolButton>(dialog, "TBCloseWindow"), Qt::LeftButton);
        });
        QTest::mouseClick(Button("TBVKTaxora"), Qt::LeftButton);
        return run;
    }

    QTemporaryDir m_erp;
    QTemporaryDir m_extf;
    QTemporaryDir m_taxora;
    TScopedScriptedPrompt m_prompt;
};

} // namespace

// Read May, then the OSS return of the third quarter: the window still shows May
// (period, counts, the grid), and "Taxora Export" writes May's documents under
// May's name.
TEST_F(ReadStateTest, TheOSSDialogsQuarterLeavesTheWindowsReadAsItShowsIt)
{
    Open();
    Read();
    ASSERT_EQ(Label("LRechCount"), QStringLiteral("5 / 1")) << Texts(*m_prompt).join('\n').toStdString();
    const QString from = Label("LDatumVon");
    const QString to = Label("LDatumBis");
    const QString total = Label("LGesamtsumme");
    const QStringList may = {"GU-1", "RE-1", "RE-2", "RE-3", "RE-4", "RE-5"};
    ASSERT_EQ(ShownNumbers(), may);

    m_prompt->Clear();
    EXPECT_TRUE(ReadQuarterInTheOSSDialog(3)) << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_EQ(dm->QuarterOrderTables()->RowCount(QStringLiteral("TORDER")), 4) << Texts(*m_prompt).join('\n').toStdString();

    EXPECT_EQ(Label("LDatumVon"), from);
    EXPECT_EQ(Label("LDatumBis"), to);
    EXPECT_EQ(Label("LRechCount"), QStringLiteral("5 / 1"));
    EXPECT_EQ(Label("LGesamtsumme"), total);
    EXPECT_EQ(ShownNumbers(), may);
    EXPECT_EQ(dm->DocumentCount(), 6);

    m_prompt->Clear();
    const TTaxoraRun taxora = RunTaxoraExport();
    EXPECT_TRUE(taxora.Name.endsWith(QStringLiteral("_20240501_20240531"))) << taxora.Name.toStdString();
    EXPECT_TRUE(taxora.Lines.contains(QStringLiteral("6 Belege exportiert"))) << taxora.Lines.join('\n').toStdString();
    QFile file(m_taxora.filePath(taxora.Name + QStringLiteral("_0.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString written = QString::fromLatin1(file.readAll());
    EXPECT_TRUE(written.contains(QStringLiteral("RE-5")));
    EXPECT_FALSE(written.contains(QStringLiteral("RE-Q3-")) || written.contains(QStringLiteral("RE-CH-"))) << "the quarter of the OSS dialog is not the window's read";
}

// The DATEV export marks the Swiss company's document as an error (its VAT id is
// no EU one): the window's count of documents with errors then counts it, as the
// export's closing message and the red row of the list do.
TEST_F(ReadStateTest, TheErrorCountIsTheListsAfterTheDATEVExport)
{
    Open();
    Period(QDate(2024, 7, 1), QDate(2024, 7, 31));
    Read();
    ASSERT_EQ(ShownNumbers(), QStringList{"RE-CH-1"}) << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_EQ(Label("LErrorCount"), QStringLiteral("0"));

    m_prompt->Clear();
    QTest::mouseClick(Button("TBVKDATEVV3"), Qt::LeftButton);
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    const QString closing = m_prompt->Calls().last().Text;
    EXPECT_TRUE(closing.contains(QStringLiteral("\r1 Beleg mit Fehlern exportiert: RE-CH-1"))) << closing.toStdString();
    EXPECT_EQ(Label("LErrorCount"), QStringLiteral("1"));
    EXPECT_EQ(dm->OrderTables()->IssueLevelCount(TIssueLevel::Error), 1);
}

// A read refused before it touched the store (its folder has too little room
// for the period's documents) leaves the window with the read it had: the same
// list, labels and months, no "incomplete" mark, and the exports use that read.
TEST_F(ReadStateTest, AReadRefusedForWantOfRoomLeavesTheWindowsReadAsItWas)
{
    Open();
    Read();
    ASSERT_EQ(Label("LRechCount"), QStringLiteral("5 / 1")) << Texts(*m_prompt).join('\n').toStdString();
    const QString from = Label("LDatumVon");
    const QString to = Label("LDatumBis");
    const QString total = Label("LGesamtsumme");
    const QStringList may = {"GU-1", "RE-1", "RE-2", "RE-3", "RE-4", "RE-5"};
    ASSERT_EQ(ShownNumbers(), may);

    // No room beside the store's file for the year's fifty documents.
    const qint64 storeSize = QFileInfo(dm->OrderTables()->FileName()).size();
    ASSERT_LT(storeSize, TStoreSpace::NeededBytes(50));
    TStoreSpace::SetFreeSpaceSource([](const QString&) { return qint64(0); });
    Period(QDate(2024, 1, 1), QDate(2024, 12, 31));
    m_prompt->Clear();
    Read();
    TStoreSpace::SetFreeSpaceSource({});
    const QString said = Texts(*m_prompt).join('\n');
    EXPECT_TRUE(said.contains(QStringLiteral("nicht genug Platz"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Es wurden keine Belege eingelesen."))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("unvollständig"))) << said.toStdString();

    EXPECT_EQ(Label("LDatumVon"), from);
    EXPECT_EQ(Label("LDatumBis"), to);
    EXPECT_EQ(Label("LRechCount"), QStringLiteral("5 / 1"));
    EXPECT_EQ(Label("LGesamtsumme"), total);
    EXPECT_EQ(ShownNumbers(), may);

    m_prompt->Clear();
    const TTaxoraRun taxora = RunTaxoraExport();
    EXPECT_TRUE(taxora.Name.endsWith(QStringLiteral("_20240501_20240531"))) << taxora.Name.toStdString();
    EXPECT_TRUE(taxora.Lines.contains(QStringLiteral("6 Belege exportiert"))) << taxora.Lines.join('\n').toStdString();
}

namespace {

// The read's progress: at the start of the credit notes the failure injected
// into the invoice list is taken back, so that the read goes on with them.
class TCreditNotesReadAgain : public TNullProgress
{
public:
    void SetCaption(const QString& caption) override
    {
        TNullProgress::SetCaption(caption);
        if (caption == QStringLiteral("Anzahl Gutschriften ermitteln"))
            TSQLCont::InjectFailure(QString());
    }
    void Step() override
    {
        TNullProgress::Step();
        // After the second invoice the list of invoices breaks off.
        if (++m_documents == 2)
            TSQLCont::InjectFailure(QStringLiteral("[unixODBC]Der Datensatz konnte nicht gelesen werden"),
                                    QStringLiteral("ProcessBelegKopf"));
    }

private:
    int m_documents = 0;
};

std::unique_ptr<IProgress> CreditNotesReadAgain(const QString&)
{
    return std::make_unique<TCreditNotesReadAgain>();
}

} // namespace

// By last key, the list of invoices breaks off after the second one while the
// credit note (which carries a key of its own) is read: the DATEV export of what
// was read keeps the last keys, asks nothing about them and says why.
TEST_F(ReadStateTest, AReadByLastKeyThatFailedPartOfTheWayKeepsTheLastKeys)
{
    GlobalLocal->JTL->DocSelectType = 0; // by last key
    GlobalLocal->JTL->LastInvoiceID = 0;
    GlobalLocal->JTL->LastVoucherID = 0;
    Open();
    SetProgressFactory(&CreditNotesReadAgain);
    Read();
    SetProgressFactory(nullptr);
    ASSERT_TRUE(dm->LastReadIncomplete()) << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_EQ(ShownNumbers(), (QStringList{"GU-1", "RE-1", "RE-2"}));
    ASSERT_TRUE(Button("TBVKDATEVV3")->isEnabled());

    // "Ja" to every question: the export of the incomplete read, and the keys were they asked.
    m_prompt->Clear();
    m_prompt->Script({Btn::Yes, Btn::OK, Btn::Yes, Btn::OK});
    QTest::mouseClick(Button("TBVKDATEVV3"), Qt::LeftButton);
    const QStringList said = Texts(*m_prompt);
    EXPECT_FALSE(said.join('\n').contains(QStringLiteral("Sollen die neuen letzten IDs gespeichert werden?")))
        << said.join('\n').toStdString();
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, 0);
    EXPECT_EQ(GlobalLocal->JTL->LastVoucherID, 0);
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    const TScriptedPrompt::Call& closing = m_prompt->Calls().last();
    EXPECT_EQ(closing.Caption, QStringLiteral("DATEV-Export"));
    EXPECT_TRUE(closing.Text.startsWith(QStringLiteral("Der DATEV-Export wurde erstellt:"))) << closing.Text.toStdString();
    EXPECT_TRUE(closing.Text.endsWith(QStringLiteral("\r\rDie letzten IDs wurden nicht gespeichert, da die Belege nicht "
                                                     "vollständig eingelesen wurden.")))
        << closing.Text.toStdString();
    EXPECT_EQ(closing.Type, TMsgDlgType::Warning);

    // A complete read by last key offers the keys again.
    m_prompt->Clear();
    Read();
    ASSERT_FALSE(dm->LastReadIncomplete());
    m_prompt->Clear();
    // "Ja" to deleting the first run's files, then the closing message and "Nein" to the keys.
    m_prompt->Script({Btn::Yes, Btn::OK, Btn::No});
    QTest::mouseClick(Button("TBVKDATEVV3"), Qt::LeftButton);
    EXPECT_TRUE(Texts(*m_prompt).contains(
        QStringLiteral("Belege nach letzter ID: Sollen die neuen letzten IDs gespeichert werden?")))
        << Texts(*m_prompt).join('\n').toStdString();
}

namespace {

// The same window with the temporary folder (and so the document stores) on a
// small file system that the test fills.
class ReadStoreRefusedTest : public ReadStateTest
{
protected:
    void SetUp() override
    {
        ReadStateTest::SetUp();
        if (HasFatalFailure())
            return;
        m_small = std::make_unique<TSmallFileSystem>(m_place.filePath(QStringLiteral("tmp")), 512);
        if (!m_small->Mounted())
            GTEST_SKIP() << m_small->Reason().toStdString();
        m_tmpdir = qgetenv("TMPDIR");
        m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", m_small->Folder().toUtf8());
        ASSERT_EQ(QDir::tempPath(), m_small->Folder());
        // The read is let start, so that it meets the full folder part way.
        TStoreSpace::SetFreeSpaceSource([](const QString&) { return qint64(1) << 40; });
    }
    void TearDown() override
    {
        TStoreSpace::SetFreeSpaceSource({});
        ReadStateTest::TearDown();
        if (m_hadTmpdir)
            qputenv("TMPDIR", m_tmpdir);
        else
            qunsetenv("TMPDIR");
        m_small.reset();
    }
    // Fills the small file system up to its last byte.
    void Fill()
    {
        QFile filler(m_small->Folder() + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile one(m_small->Folder() + QStringLiteral("/filler1"));
        if (one.open(QIODevice::WriteOnly))
            while (one.write("x", 1) == 1 && one.flush()) {
            }
    }
    void Empty()
    {
        QFile::remove(m_small->Folder() + QStringLiteral("/filler"));
        QFile::remove(m_small->Folder() + QStringLiteral("/filler1"));
    }

    QTemporaryDir m_place;
    std::unique_ptr<TSmallFileSystem> m_small;
    QByteArray m_tmpdir;
    bool m_hadTmpdir = false;
};

} // namespace

// The store refuses a write in the middle of a read (its folder is full): the read
// fails with the store's file and the reason, the window reads, exports and runs
// the OSS read again once there is room, and the settings are as they were.
TEST_F(ReadStoreRefusedTest, AReadTheStoreRefusesFailsAndTheWindowReadsAgain)
{
    GlobalLocal->JTL->DocSelectType = 0; // by last key
    GlobalLocal->JTL->LastInvoiceID = 0;
    GlobalLocal->JTL->LastVoucherID = 0;
    Open();
    const QString storeFile = dm->OrderTables()->FileName();
    ASSERT_TRUE(storeFile.startsWith(m_small->Folder())) << storeFile.toStdString();

    Fill();
    m_prompt->Clear();
    Read();
    const QStringList said = Texts(*m_prompt);
    ASSERT_FALSE(said.isEmpty());
    const TScriptedPrompt::Call& told = m_prompt->Calls().last();
    EXPECT_EQ(told.Caption, QStringLiteral("Beleg-Import"));
    EXPECT_EQ(told.Type, TMsgDlgType::Warning);
    EXPECT_TRUE(told.Text.startsWith(QStringLiteral("Die Belege konnten nicht in die Belegdatenbank geschrieben werden:\n")
                                     + storeFile + QLatin1Char('\n')))
        << told.Text.toStdString();
    EXPECT_TRUE(told.Text.contains(QStringLiteral("full"))) << told.Text.toStdString();
    EXPECT_TRUE(told.Text.endsWith(QStringLiteral("\nEs wurden keine Belege eingelesen."))) << told.Text.toStdString();
    EXPECT_FALSE(dm->Reading());
    EXPECT_TRUE(ShownNumbers().isEmpty());
    EXPECT_TRUE(Button("TBReadOrders")->isEnabled());
    EXPECT_FALSE(Button("TBVKDATEVV3")->isEnabled()) << "nothing was read to export";
    EXPECT_EQ(GlobalLocal->JTL->DocSelectType, 0);

    // The OSS read of a quarter meets the full folder as well; the selection by last key stays.
    EXPECT_FALSE(ReadQuarterInTheOSSDialog(2));
    EXPECT_TRUE(Texts(*m_prompt).join('\n').contains(QStringLiteral("Die Belege des Quartals wurden nicht verarbeitet.")))
        << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_FALSE(dm->Reading());
    EXPECT_EQ(GlobalLocal->JTL->DocSelectType, 0);

    // Room again: the window reads (by last key), exports to DATEV and runs the OSS read.
    Empty();
    m_prompt->Clear();
    Read();
    EXPECT_EQ(ShownNumbers().size(), 50) << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_EQ(Label("LRechCount"), QStringLiteral("49 / 1"));
    ASSERT_TRUE(Button("TBVKDATEVV3")->isEnabled());
    m_prompt->Clear();
    m_prompt->Script({Btn::OK, Btn::No});
    QTest::mouseClick(Button("TBVKDATEVV3"), Qt::LeftButton);
    EXPECT_FALSE(QDir(m_extf.path()).entryList(QDir::Files).isEmpty()) << Texts(*m_prompt).join('\n').toStdString();

    // A cap on the documents of a read by last key does not cut the quarter short.
    GlobalLocal->JTL->MaxDocCount = 5;
    m_prompt->Clear();
    EXPECT_TRUE(ReadQuarterInTheOSSDialog(2)) << Texts(*m_prompt).join('\n').toStdString();
    EXPECT_EQ(dm->QuarterOrderTables()->RowCount(QStringLiteral("TORDER")), 46);
    EXPECT_EQ(GlobalLocal->JTL->DocSelectType, 0) << "the OSS read leaves the selection by last key";
    EXPECT_EQ(Label("LRechCount"), QStringLiteral("49 / 1"));
}
