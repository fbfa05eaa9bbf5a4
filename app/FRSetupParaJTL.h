#pragma once
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The program's own table in the ERP database for the purchase export; the
// only table the program may ever drop there.
inline const QString cOwnPurchaseTableName = QStringLiteral("Bellwyn_EingangsRechnungExport");

// What the frame needs of the ERP reader to drop the additional purchase table.
struct TPurchaseTableAccess {
    // The name of the purchase-export table on the connected ERP (TERPTable::EingangsRechnungExport).
    std::function<QString()> TableName;
    std::function<bool(const QString& table)> Exists;
    std::function<bool(const QString& table)> Drop;
};

// The ERP reader's options for document and customer numbers, document
// filtering, the source of the VAT identification number and purchase
// documents (page "Beleg Einstellungen" of the ERP settings dialog). Reads and
// writes the ERP settings in memory only; the host dialog saves the files.
class TFRSetupParaJTL : public QWidget
{
    Q_OBJECT
public:
    explicit TFRSetupParaJTL(QWidget* parent = nullptr);

    // purchase: the edition's purchase switch.
    void InitFrame(bool purchase = false);
    void LoadFromSettings();
    void SaveToSettings();
    void SBDeletePurchaseTableClick();
    // Opens the invoice-date tool.
    void SBSetBillDateClick();

    TPurchaseTableAccess PurchaseTable;

private:
    qint16 m_loadedCustNoOrg = 0;

    // "Optionen für die Belegnummern"
    QGroupBox* PFRJTLSetupOrders = nullptr;
    QLineEdit* EBillPrefix = nullptr;
    QLineEdit* EStornoPrefix = nullptr;
    QLineEdit* EOrderPrefix = nullptr;
    QSpinBox* SPBillfromPos = nullptr;
    QSpinBox* SPMaxBillLength = nullptr;
    QCheckBox* CBJTLOnlyNumInOrderNo = nullptr;
    QCheckBox* CBDocFieldTruncAlsoappliestoOrderno = nullptr;
    QWidget* PPurchaseDocNo = nullptr;
    QCheckBox* CBJTLPurchaseOnlyNumInOrderNo = nullptr;
    QCheckBox* CBPurDocFieldTruncAlsoappliestoOrderno = nullptr;
    // "Kundendaten"
    QGroupBox* PFRJTLSetupCustomers = nullptr;
    QSpinBox* SPCUfromPos = nullptr;
    QCheckBox* CBJTLOnlyNumInCust = nullptr;
    QGroupBox* RGCustNoOrg = nullptr;
    QButtonGroup* RGCustNoOrgGroup = nullptr;
    // "FiBu Ausgabe"
    QGroupBox* PFRJTLSetupDatev = nullptr;
    QCheckBox* CBVoucherpositive = nullptr;
    QCheckBox* CBIgnoreVATIDIfVATNot0 = nullptr;
    QCheckBox* CBPaymentSearchValueIgnore = nullptr;
    QLineEdit* EBestellungAttributeKey = nullptr;
    QCheckBox* CBLSPosIgnoreRUECKGABE = nullptr;
    // "Einkauf"
    QGroupBox* PFRJTLPurchase = nullptr;
    QCheckBox* CBDateEKOrder = nullptr;
    QCheckBox* CBPurchaseForeignCurreny = nullptr;
    QCheckBox* CBPurchaseShippingDate = nullptr;
    QCheckBox* CBPurDocsReleasedForPayment = nullptr;
    QLineEdit* EExcludeSupplier = nullptr;
    QPushButton* SBSetBillDate = nullptr;
    QPushButton* SBDeletePurchaseTable = nullptr;
    // "Beleg Optionen"
    QGroupBox* Panel5 = nullptr;
    QCheckBox* CBAllOrders = nullptr;
    QCheckBox* CBIgnoreVoucher0 = nullptr;
    QCheckBox* CBIgnoreInvoice0 = nullptr;
    QCheckBox* CBIgnoreVoucher = nullptr;
    QSpinBox* SPNachkommastellen = nullptr;
    QCheckBox* CBAllPositionen = nullptr;
    QCheckBox* CBIgnoreDocsWithoutPos = nullptr;
    QCheckBox* CBCorrectionOfShippingCountry = nullptr;
    QRadioButton* RBSourceVATIDShipping = nullptr;
    QRadioButton* RBSourceVATIDShippingBill = nullptr;
    QRadioButton* RBSourceVATIDAll = nullptr;
};
