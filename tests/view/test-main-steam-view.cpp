// The Steam edition's window, built through its controller as a route would: its page,
// the game button that only starts the game (the stand-in game as a real process), the
// grace time for a game that restarts itself through the store, the failed checks and
// starts, the game menu and closing.

#include "view/main-steam-view.h"
#include "view/window-links.h"

#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/global-signals.h"
#include "common/ui/qml-utils.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-helper.h"
#include "game/custom-list-model.h"
#include "game/game-page-model.h"

#include "launcher-world.h"
#include "log-capture.h"
#include "quick-input.h"
#include "url-catcher.h"

#include <QCloseEvent>
#include <QJsonDocument>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using world::Telemetry;
using Status = GameBtn::Status;

namespace {

// Long enough for a loaded machine; the watch looks every 2 s.
constexpr int kLongMs = 60000;

// Looks through the recorded events of this name for one whose action code and extra text both
// match; further events of the same name do not matter. An absent field reads as 0 or as empty
// text, so a search for code 0 and QString() also matches an event without these fields.
bool hasEvent(const QString &name, int code, const QString &extra)
{
    for (const QJsonObject &event : Telemetry::events(name)) {
        if (event.value("actioncode").toInt() == code && event.value("extra").toString() == extra)
            return true;
    }
    return false;
}

using quick::visualChild;

// Keeps only warnings and critical messages that mention a qrc:/ address, which is how the QML
// engine names the built-in page. Messages from C++ code pass unnoticed. The capture has to exist
// before the page loads, or the load's own messages are missed.
QStringList qmlWarnings(const LogCapture &log)
{
    QStringList list;
    for (const QString &line : log.messages(QtWarningMsg) + log.messages(QtCriticalMsg)) {
        if (line.contains(QLatin1String("qrc:/")))
            list << line;
    }
    return list;
}

} // namespace

// Each test gets a new world in init(), prepares files and settings in it, and only then calls
// makeController(), so the window is built over the finished state. The game is a real process, so
// most checks on it wait with a limit instead of reading once. Dialogs, prompts, global signals
// and telemetry are shared by the whole process, so state left there by one test can reach the
// next.
class TestMainSteamView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageLoadsWithoutWarnings();
    void newsPageFromTheService();
    void settingsFollowArea_data();
    void settingsFollowArea();
    void pressInOtherStatusOnlyLogs_data();
    void pressInOtherStatusOnlyLogs();
    void startGameAndComeBack();
    void restartMarkerGivesGraceTime();
    void preStartCheckFails();
    void detachedStartFails();
    void gameGoneSignal();
    void exitGameFromMenu();
    void otherMenuEntriesDoNothing();
    void openInstallationLocation_data();
    void openInstallationLocation();
    void quitsWithoutAsking();
    void updateRequestIsHarmless();
    void linksResolve_data();
    void linksResolve();

private:
    void makeController();
    // Asks only for the main program in this world's game folder; the shipping executable does not
    // count here.
    bool gameRuns() const { return qCommon::isProcessExists({world::kMainExe}, w->gameDir); }
    bool startGameByHand();
    // The tests write this file to act as a game that is about to restart, and check that it is
    // gone to see that the window has dealt with it.
    QString marker() const { return w->gameDir + "/" + world::kRbflag; }

    std::unique_ptr<LauncherWorld> w;
    MainSteamController *controller = nullptr;
    // Borrowed from the controller and valid only as long as it lives; cleanup() clears both
    // pointers together.
    MainSteamView *view = nullptr;
    // Set only by startGameByHand(). A game started through the window is detached and has no
    // handle here, so cleanup() finds it by program name and folder.
    std::unique_ptr<QProcess> game;
};

void TestMainSteamView::initTestCase()
{
    registerUiTypes();
}

void TestMainSteamView::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    // The window starts the game detached, so there is no QProcess here to give an environment to.
    // The values are set on the test process itself, and both kinds of start inherit them.
    qputenv("GAME_STUB_RECORD", (w->env->path() + "/game-record.jsonl").toUtf8());
    qputenv("GAME_STUB_TIMEOUT_MS", "60000");
}

