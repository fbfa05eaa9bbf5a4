/*
 * Reads the documents of an SQLite-backed store. One head query runs over TORDER, plus optional
 * address and position queries sorted the same way, so Fill can walk the detail cursors in step
 * with the head cursor and collect each document's rows by its key. Start or StartPeriod prepares
 * the statements (reusing them when the mode is unchanged), binds the month range and runs the
 * cursors. Next then fills documents either directly or from batches that a worker thread reads on
 * a second, read-only connection. While that connection is open, the store's own connection uses
 * normal locking. A saved exclusive mode comes back only when the last reader closes.
 */
#include "erp/StoredDocumentReader.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QStringList>

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The selected fields of a record from the cursor's columns 1, 2, ... Fields
// outside the selection are left as they are (empty in a record the reader made).
template <typename TRecord, typename TField>
void ReadFields(TRecord& record, const QVector<TField>& fields, const TDetailCursor& cursor)
{
    // Every field starts as NULL, and only fields whose Read returns true lose their bit, so a
    // field the cursor could not read stays NULL.
    record.Nulls.set();
    // Column 0 is the row key, so the selected fields start at column 1, in the same order
    // SelectItems lists them.
    int i = 1;
    for (const TField field : fields) {
        // Member holds a member pointer in a variant; visit applies it to this record, so each
        // field is read with its own type.
        if (std::visit([&](auto member) { return cursor.Read(i, record.*member); }, StoredColumn(field).Member))
            record.Nulls.reset(size_t(field));
        // i advances even when a read fails, which keeps fields and columns aligned.
        ++i;
    }
}

template <typename TField>
QString SelectItems(const QString& alias, const QVector<TField>& fields, const QSet<QString>& columns)
{
    QStringList names;
    for (const TField field : fields)
        names << StoredColumnName(field);
    // An empty selection adds nothing, so the SELECT lists only the rowid; otherwise the leading
    // comma joins the items after it.
    return names.isEmpty() ? QString() : QLatin1Char(',') + StoreSelectItems(alias, names, columns);
}

// The rows of a detail table that belong to the current document, appended to records.
template <typename TRecord, typename TField>
void ReadDetails(TDetailCursor* cursor, qint64 key, const QVector<TField>& fields, QVector<TRecord>& records)
{
    // The records of the last document are filled again where there are as many.
    qsizetype count = 0;
    // The detail rows are sorted like the head rows, so this document's rows come next as one run,
    // and the loop stops at another key or the end. A null cursor leaves no records.
    while (cursor && cursor->AtDocument(key)) {
        // Existing records are refilled in place and missing ones appended. For example, 3 kept
        // records and 5 rows refill 3 and append 2; with 2 rows, the resize below drops the third.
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
// Maps the store's connection to the number of readers sharing it and the locking mode it had
// before the first one.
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
    // operator[] creates a zeroed entry for a connection seen for the first time.
    auto& [readers, mode] = g_sharedStores[main];
    // Only the first reader saves the mode and switches it; later readers only count.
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
    // An unknown connection or readers still left changes nothing. The last reader restores
    // EXCLUSIVE only if that was the saved mode; otherwise the connection stays NORMAL.
    if (it == g_sharedStores.end() || --it->second.first > 0)
        return;
    if (it->second.second == "exclusive")
        sqlite3_exec(main, "PRAGMA locking_mode = EXCLUSIVE", nullptr, nullptr, nullptr);
    g_sharedStores.erase(it);
}

// Qt's SQLite driver hands out its sqlite3* through handle(); the type-name check returns nullptr
// for any other driver, and then no read-ahead is used.
sqlite3* StoreHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(handle.constData());
    return nullptr;
}

// Documents read ahead go over in batches, so that the two threads meet once a batch.
constexpr int kBatchSize = 64;
// The worker stays at most 4 full batches ahead: up to 256 documents wait besides the batch being
// taken.
constexpr int kBatchesAhead = 4;

}  // namespace

// While the worker runs, Full, Spare, Done, Stop and Error pass between the threads under Lock;
// Current and At belong to the caller alone.
struct TStoredDocumentReader::TReadAhead
{
    struct TBatch
    {
        std::vector<TStoredDocument> Documents;
        // Count says how many of Documents are filled; the vector keeps its batch size so it can
        // be reused.
        int Count = 0;
    };

