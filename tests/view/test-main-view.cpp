// The main window on its own (no engine behind it): the game button's text, enabled state
// and page per status, the game-information sync against the stand-in service, the press,
// the result of a player's update check, construction and the delete entry.

#include "view/main-view.h"

#include "common/config/app-config.h"
#include "common/global-signals.h"
#include "common/request/http-helper.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-dialog.h"
#include "dialog/prompt-helper.h"
#include "dialog/prompt-pre-download-dialog.h"
#include "dialog/prompt-quit-dialog.h"
#include "game/game-page-model.h"
#include "game/game-pre-download.h"
#include "view/setting-model.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

using world::LauncherWorld;
using world::Telemetry;
using Status = GameBtn::Status;

namespace {

// The sync sends both of its requests, the audit and the patch list, to this one path. A count of
// requests here therefore covers both, and the scripts below need the body to tell them apart.
const QString kPatchListPath = QStringLiteral("/v1/accessories/gameconfig/patchlist");
const QString kLauncherCheckPath = QStringLiteral("/v1/accessories/gameconfig/checklauncherpkgupdate");

// Finds an item by its objectName at any depth below the page's root. It returns null when no page
// is loaded or no item has the name; most callers use the result at once, so a renamed item in the
// page stops the test there.
QQuickItem *pageItem(MainView *view, const char *name)
{
    return view->rootObject() ? view->rootObject()->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
}

// The service's answers for the sync: the audit request is told apart by its body.
QJsonObject auditScript(const QJsonObject &reply)
{
    // The script answers once and is then used up, so a further audit request would not get this
    // reply again.
    return {{"method", "POST"}, {"path", kPatchListPath}, {"body_contains", "apk_version"}, {"json", reply}, {"times", 1}};
}
QJsonObject patchListScript(const QJsonObject &reply)
{
    // The quotes are part of the match: the body must hold the JSON key "env", not just those
    // three letters somewhere in a value.
    return {{"method", "POST"}, {"path", kPatchListPath}, {"body_contains", "\"env\""}, {"json", reply}, {"times", 1}};
}
// Wraps a payload the way the service answers. A zero code means success; a failing answer is
// built with a null data value, a non-zero code and the info text that ends up in the toast.
QJsonObject envelope(const QJsonValue &data, int code = 0, const QString &info = QStringLiteral("success"))
{
    return {{"code", code}, {"info", info}, {"data", data}, {"request_id", "r-1"}};
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows of the slot it is named after. init() and cleanup() run around each row, so no row sees
// the window or the world of another.
class TestMainView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void beforeTheFirstAnswer();
    void buttonPerStatus_data();
    void buttonPerStatus();
    void waitingKeepsTheText();
    void syncOutcome_data();
    void syncOutcome();
    void secondSyncIsRefused();
    void pressDispatch_data();
    void pressDispatch();
    void updateCheckResult_data();
    void updateCheckResult();
    void updateGameResumesOrSyncs();
    void construction();
    void testAccountEditionStartsLoggedOut();
    void deleteEntryFollowsStateAndPreDownload_data();
    void deleteEntryFollowsStateAndPreDownload();
    void closing_data();
    void closing();
    void missingModalPageFreesTheWindow();
    void spaceQuestionIsMadeWhenFirstAsked();
    void windowStaysOnTheScreen();
    void oneRuleForEveryState_data();
    void oneRuleForEveryState();
    void idleWindowRendersNothing();
    void animationRunsOnlyWhileShown();
    void toastGivesWayToThePromptSayingTheSame();
    void newsPageCompleteOnceItsPicturesShow();

private:
    // Builds the window, loads its page and stores it in view. It overwrites the pointer without
    // deleting an earlier window, so a test that wants a second one must delete the first.
    MainView *makeView();

    // The window talks to this world's service and configuration, so the world has to outlive it;
    // cleanup() keeps that order.
    std::unique_ptr<LauncherWorld> w;
    // Owned by the fixture through a plain pointer and null whenever no window exists. Some tests
    // delete it themselves and then set it to null, so that cleanup() does not delete it twice.
    MainView *view = nullptr;
};

void TestMainView::initTestCase()
{
    // Registration holds for the whole process, so once is enough, but it must come before the
    // first page is loaded.
    registerUiTypes();
}

void TestMainView::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
}

void TestMainView::cleanup()
{
    // The order matters: the window goes first, then what it left open or queued for deletion, and
    // the world last. A test that built no window leaves null here, which delete accepts.
    delete view;
    view = nullptr;
    // The helper is a singleton and survives the window. A modal page left open by one test would
    // otherwise still be set when the next window loads.
    QMLCppUtils::instance()->closeModalDialog();
    // Objects given to deleteLater() wait for the event loop. They are destroyed here, while the
    // world they may still use exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

MainView *TestMainView::makeView()
{
    // No parent, so only the fixture deletes the window. The constructor does not load the page;
    // rootObject() and pageItem() are of use only after the second call.
    view = new MainView(nullptr);
    view->loadMainQml();
    return view;
}

void TestMainView::beforeTheFirstAnswer()
{
    makeView();
    QVERIFY(view->rootObject());
    QCOMPARE(view->btnStatus(), Status::StartDownload);
    QCOMPARE(view->btnStateText(), QString("Download Now"));
    // The state alone would allow a press: gameButton::isPressable(StartDownload) is true in the
    // rule table below. The enabled flag is kept apart from the state and stays false until the
    // first status arrives.
    QVERIFY(!view->btnEnableClicked());
    QCOMPARE(view->downloadSpeed(), QString("0B/s"));
    QCOMPARE(view->remainingSize(), QString("(0%)"));
    QVERIFY(view->delEnableChanged());

    QQuickItem *button = pageItem(view, "mainButton");
    QVERIFY(button);
    QVERIFY(!button->isEnabled());
    QCOMPARE(pageItem(view, "buttonLabel")->property("text").toString(), QString("Download Now"));
    // The label starts empty and follows the property once it is set, with no reload of the page.
    QCOMPARE(pageItem(view, "versionText")->property("text").toString(), QString());
    view->setVersison("v1.2.5");
    QCOMPARE(pageItem(view, "versionText")->property("text").toString(), QString("v1.2.5"));
}

// Waiting and Play have no row here, because what they show depends on more than the state;
// waitingKeepsTheText() covers them.
void TestMainView::buttonPerStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("progress");   // the progress cover and the download box show

    QTest::newRow("Invalid") << int(Status::Invalid) << "Download Now" << true << false;
    QTest::newRow("Paused") << int(Status::Paused) << "Resume" << true << true;
    QTest::newRow("StartDownload") << int(Status::StartDownload) << "Download Now" << true << false;
    QTest::newRow("DownloadStarted") << int(Status::DownloadStarted) << "Pause" << true << true;
    QTest::newRow("CheckMd5Started") << int(Status::CheckMd5Started) << "Pause" << true << true;
    QTest::newRow("UncompressStarted") << int(Status::UncompressStarted) << "Pause" << true << true;
    QTest::newRow("DependencyStarted") << int(Status::DependencyStarted) << "Pause" << true << true;
    QTest::newRow("StartBackendUpdate") << int(Status::StartBackendUpdate) << "Game Update" << true << false;
    QTest::newRow("BackendUpdateStarted") << int(Status::BackendUpdateStarted) << "Pause" << true << true;
    // The one row that shows progress and yet takes no press, which is why enabled and progress
    // are separate columns.
    QTest::newRow("BackendVerifyStarted") << int(Status::BackendVerifyStarted) << "Checking Resources" << false << true;
    QTest::newRow("Setup") << int(Status::Setup) << "Start Game" << true << false;
}

