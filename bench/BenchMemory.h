#pragma once
// Memory figures of the benchmark process (Linux /proc).
#include <QByteArray>
#include <QFile>

namespace BenchMemory {

// A value of /proc/self/status in kB ("VmRSS:", "VmHWM:"), -1 when unknown.
inline qint64 StatusValue(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts a new peak measurement (the peak becomes the current resident size).
inline void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

}
