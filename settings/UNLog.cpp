/*
 * Appends time-stamped lines to log.txt. The folder is one a caller names per message, else the
 * folder set once for the process, else a folder below the user's documents.
 */
#include "settings/UNLog.h"

#include "settings/UNAppEnv.h"

#include <QDir>
#include <QFile>

namespace {
QString g_logFolder;
}

void SetLogFolder(const QString& folder)
{
    g_logFolder = folder;
}

QString CurrentLogFolder()
{
    if (!g_logFolder.isEmpty())
        return g_logFolder;
    return TAppEnv::DocumentsFolder() + QStringLiteral("Bellwyn");
}

void WriteLog(const QString& message, const QString& folder)
{
    const QString dir = IncludeTrailingPathDelimiter(folder.isEmpty() ? CurrentLogFolder() : folder);
    // The folder is created on each write, so the first message to a new folder can still be
    // written. If the file cannot be opened, the message is dropped without notice.
    QDir().mkpath(dir);
    QFile f(dir + QStringLiteral("log.txt"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QDateTime now = TAppEnv::Now();
    // Lines end in CR LF and are written as UTF-8, whatever the platform.
    const QString line = now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" / ")
        + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + message + QStringLiteral("\r\n");
    f.write(line.toUtf8());
}
