// kestrun as a process: configuration errors, single instance, artifacts of a run.

#include "channel-config.h"
#include "test-env.h"

#include "application/application.h"
#include "common/config/app-config.h"

#include <platform/file-attributes.h>
#include <platform/firewall-rules.h>
#include <platform/registry.h>

#include <wirelane.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// A launcher root with kestrun's configuration as a channel file.
struct Install
{
    // Builds the default configuration, lays appOverrides over it and writes the channel file, so
    // the root is ready for start() as soon as the object exists.
    explicit Install(const QJsonObject &appOverrides = {})
    {
        // The process id and the counter keep names apart between test processes and between
        // installs of one process: the second Install of process 4711 is AppTest4711x2. The same
        // name is the data directory, the local socket and part of the registry key.
        uniqueName = QString("AppTest%1x%2").arg(QCoreApplication::applicationPid()).arg(++counter);
        // The three host lists point at the loopback address, so requests to them stay on this
        // machine. The three "secret-" values are needles: firstRunSecondInstanceAndQuit searches
        // the launcher's output for them, so a change here must be made there too.
        QJsonObject app{{"appId", "10086"}, {"clientId", uniqueName}, {"clientKey", "secret-client-key"},
                        {"appKey", QJsonArray{"ak0", "ak1", "secret-app-key"}},
                        {"aesKey", QJsonArray{"e0", "e1", "secret-aes-key"}},
                        {"bffHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                        {"riskHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                        {"tlogHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                        {"appUniqueName", uniqueName}, {"appName", "Test Launcher"}, {"sdkChannel", "1"},
                        {"hostEnv", 2}, {"platId", 3}};
        // An override replaces the whole value of its key, arrays included, and a key the defaults
        // lack is added: {"sdkChannel", "90"} turns "1" into "90" and leaves the rest.
        for (auto it = appOverrides.begin(); it != appOverrides.end(); ++it)
            app.insert(it.key(), it.value());
        // Kept as a member because the tests that read a log file write it out again as the plain
        // configuration for configtool.
        document = QJsonObject{{"appConfig", app}, {"gameConfig", QJsonObject{{"gameName", "Game"}}}};
        writeChannel(QJsonDocument(document).toJson());
    }

    // Takes plain text, not enciphered content; content that must reach the launcher as it stands
    // is written to the lock file directly.
    void writeChannel(const QByteArray &plain) { world::writeChannelFile(env.appDir(), plain); }

    QString dataDir() const { return env.dataHome() + "/" + uniqueName; }

    // Returns without waiting for the launcher to come up; callers wait for a file or for the end.
    // Earlier processes keep running, which the second-instance tests rely on. The pointer stays
    // owned by this object, so callers must not delete it.
    QProcess *start(const QStringList &arguments = {}, const QProcessEnvironment &extra = {})
    {
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(extra);
        // Set after the extra variables are merged in, so a test's own environment cannot move the
        // launcher to another root.
        environment.insert("KESTRUN_APP_DIR", env.appDir());
        process->setProcessEnvironment(environment);
        process->start(TestEnv::binDir() + "/kestrun", arguments);
        processes << process;
        return process;
    }

    // kestrun with a terminal as its stdout and stderr, as a person starts it; the
    // process read is the one that holds the terminal.
    QProcess *startAtTerminal()
    {
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KESTRUN_APP_DIR", env.appDir());
        process->setProcessEnvironment(environment);
        // The test's own standard input is not passed on, so the run does not depend on how the
        // test was started.
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::MergedChannels);
        // script gives the launcher a pseudo-terminal: -q leaves out its own messages, -f flushes
        // after each write, -e returns the launcher's exit code as its own, and the typescript
        // goes to /dev/null. The exec replaces the shell, so no extra process stands between
        // script and the launcher.
        process->start("script", {"-q", "-f", "-e", "-c", "exec \"" + TestEnv::binDir() + "/kestrun\"", "/dev/null"});
        processes << process;
        return process;
    }

    // A failed QVERIFY returns from the test at once and can leave launchers running; they are
    // killed here. The body runs before the members are destroyed, so the processes are stopped
    // while env still exists.
    ~Install()
    {
        for (QProcess *process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
            delete process;
        }
    }

    static int counter;
    TestEnv env;
    QString uniqueName;
    QJsonObject document;
    // Owned: start() and startAtTerminal() add to it and the destructor deletes the entries.
    QList<QProcess *> processes;
};

int Install::counter = 0;

// Tells only that the file exists, not that its content is complete; a test that needs the process
// id in data.db polls the content afterwards.
bool waitForFile(const QString &path, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    // qWait runs the event loop, so the QProcess objects go on reading their pipes meanwhile and a
    // talkative launcher is not blocked on a full one.
    while (!QFile::exists(path) && timer.elapsed() < timeoutMs)
        QTest::qWait(50);
    return QFile::exists(path);
}

// Appends stderr to `collected` until the needle is in it. What is read is gone from the process,
// so a test passes the same buffer each time; a needle that an earlier call already read is then
// found at once.
bool waitForOutput(QProcess *process, QByteArray *collected, const QByteArray &needle, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!collected->contains(needle) && timer.elapsed() < timeoutMs) {
        // This waits on the current read channel, which is stdout by default, while the text comes
        // from stderr; the 100 ms limit is what gets stderr looked at regularly.
        process->waitForReadyRead(100);
        *collected += process->readAllStandardError();
        // An ended process writes no more: one last read takes what came between the previous read
        // and the end, and the loop stops without using up the timeout.
        if (process->state() == QProcess::NotRunning) {
            *collected += process->readAllStandardError();
            break;
        }
    }
    return collected->contains(needle);
}

