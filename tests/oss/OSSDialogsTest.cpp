// The OSS dialogs driven through their controls over a stand-in quarter: read,
// look at the grids, write the return file and the report, and find the run in
// the archive evaluation.
#include "tests/support/GoldenFile.h"
#include "tests/app/ShellDialogsTestSupport.h"
#include "tests/oss/OSSTestSupport.h"

#include "app/FOMain.h"
#include "app/MenuDispatcher.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/MDLOSSImportReport.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "oss/ui/OSSGridModel.h"
#include "oss/ui/OSSReportPreview.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "base/UrlOpener.h"
#include "base/CommonFunc.h"
#include "oss/OSS_JTL.h"
#include "base/ui/ModalFormTypes.h"
#include "tests/support/FindChild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

using namespace OSSTest;

namespace {

// Fixture for driving the OSS dialogs through their controls. It adds a temporary output folder,
// which every written file is expected in and which Out names files inside. It also adds a URL
// opener whose Opened list the tests compare with the files and folders a dialog asked to show.
class OSSDialogs : public TOSSQuarterFixture
{
protected:
    // The base fixture's setup runs first. The DATEV mail-out path is then pointed at the
    // temporary folder, with a trailing slash, so each test writes into its own empty folder.
    void SetUp() override
    {
        TOSSQuarterFixture::SetUp();
        GlobalLocal->DATEV->Paths.Postversand = m_out.path() + '/';
    }
    QString Out(const QString& name) const { return m_out.filePath(name); }
    // Reads a cell's display text rather than its raw value, so the expectations are the strings
    // the user sees, such as "20,00%" or "137,72".
    static QString Cell(QTableView* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    // QTemporaryDir removes the folder and all written files when the fixture is destroyed, so
    // nothing carries over from one test to the next.
    QTemporaryDir m_out;
    TScopedRecordingUrlOpener m_opener;
};

} // namespace

TEST_F(OSSDialogs, ReadTheQuarterWriteTheReturnAndTheReportAndFindTheRun)
{
    // The dialog is built over the fixture's data module and initialised before it is shown. The
    // button states checked below are those that Init and show leave before any read.
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    // Opened on 15 May 2024: the first quarter of 2024 is proposed.
    EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->minimum(), 2022);
    EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->maximum(), 2027);
    EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->value(), 2024);
    EXPECT_TRUE(Child<QRadioButton>(dialog, "RBQ1")->isChecked());
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBImportOSS")->isVisible());

    // A read fills the summed grid with one row per origin, destination, rate type and rate. It
    // also enables the three create buttons and hides the progress panel again.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_EQ(dialog.QuarterName(), "Q1");
    ASSERT_EQ(Child<QTableView>(dialog, "DBGOSS")->model()->rowCount(), 7);
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateOSSAT")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBPDFPrint")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(dialog, "PProgess")->isVisible());
    // The first row: DE to FR at 20 % with the CHF sale converted.
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 0), "DE");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 1), "FR");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 2), "STANDARD");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 3), "20,00%");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 4), "165,26");
    // Net and tax as the return declares them (3,FR,STANDARD,20.00,137.72,27.54),
    // not the documents' taxes added up (27,55).
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 5), "137,72");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 6), "27,54");
    EXPECT_EQ(Cell(Child<QTableView>(dialog, "DBGOSS"), 0, 7), "27,54");
    // The grid of sales that are not OSS holds two rows for this quarter. The hint box names the
    // converted CHF document with its rate to six decimals.
    EXPECT_EQ(Child<QTableView>(dialog, "DBGNoOSS")->model()->rowCount(), 2);
    EXPECT_TRUE(Child<QPlainTextEdit>(dialog, "MHints")->toPlainText().contains("Land:FR Beleg:RE-1010 in der Währung CHF Kurs:0,950000"));

    // The documents behind the PL row.
    int plRow = -1;
    // Keeps the last row whose origin column is PL. plRow stays -1 when there is none, and the
    // ASSERT then stops the test before an invalid index is used.
    for (int r = 0; r < 7; ++r)
        if (Cell(Child<QTableView>(dialog, "DBGOSS"), r, 0) == "PL")
            plRow = r;
    ASSERT_GE(plRow, 0);
    // The double click acts on the current row, so the PL row is made current first. Column 1 is
    // chosen only to give a valid index in that row.
    Child<QTableView>(dialog, "DBGOSS")->setCurrentIndex(Child<QTableView>(dialog, "DBGOSS")->model()->index(plRow, 1));
    QString header, csvName, docDay;
    int docs = -1;
    // The handler runs while the document list is open as a modal. It reads the header, the first
    // document's date and the row count, then clicks abort so that DBGOSSDblClick returns.
    OnNextModal<TMDLShowOSSDocs>([&](TMDLShowOSSDocs* d) {
        header = Child<QLabel>(d, "PHeader")->text();
        docDay = Child<QTableView>(d, "DBGOSS")->model()->index(0, 1).data().toString();
        docs = Child<QTableView>(d, "DBGOSS")->model()->rowCount();
        csvName = d->CsvFileName();
        QTest::mouseClick(Child<QPushButton>(d, "BBAbort"), Qt::LeftButton);
    });
    dialog.DBGOSSDblClick();
    EXPECT_EQ(header, "PL -> DE (STANDARD)");
    EXPECT_EQ(docs, 1);
    EXPECT_EQ(docDay, "04.03.2024");
    // The CSV name is built from the header's two countries in the same order, PL then DE.
    EXPECT_EQ(csvName, "OSSCSVReport_PL_DE.csv");

    // The year field changed after the read does not rename the files.
    Child<QSpinBox>(dialog, "SEYear")->setValue(2025);
    bool previewShown = false;
    // The preview opens before the return is written. The handler records whether it shows a
    // single page, then closes it so the click can finish.
    OnNextModal<TOSSReportPreview>([&](TOSSReportPreview* p) {
        previewShown = Child<QLabel>(p, "LPage")->text() == "Seite 1 von 1";
        QTest::mouseClick(Child<QPushButton>(p, "BBClose"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateOSS"), Qt::LeftButton);
    EXPECT_TRUE(previewShown);
    // The file carries the year and quarter of the read (2024_Q1) and matches the golden fixture
    // byte for byte, although the spin box now says 2025.
    EXPECT_EQ(ReadAll(Out("2024_Q1.CSV")), ReadAll(BELLWYN_FIXTURES_DIR "/oss/2024_Q1.CSV"));
    // Once the return is written, both file buttons turn off, so a second return of the same read
    // cannot be made. The PDF report stays available.
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBCreateOSSAT")->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBPDFPrint")->isEnabled());

    // After the archive copy a double click explains instead of reading a closed database.
    m_prompt->Clear();
    dialog.DBGOSSDblClick();
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Die Belege dieses Laufs wurden bereits archiviert."));

    // The PDF report is written into the same folder and then handed to the URL opener; the last
    // URL opened must be that file.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBPDFPrint"), Qt::LeftButton);
    EXPECT_TRUE(QFileInfo::exists(Out("OSS-Report-Q1-2024.pdf")));
    EXPECT_TRUE(m_opener->Opened.last().endsWith("OSS-Report-Q1-2024.pdf")) << m_opener->Opened.join(' ').toStdString();
    dialog.close();

    // The run in the archive evaluation, opened from its menu entry.
    TFOMain window(m_dm.get());
    QStringList countries;
    QString user;
    // The evaluation is modal, so the handler selects 2024 and quarter 1 and reads the exports. It
    // collects each country with the value of column 2, then rejects the dialog so MenuClick
    // returns.
    OnNextModal<TMDLOSSEvaluation>([&](TMDLOSSEvaluation* e) {
        Child<QComboBox>(e, "CBYear")->setCurrentText("2024");
        Child<QComboBox>(e, "CBQuarter")->setCurrentText("1");
        QTest::mouseClick(Child<QToolButton>(e, "TBReadOSSExports"), Qt::LeftButton);
        user = Child<QTableView>(e, "DGExports")->model()->index(0, 1).data().toString();
        for (int r = 0; r < Child<QTableView>(e, "DGAllCountries")->model()->rowCount(); ++r)
            countries << Child<QTableView>(e, "DGAllCountries")->model()->index(r, 0).data().toString() + " "
                             + Child<QTableView>(e, "DGAllCountries")->model()->index(r, 2).data().toString();
        e->reject();
    });
    // Opened through the dispatcher with the menu id and caption, the way the main window's menu
    // entry opens it, not by constructing the dialog directly.
    window.Dispatcher->MenuClick(MenuIDs::OSSEvaluation, "Erstellte OSS Auswertungen");
    // The run is listed under the user name in upper case.
    EXPECT_EQ(user, "BUCHHALTUNG");
    // Sorted so that the comparison does not depend on the order the evaluation lists the
    // countries in. FR's 28,20 is 27,54 at 20 % plus 0,66 at 5.5 %.
    countries.sort();
    // Tax per country as the return declares it, in euros (the CHF sale converted):
    // FR 27.54 at 20 % and 0.66 at 5.5 %, as in the file.
    EXPECT_EQ(countries, (QStringList{"AT 30,00", "DE 19,00", "FR 28,20", "IT 22,00", "LU 17,00"}));
}

// Each file the dialog writes ends with a message that names the file and its
// folder; its second button opens the folder, as the folder action of the
// tool bar does (captioned as the platform names it).
// The single home sales come from the engine's list in the temporary
// database: all of them, or those of the group chosen in the summed list.
TEST_F(OSSDialogs, TheSingleHomeSalesListTheEnginesRowsAndFollowTheChosenGroup)
{
    // Compares the dialog's single home sales grid, cell by cell, with the rows the engine holds
    // in its Local bill list after a read.
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    QTableView* bills = Child<QTableView>(dialog, "DBGNoOSSBill");
    const QVector<TOSSBillRow> rows = dialog.Engine()->BillLists.BillRows(TOSSBillList::Local);
    ASSERT_EQ(rows.size(), 3);
    ASSERT_EQ(bills->model()->rowCount(), 3);
    // Dates are shown as dd.MM.yyyy and rates with one decimal plus " %", for example 19 as "19,0
    // %". Values are shown as cents divided by 100 with two decimals.
    for (int r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].BillNo.toStdString());
        EXPECT_EQ(Cell(bills, r, 0), rows[r].Date.toString("dd.MM.yyyy"));
        EXPECT_EQ(Cell(bills, r, 1), rows[r].BillNo);
        EXPECT_EQ(Cell(bills, r, 2), OSSFormatComma(rows[r].Tax, 1) + " %");
        EXPECT_EQ(Cell(bills, r, 3), OSSFormatComma(double(rows[r].ValueCents) / 100.0, 2));
    }

    // The group at 19 % chosen, then the tab of the single sales.
    QTableView* sums = Child<QTableView>(dialog, "DBGNoOSS");
    // Picks the row of the summed home grid at 19,00 %; if several match, the last one wins. -1
    // means none, and the ASSERT stops the test.
    int row19 = -1;
    for (int r = 0; r < sums->model()->rowCount(); ++r)
        if (Cell(sums, r, 2) == "19,00%")
            row19 = r;
    ASSERT_GE(row19, 0);
    sums->setCurrentIndex(sums->model()->index(row19, 0));
    // Switching to the tab of single sales after choosing the group makes that list show only the
    // group's two sales, both at 19,0 %.
    Child<QTabWidget>(dialog, "PCNoOSS")->setCurrentWidget(bills);
    ASSERT_EQ(bills->model()->rowCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(Cell(bills, r, 2), "19,0 %");
    // A second read keeps the choice and lists the group's sales of the new read.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_EQ(bills->model()->rowCount(), 2);
}

