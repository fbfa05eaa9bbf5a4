/*
 * Runs the numbered schema steps that bring a module's tables up to date, and connects the
 * module's cached datasets to the shared connection held by DBConfig. UpgradeTables reads the
 * module version once, commits whatever is pending, then walks m_steps in list order. It passes
 * each step to RunStep, which re-checks the version inside the step's own transaction or savepoint
 * and records the new version in that same transaction. The dataset helpers report failures
 * through m_lastError, which each caller reads with LastError after a false return.
 */
#include "taxrules/CommonConfigDB.h"

#include "taxrules/DBConfig.h"

#include <QCoreApplication>
#include <QSqlQuery>

TCommonConfigDB::TCommonConfigDB(TDBConfig* config)
    : DBConfig(config)
{
}

TCommonConfigDB::~TCommonConfigDB() = default;

// Only versioned steps count, and EveryRun steps are ignored; with steps 1, 2 and 4 this gives 4,
// and with no steps it gives 0.
int TCommonConfigDB::LastStepNumber() const
{
    int last = 0;
    for (const TSchemaStep& s : m_steps)
        if (!s.EveryRun)
            last = qMax(last, s.Number);
    return last;
}

bool TCommonConfigDB::UpgradeTables(QString& step, bool created)
{
    // INT_MAX as the limit means the `s.Number > lastStep` check never stops the walk.
    return UpgradeTables(step, created, INT_MAX);
}

bool TCommonConfigDB::UpgradeTables(QString& step, bool created, int lastStep)
{
    step.clear();
    m_lastError.clear();
    QString error;
    int start = 0;
    if (!created) {
        // A new file skips this read and starts at 0, so every versioned step runs; a negative
        // result is treated as a read failure.
        start = DBConfig->ReadModuleVersion(ModuleName, &error);
        if (start < 0) {
            m_lastError = error;
            return false;
        }
    }
    // Whatever is pending is committed first, so a step's transaction holds the step alone.
    if (!DBConfig->Commit(&error)) {
        DBConfig->Rollback();
        m_lastError = error;
        return false;
    }
    for (const TSchemaStep& s : std::as_const(m_steps)) {
        // Stopping at the first larger number assumes m_steps is in ascending order, and an
        // EveryRun step past the limit is skipped too.
        if (s.Number > lastStep)
            break;
        if (s.EveryRun) {
            if (!RunStep(s, false, error)) {
                m_lastError = error;
                return false;
            }
            continue;
        }
        // With stored version 2, steps 1 and 2 are skipped here and step 3 is the first to run.
        if (start >= s.Number)
            continue;
        // This is set before the step runs, so after a failure the caller sees the number of the
        // step that failed.
        step = QString::number(s.Number);
        if (!RunStep(s, true, error)) {
            m_lastError = error;
            return false;
        }
    }
    return true;
}

bool TCommonConfigDB::RunStep(const TSchemaStep& step, bool recordVersion, QString& error)
{
    error.clear();
    // The step holds the file's write lock from its start, and the version is read
    // again under it: another program that ran the step meanwhile is seen, and no
    // step ever runs twice. Inside the upgrade transaction (which holds the lock
    // already) the step has a savepoint: a step that fails is undone alone.
    const bool inUpgrade = DBConfig->InUpgradeTransaction();
    if (inUpgrade ? !DBConfig->ExecSQL(QStringLiteral("SAVEPOINT \"UPGRADESTEP\""), {}, &error)
                  : !DBConfig->StartExclusiveTransaction(&error))
        return false;
    // When the upgrade transaction has already ended, there is no savepoint left to roll back to,
    // so the whole transaction is rolled back instead.
    auto fail = [&]() {
        if (inUpgrade && DBConfig->InUpgradeTransaction()) {
            DBConfig->ExecSQL(QStringLiteral("ROLLBACK TO \"UPGRADESTEP\""));
            DBConfig->ExecSQL(QStringLiteral("RELEASE \"UPGRADESTEP\""));
        } else {
            DBConfig->Rollback();
        }
        return false;
    };
    auto done = [&]() {
        // A failed release or commit still passes through fail, so the transaction or savepoint is
        // never left open.
        if (inUpgrade)
            return DBConfig->ExecSQL(QStringLiteral("RELEASE \"UPGRADESTEP\""), {}, &error) || fail();
        return DBConfig->Commit(&error) || fail();
    };
    if (recordVersion) {
        const int current = DBConfig->ReadModuleVersion(ModuleName, &error);
        if (current < 0)
            return fail();
        // If another writer already recorded this step or a later one, the step ends without
        // running and its transaction or savepoint closes with no changes.
        if (current >= step.Number)
            return done();
    }
    for (const QString& sql : step.Statements)
        if (!DBConfig->ExecSQL(sql, {}, &error))
            return fail();
    // The action runs after the statements, in the same transaction, so it sees the tables those
    // statements created.
    if (step.Action && !step.Action(error))
        return fail();
    // The version is written before the commit, so the tables and the version change together or
    // not at all.
    if (recordVersion && !DBConfig->WriteModuleVersion(ModuleName, step.Number, true, &error))
        return fail();
    return done();
}

