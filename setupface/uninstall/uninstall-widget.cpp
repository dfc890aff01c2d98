/*
 * Runs the uninstall window from its home page through progress to the finish page, and removes
 * files and version directories when asked to. The paths are set after construction and guarded by
 * m_mutex, as they are used from more than one thread. Confirming on the home page fires
 * START_REMOVE_FILES and shows the progress page; progress and completion arrive through
 * m_gui->post(), whose callbacks touch the widgets. Leaving the window fires a closing event
 * first, then stops reporting and closes.
 */
#include "uninstall/uninstall-widget.h"

#include "app/plugin-application.h"
#include "app/plugin-config.h"
#include "common/debug-output.h"
#include "common/game-resource-manager.h"
#include "common/qcommon.h"
#include "install/gui-lifetime.h"
#include "install/page-parts.h"
#include "install/ui-texts.h"
#include "nsis/plugin-context.h"
#include "qwidget/prompt-widget.h"
#include "qwidget/push-button.h"
#include "qwidget/style-property.h"

#include <platform/remove-tree.h>
#include <platform/version-order.h>
#include <tallyhub.h>

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>

namespace setupface {

using namespace pageParts;

namespace {

const QString kOne = QStringLiteral("1");

void fireEvent(const char16_t *name) { PluginContext::instance().triggerInstallEvent(name); }

// Told to the log and to the debugger output, where the installer's own log collects it.
void logRefusal(const QString &text)
{
    qWarning().noquote() << text;
    debugOutput((text + QStringLiteral("\r\n")).toStdU16String());
}

// A relative file name may name a file inside the version directory only: no ".." that
// climbs out of it (also when written with backslashes), and no link on the way down.
bool isInsideVersionDirectory(const QString &version, const QString &fileName)
{
    QString relative = fileName;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cleaning resolves the inner steps before the test: "a/../../b" becomes "../b" and is
    // refused, "a/../b" becomes "b" and passes. The test looks for "../" with its slash, so a
    // plain name such as "..data" is not refused.
    relative = QDir::cleanPath(relative);
    if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")))
        return false;
    // Splits the name as given, not the copy with its backslashes turned, because removeFile()
    // uses the given form, and on Unix a backslash is an ordinary character in a name.
    const QStringList pieces = QDir::cleanPath(fileName).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = version;
    // Stops before the last piece: for "a/b/c.so" it tests a and a/b, not c.so. A link at the very
    // end may be removed, since only the link itself goes.
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        path += QLatin1Char('/') + pieces.at(i);
        if (QFileInfo(path).isSymLink())
            return false;
    }
    return true;
}

} // namespace

UninstallWidget::UninstallWidget(QWidget *parent)
    : qWidget::PopupWidget(parent, true)
    , m_gui(new GuiLifetime(this))
{
    setContentObjectName(QStringLiteral("rootWidget"));
    setContentFixedSize(800, 500);

    m_topWidget = pagesPanel(this, "uninstallTopWidget", &m_pages);
    // The page constants serve as indexes into this stack, so the order of the three calls must
    // match their values.
    m_pages->addWidget(createHomePage());
    m_pages->addWidget(progressPage(uiText("Uninstalling"), &m_progressBar));
    m_pages->addWidget(createFinishPage());
    addContentWidget(m_topWidget);

    PushButton *minBtn = titleButton(m_topWidget, "minBtn", 716);
    PushButton *closeBtn = titleButton(m_topWidget, "closeBtn", 756);
    connect(minBtn, &PushButton::clicked, this, &QWidget::showMinimized);
    connect(closeBtn, &PushButton::clicked, this, [this] { requestClose(); });
    // Connected after the pages were added, because the stack already emits currentChanged for its
    // first page. The close button is off during removal and comes back with the finish page.
    connect(m_pages, &QStackedWidget::currentChanged, this, [this, closeBtn](int index) {
        closeBtn->setEnabled(index != UninstallingPage);
        qWidget::setStyleProperty(m_topWidget, "uninstall", index != HomePage);
    });
    // Set by hand: selecting the home page below emits no signal when it is already current, so
    // the handler above would not set it.
    qWidget::setStyleProperty(m_topWidget, "uninstall", false);

    m_pages->setCurrentIndex(HomePage);
    tallyhub::ins().reportUI(report::kUninstall, report::kUninstallHome, tallyhub::Open, QString(), kOne, QString(),
                             -1);
    // Fired before the directories are set and before the window is registered or shown.
    fireEvent(u"UI_UNINSTALL_PREPARED");
}

