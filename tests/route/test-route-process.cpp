// kestrun as a process against the stand-in service: the normal route runs its start-up
// requests, settles the device id and reaches the main controller's first sync; with
// "-skiplauncher" it starts the stand-in game and quits by itself; on a desktop with a
// system tray (Xvfb and the stand-in tray) it puts its icon there and still quits normally;
// when its display goes away under it (Ctrl+C ends the Xvfb of a run without a display along
// with the launcher) it ends without an error from its page.

#include "common/config/app-config.h"

#include "channel-config.h"
#include "operator-service.h"
#include "test-env.h"
#include "x11-desktop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kMainExe = QStringLiteral("Lumivale.exe");
const QString kShippingExe = QStringLiteral("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe");
const QString kRbflag = QStringLiteral("Q7Game/rbflag");

// A launcher root whose channel configuration points every host at the stand-in service,
// with the game directory (root + "/Lumivale") holding the stand-in game.
struct Installation
{
    Installation()
    {
        uniqueName = QStringLiteral("RouteTest%1").arg(QCoreApplication::applicationPid());
        world::writeChannelFile(env.appDir(), world::serviceAppConfig(uniqueName, "Route Test", service.baseUrl()),
                                world::standInGameConfig());
        gameDir = env.rootDir() + "/Lumivale";
        recordFile = env.path() + "/game-record.jsonl";
    }

    ~Installation()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    bool installGame()
    {
        for (const QString &relative : {kMainExe, kShippingExe}) {
            const QString target = gameDir + "/" + relative;
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!QFile::copy(TestEnv::binDir() + "/game-stub", target)
                || !QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
                return false;
        }
        const QJsonObject mark{{"name", uniqueName}, {"version", 12}};
        TestEnv::writeFile(gameDir + "/product.db", QJsonDocument(mark).toJson(QJsonDocument::Compact));
        TestEnv::writeFile(gameDir + "/" + kRbflag, "1");
        return true;
    }

    void start(const QStringList &arguments = {}, const QMap<QString, QString> &moreEnvironment = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = moreEnvironment.begin(); it != moreEnvironment.end(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert("KESTRUN_APP_DIR", env.appDir());
        environment.insert("GAME_STUB_RECORD", recordFile);
        environment.insert("GAME_STUB_STEPS_MAIN", "exit 0");
        environment.insert("GAME_STUB_TIMEOUT_MS", "30000");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestEnv::binDir() + "/kestrun", arguments);
    }

    QJsonArray waitForRequests(const QString &path, int count = 1, int timeoutMs = 60000)
    {
        QElapsedTimer timer;
        timer.start();
        QJsonArray seen = service.requests(path);
        while (seen.size() < count && timer.elapsed() < timeoutMs && process.state() != QProcess::NotRunning) {
            QTest::qWait(50);
            output += process.readAll();
            seen = service.requests(path);
        }
        return seen;
    }

    TestEnv env;
    OperatorService service;
    QString uniqueName;
    QString gameDir;
    QString recordFile;
    QProcess process;
    QByteArray output;
};

} // namespace

class TestRouteProcess : public QObject
{
    Q_OBJECT

private slots:
    void mainRouteRunsItsStartUp();
    void startOnlyRouteStartsTheGameAndQuits();
    void quitsNormallyWithItsIconInATray();
    void endsWithoutPageErrorsWhenItsDisplayGoes();
};

