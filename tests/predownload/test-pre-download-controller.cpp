// The pre-download button: the decision at each game-information sync, the restore of a
// stored pre-download after a restart, the progress text and the press dispatch.

#include "pre-download-fixture.h"

#include "log-capture.h"

#include "common/global-signals.h"
#include "dialog/prompt-pre-download-dialog.h"

#include <QFileInfo>
#include <QQmlComponent>
#include <QSignalSpy>

#include <limits>

using namespace preTest;

namespace {

// The two numbers before _pre are the version the package starts from and the one it leads to: 3
// and 4 here, 3 and 5 in the second address, as reasonText() shows for this form of name. The data
// rows rely on these numbers when they change the installed version.
const QString kPreUrl = QStringLiteral("http://127.0.0.1:9/predownload/Lumivale_win64_prod_3_4_pre.json");
const QString kOtherUrl = QStringLiteral("http://127.0.0.1:9/predownload/Lumivale_win64_prod_3_5_pre.json");

// The last part of the path becomes the file name in the cache directory, so zipUrl("c.7z")
// belongs to c.7z there, and to c.7z.tmp while the package is partial.
QString zipUrl(const QString &name)
{
    return QStringLiteral("http://127.0.0.1:9/files/pre/") + name;
}

} // namespace

// Qt Test runs the private slots as tests: init() and cleanup() surround each test function and
// each of its data rows, and a function ending in _data fills the table for the one it is named
// after. A new test only has to be declared among the slots.
class TestPreDownloadController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void syncDecision_data();
    void syncDecision();
    void restoreAfterRestart();
    void restoreMarksCompletePackageFound();
    void restoreWithSizesAtTheEndOfTheRange();
    void restoreAllDownloadedOneNotExtracted();
    void restoreFinished_data();
    void restoreFinished();
    void progressText_data();
    void progressText();
    void settersEmitOnlyOnChange();
    void stateChangesReachTheHub();
    void pressInIdleStates_data();
    void pressInIdleStates();
    void pressWhileDownloadingPauses();
    void pressInFailedAfterExtractionFailure_data();
    void pressInFailedAfterExtractionFailure();
    void reasonText();
    void publishedAndRegistered();

private:
    // Both are replaced for each data row, so that files, settings and context properties of one
    // row cannot decide the next. The engine is declared last and therefore also destroyed first
    // if cleanup() has not run.
    std::unique_ptr<World> world;
    std::unique_ptr<QmlContextHolder> qml;
};

void TestPreDownloadController::initTestCase()
{
    // Once per program run is enough for these two; what has to be fresh for a row is made in
    // init().
    installTelemetryCapture();
    registerPreDownloadTypes();
}

void TestPreDownloadController::init()
{
    world = std::make_unique<World>();
    qml = std::make_unique<QmlContextHolder>();
    // Done last, so that nothing recorded while the surroundings were built is counted by a test
    // that compares the whole list of events.
    clearEvents();
}

void TestPreDownloadController::cleanup()
{
    // Objects given to deleteLater() are destroyed only when their event is delivered, and a test
    // function may return without reaching an event loop. Delivering the events here destroys such
    // objects while the engine and the world they may use still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qml.reset();
    world.reset();
}

