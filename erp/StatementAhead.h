#pragma once
#include "settings/MSSQLParam.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TSQLCont;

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
// are two, so one can be read while the other serves the caller. Both are made,
// used and let go on the reading thread (a connection belongs to the thread
// that opened it). The destructor waits for a statement that runs.
class TStatementAhead
{
public:
    TStatementAhead(const TMSSQLParam& param, const QString& label);
    ~TStatementAhead();
    TStatementAhead(const TStatementAhead&) = delete;
    TStatementAhead& operator=(const TStatementAhead&) = delete;

    // Starts reading: `fill` writes the statement and its values into an empty
    // container (on the reading thread). Nothing happens while a statement runs,
    // or after the connection could not be made.
    void Start(const QString& key, std::function<void(TSQLCont&)> fill);
    // The container that read the statement of `key`, every row kept; null when
    // none was read ahead under that key or it failed. Waits for a statement that runs.
    TSQLCont* Take(const QString& key);
    // Statements read ahead and taken, for the log of a read.
    int Started() const { return m_started; }
    int Taken() const { return m_taken; }

private:
    void Run();

    TMSSQLParam m_param;
    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    // The job: its key and filler; which container it reads into; its outcome.
    QString m_key;
    std::function<void(TSQLCont&)> m_fill;
    bool m_pending = false;
    bool m_running = false;
    bool m_succeeded = false;
    bool m_broken = false;
    bool m_stop = false;
    int m_target = 0;
    // The container the caller holds (-1: none).
    int m_lent = -1;
    std::unique_ptr<TSQLCont> m_conts[2];
    int m_started = 0;
    int m_taken = 0;
    std::thread m_thread;
};
