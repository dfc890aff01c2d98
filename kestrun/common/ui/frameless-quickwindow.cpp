/*
 * Gives a frameless QML window what the system frame would otherwise provide: dragging, edge
 * resizing, a shadow and a place inside the screen. A left press is classified by hitTest before
 * QML sees it; bands and the title bar start a system move or resize, or fill m_drag, which the
 * move and release handlers then work from. Showing passes through the event override, which fits
 * the geometry at once and applies the shadow later. Title bar and ignored items are held as raw
 * pointers, so each is watched for destruction and the watches are cut in the destructor.
 */
#include "common/ui/frameless-quickwindow.h"

#include <platform/window-frame.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QQuickItem>
#include <QScreen>
#include <QQmlEngine>
#include <QTimer>

namespace {

// The icon the last replacement gave; one slot for the whole process.
QIcon &currentReplacedIcon()
{
    static QIcon icon;
    return icon;
}

// Areas that are no resize band, such as HitCaption, give no edges. A corner gives two, so the
// manual resize handles it as two independent edges.
Qt::Edges edgesOf(int area)
{
    switch (area) {
    case FramelessQuickWindow::HitLeft: return Qt::LeftEdge;
    case FramelessQuickWindow::HitRight: return Qt::RightEdge;
    case FramelessQuickWindow::HitTop: return Qt::TopEdge;
    case FramelessQuickWindow::HitBottom: return Qt::BottomEdge;
    case FramelessQuickWindow::HitTopLeft: return Qt::TopEdge | Qt::LeftEdge;
    case FramelessQuickWindow::HitTopRight: return Qt::TopEdge | Qt::RightEdge;
    case FramelessQuickWindow::HitBottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case FramelessQuickWindow::HitBottomRight: return Qt::BottomEdge | Qt::RightEdge;
    default: return {};
    }
}

// The default serves the top-right and bottom-left corners, but would also catch HitNowhere, so
// callers pass bands only.
Qt::CursorShape cursorOf(int area)
{
    switch (area) {
    case FramelessQuickWindow::HitLeft:
    case FramelessQuickWindow::HitRight: return Qt::SizeHorCursor;
    case FramelessQuickWindow::HitTop:
    case FramelessQuickWindow::HitBottom: return Qt::SizeVerCursor;
    case FramelessQuickWindow::HitTopLeft:
    case FramelessQuickWindow::HitBottomRight: return Qt::SizeFDiagCursor;
    default: return Qt::SizeBDiagCursor;
    }
}

} // namespace

FramelessQuickWindow::FramelessQuickWindow(QObject *controller, QWindow *parent, QQmlEngine *engine)
    : QQuickView(engine, parent)
{
    // As the engine the view makes itself: it goes with the window.
    if (engine)
        engine->setParent(this);
    setFlags(flags() | Qt::FramelessWindowHint);
    // The page draws the whole window, rounded corners included.
    QSurfaceFormat surface = format();
    // The alpha channel must be requested before the native window is created; without it the
    // transparent colour below could not let the desktop show through the corners.
    surface.setAlphaBufferSize(8);
    setFormat(surface);
    setColor(Qt::transparent);
    setClearBeforeRendering(true);

    connect(this, &FramelessQuickWindow::sigNeedShadowChanged, this, &FramelessQuickWindow::applyShadow);
    connect(this, &QWindow::transientParentChanged, this, &FramelessQuickWindow::sigParentWinChanged);
    connect(this, &FramelessQuickWindow::sigQuitApp, QCoreApplication::instance(), &QCoreApplication::quit);
    // A hidden window is left alone here because the Show event fits it anyway.
    connect(this, &QWindow::screenChanged, this, [this] {
        if (isVisible())
            keepInsideScreen();
    });

    if (!controller)
        return;
    // The window and its controller live and die together.
    connect(this, &FramelessQuickWindow::sigCloseView, controller, &QObject::deleteLater);
    // Deletion runs in both directions, through deleteLater: whichever of the two goes first
    // schedules the other, and Qt drops the connections of an object already gone, so neither is
    // deleted twice.
    connect(this, &QObject::destroyed, controller, &QObject::deleteLater);
    connect(controller, &QObject::destroyed, this, &QObject::deleteLater);
}

