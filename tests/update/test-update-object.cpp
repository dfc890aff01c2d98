// The launcher's self-update: the download from the stand-in service into the launcher
// root, the MD5 check, the extraction of a real package with the backups around it, and
// every failure road back to Retry with the root as it was.

#include "update/update-object.h"

#include "update-world.h"

#include <platform/outside-tools.h>

#include <tallyhub.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <unistd.h>

Q_DECLARE_METATYPE(UpdateStep::Type)

namespace {

const int kStepTimeoutMs = 60000;

} // namespace

class TestUpdateObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadProgressFormat();
    void extractProgressFormat_data();
    void extractProgressFormat();
    void packageNames_data();
    void packageNames();
    void refusedPackageUrl_data();
    void refusedPackageUrl();
    void updatesTheRoot();
    void packageWithoutNewerVersion();
    void linkedVersionInPackage();
    void md5Mismatch_data();
    void md5Mismatch();
    void downloadFails_data();
    void downloadFails();
    void brokenArchiveRestoresRoot();
    void extractorThatCannotStart();
    void pinThatCannotBeWritten();
    void restoreLeavesFilesWithoutBackup();
};

void TestUpdateObject::initTestCase()
{
    registerUpdateTypes();
}

void TestUpdateObject::downloadProgressFormat()
{
    UpdateObject update;
    QSignalSpy value(&update, &UpdateObject::progressValueChanged);
    QSignalSpy text(&update, &UpdateObject::progressTextChanged);
    update.applyDownloadProgress(10, 0);
    QCOMPARE(value.count(), 0);
    QCOMPARE(text.count(), 0);
    QCOMPARE(update.progressText(), QString("0%"));

    update.applyDownloadProgress(1, 3);
    QCOMPARE(update.progressValue(), 0.3333);
    QCOMPARE(update.progressText(), QString("33%"));
    QCOMPARE(update.downloadBytesText(), qCommon::formatByteSize(1) + " / " + qCommon::formatByteSize(3));

    update.applyDownloadProgress(3 * 1024 * 1024, 3 * 1024 * 1024);
    QCOMPARE(update.progressValue(), 1.0);
    QCOMPARE(update.progressText(), QString("100%"));
}

void TestUpdateObject::extractProgressFormat_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Values out of range leave the start values (0.5 and "start").
    QTest::newRow("below range") << -1 << 0.5 << "start";
    QTest::newRow("above range") << 101 << 0.5 << "start";
    QTest::newRow("zero") << 0 << 0.0 << "0%";
    QTest::newRow("a third") << 33 << 0.3135 << "31.35%";
    QTest::newRow("complete") << 100 << 0.95 << "95%";
}

void TestUpdateObject::extractProgressFormat()
{
    QFETCH(int, percent);
    QFETCH(double, value);
    QFETCH(QString, text);
    UpdateObject update;
    update.setProgressValue(0.5);
    update.setProgressText("start");
    update.applyExtractProgress(percent);
    QVERIFY2(qAbs(update.progressValue() - value) < 1e-9, qPrintable(QString::number(update.progressValue())));
    QCOMPARE(update.progressText(), text);
}

void TestUpdateObject::packageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("package") << "kestrun_1.2.6.7z" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("path") << "../x.7z" << false;
    QTest::newRow("backslash path") << "..\\x.7z" << false;
    QTest::newRow("bootstrapper") << "launcher" << false;
    QTest::newRow("bootstrapper, Windows name") << "Launcher.exe" << false;
    QTest::newRow("library") << "vcruntime140_1.dll" << false;
    QTest::newRow("pin") << "version.txt" << false;
    QTest::newRow("a backup") << "launcher.bak" << false;
    QTest::newRow("a version directory") << "1.2.6" << false;
    QTest::newRow("the running directory") << "1.2.5" << false;
}

void TestUpdateObject::packageNames()
{
    UpdateWorld world;
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(UpdateObject::isSafePackageName(name), safe);
}

