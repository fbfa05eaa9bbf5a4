#include "app/MDLSetupFibuEUCommon.h"

#include "app/FRRuleGrid.h"
#include "app/MDLJTLPaymentSetup.h"
#include "erp/COMJTL.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/KnowledgeBase.h"
#include "settings/MemTable.h"
#include "settings/ModalResult.h"
#include "settings/UrlOpener.h"
#include "settings/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/DBConfig.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ui/MDLEUZipCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
QTableView* CountryGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}
}  // namespace

TFRDATEVEU::TFRDATEVEU(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent)
    : QWidget(parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("FRDATEVEU"));
    auto* layout = new QVBoxLayout(this);
    GBWriteVatID = new QWidget(this);
    GBWriteVatID->setObjectName(QStringLiteral("GBWriteVatID"));
    auto* vat = new QHBoxLayout(GBWriteVatID);
    CBEUCountryCodes = new QCheckBox(
        QStringLiteral("Länderkürzel in der USt-ID speichern bei Verkäufen in die EU mit Umsatzsteuer"), GBWriteVatID);
    CBEUCountryCodes->setObjectName(QStringLiteral("CBEUCountryCodes"));
    vat->addWidget(CBEUCountryCodes);
    layout->addWidget(GBWriteVatID);

    GBOwnVatIDs = new QWidget(this);
    GBOwnVatIDs->setObjectName(QStringLiteral("GBOwnVatIDs"));
    auto* own = new QVBoxLayout(GBOwnVatIDs);
    own->addWidget(SetupDivider(GBOwnVatIDs, QStringLiteral("Länder, in denen Sie steuerlich registiert sind")));
    auto* ownRow = new QHBoxLayout();
    auto* ownLeft = new QVBoxLayout();
    ownLeft->addWidget(new QLabel(QStringLiteral("Länderkodes des Firmensitzes"), GBOwnVatIDs));
    DBGOwnCountries = CountryGrid(GBOwnVatIDs, "DBGOwnCountries");
    ownLeft->addWidget(DBGOwnCountries);
    auto* ownRight = new QVBoxLayout();
    ownRight->addWidget(new QLabel(QStringLiteral("EU Länder (auch GB) mit eigener Steuer-ID"), GBOwnVatIDs));
    DBGForeignCountries = CountryGrid(GBOwnVatIDs, "DBGForeignCountries");
    ownRight->addWidget(DBGForeignCountries);
    ownRight->addWidget(new QLabel(QStringLiteral("Wenn Sie neue  Länder mit eigener UST-ID anlegen, \n"
                                                  "müssen Sie die Schnittstelle schliessen, \n"
                                                  "bevor Sie die Sachkonten anlegen können."),
                                   GBOwnVatIDs));
    ownRow->addLayout(ownLeft);
    ownRow->addLayout(ownRight, 1);
    own->addLayout(ownRow);
    layout->addWidget(GBOwnVatIDs);

    GBEUCountries = new QWidget(this);
    GBEUCountries->setObjectName(QStringLiteral("GBEUCountries"));
    auto* eu = new QVBoxLayout(GBEUCountries);
    eu->addWidget(SetupDivider(GBEUCountries, QStringLiteral("EU-Länder")));
    DBGEUCountries = CountryGrid(GBEUCountries, "DBGEUCountries");
    eu->addWidget(DBGEUCountries);
    eu->addWidget(new QLabel(QStringLiteral("Die Schwellenwerte für Länder, die keinen EURO haben,\n"
                                            "wurden zu einem bestimmten Zeitpunkt umgerechnet.\n"
                                            "Bitte kontrollieren Sie die aktuellen Umrechnungskurse. "),
                             GBEUCountries));
    layout->addWidget(GBEUCountries, 1);

    GBWaehrungen = new QWidget(this);
    GBWaehrungen->setObjectName(QStringLiteral("GBWaehrungen"));
    auto* cur = new QVBoxLayout(GBWaehrungen);
    cur->addWidget(SetupDivider(GBWaehrungen, QStringLiteral("Währungen")));
    DBNCurrency = new QToolBar(GBWaehrungen);
    DBNCurrency->setObjectName(QStringLiteral("DBNCurrency"));
    BuildNavigator(DBNCurrency, QStringLiteral("DBNCurrency"), [this] { return m_module->QUTaxCurrency.get(); }, {});
    // Exchange rates are changed, never added or removed here.
    for (const char* name : {"DBNCurrencyInsert", "DBNCurrencyDelete"})
        delete DBNCurrency->findChild<QAction*>(QLatin1String(name));
    cur->addWidget(DBNCurrency);
    CBDATEVFremdwaehrung = new QCheckBox(GBWaehrungen);
    CBDATEVFremdwaehrung->setObjectName(QStringLiteral("CBDATEVFremdwaehrung"));
    CBOrderCurValue = new QCheckBox(QStringLiteral("Kurs, wenn möglich aus dem Beleg ermitteln"), GBWaehrungen);
    CBOrderCurValue->setObjectName(QStringLiteral("CBOrderCurValue"));
    cur->addWidget(CBDATEVFremdwaehrung);
    cur->addWidget(CBOrderCurValue);
    DBGCurrency = CountryGrid(GBWaehrungen, "DBGCurrency");
    cur->addWidget(DBGCurrency);
    layout->addWidget(GBWaehrungen, 1);
}