// A grid over a long query gets its rows as it asks for them, each as a new
// row, and an export that fetches them all gets every one.
TEST(OSSGridModel, AQueryHandsOutItsRowsPageByPage)
{
    // Its own connection name keeps this SQLite connection apart from the default connection and
    // any other the process holds.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "grid_paging");
    {
        db.setDatabaseName(":memory:");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("create table T (N integer)"));
        // The 1000 inserts run in one transaction, so SQLite commits them once instead of once per
        // row.
        db.transaction();
        q.prepare("insert into T values (?)");
        for (int i = 0; i < 1000; ++i) {
            q.addBindValue(i);
            ASSERT_TRUE(q.exec());
        }
        db.commit();
        QSqlQueryModel query;
        query.setQuery("select N from T order by N", db);
        // One column, headed "Nummer", over field N, with an empty third entry.
        TOSSGridModel grid({{"Nummer", "N", ""}});
        grid.SetQuery(&query);
        int inserted = 0;
        // Each insertion must append at the end. When the signal fires, rowCount already includes
        // the new rows, so first equals rowCount minus the batch size. Example: 256 rows loaded
        // plus a batch of 256 gives rowCount 512, and first is 256.
        QObject::connect(&grid, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
            EXPECT_EQ(first, grid.rowCount() - (last - first + 1));
            inserted += last - first + 1;
        });
        // The first page is below the 1000 rows, so the grid must report that more can be fetched.
        const int first = grid.rowCount();
        EXPECT_LT(first, 1000);
        EXPECT_TRUE(grid.canFetchMore(QModelIndex()));
        // FetchAllModelRows, used by exports, pulls every remaining page and returns the total of
        // 1000. Only the rows after the first page arrive through rowsInserted, which is why
        // inserted equals 1000 minus first.
        EXPECT_EQ(FetchAllModelRows(grid), 1000);
        EXPECT_EQ(inserted, 1000 - first);
        EXPECT_FALSE(grid.canFetchMore(QModelIndex()));
        EXPECT_EQ(grid.DisplayText(999, 0), "999");
        // The grid is detached from the query before the block ends. The inner block makes the
        // query model and the grid go away before the connection is closed and removed, which Qt
        // requires for removeDatabase.
        grid.SetQuery(nullptr);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("grid_paging");
}

