/*
 * Uploads files to a server over SSH and SFTP using libssh. The endpoint comes from a test
 * override or from the installation defaults, with a known-hosts file added. Connect opens the
 * session, checks the host key against a pinned fingerprint or the known-hosts list, logs in with
 * a password and starts SFTP. It records the remote home in m_current, which Remote uses to
 * resolve relative names. Every other operation needs a prior Connect. PutFile bypasses libssh's
 * blocking writes and uses TPipelinedWriter on a separate channel, uploading to a ".part" name
 * before renaming the file into place.
 */
#include "service/SFTPClient.h"

#include "base/AppEnv.h"
#include "base/FileSetWriter.h"
#include "settings/InstallDefaults.h"
#include "base/Scrambler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <memory>
#include <optional>

namespace {
QString Tr(const char* text)
{
    // Looks texts up in the translation context "FRFTPCopyPas".
    return QCoreApplication::translate("FRFTPCopyPas", text);
}

std::optional<TUploadEndpoint>& Override()
{
    // Set by SetUploadEndpoint and cleared by ResetUploadEndpoint; while set, it replaces the
    // installation defaults entirely.
    static std::optional<TUploadEndpoint> e;
    return e;
}

TUploadEndpoint FromInstallation()
{
    TUploadEndpoint e;
    const TInstallDefaults& d = InstallDefaults();
    e.Host = d.UploadHost;
    e.Port = d.UploadPort;
    e.HostKeySHA256 = d.UploadHostKeySHA256;
    // User and password are stored scrambled. An entry that fails to unscramble is reported as
    // missing and left empty, while an absent entry is not reported.
    if (!d.UploadUser.isEmpty() && !UnscramblePassword(d.UploadUser, e.User))
        ReportMissingInstallDefault(QStringLiteral("Upload/User"));
    if (!d.UploadPassword.isEmpty() && !UnscramblePassword(d.UploadPassword, e.Password))
        ReportMissingInstallDefault(QStringLiteral("Upload/Password"));
    // A missing host is only reported here; Connect is what refuses to run without one.
    if (e.Host.isEmpty())
        ReportMissingInstallDefault(QStringLiteral("Upload/Host"));
    return e;
}

// "SHA256:abc=" and "abc" name the same key; base64 keeps its case.
bool SameFingerprint(const QString& a, const QString& b)
{
    // For example, " SHA256:AbC== " is trimmed, loses its prefix case-insensitively, and then
    // loses its padding, leaving "AbC".
    auto bare = [](QString s) {
        s = s.trimmed();
        if (s.startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive))
            s = s.mid(7);
        while (s.endsWith(QLatin1Char('=')))
            s.chop(1);
        return s;
    };
    // Two empty fingerprints never match, so a key whose hash could not be read is not accepted
    // against an empty or "="-only pin.
    return bare(a) == bare(b) && !bare(a).isEmpty();
}

QString TakeText(char* text)
{
    // Takes ownership of a libssh string and frees it; a null pointer gives an empty QString.
    const QString s = text ? QString::fromUtf8(text) : QString();
    if (text)
        ssh_string_free_char(text);
    return s;
}

// Writes one file over an SFTP channel of its own, with several writes in
// flight: libssh's own sftp_write waits for the answer to every write, which
// leaves the connection idle most of the time. Speaks just what the upload
// needs of SFTP version 3 (open, write, close).
class TPipelinedWriter
{
public:
    // The channel is only allocated here. If ssh_channel_new fails, that shows up as a failed
    // Open.
    explicit TPipelinedWriter(ssh_session session, int timeoutMs) : m_timeoutMs(timeoutMs)
    {
        m_channel = ssh_channel_new(session);
    }
    ~TPipelinedWriter()
    {
        // Closing the channel also ends the remote subsystem and with it any file still open
        // there.
        if (m_channel) {
            ssh_channel_close(m_channel);
            ssh_channel_free(m_channel);
        }
    }
    TPipelinedWriter(const TPipelinedWriter&) = delete;
    TPipelinedWriter& operator=(const TPipelinedWriter&) = delete;

    QString Error;

