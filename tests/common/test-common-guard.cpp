// The guards of removals and of outside names: whether a path stays inside a directory
// (by its text, through symbolic links, by whole segments) and the file name cut from a
// URL; real directories and links in a temp directory.

#include "common/common-guard.h"

#include <test-env.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// Qt Test calls init() before each data row as well as before a plain test, so a row starts from a
// fresh tree and sees nothing left by the one before. The text rows use made-up absolute paths
// such as /a/b; the link rows and the working directory test build on root.
class TestCommonGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void sameOrInsideByText_data();
    void sameOrInsideByText();
    void throughLinks_data();
    void throughLinks();
    void relativeAgainstWorkingDirectory();
    void safeFileNameFromUrl_data();
    void safeFileNameFromUrl();

private:
    std::unique_ptr<TestEnv> env;
    QString root;  // resolved
};

void TestCommonGuard::init()
{
    env = std::make_unique<TestEnv>();
    // canonicalFilePath() follows links and returns an empty string for a path that does not
    // exist, so env has to be built first. With the root resolved, the links made below are the
    // only ones on the way to a test path.
    root = QFileInfo(env->path()).canonicalFilePath();
    // root/game/sub, root/outside, root/gamex; links: game/out -> outside, game/self -> game/sub,
    // alias -> game (a second name of the directory itself).
    QVERIFY(QDir().mkpath(root + "/game/sub"));
    QVERIFY(QDir().mkpath(root + "/outside"));
    QVERIFY(QDir().mkpath(root + "/gamex"));
    TestEnv::writeFile(root + "/outside/secret.txt", "x");
    TestEnv::writeFile(root + "/game/file.txt", "x");
    // The first argument is what the link points at, the second is the link itself. The targets
    // are absolute, so they do not depend on the working directory.
    QVERIFY(QFile::link(root + "/outside", root + "/game/out"));
    QVERIFY(QFile::link(root + "/game/sub", root + "/game/self"));
    QVERIFY(QFile::link(root + "/outside/secret.txt", root + "/game/secret-link"));
    QVERIFY(QFile::link(root + "/game", root + "/alias"));
}

// By the text alone (nothing on disk is read): "@" stands for the temp root.
void TestCommonGuard::sameOrInsideByText_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("inside");

    QTest::newRow("same") << "/a/b" << "/a/b" << true;
    QTest::newRow("below") << "/a/b/c/d" << "/a/b" << true;
    // "/a/bc" starts with the characters of "/a/b", but the next character is "c" and not a slash.
    // A bare prefix comparison would wrongly answer true here and in the next row.
    QTest::newRow("prefix but not a segment") << "/a/bc" << "/a/b" << false;
    QTest::newRow("sibling with a suffix") << "/a/b-games" << "/a/b" << false;
    QTest::newRow("parent") << "/a" << "/a/b" << false;
    QTest::newRow("trailing slash on the dir") << "/a/b/c" << "/a/b/" << true;
    QTest::newRow("trailing slash on the path") << "/a/b/" << "/a/b" << true;
    QTest::newRow("both trailing") << "/a/b//" << "/a/b/" << true;
    QTest::newRow("dot-dot staying in") << "/a/b/x/../y" << "/a/b" << true;
    // Dot-dot segments are folded before comparing: "/a/b/../c" becomes "/a/c", which is outside
    // although the raw text starts with "/a/b/".
    QTest::newRow("dot-dot leaving") << "/a/b/../c" << "/a/b" << false;
    QTest::newRow("dot-dot back to the dir") << "/a/b/c/.." << "/a/b" << true;
    QTest::newRow("dot-dot in the dir") << "/a/b/c" << "/a/x/../b" << true;
    QTest::newRow("dots") << "/a/./b/./c" << "/a/b" << true;
    QTest::newRow("other case") << "/A/b/c" << "/a/b" << false;
    // "/" already ends in the separator. A check that appended one more would look for "//" and
    // miss "/a".
    QTest::newRow("root holds everything") << "/a" << "/" << true;
    QTest::newRow("empty path") << "" << "/a" << false;
    QTest::newRow("empty dir") << "/a" << "" << false;
}

void TestCommonGuard::sameOrInsideByText()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QFETCH(bool, inside);
    QCOMPARE(qCommon::isSameOrInsideDir(path, dir), inside);
    // By the text, links play no part; a path outside by its text never stays inside.
    if (!inside)
        QVERIFY(!qCommon::staysInsideDir(path, dir));
}

