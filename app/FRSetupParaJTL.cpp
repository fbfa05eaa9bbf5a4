/*
 * Builds the settings page for the JTL export and moves its values between the widgets and
 * GlobalLocal->JTL. The constructor lays out five group boxes in a vertical layout: document
 * numbers, customer numbers, accounting output, purchase and document options. InitFrame sets
 * which of them are shown. LoadFromSettings fills the widgets, and SaveToSettings copies every
 * widget back, hidden ones included, so hidden options keep their loaded values. Both do nothing
 * while GlobalLocal or its JTL block is missing. Two buttons open the bill-date dialog and drop
 * the interface's extra purchase table through the PurchaseTable callables.
 */
#include "app/FRSetupParaJTL.h"

#include "erp/ui/MDLSetBillDate.h"

#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Returns the same pointer with its concrete type, so a widget can be created, named and stored in
// a member in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The parent takes ownership of the check box, so Qt deletes it together with the frame.
QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

// The range is inclusive, and QSpinBox clamps any value set outside it. A stored 30 therefore
// loads as 25, and SaveToSettings then writes 25 back.
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi)
{
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    return s;
}

// A plain line edit owned by the parent and named for lookup by object name.
QLineEdit* Edit(QWidget* parent, const char* name)
{
    return Named(new QLineEdit(parent), name);
}

// Joins the given lines with line breaks for a multi-line tooltip. fromUtf8 is used because
// several hint texts contain umlauts.
QString Hint(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* line : lines)
        l << QString::fromUtf8(line);
    return l.join('\n');
}
}

