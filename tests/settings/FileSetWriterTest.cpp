#include "base/FileSetWriter.h"
#include "base/Log.h"
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

void WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every entry of the folder, hidden ones included.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class FileSetWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetLogFolder(dir.filePath("log"));
        QDir().mkpath(dir.filePath("out"));
        out = dir.filePath("out");
    }
    void TearDown() override { SetLogFolder(QString()); }

    QTemporaryDir dir;
    QString out;
};

}

TEST_F(FileSetWriterTest, AllMembersAppearOnlyAtCommitAndReplaceOlderFiles)
{
    WriteFile(out + "/a.csv", "old a");
    TFileSetWriter set;
    QIODevice* a = set.Open(out + "/a.csv");
    QIODevice* b = set.Open(out + "/b.csv");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(set.Open(out + "/a.csv"), a);
    a->write("new a");
    b->write("new b");
    // Before the commit the folder shows the old file and no new one.
    EXPECT_EQ(ReadFile(out + "/a.csv"), "old a");
    EXPECT_FALSE(QFile::exists(out + "/b.csv"));
    ASSERT_TRUE(set.Commit()) << set.ErrorText().toStdString();
    EXPECT_EQ(ReadFile(out + "/a.csv"), "new a");
    EXPECT_EQ(ReadFile(out + "/b.csv"), "new b");
    EXPECT_EQ(Entries(out), QStringList({"a.csv", "b.csv"}));
    EXPECT_EQ(set.FileNames(), QStringList({QDir(out).absoluteFilePath("a.csv"), QDir(out).absoluteFilePath("b.csv")}));
}

// A large file that a commit replaces is removed after the commit, beside the
// caller's work; the new files are in place at once and a small old file goes at
// the commit. Two commits in a row leave nothing behind once the removals are done.
TEST_F(FileSetWriterTest, LargeReplacedFilesAreRemovedAfterTheCommitAndLeaveNothingBehind)
{
    const QByteArray large(3 * 1024 * 1024, 'x');
    WriteFile(out + "/a.csv", large);
    WriteFile(out + "/b.csv", "old b");
    for (int run = 1; run <= 2; ++run) {
        TFileSetWriter set;
        QIODevice* a = set.Open(out + "/a.csv");
        QIODevice* b = set.Open(out + "/b.csv");
        ASSERT_TRUE(a && b);
        const QByteArray newA = large + QByteArray::number(run);
        a->write(newA);
        b->write("new b " + QByteArray::number(run));
        ASSERT_TRUE(set.Commit()) << set.ErrorText().toStdString();
        EXPECT_TRUE(ReadFile(out + "/a.csv") == newA) << "run " << run;
        EXPECT_EQ(ReadFile(out + "/b.csv"), "new b " + QByteArray::number(run));
        for (const QString& entry : Entries(out))
            EXPECT_FALSE(entry.startsWith(".b.csv")) << entry.toStdString();
    }
    TFileSetWriter::WaitForRemovals();
    EXPECT_EQ(Entries(out), QStringList({"a.csv", "b.csv"}));
}

#ifdef Q_OS_UNIX
// A child process (the kill tests fork one) started after the parent's removals
// began has none of the parent's threads: its own large replaced file is
// removed all the same and waiting for its removals ends. The parent gives the
// child 30 seconds; a child that hangs is killed and the test fails.
TEST_F(FileSetWriterTest, AChildProcessRemovesItsOwnReplacedFilesAfterTheParentDid)
{
    const QByteArray large(2 * 1024 * 1024, 'x');
    auto replaceLarge = [&](const QString& name) {
        TFileSetWriter set;
        QIODevice* file = set.Open(name);
        return file && file->write("new") == 3 && set.Commit();
    };
    WriteFile(out + "/parent.csv", large);
    ASSERT_TRUE(replaceLarge(out + "/parent.csv"));
    TFileSetWriter::WaitForRemovals();
    WriteFile(out + "/child.csv", large);

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!replaceLarge(out + "/child.csv"))
            ::_exit(3);
        TFileSetWriter::WaitForRemovals();
        ::_exit(0);
    }
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && (ended = ::waitpid(pid, &status, WNOHANG)) == 0; ++i)
        ::usleep(10 * 1000);
    if (ended == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the child's wait for its removals did not end";
    }
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Entries(out), QStringList({"child.csv", "parent.csv"}));
    EXPECT_EQ(ReadFile(out + "/child.csv"), "new");
}
#endif

