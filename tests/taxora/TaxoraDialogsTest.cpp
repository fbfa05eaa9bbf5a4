/*
 * Drives the export dialog (TMDLTaxora) and the settings dialog (TMDLSetupEUTaxora) through child
 * widgets found by object name. It then checks the files, memo lines, message prompts, log and
 * settings they leave behind. The fixture points the application environment at temporary folders
 * and fixes the clock. It installs its settings object as GlobalLocal and fills a store with two
 * March 2024 documents. TScopedScriptedPrompt records message boxes and TScopedRecordingUrlOpener
 * records opened URLs, so nothing real is shown or launched, and a script can choose a prompt's
 * answer. A click on the start button finishes the export before it returns, so the checks follow
 * the click directly.
 */
#include "taxora/ui/MDLSetupEUTaxora.h"
#include "taxora/ui/MDLTaxora.h"
#include "tests/support/GoldenFile.h"

#include "erp/store/OrderTables.h"
#include "base/AppEnv.h"
#include "settings/GloEUExport.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "base/ui/ModalFormTypes.h"
#include "tests/support/FindChild.h"
#include "tests/support/StoreDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Inside a void helper, ASSERT_TRUE ends only this helper, not the calling test, so a failed open
// leaves the file unwritten and the test goes on.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Splits the memo on newlines and drops empty lines, so tests get the message lines alone and can
// compare them as a list or pick one by index.
QStringList MemoLines(const TMDLTaxora& dialog)
{
    return Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A settings object of the Taxora edition on temporary folders, the clock at
// 2 April 2024 14:05:09, and a document store with two documents of March 2024.
class TaxoraDialogsTest : public ::testing::Test
{
protected:
    // The folders and clock are set before the settings object is built. The settings object is
    // installed as GlobalLocal before its export folder is pointed at Out(). Out() must exist,
    // because a missing configured folder makes the dialog propose a fallback instead (see the
    // folder test).
    void SetUp() override
    {
        TAppEnv::SetDocumentsFolder(m_docs.path());
        TAppEnv::SetProgramFolder(m_program.path());
        // This fixed moment is why every proposed name here starts with "20240402-140509_".
        TAppEnv::SetNow(QDateTime(QDate(2024, 4, 2), QTime(14, 5, 9)));
        m_settings = std::make_unique<TGlobalLocal>(QStringLiteral("Corrant"));
        m_settings->SetApplicationName();
        m_settings->EditionSwitches.SetTaxoraEdition();
        GlobalLocal = m_settings.get();
        SetLogFolder(m_docs.path());
        ASSERT_TRUE(QDir().mkpath(Out()));
        GlobalLocal->EUExport->Taxora.Directory = Out();

        // Document 1 is dated 1 March with one 119.00 gross position at 19 %. Document 2 is dated
        // 31 March, has no address, and holds a -10.70 gross position at 7 %. Their first and last
        // dates give the "_20240301_20240331" part of the proposed name.
        store.PrepareTables(true);
        using H = THeadField;
        using A = TAddressField;
        using P = TPositionField;
        WriteTestDocument(store, TTestDocument{{{H::OID, "1"}, {H::Company, "Müller GmbH"}, {H::VatSource, "DE"},
                                                {H::Platform, "Shop"}, {H::OrderNo, "RE-1"}, {H::Type, "O"},
                                                {H::Date, QDate(2024, 3, 1)}, {H::Currency, "EUR"}},
                                               {{{A::OID, "1"}, {A::Kind, "Rechnung"}, {A::Street, "Weg 1"},
                                                 {A::PostCode, "50667"}, {A::City, "Köln"}, {A::Country, "DE"}}},
                                               {{{P::OID, "1"}, {P::GrossPrice, 119.0}, {P::Quantity, 1.0},
                                                 {P::VatRate, 19.0}, {P::ArticleNo, "A-1"}}}});
        WriteTestDocument(store, TTestDocument{{{H::OID, "2"}, {H::Company, "Dupont"}, {H::VatSource, "DE"},
                                                {H::Platform, "eBay"}, {H::OrderNo, "GU-2"}, {H::Type, "V"},
                                                {H::Date, QDate(2024, 3, 31)}, {H::Currency, "EUR"}},
                                               {},
                                               {{{P::OID, "2"}, {P::GrossPrice, -10.7}, {P::Quantity, 1.0},
                                                 {P::VatRate, 7.0}, {P::ArticleNo, "A-2"}}}});
        // Refresh runs after the writes, as it does after UpdateRow in the blind test, before any
        // dialog reads the store.
        store.Refresh();
    }
    // GlobalLocal points into m_settings, which the fixture destroys, so it is cleared here. The
    // installation id, log folder and environment are reset so no test inherits another's state.
    void TearDown() override
    {
        GlobalLocal = nullptr;
        SetTaxoraInstallationId(QString());
        SetLogFolder(QString());
        TAppEnv::Reset();
    }

    QString Out() const { return m_docs.path() + QStringLiteral("/taxora-out"); }
    QString Docs() const { return m_docs.path() + QLatin1Char('/'); }
    QString LogFile() const { return m_docs.path() + QStringLiteral("/log.txt"); }
    QString Log() const { return QString::fromUtf8(ReadAll(LogFile())); }
    // Export time, installation id, then the first and last document dates. Tests append "_0.csv"
    // to get the first file of a run.
    QString ProposedName() const
    {
        return QStringLiteral("20240402-140509_") + TaxoraInstallationId() + QStringLiteral("_20240301_20240331");
    }

    // Opens the dialog on March 2024 with precision 4, which the first test reads back as
    // Precision.
    std::unique_ptr<TMDLTaxora> OpenExportDialog()
    {
        auto dialog = std::make_unique<TMDLTaxora>(store);
        dialog->Init(QDate(2024, 3, 1), QDate(2024, 3, 31), 4);
        dialog->show();
        return dialog;
    }

    // The store the dialogs read. Tests edit its rows directly (UpdateRow) and then refresh it.
    TOrderTables store;

private:
    // Removed together with the fixture. The documents folder also holds the log file and the
    // output folder.
    QTemporaryDir m_docs;
    QTemporaryDir m_program;
    std::unique_ptr<TGlobalLocal> m_settings;
};

}  // namespace

