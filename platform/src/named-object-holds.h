#pragma once

// Windows-like lifetime for POSIX named objects (shared memory, semaphores). A POSIX object
// outlives the processes that use it; a Windows one vanishes with its last handle, also
// when the holder crashed. Every handle therefore holds a shared flock on a companion lock
// file below the state root. The kernel drops that hold when the process ends in any way,
// so "nobody holds the lock" means "no live handle": an object found in that state is stale
// and is unlinked before it is created afresh, and it is unlinked when its last handle
// closes. Opening and closing run under one guard lock, which makes each a single step for
// all processes and threads.

#include <functional>
#include <string>

namespace platform::detail {

enum class NamedObjectKind { SharedMemory, Semaphore };

// The POSIX name of a named object: unique per state root (so that separate worlds, such as
// parallel tests, never meet), the kind, and the object name with unsafe bytes escaped.
std::string posixObjectName(NamedObjectKind kind, const std::string &name);

struct NamedObjectHold
{
    int lockFd = -1;     // the held companion lock; -1 when the open failed
    bool fresh = false;  // no live handle existed: the object was (re)created
};

// Opens a handle. `open` is called under the guard with the POSIX name and whether the
// object must be created fresh (any stale object of that name is already unlinked); it
// returns false with errno set on failure. With create false and no live handle, nothing
// is created and the call fails with ENOENT.
NamedObjectHold holdNamedObject(NamedObjectKind kind, const std::string &name, bool create,
                                const std::function<bool(const std::string &posixName, bool fresh)> &open,
                                int *error);

// Closes a handle's hold; when it was the last one, `unlinkObject` removes the POSIX object.
void releaseNamedObject(NamedObjectKind kind, const std::string &name, int lockFd,
                        const std::function<void(const std::string &posixName)> &unlinkObject);

} // namespace platform::detail
