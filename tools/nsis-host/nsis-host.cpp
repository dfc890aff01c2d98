/*
 * Plays the engine's side of the plug-in interface inside an ordinary process. Arguments and
 * answers travel through a linked list of string entries: pushString adds to it, invoke hands the
 * plug-in the address of its top, and popString reads what was left there. In the other direction
 * the plug-in calls executeCodeSegment, which runs a function registered with bindScript and logs
 * the run for the counting and waiting methods. m_transaction guards a whole push, call and pop
 * sequence, m_mutex the function table and the logs.
 */
#include "nsis-host.h"

#include "nsis/nsis-stack.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

constexpr int kVariableCount = 25;  // the engine's $0..$9, $R0..$R9 and a few more

} // namespace

NsisHost &NsisHost::instance()
{
    static NsisHost *host = new NsisHost;  // lives as long as the process
    return *host;
}

// Records the constructing thread, which is the one that first calls instance(). mainThread()
// answers with it from then on, so the script's thread has to make that first call.
NsisHost::NsisHost()
    : m_mainThread(std::this_thread::get_id())
{
    m_extra.engineState = nullptr;
    m_extra.ExecuteCodeSegment = &NsisHost::executeCodeSegment;
    m_extra.RegisterPluginCallback = &NsisHost::registerPluginCallback;
}

bool NsisHost::load(const std::string &pluginPath, std::string *error)
{
    // RTLD_NOW makes an unresolved symbol fail here, with a reason from dlerror(), instead of in
    // the middle of a later call.
    void *module = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) {
        if (error)
            *error = dlerror();
        return false;
    }
    for (const char *name : nsis::kExportNames) {
        void *symbol = dlsym(module, name);
        if (!symbol) {
            if (error)
                *error = std::string("missing export ") + name;
            return false;
        }
        m_exports[name] = reinterpret_cast<nsis::ExportFunction>(symbol);
    }
    return true;
}

void NsisHost::useExport(const std::string &name, nsis::ExportFunction function) { m_exports[name] = function; }

bool NsisHost::hasExport(const std::string &name) const { return m_exports.count(name) != 0; }

nsis::ExportFunction NsisHost::exportFunction(const std::string &name) const
{
    const auto found = m_exports.find(name);
    return found == m_exports.end() ? nullptr : found->second;
}

// Text is cut to leave room for the terminator: with a string size of 4, "abcdef" is stored as
// "abc". Entries come from nsisAlloc because popString releases whatever it finds on the list, the
// plug-in's entries included, with nsisFree.
void NsisHost::pushString(const std::string &text)
{
    std::lock_guard<std::recursive_mutex> lock(m_transaction);
    const std::u16string wide = nsis::fromUtf8(text);
    const int size = std::max(m_stringSize, 1);
    auto *entry = static_cast<nsis::StackEntry *>(nsis::nsisAlloc(nsis::stackEntryBytes(size)));
    const std::size_t kept = std::min(wide.size(), static_cast<std::size_t>(size - 1));
    std::copy(wide.begin(), wide.begin() + static_cast<long>(kept), entry->text);
    entry->text[kept] = 0;
    entry->next = m_top;
    m_top = entry;
}

void NsisHost::pushInt(std::int32_t value) { pushString(std::to_string(value)); }

// Gives nothing for an empty stack but an empty string for an entry without characters; clear()
// relies on that difference to go on past empty entries.
std::optional<std::string> NsisHost::popString()
{
    std::lock_guard<std::recursive_mutex> lock(m_transaction);
    if (!m_top)
        return std::nullopt;
    nsis::StackEntry *entry = m_top;
    m_top = entry->next;
    std::u16string text;
    for (int i = 0; i < std::max(m_stringSize, 1) && entry->text[i]; ++i)
        text.push_back(entry->text[i]);
    nsis::nsisFree(entry);
    return nsis::toUtf8(text);
}

std::int32_t NsisHost::popInt()
{
    const auto text = popString();
    return text ? nsis::wideToInt32(nsis::fromUtf8(*text).c_str()) : 0;
}

int NsisHost::depth() const
{
    int count = 0;
    for (const nsis::StackEntry *entry = m_top; entry; entry = entry->next)
        ++count;
    return count;
}

void NsisHost::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_transaction);
    while (popString()) {
    }
}

// The size after the append is the index plus one: the first function sits at index 0 and gets
// address 1. That leaves 0 free to mean no function.
int NsisHost::bindScript(std::function<void()> function, const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_functions.emplace_back(name, std::move(function));
    return static_cast<int>(m_functions.size());
}

void NsisHost::invoke(nsis::ExportFunction function)
{
    // 25 * 1024 = 25600 characters by default. The block is rebuilt only when the string size has
    // changed, so pointers into it stay valid between calls; a new size zeroes the variables and
    // may move them.
    if (m_variables.size() != static_cast<std::size_t>(kVariableCount * std::max(m_stringSize, 1)))
        m_variables.assign(static_cast<std::size_t>(kVariableCount * std::max(m_stringSize, 1)), 0);
    static int parentWindow = 0;  // any non-null value: the plug-in only stores it
    function(&parentWindow, m_stringSize, m_variables.data(), &m_top, &m_extra);
}

