/*
 * The dialog behind "OSS Meldedatei erzeugen", wrapped around a TOSS_JTL engine that reads one
 * quarter's documents into tables, which the dialog shows in its grids. The constructor only
 * builds widgets. Init must run next: it creates the engine, wires its callbacks (hints,
 * corrections dialog, report preview) and binds the five grid models to the engine's tables and
 * bill queries. A read records the quarter name and year. Only a successful read enables the
 * return-file, Austrian-file and PDF buttons, and those actions reuse the recorded year and
 * quarter. Engine hints are collected and written to the two hint boxes in batches.
 */
#include "oss/ui/MDLCreateOSS.h"

#include "base/ui/DMImages.h"
#include "settings/ui/ExcelGridOutput.h"
#include "oss/OSS_JTL.h"
#include "service/ui/UserMessagePrompt.h"
#include "oss/RPOSSReport.h"
#include "oss/ui/MDLOSSCorrections.h"
#include "oss/ui/MDLOSSImportReport.h"
#include "oss/ui/MDLShowOSSDocs.h"
#include "oss/ui/OSSGridModel.h"
#include "oss/ui/OSSQuarterChoice.h"
#include "oss/ui/OSSReportPreview.h"
#include "settings/Flags.h"
#include "settings/GloDATEV.h"
#include "settings/GlobalLocal.h"
#include "settings/KnowledgeBase.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "base/ui/GridExport.h"
#include "base/ui/ProgressOutput.h"
#include "base/ui/FormTranslator.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Title of the message boxes this dialog raises itself.
const QString kCaption = QStringLiteral("OSS");

// The dialog's progress bar as the engine's progress display. A step of a
// document moves the bar at the pace the window's events run: the bar repaints
// itself at once whenever it moves, which for every document would cost more
// than the document's work.
class TBarProgress : public IProgress
{
public:
    // Starts counting from the bar's current value, so steps continue from wherever the bar
    // already stands.
    explicit TBarProgress(QProgressBar* bar) : m_bar(bar), m_position(bar->value()) {}
    void SetCaption(const QString&) override {}
    void SetText(const QString&) override {}
    // A maximum of 0 would give QProgressBar a 0..0 range, which it draws as a busy indicator
    // instead of a bar; at least 1 keeps a normal bar.
    void SetMax(int max) override { m_bar->setMaximum(qMax(max, 1)); }
    void SetPosition(int position) override
    {
        m_position = position;
        m_bar->setValue(position);
    }
    // Every step is counted, but the bar is only set when the pacer reports it due. Between
    // paints, m_position can run ahead of what the bar shows.
    void Step() override
    {
        ++m_position;
        if (m_pacer.Due()) {
            m_bar->setValue(m_position);
            // Runs the dialog's pending events mid-read, including queued hint flushes and further
            // clicks. This is why TBReadOrdersClick guards against re-entry with m_reading.
            QCoreApplication::processEvents();
        }
    }

private:
    QProgressBar* m_bar;
    int m_position = 0;
    TEventPacer m_pacer;
};

// A large 110x70 toolbar button whose icon is entry `image` of the ProcessImages32 list.
QToolButton* ActionButton(const QString& name, const QString& caption, int image, QWidget* parent)
{
    return NewOSSToolButton(name, caption, DMImages::Image(DMImages::TImageList::ProcessImages32, image), QSize(110, 70),
                            parent);
}

// Each entry gives the grid caption, the table field and the display format. SetColumnVisible is
// called with captions such as "Urspung d.L" or "Steuerschlüssel", while Value reads fields such
// as "ISOSOURCE" and "ISO".
QVector<TOSSColumn> OSSColumns()
{
    return {{"Urspung d.L", "ISOSOURCE", ""},     {"Land des Verbr.", "ISO", ""},     {"USt.-Typ", "VATTYP", ""},
            {"USt. Satz", "TAX", "0.00%"},         {"Bruttobetrag", "GROSS", "0.00"},  {"Nettobetrag", "NET", "0.00"},
            {"USt. (sum.)", "VALUETAX", "0.00"},   {"USt. (berechnet)", "VALUETAXC", "0.00"},
            {"Steuerschlüssel", "STKEY", ""},      {"ISOTAX", "ISOTAX", ""},           {"UstID", "VATID", ""}};
}

} // namespace

