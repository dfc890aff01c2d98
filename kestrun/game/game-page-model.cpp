#include "game/game-page-model.h"

#include "common/common-path.h"
#include "common/common-shortcuts.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/language-data.h"
#include "common/request/request-result.h"
#include "common/ui/page-name.h"
#include "common/ui/root-context.h"
#include "game/custom-list-model.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

constexpr int kMaxTabs = 3;
constexpr int kMaxTabChildren = 3;

// The menu entries: id and translation source, in the order shown.
struct MenuEntry
{
    int id;
    const char *text;
};
constexpr MenuEntry kMenu[] = {
    {5, QT_TRANSLATE_NOOP("ui", "Exit Game")},
    {1, QT_TRANSLATE_NOOP("ui", "Repair")},
    {2, QT_TRANSLATE_NOOP("ui", "Clear Game Resources")},
    {3, QT_TRANSLATE_NOOP("ui", "Check For Game Updates")},
    {4, QT_TRANSLATE_NOOP("ui", "Open Installation Location")},
};

GamePageModel::IconTarget &defaultIconTarget()
{
    static GamePageModel::IconTarget target;
    return target;
}

QString ui(const char *text)
{
    return QCoreApplication::translate("ui", text);
}

// A text of the service's content given as a JSON object written as text; an empty
// document when it is not an object.
QJsonObject objectFromText(const QJsonValue &text, bool *isObject)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toString().toUtf8());
    *isObject = document.isObject();
    return document.object();
}

QString localized(const QJsonObject &object, const QString &key)
{
    return LanguageData::localizedText(object.value(key).toArray());
}

QString localizedOrdered(const QJsonObject &object, const QString &key)
{
    return LanguageData::localizedTextOrdered(object.value(key).toArray());
}

// start_time: milliseconds as a number or a numeric text; anything else counts as 0.
qint64 startTime(const QJsonObject &extra)
{
    const QJsonValue value = extra.value(QStringLiteral("start_time"));
    if (value.isString())
        return value.toString().toLongLong();
    return static_cast<qint64>(value.toDouble());
}

// The icon comes from the operator's content: only web addresses are fetched.
bool isWebAddress(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QVariant listVariant(CustomListModel *model)
{
    return QVariant::fromValue<QObject *>(model);
}

} // namespace

GamePageModel::GamePageModel(QObject *parent)
    : QObject(parent)
    , m_iconTarget(defaultIconTarget())
{
    m_isPlaying = true;
    m_videoEntryId = -1;
    m_titleIco = QString::fromLatin1(kDefaultTitleIcon);

    m_bannerModel = new CustomListModel(this);
    m_contentModel = new CustomListModel(this);
    m_socialMediaModel = new CustomListModel(this);
    m_menuModel = new CustomListModel(this);
    m_diyEntranceModel = new CustomListModel(this);
    m_bkImageModel = new CustomListModel(this);
    m_bannerData = listVariant(m_bannerModel);
    m_contentData = listVariant(m_contentModel);
    m_socialMediaData = listVariant(m_socialMediaModel);
    m_menuData = listVariant(m_menuModel);
    m_diyEntranceData = listVariant(m_diyEntranceModel);
    m_bkImagesData = listVariant(m_bkImageModel);

    // A file address of the program directory's backdrop ("file:///C:/..." on Windows).
    m_informationBk =
        QUrl::fromLocalFile(qCommon::appDirPath() + QStringLiteral("/resource/image/information_bk.png")).toString();

    buildMenu();
    RootContext::instance()->setContextProperty(QStringLiteral("gamePage"), this);

    // No request yet: the window's first work sends the first one.
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &GamePageModel::reqData);
    m_refreshTimer.start();
}

GamePageModel::~GamePageModel() = default;

void GamePageModel::setDefaultIconTarget(const IconTarget &target)
{
    defaultIconTarget() = target;
}

void GamePageModel::buildMenu()
{
    m_menuModel->clear();
    for (const MenuEntry &entry : kMenu) {
        auto *item = new MenuItemData;
        item->setText(ui(entry.text));
        item->setId(entry.id);
        m_menuModel->append(item);
    }
}

// --- the request -----------------------------------------------------------------------

