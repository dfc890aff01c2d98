// The settings model's log upload against the stand-in service: the slot, the logs packed
// with the real 7za in the launcher's program directory, the multipart upload the service
// records, the log ID, the refusals (the daily limit among them), the archive removed in
// every outcome, a request id that is no plain name kept out of the path, closing and
// retrying while a chain runs, and the dialog (subview/Uploader.qml) clicked through.

#include "view/setting-model.h"

#include "application/qml-types.h"
#include "common/common-path.h"
#include "common/ui/qml-utils.h"

#include "launcher-world.h"
#include "log-capture.h"

#include <QClipboard>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QtTest>

#include <wirelane.h>

using world::LauncherWorld;
using Component = SettingModal::Component;

namespace {

const QString kAcquirePath = QStringLiteral("/v1/user/oss/acquire");
const QString kUploadPath = QStringLiteral("/oss/upload");

// Looked up in the same "ui" translation context as the expected texts need, so the comparisons
// hold with or without a translation installed: translate() hands back the source text when it
// finds none.
QString ui(const char *source)
{
    return QCoreApplication::translate("ui", source);
}

// QString::arg() logs a warning when the text has no place marker, so the value is put in only
// where %1 occurs. filled("Upload Limits", "2402") is therefore the plain text, and the number
// drops out.
QString filled(const char *source, const QString &value)
{
    const QString text = ui(source);
    return text.contains("%1") ? text.arg(value) : text;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so a row starts
// with its own LauncherWorld, fresh logs and a new model, and request counts begin at zero.
// initTestCase() runs first wherever it is declared; the other slots run in the order of
// declaration. Most tests call startUpload(), then poll the model, the service's records and
// archives() until the chain has settled.
class TestLogUpload : public QObject
{
    Q_OBJECT

private slots:
    void leftoverArchivesGoAtStart();
    void initTestCase();
    void init();
    void cleanup();

    void uploadReachesTheService();
    void refusedSlot_data();
    void refusedSlot();
    void failedUploadRemovesTheArchive();
    void noLogsNoArchive();
    void requestIdStaysAName_data();
    void requestIdStaysAName();
    void logIdAndLoggedAddress_data();
    void logIdAndLoggedAddress();
    void closedBeforeTheSlotAnswer();
    void closedDuringTheUpload();
    void retryAfterCloseKeepsTheNewUpload();
    void stalledUploadLeavesNoArchive_data();
    void stalledUploadLeavesNoArchive();
    void quitWhilePackingLeavesNoArchive();
    void dialogClickedThrough();
    void dialogRetriesAfterAFailure();

private:
    void writeLogs();
    void startUpload();
    // Zip archives anywhere below the test's directory.
    QStringList archives() const;
    QJsonArray uploads();
    // A slot the service really granted, as its whole answer (for scripted variants).
    QJsonObject grantedSlot();

    // Must outlive the model, which works in this world's directories and against its service;
    // cleanup() keeps that order.
    std::unique_ptr<LauncherWorld> w;
    // Owned by the fixture through init() and cleanup(). A test that deletes it early to play a
    // quitting launcher must set it to null, or cleanup() would delete it twice.
    SettingModel *model = nullptr;
};

void TestLogUpload::initTestCase()
{
    registerUiTypes();
}

void TestLogUpload::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
    // The logs have to be there before an upload starts; noLogsNoArchive() takes them away again
    // to get the opposite case.
    writeLogs();
    model = new SettingModel;
}

void TestLogUpload::cleanup()
{
    // Null after the tests that quit the launcher themselves; deleting a null pointer does
    // nothing.
    delete model;
    model = nullptr;
    // Objects that were handed to deleteLater() are destroyed here, while the world still exists,
    // instead of at some later event loop turn after w.reset().
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.reset();
}

// Covers both sources of logs, the launcher's own folder and the game's, so an upload finds
// something to pack in either.
void TestLogUpload::writeLogs()
{
    TestEnv::writeFile(qCommon::logDirPath() + "/kestrun_20261216.log", "launcher log line\n");
    TestEnv::writeFile(qCommon::logDirPath() + "/kestrun_20261217.log", "launcher log line 2\n");
    TestEnv::writeFile(w->gameDir + "/Q7Game/Saved/Logs/Q7Game.log", "game log line\n");
}

// Takes the model through the same states as the dialog but calls beginToUpload() itself, without
// the 2 s the uploading view waits. It returns before any answer is handled, so a test can close
// the dialog straight afterwards. A failing QCOMPARE here leaves only this helper; the calling
// test is marked as failed but runs on.
void TestLogUpload::startUpload()
{
    model->onUploadlog();
    QCOMPARE(model->modalComponent(), Component::UploadLog);
    model->onModalComponentNaviTo(Component::UploadingLog);
    model->beginToUpload();
}

// Searches from the top of the test's directory, hidden entries included, so an archive written to
// a wrong folder below it is found as well as one left in the right place.
QStringList TestLogUpload::archives() const
{
    QStringList found;
    QDirIterator it(w->env->path(), {"*.zip"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

// Asks the service for its own record of what arrived. A failed exchange gives an empty array,
// which the callers' size checks report as a missing upload.
QJsonArray TestLogUpload::uploads()
{
    QByteArray body;
    if (w->service->exchange("GET", "/__control/uploads", {}, &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value("uploads").toArray();
}

// Sends a slot request of its own, so it has to run before an answer is scripted for kAcquirePath,
// which it would otherwise use up. The tests that call it do not count the slot requests. An empty
// object means the service refused or could not be reached.
QJsonObject TestLogUpload::grantedSlot()
{
    QByteArray body;
    const QJsonObject request{{"channel_id", "launcher_log"}, {"device_id", "test-device"}, {"ext", "zip"}};
    if (w->service->exchange("POST", kAcquirePath, QJsonDocument(request).toJson(), &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).object();
}

void TestLogUpload::uploadReachesTheService()
{
    LogCapture log;
    startUpload();
    // The limit spans the whole chain: slot request, packing by an external process, and upload.
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);

    const QJsonArray acquired = w->service->requests(kAcquirePath);
    QCOMPARE(acquired.size(), 1);
    const QJsonObject asked = acquired.at(0).toObject().value("json").toObject();
    QCOMPARE(asked.value("channel_id").toString(), QString("launcher_log"));
    QCOMPARE(asked.value("ext").toString(), QString("zip"));

    // The service received one zip archive named after the request id, with the slot's fields.
    const QJsonArray received = uploads();
    QCOMPARE(received.size(), 1);
    const QJsonObject upload = received.at(0).toObject();
    // The ID comes from the service's record and is then compared with the file name and the
    // dialog's text, so all three must agree: for an ID "X" the file is "X.zip".
    const QString logId = upload.value("log_id").toString();
    QVERIFY(upload.value("zip").toBool());
    QVERIFY(upload.value("size").toInt() > 0);
    QCOMPARE(upload.value("filename").toString(), logId + ".zip");
    for (const char *field : {"OSSAccessKeyId", "key", "policy", "signature"})
        QVERIFY2(upload.value("fields").toArray().contains(QString(field)), field);

    QCOMPARE(model->modalComponentText(), filled("Upload Successfully", logId));
    // Polled, because the finish view may show before the archive has been deleted.
    QTRY_COMPARE(archives(), QStringList());
    QVERIFY(!log.messagesStartingWith("zip logs upload success:").isEmpty());
}

// Each row refuses the slot either through the service's own state or through a scripted answer;
// the unused one stays an empty object, which refusedSlot() skips.
void TestLogUpload::refusedSlot_data()
{
    QTest::addColumn<QJsonObject>("state");
    QTest::addColumn<QJsonObject>("script");
    QTest::addColumn<QString>("text");

    QTest::newRow("daily limit") << QJsonObject{{"upload_limit", 0}} << QJsonObject() << filled("Upload Limits", "2402");
    QTest::newRow("other code") << QJsonObject()
                                << QJsonObject{{"method", "POST"}, {"path", kAcquirePath},
                                               {"json", QJsonObject{{"code", 1001}, {"info", "busy"}, {"data", QJsonValue()}}}}
                                << filled("Upload Failed", "1001");
    // The body is not JSON and holds no code, so the number in the dialog can only come from the
    // HTTP status.
    QTest::newRow("HTTP 500") << QJsonObject()
                              << QJsonObject{{"method", "POST"}, {"path", kAcquirePath}, {"status", 500}, {"raw", "down"}}
                              << filled("Upload Failed", "500");
}

void TestLogUpload::refusedSlot()
{
    QFETCH(QJsonObject, state);
    QFETCH(QJsonObject, script);
    QFETCH(QString, text);
    if (!state.isEmpty())
        QVERIFY(w->setState(state));
    if (!script.isEmpty())
        QVERIFY(w->service->script(script));

    // Capturing starts before the upload, otherwise the absence of a log line further down would
    // prove nothing.
    LogCapture log;
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFailed, 30000);
    QCOMPARE(model->modalComponentText(), text);
    // Nothing was packed or sent.
    QTest::qWait(200);
    // Absence cannot be polled for: a poll would pass at once. The short wait before this line
    // gives a chain that wrongly went on the time to show itself.
    QCOMPARE(archives(), QStringList());
    QCOMPARE(w->service->requests(kUploadPath).size(), 0);
    QVERIFY(log.messagesStartingWith("logs zip file:").isEmpty());
    // The text without %1 ("Upload Limits") is taken as it is, without a warning about it.
    for (const QString &warning : log.messages(QtWarningMsg))
        QVERIFY2(!warning.contains("QString::arg"), qPrintable(warning));
}

void TestLogUpload::failedUploadRemovesTheArchive()
{
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kUploadPath}, {"status", 500}, {"raw", "<Error/>"}}));
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFailed, 30000);
    QCOMPARE(model->modalComponentText(), filled("Upload Failed", "500"));
    const QJsonArray posted = w->service->requests(kUploadPath);
    QCOMPARE(posted.size(), 1);
    // Shows that the archive had been packed and sent before the failure. Without that, finding no
    // archive at the end would not prove that one was removed.
    bool hadFile = false;
    for (const QJsonValue &part : posted.at(0).toObject().value("parts").toArray())
        hadFile = hadFile || !part.toObject().value("filename").isNull();
    QVERIFY(hadFile);
    QTRY_COMPARE(archives(), QStringList());
}

