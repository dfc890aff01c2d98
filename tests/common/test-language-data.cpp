/*
 * Checks how LanguageData reads language codes, names languages, picks translation files, logos
 * and localized texts, and how the list model and the built-in catalogues follow from it. Most
 * checks are table-driven: a slot ending in _data fills rows, and QtTest runs the slot of the same
 * name once for each row. What is tested depends on process-wide state, namely the supported set,
 * the current language and the app config. init() therefore puts that state back before each row,
 * and a test that needs other values sets them before it calls LanguageData.
 */
#include "common/config/app-config.h"
#include "common/language-data.h"
#include "common/language-model.h"
#include "common/request/request-result.h"

#include "test-env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTranslator>
#include <QtTest>

namespace {

// Builds the array of lang/text objects that both text pickers read. A list of pairs, unlike a
// map, keeps the order and lets a language occur twice, which the "last English wins" row needs.
QJsonArray localized(const QList<QPair<QString, QString>> &items)
{
    QJsonArray array;
    for (const auto &item : items)
        array.append(QJsonObject{{"lang", item.first}, {"text", item.second}});
    return array;
}

// Replaces the whole app config: apart from area and country everything goes back to its
// default-made value, so a test can't combine this with other settings made earlier.
void setRegion(const QString &area, const QString &country)
{
    AppCoreData core;
    core.area = area;
    core.countryCode = country;
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());
}

} // namespace

class TestLanguageData : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fromCode_data();
    void fromCode();
    void toCodeAndNativeNames();
    void qmFile_data();
    void qmFile();
    void mainLogo_data();
    void mainLogo();
    void supportedSet();
    void localizedText_data();
    void localizedText();
    void localizedTextOrdered_data();
    void localizedTextOrdered();
    void languageModel();
    void systemLanguage();
    void everyCatalogueLoadsAndTranslates();

private:
    std::unique_ptr<TestEnv> env;
};

// QtTest calls this before each row of a table-driven test too, so no row sees the region or
// language that the row before it left.
void TestLanguageData::init()
{
    env = std::make_unique<TestEnv>();
    // An empty list stands for no restriction, as supportedSet() checks, and not for a set without
    // languages.
    LanguageData::setSupportedLanguages({});
    qCommon::setCurrentLanguage("en");
    setRegion("GL", "US");
}

// The supported set and the current language don't belong to the test object, so they are put back
// by hand before the environment goes.
void TestLanguageData::cleanup()
{
    LanguageData::setSupportedLanguages({});
    qCommon::setCurrentLanguage("en");
    env.reset();
}

// Flattens groups of aliases into one row per code, so that a failure names the code at fault.
void TestLanguageData::fromCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("type");
    // The last group is what has to read as English. It shows that case counts ("ZH-CN", "Jp"),
    // that an underscore is no hyphen ("ja_JP"), and that unknown and empty codes are no error. A
    // code need not be a real locale to match: "esperanto" gives es_la.
    const QList<QPair<QStringList, LanguageData::Type>> table = {
        {{"zh-cn", "zh-hans", "zh"}, LanguageData::zh_cn},
        {{"zh-tw", "zh-hk", "zh-mo", "zh-hant"}, LanguageData::zh_tw},
        {{"ja", "jp", "ja-jp"}, LanguageData::jp},
        {{"ko", "ko-kr"}, LanguageData::ko},
        {{"de", "de-at", "de-ch", "de-de", "de-li", "de-lu"}, LanguageData::de_de},
        {{"fr", "fr-be", "fr-ca", "fr-ch", "fr-fr", "fr-lu", "fr-mc"}, LanguageData::fr_fr},
        {{"th", "th-th"}, LanguageData::th_th},
        {{"es", "es-la", "es-mx", "es-es", "esperanto"}, LanguageData::es_la},
        {{"pt", "pt-br", "pt-pt"}, LanguageData::pt_br},
        {{"it", "it-ch", "it-it"}, LanguageData::it_it},
        {{"id", "id-id"}, LanguageData::id_id},
        {{"en", "en-us", "ZH-CN", "Jp", "xx", "", "zh-sg", "ja_JP"}, LanguageData::en},
    };
    for (const auto &row : table) {
        // The empty code gets a visible row name, since a row is told apart in the results by its
        // name.
        for (const QString &code : row.first)
            QTest::newRow(qPrintable(code.isEmpty() ? QString("(empty)") : code)) << code << int(row.second);
    }
}