void TestMainView::buttonPerStatus()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(bool, enabled);
    QFETCH(bool, progress);

    makeView();
    // The news page shows its progress once its first background is ready.
    emit view->gamePageModel()->sceneDataChanged();
    // Speed, tips and progress are set before the state changes, so that the checks can tell a
    // value the window kept from one that the change to Paused replaced.
    view->setDownloadSpeed("1.00MB/s");
    view->setDownloadInfoTipsShow(true);
    view->setProgressValue(0.25);
    // Passing through another state first, so that every row is a change.
    view->onSyncBtnStatus(Status(status) == Status::Invalid ? Status::Setup : Status::Invalid);
    view->onSyncBtnStatus(Status(status));

    QCOMPARE(view->btnStatus(), Status(status));
    QCOMPARE(view->btnStateText(), text);
    QCOMPARE(view->btnEnableClicked(), enabled);
    // Pausing replaces the speed with a dash and hides the tips. Any other state in the table
    // leaves both as they were set above.
    const bool paused = Status(status) == Status::Paused;
    QCOMPARE(view->downloadSpeed(), paused ? QString("-") : QString("1.00MB/s"));
    QCOMPARE(view->downloadInfoTipsShow(), !paused);

    // The page shows what the window holds.
    QCOMPARE(pageItem(view, "buttonLabel")->property("text").toString(), text);
    QCOMPARE(pageItem(view, "mainButton")->isEnabled(), enabled);
    // Each state looks like what it does: grey only for a button that takes no press (the
    // game's own verification); a button that pauses keeps its gold face, what is still to
    // do darkened.
    QCOMPARE(pageItem(view, "disabledShade")->isVisible(), !enabled);
    // The shade and the cover follow progress and not the enabled flag, so BackendVerifyStarted
    // shows them together with the grey shade.
    QCOMPARE(pageItem(view, "remainingShade")->isVisible(), progress);
    QCOMPARE(pageItem(view, "progressOverlay")->isVisible(), progress);
    QCOMPARE(pageItem(view, "downloadBox")->isVisible(), progress);
    // The cover lies over the part still to do. With progress at 0.25 on a button 240 wide, 240 *
    // 0.75 = 180 remain covered.
    if (progress)
        QCOMPARE(pageItem(view, "progressOverlay")->width(), 240 * 0.75);
}

void TestMainView::waitingKeepsTheText()
{
    makeView();
    // Setup comes first to give the button a text other than the initial "Download Now". Only then
    // does the check after Waiting prove that the text was kept and not reset.
    view->onSyncBtnStatus(Status::Setup);
    view->onSyncBtnStatus(Status::Waiting);
    QCOMPARE(view->btnStateText(), QString("Start Game"));
    QVERIFY(!view->btnEnableClicked());
    QVERIFY(!pageItem(view, "mainButton")->isEnabled());

    // Play: the running game's text, no press, no download box but the full cover. The
    // button is disabled, so nothing on the page can press it.
    view->onSyncBtnStatus(Status::Play);
    QCOMPARE(view->btnStateText(), QString("Game Running"));
    QVERIFY(!view->btnEnableClicked());
    QVERIFY(!pageItem(view, "downloadBox")->isVisible());
    QCOMPARE(pageItem(view, "progressOverlay")->width(), 240.0);

    // Setting a value again signals nothing.
    QSignalSpy progress(view, &MainView::progressValueChanged);
    view->setProgressValue(0.5);
    view->setProgressValue(0.5);
    QCOMPARE(progress.count(), 1);
}

void TestMainView::syncOutcome_data()
{
    QTest::addColumn<QJsonObject>("audit");       // empty: the service's own answer
    QTest::addColumn<QJsonObject>("patchList");   // empty: not asked, or the service's own answer
    QTest::addColumn<bool>("auditFlag");          // the patch list asked with the audit values
    QTest::addColumn<int>("code");                // telemetry code of both events
    QTest::addColumn<QString>("toast");           // empty: none
    QTest::addColumn<bool>("emitted");            // sigSyncGameInfo

    const QJsonObject game = LauncherWorld::patchList(10, "5");
    // A copy of the good list in which the package entry holds nothing but an empty address. The
    // service still reports success, so it is the window that has to reject the content.
    QJsonObject noAddress = game;
    noAddress.insert("game_config_apk", QJsonObject{{"diff_file_download_address", ""}});

    // The toast is made of the code in brackets and the info text: 1001 and "busy" give "[1001]
    // busy". The patch list column is empty because a failed audit ends the sync before the list
    // is asked for.
    QTest::newRow("audit fails") << envelope(QJsonValue(), 1001, "busy") << QJsonObject() << false << 1001
                                 << "[1001] busy" << false;
    QTest::newRow("audit 0, list ok") << envelope(QJsonObject{{"game_config_audit", 0}}) << envelope(game) << false
                                      << 0 << QString() << true;
    // An audit value of 1 changes only the environment sent with the second request; the outcome
    // is the same as with 0.
    QTest::newRow("audit 1, list ok") << envelope(QJsonObject{{"game_config_audit", 1}}) << envelope(game) << true
                                      << 0 << QString() << true;
    QTest::newRow("list fails") << envelope(QJsonObject{{"game_config_audit", 0}})
                                << envelope(QJsonValue(), 1002, "no list") << false << 1002 << "[1002] no list"
                                << false;
    // A patch list of a megabyte goes into telemetry (and its request's log lines) cut.
    QJsonObject padded = game;
    // 1 << 20 is 1,048,576 characters. The list must still reach sigSyncGameInfo whole; only its
    // copy in telemetry is shortened.
    padded.insert("zz_padding", QString(1 << 20, QLatin1Char('p')));
    QTest::newRow("audit 0, list of 1 MiB ok") << envelope(QJsonObject{{"game_config_audit", 0}}) << envelope(padded)
                                               << false << 0 << QString() << true;
    // The request itself succeeded, so telemetry carries code 0, while the player sees a toast and
    // no game information is passed on. Code and toast are therefore separate columns.
    QTest::newRow("list without address") << envelope(QJsonObject{{"game_config_audit", 0}}) << envelope(noAddress)
                                          << false << 0 << "gameconfig null" << false;
}

