/*
 * Drives the service page's change-log tab, its support form and the switching of the upload tab
 * against a fake service. The fake answers each request by its Zelktag header. Versions and
 * Changes build the answers, and the fixture binds a change log for product 31 to the page;
 * setting Fail makes every request return 500. Tests click the page's controls and read its
 * labels, grid and browser. The handler and the log must be ready before Init, and tests that need
 * other answers replace the handler.
 */
#include "service/ChangeLog.h"
#include "service/ui/FRChangeLog.h"
#include "service/ui/FRFTPCopy.h"
#include "service/ui/FRSupport.h"
#include "service/ui/ServiceDialogs.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/MemTable.h"
#include "base/UrlOpener.h"
#include "base/XMLConfig.h"

#include "ServiceFixture.h"
#include "tests/support/FindChild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

namespace {
// Two versions of product 31, ids 12 and 13, for 1.0.0 and 1.1.0. The grid shows them with
// two-digit minor and patch parts, as 1.01.00.
QByteArray Versions()
{
    return ServiceAnswer("VERSION", Item({{"VR_ID", "12"}, {"VR_Main", "1"}, {"VR_Sub", "0"}, {"VR_Version", "0"},
                                          {"VR_Date", "2023-10-01"}, {"VR_Product", "31"}})
                                        + Item({{"VR_ID", "13"}, {"VR_Main", "1"}, {"VR_Sub", "1"}, {"VR_Version", "0"},
                                                {"VR_Date", "2023-11-01"}, {"VR_Product", "31"}}));
}
// A single change tied to version id 13, so only the newer version has text to show.
QByteArray Changes()
{
    return ServiceAnswer("CHANGE",
                         Item({{"RCPV_Product", "31"}, {"RCPV_Version", "13"}, {"CH_Text", "Schneller lesen"},
                               {"CH_Titel", "Neu"}, {"CH_Link", "https://wiki.example/neu"},
                               {"CH_Date", "2023-10-30"}, {"CH_Type", "1"}, {"VR_Main", "1"}, {"VR_Sub", "1"},
                               {"VR_Version", "0"}, {"VR_Date", "2023-11-01"}, {"VR_Product", "31"}}));
}

class ChangeLogPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program counts as 1.00.00, the older of the two listed versions.
        GlobalLocal->FileVersion = "1.00.00";
        Log = std::make_unique<TChangeLog>(31, GlobalLocal->ConfigFolder(true));
        GiveInstallation(*Log);
        Log->Messages = F.Env.Messages;
        // LoadState reads the stored options before Init, so the page fills from them.
        Log->LoadState();
        // While Fail is set every request gets a 500. Otherwise the Zelktag header picks the
        // answer, and any other request gets an OK update answer.
        F.Server.Handler = [this](const THttpRequest& r) {
            if (Fail)
                return THttpResponse{500, "", {}, false, -1};
            if (r.Header("Zelktag") == "VERSION")
                return THttpResponse{200, Versions(), {}, false, -1};
            if (r.Header("Zelktag") == "CHANGE")
                return THttpResponse{200, Changes(), {}, false, -1};
            return THttpResponse{200, ServiceAnswer("UPDATE", "<INFO>OK</INFO>"), {}, false, -1};
        };
        Page.Init(Log.get());
    }

    TServiceFixture F;
    std::unique_ptr<TChangeLog> Log;
    TFRChangeLog Page;
    // Records the URLs the page asks to open instead of opening them.
    TScopedRecordingUrlOpener Opener;
    bool Fail = false;
};
}

