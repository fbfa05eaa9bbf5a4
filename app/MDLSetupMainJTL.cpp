/*
 * Builds and runs the settings dialog for the ERP side of the current client: a list on the left
 * picks one of five stacked pages (general, documents, connection, warnings, filters). Init fills
 * the widgets from GlobalLocal and the injected services, and hands m_save the tables and
 * configuration database to keep. BBSaveClick validates the numbers, has the services write the
 * platform rows, registers a snapshot of the current settings with m_save, copies the widgets back
 * and writes. Every way out goes through done, which calls m_save.Undo unless the result is mrOk,
 * then lets FormClose apply or drop the platform rows a single time. Each service member is
 * optional and is checked before it is called.
 */
#include "app/MDLSetupMainJTL.h"

#include "app/DBNavigator.h"
#include "base/ui/DMImages.h"

#include "settings/KnowledgeBase.h"
#include "settings/Flags.h"
#include "settings/GloJTL.h"
#include "settings/GlobalLocal.h"
#include "base/ModalResult.h"
#include "base/ui/Prompt.h"
#include "base/ui/ModalFormTypes.h"
#include "base/ui/Divider.h"

#include <QCheckBox>
#include "base/ui/DateEdit.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString cCaption = QStringLiteral("JTL Einstellungen");

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* NumberEdit(QWidget* parent, const char* name)
{
    auto* e = Named(new QLineEdit(parent), name);
    // The validator lets only digits be typed, so an edit may also be empty; BBSaveClick still
    // reads it through NumberFromDigits, which treats empty text as 0.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    return e;
}
}

TMDLSetupMainJTL::TMDLSetupMainJTL(QWidget* parent, const TJTLSetupServices& services)
    : QDialog(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("MDLSetupMainJTL"));
    setWindowTitle(QStringLiteral("JTL Einstellungen"));

    ECImageMenu = Named(new QListWidget(this), "ECImageMenu");
    ECImageMenu->setFixedWidth(200);
    PCJTLSetup = Named(new QStackedWidget(this), "PCJTLSetup");
    // The pages are added to the stack in this order, and Init adds the menu rows in the same
    // order, because ECImageMenuClick uses the row number directly as the page index.
    BuildGeneralPage();
    BuildDocumentPage();
    BuildConnectionPage();
    BuildWarningsPage();
    BuildFilterPage();

    BBSave = Named(new QPushButton(QStringLiteral("Änderungen speichern"), this), "BBSave");
    BitBtn1 = Named(new QPushButton(QStringLiteral("Änderungen verwerfen"), this), "BitBtn1");
    BBJTLSetupHelp = Named(new QPushButton(QStringLiteral("Benötigen Sie Hilfe ?"), this), "BBJTLSetupHelp");
    BBJTLSetupHelp->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 140);"));
    for (QPushButton* b : {BBSave, BitBtn1, BBJTLSetupHelp})
        b->setAutoDefault(false);

    auto* body = new QHBoxLayout;
    body->addWidget(ECImageMenu);
    body->addWidget(PCJTLSetup, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BBSave);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BBJTLSetupHelp);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    // These connections come after the Build calls because RBLastID, SBGetLastIDs and the two
    // filter tool buttons are created there.
    connect(BBSave, &QPushButton::clicked, this, &TMDLSetupMainJTL::BBSaveClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TMDLSetupMainJTL::BitBtn1Click);
    connect(BBJTLSetupHelp, &QPushButton::clicked, this, &TMDLSetupMainJTL::BBJTLSetupHelpClick);
    connect(ECImageMenu, &QListWidget::currentRowChanged, this, &TMDLSetupMainJTL::ECImageMenuClick);
    connect(RBLastID, &QRadioButton::toggled, this, &TMDLSetupMainJTL::RBLastIDChange);
    connect(SBGetLastIDs, &QPushButton::clicked, this, &TMDLSetupMainJTL::SBGetLastIDsClick);
    connect(SBJTLPlatformFilter, &QToolButton::clicked, this, &TMDLSetupMainJTL::SBJTLPlatformFilterClick);
    connect(SBDefaultJTLFilter, &QToolButton::clicked, this, &TMDLSetupMainJTL::SBDefaultJTLFilterClick);
}

