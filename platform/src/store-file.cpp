/*
 * Holds the file helpers that the stores in this library share: directories, locks, whole-file
 * reads, atomic replacement and a tab-separated record format. A record is built by joinFields,
 * which escapes each field, and taken apart again with split and unescapeField. Replacement writes
 * a temporary file next to the target and renames it over, so readers see the old or the new
 * contents, not a mixture. Failures of file operations are mostly logged here, and callers get a
 * plain result value.
 */
#include "store-file.h"

#include "platform/record-files.h"
#include "platform/state-root.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::detail {

void logError(const std::string &text)
{
    std::fprintf(stderr, "platform: %s\n", text.c_str());
    std::fflush(stderr);
}

bool makePath(const std::string &dir)
{
    if (dir.empty())
        return false;
    // Makes each prefix that ends before a slash, then the whole: "/a/b" makes "/a" and "/a/b".
    // Parts that already exist are passed over.
    for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos != dir.size() && dir[pos] != '/')
            continue;
        const std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            logError("cannot create directory " + part + ": " + std::strerror(errno));
            return false;
        }
    }
    // EEXIST is also reported for a plain file, so only this check proves that the path is a
    // directory.
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Waits until the lock is free. A failure is logged and leaves m_fd at -1, in which case nothing
// is locked.
FileLock::FileLock(const std::string &path, bool exclusive)
{
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // For a lock file that may be read but not written. Without O_CREAT this works only when the
    // file already exists.
    if (m_fd < 0 && (errno == EACCES || errno == EROFS))
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // flock works on any descriptor
    if (m_fd < 0) {
        logError("cannot open lock file " + path + ": " + std::strerror(errno));
        return;
    }
    int rc;
    do
        rc = ::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        logError("cannot lock " + path + ": " + std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the lock
}

ReadResult readFile(const std::string &path, std::string *content, std::size_t maxBytes)
{
    switch (readRecordFile(path, maxBytes, content)) {
    case RecordRead::Ok:
        return ReadResult::Ok;
    // A missing file is an ordinary answer and is not logged, unlike the other failures.
    case RecordRead::Missing:
        return ReadResult::Missing;
    case RecordRead::NotRegular:
        logError("not a regular file, left unread: " + path);
        return ReadResult::Failed;
    case RecordRead::TooLarge:
        logError(path + " holds more than " + std::to_string(maxBytes) + " bytes, left unread");
        return ReadResult::TooLarge;
    case RecordRead::Failed:
        break;
    }
    logError("cannot read " + path + ": " + std::strerror(errno));
    return ReadResult::Failed;
}

bool writeAll(int fd, const std::string &content)
{
    // write may take only part of the data: if 4 of 10 bytes went out, the next round starts at
    // offset 4 with 6 left. Empty content succeeds without a call.
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// 16 hexadecimal digits from the kernel's random source; the clock and the process id
// where that is not available.
std::string randomSuffix()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != sizeof value) {
        // The counter keeps names apart when one process asks twice within the same second, where
        // the id and the clock would repeat.
        static std::uint64_t counter = 0;
        value = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(std::time(nullptr))
                ^ (++counter * 0x9e3779b97f4a7c15ull);
    }
    static const char hex[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the right, four bits at a time, so leading zeros stay and the text always has 16
    // digits.
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = hex[value & 0xf];
    return text;
}

} // namespace

// Returns an open descriptor the caller must close, or -1 with errno set. The file lies in the
// target's directory, hence on the same file system, which rename needs.
int createFileBeside(const std::string &path, unsigned mode, std::string *temp)
{
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        *temp = path + ".tmp-" + randomSuffix();
        // O_EXCL refuses a name that is already taken, even by a dangling link. Only that case is
        // tried again with a new suffix, at most 16 times.
        fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}

bool writeFileAtomically(const std::string &path, const std::string &content, bool sync,
                         const std::function<bool()> &mayReplace)
{
    std::string temp;
    const int fd = createFileBeside(path, 0644, &temp);
    if (fd < 0) {
        logError("cannot write beside " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, content);
    ok = ok && (!sync || ::fdatasync(fd) == 0);
    // close stands first so that it runs even after a failed write; its own failure counts too, as
    // some file systems report write errors only then.
    ok = ::close(fd) == 0 && ok;
    // Asked last, when the new contents are complete and only the rename is left. A refusal
    // removes the temporary file and returns false without a log line.
    if (ok && mayReplace && !mayReplace()) {
        ::unlink(temp.c_str());
        return false;
    }
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // Logging and unlinking may change errno, and callers such as writeShortcut read it after
        // a failure.
        const int error = errno;
        logError("cannot replace " + path + ": " + std::strerror(error));
        ::unlink(temp.c_str());
        errno = error;
        return false;
    }
    return true;
}

std::string escapeField(const std::string &text)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so bytes from 0x80 up do not turn negative and count as control characters;
        // UTF-8 text passes unchanged.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            // Other control bytes become two hex digits: 0x1b is split into 1 and 11 and written
            // as \x1b.
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += hex[c >> 4];
                out += hex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

// Strict, unlike the shortcut reader: a lone backslash at the end, an unknown letter or missing
// hex digits give false, with *out holding what was decoded so far. The output is cleared first,
// so it must not be the input string itself.
bool unescapeField(const std::string &text, std::string *out)
{
    out->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': *out += '\\'; break;
        case 't': *out += '\t'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 'x': {
            // For \x41 the digits 4 and 1 give 4 * 16 + 1 = 65, the letter A. The bounds are
            // checked before each digit is read.
            const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            *out += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own step then moves past the last one.
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Escaping leaves no raw tab or newline inside a field, so splitting the line at tabs finds the
// same borders again. An empty list and a single empty field both give an empty line.
std::string joinFields(const std::vector<std::string> &fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += escapeField(fields[i]);
    }
    return line;
}

// Creates the directory when needed. Empty text means failure and has to be checked before a file
// name is appended, or the path would start at the file system's root.
std::string stateRecordDir(const std::string &name)
{
    const std::string root = stateRoot();
    if (root.empty())
        return {};
    const std::string dir = root + "/" + name;
    return makePath(dir) ? dir : std::string();
}

// Gives one part more than there are separators, empty ones included: "a,,b" has three parts, "a,"
// has two, and empty text has one empty part.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Changes only the ASCII letters, whatever the locale; other bytes, including those of UTF-8
// letters, must match exactly in equalsFolded.
std::string foldCase(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool equalsFolded(const std::string &a, const std::string &b)
{
    return foldCase(a) == foldCase(b);
}

} // namespace platform::detail
