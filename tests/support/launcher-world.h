#pragma once

// The world of the route, controller and version-check tests: a private TestEnv, the
// stand-in operator service answering for the account, risk and telemetry hosts, the
// configuration records pointing at it, a game directory with the stand-in game programs
// and a record of every telemetry event the program sends.

#include "game-world.h"
#include "operator-service.h"
#include "test-env.h"

#include <tallyhub.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace world {

class LauncherWorld
{
public:
    LauncherWorld()
    {
        env = std::make_unique<TestEnv>();
        service = std::make_unique<OperatorService>();
        qCommon::AppConfig::instance()->resetForTest();
        gameDir = QDir(env->path()).absoluteFilePath(QStringLiteral("game"));
        QDir().mkpath(gameDir);
        gameDir = QFileInfo(gameDir).canonicalFilePath();

        const QString base = service->baseUrl();
        fillCore(core, base);

        game.gameName = QStringLiteral("Lumivale");
        game.mainExeRelativePath = kMainExe + QStringLiteral("@-pid={pid}@-launcher");
        game.updateExeRelativePath = kMainExe + QStringLiteral("@-HotUpdate@-pid={pid}");
        game.repairExeRelativePath = kMainExe + QStringLiteral("@-Repair@-pid={pid}");
        game.ipcExes = QStringList{kMainExe, kShippingExe};
        game.assetVersion = kAssetFile;
        game.rbflag = kRbflag;
        audit.region = 5;
        audit.build = QStringLiteral("b-17");
        audit.apkVersion = QStringLiteral("1.0.3");
        audit.channelEnv = QStringLiteral("audit");
        configure(core, game, audit, gameDir);
        resetTelemetryInfo(base, core);
        Telemetry::install();
        Telemetry::settleAndClear();
    }

    ~LauncherWorld() { qCommon::AppConfig::instance()->resetForTest(); }

    bool ready() const { return service->isRunning() && !gameDir.isEmpty(); }

    void apply() { qCommon::AppConfig::instance()->setAppConfig(core, game, audit); }

    // --- the game directory ---------------------------------------------------------

    // Copies the stand-in game under a name of the game directory.
    bool installProgram(const QString &relative) const { return world::installProgram(gameDir, relative); }
    bool installPrograms() const { return installProgram(kMainExe) && installProgram(kShippingExe); }
    // product.db with this package's name (or another) and a version.
    void writeProductDb(int version, const QString &name = kUniqueName) const
    {
        world::writeProductDb(gameDir, name, version);
    }
    void writeAssetVersion(int version) const { world::writeAssetVersion(gameDir, version); }
    // A complete installation of package `version` and patch `patch`.
    bool install(int version, int patch) const
    {
        if (!installPrograms())
            return false;
        writeProductDb(version);
        writeAssetVersion(patch);
        return true;
    }

    // --- the service ----------------------------------------------------------------

    bool setState(const QJsonObject &members)
    {
        return service->exchange("POST", QStringLiteral("/__control/state"),
                                 QJsonDocument(members).toJson(QJsonDocument::Compact))
               == 200;
    }
    // The game information document with a package version and a patch version.
    static QJsonObject patchList(int apkVersion, const QString &hotfix, const QString &preUrl = QString())
    {
        return QJsonObject{
            {QStringLiteral("game_config_apk"),
             QJsonObject{{QStringLiteral("diff_file_download_address"),
                          QStringLiteral("http://127.0.0.1/files/game/Lumivale_win64_prod_%1_diff.json").arg(apkVersion)}}},
            {QStringLiteral("game_config_patch"),
             QJsonObject{{QStringLiteral("extra"),
                          QJsonObject{{QStringLiteral("hotfix_version"), hotfix},
                                      {QStringLiteral("space_capacity"), 512},
                                      {QStringLiteral("pre_version_cdn_url"), preUrl}}}}}};
    }
    // Waits until the service has logged `count` requests to the path; returns them.
    QJsonArray waitForRequests(const QString &path, int count = 1, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        QJsonArray seen = service->requests(path);
        while (seen.size() < count && timer.elapsed() < timeoutMs) {
            QTest::qWait(20);
            seen = service->requests(path);
        }
        return seen;
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    QString gameDir;
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
};

} // namespace world
