#include "platform/record-files.h"

#include "store-file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RecordRead readRecordFile(const std::string &path, std::size_t maxBytes, std::string *content)
{
    return readRecordFileAt(AT_FDCWD, path, maxBytes, content);
}

RecordRead readRecordFileAt(int dirFd, const std::string &name, std::size_t maxBytes, std::string *content)
{
    content->clear();
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? RecordRead::Missing : RecordRead::Failed;
    if (!S_ISREG(st.st_mode))
        return RecordRead::NotRegular;
    // O_NONBLOCK and O_NOFOLLOW: should the entry be swapped for a FIFO or a link after the
    // look above, the open neither waits for a writer nor follows the link.
    const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? RecordRead::NotRegular : RecordRead::Failed;
    RecordRead result = RecordRead::Ok;
    if (::fstat(fd, &st) != 0) {
        result = RecordRead::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        result = RecordRead::NotRegular;
    } else if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        result = RecordRead::TooLarge;
    } else {
        content->reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = RecordRead::Failed;
                break;
            }
            if (n == 0)
                break;
            if (static_cast<std::size_t>(n) > maxBytes - content->size()) {
                result = RecordRead::TooLarge;  // grew while it was read
                break;
            }
            content->append(buffer, static_cast<std::size_t>(n));
        }
        if (result != RecordRead::Ok)
            content->clear();
    }
    ::close(fd);
    return result;
}

namespace {

bool writeRecord(const std::string &path, const std::string &content, bool flush)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        detail::logError("record not written, not a regular file: " + path);
        return false;
    }
    // A new file of a name of its own renamed over the record: the rename replaces the
    // entry, never writes through it. Looked at again just before the rename: a link put
    // there meanwhile stays untouched.
    return detail::writeFileAtomically(path, content, flush, [&path] {
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
            detail::logError("record not written, not a regular file: " + path);
            return false;
        }
        return true;
    });
}

} // namespace

bool writeRecordFile(const std::string &path, const std::string &content)
{
    return writeRecord(path, content, false);
}

bool writeRecordFileDurably(const std::string &path, const std::string &content)
{
    return writeRecord(path, content, true);
}

} // namespace platform
