/*
 * Checks where the launcher keeps its data, how the game directory is chosen, stored and
 * questioned again, and what is read from and written to the files in it. A test first builds a
 * TestEnv, then calls configure(), which loads the configuration records and config.ini from that
 * private world; the order matters because config.ini lies below the environment's data home. The
 * code under test is free functions that read this shared AppConfig, so cleanup() resets it after
 * each row. Where a function reports only through the log, a LogCapture opened just before the
 * call catches its messages.
 */
#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/config/settings-keys.h"

#include "log-capture.h"
#include "test-env.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

namespace {

const QString kUniqueName = QStringLiteral("VornaGame");
const QString kGameName = QStringLiteral("Vorna Game");

// A file that is missing or cannot be opened gives an empty array, so a comparison with expected
// content fails there without a separate existence check.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the raw setting, not the answer of gameDirPath(). The two can differ: while the path is
// not editable, the answer is the default whatever is stored.
QString storedGameDir()
{
    return qCommon::getConfigString(QStringLiteral("Download"), QStringLiteral("gameDir"));
}

void storeGameDir(const QString &dir)
{
    qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("gameDir"), dir);
}

} // namespace

// The tests share no fields. Each environment is a local of its test function, so it is already
// gone when cleanup() runs.
class TestCommonPath : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void dataDirectories();
    void gameDir_data();
    void gameDir();
    void saveGameDir_data();
    void saveGameDir();
    void lostGameDirIsAsked_data();
    void lostGameDirIsAsked();
    void storedGameDirWithoutInstallationIsAsked_data();
    void storedGameDirWithoutInstallationIsAsked();
    void derivedPaths_data();
    void derivedPaths();
    void filesAndDirectories();

    void selectGamePath_data();
    void selectGamePath();
    void latestVersionDir();
    void latestVersionDirWithoutVersions();
    void latestVersionDirWithoutRoot();
    void preVersion_data();
    void preVersion();

    void productDb();
    void productDbReadback_data();
    void productDbReadback();
    void productDbUnwritable();
    void productVersionJson();
    void gameBeforeSetup_data();
    void gameBeforeSetup();
    void assetVersion_data();
    void assetVersion();
    void rbflag();
    void jsonArray();

private:
    // Points the configuration records and config.ini into the test's private world.
    void configure(bool editable, const GameConfig &game = GameConfig());
    GameConfig gameConfig() const;
    QString defaultGameDir(const TestEnv &env) const { return env.rootDir() + QLatin1Char('/') + kGameName; }
};

// Resetting first makes a further call act like a new program start: settings held in memory are
// dropped and config.ini is read again. Tests use this to change the game record midway or to play
// a second launch. A config.ini prepared by a test must be written before this call.
void TestCommonPath::configure(bool editable, const GameConfig &game)
{
    AppCoreData core;
    core.appUniqueName = kUniqueName;
    core.gamePathEditable = editable;
    qCommon::AppConfig::instance()->resetForTest();
    qCommon::AppConfig::instance()->setAppConfig(core, game, GameAuditConfig());
    qCommon::AppConfig::instance()->initIni();
}

// A complete record whose file names are relative to the game directory. Tests that need a missing
// or different name change that one field before passing it to configure().
GameConfig TestCommonPath::gameConfig() const
{
    GameConfig game;
    game.gameName = kGameName;
    game.assetVersion = QStringLiteral("Game/Content/asset_version.txt");
    game.rbflag = QStringLiteral("Game/rbflag");
    game.dependencyPath = QStringLiteral("Redist/setup.exe");
    game.ipcExes = QStringList{QStringLiteral("Game.exe"), QStringLiteral("Bin/Helper.exe")};
    return game;
}

void TestCommonPath::cleanup()
{
    qCommon::AppConfig::instance()->resetForTest();
}

