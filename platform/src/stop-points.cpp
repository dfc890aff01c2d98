#include "platform/stop-points.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace platform {

void stopPoint(const char *step)
{
    const char *wanted = std::getenv(kStopAtVariable);
    if (!wanted || std::strcmp(wanted, step) != 0)
        return;
    std::fprintf(stderr, "stopped at %s\n", step);
    std::fflush(stderr);
    if (::getpgrp() == ::getpid())
        ::kill(0, SIGKILL);
    ::raise(SIGKILL);
}

} // namespace platform
