// The main window of a test-account edition against the stand-in service: the login
// panel and its answers, the service's confirmation before a press that starts work,
// logging out, the service silent, and the password and token kept out of the log and
// every file.

#include "view/main-view.h"

#include "application/qml-types.h"
#include "common/config/app-config.h"
#include "common/log/logging.h"
#include "common/request/request-result.h"
#include "common/ui/qml-utils.h"
#include "common/ui/ui-setup.h"
#include "dialog/prompt-helper.h"
#include "view/setting-model.h"

#include "launcher-world.h"
#include "log-capture.h"
#include "quick-input.h"

#include <wirelane.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using Status = GameBtn::Status;
using Login = LoginStatus::Type;

namespace {

// init() puts this in whitelistRoleId and the scripted answers use it as their accepted role. The
// "role as a text" row spells the same digit by hand, so the two must change together.
constexpr int kRoleId = 7;   // the role of "tester" in the service's account file
// An upper bound for the polling waits, not a delay: a QTRY macro ends as soon as its condition
// holds, so the minute is spent only by a test that is failing.
constexpr int kLongMs = 60000;

const QString kLoginPath = QStringLiteral("/v1/user/login");
const QString kVerifyPath = QStringLiteral("/v1/user/login/verify");
const QString kPatchListPath = QStringLiteral("/v1/accessories/gameconfig/patchlist");
const QString kLauncherCheckPath = QStringLiteral("/v1/accessories/gameconfig/checklauncherpkgupdate");

// Looks a text up in the "ui" translation context, so expected texts follow whatever translator is
// installed; without one, translate() returns the source text itself.
QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// The service's own account table (its account file, beside the service script).
QJsonObject serviceAccounts()
{
    QFile file(QFileInfo(OperatorService::scriptPath()).absolutePath() + QStringLiteral("/accounts.json"));
    // An unreadable file gives an empty object, passwordOf() then gives an empty string, and
    // init() turns that into a clear failure.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// An account or a password missing from the file yields an empty string through the JSON defaults,
// with no error of its own. Only "tester" is checked for this, in init().
QString passwordOf(const QString &account)
{
    return serviceAccounts().value(account).toObject().value(QStringLiteral("password")).toString();
}

// Builds an answer in the service's format. The defaults make a successful one; a row that wants a
// refusal passes a non-zero code and its text.
QJsonObject envelope(const QJsonValue &data, int code = 0, const QString &info = QStringLiteral("success"))
{
    return {{"code", code}, {"info", info}, {"data", data}, {"request_id", "r-1"}};
}

using quick::click;
using quick::typeText;

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot of the same name with
// _data. init() and cleanup() run around every row, so each row has its own world and service. The
// window is not made in init(), because a test may first have to change the edition's settings, as
// openEditionHasNoLogin() does.
class TestMainViewLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsLoggedOutBehindThePanel();
    void openEditionHasNoLogin();
    void loginAnswers_data();
    void loginAnswers();
    void loginWithTheServiceAccounts_data();
    void loginWithTheServiceAccounts();
    void silentServiceTimesOut();
    void pressCheck_data();
    void pressCheck();
    void pressRunsWithTheStatusOfThePress();
    void pressWithoutAnAccountIsDropped();
    void verifyFailures_data();
    void verifyFailures();
    void logoutDuringTheConfirmationDropsThePress();
    void logout_data();
    void logout();
    void panelInput();
    void panelTypedLoginWithReturn();
    void panelCloseQuits();
    void passwordAndTokenNeverReachTheLogOrAFile();

private:
    MainView *makeView();
    // Null while there is no window. The lookup is made afresh on each call, so the result follows
    // items that are loaded later, such as the panel.
    QQuickItem *item(const char *name) const;
    QQuickItem *panel() const { return item("whitelistLogin"); }
    // Logs in through the window's slot with an account of the service's file.
    void logIn(const QString &account = QStringLiteral("tester"));
    void typeInto(const char *field, const QString &text);
    // True only if the service accepted the setting, so callers wrap it in QVERIFY.
    bool setLoginControl(const QJsonObject &control);

    // Owns the world, service included. It has to outlive the window, which talks to that service;
    // cleanup() keeps this order.
    std::unique_ptr<LauncherWorld> w;
    // Owned by the fixture and deleted in cleanup(). A test that deletes the window itself must
    // also set this to null, or it would be deleted twice.
    MainView *view = nullptr;
    // Records sigShowToast of the QMLCppUtils singleton. One spy per row, so the counts start at
    // zero.
    std::unique_ptr<QSignalSpy> toasts;
};

// Runs once for the process, before any test loads the main QML, which needs these types
// registered.
void TestMainViewLogin::initTestCase()
{
    registerUiTypes();
}

// Prepares a test-account edition for the row. A failed check here makes Qt Test skip the test
// function, while cleanup() still runs.
void TestMainViewLogin::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    // The role is set first and apply() called after it, so that the window made later finds the
    // edition restricted to this role.
    w->core.whitelistRoleId = kRoleId;
    w->apply();
    // Without this check, a missing account file would show up later as refused logins, far from
    // the cause.
    QVERIFY2(!passwordOf("tester").isEmpty(), "the service's account file has no tester");
    toasts = std::make_unique<QSignalSpy>(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
}

// Also runs after a failed test, so it has to cope with a window that was never made, is still
// logging in or has a prompt open. Deleting a null view is harmless.
void TestMainViewLogin::cleanup()
{
    toasts.reset();
    // The window goes while the world and its service still exist.
    delete view;
    view = nullptr;
    // The dialog state belongs to a singleton that outlives the row; a prompt left open by a
    // failed logout test would otherwise meet the next window.
    QMLCppUtils::instance()->closeModalDialog();
    // Objects released with deleteLater() normally wait for an event loop. Delivering their
    // deletion here destroys them before the world goes, not in the middle of the next row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

MainView *TestMainViewLogin::makeView()
{
    // Stored in the member at once, so cleanup() deletes the window even if a later step fails.
    view = new MainView(nullptr);
    // The close button quits the application; here it must only be seen.
    QObject::disconnect(view, &FramelessQuickWindow::sigQuitApp, QCoreApplication::instance(), nullptr);
    view->loadMainQml();
    view->show();
    // QVERIFY returns without a value on failure, which a function returning a pointer cannot do,
    // hence the lambda. A window that is not exposed marks the test as failed, but only the lambda
    // is left and makeView() still returns the window.
    [&] { QVERIFY(QTest::qWaitForWindowExposed(view)); }();
    return view;
}

QQuickItem *TestMainViewLogin::item(const char *name) const
{
    return view ? quick::findItem(view->rootObject(), QString::fromLatin1(name)) : nullptr;
}

bool TestMainViewLogin::setLoginControl(const QJsonObject &control)
{
    return w->service->exchange("POST", QStringLiteral("/__control/login"),
                                QJsonDocument(control).toJson(QJsonDocument::Compact))
           == 200;
}

// Calls the slot directly, so the panel need not be visible or filled in. A failed wait leaves
// only this helper, not the calling test, which then goes on without a login.
void TestMainViewLogin::logIn(const QString &account)
{
    view->onloginClicked(account, passwordOf(account));
    QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), Login::LoggedIn, kLongMs);
    // The welcome toast is dropped, so tests that log in first can count their own toasts from
    // zero.
    toasts->clear();
}