TEST_F(OSSDialogs, EveryClosingMessageNamesTheFolderAndOffersToOpenIt)
{
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    // The caption of the open-folder button depends on the platform. It is taken from the helper
    // rather than written out, and it is also the answer scripted for the closing message.
    const QString open = OpenFolderCaption();
    const QString folder = QDir::toNativeSeparators(m_out.path());
    // The folder is expected as a file URL in the opener and as a native path in the message text.
    const QString folderUrl = QUrl::fromLocalFile(m_out.path()).toString();
    EXPECT_EQ(Child<QToolButton>(dialog, "TBEKExplorer")->text(), open);
    const auto closePreview = [] {
        OnNextModal<TOSSReportPreview>([](TOSSReportPreview* p) {
            QTest::mouseClick(Child<QPushButton>(p, "BBClose"), Qt::LeftButton);
        });
    };
    // Returns the first recorded prompt whose text starts with the given first line. When there is
    // none, it returns an empty Call, whose empty text then fails the comparison with the expected
    // message.
    const auto closing = [&](const QString& start) {
        for (const TScriptedPrompt::Call& c : m_prompt->Calls())
            if (c.Text.startsWith(start))
                return c;
        return TScriptedPrompt::Call{};
    };
    struct Step {
        const char* button;
        bool readAgain;        // the files of a quarter already filed are made after a new read
        bool openFolder;       // the answer to the closing message
        QString text;
    };
    // Message lines are separated by '\r'. The first line names what was made, the second the
    // file, and the third the folder in native form.
    const Step steps[] = {
        {"TBCreateOSS", false, true, "Die OSS-Meldung wurde erstellt:\r2024_Q1.CSV\rOrdner: " + folder},
        {"TBCreateOSSAT", true, true, "Die OSS-Datei für Österreich wurde erstellt:\r2024_Q1_AT.TXT\rOrdner: " + folder},
        {"TBPDFPrint", false, false, "Der OSS-Bericht wurde erstellt:\rOSS-Report-Q1-2024.pdf\rOrdner: " + folder},
    };
    // One read is enough for the return; the AT file needs the extra read marked in its step.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        // After the return has been written, the quarter counts as exported. The new read asks
        // about that, and the scripted Yes lets it go ahead.
        if (s.readAgain) {
            m_prompt->Clear();
            m_prompt->Script({Btn::Yes});
            QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
        }
        m_prompt->Clear();
        m_opener->Opened.clear();
        // The closing message is answered with the open-folder button or with OK. Only the first
        // answer may make the opener receive the folder URL.
        m_prompt->Script({s.openFolder ? open : Btn::OK});
        // The return and the AT file are given a handler that closes the report preview; the PDF
        // step is not.
        if (QString::fromLatin1(s.button) != QLatin1String("TBPDFPrint"))
            closePreview();
        QTest::mouseClick(Child<QToolButton>(dialog, s.button), Qt::LeftButton);
        // Searches by the message's first line, because other prompts may be recorded during the
        // same click.
        const TScriptedPrompt::Call message = closing(s.text.section('\r', 0, 0));
        EXPECT_EQ(message.Caption, QStringLiteral("OSS"));
        EXPECT_EQ(message.Text, s.text);
        EXPECT_EQ(message.Buttons, (QStringList{Btn::OK, open}));
        // Copied so the PDF entry can be taken off the front without changing the opener's list.
        QStringList opened = m_opener->Opened;
        // The report itself is shown with the desktop's viewer first.
        if (QString::fromLatin1(s.button) == QLatin1String("TBPDFPrint")) {
            ASSERT_FALSE(opened.isEmpty());
            EXPECT_TRUE(opened.takeFirst().endsWith(QStringLiteral("/OSS-Report-Q1-2024.pdf")));
        }
        EXPECT_EQ(opened, s.openFolder ? QStringList{folderUrl} : QStringList{});
    }
    // The tool bar's action opens the same folder.
    m_opener->Opened.clear();
    QTest::mouseClick(Child<QToolButton>(dialog, "TBEKExplorer"), Qt::LeftButton);
    ASSERT_EQ(m_opener->Opened.size(), 1);
    // The opener receives a URL, so it is turned back into a local path. Both sides are made
    // absolute before they are compared.
    EXPECT_EQ(QDir(QUrl(m_opener->Opened[0]).toLocalFile()).absolutePath(), QDir(m_out.path()).absolutePath());
}

