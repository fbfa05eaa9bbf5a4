#include "app/MDLSetupFibuGLAccounts.h"

#include "app/FRDATEVAddSachkontenSimple.h"
#include "app/FRDATEVLedger.h"
#include "app/FRDATEVVK.h"
#include "app/FRDATEVWSZusatzkosten.h"
#include "app/MDLJTLFibu.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/NumericKeyFilter.h"
#include "erp/COMJTL.h"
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

namespace {

}  // namespace

TMDLSetupFibuGLAccounts::TMDLSetupFibuGLAccounts(TConfigDBTaxLedger* module, TEUCountrys* countries, TAddTax* addTax,
                                                 QWidget* parent)
    : QDialog(parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("MDLSetupFibuGLAccounts"));
    setWindowTitle(QStringLiteral("Sachkonten Einstellungen"));
    setModal(true);
    auto* main = new QVBoxLayout(this);
    auto* body = new QHBoxLayout();
    ECGLLedgerImageMenu = new QListWidget(this);
    ECGLLedgerImageMenu->setObjectName(QStringLiteral("ECGLLedgerImageMenu"));
    ECGLLedgerImageMenu->setFixedWidth(190);
    body->addWidget(ECGLLedgerImageMenu);
    PCLedger = new QStackedWidget(this);
    PCLedger->setObjectName(QStringLiteral("PCLedger"));
    body->addWidget(PCLedger, 1);
    main->addLayout(body, 1);

    // Page "Sachkonten".
    TSLedger = new QWidget(PCLedger);
    TSLedger->setObjectName(QStringLiteral("TSLedger"));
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
    SBNewLedgerMapping = new QToolButton(PJTLVKSachkontenSelection);
    SBNewLedgerMapping->setObjectName(QStringLiteral("SBNewLedgerMapping"));
    SBNewLedgerMapping->setText(QStringLiteral("zur neuen Kontenzuordnung wechseln"));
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
    FRDatevWSZusatzkosten1 = new TFRDATEVWSZusatzkosten(addTax, TSLedger);
    FRDatevWSZusatzkosten1->setObjectName(QStringLiteral("FRDatevWSZusatzkosten1"));
    ledger->addWidget(FRDATEVVK1);
    ledger->addWidget(FRDATEVLedger1, 1);
    ledger->addWidget(FRDatevWSZusatzkosten1, 1);
    PCLedger->addWidget(TSLedger);

    // Page "Zusatzkosten".
    TSAddCosts = new QWidget(PCLedger);
    TSAddCosts->setObjectName(QStringLiteral("TSAddCosts"));
    auto* add = new QVBoxLayout(TSAddCosts);
    FRDATEVAddSachkontenSimple1 = new TFRDATEVAddSachkontenSimple(module, countries, TSAddCosts);
    FRDATEVAddSachkontenSimple1->setObjectName(QStringLiteral("FRDATEVAddSachkontenSimple1"));
    add->addWidget(FRDATEVAddSachkontenSimple1);
    PCLedger->addWidget(TSAddCosts);

    // Page "Anzahlungen".
    TSDeposits = new QWidget(PCLedger);
    TSDeposits->setObjectName(QStringLiteral("TSDeposits"));
    auto* deposits = new QGridLayout(TSDeposits);
    deposits->addWidget(Divider(QStringLiteral("Sachkonten für Anzahlungen"), TSDeposits), 0, 0, 1, 4);
    deposits->addWidget(new QLabel(QStringLiteral("Erhaltene Anzahlungen auf Bestellungen"), TSDeposits), 1, 0, 1, 4);
    auto rate = [this](const char* name) {
        auto* e = new QDoubleSpinBox(TSDeposits);
        e->setObjectName(QLatin1String(name));
        e->setDecimals(1);
        e->setRange(0.0, 100.0);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setLocale(QLocale(QLocale::German, QLocale::Germany));
        return e;
    };
    auto account = [this](const char* name) {
        auto* e = new QLineEdit(TSDeposits);
        e->setObjectName(QLatin1String(name));
        TNumericKeyFilter::Install(e);
        return e;
    };
    EVDepositsUSt0 = rate("EVDepositsUSt0");
    EVDeposits0 = account("EVDeposits0");
    EVDepositsUSt1 = rate("EVDepositsUSt1");
    EVDeposits1 = account("EVDeposits1");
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
    CBParameterDeposits->setEditable(true);
    deposits->addWidget(CBParameterDeposits, 4, 2, 1, 2);
    deposits->setRowStretch(5, 1);
    PCLedger->addWidget(TSDeposits);

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    BBSave = new QPushButton(QStringLiteral("Änderungen speichern"), this);
    BBSave->setObjectName(QStringLiteral("BBSave"));
    BBAbort = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    BBAbort->setObjectName(QStringLiteral("BBAbort"));
    bottom->addWidget(BBSave);
    bottom->addWidget(BBAbort);
    main->addLayout(bottom);

    connect(RGVKLedgerFromERP, &QRadioButton::toggled, this, [this] { RGVKLedgerClick(); });
    connect(RGVKLedgerOwn, &QRadioButton::toggled, this, [this] { RGVKLedgerClick(); });
    connect(SBNewLedgerMapping, &QToolButton::clicked, this, &TMDLSetupFibuGLAccounts::SBNewLedgerMappingClick);
    connect(BBJTLLedger, &QPushButton::clicked, this, &TMDLSetupFibuGLAccounts::BBJTLLedgerClick);
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuGLAccounts::BBSaveClick);
    connect(BBAbort, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(ECGLLedgerImageMenu, &QListWidget::currentRowChanged, this,
            [this](int row) { ECGLLedgerImageMenuClick(row); });
}

