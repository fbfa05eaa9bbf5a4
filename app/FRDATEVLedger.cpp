/*
 * Edits the client's ledger-account rules for sales or purchase documents: filter checkboxes on
 * the left, a grid of the rule table, tool buttons, and a detail panel whose editors write
 * straight into the current row. InitSales or InitPurchase must run after construction. Either one
 * binds the grid to the matching cached table, hides the columns the target system does not use,
 * and registers OnTaxCountryPosted; Release and the destructor clear that callback again. A row
 * change in the grid posts the pending edit and refills the detail panel with m_filling set, so
 * the refill is not written back. The OSS assistant first backs up the settings, then writes its
 * rules through TEUVatRuleWriter into the unfiltered sales table.
 */
#include "app/FRDATEVLedger.h"

#include "settings/ui/ProgramReadSettings.h"
#include "app/FRRuleGrid.h"
#include "erp/reader/COMJTL.h"
#include "settings/ui/ExcelGridOutput.h"
#include "service/ui/ServiceDialogs.h"
#include "service/ui/UserMessagePrompt.h"
#include "settings/DATEVEXTF.h"
#include "settings/Flags.h"
#include "base/Formats.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/ModalResult.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/ui/GridExport.h"
#include "base/ui/FormTranslator.h"
#include "taxrules/DBConfig.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/EUVatRateTable.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerLookups.h"
#include "taxrules/ui/MDLFibuAskEUVat.h"
#include "taxrules/ui/MDLFibuCopyLedger.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include "base/ui/DateEdit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The grid's columns in their order (the numbers the layout rules use).
struct TColumnDef {
    const char* Field;
    const char* Title;
    int Width;
};
// The index in this array is the grid column number: 0 VAT, 5 CUR, 9 ISSUE, 10 AUTOMATIC, 11
// LDOCTYPE, 12–15 the four document criteria, 16 SSTORAGE, 18 ISEU, 19 ISSUE2, 20 ID. The Init and
// Set methods hide columns by these numbers, so reordering rows here changes which columns they
// touch. A width of -1 keeps the view's default.
const TColumnDef kColumns[] = {
    {"VAT", "USt", 52},
    {"TAXISO", "Steuer-\npflichtig in", 60},
    {"SOURCEISO", "geliefert \naus", 50},
    {"TARGETISO", "geliefert \nnach", 50},
    {"LUSTID", "UStID\nvorhanden", 55},
    {"CUR", "Währung", 52},
    {"VALIDFROM", "gültig ab", -1},
    {"VALIDTO", "gültig bis", -1},
    {"LEDGER", "Sachkonto", 60},
    {"ISSUE", "Sachverhalt", 75},
    {"AUTOMATIC", "Automatic", -1},
    {"LDOCTYPE", "Dok.-Type", 70},
    {"LGOODSGROUP", "Warengruppe", 100},
    {"LCUSTGROUP", "Kundengruppe", 100},
    {"LPLATFORM", "Plattform", 100},
    {"SCOMPANY", "FirmenID", -1},
    {"SSTORAGE", "Lager", 70},
    {"REMARK", "Bemerkung", 200},
    {"ISEU", "EU\nKonto", 40},
    {"ISSUE2", "Filiale", 70},
    {"ID", "ID", -1},
};

// The warehouse countries of the OSS assistant, in the order that numbers their accounts under
// LedgerPlusOne: PL gets the base number, CZ base+1, and so on up to IT with base+4.
const char* const kWarehouses[] = {"PL", "CZ", "ES", "FR", "IT"};

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& text)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

// Returns null when there are no global settings; every caller here checks for that before use.
TGloDATEV* DATEV()
{
    return GlobalLocal ? GlobalLocal->DATEV.get() : nullptr;
}

// Replaces every %s with the target: "Eigene Land -> EU (%s)" with target FR gives "Eigene Land ->
// EU (FR)"; a text without %s comes back unchanged.
QString RemarkFor(const QString& format, const QString& target)
{
    QString remark = format;
    return remark.contains(QLatin1String("%s")) ? remark.replace(QLatin1String("%s"), target) : remark;
}

}  // namespace

// Returns true only when the switch may go ahead: never while simple cost rows exist (the user is
// told to move them first), never without a Yes, and only after BackupSettingsConfiguration
// returned a non-empty result.
bool ConfirmNewLedgerMapping(bool hasSimpleCostRows, TDBConfig* database)
{
    if (hasSimpleCostRows) {
        MessageDlg(QStringLiteral("Einstellungen"),
                   QStringLiteral("Die einfache Zuordnung der Zusatzkosten (Versandkosten & Co.)\rsteht in dieser Option "
                                  "nicht mehr zur Verfügung.\rÜbertragen Sie diese bitte in die \"Zusätzliche "
                                  "Kontenzuordnung\"."),
                   TMsgDlgType::Information, {Btn::OK});
        return false;
    }
    if (MessageDlg(QStringLiteral("Einstellungen"),
                   QStringLiteral("Dieser Schritt ist unumkehrbar!\rSind Sie sicher, dass Sie zur neuen Konfiguration "
                                  "wechseln wollen?"),
                   TMsgDlgType::Confirmation, {Btn::Yes, Btn::No})
        != Btn::Yes)
        return false;
    // Without a backup the irreversible switch does not happen.
    const TUserMessenger messages = PromptUserMessages();
    return !BackupSettingsConfiguration(database, &messages, true).isEmpty();
}

TFRDATEVLedger::TFRDATEVLedger(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent)
    : QWidget(parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("FRDATEVLedger"));
    BuildControls();
}

// Clears the module's tax-country callback, which captures this frame, and detaches the grid from
// the module's model before the widgets are destroyed.
TFRDATEVLedger::~TFRDATEVLedger()
{
    if (m_module && m_module->OnTaxCountryPosted)
        m_module->OnTaxCountryPosted = nullptr;
    DBGLedgerMapping->setModel(nullptr);
}

