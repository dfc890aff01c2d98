#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "view/notify-view.h"

#include <quick-input.h>
#include <test-env.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QScreen>
#include <QtTest>

#include <optional>

namespace {

// A taskbar 40 pixels high along the bottom of whatever screen is asked about.
TaskbarPlacement bottomTaskbar(QScreen *)
{
    return {TaskbarPlacement::Bottom, 40};
}

QPoint expectedEnd(const NotifyView &view)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return NotifyView::slidePoints(screen->geometry(), screen->devicePixelRatio(), bottomTaskbar(nullptr),
                                   view.size())
        .end;
}

} // namespace

// The notice pop-up: where it slides to for every taskbar, and its life from the slide-in
// through the 5 s on screen to the fade-out, driven by its timer and by clicks on its page.
class TestNotifyView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void slidePoints_data();
    void slidePoints();
    void screenWithoutPanelHasNoTaskbar();
    void pageLoadsWithoutWarnings();
    void showsThenFadesOutOnTimer();
    void closeClickDuringSlideStartsFade();
    void slideInDuringFadeOutStaysVisible();
    void repeatedRequestsAreIgnored();

private:
    TestEnv env;
    std::optional<quick::WarningCollector> warnings;
};

void TestNotifyView::initTestCase()
{
    registerUiTypes();
    // The headless platform keeps the opacity but cannot show it, and says so at every
    // step of a fade.
    warnings.emplace(QString(), QStringList{QStringLiteral("does not support setting window opacity")});
}

void TestNotifyView::cleanupTestCase()
{
    warnings.reset();
}

void TestNotifyView::slidePoints_data()
{
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("thickness");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QPoint>("end");

    const QRect fullHd(0, 0, 1920, 1080);
    QTest::newRow("bottom") << fullHd << 1.0 << int(TaskbarPlacement::Bottom) << 40 << QPoint(1920, 896)
                            << QPoint(1544, 896);
    QTest::newRow("right") << fullHd << 1.0 << int(TaskbarPlacement::Right) << 60 << QPoint(1860, 936)
                           << QPoint(1484, 936);
    // Beside a taskbar at the left or the top, 16 pixels from the right and bottom edges.
    QTest::newRow("left") << fullHd << 1.0 << int(TaskbarPlacement::Left) << 60 << QPoint(1920, 936)
                          << QPoint(1544, 936);
    QTest::newRow("top") << fullHd << 1.0 << int(TaskbarPlacement::Top) << 40 << QPoint(1920, 936)
                         << QPoint(1544, 936);
    QTest::newRow("none") << fullHd << 1.0 << int(TaskbarPlacement::None) << 0 << QPoint(1920, 936)
                          << QPoint(1544, 936);
    // The taskbar's thickness comes in physical pixels.
    QTest::newRow("bottom at ratio 2") << QRect(0, 0, 1280, 720) << 2.0 << int(TaskbarPlacement::Bottom) << 80
                                       << QPoint(1280, 536) << QPoint(904, 536);
    QTest::newRow("odd thickness truncated") << fullHd << 1.5 << int(TaskbarPlacement::Bottom) << 61
                                             << QPoint(1920, 896) << QPoint(1544, 896);
    // The size of the screen counts, not its place on the desktop.
    QTest::newRow("screen off origin") << QRect(1920, 100, 1920, 1080) << 1.0 << int(TaskbarPlacement::Bottom)
                                       << 40 << QPoint(1920, 896) << QPoint(1544, 896);
}

void TestNotifyView::slidePoints()
{
    QFETCH(QRect, screen);
    QFETCH(qreal, ratio);
    QFETCH(int, edge);
    QFETCH(int, thickness);
    QFETCH(QPoint, start);
    QFETCH(QPoint, end);

    const TaskbarPlacement taskbar{TaskbarPlacement::Edge(edge), thickness};
    const NotifyView::Slide slide = NotifyView::slidePoints(screen, ratio, taskbar, QSize(360, 128));
    QCOMPARE(slide.start, start);
    QCOMPARE(slide.end, end);
}

void TestNotifyView::screenWithoutPanelHasNoTaskbar()
{
    // The headless screen reserves nothing for a panel.
    const TaskbarPlacement placement = NotifyView::taskbarPlacement(QGuiApplication::primaryScreen());
    QCOMPARE(int(placement.edge), int(TaskbarPlacement::None));
    QCOMPARE(placement.thickness, 0);
    QCOMPARE(int(NotifyView::taskbarPlacement(nullptr).edge), int(TaskbarPlacement::None));
}

