#pragma once
// What the exports reach of the page on screen. The install and the uninstall window
// implement it as their second base; PluginContext keeps the pointer to this base.
// Every default body does nothing; value operations answer empty text or false.

#include <cstdint>
#include <string>

// Wide text of the page operations (UTF-16 here, as on the installer's stack).
using WideString = std::u16string;

class SetupPageInterface
{
public:
    virtual void reservedOperation(std::int32_t) {}  // slot 0: never called
    virtual void setInstanceMutexName(const WideString &) {}
    virtual void setInstallFolderName(const WideString &) {}
    virtual void setLauncherExeName(const WideString &) {}
    virtual void setRequiredSpace(std::int32_t) {}
    virtual void setInstallDirectory(const WideString &) {}
    virtual WideString installDirectory() { return WideString(); }
    virtual void setInstallStepDescription(const WideString &, std::int32_t) {}
    virtual void setCustomerServiceUrl(const WideString &) {}
    virtual bool isCreateDesktopShortcutEnabled() { return false; }
    virtual bool isAutoStartupOnBootEnabled() { return false; }
    virtual bool isAutoStartupOnFinished() { return false; }
    virtual void extractFilesFinished() {}
    virtual void removeFile(const WideString &) {}
    virtual void removeFolders() {}
    virtual void setUnInstallStepDescription(std::int32_t) {}
    virtual void unInstallFinished() {}
    virtual void installErrorBox() {}
    virtual void setGameDirectory(const WideString &) {}

protected:
    // Pages are owned as widgets, never deleted through this base.
    ~SetupPageInterface() = default;
};
