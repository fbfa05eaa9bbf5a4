/*
 * Keeps the work and export folders usable. CheckFolder decides for each configured folder whether
 * to create it, leave it missing or ask the user for another path, and EnsureWorkFolders runs it
 * over the configured folders and collects whether anything changed. Before an export,
 * PrepareExportFolder looks for leftover files with FolderHasFiles and, once the user confirms,
 * clears them with DeleteFilesInFolder. Both go through MatchingFiles, which lists plain files by
 * mask and drops names that begin with "."; ".zip" files are ignored by the check and kept by the
 * deletion.
 */
#include "settings/DATEVFunctions.h"

#include "base/AppEnv.h"
#include "settings/GloDATEV.h"
#include "base/Log.h"
#include "base/FileFunctions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString Tr(const char* text)
{
    return QCoreApplication::translate("UNDATEVFUNCS", text);
}

// The application's folder in the Documents folder, without a trailing delimiter.
QString AppFolder()
{
    return TAppEnv::DocumentsFolder() + QStringLiteral("Bellwyn");
}

QString CleanFolder(const QString& folder)
{
    QString f = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The loop stops at one character, so the root "/" is never chopped to an empty path.
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    return f;
}

bool FolderExists(const QString& folder)
{
    return OwnDirectoryExists(folder);
}

bool CreateFolder(const QString& folder, bool* changed, const TAskUser& tell)
{
    const bool ok = OwnForceDirectories(folder, tell);
    if (ok && changed)
        *changed = true;
    return ok;
}

// Windows masks: "*.*" matches every name, also one without a point.
QString MaskForQt(const QString& mask)
{
    QString m = mask.isEmpty() ? QStringLiteral("*.*") : mask;
    // Chopping the last two characters turns "EXTF*.*" into "EXTF*" and "*.*" into "*", so Qt also
    // matches names that have no point.
    if (m.endsWith(QLatin1String("*.*")))
        m.chop(2);
    return m;
}

QFileInfoList MatchingFiles(const QString& folder, const QString& mask)
{
    QDir dir(folder);
    // An empty folder would make QDir use the current directory, so it yields no files instead.
    if (folder.isEmpty() || !dir.exists())
        return {};
    const QFileInfoList all = dir.entryInfoList({MaskForQt(mask)}, QDir::Files | QDir::Hidden | QDir::System,
                                                QDir::Name);
    QFileInfoList result;
    for (const QFileInfo& fi : all) {
        // The filter also lists hidden and system files; names that begin with "." are dropped
        // here.
        if (!fi.fileName().startsWith(QLatin1Char('.')))
            result << fi;
    }
    return result;
}

bool IsZip(const QFileInfo& fi)
{
    return OwnExtractFileExt(fi.fileName()).toLower() == QLatin1String(".zip");
}

}

bool IsInsideFolder(const QString& folder, const QString& parent)
{
    const QString f = CleanFolder(folder);
    const QString p = CleanFolder(parent);
    if (f.isEmpty() || p.isEmpty())
        return false;
    if (f == p)
        return true;
    // The root "/" already ends in a separator and is used as the prefix as it is.
    const QString prefix = p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
    return f.startsWith(prefix);
}

QString CheckFolder(const QString& folder, const QString& purpose, bool* changed, const TAskUser& tell,
                    const TAskPathHandler& askPath)
{
    if (folder.isEmpty() || FolderExists(folder))
        return folder;

    const QString appFolder = AppFolder();
    QString result = folder;
    if (IsInsideFolder(folder, appFolder)) {
        if (!FolderExists(appFolder))
            CreateFolder(appFolder, changed, tell);
        // Checked again because the creation just attempted may have failed.
        if (FolderExists(appFolder)) {
            // With a purpose the folder stays missing; its user creates it when needed.
            if (purpose.isEmpty())
                CreateFolder(result, changed, tell);
        } else if (purpose.isEmpty() || AskPath(askPath, result, purpose) == mrYes) {
            // Reached only when the application folder is still missing: with no purpose, or after
            // the user confirmed, its creation is tried once more before the folder itself.
            if (CreateFolder(appFolder, changed, tell))
                CreateFolder(result, changed, tell);
        }
    } else if (purpose.isEmpty() || AskPath(askPath, result, purpose) == mrYes) {
        CreateFolder(result, changed, tell);
    }
    // AskPath may replace result with a path the user chose; that alone counts as a change.
    if (result != folder && changed)
        *changed = true;
    return result;
}

