/*
 * Tests NamedMutex from one process and, started with --hold or --churn, plays the other processes
 * that the cases need. The cases start this same executable through QProcess; a holder prints one
 * word once it has the mutex, and the case then closes its stdin or kills it. Churning children
 * are judged by exit code alone. Every case runs in its own TestEnv, made in init() and dropped in
 * cleanup(), so names and lock files do not carry over from one case to the next.
 */
#include "test-env.h"

#include "platform/named-mutex.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <memory>

using platform::NamedMutex;

namespace {

// Child mode: opens the mutex, tells whether it was first, and holds it until stdin closes.
int holdMutex(const char *name)
{
    bool existed = false;
    const auto mutex = NamedMutex::openOrCreate(name, &existed);
    if (!mutex)
        return 2;
    // Printed only once the mutex is held, so a parent that has read this line can count on the
    // handle being open.
    std::printf("%s\n", existed ? "second" : "first");
    // stdout is a pipe here and therefore fully buffered; without the flush the word would stay in
    // the buffer while the loop below blocks.
    std::fflush(stdout);
    char buffer[64];
    // fread() returns 0 at end of file, so this blocks until the parent closes the write channel.
    // Returning then destroys the handle in the normal way, unlike a kill.
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

// Child mode: opens and closes the mutex many times. A handle that was first must be the
// only one alive, which the marker file (created exclusively) checks.
int churnMutex(const char *name, const char *marker)
{
    for (int i = 0; i < 2000; ++i) {
        bool existed = true;
        auto mutex = NamedMutex::openOrCreate(name, &existed);
        if (!mutex)
            return 2;
        // The handle lives to the end of the loop body, so the marker exists only while this
        // process holds the mutex as first. Another process that also believed itself first could
        // meet the marker here.
        if (!existed) {
            QFile file(QString::fromLocal8Bit(marker));
            // NewOnly fails if the file already exists. Exit code 1 therefore stands for a marker
            // that could not be created, and 2 for a mutex that could not be opened.
            if (!file.open(QIODevice::NewOnly))
                return 1;
            file.remove();
        }
    }
    return 0;
}

// Returns without waiting for the start; a child that fails to start shows up later as an empty
// firstLine(). Destroying a QProcess kills a child still running, so a failed check leaves no
// holder behind.
std::unique_ptr<QProcess> startHolder(const QString &name)
{
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QCoreApplication::applicationFilePath(), {"--hold", name});
    return child;
}

// Waits in slices of at most one second, because one read may bring only part of a line. After 30
// seconds it returns whatever is there, usually nothing, and the caller's comparison fails.
QString firstLine(QProcess *child)
{
    QElapsedTimer timer;
    timer.start();
    while (!child->canReadLine() && timer.elapsed() < 30000)
        child->waitForReadyRead(1000);
    return QString::fromUtf8(child->readLine()).trimmed();
}

} // namespace

class NamedMutexTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row too, so every row of a data-driven
    // case starts in a new environment.
    void init() { m_env = std::make_unique<TestEnv>(); }
    void cleanup() { m_env.reset(); }

    void secondHandleReportsExisted()
    {
        QVERIFY(!NamedMutex::exists("10011002"));
        bool existed = true;
        auto first = NamedMutex::openOrCreate("10011002", &existed);
        QVERIFY(first);
        QVERIFY(!existed);
        QVERIFY(NamedMutex::exists("10011002"));
        // The same name without its last digit: a lookup by prefix would wrongly find it.
        QVERIFY(!NamedMutex::exists("1001100"));
        auto second = NamedMutex::openOrCreate("10011002", &existed);
        QVERIFY(second);
        QVERIFY(existed);

        first.reset();
        QVERIFY(NamedMutex::exists("10011002"));  // the second handle keeps it alive
        second.reset();
        QVERIFY(!NamedMutex::exists("10011002"));
        QVERIFY(QDir(m_env->sysroot() + "/named").entryList({"*.lock"}, QDir::Files).isEmpty());
        // The temporary handle dies at the end of this statement; existed keeps the answer for the
        // next check.
        QVERIFY(NamedMutex::openOrCreate("10011002", &existed));
        QVERIFY(!existed);
    }

    void otherProcessHoldsIt()
    {
        auto child = startHolder("appclient");
        QCOMPARE(firstLine(child.get()), QString("first"));
        QVERIFY(NamedMutex::exists("appclient"));
        bool existed = false;
        auto mine = NamedMutex::openOrCreate("appclient", &existed);
        QVERIFY(existed);
        // Closing a handle that was not first must leave the name alive for the process that still
        // has it.
        mine.reset();
        QVERIFY(NamedMutex::exists("appclient"));

        child->closeWriteChannel();
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitCode(), 0);
        QVERIFY(!NamedMutex::exists("appclient"));
    }

    void killedHolderLeavesNothingBehind()
    {
        auto child = startHolder("crashing");
        QCOMPARE(firstLine(child.get()), QString("first"));
        QVERIFY(NamedMutex::exists("crashing"));
        child->kill();  // SIGKILL: no destructor runs
        QVERIFY(child->waitForFinished(30000));
        QCOMPARE(child->exitStatus(), QProcess::CrashExit);

        // Looked up before anything reopens the name, so the check does not depend on
        // openOrCreate() tidying up first.
        QVERIFY(!NamedMutex::exists("crashing"));
        bool existed = true;
        QVERIFY(NamedMutex::openOrCreate("crashing", &existed));
        QVERIFY(!existed);
    }

    void simultaneousStartersHaveOneFirst()
    {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 6; ++i)
            children.push_back(startHolder("race"));
        QStringList answers;
        // Answers arrive in start order, not in the order of winning, so only their counts are
        // checked. All children keep their handles until stdin closes, which makes one "first" and
        // five "second" the only right result.
        for (auto &child : children)
            answers << firstLine(child.get());
        QCOMPARE(answers.count("first"), 1);
        QCOMPARE(answers.count("second"), 5);
        for (auto &child : children) {
            child->closeWriteChannel();
            QVERIFY(child->waitForFinished(30000));
        }
        QVERIFY(!NamedMutex::exists("race"));
    }

    void churningProcessesNeverShareFirst()
    {
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->setProcessChannelMode(QProcess::ForwardedChannels);
            // All four children get the same marker path; with separate markers an overlap would
            // go unnoticed.
            children.back()->start(QCoreApplication::applicationFilePath(), {"--churn", "churn", m_env->path() + "/first"});
        }
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
        }
        QVERIFY(!NamedMutex::exists("churn"));
    }

    void namesUnsafeForFiles_data()
    {
        QTest::addColumn<QByteArray>("name");
        // A different name that a careless conversion to a file name could map to the same file,
        // for example by replacing a backslash or cutting a long name short.
        QTest::addColumn<QByteArray>("similar");
        QTest::newRow("backslash") << QByteArray("Global\\launcher") << QByteArray("Global_launcher");
        QTest::newRow("slashes and dots") << QByteArray("../../escape") << QByteArray("..%2F..%2Fescape");
        QTest::newRow("dot") << QByteArray(".") << QByteArray("..");
        QTest::newRow("non-ASCII and blanks") << QByteArray("游戏 launcher") << QByteArray("游戏_launcher");
        QTest::newRow("very long") << QByteArray(1000, 'x') << QByteArray(999, 'x');
    }

    void namesUnsafeForFiles()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, similar);
        // The environment already contains files, so the new ones are found by comparing with this
        // list.
        const QStringList before = filesBelowTheEnvironment();
        bool existed = true;
        auto mutex = NamedMutex::openOrCreate(name.toStdString(), &existed);
        QVERIFY(mutex);
        QVERIFY(!existed);
        QVERIFY(NamedMutex::exists(name.toStdString()));
        QVERIFY(!NamedMutex::exists(similar.toStdString()));
        QCOMPARE(mutex->name(), name.toStdString());

        // The only file created is one lock file directly in the named-object directory.
        QStringList files;
        for (const QString &file : filesBelowTheEnvironment()) {
            if (!before.contains(file))
                files << QDir(m_env->sysroot()).relativeFilePath(file);
        }
        files.removeAll("named/.guard");
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().startsWith("named/"));
        // mid(6) drops "named/", and a further slash would mean a subdirectory. The limit of 250
        // below includes those six characters, so the file name itself has at most 243.
        QVERIFY(!files.first().mid(6).contains('/'));
        QVERIFY(files.first().size() < 250);
    }

    void emptyNameIsNeverShared()
    {
        QVERIFY(!NamedMutex::exists(""));
        bool existed = true;
        auto a = NamedMutex::openOrCreate("", &existed);
        QVERIFY(a);
        QVERIFY(!existed);
        auto b = NamedMutex::openOrCreate("", &existed);
        QVERIFY(!existed);
        QVERIFY(!NamedMutex::exists(""));
    }

private:
    // Every file of the test environment, the program's own resources included.
    QStringList filesBelowTheEnvironment() const
    {
        QStringList files;
        // QDir::Hidden is needed to list names that start with a dot, such as .guard.
        QDirIterator it(m_env->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

    std::unique_ptr<TestEnv> m_env;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold") == 0)
        return holdMutex(argv[2]);
    if (argc == 4 && qstrcmp(argv[1], "--churn") == 0)
        return churnMutex(argv[2], argv[3]);
    NamedMutexTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "named-mutex-test.moc"