    // Opens (creates, empties) the remote file with the given permissions.
    bool Open(const QByteArray& path, quint32 permissions)
    {
        if (!m_channel || ssh_channel_open_session(m_channel) != SSH_OK
            || ssh_channel_request_subsystem(m_channel, "sftp") != SSH_OK)
            return Fail(QStringLiteral("kein SFTP-Kanal"));
        QByteArray init;
        // The init packet offers version 3. Only the type of the server's answer is checked, not
        // the version it names.
        AppendU32(init, 3);
        if (!Send(cInit, init))
            return false;
        quint8 type = 0;
        QByteArray answer;
        if (!Receive(type, answer) || type != cVersion)
            return Fail(QStringLiteral("keine SFTP-Version"));
        QByteArray open;
        // Request ids count up from 1. Answers are read in arrival order and counted, not matched
        // against the ids.
        AppendU32(open, m_nextId++);
        AppendString(open, path);
        AppendU32(open, cOpenWrite | cOpenCreate | cOpenTruncate);
        AppendU32(open, cAttrPermissions);
        AppendU32(open, permissions);
        if (!Send(cOpen, open) || !Receive(type, answer))
            return false;
        if (type == cStatus)
            return Fail(StatusText(answer));
        if (type != cHandle || answer.size() < 8)
            return Fail(QStringLiteral("unerwartete Antwort %1").arg(type));
        // The handle answer holds the request id in 4 bytes, then a length-prefixed string, so the
        // handle itself starts at byte 8.
        const quint32 length = U32(answer, 4);
        m_handle = answer.mid(8, length);
        return true;
    }

    // Queues the next piece of the file; waits for an answer once enough are on their way.
    bool Write(const char* data, quint32 count)
    {
        // At most 16 writes stay unanswered. With PutFile's 32 KiB pieces, that is up to 512 KiB
        // on the way.
        while (m_inFlight >= cMaxInFlight) {
            if (!TakeStatus())
                return false;
        }
        QByteArray write;
        AppendU32(write, m_nextId++);
        AppendString(write, m_handle);
        // The 64-bit offset is sent as two big-endian 32-bit halves, the high half first.
        AppendU32(write, quint32(m_offset >> 32));
        AppendU32(write, quint32(m_offset & 0xFFFFFFFFu));
        // fromRawData does not copy, which is fine because Send finishes with data before Write
        // returns.
        AppendString(write, QByteArray::fromRawData(data, count));
        if (!Send(cWrite, write))
            return false;
        m_offset += count;
        ++m_inFlight;
        return true;
    }

    // Waits for every write and closes the file; true when all of it arrived.
    bool Close()
    {
        while (m_inFlight > 0) {
            if (!TakeStatus())
                return false;
        }
        QByteArray close;
        AppendU32(close, m_nextId++);
        AppendString(close, m_handle);
        // The close request is counted as in flight, so the TakeStatus that follows brings the
        // count back to zero.
        ++m_inFlight;
        return Send(cClose, close) && TakeStatus();
    }

private:
    static constexpr quint8 cInit = 1, cVersion = 2, cOpen = 3, cClose = 4, cWrite = 6, cStatus = 101, cHandle = 102;
    static constexpr quint32 cOpenWrite = 0x02, cOpenCreate = 0x08, cOpenTruncate = 0x10, cAttrPermissions = 0x04;
    static constexpr int cMaxInFlight = 16;

