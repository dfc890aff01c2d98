#pragma once

// The machine's firewall rules, as the stand-in "netsh" keeps them: "<state root>/firewall/
// rules" holds one rule per line, and "<state root>/firewall/calls" one line per netsh call
// with its whole argument vector, so that tests see exactly what a caller passed. The
// launcher never reads or writes these files itself: it starts netsh.

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FirewallRule
{
    std::string name;
    std::string direction;  // "in" or "out"
    std::string action;     // "allow" or "block"
    std::string program;
    std::string description;
    std::string enable;     // "yes" or "no"
};

// All rules, in the order they were added; empty when there are none or the file cannot be read.
std::vector<FirewallRule> readFirewallRules();

// Replaces all rules (under the store's cross-process lock); false when they cannot be written.
bool writeFirewallRules(const std::vector<FirewallRule> &rules);

// Runs change(rules) on the current rules and stores the result, all under one lock, so that
// two netsh runs at once never lose a rule. False when the store cannot be read or written.
template <typename Change>
bool changeFirewallRules(Change change);

// The firewall's policy object, the other way the system offers to its rules (netsh being
// the one): look a rule up by name and add one, on the same rules netsh keeps.
class FirewallPolicy
{
public:
    // The machine's policy; null when its rules cannot be reached (no state root).
    static std::unique_ptr<FirewallPolicy> open();

    // The first rule of exactly that name, as the policy's rule collection answers a lookup
    // by name; false when there is none or the rules cannot be read.
    bool findRule(const std::string &name, FirewallRule *rule) const;

    // Appends the rule, also when a rule of its name exists; false when it cannot be stored.
    bool addRule(const FirewallRule &rule);

private:
    FirewallPolicy() = default;
};

// Appends one call's arguments (without the program name) to the call record.
void recordFirewallCall(const std::vector<std::string> &arguments);

// Every recorded call, oldest first.
std::vector<std::vector<std::string>> recordedFirewallCalls();

namespace detail {
bool changeFirewallRulesWith(bool (*change)(std::vector<FirewallRule> &, void *), void *context);
}

template <typename Change>
bool changeFirewallRules(Change change)
{
    return detail::changeFirewallRulesWith(
        [](std::vector<FirewallRule> &rules, void *context) { return (*static_cast<Change *>(context))(rules); },
        &change);
}

} // namespace platform
