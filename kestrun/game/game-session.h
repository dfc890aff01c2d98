#pragma once

#include <QString>

// The start of the game's main program, shared by the main window's "Start Game" and the
// start-only route: the program started detached from its launch string (a program and
// an argument list, so no value from outside can add or split arguments), the "rungame"
// event, and on the player's first start the "firstrungame" event, after which the
// first-start flag (Other/firstrun) is cleared once a start has worked.
namespace gameSession {

// The text the events carry when the program could not be started.
QString startFailureText();

// Starts the game and reports the start; whether the program was started.
bool startGame();

// Reports a start that did not happen because the installation is not ready ("rungame"
// with -1 and the reason).
void reportStartRefused(const QString &reason);

} // namespace gameSession
