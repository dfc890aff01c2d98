#pragma once

#include <QJSValue>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QImage;
class QJSEngine;
class QNetworkAccessManager;
class QNetworkReply;
class QQuickItem;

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

    // Fetches url into the image cache and calls callBack with one object
    // { success, id, file }. A picture already cached (size > 0) is answered before this
    // returns, without network access. Only http and https addresses are fetched.
    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack, const QString &id);
    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack);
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

private:
    QMLCppUtils();
    ~QMLCppUtils() override;
    Q_DISABLE_COPY(QMLCppUtils)

    struct Request
    {
        QPointer<QJSEngine> engine;  // the engine that owns the callback; not owned
        QString id;
        std::shared_ptr<QJSValue> callBack;
    };
    struct Completion
    {
        QNetworkReply *reply = nullptr;
        QString cachePath;
        Request request;
        QUrl url;
        QNetworkAccessManager *manager = nullptr;
    };

    void onDownloadFinished(const Completion &completion);
    static void answer(const Request &request, bool success, const QString &cachePath);

    QString m_modalDialogSource;
    QVariant m_uiReport;
};
