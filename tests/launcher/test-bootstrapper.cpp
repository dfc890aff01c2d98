// The bootstrapper run for real: a copy of it in an install root in a temp directory (its
// root is where its own file lies), version directories holding copies of the stand-in
// kestrun, which records how it was started.

#include "test-env.h"

#include <platform/elevation.h>
#include <platform/processes.h>
#include <platform/program-names.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

const int kRunTimeoutMs = 60000;

QString fileName(const char *windowsName)
{
    return QString::fromStdString(platform::programFileName(windowsName));
}

struct Start
{
    QString exe;
    QString cwd;
    QString appDir;
    QStringList args;
    qint64 startMs = 0;
    int pid = 0;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An install root with the bootstrapper in it, and the record of the stand-in's starts.
class InstallRoot
{
public:
    InstallRoot()
    {
        QDir().mkpath(dir());
        copyProgram(TestEnv::binDir() + "/launcher", launcherPath());
    }
    ~InstallRoot() { release(); }

    // Canonical, as the bootstrapper sees its own path.
    QString dir() const { return QFileInfo(m_env.path()).canonicalFilePath() + "/install"; }
    QString launcherPath() const { return dir() + '/' + fileName("launcher.exe"); }
    QString programIn(const QString &version) const { return dir() + '/' + version + '/' + fileName("kestrun.exe"); }
    QString holdFile() const { return tempPath() + "/hold"; }
    QString tempPath() const { return QFileInfo(m_env.path()).canonicalFilePath(); }

