/*
 * Answers what the button may do or show in a given status through functions that keep no state,
 * and makes the button's types known to QML. isSettled and isBusy are the base sets: startsWork
 * and showsProgress build on them, so a change to either set reaches those answers too.
 */
#include "view/game-button.h"

#include <QQmlEngine>

namespace gameButton {

using Status = GameBtn::Status;

bool isSettled(Status status)
{
    return status == Status::StartDownload || status == Status::StartBackendUpdate || status == Status::Setup;
}

bool isBusy(Status status)
{
    switch (status) {
    case Status::DownloadStarted:
    case Status::CheckMd5Started:
    case Status::UncompressStarted:
    case Status::DependencyStarted:
    case Status::BackendUpdateStarted:
    case Status::BackendVerifyStarted:
        return true;
    default:
        return false;
    }
}

// A subset of isBusy without DownloadStarted and BackendUpdateStarted; a status added here belongs
// in isBusy as well.
bool isChecking(Status status)
{
    switch (status) {
    case Status::CheckMd5Started:
    case Status::UncompressStarted:
    case Status::DependencyStarted:
    case Status::BackendVerifyStarted:
        return true;
    default:
        return false;
    }
}

// Works by exclusion, so a newly added status is pressable until it is named here.
bool isPressable(Status status)
{
    return status != Status::Waiting && status != Status::BackendVerifyStarted && status != Status::Play;
}

bool showsProgress(Status status)
{
    return isBusy(status) || status == Status::Paused || status == Status::Play;
}

bool isInstalledAndCurrent(Status status)
{
    return status == Status::Setup || status == Status::Play;
}

bool startsWork(Status status)
{
    return status == Status::Invalid || status == Status::Paused || isSettled(status);
}

// Checking and Retry yield nullopt, so the caller must test the result before using it;
// PatchUpdateAvailable, for one, gives StartBackendUpdate.
std::optional<Status> statusForUpdateCheck(GameUpdateStatus::Type verdict)
{
    switch (verdict) {
    case GameUpdateStatus::MinimalPackageBroken:
        return Status::StartDownload;
    case GameUpdateStatus::NoUpdate:
        return Status::Setup;
    case GameUpdateStatus::MinimalPackageUpdateAvailable:
    case GameUpdateStatus::PatchUpdateAvailable:
    case GameUpdateStatus::AllUpdateAvailable:
        return Status::StartBackendUpdate;
    case GameUpdateStatus::Checking:
    case GameUpdateStatus::Retry:
        break;
    }
    return std::nullopt;
}

} // namespace gameButton

void registerGameButtonTypes()
{
    // Makes repeated calls harmless.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<GameBtn>("com.ui", 1, 0, "GameBtn");
    qRegisterMetaType<GameBtn::Status>("GameBtn::Status");
    // The QML engine calls this on first use and owns the object returned, so nothing here deletes
    // it.
    qmlRegisterSingletonType<GameButtonRules>("com.ui", 1, 0, "GameButtonRules",
                                              [](QQmlEngine *, QJSEngine *) -> QObject * {
                                                  return new GameButtonRules;
                                              });
}
