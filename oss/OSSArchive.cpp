// The temporary database of a read and the archive "OSS.db".
#include "oss/OSS.h"
#include "oss/OSSDatabase.h"

#include "settings/GlobalLocal.h"
#include "settings/base/Log.h"
#include "settings/base/Progress.h"
#include "settings/base/FileFunctions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QUuid>

namespace {

const QString kCaption = QStringLiteral("OSS");

const char* const kTempTable =
    "CREATE TABLE \"ORDERDETAIL\"( \"ID\" integer NOT NULL PRIMARY KEY AUTOINCREMENT, \"DOCNO\" varchar(100), "
    "\"ISOTARGET\" varchar(5), \"ISOSOURCE\" varchar(5), \"CUR\" varchar(5), \"WAWIKEY\" varchar(100), \"VALUE\" real, "
    "\"TAXVALUE\" real, \"TAX\" real, \"DOCDATE\" DATETIME, \"TAXTYPE\" varchar(20), EXCHRATE real, CORRECTION "
    "smallint)";

int ClientNo()
{
    return GlobalLocal ? GlobalLocal->ClientNo : 1;
}

QString UserName()
{
    return GlobalLocal ? GlobalLocal->UserName.toUpper() : QString();
}

} // namespace

QString OSSExportDateText(const QVariant& stored)
{
    // The archive keeps the database's CURRENT_TIMESTAMP, which is UTC.
    QString text = stored.toString();
    QDateTime utc = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!utc.isValid())
        utc = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!utc.isValid())
        return text;
    utc.setTimeZone(QTimeZone::utc());
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QSqlDatabase TOSS::TempConnection() const
{
    return m_tempConnectionName.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(m_tempConnectionName, false);
}

QString TOSS::TempFilePath() const
{
    return TempFileName.isEmpty() ? QString() : ArchiveFolder + QLatin1Char('/') + TempFileName;
}

QString TOSS::ArchiveFile() const
{
    QString folder = ArchiveFolder;
    if (folder.isEmpty() && GlobalLocal)
        folder = GlobalLocal->DefaultConfigFolder() + QStringLiteral("Archiv");
    return folder + QStringLiteral("/OSS.db");
}

bool TOSS::CreateTempDatabase()
{
    RunGuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    QString folder = GlobalLocal ? GlobalLocal->DefaultConfigFolder() : QDir::currentPath();
    folder = QDir::cleanPath(folder);
    for (const QString& f : {folder, folder + QStringLiteral("/Archiv")}) {
        QString reason;
        if (!MakeFolderPath(f, &reason)) {
            Messages.Show(QStringLiteral("Installation"),
                          QStringLiteral("Das Verzeichnis <%1> kann nicht erstellt werden:\n%2").arg(f, reason),
                          TMsgDlgType::Error);
            break;
        }
    }
    ArchiveFolder = folder + QStringLiteral("/Archiv");
    TempFileName = RunGuid + QStringLiteral("-temp.db");
    m_tempConnectionName = QStringLiteral("oss_temp_") + RunGuid;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_tempConnectionName);
    db.setDatabaseName(TempFilePath());
    QSqlQuery q(db);
    // A scratch file of one run: it needs no protection against power loss.
    if (!db.open() || !q.exec(QStringLiteral("PRAGMA synchronous = OFF")) || !q.exec(QString::fromLatin1(kTempTable))
        || !db.transaction()) {
        const QString error = db.isOpen() ? q.lastError().text() : db.lastError().text();
        WriteLog(QStringLiteral("OSS: temporäre Datenbank ") + TempFilePath() + QStringLiteral(" nicht angelegt: ") + error);
        Messages.Show(kCaption,
                      QStringLiteral("Die temporäre OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2")
                          .arg(TempFilePath(), error),
                      TMsgDlgType::Error);
        DropTempDatabase();
        return false;
    }
    return true;
}

void TOSS::DropTempDatabase()
{
    m_tempInsert.reset();
    if (!m_tempConnectionName.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_tempConnectionName, false);
            if (db.isOpen()) {
                db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_tempConnectionName);
        m_tempConnectionName.clear();
    }
    if (!TempFileName.isEmpty())
        QFile::remove(TempFilePath());
    TempFileName.clear();
}

void TOSS::CommitTemp()
{
    if (!HasTempDatabase())
        return;
    QSqlDatabase db = TempConnection();
    if (!db.commit() && m_tempFailure.isEmpty())
        m_tempFailure = db.lastError().text();
    db.transaction();
}

void TOSS::ResetTempDatabase()
{
    if (HasTempDatabase()) {
        QSqlQuery q(TempConnection());
        q.exec(QStringLiteral("Delete from \"ORDERDETAIL\""));
        CommitTemp();
    } else {
        CreateTempDatabase();
    }
    EmptyTables();
}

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
    const auto bind = [&] {
        q.bindValue(QStringLiteral(":CLIENT"), ClientNo());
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

void TOSS::SetModuleVersion(QSqlDatabase& db, const QString& module, int version)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) as anzahl from \"VERSION\"\nwhere (\"MODUL\" = :MODUL)"));
    q.bindValue(QStringLiteral(":MODUL"), module);
    const bool exists = q.exec() && q.next() && q.value(0).toInt() > 0;
    q.prepare(exists ? QStringLiteral("UPDATE \"VERSION\" SET \"VERSION\" = :VERSION WHERE(\"MODUL\" = :MODUL)")
                     : QStringLiteral("INSERT INTO \"VERSION\" (\"MODUL\", \"VERSION\") values (:MODUL, :VERSION)"));
    q.bindValue(QStringLiteral(":MODUL"), module);
    q.bindValue(QStringLiteral(":VERSION"), version);
    q.exec();
    db.commit();
    db.transaction();
}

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
    if (steps.isEmpty())
        return true;
    QSqlQuery q(db);
    for (const QString& sql : steps) {
        if (!q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            db.rollback();
            db.transaction();
            return false;
        }
    }
    db.commit();
    db.transaction();
    SetModuleVersion(db, QStringLiteral("OSS"), 3);
    return true;
}

