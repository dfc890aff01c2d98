#pragma once

#include <tallyhub.h>

#include <QApplication>
#include <QPointer>

class QLocalServer;
class QTranslator;
class PageRoute;
class SystemTray;
class RemoveLogThread;

// Channel information derived from the package name and the resource pack.
struct PackageChannelInput
{
    QString packageName;
    QString appUniqueName;
    int platId = 0;
    QString sdkChannel;
    QString clientId;
    QString appId;
    QJsonObject extend;   // ":/ad/extend.json" of the resource pack; empty without one
};
tallyhub::ChannelInfo channelInfoFromPackage(const PackageChannelInput &input, QString *channelType = nullptr);

// A package name is a file name of the installer: anything longer is damaged data (a
// damaged file once made a start take minutes, and the registry kept the value).
constexpr qint64 kMaxPackageNameBytes = 512;
bool isSanePackageName(qint64 utf8Bytes);
// The content of the package-name file as UTF-8; empty when it cannot be read or is
// longer than a package name can be (logged).
QString readPackageNameFile(const QString &path);

class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool isConfigLoaded() const { return configLoaded; }
    int exitCode() const { return m_exitCode; }
    QString language() const;
    QString logBaseName() const { return m_logBaseName; }
    QString iconPath() const { return m_iconPath; }
    bool isSkipLauncher() const { return skipLauncher; }
    bool isFakeCloudGame() const;

    // A second instance (another process holds the named mutex) hands "show" to the first.
    void checkSingleInstance(bool alreadyRunning);
    void run();

    static QString configKey();
    static QString currentLogFile();
    // The crash reporter's callback, in signal context: report only while the flag is set.
    static bool onCrashEvent(int signal);

signals:
    void replaceIco(const QString &iconPath);
    void forceReplaceIco(const QString &iconPath);

private slots:
    void onLocalConnection();
    void onReplaceIco(const QString &iconPath);
    void onAboutToQuit();

private:
    void loadConfig();
    void startLocalServer();
    bool notifyRunningInstance();
    void initLog();
    void shutdownLog();
    void initSentry();
    void initUi();
    void installCustonFonts();
    void initLanguage();
    QString settlePackageName();
    void fillTelemetryRecords(const QString &packageName);
    void startRoute();
    void logFirstFrame();
    void finishLogCleanup();
    void showCurrentView();

    SystemTray *tray = nullptr;
    PageRoute *route = nullptr;
    QLocalServer *localServer = nullptr;
    QTranslator *translator = nullptr;
    QString m_language = QStringLiteral("en");
    QString m_logBaseName;
    QString channelType;
    QString m_iconPath;
    int m_exitCode = 0;
    bool configLoaded = false;
    bool skipLauncher = false;
    QPointer<RemoveLogThread> removeLogThread;
};

// The running application; null when the process runs no Application (tests).
Application *currentApplication();

// The program: everything main() does.
int runKestrun(int argc, char *argv[]);
