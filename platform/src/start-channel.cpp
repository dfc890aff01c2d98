/*
 * Lets a started program report to its starter over a local socket pair. The starter calls open,
 * passes childHandleText and the child's end to the new program, closes its own copy of that end,
 * and then waits for events. The started program calls takeStartChannel first, which moves the
 * handle from the environment into a process-wide slot; the reporting functions work on that slot.
 */
#include "platform/start-channel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Handle numbers of a process are small; a longer text is no handle.
constexpr std::size_t kHandleTextLimit = 9;

// The one slot for the started program's end, -1 while there is none. It has no lock of its own.
int &ownChannel()
{
    static int handle = -1;
    return handle;
}

void closeHandle(int *handle)
{
    if (*handle >= 0)
        ::close(*handle);
    *handle = -1;
}

} // namespace

StartChannel::~StartChannel()
{
    closeHandle(&m_own);
    closeHandle(&m_child);
}

bool StartChannel::open(int *error)
{
    closeHandle(&m_own);
    closeHandle(&m_child);
    int ends[2] = {-1, -1};
    // Both ends are kept from every program started meanwhile; the start hands one over.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        if (error)
            *error = errno;
        return false;
    }
    m_own = ends[0];
    m_child = ends[1];
    ::shutdown(m_own, SHUT_WR);
    return true;
}

std::string StartChannel::childHandleText() const
{
    return std::to_string(m_child);
}

// To be called once the child has its copy: while this one stays open, the end of the child does
// not show as Closed in wait.
void StartChannel::closeChildHandle()
{
    closeHandle(&m_child);
}

StartChannel::Event StartChannel::wait(int timeoutMs)
{
    if (m_own < 0)
        return Event::Closed;
    pollfd readable{m_own, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&readable, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return Event::Nothing;
    if (ready < 0)
        return Event::Closed;
    // Returns at the first known report and leaves later bytes for the next call. If the child
    // confirms and then exits, one call gives Confirmed and the following one Closed.
    for (;;) {
        char byte = 0;
        // Must not block: after skipping an unknown byte the socket may be empty, and the timeout
        // was already spent in poll.
        const ssize_t n = ::recv(m_own, &byte, 1, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Event::Nothing;
        if (n <= 0)
            return Event::Closed;
        if (byte == static_cast<char>(StartReport::Confirmed))
            return Event::Confirmed;
        if (byte == static_cast<char>(StartReport::EndsNormally))
            return Event::EndsNormally;
        // Anything else is no report: read on.
    }
}

void takeStartChannel()
{
    const char *text = std::getenv(kStartChannelVariable);
    int handle = -1;
    // Nine digits are at most 999999999, so the sum below cannot overflow an int. "12" goes 0, 1,
    // 12; a single non-digit refuses the whole text.
    if (text && *text && std::strlen(text) <= kHandleTextLimit) {
        handle = 0;
        for (const char *p = text; *p; ++p) {
            if (*p < '0' || *p > '9') {
                handle = -1;
                break;
            }
            handle = handle * 10 + (*p - '0');
        }
    }
    ::unsetenv(kStartChannelVariable);
    // Refuses bad text, the three standard streams, and a second channel. The variable is already
    // gone by now, so programs started later do not inherit the number.
    if (handle <= STDERR_FILENO || ownChannel() >= 0)
        return;
    // Only a connection is taken: a number that names a file, or nothing, is left alone.
    struct stat st {};
    if (::fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode))
        return;
    ::fcntl(handle, F_SETFD, FD_CLOEXEC);
    ownChannel() = handle;
}

bool hasStartChannel()
{
    return ownChannel() >= 0;
}

bool sendStartReport(StartReport report)
{
    const int handle = ownChannel();
    if (handle < 0)
        return false;
    const char byte = static_cast<char>(report);
    ssize_t n = -1;
    do {
        // MSG_NOSIGNAL turns a vanished starter into a plain failure instead of SIGPIPE, and
        // MSG_DONTWAIT makes a full buffer fail rather than hold the program up.
        n = ::send(handle, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == 1;
}

void closeStartChannel()
{
    closeHandle(&ownChannel());
}

} // namespace platform