// Each row combines the offer (needShow, url), the installed version and the stored record with
// the state before the sync. A row differs from a neighbour in few values, so a failing row points
// to the condition that decides.
void TestPreDownloadController::syncDecision_data()
{
    QTest::addColumn<bool>("needShow");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("assetVersion");
    QTest::addColumn<QString>("stored");       // "none", "equal", "other"
    QTest::addColumn<int>("stateBefore");
    QTest::addColumn<int>("stateAfter");
    QTest::addColumn<QString>("hideReason");   // empty: no Unappear event
    // True when the sync must have dropped the running task, which the test sees by an emptied
    // downloadId.
    QTest::addColumn<bool>("cancelled");

    // The states are held as int because the columns are int: the type of a streamed value must
    // match its column, or Qt Test stops at an assertion.
    const int hide = PreDownload::Hide;
    const int start = PreDownload::StartDownload;
    const int failed = PreDownload::Failed;
    const int downloading = PreDownload::Downloading;
    const int pause = PreDownload::Pause;

    // The offer from 3 to 4 fits installed version 3: from equals it and to is above it. A stored
    // record for another address does not stand in the way; the button leaves Pause and makes its
    // offer again.
    QTest::newRow("offer, nothing stored") << true << kPreUrl << 3 << "none" << hide << start << "" << true;
    QTest::newRow("offer, another record stored") << true << kPreUrl << 3 << "other" << pause << start << "" << true;
    // Three offers that do not fit: version 0 means none is known, 2 differs from the from of 3,
    // and 4 is already the to of 4. The button stays hidden and the task is dropped all the same.
    QTest::newRow("no asset version") << true << kPreUrl << 0 << "none" << hide << hide << "" << true;
    QTest::newRow("from is not the installed version") << true << kPreUrl << 2 << "none" << hide << hide << "" << true;
    QTest::newRow("to not above the installed version") << true << kPreUrl << 4 << "none" << hide << hide << "" << true;
    // With needShow false the button is hidden whatever is stored; the stored record only selects
    // the reason that is sent. A record for another address gives the mismatch text, one for the
    // same address gives the text about the game version.
    QTest::newRow("not latest, another record, shown")
        << false << kPreUrl << 3 << "other" << downloading << hide << "online config not match local config" << true;
    QTest::newRow("not latest, stored record, downloading")
        << false << kPreUrl << 3 << "equal" << downloading << hide << "game version is not latest" << true;
    // The same case as the row before, but nothing was on screen, so no disappearance is reported.
    // The task is still dropped.
    QTest::newRow("not latest, stored record, hidden") << false << kPreUrl << 3 << "equal" << hide << hide << "" << true;
    // An empty address with nothing stored hides the button but leaves downloadId as it was,
    // unlike the rows with needShow false.
    QTest::newRow("no url, nothing stored, failed")
        << true << "" << 3 << "none" << failed << hide << "Pre Download Off And no running task." << false;
    QTest::newRow("no url, nothing stored, hidden") << true << "" << 3 << "none" << hide << hide << "" << false;
    // The offer is the one already stored, so a sync in the middle of a download must change
    // neither the state nor the task. A failed state is kept too, and the user can still press to
    // try again.
    QTest::newRow("stored record, running state kept") << true << kPreUrl << 3 << "equal" << downloading << downloading
                                                       << "" << false;
    QTest::newRow("stored record, failed kept") << true << kPreUrl << 3 << "equal" << failed << failed << "" << false;
}

void TestPreDownloadController::syncDecision()
{
    QFETCH(bool, needShow);
    QFETCH(QString, url);
    QFETCH(int, assetVersion);
    QFETCH(QString, stored);
    QFETCH(int, stateBefore);
    QFETCH(int, stateAfter);
    QFETCH(QString, hideReason);
    QFETCH(bool, cancelled);

    world->setAssetVersion(assetVersion);
    // saveFile() does not create the directory; without this the record would exist only in memory
    // and the file comparison below would prove nothing.
    QDir().mkpath(world->cacheDir());
    if (stored == QLatin1String("equal"))
        PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1"), zip(zipUrl("b.7z"), "1")}));
    else if (stored == QLatin1String("other"))
        PreDownload::saveFile(record(kOtherUrl, 3, 5, {zip(zipUrl("a.7z"), "1")}));
    const QByteArray fileBefore = readAll(world->dbPath());

    PreDownload controller;
    controller.setCurrentState(PreDownload::Status(stateBefore));
    // An invented id is enough, since the test asks only whether the controller empties it. State
    // and id are set before clearEvents(), so that events caused by this preparation are not taken
    // for those of the sync.
    controller.downloadId = QStringLiteral("task-that-runs");
    clearEvents();

    controller.onSyncPreDownloadInfo(needShow, gameInfo(url, 3));

    QCOMPARE(int(controller.currentState()), stateAfter);
    QCOMPARE(controller.preJsonUrl, url);
    QCOMPARE(controller.downloadId.isEmpty(), cancelled);
    // The record on disk is replaced only when a new description has been fetched.
    QCOMPARE(readAll(world->dbPath()), fileBefore);
    if (hideReason.isEmpty()) {
        // Events arrive with a delay, so an immediate look would pass even if one were on its way.
        // The wait gives an unwanted event time to show up.
        QTest::qWait(200);
        QVERIFY(lastEvent(QStringLiteral("endpredownload")).isEmpty());
    } else {
        QTRY_VERIFY(!lastEvent(QStringLiteral("endpredownload")).isEmpty());
        const QJsonObject event = lastEvent(QStringLiteral("endpredownload"));
        QCOMPARE(event.value(QStringLiteral("actiontype")).toString(), QStringLiteral("unappear"));
        QCOMPARE(reasonOf(event), hideReason);
    }
}

