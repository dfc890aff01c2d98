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
#include <QDateTime>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPixmap>
#include <QQuickItem>
#include <QSaveFile>

#include <algorithm>

namespace {

// A download that stops receiving data for this long ends as a failure, so that a dead
// content server does not leave a picture waiting for ever.
constexpr int kTransferTimeoutMs = 30000;
// What the network layer may hold of a body before we take it.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// A ".tmp" file younger than this is a download still being written.
constexpr int kRecentPartialSeconds = 600;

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

struct QMLCppUtils::Transfer
{
    Kind kind = Kind::Picture;
    QUrl url;
    QString cachePath;
    QList<Request> requests;
    QNetworkReply *reply = nullptr;
    std::unique_ptr<QSaveFile> file;
    qint64 received = 0;
    // Set when the transfer was stopped on our side (too large, not writable).
    QString failure;

    qint64 byteLimit() const { return kind == Kind::Video ? kMaxVideoBytes : kMaxPictureBytes; }
};

void QMLCppUtils::download(const QString &url, const QJSValue &callBack)
{
    download(url, callBack, QString());
}

void QMLCppUtils::download(const QString &url, const QJSValue &callBack, const QString &id)
{
    fetch(Kind::Picture, url, callBack, id);
}

void QMLCppUtils::downloadVideo(const QString &url, const QJSValue &callBack, const QString &id)
{
    fetch(Kind::Video, url, callBack, id);
}

void QMLCppUtils::fetch(Kind kind, const QString &url, const QJSValue &callBack, const QString &id)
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
    if (cached.isFile() && !cached.isSymLink() && cached.size() > 0) {
        // A use makes the entry young again: the cache lets its oldest entries go.
        QFile touched(cachePath);
        if (touched.open(QIODevice::ReadWrite))
            touched.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        answer(request, true, cachePath, kind == Kind::Picture ? QImageReader(cachePath).size() : QSize());
        return;
    }

    // A second request for the same file waits for the transfer under way.
    if (const TransferPtr underWay = findTransfer(cachePath)) {
        underWay->requests.append(request);
        return;
    }
    if (m_waiting.size() >= kMaxWaitingDownloads) {
        qWarning() << "QMLCppUtils::download error:" << url << "too many downloads waiting," << m_waiting.size();
        answer(request, false, cachePath);
        return;
    }
    auto transfer = std::make_shared<Transfer>();
    transfer->kind = kind;
    transfer->url = address;
    transfer->cachePath = cachePath;
    transfer->requests.append(request);
    m_waiting.append(transfer);
    startWaiting();
}

QMLCppUtils::TransferPtr QMLCppUtils::findTransfer(const QString &cachePath) const
{
    for (const QList<TransferPtr> *list : {&m_running, &m_waiting}) {
        for (const TransferPtr &transfer : *list) {
            if (transfer->cachePath == cachePath)
                return transfer;
        }
    }
    return nullptr;
}

void QMLCppUtils::startWaiting()
{
    while (m_running.size() < kDownloadsAtOnce && !m_waiting.isEmpty()) {
        const TransferPtr transfer = m_waiting.takeFirst();
        m_running.append(transfer);
        start(transfer);
    }
}

void QMLCppUtils::start(const TransferPtr &transfer)
{
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QNetworkRequest netRequest(transfer->url);
    // Redirects are not followed: a 3xx answer is a failure, never a picture.
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::ManualRedirectPolicy);
    netRequest.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = m_manager->get(netRequest);
    // The body goes to the file as it arrives; the network layer holds little of it.
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, transfer]() { onMetaData(transfer); });
    connect(reply, &QNetworkReply::readyRead, this, [this, transfer]() { onReadyRead(transfer); });
    connect(reply, &QNetworkReply::finished, this, [this, transfer]() { onFinished(transfer); });
}

void QMLCppUtils::onMetaData(const TransferPtr &transfer)
{
    bool known = false;
    const qint64 declared = transfer->reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > transfer->byteLimit())
        refuse(transfer, QStringLiteral("declared size %1 bytes exceeds the limit of %2").arg(declared).arg(transfer->byteLimit()));
}

void QMLCppUtils::onReadyRead(const TransferPtr &transfer)
{
    QNetworkReply *reply = transfer->reply;
    if (!transfer->failure.isEmpty() || reply->error() != QNetworkReply::NoError)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) {
        // An error page: skipped, but counted against the same bound, so an endless one
        // ends too; the status decides at the end.
        transfer->received += reply->skip(reply->bytesAvailable());
        if (transfer->received > transfer->byteLimit())
            refuse(transfer, QStringLiteral("error page exceeds the limit of %1 bytes").arg(transfer->byteLimit()));
        return;
    }
    if (!transfer->file) {
        // The save would write through a link to wherever it points: a link of that name
        // in the cache is not ours to follow, only to remove.
        if (QFileInfo(transfer->cachePath).isSymLink() && !QFile::remove(transfer->cachePath)) {
            refuse(transfer, QStringLiteral("cannot remove the link in the cache's place"));
            return;
        }
        transfer->file = std::make_unique<QSaveFile>(transfer->cachePath);
        if (!transfer->file->open(QIODevice::WriteOnly)) {
            refuse(transfer, QStringLiteral("cannot open cache file: ") + transfer->file->errorString());
            return;
        }
    }
    while (reply->bytesAvailable() > 0) {
        const QByteArray chunk = reply->read(qMin(kReadBufferBytes, transfer->byteLimit() - transfer->received + 1));
        transfer->received += chunk.size();
        if (transfer->received > transfer->byteLimit()) {
            refuse(transfer, QStringLiteral("body exceeds the limit of %1 bytes").arg(transfer->byteLimit()));
            return;
        }
        if (transfer->file->write(chunk) != chunk.size()) {
            refuse(transfer, QStringLiteral("cannot write cache file: ") + transfer->file->errorString());
            return;
        }
    }
}

