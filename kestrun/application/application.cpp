#include "application.h"
#include "application/crash-reporter.h"
#include "application/crash-upload.h"
#include "application/start-confirmation.h"

#include "common/config/app-config.h"
#include "common/common-files.h"
#include "common/common-firewall.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/config-loader.h"
#include "common/request/http-helper.h"
#include "common/language-data.h"
#include "common/language-settle.h"
#include "common/local-wait.h"
#include "common/system-tray.h"
#include "common/ui/frameless-quickwindow.h"
#include "application/qml-types.h"
#include "common/ui/ui-setup.h"
#include "game/game-page-model.h"
#include "common/log/logging.h"
#include "common/log/remove-log-thread.h"
#include "route/page-route.h"
#include "update/update-object.h"
#include "view/main-controller.h"
#include "view/main-window-preparation.h"
#include "view/setting-model.h"

#include <platform/file-attributes.h>
#include <platform/named-mutex.h>
#include <platform/registry.h>
#include <platform/system-info.h>
#include <platform/termination.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPixmapCache>
#include <QQuickWindow>
#include <QResource>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

#include <memory>

namespace {

const char kAppIcon[] = ":/appicon/app.ico";
const char kDefaultFontFamily[] = "思源黑体 CN Regular";
const char *const kFontFiles[] = {
    "/resource/font/SourceHanSansCN-Regular.otf", "/resource/font/SourceHanSansCN-Medium.otf",
    "/resource/font/SourceHanSansCN-Bold.otf", "/resource/font/Roboto-Medium.ttf",
    "/resource/font/Roboto-Regular.ttf"};
// How long the log cleanup may still run once the event loop has ended.
constexpr int kLogCleanupWaitMs = 5000;
// How often Qt looks at the network status (see runKestrun): once a day.
constexpr int kNetworkStatusPollMs = 24 * 3600 * 1000;

// Started as the program starts: the clock of the start-up times in the log.
QElapsedTimer &startClock()
{
    static QElapsedTimer clock;
    return clock;
}

QString dataFilePath(const char *name)
{
    return qCommon::dataDirPath() + QLatin1String(name);
}

} // namespace

tallyhub::ChannelInfo channelInfoFromPackage(const PackageChannelInput &input, QString *channelType)
{
    tallyhub::ChannelInfo info;
    info.platid = input.platId;
    info.sdkchannel = input.sdkChannel;
    info.vgameappid = input.clientId;
    info.appid = input.appId;
    info.packagename = input.packageName;
    if (!input.extend.isEmpty()) {
        info.campid = input.extend.value(QStringLiteral("campid")).toVariant().toString();
        info.adplatid = input.extend.value(QStringLiteral("adPlatId")).toVariant().toString();
        if (channelType)
            *channelType = input.extend.value(QStringLiteral("channelType")).toVariant().toString();
    }
    const QStringList parts = input.packageName.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() == 4 && input.packageName.startsWith(input.appUniqueName)
        && input.packageName.endsWith(QLatin1String("setup.exe")))
        info.adtagname = parts.at(2);
    if (info.platid == 43) {
        info.adtagname.clear();
        info.packagename = QStringLiteral("zuzarivirere");
    }
    return info;
}

Application *currentApplication()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    QDir::setCurrent(qCommon::appDirPath());
    // The window is Qt Quick, which keeps its pictures in a cache of its own. Qt's widget
    // pixmap cache would hold only the scaled window and tray icons, and its clean-up timer
    // woke the launcher every 10 to 30 s for minutes after each use, hidden in the tray too.
    QPixmapCache::setCacheLimit(0);
    connect(this, &QCoreApplication::aboutToQuit, this, &Application::onAboutToQuit);
    loadConfig();
}

Application::~Application()
{
    // Where a desktop has a tray, the tray icon and its menu are widgets, and widgets must
    // go before the application object's own destructor has run.
    delete tray;
    tray = nullptr;
    finishLogCleanup();
}

QString Application::language() const
{
    return qCommon::currentLanguage();
}

bool Application::isFakeCloudGame() const
{
    return channelType.toLower() == QLatin1String("fakecloudgame");
}

QString Application::configKey()
{
    return qCommon::builtinConfigKey(QStringLiteral(":/common/launcher.json"));
}