    static void AppendU32(QByteArray& b, quint32 v)
    {
        // Big-endian layout: 3 becomes the bytes 00 00 00 03, as SFTP expects.
        const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        b.append(bytes, 4);
    }
    static void AppendString(QByteArray& b, const QByteArray& s)
    {
        AppendU32(b, quint32(s.size()));
        b.append(s);
    }
    static quint32 U32(const QByteArray& b, qsizetype at)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
        return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    }
    bool Fail(const QString& text)
    {
        // Only the first failure is kept, so a later error during cleanup does not hide the cause.
        if (Error.isEmpty())
            Error = text;
        return false;
    }
    static QString StatusText(const QByteArray& status)
    {
        // A status payload holds the id, the code and a length-prefixed message, so anything
        // shorter than 12 bytes has no message to read.
        if (status.size() < 12)
            return QStringLiteral("SFTP-Fehler");
        const quint32 code = U32(status, 4);
        const quint32 length = U32(status, 8);
        const QString message = QString::fromUtf8(status.mid(12, length));
        return QStringLiteral("SFTP-Fehler %1%2").arg(code).arg(message.isEmpty() ? QString() : QStringLiteral(": ") + message);
    }
    bool Send(quint8 type, const QByteArray& payload)
    {
        QByteArray packet;
        // The length field counts the type byte plus the payload, not itself: a 10-byte payload
        // gives 11.
        AppendU32(packet, quint32(payload.size() + 1));
        packet.append(char(type));
        packet.append(payload);
        qsizetype sent = 0;
        while (sent < packet.size()) {
            // ssh_channel_write may take only part of the packet, so the loop resends the rest
            // until all of it has gone.
            const int n = ssh_channel_write(m_channel, packet.constData() + sent, uint32_t(packet.size() - sent));
            if (n <= 0)
                return Fail(QStringLiteral("Senden fehlgeschlagen"));
            sent += n;
        }
        return true;
    }
    bool ReadExactly(char* target, quint32 count)
    {
        quint32 got = 0;
        while (got < count) {
            // Each read waits at most the timeout. A zero return is treated as the server not
            // answering, and a negative one as a read error.
            const int n = ssh_channel_read_timeout(m_channel, target + got, count - got, 0, m_timeoutMs);
            if (n <= 0)
                return Fail(n == 0 ? QStringLiteral("keine Antwort des Servers") : QStringLiteral("Lesefehler"));
            got += quint32(n);
        }
        return true;
    }
    bool Receive(quint8& type, QByteArray& payload)
    {
        char head[5];
        if (!ReadExactly(head, 5))
            return false;
        const quint32 length = U32(QByteArray::fromRawData(head, 4), 0);
        // Lengths above 256 KiB are refused before the buffer is sized, so a corrupt header cannot
        // trigger a huge allocation.
        if (length < 1 || length > 256 * 1024)
            return Fail(QStringLiteral("ungültige Antwort"));
        type = quint8(head[4]);
        payload.resize(length - 1);
        // A length of 1 means the packet carries only its type byte, with nothing more to read.
        return length == 1 || ReadExactly(payload.data(), length - 1);
    }
    // One answer to a write or close: it must say OK.
    bool TakeStatus()
    {
        quint8 type = 0;
        QByteArray answer;
        if (!Receive(type, answer))
            return false;
        // The count drops before the type is checked, so a wrong answer still counts as taken.
        --m_inFlight;
        if (type != cStatus || answer.size() < 8)
            return Fail(QStringLiteral("unerwartete Antwort %1").arg(type));
        if (U32(answer, 4) != SSH_FX_OK)
            return Fail(StatusText(answer));
        return true;
    }

    ssh_channel m_channel = nullptr;
    int m_timeoutMs;
    QByteArray m_handle;
    quint32 m_nextId = 1;
    int m_inFlight = 0;
    quint64 m_offset = 0;
};
}

TUploadEndpoint UploadEndpoint(const QString& configFolder)
{
    // When neither source names a known-hosts file, it becomes "known_hosts" in the configuration
    // folder. If no folder is given, a fixed subfolder of the documents folder is used.
    TUploadEndpoint e = Override() ? *Override() : FromInstallation();
    if (e.KnownHostsFile.isEmpty()) {
        const QString folder =
            !configFolder.isEmpty() ? configFolder : TAppEnv::DocumentsFolder() + QStringLiteral("Bellwyn/");
        e.KnownHostsFile = IncludeTrailingPathDelimiter(folder) + QStringLiteral("known_hosts");
    }
    return e;
}

void SetUploadEndpoint(const TUploadEndpoint& endpoint)
{
    Override() = endpoint;
}

void ResetUploadEndpoint()
{
    Override().reset();
}

TSFTPClient::TSFTPClient(const TUploadEndpoint& endpoint)
    : m_endpoint(endpoint)
{
}

TSFTPClient::~TSFTPClient()
{
    Close();
}

// Combines libssh's session error with the SFTP status code when that code is not OK, separated by
// " / ".
QString TSFTPClient::LastError() const
{
    QString text = m_session ? QString::fromUtf8(ssh_get_error(m_session)) : QString();
    if (m_sftp) {
        const int code = sftp_get_error(m_sftp);
        if (code != SSH_FX_OK)
            text += (text.isEmpty() ? QString() : QStringLiteral(" / ")) + QStringLiteral("SFTP-Fehler %1").arg(code);
    }
    return text;
}

