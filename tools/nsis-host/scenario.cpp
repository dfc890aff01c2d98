/*
 * Reads a line-based script and carries it out against the one NsisHost. parse sorts the lines
 * into the main sequence and named functions; run binds the functions, steps through the main
 * lines, then joins the robot threads and waits for the host to go idle. Functions go through
 * runLines too, but on whichever thread the plug-in or a robot line starts them, so failures meet
 * in fail() under a lock. step holds the built-in commands and passes other names to the installed
 * handler.
 */
#include "scenario.h"

#include "nsis-host.h"

#include <platform/installed-record.h>
#include <platform/shortcuts.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// The set includes the carriage return, so a script with CRLF line ends parses the same.
std::string trimmed(const std::string &text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Replaces ${NAME} with the environment variable, an unset one with nothing. With X set to 1,
// "a${X}b" finds the closing brace at index 4, continues after it and gives "a1b". Inserted values
// are not expanded again, and a "${" without a closing brace stays as written.
std::string expand(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "${") == 0) {
            const auto close = text.find('}', i + 2);
            if (close != std::string::npos) {
                const char *value = std::getenv(text.substr(i + 2, close - i - 2).c_str());
                out += value ? value : "";
                i = close;
                continue;
            }
        }
        out += text[i];
    }
    // A text of just two quotes stands for the empty string, so a script can show an empty
    // argument; quotes within a longer text stay.
    return out == "\"\"" ? std::string() : out;
}

// A shortcut folder of the scenario commands by its word; empty for an unknown word.
std::string shortcutFolder(const std::string &word)
{
    if (word == "programs")
        return platform::commonProgramsDir();
    if (word == "public-desktop")
        return platform::publicDesktopDir();
    return std::string();
}

// First word and the rest of a text.
std::pair<std::string, std::string> splitWord(const std::string &text)
{
    const auto space = text.find_first_of(" \t");
    if (space == std::string::npos)
        return {text, std::string()};
    return {text.substr(0, space), trimmed(text.substr(space + 1))};
}

// Counts in the units of the host's string size. Continuation bytes add nothing, other bytes add
// one, and the lead byte of a four-byte sequence adds two for its surrogate pair: "a" followed by
// U+1F600 is 5 bytes and 3 units.
std::size_t utf16Length(const std::string &utf8)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80)
            units += (c >= 0xF0) ? 2 : 1;
    }
    return units;
}

// Set by return-unless: the function that runs on this thread ends after this line.
thread_local bool t_returning = false;

// Runs a program without a shell and waits for it; false when it cannot start or does
// not end within the time.
bool runProgram(const std::string &program, int timeoutMs)
{
    pid_t pid = 0;
    char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, ::environ) != 0)
        return false;
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        int status = 0;
        // With WNOHANG the answer is 0 while the child runs and its pid once it has ended. The
        // exit status is not judged, so a program that ends with an error still counts as run.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A file that cannot be opened reads as empty, so expect-file without an expected text passes for
// a missing file.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

bool Scenario::parse(const std::string &text, std::string *error)
{
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    std::string currentFunction;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        Line parsed;
        parsed.number = number;
        std::tie(parsed.command, parsed.rest) = splitWord(line);
        if (parsed.command == "function") {
            if (!currentFunction.empty() || parsed.rest.empty()) {
                *error = "line " + std::to_string(number) + ": a function needs a name and cannot nest";
                return false;
            }
            currentFunction = parsed.rest;
            // Creates the entry even when no line follows, so an empty function can be bound too.
            // A second block of the same name adds its lines to the first.
            m_functions[currentFunction];
            continue;
        }
        if (parsed.command == "end") {
            if (currentFunction.empty()) {
                *error = "line " + std::to_string(number) + ": end without function";
                return false;
            }
            currentFunction.clear();
            continue;
        }
        (currentFunction.empty() ? m_main : m_functions[currentFunction]).push_back(parsed);
    }
    if (!currentFunction.empty()) {
        *error = "function " + currentFunction + " has no end";
        return false;
    }
    return true;
}

