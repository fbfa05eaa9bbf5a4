#pragma once
#include "erp/OrderHeadData.h"
#include "erp/OrderTables.h"
#include "erp/COMJTL.h"
#include "erp/StoredDocument.h"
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

// Four values of one address of a document that the header processing decides on.
struct RAdrContent {
    QString PLZ;
    QString UstID;
    QString Firma;
    QString ISO;
};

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
    RAdrContent Customer;
    RAdrContent Invoice;
    RAdrContent Delivery;
    bool AlternativeTried = false;
    QString VatId;
    bool HasVatId = false;
    QString Company;
    qint64 DebtorAccount = 0;
    bool AccountTransfer = true;
    QString DebtorIssue;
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



// The document statements of BuildDocumentQuery.
enum class TQueryKind {
    Invoices,
    CreditNotes,
    Cancellations,
};

class TSQLFailureGate;

// The ERP reader extended by the reading of sales documents.
class TCOMJTLSales : public TCOMJTL
{
public:
    explicit TCOMJTLSales(TJTLWawiInfo* info = nullptr);
    ~TCOMJTLSales() override;

    // The selection of the read that runs (the query builders use it).
    TSalesReadRequest Selection;

    // Replaces the container's statement by the count or document statement of a
    // kind and sets its date parameters (selection by period). Values from outside
    // the program (customer number, attribute names) are bound as parameters.
    // `expectedRows`: the kind's count when known (the parts it is read in hold a few thousand rows).
    void BuildDocumentQuery(TSQLCont& cont, TQueryKind queryKind, const QString& paymentFilter, bool countOnly,
                            qint64 expectedRows = 0);
    void BuildInvoiceQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly);
    void BuildCreditNoteQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly);
    void BuildCancellationQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly);

    void AddCustomerAddressColumns(TSQLCont& cont);
    void AddCostUnitColumns(TSQLCont& cont);
    void AddDepositColumn(TSQLCont& cont);

    // The condition on the payment methods marked in the data module's payment
    // filter ("" when none is marked); only integer keys are taken.
    void BuildPaymentFilter(QString& filter);
    static QString PaymentFilterOf(const QList<qint64>& keys, bool newerGeneration);

    // "au.kAuftrag" from ERP version 1.6 on, "au.kBestellung" before.
    QString OrderKeyColumn() const;
    // The excluded platforms as a list of integers ("" when none is valid).
    static QString ValidatedKeyList(const QString& list);

    // --- The read ---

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

    // --- Per-document processing ---

    // One row of the document query to one document of the store; returns the
    // document's amount in units of 10^Precision, converted to euro.
    qint64 GetShadowOrder(TSQLCont& doc, TSQLCont& aux, double& elapsed, const TEUCheck& euCheck);
    QString CutDocumentNumber(const QString& text, bool isOrderNumber) const;
    // Rounds value / divisor half away from zero (divisor above 0).
    static qint64 RoundDiv(qint64 value, qint64 divisor);

    // Decimals of the fixed-point amounts: the ERP setting when it lies in 2..6,
    // otherwise 4 (with a log line).
    static int ValidPrecision();
    int Precision() const { return m_precision; }
    qint64 AmountFactor() const { return m_factor; }

    // The document being read (tests may start one of their own).
    TSalesDocument& Document() { return m_doc; }
    void BeginDocument(const QString& oid);
    // Writes the document to the store (post) or forgets it (cancel).
    void EndDocument(bool post);

    // Issues of the current document.
    void AddIssue(const QString& text, TIssueLevel level);
    QString CheckVatId(const QString& vatId, const QString& invoiceCountry, const QString& deliveryCountry);
    void CheckAmount(qint64 computed, qint64 erp);
    // A text cut to at most maxLength UTF-16 units: after the last whole issue
    // line that fits, else at the last whole character.
    static QString CutIssueText(const QString& text, int maxLength);

    // Addresses, bank accounts and order attributes.
    void WriteAddresses(TSQLCont& source, TSQLCont& docRow, const QString& customerNo, const QString& oid,
                        const QString& kind, RAdrContent& content);
    void ReadBankData(TSQLCont& docRow, TSQLCont& aux, const QString& customerKey);
    bool CheckOrderAttrib(qint64 orderKey, const QString& attributeName);
    // The key of the ERP order a document belongs to (0 when none is found).
    qint64 DocumentOrderKey(const TSalesDocumentHead& head);
    // The statement of the alternative address query (the order number is the parameter "orderno").
    // With `batch` above 0: the statement of that many order numbers ("orderno0" .. ), each
    // row naming its number ("BatchOrderNo"), the rows by number and each number's as above.
    QStringList AlternativeAddressSQL(int batch = 0) const;

    // Positions.
    void ProcessDocumentPositions(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                                  TPositionResult& result);
    bool CountTaxedPositions(const QString& prefix, qint64 posId);
    // Weight, volume, customs number, goods group and purchase price of a position's article.
    void ReadArticleData(TSQLCont& pos, TSQLCont& aux, TPositionData& p);
    // The position statement of a document kind for the connected version, with
    // the document's key as the text `id`.
    // With `batch` above 0: the statement of a batch of that many documents, whose
    // keys are the parameters "posid0" .. ; each row names its document ("BelegKey")
    // and the rows come by document, each document's in the order above.
    QStringList PositionSQL(const QString& prefix, const QString& id, int batch = 0) const;
    // The documents whose positions or marketplace addresses one statement reads
    // (each a bound parameter: the stand-in's ODBC driver was measured to slow
    // down sharply with 256 of them on large databases, not with 192).
    static constexpr int kDefaultBatchSize = 192;
    void SetBatchSize(int documents) { m_batchSize = qMax(1, documents); }
    int BatchSize() const { return m_batchSize; }
    // The positions and the marketplace addresses of the next batch are read on
    // threads of their own while the documents of the batch before are worked
    // through (on by default).
    void SetReadAhead(bool on) { m_readAhead = on; }
    // The batches of the last read whose positions came read ahead.
    int BatchesReadAhead() const { return m_batchesReadAhead; }
    // The parts of the document statements of the last read that came read ahead.
    int PartsReadAhead() const { return m_partsReadAhead; }
    // The batches of marketplace addresses of the last read that came read ahead.
    int AddressBatchesReadAhead() const { return m_addressBatchesReadAhead; }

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