FramelessQuickWindow::~FramelessQuickWindow()
{
    // The view deletes its items after this body; their watches must not reach us then.
    for (const QMetaObject::Connection &watch : qAsConst(m_itemWatches))
        disconnect(watch);
}

// For a 100 by 80 window at the origin with border 5, the point (97, 2) is in the right band (95
// to 99) and the top band (0 to 4). The result goes from HitRight to HitTop to HitTopRight. With
// the height fixed, it stays HitRight.
int FramelessQuickWindow::borderHitTest(const QRect &rect, const QPoint &point, int border,
                                        bool resizeable, bool canResizeWidth, bool canResizeHeight)
{
    if (!resizeable || border <= 0)
        return HitNowhere;
    const int x = point.x();
    const int y = point.y();
    const int left = rect.x();
    const int top = rect.y();
    // Computed from the width because QRect::right() is one less than the exclusive edge that the
    // band tests use.
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    const bool inLeft = left <= x && x < left + border;
    const bool inRight = right - border <= x && x < right;
    const bool inTop = top <= y && y < top + border;
    const bool inBottom = bottom - border <= y && y < bottom;

    int result = HitNowhere;
    if (canResizeWidth && inLeft)
        result = HitLeft;
    if (canResizeWidth && inRight)
        result = HitRight;
    if (canResizeHeight && inBottom)
        result = HitBottom;
    if (canResizeHeight && inTop)
        result = HitTop;
    if (canResizeWidth && canResizeHeight) {
        if (inLeft && inBottom)
            result = HitBottomLeft;
        if (inRight && inBottom)
            result = HitBottomRight;
        if (inLeft && inTop)
            result = HitTopLeft;
        if (inRight && inTop)
            result = HitTopRight;
    }
    return result;
}

QRect FramelessQuickWindow::fitInside(const QRect &window, const QRect &area)
{
    if (!area.isValid())
        return window;
    // The size is cut first; after that, a shift that cures one side cannot push the opposite side
    // out. In an area of 1920 by 1040 at the origin, a 400 by 300 window at (1800, 900) has its
    // right side at 2199 and its bottom at 1199, and ends at (1520, 740).
    QRect fitted(window.topLeft(), window.size().boundedTo(area.size()));
    if (fitted.right() > area.right())
        fitted.moveRight(area.right());
    if (fitted.bottom() > area.bottom())
        fitted.moveBottom(area.bottom());
    if (fitted.left() < area.left())
        fitted.moveLeft(area.left());
    if (fitted.top() < area.top())
        fitted.moveTop(area.top());
    return fitted;
}

void FramelessQuickWindow::keepInsideScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    const QRect fitted = fitInside(geometry(), screen->availableGeometry());
    // A window that already fits keeps its geometry, with no needless resize or log line.
    if (fitted == geometry())
        return;
    qInfo() << "window kept inside the screen:" << geometry() << "->" << fitted;
    setGeometry(fitted);
}

int FramelessQuickWindow::hitTest(const QPoint &pos) const
{
    // An axis whose minimum equals its maximum is fixed and offers no bands, so a press there
    // falls through to the title bar or the page.
    const bool canW = minimumWidth() != maximumWidth();
    const bool canH = minimumHeight() != maximumHeight();
    const int border = borderHitTest(QRect(QPoint(0, 0), size()), pos, m_borderWidth, m_resizeable,
                                     canW, canH);
    // The bands come before the title bar; otherwise a title bar reaching the top edge would
    // swallow the top resize band.
    if (border != HitNowhere)
        return border;
    return isTitleBarSpot(pos) ? HitCaption : HitClient;
}

bool FramelessQuickWindow::isTitleBarSpot(const QPoint &pos) const
{
    if (!m_titleBar)
        return false;
    // The scene of a QQuickView shares its origin with the window, so a window position can be
    // mapped into the item directly.
    const QPointF local = m_titleBar->mapFromScene(QPointF(pos));
    if (!m_titleBar->contains(local))
        return false;
    // Only direct children are looked at: a button takes its own press, an ignored child
    // (a label, a logo) lets the window move.
    QQuickItem *child = m_titleBar->childAt(local.x(), local.y());
    return !child || m_ignoreSet.contains(child);
}

void FramelessQuickWindow::setNeedShadow(bool need)
{
    if (m_needShadow == need)
        return;
    m_needShadow = need;
    emit sigNeedShadowChanged();
}

