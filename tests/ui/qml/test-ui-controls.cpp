#include "application/qml-types.h"
#include "common/ui/ui-setup.h"

#include <test-env.h>

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

namespace {

// Stands in for CppUtils in the control tests: downloads are recorded and answered by the
// test, in any order, so that late answers can be played.
class DownloadRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    int count() const { return m_calls.size(); }

    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack, const QString &id)
    {
        m_calls.append({url, id, callBack});
        emit countChanged();
    }
    Q_INVOKABLE void download(const QString &url, const QJSValue &callBack) { download(url, callBack, QString()); }
    // Videos come with their own size bound; recorded the same way, with their kind.
    Q_INVOKABLE void downloadVideo(const QString &url, const QJSValue &callBack, const QString &id)
    {
        m_videos.append(url);
        download(url, callBack, id);
    }
    Q_INVOKABLE bool isVideo(int index) const { return m_videos.contains(m_calls.value(index).url); }

    // What the picture control reports of its pictures on their way; these tests check
    // the requests and answers only (the counting has its own test with the real object).
    Q_INVOKABLE void pictureLoading() {}
    Q_INVOKABLE void pictureSettled(bool) {}
    Q_INVOKABLE void pictureDropped() {}
    Q_INVOKABLE void dropUnreadable(const QString &) {}

    Q_INVOKABLE QString url(int index) const { return m_calls.value(index).url; }
    Q_INVOKABLE QString id(int index) const { return m_calls.value(index).id; }

    // Answers call `index` as the real object would; whether the callback ran without a
    // script error.
    Q_INVOKABLE bool answer(int index, bool success, const QString &file)
    {
        const Call call = m_calls.value(index);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        QJSEngine *engine = call.callBack.engine();
        QT_WARNING_POP
        if (!engine)
            return false;
        QJSValue result = engine->newObject();
        result.setProperty(QStringLiteral("success"), success);
        result.setProperty(QStringLiteral("id"), call.id);
        result.setProperty(QStringLiteral("file"), file);
        QJSValue callBack = call.callBack;
        const QJSValue returned = callBack.call({result});
        if (returned.isError())
            qWarning() << "download callback failed:" << returned.toString();
        return !returned.isError();
    }

    Q_INVOKABLE void reset()
    {
        m_calls.clear();
        m_videos.clear();
        emit countChanged();
    }

signals:
    void countChanged();

private:
    struct Call
    {
        QString url;
        QString id;
        QJSValue callBack;
    };
    QList<Call> m_calls;
    QStringList m_videos;
};

// A short Motion-JPEG AVI (no sound) that the media backend can play: 10 frames of 64 x 48.
QByteArray motionJpegAvi()
{
    QList<QByteArray> frames;
    for (int i = 0; i < 10; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 30, 200, 220));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        frames << jpeg;
    }
    auto chunk = [](const char *fourcc, const QByteArray &data) {
        QByteArray out(fourcc, 4);
        QDataStream stream(&out, QIODevice::Append);
        stream.setByteOrder(QDataStream::LittleEndian);
        stream << quint32(data.size());
        out += data;
        if (data.size() % 2)
            out += '\0';
        return out;
    };
    auto list = [&](const char *type, const QByteArray &data) { return chunk("LIST", QByteArray(type, 4) + data); };
    auto le32 = [](QList<quint32> values) {
        QByteArray out;
        QDataStream stream(&out, QIODevice::WriteOnly);
        stream.setByteOrder(QDataStream::LittleEndian);
        for (quint32 v : values)
            stream << v;
        return out;
    };
    const quint32 count = quint32(frames.size());
    quint32 largest = 0;
    for (const QByteArray &f : frames)
        largest = qMax(largest, quint32(f.size()));

    // avih: usec per frame, max bytes/s, padding, flags (has index), frames, initial, streams,
    // buffer size, width, height, reserved x4.
    const QByteArray avih = le32({100000, largest * 10, 0, 0x10, count, 0, 1, largest, 64, 48, 0, 0, 0, 0});
    QByteArray strh("vidsMJPG", 8);
    strh += le32({0, 0, 0, 1, 10, 0, count, largest, 0xFFFFFFFF, 0});
    strh += QByteArray(8, '\0'); // frame rectangle
    // BITMAPINFOHEADER: size, width, height, planes|bitcount, compression, image size, ...
    QByteArray strf = le32({40, 64, 48, 1 | (24u << 16)});
    strf += QByteArray("MJPG", 4);
    strf += le32({64 * 48 * 3, 0, 0, 0, 0});
    const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));

    QByteArray movi;
    QByteArray index;
    quint32 offset = 4;
    for (const QByteArray &f : frames) {
        const QByteArray c = chunk("00dc", f);
        index += QByteArray("00dc", 4) + le32({0x10, offset, quint32(f.size())});
        movi += c;
        offset += quint32(c.size());
    }
    const QByteArray body = QByteArray("AVI ", 4) + hdrl + list("movi", movi) + chunk("idx1", index);
    return chunk("RIFF", body);
}

} // namespace

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        registerUiTypes();
        qCommon::installUiFontSubstitutions();
        videoPath = TestEnv::writeFile(env.path() + QStringLiteral("/clip.avi"), motionJpegAvi());
        videoCopyPath = TestEnv::writeFile(env.path() + QStringLiteral("/clip-copy.avi"), motionJpegAvi());
        garbagePath = TestEnv::writeFile(env.path() + QStringLiteral("/garbage.avi"),
                                         QByteArray("this is not a video at all").repeated(40));
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("CppUtils"), &recorder);
        engine->rootContext()->setContextProperty(QStringLiteral("testVideo"), QUrl::fromLocalFile(videoPath).toString());
        engine->rootContext()->setContextProperty(QStringLiteral("testVideoCopy"), QUrl::fromLocalFile(videoCopyPath).toString());
        engine->rootContext()->setContextProperty(QStringLiteral("testGarbage"), QUrl::fromLocalFile(garbagePath).toString());
        engine->rootContext()->setContextProperty(QStringLiteral("testDataDir"),
                                                  QUrl::fromLocalFile(TestEnv::sourceDir() + QStringLiteral("/tests/ui/data")).toString());
    }

private:
    TestEnv env;
    DownloadRecorder recorder;
    QString videoPath;
    QString videoCopyPath;
    QString garbagePath;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_controls, Setup)

#include "test-ui-controls.moc"
