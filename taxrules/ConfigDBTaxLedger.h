#pragma once
#include "taxrules/CommonConfigDB.h"

// The module "TAXLEDGER": the client's ledger rules and master data
// (TAXLEDGER, TAXLEDGERPURCHASE, TAXLEDGERSIMPLE, TAXADDLEDGERPURCHASE,
// TAXCOMMINGLINGLEDGER, ARTPRICE, TAXCURRENCY, VATIDS) with their schema steps
// and the imports of the older settings that two of the steps perform.
class TConfigDBTaxLedger : public TCommonConfigDB
{
public:
    explicit TConfigDBTaxLedger(TDBConfig* config);
    ~TConfigDBTaxLedger() override;

    // Copies the older exchange-rate table of the settings file into TAXCURRENCY.
    // Runs inside the transaction of the step that creates the table.
    bool ImportCurrencyRates(QString& error);
    // Copies the older simple-ledger tables of all clients into TAXLEDGERSIMPLE.
    bool ImportSimpleLedger(QString& error);

private:
    void BuildSteps();
    // Creates TAXCURRENCY and imports the older rates.
    bool CreateTaxCurrency(QString& error);
};
