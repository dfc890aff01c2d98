#include "application/crash-upload.h"

#include "application/crash-reporter.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <cstring>
#include <memory>

namespace {

constexpr int kTransferTimeoutMs = 30000;

struct ParsedReport
{
    QJsonObject options;
    int signal = 0;
    QString signalName;
    qint64 thread = 0;
    qint64 time = 0;
    QStringList frames;  // innermost first, as backtrace() lists them
};

bool parseReport(const QByteArray &content, ParsedReport *report, QString *error)
{
    const QList<QByteArray> lines = content.split('\n');
    if (lines.value(0) != "KESTRUN-CRASH 1") {
        *error = QStringLiteral("not a crash report");
        return false;
    }
    bool inFrames = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (inFrames) {
            if (line == "end")
                break;
            if (!line.isEmpty())
                report->frames << QString::fromUtf8(line);
            continue;
        }
        const int space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        if (key == "options")
            report->options = QJsonDocument::fromJson(value).object();
        else if (key == "signal")
            report->signal = value.toInt();
        else if (key == "name")
            report->signalName = QString::fromLatin1(value);
        else if (key == "thread")
            report->thread = value.toLongLong();
        else if (key == "time")
            report->time = value.toLongLong();
        else if (key == "frames")
            inFrames = true;
    }
    if (report->options.isEmpty() || report->signal <= 0) {
        *error = QStringLiteral("report without options or signal");
        return false;
    }
    return true;
}

// "module(function+0x1f) [0x7f...]" as backtrace_symbols_fd writes it.
QJsonObject frameOf(const QString &line)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(.*?)(?:\((.*?)\))?\s*\[(0x[0-9a-fA-F]+)\]$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    QJsonObject frame;
    if (!match.hasMatch()) {
        frame.insert(QStringLiteral("function"), line);
        return frame;
    }
    frame.insert(QStringLiteral("package"), match.captured(1));
    frame.insert(QStringLiteral("instruction_addr"), match.captured(3));
    const QString symbol = match.captured(2);
    const int plus = symbol.lastIndexOf(QLatin1Char('+'));
    const QString function = plus < 0 ? symbol : symbol.left(plus);
    if (!function.isEmpty())
        frame.insert(QStringLiteral("function"), function);
    return frame;
}

QJsonObject eventOf(const ParsedReport &report, const QString &eventId)
{
    QJsonArray frames;
    for (auto it = report.frames.crbegin(); it != report.frames.crend(); ++it)
        frames.append(frameOf(*it));  // outermost first
    const QJsonObject signal{{QStringLiteral("number"), report.signal}, {QStringLiteral("name"), report.signalName}};
    const QJsonObject exception{
        {QStringLiteral("type"), report.signalName},
        {QStringLiteral("value"), QStringLiteral("Fatal signal %1").arg(report.signal)},
        {QStringLiteral("thread_id"), report.thread},
        {QStringLiteral("mechanism"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("signalhandler")},
                     {QStringLiteral("handled"), false},
                     {QStringLiteral("meta"), QJsonObject{{QStringLiteral("signal"), signal}}}}},
        {QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}}}};
    return QJsonObject{
        {QStringLiteral("event_id"), eventId},
        {QStringLiteral("timestamp"), QDateTime::fromSecsSinceEpoch(report.time, Qt::UTC).toString(Qt::ISODate)},
        {QStringLiteral("platform"), QStringLiteral("native")},
        {QStringLiteral("level"), QStringLiteral("fatal")},
        {QStringLiteral("release"), report.options.value(QStringLiteral("release"))},
        {QStringLiteral("environment"), report.options.value(QStringLiteral("environment"))},
        {QStringLiteral("user"), report.options.value(QStringLiteral("user"))},
        {QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}}}};
}

// An item's header line; its payload of `length` bytes and a line break follow it.
QByteArray itemHeader(const QJsonObject &header, qint64 length)
{
    QJsonObject withLength = header;
    withLength.insert(QStringLiteral("length"), length);
    return QJsonDocument(withLength).toJson(QJsonDocument::Compact) + '\n';
}

// The envelope read in one pass or many: the bytes before the log, the log's first
// `fileSize` bytes straight from its file, the bytes after it. The log's length is fixed
// when the device is made; a log that shrinks meanwhile reads as line breaks to that length.
class EnvelopeDevice : public QIODevice
{
public:
    // `file` (open, or nullptr for none) becomes the device's.
    EnvelopeDevice(const QByteArray &before, QFile *file, qint64 fileSize, const QByteArray &after, QObject *parent)
        : QIODevice(parent), m_before(before), m_file(file), m_fileSize(file ? fileSize : 0), m_after(after)
    {
        if (m_file)
            m_file->setParent(this);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_before.size() + m_fileSize + m_after.size(); }