// A missing or unreadable file gives an empty string, the same as an empty file, so it can be
// polled before the file exists.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Starts kestrun, waits until it is up, asks it to end and waits for that; its stderr.
QByteArray runOnce(Install &install)
{
    // The appearance of data.db is the sign that the launcher is up; one left by an earlier run
    // would end the wait before this run had got that far.
    QFile::remove(install.dataDir() + "/data.db");
    QProcess *process = install.start();
    // An empty result stands for a launcher that never came up, so a caller's search for a message
    // fails. The process is left to the destructor of Install.
    if (!waitForFile(install.dataDir() + "/data.db"))
        return QByteArray();
    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    process->waitForFinished(30000);
    // Nothing was read before, so this is the stderr of the whole run, start-up warnings included.
    return process->readAllStandardError();
}

} // namespace

// Most of these tests run the real kestrun program and judge it by exit code, stderr, files and
// registry values; channelInfoFromPackageName calls its function directly. A test makes its own
// Install, so no test depends on the state another one left.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void damagedConfigurationEndsWithMinusOne_data();
    void damagedConfigurationEndsWithMinusOne();
    void steamChannelConfigurationStopsEarly();
    void firstRunSecondInstanceAndQuit();
    void silentLocalPeersDoNotHoldTheWindow();
    void startUpDoesNotWaitForTheFirewallRenewal();
    void staleSocketAndKilledInstanceDoNotBlockTheNextStart();
    void packageNameIsRestoredFromTheFile();
    void packageNameRecordThatIsAFifoOrALink();
    void damagedPackageNameIsIgnored();
    void terminalRunShowsWarningsAndDamagedSettingsAreReset();
    void storedGameDirectoryWithoutInstallationIsAsked_data();
    void storedGameDirectoryWithoutInstallationIsAsked();
    void channelInfoFromPackageName_data();
    void channelInfoFromPackageName();
};

void TestApplication::damagedConfigurationEndsWithMinusOne_data()
{
    QTest::addColumn<QByteArray>("content");
    // Says how the content reaches the launcher: true goes through writeChannel, false is written
    // to the lock file byte for byte.
    QTest::addColumn<bool>("enciphered");
    QTest::newRow("garbage") << QByteArray("garbage") << false;
    // This text is already enciphered, with the key "other", and therefore must be written as it
    // stands.
    QTest::newRow("wrong key") << wirelane::inputDataOptimization("other", "{\"appConfig\":{}}", 3).toLatin1() << false;
    // Here the file itself reads well and the JSON is valid; what is missing is the appConfig
    // object.
    QTest::newRow("no application part") << QByteArray("{\"gameConfig\":{}}") << true;
}

