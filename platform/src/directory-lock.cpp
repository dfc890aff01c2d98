/*
 * Holds an exclusive flock on a directory through an open descriptor of it. tryLock keeps the
 * descriptor in m_fd only once the lock is taken, so a second call succeeds at once, and unlock
 * may be called without a lock.
 */
#include "platform/directory-lock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

DirectoryLock::~DirectoryLock()
{
    unlock();
}

bool DirectoryLock::tryLock(int *error)
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    int result = 0;
    // LOCK_NB fails at once when another holder has the lock; only an interrupted call is
    // repeated.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        if (error)
            *error = errno;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void DirectoryLock::unlock()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

} // namespace platform
