/*
 * Tests the folder and export helpers. CheckFolder and EnsureWorkFolders decide whether a missing
 * folder is created silently, left missing, or handed to a path question. PrepareExportFolder
 * clears old export files after asking. The file also covers path delimiters, numeric text, CSV
 * quoting, opening a document with a dialog fallback, and reading the booking-text sources from
 * the settings. FolderFuncsTest gives each test a settings sandbox with its own documents folder
 * and log, a scripted prompt, and an AskPathRecorder that stands in for the folder dialog.
 */
#include "base/CommonFunc.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/ConstTables.h"
#include "settings/DATEVFunctions.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "SettingsTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Creates missing parent folders first, so tests can place files in folders that do not exist yet.
void Touch(const QString& name, const QByteArray& data = "x")
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QStringList FilesIn(const QString& folder)
{
    // Lists hidden files too and sorts the names, so whole lists can be compared in order.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Records every question of the folder-check dialog and answers from a script.
struct AskPathRecorder {
    struct Call {
        QString Folder;
        QString Purpose;
    };
    // The question to pass to the folder check.
    TAskPathHandler Handler()
    {
        // Records each question, replaces the folder with newPath when one is set, and returns the
        // scripted answer (mrNo by default). The lambda captures this, so the recorder must
        // outlive the handler.
        return [this](QString& folder, const QString& purpose) {
            calls.append({folder, purpose});
            if (!newPath.isEmpty())
                folder = newPath;
            return answer;
        };
    }
    QVector<Call> calls;
    int answer = mrNo;
    QString newPath;
};

class FolderFuncsTest : public ::testing::Test
{
protected:
    QString App() const { return sandbox.Docs() + "Bellwyn"; }
    TSettingsSandbox sandbox;
    TScopedScriptedPrompt prompt;
    AskPathRecorder ask;
};

}

TEST_F(FolderFuncsTest, EmptyOrExistingFoldersAreLeftAlone)
{
    bool changed = false;
    // An empty folder returns empty and an existing folder returns itself. Neither is created,
    // marked changed, or asked about.
    EXPECT_EQ(CheckFolder("", "Fibu-Export-Pfad", &changed, &AskByPrompt, ask.Handler()), "");
    EXPECT_EQ(CheckFolder(sandbox.Docs(), "Fibu-Export-Pfad", &changed), sandbox.Docs());
    EXPECT_FALSE(changed);
    EXPECT_TRUE(ask.calls.isEmpty());
}

TEST_F(FolderFuncsTest, MissingFolderInsideTheApplicationFolder)
{
    struct Case {
        bool appExists;
        const char* purpose;
        bool folderCreated;
    };
    // Inside the application folder, a missing target is created only when there is no purpose. A
    // missing application folder is always created, and that alone sets changed. Example:
    // appExists false with a purpose gives changed true and still no target folder.
    const Case cases[] = {
        // With a purpose the folder stays missing and nobody is asked.
        {true, "Fibu-Export-Pfad", false},
        {false, "Fibu-Export-Pfad", false},
        {true, "", true},
        {false, "", true},
    };
    for (const Case& c : cases) {
        QDir(App()).removeRecursively();
        if (c.appExists)
            QDir().mkpath(App());
        const QString folder = App() + "/FibuExport/";
        bool changed = false;
        EXPECT_EQ(CheckFolder(folder, c.purpose, &changed, &AskByPrompt, ask.Handler()), folder);
        EXPECT_EQ(QDir(folder).exists(), c.folderCreated) << c.appExists << c.purpose;
        EXPECT_TRUE(QDir(App()).exists());
        EXPECT_EQ(changed, c.folderCreated || !c.appExists);
    }
    EXPECT_TRUE(ask.calls.isEmpty());
}

