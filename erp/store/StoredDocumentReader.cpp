#include "erp/store/StoredDocumentReader.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the reader tells when a table of the store could not be read.
const char* const kOrdersRead = "Die Belege";
const char* const kAddressesRead = "Die Belegadressen";
const char* const kPositionsRead = "Die Belegpositionen";

QString NotRead(const char* what, const QString& reason)
{
    return QLatin1String(what) + QStringLiteral(" konnten nicht gelesen werden: ") + reason;
}

// The store's tables and the columns the reader's statements name (upper-cased, as the tables have them).
const QString kOrders = QString::fromLatin1(StoredTable(THeadField()));
const QString kAddresses = QString::fromLatin1(StoredTable(TAddressField()));
const QString kPositions = QString::fromLatin1(StoredTable(TPositionField()));

// The selected fields of a record from a row's values 1, 2, ... (read(i, member)
// converts value i into the member). Fields outside the selection are left as
// they are (empty in a record the reader made).
template <typename TRecord, typename TField, typename TRead>
void ReadFields(TRecord& record, const QVector<TField>& fields, const TRead& read)
{
    record.Nulls.set();
    int i = 1;
    for (const TField field : fields) {
        if (std::visit([&](auto member) { return read(i, record.*member); }, StoredColumn(field).Member))
            record.Nulls.reset(size_t(field));
        ++i;
    }
}

template <typename TRecord, typename TField>
void ReadFields(TRecord& record, const QVector<TField>& fields, const TDetailCursor& cursor)
{
    ReadFields(record, fields, [&cursor](int i, auto& member) { return cursor.Read(i, member); });
}

template <typename TField>
QString SelectItems(const QString& alias, const QVector<TField>& fields, const QSet<QString>& columns)
{
    QStringList names;
    for (const TField field : fields)
        names << StoredColumnName(field);
    return names.isEmpty() ? QString() : QLatin1Char(',') + StoreSelectItems(alias, names, columns);
}

// The rows of a detail table that belong to the current document, appended to records.
template <typename TRecord, typename TField>
void ReadDetails(TDetailCursor* cursor, qint64 key, const QVector<TField>& fields, QVector<TRecord>& records)
{
    // The records of the last document are filled again where there are as many.
    qsizetype count = 0;
    while (cursor && cursor->AtDocument(key)) {
        ReadFields(count < records.size() ? records[count] : records.emplace_back(), fields, *cursor);
        ++count;
        cursor->Next();
    }
    records.resize(count);
}

// The store's own connection keeps its file locked while it lives (it holds
// the store alone). While readers read ahead on connections of their own, it
// locks the file only as long as it reads or writes; the last reader to go
// gives it back its mode.
std::mutex g_sharedStoresLock;
std::map<sqlite3*, std::pair<int, QByteArray>> g_sharedStores;

QByteArray LockingMode(sqlite3* db)
{
    QByteArray mode;
    sqlite3_exec(
        db, "PRAGMA locking_mode",
        [](void* out, int columns, char** values, char**) {
            if (columns > 0 && values[0])
                *static_cast<QByteArray*>(out) = values[0];
            return 0;
        },
        &mode, nullptr);
    return mode;
}

void ShareStore(sqlite3* main)
{
    std::lock_guard lock(g_sharedStoresLock);
    auto& [readers, mode] = g_sharedStores[main];
    if (readers++ == 0) {
        mode = LockingMode(main);
        // The mode takes effect when the connection next reads: that lets go of the lock.
        sqlite3_exec(main, "PRAGMA locking_mode = NORMAL; SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr,
                     nullptr);
    }
}

