// The install-path question: the checks of a picked directory (with the picker replaced by
// the test), the space texts, OK and Cancel, and the UI events of the page "pathdialog".

#include "dialog/install-path-dialog.h"

#include "common/config/app-config.h"
#include "common/common-path.h"
#include "common/common-region.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "dialog/prompt-helper.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <QPointer>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using world::Telemetry;

namespace {

// Drives the dialog against a fresh LauncherWorld per test, with a picker and a disk-space
// provider that init installs and cleanup removes. A test sets pickAnswer, calls selectedPath, and
// then reads the effect in dirpath, the toasts and the recorded events. Events arrive with a
// delay, so settleEvents has to come before their order or content is compared. The tests of the
// answer call exec and then emit the PromptHelper signals, as no QML frame is loaded to do so. The
// free space is 1536 MiB, and 1536 / 1024 gives the 1.50 in the text.
constexpr quint64 kFreeBytes = 1536ull * 1024 * 1024;   // shows as "1.50G"

// The dialog's UI events, in the order sent.
QList<QJsonObject> dialogEvents()
{
    QList<QJsonObject> list;
    // The telemetry is read anew on each call, so a returned list is a snapshot and does not grow
    // when later events arrive.
    for (const QJsonObject &event : Telemetry::events("launcherUIEvent")) {
        if (event.value("pagename").toString() == "pathdialog")
            list.append(event);
    }
    return list;
}

// Reduces events to their element names so that one comparison checks count and order together.
// The appearance event has no element name and shows up as an empty string.
QStringList elements(const QList<QJsonObject> &events)
{
    QStringList list;
    for (const QJsonObject &event : events)
        list << event.value("elementname").toString();
    return list;
}

} // namespace

class TestInstallPathDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void pick_data();
    void pick();
    void samePickChangesNothing();
    void cancelledPicker();
    void pickerStartsWhereTheDirectoryIs();
    void spaceTexts();
    void okStoresAndCreates();
    void okWhenTheDirectoryCannotBeMade();
    void cancelStoresNothing();
    void insideByWholeSegments_data();
    void insideByWholeSegments();

private:
    // Waits until the events sent so far have reached the transport.
    void settleEvents(int count);

    // Rebuilt for each test function and each data row, so settings, files and events of one row
    // do not reach the next.
    std::unique_ptr<LauncherWorld> w;
    // Created once and kept for the whole run, unlike the world; the test object owns it as its
    // parent.
    QQmlEngine *engine = nullptr;
    QString tree;         // a directory for picks
    // Not reset by init, so a test that opens the picker must set or clear it first. Empty stands
    // for a cancelled picker.
    QString pickAnswer;   // what the picker answers
    QStringList pickerStarts;
};

void TestInstallPathDialog::initTestCase()
{
    engine = new QQmlEngine(this);
}

void TestInstallPathDialog::init()
{
    w = std::make_unique<LauncherWorld>();
    // A failure here makes Qt Test skip the test function, but cleanup still runs.
    QVERIFY(w->ready());
    RootContext::instance()->setContext(engine->rootContext());
    // The canonical form has no symbolic links left in it, so expected paths built from tree can
    // be compared as plain text even where the temporary directory is reached through a link.
    tree = QFileInfo(w->env->path()).canonicalFilePath() + "/picks";
    QVERIFY(QDir().mkpath(tree + "/Games"));
    // Only the Games directory is made above, so this configured directory does not exist when a
    // test begins. pickerStartsWhereTheDirectoryIs depends on that.
    qCommon::setConfigValue("Download", "gameDir", tree + "/Start/Lumivale");
    // Gives the same figures for every path, so the texts in the events do not depend on the
    // machine's disk.
    qCommon::setDiskSpaceProvider([](const QString &, qCommon::DiskSpaceInfo *info) {
        info->freeBytesForCaller = kFreeBytes;
        info->totalBytes = kFreeBytes * 4;
        info->root = "/";
        return true;
    });
    pickerStarts.clear();
    InstallPathDialog::setDirectoryPicker([this](const QString &start) {
        pickerStarts << start;
        return pickAnswer;
    });
}