void TestMainSteamView::cleanup()
{
    // The processes go first, while the world still knows its game folder; w.reset() comes last
    // for the same reason.
    if (w)
        qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    if (game) {
        // Killing and waiting before the reset keeps the QProcess from being destroyed while its
        // program still runs.
        game->kill();
        game->waitForFinished(10000);
        game.reset();
    }
    delete controller;   // the window goes with it
    controller = nullptr;
    view = nullptr;
    // The dialog belongs to a singleton that outlives the window. Left open, it would fail the
    // next test that expects an empty modalDialogSource().
    QMLCppUtils::instance()->closeModalDialog();
    // Objects given to deleteLater() would otherwise wait for an event loop turn; this deletes
    // them while the world they may use still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

// Call this after the world is prepared. It waits until the window is exposed because the tests
// that follow send it real mouse clicks and check its visibility.
void TestMainSteamView::makeController()
{
    controller = new MainSteamController;
    view = controller->view();
    QVERIFY(view);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

// Starts the main program as a child of the test, not through the window. It waits twice, up to 10
// s each: first for the process to start, then for the process scan to find it, since the window's
// own watch depends on such a scan. False means that either wait ran out.
bool TestMainSteamView::startGameByHand()
{
    game = std::make_unique<QProcess>();
    game->start(w->gameDir + "/" + world::kMainExe, QStringList());
    return game->waitForStarted(10000) && QTest::qWaitFor([this] { return gameRuns(); }, 10000);
}

void TestMainSteamView::pageLoadsWithoutWarnings()
{
    // Created before the controller so that messages from loading the page are captured too.
    LogCapture log;
    makeController();
    QCOMPARE(view->status(), QQuickView::Ready);
    QCOMPARE(view->source(), QUrl(MainSteamView::kPage));
    // Gives bindings and loaders that finish after the first frame time to report their warnings.
    QTest::qWait(300);
    QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));

    QCOMPARE(view->btnStatus(), Status::Setup);
    QCOMPARE(view->btnStateText(), QString("Start Game"));
    QVERIFY(view->btnEnableClicked());
    QCOMPARE(view->versison(), QStringLiteral("v%1").arg(qCommon::launcherVersion()));
    QVERIFY(view->enableSetting());
    QVERIFY(view->delEnableChanged());
    // Nothing in this test reports any progress, so both texts still have their starting values.
    QCOMPARE(view->downloadSpeed(), QString("0B/s"));
    QCOMPARE(view->remainingSize(), QString("(0%)"));

    // The page has no login, no quit question and no pre-download prompt.
    QVERIFY(!view->rootObject()->findChild<QQuickItem *>("loginLayer"));
    QVERIFY(!view->rootObject()->findChild<QQuickItem *>("quitLayer"));
    QVERIFY(!view->rootObject()->findChild<QQuickItem *>("spaceDialogLoader"));
    auto *button = view->rootObject()->findChild<QQuickItem *>("mainButton");
    // Only its existence is checked: the button may still be hidden until the page has a
    // background.
    QVERIFY(button);

    // The controller's first work starts the page.
    emit controller->sigFinishedDoid();
    // Read straight after the emit, without a wait, so the page has to be started within the
    // signal's own call.
    QVERIFY(view->isPageStarted());
}

