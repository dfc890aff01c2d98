// The launcher's self-update: the download from the stand-in service into the launcher
// root, the MD5 check, the extraction of a real package with the backups around it, and
// every failure road back to Retry with the root as it was.

#include "update/update-object.h"

#include "update-world.h"

#include <platform/outside-tools.h>

#include <tallyhub.h>

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

Q_DECLARE_METATYPE(UpdateStep::Type)

namespace {

const int kStepTimeoutMs = 60000;

// Every fsync of this process, with the state of the root at that instant: what a power
// cut would have kept had it come right after. A rename is kept in the same order, with the
// name it gave (renamedTo), so that what a name stood for at each flush can be told.
struct Flush
{
    QString path;
    bool pinThere = false;
    bool backupThere = false;
    QByteArray launcher;
    QString renamedTo;
};
QString watchedRoot;
QList<Flush> flushes;
QMutex flushesMutex;

void traceFlush(int fd)
{
    if (watchedRoot.isEmpty())
        return;
    Flush flush;
    flush.path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    flush.pinThere = QFileInfo::exists(watchedRoot + "/version.txt");
    flush.backupThere = QFileInfo::exists(watchedRoot + "/launcher.bak");
    QFile launcher(watchedRoot + "/launcher");
    if (launcher.open(QIODevice::ReadOnly))
        flush.launcher = launcher.readAll();
    QMutexLocker lock(&flushesMutex);
    flushes << flush;
}

// The path of `path` (relative to the directory `dirFd`) through its directory's canonical
// path, as /proc names an open file.
QString absolutePathAt(int dirFd, const char *path)
{
    const QString name = QFile::decodeName(path);
    if (dirFd == AT_FDCWD || QDir::isAbsolutePath(name)) {
        const QFileInfo info(name);
        return QFileInfo(info.absolutePath()).canonicalFilePath() + QLatin1Char('/') + info.fileName();
    }
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(dirFd)) + QLatin1Char('/') + name;
}

void traceRename(int fromDir, const char *from, int toDir, const char *to)
{
    if (watchedRoot.isEmpty())
        return;
    Flush rename;
    rename.path = absolutePathAt(fromDir, from);
    rename.renamedTo = absolutePathAt(toDir, to);
    QMutexLocker lock(&flushesMutex);
    flushes << rename;
}

// The renames that this program's update makes fail once its new version is in the root
// (that directory exists): renames into `failingRoot` that give the pin or the update's
// record their name. The write at the update's point of no return fails so.
QString failingRoot;

bool failsHere(int dirFd, const char *to)
{
    if (failingRoot.isEmpty() || !QFileInfo(failingRoot + "/1.2.6").isDir())
        return false;
    const QString target = absolutePathAt(dirFd, to);
    return target == failingRoot + "/version.txt" || target == failingRoot + "/launcher-update.txt";
}

// Offers the package at `url` and waits until the update gives it up.
bool givesUp(UpdateObject &update, const QString &url, const QString &md5)
{
    update.receiveLauncherPKGInfo(url, md5);
    update.startStoredDownload();
    return QTest::qWaitFor([&update] { return update.updateStep() == UpdateStep::Retry; }, kStepTimeoutMs);
}

} // namespace

// Seen by every caller in this program (Qt, wirelane, the platform seam), then handed on.
extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fsync"));
    traceFlush(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd)
{
    using Real = int (*)(int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fdatasync"));
    traceFlush(fd);
    return real(fd);
}

extern "C" int rename(const char *from, const char *to)
{
    using Real = int (*)(const char *, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "rename"));
    if (failsHere(AT_FDCWD, to)) {
        errno = EIO;
        return -1;
    }
    traceRename(AT_FDCWD, from, AT_FDCWD, to);
    return real(from, to);
}

extern "C" int renameat(int fromDir, const char *from, int toDir, const char *to)
{
    using Real = int (*)(int, const char *, int, const char *);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat"));
    if (failsHere(toDir, to)) {
        errno = EIO;
        return -1;
    }
    traceRename(fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to);
}

extern "C" int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    using Real = int (*)(int, const char *, int, const char *, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "renameat2"));
    if (failsHere(toDir, to)) {
        errno = EIO;
        return -1;
    }
    traceRename(fromDir, from, toDir, to);
    return real(fromDir, from, toDir, to, flags);
}

namespace {

// Runs the update of the package `name` with every flush and rename traced (flushes); true
// when it finished.
bool tracedUpdate(const UpdateWorld &world, const QString &name, const QString &md5)
{
    flushes.clear();
    watchedRoot = QFileInfo(world.root()).canonicalFilePath();
    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl(name), md5);
    update.startStoredDownload();
    const bool ended = QTest::qWaitFor(
        [&update] { return update.updateStep() == UpdateStep::Finish || update.updateStep() == UpdateStep::Retry; },
        kStepTimeoutMs);
    watchedRoot.clear();
    return ended && update.updateStep() == UpdateStep::Finish;
}

