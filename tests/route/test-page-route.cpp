// The page route in the test process against the stand-in service: the two start-up
// requests and their ccr, the device id settled with the risk service, the cleaner
// parameter, route 1 and route 2, and the route's lifetime.

#include "route/page-route.h"

#include "common/config/app-config.h"
#include "common/request/doid.h"
#include "common/request/request-result.h"
#include "ipc/ipc-server.h"
#include "route/vcontroller-factory.h"
#include "view/backend-controller.h"
#include "view/main-controller.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <wirelane.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

using world::LauncherWorld;
using world::Telemetry;

namespace {

const QString kAssigned = QStringLiteral("SERVICEASSIGNEDDOID0123456789ABC");

// Both arguments are QJsonValue so that a row can also pass a value of the wrong type. In a normal
// reply the value is a text that itself holds JSON, so the parameter is encoded twice.
QJsonObject parameterReply(const QJsonValue &key, const QJsonValue &value)
{
    return QJsonObject{{"code", 0},
                       {"info", "success"},
                       {"data", QJsonObject{{"gameConfigParameter", QJsonObject{{"key", key}, {"value", value}}}}}};
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a row starts
// with a new service, new configuration and no stored device id. A route must be destroyed before
// its test returns, since cleanup() then takes the service away.
class TestPageRoute : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startUpRequests_data();
    void startUpRequests();
    void deviceIdIsSettled_data();
    void deviceIdIsSettled();
    void newsPageDoesNotWaitForTheDeviceId();
    void cleanerParameter_data();
    void cleanerParameter();
    void cleanerParameterThroughTheRoute();
    void refusedCleanerParameterLeavesItOff();
    void mainRouteAndItsLifetime();
    void startOnlyRoute();
    void factoryMakesControllersWithoutParent();

private:
    std::unique_ptr<LauncherWorld> w;
};

void TestPageRoute::initTestCase()
{
    registerMainControllerTypes();
}

void TestPageRoute::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    // Without this, an id saved by an earlier row could turn a "none stored" case into a "stored"
    // one.
    qCommon::removeDoid();
}

