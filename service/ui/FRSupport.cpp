/*
 * Builds the support form and sends its case through the service client. On first use, Init fills
 * two in-memory tables: TAModul lists the offered modules in the same order as the module combo
 * box, and TASupportSettings holds one row whose Modul field follows the combo's choice through
 * ModuleChosen. BBSaveClick reads that field together with the form's text fields and passes them
 * to SendSupportCase. Typing in the case text enables the send button, and each Init or send
 * attempt disables it again.
 */
#include "service/ui/FRSupport.h"

#include "service/COMMySQL.h"
#include "service/ChangeLog.h"
#include "service/ui/UserMessagePrompt.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/MemTable.h"
#include "base/ui/Prompt.h"
#include "base/ui/Divider.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString Tr(const char* text)
{
    return QCoreApplication::translate("UNSUPPORT", text);
}

// Pairs a module identifier with its untranslated German name; ModuleName searches kModules by ID,
// so the order of entries does not matter for lookups.
struct TModuleName {
    int ID;
    const char* Name;
};

const TModuleName kModules[] = {
    {100, "Allgemeiner Fall"}, {300, "DATEV CSV Export"}, {301, "DATEV Unternehmen Online Export"},
    {303, "BMD Export"}, {304, "Sage Export"}, {305, "Agenda Export"}, {306, "VOP Export"},
    {501, "Adyen Zahlungs Verarbeitung"}, {502, "Amazon Seller Central Verarbeitung"},
    {503, "Amazon Payment Verarbeitung"}, {504, "BillSafe Verarbeitung"}, {539, "BOL Verarbeitung"},
    {505, "CDiscount Verarbeitung"}, {506, "Check24 Verarbeitung"}, {507, "Concardis Verarbeitung"},
    {508, "CreFo Verarbeitung"}, {509, "EBay Payment Verarbeitung"}, {530, "Etsy Verarbeitung"},
    {534, "Galaxus Verarbeitung"}, {535, "Hood Verarbeitung"}, {511, "Idealo Verarbeitung"},
    {531, "iPayment Verarbeitung"}, {523, "Kaufland Verarbeitung"}, {512, "Klarna Verarbeitung"},
    {536, "Limango Verarbeitung"}, {513, "ManoMano Verarbeitung"}, {540, "Metro Verarbeitung"},
    {537, "Mirakl Verarbeitung"}, {514, "Mollie Verarbeitung"}, {515, "MT940 Verarbeitung"},
    {533, "Netto Verarbeitung"}, {516, "NovalNet Verarbeitung"}, {517, "Otto Verarbeitung"},
    {518, "Paydirect Verarbeitung"}, {520, "PayPal Verarbeitung"}, {521, "Kasse Verarbeitung"},
    {522, "Rakuten Verarbeitung"}, {538, "ReWe Verarbeitung"}, {541, "Refurbed Verarbeitung"},
    {524, "SecuPay Verarbeitung"}, {525, "Shopify Verarbeitung"}, {526, "Skrill Verarbeitung"},
    {527, "Stripe Verarbeitung"}, {510, "unzer Verarbeitung"}, {532, "Zalando Verarbeitung"},
    {550, "JTL Zahlungsverarbeitung"},
};

// The payment-processing modules in the order the form offers them (528 has no name).
const int kPaymentModules[] = {501, 502, 503, 504, 539, 505, 506, 507, 508, 509, 530, 534, 535, 511, 531, 523, 512,
                               536, 513, 540, 537, 514, 515, 533, 516, 517, 518, 520, 521, 522, 538, 541, 524, 525,
                               526, 527, 510, 532, 528};

