// The game version check: the game information record, the classification of an
// installation and the player's update check against the stand-in service.

#include "game/gameupdate-object.h"

#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "view/main-controller.h"

#include "log-capture.h"
#include "launcher-world.h"

#include <QQmlContext>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

using world::LauncherWorld;
using world::Telemetry;

// Tests the game update check at three levels: parsing and filling the version record, classifying
// an installation against an offer, and a whole check run against a local service. A fresh world
// is built before each test or data row and destroyed afterwards, so files, scripted answers and
// recorded requests do not carry over. The record tests call their methods directly, while the
// later ones start a check, spin the event loop until it ends, and then compare the signal, the
// requests received and the telemetry. The metatype declaration lets the status be read back from
// the QVariant a signal spy stores.
Q_DECLARE_METATYPE(GameUpdateStatus::Type)

namespace {

QJsonObject diffEntry(const QJsonValue &from, const QJsonValue &to, const QString &tag)
{
    return QJsonObject{{"from", from},
                       {"to", to},
                       {"md5", "md5-" + tag},
                       {"url", "http://cdn/" + tag + ".7z"},
                       {"unzipSpaceCapacity", 100},
                       {"cleanupDirs", QJsonArray{"dir-" + tag}},
                       {"cleanupFiles", QJsonArray{"file-" + tag}}};
}

// Its capacity of 900 and its two files differ from the 100 and single file of a diff entry, so
// the fallback cannot be mistaken for a match.
QJsonObject latestEntry()
{
    return QJsonObject{{"md5", "md5-latest"},
                       {"url", "http://cdn/latest.7z"},
                       {"unzipSpaceCapacity", 900},
                       {"cleanupDirs", QJsonArray{"old"}},
                       {"cleanupFiles", QJsonArray{"a.pak", "b.pak"}}};
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared, except initTestCase,
// init and cleanup, which it calls around them. A slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class TestGameUpdateObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fromJson_data();
    void fromJson();
    void fillApkInfo_data();
    void fillApkInfo();
    void fillApkInfoLeavesTheRecordForANonObject();
    void resetKeepsPreDownloadFieldsAndLists();
    void checkGameInfo_data();
    void checkGameInfo();
    void missingExecutableStillRunsTheChannelCheck();
    void userCheckSucceeds();
    void userCheckAuditFailure();
    void repeatedCheckSendsNothing();
    void dialogPageFollowsTheCheck();

private:
    // Owned by the fixture and valid only between init and cleanup. Tests reach the installation
    // files through it, and the service through its service member.
    std::unique_ptr<LauncherWorld> w;
};

// Runs once before the first test, so the registration is in place when the dialog test creates a
// MainController.
void TestGameUpdateObject::initTestCase()
{
    registerMainControllerTypes();
}

// Qt Test calls this before each data row too, so one row's product.db or asset version cannot
// affect the next. If the check fails here, the test body is not run.
void TestGameUpdateObject::init()
{
    w = std::make_unique<LauncherWorld>();
    QVERIFY(w->ready());
}

// Called even when a test returned early from a failed check, so the world is torn down before the
// next one is built.
void TestGameUpdateObject::cleanup()
{
    w.reset();
}

void TestGameUpdateObject::fromJson_data()
{
    // The columns after the document are the values expected in the record; an empty warning means
    // that no complaint about the package address may be logged.
    QTest::addColumn<QJsonValue>("document");
    QTest::addColumn<int>("apkVersion");
    QTest::addColumn<int>("hotfixVersion");
    QTest::addColumn<int>("patchSpaceCapacity");
    QTest::addColumn<int>("preFrom");
    QTest::addColumn<int>("preTo");
    QTest::addColumn<QString>("warning");

    // Wraps the four varying values in the nesting the parser reads. The hot fix and the capacity
    // are JSON values because their type is part of what the rows test.
    const auto doc = [](const QString &diffUrl, const QJsonValue &hotfix, const QJsonValue &space, const QString &pre) {
        return QJsonValue(QJsonObject{
            {"game_config_apk", QJsonObject{{"diff_file_download_address", diffUrl}}},
            {"game_config_patch", QJsonObject{{"extra", QJsonObject{{"hotfix_version", hotfix},
                                                                    {"space_capacity", space},
                                                                    {"pre_version_cdn_url", pre}}}}}});
    };
    // Splitting this address at underscores gives six parts, of which the fourth and fifth are the
    // versions 7 and 9.
    const QString pre6 = "http://cdn/pre/Lumivale_win64_prod_7_9_pre.json";
    QTest::newRow("five parts, version 42") << doc("http://cdn/a_b_c_42_d.json", "7", 12.9, pre6)
                                            << 42 << 7 << 12 << 7 << 9 << "";
    // With one part fewer, 42 moves to third place and the version stays 0. The other fields are
    // still expected to be filled, so a bad package address does not stop the parsing.
    QTest::newRow("four parts") << doc("http://cdn/a_b_42_d.json", "7", 3, pre6) << 0 << 7 << 3 << 7 << 9
                                << "game apk url error. url:";
    QTest::newRow("version piece not a number") << doc("http://cdn/a_b_c_x42_d.json", "1", 0, pre6) << 0 << 1
                                                << 0 << 7 << 9 << "game apk url error. url:";
    // The hot fix version counts only when it is a JSON string; the number 7 reads as 0.
    QTest::newRow("hotfix as a number") << doc("http://cdn/a_b_c_5_d.json", 7, 0, pre6) << 5 << 0 << 0 << 7 << 9
                                        << "";
    // Text that is not a number also gives 0. The capacity is cut towards zero, so -2.7 becomes -2
    // and not -3.
    QTest::newRow("hotfix not a number") << doc("http://cdn/a_b_c_5_d.json", "seven", -2.7, pre6) << 5 << 0 << -2
                                         << 7 << 9 << "";
    // Without the "prod" part the address has five pieces instead of six, so both pre-download
    // versions stay 0 and a warning is logged.
    QTest::newRow("pre url with five parts") << doc("http://cdn/a_b_c_5_d.json", "1", 0,
                                                    "http://cdn/pre/Lumivale_win64_7_9_pre.json")
                                             << 5 << 1 << 0 << 0 << 0 << "pre url error. url:";
    QTest::newRow("no pre-download offered") << doc("http://cdn/a_b_c_5_d.json", "1", 0, "") << 5 << 1 << 0 << 0
                                             << 0 << "";
    QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2}) << 0 << 0 << 0 << 0 << 0 << "";
}

