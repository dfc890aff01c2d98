#include "game/game-resource-manager.h"

#include "common/config/app-config.h"
#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/ui/root-context.h"

#include <platform/processes.h>
#include <platform/stop-points.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent>

#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Progress factors: the anti-cheat step counts whole, the files fill 90 %.
const float kAceFactor = 1.0f;
const float kFileFactor = 0.9f;

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

QString fromNative(const std::string &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// Where the game directory must never be: the launcher's root and its program directory
// (the home folder the policy takes itself).
platform::ProtectedPlaces protectedPlaces()
{
    platform::ProtectedPlaces places;
    places.launcherRoot = nativePath(qCommon::rootDirPath());
    places.programDir = nativePath(qCommon::appDirPath());
    return places;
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

bool GameResourceManager::DeleteGameResource(const QString &gameDir, QList<QString> reserved,
                                             const QString &aceRelativePath)
{
    // Opened and checked here, before the anti-cheat uninstall: the walk later works on this
    // very directory, whatever its path names by then.
    const platform::GameDirectory game = platform::GameDirectory::open(nativePath(gameDir), protectedPlaces());
    if (game.refusal() == platform::GameDirRefusal::Missing) {
        qWarning() << "the game resource is not exist: " << gameDir;
        return true;
    }
    if (game.refusal() != platform::GameDirRefusal::None) {
        // Far more than the game would go with it.
        qWarning() << "refusing to delete the game resource below:" << gameDir << "is"
                   << platform::refusalText(game.refusal());
        publishStep(DeleteStep::Type::Failed);
        return false;
    }
    platform::InstalledRecord record;
    std::string error;
    std::size_t skipped = 0;
    if (!game.readRecord(&record, &error, &skipped)) {
        // Without it nothing tells the game's files from the player's: nothing is removed.
        qWarning() << "refusing to delete the game resource below:" << gameDir << QString::fromStdString(error);
        publishStep(DeleteStep::Type::Failed);
        return false;
    }
    if (skipped > 0)
        qWarning() << "the record of the installed files names" << skipped << "places outside the game directory:"
                   << gameDir;
    m_processedCount = 0;
    m_publishedValue = -1.0;
    m_publishedText.clear();
    m_totalFileCount = CountFiles(QDir(gameDir));
    qInfo() << "game resources count: " << m_totalFileCount;
    publishStep(DeleteStep::Type::Deleting);
    UninstallGameACE(game, aceRelativePath);
    return DeleteGameResourceImpl(game, record, reserved);
}

void GameResourceManager::UninstallGameACE(const platform::GameDirectory &game, const QString &aceRelativePath)
{
    const QString named = fromNative(game.path()) + QLatin1Char('/') + aceRelativePath;
    // Only the game's own copy is run, through the handle it was opened by: a regular file
    // below the checked directory, never a program that a link or ".." leads to, nor one
    // swapped in at its path after the open.
    const int program = aceRelativePath.isEmpty() ? -1 : game.openProgram(nativePath(aceRelativePath));
    if (program < 0) {
        if (!aceRelativePath.isEmpty() && QFileInfo(named).isFile())
            qWarning() << "ACE-Setup64.exe lies outside the game directory, not run:" << named;
        else
            qWarning() << "ACE-Setup64.exe file is not exist." << named;
        return;
    }
    m_processedCount += static_cast<int>(m_totalFileCount * 0.1);
    updateProgress(kAceFactor);
    platform::stepPoint("game-removal-program-opened");
    qInfo().noquote() << QStringLiteral("started process %1.").arg(named);
    int exitCode = 0;
    int error = 0;
    const bool finished = platform::runProgramFile(program, nativePath(named), {"-q"}, kAceTimeoutMs, &exitCode, &error);
    ::close(program);
    if (!finished)
        qWarning() << "process run error." << std::strerror(error);
    qInfo() << "uninstall ace components..." << finished << exitCode;
}

bool GameResourceManager::DeleteGameResourceImpl(const platform::GameDirectory &game,
                                                 const platform::InstalledRecord &record,
                                                 const QList<QString> &reserved)
{
    if (DeleteFilesAndFoldersExcept(game, record, reserved)) {
        publishStep(DeleteStep::Type::Finish);
        return true;
    }
    qWarning() << "delete game resource failed：" << fromNative(game.path());
    publishStep(DeleteStep::Type::Failed);
    return false;
}

bool GameResourceManager::DeleteFilesAndFoldersExcept(const platform::GameDirectory &game,
                                                      const platform::InstalledRecord &record,
                                                      const QList<QString> &reserved)
{
    // The configuration's kept folders, on top of those every removal of the game keeps.
    platform::GameRemovalOptions options;
    for (const QString &entry : reserved)
        options.keptDirs.push_back(nativePath(entry));
    // Each file tried moves the progress; those that stay are logged below with the reason.
    options.onFile = [this](const std::string &, bool) { countHandledFile(); };
    const platform::GameRemovalReport report = platform::removeGameFiles(game, record, options);
    const QString root = fromNative(game.path());

    for (const std::string &kept : report.kept)
        qInfo() << "reserveFolder keep: " << fromNative(kept);
    for (const std::string &path : report.foreign)
        qInfo() << "not the game's, kept:" << fromNative(path);
    if (report.foreignCount > 0)
        qWarning() << "files and directories that are not the game's stay in" << root << ":" << report.foreignCount;
    for (const std::string &left : report.left)
        qWarning() << "delete file failed: " << fromNative(left);
    publishProgress(1.0, QStringLiteral("100%"));

    switch (report.outcome) {
    case platform::GameRemovalReport::Outcome::Removed:
        return true;
    case platform::GameRemovalReport::Outcome::Incomplete:
        qWarning() << "files of the game could not be removed:" << report.leftCount;
        return false;
    case platform::GameRemovalReport::Outcome::NothingRemoved:
        qWarning() << "nothing of the game was removed below:" << root;
        return false;
    }
    return false;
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
