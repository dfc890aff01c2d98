// The game menu's roads through the real window, headless, the way a player walks them:
// the news page's "more" button and its entries clicked with the mouse, the prompts and
// pages answered by clicks. Repair with the stand-in game's repair run over the IPC
// channel; locating an installation elsewhere (this package's, another package's, a path
// with a forbidden character, the page closed while it searches); clearing the game's
// resources while the game runs and while it does not (the anti-cheat stand-in, the saved
// games and the player's files and links kept), and refused with the failure view in the
// launcher root or the home folder; what is not the game's kept (another launcher's files in
// the download cache, another tool's list of installed files, the saved games and the
// screenshots), a folder moved away during the walk reported, the anti-cheat setup run as
// the file that was checked; a killed extraction's scratch folder removed at the next
// start; closing by the title bar's button to the tray or
// out; quitting from the tray while a deletion runs. The menu's interface events are read
// at the stand-in service.

#include "../road/road-world.h"

#include "application/qml-types.h"
#include "common/common-installed.h"
#include "common/common-path.h"
#include "common/ui/qml-utils.h"
#include "dialog/install-path-dialog.h"
#include "game/game-resource-manager.h"
#include "game/locate-game-object.h"
#include "game/repair-game-object.h"
#include "view/main-view.h"

#include "log-capture.h"
#include "quick-input.h"

#include <platform/installed-record.h>
#include <platform/stop-points.h>

#include <QDesktopServices>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

using road::RoadWorld;
using road::Telemetry;
using Status = GameBtn::Status;

namespace {

constexpr int kLongMs = 60000;
const QString kAceRelative = QStringLiteral("AntiCheat/ACE-Setup64.exe");
const QString kSaved = QStringLiteral("Q7Game/Saved");

QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// Popups are found from the window's contentItem (they live in its overlay).
using quick::click;
using quick::visualChild;

// The desktop's handler of local files as far as the test goes: it records the address.
class FileOpener : public QObject
{
    Q_OBJECT
public:
    FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestGameMenuRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void repairToSuccess();
    void locate_data();
    void locate();
    void clearResources_data();
    void clearResources();
    void clearResourcesMeetsAnotherProgram_data();
    void clearResourcesMeetsAnotherProgram();
    void clearResourcesKeepsWhatIsNotTheGames_data();
    void clearResourcesKeepsWhatIsNotTheGames();
    void killedExtractionGoesAtTheNextStart();
    void quitFromTheTrayDuringDeletion();
    void closeButton_data();
    void closeButton();
    void otherEntriesAtTheService();

private:
    // The window shown, its first work done and the button settled in `status`.
    void startWindow(Status status);
    // The news page's "more" button, then the entry.
    void chooseMenuEntry(int id);
    // The item of the modal page shown now, once its opening animation is over.
    QQuickItem *modalPage(const QString &pageName);
    void clickOnModalPage(const QString &pageName, const char *button);
    // An installation of this build's demo game (package 100, patch 2) at `dir`.
    bool installAt(const QString &dir, const QString &package = world::kUniqueName) const;
    // Records the game's files of the world's installation (the programs, the asset version
    // and the anti-cheat setup) as its package's extraction records them, with `more`.
    bool recordInstallation(const QStringList &more = {}) const;
    // The deletion page from the menu, to its end: finished or failed.
    void clearFromTheMenu(bool finished);
    // The telemetry goes to the stand-in service from now on (instead of into the capture),
    // signed with the key the service checks: the built-in configuration's.
    void sendEventsToTheService();
    // Whether the service received the interface event of `model`/`page` with that element.
    bool serviceHasUiEvent(const QString &page, const QString &element) const;
    bool waitForServiceUiEvent(const QString &page, const QString &element) const
    {
        return QTest::qWaitFor([&] { return serviceHasUiEvent(page, element); }, kLongMs);
    }
    QStringList anticheatArguments() const;

    std::unique_ptr<RoadWorld> w;
    std::unique_ptr<FileOpener> files;
    MainView *view = nullptr;
};

void TestGameMenuRoad::initTestCase()
{
    registerMainControllerTypes();
    registerUiTypes();
}

void TestGameMenuRoad::init()
{
    w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    // The game ships its anti-cheat component's setup; a deletion runs it first.
    w->game.aceRelativePath = kAceRelative;
    qCommon::AppConfig::instance()->setAppConfig(w->core, w->game, GameAuditConfig());
    qCommon::setConfigValue("Download", "askGameDir", false);
    files = std::make_unique<FileOpener>();
    view = w->view;
    view->setTrayAvailableProbe([] { return true; });
}

void TestGameMenuRoad::cleanup()
{
    Telemetry::install();
    InstallPathDialog::setDirectoryPicker({});
    qunsetenv("GAME_STUB_STEPS_ANTICHEAT");
    qunsetenv("GAME_STUB_STEPS_MAIN");
    qunsetenv(platform::kStepProgramVariable);
    QMLCppUtils::instance()->closeModalDialog();
    files.reset();
    w.reset();
    view = nullptr;
}

bool TestGameMenuRoad::installAt(const QString &dir, const QString &package) const
{
    if (!world::installProgram(dir, world::kMainExe) || !world::installProgram(dir, world::kShippingExe))
        return false;
    world::writeProductDb(dir, package, 100);
    world::writeAssetVersion(dir, 2);
    return true;
}

bool TestGameMenuRoad::recordInstallation(const QStringList &more) const
{
    QList<qCommon::ArchiveEntry> entries;
    for (const QString &file : QStringList{world::kMainExe, world::kShippingExe, world::kAssetFile, kAceRelative} + more)
        entries.append({file.endsWith('/') ? file.chopped(1) : file, file.endsWith('/')});
    QString error;
    return qCommon::recordInstalledFiles(w->gameDir, entries, &error);
}

void TestGameMenuRoad::startWindow(Status status)
{
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    emit w->controller->sigFinishedDoid();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight() && view->btnEnableClicked(), kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), status, kLongMs);
    // The news page (and with it the menu) is there once its content has come.
    QTRY_VERIFY_WITH_TIMEOUT(view->showGamePage(), kLongMs);
}