void TestUpdateObject::refusedPackageUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");  // else asked for, and not found
    QTest::newRow("bootstrapper") << "/files/launcher" << true;
    QTest::newRow("bootstrapper, Windows name") << "/files/launcher.exe" << true;
    QTest::newRow("pin") << "/files/version.txt" << true;
    QTest::newRow("running version") << "/files/1.2.5" << true;
    QTest::newRow("parent") << "/files/x/.." << true;
    QTest::newRow("nothing after the slash") << "/files/" << true;
    // Decoded separators split the name: only the last piece is used, inside the root.
    QTest::newRow("encoded separator") << "/files/a%2F..%2F..%2Fescape.7z" << false;
    QTest::newRow("encoded backslash") << "/files/..%5C..%5Cescape.7z" << false;
}

void TestUpdateObject::refusedPackageUrl()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    UpdateWorld world;
    world.seedRoot();
    TestEnv::writeFile(world.root() + "/version.txt", "1.2.4");
    const QStringList before = world.rootEntries();
    const QStringList around = QDir(world.env->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.service->url(path), "00");
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    QCOMPARE(update.contentMsgText(), QString("Launcher Download Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/version.txt"), QByteArray("1.2.4"));
    QCOMPARE(QDir(world.env->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
    if (refused) {
        QTest::qWait(100);
        QCOMPARE(world.service->requests().size(), 0);
    }
}

void TestUpdateObject::updatesTheRoot()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("1.2.6/exresource.rcc", "package pack");
    world.stage("launcher", "new launcher");
    world.stage("vcruntime140.dll", "new dll");
    const QString md5 = world.pack("kestrun 1.2.6.7z");
    QVERIFY(!md5.isEmpty());

    UpdateObject update;
    QSignalSpy steps(&update, &UpdateObject::updateStepChanged);
    // An upper-case digest and a percent-encoded name.
    update.receiveLauncherPKGInfo(world.packageUrl("kestrun%201.2.6.7z"), md5.toUpper());
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);

    QCOMPARE(update.contentMsgText(), QString("Version Update Successful"));
    QCOMPARE(update.progressValue(), 1.0);
    QCOMPARE(update.progressText(), QString("100%"));
    // The package, the pin and the backups are gone; the new version carries the running pack.
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("new launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("new dll"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/kestrun"), QByteArray("new kestrun"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/exresource.rcc"), QByteArray("running pack"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.5/exresource.rcc"), QByteArray("running pack"));

    QCOMPARE(tallyhub::ins().curVersionInfo().launcherversion, QString("1.2.6"));
    QTRY_VERIFY_WITH_TIMEOUT(TelemetryCapture::has("downloadforlauncherover", 0), 20000);
    QVERIFY(TelemetryCapture::has("downloadforlauncher", 0));
    QVERIFY(!TelemetryCapture::has("downloadforlauncher", -1));
    // Downloading (already the start value), then Verifying, then Finish.
    QCOMPARE(steps.count(), 2);
}

void TestUpdateObject::packageWithoutNewerVersion()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("launcher", "new launcher");
    const QString md5 = world.pack("root-only.7z");

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("root-only.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);
    // The running version keeps its resource pack.
    QCOMPARE(UpdateWorld::read(qCommon::appDirPath() + "/exresource.rcc"), QByteArray("running pack"));
    QCOMPARE(tallyhub::ins().curVersionInfo().launcherversion, QString("1.2.5"));
}

void TestUpdateObject::linkedVersionInPackage()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("launcher", "new launcher");
    // A "newer version" that is a link to the running one.
    QDir().mkpath(world.stagingDir());
    QCOMPARE(::symlink("1.2.5", (world.stagingDir() + "/9.9.9").toLocal8Bit().constData()), 0);
    const QString md5 = world.pack("linked.7z");
    QVERIFY(!md5.isEmpty());

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("linked.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);
    // Nothing was written through the link: the running version keeps its pack.
    QCOMPARE(UpdateWorld::read(qCommon::appDirPath() + "/exresource.rcc"), QByteArray("running pack"));
    QCOMPARE(tallyhub::ins().curVersionInfo().launcherversion, QString("1.2.5"));
}

