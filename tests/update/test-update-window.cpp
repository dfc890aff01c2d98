// The launcher's self-update through the main window: "Start Game" with a forced launcher
// update pending opens the update dialog instead of starting the game; "Exit" and the
// close button end the launcher; "Update Now" runs the update on the window's page against
// the stand-in service (a failed download offers "Retry"); "OK" restarts through the real
// bootstrapper, which starts the new version (the stand-in kestrun records its start) and
// removes the old one. Clicks go through the real page, headless.

#include "view/main-view.h"

#include "application/qml-types.h"
#include "common/ui/qml-utils.h"
#include "view/setting-model.h"

#include "launcher-world.h"
#include "quick-input.h"
#include "update-world.h"

#include <platform/elevation.h>

#include <QDateTime>
#include <QEventLoop>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using world::LauncherWorld;
using Status = GameBtn::Status;

namespace {

const QString kUpdateDialog = QStringLiteral("qrc:/ui/qml/update/UpdateDialog.qml");
const QString kUpdatePage = QStringLiteral("qrc:/ui/qml/update/StartUpdate.qml");
const QString kPackage = QStringLiteral("kestrun-1.2.6.7z");

} // namespace

class TestUpdateWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startGameWithForcedUpdateOpensTheDialog();
    void startGameWithoutForcedUpdateStartsTheGame();
    void leavingTheDialogQuits_data();
    void leavingTheDialogQuits();
    void failedDownloadOffersRetry();
    // Last: it restarts through the bootstrapper, which removes this test's version directory.
    void updateEndsInTheNewVersion();

private:
    void makeView();
    QQuickItem *item(const char *name) const;
    // Clicks the middle of a page item, the way the player does.
    void click(const char *name);
    // A package with the real bootstrapper and version 1.2.6 (the stand-in kestrun), served
    // by the files service; answers its MD5.
    QString makePackage();
    // The launcher update check answers with a forced update of that package.
    void offerForcedUpdate(const QString &md5);
    // The game button shows "Start Game"; the player presses it.
    void pressStartGame();

    std::unique_ptr<LauncherWorld> w;
    std::unique_ptr<OperatorService> files;
    std::unique_ptr<PackageMaker> packages;
    MainView *view = nullptr;
    QList<int> exits;
};

void TestUpdateWindow::initTestCase()
{
    registerUiTypes();
}

void TestUpdateWindow::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    packages = std::make_unique<PackageMaker>(w->env->path() + "/staging", w->env->path() + "/files");
    files = std::make_unique<OperatorService>(packages->filesDir);
    QVERIFY(files->isRunning());
    exits.clear();
    SettingModel::setExitApp([this](int code) { exits << code; });
}

void TestUpdateWindow::cleanup()
{
    delete view;
    view = nullptr;
    QMLCppUtils::instance()->closeModalDialog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SettingModel::setExitApp({});
    files.reset();
    packages.reset();
    w.reset();
}

void TestUpdateWindow::makeView()
{
    view = new MainView(nullptr);
    view->loadMainQml();
    view->resize(1280, 720);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
}

QQuickItem *TestUpdateWindow::item(const char *name) const
{
    return quick::findItem(view->rootObject(), QString::fromLatin1(name));
}

void TestUpdateWindow::click(const char *name)
{
    QQuickItem *target = nullptr;
    // Pages fade in over 100 ms: wait until the item is there and fully shown.
    QTRY_VERIFY_WITH_TIMEOUT((target = item(name)) && target->isVisible() && target->isEnabled(), 10000);
    if (auto *page = item("modalLoader")->property("item").value<QQuickItem *>())
        QTRY_COMPARE(page->opacity(), 1.0);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, quick::centreOf(target));
}

QString TestUpdateWindow::makePackage()
{
    PackageMaker::seedRoot();
    packages->stageCopy("launcher", TestEnv::binDir() + "/launcher");
    packages->stageCopy("1.2.6/kestrun", TestEnv::binDir() + "/kestrun-standin");
    packages->stage("1.2.6/exresource.rcc", "package pack");
    return packages->pack(kPackage);
}