void TestApplication::damagedConfigurationEndsWithMinusOne()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enciphered);
    Install install;
    if (enciphered)
        install.writeChannel(content);
    else
        TestEnv::writeFile(install.env.appDir() + "/channel/chan_test.lock", content);
    QProcess *process = install.start();
    QVERIFY(process->waitForFinished(30000));
    // An exit status keeps only the low eight bits, so -1 arrives as 255.
    QCOMPARE(process->exitCode(), 255);   // -1
    QVERIFY(process->readAllStandardError().contains("read config error."));
    // data.db holds the id of the running launcher, so its absence shows that the start stopped
    // before that record was made.
    QVERIFY(!QFile::exists(install.dataDir() + "/data.db"));
    // Nothing with this install's name may be left in the directory; a directory that was never
    // made passes too.
    QVERIFY(!QDir(install.env.sysroot() + "/named").exists()
            || QDir(install.env.sysroot() + "/named").entryList(QDir::Files).filter(install.uniqueName).isEmpty());
}

void TestApplication::steamChannelConfigurationStopsEarly()
{
    Install install(QJsonObject{{"sdkChannel", "90"}});
    QProcess *process = install.start();
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    // Unlike a damaged configuration, which gives 255, this stop counts as a normal end.
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(process->readAllStandardError().contains(
        "a non-Steam package used the configuration of a Steam channel package."));
    QVERIFY(!QFile::exists(install.dataDir() + "/data.db"));
}

// The order matters: the first launcher must be up before the second starts, its stderr is
// gathered in one buffer to the end, and the log file is read only after it has quit.
void TestApplication::firstRunSecondInstanceAndQuit()
{
    Install install;
    // A file of someone else's by the name of the record's old temporary copy.
    TestEnv::writeFile(install.dataDir() + "/data.db.tmp", "not the launcher's");
    QProcess *first = install.start();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    // The file can be seen before its content is written, so the process id is polled for and not
    // read once.
    QTRY_COMPARE_WITH_TIMEOUT(readFile(install.dataDir() + "/data.db"), QString::number(first->processId()), 10000);
    QCOMPARE(readFile(install.dataDir() + "/data.db.tmp"), QString("not the launcher's"));

    // config.ini with its defaults.
    QSettings ini(install.dataDir() + "/config.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("Preference/systrayQuit").toBool(), true);
    // Without a location service the language step settles on English.
    QCOMPARE(ini.value("Preference/language").toInt(), 4);
    QCOMPARE(ini.value("Other/firstrun").toBool(), true);

    // The URL protocol points at the root's launcher.
    const QString protocolKeys = QString::fromStdString(
        platform::registry::subKeys("HKEY_CURRENT_USER\\Software\\Classes").empty()
            ? std::string()
            : platform::registry::subKeys("HKEY_CURRENT_USER\\Software\\Classes").front());
    // With no subkey at all the string is empty and this check fails with a message; front() is
    // not called on an empty list.
    QVERIFY2(protocolKeys.startsWith("CorvexProtocol"), qPrintable(protocolKeys));

    // A second start hands "show" to the first and ends with -1.
    QByteArray firstOutput;
    // Started from the same root and thus with the same unique name, which is what makes it a
    // second instance.
    QProcess *second = install.start();
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 255);
    QVERIFY(waitForOutput(first, &firstOutput, "local connection: \"show\""));

    // Asked to end, the first quits the normal way.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(30000));
    // Adds what came after the last wait, so the buffer holds the first launcher's whole stderr
    // and the search for secrets covers all of it.
    firstOutput += first->readAllStandardError();
    QCOMPARE(first->exitCode(), 0);
    QVERIFY(firstOutput.contains("QApplication::aboutToQuit."));
    QVERIFY(firstOutput.contains("Application exit:  0"));

    // The configuration line leaves the secrets out.
    QVERIFY(firstOutput.contains("game config:"));
    QVERIFY(!firstOutput.contains("secret-client-key"));
    QVERIFY(!firstOutput.contains("secret-app-key"));
    QVERIFY(!firstOutput.contains("secret-aes-key"));

    // The log file deciphers into the lines the program wrote.
    const QStringList logs = QDir(install.dataDir() + "/logs").entryList({"log-*.log"}, QDir::Files);
    // Two launchers were started on this data directory, yet one log file is expected: the second
    // start must not leave one of its own.
    QCOMPARE(logs.size(), 1);
    // The reader gets the configuration the launcher ran with, in plain form, to decipher the log.
    const QString config = TestEnv::writeFile(install.env.path() + "/plain.json",
                                              QJsonDocument(install.document).toJson());
    QProcess reader;
    reader.start(TestEnv::binDir() + "/configtool",
                 {"read-log", "--config", config, install.dataDir() + "/logs/" + logs.first()});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY(text.startsWith("Log file created at: "));
    QVERIFY(text.contains("Log line format: [DIEC][yyyy-mm-dd hh:mm:ss.zzz][threadid][file:line] msg"));
    QVERIFY(text.contains("app version: \"1.2.5\""));
    QVERIFY(text.contains("Application exit:  0"));
}

