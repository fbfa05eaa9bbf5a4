#pragma once
// A configuration database of the case's own, opened as the program opens it
// (client 1, every module), with one exchange rate (USD for 03/2024), the log
// in a folder of the case, a scripted prompt, and a connection of the test's
// own that writes into the file and reads from it behind the program's back.
// Header only: the test executables that use it link GoogleTest.
#include "base/Log.h"
#include "base/ui/Prompt.h"
#include "taxrules/ConfigDatabase.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

class TConfigDBFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetLogFolder(m_log.path());
        Open();
        Raw("insert into TAXCURRENCY (CUR, FACTOR, MONTHYEAR, DATERANGE) values ('USD', 0.91, 24290, '03/2024')");
    }
    void TearDown() override
    {
        Db.reset();
        SetLogFolder(QString());
    }
    // Opens the file again, as a new start of the program does.
    virtual void Open()
    {
        Db.reset();
        Db = std::make_unique<TConfigDatabase>(m_data.path() + '/', QStringLiteral("MarrowbyConfig.db"),
                                            QStringLiteral("Corrant"), &AskByPrompt);
        Db->SetImportSettings(QString(), 1);
        Db->InitModules();
        Path = Db->Path;
    }
    // The test's own connection, writable whatever the program's is.
    template <typename F>
    void WithRaw(F&& use)
    {
        if (Db)
            Db->Close();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cfg_raw"));
            db.setDatabaseName(Path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            use(q);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cfg_raw"));
    }
    void Raw(const QString& sql)
    {
        WithRaw([&](QSqlQuery& q) { EXPECT_TRUE(q.exec(sql)) << sql.toStdString(); });
    }
    // The first column of the first row; an invalid value when there is none.
    QVariant Stored(const QString& sql)
    {
        QVariant v;
        WithRaw([&](QSqlQuery& q) {
            const bool ran = q.exec(sql);
            EXPECT_TRUE(ran) << sql.toStdString();
            if (ran && q.next())
                v = q.value(0);
        });
        return v;
    }

    TScopedScriptedPrompt Prompt;
    std::unique_ptr<TConfigDatabase> Db;
    QString Path;
    QTemporaryDir m_data;
    QTemporaryDir m_log;
};
