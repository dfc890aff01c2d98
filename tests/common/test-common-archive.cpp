// Extraction with the real 7za and its progress, and the prerequisites installer run.

#include "game-stub-fixture.h"
#include "log-capture.h"
#include "test-env.h"

#include "common/common-archive.h"
#include "common/common-process.h"

#include <platform/outside-tools.h>
#include <platform/processes.h>

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

#include <memory>

namespace {

// Text that PPMd packs slowly enough for 7za to report progress several times.
QByteArray sampleText(int bytes)
{
    // The fixed seed makes the text, and so the archive built from it, the same on every run.
    QRandomGenerator generator(7);
    // Base64 turns 3 bytes into 4 characters, so three quarters of the wanted length is generated.
    // For 3 MiB that is 2359296 raw bytes, which encode to exactly 3145728 characters.
    QByteArray raw(bytes * 3 / 4, Qt::Uninitialized);
    for (char &ch : raw)
        ch = static_cast<char>(generator.bounded(256));
    return raw.toBase64();
}

// Blocks until 7za ends. A program that cannot start, one that runs longer than 120 s, a crash and
// a nonzero exit code all give false. With an empty workDir the child runs in the current
// directory of the test.
bool run7za(const QStringList &arguments, const QString &workDir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workDir);
    process.start(qCommon::toolPath(QStringLiteral("7za.exe")), arguments);
    // The order matters: the exit code means something only once the process has finished and has
    // exited normally.
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Collects what a finish callback reports. The starting exit code 1234 matches none of the
// expected results (0 or -1), so a callback that was never called cannot pass for a success or a
// failed start.
struct Finish
{
    int calls = 0;
    int exitCode = 1234;
    QProcess::ExitStatus status = QProcess::NormalExit;
    // The thread the callback ran on, to check that it is delivered on the thread that asked for
    // the extraction.
    QThread *thread = nullptr;
};

} // namespace

class CommonArchiveTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnv> m_env;
    QString m_bigArchive;    // one large text file, PPMd
    // Kept in memory so the extracted file can be compared byte for byte with what was packed.
    QByteArray m_bigText;
    QString m_smallArchive;  // a.txt and sub/b.txt

