// The main window's game menu, links and page entry points on their own (no engine behind
// the window): each menu id with its prompt and what confirming or cancelling does, the
// links a page may open, the news refresh when the window is shown, and the modal pages
// of the settings and the game locator. What the desktop would open is caught by URL
// handlers of the test, so nothing is ever started.

#include "view/main-view.h"

#include "application/qml-types.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/ui/qml-utils.h"
#include "dialog/prompt-helper.h"
#include "game/custom-list-model.h"
#include "game/game-page-items.h"
#include "game/game-page-model.h"
#include "game/game-resource-manager.h"
#include "game/gameupdate-object.h"
#include "game/locate-game-object.h"
#include "game/repair-game-object.h"
#include "view/setting-model.h"

#include "launcher-world.h"
#include "log-capture.h"
#include "quick-input.h"
#include "url-catcher.h"

#include <QDesktopServices>
#include <QProcess>
#include <QQuickItem>
#include <QSignalSpy>
#include <QFont>
#include <QQmlEngine>
#include <QtTest>

using world::LauncherWorld;

namespace {

QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

using quick::centreOf;
using quick::click;
using quick::visualChild;

// Every item of that name in the visual tree below root, left to right.
QList<QQuickItem *> visualChildren(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << visualChildren(child, name);
    }
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF()).x() < b->mapToScene(QPointF()).x();
    });
    return found;
}

// A visible text item in the visual tree below root that shows `text` (a tool tip's).
QQuickItem *shownText(QQuickItem *root, const QString &text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->inherits("QQuickText") && root->property("text").toString() == text)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = shownText(child, text))
            return found;
    }
    return nullptr;
}

// The tool tips the window's engine has made (the attached ToolTip's one shared tip).
int toolTips(MainView *view)
{
    int count = 0;
    for (QObject *object : view->engine()->findChildren<QObject *>()) {
        if (object->inherits("QQuickToolTip"))
            ++count;
    }
    return count;
}

QQuickItem *titleItem(MainView *view, const char *name)
{
    return visualChild(visualChild(view->rootObject(), QStringLiteral("mainTitle")), QString::fromLatin1(name));
}

PromptHelper *prompt()
{
    return PromptHelper::instance();
}

// Answers the open prompt as its page does: the answer, then the page closes.
void answer(bool accept)
{
    if (accept)
        emit prompt()->sigAccepted();
    else
        emit prompt()->sigRejected();
    QMLCppUtils::instance()->closeModalDialog();
}

} // namespace

class TestMainViewMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuPrompts_data();
    void menuPrompts();
    void confirmedRepairStartsOneRepairObject();
    void repairPageCloseDropsTheObject();
    void exitGameEndsTheGame();
    void clearResourcesWithoutAGame();
    void clearResourcesWhileTheGameRuns();
    void checkForUpdatesOpensTheCheck();
    void openInstallationFolder();
    void unknownIdsDoNothing_data();
    void unknownIdsDoNothing();
    void openUrls_data();
    void openUrls();
    void newsRefreshWhenShown();
    void settingsPage();
    void locatePageStartsFromTheStart();
    void titleBarSettingsButton();
    void titleBarShortcutsOpenOnlyWebAddresses();
    void titleBarPlayPause();
    void titleBarBackgroundSwitcher();
    void pageFrameToastAndLayers();

private:
    MainView *makeView();
    bool noPromptNoPage() const
    {
        return prompt()->activeDialog() == nullptr && QMLCppUtils::instance()->modalDialogSource().isEmpty();
    }

    std::unique_ptr<LauncherWorld> w;
    std::unique_ptr<UrlCatcher> urls;
    MainView *view = nullptr;
};

void TestMainViewMenu::initTestCase()
{
    registerUiTypes();
}

void TestMainViewMenu::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    urls = std::make_unique<UrlCatcher>();
}

void TestMainViewMenu::cleanup()
{
    if (prompt()->activeDialog())
        emit prompt()->sigRejected();
    delete view;
    view = nullptr;
    QMLCppUtils::instance()->closeModalDialog();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qCommon::killAllGameProcess(w->game.ipcExes, w->gameDir);
    urls.reset();
    w.reset();
}

MainView *TestMainViewMenu::makeView()
{
    view = new MainView(nullptr);
    view->loadMainQml();
    return view;
}