    sqlite3* Main = nullptr;        // the store's own connection
    sqlite3* Connection = nullptr;  // the reader's
    std::thread Worker;
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<TBatch> Full;
    // Vectors already handed out come back here, so the worker refills their documents instead of
    // allocating new ones.
    std::vector<std::vector<TStoredDocument>> Spare;
    bool Done = false;
    bool Stop = false;
    QString Error;
    // The batch the caller takes its documents from.
    TBatch Current;
    int At = 0;
};

TStoredDocumentReader::TStoredDocumentReader(const QSqlDatabase& db, const TStoredSelection& selection,
                                             const QString& sortFields)
    : m_db(db), m_selection(selection), m_sortFields(sortFields)
{
    const QSet<QString> orderColumns = StoreColumns(db, QStringLiteral("TORDER"));
    m_hasDocuments = orderColumns.contains(QStringLiteral("OID"));
    m_hasMonth = orderColumns.contains(QStringLiteral("ABRZEITR"));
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
    // The cursors were reset above before the connection they may have been made on is closed;
    // then the store's connection gets its locking back.
    if (m_ahead) {
        sqlite3_close_v2(m_ahead->Connection);
        UnshareStore(m_ahead->Main);
        m_ahead.reset();
    }
    m_aheadTried = false;
}

