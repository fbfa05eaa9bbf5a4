/*
 * Builds and runs the sales ledger-account dialog. The constructor lays out three pages on the
 * base dialog: the ledger choice with its frames, the additional accounts, and the down payments.
 * Init must run before the dialog is shown. It fills the combo from the ERP reader and keeps the
 * additional-cost table for undo. It then copies GlobalLocal's JTL and DATEV settings into the
 * controls. RGVKLedgerClick decides which ledger frame is visible, and that visibility later
 * decides what BBSaveClick checks and which frame's accumulate flag StoreControls writes. Saving
 * runs in a fixed order: check fields, ApplyRules, SaveSettings with StoreControls as callback,
 * then AcceptSaved.
 */
#include "app/MDLSetupFibuGLAccounts.h"
#include "settings/ui/ProgramReadSettings.h"
#include "export/AddTax.h"

#include "app/FRDATEVAddSachkontenSimple.h"
#include "app/FRDATEVLedger.h"
#include "app/FRDATEVVK.h"
#include "app/FRDATEVWSZusatzkosten.h"
#include "app/MDLJTLFibu.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "erp/reader/COMJTL.h"
#include "service/ConfigBackup.h"
#include "settings/GloDATEV.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/WaitCursor.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/FormTranslator.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/DBConfig.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/TaxLedgerMapping.h"
#include "base/ui/Divider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

