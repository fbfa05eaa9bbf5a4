#pragma once
// OpenSSH's sshd on 127.0.0.1 with a free port, a host key and a user made for
// the test run (SFTP only). Needs root (CI runs as root) and openssh-server.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <unistd.h>

class TTestSshServer
{
public:
    static constexpr const char* cSshd = "/usr/sbin/sshd";

    // Why the server cannot run here; empty when it can.
    static QString Unavailable()
    {
        if (geteuid() != 0)
            return QStringLiteral("sshd needs root to switch to the test user");
        if (!QFileInfo::exists(QLatin1String(cSshd)))
            return QStringLiteral("openssh-server is not installed");
        return QString();
    }

    TTestSshServer()
    {
        m_dir.setAutoRemove(true);
        // For example, process id 1234567 gives "bwup34567", so two test processes running at once
        // use different names.
        User = QStringLiteral("bwup%1").arg(QCoreApplication::applicationPid() % 100000);
        Password = QUuid::createUuid().toString(QUuid::Id128).left(20);
        Home = m_dir.filePath(QStringLiteral("home"));
        QDir().mkpath(Home);
        QDir().mkpath(QStringLiteral("/run/sshd"));
        // Removes any user of the same name first, so that useradd does not fail on it.
        Run("userdel", {User}, true);
        // Only a user this object made is removed again in the destructor.
        m_userMade = Run("useradd", {"-M", "-d", Home, "-s", "/bin/sh", User});
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("chpasswd"));
        chpasswd.waitForStarted();
        // chpasswd reads "user:password" lines from its standard input.
        chpasswd.write((User + ':' + Password + '\n').toUtf8());
        chpasswd.closeWriteChannel();
        chpasswd.waitForFinished();
        Run("chown", {User, Home});
        // sshd wants the path to the home owned by root and not writable by others.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        // The port is chosen once and kept across restarts, so Endpoint settings stay valid after
        // NewHostKey.
        Port = FreePort();
        NewHostKey();
        Start();
    }
    ~TTestSshServer()
    {
        Stop();
        if (m_userMade)
            Run("userdel", {User}, true);
    }

    bool Running() const { return m_process.state() == QProcess::Running && m_listening; }
    QString Log() const { return m_log; }

    // A new host key; the server is restarted with it on the same port.
    void NewHostKey()
    {
        const QString key = m_dir.filePath(QStringLiteral("host_key"));
        // The old files are removed first because ssh-keygen would not write over an existing key
        // without asking.
        QFile::remove(key);
        QFile::remove(key + QStringLiteral(".pub"));
        Run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key});
        // A server that is not running yet is not started here, so the constructor's first call
        // only makes the key.
        if (m_process.state() == QProcess::Running) {
            Stop();
            Start();
        }
    }

    void Start()
    {
        const QString config = m_dir.filePath(QStringLiteral("sshd_config"));
        QFile f(config);
        if (f.open(QIODevice::WriteOnly)) {
            // ForceCommand internal-sftp allows SFTP only, and AllowUsers admits only the test
            // user.
            f.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nUsePAM no\n"
                                   "PasswordAuthentication yes\nKbdInteractiveAuthentication no\nPubkeyAuthentication no\n"
                                   "PermitRootLogin no\nAllowUsers %4\nStrictModes no\nSubsystem sftp internal-sftp\n"
                                   "ForceCommand internal-sftp\nAuthorizedKeysFile none\nLogLevel ERROR\n")
                        .arg(Port)
                        .arg(m_dir.filePath(QStringLiteral("host_key")), m_dir.filePath(QStringLiteral("sshd.pid")),
                             User)
                        .toUtf8());
            f.close();
        }
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -D keeps sshd in the foreground as this child process, and -e sends its log to the
        // merged output that Log() collects.
        m_process.start(QLatin1String(cSshd), {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config});
        m_process.waitForStarted(5000);
        m_listening = false;
        // Up to 100 tries, each waiting up to 100 ms to connect plus 50 ms of sleep, so about 15 s
        // at most. The loop stops early if sshd exits.
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), Port);
            if (probe.waitForConnected(100)) {
                m_listening = true;
                break;
            }
            QThread::msleep(50);
        }
        if (!m_listening) {
            // After a failed start, sshd's output is kept in the log to explain why it did not
            // come up.
            m_process.waitForFinished(200);
            m_log += QString::fromLocal8Bit(m_process.readAll());
        }
    }

    void Stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            // Waits 5 s after a polite terminate before killing the process.
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(2000);
            }
        }
        m_log += QString::fromLocal8Bit(m_process.readAll());
        m_listening = false;
    }

    // The host key's fingerprint as ssh-keygen shows it: "SHA256:...".
    QString HostKeyFingerprint()
    {
        QProcess p;
        p.start(QStringLiteral("ssh-keygen"),
                {"-l", "-E", "sha256", "-f", m_dir.filePath(QStringLiteral("host_key.pub"))});
        p.waitForFinished(10000);
        // ssh-keygen -l prints "bits fingerprint comment (type)", and the second space-separated
        // field is the "SHA256:..." part.
        return QString::fromLatin1(p.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
    }

    QString User;
    QString Password;
    QString Home;
    quint16 Port = 0;

private:
    static quint16 FreePort()
    {
        // The probe gives the port back when it is destroyed, leaving it free for sshd to bind.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
    static bool Run(const char* program, const QStringList& args, bool quiet = false)
    {
        QProcess p;
        p.start(QLatin1String(program), args);
        p.waitForFinished(20000);
        // Reports success only for a normal exit with code 0; a program that fails to start or
        // times out counts as failure.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QTemporaryDir m_dir{QStringLiteral("/tmp/bellwyn-sshd-XXXXXX")};
    QProcess m_process;
    bool m_listening = false;
    bool m_userMade = false;
    QString m_log;
};