// Every widget and layout below gets a parent in this frame, so nothing here needs deleting by
// hand.
TFRSetupParaJTL::TFRSetupParaJTL(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRSetupParaJTL"));
    auto* layout = new QVBoxLayout(this);

    // Document numbers.
    PFRJTLSetupOrders = Named(new QGroupBox(QStringLiteral("Optionen für die Belegnummern"), this), "PFRJTLSetupOrders");
    // Column 0 and 1 hold the three prefix labels and edits. Column 2 holds the sales trimming
    // panel and column 3 the purchase trimming panel, each spanning rows 0 to 4.
    auto* orders = new QGridLayout(PFRJTLSetupOrders);
    orders->addWidget(new QLabel(QStringLiteral("Prefix"), PFRJTLSetupOrders), 0, 0, 1, 2);
    orders->addWidget(new QLabel(QStringLiteral("Rechnungs-Prefix"), PFRJTLSetupOrders), 1, 0);
    EBillPrefix = Edit(PFRJTLSetupOrders, "EBillPrefix");
    orders->addWidget(EBillPrefix, 1, 1);
    orders->addWidget(new QLabel(QStringLiteral("Gutschriften-Prefix"), PFRJTLSetupOrders), 2, 0);
    EStornoPrefix = Edit(PFRJTLSetupOrders, "EStornoPrefix");
    orders->addWidget(EStornoPrefix, 2, 1);
    orders->addWidget(new QLabel(QStringLiteral("Auftrags-Prefix"), PFRJTLSetupOrders), 3, 0);
    EOrderPrefix = Edit(PFRJTLSetupOrders, "EOrderPrefix");
    orders->addWidget(EOrderPrefix, 3, 1);

    // An unnamed inner widget. Unlike the purchase counterpart, InitFrame never hides it.
    auto* sales = new QWidget(PFRJTLSetupOrders);
    auto* salesLayout = new QGridLayout(sales);
    salesLayout->addWidget(new QLabel(QStringLiteral("Belegnummer beschneiden (Verkauf)"), sales), 0, 0, 1, 2);
    salesLayout->addWidget(new QLabel(QStringLiteral("Beleg-Nr ab Position"), sales), 1, 0);
    // Position from which the sales document number is kept, limited to 0..25.
    SPBillfromPos = Spin(sales, "SPBillfromPos", 0, 25);
    salesLayout->addWidget(SPBillfromPos, 1, 1);
    salesLayout->addWidget(new QLabel(QStringLiteral("maximale Länge der Beleg-Nr\n(0 = keine Begrenzung)"), sales), 2, 0);
    // 0 stands for no length limit, as its label says.
    SPMaxBillLength = Spin(sales, "SPMaxBillLength", 0, 25);
    salesLayout->addWidget(SPMaxBillLength, 2, 1);
    CBJTLOnlyNumInOrderNo = Check(sales, "CBJTLOnlyNumInOrderNo", QStringLiteral("Alle Buchstaben aus den Belegnummer entfernen"));
    salesLayout->addWidget(CBJTLOnlyNumInOrderNo, 3, 0, 1, 2);
    CBDocFieldTruncAlsoappliestoOrderno = Check(sales, "CBDocFieldTruncAlsoappliestoOrderno",
                                                QStringLiteral("Die Regel gilt auch für die Auftragsnummer"));
    salesLayout->addWidget(CBDocFieldTruncAlsoappliestoOrderno, 4, 0, 1, 2);
    orders->addWidget(sales, 0, 2, 5, 1);

    // Named and kept in a member because InitFrame shows it only for the purchase variant.
    PPurchaseDocNo = Named(new QWidget(PFRJTLSetupOrders), "PPurchaseDocNo");
    auto* purchaseNo = new QVBoxLayout(PPurchaseDocNo);
    purchaseNo->addWidget(new QLabel(QStringLiteral("Belegnummer beschneiden (Einkauf)"), PPurchaseDocNo));
    CBJTLPurchaseOnlyNumInOrderNo = Check(PPurchaseDocNo, "CBJTLPurchaseOnlyNumInOrderNo",
                                          QStringLiteral("Alle Buchstaben aus den Belegnummer entfernen"));
    purchaseNo->addWidget(CBJTLPurchaseOnlyNumInOrderNo);
    CBPurDocFieldTruncAlsoappliestoOrderno = Check(PPurchaseDocNo, "CBPurDocFieldTruncAlsoappliestoOrderno",
                                                   QStringLiteral("Die Regel gilt auch für die Auftragsnummer"));
    purchaseNo->addWidget(CBPurDocFieldTruncAlsoappliestoOrderno);
    // The stretch keeps the two purchase check boxes at the top of the tall cell.
    purchaseNo->addStretch(1);
    orders->addWidget(PPurchaseDocNo, 0, 3, 5, 1);
    layout->addWidget(PFRJTLSetupOrders);

    // Customers.
    PFRJTLSetupCustomers = Named(new QGroupBox(QStringLiteral("Kundendaten"), this), "PFRJTLSetupCustomers");
    auto* customers = new QGridLayout(PFRJTLSetupCustomers);
    customers->addWidget(new QLabel(QStringLiteral("Kunden-Nr ab Position"), PFRJTLSetupCustomers), 0, 0);
    SPCUfromPos = Spin(PFRJTLSetupCustomers, "SPCUfromPos", 0, 25);
    customers->addWidget(SPCUfromPos, 0, 1);
    CBJTLOnlyNumInCust = Check(PFRJTLSetupCustomers, "CBJTLOnlyNumInCust",
                               QStringLiteral("Alle Buchstaben aus dem Kundennummernfeld entfernen"));
    customers->addWidget(CBJTLOnlyNumInCust, 1, 0, 1, 2);
    // Chooses where the customer number of the document export comes from.
    RGCustNoOrg = Named(new QGroupBox(QStringLiteral("Kundennummer des Beleg-Exports"), PFRJTLSetupCustomers), "RGCustNoOrg");
    auto* custNo = new QVBoxLayout(RGCustNoOrg);
    // The button group is exclusive by default and is owned by the group box. Its ids are the
    // values stored in CustNoOrg.
    RGCustNoOrgGroup = new QButtonGroup(RGCustNoOrg);
    RGCustNoOrgGroup->setObjectName(QStringLiteral("RGCustNoOrgGroup"));
    auto* fromBill = Named(new QRadioButton(QStringLiteral("aus der Rechnung"), RGCustNoOrg), "RBCustNoFromBill");
    auto* fromCustomer = Named(new QRadioButton(QStringLiteral("aus dem Kunden"), RGCustNoOrg), "RBCustNoFromCustomer");
    // Id 0 is "from the bill" and id 1 is "from the customer". LoadFromSettings looks a button up
    // by the stored number, and SaveToSettings reads checkedId.
    RGCustNoOrgGroup->addButton(fromBill, 0);
    RGCustNoOrgGroup->addButton(fromCustomer, 1);
    custNo->addWidget(fromBill);
    custNo->addWidget(fromCustomer);
    customers->addWidget(RGCustNoOrg, 0, 2, 2, 1);
    layout->addWidget(PFRJTLSetupCustomers);

    // Accounting output.
    PFRJTLSetupDatev = Named(new QGroupBox(QStringLiteral("FiBu Ausgabe"), this), "PFRJTLSetupDatev");
    auto* datev = new QVBoxLayout(PFRJTLSetupDatev);
    datev->addWidget(new QLabel(QStringLiteral("Beleg-Parameter"), PFRJTLSetupDatev));
    CBVoucherpositive = Check(PFRJTLSetupDatev, "CBVoucherpositive", QStringLiteral("Gutschriften mit positiven Vorzeichen buchen"));
    datev->addWidget(CBVoucherpositive);
    CBIgnoreVATIDIfVATNot0 = Check(PFRJTLSetupDatev, "CBIgnoreVATIDIfVATNot0",
                                   QStringLiteral("Belege mit Positionen Ust > 0% wird eine vorhandene UStID igoniert"));
    CBIgnoreVATIDIfVATNot0->setToolTip(Hint({"Ist der Beleg mit einer Umsatzsteuer > 0% berechnet, ",
                                             "wird der Eintrag \"hat einen UStID\" auf nein gesetzt."}));
    datev->addWidget(CBIgnoreVATIDIfVATNot0);
    CBPaymentSearchValueIgnore = Check(PFRJTLSetupDatev, "CBPaymentSearchValueIgnore",
                                       QStringLiteral("Bei der Belegsuche (Zahlungen) den Betrag ignorieren"));
    datev->addWidget(CBPaymentSearchValueIgnore);
    // Caption for the order attribute key entered in the line edit below.
    datev->addWidget(new QLabel(QStringLiteral("Bestell-Attribut um die USt-ID bei Streckengeschäften zu deaktivieren"),
                                PFRJTLSetupDatev));
    EBestellungAttributeKey = Edit(PFRJTLSetupDatev, "EBestellungAttributeKey");
    datev->addWidget(EBestellungAttributeKey);
    datev->addWidget(new QLabel(QStringLiteral("LS-POS Kasse"), PFRJTLSetupDatev));
    CBLSPosIgnoreRUECKGABE = Check(PFRJTLSetupDatev, "CBLSPosIgnoreRUECKGABE",
                                   QStringLiteral("RÜCKGABE Artikel-Positionen ignorieren"));
    datev->addWidget(CBLSPosIgnoreRUECKGABE);
    layout->addWidget(PFRJTLSetupDatev);

    // Purchase.
    PFRJTLPurchase = Named(new QGroupBox(QStringLiteral("Einkauf"), this), "PFRJTLPurchase");
    // A form layout, so all rows but the supplier exclusion span the full width.
    auto* purchase = new QFormLayout(PFRJTLPurchase);
    CBDateEKOrder = Check(PFRJTLPurchase, "CBDateEKOrder", QStringLiteral("Datum aus dem Info-Feld des Einkaufsbelegs"));
    purchase->addRow(CBDateEKOrder);
    CBPurchaseForeignCurreny = Check(PFRJTLPurchase, "CBPurchaseForeignCurreny", QStringLiteral("Einkaufsbelege in Fremdwährung"));
    purchase->addRow(CBPurchaseForeignCurreny);
    CBPurchaseShippingDate = Check(PFRJTLPurchase, "CBPurchaseShippingDate",
                                   QStringLiteral("Einkaufsrechungen mit Leistungsdatum übertragen"));
    purchase->addRow(CBPurchaseShippingDate);
    CBPurDocsReleasedForPayment = Check(PFRJTLPurchase, "CBPurDocsReleasedForPayment",
                                        QStringLiteral("auch \"zur Zahlung freigegebene\" Einkaufsbelege exportieren"));
    CBPurDocsReleasedForPayment->setToolTip(
        Hint({"Es werden nur \"gebuchte\" Belege exportiert.", "Nur diese können in der WaWi nicht mehr verändert werden.",
              "Mit dieser Option werden auch Belege, die \"zur Zahlung freigegeben\" sind exportiert.",
              "Achten Sie bitte darauf, dass dies NICHT mehr verändert werden."}));
    purchase->addRow(CBPurDocsReleasedForPayment);
    EExcludeSupplier = Edit(PFRJTLPurchase, "EExcludeSupplier");
    EExcludeSupplier->setToolTip(Hint({"Es ist möglich einen oder mehrere Liefernaten auszuschließen.",
                                       "Mehrere Liefernaten müssen durch ein ; getrennt eingetragen werden."}));
    // The tooltip above asks for several suppliers to be separated by ";". The text is stored as
    // entered.
    purchase->addRow(QStringLiteral("Lieferanten ausschließen"), EExcludeSupplier);
    SBDeletePurchaseTable = Named(new QPushButton(QStringLiteral("Zusätzliche Einkaufstabelle löschen"), PFRJTLPurchase),
                                  "SBDeletePurchaseTable");
    SBDeletePurchaseTable->setToolTip(
        Hint({"Sollen nur die noch nicht exportierten Einkaufsbelege exportiert werden,",
              "Legt die Schnittstelle zusätzlich einen Tabelle in der JTL Datenbank an.",
              "Diese kann hier wieder gelöscht werden."}));
    purchase->addRow(SBDeletePurchaseTable);
    // The handler checks the table name before it drops anything.
    connect(SBDeletePurchaseTable, &QPushButton::clicked, this, &TFRSetupParaJTL::SBDeletePurchaseTableClick);
    SBSetBillDate = Named(new QPushButton(QStringLiteral("Rechnungsdatum setzen"), PFRJTLPurchase), "SBSetBillDate");
    SBSetBillDate->setToolTip(Hint({"Setzt das Rechnungsdatum der Rechnungen aus der Bestelldatei",
                                    "des Web-Shops (orders_data.xml) auf das Bestelldatum."}));
    purchase->addRow(SBSetBillDate);
    connect(SBSetBillDate, &QPushButton::clicked, this, &TFRSetupParaJTL::SBSetBillDateClick);
    layout->addWidget(PFRJTLPurchase);

    // Document options.
    Panel5 = Named(new QGroupBox(QStringLiteral("Beleg Optionen"), this), "Panel5");
    auto* options = new QGridLayout(Panel5);
    CBAllOrders = Check(Panel5, "CBAllOrders", QStringLiteral("Belege aller Firmen auslesen"));
    options->addWidget(CBAllOrders, 0, 0, 1, 2);
    CBIgnoreVoucher0 = Check(Panel5, "CBIgnoreVoucher0", QStringLiteral("Gutschriften mit dem Wert 0 ignorieren"));
    options->addWidget(CBIgnoreVoucher0, 1, 0, 1, 2);
    CBIgnoreInvoice0 = Check(Panel5, "CBIgnoreInvoice0", QStringLiteral("Rechnungen mit dem Wert 0 ignorieren"));
    options->addWidget(CBIgnoreInvoice0, 2, 0, 1, 2);
    CBIgnoreVoucher = Check(Panel5, "CBIgnoreVoucher", QStringLiteral("Gutscheine im Beleg ignorieren"));
    options->addWidget(CBIgnoreVoucher, 3, 0, 1, 2);
    options->addWidget(new QLabel(QStringLiteral("Nachkommastellen für Preise"), Panel5), 4, 0);
    // Decimal places for prices, limited to 2..6. A stored precision outside this range is clamped
    // on load.
    SPNachkommastellen = Spin(Panel5, "SPNachkommastellen", 2, 6);
    options->addWidget(SPNachkommastellen, 4, 1);
    CBAllPositionen = Check(Panel5, "CBAllPositionen", QStringLiteral("Alle Beleg-Positionen anzeigen"));
    // Row 5 pairs the check box with an explanatory label in column 1 instead of spanning both
    // columns.
    options->addWidget(CBAllPositionen, 5, 0);
    options->addWidget(new QLabel(QStringLiteral("(auch Menge = 0 oder Preis = 0)"), Panel5), 5, 1);
    CBIgnoreDocsWithoutPos = Check(Panel5, "CBIgnoreDocsWithoutPos", QStringLiteral("Belege ohne Positionen ignorieren"));
    options->addWidget(CBIgnoreDocsWithoutPos, 6, 0, 1, 2);
    CBCorrectionOfShippingCountry = Check(Panel5, "CBCorrectionOfShippingCountry",
                                          QStringLiteral("Korrektur des Versandlands bei eingetragener USTID des Händlers"));
    CBCorrectionOfShippingCountry->setToolTip(
        Hint({"Es gibt Fälle in der JTL WaWi, bei denen widersprüchliche Informationen hinterlegt sind.",
              "z.B. Versandland DE. Aber für die steuerliche Betrachung ist eine polnische UStID hinterlegt.",
              "In diesem Fall geht die Schnittstelle davon aus, dass das Versandland DE falsch ist.",
              "Diese Korrektur kann an dieser Stelle deaktiviert werden."}));
    options->addWidget(CBCorrectionOfShippingCountry, 7, 0, 1, 2);
    // These three radio buttons are in no QButtonGroup. They are mutually exclusive only because
    // they share the parent "source" (Qt auto-exclusivity).
    auto* source = new QGroupBox(QStringLiteral("Quelle der UstID"), Panel5);
    auto* sourceLayout = new QVBoxLayout(source);
    RBSourceVATIDShipping = Named(new QRadioButton(QStringLiteral("Nur aus der Lieferadresse"), source), "RBSourceVATIDShipping");
    RBSourceVATIDShippingBill = Named(new QRadioButton(QStringLiteral("Nur aus der Lieferadresse und Rechnungsadresse"), source),
                                      "RBSourceVATIDShippingBill");
    RBSourceVATIDAll = Named(new QRadioButton(QStringLiteral("aus der Liefer- und Rechnungs- und Kundenadresse"), source),
                             "RBSourceVATIDAll");
    sourceLayout->addWidget(RBSourceVATIDShipping);
    sourceLayout->addWidget(RBSourceVATIDShippingBill);
    sourceLayout->addWidget(RBSourceVATIDAll);
    // Spans all eight option rows in column 2.
    options->addWidget(source, 0, 2, 8, 1);
    layout->addWidget(Panel5);
    // The trailing stretch keeps the group boxes packed at the top when the page is taller than
    // its content.
    layout->addStretch(1);
}

