#include "erp/store/OrderTables.h"
#include "erp/store/OrderHeadData.h"
#include "erp/store/StoredDocument.h"

#include "base/CommonFunc.h"
#include "base/Log.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVarLengthArray>
#include <sqlite3.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <numeric>
#include <cstring>
#include <list>
#include <atomic>
#include <utility>

namespace {
const QString kOrder = QString::fromLatin1(StoredTable(THeadField()));
const QString kProduct = QString::fromLatin1(StoredTable(TPositionField()));
const QString kAddress = QString::fromLatin1(StoredTable(TAddressField()));
const QString kPayment = QStringLiteral("TPAYMENT");
const QString kKeyAlias = QStringLiteral("__KEY");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

using FT = TDBFieldType;

// SQLite is set up for this program before its first connection opens (the
// settings are refused after that). The library then keeps no memory
// statistics, which took one process-wide lock for every allocation, and a
// connection takes no lock of its own for every call: every connection of the
// program (the store's, the ERP's through the ODBC driver, those of the store's
// reading threads) is used by one thread at a time. Both locks cost the most
// when the program runs more than one thread, as it does with its windows.
const bool g_sqliteConfigured = [] {
    const bool noStatistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    const bool noConnectionLocks = sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK;
    return noStatistics && noConnectionLocks;
}();

// The column type as the builder writes it; empty for a type that makes no column.
QString SqlType(const RTableFieldDef& def)
{
    switch (def.FieldType) {
    case FT::ftString: return QStringLiteral("varchar(%1)").arg(def.Size);
    case FT::ftSmallint: return QStringLiteral("SMALLINT");
    case FT::ftInteger: return QStringLiteral("integer");
    case FT::ftBoolean: return QStringLiteral("boolean");
    case FT::ftFloat: return QStringLiteral("real");
    case FT::ftDate:
    case FT::ftDateTime: return QStringLiteral("DateTime");
    case FT::ftAutoInc: return QStringLiteral("integer PRIMARY KEY AUTOINCREMENT");
    case FT::ftLargeint: return QStringLiteral("bigint");
    default: return QString();
    }
}

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// A column of the store as the tables have it (upper-cased) and the statements name it.
template <typename TField>
QString StoreColumn(TField field)
{
    return StoredColumnName(field).toUpper();
}

// The column of a table that holds the key of the document a row belongs to.
const QString& DocumentKeyColumn(const QString& table)
{
    static const QString order = StoreColumn(THeadField::OID);
    static const QString product = StoreColumn(TPositionField::OID);
    static const QString address = StoreColumn(TAddressField::OID);
    return table == kProduct ? product : table == kAddress ? address : order;
}

// Definitions 0 to highIndex, never beyond the array.
int LastIndex(int highIndex, const TTableFieldDefs& defs)
{
    return std::min(highIndex, int(defs.size()) - 1);
}

bool IsDateType(FT t) { return t == FT::ftDate || t == FT::ftDateTime; }
bool IsIntegerType(FT t)
{
    return t == FT::ftSmallint || t == FT::ftInteger || t == FT::ftWord || t == FT::ftAutoInc || t == FT::ftLargeint;
}

QMetaType TypedMetaType(FT t)
{
    if (t == FT::ftBoolean)
        return QMetaType::fromType<bool>();
    if (IsIntegerType(t))
        return QMetaType::fromType<qlonglong>();
    if (t == FT::ftFloat)
        return QMetaType::fromType<double>();
    if (IsDateType(t))
        return QMetaType::fromType<QDateTime>();
    return QMetaType::fromType<QString>();
}

bool IsNullValue(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString().isNull();
    case QMetaType::QDate: return v.toDate().isNull();
    case QMetaType::QDateTime: return v.toDateTime().isNull();
    default: return false;
    }
}

// A date and time as the store keeps it (kDateTimeFormat), written without
// QDateTime::toString's format parser for the years it covers in four digits.
QString StoredDateTime(const QDate& d, const QTime& t);

// The length of kDateTimeFormat's text.
constexpr int kStoredDateTimeLength = 23;

// Writes a valid day and its time of day (a null time: midnight) as
// kDateTimeFormat does, into kStoredDateTimeLength characters at out; false
// (nothing written) for a year that is not written in four digits.
template <typename TChar>
bool PutStoredDateTime(TChar* out, const QDate& d, const QTime& time)
{
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return false;
    const QTime t = time.isValid() ? time : QTime(0, 0);
    auto put = [&out](int value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            out[i] = TChar('0' + value % 10);
        out += width;
    };
    auto sep = [&out](char c) { *out++ = TChar(c); };
    put(year, 4), sep('-'), put(month, 2), sep('-'), put(day, 2), sep('T');
    put(t.hour(), 2), sep(':'), put(t.minute(), 2), sep(':'), put(t.second(), 2), sep('.'), put(t.msec(), 3);
    return true;
}

QString StoredDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return dt.toString(kDateTimeFormat);
    return StoredDateTime(dt.date(), dt.time());
}

// The same for a valid day and its time of day (a null time: midnight).
QString StoredDateTime(const QDate& d, const QTime& time)
{
    QString s(kStoredDateTimeLength, Qt::Uninitialized);
    if (PutStoredDateTime(reinterpret_cast<char16_t*>(s.data()), d, time))
        return s;
    // The text is made of the day and the time alone: in UTC no time of day is skipped.
    return QDateTime(d, time.isValid() ? time : QTime(0, 0), Qt::UTC).toString(kDateTimeFormat);
}

// A value as the store keeps it in a column of this definition.
QVariant ToStore(const RTableFieldDef& def, const QVariant& v)
{
    if (IsNullValue(v))
        return QVariant();
    switch (def.FieldType) {
    case FT::ftString: {
        const QString s = v.toString();
        return def.Size > 0 && s.size() > def.Size ? CutToColumn(s, def.Size).toString() : s;
    }
    case FT::ftBoolean:
        return v.toBool() ? 1 : 0;
    case FT::ftDate:
    case FT::ftDateTime:
        if (v.typeId() == QMetaType::QDate)
            return StoredDateTime(QDateTime(v.toDate(), QTime(0, 0)));
        if (v.typeId() == QMetaType::QDateTime)
            return StoredDateTime(v.toDateTime());
        return v;
    default:
        return v;
    }
}

// The store's own format ("yyyy-MM-ddTHH:mm:ss.zzz") read without the general
// parser, which costs more than the rest of a row. False for anything else and
// for a local time the clock skips: those go the general way.
bool ParseOwnDateTime(const QString& s, QDateTime& result)
{
    if (s.size() != 23)
        return false;
    const QChar* c = s.constData();
    if (c[4] != u'-' || c[7] != u'-' || c[10] != u'T' || c[13] != u':' || c[16] != u':' || c[19] != u'.')
        return false;
    auto number = [c](int from, int count, int& value) {
        value = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t u = c[i].unicode();
            if (u < u'0' || u > u'9')
                return false;
            value = value * 10 + int(u - u'0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour)
        || !number(14, 2, minute) || !number(17, 2, second) || !number(20, 3, msec))
        return false;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, msec);
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime dt(date, time);
    if (!dt.isValid() || dt.date() != date || dt.time() != time)
        return false;
    result = dt;
    return true;
}