// The root's entries as the kernel reports their changes while a step runs: every way a
// name can go (unlink, unlinkat, rmdir, a rename away or over it, a truncation) is seen,
// whoever does it and through whatever call.
class RootWatch
{
public:
    explicit RootWatch(const QString &dir) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(dir).constData(),
                                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
                                              | IN_DELETE_SELF | IN_MOVE_SELF);
    }
    ~RootWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_watch >= 0; }

    // Takes what the kernel reported so far.
    void collect()
    {
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                m_events << Event{event->mask, event->cookie, event->len ? QFile::decodeName(event->name) : QString()};
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Each instant `name` was missing or not whole: removed, renamed away, made anew,
    // written in place, or replaced by anything but a rename of `source` over it.
    QStringList gaps(const QString &name, const QString &source = QString())
    {
        collect();
        QHash<quint32, QString> movedFrom;
        QStringList found;
        for (const Event &event : qAsConst(m_events)) {
            if (event.mask & IN_Q_OVERFLOW)
                found << "events were lost";
            if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))
                found << "the root itself went";
            if (event.mask & IN_MOVED_FROM)
                movedFrom.insert(event.cookie, event.name);
            if (event.name != name)
                continue;
            if (event.mask & IN_DELETE)
                found << name + " removed";
            if (event.mask & IN_MOVED_FROM)
                found << name + " renamed away";
            if (event.mask & IN_CREATE)
                found << name + " made anew";
            if (event.mask & IN_MODIFY)
                found << name + " written in place";
            if ((event.mask & IN_MOVED_TO) && (source.isEmpty() || movedFrom.value(event.cookie) != source))
                found << name + " replaced by " + movedFrom.value(event.cookie, QStringLiteral("a file from elsewhere"));
        }
        return found;
    }

private:
    struct Event
    {
        quint32 mask;
        quint32 cookie;
        QString name;
    };
    const int m_fd;
    int m_watch = -1;
    QList<Event> m_events;
};

} // namespace

class TestUpdateObject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void downloadProgressFormat();
    void extractProgressFormat_data();
    void extractProgressFormat();
    void packageNames_data();
    void packageNames();
    void refusedPackageUrl_data();
    void refusedPackageUrl();
    void updatesTheRoot();
    void flushedBeforePinAndBackupsGo();
    void namedOnlyOnceFlushed();
    void rootKeepsItsBootstrapperWhileExtracting();
    void restoreNeverRemovesTheBootstrapper_data();
    void restoreNeverRemovesTheBootstrapper();
    void unreplacedRootFileStays();
    void entriesBeyondTheUpdateAreRefused();
    void packageWithoutWhatTheUpdateNeeds_data();
    void packageWithoutWhatTheUpdateNeeds();
    void md5Mismatch_data();
    void md5Mismatch();
    void downloadFails_data();
    void downloadFails();
    void brokenArchiveRestoresRoot();
    void extractorThatCannotStart();
    void pinThatCannotBeWritten();
    void pointOfNoReturnThatCannotBeWritten();
    void backupInTheWay_data();
    void backupInTheWay();
    void interruptedUpdateIsRestored_data();
    void interruptedUpdateIsRestored();
};

void TestUpdateObject::initTestCase()
{
    registerUpdateTypes();
}

void TestUpdateObject::downloadProgressFormat()
{
    UpdateObject update;
    QSignalSpy value(&update, &UpdateObject::progressValueChanged);
    QSignalSpy text(&update, &UpdateObject::progressTextChanged);
    update.applyDownloadProgress(10, 0);
    QCOMPARE(value.count(), 0);
    QCOMPARE(text.count(), 0);
    QCOMPARE(update.progressText(), QString("0%"));

    update.applyDownloadProgress(1, 3);
    QCOMPARE(update.progressValue(), 0.3333);
    QCOMPARE(update.progressText(), QString("33%"));
    QCOMPARE(update.downloadBytesText(), qCommon::formatByteSize(1) + " / " + qCommon::formatByteSize(3));

    update.applyDownloadProgress(3 * 1024 * 1024, 3 * 1024 * 1024);
    QCOMPARE(update.progressValue(), 1.0);
    QCOMPARE(update.progressText(), QString("100%"));
}

void TestUpdateObject::extractProgressFormat_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Values out of range leave the start values (0.5 and "start").
    QTest::newRow("below range") << -1 << 0.5 << "start";
    QTest::newRow("above range") << 101 << 0.5 << "start";
    QTest::newRow("zero") << 0 << 0.0 << "0%";
    QTest::newRow("a third") << 33 << 0.3135 << "31.35%";
    QTest::newRow("complete") << 100 << 0.95 << "95%";
}

