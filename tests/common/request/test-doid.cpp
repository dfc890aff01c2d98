#include "common/config/app-config.h"
#include "common/common-format.h"
#include "common/request/doid-format.h"
#include "common/request/doid.h"
#include "common/request/http-helper.h"
#include "common/request/request-result.h"

#include "request-fixture.h"

#include <tallyhub.h>

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <numeric>

using namespace qCommon;

class TestDoid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void derivedIdHasTheFormat();
    void derivationsShareTheDigestRun();
    void verifierRefusesDamagedIds_data();
    void verifierRefusesDamagedIds();
    void selectionTakesNonAdjacentPositions();
    void selectionPropertyOverRandomOrders();
    void pickDoidPositionsIsAValidSelection();
    void storedIdIsReturnedUnchanged();
    void settleRule_data();
    void settleRule();
    void settleAgainstTheRiskService_data();
    void settleAgainstTheRiskService();
    void serviceAssignedIdHasTheSharedFormat();

private:
    std::unique_ptr<RequestFixture> f;
};

// New services for each row, so their request logs start empty and last() or a count speaks of
// this row alone. The stored id is removed because getDoid() would return it instead of deriving
// one.
void TestDoid::init()
{
    f = std::make_unique<RequestFixture>();
    QVERIFY(f->ready());
    removeDoid();
}

void TestDoid::cleanup()
{
    f.reset();
}

void TestDoid::derivedIdHasTheFormat()
{
    // Four positions below 24, no two of them neighbours, in no particular order: the kind of set
    // selectDoidPositions() hands out.
    const int positions[4] = {5, 7, 20, 11};
    const QString doid = doidFromDeviceId("device-1234", positions);
    QCOMPARE(doid.size(), 32);
    QVERIFY(QRegularExpression("^[0-9A-Z]{32}$").match(doid).hasMatch());
    QString run;
    QVERIFY(verifyDoid(doid, &run));
    // The run is 24 characters of the upper-case MD5 hex text. verifyDoid() gets it from the id
    // alone; the positions aren't passed to it.
    QCOMPARE(run, md5Hex("device-1234").toUpper().mid(doidformat::kRunOffset, 24));

    // The same through getDoid with nothing stored, from the telemetry device id.
    const QString derived = getDoid();
    QVERIFY(verifyDoid(derived, &run));
    QCOMPARE(run, md5Hex(tallyhub::ins().vornaDeviceId()).toUpper().mid(doidformat::kRunOffset, 24));
    QCOMPARE(readDoid(), QString());  // getDoid never stores
}

void TestDoid::derivationsShareTheDigestRun()
{
    // Other positions give another text for the same device, so two ids of one device are
    // recognised by their run and not by comparing them whole.
    const int a[4] = {0, 2, 4, 6};
    const int b[4] = {23, 10, 17, 1};
    const QString first = doidFromDeviceId("same-device", a);
    const QString second = doidFromDeviceId("same-device", b);
    QVERIFY(first != second);
    QString runA, runB;
    QVERIFY(verifyDoid(first, &runA));
    QVERIFY(verifyDoid(second, &runB));
    QCOMPARE(runA, runB);
}

void TestDoid::verifierRefusesDamagedIds_data()
{
    QTest::addColumn<QString>("doid");
    const int positions[4] = {3, 9, 14, 21};
    const QString good = doidFromDeviceId("device-x", positions);
    QTest::newRow("empty") << QString();
    QTest::newRow("short") << good.left(31);
    QTest::newRow("lower case") << good.toLower();
    QString flipped = good;
    // Another check character: it no longer fits the run character it guards.
    const int place = doidformat::kCheckPlaces[2];
    // Picks whichever of 0 and 1 isn't there already, so the character is sure to change.
    flipped[place] = QLatin1Char(flipped.at(place) == QLatin1Char('0') ? '1' : '0');
    QTest::newRow("changed check character") << flipped;
    QString swapped = good;
    const QChar first = swapped.at(doidformat::kCheckPlaces[0]);
    swapped[doidformat::kCheckPlaces[0]] = swapped.at(doidformat::kCheckPlaces[1]);
    swapped[doidformat::kCheckPlaces[1]] = first;
    // Two equal check characters would swap into the same, valid id, which the verifier rightly
    // accepts, so the row is left out in that case.
    if (swapped != good)
        QTest::newRow("swapped checks") << swapped;
    // 32 characters of the allowed set, so it has to be refused for more than its length or
    // alphabet.
    QTest::newRow("service id of another kind") << "A1B2C3D4E5F6A7B8C9D0E1F2A3B4C5D6";
}

void TestDoid::verifierRefusesDamagedIds()
{
    QFETCH(QString, doid);
    QVERIFY(!verifyDoid(doid));
}