void TestLogUpload::noLogsNoArchive()
{
    // Both folders must be gone, since a single log left in either would still be packed. The slot
    // is granted as usual, so the chain fails only at packing, where there is neither an HTTP
    // status nor a service code, and the dialog shows -1.
    QVERIFY(QDir(qCommon::logDirPath()).removeRecursively());
    QVERIFY(QDir(w->gameDir + "/Q7Game/Saved/Logs").removeRecursively());
    LogCapture log;
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFailed, 30000);
    QCOMPARE(model->modalComponentText(), filled("Upload Failed", "-1"));
    QVERIFY(!log.messagesStartingWith("zip logs does not exist. file:").isEmpty());
    QCOMPARE(w->service->requests(kUploadPath).size(), 0);
}

// Letters, digits, hyphen and underscore make up the one id that is kept. Separators, dots, blanks
// and the empty id each have a row in which the id must not become the file name.
void TestLogUpload::requestIdStaysAName_data()
{
    QTest::addColumn<QString>("requestId");
    QTest::addColumn<bool>("kept");

    QTest::newRow("plain") << "abc-1_2" << true;
    QTest::newRow("parent") << "../evil" << false;
    QTest::newRow("dots") << ".." << false;
    QTest::newRow("separator") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("absolute") << "/tmp/evil" << false;
    QTest::newRow("dot") << "x.y" << false;
    QTest::newRow("blank") << "a b" << false;
    QTest::newRow("empty") << "" << false;
}

