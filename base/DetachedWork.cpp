#include "base/DetachedWork.h"

#include <QEventLoop>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <thread>

namespace {
std::atomic<int> g_running{0};
}

// What the work's thread and the caller share. `Loop` is the caller's loop while
// it waits; the thread wakes it only under the lock, and the caller clears it
// under the lock before the loop goes.
struct TDetachedWork::TState
{
    std::mutex Mutex;
    bool Done = false;
    QEventLoop* Loop = nullptr;
};

TDetachedWork::TDetachedWork(std::function<void()> work)
    : m_state(std::make_shared<TState>())
{
    ++g_running;
    std::thread([state = m_state, work = std::move(work)] {
        work();
        std::lock_guard<std::mutex> lock(state->Mutex);
        state->Done = true;
        if (state->Loop)
            QMetaObject::invokeMethod(state->Loop, &QEventLoop::quit, Qt::QueuedConnection);
        --g_running;
    }).detach();
}

TDetachedWork::~TDetachedWork()
{
    Abandon();
}

bool TDetachedWork::Wait()
{
    if (m_abandoned)
        return Finished();
    QEventLoop loop;
    {
        std::lock_guard<std::mutex> lock(m_state->Mutex);
        if (m_state->Done)
            return true;
        m_state->Loop = &loop;
    }
    m_loop = &loop;
    // Also ends when the program is asked to quit.
    loop.exec();
    m_loop = nullptr;
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    m_state->Loop = nullptr;
    if (!m_state->Done)
        m_abandoned = true;
    return m_state->Done;
}

void TDetachedWork::Abandon()
{
    if (Finished())
        return;
    m_abandoned = true;
    if (m_loop)
        m_loop->quit();
}

bool TDetachedWork::Finished() const
{
    std::lock_guard<std::mutex> lock(m_state->Mutex);
    return m_state->Done;
}

int TDetachedWork::Running()
{
    return g_running;
}
