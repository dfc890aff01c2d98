#pragma once

// Named steps where a test ends the program as a kill or a power cut would. When the
// environment variable KESTRUN_STOP_AT names the step, the process (with its process group,
// when it leads one: the tools it started go too) ends there at once by SIGKILL, after one
// line on stderr. A user's run never sets the variable, and then this does nothing.

namespace platform {

inline const char *const kStopAtVariable = "KESTRUN_STOP_AT";

void stopPoint(const char *step);

// Faults a test plays through the real program, the way a broken build would fail: when the
// environment variable KESTRUN_FAULT names the fault ("<fault>", or "<fault>@<version>" for
// the program of that version directory only), faultPlayed says so (with a line on stderr).
// A user's run never sets the variable, and then it is always false.
inline const char *const kFaultVariable = "KESTRUN_FAULT";

bool faultPlayed(const char *fault);

// Named steps where a test acts from outside at an exact moment (moves a folder while a
// removal walks it). When the environment variable KESTRUN_STEP_PROGRAM names a program, it
// runs at every such step with the step's name as its one argument, and the caller waits
// for it to end (at most kStepProgramTimeoutMs; then it is killed). A user's run never sets
// the variable, and then this does nothing.
inline const char *const kStepProgramVariable = "KESTRUN_STEP_PROGRAM";
inline constexpr int kStepProgramTimeoutMs = 60000;

void stepPoint(const char *step);

} // namespace platform