void TestGameMenuRoad::chooseMenuEntry(int id)
{
    QQuickItem *more = visualChild(view->rootObject(), QStringLiteral("moreButton"));
    QTRY_VERIFY_WITH_TIMEOUT(more && more->isVisible(), kLongMs);
    click(view, more);
    const QString name = QStringLiteral("menuEntry%1").arg(id);
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = visualChild(view->contentItem(), name)) && entry->isVisible() && entry->width() > 0);
    QTRY_VERIFY(entry->isEnabled());
    QTest::qWait(100);   // the menu settles where it opens
    click(view, entry);
}

QQuickItem *TestGameMenuRoad::modalPage(const QString &pageName)
{
    QQuickItem *loader = visualChild(view->rootObject(), QStringLiteral("modalLoader"));
    QQuickItem *page = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            page = loader ? loader->property("item").value<QQuickItem *>() : nullptr;
            return page && page->objectName() == pageName && page->opacity() == 1.0;
        },
        kLongMs);
    return shown ? page : nullptr;
}

void TestGameMenuRoad::clickOnModalPage(const QString &pageName, const char *button)
{
    QQuickItem *page = modalPage(pageName);
    QVERIFY2(page, qPrintable(pageName));
    QQuickItem *item = nullptr;
    QTRY_VERIFY2((item = visualChild(page, QString::fromLatin1(button))) && item->isVisible(), button);
    click(view, item);
}

bool TestGameMenuRoad::serviceHasUiEvent(const QString &page, const QString &element) const
{
    QByteArray body;
    if (w->service->exchange("GET", QStringLiteral("/__control/telemetry"), QByteArray(), &body) != 200)
        return false;
    for (const QJsonValue &value : QJsonDocument::fromJson(body).object().value("events").toArray()) {
        const QJsonObject record = value.toObject();
        const QJsonObject event = record.value("event").toObject();
        if (record.value("accepted").toBool() && event.value("modelname").toString() == "launcher"
            && event.value("pagename").toString() == page && event.value("actiontype").toString() == "click"
            && event.value("elementname").toString() == element)
            return true;
    }
    return false;
}

void TestGameMenuRoad::sendEventsToTheService()
{
    const QJsonObject plain = road::readJsonObject(TestEnv::sourceDir()
                                                   + QStringLiteral("/kestrun/resources/common/common.plain.json"));
    AppCoreData signing = w->core;
    signing.clientKey = plain.value("appConfig").toObject().value("clientKey").toString();
    QVERIFY(!signing.clientKey.isEmpty());
    world::resetTelemetryInfo(w->service->baseUrl(), signing);
    tallyhub::_curlfunc = nullptr;
}

QStringList TestGameMenuRoad::anticheatArguments() const
{
    const QList<QJsonObject> runs = w->records(QStringLiteral("anticheat"));
    return runs.isEmpty() ? QStringList() : world::argvOf(runs.last());
}

// --- repair ------------------------------------------------------------------------------