void FramelessQuickWindow::setTitleBar(QQuickItem *item)
{
    if (m_titleBar == item)
        return;
    m_titleBar = item;
    emit sigTitleBarChanged();
    if (!item)
        return;
    // The watch compares the pointer first: an earlier title bar that dies after being replaced
    // must not clear its successor. Without the reset, hitTest would call into a deleted item.
    m_itemWatches << connect(item, &QObject::destroyed, this, [this, item]() {
        if (m_titleBar != item)
            return;
        m_titleBar = nullptr;
        emit sigTitleBarChanged();
    });
}

void FramelessQuickWindow::setResizeable(bool resizeable)
{
    if (m_resizeable == resizeable)
        return;
    m_resizeable = resizeable;
    emit sigResizeableChanged();
}

void FramelessQuickWindow::setBorderWidth(int width)
{
    if (m_borderWidth == width)
        return;
    m_borderWidth = width;
    emit sigBorderWidthChanged();
}

void FramelessQuickWindow::addIgnore(QQuickItem *item)
{
    if (!item || m_ignoreSet.contains(item))
        return;
    m_ignoreSet.insert(item);
    // A later item at the same address must not count as ignored.
    m_itemWatches << connect(item, &QObject::destroyed, this, [this, item]() { m_ignoreSet.remove(item); });
}

void FramelessQuickWindow::reqActive()
{
    requestActivate();
}

void FramelessQuickWindow::centerToParent()
{
    // Transient parents count too, so a dialog with just a transient parent is centred on it. With
    // a parent at x 100 and width 800, a window 400 wide lands at x 300. Without a parent, the
    // screen's full geometry is used.
    if (QWindow *parentWindow = parent(QWindow::IncludeTransients)) {
        setX(parentWindow->x() + (parentWindow->width() - width()) / 2);
        setY(parentWindow->y() + (parentWindow->height() - height()) / 2);
        return;
    }
    if (QScreen *screen = this->screen()) {
        const QRect area = screen->geometry();
        setX(area.x() + (area.width() - width()) / 2);
        setY(area.y() + (area.height() - height()) / 2);
    }
}

void FramelessQuickWindow::replaceIcon(const QString &path)
{
    qInfo() << "begin forceReplaceIco";
    QIcon &slot = currentReplacedIcon();
    if (!slot.isNull()) {
        qInfo() << "destroy old ico";
        slot = QIcon();
    }
    QIcon icon;
    QImageReader reader(path);
    // The file is probed first because QIcon::addFile reports no failure.
    if (reader.canRead()) {
        icon.addFile(path, QSize(512, 512));
    } else {
        // The window keeps no icon of its own until the next replacement.
        qWarning() << "forceReplaceIco cannot load icon:" << path << reader.errorString();
    }
    setIcon(icon);
    if (slot.isNull())
        slot = icon;
    qInfo() << "end forceReplaceIco";
}

bool FramelessQuickWindow::event(QEvent *event)
{
    // The fit is made before the base class handles the event. The shadow follows 100 ms later;
    // the timer is bound to this window, so it does not fire once the window is gone.
    if (event->type() == QEvent::Show) {
        keepInsideScreen();
        QTimer::singleShot(100, this, &FramelessQuickWindow::applyShadow);
    }
    return QQuickView::event(event);
}

void FramelessQuickWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int area = hitTest(event->pos());
        // A press on a band or the title bar ends here and never reaches the QML items; the rest
        // goes to the page.
        if (area != HitClient && area != HitNowhere) {
            event->accept();
            const bool started = area == HitCaption ? startSystemMove()
                                                    : startSystemResize(edgesOf(area));
            // The window system refused, so the press position and the geometry are kept as fixed
            // reference points for mouseMoveEvent.
            if (!started) {
                m_drag.active = true;
                m_drag.area = area;
                m_drag.pressGlobal = event->globalPos();
                m_drag.startGeometry = geometry();
            }
            return;
        }
    }
    QQuickView::mousePressEvent(event);
}

void FramelessQuickWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag.active) {
        event->accept();
        // The offset is measured from the press, not from the previous event, so rounding and
        // clamping do not add up. Global positions are needed because the window itself moves
        // under the pointer.
        const QPoint delta = event->globalPos() - m_drag.pressGlobal;
        if (m_drag.area == HitCaption) {
            setPosition(m_drag.startGeometry.topLeft() + delta);
            return;
        }
        QRect target = m_drag.startGeometry;
        const Qt::Edges edges = edgesOf(m_drag.area);
        const QSize minimum = minimumSize();
        const QSize maximum = maximumSize();
        // Moving the left edge must keep the right one still, so the limits on the width become
        // limits on the left coordinate. With left 100, width 400, minimum 300 and maximum 800,
        // left may range from -300 to 200; a drag of 150 asks for 250 and gets 200, which leaves a
        // width of 300. The top edge works the same way.
        if (edges & Qt::LeftEdge)
            target.setLeft(qBound(target.right() + 1 - maximum.width(), target.left() + delta.x(),
                                  target.right() + 1 - minimum.width()));
        if (edges & Qt::RightEdge)
            target.setWidth(qBound(minimum.width(), target.width() + delta.x(), maximum.width()));
        if (edges & Qt::TopEdge)
            target.setTop(qBound(target.bottom() + 1 - maximum.height(), target.top() + delta.y(),
                                 target.bottom() + 1 - minimum.height()));
        if (edges & Qt::BottomEdge)
            target.setHeight(qBound(minimum.height(), target.height() + delta.y(), maximum.height()));
        setGeometry(target);
        return;
    }
    // With a button held, the cursor stays as it is, so dragging something in the page across a
    // band does not change it.
    if (event->buttons() == Qt::NoButton)
        updateBandCursor(event->pos());
    QQuickView::mouseMoveEvent(event);
}

void FramelessQuickWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_drag.active && event->button() == Qt::LeftButton) {
        // Resetting the whole record ends the manual drag; later moves go to the page again.
        m_drag = Drag();
        event->accept();
        return;
    }
    QQuickView::mouseReleaseEvent(event);
}

void FramelessQuickWindow::updateBandCursor(const QPoint &pos)
{
    // Uses the band test alone rather than hitTest, so the title bar keeps its normal cursor.
    const bool canW = minimumWidth() != maximumWidth();
    const bool canH = minimumHeight() != maximumHeight();
    const int area = borderHitTest(QRect(QPoint(0, 0), size()), pos, m_borderWidth, m_resizeable,
                                   canW, canH);
    if (area != HitNowhere) {
        setCursor(cursorOf(area));
        // Remembers that the cursor was set here, so that leaving the band unsets it once and
        // later moves do not touch a cursor set elsewhere.
        m_bandCursor = true;
    } else if (m_bandCursor) {
        unsetCursor();
        m_bandCursor = false;
    }
}

void FramelessQuickWindow::applyShadow()
{
    // Asking for winId() would create the native window, so a window without a handle is skipped;
    // the Show event brings the next attempt.
    if (!m_needShadow || !handle())
        return;
    platform::applyFramelessWindowShadow(static_cast<std::uintptr_t>(winId()));
}

void FramelessQuickWindow::holdShowing(bool hold)
{
    // The hold is lifted before the pending request is replayed, otherwise showFromController
    // would just store it again. Ending a hold during which nobody asked shows nothing.
    m_showingHeld = hold;
    if (hold || !m_showAsked)
        return;
    m_showAsked = false;
    showFromController();
}

void FramelessQuickWindow::showFromController()
{
    // A flag and not a count: several requests during one hold lead to a single show.
    if (m_showingHeld) {
        m_showAsked = true;
        return;
    }
    showNormal();
    raise();
    requestActivate();
}

DashRectangle::DashRectangle(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void DashRectangle::setBorderColor(const QString &color)
{
    // An unchanged colour causes neither a signal nor a repaint; a new one reaches the screen
    // through update(), which schedules paint().
    if (m_borderColor == color)
        return;
    m_borderColor = color;
    emit borderColorChanged();
    update();
}

void DashRectangle::paint(QPainter *painter)
{
    QPen pen(Qt::DotLine);
    pen.setColor(QColor(m_borderColor));
    // This replaces the dotted style given above. The lengths are in pen widths, and the pen is 1
    // wide, so dashes of 2 alternate with gaps of 4.
    pen.setDashPattern({2, 4});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRect(0, 0, static_cast<int>(width()), static_cast<int>(height())));
}
