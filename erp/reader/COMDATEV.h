#pragma once
#include "base/COMObj.h"
#include "erp/store/IssueLevel.h"

// What a customer number gave to note when a debtor account was made of it.
enum class TCustomerNoFault { None, Missing, NotDigitsOnly };

#include <QDateTime>
#include <QString>

// What the two document fields ("Belegfeld 1" and "Belegfeld 2") of a document
// are built from: its numbers, and for a due date its date and terms of payment.
struct TDocumentFieldSources {
    int Kind = 0;                 // 0 invoice, 1 credit note, 2 cancellation invoice, 3 purchase
    QString InvoiceNo;
    QString CreditNoteNo;
    QString OrderNo;
    QString CustomerNo;
    QString InternetOrderNo;
    QString PlatformId;
    QDateTime InvoiceDate;
    int PaymentTerm = 0;          // days
    QString PaymentName;
    QString PaymentId;
};

// The two document fields with the discount, the terms text and the due date.
struct TDocumentFields {
    QString Field1;
    QString Field2;
    double Discount = 0;
    QString Terms;
    QDateTime DueDate;            // invalid when not computed
};

// The level of the reader chain that fixes the two per-document operations every
// ERP reader offers. Both are abstract here; TCOMJTL implements them.
class TCOMDATEV : public TCOMObj
{
public:
    TCOMDATEV() = default;
    ~TCOMDATEV() override = default;

    // The two document fields of a document from the configured sources.
    virtual TDocumentFields GetBelegfelder(const TDocumentFieldSources& sources) = 0;

    // The personal (debtor) account of a customer, with what its customer number
    // gave to note (the read's checks word it) and the level of that note.
    virtual bool GetPersonenkonto(qint64& account, QString& customerNo, TCustomerNoFault& fault, TIssueLevel& issueLevel,
                                  bool& converted, int month, const QString& email, const QString& company,
                                  qint64 defaultAccount) = 0;
};