void TestCommonPath::dataDirectories()
{
    TestEnv env;
    configure(false, gameConfig());
    // For this test the data directory is the data home plus "/VornaGame". The getters below must
    // also leave the directory they name in place, since callers can write into it at once.
    const QString expected = env.dataHome() + QLatin1Char('/') + kUniqueName;

    const QString before = qCommon::dataDirPath();
    QCOMPARE(before, expected);
    QVERIFY(QFileInfo(before).isDir());

    // The per-application folder is stepped out of, so the program's own name does not count.
    const QString savedName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("kestrun"));
    const QString after = qCommon::dataDirPath();
    QCoreApplication::setApplicationName(savedName);
    QCOMPARE(after, before);

    QCOMPARE(qCommon::imageCacheDirPath(), expected + QStringLiteral("/cache/images"));
    QVERIFY(QFileInfo(expected + QStringLiteral("/cache/images")).isDir());
    QCOMPARE(qCommon::logDirPath(), expected + QStringLiteral("/logs"));
    QVERIFY(QFileInfo(expected + QStringLiteral("/logs")).isDir());

    // The program directory is the version folder, and the root is its parent. The default game
    // directory and the search for the latest version both start from that root.
    QCOMPARE(qCommon::appDirPath(), env.rootDir() + QStringLiteral("/1.2.5"));
    QCOMPARE(qCommon::rootDirPath(), env.rootDir());
}

void TestCommonPath::gameDir_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("stored");    // null: no setting yet; "<default>": the default
    QTest::addColumn<QString>("expected");

    const QString byDefault = QStringLiteral("<default>");
    QTest::newRow("editable, nothing stored") << true << QString() << byDefault;
    // An editable path is returned exactly as stored: "games/../Vorna" is not shortened to
    // "Vorna", nor made absolute.
    QTest::newRow("editable, relative text kept") << true << "games/../Vorna" << "games/../Vorna";
    QTest::newRow("editable, unclean text kept") << true << "/srv//games/./Vorna/" << "/srv//games/./Vorna/";
    QTest::newRow("fixed, nothing stored") << false << QString() << byDefault;
    QTest::newRow("fixed, other dir replaced") << false << "/srv/games/Vorna" << byDefault;
}

void TestCommonPath::gameDir()
{
    QFETCH(bool, editable);
    QFETCH(QString, stored);
    QFETCH(QString, expected);

    TestEnv env;
    configure(editable, gameConfig());
    // The test is for null and not for empty, so that the rows with QString() leave the setting
    // absent instead of storing an empty text.
    if (!stored.isNull())
        storeGameDir(stored);
    if (expected == QLatin1String("<default>"))
        expected = defaultGameDir(env);

    // A plain read: the answer is there before start-up stores anything, and writes nothing.
    QCOMPARE(qCommon::gameDirPath(), expected);
    // For the rows with nothing stored this compares an empty result with a null one, which
    // QString counts as equal. Had the read stored the default, the value would differ.
    QCOMPARE(storedGameDir(), stored);

    // Start-up stores the default where nothing (or, while not editable, anything else) is.
    qCommon::initGameDir();
    QCOMPARE(qCommon::gameDirPath(), expected);
    QCOMPARE(storedGameDir(), expected);

    if (!editable) {
        // Whatever else is stored, the fixed path is the answer; start-up stores it again.
        storeGameDir(QStringLiteral("/elsewhere"));
        // The three steps show who writes: reading answers with the default but leaves
        // "/elsewhere" in the settings, and only initGameDir() replaces it.
        QCOMPARE(qCommon::gameDirPath(), expected);
        QCOMPARE(storedGameDir(), QStringLiteral("/elsewhere"));
        qCommon::initGameDir();
        QCOMPARE(storedGameDir(), expected);
    }
}

void TestCommonPath::lostGameDirIsAsked_data()
{
    // config.ini of a game installed at a place of the player's choosing, damaged so that
    // the place is lost but the file still reads as settings.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("only another group") << QByteArray("[Other]\nfirstrun=false\n");
    QTest::newRow("truncated copy") << QByteArray("[Download]\naskGameDir=false\n");
    QTest::newRow("without the Download group")
        << QByteArray("[Other]\nfirstrun=false\n\n[Preference]\nlanguage=1\nremind=true\nsetupOnBoot=false\n"
                      "systrayQuit=true\n");
}

