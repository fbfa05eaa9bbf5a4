/*
 * Reads a file's bytes whole for comparison, and saves differing actual bytes under the build
 * folder.
 */
#include "tests/support/GoldenFile.h"

#include <QFile>

QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

void KeepActual(const QString& name, const QByteArray& bytes)
{
    const QByteArray dir = qgetenv("BELLWYN_BUILD_DIR");
    if (dir.isEmpty())
        return;
    // An existing file of that name is truncated and overwritten; a file that cannot be opened is
    // skipped without notice.
    QFile f(QString::fromLocal8Bit(dir) + QStringLiteral("/") + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
