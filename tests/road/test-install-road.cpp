// The install road end to end, at engine level: the window's sync fetches the patch list
// from the stand-in service, the engine fetches the difference description, downloads the
// demo package, checks its MD5, removes obsolete files, extracts it with 7za, installs the
// prerequisites and runs the stand-in game's update run until the game can start.

#include "road-world.h"

#include "common/common-archive.h"
#include "common/common-installed.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"
#include "game/game-resource-manager.h"

#include "log-capture.h"

#include <QSignalSpy>

#include <unistd.h>

using road::RoadWorld;
using road::Telemetry;
using Status = GameBtn::Status;

namespace {

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

bool isExecutable(const QString &path)
{
    return QFileInfo(path).isFile() && QFileInfo(path).isExecutable();
}

} // namespace

class TestInstallRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstInstall();
    void updateFromAnOlderPackage();
    void md5Mismatch();
    void checkConfirmsTheDigestTakenWhileDownloading();
    void corruptedDownloadIsDetectedAndDownloadedAgain();
    void resumedDownloadIsCheckedWhole_data();
    void resumedDownloadIsCheckedWhole();
    void downloadPausedAndResumed();
    void downloadDroppedThenRetried();
    void notEnoughDiskSpaceHoldsTheQueue();
    void failedPackageDownload_data();
    void failedPackageDownload();
    void extractionFailure_data();
    void extractionFailure();
    void failedExtractionRemovesOnlyThePackagesFiles_data();
    void failedExtractionRemovesOnlyThePackagesFiles();
    void failedExtractionNeverReachesThroughALink();
    void failedExtractionKeepsAnIntactInstallation_data();
    void failedExtractionKeepsAnIntactInstallation();
    void extractionRecordsThePackagesEntries();
    void packageInTheCache_data();
    void packageInTheCache();
    void differenceDescriptionFails_data();
    void differenceDescriptionFails();
    void installPathRefused();
    void gameDirectoryHoldingANul();
    void prerequisites_data();
    void prerequisites();

private:
    std::unique_ptr<RoadWorld> w;
};

void TestInstallRoad::initTestCase()
{
    registerMainControllerTypes();
}

void TestInstallRoad::init()
{
    w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    w->setUpdateScript(road::kQuickUpdate);
}

void TestInstallRoad::cleanup()
{
    w.reset();
}

