/*
 * Checks the log from the Qt message calls to the enciphered file, its echo on stderr, the
 * configtool program that reads it back, and the thread that removes old logs. A typical test
 * calls initLogging with a path, a key and header lines, logs through qInfo and its relatives,
 * calls shutdownLogging and then deciphers the file itself or through configtool. The logger and
 * AppConfig are shared by the whole process: each test that starts the logger shuts it down again,
 * and tests that derive a key set the configuration first.
 */
#include "common/config/app-config.h"
#include "common/log/log-key.h"
#include "common/log/logging.h"
#include "common/log/remove-log-thread.h"

#include "test-env.h"

#include <wirelane.h>

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <unistd.h>

using namespace qCommon;

// Lets DebugOutput be stored as test data, which the column in terminalShowsWarningsOnly_data
// needs. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(qCommon::DebugOutput)

namespace {

// Splits at '\n' and drops the empty piece after the last one, so "a\r\nb\r\n" gives "a\r" and
// "b\r". The '\r' is kept for callers to check or strip. A file that cannot be opened gives an
// empty list.
QList<QByteArray> fileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A failing QVERIFY returns from this helper alone: the failure is recorded, but the calling test
// goes on.
void setMTime(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

// What `run` writes to our stderr (sent to a file meanwhile).
QByteArray captureStderr(const QString &captured, const std::function<void()> &run)
{
    // Text still buffered belongs to the real stderr and has to leave before the descriptor is
    // switched.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr, since dup2 below replaces the one in use.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(captured.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (saved < 0 || file < 0)
        return QByteArray("cannot capture stderr");
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    // run has to come back here, because the lines after it restore stderr. A QVERIFY inside it
    // would merely leave the lambda.
    run();
    // Flushed while stderr still points at the file; otherwise buffered output would appear on the
    // real stderr and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile echo(captured);
    return echo.open(QIODevice::ReadOnly) ? echo.readAll() : QByteArray();
}

} // namespace

// Slots run in the order declared here, and a configuration set by one of them stays in AppConfig
// for the next.
class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void fileLayout();
    void messageFormat();
    void logKeyIsOneOfTheCandidates();
    void shortHostListsGiveAKey();
    void readerDecipheresARealLog();
    void readerFindsTheKeyPastDamagedLines_data();
    void readerFindsTheKeyPastDamagedLines();
    void readerKeepsALineWithANul_data();
    void readerKeepsALineWithANul();
    void longRecordIsCutOnEverySink();
    void unwritableLogStillLogs();
    void terminalShowsWarningsOnly_data();
    void terminalShowsWarningsOnly();
    void cleanupRemovesOldLogsOnly();
    void cleanupWithoutCurrentLogDoesNothing();
};

void TestLogging::fileLayout()
{
    TestEnv env;
    const QString path = env.path() + "/logs/log-20261217-101010-42.log";
    initLogging(path, "test-key", {"h1", "h2", "h3", "h4", "h5"});
    QCOMPARE(currentLogFile(), path);
    qInfo() << "plain info";
    // Line breaks inside a message must not split the record: the whole text is enciphered into a
    // single line of the file.
    qWarning("two\nlines\n");
    qDebug() << "never in the file";
    qCritical() << "critical";
    shutdownLogging();
    QVERIFY(currentLogFile().isEmpty());

    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    const QList<QByteArray> lines = fileLines(path);
    // Four messages were logged, but the debug one is left out, so 5 + 3 lines remain.
    QCOMPARE(lines.size(), 8);   // five header lines and three records

    QStringList plain;
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line);
        // The cipher text ends before the '\r', which is chopped off first. Each line is
        // deciphered on its own with the same key.
        const QString text = wirelane::outputDataOptimization("test-key", QString::fromLatin1(line.chopped(1)), 3, false);
        QVERIFY2(!text.isEmpty(), line);
        plain << text;
    }
    QCOMPARE(plain.mid(0, 5), (QStringList{"h1", "h2", "h3", "h4", "h5"}));
    // Captures the level letter and the message. The dot has to match line breaks too, or the
    // message "two\nlines\n" would not fit.
    const QRegularExpression record(
        R"(^\[([DIWEC])\]\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\]\[\d+\]\[test-logging\.cpp +\d+\] (.*)$)",
        QRegularExpression::DotMatchesEverythingOption);
    QStringList levels;
    QStringList messages;
    for (const QString &line : plain.mid(5)) {
        const auto match = record.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        levels << match.captured(1);
        messages << match.captured(2);
    }
    // A qWarning is recorded with the letter E and not W, although the pattern above would accept
    // either.
    QCOMPARE(levels, (QStringList{"I", "E", "C"}));
    QCOMPARE(messages, (QStringList{"plain info", "two\nlines\n", "critical"}));
}