void TestUpdateObject::extractProgressFormat()
{
    QFETCH(int, percent);
    QFETCH(double, value);
    QFETCH(QString, text);
    UpdateObject update;
    update.setProgressValue(0.5);
    update.setProgressText("start");
    update.applyExtractProgress(percent);
    QVERIFY2(qAbs(update.progressValue() - value) < 1e-9, qPrintable(QString::number(update.progressValue())));
    QCOMPARE(update.progressText(), text);
}

void TestUpdateObject::packageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("package") << "kestrun_1.2.6.7z" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("path") << "../x.7z" << false;
    QTest::newRow("backslash path") << "..\\x.7z" << false;
    QTest::newRow("bootstrapper") << "launcher" << false;
    QTest::newRow("bootstrapper, Windows name") << "Launcher.exe" << false;
    QTest::newRow("library") << "vcruntime140_1.dll" << false;
    QTest::newRow("pin") << "version.txt" << false;
    QTest::newRow("a backup") << "launcher.bak" << false;
    QTest::newRow("a version directory") << "1.2.6" << false;
    QTest::newRow("the running directory") << "1.2.5" << false;
    QTest::newRow("the update's record") << "launcher-update.txt" << false;
    QTest::newRow("its .tmp is the extraction folder") << "launcher-update" << false;
    QTest::newRow("a version on its way out") << "1.2.4.removing" << false;
}

void TestUpdateObject::packageNames()
{
    UpdateWorld world;
    QFETCH(QString, name);
    QFETCH(bool, safe);
    QCOMPARE(UpdateObject::isSafePackageName(name), safe);
}

void TestUpdateObject::refusedPackageUrl_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");  // else asked for, and not found
    QTest::newRow("bootstrapper") << "/files/launcher" << true;
    QTest::newRow("bootstrapper, Windows name") << "/files/launcher.exe" << true;
    QTest::newRow("pin") << "/files/version.txt" << true;
    QTest::newRow("running version") << "/files/1.2.5" << true;
    QTest::newRow("parent") << "/files/x/.." << true;
    QTest::newRow("nothing after the slash") << "/files/" << true;
    // Decoded separators split the name: only the last piece is used, inside the root.
    QTest::newRow("encoded separator") << "/files/a%2F..%2F..%2Fescape.7z" << false;
    QTest::newRow("encoded backslash") << "/files/..%5C..%5Cescape.7z" << false;
}

void TestUpdateObject::refusedPackageUrl()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);
    UpdateWorld world;
    world.seedRoot();
    TestEnv::writeFile(world.root() + "/version.txt", "1.2.4");
    const QStringList before = world.rootEntries();
    const QStringList around = QDir(world.env->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    UpdateObject update;
    QVERIFY(givesUp(update, world.service->url(path), "00"));
    QCOMPARE(update.contentMsgText(), QString("Launcher Download Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/version.txt"), QByteArray("1.2.4"));
    QCOMPARE(QDir(world.env->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), around);
    if (refused) {
        QTest::qWait(100);
        QCOMPARE(world.service->requests().size(), 0);
    }
}

void TestUpdateObject::updatesTheRoot()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("1.2.6/exresource.rcc", "package pack");
    world.stage("launcher", "new launcher");
    world.stage("vcruntime140.dll", "new dll");
    const QString md5 = world.pack("kestrun 1.2.6.7z");
    QVERIFY(!md5.isEmpty());

    UpdateObject update;
    QSignalSpy steps(&update, &UpdateObject::updateStepChanged);
    // An upper-case digest and a percent-encoded name.
    update.receiveLauncherPKGInfo(world.packageUrl("kestrun%201.2.6.7z"), md5.toUpper());
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);

    QCOMPARE(update.contentMsgText(), QString("Version Update Successful"));
    QCOMPARE(update.progressValue(), 1.0);
    QCOMPARE(update.progressText(), QString("100%"));
    // The package, the pin and the backups are gone; the new version carries the running pack.
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("new launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("new dll"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/kestrun"), QByteArray("new kestrun"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/exresource.rcc"), QByteArray("running pack"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.5/exresource.rcc"), QByteArray("running pack"));

    QCOMPARE(tallyhub::ins().curVersionInfo().launcherversion, QString("1.2.6"));
    QTRY_VERIFY_WITH_TIMEOUT(TelemetryCapture::has("downloadforlauncherover", 0), 20000);
    QVERIFY(TelemetryCapture::has("downloadforlauncher", 0));
    QVERIFY(!TelemetryCapture::has("downloadforlauncher", -1));
    // Downloading (already the start value), then Verifying, then Finish.
    QCOMPARE(steps.count(), 2);
}

