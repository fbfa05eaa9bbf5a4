// The temporary database of a read and the archive "OSS.db".
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"

#include "base/Log.h"
#include "base/Progress.h"
#include "base/FileFunctions.h"
#include "base/FileSetJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTimeZone>
#include <QUuid>

namespace {

// Caption of every message box shown by this code.
const QString kCaption = QStringLiteral("OSS");

// Schema of the scratch table a read fills. CopyRunRows copies each of its columns except ID into
// the archive's ORDERDETAIL, where CLIENT and EXPORT are added and a new ID is assigned.
const char* const kTempTable =
    "CREATE TABLE \"ORDERDETAIL\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"DOCNO\" varchar(100), "
    "\"ISOTARGET\" varchar(5), \"ISOSOURCE\" varchar(5), \"CUR\" varchar(5), \"WAWIKEY\" varchar(100), \"VALUE\" real, "
    "\"TAXVALUE\" real, \"TAX\" real, \"DOCDATE\" DATETIME, \"TAXTYPE\" varchar(20), EXCHRATE real, CORRECTION "
    "smallint)";

// The bill lists of the read (TOSSBillList in LIST, VALUE in cents).
const char* const kBillTable =
    "CREATE TABLE \"BILL\"( \"ID\" integer NOT NULL PRIMARY KEY, \"LIST\" smallint, \"BILLNO\" varchar(100), "
    "\"DATE\" DATETIME, \"ISOTAX\" varchar(100), \"TAX\" real, \"VALUE\" integer, \"CUR\" varchar(5))";

// The documents of the read in the OSS sums (their keys).
const char* const kReportedTable = "CREATE TABLE \"REPORTED\"( \"WAWIKEY\" varchar(100) NOT NULL PRIMARY KEY) WITHOUT ROWID";

// Lets go of a scratch database's connection, its open transaction rolled back.
void CloseScratchConnection(QString& name)
{
    // An empty name means the connection was already let go, so a second call returns at once.
    if (name.isEmpty())
        return;
    {
        // The handle lives in its own block so it is destroyed before removeDatabase; Qt warns
        // when a connection is removed while a QSqlDatabase still refers to it. Passing false
        // keeps a closed connection from being reopened here.
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            db.rollback();
            db.close();
        }
    }
    // Clearing the name makes TempConnection and ListsConnection return an invalid QSqlDatabase
    // from now on.
    QSqlDatabase::removeDatabase(name);
    name.clear();
}

// Commits what a scratch database holds so far and opens the next transaction;
// the first failure is kept in `failure`.
void CommitScratch(QSqlDatabase db, QString& failure)
{
    // Only the first failure is kept, so a later one cannot hide the cause; CountRunRows refuses
    // to archive once this text is set.
    if (!db.commit() && failure.isEmpty())
        failure = db.lastError().text();
    // A new transaction is begun even after a failed commit, so the inserts that follow still run
    // inside one.
    db.transaction();
}

} // namespace

// Turns an EXPORTDATE read from the archive into local time as "dd.MM.yyyy HH:mm:ss". Only the
// first 19 characters are parsed, so fractional seconds or a zone suffix are ignored. Text that
// matches neither pattern is returned unchanged.
QString OSSExportDateText(const QVariant& stored)
{
    // The archive keeps the database's CURRENT_TIMESTAMP, which is UTC.
    QString text = stored.toString();
    QDateTime utc = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The second pattern accepts the ISO form with a 'T' between date and time.
    if (!utc.isValid())
        utc = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!utc.isValid())
        return text;
    // fromString yields a local time. setTimeZone keeps the same clock reading but marks it as
    // UTC, so toLocalTime then shifts it by the local offset.
    utc.setTimeZone(QTimeZone::utc());
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// Passing false returns the registered connection without reopening it; with no temp database the
// result is an invalid QSqlDatabase.
QSqlDatabase TOSS::TempConnection() const
{
    return m_tempConnectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_tempConnectionName, false);
}

QString TOSS::TempFilePath() const
{
    // TempFileName is cleared by DropTempDatabase, so an empty path means no scratch file exists.
    return TempFileName.isEmpty() ? QString() : ArchiveFolder + QLatin1Char('/') + TempFileName;
}

// Until CreateTempDatabase has set ArchiveFolder, the folder is derived from the config folder, or
// from the working directory when that is empty.
QString TOSS::ArchiveFile() const
{
    QString folder = ArchiveFolder;
    if (folder.isEmpty())
        folder = Settings.ConfigFolder.isEmpty() ? QDir::currentPath() + QStringLiteral("/Archiv")
                                                 : Settings.ConfigFolder + QStringLiteral("Archiv");
    return folder + QStringLiteral("/OSS.db");
}

