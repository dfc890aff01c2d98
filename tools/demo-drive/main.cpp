// demo-drive: the launcher exactly as kestrun starts it, plus a driver that plays the main
// road through the real window the way a person would, and saves a screenshot of every
// stage. For the demo run without a display (scripts/run.sh --screenshots DIR); nothing of
// this is part of the launcher.
//
//   demo-drive --screenshots DIR [--timeout SECONDS] [kestrun arguments]
//   demo-drive --grab-screen FILE
//
// Stages: a launcher update when one is offered (the offer, the update at work, its end;
// "Update Now" and OK are pressed, and the restart ends the drive); the news page once its content and pictures have come, and again with the QR
// pop-up of a social-media button; the window with "Download Now"; the install-path question (answered with OK, the
// proposed directory); download, verification, extraction, prerequisites and the game's
// update run as they come; "Start Game"; the screen while the game runs (the window is
// hidden); the window back after the game has ended; the settings page from the title bar.
// The driver clicks the page's own buttons with mouse events. Exit code 0 when the whole
// road was seen, 1 otherwise.

#include "application/application.h"
#include "common/common-path.h"
#include "common/ui/qml-utils.h"
#include "dialog/install-path-dialog.h"
#include "dialog/prompt-helper.h"
#include "game/custom-list-model.h"
#include "update/update-object.h"
#include "view/main-view.h"
#include "view/setting-model.h"

#include <platform/processes.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QGuiApplication>
#include <QImage>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QQmlContext>
#include <QQuickItem>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

QString screenshotDir;
int timeoutSeconds = 240;
int exitCode = 1;

void say(const QString &text)
{
    std::fprintf(stderr, "demo-drive: %s\n", qPrintable(text));
    std::fflush(stderr);
}

QString statusName(GameBtn::Status status)
{
    return QString::fromLatin1(QMetaEnum::fromType<GameBtn::Status>().valueToKey(int(status)));
}

QQuickItem *findItem(QQuickItem *root, const char *name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == QLatin1String(name))
        return root;
    return root->findChild<QQuickItem *>(QString::fromLatin1(name));
}

// The item of that name in the visual tree (delegates of views and repeaters included).
QQuickItem *findShownItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findShownItem(child, name))
            return found;
    }
    return nullptr;
}

// Presses and releases the left button over the item's centre, as a pointer would.
bool clickItem(QQuickWindow *window, QQuickItem *item)
{
    if (!window || !item || !item->isVisible() || !item->isEnabled())
        return false;
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(local.toPoint());
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    return true;
}