TMDLSetupMainJTL::~TMDLSetupMainJTL() = default;

void TMDLSetupMainJTL::BuildGeneralPage()
{
    TSJTLAllgemein = Named(new QWidget(PCJTLSetup), "TSJTLAllgemein");
    auto* l = new QVBoxLayout(TSJTLAllgemein);
    l->addWidget(Divider(QStringLiteral("Optionen"), TSJTLAllgemein));
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(new QLabel(QStringLiteral("Pfad temporäre Dateien"), TSJTLAllgemein));
    DETemp = Named(new QLineEdit(TSJTLAllgemein), "DETemp");
    folderRow->addWidget(DETemp, 1);
    auto* browse = Named(new QToolButton(TSJTLAllgemein), "DETempButton");
    browse->setText(QStringLiteral("..."));
    connect(browse, &QToolButton::clicked, this, [this] {
        // A cancelled folder choice returns an empty string and leaves the path alone; a chosen
        // folder is stored with a trailing '/', so /tmp/jtl becomes /tmp/jtl/.
        const QString folder = QFileDialog::getExistingDirectory(this, QString(), DETemp->text());
        if (!folder.isEmpty())
            DETemp->setText(folder.endsWith('/') ? folder : folder + '/');
    });
    folderRow->addWidget(browse);
    l->addLayout(folderRow);

    auto* excel = Named(new QWidget(TSJTLAllgemein), "PExcelOutput");
    auto* el = new QVBoxLayout(excel);
    el->addWidget(Divider(QStringLiteral("Excel Ausgabe"), excel));
    RBExportToExcel = Named(new QRadioButton(QStringLiteral("Ins Excel"), excel), "RBExportToExcel");
    RBExportToExcelFile = Named(new QRadioButton(QStringLiteral("In eine Excel Datei"), excel), "RBExportToExcelFile");
    el->addWidget(RBExportToExcel);
    el->addWidget(RBExportToExcelFile);
    l->addWidget(excel);

    CBPlivetVuneExport = Named(new QCheckBox(QStringLiteral("Plivet Export der Belege"), TSJTLAllgemein), "CBPlivetVuneExport");
    CBPlivetVuneExport->setToolTip(QStringLiteral("Dies aktiviert die Option um Belege in die Plivet Plattfom VUNE zu exportieren"));
    l->addWidget(CBPlivetVuneExport);

    PBatch = Named(new QWidget(TSJTLAllgemein), "PBatch");
    auto* bl = new QVBoxLayout(PBatch);
    bl->addWidget(Divider(QStringLiteral("Letztes \"Batch\" Datum"), PBatch));
    DELastBatchDate = Named(new TDateEdit(PBatch), "DELastBatchDate");
    DELastBatchDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DELastBatchDate->setCalendarPopup(true);
    bl->addWidget(DELastBatchDate);
    l->addWidget(PBatch);
    l->addStretch(1);
    PCJTLSetup->addWidget(TSJTLAllgemein);
}

