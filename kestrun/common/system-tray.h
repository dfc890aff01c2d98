#pragma once

#include <QSystemTrayIcon>

class QAction;
class QMenu;

// The launcher's notification-area icon and its menu ("Wake Up UI", "Exit"). It turns the
// user's tray actions into hub signals and into the application's quit.
class SystemTray : public QSystemTrayIcon
{
    Q_OBJECT
public:
    SystemTray(const QIcon &icon, QObject *parent = nullptr);
    ~SystemTray() override;

    // Tooltip, actions with their texts translated now, handlers and the context menu.
    // The caller shows the icon afterwards.
    void setup();

    QMenu *menu = nullptr;

public slots:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void onWakeUp();

private:
    QAction *m_wakeUpAction = nullptr;
    QAction *m_exitAction = nullptr;
};