TMDLSetupFibuGLAccounts::TMDLSetupFibuGLAccounts(TConfigDBTaxLedger* module, TEUCountrys* countries, TAddTax* addTax,
                                                 QWidget* parent)
    : TGLAccountsDialog(module, countries, QStringLiteral("MDLSetupFibuGLAccounts"),
                        QStringLiteral("Sachkonten Einstellungen"), QStringLiteral("PCLedger"), parent)
    , m_addTax(addTax)
{
    // Page "Sachkonten".
    TSLedger = AddPage(QStringLiteral("TSLedger"));
    auto* ledger = new QVBoxLayout(TSLedger);
    ledger->addWidget(Divider(QStringLiteral("Sachkonten"), TSLedger));
    PJTLVKSachkontenSelection = new QWidget(TSLedger);
    PJTLVKSachkontenSelection->setObjectName(QStringLiteral("PJTLVKSachkontenSelection"));
    auto* selection = new QHBoxLayout(PJTLVKSachkontenSelection);
    RGVKLedger = new QGroupBox(PJTLVKSachkontenSelection);
    RGVKLedger->setObjectName(QStringLiteral("RGVKLedger"));
    auto* rg = new QHBoxLayout(RGVKLedger);
    RGVKLedgerFromERP = new QRadioButton(QStringLiteral("aus JTL übernehmen"), RGVKLedger);
    RGVKLedgerFromERP->setObjectName(QStringLiteral("RGVKLedgerItem0"));
    RGVKLedgerOwn = new QRadioButton(QStringLiteral("selbst verwalten"), RGVKLedger);
    RGVKLedgerOwn->setObjectName(QStringLiteral("RGVKLedgerItem1"));
    rg->addWidget(RGVKLedgerFromERP);
    rg->addWidget(RGVKLedgerOwn);
    selection->addWidget(RGVKLedger);
    auto* boxes = new QVBoxLayout();
    // Every check box is a child of the selection panel, so hiding that panel in Init hides all
    // four along with the radio buttons.
    auto check = [this](const char* name, const QString& text) {
        auto* c = new QCheckBox(text, PJTLVKSachkontenSelection);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    CBLedgerfromArt = check("CBLedgerfromArt", QStringLiteral("Sachkonto aus dem Artikel übernehmen"));
    CBLedgerfromOrder = check("CBLedgerfromOrder", QStringLiteral("Sachkonto aus der Bestellung übernehmen"));
    CBLedgerPrio = check("CBLedgerPrio", QStringLiteral("Priorität beachten bei der Ermittlung der Steuerklasse"));
    CCTaxKeyFromJTL = check("CCTaxKeyFromJTL", QStringLiteral("Steuerschlüssel aus JTL übernehmen"));
    for (QCheckBox* c : {CBLedgerfromArt, CBLedgerfromOrder, CBLedgerPrio, CCTaxKeyFromJTL})
        boxes->addWidget(c);
    selection->addLayout(boxes);
    auto* buttons = new QVBoxLayout();
    SBNewLedgerMapping = NewLedgerMappingButton(PJTLVKSachkontenSelection);
    BBJTLLedger = new QPushButton(QStringLiteral("JTL Konten-Belegung"), PJTLVKSachkontenSelection);
    BBJTLLedger->setObjectName(QStringLiteral("BBJTLLedger"));
    buttons->addWidget(SBNewLedgerMapping);
    buttons->addWidget(BBJTLLedger);
    selection->addLayout(buttons);
    selection->addStretch(1);
    ledger->addWidget(PJTLVKSachkontenSelection);
    FRDATEVVK1 = new TFRDATEVVK(countries, TSLedger);
    FRDATEVVK1->setObjectName(QStringLiteral("FRDATEVVK1"));
    FRDATEVLedger1 = new TFRDATEVLedger(module, countries, TSLedger);
    FRDATEVLedger1->setObjectName(QStringLiteral("FRDATEVLedger1"));
    SetLedgerFrame(FRDATEVLedger1);
    FRDatevWSZusatzkosten1 = new TFRDATEVWSZusatzkosten(addTax, TSLedger);
    FRDatevWSZusatzkosten1->setObjectName(QStringLiteral("FRDatevWSZusatzkosten1"));
    ledger->addWidget(FRDATEVVK1);
    ledger->addWidget(FRDATEVLedger1, 1);
    ledger->addWidget(FRDatevWSZusatzkosten1, 1);

    // Page "Zusatzkosten".
    TSAddCosts = AddPage(QStringLiteral("TSAddCosts"));
    auto* add = new QVBoxLayout(TSAddCosts);
    FRDATEVAddSachkontenSimple1 = new TFRDATEVAddSachkontenSimple(module, countries, TSAddCosts);
    FRDATEVAddSachkontenSimple1->setObjectName(QStringLiteral("FRDATEVAddSachkontenSimple1"));
    add->addWidget(FRDATEVAddSachkontenSimple1);

    // Page "Anzahlungen".
    TSDeposits = AddPage(QStringLiteral("TSDeposits"));
    auto* deposits = new QGridLayout(TSDeposits);
    deposits->addWidget(Divider(QStringLiteral("Sachkonten für Anzahlungen"), TSDeposits), 0, 0, 1, 4);
    deposits->addWidget(new QLabel(QStringLiteral("Erhaltene Anzahlungen auf Bestellungen"), TSDeposits), 1, 0, 1, 4);
    EVDepositsUSt0 = NewRateEdit(TSDeposits, QStringLiteral("EVDepositsUSt0"), QStringLiteral("Anzahlungen, 1. USt."));
    EVDeposits0 = NewLedgerEdit(TSDeposits, QStringLiteral("EVDeposits0"), QStringLiteral("Anzahlungen, 1. Sachkonto"));
    EVDepositsUSt1 = NewRateEdit(TSDeposits, QStringLiteral("EVDepositsUSt1"), QStringLiteral("Anzahlungen, 2. USt."));
    EVDeposits1 = NewLedgerEdit(TSDeposits, QStringLiteral("EVDeposits1"), QStringLiteral("Anzahlungen, 2. Sachkonto"));
    deposits->addWidget(new QLabel(QStringLiteral("% USt."), TSDeposits), 2, 0);
    deposits->addWidget(EVDepositsUSt0, 2, 1);
    deposits->addWidget(new QLabel(QStringLiteral("% USt."), TSDeposits), 2, 2);
    deposits->addWidget(EVDepositsUSt1, 2, 3);
    deposits->addWidget(new QLabel(QStringLiteral("Sachkonto"), TSDeposits), 3, 0);
    deposits->addWidget(EVDeposits0, 3, 1);
    deposits->addWidget(new QLabel(QStringLiteral("Sachkonto"), TSDeposits), 3, 2);
    deposits->addWidget(EVDeposits1, 3, 3);
    deposits->addWidget(new QLabel(QStringLiteral("Attribut, dass  die Anzahlung kennzeichnet"), TSDeposits), 4, 0, 1, 2);
    CBParameterDeposits = new QComboBox(TSDeposits);
    TFormTranslator::KeepAsData(CBParameterDeposits);  // the ERP's article attributes
    CBParameterDeposits->setObjectName(QStringLiteral("CBParameterDeposits"));
    // The combo is editable, so the attribute stored in the settings is shown by setCurrentText in
    // Init even when the reader did not list it.
    CBParameterDeposits->setEditable(true);
    deposits->addWidget(CBParameterDeposits, 4, 2, 1, 2);
    // Row 5 takes all extra height, so the deposit rows stay at the top of the page.
    deposits->setRowStretch(5, 1);

    AddFootButtons();

    // Both radio buttons share the group box as parent and are auto-exclusive, so one switch emits
    // toggled on both. RGVKLedgerClick then runs twice, reading only the current states, and gives
    // the same layout each time.
    connect(RGVKLedgerFromERP, &QRadioButton::toggled, this, [this] { RGVKLedgerClick(); });
    connect(RGVKLedgerOwn, &QRadioButton::toggled, this, [this] { RGVKLedgerClick(); });
    connect(SBNewLedgerMapping, &QToolButton::clicked, this, &TMDLSetupFibuGLAccounts::SBNewLedgerMappingClick);
    connect(BBJTLLedger, &QPushButton::clicked, this, &TMDLSetupFibuGLAccounts::BBJTLLedgerClick);
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuGLAccounts::BBSaveClick);
}

