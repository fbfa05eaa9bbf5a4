/*
 * Tests the startup library check. CheckRequiredLibraries walks a TRequiredLibrary table, searches
 * each name in its folders, classifies the found file's header, calls the entry's Probe and
 * records a status. It then reports problems through a prompt callback or, in batch mode, through
 * the log. The fixture builds such a table over a temporary folder of fake 64-bit ELF headers,
 * lets chosen probes fail and records the probe order, so tests can pin down message texts, check
 * order and which entries a mode covers. Separate tests run the real table on this machine and
 * check GetDLLType and IsFileDateOutside directly.
 */
#include "base/AppEnv.h"
#include "base/LibraryCheck.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Minimal image headers: enough for the header checks, not loadable.
QByteArray ElfHeader(int elfClass, quint16 type = 3)
{
    // Byte 4 holds the ELF class (1 for 32-bit, 2 for 64-bit) and bytes 16 and 17 hold the
    // little-endian file type, where the default 3 is a shared object and 2 an executable.
    QByteArray h(64, '\0');
    h[0] = 0x7f;
    h[1] = 'E';
    h[2] = 'L';
    h[3] = 'F';
    h[4] = char(elfClass);
    h[5] = 1; // little endian
    h[6] = 1;
    h[16] = char(type & 0xff);
    h[17] = char(type >> 8);
    return h;
}

QByteArray PeHeader(quint16 magic)
{
    // The offset stored at byte 60 points to 0x80, where the PE signature sits; the
    // optional-header magic follows 24 bytes later, 0x10B for PE32 and 0x20B for PE32+.
    QByteArray h(0x80 + 26, '\0');
    h[0] = 'M';
    h[1] = 'Z';
    h[60] = char(0x80);
    h[0x80] = 'P';
    h[0x81] = 'E';
    h[0x80 + 24] = char(magic & 0xff);
    h[0x80 + 25] = char(magic >> 8);
    return h;
}

void WriteFile(const QString& name, const QByteArray& data)
{
    QFile f(name);
    // A failing ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Order matters here: tests index libs by position (3 is libodbc.so.2, 4 is libtdsodbc.so) and
// compare the probe order with this list.
const QStringList kNames{"libssl.so.3",  "libcrypto.so.3", "libsqlite3.so.0",
                         "libodbc.so.2", "libtdsodbc.so",  "libsqlite3odbc.so"};

class LibraryCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        libFolder = dir.filePath("lib");
        logFolder = dir.filePath("log");
        QDir().mkpath(libFolder);
        SetLogFolder(logFolder);
        // The fixed clock gives log lines a predictable timestamp.
        TAppEnv::SetNow(QDateTime(QDate(2024, 2, 1), QTime(8, 0, 0)));
        // Every library starts out present as a valid 64-bit shared object.
        for (const QString& n : kNames)
            Put(n, ElfHeader(2));
    }
    void TearDown() override
    {
        // Clearing the log folder and resetting TAppEnv keep later tests from writing into the
        // deleted temporary folder or seeing the fixed clock.
        SetLogFolder(QString());
        TAppEnv::Reset();
    }

    void Put(const QString& name, const QByteArray& data) { WriteFile(libFolder + "/" + name, data); }
    void Remove(const QString& name) { QFile::remove(libFolder + "/" + name); }

    // The platform's table shape over the temporary folder; probes fail for
    // the names in failingProbes.
    QVector<TRequiredLibrary> Table()
    {
        QVector<TRequiredLibrary> libs;
        for (const QString& n : kNames) {
            TRequiredLibrary lib;
            lib.Name = n;
            // The first folder never exists, so each file can only be found in the second, and the
            // probe asserts it receives exactly that path.
            lib.Folders = {dir.filePath("elsewhere"), libFolder};
            // The lambda captures this, so the table must not outlive the fixture; each call
            // appends to probed so tests can see which libraries were probed and in what order.
            lib.Probe = [this, n](const QString& file) {
                probed << n;
                EXPECT_EQ(file, libFolder + "/" + n);
                return !failingProbes.contains(n);
            };
            libs << lib;
        }
        return libs;
    }

    bool Run(int mode = 1, bool batch = false)
    {
        // The table is kept in libs so tests can read each entry's Status and FoundFile
        // afterwards; mode 1 checks every entry, and batch sends messages to the log instead of
        // the prompt.
        libs = Table();
        return CheckRequiredLibraries(libs, mode, batch, &AskByPrompt);
    }

    QByteArray Log() const
    {
        QFile f(logFolder + "/log.txt");
        // A missing log yields an empty array, which the tests read as nothing logged.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString libFolder;
    QString logFolder;
    QSet<QString> failingProbes;
    QStringList probed;
    QVector<TRequiredLibrary> libs;
};