// The engine's hints reach their boxes together as the window's events run,
// each line a paragraph of its own, in the order they came, each in its box.
TEST_F(OSSDialogs, HintsReachTheirBoxesInOrderOnceEventsRun)
{
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    // MHints receives hints passed with false; MHints1 receives those passed with true, as the
    // three calls below show.
    auto* hints = Child<QPlainTextEdit>(dialog, "MHints");
    auto* local = Child<QPlainTextEdit>(dialog, "MHints1");
    dialog.AddHint("Land:FR Beleg:1 erster", false);
    dialog.AddHint("Land:DE Beleg:2 inland", true);
    dialog.AddHint("Land:AT Beleg:3 zweiter", false);
    // Hints added while no events run are queued. The box stays empty until processEvents delivers
    // them together.
    EXPECT_TRUE(hints->toPlainText().isEmpty()) << "not line by line while the engine works";
    QCoreApplication::processEvents();
    EXPECT_EQ(hints->toPlainText(), "Land:FR Beleg:1 erster\nLand:AT Beleg:3 zweiter");
    // Two blocks: each hint is its own paragraph, in the order added, and the true-flagged hint
    // went to the other box.
    EXPECT_EQ(hints->document()->blockCount(), 2);
    EXPECT_EQ(local->toPlainText(), "Land:DE Beleg:2 inland");
    // A hint added after the first delivery is appended as a third block, not inserted in place of
    // the earlier ones.
    dialog.AddHint("Land:IT Beleg:4 dritter", false);
    QCoreApplication::processEvents();
    EXPECT_EQ(hints->document()->blockCount(), 3);
    EXPECT_EQ(hints->document()->lastBlock().text(), "Land:IT Beleg:4 dritter");
}

