// The main road through the real window, headless, the way a player walks it: the page's
// game button pressed with the mouse, the install-path question answered on its page, the
// demo game downloaded from the stand-in service, checked, extracted, prepared and
// updated, "Start Game" to the running stand-in game with the window hidden, and the
// window back when the game has ended. Then a new start of the launcher on the installed
// game shows "Start Game" at once.

#include "../road/road-world.h"

#include "common/ui/qml-utils.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "common/request/request-result.h"
#include "dialog/install-path-dialog.h"
#include "dialog/prompt-dialog.h"
#include "view/main-view.h"

#include "quick-input.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using road::RoadWorld;
using road::Telemetry;
using Status = GameBtn::Status;

namespace {

constexpr int kLongMs = 60000;

using quick::click;
using quick::findItem;

} // namespace

class TestMainWindowRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstInstallThenPlay();
    void replacedQuestionStillMovesTheQueue();
    void failedDownloadShowsThePromptAlone();

private:
    void pressGameButton(MainView *view, const QString &expectedText);
    bool gameRuns(RoadWorld &w) const { return qCommon::isProcessExists({road::kMainExe}, w.gameDir); }
};

void TestMainWindowRoad::initTestCase()
{
    registerMainControllerTypes();
    registerUiTypes();
}

void TestMainWindowRoad::pressGameButton(MainView *view, const QString &expectedText)
{
    // The home page holds its controls back until the news page (or the window's fallback
    // after ten seconds) shows it.
    QQuickItem *button = findItem(view->rootObject(), "mainButton");
    QTRY_VERIFY_WITH_TIMEOUT(button && button->isVisible() && button->isEnabled(), kLongMs);
    QCOMPARE(findItem(view->rootObject(), "buttonLabel")->property("text").toString(), expectedText);
    click(view, button);
}

void TestMainWindowRoad::firstInstallThenPlay()
{
    auto w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    MainView *view = w->view;
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QVERIFY(!QFileInfo::exists(w->gameDir));

    // The device id is known: the window's first work.
    emit w->controller->sigFinishedDoid();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight() && view->btnEnableClicked(), kLongMs);
    QCOMPARE(view->btnStatus(), Status::StartDownload);

    // "Download Now" asks where to install; OK takes the proposed directory.
    QList<Status> seen;
    connect(view, &MainView::btnStatusChanged, view, [&seen, view] { seen << view->btnStatus(); });
    pressGameButton(view, "Download Now");
    QTRY_COMPARE_WITH_TIMEOUT(PromptHelper::instance()->qmlSource(), QString(InstallPathDialog::kBodySource), kLongMs);
    QQuickItem *loader = findItem(view->rootObject(), "modalLoader");
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QQuickItem *page = loader->property("item").value<QQuickItem *>();
    QTRY_VERIFY(findItem(page, "pathField"));
    QCOMPARE(findItem(page, "pathField")->property("text").toString(), w->gameDir);
    QTest::qWait(200);   // the page's opening animation
    click(view, findItem(page, "okButton"));
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QVERIFY(!qCommon::getConfigBool("Download", "askGameDir"));

    // Download, check, extraction, prerequisites and the game's update run, on the button.
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    for (const Status working : {Status::DownloadStarted, Status::CheckMd5Started, Status::UncompressStarted,
                                 Status::BackendUpdateStarted})
        QVERIFY2(seen.contains(working), QMetaEnum::fromType<Status>().valueToKey(int(working)));
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    QCOMPARE(findItem(view->rootObject(), "buttonLabel")->property("text").toString(), QString("Start Game"));

    // "Start Game": the game runs, the window is hidden.
    pressGameButton(view, "Start Game");
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    QVERIFY(!view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(gameRuns(*w), kLongMs);
    // The game writes its record as it starts, maybe after its process is seen.
    QTRY_COMPARE_WITH_TIMEOUT(w->records("main").size(), 1, kLongMs);
    QTRY_VERIFY(Telemetry::has("rungame", 0, QString()));

    // The game ends: the window comes back with "Start Game".
    qCommon::killAllGameProcess(w->game.ipcExes, w->gameDir);
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);

    // A new start of the launcher on the installed game: "Start Game" after the first sync,
    // nothing downloaded again.
    const int packageGets = w->requests(road::kFullPackagePath).size();
    delete w->controller;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!w->view);
    w->controller = new MainController;
    w->view = w->controller->mainView();
    view = w->view;
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    emit w->controller->sigFinishedDoid();
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QVERIFY(view->btnEnableClicked());
    QCOMPARE(findItem(view->rootObject(), "buttonLabel")->property("text").toString(), QString("Start Game"));
    QCOMPARE(w->requests(road::kFullPackagePath).size(), packageGets);
}

