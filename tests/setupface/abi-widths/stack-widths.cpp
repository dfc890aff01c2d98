// The string-stack routines without Qt, so that the same table runs in a 64-bit and a
// 32-bit build of them: the installer engine is a 32-bit process, and the routines must
// not lean on the width of `long` or of a pointer.

#include "nsis/nsis-stack.h"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace nsis;

namespace {

// Tests run on after a failure and add to this count; main() turns it into the last line of output
// and the exit status.
int failures = 0;

void expect(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

// Hands the address of its own top to the routines, so an instance must stay where it is while
// they work on it. Entries left over at the end of a scope are freed here.
struct Stack
{
    StackEntry *top = nullptr;
    explicit Stack(int size = 1024) { setStackState(size, &top, nullptr); }
    ~Stack()
    {
        while (top) {
            // The link has to be read before its entry is freed.
            StackEntry *next = top->next;
            nsisFree(top);
            top = next;
        }
    }
};

void popintTable()
{
    struct Row { const char *text; std::int32_t value; };
    // Parsing stops at the first character that doesn't fit, so "0x1F" gives 0. Out-of-range
    // values clamp: 4294967296 is 2 to the 32nd, which plain truncation to 32 bits would turn into
    // 0, not 2147483647.
    const Row rows[] = {
        {"42", 42}, {" 42abc", 42}, {"\t+17", 17}, {"-7", -7}, {"abc", 0}, {"", 0}, {"-", 0},
        {"0x1F", 0}, {"2147483647", 2147483647}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"4294967296", 2147483647},
    };
    for (const Row &row : rows) {
        Stack stack;
        pushstring(fromUtf8(row.text));
        const std::int32_t value = popint();
        if (value != row.value)
            std::printf("popint(\"%s\") gave %ld, expected %ld\n", row.text, long(value), long(row.value));
        expect(value == row.value, "popint table");
        expect(stack.top == nullptr, "popint pops its entry");
    }
}

void pushintTable()
{
    struct Row { std::int32_t value; const char *text; };
    // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int
    // before the minus applies.
    const Row rows[] = {{0, "0"}, {-5, "-5"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const Row &row : rows) {
        Stack stack;
        pushint(row.value);
        expect(toUtf8(popText()) == row.text, "pushint table");
    }
}

void cutsAndEmptyStack()
{
    Stack stack;
    // The x is a marker: if popstring() wrote to the buffer on an empty stack, it would be gone.
    NsisChar buffer[kTextArgumentUnits] = {u'x'};
    expect(popstring(buffer, kTextArgumentUnits) == 1 && buffer[0] == u'x', "an empty stack leaves the buffer");
    expect(popint() == 0, "an empty stack gives 0");

    pushstring(WideString(300, u'a'));
    bool cut = false;
    const WideString popped = popText(kTextArgumentUnits, &cut);
    expect(popped.size() == 259 && cut, "a text argument is cut to 259 characters");

    pushstring(u"first");
    pushstring(u"second");
    // && evaluates left to right, so the pops happen in the written order.
    expect(popText() == u"second" && popText() == u"first", "last in, first out");
}

} // namespace

int main()
{
    popintTable();
    pushintTable();
    cutsAndEmptyStack();
    std::printf("%d-bit build: %s\n", int(sizeof(void *) * 8), failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
