/*
 * Turns crash report files into Sentry envelopes and posts them one at a time. start() opens the
 * directory handle m_dir and gives a duplicate of it to sweepReports() in the pool; onSwept()
 * turns the result into m_pending. sendNext() takes names from that list until one is posted, and
 * onReply() settles that report and calls sendNext() again, so a single request is under way at a
 * time. finished() is emitted when the list is empty, with the counts gathered in m_sent and
 * m_kept. Reports are passed around as names relative to m_dir, which must therefore stay open
 * until the last one is settled.
 */
#include "application/crash-upload.h"

#include "application/crash-reporter.h"
#include "common/run-in-pool.h"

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

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Without progress for 30 seconds the request is aborted and reaches onReply() as a failure, so a
// dead connection does not hold up the reports behind it.
constexpr int kTransferTimeoutMs = 30000;

// Fields whose line is absent from the report keep these defaults; parseReport() insists only on
// the options and the signal.
struct ParsedReport
{
    QJsonObject options;
    int signal = 0;
    QString signalName;
    qint64 thread = 0;
    // Seconds since the epoch, as eventOf() reads it.
    qint64 time = 0;
    QStringList frames;  // innermost first, as backtrace() lists them
};

// Reads a fixed first line, then "key value" lines, then, after "frames", one backtrace line per
// frame up to "end". Unknown keys are skipped and a missing "end" is accepted, so a report cut
// short in its backtrace still goes out with the frames it has. On false *report may be partly
// filled.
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
        // Only the first space separates, so a value keeps its own spaces, as the JSON of the
        // options may need. "signal 11" gives "signal" and "11"; "frames" alone is all key with an
        // empty value.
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
    // Damaged values end here too: toInt() gives 0 for text that is no number, and broken JSON
    // gives an empty object.
    if (report->options.isEmpty() || report->signal <= 0) {
        *error = QStringLiteral("report without options or signal");
        return false;
    }
    return true;
}

