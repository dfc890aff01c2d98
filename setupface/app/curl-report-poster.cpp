/*
 * Sends one form-encoded POST with libcurl and logs the outcome under the caller's request id. The
 * call blocks until the transfer ends, collects the reply through the write callback, and releases
 * the handle and header list through their owning pointers. Failures are only logged, so the
 * caller learns nothing of them.
 */
#include "curl-report-poster.h"

#include "plugin-application.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

#include <curl/curl.h>

#include <memory>

namespace setupface {

QString certificateBundlePath()
{
    return pluginDirectory() + QDir::separator() + QStringLiteral("curl-ca-bundle.crt");
}

} // namespace setupface

namespace {

constexpr long kTransferTimeoutSeconds = 15;

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

} // namespace

// libcurl may deliver the reply in several pieces, so each is appended. Returning anything but
// size * count would make libcurl abort the transfer.
std::size_t curlWriteCallback(char *data, std::size_t size, std::size_t count, void *buffer)
{
    static_cast<QByteArray *>(buffer)->append(data, static_cast<int>(size * count));
    return size * count;
}

void CurlReportPoster(const QString &url, const QString &body, const QString &taskId)
{
    EasyHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return;

    // Alive until the transfer has ended.
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray bodyBytes = body.toUtf8();
    const QByteArray caBytes = QFile::encodeName(setupface::certificateBundlePath());
    HeaderList headers(curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"),
                       curl_slist_free_all);
    QByteArray response;

    curl_easy_setopt(curl.get(), CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_POST, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps this pointer without copying the text. No length is set, so it measures the
    // body up to the first zero byte.
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, bodyBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, curlWriteCallback);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, caBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    // The installer is multi-threaded: no signals for the resolver's time-outs.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // Peer and host verification stay on and no redirect is followed (libcurl's defaults).

    const CURLcode result = curl_easy_perform(curl.get());
    // CURLE_OK means that the exchange completed, not that the server accepted the event: an HTTP
    // error status is logged as success too, with its reply text.
    if (result != CURLE_OK)
        qInfo().noquote() << QStringLiteral("curl failed, requestId %1,%2").arg(taskId, QString::fromUtf8(curl_easy_strerror(result)));
    else
        qInfo().noquote() << QStringLiteral("curl success, requestId %1,%2").arg(taskId, QString::fromUtf8(response));
}
