// The launcher update killed at every step, through the real programs: this build's
// kestrun runs from version 1.2.5 of a launcher root with this build's bootstrapper, the
// update of the build's package (version 1.2.6) runs in a process of its own (this program
// started again as the update's driver, with the real UpdateObject), and a named stop point
// (platform/stop-points.h) ends the driver, the bootstrapper or a kestrun there as a kill or
// a power cut would. After each, a start through `launcher` must reach a kestrun whose page
// was made and drew its first frame, and that kept running through its trial (the
// bootstrapper ends with 0 only then), with nothing of the interrupted update left in the root.

#include "update/update-object.h"

#include "launcher-root.h"
#include "update-world.h"

#include "channel-config.h"

#include <platform/stop-points.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <csignal>

#include <unistd.h>

namespace {

const int kRunTimeoutMs = 240000;
const char kDriverArgument[] = "--update-driver";

// The driver: the update of the offered package, in this process, to its end. Exit code 0
// at "successful", 2 at Retry.
int runDriver(int argc, char **argv)
{
    // Its own process group: a stop point ends the extractor with it, as a power cut would.
    ::setsid();
    QApplication app(argc, argv);
    registerUpdateTypes();
    TelemetryCapture::installWithoutService();
    UpdateObject update;
    update.receiveLauncherPKGInfo(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    QObject::connect(&update, &UpdateObject::updateStepChanged, &app, [&update] {
        if (update.updateStep() == UpdateStep::Finish)
            QCoreApplication::exit(0);
        else if (update.updateStep() == UpdateStep::Retry)
            QCoreApplication::exit(2);
    });
    update.startStoredDownload();
    return app.exec();
}

using launcherroot::Installation;
using launcherroot::endProgramsBelow;
using launcherroot::runningBelow;

} // namespace

class TestUpdateKills : public QObject
{
    Q_OBJECT

private slots:
    void killedAnywhereStillStarts_data();
    void killedAnywhereStillStarts();
    void newVersionEndingBeforeItsWindowFallsBack();

private:
    // Runs a program of the root to its end: its exit code, -1 when a signal ended it.
    int run(const QString &program, const QStringList &arguments, const QString &stopAt);
};

int TestUpdateKills::run(const QString &program, const QStringList &arguments, const QString &stopAt)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (stopAt.isEmpty())
        env.remove(QString::fromLatin1(platform::kStopAtVariable));
    else
        env.insert(QString::fromLatin1(platform::kStopAtVariable), stopAt);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(kRunTimeoutMs) || !process.waitForFinished(kRunTimeoutMs))
        return -2;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

void TestUpdateKills::killedAnywhereStillStarts_data()
{
    QTest::addColumn<QString>("driverStop");    // where the update is ended; empty: it finishes
    QTest::addColumn<QString>("launcherStop");  // then where the first start through launcher is
    QTest::addColumn<QString>("version");       // the versions the root keeps in the end

    QTest::newRow("during the download") << "update-downloading" << "" << "1.2.5";
    QTest::newRow("during the check") << "update-checking" << "" << "1.2.5";
    QTest::newRow("during the extraction") << "update-extracting" << "" << "1.2.5";
    QTest::newRow("after the extraction") << "update-extracted" << "" << "1.2.5";
    QTest::newRow("after the pin") << "update-pinned" << "" << "1.2.5";
    QTest::newRow("after the backups") << "update-backed-up" << "" << "1.2.5";
    QTest::newRow("after the version moved in") << "update-moved-version" << "" << "1.2.5";
    QTest::newRow("after the bootstrapper moved in") << "update-moved-launcher" << "" << "1.2.5";
    // The update is done from the instant the pin names the new version: the next start
    // runs that version, which finishes the update, and the previous one goes.
    QTest::newRow("after everything moved and was flushed") << "update-moved" << "" << "1.2.6";
    QTest::newRow("after the record went") << "update-cleared" << "" << "1.2.6";
    QTest::newRow("while the start finishes the update") << "update-moved" << "update-cleared" << "";
    QTest::newRow("after the pin went") << "update-unpinned" << "" << "1.2.6";
    QTest::newRow("during the restore at start") << "update-moved-launcher" << "update-restored-backup" << "";
    QTest::newRow("before the new version confirmed") << "" << "confirm-before" << "1.2.6";
    // Killed right after it confirmed: its trial failed, so the next start falls back to the
    // kept version, and the new one stays for another try.
    QTest::newRow("after the new version confirmed") << "" << "confirm-after" << "1.2.5 1.2.6";
    QTest::newRow("during the bootstrapper's removal") << "" << "bootstrapper-removing" << "1.2.6";
}

