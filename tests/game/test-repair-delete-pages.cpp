// The deletion and repair pages with their real objects, headless: each step's view, the
// progress they show, the buttons (clicked with the mouse) and no QML warning on the way.

#include "game/game-resource-manager.h"
#include "game/repair-game-object.h"

#include "../common/game-stub-fixture.h"
#include "log-capture.h"
#include "quick-input.h"
#include "test-env.h"

#include "application/qml-types.h"
#include "common/common-installed.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "ipc/ipc-server.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

// What the pages call on the main window.
class MainViewStandIn : public QObject
{
    Q_OBJECT
public:
    int destroyCalls = 0;
    Q_INVOKABLE void onDestoryRepairGameObject() { ++destroyCalls; }
};

// Each test makes its page object on the stack after init() has prepared the view, then loads the
// page with showPage(). The object is gone when the function returns, while the view and its page
// live on until cleanup(), so the page must bear losing its object without a QML warning.
class TestRepairDeletePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void deletionPageShowsProgressThenTheFinish();
    void deletionPageShowsTheFailure();
    void repairPageFollowsTheSteps();
    void repairRetryStartsANewRun();
    void silentRepairCanBeStopped();

private:
    void showPage(const char *page);
    QQuickItem *item(const QString &name) const;
    // The objectName of the step view the page's loader shows now.
    QString shownPage() const;
    void click(const QString &name);
    // A missing item gives an empty string, so a comparison with a non-empty text fails instead of
    // crashing.
    QString text(const QString &name) const { return item(name) ? item(name)->property("text").toString() : QString(); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<QQuickView> view;
    // Answers the repair run's process checks.
    std::unique_ptr<IPCServer> ipc;
    MainViewStandIn mainView;
    QString gameDir;
    // Every warning that names a QML file.
    std::optional<quick::WarningCollector> qmlWarnings;
};

void TestRepairDeletePages::initTestCase()
{
    registerUiTypes();
    qmlWarnings.emplace(QStringLiteral(".qml"));
}

void TestRepairDeletePages::cleanupTestCase()
{
    qmlWarnings.reset();
}

void TestRepairDeletePages::init()
{
    env = std::make_unique<TestEnv>();
    gameDir = gamestub::makeGameDir(*env);
    QVERIFY(!gameDir.isEmpty());
    gamestub::configure(gameDir);
    ipc = std::make_unique<IPCServer>();
    view = std::make_unique<QQuickView>();
    view->resize(800, 600);
    // RepairGameObject puts itself into this context when it is constructed, so the context must
    // be set before a test makes one.
    RootContext::instance()->setContext(view->rootContext());
    view->rootContext()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    view->rootContext()->setContextProperty(QStringLiteral("mainView"), &mainView);
    mainView.destroyCalls = 0;
    // What was collected up to here is dropped, so cleanup() judges the warnings of this test
    // alone.
    qmlWarnings->take();
}

void TestRepairDeletePages::cleanup()
{
    // The view goes before the warnings are read, so those raised while the page is torn down
    // count as well.
    view.reset();
    ipc.reset();
    RootContext::instance()->setContext(nullptr);
    // Objects given to deleteLater() would otherwise wait for an event loop; they are deleted here
    // while the environment still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMLCppUtils::instance()->closeModalDialog();
    const QStringList warnings = qmlWarnings->take();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    env.reset();
}

void TestRepairDeletePages::showPage(const char *page)
{
    view->setSource(QUrl(QString::fromLatin1(page)));
    // Read at once, without waiting: the page has to load synchronously, and a QML error shows as
    // a status other than Ready.
    QCOMPARE(view->status(), QQuickView::Ready);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // The opening animation has run.
    QTRY_COMPARE(view->rootObject()->property("opacity").toDouble(), 1.0);
}