void TestLogging::messageFormat()
{
    QMessageLogContext context("/src/deep/name.cpp", 7, "f", "default");
    // The directory is dropped, and the line number follows a space, padded to four places: 7
    // becomes "   7", while 12345 is longer and is written in full.
    QCOMPARE(formatQtMessage(context, "text"), QString("[name.cpp    7] text"));
    QMessageLogContext longLine("name.cpp", 12345, "f", "default");
    QCOMPARE(formatQtMessage(longLine, "x"), QString("[name.cpp 12345] x"));
    QMessageLogContext none;
    QCOMPARE(formatQtMessage(none, "x"), QString("[    0] x"));
}

void TestLogging::logKeyIsOneOfTheCandidates()
{
    AppCoreData core;
    // Only the third entry of each host list goes into the expected key pieces below; "a" and "b"
    // would show up as a key that is no candidate.
    core.bffHost = QStringList{"a", "b", "https://bff.example"};
    core.riskHost = QStringList{"a", "b", "https://risk.example"};
    core.appUniqueName = "Lumivale";
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
    const QStringList candidates = logKeyCandidates(
        logKeyPieces(launcherVersion(), "https://bff.example", "https://risk.example", "Lumivale"));
    QCOMPARE(candidates.size(), 24);
    // Which candidate comes back is left open, and calls may differ, so several keys are tried and
    // each must be in the list.
    for (int i = 0; i < 20; ++i) {
        const QString key = logSinkKey();
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(key).hasMatch());
        QVERIFY(candidates.contains(key));
    }
}

void TestLogging::shortHostListsGiveAKey()
{
    // None of these lists has the third entry that the previous test relies on. A key of full
    // length must come out all the same, without reading past the end.
    for (const QStringList &hosts : {QStringList(), QStringList{"only"}, QStringList{"a", "b"}}) {
        AppCoreData core;
        core.bffHost = hosts;
        core.riskHost = hosts;
        qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
        QCOMPARE(logSinkKey().size(), 64);
    }
}

namespace {

// A launcher configuration whose log key the reader derives as the launcher does: written
// as a file for the reader, and made the current one for the log.
QString useReaderConfig(const TestEnv &env)
{
    AppCoreData core;
    core.bffHost = QStringList{"x", "y", "http://bff.local"};
    core.riskHost = QStringList{"x", "y", "http://risk.local"};
    core.appUniqueName = "ReaderTest";
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
    // The file is plain JSON and has to repeat the values set above: the log takes its key from
    // AppConfig, the reader derives its candidates from this file, and a difference would leave
    // the log undecipherable.
    return TestEnv::writeFile(env.path() + "/config.json", R"({"appConfig": {
        "bffHost": ["x", "y", "http://bff.local"], "riskHost": ["x", "y", "http://risk.local"],
        "appUniqueName": "ReaderTest"}})");
}

} // namespace

void TestLogging::readerDecipheresARealLog()
{
    TestEnv env;
    const QString config = useReaderConfig(env);

    const QString path = env.path() + "/logs/log-1.log";
    // The reader is not told which key was drawn here; it has to find it among those it derives
    // from the configuration.
    initLogging(path, logSinkKey(), {"Log file created at: now"});
    qInfo() << "reader sees this";
    shutdownLogging();

    QProcess reader;
    reader.start(TestEnv::binDir() + "/configtool", {"read-log", "--config", config, path});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    // The reader prints a header line as it was given, ended by a plain '\n' although the file has
    // "\r\n".
    QVERIFY2(out.startsWith("Log file created at: now\n"), qPrintable(out));
    QVERIFY(out.contains("] reader sees this"));
}

// The reader tries the launcher's keys on the first lines until one deciphers: a log whose
// first lines were damaged (a disk error, a cut copy) still reads from there on.
void TestLogging::readerFindsTheKeyPastDamagedLines_data()
{
    QTest::addColumn<int>("damaged");      // lines damaged from the start
    QTest::addColumn<QString>("damage");   // "flip": one character changed, "cut": half of it gone
    QTest::newRow("first line, one character") << 1 << "flip";
    QTest::newRow("first line cut") << 1 << "cut";
    // The test writes three header lines, so this damages all of them and leaves the record as the
    // first line that can reveal the key.
    QTest::newRow("first three lines") << 3 << "flip";
}

