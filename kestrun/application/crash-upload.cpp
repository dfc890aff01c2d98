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

namespace {

constexpr int kTransferTimeoutMs = 30000;
constexpr qint64 kMaxAttachmentBytes = 32 * 1024 * 1024;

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

QByteArray item(const QJsonObject &header, const QByteArray &payload)
{
    QJsonObject withLength = header;
    withLength.insert(QStringLiteral("length"), payload.size());
    return QJsonDocument(withLength).toJson(QJsonDocument::Compact) + '\n' + payload + '\n';
}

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
    out->body = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    out->body += item({{QStringLiteral("type"), QStringLiteral("event")}},
                      QJsonDocument(eventOf(report, eventId)).toJson(QJsonDocument::Compact));

    // The log goes along when it is still there (log cleanup may have removed it meanwhile).
    const QString logPath = report.options.value(QStringLiteral("attachment")).toString();
    QFile log(logPath);
    if (!logPath.isEmpty() && log.size() <= kMaxAttachmentBytes && log.open(QIODevice::ReadOnly)) {
        out->body += item({{QStringLiteral("type"), QStringLiteral("attachment")},
                           {QStringLiteral("filename"), QFileInfo(logPath).fileName()},
                           {QStringLiteral("attachment_type"), QStringLiteral("event.attachment")}},
                          log.readAll());
    }
    return true;
}

void CrashReportUploader::start()
{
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
        QFile report(file);
        if (!report.open(QIODevice::ReadOnly)) {
            qWarning() << "crash report cannot be read:" << file << report.errorString();
            ++m_kept;
            continue;
        }
        Envelope envelope;
        QString error;
        if (!buildEnvelope(report.readAll(), m_dsn, &envelope, &error)) {
            qWarning() << "crash report removed:" << file << error;
            QFile::remove(file);
            continue;
        }
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"envelope\"; filename=\"envelope\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
        part.setBody(envelope.body);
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
