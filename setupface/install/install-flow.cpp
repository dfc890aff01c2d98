// What runs behind the install window's buttons and around the installer script: the
// start-up sequence, the checks of "Install Now", the end of extraction, errors, "Run Now"
// and closing.

#include "install/install-widget.h"

#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "install/ui-texts.h"
#include "nsis/plugin-context.h"
#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"

#include <platform/registry.h>
#include <tallyhub.h>

#include <QCloseEvent>
#include <QDir>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace setupface {

namespace {

// Ends in a backslash because startUp appends the product's unique name directly.
const char kUninstallKey[] = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const QString kOne = QStringLiteral("1");

void fireEvent(const char16_t *name) { PluginContext::instance().triggerInstallEvent(name); }

tallyhub &telemetry() { return tallyhub::ins(); }

// Each way out of onInstallClicked reports exactly once through here: "1" when extraction was
// started, "0" with the reason in extra when it was not.
void reportInstallButton(const QString &result, const QString &extra)
{
    telemetry().reportUI(report::kInstall, report::kHomePage, tallyhub::Click, QStringLiteral("installbutton"), result,
                         extra, -1);
}

// A prompt of the install flow; true when the user accepted it.
struct PromptSpec
{
    QString text;
    bool showCancel = false;
    QString okText;
    QString cancelText;
    QStringList reportInfo;  // module, page, close, ok, cancel, extra; empty: no reports
    QWidget *parent = nullptr;
    // Exchanges which button makes exec return non-zero, so askUser's true then means the cancel
    // button.
    bool rolesSwapped = false;
};

// Builds the prompt, waits for the answer and returns it. Every step that needs the user's consent
// in this flow continues only on true.
bool askUser(const PromptSpec &spec)
{
    qWidget::PromptWidget prompt(spec.text, spec.showCancel, spec.parent);
    prompt.setButtonText(spec.okText, spec.cancelText);
    // The entries are passed by position, so a list of any other length is ignored as a whole and
    // the prompt reports nothing.
    if (spec.reportInfo.size() == 6)
        prompt.setReportInfo(spec.reportInfo[0], spec.reportInfo[1], spec.reportInfo[2], spec.reportInfo[3],
                             spec.reportInfo[4], spec.reportInfo[5]);
    prompt.setButtonRolesSwapped(spec.rolesSwapped);
    return prompt.exec() != 0;
}

// Shared by the "running" and the "already installed" prompts, so telemetry sees both as the same
// dialog.
QStringList overlayReportInfo()
{
    return QStringList{report::kInstall, report::kOverlayInstallDialog, QStringLiteral("closebutton"),
            QStringLiteral("installbutton"), QStringLiteral("cancelinstallbutton"), QString()};
}

// For prompts with a single button: closing, accepting and cancelling all mean the same there and
// are reported under one name.
QStringList closeOnlyReportInfo(const QString &module, const QString &page)
{
    const QString close = QStringLiteral("closebutton");
    return QStringList{module, page, close, close, close, QString()};
}

} // namespace

// Runs at the end of the constructor, when the pages exist and m_appUniqueName is set; the
// registry key below is built from that name.
void InstallWidget::startUp()
{
    // The script hears of the window first; it is neither registered nor shown yet.
    fireEvent(u"UI_PREPARED");
    telemetry().report(QStringLiteral("openinstall"), 0, QString());
    telemetry().reportUI(report::kInstall, report::kHomePage, tallyhub::Open, QString(), kOne, QString(), -1);

    const std::string key = std::string(kUninstallKey) + m_appUniqueName.toStdString();
    const auto opened = platform::registry::dword(key, "FirstOpenInstall", platform::registry::View::Bits64);
    // A value that is not there counts as 0, which marks the first start. Once 1 is stored, later
    // starts skip this block.
    if (opened.value_or(0) == 0) {
        // A failed write is not told: the event is then sent at every start.
        platform::registry::setDWord(key, "FirstOpenInstall", 1, platform::registry::View::Bits64);
        telemetry().report(QStringLiteral("firstopeninstall"), 0, QString());
    }
}

