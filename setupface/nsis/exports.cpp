// The plug-in's exports: the installer script calls them with their arguments on the
// string stack and reads their answers from it. No exception leaves an export.

#include "exports.h"

#include "app/plugin-application.h"
#include "app/plugin-config.h"
#include "common/debug-output.h"
#include "common/game-resource-manager.h"
#include "common/qcommon.h"
#include "nsis-stack.h"
#include "plugin-context.h"
#include "setup-page-interface.h"

#include <QJsonArray>
#include <QtDebug>

#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using nsis::ExtraParams;
using nsis::NsisChar;
using nsis::StackEntry;

namespace {

// Both suffixes are appended to the configured executable name in GetQ7GameLancherShortcutName.
const std::u16string kShortcutSuffixChinese = u" - 快捷方式.lnk";
const std::u16string kShortcutSuffixEnglish = u" - Shortcut.lnk";
// The size counts UTF-16 units with the terminator, so at most 1123 units of text are kept.
constexpr int kDebugLineUnits = 1124;

// Does nothing when called. It is handed to the host in enter(), and its address also serves
// moduleHandle() as a point known to lie inside this module.
std::uintptr_t pluginCallback(int /*message*/) { return 0; }

// The first steps of every export.
void enter(void *parentWindow, int stringSize, NsisChar *variables, StackEntry **stackTop, ExtraParams *extra)
{
    // The context and the stack state are refreshed on each call, because the pointers belong to
    // the call being made. This has to come before the first pop or push: the nsis helpers work on
    // the stack that setStackState names.
    PluginContext &context = PluginContext::instance();
    context.setExtra(extra);
    context.setHwndParent(parentWindow);
    // NSIS keeps a plug-in loaded once it has registered a callback, and the page and the bound
    // functions held in the context have to last from one export to the next. A host that gives no
    // extra parameters, or no such function, just skips the registration.
    if (extra && extra->RegisterPluginCallback)
        extra->RegisterPluginCallback(context.instanceHandle(), pluginCallback);
    nsis::setStackState(stringSize, stackTop, variables);
}

// Null while no window is current, so each caller tests it. The exports take their arguments off
// the stack before the test; without a page they do nothing, yet leave the stack as the script
// expects.
SetupPageInterface *page() { return PluginContext::instance().currentPage(); }

// The stack carries strings, so a yes or no travels as "1" or "0".
void pushBool(bool value) { nsis::pushstring(value ? u"1" : u"0"); }

// Runs the body and turns an exception into a logged warning, after which the export returns
// normally. What the body had already popped or pushed is not undone, so an export that must
// answer even after a failure has to see to that itself, as DeleteGameResource does.
template <typename Body>
void guarded(const char *name, Body body)
{
    try {
        body();
    } catch (const std::exception &error) {
        qWarning() << name << "failed:" << error.what();
    } catch (...) {
        qWarning() << name << "failed";
    }
}

// "[NSIS-UI-Plugin] %s\r\n" into a bounded buffer: cut to fit and always terminated.
void writeDebugLine(const std::u16string &text)
{
    // The prefix takes 17 units and the line ending 2, so a text of up to 1104 units fits whole
    // (17 + 1104 + 2 = 1123). A longer one is cut from the end, and the line ending goes first.
    std::u16string line = u"[NSIS-UI-Plugin] " + text + u"\r\n";
    if (line.size() > static_cast<std::size_t>(kDebugLineUnits - 1))
        line.resize(kDebugLineUnits - 1);
    setupface::debugOutput(line);
}

// Unlike writeDebugLine, this adds no prefix and sets no length limit.
void debugLine(const QString &text) { setupface::debugOutput(text.toStdU16String() + u"\r\n"); }

// Thread body for BackgroundRun. It takes over the heap cell and frees it when the call ends. The
// script's address is one higher than the position that executeFunction is given: 124 runs 123.
// The two Bind exports pass their address on unchanged.
void runInBackground(int *address)
{
    std::unique_ptr<int> cell(address);
    PluginContext::instance().executeFunction(*cell - 1);
}

} // namespace