// The firewall rules are renewed beside the start-up: a netsh that hangs on the delete holds
// up neither the window nor the rest of the start; once it ends, the launcher's rule is
// added after it.
// Local peers that connect and say nothing are dropped after a second each, all at once:
// the window's thread never waits for one, so a second start's "show" behind them is
// served before they are dropped.
void TestApplication::silentLocalPeersDoNotHoldTheWindow()
{
    Install install;
    QProcess *first = install.start();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    QByteArray output;
    // With one second for each peer, serving them in turn would keep "show" waiting for about 20
    // seconds; side by side, it is served while they are still being waited for.
    constexpr int kSilent = 20;
    std::vector<std::unique_ptr<QLocalSocket>> silent;
    for (int i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<QLocalSocket>());
        silent.back()->connectToServer(install.uniqueName);
        // Waiting for each connection makes sure that all the silent peers are in line before the
        // one that asks.
        QVERIFY(silent.back()->waitForConnected(10000));
    }
    QLocalSocket asking;
    asking.connectToServer(install.uniqueName);
    QVERIFY(asking.waitForConnected(10000));
    asking.write("show");
    QVERIFY(asking.waitForBytesWritten(10000));
    // The long limit is for a loaded machine. The verdict rests on the order of the lines, not on
    // the time taken.
    QVERIFY(waitForOutput(first, &output, "local connection: \"show\"", 120000));
    // Waiting on each silent peer in turn would have served all of them first.
    const int servedBefore = output.count("local connection: nothing said") + output.count("local connection: \"\"");
    // A silent peer can show up in either of the two forms counted above. Fewer than 20 is enough:
    // with 3 dropped before "show" was read the test passes, with all 20 it fails.
    QVERIFY2(servedBefore < kSilent, qPrintable(QString::number(servedBefore)));
    // The buffer is kept from the first wait, so a line that came along with "show" counts here as
    // well.
    QVERIFY(waitForOutput(first, &output, "local connection: nothing said", 60000));
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(30000));
    QCOMPARE(first->exitCode(), 0);
}

