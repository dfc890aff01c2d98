/*
 * Keeps the bindings from event names to script function addresses and runs the bound functions
 * through the engine record. Binding and triggering may happen on different threads, so one mutex
 * guards both maps, while the engine record is a separate atomic.
 */
#include "plugin-context.h"

PluginContext &PluginContext::instance()
{
    // Never destroyed: script functions and detached threads may use it up to process exit.
    static PluginContext *context = new PluginContext;
    return *context;
}

void PluginContext::bindInstallEvent(const std::u16string &name, int address)
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_installEvents[name] = address;
}

void PluginContext::bindButtonClickedEvent(const std::u16string &name, int address)
{
    std::lock_guard<std::mutex> lock(m_eventsMutex);
    m_buttonEvents[name] = address;
}

bool PluginContext::triggerInstallEvent(const std::u16string &name) { return trigger(m_installEvents, name); }

bool PluginContext::triggerButtonClickedEvent(const std::u16string &name) { return trigger(m_buttonEvents, name); }

bool PluginContext::trigger(const std::map<std::u16string, int> &events, const std::u16string &name)
{
    // Read once, so the null tests and the later call use the same record even if another thread
    // stores a new one.
    nsis::ExtraParams *extra = m_extra;
    if (!extra || !extra->ExecuteCodeSegment)
        return false;
    int address = 0;
    {
        // Released before the call below: std::mutex is not recursive, so a bind made by the
        // script function on this thread would otherwise deadlock.
        std::lock_guard<std::mutex> lock(m_eventsMutex);
        const auto found = events.find(name);
        if (found == events.end())
            return false;
        address = found->second;
    }
    // The script function may call exports (and bind events) before it returns.
    extra->ExecuteCodeSegment(address - 1, nullptr);
    return true;
}

bool PluginContext::executeFunction(int codeIndex)
{
    nsis::ExtraParams *extra = m_extra;
    if (!extra || !extra->ExecuteCodeSegment)
        return false;
    // The index is passed on as it is, whereas trigger subtracts 1 from a bound address: address
    // 41 runs index 40.
    extra->ExecuteCodeSegment(codeIndex, nullptr);
    return true;
}
