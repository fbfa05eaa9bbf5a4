/*
 * Wraps the SQLite configuration file in two layers. TConfigConnection owns one named Qt SQLite
 * connection and opens it on first use; when writable, it starts a transaction at the first Exec
 * so writes gather until Commit. TDBConfig decides where the file lives, moving an older folder or
 * file name into place. It keeps one shared connection created on demand by Connect and offers
 * VERSION bookkeeping, dataset saving and field definitions built from the table schema.
 * StartUpgradeTransaction and EndUpgradeTransaction let several modules write under one exclusive
 * lock, during which Commit does nothing.
 */
#include "taxrules/DBConfig.h"

#include "base/AppEnv.h"
#include "settings/GlobalCommon.h"
#include "base/Log.h"
#include "base/FileFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("undbconfig", text);
}

// Each connection gets a unique name because Qt keeps connections in a process-wide registry by
// name; the atomic counter keeps names distinct across threads.
QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("BellwynConfigDB_%1").arg(++counter);
}

// Hands the reason of a failure to the caller that asks for it; false.
bool Failed(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// Appends ".so" to a file name without a point.
QString WithExtension(const QString& name)
{
    return name.contains('.') ? name : name + QStringLiteral(".so");
}
}  // namespace

// ---------------------------------------------------------------------------
// TConfigConnection
// ---------------------------------------------------------------------------

TConfigConnection::TConfigConnection(const QString& path, bool readOnly)
    : m_name(NextConnectionName()), m_path(path), m_readOnly(readOnly)
{
    // The connection is only registered and configured here; the file is opened in Open. Both
    // modes wait up to five seconds for a lock held elsewhere before an operation fails as busy.
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    m_db.setDatabaseName(path);
    m_db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                    : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
}

// A transaction left open is rolled back, not committed, on destruction. The handle is released
// before removeDatabase so that Qt does not see the connection as still in use.
TConfigConnection::~TConfigConnection()
{
    if (m_inTransaction)
        Rollback();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

// An already open connection returns at once. A read-only connection requires an existing file.
bool TConfigConnection::Open(QString* error)
{
    if (m_db.isOpen())
        return true;
    if (m_readOnly && !QFileInfo(m_path).isFile())
        return Failed(error, tr("Die Datei <%1> ist nicht vorhanden").arg(m_path));
    // The database holds the ledger set-up: for the owner alone, from the start.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The file is created beforehand with owner-only permissions, so it never exists with wider
    // rights. NewOnly makes this do nothing if the file appeared in between, and a failure here is
    // left for m_db.open to report.
    if (!m_readOnly && !QFileInfo::exists(m_path)) {
        QFile create(m_path);
        if (create.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly))
            create.close();
    }
    if (!m_db.open())
        return Failed(error, DbError(m_db.lastError()));
    // An existing file with any permission bit beyond owner and current-user read and write is
    // narrowed back to owner-only; read-only connections never change permissions.
    if (!m_readOnly && QFileInfo(m_path).isFile()
        && (QFile::permissions(m_path) & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)).toInt() != 0)
        QFile::setPermissions(m_path, ownerOnly);
    return true;
}

bool TConfigConnection::StartTransaction(QString* error)
{
    return BeginTransaction(false, error);
}

bool TConfigConnection::StartExclusiveTransaction(QString* error)
{
    return BeginTransaction(true, error);
}

bool TConfigConnection::BeginTransaction(bool exclusive, QString* error)
{
    // An open transaction is reused without counting nesting, so a single Commit ends it.
    if (m_inTransaction)
        return true;
    if (!Open(error))
        return false;
    if (exclusive) {
        QSqlQuery q(m_db);
        // BEGIN IMMEDIATE takes the write lock at once, so a second writer fails here, after the
        // busy timeout, rather than at its first write.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
            return Failed(error, DbError(q.lastError()));
    } else if (!m_db.transaction()) {
        return Failed(error, DbError(m_db.lastError()));
    }
    m_inTransaction = true;
    return true;
}

bool TConfigConnection::Commit(QString* error)
{
    if (!m_inTransaction)
        return true;
    if (!m_db.commit())
        return Failed(error, DbError(m_db.lastError()));
    m_inTransaction = false;
    return true;
}

void TConfigConnection::Rollback()
{
    if (!m_inTransaction)
        return;
    m_db.rollback();
    m_inTransaction = false;
}

