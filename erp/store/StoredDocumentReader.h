#pragma once
#include "erp/store/StoreReading.h"
#include "erp/store/StoredDocument.h"

#include <QSqlDatabase>
#include <QString>
#include <QVector>

#include <memory>

// The fields a writer reads of each document. An empty list leaves that table
// unread (a document then has no addresses or no positions).
struct TStoredSelection
{
    QVector<THeadField> Head;
    QVector<TAddressField> Addresses;
    QVector<TPositionField> Positions;
};

// Walks the documents of a store once, one document at a time, in the order of
// the document list (its sort columns, then the row key): the head row, then
// its addresses and positions in their key order. Only the selected fields are
// read; the others stay NULL, as do fields whose column an older store lacks.
// A store without TORDER or its OID column holds no documents.
//
//     TStoredDocumentReader reader(db, selection, store.SortFields());
//     TStoredDocument doc;
//     if (reader.Start())
//         while (reader.Next(doc))
//             ...;
//     if (!reader.Error().isEmpty())
//         ...;
class TStoredDocumentReader
{
public:
    TStoredDocumentReader(const QSqlDatabase& db, const TStoredSelection& selection,
                          const QString& sortFields = QString());
    ~TStoredDocumentReader();
    TStoredDocumentReader(const TStoredDocumentReader&) = delete;
    TStoredDocumentReader& operator=(const TStoredDocumentReader&) = delete;

    // Reads ahead in a thread of its own, on a connection of its own to the
    // store's file, while the caller works on the documents before; Next then
    // hands out what the thread has read, in the same order. Memory stays
    // bounded: the thread waits when it is a few hundred documents ahead.
    // Where the store has no file, or a transaction of the store is open, or a
    // second connection cannot read it, the reader reads as it does without.
    // The store's own connection stays free for others meanwhile; a write to
    // the store waits until Close() or the reader's end. Set before Start.
    void SetReadAhead(bool on) { m_readAhead = on; }
    // Whether the reader reads ahead (after a Start).
    bool ReadsAhead() const { return m_ahead != nullptr; }
    // Ends the walk: the reader lets go of the store until the next Start.
    void Close();

    // Starts at the first document of the store; false when the store could not be read.
    bool Start();
    // Starts at the first document of a billing month (TORDER.ABRZEITR); may be
    // called again for another month. A store without the column has none.
    bool StartMonth(qint64 monthIndex) { return StartPeriod(monthIndex, monthIndex); }
    // Starts at the first document of the billing months first to last, walked
    // in one pass: month by month, within a month in the order of the document
    // list. A document whose month is no whole number belongs to no month.
    bool StartPeriod(qint64 firstMonth, qint64 lastMonth);
    // The next document, in place of its earlier content; false after the
    // last one and when a row could not be read (Error() then says why). The
    // fields outside the selection are empty, as long as the caller leaves them so
    // while it hands the same document back.
    bool Next(TStoredDocument& doc);
    // Why the store could not be read; empty when it could.
    QString Error() const { return m_error; }

    // The number of documents in the store.
    int DocumentCount() const;
    // Whether the store has documents to read at all (TORDER with its OID column).
    bool HasDocuments() const { return m_hasDocuments; }
    // Whether its documents have a billing month (TORDER.ABRZEITR).
    bool HasMonths() const { return m_hasDocuments && m_hasMonth; }

private:
    struct TReadAhead;

    bool Prepare(bool byPeriod);
    bool Run();
    // The next document from the statements (without reading ahead); false at
    // the end and on an error (then in m_error).
    bool NextFromStatements(TStoredDocument& doc);
    bool OpenReadAhead();
    void StartReadAhead();
    void StopReadAhead();
    bool NextReadAhead(TStoredDocument& doc);

    QSqlDatabase m_db;
    TStoredSelection m_selection;
    QString m_sortFields;
    bool m_hasDocuments = false;
    bool m_hasMonth = false;
    bool m_readAddresses = false;
    bool m_readPositions = false;
    // The statements made last, and whether they select a period.
    bool m_prepared = false;
    bool m_byPeriod = false;
    std::unique_ptr<TDetailCursor> m_orders, m_addresses, m_positions;
    // The document Next filled last.
    const TStoredDocument* m_lastDocument = nullptr;
    bool m_readAhead = false;
    bool m_aheadTried = false;
    std::unique_ptr<TReadAhead> m_ahead;
    QString m_error;
};