private slots:
    // Builds both archives once with the real 7za. The tests only read them and extract into
    // directories of their own, so they do not depend on each other's output.
    void initTestCase()
    {
        m_env = std::make_unique<TestEnv>();
        const QString source = m_env->path() + QStringLiteral("/source");
        m_bigText = sampleText(3 * 1024 * 1024);
        TestEnv::writeFile(source + QStringLiteral("/big.txt"), m_bigText);
        m_bigArchive = m_env->path() + QStringLiteral("/big.7z");
        // The file is named relative to the working directory, so the archive stores plain big.txt
        // and extraction puts it directly into the output directory.
        QVERIFY(run7za({"a", "-m0=PPMd", m_bigArchive, "big.txt"}, source));

        TestEnv::writeFile(source + QStringLiteral("/small/a.txt"), "alpha");
        TestEnv::writeFile(source + QStringLiteral("/small/sub/b.txt"), "beta");
        m_smallArchive = m_env->path() + QStringLiteral("/small.7z");
        QVERIFY(run7za({"a", m_smallArchive, "a.txt", "sub"}, source + QStringLiteral("/small")));
    }

    void cleanupTestCase() { m_env.reset(); }

    // Each row is one read of output and the percentage expected from it; -1 means the read holds
    // no progress. The number must lead its update, after blanks or erasing backspaces, and the
    // last update of a read wins.
    void parseUnzipProgress_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("percent");
        QTest::newRow("count and name") << QByteArray("  7% 3 - a.bin") << 7;
        QTest::newRow("hundred") << QByteArray("100%") << 100;
        // As 7za writes them: each update erases the one before with backspaces.
        QTest::newRow("after backspaces") << QByteArray("\b\b\b\b\b\b\b\b\b\b\b\b\b             \b\b\b\b\b\b\b\b\b\b\b\b\b 16% - t4.txt") << 16;
        QTest::newRow("latest of two updates") << QByteArray("  1% - a.txt\b\b\b\b\b\b\b\b\b\b\b\b  2% - a.txt") << 2;
        // Zero is a real progress value and must stay distinct from the -1 of a read without
        // progress.
        QTest::newRow("header then first update") << QByteArray("Method = PPMD\nSolid = -\nBlocks = 1\n\n  0%") << 0;
        QTest::newRow("end") << QByteArray("Everything is Ok") << -1;
        QTest::newRow("end after erasing") << QByteArray("\b\b\b\b    \b\b\b\bEverything is Ok\n\nSize: 5\n") << -1;
        QTest::newRow("percent not leading") << QByteArray("ratio 50%") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        // A number above 100 is rejected, not cut down to 100.
        QTest::newRow("out of range") << QByteArray("250%") << -1;
    }

    void parseUnzipProgress()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, percent);
        QCOMPARE(qCommon::parseUnzipProgress(output), percent);
    }

    // The reads of a real 7za run, fed to the parser as they arrive.
    void parsesRealSevenZipOutput()
    {
        const QString out = m_env->path() + QStringLiteral("/raw-out");
        QProcess process;
        QList<int> values;
        QByteArray all;
        // Every read is parsed on its own, without text carried over from the one before, while
        // all keeps the whole output for the checks at the end.
        connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
            const QByteArray chunk = process.readAllStandardOutput();
            all += chunk;
            const int value = qCommon::parseUnzipProgress(chunk);
            // Drops only the -1 of reads without progress; a reported 0 is kept.
            if (value >= 0)
                values.append(value);
        });
        // The switch -bsp1 sends progress to standard output, where the handler above reads it,
        // and -aoa overwrites existing files without a question that nobody would answer.
        process.start(qCommon::toolPath(QStringLiteral("7za.exe")),
                      {"x", "-bsp1", m_bigArchive, "-o" + out, "-aoa"});
        QVERIFY(process.waitForStarted(10000));
        // Waits with the event loop running, so the reads keep reaching the handler while 7za
        // works.
        QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, 120000);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(all.contains('\b'), "7za erases its progress with backspaces");
        QVERIFY(all.contains("Everything is Ok"));
        QVERIFY2(!values.isEmpty(), all.constData());
        // Equal neighbours are allowed, since several updates may show the same percentage; only a
        // step backwards fails.
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(values.last() <= 100);
    }

    void extractsWithProgress()
    {
        const QString out = m_env->path() + QStringLiteral("/not/yet/there");
        TestEnv::writeFile(out + QStringLiteral("/big.txt"), "old content");  // overwritten
        QObject context;
        Finish finish;
        QList<int> progress;
        // The callbacks hold references to locals of this test, so the test must not end normally
        // before the finish callback has come.
        qCommon::unCompressed(
            m_bigArchive, out, &context,
            [&](int code, QProcess::ExitStatus status) {
                ++finish.calls;
                finish.exitCode = code;
                finish.status = status;
                finish.thread = QThread::currentThread();
            },
            [&](int percent) { progress.append(percent); });
        QTRY_COMPARE_WITH_TIMEOUT(finish.calls, 1, 120000);
        QCOMPARE(finish.exitCode, 0);
        QCOMPARE(finish.status, QProcess::NormalExit);
        QCOMPARE(finish.thread, QThread::currentThread());
        QFile file(out + QStringLiteral("/big.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == m_bigText);
        QVERIFY2(!progress.isEmpty(), "progress reported");
        QVERIFY(std::is_sorted(progress.begin(), progress.end()));
        // Gives a second finish callback time to arrive; the count must still be 1 afterwards.
        QTest::qWait(100);
        QCOMPARE(finish.calls, 1);
    }

    void extractsWithoutProgressCallback()
    {
        const QString out = m_env->path() + QStringLiteral("/small-out");
        QObject context;
        Finish finish;
        qCommon::unCompressed(m_smallArchive, out, &context, [&](int code, QProcess::ExitStatus status) {
            ++finish.calls;
            finish.exitCode = code;
            finish.status = status;
        });
        QTRY_COMPARE_WITH_TIMEOUT(finish.calls, 1, 60000);
        QCOMPARE(finish.exitCode, 0);
        // A file in a subdirectory shows that extraction keeps the paths stored in the archive.
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/sub/b.txt")));

        // Without any callback the run still ends and releases itself.
        const QString quiet = m_env->path() + QStringLiteral("/quiet-out");
        // An empty finish callback must be accepted. Nothing reports the end of this run, so the
        // test watches for an extracted file instead.
        qCommon::unCompressed(m_smallArchive, quiet, &context, {});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(quiet + QStringLiteral("/a.txt")), 60000);
    }

    void corruptArchiveFails()
    {
        const QString corrupt = TestEnv::writeFile(m_env->path() + QStringLiteral("/corrupt.7z"),
                                                   QByteArray("7z\xBC\xAF\x27\x1C not an archive at all", 30));
        QObject context;
        Finish finish;
        qCommon::unCompressed(corrupt, m_env->path() + QStringLiteral("/corrupt-out"), &context,
                              [&](int code, QProcess::ExitStatus status) {
                                  ++finish.calls;
                                  finish.exitCode = code;
                                  finish.status = status;
                              });
        QTRY_COMPARE_WITH_TIMEOUT(finish.calls, 1, 60000);
        // Only failure matters here, so any nonzero code passes; the exact one is left to 7za.
        QVERIFY(finish.exitCode != 0);
    }

    // When 7za cannot be started there is no exit code to pass on, yet the caller must still hear
    // of the end exactly once, here as exit code -1 with CrashExit.
    void missingSevenZipStillFinishes()
    {
        platform::overrideToolPath("7za.exe", (m_env->path() + QStringLiteral("/no/7za")).toStdString());
        QObject context;
        Finish finish;
        LogCapture log;
        qCommon::unCompressed(m_smallArchive, m_env->path() + QStringLiteral("/missing-out"), &context,
                              [&](int code, QProcess::ExitStatus status) {
                                  ++finish.calls;
                                  finish.exitCode = code;
                                  finish.status = status;
                              });
        // Lifted right after the call and before the checks, because a failing check leaves the
        // function at once and later tests need the real 7za. It also means that the tool path has
        // to be looked up during the call itself.
        platform::overrideToolPath("7za.exe", std::string());
        QTRY_COMPARE_WITH_TIMEOUT(finish.calls, 1, 10000);
        QCOMPARE(finish.exitCode, -1);
        QCOMPARE(finish.status, QProcess::CrashExit);
        QTest::qWait(100);
        QCOMPARE(finish.calls, 1);
    }

    // Deleting the context silences both callbacks but does not stop the extraction, which still
    // has to write its files.
    void contextGoneMeansNoCallback()
    {
        const QString out = m_env->path() + QStringLiteral("/gone-out");
        auto *context = new QObject;
        int calls = 0;
        qCommon::unCompressed(m_smallArchive, out, context, [&](int, QProcess::ExitStatus) { ++calls; },
                              [&](int) { ++calls; });
        // The context goes before the test returns to the event loop, so the run is still under
        // way as far as its callbacks are concerned.
        delete context;
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(out + QStringLiteral("/sub/b.txt")), 60000);
        // The file can appear before 7za has exited, so a late finish callback gets a little more
        // time to show itself.
        QTest::qWait(300);
        QCOMPARE(calls, 0);
    }

    void installDependency_data()
    {
        QTest::addColumn<QString>("installer");  // "stub" for the stand-in installer
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("runs");
        QTest::newRow("no path") << "" << "" << 30000 << true << false;
        QTest::newRow("missing file") << "@missing" << "" << 30000 << true << false;
        QTest::newRow("directory") << "@dir" << "" << 30000 << true << false;
        // The installer's exit code does not decide the result: a normal exit with 5 still gives
        // true.
        QTest::newRow("exit code 5") << "stub" << "exit 5" << 30000 << true << true;
        QTest::newRow("crash") << "stub" << "crash" << 30000 << false << true;
        QTest::newRow("not executable") << "@plain" << "" << 30000 << false << false;
        // An installer still running after 500 ms is not a failure either; the call stops waiting
        // and gives true.
        QTest::newRow("still running at the limit") << "stub" << "stay" << 500 << true << true;
    }

    // Run on a pool thread, as the engine runs it, with a context object of the main thread.
    void installDependency()
    {
        QFETCH(QString, installer);
        QFETCH(QString, steps);
        QFETCH(int, timeoutMs);
        QFETCH(bool, expected);
        QFETCH(bool, runs);
        // A fresh environment for each row, so no record of an earlier installer run can be
        // counted here.
        TestEnv env;
        const QString dir = QFileInfo(env.path()).canonicalFilePath();
        QString path = installer;
        if (installer == QLatin1String("stub")) {
            QVERIFY(gamestub::installProgram(dir, QStringLiteral("Engine/Extras/Redist/UEPrereqSetup_x64.exe")));
            path = dir + QStringLiteral("/Engine/Extras/Redist/UEPrereqSetup_x64.exe");
        } else if (installer == QLatin1String("@missing")) {
            path = dir + QStringLiteral("/missing.exe");
        } else if (installer == QLatin1String("@dir")) {
            path = dir + QStringLiteral("/");
        } else if (installer == QLatin1String("@plain")) {
            path = TestEnv::writeFile(dir + QStringLiteral("/plain.exe"), "text");
        }
        const QString recordFile = dir + QStringLiteral("/record.jsonl");
        qputenv("GAME_STUB_RECORD", recordFile.toUtf8());
        qputenv("GAME_STUB_STEPS_INSTALLER", steps.toUtf8());
        qputenv("GAME_STUB_TIMEOUT_MS", "30000");
        QObject context;
        // Taking the result blocks the main thread until the pool thread is done. The call
        // therefore has to finish without the main event loop, and context outlives it.
        const bool result =
            QtConcurrent::run([path, &context, timeoutMs] { return qCommon::installDependency(path, &context, timeoutMs); })
                .result();
        // Unset before the first check, since a failing check returns early and would leave the
        // variables to the next row.
        qunsetenv("GAME_STUB_RECORD");
        qunsetenv("GAME_STUB_STEPS_INSTALLER");
        qunsetenv("GAME_STUB_TIMEOUT_MS");
        QCOMPARE(result, expected);
        if (!runs) {
            QVERIFY(gamestub::records(recordFile).isEmpty());
            return;
        }
        // Polled because the call may return while the installer is still running, and its record
        // can appear later.
        QTRY_COMPARE_WITH_TIMEOUT(gamestub::records(recordFile).size(), 1, 20000);
        const QJsonObject run = gamestub::records(recordFile).first();
        QCOMPARE(gamestub::argvOf(run), QStringList{QStringLiteral("/q")});
        platform::killProcessTree(run.value(QStringLiteral("pid")).toInt());
    }
};

QTEST_GUILESS_MAIN(CommonArchiveTest)

#include "test-common-archive.moc"
