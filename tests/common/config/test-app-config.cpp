/*
 * Runs the settings and registry functions of the application against a throwaway environment and
 * checks what they leave on disk and in the registry. Each settings test first gives the AppConfig
 * singleton its records, then calls initIni, which opens, creates or replaces config.ini, and only
 * then uses the typed readers and setConfigValue. The registry tests need no initIni and read back
 * the keys directly, in a chosen 32-bit or 64-bit view where that matters. Because the singleton
 * outlives a single test, it is reset on both sides of every test. Several tests compare inode
 * numbers to tell a rewritten file from an untouched one.
 */
#include "common/config/app-config.h"
#include "common/common-path.h"

#include "test-env.h"

#include <platform/registry.h>
#include <platform/state-root.h>

#include <QScopeGuard>
#include <QSettings>
#include <QtConcurrent>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qCommon;
namespace reg = platform::registry;

// Qt Test runs the private slots in the order they are declared, with init before and cleanup
// after each one. A slot whose name ends in _data supplies rows for the slot of the same name, and
// init and cleanup then run around each row, so no row sees the settings state of the one before.
class TestAppConfig : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readsBeforeInitAreRefused();
    void freshFileHoldsTheDefaults();
    void existingFileKeepsItsValues();
    void damagedFileIsKeptAsideAndTheDefaultsWritten_data();
    void damagedFileIsKeptAsideAndTheDefaultsWritten();
    void somethingElseInPlaceOfTheFile_data();
    void somethingElseInPlaceOfTheFile();
    void groupsAreChecked_data();
    void groupsAreChecked();
    void typedReaders();
    void unchangedValueWritesNothing_data();
    void unchangedValueWritesNothing();
    void concurrentWritersKeepTheFileValid();
    void urlProtocolRegisteredTwiceLeavesOneKey();
    void urlProtocolWrittenOnlyWhenItDiffers_data();
    void urlProtocolWrittenOnlyWhenItDiffers();
    void autoStartLivesInThe32BitView();
    void deviceIdAndDependencyFlagLiveInThe64BitView();

private:
    // Kept out of the slots section, because Qt Test would otherwise run it as a test of its own.
    void loadRecords(const QString &uniqueName = "CfgTest");
    std::unique_ptr<TestEnv> env;
};

void TestAppConfig::init()
{
    // The environment has to exist before the singleton is reset, so that nothing the singleton
    // does from here on happens outside it.
    env = std::make_unique<TestEnv>();
    AppConfig::instance()->resetForTest();
}

void TestAppConfig::cleanup()
{
    // The reverse order of init: the singleton lets go of its state while the environment is still
    // there, and only then is the environment destroyed.
    AppConfig::instance()->resetForTest();
    env.reset();
}

void TestAppConfig::loadRecords(const QString &uniqueName)
{
    // The unique name is the only record these tests depend on. It becomes the directory under the
    // data home, so "CfgTest" puts the settings at CfgTest/config.ini, and it also names the
    // autostart value in the registry. The game records stay default-constructed.
    AppCoreData core;
    core.appUniqueName = uniqueName;
    AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
}

void TestAppConfig::readsBeforeInitAreRefused()
{
    loadRecords();
    // A value no setting here has, so that a refused read which still touched its output would
    // show.
    QVariant out(42);
    QVERIFY(!AppConfig::instance()->value("Preference", "language", out));
    QCOMPARE(out, QVariant(42));
    QVERIFY(!setConfigValue("Preference", "language", 3));
    // The typed readers have no way to report a refusal: they fall back to 0, false or an empty
    // string. A caller that reads too early therefore gets false for systrayQuit, although its
    // default is true.
    QCOMPARE(getConfigInt("Preference", "systrayQuit"), 0);
    QCOMPARE(getConfigBool("Preference", "systrayQuit"), false);
    QCOMPARE(getConfigString("Download", "gameDir"), QString());
}

