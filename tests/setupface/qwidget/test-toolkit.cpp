// The installer's frameless widget toolkit, driven by simulated mouse events on the
// offscreen platform: edge zones and cursors, dragging and resizing by FrameLess, the
// popups' geometry, centring, flags and parent following, the dialog's style rule, the
// style-property helper and the push button's double-click guard.

#include "qwidget/dialog.h"
#include "qwidget/frameless.h"
#include "qwidget/popup.h"
#include "qwidget/push-button.h"
#include "qwidget/style-property.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPointer>
#include <QRubberBand>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using qWidget::FrameLess;

namespace {

// A window keeps WA_SetCursor after unsetCursor(); its shape tells whether a resize
// cursor is on.
bool hasResizeCursor(const QWidget &window)
{
    // A top-level window without a cursor of its own reports the arrow, so any other shape counts
    // as a resize cursor here.
    return window.cursor().shape() != Qt::ArrowCursor;
}

// QTest::mouseMove on a widget moves the cursor without buttons (Qt 5); a drag needs the
// pressed button in the move event, so the event is built here.
void sendMove(QWidget *target, const QPoint &localPos, Qt::MouseButtons buttons)
{
    // The changed button is NoButton, as in every move event; the buttons held down go in the
    // argument after it, which is what tells a drag from a hover.
    QMouseEvent move(QEvent::MouseMove, localPos, target->mapToGlobal(localPos), Qt::NoButton, buttons,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the event can live on the stack and its handlers have
    // finished when this returns.
    QApplication::sendEvent(target, &move);
}

// Drags are described in screen points because the window moves under the pointer. Pressed at
// local (50, 50) in a window at (100, 100), the pointer is at (150, 150); once the window is at
// (130, 120), a screen point of (195, 140) maps to local (65, 20).
void sendMoveGlobal(QWidget *target, const QPoint &globalPos, Qt::MouseButtons buttons)
{
    sendMove(target, target->mapFromGlobal(globalPos), buttons);
}

void sendHover(QWidget *target, const QPoint &localPos)
{
    // The old position equals the new one, so only the current point matters to the receiver.
    QHoverEvent hover(QEvent::HoverMove, localPos, localPos);
    QApplication::sendEvent(target, &hover);
}

// A shown top-level window at a known place with a FrameLess object of its own.
struct Framed
{
    QWidget window;
    // A child of window, which deletes it, so the struct needs no destructor.
    FrameLess *frameLess;

    // The default switches on every edge; 0 leaves only dragging.
    explicit Framed(const QRect &geometry, int edges = 0xFF)
    {
        // Without a system frame the frame geometry equals the geometry, which lets the tests use
        // one rectangle for both. The flags come before the show, since changing them hides a
        // visible window.
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(geometry);
        frameLess = new FrameLess(&window);
        frameLess->setEnabledEdges(edges);
        // The area is in window coordinates, so it starts at (0, 0) wherever the window stands. A
        // new FrameLess has a null area, so the dragging tests depend on this.
        frameLess->setDragArea(QRect(0, 0, geometry.width(), geometry.height()));
    }

    // Kept apart from the constructor so that a test can set a minimum size or another drag area
    // first. False means the window did not appear in time.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

// The tests are independent: each builds its own windows and keeps no state in this class.
class ToolkitTest : public QObject
{
    Q_OBJECT

private slots:
    // --- FrameLess: edge zones -------------------------------------------------------

    void edgeAt_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("enabled");
        QTest::addColumn<int>("edge");

        // Frame (100, 100, 400 x 300), border width 4: left 100, right 500, top 100, bottom 400.
        const int all = 0xFF;
        // This point is in two zones: it lies on the left side and is 4 px below the top. Left
        // wins while it is enabled; the last row disables Left and the same point gives TopLeft.
        QTest::newRow("left on the top-left line") << QPoint(100, 104) << all << int(FrameLess::Left);
        // With a width of 4 around x = 100 the left zone runs from 96 to 104, both included; 95 in
        // the next row is just outside.
        QTest::newRow("left reaches w outside") << QPoint(96, 250) << all << int(FrameLess::Left);
        QTest::newRow("beyond the left zone") << QPoint(95, 250) << all << int(FrameLess::None);
        QTest::newRow("left reaches w inside") << QPoint(104, 250) << all << int(FrameLess::Left);
        QTest::newRow("right") << QPoint(498, 250) << all << int(FrameLess::Right);
        QTest::newRow("bottom") << QPoint(300, 398) << all << int(FrameLess::Bottom);
        QTest::newRow("top") << QPoint(300, 101) << all << int(FrameLess::Top);
        QTest::newRow("top-left corner") << QPoint(101, 101) << all << int(FrameLess::TopLeft);
        QTest::newRow("top-right corner") << QPoint(499, 101) << all << int(FrameLess::TopRight);
        QTest::newRow("bottom-left corner") << QPoint(101, 399) << all << int(FrameLess::BottomLeft);
        QTest::newRow("bottom-right corner") << QPoint(499, 399) << all << int(FrameLess::BottomRight);
        QTest::newRow("inside") << QPoint(300, 250) << all << int(FrameLess::None);
        // This row and the next repeat points that hit an edge above, so the None can only come
        // from the empty mask.
        QTest::newRow("left point, no edge enabled") << QPoint(100, 250) << 0 << int(FrameLess::None);
        QTest::newRow("corner, no edge enabled") << QPoint(101, 101) << 0 << int(FrameLess::None);
        QTest::newRow("left disabled falls to the corner") << QPoint(100, 104) << (all & ~FrameLess::Left)
                                                            << int(FrameLess::TopLeft);
    }

    void edgeAt()
    {
        QFETCH(QPoint, point);
        QFETCH(int, enabled);
        QFETCH(int, edge);

        QWidget target;
        // Declared after its parent and so destroyed before it; the other order would make the
        // parent delete an object on the stack.
        FrameLess frameLess(&target);
        frameLess.setEnabledEdges(enabled);
        // The points in the data are worked out for this width, so a changed default is reported
        // here first.
        QCOMPARE(frameLess.borderWidth(), 4);
        // The frame is passed in, so the target need be neither shown nor placed.
        QCOMPARE(frameLess.edgeAt(point, QRect(100, 100, 400, 300)), edge);
    }

    void defaults()
    {
        QWidget target;
        // On the heap, because the test deletes it itself further down.
        auto *frameLess = new FrameLess(&target);
        QCOMPARE(frameLess->parent(), &target);
        QCOMPARE(frameLess->enabledEdges(), 0xFF);
        QVERIFY(frameLess->dragArea().isNull());
        // Qt sends hover events only to widgets with this attribute, and the hover handling relies
        // on them.
        QVERIFY(target.testAttribute(Qt::WA_Hover));
        QVERIFY(frameLess->rubberBand());
        // Without a parent nothing else would delete the band, so the FrameLess object has to.
        QVERIFY(!frameLess->rubberBand()->parent());
        QCOMPARE(frameLess->rubberBand()->shape(), QRubberBand::Rectangle);

        // The band, a window of its own, goes with the object.
        QPointer<QRubberBand> band = frameLess->rubberBand();
        delete frameLess;
        // The pointer clears itself when the band is destroyed. No event loop runs in between, so
        // a deferred deletion would fail here.
        QVERIFY(band.isNull());
    }

    // --- FrameLess: cursor -----------------------------------------------------------

    void cursorFollowsEdge_data()
    {
        QTest::addColumn<QPoint>("local");
        QTest::addColumn<int>("shape");  // -1: no cursor of its own

        // The points are local to a 400 x 300 window: x = 1 and x = 398 are both within the 4 px
        // zone of a side.
        QTest::newRow("left") << QPoint(1, 150) << int(Qt::SizeHorCursor);
        QTest::newRow("right") << QPoint(398, 150) << int(Qt::SizeHorCursor);
        QTest::newRow("top") << QPoint(200, 1) << int(Qt::SizeVerCursor);
        QTest::newRow("bottom") << QPoint(200, 298) << int(Qt::SizeVerCursor);
        // Opposite corners share a shape: the SizeFDiag cursor for top-left and bottom-right,
        // SizeBDiag for the other two.
        QTest::newRow("top-left") << QPoint(1, 1) << int(Qt::SizeFDiagCursor);
        QTest::newRow("bottom-right") << QPoint(398, 298) << int(Qt::SizeFDiagCursor);
        QTest::newRow("top-right") << QPoint(398, 1) << int(Qt::SizeBDiagCursor);
        QTest::newRow("bottom-left") << QPoint(1, 298) << int(Qt::SizeBDiagCursor);
        QTest::newRow("inside") << QPoint(200, 150) << -1;
    }

    void cursorFollowsEdge()
    {
        QFETCH(QPoint, local);
        QFETCH(int, shape);

        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        // No button is held, so this is the pointer passing over the window, not a resize.
        sendMove(&framed.window, local, Qt::NoButton);
        if (shape < 0) {
            QVERIFY(!hasResizeCursor(framed.window));
            // Checks the recorded edge as well as the cursor, since the two could disagree.
            QCOMPARE(framed.frameLess->hoverEdge(), int(FrameLess::None));
        } else {
            QVERIFY(hasResizeCursor(framed.window));
            QCOMPARE(int(framed.window.cursor().shape()), shape);
        }

        // Back inside: the cursor this object set is taken away again.
        sendMove(&framed.window, QPoint(200, 150), Qt::NoButton);
        QVERIFY(!hasResizeCursor(framed.window));
    }

    void noResizeCursorWithoutEdges()
    {
        Framed framed(QRect(100, 100, 400, 300), 0);
        QVERIFY(framed.show());
        // Two sides and two corners, each of which gives a resize cursor when the edges are
        // enabled.
        for (const QPoint &p : {QPoint(1, 150), QPoint(1, 1), QPoint(398, 298), QPoint(200, 1)}) {
            sendMove(&framed.window, p, Qt::NoButton);
            QVERIFY(!hasResizeCursor(framed.window));
        }
        // Nor does a press on an edge start a resize.
        QTest::mousePress(&framed.window, Qt::LeftButton, Qt::NoModifier, QPoint(1, 150));
        QCOMPARE(framed.frameLess->pressEdge(), int(FrameLess::None));
        QVERIFY(!framed.frameLess->rubberBand()->isVisible());
        // Matches the press above, so that no button stays held into the next test.
        QTest::mouseRelease(&framed.window, Qt::LeftButton, Qt::NoModifier, QPoint(1, 150));
    }

    void maximisedTargetKeepsItsCursor()
    {
        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        sendMove(&framed.window, QPoint(1, 150), Qt::NoButton);
        // The cursor must be on first; otherwise its absence after maximising would prove nothing.
        QVERIFY(hasResizeCursor(framed.window));

        framed.window.showMaximized();
        // The window system may apply the state later, so it is polled.
        QTRY_VERIFY(framed.window.isMaximized());
        // The cursor it had set is taken away, and no edge sets one.
        sendMove(&framed.window, QPoint(1, 150), Qt::NoButton);
        QVERIFY(!hasResizeCursor(framed.window));
        // The width is read now, because the right side of the maximised window is no longer at
        // 400.
        sendMove(&framed.window, QPoint(framed.window.width() - 1, 150), Qt::NoButton);
        QVERIFY(!hasResizeCursor(framed.window));
    }

    void hoverPastTheRightSideIsTakenBack()
    {
        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        // 244 px past the right edge zone lands on the right edge once taken back.
        sendHover(&framed.window, QPoint(400 - 2 + 244, 150));
        // The event was sent at x = 642. Less 244 that is 398, inside the right zone; taken as it
        // stands, 642 would be far outside and give no edge.
        QCOMPARE(framed.frameLess->hoverEdge(), int(FrameLess::Right));
        QCOMPARE(framed.window.cursor().shape(), Qt::SizeHorCursor);

        // Inside the window the position is used as it is.
        sendHover(&framed.window, QPoint(200, 150));
        QCOMPARE(framed.frameLess->hoverEdge(), int(FrameLess::None));
        QVERIFY(!hasResizeCursor(framed.window));
    }

    void leaveUnsetsTheCursor()
    {
        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        sendMove(&framed.window, QPoint(1, 150), Qt::NoButton);
        QVERIFY(hasResizeCursor(framed.window));
        // Sent by hand, because the simulated moves do not put the real pointer on the window and
        // no leave would come by itself.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&framed.window, &leave);
        QVERIFY(!hasResizeCursor(framed.window));
    }

    // --- FrameLess: dragging ---------------------------------------------------------

    void dragMovesTheWindow()
    {
        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        QSignalSpy moved(framed.frameLess, &FrameLess::sigMoved);
        // Read after the show, so that it is the position the window really got.
        const QPoint start = framed.window.pos();

        QTest::mousePress(&framed.window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        // Taken before the window moves and used for the whole drag. Offsets count from the press
        // and do not add up: after (30, 20), the offset (45, -10) puts the window at start + (45,
        // -10), not at start + (75, 10).
        const QPoint global = framed.window.mapToGlobal(QPoint(50, 50));
        sendMoveGlobal(&framed.window, global + QPoint(30, 20), Qt::LeftButton);
        QTRY_COMPARE(framed.window.pos(), start + QPoint(30, 20));
        sendMoveGlobal(&framed.window, global + QPoint(45, -10), Qt::LeftButton);
        QTRY_COMPARE(framed.window.pos(), start + QPoint(45, -10));
        // One signal for each move event, two so far.
        QCOMPARE(moved.count(), 2);

        // A right-button release does not end the drag; the left one does.
        QTest::mouseRelease(&framed.window, Qt::RightButton, Qt::NoModifier, framed.window.mapFromGlobal(global));
        sendMoveGlobal(&framed.window, global + QPoint(60, 0), Qt::LeftButton);
        QTRY_COMPARE(framed.window.pos(), start + QPoint(60, 0));
        QCOMPARE(moved.count(), 3);

        QTest::mouseRelease(&framed.window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        // Far enough away that a drag still going on would show. Delivery is immediate, so the two
        // checks below need no polling.
        sendMoveGlobal(&framed.window, global + QPoint(200, 200), Qt::NoButton);
        QCOMPARE(moved.count(), 3);
        QCOMPARE(framed.window.pos(), start + QPoint(60, 0));
    }

    void pressesThatDoNotDrag_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<int>("button");
        QTest::addColumn<QRect>("dragArea");

        const QRect whole(0, 0, 400, 300);
        // x = 3 lies inside the 4 px border strip, where a press does not begin a drag even though
        // no edge is enabled.
        QTest::newRow("within 4 px of the left edge") << QPoint(3, 150) << int(Qt::LeftButton) << whole;
        QTest::newRow("just inside the top zone") << QPoint(200, 3) << int(Qt::LeftButton) << whole;
        // The bottom strip is measured from the height: 297 is 3 px short of 300.
        QTest::newRow("within 4 px of the bottom") << QPoint(200, 297) << int(Qt::LeftButton) << whole;
        QTest::newRow("right button") << QPoint(200, 150) << int(Qt::RightButton) << whole;
        // y = 150 is below an area only 60 px high, as when just a title strip is draggable.
        QTest::newRow("outside the drag area") << QPoint(200, 150) << int(Qt::LeftButton) << QRect(0, 0, 400, 60);
    }

    void pressesThatDoNotDrag()
    {
        QFETCH(QPoint, press);
        QFETCH(int, button);
        QFETCH(QRect, dragArea);

        // No edge enabled, as on every popup: only dragging could move the window.
        Framed framed(QRect(100, 100, 400, 300), 0);
        // Replaces the full-window area that Framed has set.
        framed.frameLess->setDragArea(dragArea);
        QVERIFY(framed.show());
        QSignalSpy moved(framed.frameLess, &FrameLess::sigMoved);
        const QPoint start = framed.window.pos();

        const auto mouseButton = Qt::MouseButton(button);
        QTest::mousePress(&framed.window, mouseButton, Qt::NoModifier, press);
        // The button stays held, so a drag begun by the press would move the window by (40, 40).
        sendMove(&framed.window, press + QPoint(40, 40), mouseButton);
        QTest::mouseRelease(&framed.window, mouseButton, Qt::NoModifier, press + QPoint(40, 40));
        // The signal and the position are checked separately, so neither a move without a signal
        // nor a signal without a move passes.
        QCOMPARE(moved.count(), 0);
        QCOMPARE(framed.window.pos(), start);
        QCOMPARE(framed.window.size(), QSize(400, 300));
    }

    void resizeUpdatesTheDragAreaWidth()
    {
        Framed framed(QRect(100, 100, 400, 300));
        // The height of 60 differs from the window's on purpose: the resize below changes both
        // dimensions and only the width may follow.
        framed.frameLess->setDragArea(QRect(0, 0, 400, 60));
        QVERIFY(framed.show());
        framed.window.resize(520, 280);
        // The new width 520 is taken over, while the 60 stays although the window is now 280 high.
        QTRY_COMPARE(framed.frameLess->dragArea(), QRect(0, 0, 520, 60));
    }

    // --- FrameLess: resizing ---------------------------------------------------------

    void resizeByEdges_data()
    {
        QTest::addColumn<QPoint>("press");       // local, on an edge
        QTest::addColumn<QPoint>("offset");      // of the pointer after the press
        QTest::addColumn<QRect>("band");         // rubber band before the release
        QTest::addColumn<QRect>("result");       // window after the release

        // Window (100, 100, 400 x 300), minimum 300 x 200.
        QTest::newRow("right wider") << QPoint(399, 150) << QPoint(50, 0) << QRect(100, 100, 450, 300)
                                     << QRect(100, 100, 450, 300);
        // The dragged side goes to the pointer's own pixel. Pressed at screen (499, 399) and moved
        // by (30, 40), the pointer is at (529, 439), so the width is 529 - 100 + 1 = 430 and the
        // height 439 - 100 + 1 = 340.
        QTest::newRow("bottom-right") << QPoint(399, 299) << QPoint(30, 40) << QRect(100, 100, 430, 340)
                                      << QRect(100, 100, 430, 340);
        // The right side stays fixed: the left goes from 100 to 40, so the width grows from 400 to
        // 460.
        QTest::newRow("left outwards") << QPoint(0, 150) << QPoint(-60, 0) << QRect(40, 100, 460, 300)
                                       << QRect(40, 100, 460, 300);
        // Shows that the side jumps to the pointer and does not keep the distance from the press.
        // The press is at screen y 101, 1 px inside; 50 lower gives a top of 151, and with the
        // bottom still at 400 the height is 249.
        QTest::newRow("top inwards") << QPoint(200, 1) << QPoint(0, 50) << QRect(100, 151, 400, 249)
                                     << QRect(100, 151, 400, 249);
        // Left edge past the minimum width: the left side stays at the window's left.
        QTest::newRow("left past the minimum") << QPoint(0, 150) << QPoint(150, 0) << QRect(100, 100, 400, 300)
                                               << QRect(100, 100, 400, 300);
        // Right edge past it: allowed while moving, widened back at the release.
        QTest::newRow("right past the minimum") << QPoint(399, 150) << QPoint(-150, 0) << QRect(100, 100, 250, 300)
                                                << QRect(100, 100, 300, 300);
        // Bottom edge up past the minimum height: the band is not held back (Qt keeps
        // the window at its minimum).
        QTest::newRow("bottom past the minimum") << QPoint(200, 299) << QPoint(0, -150)
                                                 << QRect(100, 100, 400, 150) << QRect(100, 100, 400, 200);
    }

    void resizeByEdges()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, offset);
        QFETCH(QRect, band);
        QFETCH(QRect, result);

        Framed framed(QRect(100, 100, 400, 300));
        // Set before the show; the rows that go past the minimum depend on it.
        framed.window.setMinimumSize(300, 200);
        QVERIFY(framed.show());
        // All expected rectangles assume that the frame adds nothing to the window.
        QCOMPARE(framed.window.frameGeometry(), QRect(100, 100, 400, 300));

        // Taken before the press; the later pointer positions are this point plus the offset.
        const QPoint global = framed.window.mapToGlobal(press);
        QTest::mousePress(&framed.window, Qt::LeftButton, Qt::NoModifier, press);
        QVERIFY(framed.frameLess->pressEdge() != FrameLess::None);
        // The band appears with the press, before any movement.
        QVERIFY(framed.frameLess->rubberBand()->isVisible());

        // The first move only places the band.
        sendMoveGlobal(&framed.window, global + offset / 2, Qt::LeftButton);
        // Half the offset has no effect on the band, so a resize takes at least two moves before
        // the band follows.
        QCOMPARE(framed.frameLess->rubberBand()->geometry(), QRect(100, 100, 400, 300));
        sendMoveGlobal(&framed.window, global + offset, Qt::LeftButton);
        QCOMPARE(framed.frameLess->rubberBand()->geometry(), band);
        // The window keeps its size until the release.
        QCOMPARE(framed.window.geometry(), QRect(100, 100, 400, 300));

        // The window has not moved yet, so the release maps back to the pointer's last place. For
        // an outward drag that is outside the window.
        QTest::mouseRelease(&framed.window, Qt::LeftButton, Qt::NoModifier, framed.window.mapFromGlobal(global + offset));
        QTRY_COMPARE(framed.window.geometry(), result);
        QVERIFY(!framed.frameLess->rubberBand()->isVisible());
    }

    void leaveWhilePressedEndsTheResize()
    {
        Framed framed(QRect(100, 100, 400, 300));
        QVERIFY(framed.show());
        const QPoint global = framed.window.mapToGlobal(QPoint(399, 150));
        QTest::mousePress(&framed.window, Qt::LeftButton, Qt::NoModifier, QPoint(399, 150));
        sendMoveGlobal(&framed.window, global + QPoint(10, 0), Qt::LeftButton);
        // The second move is the one that widens the band, since the first only places it.
        sendMoveGlobal(&framed.window, global + QPoint(20, 0), Qt::LeftButton);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&framed.window, &leave);
        // The leave does the work of a release. The pointer went from 499 to 519, so the width is
        // 519 - 100 + 1 = 420.
        QTRY_COMPARE(framed.window.geometry(), QRect(100, 100, 420, 300));
        QVERIFY(!framed.frameLess->rubberBand()->isVisible());
    }

