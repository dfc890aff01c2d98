#pragma once

#include "build-settings.h"

#include <QString>

namespace qCommon {

// Key of the built-in configuration document: launcherAppId, then the version and the
// build time of launcher.json with their separators replaced. The build-time tool that
// enciphers the document uses this same function.
inline QString deriveConfigKey(const QString &launcherAppId, QString version, QString time)
{
    version.replace(QLatin1Char(KESTRUN_CONFIG_KEY_VERSION_SEP), QLatin1Char(KESTRUN_CONFIG_KEY_VERSION_REPL));
    time.replace(QLatin1Char(KESTRUN_CONFIG_KEY_TIME_SEP1), QLatin1Char(KESTRUN_CONFIG_KEY_TIME_REPL1));
    time.replace(QLatin1Char(KESTRUN_CONFIG_KEY_TIME_SEP2), QLatin1Char(KESTRUN_CONFIG_KEY_TIME_REPL2));
    return launcherAppId + version + time;
}

} // namespace qCommon