void TestCommonPath::lostGameDirIsAsked()
{
    QFETCH(QByteArray, content);
    TestEnv env;
    const QString ini = env.dataHome() + QLatin1Char('/') + kUniqueName + QStringLiteral("/config.ini");
    TestEnv::writeFile(ini, content);
    configure(true, gameConfig());
    // The file is read as it is (nothing kept aside) ...
    QVERIFY(!QFileInfo::exists(ini + QStringLiteral(".damaged")));

    // Opened after configure(), so that only what initGameDir() logs is looked at.
    LogCapture log;
    qCommon::initGameDir();
    // ... but the default place stands only until the install-path question is answered.
    QCOMPARE(storedGameDir(), defaultGameDir(env));
    QCOMPARE(qCommon::getConfigBool(qCommon::settings::kDownload, qCommon::settings::kAskGameDir), true);
    QVERIFY(!log.messagesStartingWith("config.ini holds no game directory").isEmpty());
    // A second QSettings object reads the file itself. It shows that the raised question was
    // written to disk and would survive the program ending before the player answers.
    QSettings stored(ini, QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Download/askGameDir")).toBool(), true);

    // An answered question stays answered on the next start, once the game is installed
    // where the answer points.
    const QString chosen = env.path() + QStringLiteral("/srv/games/Vorna");
    qCommon::saveGameDir(chosen);
    qCommon::setConfigValue(qCommon::settings::kDownload, qCommon::settings::kAskGameDir, false);
    QVERIFY(QDir().mkpath(chosen));
    // Writes a product.db with this game's package name into the chosen directory. Without it the
    // next start would find no installation there and raise the question again, as
    // storedGameDirWithoutInstallationIsAsked() shows.
    qCommon::saveGameChannel(chosen, 100);
    configure(true, gameConfig());
    qCommon::initGameDir();
    QCOMPARE(storedGameDir(), chosen);
    QCOMPARE(qCommon::getConfigBool(qCommon::settings::kDownload, qCommon::settings::kAskGameDir), false);
}

void TestCommonPath::storedGameDirWithoutInstallationIsAsked_data()
{
    // config.ini names a game directory and holds the answered question; the game is
    // installed at games/Lumivale.
    QTest::addColumn<QString>("stored");   // below the test's directory
    QTest::addColumn<QString>("package");  // the name in the installation's product.db
    QTest::addColumn<bool>("asked");
    QTest::newRow("the installation") << "games/Lumivale" << kUniqueName << false;
    // The file was cut inside the value: the place it names now holds no installation.
    QTest::newRow("a value cut inside the path") << "games/Lumiv" << kUniqueName << true;
    QTest::newRow("a value cut to the folder holding it") << "games" << kUniqueName << true;
    // The directory exists and holds a product.db, but the name in it is "Starfold" and not
    // kUniqueName, so it does not count as this game's installation.
    QTest::newRow("another package's installation") << "games/Lumivale" << "Starfold" << true;
}

void TestCommonPath::storedGameDirWithoutInstallationIsAsked()
{
    QFETCH(QString, stored);
    QFETCH(QString, package);
    QFETCH(bool, asked);
    TestEnv env;
    const QString installed = env.path() + QStringLiteral("/games/Lumivale");
    // The installation always sits at games/Lumivale, whatever the row stores. With "games/Lumiv"
    // stored, the launcher therefore looks for a product.db in a directory that does not exist.
    TestEnv::writeFile(installed + QStringLiteral("/product.db"),
                       QStringLiteral(R"({"name":"%1","version":100})").arg(package).toUtf8());
    const QString ini = env.dataHome() + QLatin1Char('/') + kUniqueName + QStringLiteral("/config.ini");
    // askGameDir=false stands for a question already answered, so a true found later can only come
    // from initGameDir(). Both values go into one arg() call, which fills the places in a single
    // pass and leaves a percent sign inside the path alone.
    TestEnv::writeFile(ini, QStringLiteral("[Download]\naskGameDir=false\ngameDir=%1/%2\n")
                                .arg(env.path(), stored)
                                .toUtf8());
    configure(true, gameConfig());

    LogCapture log;
    qCommon::initGameDir();
    // The stored text stays as it was even when the question is raised; only the flag changes.
    // This differs from the lost path above, where the default is stored.
    QCOMPARE(storedGameDir(), env.path() + QLatin1Char('/') + stored);
    QCOMPARE(qCommon::getConfigBool(qCommon::settings::kDownload, qCommon::settings::kAskGameDir), asked);
    QCOMPARE(!log.messagesStartingWith("the game directory in config.ini holds no installation").isEmpty(), asked);
    QCOMPARE(QSettings(ini, QSettings::IniFormat).value(QStringLiteral("Download/askGameDir")).toBool(), asked);
}

void TestCommonPath::saveGameDir_data()
{
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("storesChosen");

    QTest::newRow("editable stores the choice") << true << "/srv/games/Vorna" << true;
    // A fixed path ignores the choice and stores the default, so the setting and gameDirPath()
    // agree right after saving.
    QTest::newRow("fixed stores the default") << false << "/srv/games/Vorna" << false;
    QTest::newRow("fixed ignores an empty choice") << false << "" << false;
}

void TestCommonPath::saveGameDir()
{
    QFETCH(bool, editable);
    QFETCH(QString, chosen);
    QFETCH(bool, storesChosen);

    TestEnv env;
    configure(editable, gameConfig());
    qCommon::saveGameDir(chosen);
    const QString expected = storesChosen ? chosen : defaultGameDir(env);
    QCOMPARE(storedGameDir(), expected);
    QCOMPARE(qCommon::gameDirPath(), expected);
}

void TestCommonPath::derivedPaths_data()
{
    QTest::addColumn<QString>("dependencyPath");
    QTest::addColumn<QString>("rbflag");
    QTest::addColumn<QString>("dependency");
    QTest::addColumn<QString>("rbflagFile");

    QTest::newRow("names given") << "Redist/setup.exe" << "Game/rbflag" << "/srv/games/Vorna//Redist/setup.exe"
                                 << "/srv/games/Vorna//Game/rbflag";
    // No name, no file: never the game directory itself.
    QTest::newRow("no names") << "" << "" << "" << "";
    // A name of blanks only counts as no name. The flag file is still derived, so the two names
    // are judged separately.
    QTest::newRow("blank installer name") << "  " << "rb" << "" << "/srv/games/Vorna//rb";
}

void TestCommonPath::derivedPaths()
{
    QFETCH(QString, dependencyPath);
    QFETCH(QString, rbflag);

    TestEnv env;
    GameConfig game = gameConfig();
    game.dependencyPath = dependencyPath;
    game.rbflag = rbflag;
    configure(true, game);
    // The closing slash is deliberate: it tells cleaned from joined paths. Joining adds another
    // slash, giving "/srv/games/Vorna//Redist/setup.exe", while the cache path comes out with a
    // single one.
    storeGameDir(QStringLiteral("/srv/games/Vorna/"));

    // The download cache is cleaned; the two file paths are joined as they are.
    QCOMPARE(qCommon::downloadCacheDirPath(), QStringLiteral("/srv/games/Vorna/DownloadCache"));
    QCOMPARE(qCommon::prePatchDbPath(), QStringLiteral("/srv/games/Vorna/DownloadCache/pre-patch.db"));
    QTEST(qCommon::gameDependencyPath(), "dependency");
    QTEST(qCommon::rbflagFilePath(), "rbflagFile");
}

void TestCommonPath::filesAndDirectories()
{
    TestEnv env;
    QVERIFY(!qCommon::isFileExists(QString()));
    // Despite its name the function accepts directories too; an empty path is never found.
    QVERIFY(qCommon::isFileExists(env.path()));
    const QString file = TestEnv::writeFile(env.path() + QStringLiteral("/a/file.txt"), "x");
    QVERIFY(qCommon::isFileExists(file));
    QVERIFY(!qCommon::isFileExists(env.path() + QStringLiteral("/a/none.txt")));

    const QString nested = env.path() + QStringLiteral("/b/c/d");
    QVERIFY(qCommon::makeDirIfNotExists(nested));
    QVERIFY(QFileInfo(nested).isDir());
    // A directory that is already there is a success, so callers need not check first. A plain
    // file at the place, or anywhere above it, is a failure, and so is an empty path.
    QVERIFY(qCommon::makeDirIfNotExists(nested));
    QVERIFY(!qCommon::makeDirIfNotExists(file));
    QVERIFY(!qCommon::makeDirIfNotExists(file + QStringLiteral("/below")));
    QVERIFY(!qCommon::makeDirIfNotExists(QString()));
}

void TestCommonPath::selectGamePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("warning");

    QTest::newRow("drive and plain names") << "C:/Games/Vorna" << true << "";
    QTest::newRow("lower-case drive") << "c:/a" << true << "";
    QTest::newRow("blanks, dots and dashes") << "D:/My Games/vorna-1.2_x" << true << "";
    QTest::newRow("posix path") << "/home/player/games" << true << "";
    QTest::newRow("native separators") << "C:\\Games\\Vorna" << true << "";
    QTest::newRow("empty") << "" << true << "";
    // A colon is allowed only as the second character after a letter. In "C:/a:b" the one at index
    // 1 passes as the drive's and the one at index 4 is refused; in "1:/a" the digit before it
    // makes even the first one an offender.
    QTest::newRow("second colon") << "C:/a:b" << false << "found special character:  ':'";
    QTest::newRow("digit is no drive") << "1:/a" << false << "found special character:  ':'";
    QTest::newRow("lone colon") << ":" << false << "found special character:  ':'";
    // The message gives the character's code in decimal: U+6E38 is 28216. The next two rows pin
    // the upper end of the range, where U+9FA5 (40869) is refused and U+9FA6 is accepted.
    QTest::newRow("ideograph") << QStringLiteral("D:/游戏") << false << "found chinese character:  28216";
    QTest::newRow("last ideograph in range") << QStringLiteral("D:/a\u9FA5") << false
                                             << "found chinese character:  40869";
    QTest::newRow("beyond the ideograph range") << QStringLiteral("D:/a\u9FA6") << true << "";
    QTest::newRow("square bracket") << "C:/Games/[Vorna]" << false << "found special character:  '['";
    QTest::newRow("number sign") << "C:/Games/Vorna#2" << false << "found special character:  '#'";
    QTest::newRow("quote") << "C:/Vorna\"s" << false << "found special character:  '\"'";
    // The scan stops at the first character it refuses, so the ideograph after the bracket is not
    // reported.
    QTest::newRow("first offender only") << QStringLiteral("C:/a[游") << false << "found special character:  '['";
}

