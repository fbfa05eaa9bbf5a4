#pragma once
#include <functional>

// The save of a setup dialog into the two settings files, and its way back.
// The dialog copies its controls into the settings only to save them. When a
// file refuses the write (the user was told by the settings object), the dialog
// stays open with its edits; when it is then left without a successful save,
// the settings get back what they held before the first attempt, and a file
// that a refused attempt did write is written again from them. So "Abbrechen"
// leaves memory and files as they were, and no later save writes the abandoned
// values.
class TSetupSave
{
public:
    // Call before the controls are copied into the settings: how to put back
    // what the settings hold now. Only the first call of a dialog counts, so
    // that the way back leads to the state before the first refused attempt.
    void Keep(std::function<void()> restore);
    // Marks the named files changed and writes them, the main file first (the
    // file-path file only after it). True when every named file was written;
    // the way back is then dropped.
    bool Save(bool mainFile, bool filesFile);
    // A close without a successful save: puts the settings back and writes the
    // files a refused attempt had written. Nothing when there is no way back.
    void Undo();
    bool Pending() const { return bool(m_restore); }

private:
    std::function<void()> m_restore;
    bool m_configChanged = false;
    bool m_filesChanged = false;
    bool m_mainWritten = false;
    bool m_filesWritten = false;
};
