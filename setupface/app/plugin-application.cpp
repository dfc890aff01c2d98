/*
 * Runs the Qt side of the installer and uninstaller plug-in, from start-up to the end of its event
 * loop. It reads the plug-in configuration, derives the package name, language and telemetry
 * settings from it, dresses the application, and shows the page that the registered factory
 * creates. The plug-in directory and the page factory are process-wide, so both must be set before
 * the code that uses them runs. Further helpers find and end a running launcher, checking a
 * process by its image path before it is killed by pid.
 */
#include "plugin-application.h"

#include "app/curl-report-poster.h"
#include "app/plugin-config.h"
#include "app/ui-catalogue.h"
#include "common/debug-output.h"
#include "common/language-data.h"
#include "common/qcommon.h"
#include "nsis/plugin-context.h"

#include <platform/file-attributes.h>
#include <platform/outside-tools.h>
#include <platform/processes.h>
#include <platform/program-names.h>
#include <platform/registry.h>
#include <platform/state-root.h>
#include <platform/version-order.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QJsonArray>
#include <QMutex>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTranslator>
#include <QWidget>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace setupface {

namespace {

const char kUninstallKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kDeviceKeyName[] = "VornaCorvex";
const char kMainlandArea[] = "CN";
constexpr int kMainlandPlatId = 43;
const char kMainlandPackageName[] = "zuzarivirere";
// Must match a family in the substitution lists of registerPluginFonts, or the application font
// has no fallback when its file is missing.
const char kDefaultFontFamily[] = "Source Han Sans CN Regular";
const char *const kFontFiles[] = {"SourceHanSansCN-Bold.otf", "SourceHanSansCN-Medium.otf",
                                  "SourceHanSansCN-Regular.otf", "Roboto-Regular.ttf", "Roboto-Medium.ttf"};

// Guards g_pluginDirectory, which the telemetry worker thread reads through certificateBundlePath
// while the main thread may set it.
QMutex g_pluginDirMutex;
QString g_pluginDirectory;
PageFactory *g_pageFactory = nullptr;

QString textOf(const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); }

} // namespace

void setPageFactory(PageFactory *factory) { g_pageFactory = factory; }
PageFactory *pageFactory() { return g_pageFactory; }

QString pluginDirectory()
{
    QMutexLocker lock(&g_pluginDirMutex);
    return g_pluginDirectory;
}

void setPluginDirectory(const QString &directory)
{
    QMutexLocker lock(&g_pluginDirMutex);
    g_pluginDirectory = directory;
}

QString wstringToQString(const WideString &text) { return QString::fromStdU16String(text); }
WideString qStringToWString(const QString &text) { return text.toStdU16String(); }

// The environment is read once, at the first message; changing the variable later has no effect.
// Without it messages are dropped.
void silentMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The installer shows no console; a developer may ask for the lines on stderr.
    static const bool toStderr = qgetenv("SETUPFACE_LOG") == "stderr";
    if (toStderr)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Replaces each @PLUGINDIR@ in the sheet with the plug-in directory, so that its url() entries can
// name files there. The finished text is returned even when app is null; an unreadable resource
// gives an empty string and leaves the application's style unchanged.
QString loadPluginStyleSheet(QApplication *app, const QString &resourcePath, const QString &pluginDir)
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "cannot open the style sheet" << resourcePath;
        return QString();
    }
    QString sheet = QString::fromUtf8(file.readAll());
    sheet.replace(QStringLiteral("@PLUGINDIR@"), pluginDir);
    if (app && !sheet.isEmpty())
        app->setStyleSheet(sheet);
    return sheet;
}

