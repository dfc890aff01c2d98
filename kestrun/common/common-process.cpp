#include "common-process.h"

#include "common/config/app-config.h"
#include "common-path.h"

#include <platform/outside-tools.h>
#include <platform/processes.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutexLocker>
#include <QProcess>
#include <QSet>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qCommon {

namespace {

const QString kFakeCloudGamePiece = QStringLiteral("@-FakeCloudGame");
// How long taskkill may take; a tool that hangs does not hold up its caller for ever.
constexpr int kTaskKillWaitMs = 30000;
const QString kGooglePlayPiece = QStringLiteral("@-GooglePC={googleplay}");

QString fileNameOf(const QString &entry)
{
    return entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
}

QString gameLaunchString(const QString &relative)
{
    return gameDirPath() + QLatin1Char('/') + relative;
}

QString mainLaunchString(const LaunchContext &context)
{
    QString text = gameLaunchString(AppConfig::instance()->gameConfig().mainExeRelativePath);
    if (context.fakeCloudGame)
        text += kFakeCloudGamePiece;
    return text;
}

// The launch string without "@-GooglePC={googleplay}" when the launcher has no arguments.
QString withoutEmptyGooglePlay(QString launchString, const LaunchContext &context)
{
    if (context.arguments.join(QLatin1Char(' ')).isEmpty() && launchString.contains(kGooglePlayPiece)) {
        launchString.remove(kGooglePlayPiece);
        qWarning() << "the param is empty, then remove -GooglePC";
    }
    return launchString;
}

// The platform's snapshot in Qt form; false with the error code when it cannot be taken.
bool takeSnapshot(std::vector<platform::ProcessEntry> *processes, int *error)
{
    *error = 0;
    return platform::listProcesses(processes, error);
}

// The module path of a process, read again the way the process is opened for querying;
// logs like the system's open and module-name failures.
bool moduleFileName(const platform::ProcessEntry &process, const QString &fileName, bool detailedOpenError,
                    QString *path)
{
    int error = 0;
    const std::string image = platform::processImagePath(process.pid, &error);
    if (image.empty()) {
        if (error == ENOENT) {
            qWarning() << "Failed to get module filename =>" << fileName;
        } else if (detailedOpenError) {
            qWarning() << "Failed to open process => name:" << fileName << "errorCode:" << error
                       << "message:" << QString::fromLocal8Bit(std::strerror(error));
        } else {
            qWarning() << "Failed to open process =>" << fileName;
        }
        return false;
    }
    *path = QString::fromStdString(image);
    return true;
}

// Whether a module path is game directory + "/" + entry. The plain native forms are
// compared exactly (letter case counts); a game directory reached through a symbolic
// link matches through the canonical path of the expected file.
bool isGameModule(const QString &gameDir, const QString &entry, const QString &modulePath)
{
    const QString expected = gameDir + QLatin1Char('/') + entry;
    if (QDir::toNativeSeparators(expected) == QDir::toNativeSeparators(modulePath))
        return true;
    const QString canonical = QFileInfo(expected).canonicalFilePath();
    return !canonical.isEmpty() && canonical == modulePath;
}

// Ends one process tree through the system's taskkill, waiting until it has ended. When
// the tool cannot run or does not end in time, the tree is ended directly, so the result is
// the same.
void runTaskKill(qint64 pid)
{
    const QString program = toolPath(QStringLiteral("taskkill"));
    QProcess process;
    process.start(program, {QStringLiteral("/F"), QStringLiteral("/T"), QStringLiteral("/pid"), QString::number(pid)});
    if (process.waitForStarted(kTaskKillWaitMs)) {
        process.closeWriteChannel();
        if (process.waitForFinished(kTaskKillWaitMs))
            return;
        qWarning() << "taskkill did not end in time:" << program << "ending the tree directly.";
        process.kill();
        process.waitForFinished(kTaskKillWaitMs);
    } else {
        qWarning() << "taskkill could not run:" << program << process.errorString() << "ending the tree directly.";
    }
    platform::killProcessTree(static_cast<int>(pid));
}

// Handed down by the application once it has read its channel.
std::atomic<bool> g_fakeCloudGameChannel{false};

} // namespace

void setFakeCloudGameChannel(bool fake)
{
    g_fakeCloudGameChannel = fake;
}

LaunchContext currentLaunchContext()
{
    LaunchContext context;
    context.pid = QCoreApplication::applicationPid();
    context.exePath = QCoreApplication::applicationFilePath();
    context.arguments = QCoreApplication::arguments().mid(1);
    context.fakeCloudGame = g_fakeCloudGameChannel;
    return context;
}

