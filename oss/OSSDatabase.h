#pragma once
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// One SQLite connection of its own on an OSS file (the archive "OSS.db"), closed
// and removed when the object ends; an open transaction is rolled back then.
class TOSSDatabase
{
public:
    TOSSDatabase(const QString& file, const QString& purpose);
    ~TOSSDatabase();
    TOSSDatabase(const TOSSDatabase&) = delete;
    TOSSDatabase& operator=(const TOSSDatabase&) = delete;

    // Opens the file (creating it when missing); false with LastError() otherwise.
    bool Open();
    void Close();
    QSqlDatabase& Db() { return m_db; }
    QString LastError() const { return m_error; }

private:
    QString m_name;
    QString m_file;
    QSqlDatabase m_db;
    QString m_error;
};

// An export date of the archive (UTC, as the database's CURRENT_TIMESTAMP
// writes it) in local time, "dd.MM.yyyy HH:mm:ss".
QString OSSExportDateText(const QVariant& stored);

// Lets go of a scratch database's connection, its open transaction rolled back.
void CloseScratchConnection(QString& name);
// Commits what a scratch database holds so far and opens the next transaction;
// the first failure is kept in `failure`.
void CommitScratch(QSqlDatabase db, QString& failure);
