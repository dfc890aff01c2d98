// Shortcuts and the operator's icon replacement: the shortcut record of the platform layer,
// the cached icon's name, and the whole replacement against the stand-in service serving
// icons, with shortcuts in the temporary Start Menu and desktop folders.

#include "log-capture.h"
#include "memory-fixtures.h"
#include "operator-service.h"
#include "test-env.h"

#include "common/common-path.h"
#include "common/common-shortcuts.h"
#include "common/config/app-config.h"
#include "common/language-data.h"
#include "common/picture-check.h"
#include "common/request/http-helper.h"

#include <platform/shortcuts.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// The platform layer takes paths as byte strings, so they are encoded the way Qt encodes file
// names. A null path becomes an empty string, which shortcutTo() uses for "no icon".
std::string native(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Also reads Qt resources such as ":/appicon/app.ico". A file that cannot be opened gives the same
// empty result as an empty file, so a comparison proves something only if one side is known to
// have content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a record the way an installer might have left it. The arguments are there to be lost: a
// launcher shortcut that was written again has none, which tells it from an untouched one.
platform::Shortcut shortcutTo(const QString &target, const QString &icon = QString())
{
    platform::Shortcut shortcut;
    shortcut.target = native(target);
    shortcut.arguments = "-from-installer";
    shortcut.workingDirectory = native(QFileInfo(target).absolutePath());
    shortcut.iconPath = native(icon);
    return shortcut;
}

// An icon of one 16 x 16 picture.
QByteArray newIcon()
{
    // init() serves this icon and the replacement test builds it again to work out the expected
    // cache content, so each call has to give the same bytes. A new QImage has undefined pixels
    // until fill() sets them.
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return memory::icoFile({{QSize(16, 16), png}});
}

} // namespace

// Each test gets a fresh environment, icon service and set of shortcut folders from init(). Tests
// of the replacement fill the folders with placeShortcuts(), drive the download with
// runReplaceIcon() and, where nothing may change, compare snapshot() before and after.
class TestCommonShortcuts : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void shortcutRecordReadsBackExactly();
    void cachedIconName_data();
    void cachedIconName();
    void newIconRewritesLauncherShortcutsAndDeletesUninstallers();
    void sameIconChangesNothing();
    void unreadableCurrentIconIsReplaced();
    void failedDownloadChangesNothing();
    void createShortcutUsesTargetIconWhenNoneGiven();
    void createShortcutInMissingFolderFails();

private:
    // Runs replaceIcon for the URL until the download's callback has run; the switched icon.
    QString runReplaceIcon(const QString &url, const QString &currentIcon, LogCapture &log);
    void placeShortcuts();
    QByteArray snapshot() const;

    // Held by pointer so that init() and cleanup() can build and destroy them around each test.
    // The service serves files from a directory inside the environment, so it is created after it
    // and destroyed before it.
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    QString filesDir;
    QString startMenu, publicDesktop, userDesktop;
    // Asked from qCommon in init() once the configuration is set, so the tests don't repeat how
    // these paths are built.
    QString launcherTarget, uninstallerTarget;
};

void TestCommonShortcuts::init()
{
    env = std::make_unique<TestEnv>();
    filesDir = env->path() + QStringLiteral("/served");
    TestEnv::writeFile(filesDir + QStringLiteral("/icons/new icon.ico"), newIcon());
    // A byte copy of the built-in icon. Its MD5 therefore equals that of ":/appicon/app.ico",
    // which the tests pass as the current icon.
    TestEnv::writeFile(filesDir + QStringLiteral("/icons/same.ico"), readAll(QStringLiteral(":/appicon/app.ico")));
    service = std::make_unique<OperatorService>(filesDir);
    // A failed check in init() makes Qt Test skip the test function, so no test runs against a
    // service that did not start.
    QVERIFY(service->isRunning());

    AppCoreData core;
    core.appId = QStringLiteral("10086");
    core.clientId = QStringLiteral("70001");
    core.appUniqueName = QStringLiteral("LumiShortcuts");
    core.appName = QStringLiteral("Lumi Game");
    core.hostEnv = 2;
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
    qCommon::AppConfig::instance()->initIni();
    qCommon::setCurrentLanguage(QStringLiteral("en"));
    qRequest::initConfig();

    // The last folder repeats the appUniqueName set above; the two have to be changed together, or
    // the shortcuts are placed where the replacement is not expected to look.
    startMenu = QString::fromStdString(platform::commonProgramsDir()) + QStringLiteral("/LumiShortcuts");
    publicDesktop = QString::fromStdString(platform::publicDesktopDir());
    userDesktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QVERIFY(userDesktop.startsWith(env->path()) || userDesktop.startsWith(qEnvironmentVariable("HOME")));
    for (const QString &dir : {startMenu, publicDesktop, userDesktop})
        QVERIFY(QDir().mkpath(dir));
    launcherTarget = qCommon::launcherShortcutTarget();
    uninstallerTarget = qCommon::uninstallerShortcutTarget();
    // The added slash makes sure the launcher lies inside the root directory; without it a sibling
    // directory whose name merely starts the same would pass.
    QVERIFY(launcherTarget.startsWith(qCommon::rootDirPath() + QLatin1Char('/')));
}