void TestCommonPath::selectGamePath()
{
    QFETCH(QString, path);
    QFETCH(bool, valid);
    QFETCH(QString, warning);

    LogCapture log;
    QCOMPARE(qCommon::checkSelectGamePathValid(path), valid);
    // Comparing the whole list also fixes the count: one warning for a refused path and none for
    // an accepted one.
    QCOMPARE(log.messages(QtWarningMsg), warning.isEmpty() ? QStringList() : QStringList{warning});
}

void TestCommonPath::latestVersionDir()
{
    TestEnv env;  // the program sits in <root>/1.2.5
    // Parts compare as numbers: 1.10.0 beats 1.9.9, though text order would say otherwise. Names
    // without exactly three plain numbers do not count. The large ones guard against overflow:
    // 4294967296 is 2 to the 32nd, so in 32 bits it would wrap to 0 and "2.4294967296.0" would win
    // as 2.0.0.
    for (const char *name : {"1.10.0", "1.9.9", "1.2", "1.2.3.4", "v1.2.3", "1.2.x", "99999999999.0.0",
                             "2.4294967296.0", "00.0.0"})
        QVERIFY(QDir(env.rootDir()).mkpath(QString::fromLatin1(name)));
    // As a directory this name would be the highest of all valid ones, so the result also proves
    // that plain files are skipped. The link named 8.0.0 does the same for links.
    TestEnv::writeFile(env.rootDir() + QStringLiteral("/9.9.9"), "not a directory");
    // A link is no version directory, whatever it points at: the bootstrapper never starts one.
    QVERIFY(QDir().mkpath(env.path() + QStringLiteral("/elsewhere")));
    QVERIFY(QFile::link(env.path() + QStringLiteral("/elsewhere"), env.rootDir() + QStringLiteral("/8.0.0")));
    TestEnv::writeFile(env.rootDir() + QStringLiteral("/launcher.exe"), "");

    QCOMPARE(qCommon::latestVersionDirPath(), env.rootDir() + QStringLiteral("/1.10.0"));
}

