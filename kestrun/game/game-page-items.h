#pragma once

// The item objects of the news page and the plain records they are built from. QML binds
// to the items through the list models of GamePageModel (the delegate's `itemData`); the
// records are what one answer of the resource-entry service was read into.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class CustomListModel;

// One readable, writable property with its notify signal `<name>Changed`; the setter
// compares, assigns and emits only on a change. Strings start empty, numbers at 0.
#define GAME_PAGE_PROPERTY(Type, name, setter)                                                  \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)                           \
public:                                                                                         \
    Type name() const { return m_##name; }                                                      \
    void setter(const Type &value)                                                              \
    {                                                                                           \
        if (m_##name == value)                                                                  \
            return;                                                                             \
        m_##name = value;                                                                       \
        emit name##Changed();                                                                   \
    }                                                                                           \
    Q_SIGNAL void name##Changed();                                                              \
                                                                                                \
private:                                                                                        \
    Type m_##name = Type();

// --- records of one answer ---------------------------------------------------------------

struct BannerItemInfo
{
    QString url;
    QString imageUrl;
    int entryId = 0;
};

struct ContentItemInfo
{
    QString url;
    QString text;
    QString timeText;
    int entryId = 0;
};

struct PageContentInfo
{
    int entryId = 0;
    QString moreUrl;
    QString title;
    QList<ContentItemInfo> children;
};

struct SMJumpVectorInfo
{
    QString url;
    QString text;
};

struct SocialMediaInfo
{
    QString type;
    QString title;
    QString image;
    QString activeUrl;
    QString qrUrl;
    QList<SMJumpVectorInfo> jumpVector;
};

struct DiyEntranceInfo
{
    QString tip;
    QString image;
    QString url;
};

struct BkImageInfo
{
    QString image;
    QString video;
    int entryId = 0;
};

// Everything one answer's entry list holds, as read by readGamePageContent.
struct GamePageContent
{
    QList<BannerItemInfo> banners;
    QList<PageContentInfo> tabs;
    QList<SocialMediaInfo> socialMedia;
    QList<DiyEntranceInfo> diyEntrances;
    QList<BkImageInfo> backgrounds;
    // The last "Age_Limit_Icon" entry, when there is one.
    bool hasAgeLimit = false;
    QString ageImage;
    QString ageJumpUrl;
    // The last "Launcher_Desktop_Icon" entry's addresses (empty: none given).
    QString desktopIconUrl;
    QString titleIcon;
};

// --- items ---------------------------------------------------------------------------------
// Each is created without a Qt parent and belongs to the list model that holds it.

class BannerItemData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, imageUrl, setImageUrl)
    GAME_PAGE_PROPERTY(QString, url, setUrl)
    GAME_PAGE_PROPERTY(int, entryId, setEntryId)
public:
    explicit BannerItemData(QObject *parent = nullptr) : QObject(parent) {}
};

class ContentItemData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, text, setText)
    GAME_PAGE_PROPERTY(QString, url, setUrl)
    GAME_PAGE_PROPERTY(QString, timeText, setTimeText)
    GAME_PAGE_PROPERTY(int, entryId, setEntryId)
public:
    explicit ContentItemData(QObject *parent = nullptr) : QObject(parent) {}
};

// A news tab; its news items are in its own list model (`contentData`).
class PageContentData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, title, setTitle)
    GAME_PAGE_PROPERTY(QString, moreUrl, setMoreUrl)
    GAME_PAGE_PROPERTY(QString, moreUrlText, setMoreUrlText)
    GAME_PAGE_PROPERTY(QVariant, contentData, setContentData)
    GAME_PAGE_PROPERTY(int, entryId, setEntryId)
public:
    explicit PageContentData(QObject *parent = nullptr);
    CustomListModel *contentModel() const { return m_contentModel; }

private:
    CustomListModel *m_contentModel = nullptr;
};

class MenuItemData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, text, setText)
    GAME_PAGE_PROPERTY(int, id, setId)
public:
    explicit MenuItemData(QObject *parent = nullptr) : QObject(parent) {}
};

class SMJumpVectorData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, text, setText)
    GAME_PAGE_PROPERTY(QString, url, setUrl)
public:
    explicit SMJumpVectorData(QObject *parent = nullptr) : QObject(parent) {}
};

// A social-media button; the links of its pop-up are in its own list model (`jumpVector`).
class SocialMediaData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, type, setType)
    GAME_PAGE_PROPERTY(QString, title, setTitle)
    GAME_PAGE_PROPERTY(QString, image, setImage)
    GAME_PAGE_PROPERTY(QString, activeUrl, setActiveUrl)
    GAME_PAGE_PROPERTY(QString, qrUrl, setQrUrl)
    GAME_PAGE_PROPERTY(QVariant, jumpVector, setJumpVector)
public:
    explicit SocialMediaData(QObject *parent = nullptr);
    CustomListModel *jumpModel() const { return m_jumpModel; }

private:
    CustomListModel *m_jumpModel = nullptr;
};

class DiyEntranceData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, tip, setTip)
    GAME_PAGE_PROPERTY(QString, image, setImage)
    GAME_PAGE_PROPERTY(QString, url, setUrl)
public:
    explicit DiyEntranceData(QObject *parent = nullptr) : QObject(parent) {}
};

class BkImageData : public QObject
{
    Q_OBJECT
    GAME_PAGE_PROPERTY(QString, image, setImage)
    GAME_PAGE_PROPERTY(QString, video, setVideo)
    GAME_PAGE_PROPERTY(int, entryId, setEntryId)
public:
    explicit BkImageData(QObject *parent = nullptr) : QObject(parent) {}
};