void TestInstallRoad::firstInstall()
{
    // The player picks another directory than the default when asked.
    const QString defaultDir = w->gameDir;
    const QString chosen = QFileInfo(w->env->path()).canonicalFilePath() + QStringLiteral("/chosen/Lumivale");
    int askedMb = -1;
    w->controller->setInstallPathPrompt([&](int neededMb, QObject *, std::function<void(bool)> answer) {
        askedMb = neededMb;
        qCommon::saveGameDir(chosen);
        QDir().mkpath(chosen);
        answer(true);
    });
    w->gameDir = chosen;
    // Files of the player's in the chosen folder, by the names of the launcher's records
    // and their old temporary copies.
    const QStringList players{"product.db.tmp", "installed-files.txt.tmp", "productVersion.json.tmp"};
    for (const QString &name : players)
        TestEnv::writeFile(chosen + "/" + name, "the player's " + name.toUtf8());
    // Another launcher shares the folder: its package lies in the download cache.
    const QString othersPackage = chosen + "/DownloadCache/OtherLauncher/big.pkg";
    TestEnv::writeFile(othersPackage, "another launcher's package");

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());

    // Asked once, with the package's unpacked size and the patch's size.
    QCOMPARE(askedMb, 8 + 64);
    QCOMPARE(qCommon::getConfigBool("Download", "askGameDir"), false);
    // The description was fetched while the default directory was still the game's.
    QVERIFY(QFileInfo(defaultDir + "/DownloadCache").isDir());

    // The package went by its decoded name into the new directory's cache and is gone
    // after the extraction.
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 1);
    QVERIFY(QFileInfo(chosen + "/DownloadCache").isDir());
    QTRY_VERIFY(!QFileInfo::exists(chosen + "/DownloadCache/Lumivale_100 full.7z"));

    // Extracted with the programs' modes, marked with the package version.
    QVERIFY(isExecutable(w->gamePath(road::kMainExe)));
    QVERIFY(isExecutable(w->gamePath(road::kShippingExe)));
    QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/Paks/base.pak")).size() > 0);
    QCOMPARE(w->productDb().value("name").toString(), QString("Lumivale"));
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    // The records were written beside the player's files, which stay as they were; no
    // scratch folder of the extraction is left.
    for (const QString &name : players)
        QCOMPARE(road::readAll(chosen + "/" + name), "the player's " + name.toUtf8());
    QCOMPARE(QDir(chosen + "/DownloadCache").entryList({"extract-*"}, QDir::AllEntries | QDir::Hidden), QStringList());

    // The prerequisites ran once, silently, and are remembered.
    const QList<QJsonObject> installers = w->records("installer");
    QCOMPARE(installers.size(), 1);
    QCOMPARE(installers.first().value("argv").toArray(), QJsonArray{"/q"});
    QCOMPARE(qCommon::getUEDependencyFlag(), QString("1"));

    // The update run: started with its launch string as separate arguments, brought the
    // patch level, and its size became the patch's space need.
    const QList<QJsonObject> updates = w->records("update");
    QCOMPARE(updates.size(), 1);
    const QJsonArray argv = updates.first().value("argv").toArray();
    QCOMPARE(argv.size(), 3);
    QCOMPARE(argv.at(0).toString(), QString("-HotUpdate"));
    QCOMPARE(argv.at(1).toString(), QString("-pid=%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(argv.at(2).toString().startsWith("-name="));
    QCOMPARE(w->assetVersion(), 2);
    QCOMPARE(w->controller->currentGameInfo().patchSpaceCapacity, 2);
    QCOMPARE(w->view->currentTaskCountText(), QString("(2/2)"));
    QCOMPARE(w->view->progressValue(), 1.0);

    QCOMPARE(tallyhub::ins().curVersionInfo().clientversion, QString("100"));
    QCOMPARE(tallyhub::ins().curVersionInfo().resourceversion, QString("2"));
    QTRY_VERIFY(Telemetry::has("downloadforgame", 0, ""));
    QTRY_VERIFY(Telemetry::has("downloadforgameover", 0, ""));
    QTRY_VERIFY(Telemetry::has("downloadforgamepatch", 0, ""));
    QTRY_VERIFY(Telemetry::has("downloadforgamepatchover", 0, ""));
    QVERIFY(!w->promptOpen());

    // The extraction recorded the game's files in the launcher's own record; clearing the
    // game removes them, and nothing of the other launcher's nor of the player's.
    qCommon::InstalledFiles record;
    QString error;
    QVERIFY2(qCommon::readInstalledFiles(chosen, &record, &error), qPrintable(error));
    QVERIFY(record.files.contains("Q7Game/Content/Paks/base.pak"));
    GameResourceManager manager;
    QVERIFY(manager.DeleteGameResource(chosen, {"Q7Game/Saved"}, QString()));
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Paks/base.pak")));
    QVERIFY(!QFileInfo::exists(w->gamePath(road::kMainExe)));
    QCOMPARE(road::readAll(othersPackage), QByteArray("another launcher's package"));
    for (const QString &name : players)
        QCOMPARE(road::readAll(chosen + "/" + name), "the player's " + name.toUtf8());
}

void TestInstallRoad::updateFromAnOlderPackage()
{
    // Package 99 at patch level 2: only the package is out of date.
    QVERIFY(w->install(99, 2));
    TestEnv::writeFile(w->gamePath("Q7Game/Content/Paks/maps-99.pak"), "old maps");
    TestEnv::writeFile(w->gamePath("Q7Game/Content/ShaderCache-99/a.bin"), "old shaders");
    TestEnv::writeFile(w->gamePath("Q7Game/Saved/profile.sav"), "the player's save");
    const QString outside = QFileInfo(w->env->path()).canonicalFilePath() + "/games/keep.txt";
    TestEnv::writeFile(outside, "not the game's");
    qCommon::setUEDependencyFlag();
    qCommon::setConfigValue("Download", "askGameDir", false);
    bool asked = false;
    w->controller->setInstallPathPrompt([&](int, QObject *, std::function<void(bool)> answer) {
        asked = true;
        answer(true);
    });

    // Obsolete-file names that would leave the game directory are refused.
    QJsonObject document = w->description();
    QJsonArray diff = document.value("diff").toArray();
    QJsonObject entry = diff.at(0).toObject();
    QJsonArray files = entry.value("cleanupFiles").toArray();
    files.append("../keep.txt");
    files.append(outside);
    entry.insert("cleanupFiles", files);
    diff.replace(0, entry);
    document.insert("diff", diff);
    w->setDescription(document);

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());
    QVERIFY(!asked);

    // The difference package, not the whole one; its capital-letter MD5 matched.
    QCOMPARE(w->requests(road::kDiffPackagePath).size(), 1);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Paks/maps-99.pak")));
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/ShaderCache-99")));
    QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/Paks/maps-100.pak")).size() > 0);
    QCOMPARE(road::readAll(w->gamePath("Q7Game/Saved/profile.sav")), QByteArray("the player's save"));
    QCOMPARE(road::readAll(outside), QByteArray("not the game's"));
    QTRY_VERIFY(!QFileInfo::exists(w->gamePath("DownloadCache/Lumivale_99_100.7z")));

    // Prerequisites already there; the patch level was reached, so no update run.
    QVERIFY(w->records("installer").isEmpty());
    QVERIFY(w->records("update").isEmpty());
    QCOMPARE(w->view->currentTaskCountText(), QString("(1/2)"));
}

