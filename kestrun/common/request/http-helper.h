#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// Every call of the launcher to the operator's services. Each request takes the receiver
// and the reply callback last; the reply (code, body) arrives later, on the receiver's
// thread, never after the receiver is gone, and is read through RequestResult.
namespace qRequest {

using Callback = std::function<void(int code, QByteArray body)>;
using HeadCallback = std::function<void(bool ok, qint64 size)>;
using FinishedCallback = std::function<void(int code, QString taskId, QString text)>;
using ProgressCallback = std::function<void(QString taskId, qint64 received, qint64 total)>;
using SpeedCallback = std::function<void(QString taskId, qint64 bytesPerSecond)>;

// The launcher version sent to the services.
QString version();

// A reply body as it may go into a log line or a telemetry field: replies can be
// megabytes, their copies there stay small. The text of at most the first
// kLoggedBodyBytes bytes (cut between characters), then "... (N bytes)" when cut.
constexpr int kLoggedBodyBytes = 4096;
QString loggableBody(const QByteArray &body);

// Configures the network library from the configuration records, the interface language
// and the telemetry library's device id. Runs before any request; again after the
// language step.
void initConfig();
// Stores the device id in the registry, then hands it to the network and telemetry libraries.
void resetDoid(const QString &doid);
void resetBffAes(bool ccr);
void resetRiskAes(bool ccr);
// The SDK channel the network library was configured with.
QString configChannel();

void requestUserCommonInit(QObject *receiver, Callback callback);
void requestRiskBizInit(QObject *receiver, Callback callback);
void locateIp(QObject *receiver, Callback callback);
void requestResourceEntry(const QString &entryCode, QObject *receiver, Callback callback);
void requestDoid(const QString &deviceId, QObject *receiver, Callback callback);
void requestGameconfigParameter(QObject *receiver, Callback callback);
void requestAuditPatchList(QObject *receiver, Callback callback);
void requestPatchList(bool audit, QObject *receiver, Callback callback);
void checkLauncherPkgUpdate(QObject *receiver, Callback callback);
void requestLogUploadUrl(QObject *receiver, Callback callback);
void login(const QString &account, const QString &password, QObject *receiver, Callback callback);
void loginVerify(const QString &nid, const QString &token, QObject *receiver, Callback callback);
// Multipart upload of `filePath` with the fields of `form`; the local file is always the
// one given here, whatever `form` holds.
void uploadFile(const QString &url, const QJsonObject &form, const QString &filePath,
                QObject *receiver, Callback callback);

// Documents and files at full URLs.
void content(const QString &url, QObject *receiver, Callback callback);
QString download(const QString &url, const QString &savePath, QObject *receiver,
                 FinishedCallback finished, ProgressCallback progress, SpeedCallback speed);
void cancelDownload(const QString &taskId);
void head(const QString &url, QObject *receiver, HeadCallback callback);

} // namespace qRequest
