// The pre-download steps against the stand-in operator service: real packages made with
// 7za, real downloads with ranges, the MD5 check on the thread pool and real extraction.

#include "pre-download-fixture.h"

#include "log-capture.h"

#include "dialog/prompt-pre-download-dialog.h"

#include "operator-service.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace preTest;

namespace {

const QString kDescriptionName = QStringLiteral("Lumivale_win64_prod_3_4_pre.json");
const QString kDescriptionPath = QStringLiteral("/predownload/") + kDescriptionName;
const QString kPakA = QStringLiteral("Q7Game/Content/Paks/pak_a.pak");
const QString kPakB = QStringLiteral("Q7Game/Content/Paks/pak_b.pak");
const QString kNote = QStringLiteral("Q7Game/Binaries/next.txt");

// Records the order of the controller's changes that matter to the page.
class Recorder : public QObject
{
public:
    // State and animation changes go into one list, so a test can compare their positions and not
    // just whether they happened.
    explicit Recorder(PreDownload *controller)
    {
        connect(controller, &PreDownload::currentStateChanged, this,
                [this, controller] { changes << QStringLiteral("state:%1").arg(int(controller->currentState())); });
        connect(controller, &PreDownload::runFinishedAniChanged, this, [this, controller] {
            changes << QStringLiteral("ani:%1").arg(controller->runFinishedAni() ? 1 : 0);
        });
        // Values signalled in other states are left out, as happyChain demands that the recorded
        // ones never fall.
        connect(controller, &PreDownload::progressValueChanged, this, [this, controller] {
            if (controller->currentState() == PreDownload::Downloading)
                progress << controller->progressValue();
        });
    }
    QStringList changes;
    QList<double> progress;
};

} // namespace

// The archives and the service are made once and shared; the world and the QML context are new for
// each test. A test usually changes what the service answers, gets a controller from
// offeredController(), presses and accepts, waits for a lasting state, and then compares the
// stored record, the files, the request counts and the telemetry.
class TestPreDownloadSteps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void happyChain();
    void pauseAndContinueResumesThePartialFile();
    void anotherRecordAnnouncedWhileDownloading();
    void unusableDescription_data();
    void unusableDescription();
    void downloadFailure_data();
    void downloadFailure();
    void md5MismatchIsDownloadedAgain();
    void extractionFailureRetriesFromTheCheck();
    void missingPackageAfterExtractionFailureIsDownloadedAgain();
    void declinedSpaceQuestionClearsEverything();
    void spaceQuestion_data();
    void spaceQuestion();
    void targetDirLeavingTheGameIsRefused();
    void pressWhileDescriptionOutstanding();
    void syncDuringExtractionLetsItFinish();

private:
    void announce(const QJsonObject &spec);
    QJsonObject description(const QJsonObject &overrides = QJsonObject()) const;
    QString descriptionUrl() const { return service->url(kDescriptionPath); }
    // A controller showing the offer, as after a sync of the current game.
    std::unique_ptr<PreDownload> offeredController();
    // Press, wait for the space question and accept it.
    void pressAndAccept(PreDownload *controller);
    int requestCount(const QString &path) { return service->requests(path).size(); }
    // Returns false on timeout instead of failing, so the caller has to wrap it in QVERIFY.
    bool waitForState(PreDownload *controller, PreDownload::Status state, int timeoutMs = 30000);

    QTemporaryDir files;
    QByteArray pakA = randomBytes(300 * 1024, 11);
    // Random content keeps the archives close to these sizes, about 300 and 600 KiB, which the
    // slowed downloads and the "too little" space row count on.
    QByteArray pakB = randomBytes(600 * 1024, 12);
    QByteArray note = QByteArrayLiteral("next version\n");
    std::unique_ptr<OperatorService> service;
    std::unique_ptr<World> world;
    std::unique_ptr<QmlContextHolder> qml;
};

void TestPreDownloadSteps::initTestCase()
{
    // When a check in initTestCase() fails, Qt Test skips all the tests of the class.
    QVERIFY2(!sevenZip().isEmpty(), "7za is needed");
    installTelemetryCapture();
    registerPreDownloadTypes();
    QVERIFY(!makeArchive(files.path() + QStringLiteral("/pre/a.7z"), {{kPakA, pakA}}).isEmpty());
    QVERIFY(!makeArchive(files.path() + QStringLiteral("/pre/b.7z"), {{kPakB, pakB}, {kNote, note}}).isEmpty());
    service = std::make_unique<OperatorService>(files.path());
    QVERIFY(service->isRunning());
}

