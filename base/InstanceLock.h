#pragma once
#include <QString>
#include <memory>

class QLockFile;

// One running program per settings folder: the lock file "Bellwyn.lock" in the
// folder is held while the program runs. A lock left by a program that ended
// without releasing it (a crash, a killed process) is taken over.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString& folder);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock. False when another running program holds it, or the lock
    // file cannot be written (Message() says which).
    bool Acquire();
    void Release();
    bool Held() const;

    QString Folder() const { return m_folder; }
    QString FileName() const;
    // The text for the user when Acquire failed.
    QString Message() const { return m_message; }

private:
    QString m_folder;
    QString m_message;
    std::unique_ptr<QLockFile> m_lock;
};