// Call after construction and before showing the page. After this call PPurchaseDocNo follows the
// purchase flag, while PFRJTLPurchase and PFRJTLSetupDatev end up hidden.
void TFRSetupParaJTL::InitFrame(bool purchase)
{
    PFRJTLPurchase->setVisible(purchase);
    PPurchaseDocNo->setVisible(purchase);
    // Without GlobalLocal the flag counts as false, so the payment search option is hidden. It is
    // still loaded and saved.
    const bool beta = GlobalLocal && GlobalLocal->Flags->Beta;
    CBPaymentSearchValueIgnore->setVisible(beta);
    // Neither the accounting output nor the purchase options belong to this edition.
    PFRJTLPurchase->setVisible(false);
    PFRJTLSetupDatev->setVisible(false);
}

// Without settings it returns at once, leaving every widget at its constructed default.
void TFRSetupParaJTL::LoadFromSettings()
{
    if (!GlobalLocal || !GlobalLocal->JTL)
        return;
    const TGloJTL& j = *GlobalLocal->JTL;
    EBillPrefix->setText(j.Numbers.Prefix.BillPrefix);
    EStornoPrefix->setText(j.Numbers.Prefix.CreditPrefix);
    EOrderPrefix->setText(j.Numbers.Prefix.OrderPrefix);
    SPBillfromPos->setValue(j.Numbers.BillNoFromPos);
    SPMaxBillLength->setValue(j.Numbers.MaxInvoiceLength);
    CBJTLOnlyNumInOrderNo->setChecked(j.Numbers.OnlyNumInOrderNo);
    CBDocFieldTruncAlsoappliestoOrderno->setChecked(j.Numbers.RulesAlsoForOrderNo);
    CBJTLPurchaseOnlyNumInOrderNo->setChecked(j.Numbers.PurchaseOnlyNumInOrderNo);
    CBPurDocFieldTruncAlsoappliestoOrderno->setChecked(j.Numbers.PurchaseRulesAlsoForOrderNo);

    SPCUfromPos->setValue(j.CustNoFromPos);
    CBJTLOnlyNumInCust->setChecked(j.OnlyNumInCust);
    // Kept for SaveToSettings. For a stored value such as 5, button(5) returns null and no radio
    // is checked here, and checkedId later yields -1.
    m_loadedCustNoOrg = j.CustNoOrg;
    if (QAbstractButton* b = RGCustNoOrgGroup->button(j.CustNoOrg))
        b->setChecked(true);

    CBVoucherpositive->setChecked(j.BookPositive);
    CBIgnoreVATIDIfVATNot0->setChecked(j.Order.IgnoreVATIDIfVATNot0);
    CBPaymentSearchValueIgnore->setChecked(j.PaymentSearchValueIgnore);
    EBestellungAttributeKey->setText(j.OrderAttribNoVatID);
    CBLSPosIgnoreRUECKGABE->setChecked(j.LSPOSIgnoreRueckgabe);

    // These purchase fields are loaded even while their group is hidden by InitFrame, so saving
    // writes them back unchanged.
    CBDateEKOrder->setChecked(j.Purchase.DateFromInfoField);
    CBPurchaseForeignCurreny->setChecked(j.Purchase.ForeignCurrency);
    CBPurchaseShippingDate->setChecked(j.Purchase.WithShippingDate);
    CBPurDocsReleasedForPayment->setChecked(j.Purchase.ReleasedForPayment);
    EExcludeSupplier->setText(j.Purchase.ExcludeSupplier);

    CBAllOrders->setChecked(j.ExportAllOrdersAllClients);
    CBIgnoreVoucher0->setChecked(j.VoucherIgnore0);
    CBIgnoreInvoice0->setChecked(j.Order.Ignore0);
    CBIgnoreVoucher->setChecked(j.Order.IgnoreVoucher);
    // The spin box clamps the stored precision to 2..6.
    SPNachkommastellen->setValue(j.Precision);
    // This check box is bound to Order.BillNoFromPos, and SaveToSettings writes the same field.
    CBAllPositionen->setChecked(j.Order.BillNoFromPos);
    CBIgnoreDocsWithoutPos->setChecked(j.IgnoreDocsWithoutPos);
    CBCorrectionOfShippingCountry->setChecked(j.Order.CorrectionOfShipCountry);
    // 0 selects shipping only and 2 selects all addresses. Every other value, including 1, selects
    // shipping plus bill address.
    switch (j.Order.SourceVATID) {
    case 0: RBSourceVATIDShipping->setChecked(true); break;
    case 2: RBSourceVATIDAll->setChecked(true); break;
    default: RBSourceVATIDShippingBill->setChecked(true); break;
    }
}