// A power cut right after "successful" keeps what was flushed: every file the update
// brought, and the root's entries after the last rename into it, are on the disk while the
// pin and the backups still stand.
void TestUpdateObject::flushedBeforePinAndBackupsGo()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("1.2.6/resource/style.css", "new style");
    world.stage("launcher", "new launcher");
    const QString md5 = world.pack("pkg.7z");
    const QString root = QFileInfo(world.root()).canonicalFilePath();
    const QString scratch = root + "/launcher-update.tmp";

    QVERIFY(tracedUpdate(world, "pkg.7z", md5));
    QVERIFY(!QFileInfo::exists(root + "/version.txt"));
    QVERIFY(!QFileInfo::exists(root + "/launcher.bak"));

    // Before the pin or the backup went: the package's files, flushed where they were
    // extracted...
    QStringList flushedFiles;
    bool rootFlushedAfterMove = false;
    bool pinSeen = false;
    bool backupSeen = false;
    for (const Flush &flush : qAsConst(flushes)) {
        if (!flush.renamedTo.isEmpty())
            continue;
        if ((pinSeen && !flush.pinThere) || (backupSeen && !flush.backupThere))
            break;  // from here on, the pin or the backup is gone
        pinSeen = pinSeen || flush.pinThere;
        backupSeen = backupSeen || flush.backupThere;
        flushedFiles << flush.path;
        // ...and the root, once the new bootstrapper and version were in it.
        if (flush.path == root && flush.launcher == "new launcher" && flush.pinThere && flush.backupThere)
            rootFlushedAfterMove = true;
    }
    for (const QString &file : {scratch + "/launcher", scratch + "/1.2.6/kestrun", scratch + "/1.2.6/resource/style.css",
                                scratch + "/1.2.6/exresource.rcc", scratch + "/1.2.6/resource", scratch + "/1.2.6",
                                root + "/launcher.bak"})
        QVERIFY2(flushedFiles.contains(file), qPrintable(file + " was not flushed in time"));
    QVERIFY2(rootFlushedAfterMove, "the root was not flushed after the move, before the pin and the backup went");
}

// Nothing the update names into the root takes its name before its content is on the disk:
// after a power cut a name stands for the whole new file or for what it was before, never
// for an empty or partial one. Each rename into the root gives a name to a file flushed
// under its name of before.
void TestUpdateObject::namedOnlyOnceFlushed()
{
    UpdateWorld world;
    world.seedRoot();
    const QString md5 = world.packNextVersion("pkg.7z");
    const QString root = QFileInfo(world.root()).canonicalFilePath();
    QVERIFY(tracedUpdate(world, "pkg.7z", md5));

    QMutexLocker lock(&flushesMutex);
    QStringList flushed;
    QStringList named;
    for (const Flush &step : qAsConst(flushes)) {
        if (step.renamedTo.isEmpty()) {
            flushed << step.path;
            continue;
        }
        const QString name = QFileInfo(step.renamedTo).fileName();
        if (QFileInfo(step.renamedTo).absolutePath() != root || name.endsWith(".removing"))
            continue;
        named << name;
        QVERIFY2(flushed.contains(step.path), qPrintable(name + " was named before its content was flushed"));
    }
    // The trace saw every name the update gives in the root: the package, the record (at the
    // download and at the pin), the pin (the running version, then the new one), the version
    // and the bootstrapper.
    for (const char *name : {"pkg.7z", "launcher-update.txt", "version.txt", "1.2.6", "launcher"})
        QVERIFY2(named.contains(name), qPrintable(QString(name) + " was not seen named: " + named.join(", ")));
}

