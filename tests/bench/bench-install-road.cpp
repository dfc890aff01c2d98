// The first install of a game package, from the press to "Start Game", against the tools a
// user would run by hand on the same package from the same service, each counting the
// whole of what the player's machine does on that road:
//
//   Road      the launcher's install road at engine level, in a fresh world each round (its
//             own home, registry, game directory and stand-in service): the window's sync
//             (patch list, difference description), the download, the MD5 check, the
//             extraction, the prerequisites step (the package's installer run with "/q", as
//             the road runs it) and the stand-in game's update run, which finds nothing to
//             update, as a freshly installed game's does: the stand-in's update run without
//             its simulated patch download (it starts its shipping program, connects,
//             reports "Complete", writes its patch level, stays 200 ms as the stand-in's
//             own script does, and ends), then the launcher's settling of the run.
//   Tools     the floor, back to back from the same kind of service serving the same package:
//             curl -s -f -o FILE of the difference description and of the package, md5sum
//             FILE, 7za x FILE -oDIR -aoa, the prerequisites installer of the extracted
//             package with "/q", and the same update run of the extracted game with the same
//             steps against a bare peer (a socket that takes its frames and reads nothing
//             into them).
//   ToolsPiped  the same floor with the package's MD5 taken while it arrives, as the road
//             takes it: curl -s -f URL | tee FILE | md5sum (bash, pipefail) in place of curl
//             and md5sum.
//             Not in either floor: the patch list request, the launcher's own bookkeeping
//             (records, settings, telemetry, the window's states), the engine's waits between
//             steps and the launcher's settling of the update run (its wait for the run's
//             last words and its process check).
//
//   bench-install-road [--mib=N] [--dir=DIR] [benchmark options, e.g. --benchmark_repetitions=3]
//
// The package (about N MiB: the demo game, two random files of N/2 MiB stored about as they
// are, and two word-text files that compress) is built once with 7za and kept in
// DIR/bench-install-road-cache-N for later runs. The rounds of the three are interleaved. The
// end prints the medians: the whole road and each whole floor, each next to its parts (the
// road's steps from the button's states; the floors' tools), in time and in CPU (user +
// system of the process and of every child it waited for), and the ratios of the road to
// each floor (the goal, at most 1.05 in time, is against the tools one after the other).

#include "bench-support.h"

#include "../road/road-world.h"

#include "application/qml-types.h"
#include "common/common-format.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

#include <platform/shared-memory.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

using Status = GameBtn::Status;

const QString kPackageName = QStringLiteral("Lumivale_100 full.7z");
// The stand-in game's update run when there is nothing to update: its default steps
// without the patch download and its verification.
const QString kNothingToUpdate = QStringLiteral(
    "spawn;connect;heartbeat 2000;update Complete 1 0 0 0;asset;sleep 200;exit 0");
// The client id under which the floor's bare peer publishes its port (not the launcher's).
const QString kFloorClient = QStringLiteral("bench-install-road-floor");

struct Package
{
    QString path;
    QString md5;
    qint64 unpackedMib = 0;
};

Package package;
QString scratchDir;

// Per round of the road: the seconds from the press to each state of the button, first
// time it was shown.
std::vector<std::map<Status, double>> roadRounds;
std::vector<double> roadCpuRounds;
std::vector<double> roadChildCpuRounds;
// Per round of the floor: seconds and CPU seconds of each tool, by name, and the total.
struct ToolsRound
{
    std::vector<std::pair<QString, bench::ChildRun>> steps;
    double seconds = 0;
    double cpu = 0;
};
// The floor's rounds: the tools one after the other, and with the download and its MD5 in
// one pipeline.
std::vector<ToolsRound> toolsRounds;
std::vector<ToolsRound> pipedRounds;

double median(const std::vector<double> &values)
{
    return bench::median(values, 0);
}

QString statusName(Status status)
{
    return QString::fromLatin1(QMetaEnum::fromType<Status>().valueToKey(int(status)));
}