// Without settings nothing is written. Otherwise every field is taken from its widget, so Load
// must have run first or the widget defaults overwrite the stored values.
void TFRSetupParaJTL::SaveToSettings()
{
    if (!GlobalLocal || !GlobalLocal->JTL)
        return;
    TGloJTL& j = *GlobalLocal->JTL;
    j.Numbers.Prefix.BillPrefix = EBillPrefix->text();
    j.Numbers.Prefix.CreditPrefix = EStornoPrefix->text();
    j.Numbers.Prefix.OrderPrefix = EOrderPrefix->text();
    j.Numbers.BillNoFromPos = SPBillfromPos->value();
    j.Numbers.MaxInvoiceLength = SPMaxBillLength->value();
    j.Numbers.OnlyNumInOrderNo = CBJTLOnlyNumInOrderNo->isChecked();
    j.Numbers.RulesAlsoForOrderNo = CBDocFieldTruncAlsoappliestoOrderno->isChecked();
    j.Numbers.PurchaseOnlyNumInOrderNo = CBJTLPurchaseOnlyNumInOrderNo->isChecked();
    j.Numbers.PurchaseRulesAlsoForOrderNo = CBPurDocFieldTruncAlsoappliestoOrderno->isChecked();

    j.CustNoFromPos = SPCUfromPos->value();
    j.OnlyNumInCust = CBJTLOnlyNumInCust->isChecked();
    // No choice made (an unknown stored index): the stored value stays.
    const int custNo = RGCustNoOrgGroup->checkedId();
    // checkedId is 0 or 1 here, so the narrowing to qint16 cannot overflow.
    j.CustNoOrg = custNo >= 0 ? qint16(custNo) : m_loadedCustNoOrg;

    j.BookPositive = CBVoucherpositive->isChecked();
    j.Order.IgnoreVATIDIfVATNot0 = CBIgnoreVATIDIfVATNot0->isChecked();
    j.PaymentSearchValueIgnore = CBPaymentSearchValueIgnore->isChecked();
    j.OrderAttribNoVatID = EBestellungAttributeKey->text();
    j.LSPOSIgnoreRueckgabe = CBLSPosIgnoreRUECKGABE->isChecked();

    j.Purchase.DateFromInfoField = CBDateEKOrder->isChecked();
    j.Purchase.ForeignCurrency = CBPurchaseForeignCurreny->isChecked();
    j.Purchase.WithShippingDate = CBPurchaseShippingDate->isChecked();
    j.Purchase.ReleasedForPayment = CBPurDocsReleasedForPayment->isChecked();
    j.Purchase.ExcludeSupplier = EExcludeSupplier->text();

    j.ExportAllOrdersAllClients = CBAllOrders->isChecked();
    j.VoucherIgnore0 = CBIgnoreVoucher0->isChecked();
    j.Order.Ignore0 = CBIgnoreInvoice0->isChecked();
    j.Order.IgnoreVoucher = CBIgnoreVoucher->isChecked();
    // The spin range 2..6 fits qint16.
    j.Precision = qint16(SPNachkommastellen->value());
    j.Order.BillNoFromPos = CBAllPositionen->isChecked();
    j.IgnoreDocsWithoutPos = CBIgnoreDocsWithoutPos->isChecked();
    j.Order.CorrectionOfShipCountry = CBCorrectionOfShippingCountry->isChecked();
    // Inverse of the switch in LoadFromSettings. When no radio is checked, for example if Load
    // returned early, the value written is 2.
    j.Order.SourceVATID = RBSourceVATIDShipping->isChecked() ? 0 : RBSourceVATIDShippingBill->isChecked() ? 1 : 2;
}

