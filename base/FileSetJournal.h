#pragma once
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

// The journal of a set of files that must change together (the two settings
// files, the files of a DATEV batch, an OSS return with its archive entry).
//
// The writer (TFileSetWriter) writes every member under a temporary name and
// forces it to the disk; then the journal ".bellwyn-set-XXXXXX.journal" beside
// the set's first file names every member (final name, temporary name and the
// name of the second link that keeps the old file while the set is replaced).
// The journal is a first line with the members and then one line per step
// ("prepared", "commit", "rollback"), each appended and forced to the disk: a
// line cut short by a kill does not count. While the set is written its
// journal is locked (flock), so a journal whose lock can be taken belongs to a
// writer that is gone.
//
// At the next start Recover completes such a set ("commit": every member still
// under its temporary name is renamed to its name) or takes it back
// ("prepared", "rollback": the old files come back, the new ones go), and says
// what it did. A set prepared under a condition (an OSS return goes with its
// archive entry) is decided by the check registered for the condition's kind.
//
// Recover also mends a file that a writer killed at the wrong moment left
// missing: a second copy of it (".NAME.bak-*" of this writer, ".NAME.old-*" of
// older versions) beside a missing NAME is put back under its name.
class TFileSetJournal
{
public:
    struct TMember {
        QString FileName;
        QString TempName;
        // The old file's second name while the set is replaced; empty when there was no old file.
        QString Backup;
    };
    enum class TAnswer { Yes, No, Unknown };
    using TCheck = std::function<TAnswer(const QString& argument, QString* reason)>;

    TFileSetJournal() = default;
    ~TFileSetJournal();
    TFileSetJournal(const TFileSetJournal&) = delete;
    TFileSetJournal& operator=(const TFileSetJournal&) = delete;

    // Creates the journal in folder with its members and the first step
    // ("prepared"), locked and forced to the disk. False with the system's
    // reason in *reason.
    bool Begin(const QString& folder, const QVector<TMember>& members, const QString& checkKind,
               const QString& checkArgument, QString* reason);
    // Appends a step ("commit", "rollback") and forces it to the disk.
    bool Mark(const char* step, QString* reason = nullptr);
    // Removes the journal (the set is done or taken back completely).
    void Finish();
    bool Active() const { return m_fd >= 0; }
    QString FileName() const { return m_fileName; }

    // The check that decides a set prepared under a condition of this kind;
    // an empty function removes it.
    static void SetCheck(const QString& kind, TCheck check);

    // The folder where every journal, wherever its files are, leaves a link to
    // itself while it exists (".bellwyn-journals" in it), so that the next start
    // finds sets written to a folder chosen in a dialog. The program's settings
    // folder; empty: none.
    static void SetRegistry(const QString& folder);
    static QString Registry();

    // Completes or takes back every set left half-done in the folders (and
    // every set the registry links to) and puts
    // back files left missing. One text for the user per repair (each also
    // written to the log); empty when there was nothing to repair.
    static QStringList Recover(const QStringList& folders);

    // The test hook for kills at a chosen step: with BELLWYN_KILL_AT_STEP=N in
    // the environment the process kills itself (SIGKILL) at the Nth step of the
    // file writer, after naming the step on the standard error output
    // ("BELLWYN-STEP N name"). Inert without the variable.
    static void Step(const char* name);

    // Forces a folder's entries (renames, new files) to the disk.
    static bool SyncFolder(const QString& folder);

private:
    QString m_fileName;
    QString m_link;
    int m_fd = -1;
};
