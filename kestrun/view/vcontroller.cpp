/*
 * Ties a controller's show signal to its window; an object that is no VController, null included,
 * is silently left unconnected.
 */
#include "view/vcontroller.h"

#include "common/ui/frameless-quickwindow.h"

VController::VController(QObject *parent)
    : QObject(parent)
{
}

VController::~VController() = default;

void showViewOnRequest(QObject *controller, FramelessQuickWindow *view)
{
    if (auto *vcontroller = qobject_cast<VController *>(controller))
        QObject::connect(vcontroller, &VController::sigShowView, view, &FramelessQuickWindow::showFromController);
}
