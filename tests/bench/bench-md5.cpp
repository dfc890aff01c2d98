// MD5 of a package, as the launcher checks every downloaded package:
//
//   FileMd5       qCommon::fileMd5 (the project's helper)
//   Md5sum        md5sum FILE (what a user would compare with)
//   OpenSslLoop   the floor: read(2) into one buffer and OpenSSL's MD5, nothing else
//
//   bench-md5 [--mib=N] [--dir=DIR] [benchmark options, e.g. --benchmark_repetitions=7]
//
// The file is in the page cache before the first round, so the hashing is measured.

#include "bench-support.h"

#include "common/common-format.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <openssl/evp.h>

#include <fcntl.h>

#include <memory>

namespace {

// These three are written by main before the benchmarks are run and only read by them; `mib` must
// match the size of the file written, as the throughput is worked out from it.
qint64 mib = 1024;
QString package;
QString expected;

// A digest that differs from `expected` skips the run, and RatioReporter leaves runs with an error
// out of its ratios.
void BM_FileMd5(benchmark::State &state)
{
    for (auto _ : state) {
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const QString digest = qCommon::fileMd5(package);
        // The clock is read before the digests are compared, so the comparison is not part of the
        // time.
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (digest != expected) {
            state.SkipWithError("wrong digest");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
    }
    // With the default 1024 MiB and one iteration this is 1073741824 bytes.
    state.SetBytesProcessed(state.iterations() * mib * bench::kMiB);
}

// The child's output is thrown away, so success here means exit status 0, not a compared digest.
// The time includes starting the process and the 2 ms polling steps of runChild.
void BM_Md5sum(benchmark::State &state)
{
    for (auto _ : state)
        bench::record(state, bench::runChild(QStringLiteral("/usr/bin/md5sum"), {package}));
    state.SetBytesProcessed(state.iterations() * mib * bench::kMiB);
}

// Serves both as the timed floor and as the source of `expected` in main.
QString opensslMd5(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    // The deleter frees the context when the function returns.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<unsigned char> buffer(256 * 1024);
    ssize_t got = 0;
    // A read may fill only part of the buffer, so just the `got` bytes are hashed; 0 at the end of
    // the file stops the loop.
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
    ::close(fd);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    // MD5 gives 16 bytes, hence 32 lowercase hex digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

void BM_OpenSslLoop(benchmark::State &state)
{
    for (auto _ : state) {
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        const QString digest = opensslMd5(package);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (digest != expected) {
            state.SkipWithError("wrong digest");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
    }
    state.SetBytesProcessed(state.iterations() * mib * bench::kMiB);
}

// Manual time makes the seconds handed to bench::record count, which keeps the bookkeeping around
// the operation out of the result.
BENCHMARK(BM_FileMd5)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5sum)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    bench::Session session(argc, argv, QStringLiteral("mib"), mib);
    mib = session.size;
    QTemporaryDir scratch(session.scratchTemplate(QStringLiteral("bench-md5")));
    package = scratch.filePath(QStringLiteral("package.bin"));
    std::printf("writing %lld MiB ...\n", mib);
    std::fflush(stdout);
    if (!bench::writeFile(package, mib))
        qFatal("cannot write the package");
    bench::warmFile(package);
    // Taken from the plain OpenSSL loop, so that fileMd5 is checked against a separate
    // computation.
    expected = opensslMd5(package);

    // The names must equal those of the registered functions, or the comparison is printed as not
    // measured.
    return bench::runWithRatios({{"fileMd5 / md5sum", "BM_FileMd5", "BM_Md5sum"},
                                 {"fileMd5 / OpenSSL loop (floor)", "BM_FileMd5", "BM_OpenSslLoop"},
                                 {"md5sum / OpenSSL loop (floor)", "BM_Md5sum", "BM_OpenSslLoop"}});
}
