#pragma once
// The positions of the sales read: each position of a document with its kind,
// goods group, tax case, ledger account and tax keys, and the deposit rows of
// down-payment documents.
#include "erp/store/OrderHeadData.h"
#include "erp/reader/ColumnPositions.h"
#include "erp/reader/COMJTLSalesCommon.h"
#include "erp/reader/SalesReadState.h"
#include "taxrules/EUClass.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

class T_TaxData;
class TBGKonten;
class TEUCheck;
class TGloJTL;
struct TEditionSwitches;
struct TSalesReadSettings;
class TSQLCont;
class TKeptColumn;
class TStatementAhead;

// Reads the positions of the document being read (for a batch of documents at
// once), classifies each and writes it to the document.
class TPositionClassifier
{
public:
    explicit TPositionClassifier(TSalesReadState& reader);
    ~TPositionClassifier();

    void ProcessDocumentPositions(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                                  TPositionResult& result);
    bool CountTaxedPositions(const QString& prefix, qint64 posId);

    void AddDepositBookings(const TBGKonten& lines, const QString& oid, const QString& debtorAccount);
    bool AddDepositBooking(const QString& oid, const QString& ledger, const QString& contraAccount, double amount,
                           int vat);

    bool AddPosition(TSQLCont* aux, const QString& oid, const TPositionData& pos, qint64 amountFactor,
                     T_TaxData& taxCase, const TEUCheck& euCheck, bool& vatIdAside, qint64& total,
                     QString& pendingIssue);
    static double DiscountedPrice(double price, double discount, qint64 amountFactor);
    // The ledger account, tax keys and EU class of a position: the client's
    // ledger rules first, then the rules of the accounting settings; when the
    // accounts come from the ERP, the position's ERP ledger is the account and
    // the rules give only the keys and the EU class.
    void FindPositionLedger(const QString& erpLedger, T_TaxData& taxCase, const TEUCheck& euCheck,
                            QString& ledger, QString& issue, QString& issue2, TEUClass& euClass);

    // Forgets the articles cached for a read.
    void ClearCache();
    // Forgets the batch of positions read; with `readers` also the reader ahead and its connection.
    void ForgetBatch(bool readers);
    // Closes what the position batch holds open on the look-up connection.
    void CloseBatch();
    // The batches of the last read whose positions came read ahead.
    int BatchesReadAhead() const { return m_batchesReadAhead; }
    void ResetBatchesReadAhead() { m_batchesReadAhead = 0; }

private:
    // The settings of the read (the reader's).
    const TSalesReadSettings& Settings() const;
    const TGloJTL& JTL() const;
    const TEditionSwitches& Edition() const;

    // The steps of ProcessDocumentPositions, in their order.
    struct TPositionRun;
    // The document's positions as the rows of the position container; null when
    // they could not be read (the document then carries the error).
    TSQLCont* OpenPositions(const TOrderHeadData& head, TPositionResult& result);
    // Reads the positions of the batch that begins with the document: the
    // documents of its variant among the next ones of the document statement.
    // Throws ESQLContError when the statement or a row of it failed.
    void ReadPositionBatch(const TOrderHeadData& head, bool creditNote);
    // The keys of the documents ahead in the document statement (the current one
    // first) whose kind reads positions as a credit note does (or does not).
    QVector<qint64> DocumentKeysAhead(qint64 current, bool creditNote);
    // The keys DocumentKeysAhead will give when the read reaches the first
    // document after the current one that the batch just read does not hold;
    // empty when that cannot be told from the rows ahead (another kind comes
    // first, or the documents end).
    QVector<qint64> NextBatchKeys(bool creditNote);
    // A row of the document statement ahead as the batch keys take it: its key,
    // and whether its kind reads positions as a credit note does.
    struct TRowAhead {
        qint64 Key = 0;
        bool Credit = false;
    };
    // Row i ahead (0: the current row) of these columns; the rows are taken from
    // them once for each batch read (DocumentKeysAhead and NextBatchKeys look at
    // the same rows).
    const TRowAhead& RowAhead(const TKeptColumn& ids, const TKeptColumn& kinds, qsizetype i);
    // What a batch statement of these keys is written from, and its name for the read ahead.
    static void FillPositionBatch(TSQLCont& pos, const TBatchStatement& statement, const QVector<qint64>& keys);
    static QString PositionBatchKey(const QString& text, const QVector<qint64>& keys);
    // The batch statement of the kind (credit note or not) for this read.
    const TBatchStatement& PositionBatchStatement(const QString& prefix, bool creditNote);
    // The emptied booking lines; null when the edition keeps none.
    TBGKonten* EmptyBookingLines();
    // The values of the current row; vatRate: its rate in percent.
    TPositionData ReadPositionValues(TSQLCont& pos, TSQLCont& aux, const TPositionRun& run, double& vatRate);
    // Weight, volume, customs number, goods group and purchase price of a position's article.
    void ReadArticleData(TSQLCont& pos, TSQLCont& aux, TPositionData& p);
    // The document's VAT-cut class, mixed rates and goods groups; the position's type.
    void ClassifyPosition(TSQLCont& pos, const TOrderHeadData& head, TPositionData& p, double vatRate,
                          TPositionRun& run, TPositionResult& result);
    // Tax class, ERP ledger and tax case of the position; writes it.
    void BookPosition(TSQLCont& pos, TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                      TPositionData& p, double vatRate, TPositionRun& run, TPositionResult& result);
    // The order's voucher as a position of its own.
    void AddOrderVoucher(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck, TPositionRun& run,
                         TPositionResult& result);
    void ReportPositionFailure(const TSQLCont& cont, const QString& error);

    TSalesReadState& m_reader;
    // The columns read from every position row.
    TColumnPositions m_posColumns;
    QHash<QString, QVector<QVariant>> m_articleCache;
    std::unique_ptr<TSQLCont> m_positionCont;
    // The next batch's positions, read ahead; and the container whose rows serve
    // the batch read (m_positionCont, or one the read ahead lends).
    std::unique_ptr<TStatementAhead> m_positionAhead;
    TSQLCont* m_positionRows = nullptr;
    int m_batchesReadAhead = 0;
    // The batch read: its variant, the documents asked for, and each document's rows.
    bool m_positionBatchCredit = false;
    QSet<qint64> m_positionAsked;
    // The rows ahead taken for the batch being read (RowAhead).
    QVector<TRowAhead> m_rowsAhead;
    QHash<qint64, QPair<int, int>> m_positionRanges;
    // The batch statements of the read, by kind (credit note or not).
    QHash<bool, TBatchStatement> m_batchStatements;
    // The booking lines of the current document, emptied for each document (the
    // table is large; it is made once per reader).
    std::unique_ptr<TBGKonten> m_bookingLines;
};
