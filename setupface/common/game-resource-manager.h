#pragma once
// Removal of the installed game when the user uninstalls the launcher and asks for it:
// the anti-cheat component's own uninstaller runs first, then the game directory is
// removed except the folders of the keep list (the player's screenshots and photos).

#include <QString>
#include <QStringList>

#include <atomic>

class GameResourceManager
{
public:
    static GameResourceManager &instance();

    // Written on the GUI thread, read by the script's removal thread.
    void setDeleteEnabled(bool enabled) { m_deleteEnabled = enabled; }
    bool isDeleteEnabled() const { return m_deleteEnabled; }

    // False only while the game runs from the directory.
    bool CanDeleteGameResource(const QString &gameDir, const QStringList &executables);
    // Runs the anti-cheat uninstaller, then removes the directory but the kept folders.
    // True when the directory is missing or was removed (single failures are logged);
    // false for a directory that must never be removed (see isRemovableGameDirectory).
    bool DeleteGameResource(const QString &gameDir, const QStringList &keepList, const QString &aceRelativePath);
    void UninstallGameACE(const QString &gameDir, const QString &aceRelativePath);
    bool DeleteGameResourceImpl(const QString &gameDir, const QStringList &keepList);
    bool DeleteFilesAndFoldersExcept(const QString &root, const QStringList &keepList);
    bool isReservedPath(const QString &entryPath, const QString &root, const QString &keepEntry, bool *exact);
    // Removes the directory with the platform's never-follow removal (a link inside goes as
    // a link); failures are logged.
    bool DeleteDirectoryRecursive(const QString &directory);

    // A game directory given by the installer script may be removed only when it is an
    // absolute path that names neither the file-system root nor a drive root, and is not
    // itself a link.
    static bool isRemovableGameDirectory(const QString &gameDir);

private:
    GameResourceManager() = default;
    std::atomic<bool> m_deleteEnabled{false};
};
