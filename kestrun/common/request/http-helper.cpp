/*
 * Turns each service request of the launcher into one call of the network library. A request
 * function gathers its body from the configuration, the telemetry object and its arguments, then
 * hands it over with the receiver and the callback, through which the answer comes back; replies
 * are not interpreted here. initConfig has to run before the requests, since it gives the library
 * its hosts, keys and environment. The device id and the AES settings can be changed later through
 * the reset functions, which pass them on to the library.
 */
#include "common/request/http-helper.h"

#include "common/config/app-config.h"
#include "common/log/logging.h"
#include "common/language-data.h"

#include <tallyhub.h>
#include <wirelane.h>

#include <QDebug>
#include <QJsonArray>

namespace qRequest {

namespace {

constexpr int kTimeout = 15;
// Shorter than kTimeout: a start can go on without this answer, because settleDoid keeps the local
// id when the reply is not ok.
constexpr int kDoidTimeout = 5;

const QString kResourceEntry = QStringLiteral("/v1/user/resource_entry");
// Shared by requestAuditPatchList and requestPatchList, which differ only in the body they send.
const QString kPatchList = QStringLiteral("/v1/accessories/gameconfig/patchlist");

// The place in the list becomes the key, 0 to 2, the same range initConfig allows for the
// environment, so the order of the configured hosts matters. A list of any other length gives an
// empty map, not a partial one.
QMap<int, QString> hostMap(const QStringList &hosts)
{
    QMap<int, QString> map;
    if (hosts.size() != 3) {
        qWarning() << "host error." << hosts.size();
        return map;
    }
    for (int i = 0; i < hosts.size(); ++i)
        map.insert(i, hosts.at(i));
    return map;
}

} // namespace

QString version()
{
    return qCommon::launcherVersion();
}

void initConfig()
{
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    // Anything outside 0 to 2 falls back to 2: a hostEnv of -1 or 7 both end up as 2. This keeps
    // the cast to RunEnv below within the three hosts that hostMap accepts.
    const int env = core.hostEnv >= 0 && core.hostEnv <= 2 ? core.hostEnv : 2;

    ::AppConfig config;  // the network library's record, not qCommon::AppConfig
    config.appId = core.appId;
    config.appKey = core.appKey;
    config.aesKey = core.aesKey;
    config.clientId = core.clientId;
    config.sdkChannel = core.sdkChannel;
    config.language = qCommon::currentLanguage();
    config.version = version();
    config.computerName = tallyhub::ins().computerName();
    config.systemSoftware = tallyhub::ins().systemSoftware();
    config.bffHost = hostMap(core.bffHost);
    config.riskHost = hostMap(core.riskHost);

    wirelane::init(static_cast<RunEnv>(env), config, QString());
    wirelane::setXDeviceId(tallyhub::ins().vornaDeviceId());
}

// The id lives in three places: the saved setting that getDoid reads first, the network library
// and the telemetry object. They are updated together so that requests and telemetry events carry
// the same id, now and after a restart.
void resetDoid(const QString &doid)
{
    qCommon::saveDoid(doid);
    wirelane::resetDoid(doid);
    tallyhub::ins().setDoid(doid);
}

// The flag is inverted on the way: true here reaches the library as false. resetRiskAes does the
// same, so keep the two alike.
void resetBffAes(bool ccr)
{
    wirelane::resetBffAes(!ccr);
}

void resetRiskAes(bool ccr)
{
    wirelane::resetRiskAes(!ccr);
}

// Reads the channel from the network library's own record, not from qCommon::AppConfig, so it
// reflects what the library was given.
QString configChannel()
{
    return wirelane::configInfo().sdkChannel;
}

void requestUserCommonInit(QObject *receiver, Callback callback)
{
    wirelane::Post2(QStringLiteral("/v1/user/common/init"), QJsonObject(), receiver, std::move(callback), false, kTimeout);
}

// Passes no time limit, unlike requestUserCommonInit, so the library's own choice applies.
void requestRiskBizInit(QObject *receiver, Callback callback)
{
    wirelane::RiskPost2(QStringLiteral("/v1/risk/biz/init"), QJsonObject(), receiver, std::move(callback), false);
}

void locateIp(QObject *receiver, Callback callback)
{
    wirelane::Post2(QStringLiteral("/v1/common/ip/locate"), QJsonObject(), receiver, std::move(callback), false, kTimeout);
}

// Only the entry code varies by caller; the scene is fixed, the country comes from the
// configuration and adplatid from the current channel, read afresh on each call.
void requestResourceEntry(const QString &entryCode, QObject *receiver, Callback callback)
{
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    QJsonObject body;
    body.insert(QStringLiteral("entry_scene_code"), QStringLiteral("Launcher_GamePage"));
    body.insert(QStringLiteral("resource_entry_code"), entryCode);
    body.insert(QStringLiteral("country_code"), core.countryCode);
    body.insert(QStringLiteral("adplatid"), tallyhub::ins().curChannelInfo().adplatid);
    wirelane::Post(kResourceEntry, body, receiver, std::move(callback), true, kTimeout);
}

// `deviceId` is the DOID being offered, sent as sdk_DOID; the telemetry device id is a separate
// value and goes into the information object.
void requestDoid(const QString &deviceId, QObject *receiver, Callback callback)
{
    tallyhub &telemetry = tallyhub::ins();
    // Read once because it fills two fields, device_id and vorna_device_pc, which therefore always
    // agree.
    const QString vornaDeviceId = telemetry.vornaDeviceId();
    QJsonObject information;
    information.insert(QStringLiteral("os"), QStringLiteral("pc"));
    information.insert(QStringLiteral("device_id"), vornaDeviceId);
    information.insert(QStringLiteral("board_id"), telemetry.boardId());
    information.insert(QStringLiteral("guid"), telemetry.machineGuid());
    information.insert(QStringLiteral("mac_address"), telemetry.macAddress());
    information.insert(QStringLiteral("hd_serial_number"), telemetry.hdSerialNumber());
    information.insert(QStringLiteral("cpu_id"), telemetry.cpuId());
    information.insert(QStringLiteral("product_id_pc"), telemetry.productId());
    information.insert(QStringLiteral("vorna_device_pc"), vornaDeviceId);

    QJsonObject body;
    body.insert(QStringLiteral("third_device_id"), QJsonObject{{QStringLiteral("sdk_DOID"), deviceId}});
    body.insert(QStringLiteral("information"), information);
    wirelane::RiskPost(QStringLiteral("/v1/risk/hd/get"), body, receiver, std::move(callback), true, kDoidTimeout);
}

void requestGameconfigParameter(QObject *receiver, Callback callback)
{
    // The key is fixed, so this fetches one setting only; another setting needs a function or
    // parameter of its own.
    const QJsonObject body{{QStringLiteral("key"), QStringLiteral("cleanup_leftover_processes")}};
    wirelane::Post(QStringLiteral("/v1/accessories/gameconfig/parameter"), body, receiver, std::move(callback), true, kTimeout);
}

void requestAuditPatchList(QObject *receiver, Callback callback)
{
    const GameAuditConfig audit = qCommon::AppConfig::instance()->gameAuditConfig();
    QJsonObject body;
    body.insert(QStringLiteral("build"), audit.build);
    body.insert(QStringLiteral("apk_version"), audit.apkVersion);
    wirelane::Post(kPatchList, body, receiver, std::move(callback), true, kTimeout);
}

// `audit` only selects which record supplies region and env. The channel comes from configChannel
// in both cases, and the build and version fields of requestAuditPatchList are not sent.
void requestPatchList(bool audit, QObject *receiver, Callback callback)
{
    int region = 0;
    QString env;
    if (audit) {
        const GameAuditConfig record = qCommon::AppConfig::instance()->gameAuditConfig();
        region = record.region;
        env = record.channelEnv;
    } else {
        const AppCoreData record = qCommon::AppConfig::instance()->appCoreData();
        region = record.region;
        env = record.channelEnv;
    }
    QJsonObject body;
    body.insert(QStringLiteral("channel"), configChannel());
    body.insert(QStringLiteral("region"), region);
    body.insert(QStringLiteral("env"), env);
    wirelane::Post(kPatchList, body, receiver, std::move(callback), true, kTimeout);
}

// Identifies the launcher by launcherAppId and launcherclientId, fields apart from the appId and
// clientId that initConfig gives the library. The version is the same one initConfig reports.
void checkLauncherPkgUpdate(QObject *receiver, Callback callback)
{
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    QJsonObject body;
    body.insert(QStringLiteral("launcher_app_id"), core.launcherAppId);
    body.insert(QStringLiteral("launcher_client_id"), core.launcherclientId);
    body.insert(QStringLiteral("version"), version());
    wirelane::Post(QStringLiteral("/v1/accessories/gameconfig/checklauncherpkgupdate"), body, receiver,
                   std::move(callback), true, kTimeout);
}

// The extension is fixed to zip, so the request fits only a log packed in that format.
void requestLogUploadUrl(QObject *receiver, Callback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("channel_id"), QStringLiteral("launcher_log"));
    body.insert(QStringLiteral("device_id"), tallyhub::ins().vornaDeviceId());
    body.insert(QStringLiteral("ext"), QStringLiteral("zip"));
    wirelane::Post(QStringLiteral("/v1/user/oss/acquire"), body, receiver, std::move(callback), true, kTimeout);
}