void TestDoid::selectionTakesNonAdjacentPositions()
{
    // 5 is taken, 6 and 4 are its neighbours and are skipped, 7 is two away and fits, then 20 and
    // 11 make four; 0 and 1 are no longer needed.
    const int order[] = {5, 6, 4, 7, 20, 11, 0, 1};
    int out[4];
    QCOMPARE(selectDoidPositions(order, 8, 4, out), 4);
    QCOMPARE(QVector<int>(out, out + 4), (QVector<int>{5, 7, 20, 11}));

    // Not enough room: what is left stays -1.
    const int crowded[] = {3, 4, 2, 5};
    // After 3, both 4 and 2 are neighbours; 5 fits and the order is used up, so two are found.
    QCOMPARE(selectDoidPositions(crowded, 4, 4, out), 2);
    QCOMPARE(QVector<int>(out, out + 4), (QVector<int>{3, 5, -1, -1}));
}

void TestDoid::selectionPropertyOverRandomOrders()
{
    std::vector<int> order(24);
    for (int round = 0; round < 2000; ++round) {
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), *QRandomGenerator::global());
        int out[4];
        // Four always fit: each pick rules out itself and at most two neighbours, so three picks
        // block at most 9 of the 24 positions.
        QCOMPARE(selectDoidPositions(order.data(), 24, 4, out), 4);
        for (int i = 0; i < 4; ++i) {
            QVERIFY(out[i] >= 0 && out[i] < 24);
            for (int j = 0; j < i; ++j)
                QVERIFY2(qAbs(out[i] - out[j]) >= 2, qPrintable(QString("%1 %2").arg(out[i]).arg(out[j])));
        }
        QVERIFY(verifyDoid(doidFromDeviceId(QString::number(round), out)));
    }
}

void TestDoid::pickDoidPositionsIsAValidSelection()
{
    int out[4];
    pickDoidPositions(24, 4, out);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(out[i] >= 0 && out[i] < 24);
        for (int j = 0; j < i; ++j)
            QVERIFY(qAbs(out[i] - out[j]) >= 2);
    }
    int values[24];
    std::iota(values, values + 24, 0);
    shuffleInts(values, 24);
    // Sorted again, the values are 0 to 23 just when the shuffle neither lost nor doubled one.
    std::sort(values, values + 24);
    for (int i = 0; i < 24; ++i)
        QCOMPARE(values[i], i);  // a permutation
}

void TestDoid::storedIdIsReturnedUnchanged()
{
    // Neither text has the 32-character format: a stored id is handed back as it is, whatever its
    // length or characters.
    for (const QString &stored : QStringList{"X", "SERVICE-ASSIGNED-ID-OF-ANY-LENGTH-0123456789"}) {
        saveDoid(stored);
        QCOMPARE(getDoid(), stored);
        QCOMPARE(readDoid(), stored);
    }
}

void TestDoid::settleRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("settled");
    // The result is LOCAL, not STORED: with something stored, settleDoid() passes over the reply
    // and returns the local id it was given, which outside this table equals the stored one.
    QTest::newRow("stored stays") << "STORED" << 200 << QByteArray(R"({"code":0,"data":{"DOID":"OTHER"}})") << "LOCAL";
    QTest::newRow("service decides") << "" << 200 << QByteArray(R"({"code":0,"data":{"DOID":"ASSIGNED"}})") << "ASSIGNED";
    // The reply holds an id but its code isn't 0, so the id isn't taken.
    QTest::newRow("refused") << "" << 200 << QByteArray(R"({"code":5,"data":{"DOID":"ASSIGNED"}})") << "LOCAL";
    QTest::newRow("unreachable") << "" << 9995 << QByteArray() << "LOCAL";
    QTest::newRow("no DOID member") << "" << 200 << QByteArray(R"({"code":0,"data":{}})") << "LOCAL";
    QTest::newRow("empty DOID") << "" << 200 << QByteArray(R"({"code":0,"data":{"DOID":""}})") << "LOCAL";
    // A number isn't turned into the text "42".
    QTest::newRow("DOID not a text") << "" << 200 << QByteArray(R"({"code":0,"data":{"DOID":42}})") << "LOCAL";
}

void TestDoid::settleRule()
{
    QFETCH(QString, stored);
    QFETCH(int, code);
    QFETCH(QByteArray, body);
    // With a stored id the local id is that id (getDoid); the rule never mixes them up.
    QTEST(settleDoid(stored, "LOCAL", RequestResult(code, body)), "settled");
}

