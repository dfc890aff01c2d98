/*
 * Turns interface events into calls to the tallyhub reporter. Each report method picks a model,
 * page and action and goes through send(), the one place here that calls reportUI. Game button
 * states and menu ids are first mapped to element names, and an empty name stops the report. The
 * other methods use fixed elements and pass their id, text or address on as extra. No state is
 * kept between calls.
 */
#include "common/ui/ui-report-utils.h"

#include "common/ui/page-name.h"

#include <tallyhub.h>

namespace {

void send(const QString &model, const QString &page, tallyhub::ActionType action, const QString &element,
          const QString &extra = QString())
{
    tallyhub::ins().reportUI(model, page, action, element, QStringLiteral("1"), extra, -1);
}

// Element name of a press on the game button, by the button's state at the press; empty
// for the states that report nothing.
QString mainButtonElement(int status)
{
    // States 4 to 7, 9 and 10 share one name: a press at 6 gives pauseinstallgame, while 8, inside
    // that range, gives updatepatchgame.
    switch (status) {
    case 2:  // Paused
        return QStringLiteral("continueinstallgame");
    case 3:  // StartDownload
        return QStringLiteral("startinstallgame");
    case 4:   // DownloadStarted
    case 5:   // CheckMd5Started
    case 6:   // UncompressStarted
    case 7:   // DependencyStarted
    case 9:   // BackendUpdateStarted
    case 10:  // BackendVerifyStarted
        return QStringLiteral("pauseinstallgame");
    case 8:  // StartBackendUpdate
        return QStringLiteral("updatepatchgame");
    case 11:  // Setup
        return QStringLiteral("rungame");
    default:  // Invalid, Waiting, Play and anything unknown
        return QString();
    }
}

QString menuElement(int id)
{
    // An id outside 1 to 4 gives an empty name, so a new menu entry goes unreported until it has a
    // case here.
    switch (id) {
    case 1:
        return QStringLiteral("runGameFixExe");
    case 2:
        return QStringLiteral("cleanGameResource");
    case 3:
        return QStringLiteral("checkVersion");
    case 4:
        return QStringLiteral("openGameInstallLocation");
    default:
        return QString();
    }
}

} // namespace

UIReportUtils::UIReportUtils(QObject *parent)
    : QObject(parent)
{
}

// The empty element does not stop this report: send() does not test for it, only the two callers
// that map a number do.
void UIReportUtils::reportOpenUI() { send(launcherinit, homepage, tallyhub::Open, QString()); }

void UIReportUtils::reportCloseUI() { send(launcher, homepage, tallyhub::Click, QStringLiteral("closebutton")); }

void UIReportUtils::reportMainBtnClick(int status)
{
    const QString element = mainButtonElement(status);
    if (!element.isEmpty())
        send(launcher, homepage, tallyhub::Click, element);
}

void UIReportUtils::reportMenuClick(int id)
{
    const QString element = menuElement(id);
    if (!element.isEmpty())
        send(launcher, gametool, tallyhub::Click, element);
}

void UIReportUtils::reportTabClick(int id)
{
    // The element is the same for every tab; the id tells them apart as decimal text, so 3 is sent
    // as "3".
    send(adspace, tab, tallyhub::Click, QStringLiteral("tabbutton"), QString::number(id));
}

void UIReportUtils::reportTabListClick(int id)
{
    send(adspace, tablist, tallyhub::Click, QStringLiteral("onepage"), QString::number(id));
}

void UIReportUtils::reportTabListMoreBtnClick(const QString &url)
{
    send(adspace, tablist, tallyhub::Click, QStringLiteral("morebutton"), url);
}

void UIReportUtils::reportAgeBtnClick(const QString &url)
{
    send(adspace, age, tallyhub::Click, QStringLiteral("agebutton"), url);
}

void UIReportUtils::reportBannerClick(int id)
{
    send(adspace, banner, tallyhub::Click, QStringLiteral("bannerbutton"), QString::number(id));
}

void UIReportUtils::reportBannerAppear(int id)
{
    // Shares model and page with the banner click; the action and the empty element set it apart.
    send(adspace, banner, tallyhub::Appear, QString(), QString::number(id));
}

void UIReportUtils::reportSocialhover(const QString &text)
{
    send(adspace, social, tallyhub::Hover, QStringLiteral("sharehover"), text);
}

void UIReportUtils::reportSocialClick(const QString &text)
{
    send(adspace, social, tallyhub::Click, QStringLiteral("sharetype1"), text);
}

void UIReportUtils::reportSocialTipsClick(const QString &url)
{
    send(adspace, social, tallyhub::Click, QStringLiteral("sharetips"), url);
}
