#pragma once
#include "erp/store/OrderHeadData.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocument.h"
#include "erp/reader/PositionClassifier.h"
#include "erp/reader/SalesChecks.h"
#include "erp/reader/SalesDocumentAssembler.h"
#include "erp/reader/SalesStatements.h"
#include "erp/reader/SalesReadRequest.h"
#include "erp/reader/SalesReadState.h"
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

class TEUCheck;
class TOrderTables;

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
class TCOMJTLSales : public TSalesReadState
{
public:
    // settings: those of the read; the context set later (SetContext) carries the same.
    explicit TCOMJTLSales(const TSalesReadSettings& settings, TJTLWawiInfo* info = nullptr);
    ~TCOMJTLSales() override;

    TSalesDocumentAssembler& Assembler() { return *m_assembler; }

    // The ERP's tax rates of the read ("TATaxLedger").
    std::vector<RTATaxLedger> TATaxLedger;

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
    static int ValidPrecision(const TSalesReadSettings& settings);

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

private:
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

    // Forgets the batches read; with `readers` also the readers ahead and their connections.
    void ForgetBatches(bool readers);
    // Closes what the look-up connection may hold open (the auxiliary query, the batches).
    void CloseLookups();
    // After each document: true when the read ends here, because a statement of
    // this kind failed since `failuresBefore` or the user stopped the read (the
    // result says which).
    bool StopRequested(int failuresBefore);

    std::unique_ptr<TSalesStatements> m_statements;
    std::unique_ptr<TSalesChecks> m_checks;
    std::unique_ptr<TPositionClassifier> m_positions;
    std::unique_ptr<TSalesDocumentAssembler> m_assembler;
    // The kinds' counts taken before the store was touched; the read's progress uses them.
    QHash<int, qint64> m_kindCounts;
    int m_partsReadAhead = 0;
    TSQLCont* m_documentCont = nullptr;
};
