/*
 * Runs the main window: a menu frame above a page stack with a hidden tab bar, which holds the
 * client list, the sales page and the change log and is switched through TMenuDispatcher. A read
 * fills the data module's order store for a period. The document grid follows the store's order
 * list, and the picked row locates the store's current document, which binds the position and
 * address grids and the issue text. A successful read enables the EXTF and Taxora exports. Excel,
 * CSV, header sorting and the error filter work on the same store. WireDispatcher must run before
 * FormCreate, and FormDestroy writes settings tables and the window position once.
 */
#include "app/FOMain.h"

#include "settings/ui/ProgramReadSettings.h"
#include "service/ChangeLog.h"
#include "service/ui/FRChangeLog.h"

#include "export/AddTax.h"
#include "app/BellwynApplication.h"
#include "base/ui/DMImages.h"
#include "app/FRDateSelect.h"
#include "app/FRMainMenu.h"
#include "app/MDLGetLastDocIDs.h"
#include "app/MDLJTLPaymentSetup.h"
#include "app/MenuDispatcher.h"
#include "app/OSSDataModuleLink.h"
#include "oss/ui/MDLCreateOSS.h"
#include "oss/ui/MDLOSSEvaluation.h"
#include "erp/ui/FRJTLDBSetup.h"
#include "taxrules/ConfigDBERPOptions.h"
#include "taxrules/ConfigDatabase.h"
#include "app/GridColumns.h"
#include "app/OrderListModel.h"
#include "erp/store/OrderTables.h"
#include "erp/issues/ExportCoverage.h"
#include "erp/store/OrderHeadData.h"
#include "erp/store/StoredDocument.h"
#include "erp/reader/COMJTL.h"
#include "taxora/ui/MDLTaxora.h"
#include "settings/GloDATEV.h"
#include "settings/DATEVFunctions.h"
#include "taxrules/EUCountrys.h"
#include "base/ui/ExcelGridExport.h"
#include "settings/ui/ExcelGridOutput.h"
#include "settings/AbrechZeitraum.h"
#include "base/AppEnv.h"
#include "base/CommonFunc.h"
#include "settings/DATEVVorlauf.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "base/Formats.h"
#include "settings/GlobalLocal.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/ModalResult.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "settings/KnowledgeBase.h"
#include "base/UrlOpener.h"
#include "base/XMLConfig.h"
#include "base/ui/FormTranslator.h"
#include "base/ui/GridExport.h"
#include "base/ui/MDLCheckPath.h"
#include "base/ui/ModalFormTypes.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// This edition's switches that the settings object does not carry.
constexpr bool kERPEdition = true;
// These compile-time switches feed SetColumnVisibility and the work-folder check. With each of
// them false, the columns they guard stay hidden; for example, the deposit column (index 37) is
// not shown by any code here.
constexpr bool kStockSwitch = false;
constexpr bool kDepositSwitch = false;
constexpr bool kGoodsDataSwitch = false;
constexpr bool kExportFilesSwitch = false;

// Each switch and flag below reads the shared settings object and gives false while that object
// does not exist, so the window can be built without settings.
bool SwitchCostUnits()
{
    return GlobalLocal && GlobalLocal->EditionSwitches.CostUnits;
}
bool SwitchSage()
{
    return GlobalLocal && GlobalLocal->EditionSwitches.Sage;
}
bool SwitchBMD()
{
    return GlobalLocal && GlobalLocal->EditionSwitches.BMD;
}
bool SwitchDocumentId()
{
    return GlobalLocal && GlobalLocal->EditionSwitches.DocumentLinks;
}
bool FlagDebug()
{
    return GlobalLocal && GlobalLocal->Flags->Debug;
}
bool FlagDebugFull()
{
    return GlobalLocal && GlobalLocal->Flags->DebugFull;
}
// The precision of the settings, or DefaultPrecision without settings. It sets the gross-price
// format of the position grid, the total label of a read, and the precision handed to the Taxora
// export.
int Precision()
{
    return GlobalLocal ? GlobalLocal->GetPrecision() : DefaultPrecision;
}

// A grid column showing a stored field (its column of the store).
template <typename TField>
TGridColumn Col(const char* title, TField field, int width, bool readOnly = false)
{
    // Builds one column description. Field holds the stored column name of the enum value, which
    // is what DBGBelegTitleClick and the Excel row callback compare against. readOnly only decides
    // whether the cell may be edited.
    TGridColumn c;
    // The window's own entry, else the shared one.
    c.Title = TFormTranslator::Translate(nullptr, QCoreApplication::translate("TFOMain", title));
    c.Field = StoredColumnName(field);
    c.Width = width;
    c.ReadOnly = readOnly;
    return c;
}

// The order of this list fixes the indices that SetColumnVisibility, AfterSaveSettings and the
// title images use by number: 7 is the currency, 10 the "UStID" flag, 11 the status and 37 the
// deposit. A column inserted here shifts all of them. Widths of 0 and -1 are kept as given;
// SetColumnVisibility turns a 0 into -1 when it shows that column.
QVector<TGridColumn> OrderColumns()
{
    QVector<TGridColumn> c;
    c << Col("JTL-ID", THeadField::OID, 80, true); // the key that ties positions and addresses to it
    c << Col("Beleg-Nr.", THeadField::OrderNo, 100, true);
    c << Col("JTL-KdNr.", THeadField::CustomerNo, 85, !kERPEdition);
    TGridColumn debitor = Col("Debitor", THeadField::DebtorAccount, 95, !kERPEdition);
    debitor.TitleRight = true;
    debitor.Background = QColor(0xC0, 0xDC, 0xC0); // money green
    c << debitor;
    c << Col("Datum", THeadField::Date, 60, true);
    c << Col("Versand- / Leistungsdatum", THeadField::ShipDate, 90);
    TGridColumn amount = Col("Betrag", THeadField::Amount, 60, true);
    amount.TitleRight = true;
    amount.Format = QStringLiteral(",0.00");
    c << amount;
    c << Col("Währung", THeadField::Currency, 58, true);
    c << Col("Urspr. Lieferung", THeadField::VatSource, 110);
    TGridColumn shipment = Col("Typ", THeadField::TaxTarget, 40, true);
    shipment.TranslatedValues = true;
    c << shipment;
    // The flag (index 10) and the number (index 16) share the title "UStID"; SetColumnVisibility
    // and AfterSaveSettings switch only the flag.
    c << Col("UStID", THeadField::HasVatId, 40, true);
    c << Col("Status", THeadField::Status, 50, true);
    TGridColumn payment = Col("Zahlart", THeadField::PaymentName, 70);
    payment.TitleRight = true;
    c << payment;
    TGridColumn platform = Col("Plattform", THeadField::Platform, 80);
    platform.TitleRight = true;
    c << platform;
    c << Col("Belegfeld 1", THeadField::DocumentField1, 0);
    c << Col("Belegfeld 2", THeadField::DocumentField2, 0);
    c << Col("UStID", THeadField::VatId, 60);
    c << Col("Steuerzone", THeadField::TaxZone, -1);
    TGridColumn company = Col("FirmenID", THeadField::CompanyKey, 60);
    company.AlignRight = true;
    c << company;
    c << Col("Kostenstelle 1", THeadField::CostCentre1, 0);
    c << Col("Kostenstelle 2", THeadField::CostCentre2, 0);
    c << Col("Name", THeadField::Company, 200, true);
    c << Col("Fehler-Text", THeadField::IssueText, 200, true);
    c << Col("Kunden-Grp", THeadField::CustomerGroup, 70);
    TGridColumn rate = Col("Kurs", THeadField::CurrencyRate, 70);
    rate.Format = QStringLiteral("0.000000");
    c << rate;
    c << Col("Land", THeadField::Country, 60);
    c << Col("Rechnungs-Nr.", THeadField::OriginalInvoiceNo, 80);
    c << Col("Gutschrifts-Nr.", THeadField::OriginalVoucherNo, 80);
    c << Col("Kurs Vers.Land", THeadField::ShippingCurrencyFactor, 80);
    c << Col("Währung Vers. Land", THeadField::ShippingCurrency, 80);
    c << Col("Änderung des Leistungsdatums", THeadField::VatNote, 200);
    c << Col("Externe Bestellnummer", THeadField::InternetOrderNo, 100);
    c << Col("FibuDocID", THeadField::AccountingDocId, -1);
    c << Col("iPayment", THeadField::PaymentKey, -1);
    c << Col("UstID im Versandland", THeadField::SourceVatId, 100);
    c << Col("USTTarget", THeadField::VatTarget, -1);
    c << Col("Fälligkeitsdatum", THeadField::DueDate, -1);
    c << Col("Anzahlung", THeadField::Deposit, 0);
    return c;
}

// Indices matter here as well. Index 3 is the gross price, whose format SetAmountFormat replaces.
// Index 7 is the tax key, which the BMD switch retitles. Index 21 is "Filiale", which the BMD
// switch shows again. The first five columns carry the document's own quantity, article, name,
// price and rate.
QVector<TGridColumn> ProductColumns()
{
    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    QVector<TGridColumn> c;
    TGridColumn qty = Col("Menge", TPositionField::Quantity, -1, true);
    qty.Format = QStringLiteral("0.00");
    c << qty;
    c << Col("Art", TPositionField::ArticleNo, 70, true);
    c << Col("Name", TPositionField::Name, 200, true);
    TGridColumn price = Col("Preisbrutto", TPositionField::GrossPrice, 70, true);
    // DefaultPrecision is only the starting format. SetAmountFormat replaces it with the precision
    // of the settings in FormCreate and again after the settings are saved.
    price.Format = TFOMain::AmountFormat(DefaultPrecision);
    c << price;
    c << Col("Steuer %", TPositionField::VatRate, 50, true);
    // This loop must stay right after the fifth column is appended, since it colours indices 0 to
    // 4 only.
    for (int i = 0; i < 5; ++i)
        c[i].Background = buttonFace;
    c << Col("Sachkonto", TPositionField::Ledger, -1);
    c << Col("Gegenkonto", TPositionField::ContraAccount, 70);
    c << Col("Steuerschl.", TPositionField::TaxKey, -1);
    c << Col("Mwst-Code", TPositionField::VatCode, 60);
    c << Col("Kostenstelle 1", TPositionField::CostCentre1, -1);
    c << Col("Kostenstelle 2", TPositionField::CostCentre2, -1);
    c << Col("Buchungstext", TPositionField::BookingText, 80);
    c << Col("JTL-Art.-St.klasse", TPositionField::TaxClass, 100);
    c << Col("Warengruppe", TPositionField::GoodsGroup, 70, true);
    c << Col("Warengrp-Nr", TPositionField::GoodsGroupKey, 70, true);
    c << Col("Taric", TPositionField::Taric, 80);
    c << Col("kArtikel", TPositionField::ArticleKey, 70);
    c << Col("Gewicht", TPositionField::Weight, -1);
    TGridColumn volume = Col("Volumen (m³)", TPositionField::Volume, 60);
    volume.Format = QStringLiteral("0.000");
    c << volume;
    c << Col("Lager (Land)", TPositionField::WarehouseCountry, 60);
    c << Col("Lager PLZ", TPositionField::WarehousePostCode, -1);
    c << Col("Filiale", TPositionField::SecondIssue, 70);
    TGridColumn purchase = Col("EK Preis", TPositionField::PurchasePrice, -1);
    purchase.Format = QStringLiteral("0.00");
    c << purchase;
    TGridColumn purchaseA = Col("EK aus Artikel", TPositionField::ArticlePurchasePrice, 80);
    purchaseA.Format = QStringLiteral("0.00");
    c << purchaseA;
    c << Col("Typ", TPositionField::Kind, 60);
    return c;
}

