#pragma once
#include "taxrules/CommonConfigDB.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QVector>
#include <functional>
#include <memory>

class TTaxLedger;


// The module "TAXLEDGER": the client's ledger rules and master data
// (TAXLEDGER, TAXLEDGERPURCHASE, TAXLEDGERSIMPLE, TAXADDLEDGERPURCHASE,
// TAXCOMMINGLINGLEDGER, ARTPRICE, TAXCURRENCY, VATIDS) with their schema steps
// and the imports of the older settings that two of the steps perform.
class TConfigDBTaxLedger : public TCommonConfigDB, public IPurchaseRuleTarget
{
public:
    explicit TConfigDBTaxLedger(TDBConfig* config);
    ~TConfigDBTaxLedger() override;

    // Lookups of the grids: the VAT-id condition and the VAT type of an article.
    TLookupTable TAUstIDTypePur;
    TLookupTable TAVatType;
    // A row was inserted into the purchase rules or the VAT ids since the last re-read.
    bool RowInserted = false;
    // Generated purchase rows are being written.
    bool GeneratingPur = false;

    std::unique_ptr<TCachedTable> QUTaxLedgerSimple;
    std::unique_ptr<TCachedTable> QUTaxLedgerPur;
    std::unique_ptr<TCachedTable> QUArtPrice;
    std::unique_ptr<TCachedTable> QUTaxCurrency;
    std::unique_ptr<TCachedTable> QUVatIds;
    std::unique_ptr<TCachedTable> QUTaxAddLedger;
    std::unique_ptr<TCachedTable> QUTaxCommingling;
    // The sales rules of the current client.
    std::unique_ptr<TTaxLedger> TaxLedger;

    // Tax countries ("DE,AT") and VAT rates (tenths) of the purchase rules shown;
    // empty shows all.
    QString PurchaseCountryFilter;
    QVector<int> PurchaseVatFilter;

    // Called with the tax country of a new purchase rule after it was written
    // and read back (the set-up frame adds the country to its filter list).
    std::function<void(const QString& country)> OnTaxCountryPosted;

    // Data sources for the grids.
    TCachedTableModel* Source(TCachedTable* dataset) const;

    void DeriveFields() override;

    // Prepares every dataset for the current client and opens the simple and
    // purchase rules, the rates and the VAT ids (connect: connect first).
    // Calling it again writes pending changes and re-reads.
    bool OpenTables(bool connect);
    // Posts and writes the pending changes of the sales and simple rules, the
    // purchase rules, the articles, the rates and the VAT ids (and of the
    // further datasets given) in one transaction: all of them or none. On
    // failure every dataset keeps its changes and LastError tells why.
    bool ApplyTables(const QList<TCachedTable*>& further = {});
    // Writes the open sales and purchase rules, articles and VAT ids, switches
    // their filter on and re-reads them.
    bool SaveTables();
    // The distinct tax countries of the shown purchase rules, in the order met.
    QStringList GetPurchaseTaxCountries();
    // The distinct VAT rates (tenths) of the shown purchase rules, in the order met.
    QVector<int> GetPurchaseVatRates();
    // Writes generated purchase rules into the purchase dataset.
    bool AppendPurchaseRows(int count, const ARLedgerMappingPur& rows);
    bool AddGeneratedPurchaseRules(int count, const ARLedgerMappingPur& rows, const TAskUser& ask) override;

    // Copies the older exchange-rate table of the settings file into TAXCURRENCY.
    // Runs inside the transaction of the step that creates the table.
    bool ImportCurrencyRates(QString& error);
    // Copies the older simple-ledger tables of all clients into TAXLEDGERSIMPLE.
    bool ImportSimpleLedger(QString& error);

private:
    void BuildSteps();
    // The schema history in stretches, each in the order of its step numbers.
    // Steps 1-8: the sales rules, the article prices and the exchange rates.
    QVector<TSchemaStep> FirstTablesSteps();
    // Steps 9-19: the VAT ids, the purchase rules and further columns.
    QVector<TSchemaStep> PurchaseRulesSteps();
    // Steps 20-27: the added purchase ledgers, commingling and the simple rules.
    QVector<TSchemaStep> FurtherLedgersSteps();
    // Steps 28-36: validity dates, text accounts, company and storage.
    QVector<TSchemaStep> ValidityAndCompanySteps();
    // The datasets of the module with their fields and handlers, one step each.
    void CreateDatasets();
    void SetUpSimpleRules();
    void SetUpPurchaseRules();
    void SetUpArticlePrices();
    // The VAT ids, the commingling rules and the added purchase ledgers.
    void SetUpFurtherDatasets();
    // A new row belongs to the current client.
    void SetClient(TCachedTable& row) const;
    bool PrepareDataset(TCachedTable& dataset, const QString& table, const QStringList& sql, bool open);
    // After a post: a row just inserted is written and read back at once.
    bool ReReadAfterInsert(TCachedTable& dataset);
    bool PurchaseAccepts(const TCachedTable& table, int storageRow) const;
    std::vector<std::pair<TCachedTable*, std::unique_ptr<TCachedTableModel>>> m_sources;
    // Creates TAXCURRENCY and imports the older rates.
    bool CreateTaxCurrency(QString& error);
    // Creates TAXCURRENCY when it is missing (logWhenPresent: a log line when not).
    bool EnsureTaxCurrency(QString& error, bool logWhenPresent);
};