void TestAppConfig::freshFileHoldsTheDefaults()
{
    loadRecords();
    AppConfig::instance()->initIni();
    const QString path = dataDirPath() + "/config.ini";
    QCOMPARE(path, env->dataHome() + "/CfgTest/config.ini");
    QVERIFY(QFile::exists(path));

    // A separate QSettings reads the file from disk, so this checks what was really written and
    // not what the singleton holds in memory.
    QSettings ini(path, QSettings::IniFormat);
    QStringList keys = ini.allKeys();
    keys.sort();
    // The full sorted list is compared, so adding or dropping a default means changing this list,
    // and also the count of 6 in the damaged file test.
    QCOMPARE(keys, (QStringList{"Download/askGameDir", "Other/firstrun", "Preference/language",
                                "Preference/remind", "Preference/setupOnBoot", "Preference/systrayQuit"}));
    QCOMPARE(getConfigInt("Preference", "language"), -1);
    QCOMPARE(getConfigBool("Preference", "setupOnBoot"), false);
    QCOMPARE(getConfigBool("Preference", "systrayQuit"), true);
    QCOMPARE(getConfigBool("Preference", "remind"), true);
    QCOMPARE(getConfigBool("Download", "askGameDir"), true);
    QCOMPARE(getConfigBool("Other", "firstrun"), true);
}

void TestAppConfig::existingFileKeepsItsValues()
{
    loadRecords();
    // One known group is enough for the file to count as valid settings. The value is the opposite
    // of the default, true, so a file overwritten with defaults would be noticed.
    TestEnv::writeFile(env->dataHome() + "/CfgTest/config.ini", "[Preference]\nsystrayQuit=false\n");
    AppConfig::instance()->initIni();
    QCOMPARE(getConfigBool("Preference", "systrayQuit"), false);
    // No defaults were written into an existing file: an absent language reads 0.
    QCOMPARE(getConfigInt("Preference", "language"), 0);
    // The default for firstrun is true. Reading false shows that a missing key is not filled in
    // from the defaults, neither in the file nor on reading.
    QCOMPARE(getConfigBool("Other", "firstrun"), false);
}

void TestAppConfig::damagedFileIsKeptAsideAndTheDefaultsWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray binary;
    // The factor 131 is odd, so the sequence 7, 138, 13 and so on passes through all 256 byte
    // values before it repeats, and 4096 bytes hold each value 16 times, zero bytes and line
    // breaks included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 131 + 7) % 256));
    QTest::newRow("garbage") << QByteArray("garbage\n\x01 not settings at all\n");
    QTest::newRow("binary") << binary;
    // An existing file of zero length is treated as damaged, not as a fresh start: it too is moved
    // aside and reported.
    QTest::newRow("empty") << QByteArray();
    // This row is well-formed INI text. What makes it damaged is that it has none of the groups
    // the application knows.
    QTest::newRow("no known group") << QByteArray("[Elsewhere]\ngameDir=/somewhere\n");
}

void TestAppConfig::damagedFileIsKeptAsideAndTheDefaultsWritten()
{
    QFETCH(QByteArray, content);
    loadRecords();
    const QString path = env->dataHome() + "/CfgTest/config.ini";
    TestEnv::writeFile(path, content);
    AppConfig::instance()->initIni();

    // The damaged file is kept for a person to look at.
    QFile aside(path + ".damaged");
    QVERIFY(aside.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, so the file has to be moved or copied raw and not passed
    // through an INI writer.
    QCOMPARE(aside.readAll(), content);
    QVERIFY(AppConfig::instance()->damagedSettingsNote().contains("config.ini.damaged"));
    // The defaults: the install-path question is asked again.
    QCOMPARE(getConfigBool("Download", "askGameDir"), true);
    QCOMPARE(getConfigBool("Other", "firstrun"), true);
    QCOMPARE(getConfigInt("Preference", "language"), -1);
    QSettings ini(path, QSettings::IniFormat);
    QCOMPARE(ini.value("Download/askGameDir").toBool(), true);
    QCOMPARE(ini.allKeys().size(), 6);

    // The next start reads the new file as it is.
    AppConfig::instance()->resetForTest();
    // The reset plays the part of a restart within one process: the file stays on disk, but writes
    // are refused again until initIni has run.
    QVERIFY(setConfigValue("Download", "gameDir", "/games") == false);
    AppConfig::instance()->initIni();
    QVERIFY(setConfigValue("Download", "gameDir", "/games"));
    AppConfig::instance()->resetForTest();
    AppConfig::instance()->initIni();
    QCOMPARE(getConfigString("Download", "gameDir"), QString("/games"));
    // The note belongs to the start that found the damage. The replacement file is valid, so the
    // later start has nothing to report.
    QVERIFY(AppConfig::instance()->damagedSettingsNote().isEmpty());
}

void TestAppConfig::somethingElseInPlaceOfTheFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("link to a file of the user's") << "link";
    QTest::newRow("directory") << "dir";
    QTest::newRow("far too large") << "large";
}

