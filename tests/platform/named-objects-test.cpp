// Named shared memory and semaphores with Windows-like lifetime. The test program doubles as
// the other process ("--hold <name>"), which takes the objects and is then killed.

#include "test-env.h"

#include <platform/named-semaphore.h>
#include <platform/shared-memory.h>

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Creates both objects, leaves "stale" in the block, takes the semaphore's only count and
// stays until it is killed.
int holdObjects(const char *name)
{
    // The prefixes give both objects their own names: "live" becomes "mem-live" and "sem-live",
    // which the tests open.
    auto memory = platform::SharedMemory::openOrCreate(std::string("mem-") + name, 128);
    auto semaphore = platform::NamedSemaphore::openOrCreate(std::string("sem-") + name, 1, 1);
    // Takes the count from 1 to 0, so the parent can see that the semaphore is shared and, after a
    // kill, that the count was not left taken.
    if (!memory || !semaphore || !semaphore->wait(5000))
        return 1;
    char *view = static_cast<char *>(memory->map());
    if (!view)
        return 2;
    // The text is in place before "ready" is printed, so a parent that has read that line can
    // check it at once.
    std::strcpy(view, "stale");
    std::printf("ready\n");
    std::fflush(stdout);
    // Never returns, so the handles are not closed by destructors; only a signal ends this
    // process.
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

} // namespace

class NamedObjectsTest : public QObject
{
    Q_OBJECT

    // Starts the holder and waits until it has the objects.
    bool startHolder(QProcess &holder, const QString &name)
    {
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), name});
        if (!holder.waitForStarted(10000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!holder.canReadLine() && clock.elapsed() < 20000)
            holder.waitForReadyRead(500);
        // After a timeout the line is empty or incomplete, so the result is false and the test
        // stops at its QVERIFY.
        return holder.readLine().trimmed() == "ready";
    }