void TestLogUpload::requestIdStaysAName()
{
    QFETCH(QString, requestId);
    QFETCH(bool, kept);

    const QString path = SettingModel::uploadArchivePath(requestId);
    // Joined as it stands, "../evil" would move the file out of log-upload.tmp and change this
    // folder. The folder must be the same for each row, kept or not.
    QCOMPARE(QFileInfo(path).absolutePath(), qCommon::appDirPath() + "/log-upload.tmp");
    const QString name = QFileInfo(path).fileName();
    if (kept)
        QCOMPARE(name, requestId + ".zip");
    else
        QVERIFY2(QRegularExpression("^launcher-log-[0-9a-f]{32}\\.zip$").match(name).hasMatch(), qPrintable(name));

    // The whole chain with that id in the slot's answer: the archive the service receives
    // was packed under that name, in the program directory.
    QJsonObject answer = grantedSlot();
    QVERIFY(!answer.isEmpty());
    // Only the id is replaced; the rest of the answer is a real grant, so the upload itself can
    // still succeed.
    answer.insert("request_id", requestId);
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kAcquirePath}, {"json", answer}, {"times", 1}}));
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);
    const QJsonArray received = uploads();
    QCOMPARE(received.size(), 1);
    const QString sent = received.at(0).toObject().value("filename").toString();
    if (kept)
        QCOMPARE(sent, requestId + ".zip");
    else
        QVERIFY2(sent.startsWith("launcher-log-") && sent.endsWith(".zip"), qPrintable(sent));
    QTRY_COMPARE(archives(), QStringList());
    // These are the places that "../evil" and "/tmp/evil" would lead to. archives() looks only
    // below the test's directory, so /tmp needs a check of its own.
    QVERIFY(!QFileInfo::exists(w->env->path() + "/root/evil.zip"));
    QVERIFY(!QFileInfo::exists("/tmp/evil.zip"));
}

