#include "platform/named-mutex.h"

#include "platform/state-root.h"
#include "store-file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// A named mutex is the file "<state root>/named/<escaped name>.lock". Every open handle
// holds a shared flock on it, so the kernel drops the hold when the process ends, also
// after kill -9. The mutex exists while an exclusive flock cannot be taken. Opening and
// probing run under the exclusive ".guard" lock of the directory, which makes "take it,
// see whether someone else holds it" one step: two starters at the same moment cannot
// both see themselves as the first, and a lock file is removed only when nobody holds it.

namespace platform {

namespace {

std::string mutexDir()
{
    const std::string root = stateRoot();
    if (root.empty())
        return {};
    const std::string dir = root + "/named";
    return detail::makePath(dir) ? dir : std::string();
}

// Mutex names may hold any character ("Global\x", "a/b"); the file name keeps the safe ones
// and writes the others as %XX. Very long names end in a hash of the whole name.
std::string fileName(const std::string &name)
{
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                           || c == '_' || (c == '.' && !out.empty());
        if (plain) {
            out += ch;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    if (out.size() > 200) {
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (const char ch : name)
            hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(hash));
        out = out.substr(0, 120) + suffix;
    }
    return out + ".lock";
}

int lockFile(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

NamedMutex::NamedMutex(std::string name, int fd) : m_name(std::move(name)), m_fd(fd) {}

NamedMutex::~NamedMutex()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    exists(m_name);  // removes the file when this was the last handle
}

std::unique_ptr<NamedMutex> NamedMutex::openOrCreate(const std::string &name, bool *existed)
{
    if (existed)
        *existed = false;
    if (name.empty())  // an unnamed mutex is never shared
        return std::unique_ptr<NamedMutex>(new NamedMutex(name, -1));
    const std::string dir = mutexDir();
    if (dir.empty())
        return nullptr;
    detail::FileLock guard(dir + "/.guard", true);
    if (!guard.locked())
        return nullptr;
    const std::string path = dir + '/' + fileName(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        detail::logError("cannot open named mutex " + path + ": " + std::strerror(errno));
        return nullptr;
    }
    const bool first = lockFile(fd, LOCK_EX | LOCK_NB) == 0;
    // Turning the probe into the shared hold is not atomic, but every prober waits for the guard.
    if (lockFile(fd, LOCK_SH) != 0) {
        detail::logError("cannot hold named mutex " + path + ": " + std::strerror(errno));
        ::close(fd);
        return nullptr;
    }
    if (existed)
        *existed = !first;
    return std::unique_ptr<NamedMutex>(new NamedMutex(name, fd));
}

bool NamedMutex::exists(const std::string &name)
{
    if (name.empty())
        return false;
    const std::string dir = mutexDir();
    if (dir.empty())
        return false;
    detail::FileLock guard(dir + "/.guard", true);
    if (!guard.locked())
        return false;
    const std::string path = dir + '/' + fileName(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const int rc = lockFile(fd, LOCK_EX | LOCK_NB);
    const bool held = rc != 0 && errno == EWOULDBLOCK;
    if (rc == 0)
        ::unlink(path.c_str());  // left by handles that are all gone
    else if (!held)
        detail::logError("cannot probe named mutex " + path + ": " + std::strerror(errno));
    ::close(fd);
    return held;
}

} // namespace platform