// A new controller plays the part of the restarted program: it has to find state and progress from
// the record and the files in the cache, without any download having run in it. Two packages are
// complete and the third is partial, which must give Pause.
void TestPreDownloadController::restoreAfterRestart()
{
    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    PreDownload::saveFile(record(kPreUrl, 3, 4,
                                 {zip(zipUrl("a.7z"), "100", true), zip(zipUrl("b.7z"), "200", true),
                                  zip(zipUrl("c.7z"), "700")}));
    // For a partial package the real length of the .tmp file counts, here 12345 bytes, and not the
    // 700 KiB that the record names as its full size.
    TestEnv::writeFile(world->cacheDir() + QStringLiteral("/c.7z.tmp"), QByteArray(12345, 'x'));

    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, 3));

    QCOMPARE(controller.currentState(), PreDownload::Pause);
    // Record sizes are in KiB, files in bytes. Done is 300 * 1024 + 12345 = 319545, the total
    // 1024000, and the ratio 0.31205 is cut to three decimals. Cutting instead of rounding keeps
    // an unfinished download from reaching 100%.
    const qint64 done = (100 + 200) * 1024 + 12345;
    const qint64 total = 1000 * 1024;
    const double expected = std::floor(double(done) / double(total) * 1000.0) / 1000.0;
    QCOMPARE(controller.progressValue(), expected);   // 0.312, not rounded up to 0.313
    QCOMPARE(controller.progressValueText(), QStringLiteral("31.2%"));
    QCOMPARE(controller.remainingSize(),
             QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(done, 0), qCommon::formatByteSize(total, 0)));
}

// Covers a stop between the end of a download and the saving of its mark: b.7z lies in the cache
// with its full 2 KiB = 2048 bytes while the record still calls it not downloaded. The restore
// must mark b.7z and leave c.7z, which has no file, unmarked.
void TestPreDownloadController::restoreMarksCompletePackageFound()
{
    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1", true), zip(zipUrl("b.7z"), "2"),
                                                zip(zipUrl("c.7z"), "3")}));
    TestEnv::writeFile(world->cacheDir() + QStringLiteral("/b.7z"), QByteArray(2048, 'b'));

    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, 3));

    QCOMPARE(controller.currentState(), PreDownload::Pause);
    // Read from the disk again, because the mark must have been saved and not just set in memory;
    // otherwise the next start would have to find it anew.
    const PreDownload::PrelocalInfo saved = PreDownload::readlocalFile();
    QVERIFY(saved.zips.at(1).downloadfinished);
    QVERIFY(!saved.zips.at(2).downloadfinished);
    // a.7z and the newly found b.7z count: 1024 + 2048 of 6144 bytes, which is 0.5.
    QCOMPARE(controller.progressValue(), std::floor((1024.0 + 2048.0) / (6 * 1024.0) * 1000.0) / 1000.0);
}

