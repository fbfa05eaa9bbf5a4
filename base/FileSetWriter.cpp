#include "base/FileSetWriter.h"

#include "base/FileFunctions.h"
#include "base/FileSetJournal.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {
QString HiddenSibling(const QString& fileName, const QString& suffix)
{
    const QFileInfo info(fileName);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + suffix;
}

// Replaced files of at least this size are removed beside the program's work.
constexpr qint64 kRemoveBesideBytes = 1024 * 1024;

// Removes the files handed to it, in order, on a thread started with the first
// one. Its end (the program's) waits until every file handed to it is removed.
// A child process (fork) starts with no thread of the parent's: there the
// remover starts afresh, with its own thread once it needs one; the parent's
// pending files stay the parent's to remove.
class TOldFileRemover
{
public:
    static TOldFileRemover& Instance()
    {
        static TOldFileRemover remover;
        return remover;
    }

    ~TOldFileRemover()
    {
        s_constructed.store(nullptr);
        bool running = false;
        {
            std::lock_guard<std::mutex> lock(m_state->Mutex);
            running = m_state->Thread.joinable();
            m_state->Stop = true;
        }
        if (running) {
            m_state->Work.notify_one();
            m_state->Thread.join();
        }
        delete m_state;
    }

    void Remove(const QByteArray& fileName)
    {
        TState& state = *m_state;
        {
            std::lock_guard<std::mutex> lock(state.Mutex);
            state.Queue.push_back(fileName);
            if (!state.Thread.joinable())
                state.Thread = std::thread([&state] { Run(state); });
        }
        state.Work.notify_one();
    }

    void Wait()
    {
        TState& state = *m_state;
        std::unique_lock<std::mutex> lock(state.Mutex);
        state.Idle.wait(lock, [&state] { return state.Queue.empty() && !state.Removing; });
    }

private:
    struct TState {
        std::mutex Mutex;
        std::condition_variable Work;
        std::condition_variable Idle;
        std::deque<QByteArray> Queue;
        bool Removing = false;
        bool Stop = false;
        std::thread Thread;
    };

    TOldFileRemover()
    {
#ifdef Q_OS_UNIX
        ::pthread_atfork(nullptr, nullptr, [] {
            if (TOldFileRemover* remover = s_constructed.load())
                remover->StartAfreshInChild();
        });
#endif
        s_constructed.store(this);
    }

    // In the child of a fork, only the forking thread exists: the parent's
    // thread is not there, its mutex may be held by a thread that is gone and
    // its condition variables may count waiters that are gone. The old state is
    // left untouched (joining or detaching a thread that does not exist is not
    // allowed) and a new one takes its place.
    void StartAfreshInChild() { m_state = new TState; }

    static void Run(TState& state)
    {
        std::unique_lock<std::mutex> lock(state.Mutex);
        for (;;) {
            state.Work.wait(lock, [&state] { return state.Stop || !state.Queue.empty(); });
            if (state.Queue.empty())
                return;
            const QByteArray fileName = std::move(state.Queue.front());
            state.Queue.pop_front();
            state.Removing = true;
            lock.unlock();
            // Nobody waits for the answer: a file that stays is a hidden leftover, as
            // when the removal at the commit failed.
            ::unlink(fileName.constData());
            lock.lock();
            state.Removing = false;
            if (state.Queue.empty())
                state.Idle.notify_all();
        }
    }

    // Never deleted while its thread may run; replaced without deletion in a
    // child process.
    TState* m_state = new TState;
    // Set once the remover is whole, for the handler of a fork.
    static inline std::atomic<TOldFileRemover*> s_constructed{nullptr};
};

bool Exists(const QString& fileName)
{
    struct stat st;
    return ::lstat(QFile::encodeName(fileName).constData(), &st) == 0;
}

// A hidden name beside the file that no entry has yet.
QString UnusedSibling(const QString& fileName, const QString& kind)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (;;) {
        QString id;
        for (int i = 0; i < 6; ++i)
            id += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
        const QString name = HiddenSibling(fileName, kind + id);
        if (!Exists(name))
            return name;
    }
}
}

