// A statement read ahead on a thread of its own: the caller gets its rows only
// under the key it was started with, a failure there is neither told nor gated
// (the caller runs the statement itself and tells it), and once the caller
// holds the rows a failing row is the caller's failure again.


#include "tests/support/DemoDatabase.h"

#include "erp/sql/SQLCont.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

class StatementAheadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_logDir.isValid());
        SetLogFolder(m_logDir.path());
        TDemoERPOptions options;
        options.Size = 40;
        m_db = std::make_unique<TDemoDatabase>(options);
        ASSERT_TRUE(m_db->Ok()) << m_db->Error().toStdString();
    }
    void TearDown() override
    {
        TSQLCont::InjectFailure(QString());
        m_db.reset();
        FreeSharedConnections();
        SetLogFolder(QString());
    }

    // The customers up to a key, in order.
    static std::function<void(TSQLCont&)> Customers(qint64 upTo, const QString& table = QStringLiteral("tKunde"))
    {
        return [upTo, table](TSQLCont& cont) {
            cont.AddSQL(QStringLiteral("select kKunde from ") + table + QStringLiteral(" where kKunde <= :upto order by kKunde"));
            cont.SetParamLargeInt(QStringLiteral("upto"), upTo);
        };
    }
    static QList<qint64> Keys(TSQLCont& cont)
    {
        QList<qint64> keys;
        for (int row = 0; row < cont.KeptRowCount(); ++row)
            keys << TSQLCont::LargeIntOfValue(cont.KeptValue(row, QStringLiteral("kKunde")));
        return keys;
    }
    QString LogText() const
    {
        QFile f(QDir(m_logDir.path()).filePath(QStringLiteral("log.txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir m_logDir;
    std::unique_ptr<TDemoDatabase> m_db;
};

} // namespace

TEST_F(StatementAheadTest, TheRowsServeOnlyTheStatementTheyWereReadFor)
{
    TSQLFailureGate gate;
    TStatementAhead ahead(m_db->Param(), QStringLiteral("Ahead"));
    // Nothing started: nothing to take.
    EXPECT_EQ(ahead.Take(QStringLiteral("a")), nullptr);

    // Taken under another key (the read went elsewhere): nothing; the next one is read anew.
    ahead.Start(QStringLiteral("up to 3"), Customers(3));
    EXPECT_EQ(ahead.Take(QStringLiteral("up to 4")), nullptr);
    EXPECT_EQ(ahead.Take(QStringLiteral("up to 3")), nullptr) << "a result is taken once at most";

    ahead.Start(QStringLiteral("up to 3"), Customers(3));
    TSQLCont* first = ahead.Take(QStringLiteral("up to 3"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Keys(*first), (QList<qint64>{1, 2, 3}));
    // Every row is kept: the driver holds no copy of them beside the caller's.
    EXPECT_FALSE(first->DriverResultOpen());

    // The next one is read into the other container while the caller reads the first.
    ahead.Start(QStringLiteral("up to 5"), Customers(5));
    EXPECT_EQ(Keys(*first), (QList<qint64>{1, 2, 3}));
    TSQLCont* second = ahead.Take(QStringLiteral("up to 5"));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(Keys(*second), (QList<qint64>{1, 2, 3, 4, 5}));
    // The rows are shown by range as the caller's own container shows them.
    second->ShowKeptRows(1, 2);
    EXPECT_EQ(second->FieldAsLargeInt(QStringLiteral("kKunde")), 2);
    second->Next();
    EXPECT_EQ(second->FieldAsLargeInt(QStringLiteral("kKunde")), 3);
    second->Next();
    EXPECT_TRUE(second->Eof());

    EXPECT_EQ(ahead.Started(), 3);
    EXPECT_EQ(ahead.Taken(), 2);
    EXPECT_FALSE(gate.Failed());
}

TEST_F(StatementAheadTest, AFailureAheadIsToldByTheCallerAndARowFailingLaterIsTheCallers)
{
    TSQLFailureGate gate;
    TStatementAhead ahead(m_db->Param(), QStringLiteral("Ahead"));
    // A statement that fails there: nothing to take, nothing logged or gated.
    ahead.Start(QStringLiteral("bad"), Customers(3, QStringLiteral("tNoSuchTable")));
    EXPECT_EQ(ahead.Take(QStringLiteral("bad")), nullptr);
    TSQLCont::InjectFailure(QStringLiteral("[unixODBC]Communication link failure, 08S01"), QStringLiteral("Ahead"));
    ahead.Start(QStringLiteral("injected"), Customers(3));
    EXPECT_EQ(ahead.Take(QStringLiteral("injected")), nullptr);
    TSQLCont::InjectFailure(QString());
    EXPECT_FALSE(gate.Failed());
    EXPECT_FALSE(LogText().contains(QStringLiteral("Communication link failure")));
    EXPECT_FALSE(LogText().contains(QStringLiteral("tNoSuchTable")));

    // Taken, its rows are the caller's: a row that fails now stops the read as any does.
    ahead.Start(QStringLiteral("good"), Customers(3));
    TSQLCont* rows = ahead.Take(QStringLiteral("good"));
    ASSERT_NE(rows, nullptr);
    rows->ShowKeptRows(0, 3);
    TSQLCont::InjectFailure(QStringLiteral("[unixODBC]Communication link failure, 08S01"), QStringLiteral("Ahead"));
    rows->Next();
    TSQLCont::InjectFailure(QString());
    EXPECT_TRUE(rows->Eof());
    EXPECT_TRUE(gate.Failed());
    EXPECT_TRUE(gate.ConnectionLost());
}

TEST_F(StatementAheadTest, AResultOfMoreRowsThanTheLimitIsLeftToTheCaller)
{
    TSQLFailureGate gate;
    TStatementAhead ahead(m_db->Param(), QStringLiteral("Ahead"));
    ahead.SetRowLimit(3);
    const struct {
        qint64 UpTo;
        bool Taken;
    } cases[] = {{4, false}, {3, true}, {2, true}, {5, false}};
    for (const auto& c : cases) {
        const QString key = QString::number(c.UpTo);
        ahead.Start(key, Customers(c.UpTo));
        TSQLCont* rows = ahead.Take(key);
        EXPECT_EQ(rows != nullptr, c.Taken) << c.UpTo;
        EXPECT_EQ(ahead.LastTakeOverLimit(), !c.Taken) << c.UpTo;
        if (rows)
            EXPECT_EQ(Keys(*rows).size(), c.UpTo);
    }
    EXPECT_FALSE(gate.Failed());
}

TEST_F(StatementAheadTest, ADatabaseThatCannotBeReachedIsNotTriedForEveryBatch)
{
    TStatementAhead ahead(StandInParam(QDir(m_logDir.path()).filePath(QStringLiteral("missing/none.sqlite"))),
                          QStringLiteral("Ahead"));
    ahead.Start(QStringLiteral("a"), Customers(3));
    EXPECT_EQ(ahead.Take(QStringLiteral("a")), nullptr);
    ahead.Start(QStringLiteral("b"), Customers(3));
    EXPECT_EQ(ahead.Take(QStringLiteral("b")), nullptr);
    EXPECT_EQ(ahead.Started(), 1);
}

TEST_F(StatementAheadTest, EndingWhileAStatementRunsWaitsForIt)
{
    for (int i = 0; i < 20; ++i) {
        TStatementAhead ahead(m_db->Param(), QStringLiteral("Ahead"));
        ahead.Start(QStringLiteral("a"), Customers(40));
    }
    SUCCEED();
}
