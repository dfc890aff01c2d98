#include "common/request/content-fetch.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslError>
#include <QSslSocket>
#include <QStringList>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qRequest {

namespace {

// How often a download's pace is looked at.
constexpr int kTickMs = 1000;
// What a download's socket holds before it is read; the rest waits in the kernel.
constexpr qint64 kSocketBufferBytes = 256 * 1024;
// What is taken from the socket at once.
constexpr int kReadPieceBytes = 32 * 1024;
// A chunk-size line (the size and its extensions) at most this long.
constexpr qint64 kMaxChunkLineBytes = 1024;

// What fetchContent was asked for.
struct Order
{
    quint64 id = 0;
    QUrl url;
    QString savePath;
    ContentBounds bounds;
    ContentCheck check;
};

// (id, whether the file is in its place, why not)
using Ending = std::function<void(quint64, bool, const QString &)>;

bool isDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// A Content-Length value ("12", or a list of one number repeated); -1 when malformed.
qint64 parseLength(const QByteArray &value)
{
    qint64 length = -1;
    for (const QByteArray &part : value.split(',')) {
        const QByteArray digits = part.trimmed();
        if (!isDigits(digits) || digits.size() > 18)
            return -1;
        const qint64 number = digits.toLongLong();
        if (length >= 0 && number != length)
            return -1;
        length = number;
    }
    return length;
}

// One download on the content thread: a GET on a connection of its own, its answer read
// as it arrives and its body written to a new file beside the target. Every bound counts
// the bytes that really arrived.
class Transfer : public QObject
{
public:
    Transfer(Order order, Ending ending) : m_order(std::move(order)), m_ending(std::move(ending)) {}

    ~Transfer() override { abandon(); }

    void start()
    {
        const QString scheme = m_order.url.scheme().toLower();
        const QString host = m_order.url.host(QUrl::FullyEncoded);
        const bool secure = scheme == QLatin1String("https");
        if (!m_order.url.isValid() || (!secure && scheme != QLatin1String("http")) || host.isEmpty()) {
            fail(QStringLiteral("address not allowed: %1").arg(m_order.url.toDisplayString()));
            return;
        }
        const quint16 port = quint16(m_order.url.port(secure ? 443 : 80));

        // The whole time and the pace count from the first connection attempt, the name
        // lookup included.
        m_clock.start();
        m_samples.emplace_back(0, 0);
        if (m_order.bounds.maxSeconds > 0) {
            m_deadline.setSingleShot(true);
            connect(&m_deadline, &QTimer::timeout, this, [this] {
                fail(QStringLiteral("timed out after %1 seconds, %2 bytes received")
                         .arg(m_order.bounds.maxSeconds)
                         .arg(m_received));
            });
            m_deadline.start(m_order.bounds.maxSeconds * 1000);
        }
        if (m_order.bounds.minBytesPerSecond > 0 && m_order.bounds.paceWindowSeconds > 0) {
            connect(&m_tick, &QTimer::timeout, this, [this] { checkPace(); });
            m_tick.start(kTickMs);
        }

        m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->setReadBufferSize(kSocketBufferBytes);
        connect(m_socket, &QAbstractSocket::connected, this, [this] { holdConnection(); });
        connect(m_socket, &QIODevice::readyRead, this, [this] { readArrived(); });
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { connectionClosed(); });
        connect(m_socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            connectionFailed(error);
        });
        if (secure) {
            auto *tls = static_cast<QSslSocket *>(m_socket);
            connect(tls, &QSslSocket::encrypted, this, [this] { sendRequest(); });
            connect(tls, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), this,
                    [this](const QList<QSslError> &errors) {
                        for (const QSslError &error : errors)
                            m_tlsErrors << error.errorString();
                    });
            // Verified against the system's authorities and the address's host name.
            tls->connectToHostEncrypted(host, port);
        } else {
            connect(m_socket, &QAbstractSocket::connected, this, [this] { sendRequest(); });
            m_socket->connectToHost(host, port);
        }
    }

    // Ends it without an answer (cancelled, or the program ends): the new file goes.
    void abandon()
    {
        if (m_phase == Phase::Ended)
            return;
        stopConnection();
        removePart();
    }

