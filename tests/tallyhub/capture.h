/*
 * Gives the tests a process-wide list of captured lines, and functions that take a form body apart
 * and work out its signature independently. MessageLog keeps its state in function-local statics
 * shared by its static methods; install() has to run before Qt messages are recorded, while
 * append() can be called directly to put other lines into the same sequence. The form helpers
 * build on parseForm(), and expectedSign() supplies the value to compare a form's sign field with.
 */
#pragma once

// Shared fixtures of the telemetry tests: a record of every Qt message (and of the transport
// hook's calls, in the same order), the form decoder and an HMAC-MD5 written from RFC 2104.

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdio>

class MessageLog
{
public:
    static void install()
    {
        // Call this once per process: a second call would store handler() itself as the previous
        // handler, and the next warning would call it without end.
        previous() = qInstallMessageHandler(&MessageLog::handler);
    }

    static void append(const QString &line, QtMsgType type = QtDebugMsg)
    {
        // Both lists grow under one lock, so the text at index i belongs to the type at index i;
        // levels() depends on that.
        QMutexLocker lock(&mutex());
        store() << line;
        types() << type;
    }
    static QStringList lines()
    {
        QMutexLocker lock(&mutex());
        // Returns a copy, so count() and first() can walk it without the lock while other threads
        // go on appending.
        return store();
    }
    static void clear()
    {
        QMutexLocker lock(&mutex());
        store().clear();
        types().clear();
    }
    // The levels of the lines that contain `part`, in their order.
    static QList<QtMsgType> levels(const QString &part)
    {
        QMutexLocker lock(&mutex());
        QList<QtMsgType> found;
        for (int i = 0; i < store().size(); ++i) {
            if (store().at(i).contains(part))
                found << types().at(i);
        }
        return found;
    }
    static int count(const QString &part)
    {
        int n = 0;
        for (const QString &line : lines())
            n += line.contains(part) ? 1 : 0;
        return n;
    }
    static bool contains(const QString &part) { return count(part) > 0; }
    static QString first(const QString &part)
    {
        for (const QString &line : lines()) {
            if (line.contains(part))
                return line;
        }
        return QString();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        append(text, type);
        // append() has released the lock by now, so a previous handler that logs again does not
        // deadlock on the mutex. Debug and info lines stay in the log and are not passed on.
        if (type != QtDebugMsg && type != QtInfoMsg && previous())
            previous()(type, context, text);
    }
    static QMutex &mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList &store()
    {
        static QStringList s;
        return s;
    }
    static QList<QtMsgType> &types()
    {
        static QList<QtMsgType> t;
        return t;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

// name=value pairs of a form body, values percent-decoded, in the order sent.
inline QList<QPair<QString, QString>> parseForm(const QString &body)
{
    QList<QPair<QString, QString>> pairs;
    for (const QString &pair : body.split(QLatin1Char('&'))) {
        // Splits at the first '=', so "k=a%3Db" gives k and "a=b". A '+' stays a '+', because
        // percent sequences are the only thing decoded.
        const int eq = pair.indexOf(QLatin1Char('='));
        pairs.append({pair.left(eq), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1).toLatin1()))});
    }
    return pairs;
}

inline QStringList formNames(const QString &body)
{
    QStringList names;
    for (const auto &pair : parseForm(body))
        names << pair.first;
    return names;
}

inline QString formValue(const QString &body, const QString &name)
{
    for (const auto &pair : parseForm(body)) {
        if (pair.first == name)
            return pair.second;
    }
    return QString();
}

inline QJsonObject formEvent(const QString &body)
{
    // A missing or malformed tlog ends as an empty object, so the caller's field checks fail
    // instead of crashing.
    return QJsonDocument::fromJson(formValue(body, QStringLiteral("tlog")).toUtf8()).object();
}

// HMAC (RFC 2104) over MD5, block size 64.
inline QByteArray hmacMd5Hex(const QByteArray &key, const QByteArray &message)
{
    // A key longer than the block is replaced by its 16-byte digest first, which keeps the padding
    // length below from going negative.
    QByteArray block = key.size() > 64 ? QCryptographicHash::hash(key, QCryptographicHash::Md5) : key;
    block.append(QByteArray(64 - block.size(), '\0'));
    QByteArray inner(64, '\0');
    QByteArray outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = char(block[i] ^ 0x36);
        outer[i] = char(block[i] ^ 0x5c);
    }
    const QByteArray innerHash = QCryptographicHash::hash(inner + message, QCryptographicHash::Md5);
    return QCryptographicHash::hash(outer + innerHash, QCryptographicHash::Md5).toHex();
}

// The signature a form must carry for a client key.
inline QString expectedSign(const QString &clientKey, const QString &timestamp)
{
    // The client key is part of the message, not the HMAC key, and the timestamp follows it
    // without a separator: "abc" and "1700000000" are signed as "abc1700000000".
    return QString::fromLatin1(hmacMd5Hex(QByteArray(), clientKey.toUtf8() + timestamp.toUtf8()));
}
