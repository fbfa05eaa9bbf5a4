/*
 * Builds the change log page: a toolbar with refresh, update, help and configuration-backup
 * buttons, and a tab widget whose first page lists the versions beside the selected version's HTML
 * text, with two further pages for a support request and an upload. Init binds the page to a
 * TChangeLog and creates the grid's model over its VersionTable once. Moving the grid's current
 * row moves the table's current record, and ShowVersionText reads that record. The m_filling flag
 * keeps the check boxes' toggled signals from saving settings while Init sets them. An event
 * filter on the grid and on the changes heading turns F10 and a double click into a toggle of the
 * upload tab.
 */
#include "service/ui/FRChangeLog.h"

#include "base/ui/DMImages.h"
#include "base/ui/FormTranslator.h"
#include "service/ChangeLog.h"
#include "service/ui/FRFTPCopy.h"
#include "service/ui/FRSupport.h"
#include "base/AppEnv.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/MemTable.h"
#include "base/UrlOpener.h"
#include "base/ui/Divider.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The row of the running version is light green, also when selected; other
// selected cells are white.
const QColor kRunningVersion(0xCC, 0xFE, 0xD3);

// Paints the version grid without the style's selection highlight and tints the row whose Name
// equals the change log's running version.
class TVersionDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base fills the option first, so only state, background and text color are overridden.
    // Clearing State_Selected stops the style from drawing its own highlight over the chosen
    // brush. The cell therefore shows green or white with ordinary window text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const bool running = IsRunningVersion(index);
        if (option->state & (QStyle::State_Selected | QStyle::State_HasFocus)) {
            option->state &= ~QStyle::State_Selected;
            option->backgroundBrush = running ? kRunningVersion : QColor(Qt::white);
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::WindowText));
        } else if (running) {
            option->backgroundBrush = kRunningVersion;
        }
    }

public:
    // The change log whose running version is marked (not owned; may be null).
    const TChangeLog* ChangeLog = nullptr;

    // Row numbers index the table's records directly. Any model other than a TMemTableModel, a
    // null ChangeLog or a missing table gives false, so nothing is tinted.
    bool IsRunningVersion(const QModelIndex& index) const
    {
        const auto* model = qobject_cast<const TMemTableModel*>(index.model());
        if (!ChangeLog || !model || !model->Table())
            return false;
        return model->Table()->RecordAt(index.row()).AsString(QStringLiteral("Name")) == ChangeLog->RunningVersion();
    }
};

// Creates a 24-pixel icon button with its text beside the icon, parents it to the bar and appends
// it there. The caller keeps the returned pointer to connect it.
QToolButton* ToolButton(QToolBar* bar, const QString& name, const QString& caption, const char* image)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(DMImages::Named(QLatin1String(image)));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(b);
    return b;
}

// A divider on a shaded band: the heads of the page's two panes.
QLabel* PaneHead(const QString& caption, QWidget* parent, const QString& name = QString())
{
    // The name is passed through to Divider unchanged. Only the band's colour and padding are
    // added here.
    QLabel* l = Divider(caption, parent, name);
    l->setStyleSheet(QStringLiteral("QLabel { background: #dde4ee; padding: 3px; }"));
    return l;
}
}

