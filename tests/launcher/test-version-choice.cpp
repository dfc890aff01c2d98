/*
 * Checks the rules by which a version directory is picked and the command line is split, on plain
 * values: directory names, the pin's content and the trial record are passed in, so no disk or
 * process is involved. The rules build on each other: a name is parsed into three numbers, the
 * numbers give the newest version, and a pin or failed trials then change that order. Each test
 * runs once per row of its _data function and fetches the columns by name, so the names and types
 * in both must agree. Two helpers convert between Qt's lists and the std::string vectors of the
 * tested functions.
 */
#include "version-choice.h"

#include <QtTest>

using namespace bootstrap;

namespace {

// Keeps order and duplicates, since the tested functions answer with positions and let the earlier
// of two equal versions win.
std::vector<std::string> list(const QStringList &names)
{
    std::vector<std::string> result;
    for (const QString &name : names)
        result.push_back(name.toStdString());
    return result;
}

// The way back from list(), so that results compare with the QStringList columns and a mismatch is
// printed readably.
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
    void versionName_data();
    void versionName();
    void newest_data();
    void newest();
    void choice_data();
    void choice();
    void trialOrder_data();
    void trialOrder();
    void arguments_data();
    void arguments();
};

// A version name is exactly three runs of ASCII digits with a dot between them, each no larger
// than an int holds. Zeros in front are allowed and do not change the number.
void TestVersionChoice::versionName_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("numbers"); // empty: no version
    QTest::newRow("three numbers") << QByteArray("1.2.5") << QList<int>{1, 2, 5};
    QTest::newRow("leading zeros") << QByteArray("01.002.0003") << QList<int>{1, 2, 3};
    QTest::newRow("all zeros written long") << QByteArray("00.0.0") << QList<int>{0, 0, 0};
    QTest::newRow("largest int") << QByteArray("2147483647.0.0") << QList<int>{2147483647, 0, 0};
    // The value is limited, not the count of digits: these 13 digits still give 2147483647, while
    // 2147483648 in the next row is one too many.
    QTest::newRow("largest int, zeros before") << QByteArray("0002147483647.0.0") << QList<int>{2147483647, 0, 0};
    QTest::newRow("first beyond int") << QByteArray("2147483648.0.0") << QList<int>{};
    // Cut to 32 bits, the middle number would become 0 and the name would pass as 2.0.0.
    QTest::newRow("middle beyond 32 bits") << QByteArray("2.4294967296.0") << QList<int>{};
    QTest::newRow("huge number") << QByteArray("99999999999.0.0") << QList<int>{};
    QTest::newRow("two numbers") << QByteArray("1.2") << QList<int>{};
    QTest::newRow("four numbers") << QByteArray("1.2.3.4") << QList<int>{};
    QTest::newRow("suffix") << QByteArray("1.2.5-beta") << QList<int>{};
    // The parser tolerates no white space at all; trimming is done for the pin's content only, as
    // the rows of choice_data show.
    QTest::newRow("line break") << QByteArray("1.2.5\n") << QList<int>{};
    QTest::newRow("leading blank") << QByteArray(" 1.2.5") << QList<int>{};
    QTest::newRow("empty run") << QByteArray("1..5") << QList<int>{};
    QTest::newRow("trailing dot") << QByteArray("1.2.5.") << QList<int>{};
    QTest::newRow("leading dot") << QByteArray(".1.2.5") << QList<int>{};
    QTest::newRow("letters") << QByteArray("a.b.c") << QList<int>{};
    QTest::newRow("sign") << QByteArray("-1.2.5") << QList<int>{};
    QTest::newRow("empty") << QByteArray("") << QList<int>{};
    QTest::newRow("non-ASCII digit") << QByteArray("1.2.\xd9\xa5") << QList<int>{};
    // The explicit length keeps the NUL in the array. Without it the text would end at "1.2.5" and
    // be a valid name.
    QTest::newRow("NUL inside") << QByteArray("1.2.5\0", 6) << QList<int>{};
    QTest::newRow("very long") << QByteArray(100000, '1') + ".2.3" << QList<int>{};
    // However many zeros lead, they must neither overflow nor hit a length limit; the same length
    // in ones, above, must be refused.
    QTest::newRow("very long zeros") << QByteArray(100000, '0') + "1.2.3" << QList<int>{1, 2, 3};
}

void TestVersionChoice::versionName()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, numbers);
    // The view takes the length from the array, so the row with a NUL inside reaches the parser
    // whole.
    const std::string_view name(text.constData(), size_t(text.size()));
    const auto parsed = launcherversion::parseVersionName(name);
    // Both functions must agree on each row. An empty list can stand for "no version" because a
    // valid name always gives three numbers, even 0, 0, 0.
    QCOMPARE(launcherversion::isVersionName(name), !numbers.isEmpty());
    QCOMPARE(parsed.has_value(), !numbers.isEmpty());
    if (parsed)
        QCOMPARE(QList<int>(parsed->begin(), parsed->end()), numbers);
}

