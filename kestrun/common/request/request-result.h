#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// One answer of the operator's services, read from the transport code and the body.
// Success means transport code 200 and the service's own "code" 0.
class RequestResult
{
public:
    // Code 9994: the body of a 200 answer does not parse as JSON (an empty body included).
    static constexpr int kDataFormatError = 9994;

    RequestResult(int code, const QByteArray &body);

    bool isOk() const { return m_ok; }
    int code() const { return m_code; }
    QJsonValue data() const { return m_data; }
    QString requestId() const { return m_requestId; }
    QString info() const { return m_info; }
    // "[code] info"
    QString errorText() const;

    // The text shown for a failed download: "Launcher Download Failed" for 9994, else
    // "Failed By NetError" (both translated).
    static QString downloadErrorText(int code);

private:
    bool m_ok = false;
    int m_code = 0;
    QString m_info;
    QString m_requestId;
    QJsonValue m_data;
};