// Sends real key events, so the field's input limits apply, unlike with setProperty("text").
// Typing adds to what the field already holds; callers that want a fresh text empty it first.
void TestMainViewLogin::typeInto(const char *field, const QString &text)
{
    QQuickItem *input = item(field);
    QVERIFY(input);
    // Key events go to the item with the active focus, so typing before the focus has arrived
    // could land in another field.
    input->forceActiveFocus();
    QTRY_VERIFY(input->hasActiveFocus());
    typeText(view, text);
}

// --- the panel and the login answers -----------------------------------------------------

void TestMainViewLogin::startsLoggedOutBehindThePanel()
{
    // Starts before the window is made, so warnings raised while the QML loads are caught too.
    LogCapture log;
    makeView();
    QCOMPARE(view->loginStatus(), Login::NotLoggedIn);
    QVERIFY(view->loginAccount().isEmpty());
    QQuickItem *layer = item("loginLayer");
    QVERIFY(layer);
    // Being logged out is not enough to show the layer: it stays hidden until the game page is
    // shown below.
    QVERIFY(!layer->isVisible());
    // The title bar shows "Log In" and keeps the entries closed.
    QQuickItem *area = item("titleLoginArea");
    QVERIFY(area && area->isVisible());
    QVERIFY(area->property("blocksEntries").toBool());
    QVERIFY(item("loginLabel")->isVisible());
    QVERIFY(!item("logoutButton")->isVisible());

    view->setShowGamePage(true);
    QVERIFY(layer->isVisible());
    // The panel comes from a loader, so it may appear later than its layer; the checks on it wait
    // for it to exist.
    QTRY_VERIFY(panel());
    QVERIFY(panel()->isVisible());
    QCOMPARE(panel()->size(), QSizeF(360, 220));
    // With both fields empty there is nothing to send.
    QVERIFY(!item("loginButton")->isEnabled());
    // The panel and the title's login area load without a QML warning.
    QTest::qWait(100);
    // Only messages that contain "/login/" count, which leaves warnings from other QML out of this
    // check.
    const QStringList warnings = log.messages(QtWarningMsg).filter("/login/");
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void TestMainViewLogin::openEditionHasNoLogin()
{
    // init() has already applied kRoleId, so the setting is overwritten and applied again, and
    // this must come before makeView().
    w->core.whitelistRoleId = -1;
    w->apply();
    makeView();
    view->setShowGamePage(true);
    QCOMPARE(view->loginStatus(), Login::Invalid);
    QVERIFY(!item("loginLayer")->isVisible());
    QVERIFY(!item("titleLoginArea")->isVisible());
    QVERIFY(!item("titleLoginArea")->property("blocksEntries").toBool());
    // A null item shows that the panel was not even created, which is more than being hidden.
    QVERIFY(!item("loginLoader")->property("item").value<QObject *>());
    // A press goes straight on, unconfirmed.
    view->onSyncBtnStatus(Status::Paused);
    QSignalSpy continued(view, &MainView::sigContinueTask);
    emit view->sigClicked();
    // Checked without waiting: with no confirmation to ask for, the signal is out before the emit
    // returns.
    QCOMPARE(continued.count(), 1);
    QCOMPARE(w->service->requests(kVerifyPath).size(), 0);
}

void TestMainViewLogin::loginAnswers_data()
{
    QTest::addColumn<int>("status");           // HTTP status of the answer
    QTest::addColumn<QJsonValue>("body");      // JSON body, or a text sent as it is
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("nid");
    QTest::addColumn<QString>("toast");

    // Statuses travel through the table as int; loginAnswers() casts them back.
    const int in = int(Login::LoggedIn);
    const int out = int(Login::NotLoggedIn);
    const QString welcome = ui("Login Successful");
    const QString noAccess = ui("You Do Not Currently Have Test Access");
    // The nid has 13 digits, more than 32 bits can hold, so a conversion through int would be
    // caught. As a JSON number it is still exact, being far below 2 to the power of 53. The rows
    // below copy this object and change one field each, so each row has a single reason for its
    // outcome.
    const QJsonObject accepted{{"roleid", kRoleId}, {"nid", 1234567890123LL}, {"token", "tok-1"}};

    QTest::newRow("accepted, nid a number") << 200 << QJsonValue(envelope(accepted)) << in << "1234567890123" << welcome;
    QJsonObject textNid = accepted;
    textNid.insert("nid", "n-77");
    QTest::newRow("accepted, nid a text") << 200 << QJsonValue(envelope(textNid)) << in << "n-77" << welcome;
    QJsonObject otherRole = accepted;
    otherRole.insert("roleid", 3);
    QTest::newRow("another role") << 200 << QJsonValue(envelope(otherRole)) << out << "" << noAccess;
    QJsonObject noRole = accepted;
    noRole.remove("roleid");
    QTest::newRow("no role") << 200 << QJsonValue(envelope(noRole)) << out << "" << noAccess;
    QJsonObject textRole = accepted;
    // The same digit as kRoleId but as a string: a role of the wrong JSON type does not count as a
    // match.
    textRole.insert("roleid", "7");
    QTest::newRow("role as a text") << 200 << QJsonValue(envelope(textRole)) << out << "" << noAccess;
    QJsonObject noToken = accepted;
    // The role is right here, so the expected text is a format error and not missing access:
    // without a token the later press confirmations would have nothing to send.
    noToken.remove("token");
    QTest::newRow("no token") << 200 << QJsonValue(envelope(noToken)) << out << "" << "[9994] Data format error";
    // The expected toast is built by RequestResult from the same status and body, so these rows
    // check that the window shows that text, whatever its wording. The exact wording for code 1003
    // is checked in loginWithTheServiceAccounts().
    const QJsonObject refused = envelope(QJsonValue::Null, 1003, "account or password error");
    QTest::newRow("refused") << 200 << QJsonValue(refused) << out << ""
                             << RequestResult(200, QJsonDocument(refused).toJson()).errorText();
    // The body alone would be accepted, with code 0, the right role and a token. The HTTP status
    // must outweigh it, so the user stays logged out.
    const QJsonObject serverError = envelope(accepted);
    QTest::newRow("HTTP 500, code 0") << 500 << QJsonValue(serverError) << out << ""
                                      << RequestResult(500, QJsonDocument(serverError).toJson()).errorText();
    QTest::newRow("HTTP 500, refused") << 500 << QJsonValue(refused) << out << ""
                                       << RequestResult(500, QJsonDocument(refused).toJson()).errorText();
    QTest::newRow("no envelope") << 200 << QJsonValue("<html>") << out << ""
                                 << RequestResult(200, "<html>").errorText();
}

void TestMainViewLogin::loginAnswers()
{
    QFETCH(int, status);
    QFETCH(QJsonValue, body);
    QFETCH(int, after);
    QFETCH(QString, nid);
    QFETCH(QString, toast);

    makeView();
    view->setShowGamePage(true);
    // The scripted answer stands in for the service's own handling of one login request, so the
    // password used below need not be a real one.
    QJsonObject script{{"method", "POST"}, {"path", kLoginPath}, {"status", status}, {"times", 1}};
    if (body.isString())
        script.insert("raw", body);
    else
        script.insert("json", body);
    QVERIFY(w->service->script(script));

    view->onloginClicked("tester", "secret-1");
    // The slot must have set this before it returns. Otherwise the wait below, which ends on any
    // status but LoggingIn, would pass at once without an answer.
    QCOMPARE(view->loginStatus(), Login::LoggingIn);
    QTRY_VERIFY_WITH_TIMEOUT(view->loginStatus() != Login::LoggingIn, kLongMs);
    QCOMPARE(int(view->loginStatus()), after);
    // The account data is kept in AppConfig, and the window's own account must agree with it.
    // After a refusal all three fields have to be empty, so nothing of the failed try is left
    // behind.
    const LoginInfo login = qCommon::AppConfig::instance()->loginInfo();
    QCOMPARE(login.nid, nid);
    QCOMPARE(login.account, after == int(Login::LoggedIn) ? QString("tester") : QString());
    QCOMPARE(view->loginAccount(), login.account);
    if (after == int(Login::LoggedIn))
        QVERIFY(!login.token.isEmpty());
    else
        QVERIFY(login.token.isEmpty());
    // Exactly one toast per answer, for a success as for a failure.
    QCOMPARE(toasts->count(), 1);
    QCOMPARE(toasts->at(0).at(0).toString(), toast);
    QCOMPARE(toasts->at(0).at(1).toInt(), 2000);
    // The panel goes with an accepted account, and stays (usable again) otherwise.
    QCOMPARE(item("loginLayer")->isVisible(), after != int(Login::LoggedIn));
    if (after != int(Login::LoggedIn))
        QVERIFY(item("accountField")->isEnabled());
}

void TestMainViewLogin::loginWithTheServiceAccounts_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("toast");

    // The passwords are read from the service's file. "stranger" gets a password that is valid for
    // another account and is refused with the same text as a wrong password. "visitor" and
    // "nobody" use their own passwords, so only the role can be what keeps them out.
    QTest::newRow("success") << "tester" << passwordOf("tester") << true << ui("Login Successful");
    QTest::newRow("wrong password") << "tester" << passwordOf("tester") + "x" << false
                                    << "[1003] account or password error";
    QTest::newRow("unknown account") << "stranger" << passwordOf("tester") << false
                                     << "[1003] account or password error";
    QTest::newRow("role not allowed") << "visitor" << passwordOf("visitor") << false
                                      << ui("You Do Not Currently Have Test Access");
    QTest::newRow("account without a role") << "nobody" << passwordOf("nobody") << false
                                            << ui("You Do Not Currently Have Test Access");
}

