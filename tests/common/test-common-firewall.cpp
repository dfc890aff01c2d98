// Firewall rules through the stand-in netsh: the exact argument vectors that reach it, the
// rules it keeps, and the start-up renewal.

#include "log-capture.h"
#include "test-env.h"

#include "common/common-firewall.h"
#include "common/common-path.h"
#include "common/config/app-config.h"

#include <platform/firewall-rules.h>
#include <platform/outside-tools.h>

#include <QDir>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

#include <csignal>
#include <cstring>

#include <sys/mman.h>
#include <sys/resource.h>

namespace {

using Call = std::vector<std::string>;

// toStdString() gives UTF-8, the form in which recorded calls and stored rules are compared here.
std::string text(const QString &value)
{
    return value.toStdString();
}

// Builds the complete argument vector expected for one add. The program appears twice because the
// rule's description repeats it, whatever description the caller passed. The path goes in as
// given, so a caller that expects native separators converts it first.
Call addCall(const QString &name, const QString &program)
{
    // Each option and its value form one element, with no quotes added round blanks: the name
    // gives the single argument name=My "Game" %2 Launcher. Joining with + also leaves a "%2" or
    // "%1" in the text alone, where chained arg() calls would take it for a place marker.
    return {"advfirewall", "firewall", "add", "rule", text(QStringLiteral("name=") + name), "dir=in",
            "action=allow", text(QStringLiteral("program=") + program), text(QStringLiteral("description=") + program),
            "enable=yes"};
}

// A delete names the rule but no program, so a single call removes the launcher's and the game's
// rules together, duplicates included.
Call deleteCall(const QString &name)
{
    return {"advfirewall", "firewall", "delete", "rule", text(QStringLiteral("name=") + name)};
}

// Keeps the order of the store, so comparing the result checks the order in which rules were added
// as well as their programs.
QStringList programsOf(const std::vector<platform::FirewallRule> &rules)
{
    QStringList programs;
    for (const platform::FirewallRule &rule : rules)
        programs << QString::fromStdString(rule.program);
    return programs;
}

} // namespace

// QtTest calls init() before and cleanup() after each test and each data row. The tests therefore
// count recorded calls and stored rules from zero, and none may build on what another left behind.
class TestCommonFirewall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ruleNameAndPathsStayOneArgumentEach();
    void renewalDeletesThenAddsLauncherThenGame();
    void renewalReplacesRatherThanDuplicates();
    void gameRulesAddOnlyExistingExecutablesEveryTime();
    void queryMapsTheExitCode();
    void missingNetshCountsAsFailure();
    void startUpRenewalRunsWithoutWaiting();
    void startUpRenewalCopiesNothingOfTheProcess();
    void gameStartCompletesThePendingRenewal();
    void hangingNetshIsStoppedAtTheLimit();
    void ownerGoneStopsTheRunUnderWay();
    void standInRefusesBadSyntax_data();
    void standInRefusesBadSyntax();
    void policyFormAddsOnceAndFindsTheRule();
    void ruleExistsOnlyForTheExactProgram_data();
    void ruleExistsOnlyForTheExactProgram();
    void policyFormSeesNetshRules();
    void policyFormReportsAStoreItCannotReach();
    void policyFormReportsARuleItCannotStore();

private:
    // A netsh in front of the stand-in: on a delete it first records its process id in
    // "held", then does what `onDelete` says (shell text); every run then goes on to the
    // stand-in.
    void putNetshInFront(const QString &onDelete);
    std::vector<Call> renewalCalls(const QString &launcher) const;

    // Held by pointer so that init() can build a new environment for each test and cleanup() can
    // end it, while the test object itself lives for the whole run.
    std::unique_ptr<TestEnv> env;
    QString gameDir;
    QString ruleName;
};

