/*
 * Keeps a list of firewall rules and a log of firewall calls as text records, one line per entry
 * with tab-separated escaped fields. Changes to the rules all pass through
 * detail::changeFirewallRulesWith, which holds one lock while it reads the list, lets a callback
 * edit it in memory and writes it back. FirewallPolicy works on the same stored list, reading it
 * afresh for each lookup. The call log is a separate file under the same lock.
 */
#include "platform/firewall-rules.h"

#include "platform/state-root.h"
#include "store-file.h"

namespace platform {

namespace {

std::string recordDir() { return detail::stateRecordDir("firewall"); }


// Splitting comes before unescaping, so a tab that unescaping produces stays inside its field. One
// bad field rejects the whole line, and the fields may then be partly filled.
bool splitFields(const std::string &line, std::vector<std::string> *fields)
{
    fields->clear();
    for (const std::string &field : detail::split(line, '\t')) {
        std::string value;
        if (!detail::unescapeField(field, &value))
            return false;
        fields->push_back(value);
    }
    return true;
}

// Lines of a record file; false when it exists but cannot be read.
bool readLines(const std::string &file, std::vector<std::vector<std::string>> *lines)
{
    lines->clear();
    std::string content;
    const detail::ReadResult result = detail::readFile(file, &content);
    if (detail::unreadable(result)) {
        detail::logError("cannot read " + file);
        return false;
    }
    for (const std::string &line : detail::split(content, '\n')) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        if (splitFields(line, &fields))
            lines->push_back(fields);
        else
            detail::logError("skipped a damaged line in " + file);
    }
    return true;
}

// When the file is unreadable this returns false before clearing, so the caller's list is
// unchanged.
bool readRules(const std::string &file, std::vector<FirewallRule> *rules)
{
    std::vector<std::vector<std::string>> lines;
    if (!readLines(file, &lines))
        return false;
    rules->clear();
    for (const std::vector<std::string> &fields : lines) {
        // The field count and order must match writeRules: name, direction, action, program,
        // description, enable. A line with four tabs gives five fields and is skipped, while the
        // other rules still load.
        if (fields.size() != 6) {
            detail::logError("skipped a damaged rule in " + file);
            continue;
        }
        rules->push_back({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
    }
    return true;
}

bool writeRules(const std::string &file, const std::vector<FirewallRule> &rules)
{
    std::string content;
    for (const FirewallRule &rule : rules)
        content += detail::joinFields({rule.name, rule.direction, rule.action, rule.program, rule.description, rule.enable})
                   + '\n';
    return detail::writeFileAtomically(file, content);
}

} // namespace

std::vector<FirewallRule> readFirewallRules()
{
    const std::string dir = recordDir();
    std::vector<FirewallRule> rules;
    if (dir.empty())
        return rules;
    detail::FileLock lock(dir + "/lock", false);
    readRules(dir + "/rules", &rules);
    return rules;
}

// Replaces the whole list, yet the old one is read first, so an unreadable rules file makes this
// fail too.
bool writeFirewallRules(const std::vector<FirewallRule> &rules)
{
    return changeFirewallRules([&rules](std::vector<FirewallRule> &current) {
        current = rules;
        return true;
    });
}

// The callback's result says whether to store the list, not whether the call succeeded: returning
// false skips the write and still yields true here. The context pointer is handed to it untouched.
bool detail::changeFirewallRulesWith(bool (*change)(std::vector<FirewallRule> &, void *), void *context)
{
    const std::string dir = recordDir();
    if (dir.empty())
        return false;
    FileLock lock(dir + "/lock", true);
    std::vector<FirewallRule> rules;
    // Stopping on a failed read keeps an unreadable rules file from being replaced by a list built
    // from nothing.
    if (!lock.locked() || !readRules(dir + "/rules", &rules))
        return false;
    if (!change(rules, context))
        return true;  // nothing to store
    return writeRules(dir + "/rules", rules);
}

std::unique_ptr<FirewallPolicy> FirewallPolicy::open()
{
    if (recordDir().empty())
        return nullptr;
    return std::unique_ptr<FirewallPolicy>(new FirewallPolicy);
}

// The first rule with the name wins, and the output is left alone when none matches.
bool FirewallPolicy::findRule(const std::string &name, FirewallRule *rule) const
{
    for (const FirewallRule &candidate : readFirewallRules()) {
        if (candidate.name == name) {
            *rule = candidate;
            return true;
        }
    }
    return false;
}

// Appends without looking for the name, so a second rule of the same name is stored but findRule
// keeps returning the earlier one.
bool FirewallPolicy::addRule(const FirewallRule &rule)
{
    return changeFirewallRules([&rule](std::vector<FirewallRule> &rules) {
        rules.push_back(rule);
        return true;
    });
}

void recordFirewallCall(const std::vector<std::string> &arguments)
{
    const std::string dir = recordDir();
    if (dir.empty())
        return;
    detail::FileLock lock(dir + "/lock", true);
    std::string content;
    // Appending means rewriting the whole log, so an unreadable one ends the call here and keeps
    // its earlier entries.
    if (detail::unreadable(detail::readFile(dir + "/calls", &content)))
        return;
    content += detail::joinFields(arguments) + '\n';
    detail::writeFileAtomically(dir + "/calls", content);
}

std::vector<std::vector<std::string>> recordedFirewallCalls()
{
    const std::string dir = recordDir();
    std::vector<std::vector<std::string>> calls;
    if (dir.empty())
        return calls;
    detail::FileLock lock(dir + "/lock", false);
    readLines(dir + "/calls", &calls);
    return calls;
}

} // namespace platform
