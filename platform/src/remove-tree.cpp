#include "platform/remove-tree.h"

#include "dir-handles.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using detail::PlaceIdentity;

void keepFirst(int *firstError, int error)
{
    if (*firstError == 0)
        *firstError = error;
}

// Removes the contents of the open directory (which it takes over and closes); nothing on
// another mount than `top` is entered.
void removeContents(int dirFd, const std::string &dirPath, const PlaceIdentity &top, int *firstError,
                    const RemovedEntry &onEntry)
{
    // Names are read first and removed afterwards: removing while reading may make
    // readdir skip entries.
    int error = 0;
    const std::vector<std::string> names = detail::listNames(dirFd, &error);
    if (error != 0)
        keepFirst(firstError, error);
    const int fd = dirFd;
    for (const std::string &name : names) {
        const std::string path = dirPath + '/' + name;
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                keepFirst(firstError, errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = detail::openDirectoryNoFollow(fd, name.c_str());
            if (child < 0) {
                keepFirst(firstError, errno);
                continue;
            }
            PlaceIdentity identity;
            if (!detail::identityOf(child, &identity) || !identity.sameMount(top)) {
                // Another file system, or another folder mounted here: not ours to empty.
                ::close(child);
                keepFirst(firstError, EXDEV);
                if (onEntry)
                    onEntry(path, false);
                continue;
            }
            removeContents(child, path, top, firstError, onEntry);
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                keepFirst(firstError, errno);
        } else {
            const bool removed = ::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT;
            if (!removed)
                keepFirst(firstError, errno);
            if (onEntry)
                onEntry(path, removed);
        }
    }
    ::close(dirFd);
}

bool fail(int *error, int value)
{
    if (error)
        *error = value;
    return false;
}

// Empties the open directory `fd` (taken over) and removes it as `name` of `parentFd`,
// unless it is the top of another mount than its parent's.
bool removeOpenTree(int parentFd, const std::string &name, int fd, const std::string &displayPath, int *error,
                    const RemovedEntry &onEntry)
{
    PlaceIdentity top;
    PlaceIdentity parent;
    if (!detail::identityOf(fd, &top) || !detail::identityAt(fd, "..", &parent)) {
        const int reason = errno;
        ::close(fd);
        return fail(error, reason);
    }
    if (!top.sameMount(parent)) {
        ::close(fd);
        if (onEntry)
            onEntry(displayPath, false);
        return fail(error, EXDEV);
    }
    int firstError = 0;
    removeContents(fd, displayPath, top, &firstError, onEntry);
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
        keepFirst(&firstError, errno);
        return fail(error, firstError);
    }
    return true;
}

} // namespace

bool removeDirectoryTree(const std::string &path, int *error)
{
    return removeDirectoryTree(path, error, RemovedEntry());
}

bool removeDirectoryTree(const std::string &path, int *error, const RemovedEntry &onEntry)
{
    const int fd = detail::openDirectoryNoFollow(AT_FDCWD, path.c_str());
    if (fd < 0)
        return fail(error, errno);
    return removeOpenTree(AT_FDCWD, path, fd, path, error, onEntry);
}

bool removeDirectoryTreeAt(int parentFd, const std::string &name, const std::string &displayPath, int *error,
                           const RemovedEntry &onEntry)
{
    const int fd = detail::openDirectoryNoFollow(parentFd, name.c_str());
    if (fd < 0)
        return fail(error, errno);
    return removeOpenTree(parentFd, name, fd, displayPath, error, onEntry);
}

} // namespace platform
