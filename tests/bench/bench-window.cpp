// The launcher's window against the floors a user would compare it with: Debian's
// qmlscene showing a small window, or the same pictures. Both run as children of this
// driver, offscreen (QT_QPA_PLATFORM=offscreen, QT_QUICK_BACKEND=software), kestrun in a
// scratch world of its own against the stand-in operator service, as tests/route starts it.
//
//   first-frame   exec → first frame: from the spawn until the program prints its
//                 first-frame line (kestrun: "first frame after N ms" of its log, which
//                 goes to stderr; qmlscene: the QML prints "floor: first frame" on its
//                 window's first frameSwapped), both on this driver's clock. The floor is a
//                 window of kestrun's size with a button-like rectangle and two texts: it
//                 loads no picture, no control style and no network, and has no second
//                 thread's work to wait for; kestrun's first frame also holds its pictures,
//                 its fonts, its controls and everything its start does before the window.
//   news-complete exec → news page complete: kestrun's "news page complete:" line (the
//                 first news answer shown, every picture of the page shown or failed), its
//                 image cache emptied first; qmlscene: a window showing the pictures kestrun
//                 fetched in its run (the service's request log), from the same addresses, at
//                 their own size, which prints "floor: news complete" once each is ready or
//                 failed. The floor asks for its pictures straight away: it does not ask for
//                 the news document, nor make the requests and checks of kestrun's start,
//                 and lays its pictures out in a plain row.
//   idle-memory   VmRSS of /proc/PID/status once the program has been idle --idle seconds
//                 after its news-complete line (as in news-complete). The floor holds the
//                 pictures kestrun fetched, each decoded at its own size: where kestrun
//                 decodes a picture at the smaller size it draws it at, or lets go of one it
//                 does not show, the floor holds more than kestrun does. The floor holds no
//                 control style, no fonts, no engine objects and no telemetry.
//   first-frame-cpu  CPU time (all threads, user + system, from /proc/PID/stat, in clock
//                 ticks of 10 ms) each program has used when its first-frame line is
//                 read: steadier than the wall clock on a busy machine. The floor as in
//                 first-frame.
//
//   idle          under Xvfb, drawn the way a desktop without a GPU draws (xcb, GL by
//                 Mesa's software rasteriser): frames drawn per second (the drawing
//                 requests that reach the window, told by the X Damage extension), the
//                 changes they make up and CPU milliseconds per second (all threads, the
//                 scheduler's nanosecond counts) in all, frames included, and the part of it
//                 between changes, over --window seconds each once the window has settled
//                 for --idle seconds: kestrun with its news page showing, then minimised,
//                 then hidden. The desktop's own close request (WM_DELETE_WINDOW) takes
//                 kestrun's window away, with the stored choice "close to the tray, do not
//                 ask": with no tray on the display kestrun minimises its window, with the
//                 stand-in tray of x11-desktop.h it hides it. Its ratios are of the CPU in
//                 all: showing, to qmlscene showing the pictures kestrun fetched (the
//                 background filling the window, the banners in a show of kestrun's size and
//                 place that moves on every 5 s in 500 ms as kestrun's does, the others in a
//                 row), which draws the same changes but has no other item, no control and
//                 no timer of its own; minimised and hidden, to qmlscene still (the first-frame
//                 floor, showing), which draws nothing. Its own runs (--idle-runs, 3 by
//                 default) and table
//
//   bench-window [--runs=N] [--mode=NAME[,NAME...]] [--idle=SECONDS] [--dir=DIR]
//                [--window=SECONDS] [--idle-runs=N]
//                [--kestrun=PATH (another build of kestrun, to compare with this one)]
//
// Each run of a mode starts the two programs one after the other, which one first
// alternating from run to run; one unmeasured warm-up run of each comes before. The medians
// and ranges of the runs end the output, with the ratio kestrun / qmlscene and its goal.
// The machine's load average is printed at the start and at the end.
//
// A new measure is one more entry of modes(): two functions that each start their
// program (World::startKestrun / startFloor, which take more environment, e.g. for Xvfb),
// wait for what they measure (waitForLine, pump, World::service's request log) and return
// one figure (readProcess gives CPU time and RSS from /proc).

#include "bench-support.h"
#include "x11-desktop.h"

#include "channel-config.h"
#include "operator-service.h"
#include "test-env.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace window {

constexpr double kFailed = std::numeric_limits<double>::quiet_NaN();
// Generous: the machine may be busy with builds and test runs.
constexpr int kStartBudgetMs = 60000;
constexpr int kStopBudgetMs = 30000;
// What is kept of a child's output: its last bytes, for the markers and for a report.
constexpr int kKeptOutputBytes = 256 * 1024;

// Debian's qmlscene package itself: /usr/bin/qmlscene is qtchooser, one program more to
// start.
const char kQmlscene[] = "/usr/lib/qt5/bin/qmlscene";

const QByteArray kKestrunFirstFrame = "first frame after";
const QByteArray kFloorFirstFrame = "floor: first frame";

// The floors' window: the launcher's size and background; each floor adds its items and
// the closing brace.
const char kFloorWindowHead[] = R"(import QtQuick 2.15
import QtQuick.Window 2.15

Window {
    id: window
    width: 1280
    height: 720
    visible: true
    color: "#333333"
)";

