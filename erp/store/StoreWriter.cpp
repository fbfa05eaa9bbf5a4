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

// The most records a list handed back keeps room for: a document with more
// lets its lists go, so that the rooms waiting hold little memory.
constexpr qsizetype kRoomAddresses = 4;
constexpr qsizetype kRoomPositions = 16;

// The lists of a document written, emptied (their records let go here), when
// they are small enough to be kept.
TStoreDocumentRoom EmptiedRoom(TStoredDocument& document)
{
    TStoreDocumentRoom room;
    if (document.Addresses.capacity() <= kRoomAddresses) {
        room.Addresses = std::move(document.Addresses);
        room.Addresses.clear();
    }
    if (document.Positions.capacity() <= kRoomPositions) {
        room.Positions = std::move(document.Positions);
        room.Positions.clear();
    }
    return room;
}

} // namespace

TStoreWriter::TStoreWriter(TOrderTables* store, int capacity)
    : m_store(store)
    , m_capacity(size_t(qMax(int(kWakeAt), capacity)))
{
    m_queue.reserve(m_capacity);
    m_rooms.reserve(m_capacity);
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

void TStoreWriter::Post(TStoreDocument&& document, TStoreDocumentRoom* room)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    RaiseFailure();
    if (m_queue.size() >= m_capacity) {
        m_work.notify_one();
        m_rest.wait(lock, [this] { return m_queue.size() < m_capacity; });
        RaiseFailure();
    }
    m_queue.push_back(std::move(document));
    if (room && !m_rooms.empty()) {
        *room = std::move(m_rooms.back());
        m_rooms.pop_back();
    }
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
    std::vector<TStoreDocument> batch;
    batch.reserve(m_capacity);
    // The rooms of the documents written last, handed to Post at the next lock.
    std::vector<TStoreDocumentRoom> rooms;
    rooms.reserve(m_capacity);
    bool failed = false;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (TStoreDocumentRoom& room : rooms) {
                if (m_rooms.size() >= m_capacity)
                    break;
                m_rooms.push_back(std::move(room));
            }
            rooms.clear();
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
        // there cost the reader a sixth of its time. Their lists go back to the
        // reader emptied, to hold the documents it reads next.
        for (TStoreDocument& document : batch) {
            TStoreDocumentRoom room = EmptiedRoom(document.Document);
            if (room.Addresses.capacity() > 0 || room.Positions.capacity() > 0)
                rooms.push_back(std::move(room));
        }
        batch.clear();
    }
}

void WriteStoreDocument(TOrderTables& store, const TStoreDocument& document)
{
    store.AppendRecord(document.Document.Head, document.HeadTimes);
    for (const TStoredAddress& address : document.Document.Addresses)
        store.AppendRecord(address);
    for (const TStoredPosition& position : document.Document.Positions)
        store.AppendRecord(position);
}