void TestVersionChoice::newest_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("index"); // -1: none
    // As text "1.9.9" sorts after "1.10.0", because 9 is greater than 1; as numbers 10 beats 9, so
    // index 1 wins.
    QTest::newRow("numeric, not text order") << QStringList{"1.9.9", "1.10.0"} << 1;
    QTest::newRow("first number decides") << QStringList{"2.0.0", "1.99.99"} << 0;
    QTest::newRow("last number higher") << QStringList{"1.2.5", "1.2.6"} << 1;
    // Both names parse to 1, 2, 5. This row and the next expect index 0 in either order, so the
    // position decides and not the spelling.
    QTest::newRow("earlier of equals") << QStringList{"1.2.5", "01.2.5"} << 0;
    QTest::newRow("earlier of equals, other order") << QStringList{"01.2.5", "1.2.5"} << 0;
    // A version of zeros alone is still a version: its index 0 must not be mistaken for "none".
    QTest::newRow("only zeros") << QStringList{"00.0.0"} << 0;
    // Wrapped to 32 bits, the second name would be 2.0.0 and beat 1.2.5.
    QTest::newRow("beyond 32 bits takes no part") << QStringList{"1.2.5", "2.4294967296.0"} << 0;
    QTest::newRow("no versions") << QStringList{"Lumivale", "1.2", ""} << -1;
    QTest::newRow("empty list") << QStringList{} << -1;
}

void TestVersionChoice::newest()
{
    QFETCH(QStringList, names);
    QFETCH(int, index);
    const auto found = launcherversion::newestVersionIndex(list(names));
    QCOMPARE(found ? int(*found) : -1, index);
}

// The order holds each valid version, not just the winner, so that a start that fails has a next
// one to try. Names that are no versions drop out.
void TestVersionChoice::choice_data()
{
    QTest::addColumn<QStringList>("dirs");   // in listing order
    QTest::addColumn<QVariant>("pin");       // QByteArray, or invalid for no pin file
    QTest::addColumn<QStringList>("order");  // the versions in the order they are tried
    QTest::addColumn<bool>("pinned");

    const QVariant none;
    QTest::newRow("newest first") << QStringList{"1.2.5", "1.10.0", "1.9.9"} << none
                                  << QStringList{"1.10.0", "1.9.9", "1.2.5"} << false;
    QTest::newRow("first of equals first") << QStringList{"1.2.5", "01.2.5"} << none << QStringList{"1.2.5", "01.2.5"}
                                           << false;
    QTest::newRow("first of equals, other order") << QStringList{"01.2.5", "1.2.5"} << none
                                                  << QStringList{"01.2.5", "1.2.5"} << false;
    // The pin moves one version to the front, here even the oldest. The others stay behind it,
    // newest first, as fallbacks.
    QTest::newRow("pin first, then newest") << QStringList{"1.3.0", "1.2.5", "1.2.4"} << QVariant(QByteArray("1.2.4"))
                                            << QStringList{"1.2.4", "1.3.0", "1.2.5"} << true;
    // A pin is a version name with white space around it, as an editor may leave it.
    QTest::newRow("pin with line break") << QStringList{"1.3.0", "1.2.5"} << QVariant(QByteArray("1.2.5\n"))
                                         << QStringList{"1.2.5", "1.3.0"} << true;
    QTest::newRow("pin with blanks and CR LF") << QStringList{"1.3.0", "1.2.5"}
                                               << QVariant(QByteArray(" \t1.2.5\r\n")) << QStringList{"1.2.5", "1.3.0"}
                                               << true;
    // White space is trimmed at the ends only. Dropping the blank inside would turn this into a
    // pin to 1.2.5.
    QTest::newRow("blank inside is no pin") << QStringList{"1.3.0", "1.2.5"} << QVariant(QByteArray("1.2. 5"))
                                            << QStringList{"1.3.0", "1.2.5"} << false;
    // An empty pin file is not the same as none: the order is that of no pin, but choice() expects
    // it to be reported as refused.
    QTest::newRow("empty pin") << QStringList{"1.2.5"} << QVariant(QByteArray()) << QStringList{"1.2.5"} << false;
    // The listing holds real directories only: a pin naming a link, a file or a directory
    // that is gone names none of them, and the newest real version starts.
    QTest::newRow("pin to a missing version") << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("1.4.0"))
                                              << QStringList{"1.3.0", "1.2.5"} << false;
    // A pin is matched by its text. 01.2.5 equals 1.2.5 in number, yet no directory in the listing
    // has that name.
    QTest::newRow("pin to another spelling") << QStringList{"1.2.5", "1.3.0"} << QVariant(QByteArray("01.2.5"))
                                             << QStringList{"1.3.0", "1.2.5"} << false;
    // The directory exists and the pin spells it exactly, but the name is no valid version, so it
    // can be neither pinned nor tried.
    QTest::newRow("pin beyond 32 bits") << QStringList{"1.2.5", "2.4294967296.0"}
                                        << QVariant(QByteArray("2.4294967296.0")) << QStringList{"1.2.5"} << false;
    QTest::newRow("number beyond int is no version")
        << QStringList{"1.2.5", "2147483648.0.0"} << none << QStringList{"1.2.5"} << false;
    QTest::newRow("zeros written long") << QStringList{"00.0.0"} << none << QStringList{"00.0.0"} << false;
    QTest::newRow("no version directories") << QStringList{} << none << QStringList{} << false;
    QTest::newRow("no versions, a pin") << QStringList{"Lumivale"} << QVariant(QByteArray("1.2.5")) << QStringList{}
                                        << false;
}

