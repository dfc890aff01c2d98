/*
 * Checks the platform library against the live file system and process environment. Qt Test calls
 * init() and cleanup() around a test function, and around a single data row of localeName(), so a
 * TestEnv is not shared between them. Tests that change environment variables hold an EnvGuard,
 * which puts the old values back on leaving the function, also when a failed check returns early.
 * Expected values come from a second source such as statvfs, stat or QFileInfo, or from paths
 * built on the TestEnv.
 */
#include "test-env.h"

#include "platform/file-attributes.h"
#include "platform/state-root.h"
#include "platform/system-info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class EnvGuard
{
public:
    // Takes its snapshot here, so it must be constructed before the test changes a variable. Names
    // missing from the list are not restored.
    explicit EnvGuard(const QList<QByteArray> &names)
    {
        for (const QByteArray &name : names)
            m_saved.append({name, qgetenv(name)});
    }
    ~EnvGuard()
    {
        for (const auto &entry : m_saved) {
            // Null and empty differ here: qgetenv gives a null array for an unset variable, while
            // one set to the empty string has to come back as empty, not be removed.
            if (entry.second.isNull())
                qunsetenv(entry.first);
            else
                qputenv(entry.first, entry.second);
        }
    }
    // Saves nothing itself, so a guard that lists the name must already be alive. A null value
    // unsets the variable; an empty one sets it to "".
    static void set(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    // Name and earlier value; a null value records that the variable was unset.
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

} // namespace

// Qt Test pairs localeName_data() with localeName() by the suffix, so the two must be renamed
// together.
class SystemTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_env = std::make_unique<TestEnv>(); }
    // Destroys the environment before the next init() builds another. Without this, make_unique
    // would construct the new TestEnv while the old one was still alive.
    void cleanup() { m_env.reset(); }

    void localeName_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcMessages");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("expected");
        // A null array, which EnvGuard::set() turns into an unset variable, unlike the
        // QByteArray("") used for the empty LC_ALL row.
        const QByteArray unset;
        QTest::newRow("codeset and modifier") << QByteArray("zh_CN.UTF-8@x") << unset << unset << "zh-cn";
        QTest::newRow("LC_ALL wins") << QByteArray("en_US.UTF-8") << QByteArray("de_DE") << QByteArray("fr_FR") << "en-us";
        // The empty value is passed over, LC_MESSAGES is next in line, and its codeset is cut off:
        // de_DE.ISO-8859-1 becomes de-de.
        QTest::newRow("empty LC_ALL skipped") << QByteArray("") << QByteArray("de_DE.ISO-8859-1") << QByteArray("fr_FR") << "de-de";
        QTest::newRow("LANG last") << unset << unset << QByteArray("ja_JP.eucJP") << "ja-jp";
        QTest::newRow("modifier only") << unset << unset << QByteArray("sr_RS@latin") << "sr-rs";
        QTest::newRow("language only") << unset << unset << QByteArray("en") << "en";
        // The first non-empty variable decides. LC_ALL=C therefore gives an empty name, and the
        // usable LANG behind it is not tried.
        QTest::newRow("C") << QByteArray("C") << unset << QByteArray("en_US") << "";
        QTest::newRow("C.UTF-8") << unset << unset << QByteArray("C.UTF-8") << "";
        QTest::newRow("POSIX") << unset << QByteArray("POSIX") << unset << "";
        QTest::newRow("nothing set") << unset << unset << unset << "";
        QTest::newRow("not a locale") << unset << unset << QByteArray("../etc/passwd") << "";
    }

    void localeName()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcMessages);
        QFETCH(QByteArray, lang);
        QFETCH(QString, expected);
        EnvGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
        // Clearing the variables a row leaves unset matters as much as setting the others, or the
        // locale of the host would show through.
        EnvGuard::set("LC_ALL", lcAll);
        EnvGuard::set("LC_MESSAGES", lcMessages);
        EnvGuard::set("LANG", lang);
        QCOMPARE(QString::fromStdString(platform::userDefaultLocaleName()), expected);
    }

    void diskSpaceOfMissingDeepPath()
    {
        // Links are resolved so that the prefix comparison with the reported root below works on
        // real directory names.
        const QString existing = QFileInfo(m_env->path()).canonicalFilePath();
        TestEnv::writeFile(existing + "/file", "x");
        // The first path lacks several directory levels; the second runs through a regular file,
        // where no directory could exist. Both must be answered from the nearest existing
        // ancestor.
        for (const QString &path : {m_env->path() + "/not/yet/there/game", existing + "/file/below/a/file"}) {
            platform::DiskSpace space;
            QVERIFY2(platform::diskSpace(path.toStdString(), &space), qPrintable(path));
            struct statvfs vfs {};
            QCOMPARE(::statvfs(existing.toLocal8Bit().constData(), &vfs), 0);
            // f_blocks counts units of f_frsize, so 1000 blocks of 4096 give 4096000 bytes. The
            // cast comes first to keep the product in 64 bits.
            QCOMPARE(space.totalBytes, std::uint64_t(vfs.f_blocks) * vfs.f_frsize);
            QVERIFY(space.totalBytes > 0);
            // Free space is merely bounded, because other processes may write to the volume
            // between two queries.
            QVERIFY(space.freeBytesForCaller <= space.totalBytes);

            // The root is a directory above the path on the same volume.
            const QString root = QString::fromStdString(space.root);
            // The added slash stops /tmp/a from matching /tmp/ab. A root of "/" needs its own
            // case, since no such path starts with "//".
            QVERIFY2(root == "/" || existing.startsWith(root + "/") || existing == root, qPrintable(root));
            struct stat rootStat {}, dirStat {};
            QCOMPARE(::stat(space.root.c_str(), &rootStat), 0);
            QCOMPARE(::stat(existing.toLocal8Bit().constData(), &dirStat), 0);
            QCOMPARE(rootStat.st_dev, dirStat.st_dev);
        }
        platform::DiskSpace space;
        QVERIFY(!platform::diskSpace("", &space));
        QVERIFY(!platform::diskSpace("/tmp", nullptr));
    }

    void hiddenAttributeRoundTrip()
    {
        const std::string missing = (m_env->path() + "/missing.db").toStdString();
        QVERIFY(!platform::fileAttributes(missing));
        QVERIFY(!platform::setFileAttributes(missing, platform::FileAttributeHidden));

        const QString file = TestEnv::writeFile(m_env->dataHome() + "/app/PackageName.db", "package");
        QCOMPARE(platform::fileAttributes(file.toStdString()).value_or(0), platform::FileAttributeNormal);

        // Read, add the hidden bit, write back: what the launcher does with its package file.
        const std::uint32_t attributes = *platform::fileAttributes(file.toStdString());
        QVERIFY(platform::setFileAttributes(file.toStdString(), attributes | platform::FileAttributeHidden));
        // Normal was part of the value written but is gone on reading: it stands for no other
        // attribute being set.
        QCOMPARE(platform::fileAttributes(file.toStdString()).value_or(0), platform::FileAttributeHidden);
        // Another spelling of the same file sees the same record.
        QVERIFY(QFile::link(m_env->dataHome() + "/app", m_env->path() + "/link"));
        // Goes through a symbolic link and a "." component, so a lookup by the plain path string
        // would miss the record.
        const std::string other = (m_env->path() + "/link/./PackageName.db").toStdString();
        QCOMPARE(platform::fileAttributes(other).value_or(0), platform::FileAttributeHidden);
        // A neighbour is not affected.
        const QString neighbour = TestEnv::writeFile(m_env->dataHome() + "/app/data.db", "1");
        QCOMPARE(platform::fileAttributes(neighbour.toStdString()).value_or(0), platform::FileAttributeNormal);

        // Cleared through the second spelling and read back through the first, which covers the
        // opposite direction.
        QVERIFY(platform::setFileAttributes(other, platform::FileAttributeNormal));
        QCOMPARE(platform::fileAttributes(file.toStdString()).value_or(0), platform::FileAttributeNormal);

        const std::string dir = m_env->dataHome().toStdString();
        QCOMPARE(platform::fileAttributes(dir).value_or(0), platform::FileAttributeDirectory);
        QVERIFY(platform::setFileAttributes(dir, platform::FileAttributeDirectory | platform::FileAttributeHidden));
        QCOMPARE(platform::fileAttributes(dir).value_or(0), platform::FileAttributeDirectory | platform::FileAttributeHidden);
    }

    void readOnlyFollowsPermissions()
    {
        const QString file = TestEnv::writeFile(m_env->path() + "/ro.txt", "x");
        QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup));
        // No attribute was set on this file before, so the read-only bit has to come from the
        // missing write permission.
        QCOMPARE(platform::fileAttributes(file.toStdString()).value_or(0), platform::FileAttributeReadOnly);
        QVERIFY(platform::setFileAttributes(file.toStdString(), platform::FileAttributeNormal));
        QVERIFY(QFileInfo(file).permissions() & QFile::WriteOwner);
        QVERIFY(platform::setFileAttributes(file.toStdString(), platform::FileAttributeReadOnly | platform::FileAttributeHidden));
        QVERIFY(!(QFileInfo(file).permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)));
        QCOMPARE(platform::fileAttributes(file.toStdString()).value_or(0),
                 platform::FileAttributeReadOnly | platform::FileAttributeHidden);
    }

    void stateRootChoice()
    {
        // Saves the values in force after init(), so the first check below still runs with them.
        EnvGuard guard({"KESTRUN_SYSROOT", "XDG_STATE_HOME"});
        QCOMPARE(QString::fromStdString(platform::stateRoot()), m_env->sysroot());

        qunsetenv("KESTRUN_SYSROOT");
        qputenv("XDG_STATE_HOME", (m_env->path() + "/state").toUtf8());
        QCOMPARE(QString::fromStdString(platform::stateRoot()), m_env->path() + "/state/kestrun-sysroot");
        // The call must leave the directory in place, not just return its name.
        QVERIFY(QFileInfo(m_env->path() + "/state/kestrun-sysroot").isDir());

        qputenv("XDG_STATE_HOME", "relative/state");  // not absolute: ignored, as XDG says
        QCOMPARE(QString::fromStdString(platform::stateRoot()), m_env->home() + "/.local/state/kestrun-sysroot");
        QVERIFY(QFileInfo(m_env->home() + "/.local/state/kestrun-sysroot").isDir());
    }

    void applicationLocation()
    {
        EnvGuard guard({"KESTRUN_APP_DIR"});
        QCOMPARE(QString::fromStdString(platform::applicationDir()), m_env->rootDir() + "/1.2.5");
        // Redirecting the directory through the variable leaves the reported executable path
        // alone.
        QCOMPARE(QString::fromStdString(platform::applicationFilePath()), QCoreApplication::applicationFilePath());
        qunsetenv("KESTRUN_APP_DIR");
        QCOMPARE(QString::fromStdString(platform::applicationDir()), QCoreApplication::applicationDirPath());
    }

private:
    std::unique_ptr<TestEnv> m_env;
};

// Creates a QCoreApplication without a GUI, which the application path checks rely on.
QTEST_GUILESS_MAIN(SystemTest)

#include "system-test.moc"
