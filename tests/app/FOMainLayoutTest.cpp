/*
 * Drives the main window through its read button with a generated month of documents and checks
 * the layout that results. It checks that the document grid keeps enough whole rows beside the VAT
 * summary, that columns fit their values and keep a width the user dragged, that the detail grids
 * follow the current document, and that the CSV export writes check boxes as text. Each test
 * installs a TMonthReader factory on TDMMain through Read, which sizes and shows the window before
 * clicking the read button, so the factory is in place before the click. Later clicks reuse the
 * same factory.
 */
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"
#include "tests/support/MainWindowFixture.h"
#include "app/DMMain.h"
#include "app/FOMain.h"
#include "app/GridColumns.h"
#include "erp/store/OrderTables.h"
#include "settings/GloJTL.h"
#include "settings/SettingsTestSupport.h"
#include "taxrules/VatCheck.h"

#include "base/ui/GridExport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
// A month of documents with long numbers and names, and a VAT summary to show.
class TMonthReader : public ISalesDocumentReader
{
public:
    // count is how many documents each call writes; zero gives a read that succeeds with no
    // documents.
    explicit TMonthReader(int count) : m_count(count) {}
    // Ignores the request and builds the store anew on each call. Document i gets OID 5000+i and
    // order number NL-RE2026-(10000+i). Every seventh document gets issue level 2, and even i get
    // a VAT id. Dates cycle through March 2026. For example, i=2 gives OID 5002 with three
    // positions A-5002-0 to A-5002-2 and an address "Kunde 5002", which the detail-grid test
    // relies on.
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest&, const TSalesReadContext& context) override
    {
        TOrderTables& store = *context.Store;
        TVatCheck& vatCheck = *context.VatCheck;
        TSalesReadResult counts;
        // Called even for a count of zero; the test that reads zero documents after five expects
        // no rows and no detail records afterwards.
        store.PrepareTables(true);
        for (int i = 0; i < m_count; ++i) {
            const QString oid = QString::number(5000 + i);
            WriteTestDocument(
                store,
                TTestDocument{{{THeadField::OID, oid},
                               {THeadField::OrderNo, QStringLiteral("NL-RE2026-%1").arg(10000 + i)},
                               {THeadField::Type, "O"},
                               {THeadField::IssueLevel, i % 7 == 0 ? 2 : 0},
                               {THeadField::Amount, 1234567.89 + i},
                               {THeadField::HasVatId, i % 2 == 0},
                               {THeadField::Company, QStringLiteral("Lindenhof Handelsgesellschaft mbH Nr. %1").arg(i)},
                               {THeadField::VatSource, "NL"},
                               {THeadField::TaxTarget, "EU"},
                               {THeadField::PaymentName, "Lastschrift"},
                               {THeadField::Date, QDateTime(QDate(2026, 3, 1 + i % 28), QTime())},
                               {THeadField::ShipDate, QDateTime(QDate(2026, 3, 1 + i % 28), QTime())}}});
            // p runs from 0 to i%3, so document i gets i%3+1 positions: i=0 has one, i=1 two, i=2
            // three.
            for (int p = 0; p <= i % 3; ++p)
                AppendStoreRecord(store,
                                  StorePosition({{TPositionField::OID, oid},
                                                 {TPositionField::ArticleNo, QStringLiteral("A-%1-%2").arg(oid).arg(p)},
                                                 {TPositionField::Name, "Artikel"},
                                                 {TPositionField::Quantity, 1.0},
                                                 {TPositionField::GrossPrice, 11.9}}));
            AppendStoreRecord(store, StoreAddress({{TAddressField::OID, oid},
                                                   {TAddressField::Kind, "Rechnung"},
                                                   {TAddressField::Company, "Kunde " + oid}}));
            // Every document also goes to the VAT check; the layout test expects the summary panel
            // to be open after the read.
            vatCheck.AddDocument(QStringLiteral("NL-RE2026-%1").arg(10000 + i), "NL", "DE", QString(), "EUR", 100000,
                                 QDateTime(QDate(2026, 3, 5), QTime()), "Amazon");
        }
        // Refresh comes after all writes, so the grids pick up the complete month at once.
        store.Refresh();
        counts.Invoices = m_count;
        // The month index is year*12 plus the zero-based month, so 2026*12+2 is March 2026, the
        // month all dates above fall in.
        counts.AddMonth(2026 * 12 + 2);
        // Success is set whatever the count, so Read(0) is a successful empty read rather than a
        // failed one.
        counts.Success = true;
        return counts;
    }

