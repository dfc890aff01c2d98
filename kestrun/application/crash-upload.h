#pragma once

// Sends the crash reports that an earlier run left in the database directory, one after
// another, to the address of this run (never to one read from a report file): an envelope (header, the event with the
// signal and the backtrace, the log as an attachment) as a multipart/form-data POST to
// "<scheme>://<host>/api/<project>/envelope/". A report is removed only after a 2xx answer;
// one that cannot be sent stays for the next start. A report that cannot be read as one is
// removed with a warning, so it does not come back at every start.
//
// The pile stays small: before sending, only the kMaxReports newest reports no older than
// kMaxReportAgeDays are kept (a crash loop leaves one per start), and a report larger than
// kMaxReportBytes is damage (the reporter writes a few KiB). That sweep runs off the
// window's thread, reads no report and logs one line however many it drops. A report
// dated in the future counts as written now, and is dated now from then on, so it ages
// like any other and a newer one ranks above it. The log goes along from its file as the
// envelope is sent, never read whole into memory.
//
// Everything goes through one handle of the reports directory, opened without following a
// link: a directory that is a link (or lies in one) is left alone, and nothing of what it
// leads to is read, sent or removed.

#include <QObject>
#include <QStringList>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

class CrashReportUploader : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxReports = 10;
    static constexpr int kMaxReportAgeDays = 28;
    static constexpr qint64 kMaxReportBytes = 1024 * 1024;
    static constexpr qint64 kMaxAttachmentBytes = 32 * 1024 * 1024;

    CrashReportUploader(const QString &databasePath, const QString &dsn, QObject *parent = nullptr);
    ~CrashReportUploader() override;

    // Starts sending; finished() follows once every pending report had its turn.
    void start();

    // The envelope of one report file's content and the endpoint of the address; false when
    // the content is not a report or the address is bad. The envelope is `head` (its header
    // and the event), then the log at `attachmentPath` as an attachment item (the path the
    // report names, when it is a regular file of at most kMaxAttachmentBytes).
    struct Envelope
    {
        QByteArray head;
        QString attachmentPath;
        QString endpoint;
        QString publicKey;
    };
    static bool buildEnvelope(const QByteArray &report, const QString &dsn, Envelope *out, QString *error);

    // The whole envelope as one readable, seekable device that reads the log from its file
    // as it is sent, owned by `parent`. A log that can no longer be opened is left out.
    static QIODevice *envelopeDevice(const Envelope &envelope, QObject *parent);

    // "<scheme>://<host>[:port]/api/<project>/envelope/" and the public key of an address;
    // false when it is not one.
    static bool endpointOf(const QString &dsn, QString *endpoint, QString *publicKey);

    // What the sweep of the reports directory kept (names, newest first) and let go.
    struct Sweep
    {
        QStringList kept;
        int tooOld = 0;
        int beyondNewest = 0;
        int links = 0;
        int datedAhead = 0;
        int failed = 0;  // could not be removed
    };
    // Removes, through the directory handle `dir`, the reports beyond the newest kMaxReports
    // and those older than kMaxReportAgeDays (a time in the future counts as `now`), and
    // links in a report's name; dates the kept ones from the future `now`.
    static Sweep sweepReports(int dir, qint64 now);

signals:
    void finished(int sent, int kept);

private:
    void onSwept(const Sweep &sweep);
    void sendNext();
    void onReply(QNetworkReply *reply, const QString &file);
    bool removeReport(const QString &name);

    QString m_databasePath;
    QString m_reportsDir;
    QString m_dsn;
    int m_dir = -1;
    QStringList m_pending;
    QNetworkAccessManager *m_network = nullptr;
    int m_sent = 0;
    int m_kept = 0;
};