// 0 means unknown, since bindScript gives addresses from 1 up. The table is filled by run.
int Scenario::address(const std::string &function) const
{
    const auto found = m_addresses.find(function);
    return found == m_addresses.end() ? 0 : found->second;
}

// Answers false so that step can return it directly. Setting m_failed is how a failure in a script
// function, whose own result is dropped, reaches the result of run.
bool Scenario::fail(const Line &line, const std::string &message)
{
    std::lock_guard<std::mutex> lock(m_logMutex);
    m_failed = true;
    *m_log << "line " << line.number << " (" << line.command << "): " << message << std::endl;
    return false;
}

bool Scenario::run(std::ostream &log)
{
    m_log = &log;
    NsisHost &host = NsisHost::instance();
    for (const auto &function : m_functions) {
        // The bound functions keep pointers into m_functions, so it must not change once run has
        // begun.
        const std::vector<Line> *lines = &function.second;
        m_addresses[function.first] = host.bindScript([this, lines] { runLines(*lines); }, function.first);
    }
    // A failing main line ends this sequence alone. The steps below still run, since the robots
    // must be joined before their threads are destroyed.
    runLines(m_main);
    for (std::thread &robot : m_robots)
        robot.join();
    if (!host.waitIdle(30000))
        log << "script functions still running at the end" << std::endl, m_failed = true;
    if (host.registerCallbackCount() > 0 && host.sendUnloadMessages() != 0)
        log << "the plug-in answered an unload message with a value other than 0" << std::endl, m_failed = true;
    return !m_failed;
}

// Returns false at the first failing line. The flag is cleared on entry and as soon as it has
// ended a sequence, so a function that the plug-in runs inside a line of another, on the same
// thread, does not end the outer one.
bool Scenario::runLines(const std::vector<Line> &lines)
{
    t_returning = false;
    for (const Line &line : lines) {
        if (!step(line))
            return false;
        if (t_returning) {
            t_returning = false;
            break;
        }
    }
    return true;
}