TMDLSetupFibuGLAccounts::~TMDLSetupFibuGLAccounts()
{
    if (!m_released)
        FRDATEVLedger1->Release();
}

bool TMDLSetupFibuGLAccounts::DepositsSwitch() const
{
    return GlobalLocal && GlobalLocal->EditionSwitches.BookingLines;
}

void TMDLSetupFibuGLAccounts::Init(const TOwnPosition& position)
{
    TWaitCursor hourglass;
    position.PlaceDialog(this);
    if (DepositsSwitch()) {
        TCOMJTL reader;
        reader.Tell = &AskByPrompt;
        CBParameterDeposits->clear();
        CBParameterDeposits->addItems(reader.GetArtAttributs());
    }
    m_module->OpenTables(true);
    PCLedger->setCurrentWidget(TSLedger);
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
        EVDepositsUSt0->setValue(d.Rows[0].Vat / 10.0);
        EVDeposits0->setText(d.Rows[0].Ledger);
        EVDepositsUSt1->setValue(d.Rows[1].Vat / 10.0);
        EVDeposits1->setText(d.Rows[1].Ledger);
        CBParameterDeposits->setCurrentText(d.Attribut);
    }
    FRDATEVVK1->LoadFromSettings();
    FRDATEVLedger1->LoadFromSettings();

    ECGLLedgerImageMenu->clear();
    ECGLLedgerImageMenu->addItem(QStringLiteral("Sachkonten"));
    ECGLLedgerImageMenu->addItem(QStringLiteral("Zusätzliche Kontenzuordnung"));
    if (DepositsSwitch())
        ECGLLedgerImageMenu->addItem(QStringLiteral("Anzahlungen"));
    ECGLLedgerImageMenu->setCurrentRow(0);
}

