/*
 * Thin file and folder helpers over Qt that treat an empty name as absent and tell files apart
 * from folders. A folder that cannot be created is reported in a message box or in the log.
 * StreamFileSize throws EFileError where FindFileSize returns 0, and FindFileSize also accepts a
 * wildcard in the last path part.
 */
#include "settings/FileFunctions.h"

#include "settings/Log.h"
#include "settings/Prompt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool OwnFileExists(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo info(fileName);
    // A folder of that name does not count as a file.
    return info.exists() && !info.isDir();
}

bool OwnDirectoryExists(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    return QFileInfo(folder).isDir();
}

bool OwnForceDirectories(const QString& folder, bool showDialog)
{
    // The folder is checked again after mkpath, so only a folder that really exists counts as
    // success.
    if (!folder.isEmpty() && (OwnDirectoryExists(folder) || (QDir().mkpath(folder) && OwnDirectoryExists(folder))))
        return true;
    const QString text = QCoreApplication::translate("UNOWNFILEFUNCS", "Das Verzeichnis <%1> kann nicht erstellt werden.")
                             .arg(folder);
    if (showDialog)
        ShowMessageBox(QCoreApplication::translate("UNOWNFILEFUNCS", "Installation"), text, TMsgDlgType::Error);
    else
        WriteLog(text);
    return false;
}

QString OwnExtractFileExt(const QString& fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A point before the last separator belongs to a folder name: "a.b/c" has no extension, while
    // "c.txt" gives ".txt".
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
    if (QFileInfo(fileName).isDir())
        throw EFileError(fileName, QStringLiteral("is a folder"));
    QFile f(fileName);
    // An empty name or a file that cannot be opened throws, carrying QFile's reason.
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
    // Without a wildcard a missing file has size 0; with one, the first match in name order
    // counts, and a folder counts as 0.
    if (!pattern.contains(QLatin1Char('*')) && !pattern.contains(QLatin1Char('?')))
        return 0;
    const QDir dir = direct.dir();
    const QFileInfoList matches = dir.entryInfoList({pattern},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (matches.isEmpty())
        return 0;
    const QFileInfo& first = matches.first();
    return first.isDir() ? 0 : first.size();
}