private:
    int m_count;
};

class MainWindowLayoutTest : public TMainWindowFixture
{
protected:
    // The lambda captures documents by value, so every read builds a fresh reader with that count.
    // The resize comes before show so the first layout already has the target size. Visibility
    // checks need the window exposed. processEvents lets updates queued by the click finish before
    // the caller asserts.
    void Read(int documents, const QSize& size)
    {
        TDMMain::SetSalesReaderFactory([documents] { return std::unique_ptr<ISalesDocumentReader>(new TMonthReader(documents)); });
        window->resize(size);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Child<QToolButton>(window, "TBReadOrders")->click();
        QApplication::processEvents();
    }
    // Rows of the document grid that the user sees whole.
    int VisibleRows() const
    {
        // A row counts only when both its left top and left bottom corners lie in the viewport.
        // Rows cut off at the bottom edge, or scrolled out of view, are not counted.
        QTableView* grid = Child<QTableView>(window, "DBGBeleg");
        const QRect viewport = grid->viewport()->rect();
        int rows = 0;
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QRect rect = grid->visualRect(grid->model()->index(r, 0));
            if (viewport.contains(rect.topLeft()) && viewport.contains(rect.bottomLeft()))
                ++rows;
        }
        return rows;
    }

};
}

// Each case reads 80 documents at a common screen size and demands a minimum of whole visible
// rows. The loop reads again after closing the summary in the previous case, so the second case
// also checks that a new read shows the summary again.
TEST_F(MainWindowLayoutTest, TheDocumentsKeepMostOfTheHeightWithTheVatSummaryOpen)
{
    struct {
        QSize Size;
        int MinimumRows;
    } cases[] = {{{1366, 768}, 15}, {{1920, 1080}, 25}};
    for (const auto& c : cases) {
        Read(80, c.Size);
        ASSERT_TRUE(Child<QFrame>(window, "PVatHints")->isVisible()) << "the read shows the VAT summary";
        EXPECT_GT(Child<QFrame>(window, "PVatHints")->height(), 60) << "the summary can be read";
        // The failure message names the size, e.g. "1366x768".
        EXPECT_GE(VisibleRows(), c.MinimumRows) << c.Size.width() << "x" << c.Size.height();
        // The summary sits in a splitter: the user can shrink it, and close it.
        auto* splitter = window->findChild<QSplitter*>("SplitterVatHints");
        ASSERT_TRUE(splitter);
        // The panel is the second pane of the splitter, so the user can drag the divider between
        // grid and summary.
        EXPECT_EQ(splitter->widget(1), Child<QFrame>(window, "PVatHints"));
        Child<QToolButton>(window, "SBCloseVatHints")->click();
        EXPECT_TRUE(Child<QFrame>(window, "PVatHints")->isHidden());
    }
}

