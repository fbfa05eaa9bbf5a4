/*
 * Keeps one process-wide program starter. By default it launches the program detached with its
 * parameters split like a command line. Tests swap in a recorder through SetProgramStarter or the
 * scoped helper, which puts the previous starter back when it goes away.
 */
#include "service/ProgramStarter.h"

#include "base/Log.h"

#include <QProcess>

namespace {
// The desktop's way: the installer is started on its own, its parameters split
// as a command line would split them.
class TDetachedStarter : public IProgramStarter
{
public:
    bool Start(const QString& program, const QString& parameters) override
    {
        const bool started = QProcess::startDetached(program, QProcess::splitCommand(parameters));
        if (!started)
            WriteLog(QStringLiteral("Programm <%1> konnte nicht gestartet werden").arg(program));
        return started;
    }
};

std::unique_ptr<IProgramStarter>& Installed()
{
    // This is a function-local static built on first use, so a detached starter exists before
    // anyone calls SetProgramStarter.
    static std::unique_ptr<IProgramStarter> starter = std::make_unique<TDetachedStarter>();
    return starter;
}
}

IProgramStarter& ProgramStarter()
{
    return *Installed();
}

std::unique_ptr<IProgramStarter> SetProgramStarter(std::unique_ptr<IProgramStarter> starter)
{
    std::unique_ptr<IProgramStarter> previous = std::move(Installed());
    // A null starter puts the detached default back, so ProgramStarter always has an object to
    // return.
    Installed() = starter ? std::move(starter) : std::make_unique<TDetachedStarter>();
    return previous;
}

bool RunElevated(const QString& program, const QString& parameters)
{
    return ProgramStarter().Start(program, parameters);
}

TScopedRecordingProgramStarter::TScopedRecordingProgramStarter()
{
    auto starter = std::make_unique<TRecordingProgramStarter>();
    m_starter = starter.get();
    m_previous = SetProgramStarter(std::move(starter));
}

TScopedRecordingProgramStarter::~TScopedRecordingProgramStarter()
{
    // Restores the earlier starter; this also destroys the recorder that m_starter points to, so
    // the pointer must not be used afterwards.
    SetProgramStarter(std::move(m_previous));
}
