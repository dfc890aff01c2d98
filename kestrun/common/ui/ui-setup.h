#pragma once

namespace qCommon {

// The pages name the design's font families ("思源黑体 CN Medium", "思源黑体 CN Bold",
// "Roboto", "Roboto Medium"). Where those faces are not installed (Linux), they are
// substituted by the system's Noto Sans CJK and Roboto families. Call before any text is
// laid out.
void installUiFontSubstitutions();

} // namespace qCommon
