#include "view/main-window-preparation.h"

#include "view/main-view.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>

#include <functional>
#include <memory>

namespace mainWindowPreparation {

namespace {

// The page the main page's loader shows first (main.qml's gamePageLoader).
// Image.Loading
constexpr int kImageLoading = 2;
const char kFirstPage[] = "qrc:/ui/qml/GamePageMainFrame.qml";
// The first frame's background until the news page shows (GamePageMainFrame.qml's
// defaultBackground): at 1280 x 720 the one picture of the first frame whose decoding
// counts. Decoded by Qt Quick's picture reader thread, with what makes up the picture's
// key in Qt Quick's cache as the page has it, so that the page finds it there, ready.
const char kFirstFramePictures[] = R"(import QtQuick 2.15
Image { source: "qrc:/img/image/default_main_bk.png"; fillMode: Image.PreserveAspectCrop; asynchronous: true }
)";
// Under test only: the first frame's pictures count as still loading for this many
// milliseconds more (their status stays "loading"), so that a test can act while the
// window waits for them.
const char kHoldPicturesVariable[] = "KESTRUN_TEST_HOLD_PICTURES_MS";
const char kHeldFirstFramePictures[] = R"(import QtQuick 2.15
Item {
    property int held: %1
    property int status: hold.running ? Image.Loading : picture.status
    Timer { id: hold; interval: held; running: true }
    Image { id: picture; source: "qrc:/img/image/default_main_bk.png"; fillMode: Image.PreserveAspectCrop; asynchronous: true }
}
)";
// How long the window waits for the reader thread before it decodes the picture itself.
constexpr int kPictureWaitMs = 10000;
// The design's font families the first frame draws with, and the size most of its texts
// take.
const char *const kFirstFrameFamilies[] = {"思源黑体 CN Regular", "思源黑体 CN Medium", "思源黑体 CN Bold", "Roboto"};
constexpr int kFirstFramePixelSize = 12;

// The pictures of an icon file, read with its format named; for an .ico one picture per
// size, the one of the greatest original depth, as QIcon keeps them.
QList<QImage> readIconPictures(const QString &path)
{
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    QList<QImage> pictures;
    QImage picture;
    while (reader.read(&picture)) {
        const auto same = std::find_if(pictures.begin(), pictures.end(),
                                       [&picture](const QImage &kept) { return kept.size() == picture.size(); });
        const auto depth = [](const QImage &image) { return image.text(QStringLiteral("_q_icoOrigDepth")).toInt(); };
        if (same == pictures.end())
            pictures << picture;
        else if (depth(picture) > depth(*same))
            *same = picture;
        if (!reader.jumpToNextImage())
            break;
    }
    return pictures;
}