void TSFTPClient::Connect()
{
    // Any earlier session is closed first, so calling Connect again reconnects from scratch.
    Close();
    if (m_endpoint.Host.isEmpty())
        throw ESFTPError(Tr("Es ist kein Server für die Übertragung eingetragen."));
    m_session = ssh_new();
    if (!m_session)
        throw ESFTPError(Tr("Die SSH-Sitzung konnte nicht angelegt werden."));
    const QByteArray host = m_endpoint.Host.toUtf8();
    const QByteArray user = m_endpoint.User.toUtf8();
    const QByteArray known = QFile::encodeName(m_endpoint.KnownHostsFile);
    // libssh reads the port as an unsigned int and the timeout as a long through pointers, so both
    // are copied into locals of exactly those types.
    unsigned int port = unsigned(m_endpoint.Port);
    long timeout = m_endpoint.TimeoutSeconds;
    int noConfig = 0;
    ssh_options_set(m_session, SSH_OPTIONS_HOST, host.constData());
    ssh_options_set(m_session, SSH_OPTIONS_PORT, &port);
    ssh_options_set(m_session, SSH_OPTIONS_USER, user.constData());
    ssh_options_set(m_session, SSH_OPTIONS_TIMEOUT, &timeout);
    // A value of 0 keeps libssh from reading the user's ssh configuration files, so only the
    // options set here apply.
    ssh_options_set(m_session, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    ssh_options_set(m_session, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    // Only the program's own list of keys counts.
    ssh_options_set(m_session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known.constData());
    // Without it every small packet waits for the answer to the one before.
    int noDelay = 1;
    ssh_options_set(m_session, SSH_OPTIONS_NODELAY, &noDelay);
    if (Message)
        Message(Tr("Verbinde mit %1:%2").arg(m_endpoint.Host).arg(m_endpoint.Port));
    if (ssh_connect(m_session) != SSH_OK)
        throw ESFTPError(Tr("Keine Verbindung zu %1: %2").arg(m_endpoint.Host, LastError()));
    // The host key is checked before the password is sent, so a server that fails the check never
    // receives it.
    CheckHostKey();
    const QByteArray password = m_endpoint.Password.toUtf8();
    if (ssh_userauth_password(m_session, nullptr, password.constData()) != SSH_AUTH_SUCCESS)
        throw ESFTPError(Tr("Die Anmeldung am Server %1 wurde abgelehnt: %2").arg(m_endpoint.Host, LastError()));
    m_sftp = sftp_new(m_session);
    if (!m_sftp || sftp_init(m_sftp) != SSH_OK)
        throw ESFTPError(Tr("SFTP ist auf dem Server nicht verfügbar: %1").arg(LastError()));
    // The remote home, as the server resolves ".", becomes the directory that relative names start
    // from.
    m_current = TakeText(sftp_canonicalize_path(m_sftp, "."));
    if (Message)
        Message(Tr("Angemeldet als %1").arg(m_endpoint.User));
}

void TSFTPClient::CheckHostKey()
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(m_session, &key) != SSH_OK)
        throw ESFTPError(Tr("Der Server %1 hat keinen Schlüssel gezeigt.").arg(m_endpoint.Host));
    unsigned char* hash = nullptr;
    size_t length = 0;
    QString fingerprint;
    // If hashing fails, the fingerprint stays empty. A pinned key then never matches, and the user
    // is asked to confirm with an empty fingerprint.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
        fingerprint = TakeText(ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length));
        ssh_clean_pubkey_hash(&hash);
    }
    ssh_key_free(key);
    if (!m_endpoint.HostKeySHA256.isEmpty()) {
        // The installation names the key: it must be that one, nobody is asked.
        if (!fingerprint.isEmpty() && SameFingerprint(fingerprint, m_endpoint.HostKeySHA256))
            return;
        throw ESFTPError(Tr("Der Schlüssel des Servers %1 (%2) ist nicht der in den Installationsvorgaben "
                            "hinterlegte (%3).\nDie Verbindung wird abgelehnt.")
                             .arg(m_endpoint.Host, fingerprint, m_endpoint.HostKeySHA256));
    }
    // Without a pin, the known-hosts file named in Connect decides.
    switch (ssh_session_is_known_server(m_session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        throw ESFTPError(Tr("Der Schlüssel des Servers %1 hat sich geändert (%2).\nDie Verbindung wird abgelehnt, "
                            "denn ein anderer Rechner könnte sich als der Server ausgeben.")
                             .arg(m_endpoint.Host, fingerprint));
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN:
        // An unknown server is only accepted when VerifyHostKey exists and agrees. The key is then
        // saved so the next connection finds it known.
        if (VerifyHostKey && VerifyHostKey(m_endpoint.Host, fingerprint)) {
            SaveHostKey();
            return;
        }
        throw ESFTPError(Tr("Der Schlüssel des Servers %1 (%2) wurde nicht bestätigt.").arg(m_endpoint.Host, fingerprint));
    // This also covers libssh's error result, for example a known-hosts file it cannot read.
    default:
        throw ESFTPError(Tr("Der Schlüssel des Servers %1 konnte nicht geprüft werden: %2")
                             .arg(m_endpoint.Host, LastError()));
    }
}

