#include "view/main-window-preparation.h"

#include "application/qml-types.h"
#include "common/language-settle.h"
#include "common/ui/qml-utils.h"
#include "view/main-controller.h"
#include "view/main-view.h"

#include "launcher-world.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtTest>

#include <memory>

using world::LauncherWorld;

namespace {

const char kIcon[] = ":/appicon/app.ico";

// Whether the engine has the page loaded already: an asynchronous load of a page the
// engine holds is ready at once, one it has yet to read is still loading.
bool holdsPage(QQmlEngine *engine, const char *page)
{
    QQmlComponent component(engine, QUrl(QString::fromLatin1(page)), QQmlComponent::Asynchronous);
    return component.isReady();
}

} // namespace

// The main window's preparation: done while the language step waits for the services,
// taken by the window, and nothing of it changes what the window shows.
class TestMainWindowPreparation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void preparedWhileTheLanguageStepWaits();
    void windowTakesWhatWasPrepared();
    void windowNotPreparedMakesItsOwn();
    void pageIsMadeWhenItsPicturesAreReady_data();
    void pageIsMadeWhenItsPicturesAreReady();
    void iconReadOnce();

private:
    std::unique_ptr<LauncherWorld> w;
    MainView *view = nullptr;
};

void TestMainWindowPreparation::initTestCase()
{
    registerMainControllerTypes();
    registerUiTypes();
}

void TestMainWindowPreparation::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
}

void TestMainWindowPreparation::cleanup()
{
    delete view;
    view = nullptr;
    mainWindowPreparation::finish();
    QMLCppUtils::instance()->closeModalDialog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

void TestMainWindowPreparation::preparedWhileTheLanguageStepWaits()
{
    // The location answer comes after 2 s: long enough for every step.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", "/v1/common/ip/locate"}, {"delay", 2}}));
    mainWindowPreparation::start(QLatin1String(kIcon));
    QVERIFY(!mainWindowPreparation::ready());

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(qCommon::settleLanguage(), QString("en"));
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(mainWindowPreparation::ready());

    std::unique_ptr<QQmlEngine> engine(mainWindowPreparation::takeEngine());
    QVERIFY(engine);
    QVERIFY(holdsPage(engine.get(), MainView::kMainPage));
    QVERIFY(holdsPage(engine.get(), "qrc:/ui/qml/GamePageMainFrame.qml"));
    QVERIFY(!mainWindowPreparation::takeEngine());
    mainWindowPreparation::finish();
}

void TestMainWindowPreparation::windowTakesWhatWasPrepared()
{
    mainWindowPreparation::start(QLatin1String(kIcon));
    QTRY_VERIFY_WITH_TIMEOUT(mainWindowPreparation::ready(), 60000);

    view = new MainView(nullptr);
    QVERIFY(!mainWindowPreparation::ready());   // taken
    QVERIFY(holdsPage(view->engine(), MainView::kMainPage));
    QCOMPARE(view->engine()->parent(), view);

    view->loadMainQml();
    QVERIFY(view->rootObject());
    // The first frame's background is there as the page is made, not later.
    auto *background = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("defaultBackground"));
    QVERIFY(background);
    QCOMPARE(background->property("status").toInt(), 1);   // Image.Ready
    QCOMPARE(background->property("sourceSize").toSize(), QSize(1280, 720));

    // Released with the page made; a second window makes its own engine.
    QVERIFY(!mainWindowPreparation::takeEngine());
}

void TestMainWindowPreparation::windowNotPreparedMakesItsOwn()
{
    QVERIFY(!mainWindowPreparation::takeEngine());
    view = new MainView(nullptr);
    QVERIFY(view->engine());
    QCOMPARE(view->engine()->parent(), view);
    view->loadMainQml();
    QVERIFY(view->rootObject());
}

void TestMainWindowPreparation::pageIsMadeWhenItsPicturesAreReady_data()
{
    // The first frame's pictures are held back (the test seam) for `holdMs`; the page is
    // made once they are ready, or at the wait's deadline (10 s).
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("deadline");
    QTest::newRow("pictures come") << 1500 << false;
    QTest::newRow("pictures do not come in time") << 600000 << true;
}

// Nothing waits for the pictures: the window is made at once, its page and its showing
// follow when the pictures are ready.
void TestMainWindowPreparation::pageIsMadeWhenItsPicturesAreReady()
{
    QFETCH(int, holdMs);
    QFETCH(bool, deadline);
    qputenv("KESTRUN_TEST_HOLD_PICTURES_MS", QByteArray::number(holdMs));
    const auto unset = qScopeGuard([] { qunsetenv("KESTRUN_TEST_HOLD_PICTURES_MS"); });
    mainWindowPreparation::start(QLatin1String(kIcon));

    QElapsedTimer clock;
    clock.start();
    view = new MainView(nullptr);
    view->loadMainQml();
    view->showFromController();
    QVERIFY(!view->rootObject());
    QVERIFY(!view->isVisible());

    QTRY_VERIFY_WITH_TIMEOUT(view->rootObject(), 60000);
    QVERIFY(view->isVisible());
    // Released with the page made.
    QVERIFY(!mainWindowPreparation::takeEngine());
    if (deadline) {
        // By then the login layer has stopped waiting for the news page, and the first
        // frame's background is gone with it.
        QVERIFY2(clock.elapsed() >= 9000, qPrintable(QString::number(clock.elapsed())));
        return;
    }
    auto *background = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("defaultBackground"));
    QVERIFY(background);
    QTRY_COMPARE_WITH_TIMEOUT(background->property("status").toInt(), 1, 30000);   // Image.Ready
}

void TestMainWindowPreparation::iconReadOnce()
{
    const QList<QSize> sizes = QIcon(QLatin1String(kIcon)).availableSizes();
    QCOMPARE(sizes.size(), 7);

    // Without a preparation, and with one for the same file.
    QCOMPARE(mainWindowPreparation::applicationIcon(QLatin1String(kIcon)).availableSizes(), sizes);
    mainWindowPreparation::start(QLatin1String(kIcon));
    const QIcon first = mainWindowPreparation::applicationIcon(QLatin1String(kIcon));
    const QIcon second = mainWindowPreparation::applicationIcon(QLatin1String(kIcon));
    QCOMPARE(first.availableSizes(), sizes);
    QCOMPARE(first.cacheKey(), second.cacheKey());
    for (const QSize &size : sizes)
        QCOMPARE(first.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32),
                 QIcon(QLatin1String(kIcon)).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(TestMainWindowPreparation)
#include "test-main-window-preparation.moc"