void TestGameUpdateObject::fromJson()
{
    QFETCH(QJsonValue, document);
    QFETCH(QString, warning);
    // Must exist before the parse, since the warnings are logged during it.
    LogCapture log;
    const APKVersionInfo info = APKVersionInfo::fromJson(document);
    QTEST(info.apkVersion, "apkVersion");
    QTEST(info.hotfixVersion, "hotfixVersion");
    QTEST(info.patchSpaceCapacity, "patchSpaceCapacity");
    QTEST(info.preFromVersion, "preFrom");
    QTEST(info.preToVersion, "preTo");
    if (document.isObject()) {
        // The raw addresses are kept as received, even in the rows where no version could be taken
        // from them.
        QCOMPARE(info.diffUrl, document["game_config_apk"]["diff_file_download_address"].toString());
        QCOMPARE(info.preVersionCdnUrl, document["game_config_patch"]["extra"]["pre_version_cdn_url"].toString());
    } else {
        QVERIFY(info.diffUrl.isEmpty() && info.preVersionCdnUrl.isEmpty());
    }
    if (!warning.isEmpty())
        QVERIFY2(!log.messagesStartingWith(warning).isEmpty(), qPrintable(warning));
    else
        QVERIFY(log.messagesStartingWith("game apk url error.").isEmpty());
    // An empty pre-download address is no fault of the reply.
    if (document.isObject() && document["game_config_patch"]["extra"]["pre_version_cdn_url"].toString().isEmpty())
        QVERIFY(log.messagesStartingWith("pre url error.").isEmpty());
}

