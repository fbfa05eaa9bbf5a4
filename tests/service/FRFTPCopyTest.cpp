#include "service/ChangeLog.h"
#include "service/SFTPClient.h"
#include "service/ui/FRFTPCopy.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "settings/Prompt.h"

#include "ServiceTestSupport.h"
#include "TestSshServer.h"
#include "tests/support/FindChild.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

namespace {
// The installation's data for uploads: customer number and installation id.
void WriteInstallation(const QString& programFolder, const QString& customerNo)
{
    QFile f(programFolder + "bellwyn-defaults.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Installation]\nCustomerNo=" + customerNo + "\nInstallationId=inst/../7f3a\n").toUtf8());
    f.close();
    ReloadInstallDefaults();
}

class UploadFrameTest : public ::testing::Test
{
public:
    void SetUp() override
    {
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
        Frame.Init(&Log);
    }
    void TearDown() override
    {
        ResetUploadEndpoint();
        ReloadInstallDefaults();
    }
    QString Output() const { return Child<QPlainTextEdit>(Frame, "MOutPut")->toPlainText(); }
    QString RemoteFolder() const { return Server->Home + "/K4711-inst___7f3a"; }
    QString MakeFile(const QString& name, qint64 size)
    {
        const QString path = Env.Docs() + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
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
    EXPECT_TRUE(Prompt->Calls()[1].Text.startsWith("Der Server 127.0.0.1 ist auf diesem Rechner noch nicht bekannt."));
    EXPECT_TRUE(Prompt->Calls()[1].Text.contains("SHA256:"));

    Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
    const QString second = MakeFile("zweite.txt", 10);
    EXPECT_TRUE(Frame.UploadFile(second));
    EXPECT_EQ(Prompt->Calls().size(), 3) << "the stored key is not asked for again";
    EXPECT_TRUE(Output().contains("Current Directory: " + RemoteFolder()));
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("zweite.txt", 10)));
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("Beleg äöü €.txt", 1234)));
    EXPECT_TRUE(Output().endsWith("------------------------------\nUPLOAD BEENDET"));

    Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
    QTest::mouseClick(Child<QToolButton>(Frame, "TBCheckFTP"), Qt::LeftButton);
    EXPECT_TRUE(Output().contains("FILE / SIZE\n-----------\n"));
    EXPECT_TRUE(Output().contains(TFRFTPCopy::ListingLine("zweite.txt", 10)));
}

TEST_F(UploadFrameTest, LargeFileShowsProgressInStepsOfTenThousandBytes)
{
    EXPECT_EQ(TFRFTPCopy::ProgressUnit(10000000), 1);
    EXPECT_EQ(TFRFTPCopy::ProgressUnit(10000001), 10000);
    const QString file = MakeFile("gross.bin", 10000001);
    Prompt->Script({Btn::Yes, Btn::Yes});
    QVector<int> positions;
    QObject::connect(Child<QProgressBar>(Frame, "ProgressBar1"), &QProgressBar::valueChanged, [&](int v) { positions << v; });
    EXPECT_TRUE(Frame.UploadFile(file));
    EXPECT_EQ(Child<QProgressBar>(Frame, "ProgressBar1")->maximum(), 1000);
    EXPECT_EQ(Child<QProgressBar>(Frame, "ProgressBar1")->value(), 1000);
    EXPECT_GT(positions.size(), 10) << "the bar moves while the file goes";
    EXPECT_EQ(QFileInfo(RemoteFolder() + "/gross.bin").size(), 10000001);
}

TEST_F(UploadFrameTest, ConfigurationBackupIsUploaded)
{
    GlobalLocal->ConfigChanged = true;
    Prompt->Script({Btn::OK, Btn::Yes, Btn::Yes});
    QTest::mouseClick(Child<QToolButton>(Frame, "TBSendConfig"), Qt::LeftButton);
    EXPECT_TRUE(Output().contains("UPLOAD BEENDET")) << Output().toStdString();
    const QStringList sent = QDir(RemoteFolder()).entryList({"Config_*.zip"});
    EXPECT_EQ(sent.size(), 1);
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
             TUploadEndpoint e = UploadEndpoint();
             e.Password = "falsch";
             SetUploadEndpoint(e);
         },
         {Btn::Yes, Btn::Yes}, "Die Anmeldung am Server 127.0.0.1 wurde abgelehnt"},
        {"changed host key",
         [file](UploadFrameTest& t) {
             TUploadEndpoint e = UploadEndpoint();
             e.Password = t.Server->Password;
             SetUploadEndpoint(e);
             t.Prompt->Script({Btn::Yes});
             ASSERT_TRUE(t.Frame.UploadFile(file)) << t.Output().toStdString();
             t.Server->NewHostKey();
             ASSERT_TRUE(t.Server->Running());
         },
         {Btn::Yes}, "hat sich geändert"},
        {"server down",
         [](UploadFrameTest& t) { t.Server->Stop(); },
         {Btn::Yes}, "Keine Verbindung zu 127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Prompt->Clear();
        c.Arrange(*this);
        Child<QPlainTextEdit>(Frame, "MOutPut")->clear();
        Prompt->Script(c.Script);
        EXPECT_FALSE(Frame.UploadFile(file));
        EXPECT_TRUE(Output().contains("EXCEPTION: ")) << Output().toStdString();
        EXPECT_TRUE(Output().contains(c.Expected)) << Output().toStdString();
        EXPECT_FALSE(Output().contains("UPLOAD BEENDET"));
        EXPECT_TRUE(Output().endsWith("UPLOAD FEHLGESCHLAGEN"));
        EXPECT_TRUE(Env.LogText().contains(c.Expected));
    }
}

TEST(UploadFrame, WithoutCustomerNumberNothingConnects)
{
    TServiceSandbox env;
    WriteInstallation(env.Program(), "");
    TUploadEndpoint e;
    e.Host = "127.0.0.1";
    e.Port = 1;
    SetUploadEndpoint(e);
    TScopedScriptedPrompt prompt;
    prompt->Script({Btn::Yes});
    TFRFTPCopy frame;
    EXPECT_FALSE(frame.UploadFile(env.Docs() + "x.txt"));
    frame.ListRemoteFolder();
    ASSERT_EQ(prompt->Calls().size(), 3);
    EXPECT_EQ(prompt->Calls()[1].Caption, "FTP_Upload");
    EXPECT_TRUE(prompt->Calls()[1].Text.startsWith("Für die Übertragung wird Ihre Kunden-Nr. benötigt"));
    EXPECT_TRUE(Child<QPlainTextEdit>(frame, "MOutPut")->toPlainText().isEmpty()) << "no connection was tried";
    ResetUploadEndpoint();
    ReloadInstallDefaults();
}
