// Crash reporting: the options of a launcher run, the crash gate, reports written by real
// crashing processes (a small program with the reporter, and kestrun itself), and their
// upload at the next start to the stand-in service.

#include "channel-config.h"
#include "log-capture.h"
#include "operator-service.h"
#include "test-env.h"

#include "application/application.h"
#include "application/crash-reporter.h"
#include "application/crash-upload.h"
#include "common/config/app-config.h"

#include <build-settings.h>
#include <platform/firewall-rules.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>
#include <unistd.h>
#include <memory>

namespace {

// Part of the addresses that dsn() builds: it stands before the "@", and
// nextStartUploadsAndRemoves() expects the service to get the same 32 digits back as the key of
// the report.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Lists finished reports in name order, as full paths. A folder that does not exist gives an empty
// list, so a test may call this before anything was written. Files with another ending, such as
// *.tmp, do not show up here.
QStringList reportFiles(const QString &databasePath)
{
    QDir dir(crashReporter::reportsDir(databasePath));
    QStringList files;
    for (const QString &name : dir.entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// A file that cannot be opened reads as empty, so the caller's check of the content fails instead
// of this helper.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject reportOptions(const QByteArray &report)
{
    // The options are one line of compact JSON; "options " has 8 characters, hence mid(8). A
    // report without such a line, or with JSON that does not parse, gives an empty object, whose
    // values read as empty strings.
    for (const QByteArray &line : report.split('\n')) {
        if (line.startsWith("options "))
            return QJsonDocument::fromJson(line.mid(8)).object();
    }
    return {};
}

// The crash helper, started and made to crash; its exit status.
QProcess::ExitStatus runCrashChild(const QString &databasePath, const QString &logFile, const QString &mode,
                                   const QString &fault, int signal)
{
    QProcess child;
    child.start(TestEnv::binDir() + QStringLiteral("/crash-child"), {databasePath, logFile, mode, fault});
    // NormalExit doubles as the answer for a child that did not start or did not report in.
    // Callers expect CrashExit, so such a failure cannot pass for a crash.
    if (!child.waitForStarted(10000))
        return QProcess::NormalExit;
    // With no fault named, the signal comes from here. The child's first output is awaited before
    // it is sent, so that it does not hit a process that is still starting. With a fault named the
    // child crashes by itself and `signal` is not used.
    if (fault.isEmpty()) {
        if (!child.waitForReadyRead(20000))
            return QProcess::NormalExit;
        ::kill(static_cast<pid_t>(child.processId()), signal);
    }
    // If the child is still running after 30 seconds, the status stays NormalExit and the caller's
    // comparison fails; the destructor of QProcess then ends the child.
    child.waitForFinished(30000);
    return child.exitStatus();
}

// Runs the uploader of the next start until it is done; (sent, kept).
QPair<int, int> upload(const QString &databasePath, const QString &dsn)
{
    CrashReportUploader uploader(databasePath, dsn);
    // The spy is connected before start(), so a finished() sent from within start(), when there is
    // nothing to do, is caught as well.
    QSignalSpy finished(&uploader, &CrashReportUploader::finished);
    uploader.start();
    // wait() looks for a further signal and would sit out its 60 seconds if finished() had come
    // already, so the spy's list is checked first. The pair (-1, -1) for a timeout equals no
    // result a test expects.
    if (finished.isEmpty() && !finished.wait(60000))
        return {-1, -1};
    return {finished.first().at(0).toInt(), finished.first().at(1).toInt()};
}

// A report as the reporter writes one, with a log to attach (none when empty).
QByteArray reportText(const QString &attachment = QString())
{
    // The attachment key is written even when it is empty; an empty path means that no log is
    // attached. The lines that follow the options have fixed values, so tests can tell these
    // reports apart by file name and time only.
    const QJsonObject options{{"release", "1.2.5"}, {"attachment", attachment}};
    return "KESTRUN-CRASH 1\noptions " + QJsonDocument(options).toJson(QJsonDocument::Compact)
           + "\nsignal 11\nname SIGSEGV\nthread 7\ntime 1766000000\nframes\n./x(f+0x1) [0x1]\nend\n";
}

// Without a valid `modified` the file keeps the time of its writing. An empty result says that the
// time could not be set, which the callers check, because the sweep ranks reports by that time.
QString writeReport(const QString &databasePath, const QString &name, const QByteArray &content,
                    const QDateTime &modified = QDateTime())
{
    const QString path = TestEnv::writeFile(crashReporter::reportsDir(databasePath) + '/' + name, content);
    if (modified.isValid()) {
        // Setting the time needs an open file, and ReadWrite opens it without cutting off the
        // content just written, as WriteOnly would.
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))
            return QString();
    }
    return path;
}

// `count` reports in `dir`, named by `pattern` with 100000, 100001, ..., one a second up
// to now, the last the newest.
bool writeReportPile(const QString &dir, int count, const QString &pattern)
{
    if (!QDir().mkpath(dir))
        return false;
    const QByteArray text = reportText();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < count; ++i) {
        // Counting from 100000 keeps the numbers at six digits, so the order of names is also the
        // order of age and a sorted listing can be compared directly with a list built by
        // counting.
        QFile file(dir + QLatin1Char('/') + pattern.arg(100000 + i));
        // The flush has to come before setFileTime(): bytes still in the buffer would be written
        // on closing and set the time to now again. With 10000 files the first is dated 10000
        // seconds back and the last one second back.
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush()
            || !file.setFileTime(QDateTime::fromSecsSinceEpoch(now - count + i), QFileDevice::FileModificationTime))
            return false;
    }
    return true;
}

