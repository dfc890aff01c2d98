#pragma once

// The record of what the game's packages brought below the game directory
// ("installed-files.txt" in it): one entry a line, relative to the game directory with '/'
// separators, a directory ending in '/'. The launcher adds a package's entries before it
// extracts the package; a removal of the game removes what the record names and nothing
// else (see game-removal.h). Plain C++17, no files: the text only.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

inline constexpr const char *kInstalledRecordName = "installed-files.txt";
// The largest record read, in bytes, and the most entries it may name.
inline constexpr std::size_t kInstalledRecordMaxBytes = 32u * 1024u * 1024u;
inline constexpr std::size_t kInstalledRecordMaxEntries = 250000;

// A package entry's path as a clean relative path ('\' taken as '/', "." and empty parts
// dropped, ".." taking the part before it away, no trailing '/'), or an empty text when it
// names no place strictly below the directory: empty, ".", absolute, a drive ("C:..."), or
// climbing out with "..".
std::string cleanRelativeEntry(const std::string &path);

struct InstalledRecord
{
    // The entries as recorded (clean, a directory with its trailing '/'), in order.
    std::vector<std::string> entries;
    // Files and links named by the record.
    std::unordered_set<std::string> files;
    // Directories named by the record or lying on the way to one of its entries.
    std::unordered_set<std::string> dirs;

    // Adds one clean line (a directory with its trailing '/').
    void add(const std::string &line);
};

// Reads the record's text into `record`: each line cleaned, lines that name no place below
// the directory skipped and counted in `skipped`. False, with `record` emptied, when it
// names more than `maxEntries` entries.
bool parseInstalledRecord(const std::string &text, std::size_t maxEntries, InstalledRecord *record,
                          std::size_t *skipped);

} // namespace platform