// Runs one sync against scripted answers and checks its four traces: the requests sent, the signal
// or toast, the button's state, and the two telemetry events.
void TestMainView::syncOutcome()
{
    QFETCH(QJsonObject, audit);
    QFETCH(QJsonObject, patchList);
    QFETCH(bool, auditFlag);
    QFETCH(int, code);
    QFETCH(QString, toast);
    QFETCH(bool, emitted);

    // Both values of the argument go through the same row. The outcome must not depend on it; only
    // the second argument of sigSyncGameInfo does.
    for (const bool init : {true, false}) {
        makeView();
        // The second pass must not count the requests of the first or meet a script that the first
        // left unused.
        QVERIFY(w->service->reset());
        // Events are delivered in the background. Waiting for them before clearing keeps a late
        // event of the previous pass out of this pass's count of one.
        Telemetry::settleAndClear();
        QVERIFY(w->service->script(auditScript(audit)));
        if (!patchList.isEmpty())
            QVERIFY(w->service->script(patchListScript(patchList)));
        // Gives the sync a state to come back to. It differs from the window's initial
        // StartDownload, so the failure branch shows a true restore and not a default.
        view->onSyncBtnStatus(Status::StartBackendUpdate);
        // The spies are created before the sync starts, because a spy records only what is emitted
        // after it is connected.
        QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
        QSignalSpy info(view, &MainView::sigSyncGameInfo);

        // The call returns at once with the button in Waiting and disabled; the answers arrive
        // later through the event loop, which the wait below keeps turning.
        view->syncGameStatus(init);
        QCOMPARE(view->btnStatus(), Status::Waiting);
        QVERIFY(!view->btnEnableClicked());
        QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);

        const QJsonArray requests = w->service->requests(kPatchListPath);
        // A successful audit is followed by the list request, making two; a failed one leaves a
        // single request.
        QCOMPARE(requests.size(), audit.value("code").toInt() == 0 ? 2 : 1);
        // The audit request is at index 0 and the list request at index 1. The env value in the
        // list's body shows which of the two configurations the audit answer selected.
        if (requests.size() == 2)
            QCOMPARE(requests.at(1).toObject().value("json").toObject().value("env").toString(),
                     auditFlag ? w->audit.channelEnv : w->core.channelEnv);

        QCOMPARE(info.count(), emitted ? 1 : 0);
        if (emitted) {
            // The flag is passed on inverted: syncGameStatus(true) emits false.
            QCOMPARE(info.at(0).at(1).toBool(), !init);
            // The signal carries only the data part of the answer, without the code and info
            // around it, and for the padded row it must still be complete.
            QCOMPARE(info.at(0).at(0).value<QJsonValue>().toObject(), patchList.value("data").toObject());
            // The engine decides the state; alone, the window waits for it.
            QCOMPARE(view->btnStatus(), Status::Waiting);
            QVERIFY(toasts.isEmpty());
        } else {
            // A failure puts back the state from before the sync and enables the button, so the
            // player can press again.
            QCOMPARE(view->btnStatus(), Status::StartBackendUpdate);
            QVERIFY(view->btnEnableClicked());
            QCOMPARE(toasts.count(), 1);
            QCOMPARE(toasts.at(0).at(0).toString(), toast);
            QCOMPARE(toasts.at(0).at(1).toInt(), 2000);
        }

        // Both events are sent in every outcome, even when the audit failed and no list was
        // requested. They arrive from a worker, so the count is polled.
        QTRY_COMPARE(Telemetry::count("checkversionforgame"), 1);
        QTRY_COMPARE(Telemetry::count("checkpatchversionforgame"), 1);
        for (const QString &event : {QString("checkversionforgame"), QString("checkpatchversionforgame")}) {
            const QJsonObject sent = Telemetry::events(event).first();
            // Both events carry the same code. With a non-zero code the extra field repeats the
            // toast's text; with zero it holds the list's content, also for the list without an
            // address, whose toast does not appear in telemetry.
            QCOMPARE(sent.value("actioncode").toInt(), code);
            if (code != 0)
                QCOMPARE(sent.value("extra").toString(), toast);
            else
                QVERIFY(sent.value("extra").toString().contains("game_config_apk"));
            // The limit is in bytes, so the text is measured as UTF-8 and not by QString's count
            // of UTF-16 units. Up to 32 bytes above the body limit are allowed.
            QVERIFY2(sent.value("extra").toString().toUtf8().size() <= qRequest::kLoggedBodyBytes + 32,
                     qPrintable(QString::number(sent.value("extra").toString().size())));
        }
        // Frees this pass's window before makeView() stores the next one. If a check above returns
        // early, cleanup() deletes it instead.
        delete view;
        view = nullptr;
    }
}