// Paths relative to the temp root; the directory is "game" unless given.
void TestCommonGuard::throughLinks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<bool>("resolvesInside");  // the path itself followed
    QTest::addColumn<bool>("staysInside");     // the removal guard: the way to the path followed

    QTest::newRow("plain file") << "game/file.txt" << "game" << true << true;
    // Neither game/new nor the file exists, so there is nothing on disk to resolve for them; the
    // answer has to come from the part that exists, game, plus the remaining names.
    QTest::newRow("missing file below") << "game/new/deeper.txt" << "game" << true << true;
    QTest::newRow("the dir itself") << "game" << "game" << true << true;
    // game/out leads to root/outside, so the file is really outside/secret.txt. Its text is still
    // below game, which is why the text check alone is not enough before a removal.
    QTest::newRow("through a link out") << "game/out/secret.txt" << "game" << false << false;
    QTest::newRow("missing below a link out") << "game/out/new/x.txt" << "game" << false << false;
    // The two answers differ because the link is the last segment. Followed, it lands in
    // root/outside; but removing it removes only the link, whose own place is in game, so the
    // removal guard accepts it.
    QTest::newRow("a link out, itself") << "game/out" << "game" << false << true;
    QTest::newRow("a link to a file out, itself") << "game/secret-link" << "game" << true << true;
    QTest::newRow("through a link that stays in") << "game/self/x.txt" << "game" << true << true;
    // alias/file.txt resolves to game/file.txt, yet its text is not below root/game. The removal
    // guard needs both to agree, so it refuses, as it does with the names swapped in the next row.
    QTest::newRow("a second name of the dir") << "alias/file.txt" << "game" << true << false;
    QTest::newRow("the dir by a second name: texts differ") << "game/file.txt" << "alias" << true << false;
    QTest::newRow("prefix but not a segment") << "gamex" << "game" << false << false;
    QTest::newRow("dot-dot out") << "game/sub/../../outside" << "game" << false << false;
    // A directory that does not exist cannot be resolved, so resolving says no, while the removal
    // guard falls back to comparing the texts.
    QTest::newRow("dir missing: by the text") << "nothing/x" << "nothing" << false << true;
}

void TestCommonGuard::throughLinks()
{
    QFETCH(QString, path);
    QFETCH(QString, dir);
    QFETCH(bool, resolvesInside);
    QFETCH(bool, staysInside);
    const QString fullPath = root + "/" + path;
    const QString fullDir = root + "/" + dir;
    QCOMPARE(qCommon::resolvesInsideDir(fullPath, fullDir), resolvesInside);
    QCOMPARE(qCommon::staysInsideDir(fullPath, fullDir), staysInside);
    // Trailing slashes on the directory change nothing.
    QCOMPARE(qCommon::staysInsideDir(fullPath, fullDir + "/"), staysInside);
}

void TestCommonGuard::relativeAgainstWorkingDirectory()
{
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for the tests that follow.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root));
    QVERIFY(qCommon::isSameOrInsideDir("game/sub", root + "/game"));
    QVERIFY(qCommon::staysInsideDir("game/file.txt", "game"));
    QVERIFY(!qCommon::staysInsideDir("game/out/secret.txt", "game"));
    QVERIFY(!qCommon::isSameOrInsideDir("gamex", "game"));
    QVERIFY(QDir::setCurrent(previous));
}

void TestCommonGuard::safeFileNameFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");    // empty: refused
    QTest::addColumn<QString>("reason");  // why, when refused

    QTest::newRow("plain") << "https://cdn.example.com/pkg/game-1.2.zip" << "game-1.2.zip" << "";
    QTest::newRow("query and fragment dropped") << "https://h/p/a.png?x=1#f" << "a.png" << "";
    QTest::newRow("encoded blank decoded") << "https://h/p/my%20file.zip" << "my file.zip" << "";
    QTest::newRow("unicode") << "https://h/p/%E5%9B%BE.png" << QString::fromUtf8("图.png") << "";
    QTest::newRow("no path") << "https://h" << "" << "no file name";
    QTest::newRow("trailing slash") << "https://h/dir/" << "" << "no file name";
    QTest::newRow("dot") << "https://h/p/." << "" << "relative file name";
    QTest::newRow("encoded dot-dot") << "https://h/p/%2E%2E" << "" << "relative file name";
    // The name must be cut before it is decoded. Cut first, the last segment decodes to "../etc"
    // and is refused; decoded first, the cut would give "etc" and the separator would go
    // unnoticed.
    QTest::newRow("encoded slash") << "https://h/p/..%2Fetc" << "" << "separator in file name";
    QTest::newRow("encoded backslash") << "https://h/p/..%5Cx.zip" << "" << "separator in file name";
    QTest::newRow("colon") << "https://h/p/C:x.zip" << "" << "separator in file name";
    QTest::newRow("encoded zero") << "https://h/p/a%00.zip" << "" << "control character in file name";
    QTest::newRow("encoded line end") << "https://h/p/a%0A.zip" << "" << "control character in file name";
    // 0x7F lies above the low control range that holds 0x00 and 0x0A, so it needs a condition of
    // its own.
    QTest::newRow("delete character") << "https://h/p/a%7F.zip" << "" << "control character in file name";
}

void TestCommonGuard::safeFileNameFromUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QString why;
    // On success the reason must stay empty. QString treats null and empty as equal, so an
    // untouched why matches the "" of the accepted rows.
    QCOMPARE(qCommon::safeFileNameFromUrl(QUrl(url), &why), name);
    QCOMPARE(why, reason);
}

QTEST_GUILESS_MAIN(TestCommonGuard)
#include "test-common-guard.moc"
