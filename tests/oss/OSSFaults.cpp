// The OSS files and the archive on a full disk: a file is written whole or not
// at all, the user reads path and reason, and a run is archived only together
// with the return filed from it.
#include "tests/oss/OSSTestSupport.h"
#include "tests/support/FindChild.h"
#include "tests/support/FileBytes.h"
#include "tests/support/GoldenFile.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/KillAtStep.h"

#include "base/FileSetJournal.h"

#include "oss/OSSDatabase.h"
#include "oss/RPOSSReport.h"
#include "oss/ui/MDLCreateOSS.h"
#include "settings/GloDATEV.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace OSSTest;

namespace {

const QString kFiller = QStringLiteral("Fuellung.bin");

// The files of a folder, hidden ones too, sorted.
QStringList Entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QStringList Sorted(QStringList names)
{
    names.sort();
    return names;
}

// What the archive holds: its runs, its rows and where its keys stand; "-" without an archive.
QString ArchiveState(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("-");
    TOSSDatabase archive(path, QStringLiteral("state"));
    if (!archive.Open())
        return QStringLiteral("unlesbar");
    QSqlQuery q(archive.Db());
    QStringList parts;
    for (const char* sql :
         {"select group_concat(ID || ':' || YEAR || '/' || QUARTER, ',') from (select * from OSSEXPORT order by ID)",
          "select count(*) from ORDERDETAIL",
          "select group_concat(name || '=' || seq, ',') from (select * from sqlite_sequence order by name)"})
        parts << (q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toString() : QStringLiteral("?"));
    return parts.join(QStringLiteral(" | "));
}

class OSSFullDisk : public TOSSQuarterFixture
{
protected:
    QStringList Errors()
    {
        QStringList texts;
        for (const TScriptedPrompt::Call& c : m_prompt->Calls())
            if (c.Type == TMsgDlgType::Error)
                texts << c.Text;
        return texts;
    }
    // Runs of the quarter in the archive.
    int Runs(int quarter) const
    {
        TOSSDatabase archive(ArchivePath(), QStringLiteral("runs"));
        if (!archive.Open())
            return -1;
        QSqlQuery q(archive.Db());
        return q.exec(QStringLiteral("select count(*) from OSSEXPORT where YEAR = 2024 and QUARTER = %1").arg(quarter))
                       && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
    QTemporaryDir m_tmp;
};

} // namespace

#ifdef Q_OS_LINUX

// Every OSS file on a full export folder: the file of the same name stays as
// it was, no temporary file is left, the message names the file and the full
// disk, and the run is not in the archive. Once there is room the same run
// writes the file and is archived once.
TEST_F(OSSFullDisk, EveryFileOnAFullDiskLeavesTheOldOneAndTheArchiveAsTheyWere)
{
    TSmallFileSystem small(m_tmp.filePath(QStringLiteral("export")), 256);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString folder = small.Folder();
    GlobalLocal->DATEV->Paths.Postversand = folder + QLatin1Char('/');

    struct TCase
    {
        const char* Name;
        QString File;
        bool Asks;            // the question before an existing file is replaced
        bool EarlierArchive;  // the archive holds a run of Q2 already
        std::function<bool(TOSS&)> Write;
    };
    const TCase cases[] = {
        {"return file, first run of the archive", QStringLiteral("2024_Q1.CSV"), true, false,
         [](TOSS& oss) { return !oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty(); }},
        {"return file", QStringLiteral("2024_Q1.CSV"), true, true,
         [](TOSS& oss) { return !oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty(); }},
        {"Austrian file", QStringLiteral("2024_Q1_AT.TXT"), true, true,
         [](TOSS& oss) { return !oss.CreateAustrianReportFile(2024, QStringLiteral("Q1"), nullptr).isEmpty(); }},
        {"PDF report", QStringLiteral("OSS-Report-Q1-2024.pdf"), false, true,
         [&folder](TOSS& oss) {
             QString pdf;
             return oss.CreatePdfReport(pdf, folder, QStringLiteral("2024"), QStringLiteral("Q1"), true, true);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(ArchivePath());
        if (c.EarlierArchive) {
            ASSERT_TRUE(Engine().ReadQuarter(2024, 2, nullptr));
            ASSERT_TRUE(m_engine->Archive.ArchiveExport());
        }
        const QString before = ArchiveState(ArchivePath());
        const QString file = folder + QLatin1Char('/') + c.File;
        const QByteArray old = "bisher eingereicht: " + c.File.toUtf8();
        WriteBytes(file, old);
        TOSS_JTL& oss = Engine();
        oss.ShowReportPreview = [](TRPOSSReport&) {};
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        FillUp(folder, kFiller);

        m_prompt->Clear();
        if (c.Asks)
            m_prompt->Script({Btn::Yes});
        EXPECT_FALSE(c.Write(oss));
        EXPECT_EQ(ReadAll(file), old);
        EXPECT_EQ(Entries(folder), Sorted({c.File, kFiller}));
        const QStringList errors = Errors();
        ASSERT_EQ(errors.size(), 1) << errors.join(QStringLiteral("\n---\n")).toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die Datei\n") + QDir::toNativeSeparators(file)
                                         + QStringLiteral("\nkonnte nicht geschrieben werden:\nDer Datenträger ist voll.")))
            << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QStringLiteral("Der Lauf wurde nicht archiviert."))) << errors[0].toStdString();
        EXPECT_EQ(ArchiveState(ArchivePath()), before);
        EXPECT_TRUE(oss.Archive.HasTempDatabase());