void TestInstallRoad::md5Mismatch()
{
    QJsonObject document = w->description();
    QJsonObject latest = document.value("latest").toObject();
    latest.insert("md5", "0123456789abcdef0123456789abcdef");
    document.insert("latest", latest);
    w->setDescription(document);
    qCommon::setConfigValue("Download", "askGameDir", false);

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QCOMPARE(w->button(), Status::StartDownload);
    QVERIFY(w->queueEmpty());

    // Nothing installed, and the package is not kept for a later try.
    QVERIFY(!QFileInfo::exists(w->gamePath(road::kMainExe)));
    QVERIFY(!QFileInfo::exists(w->gamePath("product.db")));
    QDir cache(w->gamePath("DownloadCache"));
    QCOMPARE(cache.entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    QTRY_VERIFY(Telemetry::has("downloadforgameover", -1, QStringLiteral("md5不匹配")));

    // Closing the prompt fetches the game information again.
    const int before = w->patchListRequests();
    w->answerPrompt(false);
    QTRY_VERIFY(w->patchListRequests() > before);
    QTRY_COMPARE(w->button(), Status::StartDownload);
}

void TestInstallRoad::checkConfirmsTheDigestTakenWhileDownloading()
{
    qCommon::setConfigValue("Download", "askGameDir", false);
    LogCapture log;

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());

    // The check took its answer from the bytes as they were written, and the road went on
    // as ever: the package is installed and gone from the cache.
    const QString package = w->gamePath("DownloadCache/Lumivale_100 full.7z");
    QVERIFY(log.has(QtInfoMsg, QString("the package's digest was taken while it downloaded: \"%1\"").arg(package)));
    QVERIFY(log.has(QtInfoMsg, "file md5 checked finished."));
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    QTRY_VERIFY(!QFileInfo::exists(package));
    QTRY_VERIFY(Telemetry::has("downloadforgame", 0, ""));
    QTRY_VERIFY(Telemetry::has("downloadforgameover", 0, ""));
}