// Sets up the scratch database of one run. A new GUID names the file and the connection, and later
// marks the run's OSSEXPORT row. The file is left with an open transaction, which CommitTemp
// commits and reopens. On failure the error is logged and shown, everything is dropped, and false
// is returned.
bool TOSS::CreateTempDatabase()
{
    // CopyRunRows and the journal check both find the run's export row by this GUID.
    RunGuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString folder = Settings.ConfigFolder.isEmpty() ? QDir::currentPath() : Settings.ConfigFolder;
    folder = QDir::cleanPath(folder);
    // The config folder is created first, then its Archiv subfolder. After a failure the loop
    // stops after one message and the code goes on; a failing open below is reported in its own
    // message.
    for (const QString& f : {folder, folder + QStringLiteral("/Archiv")}) {
        QString reason;
        if (!MakeFolderPath(f, &reason)) {
            Messages.Show(QStringLiteral("Installation"),
                          QStringLiteral("Das Verzeichnis <%1> kann nicht erstellt werden:\n%2").arg(f, reason),
                          TMsgDlgType::Error);
            break;
        }
    }
    // Once set, ArchiveFile uses this folder instead of its fallback.
    ArchiveFolder = folder + QStringLiteral("/Archiv");
    TempFileName = RunGuid + QStringLiteral("-temp.db");
    m_tempConnectionName = QStringLiteral("oss_temp_") + RunGuid;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_tempConnectionName);
        db.setDatabaseName(TempFilePath());
        // The query is bound to the connection before it opens. Its error text is used only when
        // the database is open; otherwise the open error is used.
        QSqlQuery q(db);
        // A scratch file of one run: it needs no protection against power loss.
        if (!db.open() || !q.exec(QStringLiteral("PRAGMA synchronous = OFF"))
            || !q.exec(QString::fromLatin1(kTempTable)) || !db.transaction())
            error = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }
    // DropTempDatabase clears the connection name and file name, so later steps see no temp
    // database.
    if (!error.isEmpty()) {
        WriteLog(QStringLiteral("OSS: temporäre Datenbank ") + TempFilePath() + QStringLiteral(" nicht angelegt: ") + error);
        Messages.Show(kCaption,
                      QStringLiteral("Die temporäre OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2\n"
                                     "Die Belege werden nicht verarbeitet, es wird nichts archiviert.")
                          .arg(TempFilePath(), error),
                      TMsgDlgType::Error);
        DropTempDatabase();
        return false;
    }
    return true;
}

void TOSS::DropTempDatabase()
{
    // The prepared insert goes first, because a statement still tied to the connection would keep
    // it in use while CloseScratchConnection removes it.
    m_tempInsert.reset();
    CloseScratchConnection(m_tempConnectionName);
    // Closing rolls back but leaves the file on disk, so it is deleted here; this must happen
    // before TempFileName is cleared, since the path is built from it.
    if (!TempFileName.isEmpty())
        QFile::remove(TempFilePath());
    TempFileName.clear();
}

// Opens this engine's lists database on first use and returns true if it is already open. A
// recorded error makes later calls fail at once until EmptyLists clears it.
bool TOSS::OpenLists()
{
    if (HasLists())
        return true;
    if (!m_listsError.isEmpty())
        return false;
    // QTemporaryFile replaces XXXXXX with unique characters, and open() creates the file.
    m_listsFile = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("bellwyn-oss-XXXXXX.db")));
    if (!m_listsFile->open()) {
        m_listsError = m_listsFile->errorString();
    } else {
        m_listsFile->close(); // SQLite opens it itself; the object removes it at the end
        // A fresh UUID keeps the connection name unique, so two engines never share a connection.
        m_listsConnectionName = QStringLiteral("oss_lists_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_listsConnectionName);
        db.setDatabaseName(m_listsFile->fileName());
        QSqlQuery q(db);
        // Scratch space of one engine: no journal, and it never waits for the disk.
        if (!db.open() || !q.exec(QStringLiteral("PRAGMA journal_mode = OFF"))
            || !q.exec(QStringLiteral("PRAGMA synchronous = OFF")) || !q.exec(QString::fromLatin1(kBillTable))
            || !q.exec(QString::fromLatin1(kReportedTable)) || !db.transaction())
            m_listsError = db.isOpen() ? q.lastError().text() : db.lastError().text();
    }
    // DropLists frees the connection and deletes the file, but m_listsError stays set so the next
    // OpenLists returns false.
    if (!m_listsError.isEmpty()) {
        WriteLog(QStringLiteral("OSS: Belegliste ") + m_listsFile->fileName() + QStringLiteral(" nicht angelegt: ") + m_listsError);
        DropLists();
        return false;
    }
    return true;
}