QString fillArgs(const QString &launchString, const LaunchContext &context)
{
    QString text = launchString;
    text.replace(QStringLiteral("{pid}"), QString::number(context.pid));
    text.replace(QStringLiteral("{name}"), QFileInfo(context.exePath).fileName());
    text.replace(QStringLiteral("{kestrunpath}"), QLatin1Char('"') + context.exePath + QLatin1Char('"'));
    const QString joined = context.arguments.join(QLatin1Char(' '));
    if (joined.isEmpty())
        text = withoutEmptyGooglePlay(text, context);
    else
        text.replace(QStringLiteral("{googleplay}"), QLatin1Char('"') + joined + QLatin1Char('"'));
    return text;
}

QString fillArgs(const QString &launchString)
{
    return fillArgs(launchString, currentLaunchContext());
}

GameCommand splitGameCommand(const QString &launchString, const LaunchContext &context)
{
    const QStringList pieces = withoutEmptyGooglePlay(launchString, context).split(QLatin1Char('@'), Qt::KeepEmptyParts);
    GameCommand command;
    command.program = pieces.value(0);
    const QString joined = context.arguments.join(QLatin1Char(' '));
    const QString pid = QString::number(context.pid);
    const QString name = QFileInfo(context.exePath).fileName();
    for (int i = 1; i < pieces.size(); ++i) {
        // The configuration is trusted: a piece is split like a command text. Empty pieces
        // and blank ones give no argument, as the one-string start always dropped them.
        const QStringList words = QProcess::splitCommand(pieces.at(i));
        for (QString word : words) {
            word.replace(QStringLiteral("{pid}"), pid);
            word.replace(QStringLiteral("{name}"), name);
            word.replace(QStringLiteral("{kestrunpath}"), context.exePath);
            if (!joined.isEmpty())
                word.replace(QStringLiteral("{googleplay}"), joined);
            command.arguments.append(word);
        }
    }
    return command;
}

GameCommand splitGameCommand(const QString &launchString)
{
    return splitGameCommand(launchString, currentLaunchContext());
}

QString gameMainExeCommand(const LaunchContext &context)
{
    return fillArgs(mainLaunchString(context), context);
}

QString gameMainExeCommand()
{
    return gameMainExeCommand(currentLaunchContext());
}

QString gameUpdateExeCommand()
{
    return fillArgs(gameLaunchString(AppConfig::instance()->gameConfig().updateExeRelativePath));
}

QString gameRepairExeCommand()
{
    return fillArgs(gameLaunchString(AppConfig::instance()->gameConfig().repairExeRelativePath));
}

QString gameMainExePath()
{
    const QString launchString = AppConfig::instance()->gameConfig().mainExeRelativePath;
    return gameDirPath() + QLatin1Char('/') + launchString.section(QLatin1Char('@'), 0, 0);
}

GameCommand gameMainExeLaunch(const LaunchContext &context)
{
    return splitGameCommand(mainLaunchString(context), context);
}

GameCommand gameMainExeLaunch()
{
    return gameMainExeLaunch(currentLaunchContext());
}

GameCommand gameUpdateExeLaunch()
{
    return splitGameCommand(gameLaunchString(AppConfig::instance()->gameConfig().updateExeRelativePath));
}

GameCommand gameRepairExeLaunch()
{
    return splitGameCommand(gameLaunchString(AppConfig::instance()->gameConfig().repairExeRelativePath));
}

QString buildGameLaunchArguments(const QString &program, const QStringList &arguments)
{
    const QString text = QLatin1Char('"') + program + QStringLiteral("\" ") + arguments.join(QLatin1Char(' '));
    qInfo() << "buildGameLaunchArguments:" << text;
    return text;
}

bool startDetachedProgram(const QString &program, const QStringList &arguments)
{
    if (!isFileExists(program)) {
        qWarning() << program << "does not exist.";
        return false;
    }
    qInfo() << "startDetachedProgram:" << program << arguments;
    qint64 pid = 0;
    const bool started = QProcess::startDetached(program, arguments, QString(), &pid);
    if (!started)
        qWarning() << "startDetachedProgram failed:" << program;
    return started;
}

QStringList restartArguments(const QStringList &applicationArguments)
{
    QStringList arguments = applicationArguments.mid(1);
    arguments << QString::fromLatin1(kRestartArgument);
    return arguments;
}

bool restartThroughBootstrapper()
{
    qInfo() << "restart app...";
    return startDetachedProgram(QDir::toNativeSeparators(bootstrapperPath()),
                                restartArguments(QCoreApplication::arguments()));
}

