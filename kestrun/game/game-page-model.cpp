/*
 * Fetches the news page's content and turns it into the item lists and values that QML binds to. A
 * request started by reqData brings one answer; readAnswer parses it on a pool thread into plain
 * records, and applyAnswer then stores these, rebuilds the lists from them and picks the
 * background. The flag m_refreshResource spans that whole way, so a second request is turned down
 * meanwhile. The current background's id is kept in m_videoEntryId, and the settings hold the one
 * for the next start. After the first answer the model also waits until the page's pictures have
 * settled and announces that once.
 */
#include "game/game-page-model.h"

#include "common/common-path.h"
#include "common/common-shortcuts.h"
#include "common/config/app-config.h"
#include "common/config/settings-keys.h"
#include "common/language-data.h"
#include "common/request/request-result.h"
#include "common/run-in-pool.h"
#include "common/ui/page-name.h"
#include "common/ui/qml-utils.h"
#include "common/ui/root-context.h"
#include "game/custom-list-model.h"

#include <tallyhub.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// The menu entries: id and translation source, in the order shown.
struct MenuEntry
{
    // Copied into the menu item to tell the entries apart. It is independent of the position: the
    // entry shown first has id 5.
    int id;
    const char *text;
};
// The texts are only marked for translation here; buildMenu looks each one up through ui(). The
// context "ui" has to be the same in both places, or the lookup finds nothing and the English text
// is shown.
constexpr MenuEntry kMenu[] = {
    {5, QT_TRANSLATE_NOOP("ui", "Exit Game")},
    {1, QT_TRANSLATE_NOOP("ui", "Repair")},
    {2, QT_TRANSLATE_NOOP("ui", "Clear Game Resources")},
    {3, QT_TRANSLATE_NOOP("ui", "Check For Game Updates")},
    {4, QT_TRANSLATE_NOOP("ui", "Open Installation Location")},
};

GamePageModel::IconTarget &defaultIconTarget()
{
    // Built on first use, so it can be set before any model exists. It is handed out by reference
    // because setDefaultIconTarget writes into this very object.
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
    // A value that is not a string gives an empty text, which fails to parse just as broken JSON
    // does. The object returned is empty then, and only the flag tells this from a genuine empty
    // object.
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

// The latest time a news date may name: 9999-12-31 23:59:59.999 UTC, in milliseconds;
// anything further is no date.
constexpr double kMaxStartTimeMs = 253402300799999.0;

// An integer of the answer: a JSON number that is a whole value within int's range;
// anything else (a fraction, 1e300, NaN, a text) reads as `fallback`.
int jsonInt(const QJsonValue &value, int fallback = 0)
{
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range is checked before the cast, because casting a double beyond int's range is
    // undefined. So 12.0 reads as 12, while 12.5 and 2147483648 both give the fallback.
    if (!std::isfinite(number) || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()) || std::trunc(number) != number)
        return fallback;
    return static_cast<int>(number);
}

// start_time: milliseconds as a number or a numeric text; missing counts as 0. False when
// it is given but names no representable date (out of range, not a number).
bool startTime(const QJsonObject &extra, qint64 *msecs)
{
    const QJsonValue value = extra.value(QStringLiteral("start_time"));
    double number = 0;
    if (value.isString()) {
        bool ok = false;
        // The text has to be a whole number: "1700000000000" passes, while "1.7e12" and an empty
        // text fail. An empty text is therefore not treated like a missing value.
        const qint64 integer = value.toString().toLongLong(&ok);
        if (!ok)
            return false;
        // Values that pass the limit below are far under 2 to the power of 53, so the way through
        // double loses no millisecond.
        number = double(integer);
    } else if (value.isDouble()) {
        number = value.toDouble();
    } else if (!value.isUndefined() && !value.isNull()) {
        return false;
    }
    // The result is written only after this check, so the caller's value is untouched when the
    // answer is false. A fraction is cut off: 1500.9 becomes 1500.
    if (!std::isfinite(number) || std::fabs(number) > kMaxStartTimeMs)
        return false;
    *msecs = static_cast<qint64>(number);
    return true;
}

// Pictures, videos and the icon come from the operator's content: only web addresses
// are fetched, through the image cache and its bounds.
bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    // Upper and lower case count the same in the scheme. A host is needed too, so a relative path,
    // a file address and a bare scheme all answer false.
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// Refused addresses logged one by one; beyond these, only counted.
constexpr int kLoggedRefusedAddresses = 8;

