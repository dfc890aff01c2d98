#pragma once

// The common part of the launcher test worlds: the stand-in game's names, the telemetry
// capture under its world name, the configuration records pointing at the
// stand-in operator service, and the game directory helpers. Header-only, since it needs
// the launcher's own headers: include it only from tests that link kestrun_core.

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"

#include "telemetry-capture.h"
#include "test-env.h"

#include <tallyhub.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace world {

inline const QString kUniqueName = QStringLiteral("Lumivale");
inline const QString kMainExe = QStringLiteral("Lumivale.exe");
inline const QString kShippingExe = QStringLiteral("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe");
inline const QString kAssetFile = QStringLiteral("Q7Game/Content/asset_version.txt");
inline const QString kRbflag = QStringLiteral("Q7Game/rbflag");

// The world's view of the telemetry sent: the one capture of tests/support.
using Telemetry = TelemetryCapture;

// The launcher's own records of the game, with the account, risk and telemetry hosts of
// the production environment all at `host`.
inline void fillCore(AppCoreData &core, const QString &host)
{
    core.launcherAppId = QStringLiteral("1001");
    core.launcherclientId = QStringLiteral("2001");
    core.appId = QStringLiteral("10086");
    core.clientId = QStringLiteral("70001");
    core.appKey = QStringLiteral("prod-app-key");
    core.aesKey = QStringLiteral("2123456789abcdef0123456789abcdef");
    core.clientKey = QStringLiteral("client-key");
    core.sdkChannel = QStringLiteral("7");
    core.appUniqueName = kUniqueName;
    core.appName = QStringLiteral("Lumivale Launcher");
    core.area = QStringLiteral("GL");
    core.countryCode = QStringLiteral("US");
    core.hostEnv = 2;
    core.region = 3;
    core.channelEnv = QStringLiteral("prod");
    core.gamePathEditable = true;
    core.bffHost = QStringList{QString(), QString(), host};
    core.riskHost = QStringList{QString(), QString(), host};
    core.tlogHost = QStringList{QString(), QString(), host};
}

// Applies the records, writes config.ini with gameDir as the game directory and sets up the
// requests and the language.
inline void configure(const AppCoreData &core, const GameConfig &game, const GameAuditConfig &audit,
                      const QString &gameDir)
{
    qCommon::AppConfig::instance()->setAppConfig(core, game, audit);
    qCommon::AppConfig::instance()->initIni();
    qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("gameDir"), gameDir);
    qCommon::setCurrentLanguage(QStringLiteral("en"));
    qRequest::initConfig();
}

// The telemetry library's transport settings: the service at `host`, the client of `core`.
inline void resetTelemetryInfo(const QString &host, const AppCoreData &core)
{
    tallyhub::HttpInfo http;
    http.host = host;
    http.clientid = core.clientId;
    http.clientkey = core.clientKey;
    http.lang = QStringLiteral("en");
    tallyhub::ins().resetInfo(http);
}

// --- the game directory -------------------------------------------------------------

// Copies the stand-in game to gameDir/relative.
inline bool installProgram(const QString &gameDir, const QString &relative)
{
    const QString target = gameDir + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(TestEnv::binDir() + QStringLiteral("/game-stub"), target)
           && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// product.db with a package name and a version.
inline void writeProductDb(const QString &gameDir, const QString &name, int version)
{
    const QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("version"), version}};
    TestEnv::writeFile(gameDir + QStringLiteral("/product.db"), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline void writeAssetVersion(const QString &gameDir, int version)
{
    TestEnv::writeFile(gameDir + QLatin1Char('/') + kAssetFile, QByteArray::number(version));
}

// --- the stand-in game's record file ------------------------------------------------

// The runs recorded in a record file, one JSON object each.
inline QList<QJsonObject> records(const QString &recordFile)
{
    QList<QJsonObject> list;
    QFile file(recordFile);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            list.append(QJsonDocument::fromJson(line).object());
    }
    return list;
}

inline QStringList argvOf(const QJsonObject &record)
{
    QStringList list;
    for (const QJsonValue &value : record.value(QStringLiteral("argv")).toArray())
        list.append(value.toString());
    return list;
}

} // namespace world
