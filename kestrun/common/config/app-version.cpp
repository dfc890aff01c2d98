// The launcher's version texts, in a file of their own: kestrun is built with this build's
// version, and the demo's launcher package (tools/launcher-package) builds the same program
// with this file saying the version the package installs it as.

#include "common/config/app-config.h"

namespace qCommon {

QString launcherVersion()
{
    return QStringLiteral(KESTRUN_REPORTED_VERSION);
}

QString launcherFullVersion()
{
    return QStringLiteral(KESTRUN_REPORTED_FULL_VERSION);
}

} // namespace qCommon