QVariant listVariant(CustomListModel *model)
{
    // Wrapped as a plain QObject pointer, a type QVariant and QML know without registration. The
    // variant does not own the model.
    return QVariant::fromValue<QObject *>(model);
}

// Reads one answer's entries within the page's bounds, counting what it had to leave out.
class ContentReader
{
public:
    // Complete only when the last entry has been read, since a later age-limit or desktop-icon
    // entry can overwrite the values of an earlier one.
    GamePageContent content;

    void readEntry(const QJsonObject &entry);
    void logSkipped() const;

private:
    // A picture's or video's address as the page may use it: the page shows a local file
    // as it stands, past the download's bounds and the picture check, so only a web
    // address (fetched through the image cache) or one of the program's own resources is
    // kept; anything else is refused (empty).
    QString fetchedAddress(const QString &address);

    void readTab(const QJsonObject &entry, const QJsonObject &body, int entryId);
    void readSocialMedia(const QJsonObject &body);
    void readDiyEntrance(const QJsonObject &body);

    // Appends while the list has room, else counts the entry as left out.
    template <typename T>
    bool hasRoom(const QList<T> &list, int bound, int *skipped)
    {
        // The list is only measured here; the caller does the appending. With a bound of 3, sizes
        // 0 to 2 answer true, and size 3 adds one to the counter and answers false.
        if (list.size() < bound)
            return true;
        ++*skipped;
        return false;
    }

    int m_skippedTabs = 0;
    int m_skippedBanners = 0;
    int m_skippedSocial = 0;
    // Summed over all buttons, although the bound applies to the links of each button separately.
    int m_skippedLinks = 0;
    int m_skippedDiy = 0;
    int m_skippedBackgrounds = 0;
    int m_refusedAddresses = 0;
};

QString ContentReader::fetchedAddress(const QString &address)
{
    // A resource address names one of the program's own pictures: nothing from outside.
    if (address.isEmpty() || isWebAddress(address) || QUrl(address).scheme() == QLatin1String("qrc"))
        return address;
    // Counted whether logged or not, because logSkipped needs the total. An empty address has
    // returned above and is no refusal.
    if (++m_refusedAddresses <= kLoggedRefusedAddresses)
        qWarning().noquote() << "news content: picture or video address refused, not http(s):" << address.left(256);
    return QString();
}

// Sorts one entry by its code into the records. An unknown code, or content that is not an object,
// changes nothing. Entries are appended as they come, so the order of the answer becomes the order
// on the page.
void ContentReader::readEntry(const QJsonObject &entry)
{
    const int entryId = jsonInt(entry.value(QStringLiteral("entry_strategy_id")));
    // Social_Media_Bar is absent from the check below because one such entry holds several
    // buttons; readSocialMedia asks for room for each of them. The kinds that overwrite single
    // values need no bound.
    const QString code = entry.value(QStringLiteral("entry_code")).toString();
    // An entry of a kind whose list is full is left out before its content is read.
    if ((code == QLatin1String("Version_Main_Page")
         && !hasRoom(content.backgrounds, GamePageModel::kMaxBackgrounds, &m_skippedBackgrounds))
        || (code == QLatin1String("Info_Banner") && !hasRoom(content.banners, GamePageModel::kMaxBanners, &m_skippedBanners))
        || (code == QLatin1String("Info_Tab") && !hasRoom(content.tabs, GamePageModel::kMaxTabs, &m_skippedTabs))
        || (code == QLatin1String("Launcher_Diy_Entrance")
            && !hasRoom(content.diyEntrances, GamePageModel::kMaxDiyEntrances, &m_skippedDiy)))
        return;
    bool isObject = false;
    const QJsonObject body = objectFromText(entry.value(QStringLiteral("strategy_content")), &isObject);
    if (!isObject)
        return;

    if (code == QLatin1String("Age_Limit_Icon")) {
        // Makes applyContent take over both values below, even when the picture's address was
        // refused and is empty.
        content.hasAgeLimit = true;
        content.ageImage = fetchedAddress(body.value(QStringLiteral("age")).toString());
        content.ageJumpUrl = body.value(QStringLiteral("url")).toString();
    } else if (code == QLatin1String("Version_Main_Page")) {
        // Picture and video are checked separately, so a refused video leaves an entry that still
        // has its picture.
        content.backgrounds.append({fetchedAddress(localizedOrdered(body, QStringLiteral("image_url"))),
                                    fetchedAddress(localizedOrdered(body, QStringLiteral("video_url"))), entryId});
    } else if (code == QLatin1String("Info_Banner")) {
        content.banners.append({localized(body, QStringLiteral("url")),
                                fetchedAddress(localized(body, QStringLiteral("image_url"))), entryId});
    } else if (code == QLatin1String("Info_Tab")) {
        readTab(entry, body, entryId);
    } else if (code == QLatin1String("Social_Media_Bar")) {
        readSocialMedia(body);
    } else if (code == QLatin1String("Launcher_Diy_Entrance")) {
        readDiyEntrance(body);
    } else if (code == QLatin1String("Launcher_Desktop_Icon")) {
        // An empty address does not wipe out one from an earlier entry. The desktop icon skips
        // fetchedAddress: applyContent checks it later and accepts web addresses alone, not the
        // program's own resources.
        const QString iconUrl = body.value(QStringLiteral("desktop_icon_url")).toString();
        if (!iconUrl.isEmpty())
            content.desktopIconUrl = iconUrl;
        const QString titleIcon = fetchedAddress(body.value(QStringLiteral("launcher_top_left_icon_url")).toString());
        if (!titleIcon.isEmpty())
            content.titleIcon = titleIcon;
    }
}

