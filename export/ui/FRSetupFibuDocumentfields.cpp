/*
 * Builds the sales document-field settings page and moves its values between the page and the
 * global settings object. The calls must come in the order FillChoices, then Load, with Save
 * later: FillChoices runs Layout to show and hide panels for the edition, then gives the radio
 * groups their items, and Load and Save only select and read those items. Invoice groups go
 * through a TJTLBelegfelder, credit-note groups through the free helpers from JTLBelegfelder, and
 * Amazon groups through TBFVisual bindings kept in m_bindings.
 */
#include "export/ui/FRSetupFibuDocumentfields.h"

#include "export/ui/BFVisual.h"
#include "export/ui/JTLBelegfelder.h"
#include "settings/ConstTables.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ui/RadioGroup.h"

#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These captions are shared by every field 1 and field 2 group; the booking-text caption serves
// both the invoice panel and the credit-note panel.
const QString cField1 = QStringLiteral("Belegfeld 1");
const QString cField2 = QStringLiteral("Belegfeld 2");
const QString cText = QStringLiteral("Zusätzlich in den Belegtext einsteuern (nur Beleg)");

// Each helper gives the widget an object name so it can be found by name; the parent owns it
// through Qt's parent-child tree.
TRadioGroup* NewGroup(const QString& name, const QString& caption, QWidget* parent)
{
    auto* group = new TRadioGroup(caption, parent);
    group->setObjectName(name);
    return group;
}

QCheckBox* NewCheckBox(const QString& name, const QString& caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

QGroupBox* NewPanel(const QString& name, const QString& caption, QWidget* parent)
{
    auto* panel = new QGroupBox(caption, parent);
    panel->setObjectName(name);
    return panel;
}

// A panel with the two field groups side by side.
QGroupBox* FieldPanel(const QString& name, const QString& caption, const QString& prefix, TRadioGroup*& group1,
                      TRadioGroup*& group2, QWidget* parent)
{
    // The new groups are written back through the reference parameters, so the caller's member
    // pointers are set before the panel is returned.
    QGroupBox* panel = NewPanel(name, caption, parent);
    auto* row = new QHBoxLayout(panel);
    group1 = NewGroup(prefix + QStringLiteral("Belegfeld1"), cField1, panel);
    group2 = NewGroup(prefix + QStringLiteral("Belegfeld2"), cField2, panel);
    row->addWidget(group1, 0, Qt::AlignTop);
    row->addWidget(group2, 0, Qt::AlignTop);
    row->addStretch(1);
    return panel;
}

const TEditionSwitches& Switches()
{
    // Without a global settings object, every switch is read from this default-constructed
    // instance, so the page still lays out and fills.
    static const TEditionSwitches none;
    return GlobalLocal ? GlobalLocal->EditionSwitches : none;
}

}