private:
    void AddFrameStart(TSQLCont& cont, bool countOnly);
    void AddSelection(TSQLCont& cont, const QString& dateColumn, const QString& keyColumn, qint64 lastKey);
    void AddOrder(TSQLCont& cont, const QString& dateColumn, const QString& keyColumn, bool countOnly);
    void AddCustomerLine(TSQLCont& cont);
    void AddPaymentLine(TSQLCont& cont, const QString& paymentFilter);
    void AddBankBlock(TSQLCont& cont, const QString& orderKey);
    void AddAttributeColumn(TSQLCont& cont, const QString& column, const QString& attribute,
                            const QString& parameter);
    void AddInvoiceColumns(TSQLCont& cont, bool cancellation);
    void AddInvoiceJoins(TSQLCont& cont, bool countOnly, bool cancellation);
    void AddDeliveryAddressColumns(TSQLCont& cont, bool leadingComma);
    void AddInvoiceAddressColumns(TSQLCont& cont, const QString& extraLineColumn);
    void AddShippingCurrencyColumns(TSQLCont& cont);
    void AddPaymentColumns(TSQLCont& cont);
    void AddOlderValueColumns(TSQLCont& cont);
    void AddCustomerAddressJoin(TSQLCont& cont);
    void AddPlatformExclusion(TSQLCont& cont, const QString& platforms);
    void AddIgnoreZeroLine(TSQLCont& cont, bool countOnly);
    // The steps of BuildCreditNoteQuery, in their order.
    void AddCreditNoteHeadColumns(TSQLCont& cont);
    void AddCreditNoteAddressColumns(TSQLCont& cont);
    void AddCreditNoteValueColumns(TSQLCont& cont);
    void AddCreditNoteJoins(TSQLCont& cont);
    void AddCreditNoteConditions(TSQLCont& cont, const QString& paymentFilter, bool countOnly);
    // The parts of the position statement of a variant (1, 2: credit notes of the older and
    // the current tables; 3, 4: invoices), in their order.
    QStringList PositionValueColumns(int variant, const QString& p) const;
    QStringList PositionKeyColumns(int variant) const;
    QStringList PositionWarehouseColumn(const QString& warehouseKey) const;
    QStringList PositionPartListPriceColumn(int variant) const;
    QStringList PositionArticleColumns() const;
    QStringList PositionFrom(int variant, const QString& id, int batch) const;
    // The column of a position that holds its document's key.
    static QString PositionDocumentKey(int variant);
    // "(:name0, :name1, ...)" with `count` parameters.
    static QString BatchKeyList(const QString& name, int count);

    QString m_orderKey = QStringLiteral("au.kAuftrag");

    // --- The read and the per-document processing ---
    void StartRead(const TSalesReadRequest& request);
    // The client's ledger rules of the configuration database; false when it could not be read.
    bool LoadLedgerRules();
    // The client's excluded platforms as a validated key list; false when they could not be read.
    bool ReadExcludedPlatforms(QString& excluded);
    // The documents the read would take, for the room check; -1 when they could not be counted.
    qint64 CountDocuments(const QString& paymentFilter, TSQLCont& lookups);
    // A kind's count as the read takes it: capped by MaxDocCount on a read by last key.
    qint64 CappedCount(qint64 count) const;
    bool ReadKind(TQueryKind queryKind, const QString& countCaption, const QString& readCaption,
                  const QString& paymentFilter, const TEUCheck& euCheck, double& elapsed);
    // The steps of GetShadowOrder, in their order.
    void ReadDocumentKind(TSQLCont& doc, TSalesDocumentHead& head);
    void ReadHeadValues(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteDocumentAddresses(TSQLCont& doc, TSalesDocumentHead& head);
    void DecideDocumentVatId(TSalesDocumentHead& head);
    void ReadDebtorAccount(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteNumbersAndDates(TSQLCont& doc, TSalesDocumentHead& head);
    void WriteDocumentFields(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head);
    void DecideShipCountries(TSQLCont& doc, TSalesDocumentHead& head);
    void CorrectShipFromBySellerVatId(TSQLCont& doc, TSalesDocumentHead& head);
    void DecideTaxTarget(TSQLCont& doc, TSQLCont& aux, TSalesDocumentHead& head, const TEUCheck& euCheck);
    TOrderHeadData PositionHead(TSQLCont& doc, TSalesDocumentHead& head);
    // Checks, counts and stores (or drops) the document; true when it was stored.
    bool FinishDocument(TSalesDocumentHead& head, const TPositionResult& positions);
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
    // The container a batch statement runs in, and the reader of the next batch
    // when batches are read ahead (made once per read).
    void MakeBatchReaders(std::unique_ptr<TSQLCont>& cont, std::unique_ptr<TStatementAhead>& ahead,
                          const QString& label);
    // What a batch statement of these keys is written from, and its name for the read ahead.
    static void FillPositionBatch(TSQLCont& pos, const QStringList& sql, const QVector<qint64>& keys, int size);
    static QString PositionBatchKey(const QStringList& sql, const QVector<qint64>& keys);
    // The marketplace order's addresses of the document, read for a batch of
    // documents at once: the address container with the order's row as its
    // current row, or null when the ERP has no order of that number.
    TSQLCont* AlternativeAddressRow(const QString& orderNo);
    void ReadAlternativeAddressBatch(const QString& orderNo);
    // The marketplace orders of the documents ahead, `orderNo` first: the numbers
    // of a batch statement.
    QStringList AddressNumbersAhead(const QString& orderNo);
    // The numbers AddressNumbersAhead will give at the first document after the
    // current one whose marketplace order the batch just read does not hold;
    // empty when no such document lies within the rows ahead.
    QStringList NextAddressNumbers();
    // What an address batch statement of these numbers is written from, and its name for the read ahead.
    static void FillAddressBatch(TSQLCont& cont, const QStringList& sql, const QStringList& numbers, int size);
    static QString AddressBatchKey(const QStringList& sql, const QStringList& numbers);
    // A document whose marketplace order may hold better addresses.
    static bool IsMarketplaceOrder(const QString& platform, const QString& orderNo);
    // Forgets the batches read; with `readers` also the readers ahead and their connections.
    void ForgetBatches(bool readers);
    // Closes what the look-up connection may hold open (the auxiliary query, the batches).
    void CloseLookups();
    // A look-up of the read runs on the read's look-up connection (outside a read: as made).
    void UseLookupConnection(TSQLCont& cont) const;
    // The emptied booking lines; null when the edition keeps none.
    TBGKonten* EmptyBookingLines();
    // The values of the current row; vatRate: its rate in percent.
    TPositionData ReadPositionValues(TSQLCont& pos, TSQLCont& aux, const TPositionRun& run, double& vatRate);
    // The document's VAT-cut class, mixed rates and goods groups; the position's type.
    void ClassifyPosition(TSQLCont& pos, const TOrderHeadData& head, TPositionData& p, double vatRate,
                          TPositionRun& run, TPositionResult& result);
    // Tax class, ERP ledger and tax case of the position; writes it.
    void BookPosition(TSQLCont& pos, TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck,
                      TPositionData& p, double vatRate, TPositionRun& run, TPositionResult& result);
    // The order's voucher as a position of its own.
    void AddOrderVoucher(TSQLCont& aux, const TOrderHeadData& head, const TEUCheck& euCheck, TPositionRun& run,
                         TPositionResult& result);
    // Mixed rates and 0 % VAT as pending issues of the document, where the client asks for them.
    void AddPositionIssues(const TOrderHeadData& head, bool mixed, TPositionResult& result);

    QString CutCustomerNumber(const QString& text) const;
    QString HomeISO() const;
    // The country tables of the data module, or default ones.
    const TEUCountrys* Countries();
    bool HasColumn(TSQLCont& cont, const QString& name);
    void ReportPositionFailure(const TSQLCont& cont, const QString& error);
    // After each document: true when the read ends here, because a statement of
    // this kind failed since `failuresBefore` or the user stopped the read (the
    // result says which).
    bool StopRequested(int failuresBefore);
    // Statements of the read that failed so far.
    int ReadFailures() const;
    // Values the read could not use, as issues of the document: a text too long
    // for its store column, a statement of the document that failed.
    void CheckDocumentValues();
    // A number of a row: a text that is no number, and NULL where the value is
    // `required`, make the document an error naming the field and the value (0 is used).
    double Number(TSQLCont& cont, const QString& field, const QString& caption, bool required);
    QString CachedVATIDfromISO(const QString& iso, const QString& companyKey);
    qint32 CachedSteuerzone(TSQLCont& aux, const QString& shipFrom, const QString& shipTo,
                            const QString& companyKey);

    // The counts and total of the read that runs.
    TSalesReadResult m_result;
    TSalesDocument m_doc;
    int m_precision = 4;
    qint64 m_factor = 10000;
    // Lookups cached for one read.
    QHash<QString, QString> m_vatIdCache;
    QHash<QString, qint32> m_zoneCache;
    QHash<QString, bool> m_columnCache;
    // The kinds' counts taken before the store was touched; the read's progress uses them.
    QHash<int, qint64> m_kindCounts;
    QHash<QString, QVector<QVariant>> m_articleCache;
    // Positions and marketplace addresses are read for a batch of documents:
    // the statement's rows are kept in the container and shown by document.
    int m_batchSize = kDefaultBatchSize;
    // The document statement being read (its rows ahead give the batch's keys).
    TSQLCont* m_aheadCont = nullptr;
    std::unique_ptr<TSQLCont> m_positionCont;
    // The next batch's positions, read ahead; and the container whose rows serve
    // the batch read (m_positionCont, or one the read ahead lends).
    bool m_readAhead = true;
    std::unique_ptr<TStatementAhead> m_positionAhead;
    TSQLCont* m_positionRows = nullptr;
    int m_batchesReadAhead = 0;
    int m_partsReadAhead = 0;
    // The batch read: its variant, the documents asked for, and each document's rows.
    bool m_positionBatchCredit = false;
    QSet<qint64> m_positionAsked;
    QHash<qint64, QPair<int, int>> m_positionRanges;
    std::unique_ptr<TSQLCont> m_addressCont;
    // The next batch's marketplace addresses, read ahead; and the container whose
    // rows serve the batch read (m_addressCont, or one the read ahead lends).
    std::unique_ptr<TStatementAhead> m_addressAhead;
    TSQLCont* m_addressSource = nullptr;
    int m_addressBatchesReadAhead = 0;
    // The marketplace orders of the batch read: the numbers asked for, and the
    // first row of each number as the ERP gave it and compared as a server
    // compares by default (without case and trailing blanks).
    QSet<QString> m_addressAsked;
    QHash<QString, int> m_addressRows;
    QHash<QString, int> m_addressRowsFolded;
    // The booking lines of the current document, emptied for each document (the
    // table is large; it is made once per reader).
    std::unique_ptr<TBGKonten> m_bookingLines;
    std::unique_ptr<TEUCountrys> m_defaultCountries;
    TSQLCont* m_documentCont = nullptr;
    TSQLCont* m_auxCont = nullptr;
    // The failure gate of the running read; null outside a read.
    TSQLFailureGate* m_gate = nullptr;
    // The last document of GetShadowOrder: whether it was stored, and its head.
    bool m_lastPosted = false;
    TStoredHead m_lastHead;
    // Writes the documents of the running read into the store beside the read;
    // null outside a read (a document is then written at once).
    TStoreWriter* m_storeWriter = nullptr;
};