TEST_F(TaxoraDialogsTest, AcceptingTheProposedNameWritesTheFilesIntoTheTaxoraFolder)
{
    // Records each message the dialog raises, so the test can check their number, caption, type,
    // text and buttons.
    TScopedScriptedPrompt prompt;
    auto dialog = OpenExportDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Taxora Daten Transfer"));
    EXPECT_EQ(dialog->size(), QSize(895, 473));
    EXPECT_EQ(dialog->Precision, 4);
    EXPECT_EQ(Child<QLineEdit>(dialog, "DEPath")->text(), Out());
    ASSERT_EQ(Child<QLineEdit>(dialog, "EFilename")->text(), ProposedName());

    // A file named by the base name alone is no file of the export and stays.
    const QString foreign = Out() + QLatin1Char('/') + ProposedName() + QStringLiteral(".csv");
    WriteAll(foreign, "eigene Datei");

    // The click returns only after the whole export has run.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);

    // The first file of a run gets the suffix "_0"; the file named by the base name alone is not
    // touched.
    const QString file = Out() + QLatin1Char('/') + ProposedName() + QStringLiteral("_0.csv");
    const QByteArray bytes = ReadAll(file);
    ASSERT_NE(bytes, QByteArray("<missing>"));
    // The umlauts are expected as single bytes (\xFC, \xF6), so the file is not written as UTF-8.
    EXPECT_TRUE(bytes.contains("\"M\xFCller GmbH\",\"Weg 1\",\"50667\",\"K\xF6ln\",\"DE\",\"\",\"RE-1\",\"01.03.2024\""));
    // Amounts use decimal commas. The 19 % row: 119,00 gross gives 100,00 net and 19,00 tax. The 7
    // % credit: -10,70 gross gives -10,00 and -0,70.
    EXPECT_TRUE(bytes.contains("\"19,0\",\"119,00\",\"100,00\",\"19,00\""));
    EXPECT_TRUE(bytes.contains("\"7,0\",\"-10,70\",\"-10,00\",\"-0,70\""));
    // Memo lines: the full file path, the success line, then the number of exported documents.
    EXPECT_EQ(MemoLines(*dialog),
              (QStringList{file, QStringLiteral("Die Exportdatei wurde erfolgreich erzeugt"),
                           QStringLiteral("2 Belege exportiert")}));
    EXPECT_EQ(Child<QLabel>(dialog, "POutput")->text(), QString());
    // The bar's maximum is the document count, 2, and it ends full.
    EXPECT_EQ(Child<QProgressBar>(dialog, "Progress_Bar")->maximum(), 2);
    EXPECT_EQ(Child<QProgressBar>(dialog, "Progress_Bar")->value(), 2);
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateData")->isEnabled());
    // One message names the file and its folder and offers to show the folder.
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, QStringLiteral("Taxora Daten Transfer"));
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Information);
    // Message lines are joined with "\r", and the folder is shown with native separators.
    EXPECT_EQ(prompt->Calls()[0].Text, QStringLiteral("Die Taxora-Datei wurde erstellt:\r") + ProposedName()
                                           + QStringLiteral("_0.csv\rOrdner: ") + QDir::toNativeSeparators(Out()));
    EXPECT_EQ(prompt->Calls()[0].Buttons, (QStringList{Btn::OK, OpenFolderCaption()}));

    // A second run with the same name replaces file 0 and adds to the history.
    WriteAll(file, "alt");
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
    EXPECT_EQ(ReadAll(file), bytes);
    // The memo keeps the first run's lines and adds the second run's, so the count line now
    // appears twice.
    EXPECT_EQ(MemoLines(*dialog).count(QStringLiteral("2 Belege exportiert")), 2);
    EXPECT_EQ(ReadAll(foreign), QByteArray("eigene Datei"));
    // Two files: file 0 and the foreign file. The second run made no "_1" file.
    EXPECT_EQ(QDir(Out()).entryList(QDir::Files).size(), 2);

    // The folder and name edited in the dialog are not stored.
    EXPECT_EQ(GlobalLocal->EUExport->Taxora.Directory, Out());
    EXPECT_FALSE(GlobalLocal->FilesConfigChanged);
}

