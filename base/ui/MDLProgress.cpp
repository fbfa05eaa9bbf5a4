/*
 * Shows the progress of long actions in an application-modal window: a dark banner with the stage
 * caption, an info line, a bar and an optional "Abbrechen" button. TProgressOutput writes to the
 * caption, info and bar, and passes each text through TFormTranslator::TranslateMessage.
 * TQtProgress adapts IProgress to the window: it creates and starts the window, forwards captions,
 * texts and positions, and reads the cancel flag. It hides the window on Finish and again before
 * deleting it. InstallProgressWindow registers the factory that opens one over the active window.
 */
#include "base/ui/MDLProgress.h"

#include "base/ui/FormTranslator.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TMDLProgress::TMDLProgress(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MDLProgress"));
    setWindowTitle(QStringLiteral("-"));
    // No task-bar entry of its own; it belongs to the window that opened it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    setMinimumWidth(460);

    PMain = new QFrame(this);
    PMain->setObjectName(QStringLiteral("PMain"));
    PMain->setFrameShape(QFrame::StyledPanel);

    Image1 = new QLabel(PMain);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setMinimumHeight(48);
    Image1->setScaledContents(true);
    Image1->setAutoFillBackground(true);
    Image1->setStyleSheet(QStringLiteral("background-color: #1f4e79;"));

    // The caption label lies inside the banner label through its own layout, so its white text is
    // drawn over the dark background.
    STVorgang = new QLabel(Image1);
    STVorgang->setObjectName(QStringLiteral("STVorgang"));
    STVorgang->setStyleSheet(QStringLiteral("color: white; font-weight: bold; background: transparent;"));
    auto* bannerLayout = new QVBoxLayout(Image1);
    bannerLayout->setContentsMargins(12, 8, 12, 8);
    bannerLayout->addWidget(STVorgang);

    STProgressInfo = new QLabel(PMain);
    STProgressInfo->setObjectName(QStringLiteral("STProgressInfo"));
    STProgressInfo->setWordWrap(true);

    Progress_Bar = new QProgressBar(PMain);
    Progress_Bar->setObjectName(QStringLiteral("Progress_Bar"));
    Progress_Bar->setTextVisible(true);

    auto* panelLayout = new QVBoxLayout(PMain);
    panelLayout->setContentsMargins(0, 0, 0, 8);
    panelLayout->addWidget(Image1);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 4, 12, 4);
    body->addWidget(STProgressInfo);
    body->addWidget(Progress_Bar);
    BBCancel = new QPushButton(QStringLiteral("Abbrechen"), PMain);
    BBCancel->setObjectName(QStringLiteral("BBCancel"));
    // Hidden until SetCancellable(true); while it is hidden, reject does nothing.
    BBCancel->setVisible(false);
    connect(BBCancel, &QPushButton::clicked, this, &TMDLProgress::RequestCancel);
    body->addWidget(BBCancel, 0, Qt::AlignRight);
    panelLayout->addLayout(body);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PMain);

    // Created after the widgets it writes to, and owned by the dialog. The initial range is
    // 0..100.
    ProgressOutput = std::make_unique<TProgressOutput>(STVorgang, STProgressInfo, Progress_Bar, this);
    ProgressOutput->SetTextFilter(&TFormTranslator::TranslateMessage);
    ProgressOutput->SetMax(100);
}

TMDLProgress::~TMDLProgress() = default;

void TMDLProgress::RequestCancel()
{
    // Only the first request acts, and nothing in the window resets the flag, so a second click or
    // Escape is ignored.
    if (m_cancelRequested)
        return;
    m_cancelRequested = true;
    BBCancel->setEnabled(false);
    STProgressInfo->setText(QStringLiteral("Wird abgebrochen ..."));
}

void TMDLProgress::reject()
{
    // QDialog::reject is never called, so Escape never closes the window; its owner hides it.
    if (BBCancel->isVisible() && BBCancel->isEnabled())
        RequestCancel();
}

void TMDLProgress::Start(const QString& caption, int maximum, bool marquee)
{
    // Shown first so that the frame and the screen are known before centring.
    show();
    // Centred on the screen.
    if (QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!caption.isEmpty())
        setWindowTitle(TFormTranslator::TranslateMessage(caption));
    ProgressOutput->SetMax(maximum, TProgressOutput::StyleNormal);
    PMain->repaint();
    if (marquee)
        ProgressOutput->SetMax(maximum, TProgressOutput::StyleMarquee);
    // Processing events lets the window appear at once while the caller's loop keeps running.
    QCoreApplication::processEvents();
}

TQtProgress::TQtProgress(const QString& caption, QWidget* parent)
    : m_window(new TMDLProgress(parent))
{
    // Not deleted on close, so m_window stays valid until the destructor deletes it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->Start(caption, 100, false);
}

TQtProgress::~TQtProgress()
{
    // Hidden, not closed: closing asks the window to stop its action.
    m_window->hide();
    delete m_window;
}

// A caption starts a stage of the action and is shown at once; the texts of single
// documents are shown as often as the window repaints.
void TQtProgress::SetCaption(const QString& caption)
{
    m_window->ProgressOutput->SetTitle(caption);
    // A new caption is flushed at once. Repeating the same caption, as "Lesen" then "Lesen", only
    // lets events run.
    if (caption != m_caption) {
        m_caption = caption;
        m_window->ProgressOutput->Flush();
    } else {
        m_window->ProgressOutput->LetEventsRun();
    }
}

void TQtProgress::SetText(const QString& text)
{
    m_window->ProgressOutput->SetInfo(text);
    m_window->ProgressOutput->LetEventsRun();
}

void TQtProgress::SetMax(int max)
{
    m_window->ProgressOutput->SetMax(max, TProgressOutput::StyleNormal);
}

void TQtProgress::SetPosition(int position)
{
    m_window->ProgressOutput->Step(position, QString(), QString(), false);
}

void TQtProgress::Step()
{
    m_window->ProgressOutput->Step(0, QString(), QString(), true);
}

namespace {
std::unique_ptr<IProgress> CreateProgressWindow(const QString& caption)
{
    return std::make_unique<TQtProgress>(caption, QApplication::activeWindow());
}
}

void InstallProgressWindow()
{
    SetProgressFactory(&CreateProgressWindow);
}

void TMDLProgress::SetCancellable(bool cancellable)
{
    BBCancel->setVisible(cancellable);
}

bool TQtProgress::Cancelled() const
{
    return m_window->CancelRequested();
}

void TQtProgress::SetBeforeEvents(std::function<void()> hook)
{
    m_window->ProgressOutput->SetBeforeEvents(std::move(hook));
}

void TQtProgress::Finish()
{
    TProgressOutput& output = *m_window->ProgressOutput;
    // A maximum of 0 skips the final step, so only pending output is flushed before the window
    // hides.
    if (output.Maximum() > 0)
        output.Step(output.Maximum(), QString(), QString(), false);
    output.Flush();
    m_window->hide();
}

void TQtProgress::SetCancellable(bool cancellable)
{
    m_window->SetCancellable(cancellable);
    // Flushed so that the button's change shows while the caller's loop is still running.
    m_window->ProgressOutput->Flush();
}
