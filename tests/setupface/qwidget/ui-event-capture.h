#pragma once

// The telemetry events a test causes, as the real queue and worker send them: the
// transport hook decodes each form's "tlog" into its JSON object.

#include <tallyhub.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtTest>

class UiEventCapture
{
public:
    static void install() { tallyhub::_curlfunc = &UiEventCapture::hook; }

    static int count()
    {
        QMutexLocker lock(&mutex());
        return store().size();
    }

    static void clear()
    {
        QMutexLocker lock(&mutex());
        store().clear();
    }

    // Every event sent so far, waiting until a marker event sent after them has arrived
    // (events leave in the order they were made), without the marker.
    static QList<QJsonObject> settle()
    {
        static int markers = 0;
        const QString marker = QStringLiteral("marker-%1").arg(++markers);
        tallyhub::ins().reportUI(marker, QString(), tallyhub::Open, QString(), QString(), QString(), -1);
        QList<QJsonObject> events;
        const bool arrived = QTest::qWaitFor([&] {
            QMutexLocker lock(&mutex());
            for (int i = 0; i < store().size(); ++i) {
                if (store().at(i).value(QStringLiteral("modelname")).toString() == marker) {
                    events = store().mid(0, i);
                    store().erase(store().begin(), store().begin() + i + 1);
                    return true;
                }
            }
            return false;
        }, 20000);
        if (!arrived)
            qWarning("the telemetry marker event did not arrive");
        return events;
    }

    // The fields a prompt fills, in one list: model, page, action, element, result, extra.
    static QStringList fields(const QJsonObject &event)
    {
        QStringList out;
        for (const char *key : {"modelname", "pagename", "actiontype", "elementname", "eventresult", "extra"})
            out << event.value(QLatin1String(key)).toVariant().toString();
        return out;
    }

    static QList<QStringList> settledFields()
    {
        QList<QStringList> out;
        for (const QJsonObject &event : settle())
            out << fields(event);
        return out;
    }

private:
    static void hook(const QString &, const QString &body, const QString &)
    {
        for (const QString &pair : body.split(QLatin1Char('&'))) {
            if (pair.startsWith(QLatin1String("tlog="))) {
                const QByteArray json = QByteArray::fromPercentEncoding(pair.mid(5).toLatin1());
                QMutexLocker lock(&mutex());
                store() << QJsonDocument::fromJson(json).object();
            }
        }
    }

    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<QJsonObject> &store()
    {
        static QList<QJsonObject> s;
        return s;
    }
};
