#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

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

// The watch of the running game, while the window waits for it to end: every 2000 ms a
// scan for the game's program on the thread pool. A scan still running when the next one
// starts is overtaken; only the newest reports. Stopped by stop(), which also deletes it.
class GameProcessWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 2000;

    // What the watch looks for: the first game executable of the configuration, else the
    // program of the main launch string; empty when the configuration names neither.
    static QStringList watchedPrograms();

    // A watch of the configured game (see watchedPrograms), or none, with a warning, when
    // the configuration names nothing to watch.
    static GameProcessWatch *watchConfiguredGame(QObject *parent);

    // Starts a watch of `programs` (not empty) below the game directory.
    explicit GameProcessWatch(const QStringList &programs, QObject *parent = nullptr);

    // Ends the scans; the watch, its timer and its watcher go on a later turn.
    void stop();

    const QTimer *timer() const { return scanTimer.data(); }
    const QFutureWatcher<bool> *watcher() const { return scanWatcher.data(); }

signals:
    void scanned(bool running);

private:
    void onTick();
    void onScanned();

    QStringList programs;
    QPointer<QTimer> scanTimer;
    QPointer<QFutureWatcher<bool>> scanWatcher;
};