void TFRDATEVLedger::BuildControls()
{
    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);

    // Filters left of the grid.
    auto* filters = new QVBoxLayout();
    CGISOTax = new QGroupBox(QStringLiteral("Steuerpflichtig in"), this);
    CGISOTax->setObjectName(QStringLiteral("CGISOTax"));
    m_countryItems = new QVBoxLayout(CGISOTax);
    CGTaxValue = new QGroupBox(QStringLiteral("Umsatzsteuer"), this);
    CGTaxValue->setObjectName(QStringLiteral("CGTaxValue"));
    m_rateItems = new QVBoxLayout(CGTaxValue);
    SpeedButton1 = ToolButton(this, "SpeedButton1", QStringLiteral("Alle"), QStringLiteral("Alle Länder selektieren"));
    SBCountrydeselect =
        ToolButton(this, "SBCountrydeselect", QStringLiteral("Keine"), QStringLiteral("kein Land selektieren"));
    auto* select = new QHBoxLayout();
    select->addWidget(SpeedButton1);
    select->addWidget(SBCountrydeselect);
    PFilter = new QWidget(this);
    PFilter->setObjectName(QStringLiteral("PFilter"));
    auto* pf = new QVBoxLayout(PFilter);
    pf->setContentsMargins(0, 0, 0, 0);
    CBAktConfig = CheckBox(PFilter, "CBAktConfig", QStringLiteral("Nur aktuell gültige Konfig."));
    pf->addWidget(CBAktConfig);
    pf->addWidget(new QLabel(QStringLiteral("anzeigen"), PFilter));
    filters->addWidget(CGISOTax);
    filters->addLayout(select);
    filters->addWidget(CGTaxValue);
    filters->addWidget(PFilter);
    filters->addStretch(1);
    main->addLayout(filters);

    auto* right = new QVBoxLayout();
    // Navigation panel.
    auto* nav = new QHBoxLayout();
    auto* divider = new QLabel(QStringLiteral("Kontenzuordnung Sachkonten"), this);
    QFont bold = divider->font();
    bold.setBold(true);
    divider->setFont(bold);
    nav->addWidget(divider);
    DBNLedgerMapping = new QToolBar(this);
    DBNLedgerMapping->setObjectName(QStringLiteral("DBNLedgerMapping"));
    // The navigator asks Table() each time, so it follows a later switch between sales and
    // purchase; after a move, the grid selection and the detail panel follow the new RecNo.
    BuildNavigator(DBNLedgerMapping, QStringLiteral("DBNLedgerMapping"), [this] { return &Table(); }, [this] {
        if (Table().RecNo() >= 0)
            DBGLedgerMapping->selectRow(Table().RecNo());
        ShowDetail();
    });
    nav->addWidget(DBNLedgerMapping);
    RGLedgerOrderRelation = new QGroupBox(QStringLiteral("Beleg Kriterium"), this);
    RGLedgerOrderRelation->setObjectName(QStringLiteral("RGLedgerOrderRelation"));
    RGLedgerOrderRelationItems = new QButtonGroup(RGLedgerOrderRelation);
    RGLedgerOrderRelationItems->setObjectName(QStringLiteral("RGLedgerOrderRelationItems"));
    auto* rg = new QGridLayout(RGLedgerOrderRelation);
    const QStringList items{QStringLiteral("Warengruppe"), QStringLiteral("Kundengruppe"), QStringLiteral("Plattform"),
                            QStringLiteral("Firmen-ID")};
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items.at(i), RGLedgerOrderRelation);
        r->setObjectName(QStringLiteral("RGLedgerOrderRelationItem%1").arg(i));
        // Button ids 0 to 3 are goods group, customer group, platform and company id;
        // LoadFromSettings, SaveToSettings, BindDetail and ShowDetail all rely on these ids.
        RGLedgerOrderRelationItems->addButton(r, i);
        // Two buttons per row: id i goes to row i/2, column i%2.
        rg->addWidget(r, i / 2, i % 2);
    }
    connect(RGLedgerOrderRelationItems, &QButtonGroup::idClicked, this,
            [this](int) { RGLedgerOrderRelationClick(); });
    nav->addWidget(RGLedgerOrderRelation);
    nav->addStretch(1);
    // The options stand two by two below, so that the frame fits a small screen.
    auto* options = new QGridLayout();
    CBDrittlandKost1 =
        CheckBox(this, "CBDrittlandKost1", QStringLiteral("Für Drittland-Export Lief.Land in die Kostenstelle 1"));
    CBUseTaxableIn = CheckBox(this, "CBUseTaxableIn", QStringLiteral("\"Steuerplichtig in\" aus dieser Tabelle übernehmen"));
    CBCreditgetBillDate = CheckBox(this, "CBCreditgetBillDate",
                                   QStringLiteral("Bei Gutschriften das Rechnungsdatum für die Gültigkeit nutzen"));
    CBKontenKumul = CheckBox(this, "CBKontenKumul",
                             QStringLiteral("Konten mit gleichem Sachkonto und Steuerschlüssel kumulieren"));
    int option = 0;
    for (QCheckBox* c : {CBDrittlandKost1, CBUseTaxableIn, CBCreditgetBillDate, CBKontenKumul}) {
        options->addWidget(c, option / 2, option % 2);
        ++option;
    }
    right->addLayout(nav);
    right->addLayout(options);

    // Tool buttons.
    auto* tools = new QHBoxLayout();
    SBAddLedgerUp = ToolButton(this, "SBAddLedgerUp", QStringLiteral("▲"), QStringLiteral("Zeile nach oben verschieben"));
    SBAddLedgerDown =
        ToolButton(this, "SBAddLedgerDown", QStringLiteral("▼"), QStringLiteral("Zeile nach unten verschieben"));
    SBCopyLine = ToolButton(this, "SBCopyLine", QStringLiteral("Kopieren"), QStringLiteral("aktuelle Zeile kopieren"));
    SBVKOrdersToExcel = ToolButton(this, "SBVKOrdersToExcel", QStringLiteral("Excel"),
                                   QStringLiteral("Steuerzuordnung ins Excel exportieren"));
    SPCSVExport = ToolButton(this, "SPCSVExport", QStringLiteral("CSV"), QStringLiteral("CSV-Export"));
    SBCopyLedger = ToolButton(this, "SBCopyLedger", QStringLiteral("Mandant"),
                              QStringLiteral("Sachkontenzuordnung\naus einem anderen Mandanten \nkopieren."));
    SBCreateEUVat = ToolButton(this, "SBCreateEUVat", QStringLiteral("OSS Assistent"),
                               QStringLiteral("Erzeugen aller Einträge für die EU"));
    for (QToolButton* b : {SBAddLedgerUp, SBAddLedgerDown, SBCopyLine, SBVKOrdersToExcel, SPCSVExport, SBCopyLedger,
                           SBCreateEUVat})
        tools->addWidget(b);
    tools->addStretch(1);
    right->addLayout(tools);

    DBGLedgerMapping = new QTableView(this);
    DBGLedgerMapping->setObjectName(QStringLiteral("DBGLedgerMapping"));
    DBGLedgerMapping->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGLedgerMapping->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGLedgerMapping->verticalHeader()->setDefaultSectionSize(26);
    DBGLedgerMapping->verticalHeader()->hide();
    DBGLedgerMapping->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    right->addWidget(DBGLedgerMapping, 1);

    // Detail panel.
    auto* detail = new QGridLayout();
    // Each detail pair takes two layout columns: the label goes at col*2, the editor at col*2+1.
    auto addDetail = [&](int row, int col, QLabel* label, QWidget* w) {
        detail->addWidget(label, row, col * 2);
        detail->addWidget(w, row, col * 2 + 1);
    };
    auto combo = [this](const char* name, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        return c;
    };
    auto edit = [this](const char* name, int maxLength = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };
    auto date = [this](const char* name) {
        auto* d = new TDateEdit(this);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
        // The minimum date is shown blank, so it stands for a rule without a date; BindDetail and
        // ShowDetail translate it to and from a null field.
        d->setSpecialValueText(QStringLiteral(" "));
        d->setMinimumDate(QDate(1900, 1, 1));
        return d;
    };
    DBCBSachUSt = combo("DBCBSachUSt", true);
    DBCBSourceISO = combo("DBCBSourceISO", true);
    DBCBTargetISO = combo("DBCBTargetISO", true);
    DBCBUstID = combo("DBCBUstID", false);
    DBELedger = edit("DBELedger");
    DBEIssue = edit("DBEIssue");
    DBEIssue2 = edit("DBEIssue2", 10);
    DBERemark = edit("DBERemark", 100);
    DBCBTransferTax = CheckBox(this, "DBCBTransferTax", QStringLiteral("EU Umsatzsteuer mit übertragen"));
    DBCBIxGroup = combo("DBCBIxGroup", false);
    TFormTranslator::KeepAsData(DBCBIxGroup);  // the ERP's platforms and groups
    LXGroup = new QLabel(QStringLiteral("Plattform"), this);
    LXGroup->setObjectName(QStringLiteral("LXGroup"));
    LSourceISO = new QLabel(QStringLiteral("geliefert aus"), this);
    LSourceISO->setObjectName(QStringLiteral("LSourceISO"));
    LTargetISO = new QLabel(QStringLiteral("geliefert nach"), this);
    LTargetISO->setObjectName(QStringLiteral("LTargetISO"));
    LIssue = new QLabel(QStringLiteral("Steuerschlüssel"), this);
    LIssue->setObjectName(QStringLiteral("LIssue"));
    LIssue2 = new QLabel(QStringLiteral("Filiale"), this);
    LIssue2->setObjectName(QStringLiteral("LIssue2"));
    DBDEValidFrom = date("DBDEValidFrom");
    DBDEValidTo = date("DBDEValidTo");
    addDetail(0, 0, new QLabel(QStringLiteral("USt"), this), DBCBSachUSt);
    addDetail(0, 1, LSourceISO, DBCBSourceISO);
    addDetail(0, 2, LTargetISO, DBCBTargetISO);
    addDetail(0, 3, new QLabel(QStringLiteral("USt-ID"), this), DBCBUstID);
    addDetail(1, 0, new QLabel(QStringLiteral("Sachkonto"), this), DBELedger);
    addDetail(1, 1, LIssue, DBEIssue);
    addDetail(1, 2, new QLabel(QStringLiteral("Bemerkung"), this), DBERemark);
    addDetail(1, 3, LXGroup, DBCBIxGroup);
    addDetail(2, 0, new QLabel(QStringLiteral("gültig von"), this), DBDEValidFrom);
    addDetail(2, 1, new QLabel(QStringLiteral("bis einschließlich"), this), DBDEValidTo);
    // The transfer-tax box spans the label and editor cells of detail column 2 in row 2.
    detail->addWidget(DBCBTransferTax, 2, 4, 1, 2);
    addDetail(2, 3, LIssue2, DBEIssue2);
    // The branch is a field of the BMD target system only.
    LIssue2->hide();
    DBEIssue2->hide();
    right->addLayout(detail);
    main->addLayout(right, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        SetAllTicked(CGISOTax, true);
        ApplyFilter();
    });
    connect(SBCountrydeselect, &QToolButton::clicked, this, [this] {
        SetAllTicked(CGISOTax, false);
        ApplyFilter();
    });
    // The flag is set on the sales ledger object whichever table is shown; ApplyFilter then stores
    // the filters and refreshes the detail panel.
    connect(CBAktConfig, &QCheckBox::clicked, this, [this](bool on) {
        m_module->TaxLedger->ValidOnly = on;
        ApplyFilter();
    });
    connect(SBAddLedgerUp, &QToolButton::clicked, this, [this] {
        // !IsPurchase tells the services which table to move in; afterwards the grid selection
        // follows the moved row's new RecNo.
        TConfigDBTaxLedgerServices(*m_module).MoveRow(-1, !IsPurchase);
        DBGLedgerMapping->selectRow(Table().RecNo());
    });
    connect(SBAddLedgerDown, &QToolButton::clicked, this, [this] {
        TConfigDBTaxLedgerServices(*m_module).MoveRow(1, !IsPurchase);
        DBGLedgerMapping->selectRow(Table().RecNo());
    });
    connect(SBCopyLine, &QToolButton::clicked, this, [this] {
        TConfigDBTaxLedgerServices(*m_module).DuplicateRow(!IsPurchase);
        DBGLedgerMapping->selectRow(Table().RecNo());
    });
    connect(SBCopyLedger, &QToolButton::clicked, this, &TFRDATEVLedger::SBCopyLedgerClick);
    connect(SBCreateEUVat, &QToolButton::clicked, this, &TFRDATEVLedger::SBCreateEUVatClick);
    connect(SBVKOrdersToExcel, &QToolButton::clicked, this, &TFRDATEVLedger::SBVKOrdersToExcelClick);
    connect(SPCSVExport, &QToolButton::clicked, this, &TFRDATEVLedger::SPCSVExportClick);
    // Runs last because its lambdas connect to editors created above.
    BindDetail();
}

