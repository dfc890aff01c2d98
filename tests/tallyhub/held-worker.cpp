// A program whose telemetry worker never comes back from a step (its transport hook holds
// it), ended the way the launcher ends: stop(), then the application object goes. Prints
// "worker held" once the worker is in the step.

#include <tallyhub.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<bool> held{false};

void holdingHook(const QString &, const QString &, const QString &)
{
    held = true;
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    tallyhub::HttpInfo info;
    info.host = QStringLiteral("http://127.0.0.1:9");
    tallyhub::ins().resetInfo(info);
    tallyhub::_curlfunc = &holdingHook;
    tallyhub::ins().report(QStringLiteral("held"), 0, QString());
    QElapsedTimer clock;
    clock.start();
    while (!held) {
        if (clock.elapsed() > 60000)
            return 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::puts("worker held");
    std::fflush(stdout);
    tallyhub::ins().stop();
    return 0;
}
