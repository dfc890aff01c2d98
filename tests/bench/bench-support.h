#pragma once

// What the benchmark executables share: scratch files, children run with their own
// resource use, the process's peak memory, and a reporter that ends a run with the ratios
// of our code to the tool a user would compare it with and to an in-process floor.
//
// Every benchmark here runs one operation per iteration (files of hundreds of MiB) with
// manual time, repeated; the medians of the repetitions are compared. Counters:
//   cpu_s    CPU seconds of the operation (user + system; a child's own for a tool)
//   peak_mib peak resident memory of the process doing it (a child's own for a tool)

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace bench {

constexpr qint64 kMiB = 1024 * 1024;

// A file of `mib` MiB; random data compresses poorly, repeated text well.
inline bool writeFile(const QString &path, qint64 mib, bool random = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(static_cast<int>(kMiB), '\0');
    QRandomGenerator generator(20240611);
    for (qint64 i = 0; i < mib; ++i) {
        if (random || i == 0) {
            auto *words = reinterpret_cast<quint32 *>(block.data());
            for (int j = 0; j < block.size() / 4; ++j)
                words[j] = random ? generator.generate() : quint32(0x61626364 + (j % 7));
        }
        if (file.write(block) != block.size())
            return false;
    }
    return file.flush();
}

// Reads a file once so that every timed round finds it in the page cache.
inline void warmFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray buffer(static_cast<int>(4 * kMiB), Qt::Uninitialized);
    while (file.read(buffer.data(), buffer.size()) > 0) {
    }
}

// CPU seconds (user + system) of a rusage record.
inline double cpuSeconds(const rusage &usage)
{
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

inline double selfCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

// CPU seconds of the children this process has waited for.
inline double childrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return cpuSeconds(usage);
}

// The median of the values; `whenEmpty` when there are none.
inline double median(std::vector<double> values, double whenEmpty)
{
    if (values.empty())
        return whenEmpty;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A number of a /proc/PID/status line ("VmHWM:" gives KiB); 0 when absent.
inline double statusField(const QString &path, const char *name)
{
    QFile status(path);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(qstrlen(name))).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// One finished child: wall time, its own CPU time and peak memory.
struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    double sys = 0;     // the system part of `cpu`
    long faults = 0;    // minor page faults
    double peakMib = 0;
};

