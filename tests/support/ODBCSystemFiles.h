#pragma once
// The ODBC driver manager reads the folder of its system files (odbcinst.ini
// with the drivers, odbc.ini with the system data sources; ODBCSYSINI) once per
// process and keeps it: a test that points ODBCSYSINI elsewhere reaches it only
// when it is the first to use ODBC in its process. The test programs therefore
// take a system folder of their own at their start, a copy of the one they were
// started with, and a test that needs other drivers or system data sources
// writes them there for its own time (TScopedODBCSystemFiles).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>

#include <sql.h>
#include <odbcinst.h>

namespace ODBCSystemFilesDetail {
inline const char* const kNames[] = {"odbcinst.ini", "odbc.ini"};

inline std::optional<QByteArray> Read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

inline bool Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}
} // namespace ODBCSystemFilesDetail

// The driver manager keeps what it read of odbc.ini and odbcinst.ini for some
// seconds, under the file's role, not its path: a test that changes those files
// or ODBCINI makes it read them again. Any write through the installer library
// empties that cache; removing an entry of a file that does not exist writes nothing.
inline void ForgetODBCIniCache()
{
    SQLWritePrivateProfileString("BellwynTests", "Forget", nullptr, "bellwyn-tests-none.ini");
}

// ODBCINI (the user's data sources) set to a file of the test's while the object
// lives, then the earlier value; the driver manager reads the files anew both times.
class TScopedODBCIni
{
public:
    explicit TScopedODBCIni(const QString& file)
        : m_had(qEnvironmentVariableIsSet("ODBCINI")), m_old(qgetenv("ODBCINI"))
    {
        qputenv("ODBCINI", QFile::encodeName(file));
        ForgetODBCIniCache();
    }
    ~TScopedODBCIni()
    {
        if (m_had)
            qputenv("ODBCINI", m_old);
        else
            qunsetenv("ODBCINI");
        ForgetODBCIniCache();
    }
    TScopedODBCIni(const TScopedODBCIni&) = delete;
    TScopedODBCIni& operator=(const TScopedODBCIni&) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

// The lines of a FreeTDS data source `name` in odbc.ini, to a server on a
// loopback port; `extra` holds further "Key=Value" lines.
inline QByteArray FreeTDSDataSource(const QString& name, int port, const QString& database = QStringLiteral("eazybusiness"),
                                    const QString& extra = QString())
{
    QString text = QStringLiteral("[%1]\nDriver=FreeTDS\nServer=127.0.0.1\nPort=%2\nDatabase=%3\n").arg(name).arg(port).arg(database);
    if (!extra.isEmpty())
        text += extra + QLatin1Char('\n');
    return (text + QLatin1Char('\n')).toUtf8();
}

// A user odbc.ini of the test's own holding `text`, in a folder of its own;
// ODBCINI points at it while the object lives. Ok() tells whether it was written.
class TScopedODBCIniText
{
public:
    explicit TScopedODBCIniText(const QByteArray& text)
        : m_file(m_dir.filePath(QStringLiteral("odbc.ini")))
    {
        m_ok = m_dir.isValid() && ODBCSystemFilesDetail::Write(m_file, text);
        if (m_ok)
            m_ini.emplace(m_file);
    }
    bool Ok() const { return m_ok; }
    const QString& File() const { return m_file; }

private:
    QTemporaryDir m_dir;
    QString m_file;
    bool m_ok = false;
    std::optional<TScopedODBCIni> m_ini;
};

// Called once by the test programs' main, before anything uses ODBC.
inline void UseOwnODBCSystemFolder()
{
    static QTemporaryDir own;
    if (!own.isValid())
        return;
    const QString from = qEnvironmentVariableIsSet("ODBCSYSINI") ? qEnvironmentVariable("ODBCSYSINI")
                                                                  : QStringLiteral("/etc");
    for (const char* name : ODBCSystemFilesDetail::kNames) {
        const std::optional<QByteArray> text = ODBCSystemFilesDetail::Read(QDir(from).filePath(QLatin1String(name)));
        ODBCSystemFilesDetail::Write(own.filePath(QLatin1String(name)), text.value_or(QByteArray()));
    }
    qputenv("ODBCSYSINI", QFile::encodeName(own.path()));
}

// The system files odbcinst.ini and odbc.ini of the process with the given
// texts while the object lives; then the earlier ones again.
class TScopedODBCSystemFiles
{
public:
    TScopedODBCSystemFiles(const QByteArray& odbcinst, const QByteArray& odbc)
        : m_folder(qEnvironmentVariable("ODBCSYSINI"))
    {
        if (m_folder.isEmpty())
            return;
        const QByteArray texts[] = {odbcinst, odbc};
        m_written = true;
        for (int i = 0; i < 2; ++i) {
            const QString path = QDir(m_folder).filePath(QLatin1String(ODBCSystemFilesDetail::kNames[i]));
            m_old[i] = ODBCSystemFilesDetail::Read(path);
            m_written = ODBCSystemFilesDetail::Write(path, texts[i]) && m_written;
        }
        ForgetODBCIniCache();
    }
    ~TScopedODBCSystemFiles()
    {
        if (m_folder.isEmpty())
            return;
        for (int i = 0; i < 2; ++i) {
            const QString path = QDir(m_folder).filePath(QLatin1String(ODBCSystemFilesDetail::kNames[i]));
            if (m_old[i])
                ODBCSystemFilesDetail::Write(path, *m_old[i]);
            else
                QFile::remove(path);
        }
        ForgetODBCIniCache();
    }
    TScopedODBCSystemFiles(const TScopedODBCSystemFiles&) = delete;
    TScopedODBCSystemFiles& operator=(const TScopedODBCSystemFiles&) = delete;

    // False when the files could not be written (the test cannot run as meant).
    bool Written() const { return m_written; }

private:
    QString m_folder;
    std::optional<QByteArray> m_old[2];
    bool m_written = false;
};