    // A version directory with the stand-in kestrun in it.
    void addVersion(const QString &name) const { copyProgram(TestEnv::binDir() + "/kestrun-standin", programIn(name)); }
    // A version directory whose program ends at once without confirming its start ("dies"),
    // is empty ("empty"), may not be executed ("not executable"), is a text ("text"), or
    // that holds no program at all ("no program").
    void addBrokenVersion(const QString &name, const QString &kind = QStringLiteral("dies")) const
    {
        if (kind == "dies") {
            copyProgram(QStringLiteral("/bin/true"), programIn(name));
        } else if (kind == "empty") {
            TestEnv::writeFile(programIn(name), QByteArray());
            QVERIFY(QFile::setPermissions(programIn(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else if (kind == "not executable") {
            copyProgram(TestEnv::binDir() + "/kestrun-standin", programIn(name));
            QVERIFY(QFile::setPermissions(programIn(name), QFile::ReadOwner | QFile::WriteOwner));
        } else if (kind == "text") {
            TestEnv::writeFile(programIn(name), "kestrun\n");
            QVERIFY(QFile::setPermissions(programIn(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        } else {
            TestEnv::writeFile(dir() + '/' + name + "/resource/left.txt", "what a cut-short removal left");
        }
    }
    void writePin(const QByteArray &content) const { TestEnv::writeFile(dir() + "/version.txt", content); }
    QByteArray pin() const
    {
        QFile file(dir() + "/version.txt");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The entries of the root but the bootstrapper itself, sorted.
    QStringList entries() const
    {
        QStringList names = QDir(dir()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                  QDir::Name);
        names.removeAll(fileName("launcher.exe"));
        return names;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTRUN_STANDIN_RECORD", m_env.path() + "/starts.jsonl");
        env.insert("KESTRUN_STANDIN_HOLD", holdFile());
        // A held stand-in would keep every run on trial for a minute.
        env.insert("KESTRUN_TRIAL_MS", "2000");
        return env;
    }

    void startLauncher(QProcess &process, const QStringList &arguments, const QString &workDir = QString()) const
    {
        process.setProcessEnvironment(environment());
        process.setWorkingDirectory(workDir.isEmpty() ? m_env.path() : workDir);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(launcherPath(), arguments);
        QVERIFY2(process.waitForStarted(kRunTimeoutMs), qPrintable(process.errorString()));
    }

    // Runs the bootstrapper to its end; its exit code, -1 when it did not end normally.
    int run(const QStringList &arguments, const QString &workDir = QString(), const QString &stopAt = QString()) const
    {
        QProcess process;
        if (!stopAt.isEmpty())
            qputenv("KESTRUN_STOP_AT", stopAt.toUtf8());
        startLauncher(process, arguments, workDir);
        qunsetenv("KESTRUN_STOP_AT");
        if (!process.waitForFinished(kRunTimeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        return process.exitCode();
    }

    QList<Start> starts() const
    {
        QList<Start> result;
        QFile file(m_env.path() + "/starts.jsonl");
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            Start start;
            start.exe = object.value("exe").toString();
            start.cwd = object.value("cwd").toString();
            start.appDir = object.value("appDir").toString();
            start.startMs = qint64(object.value("startMs").toDouble());
            start.pid = object.value("pid").toInt();
            for (const QJsonValue &arg : object.value("args").toArray())
                start.args << arg.toString();
            result << start;
        }
        return result;
    }

    // Keeps every stand-in started from now on alive until release().
    void hold() const { TestEnv::writeFile(holdFile(), "hold"); }
    void release() const { QFile::remove(holdFile()); }

private:
    static void copyProgram(const QString &from, const QString &to)
    {
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QVERIFY2(QFile::copy(from, to), qPrintable(from));
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    TestEnv m_env;
};

} // namespace

class TestBootstrapper : public QObject
{
    Q_OBJECT

private slots:
    void startsChosenVersion_data();
    void startsChosenVersion();
    void leavesOtherEntriesAlone();
    void skipsLinkedVersionEntries();
    void removalStaysInsideRoot();
    void passesArgumentsOnExactly();
    void restartWaitsAndDropsFlag();
    void restartWaitsForClosingLauncher();
    void failedStartChangesNothing_data();
    void failedStartChangesNothing();
    void waitsForRunningOldLauncher();
    void brokenVersionFallsBack_data();
    void brokenVersionFallsBack();
    void pinThatIsNoPlainFile_data();
    void pinThatIsNoPlainFile();
    void gameInVersionNamedFolderStays();
    void removalCutShortIsFinished();
    void unconfirmedStartIsEndedAndFallsBack();
    void lastVersionUnconfirmedKeepsRunning();
    void lateConfirmationOfTheOnlyStartable_data();
    void lateConfirmationOfTheOnlyStartable();
    void othersRemovingFoldersStay_data();
    void othersRemovingFoldersStay();
    void crashAfterConfirmationFallsBack_data();
    void crashAfterConfirmationFallsBack();
    void secondStartWaitsForTheFirst();
};

void TestBootstrapper::startsChosenVersion_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QVariant>("pin");  // QByteArray, or invalid for no version.txt
    QTest::addColumn<QString>("started");
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("highest, numerically") << QStringList{"1.2.5", "1.10.0", "1.9.9"} << QVariant() << "1.10.0"
                                          << QStringList{"1.10.0"};
    QTest::newRow("single version") << QStringList{"1.2.5"} << QVariant() << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("pin honoured over higher") << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.2.5"))
                                              << "1.2.5" << QStringList{"1.2.5"};
    // A pin is a version name with white space around it, as an editor leaves it.
    QTest::newRow("pin with line break") << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.2.5\n"))
                                         << "1.2.5" << QStringList{"1.2.5"};
    // A pin that names nothing is not logged at every start: it goes once a version runs.
    QTest::newRow("pin of garbage is removed") << QStringList{"1.2.5"} << QVariant(QByteArray("latest")) << "1.2.5"
                                               << QStringList{"1.2.5"};
    // A component that does not fit makes no version: never chosen, and never removed as
    // "another version" either.
    QTest::newRow("number beyond int is no version")
        << QStringList{"1.2.5", "4294967296.0.0"} << QVariant() << "1.2.5"
        << QStringList{"1.2.5", "4294967296.0.0"};
    QTest::newRow("zeros written long") << QStringList{"00.0.0"} << QVariant() << "00.0.0" << QStringList{"00.0.0"};
    QTest::newRow("pin names a missing version: the newest starts")
        << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.4.0")) << "1.3.0" << QStringList{"1.3.0"};
}

void TestBootstrapper::startsChosenVersion()
{
    QFETCH(QStringList, versions);
    QFETCH(QVariant, pin);
    QFETCH(QString, started);
    QFETCH(QStringList, remaining);

    InstallRoot root;
    for (const QString &version : versions)
        root.addVersion(version);
    if (pin.isValid())
        root.writePin(pin.toByteArray());

    QCOMPARE(root.run({"-x"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn(started));
    QCOMPARE(root.entries(), remaining);
}

void TestBootstrapper::leavesOtherEntriesAlone()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("2.0.0");
    for (const QString name : {"1.2", "1.2.5-beta", "latest", "1.2.5.bak"})
        TestEnv::writeFile(root.dir() + '/' + name + "/keep.txt", "x");
    for (const QString name : {"1.3.0", "exresource.rcc", "vcruntime140.dll"})
        TestEnv::writeFile(root.dir() + '/' + name, "a file");

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn("2.0.0"));
    QCOMPARE(root.entries(), (QStringList{"1.2", "1.2.5-beta", "1.2.5.bak", "1.3.0", "2.0.0", "exresource.rcc", "latest",
                                          "vcruntime140.dll"}));
    QVERIFY(QFile::exists(root.dir() + "/1.2.5-beta/keep.txt"));
}

void TestBootstrapper::skipsLinkedVersionEntries()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    // A higher "version" that is a link to a directory outside the root, holding a program.
    const QString outside = root.tempPath() + "/elsewhere/9.9.9";
    QDir().mkpath(outside);
    QVERIFY(QFile::copy(TestEnv::binDir() + "/kestrun-standin", outside + '/' + fileName("kestrun.exe")));
    QVERIFY(QFile::link(outside, root.dir() + "/9.9.9"));

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn("1.2.5"));
    // Neither chosen nor removed; what it points at is untouched.
    QVERIFY(QFileInfo(root.dir() + "/9.9.9").isSymLink());
    QVERIFY(QFile::exists(outside + '/' + fileName("kestrun.exe")));

    // Nor when the pin names it: the real version starts and stays.
    root.writePin("9.9.9");
    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 20000);
    QCOMPARE(root.starts()[1].exe, root.programIn("1.2.5"));
    QVERIFY(QFileInfo(root.dir() + "/1.2.5").isDir());
    QVERIFY(QFileInfo(root.dir() + "/9.9.9").isSymLink());
    QVERIFY(QFile::exists(outside + '/' + fileName("kestrun.exe")));
}

void TestBootstrapper::removalStaysInsideRoot()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.3.0");
    const QString outside = root.tempPath() + "/precious";
    TestEnv::writeFile(outside + "/save/game.sav", "progress");
    TestEnv::writeFile(outside + "/notes.txt", "notes");
    QVERIFY(QFile::link(outside, root.dir() + "/1.2.5/data"));
    QVERIFY(QFile::link(outside + "/notes.txt", root.dir() + "/1.2.5/notes.txt"));
    TestEnv::writeFile(root.dir() + "/1.2.5/deep/er/file.bin", "old");

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.entries(), QStringList{"1.3.0"});
    QCOMPARE(QFileInfo(outside + "/save/game.sav").size(), qint64(8));
    QCOMPARE(QFileInfo(outside + "/notes.txt").size(), qint64(5));
}

void TestBootstrapper::passesArgumentsOnExactly()
{
    InstallRoot root;
    root.addVersion("1.3.0");
    const QString workDir = root.tempPath() + "/some where";
    QDir().mkpath(workDir);
    const QStringList arguments{"-a", "x y", "", "corvexprotocol://open?a=1&b=\"2\"", "-skiplauncher", "--restartlauncher",
                                "-b"};

    QCOMPARE(root.run(arguments, workDir), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    const Start start = root.starts()[0];
    QCOMPARE(start.args, arguments);
    // No working directory of its own: the bootstrapper's is inherited.
    QCOMPARE(start.cwd, workDir);
    // A program directory override follows the chosen version directory.
    QCOMPARE(start.appDir, root.dir() + "/1.3.0");

    // The start asked for elevation, with the same argument list.
    const auto requests = platform::elevationRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(QString::fromStdString(requests[0].program), root.programIn("1.3.0"));
    QStringList requested;
    for (const std::string &argument : requests[0].arguments)
        requested << QString::fromStdString(argument);
    QCOMPARE(requested, arguments);
}

void TestBootstrapper::restartWaitsAndDropsFlag()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QCOMPARE(root.run({"--RestartLauncher", "-a", "--RestartLauncher", "x y"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].args, (QStringList{"-a", "x y"}));
    // The old kestrun is given two seconds to end before the new one starts.
    QVERIFY2(root.starts()[0].startMs - before >= 2000, qPrintable(QString::number(root.starts()[0].startMs - before)));
}

void TestBootstrapper::restartWaitsForClosingLauncher()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.hold();

    // The kestrun that asked for the restart is still closing.
    QProcess old;
    old.setProcessEnvironment(root.environment());
    old.start(root.programIn("1.2.5"), {"old"});
    QVERIFY(old.waitForStarted(kRunTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);

    QProcess launcher;
    root.startLauncher(launcher, {"--RestartLauncher", "new"});
    // Beyond the two-second pause, the new one still waits for the old one...
    QTest::qWait(3000);
    QCOMPARE(root.starts().size(), 1);
    const qint64 released = QDateTime::currentMSecsSinceEpoch();
    root.release();
    QVERIFY(old.waitForFinished(kRunTimeoutMs));
    // ...and starts once it is gone.
    QVERIFY(launcher.waitForFinished(kRunTimeoutMs));
    QCOMPARE(launcher.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 20000);
    QCOMPARE(root.starts()[1].args, QStringList{"new"});
    QVERIFY(root.starts()[1].startMs >= released);
}

void TestBootstrapper::failedStartChangesNothing_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QStringList>("emptyDirs");
    QTest::addColumn<QVariant>("pin");
    QTest::addColumn<bool>("declined");

    QTest::newRow("no version directory") << QStringList{} << QStringList{"1.2", "data"} << QVariant() << false;
    QTest::newRow("elevation declined") << QStringList{"1.2.5", "1.3.0"} << QStringList{}
                                        << QVariant(QByteArray("1.3.0")) << true;
}

void TestBootstrapper::failedStartChangesNothing()
{
    QFETCH(QStringList, versions);
    QFETCH(QStringList, emptyDirs);
    QFETCH(QVariant, pin);
    QFETCH(bool, declined);

    InstallRoot root;
    for (const QString &version : versions)
        root.addVersion(version);
    for (const QString &dir : emptyDirs)
        QDir(root.dir()).mkpath(dir);
    if (pin.isValid())
        root.writePin(pin.toByteArray());
    platform::setElevationDeclined(declined);
    const QStringList before = root.entries();

    QCOMPARE(root.run({"-a"}), 1);
    platform::setElevationDeclined(false);
    QCOMPARE(root.entries(), before);
    if (pin.isValid())
        QCOMPARE(root.pin(), pin.toByteArray());
    QTest::qWait(200);  // a start, had there been one, would have been recorded by now
    QCOMPARE(root.starts().size(), 0);
}

void TestBootstrapper::waitsForRunningOldLauncher()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.3.0");
    root.hold();

    // The old version still runs.
    QProcess old;
    old.setProcessEnvironment(root.environment());
    old.start(root.programIn("1.2.5"), {"old"});
    QVERIFY(old.waitForStarted(kRunTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);

    QProcess launcher;
    root.startLauncher(launcher, {"new"});
    // The new version starts at once...
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 20000);
    QCOMPARE(root.starts()[1].exe, root.programIn("1.3.0"));
    // ...but the old directory stays while its program runs.
    QVERIFY(!launcher.waitForFinished(2500));
    QVERIFY(QFile::exists(root.programIn("1.2.5")));

    root.release();
    QVERIFY(old.waitForFinished(kRunTimeoutMs));
    QVERIFY(launcher.waitForFinished(kRunTimeoutMs));
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(root.entries(), QStringList{"1.3.0"});
}

// A version whose kestrun cannot start or dies at once never costs the one that works: the
// versions are tried newest first, and the others stay until a started kestrun has
// confirmed that it runs. Then the broken ones that hold a kestrun go; a version-named
// folder without one is not the launcher's and stays.
void TestBootstrapper::brokenVersionFallsBack_data()
{
    QTest::addColumn<QStringList>("working");
    QTest::addColumn<QStringList>("broken");   // "version:kind", see addBrokenVersion
    QTest::addColumn<QVariant>("pin");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("started");      // empty: none of the stand-ins
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("newest dies at once") << QStringList{"1.2.5"} << QStringList{"1.2.6:dies"} << QVariant() << 0
                                         << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("pinned dies at once") << QStringList{"1.3.0"} << QStringList{"1.2.5:dies"}
                                         << QVariant(QByteArray("1.2.5")) << 0 << "1.3.0" << QStringList{"1.3.0"};
    QTest::newRow("falls back to the newest of the rest")
        << QStringList{"1.2.4", "1.2.5"} << QStringList{"1.2.6:dies"} << QVariant() << 0 << "1.2.5"
        << QStringList{"1.2.5"};
    QTest::newRow("newest is an empty file") << QStringList{"1.2.5"} << QStringList{"1.2.6:empty"} << QVariant() << 0
                                             << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("newest may not be executed") << QStringList{"1.2.5"} << QStringList{"1.2.6:not executable"}
                                                << QVariant() << 0 << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("newest is a text") << QStringList{"1.2.5"} << QStringList{"9.9.9:text"} << QVariant() << 0
                                      << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("two broken above the working one")
        << QStringList{"1.2.5"} << QStringList{"1.2.7:text", "1.2.6:dies"} << QVariant() << 0 << "1.2.5"
        << QStringList{"1.2.5"};
    QTest::newRow("pinned is an empty file") << QStringList{"1.2.5"} << QStringList{"1.2.4:empty"}
                                             << QVariant(QByteArray("1.2.4\n")) << 0 << "1.2.5" << QStringList{"1.2.5"};
    // What a removal cut short after the program went, or any newer version-named folder
    // without a program: not started, and not removed either.
    QTest::newRow("newest holds no program") << QStringList{"1.2.5"} << QStringList{"1.2.6:no program"} << QVariant()
                                             << 0 << "1.2.5" << QStringList{"1.2.5", "1.2.6"};
    QTest::newRow("the only version dies: nothing is removed")
        << QStringList{} << QStringList{"1.2.5:dies"} << QVariant() << 1 << "" << QStringList{"1.2.5"};
    QTest::newRow("nothing can start: nothing is removed")
        << QStringList{} << QStringList{"1.2.6:empty", "1.2.5:text"} << QVariant(QByteArray("1.2.5")) << 1 << ""
        << QStringList{"1.2.5", "1.2.6", "version.txt"};
}

void TestBootstrapper::brokenVersionFallsBack()
{
    QFETCH(QStringList, working);
    QFETCH(QStringList, broken);
    QFETCH(QVariant, pin);
    QFETCH(int, exitCode);
    QFETCH(QString, started);
    QFETCH(QStringList, remaining);

    InstallRoot root;
    for (const QString &version : working)
        root.addVersion(version);
    for (const QString &version : broken)
        root.addBrokenVersion(version.section(':', 0, 0), version.section(':', 1));
    if (pin.isValid())
        root.writePin(pin.toByteArray());

    QCOMPARE(root.run({}), exitCode);
    if (started.isEmpty()) {
        QCOMPARE(root.starts().size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
        QCOMPARE(root.starts()[0].exe, root.programIn(started));
    }
    QCOMPARE(root.entries(), remaining);
}

// The pin is read without waiting and without following a link: a FIFO there would hold
// every start for good. A pin that is no small regular file is not honoured, and it goes
// (the link itself, never what it points at) once a version runs.
void TestBootstrapper::pinThatIsNoPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a link to a valid pin") << "link";
    QTest::newRow("larger than any pin") << "oversized";
}

void TestBootstrapper::pinThatIsNoPlainFile()
{
    QFETCH(QString, kind);
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.3.0");
    const QString pin = root.dir() + "/version.txt";
    const QString target = root.tempPath() + "/pin-elsewhere";
    TestEnv::writeFile(target, "1.2.5");
    if (kind == "fifo")
        QCOMPARE(::mkfifo(pin.toLocal8Bit().constData(), 0644), 0);
    else if (kind == "link")
        QVERIFY(QFile::link(target, pin));
    else
        TestEnv::writeFile(pin, "1.2.5" + QByteArray(4096, ' '));

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn("1.3.0"));
    QCOMPARE(root.entries(), QStringList{"1.3.0"});
    QCOMPARE(readFile(target), QByteArray("1.2.5"));
}

// A game placed in a version-named folder of the root (it holds no kestrun) is never
// taken for an old version: it stays whole, saves included.
void TestBootstrapper::gameInVersionNamedFolderStays()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    TestEnv::writeFile(root.dir() + "/1.2.4/Q7Game/Saved/save1.sav", "the player's save");
    TestEnv::writeFile(root.dir() + "/1.2.4/Lumivale.exe", "the game");
    TestEnv::writeFile(root.dir() + "/1.3.0/Q7Game/Saved/save2.sav", "another save");

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn("1.2.5"));
    QCOMPARE(root.entries(), (QStringList{"1.2.4", "1.2.5", "1.3.0"}));
    QCOMPARE(readFile(root.dir() + "/1.2.4/Q7Game/Saved/save1.sav"), QByteArray("the player's save"));
    QCOMPARE(readFile(root.dir() + "/1.3.0/Q7Game/Saved/save2.sav"), QByteArray("another save"));
}