TEST_F(FileSetWriterTest, AWriterLeftWithoutCommitLeavesTheFolderAsItWas)
{
    WriteFile(out + "/a.csv", "old a");
    {
        TFileSetWriter set;
        set.Open(out + "/a.csv")->write("new a");
        set.Open(out + "/b.csv")->write("new b");
    }
    EXPECT_EQ(Entries(out), QStringList({"a.csv"}));
    EXPECT_EQ(ReadFile(out + "/a.csv"), "old a");
}

// A missing folder is made with its parents; one that cannot be made (a file
// stands in its place) is named with its full path and the reason, and the run
// writes nothing.
TEST_F(FileSetWriterTest, AMissingFolderIsMadeAndOneThatCannotBeIsNamed)
{
    WriteFile(dir.filePath("blocker"), "a file");
    struct {
        const char* Name;
        QString Folder;
        QString Error; // empty: the file is written
    } cases[] = {
        {"missing with its parent", dir.filePath("new/deeper"), QString()},
        {"a file in its place", dir.filePath("blocker"),
         "Das Verzeichnis <" + dir.filePath("blocker") + "> kann nicht erstellt werden: <" + dir.filePath("blocker")
             + "> ist eine Datei (" + qt_error_string(ENOTDIR) + ")"},
        {"a file in a parent's place", dir.filePath("blocker/sub"),
         "Das Verzeichnis <" + dir.filePath("blocker/sub") + "> kann nicht erstellt werden: <" + dir.filePath("blocker")
             + "> ist eine Datei (" + qt_error_string(ENOTDIR) + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFileSetWriter set;
        QIODevice* first = set.Open(out + "/a.csv");
        ASSERT_TRUE(first);
        first->write("a");
        QIODevice* second = set.Open(c.Folder + "/b.csv");
        if (c.Error.isEmpty()) {
            ASSERT_TRUE(second) << set.ErrorText().toStdString();
            second->write("b");
            ASSERT_TRUE(set.Commit()) << set.ErrorText().toStdString();
            EXPECT_EQ(ReadFile(c.Folder + "/b.csv"), "b");
            QFile::remove(out + "/a.csv");
            continue;
        }
        EXPECT_EQ(second, nullptr);
        EXPECT_EQ(set.ErrorCause(), c.Error);
        EXPECT_EQ(set.ErrorText(), "Die Datei <" + c.Folder + "/b.csv> konnte nicht geschrieben werden: " + c.Error);
        // The cause passes through the German wording unchanged.
        EXPECT_EQ(TFileSetWriter::FileErrorCause(set.ErrorCause(), c.Folder + "/b.csv"), c.Error);
        EXPECT_FALSE(set.Commit());
        EXPECT_TRUE(Entries(out).isEmpty());
    }
}

TEST_F(FileSetWriterTest, ACauseIsNamedInGerman)
{
    struct {
        int Code;
        const char* Expected;
    } cases[] = {
        {ENOSPC, "Der Datenträger ist voll."},
        {EACCES, "Keine Berechtigung zum Schreiben."},
        {EROFS, "Der Datenträger ist schreibgeschützt."},
        {ENOENT, "existiert nicht"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(TFileSetWriter::FileErrorCause(qt_error_string(c.Code), out + "/x.csv").contains(QString::fromUtf8(c.Expected)))
            << c.Expected;
    EXPECT_EQ(TFileSetWriter::FileErrorCause(QString(), out + "/x.csv"), "Unbekannter Fehler");
}

// Members of every size around the point where a written file is sent on to
// the disk, written in pieces of several sizes and more of them than are
// forced out side by side: each arrives whole, byte for byte.
TEST_F(FileSetWriterTest, LargeMembersWrittenInPiecesArriveWhole)
{
    const qint64 mb = 1024 * 1024;
    const struct {
        qint64 Size;
        qint64 Piece;
    } cases[] = {{0, 7},          {1, 7},       {mb - 1, 65536}, {mb, 65536},  {mb + 1, 300000},
                 {3 * mb + 5, 300000}, {5 * mb + 123, 7 * 1024 + 3}, {2 * mb, mb}, {mb / 2, 100}, {4 * mb, 4 * mb}};
    WriteFile(out + "/m3.csv", "old");
    TFileSetWriter set;
    QVector<QByteArray> expected;
    int index = 0;
    for (const auto& c : cases) {
        QByteArray data(c.Size, Qt::Uninitialized);
        for (qint64 i = 0; i < c.Size; ++i)
            data[i] = char('a' + (i * 7 + index) % 26);
        QIODevice* member = set.Open(out + QStringLiteral("/m%1.csv").arg(index));
        ASSERT_TRUE(member);
        for (qint64 at = 0; at < c.Size; at += c.Piece)
            ASSERT_EQ(member->write(data.constData() + at, qMin(c.Piece, c.Size - at)), qMin(c.Piece, c.Size - at));
        expected << data;
        ++index;
    }
    ASSERT_TRUE(set.Commit()) << set.ErrorText().toStdString();
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(ReadFile(out + QStringLiteral("/m%1.csv").arg(i)) == expected[i]) << "member " << i;
    EXPECT_EQ(Entries(out).size(), expected.size());
}

#ifdef Q_OS_LINUX
// A small file system that fills up at the second file: the first file of the
// run must not replace the old one, and the cause is a full disk.
TEST_F(FileSetWriterTest, AFullDiskAtTheSecondFileLeavesTheOldFilesInPlace)
{
    TSmallFileSystem small(dir.filePath("small"), 64);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString mountPoint = small.Folder();

    WriteFile(mountPoint + "/EXTF_1.csv", "old 1");
    WriteFile(mountPoint + "/EXTF_2.csv", "old 2");
    TFileSetWriter set;
    QIODevice* first = set.Open(mountPoint + "/EXTF_1.csv");
    QIODevice* second = set.Open(mountPoint + "/EXTF_2.csv");
    ASSERT_TRUE(first && second);
    first->write(QByteArray(1000, 'a'));
    second->write(QByteArray(256 * 1024, 'b'));
    EXPECT_FALSE(set.Commit());
    EXPECT_TRUE(set.ErrorText().contains("Der Datenträger ist voll.")) << set.ErrorText().toStdString();
    EXPECT_TRUE(set.ErrorText().contains("EXTF_2.csv")) << set.ErrorText().toStdString();
    EXPECT_EQ(ReadFile(mountPoint + "/EXTF_1.csv"), "old 1");
    EXPECT_EQ(ReadFile(mountPoint + "/EXTF_2.csv"), "old 2");
    EXPECT_EQ(Entries(mountPoint), QStringList({"EXTF_1.csv", "EXTF_2.csv"}));
}

// A large file written in small pieces on a disk that fills up under it: the
// pieces wait in the file's buffer and go on to the disk on the way, and the
// piece whose bytes do not fit fails the write, with the full disk as its cause.
TEST_F(FileSetWriterTest, SmallPiecesOfALargeFileOnAFullDiskFailTheWriteAndAreNamed)
{
    TSmallFileSystem small(dir.filePath("small"), 512);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString mountPoint = small.Folder();
    WriteFile(mountPoint + "/gross.csv", "old");
    TFileSetWriter set;
    QIODevice* member = set.Open(mountPoint + "/gross.csv");
    ASSERT_TRUE(member);
    const QByteArray piece("1234567");
    qint64 written = 0;
    bool failed = false;
    while (!failed && written < 4 * 1024 * 1024) {
        failed = member->write(piece) != piece.size();
        written += piece.size();
    }
    EXPECT_TRUE(failed) << written << " bytes written on a disk of 512 KiB";
    EXPECT_FALSE(set.Commit());
    EXPECT_TRUE(set.ErrorText().contains("Der Datenträger ist voll.")) << set.ErrorText().toStdString();
    EXPECT_TRUE(set.ErrorText().contains("gross.csv")) << set.ErrorText().toStdString();
    EXPECT_EQ(ReadFile(mountPoint + "/gross.csv"), "old");
    EXPECT_EQ(Entries(mountPoint), QStringList{"gross.csv"});
}
#endif

#ifdef Q_OS_UNIX
namespace {
unsigned ModeOf(const QString& name)
{
    struct stat st;
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
}
}

// A replaced file keeps its mode; a new one gets the mode the umask gives.
TEST_F(FileSetWriterTest, FilesKeepTheirModeOrFollowTheUmask)
{
    struct TCase {
        mode_t Umask;
        unsigned Existing; // 0: no file before
        unsigned Expected;
    } cases[] = {{022, 0, 0644}, {027, 0, 0640}, {077, 0, 0600}, {022, 0640, 0640}, {077, 0664, 0664}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString::asprintf("umask %03o, existing %03o", unsigned(c.Umask), c.Existing).toStdString());
        const QString name = out + "/EXTF_Buchungen.csv";
        QFile::remove(name);
        if (c.Existing != 0) {
            WriteFile(name, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), c.Existing), 0);
        }
        const mode_t previous = ::umask(c.Umask);
        EXPECT_EQ(NewFileMode(), 0666u & ~unsigned(c.Umask));
        TFileSetWriter set;
        QIODevice* f = set.Open(name);
        ASSERT_TRUE(f);
        f->write("new");
        const bool committed = set.Commit();
        ::umask(previous);
        ASSERT_TRUE(committed) << set.ErrorText().toStdString();
        EXPECT_EQ(ModeOf(name), c.Expected);
    }
}

