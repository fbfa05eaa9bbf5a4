/*
 * Builds the purchase ledger-account dialog and two frames it uses. TFRDATEVEK edits six rows of
 * standard purchase accounts and maps each row to an entry of the DATEV purchase settings through
 * kEntry. TFRFibuAdditionalLedger is a rule grid bound to the module's QUTaxAddLedger table, with
 * sorting, row moves and an ERP load. Init decides between simple mode, with no ledger rows,
 * showing the standard accounts and the in-memory additional-cost table, and mapping mode, showing
 * TFRDATEVLedger. Saving runs in a fixed order: check fields, apply the rules with the additional
 * table, save settings, close the additional table, accept. Leaving unsaved also closes that
 * table.
 */
#include "app/MDLSetupFibuGLAccountsPurchase.h"

#include "settings/ui/ProgramReadSettings.h"
#include "app/DBNavigator.h"
#include "app/FRDATEVLedger.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "erp/reader/COMJTL.h"
#include "service/ConfigBackup.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/DBConfig.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedgerMapping.h"
#include "base/ui/Divider.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
// The settings entry behind each row of the standard purchase accounts.
const int kEntry[6] = {0, 1, 4, 2, 5, 3};
}  // namespace

// The grid has five columns: a label, then rate, domestic, EU taxable and EU tax-free. Each
// account row r sits in grid row r + 2 below the divider and the headings.
TFRDATEVEK::TFRDATEVEK(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRDatevEK"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(Divider(QStringLiteral("Standard Konten"), this), 0, 0, 1, 5);
    const QStringList heads{QStringLiteral("USt."), QStringLiteral("Inland steuerpflichtig"),
                            QStringLiteral("EU steuerpflichtig"), QStringLiteral("EU steuerfrei")};
    for (int c = 0; c < heads.size(); ++c)
        grid->addWidget(new QLabel(heads.at(c), this), 1, c + 1);
    const QStringList rows{QStringLiteral("keine USt."), QStringLiteral("ermässigte USt. Spalte A"),
                           QStringLiteral("ermässigte USt. Spalte B"), QStringLiteral("volle USt. Spalte A"),
                           QStringLiteral("volle USt. Spalte B"), QStringLiteral("sonstige USt.")};
    const QStringList suffix{QStringLiteral("0"), QStringLiteral("1a"), QStringLiteral("1b"),
                             QStringLiteral("2a"), QStringLiteral("2b"), QStringLiteral("3")};
    // Object names join a prefix and the row suffix, e.g. row 3 gives "EVUStEK2a", "EVDEK2a",
    // "EVEUEK2a" and "EVEUStFreiEK2a". Row 0's tax-free edit is named "EVEUStFreiEK" without a
    // suffix.
    for (int r = 0; r < 6; ++r) {
        grid->addWidget(new QLabel(rows.at(r), this), r + 2, 0);
        Rates[r] = NewRateEdit(this, QStringLiteral("EVUStEK") + suffix.at(r), rows.at(r) + QStringLiteral(", USt."));
        Domestic[r] = NewLedgerEdit(this, QStringLiteral("EVDEK") + suffix.at(r),
                                    rows.at(r) + QStringLiteral(", Inland steuerpflichtig"));
        EU[r] = NewLedgerEdit(this, QStringLiteral("EVEUEK") + suffix.at(r),
                              rows.at(r) + QStringLiteral(", EU steuerpflichtig"));
        // The account of the first row stands for every rate without one of its own.
        EUFree[r] = NewLedgerEdit(this, r == 0 ? QStringLiteral("EVEUStFreiEK")
                                               : QStringLiteral("EVEUStFreiEK") + suffix.at(r),
                                  rows.at(r) + QStringLiteral(", EU steuerfrei"), r == 0);
        grid->addWidget(Rates[r], r + 2, 1);
        grid->addWidget(Domestic[r], r + 2, 2);
        grid->addWidget(EU[r], r + 2, 3);
        grid->addWidget(EUFree[r], r + 2, 4);
    }
    grid->addWidget(new QLabel(QStringLiteral("Drittland steuerfrei"), this), 8, 0);
    EVEDrittFreiEK = NewLedgerEdit(this, QStringLiteral("EVEDrittFreiEK"), QStringLiteral("Drittland steuerfrei"));
    grid->addWidget(EVEDrittFreiEK, 8, 2);
    grid->addWidget(new QLabel(QStringLiteral("Spalte A - für die zeitlich begrenzte UmSt. Senkung in Deutschland\n"
                                              "Spalte B - für die \"normale\" Umsatzsteuer"),
                               this),
                    9, 0, 1, 4);
    BBSetSKR3 = new QPushButton(QStringLiteral("SKR03"), this);
    BBSetSKR3->setObjectName(QStringLiteral("BBSetSKR3"));
    BBSetSKR4 = new QPushButton(QStringLiteral("SKR04"), this);
    BBSetSKR4->setObjectName(QStringLiteral("BBSetSKR4"));
    grid->addWidget(BBSetSKR3, 8, 3);
    grid->addWidget(BBSetSKR4, 8, 4);
    // Chart 0 is the "SKR03" button, chart 1 the "SKR04" button.
    connect(BBSetSKR3, &QPushButton::clicked, this, [this] { FillDefaults(0); });
    connect(BBSetSKR4, &QPushButton::clicked, this, [this] { FillDefaults(1); });
}

