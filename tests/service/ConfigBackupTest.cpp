/*
 * Checks the configuration backup: it zips the settings file and a copy of the database into the
 * Backup folder, names the zip by version, suffix and time, reports through the prompt or only the
 * log, and keeps the program's connection usable. BackupConfiguration and
 * UploadConfigurationArchive are called on the fixture's saved database and files. The tests read
 * each zip back with ReadZip, and open the database entry through a separate SQLite connection.
 * Some tests change the global settings and save them before building an archive, because the
 * archive reads the saved file.
 */
#include "service/ConfigBackup.h"
#include "base/FileFunctions.h"
#include "settings/GlobalLocal.h"
#include "settings/GloJTL.h"
#include "base/ui/Prompt.h"
#include "base/Log.h"
#include "base/Scrambler.h"
#include "taxrules/ConfigDatabase.h"

#include "ConfigBackupFixture.h"
#include "base/UrlOpener.h"
#include "ServiceTestSupport.h"

#include <QDir>
#include <cerrno>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
class ConfigBackupTest : public TConfigBackupFixture
{
protected:
    // The trailing slash is kept so the path can take a file name, or be chopped to name the
    // folder itself.
    QString BackupFolder() const { return GlobalLocal->DefaultConfigFolder() + "Backup/"; }
};

// Returns -1 when the file cannot be opened or the query fails, so a missing table is told apart
// from an empty one.
int CountRows(const QString& dbFile, const QString& table)
{
    int n = -1;
    {
        // The named connection stays apart from the program's default one. The inner block ends
        // the handle's life before removeDatabase, which Qt needs to release the connection
        // without a warning.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "backup_check");
        db.setDatabaseName(dbFile);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("select count(*) from " + table) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("backup_check");
    return n;
}
}

TEST_F(ConfigBackupTest, ArchiveHoldsSettingsAndAConsistentDatabaseCopyAndIsAnnounced)
{
    // A change that is still in the program's open transaction goes into the copy.
    ASSERT_TRUE(m_db->ExecSQL("create table BACKUPCHECK (A integer)"));
    ASSERT_TRUE(m_db->ExecSQL("insert into BACKUPCHECK values (1)"));

    const QString zip = BackupConfiguration(&m_files, m_db.get(), &m_env.Messages, false);
    ASSERT_FALSE(zip.isEmpty());
    // The time part uses dashes and is the moment the sandbox reports. Two backups made in the
    // same second would therefore share it.
    EXPECT_EQ(QFileInfo(zip).fileName(), "Config_" + GlobalLocal->FileVersion + "_2023-11-03_14-05-09.zip");
    // absolutePath has no trailing slash, so one is added before comparing with the folder's
    // absolute form.
    EXPECT_EQ(QFileInfo(zip).absolutePath() + "/", QFileInfo(BackupFolder()).absoluteFilePath());

    const QMap<QString, QByteArray> entries = ReadZip(zip);
    // The zip holds exactly two entries, listed in key order.
    ASSERT_EQ(entries.keys(), QStringList({"Bellwyn.xml", "MarrowbyConfig.db"}));
    QTemporaryDir out;
    QFile copy(out.filePath("copy.db"));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(entries["MarrowbyConfig.db"]);
    copy.close();
    // Writing the entry out and opening it as SQLite checks two things: the copy is a readable
    // database, and it holds the single row inserted above.
    EXPECT_EQ(CountRows(copy.fileName(), "BACKUPCHECK"), 1);
    // The program's connection is still usable.
    EXPECT_TRUE(m_db->ExecSQL("insert into BACKUPCHECK values (2)"));

    // Exactly one prompt appears, and it names the folder and the file on separate lines.
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "Backup");
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Es wurde eine Datensicherung Ihrer Konfiguration unter:\n"
                                             + BackupFolder()
                                             + "\n" + QFileInfo(zip).fileName() + "\nabgelegt.");
    // The message offers the folder, as every export's message does.
    EXPECT_EQ(m_prompt->Calls()[0].Buttons, (QStringList{"OK", OpenFolderCaption()}));
}

TEST_F(ConfigBackupTest, SecondBackupInTheSameSecondKeepsTheFirstAndSuffixNamesIt)
{
    // No message sink is given, so nothing is prompted. Both calls pass the same suffix within one
    // second, so the second would take the first's name unless it is told apart.
    const QString first = BackupConfiguration(&m_files, m_db.get(), nullptr, true, "_vor_OSS");
    const QString second = BackupConfiguration(&m_files, m_db.get(), nullptr, true, "_vor_OSS");
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(first, second);
    // Only the first name is checked against the plain form. The second only has to differ from
    // it, with both files still on disk.
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("Config_" + GlobalLocal->FileVersion + "_vor_OSS_2023-11-03_14-05-09"));
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_TRUE(m_prompt->Calls().isEmpty()) << "without the message only the log tells";
    // The log line names the archive's full path.
    EXPECT_TRUE(m_env.LogText().contains("Backup:" + first + " angelegt"));
}

