#include "common-path.h"

#include "app-config.h"

#include <platform/state-root.h>

#include <QDir>
#include <QStandardPaths>

namespace qCommon {

QString appDirPath()
{
    return QDir::cleanPath(QString::fromStdString(platform::applicationDir()));
}

QString rootDirPath()
{
    return QDir::cleanPath(appDirPath() + QStringLiteral("/.."));
}

QString dataDirPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir::cleanPath(base + QStringLiteral("/../") + AppConfig::instance()->appCoreData().appUniqueName);
}

QString logDirPath()
{
    const QString path = dataDirPath() + QStringLiteral("/logs");
    QDir().mkpath(path);
    return path;
}

} // namespace qCommon