void TestMainViewLogin::loginWithTheServiceAccounts()
{
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QFETCH(QString, toast);

    makeView();
    view->setShowGamePage(true);
    // Connected before the click, or the change to LoggingIn would be missed and the count would
    // be 1.
    QSignalSpy statuses(view, &MainView::loginStatusChanged);
    view->onloginClicked(account, password);
    QTRY_VERIFY_WITH_TIMEOUT(view->loginStatus() != Login::LoggingIn, kLongMs);
    QCOMPARE(view->loginStatus(), accepted ? Login::LoggedIn : Login::NotLoggedIn);
    QCOMPARE(statuses.count(), 2);   // LoggingIn, then the answer's status
    QCOMPARE(view->loginAccount(), accepted ? account : QString());
    QTRY_COMPARE(toasts->count(), 1);
    QCOMPARE(toasts->at(0).at(0).toString(), toast);
    // What the service got: the two fields, nothing more.
    const QJsonArray sent = w->service->requests(kLoginPath);
    QCOMPARE(sent.size(), 1);
    // Whole objects are compared, so an extra field in the request fails the test as surely as a
    // missing one.
    QCOMPARE(sent.at(0).toObject().value("json").toObject(),
             (QJsonObject{{"account", account}, {"password", password}}));

    // The title bar follows: the account and "Log Out", or "Log In".
    QCOMPARE(item("logoutButton")->isVisible(), accepted);
    QCOMPARE(item("loginLabel")->isVisible(), !accepted);
    QCOMPARE(item("titleLoginArea")->property("blocksEntries").toBool(), !accepted);
    if (accepted)
        QCOMPARE(item("accountText")->property("text").toString(), account);
}