// This warning appears when libssl is missing or its probe fails; on its own it does not stop the
// start.
const QString kOpenSslWarning = "Die DLL: libssl.so.3\nist nicht die Version,\ndie mit der Schnittstelle ausgeliefert wurde!";

}

TEST_F(LibraryCheckTest, AllPresentPassesWithoutMessage)
{
    TScopedScriptedPrompt p;
    EXPECT_TRUE(Run());
    EXPECT_TRUE(p->Calls().isEmpty());
    // With every library present, each entry is probed once, in table order, and no prompt
    // appears.
    EXPECT_EQ(probed, kNames);
    for (const TRequiredLibrary& lib : libs)
        EXPECT_EQ(lib.Status, lsOk) << lib.Name.toStdString();
}

TEST_F(LibraryCheckTest, MissingLibrariesAreNamedAndStopTheStart)
{
    struct Case {
        QStringList missing;
        QString text;
    };
    // Several missing names are listed in table order, not in the order they were removed, and the
    // wording switches to plural.
    const Case cases[] = {
        {{"libodbc.so.2"}, "Es fehlt folgende DLL\n\nlibodbc.so.2\n\nDas Programm wird beendet!"},
        {{"libsqlite3odbc.so", "libodbc.so.2"},
         "Es fehlen folgende DLLs\n\nlibodbc.so.2,libsqlite3odbc.so\n\nDas Programm wird beendet!"},
    };
    for (const Case& c : cases) {
        for (const QString& n : c.missing)
            Remove(n);
        TScopedScriptedPrompt p;
        EXPECT_FALSE(Run());
        ASSERT_EQ(p->Calls().size(), 1);
        EXPECT_EQ(p->Calls()[0].Caption, "Installation");
        EXPECT_EQ(p->Calls()[0].Text, c.text);
        EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Error);
        EXPECT_EQ(p->Calls()[0].Buttons, QStringList{"OK"});
        // Restoring the files makes the next case start from a complete folder.
        for (const QString& n : c.missing)
            Put(n, ElfHeader(2));
    }
}

TEST_F(LibraryCheckTest, MissingOpenSslWarnsAndIsReportedMissing)
{
    Remove("libssl.so.3");
    TScopedScriptedPrompt p;
    // A missing libssl first raises the OpenSSL warning and then the regular missing-library
    // error, two prompts in all.
    EXPECT_FALSE(Run());
    ASSERT_EQ(p->Calls().size(), 2);
    EXPECT_EQ(p->Calls()[0].Text, kOpenSslWarning);
    EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(p->Calls()[1].Text, "Es fehlt folgende DLL\n\nlibssl.so.3\n\nDas Programm wird beendet!");
}

TEST_F(LibraryCheckTest, FailingOpenSslProbeOnlyWarns)
{
    failingProbes = {"libssl.so.3"};
    TScopedScriptedPrompt p;
    // A failing libssl probe only warns: the check passes and the entry keeps lsOk.
    EXPECT_TRUE(Run());
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Caption, "Installation");
    EXPECT_EQ(p->Calls()[0].Text, kOpenSslWarning);
    EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Warning);
    EXPECT_EQ(libs[0].Status, lsOk);
}

