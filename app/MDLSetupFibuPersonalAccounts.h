#pragma once
#include "app/SetupSave.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class TDBNavigator;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableView;
class QToolBar;
class QToolButton;
class TCachedTableModel;
class TConfigDBERPOptions;
class TMemTable;
class TMemTableModel;
class TOwnPosition;

// "Personenkonten": how a document's customer becomes a debtor account, the
// payment methods' debtor accounts per currency and the payment terms per
// payment method.
class TMDLSetupFibuPersonalAccounts : public QDialog
{
    Q_OBJECT
public:
    // payments: the data module's table of payment methods to debtor accounts.
    TMDLSetupFibuPersonalAccounts(TMemTable* payments, TConfigDBERPOptions* jtlModule, QWidget* parent = nullptr);
    ~TMDLSetupFibuPersonalAccounts() override;

    void Init(const TOwnPosition& position);
    void SBDefaultJTLPaymentClick();
    void SBJTLPaymentTargetClick();

protected:
    void done(int result) override;

private:
    void RGDATEVPKTypClick();
    void BBNewPaymentClick();
    void BBSaveClick();

    TMemTable* m_payments;
    TConfigDBERPOptions* m_jtl;
    TSetupSave m_save;
    std::unique_ptr<TMemTableModel> m_paymentModel;

    QCheckBox* CBJTLDebiTakeOver = nullptr;
    QCheckBox* CBIgnoreDebitorenStamm = nullptr;
    QRadioButton* RGDATEVPKTypItem0 = nullptr;
    QRadioButton* RGDATEVPKTypItem1 = nullptr;
    QWidget* PDebitorPlus = nullptr;
    QWidget* PDebitorDefault = nullptr;
    QLineEdit* EKontoDebitorPlus = nullptr;
    QLineEdit* EKontoDebitorDefault = nullptr;
    QCheckBox* CBJTLPaymentToLedgerPrio = nullptr;
    QCheckBox* CBPKBankDaten = nullptr;
    QLineEdit* EDetailsIndicator = nullptr;
    QCheckBox* CBPKLastschrift = nullptr;
    QSpinBox* SEFaelligTage = nullptr;
    TDBNavigator* DBNJTLPayments = nullptr;
    QTableView* DBGJTLPayments = nullptr;
    QToolButton* SBDefaultJTLPayment = nullptr;
    // "Zuordnung editieren": the fields of the current payment method.
    QLineEdit* DBEDebitor = nullptr;
    QLineEdit* DBEPaymentID = nullptr;
    QLineEdit* DBEPayment = nullptr;
    QLineEdit* DBECurrency = nullptr;
    QPushButton* BBNewPayment = nullptr;
    TDBNavigator* DBNPaymentTarget = nullptr;
    QTableView* DBGPaymentTarget = nullptr;
    QToolButton* SBJTLPaymentTarget = nullptr;
    // The fields of the current payment term.
    QLineEdit* DBEPID = nullptr;
    QLineEdit* DBEPName = nullptr;
    QComboBox* DBLCBTyp = nullptr;
    QLineEdit* DBETermsofPayment = nullptr;
    QLineEdit* DBEDiscount = nullptr;
    QLineEdit* DBETermsText = nullptr;
    QPushButton* BBSave = nullptr;
    QPushButton* BBAbort = nullptr;
    QPushButton* BBDATEVSetupHelp = nullptr;
};
