// The settings model against real files: config.ini in a private data directory, the
// registry store below a private state root, and the restart through the bootstrapper as a
// real detached start (a recording stand-in, and the real bootstrapper).

#include "application/qml-types.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/ui/qml-utils.h"
#include "dialog/install-path-dialog.h"
#include "game/custom-list-model.h"
#include "view/setting-model.h"

#include <launcher-world.h>

#include <platform/program-names.h>
#include <platform/registry.h>

#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

using namespace qCommon::settings;

namespace {

// Both helpers below go through the 32-bit view of this key. On 64-bit Windows the two views of
// the machine's software branch are separate, so a read through the other view could miss a value
// written here.
const std::string kRunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The raw Run value of this launcher, quotes and all; nullopt when there is none.
std::optional<std::string> runValue()
{
    return platform::registry::string(kRunKey, world::kUniqueName.toStdString(), platform::registry::View::Bits32);
}

// Writes the text exactly as given, around the model. Quotes are the caller's business, which lets
// a test plant a quoted, an unquoted or a foreign value.
void setRunValue(const QString &text)
{
    platform::registry::setString(kRunKey, world::kUniqueName.toStdString(), text.toStdString(),
                                  platform::registry::View::Bits32);
}

// Worked out on each call rather than kept, so it follows the root directory in force for the
// running test. The root is asked for separately from the program directory (appDirPath), which
// holds the launcher's own program.
QString bootstrapperFile()
{
    return qCommon::rootDirPath() + QLatin1Char('/') + QString::fromStdString(platform::programFileName("launcher.exe"));
}

// Copies a built program to `to`, executable.
bool copyProgram(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy does not overwrite, so an older copy has to go first. The result is ignored
    // because removing a file that is not there fails too, and that is the usual case.
    QFile::remove(to);
    // setPermissions replaces the whole set instead of adding to it, so read and write are named
    // along with execute. If the copy fails, the permissions are not touched and the caller gets
    // false.
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList argsOf(const QJsonObject &record)
{
    // A record with no "args" array gives an empty list, and an entry that is not a string gives
    // an empty string, so a malformed record shows up as a failed comparison in the caller.
    QStringList list;
    for (const QJsonValue &value : record.value(QStringLiteral("args")).toArray())
        list << value.toString();
    return list;
}

// Arguments this test program runs with beyond its own: they must reach the restarted
// launcher exactly, blanks, an empty one and quotes included.
const QStringList kExtraArguments{QStringLiteral("-a"), QStringLiteral("x y"), QString(),
                                  QStringLiteral("corvexprotocol://open?a=1&b=\"2\"")};

} // namespace

// Each test, and each data row, runs in a world of its own, made in init() and dropped in
// cleanup(). The exit hook and the directory picker are static, so they outlast a model and have
// to be reset between tests.
class TestSettingModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionSavesNothing();
    void initDataFollowsRunValue_data();
    void initDataFollowsRunValue();
    void settingWrittenAndReadBack_data();
    void settingWrittenAndReadBack();
    void runValueQuotedAndComparedUnquoted();
    void sameValueWritesNoRunValue();
    void tabs_data();
    void tabs();
    void selectedPath_data();
    void selectedPath();
    void selectedPathThroughLinkIsRefused();
    void modalNavigation();
    void restartArguments_data();
    void restartArguments();
    void languageChangeStoresAndAsks();
    void restartStartsBootstrapperWithArguments();
    void restartWithoutBootstrapperStillExits();
    void restartThroughRealBootstrapper();
    void quitAppExits();
    void settingViewOpensOnlyWebAddresses();

private:
    // Tests set up the configuration and the Run value before they call this, since they check
    // what the model reads while it is constructed. A second call within one test plays the
    // launcher started again on the same stored data.
    std::unique_ptr<SettingModel> newModel()
    {
        return std::make_unique<SettingModel>();
    }

    std::unique_ptr<world::LauncherWorld> w;
    // The exit codes the model asked for, in order. An empty list means that nothing tried to end
    // the launcher.
    QList<int> exits;
};

