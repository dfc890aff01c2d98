// The news page model: reading the resource-entry answer into its lists, the background
// choice kept in config.ini, the one request in flight, failed answers, the menu, the
// operator's icon, and the whole road against the stand-in service.

#include "game/game-page-model.h"

#include "common/common-shortcuts.h"
#include "common/picture-check.h"
#include "common/config/settings-keys.h"
#include "common/ui/root-context.h"
#include "game/custom-list-model.h"

#include "launcher-world.h"
#include "log-capture.h"
#include "memory-fixtures.h"
#include "telemetry-capture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include <wirelane.h>

#include <time.h>

using world::LauncherWorld;

// The "type" column of qmlSeesThePropertiesAsSpelt_data holds such pointers. QtTest keeps column
// values by meta-type, so the pointer type has to be declared here, outside any namespace, before
// addColumn can use it.
Q_DECLARE_METATYPE(const QMetaObject *)

namespace {

// --- answers ---------------------------------------------------------------------------

QJsonArray loc(const QString &en, const QString &zhCn = QString())
{
    // Builds the service's list of one text in several languages. A null string leaves its
    // language out, so loc("a") has one "en" item, loc(QString(), "b") has only "zh-cn", and
    // loc(QString()) is an empty array. An empty string that is not null still gives an item with
    // an empty text.
    QJsonArray items;
    if (!en.isNull())
        items.append(QJsonObject{{"lang", "en"}, {"text", en}});
    if (!zhCn.isNull())
        items.append(QJsonObject{{"lang", "zh-cn"}, {"text", zhCn}});
    return items;
}

// CPU time this thread has used, in milliseconds.
qint64 threadCpuMs()
{
    timespec now{};
    // The clock counts only the time this thread was running. Waiting in the event loop and work
    // done by other threads do not add to it, which is what answerBoundedByThePage relies on. The
    // result is cut to whole milliseconds: 2 s and 34500000 ns give 2034.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The service's format puts JSON inside JSON strings: strategy_content and time_strategy_extra are
// texts that the reader has to parse a second time. This makes such a text from an object.
QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Makes one element of the answer's list. Content given as an object is turned into JSON text, as
// a good entry carries it; any other value goes in unchanged, so a test can pass "not json" or 7
// to get an entry whose content can't be read.
QJsonObject entry(const QString &code, int id, const QJsonValue &content, const QJsonArray &childs = {})
{
    QJsonObject object{{"entry_code", code}, {"entry_strategy_id", id}, {"childs", childs}};
    object.insert("strategy_content", content.isObject() ? QJsonValue(text(content.toObject())) : content);
    return object;
}

QJsonObject child(int id, const QString &title, const QJsonValue &startTime = 1709769600000.0,
                  const QString &code = QStringLiteral("Info_Content"))
{
    QJsonObject object = entry(code, id, QJsonObject{{"title", loc(title)}, {"url", loc("https://news.example/" + title)}});
    object.insert("time_strategy_extra", text(QJsonObject{{"start_time", startTime}}));
    return object;
}

// A tab is kept by the model only when its childs array has something in it, so a test that wants
// to see the tab must pass at least one child, even one that can't be read.
QJsonObject tab(int id, const QString &title, const QJsonArray &children)
{
    return entry("Info_Tab", id, QJsonObject{{"title", loc(title)}, {"url", loc("https://news.example/more/" + title)}},
                 children);
}

// Without a video the second loc() gets a null string, so video_url is an empty array rather than
// an empty text, and the background reads as a still picture.
QJsonObject background(int id, const QString &image, const QString &video = QString())
{
    return entry("Version_Main_Page", id, QJsonObject{{"image_url", loc(image)}, {"video_url", loc(video)}});
}

QJsonObject banner(int id)
{
    return entry("Info_Banner", id, QJsonObject{{"image_url", loc(QStringLiteral("https://news.example/b%1.png").arg(id))},
                                                {"url", loc(QStringLiteral("https://news.example/banner/%1").arg(id))}});
}

// One entry with three buttons, one for each way the model reads them: "Active" takes its address
// from active_url, "Self_Define" takes a code picture and a list of links, and "Mail" is a type
// with neither, which is still shown but with both addresses empty.
QJsonObject socialBar()
{
    const QJsonObject active{{"interaction_type", "Active"},
                             {"title", loc("Site")},
                             {"image", loc("https://news.example/site.png")},
                             {"interaction_params", QJsonObject{{"active_url", QJsonObject{{"web_url", "https://site.example"}}}}}};
    const QJsonArray links{QJsonObject{{"title", loc("Forum")}, {"url", loc("https://forum.example")}},
                           QJsonObject{{"title", loc("Videos")}, {"url", loc("https://videos.example")}}};
    const QJsonObject selfDefine{{"interaction_type", "Self_Define"},
                                 {"title", loc("Community")},
                                 {"image", loc("https://news.example/community.png")},
                                 {"interaction_params", QJsonObject{{"top_image", "https://news.example/qr.png"},
                                                                    {"self_define_list", links}}}};
    const QJsonObject other{{"interaction_type", "Mail"}, {"title", loc("Mail")}, {"interaction_params", QJsonObject{}}};
    return entry("Social_Media_Bar", 1401, QJsonObject{{"social_media_content", QJsonArray{active, selfDefine, other}}});
}

// schema_url is a plain text while url is a list by language. A schema address that isn't empty
// wins over url: entry 1502 of fullList() opens wiki.example, and 1501, whose schema is empty,
// opens gift.example.
QJsonObject diy(int id, const QString &schemaUrl, const QString &url)
{
    return entry("Launcher_Diy_Entrance", id,
                 QJsonObject{{"logo_url", loc("https://news.example/diy.png")},
                             {"hover_text", loc("Gifts")},
                             {"router_url", QJsonObject{{"schema_url", schemaUrl}, {"url", loc(url)}}}});
}

// Both addresses are plain texts without languages. The first is the icon that is downloaded and
// handed to the icon target, the second is the title icon of the page; the model treats them
// independently, and an empty one changes nothing.
QJsonObject desktopIcon(const QString &desktop, const QString &topLeft)
{
    return entry("Launcher_Desktop_Icon", 1601,
                 QJsonObject{{"desktop_icon_url", desktop}, {"launcher_top_left_icon_url", topLeft}});
}

QJsonArray fullList()
{
    // The positions matter as much as the ids. Index 3 is background 1103, which
    // refreshKeepsTheChosenBackground removes and unchangedBackgroundsKeepTheirItems replaces by
    // that index, so a new entry must go after it or those tests must change too.
    return QJsonArray{
        entry("Age_Limit_Icon", 1001, QJsonObject{{"age", "https://news.example/age.png"}, {"url", "https://age.example"}}),
        background(1101, "https://news.example/bk1.png"),
        background(1102, "https://news.example/bk2.png"),
        background(1103, "https://news.example/bk3.png", "https://news.example/bk3.avi"),
        banner(1201),
        banner(1202),
        tab(1301, "News", {child(1311, "a"), child(1312, "b"), child(1313, "c")}),
        tab(1302, "Events", {child(1321, "d")}),
        socialBar(),
        diy(1501, QString(), "https://gift.example"),
        diy(1502, "https://wiki.example", "https://wiki-old.example"),
    };
}

// The wrapper of an answer the service calls good: code 0. Sent with HTTP 200 it counts as a
// success even when data has no list, and then the lists are emptied; a failed answer leaves them
// as they were.
QByteArray answer(const QJsonValue &data)
{
    return QJsonDocument(QJsonObject{{"code", 0}, {"info", "success"}, {"data", data}, {"request_id", "r1"}})
        .toJson(QJsonDocument::Compact);
}

QByteArray answerWithList(const QJsonArray &list)
{
    return answer(QJsonObject{{"list", list}});
}

// --- reading the model -----------------------------------------------------------------

template <typename Item>
QList<Item *> itemsOf(CustomListModel *model)
{
    // The result has one pointer for each row, in row order. A row holding another type gives a
    // null pointer instead of being skipped, so an index here is also the row in the model.
    QList<Item *> items;
    for (int row = 0; row < model->rowCount(); ++row)
        items.append(qobject_cast<Item *>(model->element(row)));
    return items;
}

// "1301[1311 1312] 1302[]"
QString tabsSummary(const GamePageModel &model)
{
    // Puts the nesting and the order of tabs and news items into one text, so a single comparison
    // covers which entries were kept, under which tab, and in what order.
    QStringList tabs;
    for (PageContentData *tab : itemsOf<PageContentData>(model.contentModel())) {
        QStringList children;
        for (ContentItemData *item : itemsOf<ContentItemData>(tab->contentModel()))
            children << QString::number(item->entryId());
        tabs << QStringLiteral("%1[%2]").arg(tab->entryId()).arg(children.join(QLatin1Char(' ')));
    }
    return tabs.join(QLatin1Char(' '));
}

template <typename Item>
QString idsOf(CustomListModel *model)
{
    // Joins the ids in row order, as "1201 1202", so a changed order fails a comparison just as a
    // missing item does. An empty model gives an empty text.
    QStringList ids;
    for (Item *item : itemsOf<Item>(model))
        ids << QString::number(item->entryId());
    return ids.join(QLatin1Char(' '));
}

int storedBackground()
{
    // The value kept is the background for the next start, not the one on show. After an answer
    // that shows 1102 of 1101, 1102 and 1103, this reads 1103.
    return qCommon::getConfigInt(qCommon::settings::kOther, qCommon::settings::kBackground);
}

void storeBackground(int id)
{
    qCommon::setConfigValue(qCommon::settings::kOther, qCommon::settings::kBackground, id);
}

// Feeds answers in place of the service: every request is held until the test answers it.
struct HeldRequests
{
    // Callbacks not yet answered, oldest first. Its size tells a test how many requests the model
    // really sent and still waits for.
    QList<qRequest::Callback> pending;
    // Becomes null when the model is destroyed, so that the wait in answer() ends instead of
    // reading a dead object.
    QPointer<GamePageModel> model;

    // The sender keeps a pointer to this object, so it must stay at its address and be alive
    // whenever the model sends a request. Attach before the first reqData(), or that request takes
    // the model's ordinary way.
    void attach(GamePageModel &target)
    {
        model = &target;
        target.setRequestSender([this](QObject *, qRequest::Callback callback) { pending.append(std::move(callback)); });
    }
    // Answers the oldest request and waits until the model has applied it (it reads an
    // answer off the window's thread).
    void answer(int code, const QByteArray &body)
    {
        // On failure the QVERIFY leaves only this helper. The test that called it is marked as
        // failed but goes on with its next line.
        QVERIFY(!pending.isEmpty());
        // The callback is taken out of the list before it is called, so a request sent while it
        // runs is added behind the others and isn't mistaken for this one.
        pending.takeFirst()(code, body);
        // The wait also runs the event loop, which is needed for the result read on the other
        // thread to reach the model. refreshResource() turning false is the sign that the answer
        // has been applied or given up.
        QTRY_VERIFY_WITH_TIMEOUT(!model || !model->refreshResource(), 30000);
    }
};

// The road of the operator's desktop icon: the service serving `files`, and a model whose
// icon target has an icon in use (in `dir`) and records what it is handed.
struct IconRoad
{
    IconRoad(const QString &files, const QString &dir)
        : current(TestEnv::writeFile(dir + QStringLiteral("/current.ico"), "the icon in use"))
        , service(files)
    {
        // The target is a pair of functions: one tells which icon is in use, the other receives
        // the path of a checked new icon. Both capture this, and the members they read are
        // declared before the model, so the model is destroyed first.
        model.setIconTarget({[this] { return current; }, [this](const QString &path) { applied << path; }});
    }

    // The icon's file is written in the constructor, in a directory apart from the files the
    // service hands out, so the old icon exists before the model can ask for it.
    const QString current;
    OperatorService service;
    QStringList applied;
    GamePageModel model;
};

} // namespace

// Most tests feed a whole answer through handleAnswer(), which applies it before it returns; those
// about requests and threads use reqData() with HeldRequests or a running service. What the tests
// share is process-wide: the AppConfig instance, the telemetry capture and the root context.
// init() and cleanup() run around every data row and reset the configuration, so a background
// stored by one row can't decide what the next one shows.
class TestGamePageModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menuAndTimerFromConstruction();
    void qmlSeesThePropertiesAsSpelt_data();
    void qmlSeesThePropertiesAsSpelt();
    void publishesItselfAsGamePage();
    void parsing_data();
    void parsing();
    void itemProperties();
    void titleIconAndAgeBadge_data();
    void titleIconAndAgeBadge();
    void goodAnswerWithoutListEmptiesEverything_data();
    void goodAnswerWithoutListEmptiesEverything();
    void backgroundRotation_data();
    void backgroundRotation();
    void refreshKeepsTheChosenBackground();
    void switchBkStoresTheNextBackground();
    void unchangedBackgroundsKeepTheirItems();
    void reqDataTwiceSendsOneRequest();
    void failedAnswer_data();
    void failedAnswer();
    void failedFirstAnswerShowsTheDefaultBackground();
    void timeTextFollowsTheTimeZone_data();
    void timeTextFollowsTheTimeZone();
    void desktopIconIsCachedAndApplied();
    void answerBoundedByThePage_data();
    void answerBoundedByThePage();
    void numbersOutOfRangeReadAsMissing_data();
    void numbersOutOfRangeReadAsMissing();
    void readingHasNoSideEffect();
    void pictureAddressesOnlyFromTheWeb_data();
    void pictureAddressesOnlyFromTheWeb();
    void desktopIconBoundedBeforeItIsApplied_data();
    void desktopIconBoundedBeforeItIsApplied();
    void contentFromTheStandInService();

private:
    // Held by pointer so that each row gets a new one, and so that contentFromTheStandInService
    // can drop it early, before it starts a world of its own.
    std::unique_ptr<TestEnv> env;
    AppCoreData core;
};