QJsonArray receivedReports(OperatorService &service)
{
    // Asks the service itself what reports it took in. An answer other than 200 gives an empty
    // array, which fails the size check of a test that expects reports.
    QByteArray body;
    if (service.exchange("GET", QStringLiteral("/__control/crash-reports"), QByteArray(), &body) != 200)
        return {};
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("reports")).toArray();
}

} // namespace

// Tests of crash reports from the crash to the upload. A report comes from a real crash
// (runCrashChild() or kestrun) or is laid down by writeReport(); upload() then plays the next
// start, and receivedReports() tells what reached the service while reportFiles() tells what
// stayed on disk. Qt Test runs init() and cleanup() around every test function and every data row,
// so folders, service and its recorded requests are new each time.
class TestCrashReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void optionsOfALauncherRun_data();
    void optionsOfALauncherRun();
    void crashGateFollowsTheFlag();
    void crashOfAChildLeavesAReport_data();
    void crashOfAChildLeavesAReport();
    void refusedCrashLeavesNoReport();
    void nextStartUploadsAndRemoves();
    void failedUploadKeepsTheReport();
    void damagedReportIsRemovedOthersSent();
    void invalidAddressKeepsReports();
    void crashLoopKeepsTheNewestReports_data();
    void crashLoopKeepsTheNewestReports();
    void reportsDatedAheadYieldToNewOnes();
    void thousandsOfReportsSweptInOneLine();
    void thousandsOfReportsHoldUpNoStart();
    void reportsFolderThatIsALinkIsLeftAlone_data();
    void reportsFolderThatIsALinkIsLeftAlone();
    void oversizedReportIsRemoved_data();
    void oversizedReportIsRemoved();
    void logIsSentFromItsFile();
    void attachmentMustBeALogFile_data();
    void attachmentMustBeALogFile();
    void crashOfKestrunIsReportedAndUploaded();

private:
    // Owns the folders in which databasePath and logFile lie, so both paths are of use only
    // between init() and cleanup().
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<OperatorService> service;
    QString databasePath;
    QString logFile;
    QString dsn() const { return QStringLiteral("http://%1@127.0.0.1:%2/6").arg(kKey).arg(service->port()); }
};

void TestCrashReport::init()
{
    env = std::make_unique<TestEnv>();
    service = std::make_unique<OperatorService>();
    QVERIFY(service->isRunning());
    // This must be the data folder plus /sentry-native, because optionsOfALauncherRun() passes
    // only the data folder and compares the path derived from it with this one. The folder itself
    // is not created here.
    databasePath = env->path() + QStringLiteral("/data/sentry-native");
    // nextStartUploadsAndRemoves() compares the name and the text of this log with the attachment
    // that arrives, so a change here has to be made there too.
    logFile = TestEnv::writeFile(env->path() + QStringLiteral("/data/logs/log-20261217.log"), "enciphered log\nline 2\n");
}

void TestCrashReport::cleanup()
{
    // The service goes before the environment, the reverse of the order in init().
    service.reset();
    env.reset();
}

void TestCrashReport::optionsOfALauncherRun_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<int>("hostEnv");
    QTest::addColumn<QString>("expectedDsn");
    QTest::addColumn<QString>("expectedEnvironment");
    const QString mainland = QStringLiteral(KESTRUN_CRASH_DSN_MAINLAND);
    const QString other = QStringLiteral(KESTRUN_CRASH_DSN_OTHER);
    // The rows fix two rules: the area is compared without regard to case, and one that is not
    // "cn", even an empty one, takes the other address; a hostEnv of 2 means Prod, while other
    // numbers, including -1 and 3, mean Test.
    QTest::newRow("cn, prod") << "cn" << 2 << mainland << "Prod";
    QTest::newRow("CN, test") << "CN" << 0 << mainland << "Test";
    QTest::newRow("Cn, hostEnv 1") << "Cn" << 1 << mainland << "Test";
    QTest::newRow("global, prod") << "global" << 2 << other << "Prod";
    QTest::newRow("empty area, hostEnv -1") << "" << -1 << other << "Test";
    QTest::newRow("sg, hostEnv 3") << "sg" << 3 << other << "Test";
}

void TestCrashReport::optionsOfALauncherRun()
{
    QFETCH(QString, area);
    QFETCH(int, hostEnv);
    QFETCH(QString, expectedDsn);
    QFETCH(QString, expectedEnvironment);
    AppCoreData core;
    core.area = area;
    core.hostEnv = hostEnv;
    // launcherOptions() is not given the area or hostEnv; it takes them from this configuration,
    // which is shared by the whole process. It therefore has to be set before the call below.
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());

    const auto options = crashReporter::launcherOptions(env->path() + QStringLiteral("/data"), logFile,
                                                        QStringLiteral("dev-1"), &Application::onCrashEvent);
    QCOMPARE(options.dsn, expectedDsn);
    QCOMPARE(options.environment, expectedEnvironment);
    QCOMPARE(options.databasePath, databasePath);
    QCOMPARE(options.release, QStringLiteral("1.2.5"));
    QCOMPARE(options.attachment, logFile);
    QCOMPARE(options.userName, QStringLiteral("dev-1"));
    // A placeholder of Sentry's protocol: the receiving server puts in the address the event came
    // from, so the launcher does not have to find out its own.
    QCOMPARE(options.userIpAddress, QStringLiteral("{{auto}}"));
    QVERIFY(options.onCrash == &Application::onCrashEvent);
    // Addresses are the build's, each with a 32-digit lower-case key.
    QString endpoint, key;
    // endpointOf() takes the address apart and returns false for one it cannot use, so this also
    // shows that the build's own addresses can be uploaded to.
    QVERIFY(CrashReportUploader::endpointOf(options.dsn, &endpoint, &key));
    QCOMPARE(key.size(), 32);
}

