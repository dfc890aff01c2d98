// Event assembly, form signing and the pure parts of the device collectors.

#include "capture.h"

#include <collection/device-info.h>
#include <collection/network-info.h>
#include <http/request-http.h>
#include <platform/hardware-info.h>
#include <report-event.h>
#include <test-env.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <ctime>

using platform::hardware::GraphicsAdapter;
using platform::hardware::NetworkAdapter;

// Data columns hold their values as QVariant, which has to know these types. The macro must stand
// at global scope, before the first use of the type in a column.
Q_DECLARE_METATYPE(std::vector<NetworkAdapter>)
Q_DECLARE_METATYPE(std::vector<GraphicsAdapter>)

namespace {

// Anchored at both ends, so an id with hyphens, with braces or in lower case does not match.
const QRegularExpression kUpperHex32(QStringLiteral("^[0-9A-F]{32}$"));

// The defaults describe a wired adapter that is up, so the rows spell out just what differs. The
// address may have any length, which the macAddresses rows use to pass an empty and a 20-byte one.
NetworkAdapter adapter(const char *name, int index, std::vector<std::uint8_t> address, bool up = true,
                       bool ethernet = true, bool loopback = false)
{
    NetworkAdapter a;
    a.name = name;
    a.index = index;
    a.address = std::move(address);
    a.up = up;
    a.ethernet = ethernet;
    a.loopback = loopback;
    return a;
}

GraphicsAdapter gpu(unsigned vendor, unsigned device, const char *description)
{
    GraphicsAdapter g;
    g.vendorId = vendor;
    g.deviceId = device;
    g.description = description;
    return g;
}

// The records and collected values an event is sent with, as the tests below start them.
struct SendInputs
{
    tallyhub::VersionInfo version;
    tallyhub::ChannelInfo channel;
    DeviceData device;
    NetworkData network;

    // Gives each of the four records a known value, so that a test can change one and tell the new
    // text from the old.
    SendInputs()
    {
        version.launcherversion = QStringLiteral("1.2.5");
        channel.campid = QStringLiteral("c-1");
        device.doid = QStringLiteral("DOID-1");
        device.residuedisk = QStringLiteral("100");
        network.network = "Ethernet";
    }
};

} // namespace

