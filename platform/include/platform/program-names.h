#pragma once

// The launcher's own programs keep their Windows names as data: "launcher.exe" (the
// bootstrapper in the launcher root) and "kestrun.exe" (the launcher in each version
// directory). This table gives the file name each of them has here. Names compare without
// regard to case; any other name comes back unchanged, since the stand-in game programs
// carry the game's ".exe" names as they are.

#include <string>

namespace platform {

std::string programFileName(const std::string &windowsName);

} // namespace platform
