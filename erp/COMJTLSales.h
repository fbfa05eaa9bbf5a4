#pragma once
#include "erp/OrderHeadData.h"
#include "erp/OrderTables.h"
#include "erp/COMJTL.h"
#include "erp/StoredDocument.h"
#include "erp/PositionClassifier.h"
#include "erp/SalesChecks.h"
#include "erp/SalesDocumentAssembler.h"
#include "erp/SalesStatements.h"
#include "erp/SalesReadRequest.h"
#include "taxrules/EUClass.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class IProgress;
class T_TaxData;
class TBGKonten;
class TEUCheck;
class TEUCountrys;
class TConfigDatabase;
class TOrderTables;
class TStatementAhead;
class TStoreWriter;
class TTaxLedgerMapping;
class TVatCheck;

// One row of the ERP's tax rates with the accounts and keys of its three tax keys.
struct RTATaxLedger {
    qint32 kSteuersatz = 0;
    qint32 kSteuerzone = 0;
    qint32 kSteuerklasse = 0;
    double fSteuersatz = 0.0;
    qint32 nPrio = 0;
    qint32 Ledger = 0;
    qint32 STKey = 0;
    qint32 LedgerIGL = 0;
    qint32 STKeyIGL = 0;
    qint32 LedgerUStIGL = 0;
    qint32 STKeyUStIGL = 0;
};

class TSQLFailureGate;

// The ERP reader extended by the reading of sales documents. The read runs here
// (the kinds, their counts, the store, the connections, the progress); the
// statements, the documents, their positions and their checks are units of their own.
class TCOMJTLSales : public TCOMJTL
{
public:
    explicit TCOMJTLSales(TJTLWawiInfo* info = nullptr);
    ~TCOMJTLSales() override;

    // The units of the read.
    TSalesStatements& Statements() { return *m_statements; }
    TSalesChecks& Checks() { return *m_checks; }
    TSalesDocumentAssembler& Assembler() { return *m_assembler; }
    TPositionClassifier& Positions() { return *m_positions; }

    // The ERP's tax rates of the read ("TATaxLedger") and the client's ledger rules.
    std::vector<RTATaxLedger> TATaxLedger;
    std::unique_ptr<TTaxLedgerMapping> TaxLedgerMapping;
    // The rules that the accounting settings give (their default rules and the
    // one-stop-shop rules), for positions that the client's rules do not cover.
    std::unique_ptr<TTaxLedgerMapping> DefaultLedgerMapping;

    // The store the read fills (the context's).
    TOrderTables* Store() const { return Context().Store; }

    // Reads the selected documents into the context's store, feeding its VAT
    // analysis and progress. Not a success when a document statement could not
    // be read (the user was told): the store then holds what was read.
    TSalesReadResult ReadSalesDocuments(const TSalesReadRequest& request);

    void LoadTaxLedgerTable(TSQLCont& cont);
    static qint32 DigitsToInt(const QString& text);

    void ProgressMax(int n);
    void ProgressCaption(const QString& text);
    void ProgressText(const QString& text);

    // Decimals of the fixed-point amounts: the ERP setting when it lies in 2..6,
    // otherwise 4 (with a log line).
    static int ValidPrecision();
    int Precision() const { return m_precision; }
    qint64 AmountFactor() const { return m_factor; }

    // The document being read (tests may start one of their own).
    TSalesDocument& Document() { return m_doc; }

    // The documents whose positions or marketplace addresses one statement reads
    // (each a bound parameter: the stand-in's ODBC driver was measured to slow
    // down sharply with 256 of them on large databases, not with 192).
    static constexpr int kDefaultBatchSize = 192;
    void SetBatchSize(int documents) { m_batchSize = qMax(1, documents); }
    int BatchSize() const { return m_batchSize; }
    // The parts of the document statements, the positions and the marketplace
    // addresses of the next batch are read on threads of their own while the
    // documents of the batch before are worked through (on by default).
    void SetReadAhead(bool on);
    // The batches of the last read whose positions came read ahead.
    int BatchesReadAhead() const;
    // The parts of the document statements of the last read that came read ahead.
    int PartsReadAhead() const { return m_partsReadAhead; }
    // The batches of marketplace addresses of the last read that came read ahead.
    int AddressBatchesReadAhead() const;

