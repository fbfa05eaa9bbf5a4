/*
 * Runs a CSV export over the documents of an order store from a modal dialog and reports how it
 * went. Init proposes a folder from the settings and a file name from the current time, the
 * installation identifier and the period; after a read that stopped early it narrows the period to
 * the dates the store actually holds. TBCreateDataClick checks the folder and runs the exporter
 * with a progress adapter that drives the bar and the status label. It then writes the exporter's
 * history and coverage into the memo and shows a closing message, as information or as a warning
 * depending on completeness. A module-level string can override the installation identifier for
 * the whole process.
 */
#include "taxora/ui/MDLTaxora.h"

#include "base/ui/GridExport.h"
#include "base/ui/FormTranslator.h"

#include "settings/KnowledgeBase.h"
#include "taxora/TaxoraExport.h"
#include "erp/store/OrderTables.h"
#include "erp/store/StoredDocumentReader.h"
#include "base/AppEnv.h"
#include "settings/GloEUExport.h"
#include "base/CommonFunc.h"
#include "settings/Flags.h"
#include "settings/GlobalLocal.h"
#include "settings/InstallDefaults.h"
#include "base/Log.h"
#include "base/ModalResult.h"
#include "base/Progress.h"
#include "base/ui/Prompt.h"
#include "base/UrlOpener.h"
#include "base/ui/Divider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

namespace {

const QString kCaption = QStringLiteral("Taxora Daten Transfer");
const QString kWebApplication = QStringLiteral("https://app.taxora.de");

// Empty means no override is set, and TaxoraInstallationId then falls back to the derived
// InstallationId.
QString g_installationId;

// Drives the dialog's bar and status line from the export and lets the window
// repaint as the documents go by (at most every few hundredths of a second, so
// a large store is not slowed down by painting). Input stays blocked while the
// export runs.
class TDialogProgress : public IProgress
{
public:
    // Keeps only pointers to the dialog's bar and label, so it must not outlive them;
    // TBCreateDataClick limits its lifetime to the export block.
    TDialogProgress(QProgressBar* bar, QLabel* status)
        : m_bar(bar)
        , m_status(status)
    {
    }
    void SetCaption(const QString& caption) override { SetText(caption); }
    void SetText(const QString& text) override
    {
        m_status->setText(text);
        // An invalid timer means events have not run yet, so the first text always repaints; after
        // that, events run at most once every 40 ms, however often the text changes.
        if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= 40)
            LetEventsRun();
    }
    void SetMax(int max) override
    {
        // A negative maximum is clamped to the empty range 0..0, and each new phase restarts the
        // bar at zero.
        m_bar->setRange(0, qMax(0, max));
        m_bar->setValue(0);
        // A new maximum always lets events run at once, whatever the timer says, so the reset bar
        // is painted.
        LetEventsRun();
    }
    void SetPosition(int position) override { m_bar->setValue(position); }
    // QProgressBar ignores values outside its range, so steps past the maximum leave the bar at
    // the last value it accepted.
    void Step() override { m_bar->setValue(m_bar->value() + 1); }

private:
    void LetEventsRun()
    {
        // User input events are excluded, so clicks and keys are not handled in the middle of the
        // export; painting and timers still run.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Restarting the timer here is what limits how often SetText lets events run.
        m_sinceEvents.start();
    }

    QProgressBar* m_bar;
    QLabel* m_status;
    QElapsedTimer m_sinceEvents;
};

QString DateDigits(const QDate& date)
{
    // Prints year, month and day zero-padded with no separators; year 987 pads to 0987, and an
    // invalid date, whose parts are all 0, gives eight zeros.
    return QString::asprintf("%4.4d%2.2d%2.2d", date.year(), date.month(), date.day());
}

// Every toolbar button gets a standard style icon with its text beside it; adding it to the bar
// gives the bar ownership of it as its parent.
QToolButton* ToolButton(QToolBar* bar, const QString& name, const QString& caption, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(bar->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    return button;
}

}  // namespace

