/*
 * An event filter turns the target's mouse and hover events into window moves, edge resizes and
 * resize cursors. A left press fixes the gesture: an edge zone under the pointer brings up the
 * rubber band, a point in the drag area starts a drag. Later moves shift the window or reshape the
 * band until the release copies the band's rectangle to the window. m_pressed separates hovering
 * from a running gesture, and the release resets the flags the next press relies on.
 */
#include "qwidget/frameless.h"

#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QWidget>

namespace qWidget {

namespace {

// The hover position of some windows runs past their right side by this much; it is
// taken back before the edge is looked up.
constexpr int kHoverOverrun = 244;

bool inRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// None would fall into the default as well, so callers sort it out first; the default is meant for
// TopRight and BottomLeft.
Qt::CursorShape cursorFor(int edge)
{
    switch (edge) {
    case FrameLess::Top:
    case FrameLess::Bottom:
        return Qt::SizeVerCursor;
    case FrameLess::Left:
    case FrameLess::Right:
        return Qt::SizeHorCursor;
    case FrameLess::TopLeft:
    case FrameLess::BottomRight:
        return Qt::SizeFDiagCursor;
    default:
        return Qt::SizeBDiagCursor;
    }
}

} // namespace

FrameLess::FrameLess(QWidget *target)
    : QObject(target)
    , m_target(target)
    , m_rubberBand(new QRubberBand(QRubberBand::Rectangle))
{
    // Without this attribute Qt sends the target no HoverMove events, and the cursor would not
    // follow a pointer that moves with no button down.
    m_target->setAttribute(Qt::WA_Hover);
    m_target->installEventFilter(this);
}

FrameLess::~FrameLess()
{
    // The band has no parent: without this it would outlive its window.
    delete m_rubberBand;
}

int FrameLess::edgeAt(const QPoint &point, const QRect &frame) const
{
    const int px = point.x();
    const int py = point.y();
    const int x = frame.x();
    const int y = frame.y();
    const int W = frame.width();
    const int H = frame.height();
    const int w = m_borderWidth;

    struct Zone {
        Edge edge;
        bool holds;
    };
    // With a frame at (100,100) of 400 x 300 and w = 4, Left covers x 96 to 104 and y 104 to 396,
    // so it also reaches 4 pixels outside. The point (102,102) misses Left and Top and lands in
    // TopLeft. At (104,104) all three hold, and the array order makes it Left.
    const Zone zones[] = {
        {Left, inRange(px, x - w, x + w) && inRange(py, y + w, y + H - w)},
        {Right, inRange(px, x + W - w, x + W) && inRange(py, y + w, y + H - w)},
        {Bottom, inRange(px, x + w, x + W - w) && inRange(py, y + H - w, y + H)},
        {Top, inRange(px, x + w, x + W - w) && inRange(py, y, y + w)},
        {BottomLeft, inRange(px, x, x + w) && inRange(py, y + H - w, y + H)},
        {BottomRight, inRange(px, x + W - w, x + W) && inRange(py, y + H - w, y + H)},
        {TopRight, inRange(px, x + W - w, x + W) && inRange(py, y, y + w)},
        {TopLeft, inRange(px, x, x + w) && inRange(py, y, y + w)},
    };
    for (const Zone &zone : zones) {
        // A disabled zone is passed over and the search goes on, so a later zone that overlaps it
        // can still answer. A mask of 0 gives None everywhere.
        if (zone.holds && (m_enabledEdges & zone.edge))
            return zone.edge;
    }
    return None;
}

void FrameLess::updateCursor(const QPoint &globalPos)
{
    if (m_target->isFullScreen() || m_target->isMaximized()) {
        if (m_cursorChanged) {
            m_target->unsetCursor();
            m_cursorChanged = false;
        }
        return;
    }
    // During a gesture the cursor stays as the press found it, even when the pointer runs off the
    // edge.
    if (m_pressed)
        return;

    m_hoverEdge = edgeAt(globalPos, m_target->frameGeometry());
    if (m_hoverEdge == None) {
        if (m_cursorChanged) {
            m_target->unsetCursor();
            m_cursorChanged = false;
        }
        return;
    }
    m_target->setCursor(cursorFor(m_hoverEdge));
    m_cursorChanged = true;
}

bool FrameLess::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress:
        onMousePress(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseMove:
        onMouseMove(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            onMouseRelease();
        break;
    case QEvent::Leave:
        onLeave();
        break;
    case QEvent::Resize:
        // Just the width follows the window; the height stays as the owner set it.
        m_dragArea.setWidth(static_cast<QResizeEvent *>(event)->size().width());
        break;
    case QEvent::HoverMove:
        onHoverMove(static_cast<QHoverEvent *>(event)->pos());
        break;
    default:
        break;
    }
    return false;
}

void FrameLess::onMousePress(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_pressEdge = edgeAt(event->globalPos(), m_target->frameGeometry());
    if (m_pressEdge != None) {
        m_rubberBand->setGeometry(m_target->frameGeometry());
        m_rubberBand->show();
    }
    // The border strip is left out, so a press there does not start a drag even where the drag
    // area covers it.
    const QRect inner = m_target->rect().adjusted(m_borderWidth, m_borderWidth, -m_borderWidth, -m_borderWidth);
    if (inner.contains(event->pos()) && m_dragArea.contains(event->pos())) {
        m_dragging = true;
        m_lastGlobalPos = event->globalPos();
    }
}

void FrameLess::onMouseMove(QMouseEvent *event)
{
    if (!m_pressed) {
        updateCursor(event->globalPos());
        return;
    }
    if (m_dragging) {
        // Each step adds the distance since the last event: a frame at (100,100) with the pointer
        // going from (250,120) to (255,118) moves to (105,98). The last position must then be
        // renewed, or the same distance would be added again.
        m_target->move(m_target->frameGeometry().topLeft() + (event->globalPos() - m_lastGlobalPos));
        emit sigMoved();
        m_lastGlobalPos = event->globalPos();
        return;
    }
    if (m_pressEdge != None)
        resizeStep(event->globalPos());
}

void FrameLess::resizeStep(const QPoint &globalPos)
{
    // The first move after a press just lays the band over the frame and drops the pointer
    // position. A press and release with a single move between them therefore leaves the size
    // alone.
    if (m_firstMove) {
        m_rubberBand->setGeometry(m_target->frameGeometry());
        m_firstMove = false;
        return;
    }

    // The band's own rectangle: it has no frame where it is drawn as a plain overlay,
    // and a platform that fakes one for it (offscreen) would otherwise grow it each step.
    const QRect band = m_rubberBand->geometry();
    int left = band.left();
    int top = band.top();
    // QRect's right and bottom are the last pixels inside: left 100 and width 400 give 499.
    // Dragging the right side to x = 549 makes the width 450.
    int right = band.right();
    int bottom = band.bottom();
    const int x = globalPos.x();
    const int y = globalPos.y();
    switch (m_pressEdge) {
    case Left: left = x; break;
    case Top: top = y; break;
    case Right: right = x; break;
    case Bottom: bottom = y; break;
    case TopLeft: top = y; left = x; break;
    case TopRight: right = x; top = y; break;
    case BottomLeft: bottom = y; left = x; break;
    case BottomRight: bottom = y; right = x; break;
    default: break;
    }

    // Only the left and top sides are held back: a window shrunk past its minimum from
    // the right is widened again at the release, one shrunk from the bottom is left to Qt.
    const QRect formed(QPoint(left, top), QPoint(right, bottom));
    // With a minimum width of 300 and a frame from 100 to 499, pulling the left side to 250 would
    // leave 250 pixels, so left returns to 100. The height is tested only when the width is large
    // enough.
    if (formed.width() < m_target->minimumWidth())
        left = m_target->frameGeometry().left();
    else if (formed.height() < m_target->minimumHeight())
        top = m_target->frameGeometry().top();

    m_rubberBand->setGeometry(QRect(QPoint(left, top), QPoint(right, bottom)));
    m_bandChanged = true;
}

void FrameLess::onMouseRelease()
{
    if (m_bandChanged) {
        QRect geometry = m_rubberBand->geometry();
        // setWidth keeps the left side and moves the right one.
        if (geometry.width() < m_target->minimumWidth())
            geometry.setWidth(m_target->minimumWidth());
        m_target->setGeometry(geometry);
        m_bandChanged = false;
    }
    m_rubberBand->hide();
    m_pressed = false;
    m_dragging = false;
    m_firstMove = true;
}

void FrameLess::onLeave()
{
    // Leaving in mid-gesture ends it like a release, so a changed band is applied to the window.
    if (m_pressed)
        onMouseRelease();
    else
        m_target->unsetCursor();
}

void FrameLess::onHoverMove(const QPoint &localPos)
{
    QPoint pos = localPos;
    // On a window 400 wide, x = 640 becomes 396, which lies in the right zone of a 4-pixel border.
    if (pos.x() > m_target->width())
        pos.rx() -= kHoverOverrun;
    updateCursor(m_target->mapToGlobal(pos));
}

} // namespace qWidget