// The window shows the main window's news page: the first work asks the service for it,
// and its pictures come through the image cache.
void TestMainSteamView::newsPageFromTheService()
{
    // The news tabs' backdrop lies beside the program, as the build installs it.
    const QString backdrop = QStringLiteral("/resource/image/information_bk.png");
    QFile installed(TestEnv::sourceDir() + QStringLiteral("/kestrun/resources/disk") + backdrop);
    QVERIFY(installed.open(QIODevice::ReadOnly));
    TestEnv::writeFile(w->env->appDir() + backdrop, installed.readAll());

    LogCapture log;
    makeController();
    QVERIFY(view->gamePageModel());
    // The spy is in place before the first work is triggered, so a scene change that arrives early
    // is counted as well.
    QSignalSpy scene(view->gamePageModel(), &GamePageModel::sceneDataChanged);
    emit controller->sigFinishedDoid();

    QQuickItem *root = view->rootObject();
    // Searches again on each call because an item may be created only after the news has arrived.
    // A missing item counts as not shown.
    auto shown = [root](const char *name) {
        auto *item = root->findChild<QQuickItem *>(QLatin1String(name));
        return item && item->isVisible();
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown("announcement"), kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(shown("socialBar"), kLongMs);
    // A background picture has come: the default background is gone for good.
    QTRY_VERIFY_WITH_TIMEOUT(scene.count() > 0, kLongMs);
    // Holds when the default background is hidden as well as when the item no longer exists.
    QTRY_VERIFY_WITH_TIMEOUT(!shown("defaultBackground"), kLongMs);
    QVERIFY(view->showGamePage());
    QVERIFY(shown("mainButton"));

    // A tab click reaches the stand-in service as the news tabs' interface event: for this
    // check the events go over the network instead of into the capture.
    CustomListModel *tabs = view->gamePageModel()->contentModel();
    QVERIFY(tabs && tabs->itemCount() > 0);
    // The first tab's entry id is the text expected in the event's extra field, which ties the
    // event to the tab that is clicked.
    const QString tabId = QString::number(tabs->element(0)->property("entryId").toInt());
    QQuickItem *tab = visualChild(view->contentItem(), QStringLiteral("tabButton0"));
    QVERIFY(tab);
    tallyhub::_curlfunc = nullptr;
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      tab->mapToScene(QPointF(tab->width() / 2, tab->height() / 2)).toPoint());
    // Polled by qWaitFor below. A failed request to the service counts as "not there yet" and is
    // tried again until the time runs out.
    const auto tabEventAtService = [this, &tabId] {
        QByteArray body;
        if (w->service->exchange("GET", QStringLiteral("/__control/telemetry"), QByteArray(), &body) != 200)
            return false;
        for (const QJsonValue &value : QJsonDocument::fromJson(body).object().value("events").toArray()) {
            // The world's telemetry client is not one the service signs for: what counts
            // here is the event that arrived, not its acceptance.
            const QJsonObject event = value.toObject().value("event").toObject();
            if (event.value("modelname").toString() == "adspace"
                && event.value("pagename").toString() == "tab" && event.value("actiontype").toString() == "click"
                && event.value("elementname").toString() == "tabbutton" && event.value("extra").toString() == tabId)
                return true;
        }
        return false;
    };
    // The result is kept and verified only after Telemetry::install() has put the capture back. A
    // QVERIFY here would leave the function on failure, and later tests would go on sending their
    // events over the network.
    const bool reached = QTest::qWaitFor(tabEventAtService, kLongMs);
    Telemetry::install();
    QVERIFY(reached);
    QVERIFY2(qmlWarnings(log).isEmpty(), qPrintable(qmlWarnings(log).join('\n')));
}

void TestMainSteamView::settingsFollowArea_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("global") << "GL" << true;
    QTest::newRow("CN") << "CN" << false;
    // The lower-case area has to give the same answer as "CN", so case must not matter in the
    // comparison.
    QTest::newRow("cn, any case") << "cn" << false;
}

void TestMainSteamView::settingsFollowArea()
{
    QFETCH(QString, area);
    QFETCH(bool, enabled);
    // Set and applied before the window exists, because the checks read the result right after it
    // is built.
    w->core.area = area;
    w->apply();
    makeController();
    // The property and the page's button are checked separately: the value may be right while the
    // page does not follow it.
    QCOMPARE(view->enableSetting(), enabled);
    auto *settings = view->rootObject()->findChild<QQuickItem *>("settingsButton");
    QVERIFY(settings);
    QCOMPARE(settings->isVisible(), enabled);
}

void TestMainSteamView::pressInOtherStatusOnlyLogs_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("Play") << int(Status::Play);
    QTest::newRow("Waiting") << int(Status::Waiting);
    QTest::newRow("StartDownload") << int(Status::StartDownload);
    QTest::newRow("Paused") << int(Status::Paused);
}