void TMDLSetupMainJTL::BuildDocumentPage()
{
    TSDocSettings = Named(new QWidget(PCJTLSetup), "TSDocSettings");
    auto* l = new QVBoxLayout(TSDocSettings);
    POrderSelect = Named(new QWidget(TSDocSettings), "POrderSelect");
    auto* ol = new QVBoxLayout(POrderSelect);
    ol->addWidget(Divider(QStringLiteral("Belege Selektion"), POrderSelect));
    RBDateRange = Named(new QRadioButton(QStringLiteral("Zeitraum"), POrderSelect), "RBDateRange");
    RBLastID = Named(new QRadioButton(QStringLiteral("Letzte ID"), POrderSelect), "RBLastID");
    ol->addWidget(RBDateRange);
    ol->addWidget(RBLastID);
    PDocIDs = Named(new QWidget(POrderSelect), "PDocIDs");
    auto* dl = new QGridLayout(PDocIDs);
    dl->addWidget(new QLabel(QStringLiteral("Letzte Rechnungs ID"), PDocIDs), 0, 0);
    ELastInvoiceID = NumberEdit(PDocIDs, "ELastInvoiceID");
    dl->addWidget(ELastInvoiceID, 0, 1);
    dl->addWidget(new QLabel(QStringLiteral("Letzte Gutschrifts ID"), PDocIDs), 1, 0);
    ELastVoucherID = NumberEdit(PDocIDs, "ELastVoucherID");
    dl->addWidget(ELastVoucherID, 1, 1);
    dl->addWidget(new QLabel(QStringLiteral("Maximal Anzahl der Belege"), PDocIDs), 2, 0);
    EMaxCount = NumberEdit(PDocIDs, "EMaxCount");
    // EMaxCount starts at "0"; SBGetLastIDsClick treats exactly that text as unset and replaces it
    // with 10000.
    EMaxCount->setText(QStringLiteral("0"));
    dl->addWidget(EMaxCount, 2, 1);
    SBGetLastIDs = Named(new QPushButton(QStringLiteral("Letzte IDs ermitteln "), PDocIDs), "SBGetLastIDs");
    SBGetLastIDs->setAutoDefault(false);
    dl->addWidget(SBGetLastIDs, 0, 2);
    ol->addWidget(PDocIDs);
    l->addWidget(POrderSelect);
    FRSetupParaJTL1 = new TFRSetupParaJTL(TSDocSettings);
    FRSetupParaJTL1->setObjectName(QStringLiteral("FRSetupParaJTL1"));
    // The frame gets the purchase-table access here, before Init calls its InitFrame and
    // LoadFromSettings.
    FRSetupParaJTL1->PurchaseTable = m_services.PurchaseTable;
    l->addWidget(FRSetupParaJTL1, 1);
    PCJTLSetup->addWidget(TSDocSettings);
}

void TMDLSetupMainJTL::BuildConnectionPage()
{
    TSJTLDB = Named(new QWidget(PCJTLSetup), "TSJTLDB");
    auto* l = new QVBoxLayout(TSJTLDB);
    // The connection frame exists only when the services supply a Create function that returns a
    // widget; otherwise the page is an empty stretch and FRJTLDBSetup1 stays null, which Init,
    // BBSaveClick and ConnectionChanged all test before using the frame.
    if (m_services.ConnectionFrame.Create)
        FRJTLDBSetup1 = m_services.ConnectionFrame.Create(TSJTLDB);
    if (FRJTLDBSetup1) {
        FRJTLDBSetup1->setObjectName(QStringLiteral("FRJTLDBSetup1"));
        l->addWidget(FRJTLDBSetup1, 1);
    } else {
        l->addStretch(1);
    }
    PCJTLSetup->addWidget(TSJTLDB);
}

void TMDLSetupMainJTL::BuildWarningsPage()
{
    TSJTLWarnings = Named(new QWidget(PCJTLSetup), "TSJTLWarnings");
    auto* l = new QGridLayout(TSJTLWarnings);
    l->addWidget(Divider(QStringLiteral("Ausgabe von Warnungen"), TSJTLWarnings), 0, 0, 1, 2);
    CBErrorMixedUSt = Named(new QCheckBox(TSJTLWarnings), "CBErrorMixedUSt");
    // This checkbox has no text of its own; its three-line explanation is the label in the next
    // column, and the box is top-aligned with it.
    l->addWidget(CBErrorMixedUSt, 1, 0, Qt::AlignTop);
    l->addWidget(new QLabel(QStringLiteral("Warnung bei Belegen ausgeben, \ndie eine Position mit 0% USt haben,\n"
                                           "aber andere Positionen mit USt > 0 haben."),
                            TSJTLWarnings),
                 1, 1);
    CBErrorMixedUSt1 = Named(new QCheckBox(QStringLiteral(" Warnung bei gemischter USt."), TSJTLWarnings), "CBErrorMixedUSt1");
    l->addWidget(CBErrorMixedUSt1, 2, 0);
    l->addWidget(new QLabel(QStringLiteral("z.B.: 20% und 19%"), TSJTLWarnings), 2, 1);
    CBErrorUStNull = Named(new QCheckBox(QStringLiteral("Warnung bei 0% Umsatzsteuer in ein Land mit eigener USt-ID"),
                                         TSJTLWarnings),
                           "CBErrorUStNull");
    l->addWidget(CBErrorUStNull, 3, 0, 1, 2);
    CBIgnoreTaxZoneHint19_7 = Named(new QCheckBox(QStringLiteral("Steuerzonenfehler bei 7% und 19% ignorieren"), TSJTLWarnings),
                                    "CBIgnoreTaxZoneHint19_7");
    CBIgnoreTaxZoneHint19_7->setToolTip(
        QStringLiteral("Diese Warnung kann nur aktiviert werden, wenn Sie die Steuereinstellungen aus der JTL WaWi übernehmen.\n"
                       "In der WaWi sind Artikeln Steuerkassen zugeordnet (Normale Ust., ermässigte USt.).\n"
                       "Stimmt diese Steuerklasse nicht mit der Steuer überein, wird mit dieser Option eine Warnung ausgegeben."));
    l->addWidget(CBIgnoreTaxZoneHint19_7, 4, 0, 1, 2);
    l->setRowStretch(5, 1);
    l->setColumnStretch(1, 1);
    PCJTLSetup->addWidget(TSJTLWarnings);
}