// This returns without touching the edits when there are no DATEV settings. Rate, domestic and EU
// accounts go through kEntry: widget row 2 ("ermässigte USt. Spalte B") reads entry 4 and row 3
// reads entry 2. The tax-free accounts are indexed by the widget row directly.
void TFRDATEVEK::LoadFromSettings()
{
    if (!GlobalLocal || !GlobalLocal->DATEV)
        return;
    const RKontenrahmen& p = GlobalLocal->DATEV->Purchase;
    for (int r = 0; r < 6; ++r) {
        Rates[r]->setValue(p.Rates[kEntry[r]].Vat / 10.0);
        Domestic[r]->setText(p.Rates[kEntry[r]].Ledger);
        EU[r]->setText(p.Rates[kEntry[r]].LedgerEU);
        EUFree[r]->setText(p.TaxFree[r]);
    }
    EVEDrittFreiEK->setText(p.ThirdCountryFree);
}

// This uses the same kEntry mapping as LoadFromSettings, so a load followed by a save writes each
// value back to the entry it came from. VAT is rounded to tenths, e.g. 7.0 becomes 70.
void TFRDATEVEK::SaveToSettings()
{
    if (!GlobalLocal || !GlobalLocal->DATEV)
        return;
    RKontenrahmen& p = GlobalLocal->DATEV->Purchase;
    for (int r = 0; r < 6; ++r) {
        p.Rates[kEntry[r]].Vat = int(std::lround(Rates[r]->value() * 10.0));
        p.Rates[kEntry[r]].Ledger = Domestic[r]->text();
        p.Rates[kEntry[r]].LedgerEU = EU[r]->text();
        p.TaxFree[r] = EUFree[r]->text();
    }
    p.ThirdCountryFree = EVEDrittFreiEK->text();
}

// This marks the configuration as changed. Row 0's rate is always set to 0. The other rows get
// their default rate only while they hold 0, so rates already entered stay. Every account is then
// derived from the row's rate and the chart. Example: for SKR04 with row 1 at 0, the rate becomes
// 7.0 and the EU tax-free account "5550".
void TFRDATEVEK::FillDefaults(int chart)
{
    if (GlobalLocal)
        GlobalLocal->ConfigChanged = true;
    // The defaults are indexed by widget row, not by settings entry.
    const double defaults[6] = {0.0, 7.0, 5.0, 19.0, 16.0, 10.6};
    Rates[0]->setValue(0.0);
    for (int r = 1; r < 6; ++r)
        if (Rates[r]->value() == 0.0)
            Rates[r]->setValue(defaults[r]);
    for (int r = 0; r < 6; ++r) {
        Domestic[r]->setText(QString::number(DefaultLedger(chart + 2, 0, Rates[r]->value())));
        EU[r]->setText(QString::number(DefaultLedger(chart + 2, 1, Rates[r]->value())));
        EUFree[r]->setText(chart == 1 ? QStringLiteral("5550") : QStringLiteral("3550"));
    }
    EVEDrittFreiEK->setText(chart == 1 ? QStringLiteral("5551") : QStringLiteral("3551"));
}