// A failed check in init() makes QtTest skip the test itself. That is why the saved game directory
// is read back at the end: the expected program paths of the game's rules are built from gameDir,
// and a directory that was not taken over would otherwise show up as puzzling call mismatches.
void TestCommonFirewall::init()
{
    env = std::make_unique<TestEnv>();
    // A name with blanks, a quote and a "%2"; a game directory with blanks and quotes.
    ruleName = QStringLiteral("My \"Game\" %2 Launcher");
    gameDir = env->path() + QStringLiteral("/Games/Lumi \"vale\" %1 dir");
    TestEnv::writeFile(gameDir + QStringLiteral("/Lumivale.exe"), "stub");
    TestEnv::writeFile(gameDir + QStringLiteral("/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"), "stub");

    AppCoreData core;
    core.appId = QStringLiteral("10086");
    core.clientId = QStringLiteral("70001");
    // addGameFirewallExceptions() takes no rule name, yet its rules are expected under ruleName,
    // so the configured application name has to be the same text.
    core.appName = ruleName;
    core.appUniqueName = QStringLiteral("Lumivale");
    core.gamePathEditable = true;
    GameConfig game;
    game.gameName = QStringLiteral("Lumivale");
    // Missing.exe has no file on disk and stands between two that have one. A missing executable
    // must be passed over without ending the walk through the list.
    game.ipcExes = QStringList{QStringLiteral("Lumivale.exe"), QStringLiteral("Missing.exe"),
                               QStringLiteral("Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe")};
    qCommon::AppConfig::instance()->setAppConfig(core, game, GameAuditConfig());
    qCommon::AppConfig::instance()->initIni();
    qCommon::saveGameDir(gameDir);
    QCOMPARE(qCommon::gameDirPath(), gameDir);
}

void TestCommonFirewall::cleanup()
{
    // Takes back the netsh path a test may have set, so the next test does not inherit it.
    // cleanup() runs after a failed test too, which a reset at the end of the test body would not.
    platform::overrideToolPath("netsh", std::string());
    env.reset();
}

void TestCommonFirewall::ruleNameAndPathsStayOneArgumentEach()
{
    const QString program = gameDir + QStringLiteral("/Lumivale.exe");
    // The third argument must not reach netsh: the expected call carries the program as its
    // description.
    qCommon::addFirewallException(ruleName, program, QStringLiteral("ignored description"));

    const auto calls = platform::recordedFirewallCalls();
    // QCOMPARE leaves the test when it fails, so calls[0] is read only when there is exactly one
    // call.
    QCOMPARE(calls.size(), std::size_t(1));
    QCOMPARE(calls[0], addCall(ruleName, QDir::toNativeSeparators(program)));

    const auto rules = platform::readFirewallRules();
    QCOMPARE(rules.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(rules[0].name), ruleName);
    // The argument was sent with native separators, while the stored program is compared in the
    // form with forward slashes.
    QCOMPARE(QString::fromStdString(rules[0].program), program);
    QCOMPARE(QString::fromStdString(rules[0].description), program);
    QCOMPARE(rules[0].direction, std::string("in"));
    QCOMPARE(rules[0].action, std::string("allow"));
    QCOMPARE(rules[0].enable, std::string("yes"));
}

void TestCommonFirewall::renewalDeletesThenAddsLauncherThenGame()
{
    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    LogCapture log;
    qCommon::renewFirewallExceptions(ruleName, launcher);

    const std::vector<Call> expected = {
        deleteCall(ruleName), addCall(ruleName, launcher), addCall(ruleName, gameDir + QStringLiteral("/Lumivale.exe")),
        addCall(ruleName, gameDir + QStringLiteral("/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"))};
    QCOMPARE(platform::recordedFirewallCalls(), expected);
    // One message for each add that was run: launcher, main executable and shipping executable.
    // Neither the delete nor the skipped Missing.exe logs one.
    QCOMPARE(log.messagesStartingWith(QStringLiteral("add firewall:")).size(), 3);
}