// While the package is extracted (and checked) the root keeps its own bootstrapper: a kill
// then leaves a root that starts.
void TestUpdateObject::rootKeepsItsBootstrapperWhileExtracting()
{
    UpdateWorld world;
    world.seedRoot();
    QFile::setPermissions(world.root() + "/launcher", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString md5 = world.packNextVersion("pkg.7z");

    UpdateObject update;
    QStringList seen;
    connect(&update, &UpdateObject::progressValueChanged, this, [&] {
        // The extraction fills the bar to 95%; the move and the end come after.
        if (update.updateStep() == UpdateStep::Verifying && update.progressValue() < 0.96)
            seen << UpdateWorld::read(world.root() + "/launcher");
    });
    update.receiveLauncherPKGInfo(world.packageUrl("pkg.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);
    QVERIFY(!seen.isEmpty());
    for (const QString &content : qAsConst(seen))
        QCOMPARE(content, QString("old launcher"));
}

// The start's repair puts the backup back by renaming it over the package's bootstrapper,
// never by removing that first: a kill between the two would leave no bootstrapper. The
// root is watched from the kernel's side, so a removal by any call is seen, and so is any
// instant without the running version.
void TestUpdateObject::restoreNeverRemovesTheBootstrapper_data()
{
    QTest::addColumn<QStringList>("files");  // "name=content"
    QTest::addColumn<QString>("launcher");   // the bootstrapper's content afterwards

    const QString moving = "launcher-update.txt=package pkg.7z\nversion 1.2.6\nstate moving\n";
    QTest::newRow("the package's bootstrapper moved in")
        << QStringList{"launcher=new launcher", "launcher.bak=old launcher", moving, "version.txt=1.2.5",
                       "1.2.6/kestrun=new"}
        << "old launcher";
    QTest::newRow("every root file moved in")
        << QStringList{"launcher=new launcher", "launcher.bak=old launcher", "vcruntime140.dll=new dll",
                       "vcruntime140.dll.bak=old dll", moving, "version.txt=1.2.5", "1.2.6/kestrun=new"}
        << "old launcher";
    QTest::newRow("the update was done")
        << QStringList{"launcher=new launcher", "launcher.bak=old launcher", moving, "version.txt=1.2.6",
                       "1.2.6/kestrun=new"}
        << "new launcher";
}

void TestUpdateObject::restoreNeverRemovesTheBootstrapper()
{
    QFETCH(QStringList, files);
    QFETCH(QString, launcher);
    UpdateWorld world;
    world.seedRoot();
    for (const QString &file : files) {
        const int equals = file.indexOf('=');
        TestEnv::writeFile(world.root() + '/' + file.left(equals), file.mid(equals + 1).toUtf8());
    }

    RootWatch watch(world.root());
    QVERIFY(watch.watching());
    UpdateObject::restoreInterruptedUpdate();
    const QStringList gaps = watch.gaps("launcher", "launcher.bak") + watch.gaps("1.2.5");
    QVERIFY2(gaps.isEmpty(), qPrintable(gaps.join("; ")));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), launcher.toUtf8());
    QVERIFY(!QFileInfo::exists(world.root() + "/launcher.bak"));
    QVERIFY(!QFileInfo::exists(world.root() + "/version.txt"));
}

void TestUpdateObject::unreplacedRootFileStays()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("launcher", "new launcher");
    const QString md5 = world.pack("no-dll.7z");

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("no-dll.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);
    // The library the package did not bring is the previous one, not gone with its backup.
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "1.2.6", "launcher", "vcruntime140.dll"}));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("new launcher"));
}

// A package may bring the root files and its new version directory, nothing else: not the
// game's files, not a note of its own (a version directory more refuses the whole package,
// below).
void TestUpdateObject::entriesBeyondTheUpdateAreRefused()
{
    UpdateWorld world;
    world.seedRoot();
    TestEnv::writeFile(world.root() + "/Lumivale/Q7Game/Saved/save1.sav", "the player's save");
    TestEnv::writeFile(world.root() + "/Lumivale/Lumivale.exe", "the game");
    world.stage("1.2.6/kestrun", "new kestrun");
    world.stage("launcher", "new launcher");
    world.stage("Lumivale/Q7Game/Saved/save1.sav", "overwritten");
    world.stage("Lumivale/Lumivale.exe", "replaced");
    world.stage("notes.txt", "not the launcher's");
    const QString md5 = world.pack("wide.7z");

    UpdateObject update;
    update.receiveLauncherPKGInfo(world.packageUrl("wide.7z"), md5);
    update.startStoredDownload();
    QTRY_COMPARE_WITH_TIMEOUT(update.updateStep(), UpdateStep::Finish, kStepTimeoutMs);
    QCOMPARE(UpdateWorld::read(world.root() + "/Lumivale/Q7Game/Saved/save1.sav"), QByteArray("the player's save"));
    QCOMPARE(UpdateWorld::read(world.root() + "/Lumivale/Lumivale.exe"), QByteArray("the game"));
    QCOMPARE(UpdateWorld::read(qCommon::appDirPath() + "/exresource.rcc"), QByteArray("running pack"));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("new launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/1.2.6/kestrun"), QByteArray("new kestrun"));
    // The refused entries went with the extraction folder.
    QCOMPARE(world.rootEntries(), (QStringList{"1.2.5", "1.2.6", "Lumivale", "launcher", "vcruntime140.dll"}));
}