TEST_F(TaxoraDialogsTest, TheBlindSwitchMasksTheVatIdsOfTheFile)
{
    // Gives document 1 a VAT id in its stored row, so the file has an id to show or mask.
    store.UpdateRow(QStringLiteral("TORDER"), 1, {{StoredColumnName(THeadField::VatId), "ATU98765432"}});
    store.Refresh();
    // Each pass opens a fresh dialog. With the clock fixed, both passes write the same file name,
    // so the second pass overwrites the first pass's file.
    for (const bool blind : {false, true}) {
        GlobalLocal->Flags->Blind = blind;
        TScopedScriptedPrompt prompt;
        auto dialog = OpenExportDialog();
        QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
        const QByteArray bytes = ReadAll(Out() + QLatin1Char('/') + ProposedName() + QStringLiteral("_0.csv"));
        ASSERT_NE(bytes, QByteArray("<missing>"));
        // With Blind set, the file holds the masked form and not the stored id; without it, the
        // reverse.
        EXPECT_EQ(bytes.contains("\"AT123455432\""), blind) << "blind " << blind;
        EXPECT_EQ(bytes.contains("\"ATU98765432\""), !blind) << "blind " << blind;
    }
}

TEST_F(TaxoraDialogsTest, ProposedFileNameAndInstallationId)
{
    // The format is yyyyMMdd-HHmmss, then the id, then both dates as yyyyMMdd. A year below 1000
    // is padded to four digits ("0999").
    EXPECT_EQ(TMDLTaxora::ProposedFileName(QDateTime(QDate(2024, 4, 2), QTime(14, 5, 9)), QStringLiteral("ID"),
                                           QDate(2024, 3, 1), QDate(2024, 3, 31)),
              QStringLiteral("20240402-140509_ID_20240301_20240331"));
    // The dates are used as given, even when the period runs across a year end.
    EXPECT_EQ(TMDLTaxora::ProposedFileName(QDateTime(QDate(999, 1, 2), QTime(3, 4, 5)), QStringLiteral("x"),
                                           QDate(2024, 12, 31), QDate(2025, 1, 1)),
              QStringLiteral("09990102-030405_x_20241231_20250101"));

    // The derived id is a GUID text, the same on every call; a set id takes its place.
    const QString derived = TaxoraInstallationId();
    EXPECT_FALSE(QUuid::fromString(derived).isNull()) << derived.toStdString();
    EXPECT_EQ(TaxoraInstallationId(), derived);
    // A set id replaces the derived one in the dialog's proposed name. Setting an empty string
    // afterwards brings the same derived id back.
    SetTaxoraInstallationId(QStringLiteral("7d3c-inst"));
    auto dialog = OpenExportDialog();
    EXPECT_EQ(Child<QLineEdit>(dialog, "EFilename")->text(), QStringLiteral("20240402-140509_7d3c-inst_20240301_20240331"));
    SetTaxoraInstallationId(QString());
    EXPECT_EQ(TaxoraInstallationId(), derived);
}

