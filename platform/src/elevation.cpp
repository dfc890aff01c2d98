/*
 * Notes a request to start a program elevated in a record file, then starts it through
 * startDetached or refuses it with ECANCELED. The choice hangs on a file named "decline" in the
 * record directory, which setElevationDeclined makes or removes; elevationRequests reads the
 * record back. Writer and reader both take a FileLock on requests.lock. When there is no record
 * directory, nothing is recorded or declined and the start goes ahead.
 */
#include "platform/elevation.h"

#include "platform/processes.h"
#include "platform/state-root.h"
#include "store-file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// "<state root>/elevation/requests" holds one line per request: "started" or "declined",
// the program and its arguments, each an escaped field, separated by tabs. The record is a
// trace for tests and the demo; it starts afresh once it has grown past kRecordLimit, so a
// long-used installation does not collect it for ever.

namespace platform {

namespace {

// In bytes: 1 << 20 is 1048576, one mebibyte.
constexpr off_t kRecordLimit = 1 << 20;

std::string recordDir() { return detail::stateRecordDir("elevation"); }

bool declineAsked(const std::string &dir) { return ::access((dir + "/decline").c_str(), F_OK) == 0; }

// Returns nothing, as a request that cannot be recorded is still started or declined.
void record(const std::string &dir, const ElevationRequest &request)
{
    std::string line = request.declined ? "declined" : "started";
    line += '\t' + detail::escapeField(request.program);
    for (const std::string &argument : request.arguments)
        line += '\t' + detail::escapeField(argument);
    line += '\n';

    // Held to the end of the function, so the size check, the emptying and the write are one step
    // for others taking this lock.
    const detail::FileLock lock(dir + "/requests.lock", true);
    const int fd = ::open((dir + "/requests").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        detail::logError("cannot record an elevation request in " + dir);
        return;
    }
    struct stat st {};
    // Checked before the new line is added, so the file may pass the limit by one line; the next
    // request then empties it and becomes its first line. O_APPEND makes the write start at the
    // new end.
    if (::fstat(fd, &st) == 0 && st.st_size > kRecordLimit && ::ftruncate(fd, 0) != 0)
        detail::logError("cannot shorten " + dir + "/requests");
    const char *data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

} // namespace

bool startElevated(const std::string &program, const std::vector<std::string> &arguments, const std::string &workDir,
                   int *pid, int *error, int inheritedHandle)
{
    const std::string dir = recordDir();
    // The decline file is looked at once and the answer kept in the request, so the record and the
    // outcome agree even if the file changes in between.
    ElevationRequest request{program, arguments, !dir.empty() && declineAsked(dir)};
    if (!dir.empty())
        record(dir, request);
    if (request.declined) {
        if (error)
            *error = ECANCELED;
        return false;
    }
    return startDetached(program, arguments, workDir, pid, error, inheritedHandle);
}

std::vector<ElevationRequest> elevationRequests()
{
    std::vector<ElevationRequest> requests;
    const std::string dir = recordDir();
    if (dir.empty())
        return requests;
    std::string content;
    {
        const detail::FileLock lock(dir + "/requests.lock", false);
        if (detail::unreadable(detail::readFile(dir + "/requests", &content)))
            detail::logError("cannot read " + dir + "/requests");
    }
    for (const std::string &line : detail::split(content, '\n')) {
        const std::vector<std::string> fields = detail::split(line, '\t');
        // A line needs at least the outcome and the program; anything else, such as an empty line,
        // is passed over without a message.
        if (fields.size() < 2 || (fields[0] != "started" && fields[0] != "declined"))
            continue;
        ElevationRequest request;
        request.declined = fields[0] == "declined";
        bool intact = detail::unescapeField(fields[1], &request.program);
        // Arguments start at the third field. The first one that cannot be unescaped ends the
        // loop, and the whole request is dropped.
        for (std::size_t i = 2; i < fields.size() && intact; ++i) {
            std::string argument;
            intact = detail::unescapeField(fields[i], &argument);
            request.arguments.push_back(argument);
        }
        if (intact)
            requests.push_back(request);
        else
            detail::logError("skipped a damaged line in " + dir + "/requests");
    }
    return requests;
}

void setElevationDeclined(bool declined)
{
    const std::string dir = recordDir();
    if (dir.empty())
        return;
    const std::string path = dir + "/decline";
    if (!declined) {
        ::unlink(path.c_str());
        return;
    }
    // Only the file's existence counts, so one that is already there is fine and nothing is
    // written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
    else
        detail::logError("cannot create " + path);
}

} // namespace platform