// Builds every widget, but the grid has no model until Init supplies a change log. Each widget's
// object name equals its member name.
TFRChangeLog::TFRChangeLog(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("FRChangeLog"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* top = new QHBoxLayout;
    TBMChangeLog = new QToolBar(this);
    TBMChangeLog->setObjectName(QStringLiteral("TBMChangeLog"));
    TBChangeLogAkt = ToolButton(TBMChangeLog, QStringLiteral("TBChangeLogAkt"), tr("Changelog aktualisieren "), "reload");
    TBUpdateApp = ToolButton(TBMChangeLog, QStringLiteral("TBUpdateApp"), tr("Update installieren "), "update-available");
    TBAmaHelp = ToolButton(TBMChangeLog, QStringLiteral("TBAmaHelp"), tr("Hilfe"), "help");
    TBSaveConfig = ToolButton(TBMChangeLog, QStringLiteral("TBSaveConfig"), tr("Konfiguration sichern"), "settings-save");
    LLastRelease = new QLabel(QStringLiteral("-"), this);
    LLastRelease->setObjectName(QStringLiteral("LLastRelease"));
    CBAutoUpdate = new QCheckBox(tr("Wollen Sie auf Updates hingewiesen werden?"), this);
    CBAutoUpdate->setObjectName(QStringLiteral("CBAutoUpdate"));
    CBFTPDownload = new QCheckBox(tr("Soll das Update per FTP heruntergeladen werden?"), this);
    CBFTPDownload->setObjectName(QStringLiteral("CBFTPDownload"));
    top->addWidget(TBMChangeLog);
    top->addWidget(LLastRelease, 1);
    top->addWidget(CBAutoUpdate);
    top->addWidget(CBFTPDownload);
    layout->addLayout(top);

    PCChangelog = new QTabWidget(this);
    PCChangelog->setObjectName(QStringLiteral("PCChangelog"));
    layout->addWidget(PCChangelog, 1);

    TSCChangelog = new QWidget(PCChangelog);
    TSCChangelog->setObjectName(QStringLiteral("TSCChangelog"));
    auto* splitter = new QSplitter(Qt::Horizontal, TSCChangelog);
    auto* left = new QWidget(splitter);
    auto* leftBox = new QVBoxLayout(left);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->addWidget(PaneHead(tr("Versionen"), left));
    DBGrid1 = new QTableView(left);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->verticalHeader()->hide();
    // The grid owns the delegate. Init finds it again by dynamic_cast to give it the change log.
    DBGrid1->setItemDelegate(new TVersionDelegate(DBGrid1));
    // Lets eventFilter see the grid's key presses, which is where F10 is caught.
    DBGrid1->installEventFilter(this);
    leftBox->addWidget(DBGrid1, 1);
    auto* right = new QWidget(splitter);
    auto* rightBox = new QVBoxLayout(right);
    rightBox->setContentsMargins(0, 0, 0, 0);
    DBFRChangelogHTMLChanges = PaneHead(tr("Änderungen"), right, QStringLiteral("DBFRChangelogHTMLChanges"));
    // A label emits no double-click signal, so the filter catches the event instead.
    DBFRChangelogHTMLChanges->installEventFilter(this);
    rightBox->addWidget(DBFRChangelogHTMLChanges);
    auto* versionLine = new QHBoxLayout;
    versionLine->addWidget(new QLabel(tr("Version"), right));
    DBText1 = new QLabel(right);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText2 = new QLabel(right);
    DBText2->setObjectName(QStringLiteral("DBText2"));
    for (QLabel* l : {DBText1, DBText2}) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        versionLine->addWidget(l);
    }
    versionLine->addStretch(1);
    rightBox->addLayout(versionLine);
    Html_Viewer = new QTextBrowser(right);
    Html_Viewer->setObjectName(QStringLiteral("Html_Viewer"));
    // The browser follows no link itself. Every anchor click reaches HtmlViewerLinkClick through
    // anchorClicked.
    Html_Viewer->setOpenLinks(false);
    Html_Viewer->setOpenExternalLinks(false);
    Html_Viewer->document()->setDefaultFont(QFont(QStringLiteral("Arial")));
    rightBox->addWidget(Html_Viewer, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Any extra width goes to the text pane, while the version list keeps its size.
    splitter->setStretchFactor(1, 3);
    auto* changelogBox = new QVBoxLayout(TSCChangelog);
    changelogBox->setContentsMargins(0, 0, 0, 0);
    changelogBox->addWidget(splitter);

    TSCSupport = new QWidget(PCChangelog);
    TSCSupport->setObjectName(QStringLiteral("TSCSupport"));
    FRSupport1 = new TFRSupport(TSCSupport);
    FRSupport1->setObjectName(QStringLiteral("FRSupport1"));
    (new QVBoxLayout(TSCSupport))->addWidget(FRSupport1);
    TSFTPUpload = new QWidget(PCChangelog);
    TSFTPUpload->setObjectName(QStringLiteral("TSFTPUpload"));
    FRFTPCopy1 = new TFRFTPCopy(TSFTPUpload);
    FRFTPCopy1->setObjectName(QStringLiteral("FRFTPCopy1"));
    (new QVBoxLayout(TSFTPUpload))->addWidget(FRFTPCopy1);
    // Tabs are added in this order. Init then hides the support and upload pages.
    PCChangelog->addTab(TSCChangelog, tr("Changelog"));
    PCChangelog->addTab(TSCSupport, tr("Support-Anfrage"));
    PCChangelog->addTab(TSFTPUpload, tr("FTP Upload"));

    connect(TBChangeLogAkt, &QToolButton::clicked, this, &TFRChangeLog::BBLoadChangeLogClick);
    connect(TBUpdateApp, &QToolButton::clicked, this, &TFRChangeLog::BBUpdateAppClick);
    connect(TBAmaHelp, &QToolButton::clicked, this, &TFRChangeLog::TBAmaHelpClick);
    connect(TBSaveConfig, &QToolButton::clicked, this, &TFRChangeLog::TBSaveConfigClick);
    connect(CBAutoUpdate, &QCheckBox::toggled, this, &TFRChangeLog::CBAutoUpdateClick);
    // Both boxes go to one slot, which stores and saves both values together.
    connect(CBFTPDownload, &QCheckBox::toggled, this, &TFRChangeLog::CBAutoUpdateClick);
    connect(Html_Viewer, &QTextBrowser::anchorClicked, this, &TFRChangeLog::HtmlViewerLinkClick);
}

// May be called more than once and with a null change log. Without one, the boxes keep their
// state, no model is created, and the sub-frames get product 0 and null.
void TFRChangeLog::Init(TChangeLog* changeLog)
{
    m_changeLog = changeLog;
    if (auto* versions = dynamic_cast<TVersionDelegate*>(DBGrid1->itemDelegate()))
        versions->ChangeLog = changeLog;
    // Set before setChecked, because each toggled signal would otherwise reach CBAutoUpdateClick
    // and save settings that are only being loaded.
    m_filling = true;
    if (m_changeLog) {
        CBAutoUpdate->setChecked(m_changeLog->AutoSearch);
        CBFTPDownload->setChecked(m_changeLog->FTPDownload);
    }
    TBUpdateApp->setVisible(true);
    // The model and its signal connections are made only on the first call that has a change log.
    // Later calls therefore add no duplicate connections.
    if (m_changeLog && !m_model) {
        TMemTable* table = m_changeLog->VersionTable.get();
        for (int i = 0; i < table->FieldCount(); ++i) {
            TFieldDef& def = table->FieldDef(i);
            // Only the Name and Datum fields are shown, under translated captions.
            def.Visible = def.Name == QLatin1String("Name") || def.Name == QLatin1String("Datum");
            if (def.Name == QLatin1String("Name"))
                def.DisplayLabel = tr("Version");
            if (def.Name == QLatin1String("Datum"))
                def.DisplayLabel = tr("veröffentlicht");
        }
        m_model = new TMemTableModel(table, this);
        m_model->CaptionContext = TFormTranslator::SharedContext;
        DBGrid1->setModel(m_model);
        DBGrid1->setColumnWidth(0, 70);
        DBGrid1->setColumnWidth(1, 90);
        // View rows count from 0 and the table's record numbers from 1, so row 0 selects record 1.
        // An invalid index, as when the selection is cleared, leaves the record as it is and only
        // redisplays.
        connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this](const QModelIndex& current) {
                    if (current.isValid())
                        m_changeLog->VersionTable->SetRecNo(current.row() + 1);
                    ShowVersionText();
                });
        // Redisplays after the table's contents are replaced, because the current record may have
        // changed.
        connect(m_model, &QAbstractItemModel::modelReset, this, &TFRChangeLog::ShowVersionText);
    }
    ShowVersionText();
    UpdateRefreshLabel();
    m_filling = false;
    // Shown for this edition's ERP kind.
    TBSaveConfig->setVisible(true);
    FRSupport1->Init(m_changeLog ? m_changeLog->ProductId : 0, m_changeLog);
    FRFTPCopy1->Init(m_changeLog);
    // Only the change log page is shown at first. The upload page appears through ToggleUploadTab,
    // and this code never shows the support page.
    SetTabShown(TSCChangelog, true);
    SetTabShown(TSCSupport, false);
    SetTabShown(TSFTPUpload, false);
    PCChangelog->setCurrentWidget(TSCChangelog);
}