void TestGameMenuRoad::repairToSuccess()
{
    QVERIFY(w->install(100, 2));
    startWindow(Status::Setup);
    sendEventsToTheService();

    chooseMenuEntry(MainView::kMenuRepair);
    QTRY_COMPARE(RoadWorld::promptText(), ui("Repair Game Tips"));
    QCOMPARE(RoadWorld::prompt()->titleString(), ui("Repair"));
    clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");

    // The game's own program repairs, reporting over the IPC channel, to success.
    QTRY_VERIFY_WITH_TIMEOUT(view->repairObject(), kLongMs);
    QPointer<RepairGameObject> repair = view->repairObject();
    QTRY_COMPARE_WITH_TIMEOUT(QMLCppUtils::instance()->modalDialogSource(), QString(RepairGameObject::kRepairPage),
                              kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(repair->uiRepairStep(), UIRepairStep::Type::Finish, kLongMs);
    QCOMPARE(repair->contentMsgText(), ui("Repair Game Success"));
    QCOMPARE(repair->progressText(), QString("100%"));
    QTRY_COMPARE_WITH_TIMEOUT(w->records("repair").size(), 1, kLongMs);
    QVERIFY(world::argvOf(w->records("repair").first()).contains("-Repair"));

    // "OK" closes the page and the repair object goes with it.
    clickOnModalPage(QStringLiteral("repairGameDialog"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QTRY_VERIFY(!repair);
    QVERIFY(!view->repairObject());
    QVERIFY(waitForServiceUiEvent(QStringLiteral("gametool"), QStringLiteral("runGameFixExe")));
}

// --- locate ------------------------------------------------------------------------------

void TestGameMenuRoad::locate_data()
{
    QTest::addColumn<QString>("location");   // below the test's temp directory
    QTest::addColumn<QString>("package");    // the name in its product.db
    QTest::addColumn<bool>("closeWhileSearching");
    QTest::addColumn<QString>("reason");     // empty: adopted

    QTest::newRow("this package") << "elsewhere/Lumivale" << world::kUniqueName << false << "";
    QTest::newRow("another package") << "elsewhere/Lumivale" << "Starfold" << false
                                     << "Searching Game Directory Failed";
    QTest::newRow("a forbidden character") << "else[where]/Lumivale" << world::kUniqueName << false
                                           << "Game Directory Exist Special Char";
    QTest::newRow("closed while searching") << "elsewhere/Lumivale" << world::kUniqueName << true << "";
}

void TestGameMenuRoad::locate()
{
    QFETCH(QString, location);
    QFETCH(QString, package);
    QFETCH(bool, closeWhileSearching);
    QFETCH(QString, reason);

    const QString located = QFileInfo(w->env->path()).canonicalFilePath() + "/" + location;
    QVERIFY(installAt(located, package));
    int chooserCalls = 0;
    InstallPathDialog::setDirectoryPicker([&chooserCalls, located](const QString &) {
        ++chooserCalls;
        return located;
    });
    qCommon::setConfigValue("Download", "askGameDir", true);
    startWindow(Status::StartDownload);
    const int syncs = w->patchListRequests();

    // "Installed in another directory? Locate Game" under the button.
    QQuickItem *link = visualChild(view->rootObject(), QStringLiteral("locateButton"));
    QTRY_VERIFY_WITH_TIMEOUT(link && link->isVisible(), kLongMs);
    click(view, link);
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(LocateGameObject::kPage));
    LocateGameObject *locate = view->locateObject();
    QVERIFY(locate);
    clickOnModalPage(QStringLiteral("locateGamePage"), "okButton");
    QCOMPARE(chooserCalls, 1);
    QCOMPARE(locate->locateStep(), LocateStep::FindGame);

    if (closeWhileSearching) {
        // Closed during the page's pause: the directory is never examined.
        clickOnModalPage(QStringLiteral("locateGamePage"), "closeButton");
        QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
        QTest::qWait(2500);
        QCOMPARE(locate->locateStep(), LocateStep::FindGame);
        QCOMPARE(qCommon::gameDirPath(), w->gameDir);
        QVERIFY(qCommon::getConfigBool("Download", "askGameDir"));
        QCOMPARE(w->patchListRequests(), syncs);
        return;
    }

    if (!reason.isEmpty()) {
        // Back to the choice, with the reason and "Select New Directory"; nothing stored.
        QTRY_COMPARE_WITH_TIMEOUT(locate->contentString(), ui(qPrintable(reason)), kLongMs);
        QCOMPARE(locate->locateStep(), LocateStep::RequestLocate);
        QQuickItem *page = modalPage(QStringLiteral("locateGamePage"));
        QVERIFY(page);
        QTRY_COMPARE(visualChild(page, "okButton")->property("text").toString(), ui("Reselect Directory"));
        clickOnModalPage(QStringLiteral("locateGamePage"), "cancelButton");
        QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
        QCOMPARE(qCommon::gameDirPath(), w->gameDir);
        QVERIFY(qCommon::getConfigBool("Download", "askGameDir"));
        QCOMPARE(view->btnStatus(), Status::StartDownload);
        return;
    }

    // Found: the directory is the game's now, and the button follows the installation.
    QTRY_COMPARE_WITH_TIMEOUT(locate->locateStep(), LocateStep::Finish, kLongMs);
    QCOMPARE(qCommon::gameDirPath(), located);
    QVERIFY(!qCommon::getConfigBool("Download", "askGameDir"));
    clickOnModalPage(QStringLiteral("locateGamePage"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(w->patchListRequests() > syncs, kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::Setup, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QCOMPARE(visualChild(view->rootObject(), "buttonLabel")->property("text").toString(), ui("Start Game"));
    // Nothing was downloaded.
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
}

// --- clearing the game's resources -------------------------------------------------------

void TestGameMenuRoad::clearResources_data()
{
    QTest::addColumn<bool>("gameRuns");
    QTest::addColumn<QString>("where");   // the game directory: "game", "launcher root" or "home"
    QTest::newRow("while the game runs: refused") << true << "game";
    QTest::newRow("while it does not") << false << "game";
    // A game directory that would take the launcher or the player's files with it: the
    // deletion page shows its failure and nothing goes.
    QTest::newRow("in the launcher root: refused") << false << "launcher root";
    QTest::newRow("in the home folder: refused") << false << "home";
}

void TestGameMenuRoad::clearResources()
{
    QFETCH(bool, gameRuns);
    QFETCH(QString, where);
    const bool refused = where != QLatin1String("game");
    if (refused) {
        const QString dir = QFileInfo(where == "home" ? w->env->home() : w->env->rootDir()).canonicalFilePath();
        QVERIFY(!dir.isEmpty());
        qCommon::saveGameDir(dir);
        w->gameDir = dir;
    }
    // The launcher as the bootstrapper starts it: its root file and its version directory.
    const QString launcherRoot = w->env->rootDir();
    TestEnv::writeFile(launcherRoot + "/launcher", "the bootstrapper");
    TestEnv::writeFile(w->env->appDir() + "/kestrun.rcc", "the launcher's resources");
    QVERIFY(w->install(100, 2));
    QVERIFY(w->installProgram(kAceRelative));
    QVERIFY(recordInstallation());
    TestEnv::writeFile(w->gamePath(kSaved + "/slot-1.sav"), "saved game");
    TestEnv::writeFile(w->gamePath("notes.txt"), "the player's notes");
    // A link inside the game directory to a folder of the player's outside it.
    const QString outside = w->env->path() + "/player-files";
    TestEnv::writeFile(outside + "/photo.png", "not the game's");
    QVERIFY(QFile::link(outside, w->gamePath("Q7Game/Content/shared")));
    startWindow(Status::Setup);
    QTRY_VERIFY(view->delEnableChanged());
    if (gameRuns) {
        // Started outside the launcher after the window settled (the window's watch runs
        // only for a game it started); the stand-in stays without the IPC channel.
        qputenv("GAME_STUB_STEPS_MAIN", "spawn;stay");
        QVERIFY(w->startGame());
    }
    sendEventsToTheService();
    const int syncs = w->patchListRequests();

    chooseMenuEntry(MainView::kMenuClearResources);
    QTRY_COMPARE(RoadWorld::promptText(), ui("Delete Game Resource Confirm Information"));
    QCOMPARE(RoadWorld::prompt()->titleString(), ui("Whether To Delete Game Resource"));
    clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");
    QVERIFY(waitForServiceUiEvent(QStringLiteral("gametool"), QStringLiteral("cleanGameResource")));

    if (gameRuns) {
        // Refused: the prompt to close the game instead of the deletion page.
        QTRY_COMPARE_WITH_TIMEOUT(RoadWorld::promptText(), ui("Game Is Running Close And Try Again"), kLongMs);
        QVERIFY(RoadWorld::promptOpen());
        clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");
        QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
        QVERIFY(QFileInfo::exists(w->gamePath(world::kShippingExe)));
        QVERIFY(w->records("anticheat").isEmpty());
        QCOMPARE(w->patchListRequests(), syncs);
        return;
    }

    // The deletion page, to its end.
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameResourceManager::kDeletePage));
    GameResourceManager *manager = view->deleteManager();
    QVERIFY(manager);
    // The player's file and link stay whatever happens, as does the launcher.
    auto playersFilesStay = [&] {
        QCOMPARE(road::readAll(w->gamePath("notes.txt")), QByteArray("the player's notes"));
        QCOMPARE(road::readAll(w->gamePath(kSaved + "/slot-1.sav")), QByteArray("saved game"));
        QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/shared")).isSymLink());
        QVERIFY(QFileInfo::exists(outside + "/photo.png"));
        QCOMPARE(road::readAll(launcherRoot + "/launcher"), QByteArray("the bootstrapper"));
        QCOMPARE(road::readAll(w->env->appDir() + "/kestrun.rcc"), QByteArray("the launcher's resources"));
    };
    if (refused) {
        QTRY_COMPARE_WITH_TIMEOUT(manager->deleteStep(), DeleteStep::Type::Failed, kLongMs);
        QQuickItem *page = modalPage(QStringLiteral("deleteGameResourceDialog"));
        QVERIFY(page);
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = visualChild(page, QStringLiteral("resultText"))) && text->isVisible());
        QCOMPARE(text->property("text").toString(), ui("Delete Game Resources Failed"));
        QVERIFY(!visualChild(page, QStringLiteral("finishPage")));
        playersFilesStay();
        QVERIFY(QFileInfo(w->gamePath(world::kMainExe)).isFile());
        QVERIFY(QFileInfo(w->gamePath("product.db")).isFile());
        QVERIFY(w->records("anticheat").isEmpty());
        // The state is read again after any failure: the game is there as it was.
        QTRY_COMPARE_WITH_TIMEOUT(w->patchListRequests(), syncs + 2, kLongMs);
        QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
        QCOMPARE(view->btnStatus(), Status::Setup);
        clickOnModalPage(QStringLiteral("deleteGameResourceDialog"), "okButton");
        QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(manager->deleteStep(), DeleteStep::Type::Finish, kLongMs);
    QCOMPARE(manager->progressText(), QString("100%"));
    // The anti-cheat component was uninstalled silently, the game's files gone; the saved
    // games, the player's notes and link (and what it points at) kept.
    QCOMPARE(anticheatArguments(), QStringList{"-q"});
    QVERIFY(!QFileInfo::exists(w->gamePath(world::kMainExe)));
    QVERIFY(!QFileInfo::exists(w->gamePath(world::kShippingExe)));
    QVERIFY(!QFileInfo::exists(w->gamePath(kAceRelative)));
    QVERIFY(!QFileInfo::exists(w->gamePath("product.db")));
    playersFilesStay();

    // The button follows: one sync, and the game is to be downloaded again.
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::StartDownload, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QCOMPARE(w->patchListRequests(), syncs + 2);   // the audit request and the patch list
    clickOnModalPage(QStringLiteral("deleteGameResourceDialog"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
}

void TestGameMenuRoad::clearResourcesMeetsAnotherProgram_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("finished");   // the page's end: finished, or the failure view
    // While the anti-cheat uninstall runs, another program that can write the game folder
    // (the anti-cheat setup itself here) swaps the game directory for a link to a folder of
    // the player's that holds files of the game's names: the removal works on the directory
    // that was checked, the player's folder stays whole.
    QTest::newRow("the game directory swapped for a link") << "swap game" << true;
    // A folder of the game swapped so: not followed, and the game's files below it are not
    // reached, so the page shows the failure.
    QTest::newRow("Q7Game swapped for a link") << "swap Q7Game" << false;
    // A folder of the player's mounted in the launcher's download cache: left alone.
    QTest::newRow("a folder mounted at DownloadCache") << "mount" << false;
    // A part of the game that cannot be removed: the failure view, and the button follows
    // what is left of the game.
    QTest::newRow("a read-only part") << "read-only" << false;
}

void TestGameMenuRoad::clearResourcesMeetsAnotherProgram()
{
    QFETCH(QString, what);
    QFETCH(bool, finished);
    if (what == "mount" && ::geteuid() != 0)
        QSKIP("a bind mount needs the super-user");
    QVERIFY(w->install(100, 2));
    QVERIFY(w->installProgram(kAceRelative));
    // The launcher's package in its download cache, recorded as its extraction records it.
    TestEnv::writeFile(w->gamePath("DownloadCache/Lumivale_100.7z"), "the launcher's package");
    QVERIFY(recordInstallation({"DownloadCache/Lumivale_100.7z"}));
    TestEnv::writeFile(w->gamePath(kSaved + "/slot-1.sav"), "saved game");
    TestEnv::writeFile(w->gamePath("DownloadCache/pre-patch.db"), "the launcher's");

    // The player's folder elsewhere, with files of the game's names in it.
    const QString players = QFileInfo(w->env->path()).canonicalFilePath() + "/players-folder";
    const QStringList playersFiles{world::kMainExe, "product.db", "installed-files.txt", "DownloadCache/photo.png",
                                   "Binaries/Win64/Q7Game-Win64-Shipping.exe", "Saved/slot-1.sav"};
    for (const QString &file : playersFiles)
        TestEnv::writeFile(players + "/" + file, "the player's " + file.toUtf8());
    const QString gameDir = w->gameDir;
    const QString swapped = what == "swap game" ? gameDir : gameDir + "/Q7Game";
    if (what.startsWith("swap"))
        qputenv("GAME_STUB_STEPS_ANTICHEAT", QStringLiteral("swap %1 %2;exit 0").arg(swapped, players).toUtf8());

    // Undone whatever the test's end: the bind mount and the read-only flags.
    struct Undo
    {
        QStringList unmount;
        QStringList immutable;
        ~Undo()
        {
            if (!immutable.isEmpty())
                QProcess::execute(QStringLiteral("chattr"), QStringList{QStringLiteral("-i")} + immutable);
            for (const QString &path : unmount)
                QProcess::execute(QStringLiteral("umount"), {path});
        }
    } undo;
    if (what == "mount") {
        QVERIFY(QDir().mkpath(w->gamePath("DownloadCache")));
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"--bind", players, w->gamePath("DownloadCache")}), 0);
        undo.unmount << w->gamePath("DownloadCache");
    }
    if (what == "read-only") {
        // Q7Game/Content (the asset version in it) cannot be removed: for the super-user,
        // whom permissions do not stop, immutable.
        const QString content = w->gamePath("Q7Game/Content");
        QVERIFY(QFile::setPermissions(content, QFile::ReadOwner | QFile::ExeOwner));
        if (::geteuid() == 0) {
            QCOMPARE(QProcess::execute(QStringLiteral("chattr"), {"+i", content}), 0);
            undo.immutable << content;
        }
    }

    startWindow(Status::Setup);
    QCOMPARE(visualChild(view->rootObject(), "buttonLabel")->property("text").toString(), ui("Start Game"));
    const int syncs = w->patchListRequests();
    chooseMenuEntry(MainView::kMenuClearResources);
    QTRY_COMPARE(RoadWorld::promptText(), ui("Delete Game Resource Confirm Information"));
    clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameResourceManager::kDeletePage));
    GameResourceManager *manager = view->deleteManager();
    QVERIFY(manager);
    const DeleteStep::Type end = finished ? DeleteStep::Type::Finish : DeleteStep::Type::Failed;
    QTRY_COMPARE_WITH_TIMEOUT(manager->deleteStep(), end, kLongMs);
    QCOMPARE(anticheatArguments(), QStringList{"-q"});
    if (!finished) {
        QQuickItem *page = modalPage(QStringLiteral("deleteGameResourceDialog"));
        QVERIFY(page);
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = visualChild(page, QStringLiteral("resultText"))) && text->isVisible());
        QCOMPARE(text->property("text").toString(), ui("Delete Game Resources Failed"));
    }

    // Every file of the player's folder is there as it was.
    for (const QString &file : playersFiles)
        QCOMPARE(road::readAll(players + "/" + file), "the player's " + file.toUtf8());
    if (what == "swap game") {
        // The link stays; the directory that was checked, moved aside, lost the game's files.
        QVERIFY(QFileInfo(gameDir).isSymLink());
        const QString checked = gameDir + ".moved-aside";
        QVERIFY(!QFileInfo::exists(checked + "/" + world::kMainExe));
        QVERIFY(!QFileInfo::exists(checked + "/" + world::kShippingExe));
        QCOMPARE(road::readAll(checked + "/" + kSaved + "/slot-1.sav"), QByteArray("saved game"));
    } else if (what == "swap Q7Game") {
        QVERIFY(QFileInfo(gameDir + "/Q7Game").isSymLink());
        QVERIFY(QFileInfo::exists(gameDir + "/Q7Game.moved-aside/Binaries/Win64/Q7Game-Win64-Shipping.exe"));
    } else if (what == "mount") {
        QVERIFY(!QFileInfo::exists(w->gamePath(world::kMainExe)));
    } else {
        QVERIFY(!QFileInfo::exists(w->gamePath(world::kMainExe)));
        QVERIFY(QFileInfo::exists(w->gamePath(world::kAssetFile)));
    }

    // The state is read again: what is left is no game to start.
    QTRY_VERIFY_WITH_TIMEOUT(w->patchListRequests() >= syncs + 2, kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    QTRY_COMPARE_WITH_TIMEOUT(view->btnStatus(), Status::StartDownload, kLongMs);
    QVERIFY(visualChild(view->rootObject(), "buttonLabel")->property("text").toString() != ui("Start Game"));
    clickOnModalPage(QStringLiteral("deleteGameResourceDialog"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
}

void TestGameMenuRoad::clearFromTheMenu(bool finished)
{
    startWindow(Status::Setup);
    chooseMenuEntry(MainView::kMenuClearResources);
    QTRY_COMPARE(RoadWorld::promptText(), ui("Delete Game Resource Confirm Information"));
    clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameResourceManager::kDeletePage));
    GameResourceManager *manager = view->deleteManager();
    QVERIFY(manager);
    const DeleteStep::Type end = finished ? DeleteStep::Type::Finish : DeleteStep::Type::Failed;
    QTRY_COMPARE_WITH_TIMEOUT(manager->deleteStep(), end, kLongMs);
    QQuickItem *page = modalPage(QStringLiteral("deleteGameResourceDialog"));
    QVERIFY(page);
    if (!finished) {
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = visualChild(page, QStringLiteral("resultText"))) && text->isVisible());
        QCOMPARE(text->property("text").toString(), ui("Delete Game Resources Failed"));
    }
    // The state is read again after the end, either way.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), kLongMs);
    clickOnModalPage(QStringLiteral("deleteGameResourceDialog"), "okButton");
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
}

