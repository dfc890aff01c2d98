#pragma once

#include <QObject>

class FramelessQuickWindow;

// Base of the page controllers that the route creates (the main controller and the
// start-only controller). The route talks to whichever controller it made through these
// two signals only.
class VController : public QObject
{
    Q_OBJECT

public:
    explicit VController(QObject *parent = nullptr);
    ~VController() override;

signals:
    // Show the controller's window: restore it when minimised or hidden, raise it and
    // activate it (the frameless window base does this for its controller).
    void sigShowView();
    // The device id is known: the window's first work may start.
    void sigFinishedDoid();
};

// The controller's sigShowView shows the window it made (restored, raised, activated).
void showViewOnRequest(QObject *controller, FramelessQuickWindow *view);
