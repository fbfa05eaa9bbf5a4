#pragma once
#include "app/FRRuleGrid.h"
#include "app/GLAccountsDialog.h"
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class TConfigDBTaxLedger;
class TDBNavigator;
class TEUCountrys;
class TFRDATEVLedger;
class TMemTable;
class TMemTableModel;
class TOwnPosition;

// The standard purchase accounts per VAT rate and region.
class TFRDATEVEK : public QWidget
{
    Q_OBJECT
public:
    explicit TFRDATEVEK(QWidget* parent = nullptr);

    void LoadFromSettings();
    void SaveToSettings();
    // Chart 0 SKR03, 1 SKR04.
    void FillDefaults(int chart);

private:
    // Rows: "keine USt.", "ermässigte USt." A and B, "volle USt." A and B, "sonstige USt.".
    QDoubleSpinBox* Rates[6] = {};
    QLineEdit* Domestic[6] = {};
    QLineEdit* EU[6] = {};
    QLineEdit* EUFree[6] = {};
    QLineEdit* EVEDrittFreiEK = nullptr;
    QPushButton* BBSetSKR3 = nullptr;
    QPushButton* BBSetSKR4 = nullptr;
};

// The additional ledger rules of purchase documents (TAXADDLEDGERPURCHASE).
class TFRFibuAdditionalLedger : public TFRRuleGrid
{
    Q_OBJECT
public:
    TFRFibuAdditionalLedger(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent = nullptr);
    void InitFrame();
    // A click on a column title: the order column shows the move buttons,
    // "ID" of the ERP and the article sort and hide them.
    void DBGAddLedgerTitleClick(int column);

private:
    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;

    QToolButton* SBDefaultAdditionalEKKonto = nullptr;
    QComboBox* DBCBVAT = nullptr;
    QComboBox* DBCBTaxISO = nullptr;
    QComboBox* DBLCBUstID = nullptr;
    QLineEdit* DBEAID = nullptr;
    QLineEdit* DBEArtNo = nullptr;
    QLineEdit* DBELedger = nullptr;
    QLineEdit* DBEIssue = nullptr;
    QCheckBox* DBCBAutomatic = nullptr;
    QLineEdit* DBERemark = nullptr;
};

// "Sachkonten EK": the general-ledger accounts of purchase documents. The pages,
// in the order of the menu: 0 "Sachkontenzuordnung", 1 "Zusatzkosten".
class TMDLSetupFibuGLAccountsPurchase : public TGLAccountsDialog
{
    Q_OBJECT
public:
    TMDLSetupFibuGLAccountsPurchase(TConfigDBTaxLedger* module, TEUCountrys* countries, TMemTable* addEKTax,
                                    QWidget* parent = nullptr);
    ~TMDLSetupFibuGLAccountsPurchase() override;

    void Init(const TOwnPosition& position);

protected:
    // Also closes the additional purchase rules without posting them.
    void LeaveUnsaved() override;

private:
    void SBNewLedgerMappingClick();
    void BBSaveClick();
    void SBDefaultAdditionalEKKontoClick();

    TMemTable* m_addEKTax;
    std::unique_ptr<TMemTableModel> m_addModel;
    bool m_simpleMode = false;

    QWidget* TSPurchaseLedger = nullptr;
    QWidget* TSAddLedger = nullptr;
    QWidget* PConvertLedger = nullptr;
    QToolButton* SBNewLedgerMapping = nullptr;
    TFRDATEVEK* FRDatevEK1 = nullptr;
    TFRDATEVLedger* FRDatevLedger1 = nullptr;
    QWidget* PDatevEKLedgerAddFees = nullptr;
    QTableView* DBGAddEKTax = nullptr;
    TDBNavigator* DBNAddEKTax = nullptr;
    QToolButton* SBDefaultAdditionalEKKonto = nullptr;
    TFRFibuAdditionalLedger* FRFibuAdditionalLedger1 = nullptr;
};
