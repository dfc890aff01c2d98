#pragma once

// One run of the bootstrapper: choose the version directory, start its kestrun with the
// arguments passed on and wait for it to confirm that it runs; then remove the pin and the
// other version directories. A kestrun that ends without confirming is replaced by the
// newest of the other versions, and the one that failed goes with the rest once that runs.

#include <string>
#include <vector>

namespace bootstrap {

enum ExitCode { Started = 0, StartFailed = 1 };

// rootDir: the directory of the bootstrapper's own file (the launcher root).
// arguments: the command line without the program name.
int run(const std::string &rootDir, const std::vector<std::string> &arguments);

// Whether a process runs whose executable is exactly this path.
bool isProcessRunning(const std::string &path);

// Polls every second while such a process runs. There is no limit: the directory of a
// launcher that still runs must not be removed under it.
void waitWhileRunning(const std::string &path);

} // namespace bootstrap
