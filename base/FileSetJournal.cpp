#include "base/FileSetJournal.h"

#include "base/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
const QString kJournalPrefix = QStringLiteral(".bellwyn-set-");
const QString kJournalSuffix = QStringLiteral(".journal");

QString& RegistryFolder()
{
    static QString folder;
    return folder;
}

QMutex& ChecksMutex()
{
    static QMutex mutex;
    return mutex;
}

QHash<QString, TFileSetJournal::TCheck>& Checks()
{
    static QHash<QString, TFileSetJournal::TCheck> checks;
    return checks;
}

QByteArray Native(const QString& name)
{
    return QFile::encodeName(name);
}

bool Exists(const QString& name)
{
#ifdef Q_OS_UNIX
    struct stat st;
    return ::lstat(Native(name).constData(), &st) == 0;
#else
    return QFileInfo::exists(name);
#endif
}

// Two names of one file (a second link that keeps the old file).
bool SameFile(const QString& a, const QString& b)
{
#ifdef Q_OS_UNIX
    struct stat sa, sb;
    return ::stat(Native(a).constData(), &sa) == 0 && ::stat(Native(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
#else
    return false;
#endif
}

bool WriteAll(int fd, const QByteArray& bytes)
{
#ifdef Q_OS_UNIX
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
#else
    return false;
#endif
}

QString Names(const QVector<TFileSetJournal::TMember>& members)
{
    QStringList names;
    for (const auto& m : members)
        names << QDir::toNativeSeparators(m.FileName);
    return names.join(QLatin1Char('\n'));
}

QString Report(const QString& text)
{
    WriteLog(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    return text;
}

#ifdef Q_OS_UNIX
// What a journal says: the set's members, the last phase it reached ("prepared",
// "commit", "rollback" or none) and the check that decides a prepared set.
struct TJournalContent {
    QVector<TFileSetJournal::TMember> Members;
    QString Phase;
    QString Check;
    QString Argument;
};

// Reads a journal's text; false when it was cut short while it was made (its first
// line is incomplete or no object). Only complete lines count: the last one ends
// with a line feed.
bool ParseJournal(const QByteArray& content, TJournalContent* journal)
{
    const QList<QByteArray> lines = content.split('\n');
    const qsizetype complete = lines.size() - 1;
    QJsonParseError parseError;
    const QJsonDocument doc = complete >= 1 ? QJsonDocument::fromJson(lines.first(), &parseError) : QJsonDocument();
    if (!doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    for (const QJsonValue& v : root.value(QStringLiteral("members")).toArray()) {
        const QJsonObject o = v.toObject();
        journal->Members.append({o.value(QStringLiteral("file")).toString(),
                                 o.value(QStringLiteral("temp")).toString(),
                                 o.value(QStringLiteral("backup")).toString()});
    }
    for (qsizetype i = 1; i < complete; ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line == "prepared" || line == "commit" || line == "rollback")
            journal->Phase = QString::fromLatin1(line);
    }
    journal->Check = root.value(QStringLiteral("check")).toString();
    journal->Argument = root.value(QStringLiteral("argument")).toString();
    return true;
}

// The answer of the registered check of that kind (Unknown when none is registered).
TFileSetJournal::TAnswer AskCheck(const QString& kind, const QString& argument, QString* reason)
{
    TFileSetJournal::TCheck check;
    {
        QMutexLocker lock(&ChecksMutex());
        check = Checks().value(kind);
    }
    return check ? check(argument, reason) : TFileSetJournal::TAnswer::Unknown;
}

// Syncs the folders of the members, each once.
void SyncMemberFolders(const QVector<TFileSetJournal::TMember>& members)
{
    QStringList folders;
    for (const auto& m : members)
        folders << QFileInfo(m.FileName).absolutePath();
    folders.removeDuplicates();
    for (const QString& f : folders)
        TFileSetJournal::SyncFolder(f);
}

// Completes a committed set: every member is on the disk under its temporary name
// or already in place. The members that could not be put in place, with the reason.
QStringList PutMembersInPlace(const QVector<TFileSetJournal::TMember>& members)
{
    QStringList failed;
    for (const auto& m : members) {
        if (Exists(m.TempName) && ::rename(Native(m.TempName).constData(), Native(m.FileName).constData()) != 0)
            failed << QDir::toNativeSeparators(m.FileName) + QStringLiteral(": ") + qt_error_string(errno);
    }
    SyncMemberFolders(members);
    return failed;
}

// Takes back a set not yet decided or being taken back (renaming: the rollback had
// begun): the old files return, the temporary files go. The members whose old file
// could not be put back, with the reason.
QStringList TakeMembersBack(const QVector<TFileSetJournal::TMember>& members, bool renaming)
{
    QStringList failed;
    for (const auto& m : members) {
        if (!m.Backup.isEmpty() && Exists(m.Backup) && SameFile(m.Backup, m.FileName)) {
            // Not replaced yet: the second link goes.
            ::unlink(Native(m.Backup).constData());
        } else if (!m.Backup.isEmpty() && Exists(m.Backup)) {
            if (::rename(Native(m.Backup).constData(), Native(m.FileName).constData()) != 0)
                failed << QDir::toNativeSeparators(m.FileName) + QStringLiteral(": ") + qt_error_string(errno);
        } else if (renaming && m.Backup.isEmpty() && !Exists(m.TempName)) {
            // A new file that was already put in place goes again.
            ::unlink(Native(m.FileName).constData());
        }
        if (Exists(m.TempName))
            ::unlink(Native(m.TempName).constData());
    }
    SyncMemberFolders(members);
    return failed;
}
#endif

// One journal found at the start, read and decided under its lock.
QString RecoverJournal(const QString& journal)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(Native(journal).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QString();
    // A writer that still runs holds the lock: its set is none of ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return QString();
    }
    QFile file;
    QByteArray content;
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        content = file.readAll();
    file.close();
    const auto done = [&](const QString& text) {
        ::unlink(Native(journal).constData());
        TFileSetJournal::SyncFolder(QFileInfo(journal).absolutePath());
        ::close(fd);
        return text.isEmpty() ? text : Report(text);
    };

    TJournalContent read;
    if (!ParseJournal(content, &read)) {
        // Cut short while it was made: nothing had been renamed yet.
        WriteLog(QStringLiteral("Unvollständiges Journal entfernt: ") + journal);
        return done(QString());
    }
    const QVector<TFileSetJournal::TMember>& members = read.Members;
    QString phase = read.Phase;
    if (phase == QLatin1String("prepared") && !read.Check.isEmpty()) {
        QString reason;
        const TFileSetJournal::TAnswer answer = AskCheck(read.Check, read.Argument, &reason);
        if (answer == TFileSetJournal::TAnswer::Unknown) {
            ::close(fd);
            if (reason.isEmpty())
                reason = QStringLiteral("Die Prüfung \"%1\" ist nicht verfügbar.").arg(read.Check);
            return Report(QStringLiteral("Das Schreiben der Dateien\n%1\nwurde beim letzten Mal unterbrochen und kann "
                                         "noch nicht entschieden werden:\n%2\nDie Dateien bleiben unverändert.")
                              .arg(Names(members), reason));
        }
        if (answer == TFileSetJournal::TAnswer::Yes)
            phase = QStringLiteral("commit");
    }

    QString text;
    if (phase == QLatin1String("commit")) {
        const QStringList failed = PutMembersInPlace(members);
        if (!failed.isEmpty()) {
            ::close(fd);
            return Report(QStringLiteral("Das Schreiben der Dateien\n%1\nwurde beim letzten Mal unterbrochen und kann "
                                         "nicht abgeschlossen werden:\n%2")
                              .arg(Names(members), failed.join(QLatin1Char('\n'))));
        }
        for (const auto& m : members)
            if (!m.Backup.isEmpty() && Exists(m.Backup))
                ::unlink(Native(m.Backup).constData());
        text = QStringLiteral("Das Schreiben der Dateien\n%1\nwurde beim letzten Mal unterbrochen und ist jetzt "
                              "abgeschlossen.")
                   .arg(Names(members));
    } else {
        // Not yet decided ("prepared", or a check that says no) or being taken back.
        const QStringList failed = TakeMembersBack(members, phase == QLatin1String("rollback"));
        if (!failed.isEmpty()) {
            ::close(fd);
            return Report(QStringLiteral("Das Schreiben der Dateien\n%1\nwurde beim letzten Mal unterbrochen; die "
                                         "alten Dateien können nicht zurückgelegt werden:\n%2")
                              .arg(Names(members), failed.join(QLatin1Char('\n'))));
        }
        text = QStringLiteral("Das Schreiben der Dateien\n%1\nwurde beim letzten Mal unterbrochen und ist "
                              "zurückgenommen: die Dateien sind wie vorher.")
                   .arg(Names(members));
    }
    return done(text);
#else
    return QString();
#endif
}

// Second copies of files that a writer killed at the wrong moment left missing.
QStringList RestoreLeftovers(const QString& folder)
{
    QStringList texts;
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.(old|bak)-[A-Za-z0-9]{6}$"));
    QMap<QString, QFileInfo> newest;
    // While a journal stays in the folder (a writer that still runs, a set not
    // yet decided), its copies are its own.
    const bool journalsLeft = !QDir(folder).entryList({kJournalPrefix + QLatin1Char('*') + kJournalSuffix},
                                                      QDir::Files | QDir::Hidden).isEmpty();
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const QRegularExpressionMatch match = pattern.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QString target = info.absolutePath() + QLatin1Char('/') + match.captured(1);
        if (Exists(target)) {
            // The old copy of a finished set whose removal a kill cut short
            // (a large one is removed after the journal is gone).
            if (!journalsLeft && match.captured(2) == QLatin1String("bak"))
                ::unlink(Native(info.absoluteFilePath()).constData());
            continue;
        }
        auto it = newest.find(target);
        if (it == newest.end() || it->lastModified() < info.lastModified())
            newest.insert(target, info);
    }
    for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
        const QString from = it.value().absoluteFilePath();
#ifdef Q_OS_UNIX
        // Linked, not renamed: a second program that still writes the same file finds nothing taken away.
        const bool ok = ::link(Native(from).constData(), Native(it.key()).constData()) == 0
                        && ::unlink(Native(from).constData()) == 0;
#else
        const bool ok = QFile::rename(from, it.key());
#endif
        if (!ok) {
            texts << Report(QStringLiteral("Die Datei\n%1\nfehlt. Die Sicherung\n%2\nkann nicht zurückgelegt werden: %3")
                                .arg(QDir::toNativeSeparators(it.key()), QDir::toNativeSeparators(from),
                                     qt_error_string(errno)));
            continue;
        }
        TFileSetJournal::SyncFolder(folder);
        texts << Report(QStringLiteral("Die Datei\n%1\nfehlte; sie wurde aus der beim Speichern angelegten "
                                       "Sicherung\n%2\nwiederhergestellt.")
                            .arg(QDir::toNativeSeparators(it.key()), QDir::toNativeSeparators(from)));
    }
    return texts;
}
}

