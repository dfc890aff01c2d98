#pragma once

#include <cstddef>
#include <string>

// The small records a program keeps beside itself and the game (a package name, a pid, a
// version mark, a list of downloads): read only from a regular file of bounded size and
// never written through a link. A link, a FIFO, a device or a directory in a record's
// place is refused: opening a FIFO would block the reader for good, and a link would lead
// a read or a write to a file the program never made.
namespace platform {

enum class RecordRead {
    Ok,          // content holds the whole file
    Missing,     // nothing by that name
    NotRegular,  // a link, a FIFO, a device, a directory...
    TooLarge,    // more than the bound
    Failed       // could not be opened or read
};

// Reads the record at `path` into `content` when it is a regular file (not a link) of at
// most `maxBytes` bytes. Never blocks on a FIFO or a device. `content` is cleared unless Ok.
RecordRead readRecordFile(const std::string &path, std::size_t maxBytes, std::string *content);
// The same for the entry `name` of the open directory `dirFd`, reached through that handle.
RecordRead readRecordFileAt(int dirFd, const std::string &name, std::size_t maxBytes, std::string *content);

// Replaces the record at `path` with `content` as a whole (a new file of a name nobody else
// owns, renamed into place), unless something other than a regular file stands there: a
// link stays as it is and so does whatever it points to, and no other file beside it is
// touched ("<record>.tmp" of the player's included). False, logged, when refused or not
// written.
bool writeRecordFile(const std::string &path, const std::string &content);
// The same, with the new file's data on the disk before it takes the name, so that after a
// power cut the name holds the old content or the new one, never an empty or partial file.
// The rename itself is on the disk once the directory is flushed (platform/durable-files).
bool writeRecordFileDurably(const std::string &path, const std::string &content);

} // namespace platform
