#include "base/FileSetWriter.h"

#include "base/FileFunctions.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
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
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stop = true;
        }
        m_work.notify_one();
        m_thread.join();
    }

    void Remove(const QByteArray& fileName)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(fileName);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_work.notify_one();
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return m_queue.empty() && !m_removing; });
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            const QByteArray fileName = std::move(m_queue.front());
            m_queue.pop_front();
            m_removing = true;
            lock.unlock();
            // Nobody waits for the answer: a file that stays is a hidden leftover, as
            // when the removal at the commit failed.
            ::unlink(fileName.constData());
            lock.lock();
            m_removing = false;
            if (m_queue.empty())
                m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_idle;
    std::deque<QByteArray> m_queue;
    bool m_removing = false;
    bool m_stop = false;
    std::thread m_thread;
};

// Moves a file out of the way; the name it now has, empty on failure.
QString MoveAside(const QString& fileName)
{
    QTemporaryFile probe(HiddenSibling(fileName, QStringLiteral(".old-XXXXXX")));
    if (!probe.open())
        return QString();
    const QString aside = probe.fileName();
    probe.close();
    probe.remove();
    return QFile::rename(fileName, aside) ? aside : QString();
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

bool TFileSetWriter::Commit()
{
    if (m_committed)
        return true;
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
    // Then the renames; a failure puts back what was there.
    struct TDone {
        QString FileName;
        QString Aside;
    };
    QVector<TDone> done;
    auto rollBack = [&done] {
        for (auto it = done.crbegin(); it != done.crend(); ++it) {
            QFile::remove(it->FileName);
            if (!it->Aside.isEmpty())
                QFile::rename(it->Aside, it->FileName);
        }
    };
    for (const auto& m : m_members) {
        QString aside;
        if (QFileInfo::exists(m->FileName)) {
            aside = MoveAside(m->FileName);
            if (aside.isEmpty()) {
                Fail(m->FileName, FileErrorCause(QFile(m->FileName).errorString(), m->FileName));
                rollBack();
                Discard();
                return false;
            }
        }
        QFile temp(m->TempName);
        if (!temp.rename(m->FileName)) {
            const QString cause = FileErrorCause(temp.errorString(), m->FileName);
            if (!aside.isEmpty())
                QFile::rename(aside, m->FileName);
            Fail(m->FileName, cause);
            rollBack();
            Discard();
            return false;
        }
        done.append({m->FileName, aside});
    }
    for (const TDone& d : done) {
        if (d.Aside.isEmpty())
            continue;
        if (QFileInfo(d.Aside).size() >= kRemoveBesideBytes)
            TOldFileRemover::Instance().Remove(QFile::encodeName(d.Aside));
        else
            QFile::remove(d.Aside);
    }
    m_committed = true;
    return true;
}

void TFileSetWriter::Discard()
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
