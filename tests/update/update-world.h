#pragma once

// The world of the self-update tests: a launcher root whose version directory 1.2.5 is the
// running program's, the stand-in operator service serving packages made here with 7za,
// and the telemetry capture.

#include "common/common-format.h"
#include "common/common-path.h"

#include "operator-service.h"
#include "telemetry-capture.h"
#include "test-env.h"

#include <platform/outside-tools.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <memory>

// Launcher packages as the operator ships them: files staged below `staging`, packed with
// 7za into `files` (which the stand-in service serves under /files/).
class PackageMaker
{
public:
    PackageMaker(const QString &staging, const QString &files) : stagingDir(staging), filesDir(files)
    {
        QDir().mkpath(filesDir);
    }

    // Stages a file for the next package (path relative to the package's top). The two
    // programs ("launcher", "kestrun") are executable unless told otherwise; 7za keeps the
    // modes.
    void stage(const QString &relative, const QByteArray &content, int executable = -1) const
    {
        const QString path = TestEnv::writeFile(stagingDir + QLatin1Char('/') + relative, content);
        const QString name = QFileInfo(relative).fileName();
        const bool program = executable < 0 ? (name == QLatin1String("kestrun") || name == QLatin1String("launcher"))
                                             : executable != 0;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | (program ? QFile::ExeOwner : QFile::Permissions()));
    }
    void stageCopy(const QString &relative, const QString &from) const
    {
        const QString to = stagingDir + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::remove(to);
        QVERIFY(QFile::copy(from, to));
        QVERIFY(QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Packs everything staged into <files>/<name> with 7za; returns its MD5 (empty on failure).
    QString pack(const QString &name) const
    {
        const QString archive = filesDir + QLatin1Char('/') + name;
        QFile::remove(archive);
        QProcess zip;
        zip.setWorkingDirectory(stagingDir);
        const QStringList entries = QDir(stagingDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        zip.start(QString::fromStdString(platform::toolPath("7za.exe")),
                  QStringList{QStringLiteral("a"), QStringLiteral("-t7z"), archive} + entries);
        if (!zip.waitForFinished(60000) || zip.exitCode() != 0)
            return QString();
        return qCommon::fileMd5(archive);
    }

    // A file served as a package that is no archive.
    QString serveGarbage(const QString &name) const
    {
        const QString path = TestEnv::writeFile(filesDir + QLatin1Char('/') + name, QByteArray(4096, 'x'));
        return qCommon::fileMd5(path);
    }

    // The running installation: the bootstrapper, a library, the program and the resource pack.
    static void seedRoot()
    {
        TestEnv::writeFile(qCommon::rootDirPath() + QStringLiteral("/launcher"), "old launcher");
        TestEnv::writeFile(qCommon::rootDirPath() + QStringLiteral("/vcruntime140.dll"), "old dll");
        TestEnv::writeFile(qCommon::appDirPath() + QStringLiteral("/exresource.rcc"), "running pack");
        // The running version's own program: a version directory of the launcher's holds one.
        const QString program = TestEnv::writeFile(qCommon::appDirPath() + QStringLiteral("/kestrun"), "running kestrun");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The entries of the launcher root, sorted.
    static QStringList rootEntries()
    {
        return QDir(qCommon::rootDirPath())
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    const QString stagingDir;
    const QString filesDir;
};

class UpdateWorld
{
public:
    UpdateWorld()
    {
        env = std::make_unique<TestEnv>(QStringLiteral("1.2.5"));
        QDir().mkpath(filesDir());
        service = std::make_unique<OperatorService>(filesDir());
        packages = std::make_unique<PackageMaker>(stagingDir(), filesDir());
        TelemetryCapture::installWithoutService();
        TelemetryCapture::settleAndClear();
    }

    QString root() const { return qCommon::rootDirPath(); }
    QString filesDir() const { return env->path() + QStringLiteral("/files"); }
    QString stagingDir() const { return env->path() + QStringLiteral("/staging"); }
    QString packageUrl(const QString &name) const { return service->url(QStringLiteral("/files/") + name); }

    static QByteArray read(const QString &path) { return PackageMaker::read(path); }
    QStringList rootEntries() const { return PackageMaker::rootEntries(); }
    void stage(const QString &relative, const QByteArray &content, int executable = -1) const
    {
        packages->stage(relative, content, executable);
    }
    void stageCopy(const QString &relative, const QString &from) const { packages->stageCopy(relative, from); }
    QString pack(const QString &name) const { return packages->pack(name); }
    // The plain package of 1.2.6: its kestrun and the bootstrapper; its MD5.
    QString packNextVersion(const QString &name) const
    {
        stage(QStringLiteral("1.2.6/kestrun"), "new kestrun");
        stage(QStringLiteral("launcher"), "new launcher");
        return pack(name);
    }
    QString serveGarbage(const QString &name) const { return packages->serveGarbage(name); }
    void seedRoot() const { PackageMaker::seedRoot(); }

    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<PackageMaker> packages;
};