UninstallWidget::~UninstallWidget() = default;

QWidget *UninstallWidget::createHomePage()
{
    auto *page = new QWidget;
    QWidget *bottom = nullptr;
    QVBoxLayout *layout = pageWithBottom(page, QMargins(40, 24, 40, 36), &bottom);
    auto *textRow = new QHBoxLayout;
    textRow->setSpacing(0);
    auto *icon = new QLabel(bottom);
    icon->setObjectName(QStringLiteral("xinsuilb"));
    icon->setFixedSize(20, 20);
    textRow->addWidget(icon);
    textRow->addSpacing(8);
    QLabel *text = textLabel(uiText("Uninstall Text 1"), qCommon::regularFont(14), bottom, "installPolicyText");
    text->setFixedSize(692, 70);
    text->setWordWrap(true);
    textRow->addWidget(text);
    layout->addLayout(textRow);
    layout->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    buttons->addStretch();
    PushButton *uninstallBtn = bigButton(uiText("Uninstall"), 220, 20, bottom, "uninstallBtn");
    m_proposalBtn = bigButton(uiText("Proposal"), 220, 18, bottom, "startBtn");
    // A hidden widget takes no room in a layout, so the uninstall button stands alone in the
    // middle until this one is shown.
    m_proposalBtn->hide();
    buttons->addWidget(uninstallBtn);
    buttons->addWidget(m_proposalBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(uninstallBtn, &PushButton::clicked, this, [this] { onUninstallClicked(); });
    return page;
}

QWidget *UninstallWidget::createFinishPage()
{
    auto *page = new QWidget;
    QWidget *bottom = nullptr;
    QVBoxLayout *layout = pageWithBottom(page, QMargins(40, 24, 40, 36), &bottom);
    PushButton *finishBtn = bigButton(uiText("Uninstall Finish"), 240, 18, bottom, "startBtn");
    layout->addWidget(finishBtn, 0, Qt::AlignHCenter);
    layout->addSpacing(34);
    QLabel *farewell = textLabel(uiText("Uninstall Text 2"), qCommon::regularFont(18), bottom, "installPolicyText");
    farewell->setFixedHeight(26);
    layout->addWidget(farewell, 0, Qt::AlignHCenter);
    connect(finishBtn, &PushButton::clicked, this, [this] { onFinishClicked(); });
    return page;
}

int UninstallWidget::currentPage() const { return m_pages->currentIndex(); }

QStringList UninstallWidget::versionDirectories() const
{
    // The copy is made under the lock, so the caller can walk it while another thread adds to the
    // list.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_versionDirectories;
}

void UninstallWidget::setInstallDirectory(const WideString &directory)
{
    // Held until the listing is done, as listVersionDirectories() expects. That method must not
    // lock again: std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_installDirectory = wstringToQString(directory);
    // The launcher root: never removed as the game's directory.
    GameResourceManager::instance().setLauncherRoot(m_installDirectory);
    listVersionDirectories();
}

void UninstallWidget::setGameDirectory(const WideString &directory)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gameDirectory = wstringToQString(directory);
}

void UninstallWidget::listVersionDirectories()
{
    // Called with m_mutex held. Appends: each call adds what it finds.
    const QDir root(m_installDirectory);
    // QDir takes an empty path for the current directory, so without the first test an unset
    // install directory would list whatever folders lie there.
    if (m_installDirectory.isEmpty() || !root.exists())
        return;
    // A link named like a version is not one of the launcher's version directories; the
    // names are the bootstrapper's and the launcher's version names (platform/version-order.h).
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString &name : names) {
        if (launcherversion::isVersionName(name.toStdString()))
            m_versionDirectories.append(root.absoluteFilePath(name));
    }
}

void UninstallWidget::removeFile(const WideString &name)
{
    const QString fileName = wstringToQString(name);
    if (fileName.isEmpty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The name is tried in each listed version, so one call can remove several copies of a file.
    for (const QString &version : qAsConst(m_versionDirectories)) {
        if (QDir::isRelativePath(fileName) && !isInsideVersionDirectory(version, fileName)) {
            logRefusal(QStringLiteral("RemoveFile: %1 leads out of the version directory %2; nothing removed")
                           .arg(fileName, version));
            // Skips this version only: a link on the way down may exist in one version directory
            // and not in the next.
            continue;
        }
        const QString path = QDir(version).filePath(fileName);
        const QFileInfo info(path);
        // exists() follows links and is false for a dangling one, hence the second question.
        // Directories, and links to directories, are left alone.
        if ((info.exists() || info.isSymLink()) && !info.isDir())
            QFile::remove(path);
    }
}

void UninstallWidget::removeFolders()
{
    // Held for the whole deletion, so the setters and versionDirectories() wait until it ends.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QString &version : qAsConst(m_versionDirectories)) {
        // Never follows a link, and refuses a version directory that became one since it
        // was listed.
        int error = 0;
        // ENOENT is not logged: a directory that was listed twice is already gone the second time.
        // After any other error the loop goes on with the next version.
        if (!platform::removeDirectoryTree(QFile::encodeName(version).toStdString(), &error) && error != ENOENT)
            logRefusal(QStringLiteral("RemoveFolders: %1 was not removed completely (%2)")
                           .arg(version, QString::fromLocal8Bit(std::strerror(error))));
    }
}

