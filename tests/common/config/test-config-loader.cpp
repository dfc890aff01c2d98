/*
 * Checks how an enciphered configuration document is found, deciphered and turned into
 * AppCoreData, GameConfig and GameAuditConfig records. The loading tests write enciphered
 * documents below a TestEnv directory, then call loadConfigDocument with a channel directory, a
 * builtin path and the builtin key, and look at loaded, sourcePath and the parsed values. The
 * conversion tests leave out files and ciphers and hand JSON straight to parseConfigDocument. The
 * last tests cover the key derived from a launcher document and the documents embedded as
 * resources, which have to fit each other. Each test builds its own data, so none depends on
 * another having run.
 */
#include "common/config/config-loader.h"

#include "test-env.h"

#include <wirelane.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace qCommon;

namespace {

// The key lists hold a different text at each index, so a test can tell which one was picked: "k2"
// can only come from index 2 of appKey. The region stands in gameAuditConfig here, not in
// appConfig.
QJsonObject sampleDocument()
{
    return QJsonDocument::fromJson(R"({
        "appConfig": {"appId": "10086", "clientId": "70001", "appUniqueName": "Sample",
                      "hostEnv": 1, "appKey": ["k0", "k1", "k2"], "aesKey": ["a0", "a1", "a2"],
                      "bffHost": ["b0", "b1", "b2"], "platId": 7},
        "gameConfig": {"gameName": "Game", "ipcExes": ["Game.exe"]},
        "gameAuditConfig": {"region": 4, "build": "9"}
    })").object();
}

// The cipher yields text, which is stored as Latin-1 bytes. Callers use the returned string as the
// path of the written file.
QString writeEnciphered(const QString &path, const QString &key, const QByteArray &plain)
{
    return TestEnv::writeFile(path, wirelane::inputDataOptimization(key, QString::fromUtf8(plain), 3).toLatin1());
}

} // namespace

// QtTest finds the tests through the meta-object, so a test must be declared among the private
// slots to run. A slot ending in _data is not a test itself: it supplies the rows for the slot of
// the same name.
class TestConfigLoader : public QObject
{
    Q_OBJECT
private slots:
    void channelFileKeyComesFromItsName_data();
    void channelFileKeyComesFromItsName();
    void directoryNamedLockIsNoCandidate();
    void builtinDocumentIsUsedWithoutChannelFiles();
    void oneOfTwoChannelFilesIsUsed();
    void unreadableDocumentsAreNotLoaded_data();
    void unreadableDocumentsAreNotLoaded();
    void conversionTable();
    void integersBeyondTheirRange_data();
    void integersBeyondTheirRange();
    void keysOutsideTheEnvironmentsAreEmpty();
    void auditFromJson();
    void builtinKeyToleratesByteOrderMark();
    void embeddedDocumentDeciphers();
};

void TestConfigLoader::channelFileKeyComesFromItsName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("key");
    // The key is the part of the file name before the underscore, here "k1"; the rest up to .lock
    // plays no part in it.
    QTest::newRow("key and suffix") << "k1_abc.lock" << "k1";
    QTest::newRow("no underscore") << "plainkey.lock" << "plainkey";
    // Nothing stands before the underscore, so the key is empty. The document is enciphered with
    // the empty key too and must still load.
    QTest::newRow("leading underscore") << "_x.lock" << "";
    QTest::newRow("several dots") << "k2_a.b.lock" << "k2";
}

void TestConfigLoader::channelFileKeyComesFromItsName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, key);
    TestEnv env;
    const QString channel = env.appDir() + "/channel";
    writeEnciphered(channel + "/" + fileName, key, QJsonDocument(sampleDocument()).toJson());
    // Neither ":/missing" nor its key can supply a document, so a loaded result proves that the
    // channel file was read with the key from its name.
    const ConfigDocument document = loadConfigDocument(channel, ":/missing", "unused");
    QVERIFY(document.loaded);
    QCOMPARE(document.core.appUniqueName, QString("Sample"));
    QCOMPARE(document.sourcePath, channel + "/" + fileName);
}