// A test with a _data() slot runs once for each of its rows. timeZone() changes the time zone of
// the whole process, so the tests after it run in the zone of its last row until cleanupTestCase()
// puts the first one back.
class EventTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_savedTz = qgetenv("TZ"); }
    void cleanupTestCase()
    {
        // qgetenv() returns a null array for a variable that was not set. In that case it has to
        // be removed again rather than set to an empty text.
        if (m_savedTz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_savedTz);
        // Makes the C library take over the restored value.
        tzset();
    }

    void commonFields()
    {
        // The 250 ms show which fields keep them: the two time texts stop at whole seconds, while
        // eventtimestamp must equal the full millisecond count.
        const QDateTime now(QDate(2025, 12, 1), QTime(12, 1, 55, 250));
        QJsonObject event = qReport::plainEventFields(QStringLiteral("launch"), 3, QStringLiteral("x"));
        // Adds to the object that plainEventFields() has begun, so the 14 fields counted below are
        // those of both functions together, and part_event and actioncode must still be there
        // afterwards.
        qReport::fillCommonFields(&event, 7, now);

        QCOMPARE(event.size(), 14);
        QVERIFY(kUpperHex32.match(event.value("requestid").toString()).hasMatch());
        QVERIFY(kUpperHex32.match(event.value("uuid").toString()).hasMatch());
        QVERIFY(event.value("requestid") != event.value("uuid"));
        QCOMPARE(event.value("activityid").toString(), QString());
        QVERIFY(kUpperHex32.match(event.value("sessionid").toString()).hasMatch());
        QCOMPARE(event.value("sessionid").toString(), qReport::sessionId());
        QCOMPARE(event.value("seqid").toInt(), 7);
        QCOMPARE(event.value("dteventtime").toString(), QStringLiteral("2025-12-01 12:01:55"));
        QCOMPARE(event.value("eventtime").toString(), QStringLiteral("2025-12-01 12:01:55"));
        QCOMPARE(qint64(event.value("eventtimestamp").toDouble()), now.toMSecsSinceEpoch());
        // A JSON number is read back as a double, which holds whole numbers exactly up to 2^53. An
        // id below 2^52 therefore arrives unchanged, and the comparison after the range check
        // shows that it has no fraction.
        const double eventId = event.value("eventid").toDouble();
        QVERIFY(eventId >= 0 && eventId < 4503599627370496.0);  // 2^52
        QCOMPARE(eventId, double(qint64(eventId)));
        QCOMPARE(event.value("part_event").toString(), QStringLiteral("launch"));
        QCOMPARE(event.value("actioncode").toInt(), 3);

        // A second event of the process: same session, new ids.
        QJsonObject second;
        qReport::fillCommonFields(&second, 8, now);
        QCOMPARE(second.value("sessionid"), event.value("sessionid"));
        QVERIFY(second.value("requestid") != event.value("requestid"));
    }

    // timezone counts hours, positive to the east and cut toward zero; timezoneoffset counts
    // minutes with the opposite sign. Kolkata at UTC+5:30 gives 5 and -330, St John's at UTC-3:30
    // gives -3 and 210.
    void timeZone_data()
    {
        QTest::addColumn<QByteArray>("tz");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("timezone");
        QTest::addColumn<int>("offset");
        QTest::newRow("Shanghai") << QByteArray("Asia/Shanghai") << QDate(2025, 7, 1) << 8 << -480;
        QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << QDate(2025, 1, 1) << 5 << -330;
        QTest::newRow("St Johns winter") << QByteArray("America/St_Johns") << QDate(2025, 1, 15) << -3 << 210;
        QTest::newRow("St Johns summer") << QByteArray("America/St_Johns") << QDate(2025, 7, 15) << -3 << 210;
        // Summer time does not count. New York is at UTC-4 in July, yet the row expects the
        // standard -5 and 300, just as both rows for St John's expect the same numbers.
        QTest::newRow("New York summer") << QByteArray("America/New_York") << QDate(2025, 7, 15) << -5 << 300;
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2025, 7, 15) << 0 << 0;
    }
    void timeZone()
    {
        QFETCH(QByteArray, tz);
        QFETCH(QDate, date);
        QFETCH(int, timezone);
        QFETCH(int, offset);
        // The C library may hold on to a zone it has already read, so tzset() has to follow the
        // change and come before the date is built.
        qputenv("TZ", tz);
        tzset();
        QJsonObject event;
        qReport::fillCommonFields(&event, 1, QDateTime(date, QTime(12, 0)));
        QCOMPARE(event.value("timezone").toInt(), timezone);
        QCOMPARE(event.value("timezoneoffset").toInt(), offset);
    }

    void randomEventIdRange()
    {
        QSet<quint64> seen;
        for (int i = 0; i < 200; ++i) {
            const quint64 id = qReport::randomEventId();
            // Below 2^63 the id also fits a signed 64-bit integer. The narrower range of the
            // eventid field is checked in commonFields().
            QVERIFY(id < (quint64(1) << 63));
            seen.insert(id);
        }
        // At least 191 of the 200 ids have to differ. A seed that stayed the same between calls
        // would give one id again and again and fail clearly.
        QVERIFY(seen.size() > 190);  // freshly seeded every time, yet not repeating
    }

    void uiFields()
    {
        // The seven arguments and the fixed part_event make eight fields. QJsonObject lists its
        // keys sorted, so the expected names are alphabetical and not in the order of the
        // arguments.
        const QJsonObject event = qReport::uiEventFields("m", "p", "hover", "e", "1", "x", -1);
        QCOMPARE(event.keys(), (QStringList{"actiontype", "elementname", "eventresult", "extra", "modelname",
                                            "pagename", "part_event", "timeonpages"}));
        QCOMPARE(event.value("part_event").toString(), QStringLiteral("launcherUIEvent"));
        QCOMPARE(event.value("timeonpages").toInt(), -1);
        // toInt() above would also give its default for a text, so the type of the field is
        // checked apart from its value.
        QVERIFY(event.value("timeonpages").isDouble());
    }

    void mergeReplacesSameKeys()
    {
        // b is in both objects and takes the new value; a and c show that the remaining keys of
        // either side are kept. An event with its sections relies on this rule, because the object
        // merged last decides a shared key.
        QJsonObject target{{"a", 1}, {"b", "old"}};
        qReport::mergeJsonObject(&target, QJsonObject{{"b", "new"}, {"c", true}});
        QCOMPARE(target, (QJsonObject{{"a", 1}, {"b", "new"}, {"c", true}}));
    }

    void sections()
    {
        // A default-constructed record already carries these values. platid goes out as a number
        // and islauncher as text, and the checks hold on to both types.
        const QJsonObject channel = qReport::channelSection(tallyhub::ChannelInfo());
        QCOMPARE(channel.size(), 11);
        QVERIFY(channel.value("platid").isDouble());
        QCOMPARE(channel.value("platid").toInt(), -1);
        QCOMPARE(channel.value("subplatid").toInt(), 0);
        QCOMPARE(channel.value("islauncher").toString(), QStringLiteral("1"));
        QCOMPARE(qReport::versionSection(tallyhub::VersionInfo()).keys(),
                 (QStringList{"clientversion", "launcherversion", "resourceversion"}));
    }

    void sign_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("sign");
        // Vectors computed apart from this code (HMAC-MD5, empty key, over key + timestamp).
        QTest::newRow("key") << "abc" << "1700000000" << "d8fa82e5c19de1e71b6fcd70a6672bc7";
        QTest::newRow("empty key") << "" << "1700000000" << "6376b265811878829a0f3e2978e69832";
        // This key shows that the text is turned into UTF-8 before hashing; a conversion to
        // Latin-1 would lose the characters and change the digest.
        QTest::newRow("utf-8 key") << QStringLiteral("密钥") << "1764590515" << "8a469a0454a46792b8d4bba85102e4f4";
    }
    void sign()
    {
        QFETCH(QString, key);
        QFETCH(QString, timestamp);
        QFETCH(QString, sign);
        QCOMPARE(qReport::formSign(key, timestamp), sign);
        QCOMPARE(expectedSign(key, timestamp), sign);  // the fixture agrees with the vectors too
    }

    void formOrderAndEncoding()
    {
        // Filled in an order that is not alphabetical. The body must still run from app to tlog,
        // which follows from QJsonObject keeping its keys sorted.
        QJsonObject params;
        params.insert("tlog", "{\"a\": \"b c\"}");
        params.insert("app", "vozod");
        params.insert("format", "json");
        params.insert("timestamp", "1700000000");
        params.insert("sign", "d8fa82e5c19de1e71b6fcd70a6672bc7");
        params.insert("lang", "zh-cn");
        params.insert("clientid", "c-1");
        // A blank is sent as %20 and not as '+'. parseForm() in capture.h depends on that, as it
        // would leave a '+' as it is.
        QCOMPARE(QString::fromLatin1(qReport::formBody(params)),
                 QStringLiteral("app=vozod&clientid=c-1&format=json&lang=zh-cn&sign=d8fa82e5c19de1e71b6fcd70a6672bc7"
                                "&timestamp=1700000000&tlog=%7B%22a%22%3A%20%22b%20c%22%7D"));
    }

    // Letters, digits and -._~ pass unchanged. The other characters in these rows become %XX with
    // upper-case digits, one escape for each UTF-8 byte, so the CJK character gives three. Without
    // the escapes a value such as a&b=c would fall apart into further fields.
    void valueEncoding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("json") << "{\" }" << QByteArray("%7B%22%20%7D");
        QTest::newRow("unreserved") << "Az09-._~" << QByteArray("Az09-._~");
        QTest::newRow("cjk") << QStringLiteral("中") << QByteArray("%E4%B8%AD");
        QTest::newRow("form syntax") << "a&b=c+d/e%" << QByteArray("a%26b%3Dc%2Bd%2Fe%25");
        QTest::newRow("line end") << "\r\n" << QByteArray("%0D%0A");
    }
    void valueEncoding()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        QCOMPARE(qReport::formBody(QJsonObject{{"k", value}}), QByteArray("k=") + encoded);
    }

    // The header goes, then blanks and line ends are removed from the rest, so several rows run
    // together into one value.
    void wmicValue_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("value");
        QTest::newRow("inner blanks") << QByteArray("SerialNumber  \r\r\nAB 12 CD      \r\r\n\r\r\n") << "SerialNumber" << "AB12CD";
        QTest::newRow("two processors")
            << QByteArray("ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n") << "ProcessorId"
            << "BFEBFBFF000906EABFEBFBFF000906EA";
        // Here the value begins with the same letters as the header. Removing more than the first
        // occurrence would leave -1234.
        QTest::newRow("first header only") << QByteArray("UUID      \r\r\nUUID-1234  \r\r\n") << "UUID" << "UUID-1234";
        // Output without the header gives an empty value, so an error message is not taken for an
        // id.
        QTest::newRow("no header") << QByteArray("Invalid query\r\n") << "UUID" << "";
        QTest::newRow("nothing") << QByteArray() << "UUID" << "";
    }
    void wmicValue()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, header);
        QFETCH(QString, value);
        QCOMPARE(qReport::wmicValueFrom(output, header), value);
    }

    void wmicLines_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("lines");
        // The header word goes but its two blanks of padding stay as the first entry. Rows made of
        // blanks stay too, and the empty line at the end goes. In the next row the header has no
        // padding, so the list starts with X.
        QTest::newRow("disks") << QByteArray("SerialNumber  \r\r\nS1 A          \r\r\n              \r\r\nS2            \r\r\n\r\r\n")
                               << QStringList{"  ", "S1 A          ", "              ", "S2            "};
        QTest::newRow("crlf") << QByteArray("SerialNumber\r\nX\r\n\r\n") << QStringList{"X"};
        // Unlike wmicValueFrom(), this function passes text without the header through.
        QTest::newRow("no header") << QByteArray("oops\r\n") << QStringList{"oops"};
        QTest::newRow("nothing") << QByteArray() << QStringList();
    }
    void wmicLines()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, lines);
        QCOMPARE(qReport::wmicLinesFrom(output, QStringLiteral("SerialNumber")), lines);
    }

    // Entry i of the four lists together makes module i. Blanks are removed from the entries, and
    // a place where nothing is left, such as the header's padding, adds no module.
    void memoryModules_data()
    {
        QTest::addColumn<QStringList>("capacity");
        QTest::addColumn<QStringList>("manufacturer");
        QTest::addColumn<QStringList>("part");
        QTest::addColumn<QStringList>("speed");
        QTest::addColumn<QString>("text");
        // Every list starts with the blanks that pad the header line.
        QTest::newRow("two modules") << QStringList{"  ", "8589934592  ", "8589934592  "}
                                     << QStringList{"  ", "Kingston Tech  ", "Samsung  "}
                                     << QStringList{"  ", "KF3200C16D4/8GX  ", "M471A1K43DB1-CTD  "}
                                     << QStringList{"  ", "3200  ", "3200  "}
                                     << "8589934592-KingstonTech-KF3200C16D4/8GX-3200;8589934592-Samsung-M471A1K43DB1-CTD-3200";
        // Two manufacturers stand against one entry in the other lists. The whole text stays
        // empty, because pairing by index could join values of different modules.
        QTest::newRow("unequal") << QStringList{"  ", "1"} << QStringList{"  ", "a", "b"} << QStringList{"  ", "p"}
                                 << QStringList{"  ", "s"} << "";
        QTest::newRow("no output") << QStringList() << QStringList() << QStringList() << QStringList() << "";
        // Tabs and newlines inside an entry are removed like blanks. These lists have no padding
        // entry, so the first place is already a module.
        QTest::newRow("tab and newline") << QStringList{"1\t"} << QStringList{"a\nb"} << QStringList{"p"}
                                         << QStringList{"s"} << "1-ab-p-s";
    }
    void memoryModules()
    {
        QFETCH(QStringList, capacity);
        QFETCH(QStringList, manufacturer);
        QFETCH(QStringList, part);
        QFETCH(QStringList, speed);
        QFETCH(QString, text);
        QCOMPARE(qReport::memoryModulesText(capacity, manufacturer, part, speed), text);
    }

    void macAddresses_data()
    {
        QTest::addColumn<std::vector<NetworkAdapter>>("adapters");
        QTest::addColumn<QString>("text");
        // The input is not in address order, and br0 shares the address of eth1 as a bridge often
        // does. Both copies have to stay in the sorted text.
        QTest::newRow("sorted, duplicates kept")
            << std::vector<NetworkAdapter>{adapter("eth1", 3, {0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x22}),
                                           adapter("eth0", 2, {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01}),
                                           adapter("br0", 4, {0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x22})}
            << "02-FC-00-00-00-01;AA-BB-CC-00-11-22;AA-BB-CC-00-11-22";
        // Addresses of six bytes are the ones listed: tun0 has none and ib0 has 20. eth0 is down
        // and is listed all the same, as the state matters for networkTypeText() and not here.
        QTest::newRow("loopback and other lengths left out")
            << std::vector<NetworkAdapter>{adapter("lo", 1, {0, 0, 0, 0, 0, 0}, true, false, true),
                                           adapter("tun0", 5, {}), adapter("ib0", 6, std::vector<std::uint8_t>(20, 1)),
                                           adapter("eth0", 2, {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f}, false)}
            << "0A-0B-0C-0D-0E-0F";
        QTest::newRow("none") << std::vector<NetworkAdapter>{} << "";
    }
    void macAddresses()
    {
        QFETCH(std::vector<NetworkAdapter>, adapters);
        QFETCH(QString, text);
        QCOMPARE(qReport::macAddressesText(adapters), text);
    }

    // The last adapter in the list that is up decides, which is why the first two rows hold the
    // same pair in both orders. An adapter that is up but not Ethernet gives WIFI. The loopback
    // adapter fits that description too and must be passed over, as the last row shows.
    void networkType_data()
    {
        QTest::addColumn<std::vector<NetworkAdapter>>("adapters");
        QTest::addColumn<QByteArray>("type");
        const auto eth = adapter("eth0", 2, {1, 2, 3, 4, 5, 6}, true, true);
        const auto wifi = adapter("wlan0", 3, {1, 2, 3, 4, 5, 7}, true, false);
        const auto down = adapter("eth1", 4, {1, 2, 3, 4, 5, 8}, false, true);
        const auto lo = adapter("lo", 1, {0, 0, 0, 0, 0, 0}, true, false, true);
        QTest::newRow("wifi listed last") << std::vector<NetworkAdapter>{eth, wifi} << QByteArray("WIFI");
        QTest::newRow("ethernet listed last") << std::vector<NetworkAdapter>{wifi, eth} << QByteArray("Ethernet");
        QTest::newRow("down adapter ignored") << std::vector<NetworkAdapter>{eth, down} << QByteArray("Ethernet");
        QTest::newRow("nothing up") << std::vector<NetworkAdapter>{down, lo} << QByteArray();
    }
    void networkType()
    {
        QFETCH(std::vector<NetworkAdapter>, adapters);
        QFETCH(QByteArray, type);
        QCOMPARE(qReport::networkTypeText(adapters), type);
    }

    void graphicsAdapters_data()
    {
        QTest::addColumn<std::vector<GraphicsAdapter>>("adapters");
        QTest::addColumn<QString>("text");
        // The second adapter has the same vendor id as the renderer that is dropped, so the vendor
        // alone must not decide. The names left are joined by semicolons in the order of the list.
        QTest::newRow("software renderer left out")
            << std::vector<GraphicsAdapter>{gpu(0x1414, 0x8C, "Microsoft Basic Render Driver"),
                                            gpu(0x1414, 0x2, "Microsoft Hyper-V Video"), gpu(0x10DE, 0x2484, "NVIDIA GeForce RTX 3070")}
            << "Microsoft Hyper-V Video;NVIDIA GeForce RTX 3070";
        QTest::newRow("none") << std::vector<GraphicsAdapter>{} << "";
    }
    void graphicsAdapters()
    {
        QFETCH(std::vector<GraphicsAdapter>, adapters);
        QFETCH(QString, text);
        QCOMPARE(qReport::adapterNamesText(adapters), text);
    }

    void osVersion_data()
    {
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<QString>("arch");
        QTest::addColumn<bool>("have");
        QTest::addColumn<QString>("text");
        // The 1 and the 256 are the two numbers the test passes to osVersionText(); they appear
        // only if there is a version record. The ending follows the architecture: 64bit for x86_64
        // and arm64, 32bit for i386.
        QTest::newRow("64-bit") << "10.0.19045" << "x86_64" << true << "10.0.19045.1.256.64bit";
        QTest::newRow("arm64") << "6.1.0-18-arm64" << "arm64" << true << "6.1.0-18-arm64.1.256.64bit";
        QTest::newRow("32-bit") << "10.0.19045" << "i386" << true << "10.0.19045.1.256.32bit";
        QTest::newRow("no version record") << "10.0.19045" << "x86_64" << false << "10.0.19045.64bit";
    }
    void osVersion()
    {
        QFETCH(QString, kernel);
        QFETCH(QString, arch);
        QFETCH(bool, have);
        QFETCH(QString, text);
        QCOMPARE(qReport::osVersionText(kernel, arch, have, 1, 256), text);
    }

    void validIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("-2") << "-2" << false;
        QTest::newRow("all F") << "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF" << false;
        QTest::newRow("serial") << "PF2X8K1A" << true;
        // The refused numbers have to match as a whole. An id that merely begins like one of them
        // is kept.
        QTest::newRow("-12") << "-12" << true;
    }
    void validIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(qReport::isValidId(id), valid);
    }

    void setBits()
    {
        QCOMPARE(qReport::countSetBits(0), 0);
        QCOMPARE(qReport::countSetBits(0xFF00), 8);
        // Sets the top half as well, so a count over 32 bits would stop at 32.
        QCOMPARE(qReport::countSetBits(~quint64(0)), 64);
    }

    void sectionShapes()
    {
        DeviceData device;
        device.screenwidth = 1920;
        device.screenheight = 1080;
        device.systemtype = QStringLiteral("Windows");
        const QJsonObject json = device.toJson();
        QCOMPARE(json.size(), 25);
        for (auto it = json.begin(); it != json.end(); ++it) {
            // The two screen sizes are the numbers of this section. The other 23 fields go out as
            // text, and so do the disk and memory sizes.
            const bool number = it.key() == QLatin1String("screenwidth") || it.key() == QLatin1String("screenheight");
            QVERIFY2(number ? it.value().isDouble() : it.value().isString(), qPrintable(it.key()));
        }
        QCOMPARE(json.value("screenwidth").toInt(), 1920);

        NetworkData network;
        network.network = "Ethernet";
        const QJsonObject net = network.toJson();
        // Only network was set, yet all seven fields are present; values that are not known do not
        // remove their key. The names are sorted, as QJsonObject returns them.
        QCOMPARE(net.keys(), (QStringList{"ip", "ipv6", "ldns", "network", "networkstatus", "proxy", "wifirssi"}));
        QCOMPARE(net.value("network").toString(), QStringLiteral("Ethernet"));
    }

    // The merged sections are handed out again only while every input is the same; a change
    // to any of them is in the next event.
    void sendSectionsFollowTheirInputs_data()
    {
        // `change` names the input that is altered between the two calls, and `key` and `value`
        // the field that the second result must show. The first row alters nothing and so expects
        // the starting value of SendInputs.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("none") << QString() << QStringLiteral("launcherversion") << QStringLiteral("1.2.5");
        QTest::newRow("version") << QStringLiteral("version") << QStringLiteral("launcherversion") << QStringLiteral("1.2.6");
        QTest::newRow("channel") << QStringLiteral("channel") << QStringLiteral("campid") << QStringLiteral("c-2");
        QTest::newRow("device doid") << QStringLiteral("doid") << QStringLiteral("doid") << QStringLiteral("DOID-2");
        QTest::newRow("device disk") << QStringLiteral("disk") << QStringLiteral("residuedisk") << QStringLiteral("999");
        QTest::newRow("network") << QStringLiteral("network") << QStringLiteral("network") << QStringLiteral("WIFI");
    }
    void sendSectionsFollowTheirInputs()
    {
        QFETCH(QString, change);
        QFETCH(QString, key);
        QFETCH(QString, value);
        SendInputs inputs;
        tallyhub::VersionInfo &version = inputs.version;
        tallyhub::ChannelInfo &channel = inputs.channel;
        DeviceData &device = inputs.device;
        NetworkData &network = inputs.network;

        // The same object serves both calls, because what it keeps from the first one is what is
        // being tested. A new object for the second call would build the sections afresh and prove
        // nothing.
        qReport::SendSections sections;
        const QJsonObject first = sections.merged(version, channel, device, network);
        if (change == QLatin1String("version"))
            version.launcherversion = value;
        else if (change == QLatin1String("channel"))
            channel.campid = value;
        else if (change == QLatin1String("doid"))
            device.doid = value;
        else if (change == QLatin1String("disk"))
            device.residuedisk = value;
        else if (change == QLatin1String("network"))
            network.network = value.toUtf8();
        const QJsonObject second = sections.merged(version, channel, device, network);

        QCOMPARE(second.value(key).toString(), value);
        // Always the four sections merged in their order, as built afresh.
        QJsonObject fresh = qReport::versionSection(version);
        qReport::mergeJsonObject(&fresh, qReport::channelSection(channel));
        qReport::mergeJsonObject(&fresh, device.toJson());
        qReport::mergeJsonObject(&fresh, network.toJson());
        QCOMPARE(second, fresh);
        // Works in both directions: unchanged inputs must give an equal result, and a changed
        // input a different one, so sections kept for too long fail here as well.
        QCOMPARE(first == second, change.isEmpty());
    }

    // An event with its sections: the event's own fields are all there, and a key that a
    // section carries too keeps the section's value.
    void eventWithSections()
    {
        QJsonObject event = qReport::plainEventFields(QStringLiteral("launch"), 3, QStringLiteral("x"));
        // Gives the event a key that the sections below carry too. The merge then meets one shared
        // key, network, and one new key, launcherversion.
        event.insert(QStringLiteral("network"), QStringLiteral("from the event"));
        QJsonObject sections;
        sections.insert(QStringLiteral("network"), QStringLiteral("Ethernet"));
        sections.insert(QStringLiteral("launcherversion"), QStringLiteral("1.2.5"));

        QJsonObject merged = event;
        qReport::mergeJsonObject(&merged, sections);
        for (auto it = event.constBegin(); it != event.constEnd(); ++it)
            QVERIFY2(merged.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(merged.size(), event.size() + 1);  // launcherversion is the section's own
        QCOMPARE(merged.value("network").toString(), QStringLiteral("Ethernet"));
        QCOMPARE(merged.value("launcherversion").toString(), QStringLiteral("1.2.5"));
        QCOMPARE(merged.value("part_event").toString(), QStringLiteral("launch"));
    }

    // The text sent is the merged event written compact, whatever its values hold: text
    // with the JSON's own punctuation, escapes, other scripts, numbers, nested values, and
    // keys that sort before, between and after the sections' and that a section carries too.
    void eventTextIsTheMergedText_data()
    {
        QTest::addColumn<QJsonObject>("event");
        QJsonObject common;
        // The ids filled in here are random and differ from run to run. That does no harm, because
        // the expected text is built from the same object that eventText() receives.
        qReport::fillCommonFields(&common, 7, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QJsonObject plain = qReport::plainEventFields(QStringLiteral("launch"), 3, QStringLiteral("x"));
        qReport::mergeJsonObject(&plain, common);
        QTest::newRow("plain event") << plain;
        QJsonObject ui = qReport::uiEventFields("m", "p", "click", "e", "1", QString(), -1);
        qReport::mergeJsonObject(&ui, common);
        QTest::newRow("interface event") << ui;
        // Quotes, braces, commas and backslashes inside the values would expose a joining of JSON
        // texts that goes by punctuation without regard to strings.
        QTest::newRow("punctuation") << QJsonObject{{"extra", "a,\"b\":{c},[d],\\\"e\\"}, {"part_event", "x,y"}};
        QTest::newRow("controls and scripts") << QJsonObject{{"extra", QStringLiteral("\t\n\u0001 中文 \U0001F600 \u00e9")}};
        // This eventid is 2^52 - 1, the largest that the range check in commonFields() lets
        // through. It has to be written out in full digits just as QJsonDocument does.
        QTest::newRow("numbers and values")
            << QJsonObject{{"eventid", 4503599627370495.0}, {"seqid", -3}, {"a", true}, {"b", QJsonValue::Null},
                           {"c", 0.1}, {"d", 1e300}};
        QTest::newRow("nested")
            << QJsonObject{{"extra", QJsonObject{{"k", "v,w"}, {"l", QJsonArray{1, "]", QJsonObject{}}}}}, {"z", "}"}};
        // m sorts between launcherversion and network, and both of these are in the sections as
        // well. The section's value has to take the place of the event's without the key appearing
        // twice.
        QTest::newRow("keys of the sections") << QJsonObject{{"network", "from the event"}, {"aaa", 1}, {"zzz", 2},
                                                             {"launcherversion", "event"}, {"m", "between"}};
        QTest::newRow("odd keys") << QJsonObject{{"", "empty key"}, {"a\"b", 1}, {"a,b", 2}, {QStringLiteral("键"), 3}};
        // With no fields of its own the event adds nothing, and the text must be that of the
        // sections alone, without a stray comma.
        QTest::newRow("empty") << QJsonObject();
    }
    void eventTextIsTheMergedText()
    {
        QFETCH(QJsonObject, event);
        SendInputs inputs;
        // The sections get punctuation and other scripts as well, so the text is tested on both
        // sides of the merge and not just on the event's.
        inputs.channel.campid = QStringLiteral("c,\"1\"");
        inputs.device.systemname = QStringLiteral("名前 {x}");
        inputs.device.screenwidth = 1920;

        qReport::SendSections sections;
        // The reference: both objects merged first and written as one. The event comes first, so
        // the sections decide a shared key.
        QJsonObject merged = event;
        qReport::mergeJsonObject(&merged, sections.merged(inputs.version, inputs.channel, inputs.device, inputs.network));
        // merged() has just been called on this object with the same inputs, so eventText() also
        // has to work when the sections were already built once.
        const QByteArray text = sections.eventText(event, inputs.version, inputs.channel, inputs.device, inputs.network);
        QCOMPARE(text, QJsonDocument(merged).toJson(QJsonDocument::Compact));
        // Reading the text back shows that it is valid JSON and that no value was changed on the
        // way.
        QCOMPARE(QJsonDocument::fromJson(text).object(), merged);
    }

private:
    // The TZ of the process before the tests, null if there was none.
    QByteArray m_savedTz;
};

QTEST_GUILESS_MAIN(EventTest)
#include "event-test.moc"