// Killed while it removes an old version: the directory has already lost its version name,
// so the next run neither starts nor keeps it, and finishes the removal.
void TestBootstrapper::removalCutShortIsFinished()
{
    InstallRoot root;
    root.addVersion("1.2.4");
    root.addVersion("1.2.5");
    TestEnv::writeFile(root.dir() + "/1.2.4/resource/deep/file.bin", "old");

    QCOMPARE(root.run({}, QString(), "bootstrapper-removing"), -1);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.entries(), (QStringList{"1.2.4.removing", "1.2.5"}));

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 20000);
    QCOMPARE(root.starts()[1].exe, root.programIn("1.2.5"));
    QCOMPARE(root.entries(), QStringList{"1.2.5"});
}

// A kestrun that still runs without confirming when the wait is over is ended, and the
// next version starts; the one that never confirmed goes once that one has.
void TestBootstrapper::unconfirmedStartIsEndedAndFallsBack()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.3.0");
    TestEnv::writeFile(root.dir() + "/1.3.0/standin-no-confirm", "");
    root.hold();

    QProcess launcher;
    root.startLauncher(launcher, {});
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn("1.3.0"));
    // The wait is a minute; it is not over yet.
    QVERIFY(!launcher.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 120000);
    QCOMPARE(root.starts()[1].exe, root.programIn("1.2.5"));
    QVERIFY(launcher.waitForFinished(kRunTimeoutMs));
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(root.entries(), QStringList{"1.2.5"});
    // The one that never confirmed was ended.
    QVERIFY(!platform::processExists(root.starts()[0].pid));
}