TMDLTaxora::TMDLTaxora(TOrderTables& store, QWidget* parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("MDLTaxora"));
    setWindowTitle(kCaption);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    TBCreateData = ToolButton(bar, QStringLiteral("TBCreateData"), tr("1. Daten vorbereiten"), QStyle::SP_DialogSaveButton);
    bar->addSeparator();
    TBTaxoraHelp = ToolButton(bar, QStringLiteral("TBTaxoraHelp"), tr("Hilfe"), QStyle::SP_DialogHelpButton);
    TBCloseWindow = ToolButton(bar, QStringLiteral("TBCloseWindow"), tr("Maske schließen"), QStyle::SP_DialogCloseButton);
    bar->addSeparator();
    // The caption goes through tr as UTF-8 bytes, so it is translated only when that exact text is
    // in the loaded translations.
    Explorer = ToolButton(bar, QStringLiteral("Explorer"), tr(OpenFolderCaption().toUtf8().constData()), QStyle::SP_DirOpenIcon);
    TBWeb = ToolButton(bar, QStringLiteral("TBWeb"), tr("Taxora Homepage"), QStyle::SP_DriveNetIcon);

    DEPath = new QLineEdit(this);
    DEPath->setObjectName(QStringLiteral("DEPath"));
    DEPathButton = new QToolButton(this);
    DEPathButton->setObjectName(QStringLiteral("DEPathButton"));
    DEPathButton->setText(QStringLiteral("..."));
    EFilename = new QLineEdit(this);
    EFilename->setObjectName(QStringLiteral("EFilename"));

    auto* fields = new QGridLayout;
    auto* pathLabel = new QLabel(tr("Pfad"), this);
    pathLabel->setBuddy(DEPath);
    auto* nameLabel = new QLabel(tr("Dateiname"), this);
    nameLabel->setBuddy(EFilename);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(DEPath, 1);
    pathRow->addWidget(DEPathButton);
    fields->addWidget(pathLabel, 0, 0);
    fields->addLayout(pathRow, 0, 1);
    fields->addWidget(nameLabel, 1, 0);
    fields->addWidget(EFilename, 1, 1);

    POutput = new QLabel(this);
    POutput->setObjectName(QStringLiteral("POutput"));
    POutput->setFrameShape(QFrame::Panel);
    POutput->setFrameShadow(QFrame::Sunken);
    POutput->setMinimumHeight(24);

    Progress_Bar = new QProgressBar(this);
    Progress_Bar->setObjectName(QStringLiteral("Progress_Bar"));
    Progress_Bar->setTextVisible(true);
    Progress_Bar->setRange(0, 100);
    Progress_Bar->setValue(0);

    MemoResponseReq = new QPlainTextEdit(this);
    MemoResponseReq->setObjectName(QStringLiteral("MemoResponseReq"));
    MemoResponseReq->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addLayout(fields);
    layout->addWidget(POutput);
    layout->addWidget(Progress_Bar);
    layout->addWidget(Divider(tr("Verlauf"), this));
    layout->addWidget(MemoResponseReq, 1);

    connect(TBCreateData, &QToolButton::clicked, this, &TMDLTaxora::TBCreateDataClick);
    connect(TBTaxoraHelp, &QToolButton::clicked, this, &TMDLTaxora::TBTaxoraHelpClick);
    connect(TBCloseWindow, &QToolButton::clicked, this, &TMDLTaxora::TBCloseWindowClick);
    connect(Explorer, &QToolButton::clicked, this, &TMDLTaxora::ExplorerClick);
    connect(TBWeb, &QToolButton::clicked, this, &TMDLTaxora::TBWebClick);
    connect(DEPathButton, &QToolButton::clicked, this, &TMDLTaxora::ChooseFolder);

    // 895 by 473, centred on the screen.
    resize(895, 473);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Time parts are printed zero-padded to two digits, so 9:05:07 gives "-090507"; the installation
