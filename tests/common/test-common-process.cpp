// Launch strings, starting and waiting for programs, and the game's processes, with the
// stand-in game programs running from a temporary game directory.

#include "game-stub-fixture.h"
#include "log-capture.h"
#include "test-env.h"

#include "common/config/app-config.h"
#include "common/common-process.h"

#include <platform/processes.h>

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>
#include <unistd.h>

Q_DECLARE_METATYPE(qCommon::LaunchContext)

namespace {

// The pid and path are fixed so that the tables can spell out their results: {pid} gives 4242 and
// {name} gives kestrun, the last part of the path. The space in the directory name shows whether a
// form quotes the path or keeps it whole.
qCommon::LaunchContext context(const QStringList &arguments, bool fakeCloudGame = false)
{
    qCommon::LaunchContext value;
    value.pid = 4242;
    value.exePath = QStringLiteral("/opt/Lumi Launcher/1.2.5/kestrun");
    value.arguments = arguments;
    value.fakeCloudGame = fakeCloudGame;
    return value;
}

// A stand-in started as a child of the test; killed (with its tree) when the test ends.
struct RunningStub
{
    QProcess process;
    ~RunningStub()
    {
        // QProcess reports pid 0 once the program has ended, so without this check the kill could
        // be asked for pid 0.
        if (process.state() != QProcess::NotRunning) {
            platform::killProcessTree(static_cast<int>(process.processId()));
            // Collects the ended child; a QProcess destroyed while it still counts as running
            // would warn and kill by itself.
            process.waitForFinished(10000);
        }
    }
    bool start(const QString &program, const QString &recordFile, const QString &steps = QString())
    {
        // Reaches this child only, unlike qputenv, and takes effect only if set before start().
        process.setProcessEnvironment(gamestub::stubEnvironment(recordFile, steps));
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, QStringList());
        // True means the program was launched, not that it has written its record or shows up in a
        // process scan, so callers poll for those.
        return process.waitForStarted(10000);
    }
    int pid() const { return static_cast<int>(process.processId()); }
};

