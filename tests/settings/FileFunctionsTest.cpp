/*
 * Tests the file helpers: making folders (failures go to the prompt passed as callback, or to the
 * log when there is none), the reason and message texts of MakeFolderPath and MakeFolder,
 * extension extraction, existence checks, creating and deleting, and file sizes by name or
 * wildcard. The fixture points the log into a temporary folder and fixes the clock, so logged
 * lines carry a known time stamp. Log() reads that file back.
 */
#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/FileFunctions.h"
#include "base/ui/Prompt.h"

#include <QDir>
#include <cerrno>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// An ASSERT here returns only from this helper, not from the calling test. The data reaches the
// file when f is closed on leaving scope.
void WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class FileFuncsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetLogFolder(dir.filePath("log"));
        // This fixed time shows up as "03.11.2023 / 14:05:09" in the expected log lines.
        TAppEnv::SetNow(QDateTime(QDate(2023, 11, 3), QTime(14, 5, 9)));
    }
    void TearDown() override
    {
        // Clears the log folder and resets the clock, so the next test starts with neither set.
        SetLogFolder(QString());
        TAppEnv::Reset();
    }
    QByteArray Log() const
    {
        QFile f(dir.filePath("log/log.txt"));
        // Returns an empty array when no log file was written, so isEmpty() means nothing was
        // logged.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

}

TEST_F(FileFuncsTest, ForceDirectoriesCreatesEveryParent)
{
    TScopedScriptedPrompt p;
    // Two missing parents, a non-ASCII letter and a space. The second call, with a trailing slash
    // on the now existing folder, must also succeed.
    const QString deep = dir.filePath("a/b/Ä c");
    EXPECT_TRUE(OwnForceDirectories(deep, &AskByPrompt));
    EXPECT_TRUE(OwnDirectoryExists(deep));
    EXPECT_TRUE(OwnForceDirectories(deep + "/", &AskByPrompt));
    EXPECT_TRUE(p->Calls().isEmpty());
    EXPECT_TRUE(Log().isEmpty());
}

TEST_F(FileFuncsTest, ForceDirectoriesReportsAFailure)
{
    // A file blocks the path, so nothing below it can be created.
    WriteFile(dir.filePath("file"), "x");
    const QString folder = dir.filePath("file/sub");
    {
        TScopedScriptedPrompt p;
        // With AskByPrompt, the failure is shown once as an error dialog with a single OK button,
        // and the log stays empty.
        EXPECT_FALSE(OwnForceDirectories(folder, &AskByPrompt));
        ASSERT_EQ(p->Calls().size(), 1);
        EXPECT_EQ(p->Calls()[0].Caption, "Installation");
        EXPECT_EQ(p->Calls()[0].Text, "Das Verzeichnis <" + folder + "> kann nicht erstellt werden.");
        EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Error);
        EXPECT_EQ(p->Calls()[0].Buttons, QStringList{"OK"});
        EXPECT_TRUE(Log().isEmpty());
    }
    {
        TScopedScriptedPrompt p;
        // Without a callback, the same text is logged instead: one CRLF-ended line per failure,
        // each stamped with the fixed time.
        EXPECT_FALSE(OwnForceDirectories(folder, nullptr));
        EXPECT_FALSE(OwnForceDirectories(dir.filePath("file"), nullptr));
        EXPECT_TRUE(p->Calls().isEmpty());
        EXPECT_EQ(Log(), ("03.11.2023 / 14:05:09: Das Verzeichnis <" + folder + "> kann nicht erstellt werden.\r\n"
                          "03.11.2023 / 14:05:09: Das Verzeichnis <" + dir.filePath("file")
                          + "> kann nicht erstellt werden.\r\n").toUtf8());
    }
}

TEST(FileFuncs, MakeFolderGivesTheBareReasonOrTheWholeText)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("file"), "x");
    QDir(dir.path()).mkdir("da");
    // In both blocked cases the reason names the file in the way, not the requested folder,
    // followed by the system text for ENOTDIR.
    const QString isAFile = "<" + dir.filePath("file") + "> ist eine Datei (" + qt_error_string(ENOTDIR) + ")";
    struct Case
    {
        const char* name;
        QString folder;
        QString reason;  // empty: made
    };
    const Case cases[] = {
        {"missing parents with non-ASCII names", dir.filePath("Übergabe/Ä c/FibuExport"), {}},
        {"folder already there", dir.filePath("da"), {}},
        {"a file in the way", dir.filePath("file/sub"), isAFile},
        {"the file itself", dir.filePath("file"), isAFile},
        {"no folder", QString(), "kein Verzeichnis angegeben"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These placeholders show that a successful call leaves both output strings untouched.
        QString reason = "unchanged";
        QString error = "unchanged";
        EXPECT_EQ(MakeFolderPath(c.folder, &reason), c.reason.isEmpty());
        EXPECT_EQ(MakeFolder(c.folder, &error), c.reason.isEmpty());
        if (c.reason.isEmpty()) {
            EXPECT_EQ(reason, "unchanged");
            EXPECT_EQ(error, "unchanged");
            EXPECT_TRUE(QFileInfo(c.folder).isDir());
            continue;
        }
        EXPECT_EQ(reason, c.reason);
        // MakeFolder's message wraps the bare reason that MakeFolderPath gives.
        EXPECT_EQ(error, "Das Verzeichnis <" + c.folder + "> kann nicht erstellt werden: " + c.reason);
    }
    // The folder is made under the name the program later finds and writes to.
    EXPECT_EQ(QDir(dir.path()).entryList({"Übergabe"}, QDir::Dirs), QStringList{"Übergabe"});
    WriteFile(dir.filePath("Übergabe/Ä c/FibuExport/2023_Q2.CSV"), "x");
    EXPECT_TRUE(OwnFileExists(dir.filePath("Übergabe/Ä c/FibuExport/2023_Q2.CSV")));
}

