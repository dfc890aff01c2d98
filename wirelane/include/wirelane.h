#pragma once

// The operator's network and account library, as the launcher uses it.
//
// Requests are JSON POSTs to the host of the configured environment; every reply is
// delivered exactly once, later, from the event loop, on the receiver's thread, and
// never after the receiver is destroyed. Code 200 is success; every other code is a
// failure:
//   9993  the environment has no host for the call (no request was sent)
//   9994  a local file could not be written, renamed or read (download, upload)
//   9995  time-out
//   9996  network error (connection refused, reset, DNS, TLS)
//   9997  download cancelled through cancelDownload
//   other the HTTP status of a non-2xx reply
//
// Every POST (Post, Post2, RiskPost, RiskPost2) carries Content-Type application/json and
// these headers, so that the services (and their stand-in) see who asks:
//   X-Device-Id    the id given to setXDeviceId
//   X-Doid         the DOID given to resetDoid
//   X-App-Id, X-Client-Id, X-Sdk-Channel, X-Language, X-Version   from init's AppConfig
//   X-Flag         "1" or "0", the call's flag
// Content and Head send X-Flag only. A host without a scheme is taken as https. Request
// bodies are never logged. A null receiver gets its reply on the calling thread.
//
// The service requests (Post, Post2, RiskPost, RiskPost2) keep a network connection pool
// and thread of their own, apart from Content, Head, MultiPart and Download, so that a
// content or upload host that stalls or floods its connections never holds them up.
//
// A reply body is held in memory, so it is bounded: a reply (of Post, Post2, RiskPost,
// RiskPost2, Content or MultiPart) whose body is larger than kMaxReplyBytes ends with
// 9996 and an empty body, without reading more than the limit.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

#if defined(WIRELANE_LIBRARY)
#define WIRELANE_EXPORT __attribute__((visibility("default")))
#else
#define WIRELANE_EXPORT
#endif

// Server environment: 0, 1 or 2 (2 is production).
enum RunEnv { RunEnvDevelop = 0, RunEnvTest = 1, RunEnvProduction = 2 };

struct WIRELANE_EXPORT AppConfig
{
    QString appId;
    QString appKey;
    QString aesKey;
    QString clientId;
    QString sdkChannel;
    QString language;
    QString version;
    QString computerName;
    QString systemSoftware;
    QMap<int, QString> bffHost;   // environment index -> host ("http://127.0.0.1:8080")
    QMap<int, QString> riskHost;
};

namespace wirelane {

enum Code {
    CodeSuccess = 200,
    CodeNoHost = 9993,
    CodeLocalFile = 9994,
    CodeTimeout = 9995,
    CodeNetwork = 9996,
    CodeCancelled = 9997,
};

// The largest reply body a request accepts (16 MiB; far above any service answer).
constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;

using ReplyCallback = std::function<void(int code, QByteArray body)>;
using HeadCallback = std::function<void(bool ok, qint64 contentLength)>;
using DownloadFinished = std::function<void(int code, QString taskId, QString text)>;
using DownloadProgress = std::function<void(QString taskId, qint64 received, qint64 total)>;
using DownloadSpeed = std::function<void(QString taskId, qint64 bytesPerSecond)>;

WIRELANE_EXPORT void init(RunEnv env, const AppConfig &config, const QString &extra);
WIRELANE_EXPORT AppConfig configInfo();

WIRELANE_EXPORT void setXDeviceId(const QString &deviceId);
WIRELANE_EXPORT void resetDoid(const QString &doid);
WIRELANE_EXPORT void resetBffAes(bool reset);
WIRELANE_EXPORT void resetRiskAes(bool reset);
// The values last given to resetBffAes and resetRiskAes (false before any call).
WIRELANE_EXPORT bool bffAesResetState();
WIRELANE_EXPORT bool riskAesResetState();

// POST `body` to `path` on the environment's account host (Post, Post2) or risk host
// (RiskPost, RiskPost2). timeoutSeconds <= 0 means no time-out.
WIRELANE_EXPORT void Post(const QString &path, const QJsonObject &body, QObject *receiver,
                          ReplyCallback callback, bool flag, int timeoutSeconds);
WIRELANE_EXPORT void Post2(const QString &path, const QJsonObject &body, QObject *receiver,
                           ReplyCallback callback, bool flag, int timeoutSeconds);
WIRELANE_EXPORT void RiskPost(const QString &path, const QJsonObject &body, QObject *receiver,
                              ReplyCallback callback, bool flag, int timeoutSeconds);
WIRELANE_EXPORT void RiskPost2(const QString &path, const QJsonObject &body, QObject *receiver,
                               ReplyCallback callback, bool flag);

// GET and HEAD of a full URL.
WIRELANE_EXPORT void Content(const QString &url, QObject *receiver, ReplyCallback callback, bool flag,
                             int timeoutSeconds);
WIRELANE_EXPORT void Head(const QString &url, QObject *receiver, HeadCallback callback, bool flag,
                          int timeoutSeconds);

// multipart/form-data upload: every entry but "filePath" as a text field first, then the
// file that "filePath" names as the part "file" (with its file name). A missing or
// unreadable file gives 9994. No time-out.
WIRELANE_EXPORT void MultiPart(const QString &url, const QJsonObject &form, QObject *receiver,
                               ReplyCallback callback);

// Downloads `url` into `savePath` (the data lies at savePath + ".tmp" meanwhile; an
// existing ".tmp" is resumed with a range request). Returns the task id.
//
// finished comes exactly once: (200, task id, savePath) on success, else (code, task id,
// error text). 9994: the ".tmp" cannot be written or renamed; 9995: no data arrived for
// the stall time-out (setDownloadStallTimeout); 9996: network failure, also a body shorter
// than its Content-Length; an HTTP status for a non-2xx answer. The ".tmp" is kept on
// every failure, so a later Download of the same path resumes. progress comes while data
// is written, at most about ten times a second, with the count of the whole file (resumed
// part included); on success its last report, before finished, is the total; after any
// other failure but a cancel, it is what the ".tmp" holds. speed about once a second.
// Memory stays bounded (a few MiB) whatever the file's size.
WIRELANE_EXPORT QString Download(const QString &url, const QString &savePath, QObject *receiver,
                                 DownloadFinished finished, DownloadProgress progress,
                                 DownloadSpeed speed);
// Ends the download with code 9997; its ".tmp" file is kept. Unknown ids are ignored.
WIRELANE_EXPORT void cancelDownload(const QString &taskId);
// Seconds without data after which a download fails with 9995 (default 60; <= 0: never).
WIRELANE_EXPORT void setDownloadStallTimeout(int seconds);

// Keyed text transform (mode 3): an authenticated cipher whose output is one line of
// Base64. outputDataOptimization gives an empty text when the input does not decipher
// with the key.
WIRELANE_EXPORT QString inputDataOptimization(const QString &key, const QString &text, int mode);
WIRELANE_EXPORT QString outputDataOptimization(const QString &key, const QString &text, int mode, bool flag);

} // namespace wirelane
