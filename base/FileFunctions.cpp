/*
 * Tests, creates, deletes and measures files and folders through QFileInfo, QDir and QFile.
 * OwnForceDirectories reports its own failure to the user or the log, while MakeFolderPath creates
 * the missing folders one at a time so that it can return the system's reason for the part that
 * failed. MakeFolder turns that reason into a full sentence, and MakeFolderOfFile applies it to
 * the folder of a file. StreamFileSize throws EFileError when it cannot open the file, whereas
 * FindFileSize resolves wildcards and falls back to 0.
 */
#include "base/FileFunctions.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

bool OwnFileExists(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    // exists() is also true for a folder, so isDir() is what limits the result to files.
    return info.exists() && !info.isDir();
}

bool OwnDirectoryExists(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return QFileInfo(folder).isDir();
}

bool OwnForceDirectories(const QString& folder, const TAskUser& tell)
{
    // Checking again after mkpath makes success mean that the folder really is a folder
    // afterwards.
    if (!folder.isEmpty() && (OwnDirectoryExists(folder) || (QDir().mkpath(folder) && OwnDirectoryExists(folder))))
        return true;
    const QString text = QCoreApplication::translate("UNOWNFILEFUNCS", "Das Verzeichnis <%1> kann nicht erstellt werden.")
                             .arg(folder);
    if (tell)
        AskUser(tell, {QCoreApplication::translate("UNOWNFILEFUNCS", "Installation"), text, TMsgDlgType::Error});
    else
        WriteLog(text);
    return false;
}

namespace {
QString FullFolderPath(const QString& folder)
{
    // A relative name resolves against the current working folder, and cleanPath drops "." parts
    // and trailing separators, so "a/./b/" becomes "<cwd>/a/b".
    return folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}
}

bool MakeFolderPath(const QString& folder, QString* reason)
{
    const QString target = FullFolderPath(folder);
    auto fail = [&](const QString& text) {
        if (reason)
            *reason = text;
        return false;
    };
    if (target.isEmpty())
        return fail(QStringLiteral("kein Verzeichnis angegeben"));
    if (QFileInfo(target).isDir())
        return true;
    // Each missing part in turn from the top, so that the system's reason is
    // that of the part that failed.
    QStringList missing;
    QString existing = target;
    // Walks up to the nearest existing ancestor. For "/x/y/z" where only "/x" exists, missing
    // becomes ["/x/y", "/x/y/z"] and existing becomes "/x". The break stops at the root, whose
    // path is itself.
    while (!QFileInfo(existing).exists()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            break;
        missing.prepend(existing);
        existing = parent;
    }
    // A file that stands where an ancestor folder should be is named in the reason, together with
    // the text for ENOTDIR.
    if (QFileInfo(existing).exists() && !QFileInfo(existing).isDir())
        return fail(QStringLiteral("<%1> ist eine Datei (%2)")
                        .arg(QDir::toNativeSeparators(existing), qt_error_string(ENOTDIR)));
    for (const QString& part : missing) {
#ifdef Q_OS_UNIX
        // The name in the file system's encoding, the one every later open of
        // the folder uses too.
        errno = 0;
        // If mkdir fails but the part is a folder afterwards, that still counts as success. errno
        // is cleared first so that a failure without a code gives "Unbekannter Fehler".
        if (::mkdir(QFile::encodeName(part).constData(), 0777) != 0 && !QFileInfo(part).isDir()) {
            const int code = errno;
            return fail(code != 0 ? qt_error_string(code) : QStringLiteral("Unbekannter Fehler"));
        }
#else
        if (!QDir().mkdir(part) && !QFileInfo(part).isDir())
            return fail(QStringLiteral("Unbekannter Fehler"));
#endif
    }
    return QFileInfo(target).isDir() ? true : fail(QStringLiteral("Unbekannter Fehler"));
}

bool MakeFolder(const QString& folder, QString* error)
{
    QString reason;
    if (MakeFolderPath(folder, &reason))
        return true;
    if (error) {
        // The message shows the full path; it uses the given text only when that path is empty.
        const QString target = FullFolderPath(folder);
        *error = QStringLiteral("Das Verzeichnis <%1> kann nicht erstellt werden: %2")
                     .arg(QDir::toNativeSeparators(target.isEmpty() ? folder : target), reason);
    }
    return false;
}

bool MakeFolderOfFile(const QString& fileName, QString* error)
{
    return MakeFolder(QFileInfo(fileName).absolutePath(), error);
}

QString OwnExtractFileExt(const QString& fileName)
{
    // Both separators count, and lastIndexOf gives -1 when a separator is absent. For example,
    // "a/b.tar.gz" gives ".gz", while "a.b/c" gives an empty result because its point lies before
    // the slash.
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QString();
    return fileName.mid(dot);
}

bool OwnCreateDir(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return QDir().mkdir(folder);
}

bool OwnDeleteFile(const QString& fileName)
{
    if (!OwnFileExists(fileName))
        return false;
    return QFile::remove(fileName);
}

EFileError::EFileError(const QString& fileName, const QString& reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(fileName, reason).toStdString())
    , m_fileName(fileName)
{
}

qint64 StreamFileSize(const QString& fileName)
{
    // A folder is rejected before the open, with its own reason.
    if (QFileInfo(fileName).isDir())
        throw EFileError(fileName, QStringLiteral("is a folder"));
    QFile f(fileName);
    // An empty name also throws, carrying the error text of the file that was never opened.
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw EFileError(fileName, f.errorString());
    return f.size();
}

qint64 FindFileSize(const QString& fileName)
{
    if (fileName.isEmpty())
        return 0;
    const QFileInfo direct(fileName);
    if (direct.exists())
        return direct.isDir() ? 0 : direct.size();
    const QString pattern = direct.fileName();
    // Only the name part may hold wildcards. A name without them that does not exist gives 0.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return 0;
    const QDir dir = direct.dir();
    // Hidden and system entries are included, and the list is sorted by name so that first() is
    // the first match in name order.
    const QFileInfoList matches = dir.entryInfoList({pattern},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (matches.isEmpty())
        return 0;
    const QFileInfo& first = matches.first();
    return first.isDir() ? 0 : first.size();
}