void TestMainView::secondSyncIsRefused()
{
    makeView();
    // The audit answer comes late; meanwhile a second sync is refused.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kPatchListPath}, {"body_contains", "apk_version"},
                                {"delay", 1.0}, {"times", 1}}));
    LogCapture log;
    view->syncGameStatus(true);
    // The refused call only logs. It starts no request and leaves the first sync running, which
    // the counts below confirm.
    view->syncGameStatus(false);
    QCOMPARE(log.messages(QtWarningMsg).count("syncGameStatus Repeat Request!"), 1);
    QVERIFY(view->isSyncInFlight());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);
    QCOMPARE(w->service->requests(kPatchListPath).size(), 2);   // one audit, one list
    // The list was accepted, but no engine is there to set a state, so the window remains in
    // Waiting. The failed sync below starts from this state.
    QCOMPARE(view->btnStatus(), Status::Waiting);

    // A failed audit is not retried: one pair of events.
    Telemetry::settleAndClear();
    // Clears the recorded requests, so that the count of one below belongs to the failed sync
    // alone.
    QVERIFY(w->service->reset());
    QVERIFY(w->service->script(auditScript(envelope(QJsonValue(), 1001, "busy"))));
    view->syncGameStatus(true);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);
    // A retry would come after the sync has ended. Without this pause the count would be read
    // before such a request could show up.
    QTest::qWait(200);
    QCOMPARE(w->service->requests(kPatchListPath).size(), 1);
    QTRY_COMPARE(Telemetry::count("checkversionforgame"), 1);
    // Reported after the first, by the telemetry worker.
    QTRY_COMPARE(Telemetry::count("checkpatchversionforgame"), 1);
    // The restored state was Waiting; the button is usable again all the same.
    QVERIFY(view->btnEnableClicked());
}

// Lists what a press does in each state, then doubles every row: nine states, each with role -1
// and role 7, make 18 rows.
void TestMainView::pressDispatch_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("roleId");
    QTest::addColumn<QString>("effect");   // sync, continue, pause, launcher, none

    const QList<QPair<Status, QString>> rows{
        {Status::Invalid, "sync"},
        {Status::StartDownload, "sync"},
        {Status::StartBackendUpdate, "sync"},
        {Status::Paused, "continue"},
        {Status::Setup, "launcher"},
        {Status::Play, "none"},
        {Status::DownloadStarted, "pause"},
        {Status::CheckMd5Started, "pause"},
        {Status::BackendUpdateStarted, "pause"},
    };
    // Takes the row names from the enum itself, so that a failing row is reported under its
    // state's name.
    const QMetaEnum names = QMetaEnum::fromType<Status>();
    for (const auto &row : rows) {
        QTest::addRow("%s, open", names.valueToKey(int(row.first))) << int(row.first) << -1 << row.second;
        // A test-account edition without an accepted account: the states that start work
        // wait for the login; a pause goes through.
        const bool gated = row.second == "sync" || row.second == "continue" || row.second == "launcher";
        // For the test account the work-starting effects turn into "none". Setup, for example,
        // expects "launcher" with role -1 and "none" with role 7, while DownloadStarted expects
        // "pause" with both.
        QTest::addRow("%s, test account", names.valueToKey(int(row.first)))
            << int(row.first) << 7 << (gated ? QString("none") : row.second);
    }
}

void TestMainView::pressDispatch()
{
    QFETCH(int, status);
    QFETCH(int, roleId);
    QFETCH(QString, effect);

    // The role is applied before the window is built, because the window decides its login state
    // during construction.
    w->core.whitelistRoleId = roleId;
    w->apply();
    makeView();
    view->onSyncBtnStatus(Status(status));
    QVERIFY(w->service->reset());
    QSignalSpy continued(view, &MainView::sigContinueTask);
    QSignalSpy paused(view, &MainView::sigPauseTask);
    LogCapture log;

    // Emitting the signal skips the page's button, which is disabled in Play. In this way the
    // dispatch itself is tested even for a state in which no press could come from the page.
    emit view->sigClicked();

    QCOMPARE(continued.count(), effect == "continue" ? 1 : 0);
    QCOMPARE(paused.count(), effect == "pause" ? 1 : 0);
    // The signals carry the state at the moment of the press, so the receiver knows which task to
    // continue or pause.
    if (effect == "continue")
        QCOMPARE(continued.at(0).at(0).value<Status>(), Status(status));
    if (effect == "pause")
        QCOMPARE(paused.at(0).at(0).value<Status>(), Status(status));
    // Both flags are raised within the press itself, so they can be read without waiting. This is
    // what blocks a second press before any answer arrives.
    QCOMPARE(view->isSyncInFlight(), effect == "sync");
    QCOMPARE(view->settingModel()->isCheckingUpdate(), effect == "launcher");
    if (effect == "launcher")
        QCOMPARE(w->waitForRequests(kLauncherCheckPath).size(), 1);
    // Play has no action and ends in the warning. The test account does not change that, since the
    // login gate covers only states that start work.
    if (Status(status) == Status::Play)
        QVERIFY(log.has(QtWarningMsg, "GameBtn Status error."));
    // The checks that follow expect no request. The pause gives an unwanted one time to reach the
    // service.
    QTest::qWait(100);
    if (effect != "sync")
        QCOMPARE(w->service->requests(kPatchListPath).size(), 0);
    if (effect != "launcher")
        QCOMPARE(w->service->requests(kLauncherCheckPath).size(), 0);
    // Lets whatever the press started finish, so that cleanup() does not remove the window and the
    // service under a running request.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight() && !view->settingModel()->isCheckingUpdate(), 20000);
}

// A paused task survives a due patch and stays Paused, but a broken package sends even a paused
// game back to StartDownload. Checking and Retry do not touch the state. The last column is the
// flag passed on to the pre-download.
void TestMainView::updateCheckResult_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("needShow");

    QTest::newRow("broken") << int(Status::Setup) << int(GameUpdateStatus::MinimalPackageBroken)
                            << int(Status::StartDownload) << false;
    QTest::newRow("broken while paused") << int(Status::Paused) << int(GameUpdateStatus::MinimalPackageBroken)
                                         << int(Status::StartDownload) << false;
    QTest::newRow("current") << int(Status::StartBackendUpdate) << int(GameUpdateStatus::NoUpdate)
                             << int(Status::Setup) << true;
    QTest::newRow("patch due") << int(Status::Setup) << int(GameUpdateStatus::PatchUpdateAvailable)
                               << int(Status::StartBackendUpdate) << false;
    QTest::newRow("patch due while paused") << int(Status::Paused) << int(GameUpdateStatus::PatchUpdateAvailable)
                                            << int(Status::Paused) << false;
    QTest::newRow("package due") << int(Status::Setup) << int(GameUpdateStatus::MinimalPackageUpdateAvailable)
                                 << int(Status::StartBackendUpdate) << false;
    QTest::newRow("both due") << int(Status::Setup) << int(GameUpdateStatus::AllUpdateAvailable)
                              << int(Status::StartBackendUpdate) << false;
    QTest::newRow("checking") << int(Status::Setup) << int(GameUpdateStatus::Checking) << int(Status::Setup) << true;
    QTest::newRow("retry while playing") << int(Status::Play) << int(GameUpdateStatus::Retry) << int(Status::Play)
                                         << true;
}