// A row of gates: agreement, running launcher or existing installation, then disk space. Each
// refusal returns before START_EXTRACT_FILES is fired and leaves the home page up, so the user can
// try again.
void InstallWidget::onInstallClicked(QVBoxLayout *lowerLayout)
{
    if (!m_checkedBtn->isChecked()) {
        PromptSpec agreement;
        agreement.text = setupAgreements(uiText("Prompt Agreements Notice"));
        agreement.showCancel = true;
        agreement.okText = uiText("Agree");
        agreement.cancelText = uiText("Disagree");
        agreement.reportInfo = QStringList{report::kInstall, report::kProtocolDialog, QStringLiteral("closebutton"),
                                           QStringLiteral("argeebutton"), QStringLiteral("unargeebutton"), QString()};
        if (!askUser(agreement)) {
            reportInstallButton(QStringLiteral("0"), QStringLiteral("disagree protocol"));
            return;
        }
    }
    // Accepting the prompt counts as ticking the box, so another attempt does not ask again.
    // setChecked does not emit clicked, so no checkbox click is reported.
    m_checkedBtn->setChecked(true);

    QString mutexName;
    QString launcherExe;
    {
        // Copies are taken and the lock is released before any prompt opens. Script threads take
        // the same mutex in the setters and would otherwise wait as long as the user thinks.
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        mutexName = m_instanceMutexName;
        launcherExe = m_launcherExeName;
    }
    PromptSpec overlay;
    overlay.showCancel = true;
    overlay.okText = uiText("Installing Continue");
    overlay.cancelText = uiText("Not Install");
    overlay.reportInfo = overlayReportInfo();
    // An empty name skips the running test and goes on to the installed test. The two prompts
    // exclude each other: whoever agrees to replace a running launcher is not asked again about
    // the existing installation.
    if (!mutexName.isEmpty() && qCommon::isMutexExists(mutexName)) {
        overlay.text = uiText("Exe Is Running");
        if (!askUser(overlay)) {
            reportInstallButton(QStringLiteral("0"), QStringLiteral("User canceled the installation"));
            return;
        }
        killRunningLauncher(m_appUniqueName);
    } else {
        if (isLauncherInstalledIn(m_pathEdit->text(), launcherExe)) {
            overlay.text = uiText("Launcher Already Installed");
            if (!askUser(overlay)) {
                reportInstallButton(QStringLiteral("0"), QStringLiteral("User canceled the installation"));
                return;
            }
        }
    }

    // Measured again at the click, since the disk may have filled up after the path was chosen. A
    // volume that cannot be measured also gives false and stops here.
    if (!checkDiskSpace()) {
        reportInstallButton(QStringLiteral("0"), QStringLiteral("Not enough storage"));
        PromptSpec space;
        space.text = uiText("Install Insufficient Space");
        space.okText = uiText("OK");
        space.cancelText = uiText("Cancel");
        space.reportInfo = closeOnlyReportInfo(report::kInstall, report::kStorageDialog);
        // The answer is ignored: whichever way the prompt closes, the user is back on the home
        // page.
        askUser(space);
        return;
    }
    // The script starts its extraction in the background and returns.
    fireEvent(u"START_EXTRACT_FILES");
    // Unchecking by code emits no click, so the panel is updated by hand. This brings the window
    // back to its height of 500 before the progress page appears.
    m_customInstallBtn->setChecked(false);
    updateCustomPathPanel(lowerLayout);
    m_pages->setCurrentIndex(InstallingPage);
    telemetry().report(QStringLiteral("startinstall"), 0, QString());
    reportInstallButton(kOne, QString());
    telemetry().reportUI(report::kInstalling, report::kInstallingPage, tallyhub::Open, QString(), kOne, QString(), -1);
}

// Tries to end the launcher recorded in the product's data directory. No usable pid, a foreign
// process and a failed kill are all let through, so the caller gets no result to test.
void InstallWidget::killRunningLauncher(const QString &appUniqueName)
{
    // The pid is checked strictly (a number above 0) and the process must be a launcher of
    // this product, wherever it was installed; endLauncherProcess checks it once more just
    // before the kill.
    const int pid = readLauncherPid(dataDirectory(appUniqueName));
    if (pid <= 0)
        return;
    // The system reuses process numbers, so an old record can name a process that has nothing to
    // do with the launcher.
    if (!isLauncherProcess(pid)) {
        qInfo() << "data.db names a process that is not this launcher; left alone";
        return;
    }
    endLauncherProcess(pid);  // a failure does not stop the install
}

