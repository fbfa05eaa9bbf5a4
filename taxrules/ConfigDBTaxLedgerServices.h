#pragma once
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class TDBConfig;

// The question for a missing monthly exchange rate. The program installs the
// exchange-rate dialog; tests install a scripted answer. Without one installed
// the question counts as cancelled.
class ICurrencyRateQuestion
{
public:
    virtual ~ICurrencyRateQuestion() = default;
    // True when the user confirmed; rate is then the factor for one unit of the
    // foreign currency and direction the way the user entered it (0 or 1).
    virtual bool Ask(int monthIndex, const QString& currency, const QString& baseCurrency, int& direction,
                     double& rate) = 0;
};

ICurrencyRateQuestion* CurrencyRateQuestion();
// Installs a question; the previous one is returned to the caller.
std::unique_ptr<ICurrencyRateQuestion> SetCurrencyRateQuestion(std::unique_ptr<ICurrencyRateQuestion> question);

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

// The data services of the tax-ledger module that the read and the exports
// use: exchange rates, whether the client has rules, and the simple assignment
// by article number. Reads run on connections of their own.
class TConfigDBTaxLedgerServices
{
public:
    explicit TConfigDBTaxLedgerServices(TDBConfig* config);

    std::vector<RLedgerSimple> SimpleRows;
    int SimpleCount = 0;

    // The exchange rate of the currency for the month (month index); 0 when none
    // is known or foreign currencies are not converted (accounting setting
    // CalcForeignCurrency) and force is not set. A missing rate is asked for and
    // stored; direction carries the way the user enters rates.
    double GetCurrencyFactor(const QString& currency, int monthIndex, int& direction, bool hourglassOn,
                             const QString& baseCurrency, bool force);
    // Whether the current client has rows in TAXLEDGER (sales) or TAXLEDGERPURCHASE.
    bool HasLedgerRows(bool sales);
    // Fills SimpleRows and SimpleCount with the current client's TAXLEDGERSIMPLE rows.
    bool LoadSimpleLedgerRows();

private:
    TDBConfig* m_config;
};