void TestMainView::updateCheckResult()
{
    QFETCH(int, before);
    QFETCH(int, result);
    QFETCH(int, after);
    QFETCH(bool, needShow);

    makeView();
    view->onSyncBtnStatus(Status(before));
    QSignalSpy preDownload(view, &MainView::sigSyncPreDownloadInfo);
    const QJsonObject info = LauncherWorld::patchList(10, "5");
    // Sends the checker's result signal by hand, so the reaction of the window is tested without
    // files or a real check.
    emit view->gameUpdateObject()->sigUpdateInfo(GameUpdateStatus::Type(result), info);
    QCOMPARE(view->btnStatus(), Status(after));
    // The pre-download is told exactly once for every result, also when the button's state does
    // not change, and gets the same game information that the check delivered.
    QCOMPARE(preDownload.count(), 1);
    QCOMPARE(preDownload.at(0).at(0).toBool(), needShow);
    QCOMPARE(preDownload.at(0).at(1).value<QJsonValue>().toObject(), info);
}

// Covers the two ways of updateGame(): a paused task is continued, and any due update starts with
// a new sync.
void TestMainView::updateGameResumesOrSyncs()
{
    makeView();
    QSignalSpy continued(view, &MainView::sigContinueTask);
    view->onSyncBtnStatus(Status::Paused);
    view->updateGame();
    QCOMPARE(continued.count(), 1);
    QCOMPARE(continued.at(0).at(0).value<Status>(), Status::Paused);
    QVERIFY(!view->isSyncInFlight());

    view->onSyncBtnStatus(Status::StartBackendUpdate);
    view->updateGame();
    QVERIFY(view->isSyncInFlight());
    // Still one: the second call went to the sync and did not emit sigContinueTask again.
    QCOMPARE(continued.count(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);
}

void TestMainView::construction()
{
    makeView();
    QQmlContext *context = RootContext::instance()->context();
    QCOMPARE(context, view->rootContext());
    // The name is published with a null object. The page can therefore refer to envModel without
    // an undefined-name error and test it for null.
    const QVariant envModel = context->contextProperty("envModel");
    QVERIFY(envModel.isValid());
    QVERIFY(!envModel.value<QObject *>());
    QCOMPARE(context->contextProperty("CppUtils").value<QObject *>(), QMLCppUtils::instance());
    QCOMPARE(context->contextProperty("mainView").value<QObject *>(), view);
    QCOMPARE(context->contextProperty("mainViewQuit").value<QObject *>(), view->quitDialog());
    QCOMPARE(context->contextProperty("settingModel").value<QObject *>(), view->settingModel());
    QVERIFY(context->contextProperty("languageModel").value<QObject *>());
    // The objects that publish themselves.
    QCOMPARE(context->contextProperty("gameUpdateObject").value<QObject *>(), view->gameUpdateObject());
    QCOMPARE(context->contextProperty("preDownload").value<QObject *>(), view->preDownload().data());
    // Without a test-account role no login applies, and the status stays Invalid; compare
    // NotLoggedIn in testAccountEditionStartsLoggedOut().
    QCOMPARE(view->loginStatus(), LoginStatus::Type::Invalid);
    QVERIFY(!view->showGamePage());
    QVERIFY(!view->isPageStarted());
    // The page has no environment selector.
    QVERIFY(!pageItem(view, "envSelector")->property("item").value<QObject *>());

    // The page's first work: the launcher's own check and a refresh of the button.
    view->initView();
    // Loading the page starts nothing by itself, as the check for a false isPageStarted() above
    // shows; initView() sets the flag and starts both requests.
    QVERIFY(view->isPageStarted());
    QVERIFY(view->isSyncInFlight());
    QCOMPARE(w->waitForRequests(kLauncherCheckPath).size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);
    QVERIFY(!view->settingModel()->isCheckingUpdate());
}

void TestMainView::testAccountEditionStartsLoggedOut()
{
    // A complete login is stored beforehand, so that the empty token further down proves that it
    // was removed and not merely missing.
    LoginInfo login;
    login.nid = "n";
    login.token = "t";
    login.account = "tester";
    qCommon::AppConfig::instance()->setLoginInfo(login);
    w->core.whitelistRoleId = 7;
    w->apply();
    makeView();
    QCOMPARE(view->loginStatus(), LoginStatus::Type::NotLoggedIn);
    // Building the window clears the stored token, so a login from an earlier run does not carry
    // over in this edition.
    QVERIFY(qCommon::AppConfig::instance()->loginInfo().token.isEmpty());
    // The login layer waits for the home page.
    QQuickItem *layer = pageItem(view, "loginLayer");
    // Being logged out is not enough to show the layer; it also needs showGamePage, which is false
    // after construction.
    QVERIFY(!layer->isVisible());
    view->setShowGamePage(true);
    QVERIFY(layer->isVisible());
}

// The entry is enabled when the button's state is settled (Setup, StartDownload or
// StartBackendUpdate) and the pre-download is neither running nor paused. A finished or failed
// pre-download does not block it.
void TestMainView::deleteEntryFollowsStateAndPreDownload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("preState");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("setup, nothing pre-downloaded") << int(Status::Setup) << int(PreDownload::Hide) << true;
    QTest::newRow("setup, pre-download finished") << int(Status::Setup) << int(PreDownload::Finished) << true;
    QTest::newRow("setup, pre-download running") << int(Status::Setup) << int(PreDownload::Downloading) << false;
    QTest::newRow("setup, pre-download paused") << int(Status::Setup) << int(PreDownload::Pause) << false;
    QTest::newRow("update due, failed pre-download") << int(Status::StartBackendUpdate) << int(PreDownload::Failed)
                                                     << true;
    QTest::newRow("download due") << int(Status::StartDownload) << int(PreDownload::StartDownload) << true;
    QTest::newRow("downloading") << int(Status::DownloadStarted) << int(PreDownload::Hide) << false;
    QTest::newRow("playing") << int(Status::Play) << int(PreDownload::Hide) << false;
}