void TestMainSteamView::pressInOtherStatusOnlyLogs()
{
    QFETCH(int, status);
    // With the game fully installed, only the button's status can be what holds the start back.
    QVERIFY(w->install(10, 5));
    makeController();
    view->onSyncBtnStatus(Status(status));
    Telemetry::clear();
    LogCapture log;

    // The signal is emitted directly, so the press reaches the window even in a status where the
    // page would not pass a click on.
    emit view->sigClicked();
    QVERIFY(log.has(QtWarningMsg, "GameBtn Status error."));
    QCOMPARE(view->btnStatus(), Status(status));
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
    // A start is not visible at once, so a game launched by mistake gets 300 ms to appear before
    // the check.
    QTest::qWait(300);
    QVERIFY(!gameRuns());
    QCOMPARE(Telemetry::count("rungame"), 0);
}

void TestMainSteamView::startGameAndComeBack()
{
    QVERIFY(w->install(10, 5));
    makeController();
    Telemetry::clear();
    QSignalSpy statuses(view, &MainSteamView::btnStatusChanged);

    // A click on the page's button: checked, started detached, the window out of the way.
    auto *button = view->rootObject()->findChild<QQuickItem *>("mainButton");
    QVERIFY(button);
    // Shown once the news page has its background, or by the window's fallback.
    QTRY_VERIFY_WITH_TIMEOUT(button->isVisible(), kLongMs);
    // Mouse events take window coordinates, so the button's centre is mapped from its own
    // coordinates to the scene.
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centre);

    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    QVERIFY(!view->isVisible());
    QCOMPARE(view->btnStateText(), QString("Game Running"));
    QVERIFY(QFileInfo::exists(w->gameDir + "/productVersion.json"));
    QTRY_VERIFY_WITH_TIMEOUT(gameRuns(), kLongMs);
    // Code 0 with an empty extra text marks success for both events; the tests of failed starts
    // expect -1 and a reason instead.
    QTRY_VERIFY(hasEvent("rungame", 0, QString()));
    QTRY_VERIFY(hasEvent("firstrungame", 0, QString()));
    QVERIFY(view->processWatchTimer());

    // Still running after two scans: nothing changes.
    QTest::qWait(4500);
    // The 4500 ms cover two looks of the watch, 2000 ms apart, with 500 ms to spare.
    QCOMPARE(view->btnStatus(), Status::Play);

    // Ended without a restart marker: the window comes back at once, with no game sync.
    qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    // Checked without a further wait: the window has to be back by the time the status reads
    // Setup.
    QVERIFY(view->isVisible());
    QCOMPARE(view->btnStateText(), QString("Start Game"));
    QVERIFY(!view->processWatchTimer());
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/patchlist").size(), 0);
}