QDateTime ParseStoredDateTime(const QString& s)
{
    QDateTime own;
    if (ParseOwnDateTime(s, own))
        return own;
    QDateTime dt = QDateTime::fromString(s, kDateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// A stored value in the type its column stands for.
QVariant FromStore(const RTableFieldDef& def, const QVariant& v)
{
    if (IsNullValue(v))
        return QVariant(TypedMetaType(def.FieldType));
    bool ok = false;
    switch (def.FieldType) {
    case FT::ftBoolean:
        return v.toBool();
    case FT::ftFloat: {
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : v;
    }
    case FT::ftDate:
    case FT::ftDateTime:
        if (v.typeId() == QMetaType::QString) {
            const QDateTime dt = ParseStoredDateTime(v.toString());
            if (dt.isValid())
                return dt;
        }
        return v;
    default:
        if (IsIntegerType(def.FieldType)) {
            const qlonglong n = v.toLongLong(&ok);
            return ok ? QVariant(n) : v;
        }
        return v.toString();
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Layouts

static_assert(OrderFieldHighIndex == int(THeadField::Count) - 1);
static_assert(ProductFieldHighIndex == int(TPositionField::Count) - 1);

const TTableFieldDefs& OrderFieldDefs()
{
    return StoredLayout<THeadField>();
}

const TTableFieldDefs& ProductFieldDefs()
{
    return StoredLayout<TPositionField>();
}

const TTableFieldDefs& AddressFieldDefs()
{
    return StoredLayout<TAddressField>();
}

QStringView CutToColumn(QStringView text, int size)
{
    if (size <= 0 || text.size() <= size)
        return text;
    qsizetype n = size;
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

const TTableIndexDefs& OrderIndexDefs()
{
    static const TTableIndexDefs defs = {{QStringLiteral("INDEX"), StoredColumnName(THeadField::OID)}};
    return defs;
}

// ---------------------------------------------------------------------------
// Statement builder

QString BuildCreateTableSql(const QString& table, int highIndex, const TTableFieldDefs& defs)
{
    QStringList clauses;
    for (int i = 0; i <= LastIndex(highIndex, defs); ++i) {
        const QString type = SqlType(defs[i]);
        if (!type.isEmpty())
            clauses << Quoted(defs[i].Name.toUpper()) + QLatin1Char(' ') + type;
    }
    return QStringLiteral("CREATE TABLE ") + Quoted(table) + QStringLiteral(" (") + clauses.join(QLatin1Char(','))
        + QLatin1Char(')');
}

bool IsNonKeyField(const QString& name, const QString& keyField, const QString& secondExcluded)
{
    const QString upper = name.toUpper();
    if (upper == keyField.toUpper())
        return false;
    return secondExcluded.isEmpty() || upper != secondExcluded.toUpper();
}

QString BuildUpdateSql(const QString& table, int highIndex, const TTableFieldDefs& defs, const QString& keyField,
                       const QString& secondExcluded)
{
    QStringList assignments;
    for (int i = 0; i <= LastIndex(highIndex, defs); ++i) {
        if (!IsNonKeyField(defs[i].Name, keyField, secondExcluded))
            continue;
        const QString name = defs[i].Name.toUpper();
        assignments << Quoted(name) + QStringLiteral(" = :") + name;
    }
    return QStringLiteral("UPDATE ") + Quoted(table) + QStringLiteral(" SET ") + assignments.join(QLatin1Char(','))
        + QStringLiteral(" where (") + Quoted(keyField) + QStringLiteral(" = :") + keyField + QLatin1Char(')');
}

QString BuildInsertSql(const QString& table, int highIndex, const TTableFieldDefs& defs)
{
    QStringList names;
    QStringList params;
    for (int i = 0; i <= LastIndex(highIndex, defs); ++i) {
        const QString name = defs[i].Name.toUpper();
        names << Quoted(name);
        params << QLatin1Char(':') + name;
    }
    return QStringLiteral("INSERT INTO ") + Quoted(table) + QStringLiteral(" (") + names.join(QLatin1Char(','))
        + QStringLiteral(") values (") + params.join(QLatin1Char(',')) + QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// Model

TOrderTableModel::TOrderTableModel(const QString& table, const QSqlDatabase& db, const TTableFieldDefs& fields,
                                   QObject* parent)
    : QSqlTableModel(parent, db)
{
    for (const RTableFieldDef& f : fields)
        m_fields.insert(f.Name.toUpper(), f);
    setEditStrategy(QSqlTableModel::OnFieldChange);
    setTable(table);
}

const RTableFieldDef* TOrderTableModel::FieldOf(int column) const
{
    const auto it = m_fields.constFind(record().fieldName(column).toUpper());
    return it == m_fields.constEnd() ? nullptr : &it.value();
}

QVariant TOrderTableModel::data(const QModelIndex& index, int role) const
{
    const QVariant v = QSqlTableModel::data(index, role);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return v;
    const RTableFieldDef* f = FieldOf(index.column());
    return f ? FromStore(*f, v) : v;
}

bool TOrderTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const RTableFieldDef* f = role == Qt::EditRole ? FieldOf(index.column()) : nullptr;
    return QSqlTableModel::setData(index, f ? ToStore(*f, value) : value, role);
}

QString TOrderTableModel::orderByClause() const
{
    return QStringLiteral("ORDER BY rowid");
}

// ---------------------------------------------------------------------------
// Store

namespace {
QString NewConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("BellwynOrderTables%1").arg(++counter);
}
}


TOrderStore::TOrderStore()
{
    OpenFile();
    CreateDataset(kOrder);
    CreateDataset(kProduct);
    CreateDataset(kAddress);
    CreateDataset(kPayment);
}

TOrderStore::~TOrderStore()
{
    CloseFile();
}

void TOrderStore::OpenFile()
{
    m_connectionName = NewConnectionName();
    // The store lives in a file of its own in the temporary folder with a bounded
    // page cache: a year of a large merchant's documents does not have to fit into
    // memory. It is scratch space, so it keeps no journal and never waits for the disk.
    m_file = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(
        QStringLiteral("bellwyn-store-%1-XXXXXX.db").arg(QCoreApplication::applicationPid())));
    const bool made = m_file->open();
    // SQLite opens it itself; the object removes it at the end. The handle
    // stays open with its lock, the sign that the store's program still runs;
    // it is closed after SQLite's (closing a handle of the file would drop
    // SQLite's own locks).
    if (made && m_file->handle() >= 0)
        ::flock(m_file->handle(), LOCK_EX | LOCK_NB);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(made ? m_file->fileName() : QString());
    if (!made || !m_db.open()) {
        const QString error = made ? m_db.lastError().text() : m_file->errorString();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        throw EOrderTablesError(QStringLiteral("Die Belegdatenbank konnte nicht angelegt werden (%1): %2")
                                    .arg(QDir::toNativeSeparators(m_file->fileName()), error));
    }
    {
        // Pages of 8 KB (set before the first table; the cache sizes are in
        // bytes, so it holds as much as before): a document's head of some
        // seventy columns fills a good part of a 4 KB page, and the store's file
        // is written and read a page at a time, so that the end of a read, which
        // reads every table to make its indexes again, made twice the calls.
        // Not larger: an empty store takes eight pages, and a small read's store
        // stays well below what the check of the room before a read asks for.
        QSqlQuery pragma(m_db);
        for (const char* sql : {"PRAGMA page_size = 8192", "PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF",
                                "PRAGMA locking_mode = EXCLUSIVE"})
            pragma.exec(QString::fromLatin1(sql));
    }
    SetFilling(false);
    const QVariant handle = m_db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3* const*>(handle.constData());
}

void TOrderStore::CloseFile()
{
    for (TDataset* ds : {&m_order, &m_product, &m_address, &m_payment}) {
        ds->Queries.clear();
        DropRowInsert(*ds);
    }
    m_handle = nullptr;
    m_filling = false;
    m_droppedIndexes.clear();
    m_fillFailure.clear();
    m_fillFailureStatement.clear();
    m_db.close();
    m_db = QSqlDatabase();
    if (!m_connectionName.isEmpty())
        QSqlDatabase::removeDatabase(m_connectionName);
    m_file.reset();
}

int TOrderStore::RemoveStoresOfEndedPrograms()
{
    int removed = 0;
    const QDir temp(QDir::tempPath());
    // "bellwyn-store-<process>-XXXXXX.db"; older versions named no process.
    static const QRegularExpression named(QStringLiteral("^bellwyn-store-(\\d+)-[A-Za-z0-9]{6}\\.db$"));
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    for (const QFileInfo& info : temp.entryInfoList({QStringLiteral("bellwyn-store-*.db")}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = named.match(info.fileName());
        if (match.hasMatch()) {
            // A process of that number still runs: its store (or one it is about to lock) stays.
            const pid_t pid = pid_t(match.captured(1).toLongLong());
            if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
                continue;
        } else if (info.lastModified().toUTC() > dayAgo) {
            // A store of an older version is left a day: it may belong to one that still runs.
            continue;
        }
        const QByteArray path = QFile::encodeName(info.absoluteFilePath());
        const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // Only the user's own files (the folder is shared by every user), and none that is locked.
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::unlink(path.constData()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

QString TOrderStore::FileName() const
{
    return m_file ? QDir::toNativeSeparators(m_file->fileName()) : QString();
}

void TOrderStore::RenewFile()
{
    CloseFile();
    for (TDataset* ds : {&m_order, &m_product, &m_address, &m_payment})
        *ds = TDataset();
    CreateDataset(kOrder);
    CreateDataset(kProduct);
    CreateDataset(kAddress);
    CreateDataset(kPayment);
    m_viewDirty = true;
    m_currentKey = -1;
    m_eof = true;
    OpenFile();
}

TOrderStore::TDataset& TOrderStore::CreateDataset(const QString& table)
{
    TDataset& ds = Dataset(table);
    ds.TableName = table;
    ds.Active = false;
    return ds;
}

TOrderStore::TDataset* TOrderStore::FindDataset(const QString& table)
{
    const QString upper = table.trimmed().toUpper();
    if (upper == kOrder)
        return &m_order;
    if (upper == kProduct)
        return &m_product;
    if (upper == kAddress)
        return &m_address;
    if (upper == kPayment)
        return &m_payment;
    return nullptr;
}

const TOrderStore::TDataset* TOrderStore::FindDataset(const QString& table) const
{
    return const_cast<TOrderStore*>(this)->FindDataset(table);
}

TOrderStore::TDataset& TOrderStore::Dataset(const QString& table)
{
    TDataset* ds = FindDataset(table);
    if (!ds)
        throw EOrderTablesError(QStringLiteral("Unbekannte Tabelle: ") + table);
    return *ds;
}

const TOrderStore::TDataset& TOrderStore::Dataset(const QString& table) const
{
    return const_cast<TOrderStore*>(this)->Dataset(table);
}

void TOrderStore::SetFilling(bool filling)
{
    // In KiB: 32 MB to read the store, 8 MB while it is filled, 2 MB while the
    // indexes are made again at its end: SQLite's sort of their keys takes as
    // much memory as the cache may hold before it sorts in parts (in temporary
    // files), and the pages of the index being made are written in order.
    const auto cacheSize = [this](int kib) {
        QSqlQuery pragma(m_db);
        pragma.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib));
    };
    if (filling) {
        cacheSize(8192);
        if (!m_filling && m_db.isOpen())
            DropIndexes();
        m_filling = true;
        return;
    }
    if (m_filling && m_db.isOpen()) {
        cacheSize(2048);
        MakeDroppedIndexes();
    }
    m_filling = false;
    cacheSize(32768);
}

void TOrderStore::DropIndexes()
{
    // Every index of the store's tables goes (the key indexes and any an export
    // added): each row written would otherwise be looked up in each of them, and
    // their pages, split all over the file, would crowd the small cache. One
    // that cannot be dropped stays and is kept up to date as before.
    QSqlQuery indexes(m_db);
    indexes.setForwardOnly(true);
    const auto quoted = [](const QString& table) { return QLatin1Char('\'') + table + QLatin1Char('\''); };
    if (!indexes.exec(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                     "AND tbl_name IN (%1, %2, %3) ORDER BY rowid")
                          .arg(quoted(kOrder), quoted(kAddress), quoted(kProduct))))
        return;
    QVector<std::pair<QString, QString>> found;
    while (indexes.next())
        found.append({indexes.value(0).toString(), indexes.value(1).toString()});
    indexes.finish();
    for (const auto& index : std::as_const(found)) {
        QSqlQuery drop(m_db);
        if (drop.exec(QStringLiteral("DROP INDEX ") + Quoted(index.first)))
            m_droppedIndexes.append(index);
    }
}

void TOrderStore::MakeDroppedIndexes()
{
    // Each index in one pass over its table, by the statement that made it
    // (the file keeps it as it was given). One that cannot be made (a full
    // disk) stays on the list for the end of the next fill.
    QVector<std::pair<QString, QString>> missing;
    for (const auto& index : std::as_const(m_droppedIndexes)) {
        QSqlQuery create(m_db);
        if (create.exec(index.second))
            continue;
        const QString error = create.lastError().text();
        WriteLog(QStringLiteral("Belegdatenbank: der Index %1 konnte nicht angelegt werden: %2").arg(index.first, error));
        if (m_fillFailure.isEmpty()) {
            m_fillFailure = error;
            m_fillFailureStatement = index.second;
        }
        missing.append(index);
    }
    m_droppedIndexes = std::move(missing);
}

void TOrderStore::RaiseFillFailure()
{
    if (m_fillFailure.isEmpty())
        return;
    const QString error = std::exchange(m_fillFailure, {});
    throw EOrderTablesError(error, std::exchange(m_fillFailureStatement, {}));
}

void TOrderStore::Exec(const QString& sql)
{
    QSqlQuery q(m_db);
    if (!q.exec(sql))
        throw EOrderTablesError(q.lastError().text(), sql);
}

const RTableFieldDef* TOrderStore::FindField(const TDataset& ds, const QString& name)
{
    auto it = ds.Index.constFind(name);
    if (it == ds.Index.constEnd())
        it = ds.Index.constFind(name.trimmed().toUpper());
    return it == ds.Index.constEnd() ? nullptr : &ds.Fields[it.value()];
}

int TOrderStore::ColumnIndex(const TDataset& ds, const QString& name) const
{
    auto it = ds.Index.constFind(name);
    if (it == ds.Index.constEnd())
        it = ds.Index.constFind(name.trimmed().toUpper());
    if (it == ds.Index.constEnd())
        throw EOrderTablesError(QStringLiteral("Feld nicht gefunden: ") + ds.TableName + QLatin1Char('.') + name);
    return it.value();
}

QSqlQuery& TOrderStore::Prepared(const TDataset& ds, const QString& sql) const
{
    std::shared_ptr<QSqlQuery>& q = ds.Queries[sql];
    if (!q) {
        auto query = std::make_shared<QSqlQuery>(m_db);
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            const QString error = query->lastError().text();
            ds.Queries.remove(sql);
            throw EOrderTablesError(error, sql);
        }
        q = std::move(query);
    }
    return *q;
}

// ---------------------------------------------------------------------------
// Preparing

void TOrderStore::CreateOrEmptyTables(int orderHighIndex, const TTableFieldDefs& orderDefs, int productHighIndex,
                                      const TTableFieldDefs& productDefs, bool clear, QString* error)
{
    // Only the emptying of TORDER is committed at once in a transactional
    // setup; the store runs in autocommit, so every delete takes effect here.
    if (m_order.Active)
        EmptyAndReopen(m_order, clear);
    else
        CreateOrderTable(orderHighIndex, orderDefs);

    if (m_address.Active)
        EmptyAndReopen(m_address, clear);
    else
        CreateAddressTable();

    if (m_product.Active)
        EmptyAndReopen(m_product, clear);
    else
        CreateProductTable(productHighIndex, productDefs, error);

    // TPAYMENT has no table, so it never opens; should it ever, it is emptied the same way.
    if (m_payment.Active)
        EmptyAndReopen(m_payment, clear);
}

void TOrderTables::PrepareTables(int orderHighIndex, const TTableFieldDefs& orderDefs,
                                 const TTableIndexDefs& /*indexDefs*/, int productHighIndex,
                                 const TTableFieldDefs& productDefs, bool clear, QString* error)
{
    CreateOrEmptyTables(orderHighIndex, orderDefs, productHighIndex, productDefs, clear, error);
    m_currentKey = -1;
    m_viewIndex = -1;
    m_eof = true;
    InvalidateView();
    CreateSources();
    NotifyOrderListChanged();
    First();
}

void TOrderTables::PrepareTables(bool clear, QString* error)
{
    PrepareTables(OrderFieldHighIndex, OrderFieldDefs(), OrderIndexDefs(), ProductFieldHighIndex, ProductFieldDefs(),
                  clear, error);
}

void TOrderStore::EmptyAndReopen(TDataset& ds, bool clear)
{
    if (clear)
        Exec(QStringLiteral("delete from ") + Quoted(ds.TableName));
    CloseDataset(ds);
    OpenDataset(ds);
}

void TOrderStore::CreateTable(TDataset& ds, int highIndex, const TTableFieldDefs& defs, const QString& indexSql)
{
    Exec(indexSql);
    // The columns the table really has: the definitions that made a clause.
    ds.Fields.clear();
    ds.Index.clear();
    DropRowInsert(ds);
    ds.Template = QSqlRecord();
    for (int i = 0; i <= LastIndex(highIndex, defs); ++i) {
        if (SqlType(defs[i]).isEmpty())
            continue;
        const RTableFieldDef f{defs[i].Name.toUpper(), defs[i].FieldType, defs[i].Size};
        ds.Index.insert(f.Name, int(ds.Fields.size()));
        ds.Fields.push_back(f);
        ds.Template.append(QSqlField(f.Name, TypedMetaType(f.FieldType), ds.TableName));
    }
    ds.InsertSql = BuildInsertSql(ds.TableName, int(ds.Fields.size()) - 1, ds.Fields);
    ds.Created = true;
    OpenDataset(ds);
}

void TOrderStore::CreateOrderTable(int highIndex, const TTableFieldDefs& defs)
{
    Exec(BuildCreateTableSql(kOrder, highIndex, defs));
    const QString key = StoreColumn(THeadField::OID);
    m_order.KeyField = key;
    m_order.SelectSql = QStringLiteral("Select * from %1").arg(Quoted(kOrder));
    m_order.DeleteSql = QStringLiteral("DELETE from %1 where (%2 =:%2)").arg(Quoted(kOrder), key);
    m_order.UpdateSql = BuildUpdateSql(kOrder, highIndex, defs, key);
    CreateTable(m_order, highIndex, defs,
                QStringLiteral("CREATE INDEX \"ORDER_Key\" ON %1(%2)").arg(Quoted(kOrder), Quoted(key)));
}

void TOrderStore::CreateAddressTable()
{
    const TTableFieldDefs& defs = AddressFieldDefs();
    const int high = int(defs.size()) - 1;
    Exec(BuildCreateTableSql(kAddress, high, defs));
    const QString key = StoreColumn(TAddressField::OID);
    m_address.KeyField = key;
    m_address.SelectSql = QStringLiteral("Select * from %1 where (%2 = :%2)").arg(Quoted(kAddress), key);
    m_address.DeleteSql = QStringLiteral("DELETE from %1 where (%2 = :%2)").arg(Quoted(kAddress), key);
    m_address.UpdateSql = BuildUpdateSql(kAddress, high, defs, key);
    CreateTable(m_address, high, defs,
                QStringLiteral("CREATE INDEX \"ADRESSEN_Key\" ON %1 (%2)").arg(Quoted(kAddress), Quoted(key)));
}

void TOrderStore::CreateProductTable(int highIndex, const TTableFieldDefs& defs, QString* error)
{
    const QString createSql = BuildCreateTableSql(kProduct, highIndex, defs);
    QSqlQuery q(m_db);
    if (!q.exec(createSql)) {
        // Reported, and the preparation goes on without the position table;
        // the next preparation tries again.
        const QString text = QStringLiteral("Die Produkt Tabelle konnte nicht angelegt werden");
        if (error)
            *error = text;
        WriteLog(text + QStringLiteral(": ") + q.lastError().text());
        return;
    }
    const QString rowKey = StoreColumn(TPositionField::Id);
    const QString documentKey = StoreColumn(TPositionField::OID);
    m_product.KeyField = rowKey;
    m_product.SelectSql = QStringLiteral("Select * from %1 where (%2 = :%2)").arg(Quoted(kProduct), documentKey);
    m_product.DeleteSql = QStringLiteral("DELETE from %1 where (%2 = :%2)").arg(Quoted(kProduct), rowKey);
    m_product.UpdateSql = BuildUpdateSql(kProduct, highIndex, defs, rowKey, documentKey);
    CreateTable(m_product, highIndex, defs,
                QStringLiteral("CREATE INDEX \"PRODUCTS_Key\" ON %1(%2)").arg(Quoted(kProduct), Quoted(documentKey)));
}

bool TOrderStore::OpenDataset(TDataset& ds)
{
    if (ds.Active)
        return true;
    if (!ds.Created)
        return false;
    ds.Active = true;
    return true;
}

void TOrderStore::CloseDataset(TDataset& ds)
{
    ds.Active = false;
}

bool TOrderStore::IsOpen(const QString& table) const
{
    return Dataset(table).Active;
}

bool TOrderStore::OpenDataset(const QString& table)
{
    return OpenDataset(Dataset(table));
}

QString TOrderStore::SelectSql(const QString& table) const { return Dataset(table).SelectSql; }
QString TOrderStore::DeleteSql(const QString& table) const { return Dataset(table).DeleteSql; }
QString TOrderStore::UpdateSql(const QString& table) const { return Dataset(table).UpdateSql; }
QString TOrderStore::InsertSql(const QString& table) const { return Dataset(table).InsertSql; }
TTableFieldDefs TOrderStore::Fields(const QString& table) const { return Dataset(table).Fields; }

QSqlRecord TOrderStore::RowTemplate(const QString& table) const
{
    const TDataset& ds = Dataset(table);
    return ds.Created ? ds.Template : QSqlRecord();
}

// ---------------------------------------------------------------------------
// Data sources

TOrderTables::TOrderTables()
{
    m_paymentSource = std::make_unique<QSqlQueryModel>();
}

TOrderTables::~TOrderTables()
{
    // The sources go before the store's connection.
    m_orderListListeners.clear();
    m_paymentSource.reset();
    m_productSource.reset();
    m_addressSource.reset();
}

void TOrderTables::Renew()
{
    m_productSource.reset();
    m_addressSource.reset();
    m_viewKeys.clear();
    m_viewIndex = -1;
    m_controlsDisabled = false;
    RenewFile();
}

void TOrderTables::Refresh()
{
    RaiseFillFailure();
    OpenDataset(m_product);
    OpenDataset(m_address);
    OpenDataset(m_order);
    m_controlsDisabled = false;
    CreateSources();
    InvalidateView();
    EnsureView();
    if (m_viewIndex < 0)
        First();
    else
        SelectDetailSources();
    NotifyOrderListChanged();
}

void TOrderTables::LinkDataSources()
{
    m_controlsDisabled = false;
    CreateSources();
    NotifyOrderListChanged();
    First();
}

void TOrderTables::BeginExport()
{
}

void TOrderTables::DisableControls()
{
    m_controlsDisabled = true;
}

void TOrderTables::CreateSources()
{
    if (m_product.Active && !m_productSource)
        m_productSource = std::make_unique<TOrderTableModel>(kProduct, m_db, m_product.Fields);
    if (m_address.Active && !m_addressSource)
        m_addressSource = std::make_unique<TOrderTableModel>(kAddress, m_db, m_address.Fields);
}

void TOrderTables::NotifyOrderListChanged()
{
    if (m_controlsDisabled || !m_order.Active)
        return;
    // A listener may add or remove listeners while it is told.
    const auto listeners = m_orderListListeners;
    for (const auto& listener : listeners)
        listener.second();
}

int TOrderTables::AddOrderListListener(std::function<void()> listChanged)
{
    const int id = m_nextListenerId++;
    m_orderListListeners.append({id, std::move(listChanged)});
    return id;
}

void TOrderTables::RemoveOrderListListener(int id)
{
    for (int i = 0; i < m_orderListListeners.size(); ++i)
        if (m_orderListListeners[i].first == id) {
            m_orderListListeners.remove(i);
            return;
        }
}

namespace {
// The rows of a detail table that belong to the document with this key.
QString DetailFilter(const QSqlDatabase& db, const QString& table, const QString& oid)
{
    if (oid.isEmpty())
        return QStringLiteral("0 = 1");
    const QString& key = DocumentKeyColumn(table);
    QSqlField f(key, QMetaType::fromType<QString>());
    f.setValue(oid);
    return Quoted(key) + QStringLiteral(" = ") + db.driver()->formatValue(f);
}
}

void TOrderTables::SelectDetailSources()
{
    if (m_controlsDisabled)
        return;
    const QString oid = CurrentOID();
    for (TOrderTableModel* m : {m_productSource.get(), m_addressSource.get()}) {
        if (!m)
            continue;
        m->setFilter(DetailFilter(m_db, m->tableName(), oid));
        m->select();
    }
}

std::unique_ptr<QAbstractTableModel> TOrderTables::CreateModel(const QString& table, QObject* parent)
{
    const TDataset& ds = Dataset(table);
    if (!ds.Created)
        return nullptr;
    if (&ds == &m_order)
        return nullptr;
    auto model = std::make_unique<TOrderTableModel>(ds.TableName, m_db, ds.Fields, parent);
    model->setFilter(DetailFilter(m_db, ds.TableName, CurrentOID()));
    model->select();
    // The SQLite driver does not tell a select's size, so a model holds the first
    // rows only until more are asked for; a model handed to a caller holds all of
    // them (the rows of one document).
    FetchAllModelRows(*model);
    return model;
}

// ---------------------------------------------------------------------------
// Filter and sort

void TOrderTables::SortBy(const QString& fieldNames)
{
    QStringList names;
    for (const QString& part : fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        if (m_order.Created)
            ColumnIndex(m_order, name);
        names << name;
    }
    m_sortFields = names;
    InvalidateView();
    EnsureView();
    if (m_viewIndex < 0)
        First();
    NotifyOrderListChanged();
}

QStringList TOrderTables::QuotedSortColumns() const
{
    QStringList cols;
    for (const QString& name : m_sortFields)
        if (const RTableFieldDef* f = FindField(m_order, name))
            cols << Quoted(f->Name);
    return cols;
}

QString TOrderTables::OrderByClause() const
{
    QStringList items = QuotedSortColumns();
    items << QStringLiteral("rowid");
    return QStringLiteral(" ORDER BY ") + items.join(QStringLiteral(", "));
}

void TOrderTables::SetErrorFilter(bool filterOn, bool showErrors, bool showWarnings, bool showLevel20)
{
    m_showErrors = showErrors;
    m_showWarnings = showWarnings;
    m_showLevel20 = showLevel20;
    m_filtered = filterOn;
    InvalidateView();
    EnsureView();
    if (m_viewIndex < 0)
        First();
    NotifyOrderListChanged();
}

bool TOrderTables::OrderFilterRecord(TIssueLevel level) const
{
    return (m_showErrors && level == TIssueLevel::Error) || (m_showWarnings && level == TIssueLevel::Warning)
           || (m_showLevel20 && level == TIssueLevel::Further);
}

bool TOrderTables::OrderFilterRecord(const QSqlRecord& record) const
{
    return OrderFilterRecord(TIssueLevel(qint16(record.value(StoredColumnName(THeadField::IssueLevel)).toInt())));
}

QString TOrderTables::OrderFilterClause() const
{
    if (!m_filtered)
        return QString();
    QStringList levels;
    if (m_showErrors)
        levels << QStringLiteral("2");
    if (m_showWarnings)
        levels << QStringLiteral("1");
    if (m_showLevel20)
        levels << QString::number(int(TIssueLevel::Further));
    if (levels.isEmpty() || !FindField(m_order, StoredColumnName(THeadField::IssueLevel)))
        return QStringLiteral("0 = 1");
    return Quoted(StoreColumn(THeadField::IssueLevel)) + QStringLiteral(" IN (") + levels.join(QLatin1Char(','))
        + QLatin1Char(')');
}

// ---------------------------------------------------------------------------
// Rows

int TOrderStore::ValueColumn(TDataset& ds, const QString& name) const
{
    // A name met before is found by where its text lies: the slot keeps a
    // reference to that text, so no other text can lie there while it is kept.
    const auto it = ds.NameColumns.constFind(name.constData());
    if (it != ds.NameColumns.constEnd() && it->Name.size() == name.size())
        return it->Column;
    const int column = ColumnIndex(ds, name);
    // Names built anew for every row would fill the slots: they start again then.
    if (ds.NameColumns.size() >= 4096)
        ds.NameColumns.clear();
    ds.NameColumns.insert(name.constData(), {name, column});
    return column;
}

sqlite3_stmt* TOrderStore::RowInsert(TDataset& ds)
{
    if (ds.RowInsert)
        return ds.RowInsert;
    if (!m_handle)
        throw EOrderTablesError(QStringLiteral("Die Belegdatenbank ist nicht geöffnet"));
    QStringList names;
    QStringList params;
    for (const RTableFieldDef& f : std::as_const(ds.Fields)) {
        names << Quoted(f.Name);
        params << QStringLiteral("?");
    }
    const QString sql = QStringLiteral("INSERT INTO ") + Quoted(ds.TableName) + QStringLiteral(" (")
        + names.join(QLatin1Char(',')) + QStringLiteral(") values (") + params.join(QLatin1Char(',')) + QLatin1Char(')');
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &ds.RowInsert, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        DropRowInsert(ds);
        throw EOrderTablesError(error, sql);
    }
    return ds.RowInsert;
}

void TOrderStore::DropRowInsert(TDataset& ds)
{
    if (ds.RowInsert)
        sqlite3_finalize(ds.RowInsert);
    ds.RowInsert = nullptr;
    ds.BoundParameters = TStoreBoundParameters();
    ds.NameColumns.clear();
    ds.NamedColumns.clear();
    ds.RecordColumns.clear();
}


namespace {

// Writes a text in UTF-8 at `to`, which has room for three bytes a unit: a
// character of the basic plane takes one to three bytes, the same as toUtf8
// makes of it. Returns where the text ends, or null when it holds a surrogate
// (nothing of use written then).
char* PutUtf8(char* to, const char16_t* from, qsizetype n)
{
    const char16_t* const end = from + n;
    while (from < end) {
        // Four units at once while they are ASCII, as most of the texts are.
        if (end - from >= 4) {
            quint64 units;
            std::memcpy(&units, from, sizeof units);
            if ((units & 0xFF80FF80FF80FF80ull) == 0) {
                to[0] = char(from[0]);
                to[1] = char(from[1]);
                to[2] = char(from[2]);
                to[3] = char(from[3]);
                to += 4;
                from += 4;
                continue;
            }
        }
        const char16_t u = *from++;
        if (u < 0x80) {
            *to++ = char(u);
        } else if (u < 0x800) {
            *to++ = char(0xC0 | (u >> 6));
            *to++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            return nullptr;
        } else {
            *to++ = char(0xE0 | (u >> 12));
            *to++ = char(0x80 | ((u >> 6) & 0x3F));
            *to++ = char(0x80 | (u & 0x3F));
        }
    }
    return to;
}

// Binds the values of one row to the parameters of its table's insert as they
// are handed over, column by column (a column given twice: the later value).
//
// The statement keeps its parameters from row to row (bound: what they hold
// from the row before). When the row is complete (Finish), those the row before
// set and this one leaves NULL are set NULL; so a row costs one call for each
// value it has, and none for the many columns that stay NULL row after row. A
// text is bound where the table keeps it for its column until the column gets
// another value; a text the same as the one the parameter holds from the row
// before (a document's key on each of its positions, its currency, a country)
// is not bound again. A row given up half-way (a failure) sets every parameter
// NULL again.
//
// A text with a surrogate is handed to SQLite as UTF-16, so that it is stored
// as SQLite itself converts it (as Qt's driver has it stored); it is kept here
// with the byte arrays until the row is written.
class TRowBinder
{
    using TBound = TStoreBoundParameters;

public:
    TRowBinder(sqlite3_stmt* stmt, const TTableFieldDefs& fields, TBound& bound)
        : m_stmt(stmt)
        , m_fields(fields)
        , m_bound(bound)
    {
        // A statement prepared anew holds no values yet.
        const size_t words = (size_t(fields.size()) + 63) / 64;
        if (m_bound.Text.size() != size_t(fields.size())) {
            m_bound.Set.assign(words, 0);
            m_bound.Texts.assign(words, 0);
            m_bound.Text = std::vector<TStoreText>(size_t(fields.size()));
        }
        m_now.resize(qsizetype(words));
        std::fill(m_now.begin(), m_now.end(), quint64(0));
    }
    ~TRowBinder()
    {
        if (!m_finished) {
            sqlite3_clear_bindings(m_stmt);
            m_bound.Clear();
        }
    }
    TRowBinder(const TRowBinder&) = delete;
    TRowBinder& operator=(const TRowBinder&) = delete;

    const TTableFieldDefs& Fields() const { return m_fields; }

    void Null(int column)
    {
        const quint64 bit = Bit(column);
        quint64& set = m_bound.Set[size_t(column) / 64];
        quint64& now = m_now[column / 64];
        if (m_rc == SQLITE_OK && ((set | now) & bit)) {
            m_rc = sqlite3_bind_null(m_stmt, column + 1);
            set &= ~bit;
            now &= ~bit;
            m_bound.Texts[size_t(column) / 64] &= ~bit;
        }
    }
    void Integer(int column, qint64 value)
    {
        if (m_rc == SQLITE_OK)
            Took(column, sqlite3_bind_int64(m_stmt, column + 1, value));
    }
    void Real(int column, double value)
    {
        if (m_rc == SQLITE_OK)
            Took(column, sqlite3_bind_double(m_stmt, column + 1, value));
    }
    void Text(int column, QStringView s)
    {
        if (m_rc != SQLITE_OK)
            return;
        char* const start = Room(3 * s.size());
        const char* const end = PutUtf8(start, s.utf16(), s.size());
        if (!end) {
            m_kept.push_back(QVariant(s.toString()));
            const QString* kept = static_cast<const QString*>(m_kept.back().constData());
            return Took(column, sqlite3_bind_text16(m_stmt, column + 1, kept->utf16(),
                                                    int(kept->size() * qsizetype(sizeof(QChar))), SQLITE_STATIC));
        }
        Utf8(column, size_t(end - start));
    }
    // A day and its time of day as StoredDateTime writes them, straight in
    // UTF-8 where the year has four digits.
    void DateTime(int column, const QDate& day, const QTime& time)
    {
        if (m_rc != SQLITE_OK)
            return;
        char* const at = Room(kStoredDateTimeLength);
        if (!PutStoredDateTime(at, day, time))
            return Text(column, StoredDateTime(day, time));
        Utf8(column, kStoredDateTimeLength);
    }
    void Blob(int column, const QByteArray& value)
    {
        if (m_rc != SQLITE_OK)
            return;
        m_kept.push_back(QVariant(value));
        const QByteArray* kept = static_cast<const QByteArray*>(m_kept.back().constData());
        Took(column, sqlite3_bind_blob(m_stmt, column + 1, kept->constData(), int(kept->size()), SQLITE_STATIC));
    }
    // A value given as a variant, taken as the store keeps it (TakeValue).
    void Variant(int column, const QVariant& value);

    // Sets NULL what the row before left and this row does not set; the
    // binding's result (the first failure: nothing bound after it).
    int Finish()
    {
        m_finished = true;
        if (m_rc != SQLITE_OK)
            return m_rc;
        for (size_t w = 0; w < m_bound.Set.size(); ++w) {
            const quint64 now = m_now[qsizetype(w)];
            for (quint64 stale = m_bound.Set[w] & ~now; stale && m_rc == SQLITE_OK; stale &= stale - 1)
                m_rc = sqlite3_bind_null(m_stmt, int(w * 64) + qCountTrailingZeroBits(stale) + 1);
            m_bound.Set[w] = now;
            m_bound.Texts[w] &= now;
        }
        return m_rc;
    }

private:
    static quint64 Bit(int column) { return quint64(1) << (column % 64); }
    // Room for n bytes where the next text is made (until the next call).
    char* Room(qsizetype n)
    {
        TStoreText& next = m_bound.Next;
        if (next.Room < size_t(n)) {
            next.Room = std::max<size_t>(size_t(n), 64);
            next.Bytes = std::make_unique_for_overwrite<char[]>(next.Room);
        }
        return next.Bytes.get();
    }
    // A value other than a text kept for the column.
    void Took(int column, int rc)
    {
        m_rc = rc;
        m_now[column / 64] |= Bit(column);
        m_bound.Texts[size_t(column) / 64] &= ~Bit(column);
    }
    // The text made at Room() in UTF-8, size bytes: unless the parameter holds
    // the same text already, it becomes the column's text (the column's former
    // text, which the parameter leaves, is where the next text is made) and is bound.
    void Utf8(int column, size_t size)
    {
        const quint64 bit = Bit(column);
        quint64& texts = m_bound.Texts[size_t(column) / 64];
        TStoreText& kept = m_bound.Text[size_t(column)];
        TStoreText& next = m_bound.Next;
        m_now[column / 64] |= bit;
        if ((texts & bit) && kept.Size == size && std::memcmp(kept.Bytes.get(), next.Bytes.get(), size) == 0)
            return;
        std::swap(kept, next);
        kept.Size = size;
        texts |= bit;
        m_rc = sqlite3_bind_text(m_stmt, column + 1, kept.Bytes.get(), int(size), SQLITE_STATIC);
    }

    sqlite3_stmt* m_stmt;
    const TTableFieldDefs& m_fields;
    TBound& m_bound;
    QVarLengthArray<quint64, 2> m_now;
    // Where they never move until the row is written (rare: not made for every row).
    std::list<QVariant> m_kept;
    int m_rc = SQLITE_OK;
    bool m_finished = false;
};

// Takes a value as the store keeps it (see ToStore) the way Qt's SQLite driver
// binds it: NULL for a null value, int and bool as int, uint and qlonglong as
// 64-bit integers, double as real, byte arrays as blobs, texts and every other
// type as text.
void TakeStored(const QVariant& v, int column, TRowBinder& row)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return row.Null(column);
    case QMetaType::QString: {
        const QString* s = static_cast<const QString*>(v.constData());
        return s->isNull() ? row.Null(column) : row.Text(column, *s);
    }
    default:
        break;
    }
    if (v.isNull())
        return row.Null(column);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Bool:
        return row.Integer(column, v.toInt());
    case QMetaType::Double:
        return row.Real(column, v.toDouble());
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return row.Integer(column, v.toLongLong());
    case QMetaType::QByteArray: {
        const QByteArray* a = static_cast<const QByteArray*>(v.constData());
        return a->isNull() ? row.Null(column) : row.Blob(column, *a);
    }
    case QMetaType::QDateTime:
        if (!v.toDateTime().isValid())
            return row.Null(column);
        break;
    case QMetaType::QTime:
        if (!v.toTime().isValid())
            return row.Null(column);
        break;
    default:
        break;
    }
    row.Text(column, v.toString());
}

