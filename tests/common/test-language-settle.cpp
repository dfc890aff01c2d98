/*
 * Runs the start-up choice of language against a local test service and checks what it leaves
 * behind: the current language, the country, the saved preference, the supported set and the
 * requests it sent. Each test first sets what the service will answer and which preference is
 * saved, then calls settleLanguage() or initLanguage(), which do their asking during that call, so
 * anything set later would come too late. The results are read from process-wide state, which
 * init() and cleanup() put back between rows.
 */
#include "common/config/app-config.h"
#include "common/common-region.h"
#include "common/language-data.h"
#include "common/language-settle.h"

#include "request/request-fixture.h"

#include <tallyhub.h>
#include <wirelane.h>

#include <QJsonArray>
#include <QtTest>

namespace {

// Wraps a list in the success envelope of the service; code 0 means accepted, while the "refused
// location" row uses 1001. The outer "json" key makes it a scripted answer, where other rows give
// "status" and "raw" for a broken one.
QJsonObject entryReply(const QJsonArray &list)
{
    return QJsonObject{{"json", QJsonObject{{"code", 0}, {"info", "success"}, {"data", QJsonObject{{"list", list}}}}}};
}

// The service carries the language settings as JSON text inside a string field, so an object is
// serialised here. A string passes through as it is, which lets a row send content that is no JSON
// object.
QJsonObject langEntry(const QJsonValue &content)
{
    const QString text = content.isObject() ? QString(QJsonDocument(content.toObject()).toJson(QJsonDocument::Compact))
                                            : content.toString();
    return QJsonObject{{"entry_code", "Launcher_Lang"}, {"entry_strategy_id", 1}, {"strategy_content", text}};
}

// Turns types into codes, so that they compare with the string lists of the rows and a mismatch
// prints readably.
QStringList codesOf(const QList<LanguageData::Type> &types)
{
    QStringList codes;
    for (LanguageData::Type type : types)
        codes.append(LanguageData::toCode(type));
    return codes;
}

} // namespace

class TestLanguageSettle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void detection_data();
    void detection();
    void mainlandAsksNoService();
    void initLanguageHandsTheLanguageOn();

private:
    // Made anew for each row, so the request counts below concern that row alone.
    std::unique_ptr<RequestFixture> f;
};

void TestLanguageSettle::init()
{
    f = std::make_unique<RequestFixture>();
    // If this fails, QtTest skips the test itself and goes on to the next row.
    QVERIFY(f->ready());
    LanguageData::setSupportedLanguages({});
}

// settleLanguage() changes both of these as its very purpose, so they are put back before the
// fixture goes.
void TestLanguageSettle::cleanup()
{
    LanguageData::setSupportedLanguages({});
    qCommon::setCurrentLanguage("en");
    f.reset();
}

