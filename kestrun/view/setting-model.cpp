/*
 * Keeps the launcher's settings as QML properties and stores them as they change. A setter that
 * sees a real change emits a signal, and the constructor wires the signals of the stored settings
 * to onSaveSettings, so assigning a property is also what saves it. The modal component is shared
 * state: it selects the dialog shown, and its return to Invalid clears upload archives. The update
 * check runs one request at a time and answers by signals, toasts or a dialog. The settings window
 * creates the model, publishes it to its page and loads that page in a separate step.
 */
#include "view/setting-model.h"

#include "common/common-path.h"
#include "common/common-process.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/language-data.h"
#include "common/language-model.h"
#include "common/request/http-helper.h"
#include "common/request/request-result.h"
#include "common/ui/qml-utils.h"
#include "dialog/install-path-dialog.h"
#include "game/custom-list-model.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QUrl>

using qCommon::getConfigBool;
using qCommon::getConfigInt;
using qCommon::getConfigString;
using qCommon::setConfigValue;
using qCommon::settings::kDownload;
using qCommon::settings::kLanguage;
using qCommon::settings::kPreference;
using qCommon::settings::kSetupOnBoot;
using qCommon::settings::kStartupParams;
using qCommon::settings::kSystrayQuit;

namespace {

// Shared by all models of the process; while it is empty, exitApp ends the Qt event loop itself.
SettingModel::ExitApp customExitApp;

// One tab of the settings page's column.
struct TabSpec
{
    // Untranslated source text, looked up in the "ui" context when the tab is made.
    const char *text;
    const char *normalImg;
    const char *selectImg;
};

const TabSpec kPreferenceTab{"Preferences", "qrc:/img/image/preference_setting_nor.png",
                             "qrc:/img/image/preference_setting_sel.png"};
const TabSpec kDownloadTab{"Download Settings", "qrc:/img/image/download_setting_nor.png",
                           "qrc:/img/image/download_setting_sel.png"};
const TabSpec kStartupParamsTab{"Startup Params", "qrc:/img/image/aboutus_setting_nor.png",
                                "qrc:/img/image/aboutus_setting_sel.png"};
const TabSpec kUpdateTab{"Software Update", "qrc:/img/image/update_setting_nor.png",
                         "qrc:/img/image/update_setting_sel.png"};
const TabSpec kAboutTab{"About Us", "qrc:/img/image/aboutus_setting_nor.png",
                        "qrc:/img/image/aboutus_setting_sel.png"};

SettingSubPages *makeTab(const TabSpec &spec, bool show)
{
    // Made without a parent; buildTabs hands it to the list.
    auto *tab = new SettingSubPages;
    tab->setBtnText(QCoreApplication::translate("ui", spec.text));
    tab->setBtnNormalImg(QString::fromLatin1(spec.normalImg));
    tab->setBtnSelectImg(QString::fromLatin1(spec.selectImg));
    tab->setBtnShow(show);
    return tab;
}

bool isWebAddress(const QString &url)
{
    return url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
}

} // namespace

// --- SettingSubPages ------------------------------------------------------------------

void SettingSubPages::setBtnNormalImg(const QString &value)
{
    // An equal value returns before the signal, so a QML binding that writes back what it has just
    // read cannot set off a loop.
    if (m_btnNormalImg == value)
        return;
    m_btnNormalImg = value;
    emit btnNormalImgChanged();
}

void SettingSubPages::setBtnSelectImg(const QString &value)
{
    if (m_btnSelectImg == value)
        return;
    m_btnSelectImg = value;
    emit btnSelectImgChanged();
}

void SettingSubPages::setBtnText(const QString &value)
{
    if (m_btnText == value)
        return;
    m_btnText = value;
    emit btnTextChanged();
}

void SettingSubPages::setBtnShow(bool value)
{
    if (m_btnShow == value)
        return;
    m_btnShow = value;
    emit btnShowChanged();
}

// --- SettingModel ---------------------------------------------------------------------

void SettingModel::setExitApp(ExitApp exitApp)
{
    // Replaces the handler for every model at once; an empty function brings the default exit
    // back.
    customExitApp = std::move(exitApp);
}

void SettingModel::exitApp(int code)
{
    if (customExitApp)
        customExitApp(code);
    else
        QCoreApplication::exit(code);
}

