// The MD5 of a file taken while it is written: the digest of the whole file whatever
// pieces the writer says are final, across a rename by the writer, and an empty digest
// whenever the bytes could not all be read.

#include "common/common-format.h"
#include "common/following-md5.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using qCommon::FollowingMd5;

namespace {

// An upper limit only: QSignalSpy::wait() returns as soon as the signal arrives, so a large value
// costs time only when a test fails.
const int kWaitMs = 60000;

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(generator.bounded(256));
    return bytes;
}

// The reference digest in lower-case hex, computed in one go from memory and so independent of how
// the file was read.
QString md5Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

} // namespace

class TestFollowingMd5 : public QObject
{
    Q_OBJECT

private slots:
    void followsTheWriterToTheEnd_data();
    void followsTheWriterToTheEnd();
    void bytesThatCannotBeReadGiveNoDigest_data();
    void bytesThatCannotBeReadGiveNoDigest();
    void aLinkIsNotFollowed();
    void destroyedWhileReading();
    void md5StreamInPieces();

private:
    // Shared by all tests and data rows, so a test that reuses a file name has to remove what an
    // earlier row left behind.
    QTemporaryDir m_dir;
};

// The third row ends 77 bytes after three whole blocks, so the last block is only partly filled. A
// piece of 0 stands for a writer that never calls written(). In the empty row the write loop does
// not run, and only written(0) is announced.
void TestFollowingMd5::followsTheWriterToTheEnd_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("renamed");
    QTest::newRow("empty") << 0 << 1 << false;
    QTest::newRow("one piece") << 1000 << 1000 << false;
    QTest::newRow("pieces across blocks, renamed") << int(3 * FollowingMd5::kBlockBytes + 77) << 300001 << true;
    QTest::newRow("small pieces") << 100000 << 999 << true;
    // The writer was done and had renamed the file before it said anything.
    QTest::newRow("no word before the end") << 100000 << 0 << true;
}

void TestFollowingMd5::followsTheWriterToTheEnd()
{
    QFETCH(int, size);
    QFETCH(int, piece);
    QFETCH(bool, renamed);
    const QByteArray content = randomBytes(size, quint32(size));
    const QString partial = m_dir.filePath(QStringLiteral("package.7z.tmp"));
    const QString whole = m_dir.filePath(QStringLiteral("package.7z"));
    // QFile::rename() refuses to overwrite, so a "package.7z" left by an earlier row would make
    // the rename below fail.
    QFile::remove(partial);
    QFile::remove(whole);

    QFile file(partial);
    // Unbuffered, so that the bytes are in the file before written() announces them. With a buffer
    // the reader could be told of bytes that are not there yet.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    FollowingMd5 md5(partial);
    QSignalSpy finished(&md5, &FollowingMd5::finished);
    if (piece == 0) {
        QCOMPARE(file.write(content), qint64(size));
    } else {
        QVERIFY(md5.written(0));
        for (int at = 0; at < size; at += piece) {
            const int length = qMin(piece, size - at);
            QCOMPARE(file.write(content.constData() + at, length), qint64(length));
            // written() takes the running total, not the length of the piece. For 100000 bytes in
            // pieces of 999 the calls say 999, 1998 and so on up to 99900, then 100000 after a
            // last piece of 100.
            QVERIFY(md5.written(at + length));
        }
    }
    file.close();
    if (renamed)
        QVERIFY(QFile::rename(partial, whole));
    md5.finish(size);

    // wait() only notices signals that arrive after it starts, so one that has already come is
    // checked for first.
    QVERIFY(finished.count() == 1 || finished.wait(kWaitMs));
    QCOMPARE(finished.first().at(0).toString(), md5Of(content));
    QCOMPARE(finished.first().at(1).toLongLong(), qint64(size));
    // follows() has to go with the file, not with the path given at the start: after the rename
    // the new name is the followed one and the old name no longer is.
    QVERIFY(md5.follows(renamed ? whole : partial));
    QVERIFY(!md5.follows(renamed ? partial : whole));
}

