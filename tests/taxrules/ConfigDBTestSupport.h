/*
 * Shared support for the configuration database tests. TRawDb opens its own uniquely named SQLite
 * connection to a database file, so a test can seed rows, read them back and inspect tables,
 * columns, indexes and module versions without the program's connection. ConfigDBTest gives each
 * test a temporary folder, a fixed clock, a log in that folder and a recorded prompt. On request
 * it builds TConfigDatabase instances, databases at chosen module versions and settings-file rows.
 * Tests scope each TRawDb in a block, so its connection is closed before the program's database
 * reads the file again.
 */
#pragma once
#include "base/AppEnv.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"
#include "base/XMLConfig.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDBPOS.h"
#include "taxrules/ConfigDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Lets googletest print QString values in failure messages as quoted text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// A plain connection of the test's own to look into a database file.
class TRawDb
{
public:
    // Each instance takes its own connection name from the counter (raw_test_1, raw_test_2 and so
    // on), so several can be open at once without replacing each other's connection.
    explicit TRawDb(const QString& path)
    {
        static int counter = 0;
        m_name = QStringLiteral("raw_test_%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Whether the file opened is kept for Ok(); the other methods run regardless.
        m_ok = db.open();
    }
    ~TRawDb()
    {
        // database(name, false) fetches the handle without reopening it. That temporary is gone
        // before removeDatabase, which Qt needs in order to drop the connection without a
        // still-in-use warning.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool Ok() const { return m_ok; }

    bool Exec(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        // A failing statement becomes a non-fatal test failure naming the SQL and the driver's
        // error, and the test goes on.
        const bool ok = q.exec(sql);
        if (!ok)
            ADD_FAILURE() << "SQL failed: " << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return ok;
    }
    // Every row, every column.
    QVector<QVariantList> Rows(const QString& sql)
    {
        QVector<QVariantList> rows;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(sql)) {
            ADD_FAILURE() << "SQL failed: " << sql.toStdString() << ": " << q.lastError().text().toStdString();
            return rows;
        }
        while (q.next()) {
            QVariantList row;
            // Columns are read by index up to the record's count, so each row keeps the select's
            // column order.
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    QVariant Value(const QString& sql)
    {
        const auto rows = Rows(sql);
        // Yields the first column of the first row, or an invalid QVariant when the query returns
        // nothing or fails.
        return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
    }
    // "NAME type" of every column in table order (type in lower case: SQLite
    // reports some declared types in upper case).
    QStringList Columns(const QString& table)
    {
        QStringList cols;
        for (const auto& r : Rows(QStringLiteral("SELECT name, type FROM pragma_table_info('%1')").arg(table)))
            cols << r.at(0).toString() + ' ' + r.at(1).toString().toLower();
        return cols;
    }
    QStringList ColumnNames(const QString& table)
    {
        QStringList cols;
        for (const auto& r : Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
            cols << r.at(0).toString();
        return cols;
    }
    QStringList Indexes(const QString& table)
    {
        QStringList names;
        // SQLite's own sqlite_% indexes are left out, and the names come sorted.
        for (const auto& r : Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                                 "'%1' AND name NOT LIKE 'sqlite_%' ORDER BY name")
                                      .arg(table)))
            names << r.at(0).toString();
        return names;
    }
    QStringList Tables()
    {
        QStringList names;
        for (const auto& r : Rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                                 "'sqlite_%' ORDER BY name")))
            names << r.at(0).toString();
        return names;
    }
    int Version(const QString& module)
    {
        const QVariant v = Value(QStringLiteral("SELECT VERSION FROM VERSION WHERE MODUL = '%1'").arg(module));
        // Returns -1 when VERSION has no row for the module, the same value BuildAtVersions uses
        // for a module not run.
        return v.isValid() ? v.toInt() : -1;
    }

private:
    QString m_name;
    bool m_ok = false;
};

