#include "game/game-resource-manager.h"

#include "common/config/app-config.h"
#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/ui/root-context.h"

#include <platform/remove-tree.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent>

#include <cmath>
#include <cstring>

namespace {

// Every entry of a directory, hidden ones too. System brings broken links into the list,
// so that they are removed like the other links; sockets and pipes it brings are left alone.
const QDir::Filters kAllEntries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;

// Progress factors: the anti-cheat step counts whole, the files fill 90 %.
const float kAceFactor = 1.0f;
const float kFileFactor = 0.9f;

// A directory that is not a link: the only kind the deletion ever descends into.
bool isRealDirectory(const QFileInfo &entry)
{
    return entry.isDir() && !entry.isSymLink();
}

// A deletion root the walk may empty: an absolute path below the file-system root.
bool isDeletableRoot(const QString &dir)
{
    if (dir.trimmed().isEmpty() || !QDir::isAbsolutePath(dir))
        return false;
    return !QDir(QDir::cleanPath(dir)).isRoot();
}

// The launcher's own files in the game directory, removed with the game: the package mark,
// the launcher's version for the game, and the record of installed files last of all.
const char *const kLauncherFiles[] = {"product.db", "productVersion.json"};
// The launcher's download cache in the game directory, removed whole.
const QLatin1String kDownloadCacheName("DownloadCache");
// How many files that are not the game's are logged one by one.
const int kForeignLogLimit = 50;

// Whether the path is exactly one of the reserved directories (a link kept in their place).
bool namesReservedDir(const QString &path, const QString &root, const QStringList &reservedDirs)
{
    for (const QString &keep : reservedDirs) {
        bool exact = false;
        if (GameResourceManager::IsReserveFolder(path, root, keep, exact) && exact)
            return true;
    }
    return false;
}

} // namespace

GameResourceManager::GameResourceManager(QObject *parent)
    : QObject(parent)
{
    RootContext::instance()->setContextProperty(QStringLiteral("deleteManager"), this);
}

GameResourceManager::~GameResourceManager()
{
    // The worker uses this object to the end: it must be done before the object goes. Its
    // posted property changes die with the object.
    waitForFinished();
}

// --- properties -----------------------------------------------------------------------

void GameResourceManager::setDeleteStep(DeleteStep::Type step)
{
    if (m_deleteStep == step)
        return;
    m_deleteStep = step;
    emit deleteStepChanged();
}

void GameResourceManager::setProgressValue(double value)
{
    // NaN compares unequal to everything, so it always counts as a change.
    if (m_progressValue == value)
        return;
    m_progressValue = value;
    emit progressValueChanged();
}

void GameResourceManager::setProgressText(const QString &text)
{
    if (m_progressText == text)
        return;
    m_progressText = text;
    emit progressTextChanged();
}

void GameResourceManager::setContentMsgText(const QString &text)
{
    if (m_contentMsgText == text)
        return;
    m_contentMsgText = text;
    emit contentMsgTextChanged();
}

template <typename Change>
void GameResourceManager::publish(Change change)
{
    if (QThread::currentThread() == thread()) {
        change();
        return;
    }
    // Queued events of one sender reach the object in the order they were posted.
    QMetaObject::invokeMethod(this, std::move(change), Qt::QueuedConnection);
}

void GameResourceManager::publishStep(DeleteStep::Type step)
{
    publish([this, step] { setDeleteStep(step); });
}

void GameResourceManager::publishProgress(double value, const QString &text)
{
    // Most files change neither the tenth nor the percent: only changes are posted, so a
    // large game does not flood the main thread with events.
    if (value == m_publishedValue && text == m_publishedText)
        return;
    m_publishedValue = value;
    m_publishedText = text;
    publish([this, value, text] {
        setProgressValue(value);
        setProgressText(text);
    });
}

