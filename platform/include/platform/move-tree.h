#pragma once

// Moving an extracted tree into place by renaming, never following a link and never
// leaving the mount it starts on: what an extraction wrote into a scratch folder of its own
// joins the directory it belongs in only once the extraction has finished, so a failed
// extraction leaves that directory exactly as it was.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// A new directory "<parent>/<prefix>XXXXXX" (random letters, made with mkdir, so never one
// that was there), readable by its owner only; empty, with errno, when it cannot be made.
std::string makeScratchDirectory(const std::string &parent, const std::string &prefix);

// Whether the two directories lie on the same mount (links followed to reach them).
bool onSameMount(const std::string &a, const std::string &b);

struct TreeMove
{
    std::size_t moved = 0;                // entries renamed into place
    std::size_t failedCount = 0;          // entries that could not be moved
    std::vector<std::string> failures;    // "path: why", the first listLimit
};

// Moves everything in the directory `from` into the directory `to` by renaming: an entry
// missing in `to` is renamed whole; a directory met by a directory of the same mount is
// merged, level by level; a file or link replaces the file or link of its name (the entry
// is replaced, nothing is written through a link). A directory meeting anything else (a
// file, a link, a mount) and a file meeting a directory stay in `from` and are reported.
// True when everything moved; both must be on the same mount (else nothing moves, EXDEV).
bool moveTreeInto(const std::string &from, const std::string &to, TreeMove *report, std::size_t listLimit = 50);

} // namespace platform
