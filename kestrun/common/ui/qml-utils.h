#pragma once

#include <QJSValue>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QList>

#include <memory>

class QImage;
class QJSEngine;
class QQuickItem;

namespace qRequest {
struct ContentBounds;
}

namespace qCommon {

// The name under which a remote picture is kept in the image cache: the last segment of
// the address's path, fully decoded. Empty when the address gives no usable name (no
// segment, ".", "..", a separator, a drive colon or a control character); `reason` then
// says why. Query and fragment play no part, so addresses that differ only there share a
// file.
QString imageCacheFileName(const QUrl &url, QString *reason = nullptr);

} // namespace qCommon

// The one object through which the QML pages reach what QML does not offer itself:
// pictures and videos fetched into the image cache, toasts, the window's single modal
// page, the clipboard, the cursor and the UI-event reporter. Published to QML as
// "CppUtils" by the windows.
class QMLCppUtils : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString modalDialogSource READ modalDialogSource WRITE setModalDialogSource
                   NOTIFY modalDialogSourceChanged)
    Q_PROPERTY(QVariant uiReport READ uiReport WRITE setUiReport NOTIFY uiReportChanged)

public:
    static QMLCppUtils *instance();

    QString modalDialogSource() const { return m_modalDialogSource; }
    void setModalDialogSource(const QString &source);
    QVariant uiReport() const { return m_uiReport; }
    void setUiReport(const QVariant &report);

    // Shows the page (a qrc URL under ui/qml) in the window's modal layer, replacing any
    // page shown now.
    void openModalDialog(const QString &source);

    // What the image cache takes in. The downloads run apart from the service requests
    // (qRequest::fetchContent). A body larger than its kind's limit is refused (by its
    // Content-Length before any of it is read, or as soon as more has arrived); so is a
    // response header over 64 KiB, a download still running after 90 s (a video: 600 s) and
    // one slower than 1 KiB/s over 20 s, the wait for its first byte included. A picture
    // must be a PNG or a JPEG by its content, and its real pixels (from the headers of its
    // payload, whatever a reader reports) at most kMaxPicturePixels, before it takes its
    // place in the cache, cut to what draws; a video likewise by its container's headers. A
    // cached picture or video is checked again each time it is served, off the window's
    // thread, and one refused then is fetched again. At most
    // kDownloadsAtOnce transfers run; up to kMaxWaitingDownloads more wait their turn, and
    // further requests are refused at once. After each new file the oldest entries go
    // until the cache holds at most kMaxCacheFiles files and kMaxCacheBytes bytes.
    static constexpr qint64 kMaxPictureBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxVideoBytes = 48 * 1024 * 1024;
    static constexpr qint64 kMaxPicturePixels = 4096 * 4096;
    static constexpr int kDownloadsAtOnce = 4;
    static constexpr int kMaxWaitingDownloads = 256;
    static constexpr qint64 kMaxCacheBytes = 256 * 1024 * 1024;
    static constexpr int kMaxCacheFiles = 256;

    // Fetches url into the image cache and calls callBack with one object
    // { success, id, file, width, height }: width and height are the size of the picture's
    // largest image, from its real header (0 for a video), so that the page can choose the
    // size to decode at before anything decodes it. A picture already cached (size > 0) is
    // answered once its check (on a pool thread) passes, without network access. Only http
    // and https addresses are fetched.
    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack, const QString &id);
    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack);
    // The same for a video: the larger byte limit, and its container's headers checked
    // instead of a picture's (qCommon::videoWithinBounds: MP4 or AVI, a video codec the page
    // plays, at most kMaxPicturePixels as coded and as presented). A cached video is checked
    // again off the window's thread, as a picture is.
    Q_INVOKABLE void downloadVideo(const QString &url, const QJSValue &callBack, const QString &id);

    // Transfers running and waiting now (a cached picture being checked counts as neither).
    int runningDownloads() const { return m_running.size(); }
    int waitingDownloads() const { return m_waiting.size(); }

    // The remote pictures the pages are putting on screen. A picture control reports once
    // when it starts on a remote address and once when that picture is shown, has failed
    // (refused by the image cache, undecodable) or was dropped (its control given another
    // address, or gone, before it showed). When the last one settles, picturesSettled
    // follows.
    Q_INVOKABLE void pictureLoading();
    Q_INVOKABLE void pictureSettled(bool shown);
    Q_INVOKABLE void pictureDropped();
    // A picture from the image cache (the file address it was answered with) that its
    // decoder could not read whole: it goes from the cache, off the window's thread, and the
    // next request for it fetches it again. Addresses outside the cache are ignored.
    Q_INVOKABLE void dropUnreadable(const QString &file);
    int loadingPictures() const { return m_loadingPictures; }
    int picturesShown() const { return m_picturesShown; }
    int picturesFailed() const { return m_picturesFailed; }
    int picturesDropped() const { return m_picturesDropped; }
    // The item's cursor becomes the picture, hot spot at its centre.
    Q_INVOKABLE void setCursor(const QImage &img, QQuickItem *item);
    Q_INVOKABLE void showToast(const QString &text, int duration);
    Q_INVOKABLE void showToast(const QString &text);
    Q_INVOKABLE void closeModalDialog();
    Q_INVOKABLE void setClipboardText(const QString &text);
    Q_INVOKABLE QPoint getGlobalMousePos();

signals:
    void modalDialogSourceChanged();
    void uiReportChanged();
    void sigShowToast(const QString &text, int interval);
    void picturesSettled();

private:
    QMLCppUtils();
    ~QMLCppUtils() override;
    Q_DISABLE_COPY(QMLCppUtils)

    enum class Kind { Picture, Video };
    struct Request
    {
        QPointer<QJSEngine> engine;  // the engine that owns the callback; not owned
        QString id;
        std::shared_ptr<QJSValue> callBack;
    };
    // One cache file being fetched, with every request that waits for it.
    struct Transfer;
    using TransferPtr = std::shared_ptr<Transfer>;

    void fetch(Kind kind, const QString &url, const QJSValue &callBack, const QString &id);
    TransferPtr findTransfer(const QString &cachePath) const;
    void enqueue(const TransferPtr &transfer);
    void checkCached(const TransferPtr &transfer);
    void onCachedChecked(const TransferPtr &transfer, bool kept, const QString &refused, bool removed, const QSize &size);
    void startWaiting();
    void start(const TransferPtr &transfer);
    void onFetched(const TransferPtr &transfer, bool success, const QString &failure);
    void pruneCache(const QString &keptPath);
    void pictureEnded(int &counter);
    static qRequest::ContentBounds boundsOf(Kind kind);
    static void answer(const Request &request, bool success, const QString &cachePath, const QSize &size = QSize());

    QString m_modalDialogSource;
    QVariant m_uiReport;
    QList<TransferPtr> m_checking;  // cached pictures being checked
    QList<TransferPtr> m_running;
    QList<TransferPtr> m_waiting;
    int m_loadingPictures = 0;
    int m_picturesShown = 0;
    int m_picturesFailed = 0;
    int m_picturesDropped = 0;
};