QVector<TGridColumn> AddressColumns()
{
    QVector<TGridColumn> c;
    TGridColumn kind = Col("Typ", TAddressField::Kind, 90, true);
    kind.TranslatedValues = true;
    c << kind;
    c << Col("Firma", TAddressField::Company, 100, true);
    c << Col("Vorname", TAddressField::FirstName, 100, true);
    c << Col("Nachname", TAddressField::LastName, 100, true);
    c << Col("Strasse", TAddressField::Street, 100, true);
    c << Col("Land", TAddressField::Country, 40, true);
    c << Col("PLZ", TAddressField::PostCode, 50, true);
    c << Col("Ort", TAddressField::City, 100, true);
    c << Col("Tel", TAddressField::Phone, 80, true);
    c << Col("Fax", TAddressField::Fax, 80, true);
    c << Col("UstID", TAddressField::VatId, 80, true);
    return c;
}

// Columns can be dragged to new places. The header's sectionClicked still reports the logical
// index, so the title click and the title images keep working with the model's column numbers
// rather than screen positions.
QTableView* MakeGrid(const QString& name, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName(name);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    return grid;
}

// A toolbar button with a 32-pixel icon looked up by name in DMImages, and its caption under the
// icon.
QToolButton* MakeToolButton(const QString& name, const QString& caption, const char* image, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(DMImages::Named(QLatin1String(image)));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return b;
}

// A flat button that raises only under the mouse and shows the hint as its tool tip; callers set
// the icon themselves.
QToolButton* MakeSpeedButton(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// Without auto-fill, the palette's Window colour would not be painted behind the widget.
// FormCreate colours the error and warning count frames this way.
void Colour(QWidget* w, const QColor& colour)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}
}

// The steps run in a fixed order. Both pages must exist before their tabs are added, and the data
// module gets this view before the dispatcher is wired. WireDispatcher must set
// Dispatcher->ShowPage before FormCreate opens the start page through MenuClick and asks
// Dispatcher->Opens for each menu entry.
TFOMain::TFOMain(TDMMain* dm, QWidget* parent)
    : QMainWindow(parent), m_dm(dm)
{
    setObjectName(QStringLiteral("FOMain"));
    setWindowTitle(QStringLiteral("JTL - Taxora - Schnittstelle"));
    resize(1200, 800);

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    FRMainMenu1 = new TFRMainMenu(central);
    FRMainMenu1->setObjectName(QStringLiteral("FRMainMenu1"));
    centralLayout->addWidget(FRMainMenu1);
    PageControl = new QTabWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    centralLayout->addWidget(PageControl, 1);
    setCentralWidget(central);
    Dispatcher = new TMenuDispatcher(this, this);
    Dispatcher->setObjectName(QStringLiteral("Dispatcher"));
    BuildClientPage();
    BuildSalesPage();
    TSChangelog = new QWidget(PageControl);
    TSChangelog->setObjectName(QStringLiteral("TSChangelog"));
    FRChangeLog1 = new TFRChangeLog(TSChangelog);
    FRChangeLog1->setObjectName(QStringLiteral("FRChangeLog1"));
    (new QVBoxLayout(TSChangelog))->addWidget(FRChangeLog1);
    // Tabs keep their German captions. ShowPage matches a caption against these texts or their
    // translation, and FormCreate passes "Mandanten" to MenuClick, so a renamed tab must be
    // renamed there as well.
    PageControl->addTab(TSMandanten, QStringLiteral("Mandanten"));
    PageControl->addTab(TSJTLVKBelege, QStringLiteral("JTL -> Beleg Export"));
    PageControl->addTab(TSChangelog, QStringLiteral("Changelog"));

    // The data module keeps a pointer back to this window; the destructor clears it only if it
    // still points here.
    if (m_dm)
        m_dm->SetView(this);
    WireDispatcher();
    FormCreate();
    // "Taxora Export": the export dialog over the documents of the last read.
    if (m_dm)
        connect(this, &TFOMain::TaxoraExportRequested, this, [this](const QDate& from, const QDate& to, int precision) {
            // After a read that stopped early the export names what the file holds.
            ShowTaxoraExport(this, *m_dm->OrderTables(), from, to, qint16(precision),
                             m_dm->LastReadIncomplete() ? m_dm->IncompleteReadNote() : QString());
        });
}

TFOMain::~TFOMain()
{
    // FormDestroy guards itself with m_created and m_destroyed, so a window whose FormCreate never
    // ran writes nothing here.
    FormDestroy();
    if (m_dm && m_dm->View() == this)
        m_dm->SetView(nullptr);
}

void TFOMain::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    // The probe runs once the user sees the window, after this painting reached
    // the screen; it shows the company of the ERP when it is done.
    if (m_dm && m_dm->ProbePending() && !m_probeQueued) {
        // The flag is set before the zero-delay timer and is never cleared here, so the probe is
        // queued at most once per window. The timer lets this paint event return before the probe
        // runs, and m_dm is checked again when the timer fires.
        m_probeQueued = true;
        QTimer::singleShot(0, this, [this] {
            if (m_dm)
                m_dm->RunPendingProbe();
        });
    }
}

// Only the "Mandant" and "SubShopID" fields stay visible. The toolbar steps through the client
// table, and the grid's current row and the table's record number are kept in step in both
// directions.
void TFOMain::BuildClientPage()
{
    TSMandanten = new QWidget(PageControl);
    TSMandanten->setObjectName(QStringLiteral("TSMandanten"));
    auto* box = new QVBoxLayout(TSMandanten);
    DBNavigator5 = new QToolBar(TSMandanten);
    DBNavigator5->setObjectName(QStringLiteral("DBNavigator5"));
    DBGMandanten = MakeGrid(QStringLiteral("DBGMandanten"), TSMandanten);
    DBGMandanten->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGMandanten->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->addWidget(DBNavigator5);
    box->addWidget(DBGMandanten);
    // Without a data module, the grid has no model and the toolbar has no actions.
    if (!m_dm)
        return;
    TMemTable* clients = m_dm->TAJTLMandanten();
    for (int i = 0; i < clients->FieldCount(); ++i) {
        TFieldDef& def = clients->FieldDef(i);
        def.Visible = def.Name == QLatin1String("Mandant") || def.Name == QLatin1String("SubShopID");
    }
    m_clientModel = new TMemTableModel(clients, this);
    m_clientModel->CaptionContext = TFormTranslator::SharedContext;
    DBGMandanten->setModel(m_clientModel);
    // "Mandant" 400 pixels wide; the company column ("Firma") hidden.
    for (int c = 0; c < m_clientModel->columnCount(); ++c) {
        // A column without a field gives a negative number and keeps the 400-pixel width; only the
        // "SubShopID" column gets 60 and is then hidden.
        const int field = m_clientModel->FieldOfColumn(c);
        const bool company = field >= 0 && clients->FieldDef(field).Name == QLatin1String("SubShopID");
        DBGMandanten->setColumnWidth(c, company ? 60 : 400);
        DBGMandanten->setColumnHidden(c, company);
    }
    auto select = [this, clients] {
        // RecNo counts from 1 and grid rows count from 0, so record 3 selects row 2. A record
        // number of 0 or less selects nothing.
        const int row = clients->RecNo() - 1;
        if (row >= 0)
            DBGMandanten->selectRow(row);
    };
    DBNavigator5->addAction(DMImages::Named(QStringLiteral("nav-first")), QStringLiteral("Erster Datensatz"), this, [clients, select] { clients->First(); select(); })
        ->setObjectName(QStringLiteral("DBNavigator5First"));
    DBNavigator5->addAction(DMImages::Named(QStringLiteral("nav-prior")), QStringLiteral("Vorheriger Datensatz"), this, [clients, select] { clients->Prior(); select(); })
        ->setObjectName(QStringLiteral("DBNavigator5Prior"));
    DBNavigator5->addAction(DMImages::Named(QStringLiteral("nav-next")), QStringLiteral("Nächster Datensatz"), this, [clients, select] { clients->Next(); select(); })
        ->setObjectName(QStringLiteral("DBNavigator5Next"));
    DBNavigator5->addAction(DMImages::Named(QStringLiteral("nav-last")), QStringLiteral("Letzter Datensatz"), this, [clients, select] { clients->Last(); select(); })
        ->setObjectName(QStringLiteral("DBNavigator5Last"));
    // Choosing a row in the grid moves to that client as well.
    connect(DBGMandanten->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, clients, select](const QModelIndex& current) {
                // The comparison stops an echo: select() moves the grid to the table's record,
                // which raises this signal again with a matching row, and then no second SetRecNo
                // follows. The queued select runs after this selection change has finished, so the
                // highlight goes back to the record the table actually holds.
                if (current.isValid() && current.row() + 1 != clients->RecNo()) {
                    clients->SetRecNo(current.row() + 1);
                    // A switch that did not happen leaves the grid on the current client.
                    if (current.row() + 1 != clients->RecNo())
                        QMetaObject::invokeMethod(DBGMandanten, select, Qt::QueuedConnection);
                }
            });
}

