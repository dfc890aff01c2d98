/*
 * Runs wirelane::Download against a local OperatorService and checks what reaches the disk and the
 * callbacks: completion, resuming from a .tmp, cancelling, failures, the stall time-out and
 * bounded memory. A typical test scripts the service, calls start() and lets a QTRY macro spin the
 * event loop until a finish lands in a shared Observed. The service, the directories and the
 * receiver are members shared by the tests, so init() has to restore them before each one. The
 * service reads its files from m_files, while downloads are saved under m_env.
 */
#include "wirelane.h"

#include "memory-fixtures.h"
#include "operator-service.h"
#include "test-env.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace {

// The same size and seed give the same bytes on every run, so a downloaded file can be compared
// exactly. Varied content also exposes a chunk that is lost, repeated or written at the wrong
// offset, which a constant fill could hide.
QByteArray pattern(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : data)
        c = char(generator.generate() & 0xff);
    return data;
}

// A file that can't be opened reads as empty, so a missing file fails the comparison with
// non-empty expected data without a check of its own.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything one download reports.
struct Observed
{
    struct Finish
    {
        int code;
        QString id;
        // The save path after a success; failures() expects some non-empty text after an error
        // too.
        QString text;
    };
    // A list rather than a single value, so that a second finish for one download is noticed.
    QVector<Finish> finishes;
    // Bytes received and expected total, in order of arrival.
    QVector<QPair<qint64, qint64>> progress;
    // Repeats collapse, so a download that keeps one id through its callbacks leaves exactly one
    // entry.
    QSet<QString> ids;
    int speedReports = 0;
};

} // namespace

class DownloadTest : public QObject
{
    Q_OBJECT

private:
    TestEnv m_env;
    QTemporaryDir m_files;
    // Declared after m_files and so destroyed before the directory it serves; cleanupTestCase()
    // normally drops it earlier still.
    std::unique_ptr<OperatorService> m_service;
    QByteArray m_big = pattern(3 * 1024 * 1024, 1);    // several chunks
    QByteArray m_small = pattern(256 * 1024, 2);       // served slowly where a test needs time
    // Context object of the callbacks. A test deletes it to check that the reports stop.
    std::unique_ptr<QObject> m_receiver;

    QString savePath(const QString &name) const { return m_env.path() + QStringLiteral("/downloads/") + name; }

    // The callbacks share ownership of the Observed, so one that runs after the test function has
    // returned still writes to live memory.
    QString start(const QString &url, const QString &save, std::shared_ptr<Observed> seen)
    {
        return wirelane::Download(
            url, save, m_receiver.get(),
            [seen](int code, QString id, QString text) { seen->finishes.append({code, id, text}); seen->ids << id; },
            [seen](QString id, qint64 received, qint64 total) { seen->progress.append({received, total}); seen->ids << id; },
            [seen](QString id, qint64) { ++seen->speedReports; seen->ids << id; });
    }

    // The total must stay constant, the received count must rise strictly, and the last report
    // must equal the total. A failed check returns from this helper only: the test is marked as
    // failed, but its caller goes on.
    static void verifyProgress(const Observed &seen, qint64 total)
    {
        // Also guards last() below, which must not be called on an empty list.
        QVERIFY(!seen.progress.isEmpty());
        for (int i = 0; i < seen.progress.size(); ++i) {
            QCOMPARE(seen.progress[i].second, total);
            if (i > 0)
                QVERIFY2(seen.progress[i].first > seen.progress[i - 1].first, "progress grows with every chunk");
        }
        QCOMPARE(seen.progress.last().first, total);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        TestEnv::writeFile(m_files.filePath("pkg/big.bin"), m_big);
        TestEnv::writeFile(m_files.filePath("pkg/small.bin"), m_small);
        m_service = std::make_unique<OperatorService>(m_files.path());
        QVERIFY(m_service->isRunning());
    }

    void init()
    {
        QVERIFY(m_service->reset());
        // Several tests save under the same name, and a leftover .tmp would turn the next download
        // into a resume.
        QDir(m_env.path() + "/downloads").removeRecursively();
        m_receiver = std::make_unique<QObject>();
        // The setting outlives a test, and stalledTransferTimesOut() lowers it to 1.
        wirelane::setDownloadStallTimeout(60);
    }