void TestMainViewLogin::silentServiceTimesOut()
{
    makeView();
    view->setShowGamePage(true);
    QTRY_VERIFY(panel());
    // The login route is silenced only once the panel is up, and before the click that has to run
    // into the timeout.
    QVERIFY(setLoginControl({{"silent", true}}));
    LogCapture log;

    view->onloginClicked("tester", passwordOf("tester"));
    QCOMPARE(view->loginStatus(), Login::LoggingIn);
    // While a login is pending the fields are locked, so the text cannot change under the request.
    QTRY_VERIFY(!item("accountField")->isEnabled());
    QVERIFY(!item("passwordField")->isEnabled());
    // A second click while the first waits is refused.
    view->onloginClicked("tester", passwordOf("tester"));
    QVERIFY(log.has(QtWarningMsg, "onloginClicked repeat!"));

    // The request layer gives up after its 15 s; the panel is usable again.
    QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), Login::NotLoggedIn, 40000);
    // Two clicks but one toast: the refused repeat shows nothing to the user, and only the timeout
    // does.
    QCOMPARE(toasts->count(), 1);
    QCOMPARE(toasts->at(0).at(0).toString(), RequestResult(wirelane::CodeTimeout, QByteArray()).errorText());
    QVERIFY(item("accountField")->isEnabled());
    QVERIFY(item("loginLayer")->isVisible());
    // One request in all, so the repeated click sent nothing and the timeout led to no automatic
    // retry.
    QCOMPARE(w->service->requests(kLoginPath).size(), 1);

    // The service speaks again: the next try goes through.
    QVERIFY(setLoginControl({{"silent", false}}));
    // Would fail if the timed-out try had left the window in a state that still refuses clicks as
    // repeats.
    logIn();
}

// --- the press check --------------------------------------------------------------------

void TestMainViewLogin::pressCheck_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("verified");
    QTest::addColumn<QString>("effect");   // sync, continue, pause, launcher, none

    // The statuses whose press starts work need the service's confirmation first; pausing a
    // running task and pressing Play do not. In the effect column, "none" stands for no list
    // request, no launcher check and no confirmation.
    QTest::newRow("Invalid") << int(Status::Invalid) << true << "sync";
    QTest::newRow("StartDownload") << int(Status::StartDownload) << true << "sync";
    QTest::newRow("StartBackendUpdate") << int(Status::StartBackendUpdate) << true << "sync";
    QTest::newRow("Paused") << int(Status::Paused) << true << "continue";
    QTest::newRow("Setup") << int(Status::Setup) << true << "launcher";
    QTest::newRow("DownloadStarted") << int(Status::DownloadStarted) << false << "pause";
    QTest::newRow("BackendUpdateStarted") << int(Status::BackendUpdateStarted) << false << "pause";
    QTest::newRow("Play") << int(Status::Play) << false << "none";
}

