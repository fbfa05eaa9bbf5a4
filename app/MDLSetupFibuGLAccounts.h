#pragma once
#include "app/GLAccountsDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;
class TAddTax;
class TConfigDBTaxLedger;
class TEUCountrys;
class TFRDATEVAddSachkontenSimple;
class TFRDATEVLedger;
class TFRDATEVVK;
class TFRDATEVWSZusatzkosten;
class TOwnPosition;

// "Sachkonten Einstellungen": how sales are assigned to ledger accounts —
// ledgers from the ERP or managed here, the default revenue ledgers or the
// ledger-mapping rules, the additional rules and the down-payment ledgers.
// The pages, in the order of the menu: 0 "Sachkonten", 1 "Zusatzkosten", 2 "Anzahlungen".
class TMDLSetupFibuGLAccounts : public TGLAccountsDialog
{
    Q_OBJECT
public:
    // addTax: the additional-cost articles of the client (the data module's).
    TMDLSetupFibuGLAccounts(TConfigDBTaxLedger* module, TEUCountrys* countries, TAddTax* addTax,
                            QWidget* parent = nullptr);
    ~TMDLSetupFibuGLAccounts() override;

    void Init(const TOwnPosition& position);

private:
    TAddTax* m_addTax = nullptr;
    void RGVKLedgerClick();
    void SBNewLedgerMappingClick();
    void BBSaveClick();
    // Copies the controls into the settings.
    void StoreControls();
    void BBJTLLedgerClick();
    bool DepositsSwitch() const;

    QWidget* TSLedger = nullptr;
    QWidget* TSAddCosts = nullptr;
    QWidget* TSDeposits = nullptr;
    QWidget* PJTLVKSachkontenSelection = nullptr;
    QGroupBox* RGVKLedger = nullptr;
    QRadioButton* RGVKLedgerFromERP = nullptr;
    QRadioButton* RGVKLedgerOwn = nullptr;
    QCheckBox* CBLedgerfromArt = nullptr;
    QCheckBox* CBLedgerfromOrder = nullptr;
    QCheckBox* CBLedgerPrio = nullptr;
    QCheckBox* CCTaxKeyFromJTL = nullptr;
    QToolButton* SBNewLedgerMapping = nullptr;
    QPushButton* BBJTLLedger = nullptr;
    TFRDATEVVK* FRDATEVVK1 = nullptr;
    TFRDATEVWSZusatzkosten* FRDatevWSZusatzkosten1 = nullptr;
    TFRDATEVLedger* FRDATEVLedger1 = nullptr;
    TFRDATEVAddSachkontenSimple* FRDATEVAddSachkontenSimple1 = nullptr;
    QDoubleSpinBox* EVDepositsUSt0 = nullptr;
    QLineEdit* EVDeposits0 = nullptr;
    QDoubleSpinBox* EVDepositsUSt1 = nullptr;
    QLineEdit* EVDeposits1 = nullptr;
    QComboBox* CBParameterDeposits = nullptr;
};