SETUPFACE_EXPORT void ShowSetupUI(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                  ExtraParams *extra)
{
    guarded("ShowSetupUI", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // Set before the arguments are read, so Qt messages from here on go to this handler. It
        // applies to the whole process and is not put back afterwards, so the warnings of later
        // exports go through it too.
        qInstallMessageHandler(setupface::silentMessageHandler);
        setupface::SetupArguments arguments;
        arguments.installer = true;
        // The order of these pops is the contract with the script: the top of the stack is the
        // title, and each line takes the next argument. Moving or dropping a line shifts every
        // value after it. requiredSpace is the one read as a number.
        arguments.title = QString::fromStdU16String(nsis::popText());
        arguments.installFolderName = QString::fromStdU16String(nsis::popText());
        arguments.installDirectory = QString::fromStdU16String(nsis::popText());
        arguments.customerServiceUrl = QString::fromStdU16String(nsis::popText());
        arguments.launcherExeName = QString::fromStdU16String(nsis::popText());
        arguments.requiredSpace = nsis::popint();
        arguments.pluginDirectory = QString::fromStdU16String(nsis::popText());
        arguments.defaultPackageName = QString::fromStdU16String(nsis::popText());
        debugLine(arguments.installDirectory);
        setupface::runSetupApplication(arguments);
    });
}

SETUPFACE_EXPORT void ShowUninstallUI(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                      ExtraParams *extra)
{
    guarded("ShowUninstallUI", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        qInstallMessageHandler(setupface::silentMessageHandler);
        setupface::SetupArguments arguments;
        // This flag tells runSetupApplication which of the two windows is wanted; both exports
        // share that entry point.
        arguments.installer = false;
        arguments.title = QString::fromStdU16String(nsis::popText());
        arguments.pluginDirectory = QString::fromStdU16String(nsis::popText());
        // The value still has to come off the stack, or the two pops below would each read one
        // argument too early.
        nsis::popText();  // not used
        arguments.gameDirectory = QString::fromStdU16String(nsis::popText());
        arguments.installDirectory = QString::fromStdU16String(nsis::popText());
        setupface::runSetupApplication(arguments);
    });
}

SETUPFACE_EXPORT void BindInstallEventToNsisFunc(void *hwnd, int stringSize, NsisChar *variables,
                                                 StackEntry **stackTop, ExtraParams *extra)
{
    guarded("BindInstallEventToNsisFunc", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // The name lies above the address on the stack. The binding goes to the context and not to
        // a page, so the script can bind its functions before a window exists.
        const std::u16string name = nsis::popText();
        const int address = nsis::popint();
        PluginContext::instance().bindInstallEvent(name, address);
    });
}

SETUPFACE_EXPORT void BindButtonClickedEventToNsisFunc(void *hwnd, int stringSize, NsisChar *variables,
                                                       StackEntry **stackTop, ExtraParams *extra)
{
    guarded("BindButtonClickedEventToNsisFunc", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // Same argument order as BindInstallEventToNsisFunc, but stored through a separate call,
        // so button clicks and install events are bound apart.
        const std::u16string name = nsis::popText();
        const int address = nsis::popint();
        PluginContext::instance().bindButtonClickedEvent(name, address);
    });
}

SETUPFACE_EXPORT void BackgroundRun(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                    ExtraParams *extra)
{
    guarded("BackgroundRun", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // The address goes on the heap because the detached thread can outlive this call and its
        // stack frame. Until release() the cell belongs to this function, so it is freed here if
        // the thread cannot start. release() only forgets the pointer and never reads the int, so
        // it does not matter if the thread has already finished and freed it.
        auto cell = std::make_unique<int>(nsis::popint());
        try {
            std::thread(runInBackground, cell.get()).detach();
            cell.release();  // the thread owns it now
        } catch (const std::system_error &error) {
            qWarning() << "BackgroundRun: no thread could be started:" << error.what();
        }
    });
}

SETUPFACE_EXPORT void SetInstallStepDescription(void *hwnd, int stringSize, NsisChar *variables,
                                                StackEntry **stackTop, ExtraParams *extra)
{
    guarded("SetInstallStepDescription", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        const std::u16string description = nsis::popText();
        // Popped before the page is looked up, so both arguments leave the stack even when there
        // is no window.
        const int percent = nsis::popint();
        if (SetupPageInterface *current = page())
            current->setInstallStepDescription(description, percent);
    });
}

SETUPFACE_EXPORT void SetUnInstallStepDescription(void *hwnd, int stringSize, NsisChar *variables,
                                                  StackEntry **stackTop, ExtraParams *extra)
{
    guarded("SetUnInstallStepDescription", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // The uninstaller passes a percentage alone, with no description text before it.
        const int percent = nsis::popint();
        if (SetupPageInterface *current = page())
            current->setUnInstallStepDescription(percent);
    });
}