std::vector<std::string> NsisHost::call(const std::string &name, const std::vector<std::string> &arguments)
{
    const nsis::ExportFunction function = exportFunction(name);
    if (!function) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back("no export " + name);
        return {};
    }
    const bool blocking = name == "ShowSetupUI" || name == "ShowUninstallUI";
    std::unique_lock<std::recursive_mutex> lock(m_transaction);
    const int before = depth();
    // For {"a", "b"} this pushes "b" first, which leaves "a" on top for the plug-in to pop first.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        pushString(*it);
    // Holding the lock through a blocking export would stop script functions on other threads in
    // their own calls until the window closed.
    if (blocking)
        lock.unlock();
    invoke(function);
    if (blocking)
        return {};
    std::vector<std::string> pushed;
    // What lies above the old depth is the answer: from depth 2, two arguments make 4, and an
    // export that pops both and pushes one result leaves 3, so one entry is returned.
    while (depth() > before)
        pushed.push_back(*popString());
    return pushed;
}

void NsisHost::callRaw(const std::string &name)
{
    const nsis::ExportFunction function = exportFunction(name);
    if (!function) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.push_back("no export " + name);
        return;
    }
    if (name == "ShowSetupUI" || name == "ShowUninstallUI") {
        invoke(function);  // runs the window: other threads call exports meanwhile
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_transaction);
    invoke(function);
}

// Copies the function out under m_mutex and runs it with the mutex released, because the function
// may start another script function, which takes this non-recursive mutex again. The nesting is
// stored before it is raised, so an outermost function gets 0 and one started from inside it on
// the same thread gets 1.
int NsisHost::executeCodeSegment(int codeIndex, void * /*window*/)
{
    NsisHost &host = instance();
    std::function<void()> function;
    {
        std::lock_guard<std::mutex> lock(host.m_mutex);
        Execution execution;
        execution.codeIndex = codeIndex;
        execution.thread = std::this_thread::get_id();
        execution.nesting = host.m_nesting[execution.thread];
        execution.start = std::chrono::steady_clock::now();
        if (codeIndex < 0 || codeIndex >= static_cast<int>(host.m_functions.size())) {
            host.m_errors.push_back("no script function at code index " + std::to_string(codeIndex));
            host.m_executions.push_back(execution);
            return 0;
        }
        execution.name = host.m_functions[static_cast<std::size_t>(codeIndex)].first;
        function = host.m_functions[static_cast<std::size_t>(codeIndex)].second;
        host.m_executions.push_back(execution);
        ++host.m_nesting[execution.thread];
        ++host.m_running;
        host.m_lastStart = execution.start;
    }
    // An exception must not unwind through the plug-in's frames. Catching it also lets the
    // counters below come down, without which the waits would run into their timeouts.
    try {
        function();
    } catch (...) {
        std::lock_guard<std::mutex> lock(host.m_mutex);
        host.m_errors.push_back("script function " + std::to_string(codeIndex) + " raised");
    }
    {
        std::lock_guard<std::mutex> lock(host.m_mutex);
        --host.m_nesting[std::this_thread::get_id()];
        --host.m_running;
    }
    host.m_idle.notify_all();
    return 0;
}

int NsisHost::registerPluginCallback(void * /*module*/, nsis::PluginCallback callback)
{
    NsisHost &host = instance();
    ++host.m_registerCount;
    std::lock_guard<std::mutex> lock(host.m_mutex);
    // A callback registered twice is kept once and gets one unload message, while m_registerCount
    // has counted both calls.
    if (std::find(host.m_callbacks.begin(), host.m_callbacks.end(), callback) == host.m_callbacks.end())
        host.m_callbacks.push_back(callback);
    return 0;
}

std::vector<NsisHost::Execution> NsisHost::executions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_executions;
}

int NsisHost::executionCount(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_executions.begin(), m_executions.end(),
                                          [&name](const Execution &e) { return e.name == name; }));
}

std::vector<std::string> NsisHost::errors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_errors;
}

int NsisHost::sendUnloadMessages()
{
    std::vector<nsis::PluginCallback> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Works on a copy, so that the mutex is free if a callback comes back into the host.
        callbacks = m_callbacks;
    }
    constexpr int kUnloadMessage = 1;
    int nonZero = 0;
    for (nsis::PluginCallback callback : callbacks) {
        if (callback(kUnloadMessage) != 0)
            ++nonZero;
    }
    return nonZero;
}

bool NsisHost::waitIdle(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // The quiet time runs from the last start, not from the end: a run of 200 ms counts as
        // idle as soon as it ends, one of 10 ms only 40 ms later.
        if (m_running == 0 && now - m_lastStart >= std::chrono::milliseconds(50))
            return true;
        if (now >= deadline)
            return false;
        m_idle.wait_for(lock, std::chrono::milliseconds(20));
    }
}

bool NsisHost::waitForRuns(const std::string &name, int count, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        const auto started = std::count_if(m_executions.begin(), m_executions.end(),
                                           [&name](const Execution &e) { return e.name == name; });
        // Runs are logged at their start, so the count alone would include one still going.
        // m_running covers functions of other names too, so a script function that waits here sees
        // itself as running and gets false at the deadline.
        if (started >= count && m_running == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        m_idle.wait_for(lock, std::chrono::milliseconds(20));
    }
}