TMDLSetupFibuGLAccounts::~TMDLSetupFibuGLAccounts() = default;

// This is false when GlobalLocal is null. It gates the attribute list, the check of the deposit
// fields and the third menu entry.
bool TMDLSetupFibuGLAccounts::DepositsSwitch() const
{
    return GlobalLocal && GlobalLocal->EditionSwitches.BookingLines;
}

void TMDLSetupFibuGLAccounts::Init(const TOwnPosition& position)
{
    TWaitCursor hourglass;
    position.PlaceDialog(this);
    // The attribute list is replaced on each Init, never appended to.
    if (DepositsSwitch()) {
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        CBParameterDeposits->clear();
        CBParameterDeposits->addItems(reader.GetArtAttributs());
    }
    // When there is no addTax, a null table is passed for undo.
    KeepForUndo({m_addTax ? m_addTax->TAAddTax : nullptr});
    m_module->OpenTables(true);
    ECGLLedgerImageMenuClick(0);
    PJTLVKSachkontenSelection->show();
    FRDATEVAddSachkontenSimple1->InitFrame();
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    const bool bmd = GlobalLocal && GlobalLocal->EditionSwitches.BMD;
    FRDATEVAddSachkontenSimple1->setVisible(!sage);
    FRDATEVLedger1->InitSales();
    FRDATEVVK1->Init();
    FRDATEVVK1->hide();
    FRDATEVLedger1->FillFilterLists(false);
    FRDatevWSZusatzkosten1->hide();
    // In Sage or BMD editions the choice is not offered. OrderLedger is forced to 0 in the
    // settings before it is read below, so "selbst verwalten" ends up checked.
    if ((sage || bmd) && GlobalLocal && GlobalLocal->JTL) {
        PJTLVKSachkontenSelection->hide();
        GlobalLocal->JTL->OrderLedger = 0;
    }
    FRDatevWSZusatzkosten1->InitFrame();

    if (GlobalLocal && GlobalLocal->JTL) {
        const TGloJTL& jtl = *GlobalLocal->JTL;
        CBLedgerPrio->setChecked(jtl.LedgerCheckPrio);
        (jtl.OrderLedger == 1 ? RGVKLedgerFromERP : RGVKLedgerOwn)->setChecked(true);
        RGVKLedgerClick();
        CBLedgerfromArt->setChecked(jtl.OrderLedgerFromArt);
        CBLedgerfromOrder->setChecked(jtl.OrderLedgerFromOrder);
        CCTaxKeyFromJTL->setChecked(jtl.TaxKeyOutOfJTL);
    }
    if (GlobalLocal && GlobalLocal->DATEV) {
        const RDeposits& d = GlobalLocal->DATEV->Deposits;
        // VAT is stored in tenths of a percent: a stored 190 shows as 19.0.
        EVDepositsUSt0->setValue(d.Rows[0].Vat / 10.0);
        EVDeposits0->setText(d.Rows[0].Ledger);
        EVDepositsUSt1->setValue(d.Rows[1].Vat / 10.0);
        EVDeposits1->setText(d.Rows[1].Ledger);
        CBParameterDeposits->setCurrentText(d.Attribut);
    }
    FRDATEVVK1->LoadFromSettings();
    FRDATEVLedger1->LoadFromSettings();
    // Both ledger frames show whether bookings of one account and tax key are
    // accumulated; the one shown at the save stores it.
    if (GlobalLocal && GlobalLocal->DATEV) {
        FRDATEVVK1->SetAccumulate(GlobalLocal->DATEV->LedgerAccumulate);
        FRDATEVLedger1->SetAccumulate(GlobalLocal->DATEV->LedgerAccumulate);
    }

    // The menu is rebuilt on each call, so a repeated Init adds no duplicates. Without the
    // deposits switch only two entries are listed, and the "Anzahlungen" page built in the
    // constructor gets no entry.
    ECGLLedgerImageMenu->clear();
    ECGLLedgerImageMenu->addItem(QStringLiteral("Sachkonten"));
    ECGLLedgerImageMenu->addItem(QStringLiteral("Zusätzliche Kontenzuordnung"));
    if (DepositsSwitch())
        ECGLLedgerImageMenu->addItem(QStringLiteral("Anzahlungen"));
    ECGLLedgerImageMenu->setCurrentRow(0);
}

