// Extraction of a game package with 7za:
//
//   UnCompressed      qCommon::unCompressed (7za under QProcess, its progress read)
//   Bare7za           7za x ARCHIVE -oDIR -aoa (what a user would compare with)
//   SameSwitches      the floor: 7za with the launcher's own switches (-bsp1), its output
//                     thrown away, started without Qt
//
//   bench-extract [--mib=N] [--dir=DIR] [benchmark options, e.g. --benchmark_repetitions=7]
//
// The archive holds four files, half random (stored about as is), half text; CPU counts
// the launcher and its 7za child together.

#include "bench-support.h"

#include "common/common-archive.h"
#include "common/common-process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QTemporaryDir>

namespace {

qint64 mib = 512;
QString archive;
QString outDir;
QString sevenZa;

void BM_UnCompressed(benchmark::State &state)
{
    for (auto _ : state) {
        QDir(outDir).removeRecursively();
        const double cpuBefore = bench::selfCpuSeconds() + bench::childrenCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        int code = -1;
        QObject context;
        qCommon::unCompressed(archive, outDir, &context, [&](int exitCode, QProcess::ExitStatus status) {
            code = status == QProcess::NormalExit ? exitCode : -1;
            loop.quit();
        });
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (code != 0) {
            state.SkipWithError("the extraction failed");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() + bench::childrenCpuSeconds() - cpuBefore, 0);
    }
    state.SetBytesProcessed(state.iterations() * mib * bench::kMiB);
}

void run7za(benchmark::State &state, const QStringList &arguments)
{
    for (auto _ : state) {
        QDir(outDir).removeRecursively();
        bench::ChildRun run = bench::runChild(sevenZa, arguments);
        run.peakMib = 0;  // the launcher's side has no comparable figure
        bench::record(state, run);
    }
    state.SetBytesProcessed(state.iterations() * mib * bench::kMiB);
}

void BM_Bare7za(benchmark::State &state)
{
    run7za(state, {QStringLiteral("x"), archive, QStringLiteral("-o") + outDir, QStringLiteral("-aoa")});
}

void BM_SameSwitches(benchmark::State &state)
{
    run7za(state, {QStringLiteral("x"), QStringLiteral("-bsp1"), archive, QStringLiteral("-o") + outDir,
                   QStringLiteral("-aoa")});
}

BENCHMARK(BM_UnCompressed)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare7za)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameSwitches)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    bench::Session session(argc, argv, QStringLiteral("mib"), mib);
    mib = session.size;
    bench::Session::useBuildTools();
    sevenZa = qCommon::toolPath(QStringLiteral("7za.exe"));

    QTemporaryDir scratch(session.scratchTemplate(QStringLiteral("bench-extract")));
    const QString content = scratch.filePath(QStringLiteral("content/Paks"));
    QDir().mkpath(content);
    std::printf("writing and packing %lld MiB ...\n", mib);
    std::fflush(stdout);
    for (int i = 0; i < 4; ++i) {
        if (!bench::writeFile(content + QStringLiteral("/part-%1.pak").arg(i), mib / 4, i % 2 == 0))
            qFatal("cannot write the archive content");
    }
    archive = scratch.filePath(QStringLiteral("package.7z"));
    if (!bench::runChild(sevenZa, {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mx=1"), archive, content}).ok)
        qFatal("cannot pack the archive");
    QDir(scratch.filePath(QStringLiteral("content"))).removeRecursively();
    bench::warmFile(archive);
    outDir = scratch.filePath(QStringLiteral("out"));

    return bench::runWithRatios({{"unCompressed / bare 7za", "BM_UnCompressed", "BM_Bare7za"},
                                 {"unCompressed / same switches (floor)", "BM_UnCompressed", "BM_SameSwitches"}});
}
