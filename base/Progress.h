#pragma once
#include <QString>
#include <functional>
#include <memory>

// Progress of a long action. The program shows a window that lets pending
// events run at each step; tests and headless runs use the silent one.
class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void SetCaption(const QString& caption) = 0;
    virtual void SetText(const QString& text) = 0;
    virtual void SetMax(int max) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void Step() = 0;
    // True when the user asked to stop the action.
    virtual bool Cancelled() const { return false; }
    // Offers the user a way to stop the action ("Abbrechen"); the action asks Cancelled().
    virtual void SetCancellable(bool) {}
    // The work is done: the display shows it complete and gets out of the way of
    // what follows (the action's questions and closing message).
    virtual void Finish() {}
    // What brings the action's work beside the window to rest (the read's store
    // writer); a progress that lets pending events run calls it first, so that
    // the events find the action's data at rest. Null: nothing to wait for.
    virtual void SetBeforeEvents(std::function<void()>) {}
};

class TNullProgress : public IProgress
{
public:
    void SetCaption(const QString& caption) override { m_caption = caption; }
    void SetText(const QString& text) override { m_text = text; }
    void SetMax(int max) override { m_max = max; }
    void SetPosition(int position) override { m_position = position; }
    void Step() override { ++m_position; }

    QString Caption() const { return m_caption; }
    QString Text() const { return m_text; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }

private:
    QString m_caption;
    QString m_text;
    int m_max = 0;
    int m_position = 0;
};

// Makes a progress display with its caption. The user interface hands one to
// logic that opens a display of its own at some step (a download, a wait for a
// server, the archiving of a run), as it hands over its messages; logic never
// makes windows itself. Empty: the work goes silently.
using TNewProgress = std::function<std::unique_ptr<IProgress>(const QString& caption)>;
// The display newProgress makes, or a silent one with the caption when it is empty.
std::unique_ptr<IProgress> MakeProgress(const TNewProgress& newProgress, const QString& caption);

// Creates the progress display of the program (a window in the program, a
// silent one elsewhere). The user interface installs its own factory; only the
// program's windows (app/ and the ui/ folders) call it.
using TProgressFactory = std::unique_ptr<IProgress> (*)(const QString& caption);
std::unique_ptr<IProgress> CreateProgress(const QString& caption);
void SetProgressFactory(TProgressFactory factory);
