#pragma once
#include <QString>
#include <QVector>
#include <memory>

// Starts another program (an installer) with administrator rights where the
// desktop asks for them; the program does not wait for it. Tests install the
// recording one, so a test run never starts anything.
class IProgramStarter
{
public:
    virtual ~IProgramStarter() = default;
    // True when the program was started.
    virtual bool Start(const QString& program, const QString& parameters) = 0;
};

IProgramStarter& ProgramStarter();
std::unique_ptr<IProgramStarter> SetProgramStarter(std::unique_ptr<IProgramStarter> starter);

// Starts the program through the installed starter.
bool RunElevated(const QString& program, const QString& parameters);

// Test double: records what would be started and answers with Result.
class TRecordingProgramStarter : public IProgramStarter
{
public:
    struct Call {
        QString Program;
        QString Parameters;
    };
    bool Start(const QString& program, const QString& parameters) override
    {
        Calls.append({program, parameters});
        return Result;
    }
    QVector<Call> Calls;
    bool Result = true;
};

class TScopedRecordingProgramStarter
{
public:
    TScopedRecordingProgramStarter();
    ~TScopedRecordingProgramStarter();
    TRecordingProgramStarter* operator->() { return m_starter; }

private:
    TRecordingProgramStarter* m_starter;
    std::unique_ptr<IProgramStarter> m_previous;
};