void TestGameMenuRoad::clearResourcesKeepsWhatIsNotTheGames_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("finished");   // the page's end: finished, or the failure view
    // A ~/Games another launcher shares: its package in the download cache, and a folder of
    // a like name to the launcher's extraction folders that the launcher never made.
    QTest::newRow("another launcher's files in the download cache") << "shared cache" << true;
    // A located folder with another tool's list of the same name: no record of the game's.
    QTest::newRow("another tool's installed-files.txt") << "foreign list" << false;
    // A save and a screenshot the game's package brought (the record names them).
    QTest::newRow("a recorded save and screenshot") << "recorded save" << true;
    // Another program moves Q7Game away while the removal walks and back after it.
    QTest::newRow("a folder moved away during the walk") << "moved away" << false;
    // The anti-cheat setup's folder swapped for a link to the player's folder, where another
    // program of its name lies, between its check and its start.
    QTest::newRow("the anti-cheat setup swapped before its start") << "swap setup" << false;
}

void TestGameMenuRoad::clearResourcesKeepsWhatIsNotTheGames()
{
    QFETCH(QString, what);
    QFETCH(bool, finished);
    QVERIFY(w->install(100, 2));
    QVERIFY(w->installProgram(kAceRelative));
    TestEnv::writeFile(w->gamePath("notes.txt"), "the player's notes");
    TestEnv::writeFile(w->gamePath(kSaved + "/slot-1.sav"), "saved game");
    const QString outside = QFileInfo(w->env->path()).canonicalFilePath() + "/outside";
    QVERIFY(QDir().mkpath(outside));
    // The files that are not the game's, with what they hold: all of them stay.
    QMap<QString, QByteArray> notTheGames{{"notes.txt", "the player's notes"}, {kSaved + "/slot-1.sav", "saved game"}};
    auto writeScript = [](const QString &path, const QString &body) {
        TestEnv::writeFile(path, "#!/bin/sh\n" + body.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };

    if (what == "shared cache") {
        TestEnv::writeFile(w->gamePath("DownloadCache/Lumivale_100.7z"), "the launcher's package");
        TestEnv::writeFile(w->gamePath("DownloadCache/extract-abc123/Q7Game/half.pak"), "a killed extraction's");
        QVERIFY(recordInstallation({"DownloadCache/Lumivale_100.7z", "DownloadCache/extract-abc123/"}));
        notTheGames.insert("DownloadCache/OtherLauncher/big.pkg", "another launcher's package");
        notTheGames.insert("DownloadCache/extract-zzz999/other.pkg", "another program's");
    } else if (what == "foreign list") {
        notTheGames.insert("OtherGame/mod.pak", "another game's mod");
        notTheGames.insert("OtherGame/saves/save.dat", "another game's save");
        notTheGames.insert("installed-files.txt", "OtherGame/mod.pak\nOtherGame/saves/save.dat\n");
    } else if (what == "recorded save") {
        TestEnv::writeFile(w->gamePath(kSaved + "/SaveGames/default.sav"), "a save the package brought, played since");
        TestEnv::writeFile(w->gamePath("Q7Game/ScreenShot/shipped.png"), "a picture the package brought");
        QVERIFY(recordInstallation({kSaved + "/SaveGames/default.sav", "Q7Game/ScreenShot/shipped.png"}));
        notTheGames.insert(kSaved + "/SaveGames/default.sav", "a save the package brought, played since");
        notTheGames.insert("Q7Game/ScreenShot/shipped.png", "a picture the package brought");
    } else if (what == "moved away") {
        QVERIFY(recordInstallation());
        const QString q7 = w->gamePath("Q7Game");
        writeScript(outside + "/step-program.sh", QStringLiteral("case \"$1\" in\n"
                                                                 "game-removal-listed) mv '%1' '%2' ;;\n"
                                                                 "game-removal-walked) mv '%2' '%1' ;;\n"
                                                                 "esac\n")
                                                      .arg(q7, outside + "/Q7Game.away"));
        qputenv(platform::kStepProgramVariable, QFile::encodeName(outside + "/step-program.sh"));
    } else if (what == "swap setup") {
        QVERIFY(recordInstallation());
        const QString players = outside + "/players-folder";
        writeScript(players + "/ACE-Setup64.exe", QStringLiteral("echo ran > '%1/other-ran.txt'\n").arg(outside));
        const QString aceDir = QFileInfo(w->gamePath(kAceRelative)).absolutePath();
        writeScript(outside + "/step-program.sh",
                    QStringLiteral("case \"$1\" in\n"
                                   "game-removal-program-opened) mv '%1' '%2' && ln -s '%3' '%1' ;;\n"
                                   "esac\n")
                        .arg(aceDir, outside + "/AntiCheat.moved-aside", players));
        qputenv(platform::kStepProgramVariable, QFile::encodeName(outside + "/step-program.sh"));
    }
    for (auto it = notTheGames.cbegin(); it != notTheGames.cend(); ++it) {
        if (!QFileInfo::exists(w->gamePath(it.key())))
            TestEnv::writeFile(w->gamePath(it.key()), it.value());
    }

    clearFromTheMenu(finished);

    for (auto it = notTheGames.cbegin(); it != notTheGames.cend(); ++it)
        QCOMPARE(road::readAll(w->gamePath(it.key())), it.value());
    if (what == "foreign list") {
        // Nothing of the game went either, and its setup never ran.
        QVERIFY(QFileInfo::exists(w->gamePath(world::kMainExe)));
        QVERIFY(QFileInfo::exists(w->gamePath(world::kShippingExe)));
        QVERIFY(w->records("anticheat").isEmpty());
        return;
    }
    // The game's own files went (those not moved away meanwhile).
    QVERIFY(!QFileInfo::exists(w->gamePath(world::kMainExe)));
    QVERIFY(!QFileInfo::exists(w->gamePath("product.db")));
    if (what == "shared cache") {
        QVERIFY(!QFileInfo::exists(w->gamePath("DownloadCache/Lumivale_100.7z")));
        QVERIFY(!QFileInfo::exists(w->gamePath("DownloadCache/extract-abc123")));
    }
    if (what == "recorded save" || what == "shared cache")
        QVERIFY(!QFileInfo::exists(w->gamePath(world::kShippingExe)));
    if (what == "moved away") {
        // Back in place, the game's still, and named by the record that stays.
        QVERIFY(QFileInfo::exists(w->gamePath(world::kShippingExe)));
        qCommon::InstalledFiles record;
        QString error;
        QVERIFY2(qCommon::readInstalledFiles(w->gameDir, &record, &error), qPrintable(error));
        QVERIFY(record.files.contains(world::kShippingExe));
        QVERIFY(record.files.contains(world::kAssetFile));
        QVERIFY(!record.files.contains(world::kMainExe));
    }
    if (what == "swap setup") {
        // The game's own setup ran, through what was checked; the other program never did.
        QCOMPARE(anticheatArguments(), QStringList{"-q"});
        QVERIFY(!QFileInfo::exists(outside + "/other-ran.txt"));
        QVERIFY(QFileInfo(QFileInfo(w->gamePath(kAceRelative)).absolutePath()).isSymLink());
    }
}

// A run killed during an extraction leaves its scratch folder in the download cache: the
// launcher's next start removes it, and nothing else there.
void TestGameMenuRoad::killedExtractionGoesAtTheNextStart()
{
    QVERIFY(w->install(100, 2));
    const QString leftover = w->gamePath("DownloadCache/extract-Kq3xZ9");
    TestEnv::writeFile(leftover + "/Q7Game/Content/half.pak", "half extracted");
    QVERIFY(recordInstallation({"DownloadCache/extract-Kq3xZ9/"}));
    TestEnv::writeFile(w->gamePath("DownloadCache/extract-zzz999/other.pkg"), "another program's");
    TestEnv::writeFile(w->gamePath("DownloadCache/OtherLauncher/big.pkg"), "another launcher's package");

    // The next start: a new controller and window over the same game directory.
    delete w->controller;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w->controller = new MainController;
    w->view = w->controller->mainView();
    view = w->view;
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(leftover), kLongMs);
    QCOMPARE(road::readAll(w->gamePath("DownloadCache/extract-zzz999/other.pkg")), QByteArray("another program's"));
    QCOMPARE(road::readAll(w->gamePath("DownloadCache/OtherLauncher/big.pkg")), QByteArray("another launcher's package"));
    QVERIFY(QFileInfo::exists(w->gamePath(world::kMainExe)));
    qCommon::InstalledFiles record;
    QString error;
    QTRY_VERIFY_WITH_TIMEOUT(qCommon::readInstalledFiles(w->gameDir, &record, &error)
                                 && !record.dirs.contains("DownloadCache/extract-Kq3xZ9"),
                             kLongMs);
    QVERIFY(record.files.contains(world::kMainExe));
}

