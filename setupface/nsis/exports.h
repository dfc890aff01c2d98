/*
 * Declares the plug-in's entry points at global scope through one macro, so that they share the
 * signature of nsis::ExportFunction, and pairs each with its name in a table. A host that links
 * the objects directly can walk the table instead of looking symbols up in a loaded library. A new
 * export needs a declaration here, a row in the table and a name in kExportNames.
 */
#pragma once
// The plug-in's exports (their stack arguments are described in exports.cpp).

#include "plugin-abi.h"

// SETUPFACE_EXPORT brings C linkage, so the symbol is the bare name. The parameters must stay
// identical to ExportFunction, or the table's initialisers no longer compile.
#define SETUPFACE_DECLARE_EXPORT(name) \
    SETUPFACE_EXPORT void name(void *parentWindow, int stringSize, nsis::NsisChar *variables, \
                               nsis::StackEntry **stackTop, nsis::ExtraParams *extra)

SETUPFACE_DECLARE_EXPORT(ShowSetupUI);
SETUPFACE_DECLARE_EXPORT(ShowUninstallUI);
SETUPFACE_DECLARE_EXPORT(BindInstallEventToNsisFunc);
SETUPFACE_DECLARE_EXPORT(BindButtonClickedEventToNsisFunc);
SETUPFACE_DECLARE_EXPORT(BackgroundRun);
SETUPFACE_DECLARE_EXPORT(SetInstallStepDescription);
SETUPFACE_DECLARE_EXPORT(SetUnInstallStepDescription);
SETUPFACE_DECLARE_EXPORT(SetInstallDirectory);
SETUPFACE_DECLARE_EXPORT(GetInstallDirectory);
SETUPFACE_DECLARE_EXPORT(NsisExtractFilesFinished);
SETUPFACE_DECLARE_EXPORT(NsisInstallErrorBox);
SETUPFACE_DECLARE_EXPORT(NsisUnInstallFinished);
SETUPFACE_DECLARE_EXPORT(RemoveFolders);
SETUPFACE_DECLARE_EXPORT(RemoveFile);
SETUPFACE_DECLARE_EXPORT(IsCreateDesktopShortcutEnabled);
SETUPFACE_DECLARE_EXPORT(IsAutoStartupOnBootEnabled);
SETUPFACE_DECLARE_EXPORT(IsAutoStartupOnFinished);
SETUPFACE_DECLARE_EXPORT(DeleteGameResource);
SETUPFACE_DECLARE_EXPORT(GetQ7GameLancherShortcutName);
SETUPFACE_DECLARE_EXPORT(OutputDebugInfo);

namespace nsis {

struct NamedExport
{
    // Points at a string literal, so nothing frees it.
    const char *name;
    ExportFunction function;
};

// The exports with their names, for hosts that link the plug-in's objects.
inline const NamedExport *linkedExports()
{
    static const NamedExport exports[] = {
        {"ShowSetupUI", &::ShowSetupUI},
        {"ShowUninstallUI", &::ShowUninstallUI},
        {"BindInstallEventToNsisFunc", &::BindInstallEventToNsisFunc},
        {"BindButtonClickedEventToNsisFunc", &::BindButtonClickedEventToNsisFunc},
        {"BackgroundRun", &::BackgroundRun},
        {"SetInstallStepDescription", &::SetInstallStepDescription},
        {"SetUnInstallStepDescription", &::SetUnInstallStepDescription},
        {"SetInstallDirectory", &::SetInstallDirectory},
        {"GetInstallDirectory", &::GetInstallDirectory},
        {"NsisExtractFilesFinished", &::NsisExtractFilesFinished},
        {"NsisInstallErrorBox", &::NsisInstallErrorBox},
        {"NsisUnInstallFinished", &::NsisUnInstallFinished},
        {"RemoveFolders", &::RemoveFolders},
        {"RemoveFile", &::RemoveFile},
        {"IsCreateDesktopShortcutEnabled", &::IsCreateDesktopShortcutEnabled},
        {"IsAutoStartupOnBootEnabled", &::IsAutoStartupOnBootEnabled},
        {"IsAutoStartupOnFinished", &::IsAutoStartupOnFinished},
        {"DeleteGameResource", &::DeleteGameResource},
        {"GetQ7GameLancherShortcutName", &::GetQ7GameLancherShortcutName},
        {"OutputDebugInfo", &::OutputDebugInfo},
    };
    // Compares the count alone: a forgotten row stops the build, but a misspelt name or a swapped
    // function does not. The table has no end marker, so kExportCount is also the bound for
    // callers walking the returned pointer.
    static_assert(sizeof(exports) / sizeof(exports[0]) == kExportCount, "one entry per export");
    return exports;
}

} // namespace nsis
