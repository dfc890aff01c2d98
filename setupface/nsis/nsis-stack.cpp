/*
 * Moves text and integers between the engine's linked string stack and the plug-in's own strings,
 * and converts between UTF-16, UTF-8 and decimal text. setStackState must run before a pop or
 * push, because the routines work on the one file-wide record it fills. That record has no lock
 * and holds the address of the engine's own top pointer, so a pop or push changes the engine's
 * stack directly. Integers travel as decimal text on the same path as strings.
 */
#include "nsis-stack.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace nsis {

namespace {

// Overwritten by every export on entry, as the engine's own plug-in helpers keep it.
struct StackState
{
    int stringSize = 0;
    StackEntry **top = nullptr;
    NsisChar *variables = nullptr;  // stored, never read
};
StackState g_state;

// Returns limit when no terminator comes sooner. The bound is tested before the character is read,
// so text[limit] is never touched.
std::size_t textLength(const NsisChar *text, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && text[length] != 0)
        ++length;
    return length;
}

bool isBlank(NsisChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

void setStackState(int size, StackEntry **top, NsisChar *variables)
{
    g_state.stringSize = size;
    g_state.top = top;
    g_state.variables = variables;
}

int stringSize() { return g_state.stringSize; }
StackEntry **stackTop() { return g_state.top; }

int popstring(NsisChar *buffer, int units, bool *cut)
{
    if (cut)
        *cut = false;
    if (!g_state.top || !*g_state.top || units <= 0)
        return 1;
    StackEntry *entry = *g_state.top;
    // An entry never holds more than the engine's string size; bound the scan by it.
    const std::size_t limit = static_cast<std::size_t>(std::max(g_state.stringSize, 1));
    const std::size_t length = textLength(entry->text, limit);
    // One unit is reserved for the terminator: 300 characters popped into 260 units leave 259 and
    // set cut.
    const std::size_t kept = std::min(length, static_cast<std::size_t>(units - 1));
    std::memcpy(buffer, entry->text, kept * sizeof(NsisChar));
    buffer[kept] = 0;
    if (cut)
        *cut = kept < length;
    *g_state.top = entry->next;
    // The copy of the text and the read of next must both come before this, since the entry's
    // memory ends here.
    nsisFree(entry);
    return 0;
}

WideString popText(int units, bool *cut)
{
    // The zero filling matters when the pop fails: popstring then leaves the buffer alone and the
    // result is empty text.
    std::vector<NsisChar> buffer(static_cast<std::size_t>(units), 0);
    popstring(buffer.data(), units, cut);
    return WideString(buffer.data());
}

std::int32_t popint()
{
    std::vector<NsisChar> buffer(kIntegerArgumentUnits, 0);
    popstring(buffer.data(), kIntegerArgumentUnits);
    return wideToInt32(buffer.data());
}

void pushstring(const NsisChar *text)
{
    if (!g_state.top)
        return;
    // A string size of 0 or 1 still gives a valid, empty entry.
    const int size = std::max(g_state.stringSize, 1);
    auto *entry = static_cast<StackEntry *>(nsisAlloc(stackEntryBytes(size)));
    if (!entry)
        return;
    // With a size of 1 the limit is 0, so no character is read and the entry holds just its
    // terminator.
    const std::size_t kept = textLength(text, static_cast<std::size_t>(size - 1));
    std::memcpy(entry->text, text, kept * sizeof(NsisChar));
    entry->text[kept] = 0;
    entry->next = *g_state.top;
    *g_state.top = entry;
}

// The length is not passed on, so text after an embedded null character is dropped.
void pushstring(const WideString &text) { pushstring(text.c_str()); }

void pushint(std::int32_t value) { pushstring(int32ToWide(value)); }

std::int32_t wideToInt32(const NsisChar *text)
{
    if (!text)
        return 0;
    const NsisChar *p = text;
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    // Accumulate in 64 bits and stop growing once past the int32 range.
    constexpr std::int64_t kBeyond = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) {
        // Keeps the 64-bit value from overflowing on long digit strings: the last growth starts at
        // 2147483648 at most and gives no more than 21474836489. Later digits are skipped but
        // still consumed.
        if (magnitude <= kBeyond)
            magnitude = magnitude * 10 + (*p - u'0');
    }
    // The sign is applied before clamping, so "-2147483648" stays exact while "2147483648" becomes
    // 2147483647.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

WideString int32ToWide(std::int32_t value)
{
    const std::string digits = std::to_string(value);
    return WideString(digits.begin(), digits.end());
}

WideString fromUtf8(const std::string &text)
{
    WideString out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char32_t code = 0xFFFD;
        int extra = 0;
        if (c < 0x80) {
            code = c;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F, extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F, extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07, extra = 3;
        }
        ++i;
        for (int k = 0; k < extra; ++k, ++i) {
            if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
                // The offending byte is not consumed, so the outer loop decodes it afresh: the
                // bytes C3 41 give U+FFFD and then "A".
                code = 0xFFFD;
                break;
            }
            code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
        }
        if (code >= 0x10000) {
            // Values above FFFF need two units: U+1F600 leaves F600, which splits into D83D and
            // DE00.
            code -= 0x10000;
            out.push_back(static_cast<NsisChar>(0xD800 + (code >> 10)));
            out.push_back(static_cast<NsisChar>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<NsisChar>(code));
        }
    }
    return out;
}

std::string toUtf8(const WideString &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins a surrogate pair: D83D and DE00 give 1F600, written below as F0 9F 98 80. The
            // extra increment steps over the second unit.
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

} // namespace nsis
