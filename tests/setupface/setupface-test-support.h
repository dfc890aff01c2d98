/*
 * Gives the in-process tests one emulated installer, whose export table is filled once, and a page
 * that stores what reaches it. A test calls linkedHost() first, so that the plug-in's context
 * points at the host's extra record, then makes a RecordingPage current and runs exports or script
 * functions against it. Script threads may call the page too, so its directory and its call list
 * share one mutex and are handed out as copies.
 */
#pragma once
// Shared by the in-process tests of the plug-in: the emulated installer with the plug-in's
// exports linked in, and a page that records what the exports hand it.

#include "nsis-host.h"
#include "nsis/exports.h"
#include "nsis/plugin-context.h"
#include "nsis/setup-page-interface.h"

#include <QFile>
#include <QString>

#include <mutex>
#include <thread>

// The host with the linked exports, pointed at by the plug-in's context.
inline NsisHost &linkedHost()
{
    NsisHost &host = NsisHost::instance();
    // One known name marks the whole table as registered, so later calls skip the loop.
    if (!host.hasExport("ShowSetupUI")) {
        const nsis::NamedExport *exports = nsis::linkedExports();
        for (int i = 0; i < nsis::kExportCount; ++i)
            host.useExport(exports[i].name, exports[i].function);
    }
    // Set on every call, not just the first: a test that cleared the record in the context gets it
    // back by calling linkedHost() again.
    PluginContext::instance().setExtra(host.extra());
    return host;
}

class RecordingPage : public SetupPageInterface
{
public:
    struct Call
    {
        QString operation;
        QString text;
        int number = 0;
        std::thread::id thread;
    };

    void setInstallDirectory(const WideString &directory) override
    {
        record("setInstallDirectory", directory, 0);
        // record() locks the same non-recursive mutex, so it has to return before this lock is
        // taken; holding the lock across that call would deadlock.
        std::lock_guard<std::mutex> lock(mutex);
        installDir = directory;
    }
    WideString installDirectory() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        return installDir;
    }
    void setInstallStepDescription(const WideString &text, std::int32_t percent) override
    {
        record("setInstallStepDescription", text, percent);
    }
    void removeFile(const WideString &name) override { record("removeFile", name, 0); }
    bool isAutoStartupOnFinished() override { return autoStartup; }
    bool isCreateDesktopShortcutEnabled() override { return true; }

    std::vector<Call> calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }

    bool autoStartup = true;

private:
    void record(const char *operation, const WideString &text, int number)
    {
        std::lock_guard<std::mutex> lock(mutex);
        recorded.push_back({QString::fromLatin1(operation), QString::fromStdU16String(text), number,
                            std::this_thread::get_id()});
    }
    std::mutex mutex;
    WideString installDir;
    std::vector<Call> recorded;
};

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