void UnshareStore(sqlite3* main)
{
    std::lock_guard lock(g_sharedStoresLock);
    auto it = g_sharedStores.find(main);
    if (it == g_sharedStores.end() || --it->second.first > 0)
        return;
    if (it->second.second == "exclusive")
        sqlite3_exec(main, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    g_sharedStores.erase(it);
}

sqlite3* StoreHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

// Rows read ahead go over in batches, so that the threads meet once a batch.
// A reading thread that is kBatchesAhead batches ahead waits until the caller
// has taken half of them: waking a thread costs more than a batch's rows.
constexpr int kRowsPerBatch = 256;
constexpr size_t kBatchesAhead = 4;

// The rows of one statement as SQLite gave them: the reading thread only
// copies them, the caller's thread converts them into fields (so no text made
// in one thread is let go in the other).
struct TRowBatch
{
    int Columns = 0;              // values per row, the key not counted
    std::vector<qint64> Keys;     // each row's document
    std::vector<TStoreValue> Values;
    std::string Bytes;            // the texts of the values

    void Clear()
    {
        Keys.clear();
        Values.clear();
        Bytes.clear();
    }
    void Capture(const TDetailCursor& cursor)
    {
        Keys.push_back(cursor.Integer(0));
        for (int i = 1; i <= Columns; ++i) {
            TStoreValue v = cursor.Captured(i);
            if (v.Text) {
                // Where the text lies in Bytes; the pointer follows where the caller takes the batch.
                v.Integer = qint64(Bytes.size());
                Bytes.append(v.Text, size_t(v.Size));
                v.Text = nullptr;
            }
            Values.push_back(v);
        }
    }
    void PointAtTexts()
    {
        for (TStoreValue& v : Values)
            if (v.Type == SQLITE_TEXT || v.Type == SQLITE_BLOB)
                v.Text = Bytes.data() + v.Integer;
    }
};

// One statement of a reader that reads ahead: stepped in a thread of its own,
// on a connection of its own to the store's file.
class TRowStream
{
public:
    TRowStream(sqlite3* connection, const char* what) : Connection(connection), m_what(what) {}
    ~TRowStream()
    {
        Stop();
        sqlite3_close_v2(Connection);
    }

    sqlite3* const Connection;

    // Starts the thread at the cursor's current row (a cursor on Connection);
    // the cursor is the thread's until Stop.
    void Start(TDetailCursor* cursor, int columns)
    {
        Stop();
        m_cursor = cursor;
        m_columns = columns;
        m_ended = false;
        m_done = false;
        m_stop = false;
        m_error.clear();
        m_thread = std::thread([this] { Loop(); });
    }
    void Stop()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_spaceFree.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        for (TRowBatch& batch : m_full)
            m_spare.push_back(std::move(batch));
        m_full.clear();
        m_spare.push_back(std::move(m_current));
        m_current = {};
        m_at = 0;
        m_done = true;
    }
    // The key of the row the caller is at; false after the last row.
    bool Peek(qint64& key)
    {
        if (!Fetch())
            return false;
        key = m_current.Keys[m_at];
        return true;
    }
    // The values of the row the caller is at (after a Peek that found one).
    const TStoreValue* Values() const { return m_current.Values.data() + m_at * size_t(m_columns); }
    void Pop() { ++m_at; }
    // Why the rows ended early, once Peek found their end; empty when they did not.
    QString Error() const { return m_ended ? m_error : QString(); }

private:
    bool Fetch()
    {
        // The last batch of a statement may have no rows.
        while (m_at >= m_current.Keys.size()) {
            std::unique_lock lock(m_lock);
            m_spare.push_back(std::move(m_current));
            m_current = {};
            m_at = 0;
            if (m_full.empty() && !m_done) {
                m_callerWaits = true;
                m_rowsReady.wait(lock, [this] { return !m_full.empty() || m_done; });
                m_callerWaits = false;
            }
            if (m_full.empty()) {
                m_ended = true;
                return false;
            }
            m_current = std::move(m_full.front());
            m_full.pop_front();
            if (m_readerWaits && m_full.size() <= kBatchesAhead / 2)
                m_spaceFree.notify_one();
            // Only now, where the batch stays: a short text moves with its string.
            m_current.PointAtTexts();
        }
        return true;
    }
    void Loop()
    {
        for (;;) {
            TRowBatch batch;
            {
                std::unique_lock lock(m_lock);
                if (!m_stop && m_full.size() >= kBatchesAhead) {
                    m_readerWaits = true;
                    m_spaceFree.wait(lock, [this] { return m_stop || m_full.size() <= kBatchesAhead / 2; });
                    m_readerWaits = false;
                }
                if (m_stop)
                    return;
                if (!m_spare.empty()) {
                    batch = std::move(m_spare.back());
                    m_spare.pop_back();
                }
            }
            batch.Clear();
            batch.Columns = m_columns;
            while (int(batch.Keys.size()) < kRowsPerBatch && m_cursor->Valid()) {
                batch.Capture(*m_cursor);
                m_cursor->Next();
            }
            const bool end = !m_cursor->Valid();
            bool wake = false;
            {
                std::lock_guard lock(m_lock);
                m_full.push_back(std::move(batch));
                if (end) {
                    m_done = true;
                    if (!m_cursor->Error().isEmpty())
                        m_error = NotRead(m_what, m_cursor->Error());
                }
                wake = m_callerWaits;
            }
            if (wake)
                m_rowsReady.notify_one();
            if (end)
                return;
        }
    }

    const char* m_what;
    TDetailCursor* m_cursor = nullptr;
    int m_columns = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_rowsReady;  // the caller waits for rows
    std::condition_variable m_spaceFree;  // the reading thread waits for the caller
    bool m_callerWaits = false;
    bool m_readerWaits = false;
    std::deque<TRowBatch> m_full;
    std::vector<TRowBatch> m_spare;
    bool m_done = true;
    bool m_stop = false;
    QString m_error;
    bool m_ended = false;  // the caller met the end of the rows
    TRowBatch m_current;  // the batch the caller is at
    size_t m_at = 0;
};