void UninstallWidget::setUnInstallStepDescription(std::int32_t percent)
{
    // Widgets may be touched on the GUI thread only, so the value is copied into a callback and
    // posted there.
    m_gui->post([this, percent] { showProgress(percent); });
}

void UninstallWidget::unInstallFinished()
{
    m_gui->post([this] { showUnInstallFinished(); });
}

void UninstallWidget::showProgress(int percent)
{
    // A value out of range leaves the bar as it is: 101 after 99 still shows 99.
    if (percent >= 0 && percent <= 100)
        m_progressBar->setValue(percent);
}

void UninstallWidget::showUnInstallFinished()
{
    // Changing the page also enables the close button again, through the currentChanged handler.
    m_pages->setCurrentIndex(FinishPage);
    tallyhub::ins().reportUI(report::kUninstall, report::kEndUninstallPage, tallyhub::Open, QString(), kOne,
                             QString(), -1);
}

// Each early return leaves the home page in place, so the user can try again. The inner block
// destroys the confirmation prompt before processes are ended and removal is announced.
void UninstallWidget::onUninstallClicked()
{
    {
        qWidget::UninstallConfirmPromptWidget confirm(uiText("The Game Will Not Run After Uninstallation"), true,
                                                      nullptr);
        confirm.setButtonText(uiText("OK"), uiText("Cancel"));
        if (confirm.exec() == 0)
            return;

        QJsonObject config;
        // If the configuration cannot be read, this block is skipped: the manager's check is not
        // made and its delete flag stays as it was. A missing key only gives an empty list of
        // executables.
        if (readPluginConfig(&config)) {
            const QStringList executables = qCommon::jsonArrayToStringList(
                config.value(QStringLiteral("gameConfig")).toObject().value(QStringLiteral("ipcExes")).toArray());
            QString gameDirectory;
            {
                // Locked just for the copy; holding the mutex while the notice below runs its
                // modal loop would block the other threads for as long as it is open.
                std::lock_guard<std::mutex> lock(m_mutex);
                gameDirectory = m_gameDirectory;
            }
            GameResourceManager &manager = GameResourceManager::instance();
            if (!manager.CanDeleteGameResource(gameDirectory, executables)) {
                qWidget::PromptWidget notice(uiText("Game Is Running Close And Try Again"), false, nullptr);
                notice.setButtonText(uiText("OK"), uiText("Cancel"));
                notice.exec();
                return;
            }
            // Read later by the DeleteGameResource export on the script's thread.
            manager.setDeleteEnabled(confirm.isDeleteGameResourceChecked());
        }
    }
    // The launcher's processes are dealt with before the event announces that removal may start.
    endAllLauncherProcesses();
    fireEvent(u"START_REMOVE_FILES");
    m_pages->setCurrentIndex(UninstallingPage);
}

// On the finish page this equals a press of the finish button; on another page it counts as a
// cancellation, and the click is reported.
void UninstallWidget::requestClose()
{
    if (m_pages->currentIndex() == FinishPage) {
        fireEvent(u"BEFORE_UNINSTALL_FINISHED");
    } else {
        tallyhub::ins().reportUI(report::kUninstall, report::kUninstallHome, tallyhub::Click,
                                 QStringLiteral("closebutton"), kOne, QString(), -1);
        fireEvent(u"USER_CANCEL_UNINSTALL");
    }
    quitUninstall();
}

void UninstallWidget::onFinishClicked()
{
    fireEvent(u"BEFORE_UNINSTALL_FINISHED");
    quitUninstall();
}

void UninstallWidget::quitUninstall()
{
    // Comes after the last event and report of both callers.
    tallyhub::ins().stop();
    // Closing the last window ends the loop that ShowUninstallUI runs.
    close();
}

} // namespace setupface
