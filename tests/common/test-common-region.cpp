/*
 * Pins down the answers qCommon gives about region, free disk space and system locale, and, for
 * disk space and locale, the log lines written on the way. Inputs reach the code under test
 * through process-wide state: the AppConfig singleton, the installed disk space provider and the
 * environment. That state outlives a test function, so cleanup() drops the provider after every
 * data row and EnvironmentGuard puts variables back. The disk tests install a FakeDisk and open a
 * LogCapture before the call they check; only systemDiskSpace() asks the real system.
 */
#include "common/config/app-config.h"
#include "common/common-region.h"

#include "log-capture.h"
#include "test-env.h"

#include <QStorageInfo>
#include <QtTest>

namespace {

// Common start of the disk space log lines. Some tests append the quoted drive root and compare
// whole lines, others use it as a prefix to count lines or to prove there are none.
const QString kCheckLine = QStringLiteral("start check disk space. isDiskSpaceEnough. driveLetter:");

// A free-space query that answers what the test sets and counts how often it was asked.
struct FakeDisk
{
    bool succeeds = true;
    quint64 free = 0;
    quint64 total = 0;
    QString root = QStringLiteral("/mnt/games");
    int calls = 0;
    QStringList paths;

    // The provider keeps a bare pointer to this object, so a FakeDisk must stay where it is after
    // install() and no query may come once it has gone out of scope. cleanup() takes the provider
    // out again.
    void install()
    {
        qCommon::setDiskSpaceProvider([this](const QString &path, qCommon::DiskSpaceInfo *info) {
            // Counted before the success check, so failed queries show up in calls and paths too.
            ++calls;
            paths.append(path);
            // A failed query leaves the info record untouched, which is why the failure cases
            // expect an empty root and zero bytes.
            if (!succeeds)
                return false;
            info->freeBytesForCaller = free;
            info->totalBytes = total;
            info->root = root;
            return true;
        });
    }
};

// Puts environment variables back as they were.
class EnvironmentGuard
{
public:
    explicit EnvironmentGuard(const QList<QByteArray> &names) : m_names(names)
    {
        // A null QByteArray marks a variable that was not set. The destructor asks isNull() and
        // not isEmpty(), so a variable set to an empty text is put back and not removed.
        for (const QByteArray &name : names)
            m_values.append(qEnvironmentVariableIsSet(name.constData()) ? qgetenv(name.constData()) : QByteArray());
    }
    ~EnvironmentGuard()
    {
        for (int i = 0; i < m_names.size(); ++i) {
            if (m_values.at(i).isNull())
                qunsetenv(m_names.at(i).constData());
            else
                qputenv(m_names.at(i).constData(), m_values.at(i));
        }
    }

private:
    QList<QByteArray> m_names;
    QList<QByteArray> m_values;
};

// A null string removes the variable, while an empty but non-null one sets it to an empty text.
// The locale table relies on this: QString() in a row means "not set".
void setEnvironment(const char *name, const QString &value)
{
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

} // namespace

class TestCommonRegion : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void region_data();
    void region();

    void diskSpaceEnough_data();
    void diskSpaceEnough();
    void diskSpaceEnoughNeedsNothing();
    void diskSpaceOfFakeDrive();
    void diskSpaceFailure();
    void systemDiskSpace();

    void localeName_data();
    void localeName();
};

void TestCommonRegion::cleanup()
{
    // Qt Test calls this after each test function and each data row, also when the test stopped at
    // a failed check. Without it systemDiskSpace() would still reach a fake of an earlier test.
    qCommon::setDiskSpaceProvider({});
}

// Area and country are judged apart, so the two mixed rows expect one true and one false. The
// country code comes back in upper case but otherwise as given: " CN" keeps its leading blank and
// therefore does not count as China.
void TestCommonRegion::region_data()
{
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("country");
    QTest::addColumn<bool>("areaCN");
    QTest::addColumn<bool>("countryCN");
    QTest::addColumn<QString>("countryCode");

    QTest::newRow("mainland") << "CN" << "CN" << true << true << "CN";
    QTest::newRow("lower case counts") << "cn" << "cn" << true << true << "CN";
    QTest::newRow("mixed case") << "Cn" << "cN" << true << true << "CN";
    QTest::newRow("overseas edition in China") << "SG" << "cn" << false << true << "CN";
    QTest::newRow("mainland edition abroad") << "CN" << "jp" << true << false << "JP";
    QTest::newRow("empty values") << "" << "" << false << false << "";
    QTest::newRow("not a prefix match") << "CNX" << " CN" << false << false << " CN";
}