TEST_F(ChangeLogPageTest, RefreshShowsTheVersionsAndTheirChanges)
{
    // Before any refresh the label says never, the grid is empty, the auto-update box is hidden
    // and only the change-log tab shows.
    EXPECT_EQ(Child<QLabel>(Page, "LLastRelease")->text(), "- Letzte Aktualisierung: nie");
    EXPECT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->rowCount(), 0);
    EXPECT_FALSE(Child<QCheckBox>(Page, "CBAutoUpdate")->isVisibleTo(&Page));
    EXPECT_TRUE(Page.TabShown(Child<QWidget>(Page, "TSCChangelog")));
    EXPECT_FALSE(Page.TabShown(Child<QWidget>(Page, "TSCSupport")));
    EXPECT_FALSE(Page.TabShown(Child<QWidget>(Page, "TSFTPUpload")));

    // A refresh fills the grid newest first and shows the publish date as day.month.year.
    QTest::mouseClick(Child<QToolButton>(Page, "TBChangeLogAkt"), Qt::LeftButton);
    ASSERT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->headerData(0, Qt::Horizontal).toString(), "Version");
    EXPECT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->headerData(1, Qt::Horizontal).toString(), "veröffentlicht");
    EXPECT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->index(0, 0).data().toString(), "1.01.00") << "newest first";
    EXPECT_EQ(Child<QLabel>(Page, "DBText1")->text(), "1.01.00");
    EXPECT_EQ(Child<QLabel>(Page, "DBText2")->text(), "01.11.2023");
    EXPECT_TRUE(Child<QTextBrowser>(Page, "Html_Viewer")->toPlainText().contains("Schneller lesen"));
    // The last-update label takes the current day from the environment.
    EXPECT_EQ(Child<QLabel>(Page, "LLastRelease")->text(), "- Letzte Aktualisierung: 03.11.2023");
    const QString since = F.Server.Requests[0].Header("Zelksql");
    // The versions request carries a date limit in its Zelksql header.
    EXPECT_TRUE(since.contains("(VR_Date >= '")) << since.toStdString();

    // Links open only as web pages.
    Page.HtmlViewerLinkClick(QUrl("https://wiki.example/neu"));
    // The file URL is dropped, so only the https link reaches the opener.
    Page.HtmlViewerLinkClick(QUrl("file:///etc/passwd"));
    EXPECT_EQ(Opener->Opened, QStringList({"https://wiki.example/neu"}));

    // The older version's row, selected.
    Child<QTableView>(Page, "DBGrid1")->setCurrentIndex(Child<QTableView>(Page, "DBGrid1")->model()->index(1, 0));
    EXPECT_EQ(Child<QLabel>(Page, "DBText1")->text(), "1.00.00");
    EXPECT_TRUE(Child<QTextBrowser>(Page, "Html_Viewer")->toPlainText().isEmpty());

    // A failed refresh keeps what was there.
    Fail = true;
    F.Prompt->Clear();
    // The clock moves on, so a label still showing the old day proves the failed refresh left it
    // alone.
    TAppEnv::SetNow(QDateTime(QDate(2023, 11, 20), QTime(9, 0)));
    QTest::mouseClick(Child<QToolButton>(Page, "TBChangeLogAkt"), Qt::LeftButton);
    EXPECT_EQ(Child<QTableView>(Page, "DBGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(Child<QLabel>(Page, "LLastRelease")->text(), "- Letzte Aktualisierung: 03.11.2023");
    EXPECT_FALSE(F.Prompt->Calls().isEmpty()) << "the failure is told";
}

TEST_F(ChangeLogPageTest, RefreshAsksFromTheEarlierOfProgramDateAnd548DaysAgo)
{
    const QDate today(2024, 6, 30);
    // A program built 100 days ago is newer than the 548-day limit, so the limit is used. One
    // built 600 days ago is older, so its own date is used.
    EXPECT_EQ(TFRChangeLog::RefreshSince(today, QDateTime(today.addDays(-100), QTime(8, 0))), today.addDays(-548));
    EXPECT_EQ(TFRChangeLog::RefreshSince(today, QDateTime(today.addDays(-600), QTime(8, 0))), today.addDays(-600));
    // An invalid program date falls back to 548 days back.
    EXPECT_EQ(TFRChangeLog::RefreshSince(today, QDateTime()), today.addDays(-548));
}

TEST_F(ChangeLogPageTest, F10AndTheDividerSwitchTheUploadTab)
{
    Child<QTableView>(Page, "DBGrid1")->setFocus();
    // F10 on the grid shows the upload tab and a second F10 hides it. F9 does not show it.
    QTest::keyClick(Child<QTableView>(Page, "DBGrid1"), Qt::Key_F10);
    EXPECT_TRUE(Page.TabShown(Child<QWidget>(Page, "TSFTPUpload")));
    QTest::keyClick(Child<QTableView>(Page, "DBGrid1"), Qt::Key_F10);
    EXPECT_FALSE(Page.TabShown(Child<QWidget>(Page, "TSFTPUpload")));
    QTest::keyClick(Child<QTableView>(Page, "DBGrid1"), Qt::Key_F9);
    EXPECT_FALSE(Page.TabShown(Child<QWidget>(Page, "TSFTPUpload")));
    // A double click on the change label also shows the upload tab, while the support tab stays
    // hidden.
    QTest::mouseDClick(Child<QLabel>(Page, "DBFRChangelogHTMLChanges"), Qt::LeftButton);
    EXPECT_TRUE(Page.TabShown(Child<QWidget>(Page, "TSFTPUpload")));
    EXPECT_FALSE(Page.TabShown(Child<QWidget>(Page, "TSCSupport")));
}

TEST_F(ChangeLogPageTest, OptionBoxesAreStoredButNotWhileFilling)
{
    // Filling the boxes during Init must not save anything, so no state file exists yet.
    EXPECT_FALSE(QFile::exists(Log->FileName())) << "Init wrote nothing";
    // A user's change saves at once, both as the flag on the log and as False in its XML file.
    Child<QCheckBox>(Page, "CBAutoUpdate")->setChecked(false);
    EXPECT_FALSE(Log->AutoSearch);
    TXMLConfig c;
    c.Open(Log->FileName());
    EXPECT_EQ(c.GetValue("Unkown/Globals/AutoSearch/Value", QString()), "False");
}

TEST_F(ChangeLogPageTest, UpdateButtonInstallsAndHelpOpensTheChangeLogPage)
{
    // OK and then No answer the prompts the update raises, in that order.
    F.Prompt->Script({Btn::OK, Btn::No});
    QTest::mouseClick(Child<QToolButton>(Page, "TBUpdateApp"), Qt::LeftButton);
    // The update request is recognised by its Zelkaction header.
    EXPECT_EQ(F.Server.Requests.last().Header("Zelkaction"), "update");
    QTest::mouseClick(Child<QToolButton>(Page, "TBAmaHelp"), Qt::LeftButton);
    EXPECT_EQ(Opener->Opened.last(), "https://www.taxora.de/doku.php?id=common:changelog");
    EXPECT_TRUE(F.Starter->Calls.isEmpty());
}

TEST_F(ChangeLogPageTest, UpdateButtonWithoutNetworkSaysWhatTheChangeLogSays)
{
    // No server where the service should be.
    TServiceEndpoint e = ServiceEndpoint();
    // The endpoint uses port 1, or port 2 if the fake server holds port 1, so nothing listens
    // there.
    e.BaseURL = QStringLiteral("https://127.0.0.1:%1/bellwyn/").arg(F.Server.Port() == 1 ? 2 : 1);
    SetServiceEndpoint(e);
    QTest::mouseClick(Child<QToolButton>(Page, "TBChangeLogAkt"), Qt::LeftButton);
    const QStringList refresh = F.Messages();
    // A failed refresh gives one message, the no-internet text.
    ASSERT_EQ(refresh.size(), 1) << refresh.join("\n---\n").toStdString();
    EXPECT_EQ(refresh[0], "Kein Zugriff auf das Internet.\nBitte überprüfen Sie Ihre Netzwerkverbindung.");

    F.Prompt->Clear();
    QTest::mouseClick(Child<QToolButton>(Page, "TBUpdateApp"), Qt::LeftButton);
    // The update button shows the very same message, under the caption Internet, and starts
    // nothing.
    EXPECT_EQ(F.Messages(), refresh);
    EXPECT_EQ(F.Prompt->Calls().value(0).Caption, "Internet");
    EXPECT_TRUE(F.Starter->Calls.isEmpty());

    // The check at the start stays silent: it only logs.
    F.Prompt->Clear();
    // The start-up check sends no message and leaves state 3 on the log.
    Log->CheckForUpdate();
    EXPECT_TRUE(F.Messages().isEmpty()) << F.Messages().join("\n---\n").toStdString();
    EXPECT_EQ(Log->UpdateState, 3);
}

TEST_F(ChangeLogPageTest, SupportFormSendsTheCaseOnceAfterEachEdit)
{
    // The form sits inside the page. Its interface field reads unbekannt, and the module box
    // starts on the general case with the unknown module as its last entry.
    TFRSupport& form = *Child<TFRSupport>(Page, "FRSupport1");
    EXPECT_EQ(Child<QLineEdit>(form, "EInterface")->text(), "unbekannt");
    EXPECT_EQ(Child<QComboBox>(form, "DBLCBModul")->currentText(), "Allgemeiner Fall");
    EXPECT_EQ(Child<QComboBox>(form, "DBLCBModul")->itemText(Child<QComboBox>(form, "DBLCBModul")->count() - 1), "unbekanntes Modul") << "528";
    // Save stays disabled until the case text is edited.
    EXPECT_FALSE(Child<QPushButton>(form, "BBSave")->isEnabled());
    F.Server.Handler = [](const THttpRequest&) {
        return THttpResponse{200, ServiceAnswer("UPDATE", "<INFO>OK</INFO>"), {}, false, -1};
    };
    QTest::keyClicks(Child<QPlainTextEdit>(form, "ESupportCase"), "Es geht nicht");
    ASSERT_TRUE(Child<QPushButton>(form, "BBSave")->isEnabled());
    QTest::mouseClick(Child<QPushButton>(form, "BBSave"), Qt::LeftButton);
    ASSERT_EQ(F.Server.Requests.size(), 1);
    const QString sql = QString::fromUtf8(F.Server.Requests[0].Header("Zelksql"));
    // In the SQL sent, the module id follows product 31, and it is 100 when the box was not
    // touched.
    EXPECT_TRUE(sql.contains(", 31, 100, '")) << "an untouched module box sends 100: " << sql.toStdString();
    // The case text is sent URL-encoded, with spaces as %20, followed by a 0.
    EXPECT_TRUE(sql.endsWith("'Es%20geht%20nicht',0)"));
    EXPECT_EQ(F.Messages().last(), "Ihr Fall wurde übermittelt.");
    // After a send, Save is disabled again until the next edit.
    EXPECT_FALSE(Child<QPushButton>(form, "BBSave")->isEnabled()) << "not again without an edit";

    // Premium declined: nothing goes out.
    QTest::keyClicks(Child<QPlainTextEdit>(form, "ESupportCase"), "!");
    Child<QCheckBox>(form, "CBSupportType")->setChecked(true);
    // The premium question is answered with Abbruch, so nothing is sent and the form says so.
    F.Prompt->Script({"Abbruch"});
    QTest::mouseClick(Child<QPushButton>(form, "BBSave"), Qt::LeftButton);
    EXPECT_EQ(F.Server.Requests.size(), 1);
    EXPECT_EQ(F.Messages().last(), "Ihr Fall wurde NICHT übermittelt.");

    // A chosen module and a failed send.
    Child<QComboBox>(form, "DBLCBModul")->setCurrentIndex(Child<QComboBox>(form, "DBLCBModul")->findData(520));
    Child<QCheckBox>(form, "CBSupportType")->setChecked(false);
    Fail = true;
    // Every request now fails with 500, so the send is reported as not done.
    F.Server.Handler = [](const THttpRequest&) { return THttpResponse{500, "", {}, false, -1}; };
    QTest::mouseClick(Child<QPushButton>(form, "BBSave"), Qt::LeftButton);
    ASSERT_EQ(F.Server.Requests.size(), 2);
    EXPECT_TRUE(QString::fromUtf8(F.Server.Requests[1].Header("Zelksql")).contains(", 31, 520, '"));
    EXPECT_EQ(F.Messages().last(), "Ihr Fall wurde NICHT übermittelt.");

    // Abort empties the case text and the short description.
    QTest::mouseClick(Child<QPushButton>(form, "BBAbort"), Qt::LeftButton);
    EXPECT_TRUE(Child<QPlainTextEdit>(form, "ESupportCase")->toPlainText().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(form, "EShortDesc")->text().isEmpty());
}