// "module(function+0x1f) [0x7f...]" as backtrace_symbols_fd writes it.
QJsonObject frameOf(const QString &line)
{
    // Group 1 is the module, 2 the optional text in parentheses, 3 the address: "app(run+0x1f)
    // [0x7f01]" gives package "app", function "run" and address "0x7f01".
    static const QRegularExpression pattern(QStringLiteral(R"(^(.*?)(?:\((.*?)\))?\s*\[(0x[0-9a-fA-F]+)\]$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    QJsonObject frame;
    if (!match.hasMatch()) {
        // A line of another form is kept whole as the function name, so the frame is not lost from
        // the stack.
        frame.insert(QStringLiteral("function"), line);
        return frame;
    }
    frame.insert(QStringLiteral("package"), match.captured(1));
    frame.insert(QStringLiteral("instruction_addr"), match.captured(3));
    const QString symbol = match.captured(2);
    // Cuts the offset off. A symbol without a name, such as "+0x1f", leaves an empty string, and
    // the frame then has no function entry.
    const int plus = symbol.lastIndexOf(QLatin1Char('+'));
    const QString function = plus < 0 ? symbol : symbol.left(plus);
    if (!function.isEmpty())
        frame.insert(QStringLiteral("function"), function);
    return frame;
}

// Release, environment and user come from the options stored in the report, so they describe the
// run that crashed, not the one that sends.
QJsonObject eventOf(const ParsedReport &report, const QString &eventId)
{
    QJsonArray frames;
    // Sentry expects the crashing frame last, the reverse of the order in the report.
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
    // With the length given, a reader takes the payload by count, so line breaks inside a log do
    // not end its item.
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
        // As a child, the file is deleted together with the device.
        if (m_file)
            m_file->setParent(this);
        // Unbuffered, so QIODevice reads nothing ahead and m_offset stays the place of the next
        // byte handed out.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_before.size() + m_fileSize + m_after.size(); }

    bool seek(qint64 pos) override
    {
        // A position equal to size() is valid: it is the end, where readData() has nothing left to
        // give.
        if (pos < 0 || pos > size())
            return false;
        // readData() goes by m_offset, so it has to move along with the position QIODevice keeps
        // itself.
        m_offset = pos;
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = 0;
        // Each turn copies from one of the three ranges, so one read can cross their borders. With
        // 100 bytes before the log and 50 of log, a read of 60 at offset 80 takes 20 bytes from
        // m_before, then 40 from the log.
        while (done < maxSize && m_offset < size()) {
            const qint64 want = maxSize - done;
            qint64 got = 0;
            if (m_offset < m_before.size()) {
                got = qMin(want, m_before.size() - m_offset);
                std::memcpy(data + done, m_before.constData() + m_offset, std::size_t(got));
            } else if (m_offset < m_before.size() + m_fileSize) {
                const qint64 at = m_offset - m_before.size();
                got = qMin(want, m_fileSize - at);
                // Seeking before each read ties the file's place to m_offset, also after the
                // device itself was repositioned. A failed seek counts like a failed read.
                const qint64 read = m_file->seek(at) ? m_file->read(data + done, got) : -1;
                // Fills up what the log did not deliver: of 40 bytes wanted and 25 read, the last
                // 15 become line breaks. `got` stays 40, so the payload keeps the length its item
                // header has announced.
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
    // Null without a log; m_fileSize is then 0, so readData() never enters the range that uses
    // this pointer.
    QFile *m_file;
    qint64 m_fileSize;
    QByteArray m_after;
    qint64 m_offset = 0;
};

} // namespace

bool CrashReportUploader::endpointOf(const QString &address, QString *endpoint, QString *publicKey)
{
    const QUrl dsn(address, QUrl::StrictMode);
    // The text after the last slash: "/42" gives "42". A path that ends in a slash gives an empty
    // project and is refused below.
    const QString project = dsn.path().section(QLatin1Char('/'), -1);
    static const QRegularExpression key(QStringLiteral("^[0-9a-f]{32}$"));
    if (!dsn.isValid() || (dsn.scheme() != QLatin1String("https") && dsn.scheme() != QLatin1String("http"))
        || dsn.host().isEmpty() || !key.match(dsn.userName()).hasMatch() || project.isEmpty())
        return false;
    // Built from single parts, so the key and any query of the address do not end up in the
    // endpoint.
    QUrl url;
    url.setScheme(dsn.scheme());
    url.setHost(dsn.host());
    // port() is -1 when the address names none, and setPort(-1) leaves the endpoint without one.
    url.setPort(dsn.port());
    url.setPath(QStringLiteral("/api/%1/envelope/").arg(project));
    *endpoint = url.toString();
    *publicKey = dsn.userName();
    return true;
}

CrashReportUploader::CrashReportUploader(const QString &databasePath, const QString &dsn, QObject *parent)
    : QObject(parent), m_databasePath(databasePath), m_reportsDir(crashReporter::reportsDir(databasePath)), m_dsn(dsn)
{
}

CrashReportUploader::~CrashReportUploader()
{
    // The pool's sweep works on its own duplicate, so closing this handle does not disturb one
    // still running.
    if (m_dir >= 0)
        ::close(m_dir);
}

// Builds in memory everything up to the log, and only checks and names the log, which
// envelopeDevice() opens later. On false *error tells why, and sendNext() removes the report.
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

    // Id128 gives 32 hex digits without braces or dashes, the form of a Sentry event id. The
    // envelope header and the event must carry the same one.
    const QString eventId = QUuid::createUuid().toString(QUuid::Id128);
    const QJsonObject header{{QStringLiteral("event_id"), eventId},
                             {QStringLiteral("dsn"), dsn.toString()},
                             {QStringLiteral("sent_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    const QByteArray event = QJsonDocument(eventOf(report, eventId)).toJson(QJsonDocument::Compact);
    // Compact JSON contains no line breaks, so the envelope header, the item header and the event
    // each take exactly one line, as the format demands.
    out->head = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n'
                + itemHeader({{QStringLiteral("type"), QStringLiteral("event")}}, event.size()) + event + '\n';

    // The log goes along when it is still there (log cleanup may have removed it meanwhile),
    // and only a log: a regular file of a bounded size.
    const QString logPath = report.options.value(QStringLiteral("attachment")).toString();
    const QFileInfo log(logPath);
    // Cleared first, so that an Envelope used before does not keep the log of another report.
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
    // Taken once and used for both the item header and the device, so the announced length and the
    // delivered length agree even if the log is still growing.
    const qint64 size = log->size();
    // Repeats the checks of buildEnvelope(), because the log may have changed since. The head
    // alone is a complete envelope, so the event is sent without it.
    if (envelope.attachmentPath.isEmpty() || !QFileInfo(envelope.attachmentPath).isFile() || size > kMaxAttachmentBytes
        || !log->open(QIODevice::ReadOnly))
        return new EnvelopeDevice(envelope.head, nullptr, 0, QByteArray(), parent);
    const QByteArray attachment =
        itemHeader({{QStringLiteral("type"), QStringLiteral("attachment")},
                    {QStringLiteral("filename"), QFileInfo(envelope.attachmentPath).fileName()},
                    {QStringLiteral("attachment_type"), QStringLiteral("event.attachment")}},
                   size);
    // The device takes the file over from the unique_ptr. The final line break ends the attachment
    // item.
    return new EnvelopeDevice(envelope.head + attachment, log.release(), size, "\n", parent);
}

// Collects all reports before removing any for age or number, since which ones are the newest is
// known only from the full list. It uses no member of the uploader, so it can run on a pool
// thread.
CrashReportUploader::Sweep CrashReportUploader::sweepReports(int dir, qint64 now)
{
    struct Entry
    {
        QByteArray name;
        qint64 time;  // seconds; a time in the future counts as now
        bool datedAhead;
    };
    Sweep sweep;
    std::vector<Entry> reports;
    // fdopendir() takes over its descriptor and closedir() closes it; the duplicate keeps `dir`
    // open for the calls below and for the caller.
    const int listed = ::dup(dir);
    DIR *stream = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!stream) {
        if (listed >= 0)
            ::close(listed);
        return sweep;
    }
    // A file already gone is no failure. One that cannot be removed counts in `failed` as well as
    // under the reason it was to go.
    const auto remove = [dir, &sweep](const QByteArray &name) {
        if (::unlinkat(dir, name.constData(), 0) != 0 && errno != ENOENT)
            ++sweep.failed;
    };
    while (const dirent *entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (!name.endsWith(".crash") || name.size() == int(qstrlen(".crash")))
            continue;
        struct stat info = {};
        // Without AT_SYMLINK_NOFOLLOW a link would be described by its target, and the test for
        // links below would never hold.
        if (::fstatat(dir, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISLNK(info.st_mode)) {
            // Not a report: the link goes, whatever it points to stays.
            remove(name);
            ++sweep.links;
            continue;
        }
        // Directories, pipes and the like stay where they are, whatever their name.
        if (!S_ISREG(info.st_mode))
            continue;
        const bool ahead = qint64(info.st_mtime) > now;
        reports.push_back({name, ahead ? now : qint64(info.st_mtime), ahead});
    }
    ::closedir(stream);

    // Newest first; of two at the same time, one whose date can be true first.
    std::sort(reports.begin(), reports.end(), [](const Entry &a, const Entry &b) {
        // The name settles what is still equal, so the order does not depend on how readdir()
        // lists the files.
        if (a.time != b.time)
            return a.time > b.time;
        if (a.datedAhead != b.datedAhead)
            return !a.datedAhead;
        return a.name > b.name;
    });
    // 28 days are 2419200 seconds; a report of exactly that age is still kept.
    const qint64 oldest = now - qint64(kMaxReportAgeDays) * 24 * 3600;
    for (const Entry &report : reports) {
        if (report.time < oldest) {
            remove(report.name);
            ++sweep.tooOld;
        } else if (sweep.kept.size() >= kMaxReports) {
            // The list runs newest first, so the first ten that are young enough are kept. Of 13
            // reports with 2 too old, 10 stay, 1 goes here and 2 go above.
            remove(report.name);
            ++sweep.beyondNewest;
        } else {
            if (report.datedAhead) {
                // Dated now from here on: it ages, and every later report ranks above it.
                const struct timespec times[2] = {{time_t(now), 0}, {time_t(now), 0}};
                ::utimensat(dir, report.name.constData(), times, AT_SYMLINK_NOFOLLOW);
                ++sweep.datedAhead;
            }
            sweep.kept << QFile::decodeName(report.name);
        }
    }
    return sweep;
}

void CrashReportUploader::start()
{
    m_sent = m_kept = 0;
    m_pending.clear();
    if (m_dir >= 0)
        ::close(m_dir);
    m_dir = crashReporter::openReportsDir(m_databasePath);
    if (m_dir < 0) {
        // A directory that does not exist simply holds no reports, which is worth no warning.
        if (errno != ENOENT)
            qWarning() << "crash reports left alone:" << m_reportsDir << "is not a folder of ours:" << std::strerror(errno);
        // m_pending is empty here, so this only emits finished(0, 0), and does so before start()
        // returns.
        sendNext();
        return;
    }
    // The task owns this duplicate and closes it itself, since the destructor may close m_dir
    // while the sweep still runs.
    const int dir = ::dup(m_dir);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    qCommon::runInPool(
        this,
        [dir, now] {
            // If dup() failed, the empty result still leads through onSwept() to finished().
            const Sweep sweep = dir >= 0 ? sweepReports(dir, now) : Sweep();
            if (dir >= 0)
                ::close(dir);
            return sweep;
        },
        [this](const Sweep &sweep) { onSwept(sweep); });
}

void CrashReportUploader::onSwept(const Sweep &sweep)
{
    const int dropped = sweep.tooOld + sweep.beyondNewest + sweep.links;
    if (dropped > 0 || sweep.datedAhead > 0 || sweep.failed > 0)
        qWarning().noquote() << QStringLiteral("crash reports dropped: %1 (%2 older than %3 days, %4 not among the %5 "
                                               "newest, %6 links); %7 dated in the future taken as now; %8 not removable")
                                    .arg(dropped)
                                    .arg(sweep.tooOld)
                                    .arg(kMaxReportAgeDays)
                                    .arg(sweep.beyondNewest)
                                    .arg(kMaxReports)
                                    .arg(sweep.links)
                                    .arg(sweep.datedAhead)
                                    .arg(sweep.failed);
    // Oldest first, as they came.
    m_pending = sweep.kept;
    std::reverse(m_pending.begin(), m_pending.end());
    QString endpoint, publicKey;
    // Must be checked before sending: buildEnvelope() also fails on a bad address, and sendNext()
    // would then remove every good report as unreadable.
    if (!m_pending.isEmpty() && !endpointOf(m_dsn, &endpoint, &publicKey)) {
        qWarning() << "crash reports kept: the crash-report address is not valid";
        m_kept = m_pending.size();
        // With the list empty, sendNext() goes straight to finished() and no file is touched.
        m_pending.clear();
    }
    if (!m_pending.isEmpty() && !m_network)
        m_network = new QNetworkAccessManager(this);
    sendNext();
}

bool CrashReportUploader::removeReport(const QString &name)
{
    // unlinkat() removes the name itself, so for a link the target stays. Callers ignore the
    // result: a report that could not be removed is simply found again at the next start.
    return m_dir >= 0 && ::unlinkat(m_dir, QFile::encodeName(name).constData(), 0) == 0;
}

// Reports that cannot be sent are settled within the loop; the first one posted leaves it, and
// onReply() resumes with the rest.
void CrashReportUploader::sendNext()
{
    while (!m_pending.isEmpty()) {
        const QString file = m_pending.takeFirst();
        // Opened through the directory's handle, never through a link, never waiting on
        // a pipe; a report is a few KiB, a large one is damage, dropped before it is read.
        const int fd = ::openat(m_dir, QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // O_NOFOLLOW makes openat() fail with ELOOP on a link, here one that appeared after
            // the sweep. ENOENT means the report has gone since then, and it counts neither as
            // sent nor as kept.
            if (errno == ELOOP) {
                qWarning() << "crash report removed:" << file << "a link is not a report";
                removeReport(file);
            } else if (errno != ENOENT) {
                qWarning() << "crash report cannot be read:" << file << std::strerror(errno);
                ++m_kept;
            }
            continue;
        }
        struct stat info = {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxReportBytes) {
            // `info` starts zeroed, so after a failed fstat() this is false and the file is not
            // removed.
            const bool regular = S_ISREG(info.st_mode);
            ::close(fd);
            if (regular) {
                qWarning() << "crash report removed:" << file << QStringLiteral("%1 bytes").arg(qint64(info.st_size))
                           << "is not a report";
                removeReport(file);
            }
            continue;
        }
        QFile report;
        // Once opened, the QFile closes the descriptor; when open() fails it has not taken it
        // over, hence the close by hand.
        if (!report.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            qWarning() << "crash report cannot be read:" << file << report.errorString();
            ++m_kept;
            continue;
        }
        // The one byte beyond the limit reveals a file that has grown since fstat(), without
        // reading the rest of it.
        const QByteArray content = report.read(kMaxReportBytes + 1);
        report.close();
        Envelope envelope;
        QString error;
        if (content.size() > kMaxReportBytes) {
            qWarning() << "crash report removed:" << file << "grew beyond" << kMaxReportBytes << "bytes";
            removeReport(file);
            continue;
        }
        if (!buildEnvelope(content, m_dsn, &envelope, &error)) {
            qWarning() << "crash report removed:" << file << error;
            removeReport(file);
            continue;
        }
        auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"envelope\"; filename=\"envelope\""));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-sentry-envelope"));
        // The form owns the device, and the device owns the log file.
        part.setBodyDevice(envelopeDevice(envelope, form));
        form->append(part);
        QNetworkRequest request{QUrl(envelope.endpoint)};
        request.setTransferTimeout(kTransferTimeoutMs);
        request.setRawHeader("X-Sentry-Auth",
                             "Sentry sentry_version=7, sentry_client=kestrun-crash/1.0, sentry_key="
                                 + envelope.publicKey.toUtf8());
        QNetworkReply *reply = m_network->post(request, form);
        // The body is read while the request runs, so the form must live as long as the reply;
        // deleting the reply then frees form, device and log file.
        form->setParent(reply);
        // With `this` as context the connection ends with the uploader. The name is captured by
        // copy, as the local is gone when the answer comes.
        connect(reply, &QNetworkReply::finished, this, [this, reply, file] { onReply(reply, file); });
        return;
    }
    emit finished(m_sent, m_kept);
}

void CrashReportUploader::onReply(QNetworkReply *reply, const QString &file)
{
    // Deleted later, because this runs inside a signal of the reply and still reads from it below.
    reply->deleteLater();
    // Without an HTTP answer, as after a timeout, the attribute is empty and gives 0, which counts
    // as not sent.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        removeReport(file);
        ++m_sent;
        qInfo() << "crash report sent:" << file;
    } else {
        // The name has already left m_pending, so the report is not tried again in this pass.
        ++m_kept;
        qWarning() << "crash report not sent, kept for the next start:" << file << status << reply->errorString();
    }
    sendNext();
}