// One press per status, following the row's expected effect and then checking that the effects of
// the other rows did not happen as well.
void TestMainViewLogin::pressCheck()
{
    QFETCH(int, status);
    QFETCH(bool, verified);
    QFETCH(QString, effect);

    makeView();
    logIn();
    view->onSyncBtnStatus(Status(status));
    // (A reset of the service would forget its tokens: the requests are counted instead.)
    const int syncsBefore = w->service->requests(kPatchListPath).size();
    const int checksBefore = w->service->requests(kLauncherCheckPath).size();
    QSignalSpy continued(view, &MainView::sigContinueTask);
    // Both spies are connected before the press, since a pause is signalled during the emit
    // itself.
    QSignalSpy paused(view, &MainView::sigPauseTask);

    emit view->sigClicked();
    if (verified) {
        // Nothing happens before the service has confirmed the account.
        QCOMPARE(continued.count(), 0);
        QVERIFY(!view->isSyncInFlight());
        QVERIFY(!view->settingModel()->isCheckingUpdate());
        const QJsonArray sent = w->waitForRequests(kVerifyPath);
        QCOMPARE(sent.size(), 1);
        const LoginInfo login = qCommon::AppConfig::instance()->loginInfo();
        // The confirmation carries just the nid and token stored at login, so neither the account
        // name nor the password is sent again.
        QCOMPARE(sent.at(0).toObject().value("json").toObject(),
                 (QJsonObject{{"nid", login.nid}, {"token", login.token}}));
    }
    if (effect == "continue") {
        // Waited for, because it follows the service's answer. The pause below is compared at
        // once, because it asks for no confirmation.
        QTRY_COMPARE_WITH_TIMEOUT(continued.count(), 1, kLongMs);
        QCOMPARE(continued.at(0).at(0).value<Status>(), Status(status));
    }
    if (effect == "pause") {
        QCOMPARE(paused.count(), 1);
        QCOMPARE(paused.at(0).at(0).value<Status>(), Status(status));
    }
    if (effect == "sync") {
        // One sync: its audit request, then the list request the audit's answer leads to,
        // both on the same path; counted once the sync has ended.
        QTRY_VERIFY_WITH_TIMEOUT(w->service->requests(kPatchListPath).size() > syncsBefore && !view->isSyncInFlight(),
                                 kLongMs);
        const QJsonArray syncs = w->service->requests(kPatchListPath);
        // With 2 requests counted before the press, the total must be 4: index 2 is the audit
        // request, known by its "apk_version" field, and index 3 the list request, which lacks it.
        QCOMPARE(syncs.size(), syncsBefore + 2);
        QVERIFY(syncs.at(syncsBefore).toObject().value("json").toObject().contains("apk_version"));
        QVERIFY(!syncs.at(syncsBefore + 1).toObject().value("json").toObject().contains("apk_version"));
    }
    if (effect == "launcher")
        QCOMPARE(w->waitForRequests(kLauncherCheckPath, checksBefore + 1).size(), checksBefore + 1);
    // Absence can only be checked after some time, so a stray request gets 200 ms to arrive before
    // the counts below.
    QTest::qWait(200);
    if (effect != "sync")
        QCOMPARE(w->service->requests(kPatchListPath).size(), syncsBefore);
    if (effect != "launcher")
        QCOMPARE(w->service->requests(kLauncherCheckPath).size(), checksBefore);
    if (!verified)
        QCOMPARE(w->service->requests(kVerifyPath).size(), 0);
    QCOMPARE(view->loginStatus(), Login::LoggedIn);
    QCOMPARE(toasts->count(), 0);
    // The launcher row has so far seen only its request arrive, not the end of the check. Waiting
    // here keeps work from still running when cleanup() deletes the window and the service.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight() && !view->settingModel()->isCheckingUpdate(), kLongMs);
}

// Shows that the confirmed press acts on the status it was made with, not on the one in force when
// the answer comes.
void TestMainViewLogin::pressRunsWithTheStatusOfThePress()
{
    makeView();
    logIn();
    view->onSyncBtnStatus(Status::Paused);
    // The entry gives a delay but no body, and the press is still confirmed in the end. The delay
    // opens the gap in which the status changes and the second press is made.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kVerifyPath}, {"delay", 1}, {"times", 1}}));
    QSignalSpy continued(view, &MainView::sigContinueTask);
    LogCapture log;

    // First press, with the status Paused; this one must later continue the task.
    emit view->sigClicked();
    // The status moves on while the service answers; a second press waits its turn.
    view->onSyncBtnStatus(Status::StartBackendUpdate);
    emit view->sigClicked();
    QVERIFY(log.messagesStartingWith("the test account is being confirmed; press dropped:").size() == 1);

    QTRY_COMPARE_WITH_TIMEOUT(continued.count(), 1, kLongMs);
    // Had the status been read when the answer came, it would have been StartBackendUpdate and a
    // sync would have started, which the last check of this test excludes too.
    QCOMPARE(continued.at(0).at(0).value<Status>(), Status::Paused);
    // The dropped press asked for no confirmation of its own and is not made up for later.
    QCOMPARE(w->service->requests(kVerifyPath).size(), 1);
    QVERIFY(!view->isSyncInFlight());
}

void TestMainViewLogin::pressWithoutAnAccountIsDropped()
{
    makeView();
    // One status for each kind of confirmed effect: a sync, a continued task and a launcher check.
    for (const Status status : {Status::StartDownload, Status::Paused, Status::Setup}) {
        view->onSyncBtnStatus(status);
        // Made anew in each round, so every status has to produce its own warning.
        LogCapture log;
        QSignalSpy continued(view, &MainView::sigContinueTask);
        emit view->sigClicked();
        QVERIFY(log.has(QtWarningMsg, "nid or token is empty!"));
        QTest::qWait(100);
        QCOMPARE(continued.count(), 0);
        QVERIFY(!view->isSyncInFlight());
    }
    // Nothing was sent at all: without a nid and token the press ends before a confirmation is
    // asked for.
    QCOMPARE(w->service->requests(kVerifyPath).size(), 0);
    QCOMPARE(w->service->requests(kPatchListPath).size(), 0);
}