// The log ID is the last path segment up to its first dot, percent-decoded and without the query:
// ".../LOGID.part.zip?..." gives "LOGID", and "ID%20two.zip" gives "ID two".
void TestLogUpload::logIdAndLoggedAddress_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("logId");

    QTest::newRow("query and parts") << "/oss/dir/LOGID.part.zip?sig=secret-token&x=1" << "LOGID";
    QTest::newRow("no dot") << "/oss/dir/PLAINID?sig=secret-token" << "PLAINID";
    QTest::newRow("encoded") << "/oss/dir/ID%20two.zip?sig=secret-token" << "ID two";
}

void TestLogUpload::logIdAndLoggedAddress()
{
    QFETCH(QString, path);
    QFETCH(QString, logId);

    QJsonObject answer = grantedSlot();
    QJsonObject data = answer.value("data").toObject();
    data.insert("url", w->service->baseUrl() + path);
    // data is a copy of the nested object, so the changed address takes effect only once it is
    // inserted back into the answer.
    answer.insert("data", data);
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kAcquirePath}, {"json", answer}, {"times", 1}}));

    LogCapture log;
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);
    QCOMPARE(model->modalComponentText(), filled("Upload Successfully", logId));
    const QStringList lines = log.messagesStartingWith("zip logs upload success:");
    QCOMPARE(lines.size(), 1);
    // A pre-signed address's query is a credential: the log has the address without it.
    QVERIFY2(!lines.first().contains("secret-token"), qPrintable(lines.first()));
    // Together with the check above, this pins down how much is cut: the query goes, while the
    // host and directory stay readable in the log.
    QVERIFY2(lines.first().contains(w->service->baseUrl() + "/oss/dir/"), qPrintable(lines.first()));
}

