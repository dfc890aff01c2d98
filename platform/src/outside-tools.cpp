/*
 * Maps the Windows name of a helper program to the path of the program to start in its place.
 * toolPath normalises the name and asks three sources in turn: the table filled by
 * overrideToolPath, an environment variable, and the built-in location. The table is shared by the
 * threads of the process and guarded by one mutex, while the other sources are looked up without
 * it.
 */
#include "platform/outside-tools.h"

#include "platform/state-root.h"

#include <cstdlib>
#include <map>
#include <mutex>

#include <unistd.h>

namespace platform {

namespace {

// "7za.exe", "7ZA" and "7za" all give "7za".
std::string key(const std::string &windowsName)
{
    std::string name;
    for (const char ch : windowsName)
        name += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
    // Must be longer than four characters, so a bare ".exe" stays as it is and does not become an
    // empty key.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0)
        name.resize(name.size() - 4);
    return name;
}

std::mutex &overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returns a reference to the shared table, so callers hold overrideMutex for as long as they use
// it or an iterator into it.
std::map<std::string, std::string> &overrides()
{
    static std::map<std::string, std::string> table;
    return table;
}

std::string environmentOverride(const std::string &name)
{
    std::string variable = "KESTRUN_TOOL_";
    for (const char ch : name)
        variable += (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A')
                    : ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z')) ? ch
                                                                             : '_';
    const char *value = std::getenv(variable.c_str());
    return value ? std::string(value) : std::string();
}

std::string system7za()
{
    for (const char *candidate : {"/usr/bin/7za", "/usr/lib/p7zip/7za", "/bin/7za", "/usr/local/bin/7za"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return "/usr/bin/7za";  // a start then fails with "not found", which callers report
}

} // namespace

// The variable counts only when it holds an absolute path; otherwise the directory of the running
// application is used. Trailing slashes go, so "/opt/app//" becomes "/opt/app", while "/" stays.
std::string toolsDir()
{
    const char *binDir = std::getenv("KESTRUN_BIN_DIR");
    std::string dir = binDir && *binDir == '/' ? std::string(binDir) : std::string();
    if (dir.empty()) {
        dir = applicationFilePath();
        const std::size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string toolPath(const std::string &windowsName)
{
    const std::string name = key(windowsName);
    {
        std::lock_guard<std::mutex> lock(overrideMutex());
        const auto it = overrides().find(name);
        if (it != overrides().end())
            return it->second;
    }
    // Overrides were looked up first, so they work for other names too; without one, an unknown
    // name gives an empty path.
    if (name != "7za" && name != "taskkill" && name != "netsh" && name != "wmic")
        return {};
    const std::string fromEnvironment = environmentOverride(name);
    if (!fromEnvironment.empty())
        return fromEnvironment;
    if (name == "7za")
        return system7za();
    return toolsDir() + '/' + name;
}

// An empty path removes the override, and toolPath falls back to its other sources.
void overrideToolPath(const std::string &windowsName, const std::string &path)
{
    std::lock_guard<std::mutex> lock(overrideMutex());
    if (path.empty())
        overrides().erase(key(windowsName));
    else
        overrides()[key(windowsName)] = path;
}

} // namespace platform