    // The country of the client (from the country tables, "DE" without one).
    QString HomeISO() const;
    // The country tables of the data module, or default ones.
    const TEUCountrys* Countries();

private:
    friend class TSalesDocumentAssembler;
    friend class TPositionClassifier;

    // The steps of ReadSalesDocuments, in their order.
    void StartRead(const TSalesReadRequest& request);
    // The ERP's tax rates, the room in the store's folder and the store's tables;
    // false when the read cannot begin (the result says why).
    bool PrepareStore(TOrderTables& store, TSQLCont& aux, const QString& paymentFilter);
    // The client's ledger rules of the configuration database; false when it could not be read.
    bool LoadLedgerRules();
    // The client's excluded platforms as a validated key list; false when they could not be read.
    bool ReadExcludedPlatforms(QString& excluded);
    // The documents the read would take, for the room check; -1 when they could not be counted.
    qint64 CountDocuments(const QString& paymentFilter, TSQLCont& lookups);
    // A kind's count as the read takes it: capped by MaxDocCount on a read by last key.
    qint64 CappedCount(qint64 count) const;
    // Reads the kinds the request asks for into the prepared store; false when one failed.
    bool ReadKinds(const TSalesReadRequest& request, const QString& paymentFilter, const TEUCheck& euCheck,
                   TOrderTables& store);
    bool ReadKind(TQueryKind queryKind, const QString& countCaption, const QString& readCaption,
                  const QString& paymentFilter, const TEUCheck& euCheck, double& elapsed);
    // The result of a read whose kinds were read (`ok`) or not.
    void EndRead(bool ok, const TSQLFailureGate& gate);

    // The container a batch statement runs in, and the reader of the next batch
    // when batches are read ahead (made once per read).
    void MakeBatchReaders(std::unique_ptr<TSQLCont>& cont, std::unique_ptr<TStatementAhead>& ahead,
                          const QString& label);
    // Forgets the batches read; with `readers` also the readers ahead and their connections.
    void ForgetBatches(bool readers);
    // Closes what the look-up connection may hold open (the auxiliary query, the batches).
    void CloseLookups();
    // A look-up of the read runs on the read's look-up connection (outside a read: as made).
    void UseLookupConnection(TSQLCont& cont) const;
    bool HasColumn(TSQLCont& cont, const QString& name);
    // After each document: true when the read ends here, because a statement of
    // this kind failed since `failuresBefore` or the user stopped the read (the
    // result says which).
    bool StopRequested(int failuresBefore);
    // Statements of the read that failed so far.
    int ReadFailures() const;

    // The counts and total of the read that runs.
    TSalesReadResult m_result;
    TSalesDocument m_doc;
    int m_precision = 4;
    qint64 m_factor = 10000;
    std::unique_ptr<TSalesStatements> m_statements;
    std::unique_ptr<TSalesChecks> m_checks;
    std::unique_ptr<TSalesDocumentAssembler> m_assembler;
    std::unique_ptr<TPositionClassifier> m_positions;
    QHash<QString, bool> m_columnCache;
    // The kinds' counts taken before the store was touched; the read's progress uses them.
    QHash<int, qint64> m_kindCounts;
    // Positions and marketplace addresses are read for a batch of documents:
    // the statement's rows are kept in the container and shown by document.
    int m_batchSize = kDefaultBatchSize;
    // The document statement being read (its rows ahead give the batch's keys).
    TSQLCont* m_aheadCont = nullptr;
    int m_partsReadAhead = 0;
    std::unique_ptr<TEUCountrys> m_defaultCountries;
    TSQLCont* m_documentCont = nullptr;
    TSQLCont* m_auxCont = nullptr;
    // The failure gate of the running read; null outside a read.
    TSQLFailureGate* m_gate = nullptr;
    // Writes the documents of the running read into the store beside the read;
    // null outside a read (a document is then written at once).
    TStoreWriter* m_storeWriter = nullptr;
};
