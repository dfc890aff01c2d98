#pragma once
// The window robot of nsis-host: scenario commands that drive the plug-in's Qt windows
// from a robot thread while ShowSetupUI/ShowUninstallUI block the installer's thread.
// The plug-in and this program share the Qt libraries, so the plug-in's application is
// this process's QApplication; every look and click runs on its GUI thread.
//
//   wait-window                 a plug-in window (not a prompt) is shown
//   click NAME                  clicks the visible widget of that object name in the window
//   prompt BUTTON[+BUTTON]      clicks the buttons of the next modal prompt, in order
//   expect-prompt TEXT          the open modal prompt's text contains TEXT (wait for it)
//   expect-page N               the window's page stack shows page N
//   expect-text NAME TEXT       a visible label or editor of that name shows TEXT
//   expect-enabled NAME 0|1     the visible widget's enabled state
//   screenshot PATH             saves the window (or, when one is open, the prompt) as PNG
//   close-window                a close request from the system (as Alt+F4)
//   wait-hidden                 no plug-in window is shown any more
// Every wait gives up after 30 s.

#include <string>

class Scenario;

void installRobotCommands(Scenario &scenario);
