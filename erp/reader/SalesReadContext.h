#pragma once
#include "settings/SalesReadSettings.h"

#include <QDateTime>
#include <QString>

#include <functional>

class IProgress;
class TEUCountrys;
class TConfigDatabase;
class TMemTable;
class TOrderTables;
class TVatCheck;

// Everything an ERP reader works with besides the ERP itself: its settings, the
// document store it fills, the data module's lookups and tables, the
// configuration database, the VAT analysis and the progress display. The caller builds it and hands it to the
// reader (TCOMJTL::SetContext); the settings are always filled by the caller,
// every other member may stay empty, and the reader then works without it (an
// empty hook finds nothing, default country tables with the home country "DE",
// no ledger rules).
struct TSalesReadContext {
    // The settings of the read (the caller fills them from the program's settings).
    TSalesReadSettings Settings;
    // The document store the read fills.
    TOrderTables* Store = nullptr;
    // The data module's payment-filter table (fields Filter, Payment, ID).
    TMemTable* PaymentFilter = nullptr;
    // The client's own, EU, VAT-id and foreign country tables.
    TEUCountrys* EUCountries = nullptr;
    // The configuration database (excluded platforms, ledger rules, payment terms).
    TConfigDatabase* ConfigDatabase = nullptr;
    // Fed with every stored document.
    TVatCheck* VatCheck = nullptr;
    IProgress* Progress = nullptr;

    // Customer number or e-mail to ledger account (customer-number translation table):
    // true with the account when a row fits; the account is left alone otherwise.
    std::function<bool(const QString& customerNo, const QString& email, qint64& account)> LookupPKTranslate;
    // Debtor account of a payment method in a currency (payment-method table); 0 when none.
    std::function<qint64(const QString& paymentId, const QString& currency)> LookupPaymentDebtor;
};
