#include "app/SetupSave.h"

#include "settings/GlobalLocal.h"

void TSetupSave::Keep(std::function<void()> restore)
{
    if (m_restore || !GlobalLocal)
        return;
    m_restore = std::move(restore);
    m_configChanged = GlobalLocal->ConfigChanged;
    m_filesChanged = GlobalLocal->FilesConfigChanged;
}

bool TSetupSave::Save(bool mainFile, bool filesFile)
{
    if (!GlobalLocal)
        return false;
    bool written = true;
    if (mainFile) {
        GlobalLocal->ConfigChanged = true;
        written = GlobalLocal->SaveConfig();
        m_mainWritten = m_mainWritten || written;
    }
    if (written && filesFile) {
        GlobalLocal->FilesConfigChanged = true;
        written = GlobalLocal->SaveFilesConfig();
        m_filesWritten = m_filesWritten || written;
    }
    if (written) {
        m_restore = nullptr;
        m_mainWritten = m_filesWritten = false;
    }
    return written;
}

void TSetupSave::Undo()
{
    if (!m_restore || !GlobalLocal)
        return;
    m_restore();
    m_restore = nullptr;
    GlobalLocal->ConfigChanged = m_configChanged;
    GlobalLocal->FilesConfigChanged = m_filesChanged;
    // A file a refused attempt wrote holds the abandoned values: it gets the
    // restored ones (a failure is told again, and its change flag stays set).
    if (m_mainWritten) {
        GlobalLocal->ConfigChanged = true;
        GlobalLocal->SaveConfig();
    }
    if (m_filesWritten) {
        GlobalLocal->FilesConfigChanged = true;
        GlobalLocal->SaveFilesConfig();
    }
    m_mainWritten = m_filesWritten = false;
}