void TestPreDownloadSteps::init()
{
    world = std::make_unique<World>();
    world->setAssetVersion(3);
    qml = std::make_unique<QmlContextHolder>();
    // The reset empties the request log, so the counts in the tests are absolute. It has to come
    // before announce(), and the events are cleared last so that a test starts with none from the
    // setup.
    QVERIFY(service->reset());
    announce(description());
    clearEvents();
}

void TestPreDownloadSteps::cleanup()
{
    // The test's own controller is gone by now, but objects handed to deleteLater() wait for an
    // event loop. They are destroyed here, while the QML context and the world still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    qml.reset();
    world.reset();
}

QJsonObject TestPreDownloadSteps::description(const QJsonObject &overrides) const
{
    QJsonObject spec{{"name", kDescriptionName},
                     {"from", 3},
                     {"to", 4},
                     {"targetdir", "/"},
                     {"zips", QJsonArray{QJsonObject{{"file", "pre/a.7z"}}, QJsonObject{{"file", "pre/b.7z"}}}}};
    // An override replaces the whole value of a top-level key, nothing is merged deeper: {"zips":
    // []} leaves no packages at all, while name, from, to and targetdir stay.
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        spec.insert(it.key(), it.value());
    return spec;
}

void TestPreDownloadSteps::announce(const QJsonObject &spec)
{
    const QJsonObject state{{"predownload", spec}};
    // A failed QCOMPARE returns from this helper only; the calling test is marked as failed but
    // runs on.
    QCOMPARE(service->exchange("POST", QStringLiteral("/__control/state"), QJsonDocument(state).toJson()), 200);
}

std::unique_ptr<PreDownload> TestPreDownloadSteps::offeredController()
{
    auto controller = std::make_unique<PreDownload>();
    // Version 3 equals the world's asset version and the description's "from", which makes this an
    // offer for the installed game. The controller is then in StartDownload.
    controller->onSyncPreDownloadInfo(true, gameInfo(descriptionUrl(), 3));
    return controller;
}

void TestPreDownloadSteps::pressAndAccept(PreDownload *controller)
{
    // The press only fetches the description. The question appears once that has arrived, and the
    // downloads start with onAccepted(), so the wait between the two can't be dropped.
    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    controller->promptDialog->onAccepted();
}

bool TestPreDownloadSteps::waitForState(PreDownload *controller, PreDownload::Status state, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // qWait() runs the event loop, without which no download or check result would arrive. A state
    // shorter than the 20 ms step can be missed, so wait for lasting ones such as Finished or
    // Failed. If the state is already the wanted one, it returns at once.
    while (controller->currentState() != state && timer.elapsed() < timeoutMs)
        QTest::qWait(20);
    return controller->currentState() == state;
}

