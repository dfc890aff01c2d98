// The small records of the launcher read and written through the platform: only regular
// files of bounded size are read, never blocking on a FIFO nor following a link, and no
// write reaches through a link. Real files, links and FIFOs in a temporary directory.

#include "test-env.h"

#include "platform/record-files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>
#include <QtTest>

#include <sys/stat.h>

using platform::RecordRead;

namespace {

// A file that cannot be opened comes back as the text "<unreadable>", not as empty bytes, so a
// comparison tells a lost file from one that is merely empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class RecordFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void fifoIsRefusedWithoutWaiting();
    void writesReplaceAFile();
    void writesNeverReachThroughALink_data();
    void writesNeverReachThroughALink();
    void writesLeaveEveryOtherFileAlone_data();
    void writesLeaveEveryOtherFileAlone();
    void writesLeaveAFifoAlone();
};

// The rows around the bound fix it as inclusive: with a bound of 64, a file of 64 bytes reads as
// Ok and one of 65 as TooLarge. An empty file is a good record, distinct from Missing.
void RecordFilesTest::reads_data()
{
    QTest::addColumn<QString>("kind");  // file, link, dir, none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("bound");
    QTest::addColumn<int>("result");

    QTest::newRow("small file") << "file" << QByteArray("Lumi_setup.exe") << 64 << int(RecordRead::Ok);
    QTest::newRow("empty file") << "file" << QByteArray() << 64 << int(RecordRead::Ok);
    QTest::newRow("exactly the bound") << "file" << QByteArray(64, 'x') << 64 << int(RecordRead::Ok);
    QTest::newRow("one byte more") << "file" << QByteArray(65, 'x') << 64 << int(RecordRead::TooLarge);
    QTest::newRow("link to a file") << "link" << QByteArray("outside") << 64 << int(RecordRead::NotRegular);
    QTest::newRow("directory") << "dir" << QByteArray() << 64 << int(RecordRead::NotRegular);
    QTest::newRow("nothing") << "none" << QByteArray() << 64 << int(RecordRead::Missing);
}

void RecordFilesTest::reads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, bound);
    QFETCH(int, result);
    TestEnv env;
    const QString path = env.path() + "/record.db";
    // The kind "none" matches none of these branches, so nothing is created at the path and the
    // read has to report Missing.
    if (kind == "file")
        TestEnv::writeFile(path, content);
    if (kind == "link") {
        TestEnv::writeFile(env.path() + "/outside.txt", content);
        QVERIFY(QFile::link(env.path() + "/outside.txt", path));
    }
    if (kind == "dir")
        QVERIFY(QDir().mkpath(path));

    // The output starts non-empty so that the last comparison shows a refused read clearing it; a
    // reader that returned early without touching it would leave "left over" behind.
    std::string read = "left over";
    QCOMPARE(int(platform::readRecordFile(path.toStdString(), std::size_t(bound), &read)), result);
    QCOMPARE(QByteArray::fromStdString(read), result == int(RecordRead::Ok) ? content : QByteArray());
}

// The read runs on a pool thread while this one polls, so a reader that blocks shows as a failed
// check after 30 seconds instead of holding up the test at the call itself.
void RecordFilesTest::fifoIsRefusedWithoutWaiting()
{
    TestEnv env;
    const QString path = env.path() + "/PackageName.db";
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // No writer ever comes: a reader that opened it would wait for good.
    QFuture<RecordRead> future = QtConcurrent::run([path] {
        std::string content;
        return platform::readRecordFile(path.toStdString(), 512, &content);
    });
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    // result() would itself block until the call returns, so it is asked for after isFinished()
    // has been seen.
    QCOMPARE(future.result(), RecordRead::NotRegular);
}

void RecordFilesTest::writesReplaceAFile()
{
    TestEnv env;
    const QString path = env.path() + "/data.db";
    QVERIFY(platform::writeRecordFile(path.toStdString(), "1234"));
    QCOMPARE(readFile(path), QByteArray("1234"));
    // The second text is shorter than the first on purpose: overwriting in place without cutting
    // the file would leave "5634".
    QVERIFY(platform::writeRecordFile(path.toStdString(), "56"));
    QCOMPARE(readFile(path), QByteArray("56"));
    QVERIFY(!QFileInfo::exists(path + ".tmp"));
}