void TestCommonPath::latestVersionDirWithoutVersions()
{
    TestEnv env(QStringLiteral("bin"));
    TestEnv::writeFile(env.rootDir() + QStringLiteral("/2.0.0"), "a file");
    // The only version-like name is a file, so no candidate is left and the answer falls back to
    // the root itself.
    QCOMPARE(qCommon::latestVersionDirPath(), env.rootDir());
}

void TestCommonPath::latestVersionDirWithoutRoot()
{
    TestEnv env;
    qputenv("KESTRUN_APP_DIR", (env.path() + QStringLiteral("/missing/1.2.5")).toUtf8());
    // Here the root, the parent of the given program directory, does not exist. The answer is then
    // empty rather than a path to nothing.
    QCOMPARE(qCommon::latestVersionDirPath(), QString());
}

void TestCommonPath::preVersion_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<bool>("warns");

    // The file name is split at "_" and pieces 3 and 4, counted from 0, are the versions: vorna,
    // pre, win, 100, 101, full.7z. At least six pieces are needed, so a name that ends with the
    // second number is refused.
    QTest::newRow("six pieces") << "https://cdn.example.com/pre/vorna_pre_win_100_101_full.7z" << 100 << 101 << false;
    QTest::newRow("only the file name counts") << "https://cdn.example.com/a_b_c_1_2_x/vorna_pre_win_7_8_x" << 7 << 8
                                               << false;
    // The pieces are vorna, an empty one, win, 7, 8 and x. Dropping the empty piece would shift
    // the numbers, and 8 and x would be read instead.
    QTest::newRow("empty pieces kept") << "https://h/vorna__win_7_8_x" << 7 << 8 << false;
    QTest::newRow("query is part of the name") << "https://h/a_b_c_7_8?x=1" << 0 << 0 << true;
    QTest::newRow("query after the pieces") << "https://h/a_b_c_7_8_z?k=a_b" << 7 << 8 << false;
    QTest::newRow("exactly five pieces") << "https://h/vorna_pre_win_100_101" << 0 << 0 << true;
    // Each number is read on its own, so the good half is kept as 100 and the bad half becomes 0.
    // The warning is the only sign that such a pair is not usable.
    QTest::newRow("no number in piece 4") << "https://h/vorna_pre_win_100_beta_x" << 100 << 0 << true;
    QTest::newRow("no number in piece 3") << "https://h/vorna_pre_win_beta_101_x" << 0 << 0 << true;
    QTest::newRow("no slash") << "a_b_c_3_4_5" << 3 << 4 << false;
    QTest::newRow("empty") << "" << 0 << 0 << true;
}