// On a writable connection each Exec joins the open transaction or starts one, so writes stay
// pending until Commit. A read-only connection runs statements outside any transaction.
bool TConfigConnection::Exec(const QString& sql, const QVariantMap& params, QString* error)
{
    if (!Open(error))
        return false;
    if (!m_readOnly && !StartTransaction(error))
        return false;
    QSqlQuery q(m_db);
    return ExecBound(q, sql, params, error);
}

bool TConfigConnection::Select(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error)
{
    if (!Open(error))
        return false;
    // Forward-only lets the driver hand out rows without caching them; callers read each row once
    // with next().
    query.setForwardOnly(true);
    return ExecBound(query, sql, params, error);
}

// ---------------------------------------------------------------------------
// TDBConfig
// ---------------------------------------------------------------------------

TDBConfig::TDBConfig(const QString& dataFolder, const QString& fileName, const QString& legacyName,
                     const TAskUser& tell)
    : Tell(tell)
{
    // Client stays 1 until it is set elsewhere.
    Client = 1;
    // If the data folder cannot be made, no subfolder is created inside it below.
    bool dataFolderOk = OwnDirectoryExists(dataFolder) || OwnForceDirectories(dataFolder, Tell);

    const QString base = IncludeTrailingPathDelimiter(dataFolder);
    Folder = base + QStringLiteral("Taxora_Config_DB");

    // Installations before the current folder name kept the database in "ConfigDB".
    const QString legacyFolder = base + QStringLiteral("ConfigDB");
    bool folderTried = false;
    // Only the old folder exists: it is renamed to the current name, and is used as it is if the
    // rename fails. Both exist: the current one is used. Neither exists: the current one is
    // created when the data folder is usable.
    if (OwnDirectoryExists(legacyFolder)) {
        if (OwnDirectoryExists(Folder)) {
            // Both exist: the current folder holds the current database; the old
            // one stays as it is for the user to look at.
            WriteLog(tr("Konfig Datenbank: der alte Ordner <%1> wird nicht verwendet, es gilt <%2>")
                         .arg(legacyFolder, Folder));
        } else if (!QDir().rename(legacyFolder, Folder)) {
            Folder = legacyFolder;
        }
    } else if (!OwnDirectoryExists(Folder) && dataFolderOk) {
        OwnForceDirectories(Folder, Tell);
        folderTried = true;
    }

    FileName = fileName;
    if (!OwnDirectoryExists(Folder) && dataFolderOk && !folderTried)
        OwnForceDirectories(Folder, Tell);

    // Example: a file name settings gives Folder + "/settings.so"; a name with a point keeps its
    // extension.
    Path = Folder + '/' + WithExtension(FileName);

    if (!legacyName.isEmpty()) {
        const QString legacyPath = Folder + '/' + WithExtension(legacyName);
        // An older file name is renamed to the current one only when the current file is absent.
        // If the rename fails, the old file goes on being used under its old name.
        if (legacyPath != Path && !QFileInfo::exists(Path) && OwnFileExists(legacyPath)) {
            if (!QFile::rename(legacyPath, Path))
                Path = legacyPath;
        }
    }
}

TDBConfig::~TDBConfig()
{
    Close();
}

// Creates the shared connection once, in the read-only mode valid at that moment; a later mode
// change reaches the connection only after Close.
void TDBConfig::Connect()
{
    if (!m_connection)
        m_connection = std::make_unique<TConfigConnection>(Path, m_readOnly);
}

// Returns a separate read-only connection owned by the caller, or null with the reason when the
// file cannot be opened. It is set to read uncommitted data.
std::unique_ptr<TConfigConnection> TDBConfig::NewConnection(QString* error)
{
    auto c = std::make_unique<TConfigConnection>(Path, true);
    if (!c->Open(error))
        return nullptr;
    c->Exec(QStringLiteral("PRAGMA read_uncommitted = 1"));
    return c;
}

void TDBConfig::Close()
{
    // The upgrade flag is cleared first, so a Close during an upgrade leaves no stale state for
    // the next connection.
    m_upgradeTransaction = false;
    if (!m_connection)
        return;
    QString error;
    // Pending writes are committed on Close. A failed commit is logged and rolled back, so that
    // transaction's changes are dropped rather than left half applied.
    if (m_connection->InTransaction() && !m_connection->Commit(&error)) {
        WriteLog(tr("Konfig Datenbank: Fehler beim Speichern: ") + error);
        m_connection->Rollback();
    }
    m_connection.reset();
}

