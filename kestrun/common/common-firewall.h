#pragma once

// Inbound allow rules in the system firewall for the launcher and the game's executables,
// through the "netsh" tool. The launcher's rule and every game rule carry one name (the
// application's display name), so a single delete by name removes them all.
//
// netsh is started with an argument list: each value (a rule name or a game directory with
// blanks or quotes in it) stays one argument and can never add or split arguments.

#include <QString>
#include <QStringList>

#include <string>

namespace platform {
class FirewallPolicy;
}

namespace qCommon {

// Exit code of one netsh run with these arguments; -2 when netsh cannot be started.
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
// renewal deletes them by name.
void addGameFirewallExceptions();

// The start-up renewal: delete by name, add the launcher's own executable, add the game's.
// Runs before the log file is open, so its lines reach only Qt's default message output.
void renewFirewallExceptions(const QString &name, const QString &launcherProgram);

// The same kind of rule through the firewall's policy object rather than netsh: adds an
// inbound allow rule of that name for the program, unless the rule of that name already
// names exactly this program. A rule store that cannot be reached or written is logged.
void addFirewallRule(const std::wstring &name, const std::wstring &program, const std::wstring &description);

// Whether the policy's rule of that name exists and names exactly this program (letter case
// included).
bool firewallRuleExists(const platform::FirewallPolicy &policy, const std::wstring &name, const std::wstring &program);

} // namespace qCommon
