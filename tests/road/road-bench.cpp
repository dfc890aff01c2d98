// The three heavy steps of the install road against their bare tools, in one run:
//
//   MD5 of a package      qCommon::fileMd5 on the thread pool   against  md5sum
//   extraction            qCommon::unCompressed (7za -bsp1)       against  7za x
//   download              qRequest::download (wirelane)           against  curl
//
//   road-bench [--md5-mib N] [--archive-mib N] [--download-mib N] [--dir DIR] [--rounds N]
//
// Each pair runs alternately, the best round of each counts, files are in the page cache
// before the first timed round. Prints throughputs and the ratios (aims: MD5 at least 0.95
// of md5sum, extraction overhead at most 5 %).

#include "common/common-archive.h"
#include "common/common-format.h"
#include "common/common-process.h"
#include "common/request/http-helper.h"

#include "operator-service.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <cstdio>
#include <functional>

namespace {

const qint64 kMiB = 1024 * 1024;

// A file of `mib` MiB that compresses poorly (random) or well (repeated text).
bool writeFile(const QString &path, qint64 mib, bool random)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(static_cast<int>(kMiB), '\0');
    // The fixed seed gives the same bytes in each run, which keeps results comparable between
    // runs.
    QRandomGenerator generator(20240611);
    for (qint64 i = 0; i < mib; ++i) {
        // Random content is refilled for each block. Repeated text is filled once, with a pattern
        // of seven 4-byte words (28 bytes), and the same block is written again and again.
        if (random || i == 0) {
            auto *words = reinterpret_cast<quint32 *>(block.data());
            for (int j = 0; j < block.size() / 4; ++j)
                words[j] = random ? generator.generate() : quint32(0x61626364 + (j % 7));
        }
        if (file.write(block) != block.size())
            return false;
    }
    // Pushes out what QFile still buffers, so that a late write error also makes the result false.
    return file.flush();
}

// Returns true only for a normal exit with code 0. Starting may take 10 seconds, while running has
// no limit, since large packages take long. `output` receives stdout and stderr together and is
// left untouched if the program does not start.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000) || !process.waitForFinished(-1))
        return false;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The best of `rounds` timings of each side, run alternately; seconds.
struct Pair
{
    // Larger than any real timing, so the first round replaces it through qMin.
    double ours = 1e9;
    double tool = 1e9;
};

// Alternating the sides spreads slow phases of the machine over both, and taking the minimum drops
// disturbed rounds: 2.4, 2.0 and 2.1 s count as 2.0. A failed side ends the program, so no ratio
// is built on a broken round. `rounds` must be at least 1, or the start values of Pair remain.
Pair measure(int rounds, const std::function<bool()> &ours, const std::function<bool()> &tool)
{
    Pair best;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!ours())
            qFatal("our side failed");
        best.ours = qMin(best.ours, clock.nsecsElapsed() / 1e9);
        clock.restart();
        if (!tool())
            qFatal("the tool failed");
        best.tool = qMin(best.tool, clock.nsecsElapsed() / 1e9);
    }
    return best;
}