// A "Laden" button is added to the navigator. Row moves are routed to MoveAddPurchaseRow, and
// clicks on a column heading sort the rules.
TFRFibuAdditionalLedger::TFRFibuAdditionalLedger(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent)
    : TFRRuleGrid(QStringLiteral("Zusätzliche Kontenzuordnung"), parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("FRFibuAdditionalLedger"));
    SBDefaultAdditionalEKKonto = new QToolButton(this);
    SBDefaultAdditionalEKKonto->setObjectName(QStringLiteral("SBDefaultAdditionalEKKonto"));
    SBDefaultAdditionalEKKonto->setText(QStringLiteral("Laden"));
    Navigator->addWidget(SBDefaultAdditionalEKKonto);
    MoveRow = [this](int direction) { TConfigDBTaxLedgerServices(*m_module).MoveAddPurchaseRow(direction); };
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFRFibuAdditionalLedger::DBGAddLedgerTitleClick);
    // This loads the purchase additional costs from the ERP straight into QUTaxAddLedger. The
    // inner scope ends the reader before the cursor is restored.
    connect(SBDefaultAdditionalEKKonto, &QToolButton::clicked, this, [this] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        {
            TCOMJTL reader(ProgramReadSettings());
            reader.Tell = &AskByPrompt;
            TCachedTableDataSet rows(*m_module->QUTaxAddLedger);
            reader.GetAddEKTax(rows, false);
        }
        QApplication::restoreOverrideCursor();
    });

    DBCBVAT = AddNumberCombo(0, 0, QStringLiteral("USt"), QStringLiteral("VAT"), "DBCBVAT");
    DBCBTaxISO = AddComboEdit(0, 1, QStringLiteral("Steuerland"), QStringLiteral("TAXISO"), "DBCBTaxISO");
    DBLCBUstID = AddLookupCombo(0, 2, QStringLiteral("USt-ID"), QStringLiteral("USTID"), "DBLCBUstID",
                                module->TAUstIDTypePur);
    DBEAID = AddLineEdit(0, 3, QStringLiteral("ID"), QStringLiteral("AID"), "DBEAID");
    // The ID edit accepts only the keys TNumericKeyFilter lets through.
    TNumericKeyFilter::Install(DBEAID);
    DBEArtNo = AddLineEdit(1, 0, QStringLiteral("Artikel Nr"), QStringLiteral("ARTNO"), "DBEArtNo", 100);
    DBELedger = AddLineEdit(1, 1, QStringLiteral("Sachkonto"), QStringLiteral("LEDGER"), "DBELedger");
    DBEIssue = AddLineEdit(1, 2, QStringLiteral("Steuerschlüssel"), QStringLiteral("ISSUE1"), "DBEIssue", 10);
    DBCBAutomatic = AddCheckEdit(1, 3, QStringLiteral("Automatic"), QStringLiteral("AUTOMATIC"), "DBCBAutomatic",
                                 QStringLiteral("True"), QStringLiteral("False"));
    DBERemark = AddLineEdit(2, 0, QStringLiteral("Bemerkung"), QStringLiteral("REMARK"), "DBERemark", 100);
}

void TFRFibuAdditionalLedger::InitFrame()
{
    TConfigDBTaxLedgerServices services(*m_module);
    // When the table is already open, it is left as it is and not reopened.
    if (!m_module->QUTaxAddLedger->Active()) {
        m_module->OpenTables(false);
        services.OpenAddTable(0);
    }
    TCachedTable* t = m_module->QUTaxAddLedger.get();
    Bind(t, m_module->Source(t),
         {{QStringLiteral("VAT"), QStringLiteral("USt"), 40},
          {QStringLiteral("TAXISO"), QStringLiteral("Steuerland"), 70},
          {QStringLiteral("LUSTID"), QStringLiteral("UStID"), 40},
          {QStringLiteral("AID"), QStringLiteral("ID"), 60},
          {QStringLiteral("ARTNO"), QStringLiteral("Bezeichnung / Artikel Nr."), 150},
          {QStringLiteral("CUR"), QStringLiteral("Währung"), 60},
          {QStringLiteral("LEDGER"), QStringLiteral("Sachkonto"), 65},
          {QStringLiteral("ISSUE1"), QStringLiteral("Steuerschlüssel"), 90},
          {QStringLiteral("AUTOMATIC"), QStringLiteral("Automatik"), 70},
          {QStringLiteral("REMARK"), QStringLiteral("Bemerkung"), 200},
          {QStringLiteral("ID"), QStringLiteral("ID"), 40}});
    // Sage books with its own VAT codes and currencies and knows no automatic accounts.
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    // The currency column shows only for Sage and the automatic column only for the other
    // editions; the automatic edit follows that column.
    Grid->setColumnHidden(Column(QStringLiteral("CUR")), !sage);
    Grid->setColumnHidden(Column(QStringLiteral("AUTOMATIC")), sage);
    DBCBAutomatic->setVisible(!sage);
    const QString issue = sage ? QStringLiteral("Mwst-Code") : QStringLiteral("Steuerschlüssel");
    m_module->Source(t)->SetTitle(Column(QStringLiteral("ISSUE1")), issue);
    LabelOf(DBEIssue)->setText(issue);

    DBCBVAT->clear();
    // Both combos are refilled on every call, so a repeated InitFrame adds no duplicate rates or
    // countries.
    DBCBVAT->addItems(RuleVatRates());
    QStringList countries;
    if (m_countries)
        m_countries->FillCountryList(countries, true);
    DBCBTaxISO->clear();
    DBCBTaxISO->addItems(countries);
    ShowDetail();
}