// Looks in the loader's current step view, then in the whole page. The views of different steps
// share names, such as messageText, so a plain search from the root could return the item of a
// view that has just been replaced. Returns null when the name is nowhere or no page is loaded.
QQuickItem *TestRepairDeletePages::item(const QString &name) const
{
    if (!view->rootObject())
        return nullptr;
    // The step view shown now first: a replaced one lingers until its deferred deletion.
    QQuickItem *loader = view->rootObject()->findChild<QQuickItem *>(QStringLiteral("pageLoader"));
    auto *shown = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    if (shown) {
        if (shown->objectName() == name)
            return shown;
        if (auto *found = shown->findChild<QQuickItem *>(name))
            return found;
    }
    return view->rootObject()->findChild<QQuickItem *>(name);
}

QString TestRepairDeletePages::shownPage() const
{
    QQuickItem *loader = item(QStringLiteral("pageLoader"));
    auto *shown = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    return shown ? shown->objectName() : QString();
}

void TestRepairDeletePages::click(const QString &name)
{
    QQuickItem *button = item(name);
    QVERIFY2(button, qPrintable(name));
    quick::click(view.get(), button, quick::ClickMode::EvenIfDisabled);
}

void TestRepairDeletePages::deletionPageShowsProgressThenTheFinish()
{
    GameResourceManager manager(view.get());
    showPage(GameResourceManager::kDeletePage);
    QCOMPARE(shownPage(), QString("deletingPage"));
    QCOMPARE(text("progressText"), QString("0%"));

    // 0.4 and 43% do not match each other: the bar must take its value and the label its text from
    // the manager separately, neither worked out from the other.
    manager.setProgressValue(0.4);
    manager.setProgressText("43%");
    QCOMPARE(item("progressBar")->property("value").toDouble(), 0.4);
    QCOMPARE(text("progressText"), QString("43%"));

    // A real deletion below the game directory, then the finish view.
    TestEnv::writeFile(gameDir + "/Saved/s.sav", "save");
    TestEnv::writeFile(gameDir + "/Content/a.pak", "pak");
    // The game's package brought Content/a.pak; the deletion removes what it recorded.
    QString error;
    QVERIFY(qCommon::recordInstalledFiles(gameDir, {{"Content/a.pak", false}}, &error));
    // Connected before start(), so the signal is not missed however early it comes.
    QSignalSpy finished(&manager, &GameResourceManager::deletionFinished);
    QVERIFY(manager.start(gameDir, {"Saved"}, QString()));
    QVERIFY(finished.wait(30000));
    QTRY_COMPARE(shownPage(), QString("finishPage"));
    QCOMPARE(text("resultText"), QCoreApplication::translate("ui", "Delete Game Resources Finish"));
    // The save is not among the recorded files and its folder is named to start(), so it stays.
    // Content held nothing but the recorded a.pak, so the emptied folder goes too.
    QVERIFY(QFileInfo::exists(gameDir + "/Saved/s.sav"));
    QVERIFY(!QFileInfo::exists(gameDir + "/Content"));

    // closeDialog() is declared in QML, so there is no C++ member to point to and the spy needs
    // the SIGNAL() string.
    QSignalSpy closed(view->rootObject(), SIGNAL(closeDialog()));
    click("okButton");
    QTRY_COMPARE(closed.count(), 1);
}

void TestRepairDeletePages::deletionPageShowsTheFailure()
{
    GameResourceManager manager(view.get());
    showPage(GameResourceManager::kDeletePage);
    // The caller gets false, but the page must learn of the refusal as well: it follows the
    // manager's state, not this return value.
    QVERIFY(!manager.DeleteGameResource("/", {}, QString()));  // refused
    QTRY_COMPARE(shownPage(), QString("failedPage"));
    QCOMPARE(text("resultText"), QCoreApplication::translate("ui", "Delete Game Resources Failed"));
    QSignalSpy closed(view->rootObject(), SIGNAL(closeDialog()));
    click("okButton");
    QTRY_COMPARE(closed.count(), 1);
}