// "said" goes to written() and "size" to finish(). The rows cover a missing file, a final size of
// 2000 with 1000 bytes on disk, 5000 bytes announced with 1000 on disk, and a final size of 10
// after 1000 bytes were announced.
void TestFollowingMd5::bytesThatCannotBeReadGiveNoDigest_data()
{
    QTest::addColumn<int>("onDisk");
    QTest::addColumn<int>("said");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("present");
    QTest::newRow("no file") << 0 << 0 << 100 << false;
    QTest::newRow("size beyond the file") << 1000 << 1000 << 2000 << true;
    QTest::newRow("final bytes beyond the file") << 1000 << 5000 << 5000 << true;
    QTest::newRow("size below what was read") << 1000 << 1000 << 10 << true;
}

void TestFollowingMd5::bytesThatCannotBeReadGiveNoDigest()
{
    QFETCH(int, onDisk);
    QFETCH(int, said);
    QFETCH(int, size);
    QFETCH(bool, present);
    const QString path = m_dir.filePath(QStringLiteral("short.bin"));
    QFile::remove(path);
    if (present) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(randomBytes(onDisk, 7));
    }
    FollowingMd5 md5(path);
    QSignalSpy finished(&md5, &FollowingMd5::finished);
    // The return value only tells whether there is a file to follow. Announcing 5000 bytes of a
    // 1000 byte file still returns true; the shortfall shows later, as an empty digest.
    QCOMPARE(md5.written(said), present);
    md5.finish(size);
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().at(0).toString(), QString());
}

void TestFollowingMd5::aLinkIsNotFollowed()
{
    const QString target = m_dir.filePath(QStringLiteral("elsewhere.bin"));
    const QString link = m_dir.filePath(QStringLiteral("link.tmp"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not the download's");
    file.close();
    QVERIFY(QFile::link(target, link));

    FollowingMd5 md5(link);
    QSignalSpy finished(&md5, &FollowingMd5::finished);
    // 18 is the exact length of the target's text, so the sizes agree and only the link itself can
    // be the reason for the refusal.
    QVERIFY(!md5.written(18));
    md5.finish(18);
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().at(0).toString(), QString());
    QVERIFY(!md5.follows(link));
}

// Sixteen blocks are announced at once and the object is deleted right after, so the reading is
// likely still going on. The destructor has to end the thread before the object is gone.
void TestFollowingMd5::destroyedWhileReading()
{
    const QString path = m_dir.filePath(QStringLiteral("big.bin"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray block = randomBytes(int(FollowingMd5::kBlockBytes), 3);
    for (int i = 0; i < 16; ++i)
        file.write(block);
    file.close();

    QObject owner;
    auto *md5 = new FollowingMd5(path, &owner);
    QSignalSpy finished(md5, &FollowingMd5::finished);
    QVERIFY(md5->written(16 * FollowingMd5::kBlockBytes));
    delete md5;  // stops its thread, whatever it was doing
    // Delivers whatever was still queued for this thread, so a late finished signal would be
    // counted below.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

// Feeds 1, 0 and 99999 bytes: neither the split nor an empty piece may change the digest. A stream
// that was given nothing has to yield the MD5 of empty input.
void TestFollowingMd5::md5StreamInPieces()
{
    const QByteArray content = randomBytes(100000, 11);
    qCommon::Md5Stream md5;
    md5.add(content.constData(), 1);
    md5.add(content.constData() + 1, 0);
    md5.add(content.constData() + 1, content.size() - 1);
    QCOMPARE(md5.hex(), md5Of(content));
    QCOMPARE(qCommon::Md5Stream().hex(), md5Of(QByteArray()));
}

QTEST_MAIN(TestFollowingMd5)
#include "test-following-md5.moc"
