// The built kestrun against the stand-in service serving hostile content, where a player
// meets it: pictures whose containers understate their size (as news pictures and as the
// desktop icon), local file addresses in the answer, a content host whose header never
// ends, and picture servers that trickle; pictures whose decoders read more than their
// header says (text chunks, fill bytes, scans without end) and pictures an earlier run kept
// cut short. The bound each row asserts (the program's peak memory, the longest time the
// window's thread went without serving its events, the news page completing, the service
// requests that still arrive, a prompt quit) is far from a normal run and far from the
// failure.

#include "channel-config.h"
#include "memory-fixtures.h"
#include "operator-service.h"
#include "test-env.h"
#include "thread-pauses.h"
#include "video-fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>

namespace {

// A decoded bomb takes 1.6 GB; a normal run of the launcher well under 300 MB.
constexpr qint64 kPeakLimitKib = 800 * 1024;
// What a picture may cost the launcher: a normal run of it, the picture decoded, stays
// under this; a picture's text chunks inflated take gigabytes.
constexpr qint64 kPictureRunLimitKib = 256 * 1024;
// What the launcher may hold while it refuses content, its page shown.
constexpr qint64 kRefusingPeakLimitKib = 256 * 1024;
// The window's thread serves its events at least this often while the news page fetches,
// checks and shows its pictures (a check on it of a JPEG of fill bytes held it 14 s), and
// answers at least this soon while content is fetched and checked.
constexpr qint64 kLongestPauseMs = 500;

QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonArray loc(const QString &address)
{
    return QJsonArray{QJsonObject{{"lang", "en"}, {"text", address}}};
}

QJsonObject entry(const QString &code, int id, const QJsonObject &content)
{
    return QJsonObject{{"entry_code", code}, {"entry_strategy_id", id}, {"childs", QJsonArray{}},
                       {"strategy_content", text(content)}, {"time_strategy_extra", ""}};
}

QJsonObject background(int id, const QString &image, const QString &video = QString())
{
    return entry("Version_Main_Page", id, QJsonObject{{"image_url", loc(image)}, {"video_url", loc(video)}});
}

QJsonObject banner(int id, const QString &image)
{
    return entry("Info_Banner", id, QJsonObject{{"image_url", loc(image)}, {"url", loc("https://news.example/b")}});
}

QJsonObject desktopIcon(const QString &address)
{
    return entry("Launcher_Desktop_Icon", 1601, QJsonObject{{"desktop_icon_url", address}});
}

// The launcher's world: a launcher root whose configuration points every host at the
// stand-in service, which also serves `files` below /files/.
class Launcher
{
public:
    Launcher()
    {
        uniqueName = QStringLiteral("ContentBounds%1").arg(QCoreApplication::applicationPid());
        files = env.path() + QStringLiteral("/served");
        QDir().mkpath(files);
        service = std::make_unique<OperatorService>(files);
        world::writeChannelFile(env.appDir(), world::serviceAppConfig(uniqueName, "Content Bounds", service->baseUrl()),
                                world::standInGameConfig());
    }