void TestCommonFirewall::renewalReplacesRatherThanDuplicates()
{
    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    qCommon::renewFirewallExceptions(ruleName, launcher);
    qCommon::addGameFirewallExceptions();  // a game start within the run
    // The renewal leaves three rules and the game start adds its two again, 3 + 2 = 5, because an
    // add does not replace a rule of the same name and program.
    QCOMPARE(platform::readFirewallRules().size(), std::size_t(5));

    // An unrelated rule survives the renewal.
    QVERIFY(platform::changeFirewallRules([](std::vector<platform::FirewallRule> &rules) {
        // The fields are name, direction, action, program, description and enable. The rule goes
        // to the end of the list, behind the five present.
        rules.push_back({"Other", "in", "allow", "/usr/bin/other", "/usr/bin/other", "yes"});
        return true;
    }));
    qCommon::renewFirewallExceptions(ruleName, launcher);

    const QStringList expected = {launcher, gameDir + QStringLiteral("/Lumivale.exe"),
                                  gameDir + QStringLiteral("/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe")};
    const auto rules = platform::readFirewallRules();
    // The delete takes out all five rules of the name, which moves "Other" to the front, and the
    // three adds line up behind it: 1 + 3 = 4.
    QCOMPARE(rules.size(), std::size_t(4));
    QCOMPARE(rules[0].name, std::string("Other"));
    QCOMPARE(programsOf({rules.begin() + 1, rules.end()}), expected);
}

// The game's adds do not look for rules already present, so two calls give four adds and four
// rules. Only a renewal, with its delete, brings the number down again.
void TestCommonFirewall::gameRulesAddOnlyExistingExecutablesEveryTime()
{
    qCommon::addGameFirewallExceptions();
    qCommon::addGameFirewallExceptions();
    const QString main = gameDir + QStringLiteral("/Lumivale.exe");
    const QString shipping = gameDir + QStringLiteral("/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe");
    const std::vector<Call> expected = {addCall(ruleName, main), addCall(ruleName, shipping), addCall(ruleName, main),
                                        addCall(ruleName, shipping)};
    QCOMPARE(platform::recordedFirewallCalls(), expected);
    QCOMPARE(programsOf(platform::readFirewallRules()), (QStringList{main, shipping, main, shipping}));
}

void TestCommonFirewall::queryMapsTheExitCode()
{
    LogCapture log;
    QVERIFY(!qCommon::queryFirewallException(ruleName));
    // netsh exits with 1 when no rule has the name and with 0 when one does. The query logs the
    // raw code and returns true for 0 alone.
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("query firewall: 1")));
    // The program need not exist here: the check for the file belongs to the game's rules, not to
    // the single add.
    qCommon::addFirewallException(ruleName, QStringLiteral("/opt/a b/x.exe"), QString());
    QVERIFY(qCommon::queryFirewallException(ruleName));
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("query firewall: 0")));
    // Names compare exactly.
    QVERIFY(!qCommon::queryFirewallException(ruleName.toUpper()));
    qCommon::deleteFirewallException(ruleName);
    QVERIFY(!qCommon::queryFirewallException(ruleName));
}

void TestCommonFirewall::missingNetshCountsAsFailure()
{
    platform::overrideToolPath("netsh", text(env->path() + QStringLiteral("/no-such-netsh")));
    // -2 is the result for a program that could not be started, distinct from netsh's own exit
    // codes 0 and 1. The query below treats it as "no rule", since it is not 0.
    QCOMPARE(qCommon::runNetsh({QStringLiteral("advfirewall")}), -2);
    QVERIFY(!qCommon::queryFirewallException(ruleName));
    qCommon::renewFirewallExceptions(ruleName, QStringLiteral("/opt/kestrun"));  // goes on quietly
    QVERIFY(platform::recordedFirewallCalls().empty());
}

void TestCommonFirewall::putNetshInFront(const QString &onDelete)
{
    // The three-argument arg() fills all markers in one pass, so a "%" sequence inside an inserted
    // text is not filled in turn.
    const QString script = TestEnv::writeFile(
        env->path() + QStringLiteral("/netsh-front"),
        QStringLiteral("#!/bin/sh\n"
                       "if [ \"$3\" = delete ]; then\n"
                       "  echo $$ > '%1/held'\n"
                       "  %2\n"
                       "fi\n"
                       "exec '%3/netsh' \"$@\"\n")
            .arg(env->path(), onDelete, TestEnv::binDir())
            .toUtf8());
    // The script must carry the execute permission to be started directly; without it, the run
    // would look like a missing netsh.
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    platform::overrideToolPath("netsh", text(script));
}

