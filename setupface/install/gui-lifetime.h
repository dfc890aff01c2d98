#pragma once
// Hands page operations from any thread to the window's GUI thread, and knows when that
// thread's event loop has ended: after that nothing is handed over and nothing waits, so
// a script thread that reports late (after a cancel, say) never hangs.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace setupface {

class GuiLifetime : public QObject
{
public:
    // `context` is the window; the functions run on its thread.
    explicit GuiLifetime(QObject *context);

    // The application exists and its event loop has not ended.
    bool alive() const;
    bool onGuiThread() const;
    // Queues the function to the GUI thread; false (dropped) once the loop has ended.
    bool post(std::function<void()> function);
    // Runs the function on the GUI thread and waits for it: directly on that thread, else
    // queued. False when it did not run because the loop ended (or had ended).
    bool runBlocking(std::function<void()> function);
    // Marks the loop as ended and wakes every waiting caller.
    void markEnded();

private:
    QObject *m_context;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

} // namespace setupface