TFileSetJournal::~TFileSetJournal()
{
#ifdef Q_OS_UNIX
    // A journal left without Finish stays for the next start (its lock goes with the handle).
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

bool TFileSetJournal::Begin(const QString& folder, const QVector<TMember>& members, const QString& checkKind,
                            const QString& checkArgument, QString* reason)
{
#ifdef Q_OS_UNIX
    QJsonArray list;
    for (const TMember& m : members)
        list.append(QJsonObject{{QStringLiteral("file"), m.FileName},
                                {QStringLiteral("temp"), m.TempName},
                                {QStringLiteral("backup"), m.Backup}});
    QJsonObject root{{QStringLiteral("members"), list}};
    if (!checkKind.isEmpty()) {
        root.insert(QStringLiteral("check"), checkKind);
        root.insert(QStringLiteral("argument"), checkArgument);
    }
    const QByteArray content = QJsonDocument(root).toJson(QJsonDocument::Compact) + "\nprepared\n";
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        QString id;
        for (int i = 0; i < 6; ++i)
            id += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(62)]);
        const QString name = QDir(folder).absoluteFilePath(kJournalPrefix + id + kJournalSuffix);
        if (Exists(name))
            continue;
        // The link first: a journal is never there without a way to find it.
        QString link;
        {
            QMutexLocker lock(&ChecksMutex());
            link = RegistryFolder();
        }
        if (!link.isEmpty()) {
            link += QStringLiteral("/.bellwyn-journals");
            ::mkdir(Native(link).constData(), 0700);
            link += QLatin1Char('/')
                    + QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
            ::unlink(Native(link).constData());
            if (::symlink(Native(name).constData(), Native(link).constData()) == 0)
                SyncFolder(QFileInfo(link).absolutePath());
            else
                link.clear();
        }
        const int fd = ::open(Native(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        if (::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, content) || !SyncFolder(folder)) {
            const int code = errno != 0 ? errno : EIO;
            ::unlink(Native(name).constData());
            if (!link.isEmpty())
                ::unlink(Native(link).constData());
            ::close(fd);
            errno = code;
            break;
        }
        m_fd = fd;
        m_fileName = name;
        m_link = link;
    }
    if (m_fd < 0 && reason)
        *reason = qt_error_string(errno != 0 ? errno : EIO);
    return m_fd >= 0;
