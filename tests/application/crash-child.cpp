// A small program with the launcher's crash reporter installed, for the crash-report tests:
//
//   crash-child <database dir> <log file> report|refuse [fault-main|fault-thread]
//
// "report" keeps the crash, "refuse" has the callback drop it (as after the quit began).
// Without a fault it prints "ready" and waits for a signal from outside; "fault-main" and
// "fault-thread" write through a null pointer on the main thread or on a second thread.

#include "application/crash-reporter.h"

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <unistd.h>

namespace {

std::atomic<bool> g_report{true};

bool keepCrash(int)
{
    return g_report.load(std::memory_order_relaxed);
}

} // namespace

// Exported (the program is linked with its symbols visible), so the backtrace names it.
extern "C" __attribute__((noinline)) void crashChildFaultingFunction(volatile int *target)
{
    *target = 42;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 4)
        return 2;
    crashReporter::Options options;
    options.dsn = QStringLiteral("http://0123456789abcdef0123456789abcdef@127.0.0.1:9/6");
    options.databasePath = QString::fromLocal8Bit(argv[1]);
    options.attachment = QString::fromLocal8Bit(argv[2]);
    options.environment = QStringLiteral("Test");
    options.release = QStringLiteral("1.2.5");
    options.userName = QStringLiteral("device-under-test");
    options.onCrash = &keepCrash;
    g_report = std::strcmp(argv[3], "report") == 0;
    if (!crashReporter::init(options))
        return 3;

    const char *fault = argc > 4 ? argv[4] : "";
    if (std::strcmp(fault, "fault-main") == 0)
        crashChildFaultingFunction(nullptr);
    if (std::strcmp(fault, "fault-thread") == 0) {
        std::thread worker([] { crashChildFaultingFunction(nullptr); });
        worker.join();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
