#pragma once

// Registers the launcher's QML types in the module "com.ui" 1.0 and the meta types that
// QML and queued calls need. Call once at start-up, before the first QML page loads.
// Registration is explicit on purpose: static initialisers in an object or static
// library are dropped when nothing refers to them. Types of other parts of the UI are
// registered here as well, so that start-up and the UI tests make the same one call.
void registerUiTypes();

namespace qCommon {

// The pages name the design's font families ("思源黑体 CN Medium", "思源黑体 CN Bold",
// "Roboto", "Roboto Medium"). Where those faces are not installed (Linux), they are
// substituted by the system's Noto Sans CJK and Roboto families. Call before any text is
// laid out.
void installUiFontSubstitutions();

} // namespace qCommon