bool isRunning(int pid)
{
    return platform::processExists(pid);
}

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data supplies the
// rows for its namesake. There is no init or cleanup slot, so a test that changes the environment
// has to restore it itself.
class CommonProcessTest : public QObject
{
    Q_OBJECT

private slots:
    void fillArgs_data()
    {
        QTest::addColumn<QString>("launch");
        QTest::addColumn<qCommon::LaunchContext>("launcher");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("warns");

        const auto none = context({});
        const auto two = context({QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("no placeholders") << "G/game.exe@-x@-y" << none << "G/game.exe@-x@-y" << false;
        // Each occurrence of a placeholder is replaced, not just the first.
        QTest::newRow("every pid") << "G/g.exe@-pid={pid}@-p2={pid}" << none << "G/g.exe@-pid=4242@-p2=4242" << false;
        QTest::newRow("name") << "G/g.exe@-name={name}" << none << "G/g.exe@-name=kestrun" << false;
        QTest::newRow("kestrunpath quoted")
            << "G/g.exe@-launcher={kestrunpath}" << none << "G/g.exe@-launcher=\"/opt/Lumi Launcher/1.2.5/kestrun\"" << false;
        // With no launcher arguments the whole -GooglePC piece goes, together with its @, and a
        // warning is logged; -x before it stays.
        QTest::newRow("googleplay removed without arguments")
            << "G/g.exe@-x@-GooglePC={googleplay}" << none << "G/g.exe@-x" << true;
        // The removal is tied to the -GooglePC= piece: under another option the placeholder stays
        // as literal text and no such warning is logged.
        QTest::newRow("bare googleplay stays") << "G/g.exe@-gp={googleplay}" << none << "G/g.exe@-gp={googleplay}" << false;
        // The launcher arguments a and b are joined by one space, and the string form puts quotes
        // around the result.
        QTest::newRow("googleplay joined and quoted")
            << "G/g.exe@-GooglePC={googleplay}" << two << "G/g.exe@-GooglePC=\"a b\"" << false;
    }

    void fillArgs()
    {
        QFETCH(QString, launch);
        QFETCH(qCommon::LaunchContext, launcher);
        QFETCH(QString, expected);
        QFETCH(bool, warns);
        LogCapture log;
        QCOMPARE(qCommon::fillArgs(launch, launcher), expected);
        // Compared with the expected flag, so a warning in a row that should have none fails as
        // well.
        QCOMPARE(log.messages(QtWarningMsg).contains(QStringLiteral("the param is empty, then remove -GooglePC")), warns);
    }

    // The list form: the arguments the game receives, whatever the launcher's own
    // arguments hold.
    void splitGameCommand_data()
    {
        QTest::addColumn<QString>("launch");
        QTest::addColumn<qCommon::LaunchContext>("launcher");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");

        const auto none = context({});
        // The list form adds no quotes: the path with its space is already one list entry, and
        // quotes would reach the game as part of the argument.
        QTest::newRow("placeholders")
            << "/g d/Lumivale.exe@-pid={pid}@-name={name}@-launcher={kestrunpath}" << none << "/g d/Lumivale.exe"
            << QStringList{"-pid=4242", "-name=kestrun", "-launcher=/opt/Lumi Launcher/1.2.5/kestrun"};
        // The doubled @ and the trailing @ both leave an empty piece, and neither may turn into an
        // empty argument.
        QTest::newRow("empty pieces give no argument") << "/g/a.exe@@-x@" << none << "/g/a.exe" << QStringList{"-x"};
        // Text from the configuration follows command rules: "-a -b" becomes two arguments, while
        // the quoted "-c d" stays one and loses its quotes.
        QTest::newRow("configured piece split like a command") << "/g/a.exe@-a -b@\"-c d\"" << none << "/g/a.exe"
                                                               << QStringList{"-a", "-b", "-c d"};
        QTest::newRow("googleplay removed") << "/g/a.exe@-GooglePC={googleplay}@-x" << none << "/g/a.exe"
                                            << QStringList{"-x"};
        QTest::newRow("googleplay one argument")
            << "/g/a.exe@-GooglePC={googleplay}" << context({"a", "b"}) << "/g/a.exe" << QStringList{"-GooglePC=a b"};
        // Launcher values must not be split after they are filled in. Here the piece becomes
        // -GooglePC=x" -Evil " y; splitting that like a command would drop the quotes and cut y
        // off as an argument of its own.
        QTest::newRow("injected quote stays inside")
            << "/g/a.exe@-GooglePC={googleplay}@-last" << context({"x\" -Evil \"", "y"}) << "/g/a.exe"
            << QStringList{"-GooglePC=x\" -Evil \" y", "-last"};
        QTest::newRow("no program arguments") << "/g/a.exe" << none << "/g/a.exe" << QStringList{};
    }

    void splitGameCommand()
    {
        QFETCH(QString, launch);
        QFETCH(qCommon::LaunchContext, launcher);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const qCommon::GameCommand command = qCommon::splitGameCommand(launch, launcher);
        QCOMPARE(command.program, program);
        QCOMPARE(command.arguments, arguments);
    }

    void configuredLaunchStrings()
    {
        TestEnv env;
        // Symbolic links are resolved before /game is added, because canonicalFilePath() gives an
        // empty string for a path that does not exist yet.
        const QString gameDir = QFileInfo(env.path()).canonicalFilePath() + QStringLiteral("/game");
        // The three strings are for the main program, the update and the repair, in that order.
        // Each names its program relative to the game directory, which the results below carry in
        // front.
        gamestub::configure(gameDir, QStringLiteral("Lumivale.exe@-pid={pid}@-x"),
                            QStringLiteral("Lumivale.exe@-HotUpdate@-name={name}"),
                            QStringLiteral("Lumivale.exe@-Repair"));
        const auto plain = context({});
        QCOMPARE(qCommon::gameMainExeCommand(plain), gameDir + "/Lumivale.exe@-pid=4242@-x");
        // The cloud flag adds one more @ piece after the configured ones, so in the list form it
        // is the last argument.
        QCOMPARE(qCommon::gameMainExeCommand(context({}, true)), gameDir + "/Lumivale.exe@-pid=4242@-x@-FakeCloudGame");
        const qCommon::GameCommand fake = qCommon::gameMainExeLaunch(context({}, true));
        QCOMPARE(fake.program, gameDir + "/Lumivale.exe");
        QCOMPARE(fake.arguments, (QStringList{"-pid=4242", "-x", "-FakeCloudGame"}));
        QCOMPARE(qCommon::gameMainExePath(), gameDir + "/Lumivale.exe");

        // Without an Application the launcher's own process facts are used.
        const qCommon::GameCommand update = qCommon::gameUpdateExeLaunch();
        QCOMPARE(update.program, gameDir + "/Lumivale.exe");
        // The name is that of the test executable here, not kestrun, since this call takes no
        // LaunchContext.
        QCOMPARE(update.arguments,
                 (QStringList{"-HotUpdate", "-name=" + QFileInfo(QCoreApplication::applicationFilePath()).fileName()}));
        QCOMPARE(qCommon::gameRepairExeLaunch().arguments, QStringList{"-Repair"});
        QCOMPARE(qCommon::gameRepairExeCommand(), gameDir + "/Lumivale.exe@-Repair");
    }

    void buildGameLaunchArguments()
    {
        LogCapture log;
        // The space after the quoted program is there even when no arguments follow.
        QCOMPARE(qCommon::buildGameLaunchArguments("/g/a.exe", {}), QStringLiteral("\"/g/a.exe\" "));
        QCOMPARE(qCommon::buildGameLaunchArguments("/g/a.exe", {"-x", "-y"}), QStringLiteral("\"/g/a.exe\" -x -y"));
        QVERIFY(!log.messagesStartingWith(QStringLiteral("buildGameLaunchArguments:")).isEmpty());
    }

    // The main program started detached through the list form receives exactly the
    // arguments, an injected quote included; ending all game processes ends it and its child.
    void launchAndEndTheGame()
    {
        TestEnv env;
        const QString gameDir = gamestub::makeGameDir(env);
        QVERIFY(!gameDir.isEmpty());
        gamestub::configure(gameDir, QStringLiteral("Lumivale.exe@-pid={pid}@-GooglePC={googleplay}"));
        const QString recordFile = env.path() + QStringLiteral("/record.jsonl");
        qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
        qputenv("GAME_STUB_TIMEOUT_MS", "60000");

        const qCommon::GameCommand command = qCommon::gameMainExeLaunch(context({"x\" -Evil \"", "y"}));
        QVERIFY(qCommon::startDetachedProgram(command.program, command.arguments));
        // The started program keeps its own copy of the environment, so clearing it here affects
        // only programs started later.
        qunsetenv("GAME_STUB_RECORD");
        qunsetenv("GAME_STUB_TIMEOUT_MS");

        // The main program and the child it starts both run from the game directory.
        QTRY_COMPARE_WITH_TIMEOUT(gamestub::records(recordFile).size(), 2, 20000);
        // The order matters: the main program records itself first and the child it starts comes
        // second, so index 0 is the parent.
        const QList<QJsonObject> runs = gamestub::records(recordFile);
        QCOMPARE(gamestub::argvOf(runs.at(0)), (QStringList{"-pid=4242", "-GooglePC=x\" -Evil \" y"}));
        QCOMPARE(runs.at(0).value("exe").toString(), gameDir + "/Lumivale.exe");
        QCOMPARE(runs.at(1).value("exe").toString(), gameDir + "/" + gamestub::kShippingExe);
        // Both pids are kept now so that each process can be checked by itself after the kill.
        const int mainPid = runs.at(0).value("pid").toInt();
        const int childPid = runs.at(1).value("pid").toInt();
        // True only when both names are running. No directory is passed, so the configured game
        // directory is searched.
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists({gamestub::kMainExe, gamestub::kShippingExe}), 20000);

        // Begins only now, so the messages counted below come from the kill and not from the
        // launch.
        LogCapture log;
        qCommon::killAllGameProcess();
        // Checked without polling: killAllGameProcess() has to return only after the processes are
        // gone.
        QVERIFY(!isRunning(mainPid));
        QVERIFY(!isRunning(childPid));
        QCOMPARE(log.messagesStartingWith(QStringLiteral("start kill, pid:")).size(), 2);
        QVERIFY(!qCommon::isProcessExists({gamestub::kMainExe}));

        // Drops the messages of the first kill, so that the checks below see only the second call,
        // which finds nothing to end and must start no kill.
        log.clear();
        qCommon::killAllGameProcess();
        QVERIFY(log.messages(QtInfoMsg).contains(QStringLiteral("No running game found to close.")));
        QVERIFY(log.messagesStartingWith(QStringLiteral("start kill")).isEmpty());
    }

    void startDetachedProgramReportsTheStart()
    {
        TestEnv env;
        LogCapture log;
        QVERIFY(!qCommon::startDetachedProgram(env.path() + "/missing.exe", {}));
        QVERIFY(log.messages(QtWarningMsg).first().endsWith(QStringLiteral("does not exist.")));
        // Something is there but cannot be started: the failure is reported.
        const QString plain = TestEnv::writeFile(env.path() + "/plain.exe", "text");
        // The file exists, so the existence check passes and the false result has to come from the
        // start itself.
        QVERIFY(!qCommon::startDetachedProgram(plain, {}));
    }

    void processExistence()
    {
        TestEnv env;
        const QString gameDir = gamestub::makeGameDir(env);
        const QString otherDir = gamestub::makeGameDir(env, QStringLiteral("other"));
        QVERIFY(!gameDir.isEmpty() && !otherDir.isEmpty());
        gamestub::configure(gameDir);
        const QString recordFile = env.path() + QStringLiteral("/record.jsonl");
        const QStringList both{gamestub::kMainExe, gamestub::kShippingExe};

        {
            LogCapture log;
            // An empty list counts as running, with a warning; a caller that builds its list must
            // not read true as proof of a process.
            QVERIFY(qCommon::isProcessExists({}));
            QVERIFY(log.messages(QtWarningMsg).contains(QStringLiteral("processNameList is empty.")));
        }
        QVERIFY(!qCommon::isProcessExists(both, gameDir));

        // Only the shipping program runs: not every entry runs.
        {
            // Lives in its own block so that the destructor ends it before the later checks, which
            // need the game directory to have no running program at first.
            RunningStub shipping;
            QVERIFY(shipping.start(gameDir + "/" + gamestub::kShippingExe, recordFile, QStringLiteral("stay")));
            QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists({gamestub::kShippingExe}, gameDir), 20000);
            QVERIFY(!qCommon::isProcessExists(both, gameDir));
        }

        // The same program name from another directory does not count.
        RunningStub elsewhere;
        QVERIFY(elsewhere.start(otherDir + "/Lumivale.exe", recordFile, QStringLiteral("stay")));
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists({gamestub::kMainExe}, otherDir), 20000);
        // Needs no polling, because the line before has shown that the scan already sees this
        // process.
        QVERIFY(!qCommon::isProcessExists({gamestub::kMainExe}, gameDir));

