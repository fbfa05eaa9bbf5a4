#pragma once
#include "taxrules/CachedTable.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <climits>
#include <functional>

class TDBConfig;

// One numbered schema step of a module: its statements, then its action.
// A step runs in one transaction together with the version it records, so a
// failing step leaves tables and version as they were.
struct TSchemaStep
{
    int Number = 0;
    QStringList Statements;
    // Work beyond plain statements (imports, conditional creation); false with
    // the reason in error ends the step.
    std::function<bool(QString& error)> Action;
    // Runs on every upgrade at its place in the list, whatever the version,
    // in a transaction of its own, and records no version.
    bool EveryRun = false;
};

// One column of a table as the statement builder uses it.
struct RTableFields
{
    QString Name;
    QString Type;
};

// Base of the configuration-database modules: the walk over the numbered
// schema steps and the handling of the module datasets on the shared connection.
class TCommonConfigDB
{
public:
    explicit TCommonConfigDB(TDBConfig* config);
    virtual ~TCommonConfigDB();

    QString ModuleName;
    TDBConfig* DBConfig;

    // Brings the module's tables to its last step. step names the step that ran
    // last (the failing one on failure); created: the file is new (start at 0).
    virtual bool UpgradeTables(QString& step, bool created);
    // The same, stopping after lastStep (a database at an older version).
    bool UpgradeTables(QString& step, bool created, int lastStep);
    // The schema steps in the order they run; modules fill them at creation.
    QVector<TSchemaStep>& Steps() { return m_steps; }
    int LastStepNumber() const;
    QString LastError() const { return m_lastError; }

    // Derives the persistent fields of the module datasets from the tables as
    // they stand (after the upgrade). A dataset that has fields keeps them.
    virtual void DeriveFields() {}

    // Before a dataset gets a new statement: an open one is posted, applied,
    // closed and the shared transaction committed; a closed one is bound to the
    // shared connection. False (dataset left open with its changes) when the
    // changes could not be written.
    bool AttachDataset(TCachedTable& dataset);
    // Posts and applies the pending changes of an open dataset; it stays open.
    bool ApplyDataset(TCachedTable& dataset);
    // Writes and commits the changes of the datasets, all or none; on failure
    // they keep their changes and LastError holds the database's reason.
    bool SaveDatasets(const QList<TCachedTable*>& datasets);
    // Whether sqlite_master lists a table of that name. With ok, a failed
    // query gives false there and the reason in LastError.
    bool TableExists(const QString& table, bool* ok = nullptr);
    // Builds the dataset's insert, update and delete statements from the
    // table's columns and primary key. False (statements kept) without a key.
    bool PrepareModifySQL(const QString& table, TCachedTable& dataset);

protected:
    // Loads the fields of a dataset from its table once (when it has none yet).
    void EnsureFieldDefs(const QString& table, const QString& prefix, TCachedTable& dataset);
    bool RunStep(const TSchemaStep& step, bool recordVersion, QString& error);

    QVector<TSchemaStep> m_steps;
    QString m_lastError;
};