void TFRFibuAdditionalLedger::DBGAddLedgerTitleClick(int column)
{
    // The order column, the ERP's key and the article sort the rules.
    QString order;
    // Only the AID, ARTNO and ID columns sort. A click on any other heading returns before the
    // table is reopened.
    if (column == Column(QStringLiteral("AID")))
        order = QStringLiteral("AID");
    else if (column == Column(QStringLiteral("ARTNO")))
        order = QStringLiteral("ARTNO");
    else if (column == Column(QStringLiteral("ID")))
        order = QStringLiteral("ID");
    if (order.isEmpty())
        return;
    TConfigDBTaxLedgerServices(*m_module).ReopenAddPurchaseLedger(order);
    // Moving a rule only means something in the order the rules are tried.
    const bool ruleOrder = order == QLatin1String("ID");
    // Example: sorting by ARTNO hides the up and down buttons, and sorting by ID shows them again.
    SBAddLedgerUp->setVisible(ruleOrder);
    SBAddLedgerDown->setVisible(ruleOrder);
    Grid->horizontalHeader()->setSortIndicatorShown(true);
    // The indicator always shows ascending, whatever the previous sort was.
    Grid->horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
    ShowDetail();
}

TMDLSetupFibuGLAccountsPurchase::TMDLSetupFibuGLAccountsPurchase(TConfigDBTaxLedger* module, TEUCountrys* countries,
                                                                 TMemTable* addEKTax, QWidget* parent)
    : TGLAccountsDialog(module, countries, QStringLiteral("MDLSetupFibuGLAccountsPurchase"),
                        QStringLiteral("Sachkonten EK"), QStringLiteral("PCMain"), parent)
    , m_addEKTax(addEKTax)
{
    // Menu rows 0 and 1 match the two pages added below, in the same order.
    ECGLLedgerImageMenu->addItem(QStringLiteral("Sachkonten"));
    ECGLLedgerImageMenu->addItem(QStringLiteral("Zusätzliche Kontenzuordnung"));

    TSPurchaseLedger = AddPage(QStringLiteral("TSPurchaseLedger"));
    auto* page = new QVBoxLayout(TSPurchaseLedger);
    PConvertLedger = new QWidget(TSPurchaseLedger);
    PConvertLedger->setObjectName(QStringLiteral("PConvertLedger"));
    auto* convert = new QHBoxLayout(PConvertLedger);
    SBNewLedgerMapping = NewLedgerMappingButton(PConvertLedger);
    convert->addWidget(SBNewLedgerMapping);
    convert->addStretch(1);
    page->addWidget(PConvertLedger);
    FRDatevEK1 = new TFRDATEVEK(TSPurchaseLedger);
    FRDatevEK1->setObjectName(QStringLiteral("FRDatevEK1"));
    page->addWidget(FRDatevEK1);
    FRDatevLedger1 = new TFRDATEVLedger(module, countries, TSPurchaseLedger);
    FRDatevLedger1->setObjectName(QStringLiteral("FRDatevLedger1"));
    SetLedgerFrame(FRDatevLedger1);
    page->addWidget(FRDatevLedger1, 1);
    PDatevEKLedgerAddFees = new QWidget(TSPurchaseLedger);
    PDatevEKLedgerAddFees->setObjectName(QStringLiteral("PDatevEKLedgerAddFees"));
    auto* fees = new QVBoxLayout(PDatevEKLedgerAddFees);
    fees->addWidget(Divider(QStringLiteral("Zusatzkosten (Versandkosten, Versicherung, ....)"), PDatevEKLedgerAddFees));
    DBGAddEKTax = new QTableView(PDatevEKLedgerAddFees);
    DBGAddEKTax->setObjectName(QStringLiteral("DBGAddEKTax"));
    DBGAddEKTax->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGAddEKTax->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* feesBar = new QHBoxLayout();
    // The navigator drives the additional-cost grid: move, insert, delete, post and cancel.
    DBNAddEKTax = new TDBNavigator(QStringLiteral("DBNAddEKTax"),
                                   TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next | TDBNavigator::Last |
                                       TDBNavigator::Insert | TDBNavigator::Delete | TDBNavigator::Post |
                                       TDBNavigator::Cancel,
                                   DBGAddEKTax, PDatevEKLedgerAddFees);
    feesBar->addWidget(DBNAddEKTax);
    SBDefaultAdditionalEKKonto = new QToolButton(PDatevEKLedgerAddFees);
    SBDefaultAdditionalEKKonto->setObjectName(QStringLiteral("SBDefaultAdditionalEKKonto"));
    SBDefaultAdditionalEKKonto->setText(QStringLiteral("Zusatzkosten aus JTL laden"));
    feesBar->addWidget(SBDefaultAdditionalEKKonto);
    feesBar->addStretch(1);
    fees->addLayout(feesBar);
    fees->addWidget(DBGAddEKTax);
    page->addWidget(PDatevEKLedgerAddFees);

    TSAddLedger = AddPage(QStringLiteral("TSAddLedger"));
    auto* add = new QVBoxLayout(TSAddLedger);
    FRFibuAdditionalLedger1 = new TFRFibuAdditionalLedger(module, countries, TSAddLedger);
    FRFibuAdditionalLedger1->setObjectName(QStringLiteral("FRFibuAdditionalLedger1"));
    add->addWidget(FRFibuAdditionalLedger1);

    AddFootButtons();
    connect(SBNewLedgerMapping, &QToolButton::clicked, this, &TMDLSetupFibuGLAccountsPurchase::SBNewLedgerMappingClick);
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuGLAccountsPurchase::BBSaveClick);
    connect(SBDefaultAdditionalEKKonto, &QToolButton::clicked, this,
            &TMDLSetupFibuGLAccountsPurchase::SBDefaultAdditionalEKKontoClick);
}