        // The main program (which starts the shipping program) from the game directory.
        RunningStub game;
        // No steps are given, unlike the "stay" starts above, because this run has to start the
        // shipping program as well.
        QVERIFY(game.start(gameDir + "/Lumivale.exe", recordFile));
        QTRY_VERIFY_WITH_TIMEOUT(qCommon::isProcessExists(both, gameDir), 20000);
        QVERIFY(qCommon::isProcessExists(both));  // through the configured game directory
        // A list holding an entry twice never reaches its count.
        QVERIFY(!qCommon::isProcessExists({gamestub::kMainExe, gamestub::kMainExe}, gameDir));
        // Letter case of the directory counts.
        QVERIFY(!qCommon::isProcessExists({gamestub::kMainExe}, gameDir.toUpper()));

        // The lookup ignores letter case and takes no directory, so either of the two running main
        // programs may be found; hence only a check for non-zero.
        QCOMPARE(qCommon::findProcessId(QStringLiteral("LUMIVALE.EXE")) > 0, true);
        // 0 stands for no process found, and an empty name gives it too.
        QCOMPARE(qCommon::findProcessId(QString()), 0u);
        QCOMPARE(qCommon::findProcessId(QStringLiteral("no-such-program.exe")), 0u);

        // Ends only programs under the given directory; the one with the same name in the other
        // directory must survive, as the last check shows.
        qCommon::killAllGameProcess(both, gameDir);
        QVERIFY(game.process.waitForFinished(10000));
        QVERIFY(!qCommon::isProcessExists({gamestub::kShippingExe}, gameDir));
        QVERIFY(elsewhere.process.state() == QProcess::Running);  // not the game's
    }

    void startProcessWaitForFinished_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("warning");
        // Only this row has a short limit. The others allow 30000 ms so that the limit does not
        // decide their result.
        QTest::newRow("time-out ends the program") << "stay" << 300 << false << "process running timeout.";
        // True means that the program ran and ended normally, not that it succeeded: exit code 3
        // still counts.
        QTest::newRow("exit code 3, normal exit") << "exit 3" << 30000 << true << "";
        QTest::newRow("crash") << "crash" << 30000 << false << "process run error.";
        QTest::newRow("missing program") << "" << 30000 << false << "does not exist.";
    }

    void startProcessWaitForFinished()
    {
        QFETCH(QString, steps);
        QFETCH(int, timeoutMs);
        QFETCH(bool, expected);
        QFETCH(QString, warning);
        TestEnv env;
        const QString dir = QFileInfo(env.path()).canonicalFilePath();
        QVERIFY(gamestub::installProgram(dir, QStringLiteral("runner.exe")));
        const QString program = steps.isEmpty() ? dir + "/missing.exe" : dir + "/runner.exe";
        const QString recordFile = dir + "/record.jsonl";
        qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
        qputenv("GAME_STUB_STEPS", steps.toUtf8());
        LogCapture log;
        const bool result = qCommon::startProcessWaitForFinished(program, {QStringLiteral("-a")}, timeoutMs);
        // Cleared before the comparisons, since a failed one returns from the slot at once and
        // would leave the variables set for later tests.
        qunsetenv("GAME_STUB_RECORD");
        qunsetenv("GAME_STUB_STEPS");
        QCOMPARE(result, expected);
        if (!warning.isEmpty()) {
            bool found = false;
            // The warning column holds only part of a message, so each line is searched for it and
            // one match is enough.
            for (const QString &line : log.messages(QtWarningMsg))
                found = found || line.contains(warning);
            QVERIFY2(found, qPrintable(log.messages(QtWarningMsg).join('\n')));
        }
        // Nothing is left running.
        for (const QJsonObject &run : gamestub::records(recordFile))
            QVERIFY(!isRunning(run.value("pid").toInt()));
    }

    void elevation()
    {
        // Elevated means an effective user id of 0 here, so the check holds both for root and for
        // an ordinary user.
        QCOMPARE(qCommon::isProcessElevated(static_cast<quint32>(::getpid())), ::geteuid() == 0);
    }

    // The stand-in taskkill with the command lines the programs use.
    void taskkillCommandLines()
    {
        TestEnv env;
        const QString dir = QFileInfo(env.path()).canonicalFilePath();
        QVERIFY(gamestub::installProgram(dir, QStringLiteral("Kestrun-Test.exe")));
        const QString recordFile = dir + "/record.jsonl";
        RunningStub first, second;
        QVERIFY(first.start(dir + "/Kestrun-Test.exe", recordFile, QStringLiteral("stay")));
        QVERIFY(second.start(dir + "/Kestrun-Test.exe", recordFile, QStringLiteral("stay")));
        QTRY_COMPARE_WITH_TIMEOUT(gamestub::records(recordFile).size(), 2, 20000);

        const QString taskkill = qCommon::toolPath(QStringLiteral("taskkill"));
        QProcess tool;
        // The name is given in lower case although the file is Kestrun-Test.exe, and one call has
        // to end both running copies.
        tool.start(taskkill, {"/F", "/T", "/im", "kestrun-test.exe"});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(first.process.waitForFinished(10000));
        QVERIFY(second.process.waitForFinished(10000));

        // The same QProcess can be started again because its previous run has finished. Linux
        // gives out no pid this high, so the tool finds no process and exits with 128.
        tool.start(taskkill, {"/F", "/T", "/pid", "999999999"});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 128);
        // With neither a name nor a pid there is nothing to act on, which is exit code 1 and not
        // the 128 of a process not found.
        tool.start(taskkill, {"/F", "/T"});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 1);
    }

    // A taskkill that never ends holds up its caller (the window's thread) only for its
    // limit; the tree is then ended directly.
    void hangingTaskkillIsNotWaitedForEver()
    {
        TestEnv env;
        const QString dir = QFileInfo(env.path()).canonicalFilePath();
        // With exec, sleep takes the place of the shell, so ending the started pid ends the
        // sleeper too and leaves no orphan behind.
        const QString hanging = TestEnv::writeFile(dir + "/taskkill", "#!/bin/sh\nexec sleep 100000\n");
        // A script needs the execute permission to be started as a program.
        QVERIFY(QFile::setPermissions(hanging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("KESTRUN_TOOL_TASKKILL", hanging.toUtf8());
        // Runs on each way out of the slot, failed checks included, so later tests do not pick up
        // the hanging tool.
        const auto restore = qScopeGuard([] { qunsetenv("KESTRUN_TOOL_TASKKILL"); });
        QVERIFY(gamestub::installProgram(dir, QStringLiteral("Kestrun-Test.exe")));
        RunningStub game;
        QVERIFY(game.start(dir + "/Kestrun-Test.exe", dir + "/record.jsonl", QStringLiteral("stay")));

        QElapsedTimer clock;
        clock.start();
        qCommon::killProcessTree(game.pid());
        // The script sleeps for 100000 seconds, so returning within 120 seconds shows that the
        // call gave up waiting for it.
        QVERIFY2(clock.elapsed() < 120000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(game.process.waitForFinished(30000));
    }
};

// Creates a QCoreApplication, which the update launch test needs for applicationFilePath(), and
// needs no display.
QTEST_GUILESS_MAIN(CommonProcessTest)

#include "test-common-process.moc"