bool TDBConfig::OpenOrCreate()
{
    m_failed = false;
    m_lastError.clear();
    Connect();
    // A missing file or one of zero bytes counts as new; SQLite treats an empty file as an empty
    // database.
    const bool isNew = !QFileInfo(Path).isFile() || TGlobalCommon::FindFileSize(Path) == 0;
    QString error;
    if (isNew) {
        // Opening a missing file creates it; the write lock proves it is writable
        // and keeps a second program from creating VERSION at the same time.
        bool created = m_connection->Open(&error) && m_connection->StartExclusiveTransaction(&error);
        if (created) {
            WriteLog(QStringLiteral("Konfig Datenbank neu angelegt!"));
            // Only VERSION is created here; module tables are left to the modules' upgrades. IF
            // NOT EXISTS covers a second program that created it first.
            created = m_connection->Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"VERSION\"(\"MODUL\" varchar(255),\"VERSION\" integer)"),
                                         {}, &error)
                      && m_connection->Commit(&error);
            if (!created)
                m_connection->Rollback();
        }
        if (!created) {
            m_lastError = error;
            AskUser(Tell, {QString(), tr("Die Konfigurations-Datenbank konnte nicht angelegt werden!\nKlasse:%1\nMessage:%2")
                            .arg(QStringLiteral("QSqlError"), error), TMsgDlgType::Custom});
            WriteLog(QStringLiteral("Die ConfigDB:") + Path + QStringLiteral(" konnte nicht geöffnet werden"));
            m_failed = true;
            Close();
        }
        // isNew is returned even when creation failed; callers check Failed().
        return isNew;
    }
    // An existing file: make sure it opens and is a database.
    bool ok = m_connection->Open(&error);
    if (ok) {
        QSqlQuery q(m_connection->Database());
        // Counting sqlite_master rows fails on a file that is not a SQLite database, which is what
        // this check detects.
        ok = m_connection->Select(q, QStringLiteral("SELECT count(*) FROM sqlite_master"), {}, &error) && q.next();
    }
    // A database that two programs upgraded at once may hold a module twice in VERSION.
    if (ok && !m_connection->ReadOnly()) {
        // Merging runs under the write lock. In read-only mode it is skipped and the duplicates
        // stay.
        ok = m_connection->StartExclusiveTransaction(&error) && MergeVersionRows(&error) && m_connection->Commit(&error);
        if (!ok)
            m_connection->Rollback();
    }
    if (!ok) {
        m_lastError = error;
        AskUser(Tell, {QString(), tr("Es ist nicht möglich die Konfigurations-Datenbank\n%1\nzu kontrollieren!").arg(Path), TMsgDlgType::Custom});
        WriteLog(QStringLiteral("Fehler beim Öffen der ConfigDB:") + Path);
        m_failed = true;
        Close();
    }
    return isNew;
}

// Returns the stored version of a module, or -1 with m_lastError set when the file cannot be read.
// A module without a row is registered at version 0 and committed at once. With duplicate rows,
// the first row returned wins.
int TDBConfig::GetModuleVersion(const QString& module)
{
    QString error;
    QVariant version;
    {
        QSqlDatabase db = SharedDatabase(&error);
        if (!db.isOpen()) {
            m_lastError = error;
            return -1;
        }
        QSqlQuery q(db);
        if (!SelectSQL(q, QStringLiteral("select VERSION from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"),
                       {{QStringLiteral("MODUL"), SqlText(module)}}, &error)) {
            m_lastError = error;
            return -1;
        }
        if (q.next())
            version = q.value(0);
    }
    if (!version.isValid() || version.isNull()) {
        if (!SetModuleVersion(module, 0))
            return -1;
        return 0;
    }
    return version.toInt();
}

// Only reads: it takes the highest of any duplicate versions, gives 0 for a missing module and -1
// on a read error.
int TDBConfig::ReadModuleVersion(const QString& module, QString* error)
{
    QSqlDatabase db = SharedDatabase(error);
    if (!db.isOpen())
        return -1;
    QSqlQuery q(db);
    if (!SelectSQL(q, QStringLiteral("select max(VERSION) from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"),
                   {{QStringLiteral("MODUL"), SqlText(module)}}, error))
        return -1;
    return q.next() ? q.value(0).toInt() : 0;
}

