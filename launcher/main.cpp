// The bootstrapper: every shortcut, the start-with-Windows entry, the URL protocol and the
// launcher's own restarts start this program. It starts kestrun from the chosen version
// directory of the launcher root it sits in and removes the others.

#include "bootstrapper.h"

#include <platform/state-root.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    try {
        // The root is where this very file lies; a link to it does not move the root.
        const std::string self = platform::applicationFilePath();
        const std::size_t slash = self.rfind('/');
        const std::string rootDir = slash == std::string::npos ? std::string(".")
                                    : self.substr(0, slash == 0 ? 1 : slash);
        return bootstrap::run(rootDir, std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception &exception) {
        std::fprintf(stderr, "launcher: %s\n", exception.what());
    } catch (...) {
    }
    return bootstrap::StartFailed;
}
