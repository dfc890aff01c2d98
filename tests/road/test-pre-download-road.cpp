// A half-finished pre-download of the next patch, merged into the update end to end with
// the engine's real steps: the window's sync against the stand-in service, the missing
// packages fetched from it, checked, extracted with 7za into the installation, then the
// stand-in game's update run.

#include "road-world.h"

#include "game/game-pre-download.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using road::RoadWorld;
using Status = GameBtn::Status;
using Task = MainController::TaskType;

namespace {

const QString kPakA = QStringLiteral("Q7Game/Content/Paks/pre-a.pak");
const QString kPakB = QStringLiteral("Q7Game/Content/Paks/pre-b.pak");

QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// A 7z archive holding one file; its bytes, empty when 7za fails.
QByteArray makeArchive(const QString &relative, const QByteArray &content)
{
    QTemporaryDir staging;
    TestEnv::writeFile(staging.path() + "/in/" + relative, content);
    const QString archive = staging.path() + "/out.7z";
    QProcess process;
    process.setWorkingDirectory(staging.path() + "/in");
    process.start(QStandardPaths::findExecutable("7za"), {"a", "-t7z", "-mx=0", archive, relative});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QByteArray();
    return road::readAll(archive);
}

QString md5Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestPreDownloadRoad : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void halfFinishedPreDownloadEndsInTheUpdate();
    void damagedPackageFailsThenRetrySucceeds();
    void failedExtractionKeepsThePackages();
    void packageDownloadPausedAndResumed();

private:
    // Stores the record of a pre-download from patch 1 to 2 with the two packages, the
    // first one already downloaded into the cache with `firstCached` as its bytes.
    void storeRecord(const QByteArray &firstCached);
    PreDownload::PrelocalInfo record() const { return PreDownload::readlocalFile(); }
    QString cachePath(const QString &name) const { return w->gamePath("DownloadCache/" + name); }
    int zipRequests(const QString &name) const { return w->requests("/files/pre/" + name).size(); }
    // The first sync of a pre-download tells the player once that its progress is kept.
    void answerNotice()
    {
        QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
        QCOMPARE(w->promptText(), uiText("Pre-Download Progress Will Be Saved"));
        w->answerPrompt(true);
    }

    std::unique_ptr<RoadWorld> w;
    QByteArray zipA;
    QByteArray zipB;
};

void TestPreDownloadRoad::initTestCase()
{
    registerMainControllerTypes();
    zipA = makeArchive(kPakA, QByteArray(30000, 'a'));
    zipB = makeArchive(kPakB, QByteArray(40000, 'b'));
    QVERIFY(!zipA.isEmpty() && !zipB.isEmpty());
}

void TestPreDownloadRoad::init()
{
    w = std::make_unique<RoadWorld>();
    QVERIFY(w->ready);
    w->setUpdateScript(road::kQuickUpdate);
    // Package 100 at patch level 1; the patch list asks for level 2.
    QVERIFY(w->install(100, 1));
    TestEnv::writeFile(w->filesDir + "/pre/pre_a.7z", zipA);
    TestEnv::writeFile(w->filesDir + "/pre/pre_b.7z", zipB);
}

void TestPreDownloadRoad::cleanup()
{
    w.reset();
    PreDownload::localInfo = PreDownload::PrelocalInfo();
}

void TestPreDownloadRoad::storeRecord(const QByteArray &firstCached)
{
    PreDownload::PrelocalInfo info;
    info.jsonUrl = w->fileUrl("/files/pre/pre.json");
    info.from = 1;
    info.to = 2;
    info.targetdir = "/";
    for (const auto &entry : {qMakePair(QString("pre_a.7z"), zipA), qMakePair(QString("pre_b.7z"), zipB)}) {
        PreZipItem zip;
        zip.url = w->fileUrl("/files/pre/" + entry.first);
        zip.md5 = md5Of(entry.second);
        zip.size = QString::number((entry.second.size() + 1023) / 1024);
        info.zips.append(zip);
    }
    info.zips[0].downloadfinished = true;
    info.size = QString::number(info.zips[0].size.toLongLong() + info.zips[1].size.toLongLong());
    QDir().mkpath(w->gamePath("DownloadCache"));
    TestEnv::writeFile(cachePath("pre_a.7z"), firstCached);
    PreDownload::saveFile(info);
    QCOMPARE(record().zips.size(), 2);
}

void TestPreDownloadRoad::halfFinishedPreDownloadEndsInTheUpdate()
{
    storeRecord(zipA);

    w->syncAndRun();
    answerNotice();
    // The pre-download's unfinished work stands before the update run.
    QCOMPARE(qCommon::getConfigString("Download", "notifyPreDownload"), QString("1.2"));
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());

    // Only the missing package was fetched; both were extracted into the installation and
    // are gone from the cache; the record is finished.
    QCOMPARE(zipRequests("pre_a.7z"), 0);
    QCOMPARE(zipRequests("pre_b.7z"), 1);
    QCOMPARE(road::readAll(w->gamePath(kPakA)), QByteArray(30000, 'a'));
    QCOMPARE(road::readAll(w->gamePath(kPakB)), QByteArray(40000, 'b'));
    QVERIFY(!QFileInfo::exists(cachePath("pre_a.7z")));
    QVERIFY(!QFileInfo::exists(cachePath("pre_b.7z")));
    const PreDownload::PrelocalInfo done = record();
    QVERIFY(done.isFinished);
    for (const PreZipItem &zip : done.zips)
        QVERIFY(zip.downloadfinished && zip.finished);

    // Then the update run brought the patch level.
    QCOMPARE(w->records("update").size(), 1);
    QCOMPARE(w->assetVersion(), 2);
    QCOMPARE(w->view->currentTaskCountText(), QString("(2/2)"));
    QVERIFY(!w->promptOpen());
}