void TestDoid::settleAgainstTheRiskService_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QJsonObject>("script");  // empty: the service's own answer
    QTest::addColumn<QString>("expect");      // "stored", "local", "assigned" or a literal id

    QTest::newRow("registry hit, another DOID answered")
        << "STORED-ID-7" << QJsonObject{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject{{"DOID", "OTHER"}}}}}}
        << "stored";
    QTest::newRow("nothing stored, risk reply")
        << "" << QJsonObject{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject{{"DOID", "RISK-ASSIGNED-1"}}}}}}
        << "RISK-ASSIGNED-1";
    QTest::newRow("nothing stored, service accepts the candidate") << "" << QJsonObject() << "local";
    QTest::newRow("nothing stored, failure") << "" << QJsonObject{{"status", 503}, {"raw", "down"}} << "local";
    QTest::newRow("nothing stored, refusal")
        << "" << QJsonObject{{"json", QJsonObject{{"code", 10001}, {"info", "bad"}}}} << "local";
    QTest::newRow("nothing stored, reply without DOID")
        << "" << QJsonObject{{"json", QJsonObject{{"code", 0}, {"data", QJsonObject()}}}} << "local";
}

void TestDoid::settleAgainstTheRiskService()
{
    QFETCH(QString, stored);
    QFETCH(QJsonObject, script);
    QFETCH(QString, expect);

    if (!stored.isEmpty())
        saveDoid(stored);
    if (!script.isEmpty()) {
        // The rows give just the answer; method and path tie it to the device id request.
        script.insert("method", "POST");
        script.insert("path", "/v1/risk/hd/get");
        QVERIFY(f->risk->script(script));
    }

    // What the route does: read the stored id first, offer the local id, settle on the reply.
    const QString storedBefore = readDoid();
    // Asked once and kept: getDoid() stores nothing, and the checks below need the very id that
    // was offered.
    const QString local = getDoid();
    ReplyCollector collector;
    qRequest::requestDoid(local, &collector, collector.callback());
    const Reply reply = collector.wait();
    QVERIFY(reply.arrived);
    const QString settled = settleDoid(storedBefore, local, RequestResult(reply.code, reply.body));
    // Stores the id and puts it in the headers of later requests; both are checked below.
    qRequest::resetDoid(settled);

    const QString wanted = expect == "stored" ? stored : expect == "local" ? local : expect;
    QCOMPARE(settled, wanted);
    QVERIFY(!settled.isEmpty());
    QCOMPARE(readDoid(), wanted);

    // The offered id, as the risk service saw it.
    const QJsonObject sent = f->risk->requests("/v1/risk/hd/get").last().toObject().value("json").toObject();
    QCOMPARE(sent.value("third_device_id").toObject().value("sdk_DOID").toString(), local);
    // Just the row with nothing stored and no script: there the service itself judges the offered
    // id, and has to find its format valid and its device the same.
    if (stored.isEmpty() && script.isEmpty()) {
        const QJsonArray checks = RequestFixture::controlGet(*f->risk, "/__control/doid").value("checks").toArray();
        QCOMPARE(checks.size(), 1);
        const QJsonObject check = checks.first().toObject();
        QVERIFY2(check.value("valid_format").toBool(), qPrintable(check.value("reason").toString()));
        QVERIFY(check.value("matches_device").toBool());
        QVERIFY(check.value("device_ids_agree").toBool());
    }

    // Later requests carry the settled id.
    ReplyCollector next;
    qRequest::requestRiskBizInit(&next, next.callback());
    QVERIFY(next.wait().arrived);
    QCOMPARE(OperatorService::header(f->risk->requests("/v1/risk/biz/init").last().toObject(), "X-Doid"), wanted);
}

void TestDoid::serviceAssignedIdHasTheSharedFormat()
{
    // An offered id the risk service cannot verify is replaced by one it derives itself,
    // in the same format: both sides read the format's constants from one header.
    ReplyCollector collector;
    qRequest::requestDoid("NOT-A-DOID", &collector, collector.callback());
    const Reply reply = collector.wait();
    QVERIFY(reply.arrived);
    const RequestResult result(reply.code, reply.body);
    QVERIFY(result.isOk());
    const QString assigned = result.data().toObject().value("DOID").toString();
    QString run;
    QVERIFY2(verifyDoid(assigned, &run), qPrintable(assigned));
    // The same run as an id derived here from the telemetry device id, so the replacement still
    // belongs to this device.
    QCOMPARE(run, md5Hex(tallyhub::ins().vornaDeviceId()).toUpper().mid(doidformat::kRunOffset, 24));

    const QJsonObject check =
        RequestFixture::controlGet(*f->risk, "/__control/doid").value("checks").toArray().last().toObject();
    QVERIFY(!check.value("valid_format").toBool());
    QCOMPARE(check.value("answered").toString(), assigned);
}

QTEST_GUILESS_MAIN(TestDoid)
#include "test-doid.moc"