void TestPreDownloadSteps::happyChain()
{
    auto controller = offeredController();
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);
    Recorder recorder(controller.get());

    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    // The record is stored as soon as the description is in.
    const PreDownload::PrelocalInfo stored = PreDownload::readlocalFile();
    QCOMPARE(stored.zips.size(), 2);
    QCOMPARE(stored.jsonUrl, descriptionUrl());
    // The digest in the record comes from the service's description and has to be that of the
    // archive itself, not of the files packed in it.
    QCOMPARE(stored.zips.at(0).md5, md5Of(readAll(files.path() + QStringLiteral("/pre/a.7z"))));
    // The record's size counts KiB and is formatted with 1; the free space, a count of bytes, is
    // formatted with 0 in spaceQuestion().
    QCOMPARE(controller->promptDialog->diskNeedSpace(), qCommon::formatByteSize(stored.size.toLongLong(), 1));
    // Asking the question leaves the state alone; only the answer moves it.
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);

    controller->promptDialog->onAccepted();
    QVERIFY(waitForState(controller.get(), PreDownload::Finished));

    // Extracted into the game directory, packages gone, the record finished.
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakA), pakA);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakB), pakB);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kNote), note);
    // The packages are removed after extraction, so the cache doesn't go on holding a second copy
    // of the game files.
    QVERIFY(!QFileInfo::exists(world->cacheDir() + QStringLiteral("/a.7z")));
    QVERIFY(!QFileInfo::exists(world->cacheDir() + QStringLiteral("/b.7z")));
    const PreDownload::PrelocalInfo finished = PreDownload::readlocalFile();
    // The record has its own flag besides two for each package: downloadfinished for the fetched
    // archive and finished for the extracted one.
    QVERIFY(finished.isFinished);
    for (const PreZipItem &item : finished.zips)
        QVERIFY(item.downloadfinished && item.finished);

    // The completion animation is asked for before the state says finished.
    const int ani = recorder.changes.indexOf(QStringLiteral("ani:1"));
    // indexOf() gives -1 when the entry is missing, and -1 + 1 would then match a Finished state
    // at position 0.
    QVERIFY(ani >= 0);
    // Exactly the next entry: no other recorded change may come between the animation and the
    // state.
    QCOMPARE(recorder.changes.indexOf(QStringLiteral("state:%1").arg(int(PreDownload::Finished))), ani + 1);
    QCOMPARE(controller->progressValueText(), QStringLiteral("100%"));

    // Progress over both packages never steps back: the second continues from the first.
    QVERIFY(recorder.progress.size() >= 2);
    for (int i = 1; i < recorder.progress.size(); ++i)
        QVERIFY2(recorder.progress.at(i) >= recorder.progress.at(i - 1), qPrintable(QString::number(i)));
    // With packages of 300 and 600 KiB the first share is 300 / 900, about 0.333. A last value
    // above it proves that progress went on into the second package and did not stop at the first.
    const double firstShare = double(stored.zips.at(0).size.toLongLong()) / double(stored.size.toLongLong());
    QVERIFY(recorder.progress.last() > firstShare);

    // Telemetry may arrive after the state has changed. The keys are read only once the end event
    // is there, since it has to be the last of them.
    QTRY_VERIFY(!lastEvent(QStringLiteral("endpredownload")).isEmpty());
    const QStringList keys = eventKeys();
    QCOMPARE(keys.count(QStringLiteral("startpredownload/router/1")), 2);
    QCOMPARE(keys.last(), QStringLiteral("endpredownload/router/1"));
    QCOMPARE(requestCount(QStringLiteral("/files/pre/a.7z")), 1);
    QCOMPARE(requestCount(QStringLiteral("/files/pre/b.7z")), 1);
}

void TestPreDownloadSteps::pauseAndContinueResumesThePartialFile()
{
    // The first package comes at full speed and only b is slowed, so the pause falls after a is
    // stored and in the middle of b.
    QVERIFY(service->script({{"method", "GET"}, {"path", "/files/pre/b.7z"}, {"rate", 100000}}));
    auto controller = offeredController();
    pressAndAccept(controller.get());
    const QString partial = world->cacheDir() + QStringLiteral("/b.7z.tmp");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(partial).size() > 64 * 1024, 20000);
    QCOMPARE(controller->currentState(), PreDownload::Downloading);

    // From here on only the events of the pause and the continuation are collected.
    clearEvents();
    // The same button pauses while downloading and continues while paused; the state changes
    // within the call.
    controller->onPreBtnClicked();
    QCOMPARE(controller->currentState(), PreDownload::Pause);
    QTRY_COMPARE(controller->downloadSpeed(), QStringLiteral("-"));
    // Gives a late answer of the cancelled download time to arrive, so that a failure wrongly made
    // of it would show below.
    QTest::qWait(300);
    // A cancelled download is no failure: no dialog, the state stays.
    QCOMPARE(controller->currentState(), PreDownload::Pause);
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
    QVERIFY(QFileInfo::exists(partial));
    QVERIFY(PreDownload::readlocalFile().zips.at(0).downloadfinished);

    // Empties the request log, so that the single request for b and the zero for a belong to the
    // continuation.
    QVERIFY(service->reset());
    announce(description());
    // Counts from here, after the first question was answered: continuing must not ask about space
    // again.
    QSignalSpy asked(controller->promptDialog, &PromptPreDownloadDialog::showDialogChanged);
    controller->onPreBtnClicked();
    QCOMPARE(controller->currentState(), PreDownload::Downloading);
    QVERIFY(waitForState(controller.get(), PreDownload::Finished));
    QCOMPARE(asked.count(), 0);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakB), pakB);

    // The continuation asked for the rest of the partial file only, and nothing of a.
    const QJsonArray requests = service->requests(QStringLiteral("/files/pre/b.7z"));
    QCOMPARE(requests.size(), 1);
    // The exact offset isn't compared, as the size of the partial file was not noted after the
    // pause; a Range header alone shows that b was not started over.
    QVERIFY(OperatorService::header(requests.first().toObject(), QStringLiteral("Range")).startsWith("bytes="));
    QCOMPARE(requestCount(QStringLiteral("/files/pre/a.7z")), 0);
    QTRY_VERIFY(eventKeys().contains(QStringLiteral("continuepredownload/click/")));
    QVERIFY(eventKeys().contains(QStringLiteral("pausepredownload/click/")));
}

