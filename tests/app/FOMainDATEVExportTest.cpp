// From the running main window: read a demo stand-in database, start "DATEV Format",
// and the booking and master-data files appear in the EXTF folder of the accounting
// settings with the run's message.
#include "tests/support/DemoDatabase.h"
#include "tests/support/FindChild.h"
#include "tests/support/MainWindowFixture.h"

#include "app/FRDateSelect.h"
#include "settings/GloDATEV.h"
#include "settings/InstallDefaults.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The demo database both window fixtures read: 120 invoices of 2023.
std::unique_ptr<TDemoDatabase> DemoOf2023()
{
    TDemoERPOptions options;
    options.Seed = 5;
    options.Size = 120;
    options.Year = 2023;
    return std::make_unique<TDemoDatabase>(options);
}

// The Taxora edition selecting by period over a demo database of 2023; the clock
// stands at 3 November 2023.
class DATEVExportWindow : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        demo = DemoOf2023();
        ASSERT_TRUE(demo->Ok()) << demo->Error().toStdString();

        OpenSandbox();
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        GlobalLocal->JTL->DocSelectType = 1; // by period
        GlobalLocal->DATEV->Paths.Postversand = extf.path();
        ConnectERP(demo->Param());
        OpenDataModule();
        OpenWindow();
        ShowWindow();
    }

    std::unique_ptr<TDemoDatabase> demo;
    TScopedScriptedPrompt prompt;
    QTemporaryDir extf;
};

} // namespace

TEST_F(DATEVExportWindow, ReadTheDemoDatabaseAndExportToTheEXTFFolder)
{
    auto* read = window->findChild<QToolButton*>(QStringLiteral("TBReadOrders"));
    auto* datev = window->findChild<QToolButton*>(QStringLiteral("TBVKDATEVV3"));
    ASSERT_TRUE(read && datev);
    EXPECT_EQ(datev->text(), QStringLiteral("DATEV Format"));
    EXPECT_TRUE(datev->isVisible());
    EXPECT_FALSE(datev->isEnabled());

    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 3, 1));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 3, 31));
    QTest::mouseClick(read, Qt::LeftButton);
    QStringList said;
    for (const TScriptedPrompt::Call& c : prompt->Calls())
        said << c.Caption + QStringLiteral(": ") + c.Text;
    ASSERT_GT(dm->DocumentCount(), 0) << said.join('\n').toStdString();
    ASSERT_TRUE(datev->isEnabled());

    // The closing message names the folder and offers to show it, as "Windows Explorer öffnen" does.
    TScopedRecordingUrlOpener opener;
    prompt->Clear();
    prompt->Script({OpenFolderCaption()});
    QTest::mouseClick(datev, Qt::LeftButton);

    const QStringList files = QDir(extf.path()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("EXTF_Buchungsstapel_Belege_202303_20231103140509_")));
    EXPECT_TRUE(files[1].startsWith(QStringLiteral("EXTF_Stamm_DebKred_202303_20231103140509_")));
    ASSERT_FALSE(prompt->Calls().isEmpty());
    const TScriptedPrompt::Call& message = prompt->Calls().last();
    EXPECT_EQ(message.Caption, QStringLiteral("DATEV-Export"));
    // The demo's invoice without positions has no booking: the message names it.
    EXPECT_EQ(message.Text, QStringLiteral("Der DATEV-Export wurde erstellt:\r") + files.join('\r')
                                + QStringLiteral("\rOrdner: ") + QDir::toNativeSeparators(extf.path())
                                + QStringLiteral("\r\r1 Beleg der Auslesung wurde nicht exportiert: RE2023-00026"));
    EXPECT_EQ(message.Buttons, (QStringList{Btn::OK, OpenFolderCaption()}));
    EXPECT_EQ(message.Answer, OpenFolderCaption());
    EXPECT_EQ(opener->Opened, QStringList{QUrl::fromLocalFile(extf.path()).toString()});
    EXPECT_EQ(dm->LastExportFiles().size(), 2);
    // A new read enables the export again.
    EXPECT_FALSE(datev->isEnabled());

    // A second run finds the old files and asks before deleting them; "Nein" writes nothing.
    prompt->Clear();
    QTest::mouseClick(read, Qt::LeftButton);
    prompt->Clear();
    prompt->Script({Btn::No});
    QTest::mouseClick(datev, Qt::LeftButton);
    EXPECT_EQ(QDir(extf.path()).entryList(QDir::Files).size(), 2);

    // Selection by last key: a run that cannot write its files keeps the last keys
    // and does not offer to store new ones.
    GlobalLocal->JTL->DocSelectType = 0;
    GlobalLocal->JTL->LastInvoiceID = 0;
    GlobalLocal->JTL->LastVoucherID = 0;
    QFile blocker(extf.filePath(QStringLiteral("keine_mappe")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    GlobalLocal->DATEV->Paths.Postversand = blocker.fileName();
    prompt->Clear();
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_GT(dm->DocumentCount(), 0);
    prompt->Clear();
    QTest::mouseClick(datev, Qt::LeftButton);
    QStringList asked;
    for (const TScriptedPrompt::Call& c : prompt->Calls())
        asked << c.Caption + QStringLiteral(": ") + c.Text;
    EXPECT_FALSE(asked.join('\n').contains(QStringLiteral("Sollen die neuen letzten IDs gespeichert werden?")))
        << asked.join('\n').toStdString();
    EXPECT_TRUE(asked.join('\n').contains(QStringLiteral("DATEV-Export"))) << asked.join('\n').toStdString();
    EXPECT_EQ(GlobalLocal->JTL->LastInvoiceID, 0);
    EXPECT_EQ(GlobalLocal->JTL->LastVoucherID, 0);
}

// The year holds the demo's document in the currency "EU", which is not
// exported, and the Nordlicht invoices "NL-RE2023-000…", whose Belegfeld 1 cut
// to 12 characters is "NL-RE2023-00" for all of them. The closing message of the
// run that left a document out names those collisions as the one of a run
// without fault does, and so does the log.
TEST_F(DATEVExportWindow, CollisionsOfTheCutDocumentFieldAreNamedWhenADocumentIsLeftOut)
{
    auto* read = window->findChild<QToolButton*>(QStringLiteral("TBReadOrders"));
    auto* datev = window->findChild<QToolButton*>(QStringLiteral("TBVKDATEVV3"));
    ASSERT_TRUE(read && datev);
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 1, 1));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 12, 31));
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_TRUE(datev->isEnabled());

    prompt->Clear();
    QTest::mouseClick(datev, Qt::LeftButton);
    ASSERT_FALSE(prompt->Calls().isEmpty());
    const QString text = prompt->Calls().last().Text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Der DATEV-Export ist nicht vollständig:\r"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("(nicht exportiert)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\r\rBelegfeld 1 wird auf 12 Zeichen gekürzt: bei "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NL-RE2023-000"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" → \"NL-RE2023-00\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Abhilfe: unter \"Setup\""))) << text.toStdString();

    // The log line names them too, not only the heading.
    const QString log = sandbox->Log();
    const qsizetype at = log.indexOf(QStringLiteral("DATEV-Export: Belegfeld 1 wird auf 12 Zeichen gekürzt"));
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(at, log.indexOf(QLatin1Char('\n'), at) - at);
    EXPECT_TRUE(line.contains(QStringLiteral("auseinanderhalten: NL-RE2023-000"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("→ \"NL-RE2023-00\""))) << line.toStdString();
}