TEST_F(LibraryCheckTest, UnusableSqliteStopsBeforeTheOtherChecks)
{
    const QString update = "Die DLL: libsqlite3.so.0 (64 Bit)\nist nicht die Version,\ndie die Schnittstelle benötigt!\n"
                           "Bitte aktualisieren Sie die DLL.";
    // The ODBC entries are missing too, but are neither checked nor reported.
    Remove("libodbc.so.2");
    Remove("libtdsodbc.so");
    // Variant 0 makes the SQLite probe fail and variant 1 removes the file; both must give the
    // same update error.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 0)
            failingProbes = {"libsqlite3.so.0"};
        else
            Remove("libsqlite3.so.0");
        TScopedScriptedPrompt p;
        probed.clear();
        EXPECT_FALSE(Run());
        ASSERT_EQ(p->Calls().size(), 1) << variant;
        EXPECT_EQ(p->Calls()[0].Text, update);
        EXPECT_EQ(p->Calls()[0].Type, TMsgDlgType::Error);
        // SQLite is checked before the ODBC entries and ends the check at once, so libodbc.so.2 is
        // never probed and keeps lsOk although it is missing.
        EXPECT_FALSE(probed.contains("libodbc.so.2"));
        EXPECT_EQ(libs[3].Status, lsOk);
    }
}

TEST_F(LibraryCheckTest, OnlyA32BitImageIsCalledOneOtherUnusableFilesAreNamedAsSuch)
{
    const QString is32 = "Folgende DLL\n\nlibtdsodbc.so\n\nist eine 32Bit Version!\nDas Programm wird beendet!";
    const QString unusable = "Folgende DLL\n\nlibtdsodbc.so\n\nkann nicht geladen werden!\nDas Programm wird beendet!";
    struct Case {
        QByteArray image;
        const char* what;
        int status;
        QString text;
    };
    // Only a 32-bit ELF or PE image counts as the wrong build; a 64-bit executable or a file
    // without an image header is unusable. No case reaches the probe.
    const Case cases[] = {
        {ElfHeader(1), "ELF32 shared object", lsWrongBuild, is32},
        {PeHeader(0x010B), "PE32 image", lsWrongBuild, is32},
        {ElfHeader(2, 2), "ELF64 executable", lsUnusable, unusable},
        {QByteArray("not a library"), "text file", lsUnusable, unusable},
    };
    for (const Case& c : cases) {
        Put("libtdsodbc.so", c.image);
        TScopedScriptedPrompt p;
        EXPECT_FALSE(Run()) << c.what;
        ASSERT_EQ(p->Calls().size(), 1) << c.what;
        EXPECT_EQ(p->Calls()[0].Text, c.text) << c.what;
        EXPECT_EQ(libs[4].Status, c.status) << c.what;
        EXPECT_FALSE(probed.contains("libtdsodbc.so"));
        probed.clear();
    }
}

TEST_F(LibraryCheckTest, AFailingProbeIsNoTalkOf32Bit)
{
    failingProbes = {"libsqlite3odbc.so"};
    TScopedScriptedPrompt p;
    // A probe failure on a correctly built 64-bit file is reported as not loadable, never as a
    // 32-bit version.
    EXPECT_FALSE(Run());
    ASSERT_EQ(p->Calls().size(), 1);
    EXPECT_EQ(p->Calls()[0].Text,
              "Folgende DLL\n\nlibsqlite3odbc.so\n\nkann nicht geladen werden!\nDas Programm wird beendet!");
}

