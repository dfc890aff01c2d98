#pragma once

#include "game/gameupdate-object.h"

#include <QObject>

#include <optional>

// Holder of the game button's state, as QML sees it (com.ui 1.0: GameBtn.Status.Setup).
class GameBtn : public QObject
{
    Q_OBJECT
public:
    enum class Status {
        Invalid = 0,              // no state known
        Waiting = 1,              // game information is being fetched
        Paused = 2,               // download or update paused by the user
        StartDownload = 3,        // the game has to be downloaded
        DownloadStarted = 4,      // package download running
        CheckMd5Started = 5,      // MD5 check running
        UncompressStarted = 6,    // extraction running
        DependencyStarted = 7,    // prerequisites being installed
        StartBackendUpdate = 8,   // an update of the installed game is due
        BackendUpdateStarted = 9, // the game's update run is downloading
        BackendVerifyStarted = 10,// the game's update run is verifying
        Setup = 11,               // installed and current; ready to start
        Play = 12,                // the game is running
    };
    Q_ENUM(Status)

    explicit GameBtn(QObject *parent = nullptr) : QObject(parent) {}
};

// What a state of the game button means, written once for the engine, the window and the
// page (QML reaches the same rules through the singleton GameButtonRules of com.ui 1.0).
namespace gameButton {

// Nothing runs and a press starts something: the download, the update or the game.
bool isSettled(GameBtn::Status status);
// One of the engine's tasks is running; a press pauses it.
bool isBusy(GameBtn::Status status);
// The local steps that check or unpack files, which have no download speed to show.
bool isChecking(GameBtn::Status status);
// A press does something (Waiting, the game's own verification and a running game take none).
bool isPressable(GameBtn::Status status);
// The page shows the work's progress: a task runs or is paused, or the game runs.
bool showsProgress(GameBtn::Status status);
// The game is installed and current: the pre-download offer may show.
bool isInstalledAndCurrent(GameBtn::Status status);
// A press that starts or resumes work; a test-account edition lets only an accepted account
// make it.
bool startsWork(GameBtn::Status status);

// The settled state that an installation check's verdict leads to; none for the verdicts
// that decide nothing (a check running, a check that failed).
std::optional<GameBtn::Status> statusForUpdateCheck(GameUpdateStatus::Type verdict);

} // namespace gameButton

// The rules above for the pages: GameButtonRules.showsProgress(mainView.btnStatus).
class GameButtonRules : public QObject
{
    Q_OBJECT
public:
    explicit GameButtonRules(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE static bool isSettled(int status) { return gameButton::isSettled(GameBtn::Status(status)); }
    Q_INVOKABLE static bool isBusy(int status) { return gameButton::isBusy(GameBtn::Status(status)); }
    Q_INVOKABLE static bool isChecking(int status) { return gameButton::isChecking(GameBtn::Status(status)); }
    Q_INVOKABLE static bool isPressable(int status) { return gameButton::isPressable(GameBtn::Status(status)); }
    Q_INVOKABLE static bool showsProgress(int status) { return gameButton::showsProgress(GameBtn::Status(status)); }
    Q_INVOKABLE static bool isInstalledAndCurrent(int status)
    {
        return gameButton::isInstalledAndCurrent(GameBtn::Status(status));
    }
};

// Registers GameBtn (creatable, for its enum) and GameButtonRules (a singleton) in com.ui
// 1.0, and the enum as the meta type "GameBtn::Status". Called once at start-up.
void registerGameButtonTypes();