void TestRouteProcess::mainRouteRunsItsStartUp()
{
    Installation install;
    QVERIFY(install.service.isRunning());
    install.start();
    QVERIFY(install.process.waitForStarted(30000));

    // Both start-up requests, the device id, then the window's first sync and the route's
    // parameter request.
    QCOMPARE(install.waitForRequests("/v1/user/common/init").size(), 1);
    QCOMPARE(install.waitForRequests("/v1/risk/biz/init").size(), 1);
    const QJsonArray doid = install.waitForRequests("/v1/risk/hd/get");
    QCOMPARE(doid.size(), 1);
    const QJsonArray parameter = install.waitForRequests("/v1/accessories/gameconfig/parameter");
    QCOMPARE(parameter.size(), 1);
    QCOMPARE(install.waitForRequests("/v1/accessories/gameconfig/patchlist", 2).size(), 2);

    // The device id the service assigned is the one every later request carries, and the
    // one stored for the next start.
    QByteArray checks;
    QCOMPARE(install.service.exchange("GET", "/__control/doid", QByteArray(), &checks), 200);
    const QString answered =
        QJsonDocument::fromJson(checks).object()["checks"].toArray().first()["answered"].toString();
    QVERIFY(!answered.isEmpty());
    QCOMPARE(OperatorService::header(parameter.at(0).toObject(), "X-Doid"), answered);

    ::kill(static_cast<pid_t>(install.process.processId()), SIGTERM);
    QVERIFY(install.process.waitForFinished(30000));
    install.output += install.process.readAll();
    QCOMPARE(install.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(install.process.exitCode(), 0);
    QVERIFY(install.output.contains("Thread Check MainController"));
    QVERIFY(install.output.contains("QApplication::aboutToQuit."));
    QVERIFY(install.output.contains("Application exit:  0"));
    QVERIFY2(!install.output.contains("QQmlApplicationEngine failed") && !install.output.contains("qrc:/ui/qml/main.qml:"),
             install.output.constData());

    // The settled id is in the registry of this world.
    QCOMPARE(qCommon::readDoid(), answered);
}

void TestRouteProcess::startOnlyRouteStartsTheGameAndQuits()
{
    Installation install;
    QVERIFY(install.service.isRunning());
    QVERIFY(install.installGame());
    install.start({"-skiplauncher"});
    QVERIFY(install.process.waitForStarted(30000));
    const qint64 pid = install.process.processId();
    QVERIFY(install.process.waitForFinished(60000));
    install.output += install.process.readAll();
    QCOMPARE(install.process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(install.process.exitCode() == 0, install.output.constData());
    QVERIFY(!install.output.contains("BackendController::setupGame failed"));

    // The game may have created its record file without having written the line yet.
    const auto firstRecord = [&install] {
        QFile file(install.recordFile);
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll().split('\n').first()).object();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!firstRecord().isEmpty(), 30000);
    const QJsonObject record = firstRecord();
    QCOMPARE(record["mode"].toString(), QString("main"));
    QCOMPARE(record["argv"].toArray(), (QJsonArray{"-pid=" + QString::number(pid), "-launcher"}));
    QVERIFY(!QFile::exists(install.gameDir + "/" + kRbflag));
    QVERIFY(QFile::exists(install.gameDir + "/productVersion.json"));
}

// Where the desktop has a tray, the icon and its menu are widgets; they used to be destroyed
// after the application object, and the launcher crashed at every exit.
void TestRouteProcess::quitsNormallyWithItsIconInATray()
{
    x11::VirtualServer x;
    if (!x.found())
        QSKIP("no Xvfb on this machine");
    QVERIFY2(!x.display.isEmpty(), x.errors().constData());
    x11::Desktop desktop(x.display);
    QVERIFY(desktop.isOpen());
    QVERIFY(desktop.startTray());

    Installation install;
    QVERIFY(install.service.isRunning());
    install.start({}, {{"DISPLAY", QString::fromLatin1(x.display)}, {"QT_QPA_PLATFORM", "xcb"}});
    QVERIFY(install.process.waitForStarted(30000));
    const auto pid = static_cast<pid_t>(install.process.processId());
    bool docked = false;
    QTRY_VERIFY_WITH_TIMEOUT((docked = docked || desktop.takeDockRequest()), 120000);
    QTRY_VERIFY_WITH_TIMEOUT(desktop.windowOf(pid) != 0, 120000);
    QCOMPARE(install.waitForRequests("/v1/risk/hd/get").size(), 1);

    ::kill(pid, SIGTERM);
    QVERIFY(install.process.waitForFinished(60000));
    install.output += install.process.readAll();
    QVERIFY2(install.process.exitStatus() == QProcess::NormalExit, install.output.right(4000).constData());
    QCOMPARE(install.process.exitCode(), 0);
    QVERIFY(install.output.contains("Application exit:  0"));
}

// Qt ends the program on the spot when its X connection breaks: the window and its page are
// never closed, and the objects the page binds to go first. The page must not read them then.
void TestRouteProcess::endsWithoutPageErrorsWhenItsDisplayGoes()
{
    auto x = std::make_unique<x11::VirtualServer>();
    if (!x->found())
        QSKIP("no Xvfb on this machine");
    QVERIFY2(!x->display.isEmpty(), x->errors().constData());
    x11::Desktop desktop(x->display);
    QVERIFY(desktop.isOpen());

    Installation install;
    QVERIFY(install.service.isRunning());
    install.start({}, {{"DISPLAY", QString::fromLatin1(x->display)}, {"QT_QPA_PLATFORM", "xcb"}});
    QVERIFY(install.process.waitForStarted(30000));
    const auto pid = static_cast<pid_t>(install.process.processId());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.windowOf(pid) != 0, 120000);
    // The page is up and bound: the first sync has asked for the patch list.
    QVERIFY(install.waitForRequests("/v1/accessories/gameconfig/patchlist").size() >= 1);

    x.reset();
    QVERIFY(install.process.waitForFinished(60000));
    install.output += install.process.readAll();
    QVERIFY2(install.output.contains("The X11 connection broke"), install.output.right(4000).constData());
    QByteArray pageErrors;
    for (const QByteArray &line : install.output.split('\n')) {
        if (line.contains("qrc:/ui/qml/"))
            pageErrors += line + '\n';
    }
    QVERIFY2(pageErrors.isEmpty(), pageErrors.constData());
}

QTEST_GUILESS_MAIN(TestRouteProcess)
#include "test-route-process.moc"
