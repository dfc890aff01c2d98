/*
 * Asks where to install the game and turns the answer into the configured game directory. The
 * constructor fills in the path and the two space texts; selectedPath() then runs the picker,
 * refuses an unsuitable directory with a toast and hands a valid one to setDirpath(). The change
 * signal from there drives queryDiskSpace(), so the free space and the report follow a new path
 * without a further call. The path is not saved before onAccepted(). The picker is shared by the
 * whole process and sits behind a mutex.
 */
#include "dialog/install-path-dialog.h"

#include "common/config/app-config.h"
#include "common/common-guard.h"
#include "common/common-format.h"
#include "common/common-path.h"
#include "common/common-region.h"
#include "common/ui/page-name.h"
#include "common/ui/qml-utils.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Guards customPicker; an empty customPicker means the system's dialog.
QMutex pickerMutex;
InstallPathDialog::DirectoryPicker customPicker;

QString systemPicker(const QString &startDir)
{
    return QFileDialog::getExistingDirectory(nullptr, QString(), startDir,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString pickDirectory(const QString &startDir)
{
    InstallPathDialog::DirectoryPicker picker;
    {
        // Only the copy is made under the lock. The system's dialog runs its own event loop, and a
        // lock held through it would block setDirectoryPicker(), for good when called from that
        // same loop, since a QMutex is not recursive.
        QMutexLocker lock(&pickerMutex);
        picker = customPicker;
    }
    return picker ? picker(startDir) : systemPicker(startDir);
}

} // namespace

void InstallPathDialog::setDirectoryPicker(DirectoryPicker picker)
{
    QMutexLocker lock(&pickerMutex);
    customPicker = std::move(picker);
}

QString InstallPathDialog::pickDirectory(const QString &startDir)
{
    // The leading :: reaches the free function above; without it the name would resolve to this
    // member, which would then call itself without end.
    return ::pickDirectory(startDir);
}

InstallPathDialog::InstallPathDialog(qint64 needSpace, QObject *parent)
    : DialogBase(parent)
    , m_needSpace(needSpace)
{
    const QString dir = qCommon::gameDirPath();
    m_diskAvailableSpace = freeSpaceText(dir);
    // The second argument gives the unit of the first: 2 for MB here, 0 for bytes in
    // freeSpaceText().
    m_diskNeedSpace = qCommon::formatByteSize(m_needSpace, 2);
    m_dirpath = dir;

    setTitle(QCoreApplication::translate("ui", "Select Installation Path"));
    setButtons(QCoreApplication::translate("ui", "OK"), QCoreApplication::translate("ui", "Cancel"));

    // Connected after the first value, so the construction reports no new path.
    connect(this, &InstallPathDialog::dirpathChanged, this, &InstallPathDialog::queryDiskSpace);
    tallyhub::ins().reportUI(launcher, pathdialog, tallyhub::Appear, QString(), QStringLiteral("1"), QString(), -1);
}

InstallPathDialog::~InstallPathDialog() = default;

bool InstallPathDialog::isInsideDir(const QString &path, const QString &appDir)
{
    // A path that leads there through a link (the pick itself, or a directory above a
    // folder still to be made) is refused as well.
    return qCommon::isSameOrInsideDir(path, appDir) || qCommon::resolvesInsideDir(path, appDir);
}

// With the game name "Foo", "D:/Games" becomes "D:/Games/Foo", "D:/" becomes "D:/Foo" without a
// doubled slash, and "D:/Games/Foo" stays. An empty name leaves the pick as it is. The last test
// matters when the appended name leads to the launcher: with appDir "D:/Foo", the pick "D:/" lies
// outside it but completes to "D:/Foo", so the name is added once more and gives the sibling
// "D:/FooFoo".
QString InstallPathDialog::completeGamePath(const QString &chosen, const QString &gameName, const QString &appDir)
{
    QString path = chosen;
    if (!gameName.isEmpty() && !path.endsWith(gameName)) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += gameName;
    }
    // The launcher's own directory never becomes the game directory.
    if (path == appDir)
        path += gameName;
    return path;
}

