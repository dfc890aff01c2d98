/*
 * Finds, deciphers and parses the launcher's configuration document and spreads it over the core,
 * game and audit records. loadConfigDocument picks a file and its key, then hands the parsed root
 * to parseConfigDocument, which reads it member by member through the small helpers. The caller
 * gets the key for the built-in document from builtinConfigKey beforehand and passes it in.
 * configDocumentObject is a separate holder that loading does not fill.
 */
#include "common/config/config-loader.h"

#include "common/common-number.h"
#include "common/config/config-key.h"

#include <wirelane.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace qCommon {

namespace {

// A missing member and one of another type both give an empty text; the number 5 is not turned
// into "5".
QString textMember(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// Integer members count only when they hold a whole 32-bit number.
int intMember(const QJsonObject &object, const char *name, int fallback)
{
    return wholeInt(object.value(QLatin1String(name))).value_or(fallback);
}

// Host lists take arrays only; an element that is no text becomes empty.
QStringList textArrayMember(const QJsonObject &object, const char *name)
{
    QStringList list;
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isArray())
        return list;
    // Elements that are no text keep their place as empty entries, because the appKey and aesKey
    // lists are read by position.
    for (const QJsonValue &element : value.toArray())
        list << element.toString();
    return list;
}

// The variant conversion: an array gives the text form of each element, a single text a
// one-element list.
QStringList variantListMember(const QJsonObject &object, const char *name)
{
    // Unlike textArrayMember, this turns a number in the array into text, so ["a", 5] gives "a"
    // and "5". A missing member gives an empty list.
    return object.value(QLatin1String(name)).toVariant().toStringList();
}

QByteArray withoutBom(QByteArray bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return bytes;
}

} // namespace

QJsonObject &configDocumentObject()
{
    static QJsonObject document;
    return document;
}

// The three record pointers must not be null. Members missing from the root are still assigned,
// with their fallbacks, so nothing from an earlier document stays in the fields set here.
void parseConfigDocument(const QJsonObject &root, AppCoreData *core, GameConfig *game, GameAuditConfig *audit)
{
    const QJsonObject app = root.value(QStringLiteral("appConfig")).toObject();
    const QJsonObject gameObject = root.value(QStringLiteral("gameConfig")).toObject();

    core->launcherAppId = textMember(app, "launcherAppId");
    core->launcherclientId = textMember(app, "launcherclientId");
    core->appId = textMember(app, "appId");
    core->clientKey = textMember(app, "clientKey");
    core->clientId = textMember(app, "clientId");
    core->bffHost = textArrayMember(app, "bffHost");
    core->riskHost = textArrayMember(app, "riskHost");
    core->tlogHost = textArrayMember(app, "tlogHost");
    core->platId = intMember(app, "platId", 0);
    core->sdkChannel = textMember(app, "sdkChannel");
    core->appUniqueName = textMember(app, "appUniqueName");
    core->appName = textMember(app, "appName");
    // Must be read before appKey and aesKey, which use it as their index. With hostEnv 2 or none,
    // ["a", "b", "c"] gives "c"; 3 or a negative number gives an empty key.
    core->hostEnv = intMember(app, "hostEnv", 2);
    core->region = intMember(app, "region", 0);
    core->area = textMember(app, "area");
    core->channelEnv = textMember(app, "channelEnv");
    // Only a JSON true counts; the text "true" or the number 1 gives false.
    core->gamePathEditable = app.value(QStringLiteral("gamePathEditable")).toBool(false);
    core->whitelistRoleId = intMember(app, "whitelistRoleId", -1);

    audit->fromJson(root.value(QStringLiteral("gameAuditConfig")));

    game->gameName = textMember(gameObject, "gameName");
    game->mainExeRelativePath = textMember(gameObject, "mainExeRelativePath");
    game->updateExeRelativePath = textMember(gameObject, "updateExeRelativePath");
    game->repairExeRelativePath = textMember(gameObject, "repairExeRelativePath");
    game->assetVersion = textMember(gameObject, "assetVersion");
    game->rbflag = textMember(gameObject, "rbflag");
    game->dependencyPath = textMember(gameObject, "dependencyPath");
    game->ipcExes = variantListMember(gameObject, "ipcExes");
    game->aceRelativePath = textMember(gameObject, "aceRelativePath");
    game->reserveRelativePaths = variantListMember(gameObject, "reserveRelativePaths");

    // One key per server environment; an environment without an entry gets an empty key.
    core->appKey = textArrayMember(app, "appKey").value(core->hostEnv);
    core->aesKey = textArrayMember(app, "aesKey").value(core->hostEnv);
}

ConfigDocument loadConfigDocument(const QString &channelDir, const QString &builtinPath, const QString &builtinKey)
{
    ConfigDocument document;
    QString key = builtinKey;
    bool channelFile = false;
    document.sourcePath = builtinPath;

    // Unsorted, so with several "*.lock" files the file system's order decides which one is used.
    const QFileInfoList channelFiles =
        QDir(channelDir).entryInfoList({QStringLiteral("*.lock")}, QDir::Files, QDir::NoSort);
    if (!channelFiles.isEmpty()) {
        const QFileInfo &first = channelFiles.first();
        document.sourcePath = first.absoluteFilePath();
        // baseName ends at the first dot: "abc_12.x.lock" gives "abc_12" and so the key "abc".
        // Without "_" the whole base name is the key.
        key = first.baseName().split(QLatin1Char('_')).first();
        channelFile = true;
    }

    // A channel file that fails here or later is not followed by a try at the built-in document.
    QFile file(document.sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot open the configuration" << document.sourcePath << file.errorString();
        return document;
    }
    const QString plain = wirelane::outputDataOptimization(key, QString::fromUtf8(file.readAll()), 3, channelFile);
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(plain.toUtf8(), &error);
    document.root = json.object();
    // Runs before the document is checked, so the records of one that is not loaded may hold
    // fallbacks or parts of it. Callers must look at loaded first.
    parseConfigDocument(document.root, &document.core, &document.game, &document.audit);

    // A document that does not decipher, does not parse or lacks its application part
    // would leave the program without ids, hosts and data directory: treat it as unread.
    if (!json.isObject() || !document.root.value(QStringLiteral("appConfig")).isObject()) {
        qWarning() << "the configuration does not decipher into a document:" << document.sourcePath;
        document.root = QJsonObject();
        return document;
    }
    document.loaded = true;
    return document;
}

QString builtinConfigKey(const QString &launcherJsonPath)
{
    QFile file(launcherJsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Text that does not parse gives an empty object and so an empty key, just as a file that
    // cannot be opened does.
    const QJsonObject launcher = QJsonDocument::fromJson(withoutBom(file.readAll())).object();
    // All three members must be JSON texts, since a number counts as empty. The document must have
    // been enciphered with the key these same values give.
    return deriveConfigKey(launcher.value(QStringLiteral("launcherAppId")).toString(),
                           launcher.value(QStringLiteral("version")).toString(),
                           launcher.value(QStringLiteral("time")).toString());
}

} // namespace qCommon