TFRSetupFibuDocumentfields::TFRSetupFibuDocumentfields(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRSetupFibuDocumentfields"));

    LHeading = new QLabel(QStringLiteral("Belegfelder"), this);
    LHeading->setObjectName(QStringLiteral("LHeading"));
    QFont bold = LHeading->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    LHeading->setFont(bold);

    PGeneral = NewPanel(QStringLiteral("PGeneral"), QStringLiteral("Allgemein Optionen"), this);
    CBNoCustomerNames = NewCheckBox(QStringLiteral("CBNoCustomerNames"),
                                    QStringLiteral("Kundennamen des Belegs nicht im Belegtext an DATEV übertragen"),
                                    PGeneral);
    CBSetDocField1XML = NewCheckBox(
        QStringLiteral("CBSetDocField1XML"),
        QStringLiteral("Die Einstellungen des Belegfeld 1 auch für DATEV Unternehmen Online benutzen"), PGeneral);
    auto* general = new QVBoxLayout(PGeneral);
    general->addWidget(CBNoCustomerNames);
    general->addWidget(CBSetDocField1XML);

    PInvoice = NewPanel(QStringLiteral("PInvoice"), QStringLiteral("Normale Rechnung"), this);
    RGBelegfeld1 = NewGroup(QStringLiteral("RGBelegfeld1"), cField1, PInvoice);
    RGBelegfeld2 = NewGroup(QStringLiteral("RGBelegfeld2"), cField2, PInvoice);
    RGBelegText = NewGroup(QStringLiteral("RGBelegText"), cText, PInvoice);
    CBPaymentInfo = NewCheckBox(QStringLiteral("CBPaymentInfo"), QStringLiteral("Zahlungsinfo. in den Belegtext"),
                                PInvoice);
    CBPurchasePrice = NewCheckBox(QStringLiteral("CBPurchasePrice"), QStringLiteral("EK in den Belegtext"), PInvoice);
    // The grid columns are field 1, field 2, booking text and the option boxes; column 4 takes the
    // spare width, so the four stay packed to the left.
    auto* invoice = new QGridLayout(PInvoice);
    invoice->addWidget(RGBelegfeld1, 0, 0, Qt::AlignTop);
    invoice->addWidget(RGBelegfeld2, 0, 1, Qt::AlignTop);
    invoice->addWidget(RGBelegText, 0, 2, Qt::AlignTop);
    auto* options = new QVBoxLayout;
    options->addWidget(CBPaymentInfo);
    options->addWidget(CBPurchasePrice);
    options->addStretch(1);
    invoice->addLayout(options, 0, 3);
    invoice->setColumnStretch(4, 1);

    PCreditNote = NewPanel(QStringLiteral("PCreditNote"), QStringLiteral("Gutschrift"), this);
    RGVoucherBelegfeld1 = NewGroup(QStringLiteral("RGVoucherBelegfeld1"), cField1, PCreditNote);
    RGVoucherBelegfeld2 = NewGroup(QStringLiteral("RGVoucherBelegfeld2"), cField2, PCreditNote);
    RGVoucherBelegText = NewGroup(QStringLiteral("RGVoucherBelegText"), cText, PCreditNote);
    auto* credit = new QHBoxLayout(PCreditNote);
    credit->addWidget(RGVoucherBelegfeld1, 0, Qt::AlignTop);
    credit->addWidget(RGVoucherBelegfeld2, 0, Qt::AlignTop);
    credit->addWidget(RGVoucherBelegText, 0, Qt::AlignTop);
    credit->addStretch(1);

    PEBay = FieldPanel(QStringLiteral("PEBay"), QStringLiteral("EBay Banküberweisung"), QStringLiteral("RGEBay"),
                       RGEBayBelegfeld1, RGEBayBelegfeld2, this);
    PAmazonInvoice = FieldPanel(QStringLiteral("PAmazonInvoice"), QStringLiteral("Amazon Rechnungen"),
                                QStringLiteral("RGAmazon"), RGAmazonBelegfeld1, RGAmazonBelegfeld2, this);
    PAmazonCreditNote = FieldPanel(QStringLiteral("PAmazonCreditNote"), QStringLiteral("Amazon Gutschriften"),
                                   QStringLiteral("RGAmazonVoucher"), RGAmazonVoucherBelegfeld1,
                                   RGAmazonVoucherBelegfeld2, this);

    PPayment = NewPanel(QStringLiteral("PPayment"), QStringLiteral("Payment <-> Zahlungsziel"), this);
    DBGPayment = new QTableView(PPayment);
    DBGPayment->setObjectName(QStringLiteral("DBGPayment"));
    auto* paymentModel = new QStandardItemModel(0, 4, DBGPayment);
    paymentModel->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Zahlungsart"),
                                             QStringLiteral("übertragen"), QStringLiteral("Zahlungsziel in Tagen")});
    DBGPayment->setModel(paymentModel);
    // The ID column stays hidden; Layout hides it again each time it runs.
    DBGPayment->setColumnHidden(0, true);
    DBGPayment->horizontalHeader()->setStretchLastSection(true);
    SBPayment = new QToolButton(PPayment);
    SBPayment->setObjectName(QStringLiteral("SBPayment"));
    SBPayment->setVisible(false);
    auto* payment = new QVBoxLayout(PPayment);
    payment->addWidget(DBGPayment);
    payment->addWidget(SBPayment, 0, Qt::AlignLeft);

    // The left column stacks the field panels, with the Amazon panels side by side at the bottom,
    // and takes all the stretch; the payment panel sits on the right.
    auto* left = new QVBoxLayout;
    left->addWidget(PGeneral);
    left->addWidget(PInvoice);
    left->addWidget(PCreditNote);
    left->addWidget(PEBay);
    auto* amazon = new QHBoxLayout;
    amazon->addWidget(PAmazonInvoice);
    amazon->addWidget(PAmazonCreditNote);
    left->addLayout(amazon);
    left->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(left, 1);
    body->addWidget(PPayment);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LHeading);
    layout->addLayout(body, 1);
}