void TestMainSteamView::restartMarkerGivesGraceTime()
{
    QVERIFY(w->install(10, 5));
    // A marker left from before is not taken for this run's restart.
    TestEnv::writeFile(marker(), "old");
    makeController();
    view->onBtnClicked();
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    // The old marker is gone once Play shows. If it stayed, the first end of the game would look
    // like a restart.
    QVERIFY(!QFileInfo::exists(marker()));
    QTRY_VERIFY_WITH_TIMEOUT(gameRuns(), kLongMs);

    // The game restarts through the store: it leaves its marker and is back in time.
    TestEnv::writeFile(marker(), "restart");
    // The marker is written before the game is killed. In the other order the watch could look in
    // between, find neither game nor marker, and go straight back to "Start Game".
    qCommon::killAllGameProcess({world::kMainExe, world::kShippingExe}, w->gameDir);
    QTRY_VERIFY_WITH_TIMEOUT(view->isGraceRunning(), kLongMs);
    // The marker is used up when the grace time starts, so the next end of the game needs a new
    // one to count as a restart.
    QVERIFY(!QFileInfo::exists(marker()));
    QCOMPARE(view->btnStatus(), Status::Play);
    QCOMPARE(view->btnStateText(), QString("Game Running"));
    QVERIFY(!view->isVisible());
    // Plays the part of the store bringing the game back. The window has no handle on this process
    // and can notice it only by scanning.
    QVERIFY(startGameByHand());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isGraceRunning(), kLongMs);
    QCOMPARE(view->btnStatus(), Status::Play);
    QVERIFY(!view->isVisible());

    // Again, and this time it does not come back: "Start Game" after the grace time.
    TestEnv::writeFile(marker(), "restart");
    // The running game is now the one started by hand, so it is ended through its own handle.
    game->kill();
    game->waitForFinished(10000);
    QTRY_VERIFY_WITH_TIMEOUT(view->isGraceRunning(), kLongMs);
    QElapsedTimer since;
    since.start();
    QVERIFY(!QFileInfo::exists(marker()));
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    // The clock starts when the test notices the grace time, not when it begins, so it measures a
    // little less than the full time. If the test notices 300 ms late, the reading is about 300 ms
    // short; 2500 ms are allowed for this.
    QVERIFY(since.elapsed() >= MainSteamView::kRestartGraceMs - 2500);
    QVERIFY(view->isVisible());
    QVERIFY(!view->isGraceRunning());
    QVERIFY(!view->processWatchTimer());
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/patchlist").size(), 0);
}

void TestMainSteamView::preStartCheckFails()
{
    // Only the main program: the shipping executable the check asks for is missing.
    QVERIFY(w->installProgram(world::kMainExe));
    // Both version files are in place, which leaves the missing executable as the only reason for
    // the check to fail.
    w->writeProductDb(10);
    w->writeAssetVersion(5);
    makeController();
    Telemetry::clear();
    LogCapture log;

    view->onBtnClicked();
    // The check runs inside the click handler, so the status, the log and the prompt can be read
    // without waiting.
    QCOMPARE(view->btnStatus(), Status::Setup);
    QVERIFY(log.has(QtWarningMsg, "MainSteamView::checkSetupGame failed."));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(PromptHelper::kPromptSource));
    QCOMPARE(PromptHelper::instance()->contentString(), QString("Launcher Verify Failed"));
    QCOMPARE(PromptHelper::instance()->okString(), QString("OK"));
    QCOMPARE(PromptHelper::instance()->cancelString(), QString("Later"));
    // Only the telemetry event is waited for. It carries -1 and the reason as its extra text.
    QTRY_VERIFY(hasEvent("rungame", -1, QString::fromUtf8("找不到游戏EXE")));
    QTest::qWait(300);
    QVERIFY(!gameRuns());
    QVERIFY(view->isVisible());
}

void TestMainSteamView::detachedStartFails()
{
    // Everything the check asks for is there, but the main program cannot run.
    QVERIFY(w->install(10, 5));
    // The file exists, so the check before the start passes; its content is no program, so the
    // failure comes from the start itself.
    TestEnv::writeFile(w->gameDir + "/" + world::kMainExe, "not a program");
    makeController();
    Telemetry::clear();

    view->onBtnClicked();
    QCOMPARE(view->btnStatus(), Status::Setup);
    QVERIFY(view->isVisible());
    QVERIFY(!view->processWatchTimer());
    QCOMPARE(PromptHelper::instance()->contentString(), QString("Game Resources Damaged"));
    const QString text = QString::fromUtf8("启动游戏进程失败");
    // Unlike a failed check, where only "rungame" is looked for, a failed start has to report both
    // events with the same reason.
    QTRY_VERIFY(hasEvent("rungame", -1, text));
    QTRY_VERIFY(hasEvent("firstrungame", -1, text));
    QVERIFY(qCommon::getConfigBool("Other", "firstrun"));
}

