/*
 * Tests the main sales window from start to finish. It covers the start state, how the grids show
 * the store, sorting and the issue filter, and each outcome of the read button: refused dates,
 * failed, partial, empty, successful and by-key reads. It also covers the export button's guards
 * and period, the VAT panel's link handling and the exception log. Reads go through TDMMain's
 * reader factory, which UseReader points at a TStoreReader. That reader fills the real store with
 * FillStore's three documents and records its request in LastRequest. Prompts are captured by
 * TScopedScriptedPrompt with scripted answers, and modal dialogs are handled from zero-delay
 * timers that fire inside the dialog's event loop.
 */
#include "app/BellwynApplication.h"
#include "app/FOMain.h"
#include "app/FRDateSelect.h"
#include "app/GridColumns.h"
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"
#include "tests/support/MainWindowFixture.h"
#include "app/DMMain.h"
#include "erp/store/OrderTables.h"
#include "settings/SettingsTestSupport.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/Progress.h"
#include "base/UrlOpener.h"
#include "taxrules/VatCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// Three documents: a clean invoice, an invoice with an error and a credit note with a warning.
void FillStore(TOrderTables& store)
{
    store.PrepareTables(true);
    // Each call writes one head, one position with quantity 2 and gross price 11.9, and one
    // invoice address. All three documents are dated 5 March 2024.
    auto order = [&](const QString& oid, const QString& no, int level, const QString& issue, double amount,
                     const QString& source, const QString& payment) {
        WriteTestDocument(store, TTestDocument{{{THeadField::OID, oid},
                                                {THeadField::OrderNo, no},
                                                {THeadField::Type, "O"},
                                                {THeadField::IssueLevel, level},
                                                {THeadField::IssueText, issue},
                                                {THeadField::Amount, amount},
                                                {THeadField::Company, "Kunde " + oid},
                                                {THeadField::VatSource, source},
                                                {THeadField::TaxTarget, "I"},
                                                {THeadField::PaymentName, payment},
                                                {THeadField::Date, QDateTime(QDate(2024, 3, 5), QTime())}}});
        AppendStoreRecord(store, StorePosition({{TPositionField::OID, oid},
                                                {TPositionField::ArticleNo, "A-" + oid},
                                                {TPositionField::Name, "Artikel " + oid},
                                                {TPositionField::Quantity, 2.0},
                                                {TPositionField::GrossPrice, 11.9},
                                                {TPositionField::VatRate, 19.0}}));
        AppendStoreRecord(store, StoreAddress({{TAddressField::OID, oid},
                                               {TAddressField::Kind, "Rechnung"},
                                               {TAddressField::Company, "Kunde " + oid}}));
    };
    // 101 is clean: issue level 0, no issue text.
    order("101", "RE-101", 0, QString(), 1234.5, "DE", "PayPal");
    // Level 2 is an error. Its two issues are separated by '\r'; the memo shows them on two lines
    // and the grid line joins them with "; ".
    order("102", "RE-102", 2, QStringLiteral("Steuersatz fehlt\rLand fehlt"), 10, "AT", "Rechnung");
    // GU-103 is the credit note: level 1, a warning, and a negative amount.
    order("103", "GU-103", 1, QStringLiteral("Kurs fehlt"), -5, "AT", "Amazon");
    store.Refresh();
}

// The request of the last read a TStoreReader served.
TSalesReadRequest& LastRequest()
{
    // A function-local static outlives each test; every read overwrites it, so only the latest
    // request can be checked.
    static TSalesReadRequest request;
    return request;
}

