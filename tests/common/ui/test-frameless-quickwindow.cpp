/*
 * Checks a frameless Quick window by driving it as a user, its controller or the page would, then
 * comparing geometry, hit codes, signals and object lifetimes. The mouse and title bar tests share
 * one small QML page, loaded by a helper that returns a window with its title bar set and one
 * label ignored; the page counts the presses that get through to it. Pure geometry functions are
 * tested from tables without a window. Moves, resizes and activation go through the window system,
 * so those checks wait and retry, while deletions are flushed by hand to tell scheduled from
 * immediate.
 */
#include "common/ui/frameless-quickwindow.h"
#include "view/vcontroller.h"

#include <test-env.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

namespace {

using W = FramelessQuickWindow;

// A page with a 40-pixel title bar holding a button (a direct child that takes presses)
// and a label (a direct child the window is told to ignore).
const char kPage[] = R"(
import QtQuick 2.15
Rectangle {
    width: 400; height: 300
    property int buttonPresses: 0
    property int pagePresses: 0
    MouseArea { anchors.fill: parent; onPressed: parent.pagePresses += 1 }
    Rectangle {
        objectName: "titleBar"
        width: parent.width; height: 40
        Rectangle {
            objectName: "button"
            x: 300; width: 40; height: 40
            MouseArea { anchors.fill: parent; onPressed: buttonPresses += 1 }
        }
        Text { objectName: "label"; x: 10; width: 90; height: 40; text: "Launcher" }
    }
}
)";

// Runs the deletions that deleteLater() has scheduled, for every object, without entering an event
// loop. A test can thus check that an object is still alive just after the trigger and gone after
// this call.
void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestFramelessQuickWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot named x_data before x and then calls x once for each row, so column
    // names and types here must match the QFETCH lines there.
    void borderHitTest_data();
    void borderHitTest();
    void titleBarDecision_data();
    void titleBarDecision();
    void titleBarDestroyed();
    void ignoredItemForgottenWhenDestroyed();
    void dragOnTitleBarMovesWindow();
    void pressOnButtonReachesPage();
    void dragInBandResizes();
    void controllerDeletesWindow();
    void windowDeletesController();
    void closeViewEndsBoth();
    void showViewShowsAndActivates();
    void centerToParent();
    void centerOnScreen();
    void fitInside_data();
    void fitInside();
    void shownWindowStaysOnTheScreen();
    void dashRectanglePaint();
    void iconReplacement();

private:
    // A window showing kPage, 400 x 300, title bar set, label ignored.
    W *makePage(QObject *controller = nullptr);

    // One folder serves the whole run, so makePage writes the same page.qml over again on each
    // call.
    TestEnv env;
};

// Returns the window even when the page fails to load; it then has no root object, so callers
// check rootObject() or titleBar() before relying on it. Without a controller the caller must
// delete the window.
W *TestFramelessQuickWindow::makePage(QObject *controller)
{
    const QString path = TestEnv::writeFile(env.path() + QStringLiteral("/page.qml"), kPage);
    auto *window = new W(controller);
    window->setSource(QUrl::fromLocalFile(path));
    // A local file loads synchronously, so the status is final here. Leaving early also keeps the
    // findChild calls below off a null root object.
    if (window->status() != QQuickView::Ready) {
        qWarning() << window->errors();
        return window;
    }
    // The root item follows the window's size, so the title bar, as wide as its parent, keeps
    // spanning the window when a test resizes it.
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(400, 300);
    window->setTitleBar(window->rootObject()->findChild<QQuickItem *>(QStringLiteral("titleBar")));
    window->addIgnore(window->rootObject()->findChild<QQuickItem *>(QStringLiteral("label")));
    return window;
}