void TestLanguageData::fromCode()
{
    QFETCH(QString, code);
    // QTEST wants both sides to be of the column's type; the column holds int, hence the cast of
    // the enum.
    QTEST(int(LanguageData::fromCode(code)), "type");
}

void TestLanguageData::toCodeAndNativeNames()
{
    // Both lists are indexed by the enum value, so their order is that of the enumeration: jp is
    // 2, en is 4, de-de is 5. A new language needs an entry at its own place in both, or at(type)
    // runs past the end once kCount grows.
    const QStringList codes{"zh-cn", "zh-tw", "jp", "ko", "en", "de-de", "fr-fr", "th-th", "es-la", "pt-br", "it-it", "id-id"};
    const QStringList names{"中文(简体)", "中文(繁體)", "日本語", "한국어", "English", "Deutsch", "Français", "ภาษาไทย",
                            "Español", "Português", "Italiano", "Indonesia"};
    for (int type = 0; type < LanguageData::kCount; ++type) {
        QCOMPARE(LanguageData::toCode(type), codes.at(type));
        QCOMPARE(LanguageData::nativeName(type), names.at(type));
        QCOMPARE(int(LanguageData::fromCode(codes.at(type))), type);  // every code reads back
    }
    // Values outside the enumeration give an empty string at either end; 12 is the first one past
    // the last language.
    QCOMPARE(LanguageData::toCode(-1), QString());
    QCOMPARE(LanguageData::toCode(12), QString());
    QCOMPARE(LanguageData::nativeName(12), QString());
}

// The country matters for zh_cn, where CN in either case selects one file and another country the
// other. The jp row with country CN shows that it doesn't carry over to another language.
void TestLanguageData::qmFile_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("file");
    QTest::newRow("zh_cn on the mainland") << "CN" << int(LanguageData::zh_cn) << ":/qm/zh-cn-cn.qm";
    QTest::newRow("zh_cn, lower-case cn") << "cn" << int(LanguageData::zh_cn) << ":/qm/zh-cn-cn.qm";
    QTest::newRow("zh_cn elsewhere") << "SG" << int(LanguageData::zh_cn) << ":/qm/zh-cn-en.qm";
    QTest::newRow("zh_tw") << "TW" << int(LanguageData::zh_tw) << ":/qm/zh-tw.qm";
    QTest::newRow("jp") << "CN" << int(LanguageData::jp) << ":/qm/jp.qm";
    QTest::newRow("es_la") << "MX" << int(LanguageData::es_la) << ":/qm/es-la.qm";
    QTest::newRow("id_id") << "ID" << int(LanguageData::id_id) << ":/qm/id-id.qm";
    // An unknown type still gets a file to load, the English one, where toCode() gives an empty
    // string for the same values.
    QTest::newRow("below range") << "US" << -1 << ":/qm/en.qm";
    QTest::newRow("above range") << "US" << 12 << ":/qm/en.qm";
}

void TestLanguageData::qmFile()
{
    QFETCH(QString, country);
    QFETCH(int, type);
    // qmFile() takes no country and reads the configured one, so the region has to be set before
    // the call.
    setRegion("GL", country);
    QTEST(LanguageData::qmFile(type), "file");
}

// The area is looked at before the country: "cn" with country JP gives the simple logo, not the
// Japanese one. Outside that area the country decides, in either case of letters ("hk").
void TestLanguageData::mainLogo_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("logo");
    QTest::newRow("mainland area") << "cn" << "JP" << "qrc:/img/image/main_logo_simple.png";
    QTest::newRow("TW") << "GL" << "TW" << "qrc:/img/image/main_logo_tw.png";
    QTest::newRow("HK") << "GL" << "hk" << "qrc:/img/image/main_logo_tw.png";
    QTest::newRow("MO") << "GL" << "MO" << "qrc:/img/image/main_logo_tw.png";
    QTest::newRow("JP") << "GL" << "JP" << "qrc:/img/image/main_logo_jp.png";
    QTest::newRow("KR") << "GL" << "KR" << "qrc:/img/image/main_logo_ko.png";
    QTest::newRow("US") << "GL" << "US" << "qrc:/img/image/main_logo_en.png";
    // The country alone doesn't make a mainland logo, whereas for qmFile() it is the country that
    // counts.
    QTest::newRow("CN country, other area") << "GL" << "CN" << "qrc:/img/image/main_logo_en.png";
}

void TestLanguageData::mainLogo()
{
    QFETCH(QString, area);
    QFETCH(QString, country);
    setRegion(area, country);
    QTEST(LanguageData::mainLogo(), "logo");
}

