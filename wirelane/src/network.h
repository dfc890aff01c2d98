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

// The network manager of the calling thread, created on first use. It lives as long
// as the thread (the main thread's one as long as the application object).
QNetworkAccessManager *networkManager();

// The object a reply is delivered to: the receiver, or the calling thread's manager
// when the caller passed none.
inline QPointer<QObject> deliveryContext(QObject *receiver)
{
    return QPointer<QObject>(receiver ? receiver : static_cast<QObject *>(networkManager()));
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