// Fills a local record and appends it last, so a tab without children leaves nothing behind. A tab
// whose children are all of another kind is still added, with an empty list.
void ContentReader::readTab(const QJsonObject &entry, const QJsonObject &body, int entryId)
{
    PageContentInfo tab;
    tab.entryId = entryId;
    tab.title = localized(body, QStringLiteral("title"));
    tab.moreUrl = localized(body, QStringLiteral("url"));

    // The news items lie beside the tab's content, not inside it.
    const QJsonArray children = entry.value(QStringLiteral("childs")).toArray();
    if (children.isEmpty())
        return;
    for (const QJsonValue &value : children) {
        // Measured on the items added so far: children that were passed over take up no room.
        if (tab.children.size() >= GamePageModel::kMaxTabChildren)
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
        item.entryId = jsonInt(child.value(QStringLiteral("entry_strategy_id")));
        // From here on isObject speaks of the time data, not of the item's content. If that is no
        // object, the item keeps an empty date and nothing is logged; an unusable start_time also
        // leaves the date empty, but with a warning.
        const QJsonObject extra = objectFromText(child.value(QStringLiteral("time_strategy_extra")), &isObject);
        qint64 msecs = 0;
        if (isObject && startTime(extra, &msecs))
            item.timeText = GamePageModel::formatTimeText(msecs);
        else if (isObject)
            qWarning() << "news item" << item.entryId << "has no usable start_time:"
                       << extra.value(QStringLiteral("start_time")).toVariant().toString().left(64);
        tab.children.append(item);
    }
    content.tabs.append(tab);
}

void ContentReader::readSocialMedia(const QJsonObject &body)
{
    for (const QJsonValue &value : body.value(QStringLiteral("social_media_content")).toArray()) {
        // Goes on instead of stopping, so that each button left out is counted: with a bound of 4
        // and 6 elements the counter grows by 2.
        if (!hasRoom(content.socialMedia, GamePageModel::kMaxSocialMedia, &m_skippedSocial))
            continue;
        const QJsonObject element = value.toObject();
        SocialMediaInfo info;
        info.type = element.value(QStringLiteral("interaction_type")).toString();
        info.title = localized(element, QStringLiteral("title"));
        info.image = fetchedAddress(localized(element, QStringLiteral("image")));
        const QJsonObject params = element.value(QStringLiteral("interaction_params")).toObject();
        // The type decides which target is filled: one address for "Active", a picture and a list
        // of links for "Self_Define". A button of another type is added with neither.
        if (info.type == QLatin1String("Active")) {
            info.activeUrl = params.value(QStringLiteral("active_url")).toObject().value(QStringLiteral("web_url")).toString();
        } else if (info.type == QLatin1String("Self_Define")) {
            info.qrUrl = fetchedAddress(params.value(QStringLiteral("top_image")).toString());
            for (const QJsonValue &link : params.value(QStringLiteral("self_define_list")).toArray()) {
                if (!hasRoom(info.jumpVector, GamePageModel::kMaxSocialLinks, &m_skippedLinks))
                    continue;
                const QJsonObject linkObject = link.toObject();
                info.jumpVector.append({localized(linkObject, QStringLiteral("url")),
                                        localized(linkObject, QStringLiteral("title"))});
            }
        }
        content.socialMedia.append(info);
    }
}