void TestCommonShortcuts::cleanup()
{
    // The folders are emptied for the next test, whose snapshot or deletion checks would otherwise
    // see shortcuts left by this one.
    for (const QString &dir : {startMenu, publicDesktop, userDesktop})
        QDir(dir).removeRecursively();
    // The service goes first because its files live in the directory of the environment.
    service.reset();
    env.reset();
}

// The end of a run is read from the log, so each call needs a LogCapture opened for it alone: a
// line from an earlier run would end the loop after the first 20 ms. The result is empty if no
// icon was switched, but also after the 30 second limit, so the tests that expect an empty result
// check the log as well.
QString TestCommonShortcuts::runReplaceIcon(const QString &url, const QString &currentIcon, LogCapture &log)
{
    QObject receiver;
    QString switched;
    bool done = false;
    // The first function supplies the path of the icon in use, the second receives the path of the
    // new one and is called only when the icon is switched.
    qCommon::replaceIcon(
        url, &receiver, [currentIcon] { return currentIcon; }, [&switched](const QString &path) { switched = path; });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 30000) {
        // qWait() keeps processing events, so callbacks delivered to this thread can run while the
        // loop waits. A plain sleep would hold them back until the limit.
        QTest::qWait(20);
        // Two log prefixes end the wait: "replaceIcon", which also starts the error line, and the
        // message that the icons are equal.
        done = !log.messagesStartingWith(QStringLiteral("replaceIcon")).isEmpty()
               || !log.messagesStartingWith(QStringLiteral("ico MD5 matches")).isEmpty();
    }
    return switched;
}

// Lays out one file for each case the replacement has to tell apart: two launcher shortcuts to
// rewrite, two uninstaller shortcuts to delete, and a foreign shortcut and a text file to leave
// alone.
void TestCommonShortcuts::placeShortcuts()
{
    QString upperTarget = launcherTarget;
    // Only the file name after the last slash goes to upper case, so "/a/b/run" would become
    // "/a/b/RUN". The length passed is larger than what is left, and QString stops at the end of
    // the text.
    upperTarget.replace(upperTarget.lastIndexOf(QLatin1Char('/')) + 1, upperTarget.size(),
                        QFileInfo(launcherTarget).fileName().toUpper());
    QVERIFY(platform::writeShortcut(native(userDesktop + QStringLiteral("/Lumi Game.lnk")),
                                    shortcutTo(upperTarget, QStringLiteral("/old/icon.ico"))));
    QVERIFY(platform::writeShortcut(native(startMenu + QStringLiteral("/Lumi Game.lnk")), shortcutTo(launcherTarget)));
    // Points to the launcher, exactly like the shortcut above, and is still expected to be
    // deleted. The file name alone has to give it away.
    QVERIFY(platform::writeShortcut(native(startMenu + QStringLiteral("/Uninstall Lumi Game.lnk")),
                                    shortcutTo(launcherTarget)));
    // The opposite case: the name says nothing, and the target marks it as an uninstaller.
    QVERIFY(platform::writeShortcut(native(publicDesktop + QStringLiteral("/Remove it.lnk")),
                                    shortcutTo(uninstallerTarget)));
    // Neither name nor target belongs to the game, so its bytes must stay as they are.
    QVERIFY(platform::writeShortcut(native(publicDesktop + QStringLiteral("/Other.lnk")),
                                    shortcutTo(QStringLiteral("/usr/bin/other"))));
    TestEnv::writeFile(userDesktop + QStringLiteral("/notes.txt"), "not a shortcut");
}

// Joins names and contents of the files in the three folders. Sorting by name makes equal folders
// give equal bytes, and including the names lets added, deleted and renamed files show up.
// Subfolders and file times are not covered, so a file rewritten with the same bytes goes
// unnoticed.
QByteArray TestCommonShortcuts::snapshot() const
{
    QByteArray all;
    for (const QString &dir : {startMenu, publicDesktop, userDesktop}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name))
            all += name.toUtf8() + '\n' + readAll(dir + QLatin1Char('/') + name) + '\n';
    }
    return all;
}