// The device a caller writes a member through: a short write of the file (the
// system writes part of the data and then runs out of space) counts as a failed
// write with the system's reason, so Commit never renames a truncated file.
class TFileSetWriter::TMemberDevice : public QIODevice
{
public:
    explicit TMemberDevice(QFile* file) : m_file(file) { open(QIODevice::WriteOnly); }
    bool Failed() const { return m_failed; }
    QString Reason() const { return m_reason; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        qint64 done = 0;
        while (done < len) {
            errno = 0;
            const qint64 n = m_file->write(data + done, len - done);
            if (n <= 0)
                return Failure(errno);
            done += n;
        }
        m_written += done;
        return StartWriteBack() ? done : -1;
    }

private:
    // The system's own cause: the file's text is at times only "Unknown error".
    qint64 Failure(int code)
    {
        m_failed = true;
        m_reason = code != 0 ? qt_error_string(code) : m_file->errorString();
        setErrorString(m_reason);
        return -1;
    }

    // A large file goes to the disk while it is written, not all of it at the
    // commit: every megabyte the system is asked to start writing what it
    // holds. Only a request; the commit still forces the whole file out and
    // reports what failed.
    bool StartWriteBack()
    {
#ifdef Q_OS_LINUX
        constexpr qint64 kWriteBackBytes = 1024 * 1024;
        if (m_written - m_startedUpTo < kWriteBackBytes || m_file->handle() < 0)
            return true;
        errno = 0;
        if (!m_file->flush()) {
            Failure(errno);
            return false;
        }
        ::sync_file_range(m_file->handle(), m_startedUpTo, m_written - m_startedUpTo, SYNC_FILE_RANGE_WRITE);
        m_startedUpTo = m_written;
#endif
        return true;
    }

    QFile* m_file;
    bool m_failed = false;
    QString m_reason;
    qint64 m_written = 0;
    qint64 m_startedUpTo = 0;
};

TFileSetWriter::TMember::~TMember() = default;

TFileSetWriter::TFileSetWriter() = default;

TFileSetWriter::~TFileSetWriter()
{
    if (!m_committed)
        Discard();
}

void TFileSetWriter::Fail(const QString& fileName, const QString& cause)
{
    if (!m_error.isEmpty())
        return;
    m_cause = cause;
    m_errorFile = fileName;
    m_error = QStringLiteral("Die Datei <%1> konnte nicht geschrieben werden: %2")
                  .arg(QDir::toNativeSeparators(fileName), cause);
    WriteLog(m_error);
}

QString TFileSetWriter::FileErrorCause(const QString& systemText, const QString& fileName)
{
    // A cause already put in words here (a folder that could not be made) stays as it is.
    if (systemText.startsWith(QStringLiteral("Das Verzeichnis <")))
        return systemText;
    auto is = [&systemText](int code) { return systemText.contains(qt_error_string(code), Qt::CaseInsensitive); };
    if (is(ENOSPC))
        return QStringLiteral("Der Datenträger ist voll.");
#ifdef EDQUOT
    if (is(EDQUOT))
        return QStringLiteral("Der Datenträger ist voll (Kontingent erschöpft).");
#endif
    if (is(EACCES) || is(EPERM))
        return QStringLiteral("Keine Berechtigung zum Schreiben.");
    if (is(EISDIR))
        return QStringLiteral("Unter diesem Namen steht ein Verzeichnis.");
    if (is(EROFS))
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    if (is(ENOENT) || (!fileName.isEmpty() && !QFileInfo(fileName).absoluteDir().exists()))
        return QStringLiteral("Das Verzeichnis <%1> existiert nicht.")
            .arg(QDir::toNativeSeparators(QFileInfo(fileName).absolutePath()));
    return systemText.isEmpty() ? QStringLiteral("Unbekannter Fehler") : systemText;
}

