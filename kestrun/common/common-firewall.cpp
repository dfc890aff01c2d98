/*
 * Builds netsh argument lists for firewall rules and runs them, either blocking through runNetsh
 * or one after the other from the event loop through FirewallRenewal. Both ways use the same
 * lists, so a renewal has the same order whichever way it runs. pendingRenewal is the shared
 * state: adding the game rules and starting any renewal first finish the one it points to, on the
 * calling thread. The last two functions take another path and work on the platform's policy
 * object without netsh.
 */
#include "common/common-firewall.h"

#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"

#include <platform/firewall-rules.h>
#include <platform/processes.h>

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace qCommon {

namespace {

const QStringList kRuleCommand = {QStringLiteral("advfirewall"), QStringLiteral("firewall")};

std::string utf8(const std::wstring &text) { return QString::fromStdWString(text).toStdString(); }

// One netsh run and what is logged as it starts (nothing when empty).
struct NetshRun
{
    QStringList arguments;
    QStringList logged;
};

// The empty logged list keeps the delete silent in logStart(); the adds of the same renewal are
// announced.
NetshRun deleteRun(const QString &name)
{
    return {kRuleCommand + QStringList{QStringLiteral("delete"), QStringLiteral("rule"), QStringLiteral("name=") + name},
            {}};
}

NetshRun addRun(const QString &name, const QString &program)
{
    // The rule's program, its description and the log line all take this one form, so they always
    // agree.
    const QString nativeProgram = QDir::toNativeSeparators(program);
    return {kRuleCommand
                + QStringList{QStringLiteral("add"), QStringLiteral("rule"), QStringLiteral("name=") + name,
                              QStringLiteral("dir=in"), QStringLiteral("action=allow"),
                              QStringLiteral("program=") + nativeProgram,
                              QStringLiteral("description=") + nativeProgram, QStringLiteral("enable=yes")},
            {name, nativeProgram}};
}

QList<NetshRun> gameAddRuns()
{
    // The rules are named after core.appName, so the delete at the head of a renewal covers them
    // only when the renewal is given that same name.
    const AppCoreData core = AppConfig::instance()->appCoreData();
    const GameConfig game = AppConfig::instance()->gameConfig();
    const QString gameDir = gameDirPath();
    QList<NetshRun> runs;
    for (const QString &entry : game.ipcExes) {
        const QString path = gameDir + QLatin1Char('/') + entry;
        // Existence is tested while the list is built, so an executable that appears after a
        // renewal has been queued gets no rule from it.
        if (isFileExists(QDir::toNativeSeparators(path)))
            runs << addRun(core.appName, path);
    }
    return runs;
}

QList<NetshRun> renewalRuns(const QString &name, const QString &launcherProgram)
{
    // The delete must come first: all these rules can share the name, and a later delete would
    // take the new ones away again.
    return QList<NetshRun>{deleteRun(name), addRun(name, launcherProgram)} + gameAddRuns();
}

void logStart(const NetshRun &run)
{
    if (run.logged.isEmpty())
        return;
    // One stream is kept through the loop so that all parts land on a single log line, written
    // when it goes out of scope.
    QDebug line = qInfo();
    line << "add firewall:";
    for (const QString &part : run.logged)
        line << part;
}

void logStopped(const QStringList &arguments)
{
    // Skips the two words of kRuleCommand and keeps the next two, so a stopped delete is logged as
    // "delete rule", without the rule name.
    qWarning().noquote() << QStringLiteral("netsh did not end within %1 s and was stopped:")
                                .arg(kNetshTimeLimitMs / 1000)
                         << arguments.mid(kRuleCommand.size(), 2).join(QLatin1Char(' '));
}

void runAll(const QList<NetshRun> &runs)
{
    for (const NetshRun &run : runs) {
        logStart(run);
        // The exit code is dropped on purpose of order only: a failed delete or add does not keep
        // the following runs from starting.
        runNetsh(run.arguments);
    }
}

// The netsh runs of one renewal as asynchronous processes, one after the other. Each is
// spawned rather than forked: the start-up's runs start while the window comes up, on the
// thread that makes it.
class FirewallRenewal : public QObject
{
public:
    FirewallRenewal(const QList<NetshRun> &runs, QObject *owner) : QObject(owner), m_runs(runs)
    {
        m_limit.setSingleShot(true);
        m_limit.setInterval(kNetshTimeLimitMs);
        // Only kills the child. The notifier stays in place, so the end of the killed process is
        // reaped and followed up just like a normal one.
        connect(&m_limit, &QTimer::timeout, this, [this] {
            logStopped(m_arguments);
            platform::killChild(m_child);  // ends in onRunEnded(), which starts the next run
        });
    }

    ~FirewallRenewal() override
    {
        // With a wait of 0 a child that has already ended is merely reaped, without a warning; one
        // still running is killed. Runs still queued are dropped with the object.
        if (running() && endRun(0))
            qWarning() << "firewall renewal stopped unfinished";
    }

    // Leaves with at most one child running. A run that cannot start is skipped and the loop tries
    // the next; once the queue is empty the object schedules its own deletion.
    void startNext()
    {
        const QString program = toolPath(QStringLiteral("netsh"));
        while (!m_runs.isEmpty()) {
            const NetshRun run = m_runs.takeFirst();
            logStart(run);
            if (program.isEmpty())
                continue;  // as a run that cannot start: nothing to wait for
            std::vector<std::string> arguments;
            for (const QString &argument : run.arguments)
                arguments.push_back(argument.toStdString());
            int error = 0;
            if (!platform::spawnChild(program.toStdString(), arguments, &m_child, &error)) {
                qWarning() << "netsh could not be started:" << std::strerror(error);
                continue;
            }
            // Kept so that a stop at the time limit can name the run, which is no longer in
            // m_runs.
            m_arguments = run.arguments;
            // Each child has its own end descriptor, so each run needs a new notifier.
            m_ended = std::make_unique<QSocketNotifier>(m_child.endFd, QSocketNotifier::Read);
            connect(m_ended.get(), &QSocketNotifier::activated, this, &FirewallRenewal::onRunEnded);
            m_limit.start();
            return;
        }
        // Deferred because this can be reached from the object's own slot, and because
        // startFirewallRenewal() calls it right after construction.
        deleteLater();
    }

    // The rest of the renewal on this thread, waiting for each run.
    void completeHere()
    {
        // The run under way gets only what is left of its limit: one started 4 s ago is waited for
        // at most 11 s more. remainingTime() is -1 for an inactive timer, hence the lower bound of
        // 0.
        if (running())
            endRun(std::max(m_limit.remainingTime(), 0));
        // The queue is emptied before the blocking runs, so each remaining run is handed over
        // once.
        const QList<NetshRun> rest = m_runs;
        m_runs.clear();
        runAll(rest);
        deleteLater();
    }

private:
    bool running() const { return m_child.pid > 0; }

    void onRunEnded()
    {
        // When the child cannot be reaped yet, notifier and timer stay armed and a later
        // activation tries again.
        if (!platform::reapChild(&m_child, 0))
            return;
        m_limit.stop();
        m_ended.reset();
        startNext();
    }

    // Waits at most waitMs for the run under way, then stops it; whether it had to be stopped.
    bool endRun(int waitMs)
    {
        // Timer and notifier go first, so neither can act on a child that is being ended here.
        m_limit.stop();
        m_ended.reset();
        if (platform::reapChild(&m_child, waitMs))
            return false;
        // With a wait of 0 no time limit is reported here; the destructor logs its own message
        // instead.
        if (waitMs > 0)
            logStopped(m_arguments);
        platform::killChild(m_child);
        if (!platform::reapChild(&m_child, 5000))
            qWarning() << "netsh did not end after it was stopped";
        return true;
    }

    // Holds the runs not yet started; the one under way has already been taken off.
    QList<NetshRun> m_runs;
    platform::Child m_child;
    QStringList m_arguments;
    std::unique_ptr<QSocketNotifier> m_ended;
    QTimer m_limit;
};

// The renewal under way, if any; used only on the thread that started it.
QPointer<FirewallRenewal> pendingRenewal;

void completePendingRenewal()
{
    // The timer and notifier belong to the renewal's thread, so it is completed only from there.
    // The QPointer is null once the renewal has deleted itself or gone with its owner.
    if (pendingRenewal && pendingRenewal->thread() == QThread::currentThread())
        pendingRenewal->completeHere();
    // completeHere() only schedules the deletion; without this a second call before the event loop
    // runs would find the finished renewal again.
    pendingRenewal.clear();
}

} // namespace

int runNetsh(const QStringList &arguments)
{
    const QString program = toolPath(QStringLiteral("netsh"));
    std::vector<std::string> list;
    list.reserve(static_cast<std::size_t>(arguments.size()));
    for (const QString &argument : arguments)
        list.push_back(argument.toStdString());
    int exitCode = -2;
    int error = 0;
    if (program.isEmpty())
        return -2;
    if (!platform::runProcess(program.toStdString(), list, kNetshTimeLimitMs, &exitCode, &error)) {
        // Not found, not started and timed out all return -2.
        if (error == ETIMEDOUT)
            logStopped(arguments);
        return -2;
    }
    return exitCode;
}

bool queryFirewallException(const QString &name)
{
    const int exitCode =
        runNetsh(kRuleCommand + QStringList{QStringLiteral("show"), QStringLiteral("rule"), QStringLiteral("name=") + name});
    qInfo() << "query firewall:" << exitCode;
    // A netsh that could not run gives -2, so false does not prove that the rule is absent.
    return exitCode == 0;
}

void deleteFirewallException(const QString &name)
{
    runAll({deleteRun(name)});
}

void addFirewallException(const QString &name, const QString &program, const QString &description)
{
    Q_UNUSED(description)
    runAll({addRun(name, program)});
}

void addGameFirewallExceptions()
{
    completePendingRenewal();
    runAll(gameAddRuns());
}

void renewFirewallExceptions(const QString &name, const QString &launcherProgram)
{
    completePendingRenewal();
    runAll(renewalRuns(name, launcherProgram));
}

void startFirewallRenewal(const QString &name, const QString &launcherProgram, QObject *owner)
{
    // An earlier renewal is finished here by waiting, so this call can block when one is still
    // under way.
    completePendingRenewal();
    pendingRenewal = new FirewallRenewal(renewalRuns(name, launcherProgram), owner);
    // The pointer is still valid here even if no run can start, since startNext() defers the
    // deletion.
    pendingRenewal->startNext();
}

bool firewallRuleExists(const platform::FirewallPolicy &policy, const std::wstring &name, const std::wstring &program)
{
    platform::FirewallRule rule;
    if (!policy.findRule(utf8(name), &rule))
        return false;
    // A rule without a program never matches, even when the program asked for is empty too.
    return !rule.program.empty() && rule.program == utf8(program);
}

void addFirewallRule(const std::wstring &name, const std::wstring &program, const std::wstring &description)
{
    const QString ruleName = QString::fromStdWString(name);
    const QString ruleProgram = QString::fromStdWString(program);
    const std::unique_ptr<platform::FirewallPolicy> policy = platform::FirewallPolicy::open();
    if (!policy) {
        qInfo() << "add firewall failed." << ruleName << ruleProgram;
        return;
    }
    // A rule of this name for a different program does not count as existing, so the new one is
    // still added.
    if (firewallRuleExists(*policy, name, program)) {
        qInfo() << "firewall rule already exists:" << ruleName;
        return;
    }
    // Carries the same "in", "allow" and "yes" values that addRun() passes to netsh.
    const platform::FirewallRule rule{utf8(name), "in", "allow", utf8(program), utf8(description), "yes"};
    // Only a rule that was stored is reported as added.
    if (policy->addRule(rule))
        qInfo() << "firewall rule added:" << ruleName << ruleProgram;
    else
        qWarning() << "add firewall failed." << ruleName << ruleProgram;
}

} // namespace qCommon