QSqlDatabase TOSS::ListsConnection() const
{
    return m_listsConnectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_listsConnectionName, false);
}

// Empties both lists for a new read. Clearing the remembered error here lets a later OpenLists try
// again after an earlier failure.
void TOSS::EmptyLists()
{
    ReleaseBillModels();
    m_listsError.clear();
    if (!HasLists())
        return;
    QSqlDatabase db = ListsConnection();
    QSqlQuery q(db);
    // A file that cannot be emptied is replaced by a new one at the next row.
    if (!q.exec(QStringLiteral("Delete from \"BILL\"")) || !q.exec(QStringLiteral("Delete from \"REPORTED\""))
        || !db.commit() || !db.transaction()) {
        WriteLog(QStringLiteral("OSS: Belegliste nicht geleert: ") + q.lastError().text());
        DropLists();
    }
}

// Commits the lists and begins a new transaction. A commit failure is stored in m_tempFailure, the
// same text that CountRunRows checks before archiving.
void TOSS::CommitLists()
{
    if (!HasLists())
        return;
    CommitScratch(ListsConnection(), m_tempFailure);
}

void TOSS::DropLists()
{
    // Statements go before the connection they use. m_listsFile is reset last, so the file is
    // deleted only after SQLite has closed it.
    ReleaseBillModels();
    m_billInsert.reset();
    m_reportedInsert.reset();
    m_reportedLookup.reset();
    CloseScratchConnection(m_listsConnectionName);
    m_listsFile.reset();
}

void TOSS::CommitTemp()
{
    // Without a temp database there is nothing to commit.
    if (!HasTempDatabase())
        return;
    CommitScratch(TempConnection(), m_tempFailure);
}

// Prepares for a new read. It clears the archived flag so ArchiveExport accepts the run again,
// empties the scratch table or creates a new database, and then calls EmptyTables.
void TOSS::ResetTempDatabase()
{
    m_runArchived = false;
    if (HasTempDatabase()) {
        // Rows of the read before that stayed would be archived with this one.
        QSqlDatabase db = TempConnection();
        QSqlQuery q(db);
        // The commit ends the transaction that was left open. A new one is begun only when the
        // delete and the commit both succeed.
        const bool emptied = q.exec(QStringLiteral("Delete from \"ORDERDETAIL\"")) && db.commit();
        // The query's error is preferred; when the delete succeeded, the commit's error is used.
        const QString error = emptied ? QString() : (q.lastError().isValid() ? q.lastError() : db.lastError()).text();
        if (emptied) {
            db.transaction();
        } else {
            WriteLog(QStringLiteral("OSS: temporäre Datenbank ") + TempFilePath() + QStringLiteral(" nicht geleert: ") + error);
            Messages.Show(kCaption,
                          QStringLiteral("Die temporäre OSS-Datenbank\n%1\nkonnte nicht geleert werden:\n%2\n"
                                         "Die Belege werden nicht verarbeitet, es wird nichts archiviert.")
                              .arg(TempFilePath(), error),
                          TMsgDlgType::Error);
            DropTempDatabase();
        }
    } else {
        // With no temp database, a new one with a new GUID is created; CreateTempDatabase reports
        // its own failure, and its result is not checked here. Emptying, by contrast, keeps the
        // file and its GUID.
        CreateTempDatabase();
    }
    EmptyTables();
}

// Returns an empty string when this client's quarter is not yet in the archive, and also when the
// file is missing or the count query fails. Otherwise it returns the warning plus one line per
// earlier export with its user and local time, ordered by date and then ID.
QString TOSS::CheckAlreadyExported(int quarter, int year)
{
    QString result;
    const QString file = ArchiveFile();
    if (!QFileInfo::exists(file))
        return result;
    TOSSDatabase archive(file, QStringLiteral("oss_check"));
    if (!archive.Open())
        return result;
    QSqlQuery q(archive.Db());
    const QString where = QStringLiteral("Where (\"CLIENT\" = :CLIENT)\nand (\"YEAR\" = :YEAR)\nand (\"QUARTER\" = :QUARTER)");
    // Both queries share the WHERE clause, so the same three values are bound again after each
    // prepare.
    const auto bind = [&] {
        q.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
        q.bindValue(QStringLiteral(":YEAR"), year);
        q.bindValue(QStringLiteral(":QUARTER"), quarter);
    };
    q.prepare(QStringLiteral("select count(*) as anzahl from OSSEXPORT\n") + where);
    bind();
    if (!q.exec() || !q.next() || q.value(0).toInt() <= 0)
        return result;
    result = QStringLiteral("Das Quartal wurde schon exportiert!");
    q.prepare(QStringLiteral("select * from OSSEXPORT\n") + where + QStringLiteral("\norder by EXPORTDATE, ID"));
    bind();
    if (q.exec())
        while (q.next())
            result += QStringLiteral("\nBenutzer:") + q.value(QStringLiteral("USER")).toString() + QStringLiteral(" am:")
                      + OSSExportDateText(q.value(QStringLiteral("EXPORTDATE")));
    return result;
}

