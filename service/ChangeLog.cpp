/*
 * Keeps the update state of one product in ChangeLog.xml in its folder, asks the update service
 * about new versions, and downloads, checks and starts an installer. The state keys live under
 * RootName/Globals and are read and written through the one key list in StateKeys. The version
 * rows are written to the same file, and only after RefreshVersions has filled them from the
 * service. An update runs in a fixed order: PrepareUpdateFolder, AcceptOffer, the download,
 * CheckedInstaller and StartInstaller. Each step can end the update, and the last one ends the
 * program once the installer runs. The installation data comes through the Installation callback
 * when one is set, and otherwise from the program's own folder and built-in version.
 */
#include "service/ChangeLog.h"

#include "service/COMMySQL.h"
#include "service/ConfigBackup.h"
#include "service/ProgramStarter.h"
#include "base/AppEnv.h"
#include "base/DayNumbers.h"
#include "base/FileFunctions.h"
#include "settings/Flags.h"
#include "settings/GloHttp.h"
#include "settings/GlobalCommon.h"
#include "settings/InstallDefaults.h"
#include "settings/KnowledgeBase.h"
#include "base/Log.h"
#include "base/MemTable.h"
#include "base/MemTableXML.h"
#include "base/Progress.h"
#include "base/XMLConfig.h"
#include "taxrules/ConfigDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

namespace {
QString Tr(const char* text)
{
    // The texts are looked up under the "unclasschangelog" context, so translations must be filed
    // under that name.
    return QCoreApplication::translate("unclasschangelog", text);
}

const QString kSoftwareUpdate = QStringLiteral("Software Update");

}

QString UpdateHelpAddress(const QString& anchor)
{
    // The anchor is added as given, so it has to bring its own "#".
    return ServiceBaseAddress() + QStringLiteral("/doku.php?id=common:changelog") + anchor;
}

QString UpdateVirusScannerHintText()
{
    return Tr("Falls es zu Problemen beim Aktualisieren der Schnittstelle kommt,\ndeaktivieren Sie bitte Ihren "
              "Virenscanner.\nDieser verhindert unter Umständen den Download der neuen Version\noder die Ausführung "
              "der Installationsroutine.\n\nFalls es dann immer noch nicht funktioniert, deaktivieren Sie bitte\ndie "
              "Windows Firewall.\nHilfe hierzu finden Sie auf unserer Wiki Seite.");
}

namespace {

// A date as a whole day number (days since 30.12.1899), rounded to the nearest day.
int StoredDay(const QDateTime& moment)
{
    // An invalid moment is stored as 0, and DayFromStore turns 0 back into an invalid QDateTime,
    // so "no date" survives a save and a load. A day read back always starts at midnight.
    return moment.isValid() ? int(qRound64(DateTimeToDays(moment))) : 0;
}

QDateTime DayFromStore(int days)
{
    return days == 0 ? QDateTime() : QDateTime(DaysToDate(days), QTime(0, 0));
}

// The keys of the state, each named once, with the defaults of d: read with a
// TStateRead, written with a TStateWrite.
template <class TKeys, class TState>
void StateKeys(TKeys& k, TState& s, const TChangeLogState& d)
{
    // Day keys go to the file as whole day numbers. The other keys are stored with the type of
    // their field.
    k.Day("LastActualization", s.LastActualization, d.LastActualization);
    k.Day("LastUpdateSearch", s.LastUpdateSearch, d.LastUpdateSearch);
    k.Value("AutoSearch", s.AutoSearch, d.AutoSearch);
    k.Value("FTPDownload", s.FTPDownload, d.FTPDownload);
    k.Value("LastVersion", s.LastVersion, d.LastVersion);
    k.Value("UpdateTyp", s.UpdateTyp, d.UpdateTyp);
}

QString StatePath(const QString& rootName, const char* key)
{
    // For the key "AutoSearch" this gives RootName + "/Globals/AutoSearch/Value".
    return rootName + QStringLiteral("/Globals/") + QLatin1String(key) + QStringLiteral("/Value");
}

struct TStateRead {
    const TXMLConfig& Config;
    const QString& RootName;