void TestGameMenuRoad::quitFromTheTrayDuringDeletion()
{
    QVERIFY(w->install(100, 2));
    QVERIFY(w->installProgram(kAceRelative));
    QVERIFY(recordInstallation());
    TestEnv::writeFile(w->gamePath(kSaved + "/slot-1.sav"), "saved game");
    // The anti-cheat setup takes its time: the deletion is still running when the player
    // quits from the tray. Several seconds, within the launcher's 10 s limit for it: a loaded
    // machine may take a while from the setup's start to the quit.
    qputenv("GAME_STUB_STEPS_ANTICHEAT", "sleep 8000;exit 0");
    startWindow(Status::Setup);
    LogCapture log;

    chooseMenuEntry(MainView::kMenuClearResources);
    QTRY_VERIFY(RoadWorld::promptOpen());
    clickOnModalPage(QStringLiteral("promptDialogPage"), "okButton");
    QTRY_COMPARE_WITH_TIMEOUT(w->records("anticheat").size(), 1, kLongMs);
    QVERIFY(view->deleteManager()->isRunning());

    // The tray's "Exit": the application's quit takes the route down, and with it the
    // controller and the window. The window waits for the deletion before it goes.
    QPointer<MainView> window = view;
    w->controller->deleteLater();
    w->controller = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!window);
    view = nullptr;

    // The deletion ran to its end; its answer reached nobody.
    QVERIFY(!QFileInfo::exists(w->gamePath(world::kMainExe)));
    QVERIFY(QFileInfo::exists(w->gamePath(kSaved + "/slot-1.sav")));
    QTest::qWait(100);
    QVERIFY(log.messagesStartingWith("Delete Game Resource: ").isEmpty());
}