bool TDBConfig::StartExclusiveTransaction(QString* error)
{
    Connect();
    return m_connection->StartExclusiveTransaction(error);
}

// Replaces each module's duplicate rows with one row holding its highest version; e.g. rows 3 and
// 5 for one module become a single row 5. The query is finished before the deletes run, and all
// changes stay in the caller's exclusive transaction.
bool TDBConfig::MergeVersionRows(QString* error)
{
    QVector<QPair<QString, int>> doubled;
    {
        QSqlQuery q(m_connection->Database());
        if (!m_connection->Select(q,
                                  QStringLiteral("select MODUL, max(VERSION), min(VERSION) from \"VERSION\" "
                                                 "group by MODUL having count(*) > 1"),
                                  {}, error))
            return false;
        while (q.next()) {
            doubled.append({q.value(0).toString(), q.value(1).toInt()});
            WriteLog(tr("Konfig Datenbank: das Modul %1 stand mehrfach in VERSION (Versionen %2 bis %3); es gilt %2")
                         .arg(q.value(0).toString())
                         .arg(q.value(1).toInt())
                         .arg(q.value(2).toInt()));
        }
    }
    for (const auto& d : std::as_const(doubled)) {
        const QVariantMap params{{QStringLiteral("MODUL"), SqlText(d.first)}, {QStringLiteral("VERSION"), d.second}};
        if (!m_connection->Exec(QStringLiteral("DELETE FROM \"VERSION\" WHERE (\"MODUL\" = :MODUL)"),
                                {{QStringLiteral("MODUL"), SqlText(d.first)}}, error)
            || !m_connection->Exec(
                QStringLiteral("INSERT INTO \"VERSION\" (\"MODUL\", \"VERSION\") values (:MODUL, :VERSION)"), params,
                error))
            return false;
    }
    return true;
}

// With insertOrUpdate it counts the module's rows, updating if any exist and inserting otherwise.
// Without it, it always updates, and no row is added for a missing module. The write stays pending
// in the shared transaction.
bool TDBConfig::WriteModuleVersion(const QString& module, int version, bool insertOrUpdate, QString* error)
{
    const QVariantMap params{{QStringLiteral("MODUL"), SqlText(module)}, {QStringLiteral("VERSION"), version}};
    bool exists = true;
    if (insertOrUpdate) {
        QSqlDatabase db = SharedDatabase(error);
        if (!db.isOpen())
            return false;
        QSqlQuery q(db);
        if (!SelectSQL(q, QStringLiteral("select count(*) as anzahl from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"),
                       params, error))
            return false;
        exists = q.next() && q.value(0).toInt() > 0;
    }
    if (exists)
        return ExecSQL(QStringLiteral("UPDATE \"VERSION\" SET \"VERSION\" = :VERSION WHERE(\"MODUL\" = :MODUL)"),
                       params, error);
    return ExecSQL(QStringLiteral("INSERT INTO \"VERSION\" (\"MODUL\", \"VERSION\") values (:MODUL, :VERSION)"),
                   params, error);
}

// Commit is skipped during an upgrade transaction, so the version is then stored together with the
// module's tables. On failure everything pending is rolled back, including an upgrade transaction.
bool TDBConfig::CommitModuleVersion(const QString& module, int version, bool insertOrUpdate)
{
    QString error;
    if (!WriteModuleVersion(module, version, insertOrUpdate, &error) || !Commit(&error)) {
        Rollback();
        m_lastError = error;
        return false;
    }
    return true;
}

bool TDBConfig::SetModuleVersion(const QString& module, int version)
{
    return CommitModuleVersion(module, version, true);
}

bool TDBConfig::UpdateModuleVersion(const QString& module, int version)
{
    return CommitModuleVersion(module, version, false);
}

// Formats with a fixed number of decimals and a minimum width of digits, and turns a decimal comma
// into a point; e.g. 19.5 with 2 digits gives 19.50.
QString TDBConfig::FloatToSQL(double value, int digits)
{
    QString text = QString::asprintf("%*.*f", digits, digits, value);
    const qsizetype comma = text.indexOf(',');
    if (comma >= 0)
        text[comma] = '.';
    return text;
}

