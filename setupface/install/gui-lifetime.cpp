#include "install/gui-lifetime.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace setupface {

GuiLifetime::GuiLifetime(QObject *context)
    : QObject(context)
    , m_context(context)
{
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // Both run on the GUI thread: the loop's end, and the application's destruction
        // for a loop that was never left through quit.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { markEnded(); }, Qt::DirectConnection);
        connect(app, &QObject::destroyed, this, [this] { markEnded(); }, Qt::DirectConnection);
    } else {
        markEnded();
    }
}

bool GuiLifetime::alive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_ended && QCoreApplication::instance() != nullptr;
}

bool GuiLifetime::onGuiThread() const { return QThread::currentThread() == m_context->thread(); }

void GuiLifetime::markEnded()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_changed.notify_all();
}

bool GuiLifetime::post(std::function<void()> function)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_ended || !QCoreApplication::instance())
        return false;
    // Posted under the lock: the loop cannot be marked ended between the test and the post.
    return QMetaObject::invokeMethod(m_context, std::move(function), Qt::QueuedConnection);
}

bool GuiLifetime::runBlocking(std::function<void()> function)
{
    if (onGuiThread()) {
        if (!alive())
            return false;
        function();
        return true;
    }
    struct Call
    {
        bool done = false;
    };
    auto call = std::make_shared<Call>();
    const bool posted = post([this, call, function = std::move(function)] {
        function();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            call->done = true;
        }
        m_changed.notify_all();
    });
    if (!posted)
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return call->done || m_ended; });
    return call->done;
}

} // namespace setupface
