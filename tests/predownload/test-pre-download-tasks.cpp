// The task engine's side of the pre-download: the unfinished work of a stored pre-download
// merged into the update's queue, the notice shown once per pre-download, and no merge
// while the pre-download itself works on its packages.

#include "view/main-controller.h"

#include "common/ui/qml-utils.h"
#include "dialog/prompt-helper.h"
#include "game/game-pre-download.h"

#include "launcher-world.h"

#include <QtTest>

using world::LauncherWorld;
using Task = MainController::TaskType;

// Lets the task list travel through QVariant, which the "queue" column of mergeTable_data and its
// QFETCH depend on. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(QList<MainController::TaskType>)

namespace {

// Used for the stored record and for the offer in sync(), so both name the same pre-download.
const QString kPreUrl = QStringLiteral("http://127.0.0.1:9/predownload/Lumivale_win64_prod_3_4_pre.json");

// The expected queue when nothing of the pre-download is merged. HotUpdate sits at index 5, the
// place where mergeTable_data inserts the extra tasks.
const QList<Task> kFullQueue{MainController::DownLoadJson, MainController::DownLoad, MainController::CheckMd5,
                             MainController::Uncompress,   MainController::Dependency, MainController::HotUpdate};

PreZipItem zip(const QString &name, bool downloaded, bool extracted)
{
    PreZipItem item;
    item.url = QStringLiteral("http://127.0.0.1:9/files/pre/") + name;
    item.md5 = QStringLiteral("00000000000000000000000000000000");
    item.size = QStringLiteral("4");
    item.downloadfinished = downloaded;
    item.finished = extracted;
    return item;
}

} // namespace

// A test sets up the installed versions and the stored record, calls makeController(), then
// sync(), and compares the controller's queue with `started`, the list of tasks whose step was
// really run.
class TestPreDownloadTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mergeTable_data();
    void mergeTable();
    void noticeOncePerPreDownload_data();
    void noticeOncePerPreDownload();
    void noticeOfAReplacedQueueStartsNothing();
    void noMergeWhileThePreDownloadWorksOnItsPackages();

private:
    void makeController();
    // A stored record from 3 to 4 whose two packages are in the given states.
    void storeRecord(int from, bool downloaded, bool extracted);
    void sync(bool runTask = true) { controller->onSyncGameInfo(LauncherWorld::patchList(10, "4", kPreUrl), runTask); }

    // Owns the launcher environment of one test. The controller is deleted by hand in cleanup(),
    // and `preDownload` is merely borrowed from the controller's view.
    std::unique_ptr<LauncherWorld> w;
    MainController *controller = nullptr;
    PreDownload *preDownload = nullptr;
    // Filled by the recording steps of makeController(). It is not reset by sync(), so a task
    // started twice shows up as two entries.
    QList<Task> started;
};

void TestPreDownloadTasks::initTestCase()
{
    registerMainControllerTypes();
    registerPreDownloadTypes();
    qRegisterMetaType<QList<MainController::TaskType>>();
}

void TestPreDownloadTasks::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    started.clear();
    // localInfo is static and outlives a test, so it is emptied both here and in cleanup().
    PreDownload::localInfo = PreDownload::PrelocalInfo();
}

void TestPreDownloadTasks::cleanup()
{
    // Runs after a failed test too, when the controller may still be null, which delete accepts.
    // The world goes last so that the objects destroyed before it still have their environment.
    delete controller;
    controller = nullptr;
    preDownload = nullptr;
    // Carries out pending deleteLater() calls now, so that no object of this test lives on into
    // the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QMLCppUtils::instance()->closeModalDialog();
    PreDownload::localInfo = PreDownload::PrelocalInfo();
    w.reset();
}

void TestPreDownloadTasks::makeController()
{
    controller = new MainController;
    // Replaces the real steps with ones that just note their task. They never report completion,
    // so the queue stays at its first task and `started` holds one entry per start. The loop
    // relies on the enum values being contiguous from DownLoadJson to WaitingPlay.
    for (int task = MainController::DownLoadJson; task <= MainController::WaitingPlay; ++task)
        controller->setStep(Task(task), [this, task] { started.append(Task(task)); });
    MainView *view = controller->mainView();
    QVERIFY(view);
    preDownload = view->findChild<PreDownload *>();
    if (!preDownload) {
        // The window's own pre-download object, as the main window makes it.
        preDownload = new PreDownload(view);
        // Without this connection the view's signal would not reach an object created here.
        connect(view, &MainView::sigSyncPreDownloadInfo, preDownload, &PreDownload::onSyncPreDownloadInfo);
    }
}