// A package after which the root could start nothing, or that brings more than the update:
// the update fails before the root changes, and the root is the running installation as it
// was (no pin, no backup, no package, nothing of the package).
void TestUpdateObject::packageWithoutWhatTheUpdateNeeds_data()
{
    QTest::addColumn<QStringList>("files");   // staged: "name" (text content), "name=content",
                                              // "name!" executable, "name-" not executable
    QTest::addColumn<QStringList>("links");   // "name>target" staged as links

    QTest::newRow("no newer version") << QStringList{"launcher"} << QStringList{};
    QTest::newRow("no bootstrapper") << QStringList{"1.2.6/kestrun"} << QStringList{};
    QTest::newRow("version without kestrun") << QStringList{"launcher", "1.2.6/other"} << QStringList{};
    QTest::newRow("version beyond 32 bits") << QStringList{"launcher", "2.4294967296.0/kestrun"} << QStringList{};
    QTest::newRow("linked version") << QStringList{"launcher"} << QStringList{"9.9.9>1.2.5"};
    QTest::newRow("linked bootstrapper") << QStringList{"1.2.6/kestrun"} << QStringList{"launcher>1.2.6/kestrun"};
    QTest::newRow("empty kestrun") << QStringList{"launcher", "1.2.6/kestrun="} << QStringList{};
    QTest::newRow("kestrun not executable") << QStringList{"launcher", "1.2.6/kestrun-"} << QStringList{};
    QTest::newRow("empty bootstrapper") << QStringList{"launcher=", "1.2.6/kestrun"} << QStringList{};
    QTest::newRow("bootstrapper not executable") << QStringList{"launcher-", "1.2.6/kestrun"} << QStringList{};
    QTest::newRow("empty library") << QStringList{"launcher", "1.2.6/kestrun", "vcruntime140.dll="} << QStringList{};
    // Only the one version the update brings: another, newest and "missing" from the root,
    // would be what the bootstrapper starts.
    QTest::newRow("an extra version") << QStringList{"launcher", "1.2.6/kestrun", "9.9.9/kestrun=not a program"}
                                      << QStringList{};
    QTest::newRow("an extra version-like folder")
        << QStringList{"launcher", "1.2.6/kestrun", "2.4294967296.0/kestrun"} << QStringList{};
    QTest::newRow("the running version again") << QStringList{"launcher", "1.2.5/kestrun"} << QStringList{};
    QTest::newRow("the running version beside the new one")
        << QStringList{"launcher", "1.2.6/kestrun", "1.2.5/exresource.rcc"} << QStringList{};
    QTest::newRow("an older version") << QStringList{"launcher", "1.2.4/kestrun"} << QStringList{};
}

void TestUpdateObject::packageWithoutWhatTheUpdateNeeds()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, links);
    UpdateWorld world;
    world.seedRoot();
    for (QString file : files) {
        int executable = -1;
        if (file.endsWith('!') || file.endsWith('-')) {
            executable = file.endsWith('!') ? 1 : 0;
            file.chop(1);
        }
        const int equals = file.indexOf('=');
        world.stage(file.left(equals), equals < 0 ? QByteArray("from the package") : file.mid(equals + 1).toUtf8(),
                    executable);
    }
    QDir().mkpath(world.stagingDir());
    for (const QString &link : links) {
        const QStringList parts = link.split('>');
        QCOMPARE(::symlink(parts.at(1).toLocal8Bit().constData(),
                           (world.stagingDir() + '/' + parts.at(0)).toLocal8Bit().constData()), 0);
    }
    const QString md5 = world.pack("lacking.7z");
    QVERIFY(!md5.isEmpty());
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("lacking.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QVERIFY(!QFileInfo(world.root() + "/launcher").isSymLink());
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    // Nothing was written through a link: the running version keeps its pack.
    QCOMPARE(UpdateWorld::read(qCommon::appDirPath() + "/exresource.rcc"), QByteArray("running pack"));
    // Nothing is left for the next start to undo.
    QCOMPARE(UpdateObject::restoreInterruptedUpdate(), false);
    QCOMPARE(world.rootEntries(), before);
}

void TestUpdateObject::md5Mismatch_data()
{
    QTest::addColumn<QString>("md5");
    QTest::newRow("another digest") << "0123456789abcdef0123456789abcdef";
    QTest::newRow("none given") << "";
}

void TestUpdateObject::md5Mismatch()
{
    QFETCH(QString, md5);
    UpdateWorld world;
    world.seedRoot();
    QVERIFY(!world.packNextVersion("pkg.7z").isEmpty());
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("pkg.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
}

void TestUpdateObject::downloadFails_data()
{
    QTest::addColumn<QJsonObject>("script");
    QTest::newRow("connection drops") << QJsonObject{{"method", "GET"}, {"path", "/files/pkg.7z"}, {"drop_after", 1000}};
    QTest::newRow("server error") << QJsonObject{{"method", "GET"}, {"path", "/files/pkg.7z"}, {"status", 500},
                                                 {"raw", "server error"}};
}

void TestUpdateObject::downloadFails()
{
    QFETCH(QJsonObject, script);
    UpdateWorld world;
    world.seedRoot();
    // Incompressible, so the package is larger than what the dropped answer carries.
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    world.stage("1.2.6/kestrun", noise);
    const QString md5 = world.pack("pkg.7z");
    QVERIFY(world.service->script(script));
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("pkg.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Download Failed"));
    // Neither the package nor a partial one stays in the root.
    QCOMPARE(world.rootEntries(), before);
    QTRY_VERIFY_WITH_TIMEOUT(TelemetryCapture::has("downloadforlauncher", -1), 20000);
}