// Empty values are not caught here and go out as they are; the same holds for loginVerify.
void login(const QString &account, const QString &password, QObject *receiver, Callback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("account"), account);
    body.insert(QStringLiteral("password"), password);
    wirelane::Post(QStringLiteral("/v1/user/login"), body, receiver, std::move(callback), true, kTimeout);
}

void loginVerify(const QString &nid, const QString &token, QObject *receiver, Callback callback)
{
    QJsonObject body;
    body.insert(QStringLiteral("nid"), nid);
    body.insert(QStringLiteral("token"), token);
    wirelane::Post(QStringLiteral("/v1/user/login/verify"), body, receiver, std::move(callback), true, kTimeout);
}

void uploadFile(const QString &url, const QJsonObject &form, const QString &filePath,
                QObject *receiver, Callback callback)
{
    // A copy, so the caller's form stays unchanged. QJsonObject::insert replaces an existing key,
    // so a filePath already in the form is overwritten by the argument.
    QJsonObject fields = form;
    // Inserted after the service's fields: the service never picks the local file.
    fields.insert(QStringLiteral("filePath"), filePath);
    wirelane::MultiPart(url, fields, receiver, std::move(callback));
}

QString loggableBody(const QByteArray &body)
{
    return qCommon::cutForLog(body, kLoggedBodyBytes);
}

// Runs through the network library with the usual time limit, whereas fetchContent has a thread
// and client of its own and bounds on size and pace.
void content(const QString &url, QObject *receiver, Callback callback)
{
    wirelane::Content(url, receiver, std::move(callback), true, kTimeout);
}

// Returns the task id that cancelDownload takes, so a caller that may want to stop the transfer
// has to keep it. No time limit is passed, unlike in content and head.
QString download(const QString &url, const QString &savePath, QObject *receiver,
                 FinishedCallback finished, ProgressCallback progress, SpeedCallback speed)
{
    return wirelane::Download(url, savePath, receiver, std::move(finished), std::move(progress), std::move(speed));
}

void cancelDownload(const QString &taskId)
{
    wirelane::cancelDownload(taskId);
}

void head(const QString &url, QObject *receiver, HeadCallback callback)
{
    wirelane::Head(url, receiver, std::move(callback), true, kTimeout);
}

} // namespace qRequest