// Pseudo-text of words from a small vocabulary: 7za's LZMA packs it to a fraction.
bool writeWords(const QString &path, qint64 mib)
{
    static const char *const words[] = {"terrain ", "shader ", "texture ", "mesh ", "light ", "sound ",
                                        "actor ", "level ", "quest ", "blend ", "vertex ", "normal "};
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator generator(20261217);
    QByteArray block;
    block.reserve(int(bench::kMiB) + 16);
    for (qint64 i = 0; i < mib; ++i) {
        block.clear();
        while (block.size() < bench::kMiB)
            block.append(words[generator.bounded(12)]);
        block.truncate(int(bench::kMiB));
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

// The package of about `mib` MiB in `cacheDir`, built once: the demo game's own package
// content and the big files. Its MD5 sits beside it.
Package makePackage(const QString &cacheDir, qint64 mib)
{
    Package made;
    made.path = cacheDir + QLatin1Char('/') + kPackageName;
    const QString md5File = made.path + QStringLiteral(".md5");
    const QString sizeFile = made.path + QStringLiteral(".unpacked-mib");
    made.unpackedMib = mib + mib / 2 + 16;
    if (QFileInfo(made.path).isFile() && QFileInfo(md5File).isFile()) {
        made.md5 = QString::fromLatin1(road::readAll(md5File).trimmed());
        return made;
    }
    const QString sevenZa = qCommon::toolPath(QStringLiteral("7za.exe"));
    const QString content = cacheDir + QStringLiteral("/content");
    QDir(content).removeRecursively();
    QDir().mkpath(content);
    std::printf("building a package of about %lld MiB in %s ...\n", mib, qPrintable(cacheDir));
    std::fflush(stdout);
    if (!bench::runChild(sevenZa, {QStringLiteral("x"), QStringLiteral(ROAD_DEMO_GAME_DIR "/files/game/") + kPackageName,
                                   QStringLiteral("-o") + content, QStringLiteral("-aoa")})
             .ok)
        qFatal("cannot extract the demo package");
    const QString paks = content + QStringLiteral("/Q7Game/Content/Paks");
    QDir().mkpath(paks);
    for (int i = 0; i < 2; ++i) {
        if (!bench::writeFile(paks + QStringLiteral("/bulk-%1.pak").arg(i), mib / 2)
            || !writeWords(paks + QStringLiteral("/words-%1.pak").arg(i), mib / 4))
            qFatal("cannot write the package content");
    }
    const QString building = made.path + QStringLiteral(".building.7z");
    QFile::remove(building);
    // Stored from inside the content directory, so that its entries are the game's paths.
    QStringList entries = QDir(content).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (QString &entry : entries)
        entry = content + QLatin1Char('/') + entry;
    if (!bench::runChild(sevenZa, QStringList{QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx=1"), building}
                                      + entries)
             .ok)
        qFatal("cannot pack the package");
    QDir(content).removeRecursively();
    made.md5 = qCommon::fileMd5(building);
    if (made.md5.isEmpty() || !QFile::rename(building, made.path))
        qFatal("cannot keep the package");
    TestEnv::writeFile(md5File, made.md5.toLatin1());
    return made;
}

// A world whose service offers the package as the "latest" one, the package in the page
// cache; null when it cannot be made.
std::unique_ptr<road::RoadWorld> makeWorld()
{
    auto world = std::make_unique<road::RoadWorld>();
    if (!world->ready)
        return nullptr;
    const QString served = world->filesDir + QStringLiteral("/game/") + kPackageName;
    QFile::remove(served);
    if (::link(QFile::encodeName(package.path).constData(), QFile::encodeName(served).constData()) != 0
        && !QFile::copy(package.path, served))
        return nullptr;
    QJsonObject document = world->description();
    QJsonObject latest = document.value(QStringLiteral("latest")).toObject();
    latest.insert(QStringLiteral("url"), world->fileUrl(QStringLiteral("/files/game/") + kPackageName));
    latest.insert(QStringLiteral("md5"), package.md5);
    latest.insert(QStringLiteral("unzipSpaceCapacity"), int(package.unpackedMib));
    document.insert(QStringLiteral("latest"), latest);
    world->setDescription(document);
    world->setUpdateScript(kNothingToUpdate);
    qCommon::setConfigValue("Download", "askGameDir", false);
    bench::warmFile(package.path);
    return world;
}

void BM_Road(benchmark::State &state)
{
    for (auto _ : state) {
        std::unique_ptr<road::RoadWorld> world = makeWorld();
        if (!world) {
            state.SkipWithError("the world could not be made");
            break;
        }
        std::map<Status, double> reached;
        QElapsedTimer clock;
        // A plain event loop, as the program runs: QTest's waits sleep between their turns,
        // which would hold the download back.
        QEventLoop loop;
        // "Start Game" ends the road; the update button again means that the update run
        // ended without its "Complete" taken (the round has failed).
        const auto note = [&] {
            reached.emplace(world->button(), clock.nsecsElapsed() / 1e9);
            if (world->button() == Status::Setup || world->button() == Status::StartBackendUpdate)
                loop.quit();
        };
        QObject::connect(world->view.data(), &MainView::btnStatusChanged, &loop, note);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        const double childrenBefore = bench::childrenCpuSeconds();
        const double cpuBefore = bench::selfCpuSeconds() + childrenBefore;
        clock.start();
        world->syncAndRun();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        // The road shows "Start Game" only once the update run's programs are gone, so the
        // runs it started (the installer, the update run) have been waited for and counted.
        // The shipping program that the update run starts is not this process's child: its
        // CPU (it only waits for its parent) is not counted, in the road as in the floor.
        const double cpu = bench::selfCpuSeconds() + bench::childrenCpuSeconds() - cpuBefore;
        const double childrenCpu = bench::childrenCpuSeconds() - childrenBefore;
        const bool done = world->button() == Status::Setup && world->queueEmpty();
        const bool installed = world->productDb().value(QStringLiteral("version")).toInt() == 100;
        world.reset();
        if (!done || !installed) {
            state.SkipWithError(done ? "the package was not installed" : "the road did not reach \"Start Game\"");
            break;
        }
        roadRounds.push_back(reached);
        roadCpuRounds.push_back(cpu);
        roadChildCpuRounds.push_back(childrenCpu);
        bench::record(state, seconds, cpu, 0);
        state.counters["extracted_s"] = reached.count(Status::DependencyStarted) ? reached[Status::DependencyStarted] : 0;
    }
}

// The launcher's side of the floor's update run: a socket on 127.0.0.1 whose port is
// published where the stand-in game looks for it (under the floor's own client id), that
// takes one connection and reads it until the game closes it.
class BarePeer
{
public:
    BarePeer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        memory = platform::SharedMemory::openOrCreate(("Vorna" + kFloorClient).toStdString(), 32);
        auto *view = memory ? static_cast<char *>(memory->map()) : nullptr;
        if (!view)
            return;
        const QByteArray port = QByteArray::number(ntohs(address.sin_port));
        std::memcpy(view, port.constData(), size_t(port.size()) + 1);
        memory->unmap();
        reader = std::thread([this] {
            pollfd waiting{listener, POLLIN, 0};
            if (::poll(&waiting, 1, 60000) != 1)
                return;
            const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            char buffer[4096];
            while (peer >= 0 && ::read(peer, buffer, sizeof buffer) > 0) {
            }
            if (peer >= 0)
                ::close(peer);
        });
        ready = true;
    }
    ~BarePeer()
    {
        if (listener >= 0)
            ::shutdown(listener, SHUT_RDWR);
        if (reader.joinable())
            reader.join();
        if (listener >= 0)
            ::close(listener);
    }
    BarePeer(const BarePeer &) = delete;
    BarePeer &operator=(const BarePeer &) = delete;

    bool ready = false;

private:
    int listener = -1;
    std::unique_ptr<platform::SharedMemory> memory;
    std::thread reader;
};

// The update run of the extracted game with the road's steps, against a bare peer.
bench::ChildRun floorUpdateRun(const QString &gameDir)
{
    BarePeer peer;
    if (!peer.ready)
        return {};
    const QByteArray savedClient = qgetenv("GAME_STUB_CLIENT");
    const QByteArray savedRecord = qgetenv("GAME_STUB_RECORD");
    qputenv("GAME_STUB_CLIENT", kFloorClient.toUtf8());
    qputenv("GAME_STUB_RECORD", (scratchDir + QStringLiteral("/tools/game-record.jsonl")).toUtf8());
    const bench::ChildRun run = bench::runChild(gameDir + QLatin1Char('/') + road::kMainExe, {QStringLiteral("-HotUpdate")});
    qputenv("GAME_STUB_CLIENT", savedClient);
    qputenv("GAME_STUB_RECORD", savedRecord);
    return run;
}

// One round of the floor. `piped`: the package goes through `tee` into its file and into
// md5sum as it arrives (curl -s -f URL | tee FILE | md5sum, in bash with pipefail), as the
// road takes its MD5 while it downloads; otherwise md5sum reads the file after curl.
void runTools(benchmark::State &state, bool piped)
{
    const QString sevenZa = qCommon::toolPath(QStringLiteral("7za.exe"));
    for (auto _ : state) {
        std::unique_ptr<road::RoadWorld> world = makeWorld();
        if (!world) {
            state.SkipWithError("the world could not be made");
            break;
        }
        const QString target = scratchDir + QStringLiteral("/tools/") + kPackageName;
        const QString out = scratchDir + QStringLiteral("/tools/out");
        const QString packageUrl = world->fileUrl(QStringLiteral("/files/game/") + kPackageName);
        QDir(scratchDir + QStringLiteral("/tools")).removeRecursively();
        QDir().mkpath(out);
        ToolsRound round;
        const auto step = [&round, &state](const char *name, const char *counter, const bench::ChildRun &run) {
            round.steps.emplace_back(QString::fromLatin1(name), run);
            state.counters[counter] = run.seconds;
            return run.ok;
        };
        const auto curl = [](const QStringList &arguments) {
            return bench::runChild(QStringLiteral("/usr/bin/curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-f")} + arguments);
        };
        bool ok = step("curl description", "desc_s",
                       curl({QStringLiteral("-o"), scratchDir + QStringLiteral("/tools/description.json"),
                             world->fileUrl(road::kDescriptionPath)}));
        if (piped) {
            // The file name travels as an argument of the script, never inside its text.
            ok = ok && step("curl | tee | md5sum", "curl_md5_s",
                            bench::runChild(QStringLiteral("/bin/bash"),
                                            {QStringLiteral("-c"),
                                             QStringLiteral("set -o pipefail; /usr/bin/curl -s -f \"$1\" | "
                                                            "/usr/bin/tee \"$2\" | /usr/bin/md5sum"),
                                             QStringLiteral("floor"), packageUrl, target}));
        } else {
            ok = ok && step("curl package", "curl_s", curl({QStringLiteral("-o"), target, packageUrl}))
                 && step("md5sum", "md5sum_s", bench::runChild(QStringLiteral("/usr/bin/md5sum"), {target}));
        }
        ok = ok
             && step("7za x", "7za_s",
                     bench::runChild(sevenZa, {QStringLiteral("x"), target, QStringLiteral("-o") + out, QStringLiteral("-aoa")}))
             && step("prerequisites /q", "prereq_s",
                     bench::runChild(out + QLatin1Char('/') + road::kInstaller, {QStringLiteral("/q")}))
             && step("update run", "update_s", floorUpdateRun(out));
        QDir(scratchDir + QStringLiteral("/tools")).removeRecursively();
        if (!ok) {
            state.SkipWithError(qPrintable(QStringLiteral("a tool failed: ") + round.steps.back().first));
            break;
        }
        for (const auto &done : round.steps) {
            round.seconds += done.second.seconds;
            round.cpu += done.second.cpu;
        }
        (piped ? pipedRounds : toolsRounds).push_back(round);
        bench::record(state, round.seconds, round.cpu, 0);
    }
}

void BM_Tools(benchmark::State &state)
{
    runTools(state, false);
}

void BM_ToolsPiped(benchmark::State &state)
{
    runTools(state, true);
}

BENCHMARK(BM_Road)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tools)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToolsPiped)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A floor's medians: its whole time and CPU, and each tool's, in the order they ran.
struct FloorFigures
{
    double seconds = 0;
    double cpu = 0;
    double toExtracted = 0;  // the tools up to and with the extraction
    std::vector<std::pair<QString, std::pair<double, double>>> steps;
};

