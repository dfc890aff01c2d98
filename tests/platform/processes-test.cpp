// Processes from /proc, tree kill, starts with argument lists, the outside-tool table.
// The test program doubles as its own helper child ("--helper ..."), so every process the
// tests look at is a real one with a known executable.

#include "test-env.h"

#include <platform/outside-tools.h>
#include <platform/processes.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Opens and closes the file for each line, so the line is written out before the call returns and
// other processes can read it. Append mode lets the processes of a tree share one file.
void appendLine(const char *path, const std::string &line)
{
    FILE *file = std::fopen(path, "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", line.c_str());
    std::fclose(file);
}

// --helper sleep <ms> | exit <code> | tree <file> <depth> | record <file> <args...>
int runHelper(int argc, char *argv[])
{
    const std::string what = argc > 2 ? argv[2] : "";
    if (what == "sleep") {
        sleepMs(std::atoi(argv[3]));
        return 0;
    }
    if (what == "exit")
        return std::atoi(argv[3]);
    if (what == "tree") {
        // root -> child -> grandchild ..., each writes its pid and stays.
        int depth = std::atoi(argv[4]);
        // With depth 3, the root writes its pid and forks with depth 2, the child with 1, the
        // grandchild with 0, and the last process writes and stops: four lines. Each pid is
        // written before the fork, so the file lists ancestors before descendants. A failed fork
        // returns -1 and also ends the loop.
        for (;;) {
            appendLine(argv[3], std::to_string(::getpid()));
            if (depth-- <= 0)
                break;
            const pid_t child = ::fork();
            if (child != 0)
                break;  // the parent stays below; the child goes on down
        }
        for (;;)
            sleepMs(1000);
    }
    if (what == "record") {
        // The first line holds the process's own pid and its parent's, which lets the test compare
        // the reported pid and see that the process is detached.
        std::string line = std::to_string(::getpid()) + " " + std::to_string(::getppid());
        appendLine(argv[3], line);
        // Index 4 is the first argument after the program, "--helper", "record" and the file. The
        // "arg:" prefix keeps an empty argument visible, since readLines() drops empty lines.
        for (int i = 4; i < argc; ++i)
            appendLine(argv[3], std::string("arg:") + argv[i]);
        char cwd[4096] = {0};
        if (::getcwd(cwd, sizeof cwd))
            appendLine(argv[3], std::string("cwd:") + cwd);
        // Written last: a reader that finds this line knows that all the others are there.
        appendLine(argv[3], "done");
        // Stays long enough for the test to look at the process and end it, yet goes away by
        // itself if the test stops early.
        sleepMs(20000);
        return 0;
    }
    return 100;
}

std::string selfPath()
{
    return QCoreApplication::applicationFilePath().toStdString();
}

