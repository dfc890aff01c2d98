// A test-account edition walked the way a player walks it, headless, through the real
// window: the first press of the game button before any login does nothing, the login
// panel covers the page, the account typed into it is accepted by the stand-in service,
// and then "Download Now" (confirmed by the service) installs the demo game and "Start
// Game" (confirmed again) runs the stand-in game.

#include "../road/road-world.h"

#include "application/qml-types.h"
#include "common/ui/qml-utils.h"
#include "common/ui/ui-setup.h"
#include "dialog/install-path-dialog.h"
#include "view/main-view.h"

#include "log-capture.h"
#include "quick-input.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using road::RoadWorld;
using road::Telemetry;
using Status = GameBtn::Status;

namespace {

constexpr int kLongMs = 60000;
constexpr int kRoleId = 7;   // the role of "tester" in the service's account file
const QString kVerifyPath = QStringLiteral("/v1/user/login/verify");
const QString kLoginPath = QStringLiteral("/v1/user/login");

QString testerPassword()
{
    QFile file(QFileInfo(OperatorService::scriptPath()).absolutePath() + QStringLiteral("/accounts.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QJsonDocument::fromJson(file.readAll()).object().value("tester").toObject().value("password").toString();
}

using quick::click;
using quick::findItem;
using quick::typeText;

} // namespace

class TestLoginRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fromTheFirstPressToARunningGame();

private:
    void pressGameButton(MainView *view, const QString &expectedText);
    void typeInto(MainView *view, const char *field, const QString &text);
};

void TestLoginRoad::initTestCase()
{
    registerMainControllerTypes();
    registerUiTypes();
}

void TestLoginRoad::pressGameButton(MainView *view, const QString &expectedText)
{
    QQuickItem *button = findItem(view->rootObject(), "mainButton");
    // Shown with the game page's scene, which a loaded machine may bring after the button's
    // state.
    QTRY_VERIFY_WITH_TIMEOUT(button && button->isVisible() && button->isEnabled(), kLongMs);
    QCOMPARE(findItem(view->rootObject(), "buttonLabel")->property("text").toString(), expectedText);
    click(view, button);
}

void TestLoginRoad::typeInto(MainView *view, const char *field, const QString &text)
{
    QQuickItem *input = findItem(view->rootObject(), field);
    QVERIFY(input);
    click(view, input);
    QTRY_VERIFY(input->hasActiveFocus());
    typeText(view, text);
    QCOMPARE(input->property("text").toString(), text);
}

void TestLoginRoad::fromTheFirstPressToARunningGame()
{
    auto w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    // This edition asks for a test account: the launcher starts anew with that record.
    delete w->controller;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!w->view);
    w->core.whitelistRoleId = kRoleId;
    qCommon::AppConfig::instance()->setAppConfig(w->core, w->game, GameAuditConfig());
    w->controller = new MainController;
    w->view = w->controller->mainView();
    MainView *view = w->view;
    QObject::disconnect(view, &FramelessQuickWindow::sigQuitApp, QCoreApplication::instance(), nullptr);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->loginStatus(), LoginStatus::Type::NotLoggedIn);

    emit w->controller->sigFinishedDoid();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight() && view->btnEnableClicked(), kLongMs);
    QCOMPARE(view->btnStatus(), Status::StartDownload);

    // The first press, before any account: nothing happens. Either the login layer
    // already covers the page (the news page has come) or the press is dropped.
    {
        LogCapture log;
        const int syncs = w->patchListRequests();
        pressGameButton(view, "Download Now");
        QTest::qWait(300);
        // A press that reached the window was dropped for want of an account.
        const bool reached = !log.messagesStartingWith("MainView::onBtnClicked").isEmpty();
        QCOMPARE(log.has(QtWarningMsg, "nid or token is empty!"), reached);
        QCOMPARE(w->patchListRequests(), syncs);
        QCOMPARE(w->requests(kVerifyPath).size(), 0);
        QCOMPARE(view->btnStatus(), Status::StartDownload);
    }

    // The login panel covers the page once the home page is ready (at the latest after 10 s).
    QQuickItem *layer = findItem(view->rootObject(), "loginLayer");
    QTRY_VERIFY_WITH_TIMEOUT(layer->isVisible(), kLongMs);
    QQuickItem *panel = findItem(view->rootObject(), "whitelistLogin");
    QVERIFY(panel && panel->isVisible());
    QVERIFY(findItem(view->rootObject(), "titleLoginArea")->property("blocksEntries").toBool());
    typeInto(view, "accountField", "tester");
    typeInto(view, "passwordField", testerPassword());
    click(view, findItem(view->rootObject(), "loginButton"));
    QTRY_COMPARE_WITH_TIMEOUT(view->loginStatus(), LoginStatus::Type::LoggedIn, kLongMs);
    QCOMPARE(w->requests(kLoginPath).size(), 1);
    QVERIFY(!layer->isVisible());
    QCOMPARE(findItem(view->rootObject(), "accountText")->property("text").toString(), QString("tester"));
    QVERIFY(findItem(view->rootObject(), "logoutButton")->isVisible());

    // "Download Now": the service confirms the account, then the install-path question.
    pressGameButton(view, "Download Now");
    QTRY_COMPARE_WITH_TIMEOUT(w->requests(kVerifyPath).size(), 1, kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(PromptHelper::instance()->qmlSource(), QString(InstallPathDialog::kBodySource), kLongMs);
    QQuickItem *loader = findItem(view->rootObject(), "modalLoader");
    QTRY_VERIFY(loader->property("item").value<QQuickItem *>());
    QQuickItem *page = loader->property("item").value<QQuickItem *>();
    QTRY_VERIFY(findItem(page, "okButton"));
    QTest::qWait(200);   // the page's opening animation
    click(view, findItem(page, "okButton"));
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());

    // Download, check, extraction, prerequisites and the update run.
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QCOMPARE(w->productDb().value("version").toInt(), 100);

    // "Start Game": confirmed again, then the game runs and the window hides.
    pressGameButton(view, "Start Game");
    QTRY_COMPARE_WITH_TIMEOUT(w->requests(kVerifyPath).size(), 2, kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Play, kLongMs);
    QVERIFY(!view->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists({road::kMainExe}, w->gameDir), kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->records("main").size(), 1, kLongMs);
    QCOMPARE(view->loginStatus(), LoginStatus::Type::LoggedIn);

    // The game ends: the window comes back, still logged in.
    qCommon::killAllGameProcess(w->game.ipcExes, w->gameDir);
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QCOMPARE(view->loginAccount(), QString("tester"));
}

QTEST_MAIN(TestLoginRoad)
#include "test-login-road.moc"
