/*
 * Turns a page's link text into a URL and hands it to the desktop. open() passes the configured
 * game directory to resolve(), which reports a refusal only through an empty url. A refused link
 * and a failed opening therefore end in the same log line and toast.
 */
#include "view/window-links.h"

#include "common/common-guard.h"
#include "common/common-path.h"
#include "common/ui/qml-utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>

namespace windowLinks {

Link resolve(const QString &text, const QString &gameDir)
{
    Link link;
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        link.web = true;
        link.url = QUrl(text);
        return link;
    }
    // An empty base would turn "docs" into "/docs", a path at the file system's root.
    if (gameDir.isEmpty())
        return link;
    // Joined with exactly one "/" (so "docs" cannot name a sibling "<game>docs"), cleaned,
    // then checked: ".." must not climb out of the game directory.
    const QString base = QDir::cleanPath(gameDir);
    QString relative = text;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // With the game in "/g", "//docs" gives "/g/docs" and "/" gives "/g" itself, while "../x"
    // collapses to "/x" and is refused below.
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + relative);
    if (!qCommon::isSameOrInsideDir(joined, base))
        return link;
    link.url = QUrl::fromLocalFile(joined);
    return link;
}

bool open(const QString &text)
{
    if (text.isEmpty())
        return false;
    const Link link = resolve(text, qCommon::gameDirPath());
    if (!link.url.isEmpty() && QDesktopServices::openUrl(link.url))
        return true;
    // A refused path leaves web false, so it gets the folder text.
    const QString toast = link.web ? QCoreApplication::translate("ui", "Failed To Open URL")
                                   : QCoreApplication::translate("ui", "Failed To Open Folder");
    qWarning() << "open failed." << text << toast;
    QMLCppUtils::instance()->showToast(toast, 2000);
    return false;
}

bool openGameDir()
{
    const QUrl url = QUrl::fromLocalFile(qCommon::gameDirPath() + QLatin1Char('/'));
    if (QDesktopServices::openUrl(url))
        return true;
    qInfo() << "the game directory could not be opened." << url;
    return false;
}

} // namespace windowLinks