// Checks every rule in storage order, including rules the filter hides, and returns false at the
// first one for which RuleInputError gives a text; that rule becomes current when it is visible,
// and the error is shown.
bool TFRDATEVLedger::CheckRules()
{
    // An inactive table passes the check; a pending edit is posted first so its values are
    // checked, and a failed post ends the check with true.
    TCachedTable& t = Table();
    if (!t.Active())
        return true;
    // A rule in editing is one of them (its post derives the tax country).
    if ((t.State() == TCachedTable::TState::Edit || t.State() == TCachedTable::TState::Insert) && !t.Post())
        return true;
    for (int row = 0; row < t.StorageCount(); ++row) {
        const QString error = RuleInputError(t, row);
        if (error.isEmpty())
            continue;
        // Storage rows and visible rows differ under a filter. The visible row whose StorageRow
        // matches is made current and selected; a filtered-out rule is reported without moving the
        // cursor.
        for (int visible = 0; visible < t.RecordCount(); ++visible)
            if (t.StorageRow(visible) == row) {
                t.SetRecNo(visible);
                if (DBGLedgerMapping->model())
                    DBGLedgerMapping->selectRow(visible);
            }
        MessageDlg(QStringLiteral("Eingabe prüfen"), error, TMsgDlgType::Error, {Btn::OK});
        return false;
    }
    return true;
}

TCachedTable& TFRDATEVLedger::Table() const
{
    // Purchase rules live on the module, sales rules on its TaxLedger; every method reaches the
    // rules through this, so IsPurchase must be set before a table is used.
    return IsPurchase ? *m_module->QUTaxLedgerPur : *m_module->TaxLedger->QUTaxLedger;
}

TCachedTableModel* TFRDATEVLedger::Model() const
{
    return m_module->Source(&Table());
}

int TFRDATEVLedger::Column(const QString& field) const
{
    // A linear search by field name that returns -1 for a field not in kColumns.
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        if (field == QLatin1String(kColumns[i].Field))
            return i;
    return -1;
}

void TFRDATEVLedger::BindDetail()
{
    // Each connection captures field as a string literal, which lives for the whole program.
    auto text = [this](QComboBox* c, const char* field) {
        connect(c, &QComboBox::currentTextChanged, this, [this, field](const QString& value) {
            WriteDetail(QLatin1String(field), value);
        });
    };
    text(DBCBSourceISO, "SOURCEISO");
    text(DBCBTargetISO, "TARGETISO");
    connect(DBCBSachUSt, &QComboBox::currentTextChanged, this, [this](const QString& value) {
        bool ok = false;
        // The combo shows decimals with a comma: "7,5" becomes 7.5, and text that does not parse,
        // such as an empty box, writes nothing.
        const double vat = QString(value).replace(',', '.').toDouble(&ok);
        if (ok)
            WriteDetail(QStringLiteral("VAT"), vat);
    });
    // activated fires only on a user's choice, so ShowDetail setting the index does not write; the
    // item data is the id from the VAT-id lookup.
    connect(DBCBUstID, &QComboBox::activated, this,
            [this](int index) { WriteDetail(QStringLiteral("USTID"), DBCBUstID->itemData(index)); });
    connect(DBCBIxGroup, &QComboBox::activated, this, [this](int index) {
        const int item = RGLedgerOrderRelationItems->checkedId();
        // The id goes into the field of the checked criterion; the company choice (id 3) also
        // falls through to PLATFORMID.
        const QString field = item == 0 ? QStringLiteral("IGOODSGROUP")
            : item == 1                  ? QStringLiteral("ICUSTGROUP")
                                         : QStringLiteral("PLATFORMID");
        WriteDetail(field, DBCBIxGroup->itemData(index));
        // Platform and goods group also store the shown name; index 0 stores an empty name instead
        // of the first item's text.
        if (field == QLatin1String("PLATFORMID"))
            WriteDetail(QStringLiteral("PLATFORM"), index > 0 ? DBCBIxGroup->itemText(index) : QString());
        if (field == QLatin1String("IGOODSGROUP"))
            WriteDetail(QStringLiteral("SGOODSGROUP"), index > 0 ? DBCBIxGroup->itemText(index) : QString());
    });
    auto line = [this](QLineEdit* e, const char* field) {
        // textEdited fires only when the user types, not on setText, so ShowDetail's refill is not
        // written back even without m_filling.
        connect(e, &QLineEdit::textEdited, this,
                [this, field](const QString& value) { WriteDetail(QLatin1String(field), value); });
    };
    line(DBELedger, "LEDGER");
    line(DBEIssue, "ISSUE");
    line(DBEIssue2, "ISSUE2");
    line(DBERemark, "REMARK");
    connect(DBCBTransferTax, &QCheckBox::clicked, this, [this](bool on) { WriteDetail(QStringLiteral("ISEU"), on); });
    auto dateEdit = [this](QDateEdit* d, const char* field) {
        connect(d, &QDateEdit::dateChanged, this, [this, d, field](const QDate& value) {
            // The minimum date is written as a null field; any other date is written as it is.
            WriteDetail(QLatin1String(field), value == d->minimumDate() ? QVariant() : QVariant(value));
        });
    };
    dateEdit(DBDEValidFrom, "VALIDFROM");
    dateEdit(DBDEValidTo, "VALIDTO");
}

