#include "common/config/app-config.h"
#include "common/common-region.h"
#include "common/language-data.h"
#include "common/language-settle.h"

#include "request/request-fixture.h"

#include <QElapsedTimer>
#include <QtTest>

// One of the two service answers of the language step never comes: the step still ends,
// after the request layer's 15 s, with the documented fallback.
class TestLanguageTimeout : public QObject
{
    Q_OBJECT
private slots:
    void silentService();
};

void TestLanguageTimeout::silentService()
{
    RequestFixture f;
    QVERIFY(f.ready());
    QVERIFY(RequestFixture::control(*f.bff, "/__control/state",
                                    {{"location", QJsonObject{{"country_iso_code", "JP"}}},
                                     {"default_lang", "jp"},
                                     {"langs", QJsonArray{"jp", "en"}}}));
    QVERIFY(f.bff->script({{"method", "POST"}, {"path", SILENT_PATH}, {"silence", true}}));
    QVERIFY(qCommon::setConfigValue("Preference", "language", -1));

    QElapsedTimer clock;
    clock.start();
    const QString language = qCommon::settleLanguage();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 13500, qPrintable(QString::number(elapsed)));

    const bool locationSilent = QString(SILENT_PATH) == "/v1/common/ip/locate";
    // A silent location keeps "US" and still asks for the languages; a silent language
    // answer falls back to English.
    QCOMPARE(qCommon::countryCode(), QString(locationSilent ? "US" : "JP"));
    QCOMPARE(language, QString(locationSilent ? "jp" : "en"));
    QCOMPARE(qCommon::getConfigInt("Preference", "language"), locationSilent ? 2 : 4);
    QCOMPARE(f.bff->requests("/v1/user/resource_entry").size(), 1);
}

QTEST_GUILESS_MAIN(TestLanguageTimeout)
#include "test-language-timeout.moc"