    // --- Popups ----------------------------------------------------------------------

    void popupGeometry_data()
    {
        QTest::addColumn<bool>("systemShadow");
        QTest::addColumn<QSize>("window");

        // The 10 px margin lies on each side: 800 + 20 by 500 + 20.
        QTest::newRow("drop shadow") << false << QSize(820, 520);
        QTest::newRow("system shadow") << true << QSize(800, 500);
    }

    void popupGeometry()
    {
        QFETCH(bool, systemShadow);
        QFETCH(QSize, window);

        qWidget::PopupWidget widget(nullptr, systemShadow);
        widget.setContentFixedSize(800, 500);
        // Equal minimum and maximum make the size fixed, so both are checked.
        QCOMPARE(widget.minimumSize(), window);
        QCOMPARE(widget.maximumSize(), window);

        qWidget::PopupDialog dialog(nullptr, systemShadow);
        // The widget above takes two numbers and the dialog a QSize; both forms must add the same
        // margin.
        dialog.setContentFixedSize(QSize(800, 500));
        QCOMPARE(dialog.minimumSize(), window);
        QCOMPARE(dialog.maximumSize(), window);

        // The casts give the list one element type, so both classes go through the same checks.
        for (QWidget *popup : {static_cast<QWidget *>(&widget), static_cast<QWidget *>(&dialog)}) {
            const int margin = systemShadow ? 0 : 10;
            QCOMPARE(popup->layout()->contentsMargins(), QMargins(margin, margin, margin, margin));
            // The margin around the content has to be see-through for the drop shadow to show over
            // what lies behind. Without a margin that is not needed.
            QCOMPARE(popup->testAttribute(Qt::WA_TranslucentBackground), !systemShadow);
        }
        // The drop shadow is the content's effect; the system shadow draws none here.
        auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(dialog.contentWidget()->graphicsEffect());
        // The effect must be there in one case and absent in the other; its values are looked at
        // only when it exists.
        QCOMPARE(effect != nullptr, !systemShadow);
        if (effect) {
            QCOMPARE(effect->offset(), QPointF(0, 0));
            QCOMPARE(effect->color(), QColor(0, 0, 0, 0x80));
            QCOMPARE(effect->blurRadius(), 20.0);
        }
    }