TEST_F(FileSetWriterTest, PrivateFoldersAreMadeForTheOwnerAlone)
{
    const mode_t previous = ::umask(022);
    const QString folder = dir.filePath("Documents/Bellwyn/Taxora_Config_DB");
    EXPECT_TRUE(MakePrivateFolder(folder));
    ::umask(previous);
    EXPECT_EQ(ModeOf(dir.filePath("Documents")), 0700u);
    EXPECT_EQ(ModeOf(dir.filePath("Documents/Bellwyn")), 0700u);
    EXPECT_EQ(ModeOf(folder), 0700u);
    ASSERT_EQ(::chmod(QFile::encodeName(out).constData(), 0755), 0);
    EXPECT_TRUE(MakePrivateFolder(out));
    EXPECT_EQ(ModeOf(out), 0755u) << "an existing folder keeps its mode";
    WriteFile(dir.filePath("plain"), "x");
    EXPECT_FALSE(MakePrivateFolder(dir.filePath("plain/sub"))) << "a file stands in the way";
}
#endif

// The start of a member written last: in place when it keeps its length, else
// with the rest moved behind it; either way the rest stays as written.
TEST_F(FileSetWriterTest, TheStartOfAMemberIsReplacedBeforeTheRest)
{
    struct Case {
        const char* name;
        QByteArray start;
        QByteArray rest;
        QByteArray newStart;
    };
    const Case cases[] = {
        {"same length", "HEAD-0000\r\n", "line 1\r\nline 2\r\n", "HEAD-2024\r\n"},
        {"shorter", "HEAD-0000\r\n", "line 1\r\n", "H\r\n"},
        {"longer", "H\r\n", "line 1\r\nline 2\r\n", "HEAD-20240101\r\n"},
        {"nothing behind", "HEAD\r\n", "", "HEADER\r\n"},
        {"a rest of many writes", "HEAD\r\n", QByteArray(200000, 'x'), "HEADER\r\n"},
    };
    for (const Case& c : cases) {
        const QString name = out + "/" + c.name + ".csv";
        TFileSetWriter set;
        QIODevice* d = set.Open(name);
        ASSERT_NE(d, nullptr) << c.name;
        ASSERT_EQ(d->write(c.start), c.start.size());
        for (qsizetype at = 0; at < c.rest.size(); at += 4096)
            ASSERT_GT(d->write(c.rest.mid(at, 4096)), 0);
        EXPECT_TRUE(set.ReplaceStart(name, c.start.size(), c.newStart)) << c.name;
        ASSERT_TRUE(set.Commit()) << c.name << set.ErrorText().toStdString();
        EXPECT_EQ(ReadFile(name), c.newStart + c.rest) << c.name;
    }
    // A name the set does not hold, or a start longer than the member, is no member's start.
    const QString other = dir.filePath("other");
    TFileSetWriter set;
    QIODevice* d = set.Open(other + "/x.csv");
    ASSERT_NE(d, nullptr);
    d->write("abc");
    EXPECT_FALSE(set.ReplaceStart(other + "/y.csv", 1, "b"));
    EXPECT_TRUE(set.ErrorText().isEmpty());
    EXPECT_FALSE(set.ReplaceStart(other + "/x.csv", 4, "b"));
    EXPECT_FALSE(set.Commit());
    EXPECT_EQ(Entries(other), QStringList());
}