void TMDLSetupMainJTL::BuildFilterPage()
{
    TSJTLFilter = Named(new QWidget(PCJTLSetup), "TSJTLFilter");
    auto* l = new QVBoxLayout(TSJTLFilter);
    // Both filter tables get the same kind of auto-raised reload button; the lambda only builds
    // it, and the constructor connects each one to its own reload handler.
    auto reloadButton = [this](const char* name) {
        auto* b = Named(new QToolButton(TSJTLFilter), name);
        b->setIcon(DMImages::Named(QStringLiteral("reload")));
        b->setToolTip(tr("Liste aus der JTL-Datenbank ergänzen"));
        b->setAutoRaise(true);
        return b;
    };
    l->addWidget(Divider(tr("LS POS Aufträge ausschließen"), TSJTLFilter));
    DBGPlattformFilter = Named(new QTableView(TSJTLFilter), "DBGPlattformFilter");
    auto* platformRow = new QHBoxLayout;
    SBJTLPlatformFilter = reloadButton("SBJTLPlatformFilter");
    platformRow->addWidget(SBJTLPlatformFilter);
    // The platform navigator has no Insert button, so platform rows come only from the reload; the
    // payment filter navigator below does include Insert.
    DBNPlattformFilter = new TDBNavigator(QStringLiteral("DBNPlattformFilter"),
                                          TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next
                                              | TDBNavigator::Last | TDBNavigator::Delete | TDBNavigator::Post
                                              | TDBNavigator::Cancel,
                                          DBGPlattformFilter, TSJTLFilter);
    platformRow->addWidget(DBNPlattformFilter);
    platformRow->addStretch(1);
    l->addLayout(platformRow);
    l->addWidget(DBGPlattformFilter, 1);

    l->addWidget(Divider(tr("JTL Payment Beleg Filter"), TSJTLFilter));
    DBGrid13 = Named(new QTableView(TSJTLFilter), "DBGrid13");
    auto* paymentRow = new QHBoxLayout;
    SBDefaultJTLFilter = reloadButton("SBDefaultJTLFilter");
    paymentRow->addWidget(SBDefaultJTLFilter);
    DBNavigator10 = new TDBNavigator(QStringLiteral("DBNavigator10"),
                                     TDBNavigator::First | TDBNavigator::Prior | TDBNavigator::Next
                                         | TDBNavigator::Last | TDBNavigator::Insert | TDBNavigator::Delete
                                         | TDBNavigator::Post | TDBNavigator::Cancel,
                                     DBGrid13, TSJTLFilter);
    paymentRow->addWidget(DBNavigator10);
    paymentRow->addStretch(1);
    l->addLayout(paymentRow);
    l->addWidget(DBGrid13, 1);
    PCJTLSetup->addWidget(TSJTLFilter);
}

