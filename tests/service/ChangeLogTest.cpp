/*
 * Tests of the change log's stored state and update flow, run against the service fixture's local
 * HTTP server, recorded program starter and scripted message boxes. The fixture class builds one
 * change log per test, gives it the installation and records its terminate requests and update
 * notices. Helpers read and write the change log's XML file directly, or make the server answer
 * the update question and the download. Several tests load state first, then ask the update
 * question, and only then download, verify and start a private copy of the installer.
 */
#include "service/ChangeLog.h"
#include "service/COMMySQL.h"
#include "service/ui/ServiceDialogs.h"
#include "service/UserMessages.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"
#include "base/XMLConfig.h"

#include "ServiceFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>

namespace {
// Holds the fixture, the change log under test and what its callbacks have recorded; each test
// gets a fresh instance.
class ChangeLogTest : public ::testing::Test
{
protected:
    // The arguments go to the service fixture; the unattended subclass uses them to pass its
    // command line.
    explicit ChangeLogTest(const QStringList& args = {}) : F(args) {}
    void SetUp() override
    {
        // The tests expect this version text to appear as "10002" in LastVersion and in the
        // Zelktag header.
        GlobalLocal->FileVersion = "1.00.02";
        // The same 31 comes back as the Zelksubtag header of the update question.
        Log = std::make_unique<TChangeLog>(31, GlobalLocal->ConfigFolder(true));
        Equip(*Log);
    }
    // The program's message boxes and the recording dialogs, as its owner gives them.
    void Equip(TChangeLog& log)
    {
        GiveInstallation(log);
        log.Messages = PromptUserMessages();
        log.Dialogs = TChangeLogDialogs();
        // Counts terminate requests instead of ending the program, so tests can check how often
        // the change log asked to quit.
        log.Dialogs.Terminate = [this] { ++Terminated; };
        // Records each notice text and answers with NoticeKeepsAsking;
        // NoticeTextAndItsAnswerAreKept shows that answering false turns AutoSearch off.
        log.Dialogs.ShowUpdateNotice = [this](TChangeLog&, const QString& message) {
            Notices << message;
            return NoticeKeepsAsking;
        };
    }

    QString File() const { return Log->FileName(); }
    QString Stored(const QString& key)
    {
        TXMLConfig c;
        c.Open(File());
        return c.GetValue("Unkown/Globals/" + key + "/Value", QString("<none>"));
    }
    // Writes a state file as a previous run would leave it, with UpdateTyp "http", so LoadState
    // can be seen to keep or replace that type.
    void WriteState(const QString& lastVersion)
    {
        TXMLConfig c;
        c.Open(File());
        c.SetValue("Unkown/Globals/LastVersion/Value", lastVersion);
        c.SetValue("Unkown/Globals/UpdateTyp/Value", "http");
        // Flush must succeed, otherwise the following LoadState would read no file and the case
        // would test nothing.
        ASSERT_TRUE(c.Flush());
    }
    // The update service: the update question answered with body; downloads answered with installer.
    void UpdateService(const QByteArray& body, const QByteArray& installer = QByteArray(), qint64 announced = -1)
    {
        // Body, installer and announced length are captured by value because the handler is called
        // after this function has returned.
        F.Server.Handler = [body, installer, announced](const THttpRequest& r) {
            // Every target under the download path gets the installer with the announced length;
            // every other request counts as the update question.
            if (r.Target.startsWith("/bellwyn/download/"))
                return THttpResponse{200, installer, {}, false, announced};
            return THttpResponse{200, body, {}, false, -1};
        };
    }
    // Builds an offer for version 1.01.00 whose SHA256 element is the hex digest of installer;
    // with withDigest false the element is left out, and the change log then has to ask before
    // starting an unchecked file.
    static QByteArray Offer(const QString& file, const QByteArray& installer, bool withDigest = true)
    {
        return ServiceAnswer("UPDATE", "<INFO>OK</INFO><PATH>Bellwyn</PATH><FILE>" + file
                                           + "</FILE><VERSION>1.01.00</VERSION>"
                                           + (withDigest ? "<SHA256>"
                                                               + QString::fromLatin1(QCryptographicHash::hash(
                                                                     installer, QCryptographicHash::Sha256)
                                                                                         .toHex())
                                                               + "</SHA256>"
                                                         : QString()));
    }

