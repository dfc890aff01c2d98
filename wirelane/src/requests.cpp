// Configuration and the request half of wirelane: JSON POSTs to the account and risk
// hosts, GET/HEAD of full URLs and multipart uploads.

#include "network.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>

// Turns the library's request calls into Qt network requests and their ends into queued callbacks.
// One mutex-guarded settings record feeds the service POSTs: post copies it, picks the host of the
// environment, adds the identifying headers and sends through the calling thread's service
// manager. Content, Head and MultiPart take a full URL and use the content manager instead. Calls
// that want a body go through watchReply, which adds the size limit and then relies on watch for
// time-out, receiver loss and the final code; Head uses watch directly. The managers, the reply
// code and the header and log text helpers at the end are shared with the downloads.
Q_LOGGING_CATEGORY(lcWirelane, "wirelane")

namespace {

// Guarded as a whole by settingsMutex. Until init runs both host maps are empty, so a service POST
// made before it ends with 9993 although env already says production.
struct Settings
{
    RunEnv env = RunEnvProduction;
    AppConfig config;
    QString extra;
    QString deviceId;
    QString doid;
    bool bffAesReset = false;   // recorded; the stand-in services keep no key state
    bool riskAesReset = false;
};

QMutex settingsMutex;
Settings settings;

// Returns a copy taken under the lock, so a request is built from one consistent state and the
// mutex is not held while it is sent. The copy is cheap because Qt's strings and maps share their
// data.
Settings currentSettings()
{
    QMutexLocker lock(&settingsMutex);
    return settings;
}

enum class Service { Account, Risk };

QUrl serviceUrl(const QString &host, const QString &path)
{
    QString base = host.trimmed();
    if (!base.contains(QLatin1String("://")))
        base.prepend(QLatin1String("https://"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + (path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path));
}

const char *verb(QNetworkAccessManager::Operation operation)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation: return "HEAD";
    case QNetworkAccessManager::GetOperation: return "GET";
    case QNetworkAccessManager::PostOperation: return "POST";
    default: return "request";
    }
}

void setFlagHeader(QNetworkRequest &request, bool flag)
{
    request.setRawHeader("X-Flag", flag ? "1" : "0");
}

// Follows the request to its end and hands (reply, code) to `done` exactly once, in the
// reply's thread. A reply whose receiver is destroyed is aborted and reported to nobody.
void watch(QNetworkReply *reply, QObject *receiver, int timeoutSeconds,
           std::function<void(QNetworkReply *, int)> done)
{
    // Shared between the timer and the finished handler, because after abort() the reply itself no
    // longer tells a time-out from another broken connection.
    auto timedOut = std::make_shared<bool>(false);
    if (timeoutSeconds > 0) {
        // The timer is a child of the reply, so it cannot fire for a reply that has been deleted.
        auto *timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, timedOut] {
            *timedOut = true;
            // abort() emits finished before it returns, so the flag has to be set first; otherwise
            // the handler below would report the time-out as a network error or as the HTTP status
            // already received.
            reply->abort();
        });
        timer->start(timeoutSeconds * 1000);
    }
    // The abort still runs the finished handler and `done`. Nothing reaches the destroyed receiver
    // because the callers deliver through a QPointer that is null by then.
    if (receiver)
        QObject::connect(receiver, &QObject::destroyed, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, timedOut, done] {
        // Deletion waits for the event loop, so the reply stays usable for the rest of this
        // handler, including the readAll in `done`.
        reply->deleteLater();
        const int code = *timedOut ? wirelane::CodeTimeout : wirelane::detail::replyCode(reply);
        if (code != wirelane::CodeSuccess)
            qCWarning(lcWirelane).noquote() << verb(reply->operation()) << wirelane::detail::loggableUrl(reply->url())
                                            << "failed with" << code << reply->errorString();
        done(reply, code);
    });
}

// Queues the callback and never runs it inside the caller, so even a failure found at once, such
// as a missing host, arrives after the request function has returned. An empty callback is
// accepted and the reply is then dropped.
void deliverReply(const QPointer<QObject> &context, const wirelane::ReplyCallback &callback, int code,
                  const QByteArray &body)
{
    wirelane::detail::deliver(context, [callback, code, body] {
        if (callback)
            callback(code, body);
    });
}