void TestCommonPath::preVersion()
{
    QFETCH(QString, url);
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(bool, warns);

    // Starting from -1 shows that both outputs are written even on failure, where the expected
    // value is 0.
    int from = -1;
    int to = -1;
    LogCapture log;
    qCommon::parsePreVersion(url, from, to);
    QCOMPARE(from, first);
    QCOMPARE(to, second);
    QCOMPARE(log.messages(QtWarningMsg),
             warns ? QStringList{QStringLiteral("pre url error. url: \"%1\"").arg(url)} : QStringList());
}

void TestCommonPath::productDb()
{
    TestEnv env;
    configure(true, gameConfig());
    const QString gameDir = env.path() + QStringLiteral("/games/Vorna");
    storeGameDir(gameDir);
    // The old content is longer than the new mark, so if the file were not truncated, its tail
    // would remain behind the JSON and the exact comparison below would fail.
    TestEnv::writeFile(gameDir + QStringLiteral("/product.db"), "an older, longer mark that must go entirely");

    LogCapture log;
    qCommon::saveGameChannel(gameDir, 7);
    QCOMPARE(readBytes(gameDir + QStringLiteral("/product.db")), QByteArray("{\"name\":\"VornaGame\",\"version\":7}"));
    QCOMPARE(log.messagesStartingWith(QStringLiteral("save product channel success.")).size(), 1);

    // Takes no directory: it reads product.db below the stored game directory, which is why
    // storeGameDir() comes first. checkGameChannel() is handed its directory instead.
    QCOMPARE(qCommon::readGameVersion(), 7);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("read game version: 7")));
    QVERIFY(qCommon::checkGameChannel(gameDir));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("check product channel ret: true")));

    // A new directory is created with its parents.
    const QString fresh = env.path() + QStringLiteral("/new/place");
    qCommon::saveGameChannel(fresh, 0);
    QCOMPARE(readBytes(fresh + QStringLiteral("/product.db")), QByteArray("{\"name\":\"VornaGame\",\"version\":0}"));
}

void TestCommonPath::productDbReadback_data()
{
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("ours");

    QTest::newRow("our mark") << QByteArray("{\"name\":\"VornaGame\",\"version\":42}") << 42 << true;
    QTest::newRow("name differs in case") << QByteArray("{\"name\":\"vornagame\",\"version\":42}") << 42 << false;
    QTest::newRow("other package") << QByteArray("{\"name\":\"Other\",\"version\":3}") << 3 << false;
    // Name and version are judged separately. A mark with the right name still belongs to this
    // game when its version is absent or unusable, and the version then reads as 0; a foreign mark
    // still yields its version.
    QTest::newRow("no version") << QByteArray("{\"name\":\"VornaGame\"}") << 0 << true;
    // The version is not rounded: a number that is not whole reads as 0, and so does a number
    // written as text.
    QTest::newRow("version not an integer") << QByteArray("{\"name\":\"VornaGame\",\"version\":7.5}") << 0 << true;
    QTest::newRow("version as text") << QByteArray("{\"name\":\"VornaGame\",\"version\":\"7\"}") << 0 << true;
    QTest::newRow("name not a text") << QByteArray("{\"name\":1,\"version\":7}") << 7 << false;
    QTest::newRow("array") << QByteArray("[7]") << 0 << false;
    QTest::newRow("not json") << QByteArray("version=7") << 0 << false;
    QTest::newRow("empty file") << QByteArray("") << 0 << false;
    QTest::newRow("no file") << QByteArray() << 0 << false;
}