// Writes one value into the current row of the shown table, starting an edit when the table is
// browsing; the row stays in edit until a row change or CheckRules posts it.
void TFRDATEVLedger::WriteDetail(const QString& field, const QVariant& value)
{
    // Ignored while ShowDetail or an Init method fills the editors, and before BindGrid has given
    // the grid a model.
    if (m_filling || !DBGLedgerMapping->model())
        return;
    TCachedTable& t = Table();
    if (!t.Active() || t.FieldIndex(field) < 0)
        return;
    if (t.State() == TCachedTable::TState::Browse) {
        // An empty table is never put into edit, so typing into the detail panel when there are no
        // rows changes nothing.
        if (t.IsEmpty() || !t.Edit())
            return;
    }
    t.FieldByName(field).SetValue(value);
}

void TFRDATEVLedger::ShowDetail()
{
    if (!DBGLedgerMapping->model())
        return;
    TCachedTable& t = Table();
    // m_filling stays set for the whole refill and is restored on return, so the editors' change
    // signals do not write the values back.
    const QScopedValueRollback<bool> filling(m_filling, true);
    const bool has = t.Active() && t.RecNo() >= 0;
    // Yields a null value when there is no current row or the table lacks the field, which clears
    // every editor.
    auto value = [&t, has](const char* field) {
        return has && t.FieldIndex(QLatin1String(field)) >= 0 ? t.FieldByName(QLatin1String(field)).Value() : QVariant();
    };
    DBCBSachUSt->setCurrentText(has ? FormatFloatDE(value("VAT").toDouble(), 1, false) : QString());
    DBCBSourceISO->setCurrentText(value("SOURCEISO").toString());
    DBCBTargetISO->setCurrentText(value("TARGETISO").toString());
    // A null condition searches for an item with null data, otherwise for the integer id; no match
    // leaves the combo with no selection.
    DBCBUstID->setCurrentIndex(DBCBUstID->findData(value("USTID").isNull() ? QVariant() : QVariant(value("USTID").toInt())));
    DBELedger->setText(value("LEDGER").toString());
    DBEIssue->setText(value("ISSUE").toString());
    DBEIssue2->setText(value("ISSUE2").toString());
    DBERemark->setText(value("REMARK").toString());
    DBCBTransferTax->setChecked(value("ISEU").toBool());
    const int item = RGLedgerOrderRelationItems->checkedId();
    // The group id is read from the field of the checked criterion; any id other than 0 and 1
    // reads PLATFORMID.
    const char* group = item == 0 ? "IGOODSGROUP" : item == 1 ? "ICUSTGROUP" : "PLATFORMID";
    DBCBIxGroup->setCurrentIndex(DBCBIxGroup->findData(value(group).toInt()));
    const QDate from = value("VALIDFROM").toDate();
    const QDate to = value("VALIDTO").toDate();
    // A null or invalid date shows as the blank minimum date.
    DBDEValidFrom->setDate(from.isValid() ? from : DBDEValidFrom->minimumDate());
    DBDEValidTo->setDate(to.isValid() ? to : DBDEValidTo->minimumDate());
}

// Refills the ledger's goods-group, customer-group and platform lookups from the ERP; each lookup
// is wrapped in a TLookupTableDataSet for the reader to fill.
void TFRDATEVLedger::FillGroups()
{
    TTaxLedger& ledger = *m_module->TaxLedger;
    TCOMJTL reader(ProgramReadSettings());
    // The reader asks its questions through AskByPrompt.
    reader.Tell = &AskByPrompt;
    TLookupTableDataSet goods(ledger.TAGoodsGroup);
    TLookupTableDataSet customers(ledger.TACustGroup);
    TLookupTableDataSet platforms(ledger.TAPlatformGroup);
    reader.FillWarenGruppe(goods);
    reader.FillCustGruppe(customers);
    reader.FillPlatforms(platforms);
}

// Binds the grid to the shown table's model with the fields, translated fields and titles of
// kColumns, sets the positive widths, and fills the VAT-id combo from vatIds with the ids as item
// data.
void TFRDATEVLedger::BindGrid(const TLookupTable& vatIds)
{
    TCachedTableModel* model = Model();
    QStringList fields;
    for (const TColumnDef& c : kColumns)
        fields << QLatin1String(c.Field);
    model->SetColumns(fields);
    model->SetTranslatedFields(TranslatedRuleFields());
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        model->SetTitle(i, QString::fromUtf8(kColumns[i].Title));
    DBGLedgerMapping->setModel(model);
    for (int i = 0; i < int(std::size(kColumns)); ++i)
        if (kColumns[i].Width > 0)
            DBGLedgerMapping->setColumnWidth(i, kColumns[i].Width);
    FitColumnsToTitles();
    // On a row change the pending edit is posted before the cursor moves, so a half-edited rule is
    // stored rather than dropped; Post's result is not checked.
    connect(DBGLedgerMapping->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                TCachedTable& t = Table();
                if (t.RecNo() != current.row()) {
                    t.Post();
                    t.SetRecNo(current.row());
                }
                ShowDetail();
            });
    DBCBUstID->clear();
    for (int i = 0; i < vatIds.Count(); ++i)
        DBCBUstID->addItem(vatIds.NameAt(i), vatIds.IdAt(i));
}

void TFRDATEVLedger::FitColumnsToTitles()
{
    // No column narrower than its (two-line) title.
    QHeaderView* header = DBGLedgerMapping->horizontalHeader();
    // sectionSizeHint follows the title text, so a two-line title such as "Steuer-\npflichtig in"
    // sets the lower limit; wider columns stay as they are.
    for (int i = 0; i < header->count(); ++i)
        if (header->sectionSize(i) < header->sectionSizeHint(i))
            header->resizeSection(i, header->sectionSizeHint(i));
}

void TFRDATEVLedger::FillCountryCombos()
{
    // Goods can go to a third country but do not come from one here.
    QStringList countries;
    // Without a country object both combos stay empty.
    if (m_countries)
        m_countries->FillCountryList(countries, true);
    DBCBTargetISO->clear();
    DBCBTargetISO->addItems(countries);
    // The third-country entry is dropped only after the target list is filled, so only the source
    // list lacks it.
    countries.removeAll(QStringLiteral("Drittl."));
    DBCBSourceISO->clear();
    DBCBSourceISO->addItems(countries);
}

