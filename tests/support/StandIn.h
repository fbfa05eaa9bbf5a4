#pragma once
// A small ERP stand-in for the tests: a SQLite file in a temporary folder, written
// through QSQLITE and read by the program through ODBC ("Driver=SQLite3").
// Conventions as the demo database: schema tables under their dotted name in
// quotes, TIMESTAMP dates stored as "yyyy-MM-dd HH:mm:ss.zzz", text COLLATE NOCASE.
#include "tests/support/DemoDatabase.h"

#include "erp/sql/SQLCont.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

class TStandIn
{
public:
    TStandIn()
    {
        m_file = m_dir.filePath(QStringLiteral("eazybusiness.sqlite"));
    }

    // Runs statements separated by ";" at line ends.
    void Exec(const QString& script)
    {
        const QString name = QStringLiteral("standin_writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_file);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            for (const QString& statement : script.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
                if (statement.trimmed().isEmpty())
                    continue;
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString() << "\n" << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString File() const { return m_file; }
    QString Folder() const { return m_dir.path(); }

    // Server type 0 with an ODBC connection string in the data-source field.
    TMSSQLParam Param() const
    {
        TMSSQLParam p = StandInParam(m_file, QStringLiteral("sa"));
        p.Password = QStringLiteral("Geheim42");
        return p;
    }

    // A data source that does not exist.
    static TMSSQLParam WrongParam()
    {
        TMSSQLParam p;
        p.ServerType = TServerType::ODBC;
        p.Database = QStringLiteral("bellwyn_no_such_dsn");
        p.User = QStringLiteral("sa");
        p.Password = QStringLiteral("Geheim42");
        return p;
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
};

// Sends the log to a temporary folder for the lifetime of the object.
class TScopedLog
{
public:
    TScopedLog() { SetLogFolder(m_dir.path()); }
    ~TScopedLog() { SetLogFolder(QString()); }
    QString Text() const
    {
        QFile f(m_dir.filePath(QStringLiteral("log.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private:
    QTemporaryDir m_dir;
};

// A settings object for the lifetime of the object (the log keeps its folder).
class TScopedGlobalLocal
{
public:
    TScopedGlobalLocal()
        : m_previous(GlobalLocal)
    {
        const QString logFolder = CurrentLogFolder();
        m_local = std::make_unique<TGlobalLocal>(QStringLiteral("Bellwyn"));
        SetLogFolder(logFolder);
        GlobalLocal = m_local.get();
    }
    ~TScopedGlobalLocal() { GlobalLocal = m_previous; }
    TGlobalLocal* operator->() { return m_local.get(); }

private:
    TGlobalLocal* m_previous;
    std::unique_ptr<TGlobalLocal> m_local;
};
