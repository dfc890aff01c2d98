// The start-only road: the installation check, productVersion.json, the rbflag file, the
// detached start of the stand-in game with its arguments, the telemetry events, the
// confirmation to the bootstrapper (only when the launcher's own part of the start worked)
// and the quit (after the warning box when the start failed).

#include "view/backend-controller.h"

#include "common/config/app-config.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <platform/start-channel.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

using world::LauncherWorld;
using world::Telemetry;

using world::argvOf;
using world::records;

class TestBackendController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startOnlyRoad_data();
    void startOnlyRoad();

private:
    enum Programs { Both, MainOnly, NotExecutable };
    void prepare(Programs programs, bool ownPackage);

    std::unique_ptr<LauncherWorld> w;
    QString recordFile;
};

void TestBackendController::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    // The detached game inherits these: it records its start and ends at once.
    recordFile = w->env->path() + "/game-record.jsonl";
    qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
    qputenv("GAME_STUB_STEPS_MAIN", "exit 0");
    qputenv("GAME_STUB_TIMEOUT_MS", "30000");
}

void TestBackendController::cleanup()
{
    qunsetenv("GAME_STUB_RECORD");
    qunsetenv("GAME_STUB_STEPS_MAIN");
    qunsetenv("GAME_STUB_TIMEOUT_MS");
    w.reset();
}

void TestBackendController::prepare(Programs programs, bool ownPackage)
{
    switch (programs) {
    case Both:
        QVERIFY(w->installPrograms());
        break;
    case MainOnly:
        QVERIFY(w->installProgram(world::kMainExe));
        break;
    case NotExecutable:
        QVERIFY(w->installProgram(world::kShippingExe));
        TestEnv::writeFile(w->gameDir + "/" + world::kMainExe, "not a program");
        break;
    }
    w->writeProductDb(12, ownPackage ? world::kUniqueName : QStringLiteral("OtherGame"));
    TestEnv::writeFile(w->gameDir + "/" + world::kRbflag, "1");
}

void TestBackendController::startOnlyRoad_data()
{
    QTest::addColumn<int>("programs");
    QTest::addColumn<bool>("ownPackage");
    QTest::addColumn<bool>("rbflagConfigured");
    QTest::addColumn<bool>("firstRun");
    QTest::addColumn<QString>("launch");      // the main launch string
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("argv");
    // Confirmed to the bootstrapper: a game that is not there is no failure of the launcher.
    QTest::addColumn<bool>("confirmed");

    const QString pid = "-pid=" + QString::number(QCoreApplication::applicationPid());
    const QString launch = world::kMainExe + "@-pid={pid}@-launcher";
    QTest::newRow("good installation, first run") << int(Both) << true << true << true << launch << true << ""
                                                  << QStringList{pid, "-launcher"} << true;
    QTest::newRow("later run") << int(Both) << true << true << false << launch << true << ""
                               << QStringList{pid, "-launcher"} << true;
    QTest::newRow("launch string without arguments") << int(Both) << true << true << true << world::kMainExe
                                                     << true << "" << QStringList() << true;
    QTest::newRow("no rbflag configured") << int(Both) << true << false << true << launch << true << ""
                                          << QStringList{pid, "-launcher"} << true;
    QTest::newRow("core program missing") << int(MainOnly) << true << true << true << launch << false
                                          << QString("找不到游戏EXE") << QStringList() << true;
    QTest::newRow("another package's mark") << int(Both) << false << true << true << launch << false
                                            << QString("找不到游戏渠道信息EXE") << QStringList() << true;
    QTest::newRow("program cannot start") << int(NotExecutable) << true << true << true << launch << false
                                          << QString("启动游戏进程失败") << QStringList() << false;
}

