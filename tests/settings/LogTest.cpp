/*
 * Tests the logging helpers: masking of secret values in connection strings, and WriteLog
 * appending timestamped lines to log.txt in a chosen or default folder. The fixture fixes the
 * clock through TAppEnv and points the log folder at a temporary directory, so every line written
 * during a test starts with the same known prefix. TearDown clears both, so later tests see the
 * default folder and the real clock again. Checks compare the raw file bytes, so line endings and
 * text encoding are verified along with the content.
 */
#include "base/AppEnv.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing log shows up as a failed
// comparison instead of stopping the test.
QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A fixed time makes the prefix predictable: 3 Nov 2023 14:05:09 is written as "03.11.2023
        // / 14:05:09: ".
        TAppEnv::SetNow(QDateTime(QDate(2023, 11, 3), QTime(14, 5, 9)));
        SetLogFolder(dir.path());
    }
    void TearDown() override
    {
        // An empty folder restores the default, so the next test does not write into this test's
        // deleted temporary directory.
        SetLogFolder(QString());
        TAppEnv::Reset();
    }
    QString LogFile() const { return dir.filePath("log.txt"); }

    QTemporaryDir dir;
};

}

TEST(LogMasking, PasswordsOfConnectionStrings)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Each secret value becomes five x, whatever its length. Key names match regardless of case
    // and surrounding blanks. A braced value runs to its closing brace, with a doubled }} counting
    // as part of the value. An unterminated brace masks everything to the end. Keys that only
    // contain a secret word, such as UserPWD or PWDX, are left alone, as is a key with a newline
    // before "=".
    const Case cases[] = {
        {"DSN=eazy;UID=sa;PWD=secret;Driver=x", "DSN=eazy;UID=sa;PWD=xxxxx;Driver=x"},
        {"DSN=eazy;UID=sa;PWD=secret", "DSN=eazy;UID=sa;PWD=xxxxx"},
        {"PWD=x;Server=y", "PWD=xxxxx;Server=y"},
        {"Server=y;password=x", "Server=y;password=xxxxx"},
        {"Server=y;Password=x;Database=z", "Server=y;Password=xxxxx;Database=z"},
        {"UID=sa;pwd=geheim;Server=y", "UID=sa;pwd=xxxxx;Server=y"},
        {"UID=sa; PWD = geheim ;Server=y", "UID=sa; PWD = xxxxx;Server=y"},
        {"UID=sa;PWD={a;b}}c};Server=y", "UID=sa;PWD=xxxxx;Server=y"},
        {"UID=sa;PWD={unterminated;Server=y", "UID=sa;PWD=xxxxx"},
        {"A: PWD=one;Driver=x B: Password=two;Server=y", "A: PWD=xxxxx;Driver=x B: Password=xxxxx;Server=y"},
        {"Verbindung: Server=y;PWD=secret\r\nnaechste Zeile", "Verbindung: Server=y;PWD=xxxxx\r\nnaechste Zeile"},
        {"PWD=;Server=y", "PWD=xxxxx;Server=y"},
        {"UID=sa;PWD\t=S5Tab5;Server=y", "UID=sa;PWD\t=xxxxx;Server=y"},
        {"UID=sa;PWD=\t S5Tab5", "UID=sa;PWD=\t xxxxx"},
        {"UID=sa;\tpassword\u00a0= x", "UID=sa;\tpassword\u00a0= xxxxx"},
        {"KeyStoreSecret=s1;KEYSTOREPRINCIPALID=id;clientkey=file:k.pem,s2;Pwd2=s3;ProxyPassword=s4",
         "KeyStoreSecret=xxxxx;KEYSTOREPRINCIPALID=id;clientkey=xxxxx;Pwd2=xxxxx;ProxyPassword=xxxxx"},
        {"PWD\n=kein Wert", "PWD\n=kein Wert"},
        {"Server=y;Database=eazybusiness", "Server=y;Database=eazybusiness"},
        {"UserPWD=keep;OldPassword=keep;PWDX=keep", "UserPWD=keep;OldPassword=keep;PWDX=keep"},
        {"Das Passwort ist falsch", "Das Passwort ist falsch"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskConnectionPasswords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST_F(LogTest, LineFormatMaskingAndEncoding)
{
    WriteLog(QStringLiteral("Die Konfig Datei <Bellwyn.xml> ist nicht vorhanden!"));
    WriteLog(QStringLiteral("Öffne DSN=eazy;UID=sa;PWD=geheim;Driver=x"));
    // Each call appends one line ending in CR LF. The umlaut is stored as its two UTF-8 bytes, and
    // the password is masked before the line is written.
    EXPECT_EQ(ReadAll(LogFile()),
              QByteArray("03.11.2023 / 14:05:09: Die Konfig Datei <Bellwyn.xml> ist nicht vorhanden!\r\n"
                         "03.11.2023 / 14:05:09: \xc3\x96" "ffne DSN=eazy;UID=sa;PWD=xxxxx;Driver=x\r\n"));
}

TEST_F(LogTest, AppendsToAnExistingLogAndHonoursANamedFolder)
{
    {
        // Existing content must survive, which proves WriteLog appends rather than truncating the
        // file.
        QFile f(LogFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("01.01.2020 / 00:00:00: alt\r\n");
    }
    WriteLog(QStringLiteral("neu"));
    EXPECT_EQ(ReadAll(LogFile()), QByteArray("01.01.2020 / 00:00:00: alt\r\n03.11.2023 / 14:05:09: neu\r\n"));

    const QString other = dir.filePath("other/sub");
    // The folder argument applies to this call only. Its missing parent folders are created, and
    // the default log is left untouched.
    WriteLog(QStringLiteral("anderswo"), other);
    EXPECT_EQ(ReadAll(other + "/log.txt"), QByteArray("03.11.2023 / 14:05:09: anderswo\r\n"));
    EXPECT_EQ(ReadAll(LogFile()), QByteArray("01.01.2020 / 00:00:00: alt\r\n03.11.2023 / 14:05:09: neu\r\n"));
}

TEST_F(LogTest, UnwritableLogIsSkippedSilently)
{
    // A file stands where the log folder should be, and a folder where log.txt should be.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Each case makes opening or creating the log impossible. The test requires only that no
    // exception escapes and that the blocking directory stays in place.
    EXPECT_NO_THROW(WriteLog(QStringLiteral("x"), dir.filePath("blocked")));
    EXPECT_NO_THROW(WriteLog(QStringLiteral("x"), dir.filePath("blocked/below")));

    ASSERT_TRUE(QDir(dir.path()).mkpath("logdir/log.txt"));
    EXPECT_NO_THROW(WriteLog(QStringLiteral("x"), dir.filePath("logdir")));
    EXPECT_TRUE(QFileInfo(dir.filePath("logdir/log.txt")).isDir());
}

TEST_F(LogTest, DefaultFolderIsTheApplicationFolderInDocuments)
{
    // With no folder set, the log goes to a fixed application subfolder inside the documents
    // folder.
    SetLogFolder(QString());
    TAppEnv::SetDocumentsFolder(dir.filePath("docs"));
    EXPECT_EQ(CurrentLogFolder(), dir.filePath("docs") + "/Bellwyn");
    WriteLog(QStringLiteral("start"));
    EXPECT_EQ(ReadAll(dir.filePath("docs/Bellwyn/log.txt")), QByteArray("03.11.2023 / 14:05:09: start\r\n"));
}