void TestAppConfig::somethingElseInPlaceOfTheFile()
{
    QFETCH(QString, kind);
    loadRecords();
    const QString path = env->dataHome() + "/CfgTest/config.ini";
    // The target lies outside the settings directory and has a valid Download group. Following the
    // link would therefore succeed quietly and read askGameDir as false, which the check for true
    // further down would catch.
    const QString outside = env->path() + "/notes.ini";
    const QByteArray notes("[Download]\naskGameDir=false\ngameDir=/home/user\n");
    QVERIFY(QDir().mkpath(env->dataHome() + "/CfgTest"));
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    if (kind == "link") {
        TestEnv::writeFile(outside, notes);
        QVERIFY(QFile::link(outside, path));
    }
    // The entry inside makes the directory non-empty, so a plain rmdir could not clear the way for
    // the new file.
    if (kind == "dir")
        QVERIFY(QDir().mkpath(path + "/inside"));
    // The text starts with a known group, so size is what sets this row apart: 2 << 20 is 2097152
    // filler bytes, or 2 MiB, after the two short lines.
    if (kind == "large")
        TestEnv::writeFile(path, "[Download]\ngameDir=/games\n" + QByteArray(2 << 20, '#'));

    // On a worker: a start that waits on a FIFO would wait for good.
    QFuture<void> start = QtConcurrent::run([] { AppConfig::instance()->initIni(); });
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // The timeout turns such a hang into a failed check.
    QTRY_VERIFY_WITH_TIMEOUT(start.isFinished(), 30000);

    // Kept aside for a person to look at; a new file with the defaults took its place.
    QVERIFY(AppConfig::instance()->damagedSettingsNote().contains("config.ini.damaged"));
    // QFileInfo::exists follows links and is false when the target cannot be found, so the second
    // test accepts a link that was itself moved aside.
    QVERIFY(QFileInfo::exists(path + ".damaged") || QFileInfo(path + ".damaged").isSymLink());
    QFileInfo now(path);
    QVERIFY(now.isFile() && !now.isSymLink());
    QCOMPARE(getConfigBool("Download", "askGameDir"), true);
    QVERIFY(setConfigValue("Download", "gameDir", "/games"));
    // Nothing reached the user's file.
    if (kind == "link") {
        QFile file(outside);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), notes);
    }
}

void TestAppConfig::groupsAreChecked_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Preference") << "Preference" << true;
    QTest::newRow("Download") << "Download" << true;
    QTest::newRow("Other") << "Other" << true;
    // Group names are matched with case, although "preference" differs from an accepted name by
    // one letter only.
    QTest::newRow("lower case") << "preference" << false;
    QTest::newRow("unknown") << "Foo" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAppConfig::groupsAreChecked()
{
    QFETCH(QString, group);
    QFETCH(bool, accepted);
    loadRecords();
    AppConfig::instance()->initIni();
    const QString path = dataDirPath() + "/config.ini";
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    // The key "probe" is not among the defaults, so the accepted rows also show that the group is
    // checked and the key is not.
    QCOMPARE(setConfigValue(group, "probe", "v"), accepted);
    QVariant out;
    QCOMPARE(AppConfig::instance()->value(group, "probe", out), accepted);
    if (!accepted) {
        // The file is opened again by its path. A write replaces config.ini with a new file, and a
        // handle kept from before would go on showing the old content.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    } else {
        QCOMPARE(out.toString(), QString("v"));
    }
}