void TestGamePageModel::initTestCase()
{
    // Done once for the whole run, before any model is built. The telemetry capture must be in
    // place before the first answer, since itemProperties counts the event that an answer causes.
    registerGamePageTypes();
    TelemetryCapture::installWithoutService();
}

void TestGamePageModel::init()
{
    env = std::make_unique<TestEnv>();
    qCommon::AppConfig::instance()->resetForTest();
    core = AppCoreData();
    world::fillCore(core, QStringLiteral("http://127.0.0.1:9"));
    world::configure(core, GameConfig(), GameAuditConfig(), env->path() + QStringLiteral("/game"));
}

void TestGamePageModel::cleanup()
{
    // The configuration is reset while the environment still exists. A second call is harmless, as
    // reset() on an empty pointer does nothing; this matters because contentFromTheStandInService
    // calls cleanup() itself and QtTest calls it again afterwards.
    qCommon::AppConfig::instance()->resetForTest();
    env.reset();
}

void TestGamePageModel::menuAndTimerFromConstruction()
{
    int requests = 0;
    GamePageModel model;
    // This sender counts requests and drops the callback, so nothing is ever answered. That is why
    // refreshResource() is still true at the end of the test.
    model.setRequestSender([&requests](QObject *, qRequest::Callback) { ++requests; });

    QStringList menu;
    for (MenuItemData *item : itemsOf<MenuItemData>(model.menuModel()))
        menu << QStringLiteral("%1 %2").arg(item->id()).arg(item->text());
    // The rows are in the order of the menu, not of the ids: Exit Game, with id 5, comes first.
    // The id is what tells the entries apart, so it has to stay with its text when rows move.
    QCOMPARE(menu, (QStringList{"5 Exit Game", "1 Repair", "2 Clear Game Resources", "3 Check For Game Updates",
                                "4 Open Installation Location"}));

    // 1200000 ms is 20 minutes. The timer runs from construction and repeats, but building the
    // model sends nothing: the count of requests is still 0 below.
    QCOMPARE(model.refreshTimer()->interval(), 1200000);
    QVERIFY(model.refreshTimer()->isActive());
    QVERIFY(!model.refreshTimer()->isSingleShot());
    QCOMPARE(requests, 0);
    // -1 means that no background has been chosen yet. It is also what the model goes back to when
    // an answer leaves it without backgrounds.
    QCOMPARE(model.videoEntryId(), -1);
    QVERIFY(model.isPlaying());
    QCOMPARE(model.titleIco(), QStringLiteral("qrc:/appicon/logo.png"));
    QVERIFY(model.informationBk().startsWith(QStringLiteral("file:///")));
    QVERIFY(model.informationBk().endsWith(QStringLiteral("/resource/image/information_bk.png")));
    QCOMPARE(qvariant_cast<QObject *>(model.bkImagesData()), model.bkImageModel());
    QCOMPARE(qvariant_cast<QObject *>(model.menuData()), model.menuModel());

    // The timer's request goes the same way as the window's.
    QMetaObject::invokeMethod(const_cast<QTimer *>(model.refreshTimer()), "timeout", Qt::DirectConnection);
    // The signal was raised directly, so the request is already counted when the call returns and
    // the test needs neither 20 minutes nor an event loop.
    QCOMPARE(requests, 1);
    QVERIFY(model.refreshResource());
}