void TestPreDownloadSteps::anotherRecordAnnouncedWhileDownloading()
{
    // Slowed so that the first package is still on its way when the other record is announced.
    QVERIFY(service->script({{"method", "GET"}, {"path", "/files/pre/a.7z"}, {"rate", 50000}}));
    auto controller = offeredController();
    pressAndAccept(controller.get());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(world->cacheDir() + QStringLiteral("/a.7z.tmp")).size() > 0, 20000);

    const QString next = service->url(QStringLiteral("/predownload/Lumivale_win64_prod_3_5_pre.json"));
    // Only the address differs, the game version stays 3. That is enough to drop the running
    // download and offer the new record from the start, without fetching its description yet.
    controller->onSyncPreDownloadInfo(true, gameInfo(next, 3));
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);
    // With the id gone, the old download no longer belongs to the controller when its end is
    // reported.
    QVERIFY(controller->downloadId.isEmpty());
    QTRY_COMPARE(controller->downloadSpeed(), QStringLiteral("-"));
    // The cancelled download may still report its end in this time; it must not turn the new offer
    // into Failed.
    QTest::qWait(300);
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);
    QVERIFY(QMLCppUtils::instance()->modalDialogSource().isEmpty());
}

void TestPreDownloadSteps::unusableDescription_data()
{
    QTest::addColumn<QJsonObject>("script");     // empty: none
    QTest::addColumn<QJsonObject>("overrides");  // over the description
    // The text of the answer is shown when it arrived but holds no usable description. A failed
    // request and an unusable package name give the fixed text instead.
    QTest::addColumn<bool>("bodyShown");         // else "Data format error"

    QTest::newRow("service error") << QJsonObject{{"method", "GET"}, {"path", kDescriptionPath}, {"status", 500},
                                                  {"raw", "server error"}}
                                   << QJsonObject() << false;
    // Valid JSON, but an array where an object is needed.
    QTest::newRow("no json object") << QJsonObject{{"method", "GET"}, {"path", kDescriptionPath}, {"raw", "[1,2]"}}
                                    << QJsonObject() << true;
    QTest::newRow("no packages") << QJsonObject() << QJsonObject{{"zips", QJsonArray()}} << true;
    // The escaped slashes don't split the URL, so its last part is "..%2F..%2Fescape.7z", which
    // decodes to "../../escape.7z": a file two levels above the cache.
    QTest::newRow("package name leaving the cache")
        << QJsonObject()
        << QJsonObject{{"zips", QJsonArray{QJsonObject{{"file", "pre/a.7z"}, {"url", "${FILES}/pre/..%2F..%2Fescape.7z"}}}}}
        << false;
    // Decodes to "..", which is the parent directory and no file name at all.
    QTest::newRow("package named dot dot")
        << QJsonObject() << QJsonObject{{"zips", QJsonArray{QJsonObject{{"file", "pre/a.7z"}, {"url", "${FILES}/%2E%2E"}}}}}
        << false;
}

