#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

// One telemetry request: completes and signs the form, posts it (or hands it to the
// transport hook), logs the outcome and deletes itself. Lives on the thread that created it.
class ReportHttpRequest : public QObject
{
    Q_OBJECT

public:
    enum Operation { Get = 2, Post = 4 };

    ReportHttpRequest(int operation, int timeoutSeconds, QObject *parent = nullptr);

    // The most of a reply's body that is held: a larger reply is aborted and counts as failed.
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    QTimer *timer = nullptr;
    bool printLog = true;
    QString taskId;
    QString url;
    QJsonObject params;
    int operation = Post;

signals:
    void sigTaskReply(int code, const QByteArray &response);

public slots:
    void doTask();

private:
    void asynWaitResult(QNetworkReply *reply);
    void onReplyFinished(QNetworkReply *reply);
    void cutWhenTooLarge(QNetworkReply *reply, qint64 bytes);

    bool replyTooLarge = false;
};

namespace qReport {

// HMAC-MD5 with an empty key over the client key followed by the timestamp text, as 32
// lower-case hex digits.
QString formSign(const QString &clientKey, const QString &timestamp);
// "name=value" pairs in the object's key order, joined by "&"; values UTF-8 and
// percent-encoded except A-Z a-z 0-9 - . _ ~.
QByteArray formBody(const QJsonObject &params);

} // namespace qReport
