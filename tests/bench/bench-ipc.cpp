// Progress frames from the game over the IPC channel, as the hot-update run sends them:
//
//   IpcServer    the launcher's IPCServer with the product's logging (enciphered file):
//                framing, envelope checks, sigRecvIPC and its log lines
//   SplitOnly    the floor: a bare socket whose bytes are cut at the delimiter, nothing else
//   SplitJson    the floor with the two JSON parses of every frame (envelope, content)
//
//   bench-ipc [--frames=N] [--dir=DIR] [benchmark options]
//
// Every round connects a peer in this process, writes N frames at once and waits until
// the last one is handed on. No outside tool does this job: the floors are the measure.

#include "bench-support.h"

#include "common/config/app-config.h"
#include "common/global-signals.h"
#include "common/log/logging.h"
#include "ipc/ipc-server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

int frameCount = 100000;
QByteArray stream;  // the frames of one round
const QByteArray kDelimiter = "^^^";
const QString kClient = QStringLiteral("10086") + QStringLiteral("70001");

QByteArray makeStream(int count)
{
    QByteArray bytes;
    bytes.reserve(count * 256);
    for (int i = 0; i < count; ++i) {
        const QJsonObject content{{"type", "gameUpdate"},  {"status", "Downloading"},
                                  {"CurProgress", double(i) / count}, {"TotalSize", 1073741824},
                                  {"CurSize", qint64(i) * 10737},      {"CurSpeed", 52428800}};
        const QJsonObject envelope{{"client", kClient},
                                   {"content", QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))},
                                   {"timestamp", 1700000000}};
        bytes += QJsonDocument(envelope).toJson(QJsonDocument::Compact) + kDelimiter;
    }
    return bytes;
}

// Connects a peer to the port, writes the round's frames and runs the event loop until
// `done` says the last one arrived (or a minute passes). Seconds, or -1.
double sendRound(quint16 port, const std::function<bool()> &done)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, port);
    if (!peer.waitForConnected(10000))
        return -1;
    QElapsedTimer clock;
    clock.start();
    peer.write(stream);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > 60000)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return done() ? seconds : -1;
}

void BM_IpcServer(benchmark::State &state)
{
    IPCServer server;
    server.setPeerCheck([](QTcpSocket *) { return true; });
    qint64 received = 0;
    QObject counter;
    QObject::connect(GlobalSignals::instance(), &GlobalSignals::sigRecvIPC, &counter, [&](const QJsonObject &) { ++received; });
    for (auto _ : state) {
        received = 0;
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        const double seconds = sendRound(server.port(), [&] { return received == frameCount; });
        if (seconds < 0) {
            state.SkipWithError("the frames did not all arrive");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
    }
    state.SetItemsProcessed(state.iterations() * frameCount);
}

// A bare server: each frame goes to `handle`.
void runFloor(benchmark::State &state, const std::function<void(const QByteArray &)> &handle)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    qint64 received = 0;
    QByteArray pending;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket *peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, peer, [&, peer] {
            pending += peer->readAll();
            int start = 0;
            for (int end = pending.indexOf(kDelimiter); end >= 0; end = pending.indexOf(kDelimiter, start)) {
                handle(QByteArray::fromRawData(pending.constData() + start, end - start));
                ++received;
                start = end + kDelimiter.size();
            }
            pending.remove(0, start);
        });
        QObject::connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    });
    for (auto _ : state) {
        received = 0;
        pending.clear();
        bench::resetPeakMemory();
        const double cpuBefore = bench::selfCpuSeconds();
        const double seconds = sendRound(server.serverPort(), [&] { return received == frameCount; });
        if (seconds < 0) {
            state.SkipWithError("the frames did not all arrive");
            break;
        }
        bench::record(state, seconds, bench::selfCpuSeconds() - cpuBefore, bench::peakMemoryMib());
    }
    state.SetItemsProcessed(state.iterations() * frameCount);
}

void BM_SplitOnly(benchmark::State &state)
{
    runFloor(state, [](const QByteArray &) {});
}

void BM_SplitJson(benchmark::State &state)
{
    runFloor(state, [](const QByteArray &frame) {
        const QJsonObject envelope = QJsonDocument::fromJson(frame).object();
        const QJsonObject content =
            QJsonDocument::fromJson(envelope.value(QStringLiteral("content")).toString().toUtf8()).object();
        benchmark::DoNotOptimize(content);
    });
}

BENCHMARK(BM_IpcServer)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitOnly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitJson)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    bench::Session session(argc, argv, QStringLiteral("frames"), frameCount);
    frameCount = int(session.size);
    QTemporaryDir scratch(session.scratchTemplate(QStringLiteral("bench-ipc")));
    // The named objects of the port go below the scratch directory, not the machine's.
    if (qEnvironmentVariableIsEmpty("KESTRUN_SYSROOT"))
        qputenv("KESTRUN_SYSROOT", scratch.filePath(QStringLiteral("sysroot")).toUtf8());

    AppCoreData core;
    core.appId = QStringLiteral("10086");
    core.clientId = QStringLiteral("70001");
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
    qCommon::initLogging(scratch.filePath(QStringLiteral("bench.log")), QStringLiteral("bench-log-key"), {});
    stream = makeStream(frameCount);
    std::printf("%d frames of %d bytes a round\n", frameCount, stream.size() / qMax(1, frameCount));
    std::fflush(stdout);

    const int result = bench::runWithRatios({{"IPCServer / split only (floor)", "BM_IpcServer", "BM_SplitOnly"},
                                             {"IPCServer / split and JSON (floor)", "BM_IpcServer", "BM_SplitJson"}});
    qCommon::shutdownLogging();
    std::printf("log written: %lld bytes\n", QFileInfo(scratch.filePath(QStringLiteral("bench.log"))).size());
    return result;
}