void TestSettingModel::init()
{
    w = std::make_unique<world::LauncherWorld>();
    QVERIFY(w->ready());
    // One test object serves every test function, so codes left by the test before would otherwise
    // be counted here.
    exits.clear();
    // The hook only notes the code, so a test can go on to look at what a restart or a quit has
    // done. It captures this object and is taken away again in cleanup().
    SettingModel::setExitApp([this](int code) { exits << code; });
}

// QtTest calls this after a failed test as well, which is why the hooks are reset here and not at
// the end of the tests that set them.
void TestSettingModel::cleanup()
{
    SettingModel::setExitApp(nullptr);
    // The pickers set by the tests capture local variables by reference. Left in place, they would
    // refer to variables that ended with the test function.
    InstallPathDialog::setDirectoryPicker(nullptr);
    qunsetenv("KESTRUN_STANDIN_RECORD");
    w.reset();
}

void TestSettingModel::constructionSavesNothing()
{
    // Stored before the model exists, so the comparisons after its construction show values it has
    // loaded.
    qCommon::setConfigValue(kPreference, kSystrayQuit, true);
    qCommon::setConfigValue(kDownload, kStartupParams, QStringLiteral("-dx12"));
    qCommon::setConfigValue(kPreference, kLanguage, 4);
    QVERIFY(!runValue());

    auto model = newModel();
    QCOMPARE(model->systrayQuit(), true);
    QCOMPARE(model->startupParams(), QStringLiteral("-dx12"));
    QCOMPARE(model->currentLanguage(), 4);
    QCOMPARE(model->dirpath(), w->gameDir);
    QCOMPARE(model->autoSetupOnBoot(), false);
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    QCOMPARE(model->currentVersion(), QStringLiteral("v") + qCommon::launcherFullVersion());
    // Nothing written: no Run value, and the values as they were.
    QVERIFY(!runValue());
    // Read from the configuration and not from the model, which would give the right answer even
    // if the stored value had been changed.
    QCOMPARE(qCommon::getConfigString(kDownload, kStartupParams), QStringLiteral("-dx12"));
    QCOMPARE(qCommon::getConfigString(kDownload, kGameDir), w->gameDir);
}

void TestSettingModel::initDataFollowsRunValue_data()
{
    QTest::addColumn<QString>("value");       // "<expected>" stands for the bootstrapper's path
    QTest::addColumn<bool>("fileExists");
    // In every row this is the opposite of `expected`, so a model that simply kept the stored flag
    // would fail all of them: the Run value and the file decide.
    QTest::addColumn<bool>("storedBefore");
    QTest::addColumn<bool>("expected");

    QTest::newRow("missing, stored on") << QString() << true << true << false;
    QTest::newRow("this launcher, quoted") << QStringLiteral("\"<expected>\"") << true << false << true;
    QTest::newRow("this launcher, unquoted") << QStringLiteral("<expected>") << true << false << true;
    QTest::newRow("another install") << QStringLiteral("\"/opt/other/launcher\"") << true << true << false;
    // The Run value names this launcher, but the test puts no bootstrapper there, so the flag has
    // to read as off although the path matches.
    QTest::newRow("this launcher, file gone") << QStringLiteral("\"<expected>\"") << false << true << false;
    // With the bootstrapper at /r/launcher the value is "/r/launcherx": a comparison of the
    // beginning alone would take it for this launcher.
    QTest::newRow("this launcher with a suffix") << QStringLiteral("\"<expected>x\"") << true << true << false;
}

void TestSettingModel::initDataFollowsRunValue()
{
    QFETCH(QString, value);
    QFETCH(bool, fileExists);
    QFETCH(bool, storedBefore);
    QFETCH(bool, expected);

    if (fileExists)
        QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    // The placeholder is filled in here because QtTest calls the data function before init(), when
    // this row's world does not exist yet. Native separators matter on Windows, where
    // C:/r/launcher.exe becomes C:\r\launcher.exe. The replacement works on a copy, as replace()
    // changes its string in place.
    if (!value.isEmpty())
        setRunValue(QString(value).replace(QStringLiteral("<expected>"), QDir::toNativeSeparators(bootstrapperFile())));
    qCommon::setConfigValue(kPreference, kSetupOnBoot, storedBefore);
    const auto before = runValue();

    auto model = newModel();
    QCOMPARE(model->autoSetupOnBoot(), expected);
    // The stored flag has to follow too: in the first row it starts as true, no Run value exists,
    // and after construction it must be false.
    QCOMPARE(qCommon::getConfigBool(kPreference, kSetupOnBoot), expected);
    // The page's own run (each time it opens) reads the same, and neither writes the registry.
    model->initData();
    QCOMPARE(model->autoSetupOnBoot(), expected);
    QCOMPARE(runValue(), before);
}

