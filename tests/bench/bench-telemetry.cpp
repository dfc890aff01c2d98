// Draining a burst of telemetry events to the stand-in operator service on this machine,
// with the log the launcher writes (its message handler, its enciphered file and its
// debugger output, set up as the launcher sets them up):
//
//   Telemetry     tallyhub: N events reported at once, until every request has ended and its
//                 log lines are written
//   CurlParallel  curl --parallel --parallel-max 6 posting the same form N times (what a
//                 user would compare with: the same number of connections at once). It
//                 writes no log, builds no form and signs nothing: it posts a file.
//   QtNetworkFloor  a bare QNetworkAccessManager on a thread of its own posting the same form
//                 N times, six at once, reading each reply and its status and nothing else:
//                 what Qt's network access costs without the library
//   TelemetryWithoutNetwork  the same N events handed to the transport hook: the library's
//                 own work per event (the event, its sections, the form, the signature, the
//                 log lines), apart from Qt's network access
//
//   bench-telemetry [--events=N] [--delay=SECONDS] [--dir=DIR] [benchmark options]
//
// With --delay the service answers every post after that many seconds (a slow service):
// events whose request ended in an error are counted as `lost` (goal: none).
//
// The rounds of the four take turns (random interleaving, unless the command line says
// otherwise). Counters per event: cpu_us (user + system of the whole process; of the child
// for curl), sys_us (its system part), faults (minor page faults), log_lines (records the
// launcher's handler passed to its logger). For the library, its CPU is also split by
// thread: the library's worker (the library, the log it writes, the reply handling) and
// Qt's own HTTP thread; for the floor, its poster thread and Qt's HTTP thread. The end
// prints the ratios of the medians (the whole telemetry to curl, goal at most 1.5; Qt's
// bare network access to curl; the whole telemetry to that Qt floor), then each whole per
// event next to its parts.

#include "bench-support.h"

#include "common/config/app-config.h"
#include "common/log/logging.h"
#include "operator-service.h"
#include "tallyhub.h"

#include <platform/system-info.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

const QString kClientKey = QStringLiteral("bench-signing-key");
constexpr int kInFlight = 6;  // the library's bound and curl's --parallel-max

struct World
{
    qint64 events = 2000;
    double delay = 0;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<OperatorService> service;
    QString curlConfig;
    QString url;
    QByteArray form;  // one signed form as the library builds it
    QString logFile;
};

World world;

std::atomic<int> finished{0};
std::atomic<int> succeeded{0};
std::atomic<qint64> logRecords{0};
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

bool waitFor(const std::function<bool()> &done, int seconds)
{
    std::unique_lock<std::mutex> lock(progressMutex);
    return progress.wait_for(lock, std::chrono::seconds(seconds), done);
}

// The launcher's message handler, which writes the record, then the count of the ends
// of requests (the handler drops debug messages: the others are the lines it writes).
void launcherHandlerCountingEnds(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    qCommon::qtMessageHandler(type, context, message);
    if (type != QtDebugMsg)
        ++logRecords;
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

bool scriptDelay()
{
    if (!world.service->reset())
        return false;
    if (world.delay <= 0)
        return true;
    return world.service->script(QJsonObject{{"method", "POST"}, {"path", "/v1/log/sendtlog"}, {"delay", world.delay}});
}

// What the process has used so far: CPU seconds, minor page faults, and the CPU seconds
// of each of its threads by name, with their system part (counted in clock ticks).
struct Usage
{
    struct Thread
    {
        double cpu = 0;
        double sys = 0;
    };

    double user = 0;
    double sys = 0;
    long faults = 0;
    std::map<QByteArray, Thread> threads;

    static Usage now()
    {
        Usage usage;
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        usage.user = self.ru_utime.tv_sec + self.ru_utime.tv_usec / 1e6;
        usage.sys = self.ru_stime.tv_sec + self.ru_stime.tv_usec / 1e6;
        usage.faults = self.ru_minflt;
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
            QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
                continue;
            Thread &thread = usage.threads[comm.readAll().trimmed()];
            // The first field: nanoseconds spent on a CPU.
            thread.cpu += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
            // After the name in parentheses: the state, ..., utime (12th), stime (13th).
            const QByteArray fields = stat.readAll();
            thread.sys += fields.mid(fields.lastIndexOf(')') + 2).split(' ').value(12).toDouble()
                          / double(sysconf(_SC_CLK_TCK));
        }
        return usage;
    }
};

