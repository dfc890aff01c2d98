// The first install of a game package, from the press to "Start Game", against the tools a
// user would run by hand on the same package from the same service:
//
//   Road      the launcher's install road at engine level (the window's sync, the difference
//             description, the download, the MD5 check, the extraction, the prerequisites
//             and the stand-in game's update run), in a fresh world each round: its own
//             home, registry, game directory and stand-in service. The update run finds
//             nothing to update, as a freshly installed game's does: the stand-in's default
//             script would add its simulated patch download (about 2 s) to the road.
//   Tools     curl -s -f -o FILE URL, md5sum FILE, 7za x FILE -oDIR -aoa, back to back,
//             from the same kind of service serving the same package
//
//   bench-install-road [--mib=N] [--dir=DIR] [benchmark options, e.g. --benchmark_repetitions=3]
//
// The package (about N MiB: the demo game, two random files of N/2 MiB stored about as they
// are, and two word-text files that compress) is built once with 7za and kept in
// DIR/bench-install-road-cache-N for later runs. The rounds of both are interleaved. The end
// prints the ratio of the medians, the whole road and to the end of its extraction, and the
// median time of each of the road's steps (from the button's states).

#include "bench-support.h"

#include "../road/road-world.h"

#include "common/common-format.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using Status = GameBtn::Status;

const QString kPackageName = QStringLiteral("Lumivale_100 full.7z");
// The update run of a game just installed at the latest version: it reports at once that
// it is complete, then stays a moment, so that the launcher finds its process.
const QString kNothingToUpdate = QStringLiteral(
    "spawn;connect;heartbeat 1000;update Complete 1 0 0 0;asset;sleep 1000;exit 0");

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
std::vector<double> toolsRounds;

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
        const auto note = [&] {
            reached.emplace(world->button(), clock.nsecsElapsed() / 1e9);
            if (world->button() == Status::Setup)
                loop.quit();
        };
        QObject::connect(world->view.data(), &MainView::btnStatusChanged, &loop, note);
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        const double cpuBefore = bench::selfCpuSeconds() + bench::childrenCpuSeconds();
        clock.start();
        world->syncAndRun();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        const double cpu = bench::selfCpuSeconds() + bench::childrenCpuSeconds() - cpuBefore;
        const bool done = world->button() == Status::Setup && world->queueEmpty();
        const bool installed = world->productDb().value(QStringLiteral("version")).toInt() == 100;
        world.reset();
        if (!done || !installed) {
            state.SkipWithError(done ? "the package was not installed" : "the road did not reach \"Start Game\"");
            break;
        }
        roadRounds.push_back(reached);
        bench::record(state, seconds, cpu, 0);
        state.counters["extracted_s"] = reached.count(Status::DependencyStarted) ? reached[Status::DependencyStarted] : 0;
    }
}

void BM_Tools(benchmark::State &state)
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
        QDir(scratchDir + QStringLiteral("/tools")).removeRecursively();
        QDir().mkpath(out);
        const bench::ChildRun curl = bench::runChild(
            QStringLiteral("/usr/bin/curl"),
            {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target,
             world->fileUrl(QStringLiteral("/files/game/") + kPackageName)});
        const bench::ChildRun md5 = bench::runChild(QStringLiteral("/usr/bin/md5sum"), {target});
        const bench::ChildRun extract =
            bench::runChild(sevenZa, {QStringLiteral("x"), target, QStringLiteral("-o") + out, QStringLiteral("-aoa")});
        QDir(scratchDir + QStringLiteral("/tools")).removeRecursively();
        if (!curl.ok || !md5.ok || !extract.ok) {
            state.SkipWithError("a tool failed");
            break;
        }
        const double seconds = curl.seconds + md5.seconds + extract.seconds;
        toolsRounds.push_back(seconds);
        bench::record(state, seconds, curl.cpu + md5.cpu + extract.cpu, 0);
        state.counters["curl_s"] = curl.seconds;
        state.counters["md5sum_s"] = md5.seconds;
        state.counters["7za_s"] = extract.seconds;
    }
}

BENCHMARK(BM_Road)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tools)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The ratios this driver is for, and where the road's time goes.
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
    const double tools = median(toolsRounds);
    std::printf("\ninstall road, %zu rounds of the road and %zu of the tools (medians, seconds)\n", roadRounds.size(),
                toolsRounds.size());
    std::printf("  %-40s %8.3f\n", "road: press -> \"Start Game\"", median(totals));
    std::printf("  %-40s %8.3f\n", "road: press -> end of extraction", median(extracted));
    std::printf("  %-40s %8.3f\n", "curl + md5sum + 7za", tools);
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
    std::printf("ratio road / (curl + md5sum + 7za): %.3f (goal <= 1.05)\n", median(totals) / tools);
    std::printf("ratio to the end of extraction:     %.3f\n", median(extracted) / tools);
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
    registerMainControllerTypes();

    const QString cacheDir = session.dir + QStringLiteral("/bench-install-road-cache-%1").arg(session.size);
    QDir().mkpath(cacheDir);
    package = makePackage(cacheDir, session.size);
    std::printf("package %s: %.1f MiB, md5 %s\n", qPrintable(package.path),
                QFileInfo(package.path).size() / double(bench::kMiB), qPrintable(package.md5));
    std::fflush(stdout);
    QTemporaryDir scratch(session.scratchTemplate(QStringLiteral("bench-install-road")));
    scratchDir = scratch.path();

    const int result = bench::runWithRatios({{"road / curl + md5sum + 7za", "BM_Road", "BM_Tools"}});
    printRoadFigures();
    return result;
}
