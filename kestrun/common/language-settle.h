#pragma once

#include <QString>

namespace qCommon {

// The language decision of a start. The mainland edition takes Simplified Chinese and asks
// no service; every other edition asks where the player is and which languages the
// channel offers, waiting in a local event loop, and takes the saved choice when the
// channel offers it, else the channel's default. Sets the current language, the supported
// set, Preference "language" and (outside the mainland) the country code; returns the
// language code.
QString settleLanguage();

// Everything Application::initLanguage does: settleLanguage, then the telemetry language,
// the log line and the network library's configuration with the settled language.
QString initLanguage();

} // namespace qCommon