void TestAppConfig::typedReaders()
{
    loadRecords();
    AppConfig::instance()->initIni();
    QVERIFY(setConfigValue("Download", "gameDir", QString::fromUtf8("/games/游戏 dir")));
    QVERIFY(setConfigValue("Other", "bk", 12));
    QCOMPARE(getConfigString("Download", "gameDir"), QString::fromUtf8("/games/游戏 dir"));
    QCOMPARE(getConfigInt("Other", "bk"), 12);
    // Text that does not parse as a number reads as 0, which a caller cannot tell apart from a
    // stored 0 or a missing key.
    QCOMPARE(getConfigInt("Download", "gameDir"), 0);   // not a number
    QCOMPARE(getConfigString("Download", "startupParams"), QString());

    // The text survives a fresh reader of the file.
    AppConfig::instance()->initIni();
    // Reading non-ASCII text back after a second initIni shows that it was encoded and decoded the
    // same way on disk, and did not merely survive in memory.
    QCOMPARE(getConfigString("Download", "gameDir"), QString::fromUtf8("/games/游戏 dir"));
}

void TestAppConfig::unchangedValueWritesNothing_data()
{
    QTest::addColumn<QByteArray>("file");       // config.ini as it is
    QTest::addColumn<QString>("key");           // in the group Preference
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("text");          // the text read back
    QTest::newRow("same number") << QByteArray("[Preference]\nlanguage=4\n") << "language" << QVariant(4) << false << "4";
    QTest::newRow("same boolean") << QByteArray("[Preference]\nremind=true\n") << "remind" << QVariant(true) << false << "true";
    QTest::newRow("other number") << QByteArray("[Preference]\nlanguage=4\n") << "language" << QVariant(2) << true << "2";
    // Read as a boolean the same, but not the same text: written as a boolean.
    QTest::newRow("number for a boolean") << QByteArray("[Preference]\nremind=1\n") << "remind" << QVariant(true) << true << "true";
    QTest::newRow("absent") << QByteArray("[Preference]\nremind=true\n") << "language" << QVariant(4) << true << "4";
}

// A value the file holds already is not written again (each write makes a new file).
void TestAppConfig::unchangedValueWritesNothing()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(bool, written);
    QFETCH(QString, text);
    loadRecords();
    const QString path = env->dataHome() + "/CfgTest/config.ini";
    TestEnv::writeFile(path, file);
    AppConfig::instance()->initIni();
    // A write puts a new file in place of the old one, so the inode number at this path changes
    // exactly when something was written. Content alone could not show this, since rewriting the
    // same value leaves the same text.
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    // The call must return true in every row: a value that is already there counts as success, not
    // as a refusal.
    QVERIFY(setConfigValue("Preference", key, value));

    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    QCOMPARE(after.st_ino != before.st_ino, written);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value("Preference/" + key).toString(), text);
}

void TestAppConfig::concurrentWritersKeepTheFileValid()
{
    loadRecords();
    AppConfig::instance()->initIni();
    QList<int> values;
    for (int i = 0; i < 64; ++i)
        values << i;
    // The 64 tasks all compete for one key in Other, while value % 4 spreads them over key0 to
    // key3 in Download, 16 tasks each. Writers thus collide both on the same key and on different
    // keys of the same file. blockingMap returns when all are done.
    QtConcurrent::blockingMap(values, [](int value) {
        setConfigValue("Other", "bk", value);
        getConfigInt("Other", "bk");
        setConfigValue("Download", QString("key%1").arg(value % 4), value);
    });
    // The order of the tasks is not fixed, so their last value cannot be predicted. 99 lies
    // outside 0 to 63 and can only come from this write.
    QVERIFY(setConfigValue("Other", "bk", 99));
    QCOMPARE(getConfigInt("Other", "bk"), 99);
    QSettings ini(dataDirPath() + "/config.ini", QSettings::IniFormat);
    QCOMPARE(ini.status(), QSettings::NoError);
    QCOMPARE(ini.value("Other/bk").toInt(), 99);
}

void TestAppConfig::urlProtocolRegisteredTwiceLeavesOneKey()
{
    registerUrlProtocol("CorvexProtocolabc", "/opt/root/launcher.exe");
    registerUrlProtocol("CorvexProtocolabc", "/opt/root/launcher.exe");
    const std::string key = "HKEY_CURRENT_USER\\Software\\Classes\\CorvexProtocolabc";
    // Registry paths ignore case, so SOFTWARE here and Software in the key name the same place.
    QCOMPARE(reg::subKeys("HKEY_CURRENT_USER\\SOFTWARE\\Classes").size(), size_t(1));
    QCOMPARE(QString::fromStdString(*reg::string(key, "")), QString());
    QCOMPARE(QString::fromStdString(*reg::string(key, "URL Protocol")), QString());
    QCOMPARE(QString::fromStdString(*reg::string(key + "\\DefaultIcon", "")), QString("/opt/root/launcher.exe,1"));
    QCOMPARE(QString::fromStdString(*reg::string(key + "\\shell\\open\\command", "")),
             QString("\"/opt/root/launcher.exe\" \"%1\""));
    // Exactly the default value and "URL Protocol". Windows takes the presence of the latter as
    // the mark of a URL scheme, even when it is empty.
    QCOMPARE(reg::valueNames(key).size(), size_t(2));
    // Seen through the merged classes view too.
    QVERIFY(reg::keyExists("HKEY_CLASSES_ROOT\\CorvexProtocolabc"));
}

