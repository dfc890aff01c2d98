#include "route/page-route.h"

#include "common/Q7CleanThread.h"
#include "common/config/app-config.h"
#include "common/request/doid.h"
#include "common/request/http-helper.h"
#include "common/request/request-result.h"
#include "common/run-in-pool.h"
#include "ipc/ipc-server.h"
#include "route/vcontroller-factory.h"
#include "view/backend-controller.h"
#include "view/main-controller.h"

#include <tallyhub.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

const QString kCleanerKey = QStringLiteral("cleanup_leftover_processes");

bool ccrOf(const RequestResult &result)
{
    return result.data().toObject().value(QStringLiteral("ccr")).toBool(false);
}

} // namespace

PageRoute::PageRoute(QObject *parent)
    : QObject(parent)
{
    ipcServer = new IPCServer(this);
    qRequest::requestUserCommonInit(this, [this](int code, QByteArray body) { onUserCommonInit(code, body); });
    qRequest::requestRiskBizInit(this, [this](int code, QByteArray body) { onRiskBizInit(code, body); });
}

PageRoute::~PageRoute()
{
    qCommon::stopCheckAbnormalProcess();
    if (controller)
        controller->deleteLater();
    // The IPC server goes with the route's children.
}

void PageRoute::onUserCommonInit(int code, const QByteArray &body)
{
    const RequestResult result(code, body);
    if (result.isOk())
        qRequest::resetBffAes(ccrOf(result));
}

void PageRoute::onRiskBizInit(int code, const QByteArray &body)
{
    const RequestResult result(code, body);
    if (result.isOk())
        qRequest::resetRiskAes(ccrOf(result));
}

void PageRoute::startRoute(bool skipLauncher)
{
    showPage(skipLauncher ? BackendRoute : MainRoute);
}

void PageRoute::showPage(int route)
{
    currentRoute = route;
    if (controller)
        controller->deleteLater();

    // The factory lives only while the page is made.
    std::shared_ptr<VControllerFactoryBase> factory;
    if (route == BackendRoute)
        factory = std::make_shared<VControllerFactoryProxy<BackendController>>();
    else
        factory = std::make_shared<VControllerFactoryProxy<MainController>>();
    controller = factory->create();
    factory.reset();

    // The main controller connected its window's first work to this signal in its
    // constructor, so that runs before the parameter request.
    connect(controller.data(), &VController::sigFinishedDoid, this, &PageRoute::getGameconfigParameter);
    requestDoid(controller.data());
    showCurrentView();
}

void PageRoute::showCurrentView()
{
    if (controller)
        emit controller->sigShowView();
}

void PageRoute::requestDoid(VController *target)
{
    // The controller is the receiver: should it be gone before the answer, the answer is
    // dropped with it.
    const QPointer<VController> guarded(target);
    // The request carries the machine's hardware ids, and reading them runs the hardware
    // tools, one child process each. They run on a pool thread, so the window's first
    // frame does not wait for them; the request goes out as soon as they are read.
    qCommon::runInPool(
        this,
        [] {
            readHardwareIds();
            return true;
        },
        [guarded](bool) {
            if (!guarded)
                return;
            const QString storedDoid = qCommon::readDoid();
            const QString localDoid = qCommon::getDoid();
            qRequest::requestDoid(localDoid, guarded, [storedDoid, localDoid, guarded](int code, QByteArray body) {
                onDoidReply(code, body, storedDoid, localDoid, guarded);
            });
        },
        false);
}

void PageRoute::readHardwareIds()
{
    // The telemetry library keeps what it read, so the request reads them again at once.
    tallyhub &telemetry = tallyhub::ins();
    telemetry.vornaDeviceId();
    telemetry.boardId();
    telemetry.machineGuid();
    telemetry.macAddress();
    telemetry.hdSerialNumber();
    telemetry.cpuId();
    telemetry.productId();
}

void PageRoute::onDoidReply(int code, const QByteArray &body, const QString &storedDoid, const QString &localDoid,
                            const QPointer<VController> &target)
{
    // The first successful registration decides the id; later runs keep the stored one.
    // An answer without an id keeps the local one: an empty id would go with every
    // request and event of the run.
    const QString doid = qCommon::settleDoid(storedDoid, localDoid, RequestResult(code, body));
    qRequest::resetDoid(doid);
    tallyhub::ins().report(QStringLiteral("openlauncher"), 0, QString());
    if (target)
        emit target->sigFinishedDoid();
}

void PageRoute::getGameconfigParameter()
{
    qRequest::requestGameconfigParameter(this, [this](int code, QByteArray body) { onGameconfigParameter(code, body); });
}

std::optional<PageRoute::CleanerParameter> PageRoute::parseCleanerParameter(const RequestResult &result)
{
    if (!result.isOk())
        return std::nullopt;
    const QJsonObject parameter = result.data().toObject().value(QStringLiteral("gameConfigParameter")).toObject();
    if (parameter.value(QStringLiteral("key")).toString() != kCleanerKey)
        return std::nullopt;
    // The value is a text that holds JSON; it is read as data only.
    const QJsonDocument document =
        QJsonDocument::fromJson(parameter.value(QStringLiteral("value")).toString().toUtf8());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject value = document.object();
    CleanerParameter cleaner;
    cleaner.abnormalcheck = value.value(QStringLiteral("abnormalcheck")).toBool(false);
    cleaner.waitreportsecond = value.value(QStringLiteral("waitreportsecond")).toInt(-1);
    return cleaner;
}

void PageRoute::onGameconfigParameter(int code, const QByteArray &body)
{
    const std::optional<CleanerParameter> cleaner = parseCleanerParameter(RequestResult(code, body));
    if (!cleaner)
        return;
    qInfo() << "q7 abnormalcheck:" << cleaner->abnormalcheck << "waitreportsecond:" << cleaner->waitreportsecond;
    m_cleanerParameter = cleaner;
    if (cleaner->abnormalcheck)
        qCommon::startCheckAbnormalProcess(cleaner->waitreportsecond);
}
