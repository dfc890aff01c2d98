#include "game-resource-manager.h"

#include "qcommon.h"

#include <platform/remove-tree.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

namespace {

constexpr int kAceTimeoutMs = 10000;
const QDir::Filters kEntryFilter = QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot;

// A link is removed as a link: the removal never follows it out of the game directory.
bool removeEntry(const QFileInfo &entry)
{
    if (QFile::remove(entry.absoluteFilePath()))
        return true;
    qWarning() << "delete file failed：" << entry.absoluteFilePath();
    return false;
}

} // namespace

GameResourceManager &GameResourceManager::instance()
{
    static GameResourceManager manager;
    return manager;
}

bool GameResourceManager::isRemovableGameDirectory(const QString &gameDir)
{
    if (gameDir.trimmed().isEmpty())
        return false;
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:[/\\\\]*$"));
    if (driveRoot.match(gameDir).hasMatch())
        return false;
    if (!QDir::isAbsolutePath(gameDir) && !QRegularExpression(QStringLiteral("^[A-Za-z]:[/\\\\]")).match(gameDir).hasMatch())
        return false;
    const QString clean = QDir::cleanPath(gameDir);
    if (clean == QLatin1String("/") || QDir(clean).isRoot())
        return false;
    // A directory given as a link is not the game's own: removing through it would empty
    // whatever the link points at.
    if (QFileInfo(clean).isSymLink())
        return false;
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() || !QDir(canonical).isRoot();
}

bool GameResourceManager::CanDeleteGameResource(const QString &gameDir, const QStringList &executables)
{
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
                                             const QString &aceRelativePath)
{
    if (!isRemovableGameDirectory(gameDir)) {
        qWarning() << "refusing to delete the game directory:" << gameDir;
        return false;
    }
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    UninstallGameACE(gameDir, aceRelativePath);
    return DeleteGameResourceImpl(gameDir, keepList);
}

void GameResourceManager::UninstallGameACE(const QString &gameDir, const QString &aceRelativePath)
{
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return;
    }
    const QString program = gameDir + QLatin1Char('/') + aceRelativePath;
    if (aceRelativePath.isEmpty() || !QFileInfo(program).isFile()) {
        qWarning() << "ACE-Setup64.exe file is not exist." << program;
        return;
    }
    const bool finished = qCommon::startProcessWaitForFinished(program, {QStringLiteral("-q")}, kAceTimeoutMs);
    qInfo() << "uninstall ace components..." << finished;
}

bool GameResourceManager::DeleteGameResourceImpl(const QString &gameDir, const QStringList &keepList)
{
    const bool removed = DeleteFilesAndFoldersExcept(gameDir, keepList);
    if (!removed)
        qWarning() << "delete game resource failed：" << gameDir;
    return removed;
}

bool GameResourceManager::DeleteFilesAndFoldersExcept(const QString &root, const QStringList &keepList)
{
    if (!QFileInfo(root).isDir()) {
        qWarning() << "directory is not exist：" << root;
        return true;
    }
    QStringList existingKeeps;
    for (const QString &keep : keepList) {
        if (QFileInfo(QDir(root).filePath(keep)).isDir())
            existingKeeps.append(keep);
    }

    bool kept = false;
    QStringList toVisit{root};
    while (!toVisit.isEmpty()) {
        const QString directory = toVisit.takeLast();
        const QFileInfoList entries = QDir(directory).entryInfoList(kEntryFilter, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            if (!entry.isDir() || entry.isSymLink()) {
                removeEntry(entry);
                continue;
            }
            bool matched = false;
            for (const QString &keep : qAsConst(existingKeeps)) {
                bool exact = false;
                if (!isReservedPath(entry.absoluteFilePath(), root, keep, &exact))
                    continue;
                qInfo() << "reserveFolder keep: " << entry.absoluteFilePath();
                kept = true;
                matched = true;
                if (!exact)
                    toVisit.append(entry.absoluteFilePath());  // on the way to a kept folder
                break;
            }
            if (!matched && !DeleteDirectoryRecursive(entry.absoluteFilePath()))
                qWarning() << "delete directory recursive failed：" << entry.absoluteFilePath();
        }
    }
    if (!kept && !QDir().rmdir(root))
        qWarning() << "failed to delete dir: " << root;
    return true;
}

bool GameResourceManager::isReservedPath(const QString &entryPath, const QString &root, const QString &keepEntry,
                                         bool *exact)
{
    const QString keptPath = QDir::cleanPath(QDir(root).absoluteFilePath(keepEntry));
    const QString entry = QDir::cleanPath(QDir(entryPath).absolutePath());
    if (keptPath == entry) {
        if (exact)
            *exact = true;
        return true;
    }
    return keptPath.startsWith(entry);
}

bool GameResourceManager::DeleteDirectoryRecursive(const QString &directory)
{
    const QFileInfo info(directory);
    if (info.isSymLink()) {
        removeEntry(info);
        return true;
    }
    if (!info.isDir())
        return true;
    // The never-follow removal: a link met on the way goes as a link, and a level swapped
    // for a link while the removal runs is not entered.
    int error = 0;
    const bool removed = platform::removeDirectoryTree(
        QFile::encodeName(directory).toStdString(), &error, [](const std::string &path, bool gone) {
            if (!gone)
                qWarning() << "delete file failed：" << QFile::decodeName(path.c_str());
        });
    if (!removed)
        qWarning() << "failed to delete dir: " << directory << error;
    return true;
}
