/*
 * Sets up one test's surroundings in the constructor and offers helpers to change and observe
 * them. A test installs programs and version files in gameDir or scripts the service, runs
 * launcher code, then reads what the service logged and what Telemetry stored. The configuration
 * and Telemetry's list are shared by the whole process, so two worlds must not be alive together:
 * destroying one would reset the configuration under the other. apply() hands the three records to
 * the configuration and can be called again after a test changes a member.
 */
#pragma once

// The world of the route, controller and version-check tests: a private TestEnv, the
// stand-in operator service answering for the account, risk and telemetry hosts, the
// configuration records pointing at it, a game directory with the stand-in game programs
// and a record of every telemetry event the program sends.

#include "common/app-config.h"
#include "common/common-path.h"
#include "common/http-helper.h"
#include "common/language-data.h"

#include "operator-service.h"
#include "test-env.h"

#include <tallyhub.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

#include <memory>

namespace world {

inline const QString kUniqueName = QStringLiteral("Lumivale");
inline const QString kMainExe = QStringLiteral("Lumivale.exe");
inline const QString kShippingExe = QStringLiteral("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe");
inline const QString kAssetFile = QStringLiteral("Q7Game/Content/asset_version.txt");
inline const QString kRbflag = QStringLiteral("Q7Game/rbflag");

// Every telemetry event handed to the transport, decoded from its form. Installed once
// per test program; the transport hook replaces the network.
class Telemetry
{
public:
    // Only assigns a function pointer, so the constructor below can repeat it for each test
    // without effect on events already stored.
    static void install() { tallyhub::_curlfunc = &Telemetry::hook; }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        store().clear();
    }
    // Returns a copy made under the lock, so the caller can walk it while more events arrive. An
    // empty name selects all events; otherwise part_event must match exactly, case included.
    static QList<QJsonObject> events(const QString &name = QString())
    {
        QMutexLocker lock(&mutex());
        QList<QJsonObject> list;
        for (const QJsonObject &event : store()) {
            if (name.isEmpty() || event.value(QStringLiteral("part_event")).toString() == name)
                list.append(event);
        }
        return list;
    }
    static int count(const QString &name) { return events(name).size(); }

private:
    // Turns a body such as a=1&tlog=%7B%22part_event%22%3A%22x%22%7D into the object
    // {"part_event":"x"}: split at &, cut at the first =, percent-decode, parse. A body without a
    // readable tlog still adds an empty object, which events() returns only when no name is given.
    // Parsing happens before the lock, so the lock covers just the append.
    static void hook(const QString &, const QString &body, const QString &)
    {
        QString tlog;
        for (const QString &pair : body.split(QLatin1Char('&'))) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (pair.left(eq) == QLatin1String("tlog"))
                tlog = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toLatin1()));
        }
        QMutexLocker lock(&mutex());
        store().append(QJsonDocument::fromJson(tlog.toUtf8()).object());
    }
    // Function-local statics give the header one shared instance per program, created at first
    // use.
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    // Use only while holding mutex(); the returned reference carries no protection of its own.
    static QList<QJsonObject> &store()
    {
        static QList<QJsonObject> s;
        return s;
    }
};