void GameResourceManager::updateProgress(float factor)
{
    if (m_totalFileCount <= 0) {
        // Nothing counted (no files, or only hidden ones): nothing to show until the end.
        publishProgress(0.0, QStringLiteral("0%"));
        return;
    }
    const float processed = static_cast<float>(m_processedCount);
    const float total = static_cast<float>(m_totalFileCount);
    // Hidden files are deleted but not counted, so the count can pass the total: the
    // progress may pass 0.9 early, but never shows more than the whole.
    const float fraction = qMin(processed * factor / total, 1.0f);
    const double value = QString::number(fraction, 'f', 1).toDouble();
    const QString text = QString::number(qMin(processed * factor * 100.0f / total, 100.0f), 'f', 0) + QLatin1Char('%');
    publishProgress(value, text);
}

void GameResourceManager::countHandledFile()
{
    ++m_processedCount;
    updateProgress(kFileFactor);
}

// --- the checks -----------------------------------------------------------------------

bool GameResourceManager::IsGameRunning()
{
    return qCommon::isProcessExists(qCommon::AppConfig::instance()->gameConfig().ipcExes);
}

bool GameResourceManager::CanDeleteGameResource(const QString &gameDir)
{
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    if (IsGameRunning()) {
        qWarning() << "Game Is Running Close And Try Again";
        return false;
    }
    return true;
}

int GameResourceManager::CountFiles(const QDir &dir)
{
    int count = dir.entryList({QStringLiteral("*")}, QDir::Files).size();
    // Links to directories are not followed: the deletion removes them as links, and a
    // link to a parent would never end the count.
    const QStringList subDirs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : subDirs)
        count += CountFiles(QDir(dir.filePath(name)));
    return count;
}

bool GameResourceManager::IsReserveFolder(const QString &path, const QString &root, const QString &reservedEntry,
                                          bool &exact)
{
    const QString keep = QDir::cleanPath(QDir(root).absoluteFilePath(reservedEntry));
    const QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (keep == current) {
        exact = true;
        return true;
    }
    return keep.startsWith(current, Qt::CaseSensitive);
}

// --- the deletion ---------------------------------------------------------------------

bool GameResourceManager::start(const QString &gameDir, const QStringList &reserved, const QString &aceRelativePath)
{
    if (isRunning()) {
        qWarning() << "a game resource deletion is running already.";
        return false;
    }
    auto *watcher = new QFutureWatcher<bool>(this);
    m_watcher = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const bool success = watcher->future().resultCount() > 0 && watcher->result();
        watcher->deleteLater();
        emit deletionFinished(success);
    });
    // Copies only: the caller's strings may be gone before the worker reads them.
    const QString dir = gameDir;
    const QList<QString> keep = reserved;
    const QString ace = aceRelativePath;
    watcher->setFuture(QtConcurrent::run([this, dir, keep, ace] { return DeleteGameResource(dir, keep, ace); }));
    return true;
}

bool GameResourceManager::isRunning() const
{
    return m_watcher && m_watcher->isRunning();
}

void GameResourceManager::waitForFinished()
{
    if (m_watcher)
        m_watcher->waitForFinished();
}

QString GameResourceManager::DeletionRefusal(const QString &gameDir)
{
    if (!isDeletableRoot(gameDir))
        return QStringLiteral("an empty, relative or root directory");
    const QFileInfo info(gameDir);
    const QString clean = QDir::cleanPath(info.absoluteFilePath());
    // Every removal below goes by this path: none may lead elsewhere through a link.
    if (info.isSymLink() || info.canonicalFilePath() != clean)
        return QStringLiteral("a link, or reached through one");
    const QString home = QDir::homePath();
    for (const QString &place : {home, QFileInfo(home).canonicalFilePath()}) {
        if (!place.isEmpty() && qCommon::isSameOrInsideDir(place, clean))
            return QStringLiteral("the home folder or a folder holding it");
    }
    const QString launcherRoot = qCommon::rootDirPath();
    for (const QString &place : {launcherRoot, QFileInfo(launcherRoot).canonicalFilePath()}) {
        if (!place.isEmpty() && qCommon::isSameOrInsideDir(place, clean))
            return QStringLiteral("the launcher root or a folder holding it");
    }
    const QString appDir = qCommon::appDirPath();
    if (qCommon::isSameOrInsideDir(clean, appDir) || qCommon::resolvesInsideDir(clean, appDir))
        return QStringLiteral("inside the launcher's program directory");
    return QString();
}