void TestCrashReport::crashGateFollowsTheFlag()
{
    // The gate is called as a plain function, with no signal raised. The flag belongs to the whole
    // process; the test ends with it at 0, so the gate is closed for the tests that follow.
    crashReportingActive.store(1);
    QVERIFY(Application::onCrashEvent(SIGSEGV));
    crashReportingActive.store(0);
    QVERIFY(!Application::onCrashEvent(SIGSEGV));
}

void TestCrashReport::crashOfAChildLeavesAReport_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    // An empty fault makes runCrashChild() send the signal from this process; a named fault makes
    // the child crash in its own code.
    QTest::newRow("SIGSEGV from outside") << QString() << int(SIGSEGV) << "SIGSEGV";
    QTest::newRow("SIGABRT from outside") << QString() << int(SIGABRT) << "SIGABRT";
    QTest::newRow("SIGBUS from outside") << QString() << int(SIGBUS) << "SIGBUS";
    QTest::newRow("fault on the main thread") << "fault-main" << int(SIGSEGV) << "SIGSEGV";
    // Here the crash is not on the main thread, so a reporter that recorded the main thread's
    // stack would miss the function the test looks for.
    QTest::newRow("fault on another thread") << "fault-thread" << int(SIGSEGV) << "SIGSEGV";
}

void TestCrashReport::crashOfAChildLeavesAReport()
{
    QFETCH(QString, fault);
    QFETCH(int, signal);
    QFETCH(QString, name);
    // The process still ends by its signal.
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("report"), fault, signal), QProcess::CrashExit);

    const QStringList reports = reportFiles(databasePath);
    QCOMPARE(reports.size(), 1);
    // reportFiles() matches *.crash and would not notice a *.tmp left beside the finished report,
    // hence the separate listing.
    QVERIFY(QDir(crashReporter::reportsDir(databasePath)).entryList({QStringLiteral("*.tmp")}).isEmpty());
    const QByteArray report = readAll(reports.first());
    QVERIFY(report.startsWith("KESTRUN-CRASH 1\n"));
    QVERIFY(report.contains("\nsignal " + QByteArray::number(signal) + '\n'));
    QVERIFY(report.contains("\nname " + name.toLatin1() + '\n'));
    // The closing line tells a complete report from one that was cut short while it was being
    // written.
    QVERIFY(report.endsWith("end\n"));
    QCOMPARE(reportOptions(report).value(QStringLiteral("attachment")).toString(), logFile);
    QCOMPARE(reportOptions(report).value(QStringLiteral("release")).toString(), QStringLiteral("1.2.5"));
    // "\nframes\n" has 8 characters, so the text starts at the first frame. It still holds the
    // closing "end" line, so more than two line breaks means at least two frames: two frames and
    // "end" give three.
    const QByteArray frames = report.mid(report.indexOf("\nframes\n") + 8);
    QVERIFY(frames.count('\n') > 2);
    // A signal from outside stops the child wherever it happens to be, so a known function can be
    // expected in the stack only when the child made the fault itself.
    if (!fault.isEmpty())  // the faulting thread's own stack
        QVERIFY2(frames.contains("crashChildFaultingFunction"), frames.constData());
    // The options of the run are on record.
    const QJsonObject recorded = QJsonDocument::fromJson(readAll(databasePath + QStringLiteral("/options.json"))).object();
    QCOMPARE(recorded.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString(),
             QStringLiteral("device-under-test"));
}

void TestCrashReport::refusedCrashLeavesNoReport()
{
    // Run once with a signal from outside and once with the child's own fault. Refusing the report
    // must not swallow the crash: the process still has to end by its signal.
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("refuse"), QString(), SIGSEGV), QProcess::CrashExit);
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("refuse"), QStringLiteral("fault-main"), SIGSEGV),
             QProcess::CrashExit);
    QVERIFY(reportFiles(databasePath).isEmpty());
}

void TestCrashReport::nextStartUploadsAndRemoves()
{
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("report"), QStringLiteral("fault-main"), SIGSEGV),
             QProcess::CrashExit);
    QCOMPARE(reportFiles(databasePath).size(), 1);

    // One sent and none kept; the file is removed once the service has accepted it.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(1, 0));
    QVERIFY(reportFiles(databasePath).isEmpty());

    const QJsonArray reports = receivedReports(*service);
    QCOMPARE(reports.size(), 1);
    const QJsonObject report = reports.first().toObject();
    // Project and key are not part of the crash itself; they come from the address passed to
    // upload().
    QCOMPARE(report.value(QStringLiteral("project")).toString(), QStringLiteral("6"));
    QCOMPARE(report.value(QStringLiteral("key")).toString(), kKey);
    const QJsonObject event = report.value(QStringLiteral("event")).toObject();
    QCOMPARE(event.value(QStringLiteral("level")).toString(), QStringLiteral("fatal"));
    // The release and the user name are those that crashOfAChildLeavesAReport() finds in the
    // child's report and options.json. They have to get from the dead process by way of the disk
    // to the service.
    QCOMPARE(event.value(QStringLiteral("release")).toString(), QStringLiteral("1.2.5"));
    QCOMPARE(event.value(QStringLiteral("environment")).toString(), QStringLiteral("Test"));
    QCOMPARE(event.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString(),
             QStringLiteral("device-under-test"));
    // In a Sentry event the crash is the first entry of exception.values, with the signal's name
    // as its type and the frames in its stacktrace.
    const QJsonObject exception =
        event.value(QStringLiteral("exception")).toObject().value(QStringLiteral("values")).toArray().first().toObject();
    QCOMPARE(exception.value(QStringLiteral("type")).toString(), QStringLiteral("SIGSEGV"));
    // The stack is searched as JSON text, so the test does not depend on which field of a frame
    // holds the function's name.
    const QByteArray frames = QJsonDocument(exception.value(QStringLiteral("stacktrace")).toObject()).toJson();
    QVERIFY(frames.contains("crashChildFaultingFunction"));
    const QJsonArray attachments = report.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("log-20261217.log"));
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("enciphered log\nline 2\n"));
    // A form POST, the envelope in its field.
    const QJsonArray requests = service->requests(QStringLiteral("/api/6/envelope/"));
    // A second request would mean that the same report was posted twice.
    QCOMPARE(requests.size(), 1);
    QVERIFY(OperatorService::header(requests.first().toObject(), QStringLiteral("Content-Type"))
                .startsWith(QStringLiteral("multipart/form-data")));
}