void TestCommonRegion::region()
{
    QFETCH(QString, area);
    QFETCH(QString, country);
    TestEnv env;
    AppCoreData core;
    core.appUniqueName = QStringLiteral("VornaGame");
    core.area = area;
    core.countryCode = country;
    qCommon::AppConfig::instance()->setAppConfig(core, GameConfig(), GameAuditConfig());

    // QTEST compares with the named column of the current row directly, so the expected values
    // need no QFETCH.
    QTEST(qCommon::isAreaCN(), "areaCN");
    QTEST(qCommon::isCountryCodeCN(), "countryCN");
    QTEST(qCommon::countryCode(), "countryCode");
}

// The comparison is strict: with 5000 bytes free, 4999 fit and 5000 do not. The 4 GiB row catches
// a cut to 32 bits, where 8 GiB would become 0 and 5 GiB would become 1 GiB, turning the answer to
// false. The failed query needs 1 byte, because a need of 0 is answered without asking.
void TestCommonRegion::diskSpaceEnough_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<quint64>("free");
    QTest::addColumn<quint64>("needed");
    QTest::addColumn<bool>("expected");

    QTest::newRow("needed equal to free is not enough") << true << quint64(5000) << quint64(5000) << false;
    QTest::newRow("one byte less is enough") << true << quint64(5000) << quint64(4999) << true;
    QTest::newRow("more than free") << true << quint64(5000) << quint64(5001) << false;
    QTest::newRow("beyond 4 GiB") << true << (quint64(8) << 30) << (quint64(5) << 30) << true;
    QTest::newRow("failed query") << false << quint64(0) << quint64(1) << false;
}

void TestCommonRegion::diskSpaceEnough()
{
    QFETCH(bool, succeeds);
    QFETCH(quint64, free);
    QFETCH(quint64, needed);
    QFETCH(bool, expected);

    FakeDisk disk;
    disk.succeeds = succeeds;
    disk.free = free;
    disk.total = free * 2;
    disk.install();

    LogCapture log;
    QCOMPARE(qCommon::isDiskSpaceEnough(QStringLiteral("/mnt/games/Vorna/DownloadCache"), needed), expected);
    QCOMPARE(disk.calls, 1);
    // The provider is asked once and gets the full path; finding the drive root is its job, not
    // the caller's.
    QCOMPARE(disk.paths, QStringList{QStringLiteral("/mnt/games/Vorna/DownloadCache")});

    // The line ends with the verdict. After a failed query it still appears, with an empty root
    // and 0 bytes.
    const QString line = succeeds
        ? QStringLiteral("%1 \"/mnt/games\" freeBytesAvailable: %2 %3").arg(kCheckLine).arg(free).arg(expected ? "true" : "false")
        : QStringLiteral("%1 \"\" freeBytesAvailable: 0 false").arg(kCheckLine);
    QVERIFY2(log.has(QtInfoMsg, line), qPrintable(log.messages(QtInfoMsg).join(QLatin1Char('\n'))));
}

void TestCommonRegion::diskSpaceEnoughNeedsNothing()
{
    // Nothing needed: true at once, even for a drive that does not exist, and no question
    // to the system and no log line.
    FakeDisk disk;
    // Were the provider asked after all, it would fail and the answer would be false.
    disk.succeeds = false;
    disk.install();

    LogCapture log;
    QVERIFY(qCommon::isDiskSpaceEnough(QStringLiteral("/no/such/drive"), 0));
    QCOMPARE(disk.calls, 0);
    QVERIFY(log.messagesStartingWith(kCheckLine).isEmpty());
}

void TestCommonRegion::diskSpaceOfFakeDrive()
{
    FakeDisk disk;
    disk.free = 123456789012ull;
    disk.total = 987654321098ull;
    disk.install();

    LogCapture log;
    // The pair holds the free bytes first and the total second. Both numbers are beyond 32 bits,
    // so a narrowed value would not compare equal.
    const QPair<qint64, qint64> space = qCommon::diskSpace(QStringLiteral("/mnt/games/Vorna"));
    QCOMPARE(space.first, qint64(123456789012));
    QCOMPARE(space.second, qint64(987654321098));
    QCOMPARE(disk.calls, 1);
    // The whole list is compared, so the order counts and no further info line may appear: first
    // the root alone, then the root with the free bytes.
    QCOMPARE(log.messages(QtInfoMsg),
             (QStringList{kCheckLine + QStringLiteral(" \"/mnt/games\""),
                          kCheckLine + QStringLiteral(" \"/mnt/games\" freeBytesAvailable: 123456789012")}));
    QVERIFY(log.messages(QtWarningMsg).isEmpty());
}