// Sets the frame up for the sales rules. IsPurchase is set before BindGrid so that Table() and
// Model() give the sales table, and FillGroups runs before RGLedgerOrderRelationClick, which fills
// the group combo from the lookups.
void TFRDATEVLedger::InitSales()
{
    // Filling the lists is no edit of the current rule.
    const QScopedValueRollback<bool> filling(m_filling, true);
    IsPurchase = false;
    SBCreateEUVat->show();
    // All sales rules are shown at first; the current-only filter returns when CBAktConfig is
    // clicked.
    m_module->TaxLedger->ValidOnly = false;
    CBCreditgetBillDate->hide();
    SBCopyLedger->setVisible(SeveralClients);

    BindGrid(m_module->TaxLedger->TAUstIDType);
    // Column 20 is ID and 9 is ISSUE; ISSUE is shown again by whichever target-system branch runs
    // below.
    DBGLedgerMapping->setColumnHidden(20, true);
    DBGLedgerMapping->setColumnHidden(9, true);

    RGLedgerOrderRelation->show();
    DBCBIxGroup->show();
    LXGroup->show();
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    CBDrittlandKost1->setVisible(!sage);

    FillGroups();

    DBCBSachUSt->clear();
    // With the ERP settings' OrderLedger at 1 the VAT rates come from the ERP; otherwise they are
    // rates 1 to 5 of the sales settings divided by ten (190 gives 19).
    if (GlobalLocal && GlobalLocal->JTL && GlobalLocal->JTL->OrderLedger == 1) {
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        DBCBSachUSt->addItems(reader.GetVatRates());
    } else if (TGloDATEV* d = DATEV()) {
        for (int i = 1; i <= 5; ++i)
            DBCBSachUSt->addItem(QString::number(d->Sales.Rates[i].Vat / 10));
    }
    FillCountryCombos();

    // Builds the sales filter lists; the purchase set-up does not call this.
    FillFilterLists(false);
    // Hidden at the start of this method and shown again here, so the credit-date option is
    // visible only for the sales rules.
    CBCreditgetBillDate->show();

    // The columns of the target system's export.
    const bool bmd = GlobalLocal && GlobalLocal->EditionSwitches.BMD;
    // Column 10 (AUTOMATIC) is hidden for every target; the VAT-code edition shows it again.
    DBGLedgerMapping->setColumnHidden(10, true);
    if (sage) {
        SetSageColumns(true);
    } else if (bmd) {
        SetBMDColumns();
    } else {
        // Default target: no currency (5), EU flag (18) shown, no branch (19), and the key column
        // titled as the tax key.
        DBGLedgerMapping->setColumnHidden(5, true);
        DBGLedgerMapping->setColumnHidden(18, false);
        DBGLedgerMapping->setColumnHidden(19, true);
        DBGLedgerMapping->setColumnHidden(9, false);
        SetKeyTitle(QStringLiteral("Steuerschlüssel"));
        DBCBTransferTax->show();
    }
    // Column 16 (SSTORAGE) stays hidden in the sales view.
    DBGLedgerMapping->setColumnHidden(16, true);

    // Posting a rule with a new tax country adds that country to the filter boxes; the destructor
    // or Release removes this callback.
    m_module->OnTaxCountryPosted = [this](const QString& country) { TaxCountryPosted(country); };
    CBUseTaxableIn->show();
    RGLedgerOrderRelationClick();
    ShowDetail();
}

// Sets the frame up for the purchase rules. It swaps the source and target labels and titles, and
// hides the sales-only criteria, the OSS and client-copy controls. It fills six VAT rates (0 to 5)
// from the purchase settings.
void TFRDATEVLedger::InitPurchase()
{
    const QScopedValueRollback<bool> filling(m_filling, true);
    CBCreditgetBillDate->hide();
    IsPurchase = true;
    SBCreateEUVat->hide();
    CBDrittlandKost1->hide();
    LSourceISO->setText(QStringLiteral("geliefert nach"));
    LTargetISO->setText(QStringLiteral("geliefert von"));
    PFilter->hide();
    // Copying from another client copies the sales rules only, so it is not
    // offered for the purchase rules.
    SBCopyLedger->hide();

    TCachedTableModel* model = Model();
    BindGrid(m_module->TAUstIDTypePur);
    // Columns 2 and 3 keep their fields SOURCEISO and TARGETISO but read "delivered to" and
    // "delivered from" for purchases.
    model->SetTitle(2, QStringLiteral("geliefert\nnach"));
    model->SetTitle(3, QStringLiteral("geliefert\nvon"));
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    DBGLedgerMapping->setColumnHidden(5, !sage);
    RGLedgerOrderRelation->hide();
    DBCBIxGroup->hide();
    LXGroup->hide();
    // Hides document type, the four criteria and storage (11–16), ID (20), AUTOMATIC (10) and
    // branch (19); the VAT-code edition's set-up shows AUTOMATIC again.
    for (int c : {11, 12, 13, 14, 15, 16, 20, 10, 19})
        DBGLedgerMapping->setColumnHidden(c, true);
    CBDrittlandKost1->setVisible(!sage);
    DBCBTransferTax->setVisible(!sage);
    DBGLedgerMapping->setColumnHidden(18, sage);
    DBCBSachUSt->clear();
    if (TGloDATEV* d = DATEV())
        for (int i = 0; i < 6; ++i)
            DBCBSachUSt->addItem(QString::number(d->Purchase.Rates[i].Vat / 10));
    if (sage)
        SetSageColumns(false);
    else
        SetKeyTitle(QStringLiteral("Steuerschlüssel"));
    FillCountryCombos();
    m_module->OnTaxCountryPosted = [this](const QString& country) { TaxCountryPosted(country); };
    CBUseTaxableIn->hide();
    ShowDetail();
}

// Shows the key column (9) and its editor under the given title in grid and detail, then refits,
// since a longer title may need a wider column.
void TFRDATEVLedger::SetKeyTitle(const QString& title)
{
    DBGLedgerMapping->setColumnHidden(9, false);
    Model()->SetTitle(9, title);
    LIssue->setText(title);
    DBEIssue->show();
    LIssue->show();
    FitColumnsToTitles();
}

// currency is true only for the sales rules, so the purchase view keeps the currency column as
// InitPurchase set it.
void TFRDATEVLedger::SetSageColumns(bool currency)
{
    // Sage books with VAT codes and automatic accounts, without branches or EU VAT.
    if (currency)
        DBGLedgerMapping->setColumnHidden(5, false);
    SetKeyTitle(QStringLiteral("Mwst-Code"));
    DBGLedgerMapping->setColumnHidden(10, false);
    DBGLedgerMapping->setColumnHidden(18, true);
    DBGLedgerMapping->setColumnHidden(19, true);
    DBCBTransferTax->hide();
    LIssue2->hide();
    DBEIssue2->hide();
}

void TFRDATEVLedger::SetBMDColumns()
{
    // BMD books with tax codes and a branch per rule.
    DBGLedgerMapping->setColumnHidden(5, true);
    SetKeyTitle(QStringLiteral("Steuercode"));
    DBGLedgerMapping->setColumnHidden(10, true);
    DBGLedgerMapping->setColumnHidden(18, false);
    DBGLedgerMapping->setColumnHidden(19, false);
    // Column 19 holds ISSUE2, retitled as the branch; its editor DBEIssue2 is hidden in every
    // other set-up.
    Model()->SetTitle(19, QStringLiteral("Filiale"));
    DBCBTransferTax->show();
    LIssue2->show();
    DBEIssue2->show();
}

// One row per three boxes, 17 pixels a row, plus 28: 7 boxes need 3 rows and give 79; 0 boxes give
// 28.
int TFRDATEVLedger::FilterGroupHeight(int count)
{
    return (count / 3 + (count % 3 ? 1 : 0)) * 17 + 28;
}

void TFRDATEVLedger::SetCheckGroup(QGroupBox* group, const QStringList& captions)
{
    // Only the two filter groups are expected here; any group other than CGISOTax uses the rate
    // layout.
    QVBoxLayout* layout = group == CGISOTax ? m_countryItems : m_rateItems;
    // Only the group's direct child boxes are removed, and they are deleted at once, before the
    // new ones are added.
    for (QCheckBox* c : group->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly)) {
        layout->removeWidget(c);
        delete c;
    }
    int index = 0;
    for (const QString& caption : captions) {
        auto* c = new QCheckBox(caption, group);
        // The caption may be shown translated ("Drittl."); the filter takes the stored value.
        c->setProperty("Key", caption);
        c->setObjectName(group->objectName() + QStringLiteral("Item%1").arg(index++));
        // New boxes start ticked, so a fresh list filters nothing out.
        c->setChecked(true);
        layout->addWidget(c);
        connect(c, &QCheckBox::clicked, this, [this] { ApplyFilter(); });
    }
    group->setMinimumHeight(FilterGroupHeight(int(captions.size())));
}

