#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

namespace qCommon {

// What the launch strings carry of the running launcher.
struct LaunchContext
{
    qint64 pid = 0;
    QString exePath;        // full path of the launcher's executable, Qt form
    QStringList arguments;  // the launcher's own arguments, the program excluded
    bool fakeCloudGame = false;
};

// The running launcher's context: its process, its arguments and whether its channel is
// the fake cloud game one, as the application set it.
LaunchContext currentLaunchContext();
// Set by the application once it has read its channel (false until then).
void setFakeCloudGameChannel(bool fake);

// A program and its arguments, ready for a start with an argument list.
struct GameCommand
{
    QString program;
    QStringList arguments;
};

// Launch strings: "<program relative to the game directory>@<argument>@<argument>...",
// with the placeholders {pid}, {name}, {kestrunpath} and {googleplay} in the arguments.

// The filled launch strings with the game directory in front, as text (for logs). The
// main one ends in "@-FakeCloudGame" in the fake-cloud-game channel.
QString gameMainExeCommand();
QString gameMainExeCommand(const LaunchContext &context);
QString gameUpdateExeCommand();
QString gameRepairExeCommand();
// Game directory + "/" + the program of the main launch string.
QString gameMainExePath();

// The launch string with the placeholders replaced, as text.
QString fillArgs(const QString &launchString);
QString fillArgs(const QString &launchString, const LaunchContext &context);

// Turns a launch string (game directory in front, placeholders not yet filled) into a
// program and an argument list. The configured pieces are split the way the one-string
// process start splits a command text; the placeholder values are put into the finished
// arguments as they are, so no value (the launcher's own arguments come from outside) can
// add, remove or split arguments. Empty pieces give no argument.
GameCommand splitGameCommand(const QString &launchString, const LaunchContext &context);
GameCommand splitGameCommand(const QString &launchString);

// The three launch strings of the configuration as program and arguments.
GameCommand gameMainExeLaunch();
GameCommand gameMainExeLaunch(const LaunchContext &context);
GameCommand gameUpdateExeLaunch();
GameCommand gameRepairExeLaunch();

// The command text for the log: the quoted program, one blank, the arguments joined by blanks.
QString buildGameLaunchArguments(const QString &program, const QStringList &arguments);

// Starts a program detached, with its arguments as a list; whether it started.
bool startDetachedProgram(const QString &program, const QStringList &arguments);

// Appended to the launcher's own arguments when it restarts through the bootstrapper.
inline constexpr const char *kRestartArgument = "--RestartLauncher";
// The bootstrapper's arguments for a restart: the launcher's own (the program left out)
// with "--RestartLauncher" at the end, each kept as one argument.
QStringList restartArguments(const QStringList &applicationArguments);
// Starts the bootstrapper of the launcher root detached with the restart arguments of this
// program; whether it started. The caller then ends the launcher: the bootstrapper waits
// for it before it starts the newest version.
bool restartThroughBootstrapper();

// Runs a program and waits at most timeoutMs; true when it ended normally (any exit code).
// A program still running at the limit is ended. Runs its handlers on the calling thread.
bool startProcessWaitForFinished(const QString &program, const QStringList &arguments, int timeoutMs);

// Whether every listed executable (relative to the game directory) runs from the game
// directory. An empty list gives true.
bool isProcessExists(const QStringList &list);
bool isProcessExists(const QStringList &list, const QString &gameDir);

// Ends a process and its whole tree ("taskkill /F /T /pid"); nothing for pid <= 0.
void killProcessTree(qint64 pid);

// Ends every running process of the configuration's game executables, with its tree.
void killAllGameProcess();
void killAllGameProcess(const QStringList &list, const QString &gameDir);

// The one lock around process snapshots and the kills that follow them.
QMutex &processScanMutex();

// Whether the process runs with administrator rights.
bool isProcessElevated(quint32 pid);

// Id of the first process whose executable file name equals the name (any letter case);
// 0 when none.
quint32 findProcessId(const QString &name);

// Absolute path of an outside tool by its Windows name ("7za.exe", "taskkill", ...).
QString toolPath(const QString &windowsName);

} // namespace qCommon
