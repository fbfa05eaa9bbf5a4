#pragma once
#include <QString>

// How personal accounts (debtor and creditor accounts) are derived. The
// accounting settings hold one for debtors and one for creditors and load and
// save their keys.
class TPersonenkonto
{
public:
    // Kind 0 debtors, 1 creditors.
    explicit TPersonenkonto(int kind = 0);

    bool translate_customer_no = false;
    // 0 customer number plus customer_account_plus, 1 the collective account.
    qint32 sub_ledger_account_type = 0;
    // Collective account or account template.
    QString customer_account_default;
    qint64 customer_account_plus = 0;
    bool bankdata = false;
    QString DetailsIndicator;
    bool PKSmaller10000 = false;
    bool due = false;
    qint32 duedays = 0;
    // 0, 1 or 2.
    qint32 cust_origin = 0;
    QString PKCustNoFrom;
    qint32 PKPaymentCompare = 0;
    bool PKIgnoreDebitorenStamm = false;
    bool TransferAllDebtors = false;
};

// The collective debtor account for the account-length extension (digits
// beyond four): 65000 times 10^extension for 1 to 4, else 65000.
qint64 DefaultCollectiveDebtorAccount(int extension);