    void Day(const char* key, QDateTime& field, const QDateTime& defaultValue) const
    {
        // A key missing from the file gives the default. A default with no date reads back as no
        // date.
        field = DayFromStore(Config.GetValue(StatePath(RootName, key), StoredDay(defaultValue)));
    }
    template <class T>
    void Value(const char* key, T& field, const T& defaultValue) const
    {
        field = Config.GetValue(StatePath(RootName, key), defaultValue);
    }
};

struct TStateWrite {
    TXMLConfig& Config;
    const QString& RootName;

    // The default is ignored when writing, because every key is written with its current value.
    void Day(const char* key, const QDateTime& value, const QDateTime&)
    {
        Config.SetValue(StatePath(RootName, key), StoredDay(value));
    }
    template <class T>
    void Value(const char* key, const T& value, const T&)
    {
        Config.SetValue(StatePath(RootName, key), value);
    }
};

qlonglong VersionNumber(const QString& digits)
{
    // This gives -1 for text that is no whole number, such as "" or "1.03". A stored version that
    // cannot be read therefore counts as older than any running version.
    bool ok = false;
    const qlonglong n = digits.trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

QString FileSha256(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    // The hex text is lowercase and matches the lowered expected sum. A file that cannot be opened
    // gives an empty text, which never matches a non-empty sum.
    return QString::fromLatin1(hash.result().toHex());
}

const QString kInstallerFolderPrefix = QStringLiteral("install-");

// A copy of the downloaded installer in a new folder that only this user may
// write (and the copy only this user may change); empty when none could be made.
QString PrivateInstallerCopy(const QString& download)
{
    // The folder is created next to the download with a random ending. A failure before
    // setAutoRemove(false) lets QTemporaryDir delete the folder on return.
    QTemporaryDir folder(IncludeTrailingPathDelimiter(QFileInfo(download).absolutePath()) + kInstallerFolderPrefix
                         + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        return QString();
    const QString copy = folder.filePath(QFileInfo(download).fileName());
    if (!QFile::copy(download, copy)
        || !QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QString();
    // Without this the folder, and the copy in it, would be deleted when this function returns.
    folder.setAutoRemove(false);
    return copy;
}

void RemoveInstallerCopy(const QString& installer)
{
    // This removes the whole folder of the installer, so it may only be given paths made by
    // PrivateInstallerCopy.
    QDir(QFileInfo(installer).absolutePath()).removeRecursively();
}

// Folders of earlier installer copies (their installers have run by now).
void RemoveOldInstallerCopies(const QString& updateFolder)
{
    const QDir dir(updateFolder);
    for (const QString& name : dir.entryList({kInstallerFolderPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

void CopyRows(TMemTable& from, TMemTable& to)
{
    // The target is emptied first. Fields are matched by name, so the two tables may list their
    // fields in a different order.
    to.EmptyTable();
    to.Open();
    for (int r = 0; r < from.RecordCount(); ++r) {
        const TMemRecord rec = from.RecordAt(r);
        to.Append();
        for (int f = 0; f < from.FieldCount(); ++f)
            to.SetValue(to.FindField(from.FieldDef(f).Name), rec.Value(f));
        to.Post();
    }
    to.First();
}
}

TChangeLog::TChangeLog(int productId, const QString& folder)
    : Folder(IncludeTrailingPathDelimiter(folder)), ProductId(productId)
{
    // The table gets its fields at once, so LoadState and RefreshVersions find them defined.
    VersionTable = std::make_unique<TMemTable>();
    DefineVersionFields(*VersionTable);
}

TChangeLog::~TChangeLog() = default;

QString TChangeLog::FileName() const
{
    return Folder + QStringLiteral("ChangeLog.xml");
}

QString TChangeLog::RunningVersion() const
{
    // Without an installation, the version built into the program is used.
    return Installation ? Installation().Files.FileVersion
                        : TGlobalCommon::FormatFileVersion(QStringLiteral(BELLWYN_VERSION));
}

QString TChangeLog::RunningVersionDigits() const
{
    // "1.03.07" becomes "10307", the form LastVersion is kept in.
    return RunningVersion().remove(QLatin1Char('.'));
}

void TChangeLog::ReadState()
{
    const TChangeLogState d;
    TChangeLogState& state = *this;
    if (QFileInfo::exists(FileName())) {
        TXMLConfig config;
        // The defaults copied into d fill in every key the file lacks.
        config.Open(FileName());
        TStateRead keys{config, RootName};
        StateKeys(keys, state, d);
    } else {
        // A new installation: nothing checked yet, and the running version is the one installed.
        state = d;
        // With no file yet, the running version counts as the one installed, so LoadState sees no
        // change.
        LastVersion = RunningVersionDigits();
        UpdateTyp = QStringLiteral("install");
    }
}

bool TChangeLog::WriteState()
{
    TXMLConfig config;
    QString error;
    // A file that cannot be opened is only logged. The state is still written, and Flush decides
    // the result.
    if (!config.Open(FileName(), &error))
        WriteLog(QStringLiteral("Die Changelog-Datei konnte nicht gelesen werden:") + FileName() + QStringLiteral(" ")
                 + error);
    TStateWrite keys{config, RootName};
    // TStateWrite ignores the defaults, so a fresh TChangeLogState is enough here.
    StateKeys(keys, static_cast<const TChangeLogState&>(*this), TChangeLogState());
    if (!config.Flush(&error)) {
        WriteLog(QStringLiteral("Die Changelog-Datei konnte nicht geschrieben werden: ") + error);
        return false;
    }
    return true;
}

bool TChangeLog::Save(bool withTable)
{
    bool ok = WriteState();
    // Tag 1 is set only by RefreshVersions, and LoadState resets it to 0. A table that was only
    // loaded is therefore never written back.
    if (withTable && VersionTable->Tag() == 1) {
        QString error;
        if (!WriteXmlRows(FileName(), *VersionTable, RootName, &error)) {
            WriteLog(QStringLiteral("Die Changelog-Datei konnte nicht geschrieben werden: ") + error);
            ok = false;
        }
    }
    return ok;
}

bool TChangeLog::LoadState()
{
    // The running version does not depend on the state, so it can be read before ReadState changes
    // any field.
    const QString running = RunningVersionDigits();
    ReadState();
    const TXmlRowsResult rows = LoadXmlRowsWithKey(FileName(), *VersionTable, RootName, false);
    VersionTable->SetTag(0);
    if (rows.Error) {
        WriteLog(QStringLiteral("Die Changelog-Datei konnte nicht gelesen werden:") + FileName());
        // An unreadable file is emptied from memory and deleted, so the next Save starts a new
        // file.
        VersionTable->EmptyTable();
        if (QFileInfo::exists(FileName()))
            WriteLog(QFile::remove(FileName()) ? QStringLiteral("Die Changelog-Datei wurde gelöscht.")
                                               : QStringLiteral("Die Changelog-Datei konnte nicht gelöscht werden."));
    }
    VersionTable->First();
    // Versions compare as numbers: 9999 is older than 10001.
    const qlonglong recorded = VersionNumber(LastVersion);
    const qlonglong current = VersionNumber(running);
    bool result = false;
    // Example: recorded 10301 and running 10307 is an installed update. LastVersion becomes 10307,
    // UpdateTyp is reset, and the result is false.
    if (LastVersion.isEmpty() || recorded < current) {
        LastVersion = running;
        UpdateTyp = QStringLiteral("unkown");
        Save(false);
    } else if (recorded > current) {
        result = true;
        LastVersion = running;
        Save(false);
    }
    return result;
}

bool TChangeLog::UnattendedUpdate() const
{
    return Installation && Installation().UnattendedUpdate;
}

QString TChangeLog::InstallationId() const
{
    return Installation ? Installation().InstallationId : QString();
}

std::optional<TConfigFiles> TChangeLog::ConfigFiles() const
{
    if (!Installation)
        return std::nullopt;
    return Installation().Files;
}

std::unique_ptr<TCOMMySQL> TChangeLog::NewServiceClient() const
{
    // The client shows its failures in this change log's window and progress display, so its
    // messages match the rest of this class.
    auto client = std::make_unique<TCOMMySQL>(Installation ? Installation().Proxy : nullptr);
    client->Messages = Messages;
    client->NewProgress = NewProgress;
    return client;
}

void TChangeLog::RequestTerminate()
{
    // Without a Terminate handler, the quit is queued on the event loop. It takes effect only
    // after the current call has returned.
    m_terminate = true;
    if (Dialogs.Terminate)
        Dialogs.Terminate();
    else
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}

void TChangeLog::CheckForUpdate()
{
    // The state is 2 while the question is asked. It becomes 3 when the service gives no answer or
    // the answer cannot be read, 0 for an offered update, 1 for none, and 2 again for any other
    // status.
    UpdateState = 2;
    std::unique_ptr<TCOMMySQL> client = NewServiceClient();
    const QString digits = RunningVersionDigits();
    try {
        TUpdateAnswer answer;
        if (!client->QueryUpdate(InstallationId(), ProductId, digits, answer)) {
            UpdateState = 3;
        } else if (answer.Status == QLatin1String("OK")) {
            UpdateState = 0;
            if (AutoSearch) {
                if (UnattendedUpdate()) {
                    InstallUpdate(false, true);
                } else if (Dialogs.ShowUpdateNotice) {
                    const QString message =
                        Tr("Für Ihre Schnittstelle steht eine neue Version %1 zur Verfügung.\n\nSie können das Update "
                           "direkt mit dem Button \"Update installieren\"\noder im Menüpunkt \"Updates\" durchführen.")
                            .arg(answer.Version);
                    // The user's answer to the notice decides whether later checks still search by
                    // themselves.
                    AutoSearch = Dialogs.ShowUpdateNotice(*this, message);
                }
            }
            Save(false);
        } else if (answer.Status == QLatin1String("NO UPDATE")) {
            UpdateState = 1;
            Save(false);
        } else {
            UpdateState = 2;
            Save(false);
        }
        WriteState();
    } catch (const std::exception& e) {
        // An answer that cannot be read returns here without requesting termination.
        UpdateState = 3;
        WriteLog(QStringLiteral("Update-Prüfung: ") + QString::fromUtf8(e.what()));
        return;
    }
    // "-UPDATE" runs the program as an unattended update check.
    if (UnattendedUpdate())
        RequestTerminate();
}

QString TChangeLog::UpdateFolder() const
{
    const QString config = Installation ? Installation().ConfigFolder : Folder;
    // The result has no trailing delimiter. LocalInstallerName adds one.
    return IncludeTrailingPathDelimiter(config) + QStringLiteral("update");
}

QString TChangeLog::LocalInstallerName(const QString& file) const
{
    QString name = file;
    // The first ".v" is dropped: "Setup.v10307" becomes "Setup10307.exe" in the update folder.
    const qsizetype v = name.indexOf(QStringLiteral(".v"));
    if (v >= 0)
        name.remove(v, 2);
    return IncludeTrailingPathDelimiter(UpdateFolder()) + name + QStringLiteral(".exe");
}

QString TChangeLog::InstallerParameters(bool silent) const
{
    const std::optional<TChangeLogInstallation> installation =
        Installation ? std::optional<TChangeLogInstallation>(Installation()) : std::nullopt;
    // The folder loses its trailing delimiter, so no backslash comes right before the closing
    // quote.
    const QString folder =
        ExcludeTrailingPathDelimiter(installation ? installation->ProgramFolder : TAppEnv::ProgramFolder());
    QString parameters = QStringLiteral("/DIR=\"") + folder + QLatin1Char('"');
    if (installation && installation->LocalSettings)
        parameters = QStringLiteral("/NORESTARTAPPLICATIONS ") + parameters;
    if (silent)
        parameters = QStringLiteral("/SILENT ") + parameters;
    return parameters;
}

QString TChangeLog::DownloadUpdate(IProgress* progress, TCOMMySQL& client, const QString& path, const QString& file,
                                   const QString& localFile)
{
    // The result is "http" after a complete download and empty otherwise. InstallUpdate keeps it
    // in UpdateTyp.
    return client.DownloadFile(path, file, localFile, progress);
}

QString TChangeLog::BackupConfiguration(bool showMessage, bool saveSettingsFirst, const QString& suffix)
{
    const std::optional<TConfigFiles> files = ConfigFiles();
    // The messenger is passed only when showMessage is set. Without an installation there are no
    // configuration files to pass.
    return ::BackupConfiguration(files ? &*files : nullptr, ConfigDatabase, showMessage ? &Messages : nullptr,
                                 saveSettingsFirst, suffix);
}

QString TChangeLog::UploadConfigurationArchive(const QString& folder)
{
    const std::optional<TConfigFiles> files = ConfigFiles();
    return ::UploadConfigurationArchive(files ? &*files : nullptr, ConfigDatabase, folder);
}

void TChangeLog::InstallUpdate(bool saveSettingsFirst, bool silent)
{
    // "-UPDATE" runs without anybody to ask.
    const bool unattended = silent || UnattendedUpdate();
    PrepareUpdateFolder();
    std::unique_ptr<TCOMMySQL> client = NewServiceClient();
    const QString digits = RunningVersionDigits();
    TUpdateAnswer answer;
    QString path;
    QString file;
    if (!AcceptOffer(*client, digits, silent, unattended, answer, path, file))
        return;

    const QString localFile = LocalInstallerName(file);
    {
        // The progress window lives only in this block, so it is closed before the installer is
        // checked or started.
        std::unique_ptr<IProgress> progress = MakeProgress(NewProgress, Tr("Software-Download"));
        progress->SetText(Tr("Download der Version") + QLatin1Char(' ') + answer.Version);
        // The path gets a "/" in front and "64" at the end. Example: path "update" becomes
        // "/update64", and DownloadFile requests base + "download/update64/" + file.
        UpdateTyp = DownloadUpdate(progress.get(), *client, QStringLiteral("/") + path + QStringLiteral("64"), file,
                                   localFile);
    }
    // Only a complete download is installed (the client has told why not).
    if (UpdateTyp.isEmpty())
        return;

    const QString installer = CheckedInstaller(localFile, answer.SHA256, unattended);
    if (installer.isEmpty()) {
        // UpdateTyp is cleared, so a download whose installer was refused is not recorded as done.
        UpdateTyp.clear();
        return;
    }
    StartInstaller(installer, answer.Version, digits, saveSettingsFirst, silent);
}

void TChangeLog::PrepareUpdateFolder()
{
    OwnForceDirectories(UpdateFolder(), [this](const TUserMessage& m) {
        Messages.Show(m.Caption, m.Text, m.Type);
        return m.Buttons.value(0);
    });
    // Downloads and the installer copies are nobody else's business.
    QFile::setPermissions(UpdateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The copies left by earlier runs can go now, because their installers have already been
    // started.
    RemoveOldInstallerCopies(UpdateFolder());
}

bool TChangeLog::AcceptOffer(TCOMMySQL& client, const QString& digits, bool silent, bool unattended,
                             TUpdateAnswer& answer, QString& path, QString& file)
{
    // Asked for by the user: a service out of reach is told as the change log tells it.
    if (!client.QueryUpdate(InstallationId(), ProductId, digits, answer, !unattended))
        return false;
    if (answer.Status == QLatin1String("NO UPDATE")) {
        // silent hides only this message. The virus scanner hint below is hidden only in an
        // unattended update.
        if (!silent)
            Messages.Show(QStringLiteral("Update"), Tr("Zur Zeit sind keine Updates verfügbar!"),
                          TMsgDlgType::Information);
        return false;
    }
    if (answer.Status != QLatin1String("OK"))
        return false;

    if (!UnattendedUpdate()) {
        if (Dialogs.ShowVirusScannerHint)
            Dialogs.ShowVirusScannerHint();
        else
            Messages.Show(kSoftwareUpdate, UpdateVirusScannerHintText(), TMsgDlgType::Information);
    }
    // The service names a folder and a file, nothing more.
    path = TCOMMySQL::BareName(answer.Path);
    file = TCOMMySQL::BareName(answer.File);
    if (path.isEmpty()) {
        Messages.Show(kSoftwareUpdate, Tr("Es wurde kein Pfad übermittelt.\nDas Update ist nicht möglich."),
                      TMsgDlgType::Warning);
        return false;
    }
    if (file.isEmpty()) {
        Messages.Show(QString(), Tr("Es wurde kein Dateiname übermittelt.\nDas Update ist nicht möglich."),
                      TMsgDlgType::Custom);
        return false;
    }
    return unattended
        || Messages.Ask(kSoftwareUpdate,
                        Tr("Es wurde die Version %1 gefunden!\nSoll dies installiert werden?").arg(answer.Version));
}

QString TChangeLog::CheckedInstaller(const QString& localFile, const QString& sha256, bool unattended)
{
    // The installer is checked and started from a copy in a new folder only
    // this user can write, so nothing can replace it between check and start.
    const QString installer = PrivateInstallerCopy(localFile);
    // The download is deleted whether or not the copy succeeded. Only the private copy is used
    // from here on.
    QFile::remove(localFile);
    if (installer.isEmpty()) {
        const QString text = Tr("Das Update\n%1\nkonnte nicht zur Installation bereitgelegt werden.").arg(localFile);
        if (!unattended)
            Messages.Show(kSoftwareUpdate, text, TMsgDlgType::Error);
        WriteLog(text);
        return QString();
    }
    // The server's sum is trimmed and lowered, so upper-case hex from the service still matches.
    const QString expected = sha256.trimmed().toLower();
    if (!expected.isEmpty()) {
        if (FileSha256(installer) != expected) {
            const QString text = Tr("Die heruntergeladene Datei\n%1\nist nicht die angekündigte (Prüfsumme "
                                    "falsch).\nDas Update wird nicht installiert.")
                                     .arg(localFile);
            if (!unattended)
                Messages.Show(kSoftwareUpdate, text, TMsgDlgType::Error);
            WriteLog(text);
            RemoveInstallerCopy(installer);
            return QString();
        }
        return installer;
    }
    const QString text = Tr("Der Update-Dienst hat keine Prüfsumme für die Datei\n%1\n(%2 Bytes) "
                            "übermittelt.")
                             .arg(QFileInfo(localFile).fileName())
                             .arg(QFileInfo(installer).size());
    // Nobody can be asked in an unattended run: an unchecked installer is
    // started only on the user's explicit yes.
    if (unattended
        || !Messages.Ask(kSoftwareUpdate, text + Tr("\nSoll sie trotzdem installiert werden?"), TMsgDlgType::Warning)) {
        WriteLog(text + QStringLiteral(" Das Update wird nicht installiert."));
        RemoveInstallerCopy(installer);
        return QString();
    }
    return installer;
}

void TChangeLog::StartInstaller(const QString& installer, const QString& version, const QString& digits,
                                bool saveSettingsFirst, bool silent)
{
    // A failed backup is only logged and does not stop the update.
    if (BackupConfiguration(false, saveSettingsFirst).isEmpty())
        WriteLog(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden"));
    WriteLog(QStringLiteral("Install Update:") + installer);
    if (RunElevated(installer, InstallerParameters(silent))) {
        if (silent)
            WriteLog(QStringLiteral("Silent Update to ") + version);
        // The version that ran before the installer is recorded. On the next start, LoadState sees
        // a newer running version and records it.
        LastVersion = digits;
        Save(false);
        RequestTerminate();
    } else {
        Messages.Show(QStringLiteral("Update"), Tr("Das Update\n%1\nkonnte nicht gestartet werden!").arg(installer),
                      TMsgDlgType::Warning);
        // When the installer starts, the copy stays in place. PrepareUpdateFolder removes it on a
        // later update.
        RemoveInstallerCopy(installer);
    }
}

bool TChangeLog::RefreshVersions(const QDate& since)
{
    std::unique_ptr<TCOMMySQL> client = NewServiceClient();
    // The rows are read into a separate table, so a failed or unreadable answer leaves
    // VersionTable as it was.
    TMemTable fresh;
    DefineVersionFields(fresh);
    bool ok = false;
    try {
        // The changes are read only when the versions were read. Both must succeed.
        ok = client->ReadVersions(ProductId, since, fresh) && client->ReadChanges(ProductId, since, fresh);
    } catch (const std::exception& e) {
        const QString text = Tr("Die Antwort des Update-Dienstes konnte nicht gelesen werden:\n%1")
                                 .arg(QString::fromUtf8(e.what()));
        Messages.Show(QStringLiteral("Internet"), text, TMsgDlgType::Error);
        WriteLog(text);
        ok = false;
    }
    if (!ok)
        return false;
    CopyRows(fresh, *VersionTable);
    // Tag 1 marks the rows as fresh, so Save(true) writes them to the file along with the state.
    VersionTable->SetTag(1);
    LastActualization = QDateTime(TAppEnv::Today(), QTime(0, 0));
    Save(true);
    return true;
}