void TestCommonPath::productDbReadback()
{
    QFETCH(QByteArray, content);

    TestEnv env;
    configure(true, gameConfig());
    const QString gameDir = env.path() + QStringLiteral("/games/Vorna");
    QDir().mkpath(gameDir);
    storeGameDir(gameDir);
    // A null array means no file at all, while QByteArray("") writes an empty one. Both give 0 and
    // false, but the failure messages checked below belong to the file that cannot be opened.
    if (!content.isNull())
        TestEnv::writeFile(gameDir + QStringLiteral("/product.db"), content);

    LogCapture log;
    QTEST(qCommon::readGameVersion(), "version");
    QTEST(qCommon::checkGameChannel(gameDir), "ours");
    if (content.isNull()) {
        QVERIFY(log.has(QtInfoMsg, QStringLiteral("read game version failed.")));
        QVERIFY(log.has(QtInfoMsg, QStringLiteral("check product channel failed.")));
    }
}

void TestCommonPath::productDbUnwritable()
{
    // A "directory" that is a plain file can hold no product.db: nothing is written, and the
    // failure is logged.
    TestEnv env;
    configure(true, gameConfig());
    const QString notADir = TestEnv::writeFile(env.path() + QStringLiteral("/games"), "a file");

    LogCapture log;
    qCommon::saveGameChannel(notADir, 7);
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("save product channel failed.")));
    QCOMPARE(readBytes(notADir), QByteArray("a file"));
}

void TestCommonPath::productVersionJson()
{
    TestEnv env;
    configure(true, gameConfig());
    const QString gameDir = env.path() + QStringLiteral("/games/Vorna");
    storeGameDir(gameDir);

    tallyhub::ChannelInfo channel = tallyhub::ins()->curChannelInfo();
    // The channel info lives in a process-wide object, so the values found are kept. They are put
    // back right after the save and before any comparison, because a failing QCOMPARE returns from
    // the function at once.
    const tallyhub::ChannelInfo saved = channel;
    channel.adplatid = QStringLiteral("ap-7");
    channel.adtagname = QStringLiteral("spring tag");
    // The quote inside the value checks that the text is escaped as JSON and not just pasted in;
    // the file must hold it as c\"1.
    channel.campid = QStringLiteral("c\"1");
    tallyhub::ins()->resetChannelInfo(channel);

    LogCapture log;
    qCommon::saveProductVerison();
    tallyhub::ins()->resetChannelInfo(saved);

    const QByteArray expected = QStringLiteral("{\"adplatid\":\"ap-7\",\"adtagname\":\"spring tag\",\"campid\":\"c\\\"1\","
                                               "\"launcherVersion\":\"%1\"}")
                                    .arg(qCommon::launcherVersion())
                                    .toUtf8();
    QCOMPARE(readBytes(gameDir + QStringLiteral("/productVersion.json")), expected);
    QCOMPARE(log.messagesStartingWith(QStringLiteral("save product verison success.")).size(), 1);
}

void TestCommonPath::gameBeforeSetup_data()
{
    QTest::addColumn<QStringList>("exes");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<bool>("withMark");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("missingExe");

    const QString noExe = QStringLiteral("找不到游戏EXE");
    const QString noMark = QStringLiteral("找不到游戏渠道信息EXE");
    const QStringList exes{QStringLiteral("Game.exe"), QStringLiteral("Bin/Helper.exe")};
    QTest::newRow("all there") << exes << exes << true << true << "" << "";
    QTest::newRow("second exe missing") << exes << QStringList{"Game.exe"} << true << false << noExe
                                        << "Bin/Helper.exe";
    // With both the executables and the mark missing, the message about the executable wins, and
    // the log names only Game.exe: the check ends at the first one not found.
    QTest::newRow("exes checked before the mark") << exes << QStringList() << false << false << noExe << "Game.exe";
    QTest::newRow("mark missing") << exes << exes << false << false << noMark << "";
    QTest::newRow("no exes, mark only") << QStringList() << QStringList() << true << true << "" << "";
    QTest::newRow("no exes, no mark") << QStringList() << QStringList() << false << false << noMark << "";
}