// A record whose package size is the largest the text can hold: the sums of the restored
// progress stop at the end of the 64-bit range instead of overflowing.
void TestPreDownloadController::restoreWithSizesAtTheEndOfTheRange()
{
    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    // This size multiplied by 1024 is far beyond 64 bits, and the 700 KiB of the second package
    // are added to the total on top of it.
    PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "9223372036854775807", true),
                                                zip(zipUrl("b.7z"), "700")}));

    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, 3));

    QCOMPARE(controller.currentState(), PreDownload::Pause);
    const qint64 max = std::numeric_limits<qint64>::max();
    QCOMPARE(controller.remainingSize(),
             QStringLiteral("%1 / %2").arg(qCommon::formatByteSize(max, 0), qCommon::formatByteSize(max, 0)));
    // Only the range is checked. Both sums stand at the same limit, so the quotient says nothing
    // about the true progress, but it must remain a usable fraction.
    QVERIFY(controller.progressValue() >= 0.0 && controller.progressValue() <= 1.0);
}

// When everything is downloaded, the extraction marks decide. One package not yet extracted gives
// UnzipPause, and the progress is held at 0.999 although 3 of 3 KiB are present: 100% is kept for
// a finished pre-download.
void TestPreDownloadController::restoreAllDownloadedOneNotExtracted()
{
    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1", true, true), zip(zipUrl("b.7z"), "2", true)}));

    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, 3));
    QCOMPARE(controller.currentState(), PreDownload::UnzipPause);
    QCOMPARE(controller.progressValue(), 0.999);
    QCOMPARE(controller.progressValueText(), QStringLiteral("99.9%"));

    // Every package extracted while the record was not finished yet: finished now.
    PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1", true, true), zip(zipUrl("b.7z"), "2", true, true)}));
    PreDownload again;
    again.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, 3));
    QCOMPARE(again.currentState(), PreDownload::Finished);
    // The restore also writes the finished mark back to the file, so that the next start takes the
    // path tested in restoreFinished().
    QVERIFY(PreDownload::readlocalFile().isFinished);
}

// The record leads to version 4. While the sync names version 3 it remains Finished; once the sync
// names 4, the package has served its purpose, the record is emptied and the button hides. The
// installed asset version is 3 in both rows, so the version in the sync alone makes the
// difference.
void TestPreDownloadController::restoreFinished_data()
{
    QTest::addColumn<int>("hotfixVersion");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("cleared");

    QTest::newRow("next version still ahead") << 3 << int(PreDownload::Finished) << false;
    QTest::newRow("released and installed") << 4 << int(PreDownload::Hide) << true;
}

void TestPreDownloadController::restoreFinished()
{
    QFETCH(int, hotfixVersion);
    QFETCH(int, state);
    QFETCH(bool, cleared);

    world->setAssetVersion(3);
    QDir().mkpath(world->cacheDir());
    auto info = record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1", true, true)});
    // Set by hand because record() builds records that are not finished.
    info.isFinished = true;
    PreDownload::saveFile(info);

    PreDownload controller;
    controller.onSyncPreDownloadInfo(true, gameInfo(kPreUrl, hotfixVersion));
    QCOMPARE(int(controller.currentState()), state);
    QCOMPARE(PreDownload::readlocalFile().zips.isEmpty(), cleared);
}

// The text has one decimal below the whole (0.425 gives 42.5%), but none at 1.0, and values above
// 1.0 are shown as 100%.
void TestPreDownloadController::progressText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.0%";
    QTest::newRow("part") << 0.425 << "42.5%";
    QTest::newRow("almost") << 0.999 << "99.9%";
    QTest::newRow("whole") << 1.0 << "100%";
    QTest::newRow("above") << 1.2 << "100%";
}

void TestPreDownloadController::progressText()
{
    QFETCH(double, value);
    PreDownload controller;
    // The setter ignores a value equal to the present one, and a new controller starts at 0.0.
    // Without this step the row "zero" would only see the initial text and never the conversion.
    controller.setProgressValue(0.5);
    controller.setProgressValue(value);
    QTEST(controller.progressValueText(), "text");
}

