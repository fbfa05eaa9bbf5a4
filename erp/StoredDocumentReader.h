#pragma once
#include "erp/StoreReading.h"
#include "erp/StoredDocument.h"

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
    bool Prepare(bool byPeriod);
    bool Run();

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
    QString m_error;
};