void TestGamePageModel::qmlSeesThePropertiesAsSpelt_data()
{
    QTest::addColumn<const QMetaObject *>("type");
    QTest::addColumn<QStringList>("properties");
    // Names are listed in the order in which the class declares them, because the test compares
    // whole lists. A property that is added, renamed or moved in a type needs the same change in
    // its row here.
    QTest::newRow("GamePageModel") << &GamePageModel::staticMetaObject
                                   << QStringList{"mainBkVideoReady", "isPlaying", "videoEntryId", "titleIco",
                                                  "logoImage", "ageImage", "ageJumpUrl", "bannerData", "contentData",
                                                  "menuData", "socialMediaData", "diyEntranceData", "bkImagesData",
                                                  "informationBk", "refreshResource"};
    QTest::newRow("BannerItemData") << &BannerItemData::staticMetaObject << QStringList{"imageUrl", "url", "entryId"};
    QTest::newRow("ContentItemData") << &ContentItemData::staticMetaObject
                                     << QStringList{"text", "url", "timeText", "entryId"};
    QTest::newRow("PageContentData") << &PageContentData::staticMetaObject
                                     << QStringList{"title", "moreUrl", "moreUrlText", "contentData", "entryId"};
    QTest::newRow("MenuItemData") << &MenuItemData::staticMetaObject << QStringList{"text", "id"};
    QTest::newRow("SMJumpVectorData") << &SMJumpVectorData::staticMetaObject << QStringList{"text", "url"};
    QTest::newRow("SocialMediaData") << &SocialMediaData::staticMetaObject
                                     << QStringList{"type", "title", "image", "activeUrl", "qrUrl", "jumpVector"};
    QTest::newRow("DiyEntranceData") << &DiyEntranceData::staticMetaObject << QStringList{"tip", "image", "url"};
    QTest::newRow("BkImageData") << &BkImageData::staticMetaObject << QStringList{"image", "video", "entryId"};
}

void TestGamePageModel::qmlSeesThePropertiesAsSpelt()
{
    QFETCH(const QMetaObject *, type);
    QFETCH(QStringList, properties);
    QStringList seen;
    // Starting at propertyOffset() leaves out what the type inherits, such as objectName of
    // QObject, so the rows list only the type's own properties.
    for (int i = type->propertyOffset(); i < type->propertyCount(); ++i) {
        const QMetaProperty property = type->property(i);
        seen << QString::fromLatin1(property.name());
        QVERIFY(property.isWritable());
        // QML bindings follow a property by its notify signal. The rule checked is that each one
        // has such a signal named after it: isPlaying goes with isPlayingChanged.
        QCOMPARE(QString::fromLatin1(property.notifySignal().name()),
                 QString::fromLatin1(property.name()) + QStringLiteral("Changed"));
    }
    QCOMPARE(seen, properties);
}

void TestGamePageModel::publishesItselfAsGamePage()
{
    QQmlEngine engine;
    // The context must be set before the model is built, since the model puts itself there as
    // "gamePage" while it is constructed. The inner block then destroys the model while the engine
    // is still alive.
    RootContext::instance()->setContext(engine.rootContext());
    {
        GamePageModel model;
        QCOMPARE(qvariant_cast<QObject *>(engine.rootContext()->contextProperty(QStringLiteral("gamePage"))), &model);
    }
    // The shared RootContext outlives this test while the engine doesn't, so the pointer is taken
    // back before the engine goes; later models would otherwise publish themselves into a
    // destroyed context.
    RootContext::instance()->setContext(nullptr);
}

void TestGamePageModel::parsing_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("banners");
    QTest::addColumn<QString>("backgrounds");
    QTest::addColumn<int>("socials");
    QTest::addColumn<int>("diys");

    QTest::newRow("full answer") << fullList() << "1301[1311 1312 1313] 1302[1321]" << "1201 1202"
                                 << "1101 1102 1103" << 3 << 2;
    // The first three tabs in the answer's order are kept: 1, 2 and 3 stay and 4 is dropped,
    // although it is as complete as the others.
    QTest::newRow("a fourth tab is ignored")
        << QJsonArray{tab(1, "a", {child(11, "x")}), tab(2, "b", {child(21, "x")}), tab(3, "c", {child(31, "x")}),
                      tab(4, "d", {child(41, "x")})}
        << "1[11] 2[21] 3[31]" << "" << "" << 0 << 0;
    // The bound counts accepted children, not positions. 11 is taken, 12 is of another kind and
    // uses no place, 13 and 14 fill the second and third place, and 15 is the one too many.
    QTest::newRow("a fourth child is ignored, other kinds do not count")
        << QJsonArray{tab(1, "a", {child(11, "x"), child(12, "x", 0, "Info_Video"), child(13, "x"), child(14, "x"),
                                   child(15, "x")})}
        << "1[11 13 14]" << "" << "" << 0 << 0;
    QTest::newRow("an empty childs array gives no tab")
        << QJsonArray{tab(1, "a", {}), tab(2, "b", {child(21, "x")})} << "2[21]" << "" << "" << 0 << 0;
    // Removing the key gives a tab without any childs field, unlike the row above where the array
    // is there but empty. Both must end in no tab.
    QJsonObject noChilds = tab(1, "a", {});
    noChilds.remove("childs");
    QTest::newRow("missing childs give no tab") << QJsonArray{noChilds} << "" << "" << "" << 0 << 0;
    QJsonObject brokenChild = child(12, "x");
    // The text is valid JSON but an array, not an object, so the child is dropped after parsing.
    // Together with a child of an unknown kind it shows the difference from an empty childs array:
    // the tab had children, so it stays, with nothing under it.
    brokenChild.insert("strategy_content", "[1, 2]");
    QTest::newRow("a tab whose children all fail is kept empty")
        << QJsonArray{tab(1, "a", {child(11, "x", 0, "Other"), brokenChild})} << "1[]" << "" << "" << 0 << 0;
    // Of six elements only banner(5) is left. Kinds are compared with their case, so "info_banner"
    // is unknown; entry 3 has a text that doesn't parse, entry 4 a number for its content, and 17
    // isn't an entry at all. None of them stops the reading of the rest.
    QTest::newRow("unknown kinds and contents that are no object are skipped")
        << QJsonArray{entry("Launcher_Lang", 1, QJsonObject{{"langs", QJsonArray{"en"}}}),
                      entry("info_banner", 2, QJsonObject{{"url", loc("https://x.example")}}),
                      entry("Info_Banner", 3, QJsonValue("not json")), entry("Info_Banner", 4, QJsonValue(7)),
                      banner(5), QJsonValue(17)}
        << "" << "5" << "" << 0 << 0;
    QTest::newRow("an empty list empties every list") << QJsonArray{} << "" << "" << "" << 0 << 0;
}

void TestGamePageModel::parsing()
{
    QFETCH(QJsonArray, list);
    GamePageModel model;
    // Every row follows a full answer: the lists hold only what the new answer brings.
    model.handleAnswer(200, answerWithList(fullList()), -1);
    // The id now on show is passed along, as a refresh would do. Because the first answer filled
    // every list, an item left over from it would show up in the comparisons below.
    model.handleAnswer(200, answerWithList(list), model.videoEntryId());

    QTEST(tabsSummary(model), "tabs");
    QTEST(idsOf<BannerItemData>(model.bannerModel()), "banners");
    QTEST(idsOf<BkImageData>(model.bkImageModel()), "backgrounds");
    QTEST(model.socialMediaModel()->rowCount(), "socials");
    QTEST(model.diyEntranceModel()->rowCount(), "diys");
    // The plain data and the model built from it must agree in length; other tests read
    // pageContentInfos() in place of the items.
    QCOMPARE(model.contentModel()->itemCount(), model.pageContentInfos().size());
    QVERIFY(!model.refreshResource());
}