// A sales reader for the window's read road: fills the real store, or fails.
class TStoreReader : public ISalesDocumentReader
{
public:
    // Partial: fills the store, then reports a failed statement.
    enum TOutcome { Fill, Empty, Fail, Partial };
    // buttonsDisabledDuringRead may be null, and then no button state is recorded. The window
    // pointer must stay valid while reads run.
    TStoreReader(TOutcome outcome, TFOMain* window, bool* buttonsDisabledDuringRead)
        : m_outcome(outcome), m_window(window), m_disabled(buttonsDisabledDuringRead)
    {
    }
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest& request, const TSalesReadContext& context) override
    {
        // Runs inside the read, so it captures the button states while the read is in progress. It
        // is true only when both read and export are disabled.
        if (m_disabled)
            *m_disabled = !Child<QToolButton>(m_window, "TBReadOrders")->isEnabled() && !Child<QToolButton>(m_window, "TBVKTaxora")->isEnabled();
        // The request is recorded for every outcome, including Fail.
        LastRequest() = request;
        TOrderTables& store = *context.Store;
        store.PrepareTables(true);
        TSalesReadResult counts;
        // Fail returns the default result with the store prepared but empty; the tests expect the
        // window to treat this as a failed read.
        if (m_outcome == Fail)
            return counts;
        // Empty skips this block and writes nothing, yet still reports Success, which the window
        // answers with its "nothing found" message.
        if (m_outcome == Fill || m_outcome == Partial) {
            FillStore(store);
            counts.Invoices = 2;
            counts.CreditNotes = 1;
            counts.Errors = 1;
            counts.Warnings = 1;
            // The window shows this total as 12.345,68: 123456789 / 10000 = 12345.6789, rounded to
            // two decimals.
            counts.Total = 123456789;
            // 2024*12+2 is March 2024 (zero-based month), which the period label shows as
            // "03/2024".
            counts.AddMonth(2024 * 12 + 2);
            // A document shipped from a warehouse abroad: the analysis reports it.
            context.VatCheck->AddDocument("RE-102", "AT", "DE", QString(), "EUR", 100000, QDateTime(QDate(2024, 3, 5), QTime()),
                                 "Amazon");
            context.Progress->Step();
        }
        // Partial has filled the store yet reports failure, so the window shows documents from an
        // incomplete read.
        counts.Success = m_outcome != Partial;
        return counts;
    }

private:
    TOutcome m_outcome;
    TFOMain* m_window;
    bool* m_disabled;
};

class MainWindowTest : public TMainWindowFixture
{
protected:
    // The factory captures both pointers by value, so disabled must outlive every read made
    // through it.
    void UseReader(TStoreReader::TOutcome outcome, bool* disabled = nullptr)
    {
        TFOMain* w = window.get();
        TDMMain::SetSalesReaderFactory(
            [=] { return std::unique_ptr<ISalesDocumentReader>(new TStoreReader(outcome, w, disabled)); });
    }
    // Joins caption and text of each captured prompt, for failure messages.
    QStringList Texts(const TScriptedPrompt& p) const
    {
        QStringList t;
        for (const auto& c : p.Calls())
            t << c.Caption + "|" + c.Text;
        return t;
    }

};
}

TEST_F(MainWindowTest, StartsOnTheDocumentPageWithTheCurrentMonth)
{
    // The expected title is the start page's title once the window has been set up.
    EXPECT_EQ(window->windowTitle(), "JTL - Fibu - Schnittstelle [Verkauf] (x64)") << "the start page, dispatched";
    EXPECT_EQ(Child<QTabWidget>(window, "PageControl")->currentWidget(), Child<QWidget>(window, "TSJTLVKBelege"));
    // The date selector starts on a whole month, from its first to its last day.
    EXPECT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->FromDate(), QDate(2023, 11, 1));
    EXPECT_EQ(Child<TFRDateSelect>(window, "FRDSSaleDocs")->ToDate(), QDate(2023, 11, 30));
    EXPECT_TRUE(Child<QToolButton>(window, "SBOneMonthDown")->toolTip().isEmpty());

    auto* read = window->findChild<QToolButton*>("TBReadOrders");
    auto* taxora = window->findChild<QToolButton*>("TBVKTaxora");
    ASSERT_TRUE(read && taxora);
    EXPECT_EQ(read->text(), "Belege auslesen");
    EXPECT_EQ(taxora->text(), "Taxora Export");
    EXPECT_FALSE(taxora->isEnabled());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(taxora->isVisible());
    EXPECT_TRUE(Child<QToolButton>(window, "TBVKDATEVV3")->isVisible());
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKDATEVV3")->isEnabled()) << "enabled by a read";
    EXPECT_FALSE(Child<QToolButton>(window, "TBExplorerVK")->isVisible());
    EXPECT_FALSE(Child<QFrame>(window, "PVatHints")->isVisible());
    EXPECT_FALSE(Child<QGroupBox>(window, "PVKFilter")->isVisible());
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "-");
    EXPECT_EQ(Child<QLabel>(window, "LErrorCount")->text(), "-");
    EXPECT_TRUE(Child<QLabel>(window, "LGesamtsumme")->text().isEmpty());
    // The total is in euro, the list's "Betrag" in each document's currency: the caption says so.
    EXPECT_EQ(Child<QLabel>(window, "LGesamtsummeCaption")->text(), "Gesamtsumme (EUR)");
    EXPECT_TRUE(Child<QLabel>(window, "LDatumVon")->text().isEmpty());
    // These widgets are only looked up by name, so a renamed or missing widget fails here by name.
    for (const char* name : {"DBGBeleg", "DBGProdukte", "DBGAdressen", "DBMOrderError", "IHPInfos", "SBVKZoomin",
                             "CBShowErrors", "CBShowWarnings", "RBVKTypAll", "EVKCustFilter", "POdersSums"})
        EXPECT_TRUE(window->findChild<QWidget*>(name)) << name;
    // Column 6 is "Betrag", the amount column used by the sort and edit tests below.
    EXPECT_EQ(window->OrderModel()->headerData(6, Qt::Horizontal).toString(), "Betrag");
    // Column 11 is hidden; column 10, the VAT id check box, is shown.
    EXPECT_TRUE(Child<QTableView>(window, "DBGBeleg")->isColumnHidden(11)) << "Status";
    EXPECT_FALSE(Child<QTableView>(window, "DBGBeleg")->isColumnHidden(10)) << "UStID";
}

