#pragma once
// What the units of the sales read share while a read runs: the document being
// read, the read's result, its connections and batches, its ledger rules.
#include "erp/reader/COMJTL.h"
#include "erp/store/OrderHeadData.h"
#include "erp/reader/SalesReadRequest.h"
#include "erp/store/StoredDocument.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

class TEUCountrys;
class TOrderTables;
class TPositionClassifier;
class TSalesChecks;
class TSalesStatements;
class TSQLCont;
class TSQLFailureGate;
class TStatementAhead;
class TStoreWriter;
class TTaxLedgerMapping;

// The document being read: its head, its addresses and its positions as the
// store keeps them (a field the read does not set stays NULL). Nothing of it
// reaches the store before the document is complete, so a document that is
// dropped leaves no rows behind.
struct TSalesDocument {
    TStoredDocument Stored;
    // The time of day of the head's dates as the ERP gave them.
    TStoredHeadTimes HeadTimes;
    bool Active = false;
    // Statements of the read that had failed when the document began.
    int FailuresBefore = 0;

    // Makes the document what a new one is (every field NULL, no address and
    // no position, not active); its lists keep their memory for the records
    // of the next document.
    void Restart();
};

// Four values of one address of a document that the header processing decides on.
struct RAdrContent {
    QString PLZ;
    QString UstID;
    QString Firma; // the names as the document's company: not made for the delivery address
    QString ISO;
};

// The values of one document that the steps of GetShadowOrder share.
struct TSalesDocumentHead {
    TDocumentKind Kind = TDocumentKind::Invoice;
    QString Prefix = QStringLiteral("R");
    QString Type = QStringLiteral("O"); // "O" invoice, "V" credit note or cancellation
    int Sign = 1;
    int PaymentTerm = 0;
    QString OrderLedger;
    QString OID;
    qint64 PosID = 0; // the ERP's key of the document
    QString CustomerNo;
    QString Email;
    QString Currency;
    QDateTime InvoiceDate; // whole day
    int MonthIndex = 0;
    QString PaymentName;
    QString PaymentId;
    double CurrencyFactor = 0.0;
    qint64 ERPAmount = 0; // units of 10^Precision, with the sign of the kind
    qint32 PlatformKey = 0;
    QString PlatformId;
    QString InetOrderNo;
    qint32 CustomerGroup = 0;
    RAdrContent Customer;
    RAdrContent Invoice;
    RAdrContent Delivery;
    bool AlternativeTried = false;
    QString VatId;
    // Decided by the checks (TSalesChecks::DecideHasVatId) once the target country is known.
    bool HasVatId = false;
    QString Company;
    qint64 DebtorAccount = 0;
    bool AccountTransfer = true;
    TCustomerNoFault DebtorFault = TCustomerNoFault::None;
    TIssueLevel DebtorLevel = TIssueLevel::None;
    QString RechNo;
    QString VoucherId;
    QString OrderNo;
    bool Deposit = false;
    QDateTime ShipDate;
    double Discount = 0.0;
    QString Terms;
    QString ShipTo;
    QString ShipFrom;
    QString UstTarget;
    QString TaxTarget;
    QString CompanyKey;
    qint32 TaxZone = 0;
};

// Results of the position read of one document.
struct TPositionResult {
    qint64 Total = 0;       // units of 10^Precision
    qint32 Count = 0;
    bool VatIdAside = false;
    qint32 VatCutClass = 0;
    QString PendingIssue;   // lines separated by CR LF
    bool PricedVat0 = false;
    bool WithVat = false;
    // The positions could not be read (the statement failed).
    bool ReadFailed = false;
};

// Values of one position as AddPosition writes it.
struct TPositionData {
    QString ArtNo;
    QString Name;
    qint32 GoodsGroup = 0;
    QString GoodsGroupName;
    qint64 ArticleKey = 0;
    qint32 Type = -1;
    double Quantity = 0.0;
    double GrossPrice = 0.0;
    double NetPrice = 0.0;
    double Purchase = 0.0;
    double PurchaseArticle = 0.0;
    double Sign = 1.0;
    double Discount = 0.0;
    QString KindText;
    double Weight = 0.0;
    double Volume = 0.0;
    QString Taric;
    QString ERPLedger;
    qint32 WarehouseKey = 0;
    qint64 PartListKey = 0;
};

// The ERP reader with the state of a sales read that its units (statements,
// document assembler, position classifier, checks) share. The reader that runs
// the read (TCOMJTLSales) makes the units.
class TSalesReadState : public TCOMJTL
{
public:
    // settings: those of the read (see TSalesReadSettings).
    explicit TSalesReadState(const TSalesReadSettings& settings, TJTLWawiInfo* info = nullptr);
    ~TSalesReadState() override;

    // The units of the read.
    TSalesStatements& Statements() { return *m_statementsUnit; }
    TSalesChecks& Checks() { return *m_checksUnit; }
    TPositionClassifier& Positions() { return *m_positionsUnit; }

    // The client's ledger rules of the read.
    std::unique_ptr<TTaxLedgerMapping> TaxLedgerMapping;
    // The rules that the accounting settings give (their default rules and the
    // one-stop-shop rules), for positions that the client's rules do not cover.
    std::unique_ptr<TTaxLedgerMapping> DefaultLedgerMapping;

    // The store the read fills (the context's).
    TOrderTables* Store() const { return Context().Store; }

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

    // The country of the client (from the country tables, "DE" without one).
    QString HomeISO() const;
    // The country tables of the data module, or default ones.
    const TEUCountrys* Countries();

protected:
    friend class TPositionClassifier;
    friend class TSalesDocumentAssembler;

    // The container a batch statement runs in, and the reader of the next batch
    // when batches are read ahead (made once per read).
    void MakeBatchReaders(std::unique_ptr<TSQLCont>& cont, std::unique_ptr<TStatementAhead>& ahead,
                          const QString& label);
    // A look-up of the read runs on the read's look-up connection (outside a read: as made).
    void UseLookupConnection(TSQLCont& cont) const;
    bool HasColumn(TSQLCont& cont, const QString& name);
    // Statements of the read that failed so far.
    int ReadFailures() const;

    // The units, made by the reader.
    TSalesStatements* m_statementsUnit = nullptr;
    TSalesChecks* m_checksUnit = nullptr;
    TPositionClassifier* m_positionsUnit = nullptr;
    // The counts and total of the read that runs.
    TSalesReadResult m_result;
    TSalesDocument m_doc;
    int m_precision = 4;
    qint64 m_factor = 10000;
    QHash<QString, bool> m_columnCache;
    // Positions and marketplace addresses are read for a batch of documents:
    // the statement's rows are kept in the container and shown by document.
    int m_batchSize = kDefaultBatchSize;
    // The document statement being read (its rows ahead give the batch's keys).
    TSQLCont* m_aheadCont = nullptr;
    std::unique_ptr<TEUCountrys> m_defaultCountries;
    TSQLCont* m_auxCont = nullptr;
    // The failure gate of the running read; null outside a read.
    TSQLFailureGate* m_gate = nullptr;
    // Writes the documents of the running read into the store beside the read;
    // null outside a read (a document is then written at once).
    TStoreWriter* m_storeWriter = nullptr;
};