void GamePageModel::reqData()
{
    if (m_refreshResource) {
        qWarning() << "the previous request has not yet returned a response, making this request invalid.";
        return;
    }
    const int rememberedId = m_videoEntryId;
    setRefreshResource(true);
    // The request layer calls back only while this model exists.
    qRequest::Callback callback = [this, rememberedId](int code, QByteArray body) {
        handleAnswer(code, body, rememberedId);
    };
    if (m_requestSender)
        m_requestSender(this, std::move(callback));
    else
        qRequest::requestResourceEntry(QString(), this, std::move(callback));
}

void GamePageModel::handleAnswer(int code, const QByteArray &body, int rememberedId)
{
    const RequestResult result(code, body);
    if (result.isOk()) {
        m_bannerInfos.clear();
        m_pageContentInfos.clear();
        m_socialMediaInfos.clear();
        m_diyEntranceInfos.clear();
        m_bkImageInfos.clear();
        readEntries(result.data().toObject().value(QStringLiteral("list")));
        rebuildItems();
    } else {
        // Silent for the player: the page keeps what it shows.
        qWarning() << "resource entry request failed:" << result.errorText();
    }
    // Also after a failure, from the records of the last good answer.
    chooseBackground(rememberedId);
    setLogoImage(LanguageData::mainLogo());
    setRefreshResource(false);
}

// --- reading the answer ----------------------------------------------------------------

void GamePageModel::readEntries(const QJsonValue &list)
{
    for (const QJsonValue &entry : list.toArray())
        readEntry(entry.toObject());
}

void GamePageModel::readEntry(const QJsonObject &entry)
{
    const int entryId = entry.value(QStringLiteral("entry_strategy_id")).toInt();
    const QString code = entry.value(QStringLiteral("entry_code")).toString();
    bool isObject = false;
    const QJsonObject content = objectFromText(entry.value(QStringLiteral("strategy_content")), &isObject);
    if (!isObject)
        return;

    if (code == QLatin1String("Age_Limit_Icon")) {
        setAgeImage(content.value(QStringLiteral("age")).toString());
        setAgeJumpUrl(content.value(QStringLiteral("url")).toString());
    } else if (code == QLatin1String("Version_Main_Page")) {
        m_bkImageInfos.append({localizedOrdered(content, QStringLiteral("image_url")),
                               localizedOrdered(content, QStringLiteral("video_url")), entryId});
    } else if (code == QLatin1String("Info_Banner")) {
        m_bannerInfos.append({localized(content, QStringLiteral("url")),
                              localized(content, QStringLiteral("image_url")), entryId});
    } else if (code == QLatin1String("Info_Tab")) {
        readTab(entry, content, entryId);
    } else if (code == QLatin1String("Social_Media_Bar")) {
        readSocialMedia(content);
    } else if (code == QLatin1String("Launcher_Diy_Entrance")) {
        readDiyEntrance(content);
    } else if (code == QLatin1String("Launcher_Desktop_Icon")) {
        readDesktopIcon(content);
    }
}

void GamePageModel::readTab(const QJsonObject &entry, const QJsonObject &content, int entryId)
{
    if (m_pageContentInfos.size() >= kMaxTabs)
        return;
    PageContentInfo tab;
    tab.entryId = entryId;
    tab.title = localized(content, QStringLiteral("title"));
    tab.moreUrl = localized(content, QStringLiteral("url"));

    // The news items lie beside the tab's content, not inside it.
    const QJsonArray children = entry.value(QStringLiteral("childs")).toArray();
    if (children.isEmpty())
        return;
    for (const QJsonValue &value : children) {
        if (tab.children.size() >= kMaxTabChildren)
            break;
        const QJsonObject child = value.toObject();
        if (child.value(QStringLiteral("entry_code")).toString() != QLatin1String("Info_Content"))
            continue;
        bool isObject = false;
        const QJsonObject childContent = objectFromText(child.value(QStringLiteral("strategy_content")), &isObject);
        if (!isObject)
            continue;
        ContentItemInfo item;
        item.url = localized(childContent, QStringLiteral("url"));
        item.text = localized(childContent, QStringLiteral("title"));
        item.entryId = child.value(QStringLiteral("entry_strategy_id")).toInt();
        const QJsonObject extra = objectFromText(child.value(QStringLiteral("time_strategy_extra")), &isObject);
        if (isObject)
            item.timeText = formatTimeText(startTime(extra));
        tab.children.append(item);
    }
    m_pageContentInfos.append(tab);
}

