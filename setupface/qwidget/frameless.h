#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

class QMouseEvent;
class QRubberBand;
class QWidget;

namespace qWidget {

// Lets the user move a frameless window by dragging it and resize it by its edges, with
// a rubber band as the preview of a resize until the button is released. It filters the
// target's events and always lets them through. The owner sets enabledEdges, borderWidth
// and dragArea right after construction.
class FrameLess : public QObject
{
    Q_OBJECT

public:
    enum Edge {
        None = 0,
        Left = 1,
        Top = 2,
        Right = 4,
        Bottom = 8,
        TopLeft = 16,
        TopRight = 32,
        BottomLeft = 64,
        BottomRight = 128,
    };
    Q_ENUM(Edge)

    // Becomes a child of the target and filters its events.
    explicit FrameLess(QWidget *target);
    ~FrameLess() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    int enabledEdges() const { return m_enabledEdges; }
    void setEnabledEdges(int edges) { m_enabledEdges = edges; }
    int borderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width) { m_borderWidth = width; }
    // Area, in target coordinates, where a press may start a drag.
    QRect dragArea() const { return m_dragArea; }
    void setDragArea(const QRect &area) { m_dragArea = area; }

    // The edge zone that holds a global point, for a frame in global coordinates: the
    // first enabled zone in the order Left, Right, Bottom, Top, BottomLeft, BottomRight,
    // TopRight, TopLeft, or None.
    int edgeAt(const QPoint &globalPos, const QRect &frame) const;

    int hoverEdge() const { return m_hoverEdge; }
    int pressEdge() const { return m_pressEdge; }
    // The preview of a resize (a window of its own, deleted with this object).
    QRubberBand *rubberBand() const { return m_rubberBand; }

signals:
    // After every step of a drag.
    void sigMoved();

private:
    void updateCursor(const QPoint &globalPos);
    void onMousePress(QMouseEvent *event);
    void onMouseMove(QMouseEvent *event);
    void onMouseRelease();
    void onLeave();
    void onHoverMove(const QPoint &localPos);
    void resizeStep(const QPoint &globalPos);

    QWidget *m_target;
    QRubberBand *m_rubberBand;
    bool m_cursorChanged = false;
    bool m_pressed = false;
    bool m_firstMove = true;
    bool m_bandChanged = false;
    int m_pressEdge = None;
    int m_hoverEdge = None;
    int m_enabledEdges = 0xFF;
    int m_borderWidth = 4;
    QPoint m_lastGlobalPos;
    bool m_dragging = false;
    QRect m_dragArea;
};

} // namespace qWidget
