/*
 * Packs the configuration into zip archives in two ways: a local backup that never replaces an
 * earlier one, and an archive for support with the settings' secrets blanked. Both take the main
 * settings file and, through SnapshotDatabase, a copy of the configuration database that is
 * written out after pending changes are committed. The backup falls back to packing the live
 * database file when no copy can be made. The upload instead drops the whole archive when any step
 * fails. BlankSecrets walks the settings XML so that a secret key's name also blanks every value
 * below it.
 */
#include "service/ConfigBackup.h"

#include "base/CommonFunc.h"
#include "service/UserMessages.h"

#include "base/AppEnv.h"
#include "base/FileFunctions.h"
#include "base/FileSetWriter.h"
#include "base/Log.h"
#include "settings/ZipArchives.h"
#include "taxrules/ConfigDBTaxLedger.h"
#include "taxrules/ConfigDatabase.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>

namespace {
// Looks texts up in the translation context "unclasschangelog"; a text with no translation comes
// back unchanged.
QString Tr(const char* text)
{
    return QCoreApplication::translate("unclasschangelog", text);
}

// A consistent copy of the database file in folder, under the file's own name:
// what has been committed, taken through a connection of its own, so that the
// program's connection and its open tables stay as they are. Empty when no
// copy could be made.
QString SnapshotDatabase(TDBConfig& database, const QString& folder)
{
    QString error;
    auto* modules = dynamic_cast<TConfigDatabase*>(&database);
    // Only a configuration database that carries a tax-ledger module gets its pending table
    // changes applied first. A failure there is only logged, and the copy still goes ahead with
    // what has been committed.
    if (database.Connected() && modules && modules->TaxLedgerModule && !modules->TaxLedgerModule->ApplyTables())
        WriteLog(QStringLiteral("Backup: offene Änderungen der Steuertabellen konnten nicht geschrieben werden"));
    // A failed commit is logged but does not stop the copy; the snapshot then holds only the state
    // committed before it.
    if (!database.Commit(&error))
        WriteLog(QStringLiteral("Backup: offene Änderungen der Konfig Datenbank: ") + error);
    // Without a second connection there is no copy, and the caller chooses what to do with the
    // empty result.
    auto reader = database.NewConnection(&error);
    if (!reader) {
        WriteLog(QStringLiteral("Backup: ") + error);
        return QString();
    }
    // The copy keeps the database file's bare name: a Path of /x/conf.db with folder /tmp/a gives
    // /tmp/a/conf.db.
    const QString copy = IncludeTrailingPathDelimiter(folder) + QFileInfo(database.Path).fileName();
    QSqlQuery q(reader->Database());
    // VACUUM INTO is the SQLite statement that writes a compacted, consistent copy to the bound
    // file name; it fails when a non-empty file of that name already exists.
    q.prepare(QStringLiteral("VACUUM INTO :target"));
    q.bindValue(QStringLiteral(":target"), copy);
    if (!q.exec()) {
        WriteLog(QStringLiteral("Backup: Kopie der Konfig Datenbank fehlgeschlagen: ") + q.lastError().text());
        return QString();
    }
    return copy;
}
}

