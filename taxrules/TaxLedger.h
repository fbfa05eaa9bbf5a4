#pragma once
#include "taxrules/CachedTable.h"
#include "taxrules/TaxLedgerMapping.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

class TCommonConfigDB;

// The current client's sales ledger rules (TAXLEDGER) as the set-up grids edit
// them: the dataset QUTaxLedger with its lookup columns, the filter by tax
// country, VAT rate and validity, and the operations on the rules.
class TTaxLedger : public ISalesRuleTarget
{
public:
    explicit TTaxLedger(TCommonConfigDB& module);
    ~TTaxLedger() override;

    // Tax countries shown, joined by ","; empty shows all.
    QString CountryFilter;
    // VAT rates shown (tenths of a percent); empty shows all.
    QVector<int> VatFilter;
    // Only rules valid today.
    bool ValidOnly = false;

    std::unique_ptr<TCachedTable> QUTaxLedger;
    TLookupTable TAUstIDType;
    TLookupTable NADocType;
    // Filled from the ERP by the set-up dialogs.
    TLookupTable TAGoodsGroup;
    TLookupTable TACustGroup;
    TLookupTable TAPlatformGroup;

    // Rows written by AppendRows: no re-read after each post.
    bool Generating = false;
    // The row being posted was inserted by the user.
    bool RefreshNeeded = false;

    TCachedTableModel* DSTaxLedger() const { return m_source.get(); }

    // Creates the fields and the handlers of QUTaxLedger.
    void CreateDataset();
    // (Re)opens the current client's rules in ID order; pending changes of an
    // open dataset are written first.
    bool Open();

    // The distinct tax countries of the shown rows, sorted without regard to case.
    QStringList GetTaxCountries();
    // The distinct VAT rates of the shown rows (tenths), in the order met.
    QVector<int> GetVatRates();
    // Appends the rules of another client to the current client's rules.
    bool CopyFromClient(int client);
    // Writes generated rules into the open dataset (opened first when closed).
    bool AppendRows(int count, const ARLedgerMapping& rows);
    bool AddGeneratedRules(int count, const ARLedgerMapping& rows, const TAskUser& ask) override;
    // The current client's rules for the lookup, read on a connection of its own.
    bool LoadTaxLedgerRows(int& count, ARLedgerMapping& rows, bool load);
    // Works directly on the table for the OSS assistant. True when rules of the
    // rate (tenths of a percent) exist for source and target without a VAT id,
    // valid from validFrom when that is given. Mode 0 ends the open-ended ones
    // on validTo (when given); mode 1 puts ledger on the matching ones (when
    // ledger is not empty); mode 2 changes nothing.
    bool CreateEUVatRows(const QString& source, const QString& target, double vat, const QDate& validFrom,
                         const QDate& validTo, const QString& ledger, int mode);

    // Whether a row passes the filter (country, rate, validity).
    bool Accepts(const TCachedTable& table, int storageRow) const;
    QString LastError() const { return m_lastError; }

private:
    bool ReRead();
    TCommonConfigDB& m_module;
    std::unique_ptr<TCachedTableModel> m_source;
    QString m_lastError;
};
