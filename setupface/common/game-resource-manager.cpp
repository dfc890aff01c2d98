/*
 * Checks whether a game is running and removes its files in a fixed order. DeleteGameResource
 * opens the directory, reads its record, runs the anti-cheat uninstaller and then passes the same
 * directory object and record down to DeleteFilesAndFoldersExcept. A refused directory or
 * unreadable record ends the call before anything is run or removed. Deletion does not call
 * CanDeleteGameResource, so the caller has to ask that first, and setLauncherRoot must come
 * earlier for the launcher root to be among the protected places.
 */
#include "game-resource-manager.h"

#include "qcommon.h"

#include <platform/processes.h>
#include <platform/stop-points.h>
#include <platform/state-root.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <cstring>

#include <unistd.h>

namespace {

// Time limit for the anti-cheat uninstaller: 10000 ms is 10 seconds.
constexpr int kAceTimeoutMs = 10000;

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromNative(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Callers may pass a null reason pointer, so every reason is written through this helper.
void tell(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

} // namespace

GameResourceManager &GameResourceManager::instance()
{
    static GameResourceManager manager;
    return manager;
}

void GameResourceManager::setLauncherRoot(const QString &directory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_launcherRoot = directory;
}

bool GameResourceManager::CanDeleteGameResource(const QString &gameDir, const QStringList &executables)
{
    // A missing directory does not block the uninstall; DeleteGameResource answers true for it as
    // well.
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    if (qCommon::isProcessRunningByPath(gameDir, executables)) {
        qWarning() << "Game Is Running Close And Try Again";
        return false;
    }
    return true;
}

bool GameResourceManager::DeleteGameResource(const QString &gameDir, const QStringList &keepList,
                                             const QString &aceRelativePath, QString *why)
{
    platform::ProtectedPlaces places;
    {
        // The lock covers only the copy of the root, so a long removal never holds up
        // setLauncherRoot.
        std::lock_guard<std::mutex> lock(m_mutex);
        places.launcherRoot = nativePath(m_launcherRoot);
    }
    places.programDir = platform::applicationDir();
    // Opened and checked before the anti-cheat uninstaller runs: the removal works on this
    // very directory, whatever its path names by then.
    const platform::GameDirectory game = platform::GameDirectory::open(nativePath(gameDir), places);
    // Missing is one of the refusal values, so it is tested before the general refusal; otherwise
    // a game that is already gone would be reported as a failure.
    if (game.refusal() == platform::GameDirRefusal::Missing) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    if (game.refusal() != platform::GameDirRefusal::None) {
        tell(why, QStringLiteral("refusing to delete game resource: %1 is %2")
                      .arg(gameDir, QString::fromLatin1(platform::refusalText(game.refusal()))));
        qWarning() << "refusing to delete the game directory:" << gameDir;
        return false;
    }
    platform::InstalledRecord record;
    std::string error;
    // Reading the record before the uninstaller starts means that a directory without a usable one
    // is left with its anti-cheat component still installed.
    if (!game.readRecord(&record, &error)) {
        // Without it nothing tells the game's files from the player's.
        tell(why, QStringLiteral("refusing to delete game resource: %1 has %2")
                      .arg(gameDir, QString::fromStdString(error)));
        qWarning() << "refusing to delete the game directory:" << gameDir << QString::fromStdString(error);
        return false;
    }
    // The step returns nothing: an uninstaller that is absent, fails or runs out of time is only
    // logged, and the removal goes on.
    UninstallGameACE(game, aceRelativePath);
    return DeleteGameResourceImpl(game, record, keepList, why);
}

void GameResourceManager::UninstallGameACE(const platform::GameDirectory &game, const QString &aceRelativePath)
{
    // The joined path serves the messages, the file test below and the name given to
    // runProgramFile. With "/games/x" and "ace/setup.exe" it reads "/games/x/ace/setup.exe", while
    // openProgram receives only the relative part.
    const QString named = fromNative(game.path()) + QLatin1Char('/') + aceRelativePath;
    // Only the game's own copy is run, through the handle it was opened by: a regular file
    // below the checked directory, never a program that a link or ".." leads to, nor one
    // swapped in at its path after the open.
    const int program = aceRelativePath.isEmpty() ? -1 : game.openProgram(nativePath(aceRelativePath));
    // An empty path and a failed open both arrive here as a negative descriptor. The file test on
    // the joined path only chooses which message is logged.
    if (program < 0) {
        if (!aceRelativePath.isEmpty() && QFileInfo(named).isFile())
            qWarning() << "ACE-Setup64.exe lies outside the game directory, not run:" << named;
        else
            qWarning() << "ACE-Setup64.exe file is not exist." << named;
        return;
    }
    platform::stepPoint("game-removal-program-opened");
    qInfo().noquote() << QStringLiteral("started process %1.").arg(named);
    int exitCode = 0;
    int error = 0;
    const bool finished = platform::runProgramFile(program, nativePath(named), {"-q"}, kAceTimeoutMs, &exitCode, &error);
    ::close(program);
    if (!finished)
        qWarning() << "process run error." << std::strerror(error);
    // The exit code starts at 0, so read it together with the finished flag: a 0 beside false does
    // not mean success.
    qInfo() << "uninstall ace components..." << finished << exitCode;
}

// Adds one log line to the result; the reason text comes from the callee unchanged.
bool GameResourceManager::DeleteGameResourceImpl(const platform::GameDirectory &game,
                                                 const platform::InstalledRecord &record, const QStringList &keepList,
                                                 QString *why)
{
    const bool removed = DeleteFilesAndFoldersExcept(game, record, keepList, why);
    if (!removed)
        qWarning() << "delete game resource failed：" << fromNative(game.path());
    return removed;
}

bool GameResourceManager::DeleteFilesAndFoldersExcept(const platform::GameDirectory &game,
                                                      const platform::InstalledRecord &record,
                                                      const QStringList &keepList, QString *why)
{
    // The configuration's kept folders, on top of those every removal of the game keeps.
    platform::GameRemovalOptions options;
    // These entries only add to what is kept, so an empty list still leaves the built-in kept
    // folders in force.
    for (const QString &keep : keepList)
        options.keptDirs.push_back(nativePath(keep));
    const platform::GameRemovalReport report = platform::removeGameFiles(game, record, options);
    for (const std::string &kept : report.kept)
        qInfo() << "reserveFolder keep: " << fromNative(kept);
    for (const std::string &left : report.left)
        qWarning() << "delete file failed：" << fromNative(left);
    const QString root = fromNative(game.path());
    switch (report.outcome) {
    case platform::GameRemovalReport::Outcome::Removed:
        return true;
    case platform::GameRemovalReport::Outcome::Incomplete:
        // The count fills %1 first, then both paths are put in by one call, so a "%1" inside a
        // path is not taken for a placeholder. The list of left entries may be empty, and front()
        // on an empty vector is undefined, hence the check.
        tell(why, QStringLiteral("game resource not removed completely: %1 of the game's entries stay in %2, first %3")
                      .arg(report.leftCount)
                      .arg(root, fromNative(report.left.empty() ? std::string() : report.left.front())));
        return false;
    // Finding nothing to remove is a false answer too, unlike a directory that does not exist.
    case platform::GameRemovalReport::Outcome::NothingRemoved:
        tell(why, QStringLiteral("game resource not removed: nothing of the game was there in %1").arg(root));
        return false;
    }
    // An outcome that has no case above counts as a failure.
    return false;
}
