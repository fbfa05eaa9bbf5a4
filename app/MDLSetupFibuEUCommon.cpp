/*
 * Builds the set-up for EU countries and foreign currencies: a frame with grids for the own,
 * foreign-VAT-id and EU country tables and for the exchange rates, three DATEV check boxes, and
 * the modal dialog that hosts the frame. The dialog's Init snapshots the country tables and the
 * configuration database in m_save and opens the tables. The frame then binds its grids for the
 * current edition and loads the check boxes. A save writes the tables first and the settings
 * second. Unless that save went through, done discards unwritten dataset edits and undoes m_save;
 * it closes the configuration database on every path.
 */
#include "app/MDLSetupFibuEUCommon.h"

#include "app/DBNavigator.h"
#include "app/FRRuleGrid.h"
#include "app/MDLJTLPaymentSetup.h"
#include "erp/reader/COMJTL.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/KnowledgeBase.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/UrlOpener.h"
#include "base/ui/ModalFormTypes.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/TaxLedger.h"
#include "taxrules/DBConfig.h"
#include "taxrules/EUCountrys.h"
#include "taxrules/ui/MDLEUZipCheck.h"
#include "base/ui/Divider.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
// The threshold columns and their legend.
QColor ThresholdShade()
{
    // Shared by the two threshold columns of the foreign-country grid and the legend above them,
    // so both show the same shade.
    return QColor(0xF1, 0xF2, 0xBD);
}

// Common grid look: whole-row selection, left-aligned titles, no row numbers and one-line rows.
// The currency grid uses it too.
QTableView* CountryGrid(QWidget* parent, const char* name)
{
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(g->fontMetrics().height() + 6);
    return g;
}