void registerPluginFonts(QApplication *app, const QString &pluginDir)
{
    for (const char *file : kFontFiles)
        QFontDatabase::addApplicationFont(pluginDir + QLatin1Char('/') + QLatin1String(file));
    // Where the skin's own font files are missing, its families are drawn with the system's
    // faces of the same design: Noto Sans CJK (the font functions ask for the weight of
    // each face) and Roboto. A family that is present is never substituted.
    const QString cjk = QStringLiteral("Noto Sans CJK SC");
    // Substitutes are tried in the order of the list, so the CJK face comes before Roboto for the
    // Chinese families and after it for "Roboto Medium".
    QFont::insertSubstitutions(QStringLiteral("Source Han Sans CN Bold"), {cjk, QStringLiteral("Roboto")});
    QFont::insertSubstitutions(QStringLiteral("Source Han Sans CN Medium"),
                               {QStringLiteral("Noto Sans CJK SC Medium"), cjk, QStringLiteral("Roboto")});
    QFont::insertSubstitutions(QStringLiteral("Source Han Sans CN Regular"), {cjk, QStringLiteral("Roboto")});
    QFont::insertSubstitutions(QStringLiteral("Roboto Medium"), {QStringLiteral("Roboto"), cjk});
    QFont::insertSubstitutions(QStringLiteral("Roboto"), {cjk});
    QFont font(QString::fromLatin1(kDefaultFontFamily));
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    if (app)
        app->setFont(font);
}

// The suffix is part of the key name, not a subkey: for "Demo" the key ends in
// "\Uninstall\DemoPackageName", and the value inside it is again called "PackageName".
std::string packageNameRegistryKey(const QString &uniqueName)
{
    return std::string(kUninstallKey) + uniqueName.toStdString() + "PackageName";
}

// Null when the value does not exist, which resolvePackageName treats like an empty one.
QString readRegistryPackageName(const QString &uniqueName)
{
    const auto value = platform::registry::string(packageNameRegistryKey(uniqueName), "PackageName",
                                                  platform::registry::View::Bits64);
    return value ? QString::fromStdString(*value) : QString();
}

QString readRegistryDoid()
{
    const auto value = platform::registry::string(std::string(kUninstallKey) + kDeviceKeyName, "DOID",
                                                  platform::registry::View::Bits64);
    return value ? QString::fromStdString(*value) : QString();
}

// A name already in the registry wins in both modes. Otherwise the installer takes the name given
// by the script, and the uninstaller the file name of the running program.
QString resolvePackageName(const QString &registryValue, bool installer, const QString &defaultName,
                           const QString &hostPath)
{
    if (!registryValue.isEmpty())
        return registryValue;
    return installer ? defaultName : QFileInfo(hostPath).fileName();
}

// The tag is the third of exactly four pieces: with the unique name "demo",
// "demo_1.0_ads7_setup.exe" gives "ads7". Empty pieces are kept, so "demo_1.0__setup.exe" still
// has four and gives an empty tag. An underscore inside the unique name counts as a separator too.
QString adTagName(const QString &packageName, const QString &uniqueName)
{
    const QStringList pieces = packageName.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (pieces.size() == 4 && packageName.startsWith(uniqueName) && packageName.endsWith(QLatin1String("setup.exe")))
        return pieces.at(2);
    return QString();
}

tallyhub::ChannelInfo channelInfoFor(const QJsonObject &appConfig, const QString &packageName)
{
    tallyhub::ChannelInfo channel;
    channel.platid = appConfig.value(QStringLiteral("platId")).toInt();
    channel.sdkchannel = textOf(appConfig, "sdkChannel");
    channel.vgameappid = textOf(appConfig, "clientId");
    channel.appid = textOf(appConfig, "appId");
    channel.packagename = packageName;
    channel.adtagname = adTagName(packageName, textOf(appConfig, "appUniqueName"));
    // This platform id overrides what the file name said: the tag is emptied and a fixed package
    // name is reported.
    if (channel.platid == kMainlandPlatId) {
        channel.adtagname.clear();
        channel.packagename = QString::fromLatin1(kMainlandPackageName);
    }
    return channel;
}

// The standard location ends in the application's name, and "/../" swaps that last component for
// uniqueName: ".../Demo App" becomes ".../demo". The application name should therefore be set
// before this is called, as configureApplication does.
QString dataDirectory(const QString &uniqueName)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir::cleanPath(base + QStringLiteral("/../") + uniqueName);
}