void TestPageRoute::cleanup()
{
    // Controllers let go by a route are deleted later, not at once. Running the pending deletions
    // here destroys them while the service and configuration still exist, so this has to come
    // before w.reset().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

void TestPageRoute::startUpRequests_data()
{
    QTest::addColumn<QJsonObject>("bffScript");
    QTest::addColumn<QJsonObject>("riskScript");
    QTest::addColumn<bool>("bffPreset");
    QTest::addColumn<bool>("riskPreset");
    QTest::addColumn<bool>("bffState");    // what wirelane holds afterwards
    QTest::addColumn<bool>("riskState");

    const auto ok = [](const QJsonObject &data) {
        return QJsonObject{{"json", QJsonObject{{"code", 0}, {"info", "success"}, {"data", data}}}};
    };
    // A failing answer comes first; the other one later, so that when it has been handled
    // the failing one has been too.
    const QJsonObject refused{{"json", QJsonObject{{"code", 1001}, {"info", "busy"}}}};
    const QJsonObject serverError{{"status", 500}, {"raw", "down"}};
    const auto late = [](QJsonObject script) {
        script.insert("delay", 0.5);
        return script;
    };

    // The library is told the negation of ccr.
    QTest::newRow("ccr true") << ok({{"ccr", true}}) << ok({{"ccr", true}}) << true << true << false << false;
    QTest::newRow("ccr false") << ok({{"ccr", false}}) << ok({{"ccr", false}}) << false << false << true << true;
    // A missing ccr counts as false, so the library ends up with true, as in the row before.
    QTest::newRow("ccr absent") << ok({}) << ok({}) << false << false << true << true;
    // For the failing side the preset equals the expected state, false, because a failure must
    // change nothing. If the refusal were read as an answer without ccr, the state would become
    // true and the row would fail. The other side is preset to the opposite of its result, so its
    // change can be seen.
    QTest::newRow("account refused") << refused << late(ok({{"ccr", true}})) << false << true << false << false;
    QTest::newRow("risk server error") << late(ok({{"ccr", true}})) << serverError << true << false << false << false;
}

void TestPageRoute::startUpRequests()
{
    QFETCH(QJsonObject, bffScript);
    QFETCH(QJsonObject, riskScript);
    QFETCH(bool, bffPreset);
    QFETCH(bool, riskPreset);
    QFETCH(bool, bffState);
    QFETCH(bool, riskState);

    // Method and path are added here, so the rows describe only the answers.
    bffScript.insert("method", "POST");
    bffScript.insert("path", "/v1/user/common/init");
    riskScript.insert("method", "POST");
    riskScript.insert("path", "/v1/risk/biz/init");
    QVERIFY(w->service->script(bffScript));
    QVERIFY(w->service->script(riskScript));
    // Has to happen before the route is built, because its constructor already causes both
    // requests; no page is shown in this test.
    wirelane::resetBffAes(bffPreset);
    wirelane::resetRiskAes(riskPreset);

    PageRoute route;
    // Once constructed, the route already has an IPC server with a real port, while route number 0
    // and the null controller mean that no page has been chosen yet.
    QVERIFY(route.server());
    QVERIFY(route.server()->port() > 0);
    QCOMPARE(route.currentRouteNumber(), 0);
    QVERIFY(!route.currentController());

    // In a failing row one half is true from the start. With "account refused", for example, the
    // account state is already false, so the wait really ends when the late risk answer turns its
    // state from true to false.
    QTRY_VERIFY_WITH_TIMEOUT(wirelane::bffAesResetState() == bffState && wirelane::riskAesResetState() == riskState,
                             30000);
    // Whichever answer changes nothing has been handled by the time the late one has.
    QTest::qWait(100);
    // Checked again after the pause, to catch an answer that changes a state after the wait above
    // was satisfied.
    QCOMPARE(wirelane::bffAesResetState(), bffState);
    QCOMPARE(wirelane::riskAesResetState(), riskState);

    const QJsonArray common = w->service->requests("/v1/user/common/init");
    const QJsonArray biz = w->service->requests("/v1/risk/biz/init");
    // Exactly one request each: within this time a refused or failed answer leads to no second
    // attempt.
    QCOMPARE(common.size(), 1);
    QCOMPARE(biz.size(), 1);
    // Both start-up requests carry flag 0, unlike the parameter request, which
    // cleanerParameterThroughTheRoute() expects to carry 1.
    QCOMPARE(OperatorService::header(common.at(0).toObject(), "X-Flag"), QString("0"));
    QCOMPARE(OperatorService::header(biz.at(0).toObject(), "X-Flag"), QString("0"));
}

// The rows fix an order of preference: a stored id always wins; without one, the service's id is
// taken if the answer succeeds and contains one; otherwise the id the launcher offered is kept.
void TestPageRoute::deviceIdIsSettled_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonObject>("reply");
    QTest::addColumn<QString>("expected");   // "local": the id the launcher offered

    const QJsonObject assigned{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject{{"DOID", kAssigned}}}}}};
    const QJsonObject withoutId{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject()}}}};
    const QJsonObject serverError{{"status", 500}, {"raw", "down"}};
    // Carries an id next to its error code, so code that reads the data without checking the code
    // would adopt that id and fail the row.
    const QJsonObject refused{
        {"json", QJsonObject{{"code", 1001}, {"info", "busy"}, {"data", QJsonObject{{"DOID", kAssigned}}}}}};

    QTest::newRow("none stored, service assigns") << "" << assigned << kAssigned;
    // An answer without an id keeps the local id rather than an empty one.
    QTest::newRow("none stored, answer without id") << "" << withoutId << "local";
    QTest::newRow("none stored, server error") << "" << serverError << "local";
    QTest::newRow("none stored, refused") << "" << refused << "local";
    QTest::newRow("stored, service assigns another") << "STOREDDOID" << assigned << "STOREDDOID";
    QTest::newRow("stored, answer without id") << "STOREDDOID" << withoutId << "STOREDDOID";
    QTest::newRow("stored, server error") << "STOREDDOID" << serverError << "STOREDDOID";
    QTest::newRow("stored, refused") << "STOREDDOID" << refused << "STOREDDOID";
}

