#pragma once
#include "base/Progress.h"
#include "base/ui/ProgressOutput.h"

#include <QDialog>
#include <memory>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of long reads, exports and reports. It is shown without
// waiting (the caller's loop goes on) but blocks every other window of the program
// while it is open, so no second read or export can be started meanwhile.
class TMDLProgress : public QDialog
{
    Q_OBJECT
public:
    explicit TMDLProgress(QWidget* parent = nullptr);
    ~TMDLProgress() override;

    // Shows the window, sets its caption when one is given, sets the bar to
    // 0..maximum (normal style, or running with marquee) and lets events run.
    void Start(const QString& caption, int maximum, bool marquee = false);

    // "Abbrechen": shown for actions that can stop; a click asks the action to stop.
    bool CancelRequested() const { return m_cancelRequested; }
    void SetCancellable(bool cancellable);
    std::unique_ptr<TProgressOutput> ProgressOutput;

    // Escape (and closing the window) never hides it while its action runs: for
    // an action that can stop it acts as "Abbrechen", otherwise nothing happens.
    // The owner of the window closes it when the action is over.
    void reject() override;

private:
    void RequestCancel();

    bool m_cancelRequested = false;

    QFrame* PMain = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* STVorgang = nullptr;
    QLabel* STProgressInfo = nullptr;
    QProgressBar* Progress_Bar = nullptr;
    QPushButton* BBCancel = nullptr;
};

// The progress interface over a progress window, for code that knows only IProgress.
class TQtProgress : public IProgress
{
public:
    explicit TQtProgress(const QString& caption, QWidget* parent = nullptr);
    ~TQtProgress() override;

    void SetCaption(const QString& caption) override;
    void SetText(const QString& text) override;
    void SetMax(int max) override;
    void SetPosition(int position) override;
    void Step() override;
    bool Cancelled() const override;
    void SetCancellable(bool cancellable) override;
    void SetBeforeEvents(std::function<void()> hook) override;
    // Shows the bar full, then hides the window.
    void Finish() override;

    TMDLProgress* Window() const { return m_window; }

private:
    TMDLProgress* m_window;
    QString m_caption;
};

// Makes CreateProgress show the progress window.
void InstallProgressWindow();
