/*
 * Prepares the process-wide state that the pre-download code reads and offers builders for its
 * input. World sets up the environment, the AppConfig records, the saved game directory,
 * PreDownload::localInfo and the disk space provider, then resets the shared ones when it goes.
 * Because that state is global, two World objects must not overlap. gameInfo(), zip() and record()
 * build documents and records in memory, while uiEvents() feeds the helpers that inspect captured
 * telemetry. configureRecords() also works without a World, for a child process that inherits the
 * environment.
 */
#pragma once

// Shared set-up of the pre-download tests: a private world with a game directory and its
// asset-version file, telemetry captured at the transport hook, free space under the test's
// control, and helpers to make real 7z packages and game-information documents.

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-format.h"
#include "common/common-region.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "dialog/prompt-helper.h"
#include "game/game-pre-download.h"

#include "telemetry-capture.h"
#include "test-env.h"

#include <tallyhub.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <memory>

namespace preTest {

const QString kUniqueName = QStringLiteral("PreDownloadTest");
// Relative to the game directory. The game record and World::setAssetVersion() both use it, so the
// file written is the one configured.
const QString kAssetVersionFile = QStringLiteral("Q7Game/Content/asset_version.txt");

// --- telemetry ----------------------------------------------------------------------

inline void installTelemetryCapture()
{
    TelemetryCapture::installWithoutService();
}

// The UI events of a page seen so far, oldest first.
inline QList<QJsonObject> uiEvents(const QString &page = QStringLiteral("homepage"))
{
    return TelemetryCapture::where(QStringLiteral("pagename"), page);
}

inline void clearEvents()
{
    TelemetryCapture::settleAndClear();
}

// "element/action/result" of each event, to compare sequences.
inline QStringList eventKeys(const QString &page = QStringLiteral("homepage"))
{
    // A missing field reads as an empty string, so both slashes stay and a key without an action
    // looks like "button//ok".
    QStringList keys;
    for (const QJsonObject &event : uiEvents(page)) {
        keys << event.value(QStringLiteral("elementname")).toString() + QLatin1Char('/')
                    + event.value(QStringLiteral("actiontype")).toString() + QLatin1Char('/')
                    + event.value(QStringLiteral("eventresult")).toString();
    }
    return keys;
}

// Searches from the newest event backwards. Without a match it returns an empty object, whose
// fields read as empty strings.
inline QJsonObject lastEvent(const QString &element, const QString &page = QStringLiteral("homepage"))
{
    const QList<QJsonObject> events = uiEvents(page);
    for (int i = events.size() - 1; i >= 0; --i) {
        if (events.at(i).value(QStringLiteral("elementname")).toString() == element)
            return events.at(i);
    }
    return QJsonObject();
}

// The "extra" field holds JSON as text, so it is parsed a second time. Absent or malformed text
// ends in an empty reason.
inline QString reasonOf(const QJsonObject &event)
{
    return QJsonDocument::fromJson(event.value(QStringLiteral("extra")).toString().toUtf8())
        .object()
        .value(QStringLiteral("reason"))
        .toString();
}

// --- free space ---------------------------------------------------------------------

struct FreeSpace
{
    // A static inside an inline function is one object for the whole program, so the test and the
    // provider share it across source files. It is atomic so that a query from another thread can
    // read it, and starts at 2^40 bytes.
    static std::atomic<qint64> &bytes()
    {
        static std::atomic<qint64> value{qint64(1) << 40};
        return value;
    }
    // Every query answers `free` bytes; a negative value makes the query fail.
    static void set(qint64 free)
    {
        bytes() = free;
        qCommon::setDiskSpaceProvider([](const QString &, qCommon::DiskSpaceInfo *info) {
            // Read once, so free and total stay consistent even if the test changes the value
            // during the query.
            const qint64 value = bytes();
            if (value < 0)
                return false;
            info->freeBytesForCaller = quint64(value);
            // Twice the free bytes keeps free at or below total: 500 free gives 1000 total, and 0
            // gives 0 for both.
            info->totalBytes = quint64(value) * 2;
            info->root = QStringLiteral("/");
            return true;
        });
    }
    static void restore() { qCommon::setDiskSpaceProvider(qCommon::DiskSpaceProvider()); }
};

// --- files --------------------------------------------------------------------------

inline QByteArray randomBytes(int size, quint32 seed)
{
    // The zero fill is skipped because the loop overwrites the whole array. The same size and seed
    // give the same bytes, so checksums are repeatable.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : data)
        c = char(generator.generate() & 0xff);
    return data;
}

// An unreadable file and an empty one both give an empty array; a caller that must tell them apart
// has to check for existence first.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString md5Of(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// Empty when 7za is not on the search path.
inline QString sevenZip()
{
    return QStandardPaths::findExecutable(QStringLiteral("7za"));
}

// Packs `files` (relative path -> content) into a stored (uncompressed) 7z archive at
// `archive`, so its size follows the content. Empty when 7za fails.
inline QString makeArchive(const QString &archive, const QMap<QString, QByteArray> &files)
{
    QTemporaryDir staging;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        TestEnv::writeFile(staging.path() + QLatin1Char('/') + it.key(), it.value());
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // The "a" command adds to an existing archive, so entries of an earlier run would otherwise
    // remain inside.
    QFile::remove(archive);
    QProcess process;
    // Lets the relative keys serve as names inside the archive. `archive` itself should be
    // absolute: 7za would resolve a relative one against the staging directory, which is deleted
    // on return.
    process.setWorkingDirectory(staging.path());
    QStringList arguments{QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-mx=0"), archive};
    arguments << files.keys();
    process.start(sevenZip(), arguments);
    // Also covers a 7za that could not start, since waitForFinished() then returns false, and one
    // still running after 30 seconds.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return archive;
}

// --- the world ----------------------------------------------------------------------

// The configuration records of the tests' game; config.ini is found through the
// environment, so a child process with the same environment sees the same settings.
inline void configureRecords()
{
    AppCoreData core;
    core.appUniqueName = kUniqueName;
    core.gamePathEditable = true;
    GameConfig game;
    game.gameName = QStringLiteral("Lumivale");
    game.assetVersion = kAssetVersionFile;
    game.ipcExes = QStringList{QStringLiteral("Lumivale.exe")};
    // Drops the records of an earlier test before the new ones go in; the ini file is opened last,
    // with the records already set.
    qCommon::AppConfig::instance()->resetForTest();
    qCommon::AppConfig::instance()->setAppConfig(core, game, GameAuditConfig());
    qCommon::AppConfig::instance()->initIni();
}

class World
{
public:
    World()
    {
        // Must come before configureRecords(), which locates config.ini through the environment.
        env = std::make_unique<TestEnv>();
        gameDir = env->path() + QStringLiteral("/games/Lumivale");
        QDir().mkpath(gameDir);
        configureRecords();
        qCommon::saveGameDir(gameDir);
        // A static member that outlives a single test, so a record from the previous one would
        // otherwise carry over.
        PreDownload::localInfo = PreDownload::PrelocalInfo();
        FreeSpace::set(qint64(1) << 40);
    }

    // The body runs before the members are destroyed, so the TestEnv still exists while the shared
    // state is reset.
    ~World()
    {
        FreeSpace::restore();
        PreDownload::localInfo = PreDownload::PrelocalInfo();
        qCommon::AppConfig::instance()->resetForTest();
    }

    // Builds the path without creating the directory; the same holds for dbPath().
    QString cacheDir() const { return gameDir + QStringLiteral("/DownloadCache"); }
    QString dbPath() const { return cacheDir() + QStringLiteral("/pre-patch.db"); }

    // Writes the number as a text line, so 3 becomes "3" and a newline.
    void setAssetVersion(int version) const
    {
        TestEnv::writeFile(gameDir + QLatin1Char('/') + kAssetVersionFile, QByteArray::number(version) + "\n");
    }

    std::unique_ptr<TestEnv> env;
    QString gameDir;
};

// The game-information document of the patch-list service.
inline QJsonObject gameInfo(const QString &preUrl, int hotfixVersion)
{
    QJsonObject extra;
    // Sent as a string, while the capacity below is a JSON number.
    extra.insert(QStringLiteral("hotfix_version"), QString::number(hotfixVersion));
    extra.insert(QStringLiteral("space_capacity"), 1);
    extra.insert(QStringLiteral("pre_version_cdn_url"), preUrl);
    QJsonObject patch;
    patch.insert(QStringLiteral("extra"), extra);
    QJsonObject apk;
    apk.insert(QStringLiteral("diff_file_download_address"),
               QStringLiteral("http://127.0.0.1:9/game/Lumivale_win64_prod_100_diff.json"));
    QJsonObject document;
    document.insert(QStringLiteral("game_config_apk"), apk);
    document.insert(QStringLiteral("game_config_patch"), patch);
    return document;
}

// `size` is a decimal byte count in text form, which record() adds up. Note the flag mapping:
// `extracted` goes to `finished`, `downloaded` to `downloadfinished`.
inline PreZipItem zip(const QString &url, const QString &size, bool downloaded = false, bool extracted = false,
                      const QString &md5 = QString())
{
    PreZipItem item;
    item.url = url;
    item.size = size;
    item.md5 = md5;
    item.downloadfinished = downloaded;
    item.finished = extracted;
    return item;
}

inline PreDownload::PrelocalInfo record(const QString &jsonUrl, int from, int to, const QList<PreZipItem> &zips,
                                        const QString &size = QString())
{
    PreDownload::PrelocalInfo info;
    info.jsonUrl = jsonUrl;
    info.from = from;
    info.to = to;
    info.zips = zips;
    info.targetdir = QStringLiteral("/");
    qint64 total = 0;
    for (const PreZipItem &item : zips)
        total += item.size.toLongLong();
    // A null size asks for the sum, so zips of "100" and "250" give "350"; text that is not a
    // number adds 0. An empty but non-null string is kept as given, which lets a test supply a
    // size that disagrees with the zips.
    info.size = size.isNull() ? QString::number(total) : size;
    return info;
}

// Holds a QML context for the objects that publish themselves through RootContext.
class QmlContextHolder
{
public:
    QmlContextHolder()
    {
        engine = std::make_unique<QQmlEngine>();
        engine->rootContext()->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
        RootContext::instance()->setContext(engine->rootContext());
        // Called for its side effect: the singleton exists from here on, with a context already
        // set.
        PromptHelper::instance();
    }
    ~QmlContextHolder()
    {
        QMLCppUtils::instance()->closeModalDialog();
        // The engine owns the context and is destroyed after this body, so the shared pointer must
        // be cleared first or it would dangle.
        RootContext::instance()->setContext(nullptr);
    }
    std::unique_ptr<QQmlEngine> engine;
};

} // namespace preTest
