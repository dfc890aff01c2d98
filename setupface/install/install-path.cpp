// The install window's path choice and disk-space check.

#include "install/install-widget.h"

#include "app/plugin-application.h"
#include "common/qcommon.h"
#include "install/ui-texts.h"
#include "qwidget/prompt-widget.h"

#include <platform/system-info.h>
#include <tallyhub.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace setupface {

namespace {

// A one-button notice without a parent window; the answer is dropped. An empty reportInfo means
// that nothing is reported.
void showPrompt(const QString &text, const QStringList &reportInfo)
{
    qWidget::PromptWidget prompt(text, false, nullptr);
    prompt.setButtonText(uiText("OK"), uiText("Cancel"));
    if (reportInfo.size() == 6)
        prompt.setReportInfo(reportInfo[0], reportInfo[1], reportInfo[2], reportInfo[3], reportInfo[4],
                             reportInfo[5]);
    prompt.exec();
}

// Gives empty text when the user cancels. Links are not resolved, so the path stays as it was
// picked.
QString pickWithDialog(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, QString(), QStringLiteral("/"),
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

} // namespace

// Takes a directory from the picker, checks it, adds the product folder, then shows and measures
// it. Cancelling or a rejected path leaves the previous choice in place.
void InstallWidget::onSelectInstallPath()
{
    QString directory = QDir::toNativeSeparators(m_picker ? m_picker(this) : pickWithDialog(this));
    if (directory.isEmpty())
        return;
    if (!qCommon::checkSelectGamePathValid(directory)) {
        tallyhub::ins().reportUI(report::kInstall, report::kHomePage, tallyhub::Router, QStringLiteral("savepath"),
                                 QStringLiteral("0"), QStringLiteral("Game Directory Exist Special Char"), -1);
        // Shown a little later so that the select button's handler returns first.
        QTimer::singleShot(10, this, [] { showPrompt(uiText("Game Directory Exist Special Char"), QStringList()); });
        return;
    }
    QString folderName;
    {
        std::lock_guard<std::mutex> lock(m_valuesMutex);
        folderName = m_installFolderName;
    }
    // With the folder "App", "/opt" becomes "/opt/App" and "/opt/App" stays. The separator is
    // added only when missing, so "/" gives "/App".
    if (!folderName.isEmpty() && !directory.endsWith(folderName)) {
        if (!directory.endsWith(QDir::separator()))
            directory += QDir::separator();
        directory += folderName;
    }
    // The order matters: this fills the editor that checkDiskSpace reads, and checkDiskSpace fills
    // the label that the report below quotes.
    setPathText(directory);
    const bool enough = checkDiskSpace();
    tallyhub::ins().reportUI(report::kInstall, report::kHomePage, tallyhub::Router, QStringLiteral("savepath"),
                             QStringLiteral("1"),
                             QStringLiteral("path:%1,space:%2").arg(directory, m_availableSpaceLabel->text()), -1);
    // Only a warning: the chosen path stays, and onInstallClicked is what refuses to start.
    if (!enough) {
        const QString close = QStringLiteral("closebutton");
        showPrompt(uiText("Install Insufficient Space"),
                   QStringList{report::kInstall, report::kStorageDialog, close, close, close, QString()});
    }
}

// An m_freeSpace function, when set, replaces the system query. The built-in query writes *bytes
// only on success.
bool InstallWidget::freeBytes(const QString &path, quint64 *bytes) const
{
    if (m_freeSpace)
        return m_freeSpace(path, bytes);
    // The volume is measured on the nearest existing ancestor; an empty path is the
    // current directory, as an empty drive is the current drive.
    platform::DiskSpace space;
    const QString target = path.isEmpty() ? QDir::currentPath() : QDir::fromNativeSeparators(path);
    if (!platform::diskSpace(target.toStdString(), &space))
        return false;
    *bytes = space.freeBytesForCaller;
    return true;
}

// Measures the volume of the shown path and refreshes both size labels and the badge, so it must
// run on the GUI thread. When measuring fails it returns false and leaves them as they were.
bool InstallWidget::checkDiskSpace()
{
    const QString path = QDir::toNativeSeparators(m_pathEdit->text());
    qInfo() << "start check disk space. isDiskSpaceEnough. path:" << path;
    quint64 available = 0;
    if (!freeBytes(path, &available)) {
        qWarning() << "diskSpace is invalid:" << path;
        return false;
    }
    qInfo() << "start check disk space. isDiskSpaceEnough. path:" << path << "freeBytesAvailable:" << available;
    // In units of 1024 bytes; a negative value means that no limit applies.
    const qint64 required = m_requiredSpace.load();
    m_requiredSpaceLabel->setText(QStringLiteral("%1M").arg(required / 1024));
    m_availableSpaceLabel->setText(formatSize(static_cast<qint64>(available)));
    // The negative case is tested first, since the unsigned cast would turn it into a huge number.
    // 2048 units need more than 2097152 bytes; exactly that many is not enough.
    const bool enough = required < 0 || available > static_cast<quint64>(required) * 1024u;
    m_spaceBadge->setVisible(!enough);
    return enough;
}

// Divides by 1024 while the value is above it: 1536 gives "1.50KB", but exactly 1024 stays
// "1024.00Byte". The limit of 4 is the last index of kUnits, so larger values stay in "T".
QString InstallWidget::formatSize(qint64 bytes)
{
    static const char *const kUnits[] = {"Byte", "KB", "M", "G", "T"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value > 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1%2").arg(value, 0, 'f', 2).arg(QLatin1String(kUnits[unit]));
}

} // namespace setupface