void TestConfigLoader::directoryNamedLockIsNoCandidate()
{
    TestEnv env;
    const QString channel = env.appDir() + "/channel";
    // Creates the channel directory as well, with a directory in it whose name fits the pattern of
    // a channel file. Choosing by name alone would pick it and miss the builtin document.
    QVERIFY(QDir().mkpath(channel + "/d.lock"));
    const QString builtin = writeEnciphered(env.path() + "/builtin.json", "bk", QJsonDocument(sampleDocument()).toJson());
    const ConfigDocument document = loadConfigDocument(channel, builtin, "bk");
    QVERIFY(document.loaded);
    QCOMPARE(document.sourcePath, builtin);
}

void TestConfigLoader::builtinDocumentIsUsedWithoutChannelFiles()
{
    TestEnv env;
    const QString builtin = writeEnciphered(env.path() + "/builtin.json", "bk", QJsonDocument(sampleDocument()).toJson());
    const ConfigDocument document = loadConfigDocument(env.path() + "/no-such-dir", builtin, "bk");
    QVERIFY(document.loaded);
    QCOMPARE(document.core.appId, QString("10086"));
}

void TestConfigLoader::oneOfTwoChannelFilesIsUsed()
{
    TestEnv env;
    const QString channel = env.appDir() + "/channel";
    QJsonObject other = sampleDocument();
    // value() returns a copy of the nested object, so the changed copy has to be inserted into the
    // document again.
    QJsonObject app = other.value("appConfig").toObject();
    app.insert("appUniqueName", "Other");
    other.insert("appConfig", app);
    // The two files have different keys, "a" and "b". Reading one with the key from the other's
    // name would fail to decipher and leave loaded false.
    writeEnciphered(channel + "/a_1.lock", "a", QJsonDocument(sampleDocument()).toJson());
    writeEnciphered(channel + "/b_1.lock", "b", QJsonDocument(other).toJson());
    const ConfigDocument document = loadConfigDocument(channel, ":/missing", QString());
    QVERIFY(document.loaded);
    // Which one is the file system's order; either way it is read whole with its own key.
    QVERIFY(document.core.appUniqueName == "Sample" || document.core.appUniqueName == "Other");
}

void TestConfigLoader::unreadableDocumentsAreNotLoaded_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    const QByteArray good = QJsonDocument(sampleDocument()).toJson();
    // Each row but the last two kinds of valid text breaks the cipher or its input; "wrong key" is
    // sound text enciphered with "other" and read with "right".
    QTest::newRow("wrong key") << wirelane::inputDataOptimization("other", good, 3).toLatin1() << "right";
    QTest::newRow("garbage") << QByteArray("not base64 at all \x01\x02") << "right";
    // Four characters are overwritten from index 10 on, so the length stays the same and just the
    // content is damaged.
    QTest::newRow("damaged") << wirelane::inputDataOptimization("right", good, 3).toLatin1().replace(10, 4, "AAAA")
                             << "right";
    // This row and the next decipher correctly. They are refused for their content: an array is no
    // document, and neither is an object without appConfig.
    QTest::newRow("no object") << wirelane::inputDataOptimization("right", "[1,2,3]", 3).toLatin1() << "right";
    QTest::newRow("no appConfig") << wirelane::inputDataOptimization("right", R"({"gameConfig":{}})", 3).toLatin1()
                                  << "right";
    QTest::newRow("empty file") << QByteArray() << "right";
}

void TestConfigLoader::unreadableDocumentsAreNotLoaded()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    TestEnv env;
    const QString path = TestEnv::writeFile(env.path() + "/doc.json", content);
    const ConfigDocument document = loadConfigDocument(env.path() + "/none", path, key);
    QVERIFY(!document.loaded);
    // A failed load must not hand out a partly filled document, so root has to be empty as well.
    QVERIFY(document.root.isEmpty());

    // A file that cannot be opened at all.
    QVERIFY(!loadConfigDocument(env.path() + "/none", env.path() + "/missing.json", key).loaded);
}