void TestCrashReport::failedUploadKeepsTheReport()
{
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("report"), QString(), SIGABRT), QProcess::CrashExit);
    // With `times` at 1 only the next POST is answered with 503; the last upload of this test gets
    // the service's usual answer without a reset().
    QVERIFY(service->script({{"method", "POST"}, {"path", "/api/6/envelope/"}, {"status", 503}, {"raw", "busy"}, {"times", 1}}));
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, 1));
    QCOMPARE(reportFiles(databasePath).size(), 1);
    // Nobody listening: kept as well.
    QCOMPARE(upload(databasePath, QStringLiteral("http://%1@127.0.0.1:9/6").arg(kKey)), qMakePair(0, 1));
    QCOMPARE(reportFiles(databasePath).size(), 1);
    // The start after that sends it.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(1, 0));
    QVERIFY(reportFiles(databasePath).isEmpty());
    // Three uploads were tried, but the one refused with 503 and the one that reached nobody do
    // not count as received.
    QCOMPARE(receivedReports(*service).size(), 1);
}

void TestCrashReport::damagedReportIsRemovedOthersSent()
{
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("report"), QString(), SIGSEGV), QProcess::CrashExit);
    // This file has no header line, so nothing can be made of it. It is removed at the upload and
    // counted neither as sent nor as kept.
    TestEnv::writeFile(crashReporter::reportsDir(databasePath) + QStringLiteral("/0-damaged.crash"), "\x01\x02garbage");
    // Written up to the frames and cut short: still sent.
    TestEnv::writeFile(crashReporter::reportsDir(databasePath) + QStringLiteral("/1-cut.crash"),
                       "KESTRUN-CRASH 1\noptions {\"release\":\"1.2.5\"}\nsignal 11\nname SIGSEGV\nframes\n./x(f+0x1)");
    // Of the three files the child's report and the cut one are sent, which gives 2; the damaged
    // one is gone as well, so the folder ends up empty.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(2, 0));
    QVERIFY(reportFiles(databasePath).isEmpty());
    QCOMPARE(receivedReports(*service).size(), 2);
}

void TestCrashReport::invalidAddressKeepsReports()
{
    QCOMPARE(runCrashChild(databasePath, logFile, QStringLiteral("report"), QString(), SIGSEGV), QProcess::CrashExit);
    // Three ways for an address to be unusable: no URL at all, no key before the host, and a
    // scheme that is not accepted. The report counts as kept every time, so the same file serves
    // all three passes and remains for a start with a good address.
    for (const QString &address : {QStringLiteral("not an address"), QStringLiteral("http://127.0.0.1/6"),
                                   QStringLiteral("ftp://%1@127.0.0.1/6").arg(kKey)})
        QCOMPARE(upload(databasePath, address), qMakePair(0, 1));
    QCOMPARE(reportFiles(databasePath).size(), 1);
    QVERIFY(service->requests().isEmpty());
}

void TestCrashReport::crashLoopKeepsTheNewestReports_data()
{
    QTest::addColumn<int>("recent");  // one an hour, the newest first
    QTest::addColumn<int>("old");     // older than the age limit
    QTest::addColumn<int>("sent");
    QTest::newRow("a crash loop of 15 starts") << 15 << 0 << CrashReportUploader::kMaxReports;
    // Both limits at work: the 3 old reports go because of their age, and the recent ones beyond
    // kMaxReports because of their number.
    QTest::newRow("12 recent, 3 old") << 12 << 3 << CrashReportUploader::kMaxReports;
    // Old reports do not fill up free places: 3 are sent although 7 files lie there.
    QTest::newRow("3 recent, 4 old") << 3 << 4 << 3;
    QTest::newRow("only old ones") << 0 << 2 << 0;
}