QString Application::currentLogFile()
{
    return qCommon::currentLogFile();
}

void Application::loadConfig()
{
    const qCommon::ConfigDocument document = qCommon::loadConfigDocument(
        qCommon::appDirPath() + QStringLiteral("/channel"), QStringLiteral(":/common/common.json"), configKey());
    if (!document.loaded)
        return;
    qCommon::configDocumentObject() = document.root;
    qCommon::AppConfig::instance()->setAppConfig(document.core, document.game, document.audit);
    qCommon::AppConfig::instance()->initIni();
    qCommon::initGameDir();
    configLoaded = true;
}

void Application::checkSingleInstance(bool alreadyRunning)
{
    if (alreadyRunning)
        notifyRunningInstance();
    else
        startLocalServer();
    m_exitCode = alreadyRunning ? -1 : 0;
}

void Application::startLocalServer()
{
    const QString name = qCommon::AppConfig::instance()->appCoreData().appUniqueName;
    localServer = new QLocalServer(this);
    // Only this user may ask us to show the window.
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(localServer, &QLocalServer::newConnection, this, &Application::onLocalConnection);
    if (!localServer->listen(name) && localServer->serverError() == QAbstractSocket::AddressInUseError) {
        QLocalServer::removeServer(name);
        localServer->listen(name);
    }
}

bool Application::notifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(qCommon::AppConfig::instance()->appCoreData().appUniqueName, QIODevice::ReadWrite);
    if (!socket.waitForConnected(1000))
        return false;
    QTextStream stream(&socket);
    stream << "show";
    stream.flush();
    socket.waitForBytesWritten(30000);
    return true;
}

void Application::onLocalConnection()
{
    while (QLocalSocket *socket = localServer ? localServer->nextPendingConnection() : nullptr) {
        // The word comes with the connection (a second start says "show"); the window's thread
        // never waits for it: a peer that says nothing within a second is dropped.
        auto *silence = new QTimer(socket);
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, socket, [socket] {
            qInfo() << "local connection: nothing said";
            socket->abort();
            socket->deleteLater();
        });
        silence->start(1000);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, silence] {
            silence->stop();
            // One short word is all a peer may say.
            const QString word = QString::fromUtf8(socket->read(64)).simplified().section(QLatin1Char(' '), 0, 0);
            socket->disconnect(this);
            socket->abort();
            socket->deleteLater();
            qInfo() << "local connection:" << word;
            if (word == QLatin1String("show"))
                showCurrentView();
        });
    }
}

void Application::run()
{
    initLog();
    // Before anything else uses the launcher root (this process is the only launcher now):
    // an update ended on its way may have left it without its bootstrapper.
    UpdateObject::restoreInterruptedUpdate();
    SettingModel::removeLeftoverUploadArchives();
    skipLauncher = arguments().contains(QStringLiteral("-skiplauncher"));
    qInfo() << "app version:" << qCommon::launcherVersion();
    qInfo() << "app args:" << arguments();
    qInfo() << "device:" << tallyhub::ins()->vornaDeviceId();
    const QString damagedSettings = qCommon::AppConfig::instance()->damagedSettingsNote();
    if (!damagedSettings.isEmpty())
        qWarning().noquote() << damagedSettings;

    QJsonObject &document = qCommon::configDocumentObject();
    QJsonObject logged = document;
    QJsonObject app = logged.value(QStringLiteral("appConfig")).toObject();
    for (const char *secret : {"appKey", "aesKey", "clientKey"})
        app.remove(QLatin1String(secret));
    logged.insert(QStringLiteral("appConfig"), app);
    qInfo() << "game config:" << QJsonDocument(logged).toJson(QJsonDocument::Compact).constData();
    document = QJsonObject();

    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    if (core.sdkChannel == QLatin1String("90")) {
        qWarning() << "a non-Steam package used the configuration of a Steam channel package.";
        shutdownLog();
        return;
    }

    initSentry();
    fillTelemetryRecords(settlePackageName());
    initUi();

    qCommon::registerUrlProtocol(
        QStringLiteral("CorvexProtocol") + qCommon::md5Hex(core.clientId + core.appId),
        qCommon::bootstrapperPath());

    qCommon::writeRecordFile(dataFilePath("/data.db"), QByteArray::number(applicationPid()));

    startRoute();
    logFirstFrame();

    removeLogThread = new RemoveLogThread(m_logBaseName, this);
    removeLogThread->start(QThread::InheritPriority);

    m_exitCode = qCommon::execApplication();
    finishLogCleanup();
    tallyhub::ins()->stop();
    qInfo() << "Application exit: " << m_exitCode;
    shutdownLog();
}

