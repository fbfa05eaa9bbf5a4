#pragma once
#include "app/FRRuleGrid.h"

class QToolButton;
class TConfigDBTaxLedger;

// The additional ledger rules of sales documents (TAXLEDGERSIMPLE): rules by
// VAT rate, country and article number, tried in their order.
class TFRDATEVAddSachkontenSimple : public TFRRuleGrid
{
    Q_OBJECT
public:
    explicit TFRDATEVAddSachkontenSimple(TConfigDBTaxLedger* module, QWidget* parent = nullptr);

    QToolButton* SBCopyLedger = nullptr;
    // "copy from another client": the client list, offered with several clients.
    bool SeveralClients = false;
    QString ClientList;
    int ClientListFormat = 0;

    void InitFrame();

private:
    void SBCopyLedgerClick();
    TConfigDBTaxLedger* m_module;
};

// The ledger accounts of additional-cost articles (shipping, cash on delivery).
class TFRDATEVWSZusatzkosten : public QWidget
{
    Q_OBJECT
public:
    explicit TFRDATEVWSZusatzkosten(QWidget* parent = nullptr);
    void InitFrame() {}
    // Whether the table of additional-cost articles holds rows.
    bool HasArticles() const { return false; }
};