void TestPreDownloadSteps::unusableDescription()
{
    QFETCH(QJsonObject, script);
    QFETCH(QJsonObject, overrides);
    QFETCH(bool, bodyShown);
    if (!script.isEmpty())
        QVERIFY(service->script(script));
    // Replaces the description that init() announced.
    announce(description(overrides));

    auto controller = offeredController();
    QSignalSpy toast(QMLCppUtils::instance(), &QMLCppUtils::sigShowToast);
    controller->onPreBtnClicked();
    QVERIFY(waitForState(controller.get(), PreDownload::Failed, 15000));

    QByteArray body;
    // The service adds values such as the digests to the description, so the expected text is
    // fetched from it and not written out here. The scripts in the table have no "times" limit and
    // answer this request as well.
    service->exchange("GET", kDescriptionPath, QByteArray(), &body);
    const QString expected = bodyShown ? QString::fromUtf8(body) : QStringLiteral("Data format error");
    QCOMPARE(controller->errorMsg(), expected);
    // One toast for one failure, with the same text as errorMsg().
    QCOMPARE(toast.count(), 1);
    QCOMPARE(toast.first().at(0).toString(), expected);
    QCOMPARE(toast.first().at(1).toInt(), 2000);
    QVERIFY(!controller->promptDialog->showDialog());
    // If this stayed false after a failure, the next press would be dropped like the second one in
    // pressWhileDescriptionOutstanding().
    QVERIFY(controller->canDownloadJson);
    QTRY_VERIFY(!lastEvent(QStringLiteral("startpredownload")).isEmpty());
    QCOMPARE(lastEvent(QStringLiteral("startpredownload")).value(QStringLiteral("eventresult")).toString(),
             QStringLiteral("0"));
    QCOMPARE(reasonOf(lastEvent(QStringLiteral("startpredownload"))), QStringLiteral("download pre json error."));
    // Nothing was downloaded and nothing landed outside the cache.
    QVERIFY(service->requests().size() >= 1);
    // The loop would pass on an empty log, which is why the size is checked before it.
    for (const QJsonValue &request : service->requests()) {
        const QString path = request.toObject().value(QStringLiteral("path")).toString();
        QVERIFY2(!path.startsWith(QStringLiteral("/files/")), qPrintable(path));
    }
    QVERIFY(!QFileInfo::exists(world->gameDir + QStringLiteral("/escape.7z")));
    QVERIFY(!QFileInfo::exists(world->env->path() + QStringLiteral("/games/escape.7z")));
}

void TestPreDownloadSteps::downloadFailure_data()
{
    QTest::addColumn<bool>("enoughSpace");
    QTest::addColumn<QString>("errorMsg");
    QTest::addColumn<QString>("dialog");

    QTest::newRow("network") << true << "Failed By NetError" << "Failed By NetError";
    // The dialog puts "Download Failed: " before the reason, while errorMsg and the telemetry
    // carry the bare reason.
    QTest::newRow("disk full") << false << "Insufficient Storage Space" << "Download Failed: Insufficient Storage Space";
}

void TestPreDownloadSteps::downloadFailure()
{
    QFETCH(bool, enoughSpace);
    QFETCH(QString, errorMsg);
    QFETCH(QString, dialog);
    // Both rows fail on the same 404 for b. Only the free space at that moment decides whether the
    // failure is put down to the network or to the disk.
    QVERIFY(service->script({{"method", "GET"}, {"path", "/files/pre/b.7z"}, {"status", 404}, {"raw", "gone"}}));

    auto controller = offeredController();
    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    // Lowered only after the question is up: with 1024 bytes free from the start, the question
    // itself would report too little space.
    if (!enoughSpace)
        FreeSpace::set(1024);
    controller->promptDialog->onAccepted();
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));

    QCOMPARE(controller->errorMsg(), errorMsg);
    QCOMPARE(controller->downloadSpeed(), QStringLiteral("-"));
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QStringLiteral("qrc:/ui/qml/dialog/PromptDialog.qml"));
    QCOMPARE(PromptHelper::instance()->contentString(), dialog);
    // There is nothing to choose after a failure, so the dialog has no cancel button.
    QVERIFY(!PromptHelper::instance()->cancelBtnShow());
    QTRY_VERIFY(!uiEvents(QStringLiteral("storagedialog")).isEmpty());
    QCOMPARE(uiEvents(QStringLiteral("storagedialog")).first().value(QStringLiteral("actiontype")).toString(),
             QStringLiteral("appear"));
    QTRY_VERIFY(!lastEvent(QStringLiteral("endpredownload")).isEmpty());
    QCOMPARE(reasonOf(lastEvent(QStringLiteral("endpredownload"))), errorMsg);

    // The first package stays, the failed one stays to be downloaded.
    const PreDownload::PrelocalInfo stored = PreDownload::readlocalFile();
    // These flags decide what a later press fetches: a is kept, b is still due.
    QVERIFY(stored.zips.at(0).downloadfinished);
    QVERIFY(!stored.zips.at(1).downloadfinished);
}

