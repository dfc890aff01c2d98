#pragma once

// The command-line tools the programs start, by their Windows names: "7za.exe" (archives),
// "taskkill" (ending processes), "netsh" (firewall rules), "wmic" (hardware serials).
// Each name maps to one absolute path, so a tool is never found through the current
// directory or a search path:
// - "7za.exe" is the system's 7-Zip console program;
// - "taskkill", "netsh" and "wmic" are the stand-in programs of the same names kept beside
//   the executables (the directory named by KESTRUN_BIN_DIR, else that of the running program).
// Names compare without regard to case, with or without ".exe".
// KESTRUN_TOOL_<NAME> (upper case, without ".exe", e.g. KESTRUN_TOOL_7ZA) replaces a path
// for the process and its children; overrideToolPath replaces it for this process only.

#include <string>

namespace platform {

// Absolute path of the tool; empty for a name that is not in the table.
std::string toolPath(const std::string &windowsName);

// Replaces the path of one tool in this process (an empty path restores the table's).
void overrideToolPath(const std::string &windowsName, const std::string &path);

// The directory that holds the stand-in tools.
std::string toolsDir();

} // namespace platform