void TFRDATEVLedger::SetAllTicked(QGroupBox* group, bool ticked)
{
    for (QCheckBox* c : group->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        c->setChecked(ticked);
}

QStringList TFRDATEVLedger::Ticked(QGroupBox* group)
{
    QStringList list;
    for (QCheckBox* c : group->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        if (c->isChecked())
            list << c->property("Key").toString();
    return list;
}

void TFRDATEVLedger::FillFilterLists(bool purchase)
{
    // Empty tax countries get no box.
    QStringList countries = purchase ? m_module->GetPurchaseTaxCountries() : m_module->TaxLedger->GetTaxCountries();
    countries.removeAll(QString());
    SetCheckGroup(CGISOTax, countries);
    // VatRates keeps the rates in the order of the rate boxes; ApplyFilter pairs the i-th box with
    // VatRates[i], so both must come from this one call.
    VatRates = purchase ? m_module->GetPurchaseVatRates() : m_module->TaxLedger->GetVatRates();
    QStringList rates;
    // Rates are in tenths: 70 is shown as 7.0 followed by a percent sign.
    for (int rate : std::as_const(VatRates))
        rates << FormatFloatDE(rate / 10.0, 1, false) + QLatin1Char('%');
    SetCheckGroup(CGTaxValue, rates);
}

void TFRDATEVLedger::ApplyFilter()
{
    // The ticked countries as one comma-separated list in box order, e.g. "AT,DE".
    const QString countries = Ticked(CGISOTax).join(QLatin1Char(','));
    QVector<int> rates;
    const QList<QCheckBox*> items = CGTaxValue->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly);
    // Boxes beyond the size of VatRates are ignored.
    for (int i = 0; i < items.size() && i < VatRates.size(); ++i)
        if (items.at(i)->isChecked())
            rates << VatRates.at(i);
    if (IsPurchase) {
        m_module->PurchaseCountryFilter = countries;
        m_module->PurchaseVatFilter = rates;
    } else {
        m_module->TaxLedger->CountryFilter = countries;
        m_module->TaxLedger->VatFilter = rates;
    }
    // The filter takes effect through SaveTables; a failure is shown with the module's last error,
    // and the detail panel is refreshed either way.
    if (!m_module->SaveTables())
        m_module->DBConfig->ShowWriteFailure(m_module->LastError());
    ShowDetail();
}

// Empties the filters of the shown table type and saves, without checking the save's result.
void TFRDATEVLedger::ClearFilter()
{
    if (IsPurchase) {
        m_module->PurchaseCountryFilter.clear();
        m_module->PurchaseVatFilter.clear();
    } else {
        m_module->TaxLedger->CountryFilter.clear();
        m_module->TaxLedger->VatFilter.clear();
    }
    m_module->SaveTables();
}

void TFRDATEVLedger::TaxCountryPosted(const QString& country)
{
    // Country keys are compared upper-cased, so "at" matches an existing AT box.
    const QString iso = country.toUpper();
    if (iso.isEmpty())
        return;
    const QList<QCheckBox*> items = CGISOTax->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly);
    for (QCheckBox* c : items)
        if (c->property("Key").toString() == iso)
            return;
    auto* c = new QCheckBox(iso, CGISOTax);
    c->setProperty("Key", iso);
    // The new box takes the next item number and starts ticked, so the posted rule stays visible
    // after ApplyFilter.
    c->setObjectName(CGISOTax->objectName() + QStringLiteral("Item%1").arg(items.size()));
    c->setChecked(true);
    m_countryItems->addWidget(c);
    connect(c, &QCheckBox::clicked, this, [this] { ApplyFilter(); });
    ApplyFilter();
    // The height is recomputed for one more box: going from 6 to 7 boxes grows it from 62 to 79.
    CGISOTax->setMinimumHeight(FilterGroupHeight(int(items.size()) + 1));
}

// Unhooks the frame from the module and empties the shown table's filters, so the module keeps no
// callback into the frame.
void TFRDATEVLedger::Release()
{
    m_module->OnTaxCountryPosted = nullptr;
    ClearFilter();
}

void TFRDATEVLedger::LoadFromSettings()
{
    TGloDATEV* d = DATEV();
    if (!d)
        return;
    // The key of the sales rules; the purchase rules have none, and their
    // columns stay as InitPurchase set them.
    if (!IsPurchase) {
        const int value = d->Sales.LedgerOrderRelation;
        // Maps the stored relation to a button id: 2 gives goods group (0), 1 customer group (1),
        // 3 company id (3), and any other value, 0 included, platform (2).
        const int item = value == 2 ? 0 : value == 1 ? 1 : value == 3 ? 3 : 2;
        RGLedgerOrderRelationItems->button(item)->setChecked(true);
        RGLedgerOrderRelationClick();
    }
    // These three options are read from the sales settings for the purchase rules too.
    CBDrittlandKost1->setChecked(d->Sales.ThirdCountryISOCost1);
    CBUseTaxableIn->setChecked(d->Sales.UseTaxableIn);
    CBCreditgetBillDate->setChecked(d->Sales.CreditGetBillDate);
}

void TFRDATEVLedger::SaveToSettings()
{
    TGloDATEV* d = DATEV();
    if (!d)
        return;
    // Saved only when the criterion group is visible, which is the sales view; the purchase view
    // leaves the stored relation untouched.
    if (!RGLedgerOrderRelation->isHidden()) {
        const int item = RGLedgerOrderRelationItems->checkedId();
        // The inverse of LoadFromSettings: button 0 gives 2, 1 gives 1, 3 gives 3, and platform
        // gives 0.
        d->Sales.LedgerOrderRelation = item == 0 ? 2 : item == 1 ? 1 : item == 3 ? 3 : 0;
    }
    d->Sales.ThirdCountryISOCost1 = CBDrittlandKost1->isChecked();
    d->Sales.UseTaxableIn = CBUseTaxableIn->isChecked();
    d->Sales.CreditGetBillDate = CBCreditgetBillDate->isChecked();
}

bool TFRDATEVLedger::Accumulate() const
{
    return CBKontenKumul->isChecked();
}

void TFRDATEVLedger::SetAccumulate(bool accumulate)
{
    CBKontenKumul->setChecked(accumulate);
}

void TFRDATEVLedger::RGLedgerOrderRelationClick()
{
    // The document-type column (11) is hidden first and shown only with the beta flag.
    const bool beta = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Beta;
    DBGLedgerMapping->setColumnHidden(11, true);
    // The validity columns (6, 7) and the key column (9) are shown for every criterion.
    for (int c : {6, 7, 9})
        DBGLedgerMapping->setColumnHidden(c, false);
    DBDEValidFrom->show();
    DBDEValidTo->show();
    DBGLedgerMapping->setColumnHidden(16, true);
    DBGLedgerMapping->setColumnHidden(11, !beta);
    const int item = RGLedgerOrderRelationItems->checkedId();
    const TTaxLedger& ledger = *m_module->TaxLedger;
    const TLookupTable* list = nullptr;
    auto columns = [this](bool goods, bool customers, bool platform, bool company) {
        DBGLedgerMapping->setColumnHidden(12, !goods);
        DBGLedgerMapping->setColumnHidden(13, !customers);
        DBGLedgerMapping->setColumnHidden(14, !platform);
        DBGLedgerMapping->setColumnHidden(15, !company);
    };
    if (item == 0) {
        columns(true, false, false, false);
        list = &ledger.TAGoodsGroup;
        LXGroup->setText(QStringLiteral("Warengruppe"));
    } else if (item == 1) {
        columns(false, true, false, false);
        list = &ledger.TACustGroup;
        LXGroup->setText(QStringLiteral("Kundengruppe"));
    } else if (item == 3) {
        // The company-id criterion has no lookup list, so the group combo and its label are hidden
        // and the combo is emptied.
        columns(false, false, false, true);
    } else {
        columns(false, false, true, false);
        list = &ledger.TAPlatformGroup;
        LXGroup->setText(QStringLiteral("Plattform"));
    }
    // The combo is also hidden in the purchase view, whatever the criterion.
    DBCBIxGroup->setVisible(list != nullptr && !IsPurchase);
    LXGroup->setVisible(list != nullptr && !IsPurchase);
    {
        // The combo is refilled under m_filling so that clearing it does not count as an edit;
        // ShowDetail then selects the id read from the new criterion's field.
        const QScopedValueRollback<bool> filling(m_filling, true);
        DBCBIxGroup->clear();
        if (list)
            for (int i = 0; i < list->Count(); ++i)
                DBCBIxGroup->addItem(list->NameAt(i), list->IdAt(i));
    }
    ShowDetail();
}

