// A whole self-update: the package from the stand-in service brings a new version
// directory and a new bootstrapper; the restart goes through the real bootstrapper, which
// starts the new version (the stand-in kestrun records its start) and removes the old one.

#include "update/update-object.h"

#include "update-world.h"

#include <platform/elevation.h>

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QtTest>

class TestUpdateRestart : public QObject
{
    Q_OBJECT

private slots:
    void updateEndsInNewVersion();
};

void TestUpdateRestart::updateEndsInNewVersion()
{
    UpdateWorld world;
    world.seedRoot();
    const QString root = QFileInfo(world.root()).canonicalFilePath();
    const QString launcher = world.root() + "/launcher";
    QFile::remove(launcher);
    QVERIFY(QFile::copy(TestEnv::binDir() + "/launcher", launcher));
    world.stageCopy("launcher", TestEnv::binDir() + "/launcher");
    world.stageCopy("1.2.6/kestrun", TestEnv::binDir() + "/kestrun-standin");
    world.stage("1.2.6/exresource.rcc", "package pack");
    const QString md5 = world.pack("kestrun-1.2.6.7z");
    QVERIFY(!md5.isEmpty());
    const QString record = world.env->path() + "/starts.jsonl";
    qputenv("KESTRUN_STANDIN_RECORD", record.toUtf8());

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("kestrun-1.2.6.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, 60000);
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));

    // "OK" on the page: the restart leaves the event loop with 0.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QEventLoop loop;
    QTimer::singleShot(0, &update, [&update] { QMetaObject::invokeMethod(&update, "beginToRestart"); });
    QCOMPARE(loop.exec(), 0);

    // The bootstrapper waited for this process to end, then started the new version...
    QTRY_VERIFY_WITH_TIMEOUT(UpdateWorld::read(record).contains('\n'), 30000);
    const QJsonObject start = QJsonDocument::fromJson(UpdateWorld::read(record).split('\n').first()).object();
    QCOMPARE(start.value("exe").toString(), root + "/1.2.6/kestrun");
    QCOMPARE(start.value("appDir").toString(), root + "/1.2.6");
    QStringList arguments;
    for (const QJsonValue &argument : start.value("args").toArray())
        arguments << argument.toString();
    QCOMPARE(arguments, QCoreApplication::arguments().mid(1));
    QVERIFY(qint64(start.value("startMs").toDouble()) - before >= 2000);
    const auto requests = platform::elevationRequests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(QString::fromStdString(requests[0].program), root + "/1.2.6/kestrun");

    // ...and removed the old one; the new version keeps the resource pack it ran with.
    QTRY_COMPARE_WITH_TIMEOUT(world.rootEntries(), (QStringList{"1.2.6", "launcher", "vcruntime140.dll"}), 30000);
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/exresource.rcc"), QByteArray("running pack"));
    qunsetenv("KESTRUN_STANDIN_RECORD");
}

QTEST_MAIN(TestUpdateRestart)
#include "test-update-restart.moc"