bool GameResourceManager::DeleteGameResource(const QString &gameDir, QList<QString> reserved,
                                             const QString &aceRelativePath)
{
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    const QString refusal = DeletionRefusal(gameDir);
    if (!refusal.isEmpty()) {
        // Far more than the game would go with it.
        qWarning() << "refusing to delete the game resource below:" << gameDir << "is" << refusal;
        publishStep(DeleteStep::Type::Failed);
        return false;
    }
    QString error;
    if (!qCommon::readInstalledFiles(gameDir, &m_installed, &error)) {
        // Without it nothing tells the game's files from the player's: nothing is removed.
        qWarning() << "refusing to delete the game resource below:" << gameDir << error;
        publishStep(DeleteStep::Type::Failed);
        return false;
    }
    m_processedCount = 0;
    m_foreignCount = 0;
    m_publishedValue = -1.0;
    m_publishedText.clear();
    m_totalFileCount = CountFiles(QDir(gameDir));
    qInfo() << "game resources count: " << m_totalFileCount;
    publishStep(DeleteStep::Type::Deleting);
    UninstallGameACE(gameDir, aceRelativePath);
    return DeleteGameResourceImpl(gameDir, reserved);
}

void GameResourceManager::UninstallGameACE(const QString &gameDir, const QString &aceRelativePath)
{
    if (!qCommon::isFileExists(gameDir)) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return;
    }
    const QString setup = gameDir + QLatin1Char('/') + aceRelativePath;
    if (aceRelativePath.isEmpty() || !QFileInfo(setup).isFile()) {
        qWarning() << "ACE-Setup64.exe file is not exist." << setup;
        return;
    }
    if (!qCommon::resolvesInsideDir(setup, gameDir)) {
        // Only the game's own copy is run, never a program a link or ".." leads to.
        qWarning() << "ACE-Setup64.exe lies outside the game directory, not run:" << setup;
        return;
    }
    m_processedCount += static_cast<int>(m_totalFileCount * 0.1);
    updateProgress(kAceFactor);
    const bool finished = qCommon::startProcessWaitForFinished(setup, {QStringLiteral("-q")}, kAceTimeoutMs);
    qInfo() << "uninstall ace components..." << finished;
}

bool GameResourceManager::DeleteGameResourceImpl(const QString &gameDir, const QList<QString> &reserved)
{
    if (DeleteFilesAndFoldersExcept(gameDir, reserved)) {
        publishStep(DeleteStep::Type::Finish);
        return true;
    }
    qWarning() << "delete game resource failed：" << gameDir;
    publishStep(DeleteStep::Type::Failed);
    return false;
}

bool GameResourceManager::isGameFile(const QString &relative) const
{
    if (m_installed.files.contains(relative))
        return true;
    for (const char *name : kLauncherFiles) {
        if (relative == QLatin1String(name))
            return true;
    }
    return false;
}

void GameResourceManager::keepForeign(const QString &path)
{
    if (++m_foreignCount <= kForeignLogLimit)
        qInfo() << "not the game's, kept:" << path;
}