TEST_F(MainWindowTest, GridsShowTheStoreWithIssueColoursAndDetails)
{
    // Fills the store directly, without a read, and attaches the grids to it.
    FillStore(*dm->OrderTables());
    window->LinkGrids(true);
    TGridColumnsModel* m = window->OrderModel();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->DisplayText(0, 1), "RE-101");
    // 1234.5 is shown with a dot for thousands and a comma for decimals, always with two decimal
    // places.
    EXPECT_EQ(m->DisplayText(0, 6), "1.234,50");
    EXPECT_EQ(m->DisplayText(0, 4), "05.03.2024");
    // A level 0 row has no background. Rows 1 and 2 get the colours for level 2 and level 1.
    EXPECT_FALSE(m->data(m->index(0, 0), Qt::BackgroundRole).isValid());
    EXPECT_EQ(m->data(m->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xA6, 0xA6));
    EXPECT_EQ(m->data(m->index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xFF, 0x9F));

    // A selected error row is drawn white.
    QStyleOptionViewItem opt;
    opt.state = QStyle::State_Selected;
    // Selection overrides the issue colour with white; without selection the error colour stays.
    EXPECT_EQ(TSelectedWhiteDelegate::CellBackground(opt, m->index(1, 0)), QColor(Qt::white));
    opt.state = QStyle::State_None;
    EXPECT_EQ(TSelectedWhiteDelegate::CellBackground(opt, m->index(1, 0)), QColor(0xFF, 0xA6, 0xA6));

    // Making row 1 current moves the store to document 102 and reloads the detail grids for it.
    Child<QTableView>(window, "DBGBeleg")->setCurrentIndex(m->index(1, 0));
    ASSERT_EQ(window->ProductModel()->rowCount(), 1);
    EXPECT_EQ(window->ProductModel()->DisplayText(0, 1), "A-102");
    // The price 11.9 is shown with four decimal places.
    EXPECT_EQ(window->ProductModel()->DisplayText(0, 3), "11,9000");
    EXPECT_EQ(window->AddressModel()->DisplayText(0, 1), "Kunde 102");
    EXPECT_EQ(Child<QPlainTextEdit>(window, "DBMOrderError")->toPlainText(), "Steuersatz fehlt\nLand fehlt");
    // The grid's one line (and the CSV and Excel lists of it) keeps the issues apart.
    EXPECT_EQ(m->DisplayText(1, m->ColumnOfField("FehlerText")), "Steuersatz fehlt; Land fehlt");

    // Edits of editable columns reach the store; read-only ones are refused.
    EXPECT_TRUE(m->setData(m->index(1, 3), 10002));
    EXPECT_EQ(dm->OrderTables()->CurrentOrder().value("DatevKonto").toInt(), 10002);
    struct Edit { int column; const char* title; bool editable; };
    // Each entry pairs a column with the start of its title and whether it is editable. The title
    // check catches a column order that no longer matches.
    for (const Edit& e : {Edit{0, "JTL-ID", false}, Edit{1, "Beleg-Nr.", false}, Edit{2, "JTL-KdNr.", true},
                          Edit{5, "Versand- / Leistungsdatum", true}, Edit{6, "Betrag", false},
                          Edit{12, "Zahlart", true}}) {
        SCOPED_TRACE(e.title);
        EXPECT_TRUE(m->headerData(e.column, Qt::Horizontal).toString().startsWith(QString::fromUtf8(e.title)));
        EXPECT_EQ(bool(m->flags(m->index(1, e.column)) & Qt::ItemIsEditable), e.editable);
    }
    const QString key = dm->OrderTables()->CurrentOID();
    // The key column refuses the edit. The current OID, and with it the document's positions, must
    // stay unchanged.
    EXPECT_FALSE(m->setData(m->index(1, 0), QStringLiteral("X-1")));
    EXPECT_EQ(dm->OrderTables()->CurrentOID(), key);
    EXPECT_EQ(window->ProductModel()->rowCount(), 1) << "the document keeps its positions";
}

