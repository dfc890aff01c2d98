/*
 * Removes version directories in steps that a later run can resume. A directory first receives a
 * mark file, is then renamed with the removing suffix, and is emptied with the mark going last
 * before it is removed itself. The suffix and the mark together tell an interrupted removal from a
 * foreign directory of a similar name, which is left alone. Work inside the root goes through open
 * directory descriptors, so a path replaced meanwhile does not redirect it.
 */
#include "platform/version-removal.h"

#include "dir-handles.h"
#include "platform/program-names.h"
#include "platform/remove-tree.h"
#include "platform/stop-points.h"
#include "platform/version-order.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Stores the code only when the caller passed a pointer, and returns false so that callers can
// fail in one statement.
bool fail(int *error, int value)
{
    if (error)
        *error = value;
    return false;
}

class Handle
{
public:
    explicit Handle(int fd = -1) : m_fd(fd) {}
    ~Handle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool isRegularAt(int dirFd, const char *name)
{
    struct stat st {};
    return ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

// The part before the suffix must itself be a version name, so the bare suffix or another word in
// front of it does not qualify.
bool hasRemovingName(const std::string &name)
{
    const std::string suffix = kRemovingSuffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0
        && launcherversion::isVersionName(std::string_view(name).substr(0, name.size() - suffix.size()));
}

// The directory `name` of the open root, opened without following a link, when it is on
// the root's own file system.
int openOwnDirectory(int rootFd, const std::string &name, int *error)
{
    const int fd = detail::openDirectoryNoFollow(rootFd, name.c_str());
    if (fd < 0) {
        fail(error, errno);
        return -1;
    }
    // A directory on another mount than the root is refused with EXDEV, so emptying it cannot
    // reach into a file system mounted there.
    detail::PlaceIdentity top;
    detail::PlaceIdentity root;
    if (!detail::identityOf(fd, &top) || !detail::identityOf(rootFd, &root) || !top.sameMount(root)) {
        ::close(fd);
        fail(error, EXDEV);
        return -1;
    }
    return fd;
}

// Either file is enough: the mark itself or the launcher program. Both must be regular files, so a
// link of that name does not count.
bool carriesMark(int dirFd)
{
    return isRegularAt(dirFd, kRemovalMark) || isRegularAt(dirFd, programFileName("kestrun.exe").c_str());
}

// Empties the directory `name` of the root, the mark last, and removes it.
bool emptyAndRemove(int rootFd, const std::string &rootDir, const std::string &name, int *error)
{
    Handle dir(openOwnDirectory(rootFd, name, error));
    if (!dir.valid())
        return false;
    // Only the first error is kept, and the loop goes on after it, so one stubborn entry does not
    // stop the rest from being removed.
    int firstError = 0;
    const std::vector<std::string> names = detail::listNames(dir.get(), &firstError);
    const std::string displayDir = rootDir + '/' + name;
    for (const std::string &entry : names) {
        if (entry == kRemovalMark)
            continue;
        struct stat st {};
        if (::fstatat(dir.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT && firstError == 0)
                firstError = errno;
            continue;
        }
        int entryError = 0;
        // An entry that has vanished by the time of unlinkat counts as removed. Directories go
        // through the recursive helper, which reports its own error code.
        const bool removed = S_ISDIR(st.st_mode)
            ? removeDirectoryTreeAt(dir.get(), entry, displayDir + '/' + entry, &entryError)
            : (::unlinkat(dir.get(), entry.c_str(), 0) == 0 || (entryError = errno) == ENOENT);
        if (!removed && firstError == 0)
            firstError = entryError;
    }
    if (firstError != 0)
        return fail(error, firstError);  // the mark stays: a later run goes on
    if (::unlinkat(dir.get(), kRemovalMark, 0) != 0 && errno != ENOENT)
        return fail(error, errno);
    if (::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR) != 0)
        return fail(error, errno);
    return true;
}

bool markDirectory(int rootFd, const std::string &name, int *error)
{
    Handle dir(openOwnDirectory(rootFd, name, error));
    if (!dir.valid())
        return false;
    Handle mark(::openat(dir.get(), kRemovalMark, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!mark.valid())
        return fail(error, errno);
    // O_NOFOLLOW refuses only a symbolic link, so the type of whatever was opened is checked on
    // the descriptor.
    struct stat st {};
    if (::fstat(mark.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(error, EINVAL);
    // The mark's contents and its directory entry both reach the disk before the caller renames
    // the directory; otherwise a crash could leave the new name without its mark.
    if (::fsync(mark.get()) != 0 || ::fsync(dir.get()) != 0)
        return fail(error, errno);
    return true;
}

bool isOwnRemovalAt(int rootFd, const std::string &name)
{
    if (!hasRemovingName(name))
        return false;
    int error = 0;
    Handle dir(openOwnDirectory(rootFd, name, &error));
    return dir.valid() && carriesMark(dir.get());
}

} // namespace

// On success neither the version name nor its renamed form is left. Returns false at the first
// step that fails, with its errno value in error. A failure after the rename leaves the directory
// under the removing name.
bool removeVersionDirectory(const std::string &rootDir, const std::string &name, const char *stopStep, int *error)
{
    Handle root(::open(rootDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return fail(error, errno);
    const std::string renamed = name + kRemovingSuffix;
    struct stat st {};
    if (::fstatat(root.get(), renamed.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // The launcher's own is finished first; anything else of that name stays.
        if (!isOwnRemovalAt(root.get(), renamed)) {
            std::fprintf(stderr, "%s/%s is not the launcher's: %s stays\n", rootDir.c_str(), renamed.c_str(),
                         name.c_str());
            return fail(error, EEXIST);
        }
        // Clears the target name, without which the rename below would fail with EEXIST.
        if (!emptyAndRemove(root.get(), rootDir, renamed, error))
            return false;
    }
    if (!markDirectory(root.get(), name, error))
        return false;
    // RENAME_NOREPLACE: whatever took the name meanwhile is not replaced.
    if (::syscall(SYS_renameat2, root.get(), name.c_str(), root.get(), renamed.c_str(), 1U) != 0)
        return fail(error, errno);
    // Makes the rename durable before any content is deleted, so a half-emptied directory is not
    // found under its version name after a crash.
    if (::fsync(root.get()) != 0)
        return fail(error, errno);
    if (stopStep)
        stopPoint(stopStep);
    return emptyAndRemove(root.get(), rootDir, renamed, error);
}

bool isOwnRemoval(const std::string &rootDir, const std::string &name)
{
    Handle root(::open(rootDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return root.valid() && isOwnRemovalAt(root.get(), name);
}

// A failed removal is reported and the loop moves on to the next name. An unreadable root ends the
// call silently.
void finishVersionRemovals(const std::string &rootDir)
{
    Handle root(::open(rootDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return;
    int error = 0;
    for (const std::string &name : detail::listNames(root.get(), &error)) {
        if (!hasRemovingName(name))
            continue;
        if (!isOwnRemovalAt(root.get(), name)) {
            std::fprintf(stderr, "%s/%s is not the launcher's removal: it stays\n", rootDir.c_str(), name.c_str());
            continue;
        }
        int removeError = 0;
        if (!emptyAndRemove(root.get(), rootDir, name, &removeError))
            std::fprintf(stderr, "cannot remove all of %s/%s: %s\n", rootDir.c_str(), name.c_str(),
                         std::strerror(removeError));
    }
    ::fsync(root.get());
}

} // namespace platform