// Returns the stored version of the module. If the query fails, or finds no row or a null value,
// the module is written as version 0 and 0 is returned.
int TOSS::GetModuleVersion(QSqlDatabase& db, const QString& module)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select VERSION from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"));
    q.bindValue(QStringLiteral(":MODUL"), module);
    if (q.exec() && q.next() && !q.value(0).isNull())
        return q.value(0).toInt();
    SetModuleVersion(db, module, 0);
    return 0;
}

// Checks for a row by count, then updates or inserts it. The commit covers everything pending in
// the caller's transaction, not only this row. On failure that work is rolled back. A new
// transaction is always begun, so the caller keeps one open transaction.
bool TOSS::SetModuleVersion(QSqlDatabase& db, const QString& module, int version)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) as anzahl from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"));
    q.bindValue(QStringLiteral(":MODUL"), module);
    const bool exists = q.exec() && q.next() && q.value(0).toInt() > 0;
    q.prepare(exists ? QStringLiteral("UPDATE \"VERSION\" SET \"VERSION\" = :VERSION WHERE(\"MODUL\" = :MODUL)")
                     : QStringLiteral("INSERT INTO \"VERSION\" (\"MODUL\", \"VERSION\") values (:MODUL, :VERSION)"));
    q.bindValue(QStringLiteral(":MODUL"), module);
    q.bindValue(QStringLiteral(":VERSION"), version);
    bool ok = q.exec();
    if (ok)
        ok = db.commit();
    else
        db.rollback();
    db.transaction();
    return ok;
}

// Brings the archive to version 3 by running, in order, the steps for each version above the
// stored one. For example, at stored version 1 it adds DOCDATE and EXCHRATE, then CORRECTION, and
// sets CORRECTION to 0 in the old rows. All steps and the version bump share one transaction.
bool TOSS::UpgradeArchiveSchema(QSqlDatabase& db, QString* error)
{
    const int version = GetModuleVersion(db, QStringLiteral("OSS"));
    QStringList steps;
    if (version < 1)
        steps << QStringLiteral("CREATE TABLE \"ORDERDETAIL\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                "\"CLIENT\" integer, \"EXPORT\" integer, \"DOCNO\" varchar(100), \"ISOTARGET\" varchar(5), "
                                "\"ISOSOURCE\" varchar(5), \"CUR\" varchar(5), \"WAWIKEY\" varchar(100), \"VALUE\" real, "
                                "\"TAXVALUE\" real, \"TAX\" real, \"TAXTYPE\" varchar(20))")
              << QStringLiteral("CREATE TABLE \"OSSEXPORT\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                "\"CLIENT\" integer, \"GUID\" varchar(100), \"USER\" varchar(100), \"EXPORTDATE\" DATETIME, "
                                "\"YEAR\" integer, \"QUARTER\" TINYINT)");
    if (version < 2)
        steps << QStringLiteral("ALTER TABLE \"ORDERDETAIL\" Add \"DOCDATE\" DATETIME")
              << QStringLiteral("ALTER TABLE \"ORDERDETAIL\" Add \"EXCHRATE\" real");
    if (version < 3)
        steps << QStringLiteral("ALTER TABLE \"ORDERDETAIL\" Add \"CORRECTION\" SMALLINT")
              << QStringLiteral("UPDATE \"ORDERDETAIL\" set \"CORRECTION\" = 0");
    // An archive already at version 3 is left untouched, with nothing committed.
    if (steps.isEmpty())
        return true;
    QSqlQuery q(db);
    for (const QString& sql : steps) {
        // SQLite keeps table creation and ALTER TABLE inside the transaction, so the rollback also
        // undoes the steps already run.
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            db.rollback();
            db.transaction();
            return false;
        }
    }
    // The new version goes with the steps: an archive is at the one version or the other.
    q.prepare(QStringLiteral("UPDATE \"VERSION\" SET \"VERSION\" = :VERSION WHERE(\"MODUL\" = :MODUL)"));
    q.bindValue(QStringLiteral(":MODUL"), QStringLiteral("OSS"));
    q.bindValue(QStringLiteral(":VERSION"), 3);
    // Exactly one row must change. Zero means the OSS row in VERSION is missing, and the whole
    // upgrade is undone with the message below.
    if (!q.exec() || q.numRowsAffected() != 1 || !db.commit()) {
        if (error)
            *error = q.lastError().isValid() ? q.lastError().text()
                     : db.lastError().isValid() ? db.lastError().text()
                                                : QStringLiteral("Die Version der OSS-Datenbank fehlt.");
        db.rollback();
        db.transaction();
        return false;
    }
    db.transaction();
    return true;
}

