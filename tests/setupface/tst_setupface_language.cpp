// The plug-in's interface language: locale names to the twelve languages, catalogues and
// the names telemetry gets.

#include "app/plugin-application.h"
#include "common/language-data.h"

#include <QtTest>

// Checks, table by table, how a locale name becomes a language type, then a translation catalogue
// path and a short name. The first half passes names straight to LanguageData; the second sets the
// process environment and goes through detectSystemLanguage and chooseLanguage. The mainland flag
// is static state shared by the tests, so a test sets it before relying on it and cleanup puts it
// back.
class TestSetupfaceLanguage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row as well as after each plain test, so a false left by
    // localeTable can't leak into the next one.
    void cleanup() { LanguageData::setMainlandArea(true); }

    void localeTable_data()
    {
        QTest::addColumn<QString>("locale");
        // Qt Test requires the streamed value to have exactly the column's type, hence the int()
        // cast on the enum in every row.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("catalogue");  // with the mainland flag clear
        QTest::addColumn<QString>("name");
        QTest::newRow("zh-CN") << "zh-CN" << int(LanguageData::zh_cn) << ":/tr/qm/zh-cn-en.qm" << "zh-cn";
        QTest::newRow("zh") << "zh" << int(LanguageData::zh_cn) << ":/tr/qm/zh-cn-en.qm" << "zh-cn";
        QTest::newRow("zh-TW") << "zh-TW" << int(LanguageData::zh_tw) << ":/tr/qm/zh-tw.qm" << "zh-tw";
        QTest::newRow("zh-HK") << "zh-HK" << int(LanguageData::zh_tw) << ":/tr/qm/zh-tw.qm" << "zh-tw";
        // The underscore form must resolve like the hyphen form: zh_MO lands on zh_tw just as
        // zh-HK does.
        QTest::newRow("zh_MO") << "zh_MO" << int(LanguageData::zh_tw) << ":/tr/qm/zh-tw.qm" << "zh-tw";
        QTest::newRow("ja-JP") << "ja-JP" << int(LanguageData::jp) << ":/tr/qm/jp.qm" << "jp";
        QTest::newRow("ko-KR") << "ko-KR" << int(LanguageData::ko) << ":/tr/qm/ko.qm" << "ko";
        QTest::newRow("es-MX") << "es-MX" << int(LanguageData::es_la) << ":/tr/qm/es-la.qm" << "es-la";
        QTest::newRow("es-ES") << "es-ES" << int(LanguageData::es_la) << ":/tr/qm/es-la.qm" << "es-la";
        QTest::newRow("pt-PT") << "pt-PT" << int(LanguageData::pt_br) << ":/tr/qm/pt-br.qm" << "pt-br";
        QTest::newRow("de-CH") << "de-CH" << int(LanguageData::de_de) << ":/tr/qm/de-de.qm" << "de-de";
        QTest::newRow("fr-CA") << "fr-CA" << int(LanguageData::fr_fr) << ":/tr/qm/fr-fr.qm" << "fr-fr";
        QTest::newRow("th-TH") << "th-TH" << int(LanguageData::th_th) << ":/tr/qm/th-th.qm" << "th-th";
        QTest::newRow("it-IT") << "it-IT" << int(LanguageData::it_it) << ":/tr/qm/it-it.qm" << "it-it";
        QTest::newRow("id-ID") << "id-ID" << int(LanguageData::id_id) << ":/tr/qm/id-id.qm" << "id-id";
        QTest::newRow("nl-NL") << "nl-NL" << int(LanguageData::en) << ":/tr/qm/en.qm" << "en";
        QTest::newRow("ru-RU") << "ru-RU" << int(LanguageData::en) << ":/tr/qm/en.qm" << "en";
        // A leading "zh" is not enough to get Chinese: this three-part name falls back to English,
        // while plain "zh" gives zh_cn.
        QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << int(LanguageData::en) << ":/tr/qm/en.qm" << "en";
        QTest::newRow("en (failed conversion)") << "en" << int(LanguageData::en) << ":/tr/qm/en.qm" << "en";
    }

    void localeTable()
    {
        QFETCH(QString, locale);
        QFETCH(int, type);
        QFETCH(QString, catalogue);
        QFETCH(QString, name);
        // Needed for the zh_cn rows, whose path depends on the flag: false gives zh-cn-en.qm, true
        // gives zh-cn-cn.qm.
        LanguageData::setMainlandArea(false);
        const LanguageData::Type found = LanguageData::typeFromLocaleName(locale);
        QCOMPARE(int(found), type);
        QCOMPARE(LanguageData::qmFileSetup(found), catalogue);
        QCOMPARE(LanguageData::languageName(found), name);
    }

    void mainlandFlagPicksTheCatalogue()
    {
        LanguageData::setMainlandArea(true);
        QCOMPARE(LanguageData::qmFileSetup(LanguageData::zh_cn), QStringLiteral(":/tr/qm/zh-cn-cn.qm"));
        // 99 is no language, and the result must be an empty name, not the English fallback that
        // unknown locales get.
        QCOMPARE(LanguageData::languageName(99), QString());
    }

    void systemLocale_data()
    {
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("telemetryLanguage");
        QTest::newRow("zh_CN.UTF-8") << QByteArray("zh_CN.UTF-8") << int(LanguageData::zh_cn) << "zh-cn-en";
        QTest::newRow("de_DE.UTF-8") << QByteArray("de_DE.UTF-8") << int(LanguageData::de_de) << "de-de";
        QTest::newRow("ja_JP") << QByteArray("ja_JP") << int(LanguageData::jp) << "jp";
        QTest::newRow("C") << QByteArray("C") << int(LanguageData::en) << "en";
        // The null array reaches qputenv as an empty LANG, which must give English just as "C"
        // does.
        QTest::newRow("unset") << QByteArray() << int(LanguageData::en) << "en";
    }

    void systemLocale()
    {
        QFETCH(QByteArray, lang);
        QFETCH(int, type);
        QFETCH(QString, telemetryLanguage);
        // LC_ALL and LC_MESSAGES take precedence over LANG in POSIX, so values inherited from the
        // machine running the test could override the row's.
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANG", lang);
        QCOMPARE(int(LanguageData::detectSystemLanguage()), type);
        // Outside the mainland area the telemetry language is the catalogue's name.
        QCOMPARE(setupface::chooseLanguage(false).language, telemetryLanguage);
        // With true the row's locale no longer matters: even de_DE.UTF-8 must yield zh-cn-cn.
        QCOMPARE(setupface::chooseLanguage(true).language, QStringLiteral("zh-cn-cn"));
    }
};

QTEST_GUILESS_MAIN(TestSetupfaceLanguage)
#include "tst_setupface_language.moc"
