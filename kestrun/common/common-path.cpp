#include "common-path.h"

#include "common/common-files.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"

#include <platform/program-names.h>
#include <platform/version-order.h>
#include <platform/state-root.h>
#include <tallyhub.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace qCommon {

namespace {

const QString kProductDb = QStringLiteral("/product.db");
// More than any of the small records of the game directory ever holds.
constexpr qint64 kMaxRecordBytes = 64 * 1024;

// The absolute path with "." and ".." segments and doubled separators removed; symbolic
// links are kept.
QString absoluteCleanPath(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

QString defaultGameDirPath()
{
    return absoluteCleanPath(rootDirPath() + QLatin1Char('/') + AppConfig::instance()->gameConfig().gameName);
}

bool isGamePathEditable()
{
    return AppConfig::instance()->appCoreData().gamePathEditable;
}

// The package mark of `dir`, or an empty document when it cannot be opened.
bool readProductDb(const QString &dir, QJsonDocument *document)
{
    const std::optional<QByteArray> content = readRecordFile(dir + kProductDb, kMaxRecordBytes);
    if (!content)
        return false;
    *document = QJsonDocument::fromJson(*content);
    return true;
}

bool isCjkIdeograph(ushort unit)
{
    return unit >= 0x4E00 && unit <= 0x9FA5;
}

} // namespace

QString appDirPath()
{
    return QDir::cleanPath(QString::fromStdString(platform::applicationDir()));
}

QString rootDirPath()
{
    return QDir::cleanPath(appDirPath() + QStringLiteral("/.."));
}

QString bootstrapperPath()
{
    return rootDirPath() + QLatin1Char('/') + QString::fromStdString(platform::programFileName("launcher.exe"));
}

QString dataDirPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString path = QDir::cleanPath(base + QStringLiteral("/../") + AppConfig::instance()->appCoreData().appUniqueName);
    QDir().mkpath(path);
    return path;
}

QString imageCacheDirPath()
{
    const QString path = absoluteCleanPath(dataDirPath() + QStringLiteral("/cache/images"));
    QDir().mkpath(path);
    return path;
}

QString logDirPath()
{
    const QString path = dataDirPath() + QStringLiteral("/logs");
    QDir().mkpath(path);
    return path;
}

void initGameDir()
{
    if (!isGamePathEditable()) {
        saveGameDir(defaultGameDirPath());
        return;
    }
    if (getConfigString(settings::kDownload, settings::kGameDir).isEmpty()) {
        saveGameDir(defaultGameDirPath());
        // No game location is recorded: a new config.ini, or one that lost it (cut short, or
        // holding other groups only). The game may well be installed elsewhere, so the default
        // stands only until the install-path question has been answered; nothing is installed
        // there without asking.
        if (!getConfigBool(settings::kDownload, settings::kAskGameDir)) {
            qWarning() << "config.ini holds no game directory; the install path will be asked before a download.";
            setConfigValue(settings::kDownload, settings::kAskGameDir, true);
        }
        return;
    }
    // A location is recorded but holds no installation of this game: never installed yet,
    // cleared, or a value cut short inside the path that now names another folder. Nothing
    // is installed there without asking.
    const QString stored = gameDirPath();
    if (!getConfigBool(settings::kDownload, settings::kAskGameDir) && !checkGameChannel(stored)) {
        qWarning() << "the game directory in config.ini holds no installation; the install path will be asked before a"
                      " download:"
                   << stored;
        setConfigValue(settings::kDownload, settings::kAskGameDir, true);
    }
}

QString gameDirPath()
{
    if (!isGamePathEditable())
        return defaultGameDirPath();
    const QString stored = getConfigString(settings::kDownload, settings::kGameDir);
    return stored.isEmpty() ? defaultGameDirPath() : stored;
}

void saveGameDir(const QString &dir)
{
    setConfigValue(settings::kDownload, settings::kGameDir, isGamePathEditable() ? dir : defaultGameDirPath());
}

QString downloadCacheDirPath()
{
    return absoluteCleanPath(gameDirPath() + QStringLiteral("/DownloadCache"));
}

QString prePatchDbPath()
{
    return downloadCacheDirPath() + QStringLiteral("/pre-patch.db");
}

QString gameDependencyPath()
{
    // Without a name the joined path would be the game directory itself, which callers
    // would then try to run as the installer.
    const QString name = AppConfig::instance()->gameConfig().dependencyPath;
    if (name.trimmed().isEmpty())
        return QString();
    return gameDirPath() + QLatin1Char('/') + name;
}

QString rbflagFilePath()
{
    const QString name = AppConfig::instance()->gameConfig().rbflag;
    if (name.isEmpty())
        return QString();
    return gameDirPath() + QLatin1Char('/') + name;
}

bool makeDirIfNotExists(const QString &dir)
{
    if (dir.isEmpty())
        return false;
    return QDir().mkpath(dir);
}

bool isFileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

int readAssetVersion()
{
    const std::optional<QByteArray> content
        = readRecordFile(gameDirPath() + QLatin1Char('/') + AppConfig::instance()->gameConfig().assetVersion,
                         kMaxRecordBytes);
    if (!content)
        return 0;
    // The game may end the number with a newline; the conversion skips surrounding blanks.
    return QString::fromUtf8(*content).toInt();
}