bool TStoredDocumentReader::OpenReadAhead()
{
    // Opening is tried once until Close; later calls report the first outcome.
    if (m_aheadTried)
        return m_ahead != nullptr;
    m_aheadTried = true;
    sqlite3* main = StoreHandle(m_db);
    // Inside a transaction the file lacks what it has not written yet.
    if (!main || !sqlite3_get_autocommit(main))
        return false;
    // An in-memory or temporary database has an empty file name, which a second connection cannot
    // open.
    const char* file = sqlite3_db_filename(main, "main");
    if (!file || !*file)
        return false;
    // Sharing comes first, so that the store's connection drops a lock it keeps in exclusive mode
    // before the new connection reads.
    ShareStore(main);
    sqlite3* connection = nullptr;
    const bool open = sqlite3_open_v2(file, &connection, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK
                      && sqlite3_exec(connection, "PRAGMA cache_size = -8192; SELECT COUNT(*) FROM sqlite_schema",
                                      nullptr, nullptr, nullptr) == SQLITE_OK;
    // Undoing the share lets the store's connection regain its mode.
    if (!open) {
        sqlite3_close_v2(connection);
        UnshareStore(main);
        return false;
    }
    m_ahead = std::make_unique<TReadAhead>();
    m_ahead->Main = main;
    m_ahead->Connection = connection;
    return true;
}

void TStoredDocumentReader::StartReadAhead()
{
    // With no second connection, or no head statement (a store without documents), Next reads
    // directly.
    if (!m_ahead || !m_orders)
        return;
    TReadAhead& a = *m_ahead;
    a.Done = false;
    a.Stop = false;
    a.Error.clear();
    // The worker calls Fill on the cursors, so nothing else may touch them until StopReadAhead has
    // joined it.
    a.Worker = std::thread([this] { ReadAheadLoop(); });
}

void TStoredDocumentReader::StopReadAhead()
{
    if (!m_ahead)
        return;
    TReadAhead& a = *m_ahead;
    {
        std::lock_guard lock(a.Lock);
        // Stop is set under the lock so that a waiting worker cannot miss it between its check and
        // its wait.
        a.Stop = true;
    }
    a.Changed.notify_all();
    if (a.Worker.joinable())
        a.Worker.join();
    // Unread batches are dropped but their vectors kept as spares. Done is set so that a later
    // NextReadAhead returns false instead of waiting for a worker that is gone.
    for (TReadAhead::TBatch& batch : a.Full)
        a.Spare.push_back(std::move(batch.Documents));
    a.Full.clear();
    if (!a.Current.Documents.empty())
        a.Spare.push_back(std::move(a.Current.Documents));
    a.Current = {};
    a.At = 0;
    a.Done = true;
}

void TStoredDocumentReader::ReadAheadLoop()
{
    TReadAhead& a = *m_ahead;
    for (;;) {
        std::vector<TStoredDocument> documents;
        {
            std::unique_lock lock(a.Lock);
            // The worker sleeps while 4 batches are queued. A spare vector is taken under the
            // lock; otherwise a new one grows below.
            a.Changed.wait(lock, [&a] { return a.Stop || a.Full.size() < kBatchesAhead; });
            if (a.Stop)
                return;
            if (!a.Spare.empty()) {
                documents = std::move(a.Spare.back());
                a.Spare.pop_back();
            }
        }
        // resize keeps the documents of a reused vector and default-constructs the rest.
        documents.resize(kBatchSize);
        int count = 0;
        QString error;
        bool end = false;
        // Fill runs outside the lock, so the caller can take batches meanwhile. A batch ends after
        // 64 documents or at the first false.
        while (count < kBatchSize && !end) {
            if (Fill(documents[count], error))
                ++count;
            else
                end = true;
        }
        {
            std::lock_guard lock(a.Lock);
            // The last batch is queued even when it is short or empty, and Count marks what is
            // valid. For example, 130 documents go as 64, 64 and 2; 128 go as 64, 64 and 0.
            a.Full.push_back({std::move(documents), count});
            if (end) {
                a.Done = true;
                // At a plain end the error is empty.
                a.Error = error;
            }
        }
        a.Changed.notify_all();
        if (end)
            return;
    }
}

bool TStoredDocumentReader::NextReadAhead(TStoredDocument& doc)
{
    TReadAhead& a = *m_ahead;
    // A loop rather than an if, because a final batch may hold 0 documents.
    while (a.At >= a.Current.Count) {
        std::unique_lock lock(a.Lock);
        if (!a.Current.Documents.empty())
            a.Spare.push_back(std::move(a.Current.Documents));
        a.Current = {};
        a.At = 0;
        // Notifying here also wakes a worker that is waiting for the room the previous pop freed.
        a.Changed.notify_all();
        a.Changed.wait(lock, [&a] { return !a.Full.empty() || a.Done; });
        // Done with nothing queued means the worker has finished; its error, empty at a normal
        // end, becomes the reader's.
        if (a.Full.empty()) {
            m_error = a.Error;
            return false;
        }
        a.Current = std::move(a.Full.front());
        a.Full.pop_front();
    }
    // The document is moved into the caller's object, replacing what it held before.
    doc = std::move(a.Current.Documents[size_t(a.At++)]);
    return true;
}

bool TStoredDocumentReader::Prepare(bool byPeriod)
{
    // The statements are kept when the mode matches; a new period only needs new bound values.
    if (m_prepared && m_byPeriod == byPeriod)
        return true;
    m_prepared = false;
    m_byPeriod = byPeriod;
    m_orders.reset();
    m_addresses.reset();
    m_positions.reset();

    const QSet<QString> orderColumns = StoreColumns(m_db, QStringLiteral("TORDER"));
    const QSet<QString> addressColumns = StoreColumns(m_db, QStringLiteral("TADRESS"));
    const QSet<QString> positionColumns = StoreColumns(m_db, QStringLiteral("TPRODUCT"));
    // The documents in the order of the document list (a period's month by
    // month); ties keep the key order.
    QString orderBy = byPeriod ? QStringLiteral("o.\"ABRZEITR\",") : QString();
    // Sort fields are separated by ";", trimmed and upper-cased, and only existing TORDER columns
    // are used. For example, "x; y" with both columns present gives o."X",o."Y",o.rowid.
    for (const QString& field : m_sortFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString upper = field.trimmed().toUpper();
        if (orderColumns.contains(upper))
            orderBy += QStringLiteral("o.\"%1\",").arg(upper);
    }
    // The rowid makes the order total, so the head and detail queries yield documents in exactly
    // the same sequence, which ReadDetails relies on.
    orderBy += QStringLiteral("o.rowid");
    // The CAST check drops months that are not whole numbers: 3.5 differs from its cast value 3.
    const QString where = byPeriod ? QStringLiteral(" WHERE o.\"ABRZEITR\" BETWEEN :first AND :last"
                                                    " AND o.\"ABRZEITR\" = CAST(o.\"ABRZEITR\" AS INTEGER)")
                                   : QString();

    // Cursors use the read-ahead connection when one is open, and the store's Qt connection
    // otherwise.
    const auto cursor = [this] {
        return m_ahead ? std::make_unique<TDetailCursor>(m_ahead->Connection) : std::make_unique<TDetailCursor>(m_db);
    };
    m_orders = cursor();
    if (!m_orders->Prepare(QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o%2 ORDER BY %3")
                               .arg(SelectItems(QStringLiteral("o"), m_selection.Head, orderColumns), where, orderBy))) {
        m_error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    // Details are read only when fields are selected and the table has OID to join on; otherwise
    // the cursor stays null and documents get no such rows.
    if (m_readAddresses && addressColumns.contains(QStringLiteral("OID"))) {
        m_addresses = cursor();
        // Joining TORDER with the same filter and order, then the detail rowid, groups the rows
        // per document in head order and leaves out rows whose document is filtered out.
        if (!m_addresses->Prepare(
                QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o JOIN \"TADRESS\" a ON a.\"OID\" = o.\"OID\"%2 "
                               "ORDER BY %3,a.rowid")
                    .arg(SelectItems(QStringLiteral("a"), m_selection.Addresses, addressColumns), where, orderBy))) {
            m_error = QStringLiteral("Die Belegadressen konnten nicht gelesen werden: ") + m_addresses->Error();
            return false;
        }
    }
    if (m_readPositions && positionColumns.contains(QStringLiteral("OID"))) {
        m_positions = cursor();
        if (!m_positions->Prepare(
                QStringLiteral("SELECT o.rowid%1 FROM \"TORDER\" o JOIN \"TPRODUCT\" p ON p.\"OID\" = o.\"OID\"%2 "
                               "ORDER BY %3,p.rowid")
                    .arg(SelectItems(QStringLiteral("p"), m_selection.Positions, positionColumns), where, orderBy))) {
            m_error = QStringLiteral("Die Belegpositionen konnten nicht gelesen werden: ") + m_positions->Error();
            return false;
        }
    }
    m_prepared = true;
    return true;
}

bool TStoredDocumentReader::Run()
{
    if (!m_orders->Run()) {
        m_error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    if (m_positions && !m_positions->Run()) {
        m_error = QStringLiteral("Die Belegpositionen konnten nicht gelesen werden: ") + m_positions->Error();
        return false;
    }
    if (m_addresses && !m_addresses->Run()) {
        m_error = QStringLiteral("Die Belegadressen konnten nicht gelesen werden: ") + m_addresses->Error();
        return false;
    }
    return true;
}

bool TStoredDocumentReader::Start()
{
    StopReadAhead();
    m_error.clear();
    // A store without a document table gets no cursor, so Next returns false at once, with no
    // error.
    if (!m_hasDocuments) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    // If the second connection cannot be opened, reading falls back to the store's own connection.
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
    // Without ABRZEITR no document has a month, so none is read.
    if (!m_hasDocuments || !m_hasMonth) {
        m_orders.reset();
        m_prepared = false;
        return true;
    }
    if (m_readAhead)
        OpenReadAhead();
    if (!Prepare(true))
        return false;
    // All three queries carry the same WHERE clause, so each cursor gets both bounds.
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
    // After an error, Next stays false until the next Start.
    if (!m_orders || !m_error.isEmpty())
        return false;
    if (m_ahead)
        return NextReadAhead(doc);
    // A document the reader filled last time is filled again; another one is
    // emptied first, so that no field outside the selection keeps a value.
    if (&doc != m_lastDocument) {
        doc = TStoredDocument();
        m_lastDocument = &doc;
    }
    return Fill(doc, m_error);
}

bool TStoredDocumentReader::Fill(TStoredDocument& doc, QString& error)
{
    // The cursor is invalid at the end or on a failure, and an error is reported only when the
    // cursor names one.
    if (!m_orders->Valid()) {
        if (!m_orders->Error().isEmpty())
            error = QStringLiteral("Die Belege konnten nicht gelesen werden: ") + m_orders->Error();
        return false;
    }
    // Column 0 is o.rowid, the key that ReadDetails matches against.
    const qint64 key = m_orders->Integer(0);
    doc.StoreKey = key;
    ReadFields(doc.Head, m_selection.Head, *m_orders);
    ReadDetails(m_addresses.get(), key, m_selection.Addresses, doc.Addresses);
    ReadDetails(m_positions.get(), key, m_selection.Positions, doc.Positions);
    // The detail errors are checked only after both tables were read, and the head cursor is not
    // advanced when one turns up.
    for (const auto& [cursor, what] : {std::pair{m_addresses.get(), "Die Belegadressen"},
                                       std::pair{m_positions.get(), "Die Belegpositionen"}}) {
        if (cursor && !cursor->Error().isEmpty()) {
            error = QLatin1String(what) + QStringLiteral(" konnten nicht gelesen werden: ") + cursor->Error();
            return false;
        }
    }
    // The head cursor advances last, so the next call starts at the next document.
    m_orders->Next();
    return true;
}

// Counts every TORDER row, whatever period or selection a later Start uses.
int TStoredDocumentReader::DocumentCount() const
{
    if (!m_hasDocuments)
        return 0;
    QSqlQuery count(m_db);
    return count.exec(QStringLiteral("SELECT COUNT(*) FROM \"TORDER\"")) && count.next() ? count.value(0).toInt() : 0;
}