void TestSettingModel::settingWrittenAndReadBack_data()
{
    // The property is addressed by name through Qt's property system, so one test body covers all
    // the settings, and the names here must match the model's property names exactly.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");

    // Off, because the test requires a value that differs from the one a new model starts with.
    QTest::newRow("systrayQuit off") << QByteArray("systrayQuit") << QVariant(false) << kPreference << kSystrayQuit;
    QTest::newRow("startupParams") << QByteArray("startupParams") << QVariant(QStringLiteral("-dx12 -windowed \"a b\""))
                                   << kDownload << kStartupParams;
    QTest::newRow("dirpath") << QByteArray("dirpath") << QVariant(QStringLiteral("/srv/games/Lumivale")) << kDownload
                             << kGameDir;
    QTest::newRow("currentLanguage") << QByteArray("currentLanguage") << QVariant(6) << kPreference << kLanguage;
    QTest::newRow("autoSetupOnBoot") << QByteArray("autoSetupOnBoot") << QVariant(true) << kPreference << kSetupOnBoot;
}

void TestSettingModel::settingWrittenAndReadBack()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(QString, group);
    QFETCH(QString, key);

    // The start-with-system flag reads back only while the bootstrapper is there.
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    {
        auto model = newModel();
        // Guards the row itself: if the new value equalled the current one, the setter would have
        // nothing to change and the checks below would prove nothing.
        QVERIFY(model->property(property) != value);
        QVERIFY(model->setProperty(property, value));
        // Saved at once, before the model goes.
        QVariant stored;
        // Asked of the configuration while the model is still alive, so a save that happened only
        // in its destructor would be caught.
        QVERIFY(qCommon::AppConfig::instance()->value(group, key, stored));
        // Compared as text because the stored value may come back with another type: the number 6
        // and the string "6" both give "6".
        QCOMPARE(stored.toString(), value.toString());
    }
    // A new model (the launcher restarted) shows the value.
    auto again = newModel();
    QCOMPARE(again->property(property), value);
}

void TestSettingModel::runValueQuotedAndComparedUnquoted()
{
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    auto model = newModel();
    model->setAutoSetupOnBoot(true);
    const QString expected = QDir::toNativeSeparators(bootstrapperFile());
    // The raw value carries the quotes. For a bootstrapper at /r/launcher it is "/r/launcher" with
    // them, while autoStartPath() gives /r/launcher without.
    QCOMPARE(QString::fromStdString(runValue().value_or("<none>")), QStringLiteral("\"%1\"").arg(expected));
    QCOMPARE(qCommon::autoStartPath(), expected);
    QVERIFY(SettingModel::autoStartMatches(qCommon::autoStartPath()));
    // The match expects a path already stripped of its quotes. Handing it the raw registry text
    // gives no match, so callers have to go through autoStartPath().
    QVERIFY(!SettingModel::autoStartMatches(QStringLiteral("\"%1\"").arg(expected)));

    auto next = newModel();
    QVERIFY(next->autoSetupOnBoot());

    next->setAutoSetupOnBoot(false);
    // Switching off removes the value altogether: an empty string left behind would still count as
    // a value here and fail the check.
    QVERIFY(!runValue());
    QCOMPARE(qCommon::getConfigBool(kPreference, kSetupOnBoot), false);
}