// Adds one field definition per column to the dataset, mapped from the declared column type;
// columns of any other type are reported to the user and skipped. The first auto-increment column
// becomes the key unless the dataset already has one. If the file or query cannot be read, the
// dataset is left unchanged.
void TDBConfig::LoadTableFieldDefs(const QString& table, const QString& prefix, TCachedTable& dataset)
{
    auto reader = NewConnection();
    if (!reader)
        return;
    QList<TCachedFieldDef> fields;
    QStringList unknown;
    {
        QSqlQuery q(reader->Database());
        // A missing table yields no rows, so the dataset gets no fields; rows without a column
        // name are skipped below.
        if (!reader->Select(q,
                            QStringLiteral("SELECT p.name as columnName, p.type, p.pk\n"
                                           "FROM sqlite_master m\n"
                                           "left outer join pragma_table_info((m.name)) p\n"
                                           "where (m.name = :TABLE)"),
                            {{QStringLiteral("TABLE"), SqlText(table)}}))
            return;
        // Captures the length of a declared type such as varchar(255), giving Size 255; a type
        // without a length gives 0.
        static const QRegularExpression sizeRe(QStringLiteral("\\((\\d+)\\)"));
        while (q.next()) {
            const int pk = q.value(2).toInt();
            const QString type = q.value(1).toString().toLower();
            const QString column = q.value(0).toString();
            if (column.isEmpty())
                continue;
            TCachedFieldDef def;
            def.ComponentName = prefix + column;
            def.FieldName = column;
            if (type.startsWith(QStringLiteral("char")) || type.startsWith(QStringLiteral("varchar"))) {
                def.Type = TCachedFieldType::String;
                const auto m = sizeRe.match(type);
                def.Size = m.hasMatch() ? m.captured(1).toInt() : 0;
            } else if (type == QStringLiteral("integer")) {
                // An integer column counts as auto-increment only when its primary-key position is
                // 1.
                def.Type = pk == 1 ? TCachedFieldType::AutoInc : TCachedFieldType::Integer;
            } else if (type == QStringLiteral("smallint")) {
                def.Type = TCachedFieldType::Integer;
            } else if (type == QStringLiteral("float") || type == QStringLiteral("real")) {
                def.Type = TCachedFieldType::Float;
                const QString upper = column.toUpper();
                // Float columns default to a percent display; only names containing PRICE or
                // WEIGHT show two plain decimals.
                if (upper.contains(QStringLiteral("PRICE")) || upper.contains(QStringLiteral("WEIGHT"))) {
                    def.DisplayFormat = QStringLiteral("0.00");
                    def.EditFormat = QStringLiteral("0.00");
                } else {
                    def.DisplayFormat = QStringLiteral("0.0%");
                    def.EditFormat = QStringLiteral("0.0");
                }
            } else if (type == QStringLiteral("boolean")) {
                def.Type = TCachedFieldType::Boolean;
            } else if (type == QStringLiteral("date")) {
                def.Type = TCachedFieldType::Date;
            } else {
                unknown << tr("Unbekannter Typ in der Tabelle:") + table + '\n' + tr("Feld:") + column + '\n'
                        + tr("Type:") + type;
                continue;
            }
            fields.append(def);
        }
    }
    // The reader is closed before the user is asked, so no connection stays open while a dialog
    // waits.
    reader.reset();
    for (const QString& text : std::as_const(unknown))
        AskUser(Tell, {QString(), text, TMsgDlgType::Custom});
    for (const TCachedFieldDef& def : std::as_const(fields)) {
        if (def.Type == TCachedFieldType::AutoInc && dataset.KeyField.isEmpty())
            dataset.KeyField = def.FieldName;
        dataset.AddField(def);
    }
}

// Returns the shared handle, or an invalid QSqlDatabase when the file cannot be opened; callers
// test isOpen.
QSqlDatabase TDBConfig::SharedDatabase(QString* error)
{
    Connect();
    if (!m_connection->Open(error))
        return QSqlDatabase();
    return m_connection->Database();
}

bool TDBConfig::ExecSQL(const QString& sql, const QVariantMap& params, QString* error)
{
    Connect();
    return m_connection->Exec(sql, params, error);
}