// The fields carry characters that a desktop entry treats specially or that a careless reader
// would trim: quotes, a percent sign, a leading blank, a backslash, a tab and a line break. Each
// field has to come back byte for byte, so writer and reader must agree on the escaping.
void TestCommonShortcuts::shortcutRecordReadsBackExactly()
{
    platform::Shortcut written;
    written.target = "/opt/Lumi \"Game\"/launcher %1";
    written.arguments = "-a \"b c\"";
    written.workingDirectory = " /opt/lead blank";
    written.iconPath = "/opt/icons/new\\icon.ico";
    written.name = "Lumi\tGame\nline";
    const std::string path = native(env->path() + QStringLiteral("/x.lnk"));
    QVERIFY(platform::writeShortcut(path, written));
    const auto read = platform::readShortcut(path);
    // readShortcut() may return nothing, so this check has to come before the fields are read
    // through the result.
    QVERIFY(read);
    QCOMPARE(read->target, written.target);
    QCOMPARE(read->arguments, written.arguments);
    QCOMPARE(read->workingDirectory, written.workingDirectory);
    QCOMPARE(read->iconPath, written.iconPath);
    QCOMPARE(read->name, written.name);
    // A freedesktop entry on disk.
    QVERIFY(readAll(QString::fromStdString(path)).startsWith("[Desktop Entry]\nType=Application\n"));
    // Not a shortcut, or missing: nothing.
    TestEnv::writeFile(env->path() + QStringLiteral("/y.lnk"), "[Desktop Entry]\nExec=foo\n");
    // The group header and an Exec line alone do not make a shortcut; the reader refuses the entry
    // instead of returning a half-filled record.
    QVERIFY(!platform::readShortcut(native(env->path() + QStringLiteral("/y.lnk"))));
    QVERIFY(!platform::readShortcut(native(env->path() + QStringLiteral("/none.lnk"))));
}

// The last part of the URL is percent-decoded before it is judged, and a query is dropped.
// "..%5C..%5Cevil.ico" decodes to a name with backslashes and "%2E%2E" to "..", which could lead
// out of the cache folder. Such names, and empty ones, are not used at all: the MD5 name takes
// their place.
void TestCommonShortcuts::cachedIconName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");  // empty: the MD5 fallback
    QTest::newRow("plain") << "http://cdn/x/launcher.ico" << "launcher.ico";
    QTest::newRow("decoded blank") << "http://cdn/x/new%20icon.ico" << "new icon.ico";
    QTest::newRow("with query") << "http://cdn/x/a.ico?v=2" << "a.ico";
    QTest::newRow("encoded backslash") << "http://cdn/x/..%5C..%5Cevil.ico" << "";
    QTest::newRow("encoded slash") << "http://cdn/x/..%2Fevil.ico" << "";
    QTest::newRow("colon") << "http://cdn/x/c%3Aevil.ico" << "";
    QTest::newRow("control character") << "http://cdn/x/a%0Ab.ico" << "";
    QTest::newRow("trailing slash") << "http://cdn/x/" << "";
    QTest::newRow("dot dot") << "http://cdn/x/%2E%2E" << "";
    QTest::newRow("dot") << "http://cdn/x/%2E" << "";
}

void TestCommonShortcuts::cachedIconName()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    // The fallback hashes the URL text as passed in, not its decoded form, so the name has 32 hex
    // digits plus ".ico".
    if (expected.isEmpty())
        expected = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex()) + ".ico";
    QCOMPARE(qCommon::cachedIconFileName(url), expected);
    const QString path = qCommon::cachedIconPath(url);
    // Whatever the URL holds, the file has to lie directly in the cache folder, neither below nor
    // above it.
    QCOMPARE(QFileInfo(path).absolutePath(), qCommon::imageCacheDirPath());
}

