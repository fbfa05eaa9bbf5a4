// Every writer of the settings layer on a full disk, where a file of the same
// name is already there: the old file stays byte for byte, no temporary file is
// left behind, and what the user reads (or the caller gets) names the file.
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/CommonFunc.h"
#include "base/FileSetWriter.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "settings/ZipArchives.h"
#include "base/ui/Prompt.h"

#include "SettingsTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

// The files of the folder, hidden ones included (the settings object's log aside).
QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeAll(QStringLiteral("log.txt"));
    return names;
}

unsigned ModeOf(const QString& name)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
#else
    Q_UNUSED(name);
    return 0;
#endif
}

QString Texts(TScopedScriptedPrompt& prompt)
{
    QStringList texts;
    for (const auto& call : prompt->Calls())
        texts << call.Text;
    return texts.join(QStringLiteral(" | "));
}

class FullDiskWriters : public ::testing::Test
{
public:
    void SetUp() override
    {
        SetLogFolder(m_log.path());
        folder = box.Settings->DefaultConfigFolder();
        QDir().mkpath(folder);
    }
    void TearDown() override { SetLogFolder(QString()); }

    TSettingsSandbox box;
    TScopedScriptedPrompt prompt;
    QTemporaryDir m_log;
    QString folder;
};

// What Qt's own QSaveFile does on a full disk with a small file: the data waits
// in its buffer, commit() does not notice that writing it out failed, and an
// empty file takes the old one's place. Kept to show why every writer goes
// through the checked way instead.
TEST_F(FullDiskWriters, QtsSaveFileEmptiesTheOldFileWhereTheCheckedWayKeepsIt)
{
    TSmallFileSystem small(folder + "klein", 64);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString name = small.Folder() + "/Bellwyn.xml";
    WriteBytes(name, "<CONFIG old=\"1\"/>");
    FillUp(small.Folder());
    const QByteArray data(200, 'n');

    QString error;
    EXPECT_FALSE(WriteWholeFile(name, data, &error));
    EXPECT_EQ(ReadBytes(name), "<CONFIG old=\"1\"/>");
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(name))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8("Der Datenträger ist voll."))) << error.toStdString();
    EXPECT_EQ(Entries(small.Folder()), QStringList({"Bellwyn.xml", "filler"}));

    QSaveFile qt(name);
    ASSERT_TRUE(qt.open(QIODevice::WriteOnly));
    ASSERT_EQ(qt.write(data), data.size());
    const bool committed = qt.commit();
    if (committed && ReadBytes(name).isEmpty())
        SUCCEED() << "this Qt's QSaveFile reports success for an empty file";
    else
        EXPECT_EQ(ReadBytes(name), committed ? data : QByteArray("<CONFIG old=\"1\"/>"));
}

struct TWriterCase {
    const char* Name;
    // The file the writer replaces, below the full folder.
    QString File;
    // Runs the writer; returns what the user was shown or the caller got.
    std::function<QString(FullDiskWriters&, const QString& file, TScopedScriptedPrompt& prompt)> Run;
    // False: the writer makes a new file (nothing may appear under its name).
    bool Existing = true;
};