bool Scenario::step(const Line &line)
{
    NsisHost &host = NsisHost::instance();
    const std::string &command = line.command;
    // Expanded when the line runs, not when it is parsed, so a variable set by an earlier setenv
    // line is seen. The words are split after that, so blanks in a value separate words as well.
    const std::string rest = expand(line.rest);
    const auto words = splitWord(rest);

    if (command == "stringsize") {
        host.setStringSize(std::atoi(rest.c_str()));
    } else if (command == "push") {
        host.pushString(rest);
    } else if (command == "pushint") {
        // Goes through a 64-bit value, so an unsigned number can be written: 4294967295 becomes
        // -1.
        host.pushInt(static_cast<std::int32_t>(std::atoll(rest.c_str())));
    } else if (command == "call") {
        // callRaw would just add an unknown name to the host's error list; the test here ties the
        // failure to this line.
        if (!host.hasExport(rest))
            return fail(line, "no export " + rest);
        host.callRaw(rest);
    } else if (command == "expect") {
        const auto popped = host.popString();
        if (!popped)
            return fail(line, "the stack is empty, expected \"" + rest + "\"");
        if (*popped != rest)
            return fail(line, "popped \"" + *popped + "\", expected \"" + rest + "\"");
    } else if (command == "expect-length") {
        const auto popped = host.popString();
        if (!popped || utf16Length(*popped) != std::strtoul(rest.c_str(), nullptr, 10))
            return fail(line, "popped " + std::to_string(popped ? utf16Length(*popped) : 0) + " characters");
    } else if (command == "expectint") {
        const int value = host.popInt();
        if (value != std::atoi(rest.c_str()))
            return fail(line, "popped " + std::to_string(value));
    } else if (command == "expect-depth") {
        if (host.depth() != std::atoi(rest.c_str()))
            return fail(line, "the stack holds " + std::to_string(host.depth()) + " entries");
    } else if (command == "bind" || command == "bindbutton") {
        const int function = address(words.second);
        if (function == 0)
            return fail(line, "no function " + words.second);
        host.call(command == "bind" ? "BindInstallEventToNsisFunc" : "BindButtonClickedEventToNsisFunc",
                  {words.first, std::to_string(function)});
    } else if (command == "background") {
        const int function = address(rest);
        if (function == 0)
            return fail(line, "no function " + rest);
        host.call("BackgroundRun", {std::to_string(function)});
    } else if (command == "wait-runs") {
        if (!host.waitForRuns(words.first, std::atoi(words.second.c_str()), 30000))
            return fail(line, words.first + " ran " + std::to_string(host.executionCount(words.first)) + " times");
    } else if (command == "expect-runs") {
        // Compares at once and exactly, while wait-runs accepts more runs than asked; put a wait
        // before it if the function may still be due.
        if (host.executionCount(words.first) != std::atoi(words.second.c_str()))
            return fail(line, words.first + " ran " + std::to_string(host.executionCount(words.first)) + " times");
    } else if (command == "expect-thread") {
        // Searches a copy from the newest run back, so other threads can log runs meanwhile and
        // the latest run of that name decides. rend() stands for not found.
        const auto executions = host.executions();
        auto latest = executions.rend();
        for (auto it = executions.rbegin(); it != executions.rend(); ++it) {
            if (it->name == words.first) {
                latest = it;
                break;
            }
        }
        if (latest == executions.rend())
            return fail(line, words.first + " never ran");
        const bool onMain = latest->thread == host.mainThread();
        if (onMain != (words.second == "main"))
            return fail(line, words.first + " ran on the " + (onMain ? "main" : "other") + " thread");
    } else if (command == "mkdir") {
        std::error_code error;
        fs::create_directories(rest, error);
    } else if (command == "write") {
        fs::create_directories(fs::path(words.first).parent_path());
        std::ofstream(words.first, std::ios::binary) << words.second;
    } else if (command == "write-installed-record") {
        std::vector<std::string> entries;
        std::istringstream list(words.second);
        for (std::string entry; list >> entry;)
            entries.push_back(entry);
        fs::create_directories(words.first);
        std::ofstream(fs::path(words.first) / platform::kInstalledRecordName, std::ios::binary)
            << platform::installedRecordText(entries);
    } else if (command == "symlink") {
        std::error_code error;
        fs::create_symlink(words.first, words.second, error);
        if (error)
            return fail(line, error.message());
    } else if (command == "expect-exists" || command == "expect-missing") {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still exists
        // here; wait-exists follows links and would go on waiting.
        const bool exists = fs::exists(fs::symlink_status(rest, error));
        if (exists != (command == "expect-exists"))
            return fail(line, rest + (exists ? " exists" : " is missing"));
    } else if (command == "expect-debug") {
        const char *sink = std::getenv("SETUPFACE_DEBUG_OUTPUT");
        if (!sink || readFile(sink).find(rest) == std::string::npos)
            return fail(line, "the debugger output lacks \"" + rest + "\"");
    } else if (command == "setenv") {
        setenv(words.first.c_str(), words.second.c_str(), 1);
    } else if (command == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
    } else if (command == "expect-no-errors") {
        const auto errors = host.errors();
        if (!errors.empty())
            return fail(line, errors.front());
    } else if (command == "robot") {
        const auto found = m_functions.find(rest);
        if (found == m_functions.end())
            return fail(line, "no function " + rest);
        const std::vector<Line> *lines = &found->second;
        // The thread starts at once, so the robot line belongs before a call that blocks in a Show
        // export.
        m_robots.emplace_back([this, lines] {
            // A robot that fails leaves the window open; the handler ends it, so the
            // scenario reports the failure instead of waiting forever.
            std::string ignored;
            if (!runLines(*lines) && m_handler)
                m_handler("robot-abort", std::string(), &ignored);
        });
    } else if (command == "return-unless") {
        // Pops in either case. An empty stack or another text ends the function, which counts as
        // success; runLines acts on the flag after this step.
        const auto popped = host.popString();
        t_returning = !popped || *popped != rest;
    } else if (command == "copy") {
        std::error_code error;
        fs::create_directories(fs::path(words.second).parent_path(), error);
        fs::copy_file(words.first, words.second, fs::copy_options::overwrite_existing, error);
        if (error)
            return fail(line, "cannot copy " + words.first + ": " + error.message());
        // Replaces the mode by read, write and execute for the owner, so that a run line can start
        // the copy.
        fs::permissions(words.second, fs::perms::owner_all, error);
    } else if (command == "run") {
        if (!runProgram(rest, 30000))
            return fail(line, "cannot run " + rest + " to its end");
    } else if (command == "wait-exists") {
        bool exists = false;
        for (int waited = 0; waited < 30000 && !exists; waited += 50) {
            std::error_code error;
            exists = fs::exists(rest, error);
            if (!exists)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!exists)
            return fail(line, rest + " never appeared");
    } else if (command == "shortcut" || command == "delete-shortcut" || command == "expect-shortcut") {
        const std::string folder = shortcutFolder(words.first);
        if (folder.empty())
            return fail(line, "no shortcut folder " + words.first);
        std::string name = words.second;
        platform::Shortcut shortcut;
        if (command != "delete-shortcut") {
            // The target ends at the first blank and so cannot contain one, while the name keeps
            // its blanks; delete-shortcut takes the name alone.
            const auto targetAndName = splitWord(words.second);
            shortcut.target = targetAndName.first;
            shortcut.workingDirectory = fs::path(shortcut.target).parent_path().string();
            name = targetAndName.second;
        }
        // Joining an absolute path would drop the folder, and ".." would climb out of it. A
        // subfolder such as "Tools/App" is accepted, while a name with two dots inside, such as
        // "a..b", is turned down as well.
        if (name.empty() || fs::path(name).is_absolute() || name.find("..") != std::string::npos)
            return fail(line, "a shortcut name inside the folder is needed");
        const fs::path path = fs::path(folder) / name;
        std::error_code error;
        // Compares the target alone, not the working directory. Deleting a file that does not read
        // as a shortcut does nothing and passes.
        if (command == "expect-shortcut") {
            const auto found = platform::readShortcut(path.string());
            if (!found)
                return fail(line, "no shortcut " + path.string());
            if (found->target != shortcut.target)
                return fail(line, path.string() + " starts " + found->target);
        } else if (command == "shortcut") {
            fs::create_directories(path.parent_path(), error);
            int saved = 0;
            if (!platform::writeShortcut(path.string(), shortcut, &saved))
                return fail(line, "cannot write " + path.string() + ": " + std::strerror(saved));
        } else if (platform::readShortcut(path.string()) && !fs::remove(path, error)) {
            return fail(line, "cannot remove " + path.string() + ": " + error.message());
        }
    } else if (command == "pop-append") {
        const auto popped = host.popString();
        if (!popped)
            return fail(line, "the stack is empty");
        // The blank separates the values, and expect-file trims the content: "a" and then "b" are
        // stored as "a b " and compare equal to "a b".
        std::ofstream(rest, std::ios::binary | std::ios::app) << *popped << ' ';
    } else if (command == "expect-file") {
        const std::string content = trimmed(readFile(words.first));
        if (content != words.second)
            return fail(line, words.first + " holds \"" + content + "\"");
    } else {
        std::string error;
        // A negative answer means the handler does not know the command, 0 that it failed with a
        // message, and a positive one that it is done. Built-in names are tested first, so a
        // handler cannot replace them.
        const int handled = m_handler ? m_handler(command, rest, &error) : -1;
        if (handled < 0)
            return fail(line, "unknown command");
        if (handled == 0)
            return fail(line, error);
    }
    return true;
}
