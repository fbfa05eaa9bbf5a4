#pragma once
#include <QString>

#include <optional>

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

    bool operator==(const TPersonenkonto&) const = default;
};

// The collective debtor account for the account-length extension (digits
// beyond four): 65000 times 10^extension for 1 to 4, else 65000.
qint64 DefaultCollectiveDebtorAccount(int extension);

// Personal-account template of the debtor settings, resolved for one document.
//
// The template is taken in upper case. "%MONAT%" (with a month 1..12) becomes the
// month as two digits; otherwise "%MAIL%" (with an e-mail) or "%NAME%" (with a
// name) becomes the alphabet position of the text's first letter as two digits.
// After a replacement the whole text is read as a 32-bit integer into account and
// the result is true; when that text is no integer (a second placeholder left, a
// number out of range) account becomes fallbackAccount and the result is false.
// Without a replacement, a template of digits only is the account, anything else
// gives defaultCollectiveAccount (the collective debtor account of the configured
// account length); the result is false.
bool ResolvePersonalAccount(qint64& account, const QString& accountTemplate, int month,
                            const QString& email, const QString& name,
                            qint64 defaultCollectiveAccount, qint32 fallbackAccount = 0);

// Alphabet position (a = 1 ... z = 26) of the first character of the trimmed text,
// letter case ignored; 0 for any other first character and for an empty text.
int LetterIndex(const QString& text);

// A personal account or account template as the settings take it: a German
// whole number ("70.000" gives "70000"), a template of digits around one of
// "%MONAT%", "%MAIL%", "%NAME%" (as typed), or an empty text. Any other text
// gives no value.
std::optional<QString> ReadAccountOrTemplate(const QString& text);

// The default debtor account as it is kept: read as above, an empty text and
// "0" stand for the collective account 65000, whether the value comes from the
// dialog or from the settings file. No value when the text is no account.
std::optional<QString> DefaultDebtorAccountText(const QString& text);