void TestVersionChoice::choice()
{
    QFETCH(QStringList, dirs);
    QFETCH(QVariant, pin);
    QFETCH(QStringList, order);
    QFETCH(bool, pinned);

    // An invalid QVariant leaves this unset, meaning no pin file; an empty QByteArray is valid and
    // gives an empty string, meaning an empty file.
    std::optional<std::string> pinContent;
    if (pin.isValid())
        pinContent = pin.toByteArray().toStdString();
    const Choice choice = chooseVersion(list(dirs), pinContent);
    QCOMPARE(names(choice.order), order);
    QCOMPARE(choice.pinned, pinned);
    // Refused follows from the two other facts: there was a pin file, but its version was not
    // used. Without a pin file nothing is refused.
    QCOMPARE(choice.pinRefused, pin.isValid() && !pinned);
}

// The number after the colon is the state of that version in the trial record: with 1 the next
// start falls back, with 2 it is tried again in its normal place, with 3 it is passed over.
void TestVersionChoice::trialOrder_data()
{
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("trials");          // "version:record number"
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("fallingBackFrom");

    QTest::newRow("failed once: the next start falls back")
        << QStringList{"1.2.5", "1.2.6"} << QStringList{"1.2.6:1"} << QStringList{"1.2.5", "1.2.6"}
        << QStringList{"1.2.6"};
    QTest::newRow("fallen back since: tried again") << QStringList{"1.2.5", "1.2.6"} << QStringList{"1.2.6:2"}
                                                    << QStringList{"1.2.6", "1.2.5"} << QStringList{};
    // 1.2.5 and 1.2.4 have no record and come first, newest first. 1.2.6 failed once and follows;
    // 1.2.7 is passed over and comes last although it is the newest. Only 1.2.6 is reported as
    // fallen back from.
    QTest::newRow("passed over after all others")
        << QStringList{"1.2.4", "1.2.5", "1.2.6", "1.2.7"} << QStringList{"1.2.7:3", "1.2.6:1"}
        << QStringList{"1.2.5", "1.2.4", "1.2.6", "1.2.7"} << QStringList{"1.2.6"};
    // With no other version to put before it, the failed one keeps its place, and nothing is
    // reported as fallen back from.
    QTest::newRow("the only version is still tried") << QStringList{"1.2.6"} << QStringList{"1.2.6:1"}
                                                     << QStringList{"1.2.6"} << QStringList{};
}

void TestVersionChoice::trialOrder()
{
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, trials);
    QFETCH(QStringList, order);
    QFETCH(QStringList, fallingBackFrom);

    Trials record;
    // "1.2.6:1" is split at the colon into the key 1.2.6 and the number 1, which is cast to Trial.
    // The numbers in the rows therefore depend on the values of that enum.
    for (const QString &trial : trials)
        record[trial.section(':', 0, 0).toStdString()] = Trial(trial.section(':', 1).toUInt());
    // No pin is given, so the order comes from the versions and their trials alone.
    const Choice choice = chooseVersion(list(dirs), std::nullopt, record);
    QCOMPARE(names(choice.order), order);
    QCOMPARE(names(choice.fallingBackFrom), fallingBackFrom);
    // These two steps do not depend on the row. A first failure still leaves a retry; a failure of
    // that retry makes the version passed over.
    QCOMPARE(afterFailedTrial(Trial::None), Trial::FailedOnce);
    QCOMPARE(afterFailedTrial(Trial::RetryDue), Trial::PassedOver);
}

void TestVersionChoice::arguments_data()
{
    QTest::addColumn<QStringList>("commandLine");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QStringList>("passedOn");
    QTest::newRow("none") << QStringList{} << false << QStringList{};
    // The flag is taken out wherever it stands, and the arguments around it keep their order. "x
    // y" stays one argument.
    QTest::newRow("blank stays inside one argument")
        << QStringList{"-a", "x y", "--RestartLauncher", "-b"} << true << QStringList{"-a", "x y", "-b"};
    // Each copy of the flag is removed, so none is handed on to the started program.
    QTest::newRow("flag twice") << QStringList{"--RestartLauncher", "--RestartLauncher"} << true << QStringList{};
    // Only the exact text counts as the flag. Another case or an added value makes it an ordinary
    // argument that is passed on.
    QTest::newRow("flag is case-sensitive")
        << QStringList{"--restartlauncher", "--RestartLauncher=1"} << false
        << QStringList{"--restartlauncher", "--RestartLauncher=1"};
    // An empty argument must not be dropped, since that would shift those after it, and quotes are
    // passed on as they are.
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

// The tested functions need no application object or event loop, so none is created.
QTEST_APPLESS_MAIN(TestVersionChoice)
#include "test-version-choice.moc"