// A read longer than a model hands out at first, with a document of more
// positions than that: scrolled to the end, the grids show the last document
// and the last position.
TEST_F(MainWindowTest, LongReadScrolledToTheEndShowsTheLastDocumentAndPosition)
{
    TOrderTables& store = *dm->OrderTables();
    store.PrepareTables(true);
    // The writes run with DisableControls, and the data sources are linked afterwards with
    // LinkDataSources, before the grids attach.
    store.DisableControls();
    const int documents = 1500;
    const int positions = 300;
    for (int i = 1; i <= documents; ++i) {
        const QString oid = QString::number(i);
        WriteTestDocument(store, TTestDocument{{{THeadField::OID, oid},
                                                {THeadField::OrderNo, QStringLiteral("RE-%1").arg(i)},
                                                {THeadField::Type, "O"},
                                                {THeadField::IssueLevel, 0},
                                                {THeadField::Amount, 10.0}}});
        // Only document 1 gets 300 positions; every other document gets one.
        for (int p = 1; p <= (i == 1 ? positions : 1); ++p)
            AppendStoreRecord(store,
                              StorePosition({{TPositionField::OID, oid},
                                             {TPositionField::ArticleNo, QStringLiteral("A-%1-%2").arg(i).arg(p)},
                                             {TPositionField::Quantity, 1.0}}));
    }
    store.LinkDataSources();
    window->LinkGrids(true);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    // Scrolling to the bottom twenty times, with events processed each time, lets a model that
    // hands out rows in steps grow to its end. rowAt two pixels above the viewport's bottom then
    // gives the last row shown.
    auto lastShownRow = [](QTableView* grid) {
        for (int i = 0; i < 20; ++i) {
            grid->scrollToBottom();
            QApplication::processEvents();
        }
        return grid->rowAt(grid->viewport()->height() - 2);
    };
    TGridColumnsModel* orders = window->OrderModel();
    EXPECT_EQ(orders->rowCount(), documents);
    const int lastDocument = lastShownRow(Child<QTableView>(window, "DBGBeleg"));
    // The last of 1500 documents is row 1499, whose number is RE-1500.
    EXPECT_EQ(lastDocument, documents - 1);
    EXPECT_EQ(orders->DisplayText(lastDocument, 1), QStringLiteral("RE-%1").arg(documents));
    EXPECT_EQ(Child<QTableView>(window, "DBGBeleg")->indexAt(QPoint(5, Child<QTableView>(window, "DBGBeleg")->viewport()->height() - 2)).row(),
              documents - 1);

    Child<QTableView>(window, "DBGBeleg")->setCurrentIndex(orders->index(0, 1));
    TGridColumnsModel* products = window->ProductModel();
    const int lastPosition = lastShownRow(Child<QTableView>(window, "DBGProdukte"));
    // All 300 positions of document 1 are in the model, and the last one shown is A-1-300.
    EXPECT_EQ(products->rowCount(), positions);
    EXPECT_EQ(products->DisplayText(lastPosition, 1), QStringLiteral("A-1-%1").arg(positions));

    // Moving on in the list keeps the document grid where it is.
    Child<QTableView>(window, "DBGBeleg")->setCurrentIndex(orders->index(documents - 1, 1));
    // Making the last row current moves the store to OID 1500, whose single position the product
    // grid now shows.
    EXPECT_EQ(dm->OrderTables()->CurrentOID(), QString::number(documents));
    EXPECT_EQ(products->DisplayText(0, 1), QStringLiteral("A-%1-1").arg(documents));
}

