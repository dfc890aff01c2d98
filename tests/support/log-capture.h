#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt messages sent while it lives (and still passes them on), so a test can
// check the log lines a call produced. One at a time, on the test's thread.
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler)) { s_current = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList messages(QtMsgType type) const
    {
        QStringList list;
        for (const auto &entry : m_messages)
            if (entry.first == type)
                list.append(entry.second);
        return list;
    }
    QStringList messagesStartingWith(const QString &prefix) const
    {
        QStringList list;
        for (const auto &entry : m_messages)
            if (entry.second.startsWith(prefix))
                list.append(entry.second);
        return list;
    }
    bool has(QtMsgType type, const QString &message) const { return messages(type).contains(message); }
    void clear() { m_messages.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current) {
            s_current->m_messages.append(qMakePair(type, message));
            if (s_current->m_previous)
                s_current->m_previous(type, context, message);
        }
    }

    QtMessageHandler m_previous;
    QList<QPair<QtMsgType, QString>> m_messages;
    static inline LogCapture *s_current = nullptr;
};
