// The string-stack routines of the plug-in, on a stack owned by the test.

#include "nsis/nsis-stack.h"

#include <QtTest>

using namespace nsis;

namespace {

// A private engine stack; every test starts empty.
struct TestStack
{
    // setStackState is given the address of this field, so the push and pop routines move it
    // directly and the test can inspect it.
    StackEntry *top = nullptr;
    explicit TestStack(int stringSize = 1024) { setStackState(stringSize, &top, nullptr); }
    // Frees what a failed test left behind. The next pointer has to be read before its entry is
    // released.
    ~TestStack()
    {
        while (top) {
            StackEntry *next = top->next;
            nsisFree(top);
            top = next;
        }
    }
    // Counts by walking the links, without popping, so a check of the depth leaves the stack as it
    // was.
    int depth() const
    {
        int count = 0;
        for (StackEntry *e = top; e; e = e->next)
            ++count;
        return count;
    }
};

// Turns the result into a QString, so that a failed comparison prints readable text.
QString q(const WideString &text) { return QString::fromStdU16String(text); }

} // namespace

class TestSetupfaceStack : public QObject
{
    Q_OBJECT

private slots:
    void emptyStackPopsNothing()
    {
        TestStack stack;
        // Filled with a marker first, so a routine that clears the buffer on an empty stack would
        // be caught.
        NsisChar buffer[kTextArgumentUnits] = {u'x', 0};
        QCOMPARE(popstring(buffer, kTextArgumentUnits), 1);
        QCOMPARE(buffer[0], u'x');  // unchanged
        QCOMPARE(q(popText()), QString());
        // An empty stack gives the same 0 as a text without digits, so popint alone cannot tell
        // the two apart.
        QCOMPARE(nsis::popint(), 0);
    }

    void noStackAtAll()
    {
        // A null stack pointer must turn push and pop into no-ops; neither may follow it.
        setStackState(1024, nullptr, nullptr);
        pushstring(u"ignored");
        QCOMPARE(popText(), WideString());
    }

    // The limit counts the terminating zero: 260 units hold 259 characters. A text of 259
    // therefore passes whole, and one of 260 loses its last character and sets the flag.
    void textArgumentsAreCut_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("expectedLength");
        QTest::addColumn<bool>("expectedCut");
        QTest::newRow("short") << 10 << kTextArgumentUnits << 10 << false;
        QTest::newRow("259 fits") << 259 << kTextArgumentUnits << 259 << false;
        QTest::newRow("260 cut") << 260 << kTextArgumentUnits << 259 << true;
        QTest::newRow("300 cut") << 300 << kTextArgumentUnits << 259 << true;
        QTest::newRow("debug text 1023") << 1100 << kDebugTextUnits << 1023 << true;
    }

    void textArgumentsAreCut()
    {
        QFETCH(int, length);
        QFETCH(int, units);
        QFETCH(int, expectedLength);
        QFETCH(bool, expectedCut);
        // Larger than the longest row of 1100, so pushstring keeps the full text and any cut comes
        // from popText.
        TestStack stack(2048);
        pushstring(WideString(static_cast<std::size_t>(length), u'a'));
        bool cut = false;
        const WideString popped = popText(units, &cut);
        QCOMPARE(int(popped.size()), expectedLength);
        QCOMPARE(cut, expectedCut);
        // The entry is gone even when its text was cut; the remainder does not stay for the next
        // pop.
        QCOMPARE(stack.depth(), 0);
    }

    void popIntegers_data()
    {
        // Reading skips leading blanks, takes an optional sign and stops at the first character
        // that is no digit, so "0x1F" gives 0. Values outside 32 bits end at the nearest limit
        // instead of wrapping round.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("plain") << "42" << 42;
        QTest::newRow("blanks and rest") << " 42abc" << 42;
        QTest::newRow("tab and plus") << "\t+17" << 17;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("sign only") << "-" << 0;
        QTest::newRow("hex is not read") << "0x1F" << 0;
        QTest::newRow("int32 max") << "2147483647" << 2147483647;
        QTest::newRow("above int32") << "99999999999" << 2147483647;
        QTest::newRow("below int32") << "-99999999999" << int(-2147483647 - 1);
        QTest::newRow("very long") << QString(600, QLatin1Char('9')) << 2147483647;
    }

    void popIntegers()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        TestStack stack(1024);
        pushstring(text.toStdU16String());
        QCOMPARE(int(nsis::popint()), expected);
        QCOMPARE(stack.depth(), 0);
    }

    void pushIntegers_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0 << "0";
        QTest::newRow("negative") << -5 << "-5";
        QTest::newRow("max") << 2147483647 << "2147483647";
        // Written as a subtraction because 2147483648 does not fit an int, so its negation would
        // have a wider type.
        QTest::newRow("min") << int(-2147483647 - 1) << "-2147483648";
    }

    void pushIntegers()
    {
        QFETCH(int, value);
        QFETCH(QString, expected);
        TestStack stack;
        nsis::pushint(value);
        QCOMPARE(q(popText()), expected);
    }

    void pushstringKeepsStringSize_data()
    {
        // The string size includes the terminating zero, so 8 keeps the seven letters "abcdefg".
        // Sizes of 1 and below leave no room for text, negative ones included.
        QTest::addColumn<int>("stringSize");
        QTest::addColumn<QString>("expected");
        QTest::newRow("size 8 keeps 7") << 8 << "abcdefg";
        QTest::newRow("size 1 gives empty") << 1 << "";
        QTest::newRow("size 0 gives empty") << 0 << "";
        QTest::newRow("size -3 gives empty") << -3 << "";
        QTest::newRow("large") << 1024 << "abcdefghijk";
    }

    void pushstringKeepsStringSize()
    {
        QFETCH(int, stringSize);
        QFETCH(QString, expected);
        TestStack stack(stringSize);
        pushstring(u"abcdefghijk");
        // Even with no room for text an entry is pushed, so the script's pushes and pops stay in
        // step.
        QCOMPARE(stack.depth(), 1);
        setStackState(1024, &stack.top, nullptr);  // read it back without a bound
        QCOMPARE(q(popText()), expected);
    }

    void lastPushedPopsFirst()
    {
        TestStack stack;
        pushstring(u"first");
        pushstring(u"second");
        QCOMPARE(q(popText()), QStringLiteral("second"));
        QCOMPARE(q(popText()), QStringLiteral("first"));
    }

    void utf8RoundTrip()
    {
        // Mixes one-byte, three-byte and four-byte UTF-8 sequences, so each of these lengths has
        // to survive both directions.
        const std::string text = "Lumivale - 快捷方式.lnk \xF0\x9F\x8E\xAE";
        QCOMPARE(toUtf8(fromUtf8(text)), text);
        QCOMPARE(fromUtf8("\xF0\x9F\x8E\xAE").size(), std::size_t(2));  // a surrogate pair
    }
};

// The stack routines need no application object, so none is created.
QTEST_APPLESS_MAIN(TestSetupfaceStack)
#include "tst_setupface_stack.moc"