// id and the two eight-digit period dates follow, each after an underscore.
QString TMDLTaxora::ProposedFileName(const QDateTime& now, const QString& installationId, const QDate& fromDate,
                                     const QDate& toDate)
{
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::asprintf("%4.4d%2.2d%2.2d-%2.2d%2.2d%2.2d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second())
        + QLatin1Char('_') + installationId + QLatin1Char('_') + DateDigits(fromDate) + QLatin1Char('_')
        + DateDigits(toDate);
}

// A folder setting that is empty falls through to the XML path; only the final existence check
// decides, so a folder that is configured but missing is also replaced.
QString TMDLTaxora::ProposedFolder()
{
    QString folder;
    if (GlobalLocal) {
        if (GlobalLocal->EUExport)
            folder = GlobalLocal->EUExport->Taxora.Directory;
        if (folder.isEmpty())
            folder = GlobalLocal->XMLPath;
    }
    if (folder.isEmpty() || !QDir(folder).exists()) {
        // An empty application name falls back to a built-in name, so the proposal is never the
        // bare documents folder.
        const QString appName = GlobalLocal && !GlobalLocal->AppName.isEmpty() ? GlobalLocal->AppName
                                                                                 : QStringLiteral("Bellwyn");
        // The name is appended directly to DocumentsFolder, so the result is a subfolder only if
        // that folder text ends with a separator.
        folder = TAppEnv::DocumentsFolder() + appName;
    }
    return folder;
}

QString TMDLTaxora::KnowledgeBaseAddress(const QString& page)
{
    return KnowledgeBasePageAddress(page);
}

QString TMDLTaxora::WebApplicationAddress()
{
    return kWebApplication;
}

void TMDLTaxora::Init(const QDate& fromDate, const QDate& toDate, qint16 precision, const QString& incompleteNote)
{
    // Precision is a public field, so a caller can still change it after Init and before the
    // export runs.
    Precision = precision;
    m_incompleteNote = incompleteNote;
    DEPath->setText(ProposedFolder());
    // A read that stopped early holds the documents up to where it stopped, not
    // the period asked for: the name says which dates the file holds.
    QDate from = fromDate;
    QDate to = toDate;
    QDate first;
    QDate last;
    // The store is scanned only when a note was given; when it holds no dated document, or cannot
    // be read, the requested period stays in the name.
    if (!incompleteNote.isEmpty() && StoredDocumentDates(m_store, first, last)) {
        from = first;
        to = last;
    }
    // The name, including its timestamp, is fixed here; every later run in this dialog uses it as
    // shown unless the user edits it.
    EFilename->setText(ProposedFileName(TAppEnv::Now(), TaxoraInstallationId(), from, to));
}

bool TMDLTaxora::StoredDocumentDates(const TOrderTables& store, QDate& first, QDate& last)
{
    // Both dates are reset first, so a store with no dated documents leaves them invalid.
    first = QDate();
    last = QDate();
    TStoredDocumentReader reader(store.Database(), {{THeadField::Date}, {}, {}});
    if (!reader.HasDocuments() || !reader.Start())
        return false;
    TStoredDocument doc;
    while (reader.Next(doc)) {
        const QDate day = doc.Head.Date;
        // Documents without a valid date are skipped and move neither bound.
        if (!day.isValid())
            continue;
        if (!first.isValid() || day < first)
            first = day;
        if (!last.isValid() || day > last)
            last = day;
    }
    // A read error makes the result false even though first and last keep whatever dates were
    // found before the error.
    return reader.Error().isEmpty() && first.isValid();
}

void TMDLTaxora::AddHistory(const QString& line)
{
    // Each line passes through the form translator before it is appended, exporter history
    // included.
    MemoResponseReq->appendPlainText(TFormTranslator::TranslateMessage(line));
}

void TMDLTaxora::TBCreateDataClick()
{
    // Guards against a second run starting while one is under way, for example from events
    // processed by the progress adapter.
    if (m_running)
        return;
    // Only an empty folder is rejected here; whether the folder exists is not checked before the
    // export starts.
    const QString folderText = DEPath->text().trimmed();
    if (folderText.isEmpty()) {
        ShowMessageBox(kCaption, tr("Bitte geben Sie den Pfad für die Exportdateien an."), TMsgDlgType::Warning);
        return;
    }

    // The flag and the disabled button are both reset after the run, also after an exception the
    // handler below catches.
    m_running = true;
    TBCreateData->setEnabled(false);

    // Files of an earlier run with this name are replaced by the export itself,
    // and only once the new file is complete; nothing else in the folder is touched.
    const QString folder = IncludeTrailingPathDelimiter(folderText);
    TTaxoraExportResult result;
    QStringList history;
    {
        // The progress adapter exists only inside this block, so it is destroyed before the memo
        // and the message boxes are updated.
        TDialogProgress progress(Progress_Bar, POutput);
        try {
            // The exporter gets the trimmed folder, but the file name exactly as typed, untrimmed.
            TTaxoraExport exporter(folder, EFilename->text());
            // Blind comes from the global flags; missing settings or flags count as false.
            exporter.Blind = GlobalLocal && GlobalLocal->Flags && GlobalLocal->Flags->Blind;
            result = exporter.ExportDocumentsToCsv(m_store, Precision, &progress, &history);
        } catch (const std::exception& e) {
            result.Success = false;
            // what() returns narrow characters, which are read in the local 8-bit encoding.
            result.Error = QString::fromLocal8Bit(e.what());
            WriteLog(QStringLiteral("Taxora Export: ") + result.Error);
        }
    }
    // The status line is cleared, so only the memo and the message box carry the outcome.
    POutput->clear();
    // History lines the exporter collected are written first, for failed runs as well as
    // successful ones.
    for (const QString& line : history)
        AddHistory(line);

    QString closing;
    if (result.Success) {
        // On success, the document count and then the coverage lines follow the history.
        AddHistory(QString::number(result.DocumentCount) + QStringLiteral(" Belege exportiert"));
        for (const QString& line : result.Coverage.Lines())
            AddHistory(line);
        closing = ClosingText(result);
    } else {
        // The export has logged the failure and dropped the unfinished file.
        AddHistory(tr("Der Export wurde abgebrochen: %1").arg(result.Error));
    }
    // The button and the flag are restored before any message box opens its own event loop.
    TBCreateData->setEnabled(true);
    m_running = false;

    if (!result.Success) {
        ShowMessageBox(kCaption, tr("Der Export wurde abgebrochen.\n%1").arg(result.Error), TMsgDlgType::Error);
    } else if (!closing.isEmpty()) {
        // The files with their folder; a read that stopped early or documents left out make it a warning.
        const bool plain = m_incompleteNote.isEmpty() && result.Coverage.Complete()
                           && result.Coverage.ErrorDocuments.isEmpty();
        // Reached only when ClosingText found files, so constFirst has an element; the folder of
        // the first file is the one offered for opening.
        TellWrittenFiles(&AskByPrompt,
                         {kCaption, closing, plain ? TMsgDlgType::Information : TMsgDlgType::Warning},
                         FolderOfFile(result.Files.constFirst()), &ShowOpenFallbackDialog);
    }
}

QString TMDLTaxora::ClosingText(const TTaxoraExportResult& result) const
{
    // With no files written, the text is empty and the caller shows no closing message at all,
    // even though the run succeeded.
    if (result.Files.isEmpty())
        return QString();
    QStringList lines;
    lines << (result.Files.size() == 1 ? tr("Die Taxora-Datei wurde erstellt:") : tr("Die Taxora-Dateien wurden erstellt:"));
    for (const QString& file : result.Files)
        lines << QFileInfo(file).fileName();
    lines << QStringLiteral("Ordner: ") + FolderOfFile(result.Files.constFirst());
    // Lines are joined with carriage returns, and the note's own newlines are converted to match
    // below.
    QString text = lines.join(QLatin1Char('\r'));
    if (!m_incompleteNote.isEmpty()) {
        text += QStringLiteral("\r\r") + QString(m_incompleteNote).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        QDate first;
        QDate last;
        // The dates are read from the store again at closing time, so they describe the store as
        // it is after the export.
        if (StoredDocumentDates(m_store, first, last))
            text += QLatin1Char('\r')
                    + tr("Die Datei enthält nur die eingelesenen Belege vom %1 bis %2.")
                          .arg(first.toString(QStringLiteral("dd.MM.yyyy")), last.toString(QStringLiteral("dd.MM.yyyy")));
    }
    const QStringList coverage = result.Coverage.Lines();
    if (!coverage.isEmpty())
        text += QStringLiteral("\r\r") + coverage.join(QLatin1Char('\r'));
    return text;
}

void TMDLTaxora::TBCloseWindowClick()
{
    done(mrCancel);
}

void TMDLTaxora::TBTaxoraHelpClick()
{
    OpenWebPage(KnowledgeBaseAddress(QStringLiteral("ubertragung-taxora")));
}

void TMDLTaxora::TBWebClick()
{
    OpenWebPage(WebApplicationAddress());
}

void TMDLTaxora::ExplorerClick()
{
    // Opens the folder text as typed, untrimmed, and hands the prompt and fallback dialog on to
    // OpenDocumentOrDialog.
    OpenDocumentOrDialog(DEPath->text(), &AskByPrompt, &ShowOpenFallbackDialog);
}

void TMDLTaxora::ChooseFolder()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, tr("Pfad"), DEPath->text());
    if (!chosen.isEmpty())
        DEPath->setText(chosen);
}

QString TaxoraInstallationId()
{
    // An empty override means the derived identifier is used.
    return g_installationId.isEmpty() ? InstallationId() : g_installationId;
}

void SetTaxoraInstallationId(const QString& id)
{
    // Only names proposed by a later Init use the new identifier; a name already in a dialog's
    // field keeps the old one.
    g_installationId = id;
}

int ShowTaxoraExport(QWidget* parent, TOrderTables& store, const QDate& fromDate, const QDate& toDate,
                     qint16 precision, const QString& incompleteNote)
{
    // Init runs before exec, so folder and name are proposed when the dialog appears; the stack
    // object is freed on return.
    TMDLTaxora dialog(store, parent);
    dialog.Init(fromDate, toDate, precision, incompleteNote);
    return dialog.exec();
}