void TestAppConfig::urlProtocolWrittenOnlyWhenItDiffers_data()
{
    QTest::addColumn<QString>("change");    // made to the registry after the first registration
    QTest::addColumn<QString>("program");   // of the second registration
    QTest::addColumn<bool>("written");
    QTest::newRow("nothing") << "" << "/opt/root/launcher.exe" << false;
    // The blank in the path also tests the quoting: without quotes the command line would break at
    // "/opt/other".
    QTest::newRow("another program") << "" << "/opt/other root/launcher.exe" << true;
    QTest::newRow("a value more") << "stray value" << "/opt/root/launcher.exe" << true;
    QTest::newRow("a key more") << "stray key" << "/opt/root/launcher.exe" << true;
    QTest::newRow("a value of another type") << "number" << "/opt/root/launcher.exe" << true;
    QTest::newRow("a command changed") << "command" << "/opt/root/launcher.exe" << true;
    // The user's own key is already right in this row. The copy under the machine hive alone must
    // cause the rewrite, and it must be gone afterwards.
    QTest::newRow("a machine-wide copy") << "machine" << "/opt/root/launcher.exe" << true;
}

// The registration is written (each write reaching the disk) only when the stored key
// differs from what it would leave.
void TestAppConfig::urlProtocolWrittenOnlyWhenItDiffers()
{
    QFETCH(QString, change);
    QFETCH(QString, program);
    QFETCH(bool, written);
    const std::string key = "HKEY_CURRENT_USER\\Software\\Classes\\CorvexProtocolabc";
    const std::string machineKey = "HKEY_LOCAL_MACHINE\\Software\\Classes\\CorvexProtocolabc";
    registerUrlProtocol("CorvexProtocolabc", "/opt/root/launcher.exe");
    if (change == "stray value")
        QVERIFY(reg::setString(key, "Stray", "x"));
    else if (change == "stray key")
        QVERIFY(reg::createKey(key + "\\shell\\print"));
    else if (change == "number")
        QVERIFY(reg::setDWord(key, "URL Protocol", 0));
    else if (change == "command")
        QVERIFY(reg::setString(key + "\\shell\\open\\command", "", "\"/tmp/else\" \"%1\""));
    else if (change == "machine")
        QVERIFY(reg::setString(machineKey, "URL Protocol", ""));
    // Each hive is a file of its own in the state root, which lets the test watch the user and
    // machine parts separately.
    const QByteArray hives = QFile::encodeName(QString::fromStdString(platform::stateRoot() + "/registry/"));
    // Held open while the registration runs, so that its inode cannot be given to a file
    // written meanwhile: a rewrite always shows as another inode.
    const int userHeld = ::open(hives + "HKCU.reg", O_RDONLY | O_CLOEXEC);
    QVERIFY(userHeld >= 0);
    const auto closeHeld = qScopeGuard([userHeld] { ::close(userHeld); });
    struct stat userBefore {};
    QCOMPARE(::fstat(userHeld, &userBefore), 0);
    struct stat machineBefore {};
    // The machine hive may not have been written yet, so its absence is a valid state to remember
    // and compare later.
    const bool machineFile = ::stat(hives + "HKLM.reg", &machineBefore) == 0;

    registerUrlProtocol("CorvexProtocolabc", program);

    struct stat userAfter {};
    QCOMPARE(::stat(hives + "HKCU.reg", &userAfter), 0);
    QCOMPARE(userAfter.st_ino != userBefore.st_ino, written);
    // The time stamps cover what the inode cannot: a write into the same file would keep the inode
    // but move the modification time.
    if (!written) {
        QCOMPARE(userAfter.st_mtim.tv_sec, userBefore.st_mtim.tv_sec);
        QCOMPARE(userAfter.st_mtim.tv_nsec, userBefore.st_mtim.tv_nsec);
        struct stat machineAfter {};
        QCOMPARE(::stat(hives + "HKLM.reg", &machineAfter) == 0, machineFile);
        if (machineFile)
            QCOMPARE(machineAfter.st_ino, machineBefore.st_ino);
    }
    // Either way the key is the registration of the second program, and only that.
    const QString native = QDir::toNativeSeparators(program);
    // These counts catch leftovers that reading the expected values would miss: the stray value
    // would make three names here, and the stray key a second entry under shell beside open.
    QCOMPARE(reg::valueNames(key).size(), size_t(2));
    QCOMPARE(QString::fromStdString(*reg::string(key, "URL Protocol")), QString());
    // The DWORD row keeps the name and the number of values as they were, so the type has to be
    // checked as well.
    QCOMPARE(reg::value(key, "URL Protocol")->type, reg::Type::String);
    QCOMPARE(reg::subKeys(key + "\\shell").size(), size_t(1));
    QCOMPARE(QString::fromStdString(*reg::string(key + "\\DefaultIcon", "")), native + ",1");
    // Both arguments go in by one arg call, which does not scan inserted text again, so the
    // literal %1 survives. For the second program this gives "/opt/other root/launcher.exe" "%1",
    // where Windows later puts the clicked URL.
    QCOMPARE(QString::fromStdString(*reg::string(key + "\\shell\\open\\command", "")),
             QString("\"%1\" \"%2\"").arg(native, "%1"));
    QVERIFY(!reg::keyExists(machineKey));
}

