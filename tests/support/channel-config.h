#pragma once

// kestrun's configuration as a launcher root holds it: the channel file of its program
// directory, enciphered with the channel key. Header-only, since it needs the network
// library's cipher: include it from tests (and benchmarks) that link wirelane.

#include "test-env.h"

#include <wirelane.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace world {

// Writes `plain` (a configuration document, or anything a test wants kestrun to read) as
// the channel file of the program directory appDir; returns the file's path.
inline QString writeChannelFile(const QString &appDir, const QByteArray &plain)
{
    const QString cipher = wirelane::inputDataOptimization(QStringLiteral("chan"), QString::fromUtf8(plain), 3);
    return TestEnv::writeFile(appDir + QStringLiteral("/channel/chan_test.lock"), cipher.toLatin1());
}

inline QString writeChannelFile(const QString &appDir, const QJsonObject &app, const QJsonObject &game)
{
    const QJsonObject document{{QStringLiteral("appConfig"), app}, {QStringLiteral("gameConfig"), game}};
    return writeChannelFile(appDir, QJsonDocument(document).toJson(QJsonDocument::Compact));
}

// The application part of a production-environment configuration whose account, risk and
// telemetry hosts are all the stand-in service at `base`.
inline QJsonObject serviceAppConfig(const QString &uniqueName, const QString &appName, const QString &base)
{
    const QJsonArray hosts{base, base, base};
    return QJsonObject{{"appId", "10086"},
                       {"clientId", "70001"},
                       {"clientKey", "client-key"},
                       {"appKey", QJsonArray{"ak0", "ak1", "ak2"}},
                       {"aesKey", QJsonArray{"e0", "e1", "e2"}},
                       {"bffHost", hosts},
                       {"riskHost", hosts},
                       {"tlogHost", hosts},
                       {"appUniqueName", uniqueName},
                       {"appName", appName},
                       {"sdkChannel", "7"},
                       {"area", "GL"},
                       {"region", 3},
                       {"channelEnv", "prod"},
                       {"hostEnv", 2},
                       {"platId", 3}};
}

// The game part for the stand-in game (tools/game-stub under the game's program names):
// started with the launcher's process id, watched through its two programs.
inline QJsonObject standInGameConfig()
{
    const QString mainExe = QStringLiteral("Lumivale.exe");
    return QJsonObject{{"gameName", "Lumivale"},
                       {"mainExeRelativePath", mainExe + QStringLiteral("@-pid={pid}@-launcher")},
                       {"ipcExes", QJsonArray{mainExe, "Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"}},
                       {"assetVersion", "Q7Game/Content/asset_version.txt"},
                       {"rbflag", "Q7Game/rbflag"}};
}

} // namespace world