void TestGamePageModel::itemProperties()
{
    QJsonArray list = fullList();
    // The ordered picker for backgrounds falls back to any language; the others don't.
    list.append(entry("Version_Main_Page", 1104, QJsonObject{{"image_url", loc(QString(), "https://zh.example/bk.png")},
                                                            {"video_url", QJsonArray{}}}));
    // The banner has only a Chinese picture address. Unlike the background added above, it gets no
    // fallback to another language, so its imageUrl is expected to be empty while the banner
    // itself stays in the list.
    list.append(entry("Info_Banner", 1203, QJsonObject{{"image_url", loc(QString(), "https://zh.example/b.png")},
                                                      {"url", loc("https://b.example")}}));
    GamePageModel model;
    // Events caused by earlier tests are waited for and dropped, so the count of "home" events at
    // the end belongs to the one answer below.
    TelemetryCapture::settleAndClear();
    model.handleAnswer(200, answerWithList(list), -1);

    const QList<BkImageData *> backgrounds = itemsOf<BkImageData>(model.bkImageModel());
    QCOMPARE(backgrounds.size(), 4);
    QCOMPARE(backgrounds.at(2)->image(), QStringLiteral("https://news.example/bk3.png"));
    QCOMPARE(backgrounds.at(2)->video(), QStringLiteral("https://news.example/bk3.avi"));
    QCOMPARE(backgrounds.at(3)->image(), QStringLiteral("https://zh.example/bk.png"));
    QCOMPARE(backgrounds.at(3)->video(), QString());

    const QList<BannerItemData *> banners = itemsOf<BannerItemData>(model.bannerModel());
    QCOMPARE(banners.first()->imageUrl(), QStringLiteral("https://news.example/b1201.png"));
    QCOMPARE(banners.first()->url(), QStringLiteral("https://news.example/banner/1201"));
    QCOMPARE(banners.last()->imageUrl(), QString());

    PageContentData *news = itemsOf<PageContentData>(model.contentModel()).first();
    QCOMPARE(news->title(), QStringLiteral("News"));
    QCOMPARE(news->moreUrl(), QStringLiteral("https://news.example/more/News"));
    QCOMPARE(news->moreUrlText(), QCoreApplication::translate("ui", "Click More"));
    QCOMPARE(qvariant_cast<QObject *>(news->contentData()), news->contentModel());
    ContentItemData *first = itemsOf<ContentItemData>(news->contentModel()).first();
    QCOMPARE(first->text(), QStringLiteral("a"));
    QCOMPARE(first->url(), QStringLiteral("https://news.example/a"));
    // The expected text comes from the model's own formatter, which keeps this test independent of
    // the time zone. The dates themselves are checked in timeTextFollowsTheTimeZone.
    QCOMPARE(first->timeText(), GamePageModel::formatTimeText(1709769600000));

    const QList<SocialMediaData *> socials = itemsOf<SocialMediaData>(model.socialMediaModel());
    QCOMPARE(socials.at(0)->type(), QStringLiteral("Active"));
    QCOMPARE(socials.at(0)->activeUrl(), QStringLiteral("https://site.example"));
    QCOMPARE(socials.at(0)->title(), QStringLiteral("Site"));
    QCOMPARE(socials.at(0)->jumpModel()->rowCount(), 0);
    QCOMPARE(socials.at(1)->qrUrl(), QStringLiteral("https://news.example/qr.png"));
    QCOMPARE(socials.at(1)->activeUrl(), QString());
    QStringList links;
    for (SMJumpVectorData *jump : itemsOf<SMJumpVectorData>(socials.at(1)->jumpModel()))
        links << jump->text() + QLatin1Char('=') + jump->url();
    QCOMPARE(links, (QStringList{"Forum=https://forum.example", "Videos=https://videos.example"}));
    QCOMPARE(qvariant_cast<QObject *>(socials.at(1)->jumpVector()), socials.at(1)->jumpModel());
    QCOMPARE(socials.at(2)->type(), QStringLiteral("Mail"));
    QVERIFY(socials.at(2)->activeUrl().isEmpty() && socials.at(2)->qrUrl().isEmpty());

    const QList<DiyEntranceData *> diys = itemsOf<DiyEntranceData>(model.diyEntranceModel());
    QCOMPARE(diys.at(0)->url(), QStringLiteral("https://gift.example"));
    QCOMPARE(diys.at(1)->url(), QStringLiteral("https://wiki.example"));
    QCOMPARE(diys.at(0)->tip(), QStringLiteral("Gifts"));
    QCOMPARE(diys.at(0)->image(), QStringLiteral("https://news.example/diy.png"));

    QCOMPARE(model.ageImage(), QStringLiteral("https://news.example/age.png"));
    QCOMPARE(model.ageJumpUrl(), QStringLiteral("https://age.example"));
    // The answer carries no logo address; the model sets this built-in picture by itself when it
    // handles an answer.
    QCOMPARE(model.logoImage(), QStringLiteral("qrc:/img/image/main_logo_en.png"));

    // The page's appearance is reported once per answer.
    QTRY_COMPARE_WITH_TIMEOUT(TelemetryCapture::where(QStringLiteral("pagename"), QStringLiteral("home")).size(), 1, 10000);
    const QJsonObject event = TelemetryCapture::where(QStringLiteral("pagename"), QStringLiteral("home")).first();
    QCOMPARE(event.value(QStringLiteral("actiontype")).toString(), QStringLiteral("appear"));
}

void TestGamePageModel::titleIconAndAgeBadge_data()
{
    // Unlike the lists, the title icon and the age badge outlive an answer that doesn't mention
    // them. Each row is a second answer after a full one, and the columns say what is shown then.
    QTest::addColumn<QJsonArray>("second");
    QTest::addColumn<QString>("titleIco");
    QTest::addColumn<QString>("ageImage");

    const QString first = QStringLiteral("https://news.example/title.png");
    QTest::newRow("an empty top-left address keeps the icon")
        << QJsonArray{desktopIcon(QString(), QString())} << first << "https://news.example/age.png";
    QTest::newRow("a new top-left address replaces it")
        << QJsonArray{desktopIcon(QString(), "https://news.example/t2.png")} << "https://news.example/t2.png"
        << "https://news.example/age.png";
    QTest::newRow("an answer without the entries keeps both") << QJsonArray{banner(1)} << first
                                                             << "https://news.example/age.png";
    // Entries are read in order and each overwrites the one before, so of a2.png and a3.png the
    // second remains.
    QTest::newRow("a later age entry wins")
        << QJsonArray{entry("Age_Limit_Icon", 2, QJsonObject{{"age", "https://news.example/a2.png"}, {"url", "u2"}}),
                      entry("Age_Limit_Icon", 3, QJsonObject{{"age", "https://news.example/a3.png"}, {"url", "u3"}})}
        << first << "https://news.example/a3.png";
}

void TestGamePageModel::titleIconAndAgeBadge()
{
    QFETCH(QJsonArray, second);
    GamePageModel model;
    QJsonArray list = fullList();
    list.append(desktopIcon(QString(), QStringLiteral("https://news.example/title.png")));
    model.handleAnswer(200, answerWithList(list), -1);
    QCOMPARE(model.titleIco(), QStringLiteral("https://news.example/title.png"));
    model.handleAnswer(200, answerWithList(second), model.videoEntryId());
    QTEST(model.titleIco(), "titleIco");
    QTEST(model.ageImage(), "ageImage");
}

void TestGamePageModel::goodAnswerWithoutListEmptiesEverything_data()
{
    QTest::addColumn<QJsonValue>("data");
    QTest::newRow("no list") << QJsonValue(QJsonObject{{"other", 1}});
    QTest::newRow("empty list") << QJsonValue(QJsonObject{{"list", QJsonArray{}}});
    // A default QJsonValue is null, so the answer has its data field but nothing in it. With code
    // 0 that is still a success and empties the lists.
    QTest::newRow("data null") << QJsonValue();
}

void TestGamePageModel::goodAnswerWithoutListEmptiesEverything()
{
    QFETCH(QJsonValue, data);
    GamePageModel model;
    model.handleAnswer(200, answerWithList(fullList()), -1);
    // Nothing was stored for this row, so the first background is shown and 1102 is stored for the
    // next start. The second answer has to undo both, not just clear the lists.
    QCOMPARE(model.videoEntryId(), 1101);
    model.handleAnswer(200, answer(data), model.videoEntryId());
    for (CustomListModel *list : {model.contentModel(), model.bannerModel(), model.diyEntranceModel(),
                                  model.bkImageModel(), model.socialMediaModel()})
        QCOMPARE(list->itemCount(), 0);
    // The menu is the program's own and doesn't come from the answer, so its five entries stay
    // when all else is emptied.
    QCOMPARE(model.menuModel()->itemCount(), 5);
    QCOMPARE(model.videoEntryId(), -1);
    QCOMPARE(storedBackground(), -1);
}

