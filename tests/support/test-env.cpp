/*
 * Points the process environment at a temporary tree while a TestEnv lives, then puts the old
 * values back. The constructor saves the variables, makes directories, sets the new values and
 * only then copies the resources, because appDir() reads its path from the environment. That
 * environment belongs to the whole process, so overlapping objects have to be destroyed in reverse
 * order of construction.
 */
#include "test-env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

namespace {
// m_saved holds the old values in this order; another name also needs a larger array and both loop
// bounds of 6 raised.
const char *const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "KESTRUN_SYSROOT", "KESTRUN_APP_DIR"};
}

TestEnv::TestEnv(const QString &appVersionDir)
{
    QVERIFY2(m_dir.isValid(), "temporary directory");
    for (int i = 0; i < 6; ++i)
        m_saved[i] = qgetenv(kVariables[i]);
    QDir(path()).mkpath(QStringLiteral("home"));
    QDir(path()).mkpath(QStringLiteral("data"));
    QDir(path()).mkpath(QStringLiteral("sysroot"));
    QDir(path()).mkpath(QStringLiteral("root/") + appVersionDir);
    qputenv("HOME", home().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", (path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (path() + QStringLiteral("/cache")).toUtf8());
    qputenv("KESTRUN_SYSROOT", sysroot().toUtf8());
    qputenv("KESTRUN_APP_DIR", (rootDir() + QLatin1Char('/') + appVersionDir).toUtf8());
    copyDiskResources();
}

void TestEnv::copyDiskResources() const
{
    // What the build copies beside the program (kestrun/resources/disk), as an install has it.
    const QString disk = sourceDir() + QStringLiteral("/kestrun/resources/disk");
    // With an empty source directory the path would start at the filesystem root, hence the first
    // test.
    if (sourceDir().isEmpty() || !QFileInfo(disk).isDir())
        return;
    QDirIterator files(disk, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // Keeps the part below the disk directory, leading slash included: DISK/a/b.txt goes to
        // APPDIR/a/b.txt.
        const QString target = appDir() + source.mid(disk.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
}

TestEnv::~TestEnv()
{
    for (int i = 0; i < 6; ++i) {
        // Null means the variable was unset, which is not the same as set but empty.
        if (m_saved[i].isNull())
            qunsetenv(kVariables[i]);
        else
            qputenv(kVariables[i], m_saved[i]);
    }
}

QString TestEnv::home() const { return path() + QStringLiteral("/home"); }
QString TestEnv::dataHome() const { return path() + QStringLiteral("/data"); }
QString TestEnv::sysroot() const { return path() + QStringLiteral("/sysroot"); }
QString TestEnv::rootDir() const { return path() + QStringLiteral("/root"); }
QString TestEnv::appDir() const { return QString::fromUtf8(qgetenv("KESTRUN_APP_DIR")); }

QString TestEnv::binDir() { return QString::fromUtf8(qgetenv("KESTRUN_BIN_DIR")); }
QString TestEnv::sourceDir() { return QString::fromUtf8(qgetenv("KESTRUN_SOURCE_DIR")); }

QString TestEnv::writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // The null string tells the caller that the file could not be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(content);
    return path;
}