void TestPreDownloadRoad::damagedPackageFailsThenRetrySucceeds()
{
    // The record says the first package is complete, but its file is damaged.
    QByteArray damaged = zipA;
    damaged[damaged.size() / 2] = char(damaged.at(damaged.size() / 2) ^ 0x5a);
    storeRecord(damaged);

    w->syncAndRun();
    answerNotice();
    // The check finds it: the failure road, before the update run.
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QTRY_COMPARE(w->button(), Status::StartBackendUpdate);
    QVERIFY(w->queueEmpty());
    QVERIFY(w->records("update").isEmpty());
    QCOMPARE(w->assetVersion(), 1);
    // The damaged package is deleted and is to be downloaded again; the second one, fetched
    // and intact, stays for the next try.
    QVERIFY(!QFileInfo::exists(cachePath("pre_a.7z")));
    QVERIFY(QFileInfo(cachePath("pre_b.7z")).isFile());
    PreDownload::PrelocalInfo stored = record();
    QVERIFY(!stored.zips.at(0).downloadfinished);
    QVERIFY(stored.zips.at(1).downloadfinished);
    QVERIFY(!stored.zips.at(0).finished && !stored.zips.at(1).finished);
    QCOMPARE(zipRequests("pre_b.7z"), 1);
    w->answerPrompt(true);
    QTRY_VERIFY(!w->view->isSyncInFlight());

    // The player tries again, without a restart: the package comes from the service, the
    // notice is not shown a second time, and the update ends in Setup.
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QVERIFY(w->queueEmpty());
    QCOMPARE(zipRequests("pre_a.7z"), 1);
    QCOMPARE(zipRequests("pre_b.7z"), 1);
    QCOMPARE(road::readAll(w->gamePath(kPakA)), QByteArray(30000, 'a'));
    QCOMPARE(road::readAll(w->gamePath(kPakB)), QByteArray(40000, 'b'));
    QVERIFY(record().isFinished);
    QCOMPARE(w->records("update").size(), 1);
    QCOMPARE(w->assetVersion(), 2);
    QVERIFY(!w->promptOpen());
}

void TestPreDownloadRoad::failedExtractionKeepsThePackages()
{
    storeRecord(zipA);
    // A 7za that extracts, then fails as on a full disk.
    QVERIFY(road::useStandInSevenZip(w->env->path(), road::kRealExtraction, "exit 2"));

    w->syncAndRun();
    answerNotice();
    QTRY_VERIFY_WITH_TIMEOUT(w->promptOpen(), road::kLongMs);
    QCOMPARE(w->promptText(), uiText("Resource File Is Corrupted"));
    QTRY_COMPARE(w->button(), Status::StartBackendUpdate);
    QVERIFY(w->queueEmpty());
    QVERIFY(w->records("update").isEmpty());
    // Both packages stay downloaded, none extracted: the next try needs no download.
    QVERIFY(QFileInfo(cachePath("pre_a.7z")).isFile());
    QVERIFY(QFileInfo(cachePath("pre_b.7z")).isFile());
    const PreDownload::PrelocalInfo stored = record();
    QVERIFY(stored.zips.at(0).downloadfinished && stored.zips.at(1).downloadfinished);
    QVERIFY(!stored.zips.at(0).finished && !stored.zips.at(1).finished);
    w->answerPrompt(true);
    QTRY_VERIFY(!w->view->isSyncInFlight());

    platform::overrideToolPath("7za.exe", std::string());
    w->syncAndRun();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    QCOMPARE(zipRequests("pre_a.7z"), 0);
    QCOMPARE(zipRequests("pre_b.7z"), 1);
    QCOMPARE(road::readAll(w->gamePath(kPakB)), QByteArray(40000, 'b'));
    QVERIFY(record().isFinished);
    QCOMPARE(w->assetVersion(), 2);
}

void TestPreDownloadRoad::packageDownloadPausedAndResumed()
{
    // A bigger second package, served slowly enough to be caught in the middle.
    zipB = makeArchive(kPakB, road::readAll(w->filesDir + "/game/Lumivale_100 full.7z"));
    QVERIFY(!zipB.isEmpty());
    TestEnv::writeFile(w->filesDir + "/pre/pre_b.7z", zipB);
    QVERIFY(w->service->script({{"method", "GET"}, {"path", "/files/pre/pre_b.7z"}, {"rate", 120000}, {"times", 1}}));
    storeRecord(zipA);

    w->syncAndRun();
    answerNotice();
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::DownloadStarted, road::kLongMs);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(cachePath("pre_b.7z.tmp")).size() > 0, road::kLongMs);
    emit w->view->sigPauseTask(Status::DownloadStarted);
    QCOMPARE(w->button(), Status::Paused);
    QCOMPARE(w->controller->taskQueue().first(), MainController::PreZipDownload);
    QTest::qWait(300);
    QVERIFY(!record().zips.at(1).downloadfinished);

    emit w->view->sigContinueTask(Status::Paused);
    QTRY_COMPARE_WITH_TIMEOUT(w->button(), Status::Setup, road::kLongMs);
    // The second request went on from what the first one left.
    const QJsonArray gets = w->requests("/files/pre/pre_b.7z");
    QCOMPARE(gets.size(), 2);
    QVERIFY(OperatorService::header(gets.at(1).toObject(), "range").startsWith("bytes="));
    QVERIFY(record().isFinished);
    QCOMPARE(w->assetVersion(), 2);
}

QTEST_MAIN(TestPreDownloadRoad)
#include "test-pre-download-road.moc"
