#pragma once

// Inbound allow rules in the system firewall for the launcher and the game's executables,
// through the "netsh" tool. The launcher's rule and every game rule carry one name (the
// application's display name), so a single delete by name removes them all.
//
// netsh is started with an argument list: each value (a rule name or a game directory with
// blanks or quotes in it) stays one argument and can never add or split arguments.

#include <QString>
#include <QStringList>

class QObject;

#include <string>

namespace platform {
class FirewallPolicy;
}

namespace qCommon {

// How long one netsh run may take before it is stopped.
inline constexpr int kNetshTimeLimitMs = 15000;

// Exit code of one netsh run with these arguments; -2 when netsh cannot be started or was
// stopped at the time limit (logged).
int runNetsh(const QStringList &arguments);

// Whether a rule of that name exists (netsh exits with 0).
bool queryFirewallException(const QString &name);

// Removes every rule of that name; the outcome is not judged.
void deleteFirewallException(const QString &name);

// Adds an inbound allow rule for the program. Every caller passes the program path as the
// description too, and the rule carries the program path there, so `description` is unused.
void addFirewallException(const QString &name, const QString &program, const QString &description);

// One rule per executable of the game's list that exists in the game directory. Runs before
// every start of a game program, so rules pile up within a run until the next start-up's
// renewal deletes them by name. A renewal started earlier and still under way is completed
// first, here and now, so its delete can never remove the rules added here.
void addGameFirewallExceptions();

// The renewal: delete by name, add the launcher's own executable, add the game's. Waits for
// every run.
void renewFirewallExceptions(const QString &name, const QString &launcherProgram);

// The same renewal for the start-up, without holding up the calling (GUI) thread: the netsh
// runs start one after the other as asynchronous processes, in the same order, each stopped
// at the time limit; the calling thread's event loop drives them. The game's executables are
// those present now. The renewal belongs to owner: whatever run is still under way when the
// owner goes is stopped. Must be called on the thread that later changes rules.
void startFirewallRenewal(const QString &name, const QString &launcherProgram, QObject *owner);

// The same kind of rule through the firewall's policy object rather than netsh: adds an
// inbound allow rule of that name for the program, unless the rule of that name already
// names exactly this program. A rule store that cannot be reached or written is logged.
void addFirewallRule(const std::wstring &name, const std::wstring &program, const std::wstring &description);

// Whether the policy's rule of that name exists and names exactly this program (letter case
// included).
bool firewallRuleExists(const platform::FirewallPolicy &policy, const std::wstring &name, const std::wstring &program);

} // namespace qCommon