void TestGameUpdateObject::fillApkInfo_data()
{
    QTest::addColumn<int>("installed");
    QTest::addColumn<int>("apkVersion");
    QTest::addColumn<QJsonValue>("description");
    QTest::addColumn<QString>("tag");  // which entry was chosen

    // Both entries go from 8 to 10, so only their order in the list can decide between them.
    const QJsonArray twoMatches{diffEntry("8", "10", "first"), diffEntry("8", "10", "second")};
    QTest::newRow("first of two matching entries") << 8 << 10
                                                   << QJsonValue(QJsonObject{{"diff", twoMatches}, {"latest", latestEntry()}})
                                                   << "first";
    // The first entry matches only the target version and the second only the installed one.
    // Either would be picked by a check that looked at one side, while the third matches both.
    const QJsonArray mixed{diffEntry("7", "10", "from7"), diffEntry("8", "9", "to9"), diffEntry("8", "10", "match")};
    QTest::newRow("only from and to together") << 8 << 10
                                               << QJsonValue(QJsonObject{{"diff", mixed}, {"latest", latestEntry()}})
                                               << "match";
    // The values equal the wanted versions but are JSON numbers, not strings, so the entry is
    // passed over and "latest" is used.
    const QJsonArray numbers{diffEntry(8, 10, "numbers")};
    QTest::newRow("numeric from and to never match") << 8 << 10
                                                     << QJsonValue(QJsonObject{{"diff", numbers}, {"latest", latestEntry()}})
                                                     << "latest";
    QTest::newRow("no entry fits") << 3 << 10
                                   << QJsonValue(QJsonObject{{"diff", twoMatches}, {"latest", latestEntry()}})
                                   << "latest";
    // An empty tag means that neither source applies, and the fields must then be cleared rather
    // than keep the stale values.
    QTest::newRow("no latest either") << 3 << 10 << QJsonValue(QJsonObject{{"diff", twoMatches}}) << "";
}

void TestGameUpdateObject::fillApkInfo()
{
    QFETCH(int, installed);
    QFETCH(int, apkVersion);
    QFETCH(QJsonValue, description);
    QFETCH(QString, tag);
    // The installed version is not passed to fillApkInfo; it comes from this file and is compared
    // with an entry's "from", while the record's apkVersion is compared with "to".
    w->writeProductDb(installed);

    APKVersionInfo info;
    info.apkVersion = apkVersion;
    // Lists from an earlier description are replaced, not added to.
    info.cleanupDirs = QStringList{"stale-dir"};
    info.cleanupFiles = QStringList{"stale-file"};
    info.url = "http://stale";
    info.fillApkInfo(description);

    if (tag.isEmpty()) {
        QCOMPARE(info.url, QString());
        QCOMPARE(info.md5, QString());
        QCOMPARE(info.unzipSpaceCapacity, 0);
        QCOMPARE(info.cleanupDirs, QStringList());
        QCOMPARE(info.cleanupFiles, QStringList());
    } else if (tag == "latest") {
        QCOMPARE(info.url, QString("http://cdn/latest.7z"));
        QCOMPARE(info.md5, QString("md5-latest"));
        QCOMPARE(info.unzipSpaceCapacity, 900);
        QCOMPARE(info.cleanupDirs, QStringList{"old"});
        QCOMPARE(info.cleanupFiles, (QStringList{"a.pak", "b.pak"}));
    } else {
        QCOMPARE(info.url, "http://cdn/" + tag + ".7z");
        QCOMPARE(info.md5, "md5-" + tag);
        QCOMPARE(info.unzipSpaceCapacity, 100);
        QCOMPARE(info.cleanupDirs, QStringList{"dir-" + tag});
        QCOMPARE(info.cleanupFiles, QStringList{"file-" + tag});
    }
}

