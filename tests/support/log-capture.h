#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt messages sent while it lives (and still passes them on), so a test can
// check the log lines a call produced. One at a time, made on the test's thread; messages
// may come from any thread (workers, the telemetry thread, the pool), so the list is kept
// under a lock and read as a copy.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler))
    {
        QMutexLocker lock(&s_lock);
        s_current = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        QMutexLocker lock(&s_lock);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages(QtMsgType type) const
    {
        QStringList list;
        for (const auto &entry : snapshot())
            if (entry.first == type)
                list.append(entry.second);
        return list;
    }
    QStringList messagesStartingWith(const QString &prefix) const
    {
        QStringList list;
        for (const auto &entry : snapshot())
            if (entry.second.startsWith(prefix))
                list.append(entry.second);
        return list;
    }
    bool has(QtMsgType type, const QString &message) const { return messages(type).contains(message); }
    void clear()
    {
        QMutexLocker lock(&s_lock);
        m_messages.clear();
    }

private:
    using Entries = QList<QPair<QtMsgType, QString>>;

    Entries snapshot() const
    {
        QMutexLocker lock(&s_lock);
        return m_messages;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&s_lock);
            if (!s_current)
                return;
            s_current->m_messages.append(qMakePair(type, message));
            previous = s_current->m_previous;
        }
        // Passed on outside the lock: the next handler may log itself.
        if (previous)
            previous(type, context, message);
    }

    QtMessageHandler m_previous;
    Entries m_messages;
    static inline QMutex s_lock;
    static inline LogCapture *s_current = nullptr;
};
