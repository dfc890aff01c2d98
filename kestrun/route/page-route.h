#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class IPCServer;
class RequestResult;
class VController;

// Decides which controller drives the launcher in this run and owns what lives as long as
// the route: the game IPC server and the current controller. It sends the account and
// risk start-up requests, registers the device id with the risk service, tells the
// controller when that is done, and then asks the service whether the leftover-process
// cleaner is to run.
class PageRoute : public QObject
{
    Q_OBJECT

public:
    // The route's answer from the service for the leftover-process cleaner.
    struct CleanerParameter
    {
        bool abnormalcheck = false;  // whether the cleaner is to run
        int waitreportsecond = -1;   // kill spacing in seconds; 0 or less: the cleaner's default
    };

    enum Route { NoRoute = 0, MainRoute = 1, BackendRoute = 2 };

    explicit PageRoute(QObject *parent = nullptr);
    ~PageRoute() override;

    // Route 2 when the program was started to start the game only ("-skiplauncher"),
    // else route 1.
    void startRoute(bool skipLauncher);
    // Makes the route's controller, wires it and shows it.
    void showPage(int route);
    // Asks the current controller to show its view.
    void showCurrentView();

    int currentRouteNumber() const { return currentRoute; }
    VController *currentController() const { return controller.data(); }
    IPCServer *server() const { return ipcServer; }
    // The cleaner parameter of the last valid answer; none before one arrived.
    std::optional<CleanerParameter> cleanerParameter() const { return m_cleanerParameter; }

    // Reads the parameter answer: successful, key "cleanup_leftover_processes", value a
    // JSON object text. Nothing for anything else.
    static std::optional<CleanerParameter> parseCleanerParameter(const RequestResult &result);

private:
    // Reads the hardware ids off the main thread, then registers the device id.
    void requestDoid(VController *target);
    static void readHardwareIds();
    void getGameconfigParameter();
    void onUserCommonInit(int code, const QByteArray &body);
    void onRiskBizInit(int code, const QByteArray &body);
    static void onDoidReply(int code, const QByteArray &body, const QString &storedDoid, const QString &localDoid,
                            const QPointer<VController> &target);
    void onGameconfigParameter(int code, const QByteArray &body);

    int currentRoute = NoRoute;
    QPointer<VController> controller;
    IPCServer *ipcServer = nullptr;
    std::optional<CleanerParameter> m_cleanerParameter;
};