TDBNavigator* CountryNavigator(QWidget* parent, const char* name, QTableView* grid)
{
    // Record navigation plus insert, delete, post and cancel, bound to the given grid.
    return new TDBNavigator(QLatin1String(name),
                            TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next | TDBNavigator::Last |
                                TDBNavigator::Insert | TDBNavigator::Delete | TDBNavigator::Post |
                                TDBNavigator::Cancel,
                            grid, parent);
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
    own->addWidget(Divider(QStringLiteral("Länder, in denen Sie steuerlich registiert sind"), GBOwnVatIDs));
    auto* ownRow = new QHBoxLayout();
    auto* ownLeft = new QVBoxLayout();
    ownLeft->addWidget(new QLabel(QStringLiteral("Länderkodes des Firmensitzes"), GBOwnVatIDs));
    DBGOwnCountries = CountryGrid(GBOwnVatIDs, "DBGOwnCountries");
    DBNOwnCountries = CountryNavigator(GBOwnVatIDs, "DBNOwnCountries", DBGOwnCountries);
    ownLeft->addWidget(DBNOwnCountries);
    ownLeft->addWidget(DBGOwnCountries);
    PForeignCountries = new QWidget(GBOwnVatIDs);
    PForeignCountries->setObjectName(QStringLiteral("PForeignCountries"));
    auto* ownRight = new QVBoxLayout(PForeignCountries);
    ownRight->setContentsMargins(0, 0, 0, 0);
    ownRight->addWidget(new QLabel(QStringLiteral("EU Länder (auch GB) mit eigener Steuer-ID"), PForeignCountries));
    auto* legend = new QHBoxLayout();
    auto* countriesLegend = new QLabel(QStringLiteral("Länder"), PForeignCountries);
    countriesLegend->setFixedWidth(137);
    auto* thresholdLegend = new QLabel(QStringLiteral("Schwellenwert erreicht Lieferung ...."), PForeignCountries);
    thresholdLegend->setAutoFillBackground(true);
    QPalette shaded = thresholdLegend->palette();
    shaded.setColor(QPalette::Window, ThresholdShade());
    thresholdLegend->setPalette(shaded);
    legend->addWidget(countriesLegend);
    legend->addWidget(thresholdLegend);
    legend->addStretch(1);
    ownRight->addLayout(legend);
    DBGForeignCountries = CountryGrid(PForeignCountries, "DBGForeignCountries");
    // Few rows: the EU countries below get the room.
    DBGOwnCountries->setMaximumHeight(120);
    DBGForeignCountries->setMaximumHeight(120);
    DBNForeignCountries = CountryNavigator(PForeignCountries, "DBNForeignCountries", DBGForeignCountries);
    // Index 1 puts the navigator between the caption and the threshold legend, so the order is
    // caption, navigator, legend, grid.
    ownRight->insertWidget(1, DBNForeignCountries);
    ownRight->addWidget(DBGForeignCountries);
    ownRight->addWidget(new QLabel(QStringLiteral("Wenn Sie neue  Länder mit eigener UST-ID anlegen, \n"
                                                  "müssen Sie die Schnittstelle schliessen, \n"
                                                  "bevor Sie die Sachkonten anlegen können."),
                                   PForeignCountries));
    ownLeft->addStretch(1);
    ownRow->addLayout(ownLeft);
    ownRow->addWidget(PForeignCountries, 1);
    own->addLayout(ownRow);
    layout->addWidget(GBOwnVatIDs);

    GBEUCountries = new QWidget(this);
    GBEUCountries->setObjectName(QStringLiteral("GBEUCountries"));
    auto* eu = new QVBoxLayout(GBEUCountries);
    eu->addWidget(Divider(QStringLiteral("EU-Länder"), GBEUCountries));
    DBGEUCountries = CountryGrid(GBEUCountries, "DBGEUCountries");
    DBNEUCountries = CountryNavigator(GBEUCountries, "DBNEUCountries", DBGEUCountries);
    eu->addWidget(DBNEUCountries);
    eu->addWidget(DBGEUCountries, 1);
    eu->addWidget(new QLabel(QStringLiteral("Die Schwellenwerte für Länder, die keinen EURO haben,\n"
                                            "wurden zu einem bestimmten Zeitpunkt umgerechnet.\n"
                                            "Bitte kontrollieren Sie die aktuellen Umrechnungskurse. "),
                             GBEUCountries));
    eu->addWidget(new QLabel(QStringLiteral("In der Spalte \"in der EU bis\" ist das letzte Datum \n"
                                            "der Übergangsphase einzutragen."),
                             GBEUCountries));
    // EU countries and currencies side by side, so that the country list keeps its height.
    auto* lower = new QHBoxLayout();
    // Countries and currencies share the width three to two.
    lower->addWidget(GBEUCountries, 3);

    GBWaehrungen = new QWidget(this);
    GBWaehrungen->setObjectName(QStringLiteral("GBWaehrungen"));
    auto* cur = new QVBoxLayout(GBWaehrungen);
    cur->addWidget(Divider(QStringLiteral("Währungen"), GBWaehrungen));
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
    lower->addWidget(GBWaehrungen, 2);
    layout->addLayout(lower, 1);
}

TFRDATEVEU::~TFRDATEVEU()
{
    for (QTableView* g : {DBGOwnCountries, DBGForeignCountries, DBGEUCountries, DBGCurrency})
        ShowGridFields(g, nullptr, {});
}

