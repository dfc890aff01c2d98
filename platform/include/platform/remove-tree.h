#pragma once

// Removal of a directory with everything in it that never follows a symbolic link and
// never leaves the file system it starts on: a link inside the tree is removed as a link,
// whatever it points at, and a path that is itself a link is refused (ELOOP). Each level is
// opened relative to its parent without following links, so an entry swapped for a link
// while the removal runs cannot lead it out of the tree. A directory of another mount (a
// mount point, a bind mount of another folder) is not entered and stays (EXDEV), and so
// does a tree that is itself the top of a mount.

#include <functional>
#include <string>

namespace platform {

// Told of every entry of the tree that is not a directory (a file, a link, anything else)
// once its removal was tried, and of every mount point left alone (removed false): its
// path and whether it is gone.
using RemovedEntry = std::function<void(const std::string &path, bool removed)>;

// Removes what can be removed and goes on past entries that cannot (a file without rights,
// a mount point); true when the directory is gone, else false with the first errno in *error.
bool removeDirectoryTree(const std::string &path, int *error = nullptr);
bool removeDirectoryTree(const std::string &path, int *error, const RemovedEntry &onEntry);

// The same for the directory `name` inside the open directory `parentFd`, reached through
// that handle (so no link on the way to it counts); `displayPath` is its path as onEntry is
// told it.
bool removeDirectoryTreeAt(int parentFd, const std::string &name, const std::string &displayPath, int *error,
                           const RemovedEntry &onEntry = RemovedEntry());

} // namespace platform
