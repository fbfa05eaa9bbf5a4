#include "base/Log.h"

#include "base/AppEnv.h"
#include "base/PrivateFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace {

QString g_logFolder;

bool IsNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Length of the key ("PWD" or "PASSWORD", any case) that starts at pos, 0 when none.
qsizetype PasswordKeyAt(const QString& text, qsizetype pos)
{
    if (pos > 0 && IsNameChar(text.at(pos - 1)))
        return 0;
    for (const QLatin1StringView key : {QLatin1StringView("password"), QLatin1StringView("pwd")}) {
        if (QStringView(text).mid(pos, key.size()).compare(key, Qt::CaseInsensitive) == 0) {
            const qsizetype end = pos + key.size();
            if (end < text.size() && IsNameChar(text.at(end)))
                continue;
            return key.size();
        }
    }
    return 0;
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
        const qsizetype keyLen = PasswordKeyAt(text, i);
        if (keyLen == 0) {
            ++i;
            continue;
        }
        qsizetype j = i + keyLen;
        while (j < text.size() && text.at(j) == QLatin1Char(' '))
            ++j;
        if (j >= text.size() || text.at(j) != QLatin1Char('=')) {
            i += keyLen;
            continue;
        }
        ++j;
        while (j < text.size() && text.at(j) == QLatin1Char(' '))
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
