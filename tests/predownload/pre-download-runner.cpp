// A launcher stand-in for the restart test: runs one pre-download in its own process,
// accepting the space question, so that the test can kill it half-way.
//
//   pre-download-runner <description url>
//
// It prints "STATE <n>" at every state change and ends with 0 when finished, 1 when the
// pre-download failed, 2 when nothing happened within the limit.

#include "pre-download-fixture.h"

#include "dialog/prompt-pre-download-dialog.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "usage: pre-download-runner <description url>\n");
        return 2;
    }
    preTest::configureRecords();
    registerPreDownloadTypes();
    qCommon::setDiskSpaceProvider([](const QString &, qCommon::DiskSpaceInfo *info) {
        info->freeBytesForCaller = quint64(1) << 40;
        info->totalBytes = quint64(1) << 41;
        return true;
    });

    PreDownload controller;
    QObject::connect(controller.promptDialog, &PromptPreDownloadDialog::showDialogChanged, &controller, [&controller] {
        if (controller.promptDialog->showDialog())
            QTimer::singleShot(0, controller.promptDialog, &PromptPreDownloadDialog::onAccepted);
    });
    QObject::connect(&controller, &PreDownload::currentStateChanged, &app, [&controller] {
        std::printf("STATE %d\n", int(controller.currentState()));
        std::fflush(stdout);
        if (controller.currentState() == PreDownload::Finished)
            QCoreApplication::exit(0);
        else if (controller.currentState() == PreDownload::Failed)
            QCoreApplication::exit(1);
    });
    QTimer::singleShot(120000, &app, [] { QCoreApplication::exit(2); });

    controller.onSyncPreDownloadInfo(true, preTest::gameInfo(app.arguments().at(1), 3));
    controller.onPreBtnClicked();
    return app.exec();
}