TEST(FileFuncs, ExtractFileExt)
{
    // Only the last path element counts, so dots in folder names give no extension, and a
    // backslash also separates elements. A trailing dot yields ".".
    const std::pair<const char*, const char*> cases[] = {
        {"Bellwyn.xml", ".xml"},
        {"/home/u/Bellwyn.Files.xml", ".xml"},
        {"Bellwyn", ""},
        {"/home/u.d/Bellwyn", ""},
        {"C:\\Daten.alt\\log", ""},
        {"archiv.", "."},
        {"", ""},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(OwnExtractFileExt(QString::fromUtf8(name)), QString::fromUtf8(ext)) << name;
}

TEST(FileFuncs, ExistsCreateAndDelete)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Übersicht.txt");
    const QString folder = dir.filePath("Ordner");
    WriteFile(file, "abc");

    EXPECT_TRUE(OwnFileExists(file));
    EXPECT_FALSE(OwnDirectoryExists(file));
    EXPECT_FALSE(OwnFileExists(dir.path()));
    EXPECT_TRUE(OwnDirectoryExists(dir.path()));
    EXPECT_FALSE(OwnFileExists(QString()));
    EXPECT_FALSE(OwnDirectoryExists(QString()));

    // The parent of "below" does not exist yet, so OwnCreateDir fails: it does not make parents.
    EXPECT_FALSE(OwnCreateDir(folder + "/below"));
    EXPECT_TRUE(OwnCreateDir(folder));
    EXPECT_TRUE(OwnDirectoryExists(folder));
    // Creating a folder that already exists returns false.
    EXPECT_FALSE(OwnCreateDir(folder));

    // Deleting a folder by this call fails and leaves the folder in place.
    EXPECT_FALSE(OwnDeleteFile(folder));
    EXPECT_TRUE(OwnDirectoryExists(folder));
    EXPECT_TRUE(OwnDeleteFile(file));
    EXPECT_FALSE(OwnFileExists(file));
    EXPECT_FALSE(OwnDeleteFile(file));
}

TEST(FileFuncs, FileSizes)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("b.db"), QByteArray(1234, 'x'));
    WriteFile(dir.filePath("a.db"), QByteArray(10, 'x'));
    WriteFile(dir.filePath("leer.txt"), QByteArray());
    QDir(dir.path()).mkdir("ordner.db");

    EXPECT_EQ(StreamFileSize(dir.filePath("b.db")), 1234);
    EXPECT_EQ(StreamFileSize(dir.filePath("leer.txt")), 0);
    // A missing file throws EFileError carrying the name, while a folder throws something caught
    // as std::runtime_error.
    EXPECT_THROW(StreamFileSize(dir.filePath("missing.db")), EFileError);
    EXPECT_THROW(StreamFileSize(dir.filePath("ordner.db")), std::runtime_error);
    try {
        StreamFileSize(dir.filePath("missing.db"));
    } catch (const EFileError& e) {
        EXPECT_EQ(e.FileName(), dir.filePath("missing.db"));
    }

    EXPECT_EQ(FindFileSize(dir.filePath("b.db")), 1234);
    // Unlike StreamFileSize, FindFileSize gives 0 rather than throwing: for a missing file, a
    // missing folder, a folder and an empty name.
    EXPECT_EQ(FindFileSize(dir.filePath("missing.db")), 0);
    EXPECT_EQ(FindFileSize(dir.filePath("missing/x.db")), 0);
    EXPECT_EQ(FindFileSize(dir.filePath("ordner.db")), 0);
    // "?.db" matches both a.db and b.db, and the expected size is a.db's 10.
    EXPECT_EQ(FindFileSize(dir.filePath("?.db")), 10);
    EXPECT_EQ(FindFileSize(dir.filePath("b*")), 1234);
    EXPECT_EQ(FindFileSize(dir.filePath("*.none")), 0);
    EXPECT_EQ(FindFileSize(QString()), 0);
}
