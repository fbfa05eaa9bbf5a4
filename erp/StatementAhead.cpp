/*
 * Reads one statement at a time on a worker thread and hands the result out through Take when the
 * key matches. All shared state sits under m_mutex: m_wake wakes the worker, and m_done wakes
 * Take.
 */
#include "erp/StatementAhead.h"

#include "erp/SQLCont.h"

// Stores the settings only. No thread or connection exists until the first accepted Start.
TStatementAhead::TStatementAhead(const TMSSQLParam& param, const QString& label)
    : m_param(param)
    , m_label(label)
{
}

TStatementAhead::~TStatementAhead()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            return;
        // The flag is set under the lock so Run sees it when its wait returns, even if it was
        // idle.
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void TStatementAhead::Start(const QString& key, std::function<void(TSQLCont&)> fill)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // An empty key and a queued statement are refused too, not only a running one.
        if (m_broken || m_pending || m_running || key.isEmpty())
            return;
        m_key = key;
        m_fill = std::move(fill);
        m_succeeded = false;
        // Reads into the container the caller does not hold. With container 0 lent it picks 1;
        // with none (-1) or 1 lent it picks 0.
        m_target = m_lent == 0 ? 1 : 0;
        m_pending = true;
        ++m_started;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
    }
    m_wake.notify_one();
}

TSQLCont* TStatementAhead::Take(const QString& key)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return !m_pending && !m_running; });
    // The container taken before goes back: the caller has done with its rows.
    if (m_lent >= 0) {
        m_conts[m_lent]->SetQuiet(true);
        m_lent = -1;
    }
    // The key and outcome are cleared either way, so each result can be taken at most once.
    const bool fits = m_succeeded && !key.isEmpty() && key == m_key;
    m_key.clear();
    m_succeeded = false;
    if (!fits)
        return nullptr;
    m_lent = m_target;
    ++m_taken;
    TSQLCont* cont = m_conts[m_lent].get();
    // From now on a row that fails is the caller's failure, told as such.
    cont->SetQuiet(false);
    return cont;
}

void TStatementAhead::Run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_pending; });
        if (m_stop)
            break;
        m_pending = false;
        m_running = true;
        const int target = m_target;
        // The filler is moved out under the lock, then the lock is dropped so fill and the query
        // run without blocking Start.
        const std::function<void(TSQLCont&)> fill = std::move(m_fill);
        lock.unlock();
        bool ok = false;
        bool broken = false;
        try {
            std::unique_ptr<TSQLCont>& cont = m_conts[target];
            // Each container is created once on the worker and reused after Close and ClearSQL.
            if (!cont) {
                cont = std::make_unique<TSQLCont>(m_param, m_label, false);
                cont->SetQuiet(true);
            }
            cont->Close();
            cont->ClearSQL();
            fill(*cont);
            cont->OpenWithoutMessage();
            ok = cont->KeepAllRows();
            // A connection that cannot be made is not tried again for every batch.
            broken = !ok && !cont->Connected();
        } catch (...) {
            ok = false;
            broken = !m_conts[target] || !m_conts[target]->Connected();
        }
        lock.lock();
        m_running = false;
        m_succeeded = ok;
        // m_broken never resets, so Start ignores every later request.
        m_broken = m_broken || broken;
        m_done.notify_all();
    }
    // The connections close on the thread that opened them.
    lock.unlock();
    for (std::unique_ptr<TSQLCont>& cont : m_conts)
        cont.reset();
}