void TestMainViewMenu::menuPrompts_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");

    QTest::newRow("repair") << 1 << "Repair" << "Repair Game Tips" << "Check Now" << "Cancel";
    QTest::newRow("clear resources") << 2 << "Whether To Delete Game Resource"
                                     << "Delete Game Resource Confirm Information" << "Delete Confirmation"
                                     << "Cancel";
    QTest::newRow("exit game") << 5 << "Exit The Game" << "Exiting Will Close Lumivale. Are You Sure You Want To Exit"
                               << "Exit Game" << "Cancel";
}

void TestMainViewMenu::menuPrompts()
{
    QFETCH(int, id);
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QVERIFY(w->install(100, 2));
    makeView();

    view->onMenuBtnClicked(id);
    QVERIFY(prompt()->activeDialog());
    QCOMPARE(prompt()->titleString(), ui(qPrintable(title)));
    QCOMPARE(prompt()->contentString(), ui(qPrintable(content)));
    QCOMPARE(prompt()->okString(), ui(qPrintable(ok)));
    QCOMPARE(prompt()->cancelString(), ui(qPrintable(cancel)));

    // "Cancel" does nothing: no object, no page, the game's files untouched.
    answer(false);
    QTRY_VERIFY(noPromptNoPage());
    QVERIFY(!view->repairObject());
    QVERIFY(!view->deleteManager());
    QVERIFY(QFileInfo::exists(w->gameDir + "/" + world::kMainExe));
    QVERIFY(urls->opened.isEmpty());
}

void TestMainViewMenu::confirmedRepairStartsOneRepairObject()
{
    QVERIFY(w->install(100, 2));
    makeView();
    view->onMenuBtnClicked(MainView::kMenuRepair);
    emit prompt()->sigAccepted();
    QTRY_VERIFY(view->repairObject());
    QPointer<RepairGameObject> first = view->repairObject();
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(RepairGameObject::kRepairPage));
    // (What the run reports is the road test's: here it has no IPC channel to report on.)
    QMLCppUtils::instance()->closeModalDialog();

    // A second repair while the object exists uses it again.
    view->onMenuBtnClicked(MainView::kMenuRepair);
    QTRY_COMPARE(prompt()->contentString(), ui("Repair Game Tips"));
    emit prompt()->sigAccepted();
    QCOMPARE(view->repairObject(), first.data());
    QCOMPARE(view->findChildren<RepairGameObject *>().size(), 1);
}

void TestMainViewMenu::repairPageCloseDropsTheObject()
{
    QVERIFY(w->install(100, 2));
    makeView();
    view->onMenuBtnClicked(MainView::kMenuRepair);
    emit prompt()->sigAccepted();
    QTRY_VERIFY(view->repairObject());
    QPointer<RepairGameObject> first = view->repairObject();

    view->onDestoryRepairGameObject();
    QVERIFY(!view->repairObject());
    QTRY_VERIFY(!first);
    // Nothing to drop: nothing happens.
    view->onDestoryRepairGameObject();

    // The next repair gets a new object.
    view->onMenuBtnClicked(MainView::kMenuRepair);
    QTRY_VERIFY(prompt()->activeDialog());
    emit prompt()->sigAccepted();
    QTRY_VERIFY(view->repairObject());
}