SettingModel::SettingModel(QObject *parent)
    : QObject(parent)
    , m_currentVersion(QStringLiteral("v%1").arg(qCommon::launcherFullVersion()))
{
    m_tabList = new CustomListModel(this);
    // Has to be read before buildTabs, which uses it for two tabs: when it is false, the download
    // and the update tab are made hidden.
    m_gamePathEditable = qCommon::AppConfig::instance()->appCoreData().gamePathEditable;
    buildTabs();
    initData();

    // Connected after the first read: the construction saves nothing, later changes at once.
    connect(this, &SettingModel::autoSetupOnBootChanged, this, &SettingModel::onSaveSettings);
    connect(this, &SettingModel::systrayQuitChanged, this, &SettingModel::onSaveSettings);
    connect(this, &SettingModel::dirpathChanged, this, &SettingModel::onSaveSettings);
    connect(this, &SettingModel::startupParamsChanged, this, &SettingModel::onSaveSettings);
    connect(this, &SettingModel::currentLanguageChanged, this, &SettingModel::onSaveSettingsAfterRestartDialog);
    // A closed upload dialog and a quitting launcher leave no log archive behind.
    connect(this, &SettingModel::modalComponentChanged, this, [this] {
        // Only Invalid counts as closed; going from the uploading dialog to the finished or failed
        // one deletes nothing here. The files go but their list entries stay, so a reply that
        // comes later still finds its archive listed and finishes normally.
        if (m_modalComponent == SettingModal::Invalid)
            removeUploadArchives();
    });
    // Abandoning also raises a flag that the packing thread reads, so an archive completed during
    // shutdown is deleted by that thread itself.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SettingModel::abandonUploads);
}

SettingModel::~SettingModel()
{
    // Covers a model destroyed while the launcher keeps running, when aboutToQuit has not come.
    // Doing it twice does no harm: the flag is just set again, and files already gone are skipped.
    abandonUploads();
}

void SettingModel::buildTabs()
{
    // The texts keep the language of the start, and the start-up parameter tab its
    // visibility of now: the list is built once.
    m_tabList->append(makeTab(kPreferenceTab, true));
    m_tabList->append(makeTab(kDownloadTab, m_gamePathEditable));
    m_tabList->append(makeTab(kStartupParamsTab, m_isEnableStartupParams));
    m_tabList->append(makeTab(kUpdateTab, m_gamePathEditable));
    m_tabList->append(makeTab(kAboutTab, true));
}

bool SettingModel::autoStartMatches(const QString &runValue)
{
    // The registry holds the path quoted; qCommon::autoStartPath has removed the quotes.
    const QString expected = QDir::toNativeSeparators(qCommon::bootstrapperPath());
    // The match is exact: an entry that points to a copy of the launcher in another folder counts
    // as off, and so does one whose program file no longer exists.
    return !runValue.isEmpty() && runValue == expected && QFileInfo::exists(expected);
}

void SettingModel::initData()
{
    setSubpages(QVariant::fromValue(static_cast<QObject *>(m_tabList)));
    setCurrentLanguage(getConfigInt(kPreference, kLanguage));

    // The registry is the truth (another program may have removed the value); the
    // stored flag follows it. The registry itself is never written here.
    const bool onBoot = autoStartMatches(qCommon::autoStartPath());
    // Written before the setters read it back, so the member and the stored flag start out equal.
    // onSaveSettings compares these two to decide whether the system's start entry must change.
    setConfigValue(kPreference, kSetupOnBoot, onBoot);

    setAutoSetupOnBoot(getConfigBool(kPreference, kSetupOnBoot));
    setSystrayQuit(getConfigBool(kPreference, kSystrayQuit));
    setStartupParams(getConfigString(kDownload, kStartupParams));
    setDirpath(qCommon::gameDirPath());
}

void SettingModel::onSaveSettings()
{
    // Has to come before the flag is stored below, as the stored value is the only record of the
    // old state. With false stored and true in the member, setAutoStart(true) runs and true is
    // stored; a later change of the game folder then finds both equal and leaves the start entry
    // alone.
    if (m_autoSetupOnBoot != getConfigBool(kPreference, kSetupOnBoot)) {
        qInfo() << "start with the system:" << m_autoSetupOnBoot;
        qCommon::setAutoStart(m_autoSetupOnBoot);
    }
    setConfigValue(kPreference, kSetupOnBoot, m_autoSetupOnBoot);
    // The whole set is written whichever setting changed, so the members must already hold the
    // loaded values when this first runs.
    setConfigValue(kPreference, kSystrayQuit, m_systrayQuit);
    setConfigValue(kPreference, kLanguage, m_currentLanguage);
    qCommon::saveGameDir(m_dirpath);
    setConfigValue(kDownload, kStartupParams, m_startupParams);
}

void SettingModel::onSaveSettingsAfterRestartDialog()
{
    // The new language is stored before the player answers: "Cancel" applies it at the
    // next start.
    onSaveSettings();
    setModalComponent(SettingModal::Restart);
}