void TestMainView::deleteEntryFollowsStateAndPreDownload()
{
    QFETCH(int, status);
    QFETCH(int, preState);
    QFETCH(bool, enabled);

    makeView();
    // Waiting comes first so that each row's status is a real change. The window starts in
    // StartDownload, so the "download due" row would otherwise set the state it already has.
    view->onSyncBtnStatus(Status::Waiting);
    // The pre-download's state is set before the button's, so that the status change below
    // evaluates the entry with both values in place.
    view->preDownload()->setCurrentState(PreDownload::Status(preState));
    view->onSyncBtnStatus(Status(status));
    QCOMPARE(view->delEnableChanged(), enabled);
    // The pre-download's own changes reach the entry through the hub.
    view->preDownload()->setCurrentState(PreDownload::Downloading);
    // Emits the hub's signal that makes the window evaluate the entry again. With the pre-download
    // now running, the entry must be off in every row, also in those that began enabled.
    emit GlobalSignals::instance()->sigCheckDelBtn();
    QVERIFY(!view->delEnableChanged());
}

// The remind setting wins over the other: when it is set the dialog opens, with or without a tray.
// Otherwise systrayQuit chooses between leaving the window running and quitting, and the tray
// decides only how it is put away.
void TestMainView::closing_data()
{
    QTest::addColumn<bool>("remind");
    QTest::addColumn<bool>("systrayQuit");
    QTest::addColumn<bool>("tray");        // the desktop shows tray icons
    QTest::addColumn<QString>("effect");   // dialog, hide, minimise, quit

    QTest::newRow("ask") << true << true << true << "dialog";
    QTest::newRow("to the tray") << false << true << true << "hide";
    QTest::newRow("quit") << false << false << true << "quit";
    // Without a tray nothing would bring a hidden window back.
    QTest::newRow("no tray: minimised") << false << true << false << "minimise";
    QTest::newRow("no tray, asked: minimised") << true << true << false << "dialog";
    QTest::newRow("no tray: quit") << false << false << false << "quit";
}

void TestMainView::closing()
{
    QFETCH(bool, remind);
    QFETCH(bool, systrayQuit);
    QFETCH(bool, tray);
    QFETCH(QString, effect);

    // Both preferences are stored before the window is created, so it starts out with the row's
    // values.
    qCommon::setConfigValue("Preference", "remind", remind);
    qCommon::setConfigValue("Preference", "systrayQuit", systrayQuit);
    makeView();
    // Replaces the question to the desktop with the row's answer, so the result is the same on
    // machines with and without a tray.
    view->setTrayAvailableProbe([tray] { return tray; });
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QSignalSpy quit(view, &FramelessQuickWindow::sigQuitApp);

    // The window system's close request goes the same way as the page's close button.
    QVERIFY(!view->close());
    // close() returned false because the window declined the event and took its own route; in the
    // dialog rows that route ends in the question.
    QCOMPARE(view->quitDialog()->showDialog(), effect == "dialog");
    if (effect == "dialog") {
        QVERIFY(view->isVisible());
        QVERIFY(pageItem(view, "quitLayer")->isVisible());
        QVERIFY(pageItem(view, "mainTitle")->property("maskEnable").toBool());
        // Accepting with "minimise to the tray" hides the window, or minimises it when no
        // tray can bring it back.
        view->quitDialog()->onAccepted();
        // Both dialog rows have systrayQuit set, so accepting puts the window away. With a tray it
        // becomes invisible; without one it stays visible in Qt's sense and is only minimised,
        // hence the negation.
        QCOMPARE(view->isVisible(), !tray);
        if (!tray)
            QTRY_COMPARE(view->windowStates(), Qt::WindowMinimized);
        QCOMPARE(quit.count(), 0);
    } else if (effect == "hide") {
        QVERIFY(!view->isVisible());
        QCOMPARE(quit.count(), 0);
    } else if (effect == "minimise") {
        QVERIFY(view->isVisible());
        QTRY_COMPARE(view->windowStates(), Qt::WindowMinimized);
        QCOMPARE(quit.count(), 0);
    } else {
        // The quit signal is not emitted inside the close event but afterwards, so the count is 0
        // here and 1 once events have been processed.
        QCOMPARE(quit.count(), 0);   // on the next turn of the event loop
        QTRY_COMPARE(quit.count(), 1);
    }
    // A window whose page has been unloaded closes for real.
    view->unloadMainQml();
    view->show();
    QVERIFY(view->close());
}

void TestMainView::missingModalPageFreesTheWindow()
{
    // A page this build lacks must not leave the window locked under the modal layer.
    makeView();
    QMLCppUtils::instance()->openModalDialog(QStringLiteral("qrc:/ui/qml/update/NoSuchPage.qml"));
    // The failed load is noticed through the event loop, after which the source clears itself; the
    // modal layer's visibility follows from that.
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QVERIFY(!pageItem(view, "modalLayer")->isVisible());
}

void TestMainView::spaceQuestionIsMadeWhenFirstAsked()
{
    // The window comes up without the pre-download's space question or the environment
    // selector: each is made when it is first wanted.
    makeView();
    QQuickItem *spaceLoader = pageItem(view, "spaceDialogLoader");
    QVERIFY(spaceLoader);
    // The loader exists from the start but its item is null, which is how the test sees that the
    // page has not been created.
    QVERIFY(!spaceLoader->property("item").value<QObject *>());
    QVERIFY(!pageItem(view, "envSelector")->property("item").value<QObject *>());

    PromptPreDownloadDialog *question = view->preDownload()->promptDialog;
    // The question's object is there before its page is. exec() on it is what makes the loader
    // create the page.
    QVERIFY(question);
    question->exec(10, 1);
    // Creating the page is not finished when exec() returns, so the item is awaited, with room for
    // a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(spaceLoader->property("item").value<QQuickItem *>(), 30000);
    QQuickItem *page = spaceLoader->property("item").value<QQuickItem *>();
    QCOMPARE(page->objectName(), QString("promptPreDownloadDialogPage"));
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible() && pageItem(view, "modalLayer")->isVisible(), 30000);

    // Answered, the question hides; the page is kept for the next one.
    question->onRejected();
    QTRY_VERIFY_WITH_TIMEOUT(!spaceLoader->isVisible(), 30000);
    // The same pointer as before proves that the page was hidden and not destroyed and rebuilt.
    QCOMPARE(spaceLoader->property("item").value<QQuickItem *>(), page);
    question->exec(10, 2);
    QTRY_VERIFY_WITH_TIMEOUT(page->isVisible(), 30000);
    QCOMPARE(spaceLoader->property("item").value<QQuickItem *>(), page);
}