        QFile::remove(folder + QLatin1Char('/') + kFiller);
        if (c.Asks)
            m_prompt->Script({Btn::Yes});
        EXPECT_TRUE(c.Write(oss));
        const QByteArray written = ReadAll(file);
        EXPECT_NE(written, old);
        EXPECT_GT(written.size(), 5);
        EXPECT_EQ(Runs(1), 1);
        EXPECT_EQ(Entries(folder), QStringList{c.File});
        QFile::remove(file);
        m_engine.reset();
    }
}

// "Elster OSS Datei erzeugen" with the export folder on a full disk: no return
// is left there, not even an empty one, the user is told, the quarter is not
// recorded as filed, and the button stays for a second try, which then files
// and archives it.
TEST_F(OSSFullDisk, TheReturnOnAFullDiskIsNeitherLeftEmptyNorArchivedAndCanBeWrittenAgain)
{
    TSmallFileSystem small(m_tmp.filePath(QStringLiteral("export")), 256);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString folder = small.Folder();
    GlobalLocal->DATEV->Paths.Postversand = folder + QLatin1Char('/');
    const QString file = folder + QStringLiteral("/2024_Q1.CSV");

    TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
    dialog.Init();
    dialog.show();
    int previews = 0;
    dialog.Engine()->ShowReportPreview = [&previews](TRPOSSReport&) { ++previews; };
    QTest::mouseClick(Child<QToolButton>(dialog, "TBReadOrders"), Qt::LeftButton);
    QToolButton* create = Child<QToolButton>(dialog, "TBCreateOSS");
    ASSERT_TRUE(create->isEnabled());
    FillUp(folder, kFiller);

    m_prompt->Clear();
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_FALSE(QFileInfo::exists(file)) << QFileInfo(file).size() << " bytes";
    EXPECT_EQ(Entries(folder), QStringList{kFiller});
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(ArchiveState(ArchivePath()), QStringLiteral("-"));
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(Child<QToolButton>(dialog, "TBCreateOSSAT")->isEnabled());
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QDir::toNativeSeparators(file))) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Der Datenträger ist voll."))) << errors[0].toStdString();

    QFile::remove(folder + QLatin1Char('/') + kFiller);
    m_prompt->Clear();
    QTest::mouseClick(create, Qt::LeftButton);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
    EXPECT_EQ(ReadAll(file), ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/oss/2024_Q1.CSV")));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(Runs(1), 1);
    EXPECT_FALSE(create->isEnabled());
    dialog.close();
}