void TestUpdateWindow::offerForcedUpdate(const QString &md5)
{
    QVERIFY(w->setState(
        {{"launcher_update",
          QJsonObject{{"force_update", true},
                      {"update_content", "<b>Launcher 1.2.6</b><br/>Faster start."},
                      {"extra", QJsonObject{{"url", files->url("/files/" + kPackage)}, {"file_md5", md5.toUpper()}}}}}}));
}

void TestUpdateWindow::pressStartGame()
{
    view->onSyncBtnStatus(Status::Setup);
    QCOMPARE(view->btnStateText(), QString("Start Game"));
    // The button shows once the news page's scene is there; this window's news page is not
    // what is tested here, so its arrival is taken as given.
    view->setShowGamePage(true);
    auto *gamePage = item("gamePageLoader")->property("item").value<QQuickItem *>();
    QVERIFY(gamePage);
    gamePage->setProperty("sceneLoaded", true);
    click("mainButton");
}

void TestUpdateWindow::startGameWithForcedUpdateOpensTheDialog()
{
    offerForcedUpdate("0123456789abcdef0123456789abcdef");
    makeView();
    QSignalSpy offered(view->settingModel(), &SettingModel::sendLauncherPKGInfo);
    QSignalSpy launch(view->settingModel(), &SettingModel::onLaunchGame);

    pressStartGame();
    QTRY_COMPARE_WITH_TIMEOUT(offered.count(), 1, 20000);
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/checklauncherpkgupdate").size(), 1);
    QCOMPARE(view->updateObject()->packageUrl(), files->url("/files/" + kPackage));
    QCOMPARE(view->updateObject()->packageMd5(), QString("0123456789ABCDEF0123456789ABCDEF"));
    QVERIFY(view->settingModel()->existNewVersion());

    // The dialog stays: the notes and the running version are shown, the game waits.
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kUpdateDialog);
    QTRY_VERIFY(item("updateDialog") && item("updateDialog")->opacity() == 1.0);
    QTest::qWait(300);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kUpdateDialog);
    QVERIFY(item("modalLayer")->isVisible());
    QVERIFY(item("notes")->property("text").toString().contains("Faster start."));
    QCOMPARE(item("versionLine")->property("text").toString(),
             "Current Version " + view->settingModel()->currentVersion());
    const qreal panel = item("notesPanel")->height();
    QVERIFY2(panel >= 150 && panel <= 320, qPrintable(QString::number(panel)));
    QCOMPARE(launch.count(), 0);
    QVERIFY(exits.isEmpty());
}

void TestUpdateWindow::startGameWithoutForcedUpdateStartsTheGame()
{
    makeView();
    QSignalSpy launch(view->settingModel(), &SettingModel::onLaunchGame);
    pressStartGame();
    QTRY_COMPARE_WITH_TIMEOUT(launch.count(), 1, 20000);
    // The game start goes on (here to its check of the game's files, which are not installed).
    QVERIFY(QMLCppUtils::instance()->modalDialogSource() != kUpdateDialog);
    QVERIFY(!view->settingModel()->existNewVersion());
}

void TestUpdateWindow::leavingTheDialogQuits_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::newRow("Exit") << QByteArray("exitButton");
    QTest::newRow("close") << QByteArray("closeButton");
}

void TestUpdateWindow::leavingTheDialogQuits()
{
    QFETCH(QByteArray, button);
    offerForcedUpdate("0123456789abcdef0123456789abcdef");
    makeView();
    view->settingModel()->checkUpdateInfo(false, true, false);
    QTRY_COMPARE_WITH_TIMEOUT(QMLCppUtils::instance()->modalDialogSource(), kUpdateDialog, 20000);

    // The update is forced: leaving the dialog ends the launcher (after the fade).
    click(button.constData());
    QTRY_COMPARE(exits, QList<int>{0});
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QCOMPARE(files->requests().size(), 0);
}

