/*
 * Checks that text enciphered through wirelane comes back unchanged, that input which cannot be
 * deciphered gives an empty string, and that nonces do not repeat. Most tests call
 * inputDataOptimization and outputDataOptimization directly in mode 3; one runs the built
 * configtool as a separate process and deciphers the file it wrote. QtTest calls the private slots
 * one by one and feeds a slot from the function of the same name ending in _data. The tests share
 * no members, so each makes the cipher texts it needs.
 */
#include "test-env.h"
#include "wirelane.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class TransformTest : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("json") << "k3y" << R"({"appId":"1001","bffHost":["a","b","c"]})";
        QTest::newRow("line breaks") << "k3y" << "first\r\nsecond\nthird\r";
        QTest::newRow("non-ascii") << "k3y" << QString::fromUtf8("思源黑体 — größe ✓ 日本語");
        QTest::newRow("empty text") << "k3y" << "";
        QTest::newRow("empty key") << "" << "still enciphered";
        QTest::newRow("long text") << "k3y" << QString(100000, QLatin1Char('x'));
        // The explicit length carries the NUL: 6 + 1 + 5 = 12 bytes. Without it fromUtf8 would
        // stop at the NUL and the row would only hold "before".
        QTest::newRow("NUL inside") << "k3y" << QString::fromUtf8("before\0after", 12);
        QTest::newRow("NUL first") << "k3y" << QString::fromUtf8("\0\0tail", 6);
    }

    void roundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        const QString sealed = wirelane::inputDataOptimization(key, text, 3);
        QVERIFY(!sealed.isEmpty());
        // A log holds one cipher text per line, so a break inside one would split it in two when
        // configtool reads it back.
        QVERIFY(!sealed.contains(QLatin1Char('\n')) && !sealed.contains(QLatin1Char('\r')));
        // The flag matters: by default fromBase64 skips characters outside the alphabet instead of
        // reporting them.
        QVERIFY(QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
        // Every string contains the empty string, so the check below would fail for the "empty
        // text" row.
        if (!text.isEmpty())
            QVERIFY(!sealed.contains(text));
        QCOMPARE(wirelane::outputDataOptimization(key, sealed, 3, false), text);
        // Both settings of the last argument have to agree when no line break follows the cipher
        // text.
        QCOMPARE(wirelane::outputDataOptimization(key, sealed, 3, true), text);
    }

    // A text holding a NUL, enciphered by configtool: the fixture deciphers whole, and so
    // does what configtool enciphers now.
    void textWithANulThroughConfigtool()
    {
        const QString plain = QString::fromUtf8("before\0after", 12);
        QFile fixture(TestEnv::sourceDir() + "/tests/wirelane/fixtures/nul-line.txt");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        QCOMPARE(wirelane::outputDataOptimization("nul-key", QString::fromLatin1(fixture.readAll()), 3, false), plain);

        TestEnv env;
        const QString in = TestEnv::writeFile(env.path() + "/plain", plain.toUtf8());
        const QString out = env.path() + "/sealed";
        QProcess tool;
        tool.start(TestEnv::binDir() + "/configtool", {"encipher", "--key", "nul-key", "--in", in, "--out", out});
        // Also false when the tool could not be started, so the exit code below is only looked at
        // after a real run.
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QFile sealed(out);
        QVERIFY(sealed.open(QIODevice::ReadOnly));
        // configtool writes the cipher text with nothing after it, so it deciphers here even with
        // the last argument false.
        QCOMPARE(wirelane::outputDataOptimization("nul-key", QString::fromLatin1(sealed.readAll()), 3, false), plain);
    }

    void sameTextTwiceDiffers()
    {
        // A fresh nonce each time: equal texts do not show as equal cipher texts.
        QVERIFY(wirelane::inputDataOptimization("k", "same", 3) != wirelane::inputDataOptimization("k", "same", 3));
    }

    // Nonces are never handed out twice: not across many messages of one thread (they are
    // drawn many at a time), and not by a process made by fork, which starts with its
    // parent's memory.
    void noncesAreNeverRepeated()
    {
        QSet<QByteArray> nonces;
        // The nonce is the first 12 bytes of a message once its base64 is undone.
        const auto nonceOf = [](const QString &sealed) { return QByteArray::fromBase64(sealed.toLatin1()).left(12); };
        for (int i = 0; i < 1000; ++i)
            nonces.insert(nonceOf(wirelane::inputDataOptimization("k", "same", 3)));
        // A set keeps equal entries once, so a single repeat among the 1000 messages would leave
        // 999.
        QCOMPARE(nonces.size(), 1000);

        int channel[2];
        QCOMPARE(::pipe(channel), 0);
        // The fork comes after the loop so that the child inherits whatever nonces the thread had
        // drawn but not yet used.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child only enciphers, writes and leaves through _exit. Returning from here would run
        // the remaining tests a second time in the copied process.
        if (child == 0) {
            const QByteArray sealed = wirelane::inputDataOptimization("k", "same", 3).toLatin1();
            const bool written = ::write(channel[1], sealed.constData(), size_t(sealed.size())) == sealed.size();
            ::_exit(written ? 0 : 1);
        }
        ::close(channel[1]);
        // Enciphered after the fork, so parent and child both take their next nonce from the same
        // starting memory. Had the child kept the inherited supply, the two would be equal.
        const QByteArray parent = wirelane::inputDataOptimization("k", "same", 3).toLatin1();
        QByteArray fromChild;
        char buffer[512];
        // read gives 0 only when no write end is open any more, so the parent has to close its own
        // copy first; the child's goes when it exits.
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            fromChild.append(buffer, int(got));
        ::close(channel[0]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Shows that a whole, valid message arrived; otherwise the nonce checks below could pass
        // on an empty or cut one.
        QCOMPARE(wirelane::outputDataOptimization("k", QString::fromLatin1(fromChild), 3, false), QStringLiteral("same"));
        QVERIFY(!nonces.contains(nonceOf(QString::fromLatin1(fromChild))));
        QVERIFY(nonceOf(QString::fromLatin1(fromChild)) != nonceOf(QString::fromLatin1(parent)));
    }

    // A thread that changes keys enciphers each message with the key it was given.
    void keysTakeTurns()
    {
        // The order goes back to an earlier key and passes through the empty one, so a key kept
        // from the previous message would show.
        const QStringList keys{"one", "two", "one", "", "two"};
        QStringList sealed;
        for (const QString &key : keys)
            sealed << wirelane::inputDataOptimization(key, "text of " + key, 3);
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(wirelane::outputDataOptimization(keys[i], sealed[i], 3, false), "text of " + keys[i]);
            const QString other = keys[i] == QLatin1String("one") ? QStringLiteral("two") : QStringLiteral("one");
            // The neighbouring key must fail as well, which proves that the text was not sealed
            // with the key used just before or after.
            QCOMPARE(wirelane::outputDataOptimization(other, sealed[i], 3, false), QString());
        }
    }

    void undecipherableGivesEmpty_data()
    {
        QTest::addColumn<QString>("input");
        const QString sealed = wirelane::inputDataOptimization("right", R"({"a":1})", 3);
        QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());

        // Sound in itself, but sealed with "wrong" while the test deciphers with "right".
        QTest::newRow("wrong key") << wirelane::inputDataOptimization("wrong", R"({"a":1})", 3);
        QByteArray flipped = bytes;
        flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x01);
        QTest::newRow("flipped bit") << QString::fromLatin1(flipped.toBase64());
        // Encoded again after the cut, so the base64 is valid and the refusal has to come from the
        // bytes themselves.
        QTest::newRow("truncated") << QString::fromLatin1(bytes.left(bytes.size() - 1).toBase64());
        // 10 bytes do not even hold the 12 of a nonce.
        QTest::newRow("too short") << QString::fromLatin1(bytes.left(10).toBase64());
        QTest::newRow("not base64") << "@@@ not base64 @@@";
        QTest::newRow("empty") << "";
    }

    void undecipherableGivesEmpty()
    {
        QFETCH(QString, input);
        // QString compares null and empty as equal, so either one passes as the sign of failure.
        QCOMPARE(wirelane::outputDataOptimization("right", input, 3, false), QString());
    }

    void otherModesAreRefused()
    {
        QCOMPARE(wirelane::inputDataOptimization("k", "text", 1), QString());
        const QString sealed = wirelane::inputDataOptimization("k", "text", 3);
        QCOMPARE(wirelane::outputDataOptimization("k", sealed, 2, false), QString());
    }

    void trailingLineBreakIsTolerated()
    {
        // Files written by editors often end in a line break.
        const QString sealed = wirelane::inputDataOptimization("k", "text", 3);
        QCOMPARE(wirelane::outputDataOptimization("k", sealed + "\r\n", 3, true), QStringLiteral("text"));
    }
};

QTEST_GUILESS_MAIN(TransformTest)
#include "transform-test.moc"