bool TDBConfig::SelectSQL(QSqlQuery& query, const QString& sql, const QVariantMap& params, QString* error)
{
    Connect();
    return m_connection->Select(query, sql, params, error);
}

bool TDBConfig::StartTransaction(QString* error)
{
    Connect();
    return m_connection->StartTransaction(error);
}

bool TDBConfig::Commit(QString* error)
{
    // During an upgrade transaction Commit does nothing, so module steps never release the
    // exclusive lock; EndUpgradeTransaction commits instead.
    if (!m_connection || m_upgradeTransaction)
        return true;
    return m_connection->Commit(error);
}

void TDBConfig::Rollback()
{
    // A rollback also ends an upgrade transaction, so later commits go through again.
    m_upgradeTransaction = false;
    if (m_connection)
        m_connection->Rollback();
}

bool TDBConfig::StartUpgradeTransaction(QString* error)
{
    if (m_upgradeTransaction)
        return true;
    Connect();
    // What is pending is committed first, so that the upgrade starts with the lock.
    if (!m_connection->Commit(error) || !m_connection->StartExclusiveTransaction(error)) {
        m_connection->Rollback();
        return false;
    }
    m_upgradeTransaction = true;
    return true;
}

bool TDBConfig::EndUpgradeTransaction(QString* error)
{
    if (!m_upgradeTransaction)
        return true;
    // The flag is cleared before committing, so even a failed commit leaves no upgrade transaction
    // behind.
    m_upgradeTransaction = false;
    if (!m_connection->Commit(error)) {
        m_connection->Rollback();
        return false;
    }
    return true;
}

// Writes the pending changes of all datasets in one transaction and accepts them only after the
// commit succeeds. A failure therefore leaves each dataset's changes pending for another try. Null
// entries are skipped.
bool TDBConfig::SaveDatasets(const QList<TCachedTable*>& datasets, QString* error)
{
    QString reason;
    auto fail = [&]() {
        Rollback();
        m_lastError = reason;
        if (error)
            *error = reason;
        return false;
    };
    // What an earlier step left in the shared transaction is committed on its own,
    // so that a failure below rolls back these datasets' changes and nothing else.
    if (!Commit(&reason) || !StartTransaction(&reason))
        return fail();
    QSqlDatabase db = m_connection->Database();
    for (TCachedTable* t : datasets) {
        if (t && !t->WriteUpdates(db)) {
            reason = t->LastError();
            return fail();
        }
    }
    if (!Commit(&reason))
        return fail();
    for (TCachedTable* t : datasets)
        if (t)
            t->AcceptUpdates();
    return true;
}

void TDBConfig::ShowWriteFailure(const QString& reason) const
{
    WriteLog(tr("Konfig Datenbank: Fehler beim Speichern in %1: %2").arg(Path, reason));
    AskUser(Tell, {tr("Konfig DB"),
                   tr("Die Änderungen konnten nicht in der Konfigurations-Datenbank\n%1\ngespeichert werden:\n%2")
                       .arg(Path, reason),
                   TMsgDlgType::Error});
}

// Reads use the shared connection as it stands, inside any pending transaction.
QSqlDatabase TDBConfig::ReadDatabase(QString* error)
{
    return SharedDatabase(error);
}

// Writes first start the shared transaction, so anything written through the handle stays pending
// until Commit.
QSqlDatabase TDBConfig::WriteDatabase(QString* error)
{
    if (!StartTransaction(error))
        return QSqlDatabase();
    return m_connection->Database();
}

// The settings are kept as callbacks and asked each time, so later changes in their sources are
// seen; the overload below wraps fixed values.
void TDBConfig::SetImportSettings(std::function<QString()> settingsFile, std::function<int()> clientCount)
{
    m_importSettingsFile = std::move(settingsFile);
    m_importClientCount = std::move(clientCount);
}

void TDBConfig::SetImportSettings(const QString& settingsFile, int clientCount)
{
    SetImportSettings([settingsFile] { return settingsFile; }, [clientCount] { return clientCount; });
}

QString TDBConfig::ImportSettingsFile() const
{
    // Without callbacks the answers are an empty path and zero clients.
    return m_importSettingsFile ? m_importSettingsFile() : QString();
}

int TDBConfig::ImportClientCount() const
{
    return m_importClientCount ? m_importClientCount() : 0;
}
