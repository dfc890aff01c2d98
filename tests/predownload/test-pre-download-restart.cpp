// A pre-download interrupted by killing the launcher's process goes on after the restart
// from what was stored: finished packages are not fetched again, the partial one resumes.

#include "pre-download-fixture.h"

#include "operator-service.h"

#include <QFileInfo>

using namespace preTest;

namespace {

const QString kDescriptionName = QStringLiteral("Lumivale_win64_prod_3_4_pre.json");
const QString kPakA = QStringLiteral("Q7Game/Content/Paks/pak_a.pak");
const QString kPakB = QStringLiteral("Q7Game/Content/Paks/pak_b.pak");

} // namespace

// The test runs one pre-download in a child process, kills it, and goes on with a controller in
// this process. Only the stored record and the files in the cache connect the two, so whatever the
// second run knows must have been written before the kill.
class TestPreDownloadRestart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAndRestarted();

private:
    QTemporaryDir files;
    QByteArray pakA = randomBytes(200 * 1024, 21);
    // Random bytes hardly compress, so the archive of b stays far above the 64 KiB after which the
    // kill comes.
    QByteArray pakB = randomBytes(700 * 1024, 22);
};

void TestPreDownloadRestart::initTestCase()
{
    QVERIFY2(!sevenZip().isEmpty(), "7za is needed");
    installTelemetryCapture();
    registerPreDownloadTypes();
    QVERIFY(!makeArchive(files.path() + QStringLiteral("/pre/a.7z"), {{kPakA, pakA}}).isEmpty());
    QVERIFY(!makeArchive(files.path() + QStringLiteral("/pre/b.7z"), {{kPakB, pakB}}).isEmpty());
}

void TestPreDownloadRestart::killedAndRestarted()
{
    World world;
    world.setAssetVersion(3);
    OperatorService service(files.path());
    QVERIFY(service.isRunning());
    const QJsonObject spec{{"name", kDescriptionName},
                           {"from", 3},
                           {"to", 4},
                           {"targetdir", "/"},
                           {"zips", QJsonArray{QJsonObject{{"file", "pre/a.7z"}}, QJsonObject{{"file", "pre/b.7z"}}}}};
    const QByteArray state = QJsonDocument(QJsonObject{{"predownload", spec}}).toJson();
    QCOMPARE(service.exchange("POST", QStringLiteral("/__control/state"), state), 200);
    // The second package comes slowly, so the kill finds it half-way.
    QVERIFY(service.script({{"method", "GET"}, {"path", "/files/pre/b.7z"}, {"rate", 60000}}));
    const QString url = service.url(QStringLiteral("/predownload/") + kDescriptionName);

    // First run, killed once the first package is stored and the second is under way.
    QProcess runner;
    runner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    runner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/pre-download-runner"), {url});
    QVERIFY2(runner.waitForStarted(10000), qPrintable(runner.errorString()));
    const QString partial = world.cacheDir() + QStringLiteral("/b.7z.tmp");
    // QFileInfo gives size 0 for a missing file, so this also waits through the download of a.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 64 * 1024, 30000);
    // A runner that had already ended would leave nothing to interrupt.
    QCOMPARE(runner.state(), QProcess::Running);
    // kill() leaves the child no chance to store anything on its way out.
    runner.kill();
    QVERIFY(runner.waitForFinished(10000));
    QCOMPARE(runner.exitStatus(), QProcess::CrashExit);

    const PreDownload::PrelocalInfo afterKill = PreDownload::readlocalFile();
    QCOMPARE(afterKill.zips.size(), 2);
    QVERIFY(afterKill.zips.at(0).downloadfinished);
    QVERIFY(!afterKill.zips.at(1).downloadfinished);
    QVERIFY(QFileInfo::exists(world.cacheDir() + QStringLiteral("/a.7z")));
    // Read only after the child has ended, when the file can no longer grow; the progress and the
    // Range header are both checked against it.
    const qint64 partialSize = QFileInfo(partial).size();

    // The restarted launcher finds the stored pre-download paused where it was.
    QVERIFY(service.reset());
    // After the reset the request log starts empty, so the counts below belong to the second run
    // alone. The same description is announced again.
    QCOMPARE(service.exchange("POST", QStringLiteral("/__control/state"), state), 200);
    QmlContextHolder qml;
    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(url, 3));
    QCOMPARE(controller.currentState(), PreDownload::Pause);
    // Sizes in the record count KiB, file sizes count bytes. With 200 KiB for a, 65536 bytes of b
    // and a total of 921600, done is 270336 and the share 0.29333 is cut down to 0.293.
    const qint64 done = afterKill.zips.at(0).size.toLongLong() * 1024 + partialSize;
    const double expected = std::floor(double(done) / double(afterKill.totalBytes()) * 1000.0) / 1000.0;
    QCOMPARE(controller.progressValue(), expected);

    // A press in Pause goes straight to downloading, with no space question.
    controller.onPreBtnClicked();
    QCOMPARE(controller.currentState(), PreDownload::Downloading);
    QTRY_COMPARE_WITH_TIMEOUT(controller.currentState(), PreDownload::Finished, 30000);

    QCOMPARE(readAll(world.gameDir + QLatin1Char('/') + kPakA), pakA);
    QCOMPARE(readAll(world.gameDir + QLatin1Char('/') + kPakB), pakB);
    QVERIFY(PreDownload::readlocalFile().isFinished);
    // Nothing finished before the kill was fetched again; the partial one resumed.
    QCOMPARE(service.requests(QStringLiteral("/files/pre/a.7z")).size(), 0);
    const QJsonArray resumed = service.requests(QStringLiteral("/files/pre/b.7z"));
    QCOMPARE(resumed.size(), 1);
    // Offsets start at 0, so with 70000 bytes on disk the request has to read "bytes=70000-".
    QCOMPARE(OperatorService::header(resumed.first().toObject(), QStringLiteral("Range")),
             QStringLiteral("bytes=%1-").arg(partialSize));
}

QTEST_MAIN(TestPreDownloadRestart)
#include "test-pre-download-restart.moc"