// Builds the sales page. The top row holds the toolbar, the period selector and both filters.
// Below it, a horizontal splitter has the document grid, its counts, the issue filter and the VAT
// summary on the left, and the addresses, positions and issue text on the right. Both exports
// start disabled and wait for a read.
void TFOMain::BuildSalesPage()
{
    TSJTLVKBelege = new QWidget(PageControl);
    TSJTLVKBelege->setObjectName(QStringLiteral("TSJTLVKBelege"));
    auto* page = new QVBoxLayout(TSJTLVKBelege);
    page->setContentsMargins(4, 2, 4, 4);
    page->setSpacing(2);

    // Top area: toolbar, period, filters.
    auto* top = new QHBoxLayout;
    TBMJTLOrders = new QToolBar(TSJTLVKBelege);
    TBMJTLOrders->setObjectName(QStringLiteral("TBMJTLOrders"));
    // The explorer caption comes from OpenFolderCaption and is passed through tr as UTF-8 text.
    TBReadOrders = MakeToolButton(QStringLiteral("TBReadOrders"), tr("Belege auslesen"), "read-documents", TBMJTLOrders);
    TBExplorerVK = MakeToolButton(QStringLiteral("TBExplorerVK"), tr(OpenFolderCaption().toUtf8().constData()),
                                  "explorer", TBMJTLOrders);
    TBVKHelp = MakeToolButton(QStringLiteral("TBVKHelp"), tr("Hilfe"), "help", TBMJTLOrders);
    TBVKDATEVV3 = MakeToolButton(QStringLiteral("TBVKDATEVV3"), tr("DATEV Format"), "datev", TBMJTLOrders);
    TBVKTaxora = MakeToolButton(QStringLiteral("TBVKTaxora"), tr("Taxora Export"), "export", TBMJTLOrders);
    TBMJTLOrders->addWidget(TBReadOrders);
    TBMJTLOrders->addAction(TBMJTLOrders->addWidget(TBExplorerVK));
    TBMJTLOrders->addWidget(TBVKHelp);
    TBMJTLOrders->addSeparator();
    TBMJTLOrders->addWidget(TBVKDATEVV3);
    TBMJTLOrders->addSeparator();
    TBMJTLOrders->addWidget(TBVKTaxora);
    // The explorer button is hidden in this edition (through its tool-bar action).
    for (QAction* a : TBMJTLOrders->actions()) {
        QWidget* w = TBMJTLOrders->widgetForAction(a);
        if (w == TBExplorerVK)
            a->setVisible(false);
    }
    TBVKDATEVV3->setEnabled(false);
    TBVKTaxora->setEnabled(false);
    top->addWidget(TBMJTLOrders);

    FRDSSaleDocs = new TFRDateSelect(TSJTLVKBelege);
    FRDSSaleDocs->setObjectName(QStringLiteral("FRDSSaleDocs"));
    FRDSSaleDocs->ClearStepHints();
    top->addWidget(FRDSSaleDocs);

    PVKFilter = new QGroupBox(tr("Filter"), TSJTLVKBelege);
    PVKFilter->setObjectName(QStringLiteral("PVKFilter"));
    auto* custBox = new QHBoxLayout(PVKFilter);
    custBox->addWidget(new QLabel(tr("Kundennr.:"), PVKFilter));
    EVKCustFilter = new QLineEdit(PVKFilter);
    EVKCustFilter->setObjectName(QStringLiteral("EVKCustFilter"));
    custBox->addWidget(EVKCustFilter);
    top->addWidget(PVKFilter);

    PVKTypFilter = new QGroupBox(tr("Filter"), TSJTLVKBelege);
    PVKTypFilter->setObjectName(QStringLiteral("PVKTypFilter"));
    auto* typBox = new QVBoxLayout(PVKTypFilter);
    RBVKTypAll = new QRadioButton(tr("Alle"), PVKTypFilter);
    RBVKTypAll->setObjectName(QStringLiteral("RBVKTypAll"));
    RBVKTypAll->setChecked(true);
    RBVKTypInvoice = new QRadioButton(tr("nur Rechnungen"), PVKTypFilter);
    RBVKTypInvoice->setObjectName(QStringLiteral("RBVKTypInvoice"));
    RBVKTypVoucher = new QRadioButton(tr("nur Gutschriften"), PVKTypFilter);
    RBVKTypVoucher->setObjectName(QStringLiteral("RBVKTypVoucher"));
    typBox->addWidget(RBVKTypAll);
    typBox->addWidget(RBVKTypInvoice);
    typBox->addWidget(RBVKTypVoucher);
    top->addWidget(PVKTypFilter);
    top->addStretch(1);
    page->addLayout(top);

    // Left: the documents, with their counts and the issue filter in two short
    // rows below, and the VAT summary under a splitter. Right: addresses,
    // positions and issues, the positions taking the room.
    auto* splitter = new QSplitter(Qt::Horizontal, TSJTLVKBelege);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    SplitterVatHints = new QSplitter(Qt::Vertical, splitter);
    SplitterVatHints->setObjectName(QStringLiteral("SplitterVatHints"));
    SplitterVatHints->setChildrenCollapsible(true);
    PVKOrderHeader = new QGroupBox(tr("Belege"), SplitterVatHints);
    PVKOrderHeader->setObjectName(QStringLiteral("PVKOrderHeader"));
    auto* left = new QVBoxLayout(PVKOrderHeader);
    left->setContentsMargins(4, 4, 4, 4);
    left->setSpacing(2);
    // One row at a time can be selected; the current row is what CurrentOrderChanged uses to
    // locate the store's document.
    DBGBeleg = MakeGrid(QStringLiteral("DBGBeleg"), PVKOrderHeader);
    DBGBeleg->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGBeleg->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGBeleg->setItemDelegate(new TSelectedWhiteDelegate(DBGBeleg));
    left->addWidget(DBGBeleg, 1);
    auto* below = new QHBoxLayout;
    below->setSpacing(4);
    below->addWidget(BuildCountsPanel(PVKOrderHeader), 3);
    below->addWidget(BuildFilterPanel(PVKOrderHeader), 1);
    left->addLayout(below);
    SplitterVatHints->addWidget(PVKOrderHeader);
    SplitterVatHints->addWidget(BuildVatPanel(SplitterVatHints));
    SplitterVatHints->setStretchFactor(0, 1);
    SplitterVatHints->setStretchFactor(1, 0);
    SplitterVatHints->setCollapsible(0, false);

    auto* right = new QSplitter(Qt::Vertical, splitter);
    right->setObjectName(QStringLiteral("SplitterDetails"));
    auto* addrBox = new QGroupBox(tr("Adressen"), right);
    auto* addrLayout = new QVBoxLayout(addrBox);
    addrLayout->setContentsMargins(4, 4, 4, 4);
    DBGAdressen = MakeGrid(QStringLiteral("DBGAdressen"), addrBox);
    DBGAdressen->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGAdressen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    addrLayout->addWidget(DBGAdressen);
    auto* prodBox = new QGroupBox(tr("Produkte"), right);
    auto* prodLayout = new QVBoxLayout(prodBox);
    prodLayout->setContentsMargins(4, 4, 4, 4);
    DBGProdukte = MakeGrid(QStringLiteral("DBGProdukte"), prodBox);
    prodLayout->addWidget(DBGProdukte);
    auto* errBox = new QGroupBox(tr("Wurden beim Beleg Fehler festgestellt"), right);
    auto* errLayout = new QVBoxLayout(errBox);
    errLayout->setContentsMargins(4, 4, 4, 4);
    DBMOrderError = new QPlainTextEdit(errBox);
    DBMOrderError->setObjectName(QStringLiteral("DBMOrderError"));
    DBMOrderError->setReadOnly(true);
    errLayout->addWidget(DBMOrderError);
    right->setStretchFactor(0, 0);
    right->setStretchFactor(1, 1);
    right->setStretchFactor(2, 0);
    right->setSizes({150, 400, 100});
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({700, 450});
    page->addWidget(splitter, 1);

    // The three models take their columns from the lists above, and the order model also colours
    // rows by issue. Each fitter sizes its grid's columns when Fit is called, which
    // SetColumnVisibility and AfterSaveSettings do after each layout change.
    m_orderModel = new TGridColumnsModel(OrderColumns(), this);
    m_orderModel->SetColourByIssue(true);
    m_productModel = new TGridColumnsModel(ProductColumns(), this);
    m_addressModel = new TGridColumnsModel(AddressColumns(), this);
    DBGBeleg->setModel(m_orderModel);
    DBGProdukte->setModel(m_productModel);
    DBGAdressen->setModel(m_addressModel);
    m_orderFitter = new TColumnFitter(DBGBeleg, m_orderModel);
    m_productFitter = new TColumnFitter(DBGProdukte, m_productModel);
    m_addressFitter = new TColumnFitter(DBGAdressen, m_addressModel);
    // These are the eight columns DBGBelegTitleClick can sort by: ID, document number, customer
    // number, debtor, date, original delivery, payment and platform. Column 0 starts with image 0,
    // the image that a title click later moves to the clicked column.
    for (int c : {0, 1, 2, 3, 4, 8, 12, 13})
        m_orderModel->SetTitleImage(c, c == 0 ? 0 : 1);

    connect(TBReadOrders, &QToolButton::clicked, this, &TFOMain::BBBelegExportClick);
    connect(TBVKTaxora, &QToolButton::clicked, this, &TFOMain::TBVKTaxoraClick);
    connect(TBVKDATEVV3, &QToolButton::clicked, this, &TFOMain::TBVKDATEVV3Click);
    connect(TBVKHelp, &QToolButton::clicked, this, [] { OpenKnowledgeBasePage(QStringLiteral("erstellen-belegexport")); });
    connect(TBExplorerVK, &QToolButton::clicked, this, [this] { BBOpenExplorerClick(TBExplorerVK); });
    // A row change in the document grid locates the store's document and binds the detail grids. A
    // model reset only refreshes the issue text of whatever row is then current.
    connect(DBGBeleg->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFOMain::DBGBelegTitleClick);
    connect(DBGBeleg->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TFOMain::CurrentOrderChanged);
    connect(m_orderModel, &QAbstractItemModel::modelReset, this, &TFOMain::ShowOrderIssues);
}