void TestPageRoute::deviceIdIsSettled()
{
    QFETCH(QString, stored);
    QFETCH(QJsonObject, reply);
    QFETCH(QString, expected);

    // An empty column means that nothing is stored, which is not the same as saving an empty id.
    if (!stored.isEmpty())
        qCommon::saveDoid(stored);
    reply.insert("method", "POST");
    reply.insert("path", "/v1/risk/hd/get");
    QVERIFY(w->service->script(reply));

    auto *route = new PageRoute;
    route->showPage(PageRoute::MainRoute);
    // The controller is fetched and the signal connected before the event loop runs again, so the
    // reply cannot be handled before the test is listening.
    auto *controller = qobject_cast<MainController *>(route->currentController());
    QVERIFY(controller);
    int finished = 0;
    bool windowStartedFirst = false;
    // Connected after the route's and the controller's own handlers, so it runs last.
    connect(controller, &VController::sigFinishedDoid, this, [&] {
        ++finished;
        // True only if a handler that ran earlier for this same signal has already started the
        // window's sync.
        windowStartedFirst = controller->mainView()->isSyncInFlight();
    });

    // The parameter request follows the device id; it carries the settled id.
    const QJsonArray parameter = w->waitForRequests("/v1/accessories/gameconfig/parameter");
    QCOMPARE(parameter.size(), 1);
    // Holds in the error rows too: the step finishes whatever the answer was, otherwise a failing
    // risk service would stop the start-up here.
    QCOMPARE(finished, 1);
    QVERIFY(windowStartedFirst);

    const QJsonArray offered = w->service->requests("/v1/risk/hd/get");
    QCOMPARE(offered.size(), 1);
    // With nothing stored, the launcher makes up an id that the row cannot know in advance, so it
    // is read from the request the service logged. With one stored, the launcher must offer
    // exactly that one.
    const QString local = offered.at(0)["json"]["third_device_id"]["sdk_DOID"].toString();
    QVERIFY(!local.isEmpty());
    if (!stored.isEmpty())
        QCOMPARE(local, stored);
    // From here on "local" stands for the id just read, so the checks below compare real ids.
    if (expected == "local")
        expected = local;

    // The settled id has to agree in three places: the store, the header of the next request and
    // the telemetry event.
    QCOMPARE(qCommon::readDoid(), expected);
    QCOMPARE(OperatorService::header(parameter.at(0).toObject(), "X-Doid"), expected);
    // The event travels separately from the parameter request and may come after it, hence the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("openlauncher"), 1, 30000);
    const QJsonObject open = Telemetry::events("openlauncher").first();
    QCOMPARE(open["actioncode"].toInt(), 0);
    QCOMPARE(open["extra"].toString(), QString());
    QCOMPARE(open["doid"].toString(), expected);

    delete route;
}

void TestPageRoute::newsPageDoesNotWaitForTheDeviceId()
{
    // The device-id registration is held: the service reads it and does not answer.
    QVERIFY(w->service->script(QJsonObject{{"method", "POST"}, {"path", "/v1/risk/hd/get"}, {"silence", true}}));

    auto *route = new PageRoute;
    route->showPage(PageRoute::MainRoute);
    auto *controller = qobject_cast<MainController *>(route->currentController());
    QVERIFY(controller);
    int finished = 0;
    connect(controller, &VController::sigFinishedDoid, this, [&] { ++finished; });

    // The news page is asked for while the registration is still unanswered.
    const QJsonArray news = w->waitForRequests("/v1/user/resource_entry");
    QCOMPARE(news.size(), 1);
    QCOMPARE(news.at(0)["json"]["resource_entry_code"].toString(), QString());
    // Secures the premise of the test: the registration has reached the service, so a count of
    // zero below means that the launcher is waiting, not that it has yet to ask.
    QVERIFY(!w->waitForRequests("/v1/risk/hd/get").isEmpty());
    QCOMPARE(finished, 0);
    // The request for the news page and the start of the page are separate steps; only the second
    // one waits for the device id.
    QVERIFY(!controller->mainView()->isPageStarted());
    QCOMPARE(Telemetry::count("openlauncher"), 0);

    // The registration ends (the held connection is closed); the window's first work then
    // runs without asking for the news page again.
    QVERIFY(w->service->reset());
    // A broken connection ends the step just like an error answer, so the signal still comes, and
    // only once.
    QTRY_COMPARE_WITH_TIMEOUT(finished, 1, 60000);
    QVERIFY(controller->mainView()->isPageStarted());
    // Waiting for this later request gives the window's first work time to run before the next
    // line looks for a repeated news request.
    QVERIFY(!w->waitForRequests("/v1/accessories/gameconfig/parameter").isEmpty());
    // Zero although one request was seen above: this relies on reset() having emptied the
    // service's log, so only requests made since then count.
    QCOMPARE(w->service->requests("/v1/user/resource_entry").size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("openlauncher"), 1, 30000);

    delete route;
}

