#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

// One running program per settings folder: the lock file "Bellwyn.lock" in
// every folder the program keeps settings in is locked (flock) while the
// program runs. The system releases the lock with the process, so a program
// that was killed leaves nothing that blocks the next start. In a folder
// where the lock file can be neither made nor opened (read-only), a lock file
// in the system's temporary folder named after the settings folder stands in.
class TInstanceLock
{
public:
    explicit TInstanceLock(const QString& folder);
    // Every folder in use (the main settings, the file paths, ...); duplicates count once.
    explicit TInstanceLock(const QStringList& folders);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock of every folder. False when another running program holds
    // one of them, or no lock file can be had (Message() says which); then
    // none is held.
    bool Acquire();
    void Release();
    bool Held() const;

    // The first folder.
    QString Folder() const { return m_folders.value(0); }
    QString FileName() const;
    // The text for the user when Acquire failed.
    QString Message() const { return m_message; }

private:
    QStringList m_folders;
    QString m_message;
    QVector<int> m_handles;
};