SETUPFACE_EXPORT void SetInstallDirectory(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                          ExtraParams *extra)
{
    guarded("SetInstallDirectory", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        const std::u16string directory = nsis::popText();
        if (SetupPageInterface *current = page())
            current->setInstallDirectory(directory);
    });
}

SETUPFACE_EXPORT void GetInstallDirectory(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                          ExtraParams *extra)
{
    guarded("GetInstallDirectory", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        SetupPageInterface *current = page();
        // Without a page an empty string is pushed, so that the script's next pop does not take an
        // unrelated entry.
        nsis::pushstring(current ? current->installDirectory() : std::u16string());
    });
}

SETUPFACE_EXPORT void NsisExtractFilesFinished(void *hwnd, int stringSize, NsisChar *variables,
                                               StackEntry **stackTop, ExtraParams *extra)
{
    guarded("NsisExtractFilesFinished", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        if (SetupPageInterface *current = page())
            current->extractFilesFinished();
    });
}

SETUPFACE_EXPORT void NsisInstallErrorBox(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                          ExtraParams *extra)
{
    guarded("NsisInstallErrorBox", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        if (SetupPageInterface *current = page())
            current->installErrorBox();
    });
}

SETUPFACE_EXPORT void NsisUnInstallFinished(void *hwnd, int stringSize, NsisChar *variables,
                                            StackEntry **stackTop, ExtraParams *extra)
{
    guarded("NsisUnInstallFinished", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        if (SetupPageInterface *current = page())
            current->unInstallFinished();
    });
}

SETUPFACE_EXPORT void RemoveFolders(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                    ExtraParams *extra)
{
    guarded("RemoveFolders", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        if (SetupPageInterface *current = page())
            current->removeFolders();
    });
}

SETUPFACE_EXPORT void RemoveFile(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                 ExtraParams *extra)
{
    guarded("RemoveFile", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        bool cut = false;
        // popText reports through the flag whether the name exceeded the limit; the name alone
        // would not show it.
        const std::u16string name = nsis::popText(nsis::kTextArgumentUnits, &cut);
        // A cut name could name another file (or a parent directory): never remove by it.
        if (cut) {
            qWarning() << "RemoveFile: the file name is too long; nothing removed";
            // Leaves only the lambda. The argument is already off the stack, and this export gives
            // no answer to the script.
            return;
        }
        if (SetupPageInterface *current = page())
            current->removeFile(name);
    });
}

SETUPFACE_EXPORT void IsCreateDesktopShortcutEnabled(void *hwnd, int stringSize, NsisChar *variables,
                                                     StackEntry **stackTop, ExtraParams *extra)
{
    guarded("IsCreateDesktopShortcutEnabled", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        SetupPageInterface *current = page();
        // The test for a page comes first, so without a window the answer is "0". The install
        // window answers "1" at all times.
        pushBool(current && current->isCreateDesktopShortcutEnabled());
    });
}

SETUPFACE_EXPORT void IsAutoStartupOnBootEnabled(void *hwnd, int stringSize, NsisChar *variables,
                                                 StackEntry **stackTop, ExtraParams *extra)
{
    guarded("IsAutoStartupOnBootEnabled", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        SetupPageInterface *current = page();
        // For the install window this is "0" at all times.
        pushBool(current && current->isAutoStartupOnBootEnabled());
    });
}

SETUPFACE_EXPORT void IsAutoStartupOnFinished(void *hwnd, int stringSize, NsisChar *variables,
                                              StackEntry **stackTop, ExtraParams *extra)
{
    guarded("IsAutoStartupOnFinished", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        SetupPageInterface *current = page();
        // The install window answers from its atomic m_runNow flag, which starts false, so the
        // script reads "0" until that flag is set.
        pushBool(current && current->isAutoStartupOnFinished());
    });
}

