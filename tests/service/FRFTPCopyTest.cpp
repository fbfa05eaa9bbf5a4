/*
 * Exercises the upload frame against a local SSH test server: uploads with their prompts, output
 * and progress, the configuration backup upload, host-key checks, stopped and failed transfers,
 * and the case with no customer number. WriteInstallation puts the customer number and
 * installation id into the program folder's defaults file. The fixture points the upload endpoint
 * at the test server, and TearDown restores both so later tests do not see them. Prompts are
 * answered from a script in order, and the tests count prompts to show which questions were asked.
 * A test is skipped when no test server can start.
 */
#include "service/ChangeLog.h"
#include "service/SFTPClient.h"
#include "service/ui/FRFTPCopy.h"
#include "service/ui/ServiceDialogs.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/ui/Prompt.h"
#include "base/Scrambler.h"

#include "ServiceTestSupport.h"
#include "TestSshServer.h"
#include "tests/support/FindChild.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <QToolButton>

namespace {
// The installation's data for uploads: customer number and installation id.
void WriteInstallation(const QString& programFolder, const QString& customerNo)
{
    // The id holds a slash and a parent-folder step, so the remote folder's name shows what the
    // frame does with such characters.
    QFile f(programFolder + "bellwyn-defaults.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Installation]\nCustomerNo=" + customerNo + "\nInstallationId=inst/../7f3a\n").toUtf8());
    f.close();
    // Reloading makes the frame read the new file.
    ReloadInstallDefaults();
}

class UploadFrameTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // An empty reason means a test server can run. Otherwise the whole test is skipped.
        const QString why = TTestSshServer::Unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        Server = std::make_unique<TTestSshServer>();
        ASSERT_TRUE(Server->Running()) << Server->Log().toStdString();
        WriteInstallation(Env.Program(), "K4711");
        TUploadEndpoint e;
        e.Host = "127.0.0.1";
        e.Port = Server->Port;
        e.User = Server->User;
        e.Password = Server->Password;
        e.TimeoutSeconds = 5;
        SetUploadEndpoint(e);
        // The installation and message sink must be on the log before Init binds the frame to it.
        GiveInstallation(Log);
        Log.Messages = Env.Messages;
        Frame.Init(&Log);
    }
    void TearDown() override
    {
        ResetUploadEndpoint();
        ReloadInstallDefaults();
    }
    QString Output() const { return Child<QPlainTextEdit>(Frame, "MOutPut")->toPlainText(); }
    // The customer number and the id are joined by a dash. The expected name keeps no slash or dot
    // from the id.
    QString RemoteFolder() const { return Server->Home + "/K4711-inst___7f3a"; }
    QString MakeFile(const QString& name, qint64 size)
    {
        const QString path = Env.Docs() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // resize grows the new file to the given size with zero bytes.
        f.resize(size);
        return path;
    }

    TServiceSandbox Env;
    TScopedScriptedPrompt Prompt;
    std::unique_ptr<TTestSshServer> Server;
    TChangeLog Log{31, Env.Docs()};
    TFRFTPCopy Frame;
};
}