void TestInstallRoad::corruptedDownloadIsDetectedAndDownloadedAgain()
{
    qCommon::setConfigValue("Download", "askGameDir", false);
    // The first answer carries other bytes than the described package.
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"raw", "not the package"},
                                {"times", 1}}));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QCOMPARE(w->button(), Status::StartDownload);
    QVERIFY(w->queueEmpty());
    QTRY_VERIFY(Telemetry::has("downloadforgameover", -1, QStringLiteral("md5不匹配")));
    QVERIFY(!QFileInfo::exists(w->gamePath("product.db")));
    QCOMPARE(QDir(w->gamePath("DownloadCache")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    w->answerPrompt(false);
    QTRY_VERIFY(!w->view->isSyncInFlight());
    QTRY_COMPARE(w->button(), Status::StartDownload);

    // The next press downloads it whole again and installs it.
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    const QJsonArray gets = w->requests(road::kFullPackagePath);
    QCOMPARE(gets.size(), 2);
    QCOMPARE(OperatorService::header(gets.at(1).toObject(), "range"), QString());
    QCOMPARE(w->productDb().value("version").toInt(), 100);
}

void TestInstallRoad::resumedDownloadIsCheckedWhole_data()
{
    QTest::addColumn<bool>("earlierBytesIntact");
    QTest::newRow("earlier bytes intact") << true;
    QTest::newRow("earlier bytes corrupted") << false;
}

void TestInstallRoad::resumedDownloadIsCheckedWhole()
{
    QFETCH(bool, earlierBytesIntact);
    qCommon::setConfigValue("Download", "askGameDir", false);
    // A partial package from an earlier run: the first half of the package, as it was
    // served or with its bytes changed.
    const QByteArray whole = road::readAll(w->filesDir + "/game/Lumivale_100 full.7z");
    QVERIFY(whole.size() > 2);
    QByteArray earlier = whole.left(whole.size() / 2);
    if (!earlierBytesIntact) {
        for (int i = 0; i < earlier.size(); i += 97)
            earlier[i] = char(~earlier.at(i));
    }
    TestEnv::writeFile(w->gamePath("DownloadCache/Lumivale_100 full.7z.tmp"), earlier);
    LogCapture log;

    w->syncAndRun();
    if (earlierBytesIntact) {
        QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
        QCOMPARE(w->productDb().value("version").toInt(), 100);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
        QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
        QTRY_VERIFY(Telemetry::has("downloadforgameover", -1, QStringLiteral("md5不匹配")));
        QVERIFY(!QFileInfo::exists(w->gamePath("product.db")));
        QCOMPARE(QDir(w->gamePath("DownloadCache")).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
    }
    QVERIFY(w->queueEmpty());
    // Only the rest was asked for, and the check read the whole file, the earlier bytes too.
    const QJsonArray gets = w->requests(road::kFullPackagePath);
    QCOMPARE(gets.size(), 1);
    QCOMPARE(OperatorService::header(gets.at(0).toObject(), "range"), QString("bytes=%1-").arg(earlier.size()));
    QCOMPARE(log.messagesStartingWith("the package's digest was taken while it downloaded").size(), 0);
    QCOMPARE(log.messagesStartingWith("the download continues a partial package").size(), 1);
}

void TestInstallRoad::downloadPausedAndResumed()
{
    qCommon::setConfigValue("Download", "askGameDir", false);
    // Slow enough to be caught in the middle.
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"rate", 120000}, {"times", 1}}));
    const QString partial = w->gamePath("DownloadCache/Lumivale_100 full.7z.tmp");

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::DownloadStarted, road::kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(w->view->progressValue() > 0.05, road::kLongMs);
    QVERIFY(w->view->remainingSize().contains(" / "));

    emit w->view->sigPauseTask(Status::DownloadStarted);
    QCOMPARE(w->button(), Status::Paused);
    QCOMPARE(w->controller->taskQueue().first(), MainController::DownLoad);
    QTest::qWait(300);
    const qint64 kept = QFileInfo(partial).size();
    QVERIFY2(kept > 0, qPrintable(partial));
    const qint64 whole = QFileInfo(w->filesDir + "/game/Lumivale_100 full.7z").size();
    QVERIFY(kept < whole);

    emit w->view->sigContinueTask(Status::Paused);
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);

    // The second request went on from what the first one left.
    const QJsonArray gets = w->requests(road::kFullPackagePath);
    QCOMPARE(gets.size(), 2);
    const QString range = OperatorService::header(gets.at(1).toObject(), "range");
    QVERIFY2(range.startsWith("bytes=") && range.mid(6).section('-', 0, 0).toLongLong() > 0, qPrintable(range));
    QCOMPARE(w->productDb().value("version").toInt(), 100);
}

void TestInstallRoad::downloadDroppedThenRetried()
{
    qCommon::setConfigValue("Download", "askGameDir", false);
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"drop_after", 100000}, {"times", 1}}));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), RequestResult::downloadErrorText(9996));
    QVERIFY(w->queueEmpty());
    // Classified again: the game is still missing.
    QTRY_COMPARE(w->button(), Status::StartDownload);
    QTRY_VERIFY(Telemetry::has("downloadforgameover", 9996, ""));
    w->answerPrompt(true);
    QTRY_VERIFY(!w->view->isSyncInFlight());

    // The next try continues the partial file.
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    // Qt may send the cut request once more on its own before giving up, so count the
    // tries by what matters: the retry asks for the rest of the file.
    const QJsonArray gets = w->requests(road::kFullPackagePath);
    QVERIFY2(gets.size() >= 2, qPrintable(QString::number(gets.size())));
    QVERIFY(OperatorService::header(gets.last().toObject(), "range").startsWith("bytes="));
}

void TestInstallRoad::notEnoughDiskSpaceHoldsTheQueue()
{
    qCommon::setConfigValue("Download", "askGameDir", false);
    RoadWorld::setFreeSpace(4 * 1048576);

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Insufficient Space"));
    QTRY_VERIFY(Telemetry::has("downloadforgameover", -1, QStringLiteral("空间不足")));

    // The queue waits for the prompt: nothing is downloaded meanwhile.
    QTest::qWait(300);
    QCOMPARE(w->controller->taskQueue().first(), MainController::DownLoad);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);

    const int before = w->patchListRequests();
    w->answerPrompt(false);
    QVERIFY(w->queueEmpty());
    QTRY_VERIFY(w->patchListRequests() > before);
    QTRY_COMPARE(w->button(), Status::StartDownload);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
}

