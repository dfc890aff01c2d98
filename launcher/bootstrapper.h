#pragma once

// One run of the bootstrapper: start a version of kestrun with the arguments passed on, wait
// until it confirms that it runs and then until it has shown that it keeps running; then
// remove the pin and the other versions.
//
// What the bootstrapper and the launcher's self-update (kestrun/update/update-object.h)
// keep between them, at every instant, whatever is killed or loses power when: the launcher
// root holds an executable `launcher` and at least one version directory whose kestrun has
// started, confirmed and passed its trial, so that a start through `launcher` finds a
// version that runs. Here that means:
// - one bootstrapper at a time acts on a root: a second one waits for the first (it holds
//   the root from its choice until its started kestrun has confirmed, and again while it
//   removes); started while a window already runs, its kestrun hands over to that window;
// - the versions are tried newest first (a valid pin's first), and any failure moves on to
//   the next: a kestrun that cannot be started, one that ends without confirming, one that
//   has not confirmed when the wait is over. A candidate is a version whose kestrun can be
//   started (platform::isStartableProgram); a kestrun that has not confirmed is ended only
//   for such a candidate, and started again when none of them started in its place;
// - a kestrun confirms through a channel of its own start (platform/start-channel.h), never
//   through a file: only once its main page was made without error and drew its first frame
//   (on the start-only road: once its own part of the start succeeded). Nothing needs to be
//   written into the root for it, so a root the player cannot write starts its newest
//   version like any other;
// - a confirmed start is then on trial: it is good once the kestrun has run for a minute,
//   or ended normally before (the player quit, its work was done); it failed when the
//   kestrun ended otherwise within that minute (a crash, a kill). A confirmed kestrun is
//   never ended here;
// - the player's record of trials (kept in the player's own state, never in the root)
//   orders the next starts: a version whose trial failed comes after the others at the
//   next start, so that start falls back to the version kept; after such a fallback it is
//   tried again, and once it failed at two of its starts in a row it is passed over (tried
//   after every other version) until a trial of it is good. When the record cannot be
//   written, the order stays as it was;
// - only after a good trial is anything removed, only while no launcher update is under way,
//   and only what is the bootstrapper's own: version directories that hold a kestrun and
//   whose trial did not fail, each marked and renamed to "<version>.removing" first
//   (platform/version-removal.h), so that a removal cut short leaves nothing that looks like
//   a version (the next run finishes it). A version-named folder without a kestrun, and a
//   "<version>.removing" folder without the mark or a kestrun, is not the launcher's and
//   stays.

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