void TestMainViewLogin::verifyFailures_data()
{
    QTest::addColumn<QJsonObject>("script");   // how the service answers (none: its own route)
    QTest::addColumn<bool>("expire");          // the token expired at the service first
    QTest::addColumn<bool>("staysLoggedIn");
    QTest::addColumn<QString>("toast");

    const QJsonObject base{{"method", "POST"}, {"path", kVerifyPath}, {"times", 1}};
    // No script here: the token is really expired at the service, whose own route then refuses it.
    QTest::newRow("token expired") << QJsonObject() << true << false << "[1004] login expired, please log in again";
    QJsonObject otherRole = base;
    // The service answers with success, yet the role is 3 and not 7, so the account has lost its
    // access and is logged out.
    otherRole.insert("json", envelope(QJsonObject{{"roleid", 3}}));
    QTest::newRow("role changed") << otherRole << false << false << ui("You Do Not Currently Have Test Access");
    QJsonObject noRole = base;
    noRole.insert("json", envelope(QJsonObject()));
    QTest::newRow("no role") << noRole << false << false << ui("You Do Not Currently Have Test Access");
    // From here on the exchange itself fails, which says nothing about the account. The press is
    // dropped but the login is kept, so the user can simply press again.
    QJsonObject serverError = base;
    serverError.insert("status", 502);
    serverError.insert("raw", "bad gateway");
    QTest::newRow("HTTP 502") << serverError << false << true << RequestResult(502, "bad gateway").errorText();
    QJsonObject dropped = base;
    dropped.insert("drop_after", 0);
    QTest::newRow("connection dropped") << dropped << false << true
                                        << RequestResult(wirelane::CodeNetwork, QByteArray()).errorText();
    // A 200 that is no envelope is a broken exchange, not the service refusing the token.
    QJsonObject garbled = base;
    garbled.insert("raw", "<html>");
    QTest::newRow("no envelope") << garbled << false << true << RequestResult(200, "<html>").errorText();
}

void TestMainViewLogin::verifyFailures()
{
    QFETCH(QJsonObject, script);
    QFETCH(bool, expire);
    QFETCH(bool, staysLoggedIn);
    QFETCH(QString, toast);

    makeView();
    view->setShowGamePage(true);
    logIn();
    // Kept to show that a failed exchange leaves the very same token in place.
    const LoginInfo before = qCommon::AppConfig::instance()->loginInfo();
    // Setup leads to a launcher check when confirmed, so a press that slipped through would show
    // both in the model's state and in the request count.
    view->onSyncBtnStatus(Status::Setup);
    // Only after logIn(), since a token has to be issued before it can expire.
    if (expire)
        QVERIFY(setLoginControl({{"expire", "all"}}));
    if (!script.isEmpty())
        QVERIFY(w->service->script(script));

    emit view->sigClicked();
    QTRY_COMPARE_WITH_TIMEOUT(toasts->count(), 1, kLongMs);
    QCOMPARE(toasts->at(0).at(0).toString(), toast);
    QCOMPARE(toasts->at(0).at(1).toInt(), 2000);
    // The press is dropped either way.
    QTest::qWait(200);
    QVERIFY(!view->settingModel()->isCheckingUpdate());
    QCOMPARE(w->service->requests(kLauncherCheckPath).size(), 0);
    if (staysLoggedIn) {
        QCOMPARE(view->loginStatus(), Login::LoggedIn);
        QCOMPARE(qCommon::AppConfig::instance()->loginInfo().token, before.token);
        QCOMPARE(view->loginAccount(), QString("tester"));
        QVERIFY(!item("loginLayer")->isVisible());
    } else {
        QCOMPARE(view->loginStatus(), Login::NotLoggedIn);
        QVERIFY(qCommon::AppConfig::instance()->loginInfo().token.isEmpty());
        QVERIFY(view->loginAccount().isEmpty());
        QVERIFY(item("loginLayer")->isVisible());
    }
}

// Covers an answer that arrives after the account it was asked for has gone. The service does
// confirm the token, but the press must not run in a logged-out window.
void TestMainViewLogin::logoutDuringTheConfirmationDropsThePress()
{
    makeView();
    logIn();
    view->onSyncBtnStatus(Status::Paused);
    // The delayed answer leaves time to log out between the press and the confirmation.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kVerifyPath}, {"delay", 1}, {"times", 1}}));
    QSignalSpy continued(view, &MainView::sigContinueTask);
    LogCapture log;
    emit view->sigClicked();
    view->setLoginStatus(Login::NotLoggedIn);   // as a confirmed logout does
    // The log line proves that the late answer has been handled. Without this wait the zero counts
    // below would pass merely because nothing had happened yet.
    QTRY_VERIFY_WITH_TIMEOUT(!log.messagesStartingWith("the test account changed while it was confirmed").isEmpty(),
                             kLongMs);
    QCOMPARE(continued.count(), 0);
    // The drop goes to the log alone; the user, who has just logged out, gets no message.
    QCOMPARE(toasts->count(), 0);
}

// --- logout -----------------------------------------------------------------------------

void TestMainViewLogin::logout_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

