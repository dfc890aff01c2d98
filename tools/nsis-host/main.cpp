// nsis-host: plays an installer scenario against setupface.so.
//
//   nsis-host [--plugin PATH] SCENARIO
//
// The plug-in is PATH, else $NSIS_HOST_PLUGIN, else setupface.so beside this program.
// SCENARIO_TMP names a fresh directory for the scenario's files (removed at the end).
// Exit code 0 when every step passed, 1 when one failed, 2 when nothing could run.

#include "nsis-host.h"
#include "robot.h"
#include "scenario.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char *argv[])
{
    std::string plugin;
    std::string scenarioPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--plugin" && i + 1 < argc)
            plugin = argv[++i];
        else
            scenarioPath = argument;
    }
    if (scenarioPath.empty()) {
        std::cerr << "usage: nsis-host [--plugin PATH] SCENARIO" << std::endl;
        return 2;
    }
    if (plugin.empty() && std::getenv("NSIS_HOST_PLUGIN"))
        plugin = std::getenv("NSIS_HOST_PLUGIN");
    if (plugin.empty())
        plugin = (fs::read_symlink("/proc/self/exe").parent_path() / "setupface.so").string();

    std::ifstream in(scenarioPath);
    if (!in) {
        std::cerr << "cannot read " << scenarioPath << std::endl;
        return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Scenario scenario;
    installRobotCommands(scenario);
    std::string error;
    if (!scenario.parse(text.str(), &error)) {
        std::cerr << scenarioPath << ": " << error << std::endl;
        return 2;
    }

    std::string tmpTemplate = (fs::temp_directory_path() / "nsis-host-XXXXXX").string();
    if (!mkdtemp(tmpTemplate.data())) {
        std::cerr << "cannot make a temp directory" << std::endl;
        return 2;
    }
    const fs::path tmp = tmpTemplate;
    setenv("SCENARIO_TMP", tmp.c_str(), 1);

    if (!NsisHost::instance().load(plugin, &error)) {
        std::cerr << "cannot load " << plugin << ": " << error << std::endl;
        fs::remove_all(tmp);
        return 2;
    }
    const bool passed = scenario.run(std::cerr);
    std::error_code ignored;
    fs::remove_all(tmp, ignored);
    std::cerr << (passed ? "scenario passed" : "scenario FAILED") << std::endl;
    std::fflush(nullptr);
    // The plug-in's objects are meant to live until the installer process ends; leave
    // without running their destructors, as the installer does when it exits.
    _exit(passed ? 0 : 1);
}