void ContentReader::readDiyEntrance(const QJsonObject &body)
{
    const QJsonObject router = body.value(QStringLiteral("router_url")).toObject();
    QString url = router.value(QStringLiteral("schema_url")).toString();
    // The localized address is a fallback, read only when schema_url is missing or empty.
    if (url.isEmpty())
        url = localized(router, QStringLiteral("url"));
    content.diyEntrances.append({localized(body, QStringLiteral("hover_text")),
                                 fetchedAddress(localized(body, QStringLiteral("logo_url"))), url});
}

void ContentReader::logSkipped() const
{
    // Pairs each counter with its bound, so a new kind of list needs one more row here to be
    // reported.
    const struct
    {
        const char *what;
        int skipped;
        int bound;
    } counts[] = {
        {"tabs", m_skippedTabs, GamePageModel::kMaxTabs},
        {"banners", m_skippedBanners, GamePageModel::kMaxBanners},
        {"social-media buttons", m_skippedSocial, GamePageModel::kMaxSocialMedia},
        {"social-media links", m_skippedLinks, GamePageModel::kMaxSocialLinks},
        {"shortcut icons", m_skippedDiy, GamePageModel::kMaxDiyEntrances},
        {"backgrounds", m_skippedBackgrounds, GamePageModel::kMaxBackgrounds},
    };
    for (const auto &count : counts) {
        if (count.skipped > 0)
            qWarning().noquote() << QStringLiteral("news content: %1 %2 left out, the page shows at most %3")
                                        .arg(count.skipped)
                                        .arg(QLatin1String(count.what))
                                        .arg(count.bound);
    }
    // Up to 8 refusals have each had their own line already. With 11 refused, the log holds 8 such
    // lines and this one giving 11 as the total.
    if (m_refusedAddresses > kLoggedRefusedAddresses)
        qWarning().noquote() << QStringLiteral("news content: %1 picture or video addresses refused in all, not http(s)")
                                    .arg(m_refusedAddresses);
}

} // namespace

GamePageModel::GamePageModel(QObject *parent)
    : QObject(parent)
    , m_iconTarget(defaultIconTarget())
{
    // Assigned directly and not through setters, as nothing can be connected to the object yet.
    // The id -1 stands for no background, as it does in chooseBackground.
    m_isPlaying = true;
    m_videoEntryId = -1;
    m_titleIco = QString::fromLatin1(kDefaultTitleIcon);

    // Children of the page, so they go with it. The variants below point at these models, and a
    // refresh refills the models instead of replacing them, which keeps QML's bindings valid.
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

    // The menu and the lists exist before the page is published, so QML that looks up "gamePage"
    // finds them in place.
    buildMenu();
    RootContext::instance()->setContextProperty(QStringLiteral("gamePage"), this);

    // No request yet: the window's first work sends the first one.
    m_refreshTimer.setInterval(kRefreshIntervalMs);
    // A tick that comes while an answer is still awaited does no harm: reqData turns it down.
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
    // Emptied first, so a further call replaces the entries instead of doubling them. The texts
    // are translated at the moment of the call and do not follow a later change of language by
    // themselves.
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
    // Taken when the request goes out and carried through both callbacks, so that chooseBackground
    // can look for the background shown at this moment in the new records.
    const int rememberedId = m_videoEntryId;
    // Raised before anything is sent, so it is in place however soon the reply comes. applyAnswer
    // lowers it again, after a failure too; a new way out of the callback has to do the same, or
    // later requests are refused.
    setRefreshResource(true);
    // Started once and not restarted, so the time logged by checkCompletion runs from the very
    // first request.
    if (!m_sinceFirstRequest.isValid())
        m_sinceFirstRequest.start();
    // The request layer calls back only while this model exists. An answer can be
    // megabytes of entries: it is parsed and trimmed to the page's bounds off the window's
    // thread, which only applies the result.
    qRequest::Callback callback = [this, rememberedId](int code, QByteArray body) {
        // The first function captures the code and the body but not the model, because it runs on
        // another thread where the model's fields must not be touched. The second one runs
        // afterwards and may use them.
        qCommon::runInPool(
            this, [code, body] { return readAnswer(code, body); },
            [this, rememberedId](const GamePageAnswer &answer) { applyAnswer(answer, rememberedId); });
    };
    // A sender that has been set takes the place of the network request and is given the same
    // callback.
    if (m_requestSender)
        m_requestSender(this, std::move(callback));
    else
        qRequest::requestResourceEntry(QString(), this, std::move(callback));
}