QIODevice* TFileSetWriter::Open(const QString& fileName, TFileAccess access)
{
    const QString target = QFileInfo(fileName).absoluteFilePath();
    for (const auto& m : m_members)
        if (m->FileName == target)
            return m->Device.get();
    if (m_committed) {
        Fail(target, QStringLiteral("Die Dateien dieses Laufs sind bereits abgeschlossen."));
        return nullptr;
    }
    // A missing folder is made (a new user's export folder is not there yet).
    QString folderError;
    if (!MakeFolderOfFile(target, &folderError)) {
        Fail(target, folderError);
        return nullptr;
    }
    // A folder of that name would be moved aside at the commit and left behind.
    if (QFileInfo(target).isDir()) {
        Fail(target, FileErrorCause(qt_error_string(EISDIR), target));
        return nullptr;
    }
    auto file = std::make_unique<QTemporaryFile>(HiddenSibling(target, QStringLiteral(".tmp-XXXXXX")));
    file->setAutoRemove(false);
    if (!file->open()) {
        Fail(target, FileErrorCause(file->errorString(), target));
        return nullptr;
    }
    auto member = std::make_shared<TMember>();
    member->FileName = target;
    member->Access = access;
    member->TempName = file->fileName();
    member->File = std::move(file);
    member->Device = std::make_unique<TMemberDevice>(member->File.get());
    m_members.append(member);
    return member->Device.get();
}

bool TFileSetWriter::ReplaceStart(const QString& fileName, qint64 length, const QByteArray& bytes)
{
    const QString target = QFileInfo(fileName).absoluteFilePath();
    TMember* member = nullptr;
    for (const auto& m : m_members)
        if (m->FileName == target)
            member = m.get();
    if (!member || m_committed || !m_error.isEmpty())
        return false;
    QFile& f = *member->File;
    errno = 0;
    bool ok = !member->Device->Failed() && f.flush();
    const qint64 end = f.pos();
    if (ok && (length < 0 || length > end)) {
        ok = false;
        errno = EINVAL;
    }
    if (ok && bytes.size() == length) {
        ok = f.seek(0) && f.write(bytes) == bytes.size() && f.seek(end);
    } else if (ok) {
        // A start of another length: the rest is read back and written behind it.
        const QByteArray rest = f.seek(length) ? f.read(end - length) : QByteArray();
        ok = rest.size() == end - length && f.resize(0) && f.seek(0) && f.write(bytes) == bytes.size()
             && f.write(rest) == rest.size();
    }
    ok = ok && f.flush();
    if (!ok)
        Fail(member->FileName, FileErrorCause(member->Device->Failed() ? member->Device->Reason()
                                              : errno != 0           ? qt_error_string(errno)
                                                                     : f.errorString(),
                                              member->FileName));
    return ok;
}