    // Runs after a failed test too, so a transfer still under way loses its receiver before the
    // next test starts.
    void cleanup() { m_receiver.reset(); }
    void cleanupTestCase() { m_service.reset(); }

    void completesWithProgressToTheTotal()
    {
        auto seen = std::make_shared<Observed>();
        // Neither downloads nor sub exists at this point, so the download has to create the parent
        // directories itself.
        const QString save = savePath("sub/big.bin");
        const QString id = start(m_service->url("/files/pkg/big.bin"), save, seen);
        QVERIFY(!id.isEmpty());
        QVERIFY(seen->finishes.isEmpty() && seen->progress.isEmpty()); // nothing inside the call
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, 200);
        QCOMPARE(seen->finishes[0].id, id);
        QCOMPARE(seen->finishes[0].text, save);
        QCOMPARE(seen->ids, QSet<QString>{id});
        verifyProgress(*seen, m_big.size());
        QCOMPARE(readFile(save), m_big);
        QVERIFY(!QFile::exists(save + ".tmp"));
        // Leaves time for a wrong second finish to arrive before the count is checked again.
        QTest::qWait(200);
        QCOMPARE(seen->finishes.size(), 1);
    }

    void tmpHoldsTheDataDuringTheTransfer()
    {
        // 256 KiB at 100 KiB per second takes about 2.6 seconds: enough to look at the disk midway
        // and to get a speed report.
        QVERIFY(m_service->script({{"path", "/files/pkg/small.bin"}, {"rate", 100 * 1024}}));
        auto seen = std::make_shared<Observed>();
        const QString save = savePath("small.bin");
        start(m_service->url("/files/pkg/small.bin"), save, seen);
        QTRY_VERIFY(!seen->progress.isEmpty());
        QVERIFY(seen->finishes.isEmpty());
        QVERIFY(QFile::exists(save + ".tmp"));
        QVERIFY(!QFile::exists(save));
        QTRY_COMPARE_WITH_TIMEOUT(seen->finishes.size(), 1, 20000);
        QCOMPARE(seen->finishes[0].code, 200);
        QCOMPARE(readFile(save), m_small);
        verifyProgress(*seen, m_small.size());
        QVERIFY2(seen->progress.size() > 1, "a slow transfer arrives in several chunks");
        QVERIFY2(seen->speedReports >= 1, "a transfer of over two seconds reports its speed");
    }

    void resumesFromAnExistingTmp()
    {
        const QString save = savePath("big.bin");
        // These are the real first 100000 bytes, at offsets 0 to 99999. The result matches only if
        // the rest is appended from offset 100000, which is the range checked below.
        TestEnv::writeFile(save + ".tmp", m_big.left(100000));
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/big.bin"), save, seen);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, 200);
        QCOMPARE(readFile(save), m_big);
        verifyProgress(*seen, m_big.size());
        QVERIFY(seen->progress.first().first > 100000); // counts the resumed part too

        const QJsonArray requests = m_service->requests("/files/pkg/big.bin");
        QCOMPARE(requests.size(), 1);
        QCOMPARE(OperatorService::header(requests[0].toObject(), "Range"), QStringLiteral("bytes=100000-"));
        QCOMPARE(requests[0].toObject().value("status").toInt(), 206);
    }

    void resumesAfterAnInterruptedTransfer()
    {
        // The cut applies once, so the second download of the same path can run to its end.
        QVERIFY(m_service->script({{"path", "/files/pkg/big.bin"}, {"drop_after", 50000}, {"times", 1}}));
        const QString save = savePath("big.bin");
        auto first = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/big.bin"), save, first);
        QTRY_COMPARE(first->finishes.size(), 1);
        QCOMPARE(first->finishes[0].code, int(wirelane::CodeNetwork)); // a short body is no success
        QVERIFY(!QFile::exists(save));
        QCOMPARE(QFileInfo(save + ".tmp").size(), qint64(50000));

        auto second = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/big.bin"), save, second);
        QTRY_COMPARE(second->finishes.size(), 1);
        QCOMPARE(second->finishes[0].code, 200);
        QCOMPARE(readFile(save), m_big);
        // Qt may send a request again on a fresh connection when the server closed the
        // kept-alive one; every request after the cut must continue from the .tmp.
        const QJsonArray requests = m_service->requests("/files/pkg/big.bin");
        int ranged = 0;
        // Once a ranged request has been counted, a later one without a range would mean a restart
        // from zero and fails the check.
        for (const QJsonValue &request : requests) {
            const QString range = OperatorService::header(request.toObject(), "Range");
            if (range.isEmpty()) {
                QCOMPARE(ranged, 0);   // only the first download starts from nothing
            } else {
                QCOMPARE(range, QStringLiteral("bytes=50000-"));
                ++ranged;
            }
        }
        QVERIFY(ranged >= 1);
    }

    void restartsWhenTheServerIgnoresTheRange()
    {
        QVERIFY(m_service->script({{"path", "/files/pkg/big.bin"}, {"ignore_range", true}}));
        const QString save = savePath("big.bin");
        // Deliberately wrong bytes: a full reply appended to them would give a file with a spoiled
        // start and 70000 bytes too many. The old content has to be dropped.
        TestEnv::writeFile(save + ".tmp", QByteArray(70000, 'x'));
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/big.bin"), save, seen);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, 200);
        QCOMPARE(readFile(save), m_big);
        verifyProgress(*seen, m_big.size());
    }

    void aCompleteTmpIsFinishedWithoutData()
    {
        // The server answers 416 to a range past its end; the .tmp is the whole file.
        const QString save = savePath("small.bin");
        // The file has 262144 bytes, so a range from the end of this .tmp starts one past the last
        // offset, 262143.
        TestEnv::writeFile(save + ".tmp", m_small);
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/small.bin"), save, seen);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, 200);
        QCOMPARE(readFile(save), m_small);
        // No data arrives, yet at least one progress report with received equal to total is still
        // expected.
        verifyProgress(*seen, m_small.size());
    }

    void cancelEndsOnceAndKeepsTheTmp()
    {
        // At 50 KiB per second the 256 KiB take about five seconds, so the cancel falls in the
        // middle of the transfer.
        QVERIFY(m_service->script({{"path", "/files/pkg/small.bin"}, {"rate", 50 * 1024}}));
        const QString save = savePath("small.bin");
        auto seen = std::make_shared<Observed>();
        const QString id = start(m_service->url("/files/pkg/small.bin"), save, seen);
        QTRY_VERIFY(!seen->progress.isEmpty());
        wirelane::cancelDownload(id);
        // A repeated cancel and an unknown id must have no effect on the single finish.
        wirelane::cancelDownload(id);
        wirelane::cancelDownload(QStringLiteral("no-such-task"));
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, int(wirelane::CodeCancelled));
        QCOMPARE(seen->finishes[0].id, id);
        QTest::qWait(500);
        QCOMPARE(seen->finishes.size(), 1);
        QVERIFY(!QFile::exists(save));
        const qint64 kept = QFileInfo(save + ".tmp").size();
        // Data may reach the file after the last report, so the .tmp can be larger than the
        // reported count but not smaller.
        QVERIFY(kept >= seen->progress.last().first);
        QVERIFY(kept > 0 && kept < m_small.size());
        // What is kept must be an exact prefix of the file, or a later resume would build on wrong
        // data.
        QCOMPARE(readFile(save + ".tmp"), m_small.left(int(kept)));
    }

    void nothingAfterTheReceiverIsDeleted()
    {
        QVERIFY(m_service->script({{"path", "/files/pkg/small.bin"}, {"rate", 50 * 1024}}));
        const QString save = savePath("small.bin");
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/small.bin"), save, seen);
        QTRY_VERIFY(!seen->progress.isEmpty());
        const int reported = seen->progress.size();
        m_receiver.reset();
        // At this rate a second would bring about 50 KiB more, so reports that went on would show
        // up in the counts below.
        QTest::qWait(1000);
        QVERIFY(seen->finishes.isEmpty());
        QCOMPARE(seen->progress.size(), reported);
        QVERIFY(QFile::exists(save + ".tmp"));
    }

    // An empty script leaves the service to its own answer, which for a file it doesn't have is
    // 404.
    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("script");
        QTest::addColumn<int>("code");
        QTest::newRow("server error") << "/files/pkg/big.bin" << QJsonObject{{"status", 500}, {"raw", "down"}} << 500;
        QTest::newRow("missing file") << "/files/pkg/none.bin" << QJsonObject() << 404;
        QTest::newRow("short body") << "/files/pkg/big.bin" << QJsonObject{{"drop_after", 1000}} << int(wirelane::CodeNetwork);
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, script);
        QFETCH(int, code);
        if (!script.isEmpty()) {
            script.insert("path", path);
            QVERIFY(m_service->script(script));
        }
        const QString save = savePath("failed.bin");
        auto seen = std::make_shared<Observed>();
        start(m_service->url(path), save, seen);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, code);
        QVERIFY(!seen->finishes[0].text.isEmpty());
        QVERIFY(!QFile::exists(save));
        // The finish must stay single on the failure paths as well.
        QTest::qWait(100);
        QCOMPARE(seen->finishes.size(), 1);
    }

    void localFileFailures_data()
    {
        QTest::addColumn<QString>("blocker"); // what stands in the way, relative to the downloads dir
        QTest::addColumn<QString>("save");
        QTest::newRow("parent is a file") << "plain-file" << "plain-file/big.bin";
        QTest::newRow("target is a directory") << "big.bin/inside" << "big.bin";
    }

    void localFileFailures()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, save);
        // Writing big.bin/inside turns big.bin into a directory, so the download can't put its
        // file there. In the other row plain-file is a file where a directory is needed.
        TestEnv::writeFile(savePath(blocker), "x");
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/small.bin"), savePath(save), seen);
        // Even a failure found on the local disk is reported from the event loop, not inside the
        // call.
        QCOMPARE(seen->finishes.size(), 0);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, int(wirelane::CodeLocalFile));
    }

    void refusedConnection()
    {
        // Listening briefly makes the system pick a free port; once closed, a connection to it is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        auto seen = std::make_shared<Observed>();
        start(QStringLiteral("http://127.0.0.1:%1/files/x.bin").arg(port), savePath("x.bin"), seen);
        QTRY_COMPARE(seen->finishes.size(), 1);
        QCOMPARE(seen->finishes[0].code, int(wirelane::CodeNetwork));
    }

    // The data goes through a bounded buffer to the file: a file several times the bound
    // leaves the process's peak memory under it.
    void memoryStaysBoundedWhateverTheSize()
    {
        const qint64 size = 256 * 1024 * 1024;
        // 65536 KiB, a quarter of the 262144 KiB that are downloaded, so holding the whole file in
        // memory can't pass.
        const qint64 boundKib = 64 * 1024;
        QFile served(m_files.filePath("pkg/huge.bin"));
        QVERIFY(served.open(QIODevice::WriteOnly));
        QVERIFY(served.resize(size));  // sparse: the service reads it fast
        served.close();
        const QString save = savePath("huge.bin");

        // The peak counts from here.
        QVERIFY(memory::resetPeak());
        const qint64 before = memory::statusKib("VmRSS:");
        QVERIFY(before > 0);

        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/huge.bin"), save, seen);
        QTRY_COMPARE_WITH_TIMEOUT(seen->finishes.size(), 1, 180000);
        // Read before the checks below, so that their own allocations don't count towards the
        // peak.
        const qint64 peak = memory::statusKib("VmHWM:");
        QCOMPARE(seen->finishes[0].code, 200);
        // The size stands in for the content here, as readFile() would load the whole 256 MiB.
        QCOMPARE(QFileInfo(save).size(), size);
        verifyProgress(*seen, size);
        QFile::remove(save);
        served.remove();
        qInfo("peak memory grew by %lld KiB while downloading %lld KiB", peak - before, size / 1024);
        QVERIFY2(peak - before < boundKib,
                 qPrintable(QStringLiteral("peak grew by %1 KiB while downloading %2 KiB").arg(peak - before).arg(size / 1024)));
    }

    void stalledTransferTimesOut()
    {
        wirelane::setDownloadStallTimeout(1);
        // The service stays silent for much longer than the stall time-out of 1, so the time-out
        // has to end the download.
        QVERIFY(m_service->script({{"path", "/files/pkg/small.bin"}, {"silence", true}, {"delay", 10}}));
        auto seen = std::make_shared<Observed>();
        start(m_service->url("/files/pkg/small.bin"), savePath("small.bin"), seen);
        QTRY_COMPARE_WITH_TIMEOUT(seen->finishes.size(), 1, 10000);
        QCOMPARE(seen->finishes[0].code, int(wirelane::CodeTimeout));
        QVERIFY(m_service->reset());
    }
};

// A QCoreApplication is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(DownloadTest)
#include "download-test.moc"
