#pragma once
#include "oss/OSSDocument.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class QSqlQuery;
class QSqlQueryModel;
class QTemporaryFile;

// The two bill lists of a read: a row per group of a document, for sales inside
// one country (Local) and for credit notes of earlier quarters (Corrections).
enum class TOSSBillList { Local = 0, Corrections = 1 };

// One row of a bill list.
struct TOSSBillRow
{
    QString BillNo;
    QDate Date;
    QString GroupKey;     // the group key (ISOTAX of the sum row)
    double Tax = 0;       // rate in percent
    qint64 ValueCents = 0; // gross, in the document's currency
    QString Currency;

    bool operator==(const TOSSBillRow&) const = default;
};

// The bill lists of a read and the documents that went into its OSS sums:
// a row per document, kept in a scratch database (a file of its own in the
// temporary folder, not memory) from the read until the next one. The
// temporary database of a read goes with its archive entry; the lists stay.
class TOSSBillLists
{
public:
    // A row the lists refuse is noted in readFailure (the first of the read).
    explicit TOSSBillLists(QString& readFailure);
    ~TOSSBillLists();
    TOSSBillLists(const TOSSBillLists&) = delete;
    TOSSBillLists& operator=(const TOSSBillLists&) = delete;

    QString BillFilterKey;
    // Shows the bill lists' rows of BillFilterKey (all when it is empty).
    void ApplyBillFilter();
    // The rows of a list in the order of the read; with a key only those of its group.
    QVector<TOSSBillRow> BillRows(TOSSBillList list, const QString& key = QString()) const;
    // The list for a grid (columns DATE, BILLNO, TAX, VALUE in euros or the
    // document's currency, ISOTAX, CUR), filtered by BillFilterKey. It hands out
    // its rows as they are fetched, follows every read and stays the same object
    // for the engine's life.
    QSqlQueryModel* BillModel(TOSSBillList list);
    // Whether a document (its key) went into the OSS sums, and all of them in key order.
    bool IsReported(const QString& key) const;
    QStringList ReportedDocuments() const;

    // Notes a document of the OSS sums; a refused row is logged and kept as the run's failure.
    void NoteReported(const TOSSDocument& doc);
    // A row of a bill list; a refused row is logged and kept as the run's failure.
    void AddBillRow(TOSSBillList list, const QString& billNo, const TOSSDocument& doc, const QString& groupKey,
                    qint32 rateTenths, qint64 amountCents);
    // A row of `doc` that a scratch database refused: logged ("OSS: Beleg <no><what><error>"),
    // and the first of the read kept as its failure.
    void RowRefused(const TOSSDocument& doc, const QString& what, const QString& error);
    // Empties the lists for a new read; the grids follow with RefreshBillModels.
    void EmptyLists();
    void CommitLists();
    // Runs the grids' queries of the bill lists again (empties them without a
    // scratch database).
    void RefreshBillModels();

private:
    bool OpenLists();
    bool HasLists() const { return !m_listsConnectionName.isEmpty(); }
    QSqlDatabase ListsConnection() const;
    // The lists are open for a row of `doc`; otherwise the read's failure names the document.
    bool ListsOpenFor(const TOSSDocument& doc);
    // Lets the grids go of the scratch database.
    void ReleaseBillModels();
    void DropLists();

    QString& m_readFailure;
    std::unique_ptr<QTemporaryFile> m_listsFile;
    QString m_listsConnectionName;
    QString m_listsError; // why the file could not be set up (for this read)
    std::unique_ptr<QSqlQuery> m_billInsert;
    std::unique_ptr<QSqlQuery> m_reportedInsert;
    mutable std::unique_ptr<QSqlQuery> m_reportedLookup;
    std::unique_ptr<QSqlQueryModel> m_billModels[2];
};
