#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

// Ends the program the normal way when the system or the desktop ends it:
// SIGTERM (a logout, a shutdown, "kill"), SIGHUP (the terminal or the session
// went away) and the desktop session's end (QGuiApplication::commitDataRequest,
// aboutToQuit) all run the given end once, from the message loop. The signal
// handler itself only writes the signal's number into a pipe that a socket
// notifier watches (nothing is saved inside the handler).
class TSessionEnd : public QObject
{
    Q_OBJECT
public:
    explicit TSessionEnd(std::function<void()> end, QObject* parent = nullptr);
    // Puts the system's handling of the signals back.
    ~TSessionEnd() override;

    // True once the end ran.
    bool Ended() const { return m_ended; }

private:
    void End(const QString& why);
    void SignalArrived();
    static void Handler(int signal);

    std::function<void()> m_end;
    QSocketNotifier* m_notifier = nullptr;
    bool m_ended = false;
};