void TestGamePageModel::backgroundRotation_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("next");
    // The stored id is shown if the answer offers it, otherwise the first one. What is stored next
    // is the one after it, wrapping at the end: with 1101, 1102 and 1103 on offer, a stored 1103
    // is shown and 1101 is stored, while 999 shows 1101 and stores 1102.
    QTest::newRow("B stored: B shown, C next") << 1102 << 1102 << 1103;
    QTest::newRow("C stored: C shown, A next") << 1103 << 1103 << 1101;
    QTest::newRow("an id not offered: A shown") << 999 << 1101 << 1102;
    QTest::newRow("nothing stored: A shown") << 0 << 1101 << 1102;
}

void TestGamePageModel::backgroundRotation()
{
    QFETCH(int, stored);
    storeBackground(stored);
    GamePageModel model;
    // Exactly one signal is expected, from -1 straight to the final id. Passing through the first
    // background on the way would make the page start loading a picture that it then drops.
    QSignalSpy shown(&model, &GamePageModel::videoEntryIdChanged);
    model.handleAnswer(200, answerWithList(fullList()), model.videoEntryId());
    QTEST(model.videoEntryId(), "shown");
    QTEST(storedBackground(), "next");
    QCOMPARE(shown.count(), 1);
}

void TestGamePageModel::refreshKeepsTheChosenBackground()
{
    storeBackground(1102);
    GamePageModel model;
    HeldRequests held;
    held.attach(model);
    model.reqData();
    held.answer(200, answerWithList(fullList()));
    // 1102 came from the stored choice, as nothing was on show yet, and 1103 is now stored. From
    // here on the id on show decides, not the stored one.
    QCOMPARE(model.videoEntryId(), 1102);

    // The player picks C in the title bar; the next start is to show A.
    model.switchBk(1103, QStringLiteral("https://news.example/bk3.png"), QStringLiteral("https://news.example/bk3.avi"));
    QCOMPARE(storedBackground(), 1101);
    model.reqData();
    held.answer(200, answerWithList(fullList()));
    // The stored id is 1101, yet 1103 stays: a refresh keeps the background on show while it is
    // still offered. Were the stored choice read on each refresh, the background would change
    // every 20 minutes.
    QCOMPARE(model.videoEntryId(), 1103);
    QCOMPARE(storedBackground(), 1101);

    // A refresh that no longer offers C shows the first background.
    QJsonArray withoutC = fullList();
    // Index 3 is background 1103. With it gone the id on show is no longer offered, so the first
    // one, 1101, takes over and the stored choice moves on to 1102.
    withoutC.removeAt(3);
    model.reqData();
    held.answer(200, answerWithList(withoutC));
    QCOMPARE(model.videoEntryId(), 1101);
    QCOMPARE(storedBackground(), 1102);
}

void TestGamePageModel::switchBkStoresTheNextBackground()
{
    GamePageModel model;
    model.handleAnswer(200, answerWithList(fullList()), -1);
    LogCapture log;
    model.switchBk(1102, QStringLiteral("img"), QString());
    QCOMPARE(model.videoEntryId(), 1102);
    QCOMPARE(storedBackground(), 1103);
    QCOMPARE(log.messagesStartingWith(QStringLiteral("GamePageModel::switchBk 1102")).size(), 1);
    // An id that no background carries stores -1.
    model.switchBk(5, QString(), QString());
    // The id given is taken as it is, even though no background carries it. Only the search for
    // the next one fails, and -1 is stored so that the next start shows the first background.
    QCOMPARE(model.videoEntryId(), 5);
    QCOMPARE(storedBackground(), -1);
}

void TestGamePageModel::unchangedBackgroundsKeepTheirItems()
{
    GamePageModel model;
    model.handleAnswer(200, answerWithList(fullList()), -1);
    // QPointers turn null when their object is deleted, so they tell a kept item from a new one
    // even if the new one were to get the same address.
    QList<QPointer<QObject>> before;
    for (int row = 0; row < model.bkImageModel()->rowCount(); ++row)
        before.append(model.bkImageModel()->element(row));
    const QPointer<QObject> oldBanner = model.bannerModel()->element(0);

    LogCapture log;
    model.handleAnswer(200, answerWithList(fullList()), model.videoEntryId());
    // Items released with deleteLater() would still be there without this: deferred deletes aren't
    // carried out until their events are sent. The checks below would then pass even if the items
    // had been replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    for (int row = 0; row < before.size(); ++row) {
        QVERIFY(!before.at(row).isNull());
        QCOMPARE(model.bkImageModel()->element(row), before.at(row).data());
    }
    QVERIFY(log.messagesStartingWith(QStringLiteral("update _bkImageModel")).isEmpty());
    // Other lists are built anew every time.
    QTRY_VERIFY(oldBanner.isNull());

    // One changed video replaces all of them.
    QJsonArray changed = fullList();
    // Only the video of the third background differs. The list is compared as a whole, so this one
    // change rebuilds all three items, including the two that are equal.
    changed.replace(3, background(1103, "https://news.example/bk3.png", "https://news.example/bk3-new.avi"));
    model.handleAnswer(200, answerWithList(changed), model.videoEntryId());
    // The capture began before the equal answer, so a count of one also says that the equal answer
    // caused no update.
    QCOMPARE(log.messagesStartingWith(QStringLiteral("update _bkImageModel")).size(), 1);
    for (const QPointer<QObject> &item : before)
        QTRY_VERIFY(item.isNull());
    QCOMPARE(qobject_cast<BkImageData *>(model.bkImageModel()->element(2))->video(),
             QStringLiteral("https://news.example/bk3-new.avi"));
}

void TestGamePageModel::reqDataTwiceSendsOneRequest()
{
    GamePageModel model;
    HeldRequests held;
    held.attach(model);
    QSignalSpy refreshing(&model, &GamePageModel::refreshResourceChanged);
    LogCapture log;
    model.reqData();
    model.reqData();
    // The second call is turned away while the first is open: it sends nothing, queues nothing and
    // leaves one warning. A caller can't expect a request of its own to follow.
    QCOMPARE(held.pending.size(), 1);
    QCOMPARE(log.messages(QtWarningMsg)
                 .filter(QStringLiteral("the previous request has not yet returned a response, making this request invalid."))
                 .size(),
             1);
    QVERIFY(model.refreshResource());
    held.answer(200, answerWithList(fullList()));
    QVERIFY(!model.refreshResource());
    // Two changes in all: true when the request goes out and false when its answer is applied. The
    // refused call must not raise a signal.
    QCOMPARE(refreshing.count(), 2);
    QCOMPARE(model.bannerModel()->itemCount(), 2);
    // Idle again: the next call asks.
    model.reqData();
    QCOMPARE(held.pending.size(), 1);
}

void TestGamePageModel::failedAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("transport error") << 0 << QByteArray();
    // The body alone would be a good answer with an empty list. The HTTP status must be looked at
    // first, or the page would be emptied by an error.
    QTest::newRow("HTTP 500") << 500 << answerWithList(QJsonArray{});
    // Here the transport succeeded and only the service's own code reports the failure, so the
    // list beside it must not be used either.
    QTest::newRow("service code not 0") << 200
                                        << QByteArray(R"({"code":1001,"info":"busy","data":{"list":[]}})");
    QTest::newRow("body not JSON") << 200 << QByteArray("<html>gateway</html>");
}

void TestGamePageModel::failedAnswer()
{
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    storeBackground(1102);
    GamePageModel model;
    HeldRequests held;
    held.attach(model);
    model.reqData();
    held.answer(200, answerWithList(fullList()));
    QCOMPARE(model.videoEntryId(), 1102);
    const QPointer<QObject> banner = model.bannerModel()->element(0);
    const QPointer<QObject> tab = model.contentModel()->element(0);
    model.setLogoImage(QString());
    // 42 is an id that isn't offered, and the logo above was cleared. Both serve as marks: if the
    // failed answer did nothing at all, 42 and the empty logo would still be there at the end.
    storeBackground(42);

    LogCapture log;
    model.reqData();
    held.answer(code, body);
    // Gives deferred deletes their chance, so that the pointers below show whether the items were
    // really kept and not just awaiting deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!banner.isNull() && !tab.isNull());
    QCOMPARE(model.bannerModel()->element(0), banner.data());
    QCOMPARE(model.contentModel()->element(0), tab.data());
    QCOMPARE(model.bannerModel()->itemCount(), 2);
    // The background is chosen again from the last good answer; the logo is set.
    QCOMPARE(model.videoEntryId(), 1102);
    // 1102 is on show and still among the last good backgrounds, so it stays, and the one after it
    // is stored in place of 42.
    QCOMPARE(storedBackground(), 1103);
    QCOMPARE(model.logoImage(), QStringLiteral("qrc:/img/image/main_logo_en.png"));
    QVERIFY(!model.refreshResource());
    QCOMPARE(log.messagesStartingWith(QStringLiteral("resource entry request failed:")).size(), 1);
}

