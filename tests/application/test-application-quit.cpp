// kestrun asked to end at any moment of its start: at many moments of its first second, at
// each stage its log names, while its window waits for the first frame's pictures (held
// back for a while by the test seam KESTRUN_TEST_HOLD_PICTURES_MS), and while its telemetry
// is stuck on a service that never answers. Each time it ends within a generous budget,
// and the next start shows its window (its own, not a "show" handed to a process left
// behind).

#include "channel-config.h"
#include "operator-service.h"
#include "test-env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// How long an asked launcher may take to end: a few seconds alone, far more on a loaded
// machine; a launcher that does not end at all is what this catches.
constexpr int kEndBudgetMs = 30000;
// How long a start may take to show its window on a loaded machine.
constexpr int kShowBudgetMs = 120000;
const QByteArray kFirstFrame = "first frame after";
// Logged once the main window's controller is made: the window then waits for the first
// frame's pictures.
const QByteArray kWindowMade = "Thread Check MainController";

// A launcher root whose hosts are all the stand-in service.
struct Installation
{
    explicit Installation(OperatorService &service)
    {
        uniqueName = QStringLiteral("QuitTest%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        world::writeChannelFile(env.appDir(), world::serviceAppConfig(uniqueName, "Quit Test", service.baseUrl()),
                                world::standInGameConfig());
    }

    ~Installation()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    void start(int holdPicturesMs = 0)
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(10000);
        }
        process = std::make_unique<QProcess>();
        output.clear();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRUN_APP_DIR", env.appDir());
        if (holdPicturesMs > 0)
            environment.insert("KESTRUN_TEST_HOLD_PICTURES_MS", QString::number(holdPicturesMs));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(TestEnv::binDir() + "/kestrun", QStringList());
    }

    // Reads the output until it holds `needle`, the process ended or the time is up.
    bool waitForOutput(const QByteArray &needle, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(needle) && clock.elapsed() < timeoutMs && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(20);
            output += process->readAll();
        }
        output += process->readAll();
        return output.contains(needle);
    }

    // Reads the output for `ms`.
    void readFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && process->state() != QProcess::NotRunning) {
            process->waitForReadyRead(20);
            output += process->readAll();
        }
    }

    void terminate() { ::kill(static_cast<pid_t>(process->processId()), SIGTERM); }

    // Whether the process ended within `timeoutMs`; its output is read meanwhile.
    bool waitForEnd(int timeoutMs, qint64 *tookMs)
    {
        QElapsedTimer clock;
        clock.start();
        const bool ended = process->waitForFinished(timeoutMs);
        *tookMs = clock.elapsed();
        output += process->readAll();
        return ended;
    }

    // For a failure's message: how the process stands and the end of its output.
    QByteArray describe() const
    {
        QByteArray text = process->state() == QProcess::NotRunning
            ? QByteArray("ended, ") + (process->exitStatus() == QProcess::NormalExit ? "code " : "by signal ")
                + QByteArray::number(process->exitCode())
            : QByteArray("running");
        return text + "; output:\n" + output.right(4000);
    }

    static int counter;
    TestEnv env;
    QString uniqueName;
    std::unique_ptr<QProcess> process;
    QByteArray output;
};

int Installation::counter = 0;

} // namespace

class TestQuitAtStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsWhenAskedAtAnyMomentOfItsStart_data();
    void endsWhenAskedAtAnyMomentOfItsStart();
    void endsWhenAskedWhileTelemetryIsStuck_data();
    void endsWhenAskedWhileTelemetryIsStuck();

private:
    // The next start of `install` shows its own window; then it is asked to end and ends.
    void nextStartShowsItsWindow(Installation &install);

    std::unique_ptr<OperatorService> service;
};

void TestQuitAtStart::initTestCase()
{
    service = std::make_unique<OperatorService>();
    QVERIFY(service->isRunning());
}

void TestQuitAtStart::nextStartShowsItsWindow(Installation &install)
{
    install.start();
    QVERIFY2(install.waitForOutput(kFirstFrame, kShowBudgetMs), install.describe().constData());
    install.terminate();
    qint64 took = 0;
    QVERIFY2(install.waitForEnd(kEndBudgetMs, &took), install.describe().constData());
    QVERIFY2(install.process->exitStatus() == QProcess::NormalExit && install.process->exitCode() == 0,
             install.describe().constData());
}

