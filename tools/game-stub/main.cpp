// Stand-in of the game's programs. One program, copied under the game's ".exe" names:
//
//   main game      (no special argument)       starts its child program, stays until killed
//   update run     "-HotUpdate" (or "-update")  reports gameUpdate progress over the IPC channel
//   repair run     "-Repair" (or "-repair")     reports gameRepair states over the IPC channel
//   installer      "/q"                         the prerequisites installer: records and exits
//   anti-cheat     named ACE-Setup64.exe        the anti-cheat setup ("-q": silent uninstall):
//                                               records and exits
//   child          "-stub-child"                the shipping program: lives as long as its parent
//
// Every run appends one JSON line to the record file (GAME_STUB_RECORD, else
// game-stub-record.jsonl beside the program): mode, executable, arguments, working
// directory, pid and parent pid. Every frame received is printed as "recv <frame>".
//
// What a run does is a script of steps, one per line (or separated by ";"), taken from
// GAME_STUB_STEPS_<MODE> / GAME_STUB_STEPS (inline) or GAME_STUB_SCRIPT_<MODE> /
// GAME_STUB_SCRIPT (a file), MODE being MAIN, UPDATE, REPAIR, INSTALLER or ANTICHEAT; without one the
// mode's default script runs. The repair run's default script ends in the state of
// GAME_STUB_REPAIR_RESULT (a state number, "crash", or "vanish": exit without an end
// state; default 3, success). Steps:
//   spawn [relative path]      start the child program (default: the shipping program)
//   client <text>              application id + client id (default GAME_STUB_CLIENT or 1008670001)
//   connect [timeout ms]       read the port from the shared memory, connect (fails: exit 2)
//   heartbeat <ms>             send a heartbeat every ms (0: stop)
//   update <status> <progress> <cur> <total> <speed>   a gameUpdate (waits while paused)
//   progress <steps> <total> <ms>   "Downloading" in steps, ms apart (waits while paused)
//   repair <state> <progress>  a gameRepair (waits while paused)
//   error <code|-> <message>   a GameError (code "-": none)
//   send <content json>        any content in an envelope
//   frame <client> <content text>   an envelope with another client id
//   raw <text>                 bytes as they are (\n, \t, \\ and \xNN escapes), no delimiter
//   split <offset,offset,...>  the next frame is written in pieces cut at these byte offsets
//   batch <n>                  the next n frames are written with one write
//   waitpause <true|false> [timeout ms]   wait for that pauseUpdate (time-out: exit 4)
//   asset [version] [relative path]       write the asset-version file (default: the
//                              version of GAME_STUB_ASSET_VERSION, else the old one + 1)
//   swap <path> <target>       move the entry at path aside (to "<path>.moved-aside") and put
//                              a link to target in its place, as another program could
//   sleep <ms>   disconnect   stay   crash   exit <code>
//   windows [class,class,...]  claim top-level windows of these classes (none: no window)
// GAME_STUB_TIMEOUT_MS ends any run with exit code 9 after that time.

#include <platform/named-semaphore.h>
#include <platform/process-windows.h>
#include <platform/shared-memory.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QByteArray kDelimiter = "^^^";
const QString kDefaultChild = QStringLiteral("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe");
const QString kDefaultAssetFile = QStringLiteral("Q7Game/Content/asset_version.txt");

enum class Mode { Main, Update, Repair, Installer, AntiCheat, Child };

const QString kAntiCheatName = QStringLiteral("ACE-Setup64.exe");

QString modeName(Mode mode)
{
    switch (mode) {
    case Mode::Main: return QStringLiteral("MAIN");
    case Mode::Update: return QStringLiteral("UPDATE");
    case Mode::Repair: return QStringLiteral("REPAIR");
    case Mode::Installer: return QStringLiteral("INSTALLER");
    case Mode::AntiCheat: return QStringLiteral("ANTICHEAT");
    case Mode::Child: return QStringLiteral("CHILD");
    }
    return QString();
}

Mode modeOf(const QString &program, const QStringList &arguments)
{
    if (QFileInfo(program).fileName().compare(kAntiCheatName, Qt::CaseInsensitive) == 0)
        return Mode::AntiCheat;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-stub-child"))
            return Mode::Child;
    }
    for (const QString &argument : arguments) {
        if (argument.compare(QLatin1String("/q"), Qt::CaseInsensitive) == 0)
            return Mode::Installer;
        if (argument.compare(QLatin1String("-HotUpdate"), Qt::CaseInsensitive) == 0
            || argument.compare(QLatin1String("-update"), Qt::CaseInsensitive) == 0)
            return Mode::Update;
        if (argument.compare(QLatin1String("-Repair"), Qt::CaseInsensitive) == 0)
            return Mode::Repair;
    }
    return Mode::Main;
}