// Returns the first date to fetch versions from: 548 days before today, or the program file's date
// when that is earlier. A program file 700 days old gives its own date; one 100 days old, or an
// invalid date, gives today minus 548 days.
QDate TFRChangeLog::RefreshSince(const QDate& today, const QDateTime& programFileDate)
{
    QDate since = today.addDays(-548);
    if (programFileDate.isValid() && programFileDate.date() < since)
        since = programFileDate.date();
    return since;
}

// Shows the table's current record, which the grid's row changes have already moved. Without a
// valid record the labels and the viewer are emptied. The date appears only when Datum holds a
// valid date, formatted dd.MM.yyyy.
void TFRChangeLog::ShowVersionText()
{
    if (!m_changeLog)
        return;
    TMemTable* table = m_changeLog->VersionTable.get();
    const TMemRecord rec = table->CurrentRecord();
    const QString text = rec.IsValid() ? rec.AsString(QStringLiteral("Text")) : QString();
    DBText1->setText(rec.IsValid() ? rec.AsString(QStringLiteral("Name")) : QString());
    DBText2->setText(rec.IsValid() && rec.AsDate(QStringLiteral("Datum")).isValid()
                         ? rec.AsDate(QStringLiteral("Datum")).toString(QStringLiteral("dd.MM.yyyy"))
                         : QString());
    if (text.isEmpty())
        Html_Viewer->clear();
    else
        Html_Viewer->setHtml(text);
}