// A value given for a column, taken as the store keeps it: what ToStore and
// TakeStored do, without the copies for the common texts and numbers.
void TakeValue(const RTableFieldDef& def, const QVariant& v, int column, TRowBinder& row)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        if (def.FieldType == FT::ftString) {
            const QString* s = static_cast<const QString*>(v.constData());
            return s->isNull() ? row.Null(column) : row.Text(column, CutToColumn(*s, def.Size));
        }
        break;
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        if (!v.isNull() && def.FieldType != FT::ftString && !IsDateType(def.FieldType)) {
            if (def.FieldType == FT::ftBoolean)
                return row.Integer(column, v.toBool() ? 1 : 0);
            return TakeStored(v, column, row);
        }
        break;
    default:
        break;
    }
    TakeStored(ToStore(def, v), column, row);
}

void TRowBinder::Variant(int column, const QVariant& value)
{
    TakeValue(m_fields[column], value, column, *this);
}

// The typed values of a row, taken as TakeValue takes the same values given as
// variants: a value of its column's own type straight, any other through its
// variant. The Own... calls are for a caller that knows the column's type is the
// value's own (AppendRecord, which looks once per table): they check nothing.
class TTypedTake
{
public:
    explicit TTypedTake(TRowBinder& row)
        : m_row(row) {}