void TestUpdateObject::brokenArchiveRestoresRoot()
{
    UpdateWorld world;
    world.seedRoot();
    const QString md5 = world.serveGarbage("broken.7z");
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("broken.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    // The root was not touched while the package was extracted.
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    QCOMPARE(world.rootEntries(), before);
}

void TestUpdateObject::extractorThatCannotStart()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("1.2.6/kestrun", "new kestrun");
    const QString md5 = world.pack("pkg.7z");
    platform::overrideToolPath("7za.exe", (world.env->path() + "/no-such-7za").toStdString());

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("pkg.7z"), md5));
    platform::overrideToolPath("7za.exe", std::string());
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QVERIFY(!QFile::exists(world.root() + "/pkg.7z"));
}

void TestUpdateObject::pinThatCannotBeWritten()
{
    UpdateWorld world;
    world.seedRoot();
    QVERIFY(QDir(world.root()).mkdir("version.txt"));  // no file can be written there
    world.stage("launcher", "new launcher");
    const QString md5 = world.pack("pkg.7z");
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("pkg.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
}

// The write that makes the update done (after it, the next start finishes the update and
// the backups go) fails: the update is undone at once, and no backup goes before the root
// file is its old self again; nothing is left for the next start to undo.
void TestUpdateObject::pointOfNoReturnThatCannotBeWritten()
{
    UpdateWorld world;
    world.seedRoot();
    world.stage("vcruntime140.dll", "new dll");
    const QString md5 = world.packNextVersion("pkg.7z");
    const QString root = QFileInfo(world.root()).canonicalFilePath();
    const QStringList before = world.rootEntries();

    failingRoot = root;
    RootWatch watch(root);
    QVERIFY(watch.watching());
    UpdateObject update;
    const bool gaveUp = givesUp(update, world.packageUrl("pkg.7z"), md5);
    failingRoot.clear();
    QVERIFY(gaveUp);
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    // Each backup went back over its root file, none was removed while still needed.
    for (const QString backup : {"launcher.bak", "vcruntime140.dll.bak"})
        QVERIFY2(!watch.gaps(backup).contains(backup + " removed"), qPrintable(backup));
    QCOMPARE(watch.gaps("launcher", "launcher.bak").filter("removed"), QStringList());
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(world.root() + "/vcruntime140.dll"), QByteArray("old dll"));
    QVERIFY(!UpdateObject::restoreInterruptedUpdate());
    QCOMPARE(world.rootEntries(), before);
}

// A ".bak" in the way that is not a file this program made (a directory, a link): the
// backup cannot be taken, so nothing is replaced and the update ends in Retry.
void TestUpdateObject::backupInTheWay_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a directory") << "directory";
    QTest::newRow("a link") << "link";
}

void TestUpdateObject::backupInTheWay()
{
    QFETCH(QString, kind);
    UpdateWorld world;
    world.seedRoot();
    const QString outside = QFileInfo(world.root()).absolutePath() + "/outside";
    TestEnv::writeFile(outside, "not the launcher's");
    if (kind == "directory")
        TestEnv::writeFile(world.root() + "/launcher.bak/note.txt", "someone's");
    else
        QVERIFY(QFile::link(outside, world.root() + "/launcher.bak"));
    const QString md5 = world.packNextVersion("pkg.7z");
    const QStringList before = world.rootEntries();

    UpdateObject update;
    QVERIFY(givesUp(update, world.packageUrl("pkg.7z"), md5));
    QCOMPARE(update.contentMsgText(), QString("Launcher Verify Failed"));
    QCOMPARE(world.rootEntries(), before);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), QByteArray("old launcher"));
    QCOMPARE(UpdateWorld::read(outside), QByteArray("not the launcher's"));
    if (kind == "directory")
        QCOMPARE(UpdateWorld::read(world.root() + "/launcher.bak/note.txt"), QByteArray("someone's"));
}

