#pragma once
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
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
class TMDLSetupFibuGLAccounts : public QDialog
{
    Q_OBJECT
public:
    // addTax: the additional-cost articles of the client (the data module's).
    TMDLSetupFibuGLAccounts(TConfigDBTaxLedger* module, TEUCountrys* countries, TAddTax* addTax,
                            QWidget* parent = nullptr);
    ~TMDLSetupFibuGLAccounts() override;

    void Init(const TOwnPosition& position);
    // The page shown: 0 "Sachkonten", 1 "Zusatzkosten", 2 "Anzahlungen".
    void ECGLLedgerImageMenuClick(int item);

protected:
    void done(int result) override;

private:
    void RGVKLedgerClick();
    void SBNewLedgerMappingClick();
    void BBSaveClick();
    void BBJTLLedgerClick();
    bool DepositsSwitch() const;

    TConfigDBTaxLedger* m_module;
    TEUCountrys* m_countries;
    bool m_released = false;

    QListWidget* ECGLLedgerImageMenu = nullptr;
    QStackedWidget* PCLedger = nullptr;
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
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
};
