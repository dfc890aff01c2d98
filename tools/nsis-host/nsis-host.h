#pragma once
// The installer engine's stand-in: loads setupface.so, owns the string stack, the
// variables and the script's function table, calls the exports by name and runs script
// functions when the plug-in asks (ExecuteCodeSegment). Plain C++, no Qt.
//
// One host per process (the engine's callbacks are plain functions): NsisHost::instance().
// Its stack, variables and extra record live as long as the process, since the plug-in
// keeps pointers to them from the latest call and uses them from other threads.

#include "nsis/plugin-abi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NsisHost
{
public:
    static NsisHost &instance();

    // dlopen (never closed) and resolve every export; false with a reason when one is missing.
    bool load(const std::string &pluginPath, std::string *error = nullptr);
    // Uses exports linked into this process instead (the plug-in's objects in a test).
    void useExport(const std::string &name, nsis::ExportFunction function);
    bool hasExport(const std::string &name) const;

    // The maximum characters of one entry, terminator included (default 1024).
    void setStringSize(int size) { m_stringSize = size; }
    int stringSize() const { return m_stringSize; }

    // String stack (UTF-8 at this side).
    void pushString(const std::string &text);
    void pushInt(std::int32_t value);
    std::optional<std::string> popString();
    std::int32_t popInt();
    int depth() const;
    void clear();

    // Script function table: bindScript gives the function's address (its index + 1), the
    // integer a script passes to the plug-in.
    int bindScript(std::function<void()> function, const std::string &name = std::string());

    // Calls an export with its arguments in pop order (the first one is popped first) and
    // returns what it pushed, in pop order. Push, call and pop happen under one lock that
    // models the single-threaded script; the Show exports run outside it, since script
    // functions on other threads call exports while they run.
    std::vector<std::string> call(const std::string &name, const std::vector<std::string> &arguments = {});
    // Calls an export without touching the stack (under the same lock, but for the Show
    // exports). A script function on another thread may still call exports between this
    // call and the pops that read its answer.
    void callRaw(const std::string &name);

    struct Execution
    {
        int codeIndex = 0;
        std::string name;
        std::thread::id thread;
        int nesting = 0;  // script functions already running on that thread
        std::chrono::steady_clock::time_point start;
    };
    std::vector<Execution> executions() const;
    int executionCount(const std::string &name) const;
    std::vector<std::string> errors() const;
    int registerCallbackCount() const { return m_registerCount; }
    // Sends an unload message to every registered callback; the number of non-zero answers.
    int sendUnloadMessages();
    // Waits until no script function runs and none was started in the last 50 ms.
    bool waitIdle(int timeoutMs);
    // Waits until the named script function has run (and ended) at least `count` times.
    bool waitForRuns(const std::string &name, int count, int timeoutMs);

    nsis::ExtraParams *extra() { return &m_extra; }
    nsis::StackEntry **stackTop() { return &m_top; }
    std::thread::id mainThread() const { return m_mainThread; }

private:
    NsisHost();
    static int executeCodeSegment(int codeIndex, void *window);
    static int registerPluginCallback(void *module, nsis::PluginCallback callback);
    nsis::ExportFunction exportFunction(const std::string &name) const;
    void invoke(nsis::ExportFunction function);

    int m_stringSize = 1024;
    nsis::StackEntry *m_top = nullptr;
    std::vector<nsis::NsisChar> m_variables;
    nsis::ExtraParams m_extra{};
    std::map<std::string, nsis::ExportFunction> m_exports;
    std::recursive_mutex m_transaction;
    std::thread::id m_mainThread;

    mutable std::mutex m_mutex;  // guards what follows
    std::condition_variable m_idle;
    std::vector<std::pair<std::string, std::function<void()>>> m_functions;
    std::vector<Execution> m_executions;
    std::vector<std::string> m_errors;
    std::vector<nsis::PluginCallback> m_callbacks;
    std::map<std::thread::id, int> m_nesting;
    int m_running = 0;
    std::chrono::steady_clock::time_point m_lastStart;
    std::atomic<int> m_registerCount{0};
};