void TestLogging::readerFindsTheKeyPastDamagedLines()
{
    QFETCH(int, damaged);
    QFETCH(QString, damage);
    TestEnv env;
    const QString config = useReaderConfig(env);

    const QString path = env.path() + "/logs/log-1.log";
    initLogging(path, logSinkKey(), {"Log file created at: now", "Running on machine: here", "Log file path: there"});
    qInfo() << "reader sees this";
    shutdownLogging();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Every line keeps its '\r', and an empty piece follows the last '\n', so joining with '\n'
    // later restores the undamaged lines exactly.
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // Makes sure an intact line is left. With three damaged lines there are four lines and the
    // empty piece, and 5 > 4 holds.
    QVERIFY(lines.size() > damaged + 1);
    for (int i = 0; i < damaged; ++i) {
        QByteArray &line = lines[i];
        // A cut also takes the '\r' away, while a flip keeps the length. The flip writes 'A', or
        // 'B' where an 'A' stood, so the character really changes.
        if (damage == QLatin1String("cut"))
            line.truncate(line.size() / 2);
        else
            line[line.size() / 2] = line.at(line.size() / 2) == 'A' ? 'B' : 'A';
    }
    TestEnv::writeFile(path, lines.join('\n'));

    QProcess reader;
    reader.start(TestEnv::binDir() + "/configtool", {"read-log", "--config", config, path});
    QVERIFY(reader.waitForFinished(30000));
    const QString out = QString::fromUtf8(reader.readAllStandardOutput());
    // Lines that cannot be deciphered are no failure for the reader. Each is replaced by a marker
    // in its place, so the later lines keep their positions.
    QCOMPARE(reader.exitCode(), 0);
    const QStringList printed = out.split('\n');
    for (int i = 0; i < damaged; ++i)
        QCOMPARE(printed.value(i), QStringLiteral("<undecipherable line>"));
    QVERIFY2(out.contains("] reader sees this"), qPrintable(out));
}

void TestLogging::readerKeepsALineWithANul_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("record");
    // Built from a QChar because a NUL inside a string literal would end the text there.
    const QString nul(QChar(0));
    QTest::newRow("in the first line") << QString("created" + nul + "at: now") << QString("plain record");
    QTest::newRow("in a record") << QString("Log file created at: now") << QString("before" + nul + "after");
}

void TestLogging::readerKeepsALineWithANul()
{
    QFETCH(QString, header);
    QFETCH(QString, record);
    TestEnv env;
    const QString path = env.path() + "/logs/log-1.log";
    initLogging(path, "nul-key", {header});
    // Without noquote the string would be written in quotes with the NUL escaped, and no NUL would
    // reach the log.
    qInfo().noquote() << record;
    shutdownLogging();

    QProcess reader;
    reader.start(TestEnv::binDir() + "/configtool", {"read-log", "--key", "nul-key", path});
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    const QByteArray bytes = reader.readAllStandardOutput();
    // The size is passed along so that the conversion does not stop at the NUL.
    const QString out = QString::fromUtf8(bytes.constData(), bytes.size());
    QVERIFY2(out.startsWith(header + '\n'), bytes.toHex().constData());
    QVERIFY2(out.contains("] " + record + '\n'), bytes.toHex().constData());
}

void TestLogging::longRecordIsCutOnEverySink()
{
    TestEnv env;
    const QString path = env.path() + "/logs/log.log";
    const int size = 1 << 20;
    const QByteArray echoed = captureStderr(env.path() + "/stderr.txt", [&] {
        // AllRecords is needed for the info records to reach stderr at all.
        initLogging(path, "k", {"the header"}, DebugOutput::AllRecords);
        qInfo().noquote() << QString(size, QLatin1Char('y'));
        qInfo() << "after it";
        shutdownLogging();
    });
    // The record is cut after kMaxRecordBytes bytes, followed by its whole size.
    const QRegularExpression cut(QStringLiteral("y\\.\\.\\. \\((\\d+) bytes\\)$"), QRegularExpression::MultilineOption);
    // The terminal: the first kMaxRecordBytes bytes of the record and its size.
    QVERIFY2(echoed.size() < 2 * kMaxRecordBytes, qPrintable(QString::number(echoed.size())));
    const QRegularExpressionMatch shown = cut.match(QString::fromUtf8(echoed));
    QVERIFY2(shown.hasMatch(), echoed.right(200).constData());
    // The number counts the whole record including its prefix, so it must exceed the 1048576
    // characters of the message alone.
    QVERIFY(shown.captured(1).toInt() > size);
    QVERIFY(echoed.contains("after it"));
    // The file: the same cut.
    const QList<QByteArray> lines = fileLines(path);
    // The header, the cut record and the one after it: a cut record stays one line and does not
    // disturb what follows.
    QCOMPARE(lines.size(), 3);
    const QString record = wirelane::outputDataOptimization("k", QString::fromLatin1(lines[1].trimmed()), 3, false);
    QVERIFY2(record.size() < kMaxRecordBytes + 200, qPrintable(QString::number(record.size())));
    QCOMPARE(cut.match(record).captured(1), shown.captured(1));
}

