#pragma once

// The world of the install and update road tests: a private TestEnv, the stand-in operator
// service serving a copy of the demo game built at build time (its packages, difference
// description and patch list), the configuration records of the game pointing at it, the
// launcher's IPC server, the main controller with its window, the stand-in game's record
// file and a record of every telemetry event.

#include "common/config/app-config.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/common-region.h"
#include "common/global-signals.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"
#include "dialog/prompt-helper.h"
#include "ipc/ipc-server.h"
#include "view/main-controller.h"

#include "game-world.h"
#include "operator-service.h"
#include "test-env.h"

#include <platform/outside-tools.h>
#include <tallyhub.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QCryptographicHash>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace road {

using world::kAssetFile;
using world::kMainExe;
using world::kShippingExe;
using world::Telemetry;
inline const QString kInstaller = QStringLiteral("Engine/Extras/Redist/UEPrereqSetup_x64.exe");
inline const QString kDescriptionPath = QStringLiteral("/files/game/Lumivale_win64_prod_100_diff.json");
inline const QString kFullPackagePath = QStringLiteral("/files/game/Lumivale_100 full.7z");
inline const QString kDiffPackagePath = QStringLiteral("/files/game/Lumivale_99_100.7z");
// The base address the build wrote into the demo game's description.
inline const QString kDemoBase = QStringLiteral("http://127.0.0.1:18080");
inline const int kLongMs = 90000;
// A quick update run of the stand-in game: a little progress, verification, completion, the
// new patch level. It stays a while before it ends: the launcher accepts a peer only once it
// has found the peer's process, which a loaded machine may do seconds after the connection.
inline const QString kQuickUpdate = QStringLiteral(
    "spawn;connect;heartbeat 1000;sleep 300;update Waiting 0 0 2097152 0;progress 2 2097152 50;"
    "update Verifying 1 2097152 2097152 0;update Complete 1 2097152 2097152 0;asset;sleep 3000;exit 0");

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QJsonObject readJsonObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

inline bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    bool ok = QFileInfo(from).isDir();
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        ok = QFile::copy(source, target) && ok;
    }
    return ok;
}

