#pragma once
// The plug-in's process-wide state: the latest call's engine record and parent window,
// the page on screen and the two maps from event names to script functions.
// Created on first use (by the load routine) and never destroyed.

#include "plugin-abi.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

class SetupPageInterface;

class PluginContext
{
public:
    static PluginContext &instance();

    void setExtra(nsis::ExtraParams *extra) { m_extra = extra; }
    void setHwndParent(void *window) { m_hwndParent = window; }
    void setInstanceHandle(void *module) { m_instanceHandle = module; }
    void setCurrentPage(SetupPageInterface *page) { m_currentPage = page; }

    nsis::ExtraParams *extra() const { return m_extra; }
    void *hwndParent() const { return m_hwndParent; }
    void *instanceHandle() const { return m_instanceHandle; }
    SetupPageInterface *currentPage() const { return m_currentPage; }
    // Kept for the record's shape; nothing waits on it or signals it.
    void *eventHandle() const { return nullptr; }

    // Binds an event (or button) name to a script function address, replacing an earlier one.
    void bindInstallEvent(const std::u16string &name, int address);
    void bindButtonClickedEvent(const std::u16string &name, int address);
    // Runs the script function bound to the name on the calling thread and waits for it.
    // False without an engine record or without a binding (exact, case-sensitive name).
    bool triggerInstallEvent(const std::u16string &name);
    bool triggerButtonClickedEvent(const std::u16string &name);
    // Runs the script function with this code index; false without an engine record.
    bool executeFunction(int codeIndex);

private:
    PluginContext() = default;
    bool trigger(const std::map<std::u16string, int> &events, const std::u16string &name);

    // Written by every export, read from the GUI thread and BackgroundRun threads.
    std::atomic<nsis::ExtraParams *> m_extra{nullptr};
    std::atomic<void *> m_hwndParent{nullptr};
    std::atomic<void *> m_instanceHandle{nullptr};
    std::atomic<SetupPageInterface *> m_currentPage{nullptr};

    std::mutex m_eventsMutex;  // held for look-ups only, never while a script function runs
    std::map<std::u16string, int> m_installEvents;
    std::map<std::u16string, int> m_buttonEvents;
};