void TestMainSteamView::gameGoneSignal()
{
    QVERIFY(w->install(10, 5));
    QVERIFY(startGameByHand());
    makeController();
    // The game was not started through the window, so Play is set by hand; the signal's handler
    // acts only in that status.
    view->onSyncBtnStatus(Status::Play);
    view->hide();
    QSignalSpy stops(GlobalSignals::instance(), &GlobalSignals::sigStopCheckProcess);

    // Seen running: nothing happens.
    emit GlobalSignals::instance()->sigProcessExists(true);
    // A stop request would end the process check, so none may be sent while the game is reported
    // as running.
    QCOMPARE(stops.count(), 0);
    QCOMPARE(view->btnStatus(), Status::Play);

    emit GlobalSignals::instance()->sigProcessExists(false);
    QCOMPARE(stops.count(), 1);
    QCOMPARE(view->btnStatus(), Status::Setup);
    QTRY_VERIFY_WITH_TIMEOUT(!gameRuns(), kLongMs);
    QVERIFY(view->isVisible());
    // Not playing any more: a repeat changes nothing.
    emit GlobalSignals::instance()->sigProcessExists(false);
    QCOMPARE(stops.count(), 1);
}

void TestMainSteamView::exitGameFromMenu()
{
    QVERIFY(w->install(10, 5));
    QVERIFY(startGameByHand());
    TestEnv::writeFile(marker(), "restart");
    makeController();

    // The entry only opens the question; what happens to the game depends on which signal the
    // prompt sends afterwards.
    view->onMenuBtnClicked(MainSteamView::kMenuExitGame);
    QCOMPARE(PromptHelper::instance()->titleString(), QString("Exit The Game"));
    QCOMPARE(PromptHelper::instance()->contentString(),
             QString("Exiting Will Close Lumivale. Are You Sure You Want To Exit"));
    QCOMPARE(PromptHelper::instance()->okString(), QString("Exit Game"));
    QCOMPARE(PromptHelper::instance()->cancelString(), QString("Cancel"));

    // Cancelled: the game goes on.
    emit PromptHelper::instance()->sigRejected();
    // An exit started by mistake would take a moment to show, so the game is given 300 ms before
    // it is checked.
    QTest::qWait(300);
    QVERIFY(gameRuns());
    QVERIFY(QFileInfo::exists(marker()));

    LogCapture log;
    // The first question was answered by the rejection, so the entry is chosen again to ask anew.
    view->onMenuBtnClicked(MainSteamView::kMenuExitGame);
    emit PromptHelper::instance()->sigAccepted();
    QVERIFY(log.has(QtInfoMsg, "the user is exiting the game"));
    QTRY_VERIFY_WITH_TIMEOUT(!gameRuns(), kLongMs);
    // An exit the player asked for must not look like a restart, so the marker goes along with the
    // game.
    QVERIFY(!QFileInfo::exists(marker()));
}

void TestMainSteamView::otherMenuEntriesDoNothing()
{
    QVERIFY(w->install(10, 5));
    QVERIFY(startGameByHand());
    TestEnv::writeFile(marker(), "restart");
    makeController();
    // The running game and its marker are there to make a wrong reaction visible: an id mistaken
    // for the exit entry would open the question.
    for (int id : {0, 1, 2, 3, 6, -1}) {
        view->onMenuBtnClicked(id);
        QVERIFY2(QMLCppUtils::instance()->modalDialogSource().isEmpty(), qPrintable(QString::number(id)));
    }
    QTest::qWait(300);
    QVERIFY(gameRuns());
    QVERIFY(QFileInfo::exists(marker()));
}

void TestMainSteamView::openInstallationLocation_data()
{
    QTest::addColumn<bool>("desktopRefuses");
    QTest::newRow("opened") << false;
    QTest::newRow("the desktop cannot open it") << true;
}

void TestMainSteamView::openInstallationLocation()
{
    QFETCH(bool, desktopRefuses);
    // Put in place before the entry is chosen, so the request to open the folder is recorded here
    // and can be made to fail.
    UrlCatcher urls;
    if (desktopRefuses)
        urls.refuse("file");
    makeController();
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    view->onMenuBtnClicked(MainSteamView::kMenuOpenGameDir);
    if (!desktopRefuses) {
        QCOMPARE(urls.opened.size(), 1);
        // The expected address ends in a slash because the folder is passed as one.
        QCOMPARE(urls.opened.first(), QUrl::fromLocalFile(w->gameDir + "/"));
    } else {
        QVERIFY(urls.opened.isEmpty());
    }
    // Whether or not the folder opened, this entry shows no toast and no page.
    QCoreApplication::processEvents();
    // The events processed just before would deliver a queued toast, so a count of 0 also covers a
    // delayed one.
    QCOMPARE(toasts.count(), 0);
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
}

