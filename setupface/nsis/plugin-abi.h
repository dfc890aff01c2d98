#pragma once
// The calling form between the installer engine and its plug-ins, as this plug-in and the
// installer-host emulator (tools/nsis-host) both use it. Plain C++, no Qt.
//
// Text on the string stack is UTF-16. A stack entry is a link to the next entry followed by
// the text; each entry has room for `stringSize` characters, terminator included. Entries
// are allocated and freed with nsisAlloc/nsisFree on both sides, so an entry pushed by one
// side may be popped and freed by the other.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace nsis {

using NsisChar = char16_t;

struct StackEntry
{
    StackEntry *next;
    NsisChar text[1];  // really `stringSize` characters
};

// Bytes of one entry with room for `stringSize` characters.
inline std::size_t stackEntryBytes(int stringSize)
{
    return offsetof(StackEntry, text) + static_cast<std::size_t>(stringSize > 1 ? stringSize : 1) * sizeof(NsisChar);
}

// The allocator the engine and the plug-in share: zeroed memory.
inline void *nsisAlloc(std::size_t bytes) { return std::calloc(1, bytes); }
inline void nsisFree(void *memory) { std::free(memory); }

// Answers the engine's messages (unload notices); registered by every export.
using PluginCallback = std::uintptr_t (*)(int message);

// The extra parameters the engine hands to every export. Only the two functions named
// here are used; the leading member is engine state the plug-in never touches.
struct ExtraParams
{
    void *engineState;
    // Runs the script function with this code index (its address - 1) on the calling
    // thread and returns when it has ended; `window` is unused (null).
    int (*ExecuteCodeSegment)(int codeIndex, void *window);
    // Keeps the plug-in loaded until the installer ends and routes messages to `callback`.
    int (*RegisterPluginCallback)(void *module, PluginCallback callback);
};

// One export: parent window, string size, variables block, stack top, extra parameters.
using ExportFunction = void (*)(void *parentWindow, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                ExtraParams *extra);

// The plug-in's exports, by their exact names (the misspelt one included).
constexpr const char *kExportNames[] = {
    "ShowSetupUI",
    "ShowUninstallUI",
    "BindInstallEventToNsisFunc",
    "BindButtonClickedEventToNsisFunc",
    "BackgroundRun",
    "SetInstallStepDescription",
    "SetUnInstallStepDescription",
    "SetInstallDirectory",
    "GetInstallDirectory",
    "NsisExtractFilesFinished",
    "NsisInstallErrorBox",
    "NsisUnInstallFinished",
    "RemoveFolders",
    "RemoveFile",
    "IsCreateDesktopShortcutEnabled",
    "IsAutoStartupOnBootEnabled",
    "IsAutoStartupOnFinished",
    "DeleteGameResource",
    "GetQ7GameLancherShortcutName",
    "OutputDebugInfo",
};
constexpr int kExportCount = sizeof(kExportNames) / sizeof(kExportNames[0]);

} // namespace nsis

// Marks the exports; everything else in the plug-in stays hidden.
#define SETUPFACE_EXPORT extern "C" __attribute__((visibility("default")))
