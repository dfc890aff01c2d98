// The plug-in's application set-up: package name, records handed to telemetry, the
// PackageName.db file, the style sheet, and the running launcher (single-instance mutex,
// data.db pid, ending it).

#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "test-env.h"

#include <platform/processes.h>
#include <platform/registry.h>

#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Guards g_sent, because the telemetry sender calls recordRequest away from the code that reported
// the event, while the test polls the list.
std::mutex g_sentMutex;
QList<QPair<QString, QString>> g_sent;  // url, body

// Takes the place of the real transport in tallyhub::_curlfunc, so its parameters must match that
// hook. The third one, a task name, is of no interest here and is dropped.
void recordRequest(const QString &url, const QString &body, const QString &)
{
    std::lock_guard<std::mutex> lock(g_sentMutex);
    g_sent.append({url, body});
}

// Holds the lock only for this one read. The waiting macro can therefore call it again and again
// while the sender appends in between.
int sentCount()
{
    std::lock_guard<std::mutex> lock(g_sentMutex);
    return g_sent.size();
}

// Gives a test a harmless, long-running program at a path of its choice, since the launcher checks
// go by where an executable lies. Returns the path, or an empty string when the copy failed, which
// callers must check before starting it.
QString copySleeper(const QString &path)
{
    // QFile::copy creates no directories, so the version directories in the path have to exist
    // first.
    QDir().mkpath(QFileInfo(path).path());
    // QFile::copy refuses to overwrite, so a file left at this path would make the copy fail.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
        return QString();
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    return path;
}

// The fields of a URL-encoded form body.
QMap<QString, QString> formFields(const QString &body)
{
    // A field that occurs twice keeps its last value, because insert replaces the earlier one.
    QMap<QString, QString> fields;
    // Splitting comes before decoding, so an encoded %26 inside a value does not start a new
    // field.
    for (const QString &pair : body.split(QLatin1Char('&'))) {
        const int equals = pair.indexOf(QLatin1Char('='));
        // For "lang=de-de" equals is 4, which gives the key "lang" and the value "de-de". Only the
        // value is decoded, and a plus sign stays a plus sign. A piece without an equals sign
        // becomes both key and value, as left(-1) returns the whole string.
        fields.insert(pair.left(equals), QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1).toLatin1())));
    }
    return fields;
}

// The first-event test stores a DOID value under this key and expects it back in the event's doid
// field.
const std::string kDeviceKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VornaCorvex";

} // namespace

