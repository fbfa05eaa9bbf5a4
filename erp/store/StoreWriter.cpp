#include "erp/store/StoreWriter.h"

#include "erp/store/OrderTables.h"

#include <QString>


namespace {

// The writer is woken when this many documents wait (or when someone waits for
// it): one wake-up for several documents, not one for each. Few enough that a
// progress window, which waits for the writer before its events run (ten times
// a second), finds little left to write: what waits below this number is
// written while the reader stands still.
constexpr size_t kWakeAt = 8;

} // namespace

TStoreWriter::TStoreWriter(TOrderTables* store, int capacity)
    : m_store(store)
    , m_capacity(size_t(qMax(int(kWakeAt), capacity)))
{
    m_thread = std::thread([this] { Run(); });
}

TStoreWriter::~TStoreWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_work.notify_one();
    m_thread.join();
}

void TStoreWriter::Post(TStoreDocument&& document)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    RaiseFailure();
    if (m_queue.size() >= m_capacity) {
        m_work.notify_one();
        m_rest.wait(lock, [this] { return m_queue.size() < m_capacity; });
        RaiseFailure();
    }
    m_queue.push_back(std::move(document));
    if (m_queue.size() == kWakeAt)
        m_work.notify_one();
}

void TStoreWriter::Wait()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_queue.empty() || m_writing) {
        m_work.notify_one();
        m_rest.wait(lock, [this] { return m_queue.empty() && !m_writing; });
    }
}

void TStoreWriter::Drain()
{
    Wait();
    std::lock_guard<std::mutex> lock(m_mutex);
    RaiseFailure();
}

void TStoreWriter::RaiseFailure() const
{
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void TStoreWriter::Run()
{
    std::deque<TStoreDocument> batch;
    bool failed = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_writing = false;
            m_rest.notify_all();
            m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            batch.swap(m_queue);
            m_writing = true;
            m_rest.notify_all();
        }
        // After a failure the documents are let go unwritten.
        for (const TStoreDocument& document : batch) {
            if (failed)
                break;
            try {
                WriteStoreDocument(*m_store, document);
            } catch (...) {
                failed = true;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = std::current_exception();
            }
        }
        // The documents are let go here, off the reader's thread: freeing them
        // there cost the reader a sixth of its time.
        batch.clear();
    }
}

namespace {

// A field's value handed to the row of its column.
void Put(TTypedRow& row, int column, const QString& value, const QTime&)
{
    row.Text(column, value);
}

void Put(TTypedRow& row, int column, qint64 value, const QTime&)
{
    row.Integer(column, value);
}

void Put(TTypedRow& row, int column, double value, const QTime&)
{
    row.Real(column, value);
}

void Put(TTypedRow& row, int column, bool value, const QTime&)
{
    row.Boolean(column, value);
}

void Put(TTypedRow& row, int column, const QDate& value, const QTime& time)
{
    row.DateTime(column, value, time);
}

template <typename TEnum, typename = std::enable_if_t<std::is_enum_v<TEnum>>>
void Put(TTypedRow& row, int column, TEnum value, const QTime&)
{
    row.Integer(column, qint64(value));
}

// Appends the row of a record to the table of its fields; times: the time of day of each date (null: midnight).
template <typename TRecord>
void WriteRecord(TOrderTables& store, const TRecord& record, const TStoredHeadTimes* times = nullptr)
{
    using TField = typename TStoredFieldOf<TRecord>::Type;
    static const QString table = QString::fromLatin1(StoredTable(TField()));
    const QVector<int>& columns = store.Columns(table, StoredColumnNames<TField>());
    store.AppendTyped(table, [&](TTypedRow& row) {
        ForEachStoredField(record, [&](TField field, const auto& value) {
            const int column = columns.at(qsizetype(field));
            // A field the table lacks is refused when it holds a value.
            if (column < 0)
                throw EOrderTablesError(QStringLiteral("Feld nicht gefunden: ") + table + QLatin1Char('.')
                                        + StoredColumnName(field));
            Put(row, column, value, times ? (*times)[size_t(field)] : QTime());
        });
    });
}

} // namespace

void WriteStoreDocument(TOrderTables& store, const TStoreDocument& document)
{
    WriteRecord(store, document.Document.Head, &document.HeadTimes);
    for (const TStoredAddress& address : document.Document.Addresses)
        WriteRecord(store, address);
    for (const TStoredPosition& position : document.Document.Positions)
        WriteRecord(store, position);
}