    void Text(int column, const QString& value)
    {
        const RTableFieldDef& def = Def(column);
        if (def.FieldType != FT::ftString)
            return m_row.Variant(column, QVariant(value));
        OwnText(column, value, def.Size);
    }
    void Integer(int column, qint64 value)
    {
        if (!IsIntegerType(Def(column).FieldType))
            return m_row.Variant(column, QVariant(qlonglong(value)));
        OwnInteger(column, value);
    }
    void Real(int column, double value)
    {
        if (Def(column).FieldType != FT::ftFloat)
            return m_row.Variant(column, QVariant(value));
        OwnReal(column, value);
    }
    void Boolean(int column, bool value)
    {
        if (Def(column).FieldType != FT::ftBoolean)
            return m_row.Variant(column, QVariant(value));
        OwnBoolean(column, value);
    }
    void DateTime(int column, const QDate& day, const QTime& time)
    {
        const FT type = Def(column).FieldType;
        if (day.isValid() && !IsDateType(type))
            return m_row.Variant(column, QVariant(QDateTime(day, time.isValid() ? time : QTime(0, 0))));
        OwnDateTime(column, day, time);
    }

    // A text cut to the column's width (0: no limit).
    void OwnText(int column, const QString& value, int width) const
    {
        if (value.isNull())
            m_row.Null(column);
        else
            m_row.Text(column, CutToColumn(value, width));
    }
    void OwnInteger(int column, qint64 value) const { m_row.Integer(column, value); }
    void OwnReal(int column, double value) const { m_row.Real(column, value); }
    void OwnBoolean(int column, bool value) const { m_row.Integer(column, value ? 1 : 0); }
    // An invalid day is NULL.
    void OwnDateTime(int column, const QDate& day, const QTime& time) const
    {
        if (!day.isValid())
            m_row.Null(column);
        else
            m_row.DateTime(column, day, time);
    }

private:
    const RTableFieldDef& Def(int column) const
    {
        if (column < 0 || column >= m_row.Fields().size())
            throw EOrderTablesError(QStringLiteral("Feld nicht gefunden: Spalte %1").arg(column));
        return m_row.Fields()[column];
    }

