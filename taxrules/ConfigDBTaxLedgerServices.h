#pragma once
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDBConfig;
class TConfigDBTaxLedger;
class TCachedTable;

// The question for a missing monthly exchange rate. The window that wants a
// rate passes the exchange-rate dialog in (TConfigDBTaxLedgerServices::
// RateQuestion); tests a scripted answer. Without one the question counts as
// cancelled.
class ICurrencyRateQuestion
{
public:
    virtual ~ICurrencyRateQuestion() = default;
    // True when the user confirmed; rate is then the factor for one unit of the
    // foreign currency and direction the way the user entered it (0 or 1).
    virtual bool Ask(int monthIndex, const QString& currency, const QString& baseCurrency, int& direction,
                     double& rate) = 0;
};

// One TAXLEDGERSIMPLE row.
struct RLedgerSimple {
    QString Ledger;
    QString ArtNo;
    QString Issue;
    double Vat = 0.0; // percent
    bool Automatic = false;
    QString Country;
    QString UstId;     // "ja", "nein", "egal"
    QString SourceISO; // trimmed, upper case; empty: any country
};

// The data services of the tax-ledger module: exchange rates, whether the
// client has rules, the simple assignment by article number (reads on
// connections of their own), and the row and table operations of the set-up
// grids on the module's datasets.
class TConfigDBTaxLedgerServices
{
public:
    explicit TConfigDBTaxLedgerServices(TDBConfig* config);
    // With the module the row and table operations are available too.
    explicit TConfigDBTaxLedgerServices(TConfigDBTaxLedger& module);

    std::vector<RLedgerSimple> SimpleRows;
    int SimpleCount = 0;
    // Asks for a missing exchange rate (not owned; the caller's). Null: a
    // missing rate stays unknown.
    ICurrencyRateQuestion* RateQuestion = nullptr;
    // The accounting setting "CalcForeignCurrency": foreign currencies are
    // converted (the caller sets it from the client's settings).
    bool CalcForeignCurrency = false;

    // The exchange rate of the currency for the month (month index); 0 when none
    // is known or foreign currencies are not converted (CalcForeignCurrency) and
    // force is not set. A missing rate is asked for
    // (RateQuestion) and stored; direction carries the way the user enters rates.
    double GetCurrencyFactor(const QString& currency, int monthIndex, int& direction, bool hourglassOn,
                             const QString& baseCurrency, bool force);
    // Whether the current client has rows in TAXLEDGER (sales) or TAXLEDGERPURCHASE.
    // ok (when given) becomes false when the table could not be read.
    bool HasLedgerRows(bool sales, bool* ok = nullptr);
    // Fills SimpleRows and SimpleCount with the current client's TAXLEDGERSIMPLE rows.
    bool LoadSimpleLedgerRows();

    // Appends a copy of the current sales (or purchase) rule as the last rule,
    // its remark starting with "Kopie ".
    bool DuplicateRow(bool sales);
    // Swaps the current rule with the next (direction 1) or the previous one;
    // the rules exchange their priority, the cursor follows the moved rule.
    bool MoveRow(int direction, bool sales);
    bool MoveAddPurchaseRow(int direction);
    bool MoveSimpleRow(int direction);
    // Kind 0 the additional purchase costs, 1 the commingling ledgers.
    bool OpenAddTable(int kind);
    bool CloseAddTable(int kind, bool apply);
    // Re-reads the additional purchase costs ordered by a column of the table
    // (any other text orders by ID) and returns to the same row.
    bool ReopenAddPurchaseLedger(const QString& orderBy);
    // Appends the simple assignments of another client to the current client's.
    bool CopySimpleLedgerFromClient(int client);

    QString LastError() const { return m_lastError; }

private:
    bool MoveDatasetRow(TCachedTable& dataset, int direction);
    // The dataset of OpenAddTable's kind; null for another kind or without the module.
    TCachedTable* AddTable(int kind) const;
    TDBConfig* m_config;
    TConfigDBTaxLedger* m_module = nullptr;
    QString m_lastError;
};