// Goes through the real button and the prompt. A click on "Log Out" in the title must change
// nothing until the prompt is answered.
void TestMainViewLogin::logout()
{
    QFETCH(bool, confirm);

    makeView();
    view->setShowGamePage(true);
    logIn();
    QVERIFY(!item("loginLayer")->isVisible());
    QCOMPARE(item("accountText")->property("text").toString(), QString("tester"));
    // A download runs meanwhile; logging out does not touch it.
    view->onSyncBtnStatus(Status::DownloadStarted);
    QSignalSpy paused(view, &MainView::sigPauseTask);

    click(view, item("logoutButton"));
    QTRY_VERIFY(PromptHelper::instance()->activeDialog());
    QCOMPARE(PromptHelper::instance()->contentString(), ui("Are You Sure You Want To Log Out"));
    QCOMPARE(PromptHelper::instance()->okString(), ui("Log Out"));
    QCOMPARE(PromptHelper::instance()->cancelString(), ui("Cancel"));
    // The prompt's page is created by this loader, so it must exist before its buttons can be
    // looked up.
    QQuickItem *loader = item("modalLoader");
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QQuickItem *page = loader->property("item").value<QQuickItem *>();
    // The click waits until the page is fully opaque, so it does not land while the prompt is
    // still appearing.
    QTRY_COMPARE(page->opacity(), 1.0);
    click(view, page->findChild<QQuickItem *>(confirm ? "okButton" : "cancelButton"));
    // An empty source means the dialog has closed. The login state is then compared without a
    // further wait, so it must be settled by that time.
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());

    if (confirm) {
        QCOMPARE(view->loginStatus(), Login::NotLoggedIn);
        QVERIFY(view->loginAccount().isEmpty());
        const LoginInfo login = qCommon::AppConfig::instance()->loginInfo();
        QVERIFY(login.nid.isEmpty() && login.token.isEmpty() && login.account.isEmpty());
        QVERIFY(item("loginLayer")->isVisible());
        QVERIFY(item("loginLabel")->isVisible());
        // The panel comes back empty.
        QVERIFY(item("accountField")->property("text").toString().isEmpty());
        QVERIFY(item("passwordField")->property("text").toString().isEmpty());
        QCOMPARE(view->btnStatus(), Status::DownloadStarted);
        // The running download neither changes its status nor is told to pause.
        QCOMPARE(paused.count(), 0);
    } else {
        QCOMPARE(view->loginStatus(), Login::LoggedIn);
        QCOMPARE(view->loginAccount(), QString("tester"));
        QVERIFY(!qCommon::AppConfig::instance()->loginInfo().token.isEmpty());
        QVERIFY(!item("loginLayer")->isVisible());
    }
}

// --- the panel --------------------------------------------------------------------------

void TestMainViewLogin::panelInput()
{
    makeView();
    view->setShowGamePage(true);
    QTRY_VERIFY(panel() && panel()->isVisible());
    QQuickItem *account = item("accountField");
    QQuickItem *password = item("passwordField");
    QQuickItem *button = item("loginButton");
    // The account field has the keyboard at once.
    QTRY_VERIFY(account->hasActiveFocus());

    // Blanks and characters beyond ASCII cannot be typed into the account; at most 50.
    typeInto("accountField", QString::fromUtf8("te st\u00e9r\u4e2d!"));
    QCOMPARE(account->property("text").toString(), QString("testr!"));
    // An account without a password is not enough to enable the button.
    QVERIFY(!button->isEnabled());
    // Set directly, since typing would add to the six characters already there.
    account->setProperty("text", QString());
    typeInto("accountField", QString(60, QLatin1Char('a')));
    // Of 60 typed characters the first 50 stay; the rest are ignored and do not replace earlier
    // ones.
    QCOMPARE(account->property("text").toString(), QString(50, QLatin1Char('a')));
    account->setProperty("text", QString());
    typeInto("accountField", "tester");

    // The password takes at most 30; shown as dots until the eye is on.
    typeInto("passwordField", QString(40, QLatin1Char('p')));
    QCOMPARE(password->property("text").toString(), QString(30, QLatin1Char('p')));
    QCOMPARE(password->property("echoMode").toInt(), 2);   // TextInput.Password
    click(view, item("eyeButton"));
    QCOMPARE(password->property("echoMode").toInt(), 0);   // TextInput.Normal
    QVERIFY(password->hasActiveFocus());   // the eye takes no focus
    click(view, item("eyeButton"));
    QCOMPARE(password->property("echoMode").toInt(), 2);
    // Both fields hold text now. The button asks for no more than that; the password's length is
    // judged at the click, as shown further down.
    QVERIFY(button->isEnabled());

    // Tab goes from the password to the account.
    QTest::keyClick(view, Qt::Key_Tab);
    QTRY_VERIFY(account->hasActiveFocus());

    // A password shorter than 6 never reaches the service.
    password->setProperty("text", QString());
    QVERIFY(!button->isEnabled());
    // Five characters, one below the minimum: enough to enable the button, so the click gets
    // through and the length check has to stop it.
    typeInto("passwordField", "12345");
    LogCapture log;
    click(view, button);
    QTRY_COMPARE(toasts->count(), 1);
    QCOMPARE(toasts->at(0).at(0).toString(), ui("Invalid Password Format"));
    QCOMPARE(toasts->at(0).at(1).toInt(), 2000);
    QVERIFY(log.has(QtInfoMsg, "passwordEdit length error."));
    QCOMPARE(view->loginStatus(), Login::NotLoggedIn);
    QTest::qWait(100);
    // The pause before this gives a wrongly sent request time to arrive.
    QCOMPARE(w->service->requests(kLoginPath).size(), 0);

    // Hidden, the panel forgets what was typed and turns the eye off.
    click(view, item("eyeButton"));
    // Set directly, which hides the panel without a request. The eye was switched on just before,
    // so finding the password mode again at the end proves that hiding the panel reset it.
    view->setLoginStatus(Login::LoggedIn);
    QTRY_VERIFY(!panel()->isVisible());
    QVERIFY(account->property("text").toString().isEmpty());
    QVERIFY(password->property("text").toString().isEmpty());
    QCOMPARE(password->property("echoMode").toInt(), 2);
}

void TestMainViewLogin::panelTypedLoginWithReturn()
{
    makeView();
    view->setShowGamePage(true);
    QTRY_VERIFY(panel() && panel()->isVisible());
    typeInto("accountField", "tester");
    // Leaves the focus in the password field, so the Return key below is pressed there and has to
    // submit the form without the button.
    typeInto("passwordField", passwordOf("tester"));
    QTest::keyClick(view, Qt::Key_Return);
    QCOMPARE(view->loginStatus(), Login::LoggingIn);
    QVERIFY(!item("accountField")->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), Login::LoggedIn, kLongMs);
    QCOMPARE(view->loginAccount(), QString("tester"));
    QVERIFY(!item("loginLayer")->isVisible());
    QCOMPARE(toasts->count(), 1);
    QCOMPARE(toasts->at(0).at(0).toString(), ui("Login Successful"));
}