QString Application::settlePackageName()
{
    const std::string key = qCommon::uninstallKeyPath(qCommon::AppConfig::instance()->appCoreData().appUniqueName);
    const QString path = dataFilePath("/PackageName.db");
    const auto stored = platform::registry::string(key, "PackageName", platform::registry::View::Bits64);
    QString packageName;
    if (stored && !isSanePackageName(qint64(stored->size())))
        qWarning() << "damaged package name in the registry ignored, bytes:" << qint64(stored->size());
    else if (stored)
        packageName = QString::fromStdString(*stored);
    if (packageName.isEmpty()) {
        packageName = readPackageNameFile(path);
        // Also replaces a damaged registry value.
        platform::registry::setString(key, "PackageName", packageName.toStdString(), platform::registry::View::Bits64);
    } else {
        if (qCommon::writeRecordFile(path, packageName.toUtf8())) {
            if (const auto attributes = platform::fileAttributes(path.toStdString()))
                platform::setFileAttributes(path.toStdString(), *attributes | platform::FileAttributeHidden);
        }
    }
    return packageName;
}

bool isSanePackageName(qint64 utf8Bytes)
{
    return utf8Bytes <= kMaxPackageNameBytes;
}

QString readPackageNameFile(const QString &path)
{
    // No more than a package name can hold: a damaged file may be huge, and its content
    // would go with every telemetry event of the run. Nor a FIFO, which would hold up the
    // start for good, nor a link.
    const std::optional<QByteArray> bytes = qCommon::readRecordFile(path, kMaxPackageNameBytes);
    if (!bytes) {
        const QFileInfo info(path);
        if (!info.isSymLink() && info.isFile() && !isSanePackageName(info.size()))
            qWarning() << "damaged package-name file ignored, bytes:" << info.size() << path;
        return QString();
    }
    return QString::fromUtf8(*bytes);
}

void Application::fillTelemetryRecords(const QString &packageName)
{
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    PackageChannelInput input;
    input.packageName = packageName;
    input.appUniqueName = core.appUniqueName;
    input.platId = core.platId;
    input.sdkChannel = core.sdkChannel;
    input.clientId = core.clientId;
    input.appId = core.appId;

    const QString pack = qCommon::appDirPath() + QStringLiteral("/exresource.rcc");
    if (QFileInfo(pack).isFile()) {
        QResource::registerResource(pack);
        QFile extend(QStringLiteral(":/ad/extend.json"));
        if (extend.open(QIODevice::ReadOnly)) {
            input.extend = QJsonDocument::fromJson(extend.readAll()).object();
            qDebug() << "load" << input.extend;
        }
    } else {
        qInfo() << "file not Exist." << pack;
    }
    tallyhub::ins()->resetChannelInfo(channelInfoFromPackage(input, &channelType));
    qCommon::setFakeCloudGameChannel(isFakeCloudGame());

    tallyhub::VersionInfo version;
    version.launcherversion = qCommon::launcherVersion();
    tallyhub::ins()->resetVersionInfo(version);

    tallyhub::HttpInfo http;
    http.host = core.tlogHost.value(core.hostEnv);
    http.clientid = core.clientId;
    http.clientkey = core.clientKey;
    http.lang = m_language;
    tallyhub::ins()->resetInfo(http);
}

