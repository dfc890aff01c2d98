/*
 * Flushes files, directories and whole trees to the disk, and gives files a new name without
 * touching an existing one unless replacement is asked for. The sync functions open their path,
 * refusing a link as its last part, and hand the descriptor on to syncDescriptor or syncBelow,
 * which close it. linkOrCopyFile builds on these and on renameEntry. Failures come back as false,
 * with the errno passed through fail.
 */
#include "platform/durable-files.h"

#include "store-file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool fail(int *error, int code)
{
    if (error)
        *error = code;
    return false;
}

// Takes over fd and closes it in either case; errno is read before close can change it.
bool syncDescriptor(int fd, int *error)
{
    const bool ok = ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    return ok || fail(error, code);
}

// Flushes what the directory `fd` holds, then the directory; takes over `fd`.
bool syncBelow(int fd, int *error)
{
    bool ok = true;
    // closedir closes the duplicate, while fd itself stays open for fstatat, openat and the flush
    // at the end.
    const int listed = ::dup(fd);
    DIR *dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        const int code = errno;
        if (listed >= 0)
            ::close(listed);
        ok = fail(error, code);
    } else {
        for (;;) {
            // The end of the listing and a failed read both give no entry: only errno tells
            // them apart, and a listing cut short has not flushed what it did not reach.
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    ok = fail(error, errno);
                break;
            }
            const char *name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            struct stat st {};
            if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                // A failure is noted and the walk goes on, so the other entries are still flushed;
                // *error ends up with the last failure.
                ok = fail(error, errno) && ok;
                continue;
            }
            if (S_ISDIR(st.st_mode)) {
                const int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                // The call stands left of "&& ok", so an earlier failure does not skip this
                // subtree.
                ok = (child >= 0 ? syncBelow(child, error) : fail(error, errno)) && ok;
            } else if (S_ISREG(st.st_mode)) {
                // Should the entry have become a pipe since fstatat, O_NONBLOCK keeps the open
                // from waiting for a writer. Links and special files are not opened at all.
                const int file = ::openat(fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                ok = (file >= 0 ? syncDescriptor(file, error) : fail(error, errno)) && ok;
            }
        }
        ::closedir(dir);
    }
    // The directory comes after its contents, and the call stands first so that fd is closed even
    // when something below failed.
    return syncDescriptor(fd, error) && ok;
}

} // namespace

bool syncFile(const std::string &path, int *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, EINVAL);
    }
    return syncDescriptor(fd, error);
}

bool syncDirectory(const std::string &path, int *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    return syncDescriptor(fd, error);
}

bool syncTree(const std::string &path, int *error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    return syncBelow(fd, error);
}

// The new name is not flushed here; syncDirectory on the holding directory does that. Without
// replace, an existing target gives EEXIST.
bool renameEntry(const std::string &from, const std::string &to, bool replace, int *error)
{
    if (replace) {
        if (::rename(from.c_str(), to.c_str()) == 0)
            return true;
        return fail(error, errno);
    }
    // The check and the rename are one step.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    return fail(error, errno);
}

bool linkOrCopyFile(const std::string &path, const std::string &copy, int *error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return fail(error, errno);
    if (!S_ISREG(st.st_mode))
        return fail(error, EINVAL);
    // A hard link shares the data of path, so nothing is copied and one flush of the file is
    // enough.
    if (::link(path.c_str(), copy.c_str()) == 0)
        return syncFile(copy, error);
    // A taken name is final; any other failure of link leads to the copy.
    if (errno == EEXIST)
        return fail(error, EEXIST);
    // No second name on this file system: a copy, complete and flushed before it takes the
    // name. It is written under a name of its own, so no file of someone else's is touched.
    const int in = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return fail(error, errno);
    // Checked again on the open file, since path may name something else by now. Its mode is the
    // one handed on.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return fail(error, EINVAL);
    }
    std::string temp;
    const int out = detail::createFileBeside(copy, st.st_mode & 07777, &temp);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        return fail(error, code);
    }
    bool ok = true;
    int code = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0) {
                ok = false;
                code = errno;
            }
            break;
        }
        // Cleared so that a failed write that sets no errno is told as EIO, not as some older
        // error.
        errno = 0;
        if (!detail::writeAll(out, std::string(buffer, static_cast<std::size_t>(n)))) {
            ok = false;
            code = errno != 0 ? errno : EIO;
            break;
        }
    }
    ::close(in);
    // The flush must come before the rename, or a power cut could leave the final name on
    // incomplete data.
    if (ok && ::fsync(out) != 0) {
        ok = false;
        code = errno;
    }
    ::close(out);
    // If copy has appeared in the meantime, it stays and the code becomes EEXIST.
    if (ok && !renameEntry(temp, copy, false, &code))
        ok = false;
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(error, code);
    }
    return true;
}

} // namespace platform
