/*
 * Creates owner-only folders and narrows the modes of existing files, by path. MakePrivateFolder
 * climbs to the first ancestor that exists, then creates the missing levels outermost first, each
 * with mode 0700 on Unix.
 */
#include "base/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

bool MakePrivateFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    // The missing folders, outermost first.
    QStringList missing;
    for (QString p = path; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString up = QFileInfo(p).absolutePath();
        if (up == p)
            break;
        p = up;
    }
    for (const QString& p : missing) {
        if (QFileInfo(p).isDir())
            continue;
#ifdef Q_OS_UNIX
        // A failed mkdir still counts as success when the folder exists afterwards, so a folder
        // made by someone else in between does not fail the call.
        if (::mkdir(QFile::encodeName(p).constData(), 0700) != 0 && !QFileInfo(p).isDir())
            return false;
#else
        if (!QDir().mkdir(p) && !QFileInfo(p).isDir())
            return false;
#endif
    }
    return QFileInfo(path).isDir();
}

void MakeFilesPrivate(const QStringList& files)
{
    for (const QString& file : files) {
#ifdef Q_OS_UNIX
        // Opened without following a link, and changed through the handle: the
        // name cannot be swapped for a link between the look and the change.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // Files without any group or other bit, such as 0600 or 0400, are left untouched.
        // Otherwise the mode is masked with 0600, so 0644 becomes 0600.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0077) != 0)
            ::fchmod(fd, st.st_mode & 0600);
        ::close(fd);
#else
        Q_UNUSED(file);
#endif
    }
}