void TestMainViewMenu::exitGameEndsTheGame()
{
    QVERIFY(w->install(100, 2));
    QProcess game;
    game.start(w->gameDir + "/" + world::kMainExe, QStringList());
    QVERIFY(game.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists(w->game.ipcExes, w->gameDir), 10000);
    makeView();
    LogCapture log;

    view->onMenuBtnClicked(MainView::kMenuExitGame);
    emit prompt()->sigAccepted();
    QVERIFY(log.has(QtInfoMsg, "the user is exiting the game"));
    QVERIFY(game.waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(!qCommon::isProcessExists(w->game.ipcExes, w->gameDir), 20000);
}

void TestMainViewMenu::clearResourcesWithoutAGame()
{
    qCommon::setConfigValue("Download", "gameDir", w->gameDir + "/not-there");
    makeView();
    view->onMenuBtnClicked(MainView::kMenuClearResources);
    QVERIFY(prompt()->activeDialog());
    QCOMPARE(prompt()->contentString(), ui("Game Resource Not Exist"));
    QCOMPARE(prompt()->okString(), ui("OK"));
    QCOMPARE(prompt()->cancelString(), ui("Later"));
    answer(true);
    QTRY_VERIFY(noPromptNoPage());
    // No deletion object for a directory that is not there.
    QVERIFY(!view->deleteManager());
}

void TestMainViewMenu::clearResourcesWhileTheGameRuns()
{
    QVERIFY(w->install(100, 2));
    QProcess game;
    game.start(w->gameDir + "/" + world::kMainExe, QStringList());
    QVERIFY(game.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists(w->game.ipcExes, w->gameDir), 10000);
    makeView();
    LogCapture log;

    view->onMenuBtnClicked(MainView::kMenuClearResources);
    emit prompt()->sigAccepted();
    QVERIFY(view->deleteManager());
    QVERIFY(!log.messagesStartingWith("Can Not Delete Game Resource: ").isEmpty());
    // The refusal comes a moment later, in place of the deletion page.
    QTRY_COMPARE(prompt()->contentString(), ui("Game Is Running Close And Try Again"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString("qrc:/ui/qml/dialog/PromptDialog.qml"));
    QCOMPARE(prompt()->okString(), ui("OK"));
    QCOMPARE(prompt()->cancelString(), ui("Later"));
    answer(true);
    QTRY_VERIFY(noPromptNoPage());
    QVERIFY(QFileInfo::exists(w->gameDir + "/" + world::kMainExe));
    game.kill();
    game.waitForFinished(10000);
}

void TestMainViewMenu::checkForUpdatesOpensTheCheck()
{
    makeView();
    view->onMenuBtnClicked(MainView::kMenuCheckUpdate);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameUpdateObject::kDialogPage));
    QCOMPARE(view->gameUpdateObject()->uiStatus(), GameUpdateStatus::Checking);
}

void TestMainViewMenu::openInstallationFolder()
{
    makeView();
    view->onMenuBtnClicked(MainView::kMenuOpenGameDir);
    QCOMPARE(urls->opened.size(), 1);
    // A local file URL of the folder: "file:///home/…", never "file:////home/…".
    QCOMPARE(urls->opened.first(), QUrl::fromLocalFile(w->gameDir + "/"));
    QVERIFY(urls->opened.first().toString().startsWith("file:///" + w->gameDir.mid(1)));
    QVERIFY(noPromptNoPage());
}

void TestMainViewMenu::unknownIdsDoNothing_data()
{
    QTest::addColumn<int>("id");
    QTest::newRow("0") << 0;
    QTest::newRow("6") << 6;
    QTest::newRow("-1") << -1;
}

void TestMainViewMenu::unknownIdsDoNothing()
{
    QFETCH(int, id);
    QVERIFY(w->install(100, 2));
    makeView();
    view->onMenuBtnClicked(id);
    QTest::qWait(50);
    QVERIFY(noPromptNoPage());
    QVERIFY(urls->opened.isEmpty());
    QVERIFY(!view->repairObject() && !view->deleteManager() && !view->locateObject());
}

void TestMainViewMenu::openUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened");   // below the game directory when it starts with "/"
    QTest::addColumn<QString>("toast");    // empty: none
    QTest::addColumn<bool>("desktopRefuses");

    QTest::newRow("empty") << "" << "" << "" << false;
    QTest::newRow("web in capitals") << "HTTP://example.org/A" << "http://example.org/A" << "" << false;
    QTest::newRow("https") << "https://example.org/news?id=3" << "https://example.org/news?id=3" << "" << false;
    QTest::newRow("a web address the desktop cannot open") << "https://example.org/x" << "" << "Failed To Open URL"
                                                           << true;
    QTest::newRow("path with a slash") << "/docs" << "/docs" << "" << false;
    QTest::newRow("path without a slash") << "docs" << "/docs" << "" << false;
    QTest::newRow("the game folder") << "/" << "/" << "" << false;
    QTest::newRow("dots that stay inside") << "/docs/../manual" << "/manual" << "" << false;
    QTest::newRow("dots that leave") << "../x" << "" << "Failed To Open Folder" << false;
    QTest::newRow("dots that leave later") << "/a/../../x" << "" << "Failed To Open Folder" << false;
    QTest::newRow("a sibling of the game folder") << "/../game-other" << "" << "Failed To Open Folder" << false;
}