void saveGameChannel(const QString &dir, int version)
{
    makeDirIfNotExists(dir);
    QJsonObject object;
    object.insert(QStringLiteral("name"), AppConfig::instance()->appCoreData().appUniqueName);
    object.insert(QStringLiteral("version"), version);
    if (!writeRecordFile(dir + kProductDb, QJsonDocument(object).toJson(QJsonDocument::Compact))) {
        qInfo() << "save product channel failed.";
        return;
    }
    qInfo() << "save product channel success." << object;
}

int readGameVersion()
{
    QJsonDocument document;
    if (!readProductDb(gameDirPath(), &document)) {
        qInfo() << "read game version failed.";
        return 0;
    }
    int version = 0;
    if (document.isObject())
        version = document.object().value(QStringLiteral("version")).toInt(0);
    qInfo() << "read game version:" << version;
    return version;
}

bool checkGameChannel(const QString &dir)
{
    QJsonDocument document;
    if (!readProductDb(dir, &document)) {
        qInfo() << "check product channel failed.";
        return false;
    }
    bool matches = false;
    if (document.isObject()) {
        matches = document.object().value(QStringLiteral("name")).toString()
            == AppConfig::instance()->appCoreData().appUniqueName;
    }
    qInfo() << "check product channel ret:" << matches;
    return matches;
}

void saveProductVerison()
{
    const QString gameDir = gameDirPath();
    makeDirIfNotExists(gameDir);
    QJsonObject object;
    object.insert(QStringLiteral("adplatid"), tallyhub::ins()->curChannelInfo().adplatid);
    object.insert(QStringLiteral("adtagname"), tallyhub::ins()->curChannelInfo().adtagname);
    object.insert(QStringLiteral("campid"), tallyhub::ins()->curChannelInfo().campid);
    object.insert(QStringLiteral("launcherVersion"), launcherVersion());
    // QJsonObject keeps its members sorted, which is the order the game expects.
    if (!writeRecordFile(gameDir + QStringLiteral("/productVersion.json"),
                        QJsonDocument(object).toJson(QJsonDocument::Compact))) {
        qInfo() << "save product verison failed.";
        return;
    }
    qInfo() << "save product verison success." << object;
}

bool checkSelectGamePathValid(const QString &path)
{
    static const QString specialCharacters = QStringLiteral(":/$!&%^|{}[]<>~`\"';?@*#");

    QString rest = path;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':')) {
        const ushort drive = path.at(0).unicode();
        if ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'))
            rest = path.mid(2);
    }

    const QStringList pieces = rest.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QString &piece : pieces) {
        for (const QChar ch : piece) {
            if (isCjkIdeograph(ch.unicode())) {
                qWarning() << "found chinese character: " << ch.unicode();
                return false;
            }
            if (specialCharacters.contains(ch)) {
                qWarning() << "found special character: " << ch;
                return false;
            }
        }
    }
    return true;
}

QString latestVersionDirPath()
{
    const QDir root(rootDirPath());
    if (!root.exists())
        return QString();

    // The bootstrapper's own choice: the same names are versions, the same one is the
    // newest, and a link is no version directory.
    std::vector<std::string> names;
    for (const QString &name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted))
        names.push_back(name.toStdString());
    const std::optional<std::size_t> newest = launcherversion::newestVersionIndex(names);
    const QString rootPath = root.absolutePath();
    return newest ? rootPath + QLatin1Char('/') + QString::fromStdString(names[*newest]) : rootPath;
}

void parsePreVersion(const QString &url, int &fromVersion, int &toVersion)
{
    // The raw text after the last "/", a query included.
    const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    const QStringList pieces = fileName.split(QLatin1Char('_'), Qt::KeepEmptyParts);

    bool firstOk = false;
    int first = 0;
    if (pieces.size() > 5) {
        first = pieces.at(3).toInt(&firstOk);
        if (firstOk) {
            bool secondOk = false;
            const int second = pieces.at(4).toInt(&secondOk);
            if (secondOk) {
                fromVersion = first;
                toVersion = second;
                return;
            }
        }
    }
    qWarning() << "pre url error. url:" << url;
    fromVersion = firstOk ? first : 0;
    toVersion = 0;
}

QMap<bool, QString> checkGameBeforeSetup()
{
    QMap<bool, QString> result;
    const QString gameDir = gameDirPath();
    const QStringList exes = AppConfig::instance()->gameConfig().ipcExes;
    for (const QString &exe : exes) {
        const QString exePath = gameDir + QLatin1Char('/') + exe;
        if (!QFileInfo::exists(QDir::toNativeSeparators(exePath))) {
            qWarning() << "can not find exe." << exePath;
            result.insert(false, QStringLiteral("找不到游戏EXE"));
            return result;
        }
    }
    if (checkGameChannel(gameDir))
        result.insert(true, QString());
    else
        result.insert(false, QStringLiteral("找不到游戏渠道信息EXE"));
    return result;
}

bool isRbflagFileExists()
{
    if (AppConfig::instance()->gameConfig().rbflag.isEmpty())
        return false;
    return isFileExists(rbflagFilePath());
}

QStringList jsonArrayToStringList(const QJsonArray &array)
{
    QStringList list;
    list.reserve(array.size());
    for (const QJsonValue &value : array)
        list.append(value.isString() ? value.toString() : QString());
    return list;
}

} // namespace qCommon