void TestPreDownloadTasks::storeRecord(int from, bool downloaded, bool extracted)
{
    QDir().mkpath(qCommon::downloadCacheDirPath());
    PreDownload::PrelocalInfo info;
    info.jsonUrl = kPreUrl;
    info.from = from;
    info.to = 4;
    // The sum of the two packages, 4 + 4, as set in zip().
    info.size = QStringLiteral("8");
    info.targetdir = QStringLiteral("/");
    info.zips = {zip(QStringLiteral("a.7z"), downloaded, extracted), zip(QStringLiteral("b.7z"), downloaded, extracted)};
    PreDownload::saveFile(info);
    // Empties the copy in memory, so that the record can reach the controller from the file alone.
    PreDownload::localInfo = PreDownload::PrelocalInfo();
}

// The code in a row name follows from the installed state: 9 and 3 are both behind the offer (code
// 5), 9 and 4 lack the package (code 3), 10 and 3 lack the patch (code 4), and missing core
// programs give code 1 whatever the versions.
void TestPreDownloadTasks::mergeTable_data()
{
    QTest::addColumn<int>("apkVersion");     // installed package; the offer is 10
    QTest::addColumn<int>("patch");          // installed patch; the offer is 4
    QTest::addColumn<bool>("programs");      // core programs installed
    QTest::addColumn<QString>("stored");     // none, fresh, downloaded, extracted, other
    QTest::addColumn<QList<Task>>("queue");
    QTest::addColumn<bool>("cleared");

    // Two packages give two downloads and two extractions but a single MD5 check for both.
    const QList<Task> preFresh{MainController::PreZipDownload, MainController::PreZipDownload,
                               MainController::PreCheckMd5,    MainController::PreUncompress,
                               MainController::PreUncompress};
    // With both packages downloaded the two download tasks drop out, while the check stays in
    // front of the extractions.
    const QList<Task> preDownloaded{MainController::PreCheckMd5, MainController::PreUncompress,
                                    MainController::PreUncompress};
    // Inserting at 5, 6, 7, 8 and 9 keeps the order of the pre-download tasks and pushes HotUpdate
    // to the end: 6 + 5 = 11 tasks.
    QList<Task> fullWithPre = kFullQueue;
    for (int i = 0; i < preFresh.size(); ++i)
        fullWithPre.insert(5 + i, preFresh.at(i));

    QTest::newRow("code 5, nothing downloaded") << 9 << 3 << true << "fresh" << fullWithPre << false;
    QTest::newRow("code 4, all downloaded, none extracted")
        << 10 << 3 << true << "downloaded" << (preDownloaded + QList<Task>{MainController::HotUpdate}) << false;
    // Nothing is left to merge, yet the record has to stay on disk, hence `cleared` is false.
    QTest::newRow("code 4, all extracted, record not finished")
        << 10 << 3 << true << "extracted" << QList<Task>{MainController::HotUpdate} << false;
    // The record starts from patch 2 while patch 3 is installed. This is the one row where the
    // record and its package must be gone afterwards.
    QTest::newRow("code 4, from another version") << 10 << 3 << true << "other" << QList<Task>{MainController::HotUpdate}
                                                 << true;
    QTest::newRow("code 4, nothing stored") << 10 << 3 << true << "none" << QList<Task>{MainController::HotUpdate}
                                           << false;
    // Patch 4 is installed already, so the queue stays plain, and the record is neither merged nor
    // removed.
    QTest::newRow("code 3, matching record") << 9 << 4 << true << "fresh" << kFullQueue << false;
    QTest::newRow("code 1, matching record") << 10 << 3 << false << "fresh" << kFullQueue << false;
}

void TestPreDownloadTasks::mergeTable()
{
    QFETCH(int, apkVersion);
    QFETCH(int, patch);
    QFETCH(bool, programs);
    QFETCH(QString, stored);
    QFETCH(QList<Task>, queue);
    QFETCH(bool, cleared);

    if (programs)
        QVERIFY(w->installPrograms());
    w->writeProductDb(apkVersion);
    w->writeAssetVersion(patch);
    if (stored == QLatin1String("fresh"))
        storeRecord(3, false, false);
    else if (stored == QLatin1String("downloaded"))
        storeRecord(3, true, false);
    else if (stored == QLatin1String("extracted"))
        storeRecord(3, true, true);
    else if (stored == QLatin1String("other"))
        storeRecord(2, false, false);
    // Written in all rows as a witness: it may disappear just when the stale record is cleared.
    const QString package = TestEnv::writeFile(qCommon::downloadCacheDirPath() + QStringLiteral("/a.7z"), "a");
    // The notice was shown for this pre-download already.
    qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("notifyPreDownload"), QStringLiteral("3.4"));

    makeController();
    sync();
    QCOMPARE(controller->taskQueue(), queue);
    // With the notice marked as shown, the queue starts at once and stops at its first task,
    // because the recording step never completes.
    QCOMPARE(started, QList<Task>{queue.first()});
    // No packages can be read back either because the record was cleared or because none was
    // stored.
    QCOMPARE(PreDownload::readlocalFile().zips.isEmpty(), cleared || stored == QLatin1String("none"));
    QCOMPARE(QFileInfo::exists(package), !cleared);
    // The progress count is keyed by PreZipDownload even when no download is left: the
    // "downloaded" row has PreCheckMd5 but no PreZipDownload in its queue and still expects the
    // entry.
    const int preEntries = queue.contains(MainController::PreCheckMd5) || queue.contains(MainController::PreZipDownload);
    QCOMPARE(controller->taskProgressCount().contains(MainController::PreZipDownload), bool(preEntries));
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
}