void TestGamePageModel::failedFirstAnswerShowsTheDefaultBackground()
{
    storeBackground(1102);
    GamePageModel model;
    model.handleAnswer(0, QByteArray(), model.videoEntryId());
    QCOMPARE(model.videoEntryId(), -1);
    // With no backgrounds to choose from, the failed answer overwrites the stored 1102 with -1.
    // The player's earlier choice is lost, which is why the next good answer below shows 1101 and
    // not 1102.
    QCOMPARE(storedBackground(), -1);
    QCOMPARE(model.bkImageModel()->itemCount(), 0);
    // The first answer that brings backgrounds still reads the stored choice (now -1: A).
    model.handleAnswer(200, answerWithList(fullList()), model.videoEntryId());
    QCOMPARE(model.videoEntryId(), 1101);
}

// The test runs under several time zones (TZ set by CTest, KESTRUN_TEST_TZ_SIDE says which
// side of UTC it is on).
void TestGamePageModel::timeTextFollowsTheTimeZone_data()
{
    QTest::addColumn<QJsonValue>("startTime");
    QTest::addColumn<QString>("east");
    QTest::addColumn<QString>("west");
    // 2024-03-07 00:00 UTC
    QTest::newRow("midnight UTC as a number") << QJsonValue(1709769600000.0) << "2024/03/07" << "2024/03/06";
    QTest::newRow("midnight UTC as a text") << QJsonValue("1709769600000") << "2024/03/07" << "2024/03/06";
    // 2024-12-31 23:30 UTC
    QTest::newRow("new year's eve") << QJsonValue(1735687800000.0) << "2025/01/01" << "2024/12/31";
    // Without a start time the item is dated at the epoch instead of being left undated. Compare
    // numbersOutOfRangeReadAsMissing, where a time out of range gives an empty text.
    QTest::newRow("missing counts as 0") << QJsonValue() << "1970/01/01" << "1969/12/31";
}

void TestGamePageModel::timeTextFollowsTheTimeZone()
{
    QFETCH(QJsonValue, startTime);
    const QByteArray side = qgetenv("KESTRUN_TEST_TZ_SIDE");
    // Without the variable the zone of the machine isn't known to the test, so neither column
    // could be expected and the row is skipped.
    if (side != "east" && side != "west")
        QSKIP("runs under the TZ variants of this test");
    QJsonObject item = child(11, "x");
    QJsonObject extra;
    // A null value leaves the key out altogether, so the last row tests an absent start_time and
    // not one that is present and null.
    if (!startTime.isUndefined() && !startTime.isNull())
        extra.insert("start_time", startTime);
    item.insert("time_strategy_extra", text(extra));
    GamePageModel model;
    model.handleAnswer(200, answerWithList({tab(1, "a", {item})}), -1);
    QFETCH(QString, east);
    QFETCH(QString, west);
    QCOMPARE(model.pageContentInfos().first().children.first().timeText, side == "east" ? east : west);
}

void TestGamePageModel::desktopIconIsCachedAndApplied()
{
    const QString files = env->path() + QStringLiteral("/files");
    QImage picture(32, 32, QImage::Format_ARGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    // The picture is drawn and encoded here, then wrapped as the single image of an ICO file, so
    // the download has to pass the same picture check as real icons do.
    QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
    const QByteArray iconBytes = memory::icoFile({{QSize(32, 32), png}});
    TestEnv::writeFile(files + QStringLiteral("/operator.ico"), iconBytes);
    IconRoad road(files, env->path());
    QVERIFY(road.service.isRunning());
    OperatorService &service = road.service;
    GamePageModel &model = road.model;
    const QStringList &applied = road.applied;
    const QString url = service.url(QStringLiteral("/files/operator.ico"));
    LogCapture log;
    // An address that is no web address is never fetched.
    model.handleAnswer(200, answerWithList({desktopIcon(QStringLiteral("file:///etc/hostname"), QString())}), -1);
    // The refused address is sent first. The list of applied icons and the count of requests at
    // the end therefore show that only the second address led to anything.
    QCOMPARE(log.messagesStartingWith(QStringLiteral("desktop icon address ignored, not http(s):")).size(), 1);
    model.handleAnswer(200, answerWithList({desktopIcon(url, QString())}), -1);

    QTRY_COMPARE_WITH_TIMEOUT(applied.size(), 1, 30000);
    // The target gets the path in the cache, which is derived from the address, and not the
    // address itself. The file there must be complete by the time the path is handed over, because
    // the test reads it at once.
    QCOMPARE(applied.first(), qCommon::cachedIconPath(url));
    QFile cached(applied.first());
    QVERIFY(cached.open(QIODevice::ReadOnly));
    // Kept as what draws: the icon without its entry's metadata.
    QCOMPARE(cached.readAll(), qCommon::drawingPartsOf(iconBytes, qCommon::PictureFormat::Ico));
    // The desktop icon doesn't touch the title icon of the page; that one follows only the
    // top-left address, which is empty here.
    QCOMPARE(model.titleIco(), QStringLiteral("qrc:/appicon/logo.png"));
    QCOMPARE(service.requests(QStringLiteral("/files/operator.ico")).size(), 1);
}

void TestGamePageModel::answerBoundedByThePage_data()
{
    QTest::addColumn<QJsonArray>("list");
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("bound");

    const int many = 10000;
    QJsonArray banners, backgrounds, diys, tabs, buttons, links;
    for (int i = 0; i < many; ++i) {
        banners.append(banner(i + 1));
        backgrounds.append(background(i + 1, QStringLiteral("https://news.example/bk%1.png").arg(i)));
        diys.append(diy(i + 1, QString(), QStringLiteral("https://gift.example/%1").arg(i)));
        // Each tab gets a child because a tab with an empty childs array is dropped before it
        // counts against the bound.
        tabs.append(tab(i + 1, "t", {child(1, "x")}));
        buttons.append(QJsonObject{{"interaction_type", "Active"},
                                   {"title", loc(QStringLiteral("s%1").arg(i))},
                                   {"image", loc(QStringLiteral("https://news.example/s%1.png").arg(i))}});
        links.append(QJsonObject{{"title", loc(QStringLiteral("l%1").arg(i))}, {"url", loc("https://l.example")}});
    }
    // All 10000 links sit under a single button, so this row meets the bound on links while the
    // bound on buttons is far off.
    const QJsonObject selfDefine{{"interaction_type", "Self_Define"},
                                 {"title", loc("Community")},
                                 {"interaction_params", QJsonObject{{"top_image", "https://news.example/qr.png"},
                                                                    {"self_define_list", links}}}};
    QTest::newRow("banners") << banners << "banners" << GamePageModel::kMaxBanners;
    QTest::newRow("backgrounds") << backgrounds << "backgrounds" << GamePageModel::kMaxBackgrounds;
    QTest::newRow("shortcut icons") << diys << "shortcut icons" << GamePageModel::kMaxDiyEntrances;
    QTest::newRow("tabs") << tabs << "tabs" << GamePageModel::kMaxTabs;
    QTest::newRow("social buttons")
        << QJsonArray{entry("Social_Media_Bar", 1, QJsonObject{{"social_media_content", buttons}})}
        << "social-media buttons" << GamePageModel::kMaxSocialMedia;
    QTest::newRow("social links")
        << QJsonArray{entry("Social_Media_Bar", 1, QJsonObject{{"social_media_content", QJsonArray{selfDefine}}})}
        << "social-media links" << GamePageModel::kMaxSocialLinks;
}

void TestGamePageModel::answerBoundedByThePage()
{
    QFETCH(QJsonArray, list);
    QFETCH(QString, what);
    QFETCH(int, bound);

    // Each entry carries a kilobyte more, as real entries do: about ten megabytes in all,
    // under the reply bound.
    const QString padding(1024, QLatin1Char('p'));
    for (int i = 0; i < list.size(); ++i) {
        QJsonObject padded = list.at(i).toObject();
        // The reader knows no such key. It only makes the text longer, so that parsing costs
        // enough time to be noticed if it were done on this thread.
        padded.insert(QStringLiteral("padding"), padding);
        list[i] = padded;
    }
    const QByteArray body = answerWithList(list);
    QVERIFY(body.size() < wirelane::kMaxReplyBytes);

    GamePageModel model;
    HeldRequests held;
    held.attach(model);
    LogCapture log;
    model.reqData();
    // The answer is read and trimmed off the window's thread: this thread only applies what
    // the page shows.
    const qint64 before = threadCpuMs();
    // Hands the answer over and waits for it to be applied. The wait costs this thread little CPU
    // time, so the difference taken below is mainly the work of applying the result to the lists.
    held.answer(200, body);
    const qint64 spent = threadCpuMs() - before;
    QVERIFY2(spent < 30, qPrintable(QStringLiteral("%1 ms of the window's thread").arg(spent)));
    // The keys are the words that the log line uses, so the "what" column serves both to pick the
    // count and to build the expected message.
    const QMap<QString, int> shown{
        {"banners", model.bannerModel()->rowCount()},
        {"backgrounds", model.bkImageModel()->rowCount()},
        {"shortcut icons", model.diyEntranceModel()->rowCount()},
        {"tabs", model.contentModel()->rowCount()},
        {"social-media buttons", model.socialMediaModel()->rowCount()},
        {"social-media links", model.socialMediaInfos().isEmpty() ? 0 : model.socialMediaInfos().first().jumpVector.size()},
    };
    // Ids run from 1 in the answer's order. Keeping the first ones therefore makes the last kept
    // banner's id equal to the bound, which is checked next.
    QCOMPARE(shown.value(what), bound);
    // The first ones, in the answer's order.
    if (what == QLatin1String("banners"))
        QCOMPARE(model.bannerInfos().last().entryId, bound);
    // One line says what was left out, not one per entry.
    const QStringList lines = log.messagesStartingWith(QStringLiteral("news content: "));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(), QStringLiteral("news content: %1 %2 left out, the page shows at most %3")
                                .arg(10000 - bound)
                                .arg(what)
                                .arg(bound));
}