bool writePackageNameDb(const QString &dataDir, const QString &packageName)
{
    QDir().mkpath(dataDir);
    const QString path = dataDir + QStringLiteral("/PackageName.db");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;  // skipped without a message, as the installer has no one to tell
    const QByteArray bytes = packageName.toUtf8();
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    // The hidden bit is added to the attributes read back, so the others are kept. A failure here
    // does not change the result, which speaks only of the bytes written.
    if (const auto attributes = platform::fileAttributes(path.toStdString()))
        platform::setFileAttributes(path.toStdString(), *attributes | platform::FileAttributeHidden);
    return written;
}

// Also sets the area flag in LanguageData, which is process-wide, before the language is detected
// and the catalogue chosen. The mainland case skips detection and uses a fixed catalogue.
LanguageChoice chooseLanguage(bool mainland)
{
    LanguageChoice choice;
    LanguageData::Type type = LanguageData::zh_cn;
    if (mainland) {
        LanguageData::setMainlandArea(true);
        choice.catalogue = QStringLiteral(":/tr/qm/zh-cn-cn.qm");
    } else {
        LanguageData::setMainlandArea(false);
        type = LanguageData::detectSystemLanguage();
        choice.catalogue = LanguageData::qmFileSetup(type);
    }
    // Telemetry's language is the catalogue's name ("zh-cn-cn", "de-de"), not the type's.
    choice.language = catalogueBaseName(choice.catalogue);
    return choice;
}

QString catalogueBaseName(const QString &catalogue) { return QFileInfo(catalogue).completeBaseName(); }

