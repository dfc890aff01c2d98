// The pieces of the platform seam the bootstrapper stands on: its program names, the
// recorded "runas" start and the removal of a tree that never follows links.

#include "test-env.h"

#include <platform/elevation.h>
#include <platform/processes.h>
#include <platform/program-names.h>
#include <platform/remove-tree.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <cerrno>

#include <unistd.h>

// The expected request counts of 1 and 3 start from zero, so no request of an earlier test may
// still be in the record when a test begins. Files go below the path of a TestEnv that each test
// makes for itself.
class TestLauncherSeam : public QObject
{
    Q_OBJECT

private slots:
    void programNames_data();
    void programNames();
    void runasIsRecorded();
    void declinedElevationStartsNothing();
    void removesTreeWithoutFollowingLinks();
    void refusesLinkAsTree();
    void removesWhatItCan();
};

void TestLauncherSeam::programNames_data()
{
    QTest::addColumn<QString>("windowsName");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("bootstrapper") << "launcher.exe" << "launcher";
    QTest::newRow("launcher") << "kestrun.exe" << "kestrun";
    QTest::newRow("any case") << "Launcher.EXE" << "launcher";
    // Known program names are mapped; the ending is not cut off in general. A rule that strips
    // ".exe" from everything would turn this row into "Lumivale" and fail.
    QTest::newRow("game program unchanged") << "Lumivale.exe" << "Lumivale.exe";
    QTest::newRow("without .exe unchanged") << "launcher" << "launcher";
}

void TestLauncherSeam::programNames()
{
    QFETCH(QString, windowsName);
    QFETCH(QString, fileName);
    QCOMPARE(QString::fromStdString(platform::programFileName(windowsName.toStdString())), fileName);
}

void TestLauncherSeam::runasIsRecorded()
{
    TestEnv env;
    const QString marker = env.path() + "/ran";
    int pid = 0;
    int error = 0;
    // The shell takes "sh" as $0, so the text with the tab and the blank is $1 and the marker is
    // $2. Joined into one line and split again, that text would arrive in pieces.
    QVERIFY(platform::shellExecute("runas", "/bin/sh", {"-c", "echo \"$1\" > \"$2\"", "sh", "x\ty z", marker.toStdString()},
                                   std::string(), &pid, &error));
    // The redirection creates the file before echo fills it, so the wait is for content and not
    // for mere existence.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(marker).size() > 0, 20000);

    QVERIFY(platform::shellExecute("open", "/bin/true", {}, std::string(), &pid, &error));
    const auto requests = platform::elevationRequests();
    QCOMPARE(requests.size(), size_t(1));  // "open" asks for no elevation
    QCOMPARE(QString::fromStdString(requests[0].program), QString("/bin/sh"));
    // The five are -c, the script, sh, the text and the marker, which puts the text at index 3.
    QCOMPARE(requests[0].arguments.size(), size_t(5));
    QCOMPARE(QString::fromStdString(requests[0].arguments[3]), QString("x\ty z"));
    QVERIFY(!requests[0].declined);
}

void TestLauncherSeam::declinedElevationStartsNothing()
{
    TestEnv env;
    const QString marker = env.path() + "/ran";
    // The setting holds until it is set back, so both ways of asking below meet it.
    platform::setElevationDeclined(true);
    int error = 0;
    QVERIFY(!platform::startElevated("/usr/bin/touch", {marker.toStdString()}, std::string(), nullptr, &error));
    QCOMPARE(error, ECANCELED);
    QVERIFY(!platform::shellExecute("runas", "/usr/bin/touch", {marker.toStdString()}, std::string(), nullptr, &error));

    platform::setElevationDeclined(false);
    QVERIFY(platform::startElevated("/usr/bin/touch", {marker.toStdString()}, std::string(), nullptr, &error));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);

    const auto requests = platform::elevationRequests();
    // Declined requests are recorded too, in the order they were made: startElevated, "runas",
    // then the startElevated that went through.
    QCOMPARE(requests.size(), size_t(3));
    QVERIFY(requests[0].declined);
    QVERIFY(requests[1].declined);
    QVERIFY(!requests[2].declined);
}