// Only builds and connects widgets; m_engine stays empty until Init. Every handler that needs the
// engine returns early without it.
TMDLCreateOSS::TMDLCreateOSS(const TOSSDataModule& dataModule, QWidget* parent)
    : QDialog(parent), m_dataModule(dataModule)
{
    setObjectName(QStringLiteral("MDLCreateOSS"));
    setWindowTitle(QStringLiteral("OSS Meldedatei erzeugen"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    // Creates the year box and the four quarter buttons and hands them back through SEYear and
    // RBQ1 to RBQ4, which the read later relies on.
    auto* period = MakeOSSQuarterBox(this, SEYear, RBQ1, RBQ2, RBQ3, RBQ4);
    top->addWidget(period);
    auto* options = new QGroupBox(QStringLiteral("Optionen"), this);
    auto* optionsLayout = new QVBoxLayout(options);
    CBShowErrors = new QCheckBox(QStringLiteral("Fehlerhafte Belege"), options);
    CBShowErrors->setObjectName(QStringLiteral("CBShowErrors"));
    optionsLayout->addWidget(CBShowErrors);
    // This label continues the caption of the checkbox above it.
    optionsLayout->addWidget(new QLabel(QStringLiteral("mit Nummern ausgeben"), options));
    CBWithStKey = new QCheckBox(QStringLiteral("mit Steuerschlüssel"), options);
    CBWithStKey->setObjectName(QStringLiteral("CBWithStKey"));
    optionsLayout->addWidget(CBWithStKey);
    CBISOSource = new QCheckBox(QStringLiteral("mit Ursprungsland"), options);
    CBISOSource->setObjectName(QStringLiteral("CBISOSource"));
    // The box is hidden but checked, so Init builds the engine with origin country on and each
    // read keeps the "Urspung d.L" column shown.
    CBISOSource->setChecked(true);
    CBISOSource->hide();
    top->addWidget(options);
    top->addStretch();
    layout->addLayout(top);

    auto* toolbar = new QHBoxLayout;
    TBReadOrders = ActionButton(QStringLiteral("TBReadOrders"), QStringLiteral("Belege verarbeiten"), 0, this);
    TBCreateOSS = ActionButton(QStringLiteral("TBCreateOSS"), QStringLiteral("Elster OSS Datei erzeugen"), 1, this);
    TBCreateOSSAT = ActionButton(QStringLiteral("TBCreateOSSAT"), QStringLiteral("AT OSS Datei erzeugen (alpha)"), 1, this);
    TBPDFPrint = ActionButton(QStringLiteral("TBPDFPrint"), QStringLiteral("PDF erzeugen"), 23, this);
    TBEKExplorer = ActionButton(QStringLiteral("TBEKExplorer"), OpenFolderCaption(), 2, this);
    TBEKHelp = ActionButton(QStringLiteral("TBEKHelp"), QStringLiteral("Hilfe"), 3, this);
    ToolButton1 = ActionButton(QStringLiteral("ToolButton1"), QStringLiteral("Schließen"), 11, this);
    TBImportOSS = ActionButton(QStringLiteral("TBImportOSS"), QStringLiteral("OSS Meldungen vorheriger Quartale importieren"), 1, this);
    for (QToolButton* b : {TBReadOrders, TBCreateOSS, TBCreateOSSAT, TBPDFPrint, TBEKExplorer, TBEKHelp, ToolButton1, TBImportOSS})
        toolbar->addWidget(b);
    toolbar->addStretch();
    layout->addLayout(toolbar);
    // The three creation buttons stay off until a read succeeds and SetCreateButtons turns them
    // on.
    for (QToolButton* b : {TBCreateOSS, TBCreateOSSAT, TBPDFPrint})
        b->setEnabled(false);

    auto* splitter = new QSplitter(this);
    auto* left = new QGroupBox(QStringLiteral("Zu meldende Werte OSS (in Euro)"), splitter);
    auto* leftLayout = new QVBoxLayout(left);
    auto* small = new QHBoxLayout;
    TBOSSExcelExport = NewOSSToolButton(QStringLiteral("TBOSSExcelExport"), QStringLiteral("Excel"),
                                        DMImages::Image(DMImages::TImageList::Buttons, 0), QSize(30, 30), left);
    TBOSSCSVExport = NewOSSToolButton(QStringLiteral("TBOSSCSVExport"), QStringLiteral("CSV"),
                                      DMImages::Image(DMImages::TImageList::Buttons, 1), QSize(30, 30), left);
    for (QToolButton* b : {TBOSSExcelExport, TBOSSCSVExport}) {
        b->setToolTip(QStringLiteral("OSS Daten als CSV exportieren"));
        small->addWidget(b);
    }
    small->addStretch();
    leftLayout->addLayout(small);
    PCOrderVoucher = new QTabWidget(left);
    PCOrderVoucher->setObjectName(QStringLiteral("PCOrderVoucher"));
    OSSModel = new TOSSGridModel(OSSColumns(), this);
    OSSModel->SetErrorMarker(QStringLiteral("VATTYP"), QStringLiteral("ERROR"));
    CreditNotesModel = new TOSSGridModel(
        {{"Urspung d.L", "ISOSOURCE", ""}, {"Land des Verbrauchs", "ISO", ""}, {"Umsatzsteuertyp", "VATTYP", ""},
         {"USt. Satz", "TAX", "0.00%"}, {"Nettobetrag", "NET", "0.00"}, {"Umsatzsteuerbetrag", "VALUETAX", "0.00"},
         {"Steuerschlüssel", "STKEY", ""}, {"ISOTAX", "ISOTAX", ""}, {"UstID", "VATID", ""}, {"Quartal", "Q", ""},
         {"Jahr", "YEAR", ""}},
        this);
    CreditNotesModel->SetErrorMarker(QStringLiteral("VATTYP"), QStringLiteral("ERROR"));
    // Both single-bill grids share this column set: date, number, tax and amount.
    const QVector<TOSSColumn> billColumns = {
        {"Datum", "DATE", "dd.mm.yyyy"}, {"Nummer", "BILLNO", ""}, {"Steuer", "TAX", "0.0 %"}, {"Betrag", "VALUE", "0.00"}};
    VoucherBillModel = new TOSSGridModel(billColumns, this);
    DBGOSS = NewOSSGrid(QStringLiteral("DBGOSS"), OSSModel, PCOrderVoucher);
    DBGOSS->setToolTip(QStringLiteral("Mit einem Doppel-Click können Sie sich \r\ndie einzelnen Belege anschauen."));
    DBGOSSCreditNotes = NewOSSGrid(QStringLiteral("DBGOSSCreditNotes"), CreditNotesModel, PCOrderVoucher);
    DBGOSSVoucher = NewOSSGrid(QStringLiteral("DBGOSSVoucher"), VoucherBillModel, PCOrderVoucher);
    PCOrderVoucher->addTab(DBGOSS, QStringLiteral("Belege"));
    PCOrderVoucher->addTab(DBGOSSCreditNotes, QStringLiteral("Gutschriften vorherige Quartale"));
    PCOrderVoucher->addTab(DBGOSSVoucher, QStringLiteral("einzelne Gutschriften vorheriger Quartale"));
    leftLayout->addWidget(PCOrderVoucher, 3);
    MHints = new QPlainTextEdit(left);
    MHints->setObjectName(QStringLiteral("MHints"));
    MHints->setReadOnly(true);
    leftLayout->addWidget(MHints, 1);

    auto* right = new QGroupBox(QStringLiteral("Umsätze innerhalb eines Landes (lokal zu melden)"), splitter);
    auto* rightLayout = new QVBoxLayout(right);
    PCNoOSS = new QTabWidget(right);
    PCNoOSS->setObjectName(QStringLiteral("PCNoOSS"));
    NoOSSModel = new TOSSGridModel({{"Land des Verbrauchs", "ISO", ""}, {"Umsatzsteuertyp", "VATTYP", ""},
                                    {"Umsatzsteuersatz", "TAX", "0.00%"}, {"Nettobetrag", "NET", "0.00"},
                                    {"Umsatzsteuerbetrag", "VALUETAX", "0.00"}, {"Währung", "CUR", ""},
                                    {"ISOTAX", "ISOTAX", ""}},
                                   this);
    NoOSSBillModel = new TOSSGridModel(billColumns, this);
    DBGNoOSS = NewOSSGrid(QStringLiteral("DBGNoOSS"), NoOSSModel, PCNoOSS);
    DBGNoOSSBill = NewOSSGrid(QStringLiteral("DBGNoOSSBill"), NoOSSBillModel, PCNoOSS);
    PCNoOSS->addTab(DBGNoOSS, QStringLiteral("Summierte Liste"));
    PCNoOSS->addTab(DBGNoOSSBill, QStringLiteral("einzelne Aufträge"));
    rightLayout->addWidget(PCNoOSS, 3);
    MHints1 = new QPlainTextEdit(right);
    MHints1->setObjectName(QStringLiteral("MHints1"));
    MHints1->setReadOnly(true);
    rightLayout->addWidget(MHints1, 1);
    // The OSS side gets three parts of the width and the local-sales side two.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    // Holds the progress bar. Init hides it; it is shown only during a read and while the Austrian
    // file is built.
    PProgess = new QWidget(this);
    PProgess->setObjectName(QStringLiteral("PProgess"));
    auto* progressLayout = new QHBoxLayout(PProgess);
    ProgressBar = new QProgressBar(PProgess);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    progressLayout->addWidget(ProgressBar);
    layout->addWidget(PProgess);

    connect(TBReadOrders, &QToolButton::clicked, this, &TMDLCreateOSS::TBReadOrdersClick);
    connect(TBCreateOSS, &QToolButton::clicked, this, &TMDLCreateOSS::TBCreateOSSClick);
    connect(TBCreateOSSAT, &QToolButton::clicked, this, &TMDLCreateOSS::TBCreateOSSATClick);
    connect(TBPDFPrint, &QToolButton::clicked, this, &TMDLCreateOSS::TBPDFPrintClick);
    connect(TBEKExplorer, &QToolButton::clicked, this, &TMDLCreateOSS::TBEKExplorerClick);
    connect(TBEKHelp, &QToolButton::clicked, this, &TMDLCreateOSS::TBEKHelpClick);
    // "Schließen" rejects the dialog rather than accepting it.
    connect(ToolButton1, &QToolButton::clicked, this, &QDialog::reject);
    connect(TBImportOSS, &QToolButton::clicked, this, &TMDLCreateOSS::TBImportOSSClick);
    connect(TBOSSCSVExport, &QToolButton::clicked, this, &TMDLCreateOSS::TBOSSCSVExportClick);
    connect(TBOSSExcelExport, &QToolButton::clicked, this, &TMDLCreateOSS::TBOSSExcelExportClick);
    connect(DBGOSS, &QTableView::doubleClicked, this, &TMDLCreateOSS::DBGOSSDblClick);
    // Switching the local-sales tabs can refilter the single-bill list; see PCNoOSSChange.
    connect(PCNoOSS, &QTabWidget::currentChanged, this, &TMDLCreateOSS::PCNoOSSChange);
    resize(1200, 760);
}

TMDLCreateOSS::~TMDLCreateOSS()
{
    // The grids stop showing the engine's tables and lists before the engine goes.
    for (TOSSGridModel* m : {OSSModel, CreditNotesModel, VoucherBillModel, NoOSSModel, NoOSSBillModel})
        m->SetTable(nullptr);
    // Members are destroyed before QDialog deletes its child models. Resetting here, after the
    // models are detached, fixes that order in the body.
    m_engine.reset();
}

void TMDLCreateOSS::Init()
{
    // An empty quarter name makes the create, Austrian and PDF handlers return until a read sets
    // it.
    m_quarterName.clear();
    PCNoOSS->setCurrentIndex(0);
    // The import check of earlier returns is offered with "-BETA" only.
    TBImportOSS->setVisible(GlobalLocal && GlobalLocal->Flags->Beta);
    // Starting column layout; a read later changes the origin and tax-key columns of the OSS grid.
    NoOSSModel->SetColumnVisible(DBGNoOSS, QStringLiteral("ISOTAX"), false);
    OSSModel->SetColumnVisible(DBGOSS, QStringLiteral("Steuerschlüssel"), false);
    CreditNotesModel->SetColumnVisible(DBGOSSCreditNotes, QStringLiteral("UstID"), false);
    OSSModel->SetColumnVisible(DBGOSS, QStringLiteral("Urspung d.L"), true);
    CreditNotesModel->SetColumnVisible(DBGOSSCreditNotes, QStringLiteral("Urspung d.L"), true);

    PresetOSSQuarter(SEYear, RBQ1, RBQ2, RBQ3, RBQ4);

    // The engine takes all three options as they stand now. A read refreshes WithStKey and
    // ShowErrors, but the origin-country flag is fixed here.
    m_engine = std::make_unique<TOSS_JTL>(m_dataModule, CBWithStKey->isChecked(), CBISOSource->isChecked(),
                                          CBShowErrors->isChecked());
    // Engine messages go through AddHint, so they reach the boxes in batches, not one repaint per
    // line.
    m_engine->OnMessage = [this](const QString& text, bool local) { AddHint(text, local); };
    m_engine->Messages = PromptUserMessages();
    m_engine->NewProgress = &CreateProgress;
    // The engine goes on with the corrections only if the user accepts the corrections dialog.
    m_engine->ConfirmCorrections = [this](TMemTable& corrections) {
        TMDLOSSCorrections dialog(corrections, this);
        return dialog.exec() == QDialog::Accepted;
    };
    m_engine->ShowReportPreview = [this](TRPOSSReport& report) {
        TOSSReportPreview preview(report, this);
        preview.exec();
    };
    // Printing uses the same modal preview; the user prints from there.
    m_engine->PrintReport = m_engine->ShowReportPreview;
    // Summary grids show engine tables; the single-bill grids show engine queries, one for
    // corrections and one for local sales.
    OSSModel->SetTable(m_engine->TAOSS);
    CreditNotesModel->SetTable(m_engine->TAOSSVoucher);
    VoucherBillModel->SetQuery(m_engine->BillModel(TOSSBillList::Corrections));
    NoOSSModel->SetTable(m_engine->TANoOSS);
    NoOSSBillModel->SetQuery(m_engine->BillModel(TOSSBillList::Local));
    PProgess->hide();
    TBCreateOSSAT->show();
}

void TMDLCreateOSS::AddHint(const QString& text, bool local)
{
    // Slot 0 feeds MHints and slot 1 feeds MHints1, the local-sales box. Each text is translated
    // as it arrives.
    m_pendingHints[local ? 1 : 0] << TFormTranslator::Translate(this, text);
    // Only one zero timer is queued per batch. For example, 300 hints during a read queue a single
    // flush, which runs the next time events are processed.
    if (!m_hintsQueued) {
        m_hintsQueued = true;
        QTimer::singleShot(0, this, &TMDLCreateOSS::ShowPendingHints);
    }
}

void TMDLCreateOSS::ShowPendingHints()
{
    // The flag is cleared first, so hints that arrive after this flush queue a fresh timer. A
    // timer firing after an explicit flush finds empty lists and appends nothing.
    m_hintsQueued = false;
    QPlainTextEdit* boxes[2] = {MHints, MHints1};
    for (int i = 0; i < 2; ++i) {
        // Each line is a paragraph of its own, as if appended one by one.
        if (!m_pendingHints[i].isEmpty())
            boxes[i]->appendPlainText(m_pendingHints[i].join(QLatin1Char('\n')));
        m_pendingHints[i].clear();
    }
}

void TMDLCreateOSS::SetCreateButtons(bool enabled)
{
    for (QToolButton* b : {TBCreateOSS, TBCreateOSSAT, TBPDFPrint})
        b->setEnabled(enabled);
}

// Reads and classifies the chosen quarter, showing progress and hints meanwhile. The create
// buttons are enabled only from the result.
void TMDLCreateOSS::TBReadOrdersClick()
{
    // Pending window messages run during the read: a second click must not start another.
    if (m_reading || !m_engine)
        return;
    m_reading = true;
    TBReadOrders->setEnabled(false);
    // The options as the boxes stand at this read.
    m_engine->WithStKey = CBWithStKey->isChecked();
    m_engine->ShowErrors = CBShowErrors->isChecked();
    OSSModel->SetColumnVisible(DBGOSS, QStringLiteral("Urspung d.L"), CBISOSource->isChecked());
    OSSModel->SetColumnVisible(DBGOSS, QStringLiteral("Steuerschlüssel"), CBWithStKey->isChecked());
    // Quarter 4 is the fallback when none of the first three buttons is checked.
    const int quarter = RBQ1->isChecked() ? 1 : RBQ2->isChecked() ? 2 : RBQ3->isChecked() ? 3 : 4;
    const int year = SEYear->value();
    // For example, quarter 2 gives "Q2". It names the output files and tells the other handlers
    // that a read has happened.
    m_quarterName = QStringLiteral("Q%1").arg(quarter);
    m_readYear = year;
    // Moves queued hints into the boxes and resets the queue flag before the boxes are cleared, so
    // nothing from before this read shows up afterwards.
    ShowPendingHints();
    MHints->clear();
    MHints1->clear();
    PProgess->show();
    ProgressBar->setValue(0);
    // Lives only for this read; the engine gets its address for the call alone.
    TBarProgress progress(ProgressBar);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = m_engine->ReadQuarter(year, quarter, &progress);
    QApplication::restoreOverrideCursor();
    // Flushes the hints of the read's last steps at once instead of waiting for the timer.
    ShowPendingHints();
    // Sums split by tax key are for checking the keys only: no file is made from
    // them; nor from the sales of several taxable persons (the read said why).
    SetCreateButtons(ok && !m_engine->WithStKey && !m_engine->MixesTaxablePersons());
    PProgess->hide();
    TBReadOrders->setEnabled(true);
    m_reading = false;
}

void TMDLCreateOSS::TBCreateOSSClick()
{
    // Does nothing before a read, because the file needs the read's quarter.
    if (!m_engine || m_quarterName.isEmpty())
        return;
    // The year of the read names the file, whatever the year field shows now.
    const QString fileName = m_engine->CreateOSSReportFile(m_readYear, m_quarterName);
    if (!fileName.isEmpty()) {
        // Both file buttons go off after a file is written; the PDF button stays on.
        TBCreateOSS->setEnabled(false);
        TBCreateOSSAT->setEnabled(false);
        ShowWrittenFile(QStringLiteral("Die OSS-Meldung wurde erstellt:"), fileName);
    }
}

void TMDLCreateOSS::ShowWrittenFile(const QString& what, const QString& fileName)
{
    // The message carries the file's name and opens on the folder holding it, with a fallback
    // dialog when the folder cannot be opened.
    TellWrittenFiles(&AskByPrompt, {kCaption, WrittenFileText(what, fileName), TMsgDlgType::Information},
                     FolderOfFile(fileName), &ShowOpenFallbackDialog);
}

void TMDLCreateOSS::TBCreateOSSATClick()
{
    if (!m_engine || m_quarterName.isEmpty())
        return;
    // Builds the Austrian file with the read's year and quarter, with progress shown but no wait
    // cursor.
    PProgess->show();
    TBarProgress progress(ProgressBar);
    const QString fileName = m_engine->CreateAustrianReportFile(m_readYear, m_quarterName, &progress);
    PProgess->hide();
    if (!fileName.isEmpty()) {
        TBCreateOSS->setEnabled(false);
        TBCreateOSSAT->setEnabled(false);
        ShowWrittenFile(QStringLiteral("Die OSS-Datei für Österreich wurde erstellt:"), fileName);
    }
}

void TMDLCreateOSS::TBPDFPrintClick()
{
    // GlobalLocal is needed to choose the PDF folder, so without it nothing is made.
    if (!m_engine || m_quarterName.isEmpty() || !GlobalLocal)
        return;
    // DATEV Unternehmen Online keeps its PDFs in a folder of their own.
    const QString folder = GlobalLocal->EditionSwitches.OnlineAccounting
                               ? GlobalLocal->DATEV->XMLParameter.Sales.PDFPath
                               : m_engine->ExportFolder();
    QString fileName;
    // The engine fills fileName. The year is passed as text, for example "2023" for a read of
    // 2023.
    if (m_engine->CreatePdfReport(fileName, folder, QString::number(m_readYear), m_quarterName, true, true)
        && !fileName.isEmpty()) {
        // Shown with the desktop's viewer when there is one; the message says where it is either way.
        const bool shown = OpenLocalPath(fileName);
        ShowWrittenFile(shown ? QStringLiteral("Der OSS-Bericht wurde erstellt:")
                              : QStringLiteral("Der OSS-Bericht wurde erstellt (er konnte nicht angezeigt werden):"),
                        fileName);
    }
}

void TMDLCreateOSS::TBEKExplorerClick()
{
    // In the ADDISON edition this button does nothing.
    if (GlobalLocal && GlobalLocal->EditionSwitches.ADDISON)
        return;
    // Opens the export folder from the settings, not the engine's export folder the PDF uses.
    OpenLocalPath(m_dataModule.Settings.ExportFolder);
}

void TMDLCreateOSS::TBEKHelpClick()
{
    OpenWebPage(ServiceBaseAddress() + QStringLiteral("/doku.php?id=fibu:oss:createreport"));
}

QTableView* TMDLCreateOSS::ShownOSSGrid(QString& fileName) const
{
    // Uses the year field as it stands now, not m_readYear. For example, year 2023 with quarter
    // "Q1" gives "2023_Q1.csv"; with no read yet it gives "2023_.csv".
    const QString period = QString::number(SEYear->value()) + QLatin1Char('_') + m_quarterName + QStringLiteral(".csv");
    if (PCOrderVoucher->currentWidget() == DBGOSSVoucher) {
        fileName = QStringLiteral("OSSCSVReport_AllCreditNotes_") + period;
        return DBGOSSVoucher;
    }
    if (PCOrderVoucher->currentWidget() == DBGOSSCreditNotes) {
        fileName = QStringLiteral("OSSCSVReport_CreditNotes_") + period;
        return DBGOSSCreditNotes;
    }
    // Any other tab, that is the "Belege" tab, exports the OSS sums.
    fileName = QStringLiteral("OSSCSVReport_Bills_") + period;
    return DBGOSS;
}

void TMDLCreateOSS::TBImportOSSClick()
{
    TMDLOSSImportReport dialog(this);
    dialog.Init();
    dialog.exec();
}

void TMDLCreateOSS::TBOSSCSVExportClick()
{
    QString fileName;
    QTableView* grid = ShownOSSGrid(fileName);
    // Semicolon-separated CSV of the grid on the current tab of the OSS side.
    SaveGridAsCsv(grid, fileName, false, QStringLiteral(";"), 0);
}

void TMDLCreateOSS::TBOSSExcelExportClick()
{
    QString fileName;
    QTableView* grid = ShownOSSGrid(fileName);
    // Amounts use the "#.##0,00" mask, with dot thousands and comma decimals.
    ExportGridToExcel(grid, true, false, QString(), QStringLiteral("#.##0,00"), QString(), nullptr, 1, 2, false);
}

void TMDLCreateOSS::DBGOSSDblClick()
{
    if (!m_engine)
        return;
    // The row is -1 when no cell is current, and then the dialog stays closed.
    const int row = DBGOSS->currentIndex().row();
    if (row < 0)
        return;
    // After the archive copy the run's documents are in the archive only.
    if (!m_engine->HasTempDatabase()) {
        MessageDlg(kCaption,
                   QStringLiteral("Die Belege dieses Laufs wurden bereits archiviert.\nSie finden sie unter "
                                  "\"Erstellte OSS Auswertungen\" oder nach einem erneuten \"Belege verarbeiten\"."),
                   TMsgDlgType::Information, {Btn::OK});
        return;
    }
    TMDLShowOSSDocs dialog(this);
    // The documents shown are those matching the row's origin country, consumption country and VAT
    // type.
    dialog.Init(m_engine->TempConnection(), OSSModel->Value(row, QStringLiteral("ISOSOURCE")).toString(),
                OSSModel->Value(row, QStringLiteral("ISO")).toString(),
                OSSModel->Value(row, QStringLiteral("VATTYP")).toString());
    dialog.exec();
}

void TMDLCreateOSS::PCNoOSSChange()
{
    // Acts only when the single-bill tab becomes current.
    if (!m_engine || PCNoOSS->currentWidget() != DBGNoOSSBill)
        return;
    const int row = DBGNoOSS->currentIndex().row();
    // The current summary row's ISOTAX selects the bills. The column is hidden in Init but still
    // readable, and with no current row the key is empty.
    m_engine->BillFilterKey = row >= 0 ? NoOSSModel->Value(row, QStringLiteral("ISOTAX")).toString() : QString();
    m_engine->ApplyBillFilter();
}