TEST_F(FullDiskWriters, EveryWriterKeepsTheOldFileAndNamesIt)
{
    QStandardItemModel grid(2, 2);
    grid.setHorizontalHeaderLabels({"Nr", "Name"});
    for (int r = 0; r < 2; ++r) {
        grid.setData(grid.index(r, 0), r + 1);
        grid.setData(grid.index(r, 1), QString("Kunde %1").arg(r + 1));
    }
    TMemTable table("TAPKTranslate");
    table.AddField("XTCKd", TFieldType::String, 20);
    table.CreateTable();

    const TWriterCase cases[] = {
        {"Einstellungen speichern", "Bellwyn.xml",
         [](FullDiskWriters& t, const QString&, TScopedScriptedPrompt& p) {
             t.box.Settings->JTL->Numbers.Prefix.BillPrefix = "NEU-";
             t.box.Settings->ConfigChanged = true;
             QString error;
             EXPECT_FALSE(t.box.Settings->SaveConfig(nullptr, &error));
             EXPECT_TRUE(t.box.Settings->ConfigChanged) << "the change is still to be saved";
             return Texts(p) + " | " + error;
         }},
        {"Dateipfade speichern", "BellwynFiles.xml",
         [](FullDiskWriters& t, const QString&, TScopedScriptedPrompt& p) {
             t.box.Settings->XMLPath = "/neu/";
             t.box.Settings->FilesConfigChanged = true;
             QString error;
             EXPECT_FALSE(t.box.Settings->SaveFilesConfig(&error));
             EXPECT_TRUE(t.box.Settings->FilesConfigChanged);
             return Texts(p) + " | " + error;
         }},
        {"Speichertabelle", "Tabellen.xml",
         [&table](FullDiskWriters&, const QString& file, TScopedScriptedPrompt&) {
             table.Append();
             table.FieldByName("XTCKd").SetAsString("K1");
             table.Post();
             table.SetTag(1);
             QString error;
             EXPECT_FALSE(SaveTableToXml(file, table, "Client01", false, false, false, QString(), &error));
             EXPECT_EQ(table.Tag(), 1) << "the table is still to be saved";
             return error;
         }},
        {"Neue Tabellendatei", "Neu.xml",
         [&table](FullDiskWriters&, const QString& file, TScopedScriptedPrompt&) {
             table.SetTag(0);
             QString error;
             EXPECT_FALSE(SaveTableToXml(file, table, "Client01", false, false, true, QString(), &error));
             return error;
         },
         false},
        {"Gitter als CSV", "liste.csv",
         [&grid](FullDiskWriters&, const QString& file, TScopedScriptedPrompt& p) {
             p->Script({"Ja"}); // replace the file that is there
             EXPECT_FALSE(ExportGridToCsv(grid, CsvColumnsOfModel(grid), file, false, ";", 1, &AskByPrompt));
             return Texts(p);
         }},
        {"Ganze Datei", "daten.bin",
         [](FullDiskWriters&, const QString& file, TScopedScriptedPrompt&) {
             QString error;
             EXPECT_FALSE(WriteWholeFile(file, QByteArray(100, 'd'), &error, TFileAccess::OwnerOnly));
             return error;
         }},
    };

    for (const TWriterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSmallFileSystem small(folder, 96);
        if (!small.Mounted())
            GTEST_SKIP() << small.Reason().toStdString();
        prompt->Clear();
        // A first write while there is room: the old file.
        const QString file = folder + c.File;
        if (c.File == "Bellwyn.xml" || c.File == "BellwynFiles.xml") {
            box.Settings->ConfigChanged = box.Settings->FilesConfigChanged = true;
            ASSERT_TRUE(box.Settings->SaveConfig());
            ASSERT_TRUE(box.Settings->SaveFilesConfig());
        } else if (c.Existing) {
            WriteBytes(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG alt=\"1\"/>\n");
        }
        const QByteArray before = ReadBytes(file);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_EQ(QFile::exists(file), c.Existing);
        const QStringList entries = Entries(folder);
        FillUp(folder);

        const QString shown = c.Run(*this, file, prompt);

        EXPECT_EQ(ReadBytes(file), before);
        QStringList expected = entries + QStringList("filler");
        expected.sort();
        EXPECT_EQ(Entries(folder), expected) << "no temporary file stays";
        EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(file))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8("Der Datenträger ist voll."))) << shown.toStdString();
        EXPECT_FALSE(shown.contains("gespeichert.") && !shown.contains("nicht gespeichert")) << shown.toStdString();
        box.Settings->ConfigChanged = box.Settings->FilesConfigChanged = false;
    }
}

TEST_F(FullDiskWriters, AnArchiveThatDoesNotFitLeavesNothingUnderItsName)
{
    TSmallFileSystem small(folder + "Backup", 64);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    // Content that does not shrink: random bytes.
    const QString source = m_log.filePath("daten.bin");
    QByteArray data(40 * 1024, 0);
    quint32 x = 12345;
    for (char& ch : data) {
        x = x * 1103515245u + 12345u;
        ch = char(x >> 24);
    }
    WriteBytes(source, data);
    const QString target = small.Folder() + "/";
    WriteBytes(target + "Archiv_alt.zip", "alt");
    FillUp(small.Folder());
    const QStringList entries = Entries(small.Folder());

    const RZipResult zip = ZipFilesWithTimestamp({{source, false}}, target, "Archiv", false, TFileAccess::OwnerOnly);
    EXPECT_FALSE(zip.Written);
    EXPECT_EQ(Entries(small.Folder()), entries);
    EXPECT_EQ(ReadBytes(target + "Archiv_alt.zip"), "alt");
    EXPECT_TRUE(zip.Error.contains(QDir::toNativeSeparators(zip.FileName))) << zip.Error.toStdString();
    EXPECT_TRUE(zip.Error.contains(QString::fromUtf8("Der Datenträger ist voll."))) << zip.Error.toStdString();
}

