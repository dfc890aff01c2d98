#pragma once

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QSystemTrayIcon>

// The application-wide signal hub: parts that do not know each other (the game IPC server,
// the owners of the game's runs, the main window, the tray icon) talk through its signals.
// All connections are made and all signals emitted on the main thread.
class GlobalSignals : public QObject
{
    Q_OBJECT
public:
    static GlobalSignals *instance();

signals:
    // The tray icon was double-clicked.
    void sigTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    // The tray menu's "Wake Up UI" was chosen.
    void sigShowMainWindow();
    // Start (or restart) watching the listed game executables; immediate: check at once.
    // Every sender passes the flag.
    void sigStartCheckProcess(QStringList list, bool immediate = false);
    void sigStopCheckProcess();
    // Result of a process check: all watched executables run (true) or not.
    void sigProcessExists(bool exists);
    // Content to send to the game peer.
    void sigSendIPC(QJsonObject content);
    // Content received from the game peer (any type but "heartbeat").
    void sigRecvIPC(QJsonObject content);
    // Pause (true) or resume (false) the game's update run.
    void sigPauseUpdate(bool pause);
    // The game peer disconnected.
    void sigReloginByToken();
    // The pre-download state changed; the window re-evaluates its delete-resources entry.
    void sigCheckDelBtn();

private:
    GlobalSignals() = default;
    ~GlobalSignals() override = default;
};

Q_DECLARE_METATYPE(QSystemTrayIcon::ActivationReason)
