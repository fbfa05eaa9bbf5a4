// The document stores in the temporary folder: a program that was killed
// leaves its store behind (tens of megabytes); the next start removes the
// stores whose program is gone and leaves those of running programs alone.
#include "erp/store/OrderTables.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The number of a process that has ended.
pid_t EndedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}
}

TEST(StoreLeftovers, StoresOfEndedProgramsAreRemovedAndOthersStay)
{
    QTemporaryDir temp;
    const QByteArray before = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const QString dead = QString::number(EndedProcess());
    const QString own = QString::number(QCoreApplication::applicationPid());
    auto make = [&temp](const QString& name, qint64 ageSeconds = 0) {
        QFile f(temp.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("SQLite format 3");
        f.flush();
        if (ageSeconds > 0)
            f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime);
    };
    make("bellwyn-store-" + dead + "-aB3dE9.db");              // killed program
    make("bellwyn-store-" + own + "-xY7zQ1.db");               // a program that runs
    make("bellwyn-store-" + dead + "-Lk2Lk2.db");              // locked (its program is another one by now)
    make("bellwyn-store-Old123.db", 2 * 24 * 3600);            // an older version's, two days old
    make("bellwyn-store-New123.db");                           // an older version's, maybe still running
    make("notes-" + dead + ".db");
    const int locked = ::open(QFile::encodeName(temp.filePath("bellwyn-store-" + dead + "-Lk2Lk2.db")).constData(), O_RDWR);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX), 0);

    EXPECT_EQ(TOrderTables::RemoveStoresOfEndedPrograms(), 2);
    QStringList left = QDir(temp.path()).entryList(QDir::Files, QDir::Name);
    QStringList expected{"bellwyn-store-" + dead + "-Lk2Lk2.db", "bellwyn-store-" + own + "-xY7zQ1.db",
                         "bellwyn-store-New123.db", "notes-" + dead + ".db"};
    expected.sort();
    EXPECT_EQ(left, expected);
    ::close(locked);

    // A store of this program is locked while it is open and gone with it.
    {
        TOrderTables store;
        const QStringList mine = QDir(temp.path()).entryList({"bellwyn-store-" + own + "-*.db"}, QDir::Files);
        ASSERT_EQ(mine.size(), 2);
        EXPECT_EQ(TOrderTables::RemoveStoresOfEndedPrograms(), 1) << "only the one unlocked now";
    }
    EXPECT_EQ(QDir(temp.path()).entryList({"bellwyn-store-" + own + "-*.db"}, QDir::Files),
              QStringList{"bellwyn-store-" + own + "-xY7zQ1.db"});
    if (before.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", before);
}
