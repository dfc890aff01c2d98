/*
 * Opens, lists and compares directories through handles, with links refused rather than followed.
 * Paths are first cleaned by their text in cleanParts, then walked one part at a time through
 * openNoFollow, each part relative to the handle of the one before. What tells two places apart
 * comes from identityFromStatx, which also lets openNoFollow recognise a link. The openers report
 * failure as -1 with errno, so errno is kept across the close calls in between; a returned
 * descriptor belongs to the caller.
 */
#include "dir-handles.h"

#include <cerrno>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::detail {

namespace {

bool identityFromStatx(int dirFd, const char *name, int flags, PlaceIdentity *identity)
{
    struct statx st {};
    if (::statx(dirFd, name, flags | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_MNT_ID, &st) != 0)
        return false;
    identity->device = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity->inode = static_cast<ino_t>(st.stx_ino);
    // The kernel sets this bit only when it filled in the mount id. Without it the id stays 0 and
    // sameMount goes by the device alone.
    identity->hasMount = (st.stx_mask & STATX_MNT_ID) != 0;
    identity->mount = identity->hasMount ? st.stx_mnt_id : 0;
    identity->isDirectory = S_ISDIR(st.stx_mode);
    identity->isLink = S_ISLNK(st.stx_mode);
    return true;
}

// O_NOFOLLOW and O_DIRECTORY on a link give ELOOP, or ENOTDIR (with O_PATH, and on some
// systems): a link is always told as ELOOP.
int openNoFollow(int parentFd, const char *name, int mode)
{
    const int fd = ::openat(parentFd, name, mode | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOTDIR) {
        PlaceIdentity identity;
        // The look at the entry may overwrite errno, so both outcomes set it again.
        if (identityFromStatx(parentFd, name, AT_SYMLINK_NOFOLLOW, &identity) && identity.isLink)
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return fd;
}

} // namespace

// Works on the text alone: "/a/./b//../c" gives "a", "c", as ".." takes "b" away. "../x" leaves
// "x" and answers false.
bool cleanParts(const std::string &path, std::vector<std::string> *parts)
{
    parts->clear();
    bool inside = true;
    std::size_t start = 0;
    // With <= an empty path still makes one round, with an empty part that is dropped; start then
    // lies past the end and the loop stops.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (parts->empty())
                inside = false;
            else
                parts->pop_back();
        } else if (!part.empty() && part != ".") {
            parts->push_back(part);
        }
        start = end + 1;
    }
    return inside;
}

std::vector<std::string> listNames(int dirFd, int *error)
{
    std::vector<std::string> names;
    *error = 0;
    // Opening "." gives a read position of its own, which a dup would share with dirFd. After
    // fdopendir succeeds, closedir closes this descriptor too.
    const int copy = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        *error = errno;
        if (copy >= 0)
            ::close(copy);
        return names;
    }
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
        // readdir gives null at the end and on failure alike, so errno must be 0 before each call.
        errno = 0;
    }
    *error = errno;
    ::closedir(dir);
    return names;
}

bool identityOf(int fd, PlaceIdentity *identity)
{
    return identityFromStatx(fd, "", AT_EMPTY_PATH, identity);
}

bool identityAt(int dirFd, const char *name, PlaceIdentity *identity)
{
    return identityFromStatx(dirFd, name, AT_SYMLINK_NOFOLLOW, identity);
}

int openDirectoryNoFollow(int parentFd, const char *name)
{
    return openNoFollow(parentFd, name, O_RDONLY);
}

std::string cleanAbsolutePath(const std::string &path)
{
    if (path.empty() || path.front() != '/')
        return {};
    std::vector<std::string> parts;
    cleanParts(path, &parts);  // ".." at the root stays at the root
    std::string clean;
    for (const std::string &part : parts)
        clean += '/' + part;
    return clean.empty() ? std::string("/") : clean;
}

// A part that a later ".." takes away is never opened, so it need not exist.
int openPathNoFollow(const std::string &path, int *parentFd, std::string *name)
{
    if (parentFd)
        *parentFd = -1;
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> parts;
    cleanParts(path, &parts);
    // The parts on the way are opened for the walk only (O_PATH needs no read right).
    int current = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return -1;
    // For "/a/b/c" this opens "a" and "b"; "c" is opened for reading below. Written as i + 1 so
    // that an empty list, the root, does not wrap below zero.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = openNoFollow(current, parts[i].c_str(), O_PATH);
        const int error = errno;
        ::close(current);
        if (next < 0) {
            errno = error;
            return -1;
        }
        current = next;
    }
    const char *last = parts.empty() ? "." : parts.back().c_str();
    const int fd = openDirectoryNoFollow(current, last);
    const int error = errno;
    // The handle of the holding directory passes to the caller only on success and when asked for;
    // otherwise it is closed here.
    if (fd < 0 || !parentFd) {
        ::close(current);
    } else {
        *parentFd = current;
        if (name)
            *name = parts.empty() ? std::string(".") : parts.back();
    }
    errno = error;
    return fd;
}

} // namespace platform::detail