QIcon iconOf(const QList<QImage> &pictures)
{
    QIcon icon;
    for (const QImage &picture : pictures)
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

struct Preparation
{
    QString iconPath;
    QFuture<QList<QImage>> iconPictures;
    QIcon icon;
    bool iconTaken = false;

    QQmlEngine *engine = nullptr;   // owned here until taken
    bool engineTaken = false;
    std::unique_ptr<QQmlComponent> mainPage;
    std::unique_ptr<QQmlComponent> firstPage;
    std::unique_ptr<QObject> pictures;
    bool picturesDone = false;
    bool fontsDone = false;

    ~Preparation()
    {
        pictures.reset();
        mainPage.reset();
        firstPage.reset();
        if (!engineTaken)
            delete engine;
    }

    // The engine, the background picture on its way (its short load imports Qt Quick
    // here, while Qt's loader thread has nothing else to do), then the pages, which the
    // loader thread loads (imports, compiled units, types) meanwhile.
    void makeEngine()
    {
        if (engine)
            return;
        engine = new QQmlEngine;
        startPictures();
        mainPage = std::make_unique<QQmlComponent>(engine, QUrl(QString::fromLatin1(MainView::kMainPage)),
                                                   QQmlComponent::Asynchronous);
        firstPage = std::make_unique<QQmlComponent>(engine, QUrl(QString::fromLatin1(kFirstPage)),
                                                    QQmlComponent::Asynchronous);
    }

    bool pagesLoading() const
    {
        return (mainPage && mainPage->isLoading()) || (firstPage && firstPage->isLoading());
    }

    void startPictures()
    {
        if (picturesDone)
            return;
        picturesDone = true;
        QQmlComponent component(engine);
        const int held = qEnvironmentVariableIntValue(kHoldPicturesVariable);
        if (held > 0)
            component.setData(QByteArray(kHeldFirstFramePictures).replace("%1", QByteArray::number(held)), QUrl());
        else
            component.setData(kFirstFramePictures, QUrl());
        pictures.reset(component.create());
        if (!pictures)
            qWarning() << "the first frame's pictures were not prepared:" << component.errorString();
    }

    bool picturesLoading() const
    {
        return pictures && pictures->property("status").toInt() == kImageLoading;
    }

    void openFonts()
    {
        if (fontsDone)
            return;
        fontsDone = true;
        for (const char *family : kFirstFrameFamilies) {
            QFont font(QString::fromUtf8(family));
            font.setPixelSize(kFirstFramePixelSize);
            QFontMetricsF(font).height();
        }
    }

    void finishAll()
    {
        makeEngine();
        startPictures();
        openFonts();
    }
};

std::unique_ptr<Preparation> &preparation()
{
    static std::unique_ptr<Preparation> instance;
    return instance;
}

// Runs `step` the next time an event loop spins, unless the preparation has been taken
// or finished by then.
void later(void (*step)(Preparation &))
{
    Preparation *expected = preparation().get();
    QTimer::singleShot(0, QCoreApplication::instance(), [expected, step] {
        Preparation *now = preparation().get();
        if (now && now == expected && !now->engineTaken)
            step(*now);
    });
}

// Calls its step once, when the first frame's pictures are no longer loading or when the
// wait's time has passed, whichever comes first; a child of the window that waits.
class PictureWait : public QObject
{
    Q_OBJECT

public:
    PictureWait(QObject *window, std::function<void()> then)
        : QObject(window)
        , m_then(std::move(then))
    {
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            qInfo() << "the first frame's pictures were not ready in time; the page is made without them";
            end();
        });
        m_deadline.start(kPictureWaitMs);
    }

    void watch(QObject *pictures)
    {
        QQmlProperty(pictures, QStringLiteral("status")).connectNotifySignal(this, SLOT(check()));
    }

public slots:
    void check()
    {
        // Later, not in the picture's own signal: the step lets the prepared pictures go.
        const Preparation *p = preparation().get();
        if (!p || !p->picturesLoading())
            QMetaObject::invokeMethod(this, &PictureWait::end, Qt::QueuedConnection);
    }

private:
    void end()
    {
        if (!m_then)
            return;
        m_deadline.stop();
        std::function<void()> then = std::move(m_then);
        m_then = nullptr;
        deleteLater();
        then();
    }

    std::function<void()> m_then;
    QTimer m_deadline;
};

} // namespace

void whenPicturesReady(QObject *window, std::function<void()> then)
{
    const Preparation *p = preparation().get();
    if (!p || !p->picturesLoading()) {
        then();
        return;
    }
    auto *wait = new PictureWait(window, std::move(then));
    wait->watch(p->pictures.get());
}

void start(const QString &iconPath)
{
    if (preparation())
        return;
    preparation() = std::make_unique<Preparation>();
    Preparation &p = *preparation();
    p.iconPath = iconPath;
    p.iconPictures = QtConcurrent::run(readIconPictures, iconPath);
    // What a window that never came holds goes while the application still runs.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &finish);
    later([](Preparation &engineStep) {
        engineStep.makeEngine();
        later([](Preparation &fontStep) { fontStep.openFonts(); });
    });
}

bool ready()
{
    const Preparation *p = preparation().get();
    return p && !p->engineTaken && p->engine && !p->pagesLoading() && p->picturesDone && !p->picturesLoading()
        && p->fontsDone;
}

QIcon applicationIcon(const QString &path)
{
    Preparation *p = preparation().get();
    if (!p || p->iconPath != path)
        return iconOf(readIconPictures(path));
    if (!p->iconTaken) {
        p->icon = iconOf(p->iconPictures.result());
        p->iconTaken = true;
    }
    return p->icon;
}

QQmlEngine *takeEngine()
{
    Preparation *p = preparation().get();
    if (!p || p->engineTaken)
        return nullptr;
    p->finishAll();
    p->engineTaken = true;
    return p->engine;
}

void finish()
{
    Preparation *p = preparation().get();
    if (!p)
        return;
    // Read on its thread: let it end before its result goes.
    p->iconPictures.waitForFinished();
    preparation().reset();
}

} // namespace mainWindowPreparation

#include "main-window-preparation.moc"