// Each private slot is a test, run in the order written here, with a matching _data slot supplying
// its rows. The tests share one process, and with it the registry, the application object and the
// telemetry instance, so a test that changes one of these can affect those after it.
class TestSetupfaceSetup : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test and each data row. Without it the package name stored by the
    // first-event test would still be there when the uninstaller test resolves its own.
    void init()
    {
        platform::registry::deleteTree(setupface::packageNameRegistryKey(QStringLiteral("Lumivale")),
                                       platform::registry::View::Bits64);
    }

    // The rows fix the order of the sources: a registry value wins in both modes. Without one, the
    // installer takes its default name and the uninstaller the file name of its host program.
    void packageName_data()
    {
        QTest::addColumn<QString>("registry");
        QTest::addColumn<bool>("installer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("registry beats default") << "Lumivale_a_b_setup.exe" << true << "Lumivale_a_b_setup.exe";
        QTest::newRow("installer default") << "" << true << "default_setup.exe";
        QTest::newRow("uninstaller host file") << "" << false << "uninst.exe";
        QTest::newRow("uninstaller registry") << "reg.exe" << false << "reg.exe";
    }

    void packageName()
    {
        QFETCH(QString, registry);
        QFETCH(bool, installer);
        QFETCH(QString, expected);
        // The default and the host path are passed in every row, so the result shows which source
        // was picked. From the host path only the last part may remain: "/opt/Lumivale/uninst.exe"
        // gives "uninst.exe".
        QCOMPARE(setupface::resolvePackageName(registry, installer, QStringLiteral("default_setup.exe"),
                                               QStringLiteral("/opt/Lumivale/uninst.exe")),
                 expected);
    }

    // A tag is expected only from a name of exactly four pieces between underscores, the first
    // being the product name in the same case and the last "setup.exe". The third piece is then
    // the tag. Other shapes give an empty tag, not an error.
    void adTagName_data()
    {
        QTest::addColumn<QString>("packageName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("four pieces") << "Lumivale_prod_tag42_setup.exe" << "tag42";
        QTest::newRow("empty third piece") << "Lumivale_prod__setup.exe" << "";
        QTest::newRow("five pieces") << "Lumivale_prod_tag42_x_setup.exe" << "";
        QTest::newRow("other ending") << "Lumivale_prod_tag42_setup.msi" << "";
        QTest::newRow("other start") << "Other_prod_tag42_setup.exe" << "";
        QTest::newRow("case counts") << "lumivale_prod_tag42_setup.exe" << "";
    }

    void adTagName()
    {
        QFETCH(QString, packageName);
        QFETCH(QString, expected);
        QCOMPARE(setupface::adTagName(packageName, QStringLiteral("Lumivale")), expected);
    }

    void platId43()
    {
        QJsonObject app{{"platId", 43}, {"appUniqueName", "Lumivale"}, {"clientId", "70001"}, {"appId", "10086"}};
        // The name passed in would yield "tag42" by the ordinary rule. For platform 43 both the
        // name and the tag must be overridden, by a fixed package name and an empty tag.
        const auto channel = setupface::channelInfoFor(app, QStringLiteral("Lumivale_prod_tag42_setup.exe"));
        QCOMPARE(channel.packagename, QStringLiteral("zuzarivirere"));
        QCOMPARE(channel.adtagname, QString());
        QCOMPARE(channel.platid, 43);
    }

    void packageNameDbIsExactBytes()
    {
        QTemporaryDir tmp;
        const QString dir = tmp.filePath(QStringLiteral("data/Lumivale"));
        // Only the temporary root exists at this point, so the first write also has to create
        // data/Lumivale. The second has to replace the content: the names differ in one letter,
        // and an appended or stale file would fail the comparison.
        QVERIFY(setupface::writePackageNameDb(dir, QStringLiteral("Lumivale_渠道_x_setup.exe")));
        QVERIFY(setupface::writePackageNameDb(dir, QStringLiteral("Lumivale_渠道_y_setup.exe")));
        QFile file(dir + QStringLiteral("/PackageName.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compares raw bytes, so a byte order mark, a line end or a terminating zero would be
        // noticed, as would a local encoding of the two Chinese characters.
        QCOMPARE(file.readAll(), QStringLiteral("Lumivale_渠道_y_setup.exe").toUtf8());
    }

    void installerSetUpFillsTheFirstEvent()
    {
        // Both registry values must be in place before configureApplication runs. This one has to
        // win over the default name set below, and its third piece, "tag7", reappears as the
        // event's adtagname.
        platform::registry::setString(setupface::packageNameRegistryKey(QStringLiteral("Lumivale")), "PackageName",
                                      "Lumivale_prod_tag7_setup.exe", platform::registry::View::Bits64);
        platform::registry::setString(kDeviceKey, "DOID", "doid-123", platform::registry::View::Bits64);
        // LC_ALL overrides LANG, so a value inherited from the machine would decide the language
        // instead of the next line.
        qunsetenv("LC_ALL");
        // Expected to become "de-de", in lower case, with a hyphen and without the encoding. That
        // form names the catalogue and fills the lang field of the request.
        qputenv("LANG", "de_DE.UTF-8");

        setupface::SetupArguments arguments;
        arguments.installer = true;
        arguments.defaultPackageName = QStringLiteral("default_setup.exe");
        // With false as the last argument this test sets its own transport further down. The
        // telemetry test passes true and then finds CurlReportPoster in place.
        const setupface::SetupState state = setupface::configureApplication(nullptr, arguments, false);
        QVERIFY(state.configRead);
        QCOMPARE(state.packageName, QStringLiteral("Lumivale_prod_tag7_setup.exe"));
        // The app id 10086 directly followed by the client id 70001, with no separator. Both
        // numbers are checked again as separate event fields below.
        QCOMPARE(state.instanceMutexName, QStringLiteral("1008670001"));
        QCOMPARE(state.catalogue, QStringLiteral(":/tr/qm/de-de.qm"));

        const QString db = setupface::dataDirectory(QStringLiteral("Lumivale")) + QStringLiteral("/PackageName.db");
        // Makes sure the file lands under the data home of the test environment and not in the
        // real one of the user running the test.
        QVERIFY2(db.startsWith(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))), qPrintable(db));
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("Lumivale_prod_tag7_setup.exe"));

        // The recorder has to be in place before the event is reported, or the sender could hand
        // it to another transport.
        tallyhub::_curlfunc = recordRequest;
        tallyhub::ins().report(QStringLiteral("openinstall"), 0, QString());
        // The event is sent after report has returned, so the test waits up to 20 seconds for the
        // recorder to see it.
        QTRY_VERIFY_WITH_TIMEOUT(sentCount() >= 1, 20000);
        QPair<QString, QString> sent;
        {
            // Copies the entry out under the lock, so the checks below work on their own data even
            // if another request is appended meanwhile.
            std::lock_guard<std::mutex> lock(g_sentMutex);
            sent = g_sent.first();
        }
        QCOMPARE(sent.first, QStringLiteral("https://127.0.0.1:18443/v1/log/sendtlog"));
        const QMap<QString, QString> form = formFields(sent.second);
        QCOMPARE(form.value(QStringLiteral("lang")), QStringLiteral("de-de"));
        QCOMPARE(form.value(QStringLiteral("clientid")), QStringLiteral("70001"));
        QVERIFY(!sent.second.contains(QStringLiteral("c1k9")));  // the secret only signs
        // The event is a JSON object carried as one percent-encoded form field. formFields has
        // already undone the encoding, so the text can be parsed directly.
        const QJsonObject event = QJsonDocument::fromJson(form.value(QStringLiteral("tlog")).toUtf8()).object();
        QCOMPARE(event.value(QStringLiteral("packagename")).toString(), QStringLiteral("Lumivale_prod_tag7_setup.exe"));
        QCOMPARE(event.value(QStringLiteral("adtagname")).toString(), QStringLiteral("tag7"));
        // The client id appears twice: as clientid in the form and as vgameappid inside the event.
        // The event's appid is the other number, 10086.
        QCOMPARE(event.value(QStringLiteral("vgameappid")).toString(), QStringLiteral("70001"));
        QCOMPARE(event.value(QStringLiteral("appid")).toString(), QStringLiteral("10086"));
        QCOMPARE(event.value(QStringLiteral("sdkchannel")).toString(), QStringLiteral("7"));
        QCOMPARE(event.value(QStringLiteral("islauncher")).toString(), QStringLiteral("1"));
        QCOMPARE(event.value(QStringLiteral("launcherversion")).toString(), QStringLiteral(KESTRUN_TEST_VERSION));
        QCOMPARE(event.value(QStringLiteral("doid")).toString(), QStringLiteral("doid-123"));
        QCOMPARE(event.value(QStringLiteral("part_event")).toString(), QStringLiteral("openinstall"));
    }

    void uninstallerNeverWritesPackageNameDb()
    {
        const QString db = setupface::dataDirectory(QStringLiteral("Lumivale")) + QStringLiteral("/PackageName.db");
        // The installer test before this one leaves the file behind, so without the removal the
        // check for its absence would fail for the wrong reason.
        QFile::remove(db);
        setupface::SetupArguments arguments;
        arguments.installer = false;
        const setupface::SetupState state = setupface::configureApplication(nullptr, arguments, false);
        QVERIFY(state.configRead);
        // An uninstaller gets no single-instance name. The launcherMutex test shows that an empty
        // name counts as a mutex nobody holds.
        QCOMPARE(state.instanceMutexName, QString());
        QVERIFY(!QFileInfo::exists(db));
        QVERIFY(!state.packageName.isEmpty());  // the test program's own file name
    }

    // Every occurrence of the placeholder has to be replaced, including the one inside the CSS
    // comment. An empty directory simply removes it, which leaves "/x.png".
    void styleSheetPlaceholder_data()
    {
        QTest::addColumn<QString>("pluginDir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plug-in directory") << "/opt/plugins" << "a { image: url(/opt/plugins/x.png); } /* /opt/plugins */";
        QTest::newRow("empty") << "" << "a { image: url(/x.png); } /*  */";
    }

    void styleSheetPlaceholder()
    {
        QFETCH(QString, pluginDir);
        QFETCH(QString, expected);
        QTemporaryDir tmp;
        const QString sheet = tmp.filePath(QStringLiteral("default.css"));
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a { image: url(@PLUGINDIR@/x.png); } /* @PLUGINDIR@ */");
        // Closing flushes the text to disk; loadPluginStyleSheet opens the file by its path and
        // might otherwise read it empty.
        file.close();
        QCOMPARE(setupface::loadPluginStyleSheet(qApp, sheet, pluginDir), expected);
        QCOMPARE(qApp->styleSheet(), expected);
        QCOMPARE(setupface::loadPluginStyleSheet(qApp, tmp.filePath(QStringLiteral("missing.css")), pluginDir), QString());
        // The application object is shared with the tests that follow, so the sheet must not stay
        // on it.
        qApp->setStyleSheet(QString());
    }

    // The whole content has to be one positive number that fits an int, with a line end allowed.
    // Everything else reads as 0, meaning no launcher: "12a" is not cut down to 12, and
    // 99999999999 is not clamped. A negative number matters most, as POSIX systems can take it for
    // a process group.
    void launcherPid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("pid");
        QTest::newRow("plain") << QByteArray("1234") << 1234;
        QTest::newRow("line end") << QByteArray("1234\n") << 1234;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("negative") << QByteArray("-5") << 0;
        QTest::newRow("trailing text") << QByteArray("12a") << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
        QTest::newRow("too large") << QByteArray("99999999999") << 0;
    }

    void launcherPid()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, pid);
        QTemporaryDir tmp;
        QFile file(tmp.filePath(QStringLiteral("data.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QCOMPARE(setupface::readLauncherPid(tmp.path()), pid);
        // A directory that does not exist gives the same 0 as unusable content, so callers have
        // one case to handle.
        QCOMPARE(setupface::readLauncherPid(tmp.filePath(QStringLiteral("missing"))), 0);
    }

    // A launcher of this product is its program in a version directory with the bootstrapper
    // beside it, wherever that launcher root lies; any other program, or a program of the
    // launcher's name outside such a root (a reused pid), is left alone.
    void runningLauncherIsEndedOnlyWhenItIsTheLauncher()
    {
        QTemporaryDir tmp;
        const QString install = tmp.filePath(QStringLiteral("Lumivale"));
        // The one program that meets all conditions: the launcher's name, a version directory, and
        // the bootstrapper one level above. Each of the others breaks one of them. The stranger
        // has the wrong name, the namesake has no bootstrapper in its root, and the loose one lies
        // right beside a bootstrapper without a version directory.
        const QString launcher = copySleeper(install + QStringLiteral("/1.2.5/kestrun"));
        const QString stranger = copySleeper(install + QStringLiteral("/1.2.5/notepad"));
        const QString namesake = copySleeper(tmp.filePath(QStringLiteral("tools/1.2.5/kestrun")));
        const QString loose = copySleeper(tmp.filePath(QStringLiteral("loose/kestrun")));
        // Beside the bootstrapper, but in a directory the bootstrapper takes for no version
        // (a number beyond 32 bits).
        const QString noVersion = copySleeper(install + QStringLiteral("/1.4294967296.5/kestrun"));
        QVERIFY(!launcher.isEmpty() && !stranger.isEmpty() && !namesake.isEmpty() && !loose.isEmpty()
                && !noVersion.isEmpty());
        QVERIFY(!copySleeper(install + QStringLiteral("/launcher")).isEmpty());  // the bootstrapper
        QVERIFY(!copySleeper(tmp.filePath(QStringLiteral("loose/launcher"))).isEmpty());

        QProcess running;
        // The argument makes the copied sleep run for 60 seconds, which outlasts the checks but
        // still ends by itself.
        running.start(launcher, {QStringLiteral("60")});
        QVERIFY(running.waitForStarted());
        // QProcess can be neither copied nor moved, so the vector holds pointers. If a check fails
        // and the test returns early, their destructors kill the children.
        std::vector<std::unique_ptr<QProcess>> others;
        for (const QString &program : {stranger, namesake, loose, noVersion}) {
            others.push_back(std::make_unique<QProcess>());
            others.back()->start(program, {QStringLiteral("60")});
            QVERIFY(others.back()->waitForStarted());
        }
        const int launcherPid = int(running.processId());

        QTRY_VERIFY_WITH_TIMEOUT(setupface::isLauncherProcess(launcherPid), 10000);
        QVERIFY(!setupface::isLauncherProcess(0));
        // The refusals are tested while the real launcher is still running. A false return is not
        // enough: the process must also still exist afterwards.
        for (const auto &other : others) {
            const int pid = int(other->processId());
            QVERIFY2(!setupface::isLauncherProcess(pid), qPrintable(other->program()));
            QVERIFY(!setupface::endLauncherProcess(pid));
            QVERIFY(platform::processExists(pid));
        }
        QVERIFY(setupface::endLauncherProcess(launcherPid));
        // Proves that the process really ended. Its sleep would have lasted far longer than these
        // 10 seconds.
        QVERIFY(running.waitForFinished(10000));

        for (const auto &other : others) {
            other->kill();
            other->waitForFinished(10000);
        }
    }

    // The already-installed check looks for the launcher file the script names, under its
    // name here too; a script that names none gets the bootstrapper's name.
    void launcherInstalledIn_data()
    {
        // The first column is the file put on disk, the second the name given by the script.
        // "launcher.exe" is also satisfied by a file called "launcher", and an empty name accepts
        // either spelling. An unrelated file does not count as an installation.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("installed");
        QTest::newRow("named file") << "launcher.exe" << "launcher.exe" << true;
        QTest::newRow("named file, here") << "launcher" << "launcher.exe" << true;
        QTest::newRow("plain name") << "launcher" << "launcher" << true;
        QTest::newRow("empty name") << "launcher" << "" << true;
        QTest::newRow("empty name, windows file") << "launcher.exe" << "" << true;
        QTest::newRow("nothing installed") << "" << "launcher.exe" << false;
        QTest::newRow("empty name, nothing installed") << "" << "" << false;
        QTest::newRow("another file") << "readme.txt" << "" << false;
    }
    void launcherInstalledIn()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(bool, installed);
        QTemporaryDir tmp;
        // An empty file is enough, as only its presence counts: opening it for writing creates it,
        // and the temporary QFile closes it at once. With no file name the directory stays bare.
        if (!file.isEmpty())
            QVERIFY(QFile(tmp.filePath(file)).open(QIODevice::WriteOnly));
        QCOMPARE(setupface::isLauncherInstalledIn(tmp.path(), name), installed);
    }

    // The mutex is held by a separate process, because the check has to see across process
    // borders, as it does between set-up and launcher.
    void launcherMutex()
    {
        const QString name = QStringLiteral("1008670001");
        QVERIFY(!qCommon::isMutexExists(QString()));
        QVERIFY(!qCommon::isMutexExists(name));
        QProcess holder;
        holder.start(TestEnv::binDir() + QStringLiteral("/../tests/hold-named-mutex"), {name});
        QVERIFY(holder.waitForStarted());
        // A started helper does not own the mutex yet. Its "held" line is the signal that the name
        // can be checked.
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
        QVERIFY(qCommon::isMutexExists(name));
        // Closing the helper's standard input is its cue to exit. The name must be free
        // afterwards, which also shows that the earlier queries did not leave a mutex behind.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(10000));
        QVERIFY(!qCommon::isMutexExists(name));
    }

    // Last: stopping telemetry is final for the process.
    void quitSetupEndsTheEventLoop()
    {
        // Queued rather than called directly, because a quit before exec has started the loop
        // would have no effect on it.
        QTimer::singleShot(0, qApp, [] { setupface::quitSetup(); });
        QTimer guard;
        guard.setSingleShot(true);
        bool timedOut = false;
        // Turns a quit that never comes into a failure instead of a hang: after 20 seconds the
        // loop ends with 1, and the comparison with 0 fails.
        QObject::connect(&guard, &QTimer::timeout, qApp, [&timedOut] { timedOut = true; qApp->exit(1); });
        guard.start(20000);
        QCOMPARE(qApp->exec(), 0);
        QVERIFY(!timedOut);
    }
};

QTEST_MAIN(TestSetupfaceSetup)
#include "tst_setupface_setup.moc"
