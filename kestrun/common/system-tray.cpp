#include "system-tray.h"

#include "common/config/app-config.h"
#include "global-signals.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

SystemTray::SystemTray(const QIcon &icon, QObject *parent) : QSystemTrayIcon(icon, parent) {}

SystemTray::~SystemTray()
{
    // The tray goes after the event loop has ended, when a deferred deletion would never
    // run: the menu and the actions (which have no parent) are deleted here.
    setContextMenu(nullptr);
    delete menu;
    delete m_wakeUpAction;
    delete m_exitAction;
}

void SystemTray::setup()
{
    if (menu)
        return;
    setToolTip(qCommon::AppConfig::instance()->appCoreData().appUniqueName);

    m_wakeUpAction = new QAction(QCoreApplication::translate("ui", "Wake Up UI"));
    m_exitAction = new QAction(QCoreApplication::translate("ui", "Exit"));

    connect(this, &QSystemTrayIcon::activated, this, &SystemTray::onActivated);
    connect(m_wakeUpAction, &QAction::triggered, this, &SystemTray::onWakeUp);
    // Quits whatever the settings say about closing to the tray.
    connect(m_exitAction, &QAction::triggered, QCoreApplication::instance(), &QCoreApplication::quit);

    menu = new QMenu();
    menu->addAction(m_wakeUpAction);
    menu->addAction(m_exitAction);
    setContextMenu(menu);
}

void SystemTray::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick)
        emit GlobalSignals::instance()->sigTrayIconActivated(reason);
}

void SystemTray::onWakeUp()
{
    emit GlobalSignals::instance()->sigShowMainWindow();
}