void TestCrashReport::crashLoopKeepsTheNewestReports()
{
    QFETCH(int, recent);
    QFETCH(int, old);
    QFETCH(int, sent);
    const QDateTime now = QDateTime::currentDateTime();
    QStringList newest;
    for (int i = 0; i < recent; ++i) {
        // Names in the opposite order of their times: the time decides, not the name.
        const QString name = QStringLiteral("%1-100-11.crash").arg(1000 + i);
        QVERIFY(!writeReport(databasePath, name, reportText(), now.addSecs(-3600 * i)).isEmpty());
        if (i < CrashReportUploader::kMaxReports)
            newest << name;
    }
    for (int i = 0; i < old; ++i) {
        // The youngest of these is a full day past the age limit, so the time the test takes to
        // run cannot move a report across it.
        QVERIFY(!writeReport(databasePath, QStringLiteral("%1-200-11.crash").arg(2000 + i), reportText(),
                             now.addDays(-CrashReportUploader::kMaxReportAgeDays - 1 - i)).isEmpty());
    }
    // The upload fails: only the newest stay for the next start.
    QVERIFY(service->script({{"method", "POST"}, {"path", "/api/6/envelope/"}, {"status", 503}, {"raw", "busy"}}));
    LogCapture log;
    // With each upload failing, the number the row calls `sent` is the number kept in this first
    // round.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, sent));
    QStringList kept;
    for (const QString &file : reportFiles(databasePath))
        kept << QFileInfo(file).fileName();
    // The list was built by age and the folder is listed by name, so it is sorted for the
    // comparison.
    newest.sort();
    QCOMPARE(kept, newest);
    // However many go, one line says so.
    const QStringList dropped = log.messagesStartingWith(QStringLiteral("crash reports dropped:"));
    // For the row of 3 recent and 4 old reports, 3 + 4 - 3 = 4 are dropped and one line is
    // expected, starting "crash reports dropped: 4 (4 older than". The first number counts
    // everything dropped, the second those dropped for age.
    QCOMPARE(dropped.size(), recent + old - sent > 0 ? 1 : 0);
    if (!dropped.isEmpty())
        QVERIFY2(dropped.first().startsWith(QStringLiteral("crash reports dropped: %1 (%2 older than")
                                                .arg(recent + old - sent)
                                                .arg(old)),
                 qPrintable(dropped.first()));

    // Takes away the scripted 503. The second upload then sends exactly what the first one kept,
    // which shows that a further sweep drops nothing more.
    QVERIFY(service->reset());
    QCOMPARE(upload(databasePath, dsn()), qMakePair(sent, 0));
    QCOMPARE(receivedReports(*service).size(), sent);
    QVERIFY(reportFiles(databasePath).isEmpty());
}

// Reports dated in the future (a clock set ahead when they were written) count as written
// at the sweep and are dated so: they age like any other, and a report written after them
// ranks above them instead of being dropped at once.
void TestCrashReport::reportsDatedAheadYieldToNewOnes()
{
    const QDateTime now = QDateTime::currentDateTime();
    QStringList ahead;
    for (int i = 0; i < CrashReportUploader::kMaxReports; ++i) {
        // As many reports as may be kept, so all places are taken when the new report arrives
        // later.
        ahead << QStringLiteral("%1-300-11.crash").arg(9000 + i);
        QVERIFY(!writeReport(databasePath, ahead.last(), reportText(), now.addDays(365 + i)).isEmpty());
    }
    QVERIFY(service->script({{"method", "POST"}, {"path", "/api/6/envelope/"}, {"status", 503}, {"raw", "busy"}}));
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, CrashReportUploader::kMaxReports));
    // The sweep must have changed the dates on disk and not just in its own ranking; otherwise
    // these files would outrank a new report at the next start too.
    for (const QString &file : reportFiles(databasePath))
        QVERIFY2(QFileInfo(file).lastModified() <= QDateTime::currentDateTime(), qPrintable(file));

    // The next crash, a moment later: it is among the newest at the next start.
    QTest::qWait(1100);
    QVERIFY(!writeReport(databasePath, QStringLiteral("5000-400-11.crash"), reportText()).isEmpty());
    LogCapture log;
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, CrashReportUploader::kMaxReports));
    QStringList kept;
    for (const QString &file : reportFiles(databasePath))
        kept << QFileInfo(file).fileName();
    QVERIFY2(kept.contains(QStringLiteral("5000-400-11.crash")), qPrintable(kept.join(' ')));
    // The number stays at the limit, so one of the re-dated reports had to make room for the new
    // one.
    QCOMPARE(kept.size(), CrashReportUploader::kMaxReports);
}

// A pile of reports (a crash loop of weeks, or planted) is swept without a line per report.
void TestCrashReport::thousandsOfReportsSweptInOneLine()
{
    const int count = 10000;
    const QString dir = crashReporter::reportsDir(databasePath);
    QVERIFY(writeReportPile(dir, count, QStringLiteral("%1-500-11.crash")));
    QVERIFY(service->script({{"method", "POST"}, {"path", "/api/6/envelope/"}, {"status", 503}, {"raw", "busy"}}));
    LogCapture log;
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, CrashReportUploader::kMaxReports));
    const QStringList kept = QDir(dir).entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name);
    QStringList newest;
    // The newest files have the highest numbers, so the list runs from 110000 - kMaxReports to
    // 109999, already in name order.
    for (int i = count - CrashReportUploader::kMaxReports; i < count; ++i)
        newest << QStringLiteral("%1-500-11.crash").arg(100000 + i);
    QCOMPARE(kept, newest);
    QCOMPARE(log.messagesStartingWith(QStringLiteral("crash reports dropped:")).size(), 1);
    // Each kept report says it was not sent; no more.
    QVERIFY2(log.messages(QtWarningMsg).size() <= CrashReportUploader::kMaxReports + 1,
             qPrintable(QString::number(log.messages(QtWarningMsg).size())));
}

