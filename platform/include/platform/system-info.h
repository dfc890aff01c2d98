#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The user's default locale name as Windows gives it ("zh-cn", "en-us"): LC_ALL, then
// LC_MESSAGES, then LANG, without codeset and modifier, "_" turned into "-", lower case.
// "C", "POSIX" or nothing set gives "".
std::string userDefaultLocaleName();

struct DiskSpace
{
    std::uint64_t freeBytesForCaller = 0;
    std::uint64_t totalBytes = 0;
    std::string root;  // mount point of the volume that holds the path
};

// Free and total space of the volume that would hold `path`: measured on its nearest
// existing ancestor, since the path itself often does not exist yet. False on failure.
bool diskSpace(const std::string &path, DiskSpace *out);

// Writes a text to the debugger output (stderr here).
void debugOutput(const std::string &text);
// Whether the debugger output reaches a person at a terminal (stderr is a terminal here).
bool debugOutputIsTerminal();

} // namespace platform