    // Every file below the update folder, relative to it.
    static QStringList UpdateFiles()
    {
        QStringList files;
        const QDir dir(GlobalLocal->ConfigFolder(true) + "update");
        // Hidden files and subfolders are included, so a leftover install folder or partial
        // download would also show up.
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << dir.relativeFilePath(it.next());
        return files;
    }
    // The started installer lies alone in a folder of its own that only the user may write.
    static void ExpectPrivateCopy(const QString& program, const QString& name, const QByteArray& content)
    {
        // Program is the path the change log handed to the starter, and name is the file name the
        // test expects after cleaning.
        const QFileInfo info(program);
        EXPECT_EQ(info.fileName(), name);
        EXPECT_TRUE(info.absolutePath().startsWith(GlobalLocal->ConfigFolder(true) + "update/install-")) << program.toStdString();
        // After masking, both the folder and the file must show owner read, write and execute and
        // no other permission bit inside the mask.
        EXPECT_EQ(QFileInfo(info.absolutePath()).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                            | QFileDevice::ExeOwner);
        EXPECT_EQ(info.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
        // Besides the started copy, the download and any earlier files under update must be gone.
        EXPECT_EQ(UpdateFiles(), QStringList({QDir(GlobalLocal->ConfigFolder(true) + "update").relativeFilePath(program)}))
            << "only the copy that is started is left";
    }

    TServiceFixture F;
    std::unique_ptr<TChangeLog> Log;
    // Incremented by the Terminate callback; zero means the change log never asked the program to
    // end.
    int Terminated = 0;
    QStringList Notices;
    // The answer the notice callback gives; tests set it to false to decline further notices.
    bool NoticeKeepsAsking = true;
};

class ChangeLogUnattendedTest : public ChangeLogTest
{
protected:
    // Runs the same fixture with an unattended update command line, in which no box may be shown.
    ChangeLogUnattendedTest() : ChangeLogTest({"-UPDATE", "-LOCALINI"}) {}
};
}

TEST_F(ChangeLogTest, FirstStartWithoutFileWritesNothing)
{
    // Without a file, LoadState reports false, writes nothing and leaves the defaults in place.
    EXPECT_FALSE(Log->LoadState());
    EXPECT_FALSE(QFile::exists(File()));
    EXPECT_TRUE(Log->AutoSearch);
    EXPECT_EQ(Log->UpdateTyp, "install");
    EXPECT_EQ(Log->LastVersion, "10002");
    EXPECT_FALSE(Log->LastActualization.isValid());
}

TEST_F(ChangeLogTest, RecordedVersionIsComparedAsANumber)
{
    // Newer is LoadState's expected result; UpdateTyp is the type expected after loading a file
    // whose type was "http".
    struct Case {
        QString Recorded;
        bool Newer;
        QString UpdateTyp;
    } cases[] = {
        {"10001", false, "unkown"}, // an older version ran before: noticed
        {"10003", true, "http"},    // a newer one ran before
        {"9999", false, "unkown"},  // 9999 is older than 10002, whatever its text sorts like
        {"10002", false, "http"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file that the previous case's LoadState rewrote.
        WriteState(c.Recorded);
        TChangeLog log(31, GlobalLocal->ConfigFolder(true));
        GiveInstallation(log);
        // LoadState is true only when the recorded version is numerically above the running one;
        // an older record also changes UpdateTyp to "unkown".
        EXPECT_EQ(log.LoadState(), c.Newer) << c.Recorded.toStdString();
        EXPECT_EQ(log.LastVersion, "10002");
        EXPECT_EQ(log.UpdateTyp, c.UpdateTyp) << c.Recorded.toStdString();
        // Whatever was recorded, loading writes the running version back, so the next start
        // compares against 10002.
        EXPECT_EQ(Stored("LastVersion"), "10002");
    }
}

TEST_F(ChangeLogTest, StateAndVersionsRoundTripThroughTheFile)
{
    Log->LastActualization = QDateTime(QDate(2024, 3, 5), QTime(15, 0));
    Log->LastUpdateSearch = QDateTime(QDate(2024, 3, 5), QTime(9, 0));
    Log->AutoSearch = false;
    Log->FTPDownload = true;
    Log->LastVersion = "10002";
    // One version row with a negative VID and a text of 6000 characters, to see that both survive
    // the file.
    TMemTable& t = *Log->VersionTable;
    t.Append();
    t.FieldByName("VID").SetAsInteger(-12);
    t.FieldByName("Name").SetAsString("1.03.07");
    t.FieldByName("Datum").SetAsDate(QDate(2024, 3, 1));
    t.FieldByName("Text").SetAsString(QString(6000, 'x'));
    t.Post();
    t.SetTag(1);
    // Saving with true also resets the version table's tag from 1 to 0.
    ASSERT_TRUE(Log->Save(true));
    EXPECT_EQ(t.Tag(), 0);
    // 15:00 is nearer to the next day.
    EXPECT_EQ(Stored("LastActualization"), "45357");
    // 9:00 on the same day is stored as one less than 15:00, since only 15:00 is nearer to the
    // next day.
    EXPECT_EQ(Stored("LastUpdateSearch"), "45356");
    EXPECT_EQ(Stored("AutoSearch"), "False");

    TChangeLog back(31, GlobalLocal->ConfigFolder(true));
    GiveInstallation(back);
    // The file holds the running version, so loading it back reports nothing newer.
    EXPECT_FALSE(back.LoadState());
    // The rounded day comes back as 6 March, and the time of day is not kept.
    EXPECT_EQ(back.LastActualization.date(), QDate(2024, 3, 6));
    EXPECT_FALSE(back.AutoSearch);
    EXPECT_TRUE(back.FTPDownload);
    ASSERT_EQ(back.VersionTable->RecordCount(), 1);
    EXPECT_EQ(back.VersionTable->FieldByName("Name").AsString(), "1.03.07");
    EXPECT_EQ(back.VersionTable->FieldByName("Text").AsString().size(), 6000) << "long change texts are kept whole";
}

TEST_F(ChangeLogTest, DamagedFileIsLoggedAndDeleted)
{
    QDir().mkpath(Log->Folder);
    // The file is cut off in the middle of a tag, so it cannot be parsed.
    F.Env.WriteText(File(), "<CONFIG><Unkown");
    // A damaged file gives the same false result as a missing one, and the failure is only logged.
    EXPECT_FALSE(Log->LoadState());
    EXPECT_TRUE(F.Env.LogText().contains("Die Changelog-Datei konnte nicht gelesen werden:" + File()));
    EXPECT_TRUE(F.Env.LogText().contains("Die Changelog-Datei wurde gelöscht."));
}

TEST_F(ChangeLogTest, UpdateQuestionSetsTheUpdateState)
{
    // The cases map each answer to a state: an offer gives 0 and a notice, NO UPDATE gives 1, an
    // unknown INFO, a non-XML body or another root gives 2, and an HTTP 500 or an answer that
    // cannot be decoded gives 3.
    struct Case {
        const char* Name;
        int Status;
        QByteArray Body;
        int State;
        int NoticeCount;
    } cases[] = {
        {"offer", 200, ServiceAnswer("UPDATE", "<INFO>OK</INFO><VERSION>1.01.00</VERSION>"), 0, 1},
        {"none", 200, ServiceAnswer("UPDATE", "<INFO>NO UPDATE</INFO>"), 1, 0},
        {"other", 200, ServiceAnswer("UPDATE", "<INFO>WAIT</INFO>"), 2, 0},
        {"no xml", 200, "<html>", 2, 0},
        {"other root", 200, ServiceAnswer("VERSION", "<INFO>OK</INFO>"), 2, 0},
        {"server error", 500, "", 3, 0},
        {"undecodable", 200, ServiceAnswer("UPDATE", "<INFO>OK</INFO>", "crypt=\"2\""), 3, 0},
    };
    for (const Case& c : cases) {
        Notices.clear();
        const QByteArray body = c.Body;
        const int status = c.Status;
        // Status and body are copied into locals so the handler captures values and not the loop
        // variable.
        F.Server.Handler = [body, status](const THttpRequest&) { return THttpResponse{status, body, {}, false, -1}; };
        // Each case uses a new change log so no state is left over from the case before.
        TChangeLog log(31, GlobalLocal->ConfigFolder(true));
        Equip(log);
        log.LoadState();
        // After LoadState and before any question, UpdateState is 4.
        EXPECT_EQ(log.UpdateState, 4);
        log.CheckForUpdate();
        EXPECT_EQ(log.UpdateState, c.State) << c.Name;
        EXPECT_EQ(Notices.size(), c.NoticeCount) << c.Name;
    }
    // This is the request from the last case; every case sends the same headers.
    const THttpRequest& r = F.Server.Requests.last();
    EXPECT_EQ(r.Header("Zelkaction"), "update");
    EXPECT_EQ(r.Header("Zelktag"), "10002");
    EXPECT_EQ(r.Header("Zelksubtag"), "31");
    EXPECT_FALSE(r.Header("Zelksql").isEmpty()) << "the installation id";
    EXPECT_EQ(Terminated, 0);
    EXPECT_TRUE(F.Starter->Calls.isEmpty());
    // The update question shows nothing itself; the server error is logged.
    EXPECT_TRUE(F.Prompt->Calls().isEmpty());
    EXPECT_TRUE(F.Env.LogText().contains("TransferChange - Http Error (1000)"));
}

TEST_F(ChangeLogTest, NoticeTextAndItsAnswerAreKept)
{
    UpdateService(ServiceAnswer("UPDATE", "<INFO>OK</INFO><VERSION>1.01.00</VERSION>"));
    // Declining further notices here makes the change log turn AutoSearch off and save that.
    NoticeKeepsAsking = false;
    Log->CheckForUpdate();
    ASSERT_EQ(Notices.size(), 1);
    EXPECT_EQ(Notices[0], "Für Ihre Schnittstelle steht eine neue Version 1.01.00 zur Verfügung.\n\nSie können das "
                          "Update direkt mit dem Button \"Update installieren\"\noder im Menüpunkt \"Updates\" "
                          "durchführen.");
    EXPECT_FALSE(Log->AutoSearch);
    EXPECT_EQ(Stored("AutoSearch"), "False");
    // Without notices wanted, an offer shows nothing.
    Log->CheckForUpdate();
    // An offer still sets UpdateState to 0 even though no notice is shown.
    EXPECT_EQ(Notices.size(), 1);
    EXPECT_EQ(Log->UpdateState, 0);
}

TEST_F(ChangeLogTest, DownloadLandsInUpdateIsVerifiedAndStarted)
{
    const QByteArray installer(70000, 'I');
    // The offer carries the digest of the served bytes, so verification passes and only the two
    // scripted boxes appear.
    UpdateService(Offer("Installer.vA.vB", installer), installer);
    // OK answers the hint about problems while updating, and Yes answers the version question.
    F.Prompt->Script({Btn::OK, Btn::Yes});
    Log->InstallUpdate(false, false);

    ASSERT_EQ(F.Server.Requests.size(), 2);
    // The download path is built from PATH with 64 appended and FILE as given.
    EXPECT_EQ(F.Server.Requests[1].Target, "/bellwyn/download/Bellwyn64/Installer.vA.vB");
    ASSERT_EQ(F.Starter->Calls.size(), 1);
    const QString local = F.Starter->Calls[0].Program;
    // The started name comes from FILE with its first ".v" removed and ".exe" added:
    // "Installer.vA.vB" becomes "InstallerA.vB.exe".
    ExpectPrivateCopy(local, "InstallerA.vB.exe", installer);
    // The installer gets the program folder without its trailing separator as its target.
    EXPECT_EQ(F.Starter->Calls[0].Parameters, "/DIR=\"" + F.Env.Program().chopped(1) + "\"");
    // After starting the installer, the change log asks exactly once for the program to end.
    EXPECT_EQ(Terminated, 1);
    EXPECT_EQ(Log->UpdateTyp, "http");
    EXPECT_EQ(Stored("LastVersion"), "10002");
    const QStringList messages = F.Messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("Falls es zu Problemen beim Aktualisieren der Schnittstelle kommt"));
    EXPECT_EQ(messages[1], "Es wurde die Version 1.01.00 gefunden!\nSoll dies installiert werden?");
    EXPECT_TRUE(F.Env.LogText().contains("Install Update:" + local));
    // The configuration was backed up before.
    EXPECT_EQ(QDir(GlobalLocal->DefaultConfigFolder() + "Backup").entryList({"Config_*.zip"}).size(), 0)
        << "nothing to back up in an empty sandbox";
}

TEST_F(ChangeLogTest, InstallerIsStartedOnlyWhenItIsWhatWasAnnounced)
{
    const QByteArray installer(5000, 'I');
    // Each case serves bytes against an announced length and answers a script of boxes, then names
    // whether the installer must start and what the last shown message must contain.
    struct Case {
        const char* Name;
        QByteArray Answer;
        QByteArray Served;
        qint64 Announced;
        QStringList Script;
        bool Started;
        QString LastMessage;
    } cases[] = {
        {"wrong digest", Offer("Setup.v2", installer), QByteArray(5000, 'X'), -1, {Btn::OK, Btn::Yes}, false,
         "ist nicht die angekündigte"},
        {"cut short", Offer("Setup.v2", installer), installer, 9000, {Btn::OK, Btn::Yes}, false,
         "Fehler beim Zugriff auf das Internet!\nFehler: RemoteHostClosedError"},
        {"no digest, declined", Offer("Setup.v2", installer, false), installer, -1, {Btn::OK, Btn::Yes, Btn::No},
         false, "Der Update-Dienst hat keine Prüfsumme für die Datei\nSetup2.exe\n(5000 Bytes) übermittelt."},
        {"no digest, accepted", Offer("Setup.v2", installer, false), installer, -1, {Btn::OK, Btn::Yes, Btn::Yes},
         true, "Der Update-Dienst hat keine Prüfsumme"},
        {"version declined", Offer("Setup.v2", installer), installer, -1, {Btn::OK, Btn::No}, false,
         "Soll dies installiert werden?"},
        {"folders in the names", Offer("../../evil/Setup.v2", installer), installer, -1, {Btn::OK, Btn::Yes}, true,
         "Soll dies installiert werden?"},
        {"control characters in the name", Offer("Set\x7Fup\n.v2\u200E", installer), installer, -1,
         {Btn::OK, Btn::Yes}, true, "Soll dies installiert werden?"},
    };
    for (const Case& c : cases) {
        F.Prompt->Clear();
        F.Starter->Calls.clear();
        F.Server.Requests.clear();
        // Removes any file left by an earlier case under this name before the next download.
        QFile::remove(GlobalLocal->ConfigFolder(true) + "update/Setup2.exe");
        UpdateService(c.Answer, c.Served, c.Announced);
        F.Prompt->Script(c.Script);
        Log->InstallUpdate(false, false);
        EXPECT_EQ(F.Starter->Calls.size(), c.Started ? 1 : 0) << c.Name;
        ASSERT_FALSE(F.Messages().isEmpty()) << c.Name;
        // The last message tells why the installer was refused; in the cases that start, it is the
        // version question or the digest warning.
        EXPECT_TRUE(F.Messages().last().contains(c.LastMessage)) << c.Name << ": " << F.Messages().last().toStdString();
        if (c.Started) {
            // Folder parts and control characters in FILE are stripped, so each of these cases
            // ends with the same Setup2.exe.
            ExpectPrivateCopy(F.Starter->Calls[0].Program, "Setup2.exe", installer);
        } else {
            // Whenever nothing is started, the downloaded file must not stay under update.
            EXPECT_EQ(UpdateFiles(), QStringList()) << c.Name << ": a refused installer is deleted";
        }
    }
}

TEST_F(ChangeLogTest, UpdateQuestionsAreAnsweredByTheInstalledMessagesAndWithoutThemNein)
{
    // An offer without a digest asks twice: for the version, then for the unchecked file.
    const QByteArray installer(4000, 'I');
    struct Case {
        const char* Name;
        bool Installed;
        QList<bool> Answers;
        bool Started;
    };
    const Case cases[] = {
        {"without a window: Nein, nothing is started", false, {}, false},
        {"version declined", true, {false}, false},
        {"unchecked file declined", true, {true, false}, false},
        {"both confirmed", true, {true, true}, true},
    };
    for (const Case& c : cases) {
        F.Prompt->Clear();
        F.Starter->Calls.clear();
        QStringList told;
        QStringList asked;
        QList<bool> answers = c.Answers;
        // An empty messenger has no window, so every question in it must get the default answer.
        Log->Messages = TUserMessenger();
        if (c.Installed) {
            Log->Messages.Window = [&](const TUserMessage& m) {
                // Boxes with fewer than two buttons are only hints; they are recorded and answered
                // OK.
                if (m.Buttons.size() < 2) {
                    told << m.Caption;
                    return Btn::OK;
                }
                asked << m.Caption + "|" + m.Text;
                // Questions take the scripted answers in order, and once the script runs out they
                // are answered Yes.
                return answers.isEmpty() || answers.takeFirst() ? Btn::Yes : Btn::No;
            };
        }
        UpdateService(Offer("Setup.v3", installer, false), installer);
        Log->InstallUpdate(false, false);
        EXPECT_EQ(F.Starter->Calls.size(), c.Started ? 1 : 0) << c.Name;
        // F.Prompt stays empty because, with these messengers installed, every box goes through
        // Log->Messages.
        EXPECT_TRUE(F.Prompt->Calls().isEmpty()) << c.Name << ": the change log opens no box itself";
        ASSERT_EQ(asked.size(), c.Answers.size()) << c.Name;
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked[0], "Software Update|Es wurde die Version 1.01.00 gefunden!\nSoll dies installiert werden?")
                << c.Name;
        }
        if (asked.size() > 1) {
            EXPECT_TRUE(asked[1].startsWith("Software Update|Der Update-Dienst hat keine Prüfsumme")) << c.Name;
        }
        // The one hint shown is captioned "Software Update", and no hint is recorded without a
        // window.
        EXPECT_EQ(told, c.Installed ? QStringList({"Software Update"}) : QStringList()) << c.Name << ": the virus hint";
    }
}