bool EnsureWorkFolders(QString& tempFolder, QString& xmlFolder, QString& exportFolder,
                       bool withFourth, QString& fourthFolder, const TAskPathHandler& askPath)
{
    bool changed = false;
    // The temporary and the fourth folder share one purpose text; the XML folder has none, so it
    // is created without asking.
    const QString temporaryFiles = Tr("für temporäre Dateien");
    tempFolder = CheckFolder(tempFolder, temporaryFiles, &changed, {}, askPath);
    xmlFolder = CheckFolder(xmlFolder, QString(), &changed, {}, askPath);
    exportFolder = CheckFolder(exportFolder, Tr("Fibu-Export-Pfad"), &changed, {}, askPath);
    if (withFourth) {
        fourthFolder = CheckFolder(fourthFolder, temporaryFiles, &changed, {}, askPath);
        CheckFolder(AppFolder() + QStringLiteral("/temp"), QString(), &changed, {}, askPath);
    }
    return changed;
}

void DeleteFilesInFolder(const QString& folder, const QString& mask, bool log, bool keepZip)
{
    for (const QFileInfo& fi : MatchingFiles(folder, mask)) {
        if (keepZip && IsZip(fi))
            continue;
        // Only files that were actually deleted are logged; a file that vanished in between is
        // skipped without a log line.
        if (OwnDeleteFile(fi.absoluteFilePath()) && log)
            WriteLog(QStringLiteral("die Datei: ") + fi.absoluteFilePath() + QStringLiteral(" wurde gelöscht"));
    }
}

bool FolderHasFiles(const QString& pathWithMask)
{
    QString folder = pathWithMask;
    QString mask = QStringLiteral("*.*");
    if (pathWithMask.contains(QLatin1Char('*'))) {
        // The last separator of either kind splits folder and mask: "C:\x\EXTF*.*" gives the
        // folder "C:\x\" and the mask "EXTF*.*".
        const qsizetype slash = std::max(pathWithMask.lastIndexOf(QLatin1Char('/')),
                                         pathWithMask.lastIndexOf(QLatin1Char('\\')));
        folder = slash >= 0 ? pathWithMask.left(slash + 1) : QString();
        mask = pathWithMask.mid(slash + 1);
    }
    // A mask with no folder part, such as "*.xml", is looked up in the current folder.
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    for (const QFileInfo& fi : MatchingFiles(folder, mask)) {
        if (!IsZip(fi))
            return true;
    }
    return false;
}

bool PrepareExportFolder(TExportKind kind, const QString& folder, const TAskUser& ask, const QString& filesOf)
{
    QString mask;
    QString name;
    switch (kind) {
    case TExportKind::DATEVXML:
        mask = QStringLiteral("*.xml");
        name = Tr("Unternehmen Online XML-Dateien");
        break;
    case TExportKind::DATEVEXTF:
        mask = QStringLiteral("EXTF*.*");
        name = Tr("DATEV EXTF-Dateien");
        break;
    default:
        return true;
    }
    if (folder.isEmpty() || !FolderHasFiles(IncludeTrailingPathDelimiter(folder) + mask))
        return true;

    const QString caption = Tr("DATEV-Beleg-Import");
    const QString question =
        filesOf.isEmpty()
            ? Tr("Im Verzeichnis\n%1\nbefinden sich noch Dateien.\n\nSollen diese gelöscht werden?").arg(folder)
            : Tr("Im Verzeichnis\n%1\nbefinden sich noch Dateien %2.\n\nSollen diese gelöscht werden?")
                  .arg(folder, filesOf);
    if (AskUserYesNo(ask, caption, question)) {
        // With log on and keepZip set, which matches FolderHasFiles ignoring ".zip" files.
        DeleteFilesInFolder(folder, mask, true, true);
        return true;
    }
    AskUser(ask, {caption, Tr("Der Export der %1 wurde abgebrochen.\nEs wurden keine neuen Dateien erstellt.").arg(name),
                  TMsgDlgType::Information});
    return false;
}