void TFRDATEVLedger::SBCopyLedgerClick()
{
    const int client = AskCopyFromClient(this, ClientList, ClientListFormat);
    // Only a positive client number starts the copy; a failed copy shows the ledger's last error.
    if (client > 0 && !m_module->TaxLedger->CopyFromClient(client))
        ShowMessageBox(QStringLiteral("FiBu"), m_module->TaxLedger->LastError(), TMsgDlgType::Error);
}

void TFRDATEVLedger::SBVKOrdersToExcelClick()
{
    std::unique_ptr<IProgress> progress = CreateProgress(QStringLiteral("Steuerkonfiguration ins Excel exportieren"));
    // The progress counts the rows of the shown table; the grid is disabled so it cannot change
    // while it is read.
    progress->SetMax(Table().RecordCount());
    DBGLedgerMapping->setEnabled(false);
    ExportGridToExcel(DBGLedgerMapping, true, false, QString(), QStringLiteral("#.##0,00"), QString(), progress.get(),
                      1, 2, false);
    DBGLedgerMapping->setEnabled(true);
}

void TFRDATEVLedger::SPCSVExportClick()
{
    // Saves the grid as a semicolon-separated file, proposing the given file name.
    SaveGridAsCsv(DBGLedgerMapping, QStringLiteral("SachkontenZuordnung.csv"), false, QStringLiteral(";"), 0);
}

// ---- OSS assistant ----------------------------------------------------------

void TFRDATEVLedger::SBCreateEUVatClick()
{
    // The assistant writes sales rules only.
    if (IsPurchase)
        return;
    {
        // The dialog lives in its own block, so it is destroyed before the table is refreshed; the
        // own country is its default.
        TMDLFibuAskEUVat dialog(this);
        dialog.InitDefaults(m_countries ? m_countries->OwnISO : QString());
        if (dialog.exec() == mrOk)
            CreateEUVatRows(dialog.Answers());
    }
    // Refresh and reset run whatever the outcome, so the grid shows the table as stored even when
    // the dialog was cancelled.
    Table().Refresh();
    DBGLedgerMapping->reset();
    ShowDetail();
}

namespace {

// Writes the OSS assistant's rules into the client's sales rules: every rate
// and route once. A rule the client already has for a rate and route is left
// as it is or only given the ledger account.
class TEUVatRuleWriter
{
public:
    // m_start is copied from the answers; m_table is the ledger's sales table, which
    // CreateEUVatRows unfilters before the writer runs.
    TEUVatRuleWriter(TTaxLedger& ledger, const TEUVatAnswers& answers)
        : m_ledger(ledger), m_table(*ledger.QUTaxLedger), m_answers(answers), m_start(answers.Start)
    {
    }

    // Older open rules that the new ones replace end the day before the start.
    void EndReplacedRules()
    {
        // Only open rules are touched: a rule with either date set, or with VAT-id condition 1, is
        // skipped.
        TCachedTable& t = m_table;
        const QString& home = m_answers.HomeCountry;
        t.First();
        for (int i = 0; i < t.RecordCount(); ++i) {
            t.SetRecNo(i);
            if (!t.FieldByName(QStringLiteral("VALIDFROM")).IsNull() || !t.FieldByName(QStringLiteral("VALIDTO")).IsNull()
                || t.FieldByName(QStringLiteral("USTID")).AsInteger() == 1)
                continue;
            const QString source = t.FieldByName(QStringLiteral("SOURCEISO")).AsString();
            const QString target = t.FieldByName(QStringLiteral("TARGETISO")).AsString();
            // From the own country a rule is replaced unless it goes to a third country or stays
            // at home; from anywhere else, unless it goes to a third country. With home DE: DE→FR
            // ends, DE→DE and DE→Drittl. stay, and AT→IT ends.
            const bool replaced = source == home ? target != QLatin1String("Drittl.") && target != home
                                                 : target != QLatin1String("Drittl.");
            if (!replaced)
                continue;
            t.Edit();
            // VALIDTO becomes the day before the start; rules appended later carry VALIDFROM, so
            // this step would skip them.
            t.FieldByName(QStringLiteral("VALIDTO")).SetValue(m_start.addDays(-1));
            t.Post();
        }
    }

    // From the own country into every other EU country.
    void AddHomeToEU()
    {
        const QString& home = m_answers.HomeCountry;
        // With no home country, no route from home is written.
        if (home.isEmpty())
            return;
        const REUVat* table = EUVatRateTable();
        // Every country of the rate table except home gets the route from home with its rates.
        for (int i = 0; i < EUVatRateCount; ++i) {
            const QString country = QLatin1String(table[i].ISO);
            if (country == home)
                continue;
            AddRoute(home, country, table[i], m_answers.HomeLedger, m_answers.HomeKey,
                     QStringLiteral("Eigene Land -> EU (%s)"));
        }
    }

    // From other EU countries into the own country, at the reduced and the standard rate.
    void AddEUToHome()
    {
        const QString eu = QStringLiteral("EU");
        const QString& homeTarget = m_answers.HomeTarget;
        const QString& ledgerNo = m_answers.ToHomeLedger;
        const QString& key = m_answers.ToHomeKey;
        // The two routes into home are checked with different arguments: the reduced one with the
        // ledger and mode 1, the standard one with no ledger and mode 2; a rule is appended only
        // when the check returns false.
        if (!Exists(eu, homeTarget, 70, ledgerNo, 1))
            Append(eu, homeTarget, 70, ledgerNo, key, QStringLiteral("EU -> Eigene Land erm. Steuer"), -1);
        if (!Exists(eu, homeTarget, 190, QString(), 2))
            Append(eu, homeTarget, 190, ledgerNo, key, QStringLiteral("EU -> Eigene Land Std. Steuer"), -1);
    }

    // Sales inside each warehouse country; with LedgerPlusOne each country's
    // account counts one up from the digits of the account given (8321 without).
    void AddWarehouseCountries()
    {
        const QString& ledger = m_answers.WarehouseLedger;
        qint64 base = 8321;
        {
            // Only the digits of the given account count: "SK 8400" gives 8400, so PL gets 8400,
            // CZ 8401, ES 8402, FR 8403 and IT 8404; no digits, or a number that does not parse,
            // keeps 8321.
            QString digits;
            for (QChar c : ledger)
                if (c.isDigit())
                    digits += c;
            bool ok = false;
            const qint64 parsed = digits.toLongLong(&ok);
            if (ok)
                base = parsed;
        }
        int n = 0;
        for (const char* w : kWarehouses) {
            const QString country = QLatin1String(w);
            const QString ledgerNo = m_answers.LedgerPlusOne ? QString::number(base + n) : ledger;
            // n counts up before the rate-table lookup, so a country missing from the table still
            // uses up its account number.
            ++n;
            const REUVat* row = FindEUVatRate(country);
            if (!row)
                continue;
            // Source and target are the same warehouse country.
            AddRoute(country, country, *row, ledgerNo, m_answers.WarehouseKey, QStringLiteral("EU1 -> EU1 (%s)"));
        }
    }

