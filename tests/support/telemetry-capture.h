#pragma once

// Every telemetry event handed to the transport hook, decoded from its form. The hook
// replaces the network: once installed, nothing is sent. Process-wide (the hook is a plain
// function pointer) and thread-safe, since the telemetry worker calls it from its thread.
// Header-only: include it from tests that link the telemetry library.

#include <tallyhub.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QTest>

class TelemetryCapture
{
public:
    static void install() { tallyhub::_curlfunc = &TelemetryCapture::hook; }

    // Installs the hook and gives the library a client to sign for, for tests that have
    // no operator service: nothing reaches that address, since the hook replaces the network.
    static void installWithoutService()
    {
        tallyhub::HttpInfo info;
        info.host = QStringLiteral("http://127.0.0.1:9");
        info.clientid = QStringLiteral("client");
        info.clientkey = QStringLiteral("secret");
        info.lang = QStringLiteral("en");
        tallyhub::ins().resetInfo(info);
        install();
    }

    static void clear()
    {
        QMutexLocker lock(&mutex());
        store().clear();
    }

    // Waits until every event reported so far has passed the hook (a marker reported behind
    // them has come through the worker's one queue), then forgets them all, so that events
    // of an earlier test that the worker delivers late are never counted by the next one.
    // Gives up waiting after timeoutMs (a stopped worker delivers nothing) and clears anyway.
    static void settleAndClear(int timeoutMs = 10000)
    {
        static int fences = 0;
        const QString marker = QStringLiteral("fence-%1").arg(++fences);
        tallyhub::ins().report(QStringLiteral("capturefence"), 0, marker);
        QElapsedTimer waited;
        waited.start();
        while (!has(QStringLiteral("capturefence"), 0, marker) && waited.elapsed() < timeoutMs)
            QTest::qWait(10);
        clear();
    }

    // The events with that name ("part_event"), all of them for an empty name, oldest first.
    static QList<QJsonObject> events(const QString &name = QString())
    {
        return where(QStringLiteral("part_event"), name);
    }

    // The events whose `field` holds `value` (all of them for a null value), oldest first.
    static QList<QJsonObject> where(const QString &field, const QString &value)
    {
        QMutexLocker lock(&mutex());
        QList<QJsonObject> list;
        for (const QJsonObject &event : store()) {
            if (value.isEmpty() || event.value(field).toString() == value)
                list.append(event);
        }
        return list;
    }

    static int count(const QString &name = QString()) { return events(name).size(); }

    // Whether an event with that name, action code and (unless null) extra text was sent.
    static bool has(const QString &name, int actionCode, const QString &extra = QString())
    {
        for (const QJsonObject &event : events(name)) {
            if (event.value(QStringLiteral("actioncode")).toInt() == actionCode
                && (extra.isNull() || event.value(QStringLiteral("extra")).toString() == extra))
                return true;
        }
        return false;
    }

    // Removes and returns the oldest event (an empty object when there is none).
    static QJsonObject takeFirst()
    {
        QMutexLocker lock(&mutex());
        return store().isEmpty() ? QJsonObject() : store().takeFirst();
    }

private:
    // The body is a form; the event is the JSON text of its "tlog" field.
    static void hook(const QString &, const QString &body, const QString &)
    {
        for (const QString &pair : body.split(QLatin1Char('&'))) {
            const int eq = pair.indexOf(QLatin1Char('='));
            if (pair.left(eq) != QLatin1String("tlog"))
                continue;
            const QByteArray json = QByteArray::fromPercentEncoding(pair.mid(eq + 1).toLatin1());
            QMutexLocker lock(&mutex());
            store().append(QJsonDocument::fromJson(json).object());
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
