/*
 * Moves the contents of one directory into another by renaming, merging directories that exist on
 * both sides and replacing files. moveTreeInto opens both roots and checks that they share a
 * mount, then Mover walks down through open directory descriptors. Failures are collected in the
 * TreeMove report and the walk goes on with the next name, so a failed run can leave part of the
 * tree moved.
 */
#include "platform/move-tree.h"

#include "dir-handles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using detail::PlaceIdentity;

namespace {

// State shared by the whole recursion: mount identifies the target root's mount, and report
// belongs to the caller.
struct Mover
{
    PlaceIdentity mount;
    TreeMove *report;
    std::size_t listLimit;

    // The list stops growing at listLimit but the count does not, so success must be judged by
    // failedCount.
    void fail(const std::string &path, const std::string &why)
    {
        if (report->failures.size() < listLimit)
            report->failures.push_back(path + ": " + why);
        ++report->failedCount;
    }

    // The descriptors stay owned by the caller. toPath serves the messages alone; the file
    // operations use names relative to the descriptors.
    void move(int fromFd, int toFd, const std::string &toPath)
    {
        int error = 0;
        const std::vector<std::string> names = detail::listNames(fromFd, &error);
        // Names that were listed before an error are still moved.
        if (error != 0)
            fail(toPath, std::string("cannot list what was extracted: ") + std::strerror(error));
        for (const std::string &name : names) {
            const std::string path = toPath + '/' + name;
            PlaceIdentity source;
            if (!detail::identityAt(fromFd, name.c_str(), &source)) {
                fail(path, std::strerror(errno));
                continue;
            }
            PlaceIdentity target;
            const bool present = detail::identityAt(toFd, name.c_str(), &target);
            // Reads errno from the lookup just above, so no other call may come between them.
            // ENOENT alone means that the place is free.
            if (!present && errno != ENOENT) {
                fail(path, std::strerror(errno));
                continue;
            }
            // One rename carries a whole subtree along, and it then counts as a single move.
            if (!present) {
                // RENAME_NOREPLACE: something made there meanwhile is never replaced.
                if (::renameat2(fromFd, name.c_str(), toFd, name.c_str(), RENAME_NOREPLACE) == 0)
                    ++report->moved;
                else
                    fail(path, std::strerror(errno));
                continue;
            }
            if (source.isDirectory) {
                if (!target.isDirectory || !target.sameMount(mount)) {
                    fail(path, target.isLink ? "a link stands where a directory goes, not followed"
                                             : !target.isDirectory ? "a file stands where a directory goes"
                                                                    : "another mount, not entered");
                    continue;
                }
                const int from = detail::openDirectoryNoFollow(fromFd, name.c_str());
                // When the first open fails the second is not tried, which keeps errno for the
                // message below.
                const int to = from < 0 ? -1 : detail::openDirectoryNoFollow(toFd, name.c_str());
                PlaceIdentity opened;
                // Checked again on the opened directory, because the entry may have changed since
                // it was looked up by name.
                if (to < 0 || !detail::identityOf(to, &opened) || !opened.sameMount(mount)) {
                    fail(path, to < 0 ? std::strerror(errno) : "another mount, not entered");
                } else {
                    // Each level of depth holds two descriptors open until its recursion returns.
                    move(from, to, path);
                    ::unlinkat(fromFd, name.c_str(), AT_REMOVEDIR);  // stays when something was left in it
                }
                if (from >= 0)
                    ::close(from);
                if (to >= 0)
                    ::close(to);
                continue;
            }
            if (target.isDirectory) {
                fail(path, "a directory stands where a file goes");
                continue;
            }
            // Replaces the entry itself: a link there goes, what it points at is not touched.
            if (::renameat(fromFd, name.c_str(), toFd, name.c_str()) == 0)
                ++report->moved;
            else
                fail(path, std::strerror(errno));
        }
    }
};

} // namespace

// mkdtemp replaces the six X characters in place and creates the directory for its owner alone.
// The caller has to remove it; an empty result means failure.
std::string makeScratchDirectory(const std::string &parent, const std::string &prefix)
{
    std::string pattern = parent + '/' + prefix + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// O_PATH is enough to identify a directory and needs no read permission on it. A path that cannot
// be opened gives false.
bool onSameMount(const std::string &a, const std::string &b)
{
    const int first = ::open(a.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int second = ::open(b.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    PlaceIdentity one;
    PlaceIdentity two;
    const bool same = first >= 0 && second >= 0 && detail::identityOf(first, &one) && detail::identityOf(second, &two)
                      && one.sameMount(two);
    if (first >= 0)
        ::close(first);
    if (second >= 0)
        ::close(second);
    return same;
}

// The directory from itself stays, and to must already exist. A link is refused for from but
// followed for to.
bool moveTreeInto(const std::string &from, const std::string &to, TreeMove *report, std::size_t listLimit)
{
    *report = TreeMove();
    // The mount starts blank and is filled by identityOf below, before the walk compares against
    // it.
    Mover mover{{}, report, listLimit};
    const int fromFd = detail::openDirectoryNoFollow(AT_FDCWD, from.c_str());
    const int toFd = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    PlaceIdentity source;
    if (fromFd < 0 || toFd < 0) {
        mover.fail(fromFd < 0 ? from : to, std::strerror(errno));
    } else if (!detail::identityOf(fromFd, &source) || !detail::identityOf(toFd, &mover.mount)
               || !source.sameMount(mover.mount)) {
        // rename cannot cross mounts, so this is settled before anything has moved.
        mover.fail(to, std::strerror(EXDEV));
    } else {
        mover.move(fromFd, toFd, to);
    }
    if (fromFd >= 0)
        ::close(fromFd);
    if (toFd >= 0)
        ::close(toFd);
    return report->failedCount == 0;
}

} // namespace platform