// The positions matter to callers: 0 is the delete, 1 the launcher's add, 2 and 3 the game's two
// executables. One test drops the first entry, another repeats the last two, so a change of order
// or number here must be carried over to them.
std::vector<Call> TestCommonFirewall::renewalCalls(const QString &launcher) const
{
    return {deleteCall(ruleName), addCall(ruleName, launcher), addCall(ruleName, gameDir + QStringLiteral("/Lumivale.exe")),
            addCall(ruleName, gameDir + QStringLiteral("/Q7Game/Binaries/Win64/Q7Game-Win64-Shipping.exe"))};
}

// The start-up's renewal returns at once, while its delete still runs; the adds follow the
// delete in order once it ends, each logged as before.
void TestCommonFirewall::startUpRenewalRunsWithoutWaiting()
{
    const QString released = env->path() + QStringLiteral("/release");
    putNetshInFront(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done").arg(released));
    // A failed check returns from the test early. The guard still writes the file then, so the
    // script's loop does not go on waiting for it.
    const auto release = qScopeGuard([released] { TestEnv::writeFile(released, ""); });
    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    LogCapture log;
    // Declared after the log, so it is destroyed first and whatever its end logs is still
    // captured.
    QObject owner;
    qCommon::startFirewallRenewal(ruleName, launcher, &owner);
    // The "held" file proves that the delete has really begun. Without this wait, the two checks
    // below could pass merely because nothing had started yet.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(env->path() + QStringLiteral("/held")), 30000);
    QVERIFY(platform::recordedFirewallCalls().empty());
    QVERIFY(log.messagesStartingWith(QStringLiteral("add firewall:")).isEmpty());

    TestEnv::writeFile(released, "");
    // The waiting macros go on processing events, as a running application would. The whole vector
    // is compared, so an add that overtook the delete would never match.
    QTRY_VERIFY_WITH_TIMEOUT(platform::recordedFirewallCalls() == renewalCalls(launcher), 30000);
    QTRY_COMPARE(log.messagesStartingWith(QStringLiteral("add firewall:")).size(), 3);
    // The last add's rule is stored by its netsh, which may still be ending.
    QTRY_COMPARE_WITH_TIMEOUT(platform::readFirewallRules().size(), std::size_t(3), 30000);
}

// The start-up's runs are started without copying the process (it is large by then, and
// the window is being made on the same thread): a copy would leave every page of the
// process to be copied on its next write, and each such write is a page fault of the
// process's own.
void TestCommonFirewall::startUpRenewalCopiesNothingOfTheProcess()
{
    // The size is set in pages because the check below counts faults per page; with 4096-byte
    // pages it is 16384 * 4096 = 67108864 bytes.
    constexpr std::size_t kPages = 16384;   // 64 MiB
    const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = kPages * pageSize;
    // The mapping is private because only private pages are copied on write after a fork; shared
    // ones would show no difference. It is a block of its own, so its pages hold nothing else.
    void *block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    QVERIFY(block != MAP_FAILED);
    const auto unmap = qScopeGuard([block, size] { ::munmap(block, size); });
    ::madvise(block, size, MADV_NOHUGEPAGE);   // one fault per page, not per huge page
    // The first write brings every page into memory. Otherwise the measured write below would
    // count these first-touch faults and fail without any copy of the process.
    std::memset(block, 1, size);
    const auto faults = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // Minor faults are those served without disk access, which includes copy-on-write faults.
        // RUSAGE_SELF leaves out those of child processes.
        return usage.ru_minflt;
    };

    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    QObject owner;
    qCommon::startFirewallRenewal(ruleName, launcher, &owner);   // starts its first run
    // Counted straight after the start, with no event processing in between, so that only the
    // write to the block lies between the two readings.
    const long before = faults();
    std::memset(block, 2, size);
    const long written = faults() - before;
    // A copied process would fault about once per page, some 16384 times. The limit of 16384 / 4 =
    // 4096 lies far below that and still leaves room for unrelated faults.
    QVERIFY2(written < long(kPages / 4), qPrintable(QStringLiteral("%1 faults writing %2 pages").arg(written).arg(kPages)));

    // Shows that the measured start belonged to a real renewal, and lets it finish before the
    // owner goes, which would cut it short.
    QTRY_VERIFY_WITH_TIMEOUT(platform::recordedFirewallCalls() == renewalCalls(launcher), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(platform::readFirewallRules().size(), std::size_t(3), 30000);
}

// A game start (or a repair run) while the renewal is under way waits for the renewal's
// runs first, so the renewal's delete never removes the rules the game start adds.
void TestCommonFirewall::gameStartCompletesThePendingRenewal()
{
    // One second keeps the delete running when the game start arrives right after it.
    putNetshInFront(QStringLiteral("sleep 1"));
    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    QObject owner;
    qCommon::startFirewallRenewal(ruleName, launcher, &owner);
    qCommon::addGameFirewallExceptions();

    std::vector<Call> expected = renewalCalls(launcher);
    // Entries 2 and 3 are the game's executables. The game start adds them once more after the
    // renewal's own four calls, six calls in all.
    expected.push_back(expected[2]);
    expected.push_back(expected[3]);
    // Compared at once, without a retrying macro: by the time addGameFirewallExceptions() returns,
    // the rest of the renewal and the game's own adds must be done.
    QCOMPARE(platform::recordedFirewallCalls(), expected);
    QCOMPARE(platform::readFirewallRules().size(), std::size_t(5));
    // Nothing of the renewal is left to run.
    QTest::qWait(200);
    QCOMPARE(platform::recordedFirewallCalls().size(), expected.size());
}

// A delete that never ends is stopped at the time limit, with a warning; the adds go on.
void TestCommonFirewall::hangingNetshIsStoppedAtTheLimit()
{
    putNetshInFront(QStringLiteral("exec sleep 600"));
    const QString launcher = env->appDir() + QStringLiteral("/kestrun");
    LogCapture log;
    QObject owner;
    qCommon::startFirewallRenewal(ruleName, launcher, &owner);
    const std::vector<Call> renewal = renewalCalls(launcher);
    // The renewal without its first entry, the delete.
    const std::vector<Call> adds(renewal.begin() + 1, renewal.end());
    // The adds begin only after the delete has been stopped, so the wait has to outlast the time
    // limit; the extra 30 s are for starting the processes.
    QTRY_VERIFY_WITH_TIMEOUT(platform::recordedFirewallCalls() == adds, qCommon::kNetshTimeLimitMs + 30000);
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("netsh did not end within 15 s and was stopped: delete rule")));
}