QString environment(const QString &name);

// How the default repair run ends (GAME_STUB_REPAIR_RESULT).
QString repairEnding()
{
    const QString result = environment(QStringLiteral("GAME_STUB_REPAIR_RESULT")).trimmed();
    if (result == QLatin1String("crash"))
        return QStringLiteral("sleep 200\ncrash");
    if (result == QLatin1String("vanish"))
        return QStringLiteral("sleep 200\nexit 0");
    bool ok = false;
    const int state = result.toInt(&ok);
    return QStringLiteral("repair %1 1\nsleep 1000\nexit 0").arg(ok ? state : 3);
}

QString defaultScript(Mode mode)
{
    switch (mode) {
    case Mode::Main:
        return QStringLiteral("spawn\nstay");
    case Mode::Update:
        return QStringLiteral("spawn\nconnect\nheartbeat 2000\n"
                              "update Waiting 0 0 104857600 0\n"
                              "progress 5 104857600 300\n"
                              "update Verifying 1 104857600 104857600 0\nsleep 300\n"
                              "update Complete 1 104857600 104857600 0\n"
                              "asset\nsleep 200\nexit 0");
    case Mode::Repair:
        return QStringLiteral("spawn\nconnect\nheartbeat 2000\n"
                              "repair 0 0\nsleep 300\nrepair 0 0.5\nsleep 300\n"
                              "repair 2 0.75\nsleep 300\n")
               + repairEnding();
    case Mode::Installer:
    case Mode::AntiCheat:
        return QStringLiteral("exit 0");
    case Mode::Child:
        return QStringLiteral("stay");
    }
    return QString();
}

QString environment(const QString &name)
{
    return QProcessEnvironment::systemEnvironment().value(name);
}

QString scriptFor(Mode mode)
{
    const QString suffix = QLatin1Char('_') + modeName(mode);
    for (const QString &name : {QStringLiteral("GAME_STUB_STEPS") + suffix, QStringLiteral("GAME_STUB_STEPS")}) {
        const QString steps = environment(name);
        if (!steps.isEmpty())
            return steps;
    }
    for (const QString &name : {QStringLiteral("GAME_STUB_SCRIPT") + suffix, QStringLiteral("GAME_STUB_SCRIPT")}) {
        const QString path = environment(name);
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
        std::fprintf(stderr, "game-stub: cannot read script %s\n", qPrintable(path));
    }
    return defaultScript(mode);
}

QString exeDir()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
}

void record(Mode mode)
{
    QString path = environment(QStringLiteral("GAME_STUB_RECORD"));
    if (path.isEmpty())
        path = exeDir() + QStringLiteral("/game-stub-record.jsonl");
    QJsonObject line;
    line.insert(QStringLiteral("mode"), modeName(mode).toLower());
    line.insert(QStringLiteral("exe"), QCoreApplication::applicationFilePath());
    line.insert(QStringLiteral("argv"), QJsonArray::fromStringList(QCoreApplication::arguments().mid(1)));
    line.insert(QStringLiteral("cwd"), QDir::currentPath());
    line.insert(QStringLiteral("pid"), static_cast<qint64>(::getpid()));
    line.insert(QStringLiteral("ppid"), static_cast<qint64>(::getppid()));
    line.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');  // one append per run
}