TEST_F(TaxoraDialogsTest, ProposedFolderFallsBackToXmlFolderThenDocuments)
{
    const QString xml = Docs() + QStringLiteral("xml");
    ASSERT_TRUE(QDir().mkpath(xml));
    const QString fallback = Docs() + QStringLiteral("Bellwyn");
    struct Case {
        const char* name;
        QString directory;
        QString xmlPath;
        QString expected;
    };
    // The configured folder is used only when it exists. An empty setting falls back to an
    // existing XML folder. A missing configured folder goes to the fallback even though the XML
    // folder exists. The fallback is the subfolder of the documents folder built above.
    const Case cases[] = {
        {"setting", Out(), xml, Out()},
        {"empty setting: XML folder", QString(), xml, xml},
        {"missing folder", Docs() + QStringLiteral("fehlt"), xml, fallback},
        {"empty setting, missing XML folder", QString(), Docs() + QStringLiteral("fehlt"), fallback},
        {"nothing set", QString(), QString(), fallback},
    };
    for (const Case& c : cases) {
        GlobalLocal->EUExport->Taxora.Directory = c.directory;
        GlobalLocal->XMLPath = c.xmlPath;
        auto dialog = OpenExportDialog();
        EXPECT_EQ(Child<QLineEdit>(dialog, "DEPath")->text(), c.expected) << c.name;
    }
    // With no settings object, ProposedFolder still returns the fallback, so it does not depend on
    // GlobalLocal.
    GlobalLocal = nullptr;
    EXPECT_EQ(TMDLTaxora::ProposedFolder(), fallback);
}

TEST_F(TaxoraDialogsTest, FailedRunIsReportedAndTheDialogStaysUsable)
{
    struct Case {
        const char* name;
        std::function<QString()> prepare;  // returns the folder to type in
    };
    // Each case makes file 0 impossible to create. In the first, the typed folder is an ordinary
    // file. In the second, a folder already has file 0's name.
    const Case cases[] = {
        {"a file in the folder's place",
         [&] {
             QFile blocker(Docs() + QStringLiteral("belegt"));
             blocker.open(QIODevice::WriteOnly);
             // The QFile closes when the lambda returns, but the empty file it created stays on
             // disk and blocks the path.
             return blocker.fileName();
         }},
        {"file 0 is a folder",
         [&] {
             QDir().mkpath(Out() + QLatin1Char('/') + ProposedName() + QStringLiteral("_0.csv"));
             return Out();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the log first means Log() shows only this case's entries.
        QFile::remove(LogFile());
        TScopedScriptedPrompt prompt;
        auto dialog = OpenExportDialog();
        // prepare runs only after the dialog is open, so the dialog's proposal is computed from
        // the untouched folders.
        Child<QLineEdit>(dialog, "DEPath")->setText(c.prepare());
        QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);

        // A failed run shows exactly one error message, writes a matching log line, and puts only
        // the abort text in the memo. Afterwards the start button is enabled again and the status
        // label is empty.
        ASSERT_EQ(prompt->Calls().size(), 1);
        EXPECT_EQ(prompt->Calls()[0].Caption, QStringLiteral("Taxora Daten Transfer"));
        EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Error);
        EXPECT_TRUE(prompt->Calls()[0].Text.startsWith(QStringLiteral("Der Export wurde abgebrochen.\nDie Datei \"")))
            << prompt->Calls()[0].Text.toStdString();
        EXPECT_TRUE(prompt->Calls()[0].Text.contains(ProposedName() + QStringLiteral("_0.csv")));
        EXPECT_TRUE(Log().contains(QStringLiteral("Taxora Export: Die Datei \""))) << Log().toStdString();

        const QString memo = Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText();
        EXPECT_TRUE(memo.startsWith(QStringLiteral("Der Export wurde abgebrochen: Die Datei"))) << memo.toStdString();
        EXPECT_FALSE(memo.contains(QStringLiteral("Belege exportiert")));
        EXPECT_FALSE(memo.contains(QStringLiteral("erfolgreich")));
        EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateData")->isEnabled());
        EXPECT_FALSE(dialog->Running());
        EXPECT_EQ(Child<QLabel>(dialog, "POutput")->text(), QString());
        // entryList(QDir::Files) leaves out the folder that blocks file 0 in the second case, so
        // an empty list means no file was written.
        EXPECT_TRUE(QDir(Out()).entryList(QDir::Files).isEmpty());
    }

    // The user corrects the folder and the next run succeeds.
    TScopedScriptedPrompt prompt;
    // Removes the folder left by the second case so the default folder can take file 0 again.
    QDir(Out() + QLatin1Char('/') + ProposedName() + QStringLiteral("_0.csv")).removeRecursively();
    auto dialog = OpenExportDialog();
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
    EXPECT_EQ(MemoLines(*dialog).value(2), QStringLiteral("2 Belege exportiert"));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_TRUE(prompt->Calls()[0].Text.startsWith(QStringLiteral("Die Taxora-Datei wurde erstellt:")));
}