void TMDLSetupFibuGLAccounts::RGVKLedgerClick()
{
    const bool fromERP = RGVKLedgerFromERP->isChecked();
    const bool own = RGVKLedgerOwn->isChecked();
    CBLedgerPrio->setVisible(fromERP);
    BBJTLLedger->setVisible(fromERP);
    CCTaxKeyFromJTL->setVisible(fromERP);
    const bool sage = GlobalLocal && GlobalLocal->EditionSwitches.Sage;
    const bool bmd = GlobalLocal && GlobalLocal->EditionSwitches.BMD;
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
    if (!ConfirmNewLedgerMapping(FRDatevWSZusatzkosten1->HasArticles(), m_module->DBConfig))
        return;
    TTaxLedgerMapping mapping(m_countries);
    if (GlobalLocal && GlobalLocal->DATEV)
        mapping.BuildTaxCases(*GlobalLocal->DATEV, m_module->TaxLedger.get(), &AskByPrompt);
    if (!m_module->ApplyTables())
        m_module->DBConfig->ShowWriteFailure(m_module->LastError());
    FRDatevWSZusatzkosten1->hide();
    FRDATEVVK1->hide();
    FRDATEVLedger1->show();
    FRDATEVLedger1->FillFilterLists(false);
    SBNewLedgerMapping->hide();
}

void TMDLSetupFibuGLAccounts::BBSaveClick()
{
    // The rules go first: when the configuration database refuses them, the
    // dialog stays open with every edit and the settings stay as they were.
    if (!m_module->ApplyTables()) {
        m_module->DBConfig->ShowWriteFailure(m_module->LastError());
        return;
    }
    if (GlobalLocal && GlobalLocal->JTL) {
        TGloJTL& jtl = *GlobalLocal->JTL;
        jtl.LedgerCheckPrio = CBLedgerPrio->isChecked();
        jtl.OrderLedger = RGVKLedgerFromERP->isChecked() ? 1 : 0;
        jtl.OrderLedgerFromArt = CBLedgerfromArt->isChecked();
        jtl.OrderLedgerFromOrder = CBLedgerfromOrder->isChecked();
        jtl.TaxKeyOutOfJTL = CCTaxKeyFromJTL->isChecked();
    }
    FRDATEVVK1->SaveToSettings(!FRDATEVVK1->isHidden());
    FRDATEVLedger1->SaveToSettings(!FRDATEVLedger1->isHidden());
    if (GlobalLocal && GlobalLocal->DATEV) {
        RDeposits& d = GlobalLocal->DATEV->Deposits;
        d.Rows[0].Vat = int(std::lround(EVDepositsUSt0->value() * 10.0));
        d.Rows[0].Ledger = EVDeposits0->text();
        d.Rows[1].Vat = int(std::lround(EVDepositsUSt1->value() * 10.0));
        d.Rows[1].Ledger = EVDeposits1->text();
        d.Attribut = CBParameterDeposits->currentText();
    }
    if (GlobalLocal) {
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->FilesConfigChanged = true;
        GlobalLocal->SaveConfig();
        GlobalLocal->SaveFilesConfig();
    }
    done(mrOk);
}

void TMDLSetupFibuGLAccounts::BBJTLLedgerClick()
{
    TMDLJTLFibu dialog(this);
    {
        TWaitCursor hourglass;
        TCOMJTL reader;
        reader.Tell = &AskByPrompt;
        TERPGrid grid;
        const int offset = reader.JTLFibuOverview(grid);
        dialog.VersionKey = ProcessWawiInfo().VersionKey;
        dialog.Fill(grid, offset);
    }
    dialog.exec();
}

void TMDLSetupFibuGLAccounts::ECGLLedgerImageMenuClick(int item)
{
    PCLedger->setCurrentWidget(item == 1 ? TSAddCosts : item == 2 ? TSDeposits : TSLedger);
}

void TMDLSetupFibuGLAccounts::done(int result)
{
    // Whatever was applied is committed, also after "Änderungen verwerfen";
    // what was not (a refused save) is dropped.
    if (result != mrOk)
        DiscardPendingChanges({m_module->TaxLedger ? m_module->TaxLedger->QUTaxLedger.get() : nullptr, m_module->QUTaxLedgerSimple.get(),
                               m_module->QUTaxLedgerPur.get(), m_module->QUArtPrice.get(), m_module->QUTaxCurrency.get(),
                               m_module->QUVatIds.get(), m_module->QUTaxAddLedger.get(),
                               m_module->QUTaxCommingling.get()});
    if (!m_released) {
        FRDATEVLedger1->Release();
        m_released = true;
    }
    m_module->DBConfig->Close();
    QDialog::done(result);
}