void TestUpdateKills::killedAnywhereStillStarts()
{
    QFETCH(QString, driverStop);
    QFETCH(QString, launcherStop);
    QFETCH(QString, version);

    // The installation: this build's bootstrapper and kestrun (1.2.5).
    Installation installation;
    installation.addVersion(QStringLiteral("1.2.5"));
    const QString root = installation.root;
    OperatorService service(QStringLiteral(LAUNCHER_PACKAGE_DIR "/files"));
    QVERIFY(service.isRunning());

    QFile answer(QStringLiteral(LAUNCHER_PACKAGE_DIR "/launcher-update.json"));
    QVERIFY(answer.open(QIODevice::ReadOnly));
    const QJsonObject offer =
        QJsonDocument::fromJson(answer.readAll().replace("${FILES}", service.url("/files").toUtf8())).object();
    const QString url = offer.value("extra").toObject().value("url").toString();
    const QString md5 = offer.value("extra").toObject().value("file_md5").toString();

    // The update, ended at its step (or to its end).
    const int driven = run(QCoreApplication::applicationFilePath(), {kDriverArgument, url, md5}, driverStop);
    QCOMPARE(driven, driverStop.isEmpty() ? 0 : -1);
    // Whatever the instant: an executable bootstrapper, and a version that ran.
    QVERIFY(QFileInfo(root + "/launcher").isExecutable());
    QVERIFY(QFileInfo(root + "/1.2.5/kestrun").isExecutable());

    const QString launcher = root + "/launcher";
    if (!launcherStop.isEmpty()) {
        run(launcher, {}, launcherStop);
        QVERIFY(QFileInfo(root + "/launcher").isExecutable());
        endProgramsBelow(root);
    }

    // The next start reaches a kestrun that shows its window, and the root holds nothing
    // of the interrupted update.
    QCOMPARE(run(launcher, {}, QString()), 0);
    QVERIFY(!runningBelow(root).isEmpty());
    const QStringList entries = PackageMaker::rootEntries();
    const QStringList kept = version.split(' ', Qt::SkipEmptyParts);
    QVERIFY2(entries.size() == std::max(int(kept.size()), 1) + 1 && entries.contains("launcher"),
             qPrintable(entries.join(", ")));
    if (!kept.isEmpty())
        QCOMPARE(entries, kept + QStringList{"launcher"});
    QVERIFY(QFileInfo(root + "/launcher").isExecutable());
}

// A new version that ends before its window shows (here its channel file makes it return
// right after the start, as a crash while the window is made would) has confirmed nothing:
// the working version starts instead and stays, and the new one goes.
void TestUpdateKills::newVersionEndingBeforeItsWindowFallsBack()
{
    Installation installation;
    installation.addVersion(QStringLiteral("1.2.5"));
    installation.addVersion(QStringLiteral("1.2.6"));
    const QString root = installation.root;
    // The channel of a Steam package in a non-Steam one: kestrun logs it and returns.
    QJsonObject app = world::serviceAppConfig(QStringLiteral("KillTest"), QStringLiteral("Kill Test"),
                                              QStringLiteral("http://127.0.0.1:9"));
    app.insert(QStringLiteral("sdkChannel"), QStringLiteral("90"));
    world::writeChannelFile(root + "/1.2.6", app, world::standInGameConfig());

    QCOMPARE(run(root + "/launcher", {}, QString()), 0);
    QVERIFY(!runningBelow(root + "/1.2.5").isEmpty());
    QCOMPARE(PackageMaker::rootEntries(), (QStringList{"1.2.5", "launcher"}));
}

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], kDriverArgument) == 0)
        return runDriver(argc, argv);
    QApplication app(argc, argv);
    // A started version is on trial for a minute unless this shortens it.
    qputenv("KESTRUN_TRIAL_MS", "3000");
    TestUpdateKills test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test-update-kills.moc"