TEST_F(ConfigBackupTest, ClosedDatabaseAndMissingSettingsFile)
{
    m_db->Close();
    QFile::remove(GlobalLocal->ConfigFileName(QString()));
    const QString zip = BackupConfiguration(&m_files, m_db.get(), nullptr, false);
    ASSERT_FALSE(zip.isEmpty());
    EXPECT_EQ(ReadZip(zip).keys(), QStringList({"MarrowbyConfig.db"}));
    // The backup must not reopen a connection the program had closed.
    EXPECT_FALSE(m_db->Connected()) << "a closed database stays closed";
}

TEST_F(ConfigBackupTest, BackupFolderThatCannotBeCreatedGivesNoArchive)
{
    // A file where the folder should be.
    QFile blocker(BackupFolder().chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The failure gives an empty path and a single prompt under the caption Installation.
    EXPECT_TRUE(BackupConfiguration(&m_files, m_db.get(), &m_env.Messages, false).isEmpty());
    ASSERT_EQ(m_prompt->Calls().size(), 1);
    EXPECT_EQ(m_prompt->Calls()[0].Caption, "Installation");
    // The full path and the system's reason.
    const QString folder = QDir::cleanPath(QFileInfo(BackupFolder()).absoluteFilePath());
    // The expected text uses the cleaned absolute path and the system's own wording for ENOTDIR.
    EXPECT_EQ(m_prompt->Calls()[0].Text, "Das Verzeichnis <" + folder + "> kann nicht erstellt werden: <" + folder
                                             + "> ist eine Datei (" + qt_error_string(ENOTDIR) + ")");
    // The same text goes to the log after the Backup prefix.
    EXPECT_TRUE(m_env.LogText().contains("Backup: " + m_prompt->Calls()[0].Text)) << m_env.LogText().toStdString();
    // The program's connection must still work after the failed backup.
    EXPECT_TRUE(m_db->ExecSQL("create table AFTER (A integer)"));
}

TEST_F(ConfigBackupTest, BackupIsTheUsersOwn)
{
    const QString zip = BackupConfiguration(&m_files, m_db.get(), nullptr, false);
    ASSERT_FALSE(zip.isEmpty());
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The mask 0x7077 keeps Qt's owner, group and other bits and drops the current-user bits. The
    // zip must be readable and writable by its owner only, with nothing for group or others.
    EXPECT_EQ(QFileInfo(zip).permissions() & 0x7077, owner);
    // The folder also carries the owner's execute bit, so it can be entered.
    EXPECT_EQ(QFileInfo(BackupFolder().chopped(1)).permissions() & 0x7077, owner | QFileDevice::ExeOwner);
}

TEST(SettingsWithoutSecrets, SecretsAreBlankedEverythingElseKept)
{
    // Secrets appear as Password values, token fields, an ApiSecret attribute, Kennwort and
    // ClientSecret. The host, user, server and BeraterNr values must survive.
    const QByteArray settings =
        "<CONFIG><Http><Proxy><Host Value=\"proxy.firma.de\"/><User Value=\"anna\"/>"
        "<Password Value=\"A1B2C3\"/></Proxy><htaccess><Password Value=\"D4E5\"/></htaccess></Http>"
        "<JTL><SQLServer><Server Value=\"srv\\JTL\"/><Password Value=\"F6A7\"/></SQLServer></JTL>"
        "<DATEV><Connect><Token><access Value=\"0A0B\"/><refresh Value=\"0C0D\"/><type Value=\"Bearer\"/></Token>"
        "</Connect><Vorlauf BeraterNr=\"4711\" ApiSecret=\"0E0F\"/></DATEV>"
        "<Shop><Kennwort Value=\"1A1B\"/><ClientSecret Value=\"2A2B\"/><Name Value=\"Passau Shop\"/></Shop></CONFIG>";
    const QByteArray blanked = SettingsWithoutSecrets(settings);
    ASSERT_FALSE(blanked.isEmpty());
    for (const char* secret : {"A1B2C3", "D4E5", "F6A7", "0A0B", "0C0D", "Bearer", "0E0F", "1A1B", "2A2B"})
        EXPECT_FALSE(blanked.contains(secret)) << secret;
    // A blanked password keeps its element with an empty Value, so the file keeps its structure.
    for (const char* kept : {"proxy.firma.de", "anna", "srv\\JTL", "4711", "<Password Value=\"\"/>"})
        EXPECT_TRUE(blanked.contains(kept)) << kept;
    // "Passau" is a name, not a password.
    EXPECT_TRUE(blanked.contains("Passau Shop"));

    // A file of an older version holds a connection string's password in clear.
    const QByteArray older = SettingsWithoutSecrets(
        "<CONFIG><JTL><SQLServer><DBName Value=\"DRIVER=FreeTDS;SERVER=srv;UID=sa;PWD={Ge;heim}}1};APP=x\"/>"
        "</SQLServer><Note>Server=y;Password=Geheim2</Note></JTL></CONFIG>");
    // A braced value runs to its single closing brace, and a doubled brace inside stands for one
    // brace. The part after the doubled brace must go too.
    EXPECT_FALSE(older.contains("heim")) << older.toStdString();
    // The whole braced value becomes xxxxx, and the keys before and after it stay in place.
    EXPECT_TRUE(older.contains("DRIVER=FreeTDS;SERVER=srv;UID=sa;PWD=xxxxx;APP=x")) << older.toStdString();
    // Input that is not well-formed XML yields an empty result instead of being passed through.
    EXPECT_TRUE(SettingsWithoutSecrets("no xml <").isEmpty());
}

TEST_F(ConfigBackupTest, UploadArchiveCarriesNoSecretsAndTheUsersFileKeepsThem)
{
    // Saving first puts the scrambled password into the user's file, which the archive must then
    // lack.
    GlobalLocal->JTL->SQLServer.Password = "Wawi-Kennwort-42";
    GlobalLocal->ConfigChanged = true;
    ASSERT_TRUE(GlobalLocal->SaveConfig());
    const QString scrambled = ScramblePassword("Wawi-Kennwort-42");
    const QByteArray before = m_env.ReadText(GlobalLocal->ConfigFileName(QString())).toUtf8();
    ASSERT_TRUE(before.contains(scrambled.toUtf8()));

    QTemporaryDir scratch;
    // The archive is built in the folder the caller gives, not among the backups.
    const QString zip = UploadConfigurationArchive(&m_files, m_db.get(), scratch.path());
    ASSERT_FALSE(zip.isEmpty());
    EXPECT_TRUE(QFileInfo(zip).fileName().startsWith("Config_" + GlobalLocal->FileVersion));
    const QMap<QString, QByteArray> entries = ReadZip(zip);
    ASSERT_EQ(entries.keys(), QStringList({"Bellwyn.xml", "MarrowbyConfig.db"}));
    EXPECT_FALSE(entries["Bellwyn.xml"].contains(scrambled.toUtf8()));
    EXPECT_TRUE(entries["Bellwyn.xml"].contains("SQLServer"));
    // Blanking works on a copy, so the user's file keeps its bytes.
    EXPECT_EQ(m_env.ReadText(GlobalLocal->ConfigFileName(QString())).toUtf8(), before) << "the user's file is untouched";
    EXPECT_TRUE(QDir(BackupFolder()).entryList(QDir::Files).isEmpty()) << "nothing lands among the backups";
}

TEST_F(ConfigBackupTest, UploadArchiveCarriesNoConnectionStringPassword)
{
    // Each case gives a server type, the connection string stored as the database, and the pieces
    // of its password that must not be sent.
    const struct {
        const char* Name;
        TServerType Type;
        const char* Database;
        QStringList Secrets;
    } cases[] = {
        {"data-source field", TServerType::ODBC, "DRIVER=FreeTDS;SERVER=srv;UID=sa;PWD=Geheim-1", {"Geheim-1"}},
        {"braced", TServerType::ODBC, "DSN=eazy;PWD={Ge;he}}im-2}", {"Ge;he", "im-2"}},
        {"Password=", TServerType::ODBC, "Driver=FreeTDS;PASSWORD=Geheim-3;Server=s", {"Geheim-3"}},
        {"type 9", TServerType::ODBCString, "Database=eazy;PWD=Geheim-4", {"Geheim-4"}},
        {"a tab before =", TServerType::ODBC, "Driver=FreeTDS;Server=h;UID=sa;PWD\t=S5Tab5", {"S5Tab5"}},
        {"KeyStoreSecret", TServerType::ODBC, "DRIVER=x;SERVER=s;KeyStoreSecret=Geheim-5;Encrypt=yes", {"Geheim-5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Saving each case puts the whole connection string, scrambled, into the user's file.
        GlobalLocal->JTL->SQLServer.ServerType = c.Type;
        GlobalLocal->JTL->SQLServer.Database = c.Database;
        GlobalLocal->ConfigChanged = true;
        ASSERT_TRUE(GlobalLocal->SaveConfig());
        // The scrambled string is checked too, since it holds the password in another form.
        const QString scrambled = ScramblePassword(c.Database);
        const QString own = m_env.ReadText(GlobalLocal->ConfigFileName(QString()));
        EXPECT_TRUE(own.contains(scrambled)) << "the user's file keeps it scrambled";

        QTemporaryDir scratch;
        const QString zip = UploadConfigurationArchive(&m_files, m_db.get(), scratch.path());
        ASSERT_FALSE(zip.isEmpty());
        const QByteArray sent = ReadZip(zip)["Bellwyn.xml"];
        ASSERT_FALSE(sent.isEmpty());
        for (const QString& secret : c.Secrets + QStringList{scrambled})
            EXPECT_FALSE(sent.contains(secret.toUtf8())) << secret.toStdString() << "\n" << sent.toStdString();
        // (The XML writer spells a tab in a value as a character reference.)
        if (!QString::fromUtf8(c.Database).contains(QLatin1Char('\t')))
            EXPECT_TRUE(sent.contains(MaskConnectionPasswords(c.Database).toHtmlEscaped().toUtf8())) << sent.toStdString();
    }
    // No case's password reaches the log.
    EXPECT_FALSE(m_env.LogText().contains("Geheim"));
}
