#pragma once
#include "erp/store/IssueLevel.h"

#include <QDateTime>
#include <QString>

// The kinds of sales documents (the ERP's BelegTyp 170 is a credit note, 171 a
// cancellation invoice, everything else an invoice).
enum class TDocumentKind {
    Invoice = 0,
    CreditNote = 1,
    Cancellation = 2,
};

// Header values of one document that the position read needs.
class TOrderHeadData
{
public:
    QString TaxTarget;
    bool HasVATID = false;
    QString DeliveryCountry;
    QString ShipFromCountry;
    qint32 TaxZone = 0;
    bool DepositDocument = false;
    QString DebtorAccount; // decimal text of the debtor account

    // Key prefix ("R", "G", "S"), store key and the ERP's key of the document.
    QString Prefix;
    QString OID;
    qint64 PosID = 0;
    QString CompanyKey;
    // +1 for invoices, -1 for credit notes and cancellations.
    int Sign = 1;
    // The order's voucher, written as a position of its own when not 0.
    double VoucherAmount = 0.0;
    QString OrderLedger;
    qint32 PlatformKey = 0;
    QString PlatformId;
    qint32 CustomerGroup = 0;
    QString Currency;
    QDateTime InvoiceDate;
    QDateTime ShipDate;
};
