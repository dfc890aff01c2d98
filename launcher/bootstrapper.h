#pragma once

// One run of the bootstrapper: start a version of kestrun with the arguments passed on and
// wait until it confirms that it runs; then remove the pin and the other versions.
//
// What the bootstrapper and the launcher's self-update (kestrun/update/update-object.h)
// keep between them, at every instant, whatever is killed or loses power when: the launcher
// root holds an executable `launcher` and at least one version directory whose kestrun has
// started and confirmed, so that a start through `launcher` finds a version that runs.
// Here that means:
// - the versions are tried newest first (a valid pin's first), and any failure moves on to
//   the next: a kestrun that cannot be started, one that ends without confirming, one that
//   has not confirmed when the wait is over (it is ended, unless no other version could
//   take its place: then it keeps running and nothing is removed);
// - a kestrun confirms only once its main window has shown its first frame;
// - only after a confirmation is anything removed, and only what is the bootstrapper's own:
//   version directories that hold a kestrun, each first renamed to "<version>.removing",
//   so that a removal cut short leaves nothing that looks like a version (the next run
//   finishes it). A version-named folder without a kestrun is not the launcher's and stays.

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