// The root as an update ended on its way leaves it, then the start's repair: what the
// record of the update names is undone (or, once everything was moved and flushed,
// finished), and nothing is touched without a record.
void TestUpdateObject::interruptedUpdateIsRestored_data()
{
    QTest::addColumn<QStringList>("files");    // "name=content"; "name>target" is a link
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("launcher");     // the bootstrapper's content afterwards
    QTest::addColumn<QStringList>("entries");  // the root afterwards

    const QString record = "launcher-update.txt=package pkg.7z\n";
    const QString moving = "launcher-update.txt=package pkg.7z\nversion 1.2.6\nstate moving\n";
    const QString moved = "launcher-update.txt=package pkg.7z\nversion 1.2.6\nstate moved\n";
    QTest::newRow("killed while downloading")
        << QStringList{"launcher=old launcher", record, "pkg.7z.tmp=part"} << false << "old launcher"
        << QStringList{"1.2.5", "launcher"};
    QTest::newRow("killed while checking")
        << QStringList{"launcher=old launcher", record, "pkg.7z=whole"} << false << "old launcher"
        << QStringList{"1.2.5", "launcher"};
    QTest::newRow("killed while extracting into the extraction folder")
        << QStringList{"launcher=old launcher", record, "launcher-update.tmp/1.2.6/kestrun=partial"} << false
        << "old launcher" << QStringList{"1.2.5", "launcher"};
    QTest::newRow("killed after the pin")
        << QStringList{"launcher=old launcher", moving, "version.txt=1.2.5",
                       "launcher-update.tmp/1.2.6/kestrun=whole"}
        << false << "old launcher" << QStringList{"1.2.5", "launcher"};
    QTest::newRow("killed after the version moved in")
        << QStringList{"launcher=old launcher", "launcher.bak=old launcher", "vcruntime140.dll=old dll",
                       "vcruntime140.dll.bak=old dll", moving, "version.txt=1.2.5", "1.2.6/kestrun=new",
                       "launcher-update.tmp/launcher=new launcher"}
        << true << "old launcher" << QStringList{"1.2.5", "launcher", "vcruntime140.dll"};
    QTest::newRow("the package's bootstrapper already moved in")
        << QStringList{"launcher=new launcher", "launcher.bak=old launcher", moving, "version.txt=1.2.5",
                       "1.2.6/kestrun=new"}
        << true << "old launcher" << QStringList{"1.2.5", "launcher"};
    QTest::newRow("killed after everything was moved and flushed")
        << QStringList{"launcher=new launcher", "launcher.bak=old launcher", moved, "version.txt=1.2.5",
                       "1.2.6/kestrun=new"}
        << false << "new launcher" << QStringList{"1.2.5", "1.2.6", "launcher"};
    QTest::newRow("no update under way: a plain backup stays")
        << QStringList{"launcher=current launcher", "launcher.bak=old launcher", "vcruntime140.dll=old dll"} << false
        << "current launcher" << QStringList{"1.2.5", "launcher", "launcher.bak", "vcruntime140.dll"};
    QTest::newRow("a backup that is a link is not ours")
        << QStringList{"launcher=old launcher", "launcher.bak>../outside", moving} << false << "old launcher"
        << QStringList{"1.2.5", "launcher", "launcher.bak"};
    // A version-named folder the record did not bring in holds no kestrun: not the update's.
    QTest::newRow("a folder of that name without a kestrun stays")
        << QStringList{"launcher=old launcher", moving, "1.2.6/Saved/save.sav=progress"} << false << "old launcher"
        << QStringList{"1.2.5", "1.2.6", "launcher"};
    // The removal name of the version to go is taken by a folder of the player's: it is not
    // the launcher's removal, so it stays whole, and the version (complete) stays with it.
    QTest::newRow("a player's folder under the removal name stays")
        << QStringList{"launcher=old launcher", moving, "version.txt=1.2.5", "1.2.6/kestrun=new",
                       "1.2.6.removing/saves/slot1.sav=progress"}
        << false << "old launcher" << QStringList{"1.2.5", "1.2.6", "1.2.6.removing", "launcher"};
}

void TestUpdateObject::interruptedUpdateIsRestored()
{
    QFETCH(QStringList, files);
    QFETCH(bool, restored);
    QFETCH(QString, launcher);
    QFETCH(QStringList, entries);
    UpdateWorld world;
    const QString outside = QFileInfo(world.root()).absolutePath() + "/outside";
    TestEnv::writeFile(outside, "not the launcher's");
    for (const QString &file : files) {
        const int equals = file.indexOf('=');
        const int arrow = file.indexOf('>');
        if (arrow > 0 && (equals < 0 || arrow < equals)) {
            QCOMPARE(::symlink(file.mid(arrow + 1).toLocal8Bit().constData(),
                               (world.root() + '/' + file.left(arrow)).toLocal8Bit().constData()), 0);
        } else {
            TestEnv::writeFile(world.root() + '/' + file.left(equals), file.mid(equals + 1).toUtf8());
        }
    }

    QCOMPARE(UpdateObject::restoreInterruptedUpdate(), restored);
    QCOMPARE(UpdateWorld::read(world.root() + "/launcher"), launcher.toUtf8());
    QCOMPARE(world.rootEntries(), entries);
    QCOMPARE(UpdateWorld::read(outside), QByteArray("not the launcher's"));
    // What lies in a folder of a removal name the launcher did not make is whole.
    for (const QString &file : files) {
        if (file.section('/', 0, 0).endsWith(".removing"))
            QCOMPARE(UpdateWorld::read(world.root() + '/' + file.section('=', 0, 0)), file.section('=', 1).toUtf8());
    }
    // Nothing is left to repair at the next start.
    QCOMPARE(UpdateObject::restoreInterruptedUpdate(), false);
    QCOMPARE(world.rootEntries(), entries);
}

QTEST_MAIN(TestUpdateObject)
#include "test-update-object.moc"