void QMLCppUtils::refuse(const TransferPtr &transfer, const QString &failure)
{
    if (!transfer->failure.isEmpty())
        return;
    transfer->failure = failure;
    // Ends the transfer: finished follows, and reports the failure.
    if (transfer->reply && transfer->reply->isRunning())
        transfer->reply->abort();
}

void QMLCppUtils::onFinished(const TransferPtr &transfer)
{
    if (!m_running.contains(transfer))
        return;
    QNetworkReply *reply = transfer->reply;
    QString failure = transfer->failure;
    if (failure.isEmpty()) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError)
            failure = reply->errorString();
        else if (status < 200 || status > 299)
            failure = QStringLiteral("HTTP status %1").arg(status);
        else
            onReadyRead(transfer); // what is still buffered
        failure = transfer->failure.isEmpty() ? failure : transfer->failure;
    }
    if (failure.isEmpty() && transfer->received == 0)
        failure = QStringLiteral("empty body");
    if (failure.isEmpty() && !transfer->file->commit())
        failure = QStringLiteral("cannot write cache file: ") + transfer->file->errorString();
    if (transfer->file && !failure.isEmpty())
        transfer->file->cancelWriting();
    transfer->file.reset();

    QSize pictureSize;
    if (failure.isEmpty() && transfer->kind == Kind::Picture) {
        // Only the header is read: a picture too large to hold is never decoded.
        QString reason;
        if (!qCommon::pictureWithinBounds(transfer->cachePath, kMaxPictureBytes, kMaxPicturePixels, &reason,
                                          &pictureSize))
            failure = reason;
    }

    const bool success = failure.isEmpty();
    if (!success) {
        qInfo() << "QMLCppUtils::download error:" << transfer->url.toString() << failure;
        // A stale or half-written picture of that name must not be served later.
        const QFileInfo stale(transfer->cachePath);
        if ((stale.isFile() || stale.isSymLink()) && !QFile::remove(transfer->cachePath))
            qWarning() << "QMLCppUtils::download: cannot remove" << transfer->cachePath;
    }

    m_running.removeOne(transfer);
    reply->deleteLater();
    transfer->reply = nullptr;
    if (success)
        pruneCache(transfer->cachePath);
    for (const Request &request : qAsConst(transfer->requests))
        answer(request, success, transfer->cachePath, pictureSize);
    startWaiting();
}

void QMLCppUtils::pruneCache(const QString &keptPath)
{
    const QDir dir(qCommon::imageCacheDirPath());
    // Newest first; links are not the cache's own files and are left alone.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Time);
    QStringList writing;
    for (const TransferPtr &transfer : qAsConst(m_running))
        writing << QFileInfo(transfer->cachePath).fileName() + QLatin1Char('.');
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-kRecentPartialSeconds);
    qint64 bytes = 0;
    int files = 0;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Files still being written: our own transfers and the icon download's ".tmp".
        const bool inProgress =
            std::any_of(writing.cbegin(), writing.cend(), [&name](const QString &prefix) { return name.startsWith(prefix); })
            || (name.endsWith(QLatin1String(".tmp")) && entry.lastModified().toUTC() > recent);
        if (inProgress || entry.absoluteFilePath() == QFileInfo(keptPath).absoluteFilePath()) {
            bytes += entry.size();
            ++files;
            continue;
        }
        if (files + 1 <= kMaxCacheFiles && bytes + entry.size() <= kMaxCacheBytes) {
            bytes += entry.size();
            ++files;
            continue;
        }
        if (QFile::remove(entry.absoluteFilePath()))
            qInfo() << "image cache: removed the old entry" << name;
        else
            qWarning() << "image cache: cannot remove the old entry" << entry.absoluteFilePath();
    }
}

void QMLCppUtils::answer(const Request &request, bool success, const QString &cachePath, const QSize &size)
{
    if (!request.engine || !request.callBack || !request.callBack->isCallable())
        return;
    QJSValue result = request.engine->newObject();
    result.setProperty(QStringLiteral("success"), success);
    result.setProperty(QStringLiteral("id"), request.id);
    result.setProperty(QStringLiteral("file"), QUrl::fromLocalFile(cachePath).toString());
    const bool known = success && size.isValid();
    result.setProperty(QStringLiteral("width"), known ? size.width() : 0);
    result.setProperty(QStringLiteral("height"), known ? size.height() : 0);
    const QJSValue returned = request.callBack->call(QJSValueList{result});
    if (returned.isError())
        qWarning() << "QMLCppUtils::download callback failed:" << returned.toString();
}

void QMLCppUtils::pictureLoading()
{
    ++m_loadingPictures;
}

void QMLCppUtils::pictureSettled(bool shown)
{
    pictureEnded(shown ? m_picturesShown : m_picturesFailed);
}

void QMLCppUtils::pictureDropped()
{
    pictureEnded(m_picturesDropped);
}

void QMLCppUtils::pictureEnded(int &counter)
{
    if (m_loadingPictures <= 0) {
        qWarning() << "QMLCppUtils: a picture ended without one loading";
        return;
    }
    ++counter;
    if (--m_loadingPictures == 0)
        emit picturesSettled();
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