// Returns 0 for a missing file and for text that is not a plain positive number: "4711" with a
// line end gives 4711, while "12a", "-5" and "0" give 0. At most nine digits are accepted, so the
// largest value, 999999999, fits an int.
int readLauncherPid(const QString &dataDir)
{
    QFile file(dataDir + QStringLiteral("/data.db"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.read(32).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(QString::fromLatin1(text)).hasMatch())
        return 0;
    const int pid = text.toInt();
    return pid > 0 ? pid : 0;
}

// Looks for the name as the script gave it and, when it differs, for the platform's form of it.
// Either file is enough.
bool isLauncherInstalledIn(const QString &directory, const QString &launcherExeName)
{
    // A script that names no launcher file still gets the check, with the bootstrapper's name.
    const QString name = launcherExeName.isEmpty() ? QStringLiteral("launcher.exe") : launcherExeName;
    const QString base = QDir::toNativeSeparators(directory) + QDir::separator();
    const QString here = QString::fromStdString(platform::programFileName(name.toStdString()));
    return qCommon::isFileExists(base + name) || (here != name && qCommon::isFileExists(base + here));
}

// The pid alone proves nothing, so the image path must pass three tests: the program's file name,
// a version name as its directory, and a bootstrapper file one level up. For an image in
// "/opt/x/1.2.0/", the bootstrapper is looked for in "/opt/x/".
bool isLauncherProcess(int pid)
{
    if (pid <= 0)
        return false;
    const QString image = QString::fromStdString(platform::processImagePath(pid));
    if (image.isEmpty())
        return false;
    const QString launcherName = QString::fromStdString(platform::programFileName("kestrun.exe"));
    const QFileInfo program(image);
    if (program.fileName().compare(launcherName, Qt::CaseInsensitive) != 0)
        return false;
    // A launcher of this product runs from a version directory of a launcher root, beside
    // which the bootstrapper lies; a reused pid of another program of that name does not.
    const QDir versionDir = program.absoluteDir();
    if (!launcherversion::isVersionName(versionDir.dirName().toStdString()))
        return false;
    const QString bootstrapper = QString::fromStdString(platform::programFileName("launcher.exe"));
    return QFileInfo(QDir::cleanPath(versionDir.absolutePath() + QStringLiteral("/../") + bootstrapper)).isFile();
}

namespace {

// The argument list must not be empty, since its last element, the pid or image name, is logged.
// Success needs both a run that ended within the limit and exit code 0; the initial -1 shows in
// the log when no code was stored.
bool runTaskkill(const std::vector<std::string> &arguments)
{
    const std::string taskkill = platform::toolPath("taskkill");
    if (taskkill.empty()) {
        qWarning() << "no taskkill program";
        return false;
    }
    int exitCode = -1;
    const bool ended = platform::runProcess(taskkill, arguments, 10000, &exitCode);
    qInfo() << "taskkill" << QString::fromStdString(arguments.back()) << "exit" << exitCode;
    return ended && exitCode == 0;
}

} // namespace

bool endLauncherProcess(int pid)
{
    // Checked again right before the kill: the pid may have been reused since.
    if (!isLauncherProcess(pid)) {
        qWarning() << "process" << pid << "is not the launcher; left alone";
        return false;
    }
    return runTaskkill({"/F", "/T", "/pid", std::to_string(pid)});
}

// Selects by image name alone, so unlike endLauncherProcess it makes no check of the directory a
// process runs from.
bool endAllLauncherProcesses() { return runTaskkill({"/F", "/T", "/im", "kestrun.exe"}); }

// Fills the telemetry singleton and the returned state from the configuration, then styles the
// application if there is one. An unreadable configuration does not stop it: appConfig is then an
// empty object, so the text settings come out empty and mainland keeps its default. With a null
// app the icon, style sheet and fonts are skipped, while the telemetry settings are still made.
SetupState configureApplication(QApplication *app, const SetupArguments &arguments, bool installTransport)
{
    SetupState state;
    QJsonObject config;
    state.configRead = readPluginConfig(&config);
    const QJsonObject appConfig = config.value(QStringLiteral("appConfig")).toObject();
    state.appConfig = appConfig;
    if (state.configRead) {
        state.mainland = textOf(appConfig, "area") == QLatin1String(kMainlandArea);
        QCoreApplication::setApplicationName(textOf(appConfig, "appName"));
        state.uniqueName = textOf(appConfig, "appUniqueName");
        state.packageName = resolvePackageName(readRegistryPackageName(state.uniqueName), arguments.installer,
                                               arguments.defaultPackageName,
                                               QString::fromStdString(platform::applicationFilePath()));
        // Only the installer records the package name on disk. The application name set above
        // already shapes the directory used here.
        if (arguments.installer) {
            writePackageNameDb(dataDirectory(state.uniqueName), state.packageName);
            qInfo() << "current packagename:" << state.packageName;
        }
        tallyhub::ins().resetChannelInfo(channelInfoFor(appConfig, state.packageName));
        // The name joins appId and clientId without a separator. An uninstaller leaves it empty.
        if (arguments.installer)
            state.instanceMutexName = textOf(appConfig, "appId") + textOf(appConfig, "clientId");
    }

    // The version comes from a built-in resource, so it is reported even when the configuration
    // could not be read.
    QFile version(QStringLiteral(":/version/version.txt"));
    if (version.open(QIODevice::ReadOnly)) {
        tallyhub::VersionInfo versionInfo;
        versionInfo.launcherversion = QString::fromUtf8(version.readAll());
        tallyhub::ins().resetVersionInfo(versionInfo);
    }

    tallyhub::HttpInfo http;
    http.clientid = textOf(appConfig, "clientId");
    http.clientkey = textOf(appConfig, "clientKey");
    const LanguageChoice language = chooseLanguage(state.mainland);
    state.catalogue = language.catalogue;
    // This field takes the name of the language type, whereas setLanguage below gets the
    // catalogue's base name; the two can differ, as "zh-cn-cn" shows.
    http.lang = LanguageData::languageName(state.mainland ? LanguageData::zh_cn : LanguageData::detectSystemLanguage());
    const QStringList hosts = qCommon::jsonArrayToStringList(appConfig.value(QStringLiteral("tlogHost")).toArray());
    // Of several configured hosts the last one is used; an empty list gives an empty host.
    http.host = hosts.isEmpty() ? QString() : hosts.last();
    tallyhub::ins().resetInfo(http);
    tallyhub::ins().setLanguage(language.language);
    tallyhub::ins().setDoid(readRegistryDoid());
    // Without installTransport the function already in the pointer stays, so a caller can keep its
    // own.
    if (installTransport)
        tallyhub::_curlfunc = CurlReportPoster;

    if (app) {
        app->setWindowIcon(QIcon(QStringLiteral(":/ico/app.ico")));
        loadPluginStyleSheet(app, QStringLiteral(":/qss/default.css"), arguments.pluginDirectory);
        registerPluginFonts(app, arguments.pluginDirectory);
    }
    return state;
}

namespace {

// The application keeps references to these: they outlive it.
int g_argc = 1;
// Being static, the buffer starts as zeros, and the copy in runSetupApplication leaves its last
// byte alone, so a path cut at 4095 bytes is still terminated.
char g_hostPath[4096];
char *g_argv[] = {g_hostPath, nullptr};

// Returns the page with its widget in *widget, or null when no factory is registered or it fails
// to deliver either of them. The script's values are handed over before the window is shown. Only
// the install page receives the mutex name and the required space; only the uninstall page
// receives the game directory.
SetupPageInterface *createPage(const SetupArguments &arguments, const SetupState &state, QWidget **widget)
{
    PageFactory *factory = pageFactory();
    if (!factory) {
        qWarning() << "no page is built into this plug-in; set-up ends without a window";
        return nullptr;
    }
    SetupPageInterface *page = nullptr;
    if (arguments.installer) {
        *widget = factory->createInstallPage(state.uniqueName, &page);
        if (!*widget || !page)
            return nullptr;
        (*widget)->setWindowTitle(arguments.title);
        page->setInstallFolderName(qStringToWString(arguments.installFolderName));
        page->setInstanceMutexName(qStringToWString(state.instanceMutexName));
        page->setInstallDirectory(qStringToWString(arguments.installDirectory));
        page->setCustomerServiceUrl(qStringToWString(arguments.customerServiceUrl));
        page->setLauncherExeName(qStringToWString(arguments.launcherExeName));
        page->setRequiredSpace(arguments.requiredSpace);
    } else {
        *widget = factory->createUninstallPage(&page);
        if (!*widget || !page)
            return nullptr;
        (*widget)->setWindowTitle(arguments.title);
        page->setInstallDirectory(qStringToWString(arguments.installDirectory));
        page->setGameDirectory(qStringToWString(arguments.gameDirectory));
    }
    return page;
}

} // namespace

// Blocks until the window's event loop ends. It returns early, after recording the plug-in
// directory, when the process already has a Qt application, because Qt allows only one at a time.
void runSetupApplication(const SetupArguments &arguments)
{
    if (!arguments.pluginDirectory.isEmpty()) {
        // Comes before the QApplication is created, which looks for its platform plug-in along the
        // library paths, and before the telemetry transport asks for the certificate bundle.
        setPluginDirectory(arguments.pluginDirectory);
        QCoreApplication::addLibraryPath(arguments.pluginDirectory);
    }
    if (QCoreApplication::instance()) {
        qWarning() << "a Qt application already runs in this process; the plug-in cannot run its own";
        return;
    }
    // Qt reads these scaling settings while the application object is constructed, so they must be
    // set first.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    const std::string hostPath = platform::applicationFilePath();
    std::strncpy(g_hostPath, hostPath.c_str(), sizeof(g_hostPath) - 1);
    g_argc = 1;
    auto *app = new QApplication(g_argc, g_argv);

    const SetupState state = configureApplication(app, arguments);
    // Loaded after the configuration has chosen the catalogue and installed before the page is
    // created, so that texts translated during its construction are in the right language.
    const std::unique_ptr<QTranslator> translator = loadCatalogue(state.catalogue);
    if (translator)
        app->installTranslator(translator.get());

    QWidget *widget = nullptr;
    if (SetupPageInterface *page = createPage(arguments, state, &widget)) {
        // Registered before the loop starts, so that the page can be found through the context
        // while the window is open.
        PluginContext::instance().setCurrentPage(page);
        widget->show();
        app->exec();
    }
    // The page stays alive and registered: the script may still ask it for its flags.
    if (translator)
        app->removeTranslator(translator.get());
    // Deleted only after the translator was removed; the translator object itself lives until this
    // function returns.
    delete app;
}

// Telemetry is stopped first, then the event loop is asked to end. That makes exec return in
// runSetupApplication, which does the remaining clean-up.
void quitSetup()
{
    tallyhub::ins().stop();
    QCoreApplication::quit();
}

void quitUninstall()
{
    tallyhub::ins().stop();
    QCoreApplication::quit();
}

} // namespace setupface
