#include "version-choice.h"

#include <QtTest>

using namespace bootstrap;

namespace {

std::vector<std::string> list(const QStringList &names)
{
    std::vector<std::string> result;
    for (const QString &name : names)
        result.push_back(name.toStdString());
    return result;
}

QStringList names(const std::vector<std::string> &list)
{
    QStringList result;
    for (const std::string &name : list)
        result << QString::fromStdString(name);
    return result;
}

} // namespace

class TestVersionChoice : public QObject
{
    Q_OBJECT

private slots:
    void versionText_data();
    void versionText();
    void splitNumbers_data();
    void splitNumbers();
    void comparison_data();
    void comparison();
    void choice_data();
    void choice();
    void arguments_data();
    void arguments();
};

void TestVersionChoice::versionText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("three numbers") << QByteArray("1.2.5") << true;
    QTest::newRow("leading zeros") << QByteArray("01.002.0") << true;
    QTest::newRow("huge number") << QByteArray("99999999999.0.0") << true;
    QTest::newRow("two numbers") << QByteArray("1.2") << false;
    QTest::newRow("four numbers") << QByteArray("1.2.3.4") << false;
    QTest::newRow("suffix") << QByteArray("1.2.5-beta") << false;
    QTest::newRow("line break") << QByteArray("1.2.5\n") << false;
    QTest::newRow("leading blank") << QByteArray(" 1.2.5") << false;
    QTest::newRow("empty run") << QByteArray("1..5") << false;
    QTest::newRow("trailing dot") << QByteArray("1.2.5.") << false;
    QTest::newRow("leading dot") << QByteArray(".1.2.5") << false;
    QTest::newRow("letters") << QByteArray("a.b.c") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("non-ASCII digit") << QByteArray("1.2.\xd9\xa5") << false;
    QTest::newRow("NUL inside") << QByteArray("1.2.5\0", 6) << false;
    QTest::newRow("very long") << QByteArray(100000, '1') + ".2.3" << true;
}

void TestVersionChoice::versionText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(isVersionString(std::string_view(text.constData(), size_t(text.size()))), valid);
}

void TestVersionChoice::splitNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fits");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("plain") << "1.2.5" << true << QList<int>{1, 2, 5};
    QTest::newRow("leading zeros") << "01.002.0003" << true << QList<int>{1, 2, 3};
    QTest::newRow("largest int") << "2147483647.0.0" << true << QList<int>{2147483647, 0, 0};
    QTest::newRow("beyond int") << "2147483648.0.0" << false << QList<int>{};
    QTest::newRow("not a version") << "1.2" << false << QList<int>{};
}

void TestVersionChoice::splitNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, fits);
    QFETCH(QList<int>, numbers);
    const auto split = splitVersion(text.toStdString());
    QCOMPARE(bool(split), fits);
    if (split)
        QCOMPARE(QList<int>(split->begin(), split->end()), numbers);
}

void TestVersionChoice::comparison_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("currentStays");
    QTest::newRow("numeric, not text order") << "1.9.9" << "1.10.0" << false;
    QTest::newRow("older candidate") << "1.10.0" << "1.9.9" << true;
    QTest::newRow("equal") << "1.2.5" << "1.2.5" << true;
    QTest::newRow("equal with leading zero") << "1.2.5" << "01.2.5" << true;
    QTest::newRow("last number higher") << "1.2.5" << "1.2.6" << false;
    QTest::newRow("first number decides") << "2.0.0" << "1.99.99" << true;
    QTest::newRow("from the start value") << "0.0.0" << "0.0.1" << false;
    QTest::newRow("candidate beyond int") << "1.2.5" << "2147483648.0.0" << true;
    QTest::newRow("candidate not a version") << "1.2.5" << "9.9" << true;
}

