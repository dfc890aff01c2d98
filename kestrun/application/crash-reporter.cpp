#include "application/crash-reporter.h"

#include "common/common-region.h"
#include "common/config/app-config.h"

#include <build-settings.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int> crashReportingActive{0};

namespace crashReporter {

namespace {

constexpr std::array<int, 5> kSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;

// Everything the handler needs, prepared by init: it cannot allocate.
struct HandlerState
{
    int reportsDir = -1;  // the directory's handle
    char header[16384] = {};  // "KESTRUN-CRASH 1\noptions <json>\n"
    std::size_t headerLength = 0;
    CrashCallback onCrash = nullptr;
    struct sigaction previous[kSignals.size()] = {};
    bool installed = false;
};

HandlerState g_state;
std::atomic<int> g_handling{0};
// Room to run the handler on when the crash is a stack overflow.
alignas(16) char g_alternateStack[64 * 1024];

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    default: return "SIGNAL";
    }
}

// Async-signal-safe text helpers: no allocation, no locale, no stdio.
std::size_t appendText(char *buffer, std::size_t size, std::size_t used, const char *text)
{
    while (*text && used + 1 < size)
        buffer[used++] = *text++;
    buffer[used] = '\0';
    return used;
}

std::size_t appendNumber(char *buffer, std::size_t size, std::size_t used, unsigned long long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    while (count && used + 1 < size)
        buffer[used++] = digits[--count];
    buffer[used] = '\0';
    return used;
}

void writeAll(int fd, const char *data, std::size_t length)
{
    while (length) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeLine(int fd, const char *key, unsigned long long value)
{
    char line[64];
    std::size_t used = appendText(line, sizeof line, 0, key);
    used = appendText(line, sizeof line, used, " ");
    used = appendNumber(line, sizeof line, used, value);
    used = appendText(line, sizeof line, used, "\n");
    writeAll(fd, line, used);
}

// Writes "<reports>/<time>-<pid>-<signal>.crash" through a ".tmp" name, so the uploader
// never reads a report that is still being written.
void writeReport(int signal)
{
    const unsigned long long now = static_cast<unsigned long long>(::time(nullptr));
    const unsigned long long pid = static_cast<unsigned long long>(::getpid());
    char path[64];
    std::size_t used = appendNumber(path, sizeof path, 0, now);
    used = appendText(path, sizeof path, used, "-");
    used = appendNumber(path, sizeof path, used, pid);
    used = appendText(path, sizeof path, used, "-");
    used = appendNumber(path, sizeof path, used, static_cast<unsigned long long>(signal));
    used = appendText(path, sizeof path, used, ".crash");
    char temporary[80];
    appendText(temporary, sizeof temporary, appendText(temporary, sizeof temporary, 0, path), ".tmp");

    const int fd = ::openat(g_state.reportsDir, temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_state.header, g_state.headerLength);
    writeLine(fd, "signal", static_cast<unsigned long long>(signal));
    char nameLine[32];
    const std::size_t nameLength =
        appendText(nameLine, sizeof nameLine, appendText(nameLine, sizeof nameLine, 0, "name "), signalName(signal));
    writeAll(fd, nameLine, nameLength);
    writeAll(fd, "\n", 1);
    writeLine(fd, "pid", pid);
    writeLine(fd, "thread", static_cast<unsigned long long>(::syscall(SYS_gettid)));
    writeLine(fd, "time", now);
    writeAll(fd, "frames\n", 7);
    void *frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);  // writes to fd directly, without malloc
    writeAll(fd, "end\n", 4);
    ::fsync(fd);
    ::close(fd);
    ::renameat(g_state.reportsDir, temporary, g_state.reportsDir, path);
}