bool TCommonConfigDB::AttachDataset(TCachedTable& dataset)
{
    // The dataset is posted, closed and committed only when it is open. If the commit fails, the
    // dataset stays closed and is not bound to the connection.
    DBConfig->Connect();
    if (dataset.Active()) {
        if (!dataset.ApplyUpdates()) {
            m_lastError = dataset.LastError();
            return false;
        }
        dataset.Close();
        QString error;
        if (!DBConfig->Commit(&error)) {
            m_lastError = error;
            return false;
        }
    }
    dataset.SetConnection(DBConfig);
    return true;
}

bool TCommonConfigDB::ApplyDataset(TCachedTable& dataset)
{
    // A closed dataset has nothing pending, so it counts as success.
    if (!dataset.Active())
        return true;
    if (!dataset.ApplyUpdates()) {
        m_lastError = dataset.LastError();
        return false;
    }
    return true;
}

bool TCommonConfigDB::SaveDatasets(const QList<TCachedTable*>& datasets)
{
    m_lastError.clear();
    return DBConfig->SaveDatasets(datasets, &m_lastError);
}

bool TCommonConfigDB::TableExists(const QString& table, bool* ok)
{
    // ok becomes true only after the query succeeds. A false result with ok true therefore means
    // the table is absent, and with ok false it means the query failed.
    if (ok)
        *ok = false;
    QString error;
    QSqlDatabase db = DBConfig->SharedDatabase(&error);
    if (!db.isOpen()) {
        m_lastError = error;
        return false;
    }
    QSqlQuery q(db);
    if (!DBConfig->SelectSQL(q,
                             QStringLiteral("SELECT count(*) as anzahl FROM sqlite_master\n"
                                            "WHERE (type = 'table') AND (name = :NAME)"),
                             {{QStringLiteral("NAME"), SqlText(table)}}, &error)) {
        m_lastError = error;
        return false;
    }
    if (ok)
        *ok = true;
    // count(*) always returns one row, so the check is whether that count is above zero.
    return q.next() && q.value(0).toInt() > 0;
}

bool TCommonConfigDB::PrepareModifySQL(const QString& table, TCachedTable& dataset)
{
    QString key;
    QVector<RTableFields> columns;
    {
        QSqlDatabase db = DBConfig->SharedDatabase(&m_lastError);
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        // Sorting by pk in descending order puts key columns first. The rest follow by name, which
        // fixes the column order in the generated statements.
        if (!DBConfig->SelectSQL(q,
                                 QStringLiteral("SELECT p.name as columnName, P.type, p.pk FROM pragma_table_info(:TABLE) "
                                                "as p order by p.pk desc, columnName"),
                                 {{QStringLiteral("TABLE"), SqlText(table)}}, &m_lastError))
            return false;
        while (q.next()) {
            // Only the column with pk 1 becomes the key. In a composite key, the other key columns
            // are treated as ordinary columns.
            if (q.value(2).toInt() == 1)
                key = q.value(0).toString();
            else
                columns.append({q.value(0).toString(), q.value(1).toString()});
        }
    }
    // m_lastError is not set on this path; the user gets a warning instead.
    if (key.isEmpty()) {
        AskUser(DBConfig->Tell,
                {QStringLiteral("Konfig DB"),
                 QCoreApplication::translate("UNClassCommonConfigDB", "Die Tabelle \"") + table
                     + QCoreApplication::translate("UNClassCommonConfigDB", "\" hat keinen Primärschlüssel"),
                 TMsgDlgType::Warning});
        return false;
    }
    QStringList insert{QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (")};
    QStringList values;
    QStringList update{QStringLiteral("UPDATE ") + table + QStringLiteral(" SET")};
    // For a table with key ID and columns CLIENT and PID, the insert list becomes `INSERT INTO T
    // (`, `"CLIENT"`, `,"PID"`, `) values (`, `:CLIENT`, `,:PID`, `)`. The key column is left out
    // of the insert and the update.
    for (int i = 0; i < columns.size(); ++i) {
        const QString comma = i > 0 ? QStringLiteral(",") : QString();
        const QString& name = columns.at(i).Name;
        insert << comma + '"' + name + '"';
        values << comma + ':' + name;
        update << comma + '"' + name + QStringLiteral("\" = :") + name;
    }
    insert << QStringLiteral(") values (");
    insert += values;
    insert << QStringLiteral(")");
    // The update and the delete share this condition, which matches the row on the key parameter.
    const QString where = QStringLiteral("Where (\"") + key + QStringLiteral("\" = :") + key + ')';
    update << where;
    dataset.InsertSQL = insert;
    dataset.UpdateSQL = update;
    dataset.DeleteSQL = QStringList{QStringLiteral("DELETE from ") + table, where};
    dataset.KeyField = key;
    return true;
}

void TCommonConfigDB::EnsureFieldDefs(const QString& table, const QString& prefix, TCachedTable& dataset)
{
    // Fields that already exist, or an open dataset, are left alone, so fields are loaded at most
    // once.
    if (dataset.HasPersistentFields() || dataset.Active())
        return;
    DBConfig->LoadTableFieldDefs(table, prefix, dataset);
}