TFRSetupFibuDocumentfields::~TFRSetupFibuDocumentfields() = default;

void TFRSetupFibuDocumentfields::Layout()
{
    const TEditionSwitches& s = Switches();
    const int kind = s.SourceKind;
    const int variant = s.SourceVariant;
    PEBay->setVisible(kind == 1);
    PCreditNote->setVisible(kind == 0 || kind == 3 || kind == 9 || kind == 11 || variant == 1 || variant == 3
                            || variant == 5 || variant == 6);
    PAmazonInvoice->setVisible(true);
    PAmazonCreditNote->setVisible(true);
    // Kind 0 and kinds 9 to 11 hide the general panel; kind 12, for example, shows it.
    PGeneral->setVisible(kind != 0 && (kind < 9 || kind > 11));
    // E.g. kind 2 shows the payment panel, while kind 12 hides it.
    PPayment->setVisible(kind != 0 && kind != 1 && kind != 3 && kind != 7 && (kind < 9 || kind > 12));
    // Both booking-text groups are hidden on every layout; TJTLBelegfelder and
    // FillCreditNoteFieldChoices show them again when they fill them.
    RGBelegText->setVisible(false);
    RGVoucherBelegText->setVisible(false);
    CBPaymentInfo->setVisible(!s.SalesPageOff && (variant == 1 || variant == 2 || kind == 0 || kind == 7));
    CBPurchasePrice->setVisible(!s.SalesPageOff && kind == 0);
    // This option box is always hidden here, while Load and Save still copy its checked state.
    CBSetDocField1XML->setVisible(false);
    DBGPayment->setColumnHidden(0, true);
    SBPayment->setVisible(false);
}

void TFRSetupFibuDocumentfields::Bind(TRadioGroup* group, const QVector<TBFMenu>& choices)
{
    // The list's full size is passed as the count, so TBFVisual keeps at most its first MaxChoices
    // entries.
    m_bindings.push_back(std::make_unique<TBFVisual>(group, int(choices.size()), choices));
}