TEST_F(UploadFrameTest, FirstUploadCreatesTheFolderTheSecondGoesStraightIn)
{
    // Umlauts and the euro sign check that the name arrives unchanged.
    const QString file = MakeFile("Beleg äöü €.txt", 1234);
    // Upload question, the unknown server's key, then the second upload question.
    Prompt->Script({Btn::Yes, Btn::Yes, Btn::Yes});
    Child<QLineEdit>(Frame, "FNEUpload")->setText(file);
    QTest::mouseClick(Child<QToolButton>(Frame, "TBFTPTransfer"), Qt::LeftButton);
    EXPECT_TRUE(Output().contains("UPLOAD BEENDET")) << Output().toStdString();
    EXPECT_TRUE(QFile::exists(RemoteFolder() + "/Beleg äöü €.txt")) << "folder named after the installation, made safe";
    EXPECT_EQ(QFileInfo(RemoteFolder() + "/Beleg äöü €.txt").size(), 1234);
    ASSERT_GE(Prompt->Calls().size(), 2);
    EXPECT_EQ(Prompt->Calls()[0].Text, "Der Datei wird auf den FTP Server kopiert.\nSie können die Datei nur hochladen, "
                                       "NICHT löschen oder wieder herunterladen!\n\nWollen Sie die Datei wirklich hochladen?");
    // The second prompt asks about the server's key and shows its SHA256 fingerprint.
    EXPECT_TRUE(Prompt->Calls()[1].Text.startsWith("Der Server 127.0.0.1 ist auf diesem Rechner noch nicht bekannt."));
    EXPECT_TRUE(Prompt->Calls()[1].Text.contains("SHA256:"));

    Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
    const QString second = MakeFile("zweite.txt", 10);
    // UploadFile takes the same path as the button and returns whether the upload finished.
    EXPECT_TRUE(Frame.UploadFile(second));
    // Only the upload question is new, because the key accepted before is kept.
    EXPECT_EQ(Prompt->Calls().size(), 3) << "the stored key is not asked for again";
    EXPECT_TRUE(Output().contains("Current Directory: " + RemoteFolder()));
    // ListingLine gives one line of the folder listing printed after an upload, and both files
    // appear in it.
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("zweite.txt", 10)));
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("Beleg äöü €.txt", 1234)));
    EXPECT_TRUE(Output().endsWith("------------------------------\nUPLOAD BEENDET"));

    Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
    // The check button lists the folder under a FILE / SIZE heading without uploading anything.
    QTest::mouseClick(Child<QToolButton>(Frame, "TBCheckFTP"), Qt::LeftButton);
    EXPECT_TRUE(Output().contains("FILE / SIZE\n-----------\n"));
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("zweite.txt", 10)));
}

TEST_F(UploadFrameTest, LargeFileShowsProgressInStepsOfTenThousandBytes)
{
    // Up to 10,000,000 bytes the bar counts single bytes. Above that it counts in units of 10,000.
    EXPECT_EQ(TFRFTPCopy::ProgressUnit(10000000), 1);
    EXPECT_EQ(TFRFTPCopy::ProgressUnit(10000001), 10000);
    const QString file = MakeFile("gross.bin", 10000001);
    Prompt->Script({Btn::Yes, Btn::Yes});
    QVector<int> positions;
    QObject::connect(Child<QProgressBar>(Frame, "ProgressBar1"), &QProgressBar::valueChanged, [&](int v) { positions << v; });
    EXPECT_TRUE(Frame.UploadFile(file));
    // 10,000,001 bytes divided by 10,000 gives a maximum of 1000, and the bar ends there.
    EXPECT_EQ(Child<QProgressBar>(Frame, "ProgressBar1")->maximum(), 1000);
    EXPECT_EQ(Child<QProgressBar>(Frame, "ProgressBar1")->value(), 1000);
    // More than ten value changes show the bar moved during the transfer, not only at its end.
    EXPECT_GT(positions.size(), 10) << "the bar moves while the file goes";
    EXPECT_EQ(QFileInfo(RemoteFolder() + "/gross.bin").size(), 10000001);
}