// The per-event figures of every round, by benchmark, for the closing summary.
std::map<std::string, std::map<std::string, std::vector<double>>> rounds;

void keepRound(const benchmark::State &state, const std::string &name)
{
    for (const auto &counter : state.counters)
        rounds[name][counter.first].push_back(counter.second.value);
}

// One measured burst: the peak memory, the resource use and the clock start here, then
// every event is reported at once; `drained` waits for what ends the burst.
class Burst
{
public:
    explicit Burst(bool report = true)
    {
        bench::resetPeakMemory();
        logRecords = 0;
        before = Usage::now();
        clock.start();
        for (qint64 i = 0; report && i < world.events; ++i)
            tallyhub::ins().report(QStringLiteral("benchEvent"), int(i), QStringLiteral("burst"));
    }

    void record(benchmark::State &state, const std::vector<std::pair<const char *, QByteArray>> &threads = {}) const
    {
        const Usage after = Usage::now();
        const double cpu = after.user + after.sys - before.user - before.sys;
        bench::record(state, clock.nsecsElapsed() / 1e9, cpu, bench::peakMemoryMib());
        const double events = double(world.events);
        state.counters["cpu_us"] = cpu / events * 1e6;
        state.counters["sys_us"] = (after.sys - before.sys) / events * 1e6;
        state.counters["faults"] = double(after.faults - before.faults) / events;
        state.counters["log_lines"] = double(logRecords.load()) / events;
        for (const auto &thread : threads) {
            const bool seen = after.threads.count(thread.second) && before.threads.count(thread.second);
            const Usage::Thread used{seen ? after.threads.at(thread.second).cpu - before.threads.at(thread.second).cpu : 0,
                                     seen ? after.threads.at(thread.second).sys - before.threads.at(thread.second).sys : 0};
            state.counters[thread.first] = used.cpu / events * 1e6;
            state.counters[std::string(thread.first).replace(std::string(thread.first).rfind("_us"), 3, "_sys_us")] =
                used.sys / events * 1e6;
        }
    }

private:
    Usage before;
    QElapsedTimer clock;
};

// The library's worker and the thread Qt's network access runs its HTTP connections on.
const std::vector<std::pair<const char *, QByteArray>> kLibraryThreads{{"worker_us", "tallyhub"},
                                                                       {"qt_http_us", "QNetworkAccessM"}};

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
        burst.record(state, kLibraryThreads);
        state.counters["lost"] = double(world.events - succeeded.load());
        keepRound(state, "telemetry");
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
        const bench::ChildRun run = bench::runChild(
            QStringLiteral("/usr/bin/curl"), {QStringLiteral("--parallel"), QStringLiteral("--parallel-max"),
                                              QString::number(kInFlight), QStringLiteral("-s"), QStringLiteral("-K"),
                                              world.curlConfig});
        bench::record(state, run);
        state.counters["cpu_us"] = run.cpu / double(world.events) * 1e6;
        state.counters["sys_us"] = run.sys / double(world.events) * 1e6;
        state.counters["faults"] = double(run.faults) / double(world.events);
        if (run.ok)
            keepRound(state, "curl");
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

// The floor's sender: lives on its own thread with its own manager, which it keeps from
// round to round as the library keeps its own.
class BarePoster
{
public:
    BarePoster()
    {
        thread.setObjectName(QStringLiteral("bare-poster"));
        context.moveToThread(&thread);
        thread.start();
    }

