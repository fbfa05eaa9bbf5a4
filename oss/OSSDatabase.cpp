#include "oss/OSSDatabase.h"

#include <QSqlError>
#include <QUuid>

TOSSDatabase::TOSSDatabase(const QString& file, const QString& purpose)
    : m_name(purpose + QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128)), m_file(file)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(m_file);
}

TOSSDatabase::~TOSSDatabase()
{
    Close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool TOSSDatabase::Open()
{
    if (m_db.isOpen())
        return true;
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return false;
    }
    return true;
}

void TOSSDatabase::Close()
{
    if (m_db.isOpen()) {
        m_db.rollback();
        m_db.close();
    }
}

// Lets go of a scratch database's connection, its open transaction rolled back.
void CloseScratchConnection(QString& name)
{
    if (name.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    name.clear();
}

// Commits what a scratch database holds so far and opens the next transaction;
// the first failure is kept in `failure`.
void CommitScratch(QSqlDatabase db, QString& failure)
{
    if (!db.commit() && failure.isEmpty())
        failure = db.lastError().text();
    db.transaction();
}