TEST_F(UploadFrameTest, ConfigurationBackupIsUploaded)
{
    // The password is set so its scrambled form can be looked for in both archives.
    GlobalLocal->JTL->SQLServer.Password = "Wawi-Kennwort-42";
    GlobalLocal->ConfigChanged = true;
    // The backup's notice, the question that says what is sent, the server's key.
    Prompt->Script({Btn::OK, Btn::Yes, Btn::Yes});
    // The button makes a local backup and then uploads a copy of it without secrets.
    QTest::mouseClick(Child<QToolButton>(Frame, "TBSendConfig"), Qt::LeftButton);
    EXPECT_TRUE(Output().contains("UPLOAD BEENDET")) << Output().toStdString();
    const QStringList sent = QDir(RemoteFolder()).entryList({"Config_*.zip"});
    ASSERT_EQ(sent.size(), 1);
    ASSERT_GE(Prompt->Calls().size(), 2);
    // The second prompt tells the user which secrets are left out.
    EXPECT_TRUE(Prompt->Calls()[1].Text.contains("Nicht gesendet werden Passwörter, Tokens")) << Prompt->Calls()[1].Text.toStdString();
    const QByteArray scrambled = ScramblePassword("Wawi-Kennwort-42").toUtf8();
    const QMap<QString, QByteArray> uploaded = ReadZip(RemoteFolder() + "/" + sent[0]);
    ASSERT_TRUE(uploaded.contains("Bellwyn.xml"));
    EXPECT_FALSE(uploaded["Bellwyn.xml"].contains(scrambled));
    // The local backup keeps everything.
    const QStringList backups = QDir(GlobalLocal->DefaultConfigFolder() + "Backup").entryList({"Config_*.zip"});
    ASSERT_EQ(backups.size(), 1);
    // The single local backup still holds the scrambled password.
    EXPECT_TRUE(ReadZip(GlobalLocal->DefaultConfigFolder() + "Backup/" + backups[0])["Bellwyn.xml"].contains(scrambled));
}

TEST_F(UploadFrameTest, FailuresAreToldAndNeverEndAsDone)
{
    const QString file = MakeFile("a.txt", 5);
    struct Case {
        const char* Name;
        std::function<void(UploadFrameTest&)> Arrange;
        QStringList Script;
        QString Expected;
    } cases[] = {
        {"key declined", [](UploadFrameTest&) {}, {Btn::Yes, Btn::No}, "wurde nicht bestätigt"},
        {"wrong password",
         [](UploadFrameTest& t) {
             // Starts from the stored endpoint and changes only its password.
             TUploadEndpoint e = UploadEndpoint(GlobalLocal->ConfigFolder(true));
             e.Password = "falsch";
             SetUploadEndpoint(e);
         },
         {Btn::Yes, Btn::Yes}, "Die Anmeldung am Server 127.0.0.1 wurde abgelehnt"},
        {"changed host key",
         [file](UploadFrameTest& t) {
             TUploadEndpoint e = UploadEndpoint(GlobalLocal->ConfigFolder(true));
             // Puts back the password the previous case set wrong.
             e.Password = t.Server->Password;
             SetUploadEndpoint(e);
             t.Prompt->Script({Btn::Yes});
             // A first upload stores the current key, which the server's new key then no longer
             // matches.
             ASSERT_TRUE(t.Frame.UploadFile(file)) << t.Output().toStdString();
             t.Server->NewHostKey();
             ASSERT_TRUE(t.Server->Running());
         },
         {Btn::Yes}, "hat sich geändert"},
        {"server down",
         [](UploadFrameTest& t) { t.Server->Stop(); },
         {Btn::Yes}, "Keine Verbindung zu 127.0.0.1"},
    };
    // The cases share the server and the frame, so they run in order, and server down comes last
    // because it stops the server.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The prompt is cleared before Arrange, since the changed-key case scripts and uses its
        // own prompts there.
        Prompt->Clear();
        c.Arrange(*this);
        Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
        Prompt->Script(c.Script);
        // Each failure returns false, prints EXCEPTION with the reason, ends with UPLOAD
        // FEHLGESCHLAGEN and writes the reason to the log.
        EXPECT_FALSE(Frame.UploadFile(file));
        EXPECT_TRUE(Output().contains("EXCEPTION: ")) << Output().toStdString();
        EXPECT_TRUE(Output().contains(c.Expected)) << Output().toStdString();
        EXPECT_FALSE(Output().contains("UPLOAD BEENDET"));
        EXPECT_TRUE(Output().endsWith("UPLOAD FEHLGESCHLAGEN"));
        EXPECT_TRUE(Env.LogText().contains(c.Expected));
    }
}