private:
    enum class Phase { StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Ended };
    enum class Framing { Length, Chunked, UntilClose };
    enum class Line { Partial, Complete, TooLong };

    void sendRequest()
    {
        if (m_phase == Phase::Ended)
            return;
        QByteArray target = m_order.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
        QByteArray host = m_order.url.host(QUrl::FullyEncoded).toUtf8();
        if (host.contains(':'))
            host = '[' + host + ']';
        const int port = m_order.url.port();
        if (port != -1 && port != (m_order.url.scheme().toLower() == QLatin1String("https") ? 443 : 80))
            host += ':' + QByteArray::number(port);
        // No Accept-Encoding: the body is wanted as it is stored.
        const QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host
                                   + "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
        if (m_socket->write(request) != request.size())
            fail(QStringLiteral("cannot send the request: %1").arg(m_socket->errorString()));
    }

    // Qt reads a reset as the remote end closing, and drops its descriptor as it reads it: a
    // descriptor of our own on the same connection keeps it to be asked how it ended.
    void holdConnection()
    {
        releaseConnection();
        const qintptr descriptor = m_socket->socketDescriptor();
        if (descriptor >= 0)
            m_held = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    }

    void releaseConnection()
    {
        if (m_held >= 0)
            ::close(m_held);
        m_held = -1;
    }

    // Whether the remote end closed in order: its FIN leaves the connection waiting for our
    // own close (our descriptor still holds it), a reset closes it outright.
    bool closedInOrder() const
    {
        tcp_info info {};
        socklen_t length = sizeof info;
        return m_held >= 0 && ::getsockopt(m_held, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
               && info.tcpi_state != TCP_CLOSE;
    }

    void readArrived()
    {
        char piece[kReadPieceBytes];
        while (m_phase != Phase::Ended) {
            const qint64 got = m_socket->read(piece, sizeof piece);
            if (got <= 0)
                break;
            m_received += got;
            consume(piece, piece + got);
        }
    }

    void consume(const char *at, const char *end)
    {
        while (at < end && m_phase != Phase::Ended) {
            switch (m_phase) {
            case Phase::StatusLine:
            case Phase::Headers:
            case Phase::Trailers: {
                // Counted as they arrive, before any line (or the header) has ended.
                const Line line = takeLine(at, end, m_headBytes, m_order.bounds.maxHeaderBytes);
                if (line == Line::TooLong)
                    fail(QStringLiteral("response %1 exceeds the limit of %2 bytes")
                             .arg(m_phase == Phase::Trailers ? QStringLiteral("header with its trailers")
                                                             : QStringLiteral("header"))
                             .arg(m_order.bounds.maxHeaderBytes));
                else if (line == Line::Complete)
                    headLine(takenLine());
                break;
            }
            case Phase::ChunkSize:
            case Phase::ChunkEnd: {
                const Line line = takeLine(at, end, m_chunkLineBytes, kMaxChunkLineBytes);
                if (line == Line::TooLong)
                    fail(QStringLiteral("chunk size line exceeds the limit of %1 bytes").arg(kMaxChunkLineBytes));
                else if (line == Line::Complete)
                    chunkLine(takenLine());
                break;
            }
            case Phase::Body: {
                qint64 size = end - at;
                if (m_framing == Framing::Length)
                    size = qMin(size, m_contentLength - m_bodyBytes);
                if (!writeBody(at, size))
                    break;
                at += size;
                if (m_framing == Framing::Length && m_bodyBytes == m_contentLength)
                    complete();
                break;
            }
            case Phase::ChunkData: {
                const qint64 size = qMin<qint64>(end - at, m_chunkLeft);
                if (!writeBody(at, size))
                    break;
                at += size;
                m_chunkLeft -= size;
                if (m_chunkLeft == 0) {
                    m_phase = Phase::ChunkEnd;
                    m_chunkLineBytes = 0;
                }
                break;
            }
            case Phase::Ended:
                break;
            }
        }
    }

    // Takes bytes up to and with the next line feed into m_line, counting them in
    // `counted`, which may not pass `limit`.
    Line takeLine(const char *&at, const char *end, qint64 &counted, qint64 limit)
    {
        const auto *feed = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)));
        const char *stop = feed ? feed + 1 : end;
        counted += stop - at;
        if (counted > limit)
            return Line::TooLong;
        m_line.append(at, int(stop - at));
        at = stop;
        return feed ? Line::Complete : Line::Partial;
    }

    // The line taken, without its line end.
    QByteArray takenLine()
    {
        QByteArray line = qExchange(m_line, QByteArray());
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }

    void headLine(const QByteArray &line)
    {
        if (m_phase == Phase::StatusLine) {
            statusLine(line);
        } else if (m_phase == Phase::Trailers) {
            if (line.isEmpty())
                complete();
        } else if (line.isEmpty()) {
            if (m_interim) {
                // An interim answer (100 Continue and the like): the real one follows.
                m_interim = false;
                m_phase = Phase::StatusLine;
            } else {
                headersEnded();
            }
        } else if (!m_interim) {
            headerLine(line);
        }
    }

    // "HTTP/1.x NNN reason"
    void statusLine(const QByteArray &line)
    {
        const bool wellFormed = line.size() >= 12 && line.startsWith("HTTP/1.") && line.at(7) >= '0'
                                && line.at(7) <= '9' && line.at(8) == ' ' && isDigits(line.mid(9, 3))
                                && (line.size() == 12 || line.at(12) == ' ');
        if (!wellFormed) {
            fail(QStringLiteral("malformed status line: %1").arg(QString::fromLatin1(line.left(64))));
            return;
        }
        const int status = line.mid(9, 3).toInt();
        if (status >= 100 && status <= 199 && status != 101) {
            m_interim = true;
        } else if (status < 200 || status > 299) {
            // Nothing of an error page or a redirect is read.
            fail(QStringLiteral("HTTP status %1").arg(status));
            return;
        }
        m_phase = Phase::Headers;
    }

    void headerLine(const QByteArray &line)
    {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).toLower();
        if (colon <= 0 || name.contains(' ') || name.contains('\t')) {
            // Folded lines included: nothing the download needs comes that way.
            fail(QStringLiteral("malformed response header line: %1").arg(QString::fromLatin1(line.left(64))));
            return;
        }
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            const qint64 length = parseLength(value);
            if (length < 0 || (m_contentLength >= 0 && length != m_contentLength)) {
                fail(QStringLiteral("malformed Content-Length: %1").arg(QString::fromLatin1(value.left(64))));
                return;
            }
            m_contentLength = length;
        } else if (name == "transfer-encoding") {
            for (const QByteArray &coding : value.split(',')) {
                if (!coding.trimmed().isEmpty())
                    m_transferCodings << coding.trimmed().toLower();
            }
        } else if (name == "content-encoding") {
            // Asked for none: a body in any coding but its own is not what was asked for.
            for (const QByteArray &coding : value.split(',')) {
                const QByteArray plain = coding.trimmed().toLower();
                if (!plain.isEmpty() && plain != "identity") {
                    fail(QStringLiteral("content encoding %1 refused").arg(QString::fromLatin1(plain.left(64))));
                    return;
                }
            }
        }
    }

    void headersEnded()
    {
        if (!m_transferCodings.isEmpty()) {
            // Chunked wins over a Content-Length; no other transfer coding is undone.
            if (m_transferCodings != QList<QByteArray>{QByteArrayLiteral("chunked")}) {
                fail(QStringLiteral("transfer coding %1 not supported")
                         .arg(QString::fromLatin1(m_transferCodings.join(", ").left(64))));
                return;
            }
            m_framing = Framing::Chunked;
            m_phase = Phase::ChunkSize;
            m_chunkLineBytes = 0;
        } else if (m_contentLength >= 0) {
            if (m_contentLength > m_order.bounds.maxBodyBytes) {
                fail(QStringLiteral("declared size exceeds the limit of %1 bytes").arg(m_order.bounds.maxBodyBytes));
                return;
            }
            m_framing = Framing::Length;
            m_phase = Phase::Body;
            if (m_contentLength == 0)
                complete();
        } else {
            m_framing = Framing::UntilClose;
            m_phase = Phase::Body;
        }
    }

    void chunkLine(const QByteArray &line)
    {
        if (m_phase == Phase::ChunkEnd) {
            if (!line.isEmpty()) {
                fail(QStringLiteral("malformed chunked body: no line end after a chunk"));
                return;
            }
            m_phase = Phase::ChunkSize;
            m_chunkLineBytes = 0;
            return;
        }
        const int extensions = line.indexOf(';');
        const QByteArray digits = (extensions < 0 ? line : line.left(extensions)).trimmed();
        if (!isHexDigits(digits) || digits.size() > 16) {
            fail(QStringLiteral("malformed chunk size: %1").arg(QString::fromLatin1(line.left(64))));
            return;
        }
        const quint64 size = digits.toULongLong(nullptr, 16);
        if (size == 0) {
            m_phase = Phase::Trailers;
            return;
        }
        if (size > quint64(m_order.bounds.maxBodyBytes - m_bodyBytes)) {
            failBodyBound();
            return;
        }
        m_chunkLeft = qint64(size);
        m_phase = Phase::ChunkData;
    }

    bool writeBody(const char *data, qint64 size)
    {
        if (m_bodyBytes + size > m_order.bounds.maxBodyBytes) {
            failBodyBound();
            return false;
        }
        if (!m_file && !openPart())
            return false;
        if (m_file->write(data, size) != size) {
            fail(QStringLiteral("cannot write %1: %2").arg(m_partPath, m_file->errorString()));
            return false;
        }
        m_bodyBytes += size;
        return true;
    }

    void failBodyBound()
    {
        fail(QStringLiteral("body exceeds the limit of %1 bytes").arg(m_order.bounds.maxBodyBytes));
    }

    // Opens a new file beside the target, under a name nobody else holds.
    bool openPart()
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            m_partPath = QStringLiteral("%1.%2.tmp")
                             .arg(m_order.savePath)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
            m_file = std::make_unique<QFile>(m_partPath);
            if (m_file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return true;
        }
        const QString failure = QStringLiteral("cannot write %1: %2").arg(m_partPath, m_file->errorString());
        m_file.reset();
        m_partPath.clear();
        fail(failure);
        return false;
    }

    void removePart()
    {
        if (m_file) {
            m_file->close();
            m_file.reset();
        }
        if (!m_partPath.isEmpty() && ::unlink(QFile::encodeName(m_partPath).constData()) != 0 && errno != ENOENT)
            qWarning() << "content download: cannot remove" << m_partPath << std::strerror(errno);
        m_partPath.clear();
    }

    void connectionClosed()
    {
        if (m_phase == Phase::Ended)
            return;
        readArrived();  // what came before the end
        switch (m_phase) {
        case Phase::StatusLine:
        case Phase::Headers:
            fail(m_received == 0 ? QStringLiteral("connection closed without an answer")
                                 : QStringLiteral("connection closed inside the response header"));
            break;
        case Phase::Body:
            if (m_framing == Framing::Length)
                fail(QStringLiteral("body ended after %1 of %2 bytes").arg(m_bodyBytes).arg(m_contentLength));
            else if (!closedInOrder())
                // Read to the close, the body is whole only when the host closed in order.
                fail(QStringLiteral("connection reset after %1 bytes of a body without a length").arg(m_bodyBytes));
            else
                complete();
            break;
        case Phase::ChunkSize:
        case Phase::ChunkData:
        case Phase::ChunkEnd:
        case Phase::Trailers:
            fail(QStringLiteral("connection closed inside the chunked body after %1 bytes").arg(m_bodyBytes));
            break;
        case Phase::Ended:
            break;
        }
    }

    void connectionFailed(QAbstractSocket::SocketError error)
    {
        if (m_phase == Phase::Ended)
            return;
        if (error == QAbstractSocket::RemoteHostClosedError) {
            connectionClosed();
            return;
        }
        if (!m_tlsErrors.isEmpty())
            fail(QStringLiteral("TLS certificate refused: %1").arg(m_tlsErrors.join(QStringLiteral("; "))));
        else
            fail(QStringLiteral("connection failed: %1").arg(m_socket->errorString()));
    }

    // Fewer than minBytesPerSecond × paceWindowSeconds bytes in the last window ends it;
    // the window starts at the first connection attempt.
    void checkPace()
    {
        if (m_phase == Phase::Ended)
            return;
        const qint64 now = m_clock.elapsed();
        const qint64 window = qint64(m_order.bounds.paceWindowSeconds) * 1000;
        m_samples.emplace_back(now, m_received);
        // The window starts at the newest sample at least a window old.
        while (m_samples.size() > 1 && m_samples[1].first <= now - window)
            m_samples.pop_front();
        if (m_samples.front().first > now - window)
            return;
        const qint64 least = qint64(m_order.bounds.minBytesPerSecond) * m_order.bounds.paceWindowSeconds;
        const qint64 got = m_received - m_samples.front().second;
        if (got < least)
            fail(QStringLiteral("too slow: %1 bytes in the last %2 seconds, fewer than %3")
                     .arg(got)
                     .arg(m_order.bounds.paceWindowSeconds)
                     .arg(least));
    }

    // The answer is whole: the file is checked and put in its place.
    void complete()
    {
        stopConnection();
        QString failure;
        if (m_bodyBytes == 0) {
            failure = QStringLiteral("empty body");
        } else {
            m_file->close();
            if (m_file->error() != QFileDevice::NoError)
                failure = QStringLiteral("cannot write %1: %2").arg(m_partPath, m_file->errorString());
        }
        if (failure.isEmpty() && m_order.check)
            failure = m_order.check(m_partPath);
        if (failure.isEmpty()) {
            // One rename over what stands in the place (an earlier file, or a link, which is
            // replaced, not followed): at every instant the place holds the old file or the
            // new one.
            if (::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(m_order.savePath).constData())
                != 0)
                failure = QStringLiteral("cannot put %1 in place: %2")
                              .arg(m_order.savePath, QString::fromLocal8Bit(std::strerror(errno)));
        }
        if (failure.isEmpty()) {
            m_file.reset();
            m_partPath.clear();
        } else {
            removePart();
        }
        m_ending(m_order.id, failure.isEmpty(), failure);
    }

    void fail(const QString &failure)
    {
        if (m_phase == Phase::Ended)
            return;
        stopConnection();
        removePart();
        m_ending(m_order.id, false, failure);
    }

    void stopConnection()
    {
        m_phase = Phase::Ended;
        m_deadline.stop();
        m_tick.stop();
        if (m_socket) {
            m_socket->disconnect(this);
            m_socket->abort();
        }
        releaseConnection();
    }

    Order m_order;
    Ending m_ending;
    QTcpSocket *m_socket = nullptr;
    // Our own descriptor of the connection, from its start to its end (-1: none).
    int m_held = -1;
    QStringList m_tlsErrors;
    QTimer m_deadline;
    QTimer m_tick;
    QElapsedTimer m_clock;
    // (milliseconds since the first connection attempt, bytes received by then)
    std::deque<std::pair<qint64, qint64>> m_samples;
    qint64 m_received = 0;

    Phase m_phase = Phase::StatusLine;
    Framing m_framing = Framing::UntilClose;
    QByteArray m_line;
    qint64 m_headBytes = 0;
    bool m_interim = false;
    qint64 m_contentLength = -1;
    QList<QByteArray> m_transferCodings;
    qint64 m_chunkLineBytes = 0;
    qint64 m_chunkLeft = 0;
    qint64 m_bodyBytes = 0;
    std::unique_ptr<QFile> m_file;
    QString m_partPath;
};

