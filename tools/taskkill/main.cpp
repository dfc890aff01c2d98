// taskkill [/F] [/T] /PID <pid> [/PID <pid> ...] | /IM <image name> [/IM ...]
//
// The command lines the launcher, the installer plug-in and the tests use:
//   taskkill /F /T /pid 1234        end 1234 and all its descendants by force
//   taskkill /F /T /im kestrun.exe  the same for every process with that image name
// Options may start with "/" or "-" and ignore letter case. Without /F the processes are
// asked to end (SIGTERM) and the call does not wait. Image names compare without regard to
// case; "name.exe" also matches a program named "name", and a trailing "*" matches any rest.
// Exit code: 0 when every named process was ended, 128 when one was not found, 1 on a
// syntax error or a process that could not be ended.

#include <platform/processes.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::string folded(std::string text)
{
    for (char &ch : text) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
}

bool isOption(const std::string &argument, const char *name)
{
    return argument.size() > 1 && (argument[0] == '/' || argument[0] == '-') && folded(argument.substr(1)) == name;
}

bool imageMatches(const std::string &pattern, const std::string &processName)
{
    const std::string wanted = folded(pattern);
    const std::string name = folded(processName);
    if (!wanted.empty() && wanted.back() == '*')
        return name.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    if (wanted == name)
        return true;
    return wanted.size() > 4 && wanted.compare(wanted.size() - 4, 4, ".exe") == 0
           && wanted.substr(0, wanted.size() - 4) == name;
}

int usage()
{
    std::fprintf(stderr, "ERROR: Invalid syntax.\nType \"TASKKILL /?\" for usage.\n");
    return 1;
}

struct Target
{
    int pid;
    std::string image;  // empty when named by id
};

} // namespace

int main(int argc, char *argv[])
{
    bool force = false;
    bool tree = false;
    std::vector<std::string> pidTexts;
    std::vector<std::string> images;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (isOption(argument, "f")) {
            force = true;
        } else if (isOption(argument, "t")) {
            tree = true;
        } else if (isOption(argument, "pid") && i + 1 < argc) {
            pidTexts.push_back(argv[++i]);
        } else if (isOption(argument, "im") && i + 1 < argc) {
            images.push_back(argv[++i]);
        } else if (isOption(argument, "?")) {
            std::printf("TASKKILL [/F] [/T] { /PID processid | /IM imagename }\n");
            return 0;
        } else {
            return usage();
        }
    }
    if (pidTexts.empty() == images.empty())
        return usage();

    int exitCode = 0;
    std::vector<Target> targets;
    for (const std::string &text : pidTexts) {
        char *end = nullptr;
        errno = 0;
        const long pid = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || errno || pid <= 0 || pid > 0x7fffffff || !platform::processExists(static_cast<int>(pid))) {
            std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", text.c_str());
            exitCode = 128;
            continue;
        }
        targets.push_back({static_cast<int>(pid), std::string()});
    }
    if (!images.empty()) {
        std::vector<platform::ProcessEntry> all;
        if (!platform::listProcesses(&all)) {
            std::fprintf(stderr, "ERROR: The process list cannot be read: %s\n", std::strerror(errno));
            return 1;
        }
        const int self = static_cast<int>(::getpid());
        for (const std::string &image : images) {
            bool found = false;
            for (const platform::ProcessEntry &entry : all) {
                if (entry.pid == self || !imageMatches(image, entry.name))
                    continue;
                targets.push_back({entry.pid, entry.name});
                found = true;
            }
            if (!found) {
                std::fprintf(stderr, "ERROR: The process \"%s\" not found.\n", image.c_str());
                exitCode = 128;
            }
        }
    }

    for (const Target &target : targets) {
        if (!platform::processExists(target.pid))
            continue;  // ended with the tree of an earlier target
        const std::vector<int> members = tree ? platform::processTree(target.pid) : std::vector<int>{target.pid};
        int error = 0;
        if (!platform::endProcess(target.pid, tree, force, 10000, &error)) {
            std::fprintf(stderr, "ERROR: The process with PID %d could not be terminated.\nReason: %s\n", target.pid,
                         std::strerror(error));
            exitCode = exitCode ? exitCode : 1;
            continue;
        }
        for (auto it = members.rbegin(); it != members.rend(); ++it) {
            const int pid = *it;
            if (!force)
                std::printf("SUCCESS: Sent termination signal to the process with PID %d.\n", pid);
            else if (pid != target.pid)
                std::printf("SUCCESS: The process with PID %d (child process of PID %d) has been terminated.\n", pid,
                            target.pid);
            else if (!target.image.empty())
                std::printf("SUCCESS: The process \"%s\" with PID %d has been terminated.\n", target.image.c_str(), pid);
            else
                std::printf("SUCCESS: The process with PID %d has been terminated.\n", pid);
        }
    }
    return exitCode;
}