private slots:
    void sharedMemoryLivesWhileHeld()
    {
        TestEnv env;
        // Starts as the opposite of the expected answer, so a call that failed to set it would be
        // noticed. The same goes for error.
        bool existed = true;
        int error = -1;
        auto first = platform::SharedMemory::openOrCreate("block", 128, &existed, &error);
        QVERIFY(first);
        QVERIFY(!existed);
        QCOMPARE(first->size(), std::size_t(128));
        auto *view = static_cast<unsigned char *>(first->map());
        QVERIFY(view);
        QVERIFY(std::all_of(view, view + 128, [](unsigned char c) { return c == 0; }));
        // Five bytes: four digits and the terminating zero, which the QByteArray built from the
        // third view needs to find its end.
        std::memcpy(view, "4242", 5);

        auto second = platform::SharedMemory::openOrCreate("block", 128, &existed);
        QVERIFY(second);
        QVERIFY(existed);
        auto third = platform::SharedMemory::openExisting("block");
        QVERIFY(third);
        QCOMPARE(QByteArray(static_cast<const char *>(third->map())), QByteArray("4242"));
        // The creator leaves first. The block must live as long as any handle does, not as long as
        // the one that made it.
        first->unmap();
        first.reset();
        second.reset();
        // Still held by the third handle.
        QVERIFY(platform::SharedMemory::openExisting("block"));
        third.reset();

        // The last handle is gone: the block is gone.
        QVERIFY(!platform::SharedMemory::openExisting("block", &error));
        QCOMPARE(error, ENOENT);
        auto fresh = platform::SharedMemory::openOrCreate("block", 128, &existed);
        QVERIFY(fresh);
        QVERIFY(!existed);
        // The old block began with '4', so a zero here shows that the content was not taken over.
        QCOMPARE(static_cast<const char *>(fresh->map())[0], '\0');
    }

    void semaphoreCountsAndLimits()
    {
        TestEnv env;
        auto semaphore = platform::NamedSemaphore::openOrCreate("guard", 1, 1);
        QVERIFY(semaphore);
        QCOMPARE(semaphore->count(), 1);
        int error = 0;
        // The count is 1 and the maximum is 1, so one more release would go past the limit; it
        // fails and the count stays as it was.
        QVERIFY(!semaphore->release(&error));  // already at its maximum
        QCOMPARE(error, EOVERFLOW);
        // A timeout of 0 takes the count only if it is free right now. It drops to 0, and the
        // second handle must see the same 0.
        QVERIFY(semaphore->wait(0));
        auto other = platform::NamedSemaphore::openExisting("guard");
        QVERIFY(other);
        QCOMPARE(other->count(), 0);
        QVERIFY(!other->wait(100, &error));
        QCOMPARE(error, ETIMEDOUT);
        QVERIFY(semaphore->release());
        // The count released through one handle is taken through the other; the release after it
        // brings the count back to 1.
        QVERIFY(other->wait(1000));
        QVERIFY(other->release());
        // An initial count of 2 above a maximum of 1 is refused, and no object is returned.
        QVERIFY(!platform::NamedSemaphore::openOrCreate("bad", 2, 1));
    }

    void separateStateRootsNeverMeet()
    {
        TestEnv first;
        auto a = platform::SharedMemory::openOrCreate("shared", 16);
        QVERIFY(a);
        {
            // Made while the first environment is still alive. Leaving this block must bring the
            // first root back, or the lookup of "shared" after it would search in the wrong place.
            TestEnv second;  // another KESTRUN_SYSROOT
            bool existed = true;
            auto b = platform::SharedMemory::openOrCreate("shared", 16, &existed);
            QVERIFY(b);
            QVERIFY(!existed);
        }
        QVERIFY(platform::SharedMemory::openExisting("shared"));
    }

    void liveHolderIsShared()
    {
        TestEnv env;
        QProcess holder;
        QVERIFY(startHolder(holder, QStringLiteral("live")));
        auto memory = platform::SharedMemory::openExisting("mem-live");
        QVERIFY(memory);
        // Reading the text written by the other process shows that both map the same memory, not
        // just blocks with the same name.
        QCOMPARE(QByteArray(static_cast<const char *>(memory->map())), QByteArray("stale"));
        auto semaphore = platform::NamedSemaphore::openExisting("sem-live");
        QVERIFY(semaphore);
        QCOMPARE(semaphore->count(), 0);  // the holder has the count
        holder.kill();
        holder.waitForFinished(10000);
    }

    // A process killed while it held both objects (and had taken the semaphore) leaves
    // nothing that blocks or misleads the next start.
    void killedHolderLeavesNothingBehind()
    {
        TestEnv env;
        QProcess holder;
        QVERIFY(startHolder(holder, QStringLiteral("crash")));
        holder.kill();  // SIGKILL
        QVERIFY(holder.waitForFinished(10000));

        int error = 0;
        // Plain lookups come before openOrCreate(), so leftovers of the killed process must
        // already count as absent here, not only after a new start has replaced them.
        QVERIFY(!platform::SharedMemory::openExisting("mem-crash", &error));
        QCOMPARE(error, ENOENT);
        QVERIFY(!platform::NamedSemaphore::openExisting("sem-crash", 1, &error));

        bool existed = true;
        auto semaphore = platform::NamedSemaphore::openOrCreate("sem-crash", 1, 1, &existed);
        QVERIFY(semaphore);
        QVERIFY(!existed);
        QVERIFY(semaphore->wait(2000));  // not left taken
        auto memory = platform::SharedMemory::openOrCreate("mem-crash", 128, &existed);
        QVERIFY(memory);
        QVERIFY(!existed);
        QCOMPARE(static_cast<const char *>(memory->map())[0], '\0');  // no stale content
    }
};

int main(int argc, char *argv[])
{
    // The holder branch comes before QCoreApplication, as holdObjects() uses nothing from Qt.
    if (argc > 2 && std::strcmp(argv[1], "--hold") == 0)
        return holdObjects(argv[2]);
    QCoreApplication app(argc, argv);
    NamedObjectsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "named-objects-test.moc"