void TestLogUpload::closedBeforeTheSlotAnswer()
{
    // The delay keeps the slot answer out until the dialog is closed. Closing does not cancel the
    // request; its answer still arrives, and the chain stops there with the message awaited below.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kAcquirePath}, {"delay", 1.0}, {"times", 1}}));
    LogCapture log;
    startUpload();
    model->onModalComponentNaviTo(Component::Invalid);
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QtInfoMsg, "beginToUpload abort, because the user canceled"), 20000);
    QTest::qWait(300);
    QCOMPARE(model->modalComponent(), Component::Invalid);
    QVERIFY(log.messagesStartingWith("logs zip file:").isEmpty());
    QCOMPARE(archives(), QStringList());
    QCOMPARE(w->service->requests(kUploadPath).size(), 0);
}

void TestLogUpload::closedDuringTheUpload()
{
    // The upload takes a while; the player closes the dialog meanwhile. The work finishes
    // (sent, archive removed) and leaves the closed dialog alone.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kUploadPath}, {"delay", 1.5}, {"times", 1}}));
    startUpload();
    // An archive on disk means the chain is past the slot answer, so closing now cannot end it the
    // way closedBeforeTheSlotAnswer() does.
    QTRY_VERIFY_WITH_TIMEOUT(!archives().isEmpty(), 30000);
    model->onModalComponentNaviTo(Component::Invalid);
    QTRY_COMPARE_WITH_TIMEOUT(uploads().size(), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(archives(), QStringList(), 10000);
    QTest::qWait(200);
    QCOMPARE(model->modalComponent(), Component::Invalid);
    // The upload has succeeded by now, yet its success text must not be put into the closed
    // dialog.
    QCOMPARE(model->modalComponentText(), QString());
}

void TestLogUpload::stalledUploadLeavesNoArchive_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::newRow("the dialog is closed") << "closed";
    QTest::newRow("the launcher quits") << "quit";
    QTest::newRow("no answer in time") << "timeout";
}

