/*
 * Reads the default locale from the environment, reports disk space for a path, and writes debug
 * text to stderr. The disk query climbs from the given path to its nearest existing ancestor,
 * takes the sizes from statvfs, and passes the canonical path and its device number to the mount
 * table lookup in /proc/self/mountinfo. The functions share no state of their own, so they need no
 * set-up and no order of calls.
 */
#include "platform/system-info.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

namespace platform {

// The first variable that is set and not empty decides, even when its value is rejected
// afterwards. "de_DE.UTF-8@euro" is cut to "de_DE" and returned as "de-de"; "C.UTF-8" is cut to
// "C" and gives an empty string.
std::string userDefaultLocaleName()
{
    std::string name;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    name = name.substr(0, name.find_first_of(".@"));  // codeset and modifier
    if (name == "C" || name == "POSIX" || name.size() > 84)
        return {};
    for (char &c : name) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return {};  // not a locale name (a path, say)
    }
    return name;
}

namespace {

std::string unescapeMountPath(const std::string &text)  // mountinfo writes " " as "\040"
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it is copied as it stands.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string octal = text.substr(i + 1, 3);
            if (octal.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::strtol(octal.c_str(), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Compares whole path components: "/home" is a prefix of "/home/a" but not of "/homework". "/" is
// a case of its own, since the character after it is not another slash.
bool isPathPrefix(const std::string &prefix, const std::string &path)
{
    return prefix == "/"
           || (path.compare(0, prefix.size(), prefix) == 0 && (path.size() == prefix.size() || path[prefix.size()] == '/'));
}

// Mount point of a canonical path: the longest mount point above it, preferring mounts of
// the path's own device (a mount point shadowed by a later mount above it has another one).
std::string mountPoint(const std::string &path, dev_t device)
{
    std::ifstream mountinfo("/proc/self/mountinfo");
    std::string line, best = "/";
    bool bestOnDevice = false;
    while (std::getline(mountinfo, line)) {
        std::istringstream fields(line);
        std::string id, parent, majorMinor, source, target;
        if (!(fields >> id >> parent >> majorMinor >> source >> target))
            continue;
        target = unescapeMountPath(target);
        if (!isPathPrefix(target, path))
            continue;
        unsigned major = 0, minor = 0;
        const bool onDevice = std::sscanf(majorMinor.c_str(), "%u:%u", &major, &minor) == 2
                              && makedev(major, minor) == device;
        // A mount on the path's device beats any mount on another device, whatever their lengths.
        // Within the same class the longer target wins, and >= lets a later line replace an equal
        // one, because a later mount on the same point covers the earlier.
        if ((onDevice && !bestOnDevice) || (onDevice == bestOnDevice && target.size() >= best.size())) {
            best = target;
            bestOnDevice = onDevice;
        }
    }
    return best;
}

} // namespace

bool diskSpace(const std::string &path, DiskSpace *out)
{
    if (!out || path.empty())
        return false;
    std::string existing = path;
    if (existing.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return false;
        existing = std::string(cwd) + '/' + existing;
    }
    struct stat st {};
    while (::stat(existing.c_str(), &st) != 0) {
        // Trailing slashes are skipped before the last component is cut, so "/a/b//" becomes "/a"
        // and then "/". The loop ends there at the latest.
        const std::size_t slash = existing.find_last_of('/', existing.find_last_not_of('/'));
        if (slash == std::string::npos || existing == "/")
            return false;
        existing = slash == 0 ? std::string("/") : existing.substr(0, slash);
    }
    struct statvfs vfs {};
    if (::statvfs(existing.c_str(), &vfs) != 0)
        return false;
    char *canonical = ::realpath(existing.c_str(), nullptr);
    const std::string real = canonical ? canonical : existing;
    std::free(canonical);
    // f_bavail leaves out the blocks reserved for privileged users. The cast comes first so that
    // the product is computed in 64 bits.
    out->freeBytesForCaller = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    out->totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    out->root = mountPoint(real, st.st_dev);
    return true;
}

void debugOutput(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n')
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

bool debugOutputIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace platform