// A slow start of the only version that could run is better than none: it is not ended,
// and nothing is removed.
void TestBootstrapper::lastVersionUnconfirmedKeepsRunning()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    TestEnv::writeFile(root.dir() + "/1.2.5/standin-no-confirm", "");
    root.hold();

    QProcess launcher;
    root.startLauncher(launcher, {});
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QVERIFY(launcher.waitForFinished(120000));
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(root.starts().size(), 1);
    QVERIFY(platform::processExists(root.starts()[0].pid));
    QCOMPARE(root.entries(), QStringList{"1.2.5"});
}

// A version that runs but confirms late is ended only for one that can be started in its
// place: not when the versions below it hold a kestrun that cannot be started, and when the
// one below it starts but ends at once, the late one is started again and left to run.
void TestBootstrapper::lateConfirmationOfTheOnlyStartable_data()
{
    QTest::addColumn<QString>("below");  // see addBrokenVersion
    QTest::addColumn<int>("lateStarts");  // how often the late version was started
    QTest::newRow("below it an empty file") << "empty" << 1;
    QTest::newRow("below it a program that may not be executed") << "not executable" << 1;
    QTest::newRow("below it a program that ends at once") << "dies" << 2;
}

void TestBootstrapper::lateConfirmationOfTheOnlyStartable()
{
    QFETCH(QString, below);
    QFETCH(int, lateStarts);
    InstallRoot root;
    root.addBrokenVersion("1.2.5", below);
    root.addVersion("1.3.0");
    TestEnv::writeFile(root.dir() + "/1.3.0/standin-confirm-late", "90000");
    root.hold();

    QProcess launcher;
    root.startLauncher(launcher, {});
    QVERIFY(launcher.waitForFinished(60000 * lateStarts + 90000));
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(root.starts().size(), lateStarts);
    QCOMPARE(root.starts().last().exe, root.programIn("1.3.0"));
    QVERIFY(platform::processExists(root.starts().last().pid));
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.3.0"}));
}

