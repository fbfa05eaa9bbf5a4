#pragma once
// Runs a piece of the program in a child process that the file writer kills
// at a chosen step (BELLWYN_KILL_AT_STEP, see TFileSetJournal::Step), for the
// tests of what the next start finds after a kill.
#include <QByteArray>
#include <QString>
#include <functional>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

struct TKillRun {
    enum TResult { Killed, Finished, Failed } Result = Failed;
    // The step the child was killed at ("renamed", "commit", ...).
    QString Step;
};

// Forks; the child sets the kill step, runs body and ends. The parent waits
// for it and tells how it ended.
inline TKillRun RunKilledAtStep(int step, const std::function<void()>& body)
{
    TKillRun run;
    int out[2];
    if (::pipe(out) != 0)
        return run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], 2);
        ::setenv("BELLWYN_KILL_AT_STEP", QByteArray::number(step).constData(), 1);
        body();
        std::fflush(stderr);
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const qsizetype at = text.indexOf("BELLWYN-STEP ");
    if (at >= 0) {
        const QList<QByteArray> words = text.mid(at).split('\n').first().split(' ');
        run.Step = QString::fromUtf8(words.value(2));
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        run.Result = TKillRun::Killed;
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.Result = TKillRun::Finished;
    return run;
}
