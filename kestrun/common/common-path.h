#pragma once

#include <QString>

namespace qCommon {

// Directory of the running program (a version directory of the launcher root).
QString appDirPath();
// The launcher root: the parent of the program's directory, cleaned.
QString rootDirPath();
// The per-installation data directory: AppLocalData + "/../" + appUniqueName, cleaned.
QString dataDirPath();
// dataDirPath() + "/logs", created when missing.
QString logDirPath();

} // namespace qCommon