void SettingModel::onSaveSettingsAfterRestart()
{
    // The launcher leaves whether the start worked or not; the bootstrapper waits for it.
    qCommon::restartThroughBootstrapper();
    exitApp(0);
}

void SettingModel::onSelectedPath()
{
    const QString chosen = InstallPathDialog::pickDirectory(m_dirpath);
    // An empty answer leaves the current path and the game button as they are.
    if (chosen.isEmpty())
        return;

    // The same rule as the install-path dialog: whole path segments, links followed.
    const QString appDir = qCommon::appDirPath();
    // Tested before the general validity check, so a folder inside the launcher's gets its own
    // toast instead of the dialog for an invalid path.
    if (InstallPathDialog::isInsideDir(chosen, appDir)) {
        qWarning() << "game path inside the launcher directory refused:" << chosen;
        QMLCppUtils::instance()->showToast(QCoreApplication::translate("ui", "Game Path Error With Launcher Dir"),
                                           2000);
        return;
    }
    if (!qCommon::checkSelectGamePathValid(chosen)) {
        setModalComponent(SettingModal::GamePathValid);
        return;
    }

    const QString gameName = qCommon::AppConfig::instance()->gameConfig().gameName;
    // A changed path is saved from within this call, through dirpathChanged, so the configuration
    // is up to date before syncGameBtn goes out. Choosing the same path again saves nothing, yet
    // syncGameBtn is still emitted.
    setDirpath(InstallPathDialog::completeGamePath(chosen, gameName, appDir));
    emit syncGameBtn();
}

void SettingModel::onSaveStartupParams(const QString &inText)
{
    // Saving happens through startupParamsChanged; an unchanged text writes nothing.
    setStartupParams(inText);
}

void SettingModel::onModalComponentNaviTo(SettingModal::Component com)
{
    qInfo() << "SettingModel::onModalComponentNaviTo" << com << "current component:" << m_modalComponent;
    setModalComponent(com);
}

void SettingModel::onModalComponentNaviTo()
{
    // Without an argument the open dialog is closed, which also removes the archives of unfinished
    // uploads.
    onModalComponentNaviTo(SettingModal::Invalid);
}

void SettingModel::checkUpdateInfo(bool bShowLastedTip, bool bShowUpdateDialog, bool bLaunchGame)
{
    // A call during a running check is dropped together with its three flags, not queued; the
    // reply acts on the flags of the first call.
    if (checkingUpdate) {
        qWarning() << "checkUpdateInfo Repeat Request!";
        return;
    }
    // Raised before the request is sent, so that a reply delivered at once would still find it set
    // and clear it.
    checkingUpdate = true;
    qRequest::checkLauncherPkgUpdate(this, [this, bShowLastedTip, bShowUpdateDialog, bLaunchGame](int code,
                                                                                                  QByteArray body) {
        onCheckUpdateReply(code, body, bShowLastedTip, bShowUpdateDialog, bLaunchGame);
    });
}

void SettingModel::onCheckUpdateReply(int code, const QByteArray &body, bool showLastedTip, bool showUpdateDialog,
                                      bool launchGame)
{
    // Cleared ahead of the early return and of the signals below: a failed check does not block
    // the next one, and a slot called from here may start a new check.
    checkingUpdate = false;
    const RequestResult result(code, body);
    if (!result.isOk()) {
        // A failed check stops in this branch: the known version state stays as it was, and
        // onLaunchGame is not emitted even if launchGame was set.
        if (showLastedTip)
            QMLCppUtils::instance()->showToast(result.errorText(), 2000);
        tallyhub::ins().report(QStringLiteral("checkversionforlauncher"), result.code(), result.errorText());
        return;
    }

    const QJsonObject data = result.data().toObject();
    const bool forceUpdate = data.value(QStringLiteral("force_update")).toBool(false);
    // Follows force_update alone, so a reply without that field, or with false in it, reports no
    // new version.
    setExistNewVersion(forceUpdate);
    setUpdateContent(data.value(QStringLiteral("update_content")).toString());
    const QJsonObject extra = data.value(QStringLiteral("extra")).toObject();
    // Emitted for every successful reply, before the dialog can open; both strings are empty when
    // "extra" is missing.
    emit sendLauncherPKGInfo(extra.value(QStringLiteral("url")).toString(),
                             extra.value(QStringLiteral("file_md5")).toString());

    // When the update is forced and the dialog allowed, the dialog takes the place of the launch:
    // launchGame set to true then emits nothing.
    if (forceUpdate && showUpdateDialog) {
        qInfo() << "a forced launcher update is pending";
        QMLCppUtils::instance()->openModalDialog(QString::fromLatin1(kUpdateDialogPage));
    } else {
        if (launchGame)
            emit onLaunchGame();
        if (showLastedTip)
            QMLCppUtils::instance()->showToast(QCoreApplication::translate("ui", "Game No Update"), 2000);
    }
    tallyhub::ins().report(QStringLiteral("checkversionforlauncher"), 0, qRequest::loggableBody(body));
}

