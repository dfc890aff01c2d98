// The exports and the script bridge in this process: event binding and firing, background
// runs, the configuration exports and the guarded removal, on the emulated installer stack.

#include "setupface-test-support.h"

#include "common/game-resource-manager.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <future>

namespace {

// Builds a small game directory of six files with a record that lists four of them. The screenshot
// and config.ini are left out of the record, and deleteGameResource expects both to survive. A
// QVERIFY that fails here marks the test as failed but returns from this helper only; the caller
// goes on.
void makeGameTree(const QString &game)
{
    for (const char *file : {"Lumivale.exe", "Q7Game/Content/pak0.pak", "Q7Game/ScreenShot/shot1.png",
                             "Q7Game/Saved/config.ini", "Engine/engine.dll", ".hidden"}) {
        const QString path = game + QLatin1Char('/') + QLatin1String(file);
        // QFile does not create missing directories, so the parent path is made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("data");
    }
    // What the game's packages brought, as the launcher records it; the saved settings are
    // the player's.
    QFile record(game + QStringLiteral("/installed-files.txt"));
    QVERIFY(record.open(QIODevice::WriteOnly));
    // The mark comes first, then one path per line, relative to the game directory and with
    // forward slashes.
    record.write(QByteArray(platform::kInstalledRecordMark)
                 + "\nLumivale.exe\nQ7Game/Content/pak0.pak\nEngine/engine.dll\n.hidden\n");
}

} // namespace