// Returns true only when rows were copied. A run with no rows is also marked archived and its temp
// database dropped, yet the result is false. On failure the flag and the temp database stay, so
// the run can be archived again.
bool TOSS::ArchiveExport()
{
    // Once per read: a second copy of the same run would count it twice.
    if (m_runArchived)
        return false;
    TArchivedRun run;
    const TArchiveStep step = CopyRunToArchive(run);
    if (step == TArchiveStep::Failed)
        return false;
    m_runArchived = true;
    DropTempDatabase();
    return step == TArchiveStep::Archived;
}

// The result is true once the run has been handled, whether it had rows or not.
bool TOSS::EnsureArchived()
{
    if (!m_runArchived)
        ArchiveExport();
    return m_runArchived;
}

// Checks the temp database, then opens, creates or upgrades the archive. It saves the key
// counters, commits the scratch data, counts the rows and copies them. The fields of run
// (NewArchive, Sequences, ExportId) are what RemoveArchivedRun needs to take the run back out.
TOSS::TArchiveStep TOSS::CopyRunToArchive(TArchivedRun& run)
{
    // Resetting first keeps values from an earlier call out of this one.
    run = TArchivedRun();
    if (!HasTempDatabase()) {
        // The read that would have filled it failed or never ran.
        WriteLog(QStringLiteral("OSS: Der Lauf %1/Q%2 kann nicht archiviert werden: keine temporäre Datenbank")
                     .arg(Year)
                     .arg(Quarter));
        Messages.Show(kCaption,
                      QStringLiteral("Die OSS-Daten konnten nicht archiviert werden:\nZu diesem Lauf gibt es keine "
                                     "temporäre OSS-Datenbank. Bitte verarbeiten Sie die Belege erneut.\nDas Archiv "
                                     "ist unverändert."),
                      TMsgDlgType::Error);
        return TArchiveStep::Failed;
    }
    const QString path = ArchiveFile();
    // An empty file is what an archive that could not be set up leaves behind.
    run.NewArchive = !QFileInfo::exists(path) || QFileInfo(path).size() == 0;
    TOSSDatabase archive(path, QStringLiteral("oss_archive"));
    if (!OpenArchive(archive, path, run.NewArchive))
        return TArchiveStep::Failed;
    QString error;
    // The counters of the keys as they are before the run, for taking it back out.
    if (!ReadKeyCounters(archive.Db(), run.Sequences, &error))
        return RunNotArchived(archive, path, run.NewArchive, error);

    // Committing first writes rows still pending, and puts any commit failure into m_tempFailure
    // before CountRunRows checks it.
    CommitTemp();
    int count = 0;
    // A run whose rows cannot be counted is not taken for one without rows.
    if (!CountRunRows(count, &error))
        return RunNotArchived(archive, path, run.NewArchive, error);
    // With no rows, the archive is closed without an export row; a newly created file keeps its
    // VERSION row and tables.
    if (count == 0) {
        Messages.Show(kCaption, QStringLiteral("Es wurden keine Einträge erzeugt"), TMsgDlgType::Information);
        archive.Close();
        return TArchiveStep::Nothing;
    }
    qint64 exportId = 0;
    if (!CopyRunRows(archive.Db(), count, exportId, &error))
        return RunNotArchived(archive, path, run.NewArchive, error);
    run.ExportId = exportId;
    archive.Close();
    return TArchiveStep::Archived;
}

