#pragma once

// How a started kestrun tells the bootstrapper that started it how its start goes: through
// a connection whose one end only that kestrun inherits (its handle number is handed over
// in kStartChannelVariable). It belongs to that one start: nothing is written to the disk,
// so a root the player cannot write confirms as well, and no other start can take or fake
// what it says. When the kestrun ends, however it ends, the bootstrapper learns it.

#include <string>

namespace platform {

inline const char *const kStartChannelVariable = "KESTRUN_START_CHANNEL";

enum class StartReport : char {
    Confirmed = 'C',     // the window's page was made without error and drew its first frame
    EndsNormally = 'N',  // the program ends the normal way (the player quit, or its work is done)
};

// The bootstrapper's end.
class StartChannel
{
public:
    StartChannel() = default;
    ~StartChannel();
    StartChannel(const StartChannel &) = delete;
    StartChannel &operator=(const StartChannel &) = delete;

    // Makes the connection; false, with errno in *error, when it cannot be made.
    bool open(int *error = nullptr);
    // The handle the started program inherits (see startDetached), and its text for
    // kStartChannelVariable.
    int childHandle() const { return m_child; }
    std::string childHandleText() const;
    // Once the program was started (or could not be): this process's copy of its end goes,
    // so that the end of the program closes the connection.
    void closeChildHandle();

    enum class Event { Nothing, Confirmed, EndsNormally, Closed };
    // The next report, waiting at most timeoutMs: Nothing when none came in time, Closed
    // when every holder of the other end has closed it (the program ended) or the
    // connection failed. A byte that is no report is skipped.
    Event wait(int timeoutMs);

private:
    int m_own = -1;
    int m_child = -1;
};

// kestrun's end. Takes the handle named by kStartChannelVariable out of the environment
// (programs started later inherit neither the variable nor the handle) and keeps it; a value
// that names no such connection is ignored. Called first thing at start.
void takeStartChannel();
// Whether this run was started with a channel (and has not closed it).
bool hasStartChannel();
// Sends one report; false when there is no channel or the bootstrapper no longer listens.
// Never raises a signal.
bool sendStartReport(StartReport report);
// Closes this run's end.
void closeStartChannel();

} // namespace platform
