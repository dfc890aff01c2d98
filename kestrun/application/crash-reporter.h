#pragma once

// The launcher's own crash reporter. At start-up it is given its options and installs a
// handler for the fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL). On such a signal
// the handler asks the crash callback whether to report; if so it writes a report (the
// options of this run, the signal, the crashing thread's backtrace and the path of the log)
// into "<database path>/reports" (through the directory's handle, never a link), then lets
// the signal end the process as it would have.
// The handler allocates nothing and takes no lock: it only writes text prepared at start-up
// and numbers it formats itself, with open/write/rename.
//
// Reports are sent at the next start (crash-upload.h).

#include <QString>

#include <atomic>

// 1 while crashes are to be reported: set by the start-up, cleared as the launcher quits.
// Relaxed accesses: the flag carries no other data.
extern std::atomic<int> crashReportingActive;

namespace crashReporter {

// Answers, in signal context, whether the crash of this signal is reported. It may only read
// lock-free atomics.
using CrashCallback = bool (*)(int signal);

struct Options
{
    QString dsn;           // "<scheme>://<public key>@<host>[:port]/<project>"
    QString databasePath;  // where reports are kept until they are sent
    QString environment;   // "Prod" or "Test"
    QString release;
    QString attachment;    // the log file sent with a report; empty: none
    QString userIpAddress = QStringLiteral("{{auto}}");
    QString userName;      // the device id
    CrashCallback onCrash = nullptr;
};

// The options of this launcher run, from the current configuration: the address by area,
// the database directory below the data directory, the environment by hostEnv, the launcher
// version, the log and the device id.
Options launcherOptions(const QString &dataDir, const QString &logFile, const QString &deviceId,
                        CrashCallback onCrash);

// Creates the database directory, records the options ("options.json" there) and installs
// the handler, which writes its reports through a handle of the reports directory opened
// now. False when the directory cannot be made, is reached through a link, or the handler
// is not installed; the launcher goes on either way.
bool init(const Options &options);

// Puts back the signal actions that were there before init.
void close();

// Directory of the pending reports below a database path, and the name pattern of a report.
QString reportsDir(const QString &databasePath);
inline const char *reportPattern() { return "*.crash"; }

// Opens the reports directory for reading and writing through its handle, never through a
// link: the database directory and the reports directory are each opened without
// following one. -1 (with errno: ELOOP or ENOTDIR for a link) when either is not a
// directory of its own. The caller closes the descriptor.
int openReportsDir(const QString &databasePath);

} // namespace crashReporter