// Bellwyn.xml and BellwynFiles.xml are saved together: when one cannot be
// written, the other stays as it was too (here with -LOCALCONFIG, both beside
// the program, where a folder blocks the file paths' file).
TEST(SettingsFilesTogether, ARefusedFilePathsFileKeepsTheSettingsFileAsItWas)
{
    TSettingsSandbox box({"-LOCALCONFIG"});
    TScopedScriptedPrompt prompt;
    QTemporaryDir log;
    SetLogFolder(log.path());
    box.Settings->JTL->Numbers.Prefix.BillPrefix = "ALT-";
    box.Settings->ConfigChanged = true;
    ASSERT_TRUE(box.Settings->SaveConfig());
    const QString mainFile = box.Settings->ConfigFileName(QString());
    const QString filesFile = box.Settings->ConfigFileName("Files");
    const QByteArray before = ReadBytes(mainFile);
    ASSERT_TRUE(QDir().mkpath(filesFile)); // the file paths cannot be written

    box.Settings->JTL->Numbers.Prefix.BillPrefix = "ABGEBROCHEN-";
    box.Settings->XMLPath = "/neu/";
    box.Settings->ConfigChanged = box.Settings->FilesConfigChanged = true;
    QString error;
    EXPECT_FALSE(box.Settings->SaveConfig(nullptr, &error));
    EXPECT_FALSE(box.Settings->SaveFilesConfig());
    EXPECT_EQ(ReadBytes(mainFile), before) << "the settings file holds none of the refused save";
    EXPECT_TRUE(error.contains(filesFile)) << error.toStdString();
    EXPECT_TRUE(box.Settings->ConfigChanged);
    EXPECT_TRUE(box.Settings->FilesConfigChanged);
    ASSERT_EQ(prompt->Calls().size(), 1) << Texts(prompt).toStdString();
    EXPECT_TRUE(prompt->Calls()[0].Text.contains(filesFile)) << prompt->Calls()[0].Text.toStdString();
    EXPECT_EQ(Entries(QFileInfo(mainFile).absolutePath()).filter(".tmp-").size(), 0);

    // Once the way is free, both go out together.
    ASSERT_TRUE(QDir().rmdir(filesFile));
    EXPECT_TRUE(box.Settings->SaveConfig());
    EXPECT_FALSE(box.Settings->FilesConfigChanged);
    EXPECT_TRUE(ReadBytes(mainFile).contains("ABGEBROCHEN-"));
    EXPECT_TRUE(ReadBytes(filesFile).contains("/neu/"));
    SetLogFolder(QString());
}

// The settings hold scrambled secrets: after a save both files are the user's
// alone, also when they were readable by others before; the folder keeps its mode.
TEST(SettingsFilesTogether, SavedSettingsFilesAreTheOwnersAloneAndTheFolderKeepsItsMode)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "file modes are a Unix matter";
#endif
    TSettingsSandbox box;
    TScopedScriptedPrompt prompt;
    QTemporaryDir log;
    SetLogFolder(log.path());
    const QString mainFile = box.Settings->ConfigFileName(QString());
    const QString filesFile = box.Settings->ConfigFileName("Files");
    const QString folder = QFileInfo(mainFile).absolutePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    WriteBytes(mainFile, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG/>\n");
    WriteBytes(filesFile, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG/>\n");
    for (const QString& name : {mainFile, filesFile})
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0644), 0);

    box.Settings->JTL->Numbers.Prefix.BillPrefix = "RE-";
    box.Settings->XMLPath = "/neu/";
    box.Settings->ConfigChanged = box.Settings->FilesConfigChanged = true;
    ASSERT_TRUE(box.Settings->SaveConfig());
    ASSERT_TRUE(box.Settings->SaveFilesConfig());
    EXPECT_EQ(ModeOf(mainFile), 0600u);
    EXPECT_EQ(ModeOf(filesFile), 0600u);
    EXPECT_EQ(ModeOf(folder), 0755u);

    // Also when only the file paths are saved.
    ASSERT_EQ(::chmod(QFile::encodeName(filesFile).constData(), 0644), 0);
    box.Settings->XMLPath = "/anders/";
    box.Settings->FilesConfigChanged = true;
    ASSERT_TRUE(box.Settings->SaveFilesConfig());
    EXPECT_EQ(ModeOf(filesFile), 0600u);
    SetLogFolder(QString());
}

} // namespace

// The dated copy a table save keeps of the file before it: on a full disk it is
// either a whole copy or not there, and the table's own file stays as it was.
TEST_F(FullDiskWriters, ATableBackupThatDoesNotFitLeavesNoPartialCopy)
{
    TSmallFileSystem small(folder, 96);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    TMemTable table("TAPKTranslate");
    table.AddField("XTCKd", TFieldType::String, 20);
    table.CreateTable();
    const QString file = folder + "Tabellen.xml";
    WriteBytes(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CONFIG alt=\"1\"/>\n");
    const QByteArray before = ReadBytes(file);
    FillUp(folder);

    table.Append();
    table.FieldByName("XTCKd").SetAsString("K1");
    table.Post();
    table.SetTag(1);
    QString error;
    EXPECT_FALSE(SaveTableToXml(file, table, "Client01", true, false, false, QString(), &error));

    EXPECT_EQ(ReadBytes(file), before);
    for (const QString& name : Entries(folder)) {
        if (name == "Tabellen.xml" || name == "filler")
            continue;
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(name.startsWith("Tabellen.xml")) << "no temporary file stays";
        EXPECT_EQ(ReadBytes(folder + name), before) << "a backup is the whole old file";
    }
}