void TestLanguageData::supportedSet()
{
    // Empty: every language.
    QVERIFY(LanguageData::isSupported(LanguageData::th_th));
    QCOMPARE(LanguageData::languageList().size(), 12);

    // Aliases are read first and duplicates dropped afterwards: "en-us" brings in English, so "en"
    // and the unknown "xx", which also reads as English, add nothing, and "ja-jp" repeats jp. Six
    // codes leave three languages, in order of first appearance.
    LanguageData::setSupportedLanguages({"jp", "en-us", "en", "ja-jp", "zh-cn", "xx"});
    QCOMPARE(LanguageData::supportedLanguages(),
             (QList<LanguageData::Type>{LanguageData::jp, LanguageData::en, LanguageData::zh_cn}));
    QVERIFY(LanguageData::isSupported(LanguageData::en));
    QVERIFY(!LanguageData::isSupported(LanguageData::ko));
    // In enumeration order, whatever the order they were given in.
    QCOMPARE(LanguageData::displayNames(), (QStringList{"中文(简体)", "日本語", "English"}));
    const auto list = LanguageData::languageList();
    QCOMPARE(list.size(), 3);
    // Index 1 is jp because the list is sorted by enum value, here 0, 2 and 4, although jp was
    // given first.
    QCOMPARE(list.at(1).first, QString("日本語"));
    QCOMPARE(list.at(1).second, LanguageData::jp);
}

void TestLanguageData::localizedText_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("exact match") << "de-de" << localized({{"en", "Hello"}, {"de-de", "Hallo"}}) << "Hallo";
    // An entry for the current language ends the search even with an empty text; English is not
    // tried then.
    QTest::newRow("match even when empty") << "de-de" << localized({{"en", "Hello"}, {"de-de", ""}}) << "";
    QTest::newRow("only another language") << "it-it" << localized({{"de-de", "Hallo"}}) << "";
    QTest::newRow("English fallback") << "it-it" << localized({{"de-de", "Hallo"}, {"en", "Hello"}}) << "Hello";
    QTest::newRow("last English wins") << "it-it" << localized({{"en", "One"}, {"en", "Two"}}) << "Two";
    // The lang field is compared as a string, so "ja" is no match for "jp" although fromCode()
    // reads both as the same language.
    QTest::newRow("code compared exactly") << "jp" << localized({{"ja", "やあ"}, {"en", "Hi"}}) << "Hi";
    QTest::newRow("empty array") << "en" << QJsonArray() << "";
    // Elements that aren't objects are passed over without an error.
    QTest::newRow("not objects") << "en" << QJsonArray{1, "en"} << "";
}

void TestLanguageData::localizedText()
{
    QFETCH(QString, current);
    QFETCH(QJsonArray, items);
    qCommon::setCurrentLanguage(current);
    QTEST(LanguageData::localizedText(items), "text");
}

// These rows fix the order tried after the current language: English first, then by enum value, as
// Korean (3) before German (5) shows. Unlike in localizedText(), an empty text counts as absent,
// even for the current language.
void TestLanguageData::localizedTextOrdered_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QJsonArray>("items");
    QTest::addColumn<QString>("text");
    QTest::newRow("current language") << "ko" << localized({{"en", "Hi"}, {"ko", "안녕"}}) << "안녕";
    QTest::newRow("Korean before German") << "it-it" << localized({{"de-de", "Hallo"}, {"ko", "안녕"}}) << "안녕";
    QTest::newRow("English first") << "it-it" << localized({{"zh-cn", "你好"}, {"en", "Hi"}}) << "Hi";
    QTest::newRow("empty current text skipped") << "ko" << localized({{"ko", ""}, {"jp", "やあ"}}) << "やあ";
    QTest::newRow("unknown code counts as English") << "it-it" << localized({{"xx", "Xx"}, {"th-th", "สวัสดี"}}) << "Xx";
    QTest::newRow("later text of a language wins") << "it-it" << localized({{"de", "Eins"}, {"de-de", "Zwei"}}) << "Zwei";
    // "ja" is filed under jp (2) but isn't the exact code "jp", so the plain order applies and
    // zh-tw (1) comes before it.
    QTest::newRow("alias of the current language is no exact match")
        << "jp" << localized({{"zh-tw", "嗨"}, {"ja", "やあ"}}) << "嗨";
    QTest::newRow("nothing") << "en" << localized({{"en", ""}}) << "";
}

