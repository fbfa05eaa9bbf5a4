#pragma once
#include <QString>
#include <QVector>
#include <functional>
#include <stdexcept>

// The maker's SFTP server for support uploads. Filled from the installation
// defaults; tests point it at a server of their own.
struct TUploadEndpoint {
    QString Host;
    int Port = 22;
    QString User;
    QString Password;
    // Where the accepted host keys are kept (OpenSSH's known_hosts form);
    // empty: "known_hosts" in the configuration folder.
    QString KnownHostsFile;
    // The SHA-256 fingerprint the server's key must have ("SHA256:..."); empty:
    // the known keys and the user decide.
    QString HostKeySHA256;
    int TimeoutSeconds = 30;
};
// configFolder: the configuration folder, where "known_hosts" lies when the
// endpoint names no file; empty: the application's folder in the Documents folder.
TUploadEndpoint UploadEndpoint(const QString& configFolder = QString());
void SetUploadEndpoint(const TUploadEndpoint& endpoint);
void ResetUploadEndpoint();

// A failed step of an SFTP session, with the library's message.
class ESFTPError : public std::runtime_error
{
public:
    explicit ESFTPError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    QString Text() const { return m_text; }

private:
    QString m_text;
};

struct TSFTPEntry {
    QString Name;
    qint64 Size = 0;
};

// One SFTP session over libssh. Every failing call throws ESFTPError. The
// server's host key must have the endpoint's fingerprint when one is given;
// otherwise it is checked against the known keys: an unknown key is stored
// only when VerifyHostKey agrees, a changed key refuses the connection.
class TSFTPClient
{
public:
    explicit TSFTPClient(const TUploadEndpoint& endpoint);
    ~TSFTPClient();
    TSFTPClient(const TSFTPClient&) = delete;
    TSFTPClient& operator=(const TSFTPClient&) = delete;

    // Asked for a key the known keys do not hold (the host and its SHA-256
    // fingerprint); true stores it and goes on.
    std::function<bool(const QString& host, const QString& fingerprint)> VerifyHostKey;
    // Bytes copied so far; false stops the transfer.
    std::function<bool(qint64 copied)> Progress;
    // A line of what the session does (the "-DEBUG" log).
    std::function<void(const QString& message)> Message;

    void Connect();
    void ChangeDir(const QString& folder);
    void MakeDir(const QString& folder);
    QString CurrentDir() const { return m_current; }
    // Uploads the local file under remoteName into the current folder (replacing
    // a file of that name). The data goes to PartName(remoteName) first, which
    // is renamed once complete; a failed or stopped upload leaves nothing under
    // remoteName and removes the part file where the connection allows.
    void PutFile(const QString& localFile, const QString& remoteName);
    static QString PartName(const QString& remoteName);
    QVector<TSFTPEntry> ListDir(const QString& folder);
    void Close();

private:
    QString Remote(const QString& name) const;
    QString LastError() const;
    void CheckHostKey();
    // Adds the server's key to the list of known hosts (the owner's alone).
    void SaveHostKey();

    TUploadEndpoint m_endpoint;
    struct ssh_session_struct* m_session = nullptr;
    struct sftp_session_struct* m_sftp = nullptr;
    QString m_current;
};