// Lays out the counts panel. The first two rows hold the period, the invoice and credit-note
// counts and the euro total. The third row holds the error and warning frames, and a fifth column
// holds the Excel and CSV buttons. ShowReadResult and ShowNoRead write these labels, and "-" marks
// a value not read yet.
QWidget* TFOMain::BuildCountsPanel(QWidget* parent)
{
    POdersSums = new QFrame(parent);
    POdersSums->setObjectName(QStringLiteral("POdersSums"));
    auto* grid = new QGridLayout(POdersSums);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setVerticalSpacing(2);
    auto value = [this](const QString& name) {
        auto* l = new QLabel(QStringLiteral("-"), POdersSums);
        l->setObjectName(name);
        return l;
    };
    LDatumVon = value(QStringLiteral("LDatumVon"));
    LDatumBis = value(QStringLiteral("LDatumBis"));
    LBillCount = new QLabel(tr("Anzahl Rechnungen/Gutschriften"), POdersSums);
    LBillCount->setObjectName(QStringLiteral("LBillCount"));
    LRechCount = value(QStringLiteral("LRechCount"));
    LGesamtsumme = value(QStringLiteral("LGesamtsumme"));
    LGesamtsumme->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new QLabel(tr("Datum von"), POdersSums), 0, 0);
    grid->addWidget(LDatumVon, 0, 1);
    grid->addWidget(new QLabel(tr("Datum bis"), POdersSums), 0, 2);
    grid->addWidget(LDatumBis, 0, 3);
    grid->addWidget(LBillCount, 1, 0);
    grid->addWidget(LRechCount, 1, 1);
    // The total is in euro (each document converted at its rate), while the list's
    // "Betrag" is in the document's own currency: the caption says which.
    auto* totalCaption = new QLabel(tr("Gesamtsumme (EUR)"), POdersSums);
    totalCaption->setObjectName(QStringLiteral("LGesamtsummeCaption"));
    grid->addWidget(totalCaption, 1, 2);
    grid->addWidget(LGesamtsumme, 1, 3);

    // The count frames get their own widgets so that FormCreate can colour each one with the error
    // or warning row colour.
    PVKErrCount = new QFrame(POdersSums);
    PVKErrCount->setObjectName(QStringLiteral("PVKErrCount"));
    auto* errLayout = new QHBoxLayout(PVKErrCount);
    errLayout->setContentsMargins(4, 1, 4, 1);
    errLayout->addWidget(new QLabel(tr("Anzahl fehlerhafter Belege"), PVKErrCount));
    LErrorCount = new QLabel(QStringLiteral("-"), PVKErrCount);
    LErrorCount->setObjectName(QStringLiteral("LErrorCount"));
    errLayout->addWidget(LErrorCount);
    PVKWarningCount = new QFrame(POdersSums);
    PVKWarningCount->setObjectName(QStringLiteral("PVKWarningCount"));
    auto* warnLayout = new QHBoxLayout(PVKWarningCount);
    warnLayout->setContentsMargins(4, 1, 4, 1);
    warnLayout->addWidget(new QLabel(tr("Anzahl der Belege mit Warnungen"), PVKWarningCount));
    LWarnCount = new QLabel(QStringLiteral("-"), PVKWarningCount);
    LWarnCount->setObjectName(QStringLiteral("LWarnCount"));
    warnLayout->addWidget(LWarnCount);
    grid->addWidget(PVKErrCount, 2, 0, 1, 2);
    grid->addWidget(PVKWarningCount, 2, 2, 1, 2);

    SBVKOrdersToExcel = MakeSpeedButton(QStringLiteral("SBVKOrdersToExcel"), QStringLiteral("Excel"),
                                        tr("Belege in Excel exportieren"), POdersSums);
    SBVKOrdersToExcel->setIcon(DMImages::Named(QStringLiteral("excel")));
    SBOrderToCSV = MakeSpeedButton(QStringLiteral("SBOrderToCSV"), QStringLiteral("CSV"),
                                   tr("Belege als CSV exportieren"), POdersSums);
    SBOrderToCSV->setIcon(DMImages::Named(QStringLiteral("csv")));
    grid->addWidget(SBVKOrdersToExcel, 0, 4);
    grid->addWidget(SBOrderToCSV, 1, 4);
    connect(SBVKOrdersToExcel, &QToolButton::clicked, this, &TFOMain::SBVKOrdersToExcelClick);
    connect(SBOrderToCSV, &QToolButton::clicked, this, &TFOMain::SBOrderToCSVClick);
    return POdersSums;
}

// Zoom-in filters the grid to documents with the levels the two check boxes select, and zoom-out
// shows all of them again. Only one of the two buttons is visible at a time, and zoom-out starts
// hidden.
QWidget* TFOMain::BuildFilterPanel(QWidget* parent)
{
    auto* panel = new QGroupBox(tr("Filteroptionen"), parent);
    panel->setObjectName(QStringLiteral("PFilterOptions"));
    auto* box = new QGridLayout(panel);
    box->setContentsMargins(4, 2, 4, 2);
    box->setVerticalSpacing(2);
    SBVKZoomin = MakeSpeedButton(QStringLiteral("SBVKZoomin"), QStringLiteral("+"),
                                 tr("fehlerhafe Belege anzeigen"), panel);
    SBVKZoomout = MakeSpeedButton(QStringLiteral("SBVKZoomout"), QStringLiteral("-"),
                                  tr("wieder alle Belege anzeigen"), panel);
    SBVKZoomout->hide();
    CBShowWarnings = new QCheckBox(tr("Warnungen anzeigen"), panel);
    CBShowWarnings->setObjectName(QStringLiteral("CBShowWarnings"));
    CBShowWarnings->setChecked(true);
    CBShowErrors = new QCheckBox(tr("Belege mit Fehlern"), panel);
    CBShowErrors->setObjectName(QStringLiteral("CBShowErrors"));
    CBShowErrors->setChecked(true);
    SBVKZoomin->setIcon(DMImages::Named(QStringLiteral("show-errors")));
    SBVKZoomout->setIcon(DMImages::Named(QStringLiteral("show-all")));
    box->addWidget(SBVKZoomin, 0, 0, 2, 1);
    box->addWidget(SBVKZoomout, 0, 1, 2, 1);
    box->addWidget(CBShowWarnings, 0, 2);
    box->addWidget(CBShowErrors, 1, 2);
    box->setColumnStretch(3, 1);
    connect(SBVKZoomin, &QToolButton::clicked, this, &TFOMain::SBVKZoominClick);
    connect(SBVKZoomout, &QToolButton::clicked, this, &TFOMain::SBVKZoomoutClick);
    return panel;
}

// The VAT summary starts hidden. ShowVatHints fills and shows it, and the close button hides it
// without clearing the text.
QWidget* TFOMain::BuildVatPanel(QWidget* parent)
{
    // The divider with its close button in one line, the report below.
    PVatHints = new QFrame(parent);
    PVatHints->setObjectName(QStringLiteral("PVatHints"));
    auto* box = new QVBoxLayout(PVatHints);
    box->setContentsMargins(4, 0, 4, 4);
    box->setSpacing(0);
    auto* title = new QLabel(tr("Umsatzsteuer-Zusammenfassung"), PVatHints);
    title->setObjectName(QStringLiteral("LVatHintsTitle"));
    SBCloseVatHints = MakeSpeedButton(QStringLiteral("SBCloseVatHints"), QStringLiteral("x"),
                                      tr("Umsatzsteuer-Hinweise schließen"), PVatHints);
    IHPInfos = new QTextBrowser(PVatHints);
    IHPInfos->setObjectName(QStringLiteral("IHPInfos"));
    // The browser follows no link by itself; anchorClicked goes to IHPInfosHotClick, which
    // decides.
    IHPInfos->setOpenLinks(false);
    IHPInfos->setOpenExternalLinks(false);
    // A fixed-width font is requested, with a type-writer style hint as the fallback when the
    // named family is missing.
    QFont font(QStringLiteral("Courier New"), 12);
    font.setStyleHint(QFont::TypeWriter);
    IHPInfos->setFont(font);
    QPalette pal = IHPInfos->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Link, Qt::blue);
    IHPInfos->setPalette(pal);
    SBCloseVatHints->setIcon(DMImages::Named(QStringLiteral("close")));
    SBCloseVatHints->setIconSize(QSize(16, 16));
    auto* head = new QHBoxLayout;
    head->addWidget(title, 1);
    head->addWidget(SBCloseVatHints);
    box->addLayout(head);
    box->addWidget(IHPInfos);
    PVatHints->hide();
    connect(SBCloseVatHints, &QToolButton::clicked, this, &TFOMain::SBCloseVatHintsClick);
    connect(IHPInfos, &QTextBrowser::anchorClicked, this, &TFOMain::IHPInfosHotClick);
    return PVatHints;
}

// The file of the window's position.
static QString WindowPositionFile()
{
    // An empty name, as without settings, turns off both the restore in FormCreate and the save in
    // FormDestroy.
    if (!GlobalLocal)
        return QString();
    return GlobalLocal->DefaultConfigFolder() + QStringLiteral("form_config.xml");
}

// The window's position as stored in the file (nothing when there is none).
static void RestoreWindowPositionFrom(QWidget* window, const QString& positionFile)
{
    // A missing or unreadable file leaves the window where FormCreate put it.
    if (!positionFile.isEmpty() && QFileInfo::exists(positionFile)) {
        TXMLConfig store;
        if (store.Open(positionFile))
            RestoreWindowPosition(window, store);
    }
}

// The work folders of the settings: created, or corrected by the user; a change is stored.
static void EnsureSettingsWorkFolders()
{
    // EnsureWorkFolders gets the archive and the Postversand folder of the DATEV paths and may ask
    // the user through ShowCheckPathDialog. Only a true result marks both configurations changed
    // and writes the files configuration at once.
    if (GlobalLocal && GlobalLocal->DATEV) {
        QString further;
        TDATEVPath& paths = GlobalLocal->DATEV->Paths;
        if (EnsureWorkFolders(GlobalLocal->XMLPath, paths.Archiv, paths.Postversand, kExportFilesSwitch, further,
                              &ShowCheckPathDialog)) {
            GlobalLocal->ConfigChanged = true;
            GlobalLocal->FilesConfigChanged = true;
            GlobalLocal->SaveFilesConfig();
        }
    }
}

