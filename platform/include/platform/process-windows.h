#pragma once

// Top-level windows of a process, by their class names. There is no desktop window
// registry here, so a program that plays one with windows (the stand-in game) records the
// class names of its windows in "<state root>/windows/<pid>", together with its start time,
// so that a record left by an ended process never applies to a new process of the same id.

#include <string>
#include <vector>

namespace platform {

// Records the window classes of the calling process (replacing an earlier record of it); an
// empty list removes the record. False when the record cannot be written.
bool setOwnWindowClasses(const std::vector<std::string> &classNames);

// The window classes of a running process, in the order it recorded them; empty when it
// has none, or the record belongs to an earlier process of that id.
std::vector<std::string> windowClassesOf(int pid);

} // namespace platform