// An array, even one holding a valid entry, is refused with a warning and changes nothing. That
// differs from an object without a usable entry, which clears the fields.
void TestGameUpdateObject::fillApkInfoLeavesTheRecordForANonObject()
{
    APKVersionInfo info;
    info.url = "http://kept";
    info.md5 = "kept";
    info.unzipSpaceCapacity = 5;
    info.cleanupFiles = QStringList{"kept"};
    LogCapture log;
    info.fillApkInfo(QJsonValue(QJsonArray{latestEntry()}));
    QVERIFY(log.has(QtWarningMsg, "diffData is not a json object."));
    QCOMPARE(info.url, QString("http://kept"));
    QCOMPARE(info.md5, QString("kept"));
    QCOMPARE(info.unzipSpaceCapacity, 5);
    QCOMPARE(info.cleanupFiles, QStringList{"kept"});

    // A capacity that is not a whole number reads as 0.
    QJsonObject latest = latestEntry();
    // Unlike patchSpaceCapacity, which is truncated, this capacity falls back to 0 when it has a
    // fraction: 12.5 gives 0, not 12.
    latest["unzipSpaceCapacity"] = 12.5;
    info.fillApkInfo(QJsonObject{{"latest", latest}});
    QCOMPARE(info.unzipSpaceCapacity, 0);
}

// Pins down that reset is partial. The versions, capacities, addresses and checksum of the current
// offer are cleared, but the pre-download fields and cleanup lists survive, so a caller cannot
// take the result for a newly built record.
void TestGameUpdateObject::resetKeepsPreDownloadFieldsAndLists()
{
    APKVersionInfo info;
    info.unzipSpaceCapacity = 1;
    info.patchSpaceCapacity = 2;
    info.apkVersion = 3;
    info.hotfixVersion = 4;
    info.diffUrl = info.url = info.md5 = "x";
    info.preFromVersion = 5;
    info.preToVersion = 6;
    info.preVersionCdnUrl = "pre";
    info.cleanupDirs = info.cleanupFiles = QStringList{"keep"};
    info.reset();
    QCOMPARE(info.unzipSpaceCapacity + info.patchSpaceCapacity + info.apkVersion + info.hotfixVersion, 0);
    QVERIFY(info.diffUrl.isEmpty() && info.url.isEmpty() && info.md5.isEmpty());
    QCOMPARE(info.preFromVersion, 5);
    QCOMPARE(info.preToVersion, 6);
    QCOMPARE(info.preVersionCdnUrl, QString("pre"));
    QCOMPARE(info.cleanupDirs, QStringList{"keep"});
    QCOMPARE(info.cleanupFiles, QStringList{"keep"});
}

void TestGameUpdateObject::checkGameInfo_data()
{
    QTest::addColumn<bool>("programs");
    QTest::addColumn<QString>("packageName");  // empty: no product.db
    QTest::addColumn<int>("installed");
    QTest::addColumn<int>("asset");            // -1: no asset-version file
    QTest::addColumn<int>("apkVersion");
    QTest::addColumn<int>("hotfixVersion");
    QTest::addColumn<int>("status");

    const QString own = world::kUniqueName;
    // The offer of 10 and 5 would be an update for an older installation, but with nothing
    // installed the result is a broken package.
    QTest::newRow("no installation") << false << "" << 0 << -1 << 10 << 5 << int(GameUpdateStatus::MinimalPackageBroken);
    QTest::newRow("programs without product.db") << true << "" << 0 << -1 << 0 << 0
                                                 << int(GameUpdateStatus::MinimalPackageBroken);
    // Both versions equal the offer, so the foreign package name alone turns the result from no
    // update into a broken package.
    QTest::newRow("another package's directory") << true << "OtherGame" << 10 << 5 << 10 << 5
                                                 << int(GameUpdateStatus::MinimalPackageBroken);
    QTest::newRow("up to date") << true << own << 10 << 5 << 10 << 5 << int(GameUpdateStatus::NoUpdate);
    // Being ahead in both versions, 10 against 9 and 6 against 5, counts as current, so a lower
    // offer does not cause a downgrade.
    QTest::newRow("newer than the offer") << true << own << 10 << 6 << 9 << 5 << int(GameUpdateStatus::NoUpdate);
    // The package is behind, 10 against 11, while the hot fix is level at 5, so only the package
    // update is reported.
    QTest::newRow("older package") << true << own << 10 << 5 << 11 << 5
                                   << int(GameUpdateStatus::MinimalPackageUpdateAvailable);
    QTest::newRow("same package, older hot fix") << true << own << 10 << 4 << 10 << 5
                                                 << int(GameUpdateStatus::PatchUpdateAvailable);
    // With 9 against 10 and 4 against 5 both parts are behind, which has a status of its own
    // instead of one part taking precedence.
    QTest::newRow("both older") << true << own << 9 << 4 << 10 << 5 << int(GameUpdateStatus::AllUpdateAvailable);
    // The missing file is read as hot fix 0, which lies below the offered 1 while the packages are
    // equal at 10.
    QTest::newRow("no asset file counts as 0") << true << own << 10 << -1 << 10 << 1
                                               << int(GameUpdateStatus::PatchUpdateAvailable);
    // An audit build answers its own versions, which may lie below the installed ones.
    QTest::newRow("audit build below the installation") << true << own << 10 << 5 << 3 << 0
                                                        << int(GameUpdateStatus::NoUpdate);
    // A plain comparison would find 10 and 5 above -1 and report no update; a negative offer must
    // instead ask for both updates.
    QTest::newRow("negative offer is never current") << true << own << 10 << 5 << -1 << -1
                                                     << int(GameUpdateStatus::AllUpdateAvailable);
}

