// The windows' catalogues compiled into the plug-in: each of the thirteen loads and holds
// exactly the texts of the catalogue document, and a catalogue that cannot be loaded gives
// way to the English one.

#include "app/ui-catalogue.h"
#include "common/language-data.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using setupface::loadCatalogue;

namespace {

// Reads the JSON document from the source tree that KESTRUN_SOURCE_DIR names. A file that cannot
// be opened yields an empty object, which the caller has to rule out itself.
QJsonObject catalogueDocument()
{
    QFile file(qEnvironmentVariable("KESTRUN_SOURCE_DIR")
               + QStringLiteral("/setupface/resources/translations/catalogue.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Asks one translator directly, under the "ui" context and without installing it, so no other
// catalogue can answer in its place. A source text it does not hold gives an empty string, not the
// source.
QString translated(const QTranslator &translator, const char *source)
{
    return translator.translate("ui", source);
}

} // namespace

// Works on translators and resources alone, so the program runs on a core application and needs no
// display.
class TestSetupfaceCatalogues : public QObject
{
    Q_OBJECT

private slots:
    // sampleTexts changes the area through a static setter. Putting it back after each function
    // and each data row keeps one row from deciding the result of the next.
    void cleanup() { LanguageData::setMainlandArea(true); }

    void sampleTexts_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("mainland");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("installNow");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("uninstalling");
        // The language type is stored as an int and cast back in sampleTexts, so the enum needs no
        // registration as a meta-type.
        auto row = [](const char *name, LanguageData::Type type, bool mainland, const char *catalogue,
                      const char *installNow, const char *cancel, const char *uninstalling) {
            QTest::newRow(name) << int(type) << mainland << QString::fromUtf8(catalogue) << QString::fromUtf8(installNow)
                                << QString::fromUtf8(cancel) << QString::fromUtf8(uninstalling);
        };
        // Just these two rows share a language type. The area alone decides between zh-cn-cn.qm
        // and zh-cn-en.qm, while the sample texts are the same.
        row("zh-cn, mainland", LanguageData::zh_cn, true, ":/tr/qm/zh-cn-cn.qm", "立即安装", "取消", "正在卸载...");
        row("zh-cn, other area", LanguageData::zh_cn, false, ":/tr/qm/zh-cn-en.qm", "立即安装", "取消", "正在卸载...");
        row("zh-tw", LanguageData::zh_tw, false, ":/tr/qm/zh-tw.qm", "立即安裝", "取消", "正在解除安裝...");
        row("jp", LanguageData::jp, false, ":/tr/qm/jp.qm", "今すぐインストール", "キャンセル", "アンインストール中...");
        row("ko", LanguageData::ko, false, ":/tr/qm/ko.qm", "지금 설치", "취소", "제거 중...");
        row("en", LanguageData::en, false, ":/tr/qm/en.qm", "Install Now", "Cancel", "Uninstalling...");
        row("de-de", LanguageData::de_de, false, ":/tr/qm/de-de.qm", "Jetzt installieren", "Abbrechen",
            "Wird deinstalliert ...");
        row("fr-fr", LanguageData::fr_fr, false, ":/tr/qm/fr-fr.qm", "Installer maintenant", "Annuler",
            "Désinstallation en cours...");
        row("th-th", LanguageData::th_th, false, ":/tr/qm/th-th.qm", "ติดตั้งทันที", "ยกเลิก", "กำลังถอนการติดตั้ง...");
        row("es-la", LanguageData::es_la, false, ":/tr/qm/es-la.qm", "Instalar ahora", "Cancelar", "Desinstalando...");
        row("pt-br", LanguageData::pt_br, false, ":/tr/qm/pt-br.qm", "Instalar agora", "Cancelar", "Desinstalando...");
        row("it-it", LanguageData::it_it, false, ":/tr/qm/it-it.qm", "Installa ora", "Annulla",
            "Disinstallazione in corso...");
        row("id-id", LanguageData::id_id, false, ":/tr/qm/id-id.qm", "Pasang Sekarang", "Batal", "Mencopot...");
    }

    // The catalogue that the language choice names is in the resources and translates.
    void sampleTexts()
    {
        QFETCH(int, type);
        QFETCH(bool, mainland);
        QFETCH(QString, catalogue);
        // Has to come before qmFileSetup(), whose answer for zh_cn depends on the area.
        LanguageData::setMainlandArea(mainland);
        QCOMPARE(LanguageData::qmFileSetup(LanguageData::Type(type)), catalogue);
        QVERIFY(QFile::exists(catalogue));

        QString loaded;
        const auto translator = loadCatalogue(catalogue, &loaded);
        QVERIFY(translator);
        // A non-null translator proves little, because loadCatalogue falls back to English. The
        // reported path shows that the requested catalogue is the one in use.
        QCOMPARE(loaded, catalogue);
        // QTEST compares with the named column of the current data row, so these three columns
        // need no QFETCH.
        QTEST(translated(*translator, "Install Now"), "installNow");
        QTEST(translated(*translator, "Cancel"), "cancel");
        QTEST(translated(*translator, "Uninstalling"), "uninstalling");
        QVERIFY(translated(*translator, "Agreements Href 1").startsWith(QLatin1String("https://")));
    }

    // Every catalogue holds every text of the document in its language, and nothing else.
    void catalogueHoldsTheDocument()
    {
        const QJsonObject document = catalogueDocument();
        const QJsonObject catalogues = document.value(QStringLiteral("catalogues")).toObject();
        const QJsonArray texts = document.value(QStringLiteral("texts")).toArray();
        // An unreadable document would give no catalogues and no texts, and the loops below would
        // pass without comparing anything. These two counts rule that out.
        QCOMPARE(catalogues.size(), 13);
        QVERIFY(texts.size() > 30);
        for (auto it = catalogues.begin(); it != catalogues.end(); ++it) {
            // Each catalogue names a column in its "texts" member, from which it takes the entries
            // that have no string under the catalogue's own key.
            const QString column = it.value().toObject().value(QStringLiteral("texts")).toString();
            const auto translator = loadCatalogue(QStringLiteral(":/tr/qm/%1.qm").arg(it.key()));
            QVERIFY(translator);
            for (const QJsonValue &value : texts) {
                const QJsonObject entry = value.toObject();
                const QByteArray source = entry.value(QStringLiteral("source")).toString().toUtf8();
                const QJsonValue own = entry.value(it.key());
                // The catalogue's own string wins, even an empty one; a missing or non-string
                // value gives way to the shared column. If that is missing too, the expected text
                // is empty, and the catalogue must hold nothing for this source.
                const QString expected = (own.isString() ? own : entry.value(column)).toString();
                QVERIFY2(translated(*translator, source.constData()) == expected,
                         qPrintable(it.key() + QStringLiteral(": ") + QString::fromUtf8(source)));
            }
            // Stands for the sources outside the document: an unknown one must come back empty.
            QCOMPARE(translated(*translator, "No Such Text"), QString());
        }
    }

    // The mainland catalogue has its own agreement addresses; Taiwan's has one agreement.
    void agreementsPerCatalogue()
    {
        const auto mainland = loadCatalogue(QStringLiteral(":/tr/qm/zh-cn-cn.qm"));
        const auto other = loadCatalogue(QStringLiteral(":/tr/qm/zh-cn-en.qm"));
        const auto taiwan = loadCatalogue(QStringLiteral(":/tr/qm/zh-tw.qm"));
        QVERIFY(mainland && other && taiwan);
        QVERIFY(translated(*mainland, "Agreements Href 1") != translated(*other, "Agreements Href 1"));
        QCOMPARE(translated(*mainland, "Install Now"), translated(*other, "Install Now"));
        QVERIFY(!translated(*taiwan, "Agreements 1").isEmpty());
        QCOMPARE(translated(*taiwan, "Agreements 2"), QString());
        QCOMPARE(translated(*taiwan, "Agreements Href 2"), QString());
        const QString single = translated(*taiwan, "Install Agreements");
        // In these templates %2 takes the name of the first agreement and %3 the address of the
        // second, so a line for one agreement has the former and lacks the latter.
        QVERIFY(single.contains(QLatin1String("%2")) && !single.contains(QLatin1String("%3")));
    }

    // A row with content becomes a real file. A row without content tests the path itself: a
    // resource that does not exist, or no path at all.
    void missingOrBrokenCatalogueFallsBackToEnglish_data()
    {
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QByteArray>("content");  // written to the path when not empty
        QTest::newRow("not in the resources") << QStringLiteral(":/tr/qm/nl-nl.qm") << QByteArray();
        QTest::newRow("empty path") << QString() << QByteArray();
        QTest::newRow("not a catalogue") << QStringLiteral("broken.qm") << QByteArray("not a catalogue at all");
        QTest::newRow("truncated catalogue") << QStringLiteral("truncated.qm") << QByteArray("<\xb8\xdd\x18\x5c\xd9");
    }

    void missingOrBrokenCatalogueFallsBackToEnglish()
    {
        QFETCH(QString, catalogue);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        if (!content.isEmpty()) {
            // The column holds a bare file name, which becomes a path in the temporary directory.
            // The file closes at the end of this block, so its bytes are written out before
            // loadCatalogue reads them.
            catalogue = dir.filePath(catalogue);
            QFile file(catalogue);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // ignoreMessage() also demands the message: the test fails if no warning starts this way,
        // so the fallback may not happen silently. It has to be announced before the load.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot load the catalogue")));
        QString loaded;
        const auto translator = loadCatalogue(catalogue, &loaded);
        QVERIFY(translator);
        QCOMPARE(loaded, setupface::fallbackCatalogue());
        QCOMPARE(translated(*translator, "Install Now"), QStringLiteral("Install Now"));
        // The source "Install Now" reads the same in English, so it would pass even if a source
        // text were handed back. This source differs from its English wording and shows that the
        // catalogue really answered.
        QCOMPARE(translated(*translator, "Install Insufficient Space"),
                 QStringLiteral("Insufficient space, please change the installation path."));
    }
};

QTEST_GUILESS_MAIN(TestSetupfaceCatalogues)
#include "tst_setupface_catalogues.moc"
