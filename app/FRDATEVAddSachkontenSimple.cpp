/*
 * Edits the simple additional ledger rules through the shared rule-grid frame. The constructor
 * adds a client-copy button and one detail editor per rule field, and InitFrame binds the grid to
 * the module's QUTaxLedgerSimple table. SeveralClients, ClientList and ClientListFormat must be
 * set before InitFrame and before a click, because InitFrame decides the copy button's visibility
 * and the click reads the list. Row moves and client copies go through a
 * TConfigDBTaxLedgerServices object built on the module for each call.
 */
#include "app/FRDATEVAddSachkontenSimple.h"

#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/EUCountrys.h"
#include "settings/GlobalLocal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

TFRDATEVAddSachkontenSimple::TFRDATEVAddSachkontenSimple(TConfigDBTaxLedger* module, TEUCountrys* countries,
                                                         QWidget* parent)
    : TFRRuleGrid(QStringLiteral("Zusätzliche Kontenzuordnung"), parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("FRDATEVAddSachkontenSimple"));
    SBCopyLedger = new QToolButton(this);
    SBCopyLedger->setObjectName(QStringLiteral("SBCopyLedger"));
    SBCopyLedger->setText(QStringLiteral("Mandant"));
    SBCopyLedger->setToolTip(QStringLiteral("Sachkontenzuordnung\naus einem anderen Mandanten \nkopieren."));
    // Inserted at index 2 of the frame's button layout, so it sits after the first two widgets
    // there.
    Buttons->insertWidget(2, SBCopyLedger);
    // MoveRow receives the direction and hands it to MoveSimpleRow on a services object made only
    // for this call.
    MoveRow = [this](int direction) { TConfigDBTaxLedgerServices(*m_module).MoveSimpleRow(direction); };
    connect(SBCopyLedger, &QToolButton::clicked, this, &TFRDATEVAddSachkontenSimple::SBCopyLedgerClick);

    // The two numbers place each editor by row and column; the field texts are the same names that
    // InitFrame binds as grid columns.
    DBCBVAT = AddNumberCombo(0, 0, QStringLiteral("USt"), QStringLiteral("VAT"), "DBCBVAT");
    DBESourceISO = AddLineEdit(0, 1, QStringLiteral("geliefert aus"), QStringLiteral("SOURCEISO"), "DBESourceISO", 5);
    DBESourceISO->setToolTip(QStringLiteral("Sie können hier eine Länderkürzel (DE, AT, ...) oder EU eintragen."));
    DBCBCountry = AddComboEdit(0, 2, QStringLiteral("Lieferland"), QStringLiteral("COUNTRY"), "DBCBCountry");
    DBCBUstID = AddComboEdit(0, 3, QStringLiteral("USt-ID"), QStringLiteral("USTID"), "DBCBUstID", false);
    // The VAT-id condition offers three fixed choices.
    DBCBUstID->addItems({QStringLiteral("egal"), QStringLiteral("ja"), QStringLiteral("nein")});
    DBCBArtNo = AddComboEdit(1, 0, QStringLiteral("Artikel Nr"), QStringLiteral("ARTNO"), "DBCBArtNo");
    // Preset special article numbers of cost positions such as shipping, coupons, payment and
    // packaging, offered as choices for the rule.
    DBCBArtNo->addItems({QStringLiteral("jtl_shipping"), QStringLiteral("jtl_coupon"), QStringLiteral("jtl_voucher"),
                         QStringLiteral("jtl_payment"), QStringLiteral("jtl_add_shipping"),
                         QStringLiteral("jtl_new_customer_coupon"), QStringLiteral("jtl_COD_charge"),
                         QStringLiteral("jtl_shipping_per_art"), QStringLiteral("jtl_packaging"),
                         QStringLiteral("jtl_freearticle")});
    DBELedger = AddLineEdit(1, 1, QStringLiteral("Sachkonto"), QStringLiteral("LEDGER"), "DBELedger", 20);
    DBEIssue = AddLineEdit(1, 2, QStringLiteral("Steuerschlüssel"), QStringLiteral("ISSUE"), "DBEIssue", 5);
    DBCBAutomatic = AddCheckEdit(1, 3, QStringLiteral("Automatic"), QStringLiteral("AUTOMATIC"), "DBCBAutomatic",
                                 true, false);
    DBERemark = AddLineEdit(2, 0, QStringLiteral("Bemerkung"), QStringLiteral("REMARK"), "DBERemark", 100);
}

void TFRDATEVAddSachkontenSimple::InitFrame()
{
    TCachedTable* table = m_module->QUTaxLedgerSimple.get();
    // Each entry gives the field, the column title and the width, in the order the grid shows
    // them.
    Bind(table, m_module->Source(table),
         {{QStringLiteral("VAT"), QStringLiteral("USt"), 40},
          {QStringLiteral("SOURCEISO"), QStringLiteral("geliefert aus"), 75},
          {QStringLiteral("COUNTRY"), QStringLiteral("Lieferland"), 60},
          {QStringLiteral("USTID"), QStringLiteral("UStID"), 40},
          {QStringLiteral("ARTNO"), QStringLiteral("Artikel Nr."), 90},
          {QStringLiteral("LEDGER"), QStringLiteral("Sachkonto"), 60},
          {QStringLiteral("ISSUE"), QStringLiteral("Steuerschlüssel"), 85},
          {QStringLiteral("AUTOMATIC"), QStringLiteral("Automatic"), -1},
          {QStringLiteral("REMARK"), QStringLiteral("Bemerkung"), 200}});
    SBCopyLedger->setVisible(SeveralClients);

    // The source country is a rule of the edition for the Taxora service only.
    const bool taxora = GlobalLocal && GlobalLocal->EditionSwitches.VATService;
    // Without the VAT-service edition switch, or with no GlobalLocal, the source country is hidden
    // in both grid and detail, and its edit is made read-only so it cannot be set.
    Grid->setColumnHidden(Column(QStringLiteral("SOURCEISO")), !taxora);
    DBESourceISO->setVisible(taxora);
    if (QLabel* label = LabelOf(DBESourceISO))
        label->setVisible(taxora);
    DBESourceISO->setReadOnly(!taxora);

    // Both lists are cleared before filling, so calling InitFrame again does not double them; with
    // no country object the country combo stays empty.
    DBCBVAT->clear();
    DBCBVAT->addItems(RuleVatRates());
    QStringList countries;
    if (m_countries)
        m_countries->FillCountryList(countries, true);
    DBCBCountry->clear();
    DBCBCountry->addItems(countries);
    // Loads the current row into the editors whose lists were just refilled.
    ShowDetail();
}

void TFRDATEVAddSachkontenSimple::SBCopyLedgerClick()
{
    // A zero answer copies nothing; any other client number is handed to
    // CopySimpleLedgerFromClient, whose result is not checked here.
    if (const int client = AskCopyFromClient(this, ClientList, ClientListFormat))
        TConfigDBTaxLedgerServices(*m_module).CopySimpleLedgerFromClient(client);
}