    ~Launcher()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(10000);
        }
    }

    bool setNews(const QJsonArray &entries)
    {
        const QJsonObject state{{"news", entries}};
        return service->exchange("POST", QStringLiteral("/__control/state"), QJsonDocument(state).toJson()) == 200;
    }

    QString serve(const QString &name, const QByteArray &content)
    {
        TestEnv::writeFile(files + QLatin1Char('/') + name, content);
        return QStringLiteral("${FILES}/") + name;
    }

    void start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRUN_APP_DIR", env.appDir());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(TestEnv::binDir() + "/kestrun", QStringList());
        if (process.waitForStarted(30000))
            pauses = std::make_unique<ThreadPauses>(process.processId());
    }

    // The launcher's image cache, where an earlier run kept its pictures.
    QString keep(const QString &name, const QByteArray &content)
    {
        return TestEnv::writeFile(env.dataHome() + QLatin1Char('/') + uniqueName + QStringLiteral("/cache/images/") + name,
                                  content);
    }

    // Waits until the program's output holds `text` (false when it ends or time runs out).
    bool waitFor(const QByteArray &text, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output.contains(text) && timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            process.waitForReadyRead(pauses ? 20 : 100);
            output += process.readAll();
            if (pauses)
                pauses->sample();
        }
        return output.contains(text);
    }

    // Keeps reading for `ms`, watching the peak memory meanwhile; with `probing`, also the
    // window thread's pauses and the program's threads.
    void watch(int ms, bool probing = false)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && process.state() == QProcess::Running) {
            process.waitForReadyRead(pauses ? 20 : 100);
            output += process.readAll();
            peakKib = qMax(peakKib, memory::statusKib("VmHWM:", process.processId()));
            if (pauses)
                pauses->sample();
            if (probing) {
                longestPauseMs = qMax(longestPauseMs, probeWindow());
                noteThreads();
            }
        }
    }

    // Watches until a thread of the program has a name that contains `part` (false when
    // the time runs out or the program ends).
    bool waitForThread(const QString &part, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs && process.state() == QProcess::Running) {
            watch(200, true);
            if (std::any_of(threadsSeen.cbegin(), threadsSeen.cend(),
                            [&part](const QString &name) { return name.contains(part); }))
                return true;
        }
        return false;
    }

    // How long the window's thread takes to take a connection to the program's local server
    // and read its word (the way a second start asks it to show): its pause at this moment.
    qint64 probeWindow()
    {
        QElapsedTimer timer;
        timer.start();
        QLocalSocket socket;
        socket.connectToServer(uniqueName);
        if (!socket.waitForConnected(5000))
            return 0;  // not listening yet, or gone
        socket.write("probe");
        socket.flush();
        if (socket.state() != QLocalSocket::UnconnectedState)
            socket.waitForDisconnected(30000);
        return timer.elapsed();
    }

    // The media backend's streaming threads carry the names of its elements ("avidemux0:sink",
    // "typefind:sink"): the names of the program's threads seen so far.
    void noteThreads()
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
        for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                threadsSeen.insert(QString::fromUtf8(comm.readAll().trimmed()));
        }
    }

    // Threads of the media backend's demuxers, decoders or type finding seen so far.
    QStringList mediaThreads() const
    {
        QStringList found;
        for (const QString &name : threadsSeen) {
            if (name.contains(QLatin1String("demux")) || name.contains(QLatin1String("typefind"))
                || name.contains(QLatin1String("dec")) || name.contains(QLatin1String("multiqueue")))
                found << name;
        }
        return found;
    }

    // The program's image cache: beside its data folder, named by its unique name.
    QString imageCache() const { return env.dataHome() + QLatin1Char('/') + uniqueName + QStringLiteral("/cache/images"); }

    // Starts anew on the same launcher root: a later start of the player's launcher.
    void restart()
    {
        output.clear();
        peakKib = 0;
        longestPauseMs = 0;
        threadsSeen.clear();
        start();
    }

    qint64 peak()
    {
        peakKib = qMax(peakKib, memory::statusKib("VmHWM:", process.processId()));
        return peakKib;
    }

    // Ends the program as a desktop's logout does; how long it took (-1: it did not end).
    qint64 terminate()
    {
        QElapsedTimer timer;
        timer.start();
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(60000))
            return -1;
        output += process.readAll();
        return timer.elapsed();
    }

    QString tail() const { return QString::fromUtf8(output.right(6000)); }

    TestEnv env;
    QString uniqueName;
    QString files;
    std::unique_ptr<OperatorService> service;
    QProcess process;
    std::unique_ptr<ThreadPauses> pauses;
    QByteArray output;
    qint64 peakKib = 0;
    qint64 longestPauseMs = 0;
    QSet<QString> threadsSeen;
};

} // namespace

class TestContentBoundsProcess : public QObject
{
    Q_OBJECT

private slots:
    void picturesBoundedByTheirRealPixels_data();
    void picturesBoundedByTheirRealPixels();
    void picturesBoundedByEveryByteADecoderReads_data();
    void picturesBoundedByEveryByteADecoderReads();
    void localAddressesInTheAnswerAreNotShown();
    void contentHostWithoutEndHoldsUpNoServiceRequest();
    void tricklingPicturesLetThePageComplete();
    void picturesServedAsTheVideo_data();
    void picturesServedAsTheVideo();
    void videoInAContainerOfThePagePlays();
    void bodyCutByAResetIsFetchedAgain();
};