    TRowBinder& m_row;
};

// The same for a writer that hands its values over through TTypedRow.
class TTypedValues final : public TTypedRow
{
public:
    explicit TTypedValues(TRowBinder& row)
        : m_take(row) {}

    void Text(int column, const QString& value) override { m_take.Text(column, value); }
    void Integer(int column, qint64 value) override { m_take.Integer(column, value); }
    void Real(int column, double value) override { m_take.Real(column, value); }
    void Boolean(int column, bool value) override { m_take.Boolean(column, value); }
    void DateTime(int column, const QDate& day, const QTime& time) override { m_take.DateTime(column, day, time); }

private:
    TTypedTake m_take;
};

// A field's value handed to its column (own: the column's type is the field's,
// width: a text column's), straight where it is own, through the checks of
// TTypedTake otherwise; time: the time of day of a date.
void PutField(TTypedTake& row, int column, bool own, int width, const QString& value, const QTime&)
{
    own ? row.OwnText(column, value, width) : row.Text(column, value);
}

void PutField(TTypedTake& row, int column, bool own, int, qint64 value, const QTime&)
{
    own ? row.OwnInteger(column, value) : row.Integer(column, value);
}

void PutField(TTypedTake& row, int column, bool own, int, double value, const QTime&)
{
    own ? row.OwnReal(column, value) : row.Real(column, value);
}