TEST_F(FolderFuncsTest, ASiblingWithTheSamePrefixIsNotInsideTheApplicationFolder)
{
    QDir().mkpath(App());
    // This sibling shares the application folder's text prefix but lies outside it. Because it has
    // a purpose, it goes to the path question, and the default mrNo leaves it missing.
    const QString folder = sandbox.Docs() + "Bellwyn2/Export";
    bool changed = false;
    EXPECT_EQ(CheckFolder(folder, "Fibu-Export-Pfad", &changed, &AskByPrompt, ask.Handler()), folder);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls[0].Folder, folder);
    EXPECT_EQ(ask.calls[0].Purpose, "Fibu-Export-Pfad");
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(changed);

    // Paths are compared after resolving "..", by whole segments. The folder itself counts as
    // inside, and a trailing slash on either side makes no difference.
    EXPECT_TRUE(IsInsideFolder(App() + "/x", App()));
    EXPECT_TRUE(IsInsideFolder(App() + "/", App()));
    EXPECT_TRUE(IsInsideFolder(App() + "/a/../b", App() + "/"));
    EXPECT_FALSE(IsInsideFolder(App() + "2/x", App()));
    EXPECT_FALSE(IsInsideFolder(App() + "/../x", App()));
    EXPECT_FALSE(IsInsideFolder("", App()));
}

TEST_F(FolderFuncsTest, MissingFolderElsewhere)
{
    const QString folder = sandbox.Docs() + "Daten/a/b";
    // Without a purpose it is created with its parents.
    bool changed = false;
    EXPECT_EQ(CheckFolder(folder, "", &changed, &AskByPrompt, ask.Handler()), folder);
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_TRUE(changed);
    EXPECT_TRUE(ask.calls.isEmpty());

    // With a purpose the user decides and may choose another path.
    const QString other = sandbox.Docs() + "Daten/c";
    // With mrYes and a new path, the chosen path is created and returned in place of the original,
    // which stays missing.
    ask.answer = mrYes;
    ask.newPath = sandbox.Docs() + "Gewählt/Export/";
    changed = false;
    EXPECT_EQ(CheckFolder(other, "für temporäre Dateien", &changed, &AskByPrompt, ask.Handler()), ask.newPath);
    EXPECT_TRUE(QDir(ask.newPath).exists());
    EXPECT_FALSE(QDir(other).exists());
    EXPECT_TRUE(changed);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls[0].Purpose, "für temporäre Dateien");
}

