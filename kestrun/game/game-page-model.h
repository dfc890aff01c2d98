#pragma once

// The view-model of the main window's home page, the game's news page: it asks the
// operator's resource-entry service for the content of the scene "Launcher_GamePage" at the
// window's first work and every 20 minutes, turns the answer into the item objects of its
// list models (backgrounds, banners, news tabs, social-media buttons, title-bar shortcut
// icons), picks the background to show and keeps the one to show at the next start in
// config.ini, and holds the fixed game-tool menu. Published to QML as "gamePage".

#include "common/request/http-helper.h"
#include "game/game-page-items.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>

class CustomListModel;

class GamePageModel : public QObject
{
    Q_OBJECT
    // Written by the page: the video of the background shown now is ready to play.
    GAME_PAGE_PROPERTY(bool, mainBkVideoReady, setMainBkVideoReady)
    // Written by the title bar's play/pause button.
    GAME_PAGE_PROPERTY(bool, isPlaying, setIsPlaying)
    // Entry id of the background shown now; -1 for the default background.
    GAME_PAGE_PROPERTY(int, videoEntryId, setVideoEntryId)
    GAME_PAGE_PROPERTY(QString, titleIco, setTitleIco)
    GAME_PAGE_PROPERTY(QString, logoImage, setLogoImage)
    GAME_PAGE_PROPERTY(QString, ageImage, setAgeImage)
    GAME_PAGE_PROPERTY(QString, ageJumpUrl, setAgeJumpUrl)
    // The six lists: each a CustomListModel* that never changes; only its items do.
    GAME_PAGE_PROPERTY(QVariant, bannerData, setBannerData)
    GAME_PAGE_PROPERTY(QVariant, contentData, setContentData)
    GAME_PAGE_PROPERTY(QVariant, menuData, setMenuData)
    GAME_PAGE_PROPERTY(QVariant, socialMediaData, setSocialMediaData)
    GAME_PAGE_PROPERTY(QVariant, diyEntranceData, setDiyEntranceData)
    GAME_PAGE_PROPERTY(QVariant, bkImagesData, setBkImagesData)
    GAME_PAGE_PROPERTY(QString, informationBk, setInformationBk)
    // A content request is in flight.
    GAME_PAGE_PROPERTY(bool, refreshResource, setRefreshResource)

public:
    static constexpr int kRefreshIntervalMs = 1200000;
    static constexpr const char *kDefaultBackground = "qrc:/img/image/default_main_bk.png";
    static constexpr const char *kDefaultTitleIcon = "qrc:/appicon/logo.png";
    // What one answer can show, from the page's room: three tabs of three news items; the
    // slide show's indicators; the social bar's column down the page's right side and its
    // pop-up's links; the title bar's shortcut icons and background dots. Entries beyond
    // these are skipped with a log line.
    static constexpr int kMaxTabs = 3;
    static constexpr int kMaxTabChildren = 3;
    static constexpr int kMaxBanners = 10;
    static constexpr int kMaxSocialMedia = 8;
    static constexpr int kMaxSocialLinks = 6;
    static constexpr int kMaxDiyEntrances = 6;
    static constexpr int kMaxBackgrounds = 8;

    // Sends the content request; the answer reaches `callback` on the receiver's thread.
    using RequestSender = std::function<void(QObject *receiver, qRequest::Callback callback)>;
    // The icon in use (a file path) and what makes a new icon file the program's icon
    // (windows, tray). Handed to the icon replacement of the content's desktop-icon entry.
    struct IconTarget
    {
        std::function<QString()> currentIcon;
        std::function<void(const QString &path)> apply;
    };

    explicit GamePageModel(QObject *parent = nullptr);
    ~GamePageModel() override;

    // The icon target of every model created from now on (the application sets it once at
    // start-up); a model without one leaves the program's icon alone.
    static void setDefaultIconTarget(const IconTarget &target);
    void setIconTarget(const IconTarget &target) { m_iconTarget = target; }

    // Replaces how the content is requested (tests hold or script the answer).
    void setRequestSender(RequestSender sender) { m_requestSender = std::move(sender); }

