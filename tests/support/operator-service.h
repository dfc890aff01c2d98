#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// The stand-in operator service (tools/operator-service) as a child process on a free
// port of 127.0.0.1, for one test. Control calls are plain blocking HTTP exchanges that do
// not run the event loop, so they cannot deliver a pending reply of the code under test.
//
//   OperatorService service(filesDir);
//   QVERIFY(service.isRunning());
//   service.script({{"method", "POST"}, {"path", "/v1/x"}, {"delay", 3}});
//   ... wirelane / qRequest against service.baseUrl() ...
//   const QJsonArray seen = service.requests("/v1/x");
class OperatorService
{
public:
    // filesDir: served under /files/ (empty: none). extraArguments: more command-line
    // options (for example those that routes.py adds; with --tls-cert and --tls-key the
    // service also listens for HTTPS, at tlsUrl()).
    explicit OperatorService(const QString &filesDir = QString(), const QStringList &extraArguments = {});
    ~OperatorService();

    OperatorService(const OperatorService &) = delete;
    OperatorService &operator=(const OperatorService &) = delete;

    bool isRunning() const { return m_port > 0; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString baseUrl() const;
    // baseUrl() + path; path starts with "/".
    QString url(const QString &path) const;
    // "https://127.0.0.1:<TLS port>" + path, with --tls-cert and --tls-key.
    QString tlsUrl(const QString &path) const;
    // Path of the service script in the build tree.
    static QString scriptPath();

    // Adds a scripted reply (see tools/operator-service/README.md). False on failure.
    bool script(const QJsonObject &script);
    // The requests received so far, oldest first; with a path, only those to that path.
    QJsonArray requests(const QString &path = QString());
    // Clears the scripts and the request log.
    bool reset();

    // A header of a logged request, by name in any case ("" when absent).
    static QString header(const QJsonObject &request, const QString &name);

    // One blocking HTTP exchange with the service: returns the status (-1 on failure).
    int exchange(const QByteArray &method, const QString &path, const QByteArray &body = QByteArray(),
                 QByteArray *replyBody = nullptr);

private:
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};