void TFRDATEVEU::InitFrame(const QString& defaultCurrency)
{
    // The currency text is set here rather than in the constructor because the default currency is
    // only passed in at Init.
    CBDATEVFremdwaehrung->setText(QStringLiteral("Fremdwährung in %1 umrechnen").arg(defaultCurrency));
    // Without global settings, all switches take their default values.
    const TEditionSwitches switches = GlobalLocal ? GlobalLocal->EditionSwitches : TEditionSwitches();
    const qint32 editionKind = switches.SourceKind;
    const qint32 shopKind = switches.SourceVariant;
    // SalesPageOff hides the VAT-id option and both country groups; the currency group stays
    // visible.
    for (QWidget* w : {GBWriteVatID, GBEUCountries, GBOwnVatIDs})
        w->setVisible(!switches.SalesPageOff);
    // The rate-from-document option shows only for edition kind 0 or for shop variants 2, 3 and 6.
    CBOrderCurValue->setVisible(editionKind == 0 || shopKind == 2 || shopKind == 3 || shopKind == 6);
    // Without a country set, the three country grids stay unbound and only the rates grid below is
    // set up.
    if (m_countries) {
        QVector<TGridField> own{{QStringLiteral("ISO"), QStringLiteral("ISO"), 25},
                                {QStringLiteral("Country"), QStringLiteral("Country"), 100, QString(), QColor(), true}};
        // Kind 0 gets the replacement ISO column; every other kind gets the postal column instead.
        if (editionKind != 0)
            own.append({QStringLiteral("Postal"), QStringLiteral("postalisch"), 60});
        else
            own.append({QStringLiteral("NewISO"), QStringLiteral("ISO (ersetzen)"), 75});
        ShowGridFields(DBGOwnCountries, m_countries->DSOwnCountries(), own);

        const QColor shaded = ThresholdShade();
        QVector<TGridField> foreign{{QStringLiteral("ISO"), QStringLiteral("ISO"), 25},
                                    {QStringLiteral("Country"), QStringLiteral("Country"), 100, QString(), QColor(), true},
                                    {QStringLiteral("Schwelle"), QStringLiteral("ins EU Land"), 95, QString(), shaded},
                                    {QStringLiteral("SchwelleOWN"), QStringLiteral("ins eigene Land"), 95, QString(),
                                     shaded}};
        // The KPMG column is added for edition kind 0 or shop variant 5.
        if (editionKind == 0 || shopKind == 5)
            foreign.append({QStringLiteral("KPMG"), QStringLiteral("KPMG\nDutyPay"), 50});
        // Countries with an own VAT id are kept for the edition for the Taxora service only.
        if (switches.VATService)
            ShowGridFields(DBGForeignCountries, m_countries->DSForeignCountries(), foreign);
        // The panel, with its navigator and hint, is hidden whenever the foreign grid was not
        // bound above.
        PForeignCountries->setVisible(switches.VATService);

        ShowGridFields(DBGEUCountries, m_countries->DSEUCountries(),
                       {{QStringLiteral("ISO"), QStringLiteral("ISO"), 30},
                        {QStringLiteral("Country"), QStringLiteral("Land"), 120, QString(), QColor(), true},
                        {QStringLiteral("Postal"), QStringLiteral("postalisch"), 60},
                        {QStringLiteral("threshold"), QStringLiteral("Schwellenwert"), 90, QStringLiteral("0.00 €")},
                        {QStringLiteral("exitDate"), QStringLiteral("in der EU bis"), 80},
                        {QStringLiteral("thresholdCur"), QStringLiteral("Schwellenwert in Landeswährung"), 180}});
    }
    // m_module is used here without a check, as it is throughout the dialog, so it must be set.
    TCachedTable* rates = m_module->QUTaxCurrency.get();
    TCachedTableModel* model = m_module->Source(rates);
    // The rates model shows only these three columns, in the order of the fields below.
    model->SetColumns({QStringLiteral("CUR"), QStringLiteral("FACTOR"), QStringLiteral("DATERANGE")});
    ShowGridFields(DBGCurrency, model, {{QStringLiteral("CUR"), QStringLiteral("Währung"), 60},
                                        {QStringLiteral("FACTOR"), QStringLiteral("= x ") + defaultCurrency, 100,
                                         QStringLiteral("0.000000")},
                                        {QStringLiteral("DATERANGE"), QStringLiteral("Zeitraum"), 70}});
}

