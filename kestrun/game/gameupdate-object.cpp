/*
 * Runs a two-request version check and compares the offered package and patch versions with the
 * installed ones. checkGameUpdate asks for the audit flag, onAuditReply uses that flag to ask for
 * the patch list, and onCheckGameUpdateReply parses the answer, classifies the installation and
 * publishes status, text and signal. The requesting flag spans both requests and is cleared only
 * in the last handler, so a failed audit is passed there too. APKVersionInfo is filled in two
 * stages: fromJson first, then fillApkInfo, which needs the apkVersion found by the first.
 */
#include "game/gameupdate-object.h"

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/request/http-helper.h"
#include "common/ui/qml-utils.h"
#include "common/request/request-result.h"
#include "common/ui/root-context.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>

#include <cmath>
#include <limits>

namespace {

// Looks the text up at the moment of the call and returns the source text itself when no
// translation is installed.
QString uiText(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// A JSON number cut toward zero; values outside int give the nearest int.
int truncatedInt(const QJsonValue &value)
{
    const double number = value.toDouble();
    // NaN compares false with both limits below and would reach the cast, which is undefined for
    // it.
    if (std::isnan(number))
        return 0;
    if (number >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // Only values strictly inside the int range get here, so the cast is defined: 12.9 gives 12
    // and -3.7 gives -3.
    return static_cast<int>(std::trunc(number));
}

// A text that holds a decimal integer; 0 for anything else (a JSON number included).
int textInt(const QJsonValue &value)
{
    bool ok = false;
    const int number = value.toString().toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

APKVersionInfo APKVersionInfo::fromJson(const QJsonValue &gameInfo)
{
    APKVersionInfo info;
    if (!gameInfo.isObject())
        return info;
    const QJsonObject document = gameInfo.toObject();

    // A missing key or a wrong type yields an empty object at each step, so the chain ends in an
    // empty string instead of failing.
    info.diffUrl = document.value(QStringLiteral("game_config_apk")).toObject()
                       .value(QStringLiteral("diff_file_download_address")).toString();
    // The file name of the description carries the package version as its fourth piece.
    const QString fileName = info.diffUrl.mid(info.diffUrl.lastIndexOf(QLatin1Char('/')) + 1);
    // Empty pieces are kept so that positions stay fixed: "a__c_12_e.json" splits into five pieces
    // and index 3 is still "12". Without them the version would move to index 2.
    const QStringList pieces = fileName.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    // Stays false when the name has fewer than five pieces, so a short name takes the same error
    // branch as a piece that is no number.
    bool ok = false;
    const int apkVersion = pieces.size() >= 5 ? pieces.at(3).toInt(&ok, 10) : 0;
    if (ok) {
        info.apkVersion = apkVersion;
    } else {
        qWarning() << "game apk url error. url:" << info.diffUrl;
        info.apkVersion = 0;
    }

    const QJsonObject extra = document.value(QStringLiteral("game_config_patch")).toObject()
                                  .value(QStringLiteral("extra")).toObject();
    info.hotfixVersion = textInt(extra.value(QStringLiteral("hotfix_version")));
    info.patchSpaceCapacity = truncatedInt(extra.value(QStringLiteral("space_capacity")));
    info.preVersionCdnUrl = extra.value(QStringLiteral("pre_version_cdn_url")).toString();
    // No address means no pre-download is offered; only an address that is there is parsed.
    if (!info.preVersionCdnUrl.isEmpty())
        qCommon::parsePreVersion(info.preVersionCdnUrl, info.preFromVersion, info.preToVersion);
    return info;
}

// Call it on a record that fromJson has filled, because the entry is matched against apkVersion.
// Input that is no object leaves the earlier package fields as they were.
void APKVersionInfo::fillApkInfo(const QJsonValue &diffData)
{
    if (!diffData.isObject()) {
        qWarning() << "diffData is not a json object.";
        return;
    }
    const QJsonObject description = diffData.toObject();
    const int installed = qCommon::readGameVersion();

    QJsonObject chosen;
    bool found = false;
    for (const QJsonValue &entry : description.value(QStringLiteral("diff")).toArray()) {
        const QJsonObject object = entry.toObject();
        // Both ends must match exactly: with 10 installed and 12 offered, an entry from 9 to 12 is
        // passed over. The versions count only as JSON strings, since textInt turns a JSON number
        // into 0.
        if (textInt(object.value(QStringLiteral("from"))) == installed
            && textInt(object.value(QStringLiteral("to"))) == apkVersion) {
            chosen = object;
            found = true;
            break;
        }
    }
    if (!found)
        chosen = description.value(QStringLiteral("latest")).toObject();

    // Every field from here on is overwritten, so a chosen object that lacks a key, or a missing
    // "latest", leaves empty values rather than those of an earlier call.
    md5 = chosen.value(QStringLiteral("md5")).toString();
    url = chosen.value(QStringLiteral("url")).toString();
    // Only a whole number counts; anything else is 0.
    unzipSpaceCapacity = chosen.value(QStringLiteral("unzipSpaceCapacity")).toInt(0);
    cleanupDirs = qCommon::jsonArrayToStringList(chosen.value(QStringLiteral("cleanupDirs")).toArray());
    cleanupFiles = qCommon::jsonArrayToStringList(chosen.value(QStringLiteral("cleanupFiles")).toArray());
}

void APKVersionInfo::reset()
{
    unzipSpaceCapacity = 0;
    patchSpaceCapacity = 0;
    apkVersion = 0;
    hotfixVersion = 0;
    diffUrl.clear();
    url.clear();
    md5.clear();
}

GameUpdateObject::GameUpdateObject(QObject *parent)
    : QObject(parent)
{
    // The texts keep the language of this moment.
    statusTexts.insert(GameUpdateStatus::MinimalPackageBroken, uiText("Game Resources Damaged"));
    statusTexts.insert(GameUpdateStatus::MinimalPackageUpdateAvailable, uiText("Game Update Available"));
    statusTexts.insert(GameUpdateStatus::PatchUpdateAvailable, uiText("Game Update Available"));
    statusTexts.insert(GameUpdateStatus::AllUpdateAvailable, uiText("Game Update Available"));
    statusTexts.insert(GameUpdateStatus::NoUpdate, uiText("Game No Update"));
    RootContext::instance()->setContextProperty(QStringLiteral("gameUpdateObject"), this);
}

GameUpdateObject::~GameUpdateObject() = default;

GameUpdateStatus::Type GameUpdateObject::checkGameInfo(const APKVersionInfo &info)
{
    const QString gameDir = qCommon::gameDirPath();

    // Starts true, so with an empty list of executables the channel check alone decides.
    bool found = true;
    for (const QString &entry : qCommon::AppConfig::instance()->gameConfig().ipcExes) {
        found = found && qCommon::isFileExists(QDir::toNativeSeparators(gameDir + QLatin1Char('/') + entry));
        if (!found)
            break;
    }
    if (!found)
        qInfo() << "can not find game core applications.";
    // The channel check runs (and logs) also when a core executable is missing.
    const bool channelOk = qCommon::checkGameChannel(gameDir);
    found = found && channelOk;
    if (!found)
        return GameUpdateStatus::MinimalPackageBroken;

    const int installedVersion = qCommon::readGameVersion();
    const int assetVersion = qCommon::readAssetVersion();
    // Not older counts as current: an installation newer than the offer needs nothing.
    const bool packageCurrent = info.apkVersion >= 0 && installedVersion >= info.apkVersion;
    // Package and patch are judged separately. With package 12 and patch 5 installed, an offer of
    // 12 and 7 leaves only the patch behind and gives PatchUpdateAvailable; an offer of 13 and 5
    // gives MinimalPackageUpdateAvailable. A negative offered version never counts as current.
    const bool patchCurrent = info.hotfixVersion >= 0 && assetVersion >= info.hotfixVersion;
    if (packageCurrent && patchCurrent)
        return GameUpdateStatus::NoUpdate;

    qInfo() << "The game version is too low. local version:" << installedVersion << assetVersion << "|"
            << info.apkVersion << info.hotfixVersion;
    if (packageCurrent)
        return GameUpdateStatus::PatchUpdateAvailable;
    if (patchCurrent)
        return GameUpdateStatus::MinimalPackageUpdateAvailable;
    return GameUpdateStatus::AllUpdateAvailable;
}

void GameUpdateObject::setUiStatus(GameUpdateStatus::Type status)
{
    // The notify signal is sent only on a real change, so QML bindings are not evaluated again for
    // the same value.
    if (m_uiStatus == status)
        return;
    m_uiStatus = status;
    emit uiStatusChanged();
}

void GameUpdateObject::setContentMsgText(const QString &text)
{
    if (m_contentMsgText == text)
        return;
    m_contentMsgText = text;
    emit contentMsgTextChanged();
}

void GameUpdateObject::showCheckDialog()
{
    // Text and status are set before the dialog opens, so the page does not first show the result
    // of an earlier check.
    setContentMsgText(uiText("Game Check"));
    setUiStatus(GameUpdateStatus::Checking);
    QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(kDialogPage));
}

void GameUpdateObject::showNetError()
{
    setContentMsgText(uiText("Failed By NetError"));
    setUiStatus(GameUpdateStatus::Retry);
}

void GameUpdateObject::checkGameUpdate()
{
    if (requesting) {
        qWarning() << "Repeat Request!";
        return;
    }
    // Set before the request goes out: a reply delivered during the call would clear the flag, and
    // setting it afterwards would block later checks.
    requesting = true;
    qRequest::requestAuditPatchList(this, [this](int code, QByteArray body) { onAuditReply(code, body); });
    qInfo() << "start check game update.";
}

void GameUpdateObject::onAuditReply(int code, const QByteArray &body)
{
    const RequestResult result(code, body);
    if (!result.isOk()) {
        // The final handler sees the same failed answer, shows the error and clears requesting;
        // returning without it would leave every later check refused.
        onCheckGameUpdateReply(code, body);
        return;
    }
    // Only a non-zero JSON number turns the audit on; a missing key, a boolean or a string reads
    // as 0.
    const bool audit = result.data().toObject().value(QStringLiteral("game_config_audit")).toDouble() != 0;
    qInfo() << "check update patch list audit ret:" << audit;
    qRequest::requestPatchList(audit, this, [this](int code, QByteArray body) { onCheckGameUpdateReply(code, body); });
}

void GameUpdateObject::onCheckGameUpdateReply(int code, const QByteArray &body)
{
    // Cleared before either exit and before the signal below, so a retry or a receiver of the
    // signal can start a new check at once.
    requesting = false;
    const RequestResult result(code, body);
    if (!result.isOk()) {
        showNetError();
        tallyhub::ins().report(QStringLiteral("checkversionforgame"), result.code(), result.errorText());
        tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), result.code(), result.errorText());
        return;
    }
    // The answer goes into telemetry cut to a few KiB: a huge reply must not ride along.
    const QString text = qRequest::loggableBody(body);
    tallyhub::ins().report(QStringLiteral("checkversionforgame"), 0, text);
    tallyhub::ins().report(QStringLiteral("checkpatchversionforgame"), 0, text);

    const GameUpdateStatus::Type status = checkGameInfo(APKVersionInfo::fromJson(result.data()));
    setUiStatus(status);
    // The map has no text for Checking or Retry, but checkGameInfo returns neither, so the lookup
    // finds an entry.
    setContentMsgText(statusTexts.value(status));
    // Sent last, when the properties already hold the new state. Receivers get the raw document,
    // not the parsed record.
    emit sigUpdateInfo(status, result.data());
}

void registerGameUpdateTypes()
{
    static bool registered = false;
    if (registered)
        return;
    // Later calls return early, so the types are registered once per process.
    registered = true;
    qmlRegisterType<GameUpdateStatus>("com.ui", 1, 0, "GameUpdateStatus");
    // The name must match the spelling in the signal's signature, by which Qt finds the type when
    // a queued connection copies the argument.
    qRegisterMetaType<GameUpdateStatus::Type>("GameUpdateStatus::Type");
    qRegisterMetaType<GameUpdateObject *>("GameUpdateObject*");
}