// The maker's other products (identifiers 1 to 25) with their two display names.
const char* const kProducts[25][2] = {
    {"Shop-Schnittstelle", "Shop-Schnittstelle"}, {"DATEV-Schnittstelle", "DATEV Export"},
    {"Amazon-Schnittstelle", "Amazon Abgleich"}, {"eBay-Schnittstelle", "eBay Abgleich"},
    {"PayPal-Schnittstelle", "PayPal Abgleich"}, {"Fibu-Schnittstelle", "Fibu Export"},
    {"Lexware-Schnittstelle", "Lexware Export"}, {"Sage-Schnittstelle", "Sage Export"},
    {"BMD-Schnittstelle", "BMD Export"}, {"Mesonic-Schnittstelle", "Mesonic Export"},
    {"ADDISON-Schnittstelle", "ADDISON Export"}, {"Simba-Schnittstelle", "Simba Export"},
    {"Agenda-Schnittstelle", "Agenda Export"}, {"VOP-Schnittstelle", "VOP Export"},
    {"OSS-Modul", "OSS Meldung"}, {"Kassen-Schnittstelle", "Kassenbuch"},
    {"Zahlungs-Schnittstelle", "Zahlungsabgleich"}, {"MT940-Schnittstelle", "Bankabgleich"},
    {"Lager-Schnittstelle", "Bestandsbewertung"}, {"Einkaufs-Schnittstelle", "Einkauf Export"},
    {"Stotax-Schnittstelle", "Stotax Export"}, {"Unternehmen-Online", "DATEV Unternehmen Online"},
    {"Report-Modul", "Auswertungen"}, {"Kostenstellen-Modul", "Kostenstellen"},
    {"Marktplatz-Schnittstelle", "Marktplatz Abgleich"},
};

}