void TestVersionChoice::comparison()
{
    QFETCH(QString, current);
    QFETCH(QString, candidate);
    QFETCH(bool, currentStays);
    QCOMPARE(versionNotOlder(current.toStdString(), candidate.toStdString()), currentStays);
}

void TestVersionChoice::choice_data()
{
    QTest::addColumn<QStringList>("dirs");   // in listing order
    QTest::addColumn<QVariant>("pin");       // QByteArray, or invalid for no pin file
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<QStringList>("removals");

    const QVariant none;
    QTest::newRow("highest wins") << QStringList{"1.2.5", "1.10.0", "1.9.9"} << none << "1.10.0" << false
                                  << QStringList{"1.2.5", "1.9.9"};
    QTest::newRow("first of equals stays") << QStringList{"1.2.5", "01.2.5"} << none << "1.2.5" << false
                                           << QStringList{"01.2.5"};
    QTest::newRow("first of equals, other order") << QStringList{"01.2.5", "1.2.5"} << none << "01.2.5" << false
                                                  << QStringList{"1.2.5"};
    QTest::newRow("pin wins over higher") << QStringList{"1.3.0", "1.2.5"} << QVariant(QByteArray("1.2.5"))
                                          << "1.2.5" << true << QStringList{"1.3.0"};
    QTest::newRow("pin with line break is no pin")
        << QStringList{"1.3.0", "1.2.5"} << QVariant(QByteArray("1.2.5\n")) << "1.3.0" << false
        << QStringList{"1.2.5"};
    QTest::newRow("empty pin") << QStringList{"1.2.5"} << QVariant(QByteArray()) << "1.2.5" << false
                               << QStringList{};
    QTest::newRow("pin to a missing version") << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.4.0"))
                                              << "1.4.0" << true << QStringList{"1.2.5", "1.3.0"};
    QTest::newRow("number beyond int takes no part")
        << QStringList{"1.2.5", "2147483648.0.0"} << none << "1.2.5" << false << QStringList{"2147483648.0.0"};
    QTest::newRow("no version directories") << QStringList{} << none << "0.0.0" << false << QStringList{};
}

void TestVersionChoice::choice()
{
    QFETCH(QStringList, dirs);
    QFETCH(QVariant, pin);
    QFETCH(QString, version);
    QFETCH(bool, pinned);
    QFETCH(QStringList, removals);

    std::optional<std::string> pinContent;
    if (pin.isValid())
        pinContent = pin.toByteArray().toStdString();
    const Choice choice = chooseVersion(list(dirs), pinContent);
    QCOMPARE(QString::fromStdString(choice.version), version);
    QCOMPARE(choice.pinned, pinned);
    QCOMPARE(names(choice.removals), removals);
}

void TestVersionChoice::arguments_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QStringList>("passedOn");
    QTest::newRow("none") << QStringList{} << false << QStringList{};
    QTest::newRow("blank stays inside one argument")
        << QStringList{"-a", "x y", "--RestartLauncher", "-b"} << true << QStringList{"-a", "x y", "-b"};
    QTest::newRow("flag twice") << QStringList{"--RestartLauncher", "--RestartLauncher"} << true << QStringList{};
    QTest::newRow("flag is case-sensitive")
        << QStringList{"--restartlauncher", "--RestartLauncher=1"} << false
        << QStringList{"--restartlauncher", "--RestartLauncher=1"};
    QTest::newRow("empty and quoted arguments") << QStringList{"", "\"q\"", "-skiplauncher"} << false
                                                << QStringList{"", "\"q\"", "-skiplauncher"};
}

void TestVersionChoice::arguments()
{
    QFETCH(QStringList, commandLine);
    QFETCH(bool, restart);
    QFETCH(QStringList, passedOn);
    const Arguments result = parseArguments(list(commandLine));
    QCOMPARE(result.restart, restart);
    QCOMPARE(names(result.passedOn), passedOn);
}

QTEST_APPLESS_MAIN(TestVersionChoice)
#include "test-version-choice.moc"