void TestInstallRoad::failedPackageDownload_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("diskShortAfterStart");
    QTest::addColumn<QString>("text");
    QTest::newRow("server error") << 500 << false << RequestResult::downloadErrorText(500);
    QTest::newRow("disk short wins") << 500 << true << uiText("Download Failed: Insufficient Storage Space");
    QTest::newRow("not found") << 404 << false << RequestResult::downloadErrorText(404);
}

void TestInstallRoad::failedPackageDownload()
{
    QFETCH(int, status);
    QFETCH(bool, diskShortAfterStart);
    QFETCH(QString, text);
    qCommon::setConfigValue("Download", "askGameDir", false);
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kFullPackagePath}, {"status", status},
                                {"raw", "no"}, {"delay", 0.3}}));
    if (diskShortAfterStart) {
        // Enough at the start, short when the failure is judged.
        auto calls = std::make_shared<int>(0);
        qCommon::setDiskSpaceProvider([calls](const QString &, qCommon::DiskSpaceInfo *info) {
            info->freeBytesForCaller = ++*calls == 1 ? (quint64(1) << 40) : 1024;
            info->totalBytes = quint64(1) << 41;
            return true;
        });
    }

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), text);
    QCOMPARE(w->prompt()->cancelBtnShow(), false);
    QVERIFY(w->queueEmpty());
    QTRY_VERIFY(Telemetry::has("downloadforgameover", status, ""));
    QTRY_VERIFY(!w->view->isSyncInFlight());
    QCOMPARE(w->button(), Status::StartDownload);
    w->answerPrompt(true);
}

void TestInstallRoad::extractionFailure_data()
{
    QTest::addColumn<QString>("where");
    // A package 7za cannot read, extracted into a directory of its own, into the player's
    // home, into a directory that holds the launcher, and with no 7za at all: whatever
    // was there before stays, as does the checked package.
    QTest::newRow("game directory") << "game";
    QTest::newRow("home directory") << "home";
    QTest::newRow("above the launcher") << "above launcher";
    QTest::newRow("no 7za") << "no 7za";
}

void TestInstallRoad::extractionFailure()
{
    QFETCH(QString, where);
    QString dir = w->gameDir;
    if (where == "home")
        dir = QFileInfo(w->env->home()).canonicalFilePath();
    else if (where == "above launcher")
        dir = QFileInfo(w->env->path()).canonicalFilePath();
    qCommon::saveGameDir(dir);
    w->gameDir = dir;
    const bool no7za = where == "no 7za";
    if (no7za)
        qputenv("KESTRUN_TOOL_7ZA", "/nonexistent/7za");
    qCommon::setConfigValue("Download", "askGameDir", false);
    TestEnv::writeFile(dir + "/notes.txt", "the player's notes");
    TestEnv::writeFile(dir + "/Q7Game/Saved/profile.sav", "the player's save");
    // Matching MD5, but no archive 7za can read.
    w->offerPackage("broken.7z", QByteArray(4096, 'x'));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QCOMPARE(w->button(), Status::StartDownload);
    QVERIFY(w->queueEmpty());
    qunsetenv("KESTRUN_TOOL_7ZA");
    QTRY_VERIFY(Telemetry::has("downloadforgameover", no7za ? -1 : 2, QStringLiteral("解压失败")));
    QVERIFY(!QFileInfo::exists(dir + "/product.db"));

    QCOMPARE(road::readAll(dir + "/notes.txt"), QByteArray("the player's notes"));
    QCOMPARE(road::readAll(dir + "/Q7Game/Saved/profile.sav"), QByteArray("the player's save"));
    QVERIFY(QFileInfo(w->env->appDir()).isDir());
    QVERIFY(QFileInfo(dir + "/DownloadCache/broken.7z").isFile());
    w->answerPrompt(true);
}

void TestInstallRoad::failedExtractionRemovesOnlyThePackagesFiles_data()
{
    // A 7za that writes the package, then fails as on a full disk or is killed.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<int>("actionCode");
    QTest::newRow("disk full") << "exit 2" << 2;
    // A killed 7za reports its signal as the code.
    QTest::newRow("killed") << "kill -9 $$" << 9;
}

