#include "request-http.h"

#include "tallyhub.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtDebug>

namespace qReport {

QString formSign(const QString &clientKey, const QString &timestamp)
{
    const QByteArray message = clientKey.toUtf8() + timestamp.toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, QByteArray(), QCryptographicHash::Md5).toHex());
}

namespace {

// Appends `value` with every byte but A-Z a-z 0-9 - . _ ~ written as %XX (what
// QByteArray::toPercentEncoding does with its defaults), by table and into room made once.
void appendPercentEncoded(QByteArray *out, const QByteArray &value)
{
    static const struct Unreserved
    {
        bool byte[256] = {};
        Unreserved()
        {
            for (int c = 0; c < 256; ++c)
                byte[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                          || c == '.' || c == '_' || c == '~';
        }
    } unreserved;
    static const char hex[] = "0123456789ABCDEF";
    const int start = out->size();
    out->resize(start + 3 * value.size());
    char *to = out->data() + start;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (unreserved.byte[byte]) {
            *to++ = c;
        } else {
            *to++ = '%';
            *to++ = hex[byte >> 4];
            *to++ = hex[byte & 0xF];
        }
    }
    out->resize(int(to - out->constData()));
}

} // namespace

QByteArray formBody(const QJsonObject &params)
{
    QByteArray body;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it) {
        if (!body.isEmpty())
            body += '&';
        body += it.key().toUtf8();
        body += '=';
        const QJsonValue value = it.value();
        appendPercentEncoded(&body, (value.isString() ? value.toString() : value.toVariant().toString()).toUtf8());
    }
    return body;
}

} // namespace qReport

namespace {

// One manager per sending thread, made by its first request and kept for the life of the
// process (a worker that is stopped abandons its pending requests with it).
QNetworkAccessManager *threadNetworkManager()
{
    static thread_local QNetworkAccessManager *manager = nullptr;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return manager;
}

// A request's or reply's body as its log line carries it: replies can be megabytes, every
// sink of the log gets the same few KiB and the size.
constexpr int kLoggedBodyBytes = 4096;

QString loggedBody(const QByteArray &body)
{
    if (body.size() <= kLoggedBodyBytes)
        return QString::fromUtf8(body.constData(), body.size());
    return QString::fromUtf8(body.left(kLoggedBodyBytes)) + QStringLiteral("... (%1 bytes)").arg(body.size());
}

} // namespace

ReportHttpRequest::ReportHttpRequest(int operation, int timeoutSeconds, QObject *parent)
    : QObject(parent)
    , timer(new QTimer(this))
    , taskId(QUuid::createUuid().toString(QUuid::Id128))
    , operation(operation)
{
    timer->setSingleShot(true);
    timer->setInterval(timeoutSeconds * 1000);
}

void ReportHttpRequest::doTask()
{
    QNetworkAccessManager *manager = threadNetworkManager();
    timer->start();

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));

    const QString timestamp = QString::number(QDateTime::currentSecsSinceEpoch());
    const tallyhub::HttpInfo info = tallyhub::ins().curInfo();
    params.insert(QStringLiteral("timestamp"), timestamp);
    params.insert(QStringLiteral("clientid"), info.clientid);
    params.insert(QStringLiteral("lang"), info.lang);
    params.insert(QStringLiteral("sign"), qReport::formSign(info.clientkey, timestamp));
    const QByteArray body = qReport::formBody(params);

    // The form is logged once, at debug level and cut to a few KiB (the events of a burst
    // would otherwise fill the log with their forms).
    if (printLog)
        qDebug().noquote() << QStringLiteral("RequestTask started> %1 -- %2 [body:%3]").arg(taskId, url, loggedBody(body));

    if (tallyhub::_curlfunc) {
        tallyhub::_curlfunc(url, QString::fromUtf8(body), taskId);
        deleteLater();
        return;
    }

    QNetworkReply *reply = nullptr;
    if (operation == Get) {
        reply = manager->get(request);
    } else if (operation == Post) {
        reply = manager->post(request, body);
    } else {
        qWarning().noquote().nospace() << "RequestTask failed> Unknown operation [" << operation << "]";
        deleteLater();
        return;
    }
    asynWaitResult(reply);
}

void ReportHttpRequest::asynWaitResult(QNetworkReply *reply)
{
    // Nothing beyond the limit is buffered: a larger body is noticed by its declared length
    // or, without one, as soon as one byte more has arrived.
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    connect(timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            cutWhenTooLarge(reply, length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64) { cutWhenTooLarge(reply, received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onReplyFinished(reply); });
}

void ReportHttpRequest::cutWhenTooLarge(QNetworkReply *reply, qint64 bytes)
{
    if (bytes <= kMaxReplyBytes || replyTooLarge)
        return;
    replyTooLarge = true;
    qWarning().noquote() << QStringLiteral("RequestTask reply cut> %1 -- %2 holds more than %3 bytes")
                                .arg(taskId, url, QString::number(kMaxReplyBytes));
    if (!reply->isFinished())
        reply->abort();  // finishes it: onReplyFinished reports the cut
}

void ReportHttpRequest::onReplyFinished(QNetworkReply *reply)
{
    timer->stop();
    int code = 0;
    QString text;
    QByteArray response;
    if (!replyTooLarge && reply->error() == QNetworkReply::NoError) {
        response = reply->read(kMaxReplyBytes + 1);
        cutWhenTooLarge(reply, response.size());
    }
    if (replyTooLarge) {
        code = QNetworkReply::OperationCanceledError;
        text = QStringLiteral("reply larger than %1 bytes, cut off").arg(kMaxReplyBytes);
        emit sigTaskReply(code, QByteArray());
    } else if (reply->error() != QNetworkReply::NoError) {
        code = reply->error();
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            text = QStringLiteral("网络超时");
        } else {
            text = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString() + QLatin1Char(',')
                   + reply->errorString();
        }
        emit sigTaskReply(code, QByteArray());
    } else {
        code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        text = loggedBody(response);
        emit sigTaskReply(code, response);
    }
    if (printLog)
        qInfo().noquote() << QStringLiteral("RequestTask finished> %1 -- %2 [code:%3, reply:%4]").arg(taskId, url, QString::number(code), text);
    reply->close();
    reply->deleteLater();
    deleteLater();
}
