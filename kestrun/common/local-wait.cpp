#include "common/local-wait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <atomic>

namespace qCommon {

namespace {

std::atomic<bool> quitSeen{false};
std::atomic<int> quitCode{0};

} // namespace

LocalWaitEnd waitLocally(QEventLoop &loop, const std::function<bool()> &done, QDeadlineTimer deadline,
                         QEventLoop::ProcessEventsFlags flags)
{
    // Wakes the loop at the deadline; the deadline itself is read from the clock, so the
    // wait ends there even where this timer is never delivered.
    bool woken = false;
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    QObject::connect(&wake, &QTimer::timeout, &loop, [&woken, &loop] {
        woken = true;
        loop.quit();
    });
    while (!done()) {
        if (deadline.hasExpired())
            return LocalWaitEnd::TimedOut;
        if (quitSeen)
            return LocalWaitEnd::Quitting;
        woken = false;
        if (!deadline.isForever())
            wake.start(int(std::min<qint64>(std::max<qint64>(deadline.remainingTime(), 0), INT_MAX)));
        const int code = loop.exec(flags);
        // Neither the awaited thing nor the wake-up ended the loop: the application did,
        // asked to end now or before the loop started (Qt then returns at once).
        if (!done() && !woken && !deadline.hasExpired()) {
            if (!quitSeen.exchange(true)) {
                quitCode = code == -1 ? 0 : code;
                qInfo() << "the application was asked to end while the start-up waited";
            }
            return LocalWaitEnd::Quitting;
        }
    }
    return LocalWaitEnd::Done;
}

void quitApplication(int code)
{
    if (!quitSeen.exchange(true))
        quitCode = code;
    QCoreApplication::exit(code);
}

bool quitRequested()
{
    return quitSeen;
}

int execApplication()
{
    if (quitSeen) {
        const int code = quitCode;
        qInfo() << "asked to end during the start-up: the event loop ends at once";
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    }
    return QCoreApplication::exec();
}

} // namespace qCommon