TEST_F(MainWindowTest, TitleClicksSortOnlyTheSortableColumns)
{
    FillStore(*dm->OrderTables());
    window->LinkGrids(true);
    // "Betrag" is not sortable: the click leaves the sort fields empty and the title image of
    // column 0 unchanged.
    window->DBGBelegTitleClick(6); // "Betrag"
    EXPECT_EQ(dm->OrderTables()->SortFields(), "");
    EXPECT_EQ(window->OrderModel()->TitleImage(0), 0);

    window->DBGBelegTitleClick(8); // "Urspr. Lieferung"
    // "Urspr. Lieferung" sorts by two fields. The AT documents 102 and 103 then come before 101
    // with DE.
    EXPECT_EQ(dm->OrderTables()->SortFields(), "UStSource;UstLief");
    EXPECT_EQ(window->OrderModel()->TitleImage(8), 0);
    EXPECT_EQ(window->OrderModel()->TitleImage(0), 1);
    EXPECT_EQ(window->OrderModel()->DisplayText(0, 8), "AT");
}

TEST_F(MainWindowTest, IssueFilterZoomsInAndOut)
{
    FillStore(*dm->OrderTables());
    window->LinkGrids(true);
    // Both filter boxes are unchecked first, so the zoom-in has to check the error box itself.
    Child<QCheckBox>(window, "CBShowErrors")->setChecked(false);
    Child<QCheckBox>(window, "CBShowWarnings")->setChecked(false);
    QTest::mouseClick(Child<QToolButton>(window, "SBVKZoomin"), Qt::LeftButton);
    EXPECT_TRUE(Child<QCheckBox>(window, "CBShowErrors")->isChecked());
    // Only RE-102 has issue level 2, so only it remains.
    ASSERT_EQ(window->OrderModel()->rowCount(), 1);
    EXPECT_EQ(window->OrderModel()->DisplayText(0, 1), "RE-102");
    EXPECT_TRUE(Child<QToolButton>(window, "SBVKZoomin")->isHidden());
    EXPECT_FALSE(Child<QToolButton>(window, "SBVKZoomout")->isHidden());
    QTest::mouseClick(Child<QToolButton>(window, "SBVKZoomout"), Qt::LeftButton);
    // Zooming out shows all three documents again and brings the zoom-in button back.
    EXPECT_EQ(window->OrderModel()->rowCount(), 3);
    EXPECT_FALSE(Child<QToolButton>(window, "SBVKZoomin")->isHidden());
}

TEST_F(MainWindowTest, CountsTotalAndPriceFormat)
{
    TSalesReadResult r;
    // Two months, index 2024*12+1 and 2024*12+2, make a period from 02/2024 to 03/2024.
    r.AddMonth(2024 * 12 + 1);
    r.AddMonth(2024 * 12 + 2);
    r.Invoices = 12;
    r.CreditNotes = 3;
    r.Errors = 1;
    r.Warnings = 4;
    r.Total = 123456789;
    window->ShowReadResult(r);
    // Invoices and credit notes are shown as "invoices / credit notes".
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "12 / 3");
    EXPECT_EQ(Child<QLabel>(window, "LGesamtsumme")->text(), "12.345,68");
    EXPECT_EQ(Child<QLabel>(window, "LErrorCount")->text(), "1");
    EXPECT_EQ(Child<QLabel>(window, "LWarnCount")->text(), "4");
    EXPECT_EQ(Child<QLabel>(window, "LDatumVon")->text(), "02/2024");
    EXPECT_EQ(Child<QLabel>(window, "LDatumBis")->text(), "03/2024");

    // The format is "0." followed by as many zeros as the precision, so precision 0 leaves "0.".
    EXPECT_EQ(TFOMain::AmountFormat(4), "0.0000");
    EXPECT_EQ(TFOMain::AmountFormat(2), "0.00");
    EXPECT_EQ(TFOMain::AmountFormat(0), "0.");
    GlobalLocal->JTL->Precision = 2;
    // SetAmountFormat takes the precision from the settings and applies it to the product grid's
    // price column.
    window->SetAmountFormat();
    EXPECT_EQ(window->ProductModel()->Column(3).Format, "0.00");
}

