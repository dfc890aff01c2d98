// The bootstrapper run for real: a copy of it in an install root in a temp directory (its
// root is where its own file lies), version directories holding copies of the stand-in
// kestrun, which records how it was started.

#include "test-env.h"

#include <platform/elevation.h>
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
};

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
    // A version directory whose program ends at once without confirming its start.
    void addBrokenVersion(const QString &name) const { copyProgram(QStringLiteral("/bin/true"), programIn(name)); }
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
    int run(const QStringList &arguments, const QString &workDir = QString()) const
    {
        QProcess process;
        startLauncher(process, arguments, workDir);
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
    QTest::newRow("pin with line break is ignored and kept")
        << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.2.5\n")) << "1.3.0"
        << QStringList{"1.3.0", "version.txt"};
    QTest::newRow("pin of garbage is ignored and kept") << QStringList{"1.2.5"} << QVariant(QByteArray("latest"))
                                                        << "1.2.5" << QStringList{"1.2.5", "version.txt"};
    // A component that does not fit makes no version: never chosen, and never removed as
    // "another version" either.
    QTest::newRow("number beyond int is no version")
        << QStringList{"1.2.5", "4294967296.0.0"} << QVariant() << "1.2.5"
        << QStringList{"1.2.5", "4294967296.0.0"};
    QTest::newRow("zeros written long") << QStringList{"00.0.0"} << QVariant() << "00.0.0" << QStringList{"00.0.0"};
    QTest::newRow("pin names a missing version: the newest starts")
        << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.4.0")) << "1.3.0"
        << QStringList{"1.3.0", "version.txt"};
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
    QTest::newRow("highest version lacks its program")
        << QStringList{"1.2.5"} << QStringList{"2.0.0"} << QVariant() << false;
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

// A version whose kestrun dies at once never costs the one that works: the other versions
// stay until a started kestrun has confirmed that it runs.
void TestBootstrapper::brokenVersionFallsBack_data()
{
    QTest::addColumn<QStringList>("working");
    QTest::addColumn<QStringList>("broken");
    QTest::addColumn<QVariant>("pin");
    QTest::addColumn<QString>("started");  // empty: none of the stand-ins
    QTest::addColumn<QStringList>("remaining");

    QTest::newRow("newest dies at once") << QStringList{"1.2.5"} << QStringList{"1.2.6"} << QVariant() << "1.2.5"
                                         << QStringList{"1.2.5"};
    QTest::newRow("pinned dies at once") << QStringList{"1.3.0"} << QStringList{"1.2.5"}
                                         << QVariant(QByteArray("1.2.5")) << "1.3.0" << QStringList{"1.3.0"};
    QTest::newRow("falls back to the newest of the rest")
        << QStringList{"1.2.4", "1.2.5"} << QStringList{"1.2.6"} << QVariant() << "1.2.5" << QStringList{"1.2.5"};
    QTest::newRow("the only version dies: nothing is removed")
        << QStringList{} << QStringList{"1.2.5"} << QVariant() << "" << QStringList{"1.2.5"};
}

void TestBootstrapper::brokenVersionFallsBack()
{
    QFETCH(QStringList, working);
    QFETCH(QStringList, broken);
    QFETCH(QVariant, pin);
    QFETCH(QString, started);
    QFETCH(QStringList, remaining);

    InstallRoot root;
    for (const QString &version : working)
        root.addVersion(version);
    for (const QString &version : broken)
        root.addBrokenVersion(version);
    if (pin.isValid())
        root.writePin(pin.toByteArray());

    QCOMPARE(root.run({}), 0);
    if (started.isEmpty()) {
        QCOMPARE(root.starts().size(), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(root.starts().size(), 1, 20000);
        QCOMPARE(root.starts()[0].exe, root.programIn(started));
    }
    QCOMPARE(root.entries(), remaining);
    // No start mark is left behind.
    for (const QString &version : remaining)
        QVERIFY(!QFileInfo::exists(root.dir() + '/' + version + "/kestrun.started"));
}

QTEST_GUILESS_MAIN(TestBootstrapper)
#include "test-bootstrapper.moc"