void TFRDATEVEU::LoadFromSettings()
{
    // Both methods do nothing without DATEV settings; SaveToSettings writes back exactly the three
    // flags this method reads.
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
    FRDATEVEU1->setObjectName(QStringLiteral("FRDATEVEU1"));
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
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupFibuEUCommon::BBSaveClick);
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
    // The country tables and the rates are edited in place: a close without a
    // save puts them back as they are now.
    if (m_countries)
        m_save.KeepTables({m_countries->TAOwnCountries(), m_countries->TAEUCountries(),
                           m_countries->TAForeignCountries(), m_countries->TAIDCountries()});
    // Kept before OpenTables, so the state m_save holds is the one from before this dialog opened
    // or changed anything.
    m_save.KeepConfigDatabase(m_module->DBConfig, Datasets());
    m_module->OpenTables(false);
    // An empty default currency from the ERP falls back to EUR for the check box text and the rate
    // column title.
    const QString currency = ProcessWawiInfo().DefaultCurrency.isEmpty() ? QStringLiteral("EUR")
                                                                         : ProcessWawiInfo().DefaultCurrency;
    // InitFrame runs first, setting the check box texts and visibility, before LoadFromSettings
    // sets their values.
    FRDATEVEU1->InitFrame(currency);
    FRDATEVEU1->LoadFromSettings();
    // The third-country check is offered in debug mode only.
    BBEUCheck->setVisible(GlobalLocal && GlobalLocal->Flags->Debug);
}

void TMDLSetupFibuEUCommon::BBSaveClick()
{
    // The rates go first: when the configuration database refuses them, the
    // dialog stays open with every edit and the settings stay as they were.
    if (!m_module->ApplyTables()) {
        // At this point no settings have been kept or changed; only the error is shown.
        m_module->DBConfig->ShowWriteFailure(m_module->LastError());
        return;
    }
    if (GlobalLocal && GlobalLocal->DATEV) {
        const TGloDATEV& d = *GlobalLocal->DATEV;
        // The three flags are captured by value before SaveToSettings overwrites them, so done can
        // restore them.
        m_save.Keep([calc = d.CalcForeignCurrency, fromSystem = d.ExchangeRateFromSystem, codes = d.EUCountryCodes] {
            if (!GlobalLocal || !GlobalLocal->DATEV)
                return;
            GlobalLocal->DATEV->CalcForeignCurrency = calc;
            GlobalLocal->DATEV->ExchangeRateFromSystem = fromSystem;
            GlobalLocal->DATEV->EUCountryCodes = codes;
        });
    }
    FRDATEVEU1->SaveToSettings();
    // So does a refused settings file (the settings object told the user why).
    if (GlobalLocal && !m_save.Save(true, false))
        return;
    // Set only after both writes succeed; done reads it to skip the discard and undo. Without
    // global settings there is nothing to store, and the save counts as done.
    m_saved = true;
    done(mrOk);
}

QList<TCachedTable*> TMDLSetupFibuEUCommon::Datasets() const
{
    // Eight datasets. The first is null when the module has no tax ledger; DiscardPendingChanges
    // skips that entry.
    return {m_module->TaxLedger ? m_module->TaxLedger->QUTaxLedger.get() : nullptr, m_module->QUTaxLedgerSimple.get(),
            m_module->QUTaxLedgerPur.get(), m_module->QUArtPrice.get(), m_module->QUTaxCurrency.get(),
            m_module->QUVatIds.get(), m_module->QUTaxAddLedger.get(), m_module->QUTaxCommingling.get()};
}

void TMDLSetupFibuEUCommon::done(int result)
{
    // An mrOk without a completed save is treated like any other result: unwritten edits are
    // dropped first, then m_save restores the tables and settings it kept.
    if (result != mrOk || !m_saved) {
        DiscardPendingChanges(Datasets());
        m_save.Undo();
    }
    // Closed on every path, saved or not, after any discard and undo.
    m_module->DBConfig->Close();
    QDialog::done(result);
}