// Runs the dialog modally and ignores its result. Whatever it changes, it changes itself.
void TFRSetupParaJTL::SBSetBillDateClick()
{
    TMDLSetBillDate dialog(this);
    dialog.exec();
}

void TFRSetupParaJTL::SBDeletePurchaseTableClick()
{
    const QString caption = QStringLiteral("JTL Einkauf");
    // All three callables must be set, otherwise the click does nothing and shows no message.
    if (!PurchaseTable.TableName || !PurchaseTable.Exists || !PurchaseTable.Drop)
        return;
    // The name that the reader resolves for the purchase table.
    const QString table = PurchaseTable.TableName();
    // Only the program's own table may be dropped, whatever name the reader resolves.
    if (table.compare(cOwnPurchaseTableName, Qt::CaseInsensitive) != 0) {
        WriteLog(QStringLiteral("Einkaufstabelle nicht gelöscht, unbekannter Tabellenname: ") + table);
        return;
    }
    // The existence check and the drop both use the program's own name, not the resolved one. The
    // table is dropped only after a yes, and the result of Drop is not examined.
    if (PurchaseTable.Exists(cOwnPurchaseTableName)) {
        if (AskYesNo(caption, QStringLiteral("Soll die zusätzliche Einkaufstabelle der Schnittstelle\n"
                                             "wirklich gelöscht werden?")))
            PurchaseTable.Drop(cOwnPurchaseTableName);
    } else {
        // Shown when there is nothing to drop, for example before any purchase export has created
        // the table.
        ShowMessageBox(caption, QStringLiteral("Die zusätzliche Einkaufstabelle existiert noch nicht!"),
                       TMsgDlgType::Information);
    }
}