void TestPreDownloadSteps::md5MismatchIsDownloadedAgain()
{
    // The first answer for b is damaged; the service serves the right file afterwards.
    QVERIFY(service->script({{"method", "GET"},
                             {"path", "/files/pre/b.7z"},
                             {"raw", QString(QLatin1Char('x')).repeated(4096)},
                             {"times", 1}}));
    auto controller = offeredController();
    pressAndAccept(controller.get());
    // The damaged answer is a normal, complete download of 4096 bytes, so it is the MD5 check that
    // fails here and not the transfer.
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));
    QCOMPARE(controller->errorMsg(), QStringLiteral("Resources Corrupted Text"));
    QCOMPARE(PromptHelper::instance()->contentString(), QStringLiteral("Resources Corrupted Text"));
    // The wrong file has to go, or a retry would find it in the cache again. The package that
    // matched is kept.
    QVERIFY(!QFileInfo::exists(world->cacheDir() + QStringLiteral("/b.7z")));
    QVERIFY(QFileInfo::exists(world->cacheDir() + QStringLiteral("/a.7z")));
    PreDownload::PrelocalInfo stored = PreDownload::readlocalFile();
    QVERIFY(stored.zips.at(0).downloadfinished);
    QVERIFY(!stored.zips.at(1).downloadfinished);
    QTRY_COMPARE(reasonOf(lastEvent(QStringLiteral("endpredownload"))),
                 QStringLiteral("pre download file md5 does not match."));

    // A press retries without a restart: the description again (no question, the record is
    // the stored one), then only the package that was wrong.
    QSignalSpy asked(controller->promptDialog, &PromptPreDownloadDialog::showDialogChanged);
    controller->onPreBtnClicked();
    QVERIFY(waitForState(controller.get(), PreDownload::Finished));
    QCOMPARE(asked.count(), 0);
    // One request from the first press and one from the retry. For b likewise the damaged answer
    // and the right one, while a was fetched only the first time.
    QCOMPARE(requestCount(kDescriptionPath), 2);
    QCOMPARE(requestCount(QStringLiteral("/files/pre/a.7z")), 1);
    QCOMPARE(requestCount(QStringLiteral("/files/pre/b.7z")), 2);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakB), pakB);
}

void TestPreDownloadSteps::extractionFailureRetriesFromTheCheck()
{
    // A file where the packages need a directory: 7za cannot write.
    const QString blocker = TestEnv::writeFile(world->gameDir + QStringLiteral("/Q7Game/Content/Paks"), "in the way");
    auto controller = offeredController();
    pressAndAccept(controller.get());
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));
    // Remembers that the packages are complete, so the next press goes back to the check and
    // downloads nothing.
    QVERIFY(controller->repeatUnzip);
    // Here the two texts differ: errorMsg names the extraction, while the dialog shows the same
    // text as for a wrong MD5.
    QCOMPARE(controller->errorMsg(), QStringLiteral("Extracting Resources Failed Tips"));
    QCOMPARE(PromptHelper::instance()->contentString(), QStringLiteral("Resources Corrupted Text"));
    QTRY_COMPARE(reasonOf(lastEvent(QStringLiteral("endpredownload"))), QStringLiteral("zip unzip failed"));
    const PreDownload::PrelocalInfo stored = PreDownload::readlocalFile();
    QVERIFY(stored.zips.at(0).downloadfinished);
    // Downloaded but not extracted: this pair of flags lets the retry start from the stored
    // package.
    QVERIFY(!stored.zips.at(0).finished);

    QVERIFY(QFile::remove(blocker));
    controller->onPreBtnClicked();
    // Unzipping also covers the MD5 check that comes before the extraction, and it is set within
    // the press.
    QCOMPARE(controller->currentState(), PreDownload::Unzipping);
    QVERIFY(waitForState(controller.get(), PreDownload::Finished));
    // Still the single request of the first press, so the retry needed no new description.
    QCOMPARE(requestCount(kDescriptionPath), 1);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakA), pakA);
}

void TestPreDownloadSteps::missingPackageAfterExtractionFailureIsDownloadedAgain()
{
    const QString blocker = TestEnv::writeFile(world->gameDir + QStringLiteral("/Q7Game/Content/Paks"), "in the way");
    auto controller = offeredController();
    pressAndAccept(controller.get());
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));
    QVERIFY(controller->repeatUnzip);

    // The package is gone before the retry: the check fails and sends it back.
    QVERIFY(QFile::remove(world->cacheDir() + QStringLiteral("/a.7z")));
    controller->onPreBtnClicked();
    // The controller was in Failed before the press. Without this check the next wait could be
    // satisfied by the old failure.
    QCOMPARE(controller->currentState(), PreDownload::Unzipping);
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));
    // The blocker is still in place, so an extraction attempt would fail too, but with the
    // extraction's text. This one shows that it was the check that stopped.
    QCOMPARE(controller->errorMsg(), QStringLiteral("Resources Corrupted Text"));
    // Cleared by the failed check; this is what makes the next press download a again.
    QVERIFY(!PreDownload::readlocalFile().zips.at(0).downloadfinished);

    // The next press downloads it again instead of checking a file that is not there.
    QVERIFY(QFile::remove(blocker));
    controller->onPreBtnClicked();
    QVERIFY(waitForState(controller.get(), PreDownload::Finished));
    // The first press and this last one fetched the description. The press in between went
    // straight to the check.
    QCOMPARE(requestCount(kDescriptionPath), 2);
    QCOMPARE(requestCount(QStringLiteral("/files/pre/a.7z")), 2);
    QCOMPARE(readAll(world->gameDir + QLatin1Char('/') + kPakA), pakA);
}

