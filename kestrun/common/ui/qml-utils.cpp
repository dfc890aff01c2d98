#include "common/ui/qml-utils.h"

#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/ui/ui-report-utils.h"

#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QQuickItem>
#include <QSaveFile>

namespace {

// A download that stops receiving data for this long ends as a failure, so that a dead
// content server does not leave a picture waiting for ever.
constexpr int kTransferTimeoutMs = 30000;

} // namespace

namespace qCommon {

QString imageCacheFileName(const QUrl &url, QString *reason)
{
    return safeFileNameFromUrl(url, reason);
}

} // namespace qCommon

QMLCppUtils *QMLCppUtils::instance()
{
    static QMLCppUtils utils;
    return &utils;
}

QMLCppUtils::QMLCppUtils()
{
    // The UI-event reporter lives as our child; QML reaches it as CppUtils.uiReport.
    m_uiReport = QVariant::fromValue(new UIReportUtils(this));
}

QMLCppUtils::~QMLCppUtils() = default;

void QMLCppUtils::setModalDialogSource(const QString &source)
{
    if (m_modalDialogSource == source)
        return;
    m_modalDialogSource = source;
    emit modalDialogSourceChanged();
}

void QMLCppUtils::setUiReport(const QVariant &report)
{
    if (m_uiReport == report)
        return;
    m_uiReport = report;
    emit uiReportChanged();
}

void QMLCppUtils::openModalDialog(const QString &source)
{
    setModalDialogSource(source);
}

void QMLCppUtils::download(const QString &url, const QJSValue &callBack)
{
    download(url, callBack, QString());
}

void QMLCppUtils::download(const QString &url, const QJSValue &callBack, const QString &id)
{
    Request request;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    request.engine = callBack.engine();
    QT_WARNING_POP
    request.id = id;
    request.callBack = std::make_shared<QJSValue>(callBack);

    const QUrl address(url);
    const QString cacheDir = qCommon::imageCacheDirPath();
    QString reason;
    const QString fileName = qCommon::imageCacheFileName(address, &reason);
    const QString scheme = address.scheme().toLower();
    if (fileName.isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || address.host().isEmpty()) {
        // Nothing is fetched or written for an address we cannot keep safely.
        qInfo() << "QMLCppUtils::download error:" << url
                << (fileName.isEmpty() ? reason : QStringLiteral("scheme not allowed"));
        answer(request, false, cacheDir + QLatin1Char('/') + fileName);
        return;
    }
    const QString cachePath = cacheDir + QLatin1Char('/') + fileName;

    const QFileInfo cached(cachePath);
    if (cached.isFile() && cached.size() > 0) {
        answer(request, true, cachePath);
        return;
    }

    auto *manager = new QNetworkAccessManager();
    QNetworkRequest netRequest(address);
    // Redirects are not followed: a 3xx answer is a failure, never a picture.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::ManualRedirectPolicy);
    netRequest.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = manager->get(netRequest);

    Completion completion;
    completion.reply = reply;
    completion.cachePath = cachePath;
    completion.request = request;
    completion.url = address;
    completion.manager = manager;
    connect(reply, &QNetworkReply::finished, this,
            [this, completion]() { onDownloadFinished(completion); });
}

void QMLCppUtils::onDownloadFinished(const Completion &completion)
{
    QNetworkReply *reply = completion.reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool success = false;
    QString failure;
    if (reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString();
    } else if (status < 200 || status > 299) {
        failure = QStringLiteral("HTTP status %1").arg(status);
    } else {
        const QByteArray body = reply->readAll();
        if (body.isEmpty()) {
            failure = QStringLiteral("empty body");
        } else {
            QSaveFile file(completion.cachePath);
            if (!file.open(QIODevice::WriteOnly)) {
                failure = QStringLiteral("cannot open cache file: ") + file.errorString();
            } else if (file.write(body) != body.size() || !file.commit()) {
                failure = QStringLiteral("cannot write cache file: ") + file.errorString();
                file.cancelWriting();
            } else {
                success = true;
            }
        }
    }

    if (!success) {
        qInfo() << "QMLCppUtils::download error:" << completion.url.toString() << failure;
        // A stale or half-written picture of that name must not be served later.
        if (QFileInfo(completion.cachePath).isFile())
            QFile::remove(completion.cachePath);
    }

    reply->deleteLater();
    completion.manager->deleteLater();
    answer(completion.request, success, completion.cachePath);
}

void QMLCppUtils::answer(const Request &request, bool success, const QString &cachePath)
{
    if (!request.engine || !request.callBack || !request.callBack->isCallable())
        return;
    QJSValue result = request.engine->newObject();
    result.setProperty(QStringLiteral("success"), success);
    result.setProperty(QStringLiteral("id"), request.id);
    result.setProperty(QStringLiteral("file"), QUrl::fromLocalFile(cachePath).toString());
    const QJSValue returned = request.callBack->call(QJSValueList{result});
    if (returned.isError())
        qWarning() << "QMLCppUtils::download callback failed:" << returned.toString();
}

void QMLCppUtils::setCursor(const QImage &img, QQuickItem *item)
{
    if (!item)
        return;
    item->setCursor(QCursor(QPixmap::fromImage(img), img.width() / 2, img.height() / 2));
}

void QMLCppUtils::showToast(const QString &text, int duration)
{
    emit sigShowToast(text, duration);
}

void QMLCppUtils::showToast(const QString &text)
{
    showToast(text, 2000);
}

void QMLCppUtils::closeModalDialog()
{
    setModalDialogSource(QString());
}

void QMLCppUtils::setClipboardText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

QPoint QMLCppUtils::getGlobalMousePos()
{
    return QCursor::pos();
}