void TestGameUpdateObject::checkGameInfo()
{
    QFETCH(bool, programs);
    QFETCH(QString, packageName);
    QFETCH(int, installed);
    QFETCH(int, asset);
    QFETCH(int, apkVersion);
    QFETCH(int, hotfixVersion);
    // Each part of the installation is written only when the row asks for it, which leaves the
    // absent files truly absent instead of empty.
    if (programs)
        QVERIFY(w->installPrograms());
    if (!packageName.isEmpty())
        w->writeProductDb(installed, packageName);
    if (asset >= 0)
        w->writeAssetVersion(asset);

    APKVersionInfo info;
    info.apkVersion = apkVersion;
    info.hotfixVersion = hotfixVersion;
    LogCapture log;
    const GameUpdateStatus::Type status = GameUpdateObject::checkGameInfo(info);
    QTEST(int(status), "status");
    // The "too low" message must appear for exactly these three outcomes. A broken package or a
    // current game must not log it.
    const bool tooLow = status == GameUpdateStatus::MinimalPackageUpdateAvailable
                        || status == GameUpdateStatus::PatchUpdateAvailable
                        || status == GameUpdateStatus::AllUpdateAvailable;
    QCOMPARE(!log.messagesStartingWith("The game version is too low. local version:").isEmpty(), tooLow);
}

void TestGameUpdateObject::missingExecutableStillRunsTheChannelCheck()
{
    // With one of the programs absent the result is already settled as broken, yet the channel
    // check must still leave its log line. An early return after the search for the executables
    // would fail this test.
    QVERIFY(w->installProgram(world::kMainExe));  // the shipping program is missing
    w->writeProductDb(10);
    LogCapture log;
    APKVersionInfo info;
    QCOMPARE(GameUpdateObject::checkGameInfo(info), GameUpdateStatus::MinimalPackageBroken);
    QVERIFY(log.has(QtInfoMsg, "can not find game core applications."));
    QVERIFY(!log.messagesStartingWith("check product channel ret:").isEmpty());
}