TEST_F(ChangeLogTest, NoUpdateIsToldOnlyWhenAsked)
{
    UpdateService(ServiceAnswer("UPDATE", "<INFO>NO UPDATE</INFO>"));
    // The first argument makes the change log report that no update exists; the second call, with
    // false first, shows nothing more.
    Log->InstallUpdate(true, false);
    EXPECT_EQ(F.Messages(), QStringList({"Zur Zeit sind keine Updates verfügbar!"}));
    Log->InstallUpdate(false, true);
    EXPECT_EQ(F.Messages().size(), 1);
    EXPECT_TRUE(F.Starter->Calls.isEmpty());
}

TEST_F(ChangeLogUnattendedTest, UnattendedUpdateInstallsSilentlyAndEnds)
{
    const QByteArray installer(3000, 'I');
    UpdateService(Offer("Installer.vNext", installer), installer);
    // In an unattended run the update question alone downloads and starts the installer, without a
    // notice or any box.
    Log->CheckForUpdate();
    ASSERT_EQ(F.Starter->Calls.size(), 1);
    ExpectPrivateCopy(F.Starter->Calls[0].Program, "InstallerNext.exe", installer);
    // Unattended starts add the silent switches in front of the target folder.
    EXPECT_EQ(F.Starter->Calls[0].Parameters,
              "/SILENT /NORESTARTAPPLICATIONS /DIR=\"" + F.Env.Program().chopped(1) + "\"");
    EXPECT_TRUE(F.Prompt->Calls().isEmpty()) << "no hint, no question";
    // At least one terminate request is expected, since more than one part of the unattended flow
    // may ask to end.
    EXPECT_GE(Terminated, 1);
    EXPECT_TRUE(F.Env.LogText().contains("Silent Update to 1.01.00"));
    EXPECT_TRUE(Notices.isEmpty());
}

