// Draining a burst of telemetry events to the stand-in operator service on this machine:
//
//   Telemetry     tallyhub: N events reported at once, until every request has ended
//   CurlParallel  curl --parallel --parallel-max 6 posting the same form N times (what a
//                 user would compare with: the same number of connections at once)
//   TelemetryWithoutNetwork  the same N events handed to the transport hook: the library's
//                 own CPU per event, apart from Qt's network access
//
//   bench-telemetry [--events=N] [--delay=SECONDS] [benchmark options]
//
// With --delay the service answers every post after that many seconds (a slow service):
// events whose request ended in an error are counted as `lost` (goal: none). The CPU
// ratio of Telemetry to curl ends the output (goal: at most 1.5).

#include "bench-support.h"

#include "operator-service.h"
#include "tallyhub.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

const QString kClientKey = QStringLiteral("bench-signing-key");

struct World
{
    qint64 events = 2000;
    double delay = 0;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<OperatorService> service;
    QString curlConfig;
};

World world;

std::atomic<int> finished{0};
std::atomic<int> succeeded{0};
QString capturedBody;  // guarded by `progressMutex`

// The waiting thread sleeps until the library's thread tells it that something it waits
// for has happened: polling would add its own CPU time to the library's.
std::mutex progressMutex;
std::condition_variable progress;

void tellProgress()
{
    std::lock_guard<std::mutex> lock(progressMutex);
    progress.notify_all();
}

// Counts the ends of requests; every other line is dropped (formatting still happens in the
// library, so its cost is measured).
void countingHandler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message.startsWith(QLatin1String("RequestTask finished>"))) {
        if (message.contains(QLatin1String("[code:200, reply:")))
            ++succeeded;
        if (++finished >= world.events)
            tellProgress();
    }
}

void captureBody(const QString &, const QString &body, const QString &)
{
    {
        std::lock_guard<std::mutex> lock(progressMutex);
        capturedBody = body;
    }
    progress.notify_all();
}

bool waitFor(const std::function<bool()> &done, int seconds)
{
    std::unique_lock<std::mutex> lock(progressMutex);
    return progress.wait_for(lock, std::chrono::seconds(seconds), done);
}

bool scriptDelay()
{
    if (!world.service->reset())
        return false;
    if (world.delay <= 0)
        return true;
    return world.service->script(QJsonObject{{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"delay", world.delay}});
}

// One measured burst: the peak memory, the CPU time and the clock start here, then every
// event is reported at once; `drained` waits for what ends the burst.
class Burst
{
public:
    Burst()
    {
        bench::resetPeakMemory();
        cpuBefore = bench::selfCpuSeconds();
        clock.start();
        for (qint64 i = 0; i < world.events; ++i)
            tallyhub::ins().report(QStringLiteral("benchEvent"), int(i), QStringLiteral("burst"));
    }

    // CPU seconds since the start.
    double cpu() const { return bench::selfCpuSeconds() - cpuBefore; }

    void record(benchmark::State &state) const
    {
        bench::record(state, clock.nsecsElapsed() / 1e9, cpu(), bench::peakMemoryMib());
    }

private:
    double cpuBefore = 0;
    QElapsedTimer clock;
};

void BM_Telemetry(benchmark::State &state)
{
    for (auto _ : state) {
        if (!scriptDelay()) {
            state.SkipWithError("the stand-in service did not answer");
            break;
        }
        finished = 0;
        succeeded = 0;
        const Burst burst;
        if (!waitFor([] { return finished.load() >= world.events; }, 600)) {
            state.SkipWithError("the events did not drain within ten minutes");
            break;
        }
        burst.record(state);
        state.counters["lost"] = double(world.events - succeeded.load());
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

void BM_CurlParallel(benchmark::State &state)
{
    for (auto _ : state) {
        if (!scriptDelay()) {
            state.SkipWithError("the stand-in service did not answer");
            break;
        }
        bench::record(state, bench::runChild(QStringLiteral("/usr/bin/curl"),
                                             {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                                              QStringLiteral("6"), QStringLiteral("-s"), QStringLiteral("-K"),
                                              world.curlConfig}));
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

// The library's own work for each event (stamping and queueing it, its sections, the form,
// the signature, the log lines) without the network: the forms go to the transport hook.
// What is left of Telemetry's CPU beyond this is Qt's network access.
std::atomic<int> hooked{0};

void countingHook(const QString &, const QString &, const QString &)
{
    if (++hooked >= world.events)
        tellProgress();
}

void BM_TelemetryWithoutNetwork(benchmark::State &state)
{
    for (auto _ : state) {
        hooked = 0;
        tallyhub::_curlfunc = &countingHook;
        const Burst burst;
        const bool drained = waitFor([] { return hooked.load() >= world.events; }, 600);
        tallyhub::_curlfunc = nullptr;
        if (!drained) {
            state.SkipWithError("the events did not reach the transport hook within ten minutes");
            break;
        }
        burst.record(state);
        state.counters["cpu_us_per_event"] = burst.cpu() / double(world.events) * 1e6;
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

BENCHMARK(BM_Telemetry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlParallel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelemetryWithoutNetwork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One signed form as the library builds it, taken through the transport hook, for curl to
// post as often as the library does.
bool writeCurlConfig(const QString &url)
{
    tallyhub::_curlfunc = &captureBody;
    tallyhub::ins().report(QStringLiteral("benchEvent"), 0, QStringLiteral("burst"));
    const bool captured = waitFor([] { return !capturedBody.isEmpty(); }, 60);
    tallyhub::_curlfunc = nullptr;
    if (!captured)
        return false;
    const QString bodyPath = world.scratch->filePath(QStringLiteral("form.txt"));
    QFile body(bodyPath);
    if (!body.open(QIODevice::WriteOnly) || body.write(capturedBody.toUtf8()) < 0)
        return false;
    body.close();
    QFile config(world.curlConfig);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&config);
    for (qint64 i = 0; i < world.events; ++i) {
        out << "url = \"" << url << "\"\n"
            << "data-binary = \"@" << bodyPath << "\"\n"
            << "output = \"/dev/null\"\n";
        if (i + 1 < world.events)
            out << "next\n";
    }
    return out.status() == QTextStream::Ok;
}

} // namespace

int main(int argc, char *argv[])
{
    bench::Session session(argc, argv, QStringLiteral("events"), world.events);
    world.events = session.size;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--delay=")))
            world.delay = argument.mid(8).toDouble();
    }
    bench::Session::useBuildTools();
    qInstallMessageHandler(countingHandler);

    world.scratch = std::make_unique<QTemporaryDir>(session.scratchTemplate(QStringLiteral("bench-telemetry")));
    world.service = std::make_unique<OperatorService>(QString(), QStringList{QStringLiteral("--client-key"), kClientKey});
    if (!world.service->isRunning())
        qFatal("the stand-in service did not start");

    tallyhub::HttpInfo info;
    info.host = world.service->baseUrl();
    info.clientid = QStringLiteral("bench-client");
    info.clientkey = kClientKey;
    info.lang = QStringLiteral("en");
    tallyhub::ins().resetInfo(info);
    world.curlConfig = world.scratch->filePath(QStringLiteral("curl.conf"));
    if (!writeCurlConfig(world.service->url(QStringLiteral("/v1/log/sendtlog"))))
        qFatal("cannot write the curl configuration");

    return bench::runWithRatios({{"telemetry / curl --parallel-max 6", "BM_Telemetry", "BM_CurlParallel"}});
}
