#pragma once
// The statements of the sales read: the SQL texts and their parameters.
#include "erp/reader/SalesReadRequest.h"
#include "erp/reader/ERPTable.h"
#include "erp/store/OrderHeadData.h"

#include <QList>
#include <QString>
#include <QStringList>

class TCOMJTL;
class TGloJTL;
class TSQLCont;
struct TEditionSwitches;
struct TSalesReadSettings;

// The document statements of BuildDocumentQuery.
enum class TQueryKind {
    Invoices,
    CreditNotes,
    Cancellations,
};

// Writes the statements of the sales read into the containers that run them,
// for the ERP version the reader is connected to. Values from outside the
// program (customer number, attribute and article names, order numbers) are
// bound as parameters.
class TSalesStatements
{
public:
    explicit TSalesStatements(TCOMJTL& erp);

    // The selection of the read that runs.
    TSalesReadRequest Selection;
    // The parts of a document statement by period are read ahead (on by default);
    // the reader's batches follow the same switch.
    bool ReadAhead = true;

    // Replaces the container's statement by the count or document statement of a
    // kind and sets its date parameters (selection by period).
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

    // The position statement of a document kind for the connected version, with
    // the document's key as the text `id`.
    // With `batch` above 0: the statement of a batch of that many documents, whose
    // keys are the parameters "posid0" .. ; each row names its document ("BelegKey")
    // and the rows come by document, each document's in the order above.
    QStringList PositionSQL(const QString& prefix, const QString& id, int batch = 0) const;
    // The statement of the alternative address query (the order number is the parameter "orderno").
    // With `batch` above 0: the statement of that many order numbers ("orderno0" .. ), each
    // row naming its number ("BatchOrderNo"), the rows by number and each number's as above.
    QStringList AlternativeAddressSQL(int batch = 0) const;

    // The look-ups of the read.
    // The ERP's tax rates with the accounts and keys of their three tax keys.
    void TaxLedgerStatement(TSQLCont& cont) const;
    // The bank accounts of a customer, the newest first.
    void BankAccountStatement(TSQLCont& cont, qint64 customerKey) const;
    // The count of an order's attribute of that name set to 1.
    void OrderAttributeStatement(TSQLCont& cont, qint64 orderKey, const QString& attributeName) const;
    // The key of the order a document belongs to ("kOrder"): from 1.6 on that of
    // the invoice's positions (of the credited invoice's for a credit note), before
    // that the credited invoice's order.
    void DocumentOrderStatement(TSQLCont& cont, TDocumentKind kind, qint64 documentKey) const;
    // The count of a document's positions with VAT.
    void TaxedPositionCountStatement(TSQLCont& cont, const QString& prefix, qint64 documentKey) const;
    // Weight, volume, customs number, goods group and purchase price of an article by its number.
    void ArticleStatement(TSQLCont& cont, const QString& articleNo) const;

private:
    // The settings of the read (the reader's).
    const TSalesReadSettings& Settings() const;
    const TGloJTL& JTL() const;
    const TEditionSwitches& Edition() const;

    bool VersionAtLeast(QAnyStringView gate) const;
    QString ERPTableAlias(TERPTable table, const QString& alias) const;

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
    // The invoice statement of the current tables, and the columns of the older ones.
    void BuildCurrentInvoiceQuery(TSQLCont& cont, const QString& paymentFilter, bool countOnly,
                                  const QString& platforms);
    void AddOlderInvoiceColumns(TSQLCont& cont);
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

    TCOMJTL& m_erp;
    QString m_orderKey = QStringLiteral("au.kAuftrag");
};
