#include "view/window-links.h"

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
    if (gameDir.isEmpty())
        return link;
    // Joined as the page gives it, then checked: ".." must not climb out of the game.
    const QString base = QDir::cleanPath(gameDir);
    const QString joined = QDir::cleanPath(gameDir + text);
    if (joined != base && !joined.startsWith(base + QLatin1Char('/')))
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
    const QString toast = link.web ? QCoreApplication::translate("ui", "Failed To Open URL")
                                   : QCoreApplication::translate("ui", "Failed To Open Folder");
    qWarning() << "open failed." << text << toast;
    QMLCppUtils::instance()->showToast(toast, 2000);
    return false;
}

} // namespace windowLinks