void TestMainView::windowStaysOnTheScreen()
{
    // The offscreen screen (800 x 600) is smaller than the window's 1280 x 720, as a
    // 1280-pixel screen is at 100 DPI: the whole window, close button included, stays on it.
    makeView();
    // Asks for more than the screen offers. 1280 x 720 cannot fit into 800 x 600, so the window
    // has to shrink as well as move to pass the check.
    view->resize(1280, 720);
    view->setPosition(300, 200);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QRect area = view->screen()->availableGeometry();
    QVERIFY2(area.contains(view->geometry()), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(view->x()).arg(view->y())
                                                            .arg(view->width()).arg(view->height())));
    // The page must take on the reduced size. If it kept its own width, its right edge and the
    // close button would be cut off.
    QCOMPARE(view->rootObject()->width(), qreal(view->width()));
    QQuickItem *close = pageItem(view, "closeButton");
    // The button's bottom right corner in window coordinates; when that point is inside, the
    // button is not cut off at the right or the bottom.
    const QPointF corner = close->mapToScene(QPointF(close->width(), close->height()));
    QVERIFY(corner.x() <= view->width() && corner.y() <= view->height());

    // Shown again after the player moved it half off the screen, it comes back whole.
    view->hide();
    // QRect::right() is left + width - 1, so with the full 800 x 600 available the window's top
    // left corner lands at 699, 549, and only a small corner of it is on the screen.
    view->setPosition(area.right() - 100, area.bottom() - 50);
    view->show();
    QTRY_VERIFY(area.contains(view->geometry()));
}

// The columns are linked. Checking states are also busy, and BackendVerifyStarted is the only busy
// state that takes no press. A state starts work when it is pressable and not busy. Progress
// covers the busy states plus Paused and Play, although Play hides the download box.
void TestMainView::oneRuleForEveryState_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("checking");
    QTest::addColumn<bool>("pressable");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("startsWork");

    //                                                           settled busy  check press progr inst  starts
    QTest::newRow("Invalid") << int(Status::Invalid)             << false << false << false << true << false << false << true;
    QTest::newRow("Waiting") << int(Status::Waiting)             << false << false << false << false << false << false << false;
    QTest::newRow("Paused") << int(Status::Paused)               << false << false << false << true << true << false << true;
    QTest::newRow("StartDownload") << int(Status::StartDownload) << true << false << false << true << false << false << true;
    QTest::newRow("DownloadStarted") << int(Status::DownloadStarted) << false << true << false << true << true << false << false;
    QTest::newRow("CheckMd5Started") << int(Status::CheckMd5Started) << false << true << true << true << true << false << false;
    QTest::newRow("UncompressStarted") << int(Status::UncompressStarted) << false << true << true << true << true << false << false;
    QTest::newRow("DependencyStarted") << int(Status::DependencyStarted) << false << true << true << true << true << false << false;
    QTest::newRow("StartBackendUpdate") << int(Status::StartBackendUpdate) << true << false << false << true << false << false << true;
    QTest::newRow("BackendUpdateStarted") << int(Status::BackendUpdateStarted) << false << true << false << true << true << false << false;
    QTest::newRow("BackendVerifyStarted") << int(Status::BackendVerifyStarted) << false << true << true << false << true << false << false;
    QTest::newRow("Setup") << int(Status::Setup)                 << true << false << false << true << false << true << true;
    QTest::newRow("Play") << int(Status::Play)                   << false << false << false << false << true << true << false;
}

void TestMainView::oneRuleForEveryState()
{
    QFETCH(int, status);
    QFETCH(bool, settled);
    QFETCH(bool, busy);
    QFETCH(bool, checking);
    QFETCH(bool, pressable);
    QFETCH(bool, progress);
    QFETCH(bool, installed);
    QFETCH(bool, startsWork);

    const Status s = Status(status);
    QCOMPARE(gameButton::isSettled(s), settled);
    QCOMPARE(gameButton::isBusy(s), busy);
    QCOMPARE(gameButton::isChecking(s), checking);
    QCOMPARE(gameButton::isPressable(s), pressable);
    QCOMPARE(gameButton::showsProgress(s), progress);
    QCOMPARE(gameButton::isInstalledAndCurrent(s), installed);
    QCOMPARE(gameButton::startsWork(s), startsWork);

    // The pages read the very same rules.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The object exposes six of the seven rules as one list bound to s. The rule startsWork is
    // checked in C++ alone.
    component.setData("import QtQuick 2.15\nimport com.ui 1.0\nQtObject {\n"
                      "  property int s: 0\n"
                      "  readonly property var rules: [GameButtonRules.isSettled(s), GameButtonRules.isBusy(s),\n"
                      "    GameButtonRules.isChecking(s), GameButtonRules.isPressable(s),\n"
                      "    GameButtonRules.showsProgress(s), GameButtonRules.isInstalledAndCurrent(s)]\n}\n",
                      QUrl());
    QScopedPointer<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // Changing s makes the binding compute the list anew. The expected list below must keep the
    // order in which the rules stand in the QML text.
    object->setProperty("s", status);
    const QVariantList fromQml = object->property("rules").toList();
    QCOMPARE(fromQml, (QVariantList{settled, busy, checking, pressable, progress, installed}));
}

namespace {

// Frames the window has put on the screen since the counter was made.
struct FrameCounter
{
    // The window is the context object, so the counter is raised in the window's own thread, even
    // when frameSwapped comes from a render thread.
    explicit FrameCounter(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] { ++frames; });
    }
    // Starts again from zero, so frames drawn earlier do not count. The wait keeps the event loop
    // running; a plain sleep would stop the drawing that is to be measured.
    int framesOver(int ms)
    {
        frames = 0;
        QTest::qWait(ms);
        return frames;
    }
    int frames = 0;
};

} // namespace

void TestMainView::idleWindowRendersNothing()
{
    makeView();
    view->onSyncBtnStatus(Status::Setup);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    FrameCounter counter(view);
    QTRY_VERIFY(counter.frames > 0);   // the counter sees the window's frames
    // Settled: nothing moves, so nothing is drawn (a count of zero, taken after the wait).
    QTest::qWait(1000);
    // The full second before this measurement lets the frames of the opening and of the state
    // change pass, so that only steady drawing would be counted.
    QCOMPARE(counter.framesOver(1500), 0);
}