void TestFramelessQuickWindow::borderHitTest_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("border");
    QTest::addColumn<bool>("resizeable");
    QTest::addColumn<bool>("canW");
    QTest::addColumn<bool>("canH");
    QTest::addColumn<int>("expected");

    // The window is 100 x 80 at (0, 0).
    QTest::newRow("not resizeable: edge is nothing") << QPoint(0, 40) << 5 << false << true << true << int(W::HitNowhere);
    QTest::newRow("left") << QPoint(0, 40) << 5 << true << true << true << int(W::HitLeft);
    // A border of 5 covers columns 0 to 4, so 4 is the last that hits and 5, in the next row, the
    // first that misses.
    QTest::newRow("left band inner edge") << QPoint(4, 40) << 5 << true << true << true << int(W::HitLeft);
    QTest::newRow("just inside the left band") << QPoint(5, 40) << 5 << true << true << true << int(W::HitNowhere);
    // A rectangle 100 wide starting at 0 ends at column 99. Column 100, in the "outside" row,
    // already belongs to no band.
    QTest::newRow("right") << QPoint(99, 40) << 5 << true << true << true << int(W::HitRight);
    QTest::newRow("top") << QPoint(50, 0) << 5 << true << true << true << int(W::HitTop);
    QTest::newRow("bottom") << QPoint(50, 79) << 5 << true << true << true << int(W::HitBottom);
    QTest::newRow("top left corner beats edges") << QPoint(1, 1) << 5 << true << true << true << int(W::HitTopLeft);
    // Column 98 lies in the right band (95 to 99) and row 2 in the top band (0 to 4); both
    // together make the corner.
    QTest::newRow("top right") << QPoint(98, 2) << 5 << true << true << true << int(W::HitTopRight);
    QTest::newRow("bottom left") << QPoint(2, 78) << 5 << true << true << true << int(W::HitBottomLeft);
    QTest::newRow("bottom right") << QPoint(98, 78) << 5 << true << true << true << int(W::HitBottomRight);
    QTest::newRow("fixed width: left is nothing") << QPoint(0, 40) << 5 << true << false << true << int(W::HitNowhere);
    // With the width fixed the left band is out of play, so a point in both bands counts as the
    // top edge alone.
    QTest::newRow("fixed width: corner is top") << QPoint(1, 1) << 5 << true << false << true << int(W::HitTop);
    QTest::newRow("fixed width: bottom still") << QPoint(50, 79) << 5 << true << false << true << int(W::HitBottom);
    QTest::newRow("fixed height: corner is left") << QPoint(1, 1) << 5 << true << true << false << int(W::HitLeft);
    // With a border of 0 even the outermost pixel is no edge.
    QTest::newRow("no border") << QPoint(0, 0) << 0 << true << true << true << int(W::HitNowhere);
    QTest::newRow("outside") << QPoint(100, 40) << 5 << true << true << true << int(W::HitNowhere);
    // Top and bottom bands overlap: top is tested last among the edges.
    QTest::newRow("overlapping bands answer top") << QPoint(50, 40) << 60 << true << false << true << int(W::HitTop);
}

void TestFramelessQuickWindow::borderHitTest()
{
    QFETCH(QPoint, point);
    QFETCH(int, border);
    QFETCH(bool, resizeable);
    QFETCH(bool, canW);
    QFETCH(bool, canH);
    QFETCH(int, expected);

    // The function is static and takes all its inputs as arguments, so no window has to be created
    // for these rows.
    QCOMPARE(W::borderHitTest(QRect(0, 0, 100, 80), point, border, resizeable, canW, canH), expected);
}

void TestFramelessQuickWindow::titleBarDecision_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("withTitleBar");
    QTest::addColumn<int>("expected");

    // Row 20 is inside the 40-pixel bar, and column 200 is clear of both the label (10 to 99) and
    // the button (300 to 339).
    QTest::newRow("empty spot of the title bar") << QPoint(200, 20) << true << int(W::HitCaption);
    QTest::newRow("button on the title bar") << QPoint(320, 20) << true << int(W::HitClient);
    // Column 50 is on the label. Because makePage passed it to addIgnore, the spot still drags the
    // window instead of going to the page as the button does.
    QTest::newRow("ignored label") << QPoint(50, 20) << true << int(W::HitCaption);
    QTest::newRow("below the title bar") << QPoint(200, 200) << true << int(W::HitClient);
    // The same point as in the first row: with no title bar set it is plain client area.
    QTest::newRow("no title bar") << QPoint(200, 20) << false << int(W::HitClient);
}

void TestFramelessQuickWindow::titleBarDecision()
{
    QFETCH(QPoint, point);
    QFETCH(bool, withTitleBar);
    QFETCH(int, expected);

    QScopedPointer<W> window(makePage());
    QVERIFY(window->rootObject());
    if (!withTitleBar)
        window->setTitleBar(nullptr);
    QCOMPARE(window->hitTest(point), expected);
}