void TestInstallRoad::failedExtractionRemovesOnlyThePackagesFiles()
{
    QFETCH(QString, ending);
    QFETCH(int, actionCode);
    // An installation of package 99: the difference package to 100 brings
    // Q7Game/Content/Movies/intro.bk2 and Q7Game/Content/Paks/maps-100.pak.
    QVERIFY(w->install(99, 2));
    qCommon::setUEDependencyFlag();
    qCommon::setConfigValue("Download", "askGameDir", false);
    TestEnv::writeFile(w->gamePath("notes.txt"), "the player's notes");
    TestEnv::writeFile(w->gamePath("Q7Game/Content/Paks/mod.pak"), "the player's mod");
    TestEnv::writeFile(w->gamePath("Q7Game/Saved/profile.sav"), "the player's save");

    QVERIFY(road::useStandInSevenZip(w->env->path(), road::kRealExtraction, ending));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QCOMPARE(w->button(), Status::StartDownload);
    QVERIFY(w->queueEmpty());
    QTRY_VERIFY(Telemetry::has("downloadforgameover", actionCode, QStringLiteral("解压失败")));

    // What the package wrote is gone, with the directory it left empty; everything else of
    // the installation and of the player stays, and so does the checked package.
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Paks/maps-100.pak")));
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Movies/intro.bk2")));
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Movies")));
    QCOMPARE(road::readAll(w->gamePath("notes.txt")), QByteArray("the player's notes"));
    QCOMPARE(road::readAll(w->gamePath("Q7Game/Content/Paks/mod.pak")), QByteArray("the player's mod"));
    QCOMPARE(road::readAll(w->gamePath("Q7Game/Saved/profile.sav")), QByteArray("the player's save"));
    QVERIFY(QFileInfo(w->gamePath(road::kMainExe)).isFile());
    QCOMPARE(w->productDb().value("version").toInt(), 99);
    QCOMPARE(w->assetVersion(), 2);
    QVERIFY(QFileInfo(w->gamePath("DownloadCache/Lumivale_99_100.7z")).isFile());
    QCOMPARE(w->requests(road::kDiffPackagePath).size(), 1);
    w->answerPrompt(true);
    QTRY_VERIFY(!w->view->isSyncInFlight());

    // With a working 7za the next try extracts the kept package: no second download.
    platform::overrideToolPath("7za.exe", std::string());
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QCOMPARE(w->requests(road::kDiffPackagePath).size(), 1);
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/Paks/maps-100.pak")).size() > 0);
    QCOMPARE(road::readAll(w->gamePath("notes.txt")), QByteArray("the player's notes"));
    QTRY_VERIFY(!QFileInfo::exists(w->gamePath("DownloadCache/Lumivale_99_100.7z")));
}

void TestInstallRoad::failedExtractionKeepsAnIntactInstallation_data()
{
    // The installation of package 99 holds, intact, one of the two files the difference
    // package to 100 brings (Q7Game/Content/Movies/intro.bk2, extracted first); the
    // other (Q7Game/Content/Paks/maps-100.pak) is new. A 7za (the stand-in script's
    // `before`, then `after`) writes what it writes and fails.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("fullDisk");   // the game directory on a small file system of its own
    QTest::newRow("7za fails at once") << "true" << "exit 2" << false;
    QTest::newRow("7za writes a part of a file, then fails")
        << "d=\"${4#-o}\"; mkdir -p \"$d/Q7Game/Content/Movies\"; printf partial > \"$d/Q7Game/Content/Movies/intro.bk2\""
        << "exit 2" << false;
    // The intact file rewritten with the very same bytes.
    QTest::newRow("7za writes every file, then fails") << road::kRealExtraction << "exit 2" << false;
    QTest::newRow("7za extracts half, then fails")
        << "\"$real\" x \"$3\" \"$4\" -aoa Q7Game/Content/Movies/intro.bk2 >/dev/null 2>&1" << "exit 2" << false;
    // A real full disk: the disk fills up (another program writes a file of the player's)
    // just before the real 7za runs; it fails on its own when no room is left.
    QTest::newRow("a real full disk")
        << "avail=$(df --output=avail -B1 \"$GAME_DIR\" | tail -1); "
           "head -c $((avail - 8192)) /dev/zero > \"$GAME_DIR/filler\" 2>/dev/null; "
           "\"$real\" \"$@\" >/dev/null 2>&1"
        << "exit $?" << true;
}

