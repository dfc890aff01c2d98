// Locating an installed game on its own (no window): the directory chooser's answer
// against the launcher's directory, the examination of the chosen directory (forbidden
// characters, the game's programs, this package's product.db) and the adoption into
// config.ini, with real directories in a temp tree and the chooser replaced.

#include "game/locate-game-object.h"

#include "common/common-path.h"
#include "common/config/app-config.h"
#include "common/ui/qml-utils.h"
#include "dialog/install-path-dialog.h"

#include "launcher-world.h"

#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;

namespace {

// Calls one of the object's slots by name, as its page does.
void call(LocateGameObject &object, const char *slot)
{
    QVERIFY2(QMetaObject::invokeMethod(&object, slot), slot);
}

QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

} // namespace

class TestLocateGameObject : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startsAsking();
    void chosenDirectory_data();
    void chosenDirectory();
    void examination_data();
    void examination();
    void adoptionWhereThePathIsFixed();
    void resetRestoresTheStart();
    void slotsAreReachableFromQml();

private:
    // Makes a game installation at `dir`: the game's programs and a product.db of `name`.
    bool makeInstallation(const QString &dir, const QString &name = world::kUniqueName) const;
    // The chooser answers `path` (empty: cancelled) and records that it was asked.
    void chooserAnswers(const QString &path);

    std::unique_ptr<LauncherWorld> w;
    int chooserCalls = 0;
    QString chooserStart;
};

void TestLocateGameObject::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    QVERIFY(QDir().mkpath(w->env->appDir()));
    chooserCalls = 0;
    chooserStart.clear();
}

void TestLocateGameObject::cleanup()
{
    InstallPathDialog::setDirectoryPicker({});
    w.reset();
}

bool TestLocateGameObject::makeInstallation(const QString &dir, const QString &name) const
{
    if (!world::installProgram(dir, world::kMainExe) || !world::installProgram(dir, world::kShippingExe))
        return false;
    world::writeProductDb(dir, name, 100);
    return true;
}

void TestLocateGameObject::chooserAnswers(const QString &path)
{
    InstallPathDialog::setDirectoryPicker([this, path](const QString &start) {
        ++chooserCalls;
        chooserStart = start;
        return path;
    });
}

void TestLocateGameObject::startsAsking()
{
    LocateGameObject object;
    QCOMPARE(object.locateStep(), LocateStep::RequestLocate);
    QCOMPARE(object.okString(), ui("Select Directory"));
    QCOMPARE(object.cancelString(), ui("Cancel"));
    QCOMPARE(object.contentString(), ui("Locate Game Directory Text"));
    QVERIFY(object.selectedPath().isEmpty());
}

void TestLocateGameObject::chosenDirectory_data()
{
    QTest::addColumn<QString>("chosen");   // relative to the temp dir; "" cancels
    QTest::addColumn<bool>("accepted");

    // TestEnv's application directory is root/1.2.5, a version directory of the root.
    QTest::newRow("cancelled") << "" << false;
    QTest::newRow("the application directory") << "root/1.2.5" << false;
    QTest::newRow("below it") << "root/1.2.5/games/Lumivale" << false;
    // A plain text prefix: a sibling whose name merely begins the same way is refused too.
    QTest::newRow("sibling 1.2.50") << "root/1.2.50" << false;
    QTest::newRow("a link into it") << "link-to-app" << false;
    // The root holds the program directory and the bootstrapper: never the game's.
    QTest::newRow("the launcher root") << "root" << false;
    QTest::newRow("a folder holding the launcher root") << "." << false;
    QTest::newRow("a link to the launcher root") << "link-to-root" << false;
    // Inside the root: the bootstrapper removes its version-named folders, a game there too.
    QTest::newRow("a version-named folder of the root") << "root/1.2.4" << false;
    QTest::newRow("another folder of the root") << "root/Lumivale" << false;
    QTest::newRow("a link to a folder of the root") << "link-to-root-folder" << false;
    QTest::newRow("a sibling of the launcher root") << "root2" << true;
    QTest::newRow("elsewhere") << "games/Lumivale" << true;
}