// Passing no model makes the grid stop using m_addModel before the model and the grid are torn
// down.
TMDLSetupFibuGLAccountsPurchase::~TMDLSetupFibuGLAccountsPurchase()
{
    ShowGridFields(DBGAddEKTax, nullptr, {});
}

void TMDLSetupFibuGLAccountsPurchase::SBDefaultAdditionalEKKontoClick()
{
    // Without an additional-cost table nothing is read and the cursor stays unchanged.
    if (!m_addEKTax)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        // Kinds already in the table keep their row and accounts; new kinds are appended.
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        TMemTableDataSet rows(*m_addEKTax);
        reader.GetAddEKTax(rows, false);
    }
    QApplication::restoreOverrideCursor();
}

// Init opens the module tables before the frames are initialised. Each call opens the
// additional-cost table and replaces m_addModel with a fresh model on it.
void TMDLSetupFibuGLAccountsPurchase::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    ECGLLedgerImageMenuClick(0);
    KeepForUndo({m_addEKTax});
    m_module->OpenTables(true);
    FRDatevLedger1->InitPurchase();
    FRFibuAdditionalLedger1->InitFrame();
    if (m_addEKTax) {
        m_addEKTax->Open();
        m_addModel = std::make_unique<TMemTableModel>(m_addEKTax);
        ShowGridFields(DBGAddEKTax, m_addModel.get(),
                       {{QStringLiteral("ID"), QStringLiteral("ID"), 40},
                        {QStringLiteral("article"), QStringLiteral("Bezeichnung"), 200},
                        {QStringLiteral("bruttonetto"), QStringLiteral("brutto"), -1},
                        {QStringLiteral("minus"), QStringLiteral("minus"), -1},
                        {QStringLiteral("ledger"), QStringLiteral("Konto"), 60},
                        {QStringLiteral("automatic"), QStringLiteral("automatik-Konto"), 100}});
    }
    // m_simpleMode is set only here. After a switch to the mapping it stays true, so the save
    // still checks and stores the hidden standard accounts alongside the rules.
    m_simpleMode = !TConfigDBTaxLedgerServices(m_module->DBConfig).HasLedgerRows(false);
    // The ledger frame's options are the settings' in either mode (the frame is
    // shown after a switch too).
    FRDatevLedger1->LoadFromSettings();
    if (GlobalLocal && GlobalLocal->DATEV)
        FRDatevLedger1->SetAccumulate(GlobalLocal->DATEV->LedgerAccumulate);
    if (!m_simpleMode) {
        PConvertLedger->hide();
        FRDatevLedger1->show();
        FRDatevLedger1->FillFilterLists(true);
        FRDatevEK1->hide();
        PDatevEKLedgerAddFees->hide();
    } else {
        // The switch to the mapping is offered only for Sage or with the beta flag set.
        const bool offered = GlobalLocal && (GlobalLocal->EditionSwitches.Sage || GlobalLocal->Flags->Beta);
        PConvertLedger->setVisible(offered);
        PDatevEKLedgerAddFees->show();
        FRDatevLedger1->hide();
        FRDatevEK1->show();
        FRDatevEK1->LoadFromSettings();
    }
    ECGLLedgerImageMenu->setCurrentRow(0);
}