namespace {

// Returns true only when DeleteGameResource reports success. The checks run in a fixed order, the
// enabled switch, then the cut path, then the configuration, and the first that fails ends the
// call before anything is deleted.
bool deleteGameResource(const std::u16string &gameDirectory, bool cut)
{
    // Logged ahead of the checks, so the trace shows which directory was asked for even when the
    // request is refused.
    if (!gameDirectory.empty())
        debugLine(QString::fromStdU16String(gameDirectory));
    if (!GameResourceManager::instance().isDeleteEnabled())
        return false;
    const QString directory = QString::fromStdU16String(gameDirectory);
    // A cut path may name a parent of the game directory.
    if (cut) {
        debugLine(QStringLiteral("refusing to delete game resource: ") + directory + QStringLiteral(" is cut short"));
        return false;
    }
    QJsonObject config;
    if (!setupface::readPluginConfig(&config))
        return false;
    // Qt's JSON getters do not fail on a missing key or a wrong type: they give an empty object,
    // string or array, and those values are passed on as they are.
    const QJsonObject game = config.value(QStringLiteral("gameConfig")).toObject();
    const QString acePath = game.value(QStringLiteral("aceRelativePath")).toString();
    debugLine(acePath);
    const QStringList keepList = qCommon::jsonArrayToStringList(game.value(QStringLiteral("reserveRelativePaths")).toArray());
    for (const QString &keep : keepList)
        debugLine(keep);
    // Receives the reason for a failed deletion, which goes to the debug output; the script itself
    // only learns "0".
    QString why;
    if (!GameResourceManager::instance().DeleteGameResource(directory, keepList, acePath, &why)) {
        debugLine(why);
        return false;
    }
    debugLine(QStringLiteral("delete game resource finished."));
    return true;
}

} // namespace

SETUPFACE_EXPORT void DeleteGameResource(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                         ExtraParams *extra)
{
    // Declared outside the lambda so that it survives an exception. The script expects one answer:
    // if reading the configuration throws, for example, guarded() logs it, the flag is still
    // false, and the last lines push "0".
    bool pushed = false;
    guarded("DeleteGameResource", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        bool cut = false;
        const std::u16string directory = nsis::popText(nsis::kTextArgumentUnits, &cut);
        const bool removed = deleteGameResource(directory, cut);
        pushBool(removed);
        // Set only once the answer is on the stack, so the fallback below does not add a second
        // one.
        pushed = true;
    });
    if (!pushed)
        pushBool(false);
}

SETUPFACE_EXPORT void GetQ7GameLancherShortcutName(void *hwnd, int stringSize, NsisChar *variables,
                                                   StackEntry **stackTop, ExtraParams *extra)
{
    guarded("GetQ7GameLancherShortcutName", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        QJsonObject config;
        // Both names stay empty when the configuration cannot be read, but they are still pushed,
        // so the script can pop twice in either case.
        std::u16string chinese;
        std::u16string english;
        if (setupface::readPluginConfig(&config)) {
            const QString mainExe = config.value(QStringLiteral("gameConfig")).toObject()
                                        .value(QStringLiteral("mainExeRelativePath")).toString();
            // Keeps what comes before the first '@', or the whole value if there is none:
            // "play.exe@x" gives "play.exe - Shortcut.lnk". split() returns at least one element
            // even for an empty string, so first() has something to return.
            const std::u16string name = mainExe.split(QLatin1Char('@')).first().toStdU16String();
            chinese = name + kShortcutSuffixChinese;
            english = name + kShortcutSuffixEnglish;
        }
        nsis::pushstring(chinese);
        nsis::pushstring(english);  // the script's first pop gives the English form
    });
}

SETUPFACE_EXPORT void OutputDebugInfo(void *hwnd, int stringSize, NsisChar *variables, StackEntry **stackTop,
                                      ExtraParams *extra)
{
    guarded("OutputDebugInfo", [&] {
        enter(hwnd, stringSize, variables, stackTop, extra);
        // The text is limited twice: here as it is popped, and again in writeDebugLine once the
        // prefix and line ending are added.
        writeDebugLine(nsis::popText(nsis::kDebugTextUnits));
    });
}

// The load routine: the context exists from the start and knows the module's handle.
namespace {

// Asks the dynamic loader which module contains pluginCallback and returns that module's base
// address. dladdr returns 0 on failure, and the handle is then null.
void *moduleHandle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&pluginCallback), &info) != 0)
        return info.dli_fbase;
    return nullptr;
}

// Runs while the module is being loaded, before the host can call an export, so enter() already
// finds the handle when it registers the callback.
__attribute__((constructor)) void pluginAttach() { PluginContext::instance().setInstanceHandle(moduleHandle()); }
// Runs at unload and clears the handle, since the base address means nothing once the module is
// gone.
__attribute__((destructor)) void pluginDetach() { PluginContext::instance().setInstanceHandle(nullptr); }

} // namespace