void TSFTPClient::SaveHostKey()
{
    char* line = nullptr;
    if (ssh_session_export_known_hosts_entry(m_session, &line) != SSH_OK || !line)
        throw ESFTPError(Tr("Der Schlüssel des Servers konnte nicht gespeichert werden: %1").arg(LastError()));
    QByteArray entry(line);
    ssh_string_free_char(line);
    // Every entry is made to end its line so that entries never run together.
    if (!entry.endsWith('\n'))
        entry.append('\n');
    // The list is written anew with the key added, whole or not at all, and
    // stays the user's own; a list that cannot be read is not replaced.
    const QString fileName = m_endpoint.KnownHostsFile;
    QByteArray list;
    if (QFileInfo::exists(fileName)) {
        QFile old(fileName);
        if (!old.open(QIODevice::ReadOnly))
            throw ESFTPError(Tr("Der Schlüssel des Servers konnte nicht gespeichert werden: Die Datei <%1> kann nicht "
                                "gelesen werden: %2")
                                 .arg(QDir::toNativeSeparators(fileName), old.errorString()));
        list = old.readAll();
        // A missing final newline is added so the new entry starts on a line of its own.
        if (!list.isEmpty() && !list.endsWith('\n'))
            list.append('\n');
    }
    QString error;
    // If the folder cannot be made, error stays empty, and the message falls back to naming that
    // folder.
    if (!MakePrivateFolder(QFileInfo(fileName).absolutePath())
        || !WriteWholeFile(fileName, list + entry, &error, TFileAccess::OwnerOnly))
        throw ESFTPError(Tr("Der Schlüssel des Servers konnte nicht gespeichert werden: %1")
                             .arg(error.isEmpty() ? Tr("Das Verzeichnis <%1> kann nicht erstellt werden.")
                                                        .arg(QFileInfo(fileName).absolutePath())
                                                  : error));
}

// For example, with m_current "/home/u", "a.zip" gives "/home/u/a.zip", "/x" stays "/x", and "."
// gives "/home/u".
QString TSFTPClient::Remote(const QString& name) const
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (name == QLatin1String("."))
        return m_current;
    return (m_current.endsWith(QLatin1Char('/')) ? m_current : m_current + QLatin1Char('/')) + name;
}

void TSFTPClient::ChangeDir(const QString& folder)
{
    if (!m_sftp)
        throw ESFTPError(Tr("Keine Verbindung."));
    const QByteArray path = Remote(folder).toUtf8();
    // Opening the directory is only a check that it exists and is readable; it is closed again
    // straight away.
    sftp_dir dir = sftp_opendir(m_sftp, path.constData());
    if (!dir)
        throw ESFTPError(Tr("Das Verzeichnis %1 gibt es nicht: %2").arg(folder, LastError()));
    sftp_closedir(dir);
    // The server's canonical form of the path becomes the new current directory, so ".." parts do
    // not pile up in m_current.
    m_current = TakeText(sftp_canonicalize_path(m_sftp, path.constData()));
}

void TSFTPClient::MakeDir(const QString& folder)
{
    if (!m_sftp)
        throw ESFTPError(Tr("Keine Verbindung."));
    // New directories are created with mode 0700, readable only by the login's own user.
    if (sftp_mkdir(m_sftp, Remote(folder).toUtf8().constData(), 0700) != SSH_OK)
        throw ESFTPError(Tr("Das Verzeichnis %1 konnte nicht angelegt werden: %2").arg(folder, LastError()));
}

