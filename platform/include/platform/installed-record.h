#pragma once

// The record of what the game's packages brought below the game directory
// ("installed-files.txt" in it): the launcher's mark on its first line, then one entry a
// line, relative to the game directory with '/' separators, a directory ending in '/'. The
// launcher adds a package's entries before it extracts the package, and names there too
// what it keeps of its own in the download cache (a package, an extraction's scratch
// folder); a removal of the game removes what the record names and nothing else (see
// game-removal.h). A list of the same name without the mark is another program's (or an
// earlier launcher's, which wrote none: the two cannot be told apart), never the game's
// record. Plain C++17, no files: the text only.

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace platform {

inline constexpr const char *kInstalledRecordName = "installed-files.txt";
// The first line of every record the launcher writes.
inline constexpr const char *kInstalledRecordMark = "# kestrun installed files, version 1";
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

enum class RecordParse {
    Ok,
    NotMarked,      // no mark on its first line: not the launcher's record
    TooManyEntries  // more than maxEntries entries
};

// Reads the record's text into `record`: the mark required on the first line, each line
// after it cleaned, lines that name no place below the directory skipped and counted in
// `skipped`. A line whose last part is empty, "." or ".." ("a/", "a/.", "a/b/..") names a
// directory (or, cleaned to nothing, no place), never a file. Anything but Ok leaves
// `record` empty.
RecordParse parseInstalledRecord(const std::string &text, std::size_t maxEntries, InstalledRecord *record,
                                 std::size_t *skipped);

// The record's text for the entries (clean, a directory with its trailing '/'), the mark first.
std::string installedRecordText(const std::vector<std::string> &entries);

// The text of a reading that is not Ok, as the programs log it.
const char *recordParseText(RecordParse result);

} // namespace platform