void TestConfigLoader::conversionTable()
{
    // Gives members a value of the wrong type or leaves them out, to pin down what each conversion
    // does. The outcome depends on the member: the array [1, "x"] becomes "", "x" in riskHost but
    // "1", "x" in reserveRelativePaths.
    const QJsonObject root = QJsonDocument::fromJson(R"({
        "appConfig": {"platId": 3.5, "bffHost": "single", "riskHost": [1, "x"], "countryCode": "JP",
                      "gamePathEditable": true, "region": 9},
        "gameConfig": {"ipcExes": "Game.exe", "reserveRelativePaths": [1, "x"]}
    })").object();
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
    parseConfigDocument(root, &core, &game, &audit);
    QCOMPARE(core.hostEnv, 2);            // missing: production
    QCOMPARE(core.platId, 0);             // not a whole number
    QCOMPARE(core.whitelistRoleId, -1);
    QCOMPARE(core.region, 9);
    QCOMPARE(core.bffHost, QStringList());           // a single text is no host list
    QCOMPARE(core.riskHost, (QStringList{"", "x"}));  // non-text elements become empty
    QCOMPARE(core.tlogHost, QStringList());
    QCOMPARE(core.countryCode, QString("CN"));       // never read from the document
    QVERIFY(core.gamePathEditable);
    QCOMPARE(game.ipcExes, QStringList{"Game.exe"});  // a single text is one entry
    QCOMPARE(game.reserveRelativePaths, (QStringList{"1", "x"}));
    // The whole gameAuditConfig part is missing. Its region then becomes -1, whereas a missing
    // region in appConfig becomes 0, as checked below.
    QCOMPARE(audit.region, -1);

    AppCoreData empty;
    parseConfigDocument(QJsonObject(), &empty, &game, &audit);
    QCOMPARE(empty.platId, 0);   // the constructor's 3 applies only before loading
    QCOMPARE(empty.region, 0);
    QCOMPARE(empty.hostEnv, 2);
}

// A number beyond a 32-bit integer is no integer member: the member's default, never a
// conversion out of range.
void TestConfigLoader::integersBeyondTheirRange_data()
{
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("expected");
    // The list has the first values past both ends, 2147483648 and -2147483649, and values far
    // outside. All are finite doubles, so the JSON parser accepts them and the range check falls
    // to the conversion.
    const QStringList outside{"1e300", "-1e300", "1e10", "2147483648", "-2147483649", "1.7976931348623157e308"};
    for (const QString &number : outside) {
        QTest::addRow("platId %s", qPrintable(number)) << "appConfig" << "platId" << number << 0;
        QTest::addRow("hostEnv %s", qPrintable(number)) << "appConfig" << "hostEnv" << number << 2;
        QTest::addRow("region %s", qPrintable(number)) << "appConfig" << "region" << number << 0;
        QTest::addRow("whitelistRoleId %s", qPrintable(number)) << "appConfig" << "whitelistRoleId" << number << -1;
        QTest::addRow("audit region %s", qPrintable(number)) << "gameAuditConfig" << "region" << number << -1;
    }
    // The ends of the range still count.
    QTest::addRow("platId max") << "appConfig" << "platId" << "2147483647" << 2147483647;
    // The type of the value must match the int column exactly, hence the cast from the long long
    // literal.
    QTest::addRow("audit region min") << "gameAuditConfig" << "region" << "-2147483648" << int(-2147483648LL);
}

void TestConfigLoader::integersBeyondTheirRange()
{
    QFETCH(QString, part);
    QFETCH(QString, member);
    QFETCH(QString, number);
    QFETCH(int, expected);
    // The number goes in as raw text so that the parser sees it as written. For an appConfig row
    // the text holds that name twice, first with an empty object, and the test needs the second to
    // win.
    const QByteArray text = QStringLiteral(R"({"appConfig": {}, "%1": {"%2": %3}})").arg(part, member, number).toUtf8();
    const QJsonObject root = QJsonDocument::fromJson(text).object();
    // A missing member would also give the default, and the test would then pass without having
    // tried the number. This makes sure that the parser delivered one.
    QVERIFY(root.value(part).toObject().value(member).isDouble());
    AppCoreData core;
    GameConfig game;
    GameAuditConfig audit;
    parseConfigDocument(root, &core, &game, &audit);
    // Both records have a region, so the audit one is compared here and never looked up in the map
    // below.
    if (part == QLatin1String("gameAuditConfig")) {
        QCOMPARE(audit.region, expected);
        return;
    }
    // A row for a further appConfig member needs an entry here: value() returns 0 for an unknown
    // name, which could pass for a default.
    const QMap<QString, int> fields{{"platId", core.platId}, {"hostEnv", core.hostEnv}, {"region", core.region},
                                    {"whitelistRoleId", core.whitelistRoleId}};
    QCOMPARE(fields.value(member), expected);
}

