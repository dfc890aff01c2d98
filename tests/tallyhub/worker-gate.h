#pragma once

// Holds the telemetry worker thread in its event loop (not inside a step) until released,
// so that tests can queue events behind it.
//
// The worker's step holds the gate's state too: a gate that goes out of scope while the
// worker has not yet come to wait (it may be preempted between the two lines of the step)
// still finds the state alive, already opened.

#include <tallyhub.h>

#include <QMetaObject>
#include <QSemaphore>

#include <memory>

class WorkerGate
{
public:
    WorkerGate()
        : m_state(std::make_shared<State>())
    {
        std::shared_ptr<State> state = m_state;
        QMetaObject::invokeMethod(&tallyhub::ins(), [state] {
            state->entered.release();
            state->open.acquire();
        }, Qt::QueuedConnection);
        m_state->entered.acquire();
    }
    ~WorkerGate() { release(); }
    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

    void release()
    {
        if (!m_released)
            m_state->open.release();
        m_released = true;
    }

private:
    struct State
    {
        QSemaphore entered;
        QSemaphore open;
    };
    std::shared_ptr<State> m_state;
    bool m_released = false;
};