// After a read that stopped early the store holds the documents up to where it
// stopped: the proposed name gives their dates, not the period asked for, and
// the closing message says the read was incomplete.
TEST_F(TaxoraDialogsTest, AnIncompleteReadNamesTheDatesTheFileHolds)
{
    TScopedScriptedPrompt prompt;
    TScopedRecordingUrlOpener opener;
    // Its "\n" comes back as "\r" in the closing message below.
    const QString note = QStringLiteral("Das Einlesen wurde abgebrochen.\nDie angezeigten Belege sind unvollständig.");
    auto dialog = std::make_unique<TMDLTaxora>(store);
    // The period asked for is all of 2024, but the note marks the read as incomplete. The proposed
    // name therefore uses the documents' own dates, 1 to 31 March.
    dialog->Init(QDate(2024, 1, 1), QDate(2024, 12, 31), 4, note);
    dialog->show();
    const QString name = QStringLiteral("20240402-140509_") + TaxoraInstallationId() + QStringLiteral("_20240301_20240331");
    ASSERT_EQ(Child<QLineEdit>(dialog, "EFilename")->text(), name);

    // The scripted answer picks the open-folder button, so the URL opener should then record the
    // output folder's URL.
    prompt->Script({OpenFolderCaption()});
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(Out() + QLatin1Char('/') + name + QStringLiteral("_0.csv")));
    ASSERT_EQ(prompt->Calls().size(), 1);
    // A note turns the closing message into a warning. The note follows after a blank line and is
    // completed with the date range the file holds.
    EXPECT_EQ(prompt->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(prompt->Calls()[0].Text,
              QStringLiteral("Die Taxora-Datei wurde erstellt:\r") + name + QStringLiteral("_0.csv\rOrdner: ")
                  + QDir::toNativeSeparators(Out())
                  + QStringLiteral("\r\rDas Einlesen wurde abgebrochen.\rDie angezeigten Belege sind unvollständig.\r"
                                   "Die Datei enthält nur die eingelesenen Belege vom 01.03.2024 bis 31.03.2024."));
    EXPECT_EQ(opener->Opened, QStringList{QUrl::fromLocalFile(Out()).toString()});

    // A complete read keeps the period asked for, whatever the documents' dates.
    auto complete = std::make_unique<TMDLTaxora>(store);
    // Without a note, the name keeps the period asked for, even though the documents fall only in
    // March.
    complete->Init(QDate(2024, 1, 1), QDate(2024, 12, 31), 4);
    EXPECT_TRUE(Child<QLineEdit>(complete, "EFilename")->text().endsWith(QStringLiteral("_20240101_20241231")));
}

TEST_F(TaxoraDialogsTest, EmptyFolderIsRefusedBeforeAnythingIsWritten)
{
    TScopedScriptedPrompt prompt;
    auto dialog = OpenExportDialog();
    // A path of spaces only counts as empty and is refused before the export starts.
    Child<QLineEdit>(dialog, "DEPath")->setText(QStringLiteral("  "));
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Text, QStringLiteral("Bitte geben Sie den Pfad für die Exportdateien an."));
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, "MemoResponseReq")->toPlainText(), QString());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateData")->isEnabled());
    // A bare file name makes QFile look in the working directory, so this checks the blank path
    // did not make the export write there.
    EXPECT_FALSE(QFile::exists(ProposedName() + QStringLiteral("_0.csv")));
}

