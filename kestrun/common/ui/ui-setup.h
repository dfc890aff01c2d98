#pragma once

namespace qCommon {

// The pages name the design's font families ("思源黑体 CN Medium", "思源黑体 CN Bold",
// "Roboto", "Roboto Medium"). Where those faces are not installed (Linux), they are
// substituted by the system's Noto Sans CJK and Roboto families. Call before any text is
// laid out.
void installUiFontSubstitutions();

// The media back-end the pages' videos play with. The launcher's videos are muted background
// layers and it plays no sound: where Qt plays through GStreamer (Linux), their sound goes to
// a sink that plays nothing, rather than to the automatic sink, which opens the sound device
// for a muted video and, without a sound server, tries every output in turn (PulseAudio,
// JACK, OSS), each failure a library warning. A sink set outside is kept. Call before the
// first media object is made.
void installMediaSettings();

} // namespace qCommon
