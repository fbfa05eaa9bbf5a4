#pragma once
#include "base/PrivateFolder.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

class QFile;
class TFileSetJournal;
class QIODevice;

// Writes a set of files that belong together (the files of one export run) so
// that the folder ends up either with all of them or as it was:
//
//     TFileSetWriter set;
//     QIODevice* a = set.Open(folder + "/EXTF_Buchungen.csv");
//     QIODevice* b = set.Open(folder + "/EXTF_Debitoren.csv");
//     if (!a || !b) { report(set.ErrorText()); return; }
//     ... write into a and b ...
//     if (!set.Commit()) { report(set.ErrorText()); return; }   // nothing changed
//     set.FileNames();                                           // the files now in place
//
// A missing folder is made with its parents when the first file is opened in it.
// Every file is written under a temporary name in its own folder (so the final
// rename stays on one file system). Commit closes them all, checks that every
// byte reached the disk, and only then renames them to their names; a file of
// the same name is replaced in one step (rename over it), and the folders are
// forced to the disk after the renames. A set of more than one file is put in
// place under a journal beside its first file (TFileSetJournal): a program
// killed half-way leaves a set that the next start completes or takes back.
// When a rename fails, the files already renamed are put back as they were. A
// writer that is destroyed without Commit, or whose Commit failed, removes its
// temporary files.
//
// ErrorText names the file and the cause the system gives, in German: a full
// disk, a missing permission, a missing folder, otherwise the system's text.
// Who may read a file the program writes: the mode of the file it replaces (or
// that of a new file), or the owner alone (0600; files that hold a secret).
enum class TFileAccess { Keep, OwnerOnly };

class TFileSetWriter
{
public:
    TFileSetWriter();
    ~TFileSetWriter();
    TFileSetWriter(const TFileSetWriter&) = delete;
    TFileSetWriter& operator=(const TFileSetWriter&) = delete;

    // Opens a new member for writing under a temporary name beside fileName.
    // nullptr when it cannot be created (ErrorText says why). The device belongs
    // to the writer. Opening the same name twice gives the same device.
    // OwnerOnly: the file is the owner's alone (0600) from its first byte on,
    // also when it replaces a file that others could read.
    QIODevice* Open(const QString& fileName, TFileAccess access = TFileAccess::Keep);

    // Closes every member and, when all were written completely (every write
    // succeeded, the data was forced to the disk, and the file on disk holds as
    // many bytes as were written), renames them
    // to their names. False when anything failed; the folder then holds what it
    // held before.
    bool Commit();

    // The first half of Commit for a set that goes with a change elsewhere (an
    // archive entry in a database): every member is forced to the disk and the
    // set's journal written, but nothing is renamed yet. Then the caller makes
    // its change and calls Commit (or Discard when the change failed). When the
    // program is killed in between, the next start asks the check registered
    // for checkKind (TFileSetJournal::SetCheck) with checkArgument whether the
    // change was made, and completes or takes back the set accordingly.
    bool Prepare(const QString& checkKind, const QString& checkArgument);

    // Replaces the first `length` bytes written to a member with `bytes` (a file
    // whose start is known only after the rest went out); what follows them stays
    // as it is, behind the new start. False when the member cannot be rewritten
    // (ErrorText says why; Commit fails then).
    bool ReplaceStart(const QString& fileName, qint64 length, const QByteArray& bytes);

    // Removes the temporary files of a set that is not committed.
    void Discard();

    // The final names of the members, in the order they were opened.
    QStringList FileNames() const;
    // The temporary name of a member (for tests and log lines); empty when unknown.
    QString TemporaryName(const QString& fileName) const;
    bool Committed() const { return m_committed; }
    // "Die Datei <name> konnte nicht geschrieben werden: <cause>"; empty without an error.
    QString ErrorText() const { return m_error; }
    // The cause alone (FileErrorCause of the first failure); empty without an error.
    QString ErrorCause() const { return m_cause; }
    // The final name of the file the first failure concerns; empty without an error.
    QString ErrorFileName() const { return m_errorFile; }

    // A large file that a commit replaced is removed on a thread of its own
    // (freeing tens of megabytes takes the file system longer than writing the
    // new file's last part): the commit is done once the new files are in place.
    // Waits until every such removal begun so far is done; the program's end
    // waits for them as well.
    static void WaitForRemovals();

    // The German cause of a failed file operation, from the system's error text
    // of a file device ("Der Datenträger ist voll.", "Keine Berechtigung.",
    // "Das Verzeichnis existiert nicht.", otherwise the system's text). A cause
    // that already begins "Das Verzeichnis <" (MakeFolder's) passes unchanged.
    static QString FileErrorCause(const QString& systemText, const QString& fileName);

private:
    class TMemberDevice;
    struct TMember {
        QString FileName;
        TFileAccess Access = TFileAccess::Keep;
        QString TempName;
        std::unique_ptr<QFile> File;
        std::unique_ptr<TMemberDevice> Device;
        // The old file's second name while the set is put in place.
        QString Backup;
        ~TMember();
    };
    void Fail(const QString& fileName, const QString& cause);
    bool ForceToDisk();
    bool BeginJournal(const QString& checkKind, const QString& checkArgument);
    // Puts back the old files of the members (the first `renamed` ones were already in place).
    void RollBack(qsizetype renamed);
    void RemoveTemps();
    void SyncFolders() const;

    QVector<std::shared_ptr<TMember>> m_members;
    QString m_error;
    QString m_cause;
    QString m_errorFile;
    bool m_committed = false;
    bool m_prepared = false;
    std::unique_ptr<TFileSetJournal> m_journal;
};

// The mode of a newly created file under the process's umask (0666 without the
// umask's bits).
unsigned NewFileMode();

// Writes one file whole or not at all, through a TFileSetWriter of its own: the
// data goes to a temporary file beside it, is forced to the disk and checked,
// and only then replaces the file. On any failure the old file stays as it was,
// the temporary file is gone, error (when given) receives
// "Die Datei <name> konnte nicht geschrieben werden: <cause>" and cause the cause alone.
bool WriteWholeFile(const QString& fileName, const QByteArray& data, QString* error = nullptr,
                    TFileAccess access = TFileAccess::Keep, QString* cause = nullptr);
// The same for data written piece by piece: write gets the device and returns
// false when it cannot go on (then with its cause in *cause when it knows one;
// otherwise the device's failure is the cause).
bool WriteWholeFile(const QString& fileName, const std::function<bool(QIODevice& out, QString* cause)>& write,
                    QString* error = nullptr, TFileAccess access = TFileAccess::Keep, QString* cause = nullptr);
// Puts a finished file that was written elsewhere (a library that writes only
// to a path of its own) in place under fileName in the same checked way; the
// source is left as it is.
bool CommitFileCopy(const QString& source, const QString& fileName, QString* error = nullptr,
                    TFileAccess access = TFileAccess::Keep, QString* cause = nullptr);