namespace {

// A new user: a fresh home (an empty Documents folder), the installation's
// defaults file as the build puts it beside the tests and the settings'
// default folders, none of them made by the test.
class DATEVExportFromAFreshHome : public TMainWindowFixture
{
protected:
    void SetUp() override
    {
        demo = DemoOf2023();
        ASSERT_TRUE(demo->Ok()) << demo->Error().toStdString();

        OpenSandbox();
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/bellwyn-defaults.ini"),
                                sandbox->Program() + QStringLiteral("bellwyn-defaults.ini")));
        ReloadInstallDefaults(sandbox->Program());
        GlobalLocal->EditionSwitches.SetTaxoraEdition();
        ASSERT_TRUE(GlobalLocal->LoadConfig(SettingsSectionName(GlobalLocal->EditionSwitches)));
        GlobalLocal->JTL->DocSelectType = 1; // by period
        GlobalLocal->DATEV->ZipPostversand = 1; // the files are also packed
        ConnectERP(demo->Param());
        OpenDataModule();
        OpenWindow();
        ShowWindow();
    }
    void TearDown() override
    {
        TMainWindowFixture::TearDown();
        ReloadInstallDefaults();
    }

    std::unique_ptr<TDemoDatabase> demo;
    TScopedScriptedPrompt prompt;
};

} // namespace

TEST_F(DATEVExportFromAFreshHome, DATEVFormatMakesTheExportFolderAndWritesTheFilesAndTheZip)
{
    const QString folder = GlobalLocal->DATEV->Paths.Postversand;
    ASSERT_TRUE(folder.startsWith(sandbox->Docs())) << folder.toStdString();
    ASSERT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();

    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 3, 1));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 3, 31));
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_GT(dm->DocumentCount(), 0);
    prompt->Clear();
    QTest::mouseClick(Child<QToolButton>(window, "TBVKDATEVV3"), Qt::LeftButton);

    QStringList said;
    for (const TScriptedPrompt::Call& c : prompt->Calls())
        said << c.Caption + QStringLiteral(": ") + c.Text;
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 3) << files.join(' ').toStdString() << "\n" << said.join('\n').toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("EXTF_Buchungsstapel_Belege_202303_")));
    EXPECT_TRUE(files[1].startsWith(QStringLiteral("EXTF_Stamm_DebKred_202303_")));
    EXPECT_EQ(files[2], QStringLiteral("EXTF_VK-Belege_2023-03.zip"));
    ASSERT_FALSE(prompt->Calls().isEmpty());
    EXPECT_TRUE(prompt->Calls().last().Text.startsWith(QStringLiteral("Der DATEV-Export wurde erstellt:")))
        << said.join('\n').toStdString();
}

TEST_F(DATEVExportFromAFreshHome, AnExportFolderThatCannotBeMadeIsNamedWithTheReason)
{
    // A file where the export folder should be.
    const QString folder = QDir::cleanPath(GlobalLocal->DATEV->Paths.Postversand);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folder).path()));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetFromDate(QDate(2023, 3, 1));
    Child<TFRDateSelect>(window, "FRDSSaleDocs")->SetToDate(QDate(2023, 3, 31));
    QTest::mouseClick(Child<QToolButton>(window, "TBReadOrders"), Qt::LeftButton);
    ASSERT_GT(dm->DocumentCount(), 0);
    prompt->Clear();
    QTest::mouseClick(Child<QToolButton>(window, "TBVKDATEVV3"), Qt::LeftButton);

    QStringList said;
    for (const TScriptedPrompt::Call& c : prompt->Calls())
        said << c.Text;
    const QString reason = QStringLiteral("Das Verzeichnis <") + folder + QStringLiteral("> kann nicht erstellt werden: <")
                           + folder + QStringLiteral("> ist eine Datei (") + qt_error_string(ENOTDIR) + QLatin1Char(')');
    EXPECT_TRUE(said.join('\n').contains(reason)) << said.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo(folder).isFile());
}