void TestApplication::startUpDoesNotWaitForTheFirewallRenewal()
{
    Install install;
    const QString dir = install.env.path();
    const QString netsh = TestEnv::writeFile(
        dir + "/netsh",
        QStringLiteral("#!/bin/sh\n"
                       "if [ \"$3\" = delete ]; then\n"
                       "  : > '%1/held'\n"
                       "  while [ ! -e '%1/release' ]; do sleep 0.05; done\n"
                       "fi\n"
                       "exec '%2/netsh' \"$@\"\n")
            .arg(dir, TestEnv::binDir())
            .toUtf8());
    // The script must have the owner's execute bit to be started as a program.
    QVERIFY(QFile::setPermissions(netsh, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A failed check leaves no stand-in waiting.
    const auto release = qScopeGuard([dir] { TestEnv::writeFile(dir + "/release", ""); });
    QProcessEnvironment extra;
    extra.insert("KESTRUN_TOOL_NETSH", netsh);

    QProcess *process = install.start({}, extra);
    // From here on the delete is known to be hanging, so the checks that follow do not pass merely
    // because the renewal has not begun.
    QVERIFY(waitForFile(dir + "/held"));
    // Up and running while the delete still hangs.
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    QTRY_COMPARE_WITH_TIMEOUT(readFile(install.dataDir() + "/data.db"), QString::number(process->processId()), 30000);
    // The held script has not yet called the netsh that records, so an empty list also shows that
    // the add was not started ahead of the delete.
    QVERIFY(platform::recordedFirewallCalls().empty());
    QCOMPARE(process->state(), QProcess::Running);

    TestEnv::writeFile(dir + "/release", "");
    // The expected calls are compared as exact text, so the path must have its links resolved.
    const std::string program = QFileInfo(TestEnv::binDir() + "/kestrun").canonicalFilePath().toStdString();
    const std::vector<std::vector<std::string>> expected = {
        {"advfirewall", "firewall", "delete", "rule", "name=Test Launcher"},
        {"advfirewall", "firewall", "add", "rule", "name=Test Launcher", "dir=in", "action=allow", "program=" + program,
         "description=" + program, "enable=yes"}};
    // The whole list is compared: exactly these two calls, the delete before the add.
    QTRY_VERIFY_WITH_TIMEOUT(platform::recordedFirewallCalls() == expected, 30000);
    // The stand-in records the call before it stores the rule: wait for the rule too.
    QTRY_COMPARE_WITH_TIMEOUT(platform::readFirewallRules().size(), std::size_t(1), 30000);
    QCOMPARE(platform::readFirewallRules()[0].program, program);

    ::kill(static_cast<pid_t>(process->processId()), SIGTERM);
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitCode(), 0);
    const QByteArray output = process->readAllStandardError();
    QVERIFY2(output.contains("add firewall: \"Test Launcher\""), output.right(2000).constData());
}

void TestApplication::staleSocketAndKilledInstanceDoNotBlockTheNextStart()
{
    Install install;
    // What a crashed launcher leaves behind: its socket name.
    TestEnv::writeFile(QDir::tempPath() + "/" + install.uniqueName, "");
    QProcess *crashed = install.start();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    // kill() sends SIGKILL, which a process cannot handle, so the launcher gets no chance to clean
    // up after itself.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(10000));
    // Removed so that the next wait is ended by the new launcher's file and not by the killed
    // one's.
    QFile::remove(install.dataDir() + "/data.db");

    QProcess *next = install.start();
    QVERIFY2(waitForFile(install.dataDir() + "/data.db"), "a killed launcher blocked the next start");
    QByteArray output;
    // A further start proves that the new launcher can be reached under the name, not only that it
    // runs: "show" must arrive there.
    QProcess *second = install.start();
    QVERIFY(second->waitForFinished(30000));
    QCOMPARE(second->exitCode(), 255);
    QVERIFY(waitForOutput(next, &output, "local connection: \"show\""));
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    QVERIFY(next->waitForFinished(30000));
    QCOMPARE(next->exitCode(), 0);
    // This name lies in the temporary directory and not in the data directory, so the test removes
    // it itself.
    QFile::remove(QDir::tempPath() + "/" + install.uniqueName);
}

// Covers both directions in turn: with no registry value the file fills the registry, and with a
// value set the registry fills the file.
void TestApplication::packageNameIsRestoredFromTheFile()
{
    Install install;
    const std::string key =
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + install.uniqueName.toStdString();
    TestEnv::writeFile(install.dataDir() + "/PackageName.db", "from-file");
    QProcess *first = install.start();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    QVERIFY(first->waitForFinished(30000));
    const auto restored = platform::registry::string(key, "PackageName", platform::registry::View::Bits64);
    // The value is optional; this check must come before it is dereferenced below.
    QVERIFY(restored);
    QCOMPARE(QString::fromStdString(*restored), QString("from-file"));

    // With the registry value set, the file is rewritten from it and hidden.
    platform::registry::setString(key, "PackageName", "Lumi_x_tag_setup.exe", platform::registry::View::Bits64);
    // The first run's file would otherwise end the wait below at once, and the signal could reach
    // a launcher still starting.
    QFile::remove(install.dataDir() + "/data.db");
    QProcess *again = install.start();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    ::kill(static_cast<pid_t>(again->processId()), SIGTERM);
    QVERIFY(again->waitForFinished(30000));
    QCOMPARE(readFile(install.dataDir() + "/PackageName.db"), QString("Lumi_x_tag_setup.exe"));
    const auto attributes = platform::fileAttributes((install.dataDir() + "/PackageName.db").toStdString());
    QVERIFY(attributes && (*attributes & platform::FileAttributeHidden));
}

void TestApplication::packageNameRecordThatIsAFifoOrALink()
{
    // A FIFO in the record's place: the start goes on (no writer ever comes) and leaves it.
    {
        // Opening a FIFO for reading normally blocks until a writer opens it. A launcher that did
        // so would never create data.db, and runOnce would return nothing.
        Install install;
        const QString path = install.dataDir() + "/PackageName.db";
        // The launcher has not run yet, so the directory has to be made before the FIFO can be
        // placed in it.
        QVERIFY(QDir().mkpath(install.dataDir()));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        const QByteArray output = runOnce(install);
        QVERIFY2(output.contains("record ignored, not a regular file"), output.constData());
    }
    // A link to a file of the user's: the name from the registry is not written through it.
    {
        Install install;
        const std::string key = qCommon::uninstallKeyPath(install.uniqueName);
        platform::registry::setString(key, "PackageName", "Lumi_x_tag_setup.exe", platform::registry::View::Bits64);
        const QString outside = install.env.path() + "/notes.txt";
        TestEnv::writeFile(outside, "the user's notes");
        const QString path = install.dataDir() + "/PackageName.db";
        QVERIFY(QDir().mkpath(install.dataDir()));
        QVERIFY(QFile::link(outside, path));
        const QByteArray output = runOnce(install);
        QVERIFY2(output.contains("record not written"), output.constData());
        QCOMPARE(readFile(outside), QString("the user's notes"));
        // The notes would also survive if the link had been replaced by a new file; that the link
        // is still there shows that the record was left alone.
        QVERIFY(QFileInfo(path).isSymLink());
    }
}

void TestApplication::damagedPackageNameIsIgnored()
{
    Install install;
    const std::string key = qCommon::uninstallKeyPath(install.uniqueName);
    // Megabytes where an installer's file name belongs.
    TestEnv::writeFile(install.dataDir() + "/PackageName.db", QByteArray(8 << 20, 'x'));
    QByteArray output = runOnce(install);
    // 8 << 20 is 8 times 1048576, or 8388608, the size the warning must name.
    QVERIFY2(output.contains("damaged package-name file ignored, bytes: 8388608"), output.constData());
    // Not copied to the registry: the value is empty, as for no package name.
    auto stored = platform::registry::string(key, "PackageName", platform::registry::View::Bits64);
    // The value must exist and be empty; a missing value would fail here.
    QVERIFY(stored);
    QCOMPARE(stored->size(), size_t(0));

    // A damaged registry value (an earlier start copied it there) gives way to the file.
    platform::registry::setString(key, "PackageName", std::string(4096, 'y'), platform::registry::View::Bits64);
    TestEnv::writeFile(install.dataDir() + "/PackageName.db", "Lumi_x_tag_setup.exe");
    output = runOnce(install);
    // The test does not fix the exact limit: it shows 4096 characters refused and the 20 of
    // "Lumi_x_tag_setup.exe" accepted.
    QVERIFY2(output.contains("damaged package name in the registry ignored, bytes: 4096"), output.constData());
    stored = platform::registry::string(key, "PackageName", platform::registry::View::Bits64);
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(*stored), QString("Lumi_x_tag_setup.exe"));
}

