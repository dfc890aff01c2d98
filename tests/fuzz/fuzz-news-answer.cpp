// The news page's answer (resource entries) read into the page model's lists.

#include "game/game-page-model.h"

#include "fuzz-support.h"

#include <tallyhub.h>

#include <QGuiApplication>


namespace {
GamePageModel *g_model = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::start<QGuiApplication>(argc, argv);
    // The page reports to telemetry: nothing is sent from here (a sender still posting
    // while the statics go away at exit would crash in Qt's network library).
    tallyhub::ins().stop();
    registerGamePageTypes();
    g_model = new GamePageModel;
    // No request leaves the target; the answer is fed directly.
    g_model->setRequestSender([](QObject *, qRequest::Callback) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    g_model->handleAnswer(200, fuzz::bytesOf(data, size), -1);
    return 0;
}