// Without an installation id the update button is disabled and the label keeps its text. Otherwise
// the label shows the last refresh date, or "nie" when there was none. Both check boxes are hidden
// here in every case, after Init has filled them.
void TFRChangeLog::UpdateRefreshLabel()
{
    if (!InstallationId().isEmpty()) {
        const QDateTime last = m_changeLog ? m_changeLog->LastActualization : QDateTime();
        LLastRelease->setText(TFormTranslator::Translate(this, QStringLiteral("- Letzte Aktualisierung:")) + QLatin1Char(' ')
                              + (last.isValid() ? last.date().toString(QStringLiteral("dd.MM.yyyy"))
                                                : TFormTranslator::Translate(this, QStringLiteral("nie"))));
        TBUpdateApp->setEnabled(true);
    } else {
        TBUpdateApp->setEnabled(false);
    }
    CBAutoUpdate->setVisible(false);
    CBFTPDownload->setVisible(false);
}

void TFRChangeLog::BBLoadChangeLogClick()
{
    if (!m_changeLog)
        return;
    // A missing program file gives an invalid date, so RefreshSince falls back to 548 days back.
    const QDateTime programDate = QFileInfo(TAppEnv::ProgramFolder() + TAppEnv::ProgramFileName()).lastModified();
    // A failed refresh keeps the cached versions and the date of the last good one.
    m_changeLog->RefreshVersions(RefreshSince(TAppEnv::Today(), programDate));
    UpdateRefreshLabel();
    // Goes back to the first record and selects row 0, which also moves the record through the
    // row-change handler. ShowVersionText is still called directly, because selecting a row that
    // is already current emits no signal.
    m_changeLog->VersionTable->First();
    if (m_model && m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(0, 0));
    ShowVersionText();
}

void TFRChangeLog::BBUpdateAppClick()
{
    if (m_changeLog)
        m_changeLog->InstallUpdate(true, false);
}

void TFRChangeLog::TBAmaHelpClick()
{
    OpenWebPage(UpdateHelpAddress());
}

void TFRChangeLog::TBSaveConfigClick()
{
    if (m_changeLog)
        m_changeLog->BackupConfiguration(true, true);
}

// Returns while Init fills the boxes. Otherwise any toggle copies both boxes into the change log
// and saves it.
void TFRChangeLog::CBAutoUpdateClick()
{
    if (m_filling || !m_changeLog)
        return;
    m_changeLog->AutoSearch = CBAutoUpdate->isChecked();
    m_changeLog->FTPDownload = CBFTPDownload->isChecked();
    m_changeLog->Save(false);
}

void TFRChangeLog::DBFRChangelogHTMLChangesDblClick()
{
    ToggleUploadTab();
}

void TFRChangeLog::HtmlViewerLinkClick(const QUrl& url)
{
    // Only web pages are opened.
    OpenWebPage(url.toString());
}

// A page that is not in the tab widget counts as hidden.
bool TFRChangeLog::TabShown(QWidget* page) const
{
    const int i = PCChangelog->indexOf(page);
    return i >= 0 && PCChangelog->isTabVisible(i);
}

// Does nothing for a page that is not in the tab widget.
void TFRChangeLog::SetTabShown(QWidget* page, bool shown)
{
    const int i = PCChangelog->indexOf(page);
    if (i >= 0)
        PCChangelog->setTabVisible(i, shown);
}

// Makes sure the change log page is visible, then flips the upload page: hidden becomes shown,
// shown becomes hidden.
void TFRChangeLog::ToggleUploadTab()
{
    if (!TabShown(TSCChangelog))
        SetTabShown(TSCChangelog, true);
    SetTabShown(TSFTPUpload, !TabShown(TSFTPUpload));
}

// Consumes F10 in the grid and a double click on the changes heading, so neither reaches the
// widget itself. Every other event goes to the base filter.
bool TFRChangeLog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F10) {
        ToggleUploadTab();
        return true;
    }
    if (watched == DBFRChangelogHTMLChanges && event->type() == QEvent::MouseButtonDblClick) {
        DBFRChangelogHTMLChangesDblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
