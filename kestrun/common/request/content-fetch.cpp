#include "common/request/content-fetch.h"

#include <curl/curl.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qRequest {

namespace {

// Connecting takes at most this long (within the whole time of the download).
constexpr int kMaxConnectSeconds = 30;
// How long the fetch thread sleeps without news from curl or from the application thread.
constexpr int kPollMs = 1000;

// One download, owned by the fetch thread from its start to its end.
struct Job
{
    quint64 id = 0;
    QByteArray url;
    QString savePath;
    QString partPath;
    ContentBounds bounds;
    ContentCheck check;
    CURL *easy = nullptr;
    std::unique_ptr<QFile> file;
    qint64 headerBytes = 0;
    qint64 bodyBytes = 0;
    // Why we stopped it ourselves (a bound passed, a write failed).
    QString failure;
    char error[CURL_ERROR_SIZE] = {};
};

long responseStatus(CURL *easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t onHeader(char *, size_t size, size_t count, void *data)
{
    auto *job = static_cast<Job *>(data);
    const size_t bytes = size * count;
    job->headerBytes += qint64(bytes);
    if (job->headerBytes > job->bounds.maxHeaderBytes) {
        job->failure = QStringLiteral("response header exceeds the limit of %1 bytes").arg(job->bounds.maxHeaderBytes);
        return 0;
    }
    return bytes;
}

// Opens a new file beside the target, under a name nobody else holds.
bool openPart(Job *job)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        job->partPath = QStringLiteral("%1.%2.tmp").arg(job->savePath).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                            QLatin1Char('0'));
        job->file = std::make_unique<QFile>(job->partPath);
        if (job->file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
    }
    job->failure = QStringLiteral("cannot write %1: %2").arg(job->partPath, job->file->errorString());
    job->file.reset();
    job->partPath.clear();
    return false;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *job = static_cast<Job *>(user);
    const qint64 bytes = qint64(size * count);
    // An error page is never read, whatever its size.
    const long status = responseStatus(job->easy);
    if (status < 200 || status > 299) {
        job->failure = QStringLiteral("HTTP status %1").arg(status);
        return 0;
    }
    if (job->bodyBytes + bytes > job->bounds.maxBodyBytes) {
        job->failure = QStringLiteral("body exceeds the limit of %1 bytes").arg(job->bounds.maxBodyBytes);
        return 0;
    }
    if (!job->file && !openPart(job))
        return 0;
    if (job->file->write(data, bytes) != bytes) {
        job->failure = QStringLiteral("cannot write %1: %2").arg(job->partPath, job->file->errorString());
        return 0;
    }
    job->bodyBytes += bytes;
    return size_t(bytes);
}

// The text of curl's ending for one download.
QString curlFailure(const Job &job, CURLcode code)
{
    if (code == CURLE_FILESIZE_EXCEEDED)
        return QStringLiteral("declared size exceeds the limit of %1 bytes").arg(job.bounds.maxBodyBytes);
    const QString detail = job.error[0] ? QString::fromUtf8(job.error) : QString::fromUtf8(curl_easy_strerror(code));
    return QStringLiteral("%1 (curl %2)").arg(detail).arg(int(code));
}

class ContentFetcher : public QObject
{
public:
    static ContentFetcher *instance()
    {
        static QPointer<ContentFetcher> fetcher;
        if (!fetcher)
            fetcher = new ContentFetcher;
        return fetcher;
    }

    ~ContentFetcher() override { stop(); }

    quint64 add(const QUrl &url, const QString &savePath, const ContentBounds &bounds, ContentCheck check,
                QObject *receiver, ContentDone done)
    {
        auto job = std::make_unique<Job>();
        job->id = ++m_lastId;
        job->url = url.toEncoded();
        job->savePath = savePath;
        job->bounds = bounds;
        job->check = std::move(check);
        const quint64 id = job->id;
        m_waiting.emplace(id, Waiting{QPointer<QObject>(receiver), receiver != nullptr, std::move(done)});
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_incoming.push_back(std::move(job));
        }
        if (m_multi)
            curl_multi_wakeup(m_multi);
        return id;
    }

    void cancel(quint64 id)
    {
        if (m_waiting.erase(id) == 0)
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_cancelled.push_back(id);
        }
        if (m_multi)
            curl_multi_wakeup(m_multi);
    }