void GamePageModel::handleAnswer(int code, const QByteArray &body, int rememberedId)
{
    // The same two steps as after a request, but one after the other on the calling thread, so the
    // page is up to date on return.
    applyAnswer(readAnswer(code, body), rememberedId);
}

GamePageModel::GamePageAnswer GamePageModel::readAnswer(int code, const QByteArray &body)
{
    // Works from its arguments alone, which lets it run on a pool thread. A good answer without a
    // "list" array still counts as ok, with empty content, and so empties the page's lists; a
    // failed one leaves them as they are.
    const RequestResult result(code, body);
    GamePageAnswer answer;
    answer.ok = result.isOk();
    if (answer.ok)
        answer.content = readGamePageContent(result.data().toObject().value(QStringLiteral("list")));
    else
        answer.errorText = result.errorText();
    return answer;
}

void GamePageModel::applyAnswer(const GamePageAnswer &answer, int rememberedId)
{
    // The order matters: applyContent stores the records, rebuildItems makes items from them, and
    // chooseBackground below searches the same records.
    if (answer.ok) {
        applyContent(answer.content);
        rebuildItems();
    } else {
        // Silent for the player: the page keeps what it shows.
        qWarning() << "resource entry request failed:" << answer.errorText;
    }
    // Also after a failure, from the records of the last good answer.
    chooseBackground(rememberedId);
    setLogoImage(LanguageData::mainLogo());
    setRefreshResource(false);
    // Called after the lists are rebuilt, so that the frame it waits for includes the new items.
    // It also runs after a failed answer.
    watchCompletion();
}

void GamePageModel::watchCompletion()
{
    // Runs its course once: later answers return here, whether the watch is still on or has ended.
    if (m_watchingCompletion || m_pageComplete)
        return;
    m_watchingCompletion = true;
    // Connected before the frame is awaited. If the pictures settle first, checkCompletion finds
    // m_frameAfterAnswer still false and returns, and the frame's handler calls it again.
    connect(QMLCppUtils::instance(), &QMLCppUtils::picturesSettled, this, &GamePageModel::checkCompletion);
    auto *window = qobject_cast<QQuickWindow *>(parent());
    if (!window) {
        // Nothing draws the page: only the pictures already on their way count.
        m_frameAfterAnswer = true;
        // Put off to the event loop, so that pageComplete is not emitted from within applyAnswer.
        QTimer::singleShot(0, this, &GamePageModel::checkCompletion);
        return;
    }
    // Emitted on this thread once the frame's items are polished, so the picture controls
    // that the answer's lists made are counted by then.
    m_frameWatch = connect(window, &QQuickWindow::afterAnimating, this, [this] {
        // The signal comes with every frame, and one is enough. The stored connection is needed
        // because a lambda cannot be disconnected by its name.
        disconnect(m_frameWatch);
        m_frameAfterAnswer = true;
        checkCompletion();
    });
}

void GamePageModel::checkCompletion()
{
    const QMLCppUtils *pictures = QMLCppUtils::instance();
    // Reached from the frame and from picturesSettled in either order; whichever comes last finds
    // all conditions met. With 2 pictures still loading it returns and waits for the next signal.
    if (!m_watchingCompletion || !m_frameAfterAnswer || pictures->loadingPictures() > 0)
        return;
    // Both flags change before the signal is emitted, so a call coming back from a listener
    // returns at once and pageComplete is not repeated.
    m_watchingCompletion = false;
    m_pageComplete = true;
    disconnect(pictures, &QMLCppUtils::picturesSettled, this, &GamePageModel::checkCompletion);
    qInfo().noquote() << "news page complete:" << pictures->picturesShown() << "pictures shown,"
                      << pictures->picturesFailed() << "failed," << pictures->picturesDropped() << "dropped,"
                      << m_sinceFirstRequest.elapsed() << "ms after the first request";
    emit pageComplete();
}