bool TFileSetWriter::ForceToDisk()
{
    if (!m_error.isEmpty()) {
        Discard();
        return false;
    }
    // A write that already failed is the cause to report.
    for (const auto& m : m_members) {
        if (m->Device->Failed() || m->File->error() != QFileDevice::NoError) {
            Fail(m->FileName, FileErrorCause(m->Device->Failed() ? m->Device->Reason() : m->File->errorString(),
                                             m->FileName));
            Discard();
            return false;
        }
    }
    // Every member complete on disk first: written out and given its mode.
    struct TForced {
        bool Ok = true;
        QString Reason;
    };
    QVector<TForced> forced(m_members.size());
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const auto& m = m_members[i];
        QFile& f = *m->File;
        errno = 0;
        forced[i].Ok = f.error() == QFileDevice::NoError && f.flush();
        forced[i].Reason = !forced[i].Ok && errno != 0 ? qt_error_string(errno) : f.errorString();
#ifdef Q_OS_UNIX
        // The temporary file is the owner's alone: it takes the mode of the file
        // it replaces, or that of a new file; a file that holds a secret stays
        // the owner's alone whatever the file before it allowed.
        if (forced[i].Ok && f.handle() >= 0) {
            struct stat existing;
            const QByteArray target = QFile::encodeName(m->FileName);
            const mode_t mode = m->Access == TFileAccess::OwnerOnly ? mode_t(0600)
                : ::stat(target.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
                ? (existing.st_mode & 07777)
                : mode_t(NewFileMode());
            if (::fchmod(f.handle(), mode) != 0)
                WriteLog(QStringLiteral("Die Rechte von %1 können nicht gesetzt werden: %2")
                             .arg(m->TempName, qt_error_string(errno)));
        }
#endif
    }
#ifdef Q_OS_UNIX
    // Then forced out to the disk, several members side by side: a set of large
    // files waits about as long as its slowest, not as long as all together.
    // Some file systems report a full disk only when the data is forced out.
    {
        constexpr qsizetype kSideBySide = 8;
        std::vector<int> errors(size_t(m_members.size()), 0);
        auto force = [&](qsizetype i) {
            const int handle = m_members[i]->File->handle();
            if (forced[i].Ok && handle >= 0 && ::fsync(handle) != 0)
                errors[size_t(i)] = errno != 0 ? errno : EIO;
        };
        for (qsizetype first = 0; first < m_members.size(); first += kSideBySide) {
            const qsizetype end = qMin(first + kSideBySide, m_members.size());
            std::vector<std::thread> others;
            for (qsizetype i = first + 1; i < end; ++i)
                others.emplace_back(force, i);
            force(first);
            for (std::thread& t : others)
                t.join();
        }
        for (qsizetype i = 0; i < m_members.size(); ++i)
            if (errors[size_t(i)] != 0) {
                forced[i].Ok = false;
                forced[i].Reason = qt_error_string(errors[size_t(i)]);
            }
    }
#endif
    // Their results in order: the first failure is the one told.
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const auto& m = m_members[i];
        QFile& f = *m->File;
        const bool ok = forced[i].Ok;
        const QString& reason = forced[i].Reason;
        const qint64 written = f.pos();
        f.close();
        if (!ok || f.error() != QFileDevice::NoError) {
            Fail(m->FileName, FileErrorCause(ok ? f.errorString() : reason, m->FileName));
            Discard();
            return false;
        }
        // What lies on the disk is all that was written (a write the system
        // dropped without a word shows here).
        const qint64 onDisk = QFileInfo(m->TempName).size();
        if (onDisk != written) {
            Fail(m->FileName, QStringLiteral("Die Datei enthält nur %1 von %2 Bytes.").arg(onDisk).arg(written));
            Discard();
            return false;
        }
    }
    TFileSetJournal::Step("written");
    return true;
}

bool TFileSetWriter::Prepare(const QString& checkKind, const QString& checkArgument)
{
    if (m_committed || m_prepared)
        return m_prepared;
    if (!ForceToDisk())
        return false;
    if (!BeginJournal(checkKind, checkArgument))
        return false;
    m_prepared = true;
    return true;
}

bool TFileSetWriter::BeginJournal(const QString& checkKind, const QString& checkArgument)
{
    if (m_members.isEmpty())
        return true;
    // Second names for the files that are replaced: while the set is put in
    // place they keep the old files, so a failure (or the next start after a
    // kill) can put them back.
    QVector<TFileSetJournal::TMember> members;
    for (const auto& m : m_members) {
        m->Backup.clear();
        if (Exists(m->FileName))
            m->Backup = UnusedSibling(m->FileName, QStringLiteral(".bak-"));
        members.append({m->FileName, m->TempName, m->Backup});
    }
    m_journal = std::make_unique<TFileSetJournal>();
    QString reason;
    if (!m_journal->Begin(QFileInfo(m_members.first()->FileName).absolutePath(), members, checkKind, checkArgument,
                          &reason)) {
        m_journal.reset();
        Fail(m_members.first()->FileName, QStringLiteral("Das Journal der Dateien kann nicht angelegt werden: ") + reason);
        Discard();
        return false;
    }
    TFileSetJournal::Step("journal");
    for (const auto& m : m_members) {
        if (m->Backup.isEmpty())
            continue;
        const QByteArray target = QFile::encodeName(m->FileName);
        const QByteArray backup = QFile::encodeName(m->Backup);
        // A file system without second links: the old file is moved aside, the journal knows where.
        if (::link(target.constData(), backup.constData()) != 0
            && ::rename(target.constData(), backup.constData()) != 0) {
            const QString cause = FileErrorCause(qt_error_string(errno), m->FileName);
            Fail(m->FileName, cause);
            RollBack(0);
            return false;
        }
        TFileSetJournal::Step("backup");
    }
    SyncFolders();
    TFileSetJournal::Step("prepared");
    return true;
}