// The start needs what the program itself loads; the ODBC drivers (the SQLite one
// serves only the stand-in) are the connection dialog's business.
TEST(LibraryCheckTable, TheStartDoesNotRequireAnODBCDriver)
{
    QStringList names;
    for (const TRequiredLibrary& lib : DefaultRequiredLibraries())
        names << lib.Name;
    // The default table holds the four libraries named here; the driver check is separate and
    // rejects both an empty name and a missing file.
    EXPECT_EQ(names, QStringList({"libssl.so.3", "libcrypto.so.3", "libsqlite3.so.0", "libodbc.so.2"}));
    EXPECT_FALSE(IsUsableOdbcDriver(QString()));
    EXPECT_FALSE(IsUsableOdbcDriver("/nonexistent/libtdsodbc.so"));
}

TEST_F(LibraryCheckTest, Several32BitLibrariesGoToTheLogInBatchMode)
{
    Put("libodbc.so.2", ElfHeader(1));
    Put("libsqlite3odbc.so", ElfHeader(1));
    {
        TScopedScriptedPrompt p;
        // In batch mode nothing is prompted: all 32-bit names go into one log line, with the
        // message's line breaks turned into spaces and the fixed timestamp in front.
        EXPECT_FALSE(Run(1, true));
        EXPECT_TRUE(p->Calls().isEmpty());
        EXPECT_EQ(Log(), QByteArray("01.02.2024 / 08:00:00: Folgende DLLs libodbc.so.2,libsqlite3odbc.so "
                                    "sind 32Bit Versionen! Das Programm wird beendet!\r\n"));
    }
    {
        TScopedScriptedPrompt p;
        // Interactively the same finding becomes a single prompt with the plural wording.
        EXPECT_FALSE(Run(1, false));
        ASSERT_EQ(p->Calls().size(), 1);
        EXPECT_EQ(p->Calls()[0].Text, "Folgende DLLs\n\nlibodbc.so.2,libsqlite3odbc.so\n\nsind 32Bit Versionen!\n"
                                      "Das Programm wird beendet!");
    }
}

TEST_F(LibraryCheckTest, OtherModesCheckOnlyTheFirstThree)
{
    Remove("libodbc.so.2");
    Put("libtdsodbc.so", ElfHeader(1));
    TScopedScriptedPrompt p;
    // Mode 0 checks and probes only the first three entries, so the missing ODBC manager and the
    // 32-bit driver pass unnoticed and keep lsOk.
    EXPECT_TRUE(Run(0));
    EXPECT_TRUE(p->Calls().isEmpty());
    EXPECT_EQ(probed, kNames.mid(0, 3));
    EXPECT_EQ(libs[3].Status, lsOk);
    EXPECT_EQ(libs[4].Status, lsOk);
}

TEST(LibraryCheck, ThisMachinesLibrariesPass)
{
    TScopedScriptedPrompt p;
    QVector<TRequiredLibrary> libs = DefaultRequiredLibraries();
    EXPECT_TRUE(CheckRequiredLibraries(libs, 1, false));
    // Any prompt here means a library on this machine failed, so each recorded text becomes a test
    // failure.
    for (const TScriptedPrompt::Call& c : p->Calls())
        ADD_FAILURE() << c.Text.toStdString();
    for (const TRequiredLibrary& lib : libs) {
        EXPECT_EQ(lib.Status, lsOk) << lib.Name.toStdString();
        // Each found file must have an absolute path and be a 64-bit image, type 3.
        EXPECT_TRUE(lib.FoundFile.startsWith('/')) << lib.FoundFile.toStdString();
        EXPECT_EQ(GetDLLType(lib.FoundFile), 3) << lib.FoundFile.toStdString();
    }
    // The overload without a table is expected to pass on this machine as well.
    EXPECT_TRUE(CheckRequiredLibraries(1, false));
}

TEST(LibraryCheck, RealProbesRejectAFakeLibrary)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("libodbc.so.2"), ElfHeader(2));
    // Every real probe except the SQLite one must reject a header-only ELF file; the SQLite probe
    // is left out of this check.
    for (TRequiredLibrary& lib : DefaultRequiredLibraries()) {
        if (lib.Name != "libsqlite3.so.0") {
            EXPECT_FALSE(lib.Probe(dir.filePath("libodbc.so.2"))) << lib.Name.toStdString();
        }
    }
}