TEST_F(FolderFuncsTest, WithoutADialogNobodyConfirms)
{
    QString folder = sandbox.Docs() + "x";
    // Without a handler, AskPath answers mrNo. CheckFolder with a purpose but no ask functions
    // leaves the folder missing.
    EXPECT_EQ(AskPath({}, folder, "p"), mrNo);
    EXPECT_EQ(CheckFolder(folder, "p"), folder);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(FolderFuncsTest, EnsureWorkFoldersChecksEachFolderWithItsPurpose)
{
    QDir().mkpath(App());
    QString temp = sandbox.Docs() + "tmp";
    QString xml = App() + "/XML/";
    QString exportFolder = App() + "/FibuExport/";
    QString fourth = sandbox.Docs() + "vierter";
    ask.answer = mrYes;
    // Two questions are asked: first for temp with its purpose, then for the fourth folder. xml
    // inside the application folder is created silently, the export folder stays missing because
    // it has a purpose, and a temp folder under the application folder is also made. The call
    // returns true because something changed.
    EXPECT_TRUE(EnsureWorkFolders(temp, xml, exportFolder, true, fourth, ask.Handler()));
    ASSERT_EQ(ask.calls.size(), 2);
    EXPECT_EQ(ask.calls[0].Purpose, "für temporäre Dateien");
    EXPECT_EQ(ask.calls[1].Folder, sandbox.Docs() + "vierter");
    EXPECT_TRUE(QDir(temp).exists());
    EXPECT_TRUE(QDir(xml).exists());
    EXPECT_FALSE(QDir(exportFolder).exists()); // inside the application folder, with a purpose
    EXPECT_TRUE(QDir(fourth).exists());
    EXPECT_TRUE(QDir(App() + "/temp").exists());

    // Everything in place: nothing changes.
    EXPECT_FALSE(EnsureWorkFolders(temp, xml, temp, false, fourth, ask.Handler()));
}

TEST_F(FolderFuncsTest, PrepareExportFolderDeletesOldExtfFilesOnYes)
{
    const QString folder = sandbox.Docs() + "Export/";
    Touch(folder + "EXTF_Buchungsstapel.csv");
    Touch(folder + "extf_stamm.CSV");
    Touch(folder + "EXTF_VK-Belege_2021-01.zip");
    Touch(folder + "Liste.csv");
    prompt->Script({"Ja"});
    // After Ja, only files starting with EXTF and ending in .csv (in any case) are deleted. The
    // zip and the other CSV stay, and each deletion is logged.
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, folder, &AskByPrompt));
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "DATEV-Beleg-Import");
    EXPECT_EQ(prompt->Calls()[0].Text,
              "Im Verzeichnis\n" + folder + "\nbefinden sich noch Dateien.\n\nSollen diese gelöscht werden?");
    EXPECT_EQ(prompt->Calls()[0].Buttons, (QStringList{"Ja", "Nein"}));
    EXPECT_EQ(FilesIn(folder), (QStringList{"EXTF_VK-Belege_2021-01.zip", "Liste.csv"}));
    EXPECT_TRUE(sandbox.Log().contains("die Datei: " + folder + "EXTF_Buchungsstapel.csv wurde gelöscht"));

    // Only the archive left: no question.
    prompt->Clear();
    // The remaining zip does not trigger the question.
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, folder, &AskByPrompt));
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(FolderFuncsTest, PrepareExportFolderTakesTheWindowsAnswerAndWithoutOneNein)
{
    const QString folder = sandbox.Docs() + "Export/";
    Touch(folder + "EXTF_Buchungsstapel.csv");
    QStringList asked;
    // The first question gets Nein, which leads to a second, OK-only message. After that the
    // function returns false and nothing is deleted.
    const TAskUser declining = [&](const TUserMessage& m) {
        asked << m.Caption + "|" + m.Buttons.join(",");
        return m.Buttons.contains("Nein") ? QString("Nein") : m.Buttons.value(0);
    };
    EXPECT_FALSE(PrepareExportFolder(TExportKind::DATEVEXTF, folder, declining));
    EXPECT_EQ(asked, (QStringList{"DATEV-Beleg-Import|Ja,Nein", "DATEV-Beleg-Import|OK"}));
    EXPECT_EQ(FilesIn(folder), QStringList{"EXTF_Buchungsstapel.csv"});

    // No window to ask (a run from the command line): "Nein", nothing is deleted.
    EXPECT_FALSE(PrepareExportFolder(TExportKind::DATEVEXTF, folder));
    EXPECT_EQ(FilesIn(folder), QStringList{"EXTF_Buchungsstapel.csv"});
    EXPECT_TRUE(prompt->Calls().isEmpty());

    // A caller that wants "Ja" says so.
    const TAskUser confirming = [](const TUserMessage& m) { return m.Buttons.value(0); };
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, folder, confirming));
    EXPECT_TRUE(FilesIn(folder).isEmpty());
}

TEST_F(FolderFuncsTest, PrepareExportFolderCancelsOnNo)
{
    const QString folder = sandbox.Docs() + "XMLExport";
    Touch(folder + "/Beleg1.xml");
    prompt->Script({"Nein"});
    // For the XML kind, Nein cancels the export: a second, OK-only message says so, and the file
    // stays.
    EXPECT_FALSE(PrepareExportFolder(TExportKind::DATEVXML, folder, &AskByPrompt));
    ASSERT_EQ(prompt->Calls().size(), 2);
    EXPECT_EQ(prompt->Calls()[1].Caption, "DATEV-Beleg-Import");
    EXPECT_EQ(prompt->Calls()[1].Text,
              "Der Export der Unternehmen Online XML-Dateien wurde abgebrochen.\nEs wurden keine neuen Dateien erstellt.");
    EXPECT_EQ(prompt->Calls()[1].Buttons, QStringList{"OK"});
    EXPECT_EQ(FilesIn(folder), QStringList{"Beleg1.xml"});

    // Other kinds and an empty folder setting are not checked.
    prompt->Clear();
    // Kind 1 is not checked, and neither is an empty folder setting. The EXTF kind finds no EXTF
    // file in this folder.
    EXPECT_TRUE(PrepareExportFolder(static_cast<TExportKind>(1), folder, &AskByPrompt));
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, "", &AskByPrompt));
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, folder, &AskByPrompt)); // no EXTF file there
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(FolderFuncsTest, DeleteFilesInFolderAndFolderHasFiles)
{
    const QString folder = sandbox.Docs() + "D/";
    // FolderHasFiles ignores hidden files, zip files and subfolders, and a pattern limits which
    // names count.
    EXPECT_FALSE(FolderHasFiles(folder));
    Touch(folder + ".hidden");
    Touch(folder + "a.zip");
    QDir().mkpath(folder + "sub");
    EXPECT_FALSE(FolderHasFiles(folder));
    EXPECT_FALSE(FolderHasFiles(folder + "*.*"));
    Touch(folder + "README");
    EXPECT_TRUE(FolderHasFiles(folder));
    EXPECT_TRUE(FolderHasFiles(folder + "*.*"));
    EXPECT_FALSE(FolderHasFiles(folder + "*.csv"));
    Touch(folder + "b.csv");
    EXPECT_TRUE(FolderHasFiles(folder + "*.csv"));

    // With an empty pattern, DeleteFilesInFolder deletes every visible file, except zip files when
    // the last argument is true. Hidden files and subfolders stay, and nothing is logged.
    DeleteFilesInFolder(folder, "*.csv", false, true);
    EXPECT_EQ(FilesIn(folder), (QStringList{".hidden", "README", "a.zip"}));
    DeleteFilesInFolder(folder, "", false, true);
    EXPECT_EQ(FilesIn(folder), (QStringList{".hidden", "a.zip"}));
    DeleteFilesInFolder(folder, "", false, false);
    EXPECT_EQ(FilesIn(folder), QStringList{".hidden"});
    EXPECT_TRUE(QDir(folder + "sub").exists());
    EXPECT_TRUE(sandbox.Log().isEmpty());
}