bool GameResourceManager::DeleteFilesAndFoldersExcept(const QString &root, const QList<QString> &reserved)
{
    if (!qCommon::isFileExists(root)) {
        qWarning() << "directory is not exist：" << root;
        return true;
    }
    // Only reserved entries that are directories count; a file of that name goes like any other.
    QStringList reservedDirs;
    for (const QString &entry : reserved) {
        if (QFileInfo(QDir(root).absoluteFilePath(entry)).isDir())
            reservedDirs.append(entry);
    }

    const QDir rootDir(root);
    const QString record = qCommon::installedRecordPath(root);
    bool keptAny = false;
    int removed = 0;
    int failures = 0;
    // The game's directories entered, each after its parent.
    QStringList entered;
    QStringList queue{root};
    while (!queue.isEmpty()) {
        const QString current = queue.takeFirst();
        const QFileInfoList entries = QDir(current).entryInfoList(kAllEntries, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            const QString path = entry.absoluteFilePath();
            const QString relative = rootDir.relativeFilePath(path);
            if (path == record)
                continue;  // the last to go
            if (isRealDirectory(entry)) {
                bool matched = false;
                for (const QString &keep : qAsConst(reservedDirs)) {
                    bool exact = false;
                    if (!IsReserveFolder(path, root, keep, exact))
                        continue;
                    qInfo() << "reserveFolder keep: " << path;
                    keptAny = true;
                    matched = true;
                    if (!exact)
                        queue.append(path);  // on the way to a reserved directory: stays
                    break;
                }
                if (matched)
                    continue;
                if (relative == kDownloadCacheName) {
                    // The launcher's own download cache goes whole.
                    if (DeleteDirectoryRecursive(path)) {
                        ++removed;
                    } else {
                        qWarning() << "delete directory recursive failed：" << path;
                        ++failures;
                    }
                } else if (m_installed.dirs.contains(relative)) {
                    queue.append(path);
                    entered.append(path);
                } else {
                    keepForeign(path);
                }
            } else if (entry.isSymLink() || entry.isFile()) {
                if (entry.isSymLink() && namesReservedDir(path, root, reservedDirs)) {
                    qInfo() << "reserveFolder keep: " << path;
                    keptAny = true;
                    continue;
                }
                if (!isGameFile(relative)) {
                    keepForeign(path);
                    continue;
                }
                // A link is removed as a link, whatever it points at.
                if (QFile::remove(path)) {
                    ++removed;
                } else {
                    qWarning() << "delete file failed: " << path;
                    ++failures;
                }
                countHandledFile();
            } else {
                keepForeign(path);  // a socket, a pipe
            }
        }
    }

    // The game's directories left empty, deepest first; one still holding something stays.
    const QDir::Filters anything = kAllEntries;
    for (auto it = entered.crbegin(); it != entered.crend(); ++it) {
        if (!QDir(*it).isEmpty(anything))
            continue;
        if (QDir().rmdir(*it)) {
            ++removed;
        } else {
            qWarning() << "failed to delete dir: " << *it;
            ++failures;
        }
    }
    if (m_foreignCount > 0)
        qWarning() << "files and directories that are not the game's stay in" << root << ":" << m_foreignCount;

    // The record goes once nothing of what it names is left to remove.
    if (failures == 0 && !QFile::remove(record))
        qWarning() << "delete file failed: " << record;
    if (!keptAny && failures == 0 && QDir(root).isEmpty(anything) && !QDir().rmdir(root))
        qWarning() << "failed to delete dir: " << root;
    publishProgress(1.0, QStringLiteral("100%"));

    if (failures > 0) {
        qWarning() << "files of the game could not be removed:" << failures;
        return false;
    }
    if (removed == 0) {
        qWarning() << "nothing of the game was removed below:" << root;
        return false;
    }
    return true;
}

bool GameResourceManager::DeleteDirectoryRecursive(const QString &dir)
{
    if (!qCommon::isFileExists(dir))
        return true;
    // The tree is removed without following any link in it (each level opened relative to
    // its parent): a link to a directory elsewhere goes, its target stays.
    int error = 0;
    const bool removed = platform::removeDirectoryTree(
        QFile::encodeName(dir).toStdString(), &error, [this](const std::string &path, bool gone) {
            if (!gone)
                qWarning() << "delete file failed: " << QFile::decodeName(path.c_str());
            countHandledFile();
        });
    if (!removed)
        qWarning() << "failed to delete dir: " << dir << std::strerror(error);
    return removed;
}

void registerGameResourceTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<DeleteStep>("com.ui", 1, 0, "DeleteStep");
    qRegisterMetaType<DeleteStep::Type>("DeleteStep::Type");
}
