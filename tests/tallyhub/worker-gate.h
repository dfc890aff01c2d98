#pragma once

// Holds the telemetry worker thread in its event loop (not inside a step) until released,
// so that tests can queue events behind it.

#include <tallyhub.h>

#include <QMetaObject>
#include <QSemaphore>

class WorkerGate
{
public:
    WorkerGate()
    {
        QSemaphore *entered = &m_entered;
        QSemaphore *open = &m_open;
        QMetaObject::invokeMethod(&tallyhub::ins(), [entered, open] {
            entered->release();
            open->acquire();
        }, Qt::QueuedConnection);
        m_entered.acquire();
    }
    ~WorkerGate() { release(); }
    void release()
    {
        if (!m_released)
            m_open.release();
        m_released = true;
    }

private:
    QSemaphore m_entered;
    QSemaphore m_open;
    bool m_released = false;
};