// The floor: a window of the launcher's size with a few items, which says when its first
// frame is on screen.
const QByteArray kFloorQml = kFloorWindowHead + QByteArray(R"(    property bool framed: false
    onFrameSwapped: {
        if (!framed) {
            framed = true
            console.info("floor: first frame")
        }
    }
    Rectangle { x: 40; y: 40; width: 320; height: 56; radius: 8; color: "#f5c542" }
    Text { x: 60; y: 56; text: "Start Game"; font.pixelSize: 20; color: "#202020" }
    Text { x: 40; y: 120; text: "News"; font.pixelSize: 16; color: "white" }
}
)");

// --- children ---------------------------------------------------------------------------

// A program started by this driver: its stdout and stderr come through one pipe, read
// while it runs so that it never waits on a full pipe.
struct Child
{
    pid_t pid = -1;
    int output = -1;
    QElapsedTimer clock;      // started just before the spawn
    QByteArray kept;          // the last kKeptOutputBytes of the output
    qint64 scanned = 0;       // how much of `kept` waitForLine has looked at
    bool ended = false;
    int status = 0;

    Child() = default;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    Child(Child &&other) noexcept { *this = std::move(other); }
    Child &operator=(Child &&other) noexcept
    {
        std::swap(pid, other.pid);
        std::swap(output, other.output);
        std::swap(clock, other.clock);
        std::swap(kept, other.kept);
        std::swap(scanned, other.scanned);
        std::swap(ended, other.ended);
        std::swap(status, other.status);
        return *this;
    }
    ~Child();

    bool running() const { return pid > 0 && !ended; }
    qint64 elapsedMs() const { return clock.nsecsElapsed() / 1000000; }
    double elapsedMsExact() const { return clock.nsecsElapsed() / 1e6; }
};

// The environment of this process with `overrides` ("NAME=VALUE") put in place.
std::vector<std::string> environmentWith(const QStringList &overrides)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(overrides.begin(), overrides.end(), [&name](const QString &o) {
            return o.section(QLatin1Char('='), 0, 0).toStdString() == name;
        });
        if (!replaced)
            entries.push_back(text);
    }
    for (const QString &override : overrides)
        entries.push_back(override.toStdString());
    return entries;
}

// Starts `program` (absolute path) with `arguments` and the environment of this process
// changed by `environment` ("NAME=VALUE" each). The child's clock starts just before the
// spawn. On failure the child is not running().
Child spawn(const QString &program, const QStringList &arguments, const QStringList &environment = {})
{
    Child child;
    bench::CStrings argv(program, arguments);
    bench::CStrings envp(environmentWith(environment));

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    child.clock.start();
    const int spawned = posix_spawn(&child.pid, argv.data()[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        child.pid = -1;
        std::fprintf(stderr, "bench-window: cannot start %s: %s\n", qPrintable(program), strerror(spawned));
        return child;
    }
    child.output = pipeEnds[0];
    return child;
}

// Notes the child's end if it has ended.
void reap(Child &child)
{
    if (!child.running())
        return;
    if (waitpid(child.pid, &child.status, WNOHANG) == child.pid)
        child.ended = true;
}

// Reads what the child printed within `waitMs` (0: only what is there now). False once its
// output has closed.
bool readOutput(Child &child, int waitMs)
{
    if (child.output < 0)
        return false;
    pollfd fd{child.output, POLLIN, 0};
    if (::poll(&fd, 1, waitMs) <= 0)
        return true;
    char block[16384];
    const ssize_t got = ::read(child.output, block, sizeof block);
    if (got < 0)
        return errno == EINTR || errno == EAGAIN;
    if (got == 0) {
        ::close(child.output);
        child.output = -1;
        return false;
    }
    child.kept.append(block, int(got));
    if (child.kept.size() > kKeptOutputBytes) {
        const int dropped = child.kept.size() - kKeptOutputBytes;
        child.kept.remove(0, dropped);
        child.scanned = std::max<qint64>(0, child.scanned - dropped);
    }
    return true;
}

// Reads the child's output for `ms` milliseconds (the window idles meanwhile).
void pump(Child &child, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (!readOutput(child, int(std::max<qint64>(1, ms - clock.elapsed())))) {
            reap(child);
            if (!child.running())
                return;
            ::usleep(10000);
        }
    }
}

// Waits until a line of the child's output contains `marker`; returns the child's clock
// (ms since the spawn) when the line was read, or kFailed when the child ended or the
// budget ran out first. The whole line is put in *line when asked.
double waitForLine(Child &child, const QByteArray &marker, int budgetMs = kStartBudgetMs, QByteArray *line = nullptr)
{
    while (child.elapsedMs() < budgetMs) {
        const int at = child.kept.indexOf(marker, int(std::max<qint64>(0, child.scanned - marker.size())));
        if (at >= 0) {
            const double when = child.elapsedMsExact();
            const int start = child.kept.lastIndexOf('\n', at) + 1;
            int end = child.kept.indexOf('\n', at);
            while (end < 0 && readOutput(child, 100))
                end = child.kept.indexOf('\n', at);
            child.scanned = end < 0 ? child.kept.size() : end;
            if (line)
                *line = child.kept.mid(start, end < 0 ? -1 : end - start).trimmed();
            return when;
        }
        child.scanned = child.kept.size();
        if (!readOutput(child, 100)) {
            reap(child);
            if (!child.running())
                break;
            ::usleep(10000);
        }
    }
    std::fprintf(stderr, "bench-window: no \"%s\" from process %d (%s); its last output:\n%s\n",
                 marker.constData(), int(child.pid), child.running() ? "still running" : "ended",
                 child.kept.right(4000).constData());
    return kFailed;
}