// Makes the archive ready for writing: it creates the folder of a new file, opens it, begins a
// transaction, adds the VERSION table for a new file, and upgrades the schema. Each failure is
// shown and logged, and a new file is removed. On true the connection holds an open transaction.
bool TOSS::OpenArchive(TOSSDatabase& archive, const QString& path, bool isNew)
{
    QString reason;
    if (isNew && !MakeFolderPath(QFileInfo(path).absolutePath(), &reason)) {
        Messages.Show(kCaption,
                      QStringLiteral("Die OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2").arg(path, reason),
                      TMsgDlgType::Error);
        WriteLog(QStringLiteral("Die OSS:") + path + QStringLiteral(" konnte nicht angelegt werden: ") + reason);
        return false;
    }
    if (!archive.Open()) {
        if (isNew) {
            Messages.Show(kCaption,
                          QStringLiteral("Die OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2")
                              .arg(path, archive.LastError()),
                          TMsgDlgType::Error);
            WriteLog(QStringLiteral("Die OSS:") + path + QStringLiteral(" konnte nicht geöffnet werden: ")
                     + archive.LastError());
        } else {
            Messages.Show(kCaption,
                          QStringLiteral("Es ist nicht möglich die OSS-Datenbank\n%1\nzu kontrollieren:\n%2")
                              .arg(path, archive.LastError()),
                          TMsgDlgType::Error);
            WriteLog(QStringLiteral("Fehler beim Öffen der OSS:") + path + QStringLiteral(": ") + archive.LastError());
        }
        DropNewArchive(archive, path, isNew);
        return false;
    }
    QSqlDatabase& db = archive.Db();
    // SetModuleVersion and UpgradeArchiveSchema commit and reopen this transaction.
    db.transaction();
    if (isNew) {
        QSqlQuery q(db);
        // The VERSION table is committed on its own, and SetModuleVersion then writes version 0.
        // UpgradeArchiveSchema therefore starts at 0 and creates every table.
        if (!q.exec(QStringLiteral("CREATE TABLE \"VERSION\"(\"MODUL\" varchar(255),\"VERSION\" integer)"))
            || !db.commit() || !db.transaction() || !SetModuleVersion(db, QStringLiteral("OSS"), 0)) {
            const QString text = q.lastError().isValid() ? q.lastError().text() : db.lastError().text();
            Messages.Show(kCaption,
                          QStringLiteral("Die OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2").arg(path, text),
                          TMsgDlgType::Error);
            WriteLog(QStringLiteral("Die OSS:") + path + QStringLiteral(" konnte nicht angelegt werden: ") + text);
            DropNewArchive(archive, path, isNew);
            return false;
        }
        WriteLog(QStringLiteral("OSS Datenbank neu angelegt!"));
    }
    QString error;
    if (!UpgradeArchiveSchema(db, &error)) {
        WriteLog(QStringLiteral("OSS: ") + path + QStringLiteral(" konnte nicht aktualisiert werden: ") + error);
        Messages.Show(kCaption, QStringLiteral("Es ist nicht möglich die OSS-Datenbank\n%1\nzu kontrollieren!").arg(path),
                      TMsgDlgType::Error);
        DropNewArchive(archive, path, isNew);
        return false;
    }
    return true;
}

void TOSS::DropNewArchive(TOSSDatabase& archive, const QString& path, bool isNew)
{
    // A new archive that failed goes again: a later run would take the
    // half-made file for an archive.
    if (!isNew)
        return;
    // The connection is closed before the file is deleted, so SQLite no longer holds it open.
    archive.Close();
    QFile::remove(path);
    // SQLite's rollback journal sits beside the database under this suffix and goes with it.
    QFile::remove(path + QStringLiteral("-journal"));
}

// Always returns Failed, so callers can return its result directly.
TOSS::TArchiveStep TOSS::RunNotArchived(TOSSDatabase& archive, const QString& path, bool isNew, const QString& text)
{
    // The run's rows could not be taken over: log, tell the user, leave the archive as it was.
    WriteLog(QStringLiteral("OSS: Der Lauf ") + RunGuid + QStringLiteral(" konnte nicht archiviert werden: ") + text);
    Messages.Show(kCaption,
                  QStringLiteral("Die OSS-Daten konnten nicht archiviert werden:\n%1\nDas Archiv ist "
                                 "unverändert.")
                      .arg(text),
                  TMsgDlgType::Error);
    DropNewArchive(archive, path, isNew);
    return TArchiveStep::Failed;
}

// Saves the sqlite_sequence counters of OSSEXPORT and ORDERDETAIL into sequences.
// RemoveArchivedRun writes them back, and deletes the counter row of a table that stayed null.
bool TOSS::ReadKeyCounters(QSqlDatabase& db, QHash<QString, QVariant>& sequences, QString* error)
{
    // A table without a counter yet has none to go back to (null).
    for (const QString& table : {QStringLiteral("OSSEXPORT"), QStringLiteral("ORDERDETAIL")})
        sequences.insert(table, QVariant());
    QSqlQuery s(db);
    if (!s.exec(QStringLiteral("select name, seq from sqlite_sequence where name in ('OSSEXPORT', 'ORDERDETAIL')"))) {
        *error = s.lastError().text();
        return false;
    }
    while (s.next())
        sequences.insert(s.value(0).toString(), s.value(1));
    return true;
}