void TMDLSetupMainJTL::Init(const TOwnPosition& position)
{
    position.PlaceDialog(this);
    // The payment filter table and the configuration database with its datasets are handed to
    // m_save before any edit happens; done calls m_save.Undo for every result other than mrOk.
    m_save.KeepTables({m_services.PaymentFilter});
    m_save.KeepConfigDatabase(m_services.ConfigDatabase, m_services.ConfigDatasets);
    // Without PreparePlatformExclude the pointer stays null; the platform grid then gets no model,
    // and the filter menu row is added only if the payment filter model exists.
    QAbstractItemModel* platforms =
        m_services.PreparePlatformExclude ? m_services.PreparePlatformExclude() : nullptr;
    FRSetupParaJTL1->InitFrame(m_services.PurchaseSwitch);
    // The grids show the fields the user decides on, with their captions.
    ShowGridFields(DBGPlattformFilter, platforms,
                   {{QStringLiteral("EXCLUDE"), tr("ausschließen"), 75},
                    {QStringLiteral("NPLATFORM"), tr("ID"), 30},
                    {QStringLiteral("CNAME"), tr("Plattform"), 150}});
    ShowGridFields(DBGrid13, m_services.PaymentFilterModel,
                   {{QStringLiteral("Filter"), tr("exportieren"), 60},
                    {QStringLiteral("ID"), tr("ID"), 30},
                    {QStringLiteral("Payment"), tr("Payment"), 180}});


    // Without GlobalLocal the widgets keep the defaults set while building, and BBSaveClick later
    // returns at once.
    if (GlobalLocal) {
        const TGloJTL& j = *GlobalLocal->JTL;
        CBErrorMixedUSt->setChecked(j.ErrorMixedUST);
        CBErrorMixedUSt1->setChecked(j.ErrorMixedUSTGreaterNull);
        CBErrorUStNull->setChecked(j.ErrorUStNull);
        // The checkbox is the inverse of the stored flag: checked means ErrorTaxClassNotMatch is
        // false, and BBSaveClick inverts it back.
        CBIgnoreTaxZoneHint19_7->setChecked(!j.ErrorTaxClassNotMatch);
        // Document selection: 0 by last key ("id"), otherwise by period.
        RBLastID->setChecked(j.DocSelectType == 0);
        RBDateRange->setChecked(j.DocSelectType != 0);
        ELastInvoiceID->setText(QString::number(j.LastInvoiceID));
        ELastVoucherID->setText(QString::number(j.LastVoucherID));
        EMaxCount->setText(QString::number(j.MaxDocCount));
        // An invalid stored date shows today instead.
        DELastBatchDate->setDate(j.BatchLastDate.isValid() ? j.BatchLastDate : QDate::currentDate());
        DETemp->setText(GlobalLocal->XMLPath);
        // ExcelOutput 1 selects the first radio button; any other value, 0 included, selects the
        // file option, and BBSaveClick writes back only 1 or 0.
        RBExportToExcel->setChecked(GlobalLocal->Flags->ExcelOutput == 1);
        RBExportToExcelFile->setChecked(GlobalLocal->Flags->ExcelOutput != 1);
        CBPlivetVuneExport->setChecked(GlobalLocal->PlivetVuneExport);
    }
    // The parameter frame and the connection frame load their own parts even when GlobalLocal is
    // null.
    FRSetupParaJTL1->LoadFromSettings();
    if (FRJTLDBSetup1 && m_services.ConnectionFrame.Load)
        m_services.ConnectionFrame.Load(FRJTLDBSetup1);

    // Any currentRowChanged with -1 caused by clearing is dropped by the range check in
    // ECImageMenuClick; setCurrentRow(0) then selects the general page.
    ECImageMenu->clear();
    ECImageMenu->addItem(QStringLiteral("Allgemeine Einstellungen"));
    ECImageMenu->addItem(QStringLiteral("Beleg Einstellungen"));
    ECImageMenu->addItem(QStringLiteral("Datenbank Verbindung"));
    // The warning rules are offered too; the filter grids only when their data is there.
    ECImageMenu->addItem(QStringLiteral("Warnungen / Fehlerbehandung"));
    // The filter page itself is always in the stack; only its menu row depends on the data, and as
    // the fifth row it still matches the fifth page.
    if (platforms || m_services.PaymentFilterModel)
        ECImageMenu->addItem(QStringLiteral("JTL Filter"));
    ECImageMenu->setCurrentRow(0);
    PCJTLSetup->setCurrentWidget(TSJTLAllgemein);

    // The key fields show only while selection by last key is chosen; RBLastIDChange keeps this in
    // step afterwards.
    PDocIDs->setVisible(RBLastID->isChecked());
    PBatch->setVisible(m_services.BatchDateSwitch);
    // Selection by last key and the partner-platform option are not offered in
    // this edition; their stored values pass through unchanged.
    POrderSelect->setVisible(false);
    CBPlivetVuneExport->setVisible(false);
}

