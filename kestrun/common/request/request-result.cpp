/*
 * Turns a transport code and a raw reply body into one verdict with its texts: the constructor
 * parses the body once and settles each field, and the text functions format what it stored.
 */
#include "common/request/request-result.h"

#include <wirelane.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

RequestResult::RequestResult(int code, const QByteArray &body)
    : m_code(code), m_data(QJsonValue::Null)
{
    // A body is parsed under transport code 200 alone; for other codes m_code keeps the transport
    // code and m_data stays null.
    if (code == wirelane::CodeSuccess) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError) {
            m_code = kDataFormatError;
            m_info = QStringLiteral("Data format error");
        } else {
            // An array holds no envelope: it keeps the transport code and is no success.
            const QJsonObject object = document.object();
            if (object.contains(QStringLiteral("code")))
                m_code = object.value(QStringLiteral("code")).toInt();
            m_info = object.value(QStringLiteral("info")).toString();
            m_requestId = object.value(QStringLiteral("request_id")).toString();
            if (object.contains(QStringLiteral("data")))
                m_data = object.value(QStringLiteral("data"));
        }
    } else {
        m_info = QCoreApplication::translate("ui", "Failed By NetError");
    }
    // Both tests are needed: a transport code of 0 would otherwise pass as the service's 0. A 200
    // reply without "code" leaves m_code at 200 and so fails.
    m_ok = code == wirelane::CodeSuccess && m_code == 0;
}

QString RequestResult::errorText() const
{
    return QStringLiteral("[%1] %2").arg(m_code).arg(m_info);
}

QString RequestResult::downloadErrorText(int code)
{
    if (code == kDataFormatError)
        return QCoreApplication::translate("ui", "Launcher Download Failed");
    return QCoreApplication::translate("ui", "Failed By NetError");
}