void TestGamePageModel::numbersOutOfRangeReadAsMissing_data()
{
    QTest::addColumn<QJsonValue>("entryId");
    QTest::addColumn<QJsonValue>("startTime");
    QTest::addColumn<int>("readId");
    QTest::addColumn<bool>("hasDate");

    QTest::newRow("1e300 start time") << QJsonValue(5) << QJsonValue(1e300) << 5 << false;
    QTest::newRow("-1e300 start time") << QJsonValue(5) << QJsonValue(-1e300) << 5 << false;
    // 9.2e18 still fits into 64 bits, so a check of the integer range alone would let it through;
    // it is refused because a year beyond 9999 doesn't fit the four-digit date.
    QTest::newRow("start time past year 9999") << QJsonValue(5) << QJsonValue(9.2e18) << 5 << false;
    QTest::newRow("start time as a text beyond 64 bits") << QJsonValue(5) << QJsonValue("1e300") << 5 << false;
    QTest::newRow("1e300 entry id") << QJsonValue(1e300) << QJsonValue(1709769600000.0) << 0 << true;
    // 1e10 is above the largest int, 2147483647. It must read as 0, the value for a missing id,
    // and not as whatever a narrowing conversion would leave.
    QTest::newRow("1e10 entry id") << QJsonValue(1e10) << QJsonValue(1709769600000.0) << 0 << true;
    QTest::newRow("-1e10 entry id") << QJsonValue(-1e10) << QJsonValue(1709769600000.0) << 0 << true;
    QTest::newRow("fractional entry id") << QJsonValue(2.5) << QJsonValue(1709769600000.0) << 0 << true;
    // The two ends of int are still valid ids, so the range check has to include them. Their start
    // time is 0, which is a real time and gives a date.
    QTest::newRow("largest int entry id") << QJsonValue(2147483647.0) << QJsonValue(0.0) << 2147483647 << true;
    QTest::newRow("smallest int entry id") << QJsonValue(-2147483648.0) << QJsonValue(0.0) << -2147483647 - 1 << true;
}

void TestGamePageModel::numbersOutOfRangeReadAsMissing()
{
    QFETCH(QJsonValue, entryId);
    QFETCH(QJsonValue, startTime);
    QFETCH(int, readId);
    QFETCH(bool, hasDate);

    QJsonObject item = child(1, "x", startTime);
    // The same id goes into a tab, its child and a banner, to show that the rule holds at each
    // level and that an unreadable id doesn't drop the entry.
    item.insert("entry_strategy_id", entryId);
    QJsonObject tabEntry = tab(1, "t", {item});
    tabEntry.insert("entry_strategy_id", entryId);
    QJsonObject bannerEntry = banner(1);
    bannerEntry.insert("entry_strategy_id", entryId);

    const GamePageContent content = readGamePageContent(QJsonArray{tabEntry, bannerEntry});
    QCOMPARE(content.tabs.size(), 1);
    QCOMPARE(content.tabs.first().entryId, readId);
    QCOMPARE(content.tabs.first().children.size(), 1);
    QCOMPARE(content.tabs.first().children.first().entryId, readId);
    QCOMPARE(content.banners.first().entryId, readId);
    const QString timeText = content.tabs.first().children.first().timeText;
    // A time out of range leaves the item in place with an empty date text. Only the text is
    // checked for being there and its form, as the day depends on the time zone.
    QCOMPARE(timeText.isEmpty(), !hasDate);
    if (hasDate)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$")).match(timeText).hasMatch(), qPrintable(timeText));
}

void TestGamePageModel::readingHasNoSideEffect()
{
    GamePageModel model;
    QJsonArray list = fullList();
    list.append(desktopIcon(QString(), QStringLiteral("https://news.example/top.png")));
    // readGamePageContent() returns plain data and takes no model, which is what allows an answer
    // to be read away from the window's thread. Everything visible changes later, when the model
    // applies the content.
    const GamePageContent content = readGamePageContent(list);
    QCOMPARE(content.tabs.size(), 2);
    QCOMPARE(content.banners.size(), 2);
    QCOMPARE(content.backgrounds.size(), 3);
    QCOMPARE(content.socialMedia.size(), 3);
    QCOMPARE(content.diyEntrances.size(), 2);
    QVERIFY(content.hasAgeLimit);
    QCOMPARE(content.ageImage, QStringLiteral("https://news.example/age.png"));
    QCOMPARE(content.titleIcon, QStringLiteral("https://news.example/top.png"));
    // The model is untouched until it applies an answer.
    QCOMPARE(model.ageImage(), QString());
    QCOMPARE(model.titleIco(), QStringLiteral("qrc:/appicon/logo.png"));
    QCOMPARE(model.bannerModel()->rowCount(), 0);
}

// The page shows a local file address as it stands, past every bound of the image cache:
// of the answer's picture and video addresses only web addresses (and the program's own
// resources) are kept; anything else is refused, and logged.
void TestGamePageModel::pictureAddressesOnlyFromTheWeb_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("kept");
    QTest::newRow("https") << "https://news.example/p.png" << true;
    QTest::newRow("http") << "http://news.example/p.png" << true;
    QTest::newRow("a resource of the program") << "qrc:/img/image/bg_tab.png" << true;
    QTest::newRow("local file") << "file:///tmp/huge.png" << false;
    QTest::newRow("a device as a file") << "file:///dev/zero" << false;
    QTest::newRow("local file, other case") << "FILE:///tmp/huge.png" << false;
    QTest::newRow("network share") << "file:////server/share/p.png" << false;
    // The scheme is a web one, but the third slash leaves the host empty and what follows is a
    // path. A check of the scheme alone would let it through.
    QTest::newRow("web scheme without a host") << "http:///tmp/huge.png" << false;
    QTest::newRow("relative path") << "../../huge.png" << false;
    QTest::newRow("absolute path") << "/tmp/huge.png" << false;
    QTest::newRow("ftp") << "ftp://news.example/p.png" << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
}

