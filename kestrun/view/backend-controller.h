#pragma once

#include "view/vcontroller.h"

// The controller of the start-only route ("-skiplauncher"): no window; on the first turn
// of the event loop it checks the installation, starts the game detached and quits the
// launcher, after a warning box when the game could not be started.
class BackendController : public VController
{
    Q_OBJECT

public:
    explicit BackendController(QObject *parent = nullptr);
    ~BackendController() override;

    // Checks the installation and starts the game's main program detached; whether the
    // game was started. *installed tells whether the installation check passed: a game that
    // is not there (or is another package's) is no failure of the launcher.
    bool setupGame(bool *installed = nullptr);

private slots:
    void onStartTimer();
};