void TestRepairDeletePages::repairPageFollowsTheSteps()
{
    RepairGameObject repair(view.get());
    showPage(RepairGameObject::kRepairPage);
    QCOMPARE(shownPage(), QString("checkingPage"));
    QCOMPARE(text("title"), QCoreApplication::translate("ui", "Repair"));

    // 0.456 is 45.6 %, shown rounded as 46%; the bar keeps the exact fraction.
    repair.applyRepairState(RepairGameObject::DoNeedRepair, 0.456);
    QCOMPARE(text("messageText"), QCoreApplication::translate("ui", "Do Repair Game"));
    QCOMPARE(text("progressText"), QString("46%"));
    QCOMPARE(item("progressBar")->property("value").toDouble(), 0.456);
    QCOMPARE(text("pauseButton"), QCoreApplication::translate("ui", "Pause"));

    repair.applyRepairState(RepairGameObject::RepairSuccess, 1.0);
    QTRY_COMPARE(shownPage(), QString("finishPage"));
    QCOMPARE(text("messageText"), QCoreApplication::translate("ui", "Repair Game Success"));
    QSignalSpy closed(view->rootObject(), SIGNAL(closeDialog()));
    click("okButton");
    QTRY_COMPARE(closed.count(), 1);
    // Checked without waiting: the page has told the main window by the time closeDialog() is
    // counted.
    QCOMPARE(mainView.destroyCalls, 1);
}

void TestRepairDeletePages::repairRetryStartsANewRun()
{
    // The repair program is missing: every run fails at once, and the page offers Retry.
    gamestub::configure(gameDir, "Lumivale.exe@-pid={pid}", "Lumivale.exe@-HotUpdate", "Missing.exe@-Repair");
    RepairGameObject repair(view.get());
    // Set before the page loads, so the page must pick its first view from the object's present
    // state, not from a change signal.
    repair.applyRepairState(RepairGameObject::RepairFailed_NetError, 0.3);
    showPage(RepairGameObject::kRepairPage);
    QCOMPARE(shownPage(), QString("retryPage"));
    QCOMPARE(text("messageText"), QCoreApplication::translate("ui", "Failed By NetError"));

    LogCapture log;
    click("retryButton");
    // A new run starts (and opens the page again through the window's modal layer).
    QTRY_VERIFY(!log.messagesStartingWith("start repair game:").isEmpty());
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(RepairGameObject::kRepairPage));
    // Retry keeps the repair object; it is leaving the page that asks the window to drop it.
    QCOMPARE(mainView.destroyCalls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(repair.uiRepairStep(), UIRepairStep::Type::Retry, 30000);
    // The text was the network one before the click, so this one can only come from the new run.
    QCOMPARE(text("messageText"), QCoreApplication::translate("ui", "Repair Game Failed Unkown"));

    click("cancelButton");
    QTRY_COMPARE(mainView.destroyCalls, 1);
}

void TestRepairDeletePages::silentRepairCanBeStopped()
{
    // A run that never reports stays in the checking step: besides Pause, the page offers
    // Cancel, which closes it and lets the window end the run with the object.
    RepairGameObject repair(view.get());
    // startRepair() is not called: an object left in its first state looks to the page like a run
    // that has not reported.
    showPage(RepairGameObject::kRepairPage);
    QCOMPARE(shownPage(), QString("checkingPage"));
    QCOMPARE(text("pauseButton"), QCoreApplication::translate("ui", "Pause"));
    QCOMPARE(text("stopButton"), QCoreApplication::translate("ui", "Cancel"));
    QSignalSpy closed(view->rootObject(), SIGNAL(closeDialog()));
    click("stopButton");
    QTRY_COMPARE(closed.count(), 1);
    QTRY_COMPARE(mainView.destroyCalls, 1);
}

QTEST_MAIN(TestRepairDeletePages)
#include "test-repair-delete-pages.moc"