void print(const char *what, qint64 bytes, const Pair &pair, const char *tool)
{
    const double mib = double(bytes) / kMiB;
    std::printf("%-10s %8.0f MiB  ours %8.3f s (%7.1f MiB/s)  %-7s %8.3f s (%7.1f MiB/s)\n", what, mib, pair.ours,
                mib / pair.ours, tool, pair.tool, mib / pair.tool);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"md5-mib", "Size of the package whose MD5 is taken.", "MiB", "2048"});
    parser.addOption({"archive-mib", "Size of the archive content.", "MiB", "512"});
    parser.addOption({"download-mib", "Size of the downloaded file.", "MiB", "512"});
    parser.addOption({"rounds", "Timed rounds of each side.", "N", "3"});
    parser.addOption({"dir", "Scratch directory.", "DIR", QDir::tempPath()});
    parser.process(app);

    const QString binDir = QFileInfo(QCoreApplication::applicationDirPath() + "/../bin").canonicalFilePath();
    // A value set by the caller wins. Both variables are in place before toolPath() and the
    // service are used.
    if (qEnvironmentVariableIsEmpty("KESTRUN_BIN_DIR"))
        qputenv("KESTRUN_BIN_DIR", binDir.toUtf8());
    if (qEnvironmentVariableIsEmpty("KESTRUN_SOURCE_DIR"))
        qputenv("KESTRUN_SOURCE_DIR", ROAD_SOURCE_DIR);

    // The directory is removed with its content when main returns.
    QTemporaryDir scratch(parser.value("dir") + "/road-bench-XXXXXX");
    if (!scratch.isValid())
        qFatal("no scratch directory");
    // toInt() gives 0 for text that is not a number, which becomes one round.
    const int rounds = qMax(1, parser.value("rounds").toInt());
    const QString sevenZa = qCommon::toolPath("7za.exe");

    // MD5 of a package.
    const qint64 md5Mib = parser.value("md5-mib").toLongLong();
    const QString package = scratch.filePath("package.bin");
    std::printf("writing %lld MiB ...\n", md5Mib);
    std::fflush(stdout);
    // This untimed md5sum reads the whole file, which brings it into the page cache and shows that
    // the tool works before timing starts.
    if (!writeFile(package, md5Mib, true) || !run("/usr/bin/md5sum", {package}))
        qFatal("cannot prepare the package");
    QString ourDigest;
    QByteArray toolOutput;
    const Pair md5 = measure(
        rounds,
        [&] {
            // result() blocks until the pool thread is done, so the timing includes handing the
            // work over.
            ourDigest = QtConcurrent::run([package] { return qCommon::fileMd5(package); }).result();
            return !ourDigest.isEmpty();
        },
        [&] { return run("/usr/bin/md5sum", {package}, &toolOutput); });
    // md5sum prints the digest first and the file name after it, so a prefix comparison is enough.
    // It covers the last round of each side.
    if (!toolOutput.startsWith(ourDigest.toLatin1()))
        qFatal("the digests differ");
    // Frees the space before the archive content is written.
    QFile::remove(package);

    // Extraction.
    const qint64 archiveMib = parser.value("archive-mib").toLongLong();
    const QString content = scratch.filePath("content");
    QDir().mkpath(content + "/Paks");
    std::printf("writing and packing %lld MiB ...\n", archiveMib);
    std::fflush(stdout);
    // Four equal parts, 128 MiB each for the default 512. Parts 0 and 2 are random, 1 and 3
    // repetitive, so the extraction meets both kinds of data.
    for (int i = 0; i < 4; ++i) {
        if (!writeFile(content + QString("/Paks/part-%1.pak").arg(i), archiveMib / 4, i % 2 == 0))
            qFatal("cannot prepare the archive content");
    }
    const QString archive = scratch.filePath("package.7z");
    // The lowest compression level keeps the packing short, as it is not timed.
    if (!run(sevenZa, {"a", "-bd", "-mx=1", archive, content + "/Paks"}))
        qFatal("cannot pack");
    const QString ourOut = scratch.filePath("out-ours");
    const QString toolOut = scratch.filePath("out-tool");
    const Pair extraction = measure(
        rounds,
        [&] {
            // unCompressed() reports through a callback, and the local loop turns that into a
            // blocking call that measure() can time. The callback has to arrive while the loop
            // runs, because quit() before exec() has no effect.
            QEventLoop loop;
            int code = -1;
            QObject context;
            qCommon::unCompressed(archive, ourOut, &context, [&](int exitCode, QProcess::ExitStatus status) {
                // A crashed process has no meaningful exit code, so it becomes -1 and fails the
                // round.
                code = status == QProcess::NormalExit ? exitCode : -1;
                loop.quit();
            });
            loop.exec();
            return code == 0;
        },
        [&] { return run(sevenZa, {"x", "-bsp1", archive, "-o" + toolOut, "-aoa"}); });
    QDir(content).removeRecursively();
    QDir(ourOut).removeRecursively();
    QDir(toolOut).removeRecursively();

    // Download from the stand-in service on this machine.
    const qint64 downloadMib = parser.value("download-mib").toLongLong();
    const QString served = scratch.filePath("served");
    QDir().mkpath(served);
    if (!writeFile(served + "/package.bin", downloadMib, true))
        qFatal("cannot prepare the served file");
    // Started after the file is written, and it lives until main returns, so it serves all rounds
    // of both sides.
    OperatorService service(served);
    if (!service.isRunning())
        qFatal("the stand-in service did not start");
    const QString url = service.url("/files/package.bin");
    const QString ourFile = scratch.filePath("download-ours.bin");
    const QString toolFile = scratch.filePath("download-tool.bin");
    QObject receiver;
    const Pair download = measure(
        rounds,
        [&] {
            // Removed first so that no round finds the file of the round before. The tool's side
            // does the same, so the removal counts in both timings.
            QFile::remove(ourFile);
            QEventLoop loop;
            int result = 0;
            qRequest::download(
                url, ourFile, &receiver,
                [&](int code, QString, QString) {
                    result = code;
                    loop.quit();
                },
                [](QString, qint64, qint64) {}, [](QString, qint64) {});
            loop.exec();
            // Only the HTTP status 200 counts as success; the initial 0 and any other code fail
            // the round.
            return result == 200;
        },
        [&] {
            QFile::remove(toolFile);
            // -f makes curl exit with an error on an HTTP failure. Without it the error page would
            // be saved and timed as a good download.
            return run("/usr/bin/curl", {"-s", "-f", "-o", toolFile, url});
        });

    std::printf("\n");
    print("md5", md5Mib * kMiB, md5, "md5sum");
    print("extract", archiveMib * kMiB, extraction, "7za x");
    print("download", downloadMib * kMiB, download, "curl");
    std::printf("\nratios (ours against the bare tool):\n");
    // For the same bytes, throughput is the inverse of time, so the tool's time is on top: 4 s for
    // the tool against 5 s for ours gives 0.800.
    std::printf("  md5 throughput      %.3f   (aim >= 0.95)\n", md5.tool / md5.ours);
    // Here the times are compared directly and lower is better: 10.4 s against 10 s gives 1.040
    // and an overhead of 4.0 %.
    std::printf("  extraction time     %.3f   (aim <= 1.05, overhead %.1f %%)\n", extraction.ours / extraction.tool,
                (extraction.ours / extraction.tool - 1) * 100);
    std::printf("  download throughput %.3f\n", download.tool / download.ours);
    // The aims are printed for the reader and not enforced: a missed ratio still exits with 0.
    return 0;
}