void PutField(TTypedTake& row, int column, bool own, int, bool value, const QTime&)
{
    own ? row.OwnBoolean(column, value) : row.Boolean(column, value);
}

void PutField(TTypedTake& row, int column, bool own, int, const QDate& value, const QTime& time)
{
    own ? row.OwnDateTime(column, value, time) : row.DateTime(column, value, time);
}

// An issue level is stored as its number.
void PutField(TTypedTake& row, int column, bool own, int width, TIssueLevel value, const QTime& time)
{
    PutField(row, column, own, width, qint64(value), time);
}

// Whether a column of this type takes a field's value as it is.
bool IsOwnType(FT type, QString*) { return type == FT::ftString; }
bool IsOwnType(FT type, qint64*) { return IsIntegerType(type); }
bool IsOwnType(FT type, TIssueLevel*) { return IsIntegerType(type); }
bool IsOwnType(FT type, double*) { return type == FT::ftFloat; }
bool IsOwnType(FT type, bool*) { return type == FT::ftBoolean; }
bool IsOwnType(FT type, QDate*) { return IsDateType(type); }

} // namespace

template <typename TGather>
qint64 TOrderStore::Append(TDataset& ds, TGather&& gather)
{
    if (!OpenDataset(ds))
        throw EOrderTablesError(QStringLiteral("Die Tabelle ist nicht geöffnet: ") + ds.TableName);
    // Every column is written in column order by one prepared statement; the
    // columns not given are NULL, as if they were not named (no column has a
    // default, and a NULL key is assigned). The values are bound as they are
    // handed over; their texts stay in the row texts until the row is written.
    sqlite3_stmt* stmt = RowInsert(ds);
    TRowBinder row(stmt, ds.Fields, ds.BoundParameters);
    gather(ds, row);
    return StepRow(ds, stmt, row.Finish());
}