void TestLogUpload::stalledUploadLeavesNoArchive()
{
    QFETCH(QString, outcome);
    // The upload target reads the request and never answers.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kUploadPath}, {"silence", true}, {"times", 1}}));
    // The setting is static and so outlives the model. Only the "timeout" row shortens the wait;
    // the others pass 0, the value also put back at the end.
    SettingModel::setUploadTimeoutForTest(outcome == "timeout" ? 3000 : 0);
    LogCapture log;
    startUpload();
    QTRY_VERIFY_WITH_TIMEOUT(!archives().isEmpty(), 30000);
    // Waits until the service has the request, so that the outcome strikes while the upload is
    // waiting for its answer and not while the archive is still being packed.
    QTRY_COMPARE_WITH_TIMEOUT(w->service->requests(kUploadPath).size(), 1, 30000);

    if (outcome == "closed") {
        model->onModalComponentNaviTo(Component::Invalid);
        QTRY_COMPARE_WITH_TIMEOUT(archives(), QStringList(), 10000);
        QCOMPARE(model->modalComponent(), Component::Invalid);
    } else if (outcome == "quit") {
        // The window and its model go with the launcher.
        delete model;
        // cleanup() deletes the model again, so the pointer must not dangle. The archive has to go
        // although no model is left to receive the upload's result.
        model = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(archives(), QStringList(), 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFailed, 30000);
        QCOMPARE(model->modalComponentText(), filled("Upload Failed", QString::number(wirelane::CodeTimeout)));
        QVERIFY(!log.messagesStartingWith("zip logs upload got no answer").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(archives(), QStringList(), 10000);
        // The request is aborted with its time-out: the target sees its connection closed.
        const auto closed = [this] {
            // Polled through the record of the request, since the service notices the closed
            // connection some time after the model has reported the failure. first() is valid
            // because one request was already awaited above.
            return !w->service->requests(kUploadPath).first().toObject().value("closed").isNull();
        };
        QTRY_VERIFY_WITH_TIMEOUT(closed(), 10000);
    }
    SettingModel::setUploadTimeoutForTest(0);
}

void TestLogUpload::quitWhilePackingLeavesNoArchive()
{
    // A packer that takes its time: the launcher quits while it writes the archive.
    const QString started = w->env->path() + "/packer-started";
    const QString ended = w->env->path() + "/packer-ended";
    const QString packer = w->env->path() + "/slow-7za";
    // The first marker appears before the 2 s sleep, the second after the real 7za has ended. "$@"
    // passes the arguments on unchanged, and the exit code is kept so that the wrapper reports
    // what 7za reported.
    TestEnv::writeFile(packer, QStringLiteral("#!/bin/sh\ntouch '%1'\nsleep 2\n/usr/bin/7za \"$@\"\nrc=$?\ntouch '%2'\nexit $rc\n")
                                   .arg(started, ended)
                                   .toUtf8());
    QVERIFY(QFile::setPermissions(packer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Has to be set before startUpload(), so that the chain picks the slow packer.
    qputenv("KESTRUN_TOOL_7ZA", packer.toUtf8());
    struct Restore
    {
        // Unsets the variable even when a failing check returns early; otherwise the tests that
        // follow would pack with a script from a directory of this one.
        ~Restore() { qunsetenv("KESTRUN_TOOL_7ZA"); }
    } restore;
    startUpload();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 30000);
    delete model;
    model = nullptr;
    // The packer runs to its end without the model. Waiting for that matters: before it there is
    // no archive yet, and an empty archives() would pass without anything having been removed.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ended), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(archives(), QStringList(), 10000);
    QCOMPARE(w->service->requests(kUploadPath).size(), 0);
}

void TestLogUpload::retryAfterCloseKeepsTheNewUpload()
{
    // The first slot request is slow; the player closes and starts again. The second upload
    // ends first; the first one's late answer must not change what the dialog shows.
    QVERIFY(w->service->script({{"method", "POST"}, {"path", kAcquirePath}, {"delay", 2.0}, {"times", 1}}));
    LogCapture log;
    startUpload();
    model->onModalComponentNaviTo(Component::Invalid);
    startUpload();
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);
    const QString shown = model->modalComponentText();
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QtInfoMsg, "beginToUpload abort, because the user canceled"), 20000);
    QCOMPARE(model->modalComponent(), Component::UploadLogFinish);
    QCOMPARE(model->modalComponentText(), shown);
    // One upload only: the cancelled chain stopped before sending anything.
    QCOMPARE(uploads().size(), 1);
}