void TestPreDownloadController::settersEmitOnlyOnChange()
{
    PreDownload controller;
    QSignalSpy progress(&controller, &PreDownload::progressValueChanged);
    QSignalSpy text(&controller, &PreDownload::errorMsgChanged);
    QSignalSpy state(&controller, &PreDownload::currentStateChanged);
    // These are the values a new controller already has, so none of the three setters may emit.
    controller.setProgressValue(0.0);
    controller.setErrorMsg(QString());
    controller.setCurrentState(PreDownload::Hide);
    QCOMPARE(progress.count(), 0);
    QCOMPARE(text.count(), 0);
    QCOMPARE(state.count(), 0);
    // The setter compares with the old value, and a comparison with NaN fails even for NaN. Hence
    // the second call counts as a change as well.
    controller.setProgressValue(std::nan(""));
    controller.setProgressValue(std::nan(""));
    QCOMPARE(progress.count(), 2);   // NaN is never equal to itself
}

void TestPreDownloadController::stateChangesReachTheHub()
{
    PreDownload controller;
    // The spy listens to the shared signal object instead of the controller, since that is where
    // parts of the program without a pointer to the controller hear of a state change.
    QSignalSpy hub(GlobalSignals::instance(), &GlobalSignals::sigCheckDelBtn);
    controller.setProgressValue(0.5);
    controller.setDownloadSpeed(QStringLiteral("1.00MB/s"));
    controller.setErrorMsg(QStringLiteral("old failure"));

    // Entering Failed must keep the message, because this is the state in which the user reads it.
    controller.setCurrentState(PreDownload::Failed);
    QCOMPARE(hub.count(), 1);
    QCOMPARE(controller.errorMsg(), QStringLiteral("old failure"));

    // Returning to the offer starts afresh: progress, speed and message of the earlier attempt are
    // removed by the state change itself, so callers need not reset them.
    controller.setCurrentState(PreDownload::StartDownload);
    QCOMPARE(hub.count(), 2);
    QCOMPARE(controller.progressValue(), 0.0);
    QCOMPARE(controller.progressValueText(), QStringLiteral("0.0%"));
    QCOMPARE(controller.downloadSpeed(), QStringLiteral("-"));
    QVERIFY(controller.errorMsg().isEmpty());
}

// In these states a press has nothing to start or stop. During Unzipping in particular it must not
// disturb the work on the files.
void TestPreDownloadController::pressInIdleStates_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("hidden") << int(PreDownload::Hide);
    QTest::newRow("finished") << int(PreDownload::Finished);
    QTest::newRow("checking or extracting") << int(PreDownload::Unzipping);
}

void TestPreDownloadController::pressInIdleStates()
{
    QFETCH(int, state);
    PreDownload controller;
    controller.setCurrentState(PreDownload::Status(state));
    clearEvents();
    controller.onPreBtnClicked();
    QCOMPARE(int(controller.currentState()), state);
    QVERIFY(controller.canDownloadJson);
    // The comparison succeeds as soon as the click event is there. The wait and the second count
    // after it catch a further event that comes late.
    QTRY_COMPARE(eventKeys(), QStringList{QStringLiteral("clickpredownloadbutton/click/")});
    QTest::qWait(100);
    QCOMPARE(eventKeys().size(), 1);
}

// A press during a download must stop the task and leave no id behind. Three events are expected
// in exactly this order: the press, the pause, and the end of the task with "User Pause" as its
// reason.
void TestPreDownloadController::pressWhileDownloadingPauses()
{
    PreDownload controller;
    controller.setCurrentState(PreDownload::Downloading);
    controller.downloadId = QStringLiteral("task-1");
    clearEvents();
    controller.onPreBtnClicked();
    QCOMPARE(controller.currentState(), PreDownload::Pause);
    QVERIFY(controller.downloadId.isEmpty());
    QTRY_COMPARE(eventKeys(), QStringList({QStringLiteral("clickpredownloadbutton/click/"),
                                           QStringLiteral("pausepredownload/click/"),
                                           QStringLiteral("endpredownload/router/0")}));
    QCOMPARE(reasonOf(lastEvent(QStringLiteral("endpredownload"))), QStringLiteral("User Pause"));
}

void TestPreDownloadController::pressInFailedAfterExtractionFailure_data()
{
    QTest::addColumn<bool>("allDownloaded");
    QTest::addColumn<int>("expected");

    // Everything still downloaded: the check and extraction are repeated.
    QTest::newRow("packages in place") << true << int(PreDownload::Unzipping);
    // A package was sent back to be downloaded: the description is fetched again (it has
    // no address here, so the button goes back to its offer) instead of a check that
    // cannot succeed.
    QTest::newRow("a package to download again") << false << int(PreDownload::StartDownload);
}