void TestPreDownloadTasks::noticeOncePerPreDownload_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("ok") << true;
    QTest::newRow("close button") << false;
}

void TestPreDownloadTasks::noticeOncePerPreDownload()
{
    QFETCH(bool, accept);
    QVERIFY(w->install(10, 3));
    storeRecord(3, false, false);
    makeController();

    sync();
    // The mark is written when the notice appears, before the player answers it.
    QCOMPARE(qCommon::getConfigString(QStringLiteral("Download"), QStringLiteral("notifyPreDownload")),
             QStringLiteral("3.4"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString::fromLatin1(PromptHelper::kPromptSource));
    QCOMPARE(PromptHelper::instance()->contentString(), QStringLiteral("Pre-Download Progress Will Be Saved"));
    QCOMPARE(PromptHelper::instance()->titleString(), QStringLiteral("Notice"));
    QVERIFY(PromptHelper::instance()->okBtnShow());
    QVERIFY(!PromptHelper::instance()->cancelBtnShow());
    // The queue waits for the answer.
    QVERIFY(started.isEmpty());
    if (accept)
        emit PromptHelper::instance()->sigAccepted();
    else
        emit PromptHelper::instance()->sigRejected();
    // Closing the notice counts like accepting it: both answers start the waiting queue.
    QCOMPARE(started, QList<Task>{MainController::PreZipDownload});

    // The same pre-download again: no notice, the queue starts at once.
    QMLCppUtils::instance()->closeModalDialog();
    // Cleared so that the next comparison sees the second start alone.
    started.clear();
    sync();
    QCOMPARE(started, QList<Task>{MainController::PreZipDownload});
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
}

// The first sync() already stored the mark, so the second shows no notice and starts its queue
// directly. The late answer then belongs to a queue that was replaced, and a second entry in
// `started` would reveal that it still had an effect.
void TestPreDownloadTasks::noticeOfAReplacedQueueStartsNothing()
{
    QVERIFY(w->install(10, 3));
    storeRecord(3, false, false);
    makeController();
    sync();
    QVERIFY(started.isEmpty());
    // The player asks again before answering: the new queue starts on its own.
    sync();
    QCOMPARE(started, QList<Task>{MainController::PreZipDownload});
    emit PromptHelper::instance()->sigAccepted();
    QCOMPARE(started, QList<Task>{MainController::PreZipDownload});
}

void TestPreDownloadTasks::noMergeWhileThePreDownloadWorksOnItsPackages()
{
    QVERIFY(w->install(10, 3));
    storeRecord(3, true, false);
    qCommon::setConfigValue(QStringLiteral("Download"), QStringLiteral("notifyPreDownload"), QStringLiteral("3.4"));
    makeController();
    // storeRecord() left localInfo empty, so the record is loaded back before the pre-download is
    // put to work.
    PreDownload::localInfo = PreDownload::readlocalFile();
    preDownload->onCheckFile(PreDownload::UnzipPause);
    // Checks the precondition: if the work had ended already, the rest would not test the busy
    // case.
    QVERIFY(preDownload->isWorkingOnFiles());

    sync();
    // The downloaded packages would otherwise add a check and two extractions, as in the
    // "downloaded" row of mergeTable_data.
    QCOMPARE(controller->taskQueue(), QList<Task>{MainController::HotUpdate});
    QCOMPARE(preDownload->currentState(), PreDownload::Hide);
    QVERIFY(!PreDownload::readlocalFile().zips.isEmpty());
    // Keeps the event loop running until the work ends, so that cleanup() does not delete the
    // object in the middle of it.
    QTRY_VERIFY(!preDownload->isWorkingOnFiles());
}

QTEST_MAIN(TestPreDownloadTasks)
#include "test-pre-download-tasks.moc"