// A reply is valid when the HTTP status and the code report success, the key matches exactly and
// the value is a text holding a JSON object. In valid rows -1 means that no usable spacing was
// given; in invalid rows the last two columns are fillers that the test does not read.
void TestPageRoute::cleanerParameter_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("abnormalcheck");
    QTest::addColumn<int>("waitreportsecond");

    const QString key = "cleanup_leftover_processes";
    QTest::newRow("on, default spacing") << 200 << parameterReply(key, R"({"abnormalcheck":true})") << true << true
                                         << -1;
    QTest::newRow("on, 30 s") << 200 << parameterReply(key, R"({"abnormalcheck":true,"waitreportsecond":30})")
                              << true << true << 30;
    // The spacing is still parsed and kept at 30 while the switch is off.
    QTest::newRow("off whatever the spacing")
        << 200 << parameterReply(key, R"({"abnormalcheck":false,"waitreportsecond":30})") << true << false << 30;
    // A member of the wrong type does not reject the whole parameter but falls back to its
    // default: -1 for the spacing here, false for the switch in the next row.
    QTest::newRow("spacing as text") << 200 << parameterReply(key, R"({"abnormalcheck":true,"waitreportsecond":"30"})")
                                     << true << true << -1;
    QTest::newRow("switch as text") << 200 << parameterReply(key, R"({"abnormalcheck":"true"})") << true << false
                                    << -1;
    QTest::newRow("array text") << 200 << parameterReply(key, R"([{"abnormalcheck":true}])") << false << false << 0;
    QTest::newRow("not JSON") << 200 << parameterReply(key, "abnormalcheck=true") << false << false << 0;
    QTest::newRow("value not a text") << 200 << parameterReply(key, QJsonObject{{"abnormalcheck", true}}) << false
                                      << false << 0;
    // Differs from the real key only in upper and lower case.
    QTest::newRow("other key") << 200 << parameterReply("Cleanup_Leftover_Processes", R"({"abnormalcheck":true})")
                               << false << false << 0;
    QJsonObject refused = parameterReply(key, R"({"abnormalcheck":true})");
    // The rest of the body stays valid, so the code alone must cause the rejection.
    refused["code"] = 1001;
    QTest::newRow("refused") << 200 << refused << false << false << 0;
    // The mirror case: the body reports success, and only the HTTP status is wrong.
    QTest::newRow("server error") << 500 << parameterReply(key, R"({"abnormalcheck":true})") << false << false << 0;
}

void TestPageRoute::cleanerParameter()
{
    QFETCH(int, code);
    QFETCH(QJsonObject, body);
    QFETCH(bool, valid);
    // The parser is static and takes a ready-made result, so these rows need neither a route nor a
    // request.
    const auto parsed = PageRoute::parseCleanerParameter(RequestResult(code, QJsonDocument(body).toJson()));
    QCOMPARE(bool(parsed), valid);
    // An invalid result holds no value and must not be dereferenced.
    if (valid) {
        QTEST(parsed->abnormalcheck, "abnormalcheck");
        QTEST(parsed->waitreportsecond, "waitreportsecond");
    }
}

void TestPageRoute::cleanerParameterThroughTheRoute()
{
    QVERIFY(w->setState({{"parameter", QJsonObject{{"abnormalcheck", true}, {"waitreportsecond", 30}}}}));
    // Created before the route, so that the log line written when the parameter arrives is caught.
    LogCapture log;
    PageRoute route;
    route.showPage(PageRoute::MainRoute);
    // The value stays empty until the device id is settled and the parameter request that follows
    // it has been answered.
    QTRY_VERIFY_WITH_TIMEOUT(route.cleanerParameter().has_value(), 30000);
    QCOMPARE(route.cleanerParameter()->abnormalcheck, true);
    QCOMPARE(route.cleanerParameter()->waitreportsecond, 30);
    QVERIFY(log.has(QtInfoMsg, "q7 abnormalcheck: true waitreportsecond: 30"));
    const QJsonArray sent = w->service->requests("/v1/accessories/gameconfig/parameter");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0)["json"]["key"].toString(), QString("cleanup_leftover_processes"));
    QCOMPARE(OperatorService::header(sent.at(0).toObject(), "X-Flag"), QString("1"));
}

void TestPageRoute::refusedCleanerParameterLeavesItOff()
{
    // The text is valid JSON but an array, not an object, so the whole reply is unusable although
    // its code reports success.
    QVERIFY(w->service->script({{"method", "POST"},
                                {"path", "/v1/accessories/gameconfig/parameter"},
                                {"json", parameterReply("cleanup_leftover_processes", "[1, 2]")}}));
    LogCapture log;
    PageRoute route;
    route.showPage(PageRoute::MainRoute);
    QCOMPARE(w->waitForRequests("/v1/accessories/gameconfig/parameter").size(), 1);
    // The logged request proves only that the service was asked; the pause gives the launcher time
    // to handle the answer before the test concludes that nothing was set.
    QTest::qWait(500);
    QVERIFY(!route.cleanerParameter().has_value());
    QVERIFY(log.messagesStartingWith("q7 abnormalcheck:").isEmpty());
}