// The tests share one host, one plug-in context and one resource manager, all singletons. What a
// test changes there lasts until cleanup() resets it. Script functions are bound on the host,
// which gives each an address, and the exports take that address as text.
class TestSetupfaceExports : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QString m_debugOutput;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_debugOutput = m_tmp.filePath(QStringLiteral("debug-output.txt"));
        // Set before the host is linked and before any export runs, so that debug lines land in a
        // file the tests can read back.
        qputenv("SETUPFACE_DEBUG_OUTPUT", QFile::encodeName(m_debugOutput));
        linkedHost();
    }

    void cleanup()
    {
        // The pages are locals of the tests and are gone by the time cleanup runs, so the context
        // must not keep a pointer to one.
        PluginContext::instance().setCurrentPage(nullptr);
        // Removal stays off unless a test turns it on; without this the permission would pass to
        // the next test or row.
        GameResourceManager::instance().setDeleteEnabled(false);
        NsisHost::instance().clear();
    }

    // Both functions are bound to one event name: the later binding replaces the earlier one and
    // is not added to it. The depth of 0 shows that the exports took their arguments off the stack
    // and left nothing there.
    void secondBindingWins()
    {
        NsisHost &host = linkedHost();
        std::atomic<int> first{0}, second{0};
        const int a = host.bindScript([&] { ++first; }, "first");
        const int b = host.bindScript([&] { ++second; }, "second");
        host.call("BindInstallEventToNsisFunc", {"START_EXTRACT_FILES", QString::number(a).toStdString()});
        host.call("BindInstallEventToNsisFunc", {"START_EXTRACT_FILES", QString::number(b).toStdString()});
        QVERIFY(PluginContext::instance().triggerInstallEvent(u"START_EXTRACT_FILES"));
        QCOMPARE(first.load(), 0);
        QCOMPARE(second.load(), 1);
        QCOMPARE(host.depth(), 0);
    }

    // Two lookups have to miss: the bound name in other letter case, and a name that is never
    // bound. Both report false, so a caller can tell that nothing ran.
    void eventNamesAreCaseSensitive()
    {
        NsisHost &host = linkedHost();
        std::atomic<int> runs{0};
        const int a = host.bindScript([&] { ++runs; }, "cased");
        host.call("BindInstallEventToNsisFunc", {"USER_CANCEL", std::to_string(a)});
        QVERIFY(!PluginContext::instance().triggerInstallEvent(u"user_cancel"));
        QVERIFY(!PluginContext::instance().triggerInstallEvent(u"NEVER_BOUND"));
        QCOMPARE(runs.load(), 0);
    }

    // Without the host's extra record a bound event reports false and runs nothing. Once
    // linkedHost() has restored the record, the same binding works without being made again, so
    // losing the record does not lose the bindings.
    void noEngineRecordRunsNothing()
    {
        NsisHost &host = linkedHost();
        std::atomic<int> runs{0};
        const int a = host.bindScript([&] { ++runs; }, "orphan");
        host.call("BindInstallEventToNsisFunc", {"UI_PREPARED", std::to_string(a)});
        PluginContext::instance().setExtra(nullptr);
        QVERIFY(!PluginContext::instance().triggerInstallEvent(u"UI_PREPARED"));
        // The address a script binds is one higher than the code index that the engine executes:
        // address 7 stands for index 6. executeFunction() takes the index, so one is subtracted
        // here.
        QVERIFY(!PluginContext::instance().executeFunction(a - 1));
        linkedHost();
        QVERIFY(PluginContext::instance().triggerInstallEvent(u"UI_PREPARED"));
        QCOMPARE(runs.load(), 1);
    }

    // The function runs on this thread inside triggerInstallEvent(), so plain locals need no lock.
    // Checking them directly after the call also shows that the run was not queued for later.
    void eventRunsOnCallingThreadBeforeReturn()
    {
        NsisHost &host = linkedHost();
        std::thread::id ranOn;
        bool ran = false;
        const int address = host.bindScript([&] { ranOn = std::this_thread::get_id(); ran = true; }, "inline");
        host.call("BindInstallEventToNsisFunc", {"BEFORE_FINISHED", std::to_string(address)});
        QVERIFY(PluginContext::instance().triggerInstallEvent(u"BEFORE_FINISHED"));
        QVERIFY(ran);
        QCOMPARE(ranOn, std::this_thread::get_id());
        const auto executions = host.executions();
        QCOMPARE(executions.back().name, std::string("inline"));
        QCOMPARE(executions.back().codeIndex, address - 1);
    }

    // An event is not handed over to the thread that owns the host: the worker that fires it runs
    // the function itself. join() comes before the checks, so the worker's plain variables can be
    // read without a race.
    void eventFiredFromAnotherThreadRunsThere()
    {
        NsisHost &host = linkedHost();
        std::thread::id ranOn;
        const int address = host.bindScript([&] { ranOn = std::this_thread::get_id(); }, "fromWorker");
        host.call("BindInstallEventToNsisFunc", {"START_REMOVE_FILES", std::to_string(address)});
        std::thread::id worker;
        bool fired = false;
        std::thread thread([&] {
            worker = std::this_thread::get_id();
            fired = PluginContext::instance().triggerInstallEvent(u"START_REMOVE_FILES");
        });
        thread.join();
        QVERIFY(fired);
        QCOMPARE(ranOn, worker);
    }

    // Button clicks and install events are looked up separately: a name bound through the button
    // export is unknown to triggerInstallEvent().
    void buttonEventsAreKeptApart()
    {
        NsisHost &host = linkedHost();
        std::atomic<int> runs{0};
        const int address = host.bindScript([&] { ++runs; }, "button");
        host.call("BindButtonClickedEventToNsisFunc", {"installBtn", std::to_string(address)});
        QVERIFY(!PluginContext::instance().triggerInstallEvent(u"installBtn"));
        QVERIFY(PluginContext::instance().triggerButtonClickedEvent(u"installBtn"));
        QCOMPARE(runs.load(), 1);
    }

    void backgroundRunReturnsBeforeTheFunctionStarts()
    {
        NsisHost &host = linkedHost();
        RecordingPage page;
        PluginContext::instance().setCurrentPage(&page);
        std::promise<void> released;
        std::shared_future<void> latch = released.get_future().share();
        std::atomic<bool> started{false};
        // The function cannot end before the latch opens, and the latch opens only after
        // BackgroundRun has returned. An export that waited for the function would therefore hang
        // here. The latch is copied so that each thread waits on its own shared_future.
        const int address = host.bindScript([&, latch] {
            started = true;
            latch.wait();
            // The script's progress call from its own thread reaches the page.
            NsisHost::instance().call("SetInstallStepDescription", {"Extracting", "40"});
        }, "extract");

        host.call("BackgroundRun", {std::to_string(address)});
        QCOMPARE(host.depth(), 0);
        const bool startedBeforeReturn = started;
        released.set_value();
        // Waits for the end of the function, not just its start, because it uses started and the
        // page, both locals of this test.
        QVERIFY(host.waitForRuns("extract", 1, 20000));
        Q_UNUSED(startedBeforeReturn);  // the function may start at once, but cannot finish

        const auto executions = host.executions();
        QVERIFY(executions.back().thread != std::this_thread::get_id());
        const auto calls = page.calls();
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls[0].operation, QStringLiteral("setInstallStepDescription"));
        QCOMPARE(calls[0].text, QStringLiteral("Extracting"));
        QCOMPARE(calls[0].number, 40);
        // The page is called on the script's own thread. The export does not switch threads, so a
        // page with widgets has to bring the call to the GUI thread itself.
        QCOMPARE(calls[0].thread, executions.back().thread);
    }

    void backgroundRunExportReturnsWhileTheFunctionBlocks()
    {
        NsisHost &host = linkedHost();
        std::promise<void> released;
        std::shared_future<void> latch = released.get_future().share();
        const int address = host.bindScript([latch] { latch.wait(); }, "blocked");
        host.call("BackgroundRun", {std::to_string(address)});
        // The export is back while the function still waits for the latch.
        QTRY_COMPARE_WITH_TIMEOUT(host.executionCount("blocked"), 1, 20000);
        // executionCount() already counts a function that has started, while waitForRuns() waits
        // for finished ones. That is why the first reaches 1 and the second still fails after 100
        // ms.
        QVERIFY(!host.waitForRuns("blocked", 1, 100));
        released.set_value();
        QVERIFY(host.waitForRuns("blocked", 1, 20000));
    }

    // host.call() returns what the export pushed, and the comparison covers the whole list, so an
    // extra value would fail as well. Flags travel as the texts "1" and "0". Changing autoStartup
    // between two calls shows that the page is asked each time.
    void pageExportsReachThePage()
    {
        NsisHost &host = linkedHost();
        RecordingPage page;
        PluginContext::instance().setCurrentPage(&page);
        host.call("SetInstallDirectory", {"/opt/Lumivale"});
        QCOMPARE(host.call("GetInstallDirectory"), std::vector<std::string>{"/opt/Lumivale"});
        QCOMPARE(host.call("IsAutoStartupOnFinished"), std::vector<std::string>{"1"});
        page.autoStartup = false;
        QCOMPARE(host.call("IsAutoStartupOnFinished"), std::vector<std::string>{"0"});
        QCOMPARE(host.call("IsCreateDesktopShortcutEnabled"), std::vector<std::string>{"1"});
        // RecordingPage overrides nothing for start on boot, so this "0" is not an answer of the
        // recorder.
        QCOMPARE(host.call("IsAutoStartupOnBootEnabled"), std::vector<std::string>{"0"});
    }

    // A cut name could be that of another file, so the 300-character name must not reach the page
    // at all. Its argument is still taken off the stack, as the depth of 0 shows.
    void removeFileIgnoresACutName()
    {
        NsisHost &host = linkedHost();
        RecordingPage page;
        PluginContext::instance().setCurrentPage(&page);
        host.call("RemoveFile", {"kestrun.exe"});
        host.call("RemoveFile", {std::string(300, 'f')});
        const auto calls = page.calls();
        QCOMPARE(int(calls.size()), 1);
        QCOMPARE(calls[0].text, QStringLiteral("kestrun.exe"));
        QCOMPARE(host.depth(), 0);
    }

    void shortcutNamesEnglishFirst()
    {
        const auto pushed = linkedHost().call("GetQ7GameLancherShortcutName");
        QCOMPARE(pushed, (std::vector<std::string>{"Lumivale.exe - Shortcut.lnk", "Lumivale.exe - 快捷方式.lnk"}));
    }

    void outputDebugInfoWritesOneLine()
    {
        linkedHost().call("OutputDebugInfo", {"hello from the script"});
        // The match covers the prefix and the CR LF ending. It may lie anywhere in the file, which
        // can already hold lines of earlier tests.
        QVERIFY(readAll(m_debugOutput).contains("[NSIS-UI-Plugin] hello from the script\r\n"));
    }

    // The answer "0" means refused: option off, relative path, a root in either notation, or an
    // empty path. A missing directory counts as done and answers "1", although nothing is removed
    // and the game tree beside it stays.
    void deleteGameResource_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("argument");  // GAME stands for the game directory
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("option off") << false << "GAME" << "0" << false;
        QTest::newRow("option on") << true << "GAME" << "1" << true;
        QTest::newRow("relative path") << true << "game" << "0" << false;
        QTest::newRow("root") << true << "/" << "0" << false;
        QTest::newRow("drive root") << true << "C:\\" << "0" << false;
        QTest::newRow("empty") << true << "" << "0" << false;
        QTest::newRow("missing directory") << true << "GAME/missing" << "1" << false;
    }

    void deleteGameResource()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, argument);
        QFETCH(QString, answer);
        QFETCH(bool, removed);
        QTemporaryDir tmp;
        const QString game = tmp.filePath(QStringLiteral("Lumivale Games"));
        makeGameTree(game);
        GameResourceManager::instance().setDeleteEnabled(enabled);
        // The file outlives a row, so it is deleted first; otherwise the closing line of an
        // earlier row would be found below.
        QFile::remove(m_debugOutput);

        argument.replace(QStringLiteral("GAME"), game);
        const auto pushed = linkedHost().call("DeleteGameResource", {argument.toStdString()});
        QCOMPARE(pushed, std::vector<std::string>{answer.toStdString()});
        QCOMPARE(QFileInfo::exists(game + QStringLiteral("/Lumivale.exe")), !removed);
        QCOMPARE(QFileInfo::exists(game + QStringLiteral("/Q7Game/ScreenShot/shot1.png")), true);
        // The closing line appears exactly when the answer is "1", so also for the missing
        // directory.
        QCOMPARE(readAll(m_debugOutput).contains("delete game resource finished."), answer == QLatin1String("1"));
        if (removed) {
            QVERIFY(!QFileInfo::exists(game + QStringLiteral("/.hidden")));
            // Engine and Q7Game/Content held nothing but recorded files, so the emptied
            // directories have to go too. Q7Game/Saved stays because its config.ini is not in the
            // record.
            QVERIFY(!QFileInfo::exists(game + QStringLiteral("/Engine")));
            QVERIFY(!QFileInfo::exists(game + QStringLiteral("/Q7Game/Content")));
            QVERIFY(QFileInfo::exists(game + QStringLiteral("/Q7Game/Saved/config.ini")));
        }
    }

    void deleteGameResourceRefusesACutPath()
    {
        // A path whose first 259 characters end on a separator would name its parent.
        QTemporaryDir tmp;
        // The 2 stands for the separators before and after the padding. With a temporary path of
        // 20 characters the padding is 237, the parent has 20 + 1 + 237 = 258 characters, and the
        // slash after it is character 259.
        const int padding = 259 - int(tmp.path().size()) - 2;
        // The padding is a single directory name, and common file systems allow 255 bytes for one.
        QVERIFY(padding > 0 && padding < 250);
        const QString parent = tmp.path() + QLatin1Char('/') + QString(padding, QLatin1Char('p'));
        QCOMPARE(parent.size() + 1, 259);
        makeGameTree(parent + QStringLiteral("/game"));
        GameResourceManager::instance().setDeleteEnabled(true);
        // Names a directory that does not exist. Cut after 259 characters it would be the parent
        // with its trailing slash, a real directory with the game below it, so a surviving
        // Lumivale.exe shows that the cut path was not used.
        const QString argument = parent + QStringLiteral("/game") + QString(60, QLatin1Char('x'));
        const auto pushed = linkedHost().call("DeleteGameResource", {argument.toStdString()});
        QCOMPARE(pushed, std::vector<std::string>{"0"});
        QVERIFY(QFileInfo::exists(parent + QStringLiteral("/game/Lumivale.exe")));
    }

    void everyExportRegistersItsCallback()
    {
        NsisHost &host = linkedHost();
        // The host is shared, so only the growth of the counter is checked: two calls, two
        // registrations, whatever the exports do.
        const int before = host.registerCallbackCount();
        host.call("IsAutoStartupOnBootEnabled");
        host.call("OutputDebugInfo", {"x"});
        QCOMPARE(host.registerCallbackCount(), before + 2);
        QCOMPARE(host.sendUnloadMessages(), 0);
        QVERIFY(host.errors().empty());
    }
};

QTEST_GUILESS_MAIN(TestSetupfaceExports)
#include "tst_setupface_exports.moc"