void TestSettingModel::sameValueWritesNoRunValue()
{
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    auto model = newModel();
    model->setAutoSetupOnBoot(true);
    QVERIFY(runValue());

    // A marker in the registry shows whether anything writes it again.
    setRunValue(QStringLiteral("marker"));
    // The flag is already on, so this call must leave the marker alone. The two calls after it
    // change other settings, which must not write the Run value either.
    model->setAutoSetupOnBoot(true);
    // Negated so that it is a real change whatever the current value is.
    model->setSystrayQuit(!model->systrayQuit());
    model->onSaveStartupParams(QStringLiteral("-x"));
    QCOMPARE(QString::fromStdString(runValue().value_or("<none>")), QStringLiteral("marker"));
}

void TestSettingModel::tabs_data()
{
    QTest::addColumn<bool>("editable");
    QTest::newRow("path editable") << true;
    QTest::newRow("path fixed") << false;
}

void TestSettingModel::tabs()
{
    QFETCH(bool, editable);
    w->core.gamePathEditable = editable;
    // The changed core settings have to be applied before the model is made, because the tabs are
    // checked as they stand after its construction.
    w->apply();

    auto model = newModel();
    QCOMPARE(model->gamePathEditable(), editable);
    auto *list = qobject_cast<CustomListModel *>(model->subpages().value<QObject *>());
    QVERIFY(list);
    QCOMPARE(list, model->tabList());
    QCOMPARE(list->rowCount(), 5);

    // The rows are in the order of the list. The second and the fourth follow `editable`, so with
    // a fixed path only "Preferences" and "About Us" show.
    struct Tab { const char *text; const char *image; bool show; };
    const Tab expected[] = {
        {"Preferences", "preference_setting", true},
        {"Download Settings", "download_setting", editable},
        {"Startup Params", "aboutus_setting", false},
        {"Software Update", "update_setting", editable},
        {"About Us", "aboutus_setting", true},
    };
    for (int row = 0; row < 5; ++row) {
        auto *tab = qobject_cast<SettingSubPages *>(list->element(row));
        QVERIFY(tab);
        QCOMPARE(tab->btnText(), QString::fromLatin1(expected[row].text));
        QCOMPARE(tab->btnNormalImg(), QStringLiteral("qrc:/img/image/%1_nor.png").arg(expected[row].image));
        QCOMPARE(tab->btnSelectImg(), QStringLiteral("qrc:/img/image/%1_sel.png").arg(expected[row].image));
        QCOMPARE(tab->btnShow(), expected[row].show);
        // Dropping the first three characters turns "qrc:/img/..." into ":/img/...", the form in
        // which QFileInfo finds a file in the resources. It catches a tab whose picture is not
        // built in.
        QVERIFY2(QFileInfo::exists(tab->btnNormalImg().mid(3)), qPrintable(tab->btnNormalImg()));
    }
    // The start-up parameter tab keeps its visibility of the construction.
    model->setIsEnableStartupParams(true);
    QCOMPARE(qobject_cast<SettingSubPages *>(list->element(2))->btnShow(), false);
}

void TestSettingModel::selectedPath_data()
{
    QTest::addColumn<QString>("picked");    // "<app>" is the launcher's program directory
    QTest::addColumn<QString>("expected");  // the new dirpath; empty: unchanged
    QTest::addColumn<bool>("toast");        // the launcher-directory toast
    QTest::addColumn<int>("component");

    const int none = SettingModal::Invalid;
    QTest::newRow("cancelled") << QString() << QString() << false << none;
    QTest::newRow("launcher directory") << QStringLiteral("<app>") << QString() << true << none;
    QTest::newRow("below the launcher directory") << QStringLiteral("<app>/games") << QString() << true << none;
    QTest::newRow("launcher directory, trailing slash") << QStringLiteral("<app>/") << QString() << true << none;
    QTest::newRow("launcher directory through ..") << QStringLiteral("<app>/x/..") << QString() << true << none;
    // The name begins with the launcher directory's text but is a different directory: with /a/app
    // as the launcher's, /a/appx must be accepted. The check has to compare whole path parts.
    QTest::newRow("sibling sharing the name's start") << QStringLiteral("<app>x") << QStringLiteral("<app>x/Lumivale")
                                                      << false << none;
    // A path with a character that is not allowed is refused through a dialog page, unlike the
    // launcher's own directory, which is refused with a toast.
    QTest::newRow("special character") << QStringLiteral("/srv/Ga#mes") << QString() << false
                                       << int(SettingModal::GamePathValid);
    QTest::newRow("ideographs") << QStringLiteral("/srv/游戏") << QString() << false << int(SettingModal::GamePathValid);
    QTest::newRow("drive path") << QStringLiteral("X:/Games") << QStringLiteral("X:/Games/Lumivale") << false << none;
    QTest::newRow("drive path, trailing slash") << QStringLiteral("X:/Games/") << QStringLiteral("X:/Games/Lumivale")
                                                << false << none;
    // The game's name is already at the end and must not be added again, which would give
    // /srv/Lumivale/Lumivale.
    QTest::newRow("ends with the game name") << QStringLiteral("/srv/Lumivale") << QStringLiteral("/srv/Lumivale")
                                             << false << none;
    // The game-name test is a plain text suffix.
    QTest::newRow("ends with the name's text") << QStringLiteral("/srv/MyLumivale") << QStringLiteral("/srv/MyLumivale")
                                               << false << none;
}