// The same pile left for the built kestrun: its start reaches the main window with little
// of the window's thread spent, and the log has one line for what was dropped.
void TestCrashReport::thousandsOfReportsHoldUpNoStart()
{
    // The name decides the data folder kestrun uses below the data home. The process id makes it
    // differ from that of another run going on at the same time.
    const QString uniqueName = QStringLiteral("CrashPile%1").arg(QCoreApplication::applicationPid());
    world::writeChannelFile(env->appDir(), world::serviceAppConfig(uniqueName, "Crash Pile", service->baseUrl()),
                            world::standInGameConfig());
    const QString reports = crashReporter::reportsDir(env->dataHome() + QLatin1Char('/') + uniqueName
                                                      + QStringLiteral("/sentry-native"));
    // The pile has to be in place before kestrun starts, because it is the start that sweeps it.
    QVERIFY(writeReportPile(reports, 10000, QStringLiteral("%1-600-11.crash")));

    QProcess kestrun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUN_APP_DIR"), env->appDir());
    kestrun.setProcessEnvironment(environment);
    // Standard output and standard error are read as one stream, so the log lines counted below
    // are found whichever of the two they go to.
    kestrun.setProcessChannelMode(QProcess::MergedChannels);
    kestrun.start(TestEnv::binDir() + QStringLiteral("/kestrun"), QStringList());
    QVERIFY(kestrun.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    // Ends when the marker of the main window shows up, after 120 seconds, or when kestrun exits.
    // Reading in short steps also keeps the pipe from filling up and blocking kestrun.
    while (!output.contains("Thread Check MainController") && timer.elapsed() < 120000
           && kestrun.state() == QProcess::Running) {
        kestrun.waitForReadyRead(100);
        output += kestrun.readAll();
    }
    QVERIFY2(output.contains("Thread Check MainController"), output.right(4000).constData());
    // The window's thread: its CPU time so far (utime and stime of /proc/<pid>/stat).
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(kestrun.processId()));
    QVERIFY(stat.open(QIODevice::ReadOnly));
    // The program's name stands in brackets and may hold blanks, so the line is split after the
    // last ")". What follows begins with field 3 of the line, so index 11 is field 14 (utime) and
    // index 12 is field 15 (stime). At 100 ticks a second, 80 and 30 ticks make 1.1 seconds.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    const double cpuSeconds = double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / sysconf(_SC_CLK_TCK);
    // CPU time is measured and not the time on the clock, so waiting for a busy machine does not
    // count against the start.
    QVERIFY2(cpuSeconds < 1.5, qPrintable(QStringLiteral("%1 s of the window's thread").arg(cpuSeconds)));
    // The sweep ends meanwhile, off the window's thread.
    while (!QRegularExpression(QStringLiteral("crash reports? dropped")).match(QString::fromUtf8(output)).hasMatch()
           && timer.elapsed() < 120000 && kestrun.state() == QProcess::Running) {
        kestrun.waitForReadyRead(100);
        output += kestrun.readAll();
    }

    ::kill(static_cast<pid_t>(kestrun.processId()), SIGTERM);
    QVERIFY(kestrun.waitForFinished(30000));
    // Takes in what was written between the last read and the exit, so that a second line about
    // dropped reports would be counted too.
    output += kestrun.readAll();
    int droppedLines = 0;
    for (const QByteArray &line : output.split('\n'))
        droppedLines += line.contains("crash report") && line.contains("dropped") ? 1 : 0;
    QCOMPARE(droppedLines, 1);
    QCOMPARE(QDir(reports).entryList({QStringLiteral("*.crash")}, QDir::Files).size(), CrashReportUploader::kMaxReports);
}

// A reports folder (or the database folder above it) that is a link leads to another
// program's files: none of them is read, sent or removed, and no report is written there.
void TestCrashReport::reportsFolderThatIsALinkIsLeftAlone_data()
{
    QTest::addColumn<QString>("linked");  // "reports" or "database"
    QTest::newRow("the reports folder") << "reports";
    QTest::newRow("the database folder") << "database";
}

