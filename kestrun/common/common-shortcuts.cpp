/*
 * Downloads the launcher's icon into the image cache and, when its content differs from the icon
 * in use, hands it to the caller and to the launcher's shortcuts. replaceIcon sets the bounds and
 * the picture check for the fetch; onIconDownloaded then compares hashes and decides whether
 * anything changes. replaceShortcutIcons walks the shortcut folders and recognises its own links
 * by their target, so links to other programs are left alone.
 */
#include "common/common-shortcuts.h"

#include "common/common-format.h"
#include "common/common-path.h"
#include "common/config/app-config.h"
#include "common/picture-check.h"
#include "common/request/content-fetch.h"

#include <platform/shortcuts.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>

namespace qCommon {

namespace {

// The icon is a small picture: anything beyond these is refused before it is decoded. The
// windows and the tray decode every image of an icon file, so the pixel bound holds for
// all of them together.
constexpr qint64 kMaxIconBytes = 4 * 1024 * 1024;
// A sum over the images of the file: one of 512 x 512 takes 262144, a quarter of it.
constexpr qint64 kMaxIconPixels = 1024 * 1024;
constexpr PictureFormats kIconFormats = PictureFormat::Ico | PictureFormat::Png;
// The download of the icon: its whole time, its pace over a window (the wait for the first
// byte included), its response header.
constexpr int kIconSeconds = 60;
// Over one window of 20 seconds this makes 20480 bytes. For a large icon the total time is the
// tighter limit: 4 MiB in 60 seconds needs about 70000 bytes per second.
constexpr int kIconMinBytesPerSecond = 1024;
constexpr int kIconPaceWindowSeconds = 20;
constexpr int kIconMaxHeaderBytes = 64 * 1024;

// Accepts only a name that stays one entry directly inside the cache directory: no separator of
// either kind, no colon, no dot directory, no control character.
bool isSafeFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar ch : name) {
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Key for comparing paths as text, with letter case folded. The file system is not asked, so a
// target that no longer exists still has a key.
QString samePathKey(const QString &path)
{
    return QDir::fromNativeSeparators(path).toLower();
}

void onIconDownloaded(bool ok, const QString &failure, const QString &cachedPath,
                      const std::function<QString()> &currentIcon, const std::function<void(const QString &)> &switchIcon)
{
    if (!ok) {
        // Never handed to the windows: a refused icon is not in the cache.
        qWarning().noquote() << "replaceIcon error:" << failure << "for" << cachedPath;
        return;
    }
    // Content decides, not the name or the URL. The icon in use is asked for only now, so the
    // comparison sees the one shown when the download ends. An empty hash of the new file changes
    // nothing.
    const QString newMd5 = fileMd5(cachedPath);
    if (!newMd5.isEmpty() && newMd5 != fileMd5(currentIcon ? currentIcon() : QString())) {
        qInfo() << "replaceIcon ico:" << cachedPath;
        if (switchIcon)
            switchIcon(cachedPath);
        replaceShortcutIcons(cachedPath);
    } else {
        qInfo() << "ico MD5 matches, no need to replace.";
    }
}

} // namespace

QString cachedIconFileName(const QString &url)
{
    // The last segment of the path as sent, decoded only then: an encoded "/" stays in the name.
    const QString encodedPath = QUrl(url).path(QUrl::FullyEncoded);
    // "/img/app%20icon.ico" gives "app icon.ico". The query is not part of the path, so URLs that
    // differ only there share one cache file. "a%2Fb.ico" decodes to "a/b.ico", which is refused
    // and gets the hashed name below.
    const QString name = QUrl::fromPercentEncoding(encodedPath.section(QLatin1Char('/'), -1).toUtf8());
    if (isSafeFileName(name))
        return name;
    // Hashes the whole URL, so the same URL finds the same cache file again.
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex())
           + QStringLiteral(".ico");
}

QString cachedIconPath(const QString &url)
{
    return imageCacheDirPath() + QLatin1Char('/') + cachedIconFileName(url);
}

