#pragma once
#include "erp/issues/ExportCoverage.h"
#include "erp/store/StoredDocument.h"
#include "taxrules/BGKonten.h"
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <vector>

class IProgress;
class TOrderTables;
struct TStoredSelection;

// Positions of one document with equal VAT rate and equal EU class: the sum of
// their gross amounts. Amounts are kept in fixed point with the ERP precision
// (half away from zero); a position whose scaled amount is 0 is left out.
struct TTaxoraGroup
{
    qint32 RateTenths = 0;  // 19 % is 190
    TEUClass EUClass = TEUClass::None;
    qint64 Amount = 0;      // in units of 10^-precision
};

// The groups of one document: one per rate and EU class, in the order in which
// they first occurred.
class TTaxoraGroups
{
public:
    explicit TTaxoraGroups(int precision);
    void Clear() { m_groups.clear(); }
    // Adds a position amount (gross unit price times quantity).
    void AddLine(qint32 rateTenths, TEUClass euClass, double amount);
    int Count() const { return int(m_groups.size()); }
    // Group n (from 0), in the order in which the groups first occurred.
    TTaxoraGroup Group(int n) const;
    // Its gross amount in hundredths (half away from zero).
    qint64 GrossHundredths(int n) const;

private:
    int m_decimals;
    std::vector<TTaxoraGroup> m_groups;
};

// What a run wrote. Success is false when a file could not be written
// completely; Error then names the file and the reason, and Files lists only
// the files that were completed before.
struct TTaxoraExportResult
{
    bool Success = false;
    // The documents that have rows in the files (a document without a row is
    // not counted: Coverage names it).
    qint32 DocumentCount = 0;
    QStringList Files;
    QString Error;
    // The documents of the read with errors among the written ones and those left out.
    TExportCoverage Coverage;
};

// The Taxora CSV export: one row per document, VAT rate and EU class of its
// positions, in files "<folder><base name>_<n>.csv" of about 7,500,000 bytes.
class TTaxoraExport
{
public:
    // A folder without a trailing path delimiter gets one.
    TTaxoraExport(const QString& folder, const QString& baseName);

    // Exports every document of the store (in the order the document list is
    // sorted by). progress and history may be null: the progress gets the
    // document count as maximum, the position and the text "Daten -> CSV
    // <date>" after each document; history gets the name of each file written
    // and the closing line of the run.
    TTaxoraExportResult ExportDocumentsToCsv(const TOrderTables& store, qint16 precision,
                                             IProgress* progress = nullptr, QStringList* history = nullptr);
    // The same over the connection of a store and the sort order of its document list.
    TTaxoraExportResult ExportDocumentsToCsv(const QSqlDatabase& db, const QString& sortFields, qint16 precision,
                                             IProgress* progress = nullptr, QStringList* history = nullptr);

    // Name of the file with the given number.
    QString FileName(qint32 counter) const;

    // The fields of a stored document the rows are made of, and those the
    // comparison with the documents of the read takes (OID, OrderNo, IssueLevel).
    static TStoredSelection ReadFields();
    // The data rows of one document, each a line in Windows-1252 without its
    // line end. groups is the caller's table, emptied and filled here.
    QVector<QByteArray> DocumentRows(const TStoredDocument& document, TTaxoraGroups& groups) const;

    qint32 FileCounter = 0;
    // A new file starts after the document that took the byte count above this.
    qint64 SplitBytes = 7500000;
    // VAT ids masked, Amazon VCS numbers shortened: the caller sets it under "-BLIND".
    bool Blind = false;
    // The threads that build the rows of the documents beside the export's own,
    // which reads the store and writes the files: each builds the rows of a
    // batch of documents, and the batches go into the files in the order they
    // were read. 0: the export's thread builds them itself; below 0: as many as
    // the machine's cores allow (at most 3).
    int RowThreads = -1;

private:
    // The files of one run and what it wrote so far.
    struct TRun;
    // Documents in the order they were read, with their rows once built.
    struct TBatch;
    // The batches of a run and the threads that build their rows.
    class TRowBuilders;
    // Writes the rows of a batch's documents one document after the other.
    bool WriteBatch(TRun& run, const TBatch& batch, qint32& documentCount, IProgress* progress);
    bool OpenFile(TRun& run);
    // What the rows of one document are made of: its texts and its positions.
    struct TRowSource;
    // Appends the rows of one document to out, each ended by CR LF; returns their number.
    int AppendRows(const TRowSource& source, TTaxoraGroups& groups, QByteArray& out) const;
    bool SplitAfterDocument(TRun& run);
    TTaxoraExportResult Finish(TRun& run, const QSqlDatabase& db, QStringList* history);

    QString m_folder;
    QString m_baseName;
};