void TestFramelessQuickWindow::titleBarDestroyed()
{
    QScopedPointer<W> window(makePage());
    QVERIFY(window->titleBar());
    // Created after makePage so that the signal from its own setTitleBar call is not counted.
    QSignalSpy changed(window.data(), &W::sigTitleBarChanged);

    // The item is destroyed behind the window's back. The window has to drop its pointer and
    // announce the change once, or the hit test below would use a deleted item.
    delete window->titleBar();

    QCOMPARE(window->titleBar(), nullptr);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(window->hitTest(QPoint(200, 20)), int(W::HitClient));
}

void TestFramelessQuickWindow::ignoredItemForgottenWhenDestroyed()
{
    QScopedPointer<W> window(makePage());
    QQuickItem *label = window->rootObject()->findChild<QQuickItem *>(QStringLiteral("label"));
    delete label;
    // A new child at the same spot (possibly at the freed address) is a normal child.
    QQuickItem *replacement = new QQuickItem(window->titleBar());
    // Size and position copy the deleted label, so (50, 20) lands on the new item. If the old
    // entry were still in the ignore list and the address reused, the answer would be HitCaption.
    replacement->setSize(QSizeF(90, 40));
    replacement->setX(10);
    QCOMPARE(window->hitTest(QPoint(50, 20)), int(W::HitClient));
}

void TestFramelessQuickWindow::dragOnTitleBarMovesWindow()
{
    QScopedPointer<W> window(makePage());
    window->setPosition(100, 100);
    window->show();
    // The window system has to have placed the window before positions are compared.
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));

    QTest::mousePress(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    // The pointer travels (30, 15) from the press at (200, 20), which takes the window from (100,
    // 100) to (130, 115).
    QTest::mouseMove(window.data(), QPoint(230, 35));
    // The window came along: the pointer is over the spot it pressed again.
    QTRY_COMPARE(window->position(), QPoint(130, 115));
    // Coordinates are local to the window. It has moved along with the pointer, so the pointer is
    // again at (200, 20) inside it.
    QTest::mouseRelease(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));

    // Either the window system moved it, or the window followed the pointer itself.
    QTRY_COMPARE(window->position(), QPoint(130, 115));
    // The press that starts a drag is consumed by the window and must not also reach the page's
    // background area.
    QCOMPARE(window->rootObject()->property("pagePresses").toInt(), 0);
}

void TestFramelessQuickWindow::pressOnButtonReachesPage()
{
    QScopedPointer<W> window(makePage());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));
    // Read after exposure, since the window system may choose the place of a new window itself.
    const QPoint before = window->position();

    QTest::mouseClick(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 20));
    QTest::mouseClick(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));

    QCOMPARE(window->rootObject()->property("buttonPresses").toInt(), 1);
    // The one press is from the click at (200, 200). The button's click does not fall through to
    // the background, and neither click moved the window.
    QCOMPARE(window->rootObject()->property("pagePresses").toInt(), 1);
    QCOMPARE(window->position(), before);
}

void TestFramelessQuickWindow::dragInBandResizes()
{
    QScopedPointer<W> window(makePage());
    window->setResizeable(true);
    // With 6 pixels the right band is columns 394 to 399 of the 400, so the press at 398 starts a
    // resize.
    window->setBorderWidth(6);
    window->setMinimumSize(QSize(300, 200));
    window->setMaximumSize(QSize(420, 600));
    window->setPosition(50, 50);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.data()));

    // Right edge: 30 pixels wider is clamped to the maximum width.
    QTest::mousePress(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(398, 150));
    QTest::mouseMove(window.data(), QPoint(428, 150));
    QTest::mouseRelease(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(428, 150));
    // 400 + 30 would be 430; the maximum width stops it at 420. The left edge is not being
    // dragged, so x stays at 50.
    QTRY_COMPARE(window->width(), 420);
    QCOMPARE(window->x(), 50);

    // Bottom-left corner: the left edge follows, the right edge stays.
    QTest::mousePress(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 298));
    QTest::mouseMove(window.data(), QPoint(21, 318));
    // From (50, 50, 420, 300) a move by (20, 20) takes the left edge to 70, the width to 400 and
    // the height to 320. The right edge stays at 50 + 420 = 70 + 400 = 470.
    QTRY_COMPARE(window->geometry(), QRect(70, 50, 400, 320));
    // The left edge moved 20 pixels with the pointer, so the pointer's local x is 21 - 20 = 1
    // again. The release must leave the geometry as it is.
    QTest::mouseRelease(window.data(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 318));
    QTRY_COMPARE(window->geometry(), QRect(70, 50, 400, 320));
    QCOMPARE(window->rootObject()->property("pagePresses").toInt(), 0);
}