void SettingModel::onQuitApp()
{
    qInfo() << "SettingModel::onQuitApp";
    // Unless a custom handler is set, this ends the event loop and so raises aboutToQuit, where
    // unfinished uploads are abandoned.
    exitApp(0);
}

// Every setter stores and announces only a real change.
#define SETTING_SETTER(setter, type, member, signal) \
    void SettingModel::setter(type value)            \
    {                                                \
        if (member == value)                         \
            return;                                  \
        member = value;                              \
        emit signal();                               \
    }

// Five of these signals lead to saving: start with the system, quitting to the tray, game folder,
// start-up parameters and language. The language one also opens the restart dialog. Setting the
// modal component to Invalid removes upload archives, so that call does more than change a value.
SETTING_SETTER(setAutoSetupOnBoot, bool, m_autoSetupOnBoot, autoSetupOnBootChanged)
SETTING_SETTER(setSystrayQuit, bool, m_systrayQuit, systrayQuitChanged)
SETTING_SETTER(setExistNewVersion, bool, m_existNewVersion, existNewVersionChanged)
SETTING_SETTER(setModalComponent, SettingModal::Component, m_modalComponent, modalComponentChanged)
SETTING_SETTER(setModalComponentText, const QString &, m_modalComponentText, modalComponentTextChanged)
SETTING_SETTER(setGamePathEditable, bool, m_gamePathEditable, gamePathEditableChanged)
SETTING_SETTER(setCurrentVersion, const QString &, m_currentVersion, currentVersionChanged)
SETTING_SETTER(setUpdateContent, const QVariant &, m_updateContent, updateContentChanged)
SETTING_SETTER(setSubpages, const QVariant &, m_subpages, subpagesChanged)
SETTING_SETTER(setCurrentLanguage, int, m_currentLanguage, currentLanguageChanged)
SETTING_SETTER(setDirpath, const QString &, m_dirpath, dirpathChanged)
SETTING_SETTER(setIsEnableStartupParams, bool, m_isEnableStartupParams, isEnableStartupParamsChanged)
SETTING_SETTER(setStartupParams, const QString &, m_startupParams, startupParamsChanged)

#undef SETTING_SETTER

// --- SettingView ----------------------------------------------------------------------

SettingView::SettingView(QObject *controller, QWindow *parent)
    : FramelessQuickWindow(controller, parent)
{
    setNeedShadow(false);
    // Blocks input to the launcher's other windows while the settings are open.
    setModality(Qt::ApplicationModal);
    setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlContext *context = rootContext();
    // These names must exist before the page is loaded, since its bindings look them up while it
    // is being created; that is why setSource is left to loadSettingQml.
    context->setContextProperty(QStringLiteral("CppUtils"), QMLCppUtils::instance());
    context->setContextProperty(QStringLiteral("settingView"), this);
    // Owned by the window: closing it for good destroys the model, whose destructor abandons
    // uploads still under way.
    context->setContextProperty(QStringLiteral("settingModel"), new SettingModel(this));
    context->setContextProperty(QStringLiteral("languageModel"),
                                new LanguageModel(LanguageData::languageList(), this));
}

SettingView::~SettingView() = default;

void SettingView::loadSettingQml()
{
    // The window stays empty until this is called, after construction.
    setSource(QUrl(QString::fromLatin1(SettingModel::kSettingPage)));
}

void SettingView::openUrls(const QString &url)
{
    if (url.isEmpty())
        return;
    // Only web addresses: this window has no business opening local programs or files.
    if (!isWebAddress(url)) {
        qWarning() << "SettingView::openUrls refused a link that is no web address:" << url;
        return;
    }
    QDesktopServices::openUrl(QUrl(url));
}

// --- registration ---------------------------------------------------------------------

void registerSettingTypes()
{
    // Lets several callers ask for the registration while only the first one performs it. It has
    // to happen before a page importing "com.ui" 1.0 is loaded, or that import fails. The flag has
    // no lock of its own.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qmlRegisterType<SettingModal>("com.ui", 1, 0, "SettingModal");
    // Makes the enum known by name to Qt's meta-type system, which queued signals and slots need
    // to carry it as an argument.
    qRegisterMetaType<SettingModal::Component>("SettingModal::Component");
}