// Ends the child (SIGTERM, then SIGKILL once the budget has run out) and waits for it.
void stop(Child &child)
{
    if (child.running()) {
        ::kill(child.pid, SIGTERM);
        QElapsedTimer clock;
        clock.start();
        while (child.running() && clock.elapsed() < kStopBudgetMs)
            pump(child, 50);
        if (child.running()) {
            std::fprintf(stderr, "bench-window: process %d did not end on SIGTERM; killed\n", int(child.pid));
            ::kill(child.pid, SIGKILL);
            waitpid(child.pid, &child.status, 0);
            child.ended = true;
        }
    }
    if (child.output >= 0) {
        ::close(child.output);
        child.output = -1;
    }
}

Child::~Child()
{
    stop(*this);
}

// What /proc says of a running process: CPU seconds so far (user + system) and resident
// memory now. Zero for a process that is gone.
struct ProcessFigures
{
    double cpuSeconds = 0;
    double rssMib = 0;
};

ProcessFigures readProcess(pid_t pid)
{
    ProcessFigures figures;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The fields after the command name, which may hold spaces: state is field 3,
        // utime and stime are fields 14 and 15.
        const QByteArray text = stat.read(4096);
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            figures.cpuSeconds = (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    figures.rssMib = bench::statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS:") / 1024.0;
    return figures;
}

// The load average of the machine over the last minute, five and fifteen minutes.
QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.read(256).trimmed() : QByteArray("?");
}

// --- the world --------------------------------------------------------------------------

// A scratch world: its own home, data directory, machine state and launcher root (TestEnv,
// which also points this process's environment at them, so every child started here
// uses them), the stand-in operator service, kestrun's configuration as a channel file
// pointing at the service, and the floor's QML file.
struct World
{
    World()
        : service(QString(), {QStringLiteral("--client-key"), QStringLiteral("client-key")})
    {
        if (!service.isRunning())
            return;
        uniqueName = QStringLiteral("BenchWindow%1").arg(QCoreApplication::applicationPid());
        world::writeChannelFile(env.appDir(), world::serviceAppConfig(uniqueName, QStringLiteral("Bench Window"),
                                                                      service.baseUrl()),
                                world::standInGameConfig());
        floorQml = TestEnv::writeFile(env.path() + QStringLiteral("/floor/window.qml"), kFloorQml);
        ready = !floorQml.isEmpty();
    }

    // kestrun of this build, started as a shortcut starts it, offscreen unless `environment`
    // says otherwise.
    Child startKestrun(const QStringList &arguments = {}, const QStringList &environment = {}) const
    {
        return spawn(kestrun, arguments, offscreen() + environment);
    }

    // qmlscene on a QML file (the floor's by default), offscreen unless `environment` says
    // otherwise.
    Child startFloor(const QString &qmlFile = QString(), const QStringList &environment = {}) const
    {
        return spawn(QString::fromLatin1(kQmlscene), {qmlFile.isEmpty() ? floorQml : qmlFile},
                     offscreen() + environment);
    }

    static QStringList offscreen()
    {
        return {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("QT_QUICK_BACKEND=software")};
    }

    TestEnv env;
    OperatorService service;
    // This build's kestrun unless --kestrun=PATH names another (an earlier build, to compare).
    QString kestrun = TestEnv::binDir() + QStringLiteral("/kestrun");
    QString uniqueName;
    QString floorQml;
    bool ready = false;
};

// --- the measures -----------------------------------------------------------------------

struct Options
{
    int runs = 11;
    double idleSeconds = 5;
    QStringList modes;
    // The idle mode's own.
    int idleRuns = 3;
    double windowSeconds = 10;
    QString kestrun;
};

Options options;

// Each program, started offscreen, and its first-frame line.
struct Program
{
    Child (*start)(const World &);
    const QByteArray &firstFrame;
};

const Program kKestrun{[](const World &world) { return world.startKestrun(); }, kKestrunFirstFrame};
const Program kFloor{[](const World &world) { return world.startFloor(); }, kFloorFirstFrame};

// Milliseconds from the spawn to the first-frame line.
double firstFrameMs(World &world, const Program &program)
{
    Child child = program.start(world);
    return waitForLine(child, program.firstFrame);
}

// The CPU milliseconds (all threads, user + system) the program has used when its
// first-frame line is read: less disturbed by a busy machine than the wall clock.
double firstFrameCpuMs(World &world, const Program &program)
{
    Child child = program.start(world);
    if (std::isnan(waitForLine(child, program.firstFrame)))
        return kFailed;
    return readProcess(child.pid).cpuSeconds * 1000;
}

// The news document is the resource entry asked for with an empty code.
bool newsRequested(World &world)
{
    for (const QJsonValue &request : world.service.requests(QStringLiteral("/v1/user/resource_entry"))) {
        if (!request.toObject().value(QStringLiteral("body")).toString().contains(QLatin1String("Launcher_Lang")))
            return true;
    }
    return false;
}

// --- news page complete -----------------------------------------------------------------

const QByteArray kKestrunNewsComplete = "news page complete:";
const QByteArray kFloorNewsComplete = "floor: news complete";