// Ends a reply whose body would pass the size limit: at once when its Content-Length says
// so, else as soon as more than the limit has arrived. Returns the flag it sets then.
std::shared_ptr<bool> limitReplySize(QNetworkReply *reply)
{
    // watchReply keeps a second reference to this flag and reads it when the reply finishes.
    auto oversized = std::make_shared<bool>(false);
    // The network thread stops reading from the socket once this much waits unread here, so
    // a busy event loop cannot let an endless body pile up before the check below runs.
    reply->setReadBufferSize(2 * wirelane::kMaxReplyBytes);
    // Takes the announced size, or -1 when only the count of arrived bytes is known to be too
    // large. The flag is set before abort() because finished is emitted inside that call and its
    // handler reads the flag; the check at the top stops later signals from refusing twice.
    const auto refuse = [reply, oversized](qint64 size) {
        if (*oversized)
            return;
        *oversized = true;
        qCWarning(lcWirelane).noquote() << verb(reply->operation()) << wirelane::detail::loggableUrl(reply->url())
                                        << "refused: the reply has" << (size >= 0 ? QString::number(size) : QStringLiteral("more"))
                                        << "bytes, over the limit of" << wirelane::kMaxReplyBytes;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > wirelane::kMaxReplyBytes)
            refuse(length.toLongLong());
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, refuse] {
        // Nothing reads the body before the reply finishes, so the bytes available are all that
        // has arrived so far. This catches bodies without a Content-Length. A body of exactly
        // 16777216 bytes passes, one more byte is refused. The read buffer must stay larger than
        // the limit, or this count could never exceed it and the transfer would stand still.
        if (reply->bytesAvailable() > wirelane::kMaxReplyBytes)
            refuse(-1);
    });
    return oversized;
}

// Sends the reply of a finished request to the receiver: the body for any HTTP answer,
// nothing for local failures and oversized replies.
void watchReply(QNetworkReply *reply, QObject *receiver, wirelane::ReplyCallback callback, int timeoutSeconds)
{
    // The closure below keeps this guarded pointer instead of the raw receiver, which may be gone
    // when the reply ends.
    const QPointer<QObject> context = wirelane::detail::deliveryContext(receiver);
    const std::shared_ptr<bool> oversized = limitReplySize(reply);
    watch(reply, receiver, timeoutSeconds, [context, callback, oversized](QNetworkReply *finished, int code) {
        // Tested before the code: an oversized error page would otherwise be reported with its
        // HTTP status, for example 404, instead of 9996.
        if (*oversized) {
            deliverReply(context, callback, wirelane::CodeNetwork, QByteArray());
            return;
        }
        // A time-out can strike after the status line has arrived, so a valid status alone is not
        // enough; the part of the body received by then is withheld.
        const bool answered = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
                              && code != wirelane::CodeTimeout;
        deliverReply(context, callback, code, answered ? finished->readAll() : QByteArray());
    });
}

// Common path of the four service calls, which differ only in the host map and the time-out. The
// settings are read once at the start, so a later init or resetDoid does not touch a request
// already sent.
void post(Service service, const QString &path, const QJsonObject &body, QObject *receiver,
          wirelane::ReplyCallback callback, bool flag, int timeoutSeconds)
{
    const Settings current = currentSettings();
    const auto &hosts = service == Service::Account ? current.config.bffHost : current.config.riskHost;
    // value() gives an empty string for an environment without an entry, so a missing host and a
    // blank one both end with 9993.
    const QString host = hosts.value(current.env);
    if (host.trimmed().isEmpty()) {
        qCWarning(lcWirelane).noquote() << "no host for environment" << current.env << "to post" << path;
        deliverReply(wirelane::detail::deliveryContext(receiver), callback, wirelane::CodeNoHost, {});
        return;
    }

    QNetworkRequest request(serviceUrl(host, path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    using wirelane::detail::headerValue;
    request.setRawHeader("X-Device-Id", headerValue(current.deviceId));
    request.setRawHeader("X-Doid", headerValue(current.doid));
    request.setRawHeader("X-App-Id", headerValue(current.config.appId));
    request.setRawHeader("X-Client-Id", headerValue(current.config.clientId));
    request.setRawHeader("X-Sdk-Channel", headerValue(current.config.sdkChannel));
    request.setRawHeader("X-Language", headerValue(current.config.language));
    request.setRawHeader("X-Version", headerValue(current.config.version));
    setFlagHeader(request, flag);

    // The body is never logged: the login request carries the password.
    qCDebug(lcWirelane).noquote() << "POST" << request.url().toString();
    QNetworkReply *reply =
        wirelane::detail::networkManager(wirelane::detail::Traffic::Service)
            ->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    watchReply(reply, receiver, std::move(callback), timeoutSeconds);
}

// Text of a form field for MultiPart. Strings go as UTF-8, arrays and objects as compact JSON;
// null gives an empty text, and the field is still sent.
QByteArray fieldText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString().toUtf8();
    case QJsonValue::Bool:
        return value.toBool() ? "true" : "false";
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // JSON numbers are doubles, so whole values are written as integers: 5.0 becomes "5".
        // Others get 17 significant digits, enough to read back the same double, so 0.1 becomes
        // "0.10000000000000001".
        if (number == static_cast<double>(static_cast<qint64>(number)))
            return QByteArray::number(static_cast<qint64>(number));
        return QByteArray::number(number, 'g', 17);
    }
    case QJsonValue::Array:
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    case QJsonValue::Object:
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    default:
        return {};
    }
}

