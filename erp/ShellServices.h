#pragma once
#include <QDateTime>
#include <QString>

#include <functional>

class TMemTable;
class TOrderTables;

// What the ERP reader asks of the data module while it processes documents: the
// customer-number and payment-method translation tables, the payment terms of the
// configuration database and the first document store. Each hook stays empty
// until the application shell wires it; an empty hook finds nothing.
struct TShellServices {
    // Customer number or e-mail to ledger account (customer-number translation table):
    // true with the account when a row fits; the account is left alone otherwise.
    std::function<bool(const QString& customerNo, const QString& email, qint64& account)> LookupPKTranslate;
    // Debtor account of a payment method in a currency (payment-method table); 0 when none.
    std::function<qint64(const QString& paymentId, const QString& currency)> LookupPaymentDebtor;
    // Due date, discount and terms text of a document (payment terms of the
    // configuration database); an invalid date when there is none.
    std::function<QDateTime(int termDays, bool directDebit, const QDateTime& documentDate, const QString& paymentKey,
                            double& discount, QString& terms)>
        GetDueDate;
    // The data module's first document store (the sales read fills it).
    TOrderTables* OrderTables = nullptr;
    // The data module's payment-filter table (fields Filter, Payment, ID).
    TMemTable* PaymentFilter = nullptr;
};

// The process's one set of hooks.
TShellServices& ShellServices();

// Restores the hooks of the process at the end of a scope (tests).
class TScopedShellServices
{
public:
    TScopedShellServices() : m_saved(ShellServices()) {}
    ~TScopedShellServices() { ShellServices() = m_saved; }
    TShellServices* operator->() { return &ShellServices(); }

private:
    TShellServices m_saved;
};