void InstallPathDialog::selectedPath()
{
    report(QStringLiteral("pathbutton"), QStringLiteral("1"),
           QStringLiteral("path:%1,space:%2").arg(m_dirpath, m_diskAvailableSpace));

    // A directory that does not exist is not offered as the start; the picker then gets an empty
    // string.
    const QString start = QFileInfo::exists(m_dirpath) ? m_dirpath : QString();
    const QString chosen = pickDirectory(start);
    if (chosen.isEmpty())
        return;

    // The raw pick is tested, before the game name is appended; completeGamePath() handles a
    // completed path that equals appDir.
    const QString appDir = qCommon::appDirPath();
    if (isInsideDir(chosen, appDir)) {
        // The report keeps this fixed text whatever language the toast is shown in.
        const QString text = QStringLiteral("Game Path Error With Launcher Dir");
        qWarning() << "install path inside the launcher directory refused:" << chosen;
        QMLCppUtils::instance()->showToast(QCoreApplication::translate("ui", "Game Path Error With Launcher Dir"), 2000);
        report(QStringLiteral("savepath"), QStringLiteral("0"), text);
        return;
    }
    if (!qCommon::checkSelectGamePathValid(chosen)) {
        const QString text = QStringLiteral("Game Directory Exist Special Char");
        QMLCppUtils::instance()->showToast(QCoreApplication::translate("ui", "Game Directory Exist Special Char"), 2000);
        report(QStringLiteral("savepath"), QStringLiteral("0"), text);
        return;
    }

    const QString gameName = qCommon::AppConfig::instance()->gameConfig().gameName;
    // Picking the path that is already set emits nothing, so the space texts are not refreshed and
    // no "savepath" event is sent.
    setDirpath(completeGamePath(chosen, gameName, appDir));
}

// Runs on dirpathChanged, so also when the QML body writes dirpath. The free space is set before
// the report, which reads it from m_diskAvailableSpace.
void InstallPathDialog::queryDiskSpace()
{
    setDiskAvailableSpace(freeSpaceText(m_dirpath));
    setDiskNeedSpace(qCommon::formatByteSize(m_needSpace, 2));
    report(QStringLiteral("savepath"), QStringLiteral("1"),
           QStringLiteral("path:%1,space:%2").arg(m_dirpath, m_diskAvailableSpace));
}

void InstallPathDialog::onRejected()
{
    report(QStringLiteral("cancelbutton"), QStringLiteral("1"), QString());
}

void InstallPathDialog::onAccepted()
{
    // Stored before the directory is made: when the creation fails, the path stays configured.
    qCommon::saveGameDir(m_dirpath);
    // The download step reports its own failure when it cannot create its cache below.
    if (!qCommon::makeDirIfNotExists(m_dirpath))
        qWarning() << "dir path create failed." << m_dirpath;
    report(QStringLiteral("confirmbutton"), QStringLiteral("1"), QString());
}

QString InstallPathDialog::qmlSource()
{
    return QString::fromLatin1(kBodySource);
}

QString InstallPathDialog::freeSpaceText(const QString &dir)
{
    return qCommon::formatByteSize(qCommon::diskSpace(dir).first, 0);
}

void InstallPathDialog::report(const QString &element, const QString &result, const QString &extra)
{
    tallyhub::ins().reportUI(launcher, pathdialog, tallyhub::Click, element, result, extra, -1);
}

// Emits on a real change only, which keeps QML bindings from looping; the two setters below follow
// the same rule.
void InstallPathDialog::setDirpath(const QString &value)
{
    if (m_dirpath == value)
        return;
    m_dirpath = value;
    emit dirpathChanged();
}

void InstallPathDialog::setDiskNeedSpace(const QString &value)
{
    if (m_diskNeedSpace == value)
        return;
    m_diskNeedSpace = value;
    emit diskNeedSpaceChanged();
}

void InstallPathDialog::setDiskAvailableSpace(const QString &value)
{
    if (m_diskAvailableSpace == value)
        return;
    m_diskAvailableSpace = value;
    emit diskAvailableSpaceChanged();
}