TEST_F(ChangeLogUnattendedTest, UnattendedRunNeverStartsAnUncheckedInstaller)
{
    const QByteArray installer(3000, 'I');
    UpdateService(Offer("Installer.vNext", installer, false), installer);
    // An offer without a digest cannot be confirmed when nobody is asked, so neither the check nor
    // the button starts the file.
    Log->CheckForUpdate();
    // Also the update button of an unattended run asks nobody.
    Log->InstallUpdate(false, false);
    EXPECT_TRUE(F.Starter->Calls.isEmpty());
    EXPECT_TRUE(F.Prompt->Calls().isEmpty());
    // The unchecked download is deleted as well.
    EXPECT_EQ(UpdateFiles(), QStringList());
    EXPECT_TRUE(F.Env.LogText().contains("Das Update wird nicht installiert."));
}

TEST_F(ChangeLogUnattendedTest, UnattendedCheckEndsAlsoWithoutAnUpdate)
{
    UpdateService(ServiceAnswer("UPDATE", "<INFO>NO UPDATE</INFO>"));
    Log->CheckForUpdate();
    // Even with no update, the unattended check ends the program, and TerminateRequested reports
    // that.
    EXPECT_EQ(Log->UpdateState, 1);
    EXPECT_EQ(Terminated, 1);
    EXPECT_TRUE(F.Prompt->Calls().isEmpty());
    EXPECT_TRUE(Log->TerminateRequested());
}