TEST_F(MainWindowTest, ReadRefusesWrongDatesAndReportsAFailedReadAsFailure)
{
    TScopedScriptedPrompt p;
    // The end date is set to the 10th before the start moves to the 9th, and only then is the end
    // moved to the 8th. The selector holds an end before the start, and the read must refuse it.
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 11, 10));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 11, 9));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 11, 8));
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Caption, "Beleg-Import");
    EXPECT_EQ(p->Calls()[0].Text,
              "Ihre Datumsangaben sind nicht korrekt!\nDas Enddatum 08.11.2023 liegt vor dem Anfangsdatum 09.11.2023.");
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(window, "TBReadOrders")->isEnabled());

    // The ERP reader on a data source that does not answer: its error, never "nothing found".
    p->Clear();
    // Without UseReader the window uses its ERP reader. A data source name that does not exist
    // makes that reader fail to connect.
    GlobalLocal->JTL->SQLServer.Database = "bellwyn_no_such_dsn";
    // Puts the selector back on a valid range, so the read gets past the date check and reaches
    // the reader.
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->Init(QString(), 2023, 11, 1);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    EXPECT_FALSE(p->Calls().isEmpty()) << "the reader reports its connection error";
    for (const auto& c : p->Calls())
        EXPECT_NE(c.Text, "Es gibt zur Zeit keinen neuen Belege.");
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(window, "TBReadOrders")->isEnabled());
}

TEST_F(MainWindowTest, IncompleteReadShowsItsDocumentsAndTheExportAsksFirst)
{
    TScopedScriptedPrompt p;
    UseReader(TStoreReader::Partial);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(p->Calls()[0].Text, "Beim Einlesen ist ein Fehler aufgetreten.\nDie angezeigten Belege sind unvollständig.");
    // The three documents of the partial read are shown, and the counts label says the read is
    // incomplete.
    EXPECT_EQ(window->OrderModel()->rowCount(), 3);
    EXPECT_EQ(Child<QLabel>(window, "LBillCount")->text(), "Anzahl Rechnungen/Gutschriften (unvollständig)");
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "2 / 1");
    ASSERT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());

    // The export asks before it writes from an incomplete read; "Nein" writes nothing.
    p->Clear();
    // The scripted "Nein" answers the export's question, so the export request signal must never
    // be emitted.
    p->Script({"Nein"});
    int requested = 0;
    QObject::connect(window.get(), &TFOMain::TaxoraExportRequested, window.get(), [&] { ++requested; });
    QTest::mouseClick(Child<QToolButton>(window, "TBVKTaxora"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Text, "Beim Einlesen ist ein Fehler aufgetreten.\nDie angezeigten Belege sind unvollständig."
                                  "\nWollen Sie trotzdem exportieren?");
    EXPECT_EQ(requested, 0);
}

TEST_F(MainWindowTest, SuccessfulReadFillsTheWindowAndEnablesTheExport)
{
    TScopedScriptedPrompt p;
    bool disabledDuringRead = false;
    UseReader(TStoreReader::Fill, &disabledDuringRead);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    EXPECT_TRUE(p->Calls().isEmpty()) << Texts(*p).join("\n").toStdString();
    // Set inside the read by TStoreReader, so it proves both buttons were disabled during the read
    // and enabled again after it.
    EXPECT_TRUE(disabledDuringRead) << "read and export are disabled while the read runs";
    EXPECT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(window, "TBReadOrders")->isEnabled());
    EXPECT_EQ(window->OrderModel()->rowCount(), 3);
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "2 / 1");
    EXPECT_EQ(Child<QLabel>(window, "LGesamtsumme")->text(), "12.345,68");
    EXPECT_EQ(Child<QLabel>(window, "LDatumVon")->text(), "03/2024");
    EXPECT_EQ(dm->DocumentCount(), 3);
    EXPECT_FALSE(Child<QFrame>(window, "PVatHints")->isHidden());
    // RE-102 was added to the VAT check as shipped from AT, so the summary lists AT as a shipping
    // country.
    EXPECT_TRUE(Child<QTextBrowser>(window, "IHPInfos")->toHtml().contains("Sie liefern aus folgenden Ländern: AT"));

    // A read that fails afterwards: no "nothing found", the export is disabled again.
    UseReader(TStoreReader::Fail);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    for (const auto& c : p->Calls())
        EXPECT_NE(c.Text, "Es gibt zur Zeit keinen neuen Belege.");
    EXPECT_EQ(Child<QLabel>(window, "LRechCount")->text(), "2 / 1") << "a failed read keeps the previous counts";
    EXPECT_EQ(dm->DocumentCount(), 3);
}