void TFOMain::FormCreate()
{
    // The flag makes this start-up run once per window. It depends on the widgets and the
    // dispatcher callbacks being in place, and the trace steps, shown only with the Trace flag,
    // name each stage.
    if (m_created)
        return;
    m_created = true;
    const bool trace = GlobalLocal && GlobalLocal->Flags->Trace;
    auto traceStep = [trace](const char* text) {
        if (trace)
            ShowMessage(QString::fromUtf8(text));
    };
    traceStep("FOMain Start");
    // This is a starting position only; a stored position restored below can replace it.
    move(1, 1);
    // The menu frame with this edition's lists; its clicks go to the dispatcher.
    TMenuListSwitches listSwitches;
    listSwitches.SeveralClients = GlobalLocal && GlobalLocal->EditionSwitches.SeveralClients;
    const bool accounting = GlobalLocal && GlobalLocal->Flags->AccountingFunctions();
    listSwitches.Reports = accounting;
    // The menu frame gets the main and set-up lists for this edition, an info block with the
    // client identity and the version caption, the switches from the settings, and the NoSave
    // flag.
    FRMainMenu1->Init(TMenuDispatcher::BuildMenuList(listSwitches), TMenuDispatcher::BuildSetupMenuList(accounting),
                      {QStringLiteral("JTL-Firmen-Info"), GlobalLocal ? GlobalLocal->ClientIdentity : QString(),
                       QString(), QString(), GlobalLocal ? GlobalLocal->VersionCaption : QString()},
                      TMenuSwitches::FromSettings(), GlobalLocal && GlobalLocal->Flags->NoSave);
    // The update state is shown only when the data module has a change log.
    if (m_dm && m_dm->ChangeLog())
        FRMainMenu1->SetUpdateState(m_dm->ChangeLog()->UpdateState);
    // DisableEntriesWithoutAction asks Dispatcher->Opens for each id, so which entries stay
    // enabled depends on what WireDispatcher registered before this call.
    FRMainMenu1->OnMenuClick = [this](qint32 id, const QString& caption) { MenuClick(id, caption); };
    // Entries that would open nothing in this edition are shown disabled, with the reason.
    FRMainMenu1->DisableEntriesWithoutAction([this](qint32 id) { return Dispatcher->Opens(id); });
    connect(FRMainMenu1, &TFRMainMenu::SaveSettingsClicked, this, &TFOMain::TBOKClick);
    connect(FRMainMenu1, &TFRMainMenu::ResetSettingsClicked, this, &TFOMain::TBResetSettingsClick);
    connect(FRMainMenu1, &TFRMainMenu::CloseClicked, this, &TFOMain::TBAppCloseClick);
    connect(FRMainMenu1, &TFRMainMenu::AboutClicked, this, &TFOMain::TBAboutMessageClick);
    // The ERP connection re-check of the set-up.
    if (m_dm)
        m_dm->PrepareDocumentTables();
    m_lastExportWasXml = false;
    traceStep("FOMain Menu erstellt");

    // Window position.
    RestoreWindowPositionFrom(this, WindowPositionFile());
    // On a small screen the window takes the screen's available area, not more.
    FitIntoScreen(this);
    // With the Debug flag, unhandled exceptions go to AppException, which logs them and ends the
    // program.
    if (FlagDebug())
        SetApplicationExceptionHandler([](const QString& cls, const QString& msg) { AppException(cls, msg); });
    traceStep("FOMain Vorbereitung Payments");

    const QDate today = TAppEnv::Today();
    // The period selector starts on the current month in month mode.
    FRDSSaleDocs->Init(QString(), today.year(), today.month(), TFRDateSelect::ModeMonth);

    EnsureSettingsWorkFolders();

    // The change-log page with the change log of the data module.
    FRChangeLog1->Init(m_dm ? m_dm->ChangeLog() : nullptr);

    // The start page, opened through the dispatcher (which sets the title).
    PageControl->tabBar()->hide();
    // With several clients the window opens on the client list, otherwise on the sales page; in
    // both cases the dispatcher reaches ShowPage.
    if (GlobalLocal && GlobalLocal->EditionSwitches.SeveralClients) {
        MenuClick(MenuIDs::Clients, QStringLiteral("Mandanten"));
    } else {
        MenuClick(MenuIDs::Sales, QStringLiteral("Verkauf"));
    }
    // The disabled toolbar button marks the page shown, whatever opened it.
    auto markPage = [this] {
        QWidget* page = PageControl->currentWidget();
        FRMainMenu1->MarkCurrentPage(page == TSMandanten     ? MenuIDs::Clients
                                     : page == TSJTLVKBelege ? MenuIDs::Sales
                                     : page == TSChangelog   ? MenuIDs::Updates
                                                             : -1);
    };
    // markPage runs on every page change, and once right away for the start page, which was chosen
    // before this connection existed.
    connect(PageControl, &QTabWidget::currentChanged, this, markPage);
    markPage();

    // The three labels lose their placeholder until a read fills them.
    LGesamtsumme->clear();
    LDatumVon->clear();
    LDatumBis->clear();

    // SelectByLastKey is asked once here; ShowNoRead asks again when it resets the page. The
    // customer filter appears only with the DebugFull flag.
    const bool byLastKey = TDMMain::SelectByLastKey();
    PVKTypFilter->setVisible(FlagDebug() || byLastKey);
    PVKFilter->setVisible(FlagDebugFull());

    traceStep("FOMain Vorbereitung Fibu");
    traceStep("FOMain Vorbereitung Beleg Maske");
    // Column visibility and the amount format are set before LinkGrids gives the models their
    // source, so the first layout already has the final columns.
    SetColumnVisibility();
    SetAmountFormat();
    traceStep("FOMain SetString");

    ShowCompanyInfo();
    // The version caption is written back into the settings after the menu frame was initialised
    // with the earlier value, and is then shown in the frame.
    if (GlobalLocal)
        GlobalLocal->VersionCaption = VersionCaption();
    ShowVersionCaption(VersionCaption());
    // Binds the document grid to the order list and, when the store has a current document in
    // view, the detail grids as well.
    LinkGrids(true);

    // The count frames take the same colours the grid uses for error and warning rows.
    Colour(PVKErrCount, ErrorRowColour());
    Colour(PVKWarningCount, WarningRowColour());
    TBVKTaxora->setVisible(true);
    traceStep("FOMain Ende");
}

// Entries of both column lists are addressed by index; OrderColumns and ProductColumns show what
// each index holds. show() sets Visible and gives a shown column declared with width 0 the width
// -1. A change only reaches the grid through ApplyColumnLayout and Fit at the end.
void TFOMain::SetColumnVisibility()
{
    QVector<TGridColumn>& o = m_orderModel->Columns();
    auto show = [](TGridColumn& c, bool visible) {
        c.Visible = visible;
        if (visible && c.Width == 0)
            c.Width = -1;
    };
    // Currency, type and the "UStID" flag are shown. Status, document field 1, the payment key and
    // the due date are hidden. Document field 2 is hidden under SwitchSage, the cost centres
    // follow SwitchCostUnits, and the accounting document ID shows with document links.
    show(o[7], kERPEdition);
    show(o[9], kERPEdition);
    show(o[10], true);
    show(o[11], false);
    show(o[14], false);
    show(o[15], !SwitchSage());
    show(o[19], SwitchCostUnits());
    show(o[20], SwitchCostUnits());
    show(o[30], true);
    show(o[32], SwitchDocumentId() || kExportFilesSwitch);
    show(o[33], false);
    show(o[34], true);
    show(o[35], true);
    show(o[36], false);
    show(o[37], kDepositSwitch);

    // The ledger and "Filiale" start hidden. Under SwitchSage, the VAT code is shown and the tax
    // key, the contra account and both cost centres are hidden. Otherwise the tax key is shown,
    // the VAT code is hidden, the second cost centre follows SwitchCostUnits and the contra
    // account follows the stock or deposit switch.
    QVector<TGridColumn>& p = m_productModel->Columns();
    show(p[5], false);
    show(p[21], false);
    if (SwitchSage()) {
        show(p[8], true);
        show(p[7], false);
        show(p[9], false);
        show(p[10], false);
        show(p[6], false);
    } else {
        show(p[7], kERPEdition);
        show(p[8], false);
        show(p[10], SwitchCostUnits());
        show(p[6], kStockSwitch || kDepositSwitch);
    }
    // Under SwitchBMD, the tax key column is retitled and "Filiale" is shown again. This block
    // must follow the calls above, which hide "Filiale" first.
    if (SwitchBMD()) {
        p[7].Title = QStringLiteral("Steuercode");
        show(p[21], true);
    }
    // Taric and volume follow the goods-data switch, the article key shows only with the Debug
    // flag, and the type column is hidden.
    show(p[15], kGoodsDataSwitch);
    show(p[18], kGoodsDataSwitch);
    show(p[16], FlagDebug());
    show(p[24], false);

    ApplyColumnLayout(DBGBeleg, m_orderModel);
    ApplyColumnLayout(DBGProdukte, m_productModel);
    ApplyColumnLayout(DBGAdressen, m_addressModel);
    m_orderFitter->Fit();
    m_productFitter->Fit();
    m_addressFitter->Fit();
}

// Builds a pattern with the given number of decimals: 2 gives "0.00" and 4 gives "0.0000". Zero or
// a negative value gives "0." with no decimal digits.
QString TFOMain::AmountFormat(int precision)
{
    return QStringLiteral("0.") + QString(qMax(0, precision), QLatin1Char('0'));
}

void TFOMain::SetAmountFormat()
{
    // Only the gross-price column (index 3) follows the settings' precision; every other format is
    // fixed in the column lists.
    m_productModel->SetFormat(3, AmountFormat(Precision()));
}

QString TFOMain::VersionCaption()
{
    // Without settings, the caption is "Version: " with nothing after it.
    return QStringLiteral("Version") + QStringLiteral(": ") + (GlobalLocal ? GlobalLocal->FileVersion : QString());
}

void TFOMain::ShowCompanyInfo()
{
    // With the Blind flag, the menu shows a placeholder company and no account, so no ERP data
    // appears. Otherwise the name and the account field come from the ERP info. The middle entry
    // stays empty in both cases.
    if (GlobalLocal && GlobalLocal->Flags->Blind) {
        m_companyInfo = {QStringLiteral("Test GmbH"), QString(), QString()};
    } else {
        const TJTLWawiInfo& facts = TDMMain::WawiInfo();
        m_companyInfo = {facts.CompanyName, QString(), facts.EBayAccount};
    }
    FRMainMenu1->SetCompanyInfo(m_companyInfo[0], m_companyInfo[1], m_companyInfo[2]);
}

void TFOMain::ShowVersionCaption(const QString& caption)
{
    m_versionCaption = caption;
    FRMainMenu1->SetVersionCaption(caption);
}

void TFOMain::ShowPage(const QString& caption)
{
    // The page's German caption, or the English one the user sees.
    const QString shown = TFormTranslator::Translate(PageControl, caption);
    // Every tab whose text equals the caption or its translation becomes current, so with two
    // matches the last one wins. A caption that matches no tab leaves the current page unchanged.
    for (int i = 0; i < PageControl->count(); ++i)
        if (PageControl->tabText(i) == caption || PageControl->tabText(i) == shown)
            PageControl->setCurrentIndex(i);
}

void TFOMain::MenuClick(qint32 id, const QString& caption)
{
    // Menu clicks, the settings buttons, closing and the about box all go to the dispatcher, which
    // uses the callbacks WireDispatcher set on it.
    Dispatcher->MenuClick(id, caption);
}

void TFOMain::TBOKClick()
{
    Dispatcher->SaveSettings();
}

void TFOMain::TBResetSettingsClick()
{
    Dispatcher->ResetSettings();
}

void TFOMain::TBAppCloseClick()
{
    Dispatcher->AppClose();
}

void TFOMain::TBAboutMessageClick()
{
    Dispatcher->AboutMessage();
}