    void popupFlags()
    {
        // Declared first, so the popups it owns are destroyed before it. Otherwise it would delete
        // objects that live on the stack.
        QWidget owner;
        qWidget::PopupWidget topWidget;
        qWidget::PopupWidget ownedWidget(&owner);
        qWidget::PopupDialog topDialog;
        qWidget::PopupDialog ownedDialog(&owner);

        QVERIFY(topWidget.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(topWidget.isWindow());
        // windowType() masks out the hints, so it can be compared exactly, while a single hint is
        // tested with a bitwise and.
        QCOMPARE(topDialog.windowType(), Qt::Dialog);
        QVERIFY(topDialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(ownedWidget.windowType(), Qt::Tool);
        // A parent turns even the dialog into a tool window; without one it is of type Dialog.
        QCOMPARE(ownedDialog.windowType(), Qt::Tool);
        QVERIFY(ownedDialog.windowFlags() & Qt::FramelessWindowHint);
    }

    void popupFrameLessObject()
    {
        qWidget::PopupDialog dialog;
        dialog.setContentFixedSize(300, 200);
        // The object is there without a call to setFrameLessEnabled.
        FrameLess *frameLess = dialog.frameLess();
        QVERIFY(frameLess);
        // No edge is enabled, so a popup can be dragged but not resized.
        QCOMPARE(frameLess->enabledEdges(), 0);
        dialog.setFrameLessEnabled(true);
        // Enabling twice keeps the object, so pointers and connections to it stay good.
        QCOMPARE(dialog.frameLess(), frameLess);

        // A resize of the window keeps the whole window draggable.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The area covers the margins too: 300 + 20 by 200 + 20.
        QTRY_COMPARE(frameLess->dragArea(), QRect(0, 0, 320, 220));

        QPointer<FrameLess> old = frameLess;
        dialog.setFrameLessEnabled(false);
        QVERIFY(!dialog.frameLess());
        // The accessor is null at once, but the object itself may be deleted later from the event
        // loop, hence the polling.
        QTRY_VERIFY(old.isNull());
        dialog.setFrameLessEnabled(true);
        QVERIFY(dialog.frameLess());
    }

    void popupDragsByItsContent()
    {
        qWidget::PopupWidget popup;
        popup.setContentFixedSize(300, 200);
        auto *label = new QLabel(QStringLiteral("content"));
        popup.addContentWidget(label);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QSignalSpy moved(popup.frameLess(), &FrameLess::sigMoved);
        // Read after the show, because showing centres the popup.
        const QPoint start = popup.pos();

        // The label ignores the press, which reaches the window and its FrameLess object.
        const QPoint inLabel(label->width() / 2, label->height() / 2);
        QTest::mousePress(label, Qt::LeftButton, Qt::NoModifier, inLabel);
        // Converted before anything moves, as the label travels with the popup.
        const QPoint global = label->mapToGlobal(inLabel);
        // The moves go to the popup directly. sendEvent does not redirect them to the widget that
        // got the press.
        sendMoveGlobal(&popup, global + QPoint(-25, 35), Qt::LeftButton);
        QTest::mouseRelease(&popup, Qt::LeftButton, Qt::NoModifier, popup.mapFromGlobal(global + QPoint(-25, 35)));
        QTRY_COMPARE(popup.pos(), start + QPoint(-25, 35));
        // A single move event gives a single signal; the release adds none.
        QCOMPARE(moved.count(), 1);
    }

    void centring_data()
    {
        QTest::addColumn<QSize>("content");

        QTest::newRow("prompt size") << QSize(400, 212);
        // 401 + 20 is 421. On a screen 800 px wide that leaves 379, and half of it is 189, the
        // fraction dropped.
        QTest::newRow("odd remainder") << QSize(401, 213);
        // Larger than the screen: halves of negative numbers round toward zero.
        QTest::newRow("larger than the screen") << QSize(1901, 1301);
    }

    void centring()
    {
        QFETCH(QSize, content);

        // The whole screen, not the area left free by panels.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        qWidget::PopupDialog dialog;
        dialog.setContentFixedSize(content);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The content plus the 10 px shadow margin on each side.
        const QSize window = content + QSize(20, 20);
        // Taking 40 from the free height puts the popup 20 px above the true middle. Integer
        // division cuts toward zero: a window 1921 px wide on an 800 px screen gives -1121 / 2 =
        // -560, where rounding down would give -561.
        const QPoint expected(screen.left() + (screen.width() - window.width()) / 2,
                              screen.top() + (screen.height() - window.height() - 40) / 2);
        QTRY_COMPARE(dialog.pos(), expected);

        // Every show centres again; without centring the window stays where it was put.
        dialog.hide();
        // Moved while hidden, so that the next show has something to correct.
        dialog.move(7, 9);
        dialog.show();
        QTRY_COMPARE(dialog.pos(), expected);
        dialog.hide();
        dialog.setCenterOnShow(false);
        dialog.move(7, 9);
        dialog.show();
        // The position is the one set by hand before the show, so nothing has to be waited for.
        QCOMPARE(dialog.pos(), QPoint(7, 9));
    }

    void centringOffEveryScreenUsesThePrimary()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        qWidget::PopupWidget popup;
        popup.setContentFixedSize(300, 200);
        // The window has to start where no screen contains it, so that a search for its screen
        // finds none.
        popup.move(-5000, -5000);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // The same formula with the margins added to 300 x 200: 320 wide and 220 high.
        QTRY_COMPARE(popup.pos(), QPoint(screen.left() + (screen.width() - 320) / 2,
                                         screen.top() + (screen.height() - 220 - 40) / 2));
    }

    void movesWithItsParent()
    {
        // Declared before the popup, so that the popup is destroyed first.
        QWidget owner;
        owner.setGeometry(50, 50, 600, 400);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        qWidget::PopupDialog popup(&owner);
        popup.setContentFixedSize(200, 100);
        popup.setMoveWithParent(true);
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // Taken once the popup has been centred; otherwise the centring would count as movement.
        const QPoint start = popup.pos();

        owner.move(owner.pos() + QPoint(30, 15));
        // The popup moves by the same distance as its parent and is not centred again.
        QTRY_COMPARE(popup.pos(), start + QPoint(30, 15));

        popup.setMoveWithParent(false);
        owner.move(owner.pos() + QPoint(30, 15));
        // Nothing is expected to happen, so there is no condition to poll. The fixed wait gives a
        // late move time to show.
        QTest::qWait(50);
        QCOMPARE(popup.pos(), start + QPoint(30, 15));
    }

    void moveWithParentNeedsAParent()
    {
        qWidget::PopupWidget popup;
        // Must come before the call. The test fails if the message does not appear, and the text
        // has to match exactly.
        QTest::ignoreMessage(QtDebugMsg, "no parentwidget found when set move with parent");
        popup.setMoveWithParent(true);
    }

    void promptModal()
    {
        qWidget::PopupWidget orphan;
        QTest::ignoreMessage(QtDebugMsg, "set prompt model fail due to no parent widget");
        orphan.setPromptModal(true);
        // The message is only a notice: the attribute is set without a parent too.
        QVERIFY(orphan.testAttribute(Qt::WA_ShowModal));

        QWidget owner;
        qWidget::PopupWidget owned(&owner);
        owned.setPromptModal(true);
        QVERIFY(owned.testAttribute(Qt::WA_ShowModal));
        // The switch works both ways, so modality can be taken back.
        owned.setPromptModal(false);
        QVERIFY(!owned.testAttribute(Qt::WA_ShowModal));
    }

    void contentWidgets()
    {
        qWidget::PopupDialog dialog;
        dialog.setContentObjectName(QStringLiteral("rootWidget"));
        QCOMPARE(dialog.contentWidget()->objectName(), QStringLiteral("rootWidget"));
        auto *expanding = new QLabel;
        // Starts from Fixed so that the change is visible: the dialog's addContentWidget
        // overwrites the policy with Expanding, while the widget's below leaves it alone.
        expanding->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        dialog.addContentWidget(expanding);
        QCOMPARE(expanding->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(expanding->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
        // Adding also hands over ownership, so the label needs no delete.
        QCOMPARE(expanding->parentWidget(), dialog.contentWidget());

        qWidget::PopupWidget widget;
        auto *kept = new QLabel;
        kept->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        widget.addContentWidget(kept);
        QCOMPARE(kept->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        auto *top = new QLabel;
        widget.addContentWidgetTop(top);
        auto *layout = widget.contentWidget()->layout();
        // The alignment belongs to the layout item, not to the widget, so the item is looked up by
        // the label's index.
        QCOMPARE(layout->itemAt(layout->indexOf(top))->alignment(), Qt::AlignTop);
    }

    // --- Dialog style rule -----------------------------------------------------------

    void dialogStyleRule()
    {
        qWidget::Dialog dialog;
        dialog.setObjectName(QStringLiteral("box"));
        // Naming the dialog already writes a rule, with nothing in it.
        QCOMPARE(dialog.styleSheet(), QStringLiteral("#box {}"));

        // A colour alone changes nothing until another setter runs.
        dialog.setBackgroundColor(QStringLiteral("#FF102030"));
        // The value is stored at once although the sheet does not show it yet.
        QCOMPARE(dialog.property("backgroundColor").toString(), QStringLiteral("#FF102030"));
        QCOMPARE(dialog.styleSheet(), QStringLiteral("#box {}"));

        dialog.setBorderColor(QStringLiteral("red"));
        dialog.setBorderWidth(0);  // zero widths still give the border part
        // Compared character by character: the background comes first, then the border, with no
        // space between the parts. Radius and margin are left out because they have not been set.
        QCOMPARE(dialog.styleSheet(),
                 QStringLiteral("#box {background-color: #FF102030;border-style: solid; border-left-width: 0px; "
                                "border-top-width: 0px; border-right-width: 0px; border-bottom-width: 0px; "
                                "border-color: red;}"));

        // Widths are given as left, top, right, bottom, and so are the margins below.
        dialog.setBorderWidth(1, 2, 3, 4);
        // The radii start at the bottom left and go round clockwise: bottom left, top left, top
        // right, bottom right.
        dialog.setBorderRadius(5, 6, 7, 8);
        dialog.setMargin(9, 10, 11, 12);
        QCOMPARE(dialog.styleSheet(),
                 QStringLiteral("#box {background-color: #FF102030;border-style: solid; border-left-width: 1px; "
                                "border-top-width: 2px; border-right-width: 3px; border-bottom-width: 4px; "
                                "border-color: red;border-bottom-left-radius: 5px; border-top-left-radius: 6px; "
                                "border-top-right-radius: 7px; border-bottom-right-radius: 8px;margin-left: 9px; "
                                "margin-top: 10px; margin-right: 11px; margin-bottom: 12px;}"));

        // Renaming writes the rule again under the new name.
        dialog.setObjectName(QStringLiteral("other"));
        // Only the start is compared. It shows that the colour came along to the new name.
        QVERIFY(dialog.styleSheet().startsWith(QStringLiteral("#other {background-color: #FF102030;")));
    }

    void dialogColoursThroughProperties()
    {
        qWidget::Dialog dialog;
        dialog.setObjectName(QStringLiteral("box"));
        // setProperty returns true only for a property declared in the class, so this also proves
        // that the colours are not mere dynamic ones.
        QVERIFY(dialog.setProperty("backgroundColor", QStringLiteral("#336699")));
        QVERIFY(dialog.setProperty("borderColor", QStringLiteral("#112233")));
        // Needed to write the rule: setting the colours does not do that by itself.
        dialog.setBorderRadius(4);
        QCOMPARE(dialog.borderColor(), QStringLiteral("#112233"));
        QVERIFY(dialog.styleSheet().contains(QStringLiteral("background-color: #336699;")));
        // The rule reaches the computed palette.
        dialog.ensurePolished();
        // The palette is filled when the widget is polished, which happens by itself only at the
        // first show; this dialog is not shown.
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(QStringLiteral("#336699")));
    }

    // --- Style property --------------------------------------------------------------

    void stylePropertyAppliesAtOnce()
    {
        QWidget host;
        // The rules sit on the host, so the label gets them as a descendant and the application's
        // sheet is left alone.
        host.setStyleSheet(QStringLiteral("QLabel[state=\"on\"] { color: #112233; } "
                                          "QLabel[state=\"off\"] { color: #445566; }"));
        auto *label = new QLabel(QStringLiteral("x"), &host);
        // Set before the first polish, so the label starts out with the colour for "off".
        qWidget::setStyleProperty(label, "state", QStringLiteral("off"));
        host.ensurePolished();
        label->ensurePolished();
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#445566")));

        qWidget::setStyleProperty(label, "state", QStringLiteral("on"));
        QCOMPARE(label->property("state").toString(), QStringLiteral("on"));
        // Read with no polish or event loop in between, so the helper itself must have restyled
        // the label.
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#112233")));

        // A plain setProperty alone is not enough: the rule stays until the next polish.
        label->setProperty("state", QStringLiteral("off"));
        QCOMPARE(label->palette().color(QPalette::WindowText), QColor(QStringLiteral("#112233")));
    }

    // --- PushButton ------------------------------------------------------------------

    void pushButtonSetUp()
    {
        PushButton button;
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(button.focusPolicy(), Qt::NoFocus);
        QCOMPARE(button.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(button.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
        // The guard is a child timer found by its name. The click tests below look it up the same
        // way.
        auto *guard = button.findChild<QTimer *>(QStringLiteral("clickGuard"));
        QVERIFY(guard);
        // A click starts the guard, and for these 200 ms the button takes no further press.
        QCOMPARE(guard->interval(), 200);
        QVERIFY(guard->isSingleShot());
    }

    void pushButtonTakesNoKeyboardFocus()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new QLabel(QStringLiteral("first"));
        // A label takes no focus by default; this makes it a stop for the Tab key on either side
        // of the button.
        first->setFocusPolicy(Qt::StrongFocus);
        auto *button = new PushButton;
        auto *last = new QLabel(QStringLiteral("last"));
        last->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(first);
        layout->addWidget(button);
        layout->addWidget(last);
        window.show();
        // Waits for active and not just exposed, because keyboard focus exists only in the active
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(&window, Qt::Key_Tab);
        // Reaching the last label with a single Tab shows that the button was skipped.
        QTRY_VERIFY(last->hasFocus());
        // Space clicks a button that has the focus, so the count stays zero only because this one
        // has none.
        QTest::keyClick(&window, Qt::Key_Space);
        QCOMPARE(clicked.count(), 0);
    }

    void pushButtonIgnoresASecondClickWithinTheGuard()
    {
        QWidget window;
        auto *button = new PushButton(&window);
        button->setText(QStringLiteral("Go"));
        button->resize(80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        auto *guard = button->findChild<QTimer *>(QStringLiteral("clickGuard"));

        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The first click must have started the guard, or the rest would test nothing.
        QVERIFY(guard->isActive());

        QTest::qWait(50);
        // The guard must still be running for this to mean anything; a machine stalled
        // for 200 ms has let it run out.
        if (!guard->isActive())
            QSKIP("the machine stalled past the guard during a 50 ms wait");
        // Comes about 50 ms into the 200, so the press is ignored and no click follows.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // The ignored press must not leave the button looking pressed either.
        QVERIFY(!button->isDown());
    }

    void pushButtonTakesAClickAfterTheGuard()
    {
        QWidget window;
        auto *button = new PushButton(&window);
        button->resize(80, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        auto *guard = button->findChild<QTimer *>(QStringLiteral("clickGuard"));

        QElapsedTimer sinceRelease;
        QTest::mouseClick(button, Qt::LeftButton);
        sinceRelease.start();
        QCOMPARE(clicked.count(), 1);
        // Twice the guard's interval, so a somewhat late timer has still run out.
        QTest::qWait(400);
        QTRY_VERIFY(!guard->isActive());
        QVERIFY(sinceRelease.elapsed() >= 200);
        // Only the expired guard differs from the test before, so the second click now counts.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
    }

    void pushButtonGuardPassesThePressOn()
    {
        // A press ignored by the guard goes on to the parent, like any ignored press.
        struct Parent : QWidget {
            int presses = 0;
            // Counts and does not call the base class, which would ignore the press.
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } parent;
        auto *button = new PushButton(&parent);
        button->resize(80, 30);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        QTest::mouseClick(button, Qt::LeftButton);
        // The button accepted the first press, so nothing reached the parent.
        QCOMPARE(parent.presses, 0);
        // Follows the first click without a wait, because it has to fall within the 200 ms the
        // guard runs.
        QTest::mousePress(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        // Exactly one: the guarded press. The first click still adds nothing.
        QCOMPARE(parent.presses, 1);
    }
};

// Provides the QApplication and runs the slots in order; the include below brings in the moc
// output for the class defined here.
QTEST_MAIN(ToolkitTest)
#include "test-toolkit.moc"
