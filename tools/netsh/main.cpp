// netsh advfirewall firewall show rule name=<name>
// netsh advfirewall firewall delete rule name=<name>
// netsh advfirewall firewall add rule name=<name> dir=in|out action=allow|block
//       [program=<path>] [description=<text>] [enable=yes|no]
//
// Each argument is one "key=value" word as the caller passed it; a value may hold blanks and
// quotes. Keywords ignore letter case, values keep theirs; rule names compare exactly.
// Exit codes as netsh gives them: 0 on success; 1 when no rule matches (show, delete) or on
// a syntax error. "add" appends, also a rule of a name that exists already.
// Every call is recorded with its whole argument vector (see platform/firewall-rules.h).

#include <platform/firewall-rules.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

std::string folded(std::string text)
{
    for (char &ch : text) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
}

int syntaxError()
{
    std::printf("The syntax supplied for this command is not valid. Check help for the correct syntax.\n");
    return 1;
}

int noMatch()
{
    std::printf("No rules match the specified criteria.\n");
    return 1;
}

// "key=value" words into a map of folded keys; false for a word without "=" or a key given twice.
bool parseOptions(const std::vector<std::string> &words, std::map<std::string, std::string> *options)
{
    for (const std::string &word : words) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0)
            return false;
        if (!options->emplace(folded(word.substr(0, equals)), word.substr(equals + 1)).second)
            return false;
    }
    return true;
}

int showRule(const std::string &name)
{
    int shown = 0;
    for (const platform::FirewallRule &rule : platform::readFirewallRules()) {
        if (rule.name != name)
            continue;
        std::printf("\nRule Name:                            %s\n", rule.name.c_str());
        std::printf("----------------------------------------------------------------------\n");
        std::printf("Enabled:                              %s\n", rule.enable == "no" ? "No" : "Yes");
        std::printf("Direction:                            %s\n", rule.direction == "out" ? "Out" : "In");
        std::printf("Action:                               %s\n", rule.action == "block" ? "Block" : "Allow");
        if (!rule.program.empty())
            std::printf("Program:                              %s\n", rule.program.c_str());
        ++shown;
    }
    if (!shown)
        return noMatch();
    std::printf("Ok.\n\n");
    return 0;
}

int deleteRule(const std::string &name)
{
    int deleted = 0;
    const bool stored = platform::changeFirewallRules([&](std::vector<platform::FirewallRule> &rules) {
        std::vector<platform::FirewallRule> kept;
        for (const platform::FirewallRule &rule : rules) {
            if (rule.name == name)
                ++deleted;
            else
                kept.push_back(rule);
        }
        rules.swap(kept);
        return deleted > 0;
    });
    if (!stored) {
        std::printf("An error occurred while writing the firewall rules.\n");
        return 1;
    }
    if (!deleted)
        return noMatch();
    std::printf("\nDeleted %d rule(s).\nOk.\n\n", deleted);
    return 0;
}

int addRule(const std::map<std::string, std::string> &options)
{
    for (const auto &option : options) {
        if (option.first != "name" && option.first != "dir" && option.first != "action" && option.first != "program"
            && option.first != "description" && option.first != "enable")
            return syntaxError();
    }
    platform::FirewallRule rule;
    rule.name = options.count("name") ? options.at("name") : std::string();
    rule.direction = options.count("dir") ? folded(options.at("dir")) : std::string();
    rule.action = options.count("action") ? folded(options.at("action")) : std::string();
    rule.program = options.count("program") ? options.at("program") : std::string();
    rule.description = options.count("description") ? options.at("description") : std::string();
    rule.enable = options.count("enable") ? folded(options.at("enable")) : std::string("yes");
    if (rule.name.empty() || (rule.direction != "in" && rule.direction != "out")
        || (rule.action != "allow" && rule.action != "block") || (rule.enable != "yes" && rule.enable != "no"))
        return syntaxError();
    const bool stored = platform::changeFirewallRules([&rule](std::vector<platform::FirewallRule> &rules) {
        rules.push_back(rule);
        return true;
    });
    if (!stored) {
        std::printf("An error occurred while writing the firewall rules.\n");
        return 1;
    }
    std::printf("Ok.\n\n");
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    platform::recordFirewallCall(arguments);

    if (arguments.size() < 4 || folded(arguments[0]) != "advfirewall" || folded(arguments[1]) != "firewall"
        || folded(arguments[3]) != "rule")
        return syntaxError();
    const std::string command = folded(arguments[2]);
    std::map<std::string, std::string> options;
    if (!parseOptions(std::vector<std::string>(arguments.begin() + 4, arguments.end()), &options))
        return syntaxError();

    if (command == "add")
        return addRule(options);
    if (command != "show" && command != "delete")
        return syntaxError();
    if (options.size() != 1 || !options.count("name"))
        return syntaxError();
    return command == "show" ? showRule(options.at("name")) : deleteRule(options.at("name"));
}
