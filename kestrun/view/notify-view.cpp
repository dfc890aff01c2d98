#include "view/notify-view.h"

#include <QDebug>
#include <QGuiApplication>
#include <QQmlContext>
#include <QScreen>
#include <QUrl>

NotifyView::NotifyView()
    : FramelessQuickWindow(nullptr, nullptr)
{
    setFlags(flags() | Qt::WindowStaysOnTopHint);
    setResizeMode(QQuickView::SizeRootObjectToView);
    rootContext()->setContextProperty(QStringLiteral("notifyView"), this);
    setSource(QUrl(QString::fromLatin1(kPage)));

    m_hideTimer.setInterval(kShowMs);
    connect(&m_hideTimer, &QTimer::timeout, this, &NotifyView::onTimeout);
}

NotifyView::~NotifyView()
{
    // The animations have no Qt parent: they must not outlive the window they move.
    disconnect(m_fadeHides);
    delete m_slideIn.data();
    delete m_fadeOut.data();
}

TaskbarPlacement NotifyView::taskbarPlacement(QScreen *screen)
{
    TaskbarPlacement placement;
    if (!screen)
        return placement;
    const QRect full = screen->geometry();
    const QRect available = screen->availableGeometry();
    // Reported in physical pixels, as the desktop's own taskbar query does.
    const qreal ratio = screen->devicePixelRatio();
    const auto physical = [ratio](int logical) { return int(logical * ratio); };
    if (available.top() > full.top())
        placement = {TaskbarPlacement::Top, physical(available.top() - full.top())};
    else if (available.bottom() < full.bottom())
        placement = {TaskbarPlacement::Bottom, physical(full.bottom() - available.bottom())};
    else if (available.left() > full.left())
        placement = {TaskbarPlacement::Left, physical(available.left() - full.left())};
    else if (available.right() < full.right())
        placement = {TaskbarPlacement::Right, physical(full.right() - available.right())};
    return placement;
}

void NotifyView::setTaskbarProvider(TaskbarProvider provider)
{
    m_taskbar = std::move(provider);
}

NotifyView::Slide NotifyView::slidePoints(const QRect &screen, qreal ratio, const TaskbarPlacement &taskbar,
                                          const QSize &window)
{
    const int thickness = ratio > 0 ? int(taskbar.thickness / ratio) : taskbar.thickness;
    // From the screen's size, not its position: the notice belongs to the primary screen.
    QPoint start(screen.width(), screen.height() - window.height() - kMargin);
    if (taskbar.edge == TaskbarPlacement::Bottom)
        start.ry() -= thickness;
    else if (taskbar.edge == TaskbarPlacement::Right)
        start.rx() -= thickness;
    return {start, start - QPoint(window.width() + kMargin, 0)};
}

void NotifyView::setNotifyShow(bool show)
{
    if (show)
        slideIn();
    else
        fadeOut();
}

void NotifyView::onTimeout()
{
    fadeOut();
}

void NotifyView::slideIn()
{
    if (m_slideIn)
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    if (m_fadeOut) {
        // A stopped fade is deleted later, and its end would hide the notice shown now.
        disconnect(m_fadeHides);
        m_fadeOut->stop();
        // Stopped is gone: a close right after this slide-in fades out again.
        m_fadeOut.clear();
    }

    const TaskbarPlacement taskbar = m_taskbar ? m_taskbar(screen) : taskbarPlacement(screen);
    const Slide slide = slidePoints(screen->geometry(), screen->devicePixelRatio(), taskbar, size());
    setOpacity(1);
    setPosition(slide.start);
    showNormal();
    // Showing pulls a window that sticks out back onto the screen; the notice starts
    // beyond the edge on purpose.
    setPosition(slide.start);

    m_slideIn = new QPropertyAnimation(this, "viewPos");
    m_slideIn->setDuration(kAnimationMs);
    m_slideIn->setStartValue(slide.start);
    m_slideIn->setEndValue(slide.end);
    m_slideIn->setEasingCurve(QEasingCurve::OutBounce);
    m_slideIn->start(QAbstractAnimation::DeleteWhenStopped);
    m_hideTimer.start();
}

void NotifyView::fadeOut()
{
    if (m_fadeOut)
        return;
    m_hideTimer.stop();
    m_fadeOut = new QPropertyAnimation(this, "opacity");
    m_fadeOut->setDuration(kAnimationMs);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    m_fadeHides = connect(m_fadeOut.data(), &QObject::destroyed, this, &QWindow::hide);
    m_fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}