namespace {

// The upload dialog alone in a window, bound to the real model.
struct UploaderView
{
    explicit UploaderView(SettingModel *model)
    {
        // The context properties come before setSource(), because the bindings in the QML are
        // evaluated while it loads. The view does not own the model; as a local of the test it is
        // gone before cleanup() deletes the model.
        view.rootContext()->setContextProperty("settingModel", model);
        view.rootContext()->setContextProperty("CppUtils", QMLCppUtils::instance());
        view.setSource(QUrl("qrc:/ui/qml/subview/Uploader.qml"));
        view.show();
    }
    // Null when the QML did not load or when the named item does not exist at the moment. The
    // dialog's views come and go with the model's state, so callers poll for them.
    QQuickItem *item(const char *name) const
    {
        return view.rootObject() ? view.rootObject()->findChild<QQuickItem *>(name) : nullptr;
    }
    void click(const char *name)
    {
        QQuickItem *target = nullptr;
        // Looks the item up anew at each try, since its view may not have been created yet.
        QTRY_VERIFY_WITH_TIMEOUT((target = item(name)) && target->isVisible(), 10000);
        // The dialog fades in, so the click waits until it is fully opaque.
        QTRY_COMPARE(view.rootObject()->opacity(), 1.0);
        // Scene coordinates equal window coordinates in a QQuickView: an item of 100 by 40 placed
        // at (10, 20) is clicked at (60, 40).
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    QQuickView view;
};

} // namespace

void TestLogUpload::dialogClickedThrough()
{
    model->onUploadlog();
    UploaderView dialog(model);
    QVERIFY2(dialog.view.rootObject(), "Uploader.qml did not load");
    QVERIFY(QTest::qWaitForWindowExposed(&dialog.view));
    QTRY_VERIFY(dialog.item("askView"));

    // "Upload Now": the uploading view, which starts the upload after 2 s.
    QElapsedTimer shown;
    dialog.click("uploadButton");
    // Started after the click, so it reads slightly less than the time since the press. The limit
    // of 1800 below leaves 200 ms for that before the 2 s are over.
    shown.start();
    QCOMPARE(model->modalComponent(), Component::UploadingLog);
    QTRY_VERIFY(dialog.item("uploadingView"));
    QTest::qWait(1000);
    if (shown.elapsed() < 1800)  // a loaded machine may have slept past the start
        QCOMPARE(w->service->requests(kAcquirePath).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);
    QTRY_VERIFY(dialog.item("finishView"));
    QCOMPARE(w->service->requests(kAcquirePath).size(), 1);
    QCOMPARE(dialog.item("resultText")->property("text").toString(), model->modalComponentText());

    // "Copy Log ID" copies the text shown.
    dialog.click("copyButton");
    // Polled, as the clipboard may take the text only after the click has been handled.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), model->modalComponentText());

    // The close button: the dialog fades out and the model shows none.
    dialog.click("closeButton");
    QTRY_COMPARE(model->modalComponent(), Component::Invalid);
}

void TestLogUpload::dialogRetriesAfterAFailure()
{
    QVERIFY(w->setState({{"upload_limit", 0}}));
    model->onUploadlog();
    // Goes past the question, so the view loads in the uploading state and starts the upload by
    // itself; beginToUpload() is not called here.
    model->onModalComponentNaviTo(Component::UploadingLog);
    UploaderView dialog(model);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog.view));
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFailed, 30000);
    QTRY_VERIFY(dialog.item("failedView"));
    QCOMPARE(dialog.item("resultText")->property("text").toString(), filled("Upload Limits", "2402"));

    // "Retry" shows the uploading view again, which asks again 2 s later.
    QVERIFY(w->setState({{"upload_limit", 5}}));
    dialog.click("retryButton");
    QCOMPARE(model->modalComponent(), Component::UploadingLog);
    QTRY_VERIFY(dialog.item("uploadingView"));
    QTRY_COMPARE_WITH_TIMEOUT(model->modalComponent(), Component::UploadLogFinish, 30000);
    // One refused request and one granted: the retry asks for a new slot.
    QCOMPARE(w->service->requests(kAcquirePath).size(), 2);
}

// A run ended during an upload (killed, power lost) leaves its archive: the next start
// removes it with its folder.
void TestLogUpload::leftoverArchivesGoAtStart()
{
    // Taken from the same function that names real uploads, so the leftover lies where a killed
    // run would have left it. Its content is no zip, as removal goes by place and not by content.
    const QString archive = SettingModel::uploadArchivePath("LEFT-1");
    TestEnv::writeFile(archive, "a packed log");
    QVERIFY(QFileInfo::exists(archive));
    SettingModel::removeLeftoverUploadArchives();
    QVERIFY(!QFileInfo::exists(archive));
    QVERIFY(!QFileInfo::exists(QFileInfo(archive).absolutePath()));
    QCOMPARE(archives(), QStringList());
}

// The class with Q_OBJECT is defined in this source file, so the generated .moc has to be included
// after it; without that its meta-object code would be missing at link time.
QTEST_MAIN(TestLogUpload)
#include "test-log-upload.moc"
