#pragma once
// A small file system of its own (tmpfs) that a test fills up, to see what a
// writer does when the disk is full. Mounting needs root; Mounted() says
// whether it worked, and the test skips otherwise.
#include <QString>

class TSmallFileSystem
{
public:
    // Mounts a file system of sizeKiB under the folder (created when missing).
    TSmallFileSystem(const QString& folder, int sizeKiB);
    ~TSmallFileSystem();
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    // Mounts it again read-only (or writable again); false when that fails.
    bool SetReadOnly(bool readOnly);
    QString Folder() const { return m_folder; }
    // Why it is not mounted (for the skip message).
    QString Reason() const { return m_reason; }

private:
    QString m_folder;
    QString m_reason;
    bool m_mounted = false;
};