void replaceIcon(const QString &url, QObject *receiver, std::function<QString()> currentIcon,
                 std::function<void(const QString &)> switchIcon)
{
    if (url.isEmpty())
        return;
    const QString cachedPath = cachedIconPath(url);
    qRequest::ContentBounds bounds;
    bounds.maxBodyBytes = kMaxIconBytes;
    bounds.maxSeconds = kIconSeconds;
    bounds.minBytesPerSecond = kIconMinBytesPerSecond;
    bounds.paceWindowSeconds = kIconPaceWindowSeconds;
    bounds.maxHeaderBytes = kIconMaxHeaderBytes;
    // Checked by the real headers of every image it holds, and cut to what draws, before it
    // takes its place.
    const qRequest::ContentCheck check = [](const QString &written) {
        QString reason;
        // An admitted picture gives an empty text, a refused one the reason.
        return admitPicture(written, kIconFormats, kMaxIconBytes, kMaxIconPixels, &reason) ? QString() : reason;
    };
    // The lambda holds copies of the path and both callbacks, so they stay valid after replaceIcon
    // has returned.
    qRequest::fetchContent(QUrl(url), cachedPath, bounds, check, receiver,
                           [cachedPath, currentIcon, switchIcon](bool ok, const QString &failure) {
                               onIconDownloaded(ok, failure, cachedPath, currentIcon, switchIcon);
                           });
}

QStringList shortcutFolders()
{
    const AppCoreData core = AppConfig::instance()->appCoreData();
    // The launcher's own start menu folder, the public desktop and the user's desktop. An entry
    // may be empty or missing on disk; replaceShortcutIcons skips those.
    return {QString::fromStdString(platform::commonProgramsDir()) + QLatin1Char('/') + core.appUniqueName,
            QString::fromStdString(platform::publicDesktopDir()),
            QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)};
}

QString launcherShortcutTarget()
{
    return bootstrapperPath();
}

QString uninstallerShortcutTarget()
{
    return rootDirPath() + QStringLiteral("/uninst.exe");
}

// Looks only at the top level of each folder. A link that cannot be rewritten is logged by
// createShortcutWithIcon and does not stop the others.
void replaceShortcutIcons(const QString &icon)
{
    const QString launcher = samePathKey(launcherShortcutTarget());
    const QString uninstaller = samePathKey(uninstallerShortcutTarget());
    const QString uninstallName =
        QStringLiteral("Uninstall %1.lnk").arg(AppConfig::instance()->appCoreData().appName);
    for (const QString &folder : shortcutFolders()) {
        const QDir dir(folder);
        // The test for an empty text matters: QDir takes an empty path as the current directory,
        // whose links would then be changed.
        if (folder.isEmpty() || !dir.exists())
            continue;
        // The list is complete before the loop starts, so removing and rewriting links does not
        // disturb it.
        for (const QString &name : dir.entryList({QStringLiteral("*.lnk")}, QDir::Files, QDir::Unsorted)) {
            const QString path = dir.absolutePath() + QLatin1Char('/') + name;
            const auto shortcut = platform::readShortcut(QFile::encodeName(path).toStdString());
            // An unreadable link gets an empty target and is left as it is.
            const QString target = shortcut ? samePathKey(QString::fromStdString(shortcut->target)) : QString();
            if (target.isEmpty())
                continue;
            if (target == launcher) {
                // A link named as the uninstaller but starting the launcher is removed, not given
                // the new icon. With the name "Demo" this hits "Uninstall Demo.lnk".
                if (QDir::toNativeSeparators(path).contains(uninstallName))
                    QFile::remove(path);
                else
                    createShortcutWithIcon(launcherShortcutTarget(), path, icon);
            } else if (target == uninstaller) {
                // Links to the uninstaller are deleted whatever their name.
                QFile::remove(path);
            }
        }
    }
}

bool createShortcutWithIcon(const QString &target, const QString &lnk, const QString &icon)
{
    platform::Shortcut shortcut;
    shortcut.target = QFile::encodeName(target).toStdString();
    shortcut.workingDirectory = QFile::encodeName(QFileInfo(target).absolutePath()).toStdString();
    // Without an icon the link shows the one of its target.
    shortcut.iconPath = QFile::encodeName(icon.isEmpty() ? target : icon).toStdString();
    int error = 0;
    const bool saved = platform::writeShortcut(QFile::encodeName(lnk).toStdString(), shortcut, &error);
    if (saved) {
        qDebug() << "快捷方式创建成功:" << lnk;
    } else {
        qDebug() << "createShortcutWithIcon:" << error;
        qWarning() << "创建快捷方式失败, HRESULT:" << error;
    }
    return saved;
}

} // namespace qCommon
