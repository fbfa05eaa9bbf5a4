/*
 * Keeps one running program per settings folder with an exclusive, non-blocking flock on a lock
 * file in each folder. The constructor cleans the folder list and drops duplicates. Acquire walks
 * the folders in order, opens each one's lock file (or a file in the system's temporary folder
 * derived from the path) and locks it. Any failure releases every lock taken so far and stores a
 * user message, so the locks are held for all folders or for none.
 */
#include "base/InstanceLock.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace {
QString LockFileOf(const QString& folder)
{
    return folder + QStringLiteral("/Bellwyn.lock");
}

// The stand-in for a folder where no lock file can be had.
QString StandInOf(const QString& folder)
{
    // The first 16 hex digits of the path's SHA-1 give each folder a fixed file name, so two
    // starts on the same read-only folder still contend for the same file.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QDir::tempPath() + QStringLiteral("/bellwyn-lock-") + QString::fromLatin1(hash) + QStringLiteral(".lock");
}

int OpenLockFile(const QString& name)
{
#ifdef Q_OS_UNIX
    const QByteArray native = QFile::encodeName(name);
    // O_CLOEXEC keeps child processes from inheriting the descriptor, which would keep the flock
    // alive after this program ends.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A read-only folder with the lock file of an earlier start: a lock needs no write access.
    if (fd < 0)
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    return fd;
#else
    return -1;
#endif
}
}

TInstanceLock::TInstanceLock(const QString& folder)
    : TInstanceLock(QStringList{folder})
{
}

TInstanceLock::TInstanceLock(const QStringList& folders)
{
    for (const QString& f : folders) {
        const QString folder = QDir::cleanPath(f);
        // The emptiness test is on the raw entry, the duplicate test on the cleaned path, so
        // "a/b/" and "a/b" count once.
        if (!f.isEmpty() && !m_folders.contains(folder))
            m_folders << folder;
    }
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

QString TInstanceLock::FileName() const
{
    return LockFileOf(Folder());
}

bool TInstanceLock::Acquire()
{
    m_message.clear();
    if (Held())
        return true;
    for (const QString& folder : m_folders) {
        QDir().mkpath(folder);
        int fd = OpenLockFile(LockFileOf(folder));
        if (fd < 0)
            fd = OpenLockFile(StandInOf(folder));
        if (fd < 0) {
            // Closes the descriptors of the folders locked earlier in this loop, so a failed
            // Acquire holds none.
            Release();
            m_message = QCoreApplication::translate("TInstanceLock",
                                                    "Die Sperrdatei\n%1\nkann nicht angelegt werden. Bitte prüfen Sie die "
                                                    "Rechte im Einstellungsordner. Dieser Start wird beendet.")
                            .arg(QDir::toNativeSeparators(LockFileOf(folder)));
            WriteLog(QStringLiteral("Programmstart beendet: die Sperrdatei kann nicht angelegt werden: ")
                     + LockFileOf(folder));
            return false;
        }
#ifdef Q_OS_UNIX
        // LOCK_NB makes a second start fail at once instead of waiting. This descriptor is closed
        // here because it never reached m_handles.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            Release();
            m_message = QCoreApplication::translate("TInstanceLock",
                                                    "Das Programm läuft bereits mit dem Einstellungsordner\n%1\n\n"
                                                    "Bitte verwenden Sie das geöffnete Programm. Dieser Start wird beendet.")
                            .arg(QDir::toNativeSeparators(folder));
            WriteLog(QStringLiteral("Programmstart beendet: das Programm läuft bereits mit dem Ordner ") + folder);
            return false;
        }
#endif
        m_handles << fd;
    }
    return true;
}

void TInstanceLock::Release()
{
#ifdef Q_OS_UNIX
    for (int fd : m_handles)
        ::close(fd);
#endif
    m_handles.clear();
}

bool TInstanceLock::Held() const
{
    return !m_handles.isEmpty() && m_handles.size() == m_folders.size();
}