// The floor of the news page: qmlscene showing the same pictures from the same service
// addresses, at their own size, which says when every one of them is ready (or failed).
QString writeNewsFloor(World &world, const QStringList &pictures, const QString &fileName = QStringLiteral("news.qml"))
{
    QStringList quoted;
    for (const QString &picture : pictures)
        quoted << QLatin1Char('"') + picture + QLatin1Char('"');
    const QString qml = QString::fromUtf8(kFloorWindowHead) + QStringLiteral(R"(    readonly property var pictures: [%1]
    property int settled: 0
    Flow {
        anchors.fill: parent
        Repeater {
            model: window.pictures
            Image {
                source: modelData
                property bool done: false
                onStatusChanged: {
                    if (done || (status !== Image.Ready && status !== Image.Error))
                        return
                    done = true
                    window.settled += 1
                    if (window.settled === window.pictures.length)
                        console.info("floor: news complete, " + window.settled + " pictures")
                }
            }
        }
    }
}
)")
                            .arg(quoted.join(QStringLiteral(", ")));
    return TestEnv::writeFile(world.env.path() + QStringLiteral("/floor/") + fileName, qml.toUtf8());
}

// kestrun's pictures come through its image cache; emptied before each run, so that both
// programs fetch every picture from the service.
void emptyImageCaches(World &world)
{
    QDirIterator it(world.env.path(), QStringList{QStringLiteral("images")}, QDir::Dirs | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (QFileInfo(dir).dir().dirName() != QLatin1String("cache"))
            continue;
        for (const QFileInfo &entry : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks))
            QFile::remove(entry.absoluteFilePath());
    }
}

// The news pictures kestrun fetched from the service since its last reset (its image cache
// was emptied before the start, so it fetched every picture it shows), as addresses, in
// the order of their names.
QStringList picturesFetched(World &world)
{
    QStringList pictures;
    for (const QJsonValue &entry : world.service.requests()) {
        const QJsonObject request = entry.toObject();
        const QString path = request.value(QStringLiteral("path")).toString();
        if (request.value(QStringLiteral("method")).toString() != QLatin1String("GET")
            || !path.startsWith(QLatin1String("/news/"))
            || !(path.endsWith(QLatin1String(".png")) || path.endsWith(QLatin1String(".ico"))))
            continue;
        const QString address = world.service.baseUrl() + path;
        if (!pictures.contains(address))
            pictures << address;
    }
    pictures.sort();
    return pictures;
}

// The pictures kestrun fetched in the last run of a mode, which the floor of the mode is
// to show and hold too.
QStringList &heldPictures()
{
    static QStringList pictures;
    return pictures;
}

// kestrun started with its image cache emptied, until its "news page complete:" line
// (the child is not running when it did not come); the pictures it fetched are kept.
Child startKestrunToNewsComplete(World &world, double *ms)
{
    world.service.reset();
    emptyImageCaches(world);
    Child child = world.startKestrun();
    QByteArray line;
    *ms = waitForLine(child, kKestrunNewsComplete, kStartBudgetMs, &line);
    if (std::isnan(*ms)) {
        stop(child);
        return child;
    }
    heldPictures() = picturesFetched(world);
    static bool told = false;
    if (!told) {
        told = true;
        std::printf("  kestrun: %s\n", line.constData());
    }
    return child;
}

// qmlscene showing the pictures kestrun fetched in its last run (of the warm-up for the
// first floor run), until its "floor: news complete" line (the child is not running when
// it did not come).
Child startFloorToNewsComplete(World &world, double *ms)
{
    static QMap<QStringList, QString> written;
    const QStringList pictures = heldPictures();
    *ms = kFailed;
    if (pictures.isEmpty()) {
        std::fprintf(stderr, "bench-window: no pictures of kestrun's to show\n");
        return Child();
    }
    QString &qml = written[pictures];
    if (qml.isEmpty()) {
        qml = writeNewsFloor(world, pictures, QStringLiteral("held-%1.qml").arg(written.size()));
        QStringList names;
        for (const QString &picture : pictures)
            names << picture.section(QLatin1Char('/'), -1);
        std::printf("  kestrun fetched and qmlscene shows %d pictures: %s\n", int(pictures.size()),
                    qPrintable(names.join(QStringLiteral(", "))));
    }
    Child child = world.startFloor(qml);
    *ms = waitForLine(child, kFloorNewsComplete);
    if (std::isnan(*ms))
        stop(child);
    return child;
}

double kestrunNewsComplete(World &world)
{
    double ms = kFailed;
    startKestrunToNewsComplete(world, &ms);
    return ms;
}

double floorNewsComplete(World &world)
{
    double ms = kFailed;
    startFloorToNewsComplete(world, &ms);
    return ms;
}

// --- idle memory ----------------------------------------------------------------------

// The resident memory of a program that showed its pictures, once it has been idle.
double idleMemory(Child child)
{
    if (!child.running())
        return kFailed;
    pump(child, int(options.idleSeconds * 1000));
    return child.running() ? readProcess(child.pid).rssMib : kFailed;
}

double kestrunIdleMemory(World &world)
{
    double ms = kFailed;
    return idleMemory(startKestrunToNewsComplete(world, &ms));
}

double floorIdleMemory(World &world)
{
    double ms = kFailed;
    return idleMemory(startFloorToNewsComplete(world, &ms));
}

// One measure: kestrun's figure and the floor's, taken the same way.
struct Mode
{
    const char *name;
    const char *title;
    const char *unit;
    double goal;   // the ratio kestrun / floor to reach (at most)
    std::function<double(World &)> ours;
    std::function<double(World &)> floor;
};

std::vector<Mode> modes()
{
    return {
        {"first-frame", "exec -> first frame, offscreen", "ms", 2.2,
         [](World &world) { return firstFrameMs(world, kKestrun); },
         [](World &world) { return firstFrameMs(world, kFloor); }},
        {"idle-memory", "idle resident memory, same pictures", "MiB", 1.5, kestrunIdleMemory, floorIdleMemory},
        {"news-complete", "exec -> news page complete", "ms", 2.2, kestrunNewsComplete, floorNewsComplete},
        {"first-frame-cpu", "CPU time to the first frame, offscreen", "ms", 2.2,
         [](World &world) { return firstFrameCpuMs(world, kKestrun); },
         [](World &world) { return firstFrameCpuMs(world, kFloor); }},
    };
}