void GamePageModel::applyContent(const GamePageContent &content)
{
    // The lists are replaced even by empty ones. The age limit, the desktop icon and the title
    // icon behave differently: an answer that does not mention them leaves the present ones
    // standing.
    m_bannerInfos = content.banners;
    m_pageContentInfos = content.tabs;
    m_socialMediaInfos = content.socialMedia;
    m_diyEntranceInfos = content.diyEntrances;
    m_bkImageInfos = content.backgrounds;
    if (content.hasAgeLimit) {
        setAgeImage(content.ageImage);
        setAgeJumpUrl(content.ageJumpUrl);
    }
    const QString &iconUrl = content.desktopIconUrl;
    if (!iconUrl.isEmpty()) {
        if (isWebAddress(iconUrl))
            qCommon::replaceIcon(iconUrl, this, m_iconTarget.currentIcon, m_iconTarget.apply);
        else
            qWarning() << "desktop icon address ignored, not http(s):" << iconUrl;
    }
    if (!content.titleIcon.isEmpty())
        setTitleIco(content.titleIcon);
}

QString GamePageModel::formatTimeText(qint64 msecsSinceEpoch)
{
    // The day is that of the local time zone. 1700000000000 gives 2023/11/14 in UTC, but
    // 2023/11/15 eight hours further east.
    const QDate date = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime).date();
    const QChar zero(QLatin1Char('0'));
    // Padded with zeros to a fixed width, so 5 March 2024 reads 2024/03/05.
    return QStringLiteral("%1/%2/%3")
        .arg(date.year(), 4, 10, zero)
        .arg(date.month(), 2, 10, zero)
        .arg(date.day(), 2, 10, zero);
}

GamePageContent readGamePageContent(const QJsonValue &list)
{
    // A fresh reader for each answer, so its counters and records start empty. A value that is not
    // an array has no entries and gives empty content.
    ContentReader reader;
    for (const QJsonValue &entry : list.toArray())
        reader.readEntry(entry.toObject());
    reader.logSkipped();
    return reader.content;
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
    // Sent once for each good answer, since applyAnswer skips this method after a failure.
    tallyhub::ins().reportUI(adspace, home, tallyhub::Appear, QString(), QStringLiteral("1"), QString(), -1);
}

// Makes new items from the stored records and swaps them in with one call. The news items are put
// into the tab's own list before the tab is handed over, so no view sees a half-filled tab.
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
    // Collected in a plain list first, so the views get the whole set in one reset and not one
    // insertion for each banner.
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
    // Comparing the sizes first keeps the loop's rows valid in both lists. Two empty lists count
    // as unchanged.
    if (m_bkImageModel->rowCount() != m_bkImageInfos.size())
        return false;
    // Compared row by row, so the same backgrounds in another order count as a change.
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
        // The links go into the button's own list while no view knows the button yet. A button
        // without links keeps an empty list.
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
    // The program's own picture with id -1 is used as long as no answer has brought a background.
    QString image = QString::fromLatin1(kDefaultBackground);
    QString video;
    int id = -1;
    if (!m_bkImageInfos.isEmpty()) {
        int wanted = rememberedId;
        // Cleared only once there are backgrounds to choose from. If the first request fails, the
        // stored choice is still looked up when a later answer brings some.
        if (m_firstAnswer) {
            // The first answer shows what the last run stored for this start.
            m_firstAnswer = false;
            wanted = qCommon::getConfigInt(qCommon::settings::kOther, qCommon::settings::kBackground);
        }
        // The first entry is the fallback when the wanted id is no longer in the records. With ids
        // 7, 9 and 12, a wanted 9 picks the second entry and a wanted 8 the first.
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
    // Stays -1 when the id is not among the records, and that is then what is stored.
    int next = -1;
    for (int i = 0; i < m_bkImageInfos.size(); ++i) {
        if (m_bkImageInfos.at(i).entryId == bkentryId) {
            // The remainder leads from the last entry back to the first: with ids 7, 9 and 12,
            // showing 9 stores 12 and showing 12 stores 7. A single entry stores its own id.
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
    // Makes the pointer types known to Qt by name at run time, so it has to run before anything
    // looks them up that way. The text must match the class name exactly, with the asterisk.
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