void RecordFilesTest::writesNeverReachThroughALink_data()
{
    QTest::addColumn<bool>("linkIsTheTemporary");
    QTest::newRow("the record is a link") << false;
    QTest::newRow("a link by the name \"<record>.tmp\"") << true;
}

// The link is planted either at the record's own name or at that name with ".tmp" added. In the
// first case the write must fail and leave the link; in the second it must succeed by way of some
// other temporary name.
void RecordFilesTest::writesNeverReachThroughALink()
{
    QFETCH(bool, linkIsTheTemporary);
    TestEnv env;
    const QString outside = env.path() + "/outside.txt";
    TestEnv::writeFile(outside, "the user's file");
    const QString path = env.path() + "/PackageName.db";
    QVERIFY(QFile::link(outside, linkIsTheTemporary ? path + ".tmp" : path));

    const bool written = platform::writeRecordFile(path.toStdString(), "Lumi_setup.exe");
    // Checked before the branch, since the outside file must keep its text whether the write
    // succeeded or was refused.
    QCOMPARE(readFile(outside), QByteArray("the user's file"));
    if (linkIsTheTemporary) {
        // Not the writer's: the link stays as it is, and the record is written.
        QVERIFY(written);
        QCOMPARE(readFile(path), QByteArray("Lumi_setup.exe"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path + ".tmp").isSymLink());
    } else {
        QVERIFY(!written);
        QVERIFY(QFileInfo(path).isSymLink());
    }
}

void RecordFilesTest::writesLeaveEveryOtherFileAlone_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("present");  // the record there before
    // Two rows for each name, six in all: creating a record and replacing one must both spare the
    // neighbours.
    for (const char *name : {"product.db", "data.db", "installed-files.txt"}) {
        QTest::addRow("%s, new", name) << QString::fromLatin1(name) << false;
        QTest::addRow("%s, replaced", name) << QString::fromLatin1(name) << true;
    }
}

void RecordFilesTest::writesLeaveEveryOtherFileAlone()
{
    QFETCH(QString, record);
    QFETCH(bool, present);
    TestEnv env;
    const QString dir = env.path() + "/game";
    const QString path = dir + "/" + record;
    // The player's files by the names a writer might take for its new copy.
    const QStringList players{path + ".tmp", path + ".tmp-1", path + "~", path + ".new"};
    // Each file holds its own path as text, so files swapped or renamed among themselves would
    // fail the comparison too, not just overwritten ones.
    for (const QString &file : players)
        TestEnv::writeFile(file, "the player's " + file.toUtf8());
    if (present)
        TestEnv::writeFile(path, "old");

    QVERIFY(platform::writeRecordFile(path.toStdString(), "new"));
    QCOMPARE(readFile(path), QByteArray("new"));
    for (const QString &file : players)
        QCOMPARE(readFile(file), "the player's " + file.toUtf8());
    // Nothing of the writer's is left beside it.
    QStringList expected = players;
    expected << path;
    QStringList names;
    for (const QString &file : expected)
        names << QFileInfo(file).fileName();
    names.sort();
    // QDir::Hidden makes a leftover temporary with a leading dot show up in the listing. The
    // expected names are sorted first because entryList returns them ordered by name.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
}

void RecordFilesTest::writesLeaveAFifoAlone()
{
    TestEnv env;
    const QString path = env.path() + "/data.db";
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    // Opening a FIFO for writing can block until a reader opens the other end, so the write too
    // runs on a pool thread with a time limit.
    QFuture<bool> future = QtConcurrent::run([path] { return platform::writeRecordFile(path.toStdString(), "1"); });
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 30000);
    QVERIFY(!future.result());
    struct stat st {};
    // lstat describes the entry itself, so the check below proves that the path still holds the
    // FIFO and not a regular file renamed over it.
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
}

QTEST_GUILESS_MAIN(RecordFilesTest)
#include "record-files-test.moc"