void TestUpdateObject::md5Mismatch_data()
{
    QTest::addColumn<QString>("md5");
    QTest::newRow("another digest") << "0123456789abcdef0123456789abcdef";
    QTest::newRow("none given") << "";
}

void TestUpdateObject::md5Mismatch()
{
    QFETCH(QString, md5);
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("launcher", "new launcher");
    QVERIFY(!world.pack("pkg.7z").isEmpty());
    const QStringList before = world.rootEntries();

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("pkg.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
}

void TestUpdateObject::downloadFails_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::newRow("connection drops") << QJsonObject{{"method", "GET"}, {"path", "/files/pkg.7z"}, {"drop_after", 1000}};
    QTest::newRow("server error") << QJsonObject{{"method", "GET"}, {"path", "/files/pkg.7z"}, {"status", 500},
                                                 {"raw", "server error"}};
}

void TestUpdateObject::downloadFails()
{
    QFETCH(QJsonObject, script);
    UpdateWorld world;
    world.seedRoot();
    // Incompressible, so the package is larger than what the dropped answer carries.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    world.stage("1.2.6/kestrun", noise);
    const QString md5 = world.pack("pkg.7z");
    QVERIFY(world.service->script(script));
    const QStringList before = world.rootEntries();

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("pkg.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    QCOMPARE(update.contentMsgText(), QString("Launcher Download Failed"));
    // Neither the package nor a partial one stays in the root.
    QCOMPARE(world.rootEntries(), before);
    QTRY_VERIFY_WITH_TIMEOUT(TelemetryCapture::has("downloadforlauncher", -1), 20000);
}

void TestUpdateObject::brokenArchiveRestoresRoot()
{
    UpdateWorld world;
    world.seedRoot();
    const QString md5 = world.serveGarbage("broken.7z");
    const QStringList before = world.rootEntries();

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("broken.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    // The files are back, and the pin keeps the bootstrapper on the running version.
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    QCOMPARE(UpdateWorld::read(world.root() + "/version.txt"), QByteArray("1.2.5"));
    QCOMPARE(world.rootEntries(), QStringList(before) << "version.txt");
}

void TestUpdateObject::extractorThatCannotStart()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    const QString md5 = world.pack("pkg.7z");
    platform::overrideToolPath("7za.exe", (world.env->path() + "/no-such-7za").toStdString());

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("pkg.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    platform::overrideToolPath("7za.exe", std::string());
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QVERIFY(!QFile::exists(world.root() + "/pkg.7z"));
}

void TestUpdateObject::pinThatCannotBeWritten()
{
    UpdateWorld world;
    world.seedRoot();
    QVERIFY(QDir(world.root()).mkdir("version.txt"));  // no file can be written there
    world.stage("launcher", "new launcher");
    const QString md5 = world.pack("pkg.7z");
    const QStringList before = world.rootEntries();

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("pkg.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Retry, kStepTimeoutMs);
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
}

void TestUpdateObject::restoreLeavesFilesWithoutBackup()
{
    UpdateWorld world;
    // The bootstrapper's backup move failed earlier: it has no ".bak" and must survive.
    TestEnv::writeFile(world.root() + "/launcher", "current launcher");
    TestEnv::writeFile(world.root() + "/vcruntime140.dll", "extracted dll");
    TestEnv::writeFile(world.root() + "/vcruntime140.dll.bak", "old dll");

    UpdateObject update;
    QVERIFY(update.backupLauncherFiles(false));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("current launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "launcher", "vcruntime140.dll"}));

    // A backup run keeps an older backup of a file that is missing now.
    QVERIFY(QFile::rename(world.root() + "/launcher", world.root() + "/launcher.bak"));
    QVERIFY(update.backupLauncherFiles(true));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher.bak"), QByteArray("current launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/version.txt"), QByteArray("1.2.5"));
    QVERIFY(update.backupLauncherFiles(false));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("current launcher"));
}

QTEST_MAIN(TestUpdateObject)
#include "test-update-object.moc"
