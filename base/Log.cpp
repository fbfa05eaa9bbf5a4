#include "base/Log.h"

#include "base/AppEnv.h"
#include "base/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>

namespace {

QString g_logFolder;

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The keywords of ODBC connection strings whose value is a secret, in upper
// case: the password (PWD, Password; MySQL's factors PWD1..3), and the secrets of
// drivers' other ways to sign in (SQL Server's KeyStoreSecret of a key vault and
// ClientKey, whose value may end in the key's password; key and trust store
// passwords; a proxy's password; access tokens and client secrets).
const QSet<QString>& SecretKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> set;
        for (const char* key : {"PWD", "PASSWORD", "PWD1", "PWD2", "PWD3", "PASSWORD1", "PASSWORD2", "PASSWORD3",
                                "KEYSTORESECRET", "CLIENTKEY", "KEYPASSWORD", "KEYSTOREPASSWORD", "KEYSTOREPWD",
                                "TRUSTSTOREPASSWORD", "SSLPASSWORD", "SSLKEYPASSWORD", "PROXYPWD", "PROXYPASSWORD",
                                "NEWPASSWORD", "ACCESSTOKEN", "AUTH_ACCESSTOKEN", "CLIENTSECRET", "AUTH_CLIENT_SECRET",
                                "PRIV_KEY_FILE_PWD"})
            set.insert(QString::fromLatin1(key));
        return set;
    }();
    return keys;
}

// Length of the secret key (any letter case) that starts at pos, 0 when none:
// a whole name, not a part of a longer one ("UserPWD", "PWDX").
qsizetype SecretKeyAt(const QString& text, qsizetype pos)
{
    if (pos > 0 && IsNameChar(text.at(pos - 1)))
        return 0;
    qsizetype end = pos;
    while (end < text.size() && IsNameChar(text.at(end)))
        ++end;
    if (end == pos || !SecretKeys().contains(text.mid(pos, end - pos).toUpper()))
        return 0;
    return end - pos;
}

// End (exclusive) of the value that starts at pos.
qsizetype ValueEnd(const QString& text, qsizetype pos)
{
    qsizetype i = pos;
    if (i < text.size() && text.at(i) == QLatin1Char('{')) {
        ++i;
        while (i < text.size()) {
            if (text.at(i) == QLatin1Char('}')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('}')) {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
    }
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(';') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        ++i;
    }
    return i;
}

}

QString MaskConnectionPasswords(const QString& text)
{
    QString out;
    qsizetype i = 0;
    qsizetype copied = 0;
    while (i < text.size()) {
        const qsizetype keyLen = SecretKeyAt(text, i);
        if (keyLen == 0) {
            ++i;
            continue;
        }
        // Any blank around "=" (space, tab, ...): drivers and people write all of them.
        qsizetype j = i + keyLen;
        while (j < text.size() && text.at(j).isSpace() && text.at(j) != QLatin1Char('\r') && text.at(j) != QLatin1Char('\n'))
            ++j;
        if (j >= text.size() || text.at(j) != QLatin1Char('=')) {
            i += keyLen;
            continue;
        }
        ++j;
        while (j < text.size() && text.at(j).isSpace() && text.at(j) != QLatin1Char('\r') && text.at(j) != QLatin1Char('\n'))
            ++j;
        const qsizetype end = ValueEnd(text, j);
        out += QStringView(text).mid(copied, j - copied);
        out += QLatin1StringView("xxxxx");
        copied = end;
        i = end;
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
}

void SetLogFolder(const QString& folder)
{
    g_logFolder = folder;
}

QString CurrentLogFolder()
{
    if (!g_logFolder.isEmpty())
        return g_logFolder;
    return TAppEnv::DocumentsFolder() + QStringLiteral("Bellwyn");
}

void WriteLog(const QString& message, const QString& folder)
{
    const QString dir = IncludeTrailingPathDelimiter(folder.isEmpty() ? CurrentLogFolder() : folder);
    if (dir.isEmpty())
        return;
    MakePrivateFolder(dir);
    QFile f(dir + QStringLiteral("log.txt"));
    // Append only: an existing log is never emptied, and a log that cannot be
    // opened is left alone rather than stopping the caller.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The log may hold the statements run ("-DEBUGFULL"): for the owner alone.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if ((f.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)).toInt() != 0)
        f.setPermissions(ownerOnly);
    const QDateTime now = TAppEnv::Now();
    const QString line = now.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" / ")
        + now.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(": ") + MaskConnectionPasswords(message)
        + QStringLiteral("\r\n");
    f.write(line.toUtf8());
    f.close();
}
