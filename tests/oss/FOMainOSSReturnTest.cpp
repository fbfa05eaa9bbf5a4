// From the running main window with "-BETA": open the OSS return from the
// accounting menu's "OSS-Exporte", read a quarter of the demo database, write the
// return file, the Austrian file and the PDF report, and find the run under
// "Erstellte OSS Auswertungen" of the report menu.
#include "tests/app/ShellDialogsTestSupport.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FRMainMenu.h"
#include "app/OSSDataModuleLink.h"
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "oss/ui/OSSReportPreview.h"
#include "base/AppEnv.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalModul.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "taxrules/EUCountrys.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Triggers the menu entry of the main window's menu frame with that caption.
bool TriggerMenuEntry(QWidget* window, const QString& menuName, const QString& caption)
{
    auto* menu = window->findChild<QMenu*>(menuName);
    if (!menu)
        return false;
    for (QAction* a : menu->actions())
        if (a->text() == caption && a->isEnabled()) {
            a->trigger();
            return true;
        }
    return false;
}

// Closes every report preview and confirms every corrections dialog that the
// file writers open while the timer runs.
class TAutoConfirm
{
public:
    TAutoConfirm()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* preview = qobject_cast<TOSSReportPreview*>(modal)) {
                ++Previews;
                preview->accept();
            } else if (auto* corrections = qobject_cast<TMDLOSSCorrections*>(modal)) {
                ++Corrections;
                corrections->accept();
            }
        });
        m_timer.start();
    }
    int Previews = 0;
    int Corrections = 0;

private:
    QTimer m_timer;
};

// The Taxora edition with "-BETA" over a demo database of 2024 whose first
// quarter the checks accept; the clock stands at 15 May 2024.
class OSSReturnWindow : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TDemoERPOptions options;
        // A seed whose first quarter holds no document that the OSS checks refuse
        // (the demo's faulty documents fall into other quarters).
        options.Seed = 4;
        options.Size = 120;
        options.FaultsPerMille = 0;
        options.Year = 2024;
        demo = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(demo->Ok()) << demo->Error().toStdString();

        OpenSandbox();
        TAppEnv::SetNow(QDateTime(QDate(2024, 5, 15), QTime(9, 30)));
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->Flags->Beta = true;
        GlobalLocal->UserName = QStringLiteral("Buchhaltung");
        GlobalLocal->DATEV->Paths.Postversand = out.path() + QLatin1Char('/');
        ConnectERP(demo->Param());
        OpenDataModule();
        dm->EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
        OpenWindow();
        ShowWindow();
    }

    std::unique_ptr<TDemoDatabase> demo;
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    QTemporaryDir out;
};

// A new user's first OSS return: a fresh home with the installation's default
// settings and folders (none made by the test), the demo database of 2024 as
// it is built, and the clock at 15 January 2025, so that the demo's last
// quarter is proposed.
class OSSReturnFreshHome : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        TDemoERPOptions options;
        options.Year = 2024;
        demo = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(demo->Ok()) << demo->Error().toStdString();

        OpenSandbox();
        TAppEnv::SetNow(QDateTime(QDate(2025, 1, 15), QTime(9, 30)));
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        // The settings as the program loads them at start-up, from no configuration file.
        const QString section = SettingsSectionName(GlobalLocal->EditionSwitches);
        GlobalLocal->LoadConfig(section);
        GlobalLocal->LoadFilesConfig(section);
        GlobalLocal->JTL->SQLServer.User.clear();
        GlobalLocal->Flags->Beta = true;
        GlobalLocal->UserName = QStringLiteral("Buchhaltung");
        ConnectERP(demo->Param());
        OpenDataModule();
        dm->EUCountries()->LoadTables(GlobalLocal->ConfigFileName(QString()));
        OpenWindow();
        ShowWindow();
        // The main company, as the demo's first client reads it through its
        // company filter: an OSS return is filed per own VAT id.
        GlobalLocal->JTL->SubShopID = QStringLiteral("1");
        GlobalLocal->JTL->ExportAllOrdersAllClients = false;
        TDMMain::WawiInfo().CompanyFilter = QStringLiteral("1");
    }

    std::unique_ptr<TDemoDatabase> demo;
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
};

} // namespace