void TestFramelessQuickWindow::controllerDeletesWindow()
{
    auto *controller = new VController;
    QPointer<W> window(new W(controller));
    delete controller;
    // The window is only scheduled for deletion, so code still running in it when its controller
    // goes does not lose it midway.
    QVERIFY(window);
    runDeferredDeletes();
    QVERIFY(!window);
}

void TestFramelessQuickWindow::windowDeletesController()
{
    QPointer<VController> controller(new VController);
    // The other direction: the window goes at once, its controller when deferred deletions run.
    delete new W(controller);
    QVERIFY(controller);
    runDeferredDeletes();
    QVERIFY(!controller);
}

void TestFramelessQuickWindow::closeViewEndsBoth()
{
    QPointer<VController> controller(new VController);
    QPointer<W> window(new W(controller));
    // Emitted by hand, as the page would do it. The waits below spin the event loop, which carries
    // out the scheduled deletions.
    emit window->sigCloseView();
    QTRY_VERIFY(!controller);
    QTRY_VERIFY(!window);

    // A window without a controller stays.
    QScopedPointer<W> lonely(new W(nullptr));
    emit lonely->sigCloseView();
    // Flushes any deletion the signal might have scheduled, so that the check after it means
    // something.
    runDeferredDeletes();
    QVERIFY(lonely);
}

void TestFramelessQuickWindow::showViewShowsAndActivates()
{
    VController controller;
    // Not deleted here: when the controller goes out of scope it schedules the window's deletion,
    // the behaviour controllerDeletesWindow checks.
    W *window = makePage(&controller);
    // The views bind their controller's request this way.
    showViewOnRequest(&controller, window);
    // Binding the request must not show the window by itself.
    QVERIFY(!window->isVisible());
    QSignalSpy activity(window, &QWindow::activeChanged);

    emit controller.sigShowView();

    QVERIFY(window->isVisible());
    // Showing takes effect within the emit, but activation is granted by the window system and
    // arrives later, hence the retry.
    QTRY_VERIFY(window->isActive());
    QVERIFY(window->property("activity").toBool());
    QVERIFY(activity.count() >= 1);
}

void TestFramelessQuickWindow::centerToParent()
{
    QWindow parent;
    // Odd sizes make both the width and the height difference odd or even on purpose: 301 is left
    // over after halving 501 - 200, so rounding shows.
    parent.setGeometry(100, 100, 501, 301);
    W window;
    QSignalSpy parentChanged(&window, &W::sigParentWinChanged);
    // Set by name, through the property system, as QML would; the variant has to hold exactly a
    // QWindow pointer for the conversion to work.
    window.setProperty("parentWin", QVariant::fromValue<QWindow *>(&parent));
    QCOMPARE(parentChanged.count(), 1);
    QCOMPARE(window.parentWin(), &parent);
    window.resize(200, 100);

    window.centerToParent();

    // (501 - 200) / 2 and (301 - 100) / 2, truncated.
    QCOMPARE(window.position(), QPoint(250, 200));
}

void TestFramelessQuickWindow::centerOnScreen()
{
    W window;
    // With no parent window the screen is the reference, and its whole geometry is used, panels
    // included.
    window.resize(201, 101);
    window.centerToParent();
    const QRect screen = window.screen()->geometry();
    QCOMPARE(window.position(), QPoint(screen.x() + (screen.width() - 201) / 2,
                                       screen.y() + (screen.height() - 101) / 2));
}

void TestFramelessQuickWindow::fitInside_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");

    const QRect area(0, 0, 1280, 768);   // a 1280-pixel screen less a 32-pixel panel
    QTest::newRow("inside stays") << QRect(100, 50, 800, 600) << area << QRect(100, 50, 800, 600);
    // 1334 is cut to the 1280 available, while 750 fits within 768 and is kept.
    QTest::newRow("wider than the screen") << QRect(0, 0, 1334, 750) << area << QRect(0, 0, 1280, 750);
    QTest::newRow("taller and wider") << QRect(-20, -20, 1400, 900) << area << QRect(0, 0, 1280, 768);
    // The right edge would be at 1800, so x becomes 1280 - 800 = 480. The size is kept because it
    // fits.
    QTest::newRow("off to the right") << QRect(1000, 100, 800, 600) << area << QRect(480, 100, 800, 600);
    // The bottom would be at 1100, so y becomes 768 - 600 = 168.
    QTest::newRow("under the panel") << QRect(100, 500, 800, 600) << area << QRect(100, 168, 800, 600);
    QTest::newRow("off the top left") << QRect(-300, -40, 800, 600) << area << QRect(0, 0, 800, 600);
    // The area need not start at zero: x is pulled from 1200 to the second screen's left edge at
    // 1280.
    QTest::newRow("second screen") << QRect(1200, 0, 800, 600) << QRect(1280, 0, 1920, 1080)
                                   << QRect(1280, 0, 800, 600);
    QTest::newRow("no screen area") << QRect(5, 5, 800, 600) << QRect() << QRect(5, 5, 800, 600);
}

