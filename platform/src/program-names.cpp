/*
 * Turns a Windows program name into a local file name through a fixed table, ignoring case.
 */
#include "platform/program-names.h"

#include "store-file.h"

namespace platform {

std::string programFileName(const std::string &windowsName)
{
    struct Entry
    {
        const char *windowsName;
        const char *fileName;
    };
    static const Entry table[] = {
        {"launcher.exe", "launcher"},
        {"kestrun.exe", "kestrun"},
    };
    for (const Entry &entry : table) {
        if (detail::equalsFolded(windowsName, entry.windowsName))
            return entry.fileName;
    }
    // Only whole names match, so "other.exe" or "dir\launcher.exe" comes back unchanged, extension
    // included.
    return windowsName;
}

} // namespace platform
