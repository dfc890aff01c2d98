#pragma once
// Removal of the installed game when the user uninstalls the launcher and asks for it:
// the anti-cheat component's own uninstaller runs first, then what the game's packages
// installed (the game directory's record of installed files) and the launcher's own files
// there go, except the saved games and the screenshots (platform::kKeptGameDirs, the same
// as the launcher's) and the folders of the configuration's keep list.
// The rules are the one removal policy of platform/game-removal.h, the same as the
// launcher's "Clear Game Resources": the home folder, the launcher root, the uninstaller's
// own directory, a folder holding any of them and a directory reached through a link are
// refused, and so is a directory without that record; the directory is opened and checked
// once, before the anti-cheat uninstaller runs, and everything is removed through it
// without following a link or entering another mount; whatever is not the game's stays.

#include <platform/game-removal.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

class GameResourceManager
{
public:
    static GameResourceManager &instance();

    // Written on the GUI thread, read by the script's removal thread.
    void setDeleteEnabled(bool enabled) { m_deleteEnabled = enabled; }
    bool isDeleteEnabled() const { return m_deleteEnabled; }
    // The launcher root the uninstall removes (its install directory): never a game directory.
    void setLauncherRoot(const QString &directory);

    // False only while the game runs from the directory.
    bool CanDeleteGameResource(const QString &gameDir, const QStringList &executables);
    // Runs the anti-cheat uninstaller, then removes what the record names but the kept
    // folders. True when the directory is missing or everything of the game is gone; false
    // for a directory that is refused (nothing is touched, the uninstaller is not run) and
    // for a removal that left some of the game's files behind. `why`, when given, receives
    // the reason of a false answer.
    bool DeleteGameResource(const QString &gameDir, const QStringList &keepList, const QString &aceRelativePath,
                            QString *why = nullptr);
    void UninstallGameACE(const platform::GameDirectory &game, const QString &aceRelativePath);
    bool DeleteGameResourceImpl(const platform::GameDirectory &game, const platform::InstalledRecord &record,
                                const QStringList &keepList, QString *why);
    bool DeleteFilesAndFoldersExcept(const platform::GameDirectory &game, const platform::InstalledRecord &record,
                                     const QStringList &keepList, QString *why);

private:
    GameResourceManager() = default;
    std::atomic<bool> m_deleteEnabled{false};
    std::mutex m_mutex;
    QString m_launcherRoot;
};
