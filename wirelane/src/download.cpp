// Downloads: the data streams into PATH.tmp, which a later download of the same path
// resumes with a range request; on success the file is flushed to the disk (on a thread of
// the pool: a flush may take long) and then renamed to PATH, so that after a power cut the
// name never stands for less than the whole file.
//
// The cost of a download is in how its data is taken, so the data path is kept lean: the
// reply buffers at most kReadBufferBytes (Qt stops reading the socket while it is full, so
// memory stays bounded whatever the file's size), each readyRead drains it in blocks into
// one reused buffer that goes to the file in large unbuffered writes, and the per-chunk
// bookkeeping is reduced to a clock read: progress goes out at most every
// kProgressIntervalMs (the final count always), and the stall timer is re-armed from the
// time of the last data only when it fires.

#include "network.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHash>
#include <QMutex>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>

#include <unistd.h>

namespace {

std::atomic<int> stallTimeoutSeconds{60};

// What the reply may hold unread; the socket is not read further while it is full. 1 MiB
// measured best on the loopback (0.5 of curl's time and CPU): smaller buffers cost more
// hand-overs between Qt's network thread and ours, larger ones more page faults.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// The largest block taken from the reply and written to the file at once.
constexpr qint64 kBlockBytes = 1024 * 1024;
// Progress reports while data arrives come at most this often.
constexpr qint64 kProgressIntervalMs = 100;

class DownloadTask;

// Running downloads by task id. An entry leaves the table (under the lock) before its
// task is deleted, so a pointer found under the lock is alive.
QMutex tasksMutex;
QHash<QString, DownloadTask *> tasks;

class DownloadTask : public QObject
{
public:
    DownloadTask(const QString &id, const QUrl &url, const QString &savePath, QObject *receiver,
                 wirelane::DownloadFinished finished, wirelane::DownloadProgress progress,
                 wirelane::DownloadSpeed speed)
        : m_id(id), m_url(url), m_savePath(savePath), m_file(savePath + QStringLiteral(".tmp")),
          m_context(wirelane::detail::deliveryContext(receiver)), m_finished(std::move(finished)),
          m_progress(std::move(progress)), m_speed(std::move(speed))
    {
        if (receiver)
            connect(receiver, &QObject::destroyed, this, [this] { stop(wirelane::CodeCancelled, QString()); });
        m_speedTimer.setInterval(1000);
        connect(&m_speedTimer, &QTimer::timeout, this, &DownloadTask::reportSpeed);
        m_stallTimer.setSingleShot(true);
        connect(&m_stallTimer, &QTimer::timeout, this, &DownloadTask::checkStall);
    }

    ~DownloadTask() override
    {
        // Only reached without finish() when the thread's manager goes away meanwhile.
        if (!m_done)
            unregister();
    }

    void start()
    {
        QDir().mkpath(QFileInfo(m_savePath).absolutePath());
        // Unbuffered: the blocks are large already, a buffer would only add a copy.
        if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            finish(wirelane::CodeLocalFile, QStringLiteral("cannot open %1: %2").arg(m_file.fileName(), m_file.errorString()));
            return;
        }
        m_received = m_file.size();
        m_file.seek(m_received);
        m_speedClock.start();
        m_speedTimer.start();
        m_progressClock.start();
        sendRequest();
    }