void Application::initLog()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QString date = now.toString(QStringLiteral("yyyy-MM-dd"));
    const QString time = now.toString(QStringLiteral("HH:mm:ss"));
    m_logBaseName = QStringLiteral("log-%1-%2-%3")
                        .arg(QString(date).remove(QLatin1Char('-')), QString(time).remove(QLatin1Char(':')))
                        .arg(applicationPid());
    const QString logDir = qCommon::logDirPath();
    const QString logFile = QStringLiteral("%1/%2").arg(logDir, m_logBaseName) + QStringLiteral(".log");
    // At a terminal only what went wrong is shown; a pipe or file (tests, tools) gets
    // every record, as the log file does.
    const bool terminal = platform::debugOutputIsTerminal();
    if (terminal)
        platform::debugOutput(QStringLiteral("kestrun: the log is %1 (enciphered; only warnings and errors are "
                                             "shown here)").arg(QDir::toNativeSeparators(logFile)).toStdString());
    qCommon::initLogging(logFile,
                         qCommon::logSinkKey(),
                         {QStringLiteral("Log file created at: %1 %2").arg(date, time),
                          QStringLiteral("Running on machine: %1").arg(tallyhub::ins()->computerName()),
                          QStringLiteral("Running exe path: %1").arg(qCommon::appDirPath()),
                          QStringLiteral("Log file path: %1").arg(logDir),
                          QStringLiteral("Log line format: [DIEC][yyyy-mm-dd hh:mm:ss.zzz][threadid][file:line] msg")},
                         terminal ? qCommon::DebugOutput::WarningsOnly : qCommon::DebugOutput::AllRecords);
}

void Application::shutdownLog()
{
    qCommon::shutdownLogging();
}

void Application::initSentry()
{
    crashReportingActive.store(1, std::memory_order_relaxed);
    const crashReporter::Options options = crashReporter::launcherOptions(
        qCommon::dataDirPath(), currentLogFile(), tallyhub::ins()->vornaDeviceId(), &Application::onCrashEvent);
    if (options.attachment.isEmpty())
        qInfo() << "attachment log file error, no match.";
    else
        qDebug() << "Sentry add attachment log file: " << options.attachment;
    crashReporter::init(options);  // crash reporting failing to start changes nothing else
    // Reports an earlier run left are sent now, in the background.
    auto *uploader = new CrashReportUploader(options.databasePath, options.dsn, this);
    connect(uploader, &CrashReportUploader::finished, uploader, &QObject::deleteLater);
    uploader->start();
}

bool Application::onCrashEvent(int signal)
{
    Q_UNUSED(signal)
    return crashReportingActive.load(std::memory_order_relaxed) != 0;
}

void Application::initUi()
{
    installCustonFonts();
    qRequest::initConfig();
    // The engine's meta types and the window's QML types, before the window's preparation
    // loads its pages.
    registerMainControllerTypes();
    registerUiTypes();
    // The main window is prepared while the language step waits for the services.
    if (!isSkipLauncher())
        mainWindowPreparation::start(QLatin1String(kAppIcon));
    initLanguage();
    if (!translator)
        translator = new QTranslator(this);
    if (translator->load(LanguageData::qmFile(LanguageData::fromCode(language()))))
        installTranslator(translator);
    else
        qWarning() << "cannot load the catalogue of" << language();
    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    setApplicationName(core.appName);
    m_iconPath = QLatin1String(kAppIcon);
    // Read once, for the windows and the tray.
    const QIcon icon = mainWindowPreparation::applicationIcon(m_iconPath);
    setWindowIcon(icon);
    // Creates the game IPC server and sends the two start-up requests.
    route = new PageRoute(this);
    tray = new SystemTray(icon, this);
    tray->setup();
    tray->show();
    connect(this, &Application::replaceIco, this, &Application::onReplaceIco);
    // The news page's desktop-icon entry replaces the icon of the windows and the tray.
    GamePageModel::setDefaultIconTarget(
        {[this] { return m_iconPath; }, [this](const QString &path) { emit replaceIco(path); }});
    // Every frameless window of the program takes the new icon.
    connect(this, &Application::forceReplaceIco, this, [](const QString &iconPath) {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (auto *frameless = qobject_cast<FramelessQuickWindow *>(window))
                frameless->replaceIcon(iconPath);
        }
    });
}

void Application::installCustonFonts()
{
    for (const char *font : kFontFiles) {
        const int id = QFontDatabase::addApplicationFont(qCommon::appDirPath() + QLatin1String(font));
        qDebug() << "font" << font << QFontDatabase::applicationFontFamilies(id);
    }
    qCommon::installUiFontSubstitutions();
    setFont(QFont(QString::fromUtf8(kDefaultFontFamily)));
}

