#pragma once
// A scenario: a tiny script the installer-host emulator plays against the plug-in.
//
// One command a line; "#" starts a comment line; ${NAME} is replaced by the environment
// variable NAME when the line runs. TEXT is the rest of the line ("" stands for empty text).
//   stringsize N            maximum characters of one stack entry (terminator included)
//   push TEXT | pushint N   push onto the string stack
//   call EXPORT             call an export of the plug-in
//   expect TEXT             pop and compare      expectint N     pop an integer and compare
//   expect-length N         pop and compare the length (UTF-16 units)
//   expect-depth N          the stack holds N entries
//   function NAME ... end   a script function; its lines run when the plug-in calls it
//   bind EVENT FUNCTION     BindInstallEventToNsisFunc with the function's address
//   bindbutton NAME FUNCTION  BindButtonClickedEventToNsisFunc
//   background FUNCTION     BackgroundRun with the function's address
//   wait-runs FUNCTION N    wait (up to 30 s) until the function has run N times
//   expect-runs FUNCTION N  the function has started N times
//   expect-thread FUNCTION main|other   the thread of its latest run
//   mkdir PATH | write PATH TEXT | symlink TARGET LINK
//   write-installed-record GAMEDIR ENTRY... (the launcher's record of installed files, its
//     mark first, one entry a line)
//   expect-exists PATH | expect-missing PATH
//   expect-debug TEXT       the debugger output file ($SETUPFACE_DEBUG_OUTPUT) holds TEXT
//   setenv NAME VALUE | sleep MS
//   expect-no-errors        the host saw no unknown code index or missing export
//   robot FUNCTION          runs the function's lines on a thread of their own (not a
//                           script function): it drives the windows while Show* blocks
//   pop-append PATH         pops a text and appends it and a space to the file
//   expect-file PATH TEXT   the file's content, blanks trimmed, is TEXT
//   return-unless TEXT      pops a text; unless it is TEXT the rest of the function is skipped
//   copy FROM TO            copies a program (made executable), creating TO's directory
//   run PROGRAM             runs the program (no arguments, no shell) and waits up to 30 s
//   wait-exists PATH        waits (up to 30 s) until the path exists
//   shortcut FOLDER TARGET NAME   writes the shortcut NAME (a ".lnk" name, may hold spaces and
//                           "/") to TARGET through the platform's shortcut records; FOLDER is
//                           "programs" (the common Start Menu programs) or "public-desktop"
//   delete-shortcut FOLDER NAME   removes that shortcut (only a file that is a shortcut)
//   expect-shortcut FOLDER TARGET NAME   that shortcut exists and starts TARGET
//   Other commands go to the command handler (the window robot), when one is set.
// At the end the host waits for running script functions and sends the unload messages.

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <ostream>
#include <string>
#include <vector>

class Scenario
{
public:
    // Answers a command the scenario does not know: 1 done, 0 failed (with a message),
    // -1 unknown. The text arrives with ${...} expanded.
    using CommandHandler = std::function<int(const std::string &command, const std::string &rest, std::string *error)>;
    void setCommandHandler(CommandHandler handler) { m_handler = std::move(handler); }

    bool parse(const std::string &text, std::string *error);
    // Plays the scenario; false when any step failed (each failure is written to `log`).
    bool run(std::ostream &log);

private:
    struct Line
    {
        int number = 0;
        std::string command;
        std::string rest;
    };
    bool runLines(const std::vector<Line> &lines);
    bool step(const Line &line);
    bool fail(const Line &line, const std::string &message);
    int address(const std::string &function) const;

    std::vector<Line> m_main;
    std::map<std::string, std::vector<Line>> m_functions;
    std::map<std::string, int> m_addresses;
    CommandHandler m_handler;
    std::vector<std::thread> m_robots;
    std::mutex m_logMutex;
    std::ostream *m_log = nullptr;
    bool m_failed = false;
};