void TestInstallPathDialog::cleanup()
{
    // The installed picker captures this test object, and the provider is global too; both are
    // taken out so that neither stays in force after the test.
    InstallPathDialog::setDirectoryPicker({});
    qCommon::setDiskSpaceProvider({});
    // Dialogs waiting for deleteLater are destroyed now, while the world they were created in
    // still exists. The event type must be named, because no event loop is running here to handle
    // deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

void TestInstallPathDialog::settleEvents(int count)
{
    // Polls with the event loop running and returns as soon as the count matches. It therefore
    // cannot show that no further event follows; tests that expect silence wait a while before
    // calling it.
    QTRY_COMPARE(dialogEvents().size(), count);
}

void TestInstallPathDialog::construction()
{
    InstallPathDialog dialog(25906, nullptr);
    QCOMPARE(dialog.dirpath(), tree + "/Start/Lumivale");
    // The constructor takes megabytes: 25906 / 1024 = 25.299, shown with two decimals as 25.30G.
    QCOMPARE(dialog.diskNeedSpace(), QString("25.30G"));
    QCOMPARE(dialog.diskAvailableSpace(), QString("1.50G"));
    QCOMPARE(PromptHelper::instance()->titleString(), QString("Select Installation Path"));
    QCOMPARE(PromptHelper::instance()->okString(), QString("OK"));
    QCOMPARE(PromptHelper::instance()->cancelString(), QString("Cancel"));

    // One event, the appearance; the first directory is no "savepath".
    settleEvents(1);
    const QJsonObject appear = dialogEvents().first();
    QCOMPARE(appear.value("modelname").toString(), QString("launcher"));
    QCOMPARE(appear.value("actiontype").toString(), QString("appear"));
    QCOMPARE(appear.value("elementname").toString(), QString());
    QCOMPARE(appear.value("eventresult").toString(), QString("1"));
    QCOMPARE(appear.value("timeonpages").toInt(), -1);
}

void TestInstallPathDialog::pick_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");   // the new dirpath; empty: refused
    QTest::addColumn<QString>("refusal");    // the refusal's text

    // Placeholders: @T the pick tree, @A the launcher's directory, @R the launcher root.
    const QString launcherDir = "Game Path Error With Launcher Dir";
    const QString special = "Game Directory Exist Special Char";
    QTest::newRow("a directory") << "@T/Games" << "@T/Games/Lumivale" << QString();
    // The slash must not be doubled when the game's name is added; the row for the file-system
    // root checks the same for a path that is nothing but a slash.
    QTest::newRow("with a trailing slash") << "@T/Games/" << "@T/Games/Lumivale" << QString();
    QTest::newRow("the file-system root") << "/" << "/Lumivale" << QString();
    // The name is added only when it is not already the last segment, so no Lumivale/Lumivale
    // results.
    QTest::newRow("already the game's name") << "@T/Games/Lumivale" << "@T/Games/Lumivale" << QString();
    QTest::newRow("the launcher's directory") << "@A" << QString() << launcherDir;
    QTest::newRow("below the launcher's directory") << "@A/sub" << QString() << launcherDir;
    // The text of this path lies outside the launcher's directory, so it can be refused only if
    // the link is resolved before the comparison.
    QTest::newRow("a link to the launcher's directory") << "@T/to-launcher" << QString() << launcherDir;
    // The check works in one direction: the root is not inside the launcher's directory, so
    // picking it is allowed.
    QTest::newRow("the launcher root") << "@R" << "@R/Lumivale" << QString();
    // After substitution this is the launcher's directory with "-games" appended. A bare prefix
    // comparison would refuse it.
    QTest::newRow("a sibling named like the launcher's directory") << "@A-games" << "@A-games/Lumivale"
                                                                     << QString();
    QTest::newRow("a Chinese character") << QString::fromUtf8("@T/游戏") << QString() << special;
    QTest::newRow("a dollar sign") << "@T/a$b" << QString() << special;
}

void TestInstallPathDialog::pick()
{
    QFETCH(QString, chosen);
    QFETCH(QString, expected);
    QFETCH(QString, refusal);

    const QString appDir = qCommon::appDirPath();
    const QString root = qCommon::rootDirPath();
    QVERIFY(QDir().mkpath(appDir + "/sub"));
    // QFile::link fails if the name is already taken, so this relies on each row having its own
    // tree.
    QVERIFY(QFile::link(appDir, tree + "/to-launcher"));
    const auto fill = [&](QString text) {
        return text.replace("@T", tree).replace("@A", appDir).replace("@R", root);
    };
    pickAnswer = fill(chosen);

    InstallPathDialog dialog(100, nullptr);
    const QString before = dialog.dirpath();
    // The appearance event is let through first, so that the counts below start from a known
    // state.
    settleEvents(1);
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    LogCapture log;

    dialog.selectedPath();

    settleEvents(3);
    const QList<QJsonObject> events = dialogEvents();
    // A refused pick sends "savepath" as well; only its result and extra text differ from an
    // accepted one.
    QCOMPARE(elements(events), QStringList({"", "pathbutton", "savepath"}));
    // The click reports the directory as it was before the pick, and "savepath" the new one.
    QCOMPARE(events.at(1).value("extra").toString(), QString("path:%1,space:1.50G").arg(before));
    QCOMPARE(events.at(1).value("actiontype").toString(), QString("click"));
    const QJsonObject saved = events.at(2);
    if (expected.isEmpty()) {
        QCOMPARE(dialog.dirpath(), before);
        QCOMPARE(saved.value("eventresult").toString(), QString("0"));
        QCOMPARE(saved.value("extra").toString(), refusal);
        QCOMPARE(toasts.count(), 1);
        QCOMPARE(toasts.at(0).at(0).toString(), refusal);   // no catalogue loaded: the source text
        QCOMPARE(toasts.at(0).at(1).toInt(), 2000);
    } else {
        QCOMPARE(dialog.dirpath(), fill(expected));
        QCOMPARE(saved.value("eventresult").toString(), QString("1"));
        QCOMPARE(saved.value("extra").toString(), QString("path:%1,space:1.50G").arg(fill(expected)));
        QCOMPARE(toasts.count(), 0);
    }
}