void GamePageModel::readSocialMedia(const QJsonObject &content)
{
    for (const QJsonValue &value : content.value(QStringLiteral("social_media_content")).toArray()) {
        const QJsonObject element = value.toObject();
        SocialMediaInfo info;
        info.type = element.value(QStringLiteral("interaction_type")).toString();
        info.title = localized(element, QStringLiteral("title"));
        info.image = localized(element, QStringLiteral("image"));
        const QJsonObject params = element.value(QStringLiteral("interaction_params")).toObject();
        if (info.type == QLatin1String("Active")) {
            info.activeUrl = params.value(QStringLiteral("active_url")).toObject().value(QStringLiteral("web_url")).toString();
        } else if (info.type == QLatin1String("Self_Define")) {
            info.qrUrl = params.value(QStringLiteral("top_image")).toString();
            for (const QJsonValue &link : params.value(QStringLiteral("self_define_list")).toArray()) {
                const QJsonObject linkObject = link.toObject();
                info.jumpVector.append({localized(linkObject, QStringLiteral("url")),
                                        localized(linkObject, QStringLiteral("title"))});
            }
        }
        m_socialMediaInfos.append(info);
    }
}

void GamePageModel::readDiyEntrance(const QJsonObject &content)
{
    const QJsonObject router = content.value(QStringLiteral("router_url")).toObject();
    QString url = router.value(QStringLiteral("schema_url")).toString();
    if (url.isEmpty())
        url = localized(router, QStringLiteral("url"));
    m_diyEntranceInfos.append({localized(content, QStringLiteral("hover_text")),
                               localized(content, QStringLiteral("logo_url")), url});
}

void GamePageModel::readDesktopIcon(const QJsonObject &content)
{
    const QString iconUrl = content.value(QStringLiteral("desktop_icon_url")).toString();
    if (!iconUrl.isEmpty()) {
        if (isWebAddress(iconUrl))
            qCommon::replaceIcon(iconUrl, this, m_iconTarget.currentIcon, m_iconTarget.apply);
        else
            qWarning() << "desktop icon address ignored, not http(s):" << iconUrl;
    }
    const QString titleIcon = content.value(QStringLiteral("launcher_top_left_icon_url")).toString();
    if (!titleIcon.isEmpty())
        setTitleIco(titleIcon);
}

QString GamePageModel::formatTimeText(qint64 msecsSinceEpoch)
{
    const QDate date = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).date();
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero);
}

// --- rebuilding the items --------------------------------------------------------------

void GamePageModel::rebuildItems()
{
    // In this order: the page binds tabs and banners first.
    rebuildTabs();
    rebuildBanners();
    rebuildDiyEntrances();
    rebuildBackgrounds();
    rebuildSocialMedia();
    tallyhub::ins().reportUI(adspace, home, tallyhub::Appear, QString(), QStringLiteral("1"), QString(), -1);
}

void GamePageModel::rebuildTabs()
{
    QList<QObject *> tabs;
    for (const PageContentInfo &info : qAsConst(m_pageContentInfos)) {
        auto *tab = new PageContentData;
        tab->setTitle(info.title);
        tab->setMoreUrl(info.moreUrl);
        tab->setMoreUrlText(ui("Click More"));
        tab->setEntryId(info.entryId);
        for (const ContentItemInfo &childInfo : info.children) {
            auto *child = new ContentItemData;
            child->setUrl(childInfo.url);
            child->setText(childInfo.text);
            child->setTimeText(childInfo.timeText);
            child->setEntryId(childInfo.entryId);
            tab->contentModel()->append(child);
        }
        tabs.append(tab);
    }
    m_contentModel->resetItems(tabs);
}

void GamePageModel::rebuildBanners()
{
    QList<QObject *> banners;
    for (const BannerItemInfo &info : qAsConst(m_bannerInfos)) {
        auto *banner = new BannerItemData;
        banner->setUrl(info.url);
        banner->setImageUrl(info.imageUrl);
        banner->setEntryId(info.entryId);
        banners.append(banner);
    }
    m_bannerModel->resetItems(banners);
}

void GamePageModel::rebuildDiyEntrances()
{
    QList<QObject *> entrances;
    for (const DiyEntranceInfo &info : qAsConst(m_diyEntranceInfos)) {
        auto *entrance = new DiyEntranceData;
        entrance->setUrl(info.url);
        entrance->setImage(info.image);
        entrance->setTip(info.tip);
        entrances.append(entrance);
    }
    m_diyEntranceModel->resetItems(entrances);
}

