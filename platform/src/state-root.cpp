/*
 * Finds the folder where state is kept and the place the running program was started from. Both
 * answers let an environment variable win and otherwise fall back to what the system knows. They
 * are worked out anew on each call, so a changed environment takes effect at once.
 */
#include "platform/state-root.h"

#include "store-file.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

// An unset variable and an empty one look the same to callers.
std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string homeDir()
{
    std::string home = environment("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir)
        home = result->pw_dir;
    return home;
}

std::string readLink(const char *path)
{
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink(path, buffer.data(), buffer.size());
        if (n < 0)
            return {};
        // readlink neither ends the text with a zero nor reports that it was cut. A completely
        // filled buffer may hold a cut path, so 4096 bytes read means another try with 8192.
        if (static_cast<std::size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace

std::string stateRoot()
{
    std::string root = environment("KESTRUN_SYSROOT");
    if (root.empty()) {
        const std::string stateHome = environment("XDG_STATE_HOME");
        // A relative path is passed over, as the XDG rules ask, and the home directory is used:
        // /home/user gives /home/user/.local/state/kestrun-sysroot.
        if (!stateHome.empty() && stateHome.front() == '/') {
            root = stateHome + "/kestrun-sysroot";
        } else {
            const std::string home = homeDir();
            if (home.empty()) {
                detail::logError("no state root: neither KESTRUN_SYSROOT nor a home directory is known");
                return {};
            }
            root = home + "/.local/state/kestrun-sysroot";
        }
    }
    // Callers append "/..." themselves, so "/srv/root//" becomes "/srv/root"; a lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    detail::makePath(root);  // logs when it fails; users of the root then fail in turn
    return root;
}

std::string applicationFilePath()
{
    std::string path = readLink("/proc/self/exe");
    // A program replaced on disk while running (self-update) shows as "path (deleted)".
    static const std::string deleted = " (deleted)";
    // The suffix is cut only when no file has the full name, because a real file may itself end in
    // " (deleted)".
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0
        && ::access(path.c_str(), F_OK) != 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string applicationDir()
{
    std::string dir = environment("KESTRUN_APP_DIR");
    if (!dir.empty()) {
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    dir = applicationFilePath();
    const std::size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return {};
    // "/opt/app/tool" gives "/opt/app"; a program directly in the root gives "/" and not an empty
    // text.
    return slash == 0 ? std::string("/") : dir.substr(0, slash);
}

} // namespace platform
