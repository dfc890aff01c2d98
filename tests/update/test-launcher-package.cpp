// The launcher update the build packs (tools/launcher-package) as the stand-in service
// offers it: the check's answer names the package and its MD5, the update downloads,
// checks and unpacks it, and the restart goes through the package's own bootstrapper,
// which starts this build's kestrun from the new version directory and removes the old one.

#include "update/update-object.h"

#include "update-world.h"

#include <platform/processes.h>

#include <QDirIterator>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

#include <csignal>

namespace {

// Process ids of the running programs whose executable is `exe`.
QList<qint64> running(const QString &exe)
{
    QList<qint64> pids;
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool number = false;
        const qint64 pid = it.fileName().toLongLong(&number);
        if (!number)
            continue;
        QString target = QFile::symLinkTarget(dir + QStringLiteral("/exe"));
        target.remove(QStringLiteral(" (deleted)"));
        if (target == exe)
            pids << pid;
    }
    return pids;
}

// Ends every program started from the launcher root when the test ends, passed or not.
struct EndProgramsBelow
{
    explicit EndProgramsBelow(const QString &dir) : exe(dir) {}
    ~EndProgramsBelow()
    {
        for (const qint64 pid : running(exe))
            ::kill(pid_t(pid), SIGKILL);
    }
    QString exe;
};

// The launcher among the processes running its program: the one whose parent is not one
// of them (0 when there is none).
qint64 launcherProcess(const QList<qint64> &pids)
{
    for (const qint64 pid : pids) {
        platform::ProcessEntry entry;
        if (platform::readProcess(int(pid), &entry) && !pids.contains(qint64(entry.parentPid)))
            return pid;
    }
    return 0;
}

// The deciphered text of every launcher log below `dir`.
QString readLogsBelow(const QString &dir)
{
    QString text;
    QDirIterator it(dir, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QProcess reader;
        reader.start(TestEnv::binDir() + QStringLiteral("/configtool"),
                     {QStringLiteral("read-log"), QStringLiteral("--config"), QStringLiteral(PLAIN_CONFIG), path});
        if (reader.waitForFinished(30000))
            text += QString::fromUtf8(reader.readAllStandardOutput());
    }
    return text;
}

} // namespace

class TestLauncherPackage : public QObject
{
    Q_OBJECT

private slots:
    void packageUpdatesAndRuns();
};

void TestLauncherPackage::packageUpdatesAndRuns()
{
    TestEnv env(QStringLiteral("1.2.5"));
    OperatorService service(QStringLiteral(LAUNCHER_PACKAGE_DIR "/files"));
    QVERIFY(service.isRunning());
    TelemetryCapture::installWithoutService();

    // The check's answer as the service gives it.
    QFile answer(QStringLiteral(LAUNCHER_PACKAGE_DIR "/launcher-update.json"));
    QVERIFY(answer.open(QIODevice::ReadOnly));
    const QByteArray text = answer.readAll().replace("${FILES}", service.url("/files").toUtf8());
    const QJsonObject offer = QJsonDocument::fromJson(text).object();
    QVERIFY(offer.value("force_update").toBool());
    const QString url = offer.value("extra").toObject().value("url").toString();
    const QString md5 = offer.value("extra").toObject().value("file_md5").toString();
    QVERIFY(url.endsWith("/files/launcher/kestrun-1.2.6.7z"));

    PackageMaker::seedRoot();
    const QString root = QFileInfo(qCommon::rootDirPath()).canonicalFilePath();
    const QString newKestrun = root + "/1.2.6/kestrun";
    EndProgramsBelow guard(newKestrun);

    UpdateObject update;
    update.receiveLauncherPKGInfo(url, md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, 120000);
    // The package brings no libraries: the root keeps its own.
    QCOMPARE(PackageMaker::rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QVERIFY(QFileInfo(newKestrun).isExecutable());
    QVERIFY(QFileInfo(root + "/launcher").isExecutable());

    QEventLoop loop;
    QTimer::singleShot(0, &update, [&update] { QMetaObject::invokeMethod(&update, "beginToRestart"); });
    QCOMPARE(loop.exec(), 0);

    // This build's kestrun runs from the new version directory; the old directory goes once
    // the new version has run through its trial (a minute).
    QTRY_VERIFY_WITH_TIMEOUT(!running(newKestrun).isEmpty(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(PackageMaker::rootEntries(), (QStringList{"1.2.6", "launcher", "vcruntime140.dll"}),
                              150000);
    // The restarted launcher stays: nothing ends it. A child it forks to start another
    // program (netsh, 7za) shows the same image until it execs, so the launcher is told
    // apart as the one whose parent is no launcher.
    qint64 launcher = 0;
    QTRY_VERIFY_WITH_TIMEOUT((launcher = launcherProcess(running(newKestrun))) != 0, 30000);
    for (int second = 0; second < 15; ++second) {
        QTest::qWait(1000);
        QVERIFY2(running(newKestrun).contains(launcher),
                 qPrintable(QStringLiteral("the restarted kestrun ended after about %1 s").arg(second + 1)));
    }
    // It says it is the version it was installed as.
    QTRY_VERIFY_WITH_TIMEOUT(readLogsBelow(env.path()).contains(QStringLiteral("app version: \"1.2.6\"")), 60000);
}

QTEST_MAIN(TestLauncherPackage)
#include "test-launcher-package.moc"