void TestSettingModel::selectedPath()
{
    QFETCH(QString, picked);
    QFETCH(QString, expected);
    QFETCH(bool, toast);
    QFETCH(int, component);

    const QString app = qCommon::appDirPath();
    // Both placeholders are filled in here, once this row's world, and with it the program
    // directory, exists.
    picked.replace(QStringLiteral("<app>"), app);
    expected.replace(QStringLiteral("<app>"), app);

    auto model = newModel();
    const QString before = model->dirpath();
    QStringList asked;
    // Stands in for the directory dialog: it notes the directory it was asked to start from and
    // answers at once with the row's path. An empty answer means the player cancelled.
    InstallPathDialog::setDirectoryPicker([&](const QString &start) {
        asked << start;
        return picked;
    });
    QSignalSpy syncs(model.get(), &SettingModel::syncGameBtn);
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);

    model->onSelectedPath();
    // Asked exactly once, starting from the directory that was set before.
    QCOMPARE(asked, QStringList{before});
    const QString now = expected.isEmpty() ? before : expected;
    QCOMPARE(model->dirpath(), now);
    QCOMPARE(qCommon::getConfigString(kDownload, kGameDir), now);
    // The signal comes once for an accepted path and not at all for a cancelled or refused one.
    // Picking X:/Games/ stores X:/Games/Lumivale and gives one signal, while <app>/games changes
    // nothing and gives none.
    QCOMPARE(syncs.count(), expected.isEmpty() ? 0 : 1);
    QCOMPARE(int(model->modalComponent()), component);
    QCOMPARE(toasts.count(), toast ? 1 : 0);
    if (toast) {
        QCOMPARE(toasts.at(0).at(0).toString(),
                 QCoreApplication::translate("ui", "Game Path Error With Launcher Dir"));
        QCOMPARE(toasts.at(0).at(1).toInt(), 2000);
    }
}

void TestSettingModel::selectedPathThroughLinkIsRefused()
{
    // A link outside that leads into the launcher's directory: refused like the directory.
    const QString link = w->env->path() + QStringLiteral("/to-app");
    QVERIFY(QFile::link(qCommon::appDirPath(), link));
    auto model = newModel();
    const QString before = model->dirpath();
    // Read as text, this path lies outside the launcher's directory. Only following the link shows
    // where it leads, and this test does not create `games`, so the check cannot count on the
    // whole path existing.
    InstallPathDialog::setDirectoryPicker([&](const QString &) { return link + QStringLiteral("/games"); });
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    model->onSelectedPath();
    QCOMPARE(model->dirpath(), before);
    QCOMPARE(toasts.count(), 1);
}

