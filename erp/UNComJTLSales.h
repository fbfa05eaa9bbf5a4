#pragma once
#include "erp/uncomjtl.h"

#include <QDate>
#include <QString>

// What one sales read selects (the read's call and the configuration database).
struct TSalesSelection {
    // 0 by creation date in the period, 1 by keys above the last exported ones.
    int SelectionMode = 0;
    QDate StartDate;
    // Read as a whole day: documents created before the next day's midnight.
    QDate EndDate;
    qint64 LastInvoiceID = 0;
    qint64 LastVoucherID = 0;
    // Platform numbers separated by "," (the client's excluded platforms).
    QString ExcludedPlatforms;
    // Only this customer's documents when not empty.
    QString CustomerNo;
};

// Query kinds of BuildDocumentQuery.
constexpr int cQueryInvoices = 0;
constexpr int cQueryCreditNotes = 1;
constexpr int cQueryCancellations = 3;

// The ERP reader extended by the reading of sales documents.
class TCOMJTLSales : public TCOMJTL
{
public:
    using TCOMJTL::TCOMJTL;

    TSalesSelection Selection;

    // Replaces the container's statement by the count or document statement of a
    // kind and sets its date parameters (selection by period). Values from outside
    // the program (customer number, attribute names) are bound as parameters.
    void BuildDocumentQuery(TSQLCont& cont, int queryKind, const QString& paymentFilter, bool countOnly);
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

    QString m_orderKey = QStringLiteral("au.kAuftrag");
};
