#pragma once
#include "erp/store/StoredDocument.h"

#include <QVector>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class TOrderTables;

// One document for the store: its head, then its addresses and its positions,
// written in that order through the mapping of fields and columns; a NULL field
// leaves its column NULL.
struct TStoreDocument {
    TStoredDocument Document;
    // The time of day kept with each date of the head.
    TStoredHeadTimes HeadTimes;
};

// The lists of a document written, handed back to the reader to hold the next
// document's addresses and positions: both empty, their memory kept. A list of
// more than a few records needs a block of over a kilobyte, which glibc makes
// on a slow path (and merges again when another thread frees it); a room used
// again makes none.
struct TStoreDocumentRoom {
    QVector<TStoredAddress> Addresses;
    QVector<TStoredPosition> Positions;
};

// Writes the rows of one document into the store (a failure raises EOrderTablesError).
void WriteStoreDocument(TOrderTables& store, const TStoreDocument& document);

// Writes the documents of a read into the store on a thread of its own, in the
// order they are handed in, while the read goes on with the next document.
//
// While documents are queued or being written, only the writer's thread uses the
// store. Whoever else means to use it (the window's events during a read, the
// read when it ends) waits for the writer first (Wait, Drain).
//
// A write that fails ends the writing: the documents after it are not written,
// and every later Post and Drain raises the failure, as if the reader had written
// the rows itself. The documents before it stay written.
class TStoreWriter
{
public:
    explicit TStoreWriter(TOrderTables* store, int capacity = 512);
    // Writes what is queued, then ends the thread; a failure is not raised here.
    ~TStoreWriter();
    TStoreWriter(const TStoreWriter&) = delete;
    TStoreWriter& operator=(const TStoreWriter&) = delete;

    // Queues a document; waits while the queue is full. Given a room, hands back
    // in it the emptied lists of a document written, when one waits (else the
    // room stays as it was).
    void Post(TStoreDocument&& document, TStoreDocumentRoom* room = nullptr);
    // Waits until every document queued is written (or a write failed); raises nothing.
    void Wait();
    // Waits as Wait does, then raises the failure of a write.
    void Drain();

private:
    void Run();
    // Raises the failure of a write (the mutex held).
    void RaiseFailure() const;

    TOrderTables* m_store;
    size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_work; // the writer waits for documents or the end
    std::condition_variable m_rest; // the reader waits for room or for the writer to finish
    // Swapped with the writer's batch: the two vectors keep their room, so that
    // a document queued costs no allocation of its own.
    std::vector<TStoreDocument> m_queue;
    // The rooms of documents written, for Post to hand back (at most m_capacity).
    std::vector<TStoreDocumentRoom> m_rooms;
    bool m_writing = false; // the writer holds documents taken from the queue
    bool m_stop = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};