// The rows of one detail table for one document, converted into records.
template <typename TRecord, typename TField>
void ReadStreamDetails(TRowStream* stream, qint64 key, const QVector<TField>& fields, QVector<TRecord>& records)
{
    qsizetype count = 0;
    qint64 rowKey = 0;
    while (stream && stream->Peek(rowKey) && rowKey == key) {
        const TStoreValue* values = stream->Values();
        ReadFields(count < records.size() ? records[count] : records.emplace_back(), fields,
                   [values](int i, auto& member) { return ReadStoreValue(values[i - 1], member); });
        ++count;
        stream->Pop();
    }
    records.resize(count);
}

}  // namespace

struct TStoredDocumentReader::TReadAhead
{
    sqlite3* Main = nullptr;  // the store's own connection
    std::unique_ptr<TRowStream> Orders, Addresses, Positions;
};

TStoredDocumentReader::TStoredDocumentReader(const QSqlDatabase& db, const TStoredSelection& selection,
                                             const QString& sortFields)
    : m_db(db), m_selection(selection), m_sortFields(sortFields)
{
    const QSet<QString> orderColumns = StoreColumns(db, kOrders);
    m_hasDocuments = orderColumns.contains(StoredColumnName(THeadField::OID).toUpper());
    m_hasMonth = orderColumns.contains(StoredColumnName(THeadField::MonthIndex).toUpper());
    m_readAddresses = !selection.Addresses.isEmpty();
    m_readPositions = !selection.Positions.isEmpty();
}

TStoredDocumentReader::~TStoredDocumentReader()
{
    Close();
}

void TStoredDocumentReader::Close()
{
    StopReadAhead();
    m_orders.reset();
    m_addresses.reset();
    m_positions.reset();
    m_prepared = false;
    if (m_ahead) {
        sqlite3* main = m_ahead->Main;
        m_ahead.reset();
        UnshareStore(main);
    }
    m_aheadTried = false;
}