void TFRSetupFibuDocumentfields::FillChoices()
{
    // Layout runs first so that the fills below can show the booking-text groups it hides; the
    // reverse order would leave them hidden.
    Layout();
    // Dropping the old bindings first lets FillChoices run again without keeping stale bindings to
    // groups that are refilled below.
    m_invoiceFields.reset();
    m_bindings.clear();
    const TEditionSwitches& s = Switches();
    // With the sales page off, the invoice groups get the restricted lists and field 1 is
    // disabled; Save then writes fixed values instead of reading bindings.
    if (s.SalesPageOff) {
        Bind(RGBelegfeld1, RestrictedInvoiceField1Choices());
        Bind(RGBelegfeld2, RestrictedInvoiceField2Choices());
        RGBelegfeld1->setEnabled(false);
    }
    // Only source kind 0 fills the invoice, credit-note and Amazon groups. When the sales page is
    // off as well, the invoice binding refills the same two groups with the full invoice lists.
    if (s.SourceKind == 0) {
        m_invoiceFields = std::make_unique<TJTLBelegfelder>(RGBelegfeld1, RGBelegfeld2, RGBelegText);
        FillCreditNoteFieldChoices(RGVoucherBelegfeld1, RGVoucherBelegfeld2, RGVoucherBelegText);
        if (!s.SalesPageOff) {
            Bind(RGAmazonBelegfeld1, InvoiceField1Choices());
            Bind(RGAmazonBelegfeld2, InvoiceField2Choices());
            Bind(RGAmazonVoucherBelegfeld1, CreditNoteField1Choices());
            Bind(RGAmazonVoucherBelegfeld2, CreditNoteField2Choices());
        }
    }
    if (s.OnlineAccounting)
        RGBelegText->setTitle(QStringLiteral("Zusätzlich in den Kundennamen einsteuern (XML)"));
}

void TFRSetupFibuDocumentfields::Load()
{
    if (!GlobalLocal)
        return;
    const TEditionSwitches& s = GlobalLocal->EditionSwitches;
    TGloDATEV& datev = *GlobalLocal->DATEV;
    const TGloJTL& jtl = *GlobalLocal->JTL;
    // The XML option and the two booking-text options load in every edition; the field choices
    // load only when the fields are unlocked and the source kind is 0.
    CBSetDocField1XML->setChecked(datev.XMLParameter.SetDocField1);
    if (!s.DocFieldsLocked && s.SourceKind == 0) {
        CBNoCustomerNames->setChecked(jtl.UseBelegText);
        // Credit notes come before invoices because settling unknown choices may rewrite the
        // stored invoice field 1, which SetChoices then selects.
        SelectCreditNoteFieldChoices(RGVoucherBelegfeld1, RGVoucherBelegfeld2, RGVoucherBelegText);
        if (m_invoiceFields)
            m_invoiceFields->SetChoices(datev.Belegfeld1, datev.Belegfeld2, datev.BelegText);
    }
    CBPaymentInfo->setChecked(datev.BelegTextPaymentInfo);
    CBPurchasePrice->setChecked(datev.BelegTextPurchasePrice);
}

void TFRSetupFibuDocumentfields::Save()
{
    if (!GlobalLocal)
        return;
    const TEditionSwitches& s = GlobalLocal->EditionSwitches;
    TGloDATEV& datev = *GlobalLocal->DATEV;
    TGloJTL& jtl = *GlobalLocal->JTL;
    datev.XMLParameter.SetDocField1 = CBSetDocField1XML->isChecked();
    // Locked document fields keep their stored values; only the three option boxes are written.
    if (!s.DocFieldsLocked) {
        if (s.SalesPageOff) {
            // Field 1 is fixed to dfsOrderNo. Field 2 stores dfsText only when item 1 is selected;
            // any other index, including none, stores dfsNoEntry.
            datev.Belegfeld1 = dfsOrderNo;
            datev.Belegfeld2 = RGBelegfeld2->ItemIndex() == 1 ? dfsText : dfsNoEntry;
        } else if (s.SourceKind == 0) {
            jtl.UseBelegText = CBNoCustomerNames->isChecked();
            // Invoice values are read before the credit-note ones; without an invoice binding, the
            // three stored invoice values stay untouched.
            if (m_invoiceFields)
                m_invoiceFields->GetChoices(datev.Belegfeld1, datev.Belegfeld2, datev.BelegText);
            StoreCreditNoteFieldChoices(RGVoucherBelegfeld1, RGVoucherBelegfeld2, RGVoucherBelegText);
        }
    }
    datev.BelegTextPaymentInfo = CBPaymentInfo->isChecked();
    datev.BelegTextPurchasePrice = CBPurchasePrice->isChecked();
}