// Lays out the form from top to bottom: product and module, contact, the premium option, the short
// description, then the case text, which takes the spare height.
TFRSupport::TFRSupport(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRSupport"));
    auto* layout = new QVBoxLayout(this);
    // Helper for the single-line fields; readOnly marks the ones Init fills from the installation,
    // which the user must not change.
    auto make = [this](const char* name, bool readOnly = false) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(readOnly);
        return e;
    };
    layout->addWidget(Divider(Tr("Schnittstelle"), this));
    auto* product = new QFormLayout;
    EInterface = make("EInterface", true);
    DBLCBModul = new QComboBox(this);
    DBLCBModul->setObjectName(QStringLiteral("DBLCBModul"));
    product->addRow(Tr("Schnittstelle"), EInterface);
    product->addRow(Tr("Modul"), DBLCBModul);
    layout->addLayout(product);
    layout->addWidget(Divider(Tr("Ansprechpartner"), this));
    auto* contact = new QFormLayout;
    ECustNo = make("ECustNo", true);
    ECompany = make("ECompany", true);
    EContact = make("EContact");
    EEMail = make("EEMail");
    EEPhoneNo = make("EEPhoneNo");
    contact->addRow(Tr("Kunden-Nr."), ECustNo);
    contact->addRow(Tr("Firma"), ECompany);
    contact->addRow(Tr("Ansprechpartner"), EContact);
    contact->addRow(Tr("Mail-Adresse") + QStringLiteral("\n") + Tr("(für die Rückantwort)"), EEMail);
    contact->addRow(Tr("Telefon-Nr."), EEPhoneNo);
    layout->addLayout(contact);
    auto* premium = new QHBoxLayout;
    CBSupportType = new QCheckBox(Tr("Premium Support (kostenpfichtig)"), this);
    CBSupportType->setObjectName(QStringLiteral("CBSupportType"));
    auto* terms = new QLabel(Tr("Premium-Support wird nach Aufwand berechnet; Sie erhalten vorab ein Angebot."), this);
    terms->setObjectName(QStringLiteral("LSupportTerms"));
    terms->setWordWrap(true);
    premium->addWidget(CBSupportType);
    premium->addWidget(terms, 1);
    layout->addLayout(premium);
    auto* desc = new QFormLayout;
    EShortDesc = make("EShortDesc");
    desc->addRow(Tr("Kurze Beschreibung"), EShortDesc);
    layout->addLayout(desc);
    layout->addWidget(Divider(Tr("Fallbeschreibung"), this));
    ESupportCase = new QPlainTextEdit(this);
    ESupportCase->setObjectName(QStringLiteral("ESupportCase"));
    layout->addWidget(ESupportCase, 1);
    auto* buttons = new QHBoxLayout;
    BBHelp = new QPushButton(Tr("Benötigen Sie Hilfe ?"), this);
    BBHelp->setObjectName(QStringLiteral("BBHelp"));
    // The help button stays hidden, and the send button starts disabled until the case text
    // changes.
    BBHelp->setVisible(false);
    BBSave = new QPushButton(Tr("Supportfall abschicken"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBSave->setEnabled(false);
    BBAbort = new QPushButton(Tr("Supportfall verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    buttons->addWidget(BBHelp);
    buttons->addStretch(1);
    buttons->addWidget(BBAbort);
    buttons->addWidget(BBSave);
    layout->addLayout(buttons);

    connect(BBSave, &QPushButton::clicked, this, &TFRSupport::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, &TFRSupport::BBAbortClick);
    connect(ESupportCase, &QPlainTextEdit::textChanged, this, &TFRSupport::ESupportCaseChange);
    // ModuleChosen ignores calls made before Init has built TASupportSettings.
    connect(DBLCBModul, &QComboBox::currentIndexChanged, this, &TFRSupport::ModuleChosen);
}

TFRSupport::~TFRSupport() = default;

// Linear search in kModules, with the German name passed through Tr for the current language. An
// ID without an entry, such as 528 from the payment list, yields the translated "unbekanntes
// Modul".
QString TFRSupport::ModuleName(int id)
{
    for (const TModuleName& m : kModules)
        if (m.ID == id)
            return Tr(m.Name);
    return Tr("unbekanntes Modul");
}

// Identifiers 1 to 25 map to row id-1, and secondName picks the second column; any other id, such
// as 0 or 26, gives the translated "unbekannt". Unlike ModuleName, the table text is returned
// untranslated.
QString TFRSupport::ProductDisplayName(int id, bool secondName)
{
    if (id < 1 || id > 25)
        return Tr("unbekannt");
    return QString::fromUtf8(kProducts[id - 1][secondName ? 1 : 0]);
}

// Keeps TAModul and the combo box in step: row n of the table and item n of the box hold the same
// module, and the box stores the ID as item data for ModuleChosen. TAModul must already exist, so
// within this file only Init calls it.
void TFRSupport::AddModule(int id)
{
    TAModul->Append();
    TAModul->FieldByName(QStringLiteral("ID")).SetAsInteger(id);
    TAModul->FieldByName(QStringLiteral("Name")).SetAsString(ModuleName(id));
    TAModul->Post();
    DBLCBModul->addItem(ModuleName(id), id);
}

// The product name and contact fields are refreshed on every call. The tables and combo items are
// built only while TASupportSettings is still null, so a second Init adds no duplicate modules.
void TFRSupport::Init(int productId, TChangeLog* changeLog)
{
    m_productId = productId;
    m_changeLog = changeLog;
    EInterface->setText(ProductDisplayName(productId, true));
    if (!TASupportSettings) {
        TASupportSettings = std::make_unique<TMemTable>(QStringLiteral("TASupportSettings"));
        TASupportSettings->AddField(QStringLiteral("ID"), TFieldType::Integer);
        TASupportSettings->AddField(QStringLiteral("Modul"), TFieldType::Integer);
        TASupportSettings->CreateTable();
        // The single settings row starts at module 100, matching the combo's initial selection set
        // below.
        TASupportSettings->Append();
        TASupportSettings->FieldByName(QStringLiteral("ID")).SetAsInteger(1);
        TASupportSettings->FieldByName(QStringLiteral("Modul")).SetAsInteger(100);
        TASupportSettings->Post();
        TAModul = std::make_unique<TMemTable>(QStringLiteral("TAModul"));
        TAModul->AddField(QStringLiteral("ID"), TFieldType::Integer);
        TAModul->AddField(QStringLiteral("Name"), TFieldType::String, 100);
        TAModul->CreateTable();
        // Blocks currentIndexChanged until the end of this block, so adding items and selecting
        // 100 never reach ModuleChosen; the settings row already holds 100.
        const QSignalBlocker block(DBLCBModul);
        AddModule(100);
        AddModule(300);
        // Optional modules are added only when the edition switches enable them; without
        // GlobalLocal, a default-constructed switch set is used.
        const TEditionSwitches switches = GlobalLocal ? GlobalLocal->EditionSwitches : TEditionSwitches();
        if (switches.OnlineAccounting)
            AddModule(301);
        if (switches.BMD)
            AddModule(303);
        if (switches.Sage)
            AddModule(304);
        // The payment modules follow in kPaymentModules order; 528 is listed under the
        // unknown-module name.
        for (int id : kPaymentModules)
            AddModule(id);
        DBLCBModul->setCurrentIndex(DBLCBModul->findData(100));
    }
    // Only number, company and contact come from the installation; mail and phone are left as they
    // are.
    const TInstallDefaults& installation = InstallDefaults();
    ECustNo->setText(installation.CustomerNo);
    ECompany->setText(installation.Company);
    EContact->setText(installation.Contact);
    // Nothing to send until the user writes the case.
    BBSave->setEnabled(false);
}

// Writes the chosen item's ID into the first and only settings row; index -1, which QComboBox
// reports when nothing is selected, is ignored.
void TFRSupport::ModuleChosen(int index)
{
    if (!TASupportSettings || index < 0)
        return;
    TASupportSettings->First();
    TASupportSettings->FieldByName(QStringLiteral("Modul")).SetAsInteger(DBLCBModul->itemData(index).toInt());
    TASupportSettings->Post();
}

// Premium cases need a second confirmation; any answer other than OK reports the case as not sent
// and leaves the form unchanged.
void TFRSupport::BBSaveClick()
{
    const bool premium = CBSupportType->isChecked();
    if (premium
        && MessageDlg(Tr("Support Anfrage"),
                      Tr("Sie haben Premium Support gewählt.\nDieser Support ist kostenpflichtig und wird nach "
                         "Aufwand berechnet.\n\nWollen Sie den Fall kostenpflichtig übermitteln?"),
                      TMsgDlgType::Confirmation, {Btn::OK, QStringLiteral("Abbruch")})
               != Btn::OK) {
        MessageDlg(Tr("Support"), Tr("Ihr Fall wurde NICHT übermittelt."), TMsgDlgType::Error, {Btn::OK});
        return;
    }
    // Uses the change log's service client when Init supplied one, otherwise a client built with
    // nullptr. Its messages go to user prompts, and a progress factory is set only when the client
    // has none.
    std::unique_ptr<TCOMMySQL> client =
        m_changeLog ? m_changeLog->NewServiceClient() : std::make_unique<TCOMMySQL>(nullptr);
    client->Messages = PromptUserMessages();
    if (!client->NewProgress)
        client->NewProgress = &CreateProgress;
    // The module comes from the settings row, not from the combo directly, so it is the last value
    // ModuleChosen stored: 100 until the user picks another.
    TASupportSettings->First();
    const int module = TASupportSettings->FieldByName(QStringLiteral("Modul")).AsInteger();
    // The premium choice is sent as 1 or 0.
    const bool sent = client->SendSupportCase(InstallationId(), m_productId, module, ECustNo->text(),
                                              ECompany->text(), EContact->text(), EEMail->text(), EEPhoneNo->text(),
                                              EShortDesc->text(), ESupportCase->toPlainText(), premium ? 1 : 0);
    if (sent)
        MessageDlg(Tr("Support"), Tr("Ihr Fall wurde übermittelt."), TMsgDlgType::Information, {Btn::OK});
    else
        MessageDlg(Tr("Support"), Tr("Ihr Fall wurde NICHT übermittelt."), TMsgDlgType::Error, {Btn::OK});
    // Disabled after success and after failure alike; the fields are kept, so a further edit of
    // the case text enables sending again.
    BBSave->setEnabled(false);
}

// Clears only the short and full description; contact data and the chosen module stay.
void TFRSupport::BBAbortClick()
{
    EShortDesc->clear();
    ESupportCase->clear();
}

// Every textChanged signal enables sending, whatever the case text now holds.
void TFRSupport::ESupportCaseChange()
{
    BBSave->setEnabled(true);
}