// The return fails on a full disk in an archive whose entries cannot be taken
// back out: the return is forced to the disk before its run is entered, so
// the full disk is found first, no entry is made (none has to be taken back),
// and the return written later from the same read gets exactly one entry.
TEST_F(OSSFullDisk, AFullDiskIsFoundBeforeTheRunIsEnteredAndTheReturnIsEnteredOnceLater)
{
    TSmallFileSystem small(m_tmp.filePath(QStringLiteral("export")), 256);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    const QString folder = small.Folder();
    GlobalLocal->DATEV->Paths.Postversand = folder + QLatin1Char('/');
    ASSERT_TRUE(Engine().ReadQuarter(2024, 2, nullptr));
    ASSERT_TRUE(m_engine->Archive.ArchiveExport());
    {
        TOSSDatabase archive(ArchivePath(), QStringLiteral("lock"));
        ASSERT_TRUE(archive.Open());
        QSqlQuery q(archive.Db());
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON OSSEXPORT "
                                          "BEGIN SELECT RAISE(ABORT, 'Einträge bleiben'); END")));
    }
    const QString file = folder + QStringLiteral("/2024_Q1.CSV");
    const QByteArray old("#v1.1\r\n");
    WriteBytes(file, old);
    TOSS_JTL& oss = Engine();
    oss.ShowReportPreview = [](TRPOSSReport&) {};
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    FillUp(folder, kFiller);

    m_prompt->Clear();
    m_prompt->Script({Btn::Yes});
    EXPECT_EQ(oss.CreateOSSReportFile(2024, QStringLiteral("Q1")), QString());
    EXPECT_EQ(ReadAll(file), old);
    const QStringList errors = Errors();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die Datei\n") + QDir::toNativeSeparators(file)
                                     + QStringLiteral("\nkonnte nicht geschrieben werden:\nDer Datenträger ist voll.")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Der Lauf wurde nicht archiviert."))) << errors[0].toStdString();
    EXPECT_EQ(Runs(1), 0);
    EXPECT_FALSE(oss.Archive.RunArchived());
    EXPECT_TRUE(oss.Archive.HasTempDatabase());

    QFile::remove(folder + QLatin1Char('/') + kFiller);
    m_prompt->Clear();
    m_prompt->Script({Btn::Yes});
    EXPECT_FALSE(oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty());
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('\n').toStdString();
    EXPECT_EQ(ReadAll(file), ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/oss/2024_Q1.CSV")));
    EXPECT_EQ(Runs(1), 1);
    m_engine.reset();
}