void Application::initLanguage()
{
    // Mainland editions take Simplified Chinese; others ask the location service first.
    m_language = qCommon::initLanguage();
}

void Application::startRoute()
{
    // Asked to end during the start-up (while the language step waited): no window is made.
    if (route && !qCommon::quitRequested())
        route->startRoute(isSkipLauncher());
}

void Application::logFirstFrame()
{
    // How long a player waits for the window is worth a line in every log.
    auto pending = std::make_shared<QList<QMetaObject::Connection>>();
    for (QWindow *window : topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(window);
        if (!quick)
            continue;
        // frameSwapped comes from the render thread where there is one.
        pending->append(connect(
            quick, &QQuickWindow::frameSwapped, this,
            [pending] {
                if (pending->isEmpty())
                    return;
                for (const QMetaObject::Connection &connection : qAsConst(*pending))
                    disconnect(connection);
                pending->clear();
                qInfo() << "first frame after" << startClock().elapsed() << "ms";
            },
            Qt::QueuedConnection));
    }
}

void Application::showCurrentView()
{
    if (route)
        route->showCurrentView();
}

void Application::onReplaceIco(const QString &iconPath)
{
    m_iconPath = iconPath;
    setWindowIcon(QIcon(iconPath));
    if (tray)
        tray->setIcon(QIcon(iconPath));
    emit forceReplaceIco(iconPath);
}

void Application::onAboutToQuit()
{
    qInfo() << "QApplication::aboutToQuit.";
    crashReportingActive.store(0, std::memory_order_relaxed);
    crashReporter::close();
    // Stops the leftover-process cleaner, schedules the controller for deletion and
    // destroys the IPC server with it.
    if (route) {
        delete route;
        route = nullptr;
    }
    if (localServer) {
        localServer->close();
        localServer->deleteLater();
        localServer = nullptr;
    }
}

void Application::finishLogCleanup()
{
    // The cleanup thread is our child: it must not be running when we are destroyed.
    if (!removeLogThread || !removeLogThread->isRunning())
        return;
    removeLogThread->requestInterruption();
    if (!removeLogThread->wait(kLogCleanupWaitMs))
        qWarning() << "log cleanup still running at exit";
}

int runKestrun(int argc, char *argv[])
{
    startClock().start();
    // Before anything is started that could inherit it.
    startConfirmation::take();
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    qputenv("QML_DISABLE_DISK_CACHE", "true");
    qCommon::installMediaSettings();
    // Qt's network-status polling would wake the launcher every 10 s for as long as it runs,
    // hidden in the tray too. Nothing here reads that status, and Qt sends requests whatever
    // it says, so it is looked at once a day. A value set outside is kept.
    if (!qEnvironmentVariableIsSet("QT_BEARER_POLL_TIMEOUT"))
        qputenv("QT_BEARER_POLL_TIMEOUT", QByteArray::number(kNetworkStatusPollMs));

    auto app = std::make_unique<Application>(argc, argv);
    if (!app->isConfigLoaded()) {
        qWarning() << "read config error.";
        return -1;
    }

    const AppCoreData core = qCommon::AppConfig::instance()->appCoreData();
    bool existed = false;
    const auto mutex = platform::NamedMutex::openOrCreate((core.appId + core.clientId).toStdString(), &existed);
    app->checkSingleInstance(existed);
    if (!existed) {
        // The rules are renewed while the window comes up; a game start or a repair run
        // completes the renewal before it adds its own rules.
        qCommon::startFirewallRenewal(core.appName, QCoreApplication::applicationFilePath(), app.get());
        // A terminal's Ctrl+C or a service manager's stop ends the event loop the normal way.
        QSocketNotifier termination(platform::terminationSignalFd(), QSocketNotifier::Read);
        QObject::connect(&termination, &QSocketNotifier::activated, app.get(), [] {
            platform::acknowledgeTermination();
            qInfo() << "asked to end by a signal";
            qCommon::quitApplication();
        });
        app->run();
        // Left the way it was asked to: a start the bootstrapper still watches was good.
        startConfirmation::reportNormalEnd();
    }
    return app->exitCode();
}