// The owner (the application) ending stops the run under way and says so.
void TestCommonFirewall::ownerGoneStopsTheRunUnderWay()
{
    putNetshInFront(QStringLiteral("exec sleep 600"));
    LogCapture log;
    // Held by pointer so that the test can end the owner while the delete is still running.
    auto owner = std::make_unique<QObject>();
    qCommon::startFirewallRenewal(ruleName, env->appDir() + QStringLiteral("/kestrun"), owner.get());
    const QString held = env->path() + QStringLiteral("/held");
    // Gives 0 while the file is absent and also while it is empty. The shell creates the file
    // before echo writes to it, so its mere existence would not guarantee a readable process id.
    const auto heldPid = [held] {
        QFile file(held);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(heldPid() > 0, 30000);
    // Because of the exec in the script, the id the shell wrote is now that of the sleep.
    const pid_t pid = static_cast<pid_t>(heldPid());
    QVERIFY(pid > 0);
    owner.reset();
    // Checked without waiting: the warning has to be out by the time the owner's destruction
    // returns.
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("firewall renewal stopped unfinished")));
    // Signal 0 delivers nothing and only asks whether the process exists. An ended process that
    // has not been collected by its parent still counts as existing, hence the retries.
    QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 30000);
    // A later game start does not wait for the gone renewal.
    qCommon::addGameFirewallExceptions();
    QCOMPARE(platform::recordedFirewallCalls().size(), std::size_t(2));
}

