/*
 * Reports and changes a file's attribute bits, combining what stat returns with a stored list of
 * hidden paths. Both public functions resolve the path with realpath before they touch that list,
 * so a file reached through different links has one hidden record. Reading and changing the list
 * both happen under a lock on a file beside it, and a change loads the whole set, edits it and
 * replaces the file.
 */
#include "platform/file-attributes.h"

#include "platform/state-root.h"
#include "store-file.h"

#include <cstdlib>
#include <set>

#include <sys/stat.h>

// Only the hidden bit needs a record: "<state root>/attributes/hidden" lists the canonical
// paths of hidden files, one escaped path per line. Directory and read-only come from the
// file itself (read-only = no write permission bit on a regular file).

namespace platform {

namespace {

std::string recordDir() { return detail::stateRecordDir("attributes"); }

// realpath needs the file to exist, so a missing path gives nullopt. The buffer it allocates
// belongs to the caller and is freed once copied.
std::optional<std::string> canonicalPath(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::set<std::string> readHidden(const std::string &file)
{
    std::set<std::string> paths;
    std::string content;
    if (detail::unreadable(detail::readFile(file, &content)))
        detail::logError("cannot read " + file);
    for (const std::string &line : detail::split(content, '\n')) {
        std::string path;
        if (line.empty())
            continue;
        if (detail::unescapeField(line, &path))
            paths.insert(path);
        else
            detail::logError("skipped a damaged line in " + file);
    }
    return paths;
}

// Without a record directory or the lock the answer is false, so the file counts as not hidden.
bool isHidden(const std::string &canonical)
{
    const std::string dir = recordDir();
    if (dir.empty())
        return false;
    detail::FileLock lock(dir + "/.lock", false);
    return lock.locked() && readHidden(dir + "/hidden").count(canonical) != 0;
}

bool setHidden(const std::string &canonical, bool hidden)
{
    const std::string dir = recordDir();
    if (dir.empty())
        return false;
    detail::FileLock lock(dir + "/.lock", true);
    if (!lock.locked())
        return false;
    const std::string file = dir + "/hidden";
    std::set<std::string> paths = readHidden(file);
    // Already in the wanted state: success without a rewrite, so records of removed files stay
    // until a real change.
    if ((paths.count(canonical) != 0) == hidden)
        return true;
    if (hidden)
        paths.insert(canonical);
    else
        paths.erase(canonical);
    std::string content;
    struct stat st {};
    for (const std::string &path : paths) {
        if (::lstat(path.c_str(), &st) == 0)  // records of removed files are dropped
            content += detail::escapeField(path) + '\n';
    }
    return detail::writeFileAtomically(file, content);
}

} // namespace

std::optional<std::uint32_t> fileAttributes(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    std::uint32_t attributes = 0;
    // A directory gets no read-only bit, even with mode 0555.
    if (S_ISDIR(st.st_mode))
        attributes |= FileAttributeDirectory;
    else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attributes |= FileAttributeReadOnly;
    const std::optional<std::string> canonical = canonicalPath(path);
    if (canonical && isHidden(*canonical))
        attributes |= FileAttributeHidden;
    // FileAttributeNormal is reported only when no other bit applies.
    return attributes ? attributes : FileAttributeNormal;
}

// Only the read-only and hidden bits are looked at, and for a directory only the hidden one.
bool setFileAttributes(const std::string &path, std::uint32_t attributes)
{
    struct stat st {};
    const std::optional<std::string> canonical = path.empty() ? std::nullopt : canonicalPath(path);
    if (!canonical || ::stat(canonical->c_str(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode)) {
        const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
        const bool readOnly = (attributes & FileAttributeReadOnly) != 0;
        const bool wasReadOnly = (st.st_mode & writable) == 0;
        if (readOnly != wasReadOnly) {
            // Setting read-only clears all three write bits, while undoing it gives back only the
            // owner's: 0664 becomes 0444, then 0644.
            const mode_t mode = readOnly ? (st.st_mode & ~writable) : (st.st_mode | S_IWUSR);
            // st_mode also holds the file type, which the mask strips before chmod.
            if (::chmod(canonical->c_str(), mode & 07777) != 0)
                return false;
        }
    }
    return setHidden(*canonical, (attributes & FileAttributeHidden) != 0);
}

} // namespace platform