// For example, "Config_1.zip" is uploaded as "Config_1.zip.part".
QString TSFTPClient::PartName(const QString& remoteName)
{
    return remoteName + QStringLiteral(".part");
}

void TSFTPClient::PutFile(const QString& localFile, const QString& remoteName)
{
    if (!m_sftp)
        throw ESFTPError(Tr("Keine Verbindung."));
    QFile local(localFile);
    if (!local.open(QIODevice::ReadOnly))
        throw ESFTPError(Tr("Die Datei %1 kann nicht gelesen werden: %2").arg(localFile, local.errorString()));
    // The file arrives under a name of its own and gets its final name only when complete.
    const QByteArray part = Remote(PartName(remoteName)).toUtf8();
    const QByteArray target = Remote(remoteName).toUtf8();
    // The timeout is at least one second: a TimeoutSeconds of 0 gives 1000 ms per read.
    auto writer = std::make_unique<TPipelinedWriter>(m_session, std::max(1, m_endpoint.TimeoutSeconds) * 1000);
    // Every failure after Open goes through this lambda, which closes the writer and deletes the
    // partial file before throwing.
    auto fail = [&](const QString& text) {
        // Closing the channel closes the remote file; where the connection
        // still stands the half file goes.
        writer.reset();
        sftp_unlink(m_sftp, part.constData());
        throw ESFTPError(text);
    };
    if (!writer->Open(part, 0600))
        throw ESFTPError(Tr("Die Datei %1 kann auf dem Server nicht angelegt werden: %2").arg(remoteName, writer->Error));
    qint64 copied = 0;
    // The file is read in 32 KiB pieces, and each piece becomes one pipelined write.
    QByteArray buffer(32768, '\0');
    while (true) {
        const qint64 n = local.read(buffer.data(), buffer.size());
        if (n < 0)
            fail(Tr("Die Datei %1 kann nicht gelesen werden: %2").arg(localFile, local.errorString()));
        if (n == 0)
            break;
        if (!writer->Write(buffer.constData(), quint32(n)))
            fail(Tr("Fehler beim Übertragen von %1: %2").arg(remoteName, writer->Error));
        copied += n;
        // Progress receives the bytes read so far; returning false cancels the upload and removes
        // the partial file.
        if (Progress && !Progress(copied))
            fail(Tr("Die Übertragung wurde abgebrochen."));
    }
    if (!writer->Close())
        fail(Tr("Fehler beim Abschließen von %1: %2").arg(remoteName, writer->Error));
    // The writer's channel is closed before the rename, so the server has already released the
    // file.
    writer.reset();
    // The first rename is the plain SFTP version 3 one; a second attempt follows once the target
    // has been deleted.
    if (sftp_rename(m_sftp, part.constData(), target.constData()) != SSH_OK) {
        // The plain rename keeps a file of that name; the new one replaces it.
        sftp_unlink(m_sftp, target.constData());
        if (sftp_rename(m_sftp, part.constData(), target.constData()) != SSH_OK)
            fail(Tr("Die Datei %1 konnte auf dem Server nicht umbenannt werden: %2").arg(remoteName, LastError()));
    }
}

QVector<TSFTPEntry> TSFTPClient::ListDir(const QString& folder)
{
    if (!m_sftp)
        throw ESFTPError(Tr("Keine Verbindung."));
    QVector<TSFTPEntry> entries;
    sftp_dir dir = sftp_opendir(m_sftp, Remote(folder).toUtf8().constData());
    if (!dir)
        throw ESFTPError(Tr("Das Verzeichnis %1 kann nicht gelesen werden: %2").arg(folder, LastError()));
    // Each attributes record is freed after its name and size are copied.
    while (sftp_attributes a = sftp_readdir(m_sftp, dir)) {
        const QString name = QString::fromUtf8(a->name);
        // The "." and ".." entries are left out of the listing.
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            entries.append({name, qint64(a->size)});
        sftp_attributes_free(a);
    }
    sftp_closedir(dir);
    return entries;
}

// Each handle is set to null after it is freed, so a second call, as from the destructor after an
// explicit Close, does nothing.
void TSFTPClient::Close()
{
    if (m_sftp) {
        sftp_free(m_sftp);
        m_sftp = nullptr;
    }
    if (m_session) {
        if (ssh_is_connected(m_session))
            ssh_disconnect(m_session);
        ssh_free(m_session);
        m_session = nullptr;
    }
}