// A null-terminated array of C strings for posix_spawn (argv, envp), owning its texts.
class CStrings
{
public:
    explicit CStrings(std::vector<std::string> texts)
        : m_texts(std::move(texts))
    {
        for (std::string &text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    CStrings(const QString &program, const QStringList &arguments)
        : CStrings(commandLine(program, arguments))
    {
    }
    CStrings(const CStrings &) = delete;
    CStrings &operator=(const CStrings &) = delete;

    char **data() { return m_pointers.data(); }

private:
    static std::vector<std::string> commandLine(const QString &program, const QStringList &arguments)
    {
        std::vector<std::string> texts{program.toStdString()};
        for (const QString &argument : arguments)
            texts.push_back(argument.toStdString());
        return texts;
    }

    std::vector<std::string> m_texts;
    std::vector<char *> m_pointers;
};

// Runs a program (absolute path) with its output thrown away and waits for it. The
// arguments go to the program as they are.
inline ChildRun runChild(const QString &program, const QStringList &arguments)
{
    CStrings argv(program, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.data()[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    // The child's peak memory is read from /proc while it runs: its rusage counts the
    // memory it shared with this process before its exec.
    const QString statusPath = QStringLiteral("/proc/%1/status").arg(pid);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return run;
        run.peakMib = std::max(run.peakMib, statusField(statusPath, "VmHWM:") / 1024.0);
        usleep(2000);
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpu = cpuSeconds(usage);
    run.sys = usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    run.faults = usage.ru_minflt;
    return run;
}

// The peak resident memory of this process since the last resetPeakMemory, in MiB.
inline double peakMemoryMib()
{
    return statusField(QStringLiteral("/proc/self/status"), "VmHWM:") / 1024.0;
}

// Lets the next peakMemoryMib start from the current resident size.
inline void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Records one timed operation in the benchmark's state.
inline void record(benchmark::State &state, double seconds, double cpu, double peakMib)
{
    state.SetIterationTime(seconds);
    state.counters["cpu_s"] = cpu;
    state.counters["peak_mib"] = peakMib;
}

inline void record(benchmark::State &state, const ChildRun &run)
{
    if (!run.ok) {
        state.SkipWithError("the tool failed");
        return;
    }
    record(state, run.seconds, run.cpu, run.peakMib);
}

// The console output, then the ratios of the medians: each comparison names our
// benchmark and the one it is held against.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Comparison
    {
        std::string label;  // "download / curl"
        std::string ours;   // benchmark names, without their arguments
        std::string other;
    };

    explicit RatioReporter(std::vector<Comparison> comparisons)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular), m_comparisons(std::move(comparisons))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // A single repetition has no aggregates; then the run itself counts.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            Result &result = m_results[baseName(run.run_name.function_name)];
            if (run.run_type == Run::RT_Iteration && result.fromMedian)
                continue;
            result.fromMedian = run.run_type == Run::RT_Aggregate;
            result.seconds = run.real_accumulated_time / double(run.iterations);
            const auto counter = [&run](const char *name) {
                const auto it = run.counters.find(name);
                return it == run.counters.end() ? 0.0 : double(it->second.value);
            };
            result.cpu = counter("cpu_s");
            result.peakMib = counter("peak_mib");
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nratios of the medians (time: >1 is slower; cpu and peak memory likewise)\n");
        std::printf("  %-34s %8s %8s %10s   %s\n", "comparison", "time", "cpu", "peak mem", "speed (ours / other)");
        for (const Comparison &comparison : m_comparisons) {
            const auto ours = m_results.find(comparison.ours);
            const auto other = m_results.find(comparison.other);
            if (ours == m_results.end() || other == m_results.end() || other->second.seconds <= 0) {
                std::printf("  %-34s (not measured)\n", comparison.label.c_str());
                continue;
            }
            const Result &a = ours->second;
            const Result &b = other->second;
            std::printf("  %-34s %8.3f %8s %10s   %.3f\n", comparison.label.c_str(), a.seconds / b.seconds,
                        ratioText(a.cpu, b.cpu).c_str(), ratioText(a.peakMib, b.peakMib).c_str(), b.seconds / a.seconds);
        }
        std::fflush(stdout);
    }

private:
    struct Result
    {
        double seconds = 0;
        double cpu = 0;
        double peakMib = 0;
        bool fromMedian = false;
    };

    static std::string baseName(const std::string &name) { return name.substr(0, name.find('/')); }

    static std::string ratioText(double a, double b)
    {
        if (a <= 0 || b <= 0)
            return "-";
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", a / b);
        return text;
    }

    std::vector<Comparison> m_comparisons;
    std::map<std::string, Result> m_results;
};

// Google Benchmark's options, with five repetitions unless the command line asks for
// another count; call before benchmark::Initialize.
inline std::vector<char *> withDefaultRepetitions(int argc, char *argv[])
{
    static char repetitions[] = "--benchmark_repetitions=5";
    std::vector<char *> arguments(argv, argv + argc);
    const bool given = std::any_of(arguments.begin(), arguments.end(), [](const char *argument) {
        return std::string(argument).rfind("--benchmark_repetitions", 0) == 0;
    });
    if (!given)
        arguments.insert(arguments.begin() + 1, repetitions);
    arguments.push_back(nullptr);
    return arguments;
}

// The command line with Google Benchmark's random interleaving turned on unless it names it:
// the rounds of the benchmarks compared take turns, so that the machine's load falls on all
// alike. Null-terminated; its count is size() - 1.
inline std::vector<char *> withInterleaving(int argc, char *argv[])
{
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char *> arguments(argv, argv + argc);
    if (std::none_of(arguments.begin(), arguments.end(), [](const char *argument) {
            return std::string(argument).rfind("--benchmark_enable_random_interleaving", 0) == 0;
        }))
        arguments.insert(arguments.begin() + 1, interleave);
    arguments.push_back(nullptr);
    return arguments;
}

// What every benchmark's main() starts with: five repetitions unless told otherwise, Google
// Benchmark's own options, the Qt application, and the two options of our own: the size
// of the work (`--mib=N` or `--frames=N`, named by the benchmark) and the folder its
// scratch files go to (`--dir=PATH`, the system's temporary folder by default). A benchmark
// that needs a GUI application makes its own with `makeApp`.
class Session
{
public:
    using AppFactory = std::function<QCoreApplication *(int &argc, char **argv)>;

    Session(int argc, char *argv[], const QString &sizeOption, qint64 defaultSize, const AppFactory &makeApp = {})
        : arguments(withDefaultRepetitions(argc, argv)), argumentCount(int(arguments.size()) - 1)
    {
        char **argumentValues = arguments.data();
        benchmark::Initialize(&argumentCount, argumentValues);
        if (makeApp)
            app.reset(makeApp(argumentCount, argumentValues));
        else
            app = std::make_unique<QCoreApplication>(argumentCount, argumentValues);
        size = defaultSize;
        dir = QDir::tempPath();
        const QString sizePrefix = QStringLiteral("--%1=").arg(sizeOption);
        for (const QString &argument : QCoreApplication::arguments().mid(1)) {
            if (argument.startsWith(sizePrefix))
                size = argument.mid(sizePrefix.size()).toLongLong();
            else if (argument.startsWith(QLatin1String("--dir=")))
                dir = argument.mid(6);
        }
    }

    // A scratch folder name below `dir`, as a QTemporaryDir template.
    QString scratchTemplate(const QString &benchmark) const
    {
        return dir + QLatin1Char('/') + benchmark + QStringLiteral("-XXXXXX");
    }

    // The project's tools (7za, the stand-in service) are the build's own, in bin/ beside
    // the benchmarks, unless KESTRUN_BIN_DIR says otherwise.
    static void useBuildTools()
    {
        if (qEnvironmentVariableIsEmpty("KESTRUN_BIN_DIR"))
            qputenv("KESTRUN_BIN_DIR",
                    QFileInfo(QCoreApplication::applicationDirPath() + "/../bin").canonicalFilePath().toUtf8());
    }

    qint64 size = 0;
    QString dir;

private:
    std::vector<char *> arguments;
    int argumentCount;
    std::unique_ptr<QCoreApplication> app;
};

// Runs the registered benchmarks with the reporter (after benchmark::Initialize).
inline int runWithRatios(std::vector<RatioReporter::Comparison> comparisons)
{
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
