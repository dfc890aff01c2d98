/*
 * Writes text to an append-only file or to the platform's output, one writer at a time within the
 * process.
 */
#include "debug-output.h"

#include "nsis/nsis-stack.h"

#include <platform/system-info.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace setupface {

void debugOutputUtf8(const std::string &text)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    const char *sink = std::getenv("SETUPFACE_DEBUG_OUTPUT");
    if (sink && *sink) {
        // A file that cannot be opened falls through to the platform output, so the text still
        // goes somewhere.
        if (FILE *file = std::fopen(sink, "ab")) {
            std::fwrite(text.data(), 1, text.size(), file);
            std::fclose(file);
            return;
        }
    }
    platform::debugOutput(text);
}

void debugOutput(const std::u16string &text) { debugOutputUtf8(nsis::toUtf8(text)); }

} // namespace setupface