double median(const std::vector<double> &values)
{
    return bench::median(values, kFailed);
}

struct Samples
{
    std::vector<double> ours;
    std::vector<double> floor;
    int failed = 0;
};

void add(std::vector<double> &into, double value, int &failed)
{
    if (std::isnan(value))
        ++failed;
    else
        into.push_back(value);
}


// --- idle, under Xvfb ------------------------------------------------------------------

const QByteArray kMinimisedNoTray = "the window is minimised instead of hidden";

// The idle mode's display (x11-desktop.h's Xvfb).
struct Xvfb
{
    Xvfb()
    {
        if (display.isEmpty() && server.found())
            std::fprintf(stderr, "bench-window: Xvfb did not start; it said:\n%s\n", server.errors().right(2000).constData());
    }

    x11::VirtualServer server;
    const QByteArray display = server.display;   // ":N", empty when the server did not start

    // The children's environment for this display (the same for kestrun and qmlscene).
    QStringList environment() const
    {
        return {QStringLiteral("DISPLAY=") + QString::fromLatin1(display), QStringLiteral("QT_QPA_PLATFORM=xcb"),
                QStringLiteral("QT_QUICK_BACKEND="), QStringLiteral("LIBGL_ALWAYS_SOFTWARE=1")};
    }
};

// Frames drawn and CPU used while a program is left alone. Frames come in changes: the
// frames of one animation (a banner moving on) follow each other closely, a new change
// starts after a pause of more than kChangeGapMs. The CPU between changes is that of the
// time farther than kChangeGapMs from any frame.
constexpr int kSliceMs = 50;
constexpr int kChangeGapMs = 250;

struct IdleFigures
{
    double framesPerSecond = kFailed;
    double cpuMsPerSecond = kFailed;
    double changesPer10s = kFailed;
    double stillCpuMsPerSecond = kFailed;   // NaN when no time was free of frames
};

// CPU seconds of a process's threads from the scheduler's own nanosecond counts
// (/proc/PID/task/*/schedstat): finer than the clock ticks of /proc/PID/stat, between which
// an idle process's few short wakeups fall. Threads that have ended no longer count.
double schedulerCpuSeconds(pid_t pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            total += file.read(256).split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

IdleFigures measureIdle(Child &child, x11::Desktop &desktop, double seconds)
{
    struct Slice
    {
        qint64 endMs;
        qint64 lengthMs;
        double cpuSeconds;
        int frames;
    };
    IdleFigures figures;
    std::vector<Slice> slices;
    desktop.takeUpdates();
    double cpu = schedulerCpuSeconds(child.pid);
    double used = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 sliceStart = 0;
    while (clock.elapsed() < qint64(seconds * 1000)) {
        pump(child, kSliceMs);
        if (!child.running())
            return figures;
        const double now = schedulerCpuSeconds(child.pid);
        const qint64 end = clock.elapsed();
        // A thread that ended takes its time with it: a slice never counts less than none.
        const double slice = std::max(0.0, now - cpu);
        used += slice;
        slices.push_back({end, end - sliceStart, slice, desktop.takeUpdates()});
        cpu = now;
        sliceStart = end;
    }
    const double elapsed = sliceStart / 1000.0;
    int frames = 0;
    int changes = 0;
    qint64 lastFrame = std::numeric_limits<qint64>::min() / 2;
    double stillCpu = 0;
    qint64 stillMs = 0;
    for (const Slice &slice : slices) {
        if (slice.frames > 0) {
            frames += slice.frames;
            // A change counts where it starts: the frames that open the window belong to
            // a change that started before it (so a show moving on every 5 s makes two
            // changes in 10 s wherever the window falls).
            if (slice.endMs - lastFrame > kChangeGapMs && slice.endMs - slice.lengthMs > kChangeGapMs)
                ++changes;
            lastFrame = slice.endMs;
        }
        const bool nearFrame = std::any_of(slices.begin(), slices.end(), [&slice](const Slice &other) {
            return other.frames > 0 && std::abs(other.endMs - slice.endMs) <= kChangeGapMs;
        });
        if (!nearFrame) {
            stillCpu += slice.cpuSeconds;
            stillMs += slice.lengthMs;
        }
    }
    figures.framesPerSecond = frames / elapsed;
    figures.cpuMsPerSecond = used * 1000 / elapsed;
    figures.changesPer10s = changes * 10 / elapsed;
    if (stillMs > 0)
        figures.stillCpuMsPerSecond = stillCpu * 1000 / (stillMs / 1000.0);
    return figures;
}

// The stored choice a person makes in the close question: close to the tray, do not ask
// again; and the background the start shows (each start shows the one after the last):
// the stand-in page's second, a picture, so that the page's only change is its banner
// show. The other settings are what a first start writes.
constexpr int kPictureBackground = 1102;

void prepareSettings(const World &world)
{
    QSettings settings(world.env.dataHome() + QLatin1Char('/') + world.uniqueName + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    const std::pair<const char *, QVariant> firstStart[] = {{"Preference/setupOnBoot", false},
                                                            {"Preference/language", -1},
                                                            {"Download/askGameDir", true},
                                                            {"Other/firstrun", true}};
    for (const auto &entry : firstStart) {
        if (!settings.contains(QLatin1String(entry.first)))
            settings.setValue(QLatin1String(entry.first), entry.second);
    }
    settings.setValue(QStringLiteral("Preference/systrayQuit"), true);
    settings.setValue(QStringLiteral("Preference/remind"), false);
    settings.setValue(QStringLiteral("Other/bk"), kPictureBackground);
    settings.sync();
}

// Waits until `done` holds, reading the child's output meanwhile; false when the budget ran
// out or the child ended first.
bool waitUntil(Child &child, const std::function<bool()> &done, int budgetMs = kStartBudgetMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > budgetMs || !child.running())
            return false;
        pump(child, 100);
    }
    return true;
}