TEST_F(MainWindowLayoutTest, ColumnsShowTheirValuesWholeAndKeepAWidthTheUserSet)
{
    Read(30, {1366, 768});
    QTableView* grid = Child<QTableView>(window, "DBGBeleg");
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        // Hidden columns are skipped; they have no width to fit a value into.
        if (grid->isColumnHidden(c))
            continue;
        // Every value's text fits with the cell's margins.
        for (int r = 0; r < grid->model()->rowCount(); ++r) {
            const QString text = grid->model()->index(r, c).data().toString();
            // The 6 pixels leave room for the cell margins. For example, a text 90 pixels wide
            // needs a column of at least 96.
            EXPECT_GE(grid->columnWidth(c), grid->fontMetrics().horizontalAdvance(text) + 6)
                << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString() << ": " << text.toStdString();
        }
        // The header's own text has to fit too, not just the cell values.
        EXPECT_GE(grid->columnWidth(c), grid->horizontalHeader()->sectionSizeHint(c))
            << grid->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    }
    // Document 0 is dated 1 March 2026, and column 4 shows it as dd.MM.yyyy.
    EXPECT_EQ(window->OrderModel()->DisplayText(0, 4), "01.03.2026");

    // The user drags the right edge of "Beleg-Nr." narrower; the next read keeps it.
    QHeaderView* header = grid->horizontalHeader();
    // Column 1 is "Beleg-Nr.", whose values such as NL-RE2026-10000 are among the widest.
    const int column = 1;
    // The last pixel of the section is where the header's resize handle sits, so a press there
    // starts a resize and not a click on the title.
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const int y = header->height() / 2;
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    // A hand-built move event carries the held left button, so the header sees a drag 40 pixels to
    // the left.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge - 40, y), header->viewport()->mapToGlobal(QPointF(edge - 40, y)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, QPoint(edge - 40, y));
    QApplication::processEvents();
    const int userWidth = grid->columnWidth(column);
    // Only a width below the text of an order number proves anything: a read that re-fitted the
    // column would widen it again.
    ASSERT_LT(userWidth, grid->fontMetrics().horizontalAdvance("NL-RE2026-10000"));
    // The second read reuses the factory installed by Read, so it writes the same 30 documents.
    Child<QToolButton>(window, "TBReadOrders")->click();
    QApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(column), userWidth);
}

TEST_F(MainWindowLayoutTest, TheDetailGridsFollowTheCurrentDocumentWhenTheGridsComeBack)
{
    Read(5, {1366, 768});
    QTableView* grid = Child<QTableView>(window, "DBGBeleg");
    // Row 2 is document i=2, OID 5002, which has three positions.
    grid->setCurrentIndex(grid->model()->index(2, 0));  // 5002 with three positions
    EXPECT_EQ(window->ProductModel()->rowCount(), 3);
    // An export dialog detaches the grids and attaches them when it closes.
    window->LinkGrids(false);
    // With the grids detached, the product grid is empty.
    EXPECT_EQ(window->ProductModel()->rowCount(), 0);
    window->LinkGrids(true);
    // After relinking, the current row survives and the detail grids reload for it instead of
    // staying empty.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(window->ProductModel()->rowCount(), 3);
    EXPECT_EQ(window->ProductModel()->DisplayText(0, 1), "A-5002-0");
    EXPECT_EQ(window->AddressModel()->DisplayText(0, 1), "Kunde 5002");

    // A read without documents leaves no current row, and nothing in the detail grids.
    Read(0, {1366, 768});
    // An empty read leaves no current row, so the detail grids have no document to follow.
    EXPECT_FALSE(grid->currentIndex().isValid());
    EXPECT_EQ(window->ProductModel()->rowCount(), 0);
    EXPECT_EQ(window->AddressModel()->rowCount(), 0);
}

// The documents grid's CSV writes the "UStID" check boxes as they show, not as empty cells.
TEST_F(MainWindowLayoutTest, TheCsvOfTheDocumentsWritesCheckBoxesAsShown)
{
    // Two documents: i=0 has a VAT id and i=1 has none, so the CSV rows below should read True and
    // False.
    Read(2, {1366, 768});
    QTemporaryDir dir;
    const QString file = dir.filePath("Belege.csv");
    // Writes with ";" as the separator, matching how the lambda below splits lines.
    ASSERT_TRUE(ExportGridToCsv(Child<QTableView>(window, "DBGBeleg"), file, false, ";", 0));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting on '\n' yields the header, one line per document and, after a final newline, an
    // empty element; at least three lines are needed for the header and two rows.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 3);
    // trimmed() drops a trailing '\r' before splitting. Surrounding quotes are removed so that
    // cells compare as plain text.
    auto cells = [](const QByteArray& line) {
        QList<QByteArray> c = line.trimmed().split(';');
        for (QByteArray& v : c)
            if (v.startsWith('"') && v.endsWith('"') && v.size() >= 2)
                v = v.mid(1, v.size() - 2);
        return c;
    };
    // The first "UStID" column is the check box of the VAT number.
    const int column = int(cells(lines[0]).indexOf("UStID"));
    ASSERT_GE(column, 0) << lines[0].toStdString();
    // value() returns an empty array for a missing cell, so a short row fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(cells(lines[1]).value(column), "True");
    EXPECT_EQ(cells(lines[2]).value(column), "False");
}