    void cancel() { stop(wirelane::CodeCancelled, QStringLiteral("cancelled")); }

private:
    void sendRequest()
    {
        QNetworkRequest request(m_url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setRawHeader("Accept-Encoding", "identity"); // byte ranges of the file itself
        m_requestedFrom = m_received;
        if (m_requestedFrom > 0)
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_requestedFrom) + '-');
        m_headersChecked = false;
        m_writing = false;
        qCDebug(lcWirelane).noquote() << "download" << wirelane::detail::loggableUrl(m_url) << "from byte"
                                      << m_requestedFrom;
        m_reply = wirelane::detail::networkManager(wirelane::detail::Traffic::Content)->get(request);
        m_reply->setReadBufferSize(kReadBufferBytes);
        connect(m_reply, &QNetworkReply::readyRead, this, &DownloadTask::onReadyRead);
        connect(m_reply, &QNetworkReply::finished, this, &DownloadTask::onFinished);
        startStallWatch();
    }

    // The stall time-out counts from the last data; data only notes its time (a clock
    // read), and the timer, armed for the whole time-out, looks at it when it fires.
    void startStallWatch()
    {
        m_lastData.start();
        const int seconds = stallTimeoutSeconds.load();
        if (seconds > 0)
            m_stallTimer.start(seconds * 1000);
        else
            m_stallTimer.stop();
    }

    void checkStall()
    {
        const qint64 limitMs = qint64(stallTimeoutSeconds.load()) * 1000;
        if (limitMs <= 0)
            return;
        const qint64 idleMs = m_lastData.elapsed();
        if (idleMs < limitMs) {
            m_stallTimer.start(int(limitMs - idleMs));
            return;
        }
        stop(wirelane::CodeTimeout, QStringLiteral("no data for %1 s").arg(limitMs / 1000));
    }

    // Drops the running request without reporting it.
    void dropReply()
    {
        if (!m_reply)
            return;
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }

    void startOver()
    {
        dropReply();
        m_file.resize(0);
        m_file.seek(0);
        m_received = 0;
        m_restarted = true;
        sendRequest();
    }

    // Looks at the answer's status once, before its first body byte is written. Returns
    // false when the request was replaced by another one.
    bool checkHeaders()
    {
        if (m_headersChecked)
            return true;
        m_headersChecked = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (status == 206) {
            static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+|\\*)$"));
            const auto match = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")).trimmed());
            if (!match.hasMatch() || match.captured(1).toLongLong() != m_requestedFrom) {
                if (m_restarted) {
                    stop(wirelane::CodeNetwork, QStringLiteral("unusable range answer"));
                    return false;
                }
                qCWarning(lcWirelane) << "range answer does not continue the .tmp; downloading it anew";
                startOver();
                return false;
            }
            m_total = match.captured(3) == QLatin1String("*") ? match.captured(2).toLongLong() + 1
                                                               : match.captured(3).toLongLong();
            m_writing = true;
        } else if (status >= 200 && status < 300) {
            if (m_requestedFrom > 0) {
                // The server sent the whole file instead of the range: write it from the start.
                qCDebug(lcWirelane) << "server ignored the range; downloading from the start";
                m_file.resize(0);
                m_file.seek(0);
                m_received = 0;
            }
            m_total = length.isValid() ? length.toLongLong() : -1;
            m_writing = true;
        }
        return true;
    }

    void onReadyRead()
    {
        if (!checkHeaders())
            return;
        if (!m_writing) {
            m_reply->skip(m_reply->bytesAvailable()); // an error page is no file data
            return;
        }
        qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        if (m_block.size() < kBlockBytes)
            m_block.resize(int(kBlockBytes));
        while (available > 0) {
            const qint64 got = m_reply->read(m_block.data(), qMin(available, kBlockBytes));
            if (got <= 0)
                break;
            if (m_file.write(m_block.constData(), got) != got) {
                stop(wirelane::CodeLocalFile, QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString()));
                return;
            }
            m_received += got;
            m_speedBytes += got;
            available = m_reply->bytesAvailable();
        }
        if (m_stallTimer.isActive())
            m_lastData.start();
        else
            startStallWatch();  // the time-out was switched on meanwhile
        if (m_progressClock.elapsed() >= kProgressIntervalMs)
            reportProgress();
    }

    void onFinished()
    {
        QNetworkReply *reply = m_reply;
        onReadyRead();
        if (m_done || m_reply != reply)
            return; // stopped or replaced by a new request meanwhile
        m_reply = nullptr;
        reply->deleteLater();

        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 416 && m_requestedFrom > 0) {
            // The .tmp may hold the whole file already; otherwise it is not a prefix of it.
            const QByteArray contentRange = reply->rawHeader("Content-Range");
            if (contentRange.trimmed() == "bytes */" + QByteArray::number(m_requestedFrom)) {
                m_total = m_received;
                complete();
            } else if (!m_restarted) {
                startOver();
            } else {
                finish(status, QStringLiteral("HTTP %1").arg(status));
            }
            return;
        }
        const int code = wirelane::detail::replyCode(reply);
        if (code != wirelane::CodeSuccess) {
            finish(code, code == wirelane::CodeNetwork ? reply->errorString() : QStringLiteral("HTTP %1").arg(code));
            return;
        }
        if (m_total >= 0 && m_received != m_total) {
            finish(wirelane::CodeNetwork, QStringLiteral("incomplete transfer: %1 of %2 bytes").arg(m_received).arg(m_total));
            return;
        }
        complete();
    }

    void complete()
    {
        if (m_total < 0)
            m_total = m_received;
        if (m_reported != m_received)
            reportProgress();
        m_file.close();
        // No data comes any more: nothing stalls while the file is flushed.
        m_stallTimer.stop();
        m_speedTimer.stop();
        auto *flush = new QFutureWatcher<int>(this);
        connect(flush, &QFutureWatcher<int>::finished, this, [this, flush] { place(flush->result()); });
        const QString temp = m_file.fileName();
        flush->setFuture(QtConcurrent::run([temp] {
            QFile file(temp);
            if (!file.open(QIODevice::ReadOnly))
                return EIO;
            return ::fsync(file.handle()) == 0 ? 0 : errno;
        }));
    }

    // The flushed file takes its name (unless the download was stopped meanwhile).
    void place(int flushError)
    {
        if (m_done)
            return;
        if (flushError != 0) {
            finish(wirelane::CodeLocalFile, QStringLiteral("cannot flush %1: %2").arg(m_file.fileName(), qt_error_string(flushError)));
            return;
        }
        if (QFile::exists(m_savePath) && !QFile::remove(m_savePath)) {
            finish(wirelane::CodeLocalFile, QStringLiteral("cannot replace %1").arg(m_savePath));
            return;
        }
        if (!m_file.rename(m_savePath)) {
            finish(wirelane::CodeLocalFile, QStringLiteral("cannot rename %1: %2").arg(m_file.fileName(), m_file.errorString()));
            return;
        }
        finish(wirelane::CodeSuccess, m_savePath);
    }

    void stop(int code, const QString &text)
    {
        if (m_done)
            return;
        dropReply();
        finish(code, text);
    }

    void finish(int code, const QString &text)
    {
        if (m_done)
            return;
        m_done = true;
        m_speedTimer.stop();
        m_stallTimer.stop();
        // The count the .tmp holds, for a caller that shows it (a cancel asked for silence).
        if (code != wirelane::CodeSuccess && code != wirelane::CodeCancelled && m_writing && m_reported != m_received)
            reportProgress();
        m_file.close(); // a failed download keeps its .tmp for the next attempt
        unregister();
        if (code != wirelane::CodeSuccess)
            qCWarning(lcWirelane).noquote() << "download" << wirelane::detail::loggableUrl(m_url) << "ended with"
                                            << code << text;
        auto callback = m_finished;
        const QString id = m_id;
        wirelane::detail::deliver(m_context, [callback, code, id, text] {
            if (callback)
                callback(code, id, text);
        });
        deleteLater();
    }

    void reportProgress()
    {
        m_progressClock.start();
        m_reported = m_received;
        auto callback = m_progress;
        const QString id = m_id;
        const qint64 received = m_received;
        const qint64 total = m_total;
        if (callback)
            wirelane::detail::deliver(m_context, [callback, id, received, total] { callback(id, received, total); });
    }

    void reportSpeed()
    {
        const qint64 elapsed = qMax<qint64>(1, m_speedClock.restart());
        const qint64 bytesPerSecond = m_speedBytes * 1000 / elapsed;
        m_speedBytes = 0;
        auto callback = m_speed;
        const QString id = m_id;
        if (callback)
            wirelane::detail::deliver(m_context, [callback, id, bytesPerSecond] { callback(id, bytesPerSecond); });
    }

    void unregister()
    {
        QMutexLocker lock(&tasksMutex);
        tasks.remove(m_id);
    }

    const QString m_id;
    const QUrl m_url;
    const QString m_savePath;
    QFile m_file;
    const QPointer<QObject> m_context;
    const wirelane::DownloadFinished m_finished;
    const wirelane::DownloadProgress m_progress;
    const wirelane::DownloadSpeed m_speed;

    QPointer<QNetworkReply> m_reply;
    QTimer m_speedTimer;
    QTimer m_stallTimer;
    QElapsedTimer m_lastData;      // since the last data (or the request)
    QElapsedTimer m_speedClock;
    QElapsedTimer m_progressClock; // since the last progress report
    QByteArray m_block;            // reused for every read
    qint64 m_requestedFrom = 0;  // the range start of the running request
    qint64 m_received = 0;       // bytes in the .tmp
    qint64 m_total = -1;         // size of the whole file, -1 while unknown
    qint64 m_reported = -1;      // received of the last progress report
    qint64 m_speedBytes = 0;     // bytes since the last speed report
    bool m_headersChecked = false;
    bool m_writing = false;      // the answer's body is file data
    bool m_restarted = false;    // started over once already
    bool m_done = false;
};

} // namespace

namespace wirelane {

QString Download(const QString &url, const QString &savePath, QObject *receiver, DownloadFinished finished,
                 DownloadProgress progress, DownloadSpeed speed)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto *task = new DownloadTask(id, QUrl(url), savePath, receiver, std::move(finished), std::move(progress),
                                  std::move(speed));
    // Tasks die with their thread's manager at the latest.
    task->setParent(detail::networkManager(detail::Traffic::Content));
    {
        QMutexLocker lock(&tasksMutex);
        tasks.insert(id, task);
    }
    task->start();
    return id;
}

void cancelDownload(const QString &taskId)
{
    QMutexLocker lock(&tasksMutex);
    DownloadTask *task = tasks.value(taskId);
    if (!task)
        return;
    if (task->thread() == QThread::currentThread()) {
        lock.unlock(); // cancel() unregisters the task under the same lock
        task->cancel();
    } else {
        QMetaObject::invokeMethod(task, [task] { task->cancel(); }, Qt::QueuedConnection);
    }
}

void setDownloadStallTimeout(int seconds)
{
    stallTimeoutSeconds = seconds;
}

} // namespace wirelane