#else
    if (reason)
        *reason = QStringLiteral("Nicht unterstützt");
    return false;
#endif
}

bool TFileSetJournal::Mark(const char* step, QString* reason)
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0 && WriteAll(m_fd, QByteArray(step) + '\n'))
        return true;
    if (reason)
        *reason = qt_error_string(errno != 0 ? errno : EIO);
#endif
    return false;
}

void TFileSetJournal::Finish()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return;
    ::unlink(Native(m_fileName).constData());
    SyncFolder(QFileInfo(m_fileName).absolutePath());
    ::close(m_fd);
    m_fd = -1;
    if (!m_link.isEmpty())
        ::unlink(Native(m_link).constData());
#endif
}

void TFileSetJournal::SetCheck(const QString& kind, TCheck check)
{
    QMutexLocker lock(&ChecksMutex());
    if (check)
        Checks().insert(kind, std::move(check));
    else
        Checks().remove(kind);
}

void TFileSetJournal::SetRegistry(const QString& folder)
{
    QMutexLocker lock(&ChecksMutex());
    RegistryFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString TFileSetJournal::Registry()
{
    QMutexLocker lock(&ChecksMutex());
    return RegistryFolder();
}

QStringList TFileSetJournal::Recover(const QStringList& folders)
{
    QStringList texts;
    QStringList seen;
    // The sets the registry knows of, wherever they were written.
    const QString registry = Registry();
    if (!registry.isEmpty()) {
        const QString links = registry + QStringLiteral("/.bellwyn-journals");
        for (const QFileInfo& link : QDir(links).entryInfoList(QDir::System | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QString journal = link.symLinkTarget();
            if (!journal.isEmpty() && Exists(journal)) {
                const QString text = RecoverJournal(journal);
                if (!text.isEmpty())
                    texts << text;
            }
            // Kept while its journal stays (a writer that still runs, a set not yet decided).
            if (journal.isEmpty() || !Exists(journal))
                ::unlink(Native(link.absoluteFilePath()).constData());
        }
    }
    for (const QString& f : folders) {
        if (f.isEmpty())
            continue;
        const QString folder = QDir::cleanPath(QFileInfo(f).absoluteFilePath());
        if (seen.contains(folder) || !QFileInfo(folder).isDir())
            continue;
        seen << folder;
        const QStringList journals = QDir(folder).entryList({kJournalPrefix + QLatin1Char('*') + kJournalSuffix},
                                                            QDir::Files | QDir::Hidden, QDir::Name);
        for (const QString& j : journals) {
            const QString text = RecoverJournal(folder + QLatin1Char('/') + j);
            if (!text.isEmpty())
                texts << text;
        }
        texts << RestoreLeftovers(folder);
    }
    return texts;
}

void TFileSetJournal::Step(const char* name)
{
    const char* value = std::getenv("BELLWYN_KILL_AT_STEP");
    if (!value || !*value)
        return;
    // Counted from the moment the variable got its value (a test's child sets it after the fork).
    static std::atomic<long> count{0};
    static QByteArray counting;
    if (counting != value) {
        counting = value;
        count = 0;
    }
    const long n = ++count;
    if (n != std::strtol(value, nullptr, 10))
        return;
    std::fprintf(stderr, "BELLWYN-STEP %ld %s\n", n, name);
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

bool TFileSetJournal::SyncFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return ok;
#else
    return true;
#endif
}