void TestContentBoundsProcess::picturesBoundedByTheirRealPixels_data()
{
    QTest::addColumn<QString>("use");  // "background" or "desktop icon"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");

    const QByteArray png = memory::blankGreyAlphaPng(20000, 20000);
    const QByteArray ico = memory::icoFile({{QSize(0, 0), png}});
    const QByteArray mng = memory::blankMng(20000, 20000);
    QTest::newRow("background: ICO listing 256 x 256, holding a PNG of 20000 x 20000") << "background" << "bomb.ico" << ico;
    QTest::newRow("background: MNG of 20000 x 20000") << "background" << "bomb.mng" << mng;
    QTest::newRow("background: PNG of 20000 x 20000") << "background" << "bomb.png" << png;
    QTest::newRow("background: JPEG declaring 20000 x 20000")
        << "background" << "bomb.jpg" << memory::greyJpeg(64, 48, QSize(20000, 20000));
    QTest::newRow("desktop icon: ICO listing 256 x 256, holding a PNG of 20000 x 20000")
        << "desktop icon" << "bomb.ico" << ico;
    QTest::newRow("desktop icon: MNG of 20000 x 20000") << "desktop icon" << "bomb.mng" << mng;
}

void TestContentBoundsProcess::picturesBoundedByTheirRealPixels()
{
    QFETCH(QString, use);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);

    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString address = launcher.serve(name, content);
    QVERIFY(launcher.setNews({use == QLatin1String("background") ? background(1101, address) : desktopIcon(address)}));
    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));

    const bool page = use == QLatin1String("background");
    QVERIFY2(launcher.waitFor(page ? "news page complete:" : "replaceIcon", 120000), qPrintable(launcher.tail()));
    // Whatever a decoder would do with it happens within a few seconds.
    launcher.watch(5000);
    QVERIFY2(launcher.process.state() == QProcess::Running, qPrintable(launcher.tail()));
    const qint64 peak = launcher.peak();
    QVERIFY2(peak > 0 && peak < kPeakLimitKib, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
    // Refused before anything decoded it: the page completes with the picture failed, the
    // icon in use stays.
    if (page)
        QVERIFY2(launcher.output.contains("0 pictures shown, 1 failed"), qPrintable(launcher.tail()));
    else
        QVERIFY2(launcher.output.contains("replaceIcon error:"), qPrintable(launcher.tail()));
    const qint64 quit = launcher.terminate();
    QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
}

void TestContentBoundsProcess::picturesBoundedByEveryByteADecoderReads_data()
{
    QTest::addColumn<QString>("use");  // "background" or "desktop icon"
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("served");
    QTest::addColumn<QByteArray>("kept");     // in the image cache from an earlier run; empty: nothing
    QTest::addColumn<QString>("outcome");     // "shown", "failed" or "icon replaced"

    const qint64 pictureBytes = 8 * 1024 * 1024;
    // 64 x 64 pixels and text chunks that inflate to 395 MB, and to 7.9 GB in 8 MiB.
    QTest::newRow("desktop icon: PNG with 50 text chunks")
        << "desktop icon" << "text.png" << memory::textBombPng(64, 64, 50) << QByteArray() << "icon replaced";
    QTest::newRow("desktop icon: ICO holding a PNG with 50 text chunks")
        << "desktop icon" << "text.ico" << memory::icoFile({{QSize(64, 64), memory::textBombPng(64, 64, 50)}})
        << QByteArray() << "icon replaced";
    const int chunk = memory::textBombPng(64, 64, 1).size() - memory::textBombPng(64, 64, 0).size();
    QTest::newRow("background: PNG with text chunks, 8 MiB")
        << "background" << "text.png" << memory::textBombPng(64, 64, int(pictureBytes / chunk) - 1) << QByteArray()
        << "shown";
    const QByteArray jpeg = memory::greyJpeg(640, 360);
    const QByteArray fill = memory::fillJpeg(640, 360, int(pictureBytes) - jpeg.size());
    QTest::newRow("background kept from an earlier run: JPEG with 8 MiB of fill bytes")
        << "background" << "fill.jpg" << fill << fill << "failed";
    QTest::newRow("background: progressive JPEG of 4096 x 4096 with 20000 scans")
        << "background" << "scans.jpg" << memory::manyScanJpeg(4096, 4096, 20000) << QByteArray() << "failed";
    const QByteArray png = memory::plainPicture(640, 360, "PNG");
    QTest::newRow("background kept from an earlier run: PNG cut short")
        << "background" << "cut.png" << png << png.left(png.size() / 2) << "shown";
    QTest::newRow("background kept from an earlier run: JPEG cut short")
        << "background" << "cut.jpg" << jpeg << jpeg.left(jpeg.size() / 2) << "shown";
}