// A name for a Content-Disposition parameter: no quotes or line breaks.
QByteArray dispositionName(const QString &name)
{
    // Control characters go first, then quotes are escaped, so a name cannot end the quoted
    // parameter early: a"b becomes a%22b.
    QByteArray out = wirelane::detail::headerValue(name);
    out.replace('"', "%22");
    return out;
}

} // namespace

namespace wirelane {

namespace detail {

QNetworkAccessManager *networkManager(Traffic traffic)
{
    // One pair per thread, so no lock is needed and a manager is used only in the thread that
    // created it. The QPointers turn null when a manager is deleted, and the next call then
    // creates a new one.
    static thread_local QPointer<QNetworkAccessManager> service;
    static thread_local QPointer<QNetworkAccessManager> content;
    QPointer<QNetworkAccessManager> &manager = traffic == Traffic::Service ? service : content;
    if (!manager) {
        manager = new QNetworkAccessManager;
        QThread *thread = QThread::currentThread();
        // The main thread's manager is tied to the application object, since the main thread does
        // not emit QThread::finished; on other threads that signal triggers the deletion.
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            manager->setParent(QCoreApplication::instance());
        else
            QObject::connect(thread, &QThread::finished, manager.data(), &QObject::deleteLater);
    }
    return manager;
}

int replyCode(QNetworkReply *reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const int http = status.toInt();
        // A 2xx status arrives with the headers, so the transfer can still break off afterwards;
        // only the reply's error tells, and the result is then 9996. For other statuses the error
        // is ignored, because Qt also sets one for plain HTTP answers such as 404.
        if (http >= 200 && http < 300)
            return reply->error() == QNetworkReply::NoError ? CodeSuccess : CodeNetwork;
        return http;
    }
    return CodeNetwork;
}

QByteArray headerValue(const QString &text)
{
    QByteArray out = text.toUtf8();
    // The cast matters where char is signed: bytes of 0x80 and above would be negative, count as
    // below 0x20 and be removed, which would destroy non-ASCII UTF-8 text. Line breaks are
    // dropped, not replaced, so "a\r\nb" becomes "ab".
    out.resize(std::remove_if(out.begin(), out.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })
               - out.begin());
    return out;
}