// kestrun's figures of one run: news page showing, minimised, hidden.
struct KestrunIdle
{
    IdleFigures shown;
    IdleFigures minimised;
    IdleFigures hidden;
};

KestrunIdle kestrunIdle(World &world, const Xvfb &display, const QString &program, double seconds)
{
    KestrunIdle figures;
    world.service.reset();
    prepareSettings(world);
    x11::Desktop desktop(display.display);
    if (!desktop.isOpen()) {
        std::fprintf(stderr, "bench-window: cannot reach the display %s\n", display.display.constData());
        return figures;
    }
    Child child = spawn(program, {}, display.environment());
    if (std::isnan(waitForLine(child, kKestrunFirstFrame)) || !waitUntil(child, [&world] { return newsRequested(world); })) {
        std::fprintf(stderr, "bench-window: kestrun did not show its news page\n");
        return figures;
    }
    xcb_window_t window = 0;
    if (!waitUntil(child, [&] { return (window = desktop.windowOf(child.pid)) != 0; })
        || !desktop.watchUpdates(window)) {
        std::fprintf(stderr, "bench-window: kestrun's window is not on the display\n");
        return figures;
    }
    pump(child, int(options.idleSeconds * 1000));
    figures.shown = measureIdle(child, desktop, seconds);

    // No tray on the display: closing minimises the window.
    child.scanned = child.kept.size();
    if (!desktop.requestClose(window)
        || std::isnan(waitForLine(child, kMinimisedNoTray, int(child.elapsedMs()) + kStartBudgetMs))) {
        std::fprintf(stderr, "bench-window: kestrun's window did not minimise on the close request\n");
        return figures;
    }
    pump(child, int(options.idleSeconds * 1000));
    figures.minimised = measureIdle(child, desktop, seconds);

    // With a tray, closing hides the window: it is unmapped.
    if (!desktop.startTray() || !desktop.requestClose(window)
        || !waitUntil(child, [&] { return !desktop.isMapped(window); })) {
        std::fprintf(stderr, "bench-window: kestrun's window did not hide on the close request with a tray\n");
        return figures;
    }
    pump(child, int(options.idleSeconds * 1000));
    figures.hidden = measureIdle(child, desktop, seconds);
    return figures;
}

// The floor of the news page showing: qmlscene with kestrun's window size and the pictures
// kestrun fetched, from the same addresses: the background ("background-*") filling the
// window, the banners ("banner-*") in a show of kestrun's size and place that moves on
// every 5 s in 500 ms as kestrun's does, the other pictures at their own size in a row.
// It says "floor: first frame" on its first frame.
QString writeShowFloor(World &world, const QStringList &pictures)
{
    QString background;
    QStringList banners;
    QStringList others;
    for (const QString &picture : pictures) {
        const QString name = picture.section(QLatin1Char('/'), -1);
        if (name.startsWith(QLatin1String("background")) && background.isEmpty())
            background = picture;
        else if (name.startsWith(QLatin1String("banner")))
            banners << QLatin1Char('"') + picture + QLatin1Char('"');
        else
            others << QLatin1Char('"') + picture + QLatin1Char('"');
    }
    const QString qml = QString::fromUtf8(kFloorWindowHead) + QStringLiteral(R"(    property bool framed: false
    onFrameSwapped: {
        if (!framed) {
            framed = true
            console.info("floor: first frame")
        }
    }
    Image { anchors.fill: parent; fillMode: Image.PreserveAspectCrop; source: "%1" }
    Item {
        x: 40; y: 240; width: 384; height: 216
        clip: true
        Row {
            id: banners
            property int shown: 0
            x: -shown * 384
            Behavior on x { NumberAnimation { duration: 500 } }
            Repeater {
                model: [%2]
                Image { width: 384; height: 216; sourceSize: Qt.size(384, 216); source: modelData }
            }
        }
        Timer {
            interval: 5000; repeat: true; running: true
            onTriggered: banners.shown = (banners.shown + 1) % Math.max(1, banners.children.length - 1)
        }
    }
    Row {
        anchors.right: parent.right; anchors.bottom: parent.bottom; spacing: 8
        Repeater { model: [%3]; Image { source: modelData } }
    }
}
)")
                            .arg(background, banners.join(QStringLiteral(", ")), others.join(QStringLiteral(", ")));
    return TestEnv::writeFile(world.env.path() + QStringLiteral("/floor/showing.qml"), qml.toUtf8());
}

IdleFigures floorIdle(World &world, const Xvfb &display, const QString &qml, double seconds)
{
    x11::Desktop desktop(display.display);
    Child child = spawn(QString::fromLatin1(kQmlscene), {qml}, display.environment());
    xcb_window_t window = 0;
    if (!desktop.isOpen() || std::isnan(waitForLine(child, kFloorFirstFrame))
        || !waitUntil(child, [&] { return (window = desktop.windowOf(child.pid)) != 0; })
        || !desktop.watchUpdates(window))
        return {};
    pump(child, int(options.idleSeconds * 1000));
    return measureIdle(child, desktop, seconds);
}