void TestCommonPath::gameBeforeSetup()
{
    QFETCH(QStringList, exes);
    QFETCH(QStringList, present);
    QFETCH(bool, withMark);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QFETCH(QString, missingExe);

    TestEnv env;
    GameConfig game = gameConfig();
    game.ipcExes = exes;
    // The path is not editable here, so the check looks in the default directory without anything
    // being stored first.
    configure(false, game);
    const QString gameDir = defaultGameDir(env);
    for (const QString &exe : present)
        TestEnv::writeFile(gameDir + QLatin1Char('/') + exe, "ELF");
    if (withMark)
        qCommon::saveGameChannel(gameDir, 3);
    else
        QDir().mkpath(gameDir);

    LogCapture log;
    // The result is a map with a single entry whose key is the verdict and whose value is the
    // message, empty on success.
    QMap<bool, QString> expected;
    expected.insert(ok, message);
    QCOMPARE(qCommon::checkGameBeforeSetup(), expected);
    if (!missingExe.isEmpty()) {
        QCOMPARE(log.messages(QtWarningMsg),
                 QStringList{QStringLiteral("can not find exe. \"%1/%2\"").arg(gameDir, missingExe)});
    }
}

void TestCommonPath::assetVersion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");   // null: no file
    QTest::addColumn<int>("version");

    const QString name = QStringLiteral("Game/Content/asset_version.txt");
    QTest::newRow("number") << name << QByteArray("1234") << 1234;
    QTest::newRow("trailing newline") << name << QByteArray("1234\n") << 1234;
    QTest::newRow("CR LF and blanks") << name << QByteArray(" 56\r\n") << 56;
    QTest::newRow("not a number") << name << QByteArray("v12") << 0;
    // The whole trimmed text has to be one number. Two lines give 0, not the 12 of the first line.
    QTest::newRow("two numbers") << name << QByteArray("12\n13\n") << 0;
    QTest::newRow("empty file") << name << QByteArray("") << 0;
    QTest::newRow("no file") << name << QByteArray() << 0;
    // With no name the joined path would be the game directory itself, which cannot be read as a
    // file; the answer is 0, as for a missing file.
    QTest::newRow("no name: the game directory") << QString() << QByteArray() << 0;
}

void TestCommonPath::assetVersion()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);

    TestEnv env;
    GameConfig game = gameConfig();
    game.assetVersion = name;
    configure(false, game);
    QDir().mkpath(defaultGameDir(env));
    if (!content.isNull())
        TestEnv::writeFile(defaultGameDir(env) + QLatin1Char('/') + name, content);

    QTEST(qCommon::readAssetVersion(), "version");
}

void TestCommonPath::rbflag()
{
    TestEnv env;
    GameConfig game = gameConfig();
    game.rbflag = QString();
    configure(false, game);
    QDir().mkpath(defaultGameDir(env));
    QVERIFY(!qCommon::isRbflagFileExists());  // no name: the game directory does not count

    game.rbflag = QStringLiteral("Game/rbflag");
    // The changed record only takes effect by configuring again.
    configure(false, game);
    QCOMPARE(qCommon::rbflagFilePath(), defaultGameDir(env) + QStringLiteral("/Game/rbflag"));
    QVERIFY(!qCommon::isRbflagFileExists());
    // An empty file is enough, since only its existence is asked for and its content plays no
    // part.
    TestEnv::writeFile(qCommon::rbflagFilePath(), "");
    QVERIFY(qCommon::isRbflagFileExists());
    // The file has to go first, because mkpath() cannot create a directory where a file of that
    // name stands.
    QVERIFY(QFile::remove(qCommon::rbflagFilePath()));
    QVERIFY(QDir().mkpath(qCommon::rbflagFilePath()));
    QVERIFY(qCommon::isRbflagFileExists());  // a directory of that name counts as well
}

void TestCommonPath::jsonArray()
{
    const QJsonArray array{QStringLiteral("a"), 1, QJsonValue(), true, QStringLiteral(""), QJsonObject(),
                           QJsonArray{QStringLiteral("x")}, QStringLiteral("b")};
    // Elements that are not texts become empty strings instead of being dropped, so eight elements
    // give eight strings and "b" keeps its index 7. A real empty text cannot be told from a
    // converted one afterwards.
    QCOMPARE(qCommon::jsonArrayToStringList(array),
             (QStringList{"a", "", "", "", "", "", "", "b"}));
    QCOMPARE(qCommon::jsonArrayToStringList(QJsonArray()), QStringList());
}

QTEST_MAIN(TestCommonPath)
#include "test-common-path.moc"
