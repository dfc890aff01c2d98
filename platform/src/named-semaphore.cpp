/*
 * Offers a counting semaphore shared by name between processes, built on POSIX semaphores and the
 * hold files of named-object-holds. Both open functions go through holdSemaphore, which picks
 * creating or attaching from what the hold reports. The resulting object owns the semaphore and
 * the hold descriptor until its destructor gives both back. The upper limit is kept in the handle
 * and not in the semaphore, so release checks it against the limit this handle was opened with.
 */
#include "platform/named-semaphore.h"

#include "named-object-holds.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>

namespace platform {

using detail::NamedObjectKind;

namespace {

sem_t *handle(void *semaphore)
{
    return static_cast<sem_t *>(semaphore);
}

// Lets an argument check store its code and return null in one statement.
std::unique_ptr<NamedSemaphore> nothing(int *error, int code)
{
    if (error)
        *error = code;
    return nullptr;
}

struct HeldSemaphore
{
    sem_t *semaphore = nullptr;  // null when the open failed
    int lockFd = -1;
    bool fresh = false;
};

// Takes the name's hold and opens the semaphore behind it. With create, a name that no
// live process holds gets a new semaphore with the initial count; without it such a name
// fails with ENOENT. The errno of a failure goes to *error.
HeldSemaphore holdSemaphore(const std::string &name, bool create, unsigned initial, int *error)
{
    HeldSemaphore held;
    const auto hold = detail::holdNamedObject(
        NamedObjectKind::Semaphore, name, create,
        [&](const std::string &posixName, bool fresh) {
            if (fresh) {
                ::sem_unlink(posixName.c_str());  // a dead holder's semaphore, maybe left taken
                // O_EXCL makes the call fail if the name still exists; without it an existing
                // semaphore would be opened and the initial count ignored.
                held.semaphore = ::sem_open(posixName.c_str(), O_CREAT | O_EXCL, 0600, initial);
            } else {
                held.semaphore = ::sem_open(posixName.c_str(), 0);
            }
            // Failure is turned into null for the tests further on, and errno stays as sem_open
            // left it for holdNamedObject to pick up.
            if (held.semaphore == SEM_FAILED) {
                held.semaphore = nullptr;
                return false;
            }
            return true;
        },
        error);
    // The semaphore may have opened before taking the shared lock failed, so it is closed here.
    if (hold.lockFd < 0) {
        if (held.semaphore)
            ::sem_close(held.semaphore);
        return {};
    }
    held.lockFd = hold.lockFd;
    held.fresh = hold.fresh;
    return held;
}

} // namespace

NamedSemaphore::NamedSemaphore(std::string name, void *semaphore, int holdFd, unsigned maximum)
    : m_name(std::move(name)), m_semaphore(semaphore), m_holdFd(holdFd), m_maximum(maximum)
{
}

// The semaphore is closed before the hold is released; sem_unlink then runs only if this was the
// last handle.
NamedSemaphore::~NamedSemaphore()
{
    if (m_semaphore)
        ::sem_close(handle(m_semaphore));
    detail::releaseNamedObject(NamedObjectKind::Semaphore, m_name, m_holdFd,
                               [](const std::string &posixName) { ::sem_unlink(posixName.c_str()); });
}

// The initial count matters only when the semaphore is created; an existing one keeps its current
// count, and *existed becomes true. Failures leave *existed false.
std::unique_ptr<NamedSemaphore> NamedSemaphore::openOrCreate(const std::string &name, unsigned initial, unsigned maximum,
                                                             bool *existed, int *error)
{
    if (existed)
        *existed = false;
    if (name.empty() || maximum == 0 || initial > maximum)
        return nothing(error, EINVAL);
    const HeldSemaphore held = holdSemaphore(name, true, initial, error);
    if (!held.semaphore)
        return nullptr;
    if (existed)
        *existed = !held.fresh;
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(name, held.semaphore, held.lockFd, maximum));
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::openExisting(const std::string &name, unsigned maximum, int *error)
{
    if (name.empty() || maximum == 0)
        return nothing(error, EINVAL);
    // The 0 is never used as a count: without a live holder the hold fails with ENOENT before the
    // callback runs.
    const HeldSemaphore held = holdSemaphore(name, false, 0, error);
    if (!held.semaphore)
        return nullptr;
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(name, held.semaphore, held.lockFd, maximum));
}

// A negative timeout waits without limit. With 0 the deadline is the present moment, so a positive
// count is taken at once and an empty semaphore gives ETIMEDOUT.
bool NamedSemaphore::wait(int timeoutMs, int *error)
{
    int rc;
    if (timeoutMs < 0) {
        do
            rc = ::sem_wait(handle(m_semaphore));
        while (rc != 0 && errno == EINTR);
    } else {
        // sem_timedwait expects an absolute CLOCK_REALTIME time, so retries after EINTR do not
        // lengthen the wait.
        timespec deadline {};
        ::clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        // Keeps tv_nsec below one second, as the call demands. 2500 ms added to 10.7 s first gives
        // 12 s and 1200000000 ns, then 13 s and 200000000 ns; one carry is enough because both
        // parts were below a second.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        do
            rc = ::sem_timedwait(handle(m_semaphore), &deadline);
        while (rc != 0 && errno == EINTR);
    }
    if (error)
        *error = rc == 0 ? 0 : errno;
    return rc == 0;
}

// POSIX semaphores know no limit chosen by the caller, so it is tested here: with maximum 3 and
// count 3 nothing is posted and the error is EOVERFLOW.
bool NamedSemaphore::release(int *error)
{
    int value = 0;
    if (::sem_getvalue(handle(m_semaphore), &value) == 0 && value >= static_cast<int>(m_maximum)) {
        if (error)
            *error = EOVERFLOW;
        return false;
    }
    const int rc = ::sem_post(handle(m_semaphore));
    if (error)
        *error = rc == 0 ? 0 : errno;
    return rc == 0;
}

// A snapshot that other processes may change at once; -1 when the count cannot be read.
int NamedSemaphore::count() const
{
    int value = 0;
    return ::sem_getvalue(handle(m_semaphore), &value) == 0 ? value : -1;
}

} // namespace platform