// The Taxora export names the period of the read the store holds, also when the
// date fields were moved on after the read.
TEST_F(MainWindowTest, TheTaxoraExportTakesThePeriodOfTheRead)
{
    TScopedScriptedPrompt p;
    UseReader(TStoreReader::Fill);
    // The read covers March 2024; LastRead records that period and its month index.
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2024, 3, 1));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2024, 3, 31));
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_EQ(dm->LastRead().FromDate, QDate(2024, 3, 1));
    EXPECT_EQ(dm->LastRead().FirstMonthIndex, 2024 * 12 + 2);

    // End before start, so the range stays valid while it moves on to May.
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2024, 5, 31));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2024, 5, 1));
    QDate from, to;
    QObject::connect(window.get(), &TFOMain::TaxoraExportRequested, window.get(),
                     [&](const QDate& f, const QDate& t, int) { from = f; to = t; });
    // The export dialog proposes a file name with the period; it is closed unused.
    QString fileName;
    // A zero-delay timer fires inside the modal dialog's event loop. An ASSERT here only leaves
    // the lambda, so a missing dialog still lets the click return.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        if (auto* edit = dlg->findChild<QLineEdit*>("EFilename"))
            fileName = edit->text();
        dlg->reject();
    });
    QTest::mouseClick(Child<QToolButton>(window, "TBVKTaxora"), Qt::LeftButton);
    // The export uses the period of the read (March) and not the May range now in the selector.
    EXPECT_EQ(from, QDate(2024, 3, 1));
    EXPECT_EQ(to, QDate(2024, 3, 31));
    // The proposed file name ends with the period as yyyyMMdd_yyyyMMdd.
    EXPECT_TRUE(fileName.endsWith("_20240301_20240331")) << fileName.toStdString();
}

TEST_F(MainWindowTest, EmptyReadSaysSoAndKeepsTheDocumentCount)
{
    TScopedScriptedPrompt p;
    // A previous count of 7 must survive a read that finds nothing.
    dm->SetDocumentCount(7);
    UseReader(TStoreReader::Empty);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Caption, "Beleg-Import");
    EXPECT_EQ(p->Calls()[0].Text, "Es gibt zur Zeit keinen neuen Belege.");
    EXPECT_EQ(dm->DocumentCount(), 7);
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
}

TEST_F(MainWindowTest, VatPanelOpensOnlyWebLinksAfterAsking)
{
    TScopedScriptedPrompt p;
    TScopedRecordingUrlOpener opener;
    // "Ja" answers the first question, so the https link is opened.
    p->Script({"Ja"});
    window->IHPInfosHotClick(QUrl("https://example.org/oss"));
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Caption, "Aufruf des Internet Browsers");
    EXPECT_EQ(p->Calls()[0].Text, "Soll der externe Link in Ihrem Internet Browser aufgerufen werden?");
    EXPECT_EQ(opener->Opened, QStringList{"https://example.org/oss"});

    p->Script({"Nein"});
    // "Nein" refuses the http link, so still only one link has been opened.
    window->IHPInfosHotClick(QUrl("http://example.org/a"));
    EXPECT_EQ(opener->Opened.size(), 1);

    // Links with other schemes are dropped without asking, so the prompt count stays at the two
    // web links.
    for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org/x", "mailto:a@b.de"}) {
        window->IHPInfosHotClick(QUrl(QString::fromLatin1(link)));
        EXPECT_EQ(opener->Opened.size(), 1) << link;
    }
    EXPECT_EQ(p->Calls().size(), 2);

    // ShowVatHints(true, ...) opens the panel with the given HTML, and its close button hides it
    // again.
    window->ShowVatHints(true, "<p>x</p>");
    window->show();
    QTest::mouseClick(Child<QToolButton>(window, "SBCloseVatHints"), Qt::LeftButton);
    EXPECT_TRUE(Child<QFrame>(window, "PVatHints")->isHidden());
}

TEST_F(MainWindowTest, ReadWithoutDatabaseShowsTheConfigurationHint)
{
    TScopedScriptedPrompt p;
    TScopedRecordingUrlOpener opener;
    UseReader(TStoreReader::Fill);
    // With no database set, the read opens the configuration dialog instead of calling the reader.
    GlobalLocal->JTL->SQLServer.Database.clear();
    QString headline;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        headline = dlg->findChild<QLabel*>("LHeadline")->text();
        // The help button opens a page through the URL opener before the dialog is dismissed.
        QTest::mouseClick(dlg->findChild<QPushButton*>("BBHelp"), Qt::LeftButton);
        dlg->reject();
    });
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    EXPECT_EQ(headline, "Konfiguration");
    ASSERT_EQ(opener->Opened.size(), 1);
    EXPECT_TRUE(opener->Opened[0].endsWith("/doku.php?id=jtl:jtl_setup_menu"));
    EXPECT_EQ(window->OrderModel()->rowCount(), 0) << "nothing read";
    EXPECT_FALSE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
}