bool TOSS::CountRunRows(int& count, QString* error)
{
    QSqlQuery rows(TempConnection());
    // A commit failure recorded earlier means scratch rows may be missing, so the run is not
    // counted.
    if (!m_tempFailure.isEmpty()) {
        *error = m_tempFailure;
        return false;
    }
    if (!rows.exec(QStringLiteral("Select count(*) as anzahl from \"ORDERDETAIL\"")) || !rows.next()) {
        *error = rows.lastError().text();
        return false;
    }
    count = rows.value(0).toInt();
    return true;
}

// Writes the run's OSSEXPORT row, reads its ID back, and copies every scratch row under that
// EXPORT ID. All of it is committed at the end; any failure rolls it all back and sets the error
// text.
bool TOSS::CopyRunRows(QSqlDatabase& db, int count, qint64& exportId, QString* error)
{
    QSqlQuery rows(TempConnection());
    // One transaction for the whole run: a failure leaves the archive as it was.
    QSqlQuery q(db);
    bool ok = q.prepare(QStringLiteral("INSERT into \"OSSEXPORT\" (\"CLIENT\", \"GUID\", \"USER\", \"EXPORTDATE\", "
                                       "\"YEAR\", \"QUARTER\") values (:CLIENT, :GUID, :USER, CURRENT_TIMESTAMP, "
                                       ":YEAR, :QUARTER)"));
    q.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
    q.bindValue(QStringLiteral(":GUID"), RunGuid);
    q.bindValue(QStringLiteral(":USER"), Settings.UserName.toUpper());
    q.bindValue(QStringLiteral(":YEAR"), Year);
    q.bindValue(QStringLiteral(":QUARTER"), Quarter);
    ok = ok && q.exec();
    exportId = 0;
    if (ok) {
        // The new ID is found by the run's GUID. Descending order picks the newest row if the GUID
        // occurs more than once.
        q.prepare(QStringLiteral("select ID from \"OSSEXPORT\" where (\"GUID\" = :GUID) order by ID desc"));
        q.bindValue(QStringLiteral(":GUID"), RunGuid);
        ok = q.exec() && q.next();
        exportId = ok ? q.value(0).toLongLong() : 0;
    }
    // The progress display is created even when earlier steps failed; it then stays at zero.
    std::unique_ptr<IProgress> progress = MakeProgress(NewProgress, QStringLiteral("OSS Einträge archivieren"));
    progress->SetCaption(QStringLiteral("OSS Einträge archivieren"));
    progress->SetMax(count);
    if (ok) {
        ok = q.prepare(QStringLiteral(
            "INSERT INTO \"ORDERDETAIL\" (\"EXPORT\", \"CLIENT\", \"DOCNO\", \"ISOSOURCE\", \"ISOTARGET\", \"CUR\", "
            "\"WAWIKEY\", \"VALUE\", \"TAXVALUE\", \"TAX\", \"TAXTYPE\", \"DOCDATE\", \"EXCHRATE\", \"CORRECTION\") "
            "values (:EXPORT, :CLIENT, :DOCNO, :ISOSOURCE, :ISOTARGET, :CUR, :WAWIKEY, :VALUE, :TAXVALUE, :TAX, "
            ":TAXTYPE, :DOCDATE, :EXCHRATE, :CORRECTION)"));
    }
    if (ok) {
        // Forward-only lets the driver skip caching rows already read from the scratch table.
        rows.setForwardOnly(true);
        ok = rows.exec(QStringLiteral("Select * from \"ORDERDETAIL\" order by ID"));
    }
    int n = 0;
    while (ok && rows.next()) {
        q.bindValue(QStringLiteral(":EXPORT"), exportId);
        q.bindValue(QStringLiteral(":CLIENT"), Settings.ClientNo);
        // These names match the columns of kTempTable. ID is left out, so the archive assigns its
        // own keys.
        for (const char* column : {"DOCNO", "ISOSOURCE", "ISOTARGET", "CUR", "WAWIKEY", "VALUE", "TAXVALUE", "TAX",
                                   "TAXTYPE", "DOCDATE", "EXCHRATE", "CORRECTION"}) {
            const QString name = QString::fromLatin1(column);
            q.bindValue(QLatin1Char(':') + name, rows.value(name));
        }
        ok = q.exec();
        progress->SetPosition(++n);
    }
    // Every row of the run, or the run is not archived.
    if (ok && rows.lastError().isValid())
        ok = false;
    if (ok)
        ok = db.commit();
    if (ok)
        return true;
    *error = q.lastError().isValid()      ? q.lastError().text()
             : rows.lastError().isValid() ? rows.lastError().text()
                                          : db.lastError().text();
    db.rollback();
    return false;
}

