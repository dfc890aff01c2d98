#include "common/ui/qml-utils.h"

#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/picture-check.h"
#include "common/request/content-fetch.h"
#include "common/run-in-pool.h"
#include "common/ui/ui-report-utils.h"
#include "common/video-check.h"

#include <QClipboard>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QDateTime>
#include <QImage>
#include <QJSEngine>
#include <QPixmap>
#include <QQuickItem>
#include <QThreadPool>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a download may take: its whole time (a picture of the largest size still comes over
// a link of about 1 Mbit/s), its pace (the wait for the first byte included), its header.
constexpr int kPictureSeconds = 90;
constexpr int kVideoSeconds = 600;
constexpr int kMinBytesPerSecond = 1024;
constexpr int kPaceWindowSeconds = 20;
constexpr int kMaxHeaderBytes = 64 * 1024;
// A ".tmp" file younger than this is a download still being written.
constexpr int kRecentPartialSeconds = 600;

// The pictures the pages show come as PNG or JPEG; nothing else is decoded.
constexpr qCommon::PictureFormats kPictureFormats = qCommon::PictureFormat::Png | qCommon::PictureFormat::Jpeg;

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
    quint64 fetch = 0;
    // The size of the picture's largest image, written by the check on the download's
    // thread before the answer comes back.
    std::shared_ptr<QSize> pictureSize = std::make_shared<QSize>();
};

qRequest::ContentBounds QMLCppUtils::boundsOf(Kind kind)
{
    qRequest::ContentBounds bounds;
    bounds.maxBodyBytes = kind == Kind::Video ? kMaxVideoBytes : kMaxPictureBytes;
    bounds.maxSeconds = kind == Kind::Video ? kVideoSeconds : kPictureSeconds;
    bounds.minBytesPerSecond = kMinBytesPerSecond;
    bounds.paceWindowSeconds = kPaceWindowSeconds;
    bounds.maxHeaderBytes = kMaxHeaderBytes;
    return bounds;
}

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

    // A second request for the same file waits for the check or the transfer under way.
    if (const TransferPtr underWay = findTransfer(cachePath)) {
        underWay->requests.append(request);
        return;
    }

    auto transfer = std::make_shared<Transfer>();
    transfer->kind = kind;
    transfer->url = address;
    transfer->cachePath = cachePath;
    transfer->requests.append(request);
    const QFileInfo cached(cachePath);
    if (cached.isFile() && !cached.isSymLink() && cached.size() > 0) {
        m_checking.append(transfer);
        checkCached(transfer);
        return;
    }
    enqueue(transfer);
}

void QMLCppUtils::enqueue(const TransferPtr &transfer)
{
    if (m_waiting.size() >= kMaxWaitingDownloads) {
        qWarning() << "QMLCppUtils::download error:" << transfer->url.toString() << "too many downloads waiting,"
                   << m_waiting.size();
        for (const Request &request : qAsConst(transfer->requests))
            answer(request, false, transfer->cachePath);
        return;
    }
    m_waiting.append(transfer);
    startWaiting();
}

void QMLCppUtils::checkCached(const TransferPtr &transfer)
{
    // The whole file is read and walked as its decoder would walk it: on a pool thread, never
    // on the window's. A picture an earlier version let in, one cut short, one holding what
    // does not draw, a video whose container does not pass, or one kind's file under the
    // other's name is not handed to the page: it goes, and is fetched again.
    struct Verdict
    {
        bool kept = false;
        bool removed = false;
        QString refused = QStringLiteral("not checked");
        QSize size;
    };
    qCommon::runInPool(
        this,
        [kind = transfer->kind, path = transfer->cachePath] {
            Verdict verdict;
            verdict.refused.clear();
            verdict.kept = kind == Kind::Video
                ? qCommon::videoWithinBounds(path, kMaxVideoBytes, kMaxPicturePixels, &verdict.refused)
                : qCommon::pictureWithinBounds(path, kPictureFormats, kMaxPictureBytes, kMaxPicturePixels,
                                               &verdict.refused, &verdict.size);
            if (verdict.kept) {
                // A use makes the entry young again: the cache lets its oldest entries go. (Never
                // through a link: one swapped in since the check has its own time set, nothing else.)
                ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, AT_SYMLINK_NOFOLLOW);
            } else {
                // The name is removed, not what a link there names.
                verdict.removed = ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
            }
            return verdict;
        },
        [this, transfer](const Verdict &verdict) {
            onCachedChecked(transfer, verdict.kept, verdict.refused, verdict.removed, verdict.size);
        },
        Verdict());
}

