#pragma once

// Shortcuts ("shell links") and the fixed folders that hold them. A shortcut is a
// freedesktop Desktop Entry file at the path the caller names (the Windows names such as
// "Lumivale.lnk" stay as data); besides the standard keys it keeps the exact target and
// arguments, so that they read back as they were written. The machine-wide folders map
// below the state root; the user's desktop is the caller's (Qt's desktop location).

#include <optional>
#include <string>

namespace platform {

struct Shortcut
{
    std::string target;
    std::string arguments;
    std::string workingDirectory;
    std::string iconPath;  // empty: the target's own icon
    std::string name;      // display name; empty: the file name without its extension
};

// Writes (or replaces) the shortcut at path, through a temporary file. False, with errno in
// *error, when the folder does not exist or cannot be written.
bool writeShortcut(const std::string &path, const Shortcut &shortcut, int *error = nullptr);

// The shortcut at path; nothing when the file is missing or is not a shortcut.
std::optional<Shortcut> readShortcut(const std::string &path);

// "C:/ProgramData/Microsoft/Windows/Start Menu/Programs": the common Start Menu programs.
std::string commonProgramsDir();
// "C:/Users/Public/Desktop": the public desktop.
std::string publicDesktopDir();

} // namespace platform
