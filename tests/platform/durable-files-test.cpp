// What a launcher update needs of the file system, on real files in a temporary directory:
// a backup copy where the file system makes no second name touches no file but its own,
// and a tree whose listing is cut short is not reported as flushed. The calls that the
// file system would fail are failed here, for the test's own paths only.

#include "test-env.h"

#include "platform/durable-files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hard links made below this directory fail, as on a file system that has none.
QString refuseLinksBelow;
// The listing of the directory with this device and inode fails.
dev_t failingDevice = 0;
ino_t failingInode = 0;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

extern "C" int link(const char *from, const char *to)
{
    using Real = int (*)(const char *, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "link"));
    if (!refuseLinksBelow.isEmpty() && QFile::decodeName(to).startsWith(refuseLinksBelow + '/')) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

extern "C" struct dirent *readdir(DIR *dir)
{
    using Real = struct dirent *(*)(DIR *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "readdir"));
    struct stat st {};
    if (failingInode != 0 && ::fstat(::dirfd(dir), &st) == 0 && st.st_dev == failingDevice && st.st_ino == failingInode) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

class DurableFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void copyLeavesEveryOtherFileAlone_data();
    void copyLeavesEveryOtherFileAlone();
    void listingCutShortIsNoFlush();
};

void DurableFilesTest::copyLeavesEveryOtherFileAlone_data()
{
    QTest::addColumn<bool>("aLink");  // the name "<copy>.new" is a link to a file outside
    QTest::newRow("a file of the player's by the name \"<copy>.new\"") << false;
    QTest::newRow("a link to a file outside by the name \"<copy>.new\"") << true;
}

void DurableFilesTest::copyLeavesEveryOtherFileAlone()
{
    QFETCH(bool, aLink);
    TestEnv env;
    const QString dir = QFileInfo(env.path()).canonicalFilePath() + "/copies";
    const QString path = TestEnv::writeFile(dir + "/launcher", "the bootstrapper");
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString copy = dir + "/launcher.bak";
    const QString outside = TestEnv::writeFile(env.path() + "/outside.txt", "the player's file");
    if (aLink)
        QVERIFY(QFile::link(outside, copy + ".new"));
    else
        TestEnv::writeFile(copy + ".new", "the player's file");

    refuseLinksBelow = dir;
    int error = 0;
    const bool made = platform::linkOrCopyFile(path.toStdString(), copy.toStdString(), &error);
    refuseLinksBelow.clear();
    QVERIFY2(made, qPrintable(qt_error_string(error)));

    // A copy of its own (no second name of the file), whole and executable as the file is.
    struct stat st {};
    QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(int(st.st_nlink), 1);
    QCOMPARE(readFile(copy), QByteArray("the bootstrapper"));
    QVERIFY(QFileInfo(copy).isExecutable());
    // What stood by the other name is as it was, and nothing of the copy's is left beside it.
    QCOMPARE(readFile(outside), QByteArray("the player's file"));
    QCOMPARE(QFileInfo(copy + ".new").isSymLink(), aLink);
    QCOMPARE(readFile(copy + ".new"), QByteArray("the player's file"));
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY2(entries == (QStringList{"launcher", "launcher.bak", "launcher.bak.new"}), qPrintable(entries.join(", ")));
}

void DurableFilesTest::listingCutShortIsNoFlush()
{
    TestEnv env;
    const QString top = env.path() + "/extracted";
    TestEnv::writeFile(top + "/1.2.6/kestrun", "program");
    TestEnv::writeFile(top + "/1.2.6/resource/style.css", "style");
    TestEnv::writeFile(top + "/launcher", "bootstrapper");
    QVERIFY(platform::syncTree(top.toStdString()));

    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(top + "/1.2.6").constData(), &st), 0);
    failingDevice = st.st_dev;
    failingInode = st.st_ino;
    int error = 0;
    const bool flushed = platform::syncTree(top.toStdString(), &error);
    failingInode = 0;
    QVERIFY(!flushed);
    QCOMPARE(error, EIO);
}

QTEST_GUILESS_MAIN(DurableFilesTest)
#include "durable-files-test.moc"