// The idle mode: its own runs, kestrun and the two floors interleaved, and its own table.
void runIdle(World &world)
{
    Xvfb display;
    if (display.display.isEmpty()) {
        std::printf("\nidle: not measured (no Xvfb)\n");
        return;
    }
    const QString program = world.kestrun;
    std::printf("\nidle under Xvfb %s (%s), %d runs of %.0f s per state; load average at the start: %s\n",
                display.display.constData(), qPrintable(program), options.idleRuns, options.windowSeconds,
                loadAverage().constData());
    std::fflush(stdout);
    // The warm-up: files in the page cache; and the pictures the showing floor holds, those
    // kestrun fetched (its image cache emptied first).
    emptyImageCaches(world);
    kestrunIdle(world, display, program, 1);
    const QStringList shownPictures = picturesFetched(world);
    if (shownPictures.isEmpty()) {
        std::printf("\nidle: not measured (kestrun fetched no pictures)\n");
        return;
    }
    const QString showFloor = writeShowFloor(world, shownPictures);

    enum { Shown, Minimised, Hidden, ShowFloor, StillFloor, States };
    const char *names[States] = {"news page showing", "minimised", "hidden", "qmlscene showing", "qmlscene still"};
    std::vector<IdleFigures> figures[States];
    const auto keep = [&](int state, const IdleFigures &f) {
        if (!std::isnan(f.cpuMsPerSecond))
            figures[state].push_back(f);
    };
    const auto show = [](const IdleFigures &f) {
        char text[128];
        std::snprintf(text, sizeof text, "%5.1f f/s %4.1f changes/10 s, CPU %7.2f ms/s in all, %6.2f ms/s between",
                      f.framesPerSecond, f.changesPer10s, f.cpuMsPerSecond, f.stillCpuMsPerSecond);
        return std::string(text);
    };
    for (int run = 0; run < options.idleRuns; ++run) {
        KestrunIdle ours;
        IdleFigures showing;
        IdleFigures still;
        if (run % 2 == 0) {
            ours = kestrunIdle(world, display, program, options.windowSeconds);
            showing = floorIdle(world, display, showFloor, options.windowSeconds);
            still = floorIdle(world, display, world.floorQml, options.windowSeconds);
        } else {
            still = floorIdle(world, display, world.floorQml, options.windowSeconds);
            showing = floorIdle(world, display, showFloor, options.windowSeconds);
            ours = kestrunIdle(world, display, program, options.windowSeconds);
        }
        keep(Shown, ours.shown);
        keep(Minimised, ours.minimised);
        keep(Hidden, ours.hidden);
        keep(ShowFloor, showing);
        keep(StillFloor, still);
        std::printf("  run %2d  idle  kestrun shown     %s\n"
                    "                kestrun minimised %s\n"
                    "                kestrun hidden    %s\n"
                    "                qmlscene showing  %s\n"
                    "                qmlscene still    %s\n",
                    run + 1, show(ours.shown).c_str(), show(ours.minimised).c_str(), show(ours.hidden).c_str(),
                    show(showing).c_str(), show(still).c_str());
        std::fflush(stdout);
    }

    const auto medianOf = [](const std::vector<IdleFigures> &list, double IdleFigures::*field) {
        std::vector<double> values;
        for (const IdleFigures &f : list) {
            if (!std::isnan(f.*field))
                values.push_back(f.*field);
        }
        return median(values);
    };
    std::printf("\nload average at the end: %s\n", loadAverage().constData());
    std::printf("\nidle: medians of %d runs of %.0f s: frames drawn per second, changes drawn per 10 s, CPU ms\n"
                "per second (all threads) in all, and of it the part between changes; the ratio is of the CPU\n"
                "in all, frames included, to its floor's: for the news page showing, qmlscene showing the same\n"
                "pictures with a banner show that moves as kestrun's; minimised and hidden, qmlscene still\n"
                "(the 20-line window showing)\n",
                options.idleRuns, options.windowSeconds);
    std::printf("  %-18s %8s %11s %9s %9s %7s  %s\n", "state", "frames/s", "changes/10s", "CPU ms/s", "between",
                "ratio", "goal");
    for (int state = 0; state < States; ++state) {
        if (figures[state].empty()) {
            std::printf("  %-18s (not measured)\n", names[state]);
            continue;
        }
        const double frames = medianOf(figures[state], &IdleFigures::framesPerSecond);
        const double changes = medianOf(figures[state], &IdleFigures::changesPer10s);
        const double cpu = medianOf(figures[state], &IdleFigures::cpuMsPerSecond);
        const double still = medianOf(figures[state], &IdleFigures::stillCpuMsPerSecond);
        std::string ratioText = "      -";
        std::string goal;
        if (state == Shown || state == Minimised || state == Hidden) {
            const int floorState = state == Shown ? ShowFloor : StillFloor;
            // The floor's own CPU, at least 0.1 ms/s, so that an idle floor still gives a ratio.
            const double floor = figures[floorState].empty()
                ? kFailed : std::max(medianOf(figures[floorState], &IdleFigures::cpuMsPerSecond), 0.1);
            const double ratio = cpu / floor;
            char text[32];
            std::snprintf(text, sizeof text, "%7.2f", ratio);
            ratioText = text;
            if (state == Shown) {
                // Shown, the page draws only its changes (the banner show's move every 5 s:
                // 2 in 10 s), and all it does costs no more than the floor's.
                goal = changes <= 2.5 && ratio <= 1.5 ? "only its changes drawn, CPU <= 1.5x qmlscene showing: met"
                                                      : "only its changes drawn, CPU <= 1.5x qmlscene showing: NOT met";
            } else {
                goal = frames == 0 && ratio <= 1.5 ? "nothing drawn, CPU <= 1.5x qmlscene still: met"
                                                   : "nothing drawn, CPU <= 1.5x qmlscene still: NOT met";
            }
        }
        std::printf("  %-18s %8.2f %11.1f %9.2f %9.2f %s  %s\n", names[state], frames, changes, cpu, still,
                    ratioText.c_str(), goal.c_str());
    }
    std::fflush(stdout);
}

} // namespace window

