/*
 * Turns SIGTERM and SIGHUP into one call of the end function on the message loop. Handler writes
 * the signal's number as one byte into a non-blocking pipe. A socket notifier on the read end
 * wakes SignalArrived, which drains the pipe and calls End. The pipe and the saved earlier
 * handlers are file-wide and shared by every instance; only an instance that finds no pipe makes
 * one. The desktop session's commit request and aboutToQuit also lead to End, where m_ended lets
 * only the first cause run the end function.
 */
#include "app/SessionEnd.h"

#include "base/Log.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
struct sigaction g_before[2];
constexpr int kSignals[2] = {SIGTERM, SIGHUP};
}

void TSessionEnd::Handler(int signal)
{
    // write() may change errno, and the interrupted code may be reading errno just then, so it is
    // put back before returning.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A failed write is dropped: the pipe is non-blocking, so the handler never waits, and a full
    // pipe already holds bytes that wake the notifier.
    if (g_pipe[1] >= 0)
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

TSessionEnd::TSessionEnd(std::function<void()> end, QObject* parent)
    : QObject(parent), m_end(std::move(end))
{
    // O_NONBLOCK lets both the handler's write and the drain loop in SignalArrived return at once
    // instead of blocking; O_CLOEXEC keeps the ends out of programs this one starts.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        WriteLog(QStringLiteral("Das Programmende durch das System kann nicht abgefangen werden: ")
                 + qt_error_string(errno));
    }
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TSessionEnd::SignalArrived);
        // SA_RESTART restarts system calls the signal interrupted; the handlers in place before go
        // into g_before so the destructor can put them back.
        struct sigaction action = {};
        action.sa_handler = &TSessionEnd::Handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < 2; ++i)
            ::sigaction(kSignals[i], &action, &g_before[i]);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { End(QStringLiteral("Ende der Sitzung")); });
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                [this] { End(QStringLiteral("Programmende")); });
}

TSessionEnd::~TSessionEnd()
{
    // Handlers were installed only when the pipe exists, so only then do the entries of g_before
    // hold anything to put back.
    if (g_pipe[0] >= 0)
        for (int i = 0; i < 2; ++i)
            ::sigaction(kSignals[i], &g_before[i], nullptr);
}

void TSessionEnd::SignalArrived()
{
    unsigned char number = 0;
    QString names;
    // Reads until the pipe is empty, so several signals give one End; the last byte read names the
    // signal that is logged.
    while (::read(g_pipe[0], &number, 1) == 1)
        names = number == SIGHUP ? QStringLiteral("SIGHUP") : QStringLiteral("SIGTERM");
    if (!names.isEmpty())
        End(QStringLiteral("Signal ") + names);
}

void TSessionEnd::End(const QString& why)
{
    // A second cause, such as aboutToQuit after a signal already ended the program, runs nothing.
    if (m_ended)
        return;
    m_ended = true;
    WriteLog(QStringLiteral("Programmende (%1): die Änderungen werden gespeichert").arg(why));
    if (m_end)
        m_end();
}