// Each picture costs the launcher no more than what draws: its peak memory stays under
// 256 MB, the window's thread is never held half a second, and a picture an earlier run
// kept that its decoder cannot read whole is fetched again.
void TestContentBoundsProcess::picturesBoundedByEveryByteADecoderReads()
{
    QFETCH(QString, use);
    QFETCH(QString, name);
    QFETCH(QByteArray, served);
    QFETCH(QByteArray, kept);
    QFETCH(QString, outcome);

    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString address = launcher.serve(name, served);
    if (!kept.isEmpty())
        launcher.keep(name, kept);
    const bool page = use == QLatin1String("background");
    QVERIFY(launcher.setNews({page ? background(1101, address) : desktopIcon(address)}));
    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));
    QVERIFY(launcher.pauses);

    // Start-up is the window's own work; what counts is what the content costs it, from the
    // first frame on (the news answer comes later).
    QVERIFY2(launcher.waitFor("first frame after", 120000), qPrintable(launcher.tail()));
    launcher.pauses->restart();
    QVERIFY2(launcher.waitFor(page ? "news page complete:" : "replaceIcon", 180000), qPrintable(launcher.tail()));
    // Whatever a decoder would do with it happens within a few seconds.
    launcher.watch(5000);
    QVERIFY2(launcher.process.state() == QProcess::Running, qPrintable(launcher.tail()));
    const qint64 peak = launcher.peak();
    QVERIFY2(peak > 0 && peak < kPictureRunLimitKib, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
    const qint64 pause = launcher.pauses->longestMs();
    qInfo("peak %lld KiB, the window's thread held at most %lld ms", peak, pause);
    QVERIFY2(pause < kLongestPauseMs, qPrintable(QStringLiteral("the window's thread held %1 ms\n").arg(pause) + launcher.tail()));
    if (outcome == QLatin1String("shown"))
        QVERIFY2(launcher.output.contains("news page complete: 1 pictures shown, 0 failed"), qPrintable(launcher.tail()));
    else if (outcome == QLatin1String("failed"))
        QVERIFY2(launcher.output.contains("news page complete: 0 pictures shown, 1 failed"), qPrintable(launcher.tail()));
    else
        QVERIFY2(launcher.output.contains("replaceIcon ico:"), qPrintable(launcher.tail()));
    // What an earlier run kept and the decoder could not read whole was fetched again.
    if (!kept.isEmpty())
        QVERIFY(!launcher.service->requests(QStringLiteral("/files/") + name).isEmpty());
    const qint64 quit = launcher.terminate();
    QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
}

void TestContentBoundsProcess::localAddressesInTheAnswerAreNotShown()
{
    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString huge = TestEnv::writeFile(launcher.env.path() + QStringLiteral("/local/huge.png"),
                                            memory::blankGreyAlphaPng(20000, 20000));
    const QString local = QUrl::fromLocalFile(huge).toString();
    QVERIFY(launcher.setNews({background(1101, local, QStringLiteral("file:///dev/zero")), banner(1201, local)}));
    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));
    QVERIFY2(launcher.waitFor("news page complete:", 120000), qPrintable(launcher.tail()));
    launcher.watch(5000);
    const qint64 peak = launcher.peak();
    QVERIFY2(peak > 0 && peak < kPeakLimitKib, qPrintable(QStringLiteral("peak %1 KiB").arg(peak)));
    QVERIFY2(launcher.output.contains("picture or video address refused, not http(s): " + local.toUtf8()),
             qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("picture or video address refused, not http(s): file:///dev/zero"),
             qPrintable(launcher.tail()));
    const qint64 quit = launcher.terminate();
    QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
}

// The desktop icon's host sends a header without end: the launcher's own requests to its
// (healthy) service still go out and are answered, and the launcher quits at once.
void TestContentBoundsProcess::contentHostWithoutEndHoldsUpNoServiceRequest()
{
    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString icon = launcher.serve(QStringLiteral("icon.ico"), QByteArray("icon"));
    QVERIFY(launcher.service->script({{"path", "/files/icon.ico"}, {"endless_header", true}}));
    QVERIFY(launcher.setNews({desktopIcon(icon)}));
    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));

    QElapsedTimer timer;
    timer.start();
    const QStringList serviceRequests{"/v1/risk/hd/get", "/v1/accessories/gameconfig/checklauncherpkgupdate",
                                      "/v1/accessories/gameconfig/patchlist", "/v1/accessories/gameconfig/parameter"};
    const auto answered = [&launcher](const QString &path) {
        for (const QJsonValue &request : launcher.service->requests(path)) {
            if (request.toObject().value("status").toInt() == 200)
                return true;
        }
        return false;
    };
    for (const QString &path : serviceRequests) {
        while (!answered(path) && timer.elapsed() < 60000)
            launcher.watch(100);
        QVERIFY2(answered(path), qPrintable(path + QStringLiteral(" not answered\n") + launcher.tail()));
    }
    // The icon's host was reached, and the download ended by its header bound.
    QVERIFY2(launcher.waitFor("replaceIcon error: response header exceeds", 60000), qPrintable(launcher.tail()));
    QVERIFY(!launcher.service->requests(QStringLiteral("/files/icon.ico")).isEmpty());
    QVERIFY2(!launcher.output.contains("failed with 9995"), qPrintable(launcher.tail()));
    const qint64 quit = launcher.terminate();
    QVERIFY2(quit >= 0 && quit < 3000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
}