    ~BarePoster()
    {
        QMetaObject::invokeMethod(&context, [this] { delete manager; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    // Starts a round of `count` posts; `ended` and `ok` count their ends.
    void start(int count)
    {
        // Counted from here: the waiting thread reads them before the round has started.
        ended = 0;
        ok = 0;
        QMetaObject::invokeMethod(&context, [this, count] {
            if (!manager) {
                manager = new QNetworkAccessManager;
                manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
            }
            total = count;
            started = 0;
            postMore();
        });
    }

    std::atomic<int> ended{0};
    std::atomic<int> ok{0};

private:
    void postMore()
    {
        while (started < total && started - ended < kInFlight) {
            ++started;
            QNetworkRequest request{QUrl(world.url)};
            request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
            QNetworkReply *reply = manager->post(request, world.form);
            QObject::connect(reply, &QNetworkReply::finished, &context, [this, reply] {
                reply->readAll();
                if (reply->error() == QNetworkReply::NoError
                    && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                    ++ok;
                reply->deleteLater();
                if (++ended >= total)
                    tellProgress();
                else
                    postMore();
            });
        }
    }

    QThread thread;
    QObject context;
    QNetworkAccessManager *manager = nullptr;  // the thread's
    int total = 0;
    int started = 0;
};

std::unique_ptr<BarePoster> barePoster;

void BM_QtNetworkFloor(benchmark::State &state)
{
    for (auto _ : state) {
        if (!scriptDelay()) {
            state.SkipWithError("the stand-in service did not answer");
            break;
        }
        const Burst burst(false);
        barePoster->start(int(world.events));
        if (!waitFor([] { return barePoster->ended.load() >= world.events; }, 600)) {
            state.SkipWithError("the posts did not end within ten minutes");
            break;
        }
        burst.record(state, {{"poster_us", "bare-poster"}, {"qt_http_us", "QNetworkAccessM"}});
        state.counters["lost"] = double(world.events - barePoster->ok.load());
        keepRound(state, "qt floor");
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

// The library's own work for each event (stamping and queueing it, its sections, the form,
// the signature, the log lines) without the network: the forms go to the transport hook.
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
        burst.record(state, {{"worker_us", "tallyhub"}});
        keepRound(state, "without network");
    }
    state.SetItemsProcessed(state.iterations() * world.events);
}

BENCHMARK(BM_Telemetry)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlParallel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtNetworkFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TelemetryWithoutNetwork)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// One signed form as the library builds it, taken through the transport hook, for curl
// and the Qt floor to post as often as the library does.
bool writeCurlConfig()
{
    tallyhub::_curlfunc = &captureBody;
    tallyhub::ins().report(QStringLiteral("benchEvent"), 0, QStringLiteral("burst"));
    const bool captured = waitFor([] { return !capturedBody.isEmpty(); }, 60);
    tallyhub::_curlfunc = nullptr;
    if (!captured)
        return false;
    world.form = capturedBody.toUtf8();
    const QString bodyPath = world.scratch->filePath(QStringLiteral("form.txt"));
    QFile body(bodyPath);
    if (!body.open(QIODevice::WriteOnly) || body.write(world.form) < 0)
        return false;
    body.close();
    QFile config(world.curlConfig);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&config);
    for (qint64 i = 0; i < world.events; ++i) {
        out << "url = \"" << world.url << "\"\n"
            << "data-binary = \"@" << bodyPath << "\"\n"
            << "output = \"/dev/null\"\n";
        if (i + 1 < world.events)
            out << "next\n";
    }
    return out.status() == QTextStream::Ok;
}

// The launcher's log: its key, its header lines, its two sinks and its message handler,
// with the debugger output showing what the launcher's would show on this stderr.
void startLauncherLog()
{
    AppCoreData core;
    core.appUniqueName = QStringLiteral("bench-telemetry");
    core.bffHost = QStringList{QString(), QString(), world.service->baseUrl()};
    core.riskHost = core.bffHost;
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
    world.logFile = world.scratch->filePath(QStringLiteral("bench.log"));
    const bool terminal = platform::debugOutputIsTerminal();
    qCommon::initLogging(world.logFile, qCommon::logSinkKey(),
                         {QStringLiteral("Log file created at: bench"), QStringLiteral("Running on machine: bench"),
                          QStringLiteral("Running exe path: %1").arg(QCoreApplication::applicationDirPath()),
                          QStringLiteral("Log file path: %1").arg(world.scratch->path()),
                          QStringLiteral("Log line format: [DIEC][yyyy-mm-dd hh:mm:ss.zzz][threadid][file:line] msg")},
                         terminal ? qCommon::DebugOutput::WarningsOnly : qCommon::DebugOutput::AllRecords);
    qInstallMessageHandler(launcherHandlerCountingEnds);
    std::printf("log as the launcher writes it: enciphered file %s; debugger output (stderr, %s): %s\n",
                qPrintable(world.logFile), terminal ? "a terminal" : "not a terminal",
                terminal ? "warnings and errors" : "every record");
    std::fflush(stdout);
}

// The medians per event: each whole next to its parts.
void printSummary()
{
    const auto median = [](const std::string &name, const char *counter) {
        const auto bench = rounds.find(name);
        if (bench == rounds.end() || !bench->second.count(counter))
            return -1.0;
        return bench::median(bench->second.at(counter), -1);
    };
    std::printf("\nper event, medians of the rounds (CPU in microseconds; a part of a thread we"
                " did not start reads -1)\n");
    std::printf("  %-46s %8s %8s %8s %s\n", "", "cpu", "system", "faults", "parts");
    std::printf("  %-46s %8.1f %8.1f %8.3f worker %.1f (system %.1f) + Qt HTTP thread %.1f (system %.1f) + rest;"
                " %.2f log lines\n",
                "telemetry (library, Qt network, launcher's log)", median("telemetry", "cpu_us"),
                median("telemetry", "sys_us"), median("telemetry", "faults"), median("telemetry", "worker_us"),
                median("telemetry", "worker_sys_us"), median("telemetry", "qt_http_us"),
                median("telemetry", "qt_http_sys_us"), median("telemetry", "log_lines"));
    std::printf("  %-46s %8.1f %8.1f %8.3f poster %.1f (system %.1f) + Qt HTTP thread %.1f (system %.1f) + rest\n",
                "Qt network floor (bare manager, same form)", median("qt floor", "cpu_us"),
                median("qt floor", "sys_us"), median("qt floor", "faults"), median("qt floor", "poster_us"),
                median("qt floor", "poster_sys_us"), median("qt floor", "qt_http_us"),
                median("qt floor", "qt_http_sys_us"));
    std::printf("  %-46s %8.1f %8.1f %8.3f the whole child\n", "curl --parallel-max 6 (same form)",
                median("curl", "cpu_us"), median("curl", "sys_us"), median("curl", "faults"));
    std::printf("  %-46s %8.1f %8.1f %8.3f worker %.1f + producer's side\n",
                "telemetry without network (transport hook)", median("without network", "cpu_us"),
                median("without network", "sys_us"), median("without network", "faults"),
                median("without network", "worker_us"));
    const double telemetry = median("telemetry", "cpu_us");
    const double curl = median("curl", "cpu_us");
    const double floor = median("qt floor", "cpu_us");
    if (telemetry > 0 && curl > 0 && floor > 0)
        std::printf("telemetry / curl CPU per event: %.3f (goal <= 1.5); Qt network floor / curl: %.3f; "
                    "telemetry / Qt network floor: %.3f\n",
                    telemetry / curl, floor / curl, telemetry / floor);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<char *> arguments = bench::withInterleaving(argc, argv);
    bench::Session session(int(arguments.size()) - 1, arguments.data(), QStringLiteral("events"), world.events);
    world.events = session.size;
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--delay=")))
            world.delay = argument.mid(8).toDouble();
    }
    bench::Session::useBuildTools();

    world.scratch = std::make_unique<QTemporaryDir>(session.scratchTemplate(QStringLiteral("bench-telemetry")));
    world.service = std::make_unique<OperatorService>(QString(), QStringList{QStringLiteral("--client-key"), kClientKey});
    if (!world.service->isRunning())
        qFatal("the stand-in service did not start");
    startLauncherLog();

    tallyhub::HttpInfo info;
    info.host = world.service->baseUrl();
    info.clientid = QStringLiteral("bench-client");
    info.clientkey = kClientKey;
    info.lang = QStringLiteral("en");
    tallyhub::ins().resetInfo(info);
    world.url = world.service->url(QStringLiteral("/v1/log/sendtlog"));
    world.curlConfig = world.scratch->filePath(QStringLiteral("curl.conf"));
    if (!writeCurlConfig())
        qFatal("cannot write the curl configuration");
    barePoster = std::make_unique<BarePoster>();

    const int result = bench::runWithRatios({{"telemetry / curl --parallel-max 6", "BM_Telemetry", "BM_CurlParallel"},
                                             {"Qt network floor / curl", "BM_QtNetworkFloor", "BM_CurlParallel"},
                                             {"telemetry / Qt network floor", "BM_Telemetry", "BM_QtNetworkFloor"}});
    printSummary();
    barePoster.reset();
    tallyhub::ins().stop();
    qCommon::shutdownLogging();
    std::printf("log written: %lld bytes\n", QFileInfo(world.logFile).size());
    return result;
}