void TestMainViewMenu::openUrls()
{
    QFETCH(QString, text);
    QFETCH(QString, opened);
    QFETCH(QString, toast);
    QFETCH(bool, desktopRefuses);
    if (desktopRefuses)
        urls->refuse("https");
    makeView();
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    LogCapture log;

    QVERIFY(QMetaObject::invokeMethod(view, "openUrls", Q_ARG(QString, text)));
    if (opened.isEmpty()) {
        QVERIFY(urls->opened.isEmpty());
    } else {
        QCOMPARE(urls->opened.size(), 1);
        const QUrl expected = opened.startsWith('/') ? QUrl::fromLocalFile(QDir::cleanPath(w->gameDir + opened))
                                                     : QUrl(opened);
        QCOMPARE(urls->opened.first(), expected);
    }
    if (toast.isEmpty()) {
        QCOMPARE(toasts.count(), 0);
        return;
    }
    QCOMPARE(toasts.count(), 1);
    QCOMPARE(toasts.first().at(0).toString(), ui(qPrintable(toast)));
    QCOMPARE(toasts.first().at(1).toInt(), 2000);
    QVERIFY(!log.messagesStartingWith("open failed.").isEmpty());
}

void TestMainViewMenu::newsRefreshWhenShown()
{
    makeView();
    int requests = 0;
    // The model's requests are counted here and answered as failed a moment later, so
    // that none stays pending.
    view->gamePageModel()->setRequestSender([&requests](QObject *receiver, qRequest::Callback callback) {
        ++requests;
        QTimer::singleShot(0, receiver, [callback] { callback(-1, QByteArray()); });
    });

    // Shown before the window's first work: no request.
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QTest::qWait(50);
    QCOMPARE(requests, 0);

    view->initView();
    QCOMPARE(requests, 1);
    QTRY_VERIFY(!view->gamePageModel()->refreshResource());

    // Shown again: one request.
    view->hide();
    view->show();
    QTRY_COMPARE(requests, 2);
    QTRY_VERIFY(!view->gamePageModel()->refreshResource());

    // Minimised: one; back to a plain window: none.
    view->showMinimized();
    QTRY_COMPARE(requests, 3);
    QTRY_VERIFY(!view->gamePageModel()->refreshResource());
    view->showNormal();
    QTest::qWait(100);
    QCOMPARE(requests, 3);
}

void TestMainViewMenu::settingsPage()
{
    makeView();
    QVERIFY(QMetaObject::invokeMethod(view, "beginToSetting"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(SettingModel::kSettingPage));
    // The quiet launcher update check runs with it.
    QVERIFY(!w->waitForRequests(QStringLiteral("/v1/accessories/gameconfig/checklauncherpkgupdate")).isEmpty());
}

void TestMainViewMenu::locatePageStartsFromTheStart()
{
    makeView();
    QVERIFY(!view->locateObject());
    QVERIFY(QMetaObject::invokeMethod(view, "beginToLocateGame"));
    LocateGameObject *locate = view->locateObject();
    QVERIFY(locate);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(LocateGameObject::kPage));

    // A second opening uses the same object, from its first step and texts.
    locate->setLocateStep(LocateStep::Finish);
    locate->setContentString("something else");
    QMLCppUtils::instance()->closeModalDialog();
    QVERIFY(QMetaObject::invokeMethod(view, "beginToLocateGame"));
    QCOMPARE(view->locateObject(), locate);
    QCOMPARE(locate->locateStep(), LocateStep::RequestLocate);
    QCOMPARE(locate->contentString(), ui("Locate Game Directory Text"));
    QCOMPARE(view->findChildren<LocateGameObject *>().size(), 1);
}

void TestMainViewMenu::titleBarSettingsButton()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QQuickItem *settings = titleItem(view, "settingsButton");
    QVERIFY(settings);
    // Shown for the main window, which has no enableSetting of its own.
    QVERIFY(settings->isVisible());
    // The pointer resting on it brings its tip, made then rather than with the window, in
    // the bar's small type.
    QCOMPARE(toolTips(view), 0);
    QTest::mouseMove(view, centreOf(settings));
    QTRY_VERIFY_WITH_TIMEOUT(shownText(view->contentItem(), QStringLiteral("Settings")), 30000);
    QCOMPARE(shownText(view->contentItem(), QStringLiteral("Settings"))->property("font").value<QFont>().pixelSize(),
             10);
    QCOMPARE(toolTips(view), 1);
    click(view, settings);
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(SettingModel::kSettingPage));
    // Under the modal layer the bar's buttons take no press.
    QTRY_VERIFY(!settings->isEnabled());
    QVERIFY(!titleItem(view, "minimizeButton")->isEnabled());
    QVERIFY(!titleItem(view, "closeButton")->isEnabled());
    QMLCppUtils::instance()->closeModalDialog();
    QTRY_VERIFY(settings->isEnabled());
}