void TFileSetWriter::SyncFolders() const
{
    QStringList folders;
    for (const auto& m : m_members) {
        const QString folder = QFileInfo(m->FileName).absolutePath();
        if (!folders.contains(folder)) {
            folders << folder;
            TFileSetJournal::SyncFolder(folder);
        }
    }
}

void TFileSetWriter::RollBack(qsizetype renamed)
{
    if (m_journal)
        m_journal->Mark("rollback");
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const auto& m = m_members[i];
        const QByteArray target = QFile::encodeName(m->FileName);
        if (i < renamed) {
            // Already in place: the old file comes back, a new one goes.
            if (!m->Backup.isEmpty())
                ::rename(QFile::encodeName(m->Backup).constData(), target.constData());
            else
                ::unlink(target.constData());
        } else if (!m->Backup.isEmpty() && Exists(m->Backup)) {
            if (Exists(m->FileName))
                ::unlink(QFile::encodeName(m->Backup).constData());
            else
                ::rename(QFile::encodeName(m->Backup).constData(), target.constData());
        }
    }
    RemoveTemps();
    SyncFolders();
    if (m_journal)
        m_journal->Finish();
    m_journal.reset();
}

bool TFileSetWriter::Commit()
{
    if (m_committed)
        return true;
    if (!m_prepared) {
        if (!ForceToDisk())
            return false;
        // A set of files changes with a journal beside it; one file alone is
        // replaced in one step. A large file replaced keeps a second name for
        // a moment (its space is freed beside the caller's work, not in the
        // rename), under a journal too.
        const bool journaled = m_members.size() > 1
                               || (m_members.size() == 1 && QFileInfo(m_members.first()->FileName).size() >= kRemoveBesideBytes);
        if (journaled && !BeginJournal(QString(), QString()))
            return false;
    } else {
        TFileSetJournal::Step("decided");
    }
    if (m_journal) {
        QString reason;
        if (!m_journal->Mark("commit", &reason)) {
            Fail(m_members.first()->FileName, QStringLiteral("Das Journal der Dateien kann nicht geschrieben werden: ")
                                                  + reason);
            RollBack(0);
            return false;
        }
        TFileSetJournal::Step("commit");
    }
    // Each member replaces its file in one step (the file of that name is
    // there, old or new, at every moment).
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const auto& m = m_members[i];
        if (::rename(QFile::encodeName(m->TempName).constData(), QFile::encodeName(m->FileName).constData()) != 0) {
            const int code = errno;
            const QString cause = code == EISDIR || QFileInfo(m->FileName).isDir()
                ? FileErrorCause(qt_error_string(EISDIR), m->FileName)
                : FileErrorCause(qt_error_string(code), m->FileName);
            Fail(m->FileName, cause);
            if (m_journal) {
                RollBack(i);
            } else {
                if (!m->Backup.isEmpty())
                    ::unlink(QFile::encodeName(m->Backup).constData());
                Discard();
            }
            return false;
        }
        TFileSetJournal::Step("renamed");
    }
    SyncFolders();
    TFileSetJournal::Step("synced");
    for (const auto& m : m_members) {
        if (m->Backup.isEmpty())
            continue;
        if (QFileInfo(m->Backup).size() >= kRemoveBesideBytes)
            TOldFileRemover::Instance().Remove(QFile::encodeName(m->Backup));
        else
            QFile::remove(m->Backup);
    }
    if (m_journal) {
        m_journal->Finish();
        m_journal.reset();
        TFileSetJournal::Step("finished");
    }
    m_committed = true;
    return true;
}