// Reached through the queue from extractFilesFinished, so it runs on the GUI thread even when the
// script reports from another one.
void InstallWidget::onExtractFilesFinished()
{
    m_pages->setCurrentIndex(FinishPage);
    // The window may have been minimized during extraction; it is restored first, then activated
    // and raised.
    showNormal();
    activateWindow();
    raise();
    // The first of two firings: onRunNowClicked has not set m_runNow yet.
    fireEvent(u"BEFORE_FINISHED");
    telemetry().report(QStringLiteral("successinstall"), 0, QString());
    telemetry().reportUI(report::kFinishInstall, report::kInstallSuccessPage, tallyhub::Open, QString(), kOne,
                         QString(), -1);
}

// The script passes no cause, so the disk is measured again to choose the text: enough room means
// a write failure, otherwise lack of space is named.
void InstallWidget::showInstallErrorBox()
{
    PromptSpec error;
    error.text = checkDiskSpace() ? uiText("File Write Failed") : uiText("Install Insufficient Space");
    error.okText = uiText("OK");
    error.cancelText = uiText("Cancel");
    error.reportInfo = closeOnlyReportInfo(report::kInstalling, report::kInstallErrorDialog);
    askUser(error);
    // Back to the home page once the prompt is closed, where another path can be chosen and the
    // install started again.
    m_pages->setCurrentIndex(HomePage);
}

void InstallWidget::onRunNowClicked()
{
    telemetry().report(QStringLiteral("openlauncher"), 0, QString());
    telemetry().reportUI(report::kFinishInstall, report::kInstallSuccessPage, tallyhub::Click,
                         QStringLiteral("openlauncher"), kOne, QString(), -1);
    // Has to be set before the event, because the event is what makes the script act on it.
    m_runNow = true;
    // The script's finishing function runs again, now told to start the launcher.
    fireEvent(u"BEFORE_FINISHED");
    hide();
    // The hidden window keeps its event loop for one more second before the setup quits. With the
    // window as context, the timer is dropped if the window is destroyed first.
    QTimer::singleShot(1000, this, [] { quitSetup(); });
}

// Reports a title-bar click under the page it was made on. The home page sends an empty result,
// the others "1"; any index but the first two counts as the finish page.
void InstallWidget::reportPageClick(const QString &element)
{
    switch (m_pages->currentIndex()) {
    case HomePage:
        telemetry().reportUI(report::kInstall, report::kHomePage, tallyhub::Click, element, QString(), QString(), -1);
        break;
    case InstallingPage:
        telemetry().reportUI(report::kInstalling, report::kInstallingPage, tallyhub::Click, element, kOne, QString(),
                             -1);
        break;
    default:
        telemetry().reportUI(report::kFinishInstall, report::kInstallSuccessPage, tallyhub::Click, element, kOne,
                             QString(), -1);
        break;
    }
}

void InstallWidget::onCloseClicked()
{
    // Reported before the outcome is known, so a click counts even when the user then chooses to
    // go on installing.
    reportPageClick(QStringLiteral("closebutton"));
    // The short delay lets the button's click handler return before a prompt opens or the
    // application quits.
    QTimer::singleShot(10, this, [this] { requestClose(); });
}

// Closing by the window system, for example from the keyboard, arrives here. It takes the same
// decision as the close button but reports no button click.
void InstallWidget::closeEvent(QCloseEvent *event)
{
    // The window never closes by itself; only quitSetup ends it.
    event->ignore();
    requestClose();
}

// The page decides: after success it quits without USER_CANCEL, during extraction it asks first,
// and on the home page it cancels without asking. USER_CANCEL is fired before quitSetup, so the
// script hears of it while the application still runs.
void InstallWidget::requestClose()
{
    switch (m_pages->currentIndex()) {
    case FinishPage:
        quitSetup();
        return;
    case InstallingPage: {
        PromptSpec notice;
        notice.text = uiText("Installing Notice");
        notice.showCancel = true;
        notice.okText = uiText("Installing Continue");
        notice.cancelText = uiText("Installing Exit");
        notice.parent = this;
        notice.rolesSwapped = true;  // "Exit" (the cancel button) accepts
        if (!askUser(notice))
            return;
        fireEvent(u"USER_CANCEL");
        quitSetup();
        return;
    }
    default:
        fireEvent(u"USER_CANCEL");
        quitSetup();
        return;
    }
}

} // namespace setupface