void TestMainViewLogin::panelCloseQuits()
{
    makeView();
    view->setShowGamePage(true);
    QTRY_VERIFY(panel() && panel()->isVisible());
    // makeView() cut only the application's connection to this signal, so the spy still receives
    // it and the test process keeps running.
    QSignalSpy quit(view, &FramelessQuickWindow::sigQuitApp);
    LogCapture log;
    click(view, item("loginCloseButton"));
    QTRY_COMPARE(quit.count(), 1);
    QVERIFY(log.has(QtInfoMsg, "app exited because the user canceled the login"));
}

// --- secrets ----------------------------------------------------------------------------

void TestMainViewLogin::passwordAndTokenNeverReachTheLogOrAFile()
{
    // Inside the world's directory, so the sweep over all files at the end covers the log file in
    // its raw form as well.
    const QString logFile = w->env->path() + QStringLiteral("/logs/log-login.log");
    const QString key = QStringLiteral("login-test-key");
    // At most 13 characters plus the digits of the process id, which fits the password field's
    // limit of 30. A longer text would be cut while typing, and the search for the full text would
    // then prove nothing.
    const QString wrongPassword = QStringLiteral("Wrong-Secret-%1").arg(QCoreApplication::applicationPid());
    const QString password = passwordOf("tester");
    // Both are declared outside the block, because they are needed after the window and the
    // capture are gone.
    QString token;
    QStringList captured;
    qCommon::initLogging(logFile, key, {QStringLiteral("header")});
    // Every category's debug lines too, where the request layer names its requests.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    {
        LogCapture log;
        makeView();
        view->setShowGamePage(true);
        QTRY_VERIFY(panel() && panel()->isVisible());
        // A refused try typed into the panel, then the right one.
        typeInto("accountField", "tester");
        typeInto("passwordField", wrongPassword);
        click(view, item("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(toasts->count(), 1, kLongMs);
        QCOMPARE(view->loginStatus(), Login::NotLoggedIn);
        // The panel stays open after a refusal, and typing would add to the wrong password.
        item("passwordField")->setProperty("text", QString());
        typeInto("passwordField", password);
        click(view, item("loginButton"));
        QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), Login::LoggedIn, kLongMs);
        // Read now, because the logout below empties it. It must not be empty: an empty text is
        // contained in every message, and the searches for secrets would report them all.
        token = qCommon::AppConfig::instance()->loginInfo().token;
        QVERIFY(!token.isEmpty());

        // A confirmed press, a refused one, a logout.
        view->onSyncBtnStatus(Status::Paused);
        QSignalSpy continued(view, &MainView::sigContinueTask);
        emit view->sigClicked();
        QTRY_COMPARE_WITH_TIMEOUT(continued.count(), 1, kLongMs);
        // From here the service no longer accepts the token, so the next press is refused and logs
        // the user out.
        QVERIFY(setLoginControl({{"expire", "all"}}));
        emit view->sigClicked();
        QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), Login::NotLoggedIn, kLongMs);
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            captured << log.messages(type);
        // Deleted before logging shuts down, so anything logged on the way out still reaches the
        // file. Setting the pointer to null keeps cleanup() from deleting it again.
        delete view;
        view = nullptr;
    }
    // The filter rules apply to the whole process and would otherwise carry over into whatever
    // runs next.
    QLoggingCategory::setFilterRules(QString());
    // The file is read only after logging has ended, so no line is still being written.
    qCommon::shutdownLogging();

    const QStringList secrets{password, wrongPassword, token};
    // The messages as sent.
    QVERIFY(captured.size() > 10);
    // Proves that the login messages were captured. Without it, finding no secret could just mean
    // that nothing was recorded.
    QVERIFY(!captured.filter("test-account login").isEmpty());
    for (const QString &secret : secrets)
        QVERIFY2(captured.filter(secret).isEmpty(), qPrintable(captured.filter(secret).join('\n')));

    // The log file, deciphered line by line.
    QFile file(logFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList plain;
    for (QByteArray line : file.readAll().split('\n')) {
        line = line.trimmed();
        // The text after the last line break is empty and is no log line.
        if (line.isEmpty())
            continue;
        const QString text = wirelane::outputDataOptimization(key, QString::fromLatin1(line), 3, false);
        // A line that gives no text fails the test; skipping it could hide a secret in it.
        QVERIFY2(!text.isEmpty(), line.constData());
        plain << text;
    }
    // Shows that the deciphered text is the real log, so the search for secrets below has
    // something to find.
    QVERIFY(!plain.filter("test-account login accepted for \"tester\"").isEmpty());
    for (const QString &secret : secrets)
        QVERIFY2(plain.filter(secret).isEmpty(), qPrintable(plain.filter(secret).join('\n')));

    // Nor any file of the launcher's world: configuration, data, records.
    QDirIterator it(w->env->path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // Counts the files actually opened, so the final check fails if the sweep read nothing.
    int files = 0;
    while (it.hasNext()) {
        QFile any(it.next());
        if (!any.open(QIODevice::ReadOnly))
            continue;
        ++files;
        const QByteArray content = any.readAll();
        // Looks for each secret as plain UTF-8 bytes, in binary files too.
        for (const QString &secret : secrets)
            QVERIFY2(!content.contains(secret.toUtf8()), qPrintable(it.filePath()));
    }
    QVERIFY(files > 0);
}

// Supplies main() with the application object the window needs. The class with Q_OBJECT is defined
// in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestMainViewLogin)
#include "test-main-view-login.moc"
