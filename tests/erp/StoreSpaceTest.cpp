// A read whose documents the store's folder cannot hold is refused before it
// starts, with the folder, its free space and the need; where the free space
// or the number of documents is unknown the read goes on.
#include "tests/support/PeriodReadFixture.h"
#include "tests/support/SalesReadRun.h"
#include "tests/support/SmallFileSystem.h"
#include "tests/support/StandIn.h"
#include "tests/support/StandInData.h"

#include "erp/store/StoreSpace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Installs a free-space source for the test's lifetime.
struct TScopedFreeSpace {
    explicit TScopedFreeSpace(TStoreSpace::TFreeSpaceSource source) { TStoreSpace::SetFreeSpaceSource(std::move(source)); }
    ~TScopedFreeSpace() { TStoreSpace::SetFreeSpaceSource({}); }
};

constexpr qint64 kMiB = 1024 * 1024;

} // namespace

TEST(StoreSpace, ComparesTheFreeSpaceWithTheDocumentsNeed)
{
    QTemporaryDir dir;
    const QString store = dir.filePath(QStringLiteral("store.db"));
    const QString folder = QDir::toNativeSeparators(dir.path());
    struct TCase {
        const char* Name;
        qint64 Free;       // what the file system says (-1: it cannot tell)
        qint64 StoreSize;  // the store file's size now (-1: no file)
        qint64 Documents;  // what the count finds (-1: it failed)
        bool Enough;
        bool Counted;      // whether the documents were counted at all
        QString Told;      // the part of the message that gives the figures
    };
    const TCase cases[] = {
        {"enough room", 10 * kMiB, -1, 1000, true, true, {}},
        {"exactly enough", 1000 * TStoreSpace::kBytesPerDocument, -1, 1000, true, true, {}},
        {"one byte short", 1000 * TStoreSpace::kBytesPerDocument - 1, -1, 1000, false, true,
         QStringLiteral("sind nur 1 MB frei; für 1.000 Belege werden etwa 2 MB benötigt.")},
        {"not enough for a large year", 500 * kMiB, -1, 1000000, false, true,
         QStringLiteral("sind nur 500 MB frei; für 1.000.000 Belege werden etwa 2,0 GB benötigt.")},
        {"the store's own file is room as well", 1 * kMiB, 1 * kMiB, 1000, true, true, {}},
        {"no room and no file", 0, -1, 1, false, true,
         QStringLiteral("sind nur 0 MB frei; für 1 Beleg werden etwa 1 MB benötigt.")},
        {"nothing to read", 0, -1, 0, true, true, {}},
        {"the free space unknown: the read goes on, nothing counted", -1, -1, 1000000, true, false, {}},
        {"the count failed: the read goes on", 0, -1, -1, true, true, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile::remove(store);
        if (c.StoreSize >= 0) {
            QFile file(store);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_TRUE(file.resize(c.StoreSize));
        }
        QString asked;
        TScopedFreeSpace source([&](const QString& f) {
            asked = f;
            return c.Free;
        });
        bool counted = false;
        const TStoreSpaceVerdict verdict = TStoreSpace::Check(store, [&] {
            counted = true;
            return c.Documents;
        });
        EXPECT_EQ(QDir(asked), QDir(dir.path()));
        EXPECT_EQ(verdict.Enough, c.Enough);
        EXPECT_EQ(counted, c.Counted);
        if (c.Enough) {
            EXPECT_TRUE(verdict.Message.isEmpty()) << verdict.Message.toStdString();
            continue;
        }
        EXPECT_TRUE(verdict.Message.startsWith(QStringLiteral("Die Belege können nicht eingelesen werden: Für die "
                                                              "Belegdatenbank ist nicht genug Platz. Auf dem Laufwerk von ")
                                               + folder + QLatin1Char(' ')))
            << verdict.Message.toStdString();
        EXPECT_TRUE(verdict.Message.contains(c.Told)) << verdict.Message.toStdString();
    }
}

TEST(StoreSpace, TheFileSystemTellsItsFreeSpace)
{
    QTemporaryDir dir;
    EXPECT_GT(TStoreSpace::FreeBytes(dir.path()), 0);
}

namespace {

class StoreSpaceRead : public TPeriodReadFixture
{
protected:
    StoreSpaceRead() : TPeriodReadFixture(QDateTime(QDate(2025, 1, 15), QTime(10, 0))) {}

    void SetUp() override
    {
        TPeriodReadFixture::SetUp();
        m_small = std::make_unique<TSmallFileSystem>(m_place.filePath(QStringLiteral("tmp")), 512);
        if (!m_small->Mounted())
            GTEST_SKIP() << m_small->Reason().toStdString();
        m_hadTmpdir = qEnvironmentVariableIsSet("TMPDIR");
        m_tmpdir = qgetenv("TMPDIR");
        qputenv("TMPDIR", m_small->Folder().toUtf8());
        ASSERT_EQ(QDir::tempPath(), m_small->Folder());
        // The run's store lies in the small file system.
        m_smallRun = std::make_unique<TSalesReadRun>();
        ASSERT_TRUE(m_smallRun->Store().FileName().startsWith(QDir::toNativeSeparators(m_small->Folder())));

        QString error;
        std::unique_ptr<TStandInWriter> writer = OpenStandInWriter(m_file, &error);
        ASSERT_TRUE(writer) << error.toStdString();
        writer->AddCompany(LindenhofCompany());
        const int customer = writer->AddCustomer(LeipzigCustomer());
        // Three invoices in May, 1,000 in June: more than 512 KiB hold.
        for (int i = 1; i <= 1003; ++i) {
            TStandInInvoice inv;
            inv.Customer = customer;
            inv.InvoiceNo = QStringLiteral("RE-%1").arg(i);
            inv.Created = i <= 3 ? QDateTime(QDate(2024, 5, i), QTime(9, 0))
                                 : QDateTime(QDate(2024, 6, 1 + i % 28), QTime(9, 0));
            inv.Positions << StandInPosition(QStringLiteral("A-1"), QStringLiteral("Becher"), 1.0, 10.0 + i, 19.0);
            writer->AddInvoice(inv);
        }
        ASSERT_TRUE(writer->Commit());
    }
    void TearDown() override
    {
        m_smallRun.reset();
        if (m_small && m_small->Mounted()) {
            if (m_hadTmpdir)
                qputenv("TMPDIR", m_tmpdir);
            else
                qunsetenv("TMPDIR");
        }
        TPeriodReadFixture::TearDown();
        m_small.reset();
    }

    QTemporaryDir m_place;
    std::unique_ptr<TSmallFileSystem> m_small;
    std::unique_ptr<TSalesReadRun> m_smallRun;
    QByteArray m_tmpdir;
    bool m_hadTmpdir = false;
};

} // namespace

// May fits; May and June do not: that read is refused before it starts, with
// the folder and the figures, and the store still holds May's documents.
TEST_F(StoreSpaceRead, AReadThatCannotFitIsRefusedAndTheStoreStaysAsItWas)
{
    TSalesReadResult may = m_smallRun->Read(m_file, QDate(2024, 5, 1), QDate(2024, 5, 31));
    ASSERT_TRUE(may.Success) << may.StopReason.toStdString();
    ASSERT_EQ(m_smallRun->Orders().size(), 3);
    const QString storeFile = m_smallRun->Store().FileName();
    const qint64 storeSize = QFileInfo(storeFile).size();

    const TSalesReadResult both = m_smallRun->Read(m_file, QDate(2024, 5, 1), QDate(2024, 6, 30));
    EXPECT_FALSE(both.Success);
    EXPECT_TRUE(both.StopReason.contains(QStringLiteral("Auf dem Laufwerk von ") + QDir::toNativeSeparators(m_small->Folder())
                                         + QStringLiteral(" sind nur ")))
        << both.StopReason.toStdString();
    EXPECT_TRUE(both.StopReason.contains(QStringLiteral("; für 1.003 Belege werden etwa 2 MB benötigt.")))
        << both.StopReason.toStdString();
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
    // The store is as the May read left it.
    EXPECT_EQ(m_smallRun->Store().FileName(), storeFile);
    EXPECT_EQ(QFileInfo(storeFile).size(), storeSize);
    QStringList numbers;
    for (const TStoreRow& row : m_smallRun->Orders())
        numbers << Field(row, "RechNo");
    numbers.sort();
    EXPECT_EQ(numbers, QStringList({QStringLiteral("RE-1"), QStringLiteral("RE-2"), QStringLiteral("RE-3")}));
}

// A read that fits by the estimate but meets a full folder on the way (the
// estimate is told there is room): the write that fails ends the read as failed,
// with the store's reason, and no success is reported for what was not stored.
TEST_F(StoreSpaceRead, AStoreThatFillsDuringTheReadFailsTheReadWithTheReason)
{
    const TScopedFreeSpace plenty([](const QString&) { return qint64(1024) * kMiB; });
    TSalesReadResult both;
    QString raised;
    try {
        both = m_smallRun->Read(m_file, QDate(2024, 5, 1), QDate(2024, 6, 30));
    } catch (const EOrderTablesError& e) {
        raised = e.Message();
    }
    EXPECT_FALSE(both.Success);
    // The reason reaches the caller: raised, or as the read's stop reason.
    const QString reason = raised.isEmpty() ? both.StopReason + both.Messages.join(QLatin1Char('\n')) : raised;
    EXPECT_TRUE(reason.contains(QStringLiteral("full"), Qt::CaseInsensitive)
                || reason.contains(QStringLiteral("voll"), Qt::CaseInsensitive))
        << reason.toStdString();
}