TEST_F(OSSDialogs, TheOptionsTakeEffectOnTheNextRead)
{
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    Child<QRadioButton>(dialog, "RBQ4")->setChecked(true);
    auto* grid = Child<QTableView>(dialog, "DBGOSS");
    auto* hints = Child<QPlainTextEdit>(dialog, "MHints");
    // True only for an information prompt that mentions tax keys, the notice given when sums are
    // split by tax key.
    const auto informed = [&] {
        for (const TScriptedPrompt::Call& c : m_prompt->Calls())
            if (c.Type == TMsgDlgType::Information && c.Text.contains("Steuerschlüsseln"))
                return true;
        return false;
    };
    const auto createButtons = [&] {
        return QVector<bool>{Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled(),
                             Child<QToolButton>(dialog, "TBCreateOSSAT")->isEnabled(),
                             Child<QToolButton>(dialog, "TBPDFPrint")->isEnabled()};
    };
    // Column 8 is shown only when the sums are split by tax key; otherwise it is hidden.
    const int keyColumn = 8; // "Steuerschlüssel"

    // Read once without the options: files can be made.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_FALSE(informed());
    EXPECT_TRUE(grid->isColumnHidden(keyColumn));
    EXPECT_FALSE(hints->toPlainText().contains("fehlerhafte Steuer"));
    EXPECT_EQ(createButtons(), QVector<bool>(3, true));

    // Ticked after the dialog opened: both reach the next read. Sums split by
    // tax key are for checking only, so no file can be made from them.
    Child<QCheckBox>(dialog, "CBShowErrors")->setChecked(true);
    Child<QCheckBox>(dialog, "CBWithStKey")->setChecked(true);
    m_prompt->Clear();
    // Both boxes are read at the moment of the read. This read shows the tax key column and lists
    // the faulty tax for FR at 19,0, and all three create buttons stay off.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_TRUE(informed());
    EXPECT_FALSE(grid->isColumnHidden(keyColumn));
    EXPECT_TRUE(hints->toPlainText().contains("Land:FR fehlerhafte Steuer: 19,0")) << hints->toPlainText().toStdString();
    EXPECT_EQ(createButtons(), QVector<bool>(3, false));

    // Unticked again.
    Child<QCheckBox>(dialog, "CBShowErrors")->setChecked(false);
    Child<QCheckBox>(dialog, "CBWithStKey")->setChecked(false);
    m_prompt->Clear();
    // With both boxes unticked, the third read gives the same state as the first: column hidden,
    // no faulty-tax hint, and files can be made again.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_FALSE(informed());
    EXPECT_TRUE(grid->isColumnHidden(keyColumn));
    EXPECT_FALSE(hints->toPlainText().contains("fehlerhafte Steuer"));
    EXPECT_EQ(createButtons(), QVector<bool>(3, true));
}

