#pragma once

#include <cstdint>

namespace platform {

// Gives a frameless top-level window its minimise box and, where the desktop composes
// windows, the system shadow (the frame extended one pixel into the client area).
// nativeWindow is the window's native id. Answers true when a shadow was applied.
//
// Linux: a frameless window gets no decorations from the window manager and there is no
// frame to extend, so nothing changes and the answer is false; the page draws its own
// edges.
bool applyFramelessWindowShadow(std::uintptr_t nativeWindow);

} // namespace platform