bool TMDLSetupMainJTL::ConnectionChanged() const
{
    // False when the frame was not built or no Changed function is given, so a dialog without a
    // connection frame never reports a change.
    return FRJTLDBSetup1 && m_services.ConnectionFrame.Changed && m_services.ConnectionFrame.Changed(FRJTLDBSetup1);
}

// Non-digit characters are dropped rather than rejected, so "1.234" reads as 1234 and "abc" as 0
// with success; only a digit string too long for qint64, such as twenty nines, makes toLongLong
// fail, and then the method returns false and leaves value untouched.
bool TMDLSetupMainJTL::NumberFromDigits(const QString& text, qint64& value)
{
    QString digits;
    for (const QChar c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    if (!ok)
        return false;
    value = number;
    return true;
}

void TMDLSetupMainJTL::ECImageMenuClick(int index)
{
    // The guard drops -1 (no current row) and any row beyond the pages in the stack.
    if (index < 0 || index >= PCJTLSetup->count())
        return;
    PCJTLSetup->setCurrentIndex(index);
    // The filter lists come from the ERP when their page is first shown, as the
    // reload buttons read them; the rows and choices already stored stay.
    if (PCJTLSetup->currentWidget() == TSJTLFilter && !m_filterListsLoaded) {
        // The flag is set before the reloads, so the ERP is read automatically at most once while
        // this dialog object exists; the reload buttons still read it on demand.
        m_filterListsLoaded = true;
        SBJTLPlatformFilterClick();
        SBDefaultJTLFilterClick();
    }
}

void TMDLSetupMainJTL::RBLastIDChange()
{
    PDocIDs->setVisible(RBLastID->isChecked());
}

void TMDLSetupMainJTL::BBSaveClick()
{
    // Without GlobalLocal nothing is saved and the dialog stays open.
    if (!GlobalLocal)
        return;
    // Every number is checked before anything is copied into the settings.
    struct NumberField {
        QLineEdit* Edit;
        const char* Caption;
        qint64 Value;
    } numbers[] = {{ELastInvoiceID, "Letzte Rechnungs ID", 0},
                   {ELastVoucherID, "Letzte Gutschrifts ID", 0},
                   {EMaxCount, "Maximal Anzahl der Belege", 0}};
    // A failing field stops the save before any setting, platform row or snapshot is touched; the
    // document page is shown and the field that failed gets the focus.
    for (NumberField& n : numbers) {
        if (!NumberFromDigits(n.Edit->text(), n.Value)) {
            ShowMessageBox(cCaption,
                           QStringLiteral("Die Zahl im Feld \"%1\" ist zu groß.\nBitte korrigieren Sie die Eingabe.")
                               .arg(QString::fromUtf8(n.Caption)),
                           TMsgDlgType::Error);
            PCJTLSetup->setCurrentWidget(TSDocSettings);
            n.Edit->setFocus();
            return;
        }
    }

    // The platform rows are written before the settings; if the database refuses them, the dialog
    // stays open with the settings unchanged and no snapshot registered.
    if (m_services.SavePlatformExclude && !m_services.SavePlatformExclude())
        return;

    TGloJTL& j = *GlobalLocal->JTL;
    // What the settings hold now is what is stored, unless a refused save came first.
    {
        // These are copies, and the lambda captures them by value, so m_save can later restore the
        // state from before this click; the lambda checks GlobalLocal again because it runs later,
        // from m_save.
        const TGloJTL jtl = j;
        const bool plivetVune = GlobalLocal->PlivetVuneExport;
        const QString xmlPath = GlobalLocal->XMLPath;
        const auto excelOutput = GlobalLocal->Flags->ExcelOutput;
        m_save.Keep([=] {
            if (!GlobalLocal)
                return;
            *GlobalLocal->JTL = jtl;
            GlobalLocal->PlivetVuneExport = plivetVune;
            GlobalLocal->XMLPath = xmlPath;
            GlobalLocal->Flags->ExcelOutput = excelOutput;
        });
    }
    j.ErrorMixedUST = CBErrorMixedUSt->isChecked();
    j.ErrorMixedUSTGreaterNull = CBErrorMixedUSt1->isChecked();
    j.ErrorUStNull = CBErrorUStNull->isChecked();
    j.ErrorTaxClassNotMatch = !CBIgnoreTaxZoneHint19_7->isChecked();
    // DocSelectType is written as 0 for last key and 1 for period, matching the test in Init.
    j.DocSelectType = RBLastID->isChecked() ? 0 : 1;
    // The values come from the validated array, in the order the array lists the fields.
    j.LastInvoiceID = numbers[0].Value;
    j.LastVoucherID = numbers[1].Value;
    j.MaxDocCount = numbers[2].Value;
    j.BatchLastDate = DELastBatchDate->date();
    // The parameter frame and the connection frame write their parts into the settings before the
    // single write below.
    FRSetupParaJTL1->SaveToSettings();
    if (FRJTLDBSetup1 && m_services.ConnectionFrame.Save)
        m_services.ConnectionFrame.Save(FRJTLDBSetup1);
    GlobalLocal->PlivetVuneExport = CBPlivetVuneExport->isChecked();
    GlobalLocal->XMLPath = DETemp->text();
    GlobalLocal->Flags->ExcelOutput = RBExportToExcel->isChecked() ? 1 : 0;

    // A failed write was shown by the settings object; the dialog stays open.
    if (!m_save.Save(true, true))
        return;
    done(mrOk);
}

void TMDLSetupMainJTL::BitBtn1Click()
{
    // The discard button, like Escape through reject, closes through done with mrCancel.
    done(mrCancel);
}

void TMDLSetupMainJTL::reject()
{
    done(mrCancel);
}

void TMDLSetupMainJTL::done(int result)
{
    // Without a save nothing of the dialog stays: the platforms and the
    // payment filter go back as well as the settings.
    if (result != mrOk)
        m_save.Undo();
    // FormClose receives true for any result other than mrOk, so the platform rows are dropped,
    // and false after a save, so they are applied.
    FormClose(result != mrOk);
    QDialog::done(result);
}

void TMDLSetupMainJTL::FormClose(bool discardPlatforms)
{
    // done may run more than once; the flag keeps the grid reset and the closing service call to a
    // single run.
    if (m_closed)
        return;
    m_closed = true;
    // The platform grid is given no model and no fields before the services close the
    // configuration database behind it.
    ShowGridFields(DBGPlattformFilter, nullptr, {});
    if (discardPlatforms && m_services.DiscardPlatformExcludeAndClose)
        m_services.DiscardPlatformExcludeAndClose();
    else if (m_services.ApplyPlatformExcludeAndClose)
        m_services.ApplyPlatformExcludeAndClose();
}

void TMDLSetupMainJTL::BBJTLSetupHelpClick()
{
    OpenKnowledgeBasePage(QStringLiteral("jtl-einstellungen"));
}

void TMDLSetupMainJTL::SBGetLastIDsClick()
{
    // Without the service, or when it returns false, the edits keep their text.
    if (!m_services.GetLastDocIDs)
        return;
    qint64 invoice = 0;
    qint64 creditNote = 0;
    if (!m_services.GetLastDocIDs(invoice, creditNote))
        return;
    ELastInvoiceID->setText(QString::number(invoice));
    ELastVoucherID->setText(QString::number(creditNote));
    // Only the exact text "0" counts as unset; an empty edit or "00" keeps its text.
    if (EMaxCount->text() == QLatin1String("0"))
        EMaxCount->setText(QStringLiteral("10000"));
}

void TMDLSetupMainJTL::SBJTLPlatformFilterClick()
{
    if (!m_services.ReloadPlatforms)
        return;
    // The wait cursor is set on the dialog while the ERP is read.
    setCursor(Qt::WaitCursor);
    m_services.ReloadPlatforms();
    unsetCursor();
}

void TMDLSetupMainJTL::SBDefaultJTLFilterClick()
{
    if (!m_services.ReloadPaymentFilter)
        return;
    setCursor(Qt::WaitCursor);
    m_services.ReloadPaymentFilter();
    unsetCursor();
}