void TestInstallPathDialog::samePickChangesNothing()
{
    // The game's name is added to the pick, which gives exactly the configured directory. Hence
    // there is no change signal and no "savepath", only the click.
    pickAnswer = tree + "/Start";
    InstallPathDialog dialog(100, nullptr);
    QSignalSpy changed(&dialog, &InstallPathDialog::dirpathChanged);
    dialog.selectedPath();
    QCOMPARE(dialog.dirpath(), tree + "/Start/Lumivale");
    QCOMPARE(changed.count(), 0);
    // Gives an unwanted third event time to arrive; without the wait the count of 2 could match
    // before it did.
    QTest::qWait(300);
    settleEvents(2);
    QCOMPARE(elements(dialogEvents()), QStringList({"", "pathbutton"}));
}

void TestInstallPathDialog::cancelledPicker()
{
    pickAnswer.clear();
    InstallPathDialog dialog(100, nullptr);
    QSignalSpy toasts(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    dialog.selectedPath();
    QCOMPARE(dialog.dirpath(), tree + "/Start/Lumivale");
    QTest::qWait(300);
    settleEvents(2);
    QCOMPARE(elements(dialogEvents()), QStringList({"", "pathbutton"}));
    QCOMPARE(toasts.count(), 0);
}

void TestInstallPathDialog::pickerStartsWhereTheDirectoryIs()
{
    // A directory that does not exist (yet) leaves the picker at its own default place.
    pickAnswer.clear();
    InstallPathDialog dialog(100, nullptr);
    dialog.selectedPath();
    // The cancelled pick left dirpath as it was, so the two calls differ only in whether that
    // directory exists.
    QVERIFY(QDir().mkpath(tree + "/Start/Lumivale"));
    dialog.selectedPath();
    QCOMPARE(pickerStarts, QStringList({QString(), tree + "/Start/Lumivale"}));
}

void TestInstallPathDialog::spaceTexts()
{
    {
        // The inner scope ends this dialog before the provider is replaced.
        InstallPathDialog dialog(0, nullptr);
        // The needed space starts at megabytes, so zero reads 0.00M, while the free space is
        // counted in bytes and falls to 0.00Byte.
        QCOMPARE(dialog.diskNeedSpace(), QString("0.00M"));
        QCOMPARE(dialog.diskAvailableSpace(), QString("1.50G"));
    }
    // A drive whose free space cannot be read shows nothing free.
    qCommon::setDiskSpaceProvider([](const QString &, qCommon::DiskSpaceInfo *) { return false; });
    InstallPathDialog dialog(512, nullptr);
    QCOMPARE(dialog.diskAvailableSpace(), QString("0.00Byte"));
    QCOMPARE(dialog.diskNeedSpace(), QString("512.00M"));

    // A new directory refreshes both texts.
    QSignalSpy available(&dialog, &InstallPathDialog::diskAvailableSpaceChanged);
    qCommon::setDiskSpaceProvider([](const QString &path, qCommon::DiskSpaceInfo *info) {
        // Only paths with "Games" in them get free space, so 2.00KB (2048 / 1024) proves that the
        // new directory was asked about and not the old one.
        info->freeBytesForCaller = path.contains("Games") ? 2048 : 0;
        return true;
    });
    pickAnswer = tree + "/Games";
    dialog.selectedPath();
    QCOMPARE(dialog.diskAvailableSpace(), QString("2.00KB"));
    QCOMPARE(available.count(), 1);
}

void TestInstallPathDialog::okStoresAndCreates()
{
    // Made on the heap because the dialog deletes itself once answered; a dialog on the stack
    // would be destroyed twice.
    auto *dialog = new InstallPathDialog(100, nullptr);
    pickAnswer = tree + "/Games";
    dialog->selectedPath();
    const QString chosen = tree + "/Games/Lumivale";
    QCOMPARE(dialog->dirpath(), chosen);
    // Picking alone creates nothing on disk; the directory is made on OK.
    QVERIFY(!QFileInfo::exists(chosen));

    QObject receiver;
    QList<bool> answers;
    QPointer<InstallPathDialog> guard(dialog);
    // exec returns at once and the answer comes through the callback, so the signal below can be
    // emitted from the same function.
    dialog->exec(&receiver, [&answers](bool accepted) { answers << accepted; });
    QCOMPARE(PromptHelper::instance()->qmlSource(), QString(InstallPathDialog::kBodySource));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(PromptHelper::kFrameSource));
    emit PromptHelper::instance()->sigAccepted();

    QCOMPARE(answers, QList<bool>{true});
    QCOMPARE(qCommon::getConfigString("Download", "gameDir"), chosen);
    QCOMPARE(qCommon::gameDirPath(), chosen);
    QVERIFY(QFileInfo(chosen).isDir());
    // The deletion is deferred, so the guard turns null only after the event loop has run.
    QTRY_VERIFY(!guard);
    settleEvents(4);
    QCOMPARE(elements(dialogEvents()).last(), QString("confirmbutton"));
    // The modal dialog belongs to a singleton that outlives the test, so it is closed here for the
    // next one.
    QMLCppUtils::instance()->closeModalDialog();
}