// Puts a stand-in in place of 7za for this process: listings go to the real 7za; an
// extraction first does `before` (shell commands, the real 7za as "$real"), then `after`.
// The tool table's own 7za comes back with overrideToolPath("7za.exe", {}).
inline bool useStandInSevenZip(const QString &dir, const QString &before, const QString &after)
{
    const QString real = QStandardPaths::findExecutable(QStringLiteral("7za"));
    if (real.isEmpty())
        return false;
    const QString standIn = dir + QStringLiteral("/stand-in-7za.sh");
    TestEnv::writeFile(standIn, QStringLiteral("#!/bin/sh\n"
                                               "real=\"%1\"\n"
                                               "if [ \"$1\" = x ]; then %2; %3; fi\n"
                                               "exec \"$real\" \"$@\"\n")
                                    .arg(real, before, after)
                                    .toUtf8());
    if (!QFile::setPermissions(standIn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    platform::overrideToolPath("7za.exe", standIn.toStdString());
    return true;
}

// The real extraction, quietly.
inline const QString kRealExtraction = QStringLiteral("\"$real\" \"$@\" >/dev/null 2>&1");

class RoadWorld
{
public:
    RoadWorld()
    {
        env = std::make_unique<TestEnv>();
        const QString base = QFileInfo(env->path()).canonicalFilePath();
        filesDir = base + QStringLiteral("/service/files");
        dataDir = base + QStringLiteral("/service/data");
        if (!copyTree(QStringLiteral(ROAD_DEMO_GAME_DIR "/files"), filesDir)
            || !copyTree(QStringLiteral(ROAD_DEMO_GAME_DIR "/data"), dataDir))
            return;
        service = std::make_unique<OperatorService>(filesDir, QStringList{QStringLiteral("--game-dir-data"), dataDir});
        if (!service->isRunning())
            return;
        // The description names the packages at the demo service's address; this copy
        // points at the service of this test.
        QByteArray description = readAll(filesDir + QStringLiteral("/game/Lumivale_win64_prod_100_diff.json"));
        description.replace(kDemoBase.toUtf8(), service->baseUrl().toUtf8());
        TestEnv::writeFile(filesDir + QStringLiteral("/game/Lumivale_win64_prod_100_diff.json"), description);

        qCommon::AppConfig::instance()->resetForTest();
        QDir().mkpath(base + QStringLiteral("/games"));
        gameDir = base + QStringLiteral("/games/Lumivale");
        recordFile = base + QStringLiteral("/game-record.jsonl");

        const QString host = service->baseUrl();
        world::fillCore(core, host);

        game.gameName = QStringLiteral("Lumivale");
        game.mainExeRelativePath = kMainExe + QStringLiteral("@-pid={pid}@-name={name}");
        game.updateExeRelativePath = kMainExe + QStringLiteral("@-HotUpdate@-pid={pid}@-name={name}");
        game.repairExeRelativePath = kMainExe + QStringLiteral("@-Repair@-pid={pid}@-name={name}");
        game.assetVersion = kAssetFile;
        game.dependencyPath = kInstaller;
        game.ipcExes = QStringList{kMainExe, kShippingExe};
        game.reserveRelativePaths = QStringList{QStringLiteral("Q7Game/Saved")};
        world::configure(core, game, GameAuditConfig(), gameDir);

        world::resetTelemetryInfo(host, core);
        tallyhub::ins().resetVersionInfo(tallyhub::VersionInfo());
        Telemetry::install();
        Telemetry::settleAndClear();

        // The stand-in game's runs inherit these: whom they speak to, where they record,
        // and a limit on their life.
        qputenv("GAME_STUB_CLIENT", (core.appId + core.clientId).toUtf8());
        qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
        qputenv("GAME_STUB_TIMEOUT_MS", "60000");
        setUpdateScript(QString());

        ipc = std::make_unique<IPCServer>();
        controller = new MainController;
        view = controller->mainView();
        ready = ipc->port() != 0 && view;
    }

    ~RoadWorld()
    {
        qCommon::setDiskSpaceProvider({});
        platform::overrideToolPath("7za.exe", std::string());
        stopGame();
        if (controller) {
            delete controller;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // No run of the stand-in game outlives the test.
        if (!gameDir.isEmpty())
            qCommon::killAllGameProcess(game.ipcExes, gameDir);
        ipc.reset();
        qunsetenv("GAME_STUB_STEPS_UPDATE");
        qCommon::AppConfig::instance()->resetForTest();
    }

    // The steps of the next update runs (empty: the stand-in's default).
    void setUpdateScript(const QString &steps)
    {
        if (steps.isEmpty())
            qunsetenv("GAME_STUB_STEPS_UPDATE");
        else
            qputenv("GAME_STUB_STEPS_UPDATE", steps.toUtf8());
    }

    // --- the game directory ---------------------------------------------------------

    QString gamePath(const QString &relative) const { return gameDir + QLatin1Char('/') + relative; }

    bool installProgram(const QString &relative) const { return world::installProgram(gameDir, relative); }
    void writeProductDb(int version) const { world::writeProductDb(gameDir, core.appUniqueName, version); }
    void writeAssetVersion(int version) const { world::writeAssetVersion(gameDir, version); }
    int assetVersion() const { return readAll(gamePath(kAssetFile)).trimmed().toInt(); }
    // An installation of package `version` at patch level `patch`.
    bool install(int version, int patch) const
    {
        if (!installProgram(kMainExe) || !installProgram(kShippingExe))
            return false;
        writeProductDb(version);
        writeAssetVersion(patch);
        return true;
    }
    QJsonObject productDb() const { return readJsonObject(gamePath(QStringLiteral("product.db"))); }

    // The stand-in's main program, started the way the player starts the game.
    bool startGame()
    {
        gameProcess = std::make_unique<QProcess>();
        gameProcess->start(gamePath(kMainExe), QStringList());
        return gameProcess->waitForStarted(10000)
               && QTest::qWaitFor([this] { return qCommon::isProcessExists(game.ipcExes, gameDir); }, 10000);
    }
    void stopGame()
    {
        if (!gameProcess)
            return;
        if (gameProcess->state() != QProcess::NotRunning) {
            gameProcess->kill();
            gameProcess->waitForFinished(10000);
        }
        gameProcess.reset();
    }

    // The runs of the stand-in game recorded so far.
    QList<QJsonObject> records(const QString &mode = QString()) const
    {
        QList<QJsonObject> list;
        for (const QByteArray &line : readAll(recordFile).split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (!record.isEmpty() && (mode.isEmpty() || record.value(QStringLiteral("mode")).toString() == mode))
                list.append(record);
        }
        return list;
    }

    // --- the service ----------------------------------------------------------------

    QString fileUrl(const QString &filesPath) const
    {
        return QString::fromUtf8(QUrl(service->url(filesPath)).toEncoded());
    }
    QJsonObject description() const
    {
        return readJsonObject(filesDir + QStringLiteral("/game/Lumivale_win64_prod_100_diff.json"));
    }
    void setDescription(const QJsonObject &document) const
    {
        TestEnv::writeFile(filesDir + QStringLiteral("/game/Lumivale_win64_prod_100_diff.json"),
                           QJsonDocument(document).toJson());
    }
    // Replaces the "latest" entry of the description by a package with this content.
    void offerPackage(const QString &name, const QByteArray &content, int unzipMb = 1) const
    {
        TestEnv::writeFile(filesDir + QStringLiteral("/game/") + name, content);
        QJsonObject document = description();
        QJsonObject latest = document.value(QStringLiteral("latest")).toObject();
        latest.insert(QStringLiteral("url"), fileUrl(QStringLiteral("/files/game/") + name));
        latest.insert(QStringLiteral("md5"),
                      QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
        latest.insert(QStringLiteral("unzipSpaceCapacity"), unzipMb);
        document.insert(QStringLiteral("latest"), latest);
        setDescription(document);
    }
    QJsonArray requests(const QString &path) const { return service->requests(path); }
    int patchListRequests() const { return requests(QStringLiteral("/v1/accessories/gameconfig/patchlist")).size(); }

    // --- the engine -----------------------------------------------------------------

    // The window's own sync: the patch list from the service, then the engine.
    void syncAndRun() const { view->syncGameStatus(false); }
    GameBtn::Status button() const { return view->btnStatus(); }
    bool queueEmpty() const { return controller->taskQueue().isEmpty(); }

    static PromptHelper *prompt() { return PromptHelper::instance(); }
    static bool promptOpen() { return prompt()->activeDialog() != nullptr; }
    static QString promptText() { return prompt()->contentString(); }
    // Answers the open prompt.
    static void answerPrompt(bool accept)
    {
        if (accept)
            emit prompt()->sigAccepted();
        else
            emit prompt()->sigRejected();
    }

    // Free disk space as the engine sees it from now on.
    static void setFreeSpace(quint64 bytes)
    {
        qCommon::setDiskSpaceProvider([bytes](const QString &, qCommon::DiskSpaceInfo *info) {
            info->freeBytesForCaller = bytes;
            info->totalBytes = bytes * 2 + 1;
            info->root = QStringLiteral("/");
            return true;
        });
    }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<IPCServer> ipc;
    std::unique_ptr<QProcess> gameProcess;
    MainController *controller = nullptr;
    QPointer<MainView> view;
    QString filesDir;
    QString dataDir;
    QString gameDir;
    QString recordFile;
    AppCoreData core;
    GameConfig game;
    bool ready = false;
};

} // namespace road
