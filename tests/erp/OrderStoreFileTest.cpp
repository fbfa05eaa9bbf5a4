#include "erp/store/OrderTables.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <gtest/gtest.h>
#include <sqlite3.h>

// The document store keeps its rows in a file of its own in the temporary
// folder: readable by the user only (it holds customers' addresses), with a
// bounded page cache, and gone when the store is.
TEST(OrderStoreFile, PrivateBoundedAndRemovedWithTheStore)
{
    QString file;
    {
        TOrderTables store;
        store.PrepareTables(true);
        QSqlQuery q(store.Database());
        ASSERT_TRUE(q.exec("PRAGMA database_list") && q.next());
        file = q.value(2).toString();
        ASSERT_FALSE(file.isEmpty()) << "not in memory";
        const QFileInfo info(file);
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                  QFile::Permissions());

        ASSERT_TRUE(q.exec("PRAGMA cache_size") && q.next());
        EXPECT_LT(q.value(0).toLongLong(), 0) << "a cache bounded in kilobytes";
        EXPECT_GE(q.value(0).toLongLong(), -65536);

        store.AppendRow(QStringLiteral("TORDER"), {{"OID", "1"}, {"OrderNo", "RE-1"}});
        EXPECT_EQ(store.RowCount(QStringLiteral("TORDER")), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
}

// SQLite is set up before the program's first connection: no memory statistics
// (a lock shared by every thread for every allocation) and no lock of each
// connection's own for every call. Set up after a first connection, the
// library refuses both silently and the read pays for the locks again.
TEST(OrderStoreFile, SQLiteRunsWithoutStatisticsAndConnectionLocks)
{
    TOrderTables store;
    store.PrepareTables(true);
    store.AppendRow(QStringLiteral("TORDER"), {{"OID", "1"}, {"OrderNo", "RE-1"}});
    EXPECT_EQ(sqlite3_memory_used(), 0) << "memory statistics kept";

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_db_mutex(db), nullptr) << "a connection opened with the library's defaults locks every call";
    sqlite3_close(db);
}