void TestAppConfig::autoStartLivesInThe32BitView()
{
    loadRecords("AutoStartTest");
    const std::string run = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    setAutoStart(false);   // nothing there: nothing changes
    // Turning autostart off must not create the Run key as a side effect.
    QVERIFY(!reg::keyExists(run, reg::View::Bits32));

    setAutoStart(true);
    // The bootstrapper in the root, by its file name here.
    const QString expected = rootDirPath() + "/launcher";
    // autoStartPath gives the path without the quotes that are stored around it, so callers can
    // compare it with a plain file path.
    QCOMPARE(autoStartPath(), expected);
    // Stored quoted, so a root with blanks names exactly this program.
    QCOMPARE(QString::fromStdString(*reg::string(run, "AutoStartTest", reg::View::Bits32)),
             "\"" + expected + "\"");
    // Windows keeps separate 32-bit and 64-bit views of the machine's Software key, so a value
    // written to one is not found in the other.
    QVERIFY(!reg::string(run, "AutoStartTest", reg::View::Bits64));

    setAutoStart(false);
    QCOMPARE(autoStartPath(), QString());
}

void TestAppConfig::deviceIdAndDependencyFlagLiveInThe64BitView()
{
    const std::string uninstall = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
    // A missing id reads as an empty string, the same result as after removeDoid.
    QCOMPARE(readDoid(), QString());
    saveDoid("0123456789abcdef0123456789abcdef");
    QCOMPARE(readDoid(), QString("0123456789abcdef0123456789abcdef"));
    // The view is named explicitly, because a read and a write that both used the wrong view would
    // still agree with each other.
    QVERIFY(reg::string(uninstall + "VornaCorvex", "DOID", reg::View::Bits64));
    QVERIFY(!reg::string(uninstall + "VornaCorvex", "DOID", reg::View::Bits32));
    removeDoid();
    QCOMPARE(readDoid(), QString());

    QCOMPARE(getUEDependencyFlag(), QString());
    setUEDependencyFlag();
    QCOMPARE(getUEDependencyFlag(), QString("1"));
    QVERIFY(!reg::string(uninstall + "{aad8a4b2-74da-409d-abb6-79a299008692}", "UEDependency", reg::View::Bits32));

    // The short version is the first three parts of the full one, which adds a fourth number.
    QCOMPARE(launcherVersion(), QString("1.2.5"));
    QCOMPARE(launcherFullVersion(), QString("1.2.5.342"));
}

// The guiless main sets up a QCoreApplication, so the tests run without a display. The moc output
// is included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestAppConfig)
#include "test-app-config.moc"
