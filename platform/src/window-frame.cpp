/*
 * Adds no shadow: the handle is ignored and false returned.
 */
#include "platform/window-frame.h"

namespace platform {

bool applyFramelessWindowShadow(std::uintptr_t nativeWindow)
{
    (void)nativeWindow;
    return false;
}

} // namespace platform
