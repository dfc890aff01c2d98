#pragma once

// Sends the crash reports that an earlier run left in the database directory, one after
// another, to the address of this run (never to one read from a report file): an envelope (header, the event with the
// signal and the backtrace, the log as an attachment) as a multipart/form-data POST to
// "<scheme>://<host>/api/<project>/envelope/". A report is removed only after a 2xx answer;
// one that cannot be sent stays for the next start. A report that cannot be read as one is
// removed with a warning, so it does not come back at every start.

#include <QObject>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;

class CrashReportUploader : public QObject
{
    Q_OBJECT

public:
    CrashReportUploader(const QString &databasePath, const QString &dsn, QObject *parent = nullptr);

    // Starts sending; finished() follows once every pending report had its turn.
    void start();

    // The envelope of one report file's content (the log read from the path it names) and the
    // endpoint of the address; false when the content is not a report or the address is bad.
    struct Envelope
    {
        QByteArray body;
        QString endpoint;
        QString publicKey;
    };
    static bool buildEnvelope(const QByteArray &report, const QString &dsn, Envelope *out, QString *error);

    // "<scheme>://<host>[:port]/api/<project>/envelope/" and the public key of an address;
    // false when it is not one.
    static bool endpointOf(const QString &dsn, QString *endpoint, QString *publicKey);

signals:
    void finished(int sent, int kept);

private:
    void sendNext();
    void onReply(QNetworkReply *reply, const QString &file);

    QString m_reportsDir;
    QString m_dsn;
    QStringList m_pending;
    QNetworkAccessManager *m_network = nullptr;
    int m_sent = 0;
    int m_kept = 0;
};