void TestSettingModel::modalNavigation()
{
    auto model = newModel();
    QSignalSpy changes(model.get(), &SettingModel::modalComponentChanged);
    // Called by name, as a page would reach it. The second call passes no argument, which works
    // only if the default is known to Qt's meta-object system as well.
    QVERIFY(QMetaObject::invokeMethod(model.get(), "onModalComponentNaviTo",
                                      Q_ARG(SettingModal::Component, SettingModal::UploadLog)));
    QCOMPARE(model->modalComponent(), SettingModal::UploadLog);
    QVERIFY(QMetaObject::invokeMethod(model.get(), "onModalComponentNaviTo"));
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    model->onModalComponentNaviTo();
    // UploadLog and back to Invalid make two changes. The third call asks for Invalid again and
    // must not signal.
    QCOMPARE(changes.count(), 2);
}

void TestSettingModel::restartArguments_data()
{
    QTest::addColumn<QStringList>("application");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("program only") << QStringList{QStringLiteral("/x/kestrun")}
                                  << QStringList{QStringLiteral("--RestartLauncher")};
    QTest::newRow("arguments kept one by one")
        << (QStringList{QStringLiteral("/x/kestrun")} + kExtraArguments)
        << (kExtraArguments + QStringList{QStringLiteral("--RestartLauncher")});
    // With no program name to take off the front, the result is still the restart flag alone.
    QTest::newRow("empty") << QStringList{} << QStringList{QStringLiteral("--RestartLauncher")};
}

void TestSettingModel::restartArguments()
{
    QFETCH(QStringList, application);
    QFETCH(QStringList, expected);
    QCOMPARE(qCommon::restartArguments(application), expected);
}

void TestSettingModel::languageChangeStoresAndAsks()
{
    // Starts from another language than the one chosen below, so that the choice is a real change
    // and brings up the restart question.
    qCommon::setConfigValue(kPreference, kLanguage, 4);
    auto model = newModel();
    model->setCurrentLanguage(2);
    // Stored before the player answers.
    QCOMPARE(qCommon::getConfigInt(kPreference, kLanguage), 2);
    QCOMPARE(model->modalComponent(), SettingModal::Restart);
    // "Cancel": the dialog closes, nothing restarts, the choice stays for the next start.
    model->onModalComponentNaviTo();
    QCOMPARE(model->modalComponent(), SettingModal::Invalid);
    QVERIFY(exits.isEmpty());
    QCOMPARE(newModel()->currentLanguage(), 2);
}

void TestSettingModel::restartStartsBootstrapperWithArguments()
{
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), bootstrapperFile()));
    const QString record = w->env->path() + QStringLiteral("/starts.jsonl");
    // Set before the restart, since the detached process gets its environment at the moment it
    // starts.
    qputenv("KESTRUN_STANDIN_RECORD", record.toUtf8());
    // Makes sure that main() has added its extra arguments; without them the comparison at the end
    // would say nothing about blanks, quotes or empty arguments.
    QVERIFY(QCoreApplication::arguments().contains(QStringLiteral("x y")));

    auto model = newModel();
    model->setCurrentLanguage(3);
    QCOMPARE(model->modalComponent(), SettingModal::Restart);
    // "Restarting Now": the dialog closes, then the restart.
    model->onModalComponentNaviTo();
    model->onSaveSettingsAfterRestart();
    QCOMPARE(exits, QList<int>{0});

    // The start is detached and nothing here waits for that process to end, so its record is
    // polled for.
    QTRY_COMPARE_WITH_TIMEOUT(world::records(record).size(), 1, 20000);
    const QJsonObject start = world::records(record).first();
    // Links in the path are resolved on the expected side, so the comparison is with the real
    // location of the program.
    QCOMPARE(start.value(QStringLiteral("exe")).toString(), QFileInfo(bootstrapperFile()).canonicalFilePath());
    // The first argument is this program's own name and is left out; the restart flag comes last,
    // after everything that was passed on.
    QCOMPARE(argsOf(start), QCoreApplication::arguments().mid(1) + QStringList{QStringLiteral("--RestartLauncher")});
}

void TestSettingModel::restartWithoutBootstrapperStillExits()
{
    QVERIFY(!QFileInfo::exists(bootstrapperFile()));
    auto model = newModel();
    // The expected warning has to be announced before the call that gives it, and QtTest fails the
    // test if it does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("does not exist")));
    model->onSaveSettingsAfterRestart();
    // The exit is asked for even though nothing could be started.
    QCOMPARE(exits, QList<int>{0});
}