bool TOSS::ArchiveExport()
{
    if (!HasTempDatabase())
        return false;
    const QString path = ArchiveFile();
    const bool isNew = !QFileInfo::exists(path);
    QString reason;
    if (isNew && !MakeFolderPath(QFileInfo(path).absolutePath(), &reason)) {
        Messages.Show(kCaption,
                      QStringLiteral("Die OSS-Datenbank\n%1\nkonnte nicht angelegt werden:\n%2").arg(path, reason),
                      TMsgDlgType::Error);
        WriteLog(QStringLiteral("Die OSS:") + path + QStringLiteral(" konnte nicht angelegt werden: ") + reason);
        return false;
    }
    TOSSDatabase archive(path, QStringLiteral("oss_archive"));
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
        return false;
    }
    QSqlDatabase& db = archive.Db();
    db.transaction();
    if (isNew) {
        WriteLog(QStringLiteral("OSS Datenbank neu angelegt!"));
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE \"VERSION\"(\"MODUL\" varchar(255),\"VERSION\" integer)"));
        db.commit();
        db.transaction();
        SetModuleVersion(db, QStringLiteral("OSS"), 0);
    }
    QString error;
    if (!UpgradeArchiveSchema(db, &error)) {
        WriteLog(QStringLiteral("OSS: ") + path + QStringLiteral(" konnte nicht aktualisiert werden: ") + error);
        Messages.Show(kCaption, QStringLiteral("Es ist nicht möglich die OSS-Datenbank\n%1\nzu kontrollieren!").arg(path),
                      TMsgDlgType::Error);
        return false;
    }

    CommitTemp();
    int count = 0;
    {
        QSqlDatabase temp = TempConnection();
        QSqlQuery rows(temp);
        if (rows.exec(QStringLiteral("Select count(*) as anzahl from \"ORDERDETAIL\"")) && rows.next())
            count = rows.value(0).toInt();
        rows.finish();

        if (count == 0) {
            Messages.Show(kCaption, QStringLiteral("Es wurden keine Einträge erzeugt"), TMsgDlgType::Information);
        } else {
            // One transaction for the whole run: a failure leaves the archive as it was.
            QSqlQuery q(db);
            bool ok = q.prepare(QStringLiteral("INSERT into \"OSSEXPORT\" (\"CLIENT\", \"GUID\", \"USER\", \"EXPORTDATE\", "
                                               "\"YEAR\", \"QUARTER\") values (:CLIENT, :GUID, :USER, CURRENT_TIMESTAMP, "
                                               ":YEAR, :QUARTER)"));
            q.bindValue(QStringLiteral(":CLIENT"), ClientNo());
            q.bindValue(QStringLiteral(":GUID"), RunGuid);
            q.bindValue(QStringLiteral(":USER"), UserName());
            q.bindValue(QStringLiteral(":YEAR"), Year);
            q.bindValue(QStringLiteral(":QUARTER"), Quarter);
            ok = ok && q.exec();
            qint64 exportId = 0;
            if (ok) {
                q.prepare(QStringLiteral("select ID from \"OSSEXPORT\" where (\"GUID\" = :GUID) order by ID desc"));
                q.bindValue(QStringLiteral(":GUID"), RunGuid);
                ok = q.exec() && q.next();
                exportId = ok ? q.value(0).toLongLong() : 0;
            }
            std::unique_ptr<IProgress> progress = CreateProgress(QStringLiteral("OSS Einträge archivieren"));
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
                rows.setForwardOnly(true);
                ok = rows.exec(QStringLiteral("Select * from \"ORDERDETAIL\" order by ID"));
            }
            int n = 0;
            while (ok && rows.next()) {
                q.bindValue(QStringLiteral(":EXPORT"), exportId);
                q.bindValue(QStringLiteral(":CLIENT"), ClientNo());
                for (const char* column : {"DOCNO", "ISOSOURCE", "ISOTARGET", "CUR", "WAWIKEY", "VALUE", "TAXVALUE", "TAX",
                                           "TAXTYPE", "DOCDATE", "EXCHRATE", "CORRECTION"}) {
                    const QString name = QString::fromLatin1(column);
                    q.bindValue(QLatin1Char(':') + name, rows.value(name));
                }
                ok = q.exec();
                progress->SetPosition(++n);
            }
            if (ok)
                ok = db.commit();
            if (!ok) {
                const QString text = q.lastError().isValid() ? q.lastError().text() : rows.lastError().text();
                db.rollback();
                WriteLog(QStringLiteral("OSS: Der Lauf ") + RunGuid + QStringLiteral(" konnte nicht archiviert werden: ") + text);
                Messages.Show(kCaption,
                              QStringLiteral("Die OSS-Daten konnten nicht archiviert werden:\n%1\nDas Archiv ist "
                                             "unverändert.")
                                  .arg(text),
                              TMsgDlgType::Error);
                return false;
            }
        }
    }
    archive.Close();
    DropTempDatabase();
    return count > 0;
}
