#pragma once

#include "common/ui/frameless-quickwindow.h"

#include <QPoint>
#include <QPointer>
#include <QPropertyAnimation>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>

class QScreen;

// Where the desktop's taskbar sits and how thick it is, in physical pixels.
struct TaskbarPlacement
{
    enum Edge { None = 0, Top = 1, Bottom = 2, Left = 3, Right = 4 };
    Edge edge = None;
    int thickness = 0;

    bool operator==(const TaskbarPlacement &other) const
    {
        return edge == other.edge && thickness == other.thickness;
    }
};

// A small always-on-top notice at the lower right corner of the primary screen, just
// above or beside the taskbar: it slides in, stays 5 s and fades out; the player may close
// it earlier. Its page is "qrc:/ui/qml/Notify.qml", published to it as "notifyView".
class NotifyView : public FramelessQuickWindow
{
    Q_OBJECT
    Q_PROPERTY(QPoint viewPos READ viewPos WRITE setViewPos)
    Q_PROPERTY(QRect viewGeometry READ viewGeometry WRITE setViewGeometry)

public:
    static constexpr const char *kPage = "qrc:/ui/qml/Notify.qml";
    static constexpr int kShowMs = 5000;
    static constexpr int kAnimationMs = 1000;
    // Gap between the notice and the screen's (or the taskbar's) edges.
    static constexpr int kMargin = 16;

    // Tells where the taskbar of a screen is; the desktop is asked unless a test sets one.
    using TaskbarProvider = std::function<TaskbarPlacement(QScreen *screen)>;

    NotifyView();
    ~NotifyView() override;

    QPoint viewPos() const { return position(); }
    void setViewPos(const QPoint &pos) { setPosition(pos); }
    QRect viewGeometry() const { return geometry(); }
    void setViewGeometry(const QRect &rect) { setGeometry(rect); }

    // The taskbar of the screen: the part of its full geometry that is not available to
    // windows, in physical pixels as the desktop reports it. None (0) when nothing is taken.
    static TaskbarPlacement taskbarPlacement(QScreen *screen);
    void setTaskbarProvider(TaskbarProvider provider);

    // Start and end of the slide for a window of `window` size on a screen whose full
    // geometry is `screen` (device-independent) at the pixel ratio `ratio`.
    struct Slide
    {
        QPoint start;
        QPoint end;
    };
    static Slide slidePoints(const QRect &screen, qreal ratio, const TaskbarPlacement &taskbar,
                             const QSize &window);

    // true slides the notice in, false fades it out.
    Q_INVOKABLE void setNotifyShow(bool show);

    bool isSlidingIn() const { return !m_slideIn.isNull(); }
    bool isFadingOut() const { return !m_fadeOut.isNull(); }
    const QTimer &hideTimer() const { return m_hideTimer; }

public slots:
    void onTimeout();

private:
    void slideIn();
    void fadeOut();

    QPointer<QPropertyAnimation> m_slideIn;
    QPointer<QPropertyAnimation> m_fadeOut;
    QTimer m_hideTimer;
    // The fade-out's end hides the window; a slide-in that stops the fade cuts it first.
    QMetaObject::Connection m_fadeHides;
    TaskbarProvider m_taskbar;
};