void TestLanguageSettle::detection_data()
{
    QTest::addColumn<QJsonObject>("state");       // answers of the stand-in (/__control/state)
    QTest::addColumn<QJsonObject>("locateScript"); // replaces the location answer when not empty
    QTest::addColumn<QJsonObject>("entryScript");  // replaces the resource-entry answer when not empty
    QTest::addColumn<int>("saved");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("preference");
    QTest::addColumn<QStringList>("supported");

    auto place = [](const QString &country, const QString &province) {
        return QJsonObject{{"location", QJsonObject{{"country_iso_code", country}, {"province_code", province}}}};
    };
    // Takes the state by value, so the result of place() can be extended in passing. A row that
    // calls place() alone leaves the language settings to its entry script.
    auto channel = [](QJsonObject state, const QString &defaultLang, const QStringList &langs) {
        state.insert("default_lang", defaultLang);
        state.insert("langs", QJsonArray::fromStringList(langs));
        return state;
    };
    // An empty object means that the service answers from the state and no script replaces that
    // answer.
    const QJsonObject none;

    // Country CN with province hk or tw, in either case, becomes a country of its own, HK or TW.
    // Another province, as GD below, leaves CN. A saved value of -1 means that nothing was chosen
    // yet.
    QTest::newRow("CN with province hk")
        << channel(place("CN", "hk"), "en", {"en", "zh-tw"}) << none << none << -1
        << "HK" << "en" << 4 << QStringList{"en", "zh-tw"};
    QTest::newRow("CN with province tw")
        << channel(place("CN", "TW"), "zh-tw", {"en", "zh-tw"}) << none << none << -1
        << "TW" << "zh-tw" << 1 << QStringList{"en", "zh-tw"};
    QTest::newRow("cn without province")
        << channel(place("cn", ""), "zh-cn", {"zh-cn", "en"}) << none << none << -1
        << "CN" << "zh-cn" << 0 << QStringList{"zh-cn", "en"};
    QTest::newRow("CN with another province")
        << channel(place("CN", "GD"), "en", {"en"}) << none << none << -1
        << "CN" << "en" << 4 << QStringList{"en"};
    QTest::newRow("empty country keeps US")
        << channel(place("", ""), "en", {"en"}) << none << none << -1 << "US" << "en" << 4 << QStringList{"en"};
    // A failed location isn't the end: the country stays US, the languages are still asked for,
    // and their default is used.
    QTest::newRow("failed location")
        << channel(place("JP", ""), "jp", {"jp", "en"}) << QJsonObject{{"status", 502}, {"raw", "bad gateway"}} << none
        << -1 << "US" << "jp" << 2 << QStringList{"en", "jp"};
    QTest::newRow("refused location")
        << channel(place("JP", ""), "en", {"en"}) << QJsonObject{{"json", QJsonObject{{"code", 1001}, {"info", "busy"}}}}
        << none << -1 << "US" << "en" << 4 << QStringList{"en"};
    // Without a list the default is not believed either: de-de is named, yet English is the one
    // language left.
    QTest::newRow("langs empty")
        << channel(place("DE", ""), "de-de", {}) << none << none << -1 << "DE" << "en" << 4 << QStringList{"en"};
    QTest::newRow("langs missing")
        << place("DE", "") << none << entryReply({langEntry(QJsonObject{{"default_lang", "de-de"}})}) << -1
        << "DE" << "en" << 4 << QStringList{"en"};
    // A default outside the list counts for nothing. The result is English, which is then added to
    // the supported set although the service didn't offer it.
    QTest::newRow("default not in the list")
        << channel(place("FR", ""), "fr-fr", {"de-de", "jp"}) << none << none << -1
        << "FR" << "en" << 4 << QStringList{"jp", "en", "de-de"};
    // The saved 2 (jp) is lost here, because with no entry English is the one language on offer.
    QTest::newRow("no language entry")
        << place("FR", "") << none << entryReply({}) << 2 << "FR" << "en" << 4 << QStringList{"en"};
    QTest::newRow("failed resource entry")
        << place("FR", "") << none << QJsonObject{{"status", 500}, {"raw", "oops"}} << -1
        << "FR" << "en" << 4 << QStringList{"en"};
    // "[1]" is valid JSON but an array, so it is passed over like the broken text, and the third
    // entry decides.
    QTest::newRow("content that is no object is skipped")
        << place("JP", "") << none
        << entryReply({langEntry("not json"), langEntry("[1]"),
                       langEntry(QJsonObject{{"default_lang", "jp"}, {"langs", QJsonArray{"jp", "ko"}}})})
        << -1 << "JP" << "jp" << 2 << QStringList{"jp", "ko"};
    // A saved language that is offered beats the service's default; the next row shows the default
    // winning when it isn't.
    QTest::newRow("saved jp offered")
        << channel(place("JP", ""), "en", {"en", "jp"}) << none << none << 2 << "JP" << "jp" << 2 << QStringList{"jp", "en"};
    QTest::newRow("saved jp not offered")
        << channel(place("KR", ""), "ko", {"en", "ko"}) << none << none << 2 << "KR" << "ko" << 3 << QStringList{"ko", "en"};
    // The list is read in two ways: "en-us" puts English into the supported set, but the saved 4
    // is looked for as "en", which isn't in the list, so the default de-de wins.
    QTest::newRow("en-us is English but keeps no saved en")
        << channel(place("DE", ""), "de-de", {"en-us", "de-de"}) << none << none << 4
        << "DE" << "de-de" << 5 << QStringList{"en", "de-de"};
    // 0 is a real choice, zh-cn, and must not be taken for "nothing saved".
    QTest::newRow("saved zh-cn of an old settings file")
        << channel(place("SG", ""), "en", {"en", "zh-cn"}) << none << none << 0
        << "SG" << "zh-cn" << 0 << QStringList{"zh-cn", "en"};
    // The default is found in the list as the service spells it, and then stored as the language
    // it reads as: es-mx becomes es-la, number 8.
    QTest::newRow("default es-mx")
        << channel(place("MX", ""), "es-mx", {"es-mx", "en"}) << none << none << -1
        << "MX" << "es-la" << 8 << QStringList{"en", "es-la"};
    QTest::newRow("default pt-pt")
        << channel(place("PT", ""), "pt-pt", {"pt-pt"}) << none << none << -1 << "PT" << "pt-br" << 9 << QStringList{"pt-br"};
    QTest::newRow("default outside the table")
        << channel(place("NL", ""), "nl-nl", {"nl-nl"}) << none << none << -1 << "NL" << "en" << 4 << QStringList{"en"};
}