bool TStoredDocumentReader::OpenReadAhead()
{
    if (m_aheadTried)
        return m_ahead != nullptr;
    m_aheadTried = true;
    sqlite3* main = StoreHandle(m_db);
    // Inside a transaction the file lacks what it has not written yet.
    if (!main || !sqlite3_get_autocommit(main))
        return false;
    const char* file = sqlite3_db_filename(main, "main");
    if (!file || !*file)
        return false;
    ShareStore(main);
    auto ahead = std::make_unique<TReadAhead>();
    ahead->Main = main;
    // A reading connection copies the pages it visits; it does not map the store's
    // file. In a mapped file SQLite reads its pages in place: a file that changes or
    // shrinks under the walk (a failing disk or network drive, another program) then
    // crashes the program in the middle of a page, or with a bus error, where read
    // pages end the walk with an error that names the table.
    for (auto [stream, what] : {std::pair{&ahead->Orders, kOrdersRead}, std::pair{&ahead->Addresses, kAddressesRead},
                                std::pair{&ahead->Positions, kPositionsRead}}) {
        sqlite3* connection = nullptr;
        const bool open =
            sqlite3_open_v2(file, &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
            && sqlite3_exec(connection,
                            "PRAGMA cache_size = -4096; PRAGMA mmap_size = 0; "
                            "SELECT COUNT(*) FROM sqlite_schema",
                            nullptr, nullptr, nullptr)
                   == SQLITE_OK;
        if (!open) {
            sqlite3_close_v2(connection);
            ahead.reset();
            UnshareStore(main);
            return false;
        }
        *stream = std::make_unique<TRowStream>(connection, what);
    }
    m_ahead = std::move(ahead);
    return true;
}

void TStoredDocumentReader::StartReadAhead()
{
    if (!m_ahead || !m_orders)
        return;
    // The cursors belong to their streams while they read.
    m_ahead->Orders->Start(m_orders.get(), int(m_selection.Head.size()));
    if (m_addresses)
        m_ahead->Addresses->Start(m_addresses.get(), int(m_selection.Addresses.size()));
    if (m_positions)
        m_ahead->Positions->Start(m_positions.get(), int(m_selection.Positions.size()));
}

void TStoredDocumentReader::StopReadAhead()
{
    if (!m_ahead)
        return;
    for (TRowStream* stream : {m_ahead->Orders.get(), m_ahead->Addresses.get(), m_ahead->Positions.get()})
        stream->Stop();
}

bool TStoredDocumentReader::NextReadAhead(TStoredDocument& doc)
{
    TRowStream& orders = *m_ahead->Orders;
    TRowStream* addresses = m_addresses ? m_ahead->Addresses.get() : nullptr;
    TRowStream* positions = m_positions ? m_ahead->Positions.get() : nullptr;
    qint64 key = 0;
    if (!orders.Peek(key)) {
        m_error = orders.Error();
        return false;
    }
    doc.StoreKey = key;
    const TStoreValue* values = orders.Values();
    ReadFields(doc.Head, m_selection.Head, [values](int i, auto& member) { return ReadStoreValue(values[i - 1], member); });
    orders.Pop();
    ReadStreamDetails(addresses, key, m_selection.Addresses, doc.Addresses);
    ReadStreamDetails(positions, key, m_selection.Positions, doc.Positions);
    // Detail rows that ended early leave the document without some of them
    // (a stream's error shows once the caller met the stream's end).
    for (TRowStream* stream : {addresses, positions}) {
        if (stream && !stream->Error().isEmpty()) {
            m_error = stream->Error();
            return false;
        }
    }
    return true;
}

bool TStoredDocumentReader::Prepare(bool byPeriod)
{
    if (m_prepared && m_byPeriod == byPeriod)
        return true;
    m_prepared = false;
    m_byPeriod = byPeriod;
    m_orders.reset();
    m_addresses.reset();
    m_positions.reset();

    const QSet<QString> orderColumns = StoreColumns(m_db, kOrders);
    const QSet<QString> addressColumns = StoreColumns(m_db, kAddresses);
    const QSet<QString> positionColumns = StoreColumns(m_db, kPositions);
    const QString month = StoredColumnName(THeadField::MonthIndex).toUpper();
    const QString orderKey = StoredColumnName(THeadField::OID).toUpper();
    const QString addressKey = StoredColumnName(TAddressField::OID).toUpper();
    const QString positionKey = StoredColumnName(TPositionField::OID).toUpper();
    // The documents in the order of the document list (a period's month by
    // month); ties keep the key order.
    QString orderBy = byPeriod ? QStringLiteral("o.\"%1\",").arg(month) : QString();
    for (const QString& field : m_sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (orderColumns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    orderBy += QStringLiteral("o.rowid");
    const QString where = byPeriod ? QStringLiteral(" WHERE o.\"%1\" BETWEEN :first AND :last"
                                                    " AND o.\"%1\" = CAST(o.\"%1\" AS INTEGER)")
                                         .arg(month)
                                   : QString();

    // Reading ahead, each statement runs on the connection of its stream.
    const auto cursor = [this](const std::unique_ptr<TRowStream> TReadAhead::*stream) {
        return m_ahead ? std::make_unique<TDetailCursor>((m_ahead.get()->*stream)->Connection)
                       : std::make_unique<TDetailCursor>(m_db);
    };
    m_orders = cursor(&TReadAhead::Orders);
    if (!m_orders->Prepare(QStringLiteral("SELECT o.rowid%1 FROM \"%2\" o%3 ORDER BY %4")
                               .arg(SelectItems(QStringLiteral("o"), m_selection.Head, orderColumns), kOrders, where,
                                    orderBy))) {
        m_error = NotRead(kOrdersRead, m_orders->Error());
        return false;
    }
    // A detail table's rows joined to their documents by the document's key.
    const auto detailsSql = [&](const QString& table, const QString& alias, const QString& key, const QString& items) {
        return QStringLiteral("SELECT o.rowid%1 FROM \"%2\" o JOIN \"%3\" %4 ON %4.\"%5\" = o.\"%6\"%7 "
                              "ORDER BY %8,%4.rowid")
            .arg(items, kOrders, table, alias, key, orderKey, where, orderBy);
    };
    if (m_readAddresses && addressColumns.contains(addressKey)) {
        m_addresses = cursor(&TReadAhead::Addresses);
        if (!m_addresses->Prepare(
                detailsSql(kAddresses, QStringLiteral("a"), addressKey,
                           SelectItems(QStringLiteral("a"), m_selection.Addresses, addressColumns)))) {
            m_error = NotRead(kAddressesRead, m_addresses->Error());
            return false;
        }
    }
    if (m_readPositions && positionColumns.contains(positionKey)) {
        m_positions = cursor(&TReadAhead::Positions);
        if (!m_positions->Prepare(
                detailsSql(kPositions, QStringLiteral("p"), positionKey,
                           SelectItems(QStringLiteral("p"), m_selection.Positions, positionColumns)))) {
            m_error = NotRead(kPositionsRead, m_positions->Error());
            return false;
        }
    }
    m_prepared = true;
    return true;
}

bool TStoredDocumentReader::Run()
{
    if (!m_orders->Run()) {
        m_error = NotRead(kOrdersRead, m_orders->Error());
        return false;
    }
    if (m_positions && !m_positions->Run()) {
        m_error = NotRead(kPositionsRead, m_positions->Error());
        return false;
    }
    if (m_addresses && !m_addresses->Run()) {
        m_error = NotRead(kAddressesRead, m_addresses->Error());
        return false;
    }
    return true;
}

bool TStoredDocumentReader::Start()
{
    StopReadAhead();
    m_error.clear();
    if (!m_hasDocuments) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    if (m_readAhead)
        OpenReadAhead();
    if (!Prepare(false) || !Run())
        return false;
    StartReadAhead();
    return true;
}

bool TStoredDocumentReader::StartPeriod(qint64 firstMonth, qint64 lastMonth)
{
    StopReadAhead();
    m_error.clear();
    if (!m_hasDocuments || !m_hasMonth) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    if (m_readAhead)
        OpenReadAhead();
    if (!Prepare(true))
        return false;
    for (TDetailCursor* cursor : {m_orders.get(), m_addresses.get(), m_positions.get()}) {
        if (cursor) {
            cursor->Bind(":first", firstMonth);
            cursor->Bind(":last", lastMonth);
        }
    }
    if (!Run())
        return false;
    StartReadAhead();
    return true;
}

bool TStoredDocumentReader::Next(TStoredDocument& doc)
{
    if (!m_orders || !m_error.isEmpty())
        return false;
    // A document the reader filled last time is filled again; another one is
    // emptied first, so that no field outside the selection keeps a value.
    if (&doc != m_lastDocument) {
        doc = TStoredDocument();
        m_lastDocument = &doc;
    }
    return m_ahead ? NextReadAhead(doc) : NextFromStatements(doc);
}

bool TStoredDocumentReader::NextFromStatements(TStoredDocument& doc)
{
    if (!m_orders->Valid()) {
        if (!m_orders->Error().isEmpty())
            m_error = NotRead(kOrdersRead, m_orders->Error());
        return false;
    }
    const qint64 key = m_orders->Integer(0);
    doc.StoreKey = key;
    ReadFields(doc.Head, m_selection.Head, *m_orders);
    ReadDetails(m_addresses.get(), key, m_selection.Addresses, doc.Addresses);
    ReadDetails(m_positions.get(), key, m_selection.Positions, doc.Positions);
    for (const auto& [cursor, what] : {std::pair{m_addresses.get(), kAddressesRead},
                                       std::pair{m_positions.get(), kPositionsRead}}) {
        if (cursor && !cursor->Error().isEmpty()) {
            m_error = NotRead(what, cursor->Error());
            return false;
        }
    }
    m_orders->Next();
    return true;
}

int TStoredDocumentReader::DocumentCount() const
{
    if (!m_hasDocuments)
        return 0;
    QSqlQuery count(m_db);
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(kOrders)) && count.next() ? count.value(0).toInt()
                                                                                           : 0;
}
