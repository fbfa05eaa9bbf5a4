#include "base/InstanceLock.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

TInstanceLock::TInstanceLock(const QString& folder)
    : m_folder(QDir::cleanPath(folder))
{
}

TInstanceLock::~TInstanceLock()
{
    Release();
}

QString TInstanceLock::FileName() const
{
    return m_folder + QStringLiteral("/Bellwyn.lock");
}

bool TInstanceLock::Acquire()
{
    m_message.clear();
    if (Held())
        return true;
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(FileName());
    // Stale only when its process is gone, however long a program runs.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    const QLockFile::LockError error = m_lock->error();
    m_lock.reset();
    if (error == QLockFile::LockFailedError) {
        m_message = QCoreApplication::translate("TInstanceLock",
                                                "Das Programm läuft bereits mit dem Einstellungsordner\n%1\n\n"
                                                "Bitte verwenden Sie das geöffnete Programm. Dieser Start wird beendet.")
                        .arg(QDir::toNativeSeparators(m_folder));
        WriteLog(QStringLiteral("Programmstart beendet: das Programm läuft bereits mit dem Ordner ") + m_folder);
    } else {
        m_message = QCoreApplication::translate("TInstanceLock",
                                                "Die Sperrdatei\n%1\nkann nicht angelegt werden. Bitte prüfen Sie die "
                                                "Rechte im Einstellungsordner. Dieser Start wird beendet.")
                        .arg(QDir::toNativeSeparators(FileName()));
        WriteLog(QStringLiteral("Programmstart beendet: die Sperrdatei kann nicht angelegt werden: ") + FileName());
    }
    return false;
}

void TInstanceLock::Release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool TInstanceLock::Held() const
{
    return m_lock && m_lock->isLocked();
}