// A temporary data folder, a scripted prompt, the log in the temporary folder
// and a fixed clock.
class ConfigDBTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test starts at 2024-03-05 10:00 so dated output is repeatable. TearDown undoes
        // both this and the log folder.
        TAppEnv::SetNow(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
        SetLogFolder(LogFolder());
    }
    void TearDown() override
    {
        SetLogFolder(QString());
        TAppEnv::Reset();
    }

    // All paths hang off the temporary folder, which is deleted with the fixture. The database
    // file sits under data, one folder further down.
    QString Root() const { return m_dir.path() + '/'; }
    QString DataFolder() const { return Root() + QStringLiteral("data/"); }
    QString DbFolder() const { return DataFolder() + QStringLiteral("Taxora_Config_DB"); }
    QString DbPath() const { return DbFolder() + QStringLiteral("/MarrowbyConfig.db"); }
    QString LogFolder() const { return Root() + QStringLiteral("log"); }
    QString SettingsFile() const { return Root() + QStringLiteral("Bellwyn.xml"); }

    QString Log() const
    {
        QFile f(LogFolder() + QStringLiteral("/log.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

    std::unique_ptr<TConfigDatabase> MakeDb(int clientCount = 1)
    {
        // The database is created over the data folder with the same file name DbPath uses, so raw
        // and program connections reach one file. Its questions go through AskByPrompt to the
        // recorded prompt.
        auto db = std::make_unique<TConfigDatabase>(DataFolder(), QStringLiteral("MarrowbyConfig.db"),
                                                 QStringLiteral("Corrant"), &AskByPrompt);
        // The settings file that WriteSettingsRows fills is handed over for import, together with
        // the client count.
        db->SetImportSettings(SettingsFile(), clientCount);
        return db;
    }

    // A database whose modules stand at the given versions (-1: module not run).
    void BuildAtVersions(int taxLedger, int jtl, int pos, int clientCount = 1)
    {
        auto db = MakeDb(clientCount);
        // Each module is upgraded only to its given version. Close then releases the file, so a
        // test can reopen it or read it raw.
        ASSERT_TRUE(db->OpenOrCreate());
        QString step;
        if (taxLedger >= 0) {
            ASSERT_TRUE(db->TaxLedgerModule->UpgradeTables(step, true, taxLedger))
                << db->TaxLedgerModule->LastError().toStdString();
        }
        if (jtl >= 0) {
            ASSERT_TRUE(db->JTLModule->UpgradeTables(step, true, jtl)) << db->JTLModule->LastError().toStdString();
        }
        if (pos >= 0) {
            ASSERT_TRUE(db->POSModule->UpgradeTables(step, true, pos)) << db->POSModule->LastError().toStdString();
        }
        db->Close();
    }

    // Rows of an older memory table in the settings file: "count" and row<i>.
    void WriteSettingsRows(const QString& base, const QVector<QMap<QString, QString>>& rows)
    {
        TXMLConfig cfg;
        ASSERT_TRUE(cfg.Open(SettingsFile()));
        // For example, two rows under base B give B/count = 2, then B/row1/<key> and B/row2/<key>;
        // numbering starts at 1.
        cfg.SetValue(base + QStringLiteral("/count"), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i)
            for (auto it = rows.at(i).constBegin(); it != rows.at(i).constEnd(); ++it)
                cfg.SetValue(base + QStringLiteral("/row%1/").arg(i + 1) + it.key(), it.value());
        // Flush writes the file, and a failure stops the helper with an assertion.
        ASSERT_TRUE(cfg.Flush());
    }

    static QByteArray FileHash(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        // SHA-256 of the whole file, or an empty array when it cannot be opened, so a test can
        // compare a file before and after.
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    QStringList PromptTexts()
    {
        QStringList texts;
        // Texts of all recorded prompts, in call order.
        for (const auto& c : m_prompt->Calls())
            texts << c.Text;
        return texts;
    }

    // Records each prompt raised during the test instead of showing it.
    TScopedScriptedPrompt m_prompt;

private:
    QTemporaryDir m_dir;
};