TEST(PathDelimiters, AppendOnlyWhenMissing)
{
    // Each helper adds its delimiter only to non-empty text that lacks one.
    EXPECT_EQ(AppendPathDelimiter("/a/b"), "/a/b/");
    EXPECT_EQ(AppendPathDelimiter("/a/b/"), "/a/b/");
    EXPECT_EQ(AppendPathDelimiter(""), "");
    EXPECT_EQ(AppendBackslash("C:\\x"), QByteArray("C:\\x\\"));
    EXPECT_EQ(AppendBackslash("C:\\x\\"), QByteArray("C:\\x\\"));
    EXPECT_EQ(AppendBackslash(""), QByteArray());
    EXPECT_EQ(AppendSlash("api"), QByteArray("api/"));
    EXPECT_EQ(AppendSlash("api/"), QByteArray("api/"));
    EXPECT_EQ(AppendSlashW("päth"), "päth/");
    EXPECT_EQ(AppendSlashW(""), "");
}

TEST(NumericText, DigitsSignsAndSeparatorsButNoDates)
{
    // Digits, a leading minus, dots and commas pass, but text shaped like dd.mm.yy or dd.mm.yyyy
    // is rejected. A one-digit last part still passes, and empty text counts as numeric.
    const std::pair<const char*, bool> cases[] = {
        {"-1.234,50", true}, {" 42 ", true}, {"", true},        {"1,5", true},
        {"01.02.2021", false}, {"12a", false}, {"1 000", false}, {"1.234.567", true},
        {"01.02.21", false},  {"01.02.2", true}, {"+5", false},  {"٣", false},
    };
    for (const auto& [text, numeric] : cases)
        EXPECT_EQ(IsNumericText(QString::fromUtf8(text)), numeric) << text;
}

