// The pages' videos with the launcher's media settings: a muted video plays its frames and
// the media libraries say nothing (no sound device is opened for it, none is tried).

#include "common/ui/ui-setup.h"

#include <QAbstractVideoSurface>
#include <QMediaPlayer>
#include <QMutex>
#include <QVideoFrame>
#include <QtTest>

namespace {

// Guards messages, because the media backend may log from its own threads while the test reads the
// list on the main one.
QMutex messagesMutex;
QStringList messages;
// Set from what qInstallMessageHandler returns; collect() calls it without a null check.
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QMutexLocker lock(&messagesMutex);
        messages << message;
    }
    // Runs after the lock's scope has closed, so the mutex is not held during forwarding. Debug
    // and info lines are forwarded too, just not recorded.
    previousHandler(type, context, message);
}

// Takes every frame in memory and counts it.
class CountingSurface : public QAbstractVideoSurface
{
public:
    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override
    {
        // An empty list refuses frames that live in handles such as GL textures, leaving the
        // backend only plain memory.
        if (type != QAbstractVideoBuffer::NoHandle)
            return {};
        return {QVideoFrame::Format_YUV420P, QVideoFrame::Format_YV12, QVideoFrame::Format_RGB32,
                QVideoFrame::Format_ARGB32, QVideoFrame::Format_BGR32, QVideoFrame::Format_BGRA32};
    }
    bool present(const QVideoFrame &frame) override
    {
        // Invalid frames are accepted but not counted, so they cannot satisfy the test's wait for
        // three.
        if (frame.isValid())
            ++frames;
        return true;
    }
    int frames = 0;
};

} // namespace

class TestMediaSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Cleared before the settings are installed, so a value inherited from the shell cannot
        // decide the result.
        qunsetenv("QT_GSTREAMER_PLAYBIN_AUDIOSINK");
        qCommon::installMediaSettings();
        previousHandler = qInstallMessageHandler(collect);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void aMutedVideoPlaysWithoutAWord()
    {
        // The stand-in service's background video.
        const QString video = qEnvironmentVariable("KESTRUN_BIN_DIR") + "/operator-service/news-media/background-night.avi";
        QVERIFY2(QFileInfo(video).isFile(), qPrintable(video));
        // Declared before the player, so it is destroyed after it and the player's output pointer
        // stays valid.
        CountingSurface surface;
        QMediaPlayer player(nullptr, QMediaPlayer::VideoSurface);
        player.setMuted(true);
        player.setVideoOutput(&surface);
        player.setMedia(QUrl::fromLocalFile(video));
        player.play();
        // An error also ends the wait, so the next line reports it at once instead of after 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(surface.frames >= 3 || player.error() != QMediaPlayer::NoError, 60000);
        QCOMPARE(player.error(), QMediaPlayer::NoError);
        player.stop();
        // Waiting for the stop before reading the list lets warnings raised while stopping count
        // as well.
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), QMediaPlayer::StoppedState, 30000);

        QMutexLocker lock(&messagesMutex);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    }
};

QTEST_MAIN(TestMediaSettings)
#include "test-media-settings.moc"