    // What one answer holds, read and trimmed to the page's bounds without touching a
    // model: safe on any thread. The model's own requests read their answers on a pool
    // thread and only apply them on the window's.
    struct GamePageAnswer
    {
        bool ok = false;
        QString errorText;
        GamePageContent content;
    };
    static GamePageAnswer readAnswer(int code, const QByteArray &body);

    // The answer handling on the calling thread: (HTTP code, body, the background id shown
    // when the request was sent). Public so that a test can feed an answer directly.
    void handleAnswer(int code, const QByteArray &body, int rememberedId);

    // "yyyy/MM/dd" of a time in milliseconds since 1970-01-01 UTC, in the local time zone.
    static QString formatTimeText(qint64 msecsSinceEpoch);

    CustomListModel *bannerModel() const { return m_bannerModel; }
    CustomListModel *contentModel() const { return m_contentModel; }
    CustomListModel *menuModel() const { return m_menuModel; }
    CustomListModel *socialMediaModel() const { return m_socialMediaModel; }
    CustomListModel *diyEntranceModel() const { return m_diyEntranceModel; }
    CustomListModel *bkImageModel() const { return m_bkImageModel; }
    const QTimer *refreshTimer() const { return &m_refreshTimer; }

    // The page is complete once the first answer is handled, the window has drawn a frame
    // since (its lists make their picture controls as it does), and every remote picture
    // then on its way is shown or has failed. Logged once, with the line
    // "news page complete: ...".
    bool isPageComplete() const { return m_pageComplete; }

    // The records of the last good answer.
    const QList<BannerItemInfo> &bannerInfos() const { return m_bannerInfos; }
    const QList<PageContentInfo> &pageContentInfos() const { return m_pageContentInfos; }
    const QList<SocialMediaInfo> &socialMediaInfos() const { return m_socialMediaInfos; }
    const QList<DiyEntranceInfo> &diyEntranceInfos() const { return m_diyEntranceInfos; }
    const QList<BkImageInfo> &bkImageInfos() const { return m_bkImageInfos; }

signals:
    // A background picture or video has become ready (emitted by the page).
    void sceneDataChanged();
    // See isPageComplete.
    void pageComplete();

public slots:
    // Asks for the content unless a request is in flight.
    void reqData();
    // Shows the background `bkentryId` and keeps its successor for the next start.
    void switchBk(int bkentryId, QString imgUrl, QString videoUrl);

private:
    void buildMenu();
    void applyAnswer(const GamePageAnswer &answer, int rememberedId);
    void applyContent(const GamePageContent &content);
    void rebuildItems();
    void rebuildTabs();
    void rebuildBanners();
    void rebuildDiyEntrances();
    void rebuildBackgrounds();
    void rebuildSocialMedia();
    bool backgroundsUnchanged() const;
    void chooseBackground(int rememberedId);
    void watchCompletion();
    void checkCompletion();

    CustomListModel *m_bannerModel = nullptr;
    CustomListModel *m_contentModel = nullptr;
    CustomListModel *m_socialMediaModel = nullptr;
    CustomListModel *m_menuModel = nullptr;
    CustomListModel *m_diyEntranceModel = nullptr;
    CustomListModel *m_bkImageModel = nullptr;

    QTimer m_refreshTimer;
    // Set until an answer brings at least one background.
    bool m_firstAnswer = true;
    RequestSender m_requestSender;
    IconTarget m_iconTarget;
    // Since the first request: the time the completion line gives.
    QElapsedTimer m_sinceFirstRequest;
    bool m_watchingCompletion = false;
    bool m_frameAfterAnswer = false;
    bool m_pageComplete = false;
    QMetaObject::Connection m_frameWatch;

    QList<BannerItemInfo> m_bannerInfos;
    QList<PageContentInfo> m_pageContentInfos;
    QList<SocialMediaInfo> m_socialMediaInfos;
    QList<DiyEntranceInfo> m_diyEntranceInfos;
    QList<BkImageInfo> m_bkImageInfos;
};

// Reads the entry list of a content answer (the `list` array of its data object) into its
// records, within the bounds of GamePageModel. No side effect: the model applies the result.
// Anything that is not what an entry should hold reads as missing; numbers out of range
// read as missing too.
GamePageContent readGamePageContent(const QJsonValue &list);

// The news page's types for QML and queued calls; part of registerUiTypes.
void registerGamePageTypes();
