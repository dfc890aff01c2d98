// The uninstall window in this process: the version directories and their removal, the
// progress and finish operations, the confirmation and closing paths.

#include "setupface-test-support.h"
#include "setupface-window-support.h"

#include "common/game-resource-manager.h"
#include "qwidget/push-button.h"
#include "uninstall/uninstall-widget.h"

#include <platform/outside-tools.h>

#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

using setupface::UninstallWidget;

namespace {

// Drives the uninstall window in-process and judges it by its widgets, the script events it fires,
// the files it leaves and the telemetry it sends. The set-up binds the script events to callbacks
// and puts a logging script in place of taskkill before any window exists. The tests share that
// log, the event counts and the host, so they compare counts with a value taken beforehand and
// rebind an event once its callback captured locals. Qt Test runs the slots in declaration order,
// which keeps the closing test last.
QWidget *pageOf(UninstallWidget &window, int index) { return window.findChild<QStackedWidget *>()->widget(index); }

// Runs of the named event's function since the process started. The count is shared by the whole
// test class, so a caller takes it before acting and compares afterwards.
int runs(const char16_t *name)
{
    return NsisHost::instance().executionCount(QString::fromStdU16String(name).toStdString());
}

// Registers the body with the host under the event's name and hands the resulting address to the
// plugin context. The default empty body serves to count runs, and to replace a callback whose
// captured locals are about to go.
void bindEvent(const char16_t *name, std::function<void()> body = [] {})
{
    const int address = linkedHost().bindScript(body, QString::fromStdU16String(name).toStdString());
    PluginContext::instance().bindInstallEvent(name, address);
}

// Leaves an empty file. A failed QVERIFY here returns from this helper only; the calling test is
// marked failed but runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

class TestUninstallWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_taskkillLog;
    std::unique_ptr<ScopedCatalogue> m_english;  // the catalogue set-up installs for "en"