void TestFramelessQuickWindow::fitInside()
{
    QFETCH(QRect, window);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(FramelessQuickWindow::fitInside(window, area), fitted);
}

void TestFramelessQuickWindow::shownWindowStaysOnTheScreen()
{
    W window;
    const QRect area = window.screen()->availableGeometry();
    // Starts in the middle of the area and is 100 pixels wider than it, so showing has to both
    // shrink and move the window.
    window.setGeometry(area.x() + area.width() / 2, area.y(), area.width() + 100, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(area.contains(window.geometry()));
    QCOMPARE(window.width(), area.width());
}

void TestFramelessQuickWindow::dashRectanglePaint()
{
    DashRectangle dash;
    dash.setSize(QSizeF(30.7, 10.2));
    QSignalSpy colourChanged(&dash, &DashRectangle::borderColorChanged);
    dash.setBorderColor(QStringLiteral("#FF0000"));
    // The same colour a second time must not emit, which the count of 1 checks.
    dash.setBorderColor(QStringLiteral("#FF0000"));
    QCOMPARE(colourChanged.count(), 1);

    QImage image(30, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is read.
        QPainter painter(&image);
        dash.paint(&painter);
    }

    // Along the top edge: short dashes with longer gaps, repeating every 6 pixels.
    QString topRow;
    for (int x = 0; x < 30; ++x)
        topRow += image.pixelColor(x, 0) == QColor(Qt::red) ? QLatin1Char('#') : QLatin1Char('.');
    // Two pixels on and four off make up the period of 6.
    QVERIFY2(topRow.contains(QLatin1String("##....##")), qPrintable(topRow));
    // The first and last three columns are left out, as the side edges meet the top edge there.
    // The last comparison is 23 with 29, the final column.
    for (int x = 3; x < 24; ++x)
        QVERIFY2(topRow.at(x) == topRow.at(x + 6), qPrintable(topRow));
    // 30 pixels hold five periods of two, so 10 painted pixels, with room for 2 more at the
    // corners. A solid line would give 30.
    QVERIFY2(topRow.count(QLatin1Char('#')) <= 12, qPrintable(topRow));
    // The inside stays unfilled.
    for (int y = 2; y < 8; ++y) {
        // Starts two pixels in from each side so that the dashes of the border itself are not
        // examined.
        for (int x = 2; x < 28; ++x)
            QCOMPARE(image.pixelColor(x, y).alpha(), 0);
    }
}

void TestFramelessQuickWindow::iconReplacement()
{
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    const QString first = env.path() + QStringLiteral("/first.png");
    const QString second = env.path() + QStringLiteral("/second.png");
    QVERIFY(picture.save(first));
    picture.fill(Qt::green);
    QVERIFY(picture.save(second));

    W window;
    window.replaceIcon(first);
    QVERIFY(!window.icon().isNull());

    // The icon of the first replacement goes before the second one is loaded.
    QTest::ignoreMessage(QtInfoMsg, "begin forceReplaceIco");
    // Qt Test fails a test whose ignored message never arrives, so these lines also require that
    // the old icon is released.
    QTest::ignoreMessage(QtInfoMsg, "destroy old ico");
    QTest::ignoreMessage(QtInfoMsg, "end forceReplaceIco");
    window.replaceIcon(second);
    // The whole picture is one colour, so the centre pixel tells which file the icon came from.
    QCOMPARE(window.icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::green));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot load icon"));
    window.replaceIcon(env.path() + QStringLiteral("/missing.ico"));
    // A failed load must leave no icon rather than the previous green one.
    QVERIFY(window.icon().isNull());
}

QTEST_MAIN(TestFramelessQuickWindow)
#include "test-frameless-quickwindow.moc"