void TestLauncherSeam::removesTreeWithoutFollowingLinks()
{
    TestEnv env;
    const QString outside = env.path() + "/outside";
    TestEnv::writeFile(outside + "/keep/data.txt", "kept");
    TestEnv::writeFile(outside + "/file.txt", "kept");
    const QString tree = env.path() + "/tree";
    TestEnv::writeFile(tree + "/a/b/c.txt", "gone");
    TestEnv::writeFile(tree + "/.hidden", "gone");
    QVERIFY(QFile::link(outside, tree + "/a/dirlink"));
    QVERIFY(QFile::link(outside + "/file.txt", tree + "/filelink"));
    // A check that follows links reports this one as not existing. Skipped for that reason, it
    // would keep the tree from becoming empty and the removal would fail.
    QVERIFY(QFile::link(env.path() + "/nowhere", tree + "/dangling"));

    int error = 0;
    QVERIFY(platform::removeDirectoryTree(tree.toStdString(), &error));
    QVERIFY(!QFileInfo::exists(tree));
    // Four bytes are the length of "kept", so the file was neither removed nor emptied through the
    // link.
    QCOMPARE(QFileInfo(outside + "/keep/data.txt").size(), qint64(4));
    QCOMPARE(QFileInfo(outside + "/file.txt").size(), qint64(4));
}

void TestLauncherSeam::refusesLinkAsTree()
{
    TestEnv env;
    const QString outside = env.path() + "/outside";
    TestEnv::writeFile(outside + "/data.txt", "kept");
    const QString link = env.path() + "/link";
    QVERIFY(QFile::link(outside, link));

    int error = 0;
    QVERIFY(!platform::removeDirectoryTree(link.toStdString(), &error));
    // A link given as the root is an error of its own: neither the link nor its target is touched.
    QCOMPARE(error, ELOOP);
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(QFile::exists(outside + "/data.txt"));

    // A root that is not there counts as a failure with ENOENT, not as a removal already done.
    QVERIFY(!platform::removeDirectoryTree((env.path() + "/missing").toStdString(), &error));
    QCOMPARE(error, ENOENT);
}

void TestLauncherSeam::removesWhatItCan()
{
    // Root may unlink in a directory without the write right, so inner.txt would go and the checks
    // below would fail.
    if (::geteuid() == 0)
        QSKIP("rights do not hold back root");
    TestEnv env;
    const QString tree = env.path() + "/tree";
    TestEnv::writeFile(tree + "/locked/inner.txt", "stays");
    TestEnv::writeFile(tree + "/free/other.txt", "gone");
    TestEnv::writeFile(tree + "/top.txt", "gone");
    // Unlinking needs the write right on the directory, not on the file. Read and execute stay, so
    // the directory can still be listed and inner.txt found by the check below.
    QVERIFY(QFile::setPermissions(tree + "/locked", QFile::ReadOwner | QFile::ExeOwner));

    int error = 0;
    QVERIFY(!platform::removeDirectoryTree(tree.toStdString(), &error));
    // The error is the cause, EACCES from inside locked, not the ENOTEMPTY that removing the still
    // filled directories above it would give.
    QCOMPARE(error, EACCES);
    QVERIFY(QFile::exists(tree + "/locked/inner.txt"));
    QVERIFY(!QFileInfo::exists(tree + "/free"));
    QVERIFY(!QFileInfo::exists(tree + "/top.txt"));
    // With the write right back, the directory can be emptied again after the test.
    QFile::setPermissions(tree + "/locked", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QTEST_GUILESS_MAIN(TestLauncherSeam)
#include "test-launcher-seam.moc"