void TestNotifyView::pageLoadsWithoutWarnings()
{
    warnings->take();
    {
        NotifyView view;
        QCOMPARE(view.status(), QQuickView::Ready);
        QVERIFY(view.flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(view.rootObject());
        // The window takes the panel's size: 360 wide, the body plus 68 high.
        QCOMPARE(view.width(), 360);
        QVERIFY(view.height() >= 60 + 68);
        view.setNotifyShow(true);
        QTest::qWait(300);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QStringList pageWarnings = warnings->take();
    QVERIFY2(pageWarnings.isEmpty(), qPrintable(pageWarnings.join(QLatin1Char('\n'))));
}

void TestNotifyView::showsThenFadesOutOnTimer()
{
    NotifyView view;
    view.setTaskbarProvider(bottomTaskbar);
    QVERIFY(!view.isVisible());
    QElapsedTimer clock;
    clock.start();
    view.setNotifyShow(true);

    QVERIFY(view.isVisible());
    QCOMPARE(view.opacity(), 1.0);
    QVERIFY(view.isSlidingIn());
    // It starts beyond the screen's right edge, above the taskbar.
    const QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(view.viewPos(), QPoint(screen->geometry().width(), screen->geometry().height() - view.height() - 16 - 40));
    QVERIFY(view.hideTimer().isActive());
    QCOMPARE(view.hideTimer().interval(), 5000);
    // It bounces in and rests at its place beside the screen's edge.
    QTRY_VERIFY_WITH_TIMEOUT(!view.isSlidingIn(), 5000);
    QCOMPARE(view.viewPos(), expectedEnd(view));
    QVERIFY(view.isVisible());

    // The timer fades it out, and it hides when the fade is over: about 6 s in all.
    QTRY_VERIFY_WITH_TIMEOUT(view.isFadingOut(), 8000);
    // (A coarse timer may fire up to 5 % early.)
    QVERIFY(clock.elapsed() >= 4700);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), 8000);
    QVERIFY(!view.isFadingOut());
    QVERIFY(!view.hideTimer().isActive());
}

void TestNotifyView::closeClickDuringSlideStartsFade()
{
    NotifyView view;
    view.setTaskbarProvider(bottomTaskbar);
    view.setNotifyShow(true);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(view.isSlidingIn());

    auto *close = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("notifyClose"));
    QVERIFY(close);
    const QPoint centre = close->mapToScene(QPointF(close->width() / 2, close->height() / 2)).toPoint();
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre);

    // The fade starts at once, while the slide goes on.
    QVERIFY(view.isFadingOut());
    QVERIFY(view.isSlidingIn());
    QVERIFY(!view.hideTimer().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(view.opacity() < 1.0, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), 5000);
}

void TestNotifyView::slideInDuringFadeOutStaysVisible()
{
    NotifyView view;
    view.setTaskbarProvider(bottomTaskbar);
    view.setNotifyShow(true);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isSlidingIn(), 5000);
    view.setNotifyShow(false);
    QTRY_VERIFY_WITH_TIMEOUT(view.opacity() < 1.0, 3000);
    QVERIFY(view.isFadingOut());

    // Shown again halfway through the fade: the stopped fade must not hide it afterwards.
    view.setNotifyShow(true);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isFadingOut(), 3000);
    QCOMPARE(view.opacity(), 1.0);
    QTest::qWait(1500);
    QVERIFY(view.isVisible());
    QCOMPARE(view.opacity(), 1.0);
    QVERIFY(view.hideTimer().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(!view.isSlidingIn(), 5000);
    QCOMPARE(view.viewPos(), expectedEnd(view));
}

void TestNotifyView::repeatedRequestsAreIgnored()
{
    NotifyView view;
    view.setTaskbarProvider(bottomTaskbar);
    view.setNotifyShow(true);
    QTest::qWait(200);
    const QPoint during = view.viewPos();
    // A second slide-in does not start the slide over.
    view.setNotifyShow(true);
    QTest::qWait(100);
    QVERIFY(view.viewPos().x() <= during.x());

    view.setNotifyShow(false);
    QTRY_VERIFY_WITH_TIMEOUT(view.opacity() < 0.9, 3000);
    const qreal faded = view.opacity();
    // A second fade does not restart from full opacity.
    view.setNotifyShow(false);
    QVERIFY(view.opacity() <= faded);
    QTRY_VERIFY_WITH_TIMEOUT(!view.isVisible(), 5000);
}

QTEST_MAIN(TestNotifyView)
#include "test-notify-view.moc"