TEST_F(TaxoraDialogsTest, StartButtonIsDisabledWhileTheExportRuns)
{
    auto dialog = OpenExportDialog();
    bool seen = false;
    // Starting at true makes the check fail if the timer never sees the button disabled.
    bool enabledDuringRun = true;
    QString statusDuringRun;
    // Timers run while the export lets the window repaint.
    QTimer::singleShot(0, dialog.get(), [&] {
        seen = true;
        enabledDuringRun = Child<QToolButton>(dialog, "TBCreateData")->isEnabled();
        statusDuringRun = Child<QLabel>(dialog, "POutput")->text();
    });
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
    // seen proves the timer fired inside the click, not after it.
    ASSERT_TRUE(seen);
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateData")->isEnabled());
    EXPECT_EQ(Child<QLabel>(dialog, "POutput")->text(), QString());
}

TEST_F(TaxoraDialogsTest, ToolButtonsCaptionsAndLinks)
{
    auto dialog = OpenExportDialog();
    // A null caption means the button shows the platform's name for opening a folder.
    const std::pair<const char*, const char*> captions[] = {
        {"TBCreateData", "1. Daten vorbereiten"}, {"TBTaxoraHelp", "Hilfe"},
        {"TBCloseWindow", "Maske schließen"},     {"Explorer", nullptr},
        {"TBWeb", "Taxora Homepage"},
    };
    for (const auto& [name, caption] : captions) {
        auto* button = dialog->findChild<QToolButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        // The folder action as the platform names it ("Ordner öffnen" here).
        EXPECT_EQ(button->text(), caption ? QString::fromUtf8(caption) : OpenFolderCaption()) << name;
    }
    for (const char* name : {"DEPath", "EFilename"})
        EXPECT_NE(dialog->findChild<QLineEdit*>(QLatin1String(name)), nullptr) << name;
    EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("POutput")), nullptr);
    EXPECT_NE(dialog->findChild<QProgressBar*>(QStringLiteral("Progress_Bar")), nullptr);
    EXPECT_TRUE(Child<QProgressBar>(dialog, "Progress_Bar")->isTextVisible());
    EXPECT_NE(dialog->findChild<QPlainTextEdit*>(QStringLiteral("MemoResponseReq")), nullptr);

    // Records the URLs the three buttons open instead of launching them: the help page, the
    // homepage, and the output folder as a file URL.
    TScopedRecordingUrlOpener opener;
    QTest::mouseClick(Child<QToolButton>(dialog, "TBTaxoraHelp"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(dialog, "TBWeb"), Qt::LeftButton);
    QTest::mouseClick(Child<QToolButton>(dialog, "Explorer"), Qt::LeftButton);
    ASSERT_EQ(opener->Opened.size(), 3);
    EXPECT_EQ(opener->Opened[0], QStringLiteral("https://www.taxora.de/knowledge/bellwyn/ubertragung-taxora"));
    EXPECT_EQ(opener->Opened[1], QStringLiteral("https://app.taxora.de"));
    EXPECT_EQ(opener->Opened[2], QUrl::fromLocalFile(Out()).toString());

    // Closing with this button ends the dialog with mrCancel and hides it.
    QTest::mouseClick(Child<QToolButton>(dialog, "TBCloseWindow"), Qt::LeftButton);
    EXPECT_EQ(dialog->result(), int(mrCancel));
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TaxoraDialogsTest, SettingsDialogStoresTheFolderOnlyOnSave)
{
    TScopedScriptedPrompt prompt;
    const QString chosen = Docs() + QStringLiteral("neu");
    QWidget mainWindow;
    mainWindow.setGeometry(100, 100, 1000, 800);

    // EXPECT is used here, not ASSERT, because a fatal assertion cannot be used in a lambda that
    // returns a value. The help button stays hidden until Init and show have run.
    auto open = [&] {
        auto dialog = std::make_unique<TMDLSetupEUTaxora>(&mainWindow);
        EXPECT_TRUE(Child<QPushButton>(dialog, "BBSetupHelpTaxora")->isHidden());
        dialog->Init(TOwnPosition(100, 100, 1000, 800));
        dialog->show();
        return dialog;
    };

    // Discard: nothing changes, no file is written.
    {
        auto dialog = open();
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Taxora Einstellungen"));
        EXPECT_EQ(dialog->size(), QSize(800, 640));
        EXPECT_EQ(Child<QLabel>(dialog, "LTaxoraPath")->text(), QStringLiteral("Export Pfad"));
        EXPECT_EQ(Child<QPushButton>(dialog, "BBSave")->text(), QStringLiteral("Änderungen speichern"));
        EXPECT_EQ(Child<QPushButton>(dialog, "BBAbort")->text(), QStringLiteral("Änderungen verwerfen"));
        EXPECT_EQ(Child<QPushButton>(dialog, "BBSetupHelpTaxora")->text(), QStringLiteral("Benötigen Sie Hilfe ?"));
        EXPECT_TRUE(Child<QPushButton>(dialog, "BBSetupHelpTaxora")->isVisible());
        EXPECT_EQ(Child<QLineEdit>(dialog, "DETaxoraPath")->text(), Out());
        Child<QLineEdit>(dialog, "DETaxoraPath")->setText(chosen);
        // Discarding gives mrCancel, keeps the configured folder and writes no file-path settings
        // file.
        QTest::mouseClick(Child<QPushButton>(dialog, "BBAbort"), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), int(mrCancel));
        EXPECT_EQ(GlobalLocal->EUExport->Taxora.Directory, Out());
        EXPECT_FALSE(QFile::exists(GlobalLocal->ConfigFileName(QStringLiteral("Files"))));
    }

    // Save: the folder is in the settings object and in the file-path settings file.
    {
        auto dialog = open();
        Child<QLineEdit>(dialog, "DETaxoraPath")->setText(chosen);
        // Saving gives mrOk, stores the chosen folder and leaves FilesConfigChanged false.
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
        EXPECT_EQ(dialog->result(), int(mrOk));
        EXPECT_EQ(GlobalLocal->EUExport->Taxora.Directory, chosen);
        EXPECT_FALSE(GlobalLocal->FilesConfigChanged);
    }
    // A fresh settings object reads the saved file back, proving the folder reached the disk and
    // not only the object in memory.
    TGlobalLocal reread(QStringLiteral("Corrant"));
    reread.SetApplicationName();
    reread.EditionSwitches.SetTaxoraEdition();
    ASSERT_TRUE(reread.LoadFilesConfig(QStringLiteral("FibuExport")));
    EXPECT_EQ(reread.EUExport->Taxora.Directory, chosen);
    // Neither discarding nor saving raised any message.
    EXPECT_TRUE(prompt->Calls().isEmpty());

    TScopedRecordingUrlOpener opener;
    auto dialog = open();
    QTest::mouseClick(Child<QPushButton>(dialog, "BBSetupHelpTaxora"), Qt::LeftButton);
    EXPECT_EQ(opener->Opened, QStringList{"https://www.taxora.de/knowledge/bellwyn/taxora-einstellungen"});
}

