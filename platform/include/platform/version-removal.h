#pragma once

// How the launcher removes one of its own version directories from the launcher root, so
// that a removal cut short anywhere leaves nothing that looks like a version and nothing
// that a later run could take for its own by the name alone: the directory is marked as
// the launcher's removal first (the mark flushed to the disk), then renamed out of the
// version names to "<version>.removing" (flushed), then emptied, the mark last. A later
// run finishes a "<version>.removing" only when it carries the mark, or still holds a
// kestrun (what a launcher left that renamed before it marked); any other folder of that
// name is someone else's and stays whole. Nothing here follows a link or enters another
// file system.

#include <string>

namespace platform {

inline const char *const kRemovingSuffix = ".removing";
inline const char *const kRemovalMark = "launcher-removal.mark";

// Removes the directory `name` of the root that way; `stopStep` names the stop point
// between the rename and the emptying (see stop-points.h). An entry already standing under
// the ".removing" name is finished first when it is the launcher's; otherwise it stays and
// the directory is not removed (EEXIST). False, with errno in *error, when the directory
// is not gone.
bool removeVersionDirectory(const std::string &rootDir, const std::string &name, const char *stopStep,
                            int *error = nullptr);

// Whether the root's entry `name` is a removal of the launcher's that was cut short: a real
// directory named "<version>.removing" that carries the mark or holds a kestrun.
bool isOwnRemoval(const std::string &rootDir, const std::string &name);

// Finishes every removal of the launcher's that was cut short in the root; other folders
// named "<version>.removing" stay.
void finishVersionRemovals(const std::string &rootDir);

} // namespace platform