void TestCrashReport::reportsFolderThatIsALinkIsLeftAlone()
{
    QFETCH(QString, linked);
    const QString foreign = env->path() + QStringLiteral("/other-program");
    // The subfolder is called reports so that both kinds of link lead to the same files: the
    // reports folder linked directly, or the database folder linked with reports found below it.
    QVERIFY(QDir().mkpath(foreign + QStringLiteral("/reports")));
    QStringList theirs;
    const QDateTime old = QDateTime::currentDateTime().addDays(-60);
    // Fifteen reports are more than kMaxReports, so a sweep that followed the link would have
    // files to remove, and an upload would have well-formed reports to send.
    for (int i = 0; i < 15; ++i) {
        theirs << QStringLiteral("%1-1-11.crash").arg(i);
        const QString path = TestEnv::writeFile(foreign + QStringLiteral("/reports/") + theirs.last(), reportText());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    if (linked == QLatin1String("reports")) {
        // Only the folder above the link is created. The link itself has to be the new last part
        // of the path, as QFile::link() does not replace something that exists; the other branch
        // does the same one level higher.
        QVERIFY(QDir().mkpath(databasePath));
        QVERIFY(QFile::link(foreign + QStringLiteral("/reports"), crashReporter::reportsDir(databasePath)));
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(databasePath).path()));
        QVERIFY(QFile::link(foreign, databasePath));
    }
    const auto theirFiles = [&foreign] {
        // Hidden files are listed too, so a file written there under a name with a leading dot
        // would be noticed.
        return QDir(foreign + QStringLiteral("/reports")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    QStringList expected = theirs;
    // The names were added in the order of their numbers, but sorted as text 10-1-11.crash comes
    // before 2-1-11.crash.
    expected.sort();

    LogCapture log;
    // Nothing sent and nothing kept: the reports behind the link are not even counted.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(0, 0));
    QCOMPARE(theirFiles(), expected);
    QVERIFY(receivedReports(*service).isEmpty());
    QCOMPARE(log.messagesStartingWith(QStringLiteral("crash reports left alone:")).size(), 1);

    // The reporter does not start there, and a crash writes nothing into it.
    QProcess child;
    // Started directly and not through runCrashChild(), because the exit code is needed here. The
    // child is asked to crash, yet it must end normally with code 3, that is, before it comes to
    // its fault.
    child.start(TestEnv::binDir() + QStringLiteral("/crash-child"), {databasePath, logFile, QStringLiteral("report"),
                                                                     QStringLiteral("fault-main")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 3);
    QCOMPARE(theirFiles(), expected);
    // The options are recorded in the database folder itself, so where that folder is the link
    // they would land in the other program's folder.
    QVERIFY(!QFile::exists(foreign + QStringLiteral("/options.json")));
}

// A damaged report far larger than any the reporter writes is removed without being read;
// the others are sent.
void TestCrashReport::oversizedReportIsRemoved_data()
{
    QTest::addColumn<qint64>("size");
    // The smallest size that is refused; the second row is far beyond it.
    QTest::newRow("one byte over the limit") << CrashReportUploader::kMaxReportBytes + 1;
    QTest::newRow("877 MB") << qint64(877) * 1000 * 1000;
}

void TestCrashReport::oversizedReportIsRemoved()
{
    QFETCH(qint64, size);
    QVERIFY(!writeReport(databasePath, QStringLiteral("1-good.crash"), reportText(logFile)).isEmpty());
    // A report's start, then zeros (a sparse file: no disk space taken).
    const QString damaged = writeReport(databasePath, QStringLiteral("0-damaged.crash"), reportText(logFile));
    QFile file(damaged);
    QVERIFY(file.resize(size));
    LogCapture log;
    // The good report is sent; the damaged one is neither sent nor kept, even though its first
    // bytes form a valid report. Its size alone decides.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(1, 0));
    QVERIFY(reportFiles(databasePath).isEmpty());
    QCOMPARE(receivedReports(*service).size(), 1);
    const QStringList removed = log.messagesStartingWith(QStringLiteral("crash report removed:"));
    QCOMPARE(removed.size(), 1);
    // The line has to state the size found, so the log tells why the file was removed.
    QVERIFY2(removed.first().contains(QStringLiteral("%1 bytes").arg(size)), qPrintable(removed.first()));
}

// The envelope in memory is the event; the log is read from its file as it is sent.
void TestCrashReport::logIsSentFromItsFile()
{
    // A log of at least 5 MiB. Numbered lines make a lost or shifted part visible, and the "\r\n"
    // endings show whether the bytes pass through unchanged.
    QByteArray logContent;
    for (int i = 0; logContent.size() < 5 * 1024 * 1024; ++i)
        logContent += "enciphered line " + QByteArray::number(i) + "\r\n";
    TestEnv::writeFile(logFile, logContent);
    const QByteArray report = reportText(logFile);

    CrashReportUploader::Envelope envelope;
    QString error;
    QVERIFY(CrashReportUploader::buildEnvelope(report, dsn(), &envelope, &error));
    // The log alone is at least 5 MiB, so a head under 64 KiB cannot contain it.
    QVERIFY2(envelope.head.size() < 64 * 1024, qPrintable(QString::number(envelope.head.size())));
    QCOMPARE(envelope.attachmentPath, logFile);
    QObject owner;
    QIODevice *device = CrashReportUploader::envelopeDevice(envelope, &owner);
    // A device with a known size that can be rewound lets the request state its length and be sent
    // a second time.
    QVERIFY(device->isOpen() && !device->isSequential());
    const QByteArray whole = device->readAll();
    // size() has to match the bytes really delivered, from the head through the log to the closing
    // line break; a request body shorter or longer than announced would break the transfer.
    QCOMPARE(whole.size(), device->size());
    QVERIFY(whole.startsWith(envelope.head));
    QVERIFY(whole.endsWith("\n" + logContent + "\n"));
    // Read again from any point, as a resent request does.
    QVERIFY(device->seek(envelope.head.size() + 10));
    QCOMPARE(device->read(100), whole.mid(envelope.head.size() + 10, 100));
    QVERIFY(device->reset());
    QCOMPARE(device->readAll(), whole);

    QVERIFY(!writeReport(databasePath, QStringLiteral("1-big-log.crash"), report).isEmpty());
    QCOMPARE(upload(databasePath, dsn()), qMakePair(1, 0));
    const QJsonArray received = receivedReports(*service);
    QCOMPARE(received.size(), 1);
    const QJsonArray attachments = received.first().toObject().value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("size")).toInt(), logContent.size());
    // Compared inside QVERIFY, so a mismatch does not print megabytes of text.
    QVERIFY(attachments.first().toObject().value(QStringLiteral("text")).toString() == QString::fromLatin1(logContent));
}

// The log a report names goes along only when it is a regular file of a bounded size: a
// device or a pipe would never end.
void TestCrashReport::attachmentMustBeALogFile_data()
{
    QTest::addColumn<QString>("attachment");
    QTest::addColumn<int>("attachments");
    // Qt Test calls this function before init(), so the paths of the coming run are not known yet.
    // An empty string therefore stands for logFile and "big" for a file that the test creates.
    QTest::newRow("the log") << QString() << 1;
    QTest::newRow("a device without end") << "/dev/zero" << 0;
    QTest::newRow("a directory") << "/tmp" << 0;
    QTest::newRow("missing") << "/nonexistent/log.log" << 0;
    QTest::newRow("over the limit") << "big" << 0;
}

