// Interface events: each slot of UIReportUtils sends one telemetry interface event with its
// fixed model and page names (or none); the real queue and worker run, the telemetry
// capture takes the forms at the transport hook.

#include "common/ui/page-name.h"
#include "common/ui/ui-report-utils.h"

#include <tallyhub.h>
#include <telemetry-capture.h>
#include <test-env.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Runs each slot with a table of arguments and compares the captured event field by field; two
// further tests pin the slot order and the page name constants. Each events() row queues a marker
// behind the call under test, so a slot that sends nothing shows up as the marker coming first,
// with no need to wait out a timeout. Captured events sit in one list shared by all rows, so a row
// has to take out everything it caused.
class UIReportTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, ahead of the other test functions, so the capture is in place
    // before any slot reports.
    void initTestCase() { TelemetryCapture::install(); }

    void slotOrder()
    {
        const QMetaObject &meta = UIReportUtils::staticMetaObject;
        QStringList names;
        // Starting at methodOffset() skips what QObject itself declares; methodCount() includes
        // those inherited methods, so it serves as the end index.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            names << QString::fromLatin1(meta.method(i).name());
        // The list comparison is ordered: moving a slot in the header fails here even when its
        // name stays the same.
        QCOMPARE(names, (QStringList{"reportOpenUI", "reportCloseUI", "reportMainBtnClick", "reportMenuClick",
                                     "reportTabClick", "reportTabListClick", "reportTabListMoreBtnClick",
                                     "reportAgeBtnClick", "reportBannerClick", "reportBannerAppear",
                                     "reportSocialhover", "reportSocialClick", "reportSocialTipsClick"}));
    }

    void pageNames()
    {
        QCOMPARE((QStringList{launcherinit, launcher, adspace, homepage, gametool, tab, tablist, age, banner, social,
                              home, pathdialog, closedialog, storagedialog}),
                 (QStringList{"launcherinit", "launcher", "adspace", "homepage", "gametool", "tab", "tablist", "age",
                              "banner", "social", "home", "pathdialog", "closedialog", "storagedialog"}));
    }

    void events_data()
    {
        QTest::addColumn<QByteArray>("slot");
        // The variant's type also picks the call in events(): an int goes to an int slot, a string
        // to a QString slot.
        QTest::addColumn<QVariant>("argument");  // invalid: the slot takes none
        QTest::addColumn<QStringList>("expected");  // model, page, action, element, extra; empty: no event

        const QVariant none;
        const QString url = QStringLiteral("https://example.invalid/news?id=1&x=2");
        const auto row = [](const char *name, const QByteArray &slot, const QVariant &argument, const QStringList &expected) {
            QTest::newRow(name) << slot << argument << expected;
        };
        row("open", "reportOpenUI", none, {"launcherinit", "homepage", "open", "", ""});
        row("close", "reportCloseUI", none, {"launcher", "homepage", "click", "closebutton", ""});
        // Numbers are expected as text in the extra field, sign included: -3 arrives as "-3".
        row("tab -3", "reportTabClick", -3, {"adspace", "tab", "click", "tabbutton", "-3"});
        row("tab list", "reportTabListClick", 12, {"adspace", "tablist", "click", "onepage", "12"});
        row("more", "reportTabListMoreBtnClick", url, {"adspace", "tablist", "click", "morebutton", url});
        row("age", "reportAgeBtnClick", url, {"adspace", "age", "click", "agebutton", url});
        row("banner click", "reportBannerClick", 4, {"adspace", "banner", "click", "bannerbutton", "4"});
        row("banner appear", "reportBannerAppear", 5, {"adspace", "banner", "appear", "", "5"});
        row("social hover", "reportSocialhover", QStringLiteral("微博"), {"adspace", "social", "hover", "sharehover", "微博"});
        row("social click", "reportSocialClick", QStringLiteral("Discord"), {"adspace", "social", "click", "sharetype1", "Discord"});
        row("social tips", "reportSocialTipsClick", url, {"adspace", "social", "click", "sharetips", url});

        // Indexed by status: 8 expects "updatepatchgame", while 4 to 7, 9 and 10 share
        // "pauseinstallgame". A nullptr marks a status that must send no event.
        const char *const buttons[] = {nullptr, nullptr, "continueinstallgame", "startinstallgame", "pauseinstallgame",
                                       "pauseinstallgame", "pauseinstallgame", "pauseinstallgame", "updatepatchgame",
                                       "pauseinstallgame", "pauseinstallgame", "rungame", nullptr, nullptr};
        // Runs one below the table to cover a negative status; -1 must not index the array, hence
        // the check before the lookup.
        for (int status = -1; status <= 13; ++status) {
            const char *element = status >= 0 ? buttons[status] : nullptr;
            QTest::newRow(qPrintable(QStringLiteral("game button %1").arg(status)))
                << QByteArray("reportMainBtnClick") << QVariant(status)
                << (element ? QStringList{"launcher", "homepage", "click", element, ""} : QStringList());
        }
        // Ids 0 and 5 lie just outside the four reported entries and expect silence.
        const char *const menu[] = {nullptr, "runGameFixExe", "cleanGameResource", "checkVersion", "openGameInstallLocation", nullptr};
        for (int id = 0; id <= 5; ++id) {
            QTest::newRow(qPrintable(QStringLiteral("menu %1").arg(id)))
                << QByteArray("reportMenuClick") << QVariant(id)
                << (menu[id] ? QStringList{"launcher", "gametool", "click", menu[id], ""} : QStringList());
        }
    }
    void events()
    {
        QFETCH(QByteArray, slot);
        QFETCH(QVariant, argument);
        QFETCH(QStringList, expected);

        UIReportUtils utils;
        // Called by name, as QML calls them.
        bool invoked = false;
        if (!argument.isValid())
            invoked = QMetaObject::invokeMethod(&utils, slot.constData());
        else if (argument.type() == QVariant::Int)
            invoked = QMetaObject::invokeMethod(&utils, slot.constData(), Q_ARG(int, argument.toInt()));
        else
            invoked = QMetaObject::invokeMethod(&utils, slot.constData(), Q_ARG(QString, argument.toString()));
        // invokeMethod returns false when no slot matches the name and argument type, so a renamed
        // slot or changed parameter stops the row here.
        QVERIFY(invoked);
        // A marker event after it: events are sent in order, so the next one captured shows
        // whether the call sent anything.
        tallyhub::ins().report(QStringLiteral("marker"), 0, QString());

        // Delivery is asynchronous, so this polls while running the event loop.
        QTRY_VERIFY(TelemetryCapture::count() >= 1);
        QJsonObject event = TelemetryCapture::takeFirst();
        if (expected.isEmpty()) {
            QCOMPARE(event.value("part_event").toString(), QStringLiteral("marker"));
            return;
        }
        QCOMPARE(event.value("part_event").toString(), QStringLiteral("launcherUIEvent"));
        // A missing key reads as an empty string, so an expected "" matches both an absent and an
        // empty field.
        QCOMPARE((QStringList{event.value("modelname").toString(), event.value("pagename").toString(),
                              event.value("actiontype").toString(), event.value("elementname").toString(),
                              event.value("extra").toString()}),
                 expected);
        QCOMPARE(event.value("eventresult").toString(), QStringLiteral("1"));
        // toInt() gives 0 for a missing or non-numeric value, so -1 proves the field was sent as a
        // number.
        QCOMPARE(event.value("timeonpages").toInt(), -1);
        // The marker coming next proves the slot sent exactly one event, and taking it leaves the
        // list empty for the next row.
        QTRY_VERIFY(TelemetryCapture::count() >= 1);
        QCOMPARE(TelemetryCapture::takeFirst().value("part_event").toString(), QStringLiteral("marker"));
    }

private:
    // A member, so it is built before initTestCase() runs and outlives every row.
    TestEnv m_env;
};

QTEST_GUILESS_MAIN(UIReportTest)
#include "test-common-ui-report.moc"