void TestMainView::animationRunsOnlyWhileShown()
{
    makeView();
    // The news page shows its download box once its first background is ready.
    emit view->gamePageModel()->sceneDataChanged();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    FrameCounter counter(view);

    // A download runs: the download box's animated icon plays, so the window draws.
    view->onSyncBtnStatus(Status::DownloadStarted);
    QQuickItem *icon = pageItem(view, "downloadingIcon");
    QTRY_VERIFY(icon->isVisible() && icon->property("playing").toBool());
    // A state change alone causes a frame or two. More than two within half a second shows a
    // running animation, and the check is repeated until it has started.
    QTRY_VERIFY_WITH_TIMEOUT(counter.framesOver(500) > 2, 10000);

    // Settled again: the icon is hidden, stops, and the window is still.
    view->onSyncBtnStatus(Status::Setup);
    QVERIFY(!icon->isVisible());
    // A hidden animation that kept playing could still make the window draw, so the stop is
    // checked besides the visibility.
    QVERIFY(!icon->property("playing").toBool());
    QTest::qWait(1000);
    QCOMPARE(counter.framesOver(1500), 0);
}

void TestMainView::toastGivesWayToThePromptSayingTheSame()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QQuickItem *toast = pageItem(view, "toast");
    const QString failed = QStringLiteral("Failed By NetError");

    // A failed download's prompt, then the failed refresh's toast with the same text.
    auto *prompt = new PromptDialog(view);
    // The prompt holds the bare text, while the toasts below put "[-1] " in front. They count as
    // the same message all the same, so the comparison cannot be plain equality.
    prompt->setContent(failed);
    prompt->setButtons(QStringLiteral("OK"), QString());
    QList<bool> answers;
    // The callback receives the answer later, when the prompt is closed, and writes into the local
    // list, which stays alive until the end of the test.
    prompt->exec(view, [&](bool accepted) { answers << accepted; });
    QTRY_VERIFY(pageItem(view, "modalLayer")->isVisible());
    QMLCppUtils::instance()->showToast(QStringLiteral("[-1] ") + failed, 2000);
    // The toast is expected not to appear, so there is nothing to poll for; the short wait gives
    // it the chance to show.
    QTest::qWait(50);
    QVERIFY(!toast->isVisible());

    // Another message still shows over the prompt.
    QMLCppUtils::instance()->showToast(QStringLiteral("gameconfig null"), 2000);
    QTRY_VERIFY(toast->isVisible());
    // Plays the part of the OK button. The callback must have run exactly once, with true.
    emit PromptHelper::instance()->sigAccepted();
    QCOMPARE(answers, QList<bool>{true});
    // Ends the first prompt completely. Otherwise the next toast, which has its text, would be
    // held back by it.
    QMLCppUtils::instance()->closeModalDialog();

    // The other order: the toast is up when the prompt saying the same opens.
    QMLCppUtils::instance()->showToast(QStringLiteral("[-1] ") + failed, 2000);
    QTRY_VERIFY(toast->isVisible());
    auto *second = new PromptDialog(view);
    second->setContent(failed);
    // This prompt is opened with neither a window nor a callback, since only its effect on the
    // toast that is already up matters here.
    second->exec(nullptr, nullptr);
    QTRY_VERIFY(!toast->isVisible());
    emit PromptHelper::instance()->sigRejected();

    // Without a prompt, the toast shows as ever.
    QMLCppUtils::instance()->closeModalDialog();
    QMLCppUtils::instance()->showToast(QStringLiteral("[-1] ") + failed, 2000);
    QTRY_VERIFY(toast->isVisible());
}

// Provides main() for the test program. It needs only the class declaration, so a test defined
// after it still runs.
QTEST_MAIN(TestMainView)
void TestMainView::newsPageCompleteOnceItsPicturesShow()
{
    // Capturing starts before the window exists, so the line about the completed page cannot be
    // missed.
    LogCapture log;
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    GamePageModel *page = view->gamePageModel();
    QSignalSpy complete(page, &GamePageModel::pageComplete);
    // The helper is shared by the whole process and its count goes on from earlier tests, so only
    // the difference to this value says anything about the present page.
    const int shownBefore = QMLCppUtils::instance()->picturesShown();

    // The news page goes out before the window's first work, and that work does not ask again.
    view->startNewsPage();
    QVERIFY(view->isNewsPageStarted());
    // This call and startNewsPage() together lead to a single request for the page's resources, as
    // the count below shows.
    QVERIFY(page->refreshResource());
    // Completion waits for the pictures to be loaded and drawn as well as for the answer, which
    // explains the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(complete.count() == 1, 60000);
    QVERIFY(page->isPageComplete());
    QCOMPARE(w->service->requests(QStringLiteral("/v1/user/resource_entry")).size(), 1);

    // Complete means every picture the page put on its way is on screen: the backgrounds,
    // the banners, the badge, the social buttons, the title bar's icons.
    QCOMPARE(QMLCppUtils::instance()->loadingPictures(), 0);
    QVERIFY(QMLCppUtils::instance()->picturesShown() - shownBefore >= 10);
    QCOMPARE(pageItem(view, "backgrounds")->property("count").toInt(), 3);
    // The Repeater's layers are its parent item's children, not its QObject children.
    QList<QQuickItem *> pictures;
    // A std::function, because the lambda calls itself for each child and needs a name it can
    // capture. It walks the visual tree through childItems(), where findChild() would follow the
    // QObject tree.
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->objectName() == QLatin1String("backgroundPicture"))
            pictures << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(view->rootObject());
    QCOMPARE(pictures.size(), 3);
    // qAsConst keeps the loop from detaching, and so copying, the shared list.
    for (QQuickItem *picture : qAsConst(pictures))
        QCOMPARE(picture->property("status").toInt(), 1 /* Image.Ready */);
    const QStringList lines = log.messagesStartingWith(QStringLiteral("news page complete:"));
    QCOMPARE(lines.size(), 1);
    // The space before the zero belongs to the match: without it "10 failed" would pass too.
    QVERIFY2(lines.first().contains(QStringLiteral(" 0 failed")), qPrintable(lines.first()));

    // The window's first work leaves the news page alone.
    view->initView();
    // After completion a further refresh is refused, and initView() has not asked for the
    // resources either; the counts below stay at one.
    QVERIFY(!page->refreshResource());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 20000);
    QCOMPARE(w->service->requests(QStringLiteral("/v1/user/resource_entry")).size(), 1);
    QCOMPARE(complete.count(), 1);
}

#include "test-main-view.moc"