void TestLogging::unwritableLogStillLogs()
{
    TestEnv env;
    // A file where the logs directory should be: the log file cannot be created.
    TestEnv::writeFile(env.path() + "/blocked", "x");
    // The parent of the log path is a plain file, so opening must fail. Logging and shutting down
    // then still have to work, with currentLogFile() empty.
    initLogging(env.path() + "/blocked/log.log", "k", {"header"});
    QVERIFY(currentLogFile().isEmpty());
    qInfo() << "still fine";
    shutdownLogging();
}

void TestLogging::terminalShowsWarningsOnly_data()
{
    QTest::addColumn<DebugOutput>("output");
    QTest::addColumn<QStringList>("shown");
    // The header is held back as well in this mode, not just the info record.
    QTest::newRow("terminal") << DebugOutput::WarningsOnly << QStringList{"a warning", "a critical"};
    QTest::newRow("pipe") << DebugOutput::AllRecords << QStringList{"the header", "an info", "a warning", "a critical"};
}

void TestLogging::terminalShowsWarningsOnly()
{
    QFETCH(DebugOutput, output);
    QFETCH(QStringList, shown);
    TestEnv env;
    const QString path = env.path() + "/logs/log.log";
    const QString captured = env.path() + "/stderr.txt";

    // Our stderr goes to a file while the logger runs.
    const QByteArray echoed = captureStderr(captured, [&] {
        initLogging(path, "k", {"the header"}, output);
        qInfo() << "an info";
        qWarning() << "a warning";
        qCritical() << "a critical";
        shutdownLogging();
    });
    QStringList seen;
    // Searches in the order in which the rows list their texts, since comparing the two lists
    // depends on order.
    for (const char *text : {"the header", "an info", "a warning", "a critical"}) {
        if (echoed.contains(text))
            seen << QString::fromLatin1(text);
    }
    QCOMPARE(seen, shown);
    // The file keeps every record whatever the terminal shows.
    QCOMPARE(fileLines(path).size(), 4);
}

void TestLogging::cleanupRemovesOldLogsOnly()
{
    TestEnv env;
    const QString dir = env.path() + "/logs";
    const QDateTime now = QDateTime::currentDateTime();
    // Files this old are due for removal, while those just written are not.
    const QDateTime old = now.addDays(-31);
    TestEnv::writeFile(dir + "/log-current.log", "c");
    // The second path shows that subdirectories are searched and that the suffix need not be .log.
    const QStringList removed{dir + "/old.log", dir + "/sub/old-too.txt"};
    // Only recent.log is kept for its age. The other three are made old below, so their names must
    // save them: one has no dot, and two contain the current log's name, one of them in capitals.
    const QStringList kept{dir + "/recent.log", dir + "/nodot", dir + "/LOG-CURRENT-copy.log",
                           dir + "/log-current.log.bak"};
    for (const QString &path : removed + kept)
        TestEnv::writeFile(path, "x");
    // Times are set after all files are written, since writing would make a file recent again.
    for (const QString &path : removed)
        setMTime(path, old);
    setMTime(dir + "/nodot", old);
    setMTime(dir + "/LOG-CURRENT-copy.log", old);
    setMTime(dir + "/log-current.log.bak", old);

    auto *thread = new RemoveLogThread("log-current");
    thread->setLogDir(dir);
    // The spy has to exist before the thread starts, or a quick run could finish unnoticed.
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    QVERIFY(finished.wait(10000));

    for (const QString &path : removed)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    for (const QString &path : kept)
        QVERIFY2(QFile::exists(path), qPrintable(path));
    QVERIFY(QFile::exists(dir + "/log-current.log"));
    // Carries out deletions requested through deleteLater, which otherwise wait for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestLogging::cleanupWithoutCurrentLogDoesNothing()
{
    TestEnv env;
    const QString dir = env.path() + "/logs";
    TestEnv::writeFile(dir + "/old.log", "x");
    setMTime(dir + "/old.log", QDateTime::currentDateTime().addDays(-100));
    // No file bears this name. Without the current log in the directory nothing may be removed,
    // not even a file 100 days old that the previous test's rule would take.
    auto *thread = new RemoveLogThread("log-missing");
    thread->setLogDir(dir);
    QSignalSpy finished(thread, &QThread::finished);
    thread->start();
    QVERIFY(finished.wait(10000));
    QVERIFY(QFile::exists(dir + "/old.log"));
}

QTEST_GUILESS_MAIN(TestLogging)
#include "test-logging.moc"