TEST(CsvQuoting, ByMode)
{
    struct Case {
        const char* value;
        int mode;
        const char* expected;
    };
    // Mode 0 always quotes and doubles inner quotes. Mode 2 quotes only values that contain a
    // quote. Modes 1 and 3 write the value unchanged.
    const Case cases[] = {
        {"a\"b\"c", 0, "\"a\"\"b\"\"c\""}, {"abc", 0, "\"abc\""},   {"", 0, "\"\""},
        {"a\"b\"c", 2, "\"a\"\"b\"\"c\""}, {"abc", 2, "abc"},       {"a;b", 2, "a;b"},
        {"a\"b", 1, "a\"b"},                  {"abc", 3, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteCsvValue(c.value, c.mode), QString(c.expected)) << c.value << " mode " << c.mode;
}

namespace {
class TFailingOpener : public IUrlOpener
{
public:
    // Records the local path and reports failure, which forces the fallback.
    bool Open(const QUrl& url) override
    {
        Opened << url.toLocalFile();
        return false;
    }
    QStringList Opened;
};
}

TEST(OpenDocument, FallsBackToADialogWhenTheDesktopFails)
{
    TScopedScriptedPrompt prompt;
    auto opener = std::make_unique<TFailingOpener>();
    TFailingOpener* raw = opener.get();
    // Installs the failing opener; the previous opener is put back before the recording opener
    // takes over.
    auto previousOpener = SetUrlOpener(std::move(opener));
    QStringList fallback;
    const auto dialog = [&](const QString& title, const QString& folder, const QString& file) {
        fallback << title << folder << file;
    };

    // After the failed open, a message is shown. The dialog then gets its title, the folder
    // without a trailing slash, and the file name.
    OpenDocumentOrDialog("/tmp/Export/Liste.csv", &AskByPrompt, dialog);
    EXPECT_EQ(raw->Opened, QStringList{"/tmp/Export/Liste.csv"});
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Datei anzeigen");
    EXPECT_EQ(prompt->Calls()[0].Text,
              "folgende Datei:\n/tmp/Export/Liste.csv\nkonnte nicht geöffnet werden.\nDeshalb wird ein Dialog geöffnet.");
    EXPECT_EQ(fallback, (QStringList{"Dialog statt Explorer", "/tmp/Export", "Liste.csv"}));

    SetUrlOpener(std::move(previousOpener));

    // When the desktop opens it, nothing else happens.
    TScopedRecordingUrlOpener recorder;
    prompt->Clear();
    OpenDocumentOrDialog("/tmp/x.pdf", &AskByPrompt);
    EXPECT_EQ(recorder->Opened.size(), 1);
    EXPECT_TRUE(prompt->Calls().isEmpty());
}

TEST_F(FolderFuncsTest, ApplicationFolderThatCannotBeCreatedMakesTheCheckAsk)
{
    // A plain file blocks the application folder, so it cannot be created. The check reports this
    // in an Installation message and then asks the path question; mrNo leaves changed false.
    Touch(App(), "kein Ordner"); // a file stands where the application folder belongs
    const QString folder = App() + "/FibuExport";
    bool changed = false;
    EXPECT_EQ(CheckFolder(folder, "Fibu-Export-Pfad", &changed, &AskByPrompt, ask.Handler()), folder);
    ASSERT_EQ(ask.calls.size(), 1);
    EXPECT_EQ(ask.calls[0].Purpose, "Fibu-Export-Pfad");
    EXPECT_FALSE(changed);
    ASSERT_EQ(prompt->Calls().size(), 1);
    EXPECT_EQ(prompt->Calls()[0].Caption, "Installation");

    // Confirmed: the creation is tried again and reported again.
    ask.answer = mrYes;
    prompt->Clear();
    CheckFolder(folder, "Fibu-Export-Pfad", &changed, &AskByPrompt, ask.Handler());
    EXPECT_EQ(prompt->Calls().size(), 2);
    EXPECT_FALSE(QDir(folder).exists());
}

TEST(FolderFuncs, ExportFolderAndBookingTextComeFromTheSettings)
{
    TSettingsSandbox box;
    auto& s = *box.Settings;
    TScopedScriptedPrompt prompt;
    prompt->Script({"Ja"});
    const QString folder = box.Docs() + "extf/";
    QDir().mkpath(folder);
    box.WriteText(folder + "EXTF_Buchungsstapel_alt.csv", "x");
    // Points the export path setting at the folder, so the call reads its folder from the
    // settings.
    s.DATEV->RDATEVPath.Postversand = folder;
    EXPECT_TRUE(PrepareExportFolder(TExportKind::DATEVEXTF, s.DATEV->RDATEVPath.Postversand, &AskByPrompt));
    EXPECT_EQ(prompt->Calls().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "EXTF_Buchungsstapel_alt.csv"));

    s.JTL->BelegText = 3;
    s.DATEV->EKBelegText = 4;
    s.DATEV->BelegText = 5;
    // Each field of the result comes from its own setting, so the three values 3, 4 and 5 arrive
    // separately.
    const TBookingTextSources sources = CurrentBookingTextSources();
    EXPECT_EQ(sources.VoucherBelegText, 3);
    EXPECT_EQ(sources.EKBelegText, 4);
    EXPECT_EQ(sources.BelegText, 5);
}