void TestQuitAtStart::endsWhenAskedAtAnyMomentOfItsStart_data()
{
    // After the stage line `stage` is read (none: from the start), wait `offsetMs`, then
    // send SIGTERM. The first frame's pictures are held back for `holdMs`.
    QTest::addColumn<QByteArray>("stage");
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<int>("holdMs");
    for (int offset = 0; offset <= 1000; offset += 50)
        QTest::addRow("%d ms after the start", offset) << QByteArray() << offset << 1500;
    QTest::newRow("log set up") << QByteArray("app version:") << 0 << 1500;
    QTest::newRow("language settled") << QByteArray("save language:") << 0 << 1500;
    QTest::newRow("window waits for its pictures") << kWindowMade << 0 << 4000;
    QTest::newRow("window waits for its pictures, later") << kWindowMade << 1000 << 4000;
    QTest::newRow("page made at its pictures' deadline") << kWindowMade << 11000 << 60000;
    QTest::newRow("first frame") << kFirstFrame << 0 << 0;
    QTest::newRow("first sync") << QByteArray("Thread Check onSyncGameInfo") << 0 << 0;
    QTest::newRow("running") << kFirstFrame << 2000 << 0;
}

void TestQuitAtStart::endsWhenAskedAtAnyMomentOfItsStart()
{
    QFETCH(QByteArray, stage);
    QFETCH(int, offsetMs);
    QFETCH(int, holdMs);
    Installation install(*service);

    install.start(holdMs);
    QVERIFY(install.process->waitForStarted(30000));
    if (!stage.isEmpty())
        QVERIFY2(install.waitForOutput(stage, kShowBudgetMs), install.describe().constData());
    if (offsetMs > 0)
        install.readFor(offsetMs);
    install.terminate();
    qint64 took = 0;
    const bool ended = install.waitForEnd(kEndBudgetMs, &took);
    QVERIFY2(ended, install.describe().constData());
    qInfo() << "ended" << took << "ms after it was asked";
    // Asked before it has set up its handling of the signal, it ends by the signal itself;
    // every later request ends it the normal way.
    if (install.process->exitStatus() == QProcess::NormalExit)
        QVERIFY2(install.process->exitCode() == 0, install.describe().constData());

    nextStartShowsItsWindow(install);
}

void TestQuitAtStart::endsWhenAskedWhileTelemetryIsStuck_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::newRow("never answers") << QJsonObject{{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"silence", true}};
    QTest::newRow("a byte a minute") << QJsonObject{
        {"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"endless_header", true}, {"rate", 1.0 / 60}};
}

// The telemetry service holds every event the launcher sends: asked to end, the launcher
// does not wait for it, and the next start works.
void TestQuitAtStart::endsWhenAskedWhileTelemetryIsStuck()
{
    QFETCH(QJsonObject, script);
    QVERIFY(service->reset());
    QVERIFY(service->script(script));
    Installation install(*service);

    install.start();
    QVERIFY(install.process->waitForStarted(30000));
    QVERIFY2(install.waitForOutput(kFirstFrame, kShowBudgetMs), install.describe().constData());
    // An event is on its way and held.
    QElapsedTimer clock;
    clock.start();
    while (service->requests("/v1/log/sendtlog").isEmpty() && clock.elapsed() < kShowBudgetMs)
        install.readFor(100);
    QVERIFY(!service->requests("/v1/log/sendtlog").isEmpty());

    install.terminate();
    qint64 took = 0;
    QVERIFY2(install.waitForEnd(kEndBudgetMs, &took), install.describe().constData());
    qInfo() << "ended" << took << "ms after it was asked";
    QVERIFY2(install.process->exitStatus() == QProcess::NormalExit && install.process->exitCode() == 0,
             install.describe().constData());

    nextStartShowsItsWindow(install);
    QVERIFY(service->reset());
}

QTEST_GUILESS_MAIN(TestQuitAtStart)
#include "test-application-quit.moc"
