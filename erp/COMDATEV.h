#pragma once
#include "settings/base/COMObj.h"

#include <QDateTime>
#include <QString>

// The level of the reader chain that fixes the two per-document operations every
// ERP reader offers. Both are abstract here; TCOMJTL implements them.
class TCOMDATEV : public TCOMObj
{
public:
    TCOMDATEV() = default;
    ~TCOMDATEV() override = default;

    // The two document fields of a document from the configured sources.
    virtual void GetBelegfelder(int kind, const QString& invoiceNo, const QString& creditNoteNo,
                                const QString& orderNo, const QString& customerNo, const QString& internetOrderNo,
                                const QString& platformId, QString& belegfeld1, QString& belegfeld2,
                                const QDateTime& invoiceDate, int paymentTerm, const QString& paymentName,
                                const QString& paymentId) = 0;

    // The personal (debtor) account of a customer, with issue text and level.
    virtual bool GetPersonenkonto(qint64& account, QString& customerNo, QString& issueText, qint16& issueLevel,
                                  bool& converted, int month, const QString& email, const QString& company,
                                  qint64 defaultAccount) = 0;
};
