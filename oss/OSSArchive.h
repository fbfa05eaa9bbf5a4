#pragma once
#include "oss/OSSSettings.h"
#include "base/Progress.h"
#include "service/UserMessages.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>

class QSqlQuery;
class TOSSDatabase;

// The temporary database of a read (a file "<GUID>-temp.db" in the archive
// folder, a row per group of a document in the OSS sums) and the archive
// "OSS.db" that takes a run over from it once its return is filed.
// It works with the settings, the messenger and the quarter of the engine it
// belongs to, as they stand when it acts.
class TOSSArchive
{
public:
    TOSSArchive(const TOSSSettings& settings, TUserMessenger& messages, const TNewProgress& newProgress,
                const qint32& year, const qint32& quarter);
    ~TOSSArchive();
    TOSSArchive(const TOSSArchive&) = delete;
    TOSSArchive& operator=(const TOSSArchive&) = delete;

    // The check that decides, at the next start, a return whose files were
    // prepared when the program was killed: the files are put in place when
    // the archive holds their run, and taken back when it does not. Registered
    // by every TOSS and by the program's start.
    static void RegisterArchiveCheck();
    static inline const QString kArchiveCheckKind = QStringLiteral("OSS-Archiv");
    // What the check is given: the archive file and the run's GUID, one a line.
    static QString ArchiveCheckArgument(const QString& archiveFile, const QString& runGuid)
    {
        return archiveFile + QLatin1Char('\n') + runGuid;
    }

    QString ArchiveFolder;
    QString RunGuid;
    QString TempFileName;

    // The temporary database of the current run (invalid when there is none).
    QSqlDatabase TempConnection() const;
    bool HasTempDatabase() const { return !m_tempConnectionName.isEmpty(); }
    QString TempFilePath() const;
    QString ArchiveFile() const;

    // Starts a new read: an empty temporary database (created when there is
    // none). Without a temporary database afterwards (it could not be created
    // or emptied; the user was told) the read cannot go on.
    void ResetTempDatabase();
    bool CreateTempDatabase();
    void DropTempDatabase();
    // Commits the rows so far (a failure is kept as the run's failure).
    void CommitTemp();
    // The statement that stores a group's row in the temporary database.
    QSqlQuery& TempInsert();
    // The first row of the read that a scratch database refused (document and
    // reason); a run with one is not archived.
    QString TempFailure;

    QString CheckAlreadyExported(int quarter, int year);
    // Copies the run into the archive; true when this call archived it. A run
    // already archived is left alone (false, nothing said); a run that cannot
    // be archived is reported to the user (false).
    bool ArchiveExport();
    // The run of the last read is in the archive, or had nothing to archive.
    bool RunArchived() const { return m_runArchived; }
    // Archives the run unless it already is; false (reported) when it cannot be.
    bool EnsureArchived();
    // The run is in the archive (its entry made elsewhere): the temporary database goes.
    void RunTakenOver();
    int GetModuleVersion(QSqlDatabase& db, const QString& module);
    // False when the archive did not take the version.
    bool SetModuleVersion(QSqlDatabase& db, const QString& module, int version);
    bool UpgradeArchiveSchema(QSqlDatabase& db, QString* error);

    // The archive entry of a run, as much as is needed to take it back out.
    struct TArchivedRun
    {
        qint64 ExportId = 0;
        bool NewArchive = false;        // the archive file was created for it
        QHash<QString, QVariant> Sequences; // AUTOINCREMENT counters before it (null: none)
    };
    enum class TArchiveStep { Archived, Nothing, Failed };
    // Copies the temporary database's rows into the archive in one
    // transaction; the temporary database stays. Failures are reported.
    TArchiveStep CopyRunToArchive(TArchivedRun& run);
    // Removes an entry CopyRunToArchive made; false with the reason in error.
    bool RemoveArchivedRun(const TArchivedRun& run, QString* error);

private:
    // The steps of CopyRunToArchive.
    // Opens the archive, sets up a new one and brings its tables to the current
    // version; failures are reported, and a new archive that failed is removed.
    bool OpenArchive(TOSSDatabase& archive, const QString& path, bool isNew);
    void DropNewArchive(TOSSDatabase& archive, const QString& path, bool isNew);
    // Reports a run that could not be taken over into the archive.
    TArchiveStep RunNotArchived(TOSSDatabase& archive, const QString& path, bool isNew, const QString& text);
    // The AUTOINCREMENT counters of the archive's tables (null: none yet).
    bool ReadKeyCounters(QSqlDatabase& db, QHash<QString, QVariant>& sequences, QString* error);
    // The rows of the run in the temporary database; false when they cannot be
    // counted or a row was refused during the read.
    bool CountRunRows(int& count, QString* error);
    // The run's entry and rows into the archive, committed together; on failure
    // the archive's transaction is rolled back.
    bool CopyRunRows(QSqlDatabase& db, int count, qint64& exportId, QString* error);

    // The engine's.
    const TOSSSettings& Settings;
    TUserMessenger& Messages;
    const TNewProgress& NewProgress;
    const qint32& Year;
    const qint32& Quarter;

    QString m_tempConnectionName;
    std::unique_ptr<QSqlQuery> m_tempInsert;
    // The run of the last read is archived (or had nothing to archive).
    bool m_runArchived = false;
};
