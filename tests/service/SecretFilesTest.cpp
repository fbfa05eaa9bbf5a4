// Files of the service layer that hold a secret (configuration backups, the
// list of known server keys): the owner's alone after every write, and on a
// full disk never partial, the old file kept and the file named.
#include "service/ConfigBackup.h"
#include "service/SFTPClient.h"
#include "settings/GlobalLocal.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDatabase.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallFileSystem.h"

#include "ConfigBackupFixture.h"
#include "ServiceTestSupport.h"
#include "TestSshServer.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// Keeps only the permission bits, so 0600 compares directly. A file that cannot be stat'ed gives
// 0, which fails any mode check.
unsigned ModeOf(const QString& name)
{
    struct stat st;
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

QStringList Entries(const QString& folder)
{
    // Hidden files are listed too, so a leftover dot-file from a half-written archive would show
    // up. Sorting by name makes two listings directly comparable.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class BackupFiles : public TConfigBackupFixture
{
protected:
    QString BackupFolder() const { return GlobalLocal->DefaultConfigFolder() + "Backup"; }
};
}

TEST_F(BackupFiles, ABackupIsTheOwnersAloneWhateverTheUmask)
{
    // With umask 0022, a plainly created file would be 0644. The 0600 result therefore shows that
    // the code sets the mode itself. The old mask is restored right after.
    const mode_t mask = ::umask(0022);
    const QString zip = BackupConfiguration(&m_files, m_db.get(), nullptr, false);
    ::umask(mask);
    ASSERT_FALSE(zip.isEmpty());
    EXPECT_EQ(ModeOf(zip), 0600u);
    // The settings file written during the backup must also end up the owner's alone.
    EXPECT_EQ(ModeOf(GlobalLocal->ConfigFileName(QString())), 0600u);
}

TEST_F(BackupFiles, ABackupThatDoesNotFitLeavesNoPartialArchiveAndSaysWhy)
{
    QDir().mkpath(BackupFolder());
    // A small file system over the backup folder makes a full disk repeatable. Hosts that cannot
    // mount it skip the test.
    TSmallFileSystem small(BackupFolder(), 32);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    // An existing archive that a failed backup must leave byte for byte as it was.
    WriteBytes(BackupFolder() + "/Config_alt.zip", "alt");
    FillUp(BackupFolder());
    const QStringList before = Entries(BackupFolder());

    // Passing the messenger routes the error to the scripted prompt. An empty result means no
    // archive was made.
    EXPECT_TRUE(BackupConfiguration(&m_files, m_db.get(), &m_env.Messages, false).isEmpty());
    // The same listing as before shows that no partial archive or temporary file is left behind.
    EXPECT_EQ(Entries(BackupFolder()), before);
    EXPECT_EQ(ReadBytes(BackupFolder() + "/Config_alt.zip"), "alt");
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    const QString text = m_prompt->Calls()[0].Text;
    EXPECT_EQ(m_prompt->Calls()[0].Type, TMsgDlgType::Error);
    // The message names the archive being written, at least up to its "Config_" prefix, in the
    // platform's separators.
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(BackupFolder() + "/Config_"))) << text.toStdString();
    // The system's full-disk text, in German, must appear in the message.
    EXPECT_TRUE(text.contains(QString::fromUtf8("Der Datenträger ist voll."))) << text.toStdString();
}

namespace {
class KnownHostsFile : public ::testing::Test
{
public:
    void SetUp() override
    {
        const QString why = TTestSshServer::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Server = std::make_unique<TTestSshServer>();
        ASSERT_TRUE(Server->Running()) << Server->Log().toStdString();
        Endpoint.Host = "127.0.0.1";
        Endpoint.Port = Server->Port;
        Endpoint.User = Server->User;
        Endpoint.Password = Server->Password;
        // Five seconds keeps a hanging server from stalling the test.
        Endpoint.TimeoutSeconds = 5;
    }
    // Connects, taking the unknown key; the error text, empty on success.
    QString Connect()
    {
        TSFTPClient client(Endpoint);
        int asked = 0;
        // Accepts every unknown key and counts how often it was asked.
        client.VerifyHostKey = [&asked](const QString&, const QString&) {
            ++asked;
            return true;
        };
        try {
            client.Connect();
        } catch (const ESFTPError& e) {
            return e.Text();
        }
        // Checked only when the connection succeeds; a thrown error returns its text first.
        EXPECT_EQ(asked, 1);
        return QString();
    }

    TServiceSandbox Env;
    std::unique_ptr<TTestSshServer> Server;
    TUploadEndpoint Endpoint;
};
}

TEST_F(KnownHostsFile, AnAcceptedKeyIsAddedAndTheListBecomesTheOwnersAlone)
{
    Endpoint.KnownHostsFile = Env.Docs() + "known_hosts";
    WriteBytes(Endpoint.KnownHostsFile, "# frühere Schlüssel\n");
    // The list starts out readable by others, so the 0600 checked later shows that the write
    // tightens an existing file's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(Endpoint.KnownHostsFile).constData(), 0644), 0);

    EXPECT_EQ(Connect(), QString());
    const QByteArray list = ReadBytes(Endpoint.KnownHostsFile);
    // The earlier lines are kept and the new key is appended after them.
    EXPECT_TRUE(list.startsWith("# frühere Schlüssel\n")) << list.toStdString();
    // The entry records the server's non-standard port, which appears in its line.
    EXPECT_TRUE(list.contains(QString::number(Server->Port).toLatin1())) << list.toStdString();
    EXPECT_EQ(ModeOf(Endpoint.KnownHostsFile), 0600u);
    // The key is known now: no question the second time.
    TSFTPClient again(Endpoint);
    // Any question on the second connection fails the test, which proves the stored key was found.
    again.VerifyHostKey = [](const QString&, const QString&) {
        ADD_FAILURE() << "asked again";
        return false;
    };
    EXPECT_NO_THROW(again.Connect());
}

TEST_F(KnownHostsFile, AKeyThatCannotBeStoredOnAFullDiskKeepsTheListAndNamesIt)
{
    const QString folder = Env.Docs() + "keys";
    QDir().mkpath(folder);
    // A smaller file system than the backup test's, filled up below, so appending one key line
    // cannot fit.
    TSmallFileSystem small(folder, 16);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    Endpoint.KnownHostsFile = folder + "/known_hosts";
    WriteBytes(Endpoint.KnownHostsFile, "# frühere Schlüssel\n");
    FillUp(folder);
    const QStringList before = Entries(folder);

    const QString error = Connect();
    // The error names the list it could not write.
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(Endpoint.KnownHostsFile))) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8("Der Datenträger ist voll."))) << error.toStdString();
    EXPECT_EQ(ReadBytes(Endpoint.KnownHostsFile), "# frühere Schlüssel\n");
    // No temporary file is left next to the list.
    EXPECT_EQ(Entries(folder), before);
}