// "\n", "\t", "\\" and "\xNN" in a raw step.
QByteArray unescape(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    for (int i = 0; i < in.size(); ++i) {
        if (in.at(i) != '\\' || i + 1 >= in.size()) {
            out.append(in.at(i));
            continue;
        }
        const char next = in.at(++i);
        if (next == 'n') {
            out.append('\n');
        } else if (next == 't') {
            out.append('\t');
        } else if (next == 'x' && i + 2 < in.size()) {
            out.append(static_cast<char>(in.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(next);
        }
    }
    return out;
}

class Runner : public QObject
{
    Q_OBJECT
public:
    Runner(Mode mode, const QString &script) : m_mode(mode)
    {
        for (QString line : script.split(QRegularExpression(QStringLiteral("[\\n;]")))) {
            line = line.trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
                m_steps.append(line);
        }
        m_client = environment(QStringLiteral("GAME_STUB_CLIENT"));
        if (m_client.isEmpty())
            m_client = QStringLiteral("1008670001");
        connect(&m_heartbeat, &QTimer::timeout, this, [this] { sendContent({{QStringLiteral("type"), QStringLiteral("heartbeat")}}); });
        connect(&m_socket, &QTcpSocket::readyRead, this, &Runner::onReadyRead);
    }

    void start() { QTimer::singleShot(0, this, &Runner::next); }

private:
    void next()
    {
        if (m_steps.isEmpty()) {
            finish(0);
            return;
        }
        const QString step = m_steps.takeFirst();
        const QString command = step.section(QLatin1Char(' '), 0, 0);
        const QString rest = step.section(QLatin1Char(' '), 1);
        const QStringList words = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (command == QLatin1String("spawn")) {
            spawn(words.value(0, kDefaultChild));
        } else if (command == QLatin1String("client")) {
            m_client = rest;
        } else if (command == QLatin1String("connect")) {
            connectToLauncher(words.value(0, QStringLiteral("10000")).toInt());
            return;
        } else if (command == QLatin1String("heartbeat") || command == QLatin1String("silent")) {
            const int period = command == QLatin1String("silent") ? 0 : words.value(0).toInt();
            if (period > 0)
                m_heartbeat.start(period);
            else
                m_heartbeat.stop();
        } else if (command == QLatin1String("update")) {
            whenResumed([this, words] {
                sendContent({{QStringLiteral("type"), QStringLiteral("gameUpdate")},
                             {QStringLiteral("status"), words.value(0)},
                             {QStringLiteral("CurProgress"), words.value(1).toDouble()},
                             {QStringLiteral("CurSize"), words.value(2).toLongLong()},
                             {QStringLiteral("TotalSize"), words.value(3).toLongLong()},
                             {QStringLiteral("CurSpeed"), words.value(4).toLongLong()}});
            });
            return;
        } else if (command == QLatin1String("progress")) {
            const int steps = qMax(1, words.value(0).toInt());
            const qint64 total = words.value(1).toLongLong();
            const int gap = words.value(2).toInt();
            QStringList expanded;
            for (int i = 1; i <= steps; ++i) {
                const qint64 current = total * i / steps;
                expanded << QStringLiteral("update Downloading %1 %2 %3 %4")
                                .arg(static_cast<double>(i) / steps)
                                .arg(current)
                                .arg(total)
                                .arg(total / steps)
                         << QStringLiteral("sleep %1").arg(gap);
            }
            m_steps = expanded + m_steps;
        } else if (command == QLatin1String("repair")) {
            whenResumed([this, words] {
                sendContent({{QStringLiteral("type"), QStringLiteral("gameRepair")},
                             {QStringLiteral("state"), words.value(0).toInt()},
                             {QStringLiteral("progress"), words.value(1).toDouble()}});
            });
            return;
        } else if (command == QLatin1String("error")) {
            QJsonObject content{{QStringLiteral("type"), QStringLiteral("GameError")},
                                {QStringLiteral("msg"), rest.section(QLatin1Char(' '), 1)}};
            if (words.value(0) != QLatin1String("-"))
                content.insert(QStringLiteral("code"), words.value(0).toInt());
            sendContent(content);
        } else if (command == QLatin1String("send")) {
            sendContent(QJsonDocument::fromJson(rest.toUtf8()).object());
        } else if (command == QLatin1String("frame")) {
            sendFrame(words.value(0), rest.section(QLatin1Char(' '), 1));
        } else if (command == QLatin1String("raw")) {
            writeFrameBytes(unescape(rest));
        } else if (command == QLatin1String("split")) {
            m_splitOffsets.clear();
            for (const QString &offset : rest.split(QLatin1Char(','), Qt::SkipEmptyParts))
                m_splitOffsets.append(offset.trimmed().toInt());
        } else if (command == QLatin1String("batch")) {
            m_batchLeft = words.value(0).toInt();
            m_batch.clear();
        } else if (command == QLatin1String("waitpause")) {
            waitForPause(words.value(0) == QLatin1String("true"), words.value(1, QStringLiteral("20000")).toInt());
            return;
        } else if (command == QLatin1String("asset")) {
            writeAssetVersion(words.value(0), words.value(1, kDefaultAssetFile));
        } else if (command == QLatin1String("swap")) {
            swapForLink(words.value(0), words.value(1));
        } else if (command == QLatin1String("sleep")) {
            QTimer::singleShot(words.value(0).toInt(), this, &Runner::next);
            return;
        } else if (command == QLatin1String("disconnect")) {
            m_heartbeat.stop();
            m_socket.flush();
            m_socket.disconnectFromHost();
        } else if (command == QLatin1String("windows")) {
            std::vector<std::string> classes;
            for (const QString &name : rest.split(QLatin1Char(','), Qt::SkipEmptyParts))
                classes.push_back(name.trimmed().toStdString());
            if (!platform::setOwnWindowClasses(classes))
                std::fprintf(stderr, "game-stub: cannot record the windows\n");
        } else if (command == QLatin1String("stay")) {
            return;  // until killed, or the parent ends (child)
        } else if (command == QLatin1String("crash")) {
            m_socket.flush();
            std::abort();
        } else if (command == QLatin1String("exit")) {
            finish(words.value(0).toInt());
            return;
        } else {
            std::fprintf(stderr, "game-stub: unknown step \"%s\"\n", qPrintable(step));
        }
        QTimer::singleShot(0, this, &Runner::next);
    }

    void finish(int code)
    {
        m_heartbeat.stop();
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            m_socket.flush();
            m_socket.waitForBytesWritten(1000);
            m_socket.disconnectFromHost();
        }
        std::fflush(stdout);
        QCoreApplication::exit(code);
    }

    void spawn(const QString &relative)
    {
        const QString path = exeDir() + QLatin1Char('/') + relative;
        if (!QFileInfo(path).isExecutable() || QFileInfo(path).canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
            return;  // no child program beside this one
        auto *child = new QProcess(this);  // reaped by Qt when it ends
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &key : env.keys()) {
            // The child's own script (..._CHILD) is meant for it.
            if ((key.startsWith(QLatin1String("GAME_STUB_STEPS")) || key.startsWith(QLatin1String("GAME_STUB_SCRIPT")))
                && !key.endsWith(QLatin1String("_CHILD")))
                env.remove(key);
        }
        // The child checks that this program is still its parent once it has asked to end
        // with it: a parent gone before that would leave it running for ever.
        env.insert(QStringLiteral("GAME_STUB_PARENT_PID"), QString::number(::getpid()));
        child->setProcessEnvironment(env);
        child->setProcessChannelMode(QProcess::ForwardedChannels);
        child->start(path, {QStringLiteral("-stub-child")});
        child->waitForStarted(5000);
    }

    // The port text in the block "Vorna" + client, read under "VornaSemaphore" + client.
    quint16 readPort()
    {
        const auto memory = platform::SharedMemory::openExisting(("Vorna" + m_client).toStdString());
        if (!memory)
            return 0;
        const auto semaphore = platform::NamedSemaphore::openExisting(("VornaSemaphore" + m_client).toStdString());
        const bool taken = semaphore && semaphore->wait(5000);
        const char *view = static_cast<const char *>(memory->map());
        QByteArray text;
        if (view)
            text = QByteArray(view, static_cast<int>(strnlen(view, memory->size())));
        if (taken)
            semaphore->release();
        return static_cast<quint16>(text.toUInt());
    }

    void connectToLauncher(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            const quint16 port = readPort();
            if (port != 0) {
                m_socket.connectToHost(QHostAddress::LocalHost, port);
                if (m_socket.waitForConnected(3000)) {
                    std::printf("connected %u\n", port);
                    std::fflush(stdout);
                    QTimer::singleShot(0, this, &Runner::next);
                    return;
                }
                m_socket.abort();
            }
            QThread::msleep(100);
        }
        std::fprintf(stderr, "game-stub: no launcher to connect to\n");
        QCoreApplication::exit(2);
    }

    void sendContent(const QJsonObject &content)
    {
        sendFrame(m_client, QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact)));
    }

    void sendFrame(const QString &client, const QString &contentText)
    {
        QJsonObject envelope{{QStringLiteral("client"), client},
                             {QStringLiteral("content"), contentText},
                             {QStringLiteral("timestamp"), QDateTime::currentMSecsSinceEpoch() / 1000}};
        writeFrameBytes(QJsonDocument(envelope).toJson(QJsonDocument::Compact) + kDelimiter);
    }

    void writeFrameBytes(const QByteArray &bytes)
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return;
        if (m_batchLeft > 0) {
            m_batch += bytes;
            if (--m_batchLeft > 0)
                return;
            writeNow(m_batch);
            m_batch.clear();
            return;
        }
        writeNow(bytes);
    }

    void writeNow(const QByteArray &bytes)
    {
        if (m_splitOffsets.isEmpty()) {
            m_socket.write(bytes);
            m_socket.flush();
            return;
        }
        // Each piece reaches the launcher in a read of its own.
        int start = 0;
        const QList<int> offsets = m_splitOffsets;
        m_splitOffsets.clear();
        for (const int offset : offsets) {
            if (offset <= start || offset >= bytes.size())
                continue;
            m_socket.write(bytes.mid(start, offset - start));
            m_socket.waitForBytesWritten(1000);
            QThread::msleep(150);
            start = offset;
        }
        m_socket.write(bytes.mid(start));
        m_socket.flush();
    }

    void onReadyRead()
    {
        m_received += m_socket.readAll();
        int end;
        while ((end = m_received.indexOf(kDelimiter)) >= 0) {
            const QByteArray frame = m_received.left(end);
            m_received.remove(0, end + kDelimiter.size());
            std::printf("recv %s\n", frame.constData());
            std::fflush(stdout);
            const QJsonObject envelope = QJsonDocument::fromJson(frame).object();
            const QJsonObject content =
                QJsonDocument::fromJson(envelope.value(QStringLiteral("content")).toString().toUtf8()).object();
            if (content.value(QStringLiteral("type")).toString() == QLatin1String("pauseUpdate")) {
                m_paused = content.value(QStringLiteral("pause")).toBool();
                m_pauseMessages.append(m_paused);
            }
        }
    }

    // Runs the action once no pause is in force.
    void whenResumed(std::function<void()> action)
    {
        if (m_paused) {
            QTimer::singleShot(50, this, [this, action] { whenResumed(action); });
            return;
        }
        action();
        QTimer::singleShot(0, this, &Runner::next);
    }

    void waitForPause(bool value, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, poll, value, timeoutMs, clock] {
            for (int i = 0; i < m_pauseMessages.size(); ++i) {
                if (m_pauseMessages.at(i) == value) {
                    m_pauseMessages = m_pauseMessages.mid(i + 1);
                    poll->deleteLater();
                    QTimer::singleShot(0, this, &Runner::next);
                    return;
                }
            }
            if (clock.elapsed() > timeoutMs) {
                poll->deleteLater();
                std::fprintf(stderr, "game-stub: no pauseUpdate %s arrived\n", value ? "true" : "false");
                finish(4);
            }
        });
        poll->start(20);
    }

    // Another program that can write the game folder: the entry at `path` moves aside (to
    // "<path>.moved-aside") and a link to `target` takes its place.
    void swapForLink(const QString &path, const QString &target)
    {
        const QByteArray from = QFile::encodeName(path);
        const QByteArray aside = QFile::encodeName(path + QStringLiteral(".moved-aside"));
        if (path.isEmpty() || target.isEmpty() || ::rename(from.constData(), aside.constData()) != 0
            || ::symlink(QFile::encodeName(target).constData(), from.constData()) != 0)
            std::fprintf(stderr, "game-stub: cannot swap %s for a link: %s\n", from.constData(), std::strerror(errno));
    }

    void writeAssetVersion(const QString &version, const QString &relative)
    {
        const QString path = exeDir() + QLatin1Char('/') + relative;
        QString value = version.isEmpty() ? environment(QStringLiteral("GAME_STUB_ASSET_VERSION")) : version;
        if (value.isEmpty()) {
            QFile old(path);
            int current = 0;
            if (old.open(QIODevice::ReadOnly))
                current = QString::fromUtf8(old.readAll()).trimmed().toInt();
            value = QString::number(current + 1);
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(value.toUtf8());
    }

    Mode m_mode;
    QStringList m_steps;
    QString m_client;
    QTcpSocket m_socket;
    QTimer m_heartbeat;
    QByteArray m_received;
    QList<int> m_splitOffsets;
    int m_batchLeft = 0;
    QByteArray m_batch;
    bool m_paused = false;
    QList<bool> m_pauseMessages;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const Mode mode = modeOf(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
    if (mode == Mode::Child) {
        // The shipping program lives as long as the program that started it.
        bool known = false;
        const pid_t expected = environment(QStringLiteral("GAME_STUB_PARENT_PID")).toInt(&known);
        const pid_t parent = known ? expected : ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            return 0;
    }
    record(mode);

    const int timeoutMs = environment(QStringLiteral("GAME_STUB_TIMEOUT_MS")).toInt();
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &app, [] { QCoreApplication::exit(9); });

    Runner runner(mode, scriptFor(mode));
    runner.start();
    return app.exec();
}

#include "main.moc"