void QMLCppUtils::onCachedChecked(const TransferPtr &transfer, bool kept, const QString &refused, bool removed,
                                  const QSize &size)
{
    if (!m_checking.removeOne(transfer))
        return;
    if (kept) {
        for (const Request &request : qAsConst(transfer->requests))
            answer(request, true, transfer->cachePath, size);
        return;
    }
    qInfo() << "QMLCppUtils::download:" << transfer->url.toString() << "cached file refused:" << refused
            << (removed ? "(removed; fetched again)" : "");
    if (!removed) {
        qWarning() << "QMLCppUtils::download: cannot remove" << transfer->cachePath;
        for (const Request &request : qAsConst(transfer->requests))
            answer(request, false, transfer->cachePath);
        return;
    }
    enqueue(transfer);
}

QMLCppUtils::TransferPtr QMLCppUtils::findTransfer(const QString &cachePath) const
{
    for (const QList<TransferPtr> *list : {&m_checking, &m_running, &m_waiting}) {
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
    qRequest::ContentCheck check;
    if (transfer->kind == Kind::Picture) {
        // Walked, not decoded: a picture too large to hold is never decoded, and what is kept
        // holds only what draws.
        check = [size = transfer->pictureSize](const QString &written) {
            QString reason;
            if (!qCommon::admitPicture(written, kPictureFormats, kMaxPictureBytes, kMaxPicturePixels, &reason,
                                              size.get()))
                return reason;
            return QString();
        };
    } else {
        // Only the container's headers are read: anything but a video in a container and
        // codec the page plays, at most as large as a picture may be, never reaches the
        // media backend.
        check = [](const QString &written) {
            QString reason;
            if (!qCommon::videoWithinBounds(written, kMaxVideoBytes, kMaxPicturePixels, &reason))
                return reason;
            return QString();
        };
    }
    transfer->fetch = qRequest::fetchContent(transfer->url, transfer->cachePath, boundsOf(transfer->kind),
                                             std::move(check), this, [this, transfer](bool ok, const QString &failure) {
                                                 onFetched(transfer, ok, failure);
                                             });
}

void QMLCppUtils::onFetched(const TransferPtr &transfer, bool success, const QString &failure)
{
    if (!m_running.contains(transfer))
        return;
    if (!success) {
        qInfo() << "QMLCppUtils::download error:" << transfer->url.toString() << failure;
        // A stale picture of that name must not be served later.
        const QFileInfo stale(transfer->cachePath);
        if ((stale.isFile() || stale.isSymLink()) && !QFile::remove(transfer->cachePath))
            qWarning() << "QMLCppUtils::download: cannot remove" << transfer->cachePath;
    }
    m_running.removeOne(transfer);
    if (success)
        pruneCache(transfer->cachePath);
    const QSize size = transfer->kind == Kind::Picture ? *transfer->pictureSize : QSize();
    for (const Request &request : qAsConst(transfer->requests))
        answer(request, success, transfer->cachePath, size);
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
    // Kept pictures being checked, about to be served.
    QStringList checking;
    for (const TransferPtr &transfer : qAsConst(m_checking))
        checking << QFileInfo(transfer->cachePath).fileName();
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-kRecentPartialSeconds);
    qint64 bytes = 0;
    int files = 0;
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // Files still being written: our own transfers' and the icon download's ".tmp".
        const bool inProgress =
            std::any_of(writing.cbegin(), writing.cend(), [&name](const QString &prefix) { return name.startsWith(prefix); })
            || (name.endsWith(QLatin1String(".tmp")) && entry.lastModified().toUTC() > recent) || checking.contains(name);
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

void QMLCppUtils::dropUnreadable(const QString &file)
{
    const QString path = QDir::cleanPath(QUrl(file).toLocalFile());
    if (path.isEmpty() || QFileInfo(path).absolutePath() != QDir::cleanPath(qCommon::imageCacheDirPath()))
        return;
    // A file being checked or fetched anew is the new one's business.
    if (findTransfer(path))
        return;
    qInfo() << "QMLCppUtils: picture" << path << "could not be decoded; removed from the cache, to be fetched again";
    QThreadPool::globalInstance()->start([path] {
        // The name is removed, not what a link there names.
        if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
            qWarning() << "QMLCppUtils: cannot remove" << path << std::strerror(errno);
    });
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
