/*
 * Keeps overrides for the clock, the Documents and program folders and the argument list in
 * file-local globals. Each getter returns its override when one is set and otherwise asks Qt or
 * the system. Reset clears all four, and the state is shared by the whole process.
 */
#include "base/AppEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

namespace {
std::optional<QDateTime> g_now;
QString g_documents;
QString g_program;
std::optional<QStringList> g_args;
}

// An empty folder stays empty, so "" never turns into the root "/". A trailing backslash counts as
// a delimiter as well as "/".
QString IncludeTrailingPathDelimiter(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith('/') || folder.endsWith('\\'))
        return folder;
    return folder + '/';
}

QString ExcludeTrailingPathDelimiter(const QString& folder)
{
    QString f = folder;
    // Every trailing separator is stripped, but at least one character is kept, so "/" stays "/"
    // and "/data//" becomes "/data".
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
        f.chop(1);
    return f;
}

QDateTime TAppEnv::Now()
{
    return g_now ? *g_now : QDateTime::currentDateTime();
}

QDate TAppEnv::Today()
{
    return Now().date();
}

void TAppEnv::SetNow(const QDateTime& moment)
{
    if (moment.isValid())
        g_now = moment;
    else
        g_now.reset();
}

QString TAppEnv::DocumentsFolder()
{
    // A set folder is returned as stored, because the setter already converted its separators and
    // appended the delimiter.
    if (!g_documents.isEmpty())
        return g_documents;
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without a Documents location the home folder is used.
    if (docs.isEmpty())
        docs = QDir::homePath();
    return IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(docs));
}

void TAppEnv::SetDocumentsFolder(const QString& folder)
{
    g_documents = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(folder));
}

QString TAppEnv::ProgramFolder()
{
    if (!g_program.isEmpty())
        return g_program;
    // Before a QCoreApplication exists, the working folder is used instead of the executable's
    // folder.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return IncludeTrailingPathDelimiter(dir);
}

void TAppEnv::SetProgramFolder(const QString& folder)
{
    g_program = IncludeTrailingPathDelimiter(QDir::fromNativeSeparators(folder));
}

QString TAppEnv::ProgramFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // This fixed name is returned when no application object exists yet.
    return QStringLiteral("bellwyn");
}

QStringList TAppEnv::Arguments()
{
    if (g_args)
        return *g_args;
    if (!QCoreApplication::instance())
        return {};
    QStringList args = QCoreApplication::arguments();
    // Qt's list starts with the program name, which is dropped; an empty list stays empty.
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void TAppEnv::SetArguments(const QStringList& args)
{
    g_args = args;
}

void TAppEnv::ResetArguments()
{
    g_args.reset();
}

void TAppEnv::Reset()
{
    g_now.reset();
    g_documents.clear();
    g_program.clear();
    g_args.reset();
}