// ERP-only options show only with "aus JTL übernehmen". The frames depend on whether mapping rows
// exist or the edition is Sage or BMD. If so, the mapping frame shows in own mode. If not, the
// standard sales frame shows in own mode and the additional-cost frame always shows.
void TMDLSetupFibuGLAccounts::RGVKLedgerClick()
{
    const bool fromERP = RGVKLedgerFromERP->isChecked();
    const bool own = RGVKLedgerOwn->isChecked();
    CBLedgerPrio->setVisible(fromERP);
    BBJTLLedger->setVisible(fromERP);
    CCTaxKeyFromJTL->setVisible(fromERP);
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    const bool bmd = GlobalLocal && GlobalLocal->EditionSwitches.BMD;
    // Example: a standard edition with no mapping rows and "selbst verwalten" checked shows
    // FRDATEVVK1 and hides FRDATEVLedger1. The save then checks the sales fields and stores
    // FRDATEVVK1's accumulate flag.
    if (TConfigDBTaxLedgerServices(m_module->DBConfig).HasLedgerRows(true) || sage || bmd) {
        SBNewLedgerMapping->hide();
        FRDATEVLedger1->setVisible(own);
        FRDATEVVK1->hide();
        FRDatevWSZusatzkosten1->hide();
    } else {
        FRDATEVVK1->setVisible(own);
        FRDATEVLedger1->hide();
        FRDatevWSZusatzkosten1->show();
        SBNewLedgerMapping->setVisible(own);
    }
}

void TMDLSetupFibuGLAccounts::SBNewLedgerMappingClick()
{
    // When SwitchToLedgerMapping returns false, no frame changes. The lambda builds tax cases only
    // when DATEV settings exist.
    const bool switched = SwitchToLedgerMapping(FRDatevWSZusatzkosten1->HasArticles(), [this] {
        TTaxLedgerMapping mapping(m_countries);
        if (GlobalLocal && GlobalLocal->DATEV)
            mapping.BuildTaxCases(*GlobalLocal->DATEV, m_module->TaxLedger.get(), &AskByPrompt);
    });
    if (!switched)
        return;
    // With FRDATEVLedger1 the only visible frame, the save now checks its rules and stores its
    // accumulate flag.
    FRDatevWSZusatzkosten1->hide();
    FRDATEVVK1->hide();
    FRDATEVLedger1->show();
    FRDATEVLedger1->FillFilterLists(false);
    SBNewLedgerMapping->hide();
    // The mapping needs more room than the frames it replaces: the window grows
    // to hold it, and stays on the screen.
    if (layout())
        layout()->activate();
    FitIntoScreen(this);
}

