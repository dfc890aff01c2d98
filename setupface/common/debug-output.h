#pragma once
// The plug-in's debugger output. Lines go to the platform's debugger output (stderr),
// or, when SETUPFACE_DEBUG_OUTPUT names a file, are appended to that file (the installer
// host's tests read it).

#include <string>

namespace setupface {

void debugOutput(const std::u16string &text);
void debugOutputUtf8(const std::string &text);

} // namespace setupface