TEST_F(MainWindowTest, SelectionByLastKeyTellsTheUserAndRefusesNegativeKeys)
{
    TScopedScriptedPrompt p;
    UseReader(TStoreReader::Fill);
    // DocSelectType 0 selects documents by last key, ignoring the date.
    GlobalLocal->JTL->DocSelectType = 0; // "id"
    // A negative last key is refused with an error prompt before anything is read.
    GlobalLocal->JTL->LastInvoiceID = -1;
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(window->OrderModel()->rowCount(), 0);

    // Keys are 64-bit: one above the 32-bit range is read, never cut down.
    p->Clear();
    // 1 << 33 is 8589934592, above the 32-bit range. The request must carry it unchanged.
    GlobalLocal->JTL->LastInvoiceID = qint64(1) << 33;
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_EQ(p->Calls().size(), 1);
    // A read by key tells the user that the dates are not used.
    EXPECT_EQ(p->Calls()[0].Text, "Die Belege werden über die letzte ID ermittelt.\nDas Datum wird nicht berücksichtigt.");
    EXPECT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    EXPECT_EQ(LastRequest().SelectionMode, TSelectionMode::ByLastKey);
    EXPECT_EQ(LastRequest().LastInvoiceID, qint64(1) << 33);
}

TEST(AppException, LogTextAndNonZeroExit)
{
    // The header and "Stacktrace:" come first. Class and message lines follow only when the third
    // argument is true, then the address and each frame, all joined with "\r\n".
    const QString text = ExceptionLogText("std::runtime_error", "kaputt", true, "Adresse", {"f1", "f2"});
    EXPECT_EQ(text, "Program exception! \r\nStacktrace:\r\n\r\nException class: std::runtime_error\r\n"
                    "Message: kaputt\r\nAdresse\r\nf1\r\nf2");
    EXPECT_EQ(ExceptionLogText("", "", false, "A", {}), "Program exception! \r\nStacktrace:\r\n\r\nA");

    TSettingsSandbox sandbox;
    int code = -1;
    // The exit is passed in as a callback, so the test records the exit code instead of ending the
    // process.
    TFOMain::AppException("std::runtime_error", "kaputt", [&](int c) { code = c; });
    EXPECT_NE(code, 0);
    // The sandbox collects the log the handler writes, which holds the same lines as
    // ExceptionLogText.
    const QString log = sandbox.Log();
    EXPECT_TRUE(log.contains("Exception Handling"));
    EXPECT_TRUE(log.contains("Exception class: std::runtime_error"));
    EXPECT_TRUE(log.contains("Message: kaputt"));
}

TEST_F(MainWindowTest, TaxoraExportOpensTheExportDialogAndShowsAllDocumentsAfterwards)
{
    TScopedScriptedPrompt p;
    UseReader(TStoreReader::Fill);
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_TRUE(Child<QToolButton>(window, "TBVKTaxora")->isEnabled());
    // Filters down to documents with errors, so the export has a filter to lift.
    window->SBVKZoominClick();
    ASSERT_TRUE(dm->OrderTables()->Filtered());

    QString seen;
    int rowsBehind = -1;
    QTimer poll;
    poll.setInterval(20);
    // Every 20 ms the timer looks for the export dialog by class name. It records how many rows
    // the grid shows behind the dialog, then rejects it so the click returns.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog && dialog->isVisible() && dialog->metaObject()->className() == QByteArray("TMDLTaxora")) {
                seen = dialog->objectName();
                rowsBehind = window->OrderModel()->rowCount();
                dialog->reject();
            }
        }
    });
    poll.start();
    QTest::mouseClick(Child<QToolButton>(window, "TBVKTaxora"), Qt::LeftButton);
    poll.stop();
    EXPECT_FALSE(seen.isNull()) << "the export dialog was shown";
    // Three rows behind the dialog mean the filter was lifted before the dialog opened, not after
    // it closed.
    EXPECT_EQ(rowsBehind, 3) << "the grid shows every document behind the dialog";
    EXPECT_FALSE(dm->OrderTables()->Filtered());
    EXPECT_EQ(window->OrderModel()->rowCount(), 3);
    // After the export the filter stays off and the zoom-out button is hidden.
    EXPECT_TRUE(Child<QToolButton>(window, "SBVKZoomout")->isHidden());
}
