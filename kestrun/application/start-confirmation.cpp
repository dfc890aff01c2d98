/*
 * Reports to the bootstrapper over its start channel that the window came up, or that the run
 * ended normally. The path for a window runs from confirmAtFirstFrame, which waits for loading to
 * finish, through confirmWhenMade, which judges the page, to confirmAtNextFrame, which waits for a
 * drawn frame and calls confirm. Without a channel, confirm and reportNormalEnd return without
 * sending anything.
 */
#include "application/start-confirmation.h"

#include <platform/start-channel.h>
#include <platform/stop-points.h>

#include <QDebug>
#include <QPointer>
#include <QQmlError>
#include <QQuickView>
#include <QTimer>

#include <csignal>
#include <memory>

namespace startConfirmation {

namespace {

// A test plays a version whose page crashes about a second after its first frame.
constexpr int kPlayedCrashDelayMs = 1000;

void playCrashAfterFirstFrame()
{
    if (platform::faultPlayed("crash-after-first-frame"))
        QTimer::singleShot(kPlayedCrashDelayMs, [] { std::raise(SIGSEGV); });
}

// Confirms at the view's next frame, once.
void confirmAtNextFrame(QQuickView *view)
{
    // The handle exists only after connect returns, yet the lambda needs it to disconnect itself,
    // so both share it on the heap.
    auto connection = std::make_shared<QMetaObject::Connection>();
    // frameSwapped comes from the render thread where there is one.
    *connection = QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [connection] {
            // Several frames may already be queued when the first call runs. Disconnecting does
            // not recall them; the emptied handle makes them return here.
            if (!*connection)
                return;
            QObject::disconnect(*connection);
            *connection = QMetaObject::Connection();
            confirm();
            playCrashAfterFirstFrame();
        },
        Qt::QueuedConnection);
}

void confirmWhenMade(QQuickView *view)
{
    const QList<QQmlError> errors = view->errors();
    if (view->status() != QQuickView::Ready || !view->rootObject() || !errors.isEmpty()) {
        // A window without its page is no working start: the bootstrapper tries another.
        qWarning() << "the main page was not made; the start is not confirmed:" << errors;
        return;
    }
    confirmAtNextFrame(view);
    // Asks for a frame even if nothing on the page changes. The connection is made first so that
    // this frame is not missed.
    view->update();
}

} // namespace

void take()
{
    platform::takeStartChannel();
}

void confirmAtFirstFrame(QQuickView *view)
{
    // Loading may already be over, and then statusChanged would not come for it, so the page is
    // judged at once.
    if (view->status() != QQuickView::Loading) {
        confirmWhenMade(view);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(view, &QQuickView::statusChanged, view, [view, connection](QQuickView::Status status) {
        if (status == QQuickView::Loading)
            return;
        // The first status after Loading decides; a later change must not set up a second
        // confirmation.
        QObject::disconnect(*connection);
        confirmWhenMade(view);
    });
}

void confirm()
{
    if (!platform::hasStartChannel())
        return;
    platform::stopPoint("confirm-before");
    if (platform::sendStartReport(platform::StartReport::Confirmed))
        qInfo() << "start confirmed to the bootstrapper";
    else
        qWarning() << "cannot confirm the start to the bootstrapper";
    platform::stopPoint("confirm-after");
}

void reportNormalEnd()
{
    if (!platform::hasStartChannel())
        return;
    // The report needs the open channel, so closing comes second.
    platform::sendStartReport(platform::StartReport::EndsNormally);
    platform::closeStartChannel();
}

} // namespace startConfirmation