void TestMainViewMenu::titleBarShortcutsOpenOnlyWebAddresses()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Two shortcuts of the news content: a web page, and a path the content must not open.
    CustomListModel *entries = view->gamePageModel()->diyEntranceModel();
    for (const QString &url : {QStringLiteral("https://example.org/forum"), QStringLiteral("/Engine/run.bat")}) {
        auto *entry = new DiyEntranceData;
        entry->setUrl(url);
        entry->setTip(QStringLiteral("tip"));
        entry->setImage(QStringLiteral("qrc:/appicon/logo.png"));
        entries->append(entry);
    }
    QList<QQuickItem *> buttons;
    QTRY_COMPARE((buttons = visualChildren(titleItem(view, "entryRow"), "diyEntrance")).size(), 2);
    click(view, buttons.at(0));
    QCOMPARE(urls->opened, QList<QUrl>{QUrl("https://example.org/forum")});
    click(view, buttons.at(1));
    QCOMPARE(urls->opened.size(), 1);
    // Not while a modal page covers the window.
    QMLCppUtils::instance()->openModalDialog(QString(GameUpdateObject::kDialogPage));
    QTRY_VERIFY(!buttons.at(0)->isEnabled());
}

void TestMainViewMenu::titleBarPlayPause()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    GamePageModel *page = view->gamePageModel();
    QQuickItem *play = titleItem(view, "playButton");
    QVERIFY(play);
    QVERIFY(!play->isVisible());
    page->setIsPlaying(true);
    page->setMainBkVideoReady(true);
    QTRY_VERIFY(play->isVisible());
    click(view, play);
    QCOMPARE(page->isPlaying(), false);
    click(view, play);
    QCOMPARE(page->isPlaying(), true);
}

void TestMainViewMenu::titleBarBackgroundSwitcher()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    GamePageModel *page = view->gamePageModel();
    QQuickItem *switcher = titleItem(view, "backgroundSwitcher");
    QVERIFY(switcher);
    const auto addBackground = [page](int id) {
        auto *item = new BkImageData;
        item->setEntryId(id);
        item->setImage(QStringLiteral("qrc:/img/image/default_main_bk.png"));
        page->bkImageModel()->append(item);
    };
    // One background: nothing to switch.
    addBackground(11);
    QTest::qWait(50);
    QVERIFY(!switcher->isVisible());
    addBackground(12);
    addBackground(13);
    QTRY_VERIFY(switcher->isVisible());
    QCOMPARE(switcher->width(), 100.0);

    // The pointer over the band slides the strip in; over a dot, that background shows.
    QQuickItem *strip = visualChild(switcher, "switcherStrip");
    QTest::mouseMove(view, centreOf(switcher));
    QTRY_COMPARE(strip->opacity(), 1.0);
    const QList<QQuickItem *> dots = visualChildren(strip, "backgroundDot");
    QCOMPARE(dots.size(), 3);
    QTest::mouseMove(view, centreOf(dots.at(2)));
    QTRY_COMPARE(page->videoEntryId(), 13);
    QTRY_COMPARE(dots.at(2)->width(), 28.0);

    // Away from it, the strip goes.
    QTest::mouseMove(view, QPoint(10, 400));
    QTRY_COMPARE_WITH_TIMEOUT(strip->opacity(), 0.0, 5000);
}

void TestMainViewMenu::pageFrameToastAndLayers()
{
    makeView();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QQuickItem *root = view->rootObject();
    // No environment selector without a model.
    QVERIFY(!visualChild(root, "envSelector")->property("item").value<QQuickItem *>());

    // The toast: at most 300 wide plus its margins, gone after its time.
    QQuickItem *toast = visualChild(root, "toast");
    QMLCppUtils::instance()->showToast(QString(200, QLatin1Char('x')), 300);
    QTRY_VERIFY(toast->isVisible());
    QVERIFY(toast->width() <= 332.0);
    QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 3000);

    // The modal layer follows the modal page and takes the mouse from the page below.
    QQuickItem *modal = visualChild(root, "modalLayer");
    QVERIFY(!modal->isVisible());
    QMLCppUtils::instance()->openModalDialog(QString(GameUpdateObject::kDialogPage));
    QTRY_VERIFY(modal->isVisible());
    QVERIFY(visualChild(root, "mainTitle")->property("maskEnable").toBool());
    QMLCppUtils::instance()->closeModalDialog();
    QTRY_VERIFY(!modal->isVisible());
    QVERIFY(!visualChild(root, "mainTitle")->property("maskEnable").toBool());
}

QTEST_MAIN(TestMainViewMenu)
#include "test-main-view-menu.moc"
