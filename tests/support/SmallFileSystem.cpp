/*
 * Mounts a tmpfs of the given size under a folder on Linux when run as root, remounts it read-only
 * or writable on request, and unmounts it on destruction; otherwise it records why it could not.
 */
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

TSmallFileSystem::TSmallFileSystem(const QString& folder, int sizeKiB)
    : m_folder(folder)
{
#ifdef Q_OS_LINUX
    // Checked before mkpath, so a run without root leaves no folder behind.
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting a small file system needs root");
        return;
    }
    QDir().mkpath(folder);
    // For example, sizeKiB 64 runs "mount -t tmpfs -o size=64k tmpfs folder". Any nonzero result,
    // including a mount that cannot start, counts as not mounted.
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=%1k").arg(sizeKiB), QStringLiteral("tmpfs"),
                                                    folder})
        != 0) {
        m_reason = QStringLiteral("tmpfs cannot be mounted here");
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(sizeKiB);
    m_reason = QStringLiteral("no tmpfs on this system");
#endif
}

bool TSmallFileSystem::SetReadOnly(bool readOnly)
{
    // Runs nothing when the constructor did not mount.
    return m_mounted
           && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"),
                                                          readOnly ? QStringLiteral("remount,ro") : QStringLiteral("remount,rw"),
                                                          m_folder})
                  == 0;
}

TSmallFileSystem::~TSmallFileSystem()
{
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {m_folder});
}
