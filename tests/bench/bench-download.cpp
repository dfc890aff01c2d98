// Download of one file from the stand-in operator service on this machine:
//
//   Download      wirelane::Download, the launcher's package download
//   Curl          curl -s -f -o FILE URL (what a user would compare with)
//   RawSocket     the floor: one blocking socket, one HTTP GET, blocks written to the file
//
//   bench-download [--mib=N] [--dir=DIR] [benchmark options, e.g. --benchmark_repetitions=7]
//
// The service sends files with sendfile, so the client side is what is measured. The
// time, CPU and peak memory ratios of Download to curl end the output (goal: speed at
// least 0.9 of curl's, CPU at most 1.2 of curl's, peak memory bounded whatever the size).

#include "bench-support.h"

#include "operator-service.h"
#include "wirelane.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

struct World
{
    qint64 mib = 512;
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<OperatorService> service;
    QString url;
    QString target;
};

World world;

void removeTarget()
{
    QFile::remove(world.target);
    QFile::remove(world.target + QStringLiteral(".tmp"));
}

void BM_Download(benchmark::State &state)
{
    QObject receiver;
    for (auto _ : state) {
        removeTarget();
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        int result = 0;
        qint64 reports = 0;
        wirelane::Download(
            world.url, world.target, &receiver,
            [&](int code, QString, QString) {
                result = code;
                loop.quit();
            },
            [&](QString, qint64, qint64) { ++reports; }, [](QString, qint64) {});
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (result != wirelane::CodeSuccess) {
            state.SkipWithError("the download failed");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
        state.counters["progress_reports"] = double(reports);
    }
    state.SetBytesProcessed(state.iterations() * world.mib * bench::kMiB);
}

void BM_Curl(benchmark::State &state)
{
    for (auto _ : state) {
        removeTarget();
        bench::record(state, bench::runChild(QStringLiteral("/usr/bin/curl"),
                                             {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"),
                                              world.target, world.url}));
    }
    state.SetBytesProcessed(state.iterations() * world.mib * bench::kMiB);
}

// One GET over a blocking socket; the body goes to the file in the blocks read. False on
// any failure.
bool rawDownload(const QUrl &url, const QString &target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(url.port()));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    const QByteArray request = "GET " + url.path(QUrl::FullyEncoded).toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Connection: close\r\n\r\n";
    ok = ok && ::send(fd, request.constData(), static_cast<size_t>(request.size()), 0) == request.size();
    QFile file(target);
    ok = ok && file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    std::vector<char> block(static_cast<size_t>(bench::kMiB));
    bool inBody = false;
    QByteArray head;
    while (ok) {
        const ssize_t got = ::recv(fd, block.data(), block.size(), 0);
        if (got <= 0)
            break;
        if (inBody) {
            ok = file.write(block.data(), got) == got;
            continue;
        }
        head.append(block.data(), static_cast<int>(got));
        const int end = head.indexOf("\r\n\r\n");
        if (end >= 0) {
            inBody = true;
            const QByteArray rest = head.mid(end + 4);
            ok = head.startsWith("HTTP/1.1 200") && file.write(rest) == rest.size();
        }
    }
    ::close(fd);
    return ok && inBody;
}

void BM_RawSocket(benchmark::State &state)
{
    for (auto _ : state) {
        removeTarget();
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        if (!rawDownload(QUrl(world.url), world.target)) {
            state.SkipWithError("the raw download failed");
            break;
        }
        bench::record(state, clock.nsecsElapsed() / 1e9, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
    }
    state.SetBytesProcessed(state.iterations() * world.mib * bench::kMiB);
}

BENCHMARK(BM_Download)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Curl)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSocket)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    bench::Session session(argc, argv, QStringLiteral("mib"), world.mib);
    world.mib = session.size;
    bench::Session::useBuildTools();

    world.scratch = std::make_unique<QTemporaryDir>(session.scratchTemplate(QStringLiteral("bench-download")));
    const QString served = world.scratch->filePath(QStringLiteral("served"));
    QDir().mkpath(served);
    std::printf("writing %lld MiB ...\n", world.mib);
    std::fflush(stdout);
    if (!bench::writeFile(served + QStringLiteral("/package.bin"), world.mib))
        qFatal("cannot write the served file");
    bench::warmFile(served + QStringLiteral("/package.bin"));
    world.service = std::make_unique<OperatorService>(served);
    if (!world.service->isRunning())
        qFatal("the stand-in service did not start");
    world.url = world.service->url(QStringLiteral("/files/package.bin"));
    world.target = world.scratch->filePath(QStringLiteral("downloaded.bin"));

    return bench::runWithRatios({{"download / curl", "BM_Download", "BM_Curl"},
                                 {"download / raw socket (floor)", "BM_Download", "BM_RawSocket"},
                                 {"curl / raw socket (floor)", "BM_Curl", "BM_RawSocket"}});
}
