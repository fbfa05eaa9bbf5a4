#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QUuid>
#include <gtest/gtest.h>

// A test with an SQLite database in memory of its own (m_db), for the tables a
// case writes itself with Exec.
class TMemoryDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_name = QUuid::createUuid().toString();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(m_db.open());
    }
    void TearDown() override
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    void Exec(const char* sql)
    {
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QString::fromUtf8(sql))) << sql;
    }

    QString m_name;
    QSqlDatabase m_db;
};
