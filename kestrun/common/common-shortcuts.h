#pragma once

// The launcher's icon, replaceable by the operator without a release: the news data names
// an icon file; it is downloaded into the image cache and, when it differs from the icon in
// use, becomes the icon of the windows and the tray, and every launcher shortcut in the Start
// Menu folder and on the desktops is written again with it. Shortcuts to the uninstaller
// (and the uninstall shortcut that points at the launcher) are deleted on the way.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace qCommon {

// Downloads the icon into the image cache (cachedIconPath), apart from the service requests
// and within bounds of size (4 MiB), time (60 s), pace and header; it takes its place only
// as an ICO or PNG by its content whose images, by their own headers, have at most 1024 x
// 1024 pixels together. When its MD5 differs from the icon in use (`currentIcon`, a file
// path), hands the cached file to `switchIcon`, which makes it the program's icon (windows,
// tray), and rewrites the shortcuts with it. The caller supplies both, so this layer knows
// nothing of the application object. The download's callback runs on the receiver's
// thread, only while the receiver exists. An empty URL does nothing.
void replaceIcon(const QString &url, QObject *receiver, std::function<QString()> currentIcon,
                 std::function<void(const QString &)> switchIcon);

// Where an icon URL is cached: the image cache + "/" + the decoded last segment of the URL's
// path, unless that segment is empty, "." or "..", or holds a separator, ":" or a control
// character; then the MD5 hex digest of the URL + ".ico". Never a path outside the cache.
QString cachedIconPath(const QString &url);
QString cachedIconFileName(const QString &url);

// Rewrites the launcher's shortcuts with the icon and deletes the uninstaller's, in the
// shortcut folders in order.
void replaceShortcutIcons(const QString &icon);

// Writes a shortcut to target at lnk (working directory: the target's directory; icon: the
// target's own when empty). False, with a warning, when it cannot be saved.
bool createShortcutWithIcon(const QString &target, const QString &lnk, const QString &icon);

// The folders scanned for the launcher's shortcuts: the application's common Start Menu
// folder, the public desktop, the user's desktop.
QStringList shortcutFolders();

// The targets the shortcuts are compared with.
QString launcherShortcutTarget();
QString uninstallerShortcutTarget();

} // namespace qCommon