    bool seek(qint64 pos) override
    {
        if (pos < 0 || pos > size())
            return false;
        m_offset = pos;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        while (done < maxSize && m_offset < size()) {
            const qint64 want = maxSize - done;
            qint64 got = 0;
            if (m_offset < m_before.size()) {
                got = qMin(want, m_before.size() - m_offset);
                std::memcpy(data + done, m_before.constData() + m_offset, std::size_t(got));
            } else if (m_offset < m_before.size() + m_fileSize) {
                const qint64 at = m_offset - m_before.size();
                got = qMin(want, m_fileSize - at);
                const qint64 read = m_file->seek(at) ? m_file->read(data + done, got) : -1;
                if (read < got)
                    std::memset(data + done + qMax<qint64>(read, 0), '\n', std::size_t(got - qMax<qint64>(read, 0)));
            } else {
                const qint64 at = m_offset - m_before.size() - m_fileSize;
                got = qMin(want, m_after.size() - at);
                std::memcpy(data + done, m_after.constData() + at, std::size_t(got));
            }
            done += got;
            m_offset += got;
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_before;
    QFile *m_file;
    qint64 m_fileSize;
    QByteArray m_after;
    qint64 m_offset = 0;
};

} // namespace

bool CrashReportUploader::endpointOf(const QString &address, QString *endpoint, QString *publicKey)
{
    const QUrl dsn(address, QUrl::StrictMode);
    const QString project = dsn.path().section(QLatin1Char('/'), -1);
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
    if (!dsn.isValid() || (dsn.scheme() != QLatin1String("https") && dsn.scheme() != QLatin1String("http"))
        || dsn.host().isEmpty() || !key.match(dsn.userName()).hasMatch() || project.isEmpty())
        return false;
    QUrl url;
    url.setScheme(dsn.scheme());
    url.setHost(dsn.host());
    url.setPort(dsn.port());
    url.setPath(QStringLiteral("/api/%1/envelope/").arg(project));
    *endpoint = url.toString();
    *publicKey = dsn.userName();
    return true;
}

CrashReportUploader::CrashReportUploader(const QString &databasePath, const QString &dsn, QObject *parent)
    : QObject(parent), m_reportsDir(crashReporter::reportsDir(databasePath)), m_dsn(dsn)
{
}

bool CrashReportUploader::buildEnvelope(const QByteArray &content, const QString &address, Envelope *out,
                                        QString *error)
{
    ParsedReport report;
    if (!parseReport(content, &report, error))
        return false;
    if (!endpointOf(address, &out->endpoint, &out->publicKey)) {
        *error = QStringLiteral("invalid crash-report address");
        return false;
    }
    const QUrl dsn(address);

    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    const QJsonObject header{{QStringLiteral("event_id"), eventId},
                             {QStringLiteral("dsn"), dsn.toString()},
                             {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    const QByteArray event = QJsonDocument(eventOf(report, eventId)).toJson(QJsonDocument::Compact);
    out->head = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
                + itemHeader({{QStringLiteral("type"), QStringLiteral("event")}}, event.size()) + event + '\n';

    // The log goes along when it is still there (log cleanup may have removed it meanwhile),
    // and only a log: a regular file of a bounded size.
    const QString logPath = report.options.value(QStringLiteral("attachment")).toString();
    const QFileInfo log(logPath);
    out->attachmentPath.clear();
    if (!logPath.isEmpty() && log.isFile() && log.size() <= kMaxAttachmentBytes)
        out->attachmentPath = logPath;
    else if (!logPath.isEmpty() && log.exists())
        qWarning() << "crash report sent without its log:" << logPath << "is not a log file of at most"
                   << kMaxAttachmentBytes << "bytes";
    return true;
}

QIODevice *CrashReportUploader::envelopeDevice(const Envelope &envelope, QObject *parent)
{
    auto log = std::make_unique<QFile>(envelope.attachmentPath);
    const qint64 size = log->size();
    if (envelope.attachmentPath.isEmpty() || !QFileInfo(envelope.attachmentPath).isFile() || size > kMaxAttachmentBytes
        || !log->open(QIODevice::ReadOnly))
        return new EnvelopeDevice(envelope.head, nullptr, 0, QByteArray(), parent);
    const QByteArray attachment =
        itemHeader({{QStringLiteral("type"), QStringLiteral("attachment")},
                    {QStringLiteral("filename"), QFileInfo(envelope.attachmentPath).fileName()},
                    {QStringLiteral("attachment_type"), QStringLiteral("event.attachment")}},
                   size);
    return new EnvelopeDevice(envelope.head + attachment, log.release(), size, "\n", parent);
}

void CrashReportUploader::dropOldReports()
{
    const QDir dir(m_reportsDir);
    const QFileInfoList reports = dir.entryInfoList({QString::fromLatin1(crashReporter::reportPattern())},
                                                    QDir::Files, QDir::Time);  // newest first
    const QDateTime oldest = QDateTime::currentDateTimeUtc().addDays(-kMaxReportAgeDays);
    for (int i = 0; i < reports.size(); ++i) {
        const QFileInfo &report = reports.at(i);
        const bool tooOld = report.lastModified().toUTC() < oldest;
        if (i < kMaxReports && !tooOld)
            continue;
        qWarning().noquote() << "crash report dropped:" << report.fileName()
                             << (tooOld ? QStringLiteral("is older than %1 days").arg(kMaxReportAgeDays)
                                        : QStringLiteral("is not among the %1 newest").arg(kMaxReports));
        QFile::remove(report.filePath());
    }
}

void CrashReportUploader::start()
{
    dropOldReports();
    const QDir dir(m_reportsDir);
    m_pending = dir.entryList({QString::fromLatin1(crashReporter::reportPattern())}, QDir::Files, QDir::Name);
    for (QString &name : m_pending)
        name = dir.filePath(name);
    m_sent = m_kept = 0;
    QString endpoint, publicKey;
    if (!m_pending.isEmpty() && !endpointOf(m_dsn, &endpoint, &publicKey)) {
        qWarning() << "crash reports kept: the crash-report address is not valid";
        m_kept = m_pending.size();
        m_pending.clear();
    }
    if (!m_pending.isEmpty() && !m_network)
        m_network = new QNetworkAccessManager(this);
    sendNext();
}

void CrashReportUploader::sendNext()
{
    while (!m_pending.isEmpty()) {
        const QString file = m_pending.takeFirst();
        // A report is a few KiB; a large one is damage, dropped before it is read.
        const QFileInfo info(file);
        if (info.isSymLink() || info.size() > kMaxReportBytes) {
            qWarning() << "crash report removed:" << file
                       << (info.isSymLink() ? QStringLiteral("a link") : QStringLiteral("%1 bytes").arg(info.size()))
                       << "is not a report";
            QFile::remove(file);
            continue;
        }
        QFile report(file);
        if (!report.open(QIODevice::ReadOnly)) {
            qWarning() << "crash report cannot be read:" << file << report.errorString();
            ++m_kept;
            continue;
        }
        const QByteArray content = report.read(kMaxReportBytes + 1);
        report.close();
        Envelope envelope;
        QString error;
        if (content.size() > kMaxReportBytes) {
            qWarning() << "crash report removed:" << file << "grew beyond" << kMaxReportBytes << "bytes";
            QFile::remove(file);
            continue;
        }
        if (!buildEnvelope(content, m_dsn, &envelope, &error)) {
            qWarning() << "crash report removed:" << file << error;
            QFile::remove(file);
            continue;
        }
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"envelope\"; filename=\"envelope\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
        part.setBodyDevice(envelopeDevice(envelope, form));
        form->append(part);
        QNetworkRequest request{QUrl(envelope.endpoint)};
        request.setTransferTimeout(kTransferTimeoutMs);
        request.setRawHeader("X-Sentry-Auth",
                             "Sentry sentry_version=7, sentry_client=kestrun-crash/1.0, sentry_key="
                                 + envelope.publicKey.toUtf8());
        QNetworkReply *reply = m_network->post(request, form);
        form->setParent(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply, file] { onReply(reply, file); });
        return;
    }
    emit finished(m_sent, m_kept);
}

void CrashReportUploader::onReply(QNetworkReply *reply, const QString &file)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        QFile::remove(file);
        ++m_sent;
        qInfo() << "crash report sent:" << QFileInfo(file).fileName();
    } else {
        ++m_kept;
        qWarning() << "crash report not sent, kept for the next start:" << QFileInfo(file).fileName() << status
                   << reply->errorString();
    }
    sendNext();
}