TEST_F(UploadFrameTest, HostKeyNamedByTheInstallationIsTakenWithoutAQuestion)
{
    const QString file = MakeFile("a.txt", 5);
    // The test server's own fingerprint, which the defaults file will name.
    const QString named = Server->HostKeyFingerprint();
    ASSERT_TRUE(named.startsWith("SHA256:")) << named.toStdString();
    struct Case {
        const char* Name;
        QString HostKey;
        bool Done;
    } cases[] = {
        {"the named key", named, true},
        {"the named key without its prefix and with padding", named.mid(7) + "=", true},
        {"another key", "SHA256:" + QString(43, QLatin1Char('A')), false},
    };
    // A named key is accepted with or without its SHA256: prefix and with base64 padding. A
    // different 43-character value, the unpadded base64 length of a SHA-256 digest, is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(Env.Program() + "bellwyn-defaults.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The defaults file names the endpoint with its user and password scrambled.
        f.write(QStringLiteral("[Installation]\nCustomerNo=K4711\nInstallationId=inst/../7f3a\n[Upload]\nHost=127.0.0.1\n"
                               "Port=%1\nUser=%2\nPassword=%3\nHostKeySHA256=%4\n")
                    .arg(Server->Port)
                    .arg(ScramblePassword(Server->User), ScramblePassword(Server->Password), c.HostKey)
                    .toUtf8());
        f.close();
        ReloadInstallDefaults();
        // Resetting drops the endpoint set in SetUp, so the one from the reloaded file is used.
        ResetUploadEndpoint();
        Prompt->Clear();
        Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
        // Only the upload question; a question about the key would find no answer.
        Prompt->Script({Btn::Yes});
        EXPECT_EQ(Frame.UploadFile(file), c.Done) << Output().toStdString();
        // Only the upload question is asked, whether the key matches or not.
        EXPECT_EQ(Prompt->Calls().size(), 1);
        if (!c.Done)
            EXPECT_TRUE(Output().contains("ist nicht der in den Installationsvorgaben hinterlegte")) << Output().toStdString();
    }
    // Without a named key the question stays.
    ReloadInstallDefaults();
    // The rewritten defaults have no Upload section, and the endpoint set by hand names no key.
    WriteInstallation(Env.Program(), "K4711");
    TUploadEndpoint e;
    e.Host = "127.0.0.1";
    e.Port = Server->Port;
    e.User = Server->User;
    e.Password = Server->Password;
    SetUploadEndpoint(e);
    Prompt->Clear();
    Prompt->Script({Btn::Yes, Btn::Yes});
    EXPECT_TRUE(Frame.UploadFile(file));
    ASSERT_EQ(Prompt->Calls().size(), 2);
    // The key question shows the same fingerprint the server reports.
    EXPECT_TRUE(Prompt->Calls()[1].Text.contains(named));
}