// Undoes CopyRunRows from the saved run. An archive created for the run is deleted. Otherwise the
// run's detail rows and export row are deleted and the key counters restored, all in one
// transaction.
bool TOSS::RemoveArchivedRun(const TArchivedRun& run, QString* error)
{
    const QString path = ArchiveFile();
    // An archive made for this run alone goes as a whole.
    if (run.NewArchive && QFile::remove(path)) {
        QFile::remove(path + QStringLiteral("-journal"));
        WriteLog(QStringLiteral("OSS: Der Lauf ") + RunGuid + QStringLiteral(" wurde aus dem Archiv genommen, ") + path
                 + QStringLiteral(" gelöscht"));
        return true;
    }
    TOSSDatabase archive(path, QStringLiteral("oss_undo"));
    QString text;
    bool ok = archive.Open();
    if (!ok)
        text = archive.LastError();
    QSqlDatabase& db = archive.Db();
    QSqlQuery q(db);
    // Once ok is false each later call returns at once, so the first error text is the one kept.
    const auto exec = [&](const QString& sql, const QVariantList& values) {
        if (!ok)
            return;
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        ok = q.exec();
        if (!ok)
            text = q.lastError().text();
    };
    if (ok)
        ok = db.transaction();
    exec(QStringLiteral("DELETE FROM \"ORDERDETAIL\" WHERE (\"EXPORT\" = ?)"), {run.ExportId});
    exec(QStringLiteral("DELETE FROM \"OSSEXPORT\" WHERE (\"ID\" = ?)"), {run.ExportId});
    // The keys count on from where they stood before the run.
    for (auto it = run.Sequences.cbegin(); it != run.Sequences.cend(); ++it) {
        // A null value means the table had no counter before the run, so its row is deleted. For
        // example, ORDERDETAIL stood at 40 and the run took it to 50; setting it back to 40 gives
        // the next row ID 41.
        if (it.value().isNull())
            exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE (name = ?)"), {it.key()});
        else
            exec(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE (name = ?)"), {it.value(), it.key()});
    }
    if (ok) {
        ok = db.commit();
        if (!ok)
            text = db.lastError().text();
    }
    // The rollback also covers a failed open or transaction start; in every case nothing of the
    // undo stays.
    if (!ok) {
        db.rollback();
        WriteLog(QStringLiteral("OSS: Der Lauf ") + RunGuid + QStringLiteral(" konnte nicht aus dem Archiv genommen werden: ")
                 + text);
        if (error)
            *error = text;
        return false;
    }
    WriteLog(QStringLiteral("OSS: Der Lauf ") + RunGuid + QStringLiteral(" wurde aus dem Archiv genommen"));
    return true;
}

// Registers the journal check for kArchiveCheckKind. The argument is the archive path, a newline,
// then the run's GUID. The check answers Yes when an OSSEXPORT row has that GUID, and No when the
// file, the table or the row is missing. It answers Unknown, with a reason, when the archive
// cannot be opened or read.
void TOSS::RegisterArchiveCheck()
{
    TFileSetJournal::SetCheck(kArchiveCheckKind, [](const QString& argument, QString* reason) {
        const QString path = argument.section(QLatin1Char('\n'), 0, 0);
        // Everything after the first newline is taken as the GUID.
        const QString guid = argument.section(QLatin1Char('\n'), 1);
        // No archive (a new one for the run was taken back): no entry.
        if (!QFileInfo::exists(path) || QFileInfo(path).size() == 0)
            return TFileSetJournal::TAnswer::No;
        TOSSDatabase archive(path, QStringLiteral("oss_journal"));
        if (!archive.Open()) {
            *reason = QStringLiteral("Die OSS-Datenbank\n%1\nkann nicht geöffnet werden: %2").arg(path, archive.LastError());
            return TFileSetJournal::TAnswer::Unknown;
        }
        QSqlQuery q(archive.Db());
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'OSSEXPORT'"))
            || !q.next()) {
            *reason = QStringLiteral("Die OSS-Datenbank\n%1\nkann nicht gelesen werden: %2").arg(path, q.lastError().text());
            return TFileSetJournal::TAnswer::Unknown;
        }
        // A file without OSSEXPORT never got past its creation, so it holds no run.
        if (q.value(0).toInt() == 0)
            return TFileSetJournal::TAnswer::No;
        q.prepare(QStringLiteral("select count(*) from \"OSSEXPORT\" where (\"GUID\" = :GUID)"));
        q.bindValue(QStringLiteral(":GUID"), guid);
        if (!q.exec() || !q.next()) {
            *reason = QStringLiteral("Die OSS-Datenbank\n%1\nkann nicht gelesen werden: %2").arg(path, q.lastError().text());
            return TFileSetJournal::TAnswer::Unknown;
        }
        return q.value(0).toInt() > 0 ? TFileSetJournal::TAnswer::Yes : TFileSetJournal::TAnswer::No;
    });
}
