#pragma once

// Directory handles that never follow a link, and what tells two places apart: the device
// and inode of a file, and the mount it belongs to. Shared by the tree removal, the game
// removal and the move of an extracted tree.

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace platform::detail {

struct PlaceIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t mount = 0;   // the mount's id, where the kernel tells it
    bool hasMount = false;
    bool isDirectory = false;
    bool isLink = false;

    bool samePlace(const PlaceIdentity &other) const { return device == other.device && inode == other.inode; }
    // On the same mount: the same device, and the same mount where both are known (a bind
    // mount of the same file system has the device of its source).
    bool sameMount(const PlaceIdentity &other) const
    {
        return device == other.device && (!hasMount || !other.hasMount || mount == other.mount);
    }
};

// The identity of the open file.
bool identityOf(int fd, PlaceIdentity *identity);
// The identity of `name` in the open directory, not following a link there.
bool identityAt(int dirFd, const char *name, PlaceIdentity *identity);

// Opens the directory `name` in the open directory `parentFd` (AT_FDCWD: the working
// directory) for reading, refusing a link there (ELOOP).
int openDirectoryNoFollow(int parentFd, const char *name);

// Opens the directory at the absolute path, every part of it opened without following a
// link: a link anywhere on the way gives -1 with ELOOP. Relative paths give EINVAL. The
// path is cleaned by its text first ("." and empty parts dropped, ".." taking the part
// before it away). When `parentFd` is given it receives an open handle of the directory
// holding it (for the file-system root: the root) and `name` its last part.
int openPathNoFollow(const std::string &path, int *parentFd = nullptr, std::string *name = nullptr);

// The path cleaned by its text as above; empty for a relative path.
std::string cleanAbsolutePath(const std::string &path);

// The parts of a path split at '/', "." and empty parts dropped, ".." taking the part
// before it away. False when a ".." has no part before it to take (the parts then hold
// what is left).
bool cleanParts(const std::string &path, std::vector<std::string> *parts);

// The names in the open directory ("." and ".." left out), read through a handle of its
// own; `error` receives the errno of a listing that failed or stopped (else 0).
std::vector<std::string> listNames(int dirFd, int *error);

} // namespace platform::detail
