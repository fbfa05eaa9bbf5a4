#pragma once
#include "settings/MSSQLParam.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Reads the next statement of a series (the positions of the next batch of
// documents) on a thread of its own, with connections of its own, while the
// caller works through the rows of the one before.
//
// The caller starts a statement with a key that names it (its text and its
// values) and a function that writes it into a container; when it gets there,
// it takes the result under the key it now needs. It receives the container
// with every row kept (KeepAllRows done) only when the statement read ahead is
// that one and every row of it arrived; otherwise nothing, and it runs the
// statement itself as it would without reading ahead. So a failure on this
// thread (quiet: neither logged nor gated) is told as the caller's own, and a
// guess that was wrong costs one statement more, never a wrong row.
//
// A container taken stays the caller's until its next Take or the end; there
// are two, so one can be read while the other serves the caller. Both run on
// one connection of the reader's own: a container served holds its rows in
// memory and no result on the connection, and a container whose statement
// failed is closed. Both are made, used and let go on the reading thread (a
// connection belongs to the thread that opened it). The destructor waits for
// a statement that runs.
//
// A template over the container, so that the container reads the parts of its
// own statements ahead with it (TSQLCont): TStatementAhead in erp/SQLCont.h is
// the reader of query containers.
template <class TCont>
class TStatementAheadOf
{
public:
    TStatementAheadOf(const TMSSQLParam& param, const QString& label)
        : m_param(param)
        , m_label(label)
    {
    }

    ~TStatementAheadOf()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    TStatementAheadOf(const TStatementAheadOf&) = delete;
    TStatementAheadOf& operator=(const TStatementAheadOf&) = delete;

    // Starts reading: `fill` writes the statement and its values into an empty
    // container (on the reading thread). Nothing happens while a statement runs,
    // or after the connection could not be made.
    void Start(const QString& key, std::function<void(TCont&)> fill)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_broken || m_pending || m_running || key.isEmpty())
                return;
            m_key = key;
            m_fill = std::move(fill);
            m_succeeded = false;
            m_overLimit = false;
            m_target = m_lent == 0 ? 1 : 0;
            m_pending = true;
            ++m_started;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_one();
    }

    // The container that read the statement of `key`, every row kept; null when
    // none was read ahead under that key or it failed. Waits for a statement that
    // runs. An empty key gives back the container taken before and forgets what
    // was read ahead.
    TCont* Take(const QString& key)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return !m_pending && !m_running; });
        // The container taken before goes back: the caller has done with its rows.
        if (m_lent >= 0) {
            m_conts[m_lent]->SetQuiet(true);
            m_lent = -1;
        }
        const bool fits = m_succeeded && !key.isEmpty() && key == m_key;
        m_lastOverLimit = m_overLimit && !key.isEmpty() && key == m_key;
        m_key.clear();
        m_succeeded = false;
        m_overLimit = false;
        if (!fits)
            return nullptr;
        m_lent = m_target;
        ++m_taken;
        TCont* cont = m_conts[m_lent].get();
        // From now on a row that fails is the caller's failure, told as such.
        cont->SetQuiet(false);
        return cont;
    }

    // A result of more rows is not read ahead (0: any): what waits in memory stays bounded.
    void SetRowLimit(qsizetype rows) { m_rowLimit = rows; }
    // The last Take found its statement read but refused for more rows than the limit.
    bool LastTakeOverLimit() const { return m_lastOverLimit; }
    // Statements read ahead and taken, for the log of a read.
    int Started() const { return m_started; }
    int Taken() const { return m_taken; }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || m_pending; });
            if (m_stop)
                break;
            m_pending = false;
            m_running = true;
            const int target = m_target;
            const std::function<void(TCont&)> fill = std::move(m_fill);
            lock.unlock();
            bool ok = false;
            bool overLimit = false;
            bool broken = false;
            try {
                std::unique_ptr<TCont>& cont = m_conts[target];
                if (!cont) {
                    cont = std::make_unique<TCont>(m_param, m_label, false);
                    cont->SetQuiet(true);
                    // Both containers on one connection.
                    if (const std::unique_ptr<TCont>& other = m_conts[1 - target])
                        cont->ShareConnection(*other);
                }
                cont->Close();
                cont->ClearSQL();
                fill(*cont);
                cont->OpenWithoutMessage();
                ok = m_rowLimit > 0 ? cont->KeepAllRowsWithin(m_rowLimit) : cont->KeepAllRows();
                overLimit = !ok && m_rowLimit > 0 && cont->KeptOverLimit();
                // A connection that cannot be made is not tried again for every batch.
                broken = !ok && !cont->Connected();
                // A result that failed half-way would hold the connection for the other container.
                if (!ok)
                    cont->Close();
            } catch (...) {
                ok = false;
                broken = !m_conts[target] || !m_conts[target]->Connected();
                if (m_conts[target])
                    m_conts[target]->Close();
            }
            lock.lock();
            m_running = false;
            m_succeeded = ok;
            m_overLimit = overLimit;
            m_broken = m_broken || broken;
            m_done.notify_all();
        }
        // The connections close on the thread that opened them.
        lock.unlock();
        for (std::unique_ptr<TCont>& cont : m_conts)
            cont.reset();
    }

    TMSSQLParam m_param;
    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // The job: its key and filler; which container it reads into; its outcome.
    QString m_key;
    std::function<void(TCont&)> m_fill;
    bool m_pending = false;
    bool m_running = false;
    bool m_succeeded = false;
    bool m_overLimit = false;
    bool m_lastOverLimit = false;
    bool m_broken = false;
    bool m_stop = false;
    int m_target = 0;
    // The container the caller holds (-1: none).
    int m_lent = -1;
    std::unique_ptr<TCont> m_conts[2];
    qsizetype m_rowLimit = 0;
    int m_started = 0;
    int m_taken = 0;
    std::thread m_thread;
};