int main(int argc, char *argv[])
{
    using namespace window;
    bench::Session session(argc, argv, QStringLiteral("runs"), options.runs);
    options.runs = int(std::max<qint64>(1, session.size));
    for (const QString &argument : QCoreApplication::arguments().mid(1)) {
        if (argument.startsWith(QLatin1String("--idle=")))
            options.idleSeconds = argument.mid(7).toDouble();
        else if (argument.startsWith(QLatin1String("--mode=")))
            options.modes = argument.mid(7).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (argument.startsWith(QLatin1String("--window=")))
            options.windowSeconds = std::max(1.0, argument.mid(9).toDouble());
        else if (argument.startsWith(QLatin1String("--idle-runs=")))
            options.idleRuns = std::max(1, argument.mid(12).toInt());
        else if (argument.startsWith(QLatin1String("--kestrun=")))
            options.kestrun = QFileInfo(argument.mid(10)).absoluteFilePath();
    }
    bench::Session::useBuildTools();
    if (qEnvironmentVariableIsEmpty("KESTRUN_SOURCE_DIR"))
        qputenv("KESTRUN_SOURCE_DIR", KESTRUN_SOURCE_DIR);
    // The scratch world goes below --dir (the system's temporary folder by default).
    qputenv("TMPDIR", session.dir.toUtf8());

    std::vector<Mode> chosen;
    for (const Mode &mode : modes()) {
        if (options.modes.isEmpty() || options.modes.contains(QLatin1String(mode.name)))
            chosen.push_back(mode);
    }
    // The idle mode runs its own rounds, after the others.
    const bool idle = options.modes.isEmpty() || options.modes.contains(QLatin1String("idle"));
    if (chosen.empty() && !idle) {
        std::fprintf(stderr, "bench-window: no such mode; the modes are:");
        for (const Mode &mode : modes())
            std::fprintf(stderr, " %s", mode.name);
        std::fprintf(stderr, " idle\n");
        return 2;
    }

    World world;
    if (!world.ready)
        qFatal("the scratch world or the stand-in service did not start");
    if (!options.kestrun.isEmpty())
        world.kestrun = options.kestrun;
    if (chosen.empty()) {
        runIdle(world);
        return 0;
    }
    std::printf("bench-window: %d runs of each mode, kestrun and qmlscene interleaved; load average at the start: %s\n",
                options.runs, loadAverage().constData());
    std::fflush(stdout);

    std::vector<Samples> samples(chosen.size());
    for (const Mode &mode : chosen) {
        // The warm-up: files in the page cache, the world's first-run steps done.
        mode.ours(world);
        mode.floor(world);
    }
    for (int run = 0; run < options.runs; ++run) {
        for (size_t i = 0; i < chosen.size(); ++i) {
            const Mode &mode = chosen[i];
            double ours = kFailed;
            double floor = kFailed;
            if (run % 2 == 0) {
                ours = mode.ours(world);
                floor = mode.floor(world);
            } else {
                floor = mode.floor(world);
                ours = mode.ours(world);
            }
            add(samples[i].ours, ours, samples[i].failed);
            add(samples[i].floor, floor, samples[i].failed);
            std::printf("  run %2d  %-12s kestrun %9.1f %-3s  qmlscene %9.1f %s\n", run + 1, mode.name, ours, mode.unit,
                        floor, mode.unit);
            std::fflush(stdout);
        }
    }

    std::printf("\nload average at the end: %s\n", loadAverage().constData());
    std::printf("\nmedians of %d runs (range), and the ratio kestrun / qmlscene\n", options.runs);
    std::printf("  %-34s %22s %22s %8s %6s\n", "measure", "kestrun", "qmlscene", "ratio", "goal");
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Mode &mode = chosen[i];
        const Samples &s = samples[i];
        if (s.ours.empty() || s.floor.empty()) {
            std::printf("  %-34s (not measured: %d failed runs)\n", mode.title, s.failed);
            continue;
        }
        const double ours = median(s.ours);
        const double floor = median(s.floor);
        const auto range = [](const std::vector<double> &values) {
            char text[64];
            std::snprintf(text, sizeof text, "(%.0f-%.0f)", *std::min_element(values.begin(), values.end()),
                          *std::max_element(values.begin(), values.end()));
            return std::string(text);
        };
        const double ratio = ours / floor;
        std::printf("  %-34s %7.1f %-3s %11s %7.1f %-3s %11s %8.3f %6s %s%s\n", mode.title, ours, mode.unit,
                    range(s.ours).c_str(), floor, mode.unit, range(s.floor).c_str(), ratio,
                    QByteArray::number(mode.goal).prepend("<=").constData(), ratio <= mode.goal ? "met" : "NOT met",
                    s.failed ? qPrintable(QStringLiteral(" (%1 failed runs)").arg(s.failed)) : "");
    }
    std::fflush(stdout);
    if (idle)
        runIdle(world);
    return 0;
}