// Moves the pointer, without a button, over the item's centre: the page sees a hover.
void hoverItem(QQuickWindow *window, QQuickItem *item)
{
    if (!window || !item || !item->isVisible())
        return;
    const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QMouseEvent move(QEvent::MouseMove, local, window->mapToGlobal(local.toPoint()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
}

class Driver : public QObject
{
public:
    Driver()
    {
        QDir().mkpath(screenshotDir);
        elapsed.start();
        connect(&tick, &QTimer::timeout, this, &Driver::step);
        tick.start(100);
    }

private:
    enum class Phase { FindWindow, WaitReady, WaitDialog, Installing, WaitPlay, WaitBack, Done };

    void step()
    {
        if (elapsed.elapsed() > timeoutSeconds * 1000LL) {
            say(QStringLiteral("time-out in phase %1, status %2").arg(int(phase)).arg(view ? statusName(view->btnStatus()) : QString()));
            finish(1);
            return;
        }
        if (phase != Phase::FindWindow && view && updateStage())
            return;
        switch (phase) {
        case Phase::FindWindow:
            findWindow();
            break;
        case Phase::WaitReady:
            if (!newsStage())
                break;
            if (view->isExposed() && view->btnEnableClicked() && view->btnStatus() == GameBtn::Status::StartDownload) {
                shoot(QStringLiteral("window-download-now"));
                later(1000, [this] { press(Phase::WaitDialog); });
                phase = Phase::Installing; // until the press happens
                pending = true;
            } else if (view->btnStatus() == GameBtn::Status::Setup && view->btnEnableClicked()) {
                // Installed already (a second run): straight to the game.
                shoot(QStringLiteral("window-start-game"));
                later(1000, [this] { press(Phase::WaitPlay); });
                phase = Phase::Installing;
                pending = true;
            }
            break;
        case Phase::WaitDialog:
            if (PromptHelper::instance()->qmlSource() == QLatin1String(InstallPathDialog::kBodySource)) {
                phase = Phase::Installing;
                pending = true;
                later(600, [this] {
                    shoot(QStringLiteral("install-path-question"));
                    QQuickItem *ok = findItem(modalItem(), "okButton");
                    if (!clickItem(view, ok))
                        say(QStringLiteral("the install-path question has no OK button to press"));
                    pending = false;
                });
            }
            break;
        case Phase::Installing:
            if (!pending && view->btnStatus() == GameBtn::Status::Setup && view->btnEnableClicked() && view->isVisible()) {
                pending = true;
                later(800, [this] {
                    shoot(QStringLiteral("installed-start-game"));
                    later(1000, [this] { press(Phase::WaitPlay); });
                });
            }
            break;
        case Phase::WaitPlay:
            if (view->btnStatus() == GameBtn::Status::Play && !view->isVisible()) {
                phase = Phase::WaitBack;
                later(1000, [this] {
                    shootScreen(QStringLiteral("game-running-window-hidden"),
                                QStringLiteral("The launcher window is hidden while the game runs.\n"
                                               "Game processes: %1\n"
                                               "The window comes back when the game has ended.")
                                    .arg(gameProcesses()));
                });
            }
            break;
        case Phase::WaitBack:
            if (view->isVisible() && view->isExposed() && view->btnStatus() == GameBtn::Status::Setup
                && view->btnEnableClicked()) {
                phase = Phase::Done;
                later(1000, [this] {
                    shoot(QStringLiteral("game-ended-window-back"));
                    settingsStage();
                });
            }
            break;
        case Phase::Done:
            break;
        }
    }

    // The launcher update the service offers (scripts/run.sh --offer-update) comes before
    // everything else: the offer, the update page at work and its end are pictured, "Update
    // Now" and then OK are pressed. OK restarts the launcher through the bootstrapper, which
    // ends this process. True while the update road is on.
    bool updateStage()
    {
        if (updatePending)
            return true;
        const QString source = QMLCppUtils::instance()->modalDialogSource();
        if (source == QLatin1String(SettingModel::kUpdateDialogPage)) {
            if (updateOfferPressed)
                return true;  // the offer closes
            updatePending = true;
            later(1000, [this] {
                shoot(QStringLiteral("launcher-update-offer"));
                updateOfferPressed = clickItem(view, findItem(modalItem(), "updateButton"));
                if (updateOfferPressed)
                    say(QStringLiteral("pressed \"Update Now\""));
                else
                    say(QStringLiteral("the update offer has no \"Update Now\" button to press"));
                updatePending = false;
            });
            return true;
        }
        // Between the offer and the update page nothing else is shown or pictured: the road
        // goes on with the update until the restart.
        if (source != QLatin1String(UpdateObject::kPage))
            return updateOfferPressed;
        auto *update = qobject_cast<UpdateObject *>(
            view->rootContext()->contextProperty(QStringLiteral("updateObject")).value<QObject *>());
        if (!update)
            return true;
        switch (update->updateStep()) {
        case UpdateStep::Downloading:
        case UpdateStep::Verifying:
            if (!updateWorkPictured) {
                updateWorkPictured = true;
                // Pictured with some of the package come, while the work still goes on.
                later(1000, [this, update = QPointer<UpdateObject>(update)] {
                    if (update && (update->updateStep() == UpdateStep::Downloading
                                   || update->updateStep() == UpdateStep::Verifying))
                        shoot(QStringLiteral("launcher-update-working"));
                    else
                        say(QStringLiteral("the update's download and check were over before they could be pictured"));
                });
            }
            break;
        case UpdateStep::Finish:
            updatePending = true;
            later(1000, [this] {
                shoot(QStringLiteral("launcher-update-finished"));
                // OK leaves this launcher for the new one: the road so far is complete.
                exitCode = 0;
                if (clickItem(view, findItem(modalItem(), "okButton"))) {
                    say(QStringLiteral("pressed OK: the launcher restarts through the bootstrapper"));
                } else {
                    say(QStringLiteral("the update's end has no OK button to press"));
                    finish(1);
                }
            });
            break;
        case UpdateStep::Retry:
            updatePending = true;
            later(500, [this, update] {
                shoot(QStringLiteral("launcher-update-failed"));
                say(QStringLiteral("the launcher update failed: %1").arg(update->contentMsgText()));
                finish(1);
            });
            break;
        }
        return true;
    }

    void findWindow()
    {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (auto *main = qobject_cast<MainView *>(window)) {
                view = main;
                connect(view, &MainView::btnStatusChanged, this, &Driver::onStatus);
                phase = Phase::WaitReady;
                say(QStringLiteral("found the main window"));
                return;
            }
        }
    }

    // The news page, pictured once its backgrounds and its news panel show (or after
    // kNewsWaitMs without them), then with the QR pop-up of a social-media button. True
    // when the stage is over.
    bool newsStage()
    {
        if (newsDone)
            return true;
        if (newsPending || !view->isExposed() || modalShown())
            return false;
        if (!newsWait.isValid())
            newsWait.start();
        QQuickItem *page = findItem(view->rootObject(), "gamePageMainFrame");
        QQuickItem *panel = findItem(page, "announcement");
        const bool ready = page && page->property("sceneLoaded").toBool() && panel && panel->isVisible();
        if (!ready && newsWait.elapsed() < kNewsWaitMs)
            return false;
        if (!ready)
            say(QStringLiteral("the news page has not filled in %1 s; pictured as it is").arg(kNewsWaitMs / 1000));
        newsPending = true;
        // The banners' and buttons' pictures come through the image cache a moment later.
        // A page that opened over the news meanwhile (the launcher update's offer) puts the
        // stage off until it has closed.
        later(2000, [this] {
            if (!view || modalShown()) {
                newsPending = false;
                return;
            }
            shoot(QStringLiteral("news-page"));
            QQuickItem *button = socialButtonWithPopup();
            if (!button) {
                endNewsStage();
                return;
            }
            hoverItem(view, button);
            later(800, [this] {
                if (!view || modalShown()) {
                    say(QStringLiteral("a page opened over the news: the social pop-up is not pictured"));
                    endNewsStage();
                    return;
                }
                shoot(QStringLiteral("news-social-popup"));
                // The pointer off to an empty part of the page again.
                hoverItem(view, findItem(view ? view->rootObject() : nullptr, "bottomShade"));
                endNewsStage();
            });
        });
        return false;
    }

    void endNewsStage()
    {
        newsPending = false;
        newsDone = true;
    }

    // The social-media button of the first "Self_Define" entry: hovering it opens its pop-up.
    QQuickItem *socialButtonWithPopup() const
    {
        if (!view)
            return nullptr;
        auto *model = view->rootContext()->contextProperty(QStringLiteral("gamePage")).value<QObject *>();
        auto *list = model ? qobject_cast<CustomListModel *>(model->property("socialMediaData").value<QObject *>()) : nullptr;
        if (!list)
            return nullptr;
        for (int i = 0; i < list->itemCount(); ++i) {
            QObject *entry = list->element(i);
            if (entry && entry->property("type").toString() == QLatin1String("Self_Define"))
                return findShownItem(view->contentItem(), QStringLiteral("socialButton%1").arg(i));
        }
        return nullptr;
    }

    // The working states, each pictured once, a moment after it began.
    void onStatus()
    {
        if (!view)
            return;
        const GameBtn::Status status = view->btnStatus();
        say(QStringLiteral("button: %1 \"%2\"").arg(statusName(status), view->btnStateText()));
        switch (status) {
        case GameBtn::Status::DownloadStarted:
        case GameBtn::Status::CheckMd5Started:
        case GameBtn::Status::UncompressStarted:
        case GameBtn::Status::DependencyStarted:
        case GameBtn::Status::BackendUpdateStarted:
        case GameBtn::Status::BackendVerifyStarted: {
            if (pictured.contains(int(status)))
                return;
            pictured.insert(int(status));
            // The local steps of the small demo package are quick: they are pictured on
            // the next turn; the download and the update run once some of it is done.
            const int delay = status == GameBtn::Status::DownloadStarted       ? 1500
                              : status == GameBtn::Status::BackendUpdateStarted ? 700
                                                                                : 0;
            later(delay, [this, status] {
                if (view && view->btnStatus() == status)
                    shoot(QStringLiteral("working-") + statusName(status));
            });
            break;
        }
        default:
            break;
        }
    }

    void press(Phase next)
    {
        QQuickItem *button = findItem(view ? view->rootObject() : nullptr, "mainButton");
        if (!clickItem(view, button)) {
            say(QStringLiteral("the game button cannot be pressed now"));
            finish(1);
            return;
        }
        say(QStringLiteral("pressed \"%1\"").arg(view->btnStateText()));
        pending = false;
        phase = next;
    }

    // Whether a page of the modal layer (an offer, a question, the settings) covers the window.
    static bool modalShown() { return !QMLCppUtils::instance()->modalDialogSource().isEmpty(); }

    QQuickItem *modalItem() const
    {
        QQuickItem *loader = findItem(view ? view->rootObject() : nullptr, "modalLoader");
        return loader ? loader->property("item").value<QQuickItem *>() : nullptr;
    }

    void shoot(const QString &name)
    {
        if (!view)
            return;
        save(view->grabWindow(), name);
    }

    // The whole screen (nothing of the launcher shows), with a caption of what happens.
    void shootScreen(const QString &name, const QString &caption)
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        if (!screen)
            return;
        QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.drawText(image.rect().adjusted(60, 60, -60, -60), Qt::AlignCenter | Qt::TextWordWrap, caption);
        painter.end();
        save(image, name);
    }

    // The game programs running from this launcher's game directory: "name (pid)". Other
    // launchers' games on the machine (another run's, another user's) are not this road's.
    static QString gameProcesses()
    {
        const QString gameDir = QDir::cleanPath(qCommon::gameDirPath()) + QLatin1Char('/');
        QStringList found;
        std::vector<platform::ProcessEntry> processes;
        platform::listProcesses(&processes);
        for (const platform::ProcessEntry &process : processes) {
            const QString exe = QString::fromStdString(process.imagePath);
            if (exe.startsWith(gameDir) && exe.endsWith(QLatin1String(".exe")))
                found << QStringLiteral("%1 (%2)").arg(QFileInfo(exe).fileName()).arg(process.pid);
        }
        return found.isEmpty() ? QStringLiteral("none") : found.join(QStringLiteral(", "));
    }

    void save(const QImage &image, const QString &name)
    {
        const QString file = QDir(screenshotDir).filePath(QStringLiteral("%1-%2.png").arg(++shots, 2, 10, QLatin1Char('0')).arg(name));
        if (image.isNull() || !image.save(file))
            say(QStringLiteral("cannot save %1").arg(file));
        else
            say(QStringLiteral("saved %1").arg(file));
    }

    template<typename F>
    void later(int ms, F f)
    {
        QTimer::singleShot(ms, this, f);
    }

    // The last stage: the settings page from the title bar's button, pictured, then closed.
    void settingsStage()
    {
        QQuickItem *button = findItem(view ? view->rootObject() : nullptr, "settingsButton");
        if (!clickItem(view, button)) {
            say(QStringLiteral("the settings button cannot be pressed now"));
            finish(1);
            return;
        }
        say(QStringLiteral("opened the settings"));
        later(1500, [this] {
            shoot(QStringLiteral("settings-page"));
            QQuickItem *page = modalItem();
            if (!page || page->objectName() != QLatin1String("settingView")) {
                say(QStringLiteral("the settings page did not open"));
                finish(1);
                return;
            }
            QMetaObject::invokeMethod(page, "close");
            later(500, [this] { finish(0); });
        });
    }

    void finish(int code)
    {
        phase = Phase::Done;
        tick.stop();
        exitCode = code;
        say(code == 0 ? QStringLiteral("the main road is complete; screenshots in %1").arg(screenshotDir)
                      : QStringLiteral("stopped; screenshots so far in %1").arg(screenshotDir));
        QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(exitCode); });
    }

    static constexpr int kNewsWaitMs = 20000;

    Phase phase = Phase::FindWindow;
    QPointer<MainView> view;
    QTimer tick;
    QElapsedTimer elapsed;
    QSet<int> pictured;
    QElapsedTimer newsWait;
    bool newsPending = false;
    bool newsDone = false;
    bool updatePending = false;
    bool updateWorkPictured = false;
    bool updateOfferPressed = false;
    int shots = 0;
    bool pending = false;
};