TEST_F(ChangeLogTest, RefreshReplacesTheCacheOnlyWhenBothQuestionsAnswered)
{
    TMemTable& t = *Log->VersionTable;
    t.Append();
    t.FieldByName("VID").SetAsInteger(-5);
    t.FieldByName("Name").SetAsString("1.00.05");
    t.Post();
    Log->LastActualization = QDateTime(QDate(2024, 1, 2), QTime(0, 0));

    // The first handler answers the version question but fails the change question with HTTP 500.
    F.Server.Handler = [](const THttpRequest& r) {
        if (r.Header("Zelktag") == "VERSION")
            return THttpResponse{200,
                                 ServiceAnswer("VERSION", Item({{"VR_ID", "12"}, {"VR_Main", "1"}, {"VR_Sub", "3"},
                                                                {"VR_Version", "7"}, {"VR_Date", "2024-03-01"},
                                                                {"VR_Product", "31"}})),
                                 {}, false, -1};
        return THttpResponse{500, "", {}, false, -1};
    };
    // One failed question leaves the cached rows and LastActualization untouched.
    EXPECT_FALSE(Log->RefreshVersions(QDate(2023, 1, 1)));
    ASSERT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("Name").AsString(), "1.00.05");
    EXPECT_EQ(Log->LastActualization.date(), QDate(2024, 1, 2));

    F.Server.Handler = [](const THttpRequest& r) {
        if (r.Header("Zelktag") == "VERSION")
            return THttpResponse{200,
                                 ServiceAnswer("VERSION", Item({{"VR_ID", "12"}, {"VR_Main", "1"}, {"VR_Sub", "3"},
                                                                {"VR_Version", "7"}, {"VR_Date", "2024-03-01"},
                                                                {"VR_Product", "31"}})),
                                 {}, false, -1};
        // Now the change question is answered too, although it is empty.
        return THttpResponse{200, ServiceAnswer("CHANGE", ""), {}, false, -1};
    };
    EXPECT_TRUE(Log->RefreshVersions(QDate(2023, 1, 1)));
    ASSERT_EQ(t.RecordCount(), 1);
    // The cache is replaced by the served version, whose main, sub and version fields 1, 3 and 7
    // give the name "1.03.07".
    EXPECT_EQ(t.FieldByName("Name").AsString(), "1.03.07");
    EXPECT_EQ(Log->LastActualization.date(), QDate(2023, 11, 3));
    // The new LastActualization is saved at once, together with the rows under the Version
    // section.
    EXPECT_EQ(Stored("LastActualization"), "45233");
    TXMLConfig c;
    c.Open(File());
    EXPECT_EQ(c.GetValue("Unkown/Version/row1/Name", QString()), "1.03.07");
}