TEST_F(OSSReturnFreshHome, TheDemosLastQuarterWritesTheReturnTheAustrianFileAndThePdf)
{
    const QString folder = OSSSettingsOf(*GlobalLocal).ExportFolder;
    ASSERT_TRUE(folder.startsWith(sandbox->Docs())) << folder.toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder));
    const QString archive = GlobalLocal->DefaultConfigFolder() + QStringLiteral("Archiv/OSS.db");
    ASSERT_FALSE(QFileInfo::exists(archive));

    TAutoConfirm confirm;
    int ossRows = 0;
    OnNextModal<TMDLCreateOSS>([&](TMDLCreateOSS* d) {
        EXPECT_EQ(Child<QSpinBox>(d, "SEYear")->value(), 2024);
        EXPECT_TRUE(Child<QRadioButton>(d, "RBQ4")->isChecked());
        QTest::mouseClick(Child<QToolButton>(d, "TBReadOrders"), Qt::LeftButton);
        ossRows = Child<QTableView>(d, "DBGOSS")->model()->rowCount();
        // "PDF erzeugen" first, before any other file made the folder; a
        // question about groups that cannot be filed is answered "Ja".
        prompt->Script({Btn::Yes});
        QTest::mouseClick(Child<QToolButton>(d, "TBPDFPrint"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(d, "TBCreateOSS"), Qt::LeftButton);
        // The Austrian file after a new read of the quarter, which asks first.
        prompt->Script({Btn::Yes, Btn::Yes});
        QTest::mouseClick(Child<QToolButton>(d, "TBReadOrders"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(d, "TBCreateOSSAT"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(d, "ToolButton1"), Qt::LeftButton);
    });
    ASSERT_TRUE(TriggerMenuEntry(window.get(), QStringLiteral("FibuSetupMenu"), QStringLiteral("OSS-Exporte")));
    QStringList said, errors;
    for (const TScriptedPrompt::Call& c : prompt->Calls()) {
        said << c.Caption + QStringLiteral(": ") + c.Text;
        if (c.Type == TMsgDlgType::Error || c.Type == TMsgDlgType::Warning)
            errors << c.Text;
    }
    EXPECT_GT(ossRows, 0);
    EXPECT_TRUE(errors.isEmpty()) << said.join('\n').toStdString();

    const QDir out(folder);
    for (const char* name : {"2024_Q4.CSV", "2024_Q4_AT.TXT", "OSS-Report-Q4-2024.pdf"})
        EXPECT_TRUE(out.exists(QString::fromLatin1(name))) << name << "\n" << said.join('\n').toStdString();
    QFile returnFile(out.filePath(QStringLiteral("2024_Q4.CSV")));
    ASSERT_TRUE(returnFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(returnFile.readAll().contains("\r\n3,"));
    ASSERT_FALSE(opener->Opened.isEmpty());
    EXPECT_TRUE(opener->Opened.first().endsWith(out.filePath(QStringLiteral("OSS-Report-Q4-2024.pdf"))))
        << opener->Opened.join(' ').toStdString();
    // The run is in the archive.
    TOSSDatabase db(archive, QStringLiteral("check"));
    ASSERT_TRUE(db.Open());
    QSqlQuery q(db.Db());
    ASSERT_TRUE(q.exec(QStringLiteral("select YEAR, QUARTER from OSSEXPORT")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 2024);
    EXPECT_EQ(q.value(1).toInt(), 4);
}

TEST_F(OSSReturnWindow, FromTheMenuReadAQuarterWriteTheFilesAndFindTheRunInTheArchive)
{
    TAutoConfirm confirm;
    int ossRows = 0, localRows = 0;
    bool secondReadEnabled = false;
    QStringList said;
    OnNextModal<TMDLCreateOSS>([&](TMDLCreateOSS* d) {
        // Opened in May: the first quarter of 2024.
        EXPECT_EQ(Child<QSpinBox>(d, "SEYear")->value(), 2024);
        EXPECT_TRUE(Child<QRadioButton>(d, "RBQ1")->isChecked());
        QTest::mouseClick(Child<QToolButton>(d, "TBReadOrders"), Qt::LeftButton);
        ossRows = Child<QTableView>(d, "DBGOSS")->model()->rowCount();
        localRows = Child<QTableView>(d, "DBGNoOSS")->model()->rowCount();
        for (const TScriptedPrompt::Call& c : prompt->Calls())
            said << c.Caption + QStringLiteral(": ") + c.Text;
        if (!Child<QToolButton>(d, "TBCreateOSS")->isEnabled()) {
            d->reject();
            return;
        }
        prompt->Clear();
        QTest::mouseClick(Child<QToolButton>(d, "TBCreateOSS"), Qt::LeftButton);
        for (const TScriptedPrompt::Call& c : prompt->Calls())
            said << c.Caption + QStringLiteral(": ") + c.Text;
        // The Austrian file after a new read of the same quarter, which asks first.
        prompt->Script({Btn::Yes});
        QTest::mouseClick(Child<QToolButton>(d, "TBReadOrders"), Qt::LeftButton);
        secondReadEnabled = Child<QToolButton>(d, "TBCreateOSSAT")->isEnabled();
        QTest::mouseClick(Child<QToolButton>(d, "TBCreateOSSAT"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(d, "TBPDFPrint"), Qt::LeftButton);
        QTest::mouseClick(Child<QToolButton>(d, "ToolButton1"), Qt::LeftButton);
    });
    ASSERT_TRUE(TriggerMenuEntry(window.get(), QStringLiteral("FibuSetupMenu"), QStringLiteral("OSS-Exporte")));
    ASSERT_GT(ossRows, 0) << said.join('\n').toStdString();
    EXPECT_GT(localRows, 0);
    EXPECT_TRUE(secondReadEnabled);
    EXPECT_GE(confirm.Previews, 2);

    const QDir folder(out.path());
    EXPECT_TRUE(folder.exists(QStringLiteral("2024_Q1.CSV"))) << said.join('\n').toStdString();
    EXPECT_TRUE(folder.exists(QStringLiteral("2024_Q1_AT.TXT")));
    EXPECT_TRUE(folder.exists(QStringLiteral("OSS-Report-Q1-2024.pdf")));
    QFile returnFile(folder.filePath(QStringLiteral("2024_Q1.CSV")));
    ASSERT_TRUE(returnFile.open(QIODevice::ReadOnly));
    const QByteArray returnBytes = returnFile.readAll();
    EXPECT_TRUE(returnBytes.startsWith("#v1.1\r\n"));
    EXPECT_TRUE(returnBytes.contains("\r\n3,")) << returnBytes.constData();
    ASSERT_FALSE(opener->Opened.isEmpty());
    EXPECT_TRUE(opener->Opened.last().endsWith(QStringLiteral("OSS-Report-Q1-2024.pdf")));

    // The two runs in the archive evaluation of the report menu.
    int exports = 0;
    QStringList users, countries;
    OnNextModal<TMDLOSSEvaluation>([&](TMDLOSSEvaluation* e) {
        EXPECT_EQ(Child<QComboBox>(e, "CBYear")->currentText(), QStringLiteral("2024"));
        Child<QComboBox>(e, "CBQuarter")->setCurrentText(QStringLiteral("1"));
        QTest::mouseClick(Child<QToolButton>(e, "TBReadOSSExports"), Qt::LeftButton);
        exports = Child<QTableView>(e, "DGExports")->model()->rowCount();
        for (int r = 0; r < exports; ++r)
            users << Child<QTableView>(e, "DGExports")->model()->index(r, 1).data().toString();
        for (int r = 0; r < Child<QTableView>(e, "DGAllCountries")->model()->rowCount(); ++r)
            countries << Child<QTableView>(e, "DGAllCountries")->model()->index(r, 0).data().toString();
        e->reject();
    });
    ASSERT_TRUE(TriggerMenuEntry(window.get(), QStringLiteral("ReportMenu"), QStringLiteral("Erstellte OSS Auswertungen")));
    EXPECT_EQ(exports, 2);
    EXPECT_EQ(users, (QStringList{QStringLiteral("BUCHHALTUNG"), QStringLiteral("BUCHHALTUNG")}));
    EXPECT_FALSE(countries.isEmpty());
}