// Every picture of the page on a server that sends a byte a second: the downloads end by
// their pace bound and the page completes, its pictures failed.
void TestContentBoundsProcess::tricklingPicturesLetThePageComplete()
{
    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    QJsonArray news;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("slow%1.png").arg(i);
        const QString address = launcher.serve(name, memory::blankGreyPng(64, 48) + QByteArray(4096, '\0'));
        QVERIFY(launcher.service->script({{"path", "/files/" + name}, {"rate", 1}}));
        news.append(i == 0 ? background(1101, address) : banner(1200 + i, address));
    }
    QVERIFY(launcher.setNews(news));
    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));
    QVERIFY2(launcher.waitFor("news page complete:", 180000), qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("0 pictures shown"), qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("too slow"), qPrintable(launcher.tail()));
    const qint64 quit = launcher.terminate();
    QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
}

// A picture served as the background's video: refused by its content before the media
// backend sees it, when fetched and when found in the cache at a later start (as an earlier
// version left it there); the program keeps running, small, its window answering.
void TestContentBoundsProcess::picturesServedAsTheVideo_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("PNG bomb of 20000 x 20000") << memory::blankGreyPng(20000, 20000) << "not a video";
    QTest::newRow("PNG saying 65535 x 65535") << videos::pngHeaderOnly(QSize(65535, 65535)) << "not a video";
    QTest::newRow("MP4 coded at 65535 x 65535") << videos::mp4(QSize(65535, 65535)) << "exceeds the limit";
}

void TestContentBoundsProcess::picturesServedAsTheVideo()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);

    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString picture = launcher.serve(QStringLiteral("bk.png"), memory::plainPicture(640, 360, "PNG"));
    const QString video = launcher.serve(QStringLiteral("bk.mp4"), content);
    QVERIFY(launcher.setNews({background(1101, picture, video)}));

    for (const bool fromCache : {false, true}) {
        const QString start = fromCache ? QStringLiteral("second start, from the cache") : QStringLiteral("first start");
        if (fromCache) {
            TestEnv::writeFile(launcher.imageCache() + QStringLiteral("/bk.mp4"), content);
            launcher.restart();
        } else {
            launcher.start();
        }
        QVERIFY(launcher.process.waitForStarted(30000));
        QVERIFY2(launcher.waitFor("news page complete:", 120000), qPrintable(start + launcher.tail()));
        // Whatever the backend would do with it happens within a few seconds.
        launcher.watch(8000, true);
        QVERIFY2(launcher.process.state() == QProcess::Running, qPrintable(start + launcher.tail()));
        const qint64 peak = launcher.peak();
        qInfo().noquote() << start << "peak" << peak << "KiB, window's longest pause" << launcher.longestPauseMs << "ms";
        QVERIFY2(peak > 0 && peak < kRefusingPeakLimitKib, qPrintable(start + QStringLiteral(": peak %1 KiB").arg(peak)));
        QVERIFY2(launcher.longestPauseMs < kLongestPauseMs,
                 qPrintable(start + QStringLiteral(": window paused %1 ms").arg(launcher.longestPauseMs)));
        QVERIFY2(launcher.mediaThreads().isEmpty(), qPrintable(start + launcher.mediaThreads().join(QLatin1Char(' '))));
        // Refused by its content; the page shows the background's picture instead.
        const QByteArray refused = fromCache ? "cached file refused: " : "/files/bk.mp4";
        QVERIFY2(launcher.waitFor("switch to image, MediaPlayer InvalidMedia:", 60000), qPrintable(start + launcher.tail()));
        QVERIFY2(launcher.output.contains("QMLCppUtils::download error:") && launcher.output.contains(refused)
                     && launcher.output.contains(refusal.toUtf8()),
                 qPrintable(start + launcher.tail()));
        QVERIFY(!QFileInfo::exists(launcher.imageCache() + QStringLiteral("/bk.mp4")));
        const qint64 quit = launcher.terminate();
        QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
    }
    // The second start refused the cached file as it stood and fetched it again (refused
    // again by its content).
    QCOMPARE(launcher.service->requests(QStringLiteral("/files/bk.mp4")).size(), 2);
}