void TestCommonFirewall::standInRefusesBadSyntax_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no arguments") << QStringList() << 1;
    QTest::newRow("other context") << QStringList{"firewall", "show", "rule", "name=x"} << 1;
    QTest::newRow("add without dir") << QStringList{"advfirewall", "firewall", "add", "rule", "name=x", "action=allow"} << 1;
    QTest::newRow("add without name") << QStringList{"advfirewall", "firewall", "add", "rule", "dir=in", "action=allow"} << 1;
    QTest::newRow("unknown option") << QStringList{"advfirewall", "firewall", "add", "rule", "name=x", "dir=in",
                                                   "action=allow", "colour=red"}
                                    << 1;
    QTest::newRow("word without =") << QStringList{"advfirewall", "firewall", "show", "rule", "name", "x"} << 1;
    // The syntax is right here, but a delete that matches nothing also ends with 1.
    QTest::newRow("delete of no rule") << QStringList{"advfirewall", "firewall", "delete", "rule", "name=x"} << 1;
    // Keywords and the fixed values of dir and action are accepted in any letter case, unlike rule
    // names, which compare exactly.
    QTest::newRow("add, keywords in capitals") << QStringList{"ADVFIREWALL", "Firewall", "ADD", "RULE", "NAME=x",
                                                              "DIR=IN", "Action=Allow"}
                                               << 0;
}

void TestCommonFirewall::standInRefusesBadSyntax()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QCOMPARE(qCommon::runNetsh(arguments), exitCode);
    // A refused call must leave the store untouched, while the one accepted add stores a single
    // rule.
    QCOMPARE(platform::readFirewallRules().size(), std::size_t(exitCode == 0 ? 1 : 0));
}

void TestCommonFirewall::policyFormAddsOnceAndFindsTheRule()
{
    // A program path with blanks and quotes, as a game directory may hold them.
    const QString program = gameDir + QStringLiteral("/Lumivale.exe");
    LogCapture log;
    qCommon::addFirewallRule(ruleName.toStdWString(), program.toStdWString(), L"the launcher's rule");
    // The log shows both texts in quotes with inner quotes escaped, so "Game" appears as \"Game\".
    // replace() changes its string in place, hence the copies. Filling both markers in one arg()
    // call keeps the "%2" within the name from being replaced.
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("firewall rule added: \"%1\" \"%2\"")
                                   .arg(QString(ruleName).replace('"', QStringLiteral("\\\"")),
                                        QString(program).replace('"', QStringLiteral("\\\"")))));

    auto rules = platform::readFirewallRules();
    QCOMPARE(rules.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(rules[0].name), ruleName);
    QCOMPARE(QString::fromStdString(rules[0].program), program);
    QCOMPARE(rules[0].description, std::string("the launcher's rule"));
    QCOMPARE(rules[0].direction, std::string("in"));
    QCOMPARE(rules[0].action, std::string("allow"));
    QCOMPARE(rules[0].enable, std::string("yes"));

    const auto policy = platform::FirewallPolicy::open();
    QVERIFY(policy);
    QVERIFY(qCommon::firewallRuleExists(*policy, ruleName.toStdWString(), program.toStdWString()));
    // netsh finds it as well: it is the same rule.
    QVERIFY(qCommon::queryFirewallException(ruleName));

    // A second add of the same rule adds nothing.
    log.clear();
    qCommon::addFirewallRule(ruleName.toStdWString(), program.toStdWString(), L"the launcher's rule");
    // The log was cleared before the second add, so this message can only come from that add.
    QCOMPARE(log.messagesStartingWith(QStringLiteral("firewall rule already exists:")).size(), 1);
    QVERIFY(log.messagesStartingWith(QStringLiteral("firewall rule added:")).isEmpty());
    QCOMPARE(platform::readFirewallRules().size(), std::size_t(1));
    // The policy form never runs netsh (only the query above did).
    QCOMPARE(platform::recordedFirewallCalls().size(), std::size_t(1));
}

void TestCommonFirewall::ruleExistsOnlyForTheExactProgram_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("exists");
    // Must stay equal to the program that ruleExistsOnlyForTheExactProgram() stores, or the rows
    // expecting true would fail and the others would prove nothing.
    const QString program = QStringLiteral("/opt/Lumi \"vale\"/Lumivale.exe");
    QTest::newRow("same name and program") << QStringLiteral("Lumivale") << program << true;
    QTest::newRow("program differs in letter case") << QStringLiteral("Lumivale") << program.toUpper() << false;
    QTest::newRow("program is a prefix") << QStringLiteral("Lumivale") << QStringLiteral("/opt/Lumi \"vale\"") << false;
    // Found only where "/" is the native separator and the conversion changes nothing. With
    // backslashes the text differs, and the comparison is exact.
    QTest::newRow("program with native separators") << QStringLiteral("Lumivale") << QDir::toNativeSeparators(program)
                                                    << (QDir::separator() == QLatin1Char('/'));
    QTest::newRow("name differs in letter case") << QStringLiteral("lumivale") << program << false;
    QTest::newRow("no rule of the name") << QStringLiteral("Other") << program << false;
    // A rule stored without a program is not found even when the program asked for is empty too.
    QTest::newRow("rule of the name without a program") << QStringLiteral("Bare") << QString() << false;
}