QString loggableUrl(const QUrl &url)
{
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace detail

// Replaces environment, configuration and extra under one lock, so a concurrent post sees either
// the old set or the new one. The device id and DOID are left alone and may be set before or
// after.
void init(RunEnv env, const AppConfig &config, const QString &extra)
{
    QMutexLocker lock(&settingsMutex);
    settings.env = env;
    settings.config = config;
    settings.extra = extra;
}

AppConfig configInfo()
{
    QMutexLocker lock(&settingsMutex);
    return settings.config;
}

void setXDeviceId(const QString &deviceId)
{
    QMutexLocker lock(&settingsMutex);
    settings.deviceId = deviceId;
}

void resetDoid(const QString &doid)
{
    QMutexLocker lock(&settingsMutex);
    settings.doid = doid;
}

void resetBffAes(bool reset)
{
    QMutexLocker lock(&settingsMutex);
    settings.bffAesReset = reset;
}

void resetRiskAes(bool reset)
{
    QMutexLocker lock(&settingsMutex);
    settings.riskAesReset = reset;
}

bool bffAesResetState()
{
    QMutexLocker lock(&settingsMutex);
    return settings.bffAesReset;
}

bool riskAesResetState()
{
    QMutexLocker lock(&settingsMutex);
    return settings.riskAesReset;
}

void Post(const QString &path, const QJsonObject &body, QObject *receiver, ReplyCallback callback, bool flag,
          int timeoutSeconds)
{
    post(Service::Account, path, body, receiver, std::move(callback), flag, timeoutSeconds);
}

void Post2(const QString &path, const QJsonObject &body, QObject *receiver, ReplyCallback callback, bool flag,
           int timeoutSeconds)
{
    post(Service::Account, path, body, receiver, std::move(callback), flag, timeoutSeconds);
}

void RiskPost(const QString &path, const QJsonObject &body, QObject *receiver, ReplyCallback callback, bool flag,
              int timeoutSeconds)
{
    post(Service::Risk, path, body, receiver, std::move(callback), flag, timeoutSeconds);
}

void RiskPost2(const QString &path, const QJsonObject &body, QObject *receiver, ReplyCallback callback, bool flag)
{
    // With 0 no timer is started in watch, so a silent server is waited for until the connection
    // fails or the receiver is destroyed.
    post(Service::Risk, path, body, receiver, std::move(callback), flag, 0);
}

void Content(const QString &url, QObject *receiver, ReplyCallback callback, bool flag, int timeoutSeconds)
{
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    setFlagHeader(request, flag);
    qCDebug(lcWirelane).noquote() << "GET" << detail::loggableUrl(request.url());
    watchReply(detail::networkManager(detail::Traffic::Content)->get(request), receiver, std::move(callback),
               timeoutSeconds);
}

void Head(const QString &url, QObject *receiver, HeadCallback callback, bool flag, int timeoutSeconds)
{
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    setFlagHeader(request, flag);
    qCDebug(lcWirelane).noquote() << "HEAD" << detail::loggableUrl(request.url());
    const QPointer<QObject> context = detail::deliveryContext(receiver);
    // Goes past watchReply because its limit judges the Content-Length header: a HEAD of a 20 MiB
    // file would be refused although no body follows.
    watch(detail::networkManager(detail::Traffic::Content)->head(request), receiver, timeoutSeconds,
          [context, callback](QNetworkReply *reply, int code) {
              const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
              // -1 stands for an unknown size, so a successful HEAD without Content-Length reports
              // (true, -1); failures report (false, -1).
              const qint64 size = length.isValid() ? length.toLongLong() : -1;
              detail::deliver(context, [callback, code, size] {
                  if (callback)
                      callback(code == CodeSuccess, code == CodeSuccess ? size : -1);
              });
          });
}

void MultiPart(const QString &url, const QJsonObject &form, QObject *receiver, ReplyCallback callback)
{
    // A missing or non-string "filePath" gives an empty string here and ends in the 9994 branch.
    const QString filePath = form.value(QLatin1String("filePath")).toString();
    // Held by unique_ptr so that the early return frees it; later the multipart object takes it
    // over.
    auto file = std::make_unique<QFile>(filePath);
    if (filePath.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        qCWarning(lcWirelane).noquote() << "upload file cannot be read:" << filePath << file->errorString();
        deliverReply(detail::deliveryContext(receiver), callback, CodeLocalFile, {});
        return;
    }

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    // The fields first; the file part comes only from filePath, so no field picks a file.
    for (auto it = form.begin(); it != form.end(); ++it) {
        if (it.key() == QLatin1String("filePath"))
            continue;
        QHttpPart field;
        field.setHeader(QNetworkRequest::ContentDispositionHeader,
                        QByteArray("form-data; name=\"" + dispositionName(it.key()) + '"'));
        field.setBody(fieldText(it.value()));
        multiPart->append(field);
    }
    QHttpPart filePart;
    filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"file\"; filename=\""
                                  + dispositionName(QFileInfo(filePath).fileName()) + '"'));
    filePart.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // The part only refers to the device, which is read while the upload runs, so the file must
    // stay open and alive until the reply is done. Its parent becomes the multipart object, whose
    // parent becomes the reply, and deleting the reply frees all three.
    filePart.setBodyDevice(file.get());
    file.release()->setParent(multiPart);
    multiPart->append(filePart);

    QNetworkRequest request{QUrl(url)};
    qCDebug(lcWirelane).noquote() << "upload" << QFileInfo(filePath).fileName() << "to"
                                  << detail::loggableUrl(request.url());
    QNetworkReply *reply = detail::networkManager(detail::Traffic::Content)->post(request, multiPart);
    multiPart->setParent(reply);
    watchReply(reply, receiver, std::move(callback), 0);
}

} // namespace wirelane