void TestCrashReport::attachmentMustBeALogFile()
{
    QFETCH(QString, attachment);
    QFETCH(int, attachments);
    if (attachment.isEmpty())
        attachment = logFile;
    if (attachment == QLatin1String("big")) {
        attachment = env->path() + QStringLiteral("/data/logs/big.log");
        QFile big(TestEnv::writeFile(attachment, "x"));
        // One byte over the limit, reached by extending the file and not by writing that much
        // data.
        QVERIFY(big.resize(CrashReportUploader::kMaxAttachmentBytes + 1));
    }
    QVERIFY(!writeReport(databasePath, QStringLiteral("1.crash"), reportText(attachment)).isEmpty());
    // The report is sent in every row; an unsuitable attachment is left out and does not hold the
    // report back.
    QCOMPARE(upload(databasePath, dsn()), qMakePair(1, 0));
    const QJsonArray received = receivedReports(*service);
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().toObject().value(QStringLiteral("attachments")).toArray().size(), attachments);
}

void TestCrashReport::crashOfKestrunIsReportedAndUploaded()
{
    // A launcher root with kestrun's configuration as a channel file.
    const QString uniqueName = QStringLiteral("CrashTest%1").arg(QCoreApplication::applicationPid());
    // The area "cn" and hostEnv 2 lead to the mainland address and to "Prod", which are checked in
    // the report further down. The hosts point to a local port, so the run depends on no outside
    // server.
    const QJsonObject app{{"appId", "10086"}, {"clientId", uniqueName}, {"clientKey", "k"},
                          {"appKey", QJsonArray{"a", "a", "a"}}, {"aesKey", QJsonArray{"e", "e", "e"}},
                          {"bffHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                          {"riskHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                          {"tlogHost", QJsonArray{"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"}},
                          {"appUniqueName", uniqueName}, {"appName", "Crash Test"}, {"sdkChannel", "1"},
                          {"hostEnv", 2}, {"area", "cn"}, {"platId", 3}};
    world::writeChannelFile(env->appDir(), app, QJsonObject{{"gameName", "Game"}});
    const QString dataDir = env->dataHome() + QLatin1Char('/') + uniqueName;
    const QString kestrunDatabase = dataDir + QStringLiteral("/sentry-native");

    QProcess kestrun;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KESTRUN_APP_DIR"), env->appDir());
    kestrun.setProcessEnvironment(environment);
    kestrun.start(TestEnv::binDir() + QStringLiteral("/kestrun"), QStringList());
    QVERIFY(kestrun.waitForStarted(10000));
    // The database file is the sign that the start has got far enough. options.json is then
    // checked without waiting, so the reporter must have recorded its options before data.db
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dataDir + QStringLiteral("/data.db")), 60000);
    QVERIFY(QFile::exists(kestrunDatabase + QStringLiteral("/options.json")));
    // The first instance renews its firewall rule (no game is installed) beside its start.
    QTRY_COMPARE_WITH_TIMEOUT(platform::readFirewallRules().size(), std::size_t(1), 30000);
    const auto rules = platform::readFirewallRules();
    // The rule carries the appName of the channel file, and its program is the kestrun binary.
    // Both paths are made canonical first, so links on the way to the binary make no difference.
    QCOMPARE(rules[0].name, std::string("Crash Test"));
    QCOMPARE(QFileInfo(QString::fromStdString(rules[0].program)).canonicalFilePath(),
             QFileInfo(TestEnv::binDir() + QStringLiteral("/kestrun")).canonicalFilePath());
    // The first recorded call is a delete: an earlier rule is removed before the current one is
    // added, so starts do not pile up rules.
    QCOMPARE(platform::recordedFirewallCalls().front().at(2), std::string("delete"));
    ::kill(static_cast<pid_t>(kestrun.processId()), SIGSEGV);
    QVERIFY(kestrun.waitForFinished(30000));
    QCOMPARE(kestrun.exitStatus(), QProcess::CrashExit);

    const QStringList reports = reportFiles(kestrunDatabase);
    QCOMPARE(reports.size(), 1);
    const QJsonObject options = reportOptions(readAll(reports.first()));
    const QString log = options.value(QStringLiteral("attachment")).toString();
    QVERIFY2(log.startsWith(dataDir + QStringLiteral("/logs/")), qPrintable(log));
    QVERIFY(QFile::exists(log));
    QCOMPARE(options.value(QStringLiteral("dsn")).toString(), QStringLiteral(KESTRUN_CRASH_DSN_MAINLAND));
    QCOMPARE(options.value(QStringLiteral("environment")).toString(), QStringLiteral("Prod"));
    // The user name depends on the machine, so it is only required to be there.
    QVERIFY(!options.value(QStringLiteral("user")).toObject().value(QStringLiteral("username")).toString().isEmpty());

    // The next start sends it with the log (here to the stand-in's address).
    QCOMPARE(upload(kestrunDatabase, dsn()), qMakePair(1, 0));
    QVERIFY(reportFiles(kestrunDatabase).isEmpty());
    const QJsonArray received = receivedReports(*service);
    QCOMPARE(received.size(), 1);
    const QJsonArray attachments = received.first().toObject().value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    // kestrun has ended, so its log no longer grows and the size on disk can be compared with the
    // size received.
    QCOMPARE(attachments.first().toObject().value(QStringLiteral("size")).toInt(), int(QFileInfo(log).size()));
}

// Gives the tests a QCoreApplication without a GUI; its event loop is what the uploader's signals
// and the waits above run on. The include below it is needed because a class with Q_OBJECT is
// declared in a source file.
QTEST_GUILESS_MAIN(TestCrashReport)
#include "test-crash-report.moc"