class LauncherWorld
{
public:
    LauncherWorld()
    {
        // Must come first, because the game directory is made below its path.
        env = std::make_unique<TestEnv>();
        service = std::make_unique<OperatorService>();
        // The singleton outlives a test, so leftovers have to go before apply() sets the new
        // records.
        qCommon::AppConfig::instance()->resetForTest();
        gameDir = QDir(env->path()).absoluteFilePath(QStringLiteral("game"));
        QDir().mkpath(gameDir);
        // canonicalFilePath() gives an empty string for a missing path, so it has to follow
        // mkpath(), and ready() can detect a directory that was not created. Resolved links also
        // let tests compare paths as plain strings.
        gameDir = QFileInfo(gameDir).canonicalFilePath();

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
        const QString base = service->baseUrl();
        // The address stands at index 2, the same number as hostEnv; the empty entries only hold
        // the places before it, so keep the two in step.
        core.bffHost = QStringList{QString(), QString(), base};
        core.riskHost = QStringList{QString(), QString(), base};
        core.tlogHost = QStringList{QString(), QString(), base};

        game.gameName = QStringLiteral("Lumivale");
        // Built from kMainExe, so the command names the same file that installPrograms() puts in
        // place.
        game.mainExeRelativePath = kMainExe + QStringLiteral("@-pid={pid}@-launcher");
        game.updateExeRelativePath = kMainExe + QStringLiteral("@-HotUpdate@-pid={pid}");
        game.repairExeRelativePath = kMainExe + QStringLiteral("@-Repair@-pid={pid}");
        game.ipcExes = QStringList{kMainExe, kShippingExe};
        game.assetVersion = kAssetFile;
        game.rbflag = kRbflag;
        // These values differ from the ones in core (region 5 against 3, "audit" against "prod"),
        // so a check can tell which record was used.
        audit.region = 5;
        audit.build = QStringLiteral("b-17");
        audit.apkVersion = QStringLiteral("1.0.3");
        audit.channelEnv = QStringLiteral("audit");
        apply();
        qCommon::AppConfig::instance()->initIni();
        qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("gameDir"), gameDir);
        qCommon::setCurrentLanguage(QStringLiteral("en"));
        qRequest::initConfig();

        tallyhub::HttpInfo http;
        http.host = base;
        http.clientid = core.clientId;
        http.clientkey = core.clientKey;
        http.lang = QStringLiteral("en");
        tallyhub::ins().resetInfo(http);
        Telemetry::install();
        // Clearing last drops anything recorded while the world was being built, so a test's
        // counts start at zero.
        Telemetry::clear();
    }

    // The body runs before the members are destroyed, so the configuration is reset while the
    // service and the environment still exist.
    ~LauncherWorld() { qCommon::AppConfig::instance()->resetForTest(); }

    // The constructor reports no failure itself, so tests check this before using the world.
    bool ready() const { return service->isRunning() && !gameDir.isEmpty(); }

    void apply() { qCommon::AppConfig::instance()->setAppConfig(core, game, audit); }

    // --- the game directory ---------------------------------------------------------

    // Copies the stand-in game under a name of the game directory.
    bool installProgram(const QString &relative) const
    {
        const QString target = gameDir + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy() does not overwrite, so an older copy is removed first; the result is
        // ignored because there may be none.
        QFile::remove(target);
        return QFile::copy(TestEnv::binDir() + QStringLiteral("/game-stub"), target)
               && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    bool installPrograms() const { return installProgram(kMainExe) && installProgram(kShippingExe); }
    // product.db with this package's name (or another) and a version.
    void writeProductDb(int version, const QString &name = kUniqueName) const
    {
        // Plain JSON despite the extension: version 12 gives {"name":"Lumivale","version":12}.
        const QJsonObject object{{QStringLiteral("name"), name}, {QStringLiteral("version"), version}};
        TestEnv::writeFile(gameDir + QStringLiteral("/product.db"), QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    void writeAssetVersion(int version) const
    {
        // Bare digits without a line end: patch 3 is stored as "3".
        TestEnv::writeFile(gameDir + QLatin1Char('/') + kAssetFile, QByteArray::number(version));
    }
    // A complete installation of package `version` and patch `patch`.
    bool install(int version, int patch) const
    {
        // Programs go first, so when copying fails this call writes no version files that would
        // make the directory look installed.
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
        // The package version appears only inside the file name of the address: 12 gives
        // Lumivale_win64_prod_12_diff.json. An empty preUrl is still written, as an empty string.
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
            // qWait() keeps the event loop turning, so requests made by launcher code in this same
            // process can go out meanwhile; a plain sleep would stall them. After a timeout the
            // list may be shorter than count, and it may also be longer, so callers check its
            // size.
            QTest::qWait(20);
            seen = service->requests(path);
        }
        return seen;
    }

    // Declared before the service and therefore destroyed after it.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    QString gameDir;
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
};

} // namespace world