TEST_F(TaxoraDialogsTest, EntryPointsShowTheDialogsModally)
{
    QWidget mainWindow;
    mainWindow.setGeometry(50, 50, 1200, 900);
    mainWindow.show();

    // Runs the export in the modal dialog, then closes it.
    QStringList memo;
    // ShowTaxoraExport blocks in the dialog's modal loop. This zero-delay timer fires inside that
    // loop, finds the dialog as the active modal widget, runs the export and closes it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TMDLTaxora*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(Child<QToolButton>(dialog, "TBCreateData"), Qt::LeftButton);
        memo = MemoLines(*dialog);
        QTest::mouseClick(Child<QToolButton>(dialog, "TBCloseWindow"), Qt::LeftButton);
    });
    // Closing with the close button makes the entry point return mrCancel.
    EXPECT_EQ(ShowTaxoraExport(&mainWindow, store, QDate(2024, 3, 1), QDate(2024, 3, 31), 4), int(mrCancel));
    EXPECT_EQ(memo.value(2), QStringLiteral("2 Belege exportiert"));
    EXPECT_TRUE(QFile::exists(Out() + QLatin1Char('/') + ProposedName() + QStringLiteral("_0.csv")));

    // Same pattern for the settings entry point: the dialog is found while modal, and saving makes
    // it return mrOk with the new folder stored.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TMDLSetupEUTaxora*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Child<QLineEdit>(dialog, "DETaxoraPath")->setText(Docs());
        QTest::mouseClick(Child<QPushButton>(dialog, "BBSave"), Qt::LeftButton);
    });
    EXPECT_EQ(ShowTaxoraSettings(&mainWindow), int(mrOk));
    EXPECT_EQ(GlobalLocal->EUExport->Taxora.Directory, Docs());
}
