/*
 * Ties the lifetime of shared memory and semaphores to their live handles by pairing an object
 * with a lock file. holdNamedObject probes that file with an exclusive flock, lets the caller's
 * callback open the POSIX object, then keeps a shared flock through the returned descriptor.
 * releaseNamedObject takes that descriptor back, closes it and repeats the probe to decide whether
 * the object goes too. Both derive lock file and object name from kind and name through the same
 * helpers, so they meet on the same pair.
 */
#include "named-object-holds.h"

#include "platform/state-root.h"
#include "store-file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform::detail {

namespace {

std::uint64_t fnv1a(const std::string &text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char ch : text)
        hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
    return hash;
}

// Object names may hold any byte ("Global\x", "a/b"); the safe ones are kept, the others
// written as %XX. Long names are cut and end in a hash of the whole name.
std::string escapedName(const std::string &name, std::size_t limit)
{
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.') {
            out += ch;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    // The suffix is '~' plus 16 hex digits, 17 characters, so with limit 200 the cut keeps 183 and
    // the result is exactly 200 long. A '~' in a name is escaped as %7E, so a shortened name
    // cannot equal one that was kept whole.
    if (out.size() > limit) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(fnv1a(name)));
        out = out.substr(0, limit - 17) + suffix;
    }
    return out;
}

const char *kindTag(NamedObjectKind kind)
{
    return kind == NamedObjectKind::SharedMemory ? "shm" : "sem";
}

std::string holdDir()
{
    const std::string root = stateRoot();
    if (root.empty())
        return {};
    const std::string dir = root + "/named/objects";
    return makePath(dir) ? dir : std::string();
}

// A semaphore "Global\x" gives "sem-Global%5Cx.hold"; the tag lets shared memory of the same name
// have its own lock file.
std::string holdFile(const std::string &dir, NamedObjectKind kind, const std::string &name)
{
    return dir + '/' + kindTag(kind) + '-' + escapedName(name, 200) + ".hold";
}

int lockFile(int fd, int operation)
{
    int rc;
    do
        rc = ::flock(fd, operation);
    while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

std::string posixObjectName(NamedObjectKind kind, const std::string &name)
{
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "/kr%08llx.%s.", static_cast<unsigned long long>(fnv1a(stateRoot()) & 0xffffffffull),
                  kindTag(kind));
    // Semaphore names become "sem." + name below /dev/shm: stay well inside NAME_MAX.
    return prefix + escapedName(name, 200);
}

NamedObjectHold holdNamedObject(NamedObjectKind kind, const std::string &name, bool create,
                                const std::function<bool(const std::string &, bool)> &open, int *error)
{
    NamedObjectHold hold;
    int code = 0;
    const std::string dir = holdDir();
    if (dir.empty()) {
        code = ENOENT;
    } else {
        FileLock guard(dir + "/.guard", true);
        const std::string path = holdFile(dir, kind, name);
        // The lock file is created even when create is false, because the probe needs a file to
        // lock; the failure path below removes it again.
        const int fd = guard.locked() ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600) : -1;
        if (fd < 0) {
            code = guard.locked() ? errno : ENOLCK;
        } else {
            // A flock belongs to the open file description, so another handle in this same process
            // blocks the exclusive lock just as one in another process does.
            const bool nobody = lockFile(fd, LOCK_EX | LOCK_NB) == 0;
            const std::string posixName = posixObjectName(kind, name);
            if (nobody && !create) {
                code = ENOENT;  // what is left is a dead process's object, which no longer exists
            } else if (!open(posixName, nobody)) {
                // A callback that fails with errno 0 still yields a nonzero code.
                code = errno ? errno : EIO;
            } else if (lockFile(fd, LOCK_SH) != 0) {
                // Turning the probe into the shared hold is not atomic, but every prober waits for the guard.
                code = errno;
            } else {
                hold.lockFd = fd;
                hold.fresh = nobody;
            }
            // A failed open gives up its descriptor. The file goes only when nobody else held it:
            // removing one in use would let the next opener create a second file, lock that and
            // take itself for the first.
            if (hold.lockFd < 0) {
                ::close(fd);
                if (nobody)
                    ::unlink(path.c_str());
            }
        }
    }
    if (error)
        *error = code;
    return hold;
}

// The handle's own descriptor must be closed before the probe, since its shared lock would make
// the exclusive attempt on the new descriptor fail.
void releaseNamedObject(NamedObjectKind kind, const std::string &name, int lockFd,
                        const std::function<void(const std::string &)> &unlinkObject)
{
    if (lockFd < 0)
        return;
    const std::string dir = holdDir();
    if (dir.empty()) {
        ::close(lockFd);
        return;
    }
    FileLock guard(dir + "/.guard", true);
    ::close(lockFd);  // drops this handle's hold
    const std::string path = holdFile(dir, kind, name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (lockFile(fd, LOCK_EX | LOCK_NB) == 0) {  // that was the last handle
        // Still under the exclusive lock, the object is removed before the lock file that stands
        // for it.
        unlinkObject(posixObjectName(kind, name));
        ::unlink(path.c_str());
    }
    ::close(fd);
}

} // namespace platform::detail