// The stand-in news page's own video (uncompressed I420 in AVI) still reaches the media
// backend and plays, fetched and at a later start from the cache.
void TestContentBoundsProcess::videoInAContainerOfThePagePlays()
{
    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QString picture = launcher.serve(QStringLiteral("bk.png"), memory::plainPicture(640, 360, "PNG"));
    QVERIFY(launcher.setNews({background(1101, picture, QStringLiteral("${BASE_URL}/news/background-night.avi"))}));
    for (const bool fromCache : {false, true}) {
        const QString start = fromCache ? QStringLiteral("second start, from the cache") : QStringLiteral("first start");
        if (fromCache)
            launcher.restart();
        else
            launcher.start();
        QVERIFY(launcher.process.waitForStarted(30000));
        QVERIFY2(launcher.waitFor("news page complete:", 120000), qPrintable(start + launcher.tail()));
        QVERIFY2(launcher.waitForThread(QStringLiteral("avidemux"), 60000),
                 qPrintable(start + QStringList(launcher.threadsSeen.values()).join(QLatin1Char(' ')) + launcher.tail()));
        QVERIFY2(!launcher.output.contains("video download error"), qPrintable(start + launcher.tail()));
        QVERIFY2(!launcher.output.contains("InvalidMedia"), qPrintable(start + launcher.tail()));
        QVERIFY(QFileInfo(launcher.imageCache() + QStringLiteral("/background-night.avi")).size() > 0);
        const qint64 peak = launcher.peak();
        QVERIFY2(peak > 0 && peak < kPeakLimitKib, qPrintable(start + QStringLiteral(": peak %1 KiB").arg(peak)));
        const qint64 quit = launcher.terminate();
        QVERIFY2(quit >= 0 && quit < 20000, qPrintable(QStringLiteral("quit in %1 ms").arg(quit)));
    }
    QCOMPARE(launcher.service->requests(QStringLiteral("/news/background-night.avi")).size(), 1);
}

// The background picture's host answers without a length and resets the connection half
// way: the cut picture is not kept, and the next start fetches it again and shows it.
void TestContentBoundsProcess::bodyCutByAResetIsFetchedAgain()
{
    Launcher launcher;
    QVERIFY(launcher.service->isRunning());
    const QByteArray whole = memory::greyJpeg(640, 360);
    const QString picture = launcher.serve(QStringLiteral("cut.jpg"), whole);
    QVERIFY(launcher.service->script({{"path", "/files/cut.jpg"}, {"reset_after", whole.size() / 2}, {"times", 1}}));
    QVERIFY(launcher.setNews({background(1101, picture)}));

    launcher.start();
    QVERIFY(launcher.process.waitForStarted(30000));
    QVERIFY2(launcher.waitFor("news page complete:", 120000), qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("0 pictures shown, 1 failed"), qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("connection reset after"), qPrintable(launcher.tail()));
    QVERIFY(!QFileInfo::exists(launcher.imageCache() + QStringLiteral("/cut.jpg")));
    QVERIFY(launcher.terminate() >= 0);

    launcher.restart();
    QVERIFY(launcher.process.waitForStarted(30000));
    QVERIFY2(launcher.waitFor("news page complete:", 120000), qPrintable(launcher.tail()));
    QVERIFY2(launcher.output.contains("1 pictures shown, 0 failed"), qPrintable(launcher.tail()));
    QCOMPARE(launcher.service->requests(QStringLiteral("/files/cut.jpg")).size(), 2);
    QFile cached(launcher.imageCache() + QStringLiteral("/cut.jpg"));
    QVERIFY(cached.open(QIODevice::ReadOnly));
    QCOMPARE(cached.readAll(), whole);
    QVERIFY(launcher.terminate() >= 0);
}

QTEST_GUILESS_MAIN(TestContentBoundsProcess)
#include "test-content-bounds-process.moc"