bool GamePageModel::backgroundsUnchanged() const
{
    if (m_bkImageModel->rowCount() != m_bkImageInfos.size())
        return false;
    for (int row = 0; row < m_bkImageInfos.size(); ++row) {
        const auto *item = qobject_cast<const BkImageData *>(m_bkImageModel->element(row));
        const BkImageInfo &info = m_bkImageInfos.at(row);
        if (!item || item->image() != info.image || item->video() != info.video || item->entryId() != info.entryId)
            return false;
    }
    return true;
}

void GamePageModel::rebuildBackgrounds()
{
    // Kept items keep a playing background video running through a refresh.
    if (backgroundsUnchanged())
        return;
    qInfo() << "update _bkImageModel";
    QList<QObject *> backgrounds;
    for (const BkImageInfo &info : qAsConst(m_bkImageInfos)) {
        auto *background = new BkImageData;
        background->setImage(info.image);
        background->setVideo(info.video);
        background->setEntryId(info.entryId);
        backgrounds.append(background);
    }
    m_bkImageModel->resetItems(backgrounds);
}

void GamePageModel::rebuildSocialMedia()
{
    QList<QObject *> buttons;
    for (const SocialMediaInfo &info : qAsConst(m_socialMediaInfos)) {
        auto *button = new SocialMediaData;
        button->setType(info.type);
        button->setImage(info.image);
        button->setActiveUrl(info.activeUrl);
        button->setQrUrl(info.qrUrl);
        button->setTitle(info.title);
        for (const SMJumpVectorInfo &jumpInfo : info.jumpVector) {
            auto *jump = new SMJumpVectorData;
            jump->setUrl(jumpInfo.url);
            jump->setText(jumpInfo.text);
            button->jumpModel()->append(jump);
        }
        buttons.append(button);
    }
    m_socialMediaModel->resetItems(buttons);
}

// --- the background --------------------------------------------------------------------

void GamePageModel::chooseBackground(int rememberedId)
{
    QString image = QString::fromLatin1(kDefaultBackground);
    QString video;
    int id = -1;
    if (!m_bkImageInfos.isEmpty()) {
        int wanted = rememberedId;
        if (m_firstAnswer) {
            // The first answer shows what the last run stored for this start.
            m_firstAnswer = false;
            wanted = qCommon::getConfigInt(qCommon::settings::kOther, qCommon::settings::kBackground);
        }
        const BkImageInfo *chosen = &m_bkImageInfos.first();
        for (const BkImageInfo &info : qAsConst(m_bkImageInfos)) {
            if (info.entryId == wanted) {
                chosen = &info;
                break;
            }
        }
        image = chosen->image;
        video = chosen->video;
        id = chosen->entryId;
    }
    switchBk(id, image, video);
}

void GamePageModel::switchBk(int bkentryId, QString imgUrl, QString videoUrl)
{
    qInfo() << "GamePageModel::switchBk" << bkentryId << imgUrl << videoUrl;
    setVideoEntryId(bkentryId);
    int next = -1;
    for (int i = 0; i < m_bkImageInfos.size(); ++i) {
        if (m_bkImageInfos.at(i).entryId == bkentryId) {
            next = m_bkImageInfos.at((i + 1) % m_bkImageInfos.size()).entryId;
            break;
        }
    }
    // The next start shows the background after this one.
    qCommon::setConfigValue(qCommon::settings::kOther, qCommon::settings::kBackground, next);
}

// --- registration ----------------------------------------------------------------------

void registerGamePageTypes()
{
    qRegisterMetaType<GamePageModel *>("GamePageModel*");
    qRegisterMetaType<BannerItemData *>("BannerItemData*");
    qRegisterMetaType<ContentItemData *>("ContentItemData*");
    qRegisterMetaType<PageContentData *>("PageContentData*");
    qRegisterMetaType<MenuItemData *>("MenuItemData*");
    qRegisterMetaType<SMJumpVectorData *>("SMJumpVectorData*");
    qRegisterMetaType<SocialMediaData *>("SocialMediaData*");
    qRegisterMetaType<DiyEntranceData *>("DiyEntranceData*");
    qRegisterMetaType<BkImageData *>("BkImageData*");
}
