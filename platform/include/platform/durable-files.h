#pragma once

// What a launcher update needs of the file system to survive a kill or a power cut: data
// flushed to the disk before the step that depends on it, a file replaced by renaming the
// new one over it (never removed first), a backup made as a second name of the same file.
// Nothing here follows a link.

#include <string>

namespace platform {

// Flushes one regular file (not a link) to the disk; false, with errno in *error, when it
// cannot be opened or flushed.
bool syncFile(const std::string &path, int *error = nullptr);

// Flushes a directory's own entries (names made, renamed or removed in it) to the disk.
bool syncDirectory(const std::string &path, int *error = nullptr);

// Flushes every file and directory below `path` and then `path` itself, never entering a
// link; false when one of them could not be flushed.
bool syncTree(const std::string &path, int *error = nullptr);

// Renames `from` to `to`. With replace, an existing file `to` is replaced in one step (no
// instant without either); without it the rename fails (EEXIST) when `to` exists, whatever
// it is.
bool renameEntry(const std::string &from, const std::string &to, bool replace, int *error = nullptr);

// Makes `copy` a second name of the regular file `path` (a hard link); where the file system
// has none, a copy of it written beside `copy` under a new name of its own ("<copy>.tmp-"
// and a random suffix; no other file is opened or removed) and renamed into place. `copy`
// must not exist.
// The result is flushed to the disk. False, with errno in *error, when `path` is no regular
// file or nothing could be made.
bool linkOrCopyFile(const std::string &path, const std::string &copy, int *error = nullptr);

} // namespace platform