void TestPreDownloadSteps::declinedSpaceQuestionClearsEverything()
{
    auto controller = offeredController();
    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    // Nothing is downloaded before the question is answered, so a partial file is put there by
    // hand to see whether declining removes it.
    TestEnv::writeFile(world->cacheDir() + QStringLiteral("/a.7z.tmp"), "partial");

    controller->promptDialog->onRejected();
    QVERIFY(!controller->promptDialog->showDialog());
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);
    QVERIFY(!QFileInfo::exists(world->cacheDir() + QStringLiteral("/a.7z.tmp")));
    // The database file stays; only the record in it is emptied.
    QVERIFY(QFileInfo::exists(world->dbPath()));
    QVERIFY(PreDownload::readlocalFile().zips.isEmpty());
    QTRY_COMPARE(reasonOf(lastEvent(QStringLiteral("startpredownload"))), QStringLiteral("User Cancel"));
    QCOMPARE(requestCount(QStringLiteral("/files/pre/a.7z")), 0);

    // Offered again: the description is fetched again and the question asked again.
    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    // Declining cleared the stored record, so the second press can't reuse it and has to ask the
    // service again.
    QCOMPARE(requestCount(kDescriptionPath), 2);
}

void TestPreDownloadSteps::spaceQuestion_data()
{
    QTest::addColumn<QJsonObject>("overrides");   // over the description
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("enough");
    // With -1 the expected need is read from the stored record, as the archives' sizes are not
    // known when the table is written.
    QTest::addColumn<qint64>("neededKb");        // -1: the packages' sizes

    // 1 << 40 bytes is 1 TiB. The cast comes before the shift because 40 places don't fit in a
    // 32-bit int.
    QTest::newRow("plenty") << QJsonObject() << (qint64(1) << 40) << true << qint64(-1);
    // 102400 bytes against packages of about 900 KiB.
    QTest::newRow("too little") << QJsonObject() << qint64(100 * 1024) << false << qint64(-1);
    // An unreadable free space counts as not enough and is shown as 0.
    QTest::newRow("free space unreadable") << QJsonObject() << qint64(-1) << false << qint64(-1);
    // A total below what the downloaded packages add up to leaves nothing to need, not a
    // huge unsigned count that no disk could hold.
    QTest::newRow("total below the packages")
        << QJsonObject{{"size", "1"},
                       {"zips", QJsonArray{QJsonObject{{"file", "pre/a.7z"}, {"downloadfinished", true}},
                                           QJsonObject{{"file", "pre/b.7z"}}}}}
        << qint64(4096) << true << qint64(0);
}

void TestPreDownloadSteps::spaceQuestion()
{
    QFETCH(QJsonObject, overrides);
    QFETCH(qint64, free);
    QFETCH(bool, enough);
    QFETCH(qint64, neededKb);
    announce(description(overrides));
    // Set before the press, since the question takes the free space as it is when it opens.
    FreeSpace::set(free);

    auto controller = offeredController();
    controller->onPreBtnClicked();
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    QCOMPARE(controller->promptDialog->isEnough(), enough);
    // Without enough space the question still appears, but it can't be accepted.
    QCOMPARE(controller->promptDialog->okBtnEnable(), enough);
    QCOMPARE(controller->promptDialog->diskAvailableSpace(), qCommon::formatByteSize(qMax<qint64>(0, free), 0));
    // In the last row the total is 1 KiB and the downloaded a takes about 300 KiB off it. The
    // negative rest becomes 0, and the 4096 free bytes are enough.
    const qint64 shown = neededKb >= 0 ? neededKb : PreDownload::readlocalFile().size.toLongLong();
    QCOMPARE(controller->promptDialog->diskNeedSpace(), qCommon::formatByteSize(shown, 1));
    QCOMPARE(controller->currentState(), PreDownload::StartDownload);
}