void TestApplication::terminalRunShowsWarningsAndDamagedSettingsAreReset()
{
    Install install;
    // A config.ini that does not read: the game's location is in it no more.
    const QByteArray garbage("\x00\x01garbage where settings were\n");
    TestEnv::writeFile(install.dataDir() + "/config.ini", garbage);
    QProcess *process = install.startAtTerminal();
    QVERIFY(waitForFile(install.dataDir() + "/data.db"));
    // The id must be there before it is used: an empty text converts to 0, and kill() with 0 would
    // signal the test's own process group. The id is taken from the file because `process` is
    // script and not the launcher.
    QTRY_VERIFY_WITH_TIMEOUT(!readFile(install.dataDir() + "/data.db").isEmpty(), 10000);
    ::kill(readFile(install.dataDir() + "/data.db").toInt(), SIGTERM);
    QVERIFY(process->waitForFinished(30000));
    // This is the launcher's own exit code, passed on by script's -e.
    QCOMPARE(process->exitCode(), 0);
    const QByteArray terminal = process->readAll();

    // The terminal shows where the log is and what went wrong, not every record.
    QVERIFY2(terminal.contains("the log is " + install.dataDir().toUtf8() + "/logs/log-"), terminal.constData());
    QVERIFY2(terminal.contains("config.ini cannot be read; kept it as"), terminal.constData());
    // The same "app version:" line is looked for in the log file further down, so its absence here
    // means it was kept off the terminal, not that it was never logged.
    QVERIFY2(!terminal.contains("app version:"), terminal.constData());
    QVERIFY2(!terminal.contains("game config:"), terminal.constData());

    // The damaged file is kept aside and the defaults are back: the install-path question
    // comes again.
    QFile aside(install.dataDir() + "/config.ini.damaged");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), garbage);
    QSettings ini(install.dataDir() + "/config.ini", QSettings::IniFormat);
    QCOMPARE(ini.value("Download/askGameDir").toBool(), true);
    QCOMPARE(ini.value("Other/firstrun").toBool(), true);

    // The log file keeps every record, the warning among them.
    const QStringList logs = QDir(install.dataDir() + "/logs").entryList({"log-*.log"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString config = TestEnv::writeFile(install.env.path() + "/plain.json",
                                              QJsonDocument(install.document).toJson());
    QProcess reader;
    reader.start(TestEnv::binDir() + "/configtool",
                 {"read-log", "--config", config, install.dataDir() + "/logs/" + logs.first()});
    QVERIFY(reader.waitForFinished(30000));
    const QByteArray text = reader.readAllStandardOutput();
    QVERIFY(text.contains("app version: \"1.2.5\""));
    QVERIFY(text.contains("config.ini cannot be read; kept it as"));
}

void TestApplication::storedGameDirectoryWithoutInstallationIsAsked_data()
{
    // config.ini names the game directory, the install-path question answered; the game is
    // installed at games/Game.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("asked");
    // The stored path is where product.db lies, so the answered question stays answered.
    QTest::newRow("the installation") << "games/Game" << false;
    // Cut inside the value: the place it names holds no installation, and the next
    // "Download Now" would install a second copy there without asking.
    QTest::newRow("cut inside the game directory's value") << "games/Ga" << true;
}

void TestApplication::storedGameDirectoryWithoutInstallationIsAsked()
{
    QFETCH(QString, stored);
    QFETCH(bool, asked);
    Install install(QJsonObject{{"gamePathEditable", true}});
    const QString base = install.env.path();
    // product.db with the launcher's unique name as its name is what makes games/Game an
    // installation in this test.
    TestEnv::writeFile(base + "/games/Game/product.db",
                       QStringLiteral(R"({"name":"%1","version":100})").arg(install.uniqueName).toUtf8());
    const QString ini = install.dataDir() + "/config.ini";
    TestEnv::writeFile(ini, QStringLiteral("[Download]\naskGameDir=false\ngameDir=%1/%2\n\n[Other]\nfirstrun=false\n")
                                .arg(base, stored)
                                .toUtf8());
    const QByteArray output = runOnce(install);
    // Opened only after the run has ended, so it reads the file as the launcher left it.
    QSettings settings(ini, QSettings::IniFormat);
    // The stored path is kept in both rows. For games/Ga only askGameDir changes, from false to
    // true, so the question is asked again.
    QCOMPARE(settings.value("Download/gameDir").toString(), base + "/" + stored);
    QCOMPARE(settings.value("Download/askGameDir").toBool(), asked);
    // Checked both ways: the warning must appear for games/Ga and must not for games/Game.
    QCOMPARE(output.contains("the game directory in config.ini holds no installation"), asked);
}

void TestApplication::channelInfoFromPackageName_data()
{
    QTest::addColumn<QString>("packageName");
    QTest::addColumn<int>("platId");
    QTest::addColumn<QJsonObject>("extend");
    QTest::addColumn<QString>("adtagname");
    QTest::addColumn<QString>("packagename");
    QTest::addColumn<QString>("adplatid");
    const QJsonObject none;
    // Split at the underscores this gives Lumi, a, tag and setup.exe; with exactly four parts the
    // third is the tag.
    QTest::newRow("four parts") << "Lumi_a_tag_setup.exe" << 3 << none << "tag" << "Lumi_a_tag_setup.exe" << "";
    QTest::newRow("three parts") << "Lumi_tag_setup.exe" << 3 << none << "" << "Lumi_tag_setup.exe" << "";
    QTest::newRow("five parts") << "Lumi_a_b_tag_setup.exe" << 3 << none << "" << "Lumi_a_b_tag_setup.exe" << "";
    // The last part is compared with its case: Setup.exe is not setup.exe, so there is no tag,
    // though the package name is still reported.
    QTest::newRow("other suffix") << "Lumi_a_tag_Setup.exe" << 3 << none << "" << "Lumi_a_tag_Setup.exe" << "";
    // The first part must equal appUniqueName, "Lumi", in case as well.
    QTest::newRow("other prefix") << "lumi_a_tag_setup.exe" << 3 << none << "" << "lumi_a_tag_setup.exe" << "";
    // The parts are Lumi, an empty one, tag and setup.exe; the empty one counts, so there are
    // still four and the tag is found.
    QTest::newRow("empty parts kept") << "Lumi__tag_setup.exe" << 3 << none << "tag" << "Lumi__tag_setup.exe" << "";
    // The same name as in the first row, but platform 43 gives no tag and a fixed package name
    // instead.
    QTest::newRow("platform 43") << "Lumi_a_tag_setup.exe" << 43 << none << "" << "zuzarivirere" << "";
    // The JSON number 1234 must come out as the text "1234", here without any package name.
    QTest::newRow("numeric ad platform") << "" << 3 << QJsonObject{{"adPlatId", 1234}, {"campid", "c9"}} << ""
                                         << "" << "1234";
}

void TestApplication::channelInfoFromPackageName()
{
    QFETCH(QString, packageName);
    QFETCH(int, platId);
    QFETCH(QJsonObject, extend);
    PackageChannelInput input;
    input.packageName = packageName;
    // The same for all rows, so the names in the table are written to match or miss this prefix.
    input.appUniqueName = "Lumi";
    input.platId = platId;
    input.sdkChannel = "1";
    input.clientId = "c";
    input.appId = "a";
    input.extend = extend;
    QString channelType;
    const tallyhub::ChannelInfo info = channelInfoFromPackage(input, &channelType);
    QTEST(info.adtagname, "adtagname");
    QTEST(info.packagename, "packagename");
    QTEST(info.adplatid, "adplatid");
    // The platform, client and application ids pass through unchanged whatever the package name
    // is.
    QCOMPARE(info.platid, platId);
    QCOMPARE(info.vgameappid, QString("c"));
    QCOMPARE(info.appid, QString("a"));
}

// Makes a QCoreApplication: the tests need an event loop for their waits, but no display.
QTEST_GUILESS_MAIN(TestApplication)
#include "test-application.moc"
