#pragma once
#include <functional>
#include <memory>

class QEventLoop;

// Runs a piece of work on a thread of its own while the calling thread goes on
// taking events (repainting, "Abbrechen", a time-out, the window closing).
//
// Wait returns when the work has ended, or earlier when Abandon is called from
// one of those events or the program is asked to quit. Work that is abandoned
// runs on alone and lets go of what it holds when it ends; nobody ever waits
// for it (a connection that a server never answers cannot hold the window or
// the program's end). So the work may touch only what it owns: copies and
// shared pointers, never the window or the caller's stack.
class TDetachedWork
{
public:
    explicit TDetachedWork(std::function<void()> work);
    // Abandons work that still runs.
    ~TDetachedWork();
    TDetachedWork(const TDetachedWork&) = delete;
    TDetachedWork& operator=(const TDetachedWork&) = delete;

    // Takes events until the work ends or is abandoned; true when it ended.
    bool Wait();
    // Wait returns now; the work runs on alone.
    void Abandon();
    bool Finished() const;
    bool Abandoned() const { return m_abandoned; }

    // Work of any TDetachedWork still running in the process (for tests: their end waits for it).
    static int Running();

private:
    struct TState;
    std::shared_ptr<TState> m_state;
    QEventLoop* m_loop = nullptr;
    bool m_abandoned = false;
};
