#pragma once
#include "export/DATEVBelegfelder.h"

#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTableView;
class QToolButton;
class TBFVisual;
class TJTLBelegfelder;
class TRadioGroup;

// The document-field settings of sales documents: which number fills
// "Belegfeld 1", "Belegfeld 2" and the booking-text addition of invoices and of
// credit notes, and the booking-text options. Which panels show depends on the
// edition's source kind and variant and on its sales-page switch.
class TFRSetupFibuDocumentfields : public QWidget
{
    Q_OBJECT
public:
    explicit TFRSetupFibuDocumentfields(QWidget* parent = nullptr);
    ~TFRSetupFibuDocumentfields() override;

    // Shows and hides the panels for the edition; the booking-text groups stay
    // hidden until they are filled.
    void Layout();
    // Runs Layout, then fills the radio groups with their choice lists.
    void FillChoices();
    // Selects the stored choices (settling unrecognised ones in the settings object).
    void Load();
    // Copies the selections into the settings object.
    void Save();

    TJTLBelegfelder* InvoiceFields() const { return m_invoiceFields.get(); }

private:
    void Bind(TRadioGroup* group, const QVector<TBFMenu>& choices);

    std::unique_ptr<TJTLBelegfelder> m_invoiceFields;
    std::vector<std::unique_ptr<TBFVisual>> m_bindings;

    QLabel* LHeading = nullptr;
    QGroupBox* PGeneral = nullptr;
    QCheckBox* CBNoCustomerNames = nullptr;
    QCheckBox* CBSetDocField1XML = nullptr;
    QGroupBox* PInvoice = nullptr;
    TRadioGroup* RGBelegfeld1 = nullptr;
    TRadioGroup* RGBelegfeld2 = nullptr;
    TRadioGroup* RGBelegText = nullptr;
    QCheckBox* CBPaymentInfo = nullptr;
    QCheckBox* CBPurchasePrice = nullptr;
    QGroupBox* PCreditNote = nullptr;
    TRadioGroup* RGVoucherBelegfeld1 = nullptr;
    TRadioGroup* RGVoucherBelegfeld2 = nullptr;
    TRadioGroup* RGVoucherBelegText = nullptr;
    QGroupBox* PEBay = nullptr;
    TRadioGroup* RGEBayBelegfeld1 = nullptr;
    TRadioGroup* RGEBayBelegfeld2 = nullptr;
    QGroupBox* PAmazonInvoice = nullptr;
    TRadioGroup* RGAmazonBelegfeld1 = nullptr;
    TRadioGroup* RGAmazonBelegfeld2 = nullptr;
    QGroupBox* PAmazonCreditNote = nullptr;
    TRadioGroup* RGAmazonVoucherBelegfeld1 = nullptr;
    TRadioGroup* RGAmazonVoucherBelegfeld2 = nullptr;
    QGroupBox* PPayment = nullptr;
    QTableView* DBGPayment = nullptr;
    QToolButton* SBPayment = nullptr;
};