void TestGameUpdateObject::userCheckSucceeds()
{
    // Package 10 with hot fix 4 against an offer of 10 and "5" leaves only the hot fix behind,
    // hence the patch status expected below.
    QVERIFY(w->install(10, 4));
    const QJsonObject document = LauncherWorld::patchList(10, "5");
    QVERIFY(w->setState({{"patchlist", document}}));

    GameUpdateObject check;
    QSignalSpy updates(&check, &GameUpdateObject::sigUpdateInfo);
    check.checkGameUpdate();
    // The flag is set before checkGameUpdate returns, without waiting for an answer; this is the
    // state a second press runs into.
    QVERIFY(check.isRequesting());
    // Spins the event loop while waiting, which the asynchronous replies need in order to be
    // delivered.
    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 30000);
    QVERIFY(!check.isRequesting());

    // The signal carries the status first and then the patch-list document, which must arrive
    // unchanged.
    QCOMPARE(updates.at(0).at(0).value<GameUpdateStatus::Type>(), GameUpdateStatus::PatchUpdateAvailable);
    QCOMPARE(updates.at(0).at(1).value<QJsonValue>().toObject(), document);
    QCOMPARE(check.uiStatus(), GameUpdateStatus::PatchUpdateAvailable);
    QCOMPARE(check.contentMsgText(), QCoreApplication::translate("ui", "Game Update Available"));

    // The audit request first, then the normal patch list.
    const QJsonArray requests = w->service->requests("/v1/accessories/gameconfig/patchlist");
    QCOMPARE(requests.size(), 2);
    // The two requests share one path, so their bodies tell them apart: the audit request has a
    // "build" field, and the list request names the environment "prod".
    QVERIFY(requests.at(0)["json"].toObject().contains("build"));
    QCOMPARE(requests.at(1)["json"]["env"].toString(), QString("prod"));

    // Waits for the patch event and then expects the version event to be there already, so the
    // check also depends on the version event being recorded no later.
    QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("checkpatchversionforgame"), 1, 30000);
    const QList<QJsonObject> version = Telemetry::events("checkversionforgame");
    const QList<QJsonObject> patch = Telemetry::events("checkpatchversionforgame");
    QCOMPARE(version.size(), 1);
    QCOMPARE(version.first()["actioncode"].toInt(), 0);
    QCOMPARE(patch.first()["actioncode"].toInt(), 0);
    // The whole answer goes with the events.
    const QJsonObject body = QJsonDocument::fromJson(version.first()["extra"].toString().toUtf8()).object();
    // The extra field is JSON text of the complete reply, so the patch list sits under its "data"
    // key; both events must carry the same text.
    QCOMPARE(body["data"].toObject(), document);
    QCOMPARE(patch.first()["extra"].toString(), version.first()["extra"].toString());
}

void TestGameUpdateObject::userCheckAuditFailure()
{
    // Answers the audit request with error code 1001 instead of a document. The code and the text
    // "busy" must reappear in the telemetry.
    QVERIFY(w->service->script({{"method", "POST"},
                                {"path", "/v1/accessories/gameconfig/patchlist"},
                                {"json", QJsonObject{{"code", 1001}, {"info", "busy"}}}}));
    GameUpdateObject check;
    QSignalSpy updates(&check, &GameUpdateObject::sigUpdateInfo);
    check.checkGameUpdate();
    // A failed check emits no sigUpdateInfo, so the wait is on the status; Retry is the end state
    // here.
    QTRY_COMPARE_WITH_TIMEOUT(check.uiStatus(), GameUpdateStatus::Retry, 30000);
    QVERIFY(!check.isRequesting());
    QCOMPARE(check.contentMsgText(), QCoreApplication::translate("ui", "Failed By NetError"));
    QCOMPARE(updates.count(), 0);
    // The failed audit is not followed by the patch-list request.
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/patchlist").size(), 1);

    QTRY_COMPARE_WITH_TIMEOUT(Telemetry::count("checkpatchversionforgame"), 1, 30000);
    // Leaves time for a duplicate event to arrive, since the wait above ends as soon as the first
    // one is counted.
    QTest::qWait(200);
    QCOMPARE(Telemetry::count("checkversionforgame"), 1);
    QCOMPARE(Telemetry::count("checkpatchversionforgame"), 1);
    for (const QJsonObject &event : Telemetry::events()) {
        // Other telemetry may be recorded during the check, so only the events whose name starts
        // with "check" are compared.
        if (!event["part_event"].toString().startsWith("check"))
            continue;
        QCOMPARE(event["actioncode"].toInt(), 1001);
        // The text joins the code in brackets with the info of the reply, so 1001 and "busy" give
        // "[1001] busy".
        QCOMPARE(event["extra"].toString(), QString("[1001] busy"));
    }
}