qint64 TOrderStore::AppendRow(const QString& table, const QVariantMap& values)
{
    // A name given twice in other letter cases: the later value counts.
    return Append(Dataset(table), [&](TDataset& ds, TRowBinder& row) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it)
            row.Variant(ValueColumn(ds, it.key()), it.value());
    });
}

qint64 TOrderStore::AppendTyped(const QString& table, const std::function<void(TTypedRow&)>& fill)
{
    return Append(Dataset(table), [&](TDataset&, TRowBinder& binder) {
        TTypedValues row(binder);
        fill(row);
    });
}

template <typename TRecord>
qint64 TOrderStore::AppendRecordTo(TDataset& ds, const TRecord& record, const TStoredHeadTimes* times)
{
    using TField = typename TStoredFieldOf<TRecord>::Type;
    constexpr qsizetype fieldCount = qsizetype(TField::Count);
    // The columns of the fields are found once per table (CreateTable and
    // DropRowInsert forget them), not for every row.
    if (ds.RecordColumns.size() != fieldCount) {
        ds.RecordColumns.resize(fieldCount);
        for (qsizetype i = 0; i < fieldCount; ++i) {
            TDataset::TRecordColumn& to = ds.RecordColumns[i];
            const auto it = ds.Index.constFind(StoredColumnName(TField(i)).trimmed().toUpper());
            to = TDataset::TRecordColumn();
            if (it == ds.Index.constEnd())
                continue;
            const RTableFieldDef& def = ds.Fields[it.value()];
            to.Column = it.value();
            to.Own = std::visit(
                [&](auto member) {
                    using TMember = std::remove_reference_t<decltype(std::declval<TRecord&>().*member)>;
                    return IsOwnType(def.FieldType, static_cast<TMember*>(nullptr));
                },
                StoredColumn(TField(i)).Member);
            to.Width = def.FieldType == FT::ftString ? def.Size : 0;
        }
    }
    const TDataset::TRecordColumn* const columns = ds.RecordColumns.constData();
    return Append(ds, [&](TDataset& ds, TRowBinder& binder) {
        TTypedTake row(binder);
        ForEachStoredField(record, [&](TField field, const auto& value) {
            const TDataset::TRecordColumn& to = columns[qsizetype(field)];
            if (to.Column < 0)
                throw EOrderTablesError(QStringLiteral("Feld nicht gefunden: ") + ds.TableName + QLatin1Char('.')
                                        + StoredColumnName(field));
            PutField(row, to.Column, to.Own, to.Width, value, times ? (*times)[size_t(field)] : QTime());
        });
    });
}

qint64 TOrderStore::AppendRecord(const TStoredHead& head, const TStoredHeadTimes& times)
{
    return AppendRecordTo(m_order, head, &times);
}

qint64 TOrderStore::AppendRecord(const TStoredAddress& address)
{
    return AppendRecordTo(m_address, address, nullptr);
}

qint64 TOrderStore::AppendRecord(const TStoredPosition& position)
{
    return AppendRecordTo(m_product, position, nullptr);
}

const QVector<int>& TOrderStore::Columns(const QString& table, const QVector<QString>& names)
{
    TDataset& ds = Dataset(table);
    // Keyed by where the names lie; the entry keeps a reference to them.
    TDataset::TNamedColumns& known = ds.NamedColumns[names.constData()];
    if (known.Names.constData() != names.constData() || known.Columns.size() != names.size()) {
        known.Names = names;
        known.Columns.resize(names.size());
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto it = ds.Index.constFind(names.at(i).trimmed().toUpper());
            known.Columns[i] = it == ds.Index.constEnd() ? -1 : it.value();
        }
    }
    return known.Columns;
}

qint64 TOrderStore::StepRow(TDataset& ds, sqlite3_stmt* stmt, int rc)
{
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        ds.BoundParameters.Clear();
        throw EOrderTablesError(error, QString::fromUtf8(sqlite3_sql(stmt)));
    }
    const qint64 key = sqlite3_last_insert_rowid(m_handle);
    // The parameters stay bound: the next row sets what it holds and sets NULL
    // what this row held and it does not (TRowBinder); the texts bound here are
    // not read again.
    sqlite3_reset(stmt);

    if (&ds == &m_order) {
        // The new document is the current row, as after an append.
        m_currentKey = key;
        m_eof = false;
        InvalidateView();
    }
    return key;
}

bool TOrderStore::UpdateRow(const QString& table, qint64 key, const QVariantMap& values)
{
    TDataset& ds = Dataset(table);
    if (!ds.Created)
        throw EOrderTablesError(QStringLiteral("Die Tabelle ist nicht geöffnet: ") + ds.TableName);
    if (values.isEmpty())
        return ReadRow(table, key).count() > 0;
    QStringList assignments;
    QVariantList bound;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const RTableFieldDef& f = ds.Fields[ColumnIndex(ds, it.key())];
        assignments << Quoted(f.Name) + QStringLiteral(" = ?");
        bound << ToStore(f, it.value());
    }
    const QString sql = QStringLiteral("UPDATE ") + Quoted(ds.TableName) + QStringLiteral(" SET ")
        + assignments.join(QLatin1Char(',')) + QStringLiteral(" WHERE rowid = ?");
    QSqlQuery& q = Prepared(ds, sql);
    for (int i = 0; i < bound.size(); ++i)
        q.bindValue(i, bound[i]);
    q.bindValue(int(bound.size()), key);
    if (!q.exec())
        throw EOrderTablesError(q.lastError().text(), sql);
    const bool updated = q.numRowsAffected() > 0;
    q.finish();
    if (&ds == &m_order)
        InvalidateView();
    return updated;
}

bool TOrderTables::DeleteRow(const QString& table, qint64 key)
{
    TDataset& ds = Dataset(table);
    if (!ds.Created)
        return false;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM ") + Quoted(ds.TableName) + QStringLiteral(" WHERE rowid = ?"));
    q.addBindValue(key);
    if (!q.exec())
        throw EOrderTablesError(q.lastError().text());
    const bool deleted = q.numRowsAffected() > 0;
    if (deleted && &ds == &m_order) {
        // The cursor moves on to the row that followed the deleted one.
        EnsureView();
        const int at = m_viewKeys.indexOf(key);
        InvalidateView();
        EnsureView();
        if (key == m_currentKey) {
            if (at >= 0 && at < m_viewKeys.size()) {
                m_viewIndex = at;
                m_currentKey = m_viewKeys[at];
            } else if (!m_viewKeys.isEmpty()) {
                m_viewIndex = int(m_viewKeys.size()) - 1;
                m_currentKey = m_viewKeys.last();
            } else {
                m_viewIndex = -1;
                m_currentKey = -1;
                m_eof = true;
            }
        }
    }
    return deleted;
}

QSqlRecord TOrderStore::Typed(const TDataset& ds, const QSqlQuery& q, int offset) const
{
    // The columns of "SELECT *" are those of Fields, in their order.
    QSqlRecord rec = ds.Template;
    for (int i = 0; i < ds.Fields.size(); ++i) {
        const QVariant v = FromStore(ds.Fields[i], q.value(offset + i));
        if (!IsNullValue(v))
            rec.setValue(i, v);
    }
    return rec;
}

QSqlRecord TOrderStore::ReadRow(const QString& table, qint64 key) const
{
    const TDataset& ds = Dataset(table);
    if (!ds.Created)
        return QSqlRecord();
    QSqlQuery& q = Prepared(ds, QStringLiteral("SELECT * FROM ") + Quoted(ds.TableName) + QStringLiteral(" WHERE rowid = ?"));
    q.bindValue(0, key);
    if (!q.exec())
        throw EOrderTablesError(q.lastError().text());
    QSqlRecord rec;
    if (q.next())
        rec = Typed(ds, q, 0);
    q.finish();
    return rec;
}

QVector<QVector<QVariant>> TOrderStore::ReadRowValues(const QString& table, const QVector<qint64>& keys) const
{
    const TDataset& ds = Dataset(table);
    QVector<QVector<QVariant>> rows(keys.size());
    if (!ds.Created || keys.isEmpty())
        return rows;
    QHash<qint64, int> position;
    position.reserve(keys.size());
    QString list;
    for (int i = 0; i < keys.size(); ++i) {
        position.insert(keys[i], i);
        if (i > 0)
            list += QLatin1Char(',');
        list += QString::number(keys[i]);
    }
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT rowid, * FROM ") + Quoted(ds.TableName)
        + QStringLiteral(" WHERE rowid IN (") + list + QLatin1Char(')');
    if (!q.exec(sql))
        throw EOrderTablesError(q.lastError().text());
    const int columns = int(ds.Fields.size());
    while (q.next()) {
        const auto it = position.constFind(q.value(0).toLongLong());
        if (it == position.constEnd())
            continue;
        QVector<QVariant> values(columns);
        for (int i = 0; i < columns; ++i) {
            QVariant v = FromStore(ds.Fields[i], q.value(1 + i));
            values[i] = IsNullValue(v) ? ds.Template.value(i) : std::move(v);
        }
        rows[it.value()] = std::move(values);
    }
    // A key given twice has its values in each of its places.
    for (int i = 0; i < keys.size(); ++i)
        if (rows[i].isEmpty() && position.value(keys[i]) != i)
            rows[i] = rows[position.value(keys[i])];
    return rows;
}