void TestCommonRegion::diskSpaceFailure()
{
    FakeDisk disk;
    disk.succeeds = false;
    disk.install();

    LogCapture log;
    const QPair<qint64, qint64> space = qCommon::diskSpace(QStringLiteral("/no/such/drive/Vorna"));
    QCOMPARE(space.first, qint64(0));
    QCOMPARE(space.second, qint64(0));
    // The warning names the path as the caller gave it.
    QCOMPARE(log.messages(QtWarningMsg), QStringList{QStringLiteral("diskSpace is invalid: \"/no/such/drive/Vorna\"")});
    // Only one of the two lines of a successful query is written when the query fails.
    QCOMPARE(log.messagesStartingWith(kCheckLine).size(), 1);
}

void TestCommonRegion::systemDiskSpace()
{
    // The real query: a game directory that does not exist yet is measured on the volume
    // of its nearest existing parent, whose mount point is the drive root.
    TestEnv env;
    const QString notYet = env.path() + QStringLiteral("/games/Vorna/DownloadCache");
    // Taken from the directory that exists, so the expected root does not depend on the parent
    // search being tested.
    const QString mountPoint = QStorageInfo(env.path()).rootPath();

    LogCapture log;
    const QPair<qint64, qint64> space = qCommon::diskSpace(notYet);
    QVERIFY(space.second > 0);
    QVERIFY(space.first >= 0 && space.first <= space.second);
    QVERIFY2(log.has(QtInfoMsg, QStringLiteral("%1 \"%2\"").arg(kCheckLine, mountPoint)),
             qPrintable(log.messages(QtInfoMsg).join(QLatin1Char('\n'))));
    QVERIFY(log.messages(QtWarningMsg).isEmpty());

    // One byte fits only if more than one is free, so the second half lets a full volume pass.
    QVERIFY(qCommon::isDiskSpaceEnough(notYet, 1) || space.first <= 1);
    // Asking for the full size of the volume must fail even on an empty one: free can at best
    // equal the total, and equal is not enough.
    QVERIFY(!qCommon::isDiskSpaceEnough(notYet, quint64(space.second)));
}

// The first variable that is set decides, in the order LC_ALL, LC_MESSAGES, LANG. "C" in LC_ALL
// ends the search with an empty name and does not fall through to LANG. Codeset and modifier are
// cut off and the rest is normalised: "zh_CN.UTF-8" gives "zh-cn", "ja_JP@euro" gives "ja-jp".
void TestCommonRegion::localeName_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("expected");

    QTest::newRow("LANG with codeset") << QString() << QString() << "zh_CN.UTF-8" << "zh-cn";
    QTest::newRow("LC_ALL wins") << "en_US.UTF-8" << "fr_FR" << "zh_CN" << "en-us";
    QTest::newRow("LC_MESSAGES before LANG") << QString() << "ja_JP@euro" << "zh_CN" << "ja-jp";
    QTest::newRow("C locale is unknown") << "C" << QString() << "zh_CN" << "";
    QTest::newRow("nothing set") << QString() << QString() << QString() << "";
}

void TestCommonRegion::localeName()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(QString, expected);

    // Must come before the first change, since it records the values it later restores. Its
    // destructor also runs when a failed QCOMPARE returns early. All three variables are covered
    // because one left over from the machine could win over the row's value.
    EnvironmentGuard guard({"LC_ALL", "LC_MESSAGES", "LANG"});
    setEnvironment("LC_ALL", lcAll);
    setEnvironment("LC_MESSAGES", lcMessages);
    setEnvironment("LANG", lang);

    LogCapture log;
    QCOMPARE(qCommon::localeName(), expected);
    QCOMPARE(log.messages(QtInfoMsg), QStringList{QStringLiteral("local language \"%1\"").arg(expected)});
}

QTEST_MAIN(TestCommonRegion)
#include "test-common-region.moc"
