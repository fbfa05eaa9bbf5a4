// The file writer killed at each of its steps (a child process that the
// writer's test hook kills): at the next start every file of a set is as it
// was before or as it is after, never missing, and the start says what it
// repaired. Also the journal's own cases: a set decided by a check, a set of a
// writer that still runs, and leftovers of older versions beside a missing file.
#include "base/FileSetJournal.h"
#include "base/FileSetWriter.h"
#include "base/Log.h"
#include "tests/support/KillAtStep.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

class FileSetKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SetLogFolder(m_dir.filePath("log"));
        m_out = m_dir.filePath("out");
        QDir().mkpath(m_out);
    }
    void TearDown() override
    {
        TFileSetJournal::SetRegistry(QString());
        SetLogFolder(QString());
    }
    QString Out(const QString& name) const { return m_out + QLatin1Char('/') + name; }

    QTemporaryDir m_dir;
    QString m_out;
};

struct TMember {
    const char* Name;
    QByteArray Old; // empty: no file before
    QByteArray New;
};

} // namespace

// A set written with a kill at every step of the writer in turn, until the
// writer gets through: after the next start's recovery the members are all old
// or all new, no member is missing that was there, and nothing of the writer
// is left in the folder. Recovery says what it did whenever it found work.
TEST_F(FileSetKill, AKillAtAnyStepLeavesEveryFileAsBeforeOrAsAfter)
{
    const QByteArray large(2 * 1024 * 1024, 'L');
    struct TCase {
        const char* Name;
        QVector<TMember> Members;
    } cases[] = {
        {"one file replaced", {{"Bellwyn.xml", "<alt/>", "<neu/>"}}},
        {"one large file replaced", {{"EXTF_Buchungen.csv", large, "neu"}}},
        {"settings pair",
         {{"Bellwyn.xml", "<alt/>", "<neu/>"}, {"BellwynFiles.xml", "<alt-files/>", "<neu-files/>"}}},
        {"DATEV batch: months and master data, one new",
         {{"EXTF_01.csv", "jan alt", "jan neu"},
          {"EXTF_02.csv", "feb alt", "feb neu"},
          {"EXTF_03.csv", QByteArray(), "mar neu"},
          {"EXTF_Debitoren.csv", large, "stamm neu"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int finishedAt = 0;
        QStringList killedAt;
        for (int step = 1; step < 40 && finishedAt == 0; ++step) {
            SCOPED_TRACE(step);
            QDir(m_out).removeRecursively();
            QDir().mkpath(m_out);
            for (const TMember& m : c.Members)
                if (!m.Old.isEmpty())
                    WriteFile(Out(m.Name), m.Old);
            const TKillRun run = RunKilledAtStep(step, [&] {
                TFileSetWriter set;
                for (const TMember& m : c.Members) {
                    QIODevice* out = set.Open(Out(m.Name));
                    if (!out || out->write(m.New) != m.New.size())
                        std::_Exit(3);
                }
                if (!set.Commit())
                    std::_Exit(4);
                TFileSetWriter::WaitForRemovals();
            });
            ASSERT_NE(run.Result, TKillRun::Failed);
            if (run.Result == TKillRun::Finished)
                finishedAt = step;
            else
                killedAt << run.Step;

            const QStringList repaired = TFileSetJournal::Recover({m_out});
            int asBefore = 0;
            int asAfter = 0;
            QStringList names;
            for (const TMember& m : c.Members) {
                names << m.Name;
                const QByteArray now = ReadFile(Out(m.Name));
                const QByteArray before = m.Old.isEmpty() ? QByteArray("<fehlt>") : m.Old;
                if (now == before)
                    ++asBefore;
                if (now == m.New)
                    ++asAfter;
                EXPECT_TRUE(now == before || now == m.New) << m.Name << ": " << now.left(40).toStdString();
            }
            const int n = int(c.Members.size());
            EXPECT_TRUE(asBefore == n || asAfter == n) << "a set is never half old, half new";
            QStringList left = Entries(m_out);
            // Killed before the journal is there (the files written, nothing
            // renamed yet), the temporary files stay beside the old files.
            if (run.Step == QLatin1String("written"))
                left = left.filter(QRegularExpression(QStringLiteral("^[^.]")));
            names.sort();
            QStringList present;
            for (const QString& name : names)
                if (Entries(m_out).contains(name))
                    present << name;
            EXPECT_EQ(left, present) << "nothing of the writer is left";
            // A set, or a large file (which keeps a second name while it is
            // replaced), goes under a journal: once that is there, the start
            // has work to do and says so.
            const bool journaled = n > 1 || c.Members[0].Old.size() >= 1024 * 1024;
            if (journaled && run.Result == TKillRun::Killed && run.Step != QLatin1String("written")
                && run.Step != QLatin1String("finished")) {
                ASSERT_EQ(repaired.size(), 1) << run.Step.toStdString();
                EXPECT_TRUE(repaired[0].startsWith(QStringLiteral("Das Schreiben der Dateien\n")
                                                   + QDir::toNativeSeparators(Out(c.Members[0].Name))))
                    << repaired[0].toStdString();
                EXPECT_TRUE(repaired[0].endsWith(asAfter == n ? QStringLiteral("ist jetzt abgeschlossen.")
                                                              : QStringLiteral("die Dateien sind wie vorher.")))
                    << repaired[0].toStdString();
            } else {
                EXPECT_TRUE(repaired.isEmpty()) << repaired.join('\n').toStdString();
            }
        }
        EXPECT_GT(finishedAt, 1) << "the writer got through in the end";
        EXPECT_FALSE(killedAt.isEmpty());
        if (c.Members.size() > 1)
            EXPECT_TRUE(killedAt.contains("renamed") && killedAt.contains("commit") && killedAt.contains("backup"))
                << killedAt.join(',').toStdString();
    }
}

// The settings files of older versions were moved aside before the new file
// was renamed in; killed in between, only the hidden copy was left. The start
// puts the newest copy back under its name and says so; beside a file that is
// there, copies stay as they are.
TEST_F(FileSetKill, ACopyBesideAMissingFileIsPutBack)
{
    WriteFile(Out(".Bellwyn.xml.old-a1B2c3"), "<aelter/>");
    WriteFile(Out(".Bellwyn.xml.old-Z9y8X7"), "<letzter/>");
    QFile older(Out(".Bellwyn.xml.old-a1B2c3"));
    ASSERT_TRUE(older.open(QIODevice::ReadWrite));
    older.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    older.close();
    WriteFile(Out("BellwynFiles.xml"), "<da/>");
    WriteFile(Out(".BellwynFiles.xml.old-qqqqqq"), "<alt/>");
    // The old copy of a finished set, left where a kill cut its removal short.
    WriteFile(Out("EXTF_Buchungen.csv"), "neu");
    WriteFile(Out(".EXTF_Buchungen.csv.bak-T5H5xC"), "alt");

    const QStringList repaired = TFileSetJournal::Recover({m_out});
    ASSERT_EQ(repaired.size(), 1);
    EXPECT_EQ(repaired[0], QStringLiteral("Die Datei\n%1\nfehlte; sie wurde aus der beim Speichern angelegten "
                                          "Sicherung\n%2\nwiederhergestellt.")
                               .arg(QDir::toNativeSeparators(Out("Bellwyn.xml")),
                                    QDir::toNativeSeparators(Out(".Bellwyn.xml.old-Z9y8X7"))));
    EXPECT_EQ(ReadFile(Out("Bellwyn.xml")), "<letzter/>");
    EXPECT_EQ(ReadFile(Out("BellwynFiles.xml")), "<da/>");
    EXPECT_TRUE(QFile::exists(Out(".BellwynFiles.xml.old-qqqqqq")));
    EXPECT_FALSE(QFile::exists(Out(".EXTF_Buchungen.csv.bak-T5H5xC")));
    EXPECT_EQ(ReadFile(Out("EXTF_Buchungen.csv")), "neu");
    EXPECT_TRUE(TFileSetJournal::Recover({m_out}).isEmpty()) << "nothing more to do";
}

// A set prepared under a check (an OSS return with its archive entry) and left
// when the program was killed: the check decides. Yes completes the set, no
// takes it back, and a check that cannot answer leaves it for a later start.
TEST_F(FileSetKill, APreparedSetIsDecidedByItsCheck)
{
    struct TCase {
        const char* Name;
        TFileSetJournal::TAnswer Answer;
        QByteArray Expected;
        const char* Says;
    } cases[] = {
        {"entry made", TFileSetJournal::TAnswer::Yes, "neu", "ist jetzt abgeschlossen."},
        {"entry not made", TFileSetJournal::TAnswer::No, "alt", "die Dateien sind wie vorher."},
        {"archive unreadable", TFileSetJournal::TAnswer::Unknown, "alt",
         "kann noch nicht entschieden werden:\nArchiv gesperrt\nDie Dateien bleiben unverändert."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(m_out).removeRecursively();
        QDir().mkpath(m_out);
        WriteFile(Out("2024_Q1.CSV"), "alt");
        const TKillRun run = RunKilledAtStep(1000, [&] {
            TFileSetWriter set;
            set.Open(Out("2024_Q1.CSV"))->write("neu");
            if (!set.Prepare(QStringLiteral("Probe"), QStringLiteral("lauf-7")))
                std::_Exit(4);
            // Killed where the archive's entry would be made.
            ::kill(::getpid(), SIGKILL);
        });
        ASSERT_EQ(run.Result, TKillRun::Killed);
        QString asked;
        TFileSetJournal::SetCheck(QStringLiteral("Probe"), [&](const QString& argument, QString* reason) {
            asked = argument;
            *reason = QStringLiteral("Archiv gesperrt");
            return c.Answer;
        });
        const QStringList repaired = TFileSetJournal::Recover({m_out});
        TFileSetJournal::SetCheck(QStringLiteral("Probe"), {});
        EXPECT_EQ(asked, "lauf-7");
        ASSERT_EQ(repaired.size(), 1);
        EXPECT_TRUE(repaired[0].endsWith(QString::fromUtf8(c.Says))) << repaired[0].toStdString();
        EXPECT_EQ(ReadFile(Out("2024_Q1.CSV")), c.Expected);
        const bool undecided = c.Answer == TFileSetJournal::TAnswer::Unknown;
        EXPECT_EQ(Entries(m_out).size(), undecided ? 4 : 1) << Entries(m_out).join(',').toStdString();
        if (undecided) {
            // Decided at a later start once the check answers.
            TFileSetJournal::SetCheck(QStringLiteral("Probe"),
                                      [](const QString&, QString*) { return TFileSetJournal::TAnswer::Yes; });
            EXPECT_EQ(TFileSetJournal::Recover({m_out}).size(), 1);
            TFileSetJournal::SetCheck(QStringLiteral("Probe"), {});
            EXPECT_EQ(ReadFile(Out("2024_Q1.CSV")), "neu");
            EXPECT_EQ(Entries(m_out), QStringList{"2024_Q1.CSV"});
        }
    }
}

// The journal of a writer that still runs is locked: a start beside it (a
// second program on another settings folder, the same export folder) leaves
// it alone. Discarding the prepared set puts everything back.
TEST_F(FileSetKill, TheSetOfAWriterThatStillRunsIsLeftAlone)
{
    WriteFile(Out("a.csv"), "alt a");
    TFileSetWriter set;
    set.Open(Out("a.csv"))->write("neu a");
    set.Open(Out("b.csv"))->write("neu b");
    ASSERT_TRUE(set.Prepare(QStringLiteral("Probe"), QString()));
    EXPECT_TRUE(TFileSetJournal::Recover({m_out}).isEmpty());
    EXPECT_EQ(ReadFile(Out("a.csv")), "alt a");
    set.Discard();
    EXPECT_EQ(Entries(m_out), QStringList{"a.csv"});
    EXPECT_EQ(ReadFile(Out("a.csv")), "alt a");
}

// A set written to a folder the start does not look into (one chosen in a
// dialog) is found through the link in the registry folder.
TEST_F(FileSetKill, ASetInAFolderChosenInADialogIsFoundThroughTheRegistry)
{
    const QString home = m_dir.filePath("home");
    QDir().mkpath(home);
    TFileSetJournal::SetRegistry(home);
    WriteFile(Out("x_0.csv"), "alt 0");
    const TKillRun run = RunKilledAtStep(1000, [&] {
        TFileSetWriter set;
        set.Open(Out("x_0.csv"))->write("neu 0");
        set.Open(Out("x_1.csv"))->write("neu 1");
        set.Prepare(QString(), QString());
        ::kill(::getpid(), SIGKILL);
    });
    ASSERT_EQ(run.Result, TKillRun::Killed);
    const QStringList repaired = TFileSetJournal::Recover({home});
    ASSERT_EQ(repaired.size(), 1);
    EXPECT_TRUE(repaired[0].endsWith("die Dateien sind wie vorher.")) << repaired[0].toStdString();
    EXPECT_EQ(Entries(m_out), QStringList{"x_0.csv"});
    EXPECT_EQ(ReadFile(Out("x_0.csv")), "alt 0");
    EXPECT_TRUE(Entries(home + "/.bellwyn-journals").isEmpty());
}