namespace {

// The platforms the read leaves out, in the ERP settings dialog.
void AddPlatformServices(TJTLSetupServices& services, TDMMain* dm)
{
    // Each service fetches the config database and its ERP module when it is called, not when it
    // is wired. Without either, or when preparing fails, this service gives a null model.
    services.PreparePlatformExclude = [dm]() -> QAbstractItemModel* {
        TConfigDBERPOptions* jtl = dm->ConfigDatabase() ? dm->ConfigDatabase()->JTLModule.get() : nullptr;
        if (!jtl || !jtl->PreparePlatformExclude())
            return nullptr;
        return jtl->PlatformExcludeSource();
    };
    // Without a module there is nothing to write, so saving counts as done. A refused write is
    // shown with the module's last error, and the service then reports false.
    services.SavePlatformExclude = [dm] {
        TConfigDBERPOptions* jtl = dm->ConfigDatabase() ? dm->ConfigDatabase()->JTLModule.get() : nullptr;
        if (!jtl || jtl->ApplyPlatformExclude())
            return true;
        dm->ConfigDatabase()->ShowWriteFailure(jtl->LastError());
        return false;
    };
    // Both closing services return without closing when there is no module. Otherwise each one
    // closes the config database at the end: this one after writing the pending rows, the next one
    // after dropping them.
    services.ApplyPlatformExcludeAndClose = [dm] {
        if (!dm->ConfigDatabase() || !dm->ConfigDatabase()->JTLModule)
            return;
        // On "Speichern" the rows were written already; what is left (a close
        // without saving) is written as before, and a refusal is told like any other.
        if (!dm->ConfigDatabase()->JTLModule->ApplyPlatformExclude())
            dm->ConfigDatabase()->ShowWriteFailure(dm->ConfigDatabase()->JTLModule->LastError());
        dm->ConfigDatabase()->Close();
    };
    services.DiscardPlatformExcludeAndClose = [dm] {
        if (!dm->ConfigDatabase() || !dm->ConfigDatabase()->JTLModule)
            return;
        DiscardPendingChanges({dm->ConfigDatabase()->JTLModule->PlatformExclude.get()});
        dm->ConfigDatabase()->Close();
    };
    // The datasets the dialog works on are the platform exclusion and the payment target. They are
    // set only when the module exists at the time the services are built.
    if (TConfigDatabase* config = dm->ConfigDatabase()) {
        services.ConfigDatabase = config;
        if (config->JTLModule)
            services.ConfigDatasets = {config->JTLModule->PlatformExclude.get(), config->JTLModule->PaymentTarget.get()};
    }
    // Reads the platforms from the ERP into the exclusion table through a cached copy, and the
    // reader's questions go to the prompt. Without a module or a table it does nothing.
    services.ReloadPlatforms = [dm] {
        TConfigDBERPOptions* jtl = dm->ConfigDatabase() ? dm->ConfigDatabase()->JTLModule.get() : nullptr;
        if (!jtl || !jtl->PlatformExclude)
            return;
        TCOMJTL reader(ProgramReadSettings(), &TDMMain::WawiInfo());
        reader.Tell = &AskByPrompt;
        TCachedTableDataSet platforms(*jtl->PlatformExclude);
        reader.GetPlatform(platforms);
    };
}

// The program's own purchase-export table in the ERP database.
void AddPurchaseTableServices(TJTLSetupServices& services)
{
    // Each service builds its own reader from ProgramReadSettings at the time of the call, so the
    // connection settings are read again each time.
    services.PurchaseTable.TableName = [] {
        return TCOMJTL(ProgramReadSettings(), &TDMMain::WawiInfo()).ERPTableName(TERPTable::EingangsRechnungExport);
    };
    services.PurchaseTable.Exists = [](const QString& table) {
        TCOMJTL reader(ProgramReadSettings(), &TDMMain::WawiInfo());
        reader.Tell = &AskByPrompt;
        return reader.ExistsTable(table);
    };
    // DropTable works on the reader's own table, and the service reports true once it has run.
    services.PurchaseTable.Drop = [](const QString&) {
        TCOMJTL reader(ProgramReadSettings(), &TDMMain::WawiInfo());
        reader.Tell = &AskByPrompt;
        reader.DropTable();
        return true;
    };
}

// The frame of the ERP connection in the settings dialog.
void AddConnectionFrameServices(TJTLSetupServices& services)
{
    // The dialog creates the frame here and passes the same widget back to Load, Save and Changed.
    // A widget of any other type makes Load and Save do nothing and Changed report false.
    services.ConnectionFrame.Create = [](QWidget* parent) -> QWidget* {
        auto* frame = new TFRJTLDBSetup(parent);
        frame->InitFrame(true);
        return frame;
    };
    // After loading, the connection-type handler is run as if the user had clicked it.
    services.ConnectionFrame.Load = [](QWidget* w) {
        if (auto* frame = qobject_cast<TFRJTLDBSetup*>(w)) {
            frame->LoadFromSettings();
            frame->RGSQLConnectionTypClick();
        }
    };
    services.ConnectionFrame.Save = [](QWidget* w) {
        if (auto* frame = qobject_cast<TFRJTLDBSetup*>(w))
            frame->SaveToSettings();
    };
    services.ConnectionFrame.Changed = [](QWidget* w) {
        auto* frame = qobject_cast<TFRJTLDBSetup*>(w);
        return frame && frame->Changed;
    };
}

}  // namespace

// The ERP's connection and its settings dialog; the model of the payment filter
// that the dialog shows (its parent is the window).
static TMemTableModel* WireERPSetup(TMenuDispatcher& dispatcher, TFOMain* window, TDMMain* dm)
{
    // After the ERP connection is refreshed, the company shown in the menu frame is read again.
    dispatcher.RefreshERPConnection = [window, dm] {
        dm->RefreshERPConnection();
        window->ShowCompanyInfo();
    };
    // One model serves every settings dialog; the window owns it and keeps it as
    // m_paymentFilterModel. Each call of JTLSetupServices builds a fresh set of services around
    // it.
    TMemTableModel* paymentFilterModel = new TMemTableModel(dm->TAJTLFilter(), window);
    dispatcher.JTLSetupServices = [window, dm, paymentFilterModel] {
        TJTLSetupServices services;
        AddPlatformServices(services, dm);
        services.PaymentFilterModel = paymentFilterModel;
        services.PaymentFilter = dm->TAJTLFilter();
        // Reloads the data module's payment filter table from the ERP through a new reader, whose
        // questions go to the prompt.
        services.ReloadPaymentFilter = [dm] {
            TCOMJTL reader(ProgramReadSettings(), &TDMMain::WawiInfo());
            reader.Tell = &AskByPrompt;
            TMemTableDataSet filter(*dm->TAJTLFilter());
            reader.GetPayments(QStringLiteral("filter"), filter, QString(), QStringLiteral("ID"),
                               QStringLiteral("Payment"), QStringLiteral("Filter"));
        };
        // The two keys are written only when the dialog ends with OK. On cancel, they keep what
        // the caller passed and the service returns false.
        services.GetLastDocIDs = [window](qint64& invoiceKey, qint64& creditNoteKey) {
            TMDLGetLastDocIDs dialog(window);
            if (dialog.exec() != mrOk)
                return false;
            invoiceKey = dialog.InvoiceKey();
            creditNoteKey = dialog.CreditNoteKey();
            return true;
        };
        AddPurchaseTableServices(services);
        AddConnectionFrameServices(services);
        return services;
    };
    return paymentFilterModel;
}

// "OSS-Exporte" and the OSS evaluation of the accounting menu.
static void WireAccountingMenu(TMenuDispatcher& dispatcher, TFOMain* window)
{
    // "OSS-Exporte" of the accounting menu opens the OSS return.
    dispatcher.Dialogs[MenuIDs::OSSExports] = [window](QWidget*, const TOwnPosition&) { window->TBOSSExportClick(); };
    // Runs the evaluation dialog modally over the widget the dispatcher passes in, with the given
    // position, archive and client.
    dispatcher.OSSEvaluation = [](QWidget* owner, const TOwnPosition& position, const QString& archive, int client) {
        TMDLOSSEvaluation dialog(owner);
        dialog.Init(position, archive, client);
        dialog.exec();
    };
}

// What the about box shows.
static void WireHelpMenu(TMenuDispatcher& dispatcher, TDMMain* dm)
{
    // The about data are gathered each time the box asks for them. The company is read from the
    // ERP only when GetCompany is called.
    dispatcher.AboutInfo = [dm] {
        TAboutInfo info;
        info.ERPVersionText = TDMMain::WawiInfo().VersionText;
        if (GlobalLocal)
            info.SQLVersionText = GlobalLocal->JTL->SQLServer.ServerVersion;
        if (dm->ConfigDatabase())
            info.ConfigDBPath = dm->ConfigDatabase()->Path;
        info.GetCompany = [] {
            TCOMJTL reader(ProgramReadSettings(), &TDMMain::WawiInfo());
            reader.Tell = &AskByPrompt;
            return reader.GetCompany();
        };
        return info;
    };
}

void TFOMain::WireDispatcher()
{
    // What the menus ask of the window itself: a page, and the grid after the settings were saved.
    Dispatcher->ShowPage = [this](const QString& caption) { ShowPage(caption); };
    // Indices 10 and 11 are the "UStID" flag and "Status" of OrderColumns. The layout is applied
    // and fitted again, and the gross-price format takes the precision just saved.
    Dispatcher->AfterSaveSettings = [this] {
        // "UStID" shown, "Status" hidden, the price format of the settings.
        m_orderModel->Columns()[10].Visible = true;
        m_orderModel->Columns()[11].Visible = false;
        ApplyColumnLayout(DBGBeleg, m_orderModel);
        m_orderFitter->Fit();
        SetAmountFormat();
    };
    // The page and after-save callbacks work without a data module; the ERP, accounting and help
    // wiring needs one.
    if (!m_dm)
        return;
    m_paymentFilterModel = WireERPSetup(*Dispatcher, this, m_dm);
    WireAccountingMenu(*Dispatcher, this);
    WireHelpMenu(*Dispatcher, m_dm);
}

void TFOMain::LinkGrids(bool on)
{
    // Binds or unbinds the document grid. Example: the current key sits at index 5 of the view
    // keys, so row 5 becomes current in the column the grid had, or column 0 if it had none. A key
    // not in the view gives -1 and no row is set. The detail grids then follow whether the grid
    // has a valid current index.
    TOrderTables* store = m_dm ? m_dm->OrderTables() : nullptr;
    m_orderModel->SetSource(on && store ? m_dm->OrderList() : nullptr);
    if (on && store) {
        // The grid stands on the store's current document again; without one
        // (or when the filter hides it) the detail grids stay empty.
        const int row = int(store->OrderViewKeys().indexOf(store->CurrentOrderKey()));
        if (row >= 0) {
            DBGBeleg->setCurrentIndex(m_orderModel->index(row, DBGBeleg->currentIndex().column() < 0
                                                                   ? 0
                                                                   : DBGBeleg->currentIndex().column()));
            DBGBeleg->scrollTo(m_orderModel->index(row, 0));
        }
    }
    LinkDetailGrids(on && store && DBGBeleg->currentIndex().isValid());
    ShowOrderIssues();
}

void TFOMain::LinkDetailGrids(bool on)
{
    TOrderTables* store = m_dm ? m_dm->OrderTables() : nullptr;
    QSqlTableModel* products = on && store ? store->ProductSource() : nullptr;
    QSqlTableModel* addresses = on && store ? store->AddressSource() : nullptr;
    // A source is set only when it differs, so repeated calls with the same source leave the
    // detail models alone.
    if (m_productModel->Source() != products)
        m_productModel->SetSource(products);
    if (m_addressModel->Source() != addresses)
        m_addressModel->SetSource(addresses);
}