void TestPageRoute::mainRouteAndItsLifetime()
{
    // Made with new because the test needs to choose the moment of its end and look at what
    // survives it.
    auto *route = new PageRoute;
    // Without "-skiplauncher": route 1.
    route->startRoute(false);
    QCOMPARE(route->currentRouteNumber(), int(PageRoute::MainRoute));
    // A QPointer turns null when its object is destroyed, so the test can watch deletions without
    // touching freed memory.
    QPointer<MainController> controller = qobject_cast<MainController *>(route->currentController());
    QVERIFY(controller);
    // No parent would delete it, so its lifetime depends on the route alone.
    QVERIFY(!controller->parent());
    QPointer<MainView> view = controller->mainView();
    // The window is shown at once.
    QTRY_VERIFY(view->isVisible());

    // A second launcher's "show" brings it back.
    view->hide();
    QVERIFY(!view->isVisible());
    route->showCurrentView();
    QTRY_VERIFY(view->isVisible());

    // Showing a page again replaces the controller; the old one goes on a later turn.
    route->showPage(PageRoute::MainRoute);
    QPointer<MainController> second = qobject_cast<MainController *>(route->currentController());
    QVERIFY(second && second != controller);
    // The replaced controller must still be alive here, so a page change requested from one of its
    // own handlers does not destroy it in the middle of a call.
    QVERIFY(controller);
    // Runs the pending deletions now; the test function has not returned to the event loop that
    // would otherwise do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!controller);
    // Waited for rather than checked at once, since the window may need another turn after its
    // controller has gone.
    QTRY_VERIFY(!view);

    // The route's end: the IPC server goes at once, the controller on a later turn.
    QPointer<IPCServer> server = route->server();
    // The server pointer has to be taken before this, as the route cannot be asked for it
    // afterwards.
    delete route;
    QVERIFY(!server);
    QVERIFY(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!second);
}

void TestPageRoute::startOnlyRoute()
{
    // Route 2: no window; the game starts on the first turn and the launcher quits.
    QVERIFY(w->install(12, 3));
    // Put there so that the check after the run can show that starting the game removes it.
    TestEnv::writeFile(w->gameDir + "/" + world::kRbflag, "1");
    const QString recordFile = w->env->path() + "/game-record.jsonl";
    // Passed through the environment, which the started game inherits: the file to write its
    // record to, and a script that makes it exit at once.
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_STEPS_MAIN", "exit 0");
    QTimer watch;   // a failure box would block: close it, the checks below then fail
    connect(&watch, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    watch.start(20);
    bool timedOut = false;
    // Without this limit a launcher that never quits would hang exec() for good. The flag tells
    // the two ways of leaving the loop apart.
    QTimer::singleShot(60000, this, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });

    auto *route = new PageRoute;
    route->showPage(PageRoute::BackendRoute);
    QCOMPARE(route->currentRouteNumber(), int(PageRoute::BackendRoute));
    QVERIFY(qobject_cast<BackendController *>(route->currentController()));
    // Looked at before the event loop starts, so this covers windows made while the route is being
    // set up.
    for (QWindow *window : QGuiApplication::topLevelWindows())
        QVERIFY(!qobject_cast<MainView *>(window));
    // The start of the game waits for this loop's first turn; the loop ends when the launcher
    // quits or the limit above strikes.
    QCoreApplication::exec();
    // Removed at once, so that programs started by later tests do not inherit these settings.
    qunsetenv("GAME_STUB_RECORD");
    qunsetenv("GAME_STUB_STEPS_MAIN");
    QVERIFY(!timedOut);

    // The game is a separate process, and its record may appear only after the launcher has left
    // the loop.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(recordFile), 30000);
    QVERIFY(!QFile::exists(w->gameDir + "/" + world::kRbflag));
    // The device id is still registered for this run.
    QCOMPARE(w->waitForRequests("/v1/risk/hd/get").size(), 1);
    delete route;
}

void TestPageRoute::factoryMakesControllersWithoutParent()
{
    auto factory = std::make_shared<VControllerFactoryProxy<MainController>>();
    // Called through the base type, as by a caller that does not know which controller it gets.
    VControllerFactoryBase *base = factory.get();
    // The caller owns the result: with no parent set, nothing else would delete it.
    std::unique_ptr<VController> made(base->create());
    QVERIFY(qobject_cast<MainController *>(made.get()));
    QVERIFY(!made->parent());
    made.reset();
    // Carries out deletions that the controller's destructor may have posted, while the test's
    // world still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestPageRoute)
#include "test-page-route.moc"