void TestPreDownloadController::pressInFailedAfterExtractionFailure()
{
    QFETCH(bool, allDownloaded);
    QFETCH(int, expected);
    QDir().mkpath(world->cacheDir());
    PreDownload::saveFile(record(kPreUrl, 3, 4, {zip(zipUrl("a.7z"), "1", true), zip(zipUrl("b.7z"), "1", allDownloaded)}));
    PreDownload controller;
    controller.setCurrentState(PreDownload::Failed);
    // Together with Failed this is what an unsuccessful extraction leaves behind. It makes the
    // press look at the download marks instead of simply beginning a new download.
    controller.repeatUnzip = true;
    controller.onPreBtnClicked();
    // Checked straight after the press, before the event loop runs: this is the state the press
    // itself chooses.
    QCOMPARE(int(controller.currentState()), expected);
    // The work on the files goes on in the background. Waiting for its end gives the final state,
    // and also keeps the controller alive until the work is over.
    QTRY_VERIFY(!controller.isWorkingOnFiles());
    // Neither package was written to the cache in this test, so the repeated check cannot succeed
    // and ends in Failed again. The other row has no file work and stays at its offer.
    QTRY_COMPARE(controller.currentState(), allDownloaded ? PreDownload::Failed : PreDownload::StartDownload);
}

// The reason sets two version pairs side by side: local comes from the stored record, online from
// the numbers in preJsonUrl. Without a text the member "reason" is left out entirely and is not
// sent empty.
void TestPreDownloadController::reasonText()
{
    PreDownload controller;
    controller.preJsonUrl = QStringLiteral("http://h/Lumivale_win64_prod_3_4_pre.json");
    PreDownload::localInfo = record(QStringLiteral("u"), 2, 3, {});
    QCOMPARE(controller.reportReasonText(QString()),
             QStringLiteral("{\"local\":{\"from\":2,\"to\":3},\"online\":{\"from\":3,\"to\":4}}"));
    QCOMPARE(controller.reportReasonText(QStringLiteral("why")),
             QStringLiteral("{\"local\":{\"from\":2,\"to\":3},\"online\":{\"from\":3,\"to\":4},\"reason\":\"why\"}"));
}

void TestPreDownloadController::publishedAndRegistered()
{
    PreDownload controller;
    // Nothing but the constructor has run, so it must have set the property itself. The engine
    // made in init() has to exist by then.
    QCOMPARE(qml->engine->rootContext()->contextProperty(QStringLiteral("preDownload")).value<QObject *>(),
             &controller);
    QCOMPARE(controller.promptSpaceDialog().value<QObject *>(), controller.promptDialog);
    // As a child, the dialog is destroyed with the controller and needs no delete of its own.
    QCOMPARE(controller.promptDialog->parent(), &controller);

    // QML reads the enum, but cannot make a second object that would take over the property.
    QQmlComponent component(qml->engine.get());
    component.setData("import QtQuick 2.15\nimport com.ui 1.0\nQtObject { property int finished: PreDownload.Finished;"
                      " property int state: preDownload.currentState }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // The pages see these states as plain numbers: 7 is Finished and 0 is Hide, the state of a new
    // controller. Inserting a state before the end of the enum would shift them and fail here.
    QCOMPARE(object->property("finished").toInt(), 7);
    QCOMPARE(object->property("state").toInt(), 0);

    QQmlComponent creating(qml->engine.get());
    creating.setData("import QtQuick 2.15\nimport com.ui 1.0\nPreDownload {}", QUrl());
    // create() returns null when the type cannot be made in QML, and that failure is the expected
    // result.
    QVERIFY(!creating.create());
}

// The macro supplies main(). The .moc file is included after it because the class with Q_OBJECT
// stands in a source file and not in a header.
QTEST_MAIN(TestPreDownloadController)
#include "test-pre-download-controller.moc"
