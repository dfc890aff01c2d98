#pragma once

// Small file helpers shared by the stores kept below the state root: a cross-process
// lock, whole-file reads, atomic replacement and a line-safe text escape.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform::detail {

// One line on stderr, prefixed so that it can be told apart from the program's own log.
void logError(const std::string &text);

// Creates a directory with all its parents; true when it exists afterwards.
bool makePath(const std::string &dir);

// An flock held on a lock file for the lifetime of the object. Each object opens the file
// itself, so two threads of one process exclude each other just like two processes.
class FileLock
{
public:
    FileLock(const std::string &path, bool exclusive);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The largest record file read whole: far above anything the stores write.
constexpr std::size_t kMaxRecordFileBytes = 8u << 20;

// Reads a regular file whole. A link (never followed), a FIFO, a device or a directory is
// Failed without waiting on it; a file of more than maxBytes is TooLarge and left unread.
enum class ReadResult { Ok, Missing, Failed, TooLarge };
ReadResult readFile(const std::string &path, std::string *content, std::size_t maxBytes = kMaxRecordFileBytes);

// A file that is there but could not be read whole.
inline bool unreadable(ReadResult result) { return result == ReadResult::Failed || result == ReadResult::TooLarge; }

// Writes all of content to the open descriptor; false on an error.
bool writeAll(int fd, const std::string &content);

// Creates a new file beside `path` for writing, under a name nobody else owns: "<path>.tmp-"
// and a random suffix, made with O_EXCL and never through a link, with the permission bits
// `mode`. Its name goes to *temp. The open descriptor, or -1 with errno set (nothing made).
int createFileBeside(const std::string &path, unsigned mode, std::string *temp);

// The one writer of whole files (the stores' and the small records'): writes content to a
// new file beside path (createFileBeside), flushes it to disk when `sync` is set, and
// renames it over path, so readers see either the old or the new content. No other file
// is opened, truncated or removed, whatever its name. `mayReplace`, when given, is asked
// just before the rename; false leaves path as it is (the new file goes). The caller
// serialises writers of one path.
bool writeFileAtomically(const std::string &path, const std::string &content, bool sync = true,
                         const std::function<bool()> &mayReplace = {});

// Escapes backslash, tab, line breaks and other control bytes, so that any text fits in
// one tab-separated field of one line; unescapeField is its strict inverse.
std::string escapeField(const std::string &text);
bool unescapeField(const std::string &text, std::string *out);

std::vector<std::string> split(const std::string &text, char separator);

// The fields escaped and joined by tabs: one line of a record file, without its line end.
std::string joinFields(const std::vector<std::string> &fields);

// "<state root>/<name>", created when missing: where a record of the machine's state is
// kept. Empty without a state root or when the directory cannot be made.
std::string stateRecordDir(const std::string &name);

// ASCII case folding: key and value names compare the way the registry compares them for
// the names this system uses.
std::string foldCase(std::string text);
bool equalsFolded(const std::string &a, const std::string &b);

} // namespace platform::detail