void TestUpdateWindow::failedDownloadOffersRetry()
{
    const QString md5 = makePackage();
    QVERIFY(!md5.isEmpty());
    offerForcedUpdate(md5);
    // The first download breaks off; the second goes through.
    QVERIFY(files->script({{"method", "GET"}, {"path", "/files/" + kPackage}, {"drop_after", 100}, {"times", 1}}));
    const QStringList before = PackageMaker::rootEntries();
    makeView();
    view->settingModel()->checkUpdateInfo(false, true, false);
    QTRY_COMPARE_WITH_TIMEOUT(QMLCppUtils::instance()->modalDialogSource(), kUpdateDialog, 20000);

    click("updateButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), kUpdatePage);
    QTRY_COMPARE_WITH_TIMEOUT(view->updateObject()->updateStep(), UpdateStep::Retry, 30000);
    QTRY_VERIFY(item("retryPage"));
    QCOMPARE(item("message")->property("text").toString(), QCoreApplication::translate("ui", "Launcher Download Failed"));
    QCOMPARE(PackageMaker::rootEntries(), before);   // nothing of the package is left

    click("retryButton");
    QTRY_COMPARE_WITH_TIMEOUT(view->updateObject()->updateStep(), UpdateStep::Finish, 60000);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), kUpdatePage);
    QTRY_VERIFY(item("finishPage"));
    QCOMPARE(item("message")->property("text").toString(), QCoreApplication::translate("ui", "Version Update Successful"));
    // The failed try and the retry; Qt may send a cut request once more on its own before
    // it gives up, so the failed try can count twice.
    const int tries = files->requests("/files/" + kPackage).size();
    QVERIFY2(tries == 2 || tries == 3, qPrintable(QString::number(tries)));
    QCOMPARE(PackageMaker::rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QVERIFY(exits.isEmpty());
}

void TestUpdateWindow::updateEndsInTheNewVersion()
{
    const QString md5 = makePackage();
    QVERIFY(!md5.isEmpty());
    offerForcedUpdate(md5);
    const QString root = QFileInfo(qCommon::rootDirPath()).canonicalFilePath();
    QFile::remove(root + "/launcher");
    QVERIFY(QFile::copy(TestEnv::binDir() + "/launcher", root + "/launcher"));
    const QString record = w->env->path() + "/starts.jsonl";
    qputenv("KESTRUN_STANDIN_RECORD", record.toUtf8());

    // Start Game: the dialog; Update Now: the page runs the update to its end.
    makeView();
    pressStartGame();
    QTRY_COMPARE_WITH_TIMEOUT(QMLCppUtils::instance()->modalDialogSource(), kUpdateDialog, 20000);
    click("updateButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), kUpdatePage);
    QTRY_COMPARE_WITH_TIMEOUT(view->updateObject()->updateStep(), UpdateStep::Finish, 60000);
    QCOMPARE(PackageMaker::rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QCOMPARE(view->updateObject()->progressValue(), 1.0);

    // "OK": the page closes, the bootstrapper is started and the launcher's loop ends with 0.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QEventLoop loop;
    QTimer::singleShot(0, this, [this] { click("okButton"); });
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    QCOMPARE(loop.exec(), 0);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());

    // The bootstrapper started the new version's kestrun with this program's arguments...
    QTRY_VERIFY_WITH_TIMEOUT(PackageMaker::read(record).contains('\n'), 30000);
    const QJsonObject start = QJsonDocument::fromJson(PackageMaker::read(record).split('\n').first()).object();
    QCOMPARE(start.value("exe").toString(), root + "/1.2.6/kestrun");
    QCOMPARE(start.value("appDir").toString(), root + "/1.2.6");
    QStringList arguments;
    for (const QJsonValue &argument : start.value("args").toArray())
        arguments << argument.toString();
    QCOMPARE(arguments, QCoreApplication::arguments().mid(1));
    QVERIFY(qint64(start.value("startMs").toDouble()) - before >= 2000);
    const auto requests = platform::elevationRequests();
    QVERIFY(!requests.empty());
    QCOMPARE(QString::fromStdString(requests.back().program), root + "/1.2.6/kestrun");

    // ...and removed the old one; the new version keeps the resource pack it ran with.
    QTRY_COMPARE_WITH_TIMEOUT(PackageMaker::rootEntries(), (QStringList{"1.2.6", "launcher", "vcruntime140.dll"}), 30000);
    QCOMPARE(PackageMaker::read(root + "/1.2.6/exresource.rcc"), QByteArray("running pack"));
    qunsetenv("KESTRUN_STANDIN_RECORD");
}

QTEST_MAIN(TestUpdateWindow)
#include "test-update-window.moc"