void TestCommonShortcuts::newIconRewritesLauncherShortcutsAndDeletesUninstallers()
{
    placeShortcuts();
    // Read before the run, as the reference for the check that a foreign shortcut keeps its bytes.
    const QByteArray other = readAll(publicDesktop + QStringLiteral("/Other.lnk"));
    // The blank is encoded in the URL but plain in the cached file name, so this also covers the
    // decoding along the whole path from download to shortcut.
    const QString url = service->url(QStringLiteral("/files/icons/new%20icon.ico"));
    const QString cached = qCommon::imageCacheDirPath() + QStringLiteral("/new icon.ico");

    LogCapture log;
    QCOMPARE(runReplaceIcon(url, QStringLiteral(":/appicon/app.ico"), log), cached);
    // Kept as what draws: the icon without its entry's metadata.
    QCOMPARE(readAll(cached), qCommon::drawingPartsOf(newIcon(), qCommon::PictureFormat::Ico));

    // Both launcher shortcuts, the one with the target in other letter case included, are
    // written again: target, its directory, the new icon, and nothing else carried over.
    for (const QString &path : {userDesktop + QStringLiteral("/Lumi Game.lnk"), startMenu + QStringLiteral("/Lumi Game.lnk")}) {
        const auto shortcut = platform::readShortcut(native(path));
        QVERIFY2(shortcut, qPrintable(path));
        QCOMPARE(QString::fromStdString(shortcut->target), launcherTarget);
        QCOMPARE(QString::fromStdString(shortcut->workingDirectory), qCommon::rootDirPath());
        QCOMPARE(QString::fromStdString(shortcut->iconPath), cached);
        // The shortcuts were placed with "-from-installer", so empty arguments prove that the
        // record was built anew and not patched.
        QVERIFY(shortcut->arguments.empty());
    }
    QVERIFY(!QFile::exists(startMenu + QStringLiteral("/Uninstall Lumi Game.lnk")));
    QVERIFY(!QFile::exists(publicDesktop + QStringLiteral("/Remove it.lnk")));
    QCOMPARE(readAll(publicDesktop + QStringLiteral("/Other.lnk")), other);
    QCOMPARE(readAll(userDesktop + QStringLiteral("/notes.txt")), QByteArray("not a shortcut"));
}

void TestCommonShortcuts::sameIconChangesNothing()
{
    placeShortcuts();
    const QByteArray before = snapshot();
    LogCapture log;
    QVERIFY(runReplaceIcon(service->url(QStringLiteral("/files/icons/same.ico")), QStringLiteral(":/appicon/app.ico"), log)
                .isEmpty());
    // An empty result could also come from the time limit; this line proves that the icons were
    // really compared.
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("ico MD5 matches, no need to replace.")));
    QCOMPARE(snapshot(), before);
}

// The current icon does not exist, so there is no MD5 to compare with and the download must win,
// even though it is the same picture that sameIconChangesNothing() rejects. No shortcuts are
// placed, which shows that the switch does not depend on finding one.
void TestCommonShortcuts::unreadableCurrentIconIsReplaced()
{
    const QString url = service->url(QStringLiteral("/files/icons/same.ico"));
    LogCapture log;
    QCOMPARE(runReplaceIcon(url, env->path() + QStringLiteral("/gone.ico"), log),
             qCommon::imageCacheDirPath() + QStringLiteral("/same.ico"));
}

// init() writes no missing.ico, so the service answers 404. The replacement has to stop before it
// touches a shortcut: one error line, no switched icon, equal snapshots.
void TestCommonShortcuts::failedDownloadChangesNothing()
{
    placeShortcuts();
    const QByteArray before = snapshot();
    LogCapture log;
    QVERIFY(runReplaceIcon(service->url(QStringLiteral("/files/icons/missing.ico")), QStringLiteral(":/appicon/app.ico"),
                           log)
                .isEmpty());
    const QStringList warnings = log.messagesStartingWith(QStringLiteral("replaceIcon error: HTTP status 404"));
    QCOMPARE(warnings.size(), 1);
    QCOMPARE(snapshot(), before);
    // An empty URL does nothing at all.
    qCommon::replaceIcon(QString(), this, [] { return QString(); }, [](const QString &) { QFAIL("switched"); });
}

// With an empty icon path the target itself is stored as the icon, and the working directory is
// derived from the target.
void TestCommonShortcuts::createShortcutUsesTargetIconWhenNoneGiven()
{
    const QString lnk = userDesktop + QStringLiteral("/Made.lnk");
    QVERIFY(qCommon::createShortcutWithIcon(launcherTarget, lnk, QString()));
    const auto shortcut = platform::readShortcut(native(lnk));
    QVERIFY(shortcut);
    QCOMPARE(QString::fromStdString(shortcut->iconPath), launcherTarget);
    QCOMPARE(QString::fromStdString(shortcut->workingDirectory), qCommon::rootDirPath());
}

// The folder of the shortcut is not created on demand: the call returns false and logs one line.
// Only the start of that line is compared, which leaves the error code open.
void TestCommonShortcuts::createShortcutInMissingFolderFails()
{
    LogCapture log;
    QVERIFY(!qCommon::createShortcutWithIcon(launcherTarget, env->path() + QStringLiteral("/no/such/dir/x.lnk"),
                                             QStringLiteral("/i.ico")));
    QCOMPARE(log.messagesStartingWith(QStringLiteral("创建快捷方式失败, HRESULT:")).size(), 1);
}

QTEST_MAIN(TestCommonShortcuts)
#include "test-common-shortcuts.moc"