void TFileSetWriter::Discard()
{
    // A prepared set puts back the old files it had set aside and drops its journal.
    if (m_journal && !m_committed) {
        RollBack(0);
        return;
    }
    RemoveTemps();
}

void TFileSetWriter::RemoveTemps()
{
    for (const auto& m : m_members) {
        m->Device->close();
        if (m->File->isOpen())
            m->File->close();
        if (QFileInfo::exists(m->TempName))
            QFile::remove(m->TempName);
    }
}

void TFileSetWriter::WaitForRemovals()
{
    TOldFileRemover::Instance().Wait();
}

QStringList TFileSetWriter::FileNames() const
{
    QStringList names;
    for (const auto& m : m_members)
        names << m->FileName;
    return names;
}

QString TFileSetWriter::TemporaryName(const QString& fileName) const
{
    const QString target = QFileInfo(fileName).absoluteFilePath();
    for (const auto& m : m_members)
        if (m->FileName == target)
            return m->TempName;
    return QString();
}

unsigned NewFileMode()
{
#ifdef Q_OS_UNIX
    // Linux names the umask without changing it; elsewhere it is read by setting it back.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const unsigned mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return 0666u & ~mask;
            }
        }
    }
    const mode_t mask = ::umask(0022);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
#else
    return 0666u;
#endif
}

// Logs that fileName was not written and why, and hands text and cause to the caller.
static bool NotWritten(const QString& fileName, const QString& why, QString* error, QString* cause)
{
    const QString text = QStringLiteral("Die Datei <%1> konnte nicht geschrieben werden: %2")
                             .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()), why);
    WriteLog(text);
    if (error)
        *error = text;
    if (cause)
        *cause = why;
    return false;
}

bool WriteWholeFile(const QString& fileName, const std::function<bool(QIODevice& out, QString* cause)>& write,
                    QString* error, TFileAccess access, QString* cause)
{
    TFileSetWriter set;
    QIODevice* out = set.Open(fileName, access);
    QString why;
    bool ok = out != nullptr;
    if (ok && !write(*out, &why)) {
        if (why.isEmpty())
            why = TFileSetWriter::FileErrorCause(out->errorString(), fileName);
        set.Discard();
        return NotWritten(fileName, why, error, cause);
    }
    ok = ok && set.Commit();
    if (!ok) {
        if (error)
            *error = set.ErrorText();
        if (cause)
            *cause = set.ErrorCause();
    }
    return ok;
}

bool WriteWholeFile(const QString& fileName, const QByteArray& data, QString* error, TFileAccess access, QString* cause)
{
    return WriteWholeFile(
        fileName,
        [&data](QIODevice& out, QString*) { return out.write(data) == data.size(); },
        error, access, cause);
}

bool CommitFileCopy(const QString& source, const QString& fileName, QString* error, TFileAccess access, QString* cause)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        const QString why = QStringLiteral("Die Datei <%1> konnte nicht gelesen werden: %2")
                                .arg(QDir::toNativeSeparators(source), in.errorString());
        return NotWritten(fileName, why, error, cause);
    }
    return WriteWholeFile(
        fileName,
        [&in, &source](QIODevice& out, QString* why) {
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                    *why = QStringLiteral("Die Datei <%1> konnte nicht gelesen werden: %2")
                               .arg(QDir::toNativeSeparators(source), in.errorString());
                    return false;
                }
                if (out.write(chunk) != chunk.size())
                    return false;
            }
            return true;
        },
        error, access, cause);
}