void TestMainWindowRoad::replacedQuestionStillMovesTheQueue()
{
    auto w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    MainView *view = w->view;
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    qCommon::setConfigValue("Download", "askGameDir", false);
    RoadWorld::setFreeSpace(4 * 1048576);

    // The download waits on the "not enough space" question...
    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), kLongMs);
    QCOMPARE(w->promptText(), QCoreApplication::translate("ui", "Insufficient Space"));
    QCOMPARE(w->controller->taskQueue().first(), MainController::DownLoad);
    const int syncsBefore = w->patchListRequests();

    // ...when another question takes the page.
    auto *other = new PromptDialog(view);
    other->setContent(QStringLiteral("Repair Game Tips"));
    other->setButtons(QStringLiteral("Check Now"), QStringLiteral("Cancel"));
    QList<bool> otherAnswers;
    other->exec(view, [&otherAnswers](bool accepted) { otherAnswers << accepted; });

    // The space question answers as closed: its step fails and the window refreshes, as
    // after "Later"; nothing is downloaded.
    QTRY_VERIFY_WITH_TIMEOUT(w->queueEmpty(), kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(w->patchListRequests() > syncsBefore, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QTRY_COMPARE(view->btnStatus(), Status::StartDownload);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);

    // The second question is the one on the page, and the player's click answers it.
    QVERIFY(otherAnswers.isEmpty());
    QQuickItem *loader = findItem(view->rootObject(), "modalLoader");
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QQuickItem *page = loader->property("item").value<QQuickItem *>();
    QCOMPARE(page->objectName(), QStringLiteral("promptDialogPage"));
    QTRY_COMPARE(page->opacity(), 1.0);
    click(view, findItem(page, "okButton"));
    QCOMPARE(otherAnswers, QList<bool>{true});
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());

    // Nothing is stuck: with room on the disk the next press installs the game.
    RoadWorld::setFreeSpace(quint64(10) << 30);
    pressGameButton(view, "Download Now");
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
}

void TestMainWindowRoad::failedDownloadShowsThePromptAlone()
{
    auto w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    MainView *view = w->view;
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    qCommon::setConfigValue("Download", "askGameDir", false);
    RoadWorld::setFreeSpace(quint64(10) << 30);
    // The package comes slowly and the connection drops midway.
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"rate", 400000},
                                {"drop_after", 300000}, {"times", 1}}));

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::DownloadStarted, kLongMs);
    // The service is gone too: the refresh after the failure fails with the same words.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", "/v1/accessories/gameconfig/patchlist"},
                                {"status", 500}, {"raw", ""}, {"times", 4}}));
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);

    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), kLongMs);
    const QString failed = RequestResult::downloadErrorText(9996);
    QCOMPARE(w->promptText(), failed);
    QTRY_VERIFY_WITH_TIMEOUT(!toasts.isEmpty(), kLongMs);
    QVERIFY2(toasts.first().first().toString().contains(failed), qPrintable(toasts.first().first().toString()));

    // The prompt alone is on the screen.
    QTest::qWait(100);
    QVERIFY(findItem(view->rootObject(), "modalLayer")->isVisible());
    QVERIFY(!findItem(view->rootObject(), "toast")->isVisible());
    w->answerPrompt(true);
}

QTEST_MAIN(TestMainWindowRoad)
#include "test-main-window-road.moc"
