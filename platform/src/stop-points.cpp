/*
 * Test hooks driven by environment variables: the process can be killed at a named step, told to
 * play a named fault, or made to run another program at each step. With the variables unset, every
 * hook returns without effect.
 */
#include "platform/stop-points.h"

#include "platform/processes.h"
#include "platform/state-root.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace platform {

void stopPoint(const char *step)
{
    const char *wanted = std::getenv(kStopAtVariable);
    if (!wanted || std::strcmp(wanted, step) != 0)
        return;
    std::fprintf(stderr, "stopped at %s\n", step);
    std::fflush(stderr);
    // A group leader takes its whole group down with it. Otherwise only this process dies, since
    // the group belongs to someone else.
    if (::getpgrp() == ::getpid())
        ::kill(0, SIGKILL);
    ::raise(SIGKILL);
}

bool faultPlayed(const char *fault)
{
    const char *wanted = std::getenv(kFaultVariable);
    if (!wanted)
        return false;
    const std::string value = wanted;
    const std::string name = fault;
    if (value != name) {
        const std::string dir = applicationDir();
        const std::string version = dir.substr(dir.rfind('/') + 1);
        if (value != name + '@' + version)
            return false;
    }
    std::fprintf(stderr, "playing the fault %s\n", fault);
    std::fflush(stderr);
    return true;
}

void stepPoint(const char *step)
{
    const char *program = std::getenv(kStepProgramVariable);
    if (!program || !*program)
        return;
    int exitCode = 0;
    int error = 0;
    // A failing step program is only reported; the step itself goes on.
    if (!runProcess(program, {step}, kStepProgramTimeoutMs, &exitCode, &error) || exitCode != 0)
        std::fprintf(stderr, "the step program at %s failed: %s, exit code %d\n", step, std::strerror(error), exitCode);
}

} // namespace platform
