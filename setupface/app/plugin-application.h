#pragma once
// The plug-in's application inside the installer: ShowSetupUI and ShowUninstallUI make the
// installer's thread a Qt GUI thread for one call, settle configuration, package name,
// telemetry and language, then run the page until its window closes.
//
// The pages come from a PageFactory that the install and uninstall windows register; the
// helpers below are split out so that each rule can be checked without a window.

#include "nsis/setup-page-interface.h"
#include "tallyhub.h"

#include <QJsonObject>
#include <QString>
#include <QtGlobal>

class QApplication;
class QWidget;

namespace setupface {

// Telemetry module and page names of the pages' UI events.
namespace report {
constexpr const char kInstall[] = "install";
constexpr const char kHomePage[] = "homepage";
constexpr const char kInstallingPage[] = "installingpage";
constexpr const char kInstallSuccessPage[] = "installsuccesspage";
constexpr const char kInstallErrorDialog[] = "installerrordialog";
constexpr const char kInstalling[] = "installing";
constexpr const char kFinishInstall[] = "finishinstall";
constexpr const char kOverlayInstallDialog[] = "overlayinstalldialog";
constexpr const char kProtocolDialog[] = "protocoldialog";
constexpr const char kStorageDialog[] = "storagedialog";
constexpr const char kUninstall[] = "uninstall";
constexpr const char kUninstallHome[] = "uninstallhome";
constexpr const char kEndUninstallPage[] = "enduninstallpage";
} // namespace report

// The popped arguments of ShowSetupUI (installer) or ShowUninstallUI.
struct SetupArguments
{
    bool installer = true;
    QString title;
    QString installFolderName;
    QString installDirectory;
    QString customerServiceUrl;
    QString launcherExeName;
    int requiredSpace = 0;
    QString pluginDirectory;
    QString defaultPackageName;
    QString gameDirectory;  // uninstaller only
};

// What set-up settled, handed to the page.
struct SetupState
{
    bool configRead = false;
    bool mainland = true;
    QString uniqueName;
    QString packageName;
    QString instanceMutexName;
    QString catalogue;
    QJsonObject appConfig;
};

// The windows build the pages; ShowSetupUI/ShowUninstallUI run without a page (set-up
// only) while no factory is registered.
class PageFactory
{
public:
    virtual ~PageFactory() = default;
    // The install page for the unique name: the widget to show and its page interface.
    virtual QWidget *createInstallPage(const QString &uniqueName, SetupPageInterface **page) = 0;
    virtual QWidget *createUninstallPage(SetupPageInterface **page) = 0;
};
void setPageFactory(PageFactory *factory);
PageFactory *pageFactory();

// The plug-in directory popped by the latest Show export ("" until then).
QString pluginDirectory();
void setPluginDirectory(const QString &directory);

QString wstringToQString(const WideString &text);
WideString qStringToWString(const QString &text);

// Drops every message; with SETUPFACE_LOG=stderr (a developer's switch) they go to stderr.
void silentMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
// Reads the style sheet, puts the plug-in directory in place of "@PLUGINDIR@", sets the
// result on the application when it is not empty, and returns it.
QString loadPluginStyleSheet(QApplication *app, const QString &resourcePath, const QString &pluginDir);
void registerPluginFonts(QApplication *app, const QString &pluginDir);

// The registry key that holds the package name: the uninstall key of the unique name
// followed directly by "PackageName".
std::string packageNameRegistryKey(const QString &uniqueName);
QString readRegistryPackageName(const QString &uniqueName);
QString readRegistryDoid();
// The registry's name; else the installer's default name or the uninstaller's host file name.
QString resolvePackageName(const QString &registryValue, bool installer, const QString &defaultName,
                           const QString &hostPath);
// The third of exactly four "_" pieces of a name that starts with the unique name and ends
// with "setup.exe"; "" otherwise.
QString adTagName(const QString &packageName, const QString &uniqueName);
tallyhub::ChannelInfo channelInfoFor(const QJsonObject &appConfig, const QString &packageName);
// The data directory shared with the launcher (application data location/../uniqueName).
QString dataDirectory(const QString &uniqueName);
// Writes PackageName.db (UTF-8, no BOM, no line end) and marks it hidden.
bool writePackageNameDb(const QString &dataDir, const QString &packageName);
// The language name handed to telemetry (the catalogue's base name) and the catalogue.
struct LanguageChoice
{
    QString language;
    QString catalogue;
};
LanguageChoice chooseLanguage(bool mainland);
QString catalogueBaseName(const QString &catalogue);

// The running launcher (install flow). The pid that the launcher left in data.db: a
// decimal number above 0 and nothing else, else 0.
int readLauncherPid(const QString &dataDir);
// Whether the launcher is installed in the directory: its file (the launcher file name the
// script gave, "launcher.exe" when that is empty, or that name's file name here) exists.
bool isLauncherInstalledIn(const QString &directory, const QString &launcherExeName);
// Whether the process runs the launcher program of this product: the launcher's image name,
// in a version directory with the bootstrapper beside it (wherever that launcher root is).
bool isLauncherProcess(int pid);
// Ends the launcher process tree (taskkill /F /T /pid N) after checking it once more.
bool endLauncherProcess(int pid);
// Ends every launcher process (taskkill /F /T /im kestrun.exe), as the uninstaller does.
bool endAllLauncherProcesses();

// Steps of set-up that need the application object (configuration to style sheet); the
// telemetry hook is installed only when installTransport is set.
SetupState configureApplication(QApplication *app, const SetupArguments &arguments, bool installTransport = true);
// The whole Show export after its pops: application, set-up, page, event loop, clean-up.
void runSetupApplication(const SetupArguments &arguments);
// Ends the plug-in's application once the page has said its last word (install page).
void quitSetup();
void quitUninstall();

} // namespace setupface