void TestCommonFirewall::ruleExistsOnlyForTheExactProgram()
{
    QFETCH(QString, name);
    QFETCH(QString, program);
    QFETCH(bool, exists);
    // The rules are put straight into the store, so the lookup is tested apart from both ways of
    // adding.
    QVERIFY(platform::changeFirewallRules([](std::vector<platform::FirewallRule> &rules) {
        rules.push_back({"Lumivale", "in", "allow", "/opt/Lumi \"vale\"/Lumivale.exe", "", "yes"});
        rules.push_back({"Bare", "in", "allow", "", "", "yes"});
        return true;
    }));
    const auto policy = platform::FirewallPolicy::open();
    QVERIFY(policy);
    QCOMPARE(qCommon::firewallRuleExists(*policy, name.toStdWString(), program.toStdWString()), exists);
}

void TestCommonFirewall::policyFormSeesNetshRules()
{
    const QString program = gameDir + QStringLiteral("/Lumivale.exe");
    qCommon::addFirewallException(ruleName, program, program);
    LogCapture log;
    // Passes the program with native separators, the form the netsh add sends, so that the exact
    // comparison can match the stored rule.
    qCommon::addFirewallRule(ruleName.toStdWString(), QDir::toNativeSeparators(program).toStdWString(),
                             program.toStdWString());
    QCOMPARE(log.messagesStartingWith(QStringLiteral("firewall rule already exists:")).size(), 1);
    QCOMPARE(platform::readFirewallRules().size(), std::size_t(1));
}

void TestCommonFirewall::policyFormReportsAStoreItCannotReach()
{
    // The rules' directory is a file: the policy cannot be opened.
    const QString dir = env->sysroot() + QStringLiteral("/firewall");
    // The directory has to go first, since a file cannot be written under a name that a directory
    // holds.
    QDir(dir).removeRecursively();
    TestEnv::writeFile(dir, "not a directory");
    QVERIFY(!platform::FirewallPolicy::open());

    LogCapture log;
    qCommon::addFirewallRule(L"Lumivale", L"/opt/a b/x.exe", L"/opt/a b/x.exe");
    // A policy that cannot be opened is logged as information; in the next test, a rule that
    // cannot be stored is a warning. The level tells the two failures apart.
    QVERIFY(log.has(QtInfoMsg, QStringLiteral("add firewall failed. \"Lumivale\" \"/opt/a b/x.exe\"")));
    QVERIFY(log.messagesStartingWith(QStringLiteral("firewall rule added:")).isEmpty());
    QVERIFY(platform::readFirewallRules().empty());
}

void TestCommonFirewall::policyFormReportsARuleItCannotStore()
{
    // The rules file is a directory: the policy opens, but no rule can be read or stored.
    QVERIFY(QDir().mkpath(env->sysroot() + QStringLiteral("/firewall/rules/x")));
    // Opening succeeds although the rules cannot be read, so the failure shows up only when the
    // rule is added.
    QVERIFY(platform::FirewallPolicy::open());

    LogCapture log;
    qCommon::addFirewallRule(L"Lumivale", L"/opt/a b/x.exe", L"/opt/a b/x.exe");
    QVERIFY(log.has(QtWarningMsg, QStringLiteral("add firewall failed. \"Lumivale\" \"/opt/a b/x.exe\"")));
    QVERIFY(log.messagesStartingWith(QStringLiteral("firewall rule added:")).isEmpty());
}

// Starts a QCoreApplication, which provides the event loop for the retrying macros without needing
// a display.
QTEST_GUILESS_MAIN(TestCommonFirewall)
#include "test-common-firewall.moc"