TEST_F(OSSDialogs, AQuarterWithFaultyRatesIsFiledWithoutThemOnlyOnYes)
{
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    Child<QRadioButton>(dialog, "RBQ4")->setChecked(true);
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    ASSERT_TRUE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());
    // The question lists each faulty group with its gross in EUR and the document numbers under
    // it, indented by four blanks.
    const QString listed = "DE->FR 19,00 % Brutto 238,00 EUR:\n    RE-1013, RE-1014\n";

    // "Nein": nothing is written and the files can still be made.
    m_prompt->Clear();
    m_prompt->Script({Btn::No});
    // Clicking create asks exactly one question, with Yes and No. No writes no file at all.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateOSS"), Qt::LeftButton);
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_TRUE(m_prompt->Calls()[0].Text.contains(listed)) << m_prompt->Calls()[0].Text.toStdString();
    EXPECT_EQ(m_prompt->Calls()[0].Buttons, (QStringList{Btn::Yes, Btn::No}));
    EXPECT_TRUE(QDir(m_out.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());

    // "Ja": the return declares the sale at 20 % alone; the report lists the two documents.
    m_prompt->Clear();
    m_prompt->Script({Btn::Yes});
    OnNextModal<TOSSReportPreview>([&](TOSSReportPreview* p) {
        QTest::mouseClick(Child<QPushButton>(p, "BBClose"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateOSS"), Qt::LeftButton);
    // Only the 20 % sale is declared: the version line, record 1 for FR, and one record 3 of
    // 100.00 net and 20.00 tax, with CRLF line ends. The 19 % group of 238,00 gross is left out.
    EXPECT_EQ(ReadAll(Out("2024_Q4.CSV")), QByteArray("#v1.1\r\n1,FR\r\n3,FR,STANDARD,20.00,100.00,20.00\r\n"));
    QTest::mouseClick(Child<QToolButton>(dialog, "TBPDFPrint"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(Out("OSS-Report-Q4-2024.pdf")));
    // pdftotext with -layout keeps the report's columns, so the regular expression allows any
    // blanks and line breaks between the heading, the group and its documents.
    QProcess text;
    text.start("pdftotext", {"-layout", Out("OSS-Report-Q4-2024.pdf"), "-"});
    text.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput())
                    .contains(QRegularExpression("Not filed:\\s+DE->FR 19,00 % Brutto 238,00 EUR\\s+RE-1013, RE-1014")));
    // Asked once for the read.
    int questions = 0;
    // Each call whose text holds the listing adds one. The question must come once, even though
    // both the return and the PDF report were made after the read.
    for (const TScriptedPrompt::Call& c : m_prompt->Calls())
        questions += c.Text.contains(listed);
    EXPECT_EQ(questions, 1);
}

TEST_F(OSSDialogs, TheOSSActionOfTheMainWindowOpensTheDialog)
{
    TFOMain window(m_dm.get());
    QString title;
    // The handler records the dialog's title, then clicks ToolButton1 so that the modal dialog
    // closes and TBOSSExportClick returns.
    OnNextModal<TMDLCreateOSS>([&](TMDLCreateOSS* d) {
        title = d->windowTitle();
        QTest::mouseClick(Child<QToolButton>(d, "ToolButton1"), Qt::LeftButton);
    });
    window.TBOSSExportClick();
    EXPECT_EQ(title, "OSS Meldedatei erzeugen");
}

TEST_F(OSSDialogs, YearsAndQuarterAreProposedByTheDay)
{
    struct Case {
        QDate Day;
        int Low, High, Year;
        const char* Quarter;
    };
    // Each case gives the day, the bounds of the year field, and the proposed year and quarter.
    // The proposal is the quarter before the day's quarter: 15 January 2024 gives Q4 of 2023, and
    // 31 December 2025 gives Q3.
    const Case cases[] = {{QDate(2024, 1, 15), 2022, 2027, 2023, "RBQ4"},
                          {QDate(2022, 5, 15), 2021, 2026, 2022, "RBQ1"},
                          {QDate(2025, 8, 1), 2023, 2028, 2025, "RBQ2"},
                          {QDate(2025, 12, 31), 2023, 2028, 2025, "RBQ3"}};
    for (const Case& c : cases) {
        // The day must be set before the dialog is built, because Init proposes the year and
        // quarter from it.
        TAppEnv::SetNow(QDateTime(c.Day, QTime(9, 0)));
        TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
        dialog.Init();
        EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->minimum(), c.Low) << c.Day.toString().toStdString();
        EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->maximum(), c.High);
        EXPECT_EQ(Child<QSpinBox>(dialog, "SEYear")->value(), c.Year);
        EXPECT_TRUE(dialog.findChild<QRadioButton*>(c.Quarter)->isChecked());
    }
}

TEST_F(OSSDialogs, ARepeatedQuarterDeclinedLeavesTheButtonsOff)
{
    {
        // The first dialog reads and files the proposed quarter, with its preview accepted. It is
        // destroyed at the end of the block, before the second dialog reads the same quarter.
        TMDLCreateOSS first(OSSDataModuleOf(*m_dm));
        first.Init();
        QTest::mouseClick(Child<QToolButton>(first, "TBReadOrders"), Qt::LeftButton);
        OnNextModal<TOSSReportPreview>([](TOSSReportPreview* p) { p->accept(); });
        QTest::mouseClick(Child<QToolButton>(first, "TBCreateOSS"), Qt::LeftButton);
    }
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    m_prompt->Clear();
    // The question about the quarter having been exported already is answered No. The read then
    // stops with an empty grid, and both create buttons stay off.
    m_prompt->Script({Btn::No});
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    EXPECT_TRUE(m_prompt->Calls()[0].Text.startsWith("Das Quartal wurde schon exportiert!"));
    EXPECT_EQ(Child<QTableView>(dialog, "DBGOSS")->model()->rowCount(), 0);
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBCreateOSS")->isEnabled());
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBPDFPrint")->isEnabled());
}

TEST_F(OSSDialogs, CorrectionRowsWithARemarkAreLightRedAndOnlyTheConfirmButtonConfirms)
{
    // A two-row correction table is built in memory. FR has no remark; AT has a positive
    // difference with a remark, and its year and quarter are left unset.
    TMemTable t;
    t.AddField("ISO", TFieldType::String, 3);
    t.AddField("VALUEDIF", TFieldType::Float);
    t.AddField("REMARK", TFieldType::String, 100);
    t.AddField("YEAR", TFieldType::Integer);
    t.AddField("Q", TFieldType::Integer);
    t.CreateTable();
    t.Append();
    t.SetValue("ISO", "FR");
    t.SetValue("VALUEDIF", -19.0);
    t.Post();
    t.Append();
    t.SetValue("ISO", "AT");
    t.SetValue("VALUEDIF", 5.0);
    t.SetValue("REMARK", "Korrekturen > 0 können nicht verarbeitete werden");
    t.Post();
    TMDLOSSCorrections dialog(t);
    // Column 4 shows the difference with two decimals and a decimal comma: -19.0 as "-19,00".
    EXPECT_EQ(Child<QTableView>(dialog, "DBGrid1")->model()->index(0, 4).data().toString(), "-19,00");
    // Only a row with a remark gets a background; the other row's BackgroundRole returns an
    // invalid value.
    EXPECT_FALSE(Child<QTableView>(dialog, "DBGrid1")->model()->index(0, 2).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(Child<QTableView>(dialog, "DBGrid1")->model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xA6, 0xA6));
    // exec blocks in its own event loop, so the click is posted with a zero timer to run inside
    // it. SBAbort must reject the dialog.
    QTimer::singleShot(0, [&] { QTest::mouseClick(Child<QPushButton>(dialog, "SBAbort"), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The same dialog is run again: only SpeedButton1 accepts it.
    QTimer::singleShot(0, [&] { QTest::mouseClick(Child<QPushButton>(dialog, "SpeedButton1"), Qt::LeftButton); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
}

TEST_F(OSSDialogs, TheEvaluationRefusesAPeriodThatIsNoQuarter)
{
    TMDLOSSEvaluation dialog;
    const QString archive = ArchivePath();
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // The archive's folder is created first, so the connection can be made. A new, empty archive
    // then gets the notice that there is no data to evaluate.
    dialog.Init(TOwnPosition(0, 0, 1000, 800), archive, 1);
    ASSERT_FALSE(m_prompt->Calls().isEmpty());
    EXPECT_EQ(m_prompt->Calls().last().Text, "Datenbank-Verbindung wurde erfolgreich hergestellt,\nallerdings sind keine "
                                             "Daten zur Auswertung vorhanden!");
    // A year that is not a number and quarter 5 must be refused with the prompt asking for a year
    // and a quarter from 1 to 4. The Excel export stays off.
    Child<QComboBox>(dialog, "CBYear")->setCurrentText("2024'; drop table OSSEXPORT; --");
    Child<QComboBox>(dialog, "CBQuarter")->setCurrentText("5");
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOSSExports"), Qt::LeftButton);
    EXPECT_EQ(m_prompt->Calls().last().Text, "Bitte wählen Sie ein Jahr und ein Quartal von 1 bis 4.");
    EXPECT_FALSE(Child<QToolButton>(dialog, "TBExcelFileExport")->isEnabled());
}

namespace {

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // ASSERT returns from this void helper when the file cannot be opened. Truncate makes each
    // case replace all bytes of the previous case's file of the same name.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The message expected for the record 5 line of these cases. The rate 20.00 is shown as 2000 and
// the amounts 1000.00 / 200.00 as 100000 / 20000, so each is multiplied by 100.
const char* const kSaleToAT = "S5 - Land:DE->AT\nUstID:ATU12345678\nTyp:STANDARD\nProzent:2000\nBetrag:100000 / 20000";

} // namespace

TEST_F(OSSDialogs, TheImportCheckShowsEachSaleAndCorrectionOfAReportFile)
{
    struct Case {
        const char* Name;
        QByteArray Content;
        QStringList Shown; // texts of the messages in order
    };
    QByteArray returnFile = ReadAll(BELLWYN_FIXTURES_DIR "/oss/2024_Q1.CSV");
    // The import splits at ';'. The return file written by the program splits at ',', so its
    // lines, read as the second case, show nothing.
    const Case cases[] = {
        {"records 1 and 3 are skipped, 5 and 6 shown",
         "#v1.1\r\n1;AT\r\n3;FR;STANDARD;20.00;137.72;27.54\r\n\r\n5;AT;1;DE;ATU12345678;;STANDARD;20.00;1000.00;200.00\r\n"
         "6;FR;2023;4;100.00;-80.50\r\n",
         {kSaleToAT, "S6 - Land:FR\nJahr/Q:2023/4\nAlt:10000\nNeu:-8050"}},
        {"the return file's own lines split at \",\" and show nothing", returnFile, {}},
        {"without a version line the file is read from its first line",
         "5;AT;1;DE;ATU12345678;;STANDARD;20.00;1000.00;200.00\n", {kSaleToAT}},
        {"a later version line that is not #v1.1 stops the reading",
         "#v1.1\n5;AT;1;DE;ATU12345678;;STANDARD;20.00;1000.00;200.00\n#v1.0\n6;FR;2023;4;100.00;80.50\n",
         {kSaleToAT, "Die OSS Datei wurde nicht in der korrekten Version erstellt!"}},
        {"a quoted field holds its blank; unquoted the blank splits it and the record is skipped",
         "5;AT;1;DE;\"ATU 1234\";;STANDARD;20.00;1000.00;200.00\n5;AT;1;DE;ATU 1234;;STANDARD;20.00;1000.00;200.00\n",
         {"S5 - Land:DE->AT\nUstID:ATU 1234\nTyp:STANDARD\nProzent:2000\nBetrag:100000 / 20000"}},
        {"an amount with a decimal comma ends the reading",
         "5;AT;1;DE;ATU12345678;;STANDARD;20,00;1000.00;200.00\n6;FR;2023;4;100.00;80.50\n",
         {"\"20,00\" ist kein gültiger ganzzahliger Wert."}},
    };
    // Each case overwrites the same import.csv and uses a new dialog. The messages are collected
    // in the order they came and must match the case exactly, including no message at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = Out("import.csv");
        WriteFile(file, c.Content);
        TMDLOSSImportReport dialog;
        dialog.Init();
        Child<QLineEdit>(dialog, "FNEFilename")->setText(file);
        m_prompt->Clear();
        QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
        QStringList shown;
        for (const auto& call : m_prompt->Calls())
            shown << call.Text;
        EXPECT_EQ(shown, c.Shown);
    }

    // A file that is not there: nothing happens.
    TMDLOSSImportReport dialog;
    Child<QLineEdit>(dialog, "FNEFilename")->setText(Out("missing.csv"));
    m_prompt->Clear();
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

TEST_F(OSSDialogs, TheImportCheckIsOpenedFromTheCreationDialogWithBeta)
{
    {
        TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
        dialog.Init();
        dialog.show();
        // Without the beta flag the import button is hidden in the creation dialog.
        EXPECT_FALSE(Child<QToolButton>(dialog, "TBImportOSS")->isVisible());
    }
    GlobalLocal->Flags->Beta = true;
    // 15 January 2024 makes the creation dialog propose Q4 of 2023, and the import dialog opened
    // from it must show the same year and quarter.
    TAppEnv::SetNow(QDateTime(QDate(2024, 1, 15), QTime(9, 0)));
    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    ASSERT_TRUE(Child<QToolButton>(dialog, "TBImportOSS")->isVisible());
    QString title;
    int year = 0;
    bool fourth = false;
    // The handler records the import dialog's title, year and quarter, then clicks ToolButton1 so
    // the modal dialog closes and the click returns.
    OnNextModal<TMDLOSSImportReport>([&](TMDLOSSImportReport* d) {
        title = d->windowTitle();
        year = Child<QSpinBox>(d, "SEYear")->value();
        fourth = Child<QRadioButton>(d, "RBQ4")->isChecked();
        QTest::mouseClick(Child<QToolButton>(d, "ToolButton1"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(dialog, "TBImportOSS"), Qt::LeftButton);
    // The flag is reset as soon as the import dialog has closed, before the expectations are
    // checked.
    GlobalLocal->Flags->Beta = false;
    EXPECT_EQ(title, "OSS Meldungen importieren");
    EXPECT_EQ(year, 2023);
    EXPECT_TRUE(fourth);
}
