#pragma once
#include <functional>
#include "base/UserMessage.h"
#include "taxrules/CachedTable.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <memory>

class QSqlQuery;

// One named QSQLITE connection on the configuration database file. The name is
// unique in the process and removed again when the object is destroyed.
// A read-only connection never creates the file: it opens only an existing one.
class TConfigConnection
{
public:
    TConfigConnection(const QString& path, bool readOnly);
    ~TConfigConnection();
    TConfigConnection(const TConfigConnection&) = delete;
    TConfigConnection& operator=(const TConfigConnection&) = delete;

    QString Name() const { return m_name; }
    bool ReadOnly() const { return m_readOnly; }
    QSqlDatabase Database() const { return m_db; }
    // Opens the connection when it is closed.
    bool Open(QString* error = nullptr);
    bool IsOpen() const { return m_db.isOpen(); }

    bool InTransaction() const { return m_inTransaction; }
    bool StartTransaction(QString* error = nullptr);
    // A transaction that holds the file's write lock from its start ("BEGIN
    // IMMEDIATE"): another connection, in this process or another, waits until
    // it ends. Used where a read decides what is written (the schema steps).
    bool StartExclusiveTransaction(QString* error = nullptr);
    bool Commit(QString* error = nullptr);
    void Rollback();

    // Executes one statement with bound values; on a writable connection a
    // transaction is started first when none is running.
    bool Exec(const QString& sql, const QVariantMap& params = {}, QString* error = nullptr);
    // Runs a select with bound values on the query (created on this connection).
    bool Select(QSqlQuery& query, const QString& sql, const QVariantMap& params = {}, QString* error = nullptr);

private:
    bool BeginTransaction(bool exclusive, QString* error);

    QString m_name;
    QString m_path;
    QSqlDatabase m_db;
    bool m_readOnly;
    bool m_inTransaction = false;
};

// The local configuration database: its folder and file, the shared connection
// with its transaction, read connections, and the table VERSION in which every
// module records the schema step it has reached.
class TDBConfig : public ICachedTableConnection
{
public:
    // tell is the window that shows the database's messages (see Tell).
    TDBConfig(const QString& dataFolder, const QString& fileName, const QString& legacyName,
              const TAskUser& tell = {});
    ~TDBConfig() override;

    // The window that shows what the database has to tell the user (a file that
    // cannot be made or opened, a failed write, an unknown field type); the
    // program passes its prompt. Without one nothing is shown, the log has it.
    TAskUser Tell;

    QString Folder;
    QString FileName;
    qint32 Client = 1;
    QString Path;

    // Read-only: the shared connection opens the file for reading only, so every
    // write fails with the database's reason and the file stays as it is. Set
    // before the connection is made.
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool ReadOnly() const { return m_readOnly; }

    // The shared connection; null until Connect and after Close.
    TConfigConnection* Connection() const { return m_connection.get(); }
    // Creates the shared connection (it opens on first use). Nothing when it exists.
    void Connect();
    // Whether the shared connection exists and is open.
    bool Connected() const { return m_connection && m_connection->IsOpen(); }
    // A separate read-only connection for one read ("PRAGMA read_uncommitted = 1"
    // executed). Null when the file does not exist or cannot be opened: a read
    // never creates the file. The caller destroys it when done.
    std::unique_ptr<TConfigConnection> NewConnection(QString* error = nullptr);
    // Commits the shared transaction when one is running and frees the connection.
    void Close();

    // Opens the file, creating it (and the table VERSION) when it is new.
    // Returns whether the file was new. When the file cannot be created or
    // opened the user is told once and Failed() is true afterwards.
    bool OpenOrCreate();
    bool Failed() const { return m_failed; }

    // The version a module has reached; a module without a row gets one with 0.
    // -1 when the table cannot be read (LastError tells why).
    int GetModuleVersion(const QString& module);
    // The same without writing: 0 for a module without a row. Several rows of
    // one module (left by two programs that upgraded at once) give the highest.
    int ReadModuleVersion(const QString& module, QString* error);
    bool StartExclusiveTransaction(QString* error = nullptr);
    // Insert or update, then commit.
    bool SetModuleVersion(const QString& module, int version);
    // Update only, then commit.
    bool UpdateModuleVersion(const QString& module, int version);
    // Writes the version inside the running transaction, without committing.
    bool WriteModuleVersion(const QString& module, int version, bool insertOrUpdate, QString* error);

    // A number as SQL text: "%<d>.<d>f", the first "," turned into ".".
    static QString FloatToSQL(double value, int digits);

    // Creates the persistent fields of the dataset from the table's columns
    // (component names prefix + column name). Reads on a read connection.
    void LoadTableFieldDefs(const QString& table, const QString& prefix, TCachedTable& dataset);

    // Shared connection: opened on demand (Connect included).
    QSqlDatabase SharedDatabase(QString* error = nullptr);
    bool ExecSQL(const QString& sql, const QVariantMap& params = {}, QString* error = nullptr);
    bool SelectSQL(QSqlQuery& query, const QString& sql, const QVariantMap& params = {}, QString* error = nullptr);
    bool StartTransaction(QString* error = nullptr);
    // Inside the upgrade transaction a commit waits for its end (nothing is done).
    bool Commit(QString* error = nullptr);
    void Rollback();

    // One exclusive transaction for a whole upgrade of the schema: the modules'
    // steps run inside it, each under a savepoint of its own, and it holds the
    // file's write lock throughout, so another program waits and then sees the
    // steps done. False (and no such transaction) when the lock is not had.
    bool StartUpgradeTransaction(QString* error = nullptr);
    bool InUpgradeTransaction() const { return m_upgradeTransaction; }
    // Commits what the upgrade did.
    bool EndUpgradeTransaction(QString* error = nullptr);
    // Writes the pending changes of the datasets (inactive ones are skipped) and
    // commits them in one transaction: all of them or none. On failure the file
    // is as it was, every dataset keeps its changes, and the database's reason
    // is in error and LastError.
    bool SaveDatasets(const QList<TCachedTable*>& datasets, QString* error = nullptr);
    // Tells the user that changes could not be written to this file, with the
    // database's reason, and writes it to the log. A dialog that calls it
    // stays open with the user's edits.
    void ShowWriteFailure(const QString& reason) const;

    // ICachedTableConnection: the module datasets work on the shared connection.
    QSqlDatabase ReadDatabase(QString* error) override;
    QSqlDatabase WriteDatabase(QString* error) override;

    // The older settings that schema steps import: the main settings file and
    // the number of clients, asked when a step runs (the owner's current ones);
    // none (no file, no clients) unless set.
    void SetImportSettings(std::function<QString()> settingsFile, std::function<int()> clientCount);
    void SetImportSettings(const QString& settingsFile, int clientCount);
    QString ImportSettingsFile() const;
    int ImportClientCount() const;

    QString LastError() const { return m_lastError; }

protected:
    bool m_failed = false;
    QString m_lastError;

private:
    // Several rows of one module in VERSION (two programs that upgraded at once)
    // become the one row of the highest version. Runs inside a transaction.
    bool MergeVersionRows(QString* error);
    bool CommitModuleVersion(const QString& module, int version, bool insertOrUpdate);

    std::unique_ptr<TConfigConnection> m_connection;
    std::function<QString()> m_importSettingsFile;
    std::function<int()> m_importClientCount;
    bool m_upgradeTransaction = false;
    bool m_readOnly = false;
};