void TestConfigLoader::keysOutsideTheEnvironmentsAreEmpty()
{
    for (int hostEnv : {0, 2, 7, -1}) {
        QJsonObject root = sampleDocument();
        QJsonObject app = root.value("appConfig").toObject();
        app.insert("hostEnv", hostEnv);
        root.insert("appConfig", app);
        AppCoreData core;
        GameConfig game;
        GameAuditConfig audit;
        parseConfigDocument(root, &core, &game, &audit);
        // Environments 0 to 2 index the lists: 2 gives "k2" and "a2". For 7 and -1 both keys must
        // be empty rather than taken from a neighbouring entry.
        const QString expected = hostEnv >= 0 && hostEnv <= 2 ? QString("k%1").arg(hostEnv) : QString();
        QCOMPARE(core.appKey, expected);
        QCOMPARE(core.aesKey, expected.isEmpty() ? QString() : QString("a%1").arg(hostEnv));
    }
}

void TestConfigLoader::auditFromJson()
{
    GameAuditConfig audit;
    audit.fromJson(QJsonDocument::fromJson(R"({"region": 4, "build": "9", "apkVersion": "1.0", "channelEnv": "c"})")
                       .object());
    QCOMPARE(audit.region, 4);
    QCOMPARE(audit.build, QString("9"));
    QCOMPARE(audit.apkVersion, QString("1.0"));
    QCOMPARE(audit.channelEnv, QString("c"));
    // A value that is no object resets the record that was just filled: region goes from 4 back to
    // -1 and build becomes empty.
    audit.fromJson(QJsonValue("text"));
    QCOMPARE(audit.region, -1);
    QVERIFY(audit.build.isEmpty());
}

void TestConfigLoader::builtinKeyToleratesByteOrderMark()
{
    TestEnv env;
    const QByteArray json = R"({"launcherAppId": "1001", "version": "1.2.5", "time": "2026-12-01 10:00:00"})";
    const QString plain = TestEnv::writeFile(env.path() + "/plain.json", json);
    // The same JSON behind the three bytes of a UTF-8 byte order mark must give the same key as
    // the plain file.
    const QString bom = TestEnv::writeFile(env.path() + "/bom.json", "\xEF\xBB\xBF" + json);
    const QString key = builtinConfigKey(plain);
    QVERIFY(!key.isEmpty());
    QVERIFY(key.startsWith("1001"));
    QCOMPARE(builtinConfigKey(bom), key);
    QCOMPARE(builtinConfigKey(plain), key);   // deterministic
    QVERIFY(builtinConfigKey(env.path() + "/missing.json").isEmpty());
}

void TestConfigLoader::embeddedDocumentDeciphers()
{
    // The channel directory does not exist, so the embedded document is used. Its key is derived
    // from launcher.json, so a change there that alters the key means enciphering common.json
    // again.
    const ConfigDocument document = loadConfigDocument(
        "/nonexistent", ":/common/common.json", builtinConfigKey(":/common/launcher.json"));
    QVERIFY(document.loaded);
    QVERIFY(!document.core.appUniqueName.isEmpty());
    QVERIFY(!document.core.appId.isEmpty());
    QCOMPARE(document.core.hostEnv, 2);
    QVERIFY(!document.game.ipcExes.isEmpty());
}

// Runs under a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConfigLoader)
#include "test-config-loader.moc"