void TestLocateGameObject::chosenDirectory()
{
    QFETCH(QString, chosen);
    QFETCH(bool, accepted);

    const QString base = w->env->path();
    QVERIFY(QFile::link(w->env->appDir(), base + "/link-to-app"));
    QVERIFY(QFile::link(w->env->rootDir(), base + "/link-to-root"));
    QVERIFY(QDir().mkpath(w->env->rootDir() + "/Games"));
    QVERIFY(QFile::link(w->env->rootDir() + "/Games", base + "/link-to-root-folder"));
    const QString path = chosen.isEmpty() ? QString() : base + "/" + chosen;
    if (!path.isEmpty() && !QFileInfo(path).isSymLink())
        QVERIFY(QDir().mkpath(path));
    chooserAnswers(path);

    LocateGameObject object;
    QSignalSpy steps(&object, &LocateGameObject::locateStepChanged);
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    call(object, "beginToSelectDir");

    QCOMPARE(chooserCalls, 1);
    QCOMPARE(chooserStart, QString("/"));
    QCOMPARE(object.locateStep(), accepted ? LocateStep::FindGame : LocateStep::RequestLocate);
    QCOMPARE(steps.count(), accepted ? 1 : 0);
    QCOMPARE(object.selectedPath(), accepted ? path : QString());
    // The launcher's own directory is refused with a toast; a cancel says nothing.
    const bool refused = !accepted && !chosen.isEmpty();
    QCOMPARE(toasts.count(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(toasts.first().at(0).toString(), ui("Game Path Error With Launcher Dir"));
        QCOMPARE(toasts.first().at(1).toInt(), 2000);
    }
    // The texts stay as they were.
    QCOMPARE(object.okString(), ui("Select Directory"));
    QCOMPARE(object.contentString(), ui("Locate Game Directory Text"));
}

void TestLocateGameObject::examination_data()
{
    QTest::addColumn<QString>("dirName");
    QTest::addColumn<QString>("package");      // the name in product.db; "" no installation
    QTest::addColumn<QString>("missing");      // a program removed after installing
    QTest::addColumn<QString>("reason");       // empty: adopted

    QTest::newRow("an installation of this package") << "Lumivale" << "Lumivale" << "" << "";
    QTest::newRow("with blanks in the path") << "My Games/Lumivale" << "Lumivale" << "" << "";
    QTest::newRow("another package") << "Lumivale" << "Other" << "" << "Searching Game Directory Failed";
    QTest::newRow("the name in another case") << "Lumivale" << "lumivale" << "" << "Searching Game Directory Failed";
    QTest::newRow("a program missing") << "Lumivale" << "Lumivale" << world::kShippingExe
                                       << "Searching Game Directory Failed";
    QTest::newRow("an empty directory") << "Lumivale" << "" << "" << "Searching Game Directory Failed";
    QTest::newRow("a bracket") << "Games[1]/Lumivale" << "Lumivale" << "" << "Game Directory Exist Special Char";
    QTest::newRow("a CJK name") << QString::fromUtf8("游戏/Lumivale") << "Lumivale" << ""
                                << "Game Directory Exist Special Char";
}

void TestLocateGameObject::examination()
{
    QFETCH(QString, dirName);
    QFETCH(QString, package);
    QFETCH(QString, missing);
    QFETCH(QString, reason);

    const QString before = qCommon::gameDirPath();
    qCommon::setConfigValue("Download", "askGameDir", true);
    const QString dir = w->env->path() + "/located/" + dirName;
    QVERIFY(QDir().mkpath(dir));
    if (!package.isEmpty())
        QVERIFY(makeInstallation(dir, package));
    if (!missing.isEmpty())
        QVERIFY(QFile::remove(dir + "/" + missing));
    chooserAnswers(dir);

    LocateGameObject object;
    QSignalSpy sync(&object, &LocateGameObject::syncGameBtn);
    call(object, "beginToSelectDir");
    QCOMPARE(object.locateStep(), LocateStep::FindGame);
    call(object, "beginToFindGame");

    if (reason.isEmpty()) {
        QCOMPARE(object.locateStep(), LocateStep::Finish);
        QCOMPARE(sync.count(), 1);
        QCOMPARE(qCommon::gameDirPath(), dir);
        QVERIFY(!qCommon::getConfigBool("Download", "askGameDir"));
        return;
    }
    QCOMPARE(object.locateStep(), LocateStep::RequestLocate);
    QCOMPARE(object.contentString(), ui(qPrintable(reason)));
    QCOMPARE(object.okString(), ui("Reselect Directory"));
    QCOMPARE(object.cancelString(), ui("Cancel"));
    QCOMPARE(sync.count(), 0);
    // Nothing is written unless the directory is adopted.
    QCOMPARE(qCommon::gameDirPath(), before);
    QVERIFY(qCommon::getConfigBool("Download", "askGameDir"));
}

void TestLocateGameObject::adoptionWhereThePathIsFixed()
{
    // An edition whose game path may not be edited keeps its default directory: the located
    // game is accepted, but the default is what is stored.
    w->core.gamePathEditable = false;
    w->apply();
    const QString dir = w->env->path() + "/elsewhere/Lumivale";
    QVERIFY(makeInstallation(dir));
    chooserAnswers(dir);

    LocateGameObject object;
    QSignalSpy sync(&object, &LocateGameObject::syncGameBtn);
    call(object, "beginToSelectDir");
    call(object, "beginToFindGame");
    QCOMPARE(object.locateStep(), LocateStep::Finish);
    QCOMPARE(sync.count(), 1);
    QCOMPARE(qCommon::gameDirPath(), QDir::cleanPath(qCommon::rootDirPath() + "/Lumivale"));
    QVERIFY(!qCommon::getConfigBool("Download", "askGameDir"));
}

void TestLocateGameObject::resetRestoresTheStart()
{
    const QString dir = w->env->path() + "/empty";
    QVERIFY(QDir().mkpath(dir));
    chooserAnswers(dir);
    LocateGameObject object;
    call(object, "beginToSelectDir");
    call(object, "beginToFindGame");
    QCOMPARE(object.okString(), ui("Reselect Directory"));

    object.setLocateStep(LocateStep::Finish);
    object.resetLocate();
    QCOMPARE(object.locateStep(), LocateStep::RequestLocate);
    QCOMPARE(object.okString(), ui("Select Directory"));
    QCOMPARE(object.cancelString(), ui("Cancel"));
    QCOMPARE(object.contentString(), ui("Locate Game Directory Text"));
}

void TestLocateGameObject::slotsAreReachableFromQml()
{
    // The page calls the steps by name: they are in the meta-object, and not private.
    const QMetaObject *meta = &LocateGameObject::staticMetaObject;
    for (const char *slot : {"beginToSelectDir()", "beginToFindGame()", "failedToFindGame(QString)",
                             "finishToFindGame(QString)"}) {
        const int index = meta->indexOfSlot(slot);
        QVERIFY2(index >= 0, slot);
        QCOMPARE(meta->method(index).access(), QMetaMethod::Protected);
    }
}

QTEST_MAIN(TestLocateGameObject)
#include "test-locate-game-object.moc"
