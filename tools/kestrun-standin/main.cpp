// Stand-in of kestrun for the bootstrapper's tests: a plain program (no Qt, so a copy runs
// from any directory) that records how it was started and then stays a while.
//
// Every run appends one JSON line to the file named by KESTRUN_STANDIN_RECORD (else
// kestrun-standin-record.jsonl beside the program):
//   {"exe": ..., "cwd": ..., "pid": N, "startMs": N, "appDir": ..., "args": [...]}
// (startMs: milliseconds since the Unix epoch; appDir: KESTRUN_APP_DIR or null).
// KESTRUN_STANDIN_HOLD names a file: the run stays while that file exists (at most
// 120 s, so a forgotten file never leaves it behind). Exit code 0. Started by the
// bootstrapper with a start channel (platform/start-channel.h), it confirms its start at once
// and reports its normal end, as kestrun does. Files beside it play a broken version:
// "standin-no-confirm" (it never confirms), "standin-confirm-late" (it confirms after the
// number of milliseconds the file holds) and "standin-crash" (it ends abnormally, exit code
// 3 without reporting a normal end, right after it confirmed).

#include <platform/start-channel.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char ch : text) {
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (ch < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
                out += escaped;
            } else {
                out += static_cast<char>(ch);
            }
        }
    }
    return out + '"';
}

std::string readLink(const char *path)
{
    char buffer[4096];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

std::string currentDir()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string recordPath(const std::string &exe)
{
    if (const char *path = std::getenv("KESTRUN_STANDIN_RECORD"))
        return path;
    return exe.substr(0, exe.rfind('/') + 1) + "kestrun-standin-record.jsonl";
}

void appendLine(const std::string &path, const std::string &line)
{
    // One write of a whole line with O_APPEND: lines of concurrent runs never mix.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        std::fprintf(stderr, "kestrun-standin: short write to %s\n", path.c_str());
    ::close(fd);
}

bool besideMe(const std::string &dir, const char *name)
{
    return ::access((dir + name).c_str(), F_OK) == 0;
}

long numberIn(const std::string &path)
{
    std::ifstream file(path);
    long value = 0;
    file >> value;
    return value > 0 && value < 600000 ? value : 0;
}

} // namespace

int main(int argc, char **argv)
{
    platform::takeStartChannel();
    const std::string exe = readLink("/proc/self/exe");
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const char *appDir = std::getenv("KESTRUN_APP_DIR");

    std::string line = "{\"exe\":" + jsonString(exe) + ",\"cwd\":" + jsonString(currentDir())
        + ",\"pid\":" + std::to_string(::getpid())
        + ",\"startMs\":" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now).count())
        + ",\"appDir\":" + (appDir ? jsonString(appDir) : std::string("null")) + ",\"args\":[";
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? "," : "") + jsonString(argv[i]);
    line += "]}\n";
    appendLine(recordPath(exe), line);

    // Like kestrun, it confirms its start to the bootstrapper that started it.
    const std::string dir = exe.substr(0, exe.rfind('/') + 1);
    if (!besideMe(dir, "standin-no-confirm")) {
        if (besideMe(dir, "standin-confirm-late"))
            std::this_thread::sleep_for(std::chrono::milliseconds(numberIn(dir + "standin-confirm-late")));
        platform::sendStartReport(platform::StartReport::Confirmed);
    }
    if (besideMe(dir, "standin-crash"))
        ::_exit(3);

    if (const char *hold = std::getenv("KESTRUN_STANDIN_HOLD")) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (::access(hold, F_OK) == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::sendStartReport(platform::StartReport::EndsNormally);
    return 0;
}