TEST_F(UploadFrameTest, StoppedOrFailedUploadLeavesNoFileUnderItsName)
{
    const QString file = MakeFile("gross.bin", 20000000);
    const QString earlier = MakeFile("frueher.bin", 10);
    Prompt->Script({Btn::Yes, Btn::Yes});
    // This small upload accepts the server's key and leaves a frueher.bin that the last step
    // replaces.
    ASSERT_TRUE(Frame.UploadFile(earlier));
    auto* cancel = Child<QPushButton>(Frame, "BBCancel");
    EXPECT_FALSE(cancel->isEnabled()) << "nothing to stop";

    // The user presses "Abbrechen" while the file goes.
    const QMetaObject::Connection user = QObject::connect(Child<QProgressBar>(Frame, "ProgressBar1"), &QProgressBar::valueChanged, cancel, [cancel](int v) {
        if (v > 100 && cancel->isEnabled())
            QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    });
    Prompt->Clear();
    Prompt->Script({Btn::Yes});
    EXPECT_FALSE(Frame.UploadFile(file));
    EXPECT_TRUE(Output().contains("Die Übertragung wurde abgebrochen.")) << Output().toStdString();
    // Neither the final name nor the .part file is left on the server.
    EXPECT_FALSE(QFile::exists(RemoteFolder() + "/gross.bin"));
    EXPECT_FALSE(QFile::exists(RemoteFolder() + "/gross.bin.part"));
    // After the stop, cancel is disabled again and the transfer button is enabled.
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(Frame, "TBFTPTransfer")->isEnabled());
    QObject::disconnect(user);

    // A file that cannot get its name (a folder has it) leaves neither it nor its part.
    QDir().mkpath(RemoteFolder() + "/belegt.bin/x");
    const QString blocked = MakeFile("belegt.bin", 1000);
    Prompt->Clear();
    Prompt->Script({Btn::Yes});
    EXPECT_FALSE(Frame.UploadFile(blocked));
    // The folder is left where it was.
    EXPECT_TRUE(QFileInfo(RemoteFolder() + "/belegt.bin").isDir());
    EXPECT_FALSE(QFile::exists(RemoteFolder() + "/belegt.bin.part"));

    // A complete upload replaces the earlier file of its name, every byte in its place.
    QByteArray content(1500001, '\0');
    // Each byte depends on its position, so a lost or misplaced block would change the content.
    for (int i = 0; i < content.size(); ++i)
        content[i] = char((i * 7919) >> 5);
    QFile f(earlier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    Prompt->Clear();
    Prompt->Script({Btn::Yes});
    EXPECT_TRUE(Frame.UploadFile(earlier)) << Output().toStdString();
    QFile arrived(RemoteFolder() + "/frueher.bin");
    ASSERT_TRUE(arrived.open(QIODevice::ReadOnly));
    EXPECT_TRUE(arrived.readAll() == content);
    // No .part file is left in the folder after all three attempts.
    EXPECT_EQ(QDir(RemoteFolder()).entryList({"*.part"}, QDir::Files), QStringList());
}

TEST(UploadFrame, WithoutCustomerNumberNothingConnects)
{
    TServiceSandbox env;
    // The customer number is empty, and the endpoint points at port 1.
    WriteInstallation(env.Program(), "");
    TUploadEndpoint e;
    e.Host = "127.0.0.1";
    e.Port = 1;
    SetUploadEndpoint(e);
    TScopedScriptedPrompt prompt;
    prompt->Script({Btn::Yes});
    TFRFTPCopy frame;
    // Both the upload and the listing stop before connecting. Three prompts come from the one
    // scripted answer and the two calls, and the second asks for the customer number under
    // FTP_Upload.
    EXPECT_FALSE(frame.UploadFile(env.Docs() + "x.txt"));
    frame.ListRemoteFolder();
    ASSERT_EQ(prompt->Calls().size(), 3);
    EXPECT_EQ(prompt->Calls()[1].Caption, "FTP_Upload");
    EXPECT_TRUE(prompt->Calls()[1].Text.startsWith("Für die Übertragung wird Ihre Kunden-Nr. benötigt"));
    EXPECT_TRUE(Child<QPlainTextEdit>(frame, "MOutPut")->toPlainText().isEmpty()) << "no connection was tried";
    // Without a fixture, the endpoint and defaults are restored at the end of the test body.
    ResetUploadEndpoint();
    ReloadInstallDefaults();
}

TEST(UploadFrame, ArchiveButtonWithoutActionIsDisabledAndSaysWhy)
{
    TServiceSandbox env;
    TFRFTPCopy frame;
    // The archive button keeps its caption but is disabled, with a tooltip saying this edition
    // lacks it.
    auto* archive = Child<QToolButton>(frame, "ToolButton2");
    EXPECT_EQ(archive->text(), "Archiv übertragen");
    EXPECT_FALSE(archive->isEnabled());
    EXPECT_EQ(archive->toolTip(), "In dieser Edition nicht enthalten");
    for (const char* name : {"TBFTPTransfer", "TBSendConfig", "TBCheckFTP"})
        EXPECT_TRUE(Child<QToolButton>(frame, name)->isEnabled()) << name;
}