// The temporary database of the read cannot be created (its folder is on a
// full disk): the read fails and says so, and no return is written from it.
TEST_F(OSSFullDisk, WithoutItsTemporaryDatabaseTheReadFailsAndNothingIsFiled)
{
    const QString exportFolder = m_tmp.filePath(QStringLiteral("export"));
    GlobalLocal->DATEV->Paths.Postversand = exportFolder + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(exportFolder));
    const QString file = exportFolder + QStringLiteral("/2024_Q1.CSV");
    const QByteArray old("#v1.1\r\n");
    WriteBytes(file, old);
    TSmallFileSystem small(QFileInfo(ArchivePath()).absolutePath(), 128);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    FillUp(small.Folder(), kFiller);

    TOSS_JTL& oss = Engine();
    EXPECT_FALSE(oss.ReadQuarter(2024, 1, nullptr));
    EXPECT_FALSE(oss.Archive.HasTempDatabase());
    EXPECT_EQ(oss.TAOSS->RecordCount(), 0);
    QStringList errors = Errors();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die temporäre OSS-Datenbank\n") + small.Folder() + QLatin1Char('/')))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("Die Belege werden nicht verarbeitet"))) << errors[0].toStdString();
    EXPECT_EQ(Entries(small.Folder()), QStringList{kFiller});

    // A return asked for all the same is not written: its run could not be archived.
    m_prompt->Clear();
    m_prompt->Script({Btn::Yes});
    EXPECT_EQ(oss.CreateOSSReportFile(2024, QStringLiteral("Q1")), QString());
    EXPECT_EQ(ReadAll(file), old);
    EXPECT_EQ(Entries(exportFolder), QStringList{QStringLiteral("2024_Q1.CSV")});
    errors = Errors();
    ASSERT_EQ(errors.size(), 2) << errors.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die OSS-Daten konnten nicht archiviert werden:")));
    EXPECT_EQ(errors[1], QStringLiteral("Die Datei\n%1\nwurde nicht geschrieben, weil der Lauf nicht archiviert werden "
                                        "konnte.")
                             .arg(QDir::toNativeSeparators(file)));
    EXPECT_EQ(Entries(small.Folder()), QStringList{kFiller});

    // With room again the read and the return go through.
    QFile::remove(small.Folder() + QLatin1Char('/') + kFiller);
    m_prompt->Clear();
    ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
    m_prompt->Script({Btn::Yes});
    EXPECT_FALSE(oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty());
    EXPECT_EQ(Runs(1), 1);
    m_engine.reset();
}