void TestInstallRoad::failedExtractionKeepsAnIntactInstallation()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, fullDisk);
    struct Unmount
    {
        QString path;
        ~Unmount()
        {
            if (!path.isEmpty())
                QProcess::execute(QStringLiteral("umount"), {path});
        }
    } unmount;
    if (fullDisk) {
        if (::geteuid() != 0)
            QSKIP("a file system of its own needs the super-user");
        QVERIFY(QDir().mkpath(w->gameDir));
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=24m", "tmpfs", w->gameDir}), 0);
        unmount.path = w->gameDir;
    }
    QVERIFY(w->install(99, 2));
    qCommon::setUEDependencyFlag();
    qCommon::setConfigValue("Download", "askGameDir", false);
    const QString package = w->filesDir + "/game/Lumivale_99_100.7z";
    const QString intactName = QStringLiteral("Q7Game/Content/Movies/intro.bk2");
    QProcess real;
    real.start(QStandardPaths::findExecutable("7za"), {"x", package, "-o" + w->gameDir, "-aoa", intactName});
    QVERIFY(real.waitForFinished(road::kLongMs) && real.exitCode() == 0);
    const QByteArray intact = road::readAll(w->gamePath(intactName));
    QVERIFY(intact.size() > 4096);
    TestEnv::writeFile(w->gamePath("notes.txt"), "the player's notes");
    const QByteArray mainExe = road::readAll(w->gamePath(road::kMainExe));

    QVERIFY(road::useStandInSevenZip(w->env->path(), QStringLiteral("GAME_DIR=\"%1\"; %2").arg(w->gameDir, before),
                                     after));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QTRY_VERIFY(Telemetry::has("downloadforgameover", 2, QStringLiteral("解压失败")));
    QTRY_VERIFY_WITH_TIMEOUT(!w->view->isSyncInFlight(), road::kLongMs);

    // The installation stays byte for byte, whatever 7za wrote before it failed; nothing of
    // the package joined it, and nothing of the extraction is left over.
    QCOMPARE(road::readAll(w->gamePath(intactName)), intact);
    QVERIFY(!QFileInfo::exists(w->gamePath("Q7Game/Content/Paks/maps-100.pak")));
    QCOMPARE(road::readAll(w->gamePath(road::kMainExe)), mainExe);
    QCOMPARE(road::readAll(w->gamePath("notes.txt")), QByteArray("the player's notes"));
    QCOMPARE(w->productDb().value("version").toInt(), 99);
    QCOMPARE(QDir(w->gamePath("DownloadCache")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"Lumivale_99_100.7z"});
    if (fullDisk)
        QVERIFY(QFileInfo(w->gamePath("filler")).size() > 0);
    w->answerPrompt(true);
    QTRY_VERIFY_WITH_TIMEOUT(!w->view->isSyncInFlight(), road::kLongMs);
}

void TestInstallRoad::extractionRecordsThePackagesEntries()
{
    // An installation of package 99 updated to 100: the record names what both packages'
    // extractions brought, and nothing of the player's.
    QVERIFY(w->install(99, 2));
    qCommon::setUEDependencyFlag();
    qCommon::setConfigValue("Download", "askGameDir", false);
    TestEnv::writeFile(w->gamePath("notes.txt"), "the player's notes");
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QCOMPARE(w->productDb().value("version").toInt(), 100);

    qCommon::InstalledFiles record;
    QString error;
    QVERIFY2(qCommon::readInstalledFiles(w->gameDir, &record, &error), qPrintable(error));
    QVERIFY(record.files.contains("Q7Game/Content/Paks/maps-100.pak"));
    QVERIFY(record.files.contains("Q7Game/Content/Movies/intro.bk2"));
    QVERIFY(record.dirs.contains("Q7Game/Content/Movies"));
    QVERIFY(!record.files.contains("notes.txt"));
}

void TestInstallRoad::failedExtractionNeverReachesThroughALink()
{
    // One of the package's directories is a link to a directory outside the game's, which
    // holds a file of the package's name. The extraction fails before it writes anything.
    QVERIFY(w->install(99, 2));
    qCommon::setUEDependencyFlag();
    qCommon::setConfigValue("Download", "askGameDir", false);
    const QString outside = QFileInfo(w->env->path()).canonicalFilePath() + "/outside/Movies";
    TestEnv::writeFile(outside + "/intro.bk2", "not the game's");
    QDir().mkpath(w->gamePath("Q7Game/Content"));
    QVERIFY(QFile::link(outside, w->gamePath("Q7Game/Content/Movies")));
    QVERIFY(road::useStandInSevenZip(w->env->path(), "true", "exit 2"));

    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QTRY_VERIFY(Telemetry::has("downloadforgameover", 2, QStringLiteral("解压失败")));
    QCOMPARE(road::readAll(outside + "/intro.bk2"), QByteArray("not the game's"));
    QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/Movies")).isSymLink());
    QVERIFY(QFileInfo(w->gamePath(road::kMainExe)).isFile());
    w->answerPrompt(true);
}

void TestInstallRoad::packageInTheCache_data()
{
    QTest::addColumn<bool>("matching");
    QTest::addColumn<int>("downloads");
    // Left complete by a run that ended during its extraction: used as it is.
    QTest::newRow("the described package") << true << 0;
    // Another file under its name: replaced by a download.
    QTest::newRow("a stale file") << false << 1;
}