void TestPreDownloadSteps::targetDirLeavingTheGameIsRefused()
{
    // From the game directory this leads two levels up, to "escape" in the root of the test
    // environment, which is where the test looks for it below.
    announce(description({{"targetdir", "/../../escape"}}));
    auto controller = offeredController();
    // The description is accepted with this target and the question is asked as usual; the refusal
    // comes only after the answer.
    pressAndAccept(controller.get());
    QVERIFY(waitForState(controller.get(), PreDownload::Failed));
    QCOMPARE(controller->errorMsg(), QStringLiteral("Resources Corrupted Text"));
    // The busy mark has to fall on this way out too, or whoever waits for the files would wait for
    // ever.
    QVERIFY(!controller->isWorkingOnFiles());
    // Nothing extracted anywhere; the pre-download is cleared as for a missing target.
    QVERIFY(!QFileInfo::exists(world->env->path() + QStringLiteral("/escape")));
    QVERIFY(!QFileInfo::exists(world->gameDir + QStringLiteral("/Q7Game/Content/Paks")));
    QVERIFY(PreDownload::readlocalFile().zips.isEmpty());
    QVERIFY(!QFileInfo::exists(world->cacheDir() + QStringLiteral("/a.7z")));
}

void TestPreDownloadSteps::pressWhileDescriptionOutstanding()
{
    // The delay keeps the description outstanding long enough for the second press to fall into
    // that time.
    QVERIFY(service->script({{"method", "GET"}, {"path", kDescriptionPath}, {"delay", 1.5}}));
    auto controller = offeredController();
    QSignalSpy asked(controller->promptDialog, &PromptPreDownloadDialog::showDialogChanged);
    LogCapture log;
    controller->onPreBtnClicked();
    // False from the press until the description has been handled. It is the lock that turns a
    // second press away.
    QVERIFY(!controller->canDownloadJson);
    controller->onPreBtnClicked();
    // The second press leaves this warning and nothing else: no second request and no second
    // question.
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("downloading json, this click is invalid..")));
    QTRY_VERIFY_WITH_TIMEOUT(controller->promptDialog->showDialog(), 15000);
    // Leaves time for a second question, which would raise the signal count above 1.
    QTest::qWait(300);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(requestCount(kDescriptionPath), 1);
    QVERIFY(controller->canDownloadJson);
}

void TestPreDownloadSteps::syncDuringExtractionLetsItFinish()
{
    auto controller = offeredController();
    // Right after the check has begun (on the next turn of the event loop, before its
    // result), the update starts: the button hides, but the work in flight runs on, and
    // the task engine can see that the files are busy.
    QObject context;
    bool synced = false;
    bool busyWhenHidden = false;
    PreDownload *raw = controller.get();
    // Queued, so the lambda runs after the controller has finished changing its state and not in
    // the middle of it. The sync would otherwise re-enter the code that sent the signal.
    connect(raw, &PreDownload::currentStateChanged, &context, [&, raw] {
        // The state is read when the call is delivered, not when the signal was sent. The flag
        // keeps the sync to a single time, as the sync changes the state and brings the lambda
        // back.
        if (synced || raw->currentState() != PreDownload::Unzipping)
            return;
        synced = true;
        // False withdraws the offer, and version 4 is the one the pre-download leads to, as when
        // the update itself has begun.
        raw->onSyncPreDownloadInfo(false, gameInfo(descriptionUrl(), 4));
        // Noted here and not in the test body, because the work may be over by the time the body
        // runs again.
        busyWhenHidden = raw->currentState() == PreDownload::Hide && raw->isWorkingOnFiles();
    }, Qt::QueuedConnection);

    pressAndAccept(raw);
    QTRY_VERIFY_WITH_TIMEOUT(synced, 30000);
    QVERIFY(busyWhenHidden);
    // Hiding cancels nothing: when the extraction ends, the controller leaves Hide for Finished
    // and the record is stored as finished.
    QTRY_VERIFY_WITH_TIMEOUT(!raw->isWorkingOnFiles() && raw->currentState() == PreDownload::Finished, 30000);
    QVERIFY(PreDownload::readlocalFile().isFinished);
}

QTEST_MAIN(TestPreDownloadSteps)
#include "test-pre-download-steps.moc"