void TMDLSetupFibuGLAccounts::BBSaveClick()
{
    // Every rate and account is read first; nothing is saved while one holds
    // no value (the standard accounts only where they are stored).
    if ((DepositsSwitch() && !CheckLedgerFields(TSDeposits)) || (!FRDATEVVK1->isHidden() && !CheckLedgerFields(FRDATEVVK1))
        || (!FRDATEVLedger1->isHidden() && !FRDATEVLedger1->CheckRules()))
        return;
    // The rules go first: when the configuration database refuses them, the
    // dialog stays open with every edit and the settings stay as they were.
    if (!ApplyRules())
        return;
    // So does a refused settings file.
    if (!SaveSettings([this] { StoreControls(); }))
        return;
    AcceptSaved();
}

// This is called only as the SaveSettings callback in BBSaveClick, so GlobalLocal changes only on
// a save that has got past ApplyRules.
void TMDLSetupFibuGLAccounts::StoreControls()
{
    if (GlobalLocal && GlobalLocal->JTL) {
        TGloJTL& jtl = *GlobalLocal->JTL;
        jtl.LedgerCheckPrio = CBLedgerPrio->isChecked();
        // It is written as 1 or 0, matching the test in Init.
        jtl.OrderLedger = RGVKLedgerFromERP->isChecked() ? 1 : 0;
        jtl.OrderLedgerFromArt = CBLedgerfromArt->isChecked();
        jtl.OrderLedgerFromOrder = CBLedgerfromOrder->isChecked();
        jtl.TaxKeyOutOfJTL = CCTaxKeyFromJTL->isChecked();
    }
    // Both frames save their settings whether they are shown or not.
    FRDATEVVK1->SaveToSettings();
    FRDATEVLedger1->SaveToSettings();
    if (GlobalLocal && GlobalLocal->DATEV) {
        // The visible frame supplies the flag, and the mapping frame wins. With "aus JTL
        // übernehmen" both frames are hidden, so LedgerAccumulate keeps its stored value.
        if (!FRDATEVLedger1->isHidden())
            GlobalLocal->DATEV->LedgerAccumulate = FRDATEVLedger1->Accumulate();
        else if (!FRDATEVVK1->isHidden())
            GlobalLocal->DATEV->LedgerAccumulate = FRDATEVVK1->Accumulate();
        RDeposits& d = GlobalLocal->DATEV->Deposits;
        // Rounding rather than truncation matters here: 10.6 × 10 can come out just under 106 in
        // floating point, and lround still stores 106.
        d.Rows[0].Vat = int(std::lround(EVDepositsUSt0->value() * 10.0));
        d.Rows[0].Ledger = EVDeposits0->text();
        d.Rows[1].Vat = int(std::lround(EVDepositsUSt1->value() * 10.0));
        d.Rows[1].Ledger = EVDeposits1->text();
        d.Attribut = CBParameterDeposits->currentText();
    }
}

// Shows the ERP's own account assignment read-only in TMDLJTLFibu.
void TMDLSetupFibuGLAccounts::BBJTLLedgerClick()
{
    TMDLJTLFibu dialog(this);
    {
        // The inner scope releases the reader and the wait cursor before the modal dialog runs.
        TWaitCursor hourglass;
        TCOMJTL reader(ProgramReadSettings());
        reader.Tell = &AskByPrompt;
        TERPGrid grid;
        // The offset the reader returns is passed unchanged into Fill together with the grid.
        const int offset = reader.JTLFibuOverview(grid);
        dialog.VersionKey = ProcessWawiInfo().VersionKey;
        dialog.Fill(grid, offset);
    }
    dialog.exec();
}