// The downloads running, on the content thread.
class ContentWorker : public QObject
{
public:
    explicit ContentWorker(Ending ending) : m_ending(std::move(ending)) {}

    void start(Order order)
    {
        const quint64 id = order.id;
        auto *transfer = new Transfer(std::move(order), [this](quint64 ended, bool ok, const QString &failure) {
            const auto found = m_running.find(ended);
            if (found != m_running.end()) {
                found->second->deleteLater();
                m_running.erase(found);
            }
            m_ending(ended, ok, failure);
        });
        m_running.emplace(id, transfer);
        transfer->start();
    }

    void cancel(quint64 id)
    {
        const auto found = m_running.find(id);
        if (found == m_running.end())
            return;
        found->second->abandon();
        found->second->deleteLater();
        m_running.erase(found);
    }

    // The program ends: every download goes, its new file with it.
    void stopAll()
    {
        for (auto &running : m_running)
            delete running.second;
        m_running.clear();
    }

private:
    Ending m_ending;
    std::unordered_map<quint64, Transfer *> m_running;
};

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
        const quint64 id = ++m_lastId;
        m_waiting.emplace(id, Waiting{QPointer<QObject>(receiver), receiver != nullptr, std::move(done)});
        if (!m_worker) {
            deliver(id, false, QStringLiteral("the program is ending"));
            return id;
        }
        Order order{id, url, savePath, bounds, std::move(check)};
        ContentWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, order = std::move(order)]() mutable { worker->start(std::move(order)); },
            Qt::QueuedConnection);
        return id;
    }

    void cancel(quint64 id)
    {
        if (m_waiting.erase(id) == 0 || !m_worker)
            return;
        ContentWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, id] { worker->cancel(id); }, Qt::QueuedConnection);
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
        m_worker = new ContentWorker([this](quint64 id, bool ok, const QString &failure) { deliver(id, ok, failure); });
        m_worker->moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("content fetch"));
        // Lives as long as the application object and stops with its event loop: no
        // download outlasts the program or keeps it from ending.
        if (QCoreApplication *application = QCoreApplication::instance()) {
            setParent(application);
            connect(application, &QCoreApplication::aboutToQuit, this, [this] { stop(); });
        }
        m_thread.start();
    }

    void stop()
    {
        if (!m_worker)
            return;
        ContentWorker *worker = m_worker;
        m_worker = nullptr;
        // The downloads end on their own thread as its loop ends. No event is posted for
        // it: this may run while the application object is going, when posted events
        // are no longer delivered.
        connect(&m_thread, &QThread::finished, worker, [worker] { worker->stopAll(); }, Qt::DirectConnection);
        m_thread.quit();
        m_thread.wait();
        delete worker;
        m_waiting.clear();
    }

    // Hands the ending to this object's thread, where the download's `done` runs. Called
    // on the content thread.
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

    QThread m_thread;
    ContentWorker *m_worker = nullptr;
    // This object's thread only.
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