void TestMainSteamView::quitsWithoutAsking()
{
    makeController();
    QSignalSpy quits(view, &FramelessQuickWindow::sigQuitApp);
    view->onRequestQuit();
    // On the next turn of the loop, with no question and no trip to the tray.
    QCOMPARE(quits.count(), 0);
    QVERIFY(quits.wait(5000));
    QCOMPARE(quits.count(), 1);
    QVERIFY(view->isVisible());
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());

    // The window system's close button does the same and leaves the window as it is.
    QCloseEvent close;
    QCoreApplication::sendEvent(view, &close);
    // Refusing the event keeps the window open; quitting is left to the signal, which brings the
    // count from 1 to 2.
    QVERIFY(!close.isAccepted());
    QTRY_COMPARE_WITH_TIMEOUT(quits.count(), 2, 5000);
    QVERIFY(view->isVisible());
}

void TestMainSteamView::updateRequestIsHarmless()
{
    makeController();
    LogCapture log;
    // Called by name through the meta-object system, as QML would do it. This returns false if the
    // window has no such invokable method.
    QVERIFY(QMetaObject::invokeMethod(view, "beginToUpdate"));
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
    QVERIFY(qmlWarnings(log).isEmpty());
}

// Each row is resolved against the game folder /games/lumi. A text is either a web address, a path
// inside that folder, or refused with an empty URL.
void TestMainSteamView::linksResolve_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");   // empty: refused
    QTest::addColumn<bool>("web");

    QTest::newRow("web") << "https://example.org/news?id=1" << "https://example.org/news?id=1" << true;
    // Scheme and host are put into lower case while the path keeps its capital A, because case can
    // matter in a path.
    QTest::newRow("web in capitals") << "HTTP://Example.org/A" << "http://example.org/A" << true;
    QTest::newRow("game folder") << "/" << "file:///games/lumi" << false;
    QTest::newRow("path in the game") << "/docs" << "file:///games/lumi/docs" << false;
    // /games/lumi/docs/../manual reduces to /games/lumi/manual, which is still inside the folder.
    // The limit applies to the reduced path, not to the mere presence of dots.
    QTest::newRow("dots that stay inside") << "/docs/../manual" << "file:///games/lumi/manual" << false;
    // Two steps up from /games/lumi reach the root, so the path becomes /etc/passwd and is
    // refused.
    QTest::newRow("dots that leave") << "/../../etc/passwd" << "" << false;
    // This reduces to /games/lumi-other, which begins with the same characters as /games/lumi but
    // is a different folder. A plain prefix comparison without the separating slash would let it
    // through.
    QTest::newRow("sibling with the same prefix") << "/../lumi-other" << "" << false;
    QTest::newRow("relative path") << "docs" << "file:///games/lumi/docs" << false;
    // A slash is put between folder and text. Without it the result would be /games/lumi-other,
    // outside the folder.
    QTest::newRow("sibling without a slash") << "-other" << "file:///games/lumi/-other" << false;
    // A scheme other than the web ones gets no special meaning: the whole text becomes a file name
    // below the game folder.
    QTest::newRow("other scheme is a path") << "javascript:alert(1)" << "file:///games/lumi/javascript:alert(1)"
                                             << false;
}

void TestMainSteamView::linksResolve()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QFETCH(bool, web);
    const windowLinks::Link link = windowLinks::resolve(text, "/games/lumi");
    // A refused link has an empty URL, whose text equals the empty string in the row.
    QCOMPARE(link.url.toString(), url);
    QCOMPARE(link.web, web);
}

QTEST_MAIN(TestMainSteamView)
#include "test-main-steam-view.moc"