// The controller's start routine on the first turn of the application's event loop: the
// check, the files, the detached start, the events, the box on failure, then the quit.
void TestBackendController::startOnlyRoad()
{
    QFETCH(int, programs);
    QFETCH(bool, ownPackage);
    QFETCH(bool, rbflagConfigured);
    QFETCH(bool, firstRun);
    QFETCH(QString, launch);
    QFETCH(bool, started);
    QFETCH(QString, message);
    QFETCH(QStringList, argv);
    QFETCH(bool, confirmed);

    // This process plays a kestrun the bootstrapper started, with a channel of its own.
    platform::StartChannel channel;
    QVERIFY(channel.open());
    qputenv(platform::kStartChannelVariable, QByteArray::number(::dup(channel.childHandle())));
    platform::takeStartChannel();
    channel.closeChildHandle();
    QVERIFY(platform::hasStartChannel());
    QVERIFY(qEnvironmentVariableIsEmpty(platform::kStartChannelVariable));

    if (!rbflagConfigured)
        w->game.rbflag.clear();
    w->game.mainExeRelativePath = launch;
    w->apply();
    qCommon::setConfigValue("Other", "firstrun", firstRun);
    prepare(Programs(programs), ownPackage);
    const bool checkPasses = programs != MainOnly && ownPackage;

    // The warning box is modal: the test reads and closes it.
    QString title;
    QString text;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&title, &text] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    watch.start(20);
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::quit();
    });
    guard.start(60000);

    LogCapture log;
    QPointer<BackendController> controller = new BackendController;
    QCoreApplication::exec();   // ends when the controller quits
    watch.stop();
    QVERIFY2(!timedOut, "the start-only controller did not quit");
    delete controller;
    platform::closeStartChannel();
    QCOMPARE(channel.wait(10000) == platform::StartChannel::Event::Confirmed, confirmed);

    if (started) {
        QVERIFY(title.isEmpty());
    } else {
        QCOMPARE(title, QString("提示"));
        QCOMPARE(text, QString("启动游戏失败"));
        QVERIFY(log.has(QtWarningMsg, "BackendController::setupGame failed, launcher is about to exit."));
    }

    const QString rbflag = w->gameDir + "/" + world::kRbflag;
    // The rbflag file goes before the start when the configuration names it.
    QCOMPARE(QFile::exists(rbflag), !(checkPasses && rbflagConfigured));
    QCOMPARE(QFile::exists(w->gameDir + "/productVersion.json"), checkPasses);

    QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("rungame"), 1, 30000);
    const QJsonObject run = Telemetry::events("rungame").first();
    QCOMPARE(run["actioncode"].toInt(), started ? 0 : -1);
    QCOMPARE(run["extra"].toString(), message);
    if (checkPasses && firstRun) {
        // A start attempt on the first run also reports the first start.
        QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("firstrungame"), 1, 30000);
        const QJsonObject first = Telemetry::events("firstrungame").first();
        QCOMPARE(first["actioncode"].toInt(), started ? 0 : -1);
        QCOMPARE(first["extra"].toString(), message);
    } else {
        QTest::qWait(200);
        QCOMPARE(Telemetry::count("firstrungame"), 0);
    }
    if (!checkPasses)
        QVERIFY(log.has(QtWarningMsg, "RiruViderUderAdiduvazad::setupGame failed."));
    // Only a real start clears the first-run flag.
    QCOMPARE(qCommon::getConfigBool("Other", "firstrun"), firstRun && !started);

    if (started) {
        QTRY_COMPARE_WITH_TIMEOUT(records(recordFile).size(), 1, 30000);
        const QJsonObject record = records(recordFile).first();
        QCOMPARE(record["mode"].toString(), QString("main"));
        QCOMPARE(record["exe"].toString(), w->gameDir + "/" + world::kMainExe);
        QCOMPARE(argvOf(record), argv);
        // Detached: the game is not our child.
        QVERIFY(record["ppid"].toInt() != QCoreApplication::applicationPid());
    } else {
        QTest::qWait(200);
        QVERIFY(records(recordFile).isEmpty());
    }
}

QTEST_MAIN(TestBackendController)
#include "test-backend-controller.moc"
