#pragma once

// How long a thread of another process (by default its main thread: the window's) went
// without sleeping, from the scheduler's own counts: a thread that serves its event loop
// sleeps between events, one held up by a slow step runs or waits for a processor the whole
// time. /proc/PID/task/TID/schedstat gives the nanoseconds a thread ran and waited to run;
// between two samples, a thread that never slept took (nearly) all the time between them.
// Sampled every few tens of milliseconds, a stretch is known to about two sample intervals.

#include <QElapsedTimer>
#include <QFile>
#include <QtGlobal>

class ThreadPauses
{
public:
    explicit ThreadPauses(qint64 pid, qint64 tid = 0) : m_pid(pid), m_tid(tid > 0 ? tid : pid) { m_clock.start(); }

    // Takes a sample; call it often (every 20-50 ms).
    void sample()
    {
        const qint64 busy = busyNs();
        const qint64 now = m_clock.nsecsElapsed();
        if (busy < 0)
            return;
        if (m_lastNs >= 0) {
            const qint64 wall = now - m_lastNs;
            const qint64 used = busy - m_lastBusy;
            if (wall > 0 && used * 10 >= wall * 9) {
                m_currentNs += wall;
            } else {
                // It slept somewhere in this interval: the stretch ends here, with at most the
                // time it was busy in it.
                m_longestNs = qMax(m_longestNs, m_currentNs + qMax<qint64>(0, used));
                m_currentNs = 0;
            }
            m_longestNs = qMax(m_longestNs, m_currentNs);
        }
        m_lastNs = now;
        m_lastBusy = busy;
    }

    // Forgets what was seen so far: the next stretches count from now.
    void restart()
    {
        m_longestNs = 0;
        m_currentNs = 0;
        m_lastNs = -1;
        sample();
    }

    qint64 longestMs() const { return m_longestNs / 1000000; }

private:
    qint64 busyNs() const
    {
        QFile file(QStringLiteral("/proc/%1/task/%2/schedstat").arg(m_pid).arg(m_tid));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = file.read(256).trimmed().split(' ');
        if (fields.size() < 2)
            return -1;
        return fields.at(0).toLongLong() + fields.at(1).toLongLong();
    }

    qint64 m_pid;
    qint64 m_tid;
    QElapsedTimer m_clock;
    qint64 m_lastNs = -1;
    qint64 m_lastBusy = 0;
    qint64 m_currentNs = 0;
    qint64 m_longestNs = 0;
};