    // An install root with two version directories and five look-alikes (one with a number
    // beyond 32 bits, which the bootstrapper and the launcher take for no version).
    QString makeRoot(const QString &name)
    {
        const QString root = m_tmp.filePath(name);
        // Only 1.0.2 and 1.0.10 are to be found. 4294967296 is 2^32, one more than an unsigned
        // 32-bit number can hold. The sub directory makes each directory non-empty, so its removal
        // has to be recursive.
        for (const char *dir : {"1.0.2", "1.0.10", "1.0", "1.0.2.1", "x1.0.3", "2.4294967296.0"})
            QDir().mkpath(root + '/' + dir + "/sub");
        // The name has the form of a version but belongs to a plain file, so it must be neither
        // listed nor removed.
        touch(root + "/1.0.4");
        touch(root + "/1.0.2/kestrun.exe");
        touch(root + "/1.0.10/kestrun.exe");
        // Sits in a directory that is no version: it shows that removal keeps to the directories
        // found.
        touch(root + "/1.0/kestrun.exe");
        return root;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_english = std::make_unique<ScopedCatalogue>();
        QCOMPARE(m_english->loaded(), setupface::fallbackCatalogue());
        // "taskkill /im kestrun.exe" would end every launcher of this user, other test runs
        // included: here a stand-in only writes down what it was asked.
        m_taskkillLog = m_tmp.filePath("taskkill.log");
        const QString script = m_tmp.filePath("taskkill-log.sh");
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(m_taskkillLog).toUtf8());
        // Closing flushes the script to disk before it can be run; Linux also refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        platform::overrideToolPath("taskkill", script.toStdString());
        linkedHost();
        TelemetryRecorder::install();
        for (const char16_t *name : {u"UI_UNINSTALL_PREPARED", u"START_REMOVE_FILES", u"BEFORE_UNINSTALL_FINISHED",
                                     u"USER_CANCEL_UNINSTALL"})
            bindEvent(name);
    }

    void init() { TelemetryRecorder::clear(); }

    void preparedBeforeDirectories()
    {
        QString seen = "unset";
        UninstallWidget *prepared = nullptr;
        // The event fires inside the constructor. "1" means there was no current page yet, "0"
        // that one was already set, and "unset" that the event never fired.
        bindEvent(u"UI_UNINSTALL_PREPARED", [&] { seen = QString::number(PluginContext::instance().currentPage() == nullptr); });
        prepared = new UninstallWidget;
        QCOMPARE(seen, QStringLiteral("1"));
        QVERIFY(prepared->versionDirectories().isEmpty());
        QCOMPARE(prepared->size(), QSize(800, 500));
        // The window is never shown, so isVisible would be false for every child; isVisibleTo
        // tells whether the button itself is hidden.
        QVERIFY(!pageOf(*prepared, 0)->findChild<QWidget *>(QStringLiteral("startBtn"))->isVisibleTo(prepared));
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"uninstallhome"}), 1, 10000);
        delete prepared;
        bindEvent(u"UI_UNINSTALL_PREPARED");
    }

    void versionDirectoriesAndRemoval()
    {
        const QString root = makeRoot("listing");
        UninstallWidget window;
        window.setInstallDirectory(root.toStdU16String());
        QStringList found = window.versionDirectories();
        // The listing order is not relied on. Sorted as text, 1.0.10 comes before 1.0.2, because
        // '1' is less than '2'.
        found.sort();
        QCOMPARE(found, (QStringList{root + "/1.0.10", root + "/1.0.2"}));
        window.setInstallDirectory(root.toStdU16String());  // appends
        // Two directories found twice make four entries. The removals below therefore meet each
        // directory a second time and must cope with what is already gone.
        QCOMPARE(window.versionDirectories().size(), 4);

        window.removeFile(u"sub");  // a directory: nothing removed
        QVERIFY(QFileInfo::exists(root + "/1.0.2/sub"));
        window.removeFile(u"kestrun.exe");
        QVERIFY(!QFileInfo::exists(root + "/1.0.2/kestrun.exe"));
        QVERIFY(!QFileInfo::exists(root + "/1.0.10/kestrun.exe"));
        QVERIFY(QFileInfo::exists(root + "/1.0/kestrun.exe"));

        window.removeFolders();
        QVERIFY(!QFileInfo::exists(root + "/1.0.2"));
        QVERIFY(!QFileInfo::exists(root + "/1.0.10"));
        QVERIFY(QFileInfo::exists(root + "/1.0"));
        QVERIFY(QFileInfo::exists(root + "/1.0.2.1"));
        QVERIFY(QFileInfo::exists(root + "/1.0.4"));
        QVERIFY(QFileInfo::exists(root + "/2.4294967296.0/sub"));
    }

    void removalWhileTheDirectoryIsSetAgain()
    {
        const QString root = makeRoot("concurrent");
        UninstallWidget window;
        window.setInstallDirectory(root.toStdU16String());
        // The list grows from 2 entries towards 402 while the removals below walk through it. No
        // check stands between here and the join, since a failed one would return and destroy a
        // joinable thread, which ends the process.
        std::thread setter([&] {
            for (int i = 0; i < 200; ++i)
                window.setInstallDirectory(root.toStdU16String());
        });
        for (int i = 0; i < 50; ++i)
            window.removeFile(u"kestrun.exe");
        setter.join();
        window.removeFolders();
        QVERIFY(!QFileInfo::exists(root + "/1.0.2"));
    }

    void progressAndFinish()
    {
        UninstallWidget window;
        const auto labels = pageOf(window, 1)->findChildren<QLabel *>(QStringLiteral("installPathText"));
        // Two labels share the object name, so the percentage is found by its place: the second in
        // child order.
        QLabel *percent = labels.value(1);
        QCOMPARE(percent->text(), QString());
        // The calls come from a thread other than the window's, so the label is polled while the
        // event loop runs. 101 and -1 lie outside 0 to 100; the checks see the state after the
        // last call, 42.
        std::thread([&] {
            window.setUnInstallStepDescription(101);
            window.setUnInstallStepDescription(-1);
            window.setUnInstallStepDescription(42);
        }).join();
        QTRY_COMPARE_WITH_TIMEOUT(percent->text(), QStringLiteral("42%"), 10000);
        // Read without waiting, so the bar must be updated no later than the label.
        QCOMPARE(window.findChild<QProgressBar *>(QStringLiteral("inputBar"))->value(), 42);
        std::thread([&] { window.unInstallFinished(); }).join();
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(TelemetryRecorder::count({"enduninstallpage"}), 1, 10000);
    }

    void confirmationRejected()
    {
        UninstallWidget window;
        const int removes = runs(u"START_REMOVE_FILES");
        // Set up before the click, so that it is ready when the prompt opens, even if the click
        // does not return until the prompt closes.
        PromptRobot robot({"cancelBtn"});
        QTest::mouseClick(pageOf(window, 0)->findChild<PushButton *>(QStringLiteral("uninstallBtn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        // Something that must not happen cannot be polled for: this gives a late event time to
        // show up.
        QTest::qWait(300);
        QCOMPARE(runs(u"START_REMOVE_FILES"), removes);
        QCOMPARE(window.currentPage(), 0);
        QVERIFY(!QFileInfo::exists(m_taskkillLog));
    }

    // The game's programs run from the game directory: the notice, and nothing is ended,
    // fired or removed.
    void refusedWhileTheGameRuns()
    {
        const QString game = m_tmp.filePath("running-game");
        const QStringList programs{"Lumivale.exe", "Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"};
        std::vector<std::unique_ptr<QProcess>> running;
        for (const QString &relative : programs) {
            const QString path = game + '/' + relative;
            QDir().mkpath(QFileInfo(path).absolutePath());
            // A copy of sleep gives a real process whose executable lies in the game directory
            // under the game's name. Its 60 seconds outlast the waits below, about 30 seconds at
            // most.
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(path, {"60"});
            QVERIFY(running.back()->waitForStarted());
        }
        // Clears what an earlier test may have logged, so that a missing file at the end speaks
        // for this test alone.
        QFile::remove(m_taskkillLog);
        UninstallWidget window;
        window.setGameDirectory(game.toStdU16String());
        const int removes = runs(u"START_REMOVE_FILES");
        // Two prompts are answered: the confirmation, then the notice, whose text is at index 1.
        PromptRobot robot({"okBtn", "okBtn"});
        QTest::mouseClick(pageOf(window, 0)->findChild<PushButton *>(QStringLiteral("uninstallBtn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(robot.texts().value(1), QStringLiteral("Please exit the game first and try again."), 10000);
        QTest::qWait(300);
        QCOMPARE(runs(u"START_REMOVE_FILES"), removes);
        QCOMPARE(window.currentPage(), 0);
        QVERIFY(!QFileInfo::exists(m_taskkillLog));
        for (auto &process : running) {
            process->kill();
            process->waitForFinished(10000);
        }
    }

    void confirmedWithResourceRemoval()
    {
        const QString game = m_tmp.filePath("game");
        // An empty game directory: no program runs from it, so the uninstallation goes ahead.
        QDir().mkpath(game);
        UninstallWidget window;
        window.setGameDirectory(game.toStdU16String());
        // The flag lives in a singleton. Starting from false proves that the choice in the prompt
        // turned it on.
        GameResourceManager::instance().setDeleteEnabled(false);
        int pageWhenFired = -1;
        bindEvent(u"START_REMOVE_FILES", [&] { pageWhenFired = window.currentPage(); });
        PromptRobot robot({"deleteBtn+okBtn"});
        QTest::mouseClick(pageOf(window, 0)->findChild<PushButton *>(QStringLiteral("uninstallBtn")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentPage(), 1, 20000);
        QCOMPARE(pageWhenFired, 0);  // fired before page 1
        QVERIFY(GameResourceManager::instance().isDeleteEnabled());
        // Compares the whole log, so a second taskkill call would fail here too.
        QCOMPARE(readAll(m_taskkillLog).trimmed(), QByteArray("/F /T /im kestrun.exe"));
        QFile::remove(m_taskkillLog);
        QVERIFY(!window.findChild<PushButton *>(QStringLiteral("closeBtn"))->isEnabled());
        QCOMPARE(window.findChild<QWidget *>(QStringLiteral("uninstallTopWidget"))->property("uninstall").toBool(), true);
        // The bound callback refers to the local window and page variable, so it is replaced
        // before they go.
        bindEvent(u"START_REMOVE_FILES");
    }

    // Last: closing stops telemetry.
    void closePaths()
    {
        {
            UninstallWidget home;
            home.show();
            const int cancels = runs(u"USER_CANCEL_UNINSTALL");
            QTest::mouseClick(home.findChild<PushButton *>(QStringLiteral("closeBtn")), Qt::LeftButton);
            // Checked straight after the click without polling: the event has to run before the
            // click returns.
            QCOMPARE(runs(u"USER_CANCEL_UNINSTALL"), cancels + 1);
            QVERIFY(!home.isVisible());
            // The "closebutton" report is queued just before telemetry stops, and stopping
            // drops what is still queued: whether it leaves depends on timing, so it is
            // not checked here.
        }
        {
            UninstallWidget finish;
            finish.show();
            // Goes to the finish page directly, without running an uninstallation.
            finish.findChild<QStackedWidget *>()->setCurrentIndex(2);
            const int finished = runs(u"BEFORE_UNINSTALL_FINISHED");
            // The first page has a startBtn too, so the search is limited to the finish page.
            QTest::mouseClick(pageOf(finish, 2)->findChild<PushButton *>(QStringLiteral("startBtn")), Qt::LeftButton);
            QCOMPARE(runs(u"BEFORE_UNINSTALL_FINISHED"), finished + 1);
            QVERIFY(!finish.isVisible());
        }
        {
            UninstallWidget other;
            other.show();
            // The sum covers both events: a run of either would raise it.
            const int before = runs(u"USER_CANCEL_UNINSTALL") + runs(u"BEFORE_UNINSTALL_FINISHED");
            other.close();  // a close from elsewhere fires nothing
            QCOMPARE(runs(u"USER_CANCEL_UNINSTALL") + runs(u"BEFORE_UNINSTALL_FINISHED"), before);
        }
    }
};

QTEST_MAIN(TestUninstallWindow)
#include "tst_setupface_uninstall.moc"