private:
    struct Waiting
    {
        QPointer<QObject> receiver;
        bool hadReceiver = false;
        ContentDone done;
    };

    ContentFetcher()
    {
        static std::once_flag curlReady;
        std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        m_multi = curl_multi_init();
        // Lives as long as the application object and stops with its event loop: no
        // download outlasts the program or keeps it from ending.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            setParent(application);
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
        }
        m_thread = std::thread([this] { run(); });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        if (!m_multi)
            return;
        curl_multi_wakeup(m_multi);
        if (m_thread.joinable())
            m_thread.join();
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        m_waiting.clear();
    }

    // --- the fetch thread --------------------------------------------------------------

    void run()
    {
        std::unordered_map<quint64, std::unique_ptr<Job>> running;
        for (;;) {
            std::vector<std::unique_ptr<Job>> incoming;
            std::vector<quint64> cancelled;
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                incoming.swap(m_incoming);
                cancelled.swap(m_cancelled);
                stopping = m_stopping;
            }
            if (stopping) {
                for (auto &entry : running)
                    drop(entry.second.get());
                running.clear();
                break;
            }
            for (quint64 id : cancelled) {
                const auto found = running.find(id);
                if (found != running.end()) {
                    drop(found->second.get());
                    running.erase(found);
                }
            }
            for (auto &job : incoming) {
                if (std::find(cancelled.cbegin(), cancelled.cend(), job->id) != cancelled.cend())
                    continue;
                if (begin(job.get())) {
                    const quint64 id = job->id;
                    running.emplace(id, std::move(job));
                } else {
                    deliver(job->id, false, job->failure);
                }
            }

            int active = 0;
            curl_multi_perform(m_multi, &active);
            int left = 0;
            while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
                if (message->msg != CURLMSG_DONE)
                    continue;
                char *owner = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
                const CURLcode result = message->data.result;
                auto *job = reinterpret_cast<Job *>(owner);
                if (!job)
                    continue;
                const quint64 id = job->id;
                end(job, result);
                running.erase(id);
            }
            curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
        }
    }

    bool begin(Job *job)
    {
        job->easy = curl_easy_init();
        if (!job->easy) {
            job->failure = QStringLiteral("cannot start a transfer");
            return false;
        }
        CURL *easy = job->easy;
        curl_easy_setopt(easy, CURLOPT_URL, job->url.constData());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(job->bounds.maxSeconds) * 1000);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(qMin(job->bounds.maxSeconds, kMaxConnectSeconds)) * 1000);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, long(job->bounds.minBytesPerSecond));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long(job->bounds.paceWindowSeconds));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(job->bounds.maxBodyBytes));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, job);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, job);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->error);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char *>(job));
        if (curl_multi_add_handle(m_multi, easy) != CURLM_OK) {
            curl_easy_cleanup(easy);
            job->easy = nullptr;
            job->failure = QStringLiteral("cannot start a transfer");
            return false;
        }
        return true;
    }

    // Ends a download without an answer: cancelled, or the program ends.
    void drop(Job *job)
    {
        release(job);
        removePart(job);
    }

    void release(Job *job)
    {
        if (!job->easy)
            return;
        curl_multi_remove_handle(m_multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }

    void removePart(Job *job)
    {
        if (job->file) {
            job->file->close();
            job->file.reset();
        }
        if (!job->partPath.isEmpty() && QFile::exists(job->partPath) && !QFile::remove(job->partPath))
            qWarning() << "content download: cannot remove" << job->partPath;
    }

    void end(Job *job, CURLcode result)
    {
        QString failure = job->failure;
        const long status = responseStatus(job->easy);
        if (failure.isEmpty() && result != CURLE_OK)
            failure = curlFailure(*job, result);
        if (failure.isEmpty() && (status < 200 || status > 299))
            failure = QStringLiteral("HTTP status %1").arg(status);
        if (failure.isEmpty() && job->bodyBytes == 0)
            failure = QStringLiteral("empty body");
        release(job);
        if (failure.isEmpty()) {
            job->file->close();
            if (job->file->error() != QFileDevice::NoError)
                failure = QStringLiteral("cannot write %1: %2").arg(job->partPath, job->file->errorString());
        }
        if (failure.isEmpty() && job->check)
            failure = job->check(job->partPath);
        if (failure.isEmpty()) {
            // What stands in the place (an earlier file, or a link, which is not followed)
            // goes first: the new file is renamed into a free name.
            const QFileInfo place(job->savePath);
            if ((place.exists() || place.isSymLink()) && !QFile::remove(job->savePath))
                failure = QStringLiteral("cannot replace %1").arg(job->savePath);
            else if (!QFile::rename(job->partPath, job->savePath))
                failure = QStringLiteral("cannot put %1 in place").arg(job->savePath);
        }
        if (failure.isEmpty())
            job->file.reset();
        else
            removePart(job);
        deliver(job->id, failure.isEmpty(), failure);
    }

    // Hands the ending to the application thread, where the download's `done` runs.
    void deliver(quint64 id, bool ok, const QString &failure)
    {
        QMetaObject::invokeMethod(
            this,
            [this, id, ok, failure] {
                const auto found = m_waiting.find(id);
                if (found == m_waiting.end())
                    return;  // cancelled meanwhile
                const Waiting waiting = std::move(found->second);
                m_waiting.erase(found);
                if ((waiting.receiver || !waiting.hadReceiver) && waiting.done)
                    waiting.done(ok, failure);
            },
            Qt::QueuedConnection);
    }

    CURLM *m_multi = nullptr;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Job>> m_incoming;
    std::vector<quint64> m_cancelled;
    bool m_stopping = false;
    // Application thread only.
    std::unordered_map<quint64, Waiting> m_waiting;
    quint64 m_lastId = 0;
};

} // namespace

quint64 fetchContent(const QUrl &url, const QString &savePath, const ContentBounds &bounds, ContentCheck check,
                     QObject *receiver, ContentDone done)
{
    return ContentFetcher::instance()->add(url, savePath, bounds, std::move(check), receiver, std::move(done));
}

void cancelContent(quint64 id)
{
    ContentFetcher::instance()->cancel(id);
}

} // namespace qRequest