void TFOMain::ShowVatHints(bool show, const QString& html)
{
    // The text is set even when the panel stays hidden. Example of the split: sizes {400, 0}
    // become {300, 100}. With 401, total/4 is 100 and the documents keep 301.
    IHPInfos->setHtml(html);
    PVatHints->setVisible(show);
    if (!show)
        return;
    // The summary takes a quarter of the height at most, so that the documents
    // keep the most of it; a size the user dragged to stays.
    const QList<int> sizes = SplitterVatHints->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0 && sizes.value(1) <= 0)
        SplitterVatHints->setSizes({total - total / 4, total / 4});
}

void TFOMain::CurrentOrderChanged()
{
    // The grid row is mapped to a key through the store's view keys, not through the model, so row
    // 2 means keys[2]. A row beyond the keys, or a key LocateOrder cannot find, clears the detail
    // grids.
    TOrderTables* store = m_dm ? m_dm->OrderTables() : nullptr;
    if (!store || !m_orderModel->Source())
        return;
    const QModelIndex current = DBGBeleg->currentIndex();
    const QVector<qint64> keys = store->OrderViewKeys();
    const bool located = current.isValid() && current.row() < keys.size() && store->LocateOrder(keys[current.row()]);
    LinkDetailGrids(located);
    ShowOrderIssues();
}

void TFOMain::ShowOrderIssues()
{
    TOrderTables* store = m_dm ? m_dm->OrderTables() : nullptr;
    // Without a store or a bound list the text is cleared, and without a current grid row it stays
    // empty.
    if (!store || !m_orderModel->Source()) {
        DBMOrderError->clear();
        return;
    }
    const QSqlRecord r = DBGBeleg->currentIndex().isValid() ? store->CurrentOrder() : QSqlRecord();
    QString text = r.isEmpty() ? QString() : r.value(StoredColumnName(THeadField::IssueText)).toString();
    // "A\rB" shows as two lines, and "A\r\nB" as two lines with an empty line between them.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The read's issue texts are German; the user reads them in the interface's language.
    DBMOrderError->setPlainText(TFormTranslator::TranslateMessage(text));
}

void TFOMain::ShowReadResult(const TSalesReadResult& result)
{
    // Example: 12 invoices and 3 credit notes show as "12 / 3". The period labels take the lowest
    // and highest month of the result.
    LRechCount->setText(tr("%1 / %2").arg(result.Invoices).arg(result.CreditNotes));
    LErrorCount->setText(QString::number(result.Errors));
    LWarnCount->setText(QString::number(result.Warnings));
    // The months of the documents the read stored, which may reach past the picked dates.
    const TAbrechZeitraum period = result.Months();
    LDatumVon->setText(period.MonthText(period.LowMonth));
    LDatumBis->setText(period.MonthText(period.HighMonth));
    // The total as a number of whole units: exact for every precision the settings allow.
    LGesamtsumme->setText(FormatFixedDE(result.Total, Precision(), 2, true));
}

// Resets the sales page to its state before any read: the red, wrapping caption of an incomplete
// read is undone, the summary is hidden, both exports are disabled and the type filter's
// visibility is decided again.
void TFOMain::ShowNoRead()
{
    // As before the first read: no counts, no period, no total, no VAT summary.
    LBillCount->setText(tr("Anzahl Rechnungen/Gutschriften"));
    LBillCount->setStyleSheet(QString());
    LBillCount->setWordWrap(false);
    for (QLabel* label : {LRechCount, LErrorCount, LWarnCount})
        label->setText(QStringLiteral("-"));
    for (QLabel* label : {LGesamtsumme, LDatumVon, LDatumBis})
        label->clear();
    ShowVatHints(false, QString());
    DBMOrderError->clear();
    // The exports wait for a read of this client.
    TBVKTaxora->setEnabled(false);
    TBVKDATEVV3->setEnabled(false);
    // The type filter follows this client's selection.
    PVKTypFilter->setVisible(FlagDebug() || TDMMain::SelectByLastKey());
}

// The EXTF export folder of the settings.
static QString DATEVExportFolder()
{
    // The EXTF folder is the Postversand entry of RDATEVPath; it is empty without settings.
    return GlobalLocal ? GlobalLocal->DATEV->RDATEVPath.Postversand : QString();
}

// Whose files the EXTF export folder holds, as the deletion question names them
// (empty when that is not known).
static QString ExportFilesOwner(const TDMMain* dm)
{
    // Only where clients share the folder does it matter whose files they are.
    if (!dm || !GlobalLocal || !GlobalLocal->EditionSwitches.SeveralClients)
        return QString();
    // Example: the folder holds files of client "A" while "B" is current, so the question gets
    // "des Mandanten "A"" followed by the "nicht des aktuellen Mandanten "B"" note. When the owner
    // is the current client only the first part remains, and an unknown owner gives an empty text.
    const QString owner = dm->ExportFolderOwner(DATEVExportFolder());
    if (owner.isEmpty())
        return QString();
    const QString current = dm->CurrentClientName();
    QString text = QCoreApplication::translate("TFOMain", "des Mandanten \"%1\"").arg(owner);
    if (owner != current)
        text += QLatin1Char(' ')
                + QCoreApplication::translate("TFOMain", "(nicht des aktuellen Mandanten \"%1\")").arg(current);
    return text;
}

void TFOMain::ShowIssueCounts()
{
    TOrderTables* store = m_dm ? m_dm->OrderTables() : nullptr;
    if (!store)
        return;
    // Only the two count labels are refreshed. A failing count is logged with the "Belegliste"
    // prefix and leaves the previous numbers.
    try {
        LErrorCount->setText(QString::number(store->IssueLevelCount(TIssueLevel::Error)));
        LWarnCount->setText(QString::number(store->IssueLevelCount(TIssueLevel::Warning)));
    } catch (const EOrderTablesError& e) {
        WriteLog(QStringLiteral("Belegliste: ") + e.Message());
    }
}

void TFOMain::BBBelegExportClick()
{
    // Ignored while a read runs and without a data module.
    if (!m_dm || m_dm->Reading())
        return;
    // Neither a second read nor an export may start while the store is being filled.
    const bool taxoraWasEnabled = TBVKTaxora->isEnabled();
    // All three buttons go off before the read. The Taxora state is kept so that both exports can
    // get it back if the read fails without touching the store.
    TBReadOrders->setEnabled(false);
    TBVKTaxora->setEnabled(false);
    TBVKDATEVV3->setEnabled(false);
    // The error filter is cleared before the read, so the zoom buttons are back in their starting
    // state.
    SBVKZoomoutClick();
    LBillCount->setText(tr("Anzahl Rechnungen/Gutschriften"));
    LBillCount->setStyleSheet(QString());
    LBillCount->setWordWrap(false);
    // The model's column list is changed in place, so the header is told of the new caption of
    // column 1 through headerDataChanged.
    m_orderModel->Columns()[1].Title = tr("Rechnungs-Nr.");
    emit m_orderModel->headerDataChanged(Qt::Horizontal, 1, 1);

    // With neither special radio button checked, every kind is read.
    TReadKinds kinds = TReadKinds::All;
    if (RBVKTypInvoice->isChecked())
        kinds = TReadKinds::Invoices;
    else if (RBVKTypVoucher->isChecked())
        kinds = TReadKinds::CreditNotes;

    TSalesReadResult result;
    const bool ok = m_dm->ReadDocuments(FRDSSaleDocs->FromDate(), FRDSSaleDocs->ToDate(), kinds,
                                        EVKCustFilter->text(), result);
    // There are three outcomes. On success the counts are shown, an incomplete read is marked red
    // and bold, and both exports are enabled. A failure that left the store untouched gives both
    // exports the state Taxora had before. A failure that changed the store leaves both disabled.
    // The read button comes back in every case.
    if (ok) {
        ShowReadResult(result);
        if (m_dm->LastReadIncomplete()) {
            LBillCount->setText(tr("Anzahl Rechnungen/Gutschriften (unvollständig)"));
            LBillCount->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
            // The longer caption wraps rather than being cut.
            LBillCount->setWordWrap(true);
        }
        TBVKTaxora->setEnabled(true);
        TBVKDATEVV3->setEnabled(true);
    } else if (!m_dm->LastReadTouchedStore()) {
        // The store still holds the previous read.
        TBVKTaxora->setEnabled(taxoraWasEnabled);
        TBVKDATEVV3->setEnabled(taxoraWasEnabled);
    }
    TBReadOrders->setEnabled(true);
    update();
}

void TFOMain::TBVKTaxoraClick()
{
    // A refused confirmation for an incomplete read ends the click before anything changes.
    if (m_dm && !m_dm->ConfirmExportOfIncompleteRead())
        return;
    // The grids keep showing the documents behind the export dialog; the export
    // reads the store on its own.
    if (m_dm && m_dm->OrderTables()->Filtered())
        SBVKZoomoutClick();
    // The period of the read the store holds, not what the date fields show now.
    const TSalesReadResult read = m_dm ? m_dm->LastRead() : TSalesReadResult();
    // The signal is connected in the constructor only when a data module exists. That connection
    // is direct, so the export dialog has finished when LinkGrids runs below.
    emit TaxoraExportRequested(read.FromDate, read.ToDate, Precision());
    // What the export marked in the store is shown.
    LinkGrids(true);
}

void TFOMain::TBOSSExportClick()
{
    if (!m_dm)
        return;
    // The grids are unbound while the OSS dialog is open and bound again after the dialog's scope
    // has ended and it has been destroyed.
    LinkGrids(false);
    {
        TMDLCreateOSS dialog(OSSDataModuleOf(*m_dm));
        dialog.Init();
        dialog.exec();
    }
    LinkGrids(true);
}

void TFOMain::TBVKDATEVV3Click()
{
    if (!m_dm || m_dm->Reading())
        return;
    // m_lastExportWasXml decides which folder the explorer button opens. It is set before the
    // confirmations, so a cancelled export still switches it back to EXTF.
    m_lastExportWasXml = false;
    if (!m_dm->ConfirmExportOfIncompleteRead())
        return;
    // The folder check gets the EXTF folder and, with several clients, the owner text for its
    // deletion question; a refusal ends the export.
    if (!PrepareExportFolder(TExportKind::DATEVEXTF, DATEVExportFolder(), &AskByPrompt, ExportFilesOwner(m_dm)))
        return;
    if (m_dm->OrderTables()->Filtered())
        SBVKZoomoutClick();
    // The count handed to the export is DocumentCount, the whole store, after the error filter was
    // cleared above.
    m_dm->ExportDocuments(m_dm->DocumentCount(), TExportKind::DATEVEXTF, false);
    // The documents the export found faulty are errors in the list now, as its message counts them.
    ShowIssueCounts();
    update();
    // A new read enables it again.
    TBVKDATEVV3->setEnabled(false);
}