void TestGamePageModel::pictureAddressesOnlyFromTheWeb()
{
    QFETCH(QString, address);
    QFETCH(bool, kept);
    // The address is put into every picture or video field the reader knows: two in this button,
    // two in the background, and one each for the age badge, the banner, the shortcut and the
    // title icon.
    const QJsonObject social{{"interaction_type", "Self_Define"},
                             {"title", loc("Community")},
                             {"image", loc(address)},
                             {"interaction_params", QJsonObject{{"top_image", address}, {"self_define_list", QJsonArray{}}}}};
    const QJsonArray list{
        entry("Age_Limit_Icon", 1, QJsonObject{{"age", address}, {"url", "https://age.example"}}),
        background(2, address, address),
        entry("Info_Banner", 3, QJsonObject{{"image_url", loc(address)}, {"url", loc("https://b.example")}}),
        entry("Social_Media_Bar", 4, QJsonObject{{"social_media_content", QJsonArray{social}}}),
        entry("Launcher_Diy_Entrance", 5, QJsonObject{{"logo_url", loc(address)}, {"hover_text", loc("Gifts")}}),
        desktopIcon(QString(), address),
    };
    LogCapture log;
    const GamePageContent content = readGamePageContent(list);
    // A refused address becomes empty, but the entry that carried it stays in its list; the calls
    // to first() below depend on that.
    const QString expected = kept ? address : QString();
    QCOMPARE(content.ageImage, expected);
    QCOMPARE(content.backgrounds.first().image, expected);
    QCOMPARE(content.backgrounds.first().video, expected);
    QCOMPARE(content.banners.first().imageUrl, expected);
    QCOMPARE(content.socialMedia.first().image, expected);
    QCOMPARE(content.socialMedia.first().qrUrl, expected);
    QCOMPARE(content.diyEntrances.first().image, expected);
    QCOMPARE(content.titleIcon, expected);
    // One line for each of the eight fields. A new picture field in the answer should be added to
    // the list above, and this count raised with it.
    QCOMPARE(log.messagesStartingWith(QStringLiteral("news content: picture or video address refused")).size(),
             kept ? 0 : 8);
}

void TestGamePageModel::desktopIconBoundedBeforeItIsApplied_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("logged");

    // Decoded at four bytes a pixel, 20000 x 20000 pixels take 1.6 GB, while a blank picture
    // compresses to a small file. The size must therefore be read from the header before anything
    // is decoded; a limit on the file's size wouldn't catch it.
    QTest::newRow("20000 x 20000 picture") << "bomb.png" << "replaceIcon error: picture of 20000x20000 pixels";
    QTest::newRow("ICO listing 256 x 256, holding a PNG of 20000 x 20000")
        << "bomb.ico" << "replaceIcon error: picture of 20000x20000 pixels";
    QTest::newRow("MNG of 20000 x 20000") << "bomb.mng" << "replaceIcon error: not a picture of the formats accepted";
    QTest::newRow("500 MB file") << "huge.ico" << "replaceIcon error: declared size exceeds";
}

void TestGamePageModel::desktopIconBoundedBeforeItIsApplied()
{
    QFETCH(QString, name);
    QFETCH(QString, logged);

    const QString files = env->path() + QStringLiteral("/files");
    if (name == QLatin1String("bomb.png")) {
        TestEnv::writeFile(files + QLatin1Char('/') + name, memory::blankGreyPng(20000, 20000));
    } else if (name == QLatin1String("bomb.ico")) {
        // In an ICO directory a width or height of 0 stands for 256. The directory thus promises a
        // small picture, and the real size shows only in the header of the PNG inside, which the
        // check has to read as well.
        TestEnv::writeFile(files + QLatin1Char('/') + name, memory::icoFile({{QSize(0, 0), memory::blankGreyPng(20000, 20000)}}));
    } else if (name == QLatin1String("bomb.mng")) {
        TestEnv::writeFile(files + QLatin1Char('/') + name, memory::blankMng(20000, 20000));
    } else {
        QFile huge(TestEnv::writeFile(files + QLatin1Char('/') + name, QByteArray()));
        // The file is 524288000 bytes long but takes up almost no disk space. It is refused by its
        // declared size, so its bytes need not be fetched first.
        QVERIFY(huge.open(QIODevice::ReadWrite) && huge.resize(500LL * 1024 * 1024)); // sparse
    }
    IconRoad road(files, env->path());
    QVERIFY(road.service.isRunning());
    OperatorService &service = road.service;
    GamePageModel &model = road.model;
    const QStringList &applied = road.applied;
    const QString url = service.url(QStringLiteral("/files/") + name);
    LogCapture log;
    // The peak is reset before the present use is read, so that the difference at the end covers
    // only what this download and its check needed, not the making of the test pictures.
    QVERIFY(memory::resetPeak());
    const qint64 before = memory::statusKib("VmRSS:");
    model.handleAnswer(200, answerWithList({desktopIcon(url, QString())}), -1);

    QTRY_VERIFY_WITH_TIMEOUT(!log.messagesStartingWith(logged).isEmpty(), 120000);
    QVERIFY(applied.isEmpty());
    // Nothing of it is kept to be resumed or applied at the next start.
    const QFileInfo cached(qCommon::cachedIconPath(url));
    // The pattern with the star also finds files whose names only begin with the cached name, such
    // as a partial download kept beside it. The check is repeated because the removal may come
    // after the log line.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(cached.path()).entryList({cached.fileName() + QLatin1Char('*')}, QDir::Files).isEmpty(),
                             20000);
    const qint64 grownKib = memory::statusKib("VmHWM:") - before;
    // 128 MiB is far below both the 1.6 GB of the decoded picture and the 500 MB file, so neither
    // can have been held in memory as a whole.
    QVERIFY2(grownKib < 128 * 1024, qPrintable(QStringLiteral("peak grew by %1 KiB").arg(grownKib)));
}

void TestGamePageModel::contentFromTheStandInService()
{
    // The environment made by init() is dropped before LauncherWorld sets up its own. The
    // background is stored after that, so that it lands in the configuration the model will read.
    cleanup();
    LauncherWorld world;
    QVERIFY(world.ready());
    storeBackground(1103);

    GamePageModel model;
    // No request until the window's first work asks.
    QTest::qWait(200);
    // The wait gives a request sent by mistake during construction time to arrive. Without it, a
    // count of 0 could just mean that it was still on its way.
    QCOMPARE(world.service->requests(QStringLiteral("/v1/user/resource_entry")).size(), 0);

    model.reqData();
    QVERIFY(model.refreshResource());
    QTRY_VERIFY_WITH_TIMEOUT(!model.refreshResource(), 30000);

    const QJsonArray requests = world.service->requests(QStringLiteral("/v1/user/resource_entry"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.first().toObject().value(QStringLiteral("json")).toObject();
    QCOMPARE(body.value(QStringLiteral("entry_scene_code")).toString(), QStringLiteral("Launcher_GamePage"));
    QCOMPARE(body.value(QStringLiteral("resource_entry_code")).toString(), QString());
    QCOMPARE(body.value(QStringLiteral("country_code")).toString(), QStringLiteral("US"));

    const QString news = world.service->baseUrl() + QStringLiteral("/news/");
    QCOMPARE(tabsSummary(model), QStringLiteral("1301[1311 1312 1313] 1302[1321 1322] 1303[1331 1332 1333]"));
    QCOMPARE(idsOf<BannerItemData>(model.bannerModel()), QStringLiteral("1201 1202 1203"));
    QCOMPARE(idsOf<BkImageData>(model.bkImageModel()), QStringLiteral("1101 1102 1103"));
    QCOMPARE(model.socialMediaModel()->itemCount(), 3);
    QCOMPARE(model.diyEntranceModel()->itemCount(), 2);
    // The stored 1103 is offered and shown; it is the last of the three, so the choice for the
    // next start wraps to 1101.
    QCOMPARE(model.videoEntryId(), 1103);
    QCOMPARE(storedBackground(), 1101);
    const auto *night = qobject_cast<BkImageData *>(model.bkImageModel()->element(2));
    QCOMPARE(night->video(), news + QStringLiteral("background-night.avi"));
    QCOMPARE(model.titleIco(), news + QStringLiteral("title-icon.png"));
    QCOMPARE(model.ageImage(), news + QStringLiteral("age-16.png"));
    // The pictures and the video drawn at build time are served under those addresses.
    QByteArray video;
    QCOMPARE(world.service->exchange("GET", QStringLiteral("/news/background-night.avi"), QByteArray(), &video), 200);
    // An AVI file is a RIFF container: bytes 0 to 3 are "RIFF", 4 to 7 hold a length that isn't
    // checked here, and 8 to 11 are "AVI " with its trailing space.
    QVERIFY(video.startsWith("RIFF") && video.mid(8, 4) == "AVI ");
    QVERIFY(video.size() > 100000);
    QByteArray banner;
    QCOMPARE(world.service->exchange("GET", QStringLiteral("/news/banner-festival.png"), QByteArray(), &banner), 200);
    QCOMPARE(QImage::fromData(banner).size(), QSize(384, 216));
    // The news items' dates: a number and a numeric text both read.
    for (const PageContentInfo &tab : model.pageContentInfos())
        for (const ContentItemInfo &item : tab.children)
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$")).match(item.timeText).hasMatch(),
                     qPrintable(item.timeText));
}

// Makes the main() that creates the application object and runs the slots. The .moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestGamePageModel)
#include "test-game-page-model.moc"
