#pragma once

// Pieces shared by the requests and the downloads of wirelane.

#include "wirelane.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkReply;

Q_DECLARE_LOGGING_CATEGORY(lcWirelane)

namespace wirelane::detail {

// The network managers of the calling thread, created on first use; each lives as long as
// the thread (the main thread's as long as the application object). The service requests
// (the POSTs to the account and risk hosts) have one of their own; everything fetched
// from or sent to other hosts (documents and files at full addresses, downloads,
// uploads) goes through the other. A manager works its connections on a thread of its
// own, so a content host that stalls or floods one never holds up the service requests.
enum class Traffic { Service, Content };
QNetworkAccessManager *networkManager(Traffic traffic);

// The object a reply is delivered to: the receiver, or the calling thread's service
// manager when the caller passed none.
inline QPointer<QObject> deliveryContext(QObject *receiver)
{
    return QPointer<QObject>(receiver ? receiver : static_cast<QObject *>(networkManager(Traffic::Service)));
}

// Runs `call` later from the event loop of the context's thread; never when the
// context is gone by then (Qt drops the queued call of a destroyed object).
inline void deliver(const QPointer<QObject> &context, std::function<void()> call)
{
    if (context)
        QMetaObject::invokeMethod(context.data(), std::move(call), Qt::QueuedConnection);
}

// The reply code of a finished reply: 200 for any 2xx status, the HTTP status of any
// other answer, CodeNetwork when no answer came.
int replyCode(QNetworkReply *reply);

// Header value without control characters (texts from services end up in headers).
QByteArray headerValue(const QString &text);

// URL without its query, for log lines (download links may carry signed tokens).
QString loggableUrl(const QUrl &url);

} // namespace wirelane::detail