void TFOMain::AppException(const QString& className, const QString& message, const std::function<void(int)>& exit)
{
    // Logs a header line and then the class, message and current stack frames before ending with
    // code 1. A caller can pass its own exit. std::_Exit ends the process at once, without static
    // destructors or atexit handlers.
    WriteLog(QStringLiteral("Exception Handling"));
    WriteLog(ExceptionLogText(className, message, !className.isEmpty(), QStringLiteral("Adresse: unbekannt"),
                              CurrentStackFrames()));
    // The program ends at once; a crash is never reported as a normal end.
    if (exit)
        exit(1);
    else
        std::_Exit(1);
}

void TFOMain::BBOpenExplorerClick(QObject* control)
{
    if (!GlobalLocal || !GlobalLocal->DATEV)
        return;
    // From the explorer button, GetExportFolder gets the XML flag only after an XML export outside
    // the ADDISON edition, with argument 0. Any other control gets the non-XML folder with
    // argument 2, except in the ADDISON edition, where nothing opens. OpenDocumentOrDialog gets a
    // prompt and a fallback dialog.
    const bool addison = GlobalLocal->EditionSwitches.ADDISON;
    QString folder;
    if (control && control == TBExplorerVK)
        folder = GlobalLocal->DATEV->GetExportFolder(m_lastExportWasXml && !addison, 0);
    else if (!addison)
        folder = GlobalLocal->DATEV->GetExportFolder(false, 2);
    else
        return;
    OpenDocumentOrDialog(folder, &AskByPrompt, &ShowOpenFallbackDialog);
}

void TFOMain::BBVKBelege2DATEVXMLClick()
{
    if (!m_dm || m_dm->Reading() || !GlobalLocal || !GlobalLocal->DATEV)
        return;
    // Set first, so that after this export the explorer button opens the XML folder.
    m_lastExportWasXml = true;
    // The message about a missing company name does not end the click; the folder check comes next
    // either way.
    if (!GlobalLocal->DATEV->Forerun || GlobalLocal->DATEV->Forerun->consultant_name.trimmed().isEmpty())
        MessageDlg(QStringLiteral("DATEV-XML-Import"),
                   QStringLiteral("Tragen Sie bitte unter\rSetup/DATEV-Einstellungen/DATEV Vorlauf-Parameter\r"
                                  "den \"Namen des Unternehmens\" ein."),
                   TMsgDlgType::Error, {Btn::OK});
    // Files left from an earlier export that the user keeps end the export, as the question says.
    if (!PrepareExportFolder(TExportKind::DATEVXML, GlobalLocal->DATEV->XMLParameter.Sales.Path, &AskByPrompt))
        return;
    // After the filter is cleared, every document of the store goes to the XML export.
    if (m_dm->OrderTables()->Filtered())
        SBVKZoomoutClick();
    m_dm->ExportDocuments(m_dm->DocumentCount(), TExportKind::DATEVXML, false);
    update();
}

void TFOMain::BBDATEVHelpClick()
{
    // Each help handler opens a page under ServiceBaseAddress, told apart only by its page id.
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=datev:postversanddatei"));
}

void TFOMain::BBDATEVDebitorHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=jtl:datev:personenkonten"));
}

void TFOMain::BBDATEVledgerHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=jtl:datev:ledger"));
}

void TFOMain::TBEKHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=jtl:belegexportmenuek"));
}

void TFOMain::BBNewPaymentClick()
{
    // Appends a payment row copied from the current one. "ID" and "Payment" are read before
    // Append, which moves to the new row. The new row gets the debtor value 65000 and an empty
    // currency. A missing or empty table adds nothing.
    TMemTable* payments = m_dm ? m_dm->TAJTLPayments() : nullptr;
    if (!payments || payments->IsEmpty())
        return;
    const TMemRecord row = payments->CurrentRecord();
    const QVariant id = row.Value(QStringLiteral("ID"));
    const QVariant payment = row.Value(QStringLiteral("Payment"));
    payments->Append();
    payments->SetValue(QStringLiteral("Debitor"), 65000);
    payments->SetValue(QStringLiteral("ID"), id);
    payments->SetValue(QStringLiteral("Payment"), payment);
    payments->SetValue(QStringLiteral("Currency"), QString());
    payments->Post();
}

void TFOMain::ChangesMadeKeyDown()
{
    // Marks the settings as changed; without settings it does nothing.
    if (GlobalLocal)
        GlobalLocal->ConfigChanged = true;
}

void TFOMain::DBGBelegTitleClick(int column)
{
    // The header reports the logical column, so the field is found wherever the user dragged the
    // column. Columns beyond the model are ignored.
    if (!m_dm || column < 0 || column >= m_orderModel->columnCount())
        return;
    const QString& field = m_orderModel->Column(column).Field;
    // The sortable columns and the fields the list is sorted by (the date by its day number).
    using H = THeadField;
    struct TSortKey {
        H Field;
        std::initializer_list<H> Key;
    };
    // The date sorts by its day number. The original delivery sorts by itself and then by the
    // type, passed on as two stored names joined by ';'.
    static const TSortKey keys[] = {
        {H::OID, {H::OID}},
        {H::OrderNo, {H::OrderNo}},
        {H::CustomerNo, {H::CustomerNo}},
        {H::DebtorAccount, {H::DebtorAccount}},
        {H::Date, {H::DateNumber}},
        {H::VatSource, {H::VatSource, H::TaxTarget}},
        {H::PaymentName, {H::PaymentName}},
        {H::Platform, {H::Platform}},
    };
    // Field names are compared without case. A column missing from this table leaves the sort and
    // the images unchanged.
    for (const TSortKey& k : keys) {
        if (field.compare(StoredColumnName(k.Field), Qt::CaseInsensitive) != 0)
            continue;
        // All eight sortable columns go back to image 1 before the clicked one gets 0, so exactly
        // one of them carries the marker.
        for (int c : {0, 1, 2, 3, 4, 8, 12, 13})
            m_orderModel->SetTitleImage(c, 1);
        QStringList sortFields;
        for (const H f : k.Key)
            sortFields << StoredColumnName(f);
        m_dm->OrderTables()->SortBy(sortFields.join(QLatin1Char(';')));
        // The marker goes to the column itself, wherever the user has moved it.
        m_orderModel->SetTitleImage(column, 0);
        return;
    }
}

void TFOMain::SBVKZoominClick()
{
    // With both boxes unchecked, errors are switched on, so the filter always has at least one
    // level to show.
    if (!CBShowErrors->isChecked() && !CBShowWarnings->isChecked())
        CBShowErrors->setChecked(true);
    if (m_dm)
        m_dm->OrderTables()->SetErrorFilter(true, CBShowErrors->isChecked(), CBShowWarnings->isChecked(), true);
    SBVKZoomin->hide();
    SBVKZoomout->show();
}

void TFOMain::SBVKZoomoutClick()
{
    // Turns the filter off with both levels on and swaps the buttons back. The read and the
    // exports call this before they run.
    if (m_dm)
        m_dm->OrderTables()->SetErrorFilter(false, true, true, true);
    SBVKZoomin->show();
    SBVKZoomout->hide();
}

void TFOMain::SBCloseVatHintsClick()
{
    PVatHints->hide();
}

void TFOMain::IHPInfosHotClick(const QUrl& url)
{
    // Only web addresses leave the program; other links of the report are ignored.
    const QString scheme = url.scheme().toLower();
    // The scheme is lowered first, so "HTTPS" passes, while "mailto" or "file" links are dropped.
    // A web link opens only after the user answers Yes.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return;
    if (MessageDlg(tr("Aufruf des Internet Browsers"),
                   tr("Soll der externe Link in Ihrem Internet Browser aufgerufen werden?"),
                   TMsgDlgType::Confirmation, {Btn::Yes, Btn::No})
        == Btn::Yes)
        OpenWebPage(url.toString());
}

void TFOMain::SBVKOrdersToExcelClick()
{
    if (m_dm && !m_dm->ConfirmExportOfIncompleteRead())
        return;
    // The progress maximum is the number of rows the model holds at the start.
    std::unique_ptr<IProgress> progress = CreateProgress(tr("Belege ins Excel exportieren"));
    progress->SetMax(m_orderModel->rowCount());
    // The document table stays still while the export walks its rows.
    DBGBeleg->setEnabled(false);
    // The rows written are the documents the list shows; a filtered list leaves the
    // others out. They are counted as they are written, while their rows are at hand.
    QSet<QString> written;
    // Each written row adds its ID to the set. coverage compares that set with the store's
    // database and returns the lines and whether the export is complete.
    auto rowWritten = [this, &written](int row) {
        written.insert(m_orderModel->FieldValue(row, StoredColumnName(THeadField::OID)).toString());
    };
    auto coverage = [this, &written]() {
        const TExportCoverage c =
            m_dm && m_dm->OrderTables() ? ExportCoverage(m_dm->OrderTables()->Database(), written) : TExportCoverage();
        return TExcelCoverage{c.Lines(), c.Complete()};
    };
    ExportGridToExcel(DBGBeleg, true, false, QString(), QStringLiteral("#.##0,00"), QString(), progress.get(), 1, 2,
                      false, coverage, rowWritten);
    // The grid is enabled again once ExportGridToExcel has returned.
    DBGBeleg->setEnabled(true);
}

void TFOMain::SBOrderToCSVClick()
{
    // Writes the grid as "Belege.csv" with semicolons between the fields.
    SaveGridAsCsv(DBGBeleg, QStringLiteral("Belege.csv"), false, QStringLiteral(";"), 0);
}

void TFOMain::FormDestroy()
{
    // Runs once, and only after FormCreate. The tax articles and the country tables go into the
    // main configuration file, and the country tables' errors are shown to the user. The window
    // position is saved last.
    if (m_destroyed || !m_created)
        return;
    m_destroyed = true;
    // The purchase-tax articles (kept for the run) and the country tables go into
    // the main settings file when the window closes.
    if (m_dm && GlobalLocal) {
        const QString file = GlobalLocal->ConfigFileName(QString());
        if (m_dm->AddTax()) {
            m_dm->AddTax()->Settings = AddTaxSettings();
            m_dm->AddTax()->Save(file, true);
        }
        if (m_dm->EUCountries()) {
            TUserMessages errors;
            m_dm->EUCountries()->SaveTables(file, &errors);
            TellUser(&AskByPrompt, errors);
        }
    }
    const QString positionFile = WindowPositionFile();
    // Example: with NoSave and an existing position file, the position is still written; with
    // NoSave and no file, none is created.
    if (positionFile.isEmpty() || (GlobalLocal && GlobalLocal->Flags->NoSave && !QFileInfo::exists(positionFile)))
        return;
    // The folder of the position file is created if needed; when that fails, nothing is saved and
    // no message is shown.
    if (!QDir().mkpath(QFileInfo(positionFile).absolutePath()))
        return;
    TXMLConfig store;
    if (store.Open(positionFile))
        SaveWindowPosition(this, store);
}

void TFOMain::closeEvent(QCloseEvent* event)
{
    // What the window keeps goes to its files with the data module's tables at
    // the program's end (TStartup::Finish), each file written once.
    QMainWindow::closeEvent(event);
}
