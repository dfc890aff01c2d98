#pragma once

// A launcher root as the installer lays it out, with this build's bootstrapper and version
// directories holding this build's kestrun with what it runs with, for tests that run the
// real programs through `launcher`; the programs started below it are ended when it goes.

#include "test-env.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

namespace launcherroot {

// Process ids of the running programs whose executable lies below `dir`.
inline QList<qint64> runningBelow(const QString &dir)
{
    QList<qint64> pids;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString proc = it.next();
        bool number = false;
        const qint64 pid = it.fileName().toLongLong(&number);
        if (!number)
            continue;
        const QString target = QFile::symLinkTarget(proc + QStringLiteral("/exe"));
        if (target.startsWith(dir + QLatin1Char('/')))
            pids << pid;
    }
    return pids;
}

// Ends them by `signal` and waits until they are gone.
inline void endProgramsBelow(const QString &dir, int signal = SIGKILL)
{
    for (const qint64 pid : runningBelow(dir))
        ::kill(pid_t(pid), signal);
    QTRY_VERIFY_WITH_TIMEOUT(runningBelow(dir).isEmpty(), 30000);
}

inline void copyInto(const QString &from, const QString &to)
{
    if (QFileInfo(from).isDir()) {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            copyInto(file, to + file.mid(from.size()));
        }
        return;
    }
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
    QVERIFY(QFile::setPermissions(to, QFile(from).permissions()));
}

struct Installation
{
    Installation() : root(QFileInfo(env.rootDir()).canonicalFilePath())
    {
        copyInto(TestEnv::binDir() + "/launcher", root + "/launcher");
    }
    ~Installation() { endProgramsBelow(root); }

    // A version directory holding this build's kestrun with what it runs with (and, beside
    // the first version's, the files the installation put there: its channel).
    void addVersion(const QString &version) const
    {
        const QString first = env.appDir();
        if (root + '/' + version != QFileInfo(first).canonicalFilePath())
            copyInto(first, root + '/' + version);
        for (const QString file : {"kestrun", "libwirelane.so", "libtallyhub.so", "resource"})
            copyInto(TestEnv::binDir() + '/' + file, root + '/' + version + '/' + file);
    }

    TestEnv env{QStringLiteral("1.2.5")};
    const QString root;
};

} // namespace launcherroot
