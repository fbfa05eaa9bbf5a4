#pragma once
#include "taxrules/CommonConfigDB.h"

#include <memory>

// The module "POS": account settings of the ERP's point of sale per client,
// the registers (POINTOFSALE), the payment methods (POSPAYMENTLEDGER) and the
// shops (POSJTLSHOPS).
class TConfigDBPOS : public TCommonConfigDB
{
public:
    explicit TConfigDBPOS(TDBConfig* config);
    ~TConfigDBPOS() override;

    std::unique_ptr<TCachedTable> QUPos;
    std::unique_ptr<TCachedTable> PosLedger;
    std::unique_ptr<TCachedTable> PosJTLShop;
    TCachedTableModel* QUPosSource() const { return m_posSource.get(); }
    TCachedTableModel* PosLedgerSource() const { return m_ledgerSource.get(); }
    TCachedTableModel* PosJTLShopSource() const { return m_shopSource.get(); }

    void DeriveFields() override;

private:
    void BuildSteps();
    std::unique_ptr<TCachedTableModel> m_posSource;
    std::unique_ptr<TCachedTableModel> m_ledgerSource;
    std::unique_ptr<TCachedTableModel> m_shopSource;
};