QString BackupConfiguration(const TConfigFiles* config, TDBConfig* database, const TUserMessenger* messages,
                            bool saveSettingsFirst, const QString& suffix)
{
    // A null config gives an empty result with no message and no log entry.
    if (!config)
        return QString();
    const QString folder = config->DefaultFolder;
    // With saveSettingsFirst set but no SaveSettings function, the settings file is packed as it
    // already lies on disk.
    if (saveSettingsFirst && config->SaveSettings)
        config->SaveSettings();

    QVector<TZipEntry> files;
    const QString mainFile = config->SettingsFile;
    if (OwnFileExists(mainFile))
        files.append({mainFile, false});

    // The scratch folder lives until the function returns, so the snapshot survives the zip step.
    // QTemporaryDir then removes it together with its contents.
    QTemporaryDir scratch;
    if (database && OwnFileExists(database->Path)) {
        // An invalid scratch folder skips the snapshot altogether.
        QString copy = scratch.isValid() ? SnapshotDatabase(*database, scratch.path()) : QString();
        // Without a copy the file itself goes in, as it lies on disk.
        files.append({copy.isEmpty() ? database->Path : copy, false});
    }

    const QString backupFolder = folder + QStringLiteral("Backup");
    QString folderError;
    // The Backup folder is made before the file list is checked, so a run with nothing to pack
    // still leaves the folder behind.
    if (!MakeFolder(backupFolder, &folderError)) {
        if (messages)
            messages->Show(QCoreApplication::translate("UNOWNFILEFUNCS", "Installation"), folderError,
                           TMsgDlgType::Error);
        WriteLog(QStringLiteral("Backup: ") + folderError);
        return QString();
    }
    // The folder is narrowed to its owner both before and after the archive is written.
    QFile::setPermissions(backupFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (files.isEmpty()) {
        WriteLog(QStringLiteral("Backup: keine Konfiguration vorhanden"));
        return QString();
    }

    // Settings and their scrambled secrets stay the user's own.
    const RZipResult zip = ZipFilesWithTimestamp(files, IncludeTrailingPathDelimiter(backupFolder),
                                                 QStringLiteral("Config_") + config->FileVersion + suffix,
                                                 config->StoTax, TFileAccess::OwnerOnly);
    QFile::setPermissions(backupFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A failed zip names the intended archive and appends the zip step's own reason when it gave
    // one.
    if (!zip.Written) {
        QString text = Tr("Die Datensicherung Ihrer Konfiguration\n%1\nkonnte nicht geschrieben werden.")
                           .arg(zip.FileName);
        if (!zip.Error.isEmpty())
            text += QLatin1Char('\n') + zip.Error;
        if (messages)
            messages->Show(Tr("Backup"), text, TMsgDlgType::Error);
        WriteLog(text);
        return QString();
    }
    // The message names the folder and the file and offers to show the folder.
    if (messages)
        TellWrittenFiles(messages->Window,
                         {Tr("Backup"),
                          Tr("Es wurde eine Datensicherung Ihrer Konfiguration unter:\n%1\n%2\nabgelegt.")
                              .arg(IncludeTrailingPathDelimiter(backupFolder), QFileInfo(zip.FileName).fileName()),
                          TMsgDlgType::Information},
                         FolderOfFile(zip.FileName));
    else
        WriteLog(QStringLiteral("Backup:%1 angelegt").arg(zip.FileName));
    // This is the full path as ZipFilesWithTimestamp reports it, including any " V1"-style suffix
    // it chose.
    return zip.FileName;
}

namespace {
// A case-insensitive substring match: "UserPassword", "ApiToken" and also "Passage" all count as
// secrets.
bool NamesASecret(const QString& name)
{
    static const QRegularExpression secret(QStringLiteral("pass|kennwort|token|secret|geheim"),
                                           QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// Blanks every value of e (and of its children) when it lies below a secret's
// name; in every other value the password of a connection string is masked
// (a file of an older version keeps it in its data-source field).
void BlankSecrets(QDomElement e, bool secret)
{
    // Once an element counts as secret, every element below it inherits that status through the
    // recursion, whatever the child's own name.
    secret = secret || NamesASecret(e.tagName());
    const QDomNamedNodeMap attributes = e.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        QDomAttr a = attributes.item(i).toAttr();
        // Attributes are judged by their own name as well as by the inherited flag.
        if (secret || NamesASecret(a.name()))
            a.setValue(QString());
        else
            a.setValue(MaskConnectionPasswords(a.value()));
    }
    // Only element, text and CDATA children are visited; comments and processing instructions keep
    // their text.
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            BlankSecrets(n.toElement(), secret);
        else if (n.isText() || n.isCDATASection())
            n.setNodeValue(secret ? QString() : MaskConnectionPasswords(n.nodeValue()));
    }
}
}

QByteArray SettingsWithoutSecrets(const QByteArray& settings)
{
    QDomDocument doc;
    // Unparsable input gives an empty result, and UploadConfigurationArchive treats that as a
    // refusal to send the settings.
    if (!doc.setContent(settings))
        return QByteArray();
    BlankSecrets(doc.documentElement(), false);
    // The document is serialised again with an indent of two, so the bytes differ from the input
    // even where nothing was blanked.
    return doc.toByteArray(2);
}

// Unlike BackupConfiguration, the settings are always saved first whenever a saver exists. Any
// failing step aborts the whole archive instead of packing original files.
QString UploadConfigurationArchive(const TConfigFiles* config, TDBConfig* database, const QString& folder)
{
    if (!config)
        return QString();
    if (config->SaveSettings)
        config->SaveSettings();
    QVector<TZipEntry> files;
    const QString mainFile = config->SettingsFile;
    if (OwnFileExists(mainFile)) {
        QFile original(mainFile);
        const QByteArray blanked = original.open(QIODevice::ReadOnly) ? SettingsWithoutSecrets(original.readAll())
                                                                      : QByteArray();
        // A settings file that cannot be read cleanly is not sent at all.
        if (blanked.isEmpty()) {
            WriteLog(QStringLiteral("Upload: die Einstellungsdatei <%1> ist nicht lesbar").arg(mainFile));
            return QString();
        }
        const QString copy = IncludeTrailingPathDelimiter(folder) + QFileInfo(mainFile).fileName();
        // The blanked copy goes into the caller's folder as owner-only; the original settings file
        // is left untouched.
        if (!WriteWholeFile(copy, blanked, nullptr, TFileAccess::OwnerOnly))
            return QString();
        files.append({copy, false});
    }
    if (database && OwnFileExists(database->Path)) {
        // Unlike the backup, a failed snapshot aborts here, so the live database file is never
        // packed.
        const QString snapshot = SnapshotDatabase(*database, folder);
        if (snapshot.isEmpty())
            return QString();
        files.append({snapshot, false});
    }
    if (files.isEmpty())
        return QString();
    // No suffix is added. The archive lands in the same folder as the copies it packs.
    const RZipResult zip = ZipFilesWithTimestamp(files, IncludeTrailingPathDelimiter(folder),
                                                 QStringLiteral("Config_") + config->FileVersion,
                                                 config->StoTax, TFileAccess::OwnerOnly);
    return zip.Written ? zip.FileName : QString();
}