void TestLanguageSettle::detection()
{
    QFETCH(QJsonObject, state);
    QFETCH(QJsonObject, locateScript);
    QFETCH(QJsonObject, entryScript);
    QFETCH(int, saved);
    QFETCH(QString, country);
    QFETCH(QString, language);
    QFETCH(int, preference);
    QFETCH(QStringList, supported);

    QVERIFY(RequestFixture::control(*f->bff, "/__control/state", state));
    // A script replaces the answer for its path, so the state set above still serves the other
    // request.
    if (!locateScript.isEmpty()) {
        locateScript.insert("path", "/v1/common/ip/locate");
        QVERIFY(f->bff->script(locateScript));
    }
    if (!entryScript.isEmpty()) {
        entryScript.insert("path", "/v1/user/resource_entry");
        QVERIFY(f->bff->script(entryScript));
    }
    QVERIFY(qCommon::setConfigValue("Preference", "language", saved));
    // Taken before the call, to show afterwards what the call left alone.
    AppCoreData before = qCommon::AppConfig::instance()->appCoreData();

    QCOMPARE(qCommon::settleLanguage(), language);

    QCOMPARE(qCommon::currentLanguage(), language);
    QCOMPARE(qCommon::countryCode(), country);
    QCOMPARE(qCommon::AppConfig::instance()->appCoreData().region, before.region);  // only the country changes
    QCOMPARE(qCommon::getConfigInt("Preference", "language"), preference);
    QStringList got = codesOf(LanguageData::supportedLanguages());
    // The rows list the supported languages in no particular order, so both sides are sorted and
    // order isn't checked here.
    got.sort();
    supported.sort();
    QCOMPARE(got, supported);

    // Location first, then the languages for the new country code.
    const QJsonArray requests = f->bff->requests();
    // Exactly two, also in the rows where an answer fails: neither request is repeated.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).toObject().value("path").toString(), QString("/v1/common/ip/locate"));
    const QJsonObject entry = requests.at(1).toObject();
    QCOMPARE(entry.value("path").toString(), QString("/v1/user/resource_entry"));
    QCOMPARE(entry.value("json").toObject().value("resource_entry_code").toString(), QString("Launcher_Lang"));
    // This is the country just settled, for example HK for CN with province hk, which is why the
    // location has to come first.
    QCOMPARE(entry.value("json").toObject().value("country_code").toString(), country);
}

void TestLanguageSettle::mainlandAsksNoService()
{
    f->core.area = "cn";
    f->apply();
    // A saved jp must not survive in this area: below it is overwritten with 0, zh-cn.
    QVERIFY(qCommon::setConfigValue("Preference", "language", 2));

    QCOMPARE(qCommon::settleLanguage(), QString("zh-cn"));
    QCOMPARE(qCommon::currentLanguage(), QString("zh-cn"));
    QCOMPARE(qCommon::getConfigInt("Preference", "language"), 0);
    QCOMPARE(LanguageData::supportedLanguages(), QList<LanguageData::Type>{LanguageData::zh_cn});
    QCOMPARE(qCommon::countryCode(), QString("CN"));
    // Gives a request sent late the time to arrive; counted at once, it would go unnoticed.
    QTest::qWait(100);
    QCOMPARE(f->bff->requests().size(), 0);
    QCOMPARE(f->risk->requests().size(), 0);
}

// initLanguage() also passes the language on to the two libraries and to the headers of later
// requests, so a request made afterwards has to carry it.
void TestLanguageSettle::initLanguageHandsTheLanguageOn()
{
    QVERIFY(RequestFixture::control(*f->bff, "/__control/state",
                                    {{"location", QJsonObject{{"country_iso_code", "JP"}}},
                                     {"default_lang", "jp"},
                                     {"langs", QJsonArray{"jp", "en"}}}));
    QCOMPARE(qCommon::initLanguage(), QString("jp"));
    QCOMPARE(tallyhub::ins().curInfo().lang, QString("jp"));
    QCOMPARE(wirelane::configInfo().language, QString("jp"));

    ReplyCollector collector;
    qRequest::requestUserCommonInit(&collector, collector.callback());
    // The answer has to be in before the request log is read, or last() might find nothing.
    QVERIFY(collector.wait().arrived);
    QCOMPARE(OperatorService::header(f->bff->requests("/v1/user/common/init").last().toObject(), "X-Language"),
             QString("jp"));
}

QTEST_GUILESS_MAIN(TestLanguageSettle)
#include "test-language-settle.moc"
