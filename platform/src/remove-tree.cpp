#include "platform/remove-tree.h"

#include <cerrno>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

void keepFirst(int *firstError, int error)
{
    if (*firstError == 0)
        *firstError = error;
}

int openDirectoryNoFollow(int parentFd, const char *name)
{
    return ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes the contents of the open directory (which it takes over and closes).
void removeContents(int dirFd, const std::string &dirPath, int *firstError, const RemovedEntry &onEntry)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        keepFirst(firstError, errno);
        ::close(dirFd);
        return;
    }
    // Names are read first and removed afterwards: removing while reading may make
    // readdir skip entries.
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        keepFirst(firstError, errno);

    const int fd = ::dirfd(dir);
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                keepFirst(firstError, errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = openDirectoryNoFollow(fd, name.c_str());
            if (child < 0) {
                keepFirst(firstError, errno);
                continue;
            }
            removeContents(child, dirPath + '/' + name, firstError, onEntry);
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                keepFirst(firstError, errno);
        } else {
            const bool removed = ::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT;
            if (!removed)
                keepFirst(firstError, errno);
            if (onEntry)
                onEntry(dirPath + '/' + name, removed);
        }
    }
    ::closedir(dir);
}

} // namespace

bool removeDirectoryTree(const std::string &path, int *error)
{
    return removeDirectoryTree(path, error, RemovedEntry());
}

bool removeDirectoryTree(const std::string &path, int *error, const RemovedEntry &onEntry)
{
    int firstError = 0;
    const int fd = openDirectoryNoFollow(AT_FDCWD, path.c_str());
    if (fd < 0) {
        // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR with O_DIRECTORY on some systems.
        firstError = errno;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            firstError = ELOOP;
        if (error)
            *error = firstError;
        return false;
    }
    removeContents(fd, path, &firstError, onEntry);
    if (::rmdir(path.c_str()) != 0) {
        keepFirst(&firstError, errno);
        if (error)
            *error = firstError;
        return false;
    }
    return true;
}

} // namespace platform