// The archive refuses the run (its disk is full): the failure is told, no
// return is written, and the archive keeps what it held.
TEST_F(OSSFullDisk, ARunTheArchiveRefusesIsToldAndWritesNoReturn)
{
    const QString exportFolder = m_tmp.filePath(QStringLiteral("export"));
    GlobalLocal->DATEV->Paths.Postversand = exportFolder + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(exportFolder));
    TSmallFileSystem small(QFileInfo(ArchivePath()).absolutePath(), 512);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    ASSERT_TRUE(Engine().ReadQuarter(2024, 2, nullptr));
    ASSERT_TRUE(m_engine->Archive.ArchiveExport());
    const QString before = ArchiveState(ArchivePath());
    const QString file = exportFolder + QStringLiteral("/2024_Q1_AT.TXT");
    const QByteArray old("<Erklaerungen>\r\n</Erklaerungen>\r\n");
    WriteBytes(file, old);

    struct TCase
    {
        const char* Name;
        QString File;
        std::function<bool(TOSS&)> Write;
    };
    const TCase cases[] = {
        {"return file", QStringLiteral("2024_Q1.CSV"),
         [](TOSS& oss) { return !oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty(); }},
        {"Austrian file", QStringLiteral("2024_Q1_AT.TXT"),
         [](TOSS& oss) { return !oss.CreateAustrianReportFile(2024, QStringLiteral("Q1"), nullptr).isEmpty(); }},
        {"archive alone", QString(), [](TOSS& oss) { return oss.Archive.ArchiveExport(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOSS_JTL& oss = Engine();
        oss.ShowReportPreview = [](TRPOSSReport&) {};
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        FillUp(small.Folder(), kFiller);
        m_prompt->Clear();
        m_prompt->Script({Btn::Yes});
        EXPECT_FALSE(c.Write(oss));
        const QStringList errors = Errors();
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Die OSS-Daten konnten nicht archiviert werden:")))
            << errors[0].toStdString();
        if (!c.File.isEmpty()) {
            ASSERT_EQ(errors.size(), 2) << errors.join(QStringLiteral("\n---\n")).toStdString();
            EXPECT_TRUE(errors[1].contains(QDir::toNativeSeparators(exportFolder + QLatin1Char('/') + c.File)));
        }
        EXPECT_EQ(ReadAll(file), old);
        EXPECT_EQ(Entries(exportFolder), QStringList{QStringLiteral("2024_Q1_AT.TXT")});
        EXPECT_EQ(ArchiveState(ArchivePath()), before);
        // The run can still be archived once there is room.
        EXPECT_TRUE(oss.Archive.HasTempDatabase());
        QFile::remove(small.Folder() + QLatin1Char('/') + kFiller);
        m_engine.reset();
    }
}


// "Elster OSS Datei erzeugen" killed at each step of the file writer in turn
// (the archive's entry is made between the writer's preparation and its
// renames): at the next start the archive and the folder agree, the return is
// there exactly when its run is archived, and a quarter that is not filed can
// be filed again without "Das Quartal wurde schon exportiert!".
TEST_F(OSSFullDisk, AKillWhileTheReturnIsFiledLeavesArchiveAndFolderInAgreement)
{
    const QString folder = m_tmp.filePath(QStringLiteral("export"));
    QDir().mkpath(folder);
    GlobalLocal->DATEV->Paths.Postversand = folder + QLatin1Char('/');
    const QString file = folder + QStringLiteral("/2024_Q1.CSV");
    int finished = 0;
    QStringList steps;
    for (int step = 1; step < 30 && finished == 0; ++step) {
        SCOPED_TRACE(step);
        QFile::remove(ArchivePath());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        TOSS_JTL& oss = Engine();
        ASSERT_TRUE(oss.ReadQuarter(2024, 1, nullptr));
        const TKillRun run = RunKilledAtStep(step, [&oss] {
            std::_Exit(oss.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty() ? 5 : 0);
        });
        ASSERT_NE(run.Result, TKillRun::Failed);
        if (run.Result == TKillRun::Finished)
            finished = step;
        else
            steps << run.Step;
        m_engine.reset();

        // The next start.
        TOSSArchive::RegisterArchiveCheck();
        const QStringList repaired = TFileSetJournal::Recover({folder});
        const bool filed = QFileInfo::exists(file);
        const int runs = QFileInfo::exists(ArchivePath()) && QFileInfo(ArchivePath()).size() > 0 ? Runs(1) : 0;
        EXPECT_EQ(runs, filed ? 1 : 0) << run.Step.toStdString();
        if (filed) {
            EXPECT_EQ(ReadAll(file), ReadAll(QStringLiteral(BELLWYN_FIXTURES_DIR "/oss/2024_Q1.CSV")));
        }
        // Killed before the journal is there, the return's temporary file stays.
        QStringList entries = Entries(folder);
        if (run.Step == QLatin1String("written"))
            entries = entries.filter(QRegularExpression(QStringLiteral("^[^.]")));
        EXPECT_EQ(entries, filed ? QStringList{QStringLiteral("2024_Q1.CSV")} : QStringList())
            << run.Step.toStdString();
        if (run.Result == TKillRun::Killed && run.Step != QLatin1String("written")
            && run.Step != QLatin1String("finished")) {
            ASSERT_EQ(repaired.size(), 1) << run.Step.toStdString();
            EXPECT_TRUE(repaired[0].endsWith(filed ? QStringLiteral("ist jetzt abgeschlossen.")
                                                   : QStringLiteral("die Dateien sind wie vorher.")))
                << repaired[0].toStdString();
        }
        if (!filed) {
            // Filed again, the quarter is not taken for one filed already.
            m_prompt->Clear();
            TOSS_JTL& again = Engine();
            ASSERT_TRUE(again.ReadQuarter(2024, 1, nullptr));
            for (const auto& c : m_prompt->Calls())
                EXPECT_FALSE(c.Text.contains(QStringLiteral("schon exportiert"))) << c.Text.toStdString();
            EXPECT_FALSE(again.CreateOSSReportFile(2024, QStringLiteral("Q1")).isEmpty());
            EXPECT_EQ(Runs(1), 1);
            m_engine.reset();
        }
    }
    EXPECT_GT(finished, 1);
    EXPECT_TRUE(steps.contains(QStringLiteral("decided")) && steps.contains(QStringLiteral("renamed")))
        << steps.join(',').toStdString();
}

#endif
