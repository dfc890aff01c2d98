#pragma once

#include <string>

namespace platform {

// Directory that holds the machine state the Windows build keeps in the system: the
// registry, named objects, file attributes, firewall rules, shortcuts. Set by the
// environment variable KESTRUN_SYSROOT; otherwise "$XDG_STATE_HOME/kestrun-sysroot"
// (or "$HOME/.local/state/kestrun-sysroot"). Created on first use.
std::string stateRoot();

// Directory of the running program: KESTRUN_APP_DIR when set (tests and the demo place
// the program in a launcher root that way), otherwise the directory of /proc/self/exe.
std::string applicationDir();

// Path of the running program itself (/proc/self/exe).
std::string applicationFilePath();

} // namespace platform