// Only what the bootstrapper marked before it renamed is its removal: a player's folder that
// bears a removal name stays whole, and so does the version whose removal name it holds.
void TestBootstrapper::othersRemovingFoldersStay_data()
{
    QTest::addColumn<QStringList>("versions");
    QTest::addColumn<QStringList>("players");  // files of the player's, below the root
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("a save under a removal name") << QStringList{"1.2.5"}
                                                 << QStringList{"1.2.6.removing/saves/slot1.sav", "1.2.5.removing/mine.txt"}
                                                 << QStringList{"1.2.5", "1.2.5.removing", "1.2.6.removing"};
    QTest::newRow("the removal name of an old version taken") << QStringList{"1.2.4", "1.2.5"}
                                                              << QStringList{"1.2.4.removing/mine.txt"}
                                                              << QStringList{"1.2.4", "1.2.4.removing", "1.2.5"};
}

void TestBootstrapper::othersRemovingFoldersStay()
{
    QFETCH(QStringList, versions);
    QFETCH(QStringList, players);
    QFETCH(QStringList, remaining);

    InstallRoot root;
    for (const QString &version : versions)
        root.addVersion(version);
    for (const QString &file : players)
        TestEnv::writeFile(root.dir() + '/' + file, "the player's " + file.toUtf8());

    QCOMPARE(root.run({}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QCOMPARE(root.starts()[0].exe, root.programIn(versions.last()));
    QCOMPARE(root.entries(), remaining);
    for (const QString &file : players)
        QCOMPARE(readFile(root.dir() + '/' + file), "the player's " + file.toUtf8());
}

// A version that ends abnormally right after it confirmed (here at once) keeps the version
// below it: the next start falls back to that one; the start after it tries the new one
// again, and one that failed at two of its starts in a row is passed over.
void TestBootstrapper::crashAfterConfirmationFallsBack_data()
{
    QTest::addColumn<bool>("everyStart");
    QTest::newRow("once") << false;
    QTest::newRow("at every start") << true;
}

void TestBootstrapper::crashAfterConfirmationFallsBack()
{
    QFETCH(bool, everyStart);
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.2.6");
    const QString crash = root.dir() + "/1.2.6/standin-crash";
    TestEnv::writeFile(crash, "");
    const auto startedLast = [&root] { return root.starts().isEmpty() ? QString() : root.starts().last().exe; };

    QCOMPARE(root.run({}), 1);
    QCOMPARE(startedLast(), root.programIn("1.2.6"));
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6"}));
    if (!everyStart)
        QVERIFY(QFile::remove(crash));

    // The fall-back: the kept version runs, and the new one stays for another try.
    QCOMPARE(root.run({}), 0);
    QCOMPARE(root.starts().size(), 2);
    QCOMPARE(startedLast(), root.programIn("1.2.5"));
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6"}));

    if (!everyStart) {
        // Tried again, it runs: the old version goes.
        QCOMPARE(root.run({}), 0);
        QCOMPARE(startedLast(), root.programIn("1.2.6"));
        QCOMPARE(root.entries(), QStringList{"1.2.6"});
        return;
    }
    QCOMPARE(root.run({}), 1);
    QCOMPARE(startedLast(), root.programIn("1.2.6"));
    QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6"}));
    // Failed at two of its starts in a row: passed over from now on.
    for (int run = 0; run < 2; ++run) {
        QCOMPARE(root.run({}), 0);
        QCOMPARE(startedLast(), root.programIn("1.2.5"));
        QCOMPARE(root.entries(), (QStringList{"1.2.5", "1.2.6"}));
    }
    QCOMPARE(root.starts().size(), 5);
}

// Two starts at once act on the root one after the other: the second starts nothing before
// the kestrun the first started has confirmed.
void TestBootstrapper::secondStartWaitsForTheFirst()
{
    InstallRoot root;
    root.addVersion("1.2.5");
    root.addVersion("1.2.6");
    TestEnv::writeFile(root.dir() + "/1.2.6/standin-confirm-late", "4000");
    root.hold();

    QProcess first;
    root.startLauncher(first, {});
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
    QProcess second;
    root.startLauncher(second, {});
    QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 2, 60000);
    const QList<Start> starts = root.starts();
    QCOMPARE(starts[0].exe, root.programIn("1.2.6"));
    QVERIFY2(starts[1].startMs - starts[0].startMs >= 3500,
             qPrintable(QString::number(starts[1].startMs - starts[0].startMs)));
    // Nothing that confirmed was ended.
    QVERIFY(platform::processExists(starts[0].pid));
    root.release();
    QVERIFY(first.waitForFinished(kRunTimeoutMs));
    QVERIFY(second.waitForFinished(kRunTimeoutMs));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(root.entries(), QStringList{"1.2.6"});
}

QTEST_GUILESS_MAIN(TestBootstrapper)
#include "test-bootstrapper.moc"