void TMDLSetupFibuGLAccountsPurchase::SBNewLedgerMappingClick()
{
    // The first argument tells whether the additional-cost table holds any rows. When there is no
    // table, it is false.
    const bool switched = SwitchToLedgerMapping(m_addEKTax && !m_addEKTax->IsEmpty(), [this] {
        TTaxLedgerMappingPur mapping(m_countries);
        if (GlobalLocal && GlobalLocal->DATEV)
            mapping.BuildPurchaseTaxCases(*GlobalLocal->DATEV, m_module, &AskByPrompt);
    });
    if (!switched)
        return;
    // Hiding the standard accounts and the additional-cost panel leaves FRDatevLedger1 as the only
    // visible frame, so the save checks its rules and stores its options.
    PConvertLedger->hide();
    PDatevEKLedgerAddFees->hide();
    FRDatevEK1->hide();
    FRDatevLedger1->show();
    FRDatevLedger1->FillFilterLists(true);
    SBNewLedgerMapping->hide();
}

void TMDLSetupFibuGLAccountsPurchase::BBSaveClick()
{
    // Every rate and account is read first; nothing is saved while one holds no value.
    if ((m_simpleMode && !CheckLedgerFields(FRDatevEK1)) || (!FRDatevLedger1->isHidden() && !FRDatevLedger1->CheckRules()))
        return;
    // The rules and the additional purchase rules are written together first:
    // when the configuration database refuses them, the dialog stays open with
    // every edit and the settings stay as they were.
    if (!ApplyRules({m_module->QUTaxAddLedger.get()}))
        return;
    // So does a refused settings file; the additional rules stay open for it.
    if (!SaveSettings([this] {
            if (m_simpleMode)
                FRDatevEK1->SaveToSettings();
            // The rules' options, whenever the rules are shown.
            if (!FRDatevLedger1->isHidden()) {
                FRDatevLedger1->SaveToSettings();
                if (GlobalLocal && GlobalLocal->DATEV)
                    GlobalLocal->DATEV->LedgerAccumulate = FRDatevLedger1->Accumulate();
            }
        }))
        return;
    // The additional table is closed only after both the rules and the settings were written. A
    // refused save keeps it open for another try.
    TConfigDBTaxLedgerServices(*m_module).CloseAddTable(0, false);
    AcceptSaved();
}

// Leaving without saving also closes the additional purchase table, so every way out of the dialog
// closes it.
void TMDLSetupFibuGLAccountsPurchase::LeaveUnsaved()
{
    TGLAccountsDialog::LeaveUnsaved();
    TConfigDBTaxLedgerServices(*m_module).CloseAddTable(0, false);
}