QStringList readLines(const QString &path)
{
    QFile file(path);
    // A missing file gives an empty list, so tests can poll before the helper has created it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Starts the helper as a child of this process; returns its pid.
pid_t startHelper(const std::vector<std::string> &arguments)
{
    std::vector<std::string> all{selfPath(), "--helper"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // The pointers refer to the strings in all, so they are collected only after the last
    // insertion; growing the vector later would leave them dangling.
    for (std::string &item : all)
        argv.push_back(&item[0]);
    argv.push_back(nullptr);
    // The argument array is complete before the fork, so the child only has to call execv(), or
    // _exit(127) if that fails. The caller gets the pid, or -1, and must reap the child with
    // waitpid().
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// The child runs the helper (a forked copy of this test has the same executable before
// its exec, but the test's command line and signal handlers).
bool runsHelper(int pid)
{
    // False as long as the process cannot be read or still shows the command line of the test, so
    // it can be polled until the exec has happened.
    platform::ProcessEntry entry;
    return platform::readProcess(pid, &entry) && entry.commandLine.size() > 1 && entry.commandLine[1] == "--helper";
}

// The result points into the caller's vector and is valid only until that vector is changed or
// filled again.
const platform::ProcessEntry *findEntry(const std::vector<platform::ProcessEntry> &all, int pid)
{
    for (const auto &entry : all) {
        if (entry.pid == pid)
            return &entry;
    }
    return nullptr;
}

} // namespace

class ProcessesTest : public QObject
{
    Q_OBJECT

private slots:
    void snapshotDescribesRunningProcesses()
    {
        const pid_t child = startHelper({"sleep", "20000"});
        QVERIFY(child > 0);
        std::vector<platform::ProcessEntry> all;
        // The child's exec may not have happened yet: wait until it shows its own image.
        QTRY_VERIFY_WITH_TIMEOUT((platform::listProcesses(&all), findEntry(all, child)
                                  && findEntry(all, child)->commandLine.size() == 4),
                                 10000);
        QVERIFY(std::is_sorted(all.begin(), all.end(),
                               [](const auto &a, const auto &b) { return a.pid < b.pid; }));

        const platform::ProcessEntry *self = findEntry(all, ::getpid());
        QVERIFY(self);
        QCOMPARE(self->imagePath, selfPath());
        QCOMPARE(self->parentPid, static_cast<int>(::getppid()));
        QCOMPARE(QString::fromStdString(self->name), QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // Start times are wall-clock milliseconds. One second of slack allows for rounding, and
        // the lower bound of one hour would catch a value given in seconds or counted from boot.
        QVERIFY(self->startTimeMs <= QDateTime::currentMSecsSinceEpoch() + 1000);
        QVERIFY(self->startTimeMs > QDateTime::currentMSecsSinceEpoch() - 3600 * 1000);

        const platform::ProcessEntry *entry = findEntry(all, child);
        QCOMPARE(entry->parentPid, static_cast<int>(::getpid()));
        QCOMPARE(entry->imagePath, selfPath());
        QCOMPARE(entry->commandLine, (std::vector<std::string>{selfPath(), "--helper", "sleep", "20000"}));
        // Equal times are allowed, because the clock behind them may be too coarse to tell parent
        // and child apart.
        QVERIFY(entry->startTimeMs >= self->startTimeMs);
        QCOMPARE(platform::processImagePath(child), selfPath());
        QVERIFY(platform::processExists(child));

        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        QVERIFY(!platform::processExists(child));
        int error = 0;
        QVERIFY(platform::processImagePath(child, &error).empty());
        QCOMPARE(error, ESRCH);
    }

    void zombiesAreLeftOut()
    {
        const pid_t child = startHelper({"exit", "0"});
        // Not reaped yet: a zombie, which has no executable any more.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::processExists(child), 10000);
        std::vector<platform::ProcessEntry> all;
        QVERIFY(platform::listProcesses(&all));
        QVERIFY(!findEntry(all, child));
        // Reaped only now: success shows that the pid was still this test's zombie during the
        // checks above, and not simply gone.
        QVERIFY(::waitpid(child, nullptr, 0) == child);
    }

    void killTreeEndsEveryDescendant()
    {
        TestEnv env;
        const QString pidFile = env.path() + QStringLiteral("/tree.txt");
        const pid_t root = startHelper({"tree", pidFile.toStdString(), "3"});
        // Depth 3 makes four processes, the root included. Waiting for all four lines ensures that
        // the tree is complete before it is listed and killed.
        QTRY_COMPARE_WITH_TIMEOUT(readLines(pidFile).size(), 4, 10000);
        std::vector<int> members;
        for (const QString &line : readLines(pidFile))
            members.push_back(line.toInt());
        // Holds because the root writes its pid before it forks.
        QCOMPARE(members.front(), static_cast<int>(root));

        std::vector<int> tree = platform::processTree(root);
        // Both lists are sorted, so the test checks which processes are in the tree and not the
        // order in which they are returned.
        std::sort(tree.begin(), tree.end());
        std::vector<int> expected = members;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(tree, expected);

        // An unrelated sibling survives.
        const pid_t bystander = startHelper({"sleep", "20000"});
        QTRY_VERIFY_WITH_TIMEOUT(runsHelper(bystander), 10000);

        QVERIFY(platform::killProcessTree(root));
        // Gone when the call returns: the root is this test's zombie, the rest are reaped.
        for (const int pid : members)
            QVERIFY2(!platform::processExists(pid), qPrintable(QString::number(pid)));
        QVERIFY(platform::processExists(bystander));
        ::waitpid(root, nullptr, 0);
        ::kill(bystander, SIGKILL);
        ::waitpid(bystander, nullptr, 0);

        int error = 0;
        // The root has been reaped by now, so its pid names no process and the call must fail with
        // ESRCH.
        QVERIFY(!platform::endProcess(root, true, true, 1000, &error));
        QCOMPARE(error, ESRCH);
    }

    void endWithoutForceAsksTheProcessToEnd()
    {
        const pid_t child = startHelper({"sleep", "20000"});
        // Until its exec the child still has the signal handlers of the test program. The exec
        // resets them to the default, so the SIGTERM below really ends the process and shows in
        // its status.
        QTRY_VERIFY_WITH_TIMEOUT(runsHelper(child), 10000);
        QVERIFY(platform::endProcess(child, false, false));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGTERM);
    }

    void detachedStartPassesTheArgumentsAsTheyAre()
    {
        TestEnv env;
        const QString file = env.path() + QStringLiteral("/record.txt");
        int pid = 0;
        int error = -1;
        // These arguments would change if they were joined into one command line and split again:
        // a blank, quotes around text that looks like an option, an empty argument and an equals
        // sign.
        const std::vector<std::string> arguments{"--helper", "record", file.toStdString(), "two words",
                                                 "x\" -Evil \"", "", "-a=b"};
        QVERIFY(platform::startDetached(selfPath(), arguments, env.path().toStdString(), &pid, &error));
        QCOMPARE(error, 0);
        QVERIFY(pid > 0);
        QTRY_VERIFY_WITH_TIMEOUT(readLines(file).contains(QStringLiteral("done")), 10000);
        const QStringList lines = readLines(file);
        const QStringList first = lines.value(0).split(QLatin1Char(' '));
        QCOMPARE(first.value(0).toInt(), pid);
        QVERIFY(first.value(1).toInt() != static_cast<int>(::getpid()));  // not this process's child
        QCOMPARE(lines.mid(1, 4), (QStringList{QStringLiteral("arg:two words"), QStringLiteral("arg:x\" -Evil \""),
                                               QStringLiteral("arg:"), QStringLiteral("arg:-a=b")}));
        // getcwd() returns a path without symbolic links, so the expected path has to be resolved
        // in the same way.
        QCOMPARE(lines.value(5), QStringLiteral("cwd:") + QFileInfo(env.path()).canonicalFilePath());
        // The detached helper is not a child of this test and cannot be reaped here; it is ended
        // explicitly and not left to its 20 seconds.
        QVERIFY(platform::killProcessTree(pid));

        // "runas" is a plain start; unknown verbs are refused.
        QVERIFY(platform::shellExecute("runas", "/bin/true", {}, std::string(), &pid, &error));
        QVERIFY(!platform::shellExecute("print", "/bin/true", {}, std::string(), &pid, &error));
        QCOMPARE(error, EINVAL);
    }

    void failedStartsReportTheReason_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("expected");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/program") << ENOENT;
        // A placeholder: the path of the environment is known only inside the test, which replaces
        // it with a newly written text file.
        QTest::newRow("not executable") << QStringLiteral("@file") << EACCES;
        // Bare names are never looked up in a search path or the current directory.
        QTest::newRow("bare name") << QStringLiteral("true") << ENOENT;
    }

    void failedStartsReportTheReason()
    {
        QFETCH(QString, program);
        QFETCH(int, expected);
        TestEnv env;
        // Without any execute bit a file cannot be run, not even by root.
        if (program == QLatin1String("@file"))
            program = TestEnv::writeFile(env.path() + QStringLiteral("/plain.txt"), "not a program");
        // Both start with values that the call must change: a failed start sets pid to 0 and error
        // to the reason. The two other ways to start a program must then report the same reason.
        int pid = -1, error = 0;
        QVERIFY(!platform::startDetached(program.toStdString(), {}, std::string(), &pid, &error));
        QCOMPARE(error, expected);
        QCOMPARE(pid, 0);
        int exitCode = -1;
        error = 0;
        QVERIFY(!platform::runProcess(program.toStdString(), {}, 5000, &exitCode, &error));
        QCOMPARE(error, expected);
        platform::Child child;
        error = 0;
        QVERIFY(!platform::spawnChild(program.toStdString(), {}, &child, &error));
        QCOMPARE(error, expected);
        QCOMPARE(child.pid, -1);
    }

    void runProcessWaitsOrEndsTheChild()
    {
        int exitCode = -1, error = -1;
        QVERIFY(platform::runProcess(selfPath(), {"--helper", "exit", "7"}, 20000, &exitCode, &error));
        QCOMPARE(exitCode, 7);
        QCOMPARE(error, 0);

        QElapsedTimer clock;
        clock.start();
        // The helper would sleep for 60 seconds, and the call gives up after 300 ms. The bound of
        // 30 seconds below shows that it did not wait for the helper to finish, with room for a
        // slow machine.
        QVERIFY(!platform::runProcess(selfPath(), {"--helper", "sleep", "60000"}, 300, &exitCode, &error));
        QCOMPARE(error, ETIMEDOUT);
        QVERIFY(clock.elapsed() < 30000);
    }

    // A spawned child: its end seen on its descriptor, its exit code, and a stop by force.
    void spawnedChildIsReapedOrStopped()
    {
        platform::Child child;
        int error = -1;
        QVERIFY(platform::spawnChild(selfPath(), {"--helper", "exit", "7"}, &child, &error));
        QCOMPARE(error, 0);
        QVERIFY(child.pid > 0 && child.endFd >= 0);
        int exitCode = -1;
        // A successful reap hands over the exit code and sets pid and endFd to -1. That is why the
        // later call on the same object finds nothing and returns false.
        QVERIFY(platform::reapChild(&child, 60000, &exitCode));
        QCOMPARE(exitCode, 7);
        QCOMPARE(child.pid, -1);
        QCOMPARE(child.endFd, -1);
        QVERIFY(!platform::reapChild(&child, 0, &exitCode));   // nothing left to reap

        QVERIFY(platform::spawnChild(selfPath(), {"--helper", "sleep", "60000"}, &child, &error));
        // Copied because the final reap resets child.pid, while the last check still needs the
        // number.
        const int pid = child.pid;
        // Running into the timeout does not touch the child: it goes on running and can still be
        // killed and reaped through the same object.
        QVERIFY(!platform::reapChild(&child, 100, &exitCode));
        QVERIFY(platform::processExists(pid));
        platform::killChild(child);
        QVERIFY(platform::reapChild(&child, 60000, &exitCode));
        // Death by a signal is reported as in a shell, 128 plus the signal number; for SIGKILL,
        // which is 9, that gives 137.
        QCOMPARE(exitCode, 128 + SIGKILL);
        QVERIFY(!platform::processExists(pid));
    }

    void elevationFollowsTheEffectiveUser()
    {
        // The expected value comes from geteuid(), so the test holds both for root and for an
        // ordinary user.
        QCOMPARE(platform::isProcessElevated(::getpid()), ::geteuid() == 0);
        QVERIFY(!platform::isProcessElevated(-1));
    }

    void loopbackConnectionOwner()
    {
        QTcpServer server;
        // Port 0 lets the system choose a free port, so parallel runs do not collide.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(10000));
        QVERIFY(server.waitForNewConnection(10000));
        QTcpSocket *accepted = server.nextPendingConnection();
        QVERIFY(accepted);
        // Seen from the accepted socket, the peer port is the client's and the local port the
        // server's. Both ends belong to this process, so its own pid is the answer.
        QCOMPARE(platform::loopbackTcpOwner(accepted->peerPort(), accepted->localPort()), static_cast<int>(::getpid()));
        // The client port is right but the other port is one too high, so no connection matches
        // and the result is -1: one matching port is not enough.
        QCOMPARE(platform::loopbackTcpOwner(accepted->peerPort(), static_cast<unsigned short>(accepted->localPort() + 1)), -1);
    }

    void outsideToolTable()
    {
        const std::string sevenZip = platform::toolPath("7za.exe");
        QVERIFY(!sevenZip.empty() && sevenZip.front() == '/');
        QCOMPARE(::access(sevenZip.c_str(), X_OK), 0);
        // Neither upper or lower case nor a missing ".exe" changes the result; the lookups below
        // mix both forms.
        QCOMPARE(platform::toolPath("7ZA"), sevenZip);
        QCOMPARE(platform::toolPath("taskkill"), TestEnv::binDir().toStdString() + "/taskkill");
        QCOMPARE(platform::toolPath("TaskKill.exe"), TestEnv::binDir().toStdString() + "/taskkill");
        QCOMPARE(platform::toolPath("netsh"), TestEnv::binDir().toStdString() + "/netsh");
        QCOMPARE(platform::toolPath("wmic.exe"), TestEnv::binDir().toStdString() + "/wmic");
        // A name that is not in the table gives an empty path and is not searched for elsewhere.
        QVERIFY(platform::toolPath("cmd.exe").empty());

        platform::overrideToolPath("7za.exe", "/tmp/fake-7za");
        QCOMPARE(platform::toolPath("7za"), std::string("/tmp/fake-7za"));
        // Setting an empty path removes the override. The table outlives this test function, so
        // the fake path must not stay in it.
        platform::overrideToolPath("7za.exe", std::string());
        QCOMPARE(platform::toolPath("7za"), sevenZip);

        // "taskkill" was already looked up above, so this also shows that the variable takes
        // effect on a later lookup and that the earlier result is not kept.
        qputenv("KESTRUN_TOOL_TASKKILL", "/opt/other/taskkill");
        QCOMPARE(platform::toolPath("taskkill"), std::string("/opt/other/taskkill"));
        qunsetenv("KESTRUN_TOOL_TASKKILL");
    }
};

int main(int argc, char *argv[])
{
    // Checked before Qt is set up, so a helper is a plain process without an application object,
    // and its arguments never reach the Qt Test parser.
    if (argc > 1 && std::strcmp(argv[1], "--helper") == 0)
        return runHelper(argc, argv);
    QCoreApplication app(argc, argv);
    ProcessesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "processes-test.moc"