    // From any EU country into every EU country but the own one.
    void AddEUToEU()
    {
        const QString eu = QStringLiteral("EU");
        const REUVat* table = EUVatRateTable();
        for (int i = 0; i < EUVatRateCount; ++i) {
            const QString country = QLatin1String(table[i].ISO);
            // Skips the HomeTarget answer, not HomeCountry.
            if (country == m_answers.HomeTarget)
                continue;
            AddRoute(eu, country, table[i], m_answers.EUToEULedger, m_answers.EUToEUKey,
                     QStringLiteral("EU1 -> EU2 (%s)"));
        }
    }

    // Exports and B2B sales out of the warehouse countries; a second run with
    // the same start finds the rows it wrote before.
    void AddExportsAndB2B()
    {
        const QString eu = QStringLiteral("EU");
        for (const char* w : kWarehouses) {
            const QString country = QLatin1String(w);
            // Export rules are tax-free (rate 0) with no VAT-id condition and no key; HasRow keeps
            // a repeated run from adding them twice.
            if (!HasRow(country, QStringLiteral("Drittl."), 0))
                Append(country, QStringLiteral("Drittl."), 0, m_answers.ExportLedger, QString(),
                       country + QStringLiteral(" -> Drittl."), -1);
        }
        for (const char* w : kWarehouses) {
            const QString country = QLatin1String(w);
            // B2B rules are tax-free as well and carry VAT-id condition 1.
            if (!HasRow(country, eu, 1))
                Append(country, eu, 0, m_answers.B2BLedger, QString(), country + QStringLiteral(" -> EU B2B"), 1);
        }
    }

private:
    // A rule of the route for every rate of the country in force from the
    // start on, unless the client has one (which then gets the ledger account).
    void AddRoute(const QString& source, const QString& target, const REUVat& country, const QString& ledgerNo,
                  const QString& key, const QString& remark)
    {
        // For each rate the country had in force from the start on, Exists is asked first; the
        // remark gets a reduced or standard suffix, e.g. "Eigene Land -> EU (FR) Std. Steuer".
        WithRates(country, [&](int rate, bool reduced) {
            if (!Exists(source, target, rate, ledgerNo, 1))
                Append(source, target, rate, ledgerNo, key,
                       remark + (reduced ? QStringLiteral(" erm. Steuer") : QStringLiteral(" Std. Steuer")), -1);
        });
    }

    // A new rule valid from the start; vatId -1 leaves the condition at "nein".
    void Append(const QString& source, const QString& target, int rate, const QString& ledgerNo,
                const QString& key, const QString& remarkFormat, int vatId)
    {
        TCachedTable& t = m_table;
        // When the table cannot append, the rule is skipped without a message.
        if (!t.Append())
            return;
        auto set = [&t](const char* field, const QVariant& v) { t.FieldByName(QLatin1String(field)).SetValue(v); };
        set("SOURCEISO", source);
        set("TARGETISO", target);
        // For a collective target (EU or third country) the tax country is the source, otherwise
        // the target: DE→FR is taxable in FR, DE→EU in DE. VAT is written as rate/10.0, so 190 is
        // stored as 19.0.
        const bool collective = target == QLatin1String("EU") || target == QLatin1String("Drittl.");
        set("TAXISO", collective ? source : target);
        set("VAT", rate / 10.0);
        set("USTID", 0);
        set("LEDGER", ledgerNo);
        // A blank key leaves ISSUE untouched.
        if (!key.trimmed().isEmpty())
            set("ISSUE", key);
        set("ISEU", true);
        set("REMARK", RemarkFor(remarkFormat, target));
        set("VALIDFROM", m_start);
        if (vatId >= 0)
            set("USTID", vatId);
        // A failed post is logged with the table's error and cancelled, so the table is back in
        // browse for the next rule.
        if (!t.Post()) {
            WriteLog(QStringLiteral("OSS Assistent: ") + t.LastError());
            t.Cancel();
        }
    }

    // Delegates the check to the ledger's CreateEUVatRows with the start date and no end date;
    // mode is passed through unchanged.
    bool Exists(const QString& source, const QString& target, int rate, const QString& ledgerNo, int mode)
    {
        return m_ledger.CreateEUVatRows(source, target, rate, m_start, QDate(), ledgerNo, mode);
    }

    // Every rate the country had in force from the start on, each once: a rule
    // for a rate that changed later stays valid for the sales before the change.
    void WithRates(const REUVat& country, const std::function<void(int rate, bool reduced)>& add) const
    {
        QList<int> done;
        // Adds standard rates first, each only once; then, with AllRates, every positive reduced
        // rate not yet added. Rows with standard rates 190, 160 and 190 give 190 and 160.
        const QList<REUVat> rows = EUVatRowsSince(QLatin1String(country.ISO), m_start);
        for (const REUVat& row : rows)
            if (!done.contains(row.Standard)) {
                done << row.Standard;
                add(row.Standard, false);
            }
        if (m_answers.AllRates)
            for (const REUVat& row : rows)
                for (int reduced : {row.Reduced1, row.Reduced2, row.Reduced3})
                    if (reduced > 0 && !done.contains(reduced)) {
                        done << reduced;
                        add(reduced, true);
                    }
    }

    // A tax-free rule of the route and VAT-id condition valid from the start.
    bool HasRow(const QString& source, const QString& target, int vatId)
    {
        TCachedTable& t = m_table;
        for (int i = 0; i < t.RecordCount(); ++i) {
            // A match needs the same route, the same VAT-id condition, zero VAT (compared in
            // tenths) and a start equal to this run's start; rules with another start do not
            // count.
            if (t.FieldAt(i, QStringLiteral("SOURCEISO")).AsString() == source
                && t.FieldAt(i, QStringLiteral("TARGETISO")).AsString() == target
                && t.FieldAt(i, QStringLiteral("USTID")).AsInteger() == vatId
                && VatTenths(t.FieldAt(i, QStringLiteral("VAT")).AsFloat()) == 0
                && t.FieldAt(i, QStringLiteral("VALIDFROM")).AsDate() == m_start)
                return true;
        }
        return false;
    }

    TTaxLedger& m_ledger;
    TCachedTable& m_table;
    const TEUVatAnswers& m_answers;
    const QDate m_start;
};

}  // namespace

// Returns false when no backup could be made, and true once the rules were written.
bool TFRDATEVLedger::CreateEUVatRows(const TEUVatAnswers& answers)
{
    TCachedTable& t = *m_module->TaxLedger->QUTaxLedger;

    // The backup comes first: without it nothing is changed.
    const TUserMessenger messages = PromptUserMessages();
    const QString backup = BackupSettingsConfiguration(m_module->DBConfig, &messages, true, QStringLiteral("_vor_OSS"));
    if (backup.isEmpty())
        return false;
    if (TGloDATEV* d = DATEV()) {
        // The export format version is set to 2 and the settings are saved before any rule
        // changes.
        d->EXTF->Version = 2;
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->SaveConfig();
    }
    WriteLog(QStringLiteral("OSS Assistent"));

    // The run sees every rule of the client, whatever the grid's filter shows.
    const bool filtered = t.Filtered();
    // The filter is switched off here and restored afterwards; updates are off so the grid does
    // not repaint for every appended row.
    t.SetFiltered(false);
    DBGLedgerMapping->setUpdatesEnabled(false);

    TEUVatRuleWriter writer(*m_module->TaxLedger, answers);
    // Open rules are ended before any new rule exists, and each later step runs against a table
    // that already holds the earlier steps' rules.
    writer.EndReplacedRules();
    writer.AddHomeToEU();
    writer.AddEUToHome();
    writer.AddWarehouseCountries();
    writer.AddEUToEU();
    writer.AddExportsAndB2B();

    // The changes are applied in one go; a failure is shown, but the method still returns true.
    if (!m_module->ApplyTables())
        m_module->DBConfig->ShowWriteFailure(m_module->LastError());
    t.SetFiltered(filtered);
    DBGLedgerMapping->setUpdatesEnabled(true);
    t.First();
    return true;
}
