#pragma once
#include "app/FRRuleGrid.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;
class TConfigDBTaxLedger;
class TEUCountrys;

// The additional ledger rules of sales documents (TAXLEDGERSIMPLE): rules by
// VAT rate, country and article number, tried in their order.
class TFRDATEVAddSachkontenSimple : public TFRRuleGrid
{
    Q_OBJECT
public:
    TFRDATEVAddSachkontenSimple(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent = nullptr);

    // "copy from another client": the client list, offered with several clients.
    bool SeveralClients = false;
    QString ClientList;
    int ClientListFormat = 0;

    void InitFrame();

private:
    void SBCopyLedgerClick();
    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;

    QToolButton* SBCopyLedger = nullptr;
    QComboBox* DBCBVAT = nullptr;
    QLineEdit* DBESourceISO = nullptr;
    QComboBox* DBCBCountry = nullptr;
    QComboBox* DBCBUstID = nullptr;
    QComboBox* DBCBArtNo = nullptr;
    QLineEdit* DBELedger = nullptr;
    QLineEdit* DBEIssue = nullptr;
    QCheckBox* DBCBAutomatic = nullptr;
    QLineEdit* DBERemark = nullptr;
};