void TestInstallPathDialog::okWhenTheDirectoryCannotBeMade()
{
    // Below a regular file no directory can be made, whoever runs the test.
    TestEnv::writeFile(tree + "/plain-file", "x");
    auto *dialog = new InstallPathDialog(100, nullptr);
    // Sets the directory directly, without the picker and its checks.
    dialog->setDirpath(tree + "/plain-file/Lumivale");
    QObject receiver;
    QList<bool> answers;
    dialog->exec(&receiver, [&answers](bool accepted) { answers << accepted; });
    LogCapture log;
    emit PromptHelper::instance()->sigAccepted();
    // The failure is only logged: the answer is still true and the path is stored all the same.
    QCOMPARE(answers, QList<bool>{true});
    QVERIFY(!log.messagesStartingWith("dir path create failed.").isEmpty());
    QCOMPARE(qCommon::getConfigString("Download", "gameDir"), tree + "/plain-file/Lumivale");
    QMLCppUtils::instance()->closeModalDialog();
}

void TestInstallPathDialog::cancelStoresNothing()
{
    auto *dialog = new InstallPathDialog(100, nullptr);
    pickAnswer = tree + "/Games";
    dialog->selectedPath();
    QObject receiver;
    QList<bool> answers;
    dialog->exec(&receiver, [&answers](bool accepted) { answers << accepted; });
    emit PromptHelper::instance()->sigRejected();
    QCOMPARE(answers, QList<bool>{false});
    // The pick changed the dialog's own path only; the setting still holds the value written by
    // init.
    QCOMPARE(qCommon::getConfigString("Download", "gameDir"), tree + "/Start/Lumivale");
    QVERIFY(!QFileInfo::exists(tree + "/Games/Lumivale"));
    // The four are the appearance, the click, the saved path and the button that closed the
    // dialog.
    settleEvents(4);
    QCOMPARE(elements(dialogEvents()).last(), QString("cancelbutton"));
    QMLCppUtils::instance()->closeModalDialog();
}

void TestInstallPathDialog::insideByWholeSegments_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("appDir");
    QTest::addColumn<bool>("inside");

    QTest::newRow("same") << "/opt/k/1.2.5" << "/opt/k/1.2.5" << true;
    QTest::newRow("below") << "/opt/k/1.2.5/games" << "/opt/k/1.2.5" << true;
    // Cleaned, this is /opt/k/1.2.5/y, which is still below the directory.
    QTest::newRow("with dots") << "/opt/k/1.2.5/x/../y" << "/opt/k/1.2.5" << true;
    // The text 1.2.50 begins with 1.2.5, but the segments differ, so it is outside.
    QTest::newRow("sibling version") << "/opt/k/1.2.50" << "/opt/k/1.2.5" << false;
    QTest::newRow("sibling name") << "/opt/k/1.2.5-games" << "/opt/k/1.2.5" << false;
    QTest::newRow("parent") << "/opt/k" << "/opt/k/1.2.5" << false;
    // The comparison is case-sensitive, so K and k are different directories.
    QTest::newRow("other case") << "/opt/K/1.2.5" << "/opt/k/1.2.5" << false;
}

void TestInstallPathDialog::insideByWholeSegments()
{
    QFETCH(QString, path);
    QFETCH(QString, appDir);
    QFETCH(bool, inside);
    // A static call on plain text paths: no dialog is needed, and the directories need not exist.
    QCOMPARE(InstallPathDialog::isInsideDir(path, appDir), inside);
}

QTEST_MAIN(TestInstallPathDialog)
#include "test-install-path-dialog.moc"