void TestGameUpdateObject::repeatedCheckSendsNothing()
{
    // The audit answer comes late, so the second press finds the check outstanding.
    QVERIFY(w->service->script({{"method", "POST"},
                                {"path", "/v1/accessories/gameconfig/patchlist"},
                                {"body_contains", "apk_version"},
                                {"delay", 1.0}}));
    GameUpdateObject check;
    QSignalSpy updates(&check, &GameUpdateObject::sigUpdateInfo);
    // Showing the dialog sets the Checking state and its text but starts no request, which is why
    // the check is called separately below.
    check.showCheckDialog();
    QCOMPARE(check.uiStatus(), GameUpdateStatus::Checking);
    QCOMPARE(check.contentMsgText(), QCoreApplication::translate("ui", "Game Check"));
    check.checkGameUpdate();
    // Created after the first call, so the repeat warning can only come from the second one.
    LogCapture log;
    check.checkGameUpdate();
    QVERIFY(log.has(QtWarningMsg, "Repeat Request!"));
    QCOMPARE(check.uiStatus(), GameUpdateStatus::Checking);

    QTRY_COMPARE_WITH_TIMEOUT(updates.count(), 1, 30000);
    // A second press that got through would have added requests of its own and raised the count
    // above two.
    QCOMPARE(w->service->requests("/v1/accessories/gameconfig/patchlist").size(), 2);  // one audit, one list
    // Nothing installed here: the game must be downloaded.
    QCOMPARE(check.uiStatus(), GameUpdateStatus::MinimalPackageBroken);
    QCOMPARE(check.contentMsgText(), QCoreApplication::translate("ui", "Game Resources Damaged"));
    // The dialog was opened through the shared QMLCppUtils instance and would otherwise still be
    // open when the next test uses it.
    QMLCppUtils::instance()->closeModalDialog();
}

void TestGameUpdateObject::dialogPageFollowsTheCheck()
{
    // The main window's page shows the dialog; its one-second timer starts the check.
    QVERIFY(w->install(10, 5));
    // Offers package 11 over the installed 10 with the hot fix level at 5, so the page must end in
    // the package update state.
    QVERIFY(w->setState({{"patchlist", LauncherWorld::patchList(11, "5")}}));
    auto *controller = new MainController;
    MainView *view = controller->mainView();
    QVERIFY(view && view->rootObject());
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));

    view->checkUpdateByUser();
    QCOMPARE(QMLCppUtils::instance()->modalDialogSource(), QString(GameUpdateObject::kDialogPage));
    auto *loader = view->rootObject()->findChild<QQuickItem *>("modalLoader");
    QVERIFY(loader);
    // Looks the item up again on each call, because the loader has no item until the page is
    // loaded and drops it when the dialog closes. The waits below therefore test page() for null
    // first.
    const auto page = [loader]() { return loader->property("item").value<QObject *>(); };
    // The checking page has to be seen before the update page, which shows that the dialog moved
    // on with the check instead of opening on its result.
    QTRY_VERIFY(page() && page()->findChild<QQuickItem *>("checkingPage"));
    QTRY_VERIFY_WITH_TIMEOUT(page()->findChild<QQuickItem *>("updatePage"), 30000);
    QCOMPARE(view->gameUpdateObject()->uiStatus(), GameUpdateStatus::MinimalPackageUpdateAvailable);
    // The update result also set the game button.
    QCOMPARE(view->btnStatus(), GameBtn::Status::StartBackendUpdate);

    // "Game Download Now" closes the page and asks the window for the update.
    QCOMPARE(page()->objectName(), QString("gameUpdateDialog"));
    // Calls the QML function by name; its parameter is passed as a QVariant because that is how
    // untyped QML function arguments are exposed to C++.
    QMetaObject::invokeMethod(page(), "close", Q_ARG(QVariant, QVariant(QStringLiteral("update"))));
    QTRY_COMPARE(QMLCppUtils::instance()->modalDialogSource(), QString());
    // A synchronisation that runs the tasks: the audit request and the patch list again.
    QCOMPARE(w->waitForRequests("/v1/accessories/gameconfig/patchlist", 4).size(), 4);
    // The synchronisation must finish before the controller is deleted, or its replies could
    // arrive during the teardown.
    QTRY_VERIFY_WITH_TIMEOUT(!view->isSyncInFlight(), 30000);

    delete controller;
    // Objects released with deleteLater are normally destroyed only when the event loop runs
    // again. Flushing them here makes them go while the world still exists, before cleanup resets
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Supplies main() with an application object and runs the slots. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestGameUpdateObject)
#include "test-gameupdate-object.moc"
