#pragma once

// A game directory with the stand-in game programs in it, and the configuration that
// points the launcher at it. Paths are canonical, since the executable path of a running
// process is.

#include "game-world.h"
#include "test-env.h"

#include "common/config/app-config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStringList>

namespace gamestub {

using world::kMainExe;
using world::kShippingExe;
inline const QString kAppId = QStringLiteral("10086");
inline const QString kClientId = QStringLiteral("70001");

inline QString stubBinary()
{
    return TestEnv::binDir() + QStringLiteral("/game-stub");
}

// Copies the stand-in to dir/relative (an ELF program, so /proc/PID/exe names that path).
inline bool installProgram(const QString &dir, const QString &relative)
{
    const QString target = dir + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    return QFile::copy(stubBinary(), target)
           && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// Creates a canonical game directory below the test's world with the main program and the
// shipping program.
inline QString makeGameDir(const TestEnv &env, const QString &name = QStringLiteral("game"))
{
    const QString dir = env.path() + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (!installProgram(canonical, kMainExe) || !installProgram(canonical, kShippingExe))
        return QString();
    return canonical;
}

// Configuration records whose game directory is gameDir (through config.ini).
inline void configure(const QString &gameDir, const QString &mainLaunch = QStringLiteral("Lumivale.exe@-pid={pid}"),
                      const QString &updateLaunch = QStringLiteral("Lumivale.exe@-HotUpdate@-pid={pid}"),
                      const QString &repairLaunch = QStringLiteral("Lumivale.exe@-Repair@-pid={pid}"))
{
    AppCoreData core;
    core.appId = kAppId;
    core.clientId = kClientId;
    core.appUniqueName = QStringLiteral("Lumivale");
    core.gamePathEditable = true;
    GameConfig game;
    game.gameName = QStringLiteral("Lumivale");
    game.mainExeRelativePath = mainLaunch;
    game.updateExeRelativePath = updateLaunch;
    game.repairExeRelativePath = repairLaunch;
    game.ipcExes = QStringList{kMainExe, kShippingExe};
    game.assetVersion = QStringLiteral("Q7Game/Content/asset_version.txt");
    qCommon::AppConfig::instance()->setAppConfig(core, game, GameAuditConfig());
    qCommon::AppConfig::instance()->initIni();
    qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("gameDir"), gameDir);
}

// The environment of a stand-in run: its script for the mode, its record file, a safety
// time-out so that no run outlives the test.
inline QProcessEnvironment stubEnvironment(const QString &recordFile, const QString &steps = QString(),
                                           const QString &mode = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GAME_STUB_RECORD"), recordFile);
    env.insert(QStringLiteral("GAME_STUB_TIMEOUT_MS"), QStringLiteral("60000"));
    env.insert(QStringLiteral("GAME_STUB_CLIENT"), kAppId + kClientId);
    if (!steps.isEmpty())
        env.insert(mode.isEmpty() ? QStringLiteral("GAME_STUB_STEPS") : QStringLiteral("GAME_STUB_STEPS_") + mode, steps);
    return env;
}

// The runs recorded in a record file, and the arguments of one run.
using world::argvOf;
using world::records;

} // namespace gamestub