TFRDATEVEU::~TFRDATEVEU()
{
    for (QTableView* g : {DBGOwnCountries, DBGForeignCountries, DBGEUCountries, DBGCurrency})
        g->setModel(nullptr);
}

void TFRDATEVEU::InitFrame(const QString& defaultCurrency)
{
    CBDATEVFremdwaehrung->setText(QStringLiteral("Fremdwährung in %1 umrechnen").arg(defaultCurrency));
    if (m_countries) {
        DBGOwnCountries->setModel(m_countries->DSOwnCountries());
        DBGEUCountries->setModel(m_countries->DSEUCountries());
        const bool taxora = GlobalLocal && GlobalLocal->EditionSwitches.VATService;
        if (taxora)
            DBGForeignCountries->setModel(m_countries->DSForeignCountries());
        DBGForeignCountries->setVisible(taxora);
    }
    TCachedTable* rates = m_module->QUTaxCurrency.get();
    TCachedTableModel* model = m_module->Source(rates);
    model->SetColumns({QStringLiteral("CUR"), QStringLiteral("FACTOR"), QStringLiteral("DATERANGE")});
    model->SetTitle(0, QStringLiteral("Währung"));
    model->SetTitle(1, QStringLiteral("= x ") + defaultCurrency);
    model->SetTitle(2, QStringLiteral("Zeitraum"));
    DBGCurrency->setModel(model);
    DBGCurrency->setColumnWidth(1, 100);
    DBGCurrency->setColumnWidth(2, 70);
}

void TFRDATEVEU::LoadFromSettings()
{
    if (!GlobalLocal || !GlobalLocal->DATEV)
        return;
    CBDATEVFremdwaehrung->setChecked(GlobalLocal->DATEV->CalcForeignCurrency);
    CBOrderCurValue->setChecked(GlobalLocal->DATEV->ExchangeRateFromSystem);
    CBEUCountryCodes->setChecked(GlobalLocal->DATEV->EUCountryCodes);
}

void TFRDATEVEU::SaveToSettings()
{
    if (!GlobalLocal || !GlobalLocal->DATEV)
        return;
    GlobalLocal->DATEV->CalcForeignCurrency = CBDATEVFremdwaehrung->isChecked();
    GlobalLocal->DATEV->ExchangeRateFromSystem = CBOrderCurValue->isChecked();
    GlobalLocal->DATEV->EUCountryCodes = CBEUCountryCodes->isChecked();
}

TMDLSetupFibuEUCommon::TMDLSetupFibuEUCommon(TConfigDBTaxLedger* module, TEUCountrys* countries, QWidget* parent)
    : QDialog(parent), m_module(module), m_countries(countries)
{
    setObjectName(QStringLiteral("MDLSetupFibuEUCommon"));
    setWindowTitle(QStringLiteral("EU-Länder / Fremdwährungen"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    FRDATEVEU1 = new TFRDATEVEU(module, countries, this);
    layout->addWidget(FRDATEVEU1, 1);
    auto* help = new QHBoxLayout();
    BBBelegExportHelp4 = new QPushButton(QStringLiteral("Benötigen Sie Hilfe ?"), this);
    BBBelegExportHelp4->setObjectName(QStringLiteral("BBBelegExportHelp4"));
    BBEUCheck = new QPushButton(QStringLiteral("Drittland Check"), this);
    BBEUCheck->setObjectName(QStringLiteral("BBEUCheck"));
    help->addWidget(BBBelegExportHelp4);
    help->addWidget(BBEUCheck);
    help->addStretch(1);
    layout->addLayout(help);
    AddSaveAbortButtons(this, BBSave, BBAbort);
    connect(BBSave, &QPushButton::clicked, this, [this] {
        FRDATEVEU1->SaveToSettings();
        if (GlobalLocal) {
            GlobalLocal->ConfigChanged = true;
            GlobalLocal->SaveConfig();
        }
        m_module->QUTaxCurrency->Post();
        m_module->ApplyTables();
        done(mrOk);
    });
    connect(BBBelegExportHelp4, &QPushButton::clicked, this,
            [] { OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=datev:setup:eu_und_drittland")); });
    connect(BBEUCheck, &QPushButton::clicked, this, [this] {
        TMDLEUZipCheck check(m_countries, this);
        check.exec();
    });
}

void TMDLSetupFibuEUCommon::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    m_module->OpenTables(false);
    const QString currency = ProcessWawiInfo().DefaultCurrency.isEmpty() ? QStringLiteral("EUR")
                                                                         : ProcessWawiInfo().DefaultCurrency;
    FRDATEVEU1->InitFrame(currency);
    FRDATEVEU1->LoadFromSettings();
    BBEUCheck->setVisible(GlobalLocal && GlobalLocal->Flags->Debug);
}

void TMDLSetupFibuEUCommon::done(int result)
{
    m_module->DBConfig->Close();
    QDialog::done(result);
}