// Runs when the application object exists, before its event loop.
void startDriver()
{
    auto *driver = new Driver;
    driver->setParent(QCoreApplication::instance());
}

} // namespace

int main(int argc, char *argv[])
{
    // demo-drive --grab-screen FILE: a picture of the whole screen, for a launcher this
    // process does not drive (the one an update restarted).
    if (argc == 3 && std::strcmp(argv[1], "--grab-screen") == 0) {
        QGuiApplication app(argc, argv);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QImage image = screen ? screen->grabWindow(0).toImage() : QImage();
        if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[2]))) {
            std::fprintf(stderr, "demo-drive: cannot save %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // Our own options are taken out; the rest goes to the launcher as it is.
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strcmp(argv[i], "--screenshots") == 0 && i + 1 < argc) {
            screenshotDir = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        if (i > 0 && std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeoutSeconds = std::atoi(argv[++i]);
            continue;
        }
        rest.push_back(argv[i]);
    }
    if (screenshotDir.isEmpty()) {
        std::fprintf(stderr, "usage: demo-drive --screenshots DIR [--timeout SECONDS] [kestrun arguments]\n");
        return 2;
    }
    rest.push_back(nullptr);
    int restCount = int(rest.size()) - 1;
    qAddPreRoutine(startDriver);
    const int launcherCode = runKestrun(restCount, rest.data());
    return launcherCode != 0 ? launcherCode : exitCode;
}