void TestLanguageData::localizedTextOrdered()
{
    QFETCH(QString, current);
    QFETCH(QJsonArray, items);
    qCommon::setCurrentLanguage(current);
    QTEST(LanguageData::localizedTextOrdered(items), "text");
}

void TestLanguageData::languageModel()
{
    LanguageData::setSupportedLanguages({"en", "jp"});
    LanguageModel model(LanguageData::languageList());
    QCOMPARE(model.rowCount(), 2);
    const QHash<int, QByteArray> roles = model.roleNames();
    // 257 and 258 are Qt::UserRole + 1 and + 2. A view binds to the names "text" and "value", so
    // these are a contract with it.
    QCOMPARE(roles.value(257), QByteArray("text"));
    QCOMPARE(roles.value(258), QByteArray("value"));
    // Row 0 is Japanese although "en" was given first: the model keeps the enumeration order of
    // languageList().
    QCOMPARE(model.data(model.index(0), 257).toString(), QString("日本語"));
    QCOMPARE(model.data(model.index(0), 258).toInt(), int(LanguageData::jp));
    QCOMPARE(model.data(model.index(1), 258).toInt(), int(LanguageData::en));
    QVERIFY(!model.data(model.index(0), Qt::DisplayRole).isValid());
    // Two rows end at index 1, so index 2 has to give an invalid variant, just as an unknown role
    // and the root index do.
    QVERIFY(!model.data(model.index(2), 257).isValid());
    QVERIFY(!model.data(QModelIndex(), 257).isValid());
}

void TestLanguageData::systemLanguage()
{
    const QByteArray saved = qgetenv("LC_ALL");
    // LC_ALL outranks LANG and the other LC_ variables, so the machine's own locale can't decide
    // the result.
    qputenv("LC_ALL", "de_AT.UTF-8");
    QCOMPARE(LanguageData::systemLanguage(), LanguageData::de_de);
    qputenv("LC_ALL", "pt_PT.UTF-8");
    QCOMPARE(LanguageData::systemLanguage(), LanguageData::pt_br);
    // The C locale names no language and the emptied LANG adds none, which leaves English.
    qputenv("LC_ALL", "C");
    qputenv("LANG", "");
    QCOMPARE(LanguageData::systemLanguage(), LanguageData::en);
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() tells whether to unset it or write it back.
    if (saved.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", saved);
}

void TestLanguageData::everyCatalogueLoadsAndTranslates()
{
    // Thirteen files for twelve languages, as zh_cn has one for the mainland and one for
    // elsewhere.
    const QStringList catalogues{"zh-cn-cn", "zh-cn-en", "zh-tw", "jp", "ko", "en", "de-de",
                                 "fr-fr", "th-th", "es-la", "pt-br", "it-it", "id-id"};
    QSet<QString> texts;
    for (const QString &name : catalogues) {
        QTranslator translator;
        QVERIFY2(translator.load(":/qm/" + name + ".qm"), qPrintable(name));
        // The translator is asked directly and not installed, so no other catalogue can answer for
        // it. translate() gives an empty string for an unknown text, not the source text, which
        // makes the emptiness check below meaningful.
        const QString text = translator.translate("ui", "Failed By NetError");
        QVERIFY2(!text.isEmpty() && text != "Failed By NetError", qPrintable(name));
        QVERIFY(!translator.translate("ui", "Upload Failed").isEmpty());
        // The placeholder has to survive translation, or a later arg() would have nowhere to put
        // its value.
        QVERIFY(translator.translate("ui", "Upload Failed").contains("%1"));
        texts.insert(text);
    }
    // Twelve languages; the two Simplified Chinese catalogues share their texts.
    QCOMPARE(texts.size(), 12);

    QTranslator english;
    QVERIFY(english.load(":/qm/en.qm"));
    // The source texts serve as keys and may differ from what is shown, so English needs a
    // catalogue of its own as well.
    QCOMPARE(english.translate("ui", "Wake Up UI"), QString("Show Main Screen"));
    QCOMPARE(english.translate("ui", "Launcher Download Failed"), QString("Download failed. Please try again."));
    QTranslator german;
    QVERIFY(german.load(":/qm/de-de.qm"));
    QCOMPARE(german.translate("ui", "Wake Up UI"), QString("Hauptbildschirm"));
    QCOMPARE(german.translate("ui", "Exit"), QString("Verlassen"));
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLanguageData)
#include "test-language-data.moc"