void onFatalSignal(int signal, siginfo_t *, void *)
{
    // A second fatal signal while a report is written (or in another thread) only ends the process.
    if (g_handling.exchange(1) == 0) {
        const int savedErrno = errno;
        if (!g_state.onCrash || g_state.onCrash(signal))
            writeReport(signal);
        errno = savedErrno;
    }
    // The default action, so the process ends with its signal as it would have without us:
    // a fault re-occurs on return, a sent signal is raised again (blocked until we return).
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

QJsonObject optionsRecord(const Options &options)
{
    return QJsonObject{{QStringLiteral("dsn"), options.dsn},
                       {QStringLiteral("database_path"), options.databasePath},
                       {QStringLiteral("environment"), options.environment},
                       {QStringLiteral("release"), options.release},
                       {QStringLiteral("attachment"), options.attachment},
                       {QStringLiteral("user"), QJsonObject{{QStringLiteral("ip_address"), options.userIpAddress},
                                                            {QStringLiteral("username"), options.userName}}}};
}

bool prepareHandlerState(const Options &options, int reportsFd)
{
    const QByteArray header = "KESTRUN-CRASH 1\noptions "
                              + QJsonDocument(optionsRecord(options)).toJson(QJsonDocument::Compact) + '\n';
    if (header.size() >= static_cast<int>(sizeof g_state.header))
        return false;
    if (g_state.reportsDir >= 0)
        ::close(g_state.reportsDir);
    g_state.reportsDir = reportsFd;
    std::memcpy(g_state.header, header.constData(), static_cast<std::size_t>(header.size()) + 1);
    g_state.headerLength = static_cast<std::size_t>(header.size());
    g_state.onCrash = options.onCrash;
    return true;
}

} // namespace

QString reportsDir(const QString &databasePath)
{
    return databasePath + QStringLiteral("/reports");
}

Options launcherOptions(const QString &dataDir, const QString &logFile, const QString &deviceId,
                        CrashCallback onCrash)
{
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    Options options;
    options.dsn = QString::fromUtf8(qCommon::isAreaCN() ? KESTRUN_CRASH_DSN_MAINLAND : KESTRUN_CRASH_DSN_OTHER);
    options.databasePath = dataDir + QStringLiteral("/sentry-native");
    options.environment = core.hostEnv == 2 ? QStringLiteral("Prod") : QStringLiteral("Test");
    options.release = QStringLiteral(KESTRUN_VERSION);
    options.attachment = logFile;
    options.userName = deviceId;
    options.onCrash = onCrash;
    return options;
}

int openReportsDir(const QString &databasePath)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    const int database = ::open(QFile::encodeName(databasePath).constData(), flags);
    if (database < 0)
        return -1;
    const int reports = ::openat(database, "reports", flags);
    const int saved = errno;
    ::close(database);
    errno = saved;
    return reports;
}

bool init(const Options &options)
{
    if (g_state.installed)
        return false;
    // Made only where no link stands in the way: a folder of another program is never ours.
    const QString reports = reportsDir(options.databasePath);
    for (const QString &dir : {options.databasePath, reports}) {
        if (QFileInfo(dir).isSymLink()) {
            qWarning() << "crash reporting not started:" << dir << "is a link";
            return false;
        }
    }
    if (!QDir().mkpath(reports))
        return false;
    const int reportsFd = openReportsDir(options.databasePath);
    if (reportsFd < 0) {
        qWarning() << "crash reporting not started: cannot open" << reports << std::strerror(errno);
        return false;
    }
    QSaveFile record(options.databasePath + QStringLiteral("/options.json"));
    if (record.open(QIODevice::WriteOnly)) {
        record.write(QJsonDocument(optionsRecord(options)).toJson());
        record.commit();
    }
    if (!prepareHandlerState(options, reportsFd)) {
        ::close(reportsFd);
        return false;
    }

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void *warmUp[4];
    ::backtrace(warmUp, 4);

    stack_t stack = {};
    stack.ss_sp = g_alternateStack;
    stack.ss_size = sizeof g_alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    g_state.installed = true;
    return true;
}

void close()
{
    if (!g_state.installed)
        return;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    g_state.installed = false;
}

} // namespace crashReporter