bool startProcessWaitForFinished(const QString &program, const QStringList &arguments, int timeoutMs)
{
    if (!isFileExists(program)) {
        qWarning() << program << "does not exist.";
        return false;
    }
    bool result = true;
    // Owned here and deleted on return: the calling thread (a pool thread) has no event
    // loop that would carry out a deferred deletion.
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    QProcess *raw = process.get();
    // Functor connections without a context object are direct: the handlers run on this
    // thread while it waits, so the result is settled before it is returned.
    QObject::connect(raw, &QProcess::started, [program] { qInfo() << "started process %s." << program; });
    // The process object is closed and deleted once the wait is over, not inside its own
    // signals.
    QObject::connect(raw, &QProcess::errorOccurred, [&result](QProcess::ProcessError error) {
        qWarning() << "process run error." << error;
        result = false;
    });
    QObject::connect(raw, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     [&result](int, QProcess::ExitStatus status) {
                         qInfo() << "process finished ." << status;
                         result = result && status == QProcess::NormalExit;
                     });
    raw->start(QIODevice::ReadWrite);
    if (!raw->waitForFinished(timeoutMs)) {
        qWarning() << "process running timeout.";
        raw->disconnect();
        raw->close();  // ends a program that still runs
        result = false;
    }
    raw->disconnect();
    raw->close();
    return result;
}

QMutex &processScanMutex()
{
    static QMutex mutex;
    return mutex;
}

bool isProcessExists(const QStringList &list, const QString &gameDir)
{
    if (list.isEmpty()) {
        qWarning() << "processNameList is empty.";
        return true;
    }
    QMutexLocker locker(&processScanMutex());
    std::vector<platform::ProcessEntry> processes;
    int error = 0;
    if (!takeSnapshot(&processes, &error)) {
        qWarning() << "isProcessExists CreateToolhelp32Snapshot failed, error =" << error;
        return false;
    }
    QSet<QString> found;
    for (const platform::ProcessEntry &process : processes) {
        const QString processName = QString::fromStdString(process.name);
        for (const QString &entry : list) {
            const QString fileName = fileNameOf(entry);
            if (fileName.compare(processName, Qt::CaseInsensitive) != 0)
                continue;
            QString modulePath;
            if (!moduleFileName(process, fileName, true, &modulePath))
                continue;
            if (isGameModule(gameDir, entry, modulePath)) {
                found.insert(entry);
                break;
            }
        }
        if (found.size() == list.size())
            break;
    }
    if (found.isEmpty()) {
        qDebug() << "check:" << list << "ret: false";
        return false;
    }
    const bool result = found.size() == list.size();
    qDebug() << "check:" << list << "ret:" << result << "list:" << found.values();
    return result;
}

bool isProcessExists(const QStringList &list)
{
    if (list.isEmpty())
        return isProcessExists(list, QString());
    return isProcessExists(list, gameDirPath());
}

void killProcessTree(qint64 pid)
{
    if (pid > 0)
        runTaskKill(pid);
}

void killAllGameProcess(const QStringList &list, const QString &gameDir)
{
    QMutexLocker locker(&processScanMutex());
    std::vector<platform::ProcessEntry> processes;
    int error = 0;
    if (!takeSnapshot(&processes, &error)) {
        qWarning() << "killAllGameProcess CreateToolhelp32Snapshot failed, error =" << error;
        return;
    }
    // Ordered by the entry text, the order of the kills.
    QMap<QString, qint64> running;
    for (const platform::ProcessEntry &process : processes) {
        const QString processName = QString::fromStdString(process.name);
        for (const QString &entry : list) {
            const QString fileName = fileNameOf(entry);
            if (fileName.compare(processName, Qt::CaseInsensitive) != 0)
                continue;
            QString modulePath;
            if (moduleFileName(process, fileName, false, &modulePath) && isGameModule(gameDir, entry, modulePath))
                running.insert(entry, process.pid);  // a later match replaces an earlier one
            break;  // the other entries are not tried for this process
        }
        if (!list.isEmpty() && running.size() == list.size())
            break;
    }
    if (running.isEmpty()) {
        qInfo() << "No running game found to close.";
        return;
    }
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        qInfo() << "start kill, pid:" << it.value() << "exe:" << it.key();
        runTaskKill(it.value());
    }
}

void killAllGameProcess()
{
    killAllGameProcess(AppConfig::instance()->gameConfig().ipcExes, gameDirPath());
}

bool isProcessElevated(quint32 pid)
{
    return platform::isProcessElevated(static_cast<int>(pid));
}

quint32 findProcessId(const QString &name)
{
    if (name.isEmpty())
        return 0;
    QMutexLocker locker(&processScanMutex());
    std::vector<platform::ProcessEntry> processes;
    int error = 0;
    if (!takeSnapshot(&processes, &error)) {
        qWarning() << "findProcessId CreateToolhelp32Snapshot failed, error =" << error;
        return 0;
    }
    for (const platform::ProcessEntry &process : processes) {
        if (name.compare(QString::fromStdString(process.name), Qt::CaseInsensitive) == 0)
            return static_cast<quint32>(process.pid);
    }
    return 0;
}

QString toolPath(const QString &windowsName)
{
    return QString::fromStdString(platform::toolPath(windowsName.toStdString()));
}

} // namespace qCommon