TEST(LibraryCheck, GetDLLType)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray data;
        int type;
    };
    // The PE offset at byte 60 becomes 255 in a 64-byte file, so it points past the end.
    QByteArray peBeyondEnd = PeHeader(0x020B).left(64);
    peBeyondEnd[60] = char(0xff);
    // GetDLLType returns 3 for 64-bit, 2 for 32-bit and 0 for anything it cannot classify: an
    // unknown ELF class, a PE magic other than 0x10B or 0x20B, an MZ file without a PE signature,
    // and a truncated or empty file.
    const Case cases[] = {
        {"elf64.so", ElfHeader(2), 3},
        {"elf32.so", ElfHeader(1), 2},
        {"elfbad.so", ElfHeader(7), 0},
        {"pe64.dll", PeHeader(0x020B), 3},
        {"pe32.dll", PeHeader(0x010B), 2},
        {"perom.dll", PeHeader(0x0107), 0},
        {"mzonly.dll", QByteArray("MZ") + QByteArray(62, '\0'), 0},
        {"pebeyond.dll", peBeyondEnd, 0},
        {"short.dll", QByteArray("MZ"), 0},
        {"empty.dll", QByteArray(), 0},
    };
    for (const Case& c : cases) {
        WriteFile(dir.filePath(c.name), c.data);
        EXPECT_EQ(GetDLLType(dir.filePath(c.name)), c.type) << c.name;
    }

    SetLogFolder(dir.filePath("log"));
    // A missing file gives 0 silently; only with the second argument set is the failure logged.
    EXPECT_EQ(GetDLLType(dir.filePath("missing.dll")), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("log/log.txt")));
    EXPECT_EQ(GetDLLType(dir.filePath("missing.dll"), true), 0);
    QFile log(dir.filePath("log/log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().trimmed().endsWith(("Unable to get the DLL Type of:" + dir.filePath("missing.dll")).toUtf8()));
    SetLogFolder(QString());
}

TEST(LibraryCheck, IsFileDateOutside)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("lib.so");
    WriteFile(name, "x");
    const QDate limit(2022, 8, 1);
    struct Case {
        QDateTime modified;
        int mode;
        bool outside;
    };
    // In mode 0 a file is outside from midnight of the limit day onward; in mode 1 it is outside
    // up to and including that midnight, so one minute later it is inside. Mode 2 is checked only
    // at that later minute, where it reports inside.
    const Case cases[] = {
        {QDateTime(QDate(2022, 7, 31), QTime(23, 59)), 0, false},
        {QDateTime(limit, QTime(0, 0)), 0, true},
        {QDateTime(QDate(2023, 1, 5), QTime(12, 0)), 0, true},
        {QDateTime(QDate(2022, 7, 31), QTime(23, 59)), 1, true},
        {QDateTime(limit, QTime(0, 0)), 1, true},
        {QDateTime(limit, QTime(0, 1)), 1, false},
        {QDateTime(limit, QTime(0, 1)), 2, false},
    };
    for (const Case& c : cases) {
        QFile f(name);
        // setFileTime needs an open file, so each case opens, stamps and closes the file before
        // checking it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(c.modified, QFileDevice::FileModificationTime));
        f.close();
        EXPECT_EQ(IsFileDateOutside(name, limit, c.mode), c.outside)
            << c.modified.toString().toStdString() << " mode " << c.mode;
    }
    // A missing file counts as outside in both modes.
    EXPECT_TRUE(IsFileDateOutside(dir.filePath("missing.so"), limit, 0));
    EXPECT_TRUE(IsFileDateOutside(dir.filePath("missing.so"), limit, 1));
}