FloorFigures floorFigures(const std::vector<ToolsRound> &rounds)
{
    FloorFigures figures;
    std::vector<double> seconds;
    std::vector<double> cpu;
    std::vector<double> toExtracted;
    std::map<QString, std::vector<double>> stepSeconds;
    std::map<QString, std::vector<double>> stepCpu;
    std::vector<QString> order;
    for (const ToolsRound &round : rounds) {
        seconds.push_back(round.seconds);
        cpu.push_back(round.cpu);
        double extracted = 0;
        bool past = false;
        for (const auto &done : round.steps) {
            if (!stepSeconds.count(done.first))
                order.push_back(done.first);
            stepSeconds[done.first].push_back(done.second.seconds);
            stepCpu[done.first].push_back(done.second.cpu);
            if (!past)
                extracted += done.second.seconds;
            past = past || done.first == QLatin1String("7za x");
        }
        toExtracted.push_back(extracted);
    }
    figures.seconds = median(seconds);
    figures.cpu = median(cpu);
    figures.toExtracted = median(toExtracted);
    for (const QString &name : order)
        figures.steps.push_back({name, {median(stepSeconds[name]), median(stepCpu[name])}});
    return figures;
}

// The ratios this driver is for, and where the road's and the floors' time goes.
void printRoadFigures()
{
    if (roadRounds.empty() || toolsRounds.empty()) {
        std::printf("\ninstall road: not measured\n");
        return;
    }
    const std::vector<Status> order{Status::Waiting,          Status::DownloadStarted,      Status::CheckMd5Started,
                                    Status::UncompressStarted, Status::DependencyStarted,   Status::BackendUpdateStarted,
                                    Status::BackendVerifyStarted, Status::Setup};
    std::vector<double> totals;
    std::vector<double> extracted;
    for (const auto &round : roadRounds) {
        totals.push_back(round.at(Status::Setup));
        if (round.count(Status::DependencyStarted))
            extracted.push_back(round.at(Status::DependencyStarted));
    }
    const double road = median(totals);
    const double roadCpu = median(roadCpuRounds);
    std::printf("\ninstall road, %zu rounds of the road, %zu and %zu of the two floors (medians; seconds, CPU seconds)\n",
                roadRounds.size(), toolsRounds.size(), pipedRounds.size());
    std::printf("  %-40s %8s %8s\n", "", "time", "cpu");
    std::printf("  %-40s %8.3f %8.3f\n", "road: press -> \"Start Game\" (whole)", road, roadCpu);
    std::printf("  %-40s %8s %8.3f\n", "  of it in the children (7za, game runs)", "", median(roadChildCpuRounds));
    std::printf("  road's steps, from the state shown to the next one:\n");
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        std::vector<double> spans;
        for (const auto &round : roadRounds) {
            if (!round.count(order[i]))
                continue;
            // The next state this round showed.
            for (size_t j = i + 1; j < order.size(); ++j) {
                if (round.count(order[j])) {
                    spans.push_back(round.at(order[j]) - round.at(order[i]));
                    break;
                }
            }
        }
        if (!spans.empty())
            std::printf("    %-38s %8.3f\n", qPrintable(statusName(order[i])), median(spans));
    }
    const auto printFloor = [road, roadCpu, &extracted](const char *title, const std::vector<ToolsRound> &rounds,
                                                        const char *goal) {
        if (rounds.empty())
            return;
        const FloorFigures floor = floorFigures(rounds);
        std::printf("  %-40s %8.3f %8.3f\n", title, floor.seconds, floor.cpu);
        for (const auto &step : floor.steps)
            std::printf("    %-38s %8.3f %8.3f\n", qPrintable(step.first), step.second.first, step.second.second);
        std::printf("  ratio road / this floor, time: %.3f%s; CPU: %.3f; to the end of extraction, time: %.3f\n",
                    road / floor.seconds, goal, floor.cpu > 0 ? roadCpu / floor.cpu : 0.0,
                    median(extracted) / floor.toExtracted);
    };
    printFloor("floor: the tools one after the other", toolsRounds, " (goal <= 1.05)");
    printFloor("floor: download piped into md5sum", pipedRounds, "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // The engine's window is offscreen, drawn by the software renderer.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("KESTRUN_SOURCE_DIR"))
        qputenv("KESTRUN_SOURCE_DIR", KESTRUN_SOURCE_DIR);
    // The rounds of the road and of the tools take turns.
    std::vector<char *> arguments = bench::withInterleaving(argc, argv);
    bench::Session session(int(arguments.size()) - 1, arguments.data(), QStringLiteral("mib"), 782,
                           [](int &count, char **values) { return new QApplication(count, values); });
    bench::Session::useBuildTools();
    // The window's types as the launcher registers them: the whole window is made.
    registerMainControllerTypes();
    registerUiTypes();

    const QString cacheDir = session.dir + QStringLiteral("/bench-install-road-cache-%1").arg(session.size);
    QDir().mkpath(cacheDir);
    package = makePackage(cacheDir, session.size);
    std::printf("package %s: %.1f MiB, md5 %s\n", qPrintable(package.path),
                QFileInfo(package.path).size() / double(bench::kMiB), qPrintable(package.md5));
    std::fflush(stdout);
    QTemporaryDir scratch(session.scratchTemplate(QStringLiteral("bench-install-road")));
    scratchDir = scratch.path();

    const int result = bench::runWithRatios({{"road / floor (tools in a row)", "BM_Road", "BM_Tools"},
                                             {"road / floor (download | md5sum)", "BM_Road", "BM_ToolsPiped"}});
    printRoadFigures();
    return result;
}