// --- closing -----------------------------------------------------------------------------

void TestGameMenuRoad::closeButton_data()
{
    QTest::addColumn<bool>("systrayQuit");
    QTest::newRow("to the tray") << true;
    QTest::newRow("out") << false;
}

void TestGameMenuRoad::closeButton()
{
    QFETCH(bool, systrayQuit);
    qCommon::setConfigValue("Preference", "remind", false);
    qCommon::setConfigValue("Preference", "systrayQuit", systrayQuit);
    startWindow(Status::StartDownload);
    sendEventsToTheService();
    QSignalSpy quit(view, &FramelessQuickWindow::sigQuitApp);

    click(view, visualChild(visualChild(view->rootObject(), QStringLiteral("mainTitle")), QStringLiteral("closeButton")));
    if (systrayQuit) {
        QTRY_VERIFY(!view->isVisible());
        QTest::qWait(50);
        QCOMPARE(quit.count(), 0);
    } else {
        // (Asked on the next turn of the event loop, which the click itself may run.)
        QTRY_COMPARE(quit.count(), 1);
        QVERIFY(view->isVisible());
    }
    QVERIFY(waitForServiceUiEvent(QStringLiteral("homepage"), QStringLiteral("closebutton")));
}

// --- the other entries -------------------------------------------------------------------

void TestGameMenuRoad::otherEntriesAtTheService()
{
    QVERIFY(w->install(100, 2));
    startWindow(Status::Setup);
    sendEventsToTheService();

    // "Open Installation Location": the folder goes to the desktop.
    chooseMenuEntry(MainView::kMenuOpenGameDir);
    QTRY_COMPARE(files->opened.size(), 1);
    QCOMPARE(files->opened.first(), QUrl::fromLocalFile(w->gameDir + "/"));
    QVERIFY(waitForServiceUiEvent(QStringLiteral("gametool"), QStringLiteral("openGameInstallLocation")));

    // "Check For Game Updates": the check's page.
    chooseMenuEntry(MainView::kMenuCheckUpdate);
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameUpdateObject::kDialogPage));
    QVERIFY(waitForServiceUiEvent(QStringLiteral("gametool"), QStringLiteral("checkVersion")));
}

QTEST_MAIN(TestGameMenuRoad)
#include "test-game-menu-road.moc"