QVector<TStoreRow> TOrderStore::Rows(const QString& table) const
{
    return QueryRows(Dataset(table), nullptr);
}

QVector<TStoreRow> TOrderStore::DetailRows(const QString& table, const QString& oid) const
{
    // A document without OID has no detail rows.
    if (oid.isEmpty())
        return {};
    return QueryRows(Dataset(table), &oid);
}

QVector<TStoreRow> TOrderStore::QueryRows(const TDataset& ds, const QString* oid) const
{
    QVector<TStoreRow> rows;
    if (!ds.Created)
        return rows;
    QString sql = QStringLiteral("SELECT rowid AS ") + Quoted(kKeyAlias) + QStringLiteral(", * FROM ")
        + Quoted(ds.TableName);
    if (oid)
        sql += QStringLiteral(" WHERE ") + Quoted(DocumentKeyColumn(ds.TableName)) + QStringLiteral(" = ?");
    sql += QStringLiteral(" ORDER BY rowid");
    QSqlQuery& q = Prepared(ds, sql);
    if (oid)
        q.bindValue(0, *oid);
    if (!q.exec())
        throw EOrderTablesError(q.lastError().text(), sql);
    while (q.next())
        rows.push_back({q.value(0).toLongLong(), Typed(ds, q, 1)});
    q.finish();
    return rows;
}

QVector<qint64> TOrderStore::RowKeys(const QString& table) const
{
    const TDataset& ds = Dataset(table);
    if (!ds.Created)
        return {};
    return AllKeys(ds);
}

QVector<qint64> TOrderStore::SelectKeys(const QString& sql) const
{
    QVector<qint64> keys;
    if (!m_handle) {
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.exec(sql))
            throw EOrderTablesError(q.lastError().text(), sql);
        while (q.next())
            keys.push_back(q.value(0).toLongLong());
        return keys;
    }
    // Through SQLite's own interface: Qt's query made a variant of every key.
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, utf8.constData(), int(utf8.size()), &stmt, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(stmt, 0));
    }
    if (rc != SQLITE_DONE) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(m_handle));
        sqlite3_finalize(stmt);
        throw EOrderTablesError(error, sql);
    }
    sqlite3_finalize(stmt);
    return keys;
}

QVector<qint64> TOrderStore::AllKeys(const TDataset& ds) const
{
    // Keys are distinct whole numbers: when there are as many rows as numbers
    // from the least key to the greatest, the keys are exactly those numbers.
    // So it is after a read into an emptied table (SQLite gives a new row the
    // greatest key plus one), and the list is made from the count and the two
    // ends: SQLite counts the rows in the table's smallest index and finds the
    // ends in two steps, where the select reads every page of the table.
    const QString table = Quoted(ds.TableName);
    const QString sql = QStringLiteral("SELECT rowid FROM ") + table + QStringLiteral(" ORDER BY rowid");
    const qint64 rows = SelectKeys(QStringLiteral("SELECT count(*) FROM ") + table).value(0);
    if (rows <= 0)
        return {};
    const QVector<qint64> least = SelectKeys(QStringLiteral("SELECT min(rowid) FROM ") + table);
    const QVector<qint64> greatest = SelectKeys(QStringLiteral("SELECT max(rowid) FROM ") + table);
    if (least.size() != 1 || greatest.size() != 1 || greatest[0] < least[0]
        || quint64(greatest[0]) - quint64(least[0]) != quint64(rows - 1))
        return SelectKeys(sql);
    QVector<qint64> keys(rows);
    std::iota(keys.begin(), keys.end(), least[0]);
    return keys;
}

int TOrderStore::RowCount(const QString& table) const
{
    const TDataset& ds = Dataset(table);
    if (!ds.Created)
        return 0;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM ") + Quoted(ds.TableName)) || !q.next())
        throw EOrderTablesError(q.lastError().text());
    return q.value(0).toInt();
}

int TOrderStore::IssueLevelCount(TIssueLevel level) const
{
    if (!m_order.Created)
        return 0;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                  .arg(Quoted(kOrder), Quoted(StoreColumn(THeadField::IssueLevel))));
    q.addBindValue(int(level));
    if (!q.exec() || !q.next())
        throw EOrderTablesError(q.lastError().text());
    return q.value(0).toInt();
}

bool TOrderStore::MarkIssueLevel(const QString& oid, TIssueLevel level, const QString& text)
{
    if (!m_order.Created)
        throw EOrderTablesError(QStringLiteral("Die Tabelle ist nicht geöffnet: ") + kOrder);
    const QString levelColumn = Quoted(StoreColumn(THeadField::IssueLevel));
    const QString textColumn = Quoted(StoreColumn(THeadField::IssueText));
    // The issue text keeps one issue a line (CR between them), with no empty line at either end.
    const QString sql = QStringLiteral("UPDATE ") + Quoted(m_order.TableName) + QStringLiteral(" SET ") + levelColumn
        + QStringLiteral(" = ?, ") + textColumn + QStringLiteral(" = TRIM(COALESCE(") + textColumn
        + QStringLiteral(", '') || char(13) || ?, char(13)) WHERE ")
        + Quoted(StoreColumn(THeadField::OID)) + QStringLiteral(" = ?");
    QSqlQuery& q = Prepared(m_order, sql);
    q.bindValue(0, int(level));
    q.bindValue(1, text);
    q.bindValue(2, oid);
    if (!q.exec()) {
        const QString error = q.lastError().text();
        q.finish();
        throw EOrderTablesError(error, sql);
    }
    const bool marked = q.numRowsAffected() > 0;
    q.finish();
    InvalidateView();
    return marked;
}

// ---------------------------------------------------------------------------
// TORDER cursor

void TOrderTables::EnsureView() const
{
    if (!m_viewDirty)
        return;
    m_viewKeys.clear();
    if (m_order.Created) {
        const QString where = OrderFilterClause();
        const QStringList sorted = QuotedSortColumns();
        if (where.isEmpty() && sorted.isEmpty())
            m_viewKeys = AllKeys(m_order);
        else
            m_viewKeys = SelectKeys(QStringLiteral("SELECT rowid FROM ") + Quoted(kOrder)
                                    + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where)
                                    + OrderByClause());
    }
    m_viewDirty = false;
    m_viewIndex = m_currentKey < 0 ? -1 : int(m_viewKeys.indexOf(m_currentKey));
}

QVector<qint64> TOrderTables::OrderViewKeys() const
{
    EnsureView();
    return m_viewKeys;
}

bool TOrderTables::First()
{
    InvalidateView();
    EnsureView();
    if (m_viewKeys.isEmpty()) {
        m_viewIndex = -1;
        m_currentKey = -1;
        m_eof = true;
    } else {
        m_viewIndex = 0;
        m_currentKey = m_viewKeys.first();
        m_eof = false;
    }
    SelectDetailSources();
    return !m_eof;
}

bool TOrderTables::Next()
{
    EnsureView();
    if (m_eof)
        return false;
    if (m_viewIndex + 1 < m_viewKeys.size()) {
        ++m_viewIndex;
        m_currentKey = m_viewKeys[m_viewIndex];
        SelectDetailSources();
        return true;
    }
    // Past the last row: the cursor stays on it and reports the end.
    m_eof = true;
    return false;
}

bool TOrderTables::Eof() const
{
    return m_eof;
}

bool TOrderTables::LocateOrder(qint64 key)
{
    EnsureView();
    const int at = int(m_viewKeys.indexOf(key));
    if (at < 0)
        return false;
    m_viewIndex = at;
    m_currentKey = key;
    m_eof = false;
    SelectDetailSources();
    return true;
}

QSqlRecord TOrderTables::CurrentOrder() const
{
    if (m_currentKey < 0)
        return QSqlRecord();
    return ReadRow(kOrder, m_currentKey);
}

QString TOrderTables::CurrentOID() const
{
    if (m_currentKey < 0 || !m_order.Created)
        return QString();
    static const QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(Quoted(StoreColumn(THeadField::OID)), Quoted(kOrder));
    QSqlQuery& q = Prepared(m_order, sql);
    q.bindValue(0, m_currentKey);
    QString oid;
    if (q.exec() && q.next())
        oid = q.value(0).toString();
    q.finish();
    return oid;
}

bool TOrderTables::UpdateCurrentOrder(const QVariantMap& values)
{
    if (m_currentKey < 0)
        return false;
    return UpdateRow(kOrder, m_currentKey, values);
}