void TestInstallRoad::packageInTheCache()
{
    QFETCH(bool, matching);
    QFETCH(int, downloads);
    qCommon::setConfigValue("Download", "askGameDir", false);
    const QString cached = w->gamePath("DownloadCache/Lumivale_100 full.7z");
    const QByteArray package = road::readAll(w->filesDir + "/game/Lumivale_100 full.7z");
    QVERIFY(!package.isEmpty());
    TestEnv::writeFile(cached, matching ? package : QByteArray("an older file of the same name"));

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());
    QCOMPARE(w->requests(road::kFullPackagePath).size(), downloads);
    QCOMPARE(w->productDb().value("version").toInt(), 100);
    QVERIFY(QFileInfo(w->gamePath("Q7Game/Content/Paks/base.pak")).size() > 0);
    QTRY_VERIFY(!QFileInfo::exists(cached));
    QCOMPARE(tallyhub::ins().curVersionInfo().clientversion, QString("100"));
    QVERIFY(!w->promptOpen());
}

void TestInstallRoad::differenceDescriptionFails_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("toast");
    QTest::newRow("json array") << 200 << "[1, 2, 3]" << "[1, 2, 3]";
    QTest::newRow("not json") << 200 << "<html>maintenance</html>" << "<html>maintenance</html>";
    QTest::newRow("long body is cut") << 200 << QString(500, 'a') << QString(200, 'a') + "...";
    QTest::newRow("missing") << 404 << "gone" << "Data format error";
}

void TestInstallRoad::differenceDescriptionFails()
{
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, toast);
    QVERIFY(w->service->script({{"method", "GET"}, {"path", road::kDescriptionPath}, {"status", status}, {"raw", body}}));
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(toasts.count(), 1, road::kLongMs);
    QCOMPARE(toasts.first().at(0).toString(), toast);
    QCOMPARE(toasts.first().at(1).toInt(), 2000);
    QCOMPARE(w->button(), Status::StartDownload);
    QVERIFY(w->queueEmpty());
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
}

void TestInstallRoad::installPathRefused()
{
    bool asked = false;
    w->controller->setInstallPathPrompt([&](int, QObject *, std::function<void(bool)> answer) {
        asked = true;
        answer(false);
    });
    w->syncAndRun();
    QTRY_VERIFY_WITH_TIMEOUT(asked, road::kLongMs);
    QTRY_VERIFY(w->queueEmpty());
    QCOMPARE(w->button(), Status::StartDownload);
    QCOMPARE(qCommon::getConfigBool("Download", "askGameDir"), true);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
}

void TestInstallRoad::gameDirectoryHoldingANul()
{
    // config.ini names a game directory with a NUL in it (a damaged file, or an edited one).
    const QString damaged = w->gameDir + QChar(0) + QStringLiteral("x");
    qCommon::saveGameDir(damaged);
    qCommon::setConfigValue("Download", "askGameDir", false);
    LogCapture log;
    w->syncAndRun();
    // "Download Now" ends in a prompt that says so, not in a log line only.
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Game Directory Exist Special Char"));
    QTRY_VERIFY(w->queueEmpty());
    QCOMPARE(w->button(), Status::StartDownload);
    QCOMPARE(w->requests(road::kFullPackagePath).size(), 0);
    w->answerPrompt(true);
}

void TestInstallRoad::prerequisites_data()
{
    QTest::addColumn<QString>("installer");
    QTest::addColumn<Status>("button");
    // Any normal end counts, whatever the exit code; a crash fails the install once.
    QTest::newRow("exit code 3") << "exit 3" << Status::Setup;
    QTest::newRow("crash") << "crash" << Status::StartBackendUpdate;
}

void TestInstallRoad::prerequisites()
{
    QFETCH(QString, installer);
    QFETCH(Status, button);
    qCommon::setConfigValue("Download", "askGameDir", false);
    qputenv("GAME_STUB_STEPS_INSTALLER", installer.toUtf8());

    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), button, road::kLongMs);
    qunsetenv("GAME_STUB_STEPS_INSTALLER");
    QVERIFY(w->queueEmpty());
    QCOMPARE(w->records("installer").size(), 1);
    // Tried once per machine, also when it failed.
    QCOMPARE(qCommon::getUEDependencyFlag(), QString("1"));
    // A failed installation stops the queue before the update run.
    QCOMPARE(w->records("update").size(), button == Status::Setup ? 1 : 0);
    QCOMPARE(w->productDb().value("version").toInt(), 100);
}

QTEST_MAIN(TestInstallRoad)
#include "test-install-road.moc"