void TestSettingModel::restartThroughRealBootstrapper()
{
    // The real bootstrapper in the root, the recording stand-in as this version's program.
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/launcher"), bootstrapperFile()));
    // The bootstrapper lies in the root directory and the program it starts lies in the program
    // directory, so the two copies do not overwrite each other.
    const QString program = qCommon::appDirPath() + QLatin1Char('/')
                            + QString::fromStdString(platform::programFileName("kestrun.exe"));
    QVERIFY(copyProgram(TestEnv::binDir() + QStringLiteral("/kestrun-standin"), program));
    const QString record = w->env->path() + QStringLiteral("/starts.jsonl");
    qputenv("KESTRUN_STANDIN_RECORD", record.toUtf8());

    auto model = newModel();
    model->onSaveSettingsAfterRestart();
    QCOMPARE(exits, QList<int>{0});

    // The bootstrapper takes its restart flag away and starts this version with the rest.
    QTRY_COMPARE_WITH_TIMEOUT(world::records(record).size(), 1, 30000);
    const QJsonObject start = world::records(record).first();
    QCOMPARE(start.value(QStringLiteral("exe")).toString(), QFileInfo(program).canonicalFilePath());
    // The same list as in the direct restart but without the restart flag at its end, so a
    // bootstrapper that passed the flag on would fail here.
    QCOMPARE(argsOf(start), QCoreApplication::arguments().mid(1));
}

void TestSettingModel::quitAppExits()
{
    auto model = newModel();
    model->onQuitApp();
    QCOMPARE(exits, QList<int>{0});
}

void TestSettingModel::settingViewOpensOnlyWebAddresses()
{
    SettingView view(nullptr);
    QVERIFY(view.rootContext()->contextProperty(QStringLiteral("settingModel")).value<QObject *>());
    QCOMPARE(view.rootContext()->contextProperty(QStringLiteral("settingView")).value<QObject *>(), &view);
    QCOMPARE(view.modality(), Qt::ApplicationModal);
    QVERIFY(!view.needShadow());
    // Announces a single warning for the two calls below.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no web address")));
    view.openUrls(QStringLiteral("file:///etc/passwd"));
    view.openUrls(QString());

    // Its page is the settings page, with its own model and no main window around it.
    view.loadSettingQml();
    // Checked straight after the call with no waiting, so the page has to be loaded by the time
    // loadSettingQml() returns.
    QCOMPARE(view.status(), QQuickView::Ready);
    QVERIFY(view.rootObject());
    QCOMPARE(view.rootObject()->objectName(), QStringLiteral("settingView"));
}

// The test runs with a few arguments of its own (kExtraArguments) after the ones QtTest
// reads, so that the restart has something to keep.
int main(int argc, char *argv[])
{
    // Holds the bytes that the argument pointers refer to. QApplication keeps using the array it
    // is given, so this vector and `arguments` have to outlive `app`, which being declared before
    // it ensures.
    std::vector<QByteArray> storage;
    std::vector<char *> arguments(argv, argv + argc);
    for (const QString &extra : kExtraArguments)
        storage.push_back(extra.toUtf8());
    // The pointers are taken in a second loop, once `storage` has stopped growing. The empty extra
    // argument still gives a valid pointer to an empty string, so it does not end the array early.
    for (QByteArray &extra : storage)
        arguments.push_back(extra.data());
    // Counted before the closing null pointer is added: started with its name alone, the program
    // has 1 + 4 = 5 arguments and the null is the sixth entry. QApplication takes the count by
    // reference, so it needs a variable that lives as long as `app`.
    int appArgc = int(arguments.size());
    arguments.push_back(nullptr);
    QApplication app(appArgc, arguments.data());
    // Done before any test makes a view, since a page can use the types only once they are
    // registered.
    registerUiTypes();
    TestSettingModel test;
    // QtTest gets the original arguments, without the extra ones: it would try to read "-a" as an
    // option of its own and "x y" as the name of a test function.
    return QTest::qExec(&test, argc, argv);
}

#include "test-setting-model.moc"
